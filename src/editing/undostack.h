// CUndoStack: the document's list of closed edit groups, oldest first, with the position of the
// last group done. Undo runs the inverse of the current group and steps back; redo steps forward
// and runs that group again. Both mark the document modified, since the document then differs
// from what was last saved.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/wintypes.h"

#include <memory>
#include <vector>

namespace qm {

class CMultiOperation;
class IScoreDocument;

class CUndoStack
{
public:
    // Command ids of undo and redo, whose history drop-downs the stack fills.
    static constexpr UINT ID_EDIT_UNDO = 57643;
    static constexpr UINT ID_EDIT_REDO = 57644;
    // The most entries a history list shows.
    static constexpr int MAX_HISTORY_ENTRIES = 1000;

    explicit CUndoStack(IScoreDocument* pDocument = nullptr);
    ~CUndoStack();
    CUndoStack(const CUndoStack&) = delete;
    CUndoStack& operator=(const CUndoStack&) = delete;

    IScoreDocument* GetDocument() const { return m_pDocument; }
    void SetDocument(IScoreDocument* pDocument) { m_pDocument = pDocument; }

    // Records a closed group: the groups after the current position are destroyed, the group is
    // appended and becomes current.
    void Push(std::unique_ptr<CMultiOperation> pGroup);
    // True when a group was undone (redone).
    bool Undo();
    bool Redo();
    bool CanUndo() const { return m_nCurrent > 0; }
    bool CanRedo() const { return m_nCurrent < GetCount(); }
    // The number of groups done (that undo can reach) and of groups after them.
    int GetUndoCount() const { return m_nCurrent; }
    int GetRedoCount() const { return GetCount() - m_nCurrent; }
    // The same counts under the names the history drop-down asks them by.
    int UndoCount() const { return GetUndoCount(); }
    int RedoCount() const { return GetRedoCount(); }
    int GetCount() const { return int(m_groups.size()); }
    // Grows with every push, undo, redo and clearing: what a caller holding on to an edited
    // object compares to learn that the score may have changed under it.
    unsigned GetChangeSerial() const { return m_nSerial; }
    // The group at an index counted from the oldest, null outside the list.
    const CMultiOperation* GetGroup(int nIndex) const;

    // The texts of the history drop-down of the undo command (the most recent change first) or
    // the redo command (the next redo first); at most 1000. Empty for any other command id.
    std::vector<CString> GetHistoryNames(UINT nCommandId) const;
    // Empties the list box and appends those texts to it. A template, so that the document layer
    // needs no widgets: any list with ResetContent and AddString (the framework's CListBox) serves.
    template <class ListBox> void FillHistoryList(ListBox& list, UINT nCommandId) const
    {
        list.ResetContent();
        for (const CString& name : GetHistoryNames(nCommandId))
            list.AddString(name);
    }
    // Destroys every group.
    void DeleteOperationList();
    // Destroys the groups after the current position, so that they cannot be redone.
    void DiscardRedo();

private:
    void TickAutosave();
    void MarkModified();

    IScoreDocument* m_pDocument;
    std::vector<std::unique_ptr<CMultiOperation>> m_groups;
    // The number of groups done: the current group is m_groups[m_nCurrent - 1]; 0 is the head.
    int m_nCurrent = 0;
    unsigned m_nSerial = 0;
};

} // namespace qm
