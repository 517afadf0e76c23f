// CDrawnObject: the layout record of one drawn part of a chunk on a laid-out staff: the rectangle
// it covers (x relative to the staff's left edge, y a fine position), the staff that shows it, the
// chunk, a value given with the bounds (as a rule the symbol's reference x), one flags word that
// the chunk's layout writes, a context reference and the widths of a tie's other pieces. Records
// live in pools owned by the score; holders keep indexes. Velocity handles and tempo objects of
// the playback overlays use the same record without telling a chunk.
#pragma once

#include "layout/recordpool.h"

#include <cstdint>
#include <vector>

namespace qm {

class CChunk;
class CChunkAnchorPool;
class CDrawnObjectPool;
class CRect;
class CScorePainter;
class CZAVStaff;

class CDrawnObject
{
public:
    // Flags read outside the chunk.
    enum : unsigned {
        FLAG_FULL_GLYPHS = 0x1, // clefs full size, key signatures without cancelling naturals
        FLAG_LINE_END_BARLINE = 0x4,
        FLAG_LINE_END_BARLINE_2 = 0x8,
        FLAG_STAFF_OBJECT = 0x10, // filed in the staff's staff-object list
        FLAG_WIDE_OBJECT = 0x20, // filed in the staff's wide-object list
        FLAG_NEXT_LINE_BARLINE = 0x40,
        FLAG_TOOL_TARGET = 0x80,
        // Partial areas of notes, stems and rests.
        FLAG_ACCIDENTAL_AREA = 0x100,
        FLAG_ARTICULATIONS_ABOVE = 0x200,
        FLAG_ARTICULATIONS_BELOW = 0x400,
        // A line-start clef carried over from an earlier bar.
        FLAG_CARRIED_CLEF = 0x800,
        // A courtesy time or key signature at a line end, announcing the next line's.
        FLAG_COURTESY = 0x1000,
    };

    // Allocation: pool and index set; chunk, staff, flags and context cleared. Bounds, extra and
    // the tie widths keep their values.
    void Init(CDrawnObjectPool* pPool, int nIndex);
    // Normalises the rectangle, stores it with the extra value and makes the chunk list the record.
    void Set(CChunk* pChunk, int x1, int y1, int x2, int y2, int nExtra);
    // The same for an overlay record: the chunk is not told.
    void SetOverlay(CChunk* pChunk, int x1, int y1, int x2, int y2, int nExtra);
    // A new chunk lists the record; the previous one is not told.
    void SetChunk(CChunk* pChunk);
    CChunk* GetChunk() const { return m_pChunk; }
    CZAVStaff* GetStaff() const { return m_pStaff; }
    void SetStaff(CZAVStaff* pStaff) { m_pStaff = pStaff; }
    // The line spacing of the laid-out staff the record lies on; without a staff, the spacing
    // stored on the record (chunks laid out away from a page).
    int GetStaffSpacing() const;
    void SetStaffSpacing(int nSpacing) { m_nStaffSpacing = nSpacing; }
    int GetIndex() const { return m_nIndex; }
    CDrawnObjectPool* GetPool() const { return m_pPool; }

    int GetLeft() const { return m_nLeft; }
    int GetTop() const { return m_nTop; }
    int GetRight() const { return m_nRight; }
    int GetBottom() const { return m_nBottom; }
    // The value given with the bounds: the symbol's reference x as a rule.
    int GetRefX() const { return m_nExtra; }
    unsigned GetFlags() const { return m_nFlags; }
    void SetFlags(unsigned nFlags) { m_nFlags = nFlags; }
    void AddFlags(unsigned nFlags) { m_nFlags |= nFlags; }
    std::uintptr_t GetContext() const { return m_context; }
    void SetContext(std::uintptr_t context) { m_context = context; }
    int GetFollowingWidth() const { return m_nFollowingWidth; }
    void SetFollowingWidth(int nWidth) { m_nFollowingWidth = nWidth; }
    int GetPrecedingWidth() const { return m_nPrecedingWidth; }
    void SetPrecedingWidth(int nWidth) { m_nPrecedingWidth = nWidth; }
    // Product of the sides, each counted as at most 65535, in 64 bits.
    std::int64_t GetClippedArea() const;

    // The centres of the rectangle and the record lie at most their half sizes apart in x and in y
    // (touching counts).
    bool Intersects(const CRect& rect) const;
    // The record's vertical centre lies above y.
    bool CenterBelow(int y) const { return (m_nTop + m_nBottom) / 2 < y; }
    // The chunk's answer (false without chunk).
    bool AcceptsTool(unsigned nMode, int nToolId, int nExtra) const;

    // Lets the chunk draw itself through this record. With a clip, a record whose span the
    // painter does not show is skipped; a tempo mark that is not shown is never drawn.
    void Draw(CScorePainter& painter, int nFlags, const CRect* pClip, int nExtra);
    // Every record of the chunk, each with its staff current on the painter.
    void DrawChunk(CScorePainter& painter, CZAVStaff* pActiveStaff, int nFlags, int nExtra);
    // A vertical event draws what joins it to the records before and after it on the line (its
    // lyric hyphens and extenders); other chunks draw nothing here.
    void DrawVerticalLink(CScorePainter& painter, const CDrawnObject* pPrevious, const CDrawnObject* pNext);
    // Lets the chunk create its anchors; barlines on ossia staves get none.
    void CreateAnchors(CChunkAnchorPool& pool, std::vector<int>& anchors);
    void Highlight();
    void Unhighlight();

    // The chunk drops the index without releasing it and the staff files it out of its list;
    // the caller gives the index back to the pool.
    void Release();
    // An overlay record: the staff files it out of its lists.
    void ReleaseOverlay();

private:
    int m_nLeft = 0;
    int m_nTop = 0;
    int m_nRight = 0;
    int m_nBottom = 0;
    CZAVStaff* m_pStaff = nullptr;
    CChunk* m_pChunk = nullptr;
    CDrawnObjectPool* m_pPool = nullptr;
    int m_nIndex = -1;
    int m_nExtra = 0;
    unsigned m_nFlags = 0;
    std::uintptr_t m_context = 0;
    int m_nFollowingWidth = 0;
    int m_nPrecedingWidth = 0;
    int m_nStaffSpacing = 0;
};

class CDrawnObjectPool : public CLayoutPool<CDrawnObject, CDrawnObjectPool>
{
};

} // namespace qm
