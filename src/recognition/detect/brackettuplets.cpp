// Tuplet brackets met by the band scan: a thin line with a short hook at each end, either whole
// with the number above or below its middle, or one half cut by the number's gap, kept until
// its other half joins it.
#include "recognition/detect/curvedetector.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/locate/locpage.h"

#include <algorithm>

namespace qm {

int MeasureHook(const CRleImage& image, int x0, int x1, int y, int& extent, bool& bUp)
{
    extent = 0;
    bUp = false;
    int best = x0;
    auto columnRun = [&](int x, int row, int& a, int& b) {
        if (x < 0 || x >= image.GetWidth() || row < 0 || row >= image.GetHeight())
            return false;
        a = row;
        return image.GetRunInColumn(x, a, b) == 0 && b > a;
    };
    for (int x = x0; x < x1; ++x) {
        int a = 0, b = 0;
        if (!columnRun(x, y, a, b))
            continue;
        const int beyond = bUp ? a - 1 : b;
        for (const int n : { x - 1, x + 1 }) {
            if ((n == x - 1 && x <= x0) || (n == x + 1 && n >= x1))
                continue;
            int na = 0, nb = 0;
            if (columnRun(n, beyond, na, nb)) {
                a = std::min(a, na);
                b = std::max(b, nb);
            }
        }
        const int up = y - a;
        const int down = b - y;
        if (up > down && up > extent) {
            extent = up;
            bUp = true;
            best = x;
        } else if (up <= down && down > extent) {
            extent = down;
            bUp = false;
            best = x;
        }
    }
    return best;
}

bool CCurveDetector::FindBracketTuplet(const CRect& run)
{
    if (!m_pImage || !m_pTrace)
        return false;
    const int w = W();
    const int s = S();
    const int sigma = m_pTrace->nLineThickness;
    const int r = run.top;
    if (1.5 * w > run.Width())
        return false;
    CRect line(run.left, r, run.right, r);
    CPoint leftEnd, rightEnd;
    TraceLinePiece(line, false, leftEnd, rightEnd);
    const int L = leftEnd.x, E = rightEnd.x;
    const double e0 = 0.3 * w;
    int h1 = 0, h2 = 0;
    bool bUp1 = false, bUp2 = false;
    MeasureHook(*m_pImage, L, int(L + e0), r, h1, bUp1);
    for (int x = int(L + e0); x < int(E - e0); ++x) {
        int a = 0, b = 0;
        if (ColumnRunAt(x, r, a, b) == 0 && b - a > 0.6 * s)
            return false;
    }
    MeasureHook(*m_pImage, int(E - e0), E, r, h2, bUp2);
    const int m = std::max(h1, h2);
    if (m > 1.5 * s || m < 9)
        return false;
    const int s1 = bUp1 ? 1 : -1;
    const int s2 = bUp2 ? 1 : -1;
    const int cy = r;
    CTuplet tuplet(m_pImage, m_pLocPage);
    tuplet.SetDetector(this);
    if (h1 > 2 * h2 || h2 > 2 * h1) {
        const bool bLeft = h1 > 2 * h2;
        const int side = bLeft ? s1 : s2;
        const int h = bLeft ? h1 : h2;
        const CRect part = side > 0 ? CRect(L, r - h, E, r) : CRect(L, r, E, r + h);
        tuplet.SetSide(side);
        if (bLeft)
            tuplet.SetLeftPart(part);
        else
            tuplet.SetRightPart(part);
        tuplet.SetKind(CTuplet::KIND_BRACKET);
        tuplet.SetStave(ChooseArcStave(m_nStave, side, L, cy));
        AddTuplet(tuplet);
        return false;
    }
    if (s1 != s2)
        return false;
    const int side = s1;
    const int c = (L + E) / 2;
    const CRect bracket = side < 0 ? CRect(L, r, E, r + m) : CRect(L, r - m, E, r);
    const CRect search = side < 0 ? CRect(c - w / 2, r + 2 + sigma / 5, c + w / 2, r + 2 * m)
                                  : CRect(c - w / 2, r - 2 * m, c + w / 2, r - sigma / 5 + 2);
    CRect numberRect;
    const int number = ReadDigitsAt(numberRect, *this, m_params, search, false, nullptr);
    if (number < 2 || number > 10)
        return false;
    tuplet.SetSide(side);
    tuplet.SetLeftPart(CRect(bracket.left, bracket.top, search.left, bracket.bottom));
    tuplet.SetRightPart(CRect(search.right, bracket.top, bracket.right, bracket.bottom));
    int stave = m_nStave;
    if (side > 0 && TopAt(L) > bracket.top)
        stave = m_nStave - 1;
    else if (side < 0 && TopAt(L) + H() < bracket.bottom)
        stave = m_nStave + 1;
    tuplet.SetStave(stave);
    tuplet.SetNumber(number);
    tuplet.SetNumberRect(numberRect);
    tuplet.SetKind(CTuplet::KIND_BRACKET);
    auto* pCopy = new CTuplet(m_pImage, m_pLocPage);
    pCopy->Assign(tuplet);
    AppendTuplet(pCopy);
    return false;
}

void CCurveDetector::RemoveArcsUnderBrackets()
{
    auto clipped = [&](const CRect& r) {
        TRectXYWH box { r.left, r.top, r.Width(), r.Height() };
        if (m_pLocPage)
            m_pLocPage->ClipRect(box);
        return box;
    };
    auto overlap = [](const TRectXYWH& a, const TRectXYWH& b) {
        const long long w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
        const long long h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
        return w > 0 && h > 0 ? w * h : 0LL;
    };
    for (int t = 0; t < m_tuplets.GetSize(); ++t) {
        const CTuplet* p = m_tuplets[t];
        if (!p || !p->IsComplete() || p->GetKind() != CTuplet::KIND_BRACKET)
            continue;
        const TRectXYWH left = clipped(p->GetLeftPart());
        const TRectXYWH right = clipped(p->GetRightPart());
        for (int i = 0; i < m_arcs.GetSize();) {
            const TRectXYWH arc = clipped(m_arcs[i]->rect);
            const long long c = (long long)arc.width * arc.height;
            if (arc.width > 0 && arc.height > 0
                && (overlap(arc, left) * 1000 / c >= 500 || overlap(arc, right) * 1000 / c >= 500)) {
                delete m_arcs[i];
                m_arcs.RemoveAt(i);
                continue;
            }
            ++i;
        }
    }
}

} // namespace qm
