#include "framework/gdi/dc.h"

#include "framework/core/afxstr.h"
#include "framework/gdi/bitmap.h"
#include "framework/gdi/brush.h"
#include "framework/gdi/colorref.h"
#include "framework/gdi/font.h"
#include "framework/gdi/imagepainter.h"
#include "framework/gdi/pen.h"
#include "framework/winapi/notimplemented.h"

#include <QFontMetrics>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace qm {

namespace {

// Constant-initialised: windows install it while other statics are still being made.
DcWindowAccess g_dcWindowAccess = { nullptr, nullptr };

void DcWindowClientRect(const CWnd* pWnd, CRect* pRect)
{
    if (g_dcWindowAccess.pfnClientRect)
        g_dcWindowAccess.pfnClientRect(pWnd, pRect);
    else
        pRect->SetRectEmpty();
}

std::vector<CDC*>& DcWindowContexts(const CWnd* pWnd)
{
    if (g_dcWindowAccess.pfnLiveContexts)
        return g_dcWindowAccess.pfnLiveContexts(pWnd);
    // Without the window layer there are no windows to keep lists for.
    static thread_local std::vector<CDC*> s_none;
    s_none.clear();
    return s_none;
}

} // namespace

void SetDcWindowAccess(const DcWindowAccess& access)
{
    g_dcWindowAccess = access;
}

namespace {

// The live contexts in creation order, for finding a painter's context. Contexts are made on
// any thread (pages are drawn off the GUI thread too), so the list has a lock.
struct DcLiveContexts
{
    std::mutex mutex;
    std::vector<CDC*> list;
};

DcLiveContexts& DcLiveList()
{
    static auto* contexts = new DcLiveContexts();
    return *contexts;
}

void DcRegister(CDC* pDC)
{
    DcLiveContexts& live = DcLiveList();
    std::lock_guard<std::mutex> lock(live.mutex);
    live.list.push_back(pDC);
}

// The font every new context selects: "Geneva", 10 pixels.
CFont& DcDefaultFont()
{
    // Made once, also when the first contexts appear on several threads at a time.
    static CFont* font = [] {
        auto* pFont = new CFont();
        pFont->CreateFont(10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "Geneva");
        return pFont;
    }();
    return *font;
}

// The widget property that names the paint event under way on it.

// A brush that leaves the pixels alone: none, or solid and fully transparent. Under raster modes
// a transparent fill would still combine with the pixels, so such brushes fill nothing.
bool DcBrushFills(const QBrush& brush)
{
    if (brush.style() == Qt::NoBrush)
        return false;
    return !(brush.style() == Qt::SolidPattern && brush.color().alpha() == 0);
}

QPainter::CompositionMode DcCompositionOf(int nMode)
{
    switch (nMode) {
    case R2_BLACK:
        return QPainter::RasterOp_ClearDestination;
    case R2_NOTMERGEPEN:
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case R2_MASKNOTPEN:
        return QPainter::RasterOp_NotSourceAndDestination;
    case R2_NOTCOPYPEN:
        return QPainter::RasterOp_NotSource;
    case R2_MASKPENNOT:
        return QPainter::RasterOp_SourceAndNotDestination;
    case R2_NOT:
        return QPainter::RasterOp_NotDestination;
    case R2_XORPEN:
        return QPainter::RasterOp_SourceXorDestination;
    case R2_NOTMASKPEN:
        return QPainter::RasterOp_NotSourceOrNotDestination;
    case R2_MASKPEN:
        return QPainter::RasterOp_SourceAndDestination;
    case R2_NOTXORPEN:
        return QPainter::RasterOp_NotSourceXorDestination;
    case R2_NOP:
        return QPainter::CompositionMode_Destination;
    case R2_MERGENOTPEN:
        return QPainter::RasterOp_NotSourceOrDestination;
    case R2_MERGEPENNOT:
        return QPainter::RasterOp_SourceOrNotDestination;
    case R2_MERGEPEN:
        return QPainter::RasterOp_SourceOrDestination;
    case R2_WHITE:
        return QPainter::RasterOp_SetDestination;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

// L, T, W, H of the box of two corners: the top-left corner after the origin and the size less
// one pixel (outlines run through pixel centres, so they cover the corners' whole pixels).
struct DcBox
{
    int l;
    int t;
    int w;
    int h;
};

DcBox DcBoxOf(int x1, int y1, int x2, int y2, CPoint origin)
{
    return { std::min(x1, x2) + origin.x, std::min(y1, y2) + origin.y, std::abs(x2 - x1) - 1,
        std::abs(y2 - y1) - 1 };
}

QPointF DcCentre(int x, int y)
{
    return QPointF(x + 0.5, y + 0.5);
}

// Restores the painter's brush when a shape had to be drawn without its transparent one.
class DcBrushGuard
{
public:
    explicit DcBrushGuard(QPainter* pPainter)
        : m_pPainter(pPainter)
    {
        if (!DcBrushFills(pPainter->brush())) {
            m_saved = pPainter->brush();
            m_bSwapped = true;
            pPainter->setBrush(Qt::NoBrush);
        }
    }
    ~DcBrushGuard()
    {
        if (m_bSwapped)
            m_pPainter->setBrush(m_saved);
    }
    DcBrushGuard(const DcBrushGuard&) = delete;
    DcBrushGuard& operator=(const DcBrushGuard&) = delete;

private:
    QPainter* m_pPainter;
    QBrush m_saved;
    bool m_bSwapped = false;
};

// Bounds of the width scale of a font with a character width: a bogus width must not blow glyphs
// up to absurd sizes.
constexpr float kDcMinTextScale = 0.01f;
constexpr float kDcMaxTextScale = 100.0f;

// Text sets its pen and brush for every call: only a change reaches the painter.
void DcUseSolidPen(QPainter* pPainter, const QColor& color)
{
    const QPen& pen = pPainter->pen();
    if (pen.style() != Qt::SolidLine || pen.widthF() != 0 || pen.brush().style() != Qt::SolidPattern
        || pen.color() != color)
        pPainter->setPen(QPen(color, 0));
}

void DcUseSolidBrush(QPainter* pPainter, const QColor& color)
{
    const QBrush& brush = pPainter->brush();
    if (brush.style() != Qt::SolidPattern || brush.color() != color)
        pPainter->setBrush(QBrush(color, Qt::SolidPattern));
}

void DcFill(QPainter* pPainter, const QRect& rect)
{
    if (DcBrushFills(pPainter->brush()))
        pPainter->fillRect(rect, pPainter->brush());
}

} // namespace

IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CPreviewDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)

// --- Construction ------------------------------------------------------------------------------

CDC::CDC()
{
    m_pFont = &DcDefaultFont();
    DcRegister(this);
}

CDC::CDC(CWnd* pWnd, QPainter* pPainter, void* pPaintEvent)
    : m_pOutput(pPainter)
    , m_pPaintEvent(pPaintEvent)
    , m_pWnd(pWnd)
{
    m_pFont = &DcDefaultFont();
    if (QPainter* pActive = Painter()) {
        QColor color = pActive->brush().color();
        color.setAlpha(0);
        pActive->setBrush(QBrush(color, Qt::SolidPattern));
    }
    if (pWnd) {
        CRect client;
        DcWindowClientRect(pWnd, &client);
        m_clipRgn.CreateRectRgn(client.left, client.top, client.right, client.bottom);
        m_clipRgn.SetNullRegion(true);
        ApplyClip(&m_clipRgn);
        DcWindowContexts(pWnd).push_back(this);
    }
    DcRegister(this);
}

CDC::~CDC()
{
    DestroyOutput();
    if (m_pWnd) {
        std::vector<CDC*>& contexts = DcWindowContexts(m_pWnd);
        contexts.erase(std::remove(contexts.begin(), contexts.end(), this), contexts.end());
    }
    DcLiveContexts& live = DcLiveList();
    std::lock_guard<std::mutex> lock(live.mutex);
    live.list.erase(std::remove(live.list.begin(), live.list.end(), this), live.list.end());
}

void CDC::DestroyOutput()
{
    if (m_pOutput && m_bClipSaved && m_pOutput->isActive())
        m_pOutput->restore();
    m_bClipSaved = false;
    ReleaseAttribDC();
    if (m_bMemory) {
        EndMemoryPainter();
    } else {
        delete m_pOutput;
        m_pOutput = nullptr;
    }
    m_pOwnedDevice.reset();
}

void CDC::EndMemoryPainter()
{
    EndImagePainter(m_pOutput);
    m_pOutput = nullptr;
    m_pMemoryBuffer.reset();
    m_bMemory = false;
}

CDC* CDC::FromHandle(QPainter* pPainter)
{
    DcLiveContexts& live = DcLiveList();
    std::lock_guard<std::mutex> lock(live.mutex);
    for (CDC* pDC : live.list) {
        if (pDC->m_pOutput == pPainter)
            return pDC;
    }
    return nullptr;
}

CDC* CDC::FindPaintDC(const CWnd* pWnd)
{
    if (!pWnd)
        return nullptr;
    for (CDC* pDC : DcWindowContexts(pWnd)) {
        if (pDC->IsPaintContext() && pDC->Painter())
            return pDC;
    }
    return nullptr;
}

void CDC::ForgetWindow(CWnd* pWnd)
{
    if (!pWnd)
        return;
    std::vector<CDC*>& contexts = DcWindowContexts(pWnd);
    for (CDC* pDC : contexts)
        pDC->m_pWnd = nullptr;
    contexts.clear();
}

CDC* CDC::CreateScratchDC(CWnd* pWnd)
{
    auto* pDC = new CDC(pWnd, nullptr);
    pDC->PaintOnOwnDevice(std::make_unique<QPixmap>(1, 1));
    if (!pDC->Painter()) {
        delete pDC;
        return nullptr;
    }
    return pDC;
}

void CDC::PaintOnOwnDevice(std::unique_ptr<QPaintDevice> pDevice)
{
    if (!pDevice)
        return;
    if (auto* pPixmap = dynamic_cast<QPixmap*>(pDevice.get()))
        pPixmap->fill(Qt::transparent);
    auto* pPainter = new QPainter();
    if (!pPainter->begin(pDevice.get())) {
        delete pPainter;
        return;
    }
    DestroyOutput();
    m_pOwnedDevice = std::move(pDevice);
    m_pOutput = pPainter;
    QColor color = pPainter->brush().color();
    color.setAlpha(0);
    pPainter->setBrush(QBrush(color, Qt::SolidPattern));
}

const QPaintDevice* CDC::MeasureDevice() const
{
    return m_pOutput ? m_pOutput->device() : nullptr;
}

// --- Painters ------------------------------------------------------------------------------------

BOOL CDC::Attach(QPainter* pPainter)
{
    if (!pPainter)
        return FALSE;
    m_pOutput = pPainter;
    SetAttribDC(pPainter);
    return TRUE;
}

QPainter* CDC::Detach()
{
    QPainter* pPainter = m_pOutput;
    if (m_bClipSaved && pPainter && pPainter->isActive())
        pPainter->restore();
    m_bClipSaved = false;
    ReleaseAttribDC();
    m_pOutput = nullptr;
    return pPainter;
}

BOOL CDC::DeleteDC()
{
    if (!m_pOutput)
        return FALSE;
    DestroyOutput();
    return TRUE;
}

void CDC::SetOutputDC(QPainter* pPainter)
{
    m_pOutput = pPainter;
}

void CDC::SetAttribDC(QPainter* pPainter)
{
    m_pAttrib = pPainter;
}

void CDC::ReleaseOutputDC()
{
    m_pOutput = nullptr;
}

void CDC::ReleaseAttribDC()
{
    m_pAttrib = nullptr;
}

BOOL CDC::SelectBitmapBuffer(CBitmap* pBitmap)
{
    if (!pBitmap || !pBitmap->GetBufferBits())
        return FALSE;
    QPainter* pPainter
        = BeginImagePainter(pBitmap->GetBufferBits(), pBitmap->GetBufferWidth(), pBitmap->GetBufferHeight());
    if (!pPainter)
        return FALSE;
    // A painter this context made over an earlier buffer ends here; any other one is left to
    // whoever lent it.
    if (m_bMemory)
        EndMemoryPainter();
    m_bClipSaved = false;
    m_pMemoryBuffer = pBitmap->GetSharedBuffer();
    m_pOutput = pPainter;
    m_bMemory = true;
    ApplyRasterMode(pPainter);
    return TRUE;
}

// --- Attributes ----------------------------------------------------------------------------------

COLORREF CDC::SetTextColor(COLORREF crColor)
{
    return std::exchange(m_crText, crColor);
}

COLORREF CDC::SetBkColor(COLORREF crColor)
{
    return std::exchange(m_crBk, crColor);
}

int CDC::SetBkMode(int nBkMode)
{
    return std::exchange(m_nBkMode, nBkMode);
}

UINT CDC::SetTextAlign(UINT nFlags)
{
    return std::exchange(m_nTextAlign, nFlags);
}

CPen* CDC::SelectObject(CPen* pPen)
{
    return std::exchange(m_pPen, pPen);
}

CBrush* CDC::SelectObject(CBrush* pBrush)
{
    return std::exchange(m_pBrush, pBrush);
}

CFont* CDC::SelectObject(CFont* pFont)
{
    return std::exchange(m_pFont, pFont);
}

CBitmap* CDC::SelectObject(CBitmap*)
{
    return nullptr;
}

void CDC::ApplyRasterMode(QPainter* pPainter) const
{
    if (!pPainter || !pPainter->isActive())
        return;
    const bool bRaster
        = pPainter->paintEngine() && pPainter->paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
    if (bRaster || m_nROP2 == R2_COPYPEN)
        pPainter->setCompositionMode(DcCompositionOf(m_nROP2));
}

// Every binary raster mode the paint engine offers, not only inversion, and the previous mode as
// the result: the editors' rubber bands and the score's highlight draw with XOR and NOT-XOR pens
// and put the former mode back afterwards. Only an engine without raster modes gets the warning.
int CDC::SetROP2(int nDrawMode)
{
    if (nDrawMode < R2_BLACK || nDrawMode > R2_WHITE)
        return 0;
    QPainter* pPainter = Painter();
    const bool bRaster = pPainter && pPainter->paintEngine()
        && pPainter->paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
    if (pPainter && !bRaster && nDrawMode != R2_COPYPEN)
        QM_NOT_IMPLEMENTED_WARN_TAGS("SetROP2::Mode");
    const int previous = std::exchange(m_nROP2, nDrawMode);
    ApplyRasterMode(pPainter);
    return previous;
}

void CDC::SetOpaqueBrush()
{
    if (QPainter* pPainter = Painter()) {
        QColor color = pPainter->brush().color();
        color.setAlpha(255);
        pPainter->setBrush(QBrush(color, Qt::SolidPattern));
    }
}

void CDC::SetTransparentBrush()
{
    if (QPainter* pPainter = Painter()) {
        QColor color = pPainter->brush().color();
        color.setAlpha(0);
        pPainter->setBrush(QBrush(color, Qt::SolidPattern));
    }
}

int CDC::GetDeviceCaps(int nIndex) const
{
    const QPaintDevice* pDevice = MeasureDevice();
    if (!pDevice)
        return 0;
    if (nIndex == LOGPIXELSX)
        return pDevice->logicalDpiX();
    if (nIndex == LOGPIXELSY)
        return pDevice->logicalDpiY();
    return 0;
}

int CDC::SaveDC()
{
    return 0;
}

BOOL CDC::RestoreDC(int)
{
    return FALSE;
}

CGdiObject* CDC::SelectStockObject(int)
{
    return nullptr;
}

int CDC::SetMapMode(int)
{
    return 0;
}

CSize CDC::SetViewportExt(int, int)
{
    return CSize();
}

CSize CDC::SetViewportExt(SIZE size)
{
    return SetViewportExt(size.cx, size.cy);
}

CSize CDC::ScaleViewportExt(int, int, int, int)
{
    return CSize();
}

CSize CDC::SetWindowExt(int, int)
{
    return CSize();
}

CSize CDC::SetWindowExt(SIZE size)
{
    return SetWindowExt(size.cx, size.cy);
}

CSize CDC::ScaleWindowExt(int, int, int, int)
{
    return CSize();
}

BOOL CDC::CreateCompatibleDC(CDC*)
{
    return FALSE;
}

BOOL CDC::BitBlt(int, int, int, int, CDC*, int, int, DWORD)
{
    return FALSE;
}

// --- Viewport origin -----------------------------------------------------------------------------

CPoint CDC::SetViewportOrg(int x, int y)
{
    return std::exchange(m_viewportOrg, CPoint(x, y));
}

CPoint CDC::OffsetViewportOrg(int nWidth, int nHeight)
{
    return std::exchange(m_viewportOrg, CPoint(m_viewportOrg.x + nWidth, m_viewportOrg.y + nHeight));
}

// --- Clipping ------------------------------------------------------------------------------------

int CDC::SelectClipRgn(CRgn* pRgn)
{
    if (pRgn) {
        m_clipRgn.CopyRgn(pRgn);
        m_clipRgn.SetNullRegion(false);
    } else {
        if (m_pWnd) {
            CRect client;
            DcWindowClientRect(m_pWnd, &client);
            m_clipRgn.CreateRectRgn(client.left, client.top, client.right, client.bottom);
        }
        m_clipRgn.SetNullRegion(true);
    }
    ApplyClip(&m_clipRgn);
    return 1;
}

int CDC::IntersectClipRect(int x1, int y1, int x2, int y2)
{
    // Without a window an unclipped context has no box to intersect with: the rectangle itself
    // becomes the clip.
    if (m_clipRgn.IsNullRegion() && !m_pWnd)
        m_clipRgn.CreateRectRgn(x1, y1, x2, y2);
    m_clipRgn.IntersectRect(CRect(x1, y1, x2, y2));
    ApplyClip(&m_clipRgn);
    return 1;
}

int CDC::IntersectClipRect(LPCRECT lpRect)
{
    if (!lpRect)
        return 0;
    return IntersectClipRect(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
}

int CDC::GetClipBox(LPRECT lpRect) const
{
    return m_clipRgn.GetRgnBox(lpRect);
}

BOOL CDC::PtVisible(int, int) const
{
    return FALSE;
}

BOOL CDC::RectVisible(LPCRECT) const
{
    return FALSE;
}

void CDC::ApplyClip(const CRgn* pRgn)
{
    QPainter* pPainter = Painter();
    if (!pPainter)
        return;
    if (m_bClipSaved) {
        pPainter->restore();
        m_bClipSaved = false;
        // The raster mode belongs to the context, not to the painter state the restore brought
        // back.
        ApplyRasterMode(pPainter);
    }
    if (!pRgn || pRgn->IsNullRegion())
        return;
    pPainter->save();
    m_bClipSaved = true;
    pPainter->setClipping(true);
    if (pRgn->GetRects().empty())
        pPainter->setClipRect(pRgn->GetBox().ToQRect(), Qt::ReplaceClip);
    else
        pPainter->setClipRegion(pRgn->ToQRegion(), Qt::ReplaceClip);
}

// --- Drawing -------------------------------------------------------------------------------------

void CDC::UsePen(QPainter* pPainter) const
{
    if (m_pPen)
        pPainter->setPen(m_pPen->GetQPen());
}

void CDC::UseBrush(QPainter* pPainter) const
{
    if (m_pBrush)
        pPainter->setBrush(m_pBrush->GetQBrush());
}

CPoint CDC::MoveTo(int x, int y)
{
    const CPoint previous = m_currentPos;
    m_currentPos = CPoint(x + m_viewportOrg.x, y + m_viewportOrg.y);
    return previous;
}

BOOL CDC::LineTo(int x, int y)
{
    QPainter* pPainter = Painter();
    if (!pPainter)
        return FALSE;
    UsePen(pPainter);
    const CPoint end(x + m_viewportOrg.x, y + m_viewportOrg.y);
    pPainter->drawLine(DcCentre(m_currentPos.x, m_currentPos.y), DcCentre(end.x, end.y));
    m_currentPos = end;
    return TRUE;
}

BOOL CDC::Rectangle(int x1, int y1, int x2, int y2)
{
    QPainter* pPainter = Painter();
    if (!pPainter)
        return FALSE;
    UseBrush(pPainter);
    const DcBox box = DcBoxOf(x1, y1, x2, y2, m_viewportOrg);
    if (box.w < 0 || box.h < 0)
        return TRUE;
    DcFill(pPainter, QRect(box.l, box.t, box.w, box.h));
    if (m_pPen && m_pPen->GetStyle() == PS_NULL)
        return TRUE;
    const QPen previousPen = pPainter->pen();
    pPainter->setPen(m_pPen ? m_pPen->GetQPen() : QPen(Qt::black, 0));
    const QBrush previousBrush = pPainter->brush();
    pPainter->setBrush(Qt::NoBrush);
    pPainter->drawRect(QRectF(box.l + 0.5, box.t + 0.5, box.w, box.h));
    pPainter->setBrush(previousBrush);
    if (!m_pPen)
        pPainter->setPen(previousPen);
    return TRUE;
}

BOOL CDC::Rectangle(LPCRECT lpRect)
{
    if (!lpRect)
        return FALSE;
    return Rectangle(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
}

BOOL CDC::Ellipse(int x1, int y1, int x2, int y2)
{
    QPainter* pPainter = Painter();
    if (!pPainter)
        return FALSE;
    UsePen(pPainter);
    UseBrush(pPainter);
    const DcBox box = DcBoxOf(x1, y1, x2, y2, m_viewportOrg);
    if (box.w < 0 || box.h < 0)
        return TRUE;
    const DcBrushGuard guard(pPainter);
    pPainter->drawEllipse(QRectF(box.l + 0.5, box.t + 0.5, box.w, box.h));
    return TRUE;
}

BOOL CDC::Ellipse(LPCRECT lpRect)
{
    if (!lpRect)
        return FALSE;
    return Ellipse(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
}

void CDC::FrameRect(LPCRECT lpRect, CBrush* pBrush)
{
    QPainter* pPainter = Painter();
    if (!pPainter || !lpRect || !pBrush)
        return;
    const DcBox box = DcBoxOf(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom, m_viewportOrg);
    if (box.w < 0 || box.h < 0)
        return;
    pPainter->save();
    pPainter->setPen(QPen(pBrush->GetQBrush(), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    pPainter->setBrush(Qt::NoBrush);
    pPainter->drawRect(QRectF(box.l + 0.5, box.t + 0.5, box.w, box.h));
    pPainter->restore();
}

void CDC::FillRect(LPCRECT lpRect, CBrush* pBrush)
{
    QPainter* pPainter = Painter();
    if (!pPainter || !lpRect)
        return;
    if (pBrush)
        pPainter->setBrush(pBrush->GetQBrush());
    DcFill(pPainter,
        QRect(lpRect->left + m_viewportOrg.x, lpRect->top + m_viewportOrg.y, lpRect->right - lpRect->left,
            lpRect->bottom - lpRect->top));
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF crColor)
{
    QPainter* pPainter = Painter();
    if (!pPainter)
        return;
    pPainter->setBrush(QBrush(ColorRefToQColor(crColor), Qt::SolidPattern));
    // Whole pixels from (x, y): a fill at pixel centres would land one pixel right and down.
    DcFill(pPainter, QRect(x + m_viewportOrg.x, y + m_viewportOrg.y, cx, cy));
}

void CDC::FillSolidRect(LPCRECT lpRect, COLORREF crColor)
{
    if (lpRect)
        FillSolidRect(
            lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, crColor);
}

BOOL CDC::PatBlt(int x, int y, int nWidth, int nHeight, DWORD)
{
    QPainter* pPainter = Painter();
    if (!pPainter)
        return FALSE;
    UseBrush(pPainter);
    DcFill(pPainter, QRect(x + m_viewportOrg.x, y + m_viewportOrg.y, nWidth, nHeight));
    return TRUE;
}

BOOL CDC::Polygon(const POINT* lpPoints, int nCount)
{
    QPainter* pPainter = Painter();
    if (!pPainter || !lpPoints || nCount <= 0)
        return FALSE;
    UsePen(pPainter);
    UseBrush(pPainter);
    QPolygon polygon(nCount);
    for (int i = 0; i < nCount; ++i)
        polygon.setPoint(i, lpPoints[i].x + m_viewportOrg.x, lpPoints[i].y + m_viewportOrg.y);
    const DcBrushGuard guard(pPainter);
    pPainter->drawPolygon(polygon, Qt::OddEvenFill);
    return TRUE;
}

BOOL CDC::PolyBezier(const POINT* lpPoints, int nCount)
{
    QPainter* pPainter = Painter();
    // A cubic curve needs four points; fewer would read past the caller's array.
    if (!pPainter || !lpPoints || nCount < 4)
        return FALSE;
    UsePen(pPainter);
    auto at = [this, lpPoints](int i) {
        return QPointF(lpPoints[i].x + m_viewportOrg.x, lpPoints[i].y + m_viewportOrg.y);
    };
    QPainterPath path(at(0) + QPointF(0.5, 0.5));
    path.cubicTo(at(1), at(2), at(3));
    pPainter->save();
    pPainter->setBrush(Qt::NoBrush);
    pPainter->drawPath(path);
    pPainter->restore();
    return TRUE;
}

void CDC::DrawBitmap(LPCRECT lpDst, CBitmap* pBitmap, LPCRECT lpSrc)
{
    QPainter* pPainter = Painter();
    if (!pPainter || !lpDst || !pBitmap || !pBitmap->GetPixmap())
        return;
    const QPixmap& pixmap = *pBitmap->GetPixmap();
    const bool bWhole
        = !lpSrc || (lpSrc->left == 0 && lpSrc->top == 0 && lpSrc->right == 0 && lpSrc->bottom == 0);
    const QRect source = bWhole ? pixmap.rect() : CRect(*lpSrc).ToQRect();
    pPainter->drawPixmap(CRect(*lpDst).ToQRect(), pixmap, source);
}

void CDC::DrawSelectionRect(LPCRECT lpRect)
{
    QPainter* pPainter = Painter();
    if (!pPainter || !lpRect)
        return;
    const CRect rect(*lpRect);
    const double x = rect.left + m_viewportOrg.x + 0.5;
    const double y = rect.top + m_viewportOrg.y + 0.5;
    pPainter->setBrush(QBrush(QColor(127, 127, 255, 51), Qt::SolidPattern));
    pPainter->fillRect(QRectF(x, y, rect.Width(), rect.Height()), pPainter->brush());
    pPainter->setPen(QPen(QColor(127, 127, 255, 229), 2));
    pPainter->setBrush(Qt::NoBrush);
    pPainter->drawRect(QRectF(x, y, rect.Width() - 1, rect.Height() - 1));
}

// --- Text ----------------------------------------------------------------------------------------

void CDC::DrawTextAt(QPainter* pPainter, float x, float y, const QString& text, float fScale, int nTextWidth)
{
    const int orientation = m_pFont ? m_pFont->GetLogFontRecord().lfOrientation : 0;
    const bool bSymbol = m_pFont && m_pFont->IsSymbolFont();
    if (m_pFont && !bSymbol && orientation != 0 && orientation != 900)
        return;

    // The font stays on the painter for the next text (setting a font costs more than drawing a
    // glyph); the transform is put back by hand, which is cheaper than a save and restore.
    const QTransform previousTransform = pPainter->worldTransform();
    if (m_pFont) {
        // Set only when the painter's font is not the one this context set last for the same
        // QFont: comparing fonts field by field would cost nearly as much as setting one.
        const QFont& font = m_pFont->GetQFont(pPainter->device());
        if (!pPainter->font().isCopyOf(m_textFontOnPainter) || !font.isCopyOf(m_textFontRequested)) {
            pPainter->setFont(font);
            m_textFontRequested = font;
            m_textFontOnPainter = pPainter->font();
        }
    }
    QPointF at(x, y);
    bool bTransformed = false;
    if (m_pFont && !bSymbol) {
        if (orientation == 900) {
            pPainter->scale(fScale, 1);
            pPainter->rotate(-90);
            pPainter->translate(-y, x / fScale);
            at = QPointF(0, 0);
            bTransformed = true;
        } else if (fScale != 1.0f) {
            pPainter->scale(fScale, 1);
            at = QPointF(int(x / fScale), y);
            bTransformed = true;
        } else {
            at = QPointF(int(x), y);
        }
    }
    // An opaque background mode fills the text's box with the background colour, as list and
    // status texts drawn over older text need; the transparent mode leaves the pixels.
    if (m_nBkMode == OPAQUE) {
        const QFontMetrics metrics(pPainter->font(), pPainter->device());
        const int width = nTextWidth >= 0 ? nTextWidth : metrics.horizontalAdvance(text);
        pPainter->fillRect(
            QRectF(at.x(), at.y() - metrics.ascent(), width, metrics.ascent() + metrics.descent()),
            ColorRefToQColor(m_crBk));
    }
    if (const QGlyphRun* pRun = bSymbol ? m_pFont->SymbolGlyphRun(pPainter->device(), text) : nullptr)
        pPainter->drawGlyphRun(at, *pRun);
    else
        pPainter->drawText(at, text);
    if (bTransformed)
        pPainter->setWorldTransform(previousTransform);
}

BOOL CDC::TextOut(int x, int y, LPCTSTR lpszString, int nCount)
{
    QPainter* pPainter = Painter();
    // Exactly nCount bytes (fewer at a NUL), not the whole string: callers pass a part of a longer
    // buffer, and reading on to a NUL could run past it. A negative count draws nothing.
    if (!pPainter || !lpszString || nCount < 0)
        return FALSE;
    const int length = int(strnlen(lpszString, std::size_t(nCount)));
    x += m_viewportOrg.x;
    y += m_viewportOrg.y;
    const QColor textColor = ColorRefToQColor(m_crText);
    DcUseSolidPen(pPainter, textColor);

    if (!m_pFont) {
        DcUseSolidBrush(pPainter, textColor);
        DrawTextAt(pPainter, float(x), float(y), QString::fromLatin1(lpszString, length), 1.0f, -1);
        return TRUE;
    }

    const QString text = m_pFont->DecodeText(lpszString, length);
    const LOGFONT& logFont = m_pFont->GetLogFontRecord();
    const UINT horizontal = m_nTextAlign & TA_CENTER;
    const UINT vertical = m_nTextAlign & TA_BASELINE;
    const bool bNeedsWidth = logFont.lfWidth != 0 || horizontal == TA_CENTER || horizontal == TA_RIGHT;
    const int textWidth = bNeedsWidth ? m_pFont->TextWidth(pPainter->device(), text) : -1;

    // A font that asks for a character width is stretched or squeezed to that average width.
    float f = 1.0f;
    if (logFont.lfWidth != 0 && textWidth > 0 && !text.isEmpty()) {
        f = float(std::abs(logFont.lfWidth)) / (float(textWidth) / float(text.size()));
        f = std::clamp(f, kDcMinTextScale, kDcMaxTextScale);
    }

    const bool bVertical = logFont.lfOrientation == 900;
    const float w = textWidth > 0 ? float(textWidth) * f : 0.0f;
    // Along the text: a vertical text runs up the page, so moving it back means moving it down.
    int along = 0;
    if (horizontal == TA_CENTER)
        along = int(w / 2);
    else if (horizontal == TA_RIGHT)
        along = int(w);
    if (bVertical)
        y += along;
    else
        x -= along;
    // Across the text: the point moves from the top or bottom to the baseline.
    const LONG height = logFont.lfHeight;
    int across = 0;
    if (vertical == TA_TOP)
        across = int(float(std::abs(height)) * f);
    else if (vertical == TA_BOTTOM)
        across = -int(float(std::abs(height / 4)) * f);
    if (bVertical)
        x += across;
    else
        y += across;

    if (m_pFont->IsSymbolFont())
        DcUseSolidBrush(pPainter, textColor);
    DrawTextAt(pPainter, float(x), float(y), text, f, textWidth);
    return TRUE;
}

BOOL CDC::TextOut(int x, int y, const CString& str)
{
    return TextOut(x, y, str.GetString(), str.GetLength());
}

// Drawn as TextOut draws at (x, y), with the origin and the alignment: a baseline taken from the
// rectangle's top and an x without the origin put the text elsewhere than TextOut at that point.
BOOL CDC::ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, const CString& str)
{
    if (!m_pFont || !Painter())
        return FALSE;
    const bool bClip = (nOptions & ETO_CLIPPED) && lpRect;
    if (bClip) {
        CRect r(*lpRect);
        r.OffsetRect(m_viewportOrg.x, m_viewportOrg.y);
        CRgn clip;
        if (m_clipRgn.IsNullRegion()) {
            clip.CreateRectRgn(r.left, r.top, r.right, r.bottom);
            clip.SetNullRegion(false);
        } else {
            clip.CopyRgn(&m_clipRgn);
            clip.IntersectRect(r);
        }
        ApplyClip(&clip);
    }
    TextOut(x, y, str);
    if (bClip)
        ApplyClip(&m_clipRgn);
    return FALSE;
}

CSize CDC::TabbedTextOut(int, int, LPCTSTR, int, int, const int*, int)
{
    return CSize();
}

int CDC::DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat)
{
    QPainter* pPainter = Painter();
    if (!pPainter || !lpszString || !lpRect || !m_pFont)
        return 0;
    // The count bounds the text (a negative count: up to the NUL), as in TextOut.
    const int length
        = nCount < 0 ? int(std::strlen(lpszString)) : int(strnlen(lpszString, std::size_t(nCount)));
    QString text = m_pFont->DecodeText(lpszString, length);
    CRect r(*lpRect);
    r.OffsetRect(m_viewportOrg.x, m_viewportOrg.y);
    const QPaintDevice* pDevice = pPainter->device();
    int w = m_pFont->TextWidth(pDevice, text);

    if ((nFormat & DT_END_ELLIPSIS) && w > r.Width()) {
        const QString ellipsis
            = m_pFont->IsSymbolFont() ? m_pFont->DecodeText("...", 3) : QStringLiteral("...");
        const int e = m_pFont->TextWidth(pDevice, ellipsis);
        const int n = m_pFont->CharsThatFit(pDevice, text, r.Width() - e);
        text = text.left(n) + ellipsis;
        w = m_pFont->TextWidth(pDevice, text);
    }

    const bool bClip = !(nFormat & DT_NOCLIP);
    if (bClip) {
        CRgn clip;
        clip.CreateRectRgn(r.left, r.top, r.right, r.bottom);
        clip.SetNullRegion(false);
        ApplyClip(&clip);
    }

    int x = r.left;
    if (nFormat & DT_CENTER)
        x = (r.left - w + r.right) / 2;
    else if (nFormat & DT_RIGHT)
        x = r.right - w;
    const int h = std::abs(int(m_pFont->GetLogFontRecord().lfHeight));
    int y = r.top + (3 * h) / 4;
    if (nFormat & DT_VCENTER)
        y = (h + r.top + r.bottom) / 2;
    else if (nFormat & DT_BOTTOM)
        y = r.bottom - h / 2;

    pPainter->save();
    pPainter->setBrush(QBrush(ColorRefToQColor(m_crBk), Qt::SolidPattern));
    pPainter->setPen(QPen(ColorRefToQColor(m_crText), 0));
    m_pFont->SelectIntoPainter(pPainter);
    pPainter->drawText(QPoint(x, y), text);
    pPainter->restore();

    if (bClip)
        ApplyClip(&m_clipRgn);
    return 0;
}

int CDC::DrawText(const CString& str, LPRECT lpRect, UINT nFormat)
{
    return DrawText(str.GetString(), str.GetLength(), lpRect, nFormat);
}

CSize CDC::GetTextExtent(const CString& str) const
{
    if (!m_pFont)
        return CSize();
    return CSize(m_pFont->TextWidth(MeasureDevice(), m_pFont->DecodeText(str.GetString(), str.GetLength())),
        m_pFont->GetLogFontRecord().lfHeight);
}

CSize CDC::GetTextExtent(LPCTSTR lpszString, int nCount) const
{
    if (!m_pFont)
        return CSize();
    return CSize(m_pFont->TextWidth(MeasureDevice(), m_pFont->DecodeText(lpszString, nCount)),
        std::abs(int(m_pFont->GetLogFontRecord().lfHeight)));
}

BOOL CDC::GetTextMetrics(LPTEXTMETRIC lpMetrics) const
{
    if (!lpMetrics || !m_pFont)
        return FALSE;
    const LOGFONT& logFont = m_pFont->GetLogFontRecord();
    if (logFont.lfFaceName[0] == '\0' && !logFont.lfItalic && logFont.lfWeight <= FW_NORMAL)
        return FALSE;
    const QPaintDevice* pDevice = MeasureDevice();
    const QFont& font = m_pFont->GetQFont(pDevice);
    const QFontMetrics metrics = pDevice ? QFontMetrics(font, pDevice) : QFontMetrics(font);
    std::memset(lpMetrics, 0, sizeof(*lpMetrics));
    // Heights stored negative (character heights) count by their size: a negative cell height
    // would turn every row height computed from it upside down.
    const LONG height = std::abs(logFont.lfHeight);
    lpMetrics->tmHeight = height;
    lpMetrics->tmAscent = metrics.ascent();
    lpMetrics->tmDescent = metrics.descent();
    lpMetrics->tmInternalLeading = std::max<LONG>(0, metrics.ascent() + metrics.descent() - height);
    lpMetrics->tmExternalLeading = metrics.leading();
    lpMetrics->tmAveCharWidth = metrics.averageCharWidth();
    lpMetrics->tmMaxCharWidth = metrics.maxWidth();
    lpMetrics->tmWeight = logFont.lfWeight;
    lpMetrics->tmItalic = logFont.lfItalic;
    lpMetrics->tmUnderlined = logFont.lfUnderline;
    lpMetrics->tmStruckOut = logFont.lfStrikeOut;
    lpMetrics->tmPitchAndFamily = logFont.lfPitchAndFamily;
    lpMetrics->tmCharSet = 0;
    return TRUE;
}

// --- Paint and client contexts -----------------------------------------------------------------------

CClientDC::CClientDC(CWnd* pWnd)
    : CDC(pWnd, nullptr)
{
    PaintOnOwnDevice(std::make_unique<QPixmap>(1, 1));
}

} // namespace qm
