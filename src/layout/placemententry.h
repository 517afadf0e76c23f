// CPlacementEntry: the placement of a chunk on a laid-out staff (position, value, kind, category),
// kept in a CPlacementPool of fixed records with a stack of free indices. Entries can be chained.
#pragma once

#include "layout/recordpool.h"

namespace qm {

class CChunk;
class CPlacementPool;
class CZAVStaff;

class CPlacementEntry
{
public:
    CChunk* GetChunk() const { return m_pChunk; }
    CZAVStaff* GetStaff() const { return m_pStaff; }
    int GetIndex() const { return m_nIndex; }
    int GetPosition() const { return m_nPosition; }
    int GetValue() const { return m_nValue; }
    int GetKind() const { return m_nKind; }
    int GetCategory() const { return m_nCategory; }
    int GetNext() const { return m_nNext; }
    void SetNext(int nIndex) { m_nNext = nIndex; }
    // How far the placed symbol reaches beyond its position (a spanner's start or end extension).
    int GetExtension() const { return m_nExtension; }
    void SetExtension(int nExtension) { m_nExtension = nExtension; }
    int GetFlags() const { return m_nFlags; }
    void AddFlags(int nFlags) { m_nFlags |= nFlags; }

    // Forgets the chunk (which drops the index without releasing it) and unhooks from the staff.
    void Release();

private:
    template <class, class> friend class TRecordPool;
    friend int RegisterChunkDrawing(CPlacementPool&, CZAVStaff*, int, int, int, CChunk*, int);
    CChunk* m_pChunk = nullptr;
    CZAVStaff* m_pStaff = nullptr;
    CPlacementPool* m_pPool = nullptr;
    int m_nIndex = -1;
    int m_nPosition = 0;
    int m_nValue = 0;
    int m_nKind = 0;
    int m_nCategory = 0;
    int m_nNext = -1;
    int m_nExtension = 0;
    int m_nFlags = 0;
};

class CPlacementPool : public TRecordPool<CPlacementEntry, CPlacementPool>
{
};

// Takes an entry from the pool, fills it for the chunk on the laid-out staff and lets the chunk
// list it (CChunk::AddPlacement); returns the entry's index.
int RegisterChunkDrawing(CPlacementPool& pool, CZAVStaff* pStaff, int nPosition, int nValue, int nKind,
    CChunk* pChunk, int nCategory);

} // namespace qm
