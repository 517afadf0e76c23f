/*
 * Draws a chord diagram by first fixing an origin, the left end of the nut, and then placing each
 * element relative to it. Draw stores the context, zoom, scale and colours in members that the
 * other drawing methods read, so it has to run before them. Spacings are cut down to whole device
 * units and then multiplied, which keeps strings and frets evenly spaced, while thicknesses and
 * radii are rounded up so that they do not vanish at small zooms. Two scope objects select pens,
 * brushes and fonts and restore the context when they go.
 */
#include "layout/guitarchordchunkdrawer.h"

#include "framework/gdi/brush.h"
#include "framework/gdi/dc.h"
#include "framework/gdi/font.h"
#include "framework/gdi/pen.h"
#include "layout/scorepainter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qm {

namespace {

constexpr COLORREF kChordDiagramWhite = 0xFFFFFF;

// Selects a pen and a brush for one element of the diagram and puts the previous ones back.
class CChordDiagramTools
{
public:
    CChordDiagramTools(CDC* pDC, int nPenWidth, COLORREF penColour, COLORREF brushColour)
        : m_pDC(pDC)
        , m_pen(PS_SOLID, nPenWidth, penColour)
        , m_brush(brushColour)
    {
        // The previous tools are kept as pointers for the destructor, whose body runs before the
        // pen and brush members are destroyed; the context thus never holds a deleted object. A
        // copy would restore them twice, hence the deleted copy operations.
        m_pPreviousPen = m_pDC->SelectObject(&m_pen);
        m_pPreviousBrush = m_pDC->SelectObject(&m_brush);
    }
    ~CChordDiagramTools()
    {
        m_pDC->SelectObject(m_pPreviousBrush);
        m_pDC->SelectObject(m_pPreviousPen);
    }
    CChordDiagramTools(const CChordDiagramTools&) = delete;
    CChordDiagramTools& operator=(const CChordDiagramTools&) = delete;

private:
    CDC* m_pDC;
    CPen m_pen;
    CBrush m_brush;
    CPen* m_pPreviousPen = nullptr;
    CBrush* m_pPreviousBrush = nullptr;
};

} // namespace

// --- CChordNameFont -------------------------------------------------------------------------------

CChordNameFont::CChordNameFont(CDC* pDC, int nHeight, const LOGFONT& font, UINT nAlignment, COLORREF colour)
    : m_pDC(pDC)
    , m_pFont(std::make_unique<CFont>())
{
    LOGFONT record;
    // Only weight, italic and face name are taken over from the given font; fields such as width,
    // angle and underline stay 0.
    std::memset(&record, 0, sizeof(record));
    record.lfHeight = nHeight;
    record.lfWeight = font.lfWeight;
    record.lfItalic = font.lfItalic;
    record.lfCharSet = DEFAULT_CHARSET;
    std::memcpy(record.lfFaceName, font.lfFaceName, sizeof(record.lfFaceName));
    // Guarantees a terminated name even if the source fills its whole array.
    record.lfFaceName[LF_FACESIZE - 1] = 0;
    // On failure the context is untouched and m_bSelected stays false, which tells the destructor
    // to restore nothing and callers to skip their text.
    if (!m_pDC || !m_pFont->CreateFontIndirect(&record))
        return;
    m_pPreviousFont = m_pDC->SelectObject(m_pFont.get());
    m_bSelected = true;
    m_nPreviousMode = m_pDC->SetBkMode(TRANSPARENT);
    m_previousColour = m_pDC->SetTextColor(colour);
    m_nPreviousAlignment = m_pDC->SetTextAlign(nAlignment);
}

CChordNameFont::~CChordNameFont()
{
    if (!m_bSelected)
        return;
    m_pDC->SetTextAlign(m_nPreviousAlignment);
    m_pDC->SetTextColor(m_previousColour);
    m_pDC->SetBkMode(m_nPreviousMode);
    // The font must leave the context here, before the unique_ptr member deletes it.
    m_pDC->SelectObject(m_pPreviousFont);
}

// --- CGuitarChordChunkDrawer ----------------------------------------------------------------------

CGuitarChordChunkDrawer::CGuitarChordChunkDrawer(
    TGuitarChordData& diagram, const CString& name, const LOGFONT& nameFont, COLORREF nameColour)
    : m_pDiagram(&diagram)
    , m_name(name)
    , m_nameFont(nameFont)
    , m_nameColour(nameColour)
{
}

CGuitarChordChunkDrawer::~CGuitarChordChunkDrawer() = default;

int CGuitarChordChunkDrawer::GetStringSpacing() const
{
    // At zoom 10 and scale 100, Z() is about 283.46, so this gives int(40.8) = 40 and the fret
    // spacing int(45.35) = 45. The examples below use these values.
    return int(Z() * (m_nDiagramScale * 14.4 / 100) / 100);
}

int CGuitarChordChunkDrawer::GetFretSpacing() const
{
    return int(Z() * (m_nDiagramScale * 16.0 / 100) / 100);
}

int CGuitarChordChunkDrawer::ScaleUp(double v) const
{
    return int(std::ceil(Z() * v / 100));
}

int CGuitarChordChunkDrawer::PenWidth() const
{
    // At least 1, so lines stay visible at any zoom; the example gives ceil(1.13) = 2.
    return std::max(1, int(std::ceil(Z() * (m_nDiagramScale * 0.004) / 100)));
}

int CGuitarChordChunkDrawer::DotRadius() const
{
    return int(std::ceil(Z() * (m_nDiagramScale * 0.04) / 100));
}

int CGuitarChordChunkDrawer::MarkerHeight() const
{
    return int(std::ceil(Z() * (m_nDiagramScale * 0.096) / 100));
}

int CGuitarChordChunkDrawer::MarkerX(int nString) const
{
    // A string is drawn from its x to the right, so half the pen width moves the marker to the
    // middle of the line.
    return m_nOriginX + PenWidth() / 2 + nString * GetStringSpacing();
}

void CGuitarChordChunkDrawer::Draw(CDC* pDC, CScorePainter* pPainter, int x, int y, int nDiagramScale,
    double fZoom, int* pStringX, int* pFretY, COLORREF gridColour, COLORREF dotColour, int nFlags, int nMode)
{
    if (!pDC)
        return;
    // The spacing getters depend on the zoom and scale set here, so these come before any
    // measuring.
    m_pDC = pDC;
    m_fZoom = fZoom;
    m_nDiagramScale = nDiagramScale;
    m_gridColour = gridColour;
    m_dotColour = dotColour;
    // The first matching flag wins: bits 1 and 2 before 0x80, and 0x80 before 8. Flags 0x88
    // therefore give colour 0, not the name's colour.
    if (nFlags & 3)
        m_textColour = gridColour;
    else if (nFlags & 0x80)
        m_textColour = 0;
    else if (nFlags & 8)
        m_textColour = m_nameColour;
    else
        m_textColour = gridColour;
    // Zero counts are made good before the origin is placed, so the grid stays centred on x.
    if ((m_pDiagram->stringsAndFrets & 0x0F) == 0)
        m_pDiagram->stringsAndFrets = BYTE(m_pDiagram->stringsAndFrets | 5);
    // The high half of the byte counts strings, the low half fret lines. A record of 0 ends up as
    // 0x65, and 0x40 as 0x45, since only an empty half is filled.
    if ((m_pDiagram->stringsAndFrets & 0xF0) == 0)
        m_pDiagram->stringsAndFrets = BYTE(m_pDiagram->stringsAndFrets | 0x60);
    const int nStrings = GetStringCount();
    const int nFrets = GetFretCount();
    const int S = GetStringSpacing();
    const int F = GetFretSpacing();
    // With 6 strings 40 apart the origin lies 100 left of x. The fret count includes the nut, so 5
    // lines span 4 spaces and the nut lies 4 * 45 = 180 above y.
    m_nOriginX = x - int((nStrings - 1) * 0.5 * S);
    m_nOriginY = y - F * (nFrets - 1);
    if (nMode == 0 || nMode == 1) {
        DrawGrid(pStringX, pFretY);
        for (int i = 0; i < nStrings; ++i) {
            const WORD w = m_pDiagram->strings[std::size_t(i)];
            const int nFret = w & 0x0F;
            // Bits 0 to 3 of a string's word hold its fret. A word with neither bit of 0x30 set
            // gets no marker, nor does a fret at or past the line count: with 5 lines, frets 1 to
            // 4 have a space to sit in.
            if ((w & 0x30) && nFret < nFrets) {
                if (w & TGuitarChordData::STRING_PLAYED) {
                    if (nFret == 0)
                        DrawOpenString(i);
                    else
                        DrawFingerDot(i, nFret);
                } else {
                    DrawMutedString(i);
                }
            }
            // The barre is independent of the marker: bits 8 to 11 hold its fret and bits 12 to 15
            // its last string, while the string carrying the word is its first.
            const int nBarreFret = (w >> 8) & 0x0F;
            if ((w & TGuitarChordData::STRING_BARRE) && nBarreFret < nFrets)
                DrawBarre(i, w >> 12, nBarreFret);
        }
        DrawFretLabel();
        if (nMode == 0)
            DrawName(pPainter, 0, 1);
    } else if (nMode == 2) {
        // The origin was worked out as for a full diagram, so a name drawn alone lands where the
        // diagram would put it.
        DrawName(pPainter, 1, 0);
    }
}

void CGuitarChordChunkDrawer::DrawGrid(int* pStringX, int* pFretY)
{
    CChordDiagramTools tools(m_pDC, 1, m_gridColour, m_gridColour);
    const int nStrings = GetStringCount();
    const int nFrets = GetFretCount();
    const int S = GetStringSpacing();
    const int F = GetFretSpacing();
    const int T = ScaleUp(m_nDiagramScale * 0.004);
    // The nut is the thicker top line, 7 units against 2 in the example. T is added to the right
    // end so that the line also covers the thickness of the last string.
    DrawGridLine(
        m_nOriginX, m_nOriginY, m_nOriginX + T + S * (nStrings - 1), ScaleUp(m_nDiagramScale * 0.024));
    // The arrays receive the base coordinates without thickness. A caller passing them must
    // provide room for the counts as they stand after zeros have been replaced.
    if (pFretY)
        pFretY[0] = m_nOriginY;
    for (int i = 1; i < nFrets; ++i) {
        const int y = m_nOriginY + i * F;
        DrawGridLine(m_nOriginX, y, m_nOriginX + S * (nStrings - 1) + T, T);
        if (pFretY)
            pFretY[i] = y;
    }
    const int nBottom = m_nOriginY + F * (nFrets - 1);
    for (int j = 0; j < nStrings; ++j) {
        const int x = m_nOriginX + j * S;
        // A string one unit wide is drawn as a line, a thicker one as a filled rectangle growing
        // to the right of x.
        if (T < 2) {
            m_pDC->MoveTo(x, m_nOriginY);
            m_pDC->LineTo(x, nBottom);
        } else {
            m_pDC->Rectangle(x, m_nOriginY, x + T, nBottom);
        }
        if (pStringX)
            pStringX[j] = x;
    }
}

void CGuitarChordChunkDrawer::DrawGridLine(int x0, int y, int x1, int nThickness)
{
    if (std::abs(nThickness) > 1) {
        m_pDC->Rectangle(x0, y, x1, y - nThickness);
    } else {
        m_pDC->MoveTo(x0, y);
        m_pDC->LineTo(x1, y);
    }
}

void CGuitarChordChunkDrawer::DrawOpenString(int nString)
{
    CChordDiagramTools tools(m_pDC, PenWidth(), m_dotColour, kChordDiagramWhite);
    const int R = DotRadius();
    const int cx = MarkerX(nString);
    // The centre lies 28 - 3 = 25 above the origin in the example. With radius 12 the circle ends
    // 13 above it and clears the nut, which is 7 high.
    const int cy = m_nOriginY + ScaleUp(m_nDiagramScale * 0.008) - MarkerHeight();
    m_pDC->Ellipse(cx - R, cy - R, cx + R, cy + R);
}

void CGuitarChordChunkDrawer::DrawFingerDot(int nString, int nFret)
{
    CChordDiagramTools tools(m_pDC, 1, m_dotColour, m_dotColour);
    const int R = DotRadius();
    const int cx = MarkerX(nString);
    // Half a fret back from the line puts the dot in the middle of its space: for fret 2 the
    // offset is 3 + int(67.5 - 1) = 69, between the lines at 45 and 90.
    const int cy = m_nOriginY + ScaleUp(m_nDiagramScale * 0.008)
        + int((nFret - 0.5) * GetFretSpacing() - PenWidth() * 0.5);
    m_pDC->Ellipse(cx - R, cy - R, cx + R, cy + R);
}

void CGuitarChordChunkDrawer::DrawMutedString(int nString)
{
    const int W = PenWidth();
    CChordDiagramTools tools(m_pDC, W, m_dotColour, m_dotColour);
    const int R = DotRadius();
    const int c = MarkerX(nString);
    const int y0 = m_nOriginY - MarkerHeight();
    // LineTo leaves out its end point, so with a pen one unit wide each stroke of the cross goes
    // one unit further to look symmetrical.
    const int k = W < 2 ? 1 : 0;
    m_pDC->MoveTo(c - R, y0 - R);
    m_pDC->LineTo(c + R + k, y0 + R + k);
    m_pDC->MoveTo(c - R, y0 + R);
    m_pDC->LineTo(c + R + k, y0 - R - k);
}

void CGuitarChordChunkDrawer::DrawBarre(int nFirst, int nLast, int nFret)
{
    const int nLastString = std::min(nLast, GetStringCount() - 1);
    // A barre from the last string on (its end cut back to the last string) has no width to draw.
    if (nFirst >= nLast || nFirst >= nLastString)
        return;
    const int S = GetStringSpacing();
    const int F = GetFretSpacing();
    const int nLeft = m_nOriginX + nFirst * S;
    const int nRight = m_nOriginX + S * nLastString;
    // The arc's ends sit half a fret space above the fret's line; for fret 0 that is above the
    // nut.
    const int nBaseY = m_nOriginY + nFret * F - F / 2;
    const int nWidth = nRight - nLeft;
    int h = F / 2;
    // A long barre gets a higher arc: across 6 strings the width is 200, so h becomes 50 instead
    // of 45 / 2 = 22. At fret 0 this applies only to widths over 96.
    if ((nFret != 0 || nWidth > 96) && F / 2 < nWidth / 4)
        h = nWidth / 4;
    int nTop = nBaseY - h;
    CChordDiagramTools tools(m_pDC, 1, m_dotColour, m_dotColour);
    // The curves share their end points while the inner control points move up and inwards by one
    // each time, so together they form an arc that is thick in the middle and pointed at the ends.
    // A flat arc gets 3 curves, others 5.
    const int n = h < 4 ? 3 : 5;
    int u = nLeft + nWidth / 3;
    int t = nRight - nWidth / 3;
    for (int i = 0; i < n; ++i) {
        const POINT points[] = { { nLeft, nBaseY }, { u, nTop }, { t, nTop }, { nRight, nBaseY } };
        m_pDC->PolyBezier(points, 4);
        nTop -= 1;
        u += 1;
        t -= 1;
    }
}

void CGuitarChordChunkDrawer::DrawFretLabel()
{
    const int nFirst = m_pDiagram->firstFret & 0x0F;
    // For 0 and 1 the diagram starts at the nut and needs no label.
    if (nFirst <= 1)
        return;
    const int S = GetStringSpacing();
    CChordNameFont font(m_pDC, int(S * 212.8 / 100), m_nameFont, 24, m_textColour);
    if (!font.IsSelected())
        return;
    CString text;
    text.Format("%dfr.", nFirst);
    // The label starts half a string spacing past the last string: 220 from the origin with 6
    // strings, the last being at 200.
    m_pDC->TextOut(m_nOriginX + int((GetStringCount() - 0.5) * S), m_nOriginY, text);
}

void CGuitarChordChunkDrawer::DrawName(CScorePainter* pPainter, int nPlacement, int nStyle)
{
    const int S = GetStringSpacing();
    const int F = GetFretSpacing();
    // Four spaces down is the bottom line of a diagram with 5 fret lines, the y given to Draw.
    const int nOffset = nPlacement == 1 ? 4 * F : int(F * -1.5);
    // Reverses the shift made when the origin was placed, so the name is centred on the strings,
    // plus one unit.
    const int x = m_nOriginX + int((GetStringCount() * 0.5 - 0.5) * S) + 1;
    const int y = m_nOriginY + nOffset;
    if (pPainter) {
        // DrawChordName takes no colour, so it is set on the context around the call and put back.
        const COLORREF previous = m_pDC->SetTextColor(m_textColour);
        pPainter->DrawChordName(x, y, m_name, nStyle);
        m_pDC->SetTextColor(previous);
        return;
    }
    // The height grows with the string spacing and ignores the sign of lfHeight: -13 and 13 both
    // give int(266 * 40 / 100) = 106.
    CChordNameFont font(
        m_pDC, int(std::fabs(m_nameFont.lfHeight / 13.0) * 266 * S / 100), m_nameFont, 30, m_textColour);
    if (font.IsSelected())
        m_pDC->TextOut(x, y, m_name);
}

} // namespace qm
