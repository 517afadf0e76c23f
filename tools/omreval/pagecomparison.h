// A recognised score measured against its page's truth. The score's laid-out lines are taken in
// order as the page's systems, the bar columns of a line in order as that system's measures, and
// the shown main staves of a column, top first, as the system's staves: a note counts for the
// truth measure and staff its column and row stand for.
#pragma once

#include "notescorer.h"

#include <algorithm>
#include <map>
#include <string>

namespace qm {
class CScore;
class CTimeSignatureChunk;
}

namespace qm::omr {

struct TPageTruth;

struct TRightOfTotal
{
    int right = 0;
    int total = 0;

    void Add(const TRightOfTotal& other)
    {
        right += other.right;
        total += other.total;
    }
    // right / total; 1 for nothing to count.
    double Share() const { return total ? double(right) / total : 1.0; }
};

// The dynamics marks of one text.
struct TDynamicsCount
{
    int expected = 0;
    int recognised = 0;
    int matched = 0;

    void Add(const TDynamicsCount& other)
    {
        expected += other.expected;
        recognised += other.recognised;
        matched += other.matched;
    }
};

struct TPageComparison
{
    TNoteScore notes;
    TPitchScore pitches;
    TNoteScore rests;
    TRightOfTotal clefs; // truth clefs whose clef is in force in the recognised score
    TRightOfTotal keys;
    TRightOfTotal times;
    // Dynamics marks of the same text in the same truth measure and staff, paired one to one; all
    // and by text.
    int dynamicsExpected = 0;
    int dynamicsRecognised = 0;
    int dynamicsMatched = 0;
    std::map<std::string, TDynamicsCount> dynamicsByText;
    TRightOfTotal barSystems; // truth systems whose line has their bar count
    int extraBars = 0; // bar columns beyond the truth's, summed per system
    int missingBars = 0;
    TRightOfTotal systems; // 1 of 1 when the page has as many lines as the truth systems
    TRightOfTotal staves; // truth systems whose line shows their staff count
    int recognisedSystems = 0;
    // One line per clef, key, time signature or system bar count read wrong, for the page listing.
    std::vector<std::string> misses;
    // Truth bars (a measure of a staff) that have a recognised measure; of them, those whose measure
    // carries the timing-error mark, and of those, the ones whose rhythm (onsets and durations of
    // the notes and rests) equals the truth's.
    int bars = 0;
    int markedBars = 0;
    int markedRightBars = 0;
    // Recognised measures longer than their time signature allows.
    int overfullBars = 0;
    // The notes compared, each at its truth measure and staff (grace notes left out).
    std::vector<TScoredNote> expectedNotes;
    std::vector<TScoredNote> recognisedNotes;

    // Note accuracy: matched / max(expected, recognised).
    TRightOfTotal NoteAccuracy() const
    {
        return { notes.matched, std::max(notes.expected, notes.recognised) };
    }
    // Same measure, staff and pitch, any onset and duration, over max(expected, recognised).
    TRightOfTotal PitchInMeasure() const
    {
        return { pitches.paired, std::max(notes.expected, notes.recognised) };
    }
    // Of the notes whose pitch was found in its measure, those of the right duration.
    TRightOfTotal DurationAccuracy() const { return { pitches.sameDuration, pitches.paired }; }
    TRightOfTotal DynamicsAccuracy() const
    {
        return { dynamicsMatched, std::max(dynamicsExpected, dynamicsRecognised) };
    }
    TRightOfTotal RestAccuracy() const
    {
        return { rests.matched, std::max(rests.expected, rests.recognised) };
    }
};

// The truth measure each bar column of a line stands for, -1 beyond the truth's: a column of a
// multi-measure rest (columnBars its bar count, 0 or 1 for a plain bar) stands for the first of its
// bars and the next column for the bar after them. truthMeasures: the measures of the line's system.
std::vector<int> MeasuresOfColumns(const std::vector<int>& columnBars, const std::vector<int>& truthMeasures);

// The beats and beat type of a time signature in force, its symbol forms (common and cut time) as
// the fractions they stand for; 4/4 without one.
void TimeInForce(const CTimeSignatureChunk* pTime, int& nBeats, int& nBeatType);

// The score should be laid out (CScore::Reformat) so that its lines are known.
TPageComparison ComparePage(const CScore& score, const TPageTruth& truth);

} // namespace qm::omr
