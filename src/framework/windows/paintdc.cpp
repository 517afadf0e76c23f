// The paint context of a window in its paint event, and the record of which paint event is under
// way on a widget: the widget side of the device context, which itself paints on any QPainter.
#include "framework/gdi/dc.h"

#include "framework/windows/wnd.h"

#include <QPainter>
#include <QVariant>
#include <QWidget>

namespace qm {

namespace {

// The widget property that names the paint event under way on it.
constexpr char kDcPaintEventProperty[] = "qmPaintEvent";

// The widget of the window that is in its paint event, or null.
QWidget* DcWidgetInPaint(CWnd* pWnd)
{
    if (!pWnd)
        return nullptr;
    for (QWidget* pWidget : { pWnd->GetSafeHwnd(), pWnd->GetChildWidget() }) {
        if (pWidget && pWidget->testAttribute(Qt::WA_WState_InPaintEvent))
            return pWidget;
    }
    return nullptr;
}

QPainter* DcBeginWidgetPainter(QWidget* pWidget)
{
    if (!pWidget)
        return nullptr;
    auto* pPainter = new QPainter();
    if (!pPainter->begin(pWidget)) {
        delete pPainter;
        return nullptr;
    }
    return pPainter;
}

} // namespace

CPaintDC::CPaintDC(CWnd* pWnd)
    : CDC(pWnd, DcBeginWidgetPainter(DcWidgetInPaint(pWnd)),
        CPaintEventScope::CurrentEvent(DcWidgetInPaint(pWnd)))
{
    if (GetOutputPainter())
        MarkPaintContext();
}

CPaintEventScope::CPaintEventScope(QWidget* pWidget, QPaintEvent* pEvent)
    : m_pWidget(pWidget)
{
    if (!pWidget)
        return;
    m_pOuterEvent = CurrentEvent(pWidget);
    pWidget->setProperty(kDcPaintEventProperty, QVariant::fromValue(static_cast<void*>(pEvent)));
}

CPaintEventScope::~CPaintEventScope()
{
    if (m_pWidget)
        m_pWidget->setProperty(kDcPaintEventProperty,
            m_pOuterEvent ? QVariant::fromValue(static_cast<void*>(m_pOuterEvent)) : QVariant());
}

QPaintEvent* CPaintEventScope::CurrentEvent(const QWidget* pWidget)
{
    if (!pWidget)
        return nullptr;
    return static_cast<QPaintEvent*>(pWidget->property(kDcPaintEventProperty).value<void*>());
}

} // namespace qm
