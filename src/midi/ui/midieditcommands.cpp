// The editing operations the MIDI views share on the selection of their part or track.
#include "midi/ui/midiview.h"

#include "editing/edittransaction.h"
#include "framework/core/globals.h"
#include "framework/docview/document.h"
#include "framework/docview/view.h"
#include "midi/model/midi.h"
#include "midi/model/midiclipboard.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midinotescaling.h"
#include "midi/model/midipart.h"
#include "midi/model/midiscoretranscription.h"
#include "midi/model/miditrack.h"
#include "midi/ui/midipastedialog.h"
#include "midi/ui/midivelocitydurationdialog.h"
#include "score/model/scoredocument.h"
#include "shell/quavermont4app.h"

#include <algorithm>
#include <functional>

namespace qm {

namespace {

const char kPasteTooLongText[] = "The paste was not made: it would take the part past 20000 bars. Paste "
                                 "fewer repetitions or at an earlier time.";

static_assert(CMidiPart::kMaxBars == 20000, "the refusal names the bar limit");

using TScaleNotes = std::function<bool(CEditTransaction*, double dVelocityFactor, double dDurationFactor)>;

CMidiClipboard* MidiClipboard()
{
    CQuavermont4App* pApp = GetQuavermont4App();
    return pApp ? pApp->GetMidiClipboard() : nullptr;
}

void UpdateDocumentViews(CMidi* pMidi)
{
    if (IScoreDocument* pScoreDocument = pMidi->GetDocument()) {
        if (CDocument* pDocument = pScoreDocument->GetDocument())
            pDocument->UpdateAllViews(nullptr, 0, nullptr);
    }
}

// Runs the clipboard edit as one undo step of the document, undone when the edit fails; the views
// are told after a success.
bool RunClipboardEdit(CMidi* pMidi, UINT nGroupId, const std::function<bool(CMidiClipboard&)>& edit)
{
    CMidiClipboard* pClipboard = MidiClipboard();
    CEditTransaction* pTransaction = pMidi ? pMidi->GetEditContext() : nullptr;
    if (!pClipboard || !pTransaction)
        return false;
    pTransaction->BeginGroup(nGroupId);
    if (!edit(*pClipboard)) {
        pTransaction->AbortGroup();
        if (nGroupId == kMidiPasteGroupId && pClipboard->WasTooLong())
            AfxMessageBox(kPasteTooLongText, MB_ICONSTOP);
        return false;
    }
    // The notes of staff-linked tracks changed on the MIDI side only: their measures are written
    // back into the score inside the group.
    std::vector<CMidiMeasure*> linked;
    std::vector<CMidiPart*> unlinked;
    for (CMidiMeasure* pMeasure : pClipboard->GetTouchedMeasures()) {
        CMidiTrack* pTrack = pMeasure ? pMeasure->GetTrack() : nullptr;
        if (pTrack && pTrack->GetStaff() && pMidi->GetScore())
            linked.push_back(pMeasure);
        else if (pTrack && pTrack->GetPart()
            && std::find(unlinked.begin(), unlinked.end(), pTrack->GetPart()) == unlinked.end())
            unlinked.push_back(pTrack->GetPart());
    }
    if (!linked.empty()) {
        RetranscribeMeasures(linked, pTransaction);
        // Only the score parts written into change their bar widths.
        ReformatScorePartsOf(linked);
    }
    // Program changes that arrived or left now rule the events after them. The parts are those of
    // the measures the clipboard touched: a paste into new tracks reaches beyond the view's own
    // track, so a track view re-binds its whole part.
    for (CMidiPart* pPart : unlinked)
        pPart->ApplyProgramChanges(pTransaction);
    pTransaction->EndGroup();
    UpdateDocumentViews(pMidi);
    return true;
}

// Copies the saved range selection of the part or track; no undo step, nothing changes.
template <class T> bool CopySelection(T* pSource, bool (CMidiClipboard::*copy)(T*))
{
    CMidiClipboard* pClipboard = MidiClipboard();
    if (!pSource || !pClipboard)
        return false;
    pSource->SaveRangeSelectionAll(true);
    return (pClipboard->*copy)(pSource);
}

// Cuts or erases the saved range selection of the part or track as one step "Cut"; the selection
// is saved once the step is open.
template <class T> bool RemoveSelection(T* pSource, bool (CMidiClipboard::*remove)(T*))
{
    if (!pSource)
        return false;
    return RunClipboardEdit(
        pSource->GetMidi(), kMidiCutGroupId, [pSource, remove](CMidiClipboard& clipboard) {
            pSource->SaveRangeSelectionAll(true);
            return (clipboard.*remove)(pSource);
        });
}

// The clipboard kind of a paste special mode: replace 1, make room 2, the others add.
int PasteKindOfMode(int nMode)
{
    return nMode == CMidiPasteDialog::kModeReplace ? CMidiClipboard::kPasteReplace
        : nMode == CMidiPasteDialog::kModeMakeRoom ? CMidiClipboard::kPasteMakeRoom
                                                   : CMidiClipboard::kPasteAdd;
}

// Asks for the percentages and applies them through the document's transaction as one group,
// then updates every view of the document. Cancel, or 100 % for both, changes nothing.
void RunScaleVelocityDuration(CMidi* pMidi, CView* pParent, CMidiPart* pScoreLinkedPart,
    const TScaleNotes& scale, const std::function<void(CEditTransaction*)>& applyProgramChanges)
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
    if (!scale(pTransaction, nVelocity / 100.0, nDuration / 100.0)) {
        // Whatever was scaled before the failure is taken back.
        if (pTransaction)
            pTransaction->AbortGroup();
        UpdateDocumentViews(pMidi);
        return;
    }
    // The scaled notes were written back into a linked score; their new lengths change the bar
    // widths of that score part, so it is broken into lines again. Elsewhere the pieces that
    // longer notes now tie into later measures take the program changes before them.
    if (pScoreLinkedPart)
        pScoreLinkedPart->ReformatScorePart();
    else
        applyProgramChanges(pTransaction);
    if (pTransaction)
        pTransaction->EndGroup();
    UpdateDocumentViews(pMidi);
}

} // namespace

bool MidiClipboardHasContent()
{
    const CMidiClipboard* pClipboard = MidiClipboard();
    return pClipboard && !pClipboard->IsEmpty();
}

// --- Per part --------------------------------------------------------------------------------------

bool CMidiPerPartView::Copy()
{
    return CopySelection(GetPart(), &CMidiClipboard::CopyPart);
}

bool CMidiPerPartView::Cut()
{
    return RemoveSelection(GetPart(), &CMidiClipboard::CutPart);
}

bool CMidiPerPartView::Erase()
{
    return RemoveSelection(GetPart(), &CMidiClipboard::DeletePart);
}

bool CMidiPerPartView::Paste(int nTick)
{
    CMidiPart* pPart = GetPart();
    if (!pPart)
        return false;
    return RunClipboardEdit(pPart->GetMidi(), kMidiPasteGroupId, [pPart, nTick](CMidiClipboard& clipboard) {
        // Events copied from no track go to the first.
        const int nFirst = std::max(0, clipboard.GetSourceTrackIndex());
        return clipboard.Paste(pPart, 1, nTick, nFirst, CMidiClipboard::kPasteAdd, false, false);
    });
}

bool CMidiPerPartView::PasteSpecial(int nTick, int nTrackIndex, CView* pParent)
{
    CMidiPart* pPart = GetPart();
    if (!pPart || !pPart->GetMidi())
        return false;
    CMidiPasteDialog dialog(pPart, pParent);
    dialog.SetInitialStartTick(nTick);
    nTrackIndex = std::min(nTrackIndex, pPart->GetTrackCount() - 1);
    if (nTrackIndex >= 0)
        dialog.SetTrack(pPart->GetTrack(nTrackIndex));
    dialog.SetTrackChoice(0);
    if (dialog.DoModal() != IDOK)
        return true;
    CMidiTrack* pChosen = dialog.GetTrack();
    return PasteWithOptions(dialog.GetStartTick(), int(std::min<UINT>(dialog.GetRepetitions(), 0x7fffffff)),
        pChosen ? pPart->GetTrackIndex(pChosen) : -1, PasteKindOfMode(dialog.GetPasteMode()),
        dialog.GetTrackChoice() == 1, dialog.GetPasteMode() == CMidiPasteDialog::kModeNewTrack);
}

bool CMidiPerPartView::PasteWithOptions(
    int nTick, int nRepetitions, int nTrackIndex, int nKind, bool bAllToTrack, bool bNewTracks)
{
    CMidiPart* pPart = GetPart();
    if (!pPart)
        return false;
    return RunClipboardEdit(pPart->GetMidi(), kMidiPasteGroupId, [&](CMidiClipboard& clipboard) {
        return nTrackIndex >= 0
            && clipboard.Paste(pPart, nRepetitions, nTick, nTrackIndex, nKind, bAllToTrack, bNewTracks);
    });
}

// --- Per track -------------------------------------------------------------------------------------

bool CMidiPerTrackView::Copy()
{
    return CopySelection(GetTrack(), &CMidiClipboard::CopyTrack);
}

bool CMidiPerTrackView::Cut()
{
    return RemoveSelection(GetTrack(), &CMidiClipboard::CutTrack);
}

bool CMidiPerTrackView::Erase()
{
    return RemoveSelection(GetTrack(), &CMidiClipboard::DeleteTrack);
}

bool CMidiPerTrackView::Paste(int nTick)
{
    return PasteWithOptions(nTick, 1, CMidiClipboard::kPasteAdd, false);
}

bool CMidiPerTrackView::PasteSpecial(int nTick, CView* pParent)
{
    CMidiTrack* pTrack = GetTrack();
    CMidiPart* pPart = pTrack ? pTrack->GetPart() : nullptr;
    if (!pPart || !pPart->GetMidi())
        return false;
    CMidiPasteDialog dialog(pPart, pParent);
    dialog.SetInitialStartTick(nTick);
    dialog.SetTrack(pTrack);
    dialog.SetTrackChoice(1);
    dialog.EnableTrackChoice(false);
    if (dialog.DoModal() != IDOK)
        return true;
    // The view's track, whatever the dialog shows.
    return PasteWithOptions(dialog.GetStartTick(), int(std::min<UINT>(dialog.GetRepetitions(), 0x7fffffff)),
        PasteKindOfMode(dialog.GetPasteMode()), dialog.GetPasteMode() == CMidiPasteDialog::kModeNewTrack);
}

bool CMidiPerTrackView::PasteWithOptions(int nTick, int nRepetitions, int nKind, bool bNewTracks)
{
    CMidiTrack* pTrack = GetTrack();
    CMidiPart* pPart = pTrack ? pTrack->GetPart() : nullptr;
    if (!pPart)
        return false;
    return RunClipboardEdit(pPart->GetMidi(), kMidiPasteGroupId, [&](CMidiClipboard& clipboard) {
        return clipboard.Paste(
            pPart, nRepetitions, nTick, pPart->GetTrackIndex(pTrack), nKind, true, bNewTracks);
    });
}

bool CMidiPerPartView::ScaleVelocityDuration(CView* pParent)
{
    CMidiPart* pPart = GetPart();
    CMidi* pMidi = pPart ? pPart->GetMidi() : nullptr;
    if (!pMidi)
        return false;
    RunScaleVelocityDuration(
        pMidi, pParent, pPart->GetScorePart() != nullptr ? pPart : nullptr,
        [pPart](CEditTransaction* pTransaction, double dVelocity, double dDuration) {
            return ScaleNotesInPart(pTransaction, pPart, dVelocity, dDuration);
        },
        [pPart](CEditTransaction* pTransaction) { pPart->ApplyProgramChanges(pTransaction); });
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
        pMidi, pParent,
        pTrack->GetStaff() != nullptr && pMidi->GetScore() != nullptr ? pTrack->GetPart() : nullptr,
        [pTrack](CEditTransaction* pTransaction, double dVelocity, double dDuration) {
            return ScaleNotesInTrack(pTransaction, pTrack, dVelocity, dDuration);
        },
        [pTrack](CEditTransaction* pTransaction) { pTrack->ApplyProgramChanges(pTransaction); });
    return true;
}

} // namespace qm
