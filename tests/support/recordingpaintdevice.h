// A paint device that draws nothing and records what a QPainter asks of it: texts with their font
// family and pixel size, lines, rectangles, polygons, ellipses, curves and clip regions, in device
// coordinates. Drawing tests assert on exact glyphs and integer geometry with it instead of pixels.
#pragma once

#include <QColor>
#include <QLineF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QRegion>
#include <QString>

#include <memory>
#include <vector>

namespace qm::test {

struct TRecordedItem
{
    enum Kind { Text, Line, Rect, Polygon, Ellipse, Path, Clip };
    Kind kind;
    QString text; // Text
    QString family;
    int pixelSize = 0;
    QPointF position; // Text: the baseline start
    QLineF line;
    QRectF rect; // Rect, Ellipse, Path (its bounds)
    QPolygonF polygon;
    QRegion clip; // Clip: empty when clipping was switched off
    bool clipOn = false;
    QColor pen;
    QColor brush;
    int penWidth = 0;
};

class CRecordingPaintEngine;

class CRecordingPaintDevice : public QPaintDevice
{
public:
    explicit CRecordingPaintDevice(int nWidth = 2000, int nHeight = 2000);
    ~CRecordingPaintDevice() override;

    QPaintEngine* paintEngine() const override;
    std::vector<TRecordedItem>& Items();
    void Clear();
    // The recorded items of one kind, in order.
    std::vector<TRecordedItem> ItemsOf(TRecordedItem::Kind kind) const;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    std::unique_ptr<CRecordingPaintEngine> m_pEngine;
    int m_nWidth;
    int m_nHeight;
};

} // namespace qm::test
