/*
 * Runs the properties dialog: a list of pages whose controls are tied to the items of a
 * CPropertyMap by control id. SetPropertyMap must come before the dialog is shown, since
 * OnInitDialog fills the page list and binds controls from the map. After that, values travel
 * through DoDataExchange and ExchangeItem between the controls and the items' working copies, and
 * ApplyChanges carries on with the map's sync and save calls. CDPMExceptionalBehavior adds the
 * rules that span several controls, and CPropertiesManagerCtrl paints the page header.
 * RunPropertiesManagerDialog is the entry point that InstallPropertiesDialogRunner registers.
 */
#include "settingsui/dialogpropertiesmanager.h"

#include "framework/controls/button.h"
#include "framework/controls/combobox.h"
#include "framework/controls/doublespinbuttonctrl.h"
#include "framework/controls/sliderctrl.h"
#include "framework/controls/spinbuttonctrl.h"
#include "framework/controls/staticcolor.h"
#include "framework/core/decimaltext.h"
#include "framework/gdi/brush.h"
#include "framework/gdi/colorref.h"
#include "framework/gdi/dc.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/commondialogs.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/qmqtaction.h"
#include "framework/windows/widgethelpers.h"
#include "framework/windows/windowfunctions.h"
#include "settings/propertiesowner.h"
#include "settings/propertyitem.h"
#include "settings/propertymap.h"
#include "settings/propertypagebuilder.h"
#include "settingsui/languagemanager.h"
#include "settingsui/pages/autosavepage.h"
#include "settingsui/pages/chordsymbolspage.h"
#include "settingsui/pages/colorpage.h"
#include "settingsui/pages/displaypage.h"
#include "settingsui/pages/dynamicspage.h"
#include "settingsui/pages/midipage.h"
#include "settingsui/pages/mp3exportpage.h"
#include "settingsui/pages/notificationspage.h"
#include "settingsui/pages/pagenumpage.h"
#include "settingsui/pages/pagetypepage.h"
#include "settingsui/pages/playbackpage.h"
#include "settingsui/pages/scanningpage.h"
#include "settingsui/pages/scorepage.h"
#include "settingsui/pages/systempage.h"
#include "settingsui/pages/textsymbolspage.h"
#include "settingsui/pages/uipage.h"

#include "ui_dialogpropertiesmanager.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>
#include <cstdlib>

namespace qm {

namespace {

// Page title ids.
enum : UINT {
    // Each number serves twice: as the string id of the page's title and as the key of its widget
    // in m_pages. FillPageList uses the map's nTitleId for both, so the values must match those in
    // the map.
    kPropertiesPageAutosave = 50020,
    kPropertiesPageColor = 50001,
    kPropertiesPageChordSymbols = 53000,
    kPropertiesPageDisplay = 50000,
    kPropertiesPageDynamics = 54008,
    kPropertiesPageMidi = 50005,
    kPropertiesPageNotifications = 50004,
    kPropertiesPagePageNum = 54019,
    kPropertiesPagePageType = 50028,
    kPropertiesPagePlayback = 53017,
    kPropertiesPageScanning = 50037,
    kPropertiesPageScore = 53001,
    kPropertiesPageSystem = 53002,
    kPropertiesPageTextSymbols = 54005,
    kPropertiesPageUI = 50002,
    kPropertiesPageMP3Export = 64778,
};

// Controls of the cross-control rules.
enum : int {
    kPropertiesUnitsCombo = 48,
    kPropertiesUnitsValue = 49,
    // The four rule buttons have the ids 112 to 115. Each interval id stands for a pair with the
    // id after it: A covers 116 and 117, B covers 118 and 119.
    kPropertiesSaveRuleFirst = 112,
    kPropertiesSaveRuleCount = 4,
    kPropertiesSaveIntervalA = 116,
    kPropertiesSaveIntervalB = 118,
};

// The VST plug-in filter and the all-files filter of the file dialogs.
constexpr unsigned kPropertiesPluginFilter = 32768;
constexpr unsigned kPropertiesPluginFilterMask = 32769;

const char kPropertiesHeaderStyle[] = "QLabel { background-color : rgb(0,0,168); color: rgb(255,255,255); "
                                      "border: 2px solid rgb(0,0,0); padding-top: 8px; padding-bottom: 8px; "
                                      "padding-left: 9px;}";

PropertiesAppliedHandler& PropertiesManagerAppliedHandler()
{
    // Returned by reference, so that SetPropertiesAppliedHandler can assign to the same object
    // that ApplyChanges later calls.
    static PropertiesAppliedHandler s_handler;
    return s_handler;
}

// The first descendant that carries the control id, whatever its kind; null when none does.
QWidget* PropertiesManagerFindControl(const QWidget* pRoot, int nId)
{
    if (!pRoot)
        return nullptr;
    // findChildren descends through the whole tree, so controls on pages that are not showing are
    // found as well. The root itself is not among the candidates.
    for (QWidget* pWidget : pRoot->findChildren<QWidget*>()) {
        ControlID id;
        if (GetControlIDProperty(pWidget, id) == 0 && id.nID == UINT(nId))
            return pWidget;
    }
    return nullptr;
}

Ui::CPropertiesManagerDlg* PropertiesManagerForm(const CDialog* pDialog)
{
    QMQtDialog* pWindow = pDialog ? pDialog->GetDialogWidget() : nullptr;
    return pWindow ? pWindow->GetFormUi<Ui::CPropertiesManagerDlg>() : nullptr;
}

// Compares the type code exactly, so an item of a derived type with its own code gives null. That
// is why the edit branch of ExchangeItem tests the string and file path codes itself.
template <typename Item> Item* PropertiesManagerItemAs(CPropertyItem& item)
{
    return item.GetTypeCode() == Item::TYPE_CODE ? static_cast<Item*>(&item) : nullptr;
}

QString PropertiesManagerText(const CString& text)
{
    return QString::fromUtf8(text.GetString());
}

CString PropertiesManagerToCString(const QString& text)
{
    return CString(text.toUtf8().constData());
}

// The radio buttons of an item's radio control records, in attachment order.
std::vector<QAbstractButton*> PropertiesManagerRadios(QWidget* pDialog, CPropertyItem& item)
{
    // The position in this vector is the value stored for an int item, so the order of attachment
    // gives the buttons their meaning. Records without a matching button take no position.
    std::vector<QAbstractButton*> radios;
    for (const auto& pControl : item.GetControls()) {
        if (pControl->nKind != PROPERTY_CONTROL_RADIO)
            continue;
        if (auto* pButton = qobject_cast<QAbstractButton*>(
                PropertiesManagerFindControl(pDialog, int(pControl->nControlId))))
            radios.push_back(pButton);
    }
    return radios;
}

// Checks the button at the position and clears the others. A position beyond the last button, such
// as 3 with three buttons, leaves all of them clear.
void PropertiesManagerCheckRadio(const std::vector<QAbstractButton*>& radios, int nPosition)
{
    for (size_t i = 0; i < radios.size(); ++i) {
        QAbstractButton* pButton = radios[i];
        const QSignalBlocker blocker(pButton);
        const bool bExclusive = pButton->autoExclusive();
        // Qt does not let the checked button of an auto-exclusive group be unchecked by itself, so
        // exclusiveness is off during the change and then restored. The blocker keeps the change
        // from looking like a user's click.
        pButton->setAutoExclusive(false);
        pButton->setChecked(int(i) == nPosition);
        pButton->setAutoExclusive(bExclusive);
    }
}

} // namespace

// --- CDPMExceptionalBehavior ---------------------------------------------------------------------

CDPMExceptionalBehavior::CDPMExceptionalBehavior(CDialogPropertiesManager* pDialog)
    : m_pDialog(pDialog)
{
}

CDPMExceptionalBehavior::~CDPMExceptionalBehavior() = default;

int CDPMExceptionalBehavior::CurrentUnits() const
{
    QWidget* pWindow = m_pDialog ? m_pDialog->GetSafeHwnd() : nullptr;
    auto* pCombo = qobject_cast<QComboBox*>(
        pWindow ? PropertiesManagerFindControl(pWindow, kPropertiesUnitsCombo) : nullptr);
    // QComboBox already uses -1 for "nothing selected", so -2 is what tells the callers that there
    // is no combo box at all.
    return pCombo ? pCombo->currentIndex() : -2;
}

int CDPMExceptionalBehavior::CurrentSaveRule() const
{
    QWidget* pWindow = m_pDialog ? m_pDialog->GetSafeHwnd() : nullptr;
    if (!pWindow)
        return -1;
    // Stays -1 when no button is found or none is checked; Update and Remember then leave the rule
    // alone.
    int nRule = -1;
    for (int i = 0; i < kPropertiesSaveRuleCount; ++i) {
        auto* pButton = qobject_cast<QAbstractButton*>(
            PropertiesManagerFindControl(pWindow, kPropertiesSaveRuleFirst + i));
        if (pButton && pButton->isChecked())
            nRule = i;
    }
    return nRule;
}

// Brings dependent controls in line with the units combo and the save rule. It compares against
// the state that Remember stored last, so callers run Update first and Remember after it. With
// bForce the enabled states are set even if the rule is unchanged, while the unit conversion is
// skipped.
void CDPMExceptionalBehavior::Update(bool bForce)
{
    QWidget* pWindow = m_pDialog ? m_pDialog->GetSafeHwnd() : nullptr;
    if (!pWindow)
        return;
    const int nUnits = CurrentUnits();
    // A forced update must not convert, because the field was just filled with a value that
    // already fits the selected unit.
    if (!bForce && nUnits != -2 && nUnits != m_nUnits) {
        if (auto* pEdit
            = qobject_cast<QLineEdit*>(PropertiesManagerFindControl(pWindow, kPropertiesUnitsValue))) {
            // Read and written in the C locale's form: strtod and printf follow the user's locale
            // (Qt sets it), which would stop "4.30" at the point and write "10,92" under a German one.
            const double fValue = LeadingDecimal(pEdit->text());
            double fConverted = fValue;
            // Index 1 holds the larger number: going from 0 to 1 turns 4.30 into 10.922, shown as
            // "10.92", and going back gives 4.299, shown as "4.30". Any other pair of indexes only
            // rewrites the number with two decimals.
            if (nUnits == 1 && m_nUnits == 0)
                fConverted = fValue * 2.54;
            else if (nUnits == 0 && m_nUnits == 1)
                fConverted = fValue / 2.54;
            const QSignalBlocker blocker(pEdit);
            pEdit->setText(QString::number(fConverted, 'f', 2));
        }
    }
    const int nRule = CurrentSaveRule();
    if (nRule < 0)
        return;
    if (!bForce && nRule == m_nSaveRule)
        return;
    // Rule 0 enables pair A, rule 1 pair B, rule 2 both, and rule 3 neither.
    const bool bFirst = nRule == 0 || nRule == 2;
    const bool bSecond = nRule == 1 || nRule == 2;
    // The cast gives both list elements the type int; with an enumerator beside an int the
    // initializer list could not be deduced.
    for (int nId : { int(kPropertiesSaveIntervalA), kPropertiesSaveIntervalA + 1 }) {
        if (QWidget* pControl = PropertiesManagerFindControl(pWindow, nId))
            pControl->setEnabled(bFirst);
    }
    for (int nId : { int(kPropertiesSaveIntervalB), kPropertiesSaveIntervalB + 1 }) {
        if (QWidget* pControl = PropertiesManagerFindControl(pWindow, nId))
            pControl->setEnabled(bSecond);
    }
}

// Records the baseline for the next Update. A missing combo box or an unchecked rule group keeps
// the earlier value instead of overwriting it with a marker.
void CDPMExceptionalBehavior::Remember()
{
    const int nUnits = CurrentUnits();
    if (nUnits != -2)
        m_nUnits = nUnits;
    const int nRule = CurrentSaveRule();
    if (nRule >= 0)
        m_nSaveRule = nRule;
}

// --- CPropertiesManagerCtrl ----------------------------------------------------------------------

CPropertiesManagerCtrl::CPropertiesManagerCtrl(CDialogPropertiesManager* pDialog)
    : m_pDialog(pDialog)
{
}

CPropertiesManagerCtrl::~CPropertiesManagerCtrl() = default;

void CPropertiesManagerCtrl::OnDraw(CDC* pDC)
{
    CStatic::OnDraw(pDC);
    // Painting can only go on once the page list exists, because the title comes from its current
    // row.
    if (!pDC || !m_pDialog || !m_pDialog->FindDlgControl(IDC_PROPERTIES_PAGE_LIST))
        return;
    CRect rect;
    GetClientRect(&rect);
    // A COLORREF keeps blue in its high byte, so 0x800000 is a dark blue, with white text set on
    // it below.
    pDC->FillSolidRect(&rect, 0x800000);
    CBrush black(0x000000);
    pDC->FrameRect(&rect, &black);
    pDC->SetTextColor(0xFFFFFF);
    pDC->SetBkColor(0x800000);
    CFont* pOldFont = pDC->SelectObject(&m_pDialog->GetHeaderFont());
    pDC->TextOut(9, 8, m_pDialog->GetCurrentPageTitle());
    // The old font goes back into the device context so that it does not keep hold of the dialog's
    // header font after painting.
    pDC->SelectObject(pOldFont);
}

// --- CDialogPropertiesManager ----------------------------------------------------------------------

CDialogPropertiesManager::CDialogPropertiesManager(BOOL bDocument, int nStartPage, CWnd* pParentWnd)
    : CDialog(IDD_PROPERTIES_MANAGER, pParentWnd)
    , m_bDocument(bDocument)
    , m_nStartPage(nStartPage)
    , m_behavior(this)
    , m_header(this)
{
    // A negative height asks for the character height without internal leading; 400 is normal
    // weight.
    m_headerFont.CreateFont(-18, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0, "Geneva");
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<Ui::CPropertiesManagerDlg>(this);
        Ui::CPropertiesManagerDlg* pForm = pWindow->GetFormUi<Ui::CPropertiesManagerDlg>();
        pForm->label->setStyleSheet(QString::fromLatin1(kPropertiesHeaderStyle));
        // These ids are what let FindDlgControl and DDX_Control reach the list and the label,
        // which otherwise carry only their form names.
        SetControlId(pForm->listWidget, IDC_PROPERTIES_PAGE_LIST);
        SetControlId(pForm->label, IDC_PROPERTIES_HEADER);
        // Passing the dialog as the context object makes Qt drop the connection when the dialog is
        // destroyed, so the captured pointer is not used after that.
        QObject::connect(pForm->listWidget, &QListWidget::currentRowChanged, this,
            GuardedSlot("OnPageChanged", [this] { OnPageChanged(); }));
        // button() returns null when the form's button box lacks the standard button, hence the
        // test here and for the next one.
        if (QPushButton* pApply = pForm->buttonBox->button(QDialogButtonBox::Apply))
            QObject::connect(
                pApply, &QPushButton::clicked, this, GuardedSlot("OnApply", [this] { OnApply(); }));
        if (QPushButton* pRestore = pForm->buttonBox->button(QDialogButtonBox::RestoreDefaults))
            QObject::connect(pRestore, &QPushButton::clicked, this,
                GuardedSlot("OnRestoreDefaults", [this] { OnRestoreDefaults(); }));
        return pWindow;
    });
    CreatePages();
}

CDialogPropertiesManager::~CDialogPropertiesManager()
{
    // The window goes first, while the pages and the map are still there for its teardown. The
    // bound windows are released next, which needs the map to outlive the dialog; the remaining
    // pages are deleted last.
    DestroyOnDelete();
    ReleaseBoundWindows();
    for (auto& entry : m_pages)
        delete entry.second.data();
    m_pages.clear();
}

void CDialogPropertiesManager::CreatePages()
{
    // The keys must be the title ids that the map lists, since a page under another key is never
    // picked by FillPageList.
    m_pages[kPropertiesPageAutosave] = new QMQtPropertiesAutosavePage(this);
    m_pages[kPropertiesPageColor] = new QMQtPropertiesColorPage(this);
    m_pages[kPropertiesPageChordSymbols] = new QMQtPropertiesChordSymbolsPage(this);
    m_pages[kPropertiesPageDisplay] = new QMQtPropertiesDisplayPage(this);
    m_pages[kPropertiesPageDynamics] = new QMQtPropertiesDynamicsPage();
    m_pages[kPropertiesPageMidi] = new QMQtPropertiesMidiPage(this);
    m_pages[kPropertiesPageNotifications] = new QMQtPropertiesNotificationsPage();
    m_pages[kPropertiesPagePageNum] = new QMQtPropertiesPageNumPage();
    m_pages[kPropertiesPagePageType] = new QMQtPropertiesPageTypePage();
    m_pages[kPropertiesPagePlayback] = new QMQtPropertiesPlaybackPage(this);
    m_pages[kPropertiesPageScanning] = new QMQtPropertiesScanningPage(this);
    m_pages[kPropertiesPageScore] = new QMQtPropertiesScorePage();
    m_pages[kPropertiesPageSystem] = new QMQtPropertiesSystemPage();
    m_pages[kPropertiesPageTextSymbols] = new QMQtPropertiesTextSymbolsPage(this);
    m_pages[kPropertiesPageUI] = new QMQtPropertiesUIPage();
    m_pages[kPropertiesPageMP3Export] = new QMQtPropertiesMP3ExportPage();
}

// Null for an id without a page; callers rely on that, and dynamic_cast passes the null on.
QWidget* CDialogPropertiesManager::GetPageWidget(UINT nTitleId) const
{
    const auto it = m_pages.find(nTitleId);
    return it == m_pages.end() ? nullptr : it->second.data();
}

// Call this before the dialog runs: OnInitDialog takes the caption, the pages and the bindings
// from what is stored here. A null map is accepted and leaves the dialog without pages or
// exchange.
void CDialogPropertiesManager::SetPropertyMap(CPropertyMap* pMap, CView* pView)
{
    m_pMap = pMap;
    m_pView = pView;
    if (!m_pMap)
        return;
    m_pMap->SyncAll(false);
    m_strCaption = m_pMap->GetTitle();
}

CString CDialogPropertiesManager::GetCurrentPageTitle() const
{
    // Empty before the form exists and while no row is current, so the header can be painted at
    // any time.
    Ui::CPropertiesManagerDlg* pForm = PropertiesManagerForm(this);
    QListWidgetItem* pRow = pForm ? pForm->listWidget->currentItem() : nullptr;
    return pRow ? PropertiesManagerToCString(pRow->text()) : CString();
}

// The order of the steps counts: the page list is filled before controls are bound, the page is
// chosen before it is shown, and values are loaded before the cross-control rules look at them.
BOOL CDialogPropertiesManager::OnInitDialog()
{
    CDialog::OnInitDialog();

    if (CLanguageManager* pLanguages = GetLanguageManager()) {
        const CString strName = CLanguageManager::GetLanguageName(pLanguages->GetLanguageId());
        // The language is not exchanged through the map: it is put into the page here and read
        // back in ApplyChanges.
        auto* pUiPage = dynamic_cast<QMQtPropertiesUIPage*>(GetPageWidget(kPropertiesPageUI));
        if (pUiPage && !strName.IsEmpty())
            pUiPage->SetLanguageText(strName);
    }

    SetWindowText(m_strCaption);
    m_pPageList = FindDlgControl(IDC_PROPERTIES_PAGE_LIST);
    m_header.SetFont(&m_headerFont);

    // Controls are searched among the window's descendants, so the pages have to be in the stacked
    // widget before BindItemControls looks for them.
    FillPageList();
    if (m_pMap) {
        for (const auto& entry : m_pMap->GetItems())
            BindItemControls(*entry.second);
    }

    if (Ui::CPropertiesManagerDlg* pForm = PropertiesManagerForm(this)) {
        // Row changes made here send no signal; ShowCurrentPage is called once below, after the
        // start page is settled.
        const QSignalBlocker blocker(pForm->listWidget);
        pForm->listWidget->setCurrentRow(0);
        // A start page is given as a title string id and matched by its loaded text. Row 0 stays
        // current when there is none or no row has that title.
        if (m_nStartPage > 0) {
            CString strTitle;
            strTitle.LoadString(UINT(m_nStartPage));
            const QByteArray wanted(strTitle.GetString());
            for (int nRow = 0; nRow < pForm->listWidget->count(); ++nRow) {
                if (pForm->listWidget->item(nRow)->text().toUtf8() == wanted) {
                    pForm->listWidget->setCurrentRow(nRow);
                    break;
                }
            }
        }
    }
    ShowCurrentPage();

    UpdateLinkedControls();
    UpdateData(FALSE);
    // UpdateData has just put the stored values into the combo box and radio buttons. The forced
    // update sets the enabled states from them, and Remember makes them the baseline, so that the
    // first change by the user converts from the right unit.
    m_behavior.Update(true);
    m_behavior.Remember();
    return TRUE;
}

void CDialogPropertiesManager::FillPageList()
{
    Ui::CPropertiesManagerDlg* pForm = PropertiesManagerForm(this);
    if (!pForm || !m_pMap)
        return;
    // Keeps the first added row from triggering OnPageChanged while the stacked widget is still
    // being filled.
    const QSignalBlocker blocker(pForm->listWidget);
    for (const auto& entry : m_pMap->GetPages()) {
        const UINT nTitleId = entry.second->nTitleId;
        CString strTitle;
        strTitle.LoadString(nTitleId);
        pForm->listWidget->addItem(PropertiesManagerText(strTitle));
        QWidget* pPage = GetPageWidget(nTitleId);
        // A page listed twice, or one the map names but no class builds, gets an empty widget.
        if (!pPage || pForm->stackedWidget->indexOf(pPage) >= 0)
            pPage = new QWidget;
        // One widget is added for each row, even if it is an empty one, because ShowCurrentPage
        // uses the row number as the index into the stack.
        pForm->stackedWidget->addWidget(pPage);
    }
}

void CDialogPropertiesManager::ShowCurrentPage()
{
    Ui::CPropertiesManagerDlg* pForm = PropertiesManagerForm(this);
    if (!pForm)
        return;
    const int nRow = pForm->listWidget->currentRow();
    // item() returns null for row -1, which an empty list reports; the label is then cleared and
    // the stack stays as it is.
    QListWidgetItem* pRow = pForm->listWidget->item(nRow);
    pForm->label->setText(pRow ? pRow->text() : QString());
    if (nRow >= 0 && nRow < pForm->stackedWidget->count())
        pForm->stackedWidget->setCurrentIndex(nRow);
    Invalidate();
}

CWnd* CDialogPropertiesManager::FindDlgControl(int nId)
{
    // The widget search comes first, so that GetDlgItem is asked only for ids that the window
    // really contains.
    return PropertiesManagerFindControl(m_hWnd, nId) ? GetDlgItem(nId) : nullptr;
}

void CDialogPropertiesManager::OnPageChanged()
{
    ShowCurrentPage();
}

// Prepares each control of the item and notes its wrapper in the item's bound windows. It is meant
// to run once per window: a second pass would add the combo texts and connect the sliders again.
void CDialogPropertiesManager::BindItemControls(CPropertyItem& item)
{
    std::vector<CWnd*>& bound = item.GetBoundWindows();
    for (const auto& pControl : item.GetControls()) {
        CWnd* pWnd = FindDlgControl(int(pControl->nControlId));
        if (!pWnd)
            continue;
        switch (pControl->nKind) {
        case PROPERTY_CONTROL_EDIT:
            // An edit field of style 7 has its spin button at the next id. Both are then bound,
            // the field first and the spin after it; without a spin there, only the field is
            // bound.
            if (pControl->nStyle == 7) {
                if (auto* pSpin
                    = dynamic_cast<CSpinButtonCtrl*>(FindDlgControl(int(pControl->nControlId) + 1))) {
                    pSpin->SetRange32(pControl->nMinimum, pControl->nMaximum);
                    pSpin->SetBuddy(pWnd);
                    bound.push_back(pWnd);
                    pWnd = pSpin;
                }
            }
            break;
        case PROPERTY_CONTROL_SPIN:
            // This range passes through short, so the registered limits have to fit into 16 bits.
            if (auto* pSpin = dynamic_cast<CSpinButtonCtrl*>(pWnd))
                pSpin->SetRange(short(pControl->nMinimum), short(pControl->nMaximum));
            break;
        case PROPERTY_CONTROL_DOUBLESPIN:
            if (auto* pSpin = dynamic_cast<CDoubleSpinButtonCtrl*>(pWnd))
                pSpin->SetRange(pControl->fMinimum, pControl->fMaximum);
            break;
        case PROPERTY_CONTROL_COMBOBOX:
            if (auto* pCombo = dynamic_cast<CComboBox*>(pWnd)) {
                // The texts are added in the order of the record; items of type int store the
                // selected index, so this order gives the stored numbers their meaning.
                for (const CString& text : pControl->texts)
                    pCombo->AddString(text);
            }
            break;
        case PROPERTY_CONTROL_SLIDER:
            if (auto* pSlider = dynamic_cast<CSliderCtrl*>(pWnd)) {
                pSlider->SetRange(pControl->nMinimum, pControl->nMaximum);
                // Updates the text beside the slider while it is being moved; the working copy
                // follows at the next UpdateData(TRUE).
                QObject::connect(pSlider, &CSliderCtrl::sliderActionTriggered, this,
                    GuardedSlot(
                        "slider text", [this](UINT, UINT, CSliderCtrl* pFrom) { UpdateSliderText(pFrom); }));
            }
            break;
        default:
            break;
        }
        bound.push_back(pWnd);
    }
}

// Repaints the colour swatches from the working copies of the DWORD items. It reads nothing from
// the controls, so it can run before an UpdateData in either direction.
void CDialogPropertiesManager::UpdateLinkedControls()
{
    if (!m_pMap || !m_hWnd)
        return;
    for (const auto& entry : m_pMap->GetItems()) {
        auto* pItem = PropertiesManagerItemAs<CPropertyItem_dword>(*entry.second);
        if (!pItem)
            continue;
        for (const auto& pControl : pItem->GetControls()) {
            // Swatches are the static controls whose id has the secondary offset bit set; the
            // item's other controls are passed over.
            if ((pControl->nControlId & PROPERTY_SECONDARY_ID_OFFSET) == 0
                || pControl->nKind != PROPERTY_CONTROL_STATIC)
                continue;
            auto* pSwatch = dynamic_cast<CStaticColor*>(FindDlgControl(int(pControl->nControlId)));
            if (!pSwatch)
                continue;
            pSwatch->SetColor(pItem->GetWorkingCopy());
            // The top byte is a transparency, which the swatch shows too.
            if (QWidget* pWidget = pSwatch->GetSafeHwnd()) {
                QPalette palette = pWidget->palette();
                palette.setColor(QPalette::Window, ColorRefToQColor(pItem->GetWorkingCopy()));
                pWidget->setPalette(palette);
            }
        }
    }
}

// Writes the slider's position into the control with the next id. Returns FALSE when the slider
// belongs to no item or its record defines no text, which lets OnHScroll fall back to the base
// class.
BOOL CDialogPropertiesManager::UpdateSliderText(CSliderCtrl* pSlider)
{
    if (!pSlider || !m_pMap)
        return FALSE;
    const UINT nId = UINT(pSlider->GetDlgCtrlID());
    CPropertyItem* pItem = m_pMap->Lookup(nId);
    if (!pItem)
        return FALSE;
    for (const auto& pControl : pItem->GetControls()) {
        if (pControl->nControlId != nId)
            continue;
        if (pControl->nStyle != 1 || pControl->texts.empty())
            return FALSE;
        CString text;
        // The record's first text is a printf-style format that has to take exactly one int: "%d
        // ms" at position 40 would give "40 ms".
        text.Format(pControl->texts.front().GetString(), pSlider->GetPos());
        SetDlgItemText(int(nId) + 1, text);
        return TRUE;
    }
    return FALSE;
}

void CDialogPropertiesManager::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar)
{
    // Sliders report themselves in the scroll-bar argument; only a bound slider is taken as one.
    if (pScrollBar && m_pMap) {
        for (const auto& entry : m_pMap->GetItems()) {
            for (CWnd* pWnd : entry.second->GetBoundWindows()) {
                auto* pSlider = dynamic_cast<CSliderCtrl*>(pWnd);
                // The cast serves to compare addresses only; the argument is never used as a
                // scroll bar here, and the slider is reached through the item's own pointer.
                if (pSlider && reinterpret_cast<CScrollBar*>(pSlider) == pScrollBar
                    && UpdateSliderText(pSlider))
                    return;
            }
        }
    }
    CDialog::OnHScroll(nSBCode, nPos, pScrollBar);
}

// UpdateData reaches this for both directions. The header is attached even without a map, since it
// does not belong to any item.
void CDialogPropertiesManager::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PROPERTIES_HEADER, m_header);
    if (!m_pMap || !m_hWnd)
        return;
    for (const auto& entry : m_pMap->GetItems()) {
        // Items whose main control is not in the window are skipped, so their working copies stay
        // untouched.
        if (PropertiesManagerFindControl(m_hWnd, int(entry.first)))
            ExchangeItem(pDX, *entry.second);
    }
}

namespace {

// The item's edit field when it was registered with a range, else null.
const TPropertyControl* PropertiesManagerEditRange(const CPropertyItem& item)
{
    for (const auto& pControl : item.GetControls()) {
        // Equal limits, such as 0 and 0, count as no range, and the number is then not checked
        // against any.
        if (pControl->nKind == PROPERTY_CONTROL_EDIT && pControl->nMinimum < pControl->nMaximum)
            return pControl.get();
    }
    return nullptr;
}

} // namespace

// Moves one item between its control and its working copy, in the direction given by
// m_bSaveAndValidate. The DDX branches use one sequence for both: start from the working copy, let
// DDX either show or replace it, and store the result, which changes nothing when showing. The
// kind of control and the type of item must fit together; other pairs are ignored.
void CDialogPropertiesManager::ExchangeItem(CDataExchange* pDX, CPropertyItem& item)
{
    const int nId = int(item.GetId());
    const BOOL bSave = pDX->m_bSaveAndValidate;
    switch (item.GetPrimaryControlKind()) {
    case PROPERTY_CONTROL_CHECKBOX:
        if (auto* pBool = PropertiesManagerItemAs<CPropertyItem_bool>(item)) {
            int nValue = pBool->GetWorkingCopy();
            DDX_Check(pDX, nId, nValue);
            pBool->SetWorkingCopy(nValue);
        } else if (auto* pInt = PropertiesManagerItemAs<CPropertyItem_int>(item)) {
            int nValue = pInt->GetWorkingCopy();
            DDX_Check(pDX, nId, nValue);
            pInt->SetWorkingCopy(nValue);
        }
        break;
    case PROPERTY_CONTROL_RADIO:
        if (auto* pInt = PropertiesManagerItemAs<CPropertyItem_int>(item)) {
            const std::vector<QAbstractButton*> radios = PropertiesManagerRadios(m_hWnd, item);
            if (bSave) {
                // The position of the first checked button becomes the value, the reverse of
                // PropertiesManagerCheckRadio: the second button stores 1.
                const auto it = std::find_if(radios.begin(), radios.end(),
                    [](QAbstractButton* pButton) { return pButton->isChecked(); });
                // With no button checked the value stays: there is no position to store, and
                // storing the number of buttons would turn a rule the page cannot show (3) into
                // another one (2) although the user chose nothing.
                if (it != radios.end())
                    pInt->SetWorkingCopy(int(it - radios.begin()));
            } else {
                PropertiesManagerCheckRadio(radios, pInt->GetWorkingCopy());
            }
        }
        break;
    case PROPERTY_CONTROL_EDIT:
        if (auto* pDouble = PropertiesManagerItemAs<CPropertyItem_double>(item)) {
            // Double items are tried before int items, so that a fractional value is exchanged
            // with its own DDX call and range check.
            double fValue = pDouble->GetWorkingCopy();
            DDX_TextDouble(pDX, nId, fValue);
            if (const TPropertyControl* pRange = PropertiesManagerEditRange(item))
                DDV_MinMaxDouble(pDX, fValue, pRange->nMinimum, pRange->nMaximum);
            pDouble->SetWorkingCopy(fValue);
        } else if (auto* pInt = PropertiesManagerItemAs<CPropertyItem_int>(item)) {
            int nValue = pInt->GetWorkingCopy();
            DDX_TextInt(pDX, nId, nValue);
            // A typed number may lie outside the range the field was registered with (a spin
            // keeps only its own steps inside it): refused like a number that does not parse.
            if (const TPropertyControl* pRange = PropertiesManagerEditRange(item))
                DDV_MinMaxInt(pDX, nValue, pRange->nMinimum, pRange->nMaximum);
            pInt->SetWorkingCopy(nValue);
            if (!bSave) {
                // Only the text was set above, so the spin at the next id is moved to the same
                // number; otherwise its next step would start from an old position.
                auto* pSpin = dynamic_cast<CSpinButtonCtrl*>(FindDlgControl(nId + 1));
                if (pSpin && pSpin->GetPos() != nValue)
                    pSpin->SetPos(nValue);
            }
        } else if (item.GetTypeCode() == PROPERTY_TYPE_STRING
            || item.GetTypeCode() == PROPERTY_TYPE_FILEPATH) {
            // Both codes share this cast, so the file path item has to remain derived from the
            // string item.
            auto& stringItem = static_cast<CPropertyItem_string&>(item);
            CString value = stringItem.GetWorkingCopy();
            DDX_TextString(pDX, nId, value);
            stringItem.SetWorkingCopy(value);
        }
        break;
    case PROPERTY_CONTROL_SPIN:
        if (auto* pInt = PropertiesManagerItemAs<CPropertyItem_int>(item)) {
            if (auto* pSpin = dynamic_cast<CSpinButtonCtrl*>(FindDlgControl(nId))) {
                // A spin without an edit field holds the value itself, so its position is copied
                // directly in either direction.
                if (bSave)
                    pInt->SetWorkingCopy(pSpin->GetPos());
                else
                    pSpin->SetPos(pInt->GetWorkingCopy());
            }
        }
        break;
    case PROPERTY_CONTROL_DOUBLESPIN:
        if (auto* pDouble = PropertiesManagerItemAs<CPropertyItem_double>(item)) {
            if (auto* pSpin = dynamic_cast<CDoubleSpinButtonCtrl*>(FindDlgControl(nId))) {
                if (bSave)
                    pDouble->SetWorkingCopy(pSpin->GetPos());
                else
                    pSpin->SetPos(pDouble->GetWorkingCopy());
            }
        }
        break;
    case PROPERTY_CONTROL_COMBOBOX:
        if (auto* pInt = PropertiesManagerItemAs<CPropertyItem_int>(item)) {
            // Here the index is the value, unlike the string branch below, which stores the text
            // of the selected item.
            int nIndex = pInt->GetWorkingCopy();
            DDX_CBIndex(pDX, nId, nIndex);
            pInt->SetWorkingCopy(nIndex);
        } else if (auto* pString = PropertiesManagerItemAs<CPropertyItem_string>(item)) {
            auto* pCombo = qobject_cast<QComboBox*>(PropertiesManagerFindControl(m_hWnd, nId));
            if (!pCombo)
                break;
            if (bSave) {
                // With nothing selected, index -1, the working copy is kept.
                if (pCombo->currentIndex() >= 0)
                    pString->SetWorkingCopy(
                        PropertiesManagerToCString(pCombo->itemText(pCombo->currentIndex())));
            } else {
                // A value no item shows (a font family that is not installed) selects nothing, so
                // that saving keeps it instead of taking whatever item the box showed first.
                const QString wanted = PropertiesManagerText(pString->GetWorkingCopy());
                int nFound = -1;
                for (int i = 0; i < pCombo->count() && nFound < 0; ++i) {
                    if (pCombo->itemText(i) == wanted)
                        nFound = i;
                }
                // The blocker keeps loading from being taken for a selection by the user; index -1
                // clears the box.
                const QSignalBlocker blocker(pCombo);
                pCombo->setCurrentIndex(nFound);
            }
        }
        break;
    case PROPERTY_CONTROL_SLIDER:
        if (auto* pInt = PropertiesManagerItemAs<CPropertyItem_int>(item)) {
            int nValue = pInt->GetWorkingCopy();
            DDX_Slider(pDX, nId, nValue);
            pInt->SetWorkingCopy(nValue);
            // After loading, the text beside the slider is refreshed as well, since it is not an
            // item of its own.
            if (!bSave)
                UpdateSliderText(dynamic_cast<CSliderCtrl*>(FindDlgControl(nId)));
        }
        break;
    default:
        break;
    }
}

// Handles a click on a control, found either by its own id or as the neighbour of an item. Button
// items open a font or colour dialog or trigger an action, by their type; a file path field opens
// the file dialog.
void CDialogPropertiesManager::OnControlCommand(UINT nId)
{
    if (!m_pMap)
        return;
    CPropertyItem* pItem = m_pMap->Lookup(nId);
    // A browse button has no item: its id is one above that of its edit field. The neighbour is
    // looked up only when the id itself has no item.
    CPropertyItem* pBrowseFor = pItem ? nullptr : m_pMap->Lookup(nId - 1);
    if (!pItem && !pBrowseFor)
        return;
    if (pItem && pItem->GetPrimaryControlKind() == PROPERTY_CONTROL_BUTTON) {
        switch (pItem->GetTypeCode()) {
        case PROPERTY_TYPE_FONT: {
            auto* pFont = static_cast<CPropertyItem_font*>(pItem);
            bool bAccepted = false;
            // The dialog starts from the working copy, not the saved value, so reopening it shows
            // the last choice. Cancelling leaves the font alone.
            const QFont chosen = QFontDialog::getFont(
                &bAccepted, LogFontToQFont(pFont->GetWorkingCopy(), nullptr), GetSafeHwnd());
            if (bAccepted)
                pFont->SetWorkingCopy(QFontToLogFont(chosen, nullptr));
            break;
        }
        case PROPERTY_TYPE_DWORD: {
            auto* pColor = static_cast<CPropertyItem_dword*>(pItem);
            CColorDialog dialog(pColor->GetWorkingCopy());
            // The colour lands in the working copy alone; the UpdateLinkedControls call at the end
            // of the method brings it to the swatch.
            if (dialog.DoModal() == IDOK)
                pColor->SetWorkingCopy(dialog.GetColor());
            break;
        }
        case PROPERTY_TYPE_COMMAND: {
            UpdateLinkedControls();
            // Typed values are collected into the working copies before the action is triggered.
            UpdateData(TRUE);
            const UINT nCommandId = static_cast<CPropertyItem_command*>(pItem)->GetCommandId();
            // Asks for an action manager only if one has been created, so a command without one
            // does nothing.
            QMQtActionManager* pActions = QMQtActionManager::InstanceIfCreated();
            if (QMQtAction* pAction = pActions ? pActions->FindAction(int(nCommandId)) : nullptr)
                pAction->trigger();
            break;
        }
        default:
            break;
        }
    } else if (pBrowseFor && pBrowseFor->GetPrimaryControlKind() == PROPERTY_CONTROL_EDIT
        && pBrowseFor->GetTypeCode() == PROPERTY_TYPE_FILEPATH) {
        auto* pPath = static_cast<CPropertyItem_filepath*>(pBrowseFor);
        const QString strChosen
            = GetOpenFileNameDlg(kPropertiesPluginFilterMask, kPropertiesPluginFilter, QString());
        // Cancelling keeps the path that was there.
        if (!strChosen.isEmpty())
            pPath->SetWorkingCopy(PropertiesManagerToCString(strChosen));
        // The new path is in the working copy but not yet in the edit field; UpdateData(FALSE)
        // shows it there.
        UpdateLinkedControls();
        UpdateData(FALSE);
    }
    UpdateLinkedControls();
    Invalidate();
}

// Steps a spin button that sits beside an edit field. The new number goes into the field as text,
// and the rest is left to the field's own command handling.
void CDialogPropertiesManager::OnSpinDelta(UINT nId, int nDelta)
{
    auto* pSpin = dynamic_cast<CSpinButtonCtrl*>(FindDlgControl(int(nId)));
    if (!pSpin)
        return;
    int nLower = 0;
    int nUpper = 0;
    pSpin->GetRange(nLower, nUpper);
    // Keeps the result inside the range: with limits 1 and 60, position 59 and a step of 5 give
    // 60.
    const int nValue = std::max(nLower, std::min(nUpper, pSpin->GetPos() + nDelta));
    if (CWnd* pBuddy = pSpin->GetBuddy()) {
        CString text;
        text.Format("%d", nValue);
        pBuddy->SetWindowText(text);
    }
    // The field's id is one below the spin's, the same pairing that BindItemControls uses.
    OnControlCommand(nId - 1);
}

void CDialogPropertiesManager::OnSelectionChanged()
{
    // Update has to see the previous unit to know which way to convert, so the new one is
    // remembered only afterwards.
    m_behavior.Update(false);
    m_behavior.Remember();
}

void CDialogPropertiesManager::OnControlCommandChecked(UINT nId)
{
    // The item's own command runs first, and the cross-control rules then act on the state it
    // leaves behind.
    OnControlCommand(nId);
    m_behavior.Update(false);
    m_behavior.Remember();
}

void CDialogPropertiesManager::OnOK()
{
    UpdateLinkedControls();
    // When a field is refused, the dialog stays open and nothing has been applied yet.
    if (!UpdateData(TRUE))
        return;
    ApplyChanges();
    EndDialog(IDOK);
}

void CDialogPropertiesManager::OnApply()
{
    UpdateLinkedControls();
    UpdateData(TRUE);
    ApplyChanges();
}

// Changes what the dialog shows but saves nothing; that is left to ApplyChanges. All items of the
// map are reset, not just those on the current page.
void CDialogPropertiesManager::OnRestoreDefaults()
{
    if (!m_pMap)
        return;
    for (const auto& entry : m_pMap->GetItems()) {
        // The reset must come before the profile is read, or it would wipe out what was just
        // loaded.
        entry.second->ResetToDefault();
        if (m_bDocument)
            entry.second->LoadFromProfile(true);
    }
    UpdateLinkedControls();
    UpdateData(FALSE);
    Invalidate();
}

// Shared by OK and Apply, which collect the controls with UpdateData(TRUE) first. Syncing comes
// before saving, and the handler and the repaint come last, so that they work with the new
// settings.
void CDialogPropertiesManager::ApplyChanges()
{
    if (!m_pMap)
        return;
    auto* pUiPage = dynamic_cast<QMQtPropertiesUIPage*>(GetPageWidget(kPropertiesPageUI));
    CLanguageManager* pLanguages = GetLanguageManager();
    if (pUiPage && pLanguages) {
        // The id is compared before and after, so applying again with the same language shows no
        // message about restarting.
        const int nBefore = pLanguages->GetLanguageId();
        pLanguages->SetLanguageByName(pUiPage->GetLanguageText());
        if (pLanguages->GetLanguageId() != nBefore) {
            const QString text = QCoreApplication::translate(
                "CDialogPropertiesManager", "The language change will take effect after restart.");
            AfxMessageBox(text.toUtf8().constData(), MB_OK);
        }
    }
    m_pMap->SyncAll(true);
    m_pMap->SaveAll();
    // The handler is optional: an empty one is skipped. It receives the view given to
    // SetPropertyMap.
    if (const PropertiesAppliedHandler& handler = PropertiesManagerAppliedHandler())
        handler(m_pView);
    if (CWnd* pMain = AfxGetMainWnd())
        pMain->Invalidate(TRUE);
}

void CDialogPropertiesManager::ReleaseBoundWindows()
{
    // Called from OnDestroy and again from the destructor, and also valid when no map was ever
    // set.
    if (m_pMap)
        m_pMap->ReleaseBoundWindows();
}

void CDialogPropertiesManager::OnDestroy()
{
    // The wrappers the items hold go with the window.
    ReleaseBoundWindows();
    m_pPageList = nullptr;
    CDialog::OnDestroy();
}

// --- Running -------------------------------------------------------------------------------------

void SetPropertiesAppliedHandler(PropertiesAppliedHandler handler)
{
    // Replaces any earlier handler; a single one is kept for all dialogs.
    PropertiesManagerAppliedHandler() = std::move(handler);
}

// Returns the result of the modal dialog, or IDCANCEL without opening one when the owner has no
// map. The dialog works directly on the owner's map, so the owner has to stay alive until this
// returns.
int RunPropertiesManagerDialog(IPropertiesOwner& owner, CView* pView, BOOL bDocument, int nStartPage)
{
    CPropertyMap* pMap = owner.GetDialogMap();
    if (!pMap)
        return IDCANCEL;
    CDialogPropertiesManager dialog(bDocument, nStartPage, nullptr);
    dialog.SetPropertyMap(pMap, pView);
    return int(dialog.DoModal());
}

void InstallPropertiesDialogRunner()
{
    // Registers the function above, so that code which asks for the dialog through the settings
    // layer need not depend on this class.
    SetPropertiesDialogRunner(RunPropertiesManagerDialog);
}

} // namespace qm
