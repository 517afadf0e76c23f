// The look of the framework's flat combo boxes: no frame, a centred label and a small arrow image
// that follows the mouse. Everything else falls through to the application's style.
#pragma once

#include "framework/core/wintypes.h"

#include <QProxyStyle>

namespace qm {

// The theme image of the arrow.
constexpr int kComboBoxArrowImage = 647967;

class QMQtComboBoxStyle : public QProxyStyle
{
public:
    // The arrow image, centred in the arrow sub-control.
    static constexpr int kArrowWidth = 8;
    static constexpr int kArrowHeight = 6;

    // Reads the arrow images of the current theme (none without a theme); a later theme change
    // does not reach this style.
    QMQtComboBoxStyle();
    ~QMQtComboBoxStyle() override;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
        const QWidget* widget = nullptr) const override;

    // The image ids of the states normal, mouse over, pressed and disabled.
    UINT GetArrowImage(int nState) const { return nState >= 0 && nState < 4 ? m_arrowImages[nState] : 0; }

private:
    void DrawArrow(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const;

    UINT m_arrowImages[4] = {};
};

} // namespace qm
