/*
 * Turns the calls a QPainter makes on its paint engine into a list of items. The engine keeps the
 * latest pen, brush and transform from updateState; each draw call starts an item from them
 * through Item(), maps its geometry to device coordinates and appends it. Clip changes join the
 * same list, so its order is the order of the calls. The device owns one engine and gives it to
 * each painter, so items gather across painters until Clear is called.
 */
#include "recordingpaintdevice.h"

#include <QPaintEngineState>
#include <QPainter>
#include <QTextItem>

namespace qm::test {

class CRecordingPaintEngine : public QPaintEngine
{
public:
    // Claiming all features keeps QPainter from emulating them: shapes arrive in logical
    // coordinates with the transform in the state, and the engine has to map them itself.
    CRecordingPaintEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    // A false here would make QPainter::begin fail.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& state) override
    {
        // Only the parts flagged dirty are taken over; the others keep their values from earlier
        // calls.
        if (state.state() & QPaintEngine::DirtyPen)
            m_pen = state.pen();
        if (state.state() & QPaintEngine::DirtyBrush)
            m_brush = state.brush();
        if (state.state() & QPaintEngine::DirtyTransform)
            m_transform = state.transform();
        // A clip change is an item of its own, placed before the drawing it affects.
        if (state.state() & (QPaintEngine::DirtyClipRegion | QPaintEngine::DirtyClipEnabled)) {
            TRecordedItem item = Item(TRecordedItem::Clip);
            item.clipOn = state.isClipEnabled() && state.clipOperation() != Qt::NoClip;
            if (item.clipOn)
                item.clip = state.clipRegion();
            items.push_back(item);
        }
    }

    void drawTextItem(const QPointF& p, const QTextItem& textItem) override
    {
        TRecordedItem item = Item(TRecordedItem::Text);
        item.text = textItem.text();
        item.family = textItem.font().family();
        // A font set in points has a pixel size of -1. It is converted at the 96 dpi that metric()
        // reports: 12 pt gives 16 pixels.
        item.pixelSize = textItem.font().pixelSize() > 0 ? textItem.font().pixelSize()
                                                         : qRound(textItem.font().pointSizeF() * 96.0 / 72.0);
        item.position = Transformed(p);
        items.push_back(item);
    }
    void drawLines(const QLineF* lines, int lineCount) override
    {
        for (int i = 0; i < lineCount; ++i) {
            TRecordedItem item = Item(TRecordedItem::Line);
            item.line = QLineF(Transformed(lines[i].p1()), Transformed(lines[i].p2()));
            items.push_back(item);
        }
    }
    void drawRects(const QRectF* rects, int rectCount) override
    {
        for (int i = 0; i < rectCount; ++i) {
            TRecordedItem item = Item(TRecordedItem::Rect);
            // mapRect gives the bounding box: a 10 by 20 rectangle turned by 90 degrees is
            // recorded as 20 by 10.
            item.rect = m_transform.mapRect(rects[i]);
            items.push_back(item);
        }
    }
    void drawEllipse(const QRectF& r) override
    {
        TRecordedItem item = Item(TRecordedItem::Ellipse);
        item.rect = m_transform.mapRect(r);
        items.push_back(item);
    }
    void drawPolygon(const QPointF* points, int pointCount, PolygonDrawMode mode) override
    {
        // An open polyline counts as a Line that also keeps its points in polygon. Its line joins
        // only the ends: (0,0), (5,5), (10,0) gives (0,0) to (10,0).
        TRecordedItem item = Item(mode == PolylineMode ? TRecordedItem::Line : TRecordedItem::Polygon);
        for (int i = 0; i < pointCount; ++i)
            item.polygon << Transformed(points[i]);
        // first() and last() must not be called on an empty polygon.
        if (mode == PolylineMode && pointCount >= 2)
            item.line = QLineF(item.polygon.first(), item.polygon.last());
        items.push_back(item);
    }
    void drawPath(const QPainterPath& path) override
    {
        TRecordedItem item = Item(TRecordedItem::Path);
        // The path is mapped before its bounds are taken, which is tighter under a rotation than
        // mapping the bounds.
        item.rect = m_transform.map(path).boundingRect();
        items.push_back(item);
    }
    void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override
    {
        // A pixmap leaves only its target area, under the kind Rect, so ItemsOf(Rect) returns it
        // among the drawn rectangles.
        TRecordedItem item = Item(TRecordedItem::Rect);
        item.rect = m_transform.mapRect(r);
        items.push_back(item);
    }
    void drawImage(const QRectF& r, const QImage&, const QRectF&, Qt::ImageConversionFlags) override
    {
        // The pixmap is ignored there, so an empty one will do.
        drawPixmap(r, QPixmap(), QRectF());
    }

    std::vector<TRecordedItem> items;

private:
    TRecordedItem Item(TRecordedItem::Kind kind) const
    {
        TRecordedItem item;
        item.kind = kind;
        item.pen = m_pen.color();
        item.penWidth = m_pen.width();
        // A brush without a style still has a colour, so an invalid QColor marks the unfilled
        // case.
        item.brush = m_brush.style() == Qt::NoBrush ? QColor() : m_brush.color();
        return item;
    }
    QPointF Transformed(const QPointF& p) const { return m_transform.map(p); }

    QPen m_pen;
    QBrush m_brush;
    QTransform m_transform;
};

CRecordingPaintDevice::CRecordingPaintDevice(int nWidth, int nHeight)
    : m_pEngine(std::make_unique<CRecordingPaintEngine>())
    , m_nWidth(nWidth)
    , m_nHeight(nHeight)
{
}

// Defined here because unique_ptr needs the complete engine type to delete it, and the header only
// declares it.
CRecordingPaintDevice::~CRecordingPaintDevice() = default;

QPaintEngine* CRecordingPaintDevice::paintEngine() const
{
    return m_pEngine.get();
}

// This is the live list: later drawing appends to it, which may invalidate references to its
// elements. ItemsOf returns copies instead.
std::vector<TRecordedItem>& CRecordingPaintDevice::Items()
{
    return m_pEngine->items;
}

void CRecordingPaintDevice::Clear()
{
    m_pEngine->items.clear();
}

std::vector<TRecordedItem> CRecordingPaintDevice::ItemsOf(TRecordedItem::Kind kind) const
{
    std::vector<TRecordedItem> result;
    for (const TRecordedItem& item : m_pEngine->items)
        if (item.kind == kind)
            result.push_back(item);
    return result;
}

int CRecordingPaintDevice::metric(PaintDeviceMetric metric) const
{
    switch (metric) {
    case PdmWidth:
        return m_nWidth;
    case PdmHeight:
        return m_nHeight;
    case PdmWidthMM:
        // 25.4 mm per inch at 96 dpi in integers, to agree with the dpi below: 2000 pixels give
        // 529 mm.
        return m_nWidth * 254 / 960;
    case PdmHeightMM:
        return m_nHeight * 254 / 960;
    case PdmNumColors:
        return 0x7FFFFFFF;
    case PdmDepth:
        return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return 96;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        // The ratio 1 in Qt's fixed-point form, where the scale itself stands for one.
        return int(QPaintDevice::devicePixelRatioFScale());
    default:
        return 0;
    }
}

} // namespace qm::test
