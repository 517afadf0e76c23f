/*
 * Maps the list-view calls onto the QTableWidget behind the window, which each call looks up
 * again; without a table it answers 0, FALSE, -1 or an empty result. The item in column 0 stands
 * for its row: it carries the item data and alone decides whether the row counts as selected. The
 * calls that change rows, cells or the selection do so under a CSignalBlocker on the table. Owner
 * drawing arrives through OnChildNotify and ends in the virtual DrawItem.
 */
#include "framework/controls/listctrl.h"

#include "framework/controls/controlhelpers.h"
#include "framework/windows/signalblocker.h"
#include "framework/windows/wndmessagemap.h"

#include <QTableWidget>

#include <algorithm>

namespace qm {

IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

BEGIN_MESSAGE_MAP(CListCtrl, CWnd)
ON_WM_NCDESTROY()
END_MESSAGE_MAP()

namespace {

// A row whose column 0 has no item counts as unselected, even if other cells of it are selected.
bool ListCtrlRowSelected(const QTableWidget* pTable, int nRow)
{
    const QTableWidgetItem* pItem = pTable->item(nRow, 0);
    return pItem && pItem->isSelected();
}

} // namespace

CListCtrl::CListCtrl()
{
    m_nKind = kind::ListCtrl;
}

CListCtrl::~CListCtrl()
{
    // Virtual calls made during the teardown still reach this class here; in the base destructor
    // they no longer would.
    DestroyWindow();
}

QTableWidget* CListCtrl::GetTableWidget() const
{
    // The cast gives null both without a widget and for a widget of another class, which is why
    // the callers test the result.
    return qobject_cast<QTableWidget*>(m_hWnd.data());
}

BOOL CListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("SysListView32", nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CListCtrl::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateControlEx(*this, dwExStyle, dwStyle, rect, pParentWnd, nID);
}

int CListCtrl::GetItemCount() const
{
    QTableWidget* pTable = GetTableWidget();
    return pTable ? pTable->rowCount() : 0;
}

int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem)
{
    QTableWidget* pTable = GetTableWidget();
    // With 3 rows, -1 and 3 both append as row 3, while 4 is refused.
    if (!pTable || nItem < -1 || nItem > pTable->rowCount())
        return -1;
    const int nRow = nItem == -1 ? pTable->rowCount() : nItem;
    {
        CSignalBlocker blocker(pTable);
        pTable->insertRow(nRow);
        // insertRow leaves the cells without items. Selection and item data need one in column 0,
        // so the row is filled at once; the table then owns the items.
        for (int column = 0; column < pTable->columnCount(); ++column)
            pTable->setItem(nRow, column, new QTableWidgetItem);
    }
    SetItemText(nRow, 0, lpszItem);
    return nRow;
}

int CListCtrl::InsertItem(const LVITEM* pItem)
{
    // Only iItem and pszText are read; the mask is not consulted, and item data is set separately
    // with SetItemData.
    return pItem ? InsertItem(pItem->iItem, pItem->pszText) : -1;
}

BOOL CListCtrl::DeleteItem(int nItem)
{
    QTableWidget* pTable = GetTableWidget();
    if (!pTable || nItem < 0 || nItem >= pTable->rowCount())
        return FALSE;
    CSignalBlocker blocker(pTable);
    pTable->removeRow(nItem);
    return TRUE;
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCTSTR lpszText)
{
    QTableWidget* pTable = GetTableWidget();
    if (!pTable || nItem < 0 || nItem >= pTable->rowCount() || nSubItem < 0
        || nSubItem >= pTable->columnCount())
        return FALSE;
    CSignalBlocker blocker(pTable);
    QTableWidgetItem* pCell = pTable->item(nItem, nSubItem);
    // A cell may still be without an item if its row was not made by InsertItem.
    if (!pCell) {
        pCell = new QTableWidgetItem;
        pTable->setItem(nItem, nSubItem, pCell);
    }
    const QString text = QString::fromUtf8(lpszText ? lpszText : "");
    bool bNumber = false;
    // The number replaces the text as typed: "007" is stored as 7 and reads back as "7". "12 kg"
    // or a number too large for an int stays text.
    const int nValue = text.toInt(&bNumber, 10);
    if (bNumber)
        pCell->setData(Qt::DisplayRole, nValue);
    else
        pCell->setText(text);
    return TRUE;
}

BOOL CListCtrl::SetItem(const LVITEM* pItem)
{
    return pItem ? SetItemText(pItem->iItem, pItem->iSubItem, pItem->pszText) : FALSE;
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const
{
    QTableWidget* pTable = GetTableWidget();
    // item() gives null for a row or column outside the table, so no range check is needed.
    const QTableWidgetItem* pCell = pTable ? pTable->item(nItem, nSubItem) : nullptr;
    return pCell ? CString(pCell->text()) : CString();
}

int CListCtrl::GetItemText(int nItem, int nSubItem, char* lpszText, int nLen) const
{
    // The copy is always terminated and never ends inside a character, and the answer counts the
    // bytes copied: an unterminated buffer, or a count in characters of a text that is longer in
    // bytes, would have callers read past what was written.
    const QByteArray text = GetItemText(nItem, nSubItem).ToQString().toUtf8();
    // The length is in bytes and leaves out the terminating zero, so a buffer for the whole text
    // needs one byte more.
    if (!lpszText)
        return text.size();
    // A negative result of the copy becomes 0, so callers can use the answer as a count.
    return qMax(CopyUtf8ToBuffer(text, lpszText, nLen), 0);
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const
{
    QTableWidget* pTable = GetTableWidget();
    if (!pTable || nItem < 0 || nItem >= pTable->rowCount())
        return 0;
    const QTableWidgetItem* pCell = pTable->item(nItem, 0);
    // 0 is the answer for a bad row, for a missing cell and for data never set, so a stored 0
    // cannot be told from these.
    return pCell ? reinterpret_cast<DWORD_PTR>(pCell->data(Qt::UserRole).value<void*>()) : 0;
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData)
{
    QTableWidget* pTable = GetTableWidget();
    if (!pTable || nItem < 0 || nItem >= pTable->rowCount())
        return FALSE;
    CSignalBlocker blocker(pTable);
    QTableWidgetItem* pCell = pTable->item(nItem, 0);
    if (!pCell) {
        pCell = new QTableWidgetItem;
        pTable->setItem(nItem, 0, pCell);
    }
    // Has to be stored as void*, the type GetItemData asks the variant for.
    pCell->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<void*>(dwData)));
    return TRUE;
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask)
{
    QTableWidget* pTable = GetTableWidget();
    if (!pTable || nItem < 0 || nItem >= pTable->rowCount())
        return FALSE;
    // A mask without the selection bit is a success that changes nothing. State 0 with mask
    // LVIS_SELECTED deselects.
    if ((nMask & LVIS_SELECTED) == 0)
        return TRUE;
    CSignalBlocker blocker(pTable);
    const bool bSelect = (nState & LVIS_SELECTED) != 0;
    // Covers the whole row so that the display agrees with column 0, which the selection queries
    // read. Missing cells are skipped, not created.
    for (int column = 0; column < pTable->columnCount(); ++column) {
        if (QTableWidgetItem* pCell = pTable->item(nItem, column))
            pCell->setSelected(bSelect);
    }
    return TRUE;
}

UINT CListCtrl::GetSelectedCount() const
{
    QTableWidget* pTable = GetTableWidget();
    if (!pTable)
        return 0;
    UINT nCount = 0;
    for (int row = 0; row < pTable->rowCount(); ++row)
        nCount += ListCtrlRowSelected(pTable, row) ? 1 : 0;
    return nCount;
}

POSITION CListCtrl::GetFirstSelectedItemPosition() const
{
    QTableWidget* pTable = GetTableWidget();
    if (!pTable)
        return nullptr;
    for (int row = 0; row < pTable->rowCount(); ++row) {
        if (ListCtrlRowSelected(pTable, row))
            return reinterpret_cast<POSITION>(UINT_PTR(row + 1));
    }
    return nullptr;
}

// With rows 0 and 4 selected the walk starts at position 1; the first call answers 0 and sets 5,
// the second answers 4 and sets null. A position is a plain row number, so inserting or deleting
// rows during the walk shifts what it refers to.
int CListCtrl::GetNextSelectedItem(POSITION& pos) const
{
    const int nRow = int(reinterpret_cast<UINT_PTR>(pos)) - 1;
    pos = nullptr;
    QTableWidget* pTable = GetTableWidget();
    if (!pTable)
        return nRow;
    for (int row = nRow + 1; row < pTable->rowCount(); ++row) {
        if (ListCtrlRowSelected(pTable, row)) {
            pos = reinterpret_cast<POSITION>(UINT_PTR(row + 1));
            break;
        }
    }
    return nRow;
}

int CListCtrl::GetNextItem(int nItem, int nFlags) const
{
    QTableWidget* pTable = GetTableWidget();
    // The flags must equal LVNI_SELECTED exactly; a combination with other bits answers -1.
    if (!pTable || nFlags != int(LVNI_SELECTED))
        return -1;
    // Starts after nItem, so -1 begins at row 0; lower values are raised to 0 as well.
    for (int row = qMax(nItem + 1, 0); row < pTable->rowCount(); ++row) {
        if (ListCtrlRowSelected(pTable, row))
            return row;
    }
    return -1;
}

int CListCtrl::FindItem(const LVFINDINFO* pFindInfo, int nStart) const
{
    QTableWidget* pTable = GetTableWidget();
    if (!pTable || !pFindInfo || !pFindInfo->psz)
        return -1;
    const Qt::MatchFlags flags = (pFindInfo->flags & LVFI_PARTIAL) ? Qt::MatchContains : Qt::MatchExactly;
    QList<QTableWidgetItem*> found = pTable->findItems(QString::fromUtf8(pFindInfo->psz), flags);
    // The cells are looked at column by column.
    std::stable_sort(found.begin(), found.end(), [](const QTableWidgetItem* a, const QTableWidgetItem* b) {
        return a->column() != b->column() ? a->column() < b->column() : a->row() < b->row();
    });
    // Because of the sort, a match in column 0 at row 5 is answered before one in column 1 at row
    // 2. Rows up to and including nStart are passed over, so giving the last answer as nStart
    // continues below that row.
    for (const QTableWidgetItem* pCell : found) {
        if (pCell->row() > nStart)
            return pCell->row();
    }
    return -1;
}

BOOL CListCtrl::SortItems(PFNLVCOMPARE, DWORD_PTR)
{
    return FALSE;
}

BOOL CListCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // For this message lParam carries the address of the DRAWITEMSTRUCT. TRUE reports it as
    // handled and pResult stays untouched.
    if (message == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        return TRUE;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

// Draws nothing by default; a derived class overrides it to paint its items.
void CListCtrl::DrawItem(LPDRAWITEMSTRUCT) { }

} // namespace qm
