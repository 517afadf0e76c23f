// CMidiPianoRoll's mouse: the keyboard's zoom handles and key preview, the program markers of the
// ruler, note edge and body drags, program-change moves, notes drawn with the right button and the
// rubber band. A left drag keeps one undo group open from the press to the release.
#include "editing/edittransaction.h"
#include "framework/docview/document.h"
#include "framework/windows/cursor.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midinote.h"
#include "midi/model/midipart.h"
#include "midi/model/midiscoretranscription.h"
#include "midi/model/midiservices.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "midi/ui/midimeasurerect.h"
#include "midi/ui/midipianoroll.h"
#include "midi/ui/midirect.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

namespace {

constexpr UINT_PTR kRollDragTimer = 2;
constexpr int kRollChangeVelocity = 44143;
constexpr int kRollChangeStart = 44152;
constexpr int kRollChangeDuration = 44153;
constexpr int kRollMoveNote = 44154;
constexpr int kRollAddNote = 44186;
constexpr int kRollDrawnVelocity = 85;
// The zone values are bits, one for each side of a note bar, and the body is all four together: 1
// + 2 + 4 + 8 = 15. BeginNoteDrag compares whole values, so a zone made of two sides starts no
// drag.
constexpr int kRollZoneLeft = 1;
constexpr int kRollZoneTop = 2;
constexpr int kRollZoneRight = 4;
constexpr int kRollZoneBottom = 8;
constexpr int kRollZoneBody = 15;

int ClampRollKey(int nKey)
{
    return std::clamp(nKey, 0, 127);
}

} // namespace

// --- Cursor ----------------------------------------------------------------------------------------

BOOL CMidiPianoRoll::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    // While a drag runs, the cursor stays as it is. A new hit test here would also change
    // m_pHotItem and m_nHotZone under the running gesture.
    if (m_bDragging || m_bBoundaryDrag)
        return TRUE;
    if (nHitTest != HTCLIENT || IsZoomMode())
        return CMidiViewBase::OnSetCursor(pWnd, nHitTest, message);
    SetCursorById(PianoRollCursorTest(GetMouseClientPoint()));
    return TRUE;
}

// The base test runs first and its result stands unless one of two places overrides it: the right
// quarter of the keyboard, where the row boundaries are corrected, and the ruler, where the
// program markers are tried. It has side effects beyond the cursor: it sets m_nRowBoundary, the
// hot item, event and zone that the press handlers read later.
int CMidiPianoRoll::PianoRollCursorTest(CPoint client)
{
    int nCursor = CursorTest(client);
    // A marker is painted in the ruler lane at its own scale, so the marker left behind is
    // repainted through its own client rectangle.
    if (auto* pOldMarker = dynamic_cast<CMidiPChRect*>(m_pPrevHotItem)) {
        const CRect area = GetMarkerClientRect(pOldMarker);
        InvalidateRect(&area, FALSE);
    }
    const int hw = m_nHHeaderOffset;
    const int rh = m_nVHeaderOffset;
    // In the right quarter of the keyboard the dividing line between two white keys with a black
    // one between them is the middle of the black key's row, not a row edge, so the handles are
    // moved there.
    if (client.x < hw && client.y > rh && client.x > hw * 3 / 4 && m_pTrack) {
        const int y = client.y + GetScrollPosition().y - rh;
        if (m_nRowBoundary <= 0) {
            for (int nKey = 127; nKey >= 0; --nKey) {
                if (!IsBlackKey(nKey))
                    continue;
                const int row = 127 - nKey;
                // u is the lower edge of the row and v half its height, so line is the middle. For
                // key 126 at scale 1, row is 1, u is 512, v is 128 and line is 384. A hit is at
                // most one pixel away from it.
                const double u = (row + 1) * double(kKeyUnits) * m_dYScale;
                const int v = int(kKeyUnits / 2 * m_dYScale);
                const int line = int(u) - v;
                if (y - 2 < line && line < y + 2) {
                    nCursor = IDC_SIZENS;
                    m_nRowBoundary = row + 1;
                    break;
                }
            }
        } else {
            // The base found a row edge: o is the row below it, with key 128 - o above the edge
            // and 127 - o below. The edge stays a handle only between two white keys. With o = 8
            // these are keys 120 and 119, C and B, and it stays; with o = 2 key 126 is black and
            // the handle is dropped, as it is at the keyboard's lower end, where below is -1.
            const int o = m_nRowBoundary;
            const int above = 128 - o;
            const int below = 127 - o;
            if (!(below < 0 || (!IsBlackKey(above) && !IsBlackKey(below)))) {
                m_nRowBoundary = -1;
                nCursor = IDC_ARROW;
            }
        }
    }
    if (!m_pHotItem && client.y <= rh && client.x > hw && GetTimeBase() == 1) {
        for (const auto& pLane : m_programLane) {
            for (CMidiRect* pItem : pLane->GetItems()) {
                const CRect box = GetMarkerClientRect(pItem);
                if (box.Height() <= 0 || client.y < box.top || client.y > box.bottom)
                    continue;
                const int axis = int((pItem->left + pLane->left) * m_dXScale) + hw - GetScrollPosition().x;
                const int half = int((pItem->bottom - pItem->top) * GetLaneScale()) / 2;
                // The marker is a triangle with its point at the bottom: the half width allowed
                // shrinks in step with the distance to the bottom edge. With a box 12 high and
                // half = 6, a mouse 6 above the bottom hits up to 3 pixels from the axis.
                // Multiplying instead of dividing keeps the test in whole numbers.
                if (std::abs(client.x - axis) * box.Height() > half * (box.bottom - client.y))
                    continue;
                m_pHotItem = pItem;
                m_pHotEvent = pItem->GetEvent();
                CMidiRect::Highlight(pItem, true);
                auto* pEvent = dynamic_cast<CMidiTrackEvent*>(pItem->GetEvent());
                // A marker on a track that can't be edited still becomes hot and shows its text,
                // but gets no body zone here and so no move cursor.
                if (pEvent && pEvent->GetTrack() && pEvent->GetTrack()->IsEditable()) {
                    m_nHotZone = kRollZoneBody;
                    nCursor = IDC_SIZEALL;
                }
            }
        }
        if (m_pHotItem) {
            ShowToolTip(GetItemText(m_pHotItem));
            const CRect area = GetMarkerClientRect(m_pHotItem);
            InvalidateRect(&area, FALSE);
        }
    }
    return nCursor;
}

// --- Key preview -----------------------------------------------------------------------------------

void CMidiPianoRoll::PreviewKeyAt(CPoint point)
{
    if (point.x >= m_nHHeaderOffset)
        return;
    // Each row is 256 units, with key 127 at the top: 600 units give row 2 and key 125. Negative
    // units are refused by their own test, because -100 / 256 is cut to row 0 and would pass as
    // key 127.
    const int units = ClientToUnits(point).y;
    const int row = units / kKeyUnits;
    int nKey = 127 - row;
    if (units < 0 || nKey < 0 || nKey > 127)
        return;
    // Right of a black key its row belongs to the white neighbours, the upper half to the key
    // above and the lower half to the key below. For key 126 in row 1 the middle is 384, so 300
    // units sound 127 and 450 sound 125.
    if (IsBlackKey(nKey) && point.x > m_nHHeaderOffset * 3 / 4)
        nKey = ClampRollKey(units <= row * kKeyUnits + kKeyUnits / 2 ? nKey + 1 : nKey - 1);
    // Mouse moves within one key end here, so a held key is not struck again. OnLButtonDown resets
    // the field to -1, which lets the first press always sound.
    if (nKey == m_nSoundingKey)
        return;
    m_nSoundingKey = nKey;
    PlayPreview(nKey, 2, m_pTrack ? m_pTrack->GetMainInstrument() : nullptr, true);
}

// --- Press -----------------------------------------------------------------------------------------

bool CMidiPianoRoll::CanStartEdit() const
{
    // BeginNoteDrag and BeginProgramDrag use m_pHotItem without a null check and rely on this test
    // having passed.
    return !IsZoomMode() && m_pHotItem && m_nHotZone != 0 && GetTimeBase() == 1 && m_pTrack
        && m_pTrack->IsEditable() && !IsShuttleOn() && !IsDragging();
}

void CMidiPianoRoll::OnLButtonDown(UINT nFlags, CPoint point)
{
    // A press on a zoom handle has a boundary set and is left to the base; only a press on the
    // keyboard away from the handles sounds a key.
    if (point.x < m_nHHeaderOffset && point.y > m_nVHeaderOffset && m_nRowBoundary < 0
        && m_nColumnBoundary < 0 && !IsZoomMode()) {
        m_bKeyPreview = true;
        m_nSoundingKey = -1;
        SetCapture();
        PreviewKeyAt(point);
        return;
    }
    if (CanStartEdit()) {
        if (dynamic_cast<CMidiPChRect*>(m_pHotItem)) {
            if (m_nHotZone == kRollZoneBody) {
                BeginProgramDrag(point);
                // The Begin methods may decline, so m_bDragging tells whether a drag really
                // started. If not, the press goes on to the base as an ordinary click.
                if (m_bDragging)
                    return;
            }
        } else if (dynamic_cast<CMidiNote*>(m_pHotItem->GetEvent())) {
            BeginNoteDrag(point);
            if (m_bDragging)
                return;
        }
    }
    CMidiViewBase::OnLButtonDown(nFlags, point);
}

void CMidiPianoRoll::BeginNoteDrag(CPoint point)
{
    int nKind = 0;
    switch (m_nHotZone) {
    case kRollZoneLeft:
        nKind = kRollChangeStart;
        break;
    case kRollZoneTop:
    case kRollZoneBottom:
        nKind = kRollChangeVelocity;
        break;
    case kRollZoneRight:
        nKind = kRollChangeDuration;
        break;
    case kRollZoneBody:
        nKind = kRollMoveNote;
        break;
    default:
        return;
    }
    auto* pNote = dynamic_cast<CMidiNote*>(m_pHotItem->GetEvent());
    // A tied note is dragged as a whole chain. The hot item is changed to the rectangle of the
    // first tied note, if this view has one, before the chain's bounds are taken as the drag's
    // starting corner.
    if (CMidiRect* pFirstItem = FindViewRect(pNote->GetFirstTied() ? pNote->GetFirstTied() : pNote))
        m_pHotItem = pFirstItem;
    BeginEventDrag(pNote, nKind, point, UnitsRectToClient(m_pHotItem->GetChainBounds()).TopLeft());
}

void CMidiPianoRoll::BeginProgramDrag(CPoint point)
{
    auto* pChange = dynamic_cast<CMidiProgramChange*>(m_pHotItem->GetEvent());
    CMidi* pMidi = GetMidi();
    if (!pChange || !pMidi)
        return;
    // With a score present, a program change that follows its instrument is not movable: it is
    // selected, the resume tick is set to its time, and no drag begins.
    if (pChange->FollowsInstrument() && pMidi->GetScore()) {
        pChange->SetRangeSelected();
        SetResumeTick(pChange->GetAbsTime2());
        UpdateAllMidiViews(kMidiHintSelection);
        return;
    }
    BeginEventDrag(pChange, kRollChangeStart, point, GetMarkerClientRect(m_pHotItem).TopLeft());
}

// Starts drawing a note on an empty spot of an editable track. The drag state is filled in by
// hand, since there is no event yet for BeginEventDrag, and the null m_pDragNote and m_pDragEvent
// mark that for the move and release handlers. No undo group is open during the drawing;
// AddDrawnNote opens it.
void CMidiPianoRoll::OnRButtonDown(UINT nFlags, CPoint point)
{
    if (m_pHotItem || GetTimeBase() != 1 || !m_pTrack || !m_pTrack->IsEditable() || IsZoomMode()
        || IsShuttleOn() || IsDragging()) {
        CMidiViewBase::OnRButtonDown(nFlags, point);
        return;
    }
    // Both ends start at the same tick, not under 0, so a click without a move has no length and
    // OnRButtonUp adds nothing.
    m_nAnchorTick = m_nCurrentTick = std::max(SnapTime(ClientToUnits(point).x, 0), 0);
    m_nNewNoteKey = ClampRollKey(KeyAtY(point.y));
    m_nDragKind = kRollAddNote;
    m_dragStart = m_dragCurrent = point;
    m_grabOffset = CPoint(0, 0);
    m_bDragging = true;
    m_pDragNote = nullptr;
    m_pDragEvent = nullptr;
    m_nOppositeTick = 0;
    m_bFirstMove = true;
    SetCapture();
    ShowToolTip(CString());
    SetTimer(kRollDragTimer, 0);
}

// --- Move ------------------------------------------------------------------------------------------

void CMidiPianoRoll::OnMouseMove(UINT nFlags, CPoint point)
{
    m_lastMouse = point;
    if (m_bKeyPreview) {
        PreviewKeyAt(point);
    } else if (m_bDragging) {
        Invalidate(FALSE);
        if (m_nDragKind == kRollAddNote)
            DragNewNote(point);
        else if (m_pDragNote)
            DragNote(point);
        else if (m_pDragEvent)
            DragProgramChange(point);
        // Updated after the drag handler, which therefore still sees the previous point and
        // whether this is the first move. The base's handler runs afterwards in every case.
        m_dragCurrent = point;
        m_bFirstMove = false;
    }
    CMidiViewBase::OnMouseMove(nFlags, point);
}

// Velocity drags are finished here; the other kinds end in DragNoteTime, a move after its key has
// been changed. The auto-scroll delta is taken off the point used for the time.
void CMidiPianoRoll::DragNote(CPoint point)
{
    CMidiNote* pNote = m_pDragNote;
    CMidiRect* pItem = FindViewRect(pNote);
    if (!pItem)
        return;
    const CSize D = GetAutoScrollDelta(point);
    const CPoint shifted(point.x - D.cx, point.y - D.cy);
    if (m_nDragKind == kRollChangeVelocity) {
        const int t = GetTimeBase() == 1 ? pNote->GetWrittenVelocity() : pNote->GetVelocity();
        // The change is the distance since m_dragStart in row units, upwards positive: from y 200
        // to 190 at scale 0.5 gives 20, so velocity 80 becomes 100 by the top edge and 60 by the
        // bottom edge.
        const int delta = int((m_dragStart.y - point.y) / m_dYScale);
        const int wanted = m_nDragZone == kRollZoneBottom ? t - delta : t + delta;
        const int v = std::clamp(wanted, 0, 127);
        // The start moves along only while the value is within 0 to 127, as each step is added to
        // the velocity already reached. After a clamp it stays, so the value leaves the limit only
        // once the mouse is back past that point.
        if (v == wanted)
            m_dragStart = point;
        if (v != t) {
            pNote->SetVelocityOnly(GetTransaction(), v);
            // The measure is rendered anew before the views are told to repaint, so that they draw
            // the changed bar.
            if (CMidiMeasure* pMeasure = pNote->GetMeasure()) {
                pMeasure->Invalidate(false);
                pMeasure->FlushRendering(true);
            }
            UpdateAllMidiViews(kMidiHintAll);
        }
        return;
    }
    if (m_nDragKind == kRollMoveNote) {
        const int nKey = ClampRollKey(KeyAtY(point.y));
        if (nKey != pNote->GetKey()) {
            if (!ChangeDraggedKey(nKey))
                return;
            // Changing the key may replace the note's rectangle, so the item is fetched again
            // before its bounds are read below.
            pItem = m_pHotItem;
        }
    }
    CRect R = pItem->GetChainBounds();
    DragNoteTime(shifted, R);
}

// Only the feedback marker and m_nCurrentTick change here; the event keeps its time during the
// drag. The tick is never under 0, and the marker's left edge is held at the header column.
void CMidiPianoRoll::DragProgramChange(CPoint point)
{
    CMidiRect* pItem = FindViewRect(m_pDragEvent);
    if (!pItem)
        return;
    const CSize D = GetAutoScrollDelta(point);
    const int t
        = std::max(SnapTime(ClientToUnits(CPoint(point.x - D.cx, point.y - D.cy)).x, m_nAnchorTick), 0);
    CRect marker = GetMarkerClientRect(pItem);
    const int half = marker.Width() / 2;
    const int x = UnitsToClient(CPoint(t, 0)).x;
    marker.left = std::max(x - half, m_nHHeaderOffset);
    marker.right = x + half;
    SetClientDragFeedback(marker, CRect(), true, D);
    m_nCurrentTick = t;
}

void CMidiPianoRoll::DragNewNote(CPoint point)
{
    const CSize D = GetAutoScrollDelta(point);
    const CPoint shifted(point.x - D.cx, point.y - D.cy);
    m_nNewNoteKey = ClampRollKey(KeyAtY(shifted.y));
    const int t = std::max(SnapTime(ClientToUnits(shifted).x, m_nAnchorTick), 0);
    // The feedback fills the whole row of the key: key 60 starts at 67 * 256 = 17152. The lower
    // tick is taken as the left side, so drawing leftwards from the anchor works as well.
    const int top = (127 - m_nNewNoteKey) * kKeyUnits;
    SetDragFeedback(
        CRect(std::min(m_nAnchorTick, t), top, std::max(m_nAnchorTick, t), top + kKeyUnits), CRect(), D);
    m_nCurrentTick = t;
}

// --- Release ---------------------------------------------------------------------------------------

void CMidiPianoRoll::OnLButtonUp(UINT nFlags, CPoint point)
{
    KillTimer(kRollDragTimer);
    // The key preview comes first because it took the capture without starting a drag; it must
    // stop the sound and release the capture itself.
    if (m_bKeyPreview) {
        m_bKeyPreview = false;
        m_nSoundingKey = -1;
        StopPreview();
        ReleaseCapture();
        return;
    }
    if (!m_bDragging || !m_pDragEvent) {
        CMidiViewBase::OnLButtonUp(nFlags, point);
        return;
    }
    CommitEventDrag();
}

void CMidiPianoRoll::OnRButtonUp(UINT nFlags, CPoint point)
{
    KillTimer(kRollDragTimer);
    if (!m_bDragging || m_nDragKind != kRollAddNote || m_pDragNote) {
        CMidiViewBase::OnRButtonUp(nFlags, point);
        return;
    }
    // Without a length no note is made, but EndEventDrag runs either way to finish the gesture.
    if (m_pTrack && m_pTrack->IsEditable()
        && std::min(m_nAnchorTick, m_nCurrentTick) < std::max(m_nAnchorTick, m_nCurrentTick))
        AddDrawnNote();
    EndEventDrag();
}

// Needs a track and two different ticks, which OnRButtonUp has checked. The document and part are
// tested before the group opens, so the early return leaves no group behind; from BeginGroup on,
// every path reaches EndGroup, even when no note could be inserted.
void CMidiPianoRoll::AddDrawnNote()
{
    CMidi* pMidi = GetMidi();
    CEditTransaction* pTransaction = GetTransaction();
    if (!pMidi || !m_pPart)
        return;
    const int s = std::min(m_nAnchorTick, m_nCurrentTick);
    const int e = std::max(m_nAnchorTick, m_nCurrentTick);
    pMidi->RangeDeselectAll(true);
    if (pTransaction)
        pTransaction->BeginGroup(kRollAddNote);
    // Done with the note's end tick and before the measure is looked up, so that the lookup sees
    // the part's systems as they are after this call.
    m_pPart->InsertSystemAt(pTransaction, e, true);
    CMidiMeasure* pMeasure = m_pTrack->GetMeasureAt(s, false);
    CMidiNote* pNew = nullptr;
    // On a staff-linked track the note is drawn on the MIDI side only and then written into the
    // score inside the group, which makes the score's change the undo step.
    const bool bLinked = m_pTrack->GetStaff() && pMidi->GetScore();
    CEditTransaction* pEdit = bLinked ? nullptr : pTransaction;
    if (pMeasure && pMeasure->GetSystem()) {
        CMidiInstrument* pInstrument = bLinked ? nullptr : InstrumentForNewEvent(*m_pTrack, s);
        // An unlinked track with no instrument for this tick gets a new one on the first enabled
        // port, or on port -1 without MIDI services.
        if (!pInstrument && !bLinked) {
            IMidiServices* pServices = GetMidiServices();
            const int nPort = pServices ? pServices->GetFirstEnabledPort() : -1;
            pInstrument = CMidiInstrument::Insert(pTransaction, pMidi, 0, nPort, GetVoice(), false, false);
            if (pInstrument)
                pInstrument->SetTranspose(0);
        }
        // The start is passed relative to the measure's system: tick 8000 in a system starting at
        // 7680 gives 320.
        pNew = CMidiNote::Insert(pEdit, pMeasure, pInstrument, int(s - pMeasure->GetSystem()->GetStartTime()),
            e - s, m_nNewNoteKey, kRollDrawnVelocity);
        if (pNew) {
            // The inserted note may be a chain of tied notes, and each of them is given the voice,
            // reduced to 0 to 3: voice 5 is stored as 1.
            for (CMidiNote* p = pNew; p; p = p->GetTieNext())
                p->SetStoredVoice(GetVoice() % 4);
        }
    }
    if (pNew && bLinked) {
        std::vector<CMidiMeasure*> measures;
        // The measures are collected while the drawn note still exists. After that pNew is
        // cleared, so a linked note is not selected below through a pointer the retranscription
        // may have made stale.
        CollectTieMeasures(pNew, measures);
        // The drawn note is re-made from the score.
        pNew = nullptr;
        RetranscribeMeasures(measures, pTransaction);
        pMidi->ReformatScore();
    }
    if (pTransaction)
        pTransaction->EndGroup();
    if (pNew)
        pNew->SetRangeSelected();
    UpdateAllMidiViews(kMidiHintAll);
}

// --- Rubber band -----------------------------------------------------------------------------------

void CMidiPianoRoll::SelectInRect(const CRect& rect)
{
    if (!m_pTrack)
        return;
    // The old selection is cleared throughout the document, not just in this track, before the
    // base selects what the band covers. Without a track the selection stays as it was.
    if (CMidi* pMidi = GetMidi())
        pMidi->RangeDeselectAll(true);
    CMidiViewBase::SelectInRect(rect);
}

} // namespace qm
