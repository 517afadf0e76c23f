// CDialogUndoRedo: the drop-down history under the Undo and Redo buttons. It lists the groups
// that undo (or redo) would reach, marks the first n entries as the pointer moves down the list,
// counts them in its label, and on a click undoes (or redoes) n groups of the owner's active
// document. A popup window the main frame creates once and shows for each opening: losing
// activation closes it with nothing done.
#pragma once

#include "framework/controls/menulistbox.h"
#include "framework/core/rect.h"
#include "framework/windows/dialog.h"

class QLabel;

namespace qm {

class CDialogUndoRedo : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 25003, IDC_LIST = 35018, IDC_LABEL = 35019 };
    // The most rows the popup shows; longer lists scroll.
    static constexpr int kMaxRows = 31;

    explicit CDialogUndoRedo(CWnd* pParentWnd = nullptr);
    ~CDialogUndoRedo() override;

    void DoDataExchange(CDataExchange* pDX) override;
    // Routes the window's pointer moves to OnMouseMove, lets the moves over the list reach the
    // window too, and lets the list take its button presses and releases.
    BOOL OnInitDialog() override;
    // A point inside the list is passed on to it; a report of the list, (-1, row) for a row under
    // the pointer or (0, 0) for none, sets the label. Moves elsewhere reach the list as well: the
    // popup holds the pointer, so a move above the list unmarks it.
    void OnMouseMove(UINT nFlags, CPoint point) override;
    // A click on the list: undoes (redoes) the marked groups of the owner's active document, lays
    // its score out again and ends the popup with 1.
    void OnSelChange();
    // Losing activation ends the popup with 2, nothing undone.
    void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) override;

    // Places the popup under the button's screen rectangle: 200 wide, item height times
    // min(count + 1, 31) plus 19 high; then shows it.
    void PlaceUnder(const CRect& buttonRect, int nCount);

    // 57643 (undo) or 57644 (redo): what the label counts and a click runs.
    void SetCommand(UINT nCommandId);
    UINT GetCommandId() const { return m_nCommandId; }
    CMenuListBox& GetList() { return m_list; }
    QString GetLabelText() const;

    DECLARE_MESSAGE_MAP()

private:
    QLabel* GetLabel() const;

    // The history as a drop-down menu: the pointer marks the rows down to it, a release applies them.
    CMenuListBox m_list;
    UINT m_nCommandId = 57643;
};

// The form factory: a popup window (no dialog frame) with pointer tracking.
using CDialogUndoRedoQtDialogFactory = CDialogFormFactory<CDialogUndoRedo>;
template <> QMQtDialog* CDialogUndoRedoQtDialogFactory::operator()() const;

} // namespace qm
