// The note scorer: the expected notes of a page against the notes of a recognised score, paired by
// measure, staff, MIDI pitch, onset and written duration, with the misses sorted by kind. The
// engraved test pages give their expected notes in <page>.notes.tsv (tools/engravedpages), with
// onsets from the page's start; the corpus pages give them per measure (pagetruth.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <functional>

namespace qm {
class CMeasure;
class CScore;
class CSystemManager;
}

namespace qm::omr {

// Onsets and durations count in ticks, a whole note 4 × 43008.
constexpr long long kWholeNoteTicks = 4LL * 43008;

// "3/8", "2" or "0" in ticks; false for anything else, and for a fraction off the tick grid unless
// it is to be rounded to the nearest tick (a quintuplet's share).
bool ParseTicks(const std::string& text, long long& ticks, bool bRoundToGrid = false);

struct TScoredNote
{
    int staff = 0; // within the system, top first
    long long onset = 0; // from the page's start
    long long duration = 0; // written, dots included
    int pitch = 0; // MIDI
    int measure = 0; // the measure the onset counts from; 0 where onsets count from the page's start

    bool operator==(const TScoredNote& other) const
    {
        return measure == other.measure && staff == other.staff && onset == other.onset
            && duration == other.duration && pitch == other.pitch;
    }
    bool operator<(const TScoredNote& other) const;
};

// False with a message for a file that cannot be read or a malformed line ("staff onset duration
// pitch", fractions of a whole note such as 3/8).
bool LoadExpectedNotes(
    const std::string& path, std::vector<TScoredNote>& notes, std::string* pError = nullptr);

// A note head or rest of a recognised score's first part, grace notes left out.
struct TScoreEvent
{
    int column = 0; // bar column
    int row = 0; // staff row of the part
    long long onset = 0; // the event's time in its measure
    long long written = 0; // written duration, dots included
    bool rest = false;
    int pitch = 0; // sounding, MIDI; 0 for a rest
};

// Column by column, row by row, in event order.
// Every measure of a part's bar columns, with its column and row.
void ForEachMeasure(const CSystemManager& manager,
    const std::function<void(const CMeasure& measure, int column, int row)>& visit);

std::vector<TScoreEvent> CollectScoreEvents(const CScore& score);

// Every note head of the score's first part: its staff row, its bar column's start from the time
// signatures in force over the earlier columns plus its event's time, its stem's written duration
// and its sounding pitch. Grace notes are left out.
std::vector<TScoredNote> CollectScoreNotes(const CScore& score);

struct TNoteScore
{
    int expected = 0;
    int recognised = 0;
    int matched = 0;
    // Pairs that differ in one respect only, then the unpaired.
    int pitch = 0;
    int onset = 0;
    int duration = 0;
    // Heads found at their pitch in their measure and staff whose onset and duration both differ:
    // a rhythm misread, not a head missed and another added.
    int rhythm = 0;
    int missing = 0;
    int extra = 0;

    // matched / max(expected, recognised); 1 for two empty lists.
    double Accuracy() const;
    std::string Summary() const;
};

// Exact pairs first; of the rest, pairs that differ only in duration, only in pitch, then only in
// onset (the nearest, within a whole note), then in onset and duration (the nearest of the same
// pitch in the measure); the others are missing or extra heads.
TNoteScore ScoreNotes(const std::vector<TScoredNote>& expected, const std::vector<TScoredNote>& recognised);

struct TPitchScore
{
    int paired = 0; // same measure, staff and pitch
    int sameDuration = 0; // of those, with the same duration
    // The other pairs, expected note first: the misread durations to sort by cause.
    std::vector<std::pair<TScoredNote, TScoredNote>> durationMisses;
};

// Ticks as the shortest fraction of a whole note: "3/16", "1", "0".
std::string TicksText(long long ticks);

// Pairs notes of the same measure, staff and pitch whatever their onset and duration, each
// expected note with the recognised one nearest in onset (an equal duration breaking ties).
TPitchScore ScorePitches(
    const std::vector<TScoredNote>& expected, const std::vector<TScoredNote>& recognised);

} // namespace qm::omr
