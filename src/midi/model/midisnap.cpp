/*
 * Rounds event starts and tied note lengths to tick grids one measure at a time; the track and
 * part versions only loop down to the measure version. A measure first gathers its events into a
 * separate list, then moves or deletes them and sorts itself last. Event times count from the
 * start of the system, which is added wherever an absolute time is handed on.
 */
#include "midi/model/midisnap.h"

#include "midi/model/midimeasure.h"
#include "midi/model/midinote.h"
#include "midi/model/midipart.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"

#include <algorithm>
#include <vector>

namespace qm {

void SnapMeasureNotes(const TMidiSnapSettings& settings, CMidiMeasure& measure, long long a, long long b)
{
    a = std::max(1LL, a);
    b = std::max(1LL, b);
    const CMidiSystem* pSystem = measure.GetSystem();
    CMidiTrack* pTrack = measure.GetTrack();
    const long long c = pSystem ? pSystem->GetStartTime() : 0;
    CEditTransaction* pNoteEdit = settings.bNotesDirect ? nullptr : settings.pTransaction;
    // A tie chain is snapped through its first note.
    std::vector<CMidiTrackEvent*> events;
    // The pointers are copied first because the moves and deletions below can change the measure's
    // own list.
    for (CMidiTrackEvent* pEvent : measure.GetEvents()) {
        if (dynamic_cast<CMidiDurationEndEvent*>(pEvent))
            continue;
        if (auto* pNote = dynamic_cast<CMidiNote*>(pEvent); pNote && pNote->GetTiePrevious())
            continue;
        events.push_back(pEvent);
    }
    for (CMidiTrackEvent* pEvent : events) {
        if (settings.bSelectedOnly && !pEvent->IsRangeSelected())
            continue;
        const long long d = pEvent->GetTime();
        // With a grid of 120, tick 190 leaves 70, more than 60, and goes up to 240; tick 180
        // leaves exactly 60 and goes down to 120.
        long long e = d - d % a;
        if (d % a > a / 2)
            e += a;
        auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
        if (!pNote) {
            if (e == d)
                continue;
            if (settings.pTransaction)
                pEvent->ChangeTime(settings.pTransaction, int(c + e));
            else
                pEvent->SetTimes(int(e), int(e));
            continue;
        }
        // The length of the whole chain is rounded, not each piece. With b at 120, a length of 250
        // leaves 10 and becomes 240, or 360 with ROUND_UP.
        const long long h = pNote->GetTiedDuration(0);
        const long long r = h % b;
        long long l = h - r;
        if ((settings.nRounding == TMidiSnapSettings::ROUND_NEAREST && r > b / 2)
            || (settings.nRounding == TMidiSnapSettings::ROUND_UP && r > 0))
            l += b;
        // Reached, for example, by a length of 50 on a grid of 120, which rounds down to 0.
        if (l <= 0) {
            if (pNoteEdit) {
                pNote->Delete(pNoteEdit);
            } else {
                // The chain is collected before anything is removed, since a deleted note can no
                // longer be asked for its next piece.
                std::vector<CMidiNote*> chain;
                for (CMidiNote* p = pNote; p; p = p->GetTieNext())
                    chain.push_back(p);
                for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
                    if (CMidiMeasure* pOwner = (*it)->GetMeasure())
                        pOwner->RemoveEvent(*it, true);
                    else
                        delete *it;
                }
            }
            continue;
        }
        if (pNoteEdit)
            pNote->SetTimeAndTiedDuration(pNoteEdit, c + e, l);
        else if (pTrack)
            pTrack->MoveNoteTo(pNote, c + e, l);
    }
    measure.SortEvents(0);
}

void SnapTrackNotes(const TMidiSnapSettings& settings, CMidiTrack& track, long long a, long long b)
{
    for (CMidiMeasure* pMeasure = track.GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext())
        SnapMeasureNotes(settings, *pMeasure, a, b);
}

void SnapPartNotes(const TMidiSnapSettings& settings, CMidiPart& part, long long a, long long b)
{
    for (int i = 0; i < part.GetTrackCount(); ++i) {
        if (CMidiTrack* pTrack = part.GetTrack(i))
            SnapTrackNotes(settings, *pTrack, a, b);
    }
}

} // namespace qm
