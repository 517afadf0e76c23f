// The painter's page, line and staff furniture: margin frame, page number, headings, placeholder
// image and text, brackets, braces, staff labels, the selected line's marks, marker triangles,
// anchor handles and links, the overlay strokes and the rubber-band rectangle.
#include "layout/scorepainter.h"

#include "framework/core/afxstr.h"
#include "framework/gdi/bitmap.h"
#include "framework/gdi/dc.h"
#include "framework/gdi/font.h"
#include "framework/gdi/pen.h"
#include "layout/chunkanchor.h"
#include "layout/textdatadrawer.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/textstylemgr.h"
#include "score/symbols/textdata.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qm {

namespace {

// The pen and brush colours here are COLORREF values, with red in the lowest byte: 0x0080FF is red
// 0xFF, green 0x80 and blue 0, which shows as orange.
constexpr COLORREF kHandleOutline = 0x555555;
constexpr COLORREF kTempoLine = 0x0080FF;
constexpr COLORREF kVelocityMarker = 0x00AA00;
// Pen width shared by the strokes drawn over the notation: time base line, overlay stroke and
// dynamics marker.
constexpr int kOverlayPen = 3;
} // namespace

// The four distances are margins inward from the page edges, in page units. A page without a
// layout draws nothing.
void CScorePainter::DrawPageFrame(const CZAVPage* pPage, int nTop, int nBottom, int nLeft, int nRight)
{
    const CPageLayout* p = PageOf(pPage);
    if (!m_pPaintDC || !p)
        return;
    PushColor(m_colourTable[16]);
    const int l = ToDevice(p->left + nLeft);
    const int t = ToDevice(p->top + nTop);
    // Width and height are each converted as one length and added to the converted corner, so
    // rounding gives the frame the same size wherever the page lies.
    const int b = t + ToDevice(p->bottom - p->top - nTop - nBottom);
    const int r = l + ToDevice(p->right - p->left - nLeft - nRight);
    m_pPaintDC->MoveTo(l, t);
    m_pPaintDC->LineTo(l, b);
    m_pPaintDC->LineTo(r, b);
    m_pPaintDC->LineTo(r, t);
    m_pPaintDC->LineTo(l, t);
    // Each push on the colour, pen and brush stacks is matched by a pop of the same count before
    // the method returns. An early return placed between the two would leave the colour active for
    // later drawing.
    PopColors(1);
}

// nDistance counts inward from the page edge chosen by bTop. A negative nAlignment puts the number
// at the left margin, a positive one at the right margin, and 0 midway between the margins.
void CScorePainter::DrawPageNumber(const CZAVPage* pPage, bool bTop, int nDistance, int nLeftMargin,
    int nRightMargin, int nAlignment, int nNumber)
{
    const CPageLayout* p = PageOf(pPage);
    if (!m_pPaintDC || !p)
        return;
    const int xl = ToDevice(p->left + nLeftMargin);
    const int xr = xl + ToDevice(p->right - p->left - nLeftMargin - nRightMargin);
    const int y = bTop ? ToDevice(p->top + nDistance) : ToDevice(p->bottom - nDistance);
    PushColor(m_defaultColour);
    const int s = ToDevice(1000);
    // The text helpers draw with the state set by BeginDraw, so this call has to come before them.
    BeginDraw(m_pPaintDC, s, s, m_fScale);
    CString text;
    text.Format("%i", nNumber);
    if (nAlignment < 0)
        DrawTextLeft(xl, y, 12, text);
    else if (nAlignment > 0)
        DrawTextRight(xr, y, 12, text);
    else
        DrawTextCentered((xl + xr) / 2, y, 12, text);
    PopColors(1);
}

// Returns a reference in either case. Without a document or score it refers to one default style
// set, built on first use and kept for the life of the program.
const CETextStyleMgr& CScorePainter::TextStyles() const
{
    static const CETextStyleMgr kDefaults;
    const CScore* pScore = m_pDocument ? m_pDocument->GetScore() : nullptr;
    return pScore ? pScore->GetTextStyles() : kDefaults;
}

// Draws with a drawer of its own. Callers that measured the text beforehand must pass the same
// text and zoom here, or the position they worked out will not fit the drawn size.
void CScorePainter::DrawStyledText(int x, int y, const CTextData& text, double fZoom)
{
    const CETextStyleMgr& styles = TextStyles();
    CTextDataDrawer drawer(m_pPaintDC, &text, &styles, fZoom, CTextDataDrawer::ALIGN_LEFT);
    PushTextColor(styles.GetAt(text.GetStyle()).crColor);
    drawer.Draw(x, y);
    PopTextColor(1);
}

void CScorePainter::DrawHeading(int nOffset, const CString& text, bool bTitle)
{
    // The page index is checked here because m_pages is indexed with it directly below.
    if (!m_pPaintDC || text.IsEmpty() || m_nCurrentPage < 0 || m_nCurrentPage >= int(m_pages.size()))
        return;
    const CPageLayout& p = m_pages[std::size_t(m_nCurrentPage)];
    const CTextData heading(StdStringToU32String(text.GetString()),
        bTitle ? CETextStyleMgr::STYLE_TITLE : CETextStyleMgr::STYLE_COMPOSER);
    CTextDataDrawer drawer(m_pPaintDC, &heading, &TextStyles(), m_fScale, CTextDataDrawer::ALIGN_LEFT);
    const int w = drawer.GetLineWidth(0);
    // The title is centred between the page edges, not between the margins: with the centre at 400
    // and a width of 120 it starts at 340. The other heading ends at the right margin.
    const int x = bTitle ? ToDevice((p.left + p.right) / 2) - w / 2 : ToDevice(p.right - p.rightMargin) - w;
    // The block hangs down from y, so its lower edge lies on the heading's line.
    const int y = ToDevice(p.topMargin + p.top + nOffset) - drawer.GetHeight();
    DrawStyledText(x, y, heading, m_fScale);
}

void CScorePainter::DrawPageTitle(int nOffset, const CString& text)
{
    DrawHeading(nOffset, text, true);
}

void CScorePainter::DrawPageCredit(int nOffset, const CString& text)
{
    DrawHeading(nOffset, text, false);
}

// The bitmap keeps its own pixel size at the page's top left corner and does not follow the zoom.
// The viewport origin is added to the corner by hand.
void CScorePainter::DrawPageImage(const CZAVPage* pPage, CBitmap* pBitmap, const CRect& /*update*/)
{
    const CPageLayout* p = PageOf(pPage);
    if (!m_pPaintDC || !p || !pBitmap)
        return;
    BITMAP info {};
    if (!pBitmap->GetBitmap(&info))
        return;
    const CPoint o = m_pPaintDC->GetViewportOrg();
    const int l = ToDevice(p->left) + o.x;
    const int t = ToDevice(p->top) + o.y;
    const CRect dst(l, t, l + info.bmWidth, t + info.bmHeight);
    m_pPaintDC->DrawBitmap(&dst, pBitmap, nullptr);
}

// Draws the text line by line in bands 20 device units high, the first one 20 below the page top,
// and stops at the first band that would start at or below the lower end of the page or of the
// update area.
void CScorePainter::DrawPageText(const CZAVPage* pPage, const CString& text, const CRect& update)
{
    const CPageLayout* p = PageOf(pPage);
    if (!m_pPaintDC || !p)
        return;
    const int nBand = 20;
    const int l = ToDevice(p->left);
    const int r = std::min(ToDevice(p->right), int(update.right));
    const int nStop = std::min(ToDevice(p->bottom), int(update.bottom));
    int top = ToDevice(p->top) + nBand;
    const char* pszText = text.GetString();
    const int nLength = text.GetLength();
    for (int i = 0; i < nLength;) {
        int j = i;
        while (j < nLength && pszText[j] != '\r' && pszText[j] != '\n')
            ++j;
        // Both CR and LF end a line, and an empty line takes no band. That makes CR LF count as
        // one break, but blank lines vanish too: "A", CR LF, CR LF, "B" puts B directly under A.
        if (j > i) {
            if (top >= nStop)
                return;
            CRect band(l, top, r, top + nBand);
            m_pPaintDC->DrawText(pszText + i, j - i, &band, DT_VCENTER);
            top += nBand;
        }
        i = j + 1;
    }
}

void CScorePainter::DrawStaffBracket(CZAVStaff* pFirst, CZAVStaff* pLast)
{
    if (!m_pPaintDC)
        return;
    const CStaffLayout* pTop = SwitchToStaff(pFirst);
    if (!pTop)
        return;
    // x and the top are copied before the next switch, which makes pLast the current staff. The
    // painter stays on pLast afterwards.
    const int x = ToDevice(pTop->x);
    const int nTop = pTop->y;
    const CStaffLayout* pBottom = SwitchToStaff(pLast);
    if (!pBottom)
        return;
    DrawBracketShape(x, nTop, StaffBottomLineY(*pBottom));
}

// Draws the bar and both hooks to the left of x. With t = 4 and x = 100 the bar covers 88 to 92,
// which leaves a gap of two thicknesses before x.
void CScorePainter::DrawBracketShape(int x, int nTop, int nBottom)
{
    if (!m_pPaintDC)
        return;
    PushColor(GetDrawColor(-1, 8));
    // The thickness never falls below 1, so the bar stays visible at a small zoom.
    const int t = std::max(1, ToDevice(274));
    FillRectangle(x - 3 * t, nTop, x - 2 * t, nBottom);
    // The hooks are glyphs of the music font, so the drawing state must be set before them. Both
    // start at the bar's left edge.
    BeginDraw(m_pPaintDC, ToDevice(914), m_nTypicalSpacing, m_fScale);
    DrawBracketHook(true, x - 3 * t, nTop);
    DrawBracketHook(false, x - 3 * t, nBottom);
    PopColors(1);
}

void CScorePainter::DrawStaffBrace(CZAVStaff* pFirst, CZAVStaff* pLast, bool bBracketInside)
{
    if (!m_pPaintDC)
        return;
    const CStaffLayout* pTop = SwitchToStaff(pFirst);
    if (!pTop)
        return;
    const int nTop = pTop->y;
    int x = ToDevice(pTop->x);
    // Moves the brace past a bracket. DrawBracketShape reaches out to three thicknesses from x, so
    // four leave one thickness free; the thickness must be computed the same way in both places.
    if (bBracketInside)
        x -= 4 * std::max(1, ToDevice(274));
    const CStaffLayout* pBottom = SwitchToStaff(pLast);
    if (!pBottom)
        return;
    const int nBottom = StaffBottomLineY(*pBottom);
    CFont font;
    LOGFONT lf;
    std::memset(&lf, 0, sizeof lf);
    // The brace is a "{" stretched to the staves. A negative height asks for the character height
    // without internal leading: a span of 180 gives -200. The width is set separately, so a taller
    // brace does not grow wider.
    lf.lfHeight = -int(std::lround((nBottom - nTop) * 10.0 / 9.0));
    lf.lfWidth = ToDevice(1524);
    lf.lfCharSet = DEFAULT_CHARSET;
    // The memset above has cleared the structure, so the name stays terminated even when the copy
    // fills LF_FACESIZE - 1 characters.
    std::strncpy(lf.lfFaceName, "Times New Roman", LF_FACESIZE - 1);
    font.CreateFontIndirect(&lf);
    CFont* pOld = m_pPaintDC->SelectObject(&font);
    const int nOldMode = m_pPaintDC->SetBkMode(TRANSPARENT);
    const UINT nOldAlign = m_pPaintDC->SetTextAlign(kAlignRight);
    TEXTMETRIC metrics {};
    m_pPaintDC->GetTextMetrics(&metrics);
    m_pPaintDC->TextOut(x, nBottom - metrics.tmDescent, "{", 1);
    m_pPaintDC->SetTextAlign(nOldAlign);
    m_pPaintDC->SetBkMode(nOldMode);
    // The old font must be selected back before the local font is destroyed at the end of the
    // method.
    m_pPaintDC->SelectObject(pOld);
}

void CScorePainter::DrawStaffLabel(CZAVStaff* pStaff, const CString& text, int x, bool bSmall)
{
    if (!m_pPaintDC || text.IsEmpty())
        return;
    const CStaffLayout* p = SwitchToStaff(pStaff);
    if (!p)
        return;
    // The small size is three quarters of the scale. It affects only the text; the x position
    // below uses the full scale.
    const double z = bSmall ? m_fScale * 0.75 : m_fScale;
    const CTextData label(StdStringToU32String(text.GetString()), CETextStyleMgr::STYLE_PART_NAMES);
    CTextDataDrawer drawer(m_pPaintDC, &label, &TextStyles(), z, CTextDataDrawer::ALIGN_LEFT);
    // Staff positions count half spaces, hence the division by 2: positions 8 and 0 with a spacing
    // of 10 give a height of 40. With the staff's y at 100 the label is then centred on 120.
    const int nStaffHeight = (p->topPosition - p->bottomPosition) / 2 * p->spacing;
    const int y = (nStaffHeight + 2 * p->y) / 2 - drawer.GetHeight() / 2;
    const int xx = int((double(m_pages[std::size_t(m_nCurrentPage)].left) + x) * m_fScale / 100);
    DrawStyledText(xx, y, label, z);
}

// Makes pStaff the painter's current staff and returns its layout, or null when there is none. The
// change lasts after the call, so values that depend on the current staff must be read before the
// next switch.
const CStaffLayout* CScorePainter::SwitchToStaff(CZAVStaff* pStaff)
{
    SetStaff(pStaff);
    return GetCurrentStaffLayout();
}

void CScorePainter::DrawLineSelectionBars(CZAVStaff* pFirst, CZAVStaff* pLast)
{
    if (!m_pPaintDC)
        return;
    const CStaffLayout* pTop = SwitchToStaff(pFirst);
    if (!pTop)
        return;
    // The index is taken now because the next switch overwrites m_nCurrentStaff.
    const int nFirst = m_nCurrentStaff;
    const CStaffLayout* pBottom = SwitchToStaff(pLast);
    if (!pBottom)
        return;
    const int nLast = m_nCurrentStaff;
    const CRect page = GetPageRect(m_nCurrentPage);
    PushColor(m_colourTable[10]);
    const auto& staves = m_pages[std::size_t(m_nCurrentPage)].staves;
    // Sorting the two indices lets the staves be passed in either order. Each staff gets two bars
    // of height 2, one above and one below, at the outer ends of its extra space.
    for (int i = std::min(nFirst, nLast); i <= std::max(nFirst, nLast); ++i) {
        const CStaffLayout& s = staves[std::size_t(i)];
        const int a = s.y - s.spaceAbove;
        const int b = StaffBottomLineY(s) + s.spaceBelow;
        FillRectangle(page.left + 10, a - 1, page.right - 10, a + 1);
        FillRectangle(page.left + 10, b - 1, page.right - 10, b + 1);
    }
    PopColors(1);
}

// Fills one rectangle from the space above pFirst to the space below pLast, including the gaps
// between staves. The heights are not sorted, so pFirst has to be the upper staff.
void CScorePainter::DrawLineSelectionFill(CZAVStaff* pFirst, CZAVStaff* pLast)
{
    if (!m_pPaintDC)
        return;
    const CStaffLayout* pTop = SwitchToStaff(pFirst);
    if (!pTop)
        return;
    const int nTop = pTop->y - pTop->spaceAbove;
    const CStaffLayout* pBottom = SwitchToStaff(pLast);
    if (!pBottom)
        return;
    const int nBottom = StaffBottomLineY(*pBottom) + pBottom->spaceBelow;
    const COLORREF paper = m_colourTable[12];
    COLORREF tint = 0;
    // Mixes seven parts paper with one part default colour in each of the three colour bytes.
    // White paper (255) and black (0) give 1785 / 8 = 223, a light grey.
    for (int shift = 0; shift < 24; shift += 8) {
        const unsigned p = (paper >> shift) & 0xFF;
        const unsigned d = (m_defaultColour >> shift) & 0xFF;
        tint |= COLORREF(((7 * p + d) / 8) & 0xFF) << shift;
    }
    const CRect page = GetPageRect(m_nCurrentPage);
    PushColor(tint);
    FillRectangle(page.left + 10, nTop, page.right - 10, nBottom);
    PopColors(1);
}

// Returns the triangle's bounding rectangle in device units, or an empty one when nothing is
// drawn. The size is fixed at any zoom: for a device x of 100 and y of 50 the tip is at (97, 50)
// and the rectangle runs from (90, 43) to (97, 57).
CRect CScorePainter::DrawMarkerTriangle(int x, int nOffset)
{
    const CStaffLayout* p = GetCurrentStaffLayout();
    if (!m_pPaintDC || !p)
        return CRect(0, 0, 0, 0);
    PushBrush(m_colourTable[10]);
    PushPen(GetDrawColor(-1, 8), 0, 0);
    const int y = p->y + ToDevice(nOffset);
    const int xx = DeviceX(x);
    const POINT points[3] = { { xx - 10, y - 7 }, { xx - 3, y }, { xx - 10, y + 7 } };
    m_pPaintDC->Polygon(points, 3);
    PopPen(1);
    PopBrush(1);
    return CRect(xx - 10, y - 7, xx - 3, y + 7);
}

void CScorePainter::DrawAnchorHandle(CChunkAnchor& anchor)
{
    const int x = DeviceX(anchor.GetX());
    const int y = FinePositionToY(anchor.GetY());
    // The device point is stored even when there is no DC to draw on, since DrawAnchorLink reads
    // it from the anchor.
    anchor.SetDevicePoint(x, y);
    if (!m_pPaintDC)
        return;
    PushPen(kHandleOutline, 0, 0);
    PushBrush(m_colourTable[10]);
    // Rectangle leaves out its right and lower edge, so -2 and +3 give a square of 5 units centred
    // on the point: for x = 50 it covers 48 to 52.
    m_pPaintDC->Rectangle(x - 2, y - 2, x + 3, y + 3);
    PopBrush(1);
    PopPen(1);
}

// Uses the device points stored by DrawAnchorHandle, so that method must have run for both anchors
// at the current scale and position first. A negative link means the anchor has none.
void CScorePainter::DrawAnchorLink(const CChunkAnchor& anchor)
{
    if (!m_pPaintDC || anchor.GetLink() < 0)
        return;
    const CChunkAnchor* pLinked = anchor.GetLinked();
    if (!pLinked)
        return;
    // GDI draws dotted pens only at a width of 1 or less, so the width has to stay 0 here.
    PushPen(m_colourTable[10], 0, PS_DOT);
    m_pPaintDC->MoveTo(anchor.GetDeviceX(), anchor.GetDeviceY());
    m_pPaintDC->LineTo(pLinked->GetDeviceX(), pLinked->GetDeviceY());
    PopPen(1);
}

void CScorePainter::DrawTimeBaseLine(int x0, int x1, int nFineY)
{
    if (!m_pPaintDC)
        return;
    PushPen(kTempoLine, kOverlayPen, PS_SOLID);
    const int y = FinePositionToY(nFineY);
    m_pPaintDC->MoveTo(DeviceX(x0), y);
    m_pPaintDC->LineTo(DeviceX(x1), y);
    PopPen(1);
}

// The stroke is vertical: x is converted once and used for both ends, and the two heights may come
// in either order.
void CScorePainter::DrawOverlayStroke(int x, int nFineY0, int nFineY1, COLORREF colour)
{
    if (!m_pPaintDC)
        return;
    PushPen(colour, kOverlayPen, PS_SOLID);
    const int xx = DeviceX(x);
    m_pPaintDC->MoveTo(xx, FinePositionToY(nFineY0));
    m_pPaintDC->LineTo(xx, FinePositionToY(nFineY1));
    PopPen(1);
}

void CScorePainter::DrawOverlayLabel(int x, int nFineY, const CString& text)
{
    // Sets up the text state itself, so the label does not depend on what was drawn before it.
    BeginStaffDraw(CurrentSpacing());
    DrawTextCentered(DeviceX(x), FinePositionToY(nFineY), 4, text);
}

void CScorePainter::DrawDynamicsMarker(int x, int nFineY)
{
    if (!m_pPaintDC)
        return;
    PushPen(kVelocityMarker, kOverlayPen, PS_SOLID);
    const int xx = DeviceX(x);
    m_pPaintDC->MoveTo(xx, FinePositionToY(nFineY));
    m_pPaintDC->LineTo(xx, FinePositionToY(0x7FF900));
    PopPen(1);
}

void CScorePainter::DrawSelectionRect(const CRect* pRect)
{
    if (!m_pPaintDC || !pRect)
        return;
    CRect r(*pRect);
    // Works on a copy, so the caller's rectangle keeps its corners as given. Reversed corners such
    // as (80, 60, 20, 10) become (20, 10, 80, 60).
    r.NormalizeRect();
    m_pPaintDC->DrawSelectionRect(&r);
}

} // namespace qm
