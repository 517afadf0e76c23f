/*
 * Modal editor for a score's table of instrument templates, working on its own copy, m_templates.
 * List rows are drawn from that table, and a click on a cell lays one of a few normally hidden
 * editors over it. OnOK first commits an open cell editor and closes the dialog only when none is
 * open. Colours picked in the strip stay in the list's item data until that final OK.
 * EditInstrumentTemplatesWithDialog copies the score's table in before the dialog runs and puts
 * the result back through the edit transaction.
 */
#include "dialogs/instrumenttemplatesdialog.h"

#include "editing/edittransaction.h"
#include "editing/structureoperations.h"
#include "framework/controls/ownerdraw.h"
#include "framework/io/paths.h"
#include "framework/windows/controlid.h"
#include "framework/windows/dataexchange.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/wndmessagemap.h"
#include "resources/instrumentnaming.h"
#include "resources/theme.h"
#include "score/model/score.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace qm {

namespace {

// All but the last value are control ids, attached to the widgets by the dialog factory;
// kIdsChangeScoreVoices is passed to the edit group instead.
enum : UINT {
    kTemplatesNameLabelId = 1172,
    kTemplatesAbbrLabelId = 2119,
    kTemplatesInstrumentLabelId = 2120,
    kTemplatesTransposeLabelId = 2121,
    kTemplatesAddId = 1025,
    kTemplatesDefaultId = 1026,
    kTemplatesResetId = 1027,
    kTemplatesApplyId = 1168,
    kTemplatesTextEditorId = 1153,
    kTemplatesProgramEditorId = 1137,
    kTemplatesDrumEditorId = 1144,
    kTemplatesTransposeEditorId = 1142,
    kTemplatesInstrumentSchemeId = 1138,
    kTemplatesDrumSchemeId = 1143,
    kIdsChangeScoreVoices = 44091,
};
constexpr int kTemplatesNameChars = 25;
constexpr int kTemplatesAbbreviationChars = 11;
constexpr int kTemplatesMaxTransposition = 24;
// Instrument and drum schemes share one numbering: 0 to 6 are instrument schemes, 7 to 12 drum
// schemes. The drum box counts from 0, so its item 2 stands for scheme 9.
constexpr int kTemplatesFirstDrumScheme = 7;
constexpr int kTemplatesLastDrumScheme = 12;
constexpr int kTemplatesLastInstrumentScheme = 6;
constexpr COLORREF kTemplatesDrumTextColor = 255;
constexpr char kTemplatesFileName[] = "instemp.def";

// A COLORREF keeps red in its lowest byte, then green, then blue. So 0x00FF8000 gives red 0, green
// 128 and blue 255, and the drum text colour 255 is pure red.
QColor TemplatesColor(COLORREF color)
{
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

// Without a current theme the colour comes from the widget palette, so callers pass both a theme
// role and its palette counterpart.
QColor TemplatesRoleColor(ThemeColorRole role, const QPalette& palette, QPalette::ColorRole fallback)
{
    return GetCurrentTheme() ? TemplatesColor(GetThemeColorRef(role)) : palette.color(fallback);
}

// The dialog's widgets, created in code. The pointers own nothing: the widgets are children of the
// dialog or of widgetList, and Qt deletes them with their parent.
struct InstrumentTemplatesForm
{
    QWidget* widgetList = nullptr;
    QVBoxLayout* listWidgetLayout = nullptr;
    QListWidget* listWidget = nullptr;
    QLabel* colorsFrame = nullptr;
    QLabel* labelName = nullptr;
    QLabel* labelAbbr = nullptr;
    QLabel* labelInstrument = nullptr;
    QLabel* labelTranspose = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnDefault = nullptr;
    QPushButton* btnResetDefault = nullptr;
    QCheckBox* checkBoxApplySettings = nullptr;
    QLineEdit* hiddenEdt2 = nullptr;
    QComboBox* hiddenCmb2 = nullptr;
    QComboBox* hiddenCmb9 = nullptr;
    QComboBox* hiddenCmb7 = nullptr;
    QComboBox* comboBoxInstrument = nullptr;
    QComboBox* hiddenCmb8 = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        pDialog->setObjectName(QStringLiteral("CInstrumentTemplatesDlg"));
        pDialog->setWindowTitle(QStringLiteral("Instrument Templates"));
        pDialog->setMinimumWidth(700);
        pDialog->resize(700, 420);
        auto* pGrid = new QGridLayout(pDialog);
        // A width of 0 leaves the label stretchable, so the last header label takes the space that
        // the fixed ones leave over.
        const auto label = [pDialog](const char* pName, const char* pText, int nWidth) {
            auto* pLabel = new QLabel(QString::fromLatin1(pText), pDialog);
            pLabel->setObjectName(QString::fromLatin1(pName));
            if (nWidth > 0)
                pLabel->setFixedWidth(nWidth);
            return pLabel;
        };
        // The header labels start at the list's left edge; their left edges are the column bounds.
        auto* pHeader = new QHBoxLayout();
        // With no spacing a label starts exactly where the one before it ends, so the column
        // bounds fall at 160, 240 and 350 pixels from the list's left edge. UpdateBoundaries reads
        // them back from the labels.
        pHeader->setSpacing(0);
        labelName = label("labelName", "Name", 160);
        labelAbbr = label("labelAbbr", "Abbr", 80);
        labelInstrument = label("labelInstrument", "Instrument", 110);
        labelTranspose = label("labelTranspose", "Transpose", 0);
        for (QLabel* pLabel : { labelName, labelAbbr, labelInstrument, labelTranspose })
            pHeader->addWidget(pLabel);
        pGrid->addLayout(pHeader, 0, 1);

        colorsFrame = new QLabel(pDialog);
        colorsFrame->setObjectName(QStringLiteral("colorsFrame"));
        colorsFrame->setFixedWidth(24);
        pGrid->addWidget(colorsFrame, 1, 0);
        widgetList = new QWidget(pDialog);
        widgetList->setObjectName(QStringLiteral("widgetList"));
        listWidgetLayout = new QVBoxLayout(widgetList);
        listWidgetLayout->setObjectName(QStringLiteral("listWidgetLayout"));
        // Zero margins here and no frame on the list keep its viewport flush with the header
        // labels above; an inset would shift the cells against their headings.
        listWidgetLayout->setContentsMargins(0, 0, 0, 0);
        listWidget = new QListWidget(widgetList);
        listWidget->setObjectName(QStringLiteral("listWidget"));
        listWidget->setFrameShape(QFrame::NoFrame);
        listWidgetLayout->addWidget(listWidget);
        pGrid->addWidget(widgetList, 1, 1);

        auto* pSide = new QVBoxLayout();
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        buttonBox->setOrientation(Qt::Vertical);
        pSide->addWidget(buttonBox);
        const auto button = [pDialog](const char* pName, const char* pText) {
            auto* pButton = new QPushButton(QString::fromLatin1(pText), pDialog);
            pButton->setObjectName(QString::fromLatin1(pName));
            // An auto-default button becomes the default one when it gets the focus, and Enter
            // would then press it instead of OK.
            pButton->setAutoDefault(false);
            return pButton;
        };
        btnAdd = button("btnAdd", "Add");
        btnDefault = button("btnDefault", "Default");
        btnResetDefault = button("btnResetDefault", "Reset Default");
        for (QPushButton* pButton : { btnAdd, btnDefault, btnResetDefault })
            pSide->addWidget(pButton);
        pSide->addStretch();
        pGrid->addLayout(pSide, 1, 2);
        checkBoxApplySettings
            = new QCheckBox(QStringLiteral("Apply these settings for all future files"), pDialog);
        checkBoxApplySettings->setObjectName(QStringLiteral("checkBoxApplySettings"));
        pGrid->addWidget(checkBoxApplySettings, 2, 1);

        // The cell editors are put in no layout, which leaves BeginCellEdit free to place them
        // over a cell with setGeometry.
        hiddenEdt2 = new QLineEdit(pDialog);
        hiddenEdt2->setObjectName(QStringLiteral("hiddenEdt2"));
        const auto combo = [pDialog](const char* pName) {
            auto* pCombo = new QComboBox(pDialog);
            pCombo->setObjectName(QString::fromLatin1(pName));
            // An explicit hide is needed: otherwise showing the dialog would show the box too, and
            // IsCellEditorOpen would take it for an open editor.
            pCombo->hide();
            return pCombo;
        };
        hiddenCmb2 = combo("hiddenCmb2");
        hiddenCmb9 = combo("hiddenCmb9");
        hiddenCmb7 = combo("hiddenCmb7");
        // Items run from 24 down to -24, so the item index is 24 minus the transposition: item 0
        // is 24, item 24 is 0 and item 48 is -24. BeginCellEdit and OnOK both rely on this order.
        for (int k = 0; k <= 2 * kTemplatesMaxTransposition; ++k)
            hiddenCmb7->addItem(QString::number(kTemplatesMaxTransposition - k));
        comboBoxInstrument = combo("comboBoxInstrument");
        hiddenCmb8 = combo("hiddenCmb8");
        // Six items for drum schemes 7 to 12, in that order. The index plus 7 is stored as the
        // scheme, so reordering them would change what a choice means.
        hiddenCmb8->addItems({ QStringLiteral("None"), QStringLiteral("GM"), QStringLiteral("RolandGS"),
            QStringLiteral("YamahaXG"), QStringLiteral("Numeric"), QStringLiteral("Custom") });
        hiddenEdt2->hide();
    }
};

} // namespace

// The dialog's window: a resize commits an open cell editor.
class CInstrumentTemplatesDialog::QMQtInstrumentTemplatesDialog : public QMQtDialog
{
public:
    QMQtInstrumentTemplatesDialog(QMQtDialogUI* pUi, QWidget* pParent, CInstrumentTemplatesDialog* pDialog)
        : QMQtDialog(pUi, pParent, pDialog)
        , m_pOwner(pDialog)
    {
    }

protected:
    void resizeEvent(QResizeEvent* pEvent) override
    {
        QMQtDialog::resizeEvent(pEvent);
        // The editor was placed for the old layout and would no longer cover its cell. The check
        // matters, because OnOK without an open editor would close the dialog.
        if (m_pOwner && m_pOwner->IsCellEditorOpen())
            m_pOwner->OnOK();
    }

private:
    CInstrumentTemplatesDialog* m_pOwner;
};

// --- CQMColorDlg ----------------------------------------------------------------------------------

CQMColorDlg::CQMColorDlg(COLORREF clrInit)
    : CColorDialog(clrInit & 0x00FFFFFF)
{
}

// --- CInstrumentTemplatesDialog -------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CInstrumentTemplatesDialog, CDialog)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

template <> QMQtDialog* CInstrumentTemplatesDialogQtDialogFactory::operator()() const
{
    CInstrumentTemplatesDialog* pDialog = GetDialog();
    CWnd* pParent = ParentOrMainWnd(pDialog->GetParent());
    auto* pWindow = new CInstrumentTemplatesDialog::QMQtInstrumentTemplatesDialog(
        new QMQtDialogUIImpl<InstrumentTemplatesForm>, pParent ? pParent->GetSafeHwnd() : nullptr, pDialog);
    InstrumentTemplatesForm* pForm = pWindow->GetFormUi<InstrumentTemplatesForm>();
    if (!pForm)
        return static_cast<QMQtDialog*>(pWindow);
    // These ids tie the plain Qt widgets to the lookups made by number elsewhere: DoDataExchange
    // binds the list and the strip, EnableAdd finds the Add button, and OnOK reads the check box.
    CWnd::SetControlId(pForm->listWidget, IDC_VOICE_COLORS_LIST, kind::ListBox);
    CWnd::SetControlId(pForm->colorsFrame, IDC_VOICE_COLORS_STRIP, kind::Static);
    CWnd::SetControlId(pForm->labelName, kTemplatesNameLabelId, kind::Static);
    CWnd::SetControlId(pForm->labelAbbr, kTemplatesAbbrLabelId, kind::Static);
    CWnd::SetControlId(pForm->labelInstrument, kTemplatesInstrumentLabelId, kind::Static);
    CWnd::SetControlId(pForm->labelTranspose, kTemplatesTransposeLabelId, kind::Static);
    CWnd::SetControlId(pForm->btnAdd, kTemplatesAddId, kind::Button);
    CWnd::SetControlId(pForm->btnDefault, kTemplatesDefaultId, kind::Button);
    CWnd::SetControlId(pForm->btnResetDefault, kTemplatesResetId, kind::Button);
    CWnd::SetControlId(pForm->checkBoxApplySettings, kTemplatesApplyId, kind::Button);
    CWnd::SetControlId(pForm->hiddenEdt2, kTemplatesTextEditorId, kind::Edit);
    CWnd::SetControlId(pForm->hiddenCmb2, kTemplatesProgramEditorId, kind::ComboBox);
    CWnd::SetControlId(pForm->hiddenCmb9, kTemplatesDrumEditorId, kind::ComboBox);
    CWnd::SetControlId(pForm->hiddenCmb7, kTemplatesTransposeEditorId, kind::ComboBox);
    CWnd::SetControlId(pForm->comboBoxInstrument, kTemplatesInstrumentSchemeId, kind::ComboBox);
    CWnd::SetControlId(pForm->hiddenCmb8, kTemplatesDrumSchemeId, kind::ComboBox);
    // Passing pDialog as the context object makes Qt drop the connection when the dialog object is
    // destroyed, so the captured pointer is not used after that.
    QObject::connect(
        pForm->btnAdd, &QPushButton::clicked, pDialog, GuardedSlot("OnAdd", [pDialog] { pDialog->OnAdd(); }));
    QObject::connect(pForm->btnDefault, &QPushButton::clicked, pDialog,
        GuardedSlot("OnDefault", [pDialog] { pDialog->OnDefault(); }));
    QObject::connect(pForm->btnResetDefault, &QPushButton::clicked, pDialog,
        GuardedSlot("OnResetDefault", [pDialog] { pDialog->OnResetDefault(); }));
    QObject::connect(pForm->listWidget, &QListWidget::currentRowChanged, pDialog,
        GuardedSlot("RepaintStrip", [pDialog](int) { pDialog->RepaintStrip(); }));
    // HitColorStrip counts strip rows from the list's top visible row, so scrolling changes which
    // row a place on the strip belongs to and the strip has to be redrawn.
    QObject::connect(pForm->listWidget->verticalScrollBar(), &QScrollBar::valueChanged, pDialog,
        GuardedSlot("RepaintStrip", [pDialog](int) { pDialog->RepaintStrip(); }));
    return static_cast<QMQtDialog*>(pWindow);
}

CInstrumentTemplatesDialog::CInstrumentTemplatesDialog(CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd)
{
    // Gives the dialog a usable table from the start; EditInstrumentTemplatesWithDialog replaces
    // it with the score's own before showing the dialog.
    m_templates.LoadDefaults();
    RegisterUiFactory(this, CInstrumentTemplatesDialogQtDialogFactory(this));
}

CInstrumentTemplatesDialog::~CInstrumentTemplatesDialog()
{
    DestroyOnDelete();
}

void CInstrumentTemplatesDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, int(IDC_VOICE_COLORS_LIST), m_list);
    DDX_Control(pDX, int(IDC_VOICE_COLORS_STRIP), m_strip);
}

// Returns null while there is no window or its form is of another type, so callers test the result
// before using it.
QLineEdit* CInstrumentTemplatesDialog::NameEditor() const
{
    QMQtDialog* pWindow = GetDialogWidget();
    InstrumentTemplatesForm* pForm = pWindow ? pWindow->GetFormUi<InstrumentTemplatesForm>() : nullptr;
    return pForm ? pForm->hiddenEdt2 : nullptr;
}

// Maps a control id to its box, and gives null for an id that is not one of the five boxes as well
// as for a missing window.
QComboBox* CInstrumentTemplatesDialog::Combo(UINT nId) const
{
    QMQtDialog* pWindow = GetDialogWidget();
    InstrumentTemplatesForm* pForm = pWindow ? pWindow->GetFormUi<InstrumentTemplatesForm>() : nullptr;
    if (!pForm)
        return nullptr;
    switch (nId) {
    case kTemplatesProgramEditorId:
        return pForm->hiddenCmb2;
    case kTemplatesDrumEditorId:
        return pForm->hiddenCmb9;
    case kTemplatesTransposeEditorId:
        return pForm->hiddenCmb7;
    case kTemplatesInstrumentSchemeId:
        return pForm->comboBoxInstrument;
    case kTemplatesDrumSchemeId:
        return pForm->hiddenCmb8;
    default:
        return nullptr;
    }
}

// The Instrument column has two editors, one listing programs and one listing drums, chosen by the
// kind of the row being edited. For that column m_nEditRow must therefore be a valid table index.
// Name and abbreviation share one line edit.
QWidget* CInstrumentTemplatesDialog::EditorOfColumn(int nColumn) const
{
    switch (nColumn) {
    case kColumnName:
    case kColumnAbbreviation:
        return NameEditor();
    case kColumnInstrument:
        return Combo(
            m_templates.GetEntry(m_nEditRow).isDrum ? kTemplatesDrumEditorId : kTemplatesProgramEditorId);
    default:
        return Combo(kTemplatesTransposeEditorId);
    }
}

// Derives the state from the widgets themselves instead of a flag. The two scheme boxes are left
// out because they are not cell editors.
bool CInstrumentTemplatesDialog::IsCellEditorOpen() const
{
    for (QWidget* pEditor :
        { static_cast<QWidget*>(NameEditor()), static_cast<QWidget*>(Combo(kTemplatesProgramEditorId)),
            static_cast<QWidget*>(Combo(kTemplatesTransposeEditorId)),
            static_cast<QWidget*>(Combo(kTemplatesDrumEditorId)) }) {
        // isVisibleTo asks whether the editor itself is hidden, whatever the state of the dialog
        // window; isVisible would also be false while the window is not shown.
        if (pEditor && pEditor->isVisibleTo(pEditor->parentWidget()))
            return true;
    }
    return false;
}

void CInstrumentTemplatesDialog::EnableAdd()
{
    // Adding stays off while a cell is edited because OnAdd would point m_nEditRow and
    // m_nEditColumn at the new row, and the open edit would lose its place.
    if (CWnd* pAdd = GetDlgItem(int(kTemplatesAddId)))
        pAdd->EnableWindow(m_templates.GetCount() < CInstrumentTemplates::MAX_COUNT && !IsCellEditorOpen());
}

void CInstrumentTemplatesDialog::RepaintStrip()
{
    m_strip.Invalidate();
}

// The order counts. The base class runs first, the scheme box is filled before ShowSchemes selects
// in it, and ShowSchemes records the shown items before the two refill methods compare against
// them. The refills also build the list, so row 0 can be selected last.
BOOL CInstrumentTemplatesDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    HookWidgetEvents({ QEvent::MouseButtonPress, QEvent::MouseButtonDblClick });
    if (QComboBox* pSchemes = Combo(kTemplatesInstrumentSchemeId)) {
        pSchemes->clear();
        for (int n = 0; n <= kTemplatesLastInstrumentScheme; ++n)
            pSchemes->addItem(GetSchemeName(n).ToQString());
    }
    m_list.InstallItemDelegate();
    if (QLineEdit* pEditor = NameEditor())
        pEditor->setMaxLength(kTemplatesAbbreviationChars);
    ShowSchemes();
    EnableAdd();
    RefillInstrumentScheme();
    RefillDrumScheme();
    m_list.SetCurSel(0);
    return TRUE;
}

// Selects the table's schemes in the hidden boxes; a scheme outside the known ones shows as the
// first of its kind.
void CInstrumentTemplatesDialog::ShowSchemes()
{
    const int nInstrument = m_templates.GetInstrumentScheme();
    const int nDrum = m_templates.GetDrumScheme();
    // The item shown is remembered so that a refill can tell a real choice from this fallback. A
    // table with drum scheme 20 shows item 0, which is scheme 7, yet keeps 20 as long as the box
    // stays on item 0.
    m_nShownInstrumentItem
        = nInstrument >= 0 && nInstrument <= kTemplatesLastInstrumentScheme ? nInstrument : 0;
    m_nShownDrumItem = nDrum >= kTemplatesFirstDrumScheme && nDrum <= kTemplatesLastDrumScheme
        ? nDrum - kTemplatesFirstDrumScheme
        : 0;
    if (QComboBox* pBox = Combo(kTemplatesInstrumentSchemeId))
        pBox->setCurrentIndex(m_nShownInstrumentItem);
    if (QComboBox* pBox = Combo(kTemplatesDrumSchemeId))
        pBox->setCurrentIndex(m_nShownDrumItem);
}

// Fills the list again from the table, keeping the selected row if it still exists and, on
// request, the scroll position. Colours come from the table too, so a colour held only in the item
// data is replaced.
void CInstrumentTemplatesDialog::RebuildList(bool bKeepTop)
{
    const int nCurrent = m_list.GetCurSel();
    const int nTop = m_list.GetTopIndex();
    m_list.ResetContent();
    // Row i has to stand for table entry i: drawing, editing and the final OK all use the row
    // number as the table index.
    for (int i = 0; i < m_templates.GetCount(); ++i)
        m_list.SetItemData(
            m_list.AddString(m_templates.GetName(i, false)), DWORD_PTR(m_templates.GetEntry(i).colour));
    if (nCurrent >= 0 && nCurrent < m_list.GetCount())
        m_list.SetCurSel(nCurrent);
    if (bKeepTop && nTop >= 0 && nTop < m_list.GetCount())
        m_list.SetTopIndex(nTop);
}

void CInstrumentTemplatesDialog::RefillInstrumentScheme()
{
    // Commits the open cell before its box is cleared below, which would lose the choice made in
    // it. With an editor open OnOK does not close the dialog.
    if (IsCellEditorOpen())
        OnOK();
    const QComboBox* pBox = Combo(kTemplatesInstrumentSchemeId);
    const int nItem = pBox ? pBox->currentIndex() : m_nShownInstrumentItem;
    // The table keeps a scheme the box cannot show until the user chooses another.
    if (nItem != m_nShownInstrumentItem)
        m_templates.SetSchemes(nItem, m_templates.GetDrumScheme());
    m_nInstrumentScheme = nItem;
    RebuildList(true);
    if (QComboBox* pPrograms = Combo(kTemplatesProgramEditorId)) {
        pPrograms->clear();
        // Item n is program n, which lets BeginCellEdit and OnOK exchange the box index and the
        // entry's program without conversion.
        for (int n = 0; n < 128; ++n)
            pPrograms->addItem(GetInstrumentName(n, m_nInstrumentScheme).ToQString());
    }
}

void CInstrumentTemplatesDialog::RefillDrumScheme()
{
    // Same need as for the instrument scheme: the drum box is emptied below and may be the open
    // editor.
    if (IsCellEditorOpen())
        OnOK();
    const QComboBox* pBox = Combo(kTemplatesDrumSchemeId);
    const int nItem = pBox ? pBox->currentIndex() : m_nShownDrumItem;
    // Drum items are offset by 7 when stored, so choosing item 3 stores scheme 10. An unchanged
    // item leaves the table's scheme as it was.
    if (nItem != m_nShownDrumItem)
        m_templates.SetSchemes(m_templates.GetInstrumentScheme(), nItem + kTemplatesFirstDrumScheme);
    m_nDrumScheme = nItem + kTemplatesFirstDrumScheme;
    RebuildList(false);
    if (QComboBox* pDrums = Combo(kTemplatesDrumEditorId)) {
        pDrums->clear();
        for (int n = 0; n < 128; ++n)
            pDrums->addItem(GetDrumName(n, m_nDrumScheme).ToQString());
    }
}

// Takes the column bounds from the left edges of the last three header labels, measured from the
// list's viewport. Callers run it just before using m_boundaries, so the columns follow the
// current layout. Without a window the previous bounds stay.
void CInstrumentTemplatesDialog::UpdateBoundaries() const
{
    QListWidget* pList = m_list.GetListWidget();
    QMQtDialog* pWindow = GetDialogWidget();
    InstrumentTemplatesForm* pForm = pWindow ? pWindow->GetFormUi<InstrumentTemplatesForm>() : nullptr;
    if (!pList || !pForm)
        return;
    const QLabel* labels[] = { pForm->labelAbbr, pForm->labelInstrument, pForm->labelTranspose };
    const int xList = pList->viewport()->mapTo(pWindow, QPoint(0, 0)).x();
    for (int i = 0; i < 3; ++i)
        m_boundaries[i] = labels[i]->mapTo(pWindow, QPoint(0, 0)).x() - xList;
}

// Paints one list row from the table entry with the same index; the item's own text is not used.
// Rows outside the table are skipped, as an index into m_templates must be below its count.
void CInstrumentTemplatesDialog::OnDrawItem(int nIDCtl, DRAWITEMSTRUCT* pItem)
{
    if (nIDCtl != int(IDC_VOICE_COLORS_LIST) || !pItem || !pItem->hDC)
        return;
    QPainter& painter = *pItem->hDC;
    const int nRow = int(pItem->itemID);
    if (nRow < 0 || nRow >= m_templates.GetCount())
        return;
    const QRect row(pItem->rcItem.left, pItem->rcItem.top, pItem->rcItem.right - pItem->rcItem.left,
        pItem->rcItem.bottom - pItem->rcItem.top);
    painter.save();
    QListWidget* pList = m_list.GetListWidget();
    QLineEdit* pEditor = NameEditor();
    if (pList && pEditor && pEditor->isVisibleTo(pEditor->parentWidget())) {
        // Leave the editor's place alone.
        const QRect editor(pList->viewport()->mapFrom(pEditor->parentWidget(), pEditor->geometry().topLeft()),
            pEditor->size());
        // The 5 pixel margin keeps the row's background and text from being painted right up
        // against the editor's border.
        painter.setClipRegion(QRegion(row).subtracted(QRegion(editor.adjusted(-5, -5, 5, 5))));
    }
    const QPalette palette = pList ? pList->palette() : QPalette();
    const bool bSelected = (pItem->itemState & ODS_SELECTED) != 0;
    painter.fillRect(row,
        bSelected ? TemplatesRoleColor(ThemeColorRole(23), palette, QPalette::Highlight)
                  : TemplatesRoleColor(BaseColor, palette, QPalette::Base));
    painter.setPen(bSelected ? TemplatesRoleColor(ThemeColorRole(24), palette, QPalette::HighlightedText)
                             : TemplatesRoleColor(TextColor, palette, QPalette::Text));
    UpdateBoundaries();
    const TInstrumentTemplate& entry = m_templates.GetEntry(nRow);
    // Set after the normal pen, so drum rows keep their red text even when selected.
    if (entry.isDrum)
        painter.setPen(TemplatesColor(kTemplatesDrumTextColor));
    const int xName = 0;
    const auto text = [&](int x0, int x1, const QString& value) {
        // Insets the text by 2 pixels at both sides: bounds of 160 and 240 give a cell starting at
        // 162 that is 76 wide. The lower limit of 0 covers a column too narrow for the inset.
        const QRect cell(row.left() + x0 + 2, row.top() + 2, std::max(0, x1 - x0 - 4), row.height() - 2);
        painter.drawText(cell, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, value);
    };
    text(xName, m_boundaries[0], QString::fromUtf8(entry.name));
    text(m_boundaries[0], m_boundaries[1], QString::fromUtf8(entry.abbreviation));
    text(m_boundaries[1], m_boundaries[2],
        (entry.isDrum ? GetDrumName(entry.program, m_nDrumScheme)
                      : GetInstrumentName(entry.program, m_nInstrumentScheme))
            .ToQString());
    // Drum rows leave the transposition cell blank, matching BeginCellEdit, which opens no editor
    // there.
    if (!entry.isDrum)
        text(m_boundaries[2], row.width(), QString::number(entry.transposition));
    painter.restore();
}

// Gives a cell's place in dialog window coordinates, which is what the editors need as children of
// the dialog. The rectangle is empty if the row has none. The first column starts at 0 and the
// last ends at the row's right edge; column 1 runs from m_boundaries[0] to m_boundaries[1].
CRect CInstrumentTemplatesDialog::GetCellRect(int nRow, int nColumn) const
{
    QListWidget* pList = m_list.GetListWidget();
    QMQtDialog* pWindow = GetDialogWidget();
    CRect item;
    if (!pList || !pWindow || m_list.GetItemRect(nRow, &item) == LB_ERR)
        return CRect();
    UpdateBoundaries();
    const int x0 = nColumn == 0 ? 0 : m_boundaries[nColumn - 1];
    const int x1 = nColumn == 3 ? item.right : m_boundaries[nColumn];
    const QPoint topLeft = pList->viewport()->mapTo(pWindow, QPoint(item.left + x0, item.top));
    return CRect(topLeft.x(), topLeft.y(), topLeft.x() + (x1 - x0), topLeft.y() + (item.bottom - item.top));
}

// Opens the editor for one cell. From the mouse, the row is the list's selection and the column
// comes from the point, given in window coordinates. Otherwise the caller must have set m_nEditRow
// and m_nEditColumn first, as OnAdd does.
void CInstrumentTemplatesDialog::BeginCellEdit(bool bFromMouse, CPoint point)
{
    const int nRow = bFromMouse ? m_list.GetCurSel() : m_nEditRow;
    QListWidget* pList = m_list.GetListWidget();
    QMQtDialog* pWindow = GetDialogWidget();
    if (nRow < 0 || nRow >= m_templates.GetCount() || !pList || !pWindow)
        return;
    UpdateBoundaries();
    if (bFromMouse) {
        const int x = pList->viewport()->mapFrom(pWindow, QPoint(point.x, point.y)).x();
        // The loop tests the three bounded columns, and whatever it does not match is the last
        // column. With bounds 160, 240 and 350, x = 250 falls in the third column, Instrument,
        // while x = 400 leaves Transposition.
        int nColumn = kColumnTransposition;
        int nLeft = 0;
        for (int k = 0; k < 3; ++k) {
            if (x >= nLeft && x < m_boundaries[k]) {
                nColumn = k;
                break;
            }
            nLeft = m_boundaries[k];
        }
        m_nEditColumn = nColumn;
        m_nEditRow = nRow;
    }
    const TInstrumentTemplate& entry = m_templates.GetEntry(m_nEditRow);
    QWidget* pEditor = nullptr;
    switch (m_nEditColumn) {
    case kColumnName:
    case kColumnAbbreviation: {
        QLineEdit* pEdit = NameEditor();
        if (!pEdit)
            return;
        const bool bName = m_nEditColumn == kColumnName;
        // One line edit serves two columns with different limits, so the limit is set on every
        // opening, and before the text is filled in.
        pEdit->setMaxLength(bName ? kTemplatesNameChars : kTemplatesAbbreviationChars);
        pEdit->setText(QString::fromUtf8(bName ? entry.name : entry.abbreviation));
        pEditor = pEdit;
        break;
    }
    case kColumnInstrument: {
        QComboBox* pBox = Combo(entry.isDrum ? kTemplatesDrumEditorId : kTemplatesProgramEditorId);
        if (!pBox)
            return;
        pBox->setCurrentIndex(entry.program);
        pEditor = pBox;
        break;
    }
    default: {
        if (entry.isDrum)
            return;
        QComboBox* pBox = Combo(kTemplatesTransposeEditorId);
        if (!pBox)
            return;
        // Inverse of the conversion in OnOK: a transposition of -12 selects item 36.
        pBox->setCurrentIndex(kTemplatesMaxTransposition - entry.transposition);
        pEditor = pBox;
        break;
    }
    }
    // Comes after the early returns, so a cell that opens no editor leaves Add as it was.
    // EndCellEdit turns it on again through EnableAdd.
    if (CWnd* pAdd = GetDlgItem(int(kTemplatesAddId)))
        pAdd->EnableWindow(FALSE);
    const CRect cell = GetCellRect(m_nEditRow, m_nEditColumn);
    pEditor->setGeometry(cell.left, cell.top, cell.Width(), cell.Height() + 3);
    pEditor->raise();
    pEditor->show();
    if (auto* pEdit = qobject_cast<QLineEdit*>(pEditor))
        pEdit->selectAll();
    pEditor->setFocus();
    pEditor->update();
    // Disabling the list keeps the row from changing under the editor. Clearing the selection also
    // removes the highlight, so from here on the edited row is known only by m_nEditRow.
    // EndCellEdit undoes both.
    m_list.EnableWindow(FALSE);
    m_list.SetCurSel(-1);
}

// Closes the cell editor after a commit as well as after a cancel. It reads the row's name from
// the table, so a commit has to call SetEntry before this.
void CInstrumentTemplatesDialog::EndCellEdit()
{
    const int nTop = m_list.GetTopIndex();
    const int nRow = m_nEditRow;
    if (nRow >= 0 && nRow < m_list.GetCount()) {
        // Deleting the row discards its item data, which may hold a colour not yet in the table,
        // so it is carried over to the new row.
        const DWORD_PTR color = m_list.GetItemData(nRow);
        m_list.DeleteString(UINT(nRow));
        m_list.InsertString(nRow, m_templates.GetName(nRow, false));
        m_list.SetItemData(nRow, color);
    }
    for (QWidget* pEditor :
        { static_cast<QWidget*>(NameEditor()), static_cast<QWidget*>(Combo(kTemplatesProgramEditorId)),
            static_cast<QWidget*>(Combo(kTemplatesTransposeEditorId)),
            static_cast<QWidget*>(Combo(kTemplatesDrumEditorId)) }) {
        if (pEditor)
            pEditor->hide();
    }
    if (nTop >= 0)
        m_list.SetTopIndex(nTop);
    m_list.SetCurSel(nRow);
    m_list.EnableWindow(TRUE);
    // Has to follow the hiding of the editors, as EnableAdd keeps the button off while one is
    // open.
    EnableAdd();
    RepaintStrip();
}

void CInstrumentTemplatesDialog::OnOK()
{
    QWidget* pEditor = EditorOfColumn(m_nEditColumn);
    // With an editor open, OK means accepting the cell: the entry is copied, the one edited field
    // changed and the copy stored, and the dialog stays open.
    if (pEditor && pEditor->isVisibleTo(pEditor->parentWidget())) {
        TInstrumentTemplate entry = m_templates.GetEntry(m_nEditRow);
        switch (m_nEditColumn) {
        case kColumnName:
            entry.SetName(NameEditor()->text().toUtf8().constData());
            break;
        case kColumnAbbreviation:
            entry.SetAbbreviation(NameEditor()->text().toUtf8().constData());
            break;
        case kColumnInstrument:
            // A box without a selection reports -1, which is stored as program 0.
            entry.program = short(std::max(0, static_cast<QComboBox*>(pEditor)->currentIndex()));
            break;
        default:
            // Item 36 gives 24 - 36 = -12. No selection counts as item 0, which is 24.
            entry.transposition = short(
                kTemplatesMaxTransposition - std::max(0, static_cast<QComboBox*>(pEditor)->currentIndex()));
            break;
        }
        m_templates.SetEntry(m_nEditRow, entry);
        EndCellEdit();
        return;
    }
    // Picked colours exist only in the list until now; this moves them into the table that the
    // caller takes over. Both counts limit the loop, so neither side is read past its end.
    for (int i = 0; i < m_list.GetCount() && i < m_templates.GetCount(); ++i) {
        TInstrumentTemplate entry = m_templates.GetEntry(i);
        entry.colour = DWORD(m_list.GetItemData(i));
        m_templates.SetEntry(i, entry);
    }
    // The file written here is the one OnDefault loads, so this also sets what the Default button
    // brings back.
    if (IsDlgButtonChecked(int(kTemplatesApplyId)))
        m_templates.WriteFile(GetAppDataPath(kTemplatesFileName));
    CDialog::OnOK();
}

// The first cancel just drops the open edit: the table was not touched, and EndCellEdit shows its
// values again. A row made by OnAdd stays in the table. Without an open editor the dialog closes.
void CInstrumentTemplatesDialog::OnCancel()
{
    if (IsCellEditorOpen()) {
        EndCellEdit();
        return;
    }
    CDialog::OnCancel();
}

// Turns a point in window coordinates into the list row beside it on the colour strip, or -1 when
// the point is off the strip, below the last row, or the list is empty.
int CInstrumentTemplatesDialog::HitColorStrip(CPoint point) const
{
    QWidget* pStrip = m_strip.GetSafeHwnd();
    QMQtDialog* pWindow = GetDialogWidget();
    if (!pStrip || !pWindow)
        return -1;
    const QRect strip(pStrip->mapTo(pWindow, QPoint(0, 0)), pStrip->size());
    if (!strip.contains(point.x, point.y) || m_list.GetCount() == 0)
        return -1;
    CRect first;
    m_list.GetItemRect(0, &first);
    const int h = first.bottom - first.top;
    // Space between neighbouring rows counts towards the row pitch. With a single row there is no
    // neighbour to measure, and the gap stays 0.
    int gap = 0;
    CRect second;
    if (m_list.GetCount() >= 2 && m_list.GetItemRect(1, &second) != LB_ERR)
        gap = std::max(0, second.top - first.bottom);
    // Divides the distance from the strip's top by the row pitch and adds the scrolled-off rows.
    // With a pitch of 20 and top row 3, a click 45 pixels down gives 44.9 / 20 + 3 = 5.245, so row
    // 5. The 0.1 gives a point exactly on a row border to the row above, and the lower limit of 1
    // avoids dividing by zero.
    const float fRow
        = (float(point.y - strip.top()) - 0.1f) / float(std::max(1, h + gap)) + float(m_list.GetTopIndex());
    int nRow = int(std::trunc(fRow));
    if (nRow < 0)
        nRow = 0;
    return nRow < m_list.GetCount() ? nRow : -1;
}

void CInstrumentTemplatesDialog::OnLButtonDown(UINT nFlags, CPoint point)
{
    // Must come first: committing enables the list again and frees the editor, so the same click
    // can go on to open another cell.
    if (IsCellEditorOpen())
        OnOK();
    QListWidget* pList = m_list.GetListWidget();
    QMQtDialog* pWindow = GetDialogWidget();
    if (pList && pWindow) {
        const QPoint inList = pList->viewport()->mapFrom(pWindow, QPoint(point.x, point.y));
        if (pList->viewport()->rect().contains(inList)) {
            BOOL bOutside = TRUE;
            const int nRow = m_list.ItemFromPoint(CPoint(inList.x(), inList.y()), bOutside);
            CRect item;
            if (!bOutside && nRow >= 0 && m_list.GetItemRect(nRow, &item) != LB_ERR) {
                // BeginCellEdit takes its row from the selection when called for the mouse, so the
                // clicked row has to be selected before it.
                if (m_list.GetCurSel() != nRow)
                    m_list.SetCurSel(nRow);
                BeginCellEdit(true, point);
            }
        }
    }
    const int nStripRow = HitColorStrip(point);
    // A click on the strip selects the row without opening an editor; its colour is changed by a
    // double click.
    if (nStripRow >= 0) {
        m_list.SetFocus();
        m_list.SetCurSel(nStripRow);
    }
    CDialog::OnLButtonDown(nFlags, point);
}

void CInstrumentTemplatesDialog::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    const int nRow = HitColorStrip(point);
    if (nRow >= 0) {
        CQMColorDlg picker(COLORREF(m_list.GetItemData(nRow)));
        if (picker.DoModal() == IDOK) {
            // The new colour goes to the item data and reaches the table when the dialog is
            // accepted, so Cancel discards it. The mask keeps the three colour bytes.
            m_list.SetItemData(nRow, DWORD_PTR(picker.GetColor() & 0x00FFFFFF));
            RepaintStrip();
        }
    }
    CDialog::OnLButtonDblClk(nFlags, point);
}

// Appends an entry as an ordinary instrument and opens its name for editing at once. Nothing
// happens when the table is full or Add reports failure with a negative index.
void CInstrumentTemplatesDialog::OnAdd()
{
    if (m_templates.GetCount() >= CInstrumentTemplates::MAX_COUNT)
        return;
    const int nIndex = m_templates.Add();
    if (nIndex < 0)
        return;
    TInstrumentTemplate entry = m_templates.GetEntry(nIndex);
    // Decodes the UTF-8 name before cutting, so three whole characters are kept and no multi-byte
    // one is split. A name of "Violin" would give "Vio". Renaming the entry afterwards does not
    // change the abbreviation.
    entry.SetAbbreviation(QString::fromUtf8(entry.name).left(3).toUtf8().constData());
    entry.isDrum = false;
    m_templates.SetEntry(nIndex, entry);
    const int nRow = m_list.AddString(m_templates.GetName(nIndex, false));
    // The new row starts with colour 0, black, and the final OK writes that into the entry unless
    // another colour is picked.
    m_list.SetItemData(nRow, 0);
    m_list.SetCurSel(nRow);
    RepaintStrip();
    // BeginCellEdit(false) reads both fields instead of a mouse point, so they are set before the
    // call.
    m_nEditColumn = kColumnName;
    m_nEditRow = nRow;
    BeginCellEdit(false);
}

// Brings the dialog in line with a table that was replaced as a whole. ShowSchemes runs first
// because the scheme members are taken from the items it records, and the rows are drawn with
// those schemes.
void CInstrumentTemplatesDialog::AfterTableReload()
{
    const int nCurrent = m_list.GetCurSel();
    ShowSchemes();
    m_nInstrumentScheme = m_nShownInstrumentItem;
    m_nDrumScheme = m_nShownDrumItem + kTemplatesFirstDrumScheme;
    RebuildList(false);
    // Keeps the earlier row if the new table is long enough; otherwise, or with nothing selected,
    // the first row is chosen.
    m_list.SetCurSel(nCurrent > 0 && nCurrent < m_list.GetCount() ? nCurrent : 0);
    EnableAdd();
    RepaintStrip();
}

// Loads the user's saved table. If there is no file yet, the built-in table is used and also
// written out, so later presses find a file.
void CInstrumentTemplatesDialog::OnDefault()
{
    const CString strPath = GetAppDataPath(kTemplatesFileName);
    if (!QFile::exists(strPath.ToQString())) {
        m_templates.ReloadDefaults();
        m_templates.WriteFile(strPath);
    } else if (!m_templates.ReadFile(strPath)) {
        // A damaged file was reported and stays as it is, so the user's data is not overwritten
        // unseen; the built-in table is shown.
        m_templates.ReloadDefaults();
    }
    AfterTableReload();
}

// Unlike OnDefault, this replaces the saved file with the built-in table. The write happens at
// once and does not depend on the check box, so cancelling the dialog afterwards does not bring
// the old file back.
void CInstrumentTemplatesDialog::OnResetDefault()
{
    m_templates.ReloadDefaults();
    m_templates.WriteFile(GetAppDataPath(kTemplatesFileName));
    AfterTableReload();
}

// Runs the dialog on a copy of the score's table and returns its result. On anything but IDOK the
// score is left unchanged here.
INT_PTR EditInstrumentTemplatesWithDialog(
    CScore& score, CEditTransaction& transaction, CInstrumentTemplatesDialog& dialog)
{
    // Needed before DoModal, because OnInitDialog builds the list and selects the schemes from
    // this table.
    dialog.m_templates = score.GetInstrumentTemplates();
    const INT_PTR nResult = dialog.DoModal();
    if (nResult == IDOK) {
        // The group has to be alive while the operation executes, and it ends with this block.
        CEditGroup group(&transaction, kIdsChangeScoreVoices);
        transaction.Execute(std::make_unique<COpScoreVoicesChange>(&score, dialog.m_templates));
    }
    return nResult;
}

} // namespace qm
