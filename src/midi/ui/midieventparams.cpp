#include "midi/ui/midieventparams.h"

#include "editing/edittransaction.h"
#include "framework/windows/wnd.h"
#include "midi/model/midi.h"
#include "midi/model/midinote.h"
#include "midi/model/midiparams.h"
#include "midi/model/midiscoretranscription.h"
#include "midi/model/miditrack.h"
#include "midi/model/miditrackevent.h"

#include <algorithm>

namespace qm {

namespace {

constexpr int kParamSlots = 10;
constexpr UINT kMoveNotePitchTimeGroupId = 44154;

} // namespace

bool ApplyEventParams(CMidiTrackEvent* pEvent, CMidiParam* const* pParams, CWnd* const* pEditors)
{
    CMidi* pMidi = pEvent ? pEvent->GetMidi() : nullptr;
    if (!pMidi || !pMidi->GetDocument())
        return false;
    CEditTransaction* pContext = pMidi->GetEditContext();
    // A note that mirrors a score note changes on the MIDI side only; its measures are then
    // written back into the score in the document's transaction, which is the undo step.
    auto* pEnd = dynamic_cast<CMidiDurationEndEvent*>(pEvent);
    CMidiNote* pNote = dynamic_cast<CMidiNote*>(pEnd ? pEnd->GetStartEvent() : pEvent);
    CMidiTrack* pTrack = pNote ? pNote->GetTrack() : nullptr;
    const bool bLinked
        = pMidi->GetScore() && pNote && pTrack && pTrack->GetStaff() && pNote->MirrorsScoreNote();
    std::vector<CMidiMeasure*> measures;
    if (bLinked)
        CollectTieMeasures(pNote, measures);
    CEditTransaction* pApply = bLinked ? nullptr : pContext;
    const int nCount = std::min(pEvent->GetParamCount(), kParamSlots);
    bool bChanged = false;
    for (int i = 0; i < nCount; ++i) {
        CMidiParam* pParam = pParams[i];
        if (!pParam)
            continue;
        if (pEditors[i])
            pParam->ReadEditor(pEditors[i]);
        // Every parameter counts: a note whose channel, pitch or velocity alone changed must reach
        // the views and a linked score like any other change.
        bChanged = pParam->Apply(pApply) || bChanged;
    }
    if (bChanged && bLinked) {
        CollectTieMeasures(pNote, measures);
        // Writing the measures back re-makes their notes: the editors, still open until the
        // caller closes them, must not reach the old event through their parameters.
        for (int i = 0; i < nCount; ++i) {
            if (pParams[i])
                pParams[i]->ForgetEvent();
        }
        CEditGroup group(pContext, kMoveNotePitchTimeGroupId);
        RetranscribeMeasures(measures, pContext);
    }
    if (bChanged) {
        pMidi->ReformatScore();
        // A changed channel or program moves the instruments' channels on the devices.
        pMidi->UpdateInstrumentAssignment();
    }
    return bChanged;
}

void DestroyParamEditors(CMidiParam** pParams, CWnd** pEditors)
{
    for (int i = 0; i < kParamSlots; ++i) {
        if (CWnd* pEditor = pEditors[i]) {
            pEditors[i] = nullptr;
            pEditor->DestroyWindow();
            delete pEditor;
        }
        delete pParams[i];
        pParams[i] = nullptr;
    }
}

} // namespace qm
