// The score pane's mouse gestures: a press starts the gesture of the palette's mode (a rubber band,
// an anchor drag, a click tool, a paste), moves follow it and the release finishes it, ending every
// undo group the press opened.
#include "scoreview/scorecontext.h"

#include "editing/edittransaction.h"
#include "editing/scoreclipboard.h"
#include "framework/widgets/scrview.h"
#include "layout/chunkanchor.h"
#include "layout/drawnobject.h"
#include "layout/noteentrycursor.h"
#include "layout/zavpage.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "midi/playback/sequencer/scoreplaystate.h"
#include "score/model/measure.h"
#include "score/model/measurechunk.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/temporubatochunk.h"
#include "scoreview/palettemanager.h"
#include "scoreview/scorecontextview.h"
#include "scoreview/texteditor.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace qm {

namespace {

// The handlers test these bits in their nFlags argument.
constexpr UINT kMouseLeftFlag = 0x1;
constexpr UINT kMouseShiftFlag = 0x4;
constexpr UINT kMouseControlFlag = 0x8;
// Holds the Control bit 0x8 together with 0x4000, so either of the two makes a press or move
// additive. Code that must react to Control alone tests kMouseControlFlag instead.
constexpr UINT kMouseAdditiveFlags = 0x4008;
// The step ids label the undo groups that the gestures open. Edits recorded while a group is open
// belong to that one step, however many mouse moves produced them.
constexpr UINT kMouseNudgeStep = 44090;
constexpr UINT kMouseChangeVoiceStep = 44095;
constexpr UINT kMousePasteStep = 44093;
constexpr UINT kMouseChangeVelocityStep = 44130;
constexpr UINT kMouseEditTempoStep = 63503;
// A fine position without its staff selector bits.
constexpr int kMouseFineWithoutStaff = int(0xD0FFFFFF);
constexpr UINT kMouseMeasureRepaintMs = 50;
// The square root of one half, so applying the factor twice halves the scale.
constexpr double kMouseZoomOutFactor = 0.7071067811865475;
// The staff selector moved up into the fine scale: 0x80000 shifted left by 8 is 0x8000000. That
// bit is among those kMouseFineWithoutStaff clears.
constexpr int kMouseFineSelector = 0x80000 << 8;
constexpr int kMouseStaffSelector = 0x80000;
// The staff selector 0x80000 combined with the height 0x8004. FollowStemDirection compares staff
// positions with it, so those positions must be requested with the same selector.
constexpr int kMouseMiddleLine = 0x88004;
// The spanner tools whose band collects from the current staff only.
constexpr int kMouseStaffBandTools[] = { kToolRitenuto, kToolAccelerando, kToolDecel };

bool MouseIsPlaying(const CScore* pScore)
{
    return IsScorePlaying(pScore);
}

} // namespace

// Keeps both coordinate forms of one point together. The gestures read the view y for staff
// heights and the logical x for finding measures, so a pointer that has one form updated needs the
// other updated too.
TScorePointer CScoreContext::PointerAt(const CPoint& viewPoint) const
{
    return { viewPoint, ViewToLogical(viewPoint) };
}

// Makes the page under the pointer the current one and tells whether it changed. A point outside
// the pages, or on the current page, leaves everything as it was. The index is set before the
// sync, which therefore runs with the new page in place.
bool CScoreContext::SwitchPageAt(const TScorePointer& pointer)
{
    const int nPage = m_painter.PageAtPoint(pointer.logical);
    if (nPage < 0 || nPage == m_nPageIndex)
        return false;
    m_nPageIndex = nPage;
    m_stamp = 0;
    if (m_pScore && m_pScore->GetChangeCounter() != 0)
        SyncWithScore();
    return true;
}

// Shifts the press point after a scroll. The logical point is computed again from the shifted view
// point instead of being shifted by the same delta, because the two use different coordinates.
void CScoreContext::MovePressPoint(const CPoint& delta)
{
    m_press.view += delta;
    m_press.logical = ViewToLogical(m_press.view);
}

// Closes groups until the depth is zero, which also covers nested ones. Without a transaction the
// loop does not start, and with no open group it does nothing, so the release handlers can call it
// for gestures that opened none.
void CScoreContext::EndOpenGroups()
{
    while (m_pTransaction && m_pTransaction->GetGroupDepth() > 0)
        m_pTransaction->EndGroup();
}

// Unmarks the single object held in m_pHighlighted and does not walk the part. The member is
// cleared first and a local copy keeps the object, so HighlightObject already runs with no current
// highlight set.
void CScoreContext::ClearPartHighlights()
{
    if (m_pHighlighted) {
        CDrawnObject* pOld = m_pHighlighted;
        SetHighlighted(nullptr);
        HighlightObject(pOld, false, true);
    }
}

// Clears the marks of the whole part and then puts back those that belong to the current
// selection, the pending selection and the highlighted object. OnLButtonDown runs it after the
// mode's gesture has started, outside zoom mode.
void CScoreContext::ClearHighlightsKeepingSelection()
{
    EnsureSynced();
    if (!m_pPart)
        return;
    // Measures show their selection and objects their pending selection through the same marks
    // the clearing takes away: note which of them are shown and show them again after.
    std::vector<CMeasure*> shownMeasures;
    // An object can be listed twice, for example when it is both selected and under the pointer.
    // It then simply gets Highlight called twice.
    std::vector<CDrawnObject*> shownObjects;
    for (const CScoreSelection* pSelection : { m_pSelection.get(), m_pPending.get() }) {
        if (!pSelection)
            continue;
        for (CMeasure* pMeasure : pSelection->GetMeasures())
            if (pMeasure && pMeasure->IsSelectionShown())
                shownMeasures.push_back(pMeasure);
        for (CDrawnObject* pObject : pSelection->GetObjects())
            if (pObject && pObject->GetChunk() && pObject->GetChunk()->IsHighlighted())
                shownObjects.push_back(pObject);
    }
    // The object under the pointer may be in neither selection, so it is noted separately before
    // the clearing.
    if (m_pHighlighted && m_pHighlighted->GetChunk() && m_pHighlighted->GetChunk()->IsHighlighted())
        shownObjects.push_back(m_pHighlighted);
    m_pPart->ClearHighlights();
    for (CMeasure* pMeasure : shownMeasures)
        pMeasure->ShowSelection();
    for (CDrawnObject* pObject : shownObjects)
        pObject->Highlight();
}

// Collects the objects in the band that suit the palette's mode and tool. Adding to an earlier
// selection is left to the caller: OnMouseMove copies the kept objects into the new selection
// before this call. Without a part or a band the selection stays as it came.
void CScoreContext::SelectInRubberBandByTool(CScoreSelection& selection, bool /*bAdditive*/)
{
    if (!m_pPart || !m_pRubberBand)
        return;
    selection.AttachRectangle(m_pRubberBand.get());
    const CPaletteManager& palette = CPaletteManager::GetInstance();
    m_pPart->SelectObjectsInRect(
        selection, m_painter, palette.GetMode() & PALETTE_MODE_MASK, palette.GetSelectedTool(), 0);
}

// Collects by area without looking at the palette, first through the part and then measure by
// measure through its pages. The right button's measure band uses this path, so its result does
// not depend on the chosen tool.
void CScoreContext::SelectInRubberBand(CScoreSelection& selection)
{
    if (!m_pPart || !m_pRubberBand)
        return;
    selection.AttachRectangle(m_pRubberBand.get());
    m_pPart->SelectInRect(selection, m_painter);
    for (int p = 0; p < m_pPart->GetPageCount(); ++p)
        if (CZAVPage* pPage = m_pPart->GetPage(p))
            pPage->SelectMeasuresInRect(selection, m_painter);
}

// Turns the pending selection into the current one. A pending selection is taken over as it stands
// and both flags are then ignored; they matter when nothing is pending and the band has to be read
// afresh. A caller that wants a fresh reading must therefore reset m_pPending first, as both
// button-down handlers do.
void CScoreContext::RebuildSelection(bool bToolFilter, bool bMeasures)
{
    EnsureSynced();
    // The old selection gives up its marks and objects while it still exists, since it is replaced
    // below.
    if (m_pSelection) {
        ClearMeasureMarks();
        m_pSelection->ClearObjects();
    }
    if (!m_pPending) {
        auto pNew = std::make_unique<CScoreSelection>();
        if (bToolFilter)
            SelectInRubberBandByTool(*pNew, false);
        if (bMeasures)
            SelectInRubberBand(*pNew);
        // An empty result is dropped, so m_pSelection ends up null instead of pointing to an empty
        // selection. The checks of m_pSelection elsewhere rely on this to mean that something is
        // selected.
        if (!pNew->IsEmpty())
            m_pPending = std::move(pNew);
    }
    // The move also leaves m_pPending null, so the next rebuild starts from the band unless a
    // mouse move has stored a new pending selection.
    m_pSelection = std::move(m_pPending);
    if (!m_pSelection)
        return;
    if (m_pRubberBand)
        m_pRubberBand->UpdateDirection();
    const CPaletteManager& palette = CPaletteManager::GetInstance();
    m_pSelection->CollectChunks(palette.GetMode() & PALETTE_MODE_MASK, palette.GetSelectedTool());
    m_pSelection->MarkSelected();
}

// Routes the press in a fixed order: an open text editor takes it first, then the drawn
// controllers, then the Control pick, and finally the palette's mode. The mode bits are tested one
// after another and not as alternatives, so a mode with several bits runs several blocks. Groups
// opened here stay open until the release.
bool CScoreContext::OnLButtonDown(const CPoint& viewPoint, UINT nFlags)
{
    const bool bPlaying = MouseIsPlaying(m_pScore);
    const TScorePointer pointer = PointerAt(viewPoint);
    if (m_pTextEditor) {
        // The second argument is true when Shift is not held. A false result ends the text edit,
        // and in both cases the press goes no further, so the click that closes the editor does
        // not also start a gesture.
        if (!m_pTextEditor->OnLButtonDown(viewPoint, (nFlags & kMouseShiftFlag) == 0))
            EndTextEdit(true);
        return true;
    }
    // The page has to be right before the hit test, which works on the current page.
    SwitchPageAt(pointer);
    const bool bAdditive = (nFlags & kMouseAdditiveFlags) != 0;
    HitTest(pointer, false, bAdditive ? 1 : 0);
    if (!m_pStaff)
        return true;
    m_nDragState = DRAG_NONE;
    m_pNoteCursor->SetPreviousSkip(1);
    CPaletteManager& palette = CPaletteManager::GetInstance();
    const unsigned mode = palette.GetMode();
    // Hand and zoom keep their usual meaning even over drawn controllers. In the other modes a
    // press on the controllers starts a curve drag and leaves the palette's tool alone.
    const bool bControllersDrawn
        = GetControllerView() >= CONTROLLERS_FILLED && !(mode & (PALETTE_MODE_HAND | PALETTE_MODE_ZOOM));
    if (bControllersDrawn && IsVelocityControllers()) {
        BeginVelocityDrag(pointer);
        return true;
    }
    // The tempo curve belongs to the line's first staff; a press on another staff is the mode's.
    if (bControllersDrawn && IsTempoControllers() && m_pLine && m_pLine->GetStaff(0) == m_pStaff) {
        BeginTempoDrag(pointer);
        return true;
    }
    // Control over an object picks its tool; over empty space it goes on to the mode's gesture,
    // so a Control band adds to the selection.
    if (bAdditive && !(nFlags & kMouseShiftFlag) && m_pHighlighted) {
        PickToolFromObject(pointer);
        return true;
    }
    const TScoreClick click { pointer.view, pointer.logical, 0 };
    if ((mode & PALETTE_MODE_INSERT) && !bPlaying)
        ApplyPaletteTool(click, true);
    if ((mode & PALETTE_MODE_DELETE) && !bPlaying)
        EraseObject(click);
    if ((mode & PALETTE_MODE_NUDGE) && !bPlaying) {
        // The anchor is looked up before the highlight is cleared. The clearing happens even when
        // no anchor is found, but then no drag state is set and no group is opened.
        CChunkAnchor* pAnchor = m_pStaff ? m_pStaff->FindAnchorAt(pointer.view) : nullptr;
        ClearPartHighlights();
        if (pAnchor) {
            // The key is kept and not the pointer, because a move can rebuild the anchors.
            // MoveDraggedAnchor looks the anchor up again by this key at each step.
            m_dragAnchorKey = pAnchor->GetKey();
            m_press = pointer;
            m_nDragState = bAdditive ? DRAG_ANCHOR_ALL : DRAG_ANCHOR;
            pAnchor->EndDrag();
            // This group stays open across the mouse moves, so the whole nudge is one undo step.
            // OnLButtonUp closes it.
            if (m_pTransaction)
                m_pTransaction->BeginGroup(kMouseNudgeStep);
            if (m_pView)
                m_pView->InvalidateView();
        }
    }
    if (mode & PALETTE_MODE_VOICE) {
        EnsureSynced();
        CChunk* pChunk = m_pHighlighted ? m_pHighlighted->GetChunk() : nullptr;
        if (pChunk && m_pHighlighted->AcceptsTool(mode & PALETTE_MODE_MASK, palette.GetSelectedTool(), 0)) {
            {
                // The inner block ends the group before the times are recalculated and the part is
                // laid out. The context counts voices from one and the chunk from zero, so voice 1
                // is stored as 0.
                CEditGroup group(m_pTransaction, kMouseChangeVoiceStep);
                pChunk->SetVoice(m_pTransaction, m_nVoice - 1);
            }
            if (m_pScore)
                m_pScore->RecalcMeasureTimes();
            RelayoutPart();
        }
    }
    if (mode & PALETTE_MODE_SELECT) {
        m_nDragState = DRAG_SELECT;
        // With Control the selection stays while the band is drawn; the band adds to it.
        const bool bKeep = (nFlags & kMouseControlFlag) && m_pSelection;
        if (m_pSelection && !bKeep)
            ClearSelection(true);
        // Nothing may be pending when a new band starts, or RebuildSelection would take over the
        // leftovers. When the selection is kept for Control, the rebuild is skipped as well,
        // because it would empty m_pSelection.
        EnsureSynced();
        m_pPending.reset();
        if (!bKeep) {
            ClearMeasureMarks();
            RebuildSelection(true, false);
        }
        BeginRubberBand(pointer);
        m_nDragState = DRAG_SELECT;
        m_press = pointer;
    }
    if (mode & (PALETTE_MODE_PASTE | PALETTE_MODE_PASTE_REPLACE) && !bPlaying) {
        // With both paste bits set the plain paste wins: bReplace is true only when
        // PALETTE_MODE_PASTE is absent.
        const bool bReplace = !(mode & PALETTE_MODE_PASTE);
        CChunk* pChunk = m_pHighlighted ? m_pHighlighted->GetChunk() : nullptr;
        if (pChunk)
            PasteAtObject(pChunk, bReplace);
        else
            PasteAtPoint(pointer, bReplace);
    }
    if (mode & PALETTE_MODE_ZOOM) {
        m_nDragState = DRAG_ZOOM_BAND;
        BeginRubberBand(pointer);
        m_press = pointer;
    } else {
        // Marks left by earlier edits and selections go; what the press selected stays shown.
        ClearHighlightsKeepingSelection();
    }
    if (mode & PALETTE_MODE_PROPERTIES) {
        ShowPropertiesAt(pointer);
    }
    return true;
}

// Opens one undo group for the whole drag. Nothing is changed by the press itself; OnMouseMove
// applies the velocities between m_press and the new pointer, and OnLButtonUp ends the group.
void CScoreContext::BeginVelocityDrag(const TScorePointer& pointer)
{
    m_press = pointer;
    m_nDragState = DRAG_VELOCITY;
    if (m_pTransaction)
        m_pTransaction->BeginGroup(kMouseChangeVelocityStep);
}

// Places a first rubato where the press lands, so a click without a move already has an effect.
// The group is opened before that insertion and stays open for the strokes that follow, which
// makes them one undo step.
void CScoreContext::BeginTempoDrag(const TScorePointer& pointer)
{
    m_press = pointer;
    m_nDragState = DRAG_TEMPO;
    m_painter.SetStaff(m_pStaff);
    const int nFine = TempoBandPosition(pointer.view.y);
    if (m_pTransaction)
        m_pTransaction->BeginGroup(kMouseEditTempoStep);
    EnsureSynced();
    // Both band limits count as inside. A press above or below the band inserts nothing, but the
    // drag goes on and later moves can still draw.
    if (m_pStaff && nFine >= CTempoRubatoChunk::BAND_BOTTOM && nFine <= CTempoRubatoChunk::BAND_TOP) {
        CMeasure* pMeasure = nullptr;
        int nOffset = 0;
        if (m_pStaff->MeasureAtX(pointer.logical.x, &pMeasure, &nOffset, true) && pMeasure) {
            const int nPosition = pMeasure->XToPosition(nOffset);
            // Positions outside 1 to 32767 are refused here, not clamped.
            if (nPosition >= 1 && nPosition <= 32767) {
                // For a measure true means shown: NewVerticalEvent passes it for a measure that is
                // not visible. For a chunk true means hidden, as InsertHiddenRubato uses it. The
                // same method name thus takes opposite values on the two types.
                pMeasure->ChangeVisibility(m_pTransaction, true);
                InsertHiddenRubato(pMeasure, nPosition, CTempoRubatoChunk::RubatoFromY(nFine));
            }
        }
        if (m_pPart && m_pPart->GetSystemManager())
            m_pPart->GetSystemManager()->PropagateTempo();
        if (m_pLine)
            m_pLine->Invalidate();
    }
    InvalidatePageLines();
    RelayoutPart();
}

int CScoreContext::TempoBandPosition(int y) const
{
    // On the current staff alone: below it the staff beneath would otherwise claim the pointer,
    // and its position read against this staff's band is no rubato.
    return m_painter.YToFinePosition(y, false, kMouseFineSelector) & kMouseFineWithoutStaff;
}

// Gives null when there is no transaction or the insertion yields nothing. DrawTempoCurve counts a
// non-null result as a change.
CTempoRubatoChunk* CScoreContext::InsertHiddenRubato(CMeasure* pMeasure, int nPosition, int nRubato)
{
    const DWORD id = m_pTransaction ? m_pTransaction->NewObjectId() : 0;
    CTempoRubatoChunk* pRubato
        = m_pTransaction ? m_pTransaction->InsertTempoRubato(pMeasure, nPosition, id, nRubato) : nullptr;
    // A curve drawn in the controllers shapes the playback; the printed page shows none of it.
    if (pRubato)
        pRubato->ChangeVisibility(m_pTransaction, true);
    return pRubato;
}

// Redraws one stroke of the curve on the current staff. Rubatos between the two x values are
// deleted, then a rubato of one common value goes in at the position of each vertical event there.
// The height comes from the caller as a single value, so a slanted curve is built from many short
// strokes.
bool CScoreContext::DrawTempoCurve(int x0, int nFine, int x1)
{
    if (!m_pStaff || x0 == x1)
        return false;
    // The start is left out and the end included, in both directions. Strokes from 100 to 140 and
    // from 140 to 180 therefore share no event: one at 140 belongs to the first. Going back from
    // 140 to 100 takes 100 and leaves 140.
    const auto inStroke
        = [x0, x1](std::int64_t x) { return x0 < x1 ? x0 < x && x <= x1 : x1 <= x && x < x0; };
    const int nRubato = CTempoRubatoChunk::RubatoFromY(nFine & kMouseFineWithoutStaff);
    bool bChanged = false;
    // Gather first: deleting and inserting change the measures' chunk lists.
    std::vector<CMeasureChunk*> rubatos;
    std::vector<std::pair<CMeasure*, int>> events;
    for (CMeasure* pMeasure : m_pStaff->GetMeasures()) {
        for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            // Chunk positions are relative to their measure, so the measure's offset on the line
            // is added. The sum is made in 64 bits so that it cannot overflow an int.
            if (!inStroke(std::int64_t(pChunk->GetX()) + pMeasure->GetXOnLine()))
                continue;
            if (dynamic_cast<CTempoRubatoChunk*>(pChunk))
                rubatos.push_back(pChunk);
            else if (dynamic_cast<CVerticalEventChunk*>(pChunk))
                events.emplace_back(pMeasure, pChunk->GetPosition());
        }
    }
    // The call stands left of the || so that it runs for every rubato. With bChanged first, the
    // deletions would stop after the first success. The insertion loop below is written the same
    // way.
    for (CMeasureChunk* pRubato : rubatos)
        bChanged = pRubato->Delete(m_pTransaction) || bChanged;
    for (const auto& [pMeasure, nPosition] : events)
        bChanged = InsertHiddenRubato(pMeasure, nPosition, nRubato) != nullptr || bChanged;
    // The tempo objects are rebuilt once after both loops, and not at all when the stroke changed
    // nothing.
    if (bChanged)
        m_pStaff->BuildTempoObjects();
    return bChanged;
}

// Moves the grabbed anchor, or with bEveryStaff its counterparts on the other lines and staves
// too. A false result means the staff or the anchor is gone and nothing was moved.
bool CScoreContext::MoveDraggedAnchor(const TScorePointer& pointer, bool bEveryStaff)
{
    if (!m_pStaff)
        return false;
    CChunkAnchor* pAnchor = m_pStaff->FindAnchorByKey(m_dragAnchorKey);
    if (!pAnchor)
        return false;
    m_painter.SetStaff(m_pStaff);
    const int nFine = m_painter.YToFinePosition(pointer.view.y, true, kMouseFineSelector);
    if (!bEveryStaff) {
        pAnchor->MoveTo(pointer.logical.x, nFine, m_pTransaction);
    } else if (m_pPart) {
        // Lines not drawn yet have no anchors: every line of the part is laid out first.
        m_pPart->ForEachLine([](CZAVSystem& line) { line.LayoutStaves(false); });
        m_pPart->ForEachLine([&](CZAVSystem& line) {
            for (int s = 0; s < line.GetStaffCount(); ++s)
                if (CZAVStaff* pStaff = line.GetStaff(s)) {
                    // Anchors are built before the lookup, which goes by kind and handle id
                    // instead of the full key. Staves without a matching anchor are passed over,
                    // and the others get the same x and height.
                    pStaff->BuildAnchors();
                    if (CChunkAnchor* pLike
                        = pStaff->FindAnchorOfKind(m_dragAnchorKey.nKind, m_dragAnchorKey.nHandleId))
                        pLike->MoveTo(pointer.logical.x, nFine, m_pTransaction);
                }
        });
    }
    // Spanners are laid out again on all staves because their ends may rest on what has just
    // moved. The lines are redrawn after that, from the new positions.
    if (m_pPart && m_pPart->GetSystemManager())
        for (CStaff* pStaff : m_pPart->GetSystemManager()->GetStaves())
            pStaff->LayoutSpanners();
    if (bEveryStaff && m_pPart)
        m_pPart->ForEachLine([](CZAVSystem& line) { line.Invalidate(); });
    if (m_pLine)
        m_pLine->LayoutStaves(false);
    return true;
}

// Sets or clears the flipped bit of the palette's mode from the pointer's height, so the tool
// shows the stem a click would give. OnMouseMove calls it while no drag is running.
void CScoreContext::FollowStemDirection(const TScorePointer& pointer)
{
    CPaletteManager& palette = CPaletteManager::GetInstance();
    const unsigned mode = palette.GetMode();
    if (!m_pStaff || (mode & (PALETTE_MODE_HAND | PALETTE_MODE_ZOOM)))
        return;
    m_painter.SetStaff(m_pStaff);
    // Above the middle line a new note's stem points down, unless the palette reverses stems.
    const bool bBelowMiddle
        = m_painter.YToStaffPosition(pointer.view.y, false, kMouseStaffSelector) < kMouseMiddleLine;
    // The flag is cleared when exactly one of the two conditions holds. Above the middle line
    // without reversal both are false, so the bit is set; with reversal they differ and it is
    // cleared. A pointer exactly on the middle line counts as above.
    const bool bReversed = (mode & PALETTE_MODE_STEM_REVERSED) != 0;
    const unsigned wanted
        = bBelowMiddle != bReversed ? mode & ~PALETTE_MODE_STEM_FLIPPED : mode | PALETTE_MODE_STEM_FLIPPED;
    // Without this return the tool state would be refreshed on each mouse move.
    if (wanted == mode)
        return;
    palette.SetMode(wanted);
    if (m_pView)
        m_pView->RefreshToolState(true);
}

// Remembers the pointer and starts the autoscroll timer when it is outside the window. The timer
// is killed first, so moving back inside stops the scrolling. OnTimer reads the position from
// m_press, which is why that is stored even when no view exists.
void CScoreContext::FollowRubberBand(const TScorePointer& pointer)
{
    m_press = pointer;
    if (!m_pView)
        return;
    const CRect client = m_pView->GetViewClientRect();
    const CPoint scroll = m_pView->GetViewScrollPosition();
    const CPoint window(pointer.view.x - scroll.x, pointer.view.y - scroll.y);
    m_pView->KillViewTimer(AUTOSCROLL_TIMER);
    // The vertical limits lie slightly inside the window. With a client area from 0 to 600, a y of
    // 0 or of 599 already starts the timer, while horizontally the pointer has to pass the edge.
    // An empty client area starts nothing.
    if (!client.IsRectEmpty()
        && (window.x < client.left || window.x > client.right || window.y < client.top + 1
            || window.y > client.bottom - 2))
        m_pView->SetViewTimer(AUTOSCROLL_TIMER, 0);
}

// Continues the gesture named by m_nDragState. In the drags that draw or move something, m_press
// holds the previous pointer, so each move covers just the piece since the last one.
bool CScoreContext::OnMouseMove(const CPoint& viewPoint, UINT nFlags)
{
    const bool bPlaying = MouseIsPlaying(m_pScore);
    if (m_pTextEditor) {
        m_pTextEditor->OnMouseMove(viewPoint, nFlags);
        return (nFlags & kMouseLeftFlag) != 0;
    }
    EnsureSynced();
    const TScorePointer pointer = PointerAt(viewPoint);
    UpdateNoteCursor(viewPoint);
    switch (m_nDragState) {
    // No drag is running, so this is the hover path. The page is switched before the hit test, and
    // the stem direction is updated after it, once the staff under the pointer is known.
    case DRAG_NONE: {
        m_press = pointer;
        const bool bPageChanged = SwitchPageAt(pointer);
        const bool bHit = HitTest(pointer, false, (nFlags & kMouseAdditiveFlags) ? 1 : 0);
        FollowStemDirection(pointer);
        return bPageChanged || bHit;
    }
    case DRAG_ANCHOR:
    case DRAG_ANCHOR_ALL: {
        m_press = pointer;
        if (bPlaying)
            return false;
        if (!MoveDraggedAnchor(pointer, m_nDragState == DRAG_ANCHOR_ALL))
            return false;
        if (m_nDragState == DRAG_ANCHOR && m_pStaff && !m_pStaff->FindAnchorByKey(m_dragAnchorKey)) {
            // The move re-created the anchor under another key: the drag cannot follow it.
            OnLButtonUp(viewPoint);
        }
        return true;
    }
    case DRAG_VELOCITY: {
        if (!m_pStaff)
            return false;
        m_painter.SetStaff(m_pStaff);
        const int nLeft = m_pStaff->GetLeft();
        // Both ends of the stroke are measured from the staff's left edge. m_press moves on only
        // after the call, because it supplies the starting end.
        const bool bChanged = m_pStaff->DragVelocities(m_pTransaction, m_press.logical.x - nLeft,
            m_painter.YToFinePosition(m_press.view.y, true, kMouseFineSelector), pointer.logical.x - nLeft,
            m_painter.YToFinePosition(pointer.view.y, true, kMouseFineSelector));
        m_press = pointer;
        return bChanged;
    }
    case DRAG_TEMPO: {
        if (!m_pStaff)
            return false;
        const int nLeft = m_pStaff->GetLeft();
        const int x0 = m_press.logical.x - nLeft;
        // Points left of the staff are drawn as if they were at its edge.
        const int x1 = std::max(0, pointer.logical.x - nLeft);
        // A purely vertical move leaves m_press where it was. The next stroke then still starts
        // from the earlier point and takes its height, since DrawTempoCurve is given the height of
        // m_press and not of the pointer.
        if (x1 == x0)
            return false;
        m_painter.SetStaff(m_pStaff);
        const bool bChanged = DrawTempoCurve(x0, TempoBandPosition(m_press.view.y), x1);
        m_press = pointer;
        return bChanged;
    }
    case DRAG_SELECT:
    case DRAG_SELECT_MEASURES:
    case DRAG_SPANNER: {
        FollowRubberBand(pointer);
        // The selection is collected from scratch on each move, so objects the band has left drop
        // out by themselves.
        auto pNew = std::make_unique<CScoreSelection>();
        const int nTool = CPaletteManager::GetInstance().GetSelectedTool();
        const bool bStaffBand = m_nDragState == DRAG_SPANNER
            && std::find(std::begin(kMouseStaffBandTools), std::end(kMouseStaffBandTools), nTool)
                != std::end(kMouseStaffBandTools);
        TScorePointer band = pointer;
        if (m_pRubberBand)
            m_pRubberBand->Extend({ band.view, band.logical });
        RedrawRubberBand();
        if (bStaffBand && m_pStaff) {
            pNew->AttachRectangle(m_pRubberBand.get());
            const CPaletteManager& palette = CPaletteManager::GetInstance();
            m_pStaff->SelectObjectsInRect(*pNew, m_painter, palette.GetMode() & PALETTE_MODE_MASK, nTool, 0);
        } else if (m_nDragState == DRAG_SELECT_MEASURES) {
            SelectInRubberBand(*pNew);
            // Repainting waits for the timer instead of happening in the move. OnTimer kills the
            // timer at its first tick, so one setting gives one repaint.
            if (m_pView)
                m_pView->SetViewTimer(MEASURE_REPAINT_TIMER, kMouseMeasureRepaintMs);
        } else {
            // The release takes the pending selection over whole, so the objects kept by an
            // additive drag have to be in it already.
            if ((nFlags & kMouseAdditiveFlags) && m_pSelection)
                for (CDrawnObject* pKept : m_pSelection->GetObjects())
                    pNew->AddObject(pKept);
            SelectInRubberBandByTool(*pNew, (nFlags & kMouseAdditiveFlags) != 0);
        }
        // Objects no longer covered lose their marks before the new ones are marked. This must
        // come before m_pPending is replaced, as the old selection is needed for the comparison.
        if (m_pPending) {
            if (auto pGone = m_pPending->Difference(*pNew))
                pGone->Highlight(*this, false);
        }
        pNew->Highlight(*this, true);
        m_pPending = std::move(pNew);
        return false;
    }
    case DRAG_ZOOM_BAND:
        FollowRubberBand(pointer);
        if (m_pRubberBand)
            m_pRubberBand->Extend({ pointer.view, pointer.logical });
        RedrawRubberBand();
        return false;
    default:
        m_press = pointer;
        return false;
    }
}

// Finishes the gesture and leaves no drag state, autoscroll timer or undo group behind.
// OnMouseMove also calls it when a dragged anchor can no longer be found, so it may run while the
// button is still down.
void CScoreContext::OnLButtonUp(const CPoint& /*viewPoint*/)
{
    const bool bPlaying = MouseIsPlaying(m_pScore);
    EnsureSynced();
    const int nState = m_nDragState;
    // The selection is rebuilt while the band still exists, because with nothing pending it is
    // read from the band. The band is released further down.
    if (nState == DRAG_SELECT || nState == DRAG_SPANNER)
        RebuildSelection(true, false);
    if (nState == DRAG_SELECT) {
        if (m_pSelection)
            m_pSelection->MarkSelected();
        EnsureSynced();
        m_pRubberBand.reset();
        ClearPartHighlights();
    }
    if (nState == DRAG_SPANNER && !bPlaying
        && (CPaletteManager::GetInstance().GetMode() & PALETTE_MODE_INSERT) && m_pSelection)
        FinishDraggedSymbol();
    if (nState == DRAG_ZOOM_BAND) {
        if (m_pView && m_pRubberBand)
            m_pView->ZoomToBand(*m_pRubberBand);
        EnsureSynced();
        m_pRubberBand.reset();
    }
    // Skipped when playback has started meanwhile or the group is already closed. The
    // EndOpenGroups call at the end still closes a group left open by the skipped case.
    if ((nState == DRAG_ANCHOR || nState == DRAG_ANCHOR_ALL) && !bPlaying && m_pTransaction
        && m_pTransaction->GetGroupDepth() > 0) {
        if (m_pPart)
            m_pPart->Reformat();
        EnsureSynced();
        // The line keeps the widths the drag gave it, and the moved notes take their voices' order.
        if (m_pLine)
            m_pLine->FreezeWidths(m_pTransaction);
        // The widths and the voice order are settled before EndGroup, so that undoing the nudge
        // takes them back along with the move.
        ReorderPartVoices();
        ClearPartHighlights();
        m_pTransaction->EndGroup();
        EnsureSynced();
    }
    if (nState == DRAG_VELOCITY || nState == DRAG_TEMPO) {
        // The state is reset and the group closed before the relayout, so the layout runs with the
        // drag already over.
        m_nDragState = DRAG_NONE;
        EndOpenGroups();
        if (nState == DRAG_TEMPO) {
            InvalidatePageLines();
            if (m_pPart)
                m_pPart->Reformat();
            if (!EnsureSynced())
                EnsureSynced();
        } else {
            EnsureSynced();
        }
    }
    if (m_pView)
        m_pView->KillViewTimer(AUTOSCROLL_TIMER);
    m_nDragState = DRAG_NONE;
    m_pNoteCursor->SetPreviousSkip(3);
    EndOpenGroups();
}

// Starts the second button's gestures. With a text editor open the press is ignored, because
// OnRButtonUp deals with the editor. Zooming out is only noted here and carried out at the
// release.
void CScoreContext::OnRButtonDown(const CPoint& viewPoint, UINT nFlags)
{
    const bool bPlaying = MouseIsPlaying(m_pScore);
    if (m_pTextEditor)
        return;
    const TScorePointer pointer = PointerAt(viewPoint);
    SwitchPageAt(pointer);
    HitTest(pointer, false, 0);
    if (!m_pStaff || IsControllerEditing())
        return;
    m_nDragState = DRAG_NONE;
    m_pNoteCursor->SetPreviousSkip(1);
    const unsigned mode = CPaletteManager::GetInstance().GetMode();
    if ((mode & PALETTE_MODE_INSERT) && !bPlaying)
        ApplyPaletteTool({ pointer.view, pointer.logical, 0 }, false);
    if (mode & PALETTE_MODE_ZOOM) {
        m_nDragState = DRAG_ZOOM_OUT;
        m_press = pointer;
    }
    if (!(mode & PALETTE_MODE_SELECT))
        return;
    m_nDragState = DRAG_SELECT_MEASURES;
    if (m_pSelection && !(nFlags & kMouseControlFlag))
        ClearSelection(true);
    m_nDragState = DRAG_SELECT_MEASURES;
    EnsureSynced();
    ClearMeasureMarks();
    BeginRubberBand(pointer);
    m_press = pointer;
    // With nothing pending, RebuildSelection reads the band that has just begun. A right click
    // without a move thus already selects by the point pressed.
    m_pPending.reset();
    RebuildSelection(false, true);
    if (m_pView) {
        m_pView->InvalidateView();
        m_pView->SetViewTimer(MEASURE_REPAINT_TIMER, kMouseMeasureRepaintMs);
    }
}

// Completes a zoom out or a measure band. With a text editor open, a release inside it opens the
// style choice and one outside ends the edit.
void CScoreContext::OnRButtonUp(const CPoint& viewPoint)
{
    EnsureSynced();
    if (m_pTextEditor) {
        if (m_pTextEditor->OnLButtonDown(viewPoint, true))
            ChooseTextEditorStyle();
        else
            EndTextEdit(true);
        return;
    }
    const int nState = m_nDragState;
    if (nState == DRAG_ZOOM_OUT && m_pView)
        m_pView->ZoomAround(kMouseZoomOutFactor, ViewToLogical(viewPoint));
    if (nState == DRAG_SELECT || nState == DRAG_SELECT_MEASURES) {
        CScoreSelection& selection = MakeSelection();
        selection.ClearObjects();
        selection.ClearChunks();
        selection.ClearMeasures();
        // What the moves collected is thrown away, so the final selection is read from the band as
        // it stands now. The band is released after that.
        m_pPending.reset();
        RebuildSelection(false, true);
        EnsureSynced();
        m_pRubberBand.reset();
        ClearPartHighlights();
    }
    if (m_pView) {
        // Both timers are stopped here so that no tick follows for a band that is gone.
        m_pView->KillViewTimer(AUTOSCROLL_TIMER);
        m_pView->KillViewTimer(MEASURE_REPAINT_TIMER);
        m_pView->InvalidateView();
    }
    m_nDragState = DRAG_NONE;
    m_pNoteCursor->SetPreviousSkip(3);
    EndOpenGroups();
}

// Treats leaving as a move to (-1, -1) with no buttons or keys, so the hover path updates the
// cursor, the page and the hit test for a point off the score.
bool CScoreContext::OnMouseLeave()
{
    EnsureSynced();
    ClearPartHighlights();
    return OnMouseMove(CPoint(-1, -1), 0);
}

// Fret entry is handled before the view is checked, since ending it needs no view.
void CScoreContext::OnTimer(UINT_PTR nId)
{
    if (nId == FRET_ENTRY_TIMER) {
        EndFretEntry();
        return;
    }
    if (!m_pView)
        return;
    if (nId == MEASURE_REPAINT_TIMER) {
        m_pView->InvalidateView();
        m_pView->KillViewTimer(MEASURE_REPAINT_TIMER);
        return;
    }
    if (nId != AUTOSCROLL_TIMER)
        return;
    const CRect client = m_pView->GetViewClientRect();
    const CPoint scroll = m_pView->GetViewScrollPosition();
    const CPoint window(m_press.view.x - scroll.x, m_press.view.y - scroll.y);
    CPoint wish;
    // Scrolls by half the distance to the edge, so it speeds up as the pointer moves away: 40
    // units outside gives a step of 20. Integer division turns 1 unit outside into 0, which does
    // not scroll.
    if (window.x < client.left)
        wish.x = (window.x - client.left) / 2;
    else if (window.x > client.right)
        wish.x = (window.x - client.right) / 2;
    if (window.y < client.top)
        wish.y = (window.y - client.top) / 2;
    else if (window.y > client.bottom)
        wish.y = (window.y - client.bottom) / 2;
    if (wish == CPoint())
        return;
    // The view reports how far it really moved, and that amount shifts the press point. At the end
    // of the scroll range it is zero and the band stays as it is.
    const CPoint moved = m_pView->ScrollViewsBy(wish);
    if (moved == CPoint())
        return;
    MovePressPoint(moved);
    m_pView->InvalidateView();
    // The band's corner stays inside the window; the press point itself stays where the pointer
    // is, so the next tick scrolls on.
    CRect shown = client;
    // The client area is moved by the scroll position read after scrolling, which gives the
    // visible part in the same view coordinates as the press point.
    shown.OffsetRect(m_pView->GetViewScrollPosition());
    TScorePointer corner = m_press;
    DragRubberBand(m_press.view, corner, shown);
}

// Pastes at a barline or at the position of another chunk. When the target does not fit, the
// method returns before EndPasteMode, so the paste mode stays on for another click.
void CScoreContext::PasteAtObject(CChunk* pChunk, bool bReplace)
{
    if (!m_pClipboard)
        return;
    // A barline belongs to the bar columns beside it, not to a measure: the copied bars go in at
    // the column after it, or after the last column.
    if (auto* pBarline = dynamic_cast<CBarlineChunk*>(pChunk)) {
        const CSystem* pAfter = pBarline->GetSystemAfter();
        const CSystem* pBefore = pBarline->GetSystemBefore();
        CPart* pPart = pBarline->GetPart() ? pBarline->GetPart() : m_pPart;
        if ((!pAfter && !pBefore) || !pPart || !pPart->GetSystemManager())
            return;
        // If the barline has a column after it, the bars go in at that column's index. Otherwise
        // they go one past the column before it: after a last column with index 7 the index is 8.
        const int nBar = pAfter ? pAfter->GetIndex() : pBefore->GetIndex() + 1;
        m_pClipboard->PasteAtBarline(pPart->GetSystemManager(), nBar, m_pTransaction, bReplace);
    } else {
        auto* pMeasureChunk = dynamic_cast<CMeasureChunk*>(pChunk);
        CMeasure* pMeasure = pMeasureChunk ? pMeasureChunk->GetMeasure() : nullptr;
        if (!pMeasure)
            return;
        CEditGroup group(m_pTransaction, kMousePasteStep);
        m_pClipboard->PasteAtPosition(pMeasure, pMeasureChunk->GetPosition(), m_pTransaction, bReplace);
        if (m_pPart && m_pPart->GetSystemManager())
            m_pPart->GetSystemManager()->RelinkAllStaves();
    }
    if (m_pView)
        m_pView->EndPasteMode();
    for (int i = 0; i < 2; ++i) {
        if (m_pPart)
            m_pPart->Reformat();
        EnsureSynced();
    }
}

// The result tells the caller whether an open text editor took the paste.
bool CScoreContext::PasteIntoTextEditor()
{
    if (!m_pTextEditor)
        return false;
    m_pTextEditor->Paste();
    return true;
}

// Pastes into empty space, at the position under the pointer's x in the current staff. If no
// measure lies there, nothing is pasted and the paste mode stays on.
void CScoreContext::PasteAtPoint(const TScorePointer& pointer, bool bReplace)
{
    CMeasure* pMeasure = nullptr;
    int nOffset = 0;
    if (!m_pStaff || !m_pClipboard || !m_pStaff->MeasureAtX(pointer.logical.x, &pMeasure, &nOffset, false)
        || !pMeasure)
        return;
    {
        CEditGroup group(m_pTransaction, kMousePasteStep);
        m_pClipboard->PasteAtPosition(pMeasure, pMeasure->XToPosition(nOffset), m_pTransaction, bReplace);
    }
    if (m_pView)
        m_pView->EndPasteMode();
    for (int i = 0; i < 2; ++i) {
        if (m_pPart)
            m_pPart->Reformat();
        EnsureSynced();
    }
}

} // namespace qm
