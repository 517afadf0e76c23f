// Services the score view asks of its context beside drawing: the picture of a rectangle on the
// clipboard, the note-entry cursor, picking up the tool of the object under the pointer, the selection
// rebuilt from the part and set to the page, and scrolling to a line or an object.
#include "scoreview/scorecontext.h"

#include "editing/selectionset.h"
#include "framework/gdi/dc.h"
#include "framework/gdi/imagepainter.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/qmqtaction.h"
#include "layout/drawnobject.h"
#include "layout/noteentrycursor.h"
#include "layout/zavpage.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "score/model/chunk.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/system.h"
#include "score/symbols/timesignaturechunk.h"
#include "score/symbols/tupletchunkdata.h"
#include "scoreview/palettemanager.h"
#include "scoreview/scorecontextview.h"
#include "settings/propertiesowner.h"
#include "shell/mainframe.h"
#include "shell/quavermont4app.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qm {

namespace {

Q_LOGGING_CATEGORY(lcViewServices, "qm.scorecontext.services")

// The largest side of the clipboard picture, in device pixels.
constexpr std::int64_t kServicesMaxImageSide = 16384;
constexpr int kServicesFirstNoteTool = kToolNote2_1;
constexpr int kServicesLastNoteTool = kToolNote1_128;
constexpr int kServicesClusterTool = kToolCluster;
constexpr int kServicesCustomTimeTool = kToolTimeSignatureCustom;
constexpr int kServicesCustomTupletTool = kToolCustomRhythmicGroup;
constexpr int kServicesCustomRestTool = kToolMultipleMeasureRest;
constexpr UINT kServicesRepeatMeasureCommand = kToolRepeatLastMeasure;
constexpr unsigned kServicesPickingMode = 0x4000;
constexpr DWORD kServicesSuppressSelector = 8377;

// The action of the tool, as a palette button press; where no command handler takes it (no
// view), the palette selects the tool itself.
void ServicesTriggerTool(int nTool)
{
    // Triggering the action runs its connected handler first, and that handler may select the tool
    // itself. The selection is therefore compared afterwards, so the palette only selects a tool
    // that is still not current.
    CPaletteManager& palette = CPaletteManager::GetInstance();
    if (QMQtActionManager* pManager = QMQtActionManager::InstanceIfCreated())
        if (QAction* pAction = pManager->FindAction(nTool))
            pAction->trigger();
    if (palette.GetSelectedTool() != nTool)
        palette.SelectTool(nTool);
}

} // namespace

// Draws the pages under the rectangle into a memory buffer and puts a copy on the clipboard. The
// corners may come in any order. An empty or oversized rectangle returns early and leaves the
// clipboard as it was.
void CScoreContext::CopySelectionImage(const CRect& rect)
{
    // Worked out in 64 bits so that far-apart corners cannot overflow the subtraction. With left
    // 300 and right 100, nLeft is 100 and nWidth 200.
    const std::int64_t nLeft = std::min<std::int64_t>(rect.left, rect.right);
    const std::int64_t nTop = std::min<std::int64_t>(rect.top, rect.bottom);
    const std::int64_t nWidth = std::max<std::int64_t>(rect.left, rect.right) - nLeft;
    const std::int64_t nHeight = std::max<std::int64_t>(rect.top, rect.bottom) - nTop;
    if (nWidth <= 0 || nHeight <= 0)
        return;
    // Checked before the buffer is allocated: at the limit it already takes 16384 x 16384 x 4
    // bytes, which is 1 GiB. The limit also keeps the later narrowing to int exact.
    if (nWidth > kServicesMaxImageSide || nHeight > kServicesMaxImageSide) {
        qCWarning(lcViewServices) << "picture of" << nWidth << "x" << nHeight << "pixels refused";
        return;
    }
    // White paper: a picture pasted where transparency is dropped would otherwise be black.
    std::vector<QRgb> pixels(std::size_t(nWidth * nHeight), 0xFFFFFFFFu);
    // The earlier value is kept rather than assumed false, and both ways out below have to put it
    // back.
    const bool bWasOffscreen = m_bOffscreen;
    m_bOffscreen = true;
    {
        // The inner block ends the painter and its device context before the pixels are read for
        // the image.
        CBufferPainter painter(pixels.data(), int(nWidth), int(nHeight));
        if (!painter.GetPainter()) {
            m_bOffscreen = bWasOffscreen;
            return;
        }
        // Moves the rectangle's top-left to the buffer's origin, so DrawPages can be given the
        // rectangle in its own coordinates. For a rectangle starting at (100, 50), that point
        // lands on pixel (0, 0).
        painter.GetPainter()->translate(-double(nLeft), -double(nTop));
        CLentPainterDC dc(painter.GetPainter());
        DrawPages(&dc, CRect(int(nLeft), int(nTop), int(nLeft + nWidth), int(nTop + nHeight)));
    }
    m_bOffscreen = bWasOffscreen;
    // This QImage only wraps the vector's memory, which is gone when the method returns, so the
    // clipboard gets a deep copy. A row is the width times 4 bytes, without padding.
    const QImage image(reinterpret_cast<const uchar*>(pixels.data()), int(nWidth), int(nHeight),
        int(nWidth) * 4, QImage::Format_ARGB32_Premultiplied);
    if (QClipboard* pClipboard = QGuiApplication::clipboard())
        pClipboard->setImage(image.copy());
}

// Starts from a hidden cursor and shows it only if every condition below holds: insert mode, no
// controller editing, a note or cluster tool, a current staff, and a point within that staff's
// width. Only then is it drawn and committed.
void CScoreContext::UpdateNoteCursor(const CPoint& viewPoint)
{
    EnsureSynced();
    CNoteEntryCursor& cursor = *m_pNoteCursor;
    cursor.SetShown(false);
    CPaletteManager& palette = CPaletteManager::GetInstance();
    const bool bCluster
        = palette.GetSelectedTool() == kServicesClusterTool && palette.IsToolActive(kServicesClusterTool);
    const bool bNoteTool = palette.GetSelectedToolInRange(kServicesFirstNoteTool, kServicesLastNoteTool) != 0;
    if (!(palette.GetMode() & PALETTE_MODE_INSERT) || IsControllerEditing() || !(bNoteTool || bCluster))
        return;
    // A negative coordinate means there is no place for the cursor, so it stays hidden.
    cursor.SetShown(viewPoint.x >= 0 && viewPoint.y >= 0);
    CPoint view = viewPoint;
    CPoint logical = ViewToLogical(view);
    if (!m_pStaff)
        return;
    m_painter.SetStaff(m_pStaff);
    // A highlighted object decides the horizontal place for both kinds of tool. Without one, a
    // note tool follows the pointer, while the cluster tool shows no cursor.
    if (m_pHighlighted && m_pHighlighted->GetChunk()) {
        // The cursor snaps to the highlighted object.
        logical.x = m_pHighlighted->GetRight() - 4 + m_pStaff->GetLeft();
        // Recomputed so that both points given to SetCurrent describe the same place. An object
        // whose right edge is 100 on a staff starting at 50 gives a logical x of 146.
        view = LogicalToView(logical);
    } else if (bCluster) {
        cursor.SetShown(false);
        cursor.SetPreviousSkip(1);
    }
    if (logical.x < m_pStaff->GetBounds().left || logical.x > m_pStaff->GetBounds().right)
        cursor.SetShown(false);
    if (!cursor.IsShown())
        return;
    cursor.SetCurrent(view, logical);
    // The device context is null when the view cannot draw now. One that was obtained is given
    // back in this same block.
    if (CDC* pDC = m_pView ? m_pView->GetClippedDC() : nullptr) {
        cursor.Show(pDC, m_pStaff->GetLeft(), m_pStaff, m_pStaff->IsTablature());
        m_pView->ReleaseClippedDC(pDC);
    }
    cursor.CommitCurrent();
}

// Places the cursor again at the view point stored in m_press, for use once the picture has been
// drawn anew.
void CScoreContext::RefreshNoteCursor()
{
    // The fresh picture holds no earlier cursor to wipe.
    m_pNoteCursor->SetPreviousSkip(1);
    UpdateNoteCursor(m_press.view);
}

// A highlighted chunk supplies its tool and modifiers. Otherwise the measure at the pointer is
// used, but only if it repeats the last one or holds a multiple-measure rest. An ordinary measure
// leaves the selected tool alone and opens no selector.
void CScoreContext::PickToolFromObject(const TScorePointer& pointer)
{
    EnsureSynced();
    CPaletteManager& palette = CPaletteManager::GetInstance();
    palette.SetModeFlags(kServicesPickingMode, kServicesPickingMode);
    // Clears the picking bit again. It does not run by itself, so each return taken while the bit
    // is set must call it first.
    const auto done = [&palette] { palette.SetModeFlags(kServicesPickingMode, 0); };
    CChunk* pChunk = m_pHighlighted ? m_pHighlighted->GetChunk() : nullptr;
    if (pChunk) {
        palette.ClearToolSelection(true);
        // The chunk answers for the part that was hit (a note's accidental, a stem's articulations
        // above or below it), which the drawn object's area flags tell.
        const int nState = int(m_pHighlighted->GetFlags());
        const int nTool = pChunk->GetToolId(nState);
        // The custom numbers go to the palette before the tool is triggered below, so they are in
        // place when its action runs. A 7/8 signature stores 7 and 8.
        if (nTool == kServicesCustomTimeTool) {
            if (const auto* pTime = dynamic_cast<const CTimeSignatureChunk*>(pChunk)) {
                int nNumerator = 0;
                int nDenominator = 0;
                pTime->GetFraction(nNumerator, nDenominator);
                palette.SetCustomValues(
                    CPaletteManager::CUSTOM_TIME_SIGNATURE, WORD(nNumerator), WORD(nDenominator));
            }
        } else if (nTool == kServicesCustomTupletTool) {
            // A chunk that is no tuplet, or has no tuplet data, leaves the palette's custom values
            // as they were; the tool is triggered all the same.
            const auto* pSegment = dynamic_cast<const CTupletChunk*>(pChunk);
            if (const CTupletChunkData* pTuplet = pSegment ? pSegment->GetTuplet() : nullptr)
                palette.SetCustomValues(CPaletteManager::CUSTOM_RHYTHMIC_GROUP,
                    WORD(pTuplet->GetActualCount()), WORD(pTuplet->GetNormalCount()));
        }
        if (nTool != 0)
            ServicesTriggerTool(nTool);
        // Modifiers are posted instead of triggered, so they run after the current command has
        // returned and the main tool is already chosen. Zero stands for no modifier.
        for (const int nModifier : { pChunk->GetToolId2(nState), pChunk->GetToolId3(nState),
                 pChunk->GetToolId4(nState), pChunk->GetToolId5(nState) })
            if (nModifier != 0 && m_pView)
                m_pView->PostViewCommand(UINT(nModifier));
    } else {
        CMeasure* pMeasure = nullptr;
        // Both the result and the pointer are tested, since a point outside the staff's measures
        // has nothing to pick.
        if (!m_pStaff || !m_pStaff->MeasureAtX(pointer.logical.x, &pMeasure, nullptr, false) || !pMeasure) {
            done();
            return;
        }
        const CSystem* pBar = pMeasure->GetSystem();
        // Tested before the rest count, so a repeating measure is picked as a repeat even if its
        // system also carries a count.
        if (pMeasure->IsRepeatLast()) {
            palette.ClearToolSelection(true);
            if (m_pView)
                m_pView->PostViewCommand(kServicesRepeatMeasureCommand);
        } else if (pBar && pBar->GetMultiRestCount() != 0) {
            palette.ClearToolSelection(true);
            palette.SetCustomValues(CPaletteManager::CUSTOM_REST, WORD(pBar->GetMultiRestCount()), 0);
            ServicesTriggerTool(kServicesCustomRestTool);
        } else {
            done();
            return;
        }
    }
    // The picking bit is cleared before the selector is shown. Modifiers posted above also run
    // after this point.
    done();
    // Without a settings object the selector is shown; only a setting that reads true holds it
    // back.
    const IPropertiesOwner* pSettings = GetSettingsApp();
    if (pSettings && pSettings->GetDialogBool(kServicesSuppressSelector))
        return;
    CQuavermont4App* pApp = GetQuavermont4App();
    if (CMainFrame* pMain = pApp ? pApp->GetMainFrame() : nullptr)
        pMain->ShowSymbolSelector(true);
}

// --- Selection -----------------------------------------------------------------------------------

void CScoreContext::SetSelectionToPage()
{
    EnsureSynced();
    if (!m_pPage)
        return;
    const CRect page = m_painter.GetPageRect(m_pPage->GetScorePageIndex());
    // Corners hold a page x and a device y.
    const CPoint topLeft(ViewToLogical(page.TopLeft()).x, page.top);
    const CPoint bottomRight(ViewToLogical(page.BottomRight()).x, page.bottom);
    // One rectangle object for the context's life: selections copied earlier keep pointing at it.
    if (!m_pPageBand)
        m_pPageBand = std::make_unique<CSelectionRect>();
    // The band is set as if dragged from the page's top-left to its bottom-right corner, each
    // corner given as its view point together with the mixed point from above.
    m_pPageBand->Begin({ page.TopLeft(), topLeft });
    m_pPageBand->Extend({ page.BottomRight(), bottomRight });
    // The selection gets a plain pointer; the rectangle stays owned by m_pPageBand.
    MakeSelection().AttachRectangle(m_pPageBand.get());
}

// Collects the part's selected chunks and measures into the pending selection, then makes the
// current selection a copy of it with the former rectangle attached. If nothing is found, both
// selections are dropped.
void CScoreContext::RebuildSelectionFromPart()
{
    EnsureSynced();
    // Read first, because the selection that holds this pointer is replaced or destroyed below.
    const CSelectionRect* pRect = m_pSelection ? m_pSelection->GetRectangle() : nullptr;
    if (m_pSelection)
        m_pSelection->ClearObjects();
    CScoreSelection& pending = MakePendingSelection();
    pending.ClearObjects();
    pending.ClearChunks();
    pending.ClearMeasures();
    // The part is asked only while the context's stamp matches the score's change counter. After a
    // later change nothing is collected, which ends in the empty case below.
    if (m_pPart && m_pScore && m_stamp == m_pScore->GetChangeCounter()) {
        CSelectionSet found;
        m_pPart->CollectSelection(found);
        for (CChunk* pChunk : found.GetChunks())
            pending.AddChunk(pChunk);
        for (CMeasure* pMeasure : found.GetMeasures())
            pending.AddMeasure(pMeasure);
    }
    if (pending.IsEmpty()) {
        m_pPending.reset();
        m_pSelection.reset();
        return;
    }
    m_pSelection = std::make_unique<CScoreSelection>(pending);
    m_pSelection->AttachRectangle(pRect);
}

void CScoreContext::RefreshSelectionAfterDrawing()
{
    if (!EnsureSynced())
        return;
    // Rebuilds once for each new stamp; drawing again without a change only repeats the highlight.
    // The rebuild may drop m_pSelection, so the pointer is tested after it.
    if (m_selectionStamp != m_stamp) {
        RebuildSelectionFromPart();
        m_selectionStamp = m_stamp;
    }
    if (m_pSelection)
        m_pSelection->Highlight(*this, true);
}

// --- Scrolling -----------------------------------------------------------------------------------

void CScoreContext::ScrollToLine(int x, const CRect* pVisible, bool bStaffLine)
{
    // Works from the current line and staff, so callers must make their object current first.
    if (!m_pView || !m_pLine || !m_pLine->GetFirstStaff() || !m_pLine->GetLastStaff())
        return;
    const double zoom = GetZoom();
    const CPoint first = m_painter.GetStaffTopLeft(m_pLine->GetFirstStaff());
    const CPoint last = m_painter.GetStaffTopLeft(m_pLine->GetLastStaff());
    const int nBottom = last.y + m_painter.GetStaffHeight(m_pLine->GetLastStaff());
    // Starting from the present top-left leaves an axis unscrolled unless a test below changes it.
    CPoint target = pVisible ? pVisible->TopLeft() : first;
    // Zoom is a percentage: x 200 at zoom 150 lies 300 pixels right of the first staff's left
    // edge.
    int nX = first.x + int(x * zoom / 100);
    if (pVisible) {
        // Takes off a tenth of the window's width, so the place ends up that far from the left
        // edge instead of right against it. A window 1000 pixels wide leaves 100.
        nX += int((m_pStaff ? m_pStaff->GetLeft() : 0) * zoom / 100) - pVisible->Width() / 10;
        if (!(pVisible->left < nX && nX < pVisible->right))
            target.x = nX;
    } else {
        target.x = nX;
    }
    // One edge of the line out of sight is enough to scroll vertically.
    const bool bOutside = !pVisible || first.y < pVisible->top || nBottom > pVisible->bottom;
    if (bOutside) {
        target.y = first.y;
        const int nLineHeight = nBottom - first.y;
        // A line that fits gets a sixth of the spare height above it: 900 visible and 300 high
        // leaves 600, so 100 pixels. One that does not fit shows its top, or the current staff's
        // top when bStaffLine is set.
        if (pVisible && pVisible->Height() > nLineHeight)
            target.y -= (pVisible->Height() - nLineHeight) / 6;
        else if (bStaffLine && pVisible && m_pStaff)
            target.y = m_painter.GetStaffTopLeft(m_pStaff).y;
    }
    if (pVisible && target == pVisible->TopLeft())
        return;
    m_pView->ScrollTo(target, 2, true);
}

void CScoreContext::ScrollToLineTop(int x, const CRect* pVisible)
{
    ScrollToLine(x, pVisible, false);
}

void CScoreContext::ScrollToStaffLine(int x, const CRect* pVisible)
{
    ScrollToLine(x, pVisible, true);
}

void CScoreContext::GoToObject(CDrawnObject* pObject, bool bStayInPart, bool bKeepTop)
{
    CRect visible;
    if (m_pView) {
        visible = m_pView->GetViewClientRect();
        // Shifted by the scroll position so that the rectangle can be compared with the painter's
        // staff positions. Without a view it stays empty, and ScrollToLine then returns at once.
        visible.OffsetRect(m_pView->GetViewScrollPosition());
    }
    GoToObjectIn(pObject, bStayInPart, bKeepTop, visible);
}

void CScoreContext::GoToObjectIn(CDrawnObject* pObject, bool bStayInPart, bool bKeepTop, const CRect& visible)
{
    EnsureSynced();
    const CZAVStaff* pStaff = pObject ? pObject->GetStaff() : nullptr;
    const CZAVSystem* pLine = pStaff ? pStaff->GetLine() : nullptr;
    const CZAVPage* pPage = pLine ? pLine->GetPage() : nullptr;
    // An object not placed on a page is ignored. bStayInPart also refuses objects of another part,
    // but has no effect while no part is current.
    if (!pPage || (bStayInPart && m_pPart && pPage->GetPart() != m_pPart))
        return;
    // Must come before the scrolling, which reads the current line and staff and receives only the
    // object's x.
    MakeObjectCurrent(pObject);
    const int x = pObject->GetLeft();
    if (bKeepTop)
        ScrollToLineTop(x, &visible);
    else
        ScrollToStaffLine(x, &visible);
}

void CScoreContext::RepaintViews()
{
    if (m_pView)
        m_pView->RepaintViews();
}

void CScoreContext::UpdateViews()
{
    if (m_pView)
        m_pView->UpdateAllViews();
}

} // namespace qm
