/*
 * Gives a dialog six navigation buttons and lets editor controls float over the cells of a
 * tab-stopped list. A button click runs its handler, which passes a context move to Navigate:
 * CanLeave may refuse, then the context moves, the views refresh, Reload refills the dialog and
 * the buttons are tested again. For a cell, SelectCellAtPoint picks the row, GetCellRect the
 * column and rectangle, BeginCellEdit shows the editor and EndCellEdit rewrites the row and hides
 * it. CanLeave, Reload, Apply and GetCellText do next to nothing here and wait for a subclass.
 * RunScoreStructureDialog has to set the score context before DoModal, since OnInitDialog already
 * tests the buttons against it.
 */
#include "dialogs/emfprevnextdialog.h"

#include "framework/controls/listbox.h"
#include "framework/controls/scrolllistbox.h"
#include "framework/docview/document.h"
#include "framework/winapi/sysinfo.h"
#include "framework/windows/checkedmessagebox.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/windowfunctions.h"
#include "resources/iconresources.h"
#include "scoreview/quavermont4view.h"
#include "scoreview/scorecontext.h"
#include "settings/propertiesowner.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSvgRenderer>

namespace qm {

namespace {

CString CaptionText(UINT nId)
{
    CString text;
    text.LoadString(nId);
    return text;
}

constexpr UINT kApplyQuestionText = 112;
constexpr UINT kApplyQuestionCheck = 30;
constexpr UINT kApplyCaption = 24634;
constexpr UINT kDiscardCaption = 24650;
constexpr UINT kCancelCaption = 24603;
constexpr UINT kProgramTitle = 0xE000;

// One button of the navigation form. The label is kept untranslated, and BuildNavWidget translates
// it when it makes the button.
struct NavButton
{
    const char* objectName;
    const char* label;
    UINT nId;
    int row, column;
};

// The navigation form is built from this table rather than from a uic form, so that each button's
// name, label, id and grid place stay together: the ids cross between the rows. The title and the
// labels are translated in the form's own context, as a uic form's would be.
constexpr const char* kNavFormContext = "CEMFPrevNextWidget";
// QT_TRANSLATE_NOOP only marks a literal for the translation tools and leaves it as it is. The
// context given here has to equal kNavFormContext, or the lookup in BuildNavWidget finds no
// translation and shows the English text.
constexpr NavButton kNavButtons[] = {
    { "btnPrevPart", QT_TRANSLATE_NOOP("CEMFPrevNextWidget", "<< Prev Part"), CEMFPrevNextDialog::kPrevPartId,
        0, 0 },
    { "btnPrevPage", QT_TRANSLATE_NOOP("CEMFPrevNextWidget", "<< Prev Page"), CEMFPrevNextDialog::kPrevPageId,
        0, 1 },
    { "btnPrevSystem", QT_TRANSLATE_NOOP("CEMFPrevNextWidget", "<< Prev System"),
        CEMFPrevNextDialog::kPrevLineId, 0, 2 },
    { "btnNextSystem", QT_TRANSLATE_NOOP("CEMFPrevNextWidget", "Next System >>"),
        CEMFPrevNextDialog::kNextLineId, 1, 2 },
    { "btnNextPage", QT_TRANSLATE_NOOP("CEMFPrevNextWidget", "Next Page >>"), CEMFPrevNextDialog::kNextPageId,
        1, 1 },
    { "btnNextPart", QT_TRANSLATE_NOOP("CEMFPrevNextWidget", "Next Part >>"), CEMFPrevNextDialog::kNextPartId,
        1, 0 },
};

// Both ends belong to the range, so neighbouring ranges must not share an id: 1151 is the last
// combo box id and 1152 the first line edit id.
bool InRange(UINT nId, UINT nFirst, UINT nLast)
{
    return nId >= nFirst && nId <= nLast;
}

bool IsLineEditId(UINT nId)
{
    return InRange(nId, 1152, 1167);
}
bool IsComboId(UINT nId)
{
    return InRange(nId, 1136, 1151);
}
bool IsSpinId(UINT nId)
{
    return InRange(nId, 2061, 2065);
}
// Containers are placed and hidden like the other editors, but BeginCellEdit does not ask them for
// a repaint.
bool IsContainerId(UINT nId)
{
    return InRange(nId, 1113, 1115);
}

} // namespace

// The widget is built without a parent, so that a subclass can put it into its own form later
// through GetNavWidget.
CEMFPrevNextDialog::CEMFPrevNextDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : CEMFDialog(nIDTemplate, pParentWnd)
{
    BuildNavWidget();
}

// m_pNavWidget is a QPointer: when an adopting window has already deleted the widget, the pointer
// is null and nothing is deleted twice.
CEMFPrevNextDialog::~CEMFPrevNextDialog()
{
    // A widget no window adopted is ours.
    if (m_pNavWidget && !m_pNavWidget->parent())
        delete m_pNavWidget.data();
    DestroyOnDelete();
}

void CEMFPrevNextDialog::BuildNavWidget()
{
    auto* pWidget = new QWidget();
    pWidget->setObjectName(QStringLiteral("CEMFPrevNextWidget"));
    pWidget->setWindowTitle(QCoreApplication::translate(kNavFormContext, "Form"));
    pWidget->resize(338, 74);
    auto* pGrid = new QGridLayout(pWidget);
    pGrid->setContentsMargins(0, 0, 0, 0);
    for (const NavButton& button : kNavButtons) {
        auto* pButton = new QPushButton(QCoreApplication::translate(kNavFormContext, button.label), pWidget);
        pButton->setObjectName(QString::fromLatin1(button.objectName));
        // A push button inside a QDialog is an auto-default button unless told otherwise, and
        // Enter could then press a navigation button.
        pButton->setAutoDefault(false);
        SetControlId(pButton, button.nId);
        pGrid->addWidget(pButton, button.row, button.column);
        // The handlers are virtual, so a call through this member pointer still reaches a
        // subclass's override.
        void (CEMFPrevNextDialog::*pHandler)() = nullptr;
        switch (button.nId) {
        case kPrevPartId:
            pHandler = &CEMFPrevNextDialog::OnPrevPart;
            break;
        case kPrevPageId:
            pHandler = &CEMFPrevNextDialog::OnPrevPage;
            break;
        case kPrevLineId:
            pHandler = &CEMFPrevNextDialog::OnPrevSystem;
            break;
        case kNextLineId:
            pHandler = &CEMFPrevNextDialog::OnNextSystem;
            break;
        case kNextPageId:
            pHandler = &CEMFPrevNextDialog::OnNextPage;
            break;
        // Only kNextPartId of the table arrives here. A row added to the table needs its own case,
        // or its button would go to the next part.
        default:
            pHandler = &CEMFPrevNextDialog::OnNextPart;
            break;
        }
        // The handler pointer is captured by value because the loop variable is gone when the
        // click comes. With the dialog as the context object, the connection ends when the dialog
        // is destroyed.
        QObject::connect(pButton, &QPushButton::clicked, this,
            GuardedSlot(button.objectName, [this, pHandler](bool) { (this->*pHandler)(); }));
    }
    m_pNavWidget = pWidget;
}

QWidget* CEMFPrevNextDialog::GetNavWidget()
{
    if (!m_pNavWidget)
        BuildNavWidget();
    return m_pNavWidget;
}

BOOL CEMFPrevNextDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Without a score context all six buttons are disabled here, so the context has to be set
    // before the dialog opens.
    UpdateNavButtons(true);
    return TRUE;
}

// The buttons are reached through GetDlgItem, whose wrappers the framework makes on demand, instead
// of six member wrappers bound by data exchange: enabling them is all the dialog does with them.
void CEMFPrevNextDialog::UpdateNavButtons(bool bQuery)
{
    using Test = bool (CScoreContext::*)();
    // Each button's id stands beside the context's test for that move, so a button is enabled just
    // when its move is possible.
    static constexpr std::pair<UINT, Test> kTests[] = {
        { kPrevPartId, &CScoreContext::CanGoPrevPart },
        { kPrevPageId, &CScoreContext::CanGoPrevPage },
        { kPrevLineId, &CScoreContext::CanGoPrevLine },
        { kNextLineId, &CScoreContext::CanGoNextLine },
        { kNextPageId, &CScoreContext::CanGoNextPage },
        { kNextPartId, &CScoreContext::CanGoNextPart },
    };
    for (const auto& [nId, test] : kTests) {
        CWnd* pButton = GetDlgItem(int(nId));
        if (!pButton)
            continue;
        // False for bQuery disables the buttons without asking the context.
        pButton->EnableWindow(bQuery && m_pContext && (m_pContext->*test)());
    }
}

void CEMFPrevNextDialog::RefreshViews()
{
    if (m_pContext)
        m_pContext->RefreshViews();
}

// --- Navigation ------------------------------------------------------------------------------------

void CEMFPrevNextDialog::Navigate(void (CScoreContext::*pMove)())
{
    // This comes before the move because a subclass may commit or apply changes here, and those
    // belong to the place still shown. A refusal leaves the place and the buttons as they were.
    if (!CanLeave())
        return;
    if (m_pContext) {
        (m_pContext->*pMove)();
        // The layout is refreshed before Reload, which reads the new place from the context.
        RefreshViews();
        Reload();
    }
    UpdateNavButtons(true);
}

void CEMFPrevNextDialog::OnPrevPart()
{
    Navigate(&CScoreContext::GoToPrevPart);
}

void CEMFPrevNextDialog::OnPrevPage()
{
    Navigate(&CScoreContext::GoToPrevPage);
}

void CEMFPrevNextDialog::OnPrevSystem()
{
    Navigate(&CScoreContext::GoToPrevLine);
}

void CEMFPrevNextDialog::OnNextSystem()
{
    Navigate(&CScoreContext::GoToNextLine);
}

void CEMFPrevNextDialog::OnNextPage()
{
    Navigate(&CScoreContext::GoToNextPage);
}

void CEMFPrevNextDialog::OnNextPart()
{
    Navigate(&CScoreContext::GoToNextPart);
}

// The base leaves without asking. A subclass that tracks changes overrides this and calls
// QueryApply, as CEMFSystemDlg does.
BOOL CEMFPrevNextDialog::CanLeave()
{
    return TRUE;
}

void CEMFPrevNextDialog::Reload() { }

void CEMFPrevNextDialog::Apply() { }

// Answers TRUE when the dialog may leave. With m_bModified at 0 there is nothing to ask; otherwise
// a remembered answer is used before the question is shown.
BOOL CEMFPrevNextDialog::QueryApply()
{
    if (!m_bModified)
        return TRUE;
    IPropertiesOwner* pSettings = GetSettingsApp();
    // Without a settings owner the answer counts as 0, so the question is asked and its tick is
    // not stored.
    const int nRemembered = pSettings ? pSettings->GetDialogInt(kApplyAnswerSetting) : 0;
    if (nRemembered == 1) {
        Apply();
        return TRUE;
    }
    // An answer other than 0 and 1, such as 2, leaves without applying and without a question.
    if (nRemembered != 0)
        return TRUE;
    // The captions are held in named strings because the message box gets bare pointers into them,
    // which must stay valid during the call.
    const CString apply = CaptionText(kApplyCaption);
    const CString discard = CaptionText(kDiscardCaption);
    const CString cancel = CaptionText(kCancelCaption);
    int nCheck = 0;
    // The captions stand for the answers in order: Apply gives IDYES, Discard IDNO and Cancel
    // IDCANCEL.
    const int nResult = CheckedMessageBoxCaptions(kProgramTitle, kApplyQuestionText, kApplyQuestionCheck,
        apply.GetString(), discard.GetString(), cancel.GetString(), &nCheck);
    switch (nResult) {
    case IDYES:
        Apply();
        if (nCheck && pSettings)
            pSettings->SetDialogInt(kApplyAnswerSetting, 1);
        return TRUE;
    case IDNO:
        // Discarding clears the mark, so the same changes are not asked about again.
        m_bModified = 0;
        if (nCheck && pSettings)
            pSettings->SetDialogInt(kApplyAnswerSetting, 2);
        return TRUE;
    // Cancel keeps the place, and a tick made along with it is not remembered.
    case IDCANCEL:
        return FALSE;
    default:
        return TRUE;
    }
}

// --- Cell editing ----------------------------------------------------------------------------------

CPoint CEMFPrevNextDialog::CursorPos() const
{
    // The point starts at 0, 0, so a failed query gives the screen's origin and not an undefined
    // position.
    POINT point { 0, 0 };
    GetCursorPos(&point);
    return CPoint(point.x, point.y);
}

QPixmap CEMFPrevNextDialog::VisibilityLegend(const char* pszPath)
{
    // The picture is compiled in, so the resources have to be registered before the renderer opens
    // the path. A path that gives no valid SVG ends in a null pixmap.
    EnsureIconResources();
    QSvgRenderer renderer(QString::fromLatin1(pszPath));
    if (!renderer.isValid())
        return QPixmap();
    QPixmap picture(renderer.defaultSize());
    // A new pixmap's content is undefined, so it is cleared before the drawing, which need not
    // cover it all.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter);
    return picture;
}

void CEMFPrevNextDialog::PrepareStructureList(CScrollListBox& list, UINT nFlags)
{
    list.InstallItemDelegate();
    list.ResetContent();
    list.SetStyleFlags(nFlags);
    list.SetBackgroundColorIndex(COLOR_BTNFACE);
    // GetCellRect takes the tab stops themselves as cell edges and adds no gap, so the gap is 0.
    list.SetColumnGap(0);
}

int CEMFPrevNextDialog::SelectCellAtPoint(CListBox& list, CPoint point, TListCell& cell)
{
    // The point goes from dialog to screen to list coordinates, as the list measures its rows in
    // its own.
    CPoint inList = point;
    ClientToScreen(&inList);
    list.ScreenToClient(&inList);
    BOOL bOutside = TRUE;
    const int nRow = list.ItemFromPoint(inList, bOutside);
    if (bOutside || nRow < 0)
        return -1;
    // The row has to be selected before GetCellRect runs, because that measures the selected row
    // and not a row passed to it.
    if (list.GetCurSel() != nRow)
        list.SetCurSel(nRow);
    CRect rect;
    // The column comes from CursorPos, not from the point, so both have to describe the same
    // press.
    GetCellRect(&list, cell, rect, true);
    return nRow;
}

// Walks the tab stops as right edges of the columns. With stops 12, 66 and 91 and a row starting
// at 0, a cursor at 70 lies in 66 to 91 and gives column 2; one at 100 passes the last stop and
// gives column 3, which runs to the row's right edge. A null list leaves the rectangle untouched.
int CEMFPrevNextDialog::GetCellRect(CListBox* pList, TListCell& cell, CRect& rect, bool bByMouse)
{
    if (!pList)
        return cell.nColumn;
    const int nRow = pList->GetCurSel();
    CRect row;
    pList->GetItemRect(nRow, &row);
    CPoint cursor;
    if (bByMouse) {
        cursor = CursorPos();
        pList->ScreenToClient(&cursor);
    }
    const int nStops = pList->GetTabStopCount();
    // A negative stop count would turn into a huge unsigned size, hence the lower limit of 0.
    std::vector<int> stops(std::size_t(std::max(nStops, 0)));
    if (nStops > 0)
        pList->GetTabStops(nStops, stops.data());
    int nFound = nStops;
    CRect cellRect = row;
    int nLeft = row.left;
    for (int nColumn = 0; nColumn < nStops; ++nColumn) {
        const int nRight = row.left + stops[std::size_t(nColumn)];
        const bool bMatch = bByMouse ? (cursor.x >= nLeft && cursor.x < nRight) : nColumn == cell.nColumn;
        if (bMatch) {
            nFound = nColumn;
            cellRect.left = nLeft;
            cellRect.right = nRight;
            break;
        }
        nLeft = nRight;
    }
    // No stop matched, so this is the column after the last one: n stops part n + 1 columns. With
    // no stops at all it is the whole row.
    if (nFound == nStops) {
        cellRect.left = nLeft;
        cellRect.right = row.right;
    }
    pList->ClientToScreen(&cellRect);
    ScreenToClient(&cellRect);
    rect = cellRect;
    // By column the cell is only read; by mouse both its column and its row are written.
    if (!bByMouse)
        return cell.nColumn;
    cell.nColumn = nFound;
    cell.nRow = nRow;
    return nFound;
}

// An id outside the four editor ranges is ignored, so a wrong id cannot move some other control of
// the dialog.
void CEMFPrevNextDialog::BeginCellEdit(CWnd* pTarget, UINT nId, const CRect& rect)
{
    if (!IsLineEditId(nId) && !IsComboId(nId) && !IsSpinId(nId) && !IsContainerId(nId))
        return;
    CWnd* pEditor = GetDlgItem(int(nId));
    if (!pEditor || !pEditor->GetSafeHwnd())
        return;
    // The rectangle is turned into the target's coordinates, since setGeometry counts from the
    // widget's parent. The target should therefore be the window that holds the editor.
    CRect place = rect;
    ClientToScreen(&place);
    if (pTarget)
        pTarget->ScreenToClient(&place);
    // Makes the editor 3 pixels taller than the cell.
    place.bottom += 3;
    QWidget* pWidget = pEditor->GetSafeHwnd();
    pWidget->setGeometry(place.left, place.top, place.Width(), place.Height());
    pWidget->show();
    // The list is a sibling that may lie above the editor, so the editor is brought to the front.
    pWidget->raise();
    // With the whole text selected, typing replaces the old value. An editor that is a combo box
    // keeps its own selection.
    if (auto* pLineEdit = qobject_cast<QLineEdit*>(pWidget))
        pLineEdit->selectAll();
    pWidget->setFocus();
    if (!IsContainerId(nId))
        pWidget->update();
}

// The row's text is asked from GetCellText, so the new value has to be stored before this call.
// The editor is hidden even when the list is null or the row is out of range.
void CEMFPrevNextDialog::EndCellEdit(CListBox* pList, UINT nId, const TListCell& cell)
{
    if (pList && cell.nRow >= 0 && cell.nRow < pList->GetCount()) {
        // Deleting the row drops the list's selection; the rewritten row is still the one chosen.
        const int nSelected = pList->GetCurSel();
        pList->DeleteString(UINT(cell.nRow));
        pList->InsertString(cell.nRow, GetCellText(cell.nRow).GetString());
        if (nSelected >= 0)
            pList->SetCurSel(nSelected);
        if (auto* pScrollList = dynamic_cast<CScrollListBox*>(pList))
            pScrollList->SetExcludedRect(CRect());
    }
    if (!IsLineEditId(nId) && !IsComboId(nId) && !IsContainerId(nId))
        return;
    if (CWnd* pEditor = GetDlgItem(int(nId)); pEditor && pEditor->GetSafeHwnd())
        pEditor->GetSafeHwnd()->hide();
}

// A subclass that ends cell edits has to override this, or the edited row would be rewritten
// empty.
CString CEMFPrevNextDialog::GetCellText(int)
{
    return CString();
}

// --- Opening -----------------------------------------------------------------------------------------

INT_PTR RunScoreStructureDialog(CQuavermont4View& view,
    const std::function<std::unique_ptr<CEMFPrevNextDialog>()>& make, bool bSpacing,
    const std::function<void(CEMFPrevNextDialog&, INT_PTR)>& after)
{
    // A pane that is no score pane hands over to its sibling, if there is one, and the context is
    // taken from the pane found.
    CQuavermont4View* pPane = &view;
    if (!pPane->IsScorePane())
        if (CQuavermont4View* pSibling = pPane->GetSiblingPane())
            pPane = pSibling;
    CScoreContext* pContext = pPane->GetContext();
    if (!pContext)
        return -1;
    std::unique_ptr<CEMFPrevNextDialog> pDialog = make();
    if (!pDialog)
        return -1;
    // The marks are set only after every early return is past, so a failed opening leaves none
    // behind.
    pContext->SetHighlightCurrentLine(true);
    if (bSpacing)
        pContext->SetShowStaffDistanceMarks(true);
    pPane->InvalidateView();
    pDialog->SetScoreContext(pContext);
    const INT_PTR nResult = pDialog->DoModal();
    pContext->SetHighlightCurrentLine(false);
    pContext->SetShowStaffDistanceMarks(false);
    // The dialog object still exists here, so the callback can read its members. It runs before
    // the views are updated, so changes it makes are shown too.
    if (after)
        after(*pDialog, nResult);
    // With no sending view given, the update reaches all views of the document.
    if (CDocument* pDocument = pPane->GetDocument())
        pDocument->UpdateAllViews(nullptr, 0, nullptr);
    return nResult;
}

// Commands that arrive with a button's id run the same handlers as the clicks connected in
// BuildNavWidget.
BEGIN_MESSAGE_MAP(CEMFPrevNextDialog, CEMFDialog)
ON_COMMAND(kPrevPartId, OnPrevPart)
ON_COMMAND(kPrevPageId, OnPrevPage)
ON_COMMAND(kPrevLineId, OnPrevSystem)
ON_COMMAND(kNextLineId, OnNextSystem)
ON_COMMAND(kNextPageId, OnNextPage)
ON_COMMAND(kNextPartId, OnNextPart)
END_MESSAGE_MAP()

} // namespace qm
