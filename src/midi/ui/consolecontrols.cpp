/*
 * Implements picture buttons with several states, a channel number box, a repeater for held mouse
 * buttons and a scroll bar with its own thumb. The buttons keep a table of image numbers by look
 * and state and turn the current state's row into a Qt style sheet. The scroll bar draws and drags
 * its thumb itself, but keeps range and position in an attached bar, which must be set first, and
 * reports to its parent's scroll handlers. A press beside the thumb steps once and then goes on
 * through the repeater, whose timer calls back into OnRepeat.
 */
#include "midi/ui/consolecontrols.h"

#include "framework/controls/imagestylesheets.h"
#include "framework/controls/scrollbar.h"
#include "framework/gdi/bitmap.h"
#include "framework/gdi/brush.h"
#include "framework/gdi/colorref.h"
#include "framework/gdi/dc.h"
#include "framework/windows/windowfunctions.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace qm {

// --- CMCButton -------------------------------------------------------------------------------------

CMCButton::CMCButton() = default;
CMCButton::~CMCButton() = default;

// The arguments come in pairs per state, while the table is kept by look, so they are regrouped
// before copying. The current state is applied again to show the new images.
BOOL CMCButton::SetImages(
    UINT nNormal0, UINT nPressed0, UINT nNormal1, UINT nPressed1, UINT nNormal2, UINT nPressed2)
{
    const UINT normal[kStateCount] = { nNormal0, nNormal1, nNormal2 };
    const UINT pressed[kStateCount] = { nPressed0, nPressed1, nPressed2 };
    std::copy(normal, normal + kStateCount, m_images[kNormal]);
    std::copy(pressed, pressed + kStateCount, m_images[kPressed]);
    ApplyState(m_nState);
    return TRUE;
}

BOOL CMCButton::SetDisabledImages(UINT nDisabled0, UINT nDisabled1, UINT nDisabled2)
{
    const UINT images[kStateCount] = { nDisabled0, nDisabled1, nDisabled2 };
    std::copy(images, images + kStateCount, m_images[kDisabled]);
    ApplyState(m_nState);
    return TRUE;
}

BOOL CMCButton::SetHoverImages(UINT nHover0, UINT nHover1, UINT nHover2)
{
    const UINT images[kStateCount] = { nHover0, nHover1, nHover2 };
    std::copy(images, images + kStateCount, m_images[kHover]);
    ApplyState(m_nState);
    return TRUE;
}

// A state out of range or equal to the current one is ignored, which spares rebuilding the style
// sheet.
void CMCButton::SetState(int nState)
{
    if (nState < 0 || nState >= kStateCount || nState == m_nState)
        return;
    m_nState = nState;
    ApplyState(nState);
}

void CMCButton::ApplyState(int nState)
{
    // Without a normal image for the state the current look is kept. Disabled or hover images set
    // before the normal ones are therefore stored but not shown yet.
    if (nState < 0 || nState >= kStateCount || !m_images[kNormal][nState] || !m_hWnd)
        return;
    m_hWnd->setStyleSheet(ToolButtonStyleSheet(m_images[kNormal][nState], m_images[kPressed][nState],
        m_images[kHover][nState], m_images[kDisabled][nState]));
}

BOOL CMCButton::SubclassOwnerDraw(UINT nID, CWnd* pParent)
{
    const BOOL bResult = SubclassDlgItem(nID, pParent);
    if (!bResult)
        return bResult;
    // A button taken over from a dialog may lack the owner-draw style that Create adds itself.
    ModifyStyle(0, kOwnerDrawStyle);
    return TRUE;
}

BOOL CMCButton::Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CButton::Create(lpszCaption, dwStyle | kOwnerDrawStyle, rect, pParentWnd, nID);
}

BOOL CMCButton::CreateWidget(
    QWidget* pParentWidget, const CRect& rect, DWORD dwStyle, LPCTSTR lpszWindowName, UINT nID)
{
    // Only the owner-drawn type gets a QToolButton, the kind of widget ApplyState writes its style
    // sheet for; other types are left to the base class.
    if ((dwStyle & BS_TYPEMASK) != BS_OWNERDRAW)
        return CButton::CreateWidget(pParentWidget, rect, dwStyle, lpszWindowName, nID);
    if (!pParentWidget)
        return FALSE;
    auto* pButton = new QToolButton(pParentWidget);
    pButton->setText(QString::fromUtf8(lpszWindowName ? lpszWindowName : ""));
    pButton->setGeometry(rect.ToQRect());
    m_nKind = kind::Button;
    m_pChildWidget = pButton;
    return TRUE;
}

BOOL CMCButton::OnEraseBkgnd(CDC*)
{
    // Reports the background as erased, so it is not filled before the button is drawn.
    return TRUE;
}

// No leave notice needs asking for: the widget is told when the pointer leaves it.
void CMCButton::OnMouseMove(UINT nFlags, CPoint point)
{
    // Repaints only when the pointer enters, not on each further move.
    if (!m_bHover) {
        m_bHover = true;
        Invalidate();
    }
    CButton::OnMouseMove(nFlags, point);
}

void CMCButton::OnMouseLeave()
{
    m_bHover = false;
    Invalidate();
}

void CMCButton::OnLButtonDblClk(UINT, CPoint)
{
    // A double click counts as a second press.
    OnLButtonDown(0, CPoint());
}

// Keeps the same conditions as the button's version but builds the sheet for a check box.
void CMCCheckBox::ApplyState(int nState)
{
    if (nState < 0 || nState >= kStateCount || !m_images[kNormal][nState] || !m_hWnd)
        return;
    m_hWnd->setStyleSheet(CheckBoxStyleSheet(m_images[kNormal][nState], m_images[kPressed][nState],
        m_images[kHover][nState], m_images[kDisabled][nState]));
}

// --- CChanBox --------------------------------------------------------------------------------------

void CChanBox::SetChannel(int nChannel)
{
    m_nChannel = nChannel;
    if (m_hWnd) {
        // Channels count from 0 and are shown from 1, padded to two places: 0 gives " 1" and 9
        // gives "10". A negative channel clears the text.
        if (auto* pButton = qobject_cast<QAbstractButton*>(m_hWnd.data()))
            pButton->setText(nChannel < 0 ? QString() : QString::asprintf("%2d", nChannel + 1));
    }
}

void CChanBox::SetColor(COLORREF color)
{
    const int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    // Picks white or black text by a brightness that weighs green double, from 0 to 1020. Pure red
    // gives 255 and white text, pure green 510 and black text; a grey of 96 gives exactly 384 and
    // still white.
    m_textColor = r + 2 * g + b <= 384 ? RGB(255, 255, 255) : RGB(0, 0, 0);
    const auto rgb = [](COLORREF c) {
        return QStringLiteral("rgb(%1, %2, %3);").arg(GetRValue(c)).arg(GetGValue(c)).arg(GetBValue(c));
    };
    if (m_hWnd)
        m_hWnd->setStyleSheet(
            QStringLiteral("QPushButton { border: none; background: %1; color: %2; width: 30}\n")
                .arg(rgb(color), rgb(m_textColor)));
}

int CChanBox::SetChannelAndColor(int nChannel, COLORREF color)
{
    SetChannel(nChannel);
    SetColor(color);
    return 0;
}

// --- CMCRepetition ---------------------------------------------------------------------------------

void CMCRepetition::StartRepeat()
{
    // The first repeat comes after seven ticks; OnTimer then shortens the interval.
    m_nInterval = 7;
    m_nTicks = m_nRepeats = m_nSinceLast = 0;
    m_bInside = true;
    m_bRunning = true;
    // Zero means no timer was found. With an owner, the ids of the range are tried until SetTimer
    // accepts one; without an owner no timer is set here and the first id merely marks success.
    m_nTimerId = 0;
    if (!m_pOwner)
        m_nTimerId = kFirstTimerId;
    else
        for (UINT_PTR id = kFirstTimerId; id <= kLastTimerId && !m_nTimerId; ++id)
            if (m_pOwner->SetTimer(id, kTickMs))
                m_nTimerId = id;
    // Without a timer nothing would ever release the mouse: the repeat does not start.
    if (!m_nTimerId) {
        m_bRunning = false;
        return;
    }
    // With the mouse captured, the release reaches the owner even when it happens outside the
    // window.
    if (m_pOwner)
        m_pOwner->SetCapture();
}

void CMCRepetition::StopRepeat()
{
    // This guard lets callers stop without knowing whether a repeat runs. It also keeps the
    // capture of a thumb drag, which is not a repeat, from being released here.
    if (!m_bRunning)
        return;
    if (m_pOwner)
        m_pOwner->KillTimer(m_nTimerId);
    m_bRunning = false;
    CWnd::ReleaseCapture();
}

void CMCRepetition::OnActivate(UINT nState)
{
    // State 0 means the window is being deactivated.
    if (m_bRunning && nState == 0)
        StopRepeat();
}

void CMCRepetition::TrackMouse(UINT nFlags, CPoint point)
{
    if ((nFlags & MK_LBUTTON) && m_bRunning && m_pOwner) {
        CRect client;
        m_pOwner->GetClientRect(&client);
        // Leaving the window with the button held only pauses the repeat; coming back resumes it.
        m_bInside = client.PtInRect(point) != FALSE;
    }
}

void CMCRepetition::OnTimer()
{
    // Returns before counting, so paused ticks do not bring the next repeat nearer.
    if (!m_bInside || !m_bRunning)
        return;
    ++m_nTicks;
    if (++m_nSinceLast < m_nInterval)
        return;
    OnRepeat();
    ++m_nRepeats;
    m_nSinceLast = 0;
    // Takes away half the interval, rounded up, but never goes below 1: 7 becomes 3, then 1.
    // Repeats thus fall on ticks 7, 10, 11, 12 and so on.
    m_nInterval = std::max(1, m_nInterval - (m_nInterval + 1) / 2);
}

// --- CMCScrollBar ----------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CMCScrollBar, CWnd)

CMCScrollBar::CMCScrollBar()
    : CMCRepetition(this)
{
}

CMCScrollBar::~CMCScrollBar()
{
    if (m_hWnd)
        DestroyWindow();
}

// Fails when the bar has no window yet. The bar is not owned, so it must outlive its use here.
BOOL CMCScrollBar::Attach(CScrollBar* pBar)
{
    if (!pBar || !pBar->GetSafeHwnd())
        return FALSE;
    // The bar's control id is doubled, for example from 100 to 200, so looking it up by the old id
    // no longer finds it, and attaching it again doubles the id once more.
    pBar->SetDlgCtrlID(pBar->GetDlgCtrlID() * 2);
    m_pBar = pBar;
    const QAbstractSlider* pSlider = pBar->GetSlider();
    // Either the style bit for a vertical bar or the Qt slider's orientation is enough to make it
    // vertical.
    m_bHorizontal = !((pBar->GetStyle() & 0x1) || (pSlider && pSlider->orientation() == Qt::Vertical));
    // The thumb spans the bar across its travel.
    CRect client;
    pBar->GetClientRect(&client);
    if (m_bHorizontal) {
        m_thumb.top = 0;
        m_thumb.bottom = client.Height();
    } else {
        m_thumb.left = 0;
        m_thumb.right = client.Width();
    }
    return TRUE;
}

int CMCScrollBar::GetScrollPos() const
{
    return m_pBar ? m_pBar->GetScrollPos() : 0;
}

void CMCScrollBar::GetScrollRange(int* pMin, int* pMax) const
{
    if (m_pBar)
        m_pBar->GetScrollRange(pMin, pMax);
}

int CMCScrollBar::SetScrollPos(int nPos, BOOL bRedraw)
{
    if (!m_pBar)
        return 0;
    const int nResult = m_pBar->SetScrollPos(nPos, bRedraw);
    // The thumb is placed from the position the bar reports back, not from the argument, so it
    // follows whatever the bar accepted.
    PlaceThumb(ThumbFromValue(m_pBar->GetScrollPos()));
    return nResult;
}

void CMCScrollBar::SetScrollRange(int nMin, int nMax, BOOL bRedraw)
{
    if (m_pBar)
        m_pBar->SetScrollRange(nMin, nMax, bRedraw);
}

void CMCScrollBar::SetPageSize(int nPage)
{
    if (!m_pBar)
        return;
    SCROLLINFO info;
    // The mask limits the change to the page size, leaving range and position alone.
    info.fMask = SIF_PAGE;
    info.nPage = UINT(nPage);
    m_pBar->SetScrollInfo(&info);
}

void CMCScrollBar::SetLineSize(int nLine)
{
    if (!m_pBar)
        return;
    SCROLLINFO info;
    info.fMask = SIF_LINESTEP;
    info.nLineStep = nLine;
    m_pBar->SetScrollInfo(&info);
}

BOOL CMCScrollBar::SetImages(UINT nGroove, UINT nHandle, UINT nPressed, UINT nHover, UINT nDisabled)
{
    if (m_pBar)
        m_pBar->SetSliderImages(nGroove, nHandle, nPressed, nHover, nDisabled);
    return TRUE;
}

void CMCScrollBar::SetTrack(const CRect& track, int nThumbSize)
{
    m_track = track;
    m_nThumbSize = nThumbSize;
    // Sets only the thumb's extent across the track; PlaceThumb then fills in the extent along it.
    m_thumb = m_bHorizontal ? CRect(0, track.top, 0, track.bottom) : CRect(track.left, 0, track.right, 0);
    PlaceThumb(ThumbFromValue(GetScrollPos()));
}

void CMCScrollBar::Range(int& nMin, int& nMax) const
{
    // With no bar attached GetScrollRange writes nothing, so the limits stay 0 and count as an
    // empty range.
    nMin = nMax = 0;
    GetScrollRange(&nMin, &nMax);
}

// Maps the thumb's leading edge to a value, rounded to the nearest. With a track from 0 to 110, a
// thumb of 10 and a range from 0 to 127 the span is 100, so position 50 gives 63.5 and rounds to
// 64.
int CMCScrollBar::ValueFromThumb(int nPos) const
{
    int nMin, nMax;
    Range(nMin, nMax);
    const int nSpan = TrackEnd() - m_nThumbSize - TrackStart();
    // Without room to move, the value is the minimum; with an empty range it is 0.
    if (nMin >= nMax || nSpan <= 0)
        return nMin < nMax ? nMin : 0;
    const int v = nMin + int(double(nPos - TrackStart()) * (nMax - nMin) / nSpan + 0.5);
    return std::clamp(v, nMin, nMax);
}

int CMCScrollBar::ThumbFromValue(int nValue) const
{
    int nMin, nMax;
    Range(nMin, nMax);
    const int d = TrackEnd() - m_nThumbSize;
    const int t = nMin < nMax
        ? TrackStart() + int(double(nValue - nMin) * (d - TrackStart()) / (nMax - nMin) + 0.5)
        : (d - TrackStart()) / 2;
    // When the thumb is longer than the track, the last position lies before the start; taking the
    // larger of the two keeps the limits in the order std::clamp requires.
    return std::clamp(t, TrackStart(), std::max(TrackStart(), d));
}

void CMCScrollBar::PlaceThumb(int nLeading)
{
    if (m_bHorizontal) {
        m_thumb.left = nLeading;
        m_thumb.right = nLeading + m_nThumbSize;
    } else {
        m_thumb.top = nLeading;
        m_thumb.bottom = nLeading + m_nThumbSize;
    }
}

void CMCScrollBar::MoveThumbTo(int nPointer)
{
    const int nLast = std::max(TrackStart(), TrackEnd() - m_nThumbSize);
    // Subtracting the offset keeps the thumb under the spot where it was grabbed: grabbed 4 in, a
    // pointer at 60 puts its leading edge at 56.
    PlaceThumb(std::clamp(nPointer - m_nDragOffset, TrackStart(), nLast));
}

void CMCScrollBar::Notify(UINT nCode, int nValue)
{
    CWnd* pParent = GetParent();
    if (!pParent)
        return;
    // Only the two thumb codes carry a position; line steps pass 0.
    const UINT nPos = nCode == SB_THUMBPOSITION || nCode == SB_THUMBTRACK ? UINT(nValue) : 0;
    // Called directly rather than sent as WM_HSCROLL/WM_VSCROLL: the message would have to carry
    // the Qt bar, which the parent's scroll handlers take as a pointer anyway.
    if (m_bHorizontal)
        pParent->OnHScroll(nCode, nPos, m_pBar);
    else
        pParent->OnVScroll(nCode, nPos, m_pBar);
}

void CMCScrollBar::OnLButtonDown(UINT, CPoint point)
{
    if (m_thumb.PtInRect(point)) {
        int nMin, nMax;
        Range(nMin, nMax);
        // One below the minimum matches no value in the range, so the first move of a drag
        // notifies the parent even if the value is unchanged.
        m_nLastValue = nMin - 1;
        m_bDragging = true;
        m_nDragOffset = Along(point) - Leading();
        SetCapture();
        return;
    }
    StartRepeat();
    // The side is fixed at the press, and OnRepeat goes on in that direction only. The first step
    // is sent at once, before any tick.
    m_bBeforeThumb = Along(point) < Leading();
    Notify(m_bBeforeThumb ? SB_LINELEFT : SB_LINERIGHT, 0);
}

void CMCScrollBar::OnMouseMove(UINT nFlags, CPoint point)
{
    TrackMouse(nFlags, point);
    if (!(nFlags & MK_LBUTTON) || !m_bDragging)
        return;
    const CRect before = m_thumb;
    MoveThumbTo(Along(point));
    const int v = ValueFromThumb(Leading());
    // Repaints at once, and only if the thumb really moved, so it keeps up with the pointer while
    // the parent handles the notice.
    if (before != m_thumb && m_hWnd)
        m_hWnd->repaint();
    if (v != m_nLastValue) {
        m_nLastValue = v;
        // The parent is told before the bar is updated, so a handler must use the position it is
        // passed; the bar still holds the old one.
        Notify(SB_THUMBTRACK, v);
        if (m_pBar)
            m_pBar->SetScrollPos(v, TRUE);
    }
}

void CMCScrollBar::OnLButtonUp(UINT, CPoint point)
{
    // Ends the stepping of a press beside the thumb; in a drag no repeat runs and this does
    // nothing.
    StopRepeat();
    if (!m_bDragging)
        return;
    m_bDragging = false;
    ReleaseCapture();
    MoveThumbTo(Along(point));
    Notify(SB_THUMBPOSITION, ValueFromThumb(Leading()));
}

void CMCScrollBar::OnRepeat()
{
    CPoint point;
    // Asks for the pointer's present place, as a timer tick carries none. Once the thumb has
    // reached the pointer neither branch applies, so the stepping halts although the timer goes
    // on.
    GetCursorPos(&point);
    if (m_hWnd)
        ScreenToClient(&point);
    if (m_bBeforeThumb && Along(point) < Leading())
        Notify(SB_LINELEFT, 0);
    else if (!m_bBeforeThumb && Along(point) > Trailing())
        Notify(SB_LINERIGHT, 0);
}

void CMCScrollBar::OnTimer(UINT_PTR nIDEvent)
{
    CMCRepetition::OnTimer();
    CWnd::OnTimer(nIDEvent);
}

void CMCScrollBar::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    CWnd::OnActivate(nState, pWndOther, bMinimized);
    CMCRepetition::OnActivate(nState);
}

void CMCScrollBar::OnEnable(BOOL bEnable)
{
    // A disabled window gets no mouse release, so a running repeat has to end here.
    StopRepeat();
    CWnd::OnEnable(bEnable);
}

void CMCScrollBar::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    // The track grows by the change in size, which keeps its margins: with a client width going
    // from 100 to 120, a right edge at 95 moves to 115.
    m_track.right += cx - m_client.Width();
    m_track.bottom += cy - m_client.Height();
    m_client = CRect(0, 0, cx, cy);
    if (m_bHorizontal) {
        m_thumb.top = 0;
        m_thumb.bottom = cy;
    } else {
        m_thumb.left = 0;
        m_thumb.right = cx;
    }
}

BOOL CMCScrollBar::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

// The brush takes precedence over the colour in Paint. Only its pointer is kept, so the caller
// must keep the brush alive while the bar can be painted.
void CMCScrollBar::SetBackground(CBrush* pBrush, COLORREF color)
{
    m_pBackground = pBrush;
    m_background = color;
}

// Only the pointers are kept, so the bitmaps must live as long as the bar paints with them.
void CMCScrollBar::SetBitmaps(
    CBitmap* pGroove, CBitmap* pThumb, CBitmap* pGrooveDisabled, CBitmap* pThumbDisabled)
{
    m_pGroove = pGroove;
    m_pThumb = pThumb;
    m_pGrooveDisabled = pGrooveDisabled;
    m_pThumbDisabled = pThumbDisabled;
}

void CMCScrollBar::Paint(CDC& dc)
{
    if (m_pBackground)
        dc.FillRect(&m_client, m_pBackground);
    else if (m_background)
        dc.FillSolidRect(&m_client, *m_background);
    const bool bDisabled = m_hWnd && !IsWindowEnabled();
    const auto draw = [&](CBitmap* pNormal, CBitmap* pDisabled, const CRect& target) {
        // A disabled bar falls back to the normal picture when no loaded disabled one exists.
        CBitmap* pBitmap = bDisabled && pDisabled && pDisabled->HasPixmap() ? pDisabled : pNormal;
        if (pBitmap && pBitmap->HasPixmap() && !target.IsRectEmpty())
            dc.DrawBitmap(&target, pBitmap);
    };
    // The groove goes first so that the thumb lies on top of it.
    draw(m_pGroove, m_pGrooveDisabled, m_track);
    draw(m_pThumb, m_pThumbDisabled, m_thumb);
}

void CMCScrollBar::OnPaint()
{
    CPaintDC dc(this);
    // Nothing is drawn unless the context has an active painter.
    if (dc.GetSafeHdc() && dc.GetSafeHdc()->isActive())
        Paint(dc);
}

} // namespace qm
