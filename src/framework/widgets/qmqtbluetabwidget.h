// The tab widget of the main tab bar, whose tabs all take the width of the widest tab.
#pragma once

#include <QTabBar>
#include <QTabWidget>

namespace qm {

// A tab bar that gives every tab the width of the widest tab it has hinted so far.
class QMQtBlueTabBar : public QTabBar
{
public:
    explicit QMQtBlueTabBar(QWidget* pParent = nullptr);

    // The widest tab hinted so far: its width and index.
    int GetWidestWidth() const { return m_nWidestWidth; }
    int GetWidestIndex() const { return m_nWidestIndex; }

protected:
    QSize tabSizeHint(int nIndex) const override;

private:
    mutable int m_nWidestWidth = 0;
    mutable int m_nWidestIndex = 0;
};

class QMQtBlueTabWidget : public QTabWidget
{
public:
    // Its tab bar is a QMQtBlueTabBar without a drawn base.
    explicit QMQtBlueTabWidget(QWidget* pParent = nullptr);

    QMQtBlueTabBar* GetBlueTabBar() const { return m_pTabBar; }

private:
    QMQtBlueTabBar* m_pTabBar;
};

} // namespace qm
