/*
 * Puts MFC-style button calls onto Qt widgets. CWnd::Create is given the class name and style, and
 * CreateWidget turns the style's type bits into a widget and sets the matching kind. State calls
 * then work on whatever widget m_hWnd holds, made here or bound from a form, and do nothing when
 * it is no QAbstractButton.
 */
#include "framework/controls/button.h"

#include "framework/controls/radiobuttong.h"
#include "framework/windows/signalblocker.h"
#include "framework/windows/wndmessagemap.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace qm {

IMPLEMENT_DYNAMIC(CButton, CWnd)

CButton::CButton()
{
    m_nKind = kind::Button;
}

CButton::~CButton()
{
    // Called here while the object is still a CButton; in the base destructor virtual calls would
    // no longer reach this class.
    DestroyWindow();
}

BOOL CButton::Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("BUTTON", lpszCaption, dwStyle, rect, pParentWnd, nID);
}

BOOL CButton::CreateWidget(
    QWidget* pParentWidget, const CRect& rect, DWORD dwStyle, LPCTSTR lpszWindowName, UINT)
{
    if (!pParentWidget)
        return FALSE;
    const QString caption = QString::fromUtf8(lpszWindowName ? lpszWindowName : "");
    QWidget* pWidget = nullptr;
    // Only the low four bits choose the widget: 0x50010009 gives 9, an auto radio button. Types
    // without a case, such as BS_OWNERDRAW, make Create fail.
    switch (dwStyle & BS_TYPEMASK) {
    case BS_PUSHBUTTON:
        pWidget = new QPushButton(caption, pParentWidget);
        m_nKind = kind::Button;
        break;
    case BS_AUTOCHECKBOX:
        pWidget = new QCheckBox(caption, pParentWidget);
        m_nKind = kind::CheckBox;
        break;
    case BS_GROUPBOX:
        pWidget = new QGroupBox(caption, pParentWidget);
        m_nKind = kind::Static;
        break;
    case BS_AUTORADIOBUTTON:
        pWidget = new QRadioButton(caption, pParentWidget);
        m_nKind = kind::RadioButton;
        break;
    case BS_GROUPEDRADIOBUTTON:
        pWidget = new QMQtRadioButtonG(pParentWidget);
        m_nKind = kind::GroupedRadioButton;
        break;
    default:
        return FALSE;
    }
    pWidget->setGeometry(rect.ToQRect());
    m_pChildWidget = pWidget;
    return TRUE;
}

int CButton::GetCheck() const
{
    // A QGroupBox is no QAbstractButton, so a group box answers unchecked.
    auto* pButton = qobject_cast<QAbstractButton*>(m_hWnd.data());
    return pButton && pButton->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void CButton::SetCheck(int nCheck)
{
    auto* pButton = qobject_cast<QAbstractButton*>(m_hWnd.data());
    if (!pButton)
        return;
    CSignalBlocker blocker(pButton);
    // Qt ignores setChecked on a button that is not checkable, as a plain push button is at first.
    if (!pButton->isCheckable())
        pButton->setCheckable(true);
    pButton->setChecked(nCheck > 0);
}

UINT CButton::GetButtonStyle() const
{
    return UINT(GetWindowLong(m_hWnd, GWL_STYLE)) & 0xFF;
}

void CButton::SetButtonStyle(UINT nStyle, BOOL)
{
    SetWindowLongA(m_hWnd, GWL_STYLE, LONG(nStyle));
}

void CButton::SetCursor(CCursor*) { }

void CButton::InitOnce() { }

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

void CButton::DrawItem(DRAWITEMSTRUCT*) { }

} // namespace qm
