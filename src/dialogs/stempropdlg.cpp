/*
 * Builds and runs a properties dialog for a note, its stem and its duration, where a missing one
 * of the three leaves out the controls or tabs that depend on it. A Qt form creates the widgets
 * and gives them numeric control ids, by which the dialog's methods reach nearly all of them.
 * OnInitDialog copies the score objects into members and into one record per articulation tab. The
 * tabs share a single panel, so SaveTab and LoadTab must carry values between that panel and the
 * current record at each switch. OnOK packs the records into amount bytes and, on request, stores
 * them as defaults; the score objects are only read here.
 */
#include "dialogs/stempropdlg.h"

#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/qmqtspinbox.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"
#include "settings/propertiesowner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace qm {

namespace {

// Every visible text is looked up under the one context "CStemPropDlg", so translations for this
// dialog must be filed under that name.
QString StemTr(const char* lpszText)
{
    return QCoreApplication::translate("CStemPropDlg", lpszText);
}

// Per kind: tab title, info line, don't-use and apply-to-all texts, shown range, offset of the
// shown value over the amount.
struct TArticulationKindText
{
    const char* lpszTab;
    const char* lpszInfo;
    const char* lpszDontUse;
    const char* lpszApplyToAll;
    // The range is in shown percent, with the offset already included, because it goes unchanged
    // to the slider and the number box.
    int nMin;
    int nMax;
    // Lets a stored amount count from zero while the user sees a percentage: a tenuto amount of 30
    // is shown as 130, and 130 is stored as 30 again.
    int nShownOffset;
};

// The texts are kept untranslated in a static table and go through StemTr where they are used, so
// the table does not depend on the language active when it is first built.
const TArticulationKindText& KindText(int nKind)
{
    // Rows are picked by kind, so their order must match the KIND_ values and the tables in
    // DefaultProperty and FactoryAmount. Highest shown value less offset must stay within 127 to
    // fit the seven-bit amount; accents reach 200 - 100 = 100.
    static const TArticulationKindText texts[CStemPropDlg::KIND_COUNT] = {
        { "Staccato", "Shorten note duration of associated note.", "Do not shorten note duration.",
            "Apply these setting to all staccatos.", 25, 90, 0 },
        { "Tenuto", "Lengthen note duration of associated note.", "Do not lengthen note duration.",
            "Apply these setting to all tenutos.", 105, 150, 100 },
        { "Fermata", "Reduce tempo for the duration of this note\u2019s value.", "Do not reduce tempo.",
            "Apply these setting to all fermatas.", 25, 90, 0 },
        { "Accents", "Increase velocity of associated note.", "Do not increase velocity.",
            "Apply these setting to all accents.", 110, 200, 100 },
    };
    // A kind outside the table gets the nearest row instead of reading past the array.
    return texts[std::clamp(nKind, 0, CStemPropDlg::KIND_COUNT - 1)];
}

// Holds pointers to the widgets the constructor connects, and collects each id that must be
// attached to a widget before the dialog can find it with GetDlgItem.
struct StemPropForm
{
    QWidget* contentPanel = nullptr;
    QTabWidget* tabWidget = nullptr;
    QSlider* amountSlider = nullptr;
    QMQtSpinBox* amountSpinBox = nullptr;
    QCheckBox* dontUseCheckBox = nullptr;
    QPushButton* backToDefaultButton = nullptr;
    QPushButton* resetDefaultsButton = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
    std::vector<std::pair<QWidget*, UINT>> ids;

    // Creation helper that returns the widget itself, so a control can be registered and placed in
    // a layout in one expression. A control added without it has no id, and StemControl, StemShow
    // and StemEnable cannot reach it.
    template <class T> T* Add(T* pWidget, const char* lpszName, UINT nId)
    {
        pWidget->setObjectName(QString::fromLatin1(lpszName));
        ids.emplace_back(pWidget, nId);
        return pWidget;
    }

    QComboBox* Combo(QWidget* pParent, const char* lpszName, UINT nId, const QStringList& items)
    {
        auto* pCombo = Add(new QComboBox(pParent), lpszName, nId);
        pCombo->addItems(items);
        return pCombo;
    }

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CStemPropDlg"));
        pDialog->setWindowTitle(StemTr("Properties"));
        auto* pLayout = new QVBoxLayout(pDialog);
        auto* pColumns = new QHBoxLayout();
        auto* pLeft = new QVBoxLayout();
        auto* pGrid = new QGridLayout();
        pGrid->addWidget(Add(new QLabel(StemTr("Duration:"), pDialog), "durationLabel", 2093), 0, 0);
        // The position in this list is the duration code less one: index 0 is code 1, and "1/8" at
        // index 4 is code 5. OnInitDialog relies on this, so entries cannot be reordered or
        // inserted freely.
        pGrid->addWidget(
            Combo(pDialog, "durationCombo", 2038,
                { StemTr("Double"), StemTr("Whole"), "1/2", "1/4", "1/8", "1/16", "1/32", "1/64", "1/128" }),
            0, 1);
        pGrid->addWidget(Add(new QLabel(StemTr("Dots:"), pDialog), "dotsLabel", 2094), 1, 0);
        // The index equals the number of dots, which is why OnInitDialog assigns the dot count
        // without converting it.
        pGrid->addWidget(
            Combo(pDialog, "dotsCombo", 2039, { StemTr("None"), "1", "2", "3", "4", "5", "6" }), 1, 1);
        pGrid->addWidget(
            Add(new QLabel(StemTr("Default half-beam direction:"), pDialog), "halfBeamLabel", 2092), 2, 0);
        pGrid->addWidget(
            Combo(pDialog, "halfBeamCombo", 2037, { StemTr("Left beam"), StemTr("Right beam") }), 2, 1);
        pLeft->addLayout(pGrid);
        auto* pHead = Add(new QGroupBox(StemTr("Note head type:"), pDialog), "headGroup", 2091);
        auto* pHeadLayout = new QVBoxLayout(pHead);
        pHeadLayout->addWidget(Combo(pHead, "headCombo", 2036,
            { StemTr("Default"), StemTr("Full triangle"), StemTr("Empty Triangle"), StemTr("Full Diamond"),
                StemTr("Empty Diamond"), "X" }));
        pHeadLayout->addWidget(Add(
            new QCheckBox(StemTr("Apply to all similar note values"), pHead), "allSimilarCheckBox", 1158));
        pHeadLayout->addWidget(
            Add(new QCheckBox(StemTr("Apply to selected notes"), pHead), "selectedNotesCheckBox", 1182));
        pLeft->addWidget(pHead);
        auto* pAccidentals = Add(new QGroupBox(pDialog), "accidentalGroup", 2095);
        auto* pAccidentalGrid = new QGridLayout(pAccidentals);
        // The order must agree with AccidentalIndex and AccidentalCode, which translate between
        // these positions and the accidental codes.
        const QStringList accidentals { StemTr("None"), StemTr("Sharp"), StemTr("Flat"), StemTr("Natural") };
        pAccidentalGrid->addWidget(Add(new QLabel(StemTr("Up:"), pAccidentals), "upLabel", 2096), 0, 0);
        pAccidentalGrid->addWidget(Combo(pAccidentals, "upCombo", 2040, accidentals), 0, 1);
        pAccidentalGrid->addWidget(Add(new QLabel(StemTr("Down:"), pAccidentals), "downLabel", 2097), 1, 0);
        pAccidentalGrid->addWidget(Combo(pAccidentals, "downCombo", 2041, accidentals), 1, 1);
        pLeft->addWidget(pAccidentals);
        pLeft->addStretch(1);
        pColumns->addLayout(pLeft);
        tabWidget = Add(new QTabWidget(pDialog), "tabWidget", 2007);
        pColumns->addWidget(tabWidget, 1);
        pLayout->addLayout(pColumns);

        // The panel every tab shows; it moves into the current tab's page.
        contentPanel = new QWidget(pDialog);
        // The panel has no control id; OnSelChangeTab finds it by this object name, so both
        // spellings must stay the same.
        contentPanel->setObjectName(QStringLiteral("contentPanel"));
        auto* pPanel = new QVBoxLayout(contentPanel);
        auto* pInfo = Add(new QLabel(contentPanel), "infoLabel", 2017);
        pInfo->setWordWrap(true);
        pPanel->addWidget(pInfo);
        auto* pAmountRow = new QHBoxLayout();
        amountSlider = Add(new QSlider(Qt::Horizontal, contentPanel), "amountSlider", 1156);
        amountSpinBox = Add(new QMQtSpinBox(contentPanel), "amountSpinBox", 1185);
        amountSpinBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
        pAmountRow->addWidget(amountSlider, 1);
        pAmountRow->addWidget(amountSpinBox);
        pAmountRow->addWidget(Add(new QLabel(QStringLiteral("%"), contentPanel), "percentLabel", 2018));
        pPanel->addLayout(pAmountRow);
        dontUseCheckBox = Add(new QCheckBox(StemTr("Don't use"), contentPanel), "dontUseCheckBox", 2013);
        pPanel->addWidget(dontUseCheckBox);
        pPanel->addWidget(
            Add(new QCheckBox(StemTr("Apply to all"), contentPanel), "applyToAllCheckBox", 2014));
        auto* pButtons = new QHBoxLayout();
        backToDefaultButton
            = Add(new QPushButton(StemTr("Back to default"), contentPanel), "backToDefaultButton", 2012);
        resetDefaultsButton
            = Add(new QPushButton(StemTr("Reset defaults"), contentPanel), "resetDefaultsButton", 2016);
        pButtons->addWidget(backToDefaultButton);
        pButtons->addWidget(resetDefaultsButton);
        pPanel->addLayout(pButtons);
        pPanel->addWidget(
            Add(new QCheckBox(StemTr("Apply these settings for all future files."), contentPanel),
                "futureFilesCheckBox", 2015));
        // Stays hidden until OnSelChangeTab places it in a page, so a dialog without tabs does not
        // show a loose panel.
        contentPanel->hide();

        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        buttonBox->setCenterButtons(true);
        pLayout->addWidget(buttonBox);
    }
};

// Gives null both when the id is unknown and when the widget is of another type, so callers test
// the result before using it.
template <class Widget> Widget* StemControl(CWnd& dialog, UINT nId)
{
    CWnd* pItem = dialog.GetDlgItem(int(nId));
    return pItem ? qobject_cast<Widget*>(pItem->GetSafeHwnd()) : nullptr;
}

// Ids without a control are skipped, so one list can be used whatever the form contains.
void StemShow(CWnd& dialog, std::initializer_list<UINT> ids, bool bShow)
{
    for (UINT nId : ids)
        if (CWnd* pItem = dialog.GetDlgItem(int(nId)))
            pItem->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
}

void StemEnable(CWnd& dialog, std::initializer_list<UINT> ids, bool bEnable)
{
    for (UINT nId : ids)
        if (CWnd* pItem = dialog.GetDlgItem(int(nId)))
            pItem->EnableWindow(bEnable ? TRUE : FALSE);
}

} // namespace

// The factory builds the window, attaches the ids and connects the signals. Slots capture this, so
// the window must not deliver signals once the dialog object is gone.
CStemPropDlg::CStemPropDlg(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    RegisterUiFactory(this, [this] {
        QMQtDialog* pWindow = MakeFormDialog<StemPropForm>(this);
        auto* pForm = pWindow->GetFormUi<StemPropForm>();
        if (!pForm)
            return pWindow;
        // OnInitDialog and the tab methods look controls up by number; without this step those
        // lookups would find nothing and the fields would stay unfilled.
        for (const auto& [pWidget, nId] : pForm->ids)
            SetControlId(pWidget, nId);
        QObject::connect(pForm->tabWidget, &QTabWidget::currentChanged, pWindow,
            GuardedSlot("CStemPropDlg::OnSelChangeTab", [this](int nTab) { OnSelChangeTab(nTab); }));
        QObject::connect(pForm->amountSlider, &QSlider::valueChanged, pWindow,
            GuardedSlot("CStemPropDlg::OnHScroll", [this](int nValue) { OnAmountChanged(nValue); }));
        QObject::connect(pForm->amountSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), pWindow,
            GuardedSlot("CStemPropDlg::OnAmountEdited", [this](int nValue) { OnAmountChanged(nValue); }));
        QObject::connect(pForm->dontUseCheckBox, &QCheckBox::clicked, pWindow,
            GuardedSlot("CStemPropDlg::OnDontUse", [this] { OnDontUse(); }));
        QObject::connect(pForm->backToDefaultButton, &QPushButton::clicked, pWindow,
            GuardedSlot("CStemPropDlg::OnBackToDefault", [this] { OnBackToDefault(); }));
        QObject::connect(pForm->resetDefaultsButton, &QPushButton::clicked, pWindow,
            GuardedSlot("CStemPropDlg::OnResetDefaults", [this] { OnResetDefaults(); }));
        return pWindow;
    });
}

// The call stands in this destructor's body because the members that the connected slots use
// through this still exist here; they are destroyed after the body ends.
CStemPropDlg::~CStemPropDlg()
{
    DestroyOnDelete();
}

// Gives the settings key for a kind's default amount. The keys do not rise with the kind, so they
// cannot be computed from it: index 0 gives 1068, index 1 gives 1064.
UINT CStemPropDlg::DefaultProperty(int nKind)
{
    static const UINT ids[KIND_COUNT] = { 1068, 1064, 1066, 1065 };
    return ids[std::clamp(nKind, 0, KIND_COUNT - 1)];
}

// Amounts are in stored form, without the shown offset: 15 for accents appears as 115 percent,
// while 50 for staccato appears as 50. The don't-use flag is not set in them.
int CStemPropDlg::FactoryAmount(int nKind)
{
    static const int amounts[KIND_COUNT] = { 50, 30, 50, 15 };
    return amounts[std::clamp(nKind, 0, KIND_COUNT - 1)];
}

// Turns an accidental code into a position in the Up and Down boxes. Only the low byte counts, and
// a code other than the three listed falls back to "None" at index 0.
int CStemPropDlg::AccidentalIndex(int nCode)
{
    switch (nCode & 0xFF) {
    case 128:
        return 1;
    case 32:
        return 2;
    case 8:
        return 3;
    default:
        return 0;
    }
}

// Inverse of AccidentalIndex: code 32 becomes index 2, and index 2 becomes 32 again. An index
// outside 0 to 3, such as -1 for an empty selection, gives 0.
int CStemPropDlg::AccidentalCode(int nIndex)
{
    static const int codes[] = { 0, 128, 32, 8 };
    return nIndex >= 0 && nIndex < 4 ? codes[nIndex] : 0;
}

// Reads the record, not the check box, so the answer is as fresh as the last SaveTab; OnOK runs
// one before closing. A kind that got no tab answers false.
bool CStemPropDlg::GetApplyToAll(int nKind) const
{
    for (const TTabRecord& tab : m_tabs)
        if (tab.nKind == nKind)
            return tab.bApplyToAll;
    return false;
}

bool CStemPropDlg::GetFutureFiles(int nKind) const
{
    for (const TTabRecord& tab : m_tabs)
        if (tab.nKind == nKind)
            return tab.bFutureFiles;
    return false;
}

// Returns null while no tab is chosen. The pointer leads into the m_tabs vector and becomes
// invalid if a tab is added, so it should not be kept across AddTab.
CStemPropDlg::TTabRecord* CStemPropDlg::CurrentTab()
{
    return m_nCurrentTab >= 0 && m_nCurrentTab < int(m_tabs.size()) ? &m_tabs[size_t(m_nCurrentTab)]
                                                                    : nullptr;
}

// Unpacks an amount byte into a record and adds an empty page for it. For accents a byte of 15
// gives a shown value of 115. The value is not clamped here, so a tab that is never opened hands
// its amount back unchanged in OnOK. Record and page are added together, which keeps tab index and
// m_tabs index equal.
void CStemPropDlg::AddTab(int nKind, bool bPresent, int nAmountByte)
{
    const TArticulationKindText& text = KindText(nKind);
    TTabRecord tab;
    tab.nKind = nKind;
    tab.nMin = text.nMin;
    tab.nMax = text.nMax;
    tab.nValue = (nAmountByte & 0x7F) + text.nShownOffset;
    tab.bDontUse = (nAmountByte & kDontUse) != 0;
    m_tabs.push_back(tab);
    m_bPresent[nKind] = bPresent;
    m_nAmount[nKind] = nAmountByte & 0xFF;
    if (auto* pTabs = StemControl<QTabWidget>(*this, IDC_TABS)) {
        // Adding the first page makes QTabWidget announce a new current tab, which would start
        // OnSelChangeTab in the middle of the setup.
        const QSignalBlocker blocker(pTabs);
        auto* pPage = new QWidget();
        new QVBoxLayout(pPage);
        pTabs->addTab(pPage, StemTr(text.lpszTab));
    }
}

// Fills members and controls from the score objects. Controls are hidden or disabled according to
// what exists, then tabs are added, members are sent to the controls, and last the first useful
// tab is opened.
BOOL CStemPropDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_tabs.clear();
    // With no current tab, the SaveTab inside the first OnSelChangeTab does nothing; otherwise it
    // would overwrite a freshly loaded record with the panel's initial contents.
    m_nCurrentTab = -1;
    if (!m_pNote) {
        StemShow(*this, { IDC_HEAD_SHAPE, IDC_HEAD_GROUP, IDC_ALL_SIMILAR, IDC_SELECTED_NOTES }, false);
    } else if (m_pNote->IsSelected()) {
        // A selected note starts with "Apply to selected notes" ticked; for an unselected one the
        // box is disabled below.
        m_bSelectedNotes = 1;
    } else {
        StemEnable(*this, { IDC_SELECTED_NOTES }, false);
    }
    if (m_pStem) {
        // Code 5 is 1/8 in the duration box's numbering, so longer values, which carry no beam,
        // lose the half-beam choice. Shorter ones keep it visible but can change it only when the
        // stem is beamed.
        if (m_pStem->GetDurationCode() < 5)
            StemShow(*this, { IDC_HALF_BEAM, IDC_HALF_BEAM_LABEL }, false);
        else
            StemEnable(*this, { IDC_HALF_BEAM }, m_pStem->IsBeamed());
        const TArticulations& marks = m_pStem->GetArticulations();
        // The first ornament found decides the layout: a mordent offers only the upper accidental,
        // an inverted mordent only the lower, a turn both. With several present, the earlier test
        // wins.
        if (marks.Get(TArticulations::MORDENT) != 0) {
            m_strAccidentalTitle = CString(StemTr("Mordent accidental:"));
            StemShow(*this, { IDC_DOWN_LABEL, IDC_DOWN }, false);
        } else if (marks.Get(TArticulations::INVERTED_MORDENT) != 0) {
            m_strAccidentalTitle = CString(StemTr("Mordent accidental:"));
            StemShow(*this, { IDC_UP_LABEL, IDC_UP }, false);
        } else if (marks.Get(TArticulations::TURN) != 0) {
            m_strAccidentalTitle = CString(StemTr("Turn accidentals:"));
        } else {
            StemShow(*this, { IDC_ACCIDENTAL_GROUP, IDC_UP_LABEL, IDC_UP, IDC_DOWN_LABEL, IDC_DOWN }, false);
        }
        m_nUp = AccidentalIndex(marks.Get(TArticulations::UPPER_ALTERATION));
        m_nDown = AccidentalIndex(marks.Get(TArticulations::LOWER_ALTERATION));
        // Tab order is not kind order: accents come before the fermata here, while the text table
        // has them the other way round. Always go through nKind to get from a tab to its kind.
        AddTab(KIND_STACCATO, marks.Get(TArticulations::STACCATO) != 0,
            marks.Get(TArticulations::STACCATO_LENGTH));
        AddTab(KIND_TENUTO, marks.Get(TArticulations::TENUTO) != 0, marks.Get(TArticulations::TENUTO_LENGTH));
        // Regular and soft accents share one tab and one amount, so either of them makes the tab
        // count as present.
        AddTab(KIND_ACCENTS,
            marks.Get(TArticulations::ACCENT) != 0 || marks.Get(TArticulations::SOFT_ACCENT) != 0,
            marks.Get(TArticulations::ACCENT_INCREASE));
    } else {
        StemShow(*this,
            { IDC_HALF_BEAM, IDC_HALF_BEAM_LABEL, IDC_ACCIDENTAL_GROUP, IDC_UP_LABEL, IDC_UP, IDC_DOWN_LABEL,
                IDC_DOWN },
            false);
    }
    // The fermata belongs to the duration, not the stem, so its tab can exist alone, and then has
    // index 0.
    if (m_pDuration) {
        AddTab(KIND_FERMATA, m_pDuration->GetFermata() != 0, m_pDuration->GetFermataLength());
        m_nDuration = m_pDuration->GetDurationCode() - 1;
        m_nDots = m_pDuration->GetDots();
    }
    // Must follow all the assignments above, since it is what copies the members into the boxes.
    UpdateData(FALSE);
    // The group title is not part of DoDataExchange and has to be set separately.
    SetDlgItemText(int(IDC_ACCIDENTAL_GROUP), m_strAccidentalTitle);
    // Opens the first tab whose mark is really on the note. With only an accent present the tabs
    // staccato and tenuto are passed over and index 2 opens; with no mark at all it stays at 0.
    int nFirst = 0;
    for (int i = 0; i < int(m_tabs.size()); ++i) {
        if (m_bPresent[m_tabs[size_t(i)].nKind]) {
            nFirst = i;
            break;
        }
    }
    if (!m_tabs.empty()) {
        if (auto* pTabs = StemControl<QTabWidget>(*this, IDC_TABS)) {
            // The signal is blocked and OnSelChangeTab called directly, because Qt sends no change
            // when nFirst is already current; this way it runs exactly once in both cases.
            const QSignalBlocker blocker(pTabs);
            pTabs->setCurrentIndex(nFirst);
        }
        OnSelChangeTab(nFirst);
    }
    return TRUE;
}

// The articulation panel is left out on purpose: its controls serve several tabs in turn, so
// SaveTab and LoadTab handle them per record.
void CStemPropDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_CBIndex(pDX, int(IDC_HALF_BEAM), m_nHalfBeam);
    DDX_CBIndex(pDX, int(IDC_HEAD_SHAPE), m_nHeadShape);
    DDX_CBIndex(pDX, int(IDC_DURATION), m_nDuration);
    DDX_CBIndex(pDX, int(IDC_DOTS), m_nDots);
    DDX_CBIndex(pDX, int(IDC_UP), m_nUp);
    DDX_CBIndex(pDX, int(IDC_DOWN), m_nDown);
    DDX_Check(pDX, int(IDC_ALL_SIMILAR), m_bAllSimilar);
    DDX_Check(pDX, int(IDC_SELECTED_NOTES), m_bSelectedNotes);
}

// Copies the shared panel into the current record. It must run before the current tab changes or
// the panel is reloaded, or the user's last edits are lost. Only the number box is read, as
// OnAmountChanged keeps the slider equal to it.
void CStemPropDlg::SaveTab()
{
    TTabRecord* pTab = CurrentTab();
    if (!pTab)
        return;
    if (auto* pSpin = StemControl<QSpinBox>(*this, IDC_AMOUNT))
        pTab->nValue = std::clamp(pSpin->value(), pTab->nMin, pTab->nMax);
    const auto checked = [this](UINT nId) {
        auto* pBox = StemControl<QCheckBox>(*this, nId);
        return pBox && pBox->isChecked();
    };
    pTab->bDontUse = checked(IDC_DONT_USE);
    pTab->bApplyToAll = checked(IDC_APPLY_TO_ALL);
    pTab->bFutureFiles = checked(IDC_FUTURE_FILES);
}

void CStemPropDlg::EnableAmount(bool bEnable)
{
    StemEnable(*this, { IDC_AMOUNT_SLIDER, IDC_AMOUNT, IDC_PERCENT }, bEnable);
}

// Copies the current record into the shared panel, the reverse of SaveTab. Signals are blocked so
// that filling one control does not set off the handlers while others still show the previous tab.
void CStemPropDlg::LoadTab()
{
    const TTabRecord* pTab = CurrentTab();
    if (!pTab)
        return;
    if (auto* pSlider = StemControl<QSlider>(*this, IDC_AMOUNT_SLIDER)) {
        const QSignalBlocker blocker(pSlider);
        // The range goes in before the value, since Qt would otherwise limit the new value to the
        // previous tab's range: 130 for tenuto would be cut to 90 after staccato.
        pSlider->setRange(pTab->nMin, pTab->nMax);
        // The fermata slider is mirrored, so its low values lie at the end where the other tabs
        // have their high ones.
        pSlider->setInvertedAppearance(pTab->nKind == KIND_FERMATA);
        pSlider->setValue(pTab->nValue);
    }
    if (auto* pSpin = StemControl<QSpinBox>(*this, IDC_AMOUNT)) {
        const QSignalBlocker blocker(pSpin);
        pSpin->setRange(pTab->nMin, pTab->nMax);
        pSpin->setValue(pTab->nValue);
    }
    const struct
    {
        UINT nId;
        bool bChecked;
    } boxes[] = { { IDC_DONT_USE, pTab->bDontUse }, { IDC_APPLY_TO_ALL, pTab->bApplyToAll },
        { IDC_FUTURE_FILES, pTab->bFutureFiles } };
    for (const auto& box : boxes) {
        if (auto* pBox = StemControl<QCheckBox>(*this, box.nId)) {
            const QSignalBlocker blocker(pBox);
            pBox->setChecked(box.bChecked);
        }
    }
    EnableAmount(!pTab->bDontUse);
}

// Switches the shared panel to another tab. The order matters: save under the old index, change
// the index, move the panel, then load the new record.
void CStemPropDlg::OnSelChangeTab(int nTab)
{
    SaveTab();
    if (nTab < 0 || nTab >= int(m_tabs.size()))
        return;
    m_nCurrentTab = nTab;
    const TTabRecord& tab = m_tabs[size_t(nTab)];
    const TArticulationKindText& text = KindText(tab.nKind);
    SetDlgItemText(int(IDC_INFO), CString(StemTr(text.lpszInfo)));
    SetDlgItemText(int(IDC_DONT_USE), CString(StemTr(text.lpszDontUse)));
    SetDlgItemText(int(IDC_APPLY_TO_ALL), CString(StemTr(text.lpszApplyToAll)));
    auto* pTabs = StemControl<QTabWidget>(*this, IDC_TABS);
    QWidget* pWindow = GetSafeHwnd();
    auto* pPanel = pWindow ? pWindow->findChild<QWidget*>(QStringLiteral("contentPanel")) : nullptr;
    if (pTabs && pPanel) {
        if (QWidget* pPage = pTabs->widget(nTab)) {
            if (!pPage->layout())
                new QVBoxLayout(pPage);
            // Adding the panel to this page's layout takes it out of the page it was in. Qt hides
            // a widget when its parent changes, hence the show call after it.
            pPage->layout()->addWidget(pPanel);
            pPanel->show();
        }
    }
    LoadTab();
    const bool bPresent = m_bPresent[tab.nKind];
    // A tab for a mark the note lacks can be viewed but not edited. This also switches the amount
    // controls on for a present mark, undoing what LoadTab did for "don't use", so the next step
    // turns them off again.
    StemEnable(*this,
        { IDC_AMOUNT, IDC_PERCENT, IDC_INFO, IDC_DONT_USE, IDC_APPLY_TO_ALL, IDC_FUTURE_FILES,
            IDC_BACK_TO_DEFAULT, IDC_RESET_DEFAULTS, IDC_AMOUNT_SLIDER },
        bPresent);
    if (bPresent && tab.bDontUse)
        EnableAmount(false);
}

// Serves both the slider and the number box. It only keeps the two equal; the record receives the
// value at the next SaveTab. Blocking the signals stops each from triggering the other in a loop.
void CStemPropDlg::OnAmountChanged(int nValue)
{
    TTabRecord* pTab = CurrentTab();
    if (!pTab)
        return;
    // Slider and number box hold the same value; the one not moved follows quietly.
    const int nClamped = std::clamp(nValue, pTab->nMin, pTab->nMax);
    if (auto* pSlider = StemControl<QSlider>(*this, IDC_AMOUNT_SLIDER)) {
        const QSignalBlocker blocker(pSlider);
        pSlider->setValue(nClamped);
    }
    if (auto* pSpin = StemControl<QSpinBox>(*this, IDC_AMOUNT)) {
        const QSignalBlocker blocker(pSpin);
        pSpin->setValue(nClamped);
    }
}

void CStemPropDlg::OnDontUse()
{
    SaveTab();
    if (const TTabRecord* pTab = CurrentTab())
        EnableAmount(!pTab->bDontUse);
}

// Puts the stored default, or the factory amount when the settings are unavailable or return a
// negative number, into the current tab. With the factory amount, accents go to 15 + 100 = 115.
void CStemPropDlg::OnBackToDefault()
{
    // Keeps the "apply to all" and "future files" ticks: LoadTab below rewrites them from the
    // record, which could otherwise be out of date.
    SaveTab();
    TTabRecord* pTab = CurrentTab();
    if (!pTab)
        return;
    const IPropertiesOwner* pSettings = GetSettingsApp();
    const int nStored = pSettings ? pSettings->GetHiddenInt(DefaultProperty(pTab->nKind)) : -1;
    const int nByte = nStored < 0 ? FactoryAmount(pTab->nKind) : nStored;
    pTab->nValue = (nByte & 0x7F) + KindText(pTab->nKind).nShownOffset;
    // A stored default can carry the flag, because OnOK saves the whole byte, so going back to
    // default may tick "don't use" too.
    pTab->bDontUse = (nByte & kDontUse) != 0;
    LoadTab();
}

// Overwrites the stored default at once, without waiting for OK. The tab keeps its present value;
// the factory amount appears after "Back to default".
void CStemPropDlg::OnResetDefaults()
{
    const TTabRecord* pTab = CurrentTab();
    IPropertiesOwner* pSettings = GetSettingsApp();
    if (pTab && pSettings)
        pSettings->SetHiddenInt(DefaultProperty(pTab->nKind), FactoryAmount(pTab->nKind));
}

// Saves the open tab first, as its edits are still only in the panel, then packs every record. An
// accent shown as 115 becomes 15 in the low seven bits, with kDontUse added when ticked. All this
// precedes the base call, which ends the dialog.
void CStemPropDlg::OnOK()
{
    SaveTab();
    for (const TTabRecord& tab : m_tabs) {
        const int nByte
            = ((tab.nValue - KindText(tab.nKind).nShownOffset) & 0x7F) | (tab.bDontUse ? kDontUse : 0);
        m_nAmount[tab.nKind] = nByte;
        // A mark that is not there leaves the default alone, whatever its tab shows.
        if (tab.bFutureFiles && m_bPresent[tab.nKind])
            if (IPropertiesOwner* pSettings = GetSettingsApp())
                pSettings->SetHiddenInt(DefaultProperty(tab.nKind), nByte);
    }
    CDialog::OnOK();
}

// These numbers are the control ids given to the two buttons and the "Don't use" box in setupUi,
// and must change together with them.
BEGIN_MESSAGE_MAP(CStemPropDlg, CDialog)
ON_COMMAND(2012, OnBackToDefault)
ON_COMMAND(2016, OnResetDefaults)
ON_COMMAND(2013, OnDontUse)
END_MESSAGE_MAP()

} // namespace qm
