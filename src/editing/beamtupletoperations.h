// The value operations of beams and tuplets: a beam's start or end height, a tuplet's numbered
// parameter, and a tuplet's ratio and label. Each addresses its spanner data by part (level 0),
// staff (level 2) and the data's id (level 4) and finds it on the staff at every run; a missing
// data makes the run fail without a change.
#pragma once

#include "editing/operation.h"
#include "framework/core/afxstr.h"

namespace qm {

class CBeamChunkData;
class CTupletChunkData;

// The start (bStart) or end height of a beam; a run of changes of one end merges into one.
class COpBeamPitchEx : public CScoreAtomOperation
{
public:
    COpBeamPitchEx(CBeamChunkData* pData, bool bStart, int nHeight);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;
    bool CanMerge(const COperation& later) const override;
    bool Merge(std::unique_ptr<COperation> pLater) override;
    bool IsStart() const { return m_bStart; }
    int GetOldValue() const { return m_nOld; }
    int GetNewValue() const { return m_nNew; }

private:
    COpBeamPitchEx() = default;
    bool m_bStart = true;
    int m_nNew = 0;
    int m_nOld = 0;
};

// One numbered parameter of a tuplet: 0 the start height, 1 the end height.
class COpTupletParam : public CScoreAtomOperation
{
public:
    COpTupletParam(CTupletChunkData* pData, int nIndex, int nValue);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpTupletParam() = default;
    int m_nIndex = 0;
    int m_nOld = 0;
    int m_nNew = 0;
};

// The ratio and label of a tuplet.
class COpTupletSetData : public CScoreAtomOperation
{
public:
    COpTupletSetData(CTupletChunkData* pData, int nActualCount, int nNormalCount, const CString& strText);
    bool Do() override;
    std::unique_ptr<COperation> CreateInverse() const override;

private:
    COpTupletSetData() = default;
    int m_nNewActual = 0;
    int m_nOldActual = 0;
    int m_nNewNormal = 0;
    int m_nOldNormal = 0;
    CString m_strNew;
    CString m_strOld;
};

} // namespace qm
