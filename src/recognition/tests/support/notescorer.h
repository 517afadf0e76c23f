// The note scorer of the engraved test pages: the expected notes of a page (tools/engravedpages
// writes <page>.notes.tsv beside each page) against the notes of a recognised score, paired by
// staff, MIDI pitch, onset and written duration, with the misses sorted by kind.
#pragma once

#include <string>
#include <vector>

namespace qm {
class CScore;
}

namespace qm::test {

// Onsets and durations count in ticks, a whole note 4 × 43008.
constexpr long long kWholeNoteTicks = 4LL * 43008;

struct TScoredNote
{
    int staff = 0; // within the system, top first
    long long onset = 0; // from the page's start
    long long duration = 0; // written, dots included
    int pitch = 0; // MIDI

    bool operator==(const TScoredNote& other) const
    {
        return staff == other.staff && onset == other.onset && duration == other.duration
            && pitch == other.pitch;
    }
    bool operator<(const TScoredNote& other) const;
};

// False with a message for a file that cannot be read or a malformed line ("staff onset duration
// pitch", fractions of a whole note such as 3/8).
bool LoadExpectedNotes(
    const std::string& path, std::vector<TScoredNote>& notes, std::string* pError = nullptr);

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
    int missing = 0;
    int extra = 0;

    // matched / max(expected, recognised); 1 for two empty lists.
    double Accuracy() const;
    std::string Summary() const;
};

// Exact pairs first; of the rest, pairs that differ only in duration, only in pitch, then only in
// onset (the nearest, within a whole note); the others are missing or extra.
TNoteScore ScoreNotes(const std::vector<TScoredNote>& expected, const std::vector<TScoredNote>& recognised);

} // namespace qm::test
