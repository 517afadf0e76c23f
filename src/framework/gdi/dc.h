// CDC: the framework's drawing surface. It keeps the GDI-style state of an MFC device context
// (selected pen, brush and font, text and background colours, text alignment, background and
// raster modes, current position, viewport origin, clip region) and carries drawing out on a
// QPainter, its output painter. There is no mapping mode: logical units are device pixels, and
// the viewport origin is the only transformation. Outlines are drawn at pixel centres (x + 0.5)
// so that one-pixel lines fall on whole pixels; fills cover whole pixels.
//
// Ownership: a context owns its output painter and deletes it when destroyed or on DeleteDC; a
// caller lending a painter it keeps takes it back with Detach or ReleaseOutputDC first. Every
// context is in one process-wide list (FromHandle finds a painter's context; it has a lock, as
// contexts are made on any thread), and a window's contexts are also kept by the window, which
// answers its paint context and lets them go when it goes. A context without
// an active painter draws nothing: drawing operations answer their error value.
//
// CPaintDC opens a painter on its window's widget while that widget is in its paint event (a
// paint handler's context); elsewhere it has no painter. CClientDC and CWnd::GetDC give a
// context for measuring text outside painting, over a small pixmap of its own (Qt lets one
// painter at a time draw on a device, so contexts never share one).
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/object.h"
#include "framework/core/rect.h"
#include "framework/gdi/rgn.h"

#include <QPainter>
#include <QPointer>

#include <memory>
#include <vector>

class QPaintDevice;
class QPaintEvent;
class QWidget;

namespace qm {

class CBitmap;
class CBrush;
class CFont;
class CPen;
class CWnd;

using HDC = QPainter*;

// Text alignment (SetTextAlign).
enum : UINT {
    TA_NOUPDATECP = 0,
    TA_UPDATECP = 1,
    TA_LEFT = 0,
    TA_RIGHT = 2,
    TA_CENTER = 6,
    TA_TOP = 0,
    TA_BOTTOM = 8,
    TA_BASELINE = 24,
};
// DrawText formats.
enum : UINT {
    DT_TOP = 0x0,
    DT_LEFT = 0x0,
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_VCENTER = 0x4,
    DT_BOTTOM = 0x8,
    DT_WORDBREAK = 0x10,
    DT_SINGLELINE = 0x20,
    DT_NOCLIP = 0x100,
    DT_CALCRECT = 0x400,
    DT_NOPREFIX = 0x800,
    DT_END_ELLIPSIS = 0x8000,
};
// ExtTextOut options.
enum : UINT { ETO_OPAQUE = 0x2, ETO_CLIPPED = 0x4 };
// Background modes.
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
// Raster modes (SetROP2).
enum : int {
    R2_BLACK = 1,
    R2_NOTMERGEPEN = 2,
    R2_MASKNOTPEN = 3,
    R2_NOTCOPYPEN = 4,
    R2_MASKPENNOT = 5,
    R2_NOT = 6,
    R2_XORPEN = 7,
    R2_NOTMASKPEN = 8,
    R2_MASKPEN = 9,
    R2_NOTXORPEN = 10,
    R2_NOP = 11,
    R2_MERGENOTPEN = 12,
    R2_COPYPEN = 13,
    R2_MERGEPENNOT = 14,
    R2_MERGEPEN = 15,
    R2_WHITE = 16,
};
// GetDeviceCaps indexes.
enum : int { LOGPIXELSX = 88, LOGPIXELSY = 90 };

struct TEXTMETRIC
{
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
using LPTEXTMETRIC = TEXTMETRIC*;

class CDC;

// What a context asks of the window it was made for. The window layer installs these with its
// windows, so the painting core links without it.
struct DcWindowAccess
{
    void (*pfnClientRect)(const CWnd* pWnd, CRect* pRect);
    std::vector<CDC*>& (*pfnLiveContexts)(const CWnd* pWnd);
};
void SetDcWindowAccess(const DcWindowAccess& access);

class CDC : public CObject
{
    DECLARE_DYNAMIC(CDC)
public:
    // A context without painter, window or paint event.
    CDC();
    // A context over a painter (owned from now on) for a window (may be null); pPaintEvent is the
    // paint event of a paint path, which makes it a paint context.
    CDC(CWnd* pWnd, QPainter* pPainter, void* pPaintEvent = nullptr);
    ~CDC() override;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // The first live context whose output painter is the painter (null finds one without).
    static CDC* FromHandle(QPainter* pPainter);
    // The live paint context of a window, or null.
    static CDC* FindPaintDC(const CWnd* pWnd);
    // Contexts forget a window that goes away.
    static void ForgetWindow(CWnd* pWnd);
    // A new context for the window over its own 1 x 1 pixmap (for measuring); null when no
    // painter can be opened.
    static CDC* CreateScratchDC(CWnd* pWnd);

    // --- Painters --------------------------------------------------------------------------------
    QPainter* GetSafeHdc() const { return m_pOutput; }
    QPainter* GetOutputPainter() const { return m_pOutput; }
    QPainter* GetAttribPainter() const { return m_pAttrib; }
    CWnd* GetWindow() const { return m_pWnd; }
    void* GetPaintEvent() const { return m_pPaintEvent; }
    bool IsPaintContext() const { return m_pPaintEvent != nullptr || m_bPaintContext; }
    bool IsMemoryContext() const { return m_bMemory; }
    BOOL Attach(QPainter* pPainter);
    QPainter* Detach();
    BOOL DeleteDC();
    virtual void SetOutputDC(QPainter* pPainter);
    virtual void SetAttribDC(QPainter* pPainter);
    virtual void ReleaseOutputDC();
    virtual void ReleaseAttribDC();
    // Draws into the bitmap's pixel buffer from now on: TRUE, or FALSE for a bitmap without one.
    BOOL SelectBitmapBuffer(CBitmap* pBitmap);
    void SetPrinting(int nPrinting) { m_nPrinting = nPrinting; }
    int IsPrinting() const { return m_nPrinting; }

    // --- Attributes and selection ------------------------------------------------------------------
    virtual COLORREF SetTextColor(COLORREF crColor);
    COLORREF GetTextColor() const { return m_crText; }
    virtual COLORREF SetBkColor(COLORREF crColor);
    COLORREF GetBkColor() const { return m_crBk; }
    int SetBkMode(int nBkMode);
    int GetBkMode() const { return m_nBkMode; }
    UINT SetTextAlign(UINT nFlags);
    UINT GetTextAlign() const { return m_nTextAlign; }
    COLORREF GetNearestColor(COLORREF crColor) const { return crColor; }
    CPen* SelectObject(CPen* pPen);
    CBrush* SelectObject(CBrush* pBrush);
    virtual CFont* SelectObject(CFont* pFont);
    // Selecting a bitmap does not make it the drawing surface (SelectBitmapBuffer does): null.
    CBitmap* SelectObject(CBitmap* pBitmap);
    CPen* GetCurrentPen() const { return m_pPen; }
    CBrush* GetCurrentBrush() const { return m_pBrush; }
    CFont* GetCurrentFont() const { return m_pFont; }
    // Sets the raster mode on the painter (raster devices only; elsewhere only R2_COPYPEN) and
    // answers the previous mode; 0 for an unknown mode, which changes nothing.
    int SetROP2(int nDrawMode);
    int GetROP2() const { return m_nROP2; }
    void SetOpaqueBrush();
    void SetTransparentBrush();
    int GetDeviceCaps(int nIndex) const;
    virtual int SaveDC();
    virtual BOOL RestoreDC(int nSavedDC);
    virtual CGdiObject* SelectStockObject(int nIndex);
    virtual int SetMapMode(int nMapMode);
    virtual CSize SetViewportExt(int cx, int cy);
    CSize SetViewportExt(SIZE size);
    virtual CSize ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom);
    virtual CSize SetWindowExt(int cx, int cy);
    CSize SetWindowExt(SIZE size);
    virtual CSize ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom);
    // Off-screen contexts and block copies do not exist here (SelectBitmapBuffer draws off
    // screen): 0.
    BOOL CreateCompatibleDC(CDC* pDC);
    BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop);

    // --- Viewport origin -------------------------------------------------------------------------
    virtual CPoint SetViewportOrg(int x, int y);
    CPoint SetViewportOrg(POINT point) { return SetViewportOrg(point.x, point.y); }
    virtual CPoint OffsetViewportOrg(int nWidth, int nHeight);
    CPoint GetViewportOrg() const { return m_viewportOrg; }

    // --- Clipping (regions without the viewport origin) -------------------------------------------
    int SelectClipRgn(CRgn* pRgn);
    int IntersectClipRect(int x1, int y1, int x2, int y2);
    int IntersectClipRect(LPCRECT lpRect);
    virtual int GetClipBox(LPRECT lpRect) const;
    virtual BOOL PtVisible(int x, int y) const;
    virtual BOOL RectVisible(LPCRECT lpRect) const;
    // Installs a region as the painter's clip (a null region removes the clip).
    void ApplyClip(const CRgn* pRgn);

    // --- Drawing ---------------------------------------------------------------------------------
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT point) { return MoveTo(point.x, point.y); }
    CPoint GetCurrentPosition() const
    {
        return CPoint(m_currentPos.x - m_viewportOrg.x, m_currentPos.y - m_viewportOrg.y);
    }
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT point) { return LineTo(point.x, point.y); }
    BOOL Rectangle(int x1, int y1, int x2, int y2);
    BOOL Rectangle(LPCRECT lpRect);
    BOOL Ellipse(int x1, int y1, int x2, int y2);
    BOOL Ellipse(LPCRECT lpRect);
    void FrameRect(LPCRECT lpRect, CBrush* pBrush);
    void FillRect(LPCRECT lpRect, CBrush* pBrush);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF crColor);
    void FillSolidRect(LPCRECT lpRect, COLORREF crColor);
    BOOL PatBlt(int x, int y, int nWidth, int nHeight, DWORD dwRop);
    BOOL Polygon(const POINT* lpPoints, int nCount);
    // One cubic curve of the first four points.
    BOOL PolyBezier(const POINT* lpPoints, int nCount);
    // The src part of the bitmap (all of it for a null or all-zero src) scaled into dst; neither
    // rectangle gets the viewport origin.
    void DrawBitmap(LPCRECT lpDst, CBitmap* pBitmap, LPCRECT lpSrc = nullptr);
    void DrawSelectionRect(LPCRECT lpRect);

    // --- Text (UTF-8; symbol bytes for fonts of character set 2) ----------------------------------
    // Draws nCount bytes (no further than a terminating zero) at the point, aligned by the text
    // alignment, filled behind with the background colour in OPAQUE mode: 1, or 0 when nothing
    // can be drawn.
    virtual BOOL TextOut(int x, int y, LPCTSTR lpszString, int nCount);
    BOOL TextOut(int x, int y, const CString& str);
    // Like TextOut; with ETO_CLIPPED clipped to the rectangle too. Answers 0.
    virtual BOOL ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, const CString& str);
    virtual CSize TabbedTextOut(int x, int y, LPCTSTR lpszString, int nCount, int nTabPositions,
        const int* lpnTabStopPositions, int nTabOrigin);
    // One line in the rectangle by the DT_ format (a count below 0 draws the whole string).
    // Answers 0.
    virtual int DrawText(LPCTSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat);
    int DrawText(const CString& str, LPRECT lpRect, UINT nFormat);
    // Width, and the font's height field as stored; (0, 0) without a font.
    CSize GetTextExtent(const CString& str) const;
    // Width of nCount bytes and the absolute font height; (0, 0) without a font.
    CSize GetTextExtent(LPCTSTR lpszString, int nCount) const;
    BOOL GetTextMetrics(LPTEXTMETRIC lpMetrics) const;

protected:
    // The output painter when it can draw, else null.
    QPainter* Painter() const { return m_pOutput && m_pOutput->isActive() ? m_pOutput : nullptr; }
    // The device text is measured on: the output painter's, else none (the screen's resolution).
    const QPaintDevice* MeasureDevice() const;
    // Makes the context own a device of its own and paint on it.
    void PaintOnOwnDevice(std::unique_ptr<QPaintDevice> pDevice);
    void MarkPaintContext() { m_bPaintContext = true; }
    // Draws a decoded text at a point the alignment already moved.
    void DrawTextAt(QPainter* pPainter, float x, float y, const QString& text, float fScale, int nTextWidth);
    void ApplyRasterMode(QPainter* pPainter) const;

private:
    void DestroyOutput();
    void EndMemoryPainter();
    void UsePen(QPainter* pPainter) const;
    void UseBrush(QPainter* pPainter) const;

    QPainter* m_pOutput = nullptr;
    QPainter* m_pAttrib = nullptr;
    void* m_pPaintEvent = nullptr;
    CWnd* m_pWnd = nullptr;
    CPen* m_pPen = nullptr;
    CBrush* m_pBrush = nullptr;
    CFont* m_pFont = nullptr;
    CRgn m_clipRgn;
    bool m_bClipSaved = false;
    int m_nBkMode = TRANSPARENT;
    COLORREF m_crText = 0;
    COLORREF m_crBk = 0xFFFFFF;
    UINT m_nTextAlign = 0;
    int m_nROP2 = R2_COPYPEN;
    CPoint m_currentPos;
    CPoint m_viewportOrg;
    bool m_bMemory = false;
    int m_nPrinting = 0;
    bool m_bPaintContext = false;
    // What the context made itself and ends with its painter: a device, or the pixel buffer of a
    // memory context (shared with its bitmap).
    std::unique_ptr<QPaintDevice> m_pOwnedDevice;
    std::shared_ptr<void> m_pMemoryBuffer;
    // The font text output set on the painter last, as asked for and as the painter holds it.
    QFont m_textFontRequested;
    QFont m_textFontOnPainter;
};

// The context of a paint handler: a painter on the window's widget while it is in its paint
// event, else none.
class CPaintDC : public CDC
{
    DECLARE_DYNAMIC(CPaintDC)
public:
    explicit CPaintDC(CWnd* pWnd);
};

// The print preview's context, which the program never creates (see CPreviewView).
class CPreviewDC : public CDC
{
    DECLARE_DYNAMIC(CPreviewDC)
};

// A context of the window for measuring outside painting.
class CClientDC : public CDC
{
    DECLARE_DYNAMIC(CClientDC)
public:
    explicit CClientDC(CWnd* pWnd);
};

// A context over a painter its caller keeps: the painter is handed back (Detach) when the context
// goes, also when a handler throws through it.
class CLentPainterDC : public CDC
{
public:
    // Attached as the output and attribute painter.
    explicit CLentPainterDC(QPainter* pPainter) { Attach(pPainter); }
    // The output painter of a window's context (a paint context with a paint event).
    CLentPainterDC(CWnd* pWnd, QPainter* pPainter, void* pPaintEvent = nullptr)
        : CDC(pWnd, pPainter, pPaintEvent)
    {
    }
    ~CLentPainterDC() override { Detach(); }
};

// Names the paint event under way for a widget while a paint handler runs, so that the paint
// contexts made inside know it.
class CPaintEventScope
{
public:
    CPaintEventScope(QWidget* pWidget, QPaintEvent* pEvent);
    ~CPaintEventScope();
    CPaintEventScope(const CPaintEventScope&) = delete;
    CPaintEventScope& operator=(const CPaintEventScope&) = delete;

    // The event under way for the widget, or null.
    static QPaintEvent* CurrentEvent(const QWidget* pWidget);

private:
    QPointer<QWidget> m_pWidget; // the event is kept on the widget (property "qmPaintEvent")
    QPaintEvent* m_pOuterEvent = nullptr; // the event of an enclosing scope on the same widget
};

} // namespace qm
