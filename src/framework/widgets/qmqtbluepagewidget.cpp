/*
 * Runs a page whose row of buttons scrolls sideways, with an arrow button for each direction. The
 * horizontal scroll bar holds the only scroll state: its range decides whether the arrows show,
 * and a click on an arrow moves it by one step.
 */
#include "framework/widgets/qmqtbluepagewidget.h"

#include "framework/windows/eventguard.h"
#include "ui_qmqtbluepagewidget.h"

#include <QAbstractSlider>
#include <QScrollBar>

namespace qm {

QMQtBluePageWidget::QMQtBluePageWidget(QWidget* pParent)
    : QWidget(pParent)
    , m_pForm(std::make_unique<Ui::QMQtBluePageWidget>())
{
    m_pForm->setupUi(this);
    m_pForm->leftButton->SetIconId(kBluePageLeftArrowImage, false);
    m_pForm->rightButton->SetIconId(kBluePageRightArrowImage, false);
    // The arrows start hidden because rangeChanged comes only on a change, and a row that fits
    // from the start may never cause one.
    m_pForm->leftButton->hide();
    m_pForm->rightButton->hide();

    QScrollBar* pBar = m_pForm->scrollArea->horizontalScrollBar();
    connect(pBar, &QScrollBar::rangeChanged, this,
        GuardedSlot("page scroll range", [this](int nMin, int nMax) { OnScrollRangeChanged(nMin, nMax); }));
    connect(m_pForm->rightButton, &QToolButton::clicked, this,
        GuardedSlot("page scroll", [this] { ScrollOneStep(true); }));
    connect(m_pForm->leftButton, &QToolButton::clicked, this,
        GuardedSlot("page scroll", [this] { ScrollOneStep(false); }));
}

QMQtBluePageWidget::~QMQtBluePageWidget() = default;

QHBoxLayout* QMQtBluePageWidget::GetButtonLayout() const
{
    return m_pForm->horizontalLayout_2;
}

QWidget* QMQtBluePageWidget::GetScrollContent() const
{
    return m_pForm->scrollAreaWidgetContents;
}

QScrollArea* QMQtBluePageWidget::GetScrollArea() const
{
    return m_pForm->scrollArea;
}

CQMToolBtn* QMQtBluePageWidget::GetLeftButton() const
{
    return m_pForm->leftButton;
}

CQMToolBtn* QMQtBluePageWidget::GetRightButton() const
{
    return m_pForm->rightButton;
}

void QMQtBluePageWidget::OnScrollRangeChanged(int nMin, int nMax)
{
    // A row 600 wide in a 500 wide view gives the range 0 to 100 and shows both arrows; one that
    // fits gives 0 to 0 and hides them. Another empty range, such as 5 to 5, leaves them as they
    // are.
    if (nMin < nMax) {
        m_pForm->leftButton->show();
        m_pForm->rightButton->show();
    } else if (nMin == 0 && nMax == 0) {
        m_pForm->leftButton->hide();
        m_pForm->rightButton->hide();
    }
}

void QMQtBluePageWidget::ScrollOneStep(bool bRight)
{
    // The scroll bar keeps its value within its range, so a click at either end moves nothing.
    m_pForm->scrollArea->horizontalScrollBar()->triggerAction(
        bRight ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub);
}

} // namespace qm
