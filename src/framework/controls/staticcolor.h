// QMQtStaticColor, a frame that shows a plain colour, and CStaticColor, the static-control wrapper
// through which dialogs set that colour.
#pragma once

#include "framework/controls/static.h"

#include <QFrame>

namespace qm {

class QMQtStaticColor : public QFrame
{
    Q_OBJECT
public:
    explicit QMQtStaticColor(QWidget* pParent = nullptr);
    ~QMQtStaticColor() override;
};

class CStaticColor : public CStatic
{
    DECLARE_DYNAMIC(CStaticColor)
public:
    CStaticColor();
    ~CStaticColor() override;

    // Fills the frame with the colour (0x00BBGGRR).
    void SetColor(COLORREF color);
};

} // namespace qm
