/*
 * Multiplies the velocity and length of selected notes by two factors. The part function visits
 * its tracks, the track function its measures, and the measure function does the arithmetic. For a
 * track linked to a score, the notes are changed without a transaction while the measures they
 * touch are gathered, and one retranscription at the end receives the transaction.
 */
#include "midi/model/midinotescaling.h"

#include "midi/model/midi.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midinote.h"
#include "midi/model/midipart.h"
#include "midi/model/midiscoretranscription.h"
#include "midi/model/miditrack.h"

#include <algorithm>
#include <vector>

namespace qm {

namespace {

bool IsIdentity(double dVelocityFactor, double dDurationFactor)
{
    return dVelocityFactor == 1.0 && dDurationFactor == 1.0;
}

} // namespace

bool ScaleNotesInMeasure(
    CEditTransaction* pTransaction, CMidiMeasure* pMeasure, double dVelocityFactor, double dDurationFactor)
{
    if (!pMeasure || IsIdentity(dVelocityFactor, dDurationFactor))
        return true;
    // Changing a duration moves end events and tie pieces within the measure: the notes are
    // gathered first.
    std::vector<CMidiNote*> notes;
    for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
        auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
        // Pieces with a previous tie are skipped, so a chain is scaled once even though the track
        // loop also visits the measures of its later pieces.
        if (pNote && !pNote->GetTiePrevious() && pNote->IsRangeSelected())
            notes.push_back(pNote);
    }
    for (CMidiNote* pNote : notes) {
        if (dVelocityFactor != 1.0) {
            const int nVelocity
                = CMidiTrackEvent::ClampMidiValue(int(pNote->GetVelocity() * dVelocityFactor + 0.5));
            pNote->SetVelocityOnly(pTransaction, nVelocity);
        }
        if (dDurationFactor != 1.0) {
            // Three ticks at factor 0.5 give 2.0, so 2; one tick at 0.25 gives 0.75, which
            // truncates to 0 and is raised to 1.
            const long long total
                = std::max(1LL, (long long)(pNote->GetTiedDuration(0) * dDurationFactor + 0.5));
            pNote->SetTiedDuration(pTransaction, total);
        }
    }
    return true;
}

bool ScaleNotesInTrack(
    CEditTransaction* pTransaction, CMidiTrack* pTrack, double dVelocityFactor, double dDurationFactor)
{
    if (!pTrack || !pTrack->IsEditable() || IsIdentity(dVelocityFactor, dDurationFactor))
        return true;
    // The notes of a staff-linked track change on the MIDI side only; the measures they touch,
    // before and after, are then written back into the score in the transaction.
    const CMidi* pMidi = pTrack->GetMidi();
    const bool bLinked = pTrack->GetStaff() && pMidi && pMidi->GetScore();
    std::vector<CMidiMeasure*> touched;
    const auto collect = [&](CMidiMeasure* pMeasure) {
        for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
            if (pNote && !pNote->GetTiePrevious() && pNote->IsRangeSelected())
                CollectTieMeasures(pNote, touched);
        }
    };
    for (CMidiMeasure* pMeasure = pTrack->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
        // Collected here and again after scaling: a shortened chain may leave a measure it used to
        // reach, and a lengthened one may enter another.
        if (bLinked)
            collect(pMeasure);
        ScaleNotesInMeasure(bLinked ? nullptr : pTransaction, pMeasure, dVelocityFactor, dDurationFactor);
        if (bLinked)
            collect(pMeasure);
    }
    // Runs after the loop, when every measure already has its scaled notes.
    if (!touched.empty())
        RetranscribeMeasures(touched, pTransaction);
    return true;
}

bool ScaleNotesInPart(
    CEditTransaction* pTransaction, CMidiPart* pPart, double dVelocityFactor, double dDurationFactor)
{
    if (!pPart || IsIdentity(dVelocityFactor, dDurationFactor))
        return true;
    for (int i = 0; i < pPart->GetTrackCount(); ++i)
        ScaleNotesInTrack(pTransaction, pPart->GetTrack(i), dVelocityFactor, dDurationFactor);
    return true;
}

} // namespace qm
