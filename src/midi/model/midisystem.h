// CMidiSystem: one link of a MIDI part's chain of bars: a run of one or more bars with one time
// signature, spanning every track of the part. It mirrors a score bar column when the document is
// bound to a score. It fixes where its bars start in ticks and how long they are, and holds one
// measure slot per track (slot k: track k's measure; the measures belong to the tracks).
#pragma once

#include "midi/model/midilinkeditem.h"
#include "midi/model/midisyncobject.h"

#include <vector>

namespace qm {

class CEditTransaction;
class CMidi;
class CMidiMeasure;
class CMidiMetaEvent;
class CMidiMetaKeySignature;
class CMidiPart;
class CMidiTrack;
class CSystem;

// The four values of a time signature as they travel between systems and in undo operations.
struct TTimeSignature
{
    int nNumerator = 4;
    int nDenominator = 4;
    int nMidiClocks = 120;
    int nNotated32nds = 8;
    bool operator==(const TTimeSignature& other) const
    {
        return nNumerator == other.nNumerator && nDenominator == other.nDenominator
            && nMidiClocks == other.nMidiClocks && nNotated32nds == other.nNotated32nds;
    }
    bool operator!=(const TTimeSignature& other) const { return !(*this == other); }
    // A meter whose bar has ticks at every division: numerator 1 to 255, denominator 1 to 64.
    bool IsUsable() const
    {
        return nNumerator > 0 && nNumerator < 256 && nDenominator > 0 && nDenominator <= 64;
    }
};

// Score durations: 43008 units a quarter, 344064 a breve.
constexpr long long kScoreUnitsPerBreve = 344064;

class CMidiSystem : public CMidiObject, public ILinkedItem<CMidiSystem>
{
public:
    CMidiSystem(int nId, CMidiPart* pPart);
    ~CMidiSystem() override = default;

    CMidiPart* GetPart() const { return m_pPart; }
    CMidi* GetMidi() const;
    int GetIndex() const { return m_nIndex; }
    CSystem* GetScoreSystem() const;
    // Whether the mirrored bar column is a multi-bar rest (this system then holds its bars).
    bool IsMultiRest() const;
    // Through the mirrored bar column; nothing without one. Clearing leaves a column that is no
    // multi-bar rest as it is.
    void SetMultiRest(CEditTransaction* pTransaction, int nBars);
    void ClearMultiRest(CEditTransaction* pTransaction);

    int GetSlotCount() const { return int(m_measures.size()); }
    CMidiMeasure* GetMeasure(int nSlot) const { return m_measures[size_t(nSlot)]; }
    CMidiMeasure* GetFirstMeasure() const { return m_measures.empty() ? nullptr : m_measures[0]; }
    CMidiMeasure* GetTrackMeasure(const CMidiTrack* pTrack) const;
    CMidiMeasure* FindMeasure(int nId) const;
    CMidiMeasure* GetNextSlotMeasure(const CMidiMeasure* pMeasure) const;
    CMidiMeasure* GetPrevSlotMeasure(const CMidiMeasure* pMeasure) const;
    void InsertSlot(int nIndex);
    void RemoveSlot(int nIndex);
    void SetSlot(int nIndex, CMidiMeasure* pMeasure);

    // Time, in ticks at the document's division. Bar lengths and tick sums are 64-bit.
    long long GetStartTime() const { return m_nStart; }
    long long GetMeasureLength() const;
    long long GetLength() const { return GetMeasureLength() * m_nBarCount; }
    int GetBeatLength() const;
    long long GetEndTime() const;
    // The length at another division, from the time signature alone.
    long long GetLengthAt(int nDivision) const;
    long long ScoreToTicks(long long units) const;
    long long TicksToScore(long long ticks) const;
    // Beat and tick in the beat of an offset into a bar (beat 0 and the offset without beats).
    void TimeToBeatTick(int nOffset, int& nBeat, int& nTick) const;
    long long DurationToTicks(int nBars, int nBeats, int nTicks) const;
    void TicksToDuration(long long length, int& nBars, int& nBeats, int& nTicks) const;

    const TTimeSignature& GetTimeSignature() const { return m_meter; }
    int GetNumerator() const { return m_meter.nNumerator; }
    int GetDenominator() const { return m_meter.nDenominator; }
    // Gives the values to this system and the following ones up to the first that holds its own
    // time-signature event, then makes sure this system announces it. False, and nothing changes,
    // for a meter whose bar would hold no ticks.
    bool SetTimeSignature(int nNumerator, int nDenominator, int nMidiClocks, int nNotated32nds);
    bool SetTimeSignatureRecord(const TTimeSignature& meter);
    CMidiMetaEvent* GetTimeSignatureEvent() const;
    CMidiMetaEvent* ChangeTimeSignature(CEditTransaction* pTransaction, const TTimeSignature& meter);
    void ChangeNumeratorDenominator(CEditTransaction* pTransaction, int nNumerator, int nDenominator);

    // Key signatures: the one in effect on the slot's track at the end of this system.
    CMidiMetaKeySignature* GetKeySignature(int nSlot) const;
    CMidiMetaKeySignature* GetAnyKeySignature() const;
    // Recorded when the transaction records.
    void SetKeySignature(int nSlot, int nKey, bool bMinor, CEditTransaction* pTransaction = nullptr);
    void RemoveKeySignature(int nSlot);
    void ChangeKeySignatureAll(CEditTransaction* pTransaction, int nKey, bool bMinor);
    // Changes the tempo in effect just after the system's start, or inserts one at its start.
    void ChangeTempo(CEditTransaction* pTransaction, int nMicroseconds);

    int GetBarCount() const { return m_nBarCount; }
    // Counts of 0 or less are stored as 1.
    void SetBarCount(int nCount);
    bool IsLengthFromSignature() const { return m_bLengthFromSignature; }
    void SetLengthFromSignature(bool bValue);
    // Queues every measure and processes the part's render queue with note groups.
    void RenderAll();
    // Recomputes the start ticks from this system to the end of the chain.
    void RecalcStartTimes();
    // The same when only the lengths of this system up to pLastChanged (this one or one after it)
    // changed: past that one, the first start that stays as it was ends the walk. The automatic
    // drum track is laid out again from here when bars changed or a start moved.
    void RecalcStartTimesThrough(const CMidiSystem* pLastChanged, bool bBarsChanged);
    void MoveFirstMeasureEvents(CMidiSystem* pOther);
    bool FindSavedRange(int* pFirstSlot, int* pLastSlot) const;

    // Inserts a system at the index, with a measure for every track: a part that mirrors a score part
    // gets a new bar column in the score; any other takes the previous system's time signature.
    static CMidiSystem* InsertUndoable(CEditTransaction* pTransaction, CMidiPart* pPart, int nIndex);

private:
    friend class CMidiPart;
    friend class CMidiTrack;
    CMidiPart* m_pPart;
    std::vector<CMidiMeasure*> m_measures;
    long long m_nStart = 0;
    TTimeSignature m_meter;
    int m_nBarCount = 1;
    bool m_bLengthFromSignature = true;
    int m_nIndex = -1;
};

} // namespace qm
