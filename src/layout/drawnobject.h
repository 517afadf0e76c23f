// CDrawnObject: the layout record of one drawn part of a chunk (its hit rectangle on a laid-out
// staff), kept in a CDrawnObjectPool: fixed records addressed by index with a stack of free
// indices. Chunks hold only indices; the pool owns the records.
#pragma once

#include "layout/recordpool.h"

namespace qm {

class CChunk;
class CDrawnObjectPool;
class CScorePainter;
class CZAVStaff;

class CDrawnObject
{
public:
    // Normalises the rectangle, stores it with the reference x and makes the chunk its owner
    // (the chunk lists this record's index).
    void Set(CChunk* pChunk, int nLeft, int nTop, int nRight, int nBottom, int nRefX);
    // A new chunk lists the record; the previous one is not told.
    void SetChunk(CChunk* pChunk);
    CChunk* GetChunk() const { return m_pChunk; }
    CZAVStaff* GetStaff() const { return m_pStaff; }
    void SetStaff(CZAVStaff* pStaff) { m_pStaff = pStaff; }
    // The line spacing of the laid-out staff the record lies on; without a staff, the spacing
    // stored on the record.
    int GetStaffSpacing() const;
    void SetStaffSpacing(int nSpacing) { m_nStaffSpacing = nSpacing; }
    int GetIndex() const { return m_nIndex; }
    CDrawnObjectPool* GetPool() const { return m_pPool; }

    int GetLeft() const { return m_nLeft; }
    int GetTop() const { return m_nTop; }
    int GetRight() const { return m_nRight; }
    int GetBottom() const { return m_nBottom; }
    int GetRefX() const { return m_nRefX; }
    // Area flags of a chunk's partial objects: 0x100 accidental area, 0x200 articulations above,
    // 0x400 articulations below; 0 for the chunk's main object.
    int GetAreaFlags() const { return m_nAreaFlags; }
    void SetAreaFlags(int nFlags) { m_nAreaFlags = nFlags; }

    // Lets the chunk draw itself through this record.
    void Draw(CScorePainter& painter, int nFlags, int nExtra);

    // Forgets the chunk (which drops the index without releasing it) and the staff.
    void Release();

private:
    template <class, class> friend class TRecordPool;
    CChunk* m_pChunk = nullptr;
    CZAVStaff* m_pStaff = nullptr;
    CDrawnObjectPool* m_pPool = nullptr;
    int m_nIndex = -1;
    int m_nLeft = 0;
    int m_nTop = 0;
    int m_nRight = 0;
    int m_nBottom = 0;
    int m_nRefX = 0;
    int m_nAreaFlags = 0;
    int m_nStaffSpacing = 0;
};

class CDrawnObjectPool : public TRecordPool<CDrawnObject, CDrawnObjectPool>
{
};

} // namespace qm
