/*
 * Each size hint raises the remembered width when a wider tab comes along and returns it with the
 * tab's own height; the remembered width never shrinks, even after that tab is gone.
 */
#include "framework/widgets/qmqtbluetabwidget.h"

namespace qm {

QMQtBlueTabBar::QMQtBlueTabBar(QWidget* pParent)
    : QTabBar(pParent)
{
}

QSize QMQtBlueTabBar::tabSizeHint(int nIndex) const
{
    const QSize hint = QTabBar::tabSizeHint(nIndex);
    if (hint.width() > m_nWidestWidth) {
        m_nWidestWidth = hint.width();
        m_nWidestIndex = nIndex;
    }
    return QSize(m_nWidestWidth, hint.height());
}

QMQtBlueTabWidget::QMQtBlueTabWidget(QWidget* pParent)
    : QTabWidget(pParent)
    , m_pTabBar(new QMQtBlueTabBar(this))
{
    m_pTabBar->setObjectName(QStringLiteral("qt_tabwidget_tabbar"));
    m_pTabBar->setDrawBase(false);
    // Qt requires a replacement bar to be set before the first tab is added.
    setTabBar(m_pTabBar);
}

} // namespace qm
