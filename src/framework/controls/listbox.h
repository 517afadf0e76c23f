// CListBox: the MFC operations of a list box over a QListWidget, with MFC's indexes, error value
// LB_ERR (-1) and item data (in each item under Qt::UserRole). Changes the program makes are made
// with the widget's signals blocked; the wrapper sends its parent no notifications.
//
// Subclasses follow the items through hooks: InsertString, DeleteString and ResetContent call
// OnItemInserted, OnItemDeleted and OnContentReset, SetTabStops calls OnSetTabStops; the same hooks
// serve the LB_ messages in the subclasses' message maps.
#pragma once

#include "framework/controls/ownerdraw.h"
#include "framework/windows/wnd.h"

#include <vector>

class QListWidget;

namespace qm {

class QMQtListBoxDelegate;

// A control notification (WM_COMMAND code) that the parent reflects back to the control.
#define ON_CONTROL_REFLECT(code, memberFxn)                                                                  \
    { ::qm::WM_REFLECT_BASE + ::qm::WM_COMMAND, UINT(code), 0, 0, ::qm::AfxSig_vv,                           \
        QM_MSG_HANDLER(AfxThunk_vv, memberFxn) },

enum : DWORD {
    LBS_NOTIFY = 0x1,
    LBS_SORT = 0x2,
    LBS_MULTIPLESEL = 0x8,
    LBS_OWNERDRAWFIXED = 0x10,
    LBS_OWNERDRAWVARIABLE = 0x20,
    LBS_HASSTRINGS = 0x40,
    LBS_USETABSTOPS = 0x80,
    LBS_EXTENDEDSEL = 0x800,
};
enum : UINT {
    LB_ADDSTRING = 0x0180,
    LB_INSERTSTRING = 0x0181,
    LB_DELETESTRING = 0x0182,
    LB_RESETCONTENT = 0x0184,
    LB_SETTABSTOPS = 0x0192,
    LBN_SELCHANGE = 1,
};

class CListBox : public CWnd
{
    DECLARE_DYNAMIC(CListBox)
public:
    CListBox();
    ~CListBox() override;

    using CWnd::Create;
    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // A QListWidget that selects one item, or several with LBS_MULTIPLESEL or LBS_EXTENDEDSEL.
    BOOL CreateWidget(
        QWidget* pParentWidget, const CRect& rect, DWORD dwStyle, LPCTSTR lpszWindowName, UINT nID) override;

    // Without strings InsertString keeps the pointer it gets as the item's data (no text).
    void SetHasStrings(bool bHasStrings) { m_bHasStrings = bHasStrings; }
    bool HasStrings() const { return m_bHasStrings; }

    int GetCount() const;
    // With LBS_SORT the item goes to its place in the byte order of the UTF-8 texts, after equal
    // ones.
    int AddString(LPCTSTR lpszItem);
    // -1 appends. Answers the row, or LB_ERR.
    int InsertString(int nIndex, LPCTSTR lpszItem);
    // The number of items left, or LB_ERR.
    int DeleteString(UINT nIndex);
    void ResetContent();

    // The current row when exactly one item is selected, else LB_ERR.
    int GetCurSel() const;
    // -1 clears the selection; LB_ERR for an empty list or an index outside the items.
    int SetCurSel(int nSelect);
    // 1 selected, 0 not, LB_ERR outside the items.
    int GetSel(int nIndex) const;
    // Index -1 means every item; answers 1, or LB_ERR.
    int SetSel(int nIndex, BOOL bSelect = TRUE);
    // Selects or deselects nFirstItem to nLastItem (clamped to the items); nLastItem - nFirstItem + 1,
    // 0 when nLastItem is below nFirstItem.
    int SelItemRange(BOOL bSelect, int nFirstItem, int nLastItem);
    int GetSelCount() const;
    // Writes at most nMaxItems selected indexes in ascending order; answers how many.
    int GetSelItems(int nMaxItems, int* rgIndex) const;

    // The item's text; outside the items the string is left as it is.
    void GetText(int nIndex, CString& rString) const;
    // The length of the item's UTF-8 text, or LB_ERR.
    int GetTextLen(int nIndex) const;
    DWORD_PTR GetItemData(int nIndex) const;
    void* GetItemDataPtr(int nIndex) const;
    // 0, or LB_ERR outside the items.
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    int SetItemDataPtr(int nIndex, void* pData);
    // The first item from nStartAfter on (that item included, no wrap-around) whose text is the
    // text; case counts.
    int FindStringExact(int nStartAfter, LPCTSTR lpszFind) const;

    int GetCaretIndex() const;
    // The item a range selection extends from: the list's current item (the last one clicked or
    // reached by a key), LB_ERR without list, -1 when there is none.
    int GetAnchorIndex() const;
    // Keeps the index; the current row does not change.
    int SetCaretIndex(int nIndex, BOOL bScroll = TRUE);
    int GetTopIndex() const;
    int SetTopIndex(int nIndex);
    int ItemFromPoint(CPoint pt, BOOL& bOutside) const;
    // Left and top of the item's rectangle with Qt's inclusive right and bottom; LB_ERR outside
    // the items.
    int GetItemRect(int nIndex, LPRECT lpRect) const;
    int GetItemHeight(int nIndex) const;
    // The item's size hint becomes (10, height): 1, or LB_ERR.
    int SetItemHeight(int nIndex, UINT cyItemHeight);

    // Replaces the stored tab stops and answers OnSetTabStops with the same arguments.
    BOOL SetTabStops(int nTabStops, const int* rgTabStops);
    int GetTabStopCount() const { return int(m_tabStops.size()); }
    // Copies the first nTabStops stops when that many are stored.
    void GetTabStops(int nTabStops, int* rgTabStops) const;

    // Draws the items through DrawItem from now on (owner-drawn lists).
    void InstallItemDelegate();

    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // Hands the record to the owner-draw handler of the window that contains the list.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    virtual int CompareItem(LPCOMPAREITEMSTRUCT lpCompareItemStruct);
    virtual void DeleteItem(LPDELETEITEMSTRUCT lpDeleteItemStruct);
    virtual int VKeyToItem(UINT nKey, UINT nIndex);
    virtual int CharToItem(UINT nChar, UINT nIndex);

    // Hooks (wParam, lParam as the LB_ message): tab stops (count, positions), add a string (0,
    // text), an item inserted (row, 0), an item about to be deleted (row, 0), the content about to
    // be reset (0, 0). Each answers 0 here.
    virtual LRESULT OnSetTabStops(WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnAddString(WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnItemInserted(WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnItemDeleted(WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnContentReset(WPARAM wParam, LPARAM lParam);

    QListWidget* GetListWidget() const;

protected:
    bool m_bHasStrings = true;
    std::vector<int> m_tabStops;
    QMQtListBoxDelegate* m_pItemDelegate = nullptr;
};

} // namespace qm
