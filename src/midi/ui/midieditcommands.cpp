// The editing operations the MIDI views share on the selection of their part or track.
#include "midi/ui/midiview.h"

#include "editing/edittransaction.h"
#include "framework/docview/document.h"
#include "framework/docview/view.h"
#include "midi/model/midi.h"
#include "midi/model/midinotescaling.h"
#include "midi/model/midipart.h"
#include "midi/model/miditrack.h"
#include "midi/ui/midivelocitydurationdialog.h"
#include "score/model/scoredocument.h"

#include <functional>

namespace qm {

namespace {

using TScaleNotes = std::function<void(CEditTransaction*, double dVelocityFactor, double dDurationFactor)>;

// Asks for the percentages and applies them through the document's transaction as one group,
// then updates every view of the document. Cancel, or 100 % for both, changes nothing.
void RunScaleVelocityDuration(CMidi* pMidi, CView* pParent, const TScaleNotes& scale)
{
    CMidiVelocityDurationDialog dialog(pParent);
    if (dialog.DoModal() != IDOK)
        return;
    const UINT nVelocity = dialog.GetVelocityPercent();
    const UINT nDuration = dialog.GetDurationPercent();
    if (nVelocity == 100 && nDuration == 100)
        return;
    CEditTransaction* pTransaction = pMidi->GetEditContext();
    if (pTransaction)
        pTransaction->BeginGroup(kScaleNotesGroupId);
    scale(pTransaction, nVelocity / 100.0, nDuration / 100.0);
    if (pTransaction)
        pTransaction->EndGroup();
    if (IScoreDocument* pScoreDocument = pMidi->GetDocument()) {
        if (CDocument* pDocument = pScoreDocument->GetDocument())
            pDocument->UpdateAllViews(nullptr, 0, nullptr);
    }
}

} // namespace

bool CMidiPerPartView::ScaleVelocityDuration(CView* pParent)
{
    CMidiPart* pPart = GetPart();
    CMidi* pMidi = pPart ? pPart->GetMidi() : nullptr;
    if (!pMidi)
        return false;
    RunScaleVelocityDuration(
        pMidi, pParent, [pPart](CEditTransaction* pTransaction, double dVelocity, double dDuration) {
            ScaleNotesInPart(pTransaction, pPart, dVelocity, dDuration);
        });
    return true;
}

bool CMidiPerTrackView::ScaleVelocityDuration(CView* pParent)
{
    CMidiTrack* pTrack = GetTrack();
    CMidi* pMidi = pTrack ? pTrack->GetMidi() : nullptr;
    if (!pMidi)
        return false;
    if (!pTrack->IsEditable())
        return true;
    RunScaleVelocityDuration(
        pMidi, pParent, [pTrack](CEditTransaction* pTransaction, double dVelocity, double dDuration) {
            ScaleNotesInTrack(pTransaction, pTrack, dVelocity, dDuration);
        });
    return true;
}

} // namespace qm
