// The operations on measure chunks that the chunk base classes run through the edit transaction:
// move, change of measure, hide, delete, vertical position, insertion and deletion of simple
// symbols, and the measure parameters. Each holds its target and values until it runs; the undo
// subsystem adds inverses and addressing by ids.
#pragma once

#include "editing/operation.h"
#include "framework/core/wintypes.h"

namespace qm {

class CChunk;
class CMeasure;
class CMeasureChunk;
class CMeasureSimplePosChunk;
class CSimpleMeasureChunk;

// Sets a chunk's position and lets its measure re-sort and re-time (SetPositionAndRefresh).
class COpMeasureChunkMove : public COperation
{
public:
    COpMeasureChunkMove(CMeasureChunk* pChunk, int nPosition)
        : m_pChunk(pChunk)
        , m_nPosition(nPosition)
    {
    }
    bool Do() override;

private:
    CMeasureChunk* m_pChunk;
    int m_nPosition;
};

// Detaches a chunk from its measure (keeping it) and attaches it to another; the position stays.
class COpMeasureChunkChangeMeasure : public COperation
{
public:
    COpMeasureChunkChangeMeasure(CMeasureChunk* pChunk, CMeasure* pMeasure)
        : m_pChunk(pChunk)
        , m_pMeasure(pMeasure)
    {
    }
    bool Do() override;

private:
    CMeasureChunk* m_pChunk;
    CMeasure* m_pMeasure;
};

// Sets a chunk's hidden flag.
class COpHideChunk : public COperation
{
public:
    COpHideChunk(CChunk* pChunk, bool bHidden)
        : m_pChunk(pChunk)
        , m_bHidden(bHidden)
    {
    }
    bool Do() override;

private:
    CChunk* m_pChunk;
    bool m_bHidden;
};

// Takes a chunk out of its measure and destroys it.
class COpMeasureChunkDel : public COperation
{
public:
    explicit COpMeasureChunkDel(CMeasureChunk* pChunk)
        : m_pChunk(pChunk)
    {
    }
    bool Do() override;

private:
    CMeasureChunk* m_pChunk;
};

// Sets the vertical position word of a positioned symbol.
class COpMeasureChunkSimplePosPitch : public COperation
{
public:
    COpMeasureChunkSimplePosPitch(CMeasureSimplePosChunk* pChunk, int nPitch)
        : m_pChunk(pChunk)
        , m_nPitch(nPitch)
    {
    }
    bool Do() override;

private:
    CMeasureSimplePosChunk* m_pChunk;
    int m_nPitch;
};

// Creates the simple symbol of a tag with an id, kind and position in a measure. Fails when the tag
// makes no simple symbol or the measure already holds an object of that id.
class COpSimpleMeasureChunkIns : public COperation
{
public:
    COpSimpleMeasureChunkIns(CMeasure* pMeasure, DWORD tag, int nKind, DWORD id, int nPosition)
        : m_pMeasure(pMeasure)
        , m_tag(tag)
        , m_nKind(nKind)
        , m_id(id)
        , m_nPosition(nPosition)
    {
    }
    bool Do() override;

private:
    CMeasure* m_pMeasure;
    DWORD m_tag;
    int m_nKind;
    DWORD m_id;
    int m_nPosition;
};

// Deletes a simple symbol.
class COpSimpleMeasureChunkDel : public COperation
{
public:
    explicit COpSimpleMeasureChunkDel(CSimpleMeasureChunk* pChunk)
        : m_pChunk(pChunk)
    {
    }
    bool Do() override;

private:
    CSimpleMeasureChunk* m_pChunk;
};

// Sets one of the seven measure parameters.
class COpMeasureParam : public COperation
{
public:
    COpMeasureParam(CMeasure* pMeasure, int nIndex, int nValue)
        : m_pMeasure(pMeasure)
        , m_nIndex(nIndex)
        , m_nValue(nValue)
    {
    }
    bool Do() override;

private:
    CMeasure* m_pMeasure;
    int m_nIndex;
    int m_nValue;
};

} // namespace qm
