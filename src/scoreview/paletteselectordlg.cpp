/*
 * Builds a window of tool buttons in two stages. The form factory makes a list and a stack of
 * empty pages and ties the list's row to the stack's index; OnInitDialog then fills the pages from
 * a table of tool ids and cell sizes. Page changes go through the list's row, and the stack
 * follows by signal. Later calls look both widgets up by object name, so those names must stay as
 * setupUi sets them. Geometry is restored or worked out on showing and stored on hiding.
 */
#include "scoreview/paletteselectordlg.h"

#include "framework/controls/qmtoolbtn.h"
#include "framework/windows/widgethelpers.h"
#include "scoreview/scoreviewcommandids.h"
#include "settings/propertiesowner.h"
#include "shell/mainframe.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QListWidget>
#include <QSize>
#include <QSpacerItem>
#include <QStackedWidget>

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

// Side of one grid cell in pixels. Larger buttons span several cells, counted against this size
// plus the grid's spacing.
constexpr int kSelectorButtonSize = 31;
constexpr int kSelectorColumns = 8;
constexpr int kSelectorIconVariant = 1;

// One page: its buttons keep to the top left of a grid of eight columns.
class QMQtPageWidget : public QWidget
{
public:
    explicit QMQtPageWidget(QWidget* pParent)
        : QWidget(pParent)
    {
        setObjectName(QStringLiteral("QMQtPaletteSelectorPage"));
        auto* pOuter = new QGridLayout(this);
        pOuter->setObjectName(QStringLiteral("gridLayout_2"));
        pOuter->setContentsMargins(0, 0, 0, 0);
        // The button grid sits in a widget of its own, so the outer layout sees it as one cell and
        // the buttons get this widget as their parent.
        auto* pInner = new QWidget(this);
        pInner->setObjectName(QStringLiteral("widget"));
        m_pGrid = new QGridLayout(pInner);
        m_pGrid->setObjectName(QStringLiteral("gridLayout"));
        m_pGrid->setSpacing(6);
        m_pGrid->setContentsMargins(0, 0, 0, 0);
        pOuter->addWidget(pInner, 0, 0);
        // The two expanding spacers take up the spare height and width. Without them the layout
        // would spread that room between the buttons.
        pOuter->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 0);
        pOuter->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 1);
    }

    void AddButtons(const std::vector<int>& toolIds, const QSize& cellSize)
    {
        // Cells needed for an extent, rounded up. With a spacing of 6 a step is 37 pixels: a width
        // of 69 gives 1.86, so 2 columns; a height of 46 gives 1.24, so 2 rows; 31 stays at 1.
        const auto span = [](int nExtent, int nSpacing) {
            return int(std::ceil(double(nExtent) / double(kSelectorButtonSize + nSpacing)));
        };
        // A zero extent would give a span of 0 and the next button would land on the same column,
        // hence the minimum of 1.
        const int nColumnSpan = std::max(1, span(cellSize.width(), m_pGrid->horizontalSpacing()));
        const int nRowSpan = std::max(1, span(cellSize.height(), m_pGrid->verticalSpacing()));
        for (int nId : toolIds) {
            if (nId != -1) {
                auto* pButton
                    = new CQMToolBtn(cellSize, nId, m_pGrid->parentWidget(), kSelectorIconVariant, true);
                m_pGrid->addWidget(pButton, m_nNextRow, m_nNextColumn, nRowSpan, nColumnSpan);
            }
            m_nNextColumn += nColumnSpan;
            // Buttons two columns wide start at 0, 2, 4 and 6, so four fill a row. The spans in
            // use, 1 and 2, divide eight evenly; a span of 3 would start a button at column 6 and
            // run past the eighth column.
            if (m_nNextColumn >= kSelectorColumns) {
                m_nNextColumn = 0;
                m_nNextRow += nRowSpan;
            }
        }
    }

    QGridLayout* GetGrid() const { return m_pGrid; }

private:
    // Layout of the inner widget, owned by that widget and not by this pointer.
    QGridLayout* m_pGrid;
    // The next free position outlives a call of AddButtons, so a second batch for the same page
    // continues where the first stopped.
    int m_nNextRow = 0;
    int m_nNextColumn = 0;
};

// Follows the pattern of Qt's generated form classes: the widgets become children of the dialog,
// which deletes them, and the pointers here merely refer to them.
struct CPaletteSelectorForm
{
    QMQtAutoSizeListWidget* listWidget = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* pDialog)
    {
        // The position in this table is the page index that SelectorPageContents, GetPage and the
        // list rows rely on. A page added or moved here needs the same change there and in
        // kPageCount. The first string is the visible name, translated when the row is added; the
        // second is the page's object name.
        static const char* const kPages[][2] = { { "Accidentals", "pageAccidentals" },
            { "Articulations", "pageArticulations" }, { "Barlines & Repeats", "pageBarlinesAndRepeats" },
            { "Clefs", "pageClefs" }, { "Dynamics", "pageDynamics" }, { "Expressions", "pageExpressions" },
            { "Key Signatures", "pageKeySignatures" }, { "Notes", "pageNotes" }, { "Ottavas", "pageOttavas" },
            { "Rests", "pageRests" }, { "Tempo", "pageTempo" }, { "Text & Tools", "pageTextAndTools" },
            { "Time Signatures", "pageTimeSignatures" }, { "Tuplets", "pageTuplets" } };
        pDialog->setObjectName(QStringLiteral("CPaletteSelectorDlg"));
        pDialog->setWindowTitle(QDialog::tr("Symbol Selection"));
        pDialog->resize(810, 502);
        auto* pGrid = new QGridLayout(pDialog);
        pGrid->setObjectName(QStringLiteral("gridLayout"));
        listWidget = new QMQtAutoSizeListWidget(pDialog);
        listWidget->setObjectName(QStringLiteral("listWidget"));
        listWidget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        listWidget->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContentsOnFirstShow);
        stackedWidget = new QStackedWidget(pDialog);
        stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
        stackedWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Row n has to turn to page n, so the rows must go in in table order; a list that sorts
        // while it is being filled would break that match.
        const bool bSorting = listWidget->isSortingEnabled();
        listWidget->setSortingEnabled(false);
        for (const auto& page : kPages) {
            listWidget->addItem(QDialog::tr(page[0]));
            auto* pPage = new QMQtPageWidget(stackedWidget);
            pPage->setObjectName(QString::fromLatin1(page[1]));
            stackedWidget->addWidget(pPage);
        }
        listWidget->setSortingEnabled(bSorting);
        stackedWidget->widget(1)->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        stackedWidget->setCurrentIndex(0);
        buttonBox = new QDialogButtonBox(QDialogButtonBox::Close, pDialog);
        buttonBox->setObjectName(QStringLiteral("buttonBox"));
        pGrid->addWidget(listWidget, 0, 0, 2, 1);
        pGrid->addWidget(stackedWidget, 0, 1, 1, 1);
        pGrid->addWidget(buttonBox, 1, 1, 1, 1);
    }
};

// One batch of buttons sharing a cell size. A page with buttons of two sizes has two batches.
struct TSelectorPageContent
{
    int nPage;
    QSize cellSize;
    std::vector<int> toolIds;
};

// Both ends are included, and a last id below the first gives an empty list. Each number in
// between becomes a button, so the command ids of a range must stay consecutive and in the order
// wanted on the page.
std::vector<int> SelectorIdRange(int nFirst, int nLast)
{
    std::vector<int> ids;
    for (int nId = nFirst; nId <= nLast; ++nId)
        ids.push_back(nId);
    return ids;
}

// Takes the first list by value, so a temporary is moved in and extended, which lets calls be
// nested cheaply.
std::vector<int> SelectorJoin(std::vector<int> first, const std::vector<int>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

std::vector<TSelectorPageContent> SelectorPageContents()
{
    const QSize square(31, 31), tall(31, 46), wide(69, 31);
    // Order matters twice: within a batch it is the order of the buttons, and between batches of
    // one page it decides which come first. On page 2 the eight tall buttons fill one row of
    // height 2, so the wide ones start at grid row 2. A tool may stand on two pages, as kToolSharp
    // does on 0 and 7.
    return {
        { 0, square,
            { kToolSharp, kToolDoubleSharp, kToolFlat, kToolDoubleFlat, kToolNatural, kToolParenthesis } },
        { 1, square,
            { kToolLegato, kToolTurn, kToolFermata, kToolStaccato, kToolTenuto, kToolAccent, kToolSoftAccent,
                kToolTrill, kToolMordent, kToolInvertedMordent, kToolArticulationTremolo1,
                kToolArticulationTremolo2, kToolArticulationTremolo3, kToolArticulationTremolo4,
                kToolArticulationAlttremolo1, kToolArticulationAlttremolo2, kToolArticulationAlttremolo3,
                kToolArticulationAlttremolo4, kToolArpeggio, kToolGlissando } },
        { 2, tall,
            { kToolBarline, kToolDoubleBarline, kToolLeftRepeat, kToolRightRepeat, kToolDoubleRepeat,
                kToolEndingBarline, kToolStartAltRep, kToolEndAltRep } },
        { 2, wide,
            { kToolRepeatLastMeasure, kToolDaCapoAlSegno, kToolDaCapoAlFine, kToolDalSegnoAlFine,
                kToolDaCapoAlCoda, kToolDalSegnoAlCoda, kToolDaCapo, kToolDalSegno, kToolSegno, kToolFine,
                kToolCoda, kToolToCoda } },
        { 3, tall,
            { kToolTrebleClef, kToolClefTrebleOttavaAlta, kToolClefTrebleOttavaBassa, kToolBassClef,
                kToolClefBassOttavaAlta, kToolClefBassOttavaBassa, kToolMezzosopranoClef, kToolAltoClef,
                kToolTenorClef } },
        { 4, wide,
            { kToolHairpinCrescendo, kToolHairpinDecrescendo, kToolCrescendoText, kToolDecrescendoText,
                kToolFfff, kToolFff, kToolFortissimo, kToolForte, kToolMezzoforte, kToolFortepiano,
                kToolMezzopiano, kToolPiano, kToolPianissimo, kToolPpp, kToolPppp, kToolSforzato,
                kToolSforzando } },
        { 5, square,
            { kToolExpression, kToolExPedalMultiV, kToolExPedalN, kToolExPedalPed, kToolExPedalAster,
                kToolDownBow, kToolUpBow } },
        { 6, tall,
            SelectorJoin(
                SelectorJoin(SelectorIdRange(kToolCMajorAMinor, kToolCSharpMajorASharpMinor), { -1 }),
                SelectorIdRange(kToolFMajorDMinor, kToolCbMajorAbMinor)) },
        { 7, square,
            SelectorJoin(SelectorIdRange(kToolNote2_1, kToolCluster),
                { kToolTie, kToolMultipleTie, kToolDot, kToolDoubleDot, kToolAppoggiatura, kToolAcciaccatura,
                    kToolSharp, kToolDoubleSharp, kToolFlat, kToolDoubleFlat, kToolNatural, kToolRightBeam,
                    kToolLeftBeam, kToolMiddleBeam, kToolParenthesis }) },
        { 8, tall, { kToolOttavaAlto, kToolOttavaBasso } },
        { 9, square, SelectorIdRange(kToolRest2_1, kToolMultipleMeasureRest) },
        { 10, wide,
            SelectorJoin({ kToolMetronomeMark },
                SelectorJoin(SelectorIdRange(kToolLento, kToolPrestissimo),
                    { kToolATempo, kToolAccelerando, kToolDecel, kToolRitenuto })) },
        { 11, square, { kToolBreath, kCmdNudgeMode } },
        { 12, tall,
            SelectorJoin(
                SelectorIdRange(kToolTimeSignatureC, kToolTimeSignature6_8), { kToolTimeSignatureCustom }) },
        { 13, square,
            { kToolDuplet, kToolTriplet, kToolQuadruplet, kToolQuintuplet, kToolSextuplet, kToolSeptuplet,
                kToolCustomRhythmicGroup } },
    };
}

} // namespace

template <> QMQtDialog* CPaletteSelectorDlgQtDialogFactory::operator()() const
{
    CPaletteSelectorDlg* pDialog = GetDialog();
    QMQtDialog* pWindow = MakeFormDialog<CPaletteSelectorForm>(pDialog);
    if (auto* pForm = pWindow->GetFormUi<CPaletteSelectorForm>()) {
        QObject::connect(pForm->listWidget, &QListWidget::currentRowChanged, pForm->stackedWidget,
            &QStackedWidget::setCurrentIndex);
        // The count is taken once the rows are in the list; taken earlier it would be 0.
        pForm->listWidget->SetRowLimit(pForm->listWidget->count());
    }
    return pWindow;
}

CPaletteSelectorDlg::CPaletteSelectorDlg(CWnd* pParent)
    : CDialog(IDD, pParent)
{
    // Registered in the constructor so that the factory is known before CreateHidden calls Create.
    RegisterUiFactory(this, CPaletteSelectorDlgQtDialogFactory(this));
}

CPaletteSelectorDlg::~CPaletteSelectorDlg()
{
    // Called here while the object is still a CPaletteSelectorDlg: from a base class destructor,
    // virtual calls would no longer reach overrides such as OnShowWindow.
    DestroyOnDelete();
}

bool CPaletteSelectorDlg::CreateHidden()
{
    return Create(IDD, GetParent()) != FALSE;
}

BOOL CPaletteSelectorDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Qt hides a window whose flags change, so this is done during creation, before the window is
    // first shown.
    if (QWidget* pWindow = GetSafeHwnd())
        pWindow->setWindowFlag(Qt::Tool, true);
    SetWidthPolicy(kDialogSizeFixed);
    SetHeightPolicy(kDialogSizeFixed);
    HookWidgetEvents({ QEvent::Show, QEvent::Hide });
    for (const TSelectorPageContent& content : SelectorPageContents())
        AddPageButtons(content.nPage, content.toolIds, content.cellSize);
    return TRUE;
}

void CPaletteSelectorDlg::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CDialog::OnShowWindow(bShow, nStatus);
    IPropertiesOwner* pSettings = GetSettingsApp();
    // The restore runs inside the condition: a failed one, or no settings object, falls through to
    // the corner placement. Without settings the window is therefore placed afresh on each
    // showing, and hiding it stores nothing.
    if (bShow && !(pSettings && RestoreGeometry(pSettings->GetHiddenBinary(kGeometrySetting))))
        PlaceInLowerRightOfScores();
    else if (!bShow && pSettings)
        pSettings->SetHiddenBinary(kGeometrySetting, SaveGeometry());
}

void CPaletteSelectorDlg::PlaceInLowerRightOfScores()
{
    QWidget* pWindow = GetSafeHwnd();
    auto* pMain = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    if (!pWindow || !pMain)
        return;
    const QRect area = pMain->GetMdiAreaRect();
    if (area.isEmpty())
        return;
    // Left to itself the window manager centres the window over the main window, on the score.
    // A page is laid out from the top left, so the lower right corner of the score windows'
    // area is the part a score uses last.
    constexpr int kMargin = 8;
    // Before the first showing the frame can still be smaller than the layout asks for, so the
    // size hint sets a lower bound; otherwise the window could hang over the corner.
    const QSize size = pWindow->frameGeometry().size().expandedTo(pWindow->sizeHint());
    const QPoint corner = pMain->mapToGlobal(area.bottomRight());
    const QPoint mainTopLeft = pMain->geometry().topLeft();
    // With the corner at x 1900 and a width of 810 the left edge goes to 1900 - 810 - 8 = 1082.
    // With the corner at x 700 it would be -118, so the main window's left edge is used instead;
    // the same holds for the top.
    pWindow->move(std::max(corner.x() - size.width() - kMargin, mainTopLeft.x()),
        std::max(corner.y() - size.height() - kMargin, mainTopLeft.y()));
}

void CPaletteSelectorDlg::Show(bool bShow)
{
    if (GetSafeHwnd())
        ShowWindow(bShow ? SW_SHOW : SW_HIDE);
}

bool CPaletteSelectorDlg::IsShown() const
{
    const QWidget* pWindow = GetSafeHwnd();
    return pWindow && pWindow->isVisible();
}

void CPaletteSelectorDlg::AddPageButtons(int nPage, const std::vector<int>& toolIds, const QSize& cellSize)
{
    // QMQtPageWidget has no Q_OBJECT, so dynamic_cast is used and not qobject_cast. It also turns
    // the null of a bad page index into a call that does nothing.
    if (auto* pPage = dynamic_cast<QMQtPageWidget*>(GetPage(nPage)))
        pPage->AddButtons(toolIds, cellSize);
}

QWidget* CPaletteSelectorDlg::GetPage(int nPage) const
{
    const QWidget* pWindow = GetSafeHwnd();
    auto* pStack = pWindow ? pWindow->findChild<QStackedWidget*>(QStringLiteral("stackedWidget")) : nullptr;
    return pStack && nPage >= 0 && nPage < kPageCount ? pStack->widget(nPage) : nullptr;
}

int CPaletteSelectorDlg::GetCurrentPage() const
{
    const QWidget* pWindow = GetSafeHwnd();
    auto* pList = pWindow ? pWindow->findChild<QListWidget*>(QStringLiteral("listWidget")) : nullptr;
    // Gives 0 when there is no window, but -1 when the list exists and has no current row.
    return pList ? pList->currentRow() : 0;
}

void CPaletteSelectorDlg::SetCurrentPage(int nPage)
{
    const QWidget* pWindow = GetSafeHwnd();
    // Moves the list's row and not the stack itself, so the highlighted name and the visible page
    // stay together. Setting the row that is already current sends no signal.
    if (auto* pList = pWindow ? pWindow->findChild<QListWidget*>(QStringLiteral("listWidget")) : nullptr)
        pList->setCurrentRow(nPage);
}

void CPaletteSelectorDlg::ShowPageOfTool(int nToolId)
{
    // Pages are searched in index order and the first match ends the search: for kToolSharp that
    // is page 0, although page 7 has the button too.
    for (int nPage = 0; nPage < kPageCount; ++nPage) {
        auto* pPage = dynamic_cast<QMQtPageWidget*>(GetPage(nPage));
        if (!pPage)
            continue;
        QGridLayout* pGrid = pPage->GetGrid();
        for (int i = 0; i < pGrid->count(); ++i) {
            auto* pButton = dynamic_cast<CQMToolBtn*>(pGrid->itemAt(i)->widget());
            if (pButton && pButton->GetCommandId() == nToolId) {
                SetCurrentPage(nPage);
                return;
            }
        }
    }
}

} // namespace qm
