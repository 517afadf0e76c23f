/*
 * Measures how well a recognised score reproduces a page's expected notes. Both sides are brought
 * to the same flat list of staff, onset, duration and pitch in ticks: one parsed from a text file,
 * the other walked out of the score's columns, measures, events and stems. The comparison then
 * pairs the lists in passes from exact to looser rules. A note paired in one pass is closed to the
 * later ones, so the order of the passes decides how a miss is classed.
 */
#include "notescorer.h"

#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/timesignaturechunk.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <tuple>
#include <utility>

namespace qm::test {
namespace {

// "3/8", "2" or "0" in ticks; false for anything else or a fraction off the tick grid.
bool NoteScorerParseFraction(const std::string& text, long long& ticks)
{
    long long numerator = 0;
    long long denominator = 1;
    char slash = 0;
    std::istringstream in(text);
    if (!(in >> numerator))
        return false;
    // A whole number such as "2" ends here with no slash to read and keeps the denominator 1.
    if (in >> slash) {
        if (slash != '/' || !(in >> denominator) || denominator <= 0)
            return false;
    }
    // Refuses fractions that would need rounding, so onsets can be compared for equality. 3/8
    // gives 3 * 172032 / 8 = 64512, while 1/5 leaves a remainder and fails.
    if (numerator * kWholeNoteTicks % denominator != 0)
        return false;
    ticks = numerator * kWholeNoteTicks / denominator;
    return true;
}

// Each dot adds half of the part added before it: a quarter of 43008 ticks with two dots gives
// 43008 + 21504 + 10752 = 75264.
long long NoteScorerWrittenTicks(int nCode, int nDots)
{
    long long part = CDurationChunk::CodeToTicks(nCode);
    long long total = part;
    for (int i = 0; i < nDots; ++i) {
        part /= 2;
        total += part;
    }
    return total;
}

} // namespace

bool TScoredNote::operator<(const TScoredNote& other) const
{
    // Compares the same four fields as operator==, so two notes are equivalent in the sort order
    // exactly when they are equal.
    return std::tie(staff, onset, pitch, duration)
        < std::tie(other.staff, other.onset, other.pitch, other.duration);
}

bool LoadExpectedNotes(const std::string& path, std::vector<TScoredNote>& notes, std::string* pError)
{
    notes.clear();
    std::ifstream file(path);
    if (!file) {
        if (pError)
            *pError = "cannot read " + path;
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        // Counted before blank and # lines are skipped, so the number in an error message is the
        // line's place in the file.
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream in(line);
        std::string onset;
        std::string duration;
        TScoredNote note;
        std::string rest;
        // The extra read into rest must fail: a fifth field makes the line malformed. The duration
        // has to be positive, while the onset is only checked for being on the tick grid.
        if (!(in >> note.staff >> onset >> duration >> note.pitch) || (in >> rest)
            || !NoteScorerParseFraction(onset, note.onset)
            || !NoteScorerParseFraction(duration, note.duration) || note.staff < 0 || note.duration <= 0) {
            if (pError)
                *pError = path + ":" + std::to_string(number) + ": malformed line";
            // Drops the lines already read, so a failed load never leaves a partial list behind.
            notes.clear();
            return false;
        }
        notes.push_back(note);
    }
    return true;
}

std::vector<TScoredNote> CollectScoreNotes(const CScore& score)
{
    std::vector<TScoredNote> notes;
    if (score.GetPartCount() < 1)
        return notes;
    const CSystemManager& manager = *score.GetPart(0)->GetSystemManager();
    long long columnStart = 0;
    // Until a time signature appears, a column lasts a whole note. A signature's length then
    // carries over to later columns until another replaces it; 3/4 gives 3 * 172032 / 4 = 129024
    // ticks.
    long long columnLength = kWholeNoteTicks;
    for (int c = 0; c < manager.GetSystemCount(); ++c) {
        const CSystem* pColumn = manager.GetSystem(c);
        if (const CTimeSignatureChunk* pTime = pColumn->GetTimeSignature()) {
            int n = 0;
            int d = 0;
            pTime->GetFraction(n, d);
            if (n > 0 && d > 0)
                columnLength = n * kWholeNoteTicks / d;
        }
        for (int row = 0; row < pColumn->GetMeasureCount(); ++row) {
            const CMeasure* pMeasure = pColumn->GetMeasure(row);
            if (!pMeasure)
                continue;
            std::vector<CVerticalEventChunk*> events;
            pMeasure->CollectVerticalEvents(events);
            for (const CVerticalEventChunk* pEvent : events) {
                if (pEvent->IsGrace())
                    continue;
                for (int v = 0; v < CVerticalEventChunk::VOICE_COUNT; ++v) {
                    const CDurationChunk* pVoice = pEvent->GetVoice(v);
                    // Voices that hold something other than a stem give null here and add no
                    // notes.
                    const CStemChunk* pStem = pVoice ? pVoice->AsStem() : nullptr;
                    if (!pStem)
                        continue;
                    std::vector<std::pair<CNoteChunk*, int>> heads;
                    pStem->CollectNotesWithPitches(heads);
                    for (const auto& head : heads) {
                        // All heads of a stem share its onset and written duration and differ only
                        // in pitch, so a chord yields one note per head.
                        TScoredNote note;
                        note.staff = row;
                        note.onset = columnStart + pEvent->GetStartTime();
                        note.duration = NoteScorerWrittenTicks(pStem->GetDurationCode(), pStem->GetDots());
                        note.pitch = head.second;
                        notes.push_back(note);
                    }
                }
            }
        }
        // Advances once per column, after all its rows, so the staves share one time line and a
        // missing measure doesn't shift what follows.
        columnStart += columnLength;
    }
    std::sort(notes.begin(), notes.end());
    return notes;
}

double TNoteScore::Accuracy() const
{
    // Dividing by the longer list makes both missing and extra notes cost: 8 matches of 10
    // expected and 12 recognised give 8 / 12, about 0.67.
    const int most = std::max(expected, recognised);
    return most == 0 ? 1.0 : double(matched) / most;
}

std::string TNoteScore::Summary() const
{
    char text[200];
    std::snprintf(text, sizeof text,
        "expected %d, recognised %d, matched %d (%.1f %%); misses: pitch %d, onset %d, duration %d, missing "
        "%d, extra %d",
        expected, recognised, matched, 100.0 * Accuracy(), pitch, onset, duration, missing, extra);
    return text;
}

TNoteScore ScoreNotes(const std::vector<TScoredNote>& expected, const std::vector<TScoredNote>& recognised)
{
    TNoteScore score;
    score.expected = int(expected.size());
    score.recognised = int(recognised.size());
    std::vector<bool> expectedUsed(expected.size(), false);
    std::vector<bool> recognisedUsed(recognised.size(), false);
    // Pairs each unused expected note with the unused recognised note the rule accepts at the
    // smallest distance; the count of pairs made.
    const auto pairBy = [&](auto accepts, auto distance) {
        int pairs = 0;
        for (std::size_t e = 0; e < expected.size(); ++e) {
            if (expectedUsed[e])
                continue;
            std::size_t best = recognised.size();
            for (std::size_t r = 0; r < recognised.size(); ++r) {
                if (recognisedUsed[r] || !accepts(expected[e], recognised[r]))
                    continue;
                if (best == recognised.size()
                    || distance(expected[e], recognised[r]) < distance(expected[e], recognised[best]))
                    best = r;
            }
            if (best < recognised.size()) {
                expectedUsed[e] = true;
                recognisedUsed[best] = true;
                ++pairs;
            }
        }
        return pairs;
    };
    const auto none = [](const TScoredNote&, const TScoredNote&) { return 0LL; };
    // Exact pairs go first so that a looser rule can't take a note that has a perfect partner.
    score.matched = pairBy([](const TScoredNote& a, const TScoredNote& b) { return a == b; }, none);
    score.duration = pairBy(
        [](const TScoredNote& a, const TScoredNote& b) {
            return a.staff == b.staff && a.onset == b.onset && a.pitch == b.pitch;
        },
        none);
    score.pitch = pairBy(
        [](const TScoredNote& a, const TScoredNote& b) {
            return a.staff == b.staff && a.onset == b.onset && a.duration == b.duration;
        },
        [](const TScoredNote& a, const TScoredNote& b) { return (long long)std::abs(a.pitch - b.pitch); });
    score.onset = pairBy(
        [](const TScoredNote& a, const TScoredNote& b) {
            return a.staff == b.staff && a.pitch == b.pitch && a.duration == b.duration
                && std::abs(a.onset - b.onset) <= kWholeNoteTicks;
        },
        [](const TScoredNote& a, const TScoredNote& b) { return std::abs(a.onset - b.onset); });
    // What no pass has paired. Matched, duration, pitch and onset pairs plus missing add up to
    // expected; with extra instead of missing they add up to recognised.
    score.missing = int(std::count(expectedUsed.begin(), expectedUsed.end(), false));
    score.extra = int(std::count(recognisedUsed.begin(), recognisedUsed.end(), false));
    return score;
}

} // namespace qm::test
