// The look of the MDI child windows: a flat light-grey frame and a title bar with the window
// icon, the title and image buttons. Everything else falls through to the application's style.
#pragma once

#include <QProxyStyle>

class QStyleOptionTitleBar;

namespace qm {

class QMQtWindowStyle : public QProxyStyle
{
public:
    // Title-bar and frame metrics.
    static constexpr int kTitleBarHeight = 28;
    static constexpr int kFrameWidth = 6;

    QMQtWindowStyle();
    ~QMQtWindowStyle() override;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
        const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
        const QWidget* widget = nullptr) const override;

    // Fills the title bar's rectangle with the frame colour.
    virtual void DrawTitleBarBackground(const QStyleOptionTitleBar* option, QPainter* painter) const;
    // The system-menu icon, the label or one button image, in its sub-control rectangle.
    virtual void DrawTitleBarSubControl(SubControl subControl, const QStyleOptionTitleBar* option,
        QPainter* painter, const QWidget* widget) const;

    // Whether a title-bar sub-control shows for the option's sub-controls, window flags and state.
    static bool IsTitleBarSubControlVisible(const QStyleOptionTitleBar* option, SubControl subControl);
    // The width of a title-bar button on a bar of that height.
    static int GetTitleBarButtonWidth(int nTitleBarHeight);

private:
    void DrawWindowFrame(const QStyleOption* option, QPainter* painter) const;
    QRect TitleBarSubControlRect(const QStyleOptionTitleBar* option, SubControl subControl) const;
};

} // namespace qm
