// CTempoMarkChunk: a metronome mark ("temk"): a beat unit (note value and dots) and the beats per
// minute, shown or kept out of the layout by its shown flag. It sets the playback tempo from its
// place in the measure.
#pragma once

#include "score/model/measuresimpleposchunk.h"
#include "score/symbols/tempochange.h"
#include "score/symbols/tempomark.h"

namespace qm {

class CTempoMarkChunk : public CMeasureSimplePosChunk, public ITempoMark, public ITempoChange
{
public:
    static const DWORD TAG;
    // From this format version on the record carries the shown flag.
    static constexpr int SHOWN_FLAG_VERSION = 522;

    explicit CTempoMarkChunk(DWORD id);

    // The positioned-symbol body, note value, dots, beats per minute (16 bits), the hidden flag
    // again (the one that counts) and, from version 522, the shown flag.
    void Read(CZAVReader& reader) override;
    void WriteBody(CZAVWriter& writer, bool bMarkedOnly) override;
    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) override;
    int GetToolId(int nPaletteState) const override;
    // Forced; tool 0, the tempo tools (16518..16528) or 16562 in delete mode; select and
    // properties mode; tool 0 in the hidden-symbols view.
    bool AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const override;
    // Only while shown: from x - unit / 2 to x + 8 units, from the position word up 6 steps.
    void BuildDrawnObject(
        CDrawnObjectPool& pool, int nXOffset, int nUnitWidth, std::vector<int>& indices, int nExtra) override;
    // One group "Remove tempo mark": the values and the shown state recorded again, so that undo
    // restores them, then the deletion.
    bool Delete(CEditTransaction* pTransaction) override;
    // A new mark at the offset place with the source's position word, hidden flag and values.
    bool CopyTo(CMeasure* pTarget, CEditTransaction* pTransaction, CPasteAssociationsMap& pasteMap,
        const TPasteOptions* pOptions, int nOffset) override;

    // Quarter notes per minute: beats per minute × the beat unit's length / a quarter's, at least 1
    // (callers divide by it).
    int GetTempo() const override;
    // The beats per minute that give the tempo with the current beat unit.
    bool SetTempo(CEditTransaction* pTransaction, int nTempo) override;
    bool ChangeTempo(CEditTransaction* pTransaction, int nTempo) override
    {
        return SetTempo(pTransaction, nTempo);
    }
    int GetTime() const override { return CMeasureChunk::GetTime(); }
    bool IsShown() const override { return m_bShown; }

    // Recorded (COpTempoMarkData, in its own group "Tempo mark properties") with the current shown
    // flag; directly without a recording transaction.
    bool ChangeData(CEditTransaction* pTransaction, int nNoteValue, int nDots, int nBpm);
    // The direct form COpTempoMarkData runs.
    void SetValues(int nNoteValue, int nDots, int nBpm, bool bShown);
    int GetNoteValue() const { return m_nNoteValue; }
    int GetDots() const { return m_nDots; }
    int GetBpm() const { return m_nBpm; }
    // The first three values SetValues takes.
    void GetValues(int& nNoteValue, int& nDots, int& nBpm) const
    {
        nNoteValue = m_nNoteValue;
        nDots = m_nDots;
        nBpm = m_nBpm;
    }
    // The mark's distance from the start of its measure's note area on an imported page (not
    // stored).
    void SetPageOffset(int nOffset) { m_nPageOffset = nOffset; }
    int GetPageOffset() const { return m_nPageOffset; }

    // A new mark with the id at the position; null when it could not be inserted.
    static CTempoMarkChunk* Insert(
        CEditTransaction* pTransaction, CMeasure* pMeasure, int nPosition, DWORD id);

private:
    int m_nNoteValue = 4;
    int m_nDots = 0;
    int m_nBpm = 120;
    bool m_bShown = true;
    int m_nPageOffset = 0;
};

// The length of one beat of a base note (a duration code; 0 counts as a quarter) with dots: the
// quarter is 16384, every dot adds half of the part before.
int TempoBeatDuration(int nBaseNote, int nDots);

} // namespace qm
