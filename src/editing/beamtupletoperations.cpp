#include "editing/beamtupletoperations.h"

#include "score/model/staff.h"
#include "score/symbols/beamchunk.h"

namespace qm {

namespace {

void BeamTupletSetDataPath(CScoreAtomOperation& operation, CLongChunkData* pData)
{
    operation.SetStaffPath(pData ? pData->GetStaff() : nullptr);
    operation.SetPathEntry(CScoreAtomOperation::LEVEL_CHUNK, pData);
}

// The data of the operation's kind on its resolved staff; null when the staff, the data or its kind
// is missing.
template <class TData> TData* BeamTupletFindData(const CScoreAtomOperation& operation)
{
    auto* pStaff = dynamic_cast<CStaff*>(operation.GetPathPointer(CScoreAtomOperation::LEVEL_STAFF));
    CLongChunkData* pData
        = pStaff ? pStaff->FindLongChunkData(operation.GetPathId(CScoreAtomOperation::LEVEL_CHUNK)) : nullptr;
    return pData && pData->GetTag() == TData::TAG ? static_cast<TData*>(pData) : nullptr;
}

} // namespace

COpBeamPitchEx::COpBeamPitchEx(CBeamChunkData* pData, bool bStart, int nHeight)
    : CScoreAtomOperation(0)
    , m_bStart(bStart)
    , m_nNew(nHeight)
    , m_nOld(pData ? (bStart ? pData->GetStartPitch() : pData->GetEndPitch()) : 0)
{
    SetMergeKind(MERGE_POINT);
    BeamTupletSetDataPath(*this, pData);
}

bool COpBeamPitchEx::Do()
{
    CBeamChunkData* pData = EnsureResolved() ? BeamTupletFindData<CBeamChunkData>(*this) : nullptr;
    if (!pData)
        return false;
    pData->SetPitchDirect(m_bStart, m_nNew);
    return true;
}

std::unique_ptr<COperation> COpBeamPitchEx::CreateInverse() const
{
    std::unique_ptr<COpBeamPitchEx> pInverse(new COpBeamPitchEx());
    CopyPathTo(*pInverse);
    pInverse->SetMergeKind(GetMergeKind());
    pInverse->m_bStart = m_bStart;
    pInverse->m_nNew = m_nOld;
    pInverse->m_nOld = m_nNew;
    return pInverse;
}

bool COpBeamPitchEx::CanMerge(const COperation& later) const
{
    const auto* pLater = dynamic_cast<const COpBeamPitchEx*>(&later);
    return pLater && ContinuesFrom(later) && pLater->m_bStart == m_bStart && pLater->m_nOld == m_nNew;
}

bool COpBeamPitchEx::Merge(std::unique_ptr<COperation> pLater)
{
    const auto* pPitch = dynamic_cast<const COpBeamPitchEx*>(pLater.get());
    if (!pPitch)
        return false;
    m_nNew = pPitch->m_nNew;
    return true;
}

} // namespace qm
