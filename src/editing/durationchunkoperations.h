// The operations on duration chunks (stems, rests, tablature stems) run through the edit
// transaction. Their path: levels 0-3 the measure, 4 the vertical event, 5 the chunk.
#pragma once

#include "editing/operation.h"
#include "score/symbols/stemchunk.h"

namespace qm {

class CDurationChunk;
class CRestChunk;
class CStemChunk;
class CVerticalEventChunk;

// Fills levels 0-5 of a path from a live duration chunk (level 4 its vertical event).
void SetDurationChunkPath(CScoreAtomOperation& operation, CDurationChunk* pChunk);

// A new stem, tablature stem or rest (by tag) with the id of level 5 in a vertical event. After
// Do the operation holds the voice slot the event gave it. Depth 1.
class COpStemIns : public CScoreAtomOperation
{
public:
    COpStemIns(CVerticalEventChunk* pEvent, int nVoice, DWORD tag, int nCode, DWORD id);
    COpStemIns(const CScoreAtomOperation& path, int nVoice, DWORD tag, int nCode);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;
    int GetVoice() const { return m_nVoice; }

private:
    int m_nVoice;
    int m_nCode;
    DWORD m_tag;
};

// Takes a stem or rest out of its voice slot and destroys it. Depth 2.
class COpStemDel : public CScoreAtomOperation
{
public:
    explicit COpStemDel(CDurationChunk* pChunk);
    COpStemDel(const CScoreAtomOperation& path, int nVoice, DWORD tag, int nCode);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    int m_nVoice = -1;
    DWORD m_tag = 0;
    int m_nCode = 0;
};

// Sets a numbered parameter of a duration chunk (dots, layout order, duration code, fermata...).
// Depth 2.
class COpStemParamChg : public CScoreAtomOperation
{
public:
    COpStemParamChg(CDurationChunk* pChunk, int nIndex, int nValue);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpStemParamChg() = default;
    int m_nIndex = 0;
    int m_nNew = 0;
    int m_nOld = 0;
};

// The stored stem length; the heads are arranged again. Depth 2; a run of drags merges.
class COpStemHeight : public CScoreAtomOperation
{
public:
    COpStemHeight(CStemChunk* pStem, int nLength);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;
    bool CanMerge(const COperation& later) const override;
    bool Merge(std::unique_ptr<COperation> pLater) override;

private:
    COpStemHeight() = default;
    int m_nNew = 0;
    int m_nOld = 0;
};

// The whole articulation record of a stem. Depth 2.
class COpStemArticulationChg : public CScoreAtomOperation
{
public:
    COpStemArticulationChg(CStemChunk* pStem, const TArticulations& articulations);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpStemArticulationChg() = default;
    TArticulations m_new;
    TArticulations m_old;
};

// The base pitch (vertical place) of a rest. Depth 2; a run of drags merges.
class COpRestBasePitch : public CScoreAtomOperation
{
public:
    COpRestBasePitch(CRestChunk* pRest, int nBasePitch);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;
    bool CanMerge(const COperation& later) const override;
    bool Merge(std::unique_ptr<COperation> pLater) override;

private:
    COpRestBasePitch() = default;
    int m_nOld = 0;
    int m_nNew = 0;
};

// Moves a chunk to another voice slot of its vertical event; a chunk in that slot takes the
// chunk's current slot. Depth 2.
class COpDurationChunkVoice : public CScoreAtomOperation
{
public:
    COpDurationChunkVoice(CDurationChunk* pChunk, int nVoice);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpDurationChunkVoice() = default;
    int m_nOld = 0;
    int m_nNew = 0;
};

// The permanent voice of a chunk (-1 none). Depth 2.
class COpDurationChunkPermanentVoice : public CScoreAtomOperation
{
public:
    COpDurationChunkPermanentVoice(CDurationChunk* pChunk, int nVoice);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpDurationChunkPermanentVoice() = default;
    int m_nOld = -1;
    int m_nNew = -1;
};

// Moves the same chunk object into a voice slot of another vertical event, given by a second path
// (levels 0-4) resolved at every Do. Depth 2.
class COpDurationChunkChangeVe : public CScoreAtomOperation
{
public:
    COpDurationChunkChangeVe(CDurationChunk* pChunk, CVerticalEventChunk* pDestination, int nVoice);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpDurationChunkChangeVe() = default;
    TPathIds m_destinationIds {};
    int m_nNewVoice = 0;
    int m_nOldVoice = 0;
};

} // namespace qm
