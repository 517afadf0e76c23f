// CListCtrl: a report-style list view over a QTableWidget of a form. One row is one item; column
// 0 holds the item (and its data under Qt::UserRole), further columns the sub-items. A POSITION of
// the selected-item iteration is the row plus 1; 0 means none.
#pragma once

#include "framework/controls/ownerdraw.h"
#include "framework/core/collections.h"
#include "framework/windows/wnd.h"

class QTableWidget;

namespace qm {

enum : UINT { LVIS_SELECTED = 0x2, LVNI_SELECTED = 0x2, LVFI_PARTIAL = 0x8 };

struct LVITEM
{
    UINT mask = 0;
    int iItem = 0;
    int iSubItem = 0;
    UINT state = 0;
    UINT stateMask = 0;
    LPCTSTR pszText = nullptr;
    int cchTextMax = 0;
    int iImage = 0;
    LPARAM lParam = 0;
};

struct LVFINDINFO
{
    UINT flags = 0;
    LPCTSTR psz = nullptr;
    LPARAM lParam = 0;
};

using PFNLVCOMPARE = int (*)(LPARAM, LPARAM, LPARAM);

class CListCtrl : public CWnd
{
    DECLARE_DYNAMIC(CListCtrl)
public:
    CListCtrl();
    ~CListCtrl() override;

    using CWnd::Create;
    using CWnd::CreateEx;
    // No widget is made for list views (they are bound to forms): FALSE.
    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // Create, then the extended style is added.
    virtual BOOL CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    int GetItemCount() const;
    // Inserts a row (-1 appends) with empty cells and the text in column 0; the row, or -1.
    int InsertItem(int nItem, LPCTSTR lpszItem);
    int InsertItem(const LVITEM* pItem);
    BOOL DeleteItem(int nItem);
    // A text that is a whole base-10 number is stored as that number, so the column sorts as
    // numbers; any other text as text.
    BOOL SetItemText(int nItem, int nSubItem, LPCTSTR lpszText);
    BOOL SetItem(const LVITEM* pItem);
    // Copies the cell's UTF-8 text, cut at a character boundary to fit, with its terminating zero
    // into the buffer of nLen bytes and answers the bytes copied; without a buffer answers the
    // text's length. A cell without item reads as empty.
    int GetItemText(int nItem, int nSubItem, char* lpszText, int nLen) const;
    CString GetItemText(int nItem, int nSubItem) const;
    DWORD_PTR GetItemData(int nItem) const;
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    // Only LVIS_SELECTED of the mask counts: selects or deselects the whole row.
    BOOL SetItemState(int nItem, UINT nState, UINT nMask);
    UINT GetSelectedCount() const;
    POSITION GetFirstSelectedItemPosition() const;
    // Answers the row of the position and moves it to the next selected row (0 after the last).
    int GetNextSelectedItem(POSITION& pos) const;
    // Only LVNI_SELECTED: the first selected row after nItem; -1 otherwise.
    int GetNextItem(int nItem, int nFlags) const;
    // The first row above nStart holding a cell that matches (exactly, or containing the text with
    // LVFI_PARTIAL); -1 when none.
    int FindItem(const LVFINDINFO* pFindInfo, int nStart = -1) const;
    // Sorts nothing: FALSE.
    BOOL SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData);

    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);

    QTableWidget* GetTableWidget() const;

    DECLARE_MESSAGE_MAP()
};

} // namespace qm
