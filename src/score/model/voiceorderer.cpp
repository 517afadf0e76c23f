#include "score/model/voiceorderer.h"

#include "score/model/longchunkdata.h"
#include "score/model/measure.h"
#include "score/model/staff.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/stemchunk.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace qm {

namespace {

// The placeholder stands for a note above everything.
constexpr int kVoicePlaceholderPitch = 0x7fffffff;
constexpr int kVoicePlaceholderCode = 1;
constexpr int kVoicePlaceholderDots = 4;
constexpr std::int64_t kVoiceMissingCost = 10000000;

// The grouping spanner (beam or tremolo) of a stem, as spanner data with a voice and a start.
const CLongChunkData* VoiceGroupOf(const CScoreObject* pGroup)
{
    return dynamic_cast<const CLongChunkData*>(pGroup);
}

// A chunk that is not the first member of its group must be in the group's voice. The group's
// start is an anchor of its own, seldom the first member's event: the member list tells the first,
// which may lead the group into another slot (the group follows it there).
bool VoiceBreaksGroup(const CLongChunkData* pGroup, const CDurationChunk* pChunk, int nSlot)
{
    if (!pGroup || pGroup->GetVoice() < 0 || pGroup->GetVoice() == nSlot)
        return false;
    if (pGroup->GetStart() == pChunk->GetVerticalEvent())
        return false;
    std::vector<CChunk*> members;
    pGroup->CollectMembers(members);
    return members.empty() || members.front() != pChunk;
}

// A whole rest alone in its event stands for its bar: its voice rests the whole bar, so it goes on
// from no voice begun in the bar already (after that voice's notes it would count from their end).
bool RestsForTheBarAfter(const CVoiceInfo& rest, const CVoiceInfo& before)
{
    const CDurationChunk* pRest = rest.pChunk;
    if (!pRest || !pRest->IsRest() || pRest->GetDurationCode() != 2 || pRest->GetDots() != 0
        || !pRest->GetTuplets().empty() || !before.pChunk || !pRest->GetVerticalEvent()
        || pRest->GetVerticalEvent()->CountVoices(false) != 1)
        return false;
    return before.pChunk->GetMeasure() == pRest->GetMeasure();
}

// The slots of the bar's other events that hold, alone, a whole rest fixed to its slot: a voice
// resting for the whole bar, whose slot another chunk of the bar would share only to count on
// from the rest's end, a bar late.
unsigned BarRestSlots(const CVerticalEventChunk* pEvent)
{
    const CMeasure* pMeasure = pEvent->GetMeasure();
    if (!pMeasure)
        return 0;
    unsigned nSlots = 0;
    for (const CMeasureChunk* pChunk : pMeasure->GetChunks()) {
        if (pChunk == pEvent || pChunk->GetTag() != CVerticalEventChunk::TAG)
            continue;
        const auto* pOther = static_cast<const CVerticalEventChunk*>(pChunk);
        if (pOther->IsGrace() || pOther->CountVoices(false) != 1)
            continue;
        for (int k = 0; k < 4; ++k) {
            const CDurationChunk* pRest = pOther->GetVoice(k);
            if (pRest && pRest->IsRest() && pRest->GetDurationCode() == 2 && pRest->GetDots() == 0
                && pRest->GetTuplets().empty() && pRest->GetPermanentVoice() == k)
                nSlots |= 1U << unsigned(k);
        }
    }
    return nSlots;
}

// The stem from which every note of the stem is tied, when there is one: a chord tied only in part
// may change voice at the tie.
const CDurationChunk* AllNotesTiedFrom(const CStemChunk& stem)
{
    const auto& notes = stem.GetNotes();
    if (notes.empty())
        return nullptr;
    for (const CNoteChunk* pNote : notes)
        if (!pNote->GetTie(CNoteChunk::LINK_INCOMING))
            return nullptr;
    return stem.GetTiedStem(0);
}

} // namespace

CVoiceInfo::CVoiceInfo(const CDurationChunk* pDuration)
    : pChunk(pDuration)
{
    if (const auto* pStem = dynamic_cast<const CStemChunk*>(pDuration)) {
        nUpper = pStem->GetHighestPitch();
        nLower = pStem->GetLowestPitch();
    } else if (const auto* pRest = dynamic_cast<const CRestChunk*>(pDuration)) {
        nUpper = nLower = pRest->GetBasePitch();
    } else {
        nUpper = pDuration->GetTop();
        nLower = pDuration->GetBottom();
    }
    nStart = pDuration->GetStartTime();
    nEnd = nStart + pDuration->GetDuration(false);
    const auto* pStem = dynamic_cast<const CStemChunk*>(pDuration);
    const CVerticalEventChunk* pEvent = pDuration->GetVerticalEvent();
    if (pStem && !(pEvent && pEvent->IsGrace()) && pStem->GetDurationCode() >= 3)
        nStemDirection = pStem->IsStemDown() ? -1 : 1;
}

CVoiceInfo CVoiceInfo::Placeholder()
{
    CVoiceInfo info;
    info.bPlaceholder = true;
    info.nUpper = info.nLower = kVoicePlaceholderPitch;
    const int nWhole = CDurationChunk::CodeToTicks(kVoicePlaceholderCode);
    int nDuration = nWhole;
    for (int d = 1; d <= kVoicePlaceholderDots; ++d)
        nDuration += nWhole >> d;
    info.nEnd = nDuration;
    return info;
}

void CVoicesStruct::Init(const CVerticalEventChunk* pEvent, const TVoiceOrder* pMapping)
{
    m_pEvent = pEvent;
    m_mapping = pMapping ? *pMapping : TVoiceOrder { 0, 1, 2, 3 };
    m_nCount = 0;
    for (int k = 0; k < 4; ++k) {
        const int nFrom = m_mapping[std::size_t(k)];
        const CDurationChunk* pChunk = nFrom >= 0 && nFrom < 4 && pEvent ? pEvent->GetVoice(nFrom) : nullptr;
        m_voices[std::size_t(k)] = pChunk ? CVoiceInfo(pChunk) : CVoiceInfo();
        if (pChunk) {
            ++m_nCount;
            m_nLastStart = m_voices[std::size_t(k)].nStart;
        }
    }
}

void CVoicesStruct::InitFromPrevious(const CVerticalEventChunk* pEvent)
{
    const CVerticalEventChunk* pPrevious = pEvent->GetPrevious(false, true);
    if (pPrevious) {
        Init(pPrevious, nullptr);
        FillFromEarlierEvents(pPrevious);
    } else {
        m_pEvent = nullptr;
        m_mapping = { 0, 1, 2, 3 };
        m_voices = {};
        m_voices[0] = CVoiceInfo::Placeholder();
        m_nCount = 1;
        m_nLastStart = 0;
    }
    RankEndTimes(pEvent->CountVoices(false) - 1);
}

void CVoicesStruct::FillFromEarlierEvents(const CVerticalEventChunk* pPrevious)
{
    // Earlier chunks still sounding at the previous event's start fill its empty slots. Start
    // times count from their own measure's start, so a chunk of an earlier bar is compared after
    // the lengths of the bars between: it sounds on only where its bar is overfull. A bar whose
    // chunks all end by its barline ends the walk, which keeps it to the few bars that overflow.
    const CMeasure* pMeasure = pPrevious->GetMeasure();
    const CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
    const std::int64_t t = pPrevious->GetStartTime();
    std::int64_t nOffset = 0;
    const CVerticalEventChunk* pEarlier = pPrevious->GetPrevious(true, false);
    while (m_nCount < 4) {
        if (!pEarlier) {
            const CMeasure* pBefore = pStaff && pMeasure ? pStaff->GetPrevMeasure(pMeasure) : nullptr;
            if (!pBefore)
                return;
            nOffset += pBefore->GetBarLength();
            pMeasure = pBefore;
            pEarlier = nullptr;
            bool bOverflows = false;
            for (const CMeasureChunk* pChunk : pMeasure->GetChunks()) {
                const auto* pLast = dynamic_cast<const CVerticalEventChunk*>(pChunk);
                if (!pLast)
                    continue;
                pEarlier = pLast;
                for (int k = 0; k < 4; ++k) {
                    const CDurationChunk* pVoice = pLast->GetVoice(k);
                    bOverflows = bOverflows
                        || (pVoice
                            && std::int64_t(pVoice->GetStartTime()) + pVoice->GetDuration(false)
                                > pMeasure->GetBarLength());
                }
            }
            if (!bOverflows)
                return;
            continue;
        }
        for (int k = 0; k < 4; ++k) {
            const CDurationChunk* pChunk = pEarlier->GetVoice(k);
            if (m_voices[std::size_t(k)].IsSet() || !pChunk)
                continue;
            if (t + nOffset < std::int64_t(pChunk->GetStartTime()) + pChunk->GetDuration(false)) {
                m_voices[std::size_t(k)] = CVoiceInfo(pChunk);
                ++m_nCount;
            }
        }
        pEarlier = pEarlier->GetPrevious(true, false);
    }
}

void CVoicesStruct::RankEndTimes(int nShift)
{
    std::array<int, 4> ends {};
    for (int k = 0; k < 4; ++k)
        ends[std::size_t(k)] = m_voices[std::size_t(k)].IsSet() ? m_voices[std::size_t(k)].nEnd : -1;
    std::array<int, 4> sorted = ends;
    std::sort(sorted.begin(), sorted.end());
    for (int k = 0; k < 4; ++k) {
        if (!m_voices[std::size_t(k)].IsSet())
            continue;
        const int nIndex
            = int(std::find(sorted.begin(), sorted.end(), ends[std::size_t(k)]) - sorted.begin());
        m_voices[std::size_t(k)].nRank = std::max(0, nIndex - nShift);
    }
}

bool CVoicesStruct::BreaksARule() const
{
    for (int k = 0; k < 4; ++k) {
        const CVoiceInfo* pInfo = GetVoice(k);
        if (!pInfo || !pInfo->pChunk)
            continue;
        const CDurationChunk* pChunk = pInfo->pChunk;
        if (pChunk->GetPermanentVoice() != -1 && pChunk->GetPermanentVoice() != k)
            return true;
        if ((m_nBarRestSlots & (1U << unsigned(k))) != 0)
            return true;
        const auto* pStem = dynamic_cast<const CStemChunk*>(pChunk);
        if (!pStem)
            continue;
        if (VoiceBreaksGroup(VoiceGroupOf(pStem->GetBeam()), pStem, k)
            || VoiceBreaksGroup(VoiceGroupOf(pStem->GetLongTremolo()), pStem, k))
            return true;
        const CDurationChunk* pTiedFrom = AllNotesTiedFrom(*pStem);
        if (pTiedFrom && pTiedFrom->GetVoice() != k)
            return true;
    }
    return false;
}

bool CVoicesStruct::PlacesSameChunksAs(const CVoicesStruct& other) const
{
    for (int k = 0; k < 4; ++k) {
        if (m_voices[std::size_t(k)].pChunk != other.m_voices[std::size_t(k)].pChunk)
            return false;
    }
    return true;
}

void CVoicesStruct::AddCandidate(std::vector<std::unique_ptr<CVoicesStruct>>& valid,
    std::vector<std::unique_ptr<CVoicesStruct>>& discarded, const TVoiceOrder& mapping) const
{
    // The same as Init (event, mapping), taken from this arrangement's infos (mapping 0, 1, 2, 3).
    auto pCandidate = std::make_unique<CVoicesStruct>();
    pCandidate->m_pEvent = m_pEvent;
    pCandidate->m_mapping = mapping;
    pCandidate->m_nBarRestSlots = m_nBarRestSlots;
    for (int k = 0; k < 4; ++k) {
        const int nFrom = mapping[std::size_t(k)];
        pCandidate->m_voices[std::size_t(k)]
            = nFrom >= 0 && nFrom < 4 ? m_voices[std::size_t(nFrom)] : CVoiceInfo();
        if (pCandidate->m_voices[std::size_t(k)].IsSet()) {
            ++pCandidate->m_nCount;
            pCandidate->m_nLastStart = pCandidate->m_voices[std::size_t(k)].nStart;
        }
    }
    const bool bRepeat
        = std::any_of(valid.begin(), valid.end(), [&](const std::unique_ptr<CVoicesStruct>& pValid) {
              return pValid->PlacesSameChunksAs(*pCandidate);
          });
    if (bRepeat || pCandidate->BreaksARule())
        discarded.push_back(std::move(pCandidate));
    else
        valid.push_back(std::move(pCandidate));
}

void CVoicesStruct::AddAllCandidates(std::vector<std::unique_ptr<CVoicesStruct>>& valid,
    std::vector<std::unique_ptr<CVoicesStruct>>& discarded) const
{
    TVoiceOrder mapping { 0, 1, 2, 3 };
    do {
        AddCandidate(valid, discarded, mapping);
    } while (std::next_permutation(mapping.begin(), mapping.end()));
}

bool CVoiceOrderer::ComputeOrder(const CVerticalEventChunk* pEvent, TVoiceOrder& order)
{
    m_valid.clear();
    m_discarded.clear();
    CVoicesStruct context;
    if (pEvent->IsGrace()) {
        const CVerticalEventChunk* pNext = pEvent->GetNext(false, false);
        if (!pNext) {
            DefaultOrder(pEvent, order);
            return true;
        }
        context.Init(pNext, nullptr);
    } else {
        if (!pEvent->GetPrevious(false, true)) {
            DefaultOrder(pEvent, order);
            return true;
        }
        context.InitFromPrevious(pEvent);
    }
    CVoicesStruct own;
    own.Init(pEvent, nullptr);
    if (!pEvent->IsGrace())
        own.SetBarRestSlots(BarRestSlots(pEvent));
    m_valid.reserve(24);
    m_discarded.reserve(24);
    own.AddAllCandidates(m_valid, m_discarded);
    if (m_valid.empty())
        m_discarded.clear();
    DefaultOrder(pEvent, order);
    const CVoicesStruct* pBest = nullptr;
    std::int64_t nBest = 0;
    for (const std::unique_ptr<CVoicesStruct>& pCandidate : m_valid) {
        const std::int64_t nCost = Cost(context, *pCandidate, order);
        if (!pBest || nCost < nBest) {
            pBest = pCandidate.get();
            nBest = nCost;
        }
    }
    if (pBest)
        order = pBest->GetMapping();
    return true;
}

void CVoiceOrderer::DefaultOrder(const CVerticalEventChunk* pEvent, TVoiceOrder& order)
{
    order = { 0, 1, 2, 3 };
    std::vector<int> freeSlots;
    for (int k = 0; k < 4; ++k) {
        const CDurationChunk* pChunk = pEvent->GetVoice(k);
        if (!pChunk || pChunk->GetPermanentVoice() == -1)
            freeSlots.push_back(k);
    }
    // Whether the chunk of slot b belongs before the chunk of slot a.
    const auto comesFirst = [pEvent](int b, int a) {
        const CDurationChunk* pB = pEvent->GetVoice(b);
        const CDurationChunk* pA = pEvent->GetVoice(a);
        if (!pB)
            return false;
        if (!pA)
            return true;
        const CVoiceInfo infoB(pB);
        const CVoiceInfo infoA(pA);
        if (infoB.nUpper != infoA.nUpper)
            return infoB.nUpper > infoA.nUpper;
        return infoB.nStemDirection == 1 && infoA.nStemDirection != 1;
    };
    for (std::size_t pass = 0; pass + 1 < freeSlots.size(); ++pass) {
        for (std::size_t i = 0; i + 1 < freeSlots.size() - pass; ++i) {
            int& a = order[std::size_t(freeSlots[i])];
            int& b = order[std::size_t(freeSlots[i + 1])];
            if (comesFirst(b, a))
                std::swap(a, b);
        }
    }
}

std::int64_t CVoiceOrderer::Cost(
    const CVoicesStruct& context, const CVoicesStruct& candidate, const TVoiceOrder& order)
{
    std::int64_t nCost = 0;
    for (int k = 0; k < 4; ++k) {
        const CVoiceInfo* x = context.GetVoice(k);
        const CVoiceInfo* c = candidate.GetVoice(k);
        const std::int64_t nMoved = order[std::size_t(k)] != candidate.GetMapping()[std::size_t(k)] ? 1 : 0;
        if (!c) {
            nCost += kVoiceMissingCost;
        } else if (!x) {
            nCost += kVoiceMissingCost + nMoved;
        } else if (RestsForTheBarAfter(*c, *x)) {
            nCost += 2 * kVoiceMissingCost + nMoved;
        } else {
            std::int64_t nGap = 0;
            if (c->nUpper < x->nLower)
                nGap = std::int64_t(x->nLower) - c->nUpper;
            else if (x->nUpper < c->nLower)
                nGap = std::int64_t(c->nLower) - x->nUpper;
            // Any gap from 32 on costs the cap; the bound keeps the square inside 64 bits.
            nGap = std::min<std::int64_t>(nGap, 1 << 20);
            const std::int64_t nSquared = nGap * nGap;
            const std::int64_t m = ((std::llabs(std::int64_t(x->nStemDirection) - c->nStemDirection)
                                        + 10 * std::int64_t(x->nRank))
                                           * 1000
                                       + std::min<std::int64_t>(nSquared, 999))
                * 5;
            nCost += 2 * m + nMoved;
        }
    }
    return nCost;
}

} // namespace qm
