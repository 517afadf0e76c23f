/*
 * Gives the MIDI views their shared behaviour: finding the MIDI document, rounding ticks to the
 * snap grid, editing or deleting one event and applying file settings. Edits travel as a
 * transaction that the caller opened or the document supplies; a group is ended or aborted first,
 * and the views are refreshed after that, so they draw the settled state. The scrolling and the
 * form view base do not share a command handler class, so both forward to the same free functions,
 * which see them as CMidiView. A template binds the command ids to the handlers of either base,
 * and EnsureMidiViewCommands hands the whole registration to the action manager.
 */
#include "midi/ui/midiview.h"

#include "editing/edittransaction.h"
#include "framework/core/cmdui.h"
#include "framework/docview/document.h"
#include "framework/windows/actionmanager.h"
#include "midi/model/midi.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midipart.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "midi/model/miditrackevent.h"
#include "midi/ui/midicontrollersview.h"
#include "midi/ui/midieventdialog.h"
#include "midi/ui/midieventlist.h"
#include "midi/ui/midifiledialog.h"
#include "midi/ui/midikaraokeview.h"
#include "midi/ui/midioverview.h"
#include "midi/ui/midiparameditors.h"
#include "midi/ui/midipianoroll.h"
#include "midi/ui/midiselectiondialog.h"
#include "midi/ui/midiviewbase.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "settings/propertiesowner.h"
#include "shell/quavermont4app.h"
#include "shell/quavermont4doc.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <mutex>

namespace qm {

// The scrolling base can be created through its runtime class; the form base has runtime type
// information only.
IMPLEMENT_DYNCREATE(CMidiScrView, CScrView)
IMPLEMENT_DYNAMIC(CMidiFormView, CFormView)

CMidi* MidiOfView(const CView* pView)
{
    // A null view, a view without document and a document that is no IScoreDocument all end as a
    // null pointer here, so one test below covers the three.
    auto* pDocument = dynamic_cast<IScoreDocument*>(pView ? pView->GetDocument() : nullptr);
    return pDocument ? pDocument->GetMidi() : nullptr;
}

void MidiViewActivated()
{
    if (CQuavermont4App* pApp = GetQuavermont4App())
        pApp->SwitchMainTab(kViewKindMidi, false);
}

// --- CMidiView ------------------------------------------------------------------------------------

void CMidiView::AttachPartAndTrack(CMidiPart* pPart, CMidiTrack* pTrack)
{
    // CMidiView is unrelated to the part and track interfaces, so these casts succeed only when
    // the concrete view inherits both. A view may carry either interface, both or neither.
    if (auto* pPartView = dynamic_cast<CMidiPerPartView*>(this)) {
        if (!pPart && pTrack)
            pPart = pTrack->GetPart();
        // A part given by the caller wins over the track's, and the document's first part is the
        // last resort. In a document without parts the view is set to a null part.
        if (!pPart) {
            CMidi* pMidi = GetMidi();
            pPart = pMidi && pMidi->GetPartCount() > 0 ? pMidi->GetPart(0) : nullptr;
        }
        pPartView->SetPart(pPart);
    }
    // Unlike the part, a null track is not passed on: the view keeps the track it had.
    if (auto* pTrackView = dynamic_cast<CMidiPerTrackView*>(this); pTrackView && pTrack)
        pTrackView->SetTrack(pTrack);
    // Comes last so that the update already finds the new part and track.
    OnMidiUpdate(nullptr, 0, nullptr);
}

int CMidiView::GetSnapTicks()
{
    // The fallback of 1 is neutral: every tick is a multiple of 1, so rounding to it changes
    // nothing.
    CMidi* pMidi = GetMidi();
    return pMidi ? pMidi->GetSnapUnit() : 1;
}

bool CMidiView::IsEventShown(const CMidiTrackEvent* pEvent) const
{
    return pEvent && pEvent->IsValid(m_nTimeBase);
}

int CMidiView::SnapToGrid(int nTick, int nFallback, int nGrid)
{
    // Also keeps the modulo below from dividing by zero.
    if (nGrid <= 0)
        return nTick;
    // With a grid of 120, tick 170 leaves 50 and goes down to 120, while tick 190 leaves 70 and
    // goes up to 240. With a fallback of 200, tick 170 gives 200, as 30 ticks away beats 50.
    const int r = nTick % nGrid;
    // Kept in 64 bits so that adding a grid step near the largest int cannot overflow before it is
    // compared with the limit.
    long long snapped = (long long)nTick - r;
    // Up to the next grid point unless that lies past the largest tick.
    if (r > nGrid / 2 && snapped + nGrid <= std::numeric_limits<int>::max())
        snapped += nGrid;
    // Only a strictly nearer fallback wins: a tie (50 between 40 and 60) goes to the grid.
    return std::llabs((long long)nTick - nFallback) < std::llabs((long long)nTick - snapped) ? nFallback
                                                                                             : int(snapped);
}

int CMidiView::SnapTime(int nTick, int nFallback)
{
    // Without a document the fallback is not considered at all.
    CMidi* pMidi = GetMidi();
    return pMidi ? SnapToGrid(nTick, nFallback, pMidi->GetSnapUnit()) : nTick;
}

INT_PTR CMidiView::EditEvent(
    CMidiTrackEvent* pEvent, CView* pView, CEditTransaction* pTransaction, bool bAllowDelete)
{
    return EditMidiEvent(GetMidi(), pEvent, pView, pTransaction, bAllowDelete);
}

namespace {

void UpdateDocumentViews(CMidi* pMidi)
{
    // Does nothing for a null MIDI document or one whose owner is not a CDocument. The null sender
    // means that no view is left out of the update.
    if (auto* pDocument = dynamic_cast<CDocument*>(pMidi ? pMidi->GetDocument() : nullptr))
        pDocument->UpdateAllViews(nullptr, 0, nullptr);
}

// Searched by address only: an event that an aborted transaction inserted may be freed already.
bool IsInDocument(const CMidi& midi, const CMidiTrackEvent* pEvent)
{
    for (CMidiTrack* pTrack = midi.GetFirstTrack(); pTrack; pTrack = midi.GetNextTrack(pTrack)) {
        for (CMidiMeasure* pMeasure = pTrack->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
            const auto& events = pMeasure->GetEvents();
            if (std::find(events.begin(), events.end(), pEvent) != events.end())
                return true;
        }
    }
    return false;
}

} // namespace

INT_PTR EditMidiEvent(CMidi* pMidi, CMidiTrackEvent* pEvent, CWnd* pParentWnd, CEditTransaction* pTransaction,
    bool bAllowDelete)
{
    // Null for every other kind of event, which therefore never gets the delete button, even when
    // the caller allows it.
    const auto* pProgram = dynamic_cast<const CMidiProgramChange*>(pEvent);
    const bool bShowDelete = bAllowDelete && pProgram && !pProgram->FollowsInstrument();
    CMidiEventDialog dialog(pEvent, pParentWnd, bShowDelete);
    const INT_PTR nAnswer = dialog.DoModal();
    switch (nAnswer) {
    case IDOK:
        // The group is closed before the views are told. Without a transaction OK still refreshes
        // them.
        if (pTransaction)
            pTransaction->EndGroup();
        UpdateDocumentViews(pMidi);
        break;
    case IDCANCEL:
        // No view update here: the caller that opened the group has to redraw if it had already
        // shown its changes.
        if (pTransaction)
            pTransaction->AbortGroup();
        break;
    case CMidiEventDialog::kDeleteResult:
        DeleteMidiEvent(pMidi, pEvent, pTransaction);
        break;
    default:
        break;
    }
    return nAnswer;
}

void DeleteMidiEvent(CMidi* pMidi, CMidiTrackEvent* pEvent, CEditTransaction* pTransaction)
{
    // The caller's unfinished group is dropped first, so the deletion becomes a step of its own
    // instead of mixing with half-made changes. The same transaction then opens the new group;
    // only without one is the document's edit context used.
    if (pTransaction)
        pTransaction->AbortGroup();
    else if (pMidi)
        pTransaction = pMidi->GetEditContext();
    // A transaction that was passed in has already been aborted at this point, even if the missing
    // document now ends the call.
    if (!pTransaction || !pMidi)
        return;
    // An event the aborted transaction inserted is gone already.
    if (pEvent && IsInDocument(*pMidi, pEvent)) {
        pTransaction->BeginGroup(kDeleteMidiEventGroupId);
        pEvent->Delete(pTransaction);
        pTransaction->EndGroup();
    }
    // Runs also when the event was no longer found, because the abort itself may have changed what
    // the views show.
    UpdateDocumentViews(pMidi);
}

void ApplyTempoAndSignatures(
    const CMidiTempoDialog& dialog, CMidiSystem& system, CMidiTrack* pTrack, CEditTransaction* pTransaction)
{
    // A list left without selection keeps what the document has.
    if (dialog.GetNumerator() > 0 && dialog.GetDenominator() > 0)
        system.ChangeNumeratorDenominator(pTransaction, dialog.GetNumerator(), dialog.GetDenominator());
    // A negative index stands for a list without selection. Mode 1 is passed on as minor, any
    // other mode as not minor.
    if (dialog.GetKeyIndex() >= 0) {
        const bool bMinor = dialog.GetMode() == 1;
        if (CMidiMeasure* pMeasure = pTrack ? system.GetTrackMeasure(pTrack) : nullptr)
            pMeasure->ChangeKeySignature(pTransaction, dialog.GetKey(), bMinor);
        else
            system.ChangeKeySignatureAll(pTransaction, dialog.GetKey(), bMinor);
    }
    // Has no selection test like the values above: the dialog's tempo is applied on every call.
    system.ChangeTempo(pTransaction, CMidiTempo::ConvertTempo(dialog.GetTempo()));
}

void CMidiView::EditFileSettings(CMidiPart* pPart, CMidiTrack* pTrack)
{
    CMidi* pMidi = GetMidi();
    if (!pPart || !pMidi)
        return;
    // Null if the concrete view is no CView; the dialog then has no parent and the closing update
    // is skipped.
    auto* pView = dynamic_cast<CView*>(this);
    CMidiFileDialog dialog(pPart, pView);
    // Leaving before the group is opened keeps a cancelled dialog from adding an undo step.
    if (dialog.DoModal() != IDOK)
        return;

    // May be null: the changes below are still made with the null passed on, just without a group
    // around them.
    CEditTransaction* pTransaction = pMidi->GetEditContext();
    if (pTransaction)
        pTransaction->BeginGroup(kChangeFileSettingsGroupId);
    if (CMidiSystem* pSystem = pPart->GetFirstSystem())
        ApplyTempoAndSignatures(dialog, *pSystem, pTrack, pTransaction);
    pMidi->ChangeDivision(pTransaction, dialog.GetTimeBase());
    // Events that moved into other measures take the program changes now before them.
    pPart->ApplyProgramChanges(pTransaction);
    if (pTransaction)
        pTransaction->EndGroup();

    // ReformatScorePart breaks the linked score part twice itself.
    pPart->ReformatScorePart();
    // The identification system is stored only in a score that the document owns. The templates
    // are fetched as a copy, changed and set back as a whole, with the drum scheme read from the
    // copy so that it stays as it was.
    auto* pDocument = dynamic_cast<CQuavermont4Doc*>(pMidi->GetDocument());
    if (pDocument && pDocument->OwnsScore()) {
        CScore* pScore = pDocument->GetScore();
        CInstrumentTemplates templates = pScore->GetInstrumentTemplates();
        templates.SetSchemes(dialog.GetIdentificationSystem(), templates.GetDrumScheme());
        pScore->SetInstrumentTemplates(templates);
    }
    if (CDocument* pViewDocument = pView ? pView->GetDocument() : nullptr)
        pViewDocument->UpdateAllViews(nullptr, 0, nullptr);
}

// --- The shared commands ---------------------------------------------------------------------------
// Both view bases answer them the same way; only the enabling of actual playback differs.

namespace {

// Both parameters are the same object, passed twice because CMidiView is not a CView. One minus
// the base swaps 0 and 1 and relies on no other value being in use. Only this view is updated, as
// each view has its own time base.
void ToggleActualPlayback(CMidiView& view, CView& asView)
{
    view.SetTimeBase(1 - view.GetTimeBase());
    asView.OnUpdate(nullptr, 0, nullptr);
}

// The command id itself is what the document receives, and UpdateSnap compares ids in the same
// way.
void ApplySnap(CMidiView& view, UINT nId)
{
    if (CMidi* pMidi = view.GetMidi())
        pMidi->SetSnap(int(nId));
}

void UpdateSnap(CMidiView& view, CCmdUI* pCmdUI)
{
    CMidi* pMidi = view.GetMidi();
    // Without a document the default command carries the radio mark.
    const UINT nCurrent = pMidi ? UINT(pMidi->GetSnapCommand()) : kMidiSnapDefaultId;
    pCmdUI->SetRadio(pCmdUI->m_nID == nCurrent);
}

// The dialog changes the selection itself on OK.
void RunSelectionDialog(CMidiView& view)
{
    CMidiSelectionDialog dialog(view.GetMidi(), dynamic_cast<CWnd*>(&view));
    dialog.DoModal();
}

// The setting belongs to the application, so a toggle in one view changes the check mark in all of
// them.
void ToggleSyncViews()
{
    if (IPropertiesOwner* pOwner = GetSettingsApp())
        pOwner->SetHiddenBool(kMidiSyncViewsProperty, !pOwner->GetHiddenBool(kMidiSyncViewsProperty));
}

void UpdateSyncViews(CCmdUI* pCmdUI)
{
    IPropertiesOwner* pOwner = GetSettingsApp();
    pCmdUI->SetCheck(pOwner && pOwner->GetHiddenBool(kMidiSyncViewsProperty) ? 1 : 0);
}

// V supplies the handlers as member pointers. They are virtual, so a derived view's override runs
// even though the base class was registered.
template <class V> void RegisterSharedMidiCommands(QMQtActionManager& manager)
{
    constexpr int L = kCommandLevelView;
    RegisterCommand<V>(
        manager, L, kMidiShowActualPlaybackId, &V::OnShowActualPlayback, &V::OnUpdateShowActualPlayback);
    // The ids 22401 to 22410 share one pair of handlers, which tell them apart by the id they get.
    // The range must stay contiguous for this loop.
    for (UINT nId = kMidiSnapFirstId; nId <= kMidiSnapLastId; ++nId)
        RegisterCommandWithId<V>(manager, L, int(nId), &V::OnSnap, &V::OnUpdateSnap);
    RegisterCommand<V>(manager, L, kMidiSynchronizeId, &V::OnSynchronize, &V::OnUpdateSynchronize);
    // Registered without an update handler, unlike the commands above.
    RegisterCommand<V>(manager, L, kMidiSelectRangeId, &V::OnSelectRange);
}

} // namespace

void CMidiScrView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    CScrView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    // Deactivation leaves the main tab as it is.
    if (bActivate)
        MidiViewActivated();
}

void CMidiScrView::OnShowActualPlayback()
{
    ToggleActualPlayback(*this, *this);
}

void CMidiScrView::OnUpdateShowActualPlayback(CCmdUI* pCmdUI)
{
    // Actual playback times exist only for a MIDI document built from this document's score.
    auto* pDocument = dynamic_cast<IScoreDocument*>(GetDocument());
    CMidi* pMidi = GetMidi();
    pCmdUI->Enable(pMidi && pDocument && pMidi->GetDocument() == pDocument && pDocument->GetScore());
    // The check mark follows the time base even while the command is disabled.
    pCmdUI->SetCheck(GetTimeBase() == 0 ? 1 : 0);
}

void CMidiScrView::OnSnap(UINT nId)
{
    ApplySnap(*this, nId);
}

void CMidiScrView::OnUpdateSnap(CCmdUI* pCmdUI)
{
    UpdateSnap(*this, pCmdUI);
}

void CMidiScrView::OnSynchronize()
{
    ToggleSyncViews();
}

void CMidiScrView::OnUpdateSynchronize(CCmdUI* pCmdUI)
{
    UpdateSyncViews(pCmdUI);
}

void CMidiScrView::OnSelectRange()
{
    RunSelectionDialog(*this);
}

void CMidiScrView::RegisterCommands(QMQtActionManager& manager)
{
    RegisterSharedMidiCommands<CMidiScrView>(manager);
}

void CMidiFormView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    CFormView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    if (bActivate)
        MidiViewActivated();
}

void CMidiFormView::OnShowActualPlayback()
{
    ToggleActualPlayback(*this, *this);
}

void CMidiFormView::OnUpdateShowActualPlayback(CCmdUI* pCmdUI)
{
    // Enabled without looking at the document, unlike in the scrolling base.
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(GetTimeBase() == 0 ? 1 : 0);
}

void CMidiFormView::OnSnap(UINT nId)
{
    ApplySnap(*this, nId);
}

void CMidiFormView::OnUpdateSnap(CCmdUI* pCmdUI)
{
    UpdateSnap(*this, pCmdUI);
}

void CMidiFormView::OnSynchronize()
{
    ToggleSyncViews();
}

void CMidiFormView::OnUpdateSynchronize(CCmdUI* pCmdUI)
{
    UpdateSyncViews(pCmdUI);
}

void CMidiFormView::OnSelectRange()
{
    RunSelectionDialog(*this);
}

void CMidiFormView::RegisterCommands(QMQtActionManager& manager)
{
    RegisterSharedMidiCommands<CMidiFormView>(manager);
}

// The MIDI views register in one fixed order; a later class's handler of a shared id is asked
// first, so a subclass's own handler wins over its base's.
static void RegisterMidiViewCommands(QMQtActionManager& manager)
{
    CMidiScrView::RegisterCommands(manager);
    CMidiFormView::RegisterCommands(manager);
    CMidiViewBase::RegisterCommands(manager);
    CMidiEventList::RegisterCommands(manager);
    CMidiControllersView::RegisterCommands(manager);
    CMidiPianoRoll::RegisterCommands(manager);
    CMidiOverView::RegisterCommands(manager);
    CMidiKaraokeView::RegisterCommands(manager);
}

void EnsureMidiViewCommands()
{
    // Stands outside the once guard, so it is called every time.
    EnsureMidiParamEditors();
    static std::once_flag s_once;
    // Repeated or concurrent calls add the registration a single time. Only the function's address
    // is handed over here.
    std::call_once(
        s_once, [] { QMQtActionManager::AddRegistration(kRegisterMidiViews, &RegisterMidiViewCommands); });
}

} // namespace qm
