// CDialogUndoRedo: the drop-down history under the Undo and Redo buttons. It lists the groups
// that undo (or redo) would reach, marks the first n entries as the pointer moves down the list,
// counts them in its label, and on a click hands n to its owner, which undoes (or redoes) them.
// A popup window: losing activation closes it with nothing done.
#pragma once

#include "framework/controls/menulistbox.h"
#include "framework/core/afxstr.h"
#include "framework/core/rect.h"

#include <QFrame>

#include <functional>
#include <vector>

class QLabel;
class QListWidget;
class QMouseEvent;

namespace qm {

class CDialogUndoRedo : public QFrame
{
public:
    enum : UINT { IDD = 25003, IDC_LIST = 35018, IDC_LABEL = 35019 };
    // The most rows the popup shows; longer lists scroll.
    static constexpr int kMaxRows = 31;

    explicit CDialogUndoRedo(QWidget* pParent = nullptr);
    ~CDialogUndoRedo() override;

    // Fills the list with the history names for the command (57643 undo, 57644 redo).
    void Fill(const std::vector<CString>& names, UINT nCommandId);
    // Places the popup under the button's screen rectangle: 200 wide, item height times
    // min(count + 1, 31) plus 19 high; then shows it.
    void PlaceUnder(const CRect& buttonRect, int nCount);
    // Marks the entries 0 .. nIndex and counts them in the label; -1 marks none.
    void MarkUpTo(int nIndex);
    // What a click on the entry does: the owner is handed the command and the number of groups.
    void Apply(int nIndex);

    UINT GetCommandId() const { return m_nCommandId; }
    int GetMarkedCount() const { return m_nMarked; }
    QListWidget* GetList() const { return m_pList; }
    QString GetLabelText() const;
    // The owner's undo (redo) of n groups.
    std::function<void(UINT nCommandId, int nGroups)> onApply;

protected:
    // Losing activation closes the popup with nothing undone.
    bool event(QEvent* pEvent) override;
    // The popup holds the pointer: moves over its frame, or outside it, reach the menu list too,
    // so that the pointer above the list marks nothing.
    void mouseMoveEvent(QMouseEvent* pEvent) override;

private:
    // Hands the menu list's pointer moves to MarkUpTo.
    class CMarkingOwner : public CWnd
    {
    public:
        explicit CMarkingOwner(CDialogUndoRedo& popup)
            : m_popup(popup)
        {
        }
        void OnMouseMove(UINT nFlags, CPoint point) override;

    private:
        CDialogUndoRedo& m_popup;
    };

    QListWidget* m_pList = nullptr;
    // The list as a drop-down menu: the pointer marks the rows down to it, a release applies them.
    CMenuListBox m_menuList;
    CMarkingOwner m_markingOwner { *this };
    QLabel* m_pLabel = nullptr;
    UINT m_nCommandId = 57643;
    int m_nMarked = 0;
};

} // namespace qm
