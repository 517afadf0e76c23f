#include "editing/durationchunkoperations.h"

#include "score/model/verticaleventchunk.h"
#include "score/symbols/durationchunk.h"

namespace qm {

COpStemParamChg::COpStemParamChg(CDurationChunk* pChunk, int nIndex, int nValue)
    : CScoreAtomOperation(2)
    , m_nIndex(nIndex)
    , m_nNew(nValue)
    , m_nOld(pChunk ? pChunk->GetParam(nIndex) : 0)
{
    CVerticalEventChunk* pEvent = pChunk ? pChunk->GetVerticalEvent() : nullptr;
    SetPathEntry(LEVEL_SUBCHUNK, pChunk);
    SetPathEntry(LEVEL_CHUNK, pEvent);
    SetMeasurePath(pEvent ? pEvent->GetMeasure() : nullptr);
}

bool COpStemParamChg::Do()
{
    if (!EnsureResolved())
        return false;
    auto* pChunk = Target<CDurationChunk>(LEVEL_SUBCHUNK);
    if (!pChunk)
        return false;
    pChunk->SetParam(m_nIndex, m_nNew);
    return true;
}

std::unique_ptr<COperation> COpStemParamChg::CreateInverse() const
{
    std::unique_ptr<COpStemParamChg> pInverse(new COpStemParamChg());
    CopyPathTo(*pInverse);
    pInverse->m_nIndex = m_nIndex;
    pInverse->m_nNew = m_nOld;
    pInverse->m_nOld = m_nNew;
    return pInverse;
}

} // namespace qm
