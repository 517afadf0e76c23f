/*
 * Carries out list box calls on the QListWidget behind the window, which holds the items, their
 * data and the selection; the wrapper itself keeps the tab stops, the string mode and the
 * delegate. Calls fetch the widget through GetListWidget and check their index before touching an
 * item. AddString only picks a row and leaves the work to InsertString. Insertion reports to its
 * hook afterwards, deletion and reset beforehand, so that a hook can still read the items
 * concerned. Messages reflected from the parent come in through OnChildNotify, which turns them
 * into calls of the virtual item methods.
 */
#include "framework/controls/listbox.h"

#include "framework/controls/listboxdelegate.h"
#include "framework/windows/signalblocker.h"
#include "framework/windows/wndmessagemap.h"

#include <QListWidget>

#include <cstring>

namespace qm {

IMPLEMENT_DYNAMIC(CListBox, CWnd)

namespace {

// Caret state is kept as dynamic properties of the widget, so it ends with the widget: the first
// holds the row, the second tells that the handler clearing it is connected.
constexpr char kListBoxCaretProperty[] = "LBCI";
constexpr char kListBoxCaretHookedProperty[] = "LBCH";
constexpr int kListBoxHintWidth = 10;

// Byte-wise comparison of two UTF-8 texts as unsigned bytes.
int ListBoxCompareBytes(const QByteArray& a, const QByteArray& b)
{
    // Texts equal over the shorter length are decided by length: "ab" against "abc" compares two
    // equal bytes, then 2 < 3 gives -1.
    const int nCommon = qMin(a.size(), b.size());
    const int nResult = nCommon > 0 ? std::memcmp(a.constData(), b.constData(), std::size_t(nCommon)) : 0;
    if (nResult != 0)
        return nResult;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

} // namespace

CListBox::CListBox()
{
    m_nKind = kind::ListBox;
}

CListBox::~CListBox()
{
    // The window goes before the delegate because a Qt view does not own its delegate and would be
    // left pointing at a deleted object.
    DestroyWindow();
    delete m_pItemDelegate;
    m_pItemDelegate = nullptr;
}

QListWidget* CListBox::GetListWidget() const
{
    // Null when there is no window or it is not a QListWidget; the callers turn that into their
    // own error value.
    return qobject_cast<QListWidget*>(m_hWnd.data());
}

BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("LISTBOX", nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CListBox::CreateWidget(QWidget* pParentWidget, const CRect& rect, DWORD dwStyle, LPCTSTR, UINT)
{
    if (!pParentWidget)
        return FALSE;
    auto* pList = new QListWidget(pParentWidget);
    // Extended selection is tested first, so it wins when both multiple-selection bits are set.
    if (dwStyle & LBS_EXTENDEDSEL)
        pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    else if (dwStyle & LBS_MULTIPLESEL)
        pList->setSelectionMode(QAbstractItemView::MultiSelection);
    else
        pList->setSelectionMode(QAbstractItemView::SingleSelection);
    pList->setGeometry(rect.ToQRect());
    m_nKind = kind::ListBox;
    m_pChildWidget = pList;
    return TRUE;
}

int CListBox::GetCount() const
{
    QListWidget* pList = GetListWidget();
    return pList ? pList->count() : 0;
}

int CListBox::AddString(LPCTSTR lpszItem)
{
    QListWidget* pList = GetListWidget();
    if (!pList)
        return LB_ERR;
    // Items without strings hold only their data: there is no text to sort them by.
    if ((GetStyle() & LBS_SORT) == 0 || !m_bHasStrings)
        return InsertString(pList->count(), lpszItem);
    const QByteArray text(lpszItem ? lpszItem : "");
    // Binary search for the first row whose text is greater, which needs the items to be in byte
    // order already; InsertString at a chosen row can break that. Adding "c" to a, c, c, e: row 2
    // is not greater, so the search moves to row 3 with length 1; "e" is greater, the length
    // becomes 0, and the item goes in at row 3, behind both equal ones.
    int nLow = 0;
    int nLength = pList->count();
    while (nLength > 0) {
        const int nHalf = nLength / 2;
        const QByteArray other = pList->item(nLow + nHalf)->text().toUtf8();
        if (ListBoxCompareBytes(text, other) < 0) {
            nLength = nHalf;
        } else {
            nLow = nLow + nHalf + 1;
            nLength = nLength - nHalf - 1;
        }
    }
    return InsertString(nLow, lpszItem);
}

int CListBox::InsertString(int nIndex, LPCTSTR lpszItem)
{
    QListWidget* pList = GetListWidget();
    if (!pList || nIndex < -1 || nIndex > pList->count())
        return LB_ERR;
    const int nRow = nIndex == -1 ? pList->count() : nIndex;
    auto* pItem = new QListWidgetItem;
    // In a list without strings the item stores the bare pointer, not a copy, so what it points to
    // must outlive its use as item data. SetItemData writes the same role and replaces it.
    if (m_bHasStrings)
        pItem->setText(QString::fromUtf8(lpszItem ? lpszItem : ""));
    else
        pItem->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(const_cast<char*>(lpszItem))));
    {
        // The block ends before the hook is called, so the hook does not run under this blocker.
        CSignalBlocker blocker(pList);
        pList->insertItem(nRow, pItem);
    }
    OnItemInserted(WPARAM(nRow), 0);
    return nRow;
}

int CListBox::DeleteString(UINT nIndex)
{
    QListWidget* pList = GetListWidget();
    // The index is unsigned: a -1 passed in becomes a huge number and is refused here.
    if (!pList || pList->count() == 0 || nIndex >= UINT(pList->count()))
        return LB_ERR;
    // The hook comes before the removal, while the row still holds its text and data, so a
    // subclass can release what the data points to.
    OnItemDeleted(WPARAM(nIndex), 0);
    {
        CSignalBlocker blocker(pList);
        // takeItem hands the item over to the caller, so it has to be deleted here.
        delete pList->takeItem(int(nIndex));
    }
    return pList->count();
}

void CListBox::ResetContent()
{
    QListWidget* pList = GetListWidget();
    if (!pList)
        return;
    // The hook must run first: clear deletes the items, and their data could not be read
    // afterwards.
    OnContentReset(0, 0);
    SetCurSel(-1);
    CSignalBlocker blocker(pList);
    pList->clear();
}

int CListBox::GetCurSel() const
{
    QListWidget* pList = GetListWidget();
    // No selection and several selected items both give LB_ERR, even though the widget may have a
    // current row.
    if (!pList || pList->selectedItems().size() != 1)
        return LB_ERR;
    return pList->currentRow();
}

int CListBox::SetCurSel(int nSelect)
{
    QListWidget* pList = GetListWidget();
    // An index outside the items is refused as a Windows list box refuses it, rather than left
    // to Qt, which would clear the current row and leave the old selection standing.
    if (!pList || !m_pChildWidget || pList->count() == 0 || nSelect < -1 || nSelect >= pList->count())
        return LB_ERR;
    CSignalBlocker blocker(pList);
    if (nSelect == -1) {
        pList->clearSelection();
        pList->setCurrentRow(-1);
    } else {
        pList->setCurrentRow(nSelect);
    }
    return 0;
}

int CListBox::GetSel(int nIndex) const
{
    QListWidget* pList = GetListWidget();
    if (!pList || nIndex < 0 || nIndex >= pList->count())
        return LB_ERR;
    return pList->item(nIndex)->isSelected() ? 1 : 0;
}

int CListBox::SetSel(int nIndex, BOOL bSelect)
{
    QListWidget* pList = GetListWidget();
    if (!pList || nIndex < -1 || nIndex >= pList->count())
        return LB_ERR;
    CSignalBlocker blocker(pList);
    if (nIndex == -1) {
        for (int i = 0; i < pList->count(); ++i)
            pList->item(i)->setSelected(bSelect != FALSE);
    } else {
        pList->item(nIndex)->setSelected(bSelect != FALSE);
    }
    return 1;
}

int CListBox::SelItemRange(BOOL bSelect, int nFirstItem, int nLastItem)
{
    // This test precedes the list check, so a reversed range gives 0 even without a list.
    if (nLastItem < nFirstItem)
        return 0;
    QListWidget* pList = GetListWidget();
    if (!pList)
        return LB_ERR;
    CSignalBlocker blocker(pList);
    const int nFrom = qMax(nFirstItem, 0);
    const int nTo = qMin(nLastItem, pList->count() - 1);
    for (int i = nFrom; i <= nTo; ++i) {
        QListWidgetItem* pItem = pList->item(i);
        if (!pItem)
            return LB_ERR;
        pItem->setSelected(bSelect != FALSE);
    }
    // The answer counts the range asked for, not the items changed: with 5 items, 3 to 9 changes
    // rows 3 and 4 and answers 7.
    return nLastItem - nFirstItem + 1;
}

int CListBox::GetSelCount() const
{
    QListWidget* pList = GetListWidget();
    return pList ? pList->selectedItems().size() : 0;
}

int CListBox::GetSelItems(int nMaxItems, int* rgIndex) const
{
    QListWidget* pList = GetListWidget();
    if (!pList)
        return LB_ERR;
    if (!rgIndex || nMaxItems <= 0)
        return 0;
    int nWritten = 0;
    // Walking the rows gives ascending order and stops when the buffer is full: with rows 1, 3 and
    // 4 selected and room for two, it writes 1 and 3 and answers 2.
    for (int i = 0; i < pList->count() && nWritten < nMaxItems; ++i) {
        if (pList->item(i)->isSelected())
            rgIndex[nWritten++] = i;
    }
    return nWritten;
}

void CListBox::GetText(int nIndex, CString& rString) const
{
    QListWidget* pList = GetListWidget();
    if (pList && nIndex >= 0 && nIndex < pList->count())
        rString = CString(pList->item(nIndex)->text());
}

int CListBox::GetTextLen(int nIndex) const
{
    QListWidget* pList = GetListWidget();
    if (!pList || nIndex < 0 || nIndex >= pList->count())
        return LB_ERR;
    // Counted in bytes, not characters: a text of one "é" answers 2. A buffer for the text needs
    // room for a terminator on top.
    return pList->item(nIndex)->text().toUtf8().size();
}

DWORD_PTR CListBox::GetItemData(int nIndex) const
{
    QListWidget* pList = GetListWidget();
    if (!pList || nIndex < 0 || nIndex >= pList->count())
        return kItemDataError;
    const QVariant value = pList->item(nIndex)->data(Qt::UserRole);
    // Data set through this class is stored as a pointer and is read back here. The number
    // conversion below serves other variants; an item whose data was never set fails it and
    // answers 0, while a bad index answers kItemDataError.
    if (value.userType() == QMetaType::VoidStar)
        return reinterpret_cast<DWORD_PTR>(value.value<void*>());
    bool bOk = false;
    const qulonglong nValue = value.toULongLong(&bOk);
    return bOk ? DWORD_PTR(nValue) : 0;
}

void* CListBox::GetItemDataPtr(int nIndex) const
{
    return reinterpret_cast<void*>(GetItemData(nIndex));
}

int CListBox::SetItemData(int nIndex, DWORD_PTR dwItemData)
{
    QListWidget* pList = GetListWidget();
    if (!pList || nIndex < 0 || nIndex >= pList->count())
        return LB_ERR;
    CSignalBlocker blocker(pList);
    pList->item(nIndex)->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<void*>(dwItemData)));
    return 0;
}

int CListBox::SetItemDataPtr(int nIndex, void* pData)
{
    return SetItemData(nIndex, reinterpret_cast<DWORD_PTR>(pData));
}

int CListBox::FindStringExact(int nStartAfter, LPCTSTR lpszFind) const
{
    QListWidget* pList = GetListWidget();
    if (!pList || nStartAfter < -1 || nStartAfter > pList->count() || !lpszFind)
        return LB_ERR;
    const QString wanted = QString::fromUtf8(lpszFind);
    // The start row itself is compared, so a caller looking for the next match must pass the last
    // hit plus one, or it gets the same row again. A start equal to the count finds nothing.
    for (int i = qMax(nStartAfter, 0); i < pList->count(); ++i) {
        if (pList->item(i)->text() == wanted)
            return i;
    }
    return LB_ERR;
}

int CListBox::GetCaretIndex() const
{
    QListWidget* pList = GetListWidget();
    if (!pList)
        return LB_ERR;
    bool bOk = false;
    // An unset property fails the conversion, and the current row then serves as the caret.
    const int nCaret = pList->property(kListBoxCaretProperty).toInt(&bOk);
    return bOk ? nCaret : pList->currentRow();
}

int CListBox::GetAnchorIndex() const
{
    QListWidget* pList = GetListWidget();
    return pList ? pList->currentRow() : LB_ERR;
}

int CListBox::SetCaretIndex(int nIndex, BOOL)
{
    QListWidget* pList = GetListWidget();
    if (!pList)
        return 0;
    pList->setProperty(kListBoxCaretProperty, nIndex);
    // A caret set apart from the current item holds only until the current item moves, as a click
    // or a key moves the caret of a Windows list box; a caret that outlived that would answer the
    // line the user left.
    if (!pList->property(kListBoxCaretHookedProperty).toBool()) {
        // The flag keeps repeated calls from adding a connection each time. The handler captures
        // only the widget and is bound to it, so it does not depend on this wrapper; writing an
        // invalid QVariant removes the property.
        pList->setProperty(kListBoxCaretHookedProperty, true);
        QObject::connect(pList, &QListWidget::currentRowChanged, pList,
            [pList] { pList->setProperty(kListBoxCaretProperty, QVariant()); });
    }
    return 0;
}

int CListBox::GetTopIndex() const
{
    QListWidget* pList = GetListWidget();
    if (!pList)
        return LB_ERR;
    // A list not shown yet has laid out no rows: lay them out first.
    if (pList->count() > 0 && !pList->indexAt(QPoint(0, 0)).isValid())
        pList->doItemsLayout();
    // An empty list has no index at that point, and the row is -1.
    return pList->indexAt(QPoint(0, 0)).row();
}

int CListBox::SetTopIndex(int nIndex)
{
    QListWidget* pList = GetListWidget();
    if (!pList || nIndex < 0 || nIndex >= pList->count())
        return LB_ERR;
    CSignalBlocker blocker(pList);
    if (!pList->visualItemRect(pList->item(nIndex)).isValid())
        pList->doItemsLayout();
    // The item becomes the first one shown, as far as the rows below it fill the list: merely
    // making it visible would leave GetTopIndex answering another row than the one just set.
    pList->scrollToItem(pList->item(nIndex), QAbstractItemView::PositionAtTop);
    return 0;
}

int CListBox::ItemFromPoint(CPoint pt, BOOL& bOutside) const
{
    bOutside = FALSE;
    QListWidget* pList = GetListWidget();
    if (!pList)
        return LB_ERR;
    // The point is in the coordinates of the list's viewport. Over no item the row is -1, the same
    // value as LB_ERR.
    return pList->indexAt(QPoint(pt.x, pt.y)).row();
}

int CListBox::GetItemRect(int nIndex, LPRECT lpRect) const
{
    QListWidget* pList = GetListWidget();
    if (!pList || !lpRect || nIndex < 0 || nIndex >= pList->count())
        return LB_ERR;
    const QRect rect = pList->visualItemRect(pList->item(nIndex));
    // With Qt's inclusive edges a row at top 20 with height 16 has bottom 35, so bottom minus top
    // is one less than what GetItemHeight answers.
    lpRect->left = rect.left();
    lpRect->top = rect.top();
    lpRect->right = rect.right();
    lpRect->bottom = rect.bottom();
    return 0;
}

int CListBox::GetItemHeight(int nIndex) const
{
    QListWidget* pList = GetListWidget();
    if (!pList || nIndex < 0 || nIndex >= pList->count())
        return LB_ERR;
    return pList->visualItemRect(pList->item(nIndex)).height();
}

int CListBox::SetItemHeight(int nIndex, UINT cyItemHeight)
{
    QListWidget* pList = GetListWidget();
    if (!pList || nIndex < 0 || nIndex >= pList->count())
        return LB_ERR;
    pList->item(nIndex)->setSizeHint(QSize(kListBoxHintWidth, int(cyItemHeight)));
    return 1;
}

BOOL CListBox::SetTabStops(int nTabStops, const int* rgTabStops)
{
    if (nTabStops < 0 || (nTabStops > 0 && !rgTabStops))
        return FALSE;
    // The stops are stored before the hook runs, so an override can already read them with
    // GetTabStops. The result is the hook's answer, which is 0 unless a subclass overrides it.
    m_tabStops.assign(rgTabStops, rgTabStops + nTabStops);
    return BOOL(OnSetTabStops(WPARAM(nTabStops), reinterpret_cast<LPARAM>(rgTabStops)));
}

void CListBox::GetTabStops(int nTabStops, int* rgTabStops) const
{
    // All or nothing: asking for 3 when 2 are stored leaves the caller's array untouched.
    if (!rgTabStops || nTabStops < 0 || std::size_t(nTabStops) > m_tabStops.size())
        return;
    std::copy(m_tabStops.begin(), m_tabStops.begin() + nTabStops, rgTabStops);
}

void CListBox::InstallItemDelegate()
{
    QListWidget* pList = GetListWidget();
    if (!pList)
        return;
    // The list must exist by now. On a repeated call the view gets the new delegate before the old
    // one is deleted, so it never holds a dangling pointer.
    auto* pDelegate = new QMQtListBoxDelegate(this, nullptr);
    pList->setItemDelegate(pDelegate);
    delete m_pItemDelegate;
    m_pItemDelegate = pDelegate;
}

BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    switch (message) {
    case WM_DRAWITEM:
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
        return TRUE;
    case WM_MEASUREITEM:
        MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
        return TRUE;
    case WM_DELETEITEM:
        DeleteItem(reinterpret_cast<LPDELETEITEMSTRUCT>(lParam));
        return TRUE;
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM: {
        // The low word is the key and the high word the item index: 0x00030041 gives key 0x41 and
        // index 3.
        const UINT nKey = UINT(wParam & 0xFFFF);
        const UINT nIndex = UINT((wParam >> 16) & 0xFFFF);
        const int nResult = message == WM_VKEYTOITEM ? VKeyToItem(nKey, nIndex) : CharToItem(nKey, nIndex);
        if (pResult)
            *pResult = nResult;
        return TRUE;
    }
    case WM_COMPAREITEM: {
        const int nResult = CompareItem(reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam));
        // The sender may pass no result pointer; the answer is then dropped, but the message still
        // counts as handled.
        if (pResult)
            *pResult = nResult;
        return TRUE;
    }
    default:
        return CWnd::OnChildNotify(message, wParam, lParam, pResult);
    }
}

void CListBox::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    if (!lpDrawItemStruct)
        return;
    CWnd* pParent = m_pContainerWidget ? FromHandle(m_pContainerWidget) : nullptr;
    // The comparison with this keeps the list from sending the record to itself.
    if (pParent && pParent != this)
        pParent->OnDrawItem(GetDlgCtrlID(), lpDrawItemStruct);
}

void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) { }

// Answers "equal" for any pair; the sorting in AddString does not ask it.
int CListBox::CompareItem(LPCOMPAREITEMSTRUCT)
{
    return 0;
}

void CListBox::DeleteItem(LPDELETEITEMSTRUCT) { }

int CListBox::VKeyToItem(UINT, UINT)
{
    Default(FALSE);
    return 0;
}

int CListBox::CharToItem(UINT, UINT)
{
    Default(FALSE);
    return 0;
}

LRESULT CListBox::OnSetTabStops(WPARAM, LPARAM)
{
    return 0;
}

// AddString does not call this hook; an item it adds is reported through OnItemInserted.
LRESULT CListBox::OnAddString(WPARAM, LPARAM)
{
    return 0;
}

LRESULT CListBox::OnItemInserted(WPARAM, LPARAM)
{
    return 0;
}

LRESULT CListBox::OnItemDeleted(WPARAM, LPARAM)
{
    return 0;
}

LRESULT CListBox::OnContentReset(WPARAM, LPARAM)
{
    return 0;
}

} // namespace qm
