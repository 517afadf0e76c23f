// CRelinkDlg ("Re-link parts"): ticks which staves of the part the current line really shows and
// moves the line's music onto them; with "Merge with" the line buttons merge the current line
// with its neighbour instead of moving. Each apply and each merge is one undo step.
#pragma once

#include <functional>

#include "dialogs/emfprevnextdialog.h"

#include <vector>

namespace qm {

class CRelinkDlg : public CEMFPrevNextDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 183 };
    enum : UINT {
        kListId = 1120,
        kApplyToId = 1136,
        kMergeCheckId = 1165,
        kApplyButtonId = 1028,
        kFirstRowCheckId = 1040,
        kListScrollId = 1168,
    };
    // The rows the staff list shows at once; the scroll range ends that many rows before the last.
    enum : int { kListPageRows = 10 };
    enum : UINT { kRelinkStep = 44102, kMergeStep = 44101 };
    enum : int { kApplyToLine = 0, kApplyToFollowing = 1 };

    explicit CRelinkDlg(CWnd* pParentWnd = nullptr);
    ~CRelinkDlg() override;

    BOOL OnInitDialog() override;
    // Refuses to close while the ticks do not match the line.
    void OnOK() override;
    void Apply() override;
    // The apply question; its answer is kept so the navigation knows whether it moved.
    BOOL CanLeave() override { return m_bLeaveAllowed = QueryApply(); }
    CString GetCellText(int nRow) override;
    void OnPrevSystem() override;
    void OnNextSystem() override;
    void OnPrevPart() override;
    void OnPrevPage() override;
    void OnNextPage() override;
    void OnNextPart() override;

    // The row (main staff index) was ticked or cleared.
    void OnRowCheck(UINT nId);
    // Re-links the current line to the ticked staves; false, with a message, when the count differs.
    bool ApplyRelink();
    void LoadStaffChecks();
    // The list's one tab stop stands at the "Abbr" header label.
    void UpdateHeaderTabStop();
    CCheckScrollListBox& GetStaffList() { return m_list; }
    // Vertical scrolling of the staff list: a line or page step moves one row, clamped to 0 ..
    // rows - kListPageRows, thumb codes go to their position, and the position becomes the list's
    // top row. The list's own scroll messages (it forwards them, and its selection changes) only
    // bring the position up to its top row.
    void OnListScroll(UINT nSBCode, UINT nPos, CWnd* pSource);
    int GetListScrollPos() const { return m_nScrollPos; }

    int m_nApplyTo = kApplyToLine;
    const std::vector<int>& GetTicked() const { return m_ticked; }

private:
    // The base navigation, then the checks of the new place, unless the question kept the place:
    // reloading then would drop the user's pending ticks.
    void NavigateAndReload(const std::function<void()>& move);
    BOOL m_bLeaveAllowed = FALSE;
    // Merges the current line with the next (true) or previous line.
    void MergeLines(bool bNext);
    bool IsMergeTicked();
    void ReadControls();

    CCheckScrollListBox m_list;
    std::vector<int> m_ticked;
    std::vector<int> m_shown;
    int m_nLineStaffCount = 0;
    int m_nTickedCount = 0;
    int m_nScrollPos = 0;
    bool m_bLoading = false;

    DECLARE_MESSAGE_MAP()
};

} // namespace qm
