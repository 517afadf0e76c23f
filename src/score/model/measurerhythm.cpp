// CMeasure: the rhythm check of a recognised bar.
#include "score/model/measure.h"

#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/model/voiceorderer.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/timesignaturechunk.h"
#include "score/symbols/tupletchunkdata.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace qm {

namespace {

constexpr int kShortestBeamedCode = 5; // an eighth
constexpr int kShortestCode = 9;
constexpr int kWholeCode = 2;
constexpr int kHalfCode = 3;
constexpr int kQuarterCode = 4;
// One bar in this many fitting its signature bears the signature out.
constexpr int kMeterShare = 5;

struct TDurationEdit
{
    CDurationChunk* pChunk = nullptr;
    int nCode = 0;
    int nDots = 0;
};

// Members played as a tuplet of their count (3 in the time of 2, 5 and 6 in the time of 4...).
struct TTupletGroup
{
    std::vector<CDurationChunk*> members;
    int nNumber = 0; // 0: the members' count
    // A run inside a longer beam group, which the tuplet is not to be widened over.
    bool bWithinGroup = false;
};

int TupletNumber(const TTupletGroup& group)
{
    return group.nNumber > 0 ? group.nNumber : int(group.members.size());
}

// A whole rest without dots: the rest a voice keeps for a bar it has nothing else in.
bool IsWholeRest(const CDurationChunk* pChunk)
{
    return pChunk && pChunk->IsRest() && pChunk->GetDurationCode() == kWholeCode && pChunk->GetDots() == 0;
}

// How many events of the bar use each voice slot.
std::array<int, CVerticalEventChunk::VOICE_COUNT> SlotUse(const std::vector<CMeasureChunk*>& chunks)
{
    std::array<int, CVerticalEventChunk::VOICE_COUNT> used {};
    for (const CMeasureChunk* pChunk : chunks) {
        if (pChunk->GetTag() != CVerticalEventChunk::TAG)
            continue;
        const auto* pEvent = static_cast<const CVerticalEventChunk*>(pChunk);
        for (int v = 0; v < CVerticalEventChunk::VOICE_COUNT; ++v)
            used[std::size_t(v)] += pEvent->GetVoice(v) ? 1 : 0;
    }
    return used;
}

struct TRunMove;

// One alternative reading: the chunks it gives another duration, the groups it reads as tuplets
// whose number the recognition missed, and how unlikely the recognition makes it (a tuplet number
// is small and easily lost; a flag or a dot the page shows plainly is less likely misread).
struct TRhythmReading
{
    std::vector<TDurationEdit> edits;
    std::vector<TTupletGroup> tuplets;
    int nCost = 0;
    // Notes of one voice read as continuing another, moved there (joined readings only).
    const TRunMove* pMove = nullptr;
    // One unbeamed note's flag count read again (the reading a joined search may add to tuplets
    // and a voice move: a beam count or a dot read again there only makes up a sum).
    bool bFlagCount = false;
    // A rest the recognition lost: nothing to change, but the bar is explained.
    bool bLostRest = false;
};

constexpr int kFewestTupletMembers = 3;
constexpr int kLostRestCost = 3;
// Ticks a voice may end early or late by and still fill its bar.
constexpr std::int64_t kFillTolerance = 4;
constexpr int kMostTupletMembers = 7;
// A stem is judged by its group when the group has stems on both sides of it, or two beside it.
constexpr std::size_t kFewestJudgedStems = 3;

// Equal durations, no dots, a count a tuplet of one number has.
bool CanBeTuplet(const std::vector<CDurationChunk*>& members)
{
    const int n = int(members.size());
    if (n < kFewestTupletMembers || n > kMostTupletMembers || n == 4)
        return false;
    return std::all_of(members.begin(), members.end(), [&](const CDurationChunk* pChunk) {
        return !pChunk->IsRest() && pChunk->GetDots() == 0
            && pChunk->GetDurationCode() == members.front()->GetDurationCode();
    });
}

// An unbeamed note of the code without dots.
bool IsPlainNote(const CDurationChunk* pChunk, int nCode)
{
    return !pChunk->IsRest() && !pChunk->IsBeamed() && pChunk->GetDots() == 0
        && pChunk->GetDurationCode() == nCode;
}

// Stand-in tuplets for weighing a reading: the members forget them when they go.
std::vector<std::unique_ptr<CTupletChunkData>> TryTuplets(const std::vector<TTupletGroup>& groups)
{
    std::vector<std::unique_ptr<CTupletChunkData>> made;
    for (const TTupletGroup& group : groups) {
        made.push_back(std::make_unique<CTupletChunkData>(3, 2));
        made.back()->SetCount(TupletNumber(group));
        for (CDurationChunk* pChunk : group.members)
            pChunk->AddTuplet(made.back().get());
    }
    return made;
}

void Apply(const std::vector<TDurationEdit>& edits)
{
    for (const TDurationEdit& edit : edits) {
        edit.pChunk->SetParam(CDurationChunk::PARAM_CODE, edit.nCode);
        edit.pChunk->SetParam(CDurationChunk::PARAM_DOTS, edit.nDots);
    }
}

std::vector<TDurationEdit> Current(const std::vector<TDurationEdit>& edits)
{
    std::vector<TDurationEdit> now;
    for (const TDurationEdit& edit : edits)
        now.push_back({ edit.pChunk, edit.pChunk->GetDurationCode(), edit.pChunk->GetDots() });
    return now;
}

// The beam groups under a tuplet number the page shows but the recognition did not make.
std::vector<TTupletGroup> PrintedTupletGroups(const std::vector<CDurationChunk*>& chunks)
{
    std::map<const CScoreObject*, std::vector<CDurationChunk*>> beams;
    for (CDurationChunk* pChunk : chunks) {
        if (pChunk->IsBeamed())
            beams[pChunk->GetBeam()].push_back(pChunk);
    }
    std::vector<TTupletGroup> groups;
    for (const auto& beam : beams) {
        const CBeamChunkData* pBeam = beam.second.front()->GetBeamData();
        const int nHint = pBeam ? pBeam->GetTupletHint() : 0;
        if (nHint >= 5 && nHint <= kMostTupletMembers)
            groups.push_back({ beam.second, nHint });
    }
    return groups;
}

// The rests and stems of the bar's main events the rhythm check may read again: those of no
// tuplet yet.
std::vector<CDurationChunk*> RhythmChunks(const std::vector<CMeasureChunk*>& measureChunks)
{
    std::vector<CDurationChunk*> chunks;
    for (CMeasureChunk* pChunk : measureChunks) {
        if (pChunk->GetTag() != CVerticalEventChunk::TAG)
            continue;
        const auto* pEvent = static_cast<const CVerticalEventChunk*>(pChunk);
        if (pEvent->IsGrace())
            continue;
        for (int v = 0; v < CVerticalEventChunk::VOICE_COUNT; ++v) {
            CDurationChunk* pVoice = pEvent->GetVoice(v);
            if (pVoice && pVoice->GetTuplets().empty() && (pVoice->IsRest() || pVoice->AsStem()))
                chunks.push_back(pVoice);
        }
    }
    return chunks;
}

std::vector<TRhythmReading> AlternativeReadings(const std::vector<CDurationChunk*>& chunks)
{
    std::vector<TRhythmReading> readings;
    std::map<const CScoreObject*, std::vector<CDurationChunk*>> beams;
    for (CDurationChunk* pChunk : chunks) {
        if (pChunk->IsBeamed())
            beams[pChunk->GetBeam()].push_back(pChunk);
    }
    // A beam group whose notes share one value and whose count is a tuplet's; every such group of
    // the bar at once, too, since a bar of triplets seldom shows its number on only one.
    TRhythmReading allTuplets;
    allTuplets.nCost = 1;
    for (const auto& beam : beams) {
        if (!CanBeTuplet(beam.second))
            continue;
        readings.push_back({ {}, { TTupletGroup { beam.second } }, 1 });
        allTuplets.tuplets.push_back({ beam.second });
    }
    if (allTuplets.tuplets.size() > 1)
        readings.push_back(allTuplets);
    // A run of equal values leading or ending a longer group (three sixteenths beamed with an
    // eighth): the number stands over the run only.
    for (const auto& beam : beams) {
        const std::vector<CDurationChunk*>& group = beam.second;
        for (const bool bLeading : { true, false }) {
            std::vector<CDurationChunk*> run;
            for (std::size_t i = 0; i < group.size(); ++i) {
                CDurationChunk* pChunk = bLeading ? group[i] : group[group.size() - 1 - i];
                if (!run.empty() && pChunk->GetDurationCode() != run.front()->GetDurationCode())
                    break;
                run.push_back(pChunk);
            }
            if (run.size() == group.size() || !CanBeTuplet(run))
                continue;
            if (!bLeading)
                std::reverse(run.begin(), run.end());
            readings.push_back({ {}, { TTupletGroup { run, 0, true } }, 1 });
        }
    }
    // An unbeamed quarter and the eighth right after it in its voice: the triplet of a quarter
    // and an eighth, whose bracket is the easiest tuplet mark to lose; every such pair of the bar
    // at once, too.
    TRhythmReading allPairs;
    allPairs.nCost = 1;
    for (CDurationChunk* pQuarter : chunks) {
        if (!IsPlainNote(pQuarter, kQuarterCode))
            continue;
        const std::int64_t nEnd = std::int64_t(pQuarter->GetStartTime()) + pQuarter->GetDuration(true);
        for (CDurationChunk* pEighth : chunks) {
            if (pEighth->GetVoice() == pQuarter->GetVoice() && IsPlainNote(pEighth, kQuarterCode + 1)
                && std::abs(pEighth->GetStartTime() - nEnd) <= kFillTolerance) {
                readings.push_back({ {}, { TTupletGroup { { pQuarter, pEighth }, 3 } }, 1 });
                allPairs.tuplets.push_back(readings.back().tuplets.front());
                break;
            }
        }
    }
    if (allPairs.tuplets.size() > 1)
        readings.push_back(allPairs);
    // The numbers the page shows over groups, which the recognition did not make: all of the
    // bar's at once, likelier than any misreading, so it costs nothing.
    TRhythmReading hinted;
    hinted.tuplets = PrintedTupletGroups(chunks);
    if (!hinted.tuplets.empty())
        readings.push_back(hinted);
    // A stem of a beam group read with one beam more or less than the stems on both sides of it:
    // a beam the count missed at that stem (or a stroke taken for one). At the end of a group the
    // one neighbour is weaker evidence: eighth and two sixteenths is a common figure.
    for (const auto& beam : beams) {
        const std::vector<CDurationChunk*>& group = beam.second;
        if (group.size() < kFewestJudgedStems)
            continue;
        for (std::size_t i = 0; i < group.size(); ++i) {
            const int code = group[i]->GetDurationCode();
            const int before = i > 0 ? group[i - 1]->GetDurationCode() : 0;
            const int after = i + 1 < group.size() ? group[i + 1]->GetDurationCode() : 0;
            const int side = before ? before : after;
            if (group[i]->IsRest() || (before && after && before != after)
                || (side != code + 1 && side != code - 1) || side < kShortestBeamedCode
                || side > kShortestCode)
                continue;
            readings.push_back({ { { group[i], side, group[i]->GetDots() } }, {}, before && after ? 1 : 2 });
        }
    }
    // A run of stems inside a group whose beams were counted alike and wrong, where a staff line
    // closed the gaps between the beams over them: the run takes the count of the stems around it
    // (of the stem before or after it at the group's end, more weakly). A single stem off by one
    // beam is read above. Closed gaps lose beams; a line beside them passes for one beam more, never
    // two, so a run that counts two beams or more than its neighbours (thirty-seconds leading
    // eighths) is read as drawn.
    for (const auto& beam : beams) {
        const std::vector<CDurationChunk*>& group = beam.second;
        if (group.size() < kFewestJudgedStems)
            continue;
        for (std::size_t first = 0; first < group.size();) {
            std::size_t last = first;
            const int code = group[first]->GetDurationCode();
            while (last + 1 < group.size() && !group[last + 1]->IsRest()
                && group[last + 1]->GetDurationCode() == code)
                ++last;
            const int before = first > 0 ? group[first - 1]->GetDurationCode() : 0;
            const int after = last + 1 < group.size() ? group[last + 1]->GetDurationCode() : 0;
            const std::size_t length = last - first + 1;
            const int side = before ? before : after;
            const bool bSingleStep = length == 1 && (side == code + 1 || side == code - 1);
            if (!group[first]->IsRest() && !bSingleStep && length < group.size() && side != code
                && side >= kShortestBeamedCode && side <= kShortestCode && code - side < 2
                && (!before || !after || before == after)) {
                TRhythmReading run;
                run.nCost = before && after ? 2 : 3;
                for (std::size_t i = first; i <= last; ++i)
                    run.edits.push_back({ group[i], side, group[i]->GetDots() });
                readings.push_back(run);
            }
            first = last + 1;
        }
    }
    for (CDurationChunk* pChunk : chunks) {
        const int code = pChunk->GetDurationCode();
        if (!pChunk->IsRest() && !pChunk->IsBeamed() && code >= kShortestBeamedCode) {
            for (const int step : { 1, -1 }) {
                if (code + step >= kShortestBeamedCode && code + step <= kShortestCode)
                    readings.push_back(
                        { { { pChunk, code + step, pChunk->GetDots() } }, {}, 2, nullptr, true });
            }
        }
        if (pChunk->GetDots() <= 1)
            readings.push_back({ { { pChunk, code, 1 - pChunk->GetDots() } }, {}, 2 });
        // Whole and half rests differ only in the line their block hangs from or sits on, and a
        // rest of one of two voices is drawn off its usual line. Only an overfull bar reads a whole
        // rest as a half: a bar left short more often lost a note than read a half rest for a whole.
        if (IsWholeRest(pChunk))
            readings.push_back({ { { pChunk, kHalfCode, 0 } }, {}, 2 });
    }
    return readings;
}

// How one voice of the bar runs: its end when it runs without a gap from the bar's start, its
// number of chunks and whether it holds notes.
struct TVoiceRun
{
    std::int64_t nEnd = -1;
    int nValues = 0;
    bool bNotes = false;
    bool bUnbroken = true;
};

// Each value of voice v in the bar, grace notes left out, in event order.
template <class Visit> void ForEachVoiceValue(const CMeasure& measure, int v, Visit visit)
{
    for (const CMeasureChunk* pChunk : measure.GetChunks()) {
        if (pChunk->GetTag() != CVerticalEventChunk::TAG)
            continue;
        const auto* pEvent = static_cast<const CVerticalEventChunk*>(pChunk);
        if (const CDurationChunk* pVoice = pEvent->GetVoice(v); pVoice && !pEvent->IsGrace())
            visit(pEvent->GetStartTime(), *pVoice);
    }
}

TVoiceRun VoiceRun(const CMeasure& measure, int v)
{
    TVoiceRun run;
    ForEachVoiceValue(measure, v, [&run](std::int64_t nStart, const CDurationChunk& voice) {
        run.bUnbroken = run.bUnbroken && nStart == std::max<std::int64_t>(run.nEnd, 0);
        run.nEnd = nStart + voice.GetDuration(true);
        ++run.nValues;
        run.bNotes = run.bNotes || voice.AsStem();
    });
    return run;
}

// The ticks the voice of the bar holding the most tuplet members may fall short by: one for each
// member but one, each member's duration being cut to whole ticks.
std::int64_t TupletShortfall(const CMeasure& measure)
{
    std::int64_t nMost = 0;
    for (int v = 0; v < CVerticalEventChunk::VOICE_COUNT; ++v) {
        std::int64_t nMembers = 0;
        ForEachVoiceValue(measure, v, [&nMembers](std::int64_t, const CDurationChunk& voice) {
            nMembers += voice.GetTuplets().empty() ? 0 : 1;
        });
        nMost = std::max(nMost, nMembers - 1);
    }
    return nMost;
}

// A voice of the bar that holds notes of more than one value and runs without a gap from the bar's
// start to its end: the bar bears its meter out itself, and what misfits is another voice's reading.
bool HasVoiceFillingBar(const CMeasure& measure)
{
    const std::int64_t nBar = measure.GetBarLength();
    for (int v = 0; v < CVerticalEventChunk::VOICE_COUNT; ++v) {
        const TVoiceRun run = VoiceRun(measure, v);
        if (run.bUnbroken && run.bNotes && run.nValues > 1 && run.nEnd - nBar <= kFillTolerance
            && nBar - run.nEnd <= kFillTolerance)
            return true;
    }
    return false;
}

// A whole rest alone in its event while other chunks of the bar share its voice: another voice's
// rest for the bar, which in line with the notes would push those after it a bar late. It moves to
// the first slot no event of the bar uses.
struct TVoiceMove
{
    CVerticalEventChunk* pEvent = nullptr;
    int nFrom = -1;
    int nTo = -1;
};

TVoiceMove StrayBarRest(const std::vector<CMeasureChunk*>& chunks)
{
    const auto used = SlotUse(chunks);
    TVoiceMove move;
    const auto freeSlot = std::find(used.begin(), used.end(), 0);
    if (freeSlot == used.end())
        return move;
    for (CMeasureChunk* pChunk : chunks) {
        if (pChunk->GetTag() != CVerticalEventChunk::TAG)
            continue;
        auto* pEvent = static_cast<CVerticalEventChunk*>(pChunk);
        if (pEvent->IsGrace() || pEvent->CountVoices(false) != 1)
            continue;
        for (int v = 0; v < CVerticalEventChunk::VOICE_COUNT; ++v) {
            const CDurationChunk* pVoice = pEvent->GetVoice(v);
            if (IsWholeRest(pVoice) && used[std::size_t(v)] > 1) {
                move.pEvent = pEvent;
                move.nFrom = v;
                move.nTo = int(freeSlot - used.begin());
                return move;
            }
        }
    }
    return move;
}

TVoiceOrder Swapped(int a, int b)
{
    TVoiceOrder order { 0, 1, 2, 3 };
    std::swap(order[std::size_t(a)], order[std::size_t(b)]);
    return order;
}

// The tail of a run of events that hold one voice alone, in one slot, offered to another voice the
// bar uses: notes read in line with a long note of one voice that continue the other voice.
struct TRunMove
{
    std::vector<CVerticalEventChunk*> events;
    int nFrom = -1;
    int nTo = -1;
};

std::vector<TRunMove> LoneVoiceRunTails(const std::vector<CMeasureChunk*>& chunks)
{
    std::array<bool, CVerticalEventChunk::VOICE_COUNT> used {};
    std::vector<CVerticalEventChunk*> events;
    for (CMeasureChunk* pChunk : chunks) {
        if (pChunk->GetTag() != CVerticalEventChunk::TAG)
            continue;
        auto* pEvent = static_cast<CVerticalEventChunk*>(pChunk);
        if (pEvent->IsGrace())
            continue;
        events.push_back(pEvent);
        for (int v = 0; v < CVerticalEventChunk::VOICE_COUNT; ++v)
            used[std::size_t(v)] = used[std::size_t(v)] || pEvent->GetVoice(v);
    }
    const auto aloneIn = [](const CVerticalEventChunk* pEvent, int v) {
        return pEvent->GetVoice(v) && pEvent->CountVoices(false) == 1;
    };
    // A beam group moves whole or not at all.
    std::map<const CScoreObject*, std::size_t> beamSizes;
    for (const CVerticalEventChunk* pEvent : events) {
        for (int v = 0; v < CVerticalEventChunk::VOICE_COUNT; ++v) {
            const CDurationChunk* pVoice = pEvent->GetVoice(v);
            if (pVoice && pVoice->IsBeamed())
                ++beamSizes[pVoice->GetBeam()];
        }
    }
    const auto keepsBeamsWhole = [&](const std::vector<CVerticalEventChunk*>& moved, int v) {
        std::map<const CScoreObject*, std::size_t> movedSizes;
        for (const CVerticalEventChunk* pEvent : moved) {
            if (pEvent->GetVoice(v)->IsBeamed())
                ++movedSizes[pEvent->GetVoice(v)->GetBeam()];
        }
        return std::all_of(movedSizes.begin(), movedSizes.end(),
            [&](const auto& beam) { return beamSizes[beam.first] == beam.second; });
    };
    std::vector<TRunMove> moves;
    for (int v = 0; v < CVerticalEventChunk::VOICE_COUNT; ++v) {
        std::vector<CVerticalEventChunk*> run;
        const auto offerTails = [&]() {
            for (std::size_t first = 0; first < run.size(); ++first) {
                const std::vector<CVerticalEventChunk*> tail(run.begin() + std::ptrdiff_t(first), run.end());
                if (!keepsBeamsWhole(tail, v))
                    continue;
                for (int u = 0; u < CVerticalEventChunk::VOICE_COUNT; ++u) {
                    if (u != v && used[std::size_t(u)])
                        moves.push_back({ tail, v, u });
                }
            }
            run.clear();
        };
        for (CVerticalEventChunk* pEvent : events) {
            if (!pEvent->GetVoice(v))
                continue;
            if (aloneIn(pEvent, v))
                run.push_back(pEvent);
            else
                offerTails();
        }
        offerTails();
    }
    return moves;
}

void SwapVoices(const TRunMove& move)
{
    for (CVerticalEventChunk* pEvent : move.events)
        pEvent->ApplyVoiceOrder(Swapped(move.nFrom, move.nTo));
}

const CDurationChunk* FirstChunk(const TRhythmReading& reading)
{
    return reading.edits.empty() ? reading.tuplets.front().members.front() : reading.edits.front().pChunk;
}

bool Touches(const TRhythmReading& reading, const CDurationChunk* pChunk)
{
    return std::any_of(reading.edits.begin(), reading.edits.end(), [&](const TDurationEdit& edit) {
        return edit.pChunk == pChunk;
    }) || std::any_of(reading.tuplets.begin(), reading.tuplets.end(), [&](const TTupletGroup& group) {
        return std::find(group.members.begin(), group.members.end(), pChunk) != group.members.end();
    });
}

bool Overlap(const TRhythmReading& a, const TRhythmReading& b)
{
    if (a.pMove && b.pMove)
        return true;
    for (const TDurationEdit& edit : b.edits) {
        if (Touches(a, edit.pChunk))
            return true;
    }
    for (const TTupletGroup& group : b.tuplets) {
        for (const CDurationChunk* pChunk : group.members) {
            if (Touches(a, pChunk))
                return true;
        }
    }
    return false;
}

void Join(TRhythmReading& into, const TRhythmReading& reading)
{
    into.edits.insert(into.edits.end(), reading.edits.begin(), reading.edits.end());
    into.tuplets.insert(into.tuplets.end(), reading.tuplets.begin(), reading.tuplets.end());
    into.nCost += reading.nCost;
    into.pMove = into.pMove ? into.pMove : reading.pMove;
    into.bFlagCount = into.bFlagCount || reading.bFlagCount;
}

// The durations, dots and tuplets the reading gives its chunks, in a form two readings compare by.
std::vector<std::tuple<const CDurationChunk*, int, int, int>> Changes(const TRhythmReading& reading)
{
    std::vector<std::tuple<const CDurationChunk*, int, int, int>> changes;
    for (const TDurationEdit& edit : reading.edits)
        changes.emplace_back(edit.pChunk, edit.nCode, edit.nDots, 0);
    for (const TTupletGroup& group : reading.tuplets) {
        for (const CDurationChunk* pChunk : group.members)
            changes.emplace_back(pChunk, -1, group.members.front() == pChunk ? 1 : 0, TupletNumber(group));
    }
    std::sort(changes.begin(), changes.end());
    return changes;
}

bool SameChanges(const TRhythmReading& a, const TRhythmReading& b)
{
    return a.pMove == b.pMove && Changes(a) == Changes(b);
}

// The dot several heads of a chord show is printed plainly: a sum is no reason to drop it.
bool DropsChordDot(const TRhythmReading& reading)
{
    return std::any_of(reading.edits.begin(), reading.edits.end(), [](const TDurationEdit& edit) {
        return edit.nDots < edit.pChunk->GetDots() && edit.pChunk->CountNotes() > 1;
    });
}

// A bar short by this many ticks may have lost one rest: a plain or dotted one, a whole to a
// thirty-second.
bool IsRestValue(std::int64_t nTicks)
{
    constexpr int kRestValues = 6;
    for (int k = 0; k < kRestValues; ++k) {
        const std::int64_t nValue = CTimeSignatureChunk::WHOLE_NOTE >> k;
        for (const std::int64_t nRest : { nValue, nValue + nValue / 2 }) {
            if (std::abs(nTicks - nRest) <= kFillTolerance)
                return true;
        }
    }
    return false;
}

// What a joined search may add: a tuplet, a voice move and one flag count.
bool Joinable(const TRhythmReading& joined, const TRhythmReading& reading)
{
    if (Overlap(joined, reading))
        return false;
    if (reading.bFlagCount)
        return !joined.bFlagCount;
    return reading.edits.empty();
}

// How far the bar's voices are from filling it: the gaps and overlaps inside each voice and each
// voice's distance from the bar's end. A voice that only rests for the bar fills it.
std::int64_t VoiceMisfit(const CMeasure& measure)
{
    const std::int64_t nBar = measure.GetBarLength();
    std::int64_t nMisfit = 0;
    for (int v = 0; v < CVerticalEventChunk::VOICE_COUNT; ++v) {
        std::int64_t nEnd = -1;
        ForEachVoiceValue(measure, v, [&](std::int64_t nStart, const CDurationChunk& voice) {
            if (nEnd < 0 && IsWholeRest(&voice)) {
                nEnd = nBar;
                return;
            }
            if (nEnd >= 0)
                nMisfit += std::abs(nStart - nEnd);
            nEnd = nStart + voice.GetDuration(true);
        });
        if (nEnd >= 0)
            nMisfit += std::abs(nEnd - nBar);
    }
    return nMisfit;
}

} // namespace

bool CMeasure::HoldsNotes() const
{
    for (const CMeasureChunk* pChunk : m_chunks) {
        if (pChunk->GetTag() != CVerticalEventChunk::TAG)
            continue;
        const auto* pEvent = static_cast<const CVerticalEventChunk*>(pChunk);
        for (int v = 0; v < CVerticalEventChunk::VOICE_COUNT; ++v) {
            if (!pEvent->IsGrace() && pEvent->GetVoice(v) && pEvent->GetVoice(v)->AsStem())
                return true;
        }
    }
    return false;
}

bool CMeasure::SetBarRestsApart(CEditTransaction* pTransaction)
{
    constexpr int kMostLines = 5;
    if (!m_pSystem || !GetTimeSignature() || GetLineCount() > kMostLines)
        return false;
    auto used = SlotUse(m_chunks);
    std::vector<CVerticalEventChunk*> events;
    for (CMeasureChunk* pChunk : m_chunks) {
        auto* pEvent = pChunk->GetTag() == CVerticalEventChunk::TAG
            ? static_cast<CVerticalEventChunk*>(pChunk)
            : nullptr;
        if (pEvent && !pEvent->IsGrace())
            events.push_back(pEvent);
    }
    const auto isBarRest = [](const CDurationChunk* pVoice) {
        return IsWholeRest(pVoice) && pVoice->GetPermanentVoice() == -1 && pVoice->GetTuplets().empty();
    };
    const auto hasBarRest = [&isBarRest](const CVerticalEventChunk* pEvent) {
        for (int v = 0; v < CVerticalEventChunk::VOICE_COUNT; ++v) {
            if (isBarRest(pEvent->GetVoice(v)))
                return true;
        }
        return false;
    };
    // Bars without such a rest keep their times as they stand: the passes before the voices are
    // ordered read them so.
    if (events.size() < 2 || std::none_of(events.begin() + 1, events.end(), hasBarRest))
        return false;
    bool bChanged = false;
    bool bNotesBefore = false;
    RecalcEventTimes();
    for (CVerticalEventChunk* pEvent : events) {
        int nRest = -1;
        for (int v = 0; v < CVerticalEventChunk::VOICE_COUNT && bNotesBefore; ++v) {
            if (isBarRest(pEvent->GetVoice(v)))
                nRest = v;
        }
        bNotesBefore = bNotesBefore || pEvent->CountVoices(true) > 0;
        if (nRest < 0 || pEvent->GetStartTime() <= 0)
            continue;
        // The rest's own slot when nothing else uses it.
        const auto freeSlot
            = used[std::size_t(nRest)] == 1 ? used.begin() + nRest : std::find(used.begin(), used.end(), 0);
        if (freeSlot == used.end())
            continue;
        const int nFree = int(freeSlot - used.begin());
        // Tried in the free slot of its own event: a long rest alone in a slot leaves the other
        // voices' times as they are, sharing an event or not.
        pEvent->ApplyVoiceOrder(Swapped(nRest, nFree));
        RecalcEventTimes();
        // Or the voice it stood in, left without it, falls short of the bar by less than a half rest
        // (a half rest read as a whole would leave it short by a half) and does not overfill it.
        const TVoiceRun left = VoiceRun(*this, nRest);
        const std::int64_t nShort = std::int64_t(GetBarLength()) - left.nEnd;
        const bool bApart = HasVoiceFillingBar(*this)
            || (nFree != nRest && left.bUnbroken && left.bNotes && nShort >= -kFillTolerance
                && nShort < CTimeSignatureChunk::WHOLE_NOTE / 2 - kFillTolerance);
        pEvent->ApplyVoiceOrder(Swapped(nRest, nFree));
        if (!bApart) {
            RecalcEventTimes();
            continue;
        }
        if (pEvent->CountVoices(false) == 1) {
            pEvent->MoveVoiceToFreeSlot(pTransaction, nRest, nFree);
        } else {
            CVerticalEventChunk* pOwn
                = CVerticalEventChunk::Insert(pTransaction, this, pEvent->GetPosition());
            if (!pOwn) {
                RecalcEventTimes();
                continue;
            }
            CDurationChunk* pRest = pEvent->GetVoice(nRest);
            pRest->DetachFromVerticalEvent(false);
            pRest->AttachToVerticalEvent(pOwn);
            pEvent->AssignLayoutValues();
            pOwn->AssignLayoutValues();
            if (pRest->GetVoice() != nFree)
                pOwn->MoveVoiceToFreeSlot(pTransaction, pRest->GetVoice(), nFree);
            else
                pOwn->SyncPermanentVoices(pTransaction, nFree);
        }
        --used[std::size_t(nRest)];
        ++used[std::size_t(nFree)];
        bChanged = true;
        RecalcEventTimes();
    }
    if (bChanged)
        RecalcTimes();
    return bChanged;
}

std::int64_t CMeasure::GetLengthWithPrintedTuplets()
{
    const std::vector<TTupletGroup> groups = PrintedTupletGroups(RhythmChunks(m_chunks));
    if (groups.empty())
        return std::int64_t(m_actualLength);
    std::int64_t nLength = 0;
    {
        const std::vector<std::unique_ptr<CTupletChunkData>> tuplets = TryTuplets(groups);
        RecalcEventTimes();
        nLength = std::int64_t(m_actualLength);
    }
    RecalcEventTimes();
    return nLength;
}

bool CMeasure::FitRecognisedRhythm(CEditTransaction* pTransaction)
{
    bool bColumn = false;
    if (!m_pSystem || !GetTimeSignature() || !CheckTiming(bColumn) || bColumn)
        return false;
    const std::vector<CDurationChunk*> chunks = RhythmChunks(m_chunks);
    if (chunks.empty())
        return false;
    // A short bar at either end of the part may be a pickup or a final bar.
    const CSystemManager* pManager = m_pSystem->GetSystemManager();
    const bool bAtPartEnd = pManager
        && (m_pSystem == pManager->GetSystem(0)
            || m_pSystem == pManager->GetSystem(pManager->GetSystemCount() - 1));
    const auto isShort = [this]() { return DWORD(m_actualLength) < DWORD(GetBarLength()); };
    if (isShort() && bAtPartEnd)
        return false;
    const std::int64_t nShortAsRead = std::int64_t(GetBarLength()) - std::int64_t(m_actualLength);

    // The meter must be borne out by a bar that fits it: another of the column, else the bar before
    // or after on the staff under the same signature. When none does, the signature or the bar
    // lines were read wrong, not the durations.
    bool bMeterHolds = false;
    for (int r = 0; r < m_pSystem->GetMeasureCount() && !bMeterHolds; ++r) {
        const CMeasure* pOther = m_pSystem->GetMeasure(r);
        bMeterHolds = pOther && pOther != this && !pOther->HasTimingError() && pOther->HoldsNotes();
    }
    if (!bMeterHolds && m_pStaff) {
        const int nRow = m_pSystem->IndexOfMeasure(this);
        for (const CSystem* pNeighbour : { m_pSystem->GetPreviousBar(), m_pSystem->GetNext() }) {
            const CMeasure* pOther = pNeighbour && nRow >= 0 && nRow < pNeighbour->GetMeasureCount()
                ? pNeighbour->GetMeasure(nRow)
                : nullptr;
            bMeterHolds = bMeterHolds
                || (pOther && pNeighbour->GetTimeSignature() == GetTimeSignature()
                    && !pOther->HasTimingError() && pOther->HoldsNotes());
        }
    }
    if (!bMeterHolds && pManager) {
        // Or by the part's bars under the same signature.
        int nBars = 0;
        int nFitting = 0;
        for (int k = 0; k < pManager->GetSystemCount(); ++k) {
            const CSystem* pColumn = pManager->GetSystem(k);
            if (pColumn->GetTimeSignature() != GetTimeSignature())
                continue;
            for (int r = 0; r < pColumn->GetMeasureCount(); ++r) {
                const CMeasure* pOther = pColumn->GetMeasure(r);
                if (pOther && pOther != this && pOther->HoldsNotes()) {
                    ++nBars;
                    nFitting += pOther->HasTimingError() ? 0 : 1;
                }
            }
        }
        // A signature the page writes needs one such bar; one the recognition inferred, hidden,
        // needs the share, since misfitting bars may have given it.
        bMeterHolds = nFitting > 0 && (nFitting * kMeterShare >= nBars || !GetTimeSignature()->IsHidden());
    }
    // Or by a voice of the bar itself, where another voice misfits beside it.
    if (!bMeterHolds)
        bMeterHolds = HasVoiceFillingBar(*this);

    // Whether the reading fills the bar, and how far its voices then are from filling it.
    const auto weigh = [this](const TRhythmReading& reading, std::int64_t* pMisfit) {
        if (reading.pMove)
            SwapVoices(*reading.pMove);
        const std::vector<TDurationEdit> before = Current(reading.edits);
        Apply(reading.edits);
        std::vector<std::unique_ptr<CTupletChunkData>> tuplets = TryTuplets(reading.tuplets);
        // Moved voices change the events' times; durations set here retime them already.
        if (!tuplets.empty() || reading.edits.empty() || reading.pMove)
            RecalcEventTimes();
        bool bAffected = false;
        // A reading must fill the bar: a short one would only pass for a pickup. Tuplet members
        // are cut to whole ticks, so a voice of them may end a tick early for each but one.
        const std::int64_t nMissing = std::int64_t(GetBarLength()) - std::int64_t(m_actualLength);
        const bool bFits = !CheckTiming(bAffected) && !bAffected && nMissing <= 4 + TupletShortfall(*this)
            && nMissing >= -4;
        if (pMisfit)
            *pMisfit = VoiceMisfit(*this);
        Apply(before);
        if (reading.pMove)
            SwapVoices(*reading.pMove);
        if (!tuplets.empty() || reading.pMove) {
            tuplets.clear();
            RecalcEventTimes();
        }
        return bFits;
    };
    const auto fits = [&weigh](const TRhythmReading& reading) { return weigh(reading, nullptr); };
    const auto applyReading = [this, pTransaction](const TRhythmReading& reading) {
        for (const TDurationEdit& edit : reading.edits) {
            if (edit.pChunk->GetDurationCode() != edit.nCode)
                edit.pChunk->ChangeDurationCode(pTransaction, edit.nCode);
            if (edit.pChunk->GetDots() != edit.nDots)
                edit.pChunk->ChangeDots(pTransaction, edit.nDots, false);
        }
        for (const TTupletGroup& group : reading.tuplets) {
            const CVerticalEventChunk* pFirst = group.members.front()->GetVerticalEvent();
            const CVerticalEventChunk* pLast = group.members.back()->GetVerticalEvent();
            CTupletChunkData* pTuplet = CTupletChunkData::Create(
                pTransaction, this, pFirst->GetPosition() - 1, this, pLast->GetPosition() + 1);
            if (!pTuplet)
                continue;
            CTupletChunkData numbered(3, 2);
            numbered.SetCount(TupletNumber(group));
            pTuplet->ChangeData(
                pTransaction, numbered.GetActualCount(), numbered.GetNormalCount(), numbered.GetText());
            pTuplet->FitToBeams(!group.bWithinGroup);
        }
    };
    if (!bMeterHolds) {
        // No other bar bears the meter out (every bar may hold the same tuplets): only the numbers
        // the page shows may make this one fit.
        const std::vector<TRhythmReading> all = AlternativeReadings(chunks);
        const auto hinted = std::find_if(all.begin(), all.end(),
            [](const TRhythmReading& reading) { return reading.nCost == 0 && !reading.tuplets.empty(); });
        if (hinted == all.end() || !fits(*hinted))
            return false;
        applyReading(*hinted);
        RecalcTimes();
        return true;
    }
    // The stray rest tried in its own voice, alone (the bar may then be a pickup) or with another
    // reading (unless the bar could be a pickup, which no reading is to fill).
    TVoiceMove move = StrayBarRest(m_chunks);
    if (move.pEvent) {
        move.pEvent->ApplyVoiceOrder(Swapped(move.nFrom, move.nTo));
        bool bAffected = false;
        const bool bTimingError = CheckTiming(bAffected) || bAffected;
        if (!bTimingError || (isShort() && bAtPartEnd)) {
            move.pEvent->ApplyVoiceOrder(Swapped(move.nFrom, move.nTo));
            if (bTimingError) {
                move = TVoiceMove {};
            } else {
                move.pEvent->MoveVoiceToFreeSlot(pTransaction, move.nFrom, move.nTo);
                RecalcTimes();
                return true;
            }
        }
    }
    const auto undoMove = [&move]() {
        if (move.pEvent)
            move.pEvent->ApplyVoiceOrder(Swapped(move.nFrom, move.nTo));
    };
    const std::vector<TRhythmReading> readings = AlternativeReadings(chunks);
    // Where no reading is kept, the numbers the page shows still stand when they bring the voices
    // nearer to filling the bar: their members' onsets are right, whatever else was misread.
    const auto keepPrintedNumbers = [&]() {
        undoMove();
        const auto hinted = std::find_if(readings.begin(), readings.end(),
            [](const TRhythmReading& reading) { return reading.nCost == 0 && !reading.tuplets.empty(); });
        if (hinted == readings.end())
            return false;
        std::int64_t nAsRead = 0;
        std::int64_t nHinted = 0;
        weigh(TRhythmReading {}, &nAsRead);
        weigh(*hinted, &nHinted);
        if (nHinted >= nAsRead)
            return false;
        applyReading(*hinted);
        RecalcTimes();
        return true;
    };
    std::vector<TRhythmReading> fitting;
    for (const TRhythmReading& reading : readings) {
        if (fits(reading))
            fitting.push_back(reading);
    }
    // Two readings at once, of two beam groups, each pair the test takes; their costs add.
    const auto fittingPairs = [&](auto takes) {
        for (std::size_t i = 0; i < readings.size(); ++i) {
            for (std::size_t j = i + 1; j < readings.size(); ++j) {
                const TRhythmReading& a = readings[i];
                const TRhythmReading& b = readings[j];
                if (!takes(a, b) || FirstChunk(a)->GetBeam() == FirstChunk(b)->GetBeam()
                    || a.tuplets.size() > 1 || b.tuplets.size() > 1)
                    continue;
                TRhythmReading both = a;
                both.edits.insert(both.edits.end(), b.edits.begin(), b.edits.end());
                both.tuplets.insert(both.tuplets.end(), b.tuplets.begin(), b.tuplets.end());
                both.nCost = a.nCost + b.nCost + 1;
                if (fits(both))
                    fitting.push_back(both);
            }
        }
    };
    // Two beam groups read wrong at once, each as likely as a lost tuplet number.
    if (fitting.empty())
        fittingPairs(
            [](const TRhythmReading& a, const TRhythmReading& b) { return a.nCost <= 1 && b.nCost <= 1; });
    if (fitting.empty() && !move.pEvent) {
        // No reading of the durations fits: notes of one voice may continue another. The move of
        // the fewest events that fits, when no other of as few does.
        std::vector<TRunMove> fittingMoves;
        for (const TRunMove& candidate : LoneVoiceRunTails(m_chunks)) {
            SwapVoices(candidate);
            if (fits(TRhythmReading {}))
                fittingMoves.push_back(candidate);
            SwapVoices(candidate);
        }
        RecalcEventTimes();
        const auto fewest = std::min_element(fittingMoves.begin(), fittingMoves.end(),
            [](const TRunMove& a, const TRunMove& b) { return a.events.size() < b.events.size(); });
        if (fewest != fittingMoves.end()
            && std::count_if(fittingMoves.begin(), fittingMoves.end(),
                   [&](const TRunMove& m) { return m.events.size() == fewest->events.size(); })
                == 1) {
            for (CVerticalEventChunk* pEvent : fewest->events)
                pEvent->MoveVoiceToFreeSlot(pTransaction, fewest->nFrom, fewest->nTo);
            RecalcTimes();
            return true;
        }
    }
    std::vector<TRunMove> runMoves; // the moves a joined reading points to
    if (fitting.empty()) {
        // Several faults in one bar (a missed quintuplet beside notes read in the wrong voice, or
        // beside a flag misread): readings joined one at a time, each the one that brings the
        // voices nearest to filling the bar, until the bar fits. A step two readings would take
        // alike is a guess, and the search stops there.
        constexpr int kMostSteps = 3;
        constexpr std::int64_t kLeastGain = 16;
        // Moving notes to another voice is weighed with the other readings, unless the stray
        // rest's move is being tried already.
        if (!move.pEvent)
            runMoves = LoneVoiceRunTails(m_chunks);
        std::vector<TRhythmReading> candidates = readings;
        for (const TRunMove& runMove : runMoves) {
            TRhythmReading moved;
            moved.nCost = 2;
            moved.pMove = &runMove;
            candidates.push_back(moved);
        }
        TRhythmReading joined;
        std::int64_t nMisfit = 0;
        weigh(joined, &nMisfit);
        for (int step = 0; step < kMostSteps && fitting.empty(); ++step) {
            const TRhythmReading* pBest = nullptr;
            std::int64_t nBest = nMisfit - kLeastGain;
            bool bTied = false;
            bool bBestFits = false;
            for (const TRhythmReading& reading : candidates) {
                if (!Joinable(joined, reading))
                    continue;
                TRhythmReading trial = joined;
                Join(trial, reading);
                std::int64_t nTrial = 0;
                const bool bFits = weigh(trial, &nTrial);
                if (nTrial < nBest || (pBest && nTrial == nBest && reading.nCost < pBest->nCost)) {
                    pBest = &reading;
                    nBest = nTrial;
                    bTied = false;
                    bBestFits = bFits;
                } else if (pBest && nTrial == nBest && reading.nCost == pBest->nCost) {
                    bTied = true;
                }
            }
            if (!pBest || bTied)
                break;
            Join(joined, *pBest);
            nMisfit = nBest;
            if (bBestFits)
                fitting.push_back(joined);
        }
    }
    // Last, a lost tuplet number beside a value misread in another group (a beam or a flag too
    // many or too few, a dot lost or a stray one): bars of dense tuplets lose both.
    if (fitting.empty()) {
        fittingPairs([](const TRhythmReading& a, const TRhythmReading& b) {
            constexpr int kMostCost = 2;
            return (!a.tuplets.empty() || !b.tuplets.empty()) && std::max(a.nCost, b.nCost) == kMostCost
                && !DropsChordDot(a) && !DropsChordDot(b);
        });
    }
    if (fitting.empty()) {
        return keepPrintedNumbers();
    }
    // A bar left short by a rest's value may have lost that rest: a reading of its own, as likely
    // as beams miscounted at a group's end, which changes nothing where it is the cheapest or ties.
    if (nShortAsRead > kFillTolerance && IsRestValue(nShortAsRead)) {
        TRhythmReading lostRest;
        lostRest.nCost = kLostRestCost;
        lostRest.bLostRest = true;
        fitting.push_back(lostRest);
    }
    std::stable_sort(fitting.begin(), fitting.end(),
        [](const TRhythmReading& a, const TRhythmReading& b) { return a.nCost < b.nCost; });
    // Two readings of one cost tie unless they make the same changes (a tuplet found by its
    // values and again by the number over it).
    if (fitting.size() > 1 && fitting[1].nCost == fitting[0].nCost
        && std::any_of(fitting.begin() + 1, fitting.end(), [&](const TRhythmReading& other) {
               return other.nCost == fitting[0].nCost && !SameChanges(other, fitting[0]);
           })) {
        return keepPrintedNumbers();
    }
    // The dot several heads of a chord show is printed plainly: a reading that drops it is weighed,
    // so that a bar it would fit as well as another reading stays in doubt, but never kept.
    if (DropsChordDot(fitting.front()) || fitting.front().bLostRest) {
        return keepPrintedNumbers();
    }
    if (move.pEvent) {
        undoMove();
        move.pEvent->MoveVoiceToFreeSlot(pTransaction, move.nFrom, move.nTo);
    }
    if (const TRunMove* pMove = fitting.front().pMove) {
        for (CVerticalEventChunk* pEvent : pMove->events)
            pEvent->MoveVoiceToFreeSlot(pTransaction, pMove->nFrom, pMove->nTo);
    }
    applyReading(fitting.front());
    RecalcTimes();
    return true;
}

} // namespace qm
