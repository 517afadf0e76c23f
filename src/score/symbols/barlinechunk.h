// CBarlineChunk: the barline between two bar columns of a part ("brln"), one object for every staff
// at that boundary. It carries the repeat and alternate-ending marks that the play order reads, the
// page-layout break request of the boundary, the number of the bar that starts at it and the jump
// symbols that sit on it (which it owns).
#pragma once

#include "score/model/chunk.h"

#include <vector>

namespace qm {

class CDrawnObjectPool;
class CJumpChunk;
class CPart;
class CSystem;

class CBarlineChunk : public CChunk
{
public:
    static const DWORD TAG;
    // From this format version on the record carries the repeat count.
    static constexpr int REPEAT_COUNT_VERSION = 518;

    enum Kind {
        KIND_NONE = 0,
        KIND_SINGLE = 1,
        KIND_DOUBLE = 2,
        KIND_FINAL = 3,
        KIND_START_REPEAT = 4,
        KIND_END_REPEAT = 5,
        KIND_END_START_REPEAT = 6,
        KIND_START_REPEAT_AFTER_DOUBLE = 7,
        KIND_START_REPEAT_AFTER_FINAL = 8,
    };
    // Break codes of the page layout.
    enum Break { BREAK_DEFAULT = 0, BREAK_PAGE = 1, BREAK_NEVER = 2 };
    // Drag modes of its handles: the whole line moves (the view's staff-level move), the boundary
    // between the two columns moves, or the column after alone changes its width.
    enum Handle { HANDLE_LINE = 2, HANDLE_COLUMN_AFTER = 3, HANDLE_BOUNDARY = 4 };
    // Parameter indexes.
    enum Param { PARAM_KIND = 0, PARAM_HIDDEN = 1, PARAM_BREAK = 2, PARAM_REPEAT_COUNT = 3 };

    explicit CBarlineChunk(DWORD id);
    CBarlineChunk(DWORD id, CPart* pPart, int nKind);
    // Both bar columns forget it; its jump symbols are deleted.
    ~CBarlineChunk() override;

    // Kind, the ids of the columns before and after and of the part, the jump ids, ending numbers,
    // ending-end flag, repeat count (from version 518), break code and hidden flag.
    void Read(CZAVReader& reader) override;
    void WriteBody(CZAVWriter& writer, bool bMarkedOnly) override;
    // The records of the jump symbols, in list order.
    void WriteTail(CZAVWriter& writer, bool bMarkedOnly) override;
    // Takes the part and the jump symbols its rows name. The bar columns are linked from their own
    // side (CSystem::AttachChild), which is the one that owns the link: a barline never points at a
    // column that does not point back at it.
    void AttachChild(CScoreObject* pObject) override;
    // Each jump symbol, then the barline.
    void CollectObjects(CScoreObjectList& objects) override;
    // Owned while a bar column uses it.
    bool IsOwned() const override;
    // Once per line (with its first staff unless nExtra asks for every staff): the kind as the
    // line start or end shows it, the bar number as the document's numbering asks, the ending
    // marks, and with nExtra the jumps. A placement with flag 0x40 is the start-of-line copy of a
    // start repeat: a start repeat, never numbered nor closing an ending.
    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int nExtra) override;
    // At a line start every kind from 2 on shows as a single barline; at a line end a start repeat
    // shows what closed the section before (single, end repeat, double or final).
    static int ResolveDrawnKind(int nKind, bool bLineStart, bool bLineEnd);
    int GetToolId(int nPaletteState) const override;
    // Delete mode: the barline tools while both columns exist, the ending tools while the barline
    // carries that ending mark; insert mode: every barline, ending and jump tool; paste,
    // paste-replace and properties mode; tool 0 in the hidden-symbols view.
    bool AcceptsTool(DWORD modeFlags, int nToolId, int nOptions) const override;

    // One handle on the top staff line per placement, except the line-end and start-of-line
    // copies; at a line end (placement flag 8) it moves the line, elsewhere the boundary.
    void GetHandles(std::vector<TDragHandle>& handles) const override;
    // Moves the boundary between the columns by the drag distance, leaving each column at least 1
    // wide: the column before grows by it, the column after shrinks by it. A manual width clears
    // the score's automatic-width flag.
    void OnDrag(const TDragInfo& drag, int x, int y, CEditTransaction* pTransaction) override;

    // The kind, the ending marks and a copy of every jump go to the target barline.
    virtual void PasteCopy(CBarlineChunk* pTarget, CEditTransaction* pTransaction);
    // Joins the two columns into the one before (its jumps deleted, its endings and repeat count
    // reset first); the barline goes with the column after. False, and nothing changes, for the
    // first and last barline of a part. The barline no longer exists when it returns true.
    virtual bool RemoveByMerging(CEditTransaction* pTransaction, int nMergeMode);
    // Takes the highlight (the second score-object flag) off the barline and each of its jumps.
    void ClearSecondFlag();
    // Places every jump's drawn object around the barline's x (CJumpChunk::PlaceDrawnObject).
    void LayoutJumps(CDrawnObjectPool& pool, int nBarlineX, int nUnit, std::vector<int>& indices,
        bool bMarksOnly, bool bSkipSegnoAndCoda);

    // Recorded through COpBarlineParam when the transaction records, directly otherwise.
    static void ChangeParam(CBarlineChunk* pBarline, CEditTransaction* pTransaction, int nIndex, int nValue);
    // Recorded value changes, each followed by UpdateKindFromEndings.
    static void SetAltRepeatEnd(CBarlineChunk* pBarline, CEditTransaction* pTransaction, bool bEnd);
    static void SetAltRepeatNumbers(CBarlineChunk* pBarline, CEditTransaction* pTransaction, DWORD mask);
    // End flag and numbers: end repeat; end flag alone on a single or double barline: final;
    // numbers alone: single; otherwise the kind stays.
    void UpdateKindFromEndings(CEditTransaction* pTransaction);
    // The barline where the alternate ending starting here ends: null without ending numbers or
    // when another ending starts or the part ends first.
    CBarlineChunk* FindAltRepeatEnd() const;

    int GetKind() const { return m_nKind; }
    // Whether the barline opens a repeated section (a start repeat of any form).
    bool StartsRepeat() const
    {
        return m_nKind == KIND_START_REPEAT || m_nKind == KIND_END_START_REPEAT
            || m_nKind == KIND_START_REPEAT_AFTER_DOUBLE || m_nKind == KIND_START_REPEAT_AFTER_FINAL;
    }
    // Whether the barline closes a repeated section.
    bool EndsRepeat() const { return m_nKind == KIND_END_REPEAT || m_nKind == KIND_END_START_REPEAT; }
    void SetKind(int nKind) { m_nKind = nKind; }
    CPart* GetPart() const { return m_pPart; }
    void SetPart(CPart* pPart) { m_pPart = pPart; }
    // The number of the bar that starts here (never stored; the system manager renumbers).
    int GetBarNumber() const { return m_nBarNumber; }
    void SetBarNumber(int nNumber) { m_nBarNumber = nNumber; }
    // Alternate endings starting here: bit n - 1 for ending n.
    DWORD GetEndingNumbers() const { return m_endingNumbers; }
    void SetEndingNumbers(DWORD mask) { m_endingNumbers = mask; }
    int GetRepeatCount() const { return m_nRepeatCount; }
    void SetRepeatCount(int nCount) { m_nRepeatCount = nCount; }
    bool IsEndingEnd() const { return m_bEndingEnd; }
    void SetEndingEnd(bool bEnd) { m_bEndingEnd = bEnd; }
    int GetBreakCode() const { return m_nBreak; }
    void SetBreakCode(int nBreak) { m_nBreak = nBreak; }

    // 0 kind, 1 hidden flag, 2 break code, 3 repeat count; other indexes read 0 and set nothing.
    int GetParam(int nIndex) const;
    void SetParam(int nIndex, int nValue);
    // The direct form COpBarlineParam runs.
    bool SetParamDirect(int nIndex, int nValue)
    {
        SetParam(nIndex, nValue);
        return true;
    }

    // The bar column that ends (starts) at the barline.
    CSystem* GetSystemBefore() const { return m_pSystemBefore; }
    CSystem* GetSystemAfter() const { return m_pSystemAfter; }
    // Makes the barline the start (bAfter) or end barline of the column on both sides. False, and
    // nothing changes, when that side already belongs to another column.
    bool AttachSystem(CSystem* pSystem, bool bAfter);
    // The column lets go of the barline on every side where it stands; both sides are cleared
    // (barline and column). A barline left without a column is appended to the list when one is
    // given (which then owns it), deleted otherwise. True when it was deleted or listed.
    bool DetachSystem(CSystem* pSystem, CScoreObjectList* pOrphans);
    bool HasSystem() const { return m_pSystemBefore || m_pSystemAfter; }

    // Ending numbers or-ed, the larger repeat count, the ending-end flag or-ed; then every jump of
    // the other barline moves to this one, in order.
    void MergeFrom(CBarlineChunk& other);

    const std::vector<CJumpChunk*>& GetJumps() const { return m_jumps; }
    // Appends the jump when the list does not hold it; the jump's barline becomes this one.
    void AddJump(CJumpChunk* pJump);
    // Removes every list entry holding the jump.
    void RemoveJump(CJumpChunk* pJump);
    bool HoldsJump(const CJumpChunk* pJump) const;
    CJumpChunk* FindJump(DWORD id) const;
    // First jump of the kind in list order, null when none.
    CJumpChunk* FindJumpByKind(int nKind) const;
    // Null outside the list.
    CJumpChunk* GetJumpAt(int nIndex) const;
    // Whether a jump symbol of the kind sits on the barline.
    bool HasJump(int nKind) const { return FindJumpByKind(nKind) != nullptr; }
    // flags[kind] = 1 for every jump whose kind lies inside the array.
    void MarkJumpKinds(char* pFlags, int nFlagCount) const;

    // Pending ids for the importer of the old file layout; a zero column id leaves that entry.
    void SetLinkIds(DWORD partId, DWORD beforeId, DWORD afterId);
    void AddJumpLinkId(DWORD id);

private:
    friend class CSystem;
    // Called by a column that sets or clears its own barline pointer.
    void SetSide(bool bAfter, CSystem* pSystem) { (bAfter ? m_pSystemAfter : m_pSystemBefore) = pSystem; }
    void PrepareLinkRows();

    int m_nKind = KIND_SINGLE;
    CSystem* m_pSystemBefore = nullptr;
    CSystem* m_pSystemAfter = nullptr;
    CPart* m_pPart = nullptr;
    int m_nBarNumber = 0;
    DWORD m_endingNumbers = 0;
    int m_nRepeatCount = 2;
    bool m_bEndingEnd = false;
    int m_nBreak = BREAK_DEFAULT;
    std::vector<CJumpChunk*> m_jumps;
    CLinkPositionIndex m_jumpPositions;
};

} // namespace qm
