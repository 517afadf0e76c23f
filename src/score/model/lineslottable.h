// CLineSlotTable: the working table that arranges the voices of one vertical event side by side.
// It walks the event's staff steps (line slots) from the lowest to the highest a voice uses,
// records how far to the right each step is occupied, gives every voice chunk a horizontal column
// and every accidental a column left of what it would collide with. Built for one arrangement and
// thrown away; only the columns written into the chunks remain.
#pragma once

#include "score/model/threaddeferral.h"

#include <vector>

namespace qm {

class CDurationChunk;
class CNoteChunk;
class CStemChunk;
class CVerticalEventChunk;

class CLineSlotTable
{
public:
    // The step range: 256 steps either side of the own staff's reference step 0x88000.
    static constexpr int LOWEST_STEP = 556800;
    static constexpr int HIGHEST_STEP = 557312;

    struct TSlot
    {
        CNoteChunk* pHead = nullptr;
        int nRight = 0; // occupied up to this column, 0 free
    };
    struct TAccidentalEntry
    {
        int nStep = 0;
        int nOrder = -1;
        int nColumn = 0; // written by the placement
        int nHeadColumn = 0;
        int nAbove = 0;
        int nBelow = 0;
        int nWidth = 0;
        bool bNormalSide = false;
        bool bPlaced = false;
    };

    explicit CLineSlotTable(CVerticalEventChunk* pEvent);
    // Arranges the event's voices with a table this thread keeps, so that the many arrangements
    // of a load or an edit reuse its storage. While an CArrangementDeferral lives on this thread
    // the event is only noted, once, and arranged when the last deferral ends.
    static void ArrangeEvent(CVerticalEventChunk* pEvent);
    // Linking a load attaches voices and notes one by one, and each would arrange its event again.
    // The arrangement depends only on the event's voices as they stand, so arranging each noted
    // event once at the end gives the same columns. Nothing may read the columns meanwhile.
    class CArrangementDeferral : public CThreadDeferral<CArrangementDeferral>
    {
    public:
        ~CArrangementDeferral();
    };
    // Drops a deleted event from the deferred arrangements.
    static void ForgetDeferredEvent(CVerticalEventChunk* pEvent);

    // The whole arrangement: voices sorted by layout value, stems and rests placed, accidentals
    // placed.
    void Arrange();
    // Lowest and highest step and the slot vector; false when there is nothing to arrange.
    bool ComputeRange();
    void PlaceStem(CStemChunk* pStem);
    void CollectNotes();
    // The column an accidental entry can take, the largest int when nothing limits it.
    int FindMinOffset(const TAccidentalEntry& entry) const;
    void AssignColumns();

    const std::vector<CDurationChunk*>& GetVoices() const { return m_voices; }
    const std::vector<TSlot>& GetSlots() const { return m_slots; }
    const std::vector<TAccidentalEntry>& GetEntries() const { return m_entries; }
    int GetLowestStep() const { return m_nLowest; }
    int GetHighestStep() const { return m_nHighest; }
    // The slot of a step, null outside the vector.
    const TSlot* GetSlot(int nStep) const;

private:
    // The step range alone, the slots untouched.
    bool ComputeExtent();
    // The arrangement of a voice alone on its event.
    void ArrangeAlone(CDurationChunk* pVoice);
    TSlot* SlotAt(int nStep);
    void PlaceOther(CDurationChunk* pChunk);

    CVerticalEventChunk* m_pEvent;
    std::vector<CDurationChunk*> m_voices;
    std::vector<TSlot> m_slots;
    std::vector<TAccidentalEntry> m_entries;
    int m_nLowest;
    int m_nHighest = 0;
};

} // namespace qm
