// CVerticalEventChunk: one time position of one staff in a measure, where the notes and rests of up
// to four voices start together ("vert"). This build holds what measure timing and the chunk
// base classes need: the four voice slots, the grace kind, the start time and grace shift, and the
// clef in force. The record, lyrics, arpeggio, visitors, accidentals and editing come with the
// vertical-event work.
#pragma once

#include "score/model/measurechunk.h"

#include <array>

namespace qm {

class CClefChunk;
class CDurationChunk;

class CVerticalEventChunk : public CMeasureChunk
{
public:
    static const DWORD TAG;
    static constexpr int VOICE_COUNT = 4;

    explicit CVerticalEventChunk(DWORD id);
    // Deletes its voice chunks and leaves its clef's list.
    ~CVerticalEventChunk() override;

    // Voices first, then the event.
    void CollectObjects(CScoreObjectList& objects) override;
    // An event without any voice takes itself out of its measure and is destroyed.
    bool DropIfIncomplete(CScoreObjectList* pRemoved) override;
    bool HasContent() const override { return HasVoices(); }
    CChunk* FindChild(DWORD id) override;
    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) override;
    int GetToolId(int nPaletteState) const override;
    void BuildDrawnObject(
        CDrawnObjectPool& pool, int nXOffset, int nUnitWidth, std::vector<int>& indices, int nExtra) override;

    using CChunk::GetVoice;
    // The chunk of a voice slot, null when empty or outside 0 to 3.
    CDurationChunk* GetVoice(int nIndex) const;
    // Stores the chunk in a slot (the first free one for -1, reported back); false when there is
    // none or the slot is used. A chunk that is not yet this event's attaches itself through
    // CDurationChunk::AttachToVerticalEvent.
    bool AttachVoiceChunk(CDurationChunk* pChunk, int& nIndex);
    // Clears the slot that holds the chunk and re-times the bar column.
    void DetachVoiceChunk(CDurationChunk* pChunk);
    bool HoldsVoiceChunk(const CDurationChunk* pChunk) const;
    int FindFreeVoice() const;
    bool IsVoiceFree(int nIndex) const;
    int CountVoices(bool bStemsOnly) const;
    bool HasVoices() const { return CountVoices(false) > 0; }

    // 0 an ordinary (main) event; 1 and 2 grace events.
    int GetGraceKind() const { return m_nGraceKind; }
    void SetGraceKind(int nKind) { m_nGraceKind = nKind; }
    bool IsGrace() const { return m_nGraceKind != 0; }
    // In score ticks from the measure start; -1 for a grace event that has no time.
    int GetStartTime() const { return m_nStartTime; }
    void SetStartTime(int nTime) { m_nStartTime = nTime; }
    int GetGraceShift() const { return m_nGraceShift; }
    void SetGraceShift(int nShift) { m_nGraceShift = nShift; }
    // Grace shift and every voice chunk's grace share back to 0.
    void ResetTimingState();

    // The duration of a slot's chunk (0 when empty): nominal, or less grace shift and share.
    int GetVoiceDuration(int nIndex, bool bNominal) const;
    int GetLongestDuration(bool bNominal) const;
    // The smallest non-zero duration, 0 when none.
    int GetShortestDuration(bool bNominal) const;

    // The clef in force at the event, null while the measure's start clef applies.
    CClefChunk* GetClefContext() const { return m_pClefContext; }
    void SetClefContext(CClefChunk* pClef);
    // The clef context, else the measure's start clef, else the program's default clef.
    const CClefChunk* GetClef() const;
    // A clef being destroyed.
    void ForgetClef(const CClefChunk* pClef)
    {
        if (m_pClefContext == pClef)
            m_pClefContext = nullptr;
    }

private:
    void RecalcOwnerTimes();

    std::array<CDurationChunk*, VOICE_COUNT> m_voices {};
    CClefChunk* m_pClefContext = nullptr;
    int m_nStartTime = 0;
    int m_nGraceShift = 0;
    int m_nGraceKind = 0;
};

} // namespace qm
