// CMenuListBox: a list that behaves like a drop-down menu of undo or redo steps: the mouse selects
// every item from the first down to the one under it, and releasing the button applies that choice
// through the owning dialog.
#pragma once

#include "framework/controls/listbox.h"

#include <functional>

namespace qm {

class CMenuListBox : public CListBox
{
public:
    CMenuListBox();
    ~CMenuListBox() override;

    // The dialog that receives the mouse moves and applies the choice (not owned).
    void SetOwnerDialog(CWnd* pDialog, std::function<void()> fnApply);
    int GetLastIndex() const { return m_nLastIndex; }

    // Installs the window's event filter on the list's viewport for button presses and releases.
    void HookViewportClicks();

    // Consumes the press, so the list's own selection stays.
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    // Selects the items down to the one under the point and tells the dialog (flags, (-1, index)),
    // or (0, (0, 0)) above the list.
    void OnMouseMove(UINT nFlags, CPoint point) override;
    // Selects as OnMouseMove, then applies the choice.
    void OnLButtonUp(UINT nFlags, CPoint point) override;

    DECLARE_MESSAGE_MAP()

private:
    // Selects items 0 to the index under y (none above the list); false when nothing was chosen.
    bool SelectUpTo(int y);

    CWnd* m_pOwnerDialog = nullptr;
    std::function<void()> m_fnApply;
    int m_nLastIndex = 0;
};

} // namespace qm
