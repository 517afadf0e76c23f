/*
 * Drives a QSpinBox through the calls of an up-down control. The position lives in the spin box
 * or, once a buddy window is set, in the buddy's text, which GetPos parses on each call and copies
 * back into the spin box. SetPos and SetRange32 write with the spin box's signals blocked, so
 * slots do not take such calls for user input, while the step commands leave signals on. Without a
 * spin box the range reads as 0 to 0 and the position comes from the buddy alone.
 */
#include "framework/controls/spinbuttonctrl.h"

#include "framework/controls/controlhelpers.h"
#include "framework/windows/qmqtspinbox.h"
#include "framework/windows/signalblocker.h"

#include <QSpinBox>

#include <cctype>
#include <climits>

namespace qm {

IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)

BEGIN_MESSAGE_MAP(CSpinButtonCtrl, CWnd)
ON_COMMAND(ID_SPIN_STEP_UP, OnStepUp)
ON_COMMAND(ID_SPIN_STEP_DOWN, OnStepDown)
END_MESSAGE_MAP()

namespace {

// The decimal number at the start of the text: leading blanks and a sign allowed, reading stops at
// the first other character; 0 without digits. Clamped to the int range.
int SpinLeadingInteger(const char* lpszText)
{
    if (!lpszText)
        return 0;
    const char* p = lpszText;
    // The cast matters because std::isspace is undefined for negative values, which a plain char
    // holds for the bytes of non-ASCII UTF-8 text.
    while (*p && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool bNegative = false;
    if (*p == '+' || *p == '-') {
        bNegative = *p == '-';
        ++p;
    }
    long long nValue = 0;
    // " -12 dB" gives -12 and "1.5" gives 1; "- 5" gives 0, as the blank after the sign ends the
    // number.
    for (; *p >= '0' && *p <= '9'; ++p) {
        nValue = nValue * 10 + (*p - '0');
        // Pinning the sum keeps a long row of digits from overflowing 64 bits. It is pinned one
        // above INT_MAX so that "-2147483648" still becomes INT_MIN once the sign is applied.
        if (nValue > INT_MAX)
            nValue = INT_MAX + 1LL;
    }
    if (bNegative)
        nValue = -nValue;
    return int(qBound<long long>(INT_MIN, nValue, INT_MAX));
}

} // namespace

CSpinButtonCtrl::CSpinButtonCtrl()
{
    m_nKind = kind::SpinBox;
}

CSpinButtonCtrl::~CSpinButtonCtrl()
{
    // The window is destroyed here rather than left to the base destructor, so virtual calls made
    // meanwhile still reach this class.
    m_pBuddy = nullptr;
    DestroyWindow();
}

QSpinBox* CSpinButtonCtrl::GetSpinBox() const
{
    // Null without a widget or when the widget is no QSpinBox, so callers test the result.
    return qobject_cast<QSpinBox*>(m_hWnd.data());
}

BOOL CSpinButtonCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("msctls_updown32", nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CSpinButtonCtrl::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CreateControlEx(*this, dwExStyle, dwStyle, rect, pParentWnd, nID);
}

BOOL CSpinButtonCtrl::CreateWidget(QWidget* pParentWidget, const CRect& rect, DWORD, LPCTSTR, UINT)
{
    if (!pParentWidget)
        return FALSE;
    // The derived class is needed for SetInverted, which SetRange32 calls for descending ranges.
    auto* pSpin = new QMQtSpinBox(pParentWidget);
    pSpin->setRange(0, 100);
    pSpin->setSingleStep(1);
    pSpin->setValue(0);
    pSpin->setGeometry(rect.ToQRect());
    m_nKind = kind::SpinBox;
    m_pChildWidget = pSpin;
    return TRUE;
}

CWnd* CSpinButtonCtrl::SetBuddy(CWnd* pWndBuddy)
{
    CWnd* pPrevious = m_pBuddy;
    m_pBuddy = pWndBuddy;
    return pPrevious;
}

int CSpinButtonCtrl::GetPos() const
{
    QSpinBox* pSpin = GetSpinBox();
    if (!m_pBuddy)
        return pSpin ? pSpin->value() : 0;
    CString text;
    m_pBuddy->GetWindowText(text);
    const int nValue = SpinLeadingInteger(text);
    if (pSpin) {
        // setValue clamps, but the caller gets the number as read: with a range of 0 to 100 and
        // the text "250", the spin box holds 100 and the answer is 250.
        CSignalBlocker blocker(pSpin);
        pSpin->setValue(nValue);
    }
    return nValue;
}

int CSpinButtonCtrl::SetPos(int nPos)
{
    QSpinBox* pSpin = GetSpinBox();
    // Read from the spin box even with a buddy, so text typed there since the last GetPos does not
    // count.
    const int nPrevious = pSpin ? pSpin->value() : 0;
    if (!m_pBuddy) {
        if (pSpin) {
            CSignalBlocker blocker(pSpin);
            pSpin->setValue(nPos);
        }
        return nPrevious;
    }
    CString formatted;
    formatted.Format("%d", nPos);
    CString shown;
    m_pBuddy->GetWindowText(shown);
    // Both must match before the write is skipped: the text "05" reads as 5 but is still rewritten
    // as "5". Skipping spares the buddy a needless text change.
    if (pSpin && nPos == pSpin->value() && shown == formatted)
        return nPrevious;
    if (pSpin) {
        CSignalBlocker blocker(pSpin);
        pSpin->setValue(nPos);
    }
    m_pBuddy->SetWindowText(formatted);
    return nPrevious;
}

void CSpinButtonCtrl::GetRange(int& lower, int& upper) const
{
    QSpinBox* pSpin = GetSpinBox();
    lower = pSpin ? pSpin->minimum() : 0;
    upper = pSpin ? pSpin->maximum() : 0;
}

void CSpinButtonCtrl::SetRange(short nLower, short nUpper)
{
    SetRange32(nLower, nUpper);
}

void CSpinButtonCtrl::SetRange32(int nLower, int nUpper)
{
    QSpinBox* pSpin = GetSpinBox();
    if (!pSpin)
        return;
    CSignalBlocker blocker(pSpin);
    auto* pInvertible = dynamic_cast<QMQtSpinBox*>(pSpin);
    // SetRange32(100, 0) gives the spin box 0 to 100 and the inverted flag; equal bounds count as
    // ascending.
    const bool bInverted = nUpper < nLower;
    // A plain spin box cannot run backwards: it takes the range in ascending order.
    pSpin->setRange(qMin(nLower, nUpper), qMax(nLower, nUpper));
    // An ascending range clears the flag again, so a control given a new ascending range steps
    // forwards instead of keeping the direction of an earlier range.
    if (pInvertible)
        pInvertible->SetInverted(bInverted);
}

void CSpinButtonCtrl::OnStepUp()
{
    // Without a widget or a parent window the command is dropped.
    if (QSpinBox* pSpin = GetSpinBox(); pSpin && GetParent())
        pSpin->stepBy(1);
}

void CSpinButtonCtrl::OnStepDown()
{
    if (QSpinBox* pSpin = GetSpinBox(); pSpin && GetParent())
        pSpin->stepBy(-1);
}

} // namespace qm
