/*
 * Collects the operations of one command into a group and turns it into a single undo step.
 * m_nDepth counts the open levels, while m_pGroup exists only from the outermost BeginGroup until
 * its EndGroup or an abort, and Execute refuses to work without it. Each group pushed is followed
 * by a check of the score against the format limits, unless one is already waiting to be refused.
 * Apart from InsertSimpleMeasureChunk, the Insert and Create methods pass this transaction on to
 * the symbol classes, which do the work.
 */
#include "editing/edittransaction.h"

#include "editing/measurechunkoperations.h"
#include "editing/operation.h"
#include "editing/undostack.h"
#include "score/model/formatlimits.h"
#include "score/model/measure.h"
#include "score/model/scoredocument.h"
#include "score/model/scoreobject.h"
#include "score/model/simplemeasurechunk.h"
#include "score/symbols/arpeggiochunk.h"
#include "score/symbols/expressionchunk.h"
#include "score/symbols/longpedalchunk.h"
#include "score/symbols/longtremolochunk.h"
#include "score/symbols/ossiachunk.h"
#include "score/symbols/tabulaturestemchunk.h"
#include "score/symbols/temporubatochunk.h"
#include "score/symbols/textchunk.h"

#include <cmath>

#include <utility>

namespace qm {

// m_pCounter may point into this very object, so a copied transaction would count in the counter
// of another.
CEditTransaction::CEditTransaction(IScoreDocument* pDocument, CUndoStack* pUndoStack, DWORD* pObjectIdCounter)
    : m_pDocument(pDocument)
    , m_pUndoStack(pUndoStack)
    , m_pCounter(pObjectIdCounter ? pObjectIdCounter : &m_ownCounter)
{
}

// Defined here because the header only declares CMultiOperation, and destroying the unique_ptr
// needs the complete type.
CEditTransaction::~CEditTransaction() = default;

UINT CEditTransaction::GetGroupNameId() const
{
    return m_pGroup ? m_pGroup->GetNameId() : 0;
}

void CEditTransaction::BeginGroup(UINT nNameId)
{
    ++m_nDepth;
    // An inner level joins the group already open and its name is ignored. After an inner abort
    // the depth is still above 0, so a new BeginGroup does not create a group either.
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
    // Moved out first, so no group counts as open while the undo stack and the document are
    // called.
    std::unique_ptr<CMultiOperation> pGroup = std::move(m_pGroup);
    if (!pGroup || pGroup->IsEmpty() || !m_pUndoStack)
        return;
    if (m_pDocument)
        m_pDocument->SetModifiedFlag(true);
    // Must be read before the push: with 5 steps on the stack the group becomes the sixth, and a
    // refusal undoes down to 5.
    const int nUndoCountBefore = m_pUndoStack->GetUndoCount();
    m_pUndoStack->Push(std::move(pGroup));
    CScore* pScore = m_pScoreOverride ? m_pScoreOverride : m_pDocument ? m_pDocument->GetScore() : nullptr;
    // A limit already waiting keeps its first message and count, so later groups are taken back
    // together with the one that passed it.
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
    // Emptying the member at once ends the waiting state, so a second call returns an empty text
    // and undoes nothing.
    std::swap(text, m_strLimitPassed);
    if (text.IsEmpty() || !m_pUndoStack)
        return text;
    // Also stops when Undo fails, which would otherwise repeat forever at the same count. The redo
    // steps are dropped only after the last undo.
    while (m_pUndoStack->GetUndoCount() > m_nUndoCountBeforeLimit && m_pUndoStack->Undo()) { }
    m_pUndoStack->DiscardRedo();
    return text;
}

void CEditTransaction::AbortGroup()
{
    if (m_nDepth == 0)
        return;
    // The group is missing when an inner level has already aborted; then only the depth goes down.
    if (m_pGroup) {
        // Reverses the atoms of all levels, not just the innermost. With two levels open, an inner
        // abort leaves depth 1 and no group, and the outer EndGroup then finds nothing to push.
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
    // Done after Attach, so the override has the last word on the score before Do resolves its
    // path.
    if (m_pScoreOverride) {
        if (auto* pScoreAtom = dynamic_cast<CScoreAtomOperation*>(pOperation.get()))
            pScoreAtom->SetScoreRoot(m_pScoreOverride);
    }
    // The failed atom is dropped, but those before it stay applied; undoing them is up to the
    // caller, through AbortGroup.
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
    // The result of Execute needs no test: a failed insertion leaves nothing under the new id, so
    // the search gives null.
    return dynamic_cast<CSimpleMeasureChunk*>(pMeasure->FindChunk(id));
}

CLongTremoloChunkData* CEditTransaction::CreateLongTremolo(CStemChunk* pFirst, CStemChunk* pSecond)
{
    return CLongTremoloChunkData::Create(this, pFirst, pSecond);
}

COssiaChunkData* CEditTransaction::CreateOssia(
    CMeasure* pStartMeasure, int nStartPosition, CMeasure* pEndMeasure, int nEndPosition)
{
    return COssiaChunkData::Create(this, pStartMeasure, nStartPosition, pEndMeasure, nEndPosition);
}

CLongPedalChunkData* CEditTransaction::CreatePedalLine(
    int nStyle, CMeasure* pFirst, int nFirstPosition, CMeasure* pLast, int nLastPosition)
{
    return CLongPedalChunkData::Create(this, nStyle, pFirst, nFirstPosition, pLast, nLastPosition);
}

CArpeggioChunk* CEditTransaction::InsertArpeggio(CVerticalEventChunk* pEvent, int nKind)
{
    return CArpeggioChunk::Insert(this, pEvent, nKind);
}

CExpressionChunk* CEditTransaction::InsertExpression(CMeasure* pMeasure, int nPosition)
{
    return CExpressionChunk::Insert(this, pMeasure, nPosition);
}

CLongPedalStepChunk* CEditTransaction::InsertPedalChange(
    CMeasure* pMeasure, int nPosition, CLongPedalChunkData* pLine)
{
    return CLongPedalStepChunk::Insert(this, pMeasure, nPosition, pLine);
}

CRehearsalChunk* CEditTransaction::InsertRehearsalMark(CMeasure* pMeasure, int nPosition)
{
    // The id is drawn before Insert runs, so it is used up even if no mark is made.
    return CRehearsalChunk::Insert(this, pMeasure, nPosition, NewObjectId());
}

CTextChunk* CEditTransaction::InsertText(CMeasure* pMeasure, int nPosition)
{
    return CTextChunk::Insert(this, pMeasure, nPosition, NewObjectId());
}

CTabulatureNoteChunk* CEditTransaction::InsertTabNote(CTabulatureStemChunk* pStem, int nStaffPosition)
{
    return pStem ? pStem->InsertTabNoteAtCode(this, nStaffPosition) : nullptr;
}

CTempoRubatoChunk* CEditTransaction::InsertTempoRubato(
    CMeasure* pMeasure, int nPosition, DWORD id, double dRubato)
{
    // std::lround rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    return CTempoRubatoChunk::Create(this, pMeasure, nPosition, id, int(std::lround(dRubato)));
}

CEditGroup::CEditGroup(CEditTransaction* pTransaction, UINT nNameId)
    : m_pTransaction(pTransaction)
{
    if (m_pTransaction)
        m_pTransaction->BeginGroup(nNameId);
}

CEditGroup::~CEditGroup()
{
    // AbortGroup has already given up this level, so an EndGroup after it would close one that
    // belongs to a caller.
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
        // An empty function counts as a failed edit and leads to the abort below.
        bDone = edit && edit();
    } catch (...) {
        // Without this the destructor would close the group during unwinding and record a
        // half-finished edit.
        group.Abort();
        throw;
    }
    if (!bDone)
        group.Abort();
    return bDone;
}

} // namespace qm
