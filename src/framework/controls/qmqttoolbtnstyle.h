// The style of the palette and tab-page tool buttons: each button is drawn from four images, one
// per button state, with the current theme's fills and frames.
#pragma once

#include "framework/core/wintypes.h"

#include <QProxyStyle>

class QStyleOptionToolButton;

namespace qm {

class QMQtToolBtnStyle : public QProxyStyle
{
public:
    // The image ids of the states normal, hover, pressed and disabled.
    QMQtToolBtnStyle(UINT nNormalImage, UINT nHoverImage, UINT nPressedImage, UINT nDisabledImage);
    ~QMQtToolBtnStyle() override;

    // Tool buttons are drawn by DrawToolButton (nothing for an option that is not a tool-button
    // option); every other control as without this style.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;

    // Disabled: the disabled image in a frame of ButtonBorderColor. Pressed or checked: filled and
    // framed in the checked colours, the pressed image. Under the mouse: filled and framed in the
    // hover colours, the hover image. Otherwise the normal image in a frame of ButtonBorderColor.
    // Without a current theme only the image is drawn.
    void DrawToolButton(const QStyleOptionToolButton* option, QPainter* painter) const;
    // A one-pixel outline on the outermost pixels of the rectangle.
    void DrawFrame(const QColor& color, const QRect& rect, QPainter* painter) const;
    // The image at the rectangle's top-left corner; nothing for an id without a loadable file.
    void DrawIcon(UINT nImageId, const QRect& rect, QPainter* painter) const;

    UINT GetNormalImage() const { return m_nNormalImage; }
    UINT GetHoverImage() const { return m_nHoverImage; }
    UINT GetPressedImage() const { return m_nPressedImage; }
    UINT GetDisabledImage() const { return m_nDisabledImage; }

private:
    UINT m_nNormalImage;
    UINT m_nHoverImage;
    UINT m_nPressedImage;
    UINT m_nDisabledImage;
};

} // namespace qm
