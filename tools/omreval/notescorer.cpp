/*
 * Compares expected notes with those of a recognised score and sorts the differences by kind.
 * Times are whole ticks, so equal notes compare exactly, with no tolerance. Expected notes are
 * parsed from text; recognised ones come from the first part, where CollectScoreEvents gives times
 * within a measure and CollectScoreNotes adds the start of the bar column. ScoreNotes runs several
 * passes over one CNotePairing, whose flags hide the notes already paired, so the order of the
 * passes decides under which kind a miss is counted. ScorePitches makes a single pass of its own,
 * on pitch.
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
#include <numeric>
#include <sstream>
#include <tuple>
#include <utility>

namespace qm::omr {
namespace {

// Each dot adds half of what was added before it: 43008 with two dots is 43008 + 21504 + 10752 =
// 75264.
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

bool ParseTicks(const std::string& text, long long& ticks, bool bRoundToGrid)
{
    long long numerator = 0;
    long long denominator = 1;
    char slash = 0;
    std::istringstream in(text);
    if (!(in >> numerator) || numerator < 0)
        return false;
    // For a plain "2" this read fails and leaves the stream failed, so the read of rest below
    // fails too and the denominator stays 1.
    if (in >> slash) {
        if (slash != '/' || !(in >> denominator) || denominator <= 0)
            return false;
    }
    std::string rest;
    // Beyond a few hundred whole notes a value is no bar's time (and would overflow below).
    if ((in >> rest) || numerator > 1000 * denominator || denominator > (1LL << 20)
        || (!bRoundToGrid && numerator * kWholeNoteTicks % denominator != 0))
        return false;
    // Adding half the denominator rounds to the nearest tick. "3/8" is exactly 64512; "1/5" is
    // 34406.4, refused above unless rounding is asked for, and then 34406. The caller's ticks are
    // untouched on failure.
    ticks = (2 * numerator * kWholeNoteTicks + denominator) / (2 * denominator);
    return true;
}

bool TScoredNote::operator<(const TScoredNote& other) const
{
    // Compares the same five fields as operator==, so two notes that sort as equivalent are also
    // equal.
    return std::tie(measure, staff, onset, pitch, duration)
        < std::tie(other.measure, other.staff, other.onset, other.pitch, other.duration);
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
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream in(line);
        std::string onset;
        std::string duration;
        TScoredNote note;
        std::string rest;
        // Exactly four fields: "0 3/8 1/4 60" gives staff 0, onset 64512, duration 43008 and pitch
        // 60. An onset may be 0, a duration may not, and a fraction off the tick grid makes the
        // line malformed. The measure stays 0, as onsets count from the page's start.
        if (!(in >> note.staff >> onset >> duration >> note.pitch) || (in >> rest)
            || !ParseTicks(onset, note.onset) || !ParseTicks(duration, note.duration) || note.staff < 0
            || note.duration <= 0) {
            if (pError)
                *pError = path + ":" + std::to_string(number) + ": malformed line";
            // No partial list is handed back, unlike the box loaders, which keep what came before
            // the bad line.
            notes.clear();
            return false;
        }
        notes.push_back(note);
    }
    return true;
}

void ForEachMeasure(const CSystemManager& manager,
    const std::function<void(const CMeasure& measure, int column, int row)>& visit)
{
    for (int c = 0; c < manager.GetSystemCount(); ++c) {
        const CSystem* pColumn = manager.GetSystem(c);
        // An absent measure is skipped but still counted, so column and row remain true positions
        // in the system manager.
        for (int row = 0; row < pColumn->GetMeasureCount(); ++row)
            if (const CMeasure* pMeasure = pColumn->GetMeasure(row))
                visit(*pMeasure, c, row);
    }
}

std::vector<TScoreEvent> CollectScoreEvents(const CScore& score)
{
    std::vector<TScoreEvent> found;
    if (score.GetPartCount() < 1)
        return found;
    ForEachMeasure(*score.GetPart(0)->GetSystemManager(), [&found](const CMeasure& measure, int c, int row) {
        std::vector<CVerticalEventChunk*> events;
        measure.CollectVerticalEvents(events);
        for (const CVerticalEventChunk* pEvent : events) {
            if (pEvent->IsGrace())
                continue;
            for (int v = 0; v < CVerticalEventChunk::VOICE_COUNT; ++v) {
                const CDurationChunk* pVoice = pEvent->GetVoice(v);
                if (!pVoice)
                    continue;
                // Built anew for each voice, so a rest flag or pitch cannot leak from one voice
                // into the next.
                TScoreEvent event;
                event.column = c;
                event.row = row;
                event.onset = pEvent->GetStartTime();
                event.written = NoteScorerWrittenTicks(pVoice->GetDurationCode(), pVoice->GetDots());
                // A stem yields one event per head, all with the same onset and written length, so
                // a triad gives three. A rest gives one, and a voice that is neither gives none.
                if (const CStemChunk* pStem = pVoice->AsStem()) {
                    std::vector<std::pair<CNoteChunk*, int>> heads;
                    pStem->CollectNotesWithPitches(heads);
                    for (const auto& head : heads) {
                        event.pitch = head.second;
                        found.push_back(event);
                    }
                } else if (pVoice->IsRest()) {
                    event.rest = true;
                    found.push_back(event);
                }
            }
        }
    });
    return found;
}

std::vector<TScoredNote> CollectScoreNotes(const CScore& score)
{
    std::vector<TScoredNote> notes;
    if (score.GetPartCount() < 1)
        return notes;
    // Each column starts where the one before ends, at the length of the time signature in force.
    const CSystemManager& manager = *score.GetPart(0)->GetSystemManager();
    std::vector<long long> columnStarts;
    long long columnStart = 0;
    long long columnLength = kWholeNoteTicks;
    for (int c = 0; c < manager.GetSystemCount(); ++c) {
        // A column without a signature keeps the length in force, and a whole note applies until
        // the first one. Columns of 3/4, none and 2/4 start at 0, 129024 and 258048.
        if (const CTimeSignatureChunk* pTime = manager.GetSystem(c)->GetTimeSignature()) {
            int n = 0;
            int d = 0;
            pTime->GetFraction(n, d);
            // A fraction that is not positive is ignored, which also keeps the division from
            // meeting a zero.
            if (n > 0 && d > 0)
                columnLength = n * kWholeNoteTicks / d;
        }
        columnStarts.push_back(columnStart);
        columnStart += columnLength;
    }
    for (const TScoreEvent& event : CollectScoreEvents(score)) {
        if (event.rest)
            continue;
        TScoredNote note;
        note.staff = event.row;
        // Turns the time within the measure into one from the start of the score. The note's
        // measure stays 0, as in LoadExpectedNotes, or SamePlace would refuse the pairs.
        note.onset = columnStarts[std::size_t(event.column)] + event.onset;
        note.duration = event.written;
        note.pitch = event.pitch;
        notes.push_back(note);
    }
    // The pairing takes the first of equally near notes, so a fixed order keeps its result
    // independent of the order of voices.
    std::sort(notes.begin(), notes.end());
    return notes;
}

double TNoteScore::Accuracy() const
{
    const int most = std::max(expected, recognised);
    // Dividing by the longer list makes missing and extra notes both cost: 9 matched of 10
    // expected and 12 recognised is 0.75.
    return most == 0 ? 1.0 : double(matched) / most;
}

std::string TNoteScore::Summary() const
{
    char text[200];
    std::snprintf(text, sizeof text,
        "expected %d, recognised %d, matched %d (%.1f %%); misses: pitch %d, onset %d, duration %d, rhythm "
        "%d, missing %d, extra %d",
        expected, recognised, matched, 100.0 * Accuracy(), pitch, onset, duration, rhythm, missing, extra);
    return text;
}

namespace {

// The notes of two lists paired one to one, each pass over the notes still unpaired.
class CNotePairing
{
public:
    CNotePairing(const std::vector<TScoredNote>& expected, const std::vector<TScoredNote>& recognised)
        : m_expected(expected)
        , m_recognised(recognised)
        , m_expectedUsed(expected.size(), false)
        , m_recognisedUsed(recognised.size(), false)
    {
    }

    // Pairs each unpaired expected note with the unpaired recognised note the rule accepts at the
    // smallest distance (the first of equals); calls paired(expected, recognised) for each pair
    // and returns the count of pairs made.
    template <typename Accepts, typename Distance, typename Paired>
    int PairBy(Accepts accepts, Distance distance, Paired paired)
    {
        int pairs = 0;
        // Expected notes choose in list order, not nearest pair first as for the boxes: with
        // onsets 0 and 10 expected and just 8 recognised, 0 takes it if the rule allows, and 10 is
        // left over.
        for (std::size_t e = 0; e < m_expected.size(); ++e) {
            if (m_expectedUsed[e])
                continue;
            // The list's size stands for no candidate yet, and leaves the note open for a later
            // pass if it is still there after the loop.
            std::size_t best = m_recognised.size();
            for (std::size_t r = 0; r < m_recognised.size(); ++r) {
                if (m_recognisedUsed[r] || !accepts(m_expected[e], m_recognised[r]))
                    continue;
                if (best == m_recognised.size()
                    || distance(m_expected[e], m_recognised[r]) < distance(m_expected[e], m_recognised[best]))
                    best = r;
            }
            if (best < m_recognised.size()) {
                m_expectedUsed[e] = true;
                m_recognisedUsed[best] = true;
                paired(m_expected[e], m_recognised[best]);
                ++pairs;
            }
        }
        return pairs;
    }
    template <typename Accepts, typename Distance> int PairBy(Accepts accepts, Distance distance)
    {
        return PairBy(accepts, distance, [](const TScoredNote&, const TScoredNote&) {});
    }

    int UnpairedExpected() const
    {
        return int(std::count(m_expectedUsed.begin(), m_expectedUsed.end(), false));
    }
    int UnpairedRecognised() const
    {
        return int(std::count(m_recognisedUsed.begin(), m_recognisedUsed.end(), false));
    }

private:
    // References, not copies: both lists must outlive the pairing and keep their size and order,
    // because the flags share their indices.
    const std::vector<TScoredNote>& m_expected;
    const std::vector<TScoredNote>& m_recognised;
    std::vector<bool> m_expectedUsed;
    std::vector<bool> m_recognisedUsed;
};

bool SamePlace(const TScoredNote& a, const TScoredNote& b)
{
    return a.measure == b.measure && a.staff == b.staff;
}

} // namespace

TNoteScore ScoreNotes(const std::vector<TScoredNote>& expected, const std::vector<TScoredNote>& recognised)
{
    TNoteScore score;
    score.expected = int(expected.size());
    score.recognised = int(recognised.size());
    CNotePairing pairing(expected, recognised);
    // For rules that fix all that matters; with equal distances the first accepted note wins.
    const auto none = [](const TScoredNote&, const TScoredNote&) { return 0LL; };
    score.matched = pairing.PairBy([](const TScoredNote& a, const TScoredNote& b) { return a == b; }, none);
    // Equal notes are already paired, so whatever this rule accepts must differ in duration. The
    // passes below lean on the earlier ones in the same way and cannot be reordered without
    // changing the counts.
    score.duration = pairing.PairBy(
        [](const TScoredNote& a, const TScoredNote& b) {
            return SamePlace(a, b) && a.onset == b.onset && a.pitch == b.pitch;
        },
        none);
    score.pitch = pairing.PairBy(
        [](const TScoredNote& a, const TScoredNote& b) {
            return SamePlace(a, b) && a.onset == b.onset && a.duration == b.duration;
        },
        [](const TScoredNote& a, const TScoredNote& b) { return (long long)std::abs(a.pitch - b.pitch); });
    // The limit of a whole note matters most where all measures are 0 and the same pitch recurs
    // down the page. A pair farther apart falls to the rhythm pass, which has no limit.
    score.onset = pairing.PairBy(
        [](const TScoredNote& a, const TScoredNote& b) {
            return SamePlace(a, b) && a.pitch == b.pitch && a.duration == b.duration
                && std::abs(a.onset - b.onset) <= kWholeNoteTicks;
        },
        [](const TScoredNote& a, const TScoredNote& b) { return std::abs(a.onset - b.onset); });
    score.rhythm = pairing.PairBy(
        [](const TScoredNote& a, const TScoredNote& b) { return SamePlace(a, b) && a.pitch == b.pitch; },
        [](const TScoredNote& a, const TScoredNote& b) { return std::abs(a.onset - b.onset); });
    // Read after the last pass, so matched, the five kinds of pairs and missing add up to
    // expected, and with extra instead of missing to recognised.
    score.missing = pairing.UnpairedExpected();
    score.extra = pairing.UnpairedRecognised();
    return score;
}

std::string TicksText(long long ticks)
{
    long long whole = kWholeNoteTicks;
    // The gcd of 0 and the whole note is the whole note, so 0 becomes 0 over 1 and prints as "0".
    // 32256 shares 10752 with it and prints as "3/16".
    const long long common = std::gcd(ticks, whole);
    if (common > 1) {
        ticks /= common;
        whole /= common;
    }
    return whole == 1 ? std::to_string(ticks) : std::to_string(ticks) + "/" + std::to_string(whole);
}

TPitchScore ScorePitches(const std::vector<TScoredNote>& expected, const std::vector<TScoredNote>& recognised)
{
    TPitchScore score;
    CNotePairing pairing(expected, recognised);
    score.paired = pairing.PairBy(
        [](const TScoredNote& a, const TScoredNote& b) { return SamePlace(a, b) && a.pitch == b.pitch; },
        [](const TScoredNote& a, const TScoredNote& b) {
            // Doubling the onset distance leaves room for the duration as a mere tie-break: 10
            // ticks off costs 20 with an equal duration and 21 without, still less than the 22 of
            // a note 11 ticks off.
            return 2 * std::abs(a.onset - b.onset) + (a.duration == b.duration ? 0 : 1);
        },
        [&score](const TScoredNote& a, const TScoredNote& b) {
            // Each pair goes one way or the other, so sameDuration and the size of durationMisses
            // add up to paired.
            if (a.duration == b.duration)
                ++score.sameDuration;
            else
                score.durationMisses.emplace_back(a, b);
        });
    return score;
}

} // namespace qm::omr
