// CJumpChunk: a navigation mark on a barline ("repe"): segno, coda, fine, the da capo and dal segno
// instructions, to coda and the repeat-last-measure mark. Its barline owns it and writes its record
// after its own.
#pragma once

#include "score/model/chunk.h"

#include <vector>

namespace qm {

class CBarlineChunk;
class CDrawnObjectPool;

class CJumpChunk : public CChunk
{
public:
    static const DWORD TAG;
    // 14 steps above the bottom staff line.
    static constexpr DWORD DEFAULT_POSITION = 0x08800E00;
    // The drag of its one handle: place and offset together.
    static constexpr int HANDLE_PLACE = 3;

    CJumpChunk(DWORD id, int nKind);
    // Leaves its barline's list.
    ~CJumpChunk() override;

    // Kind (one byte), owning barline id, x offset, vertical position, hidden flag.
    void Read(CZAVReader& reader) override;
    void WriteBody(CZAVWriter& writer, bool bMarkedOnly) override;
    // The barline links the jump (CBarlineChunk::AttachChild); the jump takes nothing itself.
    void AttachChild(CScoreObject* pObject) override;
    // Owned while its barline lists it.
    bool IsOwned() const override;
    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) override;
    int GetToolId(int nPaletteState) const override;
    // The mark of the kind at x and its vertical position, greyed when hidden.
    void DrawAt(CScorePainter& painter, int x, int nFlags) const;
    // Delete mode: tool 0 and the jump tools, not the ending tools nor the repeat-last-measure
    // tool; tool 0 in the hidden-symbols view.
    bool AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const override;
    // Recorded: the place and the shown state first, so that undo brings the jump back where it
    // stood; directly without a recording transaction.
    bool Delete(CEditTransaction* pTransaction) override;
    // A copy with a new id, the same kind, place, offset and hidden flag on the target barline.
    CJumpChunk* PasteCopy(CBarlineChunk* pTarget, CEditTransaction* pTransaction) const;
    // Hides or shows the symbol, recorded (what the score view calls its ChangeVisibility).
    static void SetHiddenRecorded(CJumpChunk* pJump, CEditTransaction* pTransaction, bool bHidden);
    // One handle at the mark's x and vertical position.
    void GetHandles(std::vector<TDragHandle>& handles) const override;
    // The new vertical position and the offset of x from the barline (COpJumpSymbolPos, which
    // merges over the steps of one drag).
    void OnDrag(const TDragInfo& drag, int x, int y, CEditTransaction* pTransaction) override;
    // The drawn object at the barline's x plus the offset, with the kind's hit box (in units
    // around that x; from the position word less 256 to plus 1024). With bMarksOnly only segno,
    // coda and the repeat-last-measure mark are placed; bSkipSegnoAndCoda leaves those two out.
    void PlaceDrawnObject(CDrawnObjectPool& pool, int nBarlineX, int nUnit, std::vector<int>& indices,
        bool bMarksOnly, bool bSkipSegnoAndCoda);

    int GetKind() const { return m_nKind; }
    void SetKind(int nKind) { m_nKind = nKind; }
    CBarlineChunk* GetBarline() const { return m_pBarline; }
    // The barline lists the jump and owns it (it leaves the barline it had first); null: nothing.
    void AttachToBarline(CBarlineChunk* pBarline);
    // The barline drops the jump and it has no owner; bDelete then destroys it, and the caller must
    // not use it afterwards.
    void DetachFromBarline(bool bDelete);
    DWORD GetPosition() const { return m_position; }
    void SetPosition(DWORD position) { m_position = position; }
    int GetXOffset() const { return m_nXOffset; }
    void SetXOffset(int nOffset) { m_nXOffset = nOffset; }

    // The pending barline id (the importer of the old file layout).
    void SetOwnerLinkId(DWORD id);

private:
    friend class CBarlineChunk;
    CBarlineChunk* m_pBarline = nullptr;
    int m_nKind;
    DWORD m_position = DEFAULT_POSITION;
    int m_nXOffset = 0;
};

} // namespace qm
