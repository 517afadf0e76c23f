// CComboBox: the MFC operations of a combo box over a QComboBox, with MFC's indexes, error value
// CB_ERR (-1) and item data. Item data live in the items (Qt::UserRole), so they follow their
// items when others are inserted or deleted and go with them: data kept per index would belong to
// the wrong item after an insert or delete moved the items past them, and data outliving
// ResetContent would be read back by unrelated new items. SetItemData refuses an index equal to
// the count (or beyond) because no item is there to carry the value. Changes the program makes are
// made with the widget's signals blocked; the wrapper sends its parent no notifications.
#pragma once

#include "framework/controls/ownerdraw.h"
#include "framework/windows/wnd.h"

#include <QPointer>

class QComboBox;

namespace qm {

enum : DWORD {
    CBS_DROPDOWN = 0x2,
    CBS_DROPDOWNLIST = 0x3,
    CBS_OWNERDRAWFIXED = 0x10,
    CBS_OWNERDRAWVARIABLE = 0x20,
    CBS_SORT = 0x100,
    CBS_HASSTRINGS = 0x200
};

// An item that puts itself into a combo box: what InsertString receives in place of a text when
// the combo box is owner-drawn without the CBS_HASSTRINGS style. The item becomes the item data.
class QMQtComboBoxItem
{
public:
    virtual ~QMQtComboBoxItem() = default;
    virtual void InsertInto(QComboBox* pComboBox, int nIndex) = 0;
};

class CComboBox : public CWnd
{
    DECLARE_DYNAMIC(CComboBox)
public:
    CComboBox();
    ~CComboBox() override;

    using CWnd::Create;
    // A rectangle taller than 20 is cut to 20; CBS_HASSTRINGS is added.
    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    BOOL CreateWidget(
        QWidget* pParentWidget, const CRect& rect, DWORD dwStyle, LPCTSTR lpszWindowName, UINT nID) override;
    // An editable combo box ("ComE") or a plain one ("Comb"); other kinds are refused. For
    // dialogs that bind the wrapper to an editable combo box by data exchange.
    void SetEditable(bool bEditable);

    int GetCount() const;
    // The current item; for an editable combo box -1 while the edit text is not that item's.
    int GetCurSel() const;
    // -1 clears the selection; an index outside the items answers CB_ERR and changes nothing.
    int SetCurSel(int nSelect);
    int AddString(LPCTSTR lpszString);
    int InsertString(int nIndex, LPCTSTR lpszString);
    // The number of items left, or CB_ERR.
    int DeleteString(UINT nIndex);
    void ResetContent();
    // Copies the item's UTF-8 text, cut at a character boundary to fit, with its terminating zero
    // into the buffer of nMaxBytes bytes; answers the bytes copied without the zero, or CB_ERR.
    int GetLBText(int nIndex, char* lpszText, int nMaxBytes) const;
    // The item's text; empty for an index outside the items.
    void GetLBText(int nIndex, CString& rString) const;
    // The length of the item's UTF-8 text, or CB_ERR.
    int GetLBTextLen(int nIndex) const;
    // kItemDataError for an index outside the items or an item without data.
    DWORD_PTR GetItemData(int nIndex) const;
    void* GetItemDataPtr(int nIndex) const;
    // Answers 1, or CB_ERR for an index outside the items.
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    int SetItemDataPtr(int nIndex, void* pData);
    // The first item after nStartAfter (no wrap-around) whose text is the text; case counts.
    int FindStringExact(int nStartAfter, LPCTSTR lpszString) const;
    // Selects the first item after nStartAfter, wrapping around, whose text is the text.
    int SelectString(int nStartAfter, LPCTSTR lpszString);
    BOOL GetDroppedState() const;
    // Editable combo boxes: the longest text the edit takes (0 lifts the limit); 0 without edit.
    BOOL LimitText(int nMaxChars);
    void EnableItem(int nIndex, BOOL bEnable);
    // Only index -1 (the edit part): the window grows downwards by the height. 0, or CB_ERR.
    int SetItemHeight(int nIndex, UINT cyItemHeight);

    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    virtual int CompareItem(LPCOMPAREITEMSTRUCT lpCompareItemStruct);
    virtual void DeleteItem(LPDELETEITEMSTRUCT lpDeleteItemStruct);

    QComboBox* GetComboBox() const;
    // The list's items are drawn by DrawItem and sized by MeasureItem from now on.
    void InstallItemDelegate();

private:
    bool IsComboKind() const;

    // The delegate lives with the widget; the wrapper only lets go of it.
    QPointer<QObject> m_pItemDelegate;
};

} // namespace qm
