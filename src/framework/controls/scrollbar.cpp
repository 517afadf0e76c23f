/*
 * Wraps a Qt scroll bar or slider as an MFC scroll-bar control. InitOnce hooks the bound widget
 * through ConnectSlider; from then on a user's action runs through sliderActionHandler, which
 * commits the position and emits the matching scroll code, and the end of a drag emits its own
 * code from a lambda. Calls by the program go the other way, straight to the widget. Both
 * directions find the widget through GetSlider, whose null answer turns them into harmless
 * defaults. The page size kept here shortens the range that SetScrollInfo sets.
 */
#include "framework/controls/scrollbar.h"

#include "framework/controls/imagestylesheets.h"
#include "framework/windows/eventguard.h"
#include "framework/windows/signalblocker.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QScrollBar>
#include <QSlider>

namespace qm {

IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

namespace {

constexpr int kScrollBarThickness = 15;
constexpr int kScrollBarMinLength = 30;

} // namespace

UINT ScrollBarCodeFromAction(int nAction)
{
    switch (nAction) {
    case QAbstractSlider::SliderSingleStepAdd:
        return SB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub:
        return SB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd:
        return SB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub:
        return SB_PAGEUP;
    case QAbstractSlider::SliderToMinimum:
        return SB_TOP;
    case QAbstractSlider::SliderToMaximum:
        return SB_BOTTOM;
    case QAbstractSlider::SliderMove:
        return SB_THUMBTRACK;
    case 8:
        return SB_THUMBPOSITION;
    default:
        return SB_ENDSCROLL;
    }
}

QString BuildSliderStyleSheet(UINT nGroove, UINT nSubPage, UINT nHandle, UINT nHandleHover,
    UINT nHandleChecked, Qt::Orientation orientation)
{
    const QString direction
        = orientation == Qt::Vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal");
    QString sheet;
    // The two-argument arg fills both places in one pass, so a percent sign in a path is not taken
    // for another place marker.
    sheet += QStringLiteral("QSlider::groove:%1 { border-image: url(%2); }\n")
                 .arg(direction, ImageResourcePath(int(nGroove)));
    sheet += QStringLiteral("QSlider::sub-page:%1 { border-image: url(%2); }\n")
                 .arg(direction, ImageResourcePath(int(nSubPage)));
    sheet += QStringLiteral("QSlider::handle:%1 { image: url(%2); }\n")
                 .arg(direction, ImageResourcePath(int(nHandle)));
    sheet += QStringLiteral("QSlider::handle:%1:hover { image: url(%2); }\n")
                 .arg(direction, ImageResourcePath(int(nHandleHover)));
    sheet += QStringLiteral("QSlider::handle:%1:checked { image: url(%2); }\n")
                 .arg(direction, ImageResourcePath(int(nHandleChecked)));
    return sheet;
}

QMQtScrollBar::QMQtScrollBar(QWidget* pParent)
    : QSlider(pParent)
{
}

QMQtScrollBar::QMQtScrollBar(Qt::Orientation orientation, QWidget* pParent)
    : QSlider(orientation, pParent)
{
}

QMQtScrollBar::~QMQtScrollBar() = default;

CScrollBar::CScrollBar()
{
    m_nKind = kind::ScrollBar;
}

CScrollBar::~CScrollBar()
{
    // The connected lambdas capture this, so they are cut before the window is taken down.
    for (const QMetaObject::Connection& connection : m_connections)
        QObject::disconnect(connection);
    m_connections.clear();
    DestroyWindow();
}

QAbstractSlider* CScrollBar::GetSlider() const
{
    // The cast gives null both for an unbound control and for a widget that is no slider.
    return qobject_cast<QAbstractSlider*>(m_hWnd.data());
}

BOOL CScrollBar::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create("SCROLLBAR", nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CScrollBar::CreateWidget(QWidget* pParentWidget, const CRect& rect, DWORD dwStyle, LPCTSTR, UINT)
{
    if (!pParentWidget)
        return FALSE;
    CRect bar(rect);
    const bool bVertical = (dwStyle & SBS_VERT) != 0;
    if (bVertical) {
        // The thickness is forced, the length only raised to its minimum: left 10, top 0, right
        // 100, bottom 20 becomes right 25 and bottom 30.
        bar.right = bar.left + kScrollBarThickness;
        bar.bottom = qMax(bar.bottom, bar.top + kScrollBarMinLength);
    } else {
        bar.bottom = bar.top + kScrollBarThickness;
        bar.right = qMax(bar.right, bar.left + kScrollBarMinLength);
    }
    auto* pBar = new QScrollBar(bVertical ? Qt::Vertical : Qt::Horizontal, pParentWidget);
    pBar->setGeometry(bar.ToQRect());
    // InitOnce connects the bar once it is bound.
    m_pChildWidget = pBar;
    m_nPageSize = 100;
    m_nKind = kind::ScrollBar;
    return TRUE;
}

void CScrollBar::InitOnce()
{
    if (GetSlider())
        ConnectSlider();
    CWnd::InitOnce();
}

void CScrollBar::ConnectSlider()
{
    // Dropping the earlier connections first lets this run again without every action being
    // announced twice.
    for (const QMetaObject::Connection& connection : m_connections)
        QObject::disconnect(connection);
    m_connections.clear();
    QAbstractSlider* pSlider = GetSlider();
    if (!pSlider)
        return;
    m_connections.push_back(connect(pSlider, &QAbstractSlider::actionTriggered, this,
        GuardedSlot("scroll-bar action", [this](int nAction) { sliderActionHandler(nAction); })));
    m_connections.push_back(connect(pSlider, &QAbstractSlider::sliderReleased, pSlider,
        GuardedSlot("scroll-bar release",
            [this, pSlider] {
                // A slider without tracking moves its sliderPosition during a drag but not its
                // value; committing it here makes GetScrollPos agree with the position announced
                // next.
                pSlider->setValue(pSlider->sliderPosition());
                emit scrollActionTriggered(SB_THUMBPOSITION, UINT(pSlider->sliderPosition()), this);
            }),
        Qt::DirectConnection));
}

void CScrollBar::sliderActionHandler(int nAction)
{
    QAbstractSlider* pSlider = GetSlider();
    if (!pSlider)
        return;
    // Qt emits actionTriggered when sliderPosition is already new but value is still old. From
    // value 10, a line step of 1 arrives with position 11; setting the value first lets a receiver
    // that calls GetScrollPos read 11 too.
    pSlider->setValue(pSlider->sliderPosition());
    // A negative position wraps in the UINT, and the receiver gets it back by casting to int.
    emit scrollActionTriggered(ScrollBarCodeFromAction(nAction), UINT(pSlider->sliderPosition()), this);
}

int CScrollBar::GetScrollPos() const
{
    QAbstractSlider* pSlider = GetSlider();
    return pSlider ? pSlider->value() : 0;
}

int CScrollBar::SetScrollPos(int nPos, BOOL)
{
    if (QAbstractSlider* pSlider = GetSlider()) {
        CSignalBlocker blocker(pSlider);
        // The slider clamps the value into its range, so a new range has to be set before a
        // position that needs it.
        pSlider->setValue(nPos);
    }
    return 1;
}

void CScrollBar::GetScrollRange(int* lpMinPos, int* lpMaxPos) const
{
    QAbstractSlider* pSlider = GetSlider();
    if (lpMinPos)
        *lpMinPos = pSlider ? pSlider->minimum() : 0;
    if (lpMaxPos)
        *lpMaxPos = pSlider ? pSlider->maximum() : 0;
}

void CScrollBar::SetScrollRange(int nMinPos, int nMaxPos, BOOL)
{
    QAbstractSlider* pSlider = GetSlider();
    if (!pSlider)
        return;
    {
        // Blocking also hides rangeChanged, by which a scroll area learns to show or hide its
        // bars; the refresh below makes up for it.
        CSignalBlocker blocker(pSlider);
        pSlider->setRange(nMinPos, nMaxPos);
    }
    RefreshScrollArea();
}

BOOL CScrollBar::SetScrollInfo(LPSCROLLINFO lpScrollInfo, BOOL)
{
    QAbstractSlider* pSlider = GetSlider();
    if (!pSlider || !lpScrollInfo)
        return TRUE;
    CSignalBlocker blocker(pSlider);
    // The order of the parts matters: the range needs the new page size, and the position is
    // clamped by the new range. With minimum 0, maximum 100, page 20 and position 90, the range
    // becomes 0 to 80 and the value 80. Without SIF_PAGE the page size of the last call, or the
    // initial 100, is subtracted.
    if (lpScrollInfo->fMask & SIF_PAGE) {
        m_nPageSize = int(lpScrollInfo->nPage);
        pSlider->setPageStep(m_nPageSize);
    }
    if (lpScrollInfo->fMask & SIF_LINESTEP)
        pSlider->setSingleStep(lpScrollInfo->nLineStep);
    if (lpScrollInfo->fMask & SIF_RANGE) {
        pSlider->setRange(lpScrollInfo->nMin, lpScrollInfo->nMax - m_nPageSize);
        RefreshScrollArea();
    }
    if (lpScrollInfo->fMask & SIF_POS)
        pSlider->setValue(lpScrollInfo->nPos);
    return TRUE;
}

void CScrollBar::SetSliderStyle(
    UINT nGroove, UINT nSubPage, UINT nHandle, UINT nHandleHover, UINT nHandleChecked)
{
    if (!m_hWnd)
        return;
    if (auto* pSlider = qobject_cast<QSlider*>(m_hWnd.data()))
        pSlider->setStyleSheet(BuildSliderStyleSheet(
            nGroove, nSubPage, nHandle, nHandleHover, nHandleChecked, pSlider->orientation()));
    else
        m_hWnd->setStyleSheet(QString());
}

void CScrollBar::SetSliderImages(UINT nGroove, UINT nHandle, UINT nPressed, UINT nHover, UINT nDisabled)
{
    auto* pSlider = m_hWnd ? qobject_cast<QSlider*>(m_hWnd.data()) : nullptr;
    if (!pSlider)
        return;
    const QString direction
        = pSlider->orientation() == Qt::Vertical ? QStringLiteral("vertical") : QStringLiteral("horizontal");
    // The builder takes the hover image before the last handle image, so nHover and nPressed
    // change places. The disabled rule comes last because, among style rules of equal weight, the
    // later one wins.
    pSlider->setStyleSheet(
        BuildSliderStyleSheet(nGroove, 0, nHandle, nHover, nPressed, pSlider->orientation())
        + QStringLiteral("QSlider::handle:%1:disabled { image: url(%2); }\n")
              .arg(direction, ImageResourcePath(int(nDisabled))));
}

void CScrollBar::RefreshScrollArea() const
{
    // A scroll area keeps its bars in container widgets, so the area is the bar's grandparent, not
    // its parent.
    QWidget* pParent = m_hWnd ? m_hWnd->parentWidget() : nullptr;
    auto* pArea = pParent ? qobject_cast<QAbstractScrollArea*>(pParent->parentWidget()) : nullptr;
    if (!pArea)
        return;
    // Setting a policy to the value it already has leaves it unchanged but makes a visible area
    // arrange its bars again.
    pArea->setVerticalScrollBarPolicy(pArea->verticalScrollBarPolicy());
    pArea->setHorizontalScrollBarPolicy(pArea->horizontalScrollBarPolicy());
}

} // namespace qm
