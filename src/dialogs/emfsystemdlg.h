// CEMFSystemDlg ("System Manager"): which staves of a part a line shows, their names and
// abbreviations and the instruments of their voices, one line, page or part at a time. The edits
// live in CSystemManagerEdits until "Apply" or OK applies them as one step; inserting and removing
// a staff are steps of their own. Result 6 asks the opener to apply the changes to a new document.
#pragma once

#include "dialogs/emfprevnextdialog.h"
#include "dialogs/systemmanager/systemmanageredits.h"
#include "framework/controls/scrollbar.h"
#include "framework/controls/scrolllistbox.h"

#include <QPoint>

#include <optional>

namespace qm {

class CPart;

class CEMFSystemDlg : public CEMFPrevNextDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 141 };
    enum : UINT {
        kListId = 1120,
        kScrollBarId = IDC_SCROLL_LIST_BAR,
        kFirstVoiceCheckId = 1048,
        kVisibilityCheckId = 1052,
        kNamesCheckId = 1053,
        kVoicesCheckId = 1054,
        kNameEditorId = 1139,
        kAbbreviationEditorId = 1153,
        kVoiceEditorId = 1140,
        kControllingId = 1136,
        kApplyToId = 1138,
        kInsertAboveId = 1024,
        kInsertBelowId = 1025,
        kRemoveId = 1026,
        kApplyToNewId = 1027,
        kApplyId = 1028,
        kAddPartId = 2188,
        kInstrumentTemplatesId = 2012,
        kFormatScoreId = 2187,
        kFirstRowCheckId = 1040,
        kDummyEditId = 1152,
        kDummyComboId = 1137,
    };
    // Results and settings of the dialog.
    enum : int { kApplyToNewResult = 6 };
    enum : DWORD { kDataLossQuestionSetting = 770, kOpeningHintSetting = 539 };
    enum : int { kFormatScoreCommand = 32947 };
    // The rows the list shows at once: the scroll bar's range ends that many rows before the last.
    static constexpr int kListPageRows = 8;

    // The dialog's window: after every resize the list is raised above the hidden cell editors.
    class QMQtEMFSystemDlg : public QMQtDialog
    {
    public:
        QMQtEMFSystemDlg(QMQtDialogUI* pUi, QWidget* pParent, CEMFSystemDlg* pDialog);

    protected:
        void resizeEvent(QResizeEvent* pEvent) override;
    };

    explicit CEMFSystemDlg(CWnd* pParentWnd = nullptr, bool bSuper = false);
    ~CEMFSystemDlg() override;

    BOOL OnInitDialog() override;
    // With an editor open only commits it; else applies (asking about lost notes) and closes.
    void OnOK() override;
    // With an editor open only drops it.
    void OnCancel() override;
    BOOL CanLeave() override;
    void Reload() override;
    void Apply() override;
    CString GetCellText(int nRow) override;

    void OnRowCheck(UINT nId);
    void OnVoiceCheck(UINT nId);
    void OnApplyCheck(UINT nId);
    void OnControllingSystemChange();
    // Either combo box took the focus: an open cell editor is committed first.
    void OnComboFocus();
    void OnApplyToChange();
    void OnInsertAbove();
    void OnInsertBelow();
    // A new staff at the staff index of the current part (0 to its row count), shown in the
    // current line as a pending change; its row is selected.
    void InsertStaffAt(int nIndex);
    // Removes the selected row's staff with its ossia staves as one "Delete staff" step; OK stays
    // enabled so the dialog can close on it.
    void OnRemove();
    void OnApplyToNew();
    void OnAddPart();
    // Edits the score's instrument templates, as one "Change score voices" step on OK.
    void OnInstrumentTemplates();
    void OnFormatScore();
    void OnShowHint();
    // WM_USER + 2: OnShowHint.
    LRESULT OnShowHintMessage(WPARAM wParam, LPARAM lParam);
    // A wheel turned over the dialog scrolls the score view behind it.
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
    // A press in the dialog (dialog coordinates): commits an open editor, opens the cell's editor.
    void OnLButtonDown(const CPoint& point);
    // The scroll bar beside the list: a line or page step moves the list's top row by one row, the
    // thumb sets it; the list's own scrolling moves the bar to its top row.
    void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;

    // Opens the editor of the cell under the point (dialog coordinates), selecting its row.
    bool BeginEditAtMouse(const CPoint& point);
    // Opens the editor of a cell of a list row (column 1 name, 2 abbreviation, 3 to 6 voices);
    // false where the row or the mode allows no edit.
    bool BeginEditAt(int nRow, int nColumn);
    // The part-name editor: the row's name, then each part row's name once (case ignored) and
    // the names of the score's instrument table.
    void FillPartNameCombo(const CString& strName);
    // The part-name editor's trimmed text becomes the row's name.
    void CommitPartName();
    // Commits the open editor into the rows; false when none was open.
    bool CommitEditor();
    UINT GetOpenEditor() const { return m_nEditor; }

    // -1 nothing applied (an editor committed, no row checked, the question cancelled), 1 applied,
    // 6 the user chose a new document.
    int ApplyChanges(bool bAskQuestion);
    // The dialog's changes on the part of a new document.
    void ApplyToNewPart(CEditTransaction* pTransaction, CPart& part)
    {
        m_edits.ApplyToNewPart(pTransaction, part);
    }
    // The steps of an apply; they work on the widget-free edits, which ApplyChanges runs.
    // Names, templates and staff kinds, then the voices' programs, of the part's main staves.
    void ApplyNamesAndVoices(CPart& part, CEditTransaction* pTransaction)
    {
        m_edits.ApplyNamesAndVoices(part, pTransaction);
    }
    // The checked staves shown and the others hidden in the current line (and the bars after it).
    void ApplyLineVisibility(bool bFollowing);
    // Unchecked staves deleted, the others shown in every bar.
    void ApplyStaffSet(CPart& part, CEditTransaction* pTransaction)
    {
        m_edits.ApplyStaffSet(part, pTransaction);
    }
    // The list text of the current part's row of the staff index (name, abbreviation, the used
    // voices' instruments).
    CString FormatRow(int nStaffIndex) const { return m_edits.Rows().FormatRow(nStaffIndex); }
    // Binds the list (1120) and its scroll bar (1168).
    void DoDataExchange(CDataExchange* pDX) override;

    CSystemManagerEdits& Edits() { return m_edits; }
    CCheckScrollListBox& GetStaffList() { return m_list; }
    CScrollBar& GetListScrollBar() { return m_scrollBar; }

protected:
    CPoint CursorPos() const override;

private:
    // Pending changes applied first, then a staff above (0) or below (1) the selected row.
    void InsertStaffBeside(int nBelow);
    void EnableOk();
    void FillList();
    // The scroll bar's position (0 when negative), kept to count the next step from.
    void SetListScrollPos(int nPos);
    // The mode flags from the controlling system and "Apply To", the columns they enable, then
    // the updates below.
    void UpdateModeFlags();
    // The row check bits from the controlling system's table, the current part's row texts
    // written again, scroll position and selection kept, then the controls.
    void RefreshRows();
    // The list's tab stops at the header labels "Part Name" to "Voice 4" and the list's width.
    void SetTabStopsFromHeader();
    // Every row's check box: checked as its row bits say, checkable unless another part's or
    // locked, and another part's row disabled.
    void UpdateRowChecks();
    // The three apply checks, held to what the controlling system and apply-to permit.
    void UpdateApplyChecks();
    // The four voice checks of the selected row.
    void UpdateVoiceChecks();
    // Insert above, insert below and remove.
    void UpdateEditButtons();
    // Apply, OK and Apply to New (only OK while a cell editor is open).
    void UpdateApplyButtons();
    void EndEdit();
    void ReadApplyChecks();
    void SyncModified() { m_bModified = m_edits.m_bModified ? 1 : 0; }

    CSystemManagerEdits m_edits;
    CCheckScrollListBox m_list;
    CScrollBar m_scrollBar;
    int m_nScrollPos = 0;
    bool m_bSuperAtOpen = false;
    bool m_bLoading = false;
    UINT m_nEditor = 0;
    TListCell m_cell;
    std::optional<QPoint> m_pressGlobal;

    DECLARE_MESSAGE_MAP()
};

} // namespace qm
