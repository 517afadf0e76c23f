/*
 * Wraps a QLabel as a static control and picks from the style bits which events it handles itself.
 * InitOnce hooks the widget's events, and the message map leads them to OnLButtonDown and OnPaint.
 * A black frame is drawn by OnDraw, and a press on an SS_NOTIFY control becomes a WM_COMMAND for
 * the parent; other cases go on through Default(FALSE).
 */
#include "framework/controls/static.h"

#include "framework/gdi/brush.h"
#include "framework/gdi/colorref.h"
#include "framework/gdi/dc.h"
#include "framework/windows/windowmessages.h"
#include "framework/windows/wndmessagemap.h"

#include <QEvent>
#include <QLabel>

namespace qm {

IMPLEMENT_DYNAMIC(CStatic, CWnd)

BEGIN_MESSAGE_MAP(CStatic, CWnd)
ON_WM_LBUTTONDOWN()
ON_WM_PAINT()
END_MESSAGE_MAP()

Qt::Alignment ControlTextAlignment(DWORD dwStyle)
{
    // The low four bits form one number, not separate flags, so 0x7 is a type of its own and not
    // centred plus right.
    switch (dwStyle & 0xF) {
    case 0:
        return Qt::AlignLeft;
    case 1:
        return Qt::AlignHCenter;
    case 2:
        return Qt::AlignRight;
    default:
        return Qt::Alignment();
    }
}

CStatic::CStatic()
{
    m_nKind = kind::Static;
}

CStatic::~CStatic()
{
    DestroyWindow();
}

BOOL CStatic::Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("STATIC", lpszText, dwStyle, rect, pParentWnd, nID);
}

BOOL CStatic::CreateWidget(
    QWidget* pParentWidget, const CRect& rect, DWORD dwStyle, LPCTSTR lpszWindowName, UINT)
{
    if (!pParentWidget)
        return FALSE;
    auto* pLabel = new QLabel(QString::fromUtf8(lpszWindowName ? lpszWindowName : ""), pParentWidget);
    // setAlignment replaces both axes, so the label's vertical part is merged back in; AlignRight
    // alone would lose the vertical centring a QLabel starts with.
    if (const Qt::Alignment alignment = ControlTextAlignment(dwStyle))
        pLabel->setAlignment(alignment | (pLabel->alignment() & Qt::AlignVertical_Mask));
    pLabel->setGeometry(rect.ToQRect());
    m_nKind = kind::Static;
    m_pChildWidget = pLabel;
    return TRUE;
}

void CStatic::InitOnce()
{
    CWnd::InitOnce();
    if (!m_hWnd)
        return;
    HookWidgetEvents({ QEvent::MouseButtonPress });
    if (PaintsThroughDC())
        HookWidgetEvents({ QEvent::Paint });
}

bool CStatic::PaintsThroughDC() const
{
    // The mask drops flags such as SS_NOTIFY: 0x107 & 0xF is 0x7, still a black frame.
    return (GetStyle() & SS_TYPEMASK) == SS_BLACKFRAME;
}

void CStatic::OnDraw(CDC* pDC)
{
    if (!pDC)
        return;
    if ((GetStyle() & SS_TYPEMASK) == SS_BLACKFRAME) {
        CRect client;
        GetClientRect(&client);
        CBrush black(RGB(0, 0, 0));
        pDC->FrameRect(&client, &black);
        return;
    }
    Default(FALSE);
}

void CStatic::OnPaint()
{
    CPaintDC dc(this);
    // Without an active painter OnDraw could put nothing on the widget, so the event goes on
    // instead.
    if (dc.GetSafeHdc() && dc.GetSafeHdc()->isActive())
        OnDraw(&dc);
    else
        Default(FALSE);
}

void CStatic::OnLButtonDown(UINT, CPoint)
{
    if ((GetStyle() & SS_NOTIFY) == 0) {
        Default(FALSE);
        return;
    }
    // Control ID in the low word, notification code in the high word. The mask keeps an ID of -1
    // to 0xFFFF, so it cannot spill into the code.
    const UINT_PTR wParam = UINT_PTR(GetDlgCtrlID() & 0xFFFF) | (UINT_PTR(STN_CLICKED) << 16);
    SendMessage(GetParent() ? GetParent()->GetSafeHwnd() : nullptr, WM_COMMAND, wParam,
        reinterpret_cast<LPARAM>(m_hWnd.data()));
}

BOOL CStatic::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

void CStatic::DrawItem(DRAWITEMSTRUCT*) { }

} // namespace qm
