// CChunkAnchor: a point of a chunk that the user can drag on a laid-out staff (the two ends of an
// arpeggio, the top and bottom of a vertical event, a lyric baseline): x relative to the staff's
// left edge, a fine position, the kind the chunk gives it and which of the chunk's anchors it is
// (its handle id). Anchors of one pair are linked; the key finds an anchor again after the
// staff's anchors were rebuilt. Records live in a pool owned by the score.
#pragma once

#include "framework/core/wintypes.h"
#include "layout/recordpool.h"

namespace qm {

class CChunk;
class CChunkAnchorPool;
class CEditTransaction;
class CZAVStaff;

// Identifies an anchor across rebuilds: the chunk's persistent id, the kind and the handle id.
struct TChunkAnchorKey
{
    DWORD chunkId = 0;
    int nKind = 0;
    int nHandleId = 0;
    bool operator==(const TChunkAnchorKey& other) const
    {
        return chunkId == other.chunkId && nKind == other.nKind && nHandleId == other.nHandleId;
    }
};

class CChunkAnchor
{
public:
    // Drag flag: the chunk gets x on the page (relative to the staff) rather than in its measure.
    static constexpr unsigned DRAG_PAGE_COORDINATES = 0x2;

    // Allocation: staff cleared, drag flags and extension 0, unlinked.
    void Init(CChunkAnchorPool* pPool, int nIndex);
    // Stores the place, kind, chunk and handle id, and lets the chunk list the anchor.
    void Set(int x, int y, int nKind, CChunk* pChunk, int nHandleId);

    CChunk* GetChunk() const { return m_pChunk; }
    CZAVStaff* GetStaff() const { return m_pStaff; }
    void SetStaff(CZAVStaff* pStaff) { m_pStaff = pStaff; }
    CChunkAnchorPool* GetPool() const { return m_pPool; }
    int GetIndex() const { return m_nIndex; }
    int GetX() const { return m_nX; }
    int GetY() const { return m_nY; }
    int GetKind() const { return m_nKind; }
    int GetHandleId() const { return m_nHandleId; }
    unsigned GetDragFlags() const { return m_nDragFlags; }
    void SetDragFlags(unsigned nFlags) { m_nDragFlags = nFlags; }
    // How far a spanner's end reaches beyond the anchor.
    int GetExtension() const { return m_nExtension; }
    void SetExtension(int nExtension) { m_nExtension = nExtension; }
    // Where the painter drew the anchor's square (device units).
    int GetDeviceX() const { return m_nDeviceX; }
    int GetDeviceY() const { return m_nDeviceY; }
    void SetDevicePoint(int x, int y)
    {
        m_nDeviceX = x;
        m_nDeviceY = y;
    }

    // Links the two anchors to each other; former partners of either become unlinked.
    void LinkChain(int nOther);
    int GetLink() const { return m_nLink; }
    CChunkAnchor* GetLinked() const;
    TChunkAnchorKey GetKey() const;

    // The chunk and the staff drop the index (the caller frees it); a linked partner is unlinked
    // and returned.
    CChunkAnchor* Release();

    // Moves the anchor to x on the page and the fine position y, or with it every anchor of the
    // staff's group when the chunk moves the group (MoveAnchorGroup).
    void MoveTo(int x, int y, CEditTransaction* pTransaction);
    // Drags the anchor by the distance from where it is.
    void MoveBy(int dx, int dy, CEditTransaction* pTransaction);
    // Lets the chunk follow the anchor to (x, y): x on the page, given to the chunk from the
    // staff's left edge (DRAG_PAGE_COORDINATES), in the chunk's own measure, or in the measure
    // under x. A spanner's data is told that a move runs meanwhile.
    void DragTo(int x, int y, CEditTransaction* pTransaction);
    // A spanner's data is told that the move has ended.
    void EndDrag();
    // Whether the chunk moves with its staff's group of anchors (false without chunk).
    bool CanMoveWithGroup() const;

private:
    CChunkAnchorPool* m_pPool = nullptr;
    int m_nIndex = -1;
    CZAVStaff* m_pStaff = nullptr;
    CChunk* m_pChunk = nullptr;
    int m_nHandleId = 0;
    int m_nKind = 0;
    int m_nLink = -1;
    int m_nX = 0;
    int m_nY = 0;
    unsigned m_nDragFlags = 0;
    int m_nDeviceX = 0;
    int m_nDeviceY = 0;
    int m_nExtension = 0;
};

class CChunkAnchorPool : public CLayoutPool<CChunkAnchor, CChunkAnchorPool>
{
};

// Takes an anchor from the pool, sets it for the chunk on the laid-out staff and returns its index.
int RegisterChunkDrawing(
    CChunkAnchorPool& pool, CZAVStaff* pStaff, int x, int y, int nKind, CChunk* pChunk, int nHandleId);

} // namespace qm
