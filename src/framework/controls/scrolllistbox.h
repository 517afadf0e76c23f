// CScrollListBox: an owner-drawn list box with tab-separated columns, per-item and per-column text
// colours and enable flags, an optional marker column, and a vertical scroll bar that lives in the
// parent dialog (control id 1168). CCheckScrollListBox adds Qt check boxes to its items.
//
// Every item carries a record {colour, enable flag, user pointer} as its item data, made when the
// item is inserted and freed when it is deleted, when the content is reset and with the list.
// The column geometry, text colours and elided texts that the item drawing uses are computed here.
#pragma once

#include "framework/controls/listbox.h"
#include "framework/gdi/rgn.h"

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QFontMetrics;

namespace qm {

// Style flags of a scroll list box.
enum : UINT {
    SLB_ITEM_COLORS_WIN = 0x1,
    SLB_TEXT_IF_ITEM_OR_COLUMN_ENABLED = 0x2,
    SLB_DISABLED_ITEMS_NOT_SELECTED = 0x4,
    SLB_SELECTED_KEEP_TEXT_COLOR = 0x8,
    SLB_ELIDE_TEXT = 0x10,
    SLB_NO_REPAINT = 0x10000,
};
// The parent's scroll bar of the list.
enum : UINT { IDC_SCROLL_LIST_BAR = 1168 };

struct ScrollListItemRecord
{
    COLORREF color = 0;
    int nEnabled = 1;
    void* pUserData = nullptr;
};

struct ScrollListColumn
{
    COLORREF color = 0;
    int nEnabled = 1;
};

class CScrollListBox : public CListBox
{
public:
    CScrollListBox();
    ~CScrollListBox() override;

    // CListBox::Create with LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS.
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) override;
    // Hooks the keys of the list and the clicks of its viewport, and follows its selection.
    void InitOnce() override;

    // Keeps the low 16 bits; repaints unless SLB_NO_REPAINT is given.
    void SetStyleFlags(UINT nFlags);
    UINT GetStyleFlags() const { return m_nStyleFlags; }
    // The GetSysColor index the background is erased with (5, white, by default).
    void SetBackgroundColorIndex(int nIndex);
    int GetBackgroundColorIndex() const { return m_nBackgroundColorIndex; }
    // Pixels cleared at the right end of each column; answers the old gap, -1 for a negative one.
    int SetColumnGap(int nPixels);
    int GetColumnGap() const { return m_nColumnGap; }
    // The column that shows a filled circle instead of text; -1 for none.
    void SetMarkerColumn(int nColumn) { m_nMarkerColumn = nColumn; }
    int GetMarkerColumn() const { return m_nMarkerColumn; }
    // While not empty, item drawing stays outside this rectangle.
    void SetExcludedRect(const CRect& rect) { m_rectExcluded = rect; }
    const CRect& GetExcludedRect() const { return m_rectExcluded; }

    // The index, or -1 for an item without record.
    int SetItemEnabled(int nIndex, int nEnabled);
    int GetItemEnabled(int nIndex) const;
    int SetItemColor(int nIndex, COLORREF color);
    // -1 for a column beyond the last, else 0.
    int SetColumnEnabled(int nColumn, int nEnabled);
    int SetColumnColor(int nColumn, COLORREF color);
    // 0, or -1 for an item without record.
    int SetItemUserData(int nIndex, void* pData);
    // The pointer, or (void*)-1 for an item without record.
    void* GetItemUserData(int nIndex) const;
    // Replaces the text, keeping the record and the selection; the index, or -1.
    int SetItemText(int nIndex, LPCTSTR lpszText);
    // The dialogs' row names for the item text and enabled flag: IsRowEnabled answers 1 or 0, and
    // -1 for a row without record.
    int SetRowText(int nRow, LPCTSTR lpszText) { return SetItemText(nRow, lpszText); }
    int SetRowEnabled(int nRow, bool bEnabled) { return SetItemEnabled(nRow, bEnabled ? 1 : 0); }
    int IsRowEnabled(int nRow) const
    {
        const int nEnabled = GetItemEnabled(nRow);
        return nEnabled < 0 ? -1 : (nEnabled != 0 ? 1 : 0);
    }

    // The record of an item, or null.
    ScrollListItemRecord* GetItemRecord(int nIndex) const;
    std::size_t GetRecordCount() const { return m_records.size(); }

    // --- What the item drawing uses -----------------------------------------------------------------
    int GetColumnCount() const { return int(m_columnEdges.size()) + 1; }
    const std::vector<int>& GetColumnEdges() const { return m_columnEdges; }
    // Column j of an item: from the item's left edge (j 0) or edge j-1 to edge j or the item's
    // right edge (the last column), the item's full height.
    CRect GetColumnRect(const CRect& rcItem, int nColumn) const;
    // Whether an item in this draw state shows as selected.
    bool IsDrawnSelected(int nIndex, UINT nItemState) const;
    // The background of an item (theme role 23 selected, else 0).
    COLORREF GetItemBackground(bool bSelected) const;
    // The text colour of an item's column.
    COLORREF GetColumnTextColor(int nIndex, int nColumn, bool bSelected) const;
    // The text of a column as drawn in nWidth pixels less the gap: unchanged when it fits, else
    // the longest prefix followed by "..." that fits; empty for no room.
    QString ElideColumnText(
        const QString& text, int nWidth, const std::function<int(const QString&)>& textWidth) const;
    QString ElideColumnText(const QString& text, int nWidth, const QFontMetrics& metrics) const;
    virtual int GetFirstColumnIndent() const { return 0; }

    // --- Drawing --------------------------------------------------------------------------------------
    // Draws the item's columns (or its whole text without tab stops) in its colours; the focus
    // action draws nothing.
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    // The text height of the window's font; width -1.
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;
    // Fills the client rectangle with the background colour: 1.
    BOOL OnEraseBkgnd(CDC* pDC) override;

    // --- Hooks and handlers -------------------------------------------------------------------------
    LRESULT OnSetTabStops(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnAddString(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnItemInserted(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnItemDeleted(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnContentReset(WPARAM wParam, LPARAM lParam) override;
    // The parent's control 1168 for the vertical bar, when it is a scroll bar.
    CScrollBar* GetScrollBarCtrl(int nBar) const override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    // Frees every record, then the window's own handling.
    void OnDestroy() override;
    // Each passes the event on, then posts WM_VSCROLL (or the click) to the parent, which owns the
    // list's scroll bar.
    void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    virtual void OnSelChange();

    DECLARE_MESSAGE_MAP()

protected:
    // Posts the message to the parent's window procedure.
    void PostToParent(UINT message, WPARAM wParam, LPARAM lParam);
    void Repaint();
    void FreeAllRecords();
    // Clips the context to the parts of its clip box outside the excluded rectangle; answers
    // that clip.
    CRgn ClipOutsideExcludedRect(CDC* pDC) const;
    // pClip: the clip outside the excluded rectangle, or null.
    void DrawItemColumns(CDC* pDC, const CRect& rcItem, int nIndex, bool bSelected, const CRgn* pClip);
    // Text drawing installs a clip of its own rectangle: within the excluded-rectangle clip the
    // text is clipped to both.
    void DrawColumnText(CDC* pDC, const CString& text, const CRect& rcText, const CRgn* pClip) const;

    CRect m_rectExcluded;
    std::vector<int> m_columnEdges;
    std::vector<ScrollListColumn> m_columns { ScrollListColumn {} };
    UINT m_nStyleFlags = 0;
    int m_nBackgroundColorIndex = 5;
    int m_nColumnGap = 0;
    int m_nMarkerColumn = -1;
    std::vector<std::unique_ptr<ScrollListItemRecord>> m_records;
    QMetaObject::Connection m_selectionConnection;
};

// The scroll code that a key posts to the parent: Page Up 2, Page Down 3, End 7, Home 6, Down 1,
// any other key 0.
UINT ScrollListKeyCode(UINT nChar);

class CCheckScrollListBox : public QObject, public CScrollListBox
{
public:
    CCheckScrollListBox();
    ~CCheckScrollListBox() override;

    // False outside the list.
    bool GetCheck(int nIndex) const;
    void SetCheck(int nIndex, bool bChecked);
    int GetCheckedCount() const;
    void SetCheckable(int nIndex, bool bCheckable);
    void SetItemFlags(Qt::ItemFlags flags, int nIndex, bool bOn);
    // The record, then an unchecked check state.
    LRESULT OnItemInserted(WPARAM wParam, LPARAM lParam) override;
};

} // namespace qm
