#include "editing/edittransaction.h"

#include "editing/measurechunkoperations.h"
#include "editing/operation.h"
#include "score/model/measure.h"
#include "score/model/scoreobject.h"
#include "score/model/simplemeasurechunk.h"

namespace qm {

CEditTransaction::CEditTransaction(CDocument* pDocument, DWORD* pObjectIdCounter)
    : m_pDocument(pDocument)
    , m_pCounter(pObjectIdCounter ? pObjectIdCounter : &m_ownCounter)
{
}

CEditTransaction::~CEditTransaction() = default;

void CEditTransaction::BeginGroup(UINT nNameId)
{
    if (m_nDepth == 0)
        m_nGroupNameId = nNameId;
    ++m_nDepth;
}

void CEditTransaction::EndGroup()
{
    if (m_nDepth == 0)
        return;
    --m_nDepth;
    if (m_nDepth == 0)
        m_nGroupNameId = 0;
}

bool CEditTransaction::Execute(std::unique_ptr<COperation> pOperation)
{
    if (!pOperation || m_nDepth == 0)
        return false;
    return pOperation->Do();
}

DWORD CEditTransaction::NewObjectId()
{
    return NextObjectId(*m_pCounter);
}

CSimpleMeasureChunk* CEditTransaction::InsertSimpleMeasureChunk(
    CMeasure* pMeasure, DWORD tag, int nKind, int nPosition)
{
    if (!pMeasure)
        return nullptr;
    const DWORD id = NewObjectId();
    if (IsRecording())
        Execute(std::make_unique<COpSimpleMeasureChunkIns>(pMeasure, tag, nKind, id, nPosition));
    else
        COpSimpleMeasureChunkIns(pMeasure, tag, nKind, id, nPosition).Do();
    return dynamic_cast<CSimpleMeasureChunk*>(pMeasure->FindChunk(id));
}

CEditGroup::CEditGroup(CEditTransaction* pTransaction, UINT nNameId)
    : m_pTransaction(pTransaction)
{
    if (m_pTransaction)
        m_pTransaction->BeginGroup(nNameId);
}

CEditGroup::~CEditGroup()
{
    if (m_pTransaction)
        m_pTransaction->EndGroup();
}

} // namespace qm
