// CRestChunk ("rest"): a rest in one voice slot of a vertical event, placed at a staff position code
// (its base pitch); on a tablature staff it stands outside the staff lines.
#pragma once

#include "score/symbols/durationchunk.h"

namespace qm {

class CPasteAssociationsMap;

class CRestChunk : public CDurationChunk
{
public:
    static const DWORD TAG;
    // The middle line of the own staff.
    static constexpr int DEFAULT_BASE_PITCH = 0x88004;
    static constexpr int HANDLE_BASE = 6;

    CRestChunk(DWORD id, int nCode, int nDots);

    // The duration body, then the base pitch.
    void Read(CZAVReader& reader) override;
    void WriteBody(CZAVWriter& writer, bool bMarkedOnly) override;
    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) override;
    int GetToolId(int nAreaFlags) const override;
    int GetToolId2(int /*nAreaFlags*/) const override { return BeamToolId(); }
    bool AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const override;
    // The rest leaves its event and is deleted (DeleteAt with no area).
    bool Delete(CEditTransaction* pTransaction) override;
    // A hit on a fermata area (0x600) removes the fermata; any other hit deletes the rest, which
    // the caller must not use afterwards.
    bool DeleteAt(CEditTransaction* pTransaction, int nAreaFlags);
    bool HasNoteHeads() const override { return false; }
    // Handle kind 6: the rest moves to the code y / 256.
    void OnDrag(const TDragInfo& drag, int x, int y, CEditTransaction* pTransaction) override;
    // Off tablature: handle kind 6 at the middle of the drawn object and 256 × base pitch.
    void GetHandles(std::vector<TDragHandle>& handles) const override;
    int GetTop(bool bStemLength = false) const override;
    int GetBottom(bool bStemLength = false) const override;
    int GetHighestPitch() const override { return m_nBasePitch; }
    int GetLowestPitch() const override { return m_nBasePitch; }
    // The table width plus the horizontal shift.
    int GetWidth() const override;
    void BuildVoiceDrawnObject(
        CDrawnObjectPool& pool, CDrawnObject* pEventObject, int nUnitWidth, int nExtra) override;

    int GetBasePitch() const { return m_nBasePitch; }
    // Stores it and arranges the event's voices again.
    void SetBasePitch(int nBasePitch);
    bool ChangeBasePitch(CEditTransaction* pTransaction, int nBasePitch);
    // By the steps; the staff shift is not used.
    bool Transpose(CEditTransaction* pTransaction, int nSteps, int nStaffShift);
    bool MoveBy(CEditTransaction* pTransaction, int nSteps, int nStaffShift) override
    {
        return Transpose(pTransaction, nSteps, nStaffShift);
    }
    bool IsOnStaffAbove() const { return (m_nBasePitch & 0x200000) != 0; }
    bool IsOnStaffBelow() const { return (m_nBasePitch & 0x10000) != 0; }
    bool IsOnOwnStaff() const { return (m_nBasePitch & 0x80000) != 0; }
    // The dots tool: 16432 for any dots, 16433 for exactly two.
    int BeamToolId() const;
    // Width of the rest's glyph by duration code (quarter head widths), without the shift.
    int GetTableWidth() const;

    // A rest of the same code in the voice of another event with the dots, layout order, fermata
    // and place of this one; the map learns the copy. The copy, or null when the slot is refused.
    CRestChunk* PasteCopy(CEditTransaction* pTransaction, CVerticalEventChunk* pEvent, int nVoice,
        CPasteAssociationsMap& map) const;
    // A new rest of the code in the voice slot of the event (recorded when the transaction
    // records, directly otherwise); null when the slot is refused.
    static CRestChunk* Insert(
        CEditTransaction* pTransaction, CVerticalEventChunk* pEvent, int nVoice, int nCode);

private:
    int m_nBasePitch = DEFAULT_BASE_PITCH;
};

} // namespace qm
