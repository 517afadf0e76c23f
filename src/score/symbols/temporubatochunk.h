// CTempoRubatoChunk ("temr"): a mark at a place in a measure that sets the playback tempo to the
// tempo in force there (the latest earlier tempo mark or tempo word of the part, else the score's
// default) raised or lowered by up to 15 %.
#pragma once

#include "score/model/measuresimpleposchunk.h"
#include "score/symbols/tempochange.h"

namespace qm {

class CTempoRubatoChunk : public CMeasureSimplePosChunk, public ITempoChange
{
public:
    static const DWORD TAG;
    static constexpr int DEFAULT_PITCH = 0x8800C00;
    static constexpr int MAX_RUBATO = 150;
    // The band of vertical positions the view maps onto the rubato range.
    static constexpr int BAND_BOTTOM = 0x7FF900;
    static constexpr int BAND_TOP = 0x800F00;

    explicit CTempoRubatoChunk(DWORD id);

    // The positioned-symbol body, then the rubato (signed, per mille).
    void Read(CZAVReader& reader) override;
    void WriteBody(CZAVWriter& writer, bool bMarkedOnly) override;
    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) override;
    // No palette tool inserts it: the view's rubato mode does.
    int GetToolId(int /*nPaletteState*/) const override { return 0; }
    // From half a unit left of the mark to 8 units right of it, from the position word up 1536.
    void BuildDrawnObject(
        CDrawnObjectPool& pool, int nXOffset, int nUnitWidth, std::vector<int>& indices, int nExtra) override;

    int GetRubato() const { return m_nRubato; }
    void SetRubato(int nRubato) { m_nRubato = nRubato; }
    // The value COpTempoRubatoData keeps.
    int GetSymbolValue() const { return m_nRubato; }
    void SetSymbolValue(int nValue) { m_nRubato = nValue; }

    // The tempo in force before the mark: the latest tempo mark or tempo word of the part strictly
    // before it, else the score's default; 120 outside a score.
    int GetBaseTempo() const;
    // The base tempo changed by the rubato, rounded.
    int GetTempo() const override;
    // The rubato that gives the tempo (clamped to 15 %), as one step "Tempo rubato properties";
    // nothing when the mark gives that tempo already.
    bool SetTempo(CEditTransaction* pTransaction, int nTempo) override;
    int GetTime() const override { return CMeasureChunk::GetTime(); }
    // A new mark at the offset place with the source's position word, hidden flag and rubato.
    bool CopyTo(CMeasure* pTarget, CEditTransaction* pTransaction, CPasteAssociationsMap& pasteMap,
        const TPasteOptions* pOptions, int nOffset) override;

    // A new mark with the id at the position and the rubato, recorded when the transaction records;
    // null when it was not made. (The tempo controllers' InsertTempoRubato.)
    static CTempoRubatoChunk* Create(
        CEditTransaction* pTransaction, CMeasure* pMeasure, int nPosition, DWORD id, int nRubato);

    // The rubato of a vertical position in the band, and back (the caller strips the staff bits).
    static int RubatoFromY(int y);
    static int RubatoToY(int nRubato);

private:
    int m_nRubato = 0;
};

} // namespace qm
