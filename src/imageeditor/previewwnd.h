// CPreviewWnd: a small grey picture of a page inside a dialog. Each preview pixel stands for the
// amount of ink in a block of f x f page pixels, f the smallest whole factor that fits the page
// into the control. It also finds the rectangle that holds the page's content.
#pragma once

#include "framework/controls/static.h"
#include "framework/core/rect.h"
#include "framework/gdi/bitmap.h"
#include "framework/windows/widgethelpers.h"
#include "imaging/gear.h"

#include <vector>

namespace qm {

struct TImage;

class CPreviewWnd : public CStatic
{
public:
    CPreviewWnd() = default;
    ~CPreviewWnd() override;

    // Shows page nPage (from 1) of the file; a null path clears the picture and answers 0.
    int LoadImageFile(const char* lpszPath, int nPage);
    // Shows the gear's page; with bFit the control keeps a copy fitted to it. True when a
    // picture was built.
    bool SetGear(CGear* pGear, bool bFit);
    bool ShowImage(TImage* pImage, bool bFit);
    int ShowImageRaw(TImage* pImage);
    // A 1-bit image (set bits are ink) gives a picture: 1; other images 0.
    int SetImage(TImage* pImage);
    // The page's content in preview pixels; false when it is empty or there is no page.
    bool GetContentRect(CRect& rect);
    // Fills the background and draws the picture over it.
    void OnDraw(CDC* pDC) override;
    // Draws the centred picture (inverted when asked) and the selection's outline into the
    // context, leaving the background as it is.
    void Draw(CDC* pDC);

    // The factor for a page of w x h in a client area of cw x ch.
    static int ReductionFactor(int cw, int ch, int w, int h);
    // The grey picture, top-down, of 1-bit bottom-up rows padded to 32 bits in which a clear bit
    // is ink: (w / f) x (h / f) bytes.
    static std::vector<BYTE> BuildPreviewGray(const BYTE* pBits, int w, int h, int f);
    // Narrows the rectangle (inclusive page coordinates, rows as stored) to where set and clear
    // bits mix: whether it changed.
    static bool FindContentRect(CRect& rect, const BYTE* pRows, int nStride);
    enum class ContentSearch { None, Unchanged, Narrowed };
    // As FindContentRect, telling a rectangle without any content from one it cannot narrow.
    static ContentSearch SearchContentRect(CRect& rect, const BYTE* pRows, int nStride);

    int GetFactor() const { return m_nFactor; }
    int GetPreviewWidth() const { return m_nPreviewW; }
    int GetPreviewHeight() const { return m_nPreviewH; }
    bool HasBitmap() const { return m_bHasBitmap; }
    const CBitmap& GetBitmap() const { return m_bitmap; }
    void SetInvert(bool bInvert) { m_bInvert = bInvert; }
    bool IsInverted() const { return m_bInvert; }
    // The picture's top-left corner in the window, as last drawn.
    int GetPosX() const { return m_nPosX; }
    int GetPosY() const { return m_nPosY; }
    const CRect& GetSelection() const { return m_rcSelection; }
    void SetSelection(const CRect& rect) { m_rcSelection = rect; }

private:
    void ClearPicture();
    void ComputeFactor(int w, int h);
    void BuildPreviewBitmap(const BYTE* pBits, int w, int h);

    CBitmap m_bitmap;
    CGear m_gear;
    int m_bFit = 0;
    int m_nPreviewW = 0;
    int m_nPreviewH = 0;
    int m_nImageW = 0;
    int m_nImageH = 0;
    int m_nFactor = 1;
    int m_nPosX = 0;
    int m_nPosY = 0;
    bool m_bInvert = false;
    bool m_bHasBitmap = false;
    CRect m_rcSelection;
};

// Paints a dialog's preview frame through the preview window's drawing.
class CPreviewWndPaintTarget : public IPaintTarget
{
public:
    explicit CPreviewWndPaintTarget(CPreviewWnd& preview)
        : m_preview(preview)
    {
    }
    void PaintWidget(QWidget* pWidget, QPainter& painter, QPaintEvent* pEvent) override;

private:
    CPreviewWnd& m_preview;
};

} // namespace qm
