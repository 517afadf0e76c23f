/*
 * Keeps a view's current page, part, line and staff in step with the score, and runs navigation,
 * hit testing, highlighting, selection and drawing on top of that position. The page, line and
 * staff indexes drive everything: SyncWithScore clamps them and derives the cached pointers, then
 * stores the score's change counter as a stamp. Most methods call EnsureSynced first, which syncs
 * again only when the stamp is stale. Methods that move the position change indexes and then
 * either call FinishStep or zero the stamp. One painter, with its scale and page layout, is shared
 * by drawing, hit testing and coordinate mapping.
 */
#include "scoreview/scorecontext.h"

#include "editing/edittransaction.h"
#include "framework/core/guithreadquestion.h"
#include "framework/gdi/bitmap.h"
#include "framework/gdi/dc.h"
#include "framework/widgets/scrview.h"
#include "layout/drawnobject.h"
#include "layout/noteentrycursor.h"
#include "layout/zavpage.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "midi/playback/sequencer/scoreplaystate.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "scoreview/palettemanager.h"
#include "scoreview/scorecontextview.h"
#include "scoreview/texteditor.h"
#include "settings/propertiesowner.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstdint>

namespace qm {

namespace {

Q_LOGGING_CATEGORY(lcScoreContext, "qm.scorecontext")

// Program settings the context reads.
constexpr DWORD kSettingShowActiveStaff = 65;
constexpr DWORD kSettingPrintColors = 1539;
// Bits 0 and 1: objects take the colour of their voice.
constexpr DWORD kSettingVoiceColours = 160;
// Undo step names.
constexpr UINT kDeletePartStep = 44124;
// The mode bits a hit test passes to the objects' tool test.
constexpr unsigned kHitTestModeMask = 0x31BF58;
constexpr int kCurrentStaffSelector = 0x80000;
constexpr int kClusterTool = kToolCluster;
// The most main staves a part holds.
constexpr int kMaxMainStaves = 4;

} // namespace

// The painter is tied to the score's owner only when there is a score, and the note cursor starts
// hidden.
CScoreContext::CScoreContext(CScore* pScore, CEditTransaction* pTransaction, IScoreContextView* pView)
    : m_pScore(pScore)
    , m_pTransaction(pTransaction)
    , m_pView(pView)
    , m_pSelection(std::make_unique<CScoreSelection>())
    , m_pNoteCursor(std::make_unique<CNoteEntryCursor>(&m_painter))
{
    if (m_pScore)
        m_painter.SetDocument(m_pScore->GetOwner());
    m_pNoteCursor->SetShown(false);
    m_pNoteCursor->SetPreviousSkip(1);
}

CScoreContext::~CScoreContext()
{
    FreePageImageCache();
}

// --- Core ----------------------------------------------------------------------------------------

bool CScoreContext::SyncWithScore()
{
    // A layout task's worker runs the context's task members while the GUI thread waits, but never
    // synchronises: the sync refreshes staff bounds through the painter's fonts and redraws the
    // dropped highlight, both GUI-thread work. The task's caller synchronises again once it ends.
    if (!IsGuiThread()) {
        qCWarning(lcScoreContext) << "synchronisation asked outside the GUI thread; ignored";
        return false;
    }
    if (!m_pScore)
        return false;
    const int nPages = m_pScore->GetPageCount();
    // An index past the end falls back to the last page. With no pages this gives -1, which the
    // next block turns into index 0 and a failed sync.
    if (m_nPageIndex >= nPages)
        m_nPageIndex = nPages - 1;
    if (m_nPageIndex < 0) {
        // Index 0, not -1, even with no pages: navigation never takes an index below 0.
        m_nPageIndex = 0;
        if (nPages == 0) {
            // Nothing to point at: the cached pointers would outlive their layout.
            m_pPage = nullptr;
            m_pLine = nullptr;
            m_pStaff = nullptr;
            DropHighlight(false);
            return false;
        }
    }
    CZAVPage* pPage = m_pScore->GetPage(m_nPageIndex);
    m_pPage = pPage;
    // The part follows from the page, never the other way round, so code that wants another part
    // has to set the page index.
    m_pPart = pPage ? pPage->GetPart() : nullptr;
    m_nPartIndex = m_pPart ? m_pScore->IndexOfPart(m_pPart) : 0;
    const int nLines = pPage ? pPage->GetLineCount() : 0;
    if (nLines == 0) {
        // A page without lines has no line or staff to point at: keeping the old pointers would
        // leave them aimed into a layout the page no longer has.
        m_pLine = nullptr;
        m_pStaff = nullptr;
        DropHighlight(false);
        return false;
    }
    // GoToPrevLine relies on this clamp: an index at or beyond the line count becomes the page's
    // last line.
    if (m_nLineIndex >= nLines)
        m_nLineIndex = nLines - 1;
    m_nLineIndex = std::max(m_nLineIndex, 0);
    m_pLine = pPage->GetLine(m_nLineIndex);
    const int nStaves = m_pLine ? m_pLine->GetStaffCount() : 0;
    // For a line without staves the index becomes -1, the staff pointer null, and the index then
    // returns to 0 so that later syncs start from a valid value.
    if (m_nStaffIndex >= nStaves)
        m_nStaffIndex = nStaves - 1;
    m_pStaff = m_nStaffIndex >= 0 && m_nStaffIndex < nStaves ? m_pLine->GetStaff(m_nStaffIndex) : nullptr;
    m_nStaffIndex = std::max(m_nStaffIndex, 0);

    // The painter needs the current layout mode and page positions before staff bounds are
    // measured with it. Bounds are refreshed on the pages of every part, not only the current one.
    PreparePainterMetrics();
    for (int nPart = 0; nPart < m_pScore->GetPartCount(); ++nPart)
        for (const auto& pEach : m_pScore->GetPart(nPart)->GetPages())
            pEach->RefreshStaffBounds(m_painter);
    // Only a run that gets this far records the counter; the early returns leave the old stamp in
    // place.
    m_stamp = m_pScore->GetChangeCounter();
    DropHighlight(true);
    return true;
}

// Reads m_pScore without a check, so callers must already know there is a score. It has to run
// again after every change of the painter's scale that is to be used for drawing.
void CScoreContext::PreparePainterMetrics()
{
    m_painter.ResetLayout(m_pScore->GetLayoutMode());
    m_pScore->RegisterPagesInPainter(m_painter);
}

// A stamp of 0 means that a sync is due whatever the score's counter says, which is how other
// methods request one without running it at once.
bool CScoreContext::EnsureSynced()
{
    if (m_pScore && m_stamp != 0 && m_stamp == m_pScore->GetChangeCounter())
        return true;
    return SyncWithScore();
}

// Needed after the position changes, since moving an index doesn't touch the score's counter and
// EnsureSynced would see nothing to do. A counter of 0 returns false without syncing.
bool CScoreContext::ForceSync()
{
    m_stamp = 0;
    if (!m_pScore || m_pScore->GetChangeCounter() == 0)
        return false;
    bool bSynced = SyncWithScore();
    // The sync itself can move the score's counter, leaving the new stamp behind. One more run
    // catches up; there is no loop, so a counter that keeps moving can't hang the caller.
    if (m_stamp != m_pScore->GetChangeCounter())
        bSynced = SyncWithScore();
    return bSynced;
}

bool CScoreContext::RelayoutPart()
{
    // Pages out of sight are laid out when they are first shown or searched.
    if (m_pPart)
        m_pPart->Reformat(true);
    return EnsureSynced();
}

// Creates the pending selection on first use and returns the same one until it is dropped or
// released.
CScoreSelection& CScoreContext::MakePendingSelection()
{
    if (!m_pPending)
        m_pPending = std::make_unique<CScoreSelection>();
    return *m_pPending;
}

void CScoreContext::ClearMeasureMarks()
{
    if (m_pPart)
        m_pPart->ClearMeasureSelection();
}

void CScoreContext::DropPendingSelection()
{
    m_pPending.reset();
}

// With bRelease false both selections survive and only the rubber band, the drag state and the
// cursor's skip are reset. With bRelease true m_pSelection is left null, so later users must be
// ready for that.
void CScoreContext::ClearSelection(bool bRelease)
{
    EnsureSynced();
    if (m_pPending && bRelease) {
        // The highlight is taken off while the selection still knows what it holds; after the
        // reset nothing could find those objects.
        m_pPending->Highlight(*this, false);
        m_pPending.reset();
    }
    if (m_pSelection && bRelease) {
        ClearMeasureMarks();
        // The chunks keep their selection marks otherwise (Select All marks every one), and a
        // later Delete or keyboard move would act on a selection the user no longer sees.
        if (m_pPart)
            m_pPart->ClearSelection();
        m_pSelection.reset();
        // Highlights set while the selection was shown (bar columns, end barlines, jumps, spanners)
        // would otherwise stay drawn after the selection is gone.
        if (m_pPart)
            m_pPart->ClearHighlights();
    }
    m_pRubberBand.reset();
    m_nDragState = 0;
    m_pNoteCursor->SetPreviousSkip(1);
}

// Replaces any earlier band. The start is kept in both view and logical coordinates, because
// drawing uses the first and selecting in the score can use the second.
CSelectionRect& CScoreContext::BeginRubberBand(const TScorePointer& pointer)
{
    m_pRubberBand = std::make_unique<CSelectionRect>();
    m_pRubberBand->Begin({ pointer.view, pointer.logical });
    m_bRubberBandVisible = true;
    return *m_pRubberBand;
}

// The band is drawn with the view's overlay, over a picture painted anew each time, never on the
// view's device context outside a paint event (Qt has none that lasts): there is no earlier band
// on the screen to erase, so it keeps no not-yet-drawn mark and needs no old rectangle of
// GetDrawRects.
void CScoreContext::SetRubberBandVisible(bool bVisible)
{
    if (m_pRubberBand)
        m_bRubberBandVisible = bVisible;
}

void CScoreContext::DrawRubberBand(CDC* pDC, const CRect& window, const CPoint& scroll)
{
    if (!pDC || !IsRubberBandVisible())
        return;
    // The user may drag up or to the left, so the corners are put in order before the band is
    // moved from view to window coordinates. A band from (300, 200) to (100, 50) with a scroll of
    // (40, 0) becomes (60, 50) to (260, 200).
    CRect band(m_pRubberBand->GetStart().m_device, m_pRubberBand->GetEnd().m_device);
    band.NormalizeRect();
    band.OffsetRect(-scroll.x, -scroll.y);
    CRect shown;
    if (!shown.IntersectRect(&band, &window))
        return;
    m_painter.BeginPaint(pDC, false, false);
    m_painter.DrawSelectionRect(&shown);
    m_painter.EndPaint();
}

// The overlay paint draws the band (DrawRubberBand) with the view's client rectangle as window.
void CScoreContext::RedrawRubberBand()
{
    if (m_pRubberBand && m_pView)
        m_pView->RefreshOverlay();
}

// --- Highlight -----------------------------------------------------------------------------------

bool CScoreContext::IsStaffInLayout(const CZAVStaff* pStaff) const
{
    if (!pStaff || !m_pScore)
        return false;
    // The staff pointer may be stale, so here it is only looked for among the staves of the
    // present layout; finding it is the proof DropHighlight needs before using it.
    for (int nPage = 0; nPage < m_pScore->GetPageCount(); ++nPage) {
        const CZAVPage* pPage = m_pScore->GetPage(nPage);
        for (int nLine = 0; pPage && nLine < pPage->GetLineCount(); ++nLine)
            if (pPage->PeekLine(nLine)->FindStaff(pStaff) >= 0)
                return true;
    }
    return false;
}

// The chunk, staff and index are copied beside the pointer so that DropHighlight can later tell
// whether the object is still the same one. Passing null clears all four.
void CScoreContext::SetHighlighted(CDrawnObject* pObject)
{
    m_pHighlighted = pObject;
    m_pHighlightedChunk = pObject ? pObject->GetChunk() : nullptr;
    m_pHighlightedStaff = pObject ? pObject->GetStaff() : nullptr;
    m_nHighlightedIndex = pObject ? pObject->GetIndex() : -1;
}

void CScoreContext::DropHighlight(bool bRedraw)
{
    CDrawnObject* pObject = m_pHighlighted;
    // The order of these tests is essential. The staff must be found in the layout before its pool
    // is read, and the pool must hold this very object at the remembered index before the object
    // itself is read; swapping them could read freed memory after a layout change. The last two
    // tests catch a pool slot that was reused for another chunk.
    const bool bStillOurs = pObject && m_nHighlightedIndex >= 0 && m_pHighlightedStaff
        && IsStaffInLayout(m_pHighlightedStaff) && m_pHighlightedStaff->GetDrawnObjectPool()
        && m_pHighlightedStaff->GetDrawnObjectPool()->IsInUse(m_nHighlightedIndex)
        && m_pHighlightedStaff->GetDrawnObjectPool()->Get(m_nHighlightedIndex) == pObject
        && pObject->GetStaff() == m_pHighlightedStaff && pObject->GetChunk() == m_pHighlightedChunk;
    // The record is cleared before the redraw, so nothing called from there can meet the old
    // highlight.
    SetHighlighted(nullptr);
    if (bRedraw && bStillOurs)
        HighlightObject(pObject, false, true);
}

// Sets or clears the object's highlight and redraws it at once if the view supplies a device
// context. Without one the object's state still changes and the next paint shows it. It doesn't
// touch m_pHighlighted, so callers pair it with SetHighlighted.
void CScoreContext::HighlightObject(CDrawnObject* pObject, bool bHighlight, bool bOnActiveStaff)
{
    if (!pObject || !IsGuiThread())
        return;
    CDC* pDC = m_pView ? m_pView->GetClippedDC() : nullptr;
    const bool bLimited = bOnActiveStaff && ProgramSetting(kSettingShowActiveStaff, false);
    CZAVStaff* pActive = bLimited ? m_pStaff : nullptr;
    // The note cursor is taken off the picture before the object is drawn and put back after it;
    // otherwise the drawing would go over the cursor.
    if (pDC && m_pStaff)
        m_pNoteCursor->Hide(pDC, m_pStaff->GetLeft(), m_pStaff, m_pStaff->IsTablature());
    if (pDC)
        m_painter.BeginPaint(pDC, false, false);
    if (bHighlight) {
        pObject->Highlight();
    } else {
        pObject->Unhighlight();
        // The highlighted drawing is wiped by drawing in the background colour.
        for (int i = 0; pDC && i < 10; ++i)
            pObject->DrawChunk(m_painter, pActive, 0x20, 0);
    }
    // After the wipe the object is drawn once more in its present state, so both highlighting and
    // unhighlighting end with this pass.
    if (pDC) {
        pObject->DrawChunk(m_painter, pActive, 0, 0);
        m_painter.EndPaint();
        if (m_pStaff)
            m_pNoteCursor->Show(pDC, m_pStaff->GetLeft(), m_pStaff, m_pStaff->IsTablature());
        // Every context obtained from the view goes back to it here, so no return may be added
        // between the two calls.
        m_pView->ReleaseClippedDC(pDC);
    }
}

void CScoreContext::RefreshHighlight()
{
    if (m_pHighlighted)
        HighlightObject(m_pHighlighted, true, true);
}

void CScoreContext::DrawMeasureSelection(CMeasure* pMeasure, bool bSelected)
{
    m_pNoteCursor->SetShown(false);
    if (!pMeasure)
        return;
    if (bSelected)
        pMeasure->ShowSelection();
    else
        pMeasure->HideSelection();
}

// Passes false for the active staff, so a selected object is drawn without the limit that applies
// to the pointer's highlight.
void CScoreContext::DrawObjectSelection(CDrawnObject* pObject, bool bSelected)
{
    HighlightObject(pObject, bSelected, false);
}

// The first matching case decides. Printing and offscreen drawing come first so that output
// doesn't depend on the editing state, then controller editing, which makes every staff inactive,
// then the locked staff, and last the program setting.
bool CScoreContext::IsStaffActive(const CZAVStaff* pStaff)
{
    if ((m_pView && m_pView->IsPrinting()) || m_bOffscreen)
        return true;
    if (m_bVelocityEditing || m_bTempoEditing)
        return false;
    if (CPaletteManager::GetInstance().CheckShiftRelease() && pStaff != m_pStaff)
        return false;
    if (!ProgramSetting(kSettingShowActiveStaff, false))
        return true;
    // In this mode the whole current line counts as active, so membership of the line replaces the
    // comparison with the current staff.
    if (m_bHighlightCurrentLine) {
        EnsureSynced();
        return m_pLine && m_pLine->FindStaff(pStaff) >= 0;
    }
    const unsigned mode = CPaletteManager::GetInstance().GetMode();
    // Only the current staff is active while editing; with the hand or zoom mode on, or during
    // playback, all staves are.
    if (!(mode & (PALETTE_MODE_HAND | PALETTE_MODE_ZOOM)) && !IsScorePlaying(m_pScore) && pStaff != m_pStaff)
        return false;
    return true;
}

// Moves the current staff to the one under the pointer and highlights the object there. The result
// says whether the current staff changed, not whether an object was found.
bool CScoreContext::HitTest(const TScorePointer& pointer, bool bNearest, int nExtra)
{
    if ((m_pView && m_pView->ShowsPageImages()) || !IsGuiThread())
        return false;
    EnsureSynced();
    CPaletteManager& palette = CPaletteManager::GetInstance();
    // While the lock holds, the current staff is kept even when the pointer is over another one,
    // and objects are looked for on the kept staff.
    const bool bLocked = palette.CheckShiftRelease();
    const bool bControllers = IsControllerEditing();
    CZAVStaff* pPrevious = m_pStaff;
    if (!bLocked && m_pPage) {
        CZAVStaff* pFound = nullptr;
        CZAVSystem* pLine = nullptr;
        // The horizontal position is logical and the vertical one is in view pixels; the staff
        // position below is computed from the same view y.
        const CPoint position(pointer.logical.x, pointer.view.y);
        const bool bFound = bNearest ? m_pPage->FindNearestStaff(position, m_painter, &pFound, &pLine)
                                     : m_pPage->FindStaffAt(position, m_painter, &pFound, &pLine);
        // Pointers and indexes are updated together. If only the pointers moved, the next sync
        // would bring back the old staff from the indexes.
        if (bFound && pFound && pLine) {
            m_pLine = pLine;
            m_pStaff = pFound;
            m_nLineIndex = m_pPage->IndexOfLine(pLine);
            m_nStaffIndex = pLine->FindStaff(pFound);
        }
    }
    const bool bChanged = m_pStaff != pPrevious;
    // The old highlight belongs to the staff just left, so it is removed before the new staff is
    // searched.
    if (bChanged && m_pHighlighted) {
        CDrawnObject* pOld = m_pHighlighted;
        SetHighlighted(nullptr);
        HighlightObject(pOld, false, true);
    }
    if (!m_pStaff)
        return bChanged;
    m_painter.SetStaff(m_pStaff);
    const int nPosition = m_painter.YToStaffPosition(pointer.view.y, true, kCurrentStaffSelector);
    if (!bControllers) {
        CDrawnObject* pFound = nullptr;
        if (m_pStaff->FindObjectAt(pointer.logical.x, nPosition, palette.GetMode() & kHitTestModeMask,
                palette.GetSelectedTool(), nExtra, &pFound)) {
            EnsureSynced();
            if (m_pHighlighted && m_pHighlighted != pFound)
                HighlightObject(m_pHighlighted, false, true);
            // The object is drawn highlighted on every hit, also when it already was, and the
            // record is written after that.
            HighlightObject(pFound, true, true);
            SetHighlighted(pFound);
            return bChanged;
        }
    }
    if (!m_pHighlighted)
        return bChanged;
    // With the cluster tool active in insert mode, the highlight stays when the pointer leaves the
    // object.
    if ((palette.GetMode() & PALETTE_MODE_INSERT) && palette.GetSelectedTool() == kClusterTool
        && palette.IsToolActive(kClusterTool))
        return bChanged;
    CDrawnObject* pOld = m_pHighlighted;
    SetHighlighted(nullptr);
    HighlightObject(pOld, false, true);
    return bChanged;
}

void CScoreContext::DragRubberBand(const CPoint& viewPoint, TScorePointer& pointer, const CRect& window)
{
    CPoint clamped = viewPoint;
    // Keeps the band's end inside the window's edge. For a window from 0 to 500, x stays between 1
    // and 498, so a pointer at 620 counts as 498. The caller gets the clamped point back through
    // the pointer argument.
    clamped.x = std::min(std::max(clamped.x, window.left + 1), window.right - 2);
    clamped.y = std::min(std::max(clamped.y, window.top + 1), window.bottom - 2);
    pointer.view = clamped;
    pointer.logical = ViewToLogical(clamped);
    if (m_pRubberBand)
        m_pRubberBand->Extend({ pointer.view, pointer.logical });
    RedrawRubberBand();
}

// A zoom of zero or less is treated as 100 percent to avoid dividing by it. At 50 percent, pixel
// 300 maps to 600; fractions are cut off towards zero.
CPoint CScoreContext::ViewToLogical(const CPoint& point) const
{
    const double zoom = GetZoom() > 0 ? GetZoom() : 100.0;
    return CPoint(int(point.x * 100.0 / zoom), int(point.y * 100.0 / zoom));
}

// Finds the measure under the point and carries the position over in proportion to the rectangle
// it was recognised from. On any failure nImage stays -1 and the point comes back unchanged, so
// callers must test nImage before using the result as an image position.
CPoint CScoreContext::MapPointToImage(const CPoint& viewPoint, int& nImage)
{
    nImage = -1;
    if (!EnsureSynced() || !m_pStaff)
        return viewPoint;
    const CPoint logical = ViewToLogical(viewPoint);
    CMeasure* pMeasure = nullptr;
    int nOffset = 0;
    // Left of the staff counts as its first measure, past its end as nothing.
    const bool bLeft = logical.x < m_pStaff->GetLeft();
    if (!m_pStaff->MeasureAtX(logical.x, &pMeasure, &nOffset, bLeft) || !pMeasure)
        return viewPoint;
    const TRecogRect& recog = pMeasure->GetRecogRect();
    const int nWidth = pMeasure->GetWidth();
    if (!recog.IsSet() || nWidth <= 0)
        return viewPoint;
    const CRect& r = recog.m_rect;
    // The painter converts positions for its current staff, and drawing and hit testing share that
    // painter, so the previous staff is put back once both heights are known.
    CZAVStaff* pPrevious = m_painter.SetStaff(m_pStaff);
    const std::int64_t yBottom = m_painter.StaffPositionToY(0x88000);
    const std::int64_t yTop = m_painter.StaffPositionToY(0x88008);
    m_painter.SetStaff(pPrevious);
    CPoint mapped;
    // With a rectangle starting at 200 and 400 wide, an offset of 250 in a measure 1000 wide gives
    // 200 + 400 * 250 / 1000 = 300. The product is formed in 64 bits because large values could
    // overflow an int.
    mapped.x = int(r.left + std::int64_t(r.Width()) * nOffset / nWidth);
    // Measured upwards from the staff's bottom. With yBottom 500, yTop 420, a pointer at 460 and a
    // rectangle whose bottom is 900 and height 120, the result is 900 - 120 * 40 / 80 = 840.
    // Points above or below the staff run on past the rectangle. Equal heights, which would divide
    // by zero, give the bottom edge.
    mapped.y = yBottom == yTop
        ? r.bottom
        : int(r.bottom - std::int64_t(r.Height()) * (yBottom - viewPoint.y) / (yBottom - yTop));
    nImage = recog.m_nImage;
    return mapped;
}

CPoint CScoreContext::LogicalToView(const CPoint& point) const
{
    return CPoint(int(point.x * GetZoom() / 100.0), int(point.y * GetZoom() / 100.0));
}

// The default counts only when there is no settings application; otherwise the stored value is
// returned.
bool CScoreContext::ProgramSetting(DWORD nId, bool bDefault) const
{
    const IPropertiesOwner* pSettings = GetSettingsApp();
    return pSettings ? pSettings->GetDialogBool(nId) : bDefault;
}

int CScoreContext::ProgramInt(DWORD nId, int nDefault) const
{
    const IPropertiesOwner* pSettings = GetSettingsApp();
    return pSettings ? pSettings->GetDialogInt(nId) : nDefault;
}

// --- Drawing -------------------------------------------------------------------------------------

void CScoreContext::DrawPages(CDC* pDC, const CRect& clip)
{
    if (!pDC || !IsGuiThread())
        return;
    EnsureSynced();
    // Printing can be reported by the device context or by the view, and offscreen drawing is
    // treated the same way.
    const bool bDevice = pDC->IsPrinting() || IsPrinting() || m_bOffscreen;
    m_painter.BeginPaint(pDC, bDevice && !ProgramSetting(kSettingPrintColors, false), bDevice);
    m_painter.SetColourByVoice((ProgramInt(kSettingVoiceColours) & 3) != 0);
    if (m_pScore)
        m_pScore->DrawVisiblePages(m_painter, this, clip);
    DrawTextEditor(pDC);
    m_painter.EndPaint();
}

// Draws the score at another scale and puts the view's scale back before returning. The painter is
// changed directly because SetZoom would zero the stamp and throw away the page image cache. The
// sync has to come first: with the stamp current, the EnsureSynced inside DrawPages returns at
// once and doesn't measure the staves at the temporary scale.
void CScoreContext::DrawPagesAtZoom(CDC* pDC, const CRect& clip, double fPercent)
{
    if (!pDC || !IsGuiThread() || !EnsureSynced())
        return;
    // The staves' bounds stay as the view's zoom made them: hit testing goes on meanwhile.
    const double fViewZoom = m_painter.GetScale();
    m_painter.SetScale(fPercent);
    PreparePainterMetrics();
    DrawPages(pDC, clip);
    // The page layout is registered again after the scale, as the painter still holds the one made
    // for the temporary zoom.
    m_painter.SetScale(fViewZoom);
    PreparePainterMetrics();
}

bool CScoreContext::IsPrinting() const
{
    return m_pView && m_pView->IsPrinting();
}

void CScoreContext::DrawPageImages(CDC* pDC, const CRect& clip)
{
    if (!pDC || !IsGuiThread() || !EnsureSynced())
        return;
    m_painter.BeginPaint(pDC, false, false);
    if (m_pScore)
        m_pScore->DrawPageImages(m_painter, clip, m_pageImages);
    m_painter.EndPaint();
}

// --- Navigation ----------------------------------------------------------------------------------

int CScoreContext::PartPageIndex(const CPart* pPart, bool bLast) const
{
    // Callers must handle -1, the answer for a missing part or one without pages. Otherwise the
    // result counts pages through the whole score.
    if (!pPart || pPart->GetPages().empty())
        return -1;
    return (bLast ? pPart->GetPages().back() : pPart->GetPages().front())->GetScorePageIndex();
}

// Common end of the navigation methods, which only set indexes. The sync turns those into
// pointers, and the view then scrolls to the first staff of the new line; with no line, staff or
// view the position still changes but nothing scrolls.
void CScoreContext::FinishStep()
{
    ForceSync();
    if (!m_pLine || !m_pLine->GetFirstStaff() || !m_pView)
        return;
    m_pView->ScrollTo(m_painter.GetStaffTopLeft(m_pLine->GetFirstStaff()), 2, true);
}

// A later part always counts as a next page. Within the last part the page number starts at 0, so
// with three pages the last has number 2 and 2 < 2 ends the walk.
bool CScoreContext::CanGoNextPage()
{
    EnsureSynced();
    if (m_nPartIndex < GetPartCount() - 1)
        return true;
    return m_pPart && m_pPage && m_pPage->GetPageNumber() < int(m_pPart->GetPages().size()) - 1;
}

bool CScoreContext::CanGoNextPart()
{
    EnsureSynced();
    return m_nPartIndex < GetPartCount() - 1;
}

// CanGoNextPage must stay first in the condition, because it is what syncs m_pLine before the
// second test reads it.
bool CScoreContext::CanGoNextLine()
{
    return CanGoNextPage() || (m_pLine && !m_pLine->IsLastOnPage());
}

bool CScoreContext::CanGoPrevPage()
{
    EnsureSynced();
    return m_nPartIndex >= 1 || (m_pPage && m_pPage->GetPageNumber() > 0);
}

bool CScoreContext::CanGoPrevPart()
{
    EnsureSynced();
    return m_nPartIndex > 0;
}

bool CScoreContext::CanGoPrevLine()
{
    return CanGoPrevPage() || (m_pLine && !m_pLine->IsFirstOnPage());
}

void CScoreContext::GoToNextPage()
{
    if (!CanGoNextPage())
        return;
    // The page index runs through all parts, so stepping past a part's last page lands on the
    // first page of the next part.
    ++m_nPageIndex;
    m_nLineIndex = 0;
    FinishStep();
}

void CScoreContext::GoToPrevPage()
{
    if (!CanGoPrevPage())
        return;
    --m_nPageIndex;
    m_nLineIndex = 0;
    FinishStep();
}

// Goes down one line, or to the top of the next page from the last line.
void CScoreContext::GoToNextLine()
{
    const bool bLast = m_pLine && m_pLine->IsLastOnPage();
    if (!CanGoNextPage() && (bLast || !m_pLine))
        return;
    if (bLast) {
        ++m_nPageIndex;
        m_nLineIndex = 0;
    } else {
        ++m_nLineIndex;
    }
    FinishStep();
}

void CScoreContext::GoToPrevLine()
{
    // Called before m_pLine is read, since it brings the line pointer up to date.
    const bool bHasPrevPage = CanGoPrevPage();
    const bool bFirst = !m_pLine || m_pLine->IsFirstOnPage();
    if (!bHasPrevPage && bFirst)
        return;
    if (bFirst) {
        --m_nPageIndex;
        // The number of lines on the page being entered isn't known yet; the sync in FinishStep
        // cuts the index down to its last line.
        m_nLineIndex = LAST_LINE;
    } else {
        --m_nLineIndex;
    }
    FinishStep();
}

void CScoreContext::GoToNextPart()
{
    if (!CanGoNextPart())
        return;
    // Pages of a part follow one another in the score, so the one after this part's last page
    // opens the next part. A part on pages 0 to 2 leads to page 3.
    m_nPageIndex = PartPageIndex(m_pPart, true) + 1;
    m_nLineIndex = 0;
    FinishStep();
}

void CScoreContext::GoToPrevPart()
{
    if (!CanGoPrevPart())
        return;
    // Goes to the page just before this part's first one, which is the last page of the previous
    // part: a part starting at index 5 leads to index 4.
    m_nPageIndex = std::max(0, PartPageIndex(m_pPart, false) - 1);
    m_nLineIndex = 0;
    FinishStep();
}

// Numbers count from 1. A part, page or bar that can't be found leaves the position as it was,
// with no scrolling.
void CScoreContext::GoTo(GoToKind nKind, int nNumber)
{
    EnsureSynced();
    if (!m_pScore)
        return;
    switch (nKind) {
    case GOTO_PART: {
        const int nIndex = PartPageIndex(m_pScore->GetPart(nNumber - 1), false);
        if (nIndex < 0)
            return;
        m_nPageIndex = nIndex;
        m_nLineIndex = 0;
        break;
    }
    case GOTO_PAGE:
        if (nNumber < 1 || nNumber > m_pScore->GetPageCount())
            return;
        m_nPageIndex = nNumber - 1;
        m_nLineIndex = 0;
        break;
    // Only the current part is searched, and the first page with a matching line wins. Both
    // indexes are set here, so the jump finishes by itself and not through the common end.
    case GOTO_BAR: {
        if (!m_pPart)
            return;
        for (const auto& pPage : m_pPart->GetPages())
            if (CZAVSystem* pLine = pPage->FindLineOfBarNumber(nNumber)) {
                m_nPageIndex = pPage->GetScorePageIndex();
                m_nLineIndex = pPage->IndexOfLine(pLine);
                FinishStep();
                return;
            }
        return;
    }
    }
    FinishStep();
}

// The last remaining part can't be deleted, so the context always has a part to move to. The
// deletion is one undo step.
void CScoreContext::DeletePart()
{
    EnsureSynced();
    if (!m_pScore || m_pScore->GetPartCount() <= 1 || !m_pPart || !m_pTransaction)
        return;
    const int nIndex = m_nPartIndex;
    // Done while the highlighted object still exists, and without a redraw, as its part is about
    // to go.
    DropHighlight(false);
    m_pTransaction->BeginGroup(kDeletePartStep);
    m_pScore->DeletePart(m_pPart, *m_pTransaction);
    m_pTransaction->EndGroup();
    // Moves to the part before the deleted one. Deleting part 0 stays at 0, where the following
    // part now stands.
    m_nPartIndex = std::max(0, nIndex - 1);
    m_pPart = m_pScore->GetPart(m_nPartIndex);
    // The sync takes the part from the page, so the choice above holds only because the page index
    // is set to match it.
    m_nPageIndex = std::max(0, PartPageIndex(m_pPart, false));
    m_nLineIndex = 0;
    m_nStaffIndex = 0;
    m_stamp = 0;
    FinishStep();
}

CPoint CScoreContext::GetPageSize()
{
    EnsureSynced();
    if (!m_pPage)
        return CPoint(0, 0);
    int nWidth = 0, nHeight = 0;
    m_pPage->GetSize(nWidth, nHeight);
    return CPoint(nWidth, nHeight);
}

bool CScoreContext::GetPageImageInfo(CString& strPath, int& nImagePage)
{
    EnsureSynced();
    return m_pPage && m_pPage->GetPageImageInfo(strPath, nImagePage);
}

bool CScoreContext::HasPageImage()
{
    CString strPath;
    int nImagePage = 0;
    return GetPageImageInfo(strPath, nImagePage);
}

int CScoreContext::GetPageNumber()
{
    EnsureSynced();
    return m_pPage ? m_pPage->GetPageNumber() : 0;
}

CPoint CScoreContext::GetPageOrigin(bool bViewPixels)
{
    // Returns (0, 0) when the sync fails or the painter has no page registered at this index, so
    // that result isn't proof of a page at the origin.
    if (!EnsureSynced() || m_nPageIndex >= int(m_painter.GetPages().size()))
        return CPoint(0, 0);
    const CPoint origin = m_painter.GetPageOrigin(m_nPageIndex);
    return bViewPixels ? LogicalToView(origin) : origin;
}

CPoint CScoreContext::GetCurrentPageViewOrigin() const
{
    // Doesn't sync, being const, so the caller must have done that for the page index and the
    // painter's pages to agree.
    return m_painter.GetPageDeviceOrigin(m_nPageIndex);
}

CString CScoreContext::GetPageName()
{
    EnsureSynced();
    return m_pPage ? m_pPage->DescribeTemplate() : CString("?");
}

int CScoreContext::GetPartIndex()
{
    EnsureSynced();
    return m_nPartIndex;
}

int CScoreContext::GetPageCount()
{
    EnsureSynced();
    return m_pPart ? int(m_pPart->GetPages().size()) : 0;
}

int CScoreContext::GetPartCount() const
{
    return m_pScore ? m_pScore->GetPartCount() : 0;
}

void CScoreContext::GetViewExtent(int& nWidth, int& nHeight)
{
    EnsureSynced();
    // The painter's extents are logical, and the zoom turns them into view pixels.
    nWidth = int(m_painter.GetExtentRight() * GetZoom() / 100.0);
    nHeight = int(m_painter.GetExtentBottom() * GetZoom() / 100.0);
}

bool CScoreContext::HasSeveralParts() const
{
    return GetPartCount() > 1;
}

bool CScoreContext::IsOssiaStaff()
{
    EnsureSynced();
    return m_pStaff && m_pStaff->IsOssia();
}

// Ossia staves don't count, so a line with one main staff and two ossias can't lose a staff.
bool CScoreContext::CanRemoveStaff()
{
    EnsureSynced();
    if (!m_pLine)
        return false;
    int nMain = 0;
    for (int i = 0; i < m_pLine->GetStaffCount(); ++i)
        nMain += m_pLine->GetStaff(i)->IsOssia() ? 0 : 1;
    return nMain > 1;
}

// Below the limit of main staves a new one can always be added. At the limit it is still allowed
// when the part has a main staff above the current one that this line doesn't show.
bool CScoreContext::CanInsertStaffAbove()
{
    EnsureSynced();
    if (!m_pPart || !m_pPart->GetSystemManager())
        return false;
    const CSystemManager& manager = *m_pPart->GetSystemManager();
    if (manager.GetMainStaffCount() < kMaxMainStaves)
        return true;
    if (!m_pStaff || !m_pLine)
        return false;
    const int nMain = manager.GetMainStaffIndex(m_pStaff->GetStaff());
    const CStaff* pAbove = nMain > 0 ? manager.GetMainStaff(nMain - 1) : nullptr;
    return pAbove && !m_pLine->ShowsStaff(pAbove);
}

bool CScoreContext::CanInsertStaffBelow()
{
    EnsureSynced();
    if (!m_pPart || !m_pPart->GetSystemManager())
        return false;
    const CSystemManager& manager = *m_pPart->GetSystemManager();
    if (manager.GetMainStaffCount() < kMaxMainStaves)
        return true;
    if (!m_pStaff || !m_pLine)
        return false;
    const int nMain = manager.GetMainStaffIndex(m_pStaff->GetStaff());
    // The bound of 3 is the last index of four main staves, which has none below it. An index
    // below 0 is refused as well, so GetMainStaff isn't asked for a neighbour of an unknown staff.
    const CStaff* pBelow = nMain >= 0 && nMain < 3 ? manager.GetMainStaff(nMain + 1) : nullptr;
    return pBelow && !m_pLine->ShowsStaff(pBelow);
}

bool CScoreContext::HasStaffGroup(UINT nCommandId)
{
    EnsureSynced();
    const DWORD flags = m_pStaff ? m_pStaff->GetGroupFlags() : 0;
    switch (nCommandId) {
    case kCmdBracketingNone:
        // No grouping means that neither of the two masks below has a bit set: 0x770 is 0x70 and
        // 0x700 together.
        return (flags & 0x770) == 0;
    case kCmdBracketingBrace:
        return (flags & 0x70) != 0;
    case kCmdBracketingGrandStaff:
        return (flags & 0x700) != 0;
    default:
        return false;
    }
}

void CScoreContext::GetPartVoiceTable(VoiceTable& table)
{
    // Cleared before the checks, so a caller without a part gets a table of zeros and not old
    // content.
    for (auto& row : table)
        row.fill(0);
    EnsureSynced();
    if (!m_pPart || !m_pPart->GetSystemManager())
        return;
    const std::vector<CStaff*>& staves = m_pPart->GetSystemManager()->GetStaves();
    // Rows follow the part's list of staves, and those beyond the table's last row are left out.
    for (std::size_t s = 0; s < staves.size() && s < std::size_t(VOICE_TABLE_ROWS); ++s)
        for (int nVoice = 0; nVoice < 4; ++nVoice)
            table[s][std::size_t(nVoice)] = staves[s]->HasVoiceInUse(nVoice) ? 1 : 0;
}

void CScoreContext::GetLineVoiceTable(VoiceTable& table)
{
    for (auto& row : table)
        row.fill(0);
    EnsureSynced();
    if (!m_pLine)
        return;
    for (int i = 0; i < m_pLine->GetStaffCount(); ++i) {
        const CZAVStaff* pStaff = m_pLine->GetStaff(i);
        // The row is the staff's index in the part and not its place on the line, so rows can be
        // compared with GetPartVoiceTable even when the line hides some staves.
        const int nRow = pStaff->GetStaffIndex();
        if (nRow < 0 || nRow >= VOICE_TABLE_ROWS)
            continue;
        for (int nVoice = 0; nVoice < 4; ++nVoice)
            if (pStaff->HasVoice(nVoice))
                table[std::size_t(nRow)][std::size_t(nVoice)] = 1;
    }
}

// --- Graphical controllers -----------------------------------------------------------------------

void CScoreContext::SetControllerView(int nView)
{
    // Only the low four bits hold the view; the high four are kept. A byte of 0x23 with view 1
    // becomes 0x21.
    m_nModeByte = (m_nModeByte & 0xF0) | (nView & 0x0F);
    CPaletteManager& palette = CPaletteManager::GetInstance();
    // Showing filled or line controllers stores the current palette state and clears mode and
    // tool; any other view brings the stored state back.
    if (nView == CONTROLLERS_FILLED || nView == CONTROLLERS_LINE) {
        palette.PushCurrentToHistory();
        palette.SetModeFlags(PALETTE_MODE_MASK, 0);
        palette.ClearToolSelection(true);
    } else {
        palette.RestoreFromHistory();
    }
    if (m_pView)
        m_pView->RefreshToolState(false);
}

void CScoreContext::UpdateControllerEditing()
{
    // These two flags make IsStaffActive report every staff as inactive, so this has to run again
    // whenever the controller view or its visibility changes.
    m_bVelocityEditing = IsVelocityControllers() && !IsControllerInvisible();
    m_bTempoEditing = IsTempoControllers() && !IsControllerInvisible();
}

// --- Paging, zoom and palette modes --------------------------------------------------------------

void CScoreContext::NextPageIndex()
{
    // There is no upper check here: the next sync, forced by the zero stamp, cuts an index past
    // the end back to the last page.
    ++m_nPageIndex;
    m_stamp = 0;
}

void CScoreContext::PrevPageIndex()
{
    if (m_nPageIndex > 0) {
        m_stamp = 0;
        --m_nPageIndex;
    }
}

void CScoreContext::SetEdgePageIndex(bool bLast)
{
    m_nPageIndex = bLast && m_pScore ? std::max(0, m_pScore->GetPageCount() - 1) : 0;
    m_stamp = 0;
}

// Makes the page with the largest visible area the current one, and returns true only if that
// changed the index. The pointers follow at the next sync.
bool CScoreContext::FollowPageInView(const CRect& visible)
{
    if (!EnsureSynced())
        return false;
    const auto shownArea = [this, &visible](int nIndex) {
        CRect shown;
        if (!shown.IntersectRect(m_painter.GetPageRect(nIndex), visible))
            return 0LL;
        // The cast comes before the multiplication so that a large area doesn't overflow an int,
        // and it also gives both returns the one type that the lambda's deduced result requires.
        return (long long)shown.Width() * shown.Height();
    };
    int nBest = m_nPageIndex;
    long long nBestArea = shownArea(m_nPageIndex);
    for (int nIndex = 0; nIndex < int(m_painter.GetPages().size()); ++nIndex) {
        // The comparison is strict and starts from the current page, so equal areas don't make the
        // position jump between pages.
        if (const long long nArea = shownArea(nIndex); nArea > nBestArea) {
            nBest = nIndex;
            nBestArea = nArea;
        }
    }
    if (nBest == m_nPageIndex)
        return false;
    m_nPageIndex = nBest;
    m_stamp = 0;
    return true;
}

bool CScoreContext::IsLastPage() const
{
    // Compares with the stored index without a sync, so a fresh answer needs a synced context.
    return m_pScore && m_pScore->GetPageCount() == m_nPageIndex + 1;
}

bool CScoreContext::IsHiddenSymbolsMode() const
{
    return (CPaletteManager::GetInstance().GetMode() & PALETTE_MODE_HIDDEN_SYMBOLS) != 0;
}

bool CScoreContext::IsNudgeMode() const
{
    return (CPaletteManager::GetInstance().GetMode() & PALETTE_MODE_NUDGE) != 0;
}

bool CScoreContext::IsPropertiesMode() const
{
    return (CPaletteManager::GetInstance().GetMode() & PALETTE_MODE_PROPERTIES) != 0;
}

void CScoreContext::SetZoom(double fPercent)
{
    // Staff bounds and page positions depend on the scale, so the stamp is zeroed to have them
    // measured again. Cached page images were made for the old zoom and are freed; the empty slots
    // are set up again only if the view is showing images.
    m_painter.SetScale(fPercent);
    m_stamp = 0;
    FreePageImageCache();
    if (m_pView && m_pView->ShowsPageImages())
        ResetPageImageCache();
}

// Old bitmaps are freed before the lists are filled again, as the cache holds plain pointers that
// would otherwise be lost.
void CScoreContext::ResetPageImageCache()
{
    FreePageImageCache();
    if (!m_pScore)
        return;
    m_pScore->GetPartImageLists(m_pageImages);
}

// The cache owns its bitmaps. Slots may be null, which delete accepts, and clearing the lists
// means CachePageImage refuses every index until ResetPageImageCache has run.
void CScoreContext::FreePageImageCache()
{
    for (auto& part : m_pageImages)
        for (CBitmap*& pBitmap : part) {
            delete pBitmap;
            pBitmap = nullptr;
        }
    m_pageImages.clear();
}

// Takes over the bitmap in every case: on success the slot owns it, and on a bad index it is
// destroyed with the argument. The caller must not keep a pointer to it after a false result.
bool CScoreContext::CachePageImage(int nPart, int nImage, std::unique_ptr<CBitmap> pBitmap)
{
    if (nPart < 0 || nPart >= int(m_pageImages.size()) || nImage < 0
        || nImage >= int(m_pageImages[std::size_t(nPart)].size()))
        return false;
    // A reference to the slot, so the old bitmap is deleted and the new one stored in the same
    // place.
    CBitmap*& pSlot = m_pageImages[std::size_t(nPart)][std::size_t(nImage)];
    delete pSlot;
    pSlot = pBitmap.release();
    return true;
}

void CScoreContext::InvalidatePageLines()
{
    EnsureSynced();
    if (!m_pPage)
        return;
    // The highlighted object may belong to one of these lines, so the record of it is dropped
    // before they are invalidated; no redraw is needed for lines about to be rebuilt.
    DropHighlight(false);
    for (int i = 0; i < m_pPage->GetLineCount(); ++i)
        m_pPage->GetLine(i)->Invalidate();
}

} // namespace qm
