// A one-staff score (ten 4/4 bars, treble clef) bound to a MIDI document of division 120 and tempo
// 120, with helpers that put timed chords into measures and read back what a MIDI measure plays.
#pragma once

#include "midi/model/midi.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midinote.h"
#include "midi/model/midipart.h"
#include "midi/model/midiscoresync.h"
#include "midi/model/miditrack.h"
#include "score/model/tests/measureeditfixtures.h"

#include <algorithm>
#include <initializer_list>
#include <ostream>
#include <vector>

namespace qm::test {

// Staff positions of the treble clef.
constexpr int kScoreMidiC4 = 0x87FFE;
constexpr int kScoreMidiE4 = 0x88000;
constexpr int kScoreMidiG4 = 0x88002;
// Score units of a quarter note.
constexpr int kScoreMidiQuarter = 43008;

// A played note: key, tick, duration, note-on velocity.
struct TPlayedNote
{
    int nKey;
    int nTick;
    int nDuration;
    int nVelocity;
    bool operator==(const TPlayedNote& other) const
    {
        return nKey == other.nKey && nTick == other.nTick && nDuration == other.nDuration
            && nVelocity == other.nVelocity;
    }
};

inline void PrintTo(const TPlayedNote& note, std::ostream* pStream)
{
    *pStream << "{" << note.nKey << " @" << note.nTick << " +" << note.nDuration << " v" << note.nVelocity
             << "}";
}

struct CScoreMidiFixture : CMeasureEditFixture
{
    CMidi midi;

    explicit CScoreMidiFixture(int nStaves = 1, int nBars = 10)
        : CMeasureEditFixture(nStaves, nBars)
    {
        pScore->SetDefaultTempo(4, 0, 120);
    }
    ~CScoreMidiFixture() { midi.AttachScore(nullptr); }

    // A stem of the code (4 a quarter) at the start time with one head per staff position.
    CStemChunk* AddChord(
        CMeasure* pMeasure, int nStartTime, int nCode, std::initializer_list<int> heads, int nVoice = 0)
    {
        CVerticalEventChunk* pEvent = AddEvent(pMeasure, nStartTime / 16 + 100);
        CStemChunk* pStem = AddStem(pEvent, nVoice, nCode, heads);
        pEvent->SetStartTime(nStartTime);
        return pStem;
    }
    void Bind() { midi.AttachScore(pScore.get()); }
    CMidiTrack* Track(int nStaff = 0) const { return midi.GetPart(0)->GetTrack(nStaff + 1); }
    CMidiMeasure* Bar(int nBar, int nStaff = 0) const { return Track(nStaff)->GetMeasure(nBar); }

    // The notes a measure plays, by tick, then key.
    static std::vector<TPlayedNote> Played(const CMidiMeasure* pMeasure)
    {
        std::vector<TPlayedNote> notes;
        for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            if (auto* pNote = dynamic_cast<CMidiNote*>(pEvent))
                notes.push_back(
                    { pNote->GetKey(), pNote->GetTime(), pNote->GetDuration(), pNote->GetVelocity() });
        }
        std::sort(notes.begin(), notes.end(), [](const TPlayedNote& a, const TPlayedNote& b) {
            return a.nTick != b.nTick ? a.nTick < b.nTick : a.nKey < b.nKey;
        });
        return notes;
    }
};

} // namespace qm::test
