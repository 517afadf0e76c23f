#include "editing/edittransaction.h"

#include "editing/measurechunkoperations.h"
#include "editing/operation.h"
#include "editing/undostack.h"
#include "score/model/formatlimits.h"
#include "score/model/measure.h"
#include "score/model/scoredocument.h"
#include "score/model/scoreobject.h"
#include "score/model/simplemeasurechunk.h"

#include <utility>

namespace qm {

CEditTransaction::CEditTransaction(IScoreDocument* pDocument, CUndoStack* pUndoStack, DWORD* pObjectIdCounter)
    : m_pDocument(pDocument)
    , m_pUndoStack(pUndoStack)
    , m_pCounter(pObjectIdCounter ? pObjectIdCounter : &m_ownCounter)
{
}

CEditTransaction::~CEditTransaction() = default;

UINT CEditTransaction::GetGroupNameId() const
{
    return m_pGroup ? m_pGroup->GetNameId() : 0;
}

void CEditTransaction::BeginGroup(UINT nNameId)
{
    ++m_nDepth;
    if (m_nDepth != 1)
        return;
    if (m_pDocument)
        m_pDocument->OnEditGroupBegins();
    m_pGroup = std::make_unique<CMultiOperation>(nNameId);
}

void CEditTransaction::EndGroup()
{
    if (m_nDepth == 0)
        return;
    --m_nDepth;
    if (m_nDepth != 0)
        return;
    std::unique_ptr<CMultiOperation> pGroup = std::move(m_pGroup);
    if (!pGroup || pGroup->IsEmpty() || !m_pUndoStack)
        return;
    if (m_pDocument)
        m_pDocument->SetModifiedFlag(true);
    const int nUndoCountBefore = m_pUndoStack->GetUndoCount();
    m_pUndoStack->Push(std::move(pGroup));
    CScore* pScore = m_pScoreOverride ? m_pScoreOverride : m_pDocument ? m_pDocument->GetScore() : nullptr;
    if (!m_strLimitPassed.IsEmpty() || !pScore)
        return;
    m_strLimitPassed = FindFormatLimitPassed(*pScore);
    if (m_strLimitPassed.IsEmpty())
        return;
    m_nUndoCountBeforeLimit = nUndoCountBefore;
    if (m_pDocument)
        m_pDocument->OnEditPastFormatLimit();
}

CString CEditTransaction::RefuseEditPastFormatLimit()
{
    CString text;
    std::swap(text, m_strLimitPassed);
    if (text.IsEmpty() || !m_pUndoStack)
        return text;
    while (m_pUndoStack->GetUndoCount() > m_nUndoCountBeforeLimit && m_pUndoStack->Undo()) { }
    m_pUndoStack->DiscardRedo();
    return text;
}

void CEditTransaction::AbortGroup()
{
    if (m_nDepth == 0)
        return;
    if (m_pGroup) {
        std::unique_ptr<COperation> pInverse = m_pGroup->CreateInverse();
        if (pInverse)
            pInverse->Do();
        m_pGroup.reset();
    }
    --m_nDepth;
}

bool CEditTransaction::Execute(std::unique_ptr<CAtomOperation> pOperation)
{
    if (!pOperation || !m_pGroup)
        return false;
    pOperation->Attach(m_pDocument);
    if (m_pScoreOverride) {
        if (auto* pScoreAtom = dynamic_cast<CScoreAtomOperation*>(pOperation.get()))
            pScoreAtom->SetScoreRoot(m_pScoreOverride);
    }
    if (!pOperation->Do())
        return false;
    m_pGroup->Add(std::move(pOperation));
    return true;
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
        pMeasure->InsertSimpleChunkDirect(tag, nKind, id, nPosition);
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
    if (m_pTransaction && !m_bClosed)
        m_pTransaction->EndGroup();
}

void CEditGroup::Abort()
{
    if (m_pTransaction && !m_bClosed) {
        m_bClosed = true;
        m_pTransaction->AbortGroup();
    }
}

bool RunEditGroup(CEditTransaction& transaction, UINT nNameId, const std::function<bool()>& edit)
{
    CEditGroup group(&transaction, nNameId);
    bool bDone = false;
    try {
        bDone = edit && edit();
    } catch (...) {
        group.Abort();
        throw;
    }
    if (!bDone)
        group.Abort();
    return bDone;
}

} // namespace qm
