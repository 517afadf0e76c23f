/*
 * Undoable edits to beam and tuplet data: the pitch at one end of a beam, a single indexed tuplet
 * parameter, or a tuplet's two counts together with its text. Each constructor records a path to
 * the data and reads the old value from it, so it has to run before the change is made. Do finds
 * the data again through that path and writes the new value, returning false if the lookup fails.
 * CreateInverse copies the path and swaps old and new, without touching the score.
 */
#include "editing/beamtupletoperations.h"

#include "score/model/staff.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/tupletchunkdata.h"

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
    // The lookup yields the base type, so the tag has to match before the static_cast; casting
    // data of another kind would be undefined behaviour.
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
    // EnsureResolved comes first because the lookup reads the staff pointer from the resolved
    // path.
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
    // The later edit must move the same end and start where this one stopped: 3 to 5 accepts 5 to
    // 8, but not 6 to 8.
    return pLater && ContinuesFrom(later) && pLater->m_bStart == m_bStart && pLater->m_nOld == m_nNew;
}

bool COpBeamPitchEx::Merge(std::unique_ptr<COperation> pLater)
{
    const auto* pPitch = dynamic_cast<const COpBeamPitchEx*>(pLater.get());
    if (!pPitch)
        return false;
    // m_nOld stays as it was, so 3 to 5 followed by 5 to 8 becomes 3 to 8 and one undo returns to
    // 3. Only the type is tested here; the end and the values are compared in CanMerge.
    m_nNew = pPitch->m_nNew;
    return true;
}

COpTupletParam::COpTupletParam(CTupletChunkData* pData, int nIndex, int nValue)
    : CScoreAtomOperation(0)
    , m_nIndex(nIndex)
    , m_nOld(pData ? pData->GetParam(nIndex) : 0)
    , m_nNew(nValue)
{
    BeamTupletSetDataPath(*this, pData);
}

bool COpTupletParam::Do()
{
    CTupletChunkData* pData = EnsureResolved() ? BeamTupletFindData<CTupletChunkData>(*this) : nullptr;
    if (!pData)
        return false;
    pData->SetParamDirect(m_nIndex, m_nNew);
    return true;
}

std::unique_ptr<COperation> COpTupletParam::CreateInverse() const
{
    std::unique_ptr<COpTupletParam> pInverse(new COpTupletParam());
    CopyPathTo(*pInverse);
    pInverse->m_nIndex = m_nIndex;
    pInverse->m_nOld = m_nNew;
    pInverse->m_nNew = m_nOld;
    return pInverse;
}

// SetData writes both counts and the text in one call, so a caller changing just one of them
// passes the current values for the rest.
COpTupletSetData::COpTupletSetData(
    CTupletChunkData* pData, int nActualCount, int nNormalCount, const CString& strText)
    : CScoreAtomOperation(0)
    , m_nNewActual(nActualCount)
    , m_nOldActual(pData ? pData->GetActualCount() : 0)
    , m_nNewNormal(nNormalCount)
    , m_nOldNormal(pData ? pData->GetNormalCount() : 0)
    , m_strNew(strText)
    , m_strOld(pData ? pData->GetText() : CString())
{
    BeamTupletSetDataPath(*this, pData);
}

bool COpTupletSetData::Do()
{
    CTupletChunkData* pData = EnsureResolved() ? BeamTupletFindData<CTupletChunkData>(*this) : nullptr;
    if (!pData)
        return false;
    pData->SetData(m_nNewActual, m_nNewNormal, m_strNew);
    return true;
}

std::unique_ptr<COperation> COpTupletSetData::CreateInverse() const
{
    std::unique_ptr<COpTupletSetData> pInverse(new COpTupletSetData());
    CopyPathTo(*pInverse);
    // For a change from 3:2 to 5:4 the inverse writes 3:2 and keeps 5:4 as its old values, so
    // inverting it again gives the redo.
    pInverse->m_nNewActual = m_nOldActual;
    pInverse->m_nOldActual = m_nNewActual;
    pInverse->m_nNewNormal = m_nOldNormal;
    pInverse->m_nOldNormal = m_nNewNormal;
    pInverse->m_strNew = m_strOld;
    pInverse->m_strOld = m_strNew;
    return pInverse;
}

} // namespace qm
