// One page of the main tab bar: a sideways-scrolling row of command buttons with two arrow
// buttons that show while the row is wider than the page.
#pragma once

#include <QWidget>

#include <memory>

class QHBoxLayout;
class QScrollArea;

namespace Ui {
class QMQtBluePageWidget;
}

namespace qm {

class CQMToolBtn;

// The theme images of the arrow buttons.
constexpr int kBluePageLeftArrowImage = 647965;
constexpr int kBluePageRightArrowImage = 647966;

class QMQtBluePageWidget : public QWidget
{
public:
    explicit QMQtBluePageWidget(QWidget* pParent = nullptr);
    ~QMQtBluePageWidget() override;

    // The layout that receives the page's buttons.
    QHBoxLayout* GetButtonLayout() const;
    // The widget inside the scroll area that holds the button layout.
    QWidget* GetScrollContent() const;
    QScrollArea* GetScrollArea() const;
    CQMToolBtn* GetLeftButton() const;
    CQMToolBtn* GetRightButton() const;

private:
    void OnScrollRangeChanged(int nMin, int nMax);
    void ScrollOneStep(bool bRight);

    std::unique_ptr<Ui::QMQtBluePageWidget> m_pForm;
};

} // namespace qm
