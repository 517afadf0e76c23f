// Ending (volta) brackets: a thin line above a stave with a hook down at one or both ends; the
// numbers written under the line beside the left hook are read with the page's text engine.
#include "recognition/detect/curvedetector.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/locstave.h"
#include "recognition/locate/locpage.h"
#include "recognition/ocr/textocr.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

namespace qm {

namespace {

// The width of the strip read for ending numbers, in line spacings: "1., 2." with room.
constexpr int kEndingStripSpaces = 6;

// The bit of an ending number's character, 0 for none.
BYTE EndingNumberBit(char c)
{
    if (c == '1' || c == 'I' || c == 'l')
        return 1;
    if (c >= '2' && c <= '8')
        return BYTE(1u << (c - '1'));
    return 0;
}

// The first letter or digit of a word: punctuation before it is no part of the number (", 2."
// is 2; a bold "1." may be read "!1.").
char EndingFirstSign(const CString& text)
{
    for (int i = 0; i < text.GetLength(); ++i) {
        const char c = text[i];
        if (std::isalnum(static_cast<unsigned char>(c)))
            return c;
    }
    return 0;
}

// The depth of an ending's hook below row r over the columns from..to (step +1 or -1, to
// exclusive); -1 when a white gap of b rows or more lies under the line.
int EndingHookDepth(const CCurveDetector& d, int r, int from, int to, int b)
{
    const CRleImage* pImage = d.GetImage();
    const int step = from <= to ? 1 : -1;
    int depth = 0;
    for (int j = from; j != to; j += step) {
        if (j < 0 || j >= pImage->GetWidth())
            continue;
        int s = r + 1, e = 0;
        if (pImage->GetRunInColumn(j, s, e) != 0) {
            if (e - r >= b)
                return -1;
            s = e;
            if (e >= pImage->GetHeight() || pImage->GetRunInColumn(j, s, e) != 0)
                continue;
        }
        depth = std::max(depth, e - std::max(r, s));
    }
    return depth;
}

} // namespace

bool CCurveDetector::FindEnding(const CRect& run)
{
    if (!m_pImage || !m_pLocPage || !m_pTrace)
        return false;
    const int a = run.left, b = run.right, r = run.top;
    const int c = (a + b) / 2;
    auto clear = [&](const TLocStaveParams& p) {
        const int top = StaveTopAt(p, c);
        const int s = p.LineSpacing();
        return r > top + p.staffHeight + s || r < top - s;
    };
    if (!clear(m_params))
        return false;
    const TLocStaveParams* pOwner = &m_params;
    int nOwner = m_nStave;
    if (r > TopAt(a) + H()) {
        const CLocStave* pNext
            = m_nStave + 1 < m_pLocPage->GetStaveCount() ? m_pLocPage->GetStave(m_nStave + 1) : nullptr;
        if (!pNext || !pNext->Params().trace)
            return false;
        pOwner = &pNext->Params();
        nOwner = m_nStave + 1;
        if (!clear(*pOwner))
            return false;
    }
    const TLocStaveParams& owner = *pOwner;
    const int ownerB = owner.beamThickness.nMean;
    const int ownerW = owner.nHollowHeadWidth.nMean;
    const int ownerS = owner.LineSpacing();
    if (b <= a || ownerB <= 0)
        return false;

    long sum = 0;
    TColumnScan columns(m_pImage);
    for (int x = a; x < b; ++x) {
        int s = 0, e = 0;
        if (columns.RunAt(x, r, s, e) == 0)
            sum += std::min(e - s, ownerB);
    }
    const double mean = double(sum) / (b - a);
    if (mean >= 0.9 * ownerB)
        return false;
    const int thickness = std::min(int(std::lround(mean)), ownerB);

    CRect line(a, r, b, r);
    CPoint left, right;
    TraceLinePiece(line, true, left, right);
    const int L = left.x, E = right.x;
    const int d = std::min({ left.y, r, right.y - 1 });
    if (r - d > ownerB)
        return false;
    if (nOwner > 0) {
        const CLocStave* pPrev = m_pLocPage->GetStave(nOwner - 1);
        if (pPrev && pPrev->Params().trace
            && d < StaveTopAt(pPrev->Params(), L) + pPrev->Params().staffHeight)
            return false;
    }
    if (E - L < 5 * ownerW)
        return false;
    // A line met again on a lower row of its thickness may end a pixel further out: it is the
    // kept ending when it lies on the kept line's rows and shares most of its columns.
    for (int i = 0; i < m_endings.GetSize(); ++i) {
        const CRect& kept = m_endings[i]->rect;
        const int shared = std::min<int>(E, kept.right) - std::max<int>(L, kept.left);
        if (r >= kept.top && r <= kept.bottom && 2 * shared > std::min<int>(E - L, kept.Width()))
            return false;
    }
    if (CrossesHeadedStem(TRectXYWH { L, r, E - L, thickness }))
        return false;

    // Each hook hangs from the line's row at its end: on a turned page the line falls from the
    // row it was met on by more than its thickness.
    const int rowL = r + std::max(0, left.y - r - thickness);
    const int rowR = r + std::max(0, right.y - 1 - r - thickness);
    const int leftDepth = EndingHookDepth(*this, rowL, L, L + ownerW / 2, ownerB);
    if (leftDepth < 0)
        return false;
    const bool bLeftHook = leftDepth >= 1.5 * ownerS;
    const int ownerTop = StaveTopAt(owner, L);
    if (ownerTop < rowL + leftDepth)
        return false;
    // The right hook is measured over w / 2 columns, as many as the left one.
    const int rightDepth = EndingHookDepth(*this, rowR, E - 1, E - 1 - ownerW / 2, ownerB);
    if (rightDepth < 0)
        return false;
    const bool bRightHook = rightDepth >= 1.5 * ownerS;
    if (!bLeftHook && !bRightHook)
        return false;
    CRect rect(L, r, E, std::max(rowL + leftDepth, rowR + rightDepth));

    CRect guitar = rect;
    if (m_pLocPage->SnapToGuitarItem(guitar) && rect.left >= guitar.left && rect.right <= guitar.right
        && rect.top >= guitar.top && rect.bottom <= guitar.bottom)
        return false;
    if (ownerTop < rect.bottom)
        return false;

    // A dense band in the bracket's lower half that reaches no stave is a filled shape.
    const int z = (3 * S() + 1) / 2;
    std::vector<std::int16_t> profile(std::size_t(std::max(z, 2)) + 1);
    for (int l = rect.bottom - 1; l >= (rect.top + rect.bottom) / 2 && z > 0; --l) {
        int total = 0;
        for (int x = rect.left; x + z <= rect.right; x += (z + 1) / 2) {
            const std::int32_t ink = m_pImage->CrossProfile(TRectXYWH { x, l, z, 2 }, profile.data());
            if (ink * 1000 / (2 * z) < 450)
                break;
            total += (z + 1) / 2;
        }
        if (total >= rect.Width() / 3) {
            int staves[CLocPage::kMaxStaves];
            if (m_pLocPage->FindStavesAtRect(TRectXYWH { rect.left, l, total, 2 }, staves) == 0)
                return false;
        }
    }

    auto* pEnding = new CEnding;
    pEnding->nStave = nOwner;
    pEnding->rect = rect;
    pEnding->nLeftHook = bLeftHook ? 1 : 0;
    pEnding->nRightHook = bRightHook ? 1 : 0;
    if (bLeftHook)
        ReadEndingNumbers(*pEnding);
    AddEnding(pEnding);
    return true;
}

void CCurveDetector::ReadEndingNumbers(CEnding& ending)
{
    const CLocStave* pStave = m_pLocPage ? m_pLocPage->GetStave(ending.nStave) : nullptr;
    // The page's engine is already loaded; making one per ending would only load it again.
    CTextOcr* pOcr = GetTextOcr();
    if (!pStave || !pStave->Params().trace || !pOcr || !m_pImage)
        return;
    const CRect& q = ending.rect;
    CRect t = q;
    // The numbers stand beside the left hook: a strip a few spaces wide there, not the whole
    // line's width, where the notes under the line would be read as words too.
    t.right = std::min<int>(t.right, t.left + kEndingStripSpaces * pStave->Params().LineSpacing());
    t.bottom = q.bottom + q.Height() / 2;
    t.bottom = std::min<int>(t.bottom, StaveTopAt(pStave->Params(), (t.left + t.right) / 2) - 1);
    const CRect page(0, 0, m_pImage->GetWidth(), m_pImage->GetHeight());
    t.IntersectRect(&t, &page);
    if (t.Width() < 3 || t.Height() < 3)
        return;
    const TShortRect box { std::int16_t(t.left), std::int16_t(t.top), std::int16_t(t.right),
        std::int16_t(t.bottom) };
    std::vector<std::int16_t> rows(std::size_t(t.Height()));
    int lo = 0, hi = 0, mean = 0;
    m_pImage->RowProfile(box, lo, hi, mean, rows.data(), m_pImage->m_pRows);
    const int m = std::min((hi + mean) / 2, t.Width() / 2);
    for (int i = t.Height() / 2; i >= 0; --i)
        if (rows[std::size_t(i)] > m) {
            t.top += i;
            break;
        }
    const TShortRect box2 { std::int16_t(t.left), std::int16_t(t.top), std::int16_t(t.right),
        std::int16_t(t.bottom) };
    std::vector<std::int16_t> columns(std::size_t(t.Width()));
    m_pImage->ColumnProfile(box2, lo, hi, mean, columns.data(), m_pImage->m_pColumns);
    const int n = std::min((hi + mean) / 2, t.Height() / 2);
    for (int i = 0; i <= t.Width() / 2; ++i)
        if (columns[std::size_t(i)] < n) {
            t.left += i;
            break;
        }
    t.DeflateRect(1, 1);
    const int s = pStave->Params().LineSpacing();
    // Past what is left of the hook, and no deeper than a number's height: a note or a mark
    // under the numbers, or the hook beside them, would join their word.
    const auto columnInk = [this, &t](int x) {
        int ink = 0;
        for (int y = t.top; y < t.bottom;) {
            int a = 0, b = 0;
            const int kind = ColumnRunAt(x, y, a, b);
            b = std::min<int>(std::max(b, y + 1), t.bottom);
            ink += kind == 0 ? b - y : 0;
            y = b;
        }
        return ink;
    };
    while (t.left < t.right && columnInk(t.left) * 2 > t.Height())
        ++t.left;
    t.bottom = std::min<int>(t.bottom, t.top + 2 * s);
    if (t.Width() <= 0 || t.Height() <= 0)
        return;
    int x0 = t.left;
    const int y0 = t.top;
    for (const TOcrSymbol& word : pOcr->ReadWordsIn(t, CTextOcr::TRectField::Number)) {
        if (word.Rect.left >= x0 + 2 * s || word.Rect.top >= y0 + 2 * s)
            continue;
        const BYTE bit = EndingNumberBit(EndingFirstSign(word.Recognized));
        if (!bit)
            continue;
        ending.nNumbers |= bit;
        x0 = word.Rect.right;
    }
}

} // namespace qm
