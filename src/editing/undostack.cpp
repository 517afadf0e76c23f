/*
 * Keeps all groups in one vector that m_nCurrent splits in two: those below it are done, those
 * from it on can be redone. Push cuts off the second part before it appends, while undo and redo
 * leave the group in place and move the index by one. Push, undo and redo raise the serial and
 * tick the autosave before they touch the groups or the score.
 */
#include "editing/undostack.h"

#include "editing/operation.h"
#include "resources/resourcestrings.h"
#include "score/model/scoredocument.h"

namespace qm {

CUndoStack::CUndoStack(IScoreDocument* pDocument)
    : m_pDocument(pDocument)
{
}

CUndoStack::~CUndoStack()
{
    DeleteOperationList();
}

void CUndoStack::TickAutosave()
{
    if (m_pDocument && m_pDocument->GetScore())
        m_pDocument->TickAutosave();
}

void CUndoStack::MarkModified()
{
    if (m_pDocument)
        m_pDocument->SetModifiedFlag(true);
}

const CMultiOperation* CUndoStack::GetGroup(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_groups[std::size_t(nIndex)].get() : nullptr;
}

void CUndoStack::Push(std::unique_ptr<CMultiOperation> pGroup)
{
    if (!pGroup)
        return;
    ++m_nSerial;
    TickAutosave();
    m_groups.erase(m_groups.begin() + m_nCurrent, m_groups.end());
    m_groups.push_back(std::move(pGroup));
    m_nCurrent = GetCount();
}

bool CUndoStack::Undo()
{
    if (!CanUndo())
        return false;
    ++m_nSerial;
    TickAutosave();
    // The inverse is made anew for each undo and dropped afterwards; the group itself stays in the
    // list for redo.
    std::unique_ptr<COperation> pInverse = m_groups[std::size_t(m_nCurrent - 1)]->CreateInverse();
    if (!pInverse)
        return false;
    pInverse->Do();
    --m_nCurrent;
    MarkModified();
    return true;
}

bool CUndoStack::Redo()
{
    if (!CanRedo())
        return false;
    ++m_nSerial;
    TickAutosave();
    ++m_nCurrent;
    m_groups[std::size_t(m_nCurrent - 1)]->Do();
    MarkModified();
    return true;
}

std::vector<CString> CUndoStack::GetHistoryNames(UINT nCommandId) const
{
    std::vector<CString> names;
    if (nCommandId == ID_EDIT_UNDO) {
        // With three groups of which two are done, undo lists index 1, then 0, and redo lists
        // index 2.
        for (int i = m_nCurrent - 1; i >= 0 && int(names.size()) < MAX_HISTORY_ENTRIES; --i)
            names.push_back(GetResourceString(m_groups[std::size_t(i)]->GetNameId()));
    } else if (nCommandId == ID_EDIT_REDO) {
        for (int i = m_nCurrent; i < GetCount() && int(names.size()) < MAX_HISTORY_ENTRIES; ++i)
            names.push_back(GetResourceString(m_groups[std::size_t(i)]->GetNameId()));
    }
    return names;
}

void CUndoStack::DiscardRedo()
{
    if (!CanRedo())
        return;
    ++m_nSerial;
    m_groups.erase(m_groups.begin() + m_nCurrent, m_groups.end());
}

void CUndoStack::DeleteOperationList()
{
    ++m_nSerial;
    m_groups.clear();
    m_nCurrent = 0;
}

} // namespace qm
