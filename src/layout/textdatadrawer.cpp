/*
 * Turns one text and one style into device output: the constructor scales the style's font by the
 * zoom, and lines, selection bands, caret and hit tests take their geometry from that font's
 * height and from measured line prefixes. Work that measures or draws text holds a CFontSelection,
 * whose depth counter lets only the outermost guard swap the font in the borrowed context. A
 * missing text counts as one empty line, and without a context widths are zero.
 */
#include "layout/textdatadrawer.h"

#include "framework/core/afxstr.h"
#include "framework/gdi/brush.h"
#include "framework/gdi/dc.h"
#include "framework/gdi/font.h"
#include "framework/gdi/pen.h"
#include "score/model/textstylemgr.h"
#include "score/symbols/textdata.h"

#include <algorithm>
#include <climits>

namespace qm {

// Selects the drawer's font for the guard's lifetime; nested guards leave the selection alone.
class CTextDataDrawer::CFontSelection
{
public:
    explicit CFontSelection(CTextDataDrawer& drawer)
        : m_drawer(drawer)
    {
        m_drawer.SelectFont();
    }
    ~CFontSelection() { m_drawer.ReleaseFont(); }
    CFontSelection(const CFontSelection&) = delete;
    CFontSelection& operator=(const CFontSelection&) = delete;

private:
    CTextDataDrawer& m_drawer;
};

CTextDataDrawer::CTextDataDrawer(
    CDC* pDC, const CTextData* pText, const CETextStyleMgr* pStyles, double fZoom, int nAlignment)
    : m_pText(pText)
    , m_pDC(pDC)
    , m_fZoom(fZoom)
    , m_nAlignment(nAlignment)
    , m_pFont(std::make_unique<CFont>())
{
    // The style reference may bind to this local manager, so it has to live until the fields are
    // copied out.
    const CETextStyleMgr defaults;
    const tagETextStyle& style = (pStyles ? *pStyles : defaults).GetAt(pText ? pText->GetStyle() : 0);
    m_font = style.lf;
    m_nFrame = style.nFrame;
    // At zoom 1 the factor is 127 x 0.75 / 100 = 0.9525 and the cast drops the fraction: -20
    // becomes -19. A tiny zoom can give 0.
    m_font.lfHeight = LONG(double(style.lf.lfHeight) * 127 * fZoom * 0.75 / 100);
    m_pFont->CreateFontIndirect(&m_font);
}

CTextDataDrawer::~CTextDataDrawer()
{
    // Runs before m_pFont is destroyed, so a selection still open does not leave the context
    // holding a deleted font.
    if (m_nSelectionDepth > 0 && m_pDC)
        m_pDC->SelectObject(m_pPreviousFont);
}

void CTextDataDrawer::SelectFont()
{
    // The depth rises even without a context, to match ReleaseFont; saving only at depth 0 keeps a
    // nested call from overwriting the previous font.
    if (m_nSelectionDepth++ == 0 && m_pDC)
        m_pPreviousFont = m_pDC->SelectObject(m_pFont.get());
}

void CTextDataDrawer::ReleaseFont()
{
    if (--m_nSelectionDepth == 0 && m_pDC)
        m_pDC->SelectObject(m_pPreviousFont);
}

int CTextDataDrawer::GetLineCount() const
{
    return m_pText ? std::max(1, m_pText->GetLineCount()) : 1;
}

std::u32string CTextDataDrawer::GetLine(int nLine) const
{
    return m_pText ? m_pText->GetLine(nLine) : std::u32string();
}

int CTextDataDrawer::LineWidthOf(const std::u32string& line)
{
    if (!m_pDC)
        return 0;
    CFontSelection selection(*this);
    const std::string bytes = U32StringToStdString(line);
    return m_pDC->GetTextExtent(bytes.c_str(), int(bytes.size())).cx;
}

int CTextDataDrawer::GetColumnX(int nLine, int nCount)
{
    const std::u32string line = GetLine(nLine);
    // The clamp lets callers pass INT_MAX for the line's end; a negative count gives an empty
    // prefix.
    return LineWidthOf(line.substr(0, std::size_t(std::clamp(nCount, 0, int(line.size())))));
}

void CTextDataDrawer::DrawLine(int nLine, int x, int y)
{
    if (!m_pDC)
        return;
    CFontSelection selection(*this);
    const std::string bytes = U32StringToStdString(GetLine(nLine));
    m_pDC->TextOut(x, y, bytes.c_str(), int(bytes.size()));
}

void CTextDataDrawer::HitTest(int x, int y, int& nColumn, int& nLine)
{
    const int L = GetLinePitch();
    // A zero height (a damaged style) has one line at every y.
    nLine = L ? -(y / L) : 0;
    nColumn = -1;
    if (x <= 0)
        return;
    CFontSelection selection(*this);
    const int nLength = int(GetLine(nLine).size());
    // The first character whose right edge reaches x wins: with edges at 10 and 20, x = 10 gives
    // column 0 and x = 15 column 1.
    for (int c = 0; c < nLength; ++c)
        if (GetColumnX(nLine, c + 1) >= x) {
            nColumn = c;
            return;
        }
    nColumn = nLength;
}

void CTextDataDrawer::Draw(int x, int y)
{
    if (!m_pDC)
        return;
    CFontSelection selection(*this);
    const UINT nOldAlign = m_pDC->SetTextAlign(m_nAlignment == ALIGN_CENTRE ? 14 : 8);
    const int nOldMode = m_pDC->SetBkMode(TRANSPARENT);
    const int L = GetLinePitch();
    const int nLines = GetLineCount();
    for (int i = 0; i < nLines; ++i)
        DrawLine(i, x, y - (i + 1) * L);
    if (m_nFrame & tagETextStyle::FRAMED) {
        CBrush hollow;
        CPen pen;
        pen.CreatePen(PS_SOLID, int(m_fZoom * 2), 0);
        CBrush* pOldBrush = m_pDC->SelectObject(&hollow);
        CPen* pOldPen = m_pDC->SelectObject(&pen);
        const int e = GetMaxLineWidth();
        // f is negative like L, which puts y - f below y: for L = -20, two lines and zoom 1 the
        // frame spans y - 6 to y + 46.
        const int f = L * nLines;
        const int g = int(m_fZoom * 6);
        if (m_nFrame & 6)
            m_pDC->Rectangle(x - g, y - g, x + e + g, y - f + g);
        else
            m_pDC->Ellipse(x - g - g / 2, y - g, x + e + g + g / 2, y - f + g);
        // The old objects go back before the local pen and brush are destroyed.
        m_pDC->SelectObject(pOldPen);
        m_pDC->SelectObject(pOldBrush);
    }
    m_pDC->SetBkMode(nOldMode);
    m_pDC->SetTextAlign(nOldAlign);
}

int CTextDataDrawer::GetHeight() const
{
    return -(GetLineCount() * GetLinePitch());
}

int CTextDataDrawer::GetLineWidth(int nLine)
{
    return LineWidthOf(GetLine(nLine));
}

int CTextDataDrawer::GetMaxLineWidth()
{
    CFontSelection selection(*this);
    int nWidth = 0;
    for (int i = 0; i < GetLineCount(); ++i)
        nWidth = std::max(nWidth, GetLineWidth(i));
    return nWidth;
}

int CTextDataDrawer::GetLineExtent(int nLine)
{
    // Measures through the virtual GetColumnX, so an override counts here; GetLineWidth bypasses
    // it.
    return GetColumnX(nLine, int(GetLine(nLine).size()));
}

int CTextDataDrawer::GetMaxLineExtent()
{
    CFontSelection selection(*this);
    int nWidth = 0;
    for (int i = 0; i < GetLineCount(); ++i)
        nWidth = std::max(nWidth, GetLineExtent(i));
    return nWidth;
}

void CTextDataDrawer::FillBand(CDC* pDC, int x, int y, int nLine, int nFromColumn, int nToColumn)
{
    const int L = GetLinePitch();
    const int v = y + L / -10 - L * (nLine + 1);
    pDC->Rectangle(
        x - 1 + GetColumnX(nLine, nFromColumn), v, x - 1 + GetColumnX(nLine, nToColumn), v + L + L / 5);
}

void CTextDataDrawer::DrawSelection(
    CDC* pDC, int x, int y, int nStartColumn, int nStartLine, int nEndColumn, int nEndLine)
{
    if (!pDC)
        return;
    CFontSelection selection(*this);
    if (nStartLine == nEndLine) {
        FillBand(pDC, x, y, nStartLine, nStartColumn, nEndColumn);
        return;
    }
    // GetColumnX cuts INT_MAX to the line's length. The start must not come after the end, since
    // nothing here swaps them.
    FillBand(pDC, x, y, nStartLine, nStartColumn, INT_MAX);
    for (int i = nStartLine + 1; i < nEndLine; ++i)
        FillBand(pDC, x, y, i, 0, INT_MAX);
    FillBand(pDC, x, y, nEndLine, 0, nEndColumn);
}

void CTextDataDrawer::DrawCaret(int x, int y, int nColumn, int nLine, bool bVisible)
{
    if (!m_pDC)
        return;
    CFontSelection selection(*this);
    const int nOldMode = m_pDC->SetROP2(R2_XORPEN);
    const COLORREF colour = bVisible ? 0 : 0xFFFFFFFF;
    CBrush brush(colour);
    CPen pen;
    pen.CreatePen(PS_SOLID, 0, colour);
    CBrush* pOldBrush = m_pDC->SelectObject(&brush);
    CPen* pOldPen = m_pDC->SelectObject(&pen);
    const int L = GetLinePitch();
    const int xc = x + GetColumnX(nLine, nColumn) - 1;
    // The same vertical span as FillBand gives a selected line.
    const int nLower = y - L * (nLine + 1) - L / 10;
    const int nUpper = nLower + L + L / 5;
    for (const int xl : { xc, xc + 1 }) {
        m_pDC->MoveTo(xl, nLower);
        m_pDC->LineTo(xl, nUpper);
    }
    m_pDC->SelectObject(pOldPen);
    m_pDC->SelectObject(pOldBrush);
    m_pDC->SetROP2(nOldMode);
}

} // namespace qm
