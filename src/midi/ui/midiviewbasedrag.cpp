// CMidiViewBase's note editing shared by the piano roll and the overview: event drags (the undo
// group from the press to the release, snapped outlines while moving, key changes at once, the
// commit of the time change at the release), tie links between items, and snapping selections.
#include "editing/edittransaction.h"
#include "framework/docview/document.h"
#include "midi/model/midi.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midinote.h"
#include "midi/model/midipart.h"
#include "midi/model/midiscoretranscription.h"
#include "midi/model/midisnap.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "midi/playback/sequencer/midiplayback.h"
#include "midi/ui/midirect.h"
#include "midi/ui/midiviewbase.h"
#include "shell/quavermont4doc.h"

#include <algorithm>

namespace qm {

namespace {

// Edits notes and events by dragging, and snaps selected ones to the grid. BeginEventDrag opens
// the undo group and stores the event, its anchor and its opposite end; DragNoteTime then only
// moves an outline and remembers the tick, while ChangeDraggedKey writes the key at once.
// CommitEventDrag writes the remembered tick, closes the group and calls EndEventDrag.
// EndEventDrag clears the shared drag state but not the group, so whoever ends a drag must close
// the group as well. Snapping runs in a group of its own.
constexpr UINT_PTR kEventDragTimer = 2;
constexpr int kDragChangeStart = 44152;
constexpr int kDragChangeDuration = 44153;
constexpr UINT kSnapNotesGroupId = 44198;

} // namespace

CEditTransaction* CMidiViewBase::GetTransaction()
{
    CMidi* pMidi = GetMidi();
    return pMidi ? pMidi->GetEditContext() : nullptr;
}

void CMidiViewBase::UpdateAllMidiViews(int nHint)
{
    if (CDocument* pDocument = GetDocument())
        pDocument->UpdateAllViews(nullptr, nHint, nullptr);
}

void CMidiViewBase::PlayPreview(int nKey, int nDuration, CMidiInstrument* pInstrument, bool bHold)
{
    if (CMidiPlayback* pPlayback = CMidiPlayback::GetInstance())
        pPlayback->PlayNotePreview(nKey, nDuration, pInstrument, bHold);
}

void CMidiViewBase::StopPreview()
{
    if (CMidiPlayback* pPlayback = CMidiPlayback::GetInstance())
        pPlayback->StopNotePreview();
}

void CMidiViewBase::BeginEventDrag(CMidiTrackEvent* pEvent, int nKind, CPoint point, CPoint corner)
{
    auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
    // A tied note is dragged as a whole, so the first piece stands for the chain; pEvent must
    // follow it because the times below are read from pEvent.
    if (pNote && pNote->GetFirstTied())
        pNote = pNote->GetFirstTied();
    if (pNote)
        pEvent = pNote;
    m_nDragKind = nKind;
    m_nDragZone = m_nHotZone;
    m_dragStart = m_dragCurrent = point;
    m_grabOffset = CPoint(point.x - corner.x, point.y - corner.y);
    if (CEditTransaction* pTransaction = GetTransaction())
        pTransaction->BeginGroup(UINT(nKind));
    m_pDragNote = pNote;
    m_pDragEvent = pEvent;
    m_bDragging = true;
    m_bFirstMove = true;
    const int nTimeBase = GetTimeBase();
    const int s = nTimeBase == 1 ? pEvent->GetAbsTime2() : pEvent->GetAbsTime();
    const int d = pNote ? int(pNote->GetTiedDuration(nTimeBase)) : 0;
    // The current tick is the one being dragged, the opposite tick the one it must not reach. For
    // a note at 480 with a tied duration of 240, a duration drag starts with 720 and 480, the
    // other kinds with 480 and 720. An event that is not a note counts as having no length.
    if (nKind == kDragChangeDuration) {
        m_nCurrentTick = s + d;
        m_nOppositeTick = s;
    } else {
        m_nCurrentTick = s;
        m_nOppositeTick = s + d;
    }
    m_nAnchorTick = m_nCurrentTick;
    SetCapture();
    ShowToolTip(CString());
    // This id equals the auto-scroll timer's id in the mouse code, so OnTimer answers it by
    // repeating the mouse move while there is something to scroll, and killing either timer kills
    // both.
    SetTimer(kEventDragTimer, 0);
}

// Works out the tick for the pointer and keeps it in m_nCurrentTick for CommitEventDrag; the model
// is not touched here, only the outline R.
void CMidiViewBase::DragNoteTime(CPoint shifted, CRect& R)
{
    if (m_nDragKind == kDragChangeStart) {
        int t = std::max(SnapTime(ClientToUnits(shifted).x, m_nAnchorTick), 0);
        // A start that reaches the end falls back to the last accepted tick, so the note keeps a
        // positive length: with the end at 720 and the last start at 600, a snapped 720 leaves
        // 600.
        if (t >= m_nOppositeTick)
            t = m_nCurrentTick;
        R.left = t;
        m_nCurrentTick = t;
    } else if (m_nDragKind == kDragChangeDuration) {
        const int t = SnapTime(ClientToUnits(shifted).x, m_nAnchorTick);
        const int nEnd = t > m_nOppositeTick ? t : m_nCurrentTick;
        R.right = nEnd;
        m_nCurrentTick = nEnd;
    } else {
        // A move follows the item's corner, not the pointer, or the note would jump by the grab
        // offset at the first move; shifting R by t - R.left keeps its width.
        const CPoint corner(shifted.x - m_grabOffset.x, shifted.y - m_grabOffset.y);
        const int t = std::max(SnapTime(ClientToUnits(corner).x, m_nAnchorTick), 0);
        R.OffsetRect(t - R.left, 0);
        m_nCurrentTick = t;
    }
    SetDragFeedback(R, CRect(), GetAutoScrollDelta(m_lastMouse));
}

// Writes the key straight into the group BeginEventDrag opened. The measure is flushed first, then
// the views are updated, and only then is the note's item looked up.
bool CMidiViewBase::ChangeDraggedKey(int nKey)
{
    CMidiNote* pNote = m_pDragNote;
    CEditTransaction* pTransaction = GetTransaction();
    const int nVelocity = GetTimeBase() == 1 ? pNote->GetWrittenVelocity() : pNote->GetVelocity();
    pNote->SetKeyVelocity(pTransaction, nKey, nVelocity);
    if (CMidiMeasure* pMeasure = pNote->GetMeasure()) {
        pMeasure->Invalidate(false);
        pMeasure->FlushRendering(true);
    }
    PlayPreview(nKey, pNote->GetDuration2() / 2, pNote->GetInstrument(), false);
    UpdateAllMidiViews(kMidiHintAll);
    // The update may have replaced the note's item, so the hot item is set anew. A note without an
    // item ends the drag with its group closed, and the caller must then leave the drag state
    // alone.
    CMidiRect* pItem = FindViewRect(pNote);
    if (!pItem) {
        if (pTransaction)
            pTransaction->EndGroup();
        EndEventDrag();
        return false;
    }
    m_pHotItem = pItem;
    m_bFirstMove = true;
    return true;
}

void CMidiViewBase::CommitEventDrag()
{
    // The old selection goes first, so that an event whose time did not change can be selected
    // alone afterwards.
    if (CMidi* pMidi = GetMidi())
        pMidi->RangeDeselectAll(true);
    CMidiTrackEvent* pEvent = m_pDragEvent;
    const bool bChanged = ChangeEventTime(pEvent, UINT(m_nDragKind), m_nCurrentTick);
    if (CEditTransaction* pTransaction = GetTransaction())
        pTransaction->EndGroup();
    // A release that changed no time counts as a click on the event: it is selected and the resume
    // marker goes to its start.
    if (!bChanged) {
        pEvent->SetRangeSelected();
        SetResumeTick(GetTimeBase() == 1 ? pEvent->GetAbsTime2() : pEvent->GetAbsTime());
    }
    EndEventDrag();
    UpdateAllMidiViews(kMidiHintAll);
}

void CMidiViewBase::EndEventDrag()
{
    KillTimer(kEventDragTimer);
    m_bDragging = false;
    m_pDragNote = nullptr;
    m_pDragEvent = nullptr;
    m_nDragKind = 0;
    m_bDragFeedback = false;
    ReleaseCapture();
}

void CMidiViewBase::SetDragFeedback(const CRect& rectUnits, const CRect& secondUnits, CSize scrollDelta)
{
    SetClientDragFeedback(UnitsRectToClient(rectUnits),
        secondUnits.IsRectEmpty() ? CRect() : UnitsRectToClient(secondUnits), false, scrollDelta);
}

void CMidiViewBase::SetClientDragFeedback(
    const CRect& clientRect, const CRect& secondClient, bool bInRuler, CSize scrollDelta)
{
    const CSize client = GetClientSize();
    m_dragFeedback = clientRect;
    m_dragFeedback.NormalizeRect();
    m_dragFeedbackSecond = secondClient;
    m_dragFeedbackSecond.NormalizeRect();
    m_dragClip = CRect(m_nHHeaderOffset, bInRuler ? 0 : m_nVHeaderOffset, client.cx, client.cy);
    m_dragScroll = scrollDelta;
    m_bDragFeedback = true;
}

void CMidiViewBase::LinkTieNeighbours(CMidiNote* pNote, CMidiRect* pItem)
{
    // Pieces without an item here are passed over: in a chain A, B, C where B has none, a new item
    // for C is linked after A's.
    for (CMidiNote* p = pNote->GetTiePrevious(); p; p = p->GetTiePrevious()) {
        if (CMidiRect* pPrev = FindViewRect(p)) {
            pItem->LinkAfter(pPrev);
            break;
        }
    }
    for (CMidiNote* p = pNote->GetTieNext(); p; p = p->GetTieNext()) {
        if (CMidiRect* pNext = FindViewRect(p)) {
            pNext->LinkAfter(pItem);
            break;
        }
    }
}

namespace {

// The measures of the track's range-selected notes, whole tie chains.
void CollectSelectedNoteMeasures(CMidiTrack& track, std::vector<CMidiMeasure*>& measures)
{
    for (CMidiMeasure* pMeasure = track.GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
        for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
            if (pNote && pNote->IsRangeSelected() && !pNote->GetTiePrevious())
                CollectTieMeasures(pNote, measures);
        }
    }
}

} // namespace

// Does the work of SnapSelectedEvents without needing a view. Without a transaction the same steps
// run outside a group; a grid of one tick has nothing to snap.
void SnapSelectedMidiEvents(CEditTransaction* pTransaction, const std::vector<CMidiTrack*>& tracks, int g)
{
    if (g <= 1)
        return;
    TMidiSnapSettings settings;
    settings.nRounding = TMidiSnapSettings::ROUND_UP;
    // A third of the grid, at least one tick: 40 for a grid of 120, and 1 for a grid of 2, where
    // the division gives 0.
    settings.nTolerance = std::max(1, g / 3);
    settings.bSelectedOnly = true;
    settings.pTransaction = pTransaction;
    if (pTransaction)
        pTransaction->BeginGroup(kSnapNotesGroupId);
    // Notes of staff-linked tracks move on the MIDI side only; their measures, before and after,
    // are then written back into the score inside the group.
    std::vector<CMidiMeasure*> linked;
    std::vector<CMidiPart*> unlinked;
    for (CMidiTrack* pTrack : tracks) {
        if (!pTrack)
            continue;
        CMidi* pMidi = pTrack->GetMidi();
        settings.bNotesDirect = pMidi && pTrack->GetStaff() && pMidi->GetScore();
        // Collected before the snap because a note may leave its measure, and the measure it left
        // has to be rewritten too.
        if (settings.bNotesDirect) {
            CollectSelectedNoteMeasures(*pTrack, linked);
        } else if (CMidiPart* pPart = pTrack->GetPart();
                   pPart && std::find(unlinked.begin(), unlinked.end(), pPart) == unlinked.end()) {
            unlinked.push_back(pPart);
        }
        // The transcriber's quantising step over the whole track, kept to the selected events.
        SnapTrackNotes(settings, *pTrack, g, g);
        if (settings.bNotesDirect)
            CollectSelectedNoteMeasures(*pTrack, linked);
    }
    if (!linked.empty()) {
        RetranscribeMeasures(linked, pTransaction);
        // The moved notes change the bar widths of their score parts: those are broken into lines
        // again (twice, so that the second breaking sees the widths the first one settled).
        ReformatScorePartsOf(linked);
    }
    // Events that moved across a program change take the instrument it sets.
    for (CMidiPart* pPart : unlinked)
        pPart->ApplyProgramChanges(pTransaction);
    if (pTransaction)
        pTransaction->EndGroup();
}

void CMidiViewBase::SnapSelectedEvents(const std::vector<CMidiTrack*>& tracks)
{
    if (GetSnapTicks() <= 1)
        return;
    SnapSelectedMidiEvents(GetTransaction(), tracks, GetSnapTicks());
    UpdateAllMidiViews(kMidiHintAll);
}

CMidiTrack* CMidiViewBase::DefaultTrackOf(CMidiPart* pPart)
{
    CMidi* pMidi = GetMidi();
    if (!pMidi || !pPart || pPart->GetTrackCount() == 0)
        return nullptr;
    // With a conductor track the first track is passed over; a part with only that track gives
    // null, since index 1 is not below a count of 1.
    const int index = pMidi->HasConductorTrack() ? 1 : 0;
    return index < pPart->GetTrackCount() ? pPart->GetTrack(index) : nullptr;
}

CMidiTrack* CMidiViewBase::NeighbourTrackOf(CMidiTrack* pTrack)
{
    CMidi* pMidi = GetMidi();
    if (!pMidi || !pTrack)
        return nullptr;
    CMidiTrack* pNext = pMidi->GetNextTrack(pTrack);
    return pNext ? pNext : pMidi->GetPrevTrack(pTrack);
}

CMidiTrack* CMidiViewBase::StepTrackOf(CMidiTrack* pTrack, bool bNext)
{
    CMidi* pMidi = GetMidi();
    if (!pMidi || !pTrack)
        return nullptr;
    return bNext ? pMidi->GetNextTrack(pTrack) : pMidi->GetPrevTrack(pTrack);
}

// A null track sets an empty suffix.
void CMidiViewBase::ShowTrackTitle(CMidiTrack* pTrack)
{
    if (auto* pDocument = dynamic_cast<CQuavermont4Doc*>(GetDocument()))
        pDocument->SetViewTitleSuffix(this, pTrack ? pTrack->GetTitle(false) : CString());
}

} // namespace qm
