/*
 * Carries out MFC combo box calls on a QComboBox. Methods fetch the widget through GetComboBox,
 * which gives null when none is bound or it has another type, and then answer an error or do
 * nothing. The widget itself holds texts, selection and item data, so the wrapper has no second
 * copy to keep in step. Owner drawing comes in two ways, through reflected messages in
 * OnChildNotify and through the delegate, and both end in the same virtual methods.
 */
#include "framework/controls/combobox.h"

#include "framework/controls/comboboxdelegate.h"
#include "framework/controls/controlhelpers.h"
#include "framework/windows/signalblocker.h"
#include "framework/windows/wndmessagemap.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QStandardItemModel>

namespace qm {

IMPLEMENT_DYNAMIC(CComboBox, CWnd)

namespace {

constexpr int kComboMaxHeight = 20;
constexpr int kComboDefaultMaxLength = 32767; // QLineEdit's own limit

} // namespace

CComboBox::CComboBox()
{
    m_nKind = kind::ComboBox;
}

CComboBox::~CComboBox()
{
    // Detach must come before DestroyWindow: the delegate belongs to the widget and may still be
    // asked to paint, and it holds a plain pointer to this wrapper. The QPointer is null if the
    // delegate has already gone. The cast holds because only InstallItemDelegate sets the pointer.
    if (auto* pDelegate = static_cast<QMQtComboBoxDelegate*>(m_pItemDelegate.data()))
        pDelegate->Detach();
    DestroyWindow();
}

void CComboBox::InstallItemDelegate()
{
    QComboBox* pCombo = GetComboBox();
    if (!pCombo)
        return;
    // The combo box is the parent because setItemDelegate does not take ownership; the delegate is
    // deleted with the widget.
    auto* pDelegate = new QMQtComboBoxDelegate(this, pCombo);
    pCombo->setItemDelegate(pDelegate);
    m_pItemDelegate = pDelegate;
}

QComboBox* CComboBox::GetComboBox() const
{
    return qobject_cast<QComboBox*>(m_hWnd.data());
}

bool CComboBox::IsComboKind() const
{
    return m_nKind == kind::ComboBox || m_nKind == kind::EditComboBox;
}

void CComboBox::SetEditable(bool bEditable)
{
    m_nKind = bEditable ? kind::EditComboBox : kind::ComboBox;
}

BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    CRect bounds(rect);
    // In Win32 the height given for a drop-down combo box includes its open list, while a
    // QComboBox's geometry covers only the closed box. A rectangle from 10 to 210 becomes 10 to
    // 30.
    if (bounds.Height() > kComboMaxHeight)
        bounds.bottom = bounds.top + kComboMaxHeight;
    // With CBS_HASSTRINGS set, InsertString reads its argument as text even when the style is
    // owner-drawn.
    return CWnd::Create("COMBOBOX", nullptr, dwStyle | CBS_HASSTRINGS, bounds, pParentWnd, nID);
}

BOOL CComboBox::CreateWidget(QWidget* pParentWidget, const CRect& rect, DWORD, LPCTSTR, UINT)
{
    if (!pParentWidget)
        return FALSE;
    auto* pCombo = new QComboBox(pParentWidget);
    pCombo->setGeometry(rect.ToQRect());
    m_nKind = kind::ComboBox;
    m_pChildWidget = pCombo;
    return TRUE;
}

int CComboBox::GetCount() const
{
    QComboBox* pCombo = GetComboBox();
    return pCombo ? pCombo->count() : 0;
}

int CComboBox::GetCurSel() const
{
    QComboBox* pCombo = GetComboBox();
    if (!pCombo)
        return CB_ERR;
    const int nIndex = pCombo->currentIndex();
    // Typing in the edit does not move Qt's current index. With item "Alto" current and "Alt"
    // typed, the texts differ and the answer is CB_ERR.
    if (m_nKind == kind::EditComboBox && nIndex >= 0 && pCombo->itemText(nIndex) != pCombo->currentText())
        return CB_ERR;
    return nIndex;
}

int CComboBox::SetCurSel(int nSelect)
{
    QComboBox* pCombo = GetComboBox();
    if (!pCombo || nSelect < -1 || nSelect >= pCombo->count())
        return CB_ERR;
    CSignalBlocker blocker(pCombo);
    pCombo->setCurrentIndex(nSelect);
    return nSelect;
}

int CComboBox::AddString(LPCTSTR lpszString)
{
    // The count is the one index past the last item that InsertString accepts, so this appends.
    // Without a widget the count is 0 and InsertString answers CB_ERR.
    return InsertString(GetCount(), lpszString);
}

int CComboBox::InsertString(int nIndex, LPCTSTR lpszString)
{
    QComboBox* pCombo = GetComboBox();
    if (!pCombo || nIndex < 0 || nIndex > pCombo->count() || !IsComboKind())
        return CB_ERR;
    // Qt can make the first item of an empty combo box current by itself, which would otherwise
    // signal a selection the user never made.
    CSignalBlocker blocker(pCombo);
    // Only an owner-drawn combo box without CBS_HASSTRINGS takes item objects; any other keeps
    // the text, so a combo box whose style was never set cannot mistake a text for an object.
    const DWORD dwStyle = GetStyle();
    const bool bOwnerDrawn = (dwStyle & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0;
    if (!bOwnerDrawn || (dwStyle & CBS_HASSTRINGS)) {
        pCombo->insertItem(nIndex, QString::fromUtf8(lpszString ? lpszString : ""));
        return nIndex;
    }
    // Here the caller passes a QMQtComboBoxItem pointer in place of the text. It must really be
    // one, since nothing can check the cast.
    auto* pItem = reinterpret_cast<QMQtComboBoxItem*>(const_cast<char*>(lpszString));
    if (!pItem)
        return CB_ERR;
    const int nCount = pCombo->count();
    pItem->InsertInto(pCombo, nIndex);
    // InsertInto must add exactly one item. If it added none, the setItemData below would
    // overwrite the data of the item already at nIndex.
    if (pCombo->count() != nCount + 1)
        return CB_ERR;
    // The item keeps only a plain pointer, so the object has to live as long as GetItemData's
    // result is used.
    pCombo->setItemData(nIndex, QVariant::fromValue(static_cast<void*>(pItem)), Qt::UserRole);
    return nIndex;
}

int CComboBox::DeleteString(UINT nIndex)
{
    QComboBox* pCombo = GetComboBox();
    // The index is unsigned, so a caller's -1 becomes a huge number and is refused here.
    if (!pCombo || nIndex >= UINT(pCombo->count()) || !IsComboKind())
        return CB_ERR;
    CSignalBlocker blocker(pCombo);
    pCombo->removeItem(int(nIndex));
    return pCombo->count();
}

void CComboBox::ResetContent()
{
    QComboBox* pCombo = GetComboBox();
    if (!pCombo)
        return;
    CSignalBlocker blocker(pCombo);
    pCombo->setCurrentIndex(-1);
    pCombo->clear();
}

int CComboBox::GetLBText(int nIndex, char* lpszText, int nMaxBytes) const
{
    QComboBox* pCombo = GetComboBox();
    if (!pCombo || nIndex < 0 || nIndex >= pCombo->count())
        return CB_ERR;
    return CopyUtf8ToBuffer(pCombo->itemText(nIndex).toUtf8(), lpszText, nMaxBytes);
}

void CComboBox::GetLBText(int nIndex, CString& rString) const
{
    QComboBox* pCombo = GetComboBox();
    if (!pCombo || nIndex < 0 || nIndex >= pCombo->count()) {
        rString.Empty();
        return;
    }
    rString = CString(pCombo->itemText(nIndex));
}

int CComboBox::GetLBTextLen(int nIndex) const
{
    QComboBox* pCombo = GetComboBox();
    if (!pCombo || nIndex < 0 || nIndex >= pCombo->count())
        return CB_ERR;
    // Counts bytes, not characters: "é" gives 2. A buffer for GetLBText needs one byte more for
    // the zero.
    return pCombo->itemText(nIndex).toUtf8().size();
}

DWORD_PTR CComboBox::GetItemData(int nIndex) const
{
    QComboBox* pCombo = GetComboBox();
    if (!pCombo || nIndex < 0 || nIndex >= pCombo->count())
        return kItemDataError;
    const QVariant value = pCombo->itemData(nIndex, Qt::UserRole);
    // An item that never got data holds an invalid QVariant, whereas a stored 0 is valid and comes
    // back as 0.
    if (!value.isValid())
        return kItemDataError;
    return reinterpret_cast<DWORD_PTR>(value.value<void*>());
}

void* CComboBox::GetItemDataPtr(int nIndex) const
{
    return reinterpret_cast<void*>(GetItemData(nIndex));
}

int CComboBox::SetItemData(int nIndex, DWORD_PTR dwItemData)
{
    QComboBox* pCombo = GetComboBox();
    if (!pCombo || nIndex < 0 || nIndex >= pCombo->count())
        return CB_ERR;
    CSignalBlocker blocker(pCombo);
    pCombo->setItemData(nIndex, QVariant::fromValue(reinterpret_cast<void*>(dwItemData)), Qt::UserRole);
    return 1;
}

int CComboBox::SetItemDataPtr(int nIndex, void* pData)
{
    return SetItemData(nIndex, reinterpret_cast<DWORD_PTR>(pData));
}

int CComboBox::FindStringExact(int nStartAfter, LPCTSTR lpszString) const
{
    QComboBox* pCombo = GetComboBox();
    if (!pCombo || nStartAfter < -1 || !lpszString)
        return CB_ERR;
    const QByteArray wanted(lpszString);
    // The search begins one past nStartAfter, so -1 covers the whole list. A start at or beyond
    // the last item runs no pass and gives CB_ERR.
    for (int i = nStartAfter + 1; i < pCombo->count(); ++i) {
        if (pCombo->itemText(i).toUtf8() == wanted)
            return i;
    }
    return CB_ERR;
}

int CComboBox::SelectString(int nStartAfter, LPCTSTR lpszString)
{
    QComboBox* pCombo = GetComboBox();
    if (!pCombo || !lpszString)
        return CB_ERR;
    const int nCount = pCombo->count();
    if (nStartAfter < -1 || nStartAfter >= nCount)
        return CB_ERR;
    const QString wanted = QString::fromUtf8(lpszString);
    for (int n = 0; n < nCount; ++n) {
        // With 5 items and nStartAfter 3 the order is 4, 0, 1, 2, 3, so the starting item is tried
        // last. An empty list never enters the loop, so there is no division by zero.
        const int i = (nStartAfter + 1 + n) % nCount;
        if (pCombo->itemText(i) == wanted) {
            CSignalBlocker blocker(pCombo);
            pCombo->setCurrentIndex(i);
            return i;
        }
    }
    return CB_ERR;
}

BOOL CComboBox::GetDroppedState() const
{
    QComboBox* pCombo = GetComboBox();
    return pCombo && pCombo->view() && pCombo->view()->isVisible() ? TRUE : FALSE;
}

BOOL CComboBox::LimitText(int nMaxChars)
{
    QComboBox* pCombo = GetComboBox();
    // Only an editable QComboBox has a line edit; for a plain one this is null.
    QLineEdit* pEdit = pCombo ? pCombo->lineEdit() : nullptr;
    if (!pEdit)
        return FALSE;
    pEdit->setMaxLength(nMaxChars > 0 ? nMaxChars : kComboDefaultMaxLength);
    return TRUE;
}

void CComboBox::EnableItem(int nIndex, BOOL bEnable)
{
    QComboBox* pCombo = GetComboBox();
    // Items can be disabled only in a QStandardItemModel, QComboBox's default; with another model
    // the call does nothing. An index past the end finds no item.
    auto* pModel = pCombo ? qobject_cast<QStandardItemModel*>(pCombo->model()) : nullptr;
    if (!pModel || nIndex < 0)
        return;
    if (QStandardItem* pItem = pModel->item(nIndex, 0))
        pItem->setEnabled(bEnable != FALSE);
}

int CComboBox::SetItemHeight(int nIndex, UINT cyItemHeight)
{
    QComboBox* pCombo = GetComboBox();
    if (!pCombo || nIndex != -1)
        return CB_ERR;
    const QRect geometry = pCombo->geometry();
    // The height is added to the present one: 20 with cyItemHeight 5 becomes 25, and a second such
    // call makes it 30.
    pCombo->setGeometry(geometry.x(), geometry.y(), geometry.width(), geometry.height() + int(cyItemHeight));
    return 0;
}

BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // These four messages are answered here and do not reach CWnd; the virtual methods below are
    // the hooks for derived classes.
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
    case WM_COMPAREITEM: {
        const int nResult = CompareItem(reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam));
        if (pResult)
            *pResult = nResult;
        return TRUE;
    }
    default:
        return CWnd::OnChildNotify(message, wParam, lParam, pResult);
    }
}

void CComboBox::DrawItem(LPDRAWITEMSTRUCT) { }

void CComboBox::MeasureItem(LPMEASUREITEMSTRUCT) { }

int CComboBox::CompareItem(LPCOMPAREITEMSTRUCT)
{
    // 0 ranks the two items as equal, so an override has to supply any real order.
    return 0;
}

void CComboBox::DeleteItem(LPDELETEITEMSTRUCT) { }

} // namespace qm
