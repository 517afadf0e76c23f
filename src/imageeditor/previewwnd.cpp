/*
 * Reduces a 1-bit page to a small grey picture, draws it centred in the control and finds the part
 * of the page that holds content. SetGear and ShowImageRaw drop the old picture and end in
 * BuildPreviewBitmap, which fixes the factor and preview size before the pixels are computed. Draw
 * and GetContentRect rely on that stored factor and size. GetContentRect examines the page in
 * m_gear, which SetGear fills when asked to fit, so a picture shown without fitting does not
 * change what it examines.
 */
#include "imageeditor/previewwnd.h"

#include "framework/gdi/brush.h"
#include "framework/gdi/colorref.h"
#include "framework/gdi/dc.h"
#include "framework/gdi/pen.h"
#include "framework/winapi/sysinfo.h"
#include "imaging/imagebudget.h"
#include "imaging/imagelib.h"
#include "imaging/imageops.h"

#include <QLabel>

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

int Stride(int w)
{
    // Rows are padded to whole 32-bit words: 32 pixels take 4 bytes, 33 take 8.
    return ((w + 31) / 32) * 4;
}

bool Bit(const BYTE* pRow, int x)
{
    // The leftmost pixel is the highest bit of its byte, so x = 10 reads bit 5 of byte 1.
    return (pRow[x >> 3] >> (7 - (x & 7))) & 1;
}

bool Mixed(double fraction)
{
    // The margins let a few stray pixels pass as blank: 1 set bit in 1000 is not mixed, 10 in 1000
    // are.
    return fraction > 0.005 && fraction < 0.995;
}

} // namespace

CPreviewWnd::~CPreviewWnd() = default;

int CPreviewWnd::ReductionFactor(int cw, int ch, int w, int h)
{
    if (cw <= 0 || ch <= 0)
        return 1;
    // The whole quotient is a lower start, raised until both sides fit. For a page of 2480 x 3508
    // in 200 x 280 it starts at 12, which gives 206 x 292, and ends at 13 with 190 x 269.
    int f = (w / cw > h / ch) ? w / cw : h / ch;
    f = std::max(f, 1);
    while (cw < w / f || ch < h / f)
        ++f;
    return f;
}

std::vector<BYTE> CPreviewWnd::BuildPreviewGray(const BYTE* pBits, int w, int h, int f)
{
    // Whole division drops the pixels that do not fill a block. With w = 2480 and f = 13 the last
    // 10 columns are left out.
    const int pw = w / f;
    const int ph = h / f;
    const int stride = Stride(w);
    std::vector<int> values(std::size_t(pw) * std::size_t(ph), 0);
    int u = 0;
    for (int i = 0; i < ph; ++i) {
        for (int j = 0; j < pw; ++j) {
            int count = 0;
            for (int y = f * i; y < std::min(f * i + f, h); ++y) {
                const BYTE* pRow = pBits + std::size_t(y) * std::size_t(stride);
                for (int x = f * j; x < std::min(f * j + f, w); ++x)
                    count += Bit(pRow, x) ? 0 : 1;
            }
            // Scales the ink count of a block to 0..255: 8 ink pixels in a 4 x 4 block give 127.
            const int v = count * 255 / (f * f);
            // Page rows are stored from the bottom up and the picture from the top down, so block
            // row 0 becomes the last picture row.
            values[std::size_t(ph - 1 - i) * std::size_t(pw) + std::size_t(j)] = v;
            u = std::max(u, v);
        }
    }
    std::vector<BYTE> grey(values.size(), 255);
    // A page without ink stays white, and the division by u below is avoided.
    if (u == 0)
        return grey;
    for (std::size_t k = 0; k < values.size(); ++k) {
        // Tones are relative to the darkest block, which becomes 0. The square darkens faint
        // blocks: half of the maximum gives x = 0.5 and grey 64 instead of about 128, while a
        // block without ink stays 255.
        const double x = 1.0 - double(values[k]) / u;
        grey[k] = BYTE(255 - int((1.0 - x * x) * 255));
    }
    return grey;
}

bool CPreviewWnd::FindContentRect(CRect& rect, const BYTE* pRows, int nStride)
{
    return SearchContentRect(rect, pRows, nStride) == ContentSearch::Narrowed;
}

CPreviewWnd::ContentSearch CPreviewWnd::SearchContentRect(CRect& rect, const BYTE* pRows, int nStride)
{
    if (rect.IsRectEmpty())
        return ContentSearch::None;
    const int left = rect.left;
    const int top = rect.top;
    // Both corners belong to the rectangle, hence the added one.
    const int width = rect.right - rect.left + 1;
    const int height = rect.bottom - rect.top + 1;
    auto setBit = [&](int x, int y) { return Bit(pRows + std::size_t(y) * std::size_t(nStride), x); };
    int firstGroup = -1;
    int lastGroup = -1;
    // Columns are judged in groups of eight counted from the left edge. The last group may be
    // narrower, so a width of 20 gives three groups, the last of 4 columns, and the fraction below
    // uses the real width.
    const int groups = (width + 7) / 8;
    for (int g = 0; g < groups; ++g) {
        const int x0 = left + 8 * g;
        const int x1 = std::min(x0 + 8, left + width);
        long set = 0;
        for (int y = top; y < top + height; ++y)
            for (int x = x0; x < x1; ++x)
                set += setBit(x, y) ? 1 : 0;
        if (Mixed(double(set) / (double(x1 - x0) * height))) {
            if (firstGroup < 0)
                firstGroup = g;
            lastGroup = g;
        }
    }
    std::vector<bool> mixedRow(std::size_t(height), false);
    for (int r = 0; r < height; ++r) {
        long set = 0;
        for (int x = left; x < left + width; ++x)
            set += setBit(x, top + r) ? 1 : 0;
        mixedRow[std::size_t(r)] = Mixed(double(set) / width);
    }
    // The seventh row of a run of mixed rows, from each end.
    auto seventhMixed = [&](bool bFromTop) {
        // A blank row resets the run, so fewer than seven mixed rows together are passed over as
        // specks. With rows 10 to 30 mixed, the search from the top returns 16 and the one from
        // the bottom 24.
        int run = 0;
        for (int k = 0; k < height; ++k) {
            const int r = bFromTop ? k : height - 1 - k;
            run = mixedRow[std::size_t(r)] ? run + 1 : 0;
            if (run == 7)
                return r;
        }
        return -1;
    };
    const int firstRow = seventhMixed(true);
    const int lastRow = seventhMixed(false);
    if (firstGroup < 0)
        return ContentSearch::None; // no column holds both ink and paper
    if (firstRow < 0 || lastRow < 0)
        return ContentSearch::Unchanged;
    // The right edge is the first column of the last mixed group: groups 2 and 9 give left + 16
    // and left + 72. If a single group is mixed, both edges coincide, the result counts as empty
    // and the caller's rectangle is kept.
    const CRect found(left + 8 * firstGroup, top + firstRow, left + 8 * lastGroup, top + lastRow);
    if (found.IsRectEmpty())
        return ContentSearch::Unchanged;
    const bool bChanged = found != rect;
    rect = found;
    return bChanged ? ContentSearch::Narrowed : ContentSearch::Unchanged;
}

void CPreviewWnd::ClearPicture()
{
    // The factor and preview size keep their old values; Draw checks m_bHasBitmap before it uses
    // the bitmap.
    m_bitmap.DeleteObject();
    m_bHasBitmap = false;
}

void CPreviewWnd::ComputeFactor(int w, int h)
{
    CRect client;
    GetClientRect(&client);
    m_nFactor = ReductionFactor(client.Width(), client.Height(), w, h);
    m_nPreviewW = w / m_nFactor;
    m_nPreviewH = h / m_nFactor;
    m_nImageW = w;
    m_nImageH = h;
}

void CPreviewWnd::BuildPreviewBitmap(const BYTE* pBits, int w, int h)
{
    // Must come first, as the two calls below use the factor and size it stores.
    ComputeFactor(w, h);
    const std::vector<BYTE> grey = BuildPreviewGray(pBits, w, h, m_nFactor);
    m_bitmap.SetGrayBits(m_nPreviewW, m_nPreviewH, grey.data());
    m_bHasBitmap = true;
}

int CPreviewWnd::LoadImageFile(const char* lpszPath, int nPage)
{
    ClearPicture();
    if (!lpszPath) {
        Invalidate();
        return 0;
    }
    CGear gear;
    gear.LoadPage(lpszPath, nPage, 0, ImgMemoryBudgetBytes());
    gear.SetColors(0, 0xFFFFFF, 0);
    // The gear is local and not fitted, so m_gear keeps the page of an earlier fitted call.
    return SetGear(&gear, false) ? 1 : 0;
}

bool CPreviewWnd::SetGear(CGear* pGear, bool bFit)
{
    ClearPicture();
    const bool bHasPage = pGear && pGear->m_pPage && ImgGetHeader(pGear->m_pPage);
    if (bFit && bHasPage) {
        // The control works on a copy of its own, so GetContentRect does not depend on how long
        // the caller keeps the gear.
        m_gear.FreeImages();
        m_gear.CopyFrom(*pGear);
        if (GetSafeHwnd())
            m_gear.FitToWindow(GetSafeHwnd(), nullptr, nullptr);
        m_bFit = 1;
    }
    // The picture counts ink bits: a deeper page has none to count.
    if (bHasPage && ImgGetBitCount(pGear->m_pPage) == 1) {
        BuildPreviewBitmap(
            ImgGetBits(pGear->m_pPage), ImgGetWidth(pGear->m_pPage), ImgGetHeight(pGear->m_pPage));
        // When the control's widget is a label, the label also gets the picture as its pixmap.
        if (auto* pLabel = qobject_cast<QLabel*>(GetSafeHwnd()); pLabel && m_bitmap.GetPixmap())
            pLabel->setPixmap(*m_bitmap.GetPixmap());
    }
    Invalidate();
    return m_bHasBitmap;
}

bool CPreviewWnd::ShowImage(TImage* pImage, bool bFit)
{
    CGear gear;
    // The image is lent to a temporary gear for one call. A null image makes SetGear clear the
    // picture and report false.
    gear.m_pPage = pImage;
    const bool bShown = SetGear(&gear, bFit);
    gear.m_pPage = nullptr; // not the gear's own
    return bShown;
}

int CPreviewWnd::ShowImageRaw(TImage* pImage)
{
    // A null image returns before ClearPicture, so the old picture stays; an image that is not
    // 1-bit clears it and gives 0.
    if (!pImage)
        return 0;
    ClearPicture();
    const int result = SetImage(pImage);
    Invalidate();
    return result;
}

int CPreviewWnd::SetImage(TImage* pImage)
{
    if (!pImage || ImgGetBitCount(pImage) != 1)
        return 0;
    // Here set bits are ink; the picture counts clear bits.
    Invert(pImage);
    BuildPreviewBitmap(ImgGetBits(pImage), ImgGetWidth(pImage), ImgGetHeight(pImage));
    // The second inversion gives the caller its pixels back; between the two calls the image
    // itself is changed.
    Invert(pImage);
    return 1;
}

bool CPreviewWnd::GetContentRect(CRect& rect)
{
    rect.SetRectEmpty();
    if (!m_gear.m_pPage || !ImgGetHeader(m_gear.m_pPage) || ImgGetBitCount(m_gear.m_pPage) != 1)
        return false;
    const int w = ImgGetWidth(m_gear.m_pPage);
    const int h = ImgGetHeight(m_gear.m_pPage);
    const BYTE* pRows = ImgGetBits(m_gear.m_pPage);
    rect.SetRect(0, 0, w - 1, h - 1);
    const ContentSearch first = SearchContentRect(rect, pRows, Stride(w));
    if (first == ContentSearch::None) {
        // A blank page has no content to crop to, not a content rectangle as large as the page.
        rect.SetRectEmpty();
        return false;
    }
    // Inside the smaller rectangle the fractions come out differently, so a second pass may narrow
    // it further. If it cannot, the rectangle keeps the result of the first.
    if (first == ContentSearch::Narrowed)
        FindContentRect(rect, pRows, Stride(w));
    // The margin is 1/32 of the shorter side: a page of 2480 x 3508 gets 77 pixels. It is cut off
    // at the page's edges before the division into preview pixels.
    const int b = std::min(w >> 5, h >> 5);
    const int f = std::max(m_nFactor, 1);
    rect.SetRect(std::max(rect.left - b, 0) / f, std::max(rect.top - b, 0) / f,
        std::min(rect.right + b, w - 1) / f, std::min(rect.bottom + b, h - 1) / f);
    return !rect.IsRectEmpty();
}

// The paint road: the background, then the picture over it.
void CPreviewWnd::OnDraw(CDC* pDC)
{
    if (!pDC)
        return;
    CRect client;
    GetClientRect(&client);
    pDC->FillSolidRect(&client, GetSysColor(15));
    Draw(pDC);
}

void CPreviewWnd::Draw(CDC* pDC)
{
    if (!pDC)
        return;
    CRect client;
    GetClientRect(&client);
    // Worked out anew at each drawing, as the control's size may have changed; the selection below
    // and GetPosX and GetPosY use the same position.
    m_nPosX = client.left + (client.Width() - m_nPreviewW) / 2;
    m_nPosY = client.top + (client.Height() - m_nPreviewH) / 2;
    if (m_bHasBitmap) {
        const CRect target(m_nPosX, m_nPosY, m_nPosX + m_nPreviewW, m_nPosY + m_nPreviewH);
        pDC->DrawBitmap(&target, &m_bitmap);
        // A pixmap drawn in the inverting mode would only invert what lies under it, so the
        // picture is drawn plainly and a rectangle in that mode inverts it. The rectangle gets a
        // brush of its own (the context may hold none) and no pen, whose outline would invert
        // the picture's edge a second time; without a pen it fills one pixel short on the right
        // and at the bottom, hence one more each way.
        if (m_bInvert) {
            CBrush brush(RGB(0, 0, 0));
            CPen noPen(PS_NULL, 0, RGB(0, 0, 0));
            CBrush* pOldBrush = pDC->SelectObject(&brush);
            CPen* pOldPen = pDC->SelectObject(&noPen);
            const int old = pDC->SetROP2(R2_NOT);
            pDC->Rectangle(target.left, target.top, target.right + 1, target.bottom + 1);
            // The old mode, pen and brush go back before the local pen and brush are destroyed, so
            // the context is not left holding dead objects.
            pDC->SetROP2(old);
            pDC->SelectObject(pOldPen);
            pDC->SelectObject(pOldBrush);
        }
    }
    if (!m_rcSelection.IsRectEmpty()) {
        CPen pen(PS_SOLID, 2, 0x7D0000);
        CPen* pOld = pDC->SelectObject(&pen);
        CRect r = m_rcSelection;
        // The selection is kept in preview pixels relative to the picture, so it is moved by the
        // picture's position in the window.
        r.OffsetRect(m_nPosX, m_nPosY);
        pDC->MoveTo(r.left, r.top);
        pDC->LineTo(r.right, r.top);
        pDC->LineTo(r.right, r.bottom);
        pDC->LineTo(r.left, r.bottom);
        pDC->LineTo(r.left, r.top);
        pDC->SelectObject(pOld);
    }
}

void CPreviewWndPaintTarget::PaintWidget(QWidget* /*pWidget*/, QPainter& painter, QPaintEvent* /*pEvent*/)
{
    // Wraps the painter in a context for this one call, so the dialog's frame is drawn by the same
    // code as the control itself.
    CLentPainterDC dc(&painter);
    m_preview.OnDraw(&dc);
}

} // namespace qm
