#include "editing/measurechunkoperations.h"

#include "score/model/measure.h"
#include "score/model/measurechunk.h"
#include "score/model/measuresimpleposchunk.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/simplemeasurechunk.h"

namespace qm {

bool COpMeasureChunkMove::Do()
{
    return m_pChunk && m_pChunk->SetPositionAndRefresh(m_nPosition);
}

bool COpMeasureChunkChangeMeasure::Do()
{
    if (!m_pChunk || !m_pMeasure)
        return false;
    if (CMeasure* pOld = m_pChunk->GetMeasure()) {
        if (pOld == m_pMeasure)
            return true;
        m_pChunk->Detach(pOld, false, nullptr);
    }
    return m_pChunk->Attach(m_pMeasure);
}

bool COpHideChunk::Do()
{
    if (!m_pChunk)
        return false;
    m_pChunk->SetHidden(m_bHidden);
    return true;
}

bool COpMeasureChunkDel::Do()
{
    if (!m_pChunk || !m_pChunk->GetMeasure())
        return false;
    return m_pChunk->Detach(m_pChunk->GetMeasure(), true, nullptr);
}

bool COpMeasureChunkSimplePosPitch::Do()
{
    if (!m_pChunk)
        return false;
    m_pChunk->SetPitchDirect(m_nPitch);
    return true;
}

bool COpSimpleMeasureChunkIns::Do()
{
    if (!m_pMeasure || m_pMeasure->FindChunk(m_id))
        return false;
    CScoreObjectCreateArgs args;
    args.tag = m_tag;
    args.id = m_id;
    args.nValue = m_nKind;
    std::unique_ptr<CScoreObject> pObject
        = CScoreObjectRegistry::Instance().Create(args, SCORE_ROLE_SIMPLE_SYMBOL);
    auto* pSymbol = dynamic_cast<CSimpleMeasureChunk*>(pObject.get());
    if (!pSymbol)
        return false;
    pObject.release();
    pSymbol->SetKind(m_nKind);
    pSymbol->SetPositionDirect(m_nPosition);
    pSymbol->UpdateWidth();
    if (!m_pMeasure->AddChunk(pSymbol)) {
        delete pSymbol;
        return false;
    }
    return true;
}

bool COpSimpleMeasureChunkDel::Do()
{
    if (!m_pChunk || !m_pChunk->GetMeasure())
        return false;
    return m_pChunk->Detach(m_pChunk->GetMeasure(), true, nullptr);
}

bool COpMeasureParam::Do()
{
    if (!m_pMeasure)
        return false;
    m_pMeasure->SetParam(m_nIndex, m_nValue);
    return true;
}

} // namespace qm
