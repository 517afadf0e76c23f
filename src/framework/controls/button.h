// CButton: push buttons, check boxes, radio buttons and group boxes. A button either makes its
// widget (Create, by the button type in the style) or is bound to a form's widget. Changes the
// program makes are made with the widget's signals blocked.
#pragma once

#include "framework/windows/wnd.h"

namespace qm {

// Button types (style & 0xF) and check states.
enum : DWORD {
    BS_PUSHBUTTON = 0x0,
    BS_DEFPUSHBUTTON = 0x1,
    BS_CHECKBOX = 0x2,
    BS_AUTOCHECKBOX = 0x3,
    BS_RADIOBUTTON = 0x4,
    BS_GROUPBOX = 0x7,
    BS_AUTORADIOBUTTON = 0x9,
    BS_OWNERDRAW = 0xB,
    BS_GROUPEDRADIOBUTTON = 0xC, // a radio button of a button group (QMQtRadioButtonG)
    BS_TYPEMASK = 0xF,
};
enum : int { BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2 };

class CButton : public CWnd
{
    DECLARE_DYNAMIC(CButton)
public:
    CButton();
    ~CButton() override;

    using CWnd::Create;
    // Fails for a button type the framework has no widget for.
    virtual BOOL Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    BOOL CreateWidget(
        QWidget* pParentWidget, const CRect& rect, DWORD dwStyle, LPCTSTR lpszWindowName, UINT nID) override;

    // 1 when the button is checked, else 0.
    int GetCheck() const;
    // Makes the button checkable; a state above 0 (BST_INDETERMINATE too) checks it.
    void SetCheck(int nCheck);
    // The low byte of the window style.
    UINT GetButtonStyle() const;
    // Stores the value as the whole window style; the widget stays as it is.
    void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE);

    // Buttons keep their cursor.
    void SetCursor(CCursor* pCursor) override;
    void InitOnce() override;
    // A reflected WM_DRAWITEM goes to DrawItem.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    virtual void DrawItem(DRAWITEMSTRUCT* lpDrawItemStruct);
};

} // namespace qm
