// CMeasure: the times of the vertical events, the actual length, the timing check and the
// conversions between times and positions.
#include "score/model/measure.h"

#include "editing/edittransaction.h"
#include "midi/model/midimeasure.h"
#include "score/model/columntimesbatch.h"
#include "score/model/measurechunk.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/timesignaturechunk.h"
#include "score/symbols/tupletchunkdata.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace qm {

namespace {

CVerticalEventChunk* TimingEventOf(CMeasureChunk* pChunk)
{
    return pChunk && pChunk->GetTag() == CVerticalEventChunk::TAG ? static_cast<CVerticalEventChunk*>(pChunk)
                                                                  : nullptr;
}

// The first main event after index nFrom of the list, or null.
CVerticalEventChunk* TimingNextMainEvent(const std::vector<CMeasureChunk*>& chunks, std::size_t nFrom)
{
    for (std::size_t i = nFrom + 1; i < chunks.size(); ++i) {
        CVerticalEventChunk* pEvent = TimingEventOf(chunks[i]);
        if (pEvent && !pEvent->IsGrace())
            return pEvent;
    }
    return nullptr;
}

// The voices an event holds, in slot order, read once per event.
struct TTimingVoices
{
    explicit TTimingVoices(const CVerticalEventChunk& event)
    {
        for (int i = 0; i < CVerticalEventChunk::VOICE_COUNT; ++i) {
            if (CDurationChunk* pVoice = event.GetVoice(i)) {
                chunks[nCount] = pVoice;
                slotOf[nCount] = std::size_t(i);
                bRest[nCount] = pVoice->IsRest();
                bLongRest[nCount] = bRest[nCount] && pVoice->GetDurationCode() <= 3;
                ++nCount;
            }
        }
    }

    std::array<CDurationChunk*, CVerticalEventChunk::VOICE_COUNT> chunks {};
    std::array<std::size_t, CVerticalEventChunk::VOICE_COUNT> slotOf {};
    std::array<bool, CVerticalEventChunk::VOICE_COUNT> bRest {};
    std::array<bool, CVerticalEventChunk::VOICE_COUNT> bLongRest {};
    int nCount = 0;
};

// A voice's run of members of one tuplet, timed from the run's start: each member's share of the
// tuplet is a fraction of a tick (a quintuplet sixteenth lasts 8601.6 ticks), so summing the
// members' whole-tick durations would start each later member up to a tick early per member
// before it. The run's members end at the nearest tick to their exact end instead.
struct TTupletRun
{
    const CTupletChunkData* pTuplet = nullptr;
    std::int64_t start = 0;
    std::int64_t written = 0; // the members' written ticks so far

    // Where the chunk, starting at the time, ends; it continues the run when it is the next member
    // of the same tuplet in the voice, otherwise it starts a new run. A chunk outside a tuplet of
    // several members and reasonable counts ends the run and keeps its whole-tick duration.
    std::int64_t Extend(const CDurationChunk& chunk, std::int64_t time, std::int64_t voiceEnd)
    {
        const CDurationChunk::TTupletList& tuplets = chunk.GetTuplets();
        const CTupletChunkData* pOwn = tuplets.size() == 1 ? tuplets[0] : nullptr;
        constexpr int kMaxCount = 1024;
        if (!pOwn || pOwn->GetMembers().size() < 2 || chunk.IsInLongTremolo() || pOwn->GetActualCount() <= 0
            || pOwn->GetNormalCount() <= 0 || pOwn->GetActualCount() > kMaxCount
            || pOwn->GetNormalCount() > kMaxCount) {
            pTuplet = nullptr;
            return time + chunk.GetDuration(true);
        }
        if (pOwn != pTuplet || time != voiceEnd) {
            pTuplet = pOwn;
            start = time;
            written = 0;
        }
        written += chunk.GetWrittenTicks();
        const std::int64_t normal = pOwn->GetNormalCount();
        const std::int64_t actual = pOwn->GetActualCount();
        return start + (2 * written * normal + actual) / (2 * actual);
    }
};

} // namespace

CTimeSignatureChunk* CMeasure::GetTimeSignature() const
{
    return m_pSystem ? m_pSystem->GetTimeSignature() : nullptr;
}

int CMeasure::GetBarLength() const
{
    const CTimeSignatureChunk* pTimeSignature = GetTimeSignature();
    return pTimeSignature ? pTimeSignature->GetMeasureDuration() : CTimeSignatureChunk::WHOLE_NOTE;
}

void CMeasure::RecalcColumnTimes()
{
    if (CColumnTimesDeferral::IsActive())
        return;
    if (!m_pSystem || m_pSystem->IndexOfMeasure(this) < 0)
        RecalcTimes();
    else if (!CColumnTimesBatch::Hold(*this))
        m_pSystem->RecalcMeasureTimes();
}

void CMeasure::RecalcTimes()
{
    RecalcEventTimes();
    UpdateTimingError();
}

void CMeasure::RecalcEventTimes()
{
    bool bAnyGrace = false;
    for (CMeasureChunk* pChunk : m_chunks) {
        if (CVerticalEventChunk* pEvent = TimingEventOf(pChunk)) {
            pEvent->ResetTimingState();
            bAnyGrace = bAnyGrace || pEvent->IsGrace();
        }
    }

    // Times are unsigned 32-bit values: they wrap instead of overflowing.
    const DWORD barLimit = GetTimeSignature() ? DWORD(GetBarLength()) : DWORD(0x7FFFFFFF);
    std::array<DWORD, CVerticalEventChunk::VOICE_COUNT> clocks {};
    std::array<TTupletRun, CVerticalEventChunk::VOICE_COUNT> runs {};
    // The last main event that holds more than long rests: its start and the end of its earliest
    // voice.
    bool bPrevious = false;
    DWORD previousStart = 0;
    DWORD previousEnd = 0;
    for (CMeasureChunk* pChunk : m_chunks) {
        CVerticalEventChunk* pEvent = TimingEventOf(pChunk);
        if (!pEvent || pEvent->IsGrace())
            continue;
        const TTimingVoices voices(*pEvent);
        DWORD start = 0;
        for (int k = 0; k < voices.nCount; ++k)
            start = std::max(start, clocks[voices.slotOf[k]]);
        // An event that would start no later than the previous one starts at least when the
        // earliest voice of the previous one ends.
        if (bPrevious && start <= previousStart)
            start = std::max(start, previousEnd);
        int nHighestLongRest = -1;
        bool bAnyOther = false;
        for (int k = 0; k < voices.nCount; ++k) {
            if (voices.bLongRest[k])
                nHighestLongRest = int(voices.slotOf[k]);
            else
                bAnyOther = true;
        }
        const bool bAllLongRests = nHighestLongRest >= 0 && !bAnyOther;
        pEvent->SetStartTime(int(bAllLongRests ? clocks[std::size_t(nHighestLongRest)] : start));
        DWORD earliestEnd = 0;
        for (int k = 0; k < voices.nCount; ++k) {
            CDurationChunk* pVoice = voices.chunks[k];
            const DWORD duration = DWORD(pVoice->GetDuration(true));
            DWORD& clock = clocks[voices.slotOf[k]];
            TTupletRun& run = runs[voices.slotOf[k]];
            DWORD end = start + duration;
            if (voices.bLongRest[k]) {
                clock += std::min(duration, barLimit);
                run.pTuplet = nullptr;
            } else {
                end = DWORD(run.Extend(*pVoice, start, clock));
                clock = end;
            }
            pVoice->UpdateFermata();
            earliestEnd = k == 0 ? end : std::min(earliestEnd, end);
        }
        if (bAnyOther) {
            bPrevious = true;
            previousStart = start;
            previousEnd = earliestEnd;
        }
    }
    m_actualLength = *std::max_element(clocks.begin(), clocks.end());
    if (m_pSystem)
        m_pSystem->UpdateContentLength();

    if (bAnyGrace) {
        for (CMeasureChunk* pChunk : m_chunks) {
            CVerticalEventChunk* pEvent = TimingEventOf(pChunk);
            if (pEvent && pEvent->IsGrace())
                pEvent->SetStartTime(-1);
        }
        for (std::size_t i = 0; i < m_chunks.size(); ++i) {
            CVerticalEventChunk* pGrace = TimingEventOf(m_chunks[i]);
            if (!pGrace || !pGrace->IsGrace())
                continue;
            if (pGrace->GetGraceKind() == 2) {
                PlaceGracesOnBeat(pGrace);
            } else if (pGrace->GetGraceKind() == 1) {
                const CVerticalEventChunk* pTarget = TimingNextMainEvent(m_chunks, i);
                if (pTarget && pTarget->GetGraceShift() == 0 && pTarget->GetStartTime() != 0)
                    pGrace->SetStartTime(
                        int(DWORD(pTarget->GetStartTime()) - DWORD(pGrace->GetLongestDuration(false))));
            }
        }
    }

    if (CMidiMeasure* pMidiMeasure = GetMidiMeasure())
        pMidiMeasure->Invalidate(false);
}

void CMeasure::UpdateTimingError()
{
    bool bColumnAffected = false;
    m_bTimingError = CheckTiming(bColumnAffected);
    if (bColumnAffected && m_pSystem) {
        for (int nRow = 0; nRow < m_pSystem->GetMeasureCount(); ++nRow) {
            if (CMeasure* pMeasure = m_pSystem->GetMeasure(nRow))
                pMeasure->SetTimingError(true);
        }
    }
}

void CMeasure::PlaceGracesOnBeat(CVerticalEventChunk* pGrace)
{
    const auto it = std::find(m_chunks.begin(), m_chunks.end(), pGrace);
    if (it == m_chunks.end())
        return;
    CVerticalEventChunk* pTarget = TimingNextMainEvent(m_chunks, std::size_t(it - m_chunks.begin()));
    if (!pTarget || pTarget->GetGraceShift() != 0)
        return;
    std::vector<CVerticalEventChunk*> group;
    bool bGraceGroup = false;
    if (const CDurationChunk* pFirst = pGrace->GetVoice(0)) {
        bGraceGroup = pFirst->GetGraceGroupEvents(pTarget, group) && !group.empty();
        if (!bGraceGroup) {
            // Grace notes outside a group that lead to the same event play one after another, each
            // for its own value; placed one at a time, all but the first would get no time.
            group.clear();
            for (auto member = it; member != m_chunks.end(); ++member) {
                CVerticalEventChunk* pMember = TimingEventOf(*member);
                if (pMember == pTarget)
                    break;
                if (pMember && pMember->GetGraceKind() == 2)
                    group.push_back(pMember);
            }
        }
    }
    const DWORD length = DWORD(pGrace->GetLongestDuration(false));
    DWORD time = DWORD(pTarget->GetStartTime());
    DWORD shift = 0;
    for (CVerticalEventChunk* pMember : group) {
        pMember->SetStartTime(int(time));
        const DWORD memberLength = bGraceGroup ? length : DWORD(pMember->GetLongestDuration(false));
        time += memberLength;
        shift += memberLength;
    }
    pTarget->SetGraceShift(int(DWORD(pTarget->GetGraceShift()) + shift));
    pTarget->SetStartTime(int(DWORD(pTarget->GetStartTime()) + shift));
}

bool CMeasure::CheckTiming(bool& bColumnAffected) const
{
    bColumnAffected = false;
    if (!m_pStaff || m_pStaff->GetKind() != CStaff::KIND_MAIN || !m_pSystem || m_bRepeatLast
        || m_pSystem->GetMultiRestCount() != 0)
        return false;

    const CTimeSignatureChunk* pTimeSignature = m_pSystem->GetTimeSignature();
    const bool bStrict = m_pSystem->IsFullLength() && pTimeSignature;
    std::int64_t nExpected = 0;
    if (bStrict) {
        nExpected = pTimeSignature->GetBarLength();
    } else {
        const int nRow = m_pStaff->GetRowIndex();
        for (int r = 0; r < nRow && r < m_pSystem->GetMeasureCount(); ++r) {
            const CMeasure* pAbove = m_pSystem->GetMeasure(r);
            if (pAbove && pAbove->HasTimingError())
                return true;
        }
        nExpected = std::int32_t(m_pSystem->GetContentLength());
    }

    constexpr std::int64_t kUnset = -1;
    std::array<std::int64_t, CVerticalEventChunk::VOICE_COUNT> ends;
    ends.fill(kUnset);
    // A tuplet member's duration is cut to whole ticks, less than a tick each: a voice of n such
    // members may end up to n - 1 ticks early (four groups of quintuplets end 12 early).
    std::array<std::int64_t, CVerticalEventChunk::VOICE_COUNT> tupletMembers {};
    // A voice holding only a whole rest rests for the bar, whatever the meter.
    std::array<bool, CVerticalEventChunk::VOICE_COUNT> barRestOnly {};
    std::array<TTupletRun, CVerticalEventChunk::VOICE_COUNT> runs {};
    bool bWholeRestSeen = false;
    int nCount = 0;
    for (CMeasureChunk* pChunk : m_chunks) {
        const CVerticalEventChunk* pEvent = TimingEventOf(pChunk);
        if (!pEvent || pEvent->IsGrace())
            continue;
        ++nCount;
        const TTimingVoices voices(*pEvent);
        const std::int64_t nStart = std::int64_t(pEvent->GetStartTime()) - pEvent->GetGraceShift();
        for (int k = 0; k < voices.nCount; ++k) {
            const CDurationChunk* pVoice = voices.chunks[k];
            const std::size_t i = voices.slotOf[k];
            const std::int64_t nDuration = pVoice->GetDuration(true);
            if (!pVoice->GetTuplets().empty())
                ++tupletMembers[i];
            std::int64_t& nEnd = ends[i];
            const bool bFirstInVoice = nEnd == kUnset;
            barRestOnly[i] = bFirstInVoice && voices.bRest[k] && pVoice->GetDurationCode() == 2
                && pVoice->GetDots() == 0;
            if (bFirstInVoice && voices.bRest[k] && pVoice->GetDurationCode() == 2) {
                nEnd = nDuration;
                bWholeRestSeen = true;
            } else if (voices.bLongRest[k]) {
                nEnd = std::max<std::int64_t>(nEnd, 0) + nDuration;
            } else if (i == 0 && voices.bRest[k] && voices.nCount == 1
                && std::all_of(ends.begin() + 1, ends.end(),
                    [&](std::int64_t n) { return n == kUnset || n == ends[0]; })) {
                // A lone rest in voice 0 re-aligns all voices.
                nEnd = nStart + nDuration;
                for (std::size_t r = 1; r < ends.size(); ++r) {
                    if (ends[r] != kUnset)
                        ends[r] = nEnd;
                }
            } else {
                // A voice whose tuplet members have each lost part of a tick may end that early
                // where an event it shares with another voice begins.
                const std::int64_t nEarly = nEnd == kUnset ? 0 : nStart - nEnd;
                const std::int64_t nBefore = tupletMembers[i] - (pVoice->GetTuplets().empty() ? 0 : 1);
                if (nEnd != kUnset && (nEarly < 0 || nEarly > std::max<std::int64_t>(nBefore - 1, 0)))
                    return true;
                nEnd = runs[i].Extend(*pVoice, nStart, nEnd);
            }
        }
    }
    if (nCount == 1 && bWholeRestSeen)
        return false;
    if (nExpected == -1)
        return false;
    // An upbeat: a part's first bar, and its last that completes it, may be shorter than the meter
    // when every voice ends at the same time (a part of one bar has none).
    if (bStrict && (m_pSystem->GetBarIndex() == 0) != (m_pSystem->GetNext() == nullptr)) {
        std::int64_t nCommonEnd = kUnset;
        bool bTogether = true;
        for (const std::int64_t nEnd : ends) {
            if (nEnd == kUnset)
                continue;
            if (nCommonEnd == kUnset)
                nCommonEnd = nEnd;
            else if (nEnd - nCommonEnd > 4 || nCommonEnd - nEnd > 4)
                bTogether = false;
        }
        // Whole beats of the meter: a length a misread duration gives is seldom one.
        const std::int64_t nBeat = nExpected / std::max(pTimeSignature->GetNumerator(), 1);
        if (bTogether && nCommonEnd > 0 && nCommonEnd < nExpected - 4 && nBeat > 0
            && (nCommonEnd + 4) % nBeat <= 8)
            return false;
    }
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const std::int64_t nEnd = ends[i];
        const std::int64_t nShortfall = std::max<std::int64_t>(tupletMembers[i] - 1, 0);
        if (nEnd == kUnset || barRestOnly[i] || (nEnd - nExpected <= 4 && nExpected - nEnd <= 4 + nShortfall))
            continue;
        if (bStrict)
            return true;
        bColumnAffected = true;
    }
    return false;
}

int CMeasure::PositionToTime(int nPosition) const
{
    return int(std::int64_t(nPosition) * GetBarLength() / 32768);
}

int CMeasure::TimeToNominalPosition(int nTime) const
{
    const int nBarLength = GetBarLength();
    if (nBarLength <= 0)
        return 0;
    return int(std::int64_t(nTime) * 32768 / nBarLength);
}

int CMeasure::TimeToPosition(DWORD time) const
{
    const CVerticalEventChunk* pBefore = nullptr;
    const CVerticalEventChunk* pAt = nullptr;
    for (CMeasureChunk* pChunk : m_chunks) {
        const CVerticalEventChunk* pEvent = TimingEventOf(pChunk);
        if (!pEvent)
            continue;
        if (DWORD(pEvent->GetStartTime()) >= time) {
            pAt = pEvent;
            break;
        }
        pBefore = pEvent;
    }
    const DWORD c = pBefore ? DWORD(pBefore->GetStartTime()) : 0;
    const std::int64_t b = pBefore ? pBefore->GetPosition() : 0;
    const DWORD d = pAt ? DWORD(pAt->GetStartTime()) : DWORD(GetBarLength());
    const std::int64_t e = pAt ? pAt->GetPosition() : 32768;
    if (c == d) {
        // An event exactly at the time (the first event at time 0) gives its own position.
        return pAt ? int(e) : 0;
    }
    // The position span within 2^31, so that its product with a 32-bit time fits in 64 bits.
    const std::int64_t nSpan = std::clamp<std::int64_t>(e - b, INT32_MIN, INT32_MAX);
    const std::int64_t f = nSpan * std::int64_t(DWORD(time - c)) / std::int64_t(DWORD(d - c)) + b;
    return f < 0 ? 0 : int(std::min<std::int64_t>(f, INT32_MAX));
}

int CMeasure::TimeToPositionSmooth(int nTime) const
{
    std::vector<const CVerticalEventChunk*> events;
    for (CMeasureChunk* pChunk : m_chunks) {
        if (const CVerticalEventChunk* pEvent = TimingEventOf(pChunk))
            events.push_back(pEvent);
    }
    int d = 0;
    int e = 0;
    for (const CVerticalEventChunk* pEvent : events) {
        if (pEvent->GetStartTime() > nTime)
            break;
        d = pEvent->GetPosition();
        e = pEvent->GetStartTime();
    }
    int f = 32768;
    int g = GetBarLength();
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        if ((*it)->GetStartTime() < nTime)
            break;
        f = (*it)->GetPosition();
        g = (*it)->GetStartTime();
    }
    if (d == f)
        return d;
    if (std::int64_t(g) - e <= 0)
        return int((std::int64_t(d) + f) / 2);
    const double dFraction = double(std::int64_t(nTime) - e) / double(std::int64_t(g) - e);
    const double dValue = d + std::trunc(dFraction * (double(f) - d));
    return int(std::clamp(dValue, double(INT32_MIN), double(INT32_MAX)));
}

void CMeasure::AlignPositionsTo(CEditTransaction* pTransaction, const CMeasure* pOther)
{
    if (!pOther)
        return;
    std::vector<std::pair<CVerticalEventChunk*, int>> moves;
    for (CMeasureChunk* pChunk : m_chunks) {
        if (CVerticalEventChunk* pEvent = TimingEventOf(pChunk))
            moves.emplace_back(pEvent, pOther->TimeToPositionSmooth(pEvent->GetStartTime()));
    }
    for (const auto& move : moves)
        move.first->SetPosition(pTransaction, move.second);
}

CVerticalEventChunk* CMeasure::FindVerticalEventAtTime(int nTime, bool bBackwards) const
{
    CVerticalEventChunk* pFound = nullptr;
    for (CMeasureChunk* pChunk : m_chunks) {
        CVerticalEventChunk* pEvent = TimingEventOf(pChunk);
        if (!pEvent || pEvent->GetStartTime() != nTime)
            continue;
        if (!bBackwards)
            return pEvent;
        pFound = pEvent;
    }
    return pFound;
}

CVerticalEventChunk* CMeasure::FindVerticalEventAtFraction(double dFraction, bool bBackwards) const
{
    const double dTime = std::ceil(GetBarLength() * dFraction);
    if (!(dTime >= INT32_MIN && dTime <= INT32_MAX))
        return nullptr;
    return FindVerticalEventAtTime(int(dTime), bBackwards);
}

} // namespace qm
