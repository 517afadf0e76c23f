// Voice assignment for one vertical event: which of its chunks should sit in which of the four
// voice slots so that every voice continues the nearest voice of the event before it in pitch,
// stem direction and time. CVoiceInfo describes one chunk, CVoicesStruct one arrangement of an
// event's chunks (or the context before it), CVoiceOrderer tries the 24 arrangements.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace qm {

class CDurationChunk;
class CVerticalEventChunk;

using TVoiceOrder = std::array<int, 4>;

class CVoiceInfo
{
public:
    // An empty slot.
    CVoiceInfo() = default;
    explicit CVoiceInfo(const CDurationChunk* pChunk);
    // The placeholder before the first event of a staff: a double whole note with four dots at
    // time 0 whose pitch lies above everything.
    static CVoiceInfo Placeholder();
    bool IsSet() const { return pChunk || bPlaceholder; }

    int nUpper = 0;
    int nLower = 0;
    int nStart = 0;
    int nEnd = 0;
    int nRank = -1;
    // 0 for rests, grace stems and stems below code 3; -1 down, +1 up.
    int nStemDirection = 0;
    const CDurationChunk* pChunk = nullptr;
    bool bPlaceholder = false;
};

class CVoicesStruct
{
public:
    CVoicesStruct() = default;
    virtual ~CVoicesStruct() = default;
    CVoicesStruct(const CVoicesStruct&) = delete;
    CVoicesStruct& operator=(const CVoicesStruct&) = delete;

    // Slot k takes the event's chunk of voice mapping[k] (0, 1, 2, 3 without a mapping).
    void Init(const CVerticalEventChunk* pEvent, const TVoiceOrder* pMapping);
    // The voices sounding just before the event: the previous event that is no grace event,
    // completed by earlier chunks still sounding at its start, ranked by end time.
    void InitFromPrevious(const CVerticalEventChunk* pEvent);
    void RankEndTimes(int nShift);
    // A candidate arrangement of this event is added to the valid list unless it repeats a valid
    // one or breaks a voice rule (fixed voice, beam, tremolo, tie); else to the discarded list.
    void AddCandidate(std::vector<std::unique_ptr<CVoicesStruct>>& valid,
        std::vector<std::unique_ptr<CVoicesStruct>>& discarded, const TVoiceOrder& mapping) const;
    // The 24 permutations of 0 to 3 in lexicographic order.
    void AddAllCandidates(std::vector<std::unique_ptr<CVoicesStruct>>& valid,
        std::vector<std::unique_ptr<CVoicesStruct>>& discarded) const;

    const CVoiceInfo* GetVoice(int nSlot) const
    {
        const CVoiceInfo& info = m_voices[std::size_t(nSlot)];
        return info.IsSet() ? &info : nullptr;
    }
    const TVoiceOrder& GetMapping() const { return m_mapping; }
    // Slots (bit k for slot k) that rest for the whole bar in another event: no candidate puts a
    // chunk there.
    void SetBarRestSlots(unsigned nSlots) { m_nBarRestSlots = nSlots; }
    int GetCount() const { return m_nCount; }
    int GetLastStart() const { return m_nLastStart; }

private:
    void FillFromEarlierEvents(const CVerticalEventChunk* pPrevious);
    bool BreaksARule() const;
    bool PlacesSameChunksAs(const CVoicesStruct& other) const;

    std::array<CVoiceInfo, 4> m_voices;
    TVoiceOrder m_mapping { 0, 1, 2, 3 };
    int m_nCount = 0;
    int m_nLastStart = 0;
    const CVerticalEventChunk* m_pEvent = nullptr;
    unsigned m_nBarRestSlots = 0;
};

class CVoiceOrderer
{
public:
    // order[k] is the current slot whose chunk goes into slot k; always true.
    bool ComputeOrder(const CVerticalEventChunk* pEvent, TVoiceOrder& order);
    // Fixed voices stay; the other slots sorted by upper pitch bound, highest first, an upward
    // stem first on equal bounds, empty slots last.
    static void DefaultOrder(const CVerticalEventChunk* pEvent, TVoiceOrder& order);
    // Computed in 64 bits: the squared gap to a placeholder pitch does not fit 32.
    static std::int64_t Cost(
        const CVoicesStruct& context, const CVoicesStruct& candidate, const TVoiceOrder& order);

private:
    std::vector<std::unique_ptr<CVoicesStruct>> m_valid;
    std::vector<std::unique_ptr<CVoicesStruct>> m_discarded;
};

} // namespace qm
