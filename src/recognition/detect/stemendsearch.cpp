/*
 * Looks for a slanted beam stub at the top or bottom end of a stem by scoring bands, straight
 * strips of fixed thickness, by their black pixels per thousand. For each of four thicknesses
 * FindStubAtEnd finds a flat dark band beside the stem, tilts it, extends it both ways and checks
 * that its outer side is light; ChooseStub then picks one, and FindSlantedStubs settles between
 * the two ends. Shares come from ScoreAbove, which counts through Ink. Ink reads running counts
 * per column, from the stave's memo or filled on demand, so even const calls change the object.
 */
#include "recognition/detect/stemendsearch.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/detect/beamtrace.h"
#include "recognition/detect/locbeam.h"
#include "recognition/detect/locnote.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/detect/locstem.h"
#include "recognition/locate/locpage.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

namespace qm {

namespace {

using prodigy::TLocSegment;

// tan(0°), tan(2°) ... tan(38°) in single precision.
constexpr float kSlopes[20]
    = { 0.0f, 0.0349f, 0.0699f, 0.1051f, 0.1405f, 0.1763f, 0.2126f, 0.2493f, 0.2867f, 0.3249f, 0.364f, 0.404f,
          0.4452f, 0.4877f, 0.5317f, 0.57735f, 0.624869f, 0.6745085f, 0.7265425f, 0.781285f };

constexpr int kBlack = 800;
constexpr int kWhiteOuter = 400;

int CentreColumn(const TLocSegment& seg)
{
    const prodigy::TRect r = seg.GetBoundingRect();
    return (2 * r.x + r.width - 1) / 2;
}

TScoredBand Empty()
{
    return TScoredBand {};
}

} // namespace

// Prepares the columns around the stem and a window of rows reaching three spacings past both
// ends. With a stem from 100 to 200 and a spacing of 20 the window is rows 40 up to, not
// including, 260. Without an image nothing is cached, and Ink then answers -1 for each band.
TLocStemEndSearch::TLocStemEndSearch(
    const CLocStem& stem, const TLocStaveParams& params, const CLocPage& page)
    : m_stem(stem)
    , m_params(params)
    , m_page(page)
    , m_nSpacing(params.LineSpacing())
    , m_nMinThickness(MinBeamThickness(params))
{
    const CRleImage* pRle = page.GetRleImage();
    if (!pRle)
        return;
    const int centre = (stem.m_stem.left + stem.m_stem.right) / 2;
    m_nFirstColumn = std::max(0, centre - kCachedColumns / 2);
    m_nColumns = std::max(0, std::min(kCachedColumns, pRle->GetWidth() - m_nFirstColumn));
    for (int i = 0; i < m_nColumns; ++i)
        m_apColumns[i] = pRle->FindColumnRecord(m_nFirstColumn + i, pRle->m_pColumns);
    const int margin = 3 * m_nSpacing;
    m_nWindowTop = std::max(0, stem.m_stem.top - margin);
    m_nWindowRows = std::max(0, std::min(pRle->GetHeight(), stem.m_stem.bottom + margin) - m_nWindowTop);
    m_windowAt.assign(std::size_t(m_nColumns), -1);
}

// Counts a column on first use and appends the result to one shared buffer. An offset is kept, not
// a pointer, because growing the buffer can move it. The extra entry beyond the rows lets a band
// that ends at the window's bottom be read as a difference of two counts.
std::int32_t TLocStemEndSearch::FillStemRowsCounts(int column) const
{
    const std::int32_t at = std::int32_t(m_windowInk.size());
    m_windowAt[std::size_t(column)] = at;
    m_windowInk.resize(m_windowInk.size() + std::size_t(m_nWindowRows) + 1);
    FillRunningColumnCounts(m_apColumns[column], m_nWindowTop, m_nWindowRows, m_windowInk.data() + at);
    return at;
}

// Returns the band's black pixels, or -1 when it leaves the page or no image exists. Below need
// the value may be a partial count, so it only says that the bar was missed.
std::int32_t TLocStemEndSearch::Ink(const TLocSegment& seg, std::int32_t need) const
{
    if (!IsInside(seg) || !m_page.GetRleImage())
        return -1;
    const CRleImage& rle = *m_page.GetRleImage();
    if (seg.x0 < m_nFirstColumn || seg.x1 >= m_nFirstColumn + m_nColumns)
        return BandBlackCount(rle, seg, m_params);
    NoteBandBlackCount();
    std::int32_t total = 0;
    // RowAt stepped along the columns: y0 + sign * floor((2 |dy| t + l) / 2l) at column x0 + t.
    const int l = seg.x1 - seg.x0;
    // Rounded slope in whole numbers, with rest starting at half the divisor. For l = 4 and dy =
    // 3, part is 6 and rest starts at 4, so the columns get the row offsets 0, 1, 2, 2, 3. A band
    // of one column has twoL = 0; the guards avoid the division, and the step after its column is
    // never used.
    const int dy = seg.y1 - seg.y0;
    const int sign = dy < 0 ? -1 : 1;
    const int twoL = 2 * l;
    const int whole = l > 0 ? 2 * std::abs(dy) / twoL : 0;
    const int part = l > 0 ? 2 * std::abs(dy) % twoL : 0;
    int rest = l;
    int y = seg.y0;
    const int t = seg.thickness;
    const int top = m_nWindowTop;
    const int bottom = m_nWindowTop + m_nWindowRows;
    // A column adds at most t: once the columns left cannot make up the need, the band is given up.
    std::int32_t reach = std::int32_t(seg.x1 - seg.x0 + 1) * t;
    const int low = std::min(seg.y0, seg.y1);
    const int high = std::max(seg.y0, seg.y1) + t;
    // Inside a window of running counts the band's rows run monotonically from y0 to y1: the walk
    // needs no row test, and the band is given up once its ink falls below the need less what the
    // columns left can add.
    const auto walkCounts = [&](int windowTop, auto columnCounts) {
        const int step = sign * whole;
        int r = y - windowTop;
        // Ten columns of thickness 5 with a need of 40 start the bar at -10; after three columns
        // it stands at 5, and a smaller total ends the walk.
        std::int32_t bar = need - reach;
        for (int i = 0; i <= l; ++i) {
            const std::uint16_t* counts = columnCounts(i) + r;
            total += counts[t] - counts[0];
            bar += t;
            if (total < bar)
                return total;
            r += step;
            rest += part;
            if (rest >= twoL) {
                rest -= twoL;
                r += sign;
            }
        }
        return total;
    };
    if (m_params.inkMemo && m_params.inkMemo->Covers(rle, low, high)) {
        // The stave's memo holds the columns already, read once for all its stems.
        TColumnInkMemo& memo = *m_params.inkMemo;
        return walkCounts(memo.Top(), [&](int i) { return memo.Column(seg.x0 + i); });
    }
    if (low >= top && high <= bottom) {
        const int first = seg.x0 - m_nFirstColumn;
        return walkCounts(top, [&](int i) {
            std::int32_t offset = m_windowAt[std::size_t(first + i)];
            if (offset < 0)
                offset = FillStemRowsCounts(first + i);
            // The pointer is formed after a possible fill and used up before the next column, as
            // each fill may move the buffer.
            return static_cast<const std::uint16_t*>(m_windowInk.data() + offset);
        });
    }
    // Reached when the band sticks out of the window's rows: columns that fit still use the
    // running counts, and the others are counted from their column records.
    for (int x = seg.x0; x <= seg.x1; ++x) {
        const int column = x - m_nFirstColumn;
        if (y >= top && y + t <= bottom) {
            std::int32_t at = m_windowAt[std::size_t(column)];
            if (at < 0)
                at = FillStemRowsCounts(column);
            const std::uint16_t* counts = m_windowInk.data() + at;
            total += counts[y + t - top] - counts[y - top];
        } else
            total += CRleImage::CountInkInRange(y, y + t, m_apColumns[column]);
        reach -= t;
        if (total + reach < need)
            return total;
        y += sign * whole;
        rest += part;
        if (rest >= twoL) {
            rest -= twoL;
            y += sign;
        }
    }
    return total;
}

bool TLocStemEndSearch::IsInside(const TLocSegment& seg) const
{
    const prodigy::TRect r = seg.GetBoundingRect();
    return r.x >= 0 && r.y >= 0 && r.x + r.width <= m_page.GetPageWidth()
        && r.y + r.height <= m_page.GetPageHeight() && seg.x1 >= seg.x0 && seg.thickness > 0;
}

TScoredBand TLocStemEndSearch::Score(const TLocSegment& seg) const
{
    return ScoreAbove(seg, -1);
}

// Gives the band a share only if it beats above; otherwise the default negative share stays. That
// lets the search loops pass their best share so far and drop weaker bands early.
TScoredBand TLocStemEndSearch::ScoreAbove(const TLocSegment& seg, int above) const
{
    TScoredBand band;
    band.seg = seg;
    const std::int64_t area = std::int64_t(seg.x1 - seg.x0 + 1) * seg.thickness;
    // The least ink whose share (rounded down) exceeds the bar.
    const std::int64_t need = area > 0 && above >= 0 ? (std::int64_t(above + 1) * area + 999) / 1000 : 0;
    // With an area of 33 and a bar of 799 the need is 27: 27 pixels give 818, while 26 give only
    // 787.
    const std::int32_t ink = Ink(seg, std::int32_t(std::min<std::int64_t>(need, INT32_MAX)));
    if (ink < 0 || area <= 0 || ink < need)
        return band;
    band.share = int(std::int64_t(ink) * 1000 / area);
    return band;
}

// At most one of the two lines stays filled. When both ends give a valid line the longer stub
// wins, and equal lengths keep the lower one.
void TLocStemEndSearch::FindSlantedStubs(TLocBeamLine& upper, TLocBeamLine& lower)
{
    upper.Clear();
    lower.Clear();
    CLocPage* pPage = const_cast<CLocPage*>(&m_page);
    const TScoredBand r0 = FindStubAtEnd(0);
    const TScoredBand r1 = FindStubAtEnd(1);
    if (r0.share >= 0)
        upper.FromSegment(r0.seg, pPage);
    if (r1.share >= 0)
        lower.FromSegment(r1.seg, pPage);
    if (upper.m_nValid && lower.m_nValid) {
        if (r1.Length() < r0.Length())
            lower.Clear();
        else
            upper.Clear();
    }
}

TScoredBand TLocStemEndSearch::FindStubAtEnd(int nEnd)
{
    const int S = m_nSpacing;
    const int m = m_nMinThickness;
    // With a spacing of 20 and a minimum of 4 the thicknesses tried are 6, 8, 11 and 13. A minimum
    // above t3 would leave later entries too thin, hence the max in the loop.
    const int t0 = std::max(S / 3, m);
    const int t3 = (4 * S + 3) / 6;
    const int thicknesses[4] = { t0, t0 + ((t3 - t0) * 2 + 3) / 6, t0 + ((t3 - t0) * 4 + 3) / 6, t3 };
    TScoredBand candidates[4];
    int n = 0;
    for (int t : thicknesses) {
        const int a = std::max(t, m);
        const TScoredBand B = FindStartBand(a, nEnd);
        if (B.share < 0)
            continue;
        const TScoredBand T = TiltBand(B, nEnd);
        if (T.share < kBlack)
            continue;
        // Each end is followed on its own, so the two can take different slopes; the stub is then
        // the straight line joining the outer ends. CheckOuterSide gives it its real share.
        const TScoredBand left = ExtendPiece(TakeEndPiece(T, -1), nEnd, -1);
        const TScoredBand right = ExtendPiece(TakeEndPiece(T, +1), nEnd, +1);
        TScoredBand C;
        C.seg = TLocSegment(left.seg.x0, left.seg.y0, right.seg.x1, right.seg.y1,
            (left.seg.thickness + right.seg.thickness) / 2);
        C.share = 0;
        if (C.Length() < 2 * S)
            continue;
        const TScoredBand V = CheckOuterSide(C, nEnd);
        if (V.share < 0)
            continue;
        candidates[n++] = V;
    }
    return ChooseStub(candidates, n, S);
}

// A light outer side comes first. Then a share more than 100 higher wins; within 100, a stub
// longer by over a spacing, or a thicker one of similar length. At a spacing of 20, share 900 with
// length 85 replaces 850 with length 60, while length 70 would also need more thickness.
TScoredBand TLocStemEndSearch::ChooseStub(const TScoredBand* pCandidates, int n, int nSpacing)
{
    const int S = nSpacing;
    if (n <= 0)
        return Empty();
    TScoredBand r = pCandidates[0];
    for (int i = 1; i < n; ++i) {
        const TScoredBand& p = pCandidates[i];
        bool replace = false;
        if (p.outer <= kWhiteOuter && r.outer > kWhiteOuter) {
            replace = true;
        } else if (p.outer <= kWhiteOuter && r.outer <= kWhiteOuter) {
            if (p.share > r.share + 100)
                replace = true;
            else if (std::abs(p.share - r.share) <= 100)
                replace = p.Length() > r.Length() + S
                    || (std::abs(p.Length() - r.Length()) <= S && p.seg.thickness > r.seg.thickness);
        }
        if (replace)
            r = p;
    }
    return r;
}

// Tries flat bands one spacing wide on both sides of the stem, its own columns included, at every
// second row around the chosen end. For a top at 100 and a spacing of 20 the rows are 94 to 104.
TScoredBand TLocStemEndSearch::FindStartBand(int a, int nEnd)
{
    const int S = m_nSpacing;
    const CRect& stem = m_stem.m_stem;
    const int x = stem.left;
    const int y = stem.top;
    const int w = stem.Width();
    const int h = stem.Height();
    const int from = nEnd == 0 ? y - S / 3 : y + h - a - S / 3 - 2;
    const int to = nEnd == 0 ? y + S / 3 : y + h - a + S / 3;
    const int ranges[2][2] = { { x + w - S, x + w - 1 }, { x, x + S - 1 } };
    TScoredBand best;
    for (const auto& range : ranges)
        for (int row = from; row < to; row += 2) {
            const TScoredBand band
                = ScoreAbove(TLocSegment(range[0], row, range[1], row, a), std::max(kBlack - 1, best.share));
            if (band.share >= kBlack && band.share > best.share)
                best = band;
        }
    // A lineProfile of 0 is turned away here because the ratio further down divides by it.
    if (best.share < 0 || m_params.lineProfile == 0 || !m_page.GetRleImage())
        return Empty();
    const prodigy::TRect r = best.seg.GetBoundingRect();
    int capacity = 0;
    std::int16_t* buffer = StaveWorkBuffer(m_params, 4, capacity);
    if (std::max(r.width, r.height) > capacity)
        return Empty();
    const std::int64_t ink
        = m_page.GetRleImage()->CrossProfile(TRectXYWH { r.x, r.y, r.width, r.height }, buffer);
    if (ink * 1000 / m_params.lineProfile < 1600)
        return Empty();
    return best;
}

// Doubles the band's length so that slopes differ more clearly, and turns it about its end at the
// stem, from several rows. The winner is cut back to the old columns and scored anew, since the
// long band's share does not hold for the half.
TScoredBand TLocStemEndSearch::TiltBand(const TScoredBand& B, int nEnd)
{
    if (B.seg.x1 <= B.seg.x0)
        return B;
    const CRect& stem = m_stem.m_stem;
    const int c = B.seg.thickness;
    const int d = (2 * m_nSpacing + 3) / 6;
    const int first = nEnd == 1 ? stem.bottom - c - d : stem.top;
    const int last = nEnd == 1 ? stem.bottom - c : stem.top + d;
    const int L2 = 2 * (B.seg.x1 - B.seg.x0) + 2;
    const int stemCentre = (2 * stem.left + stem.Width() - 1) / 2;
    const bool leftward = CentreColumn(B.seg) < stemCentre;
    TScoredBand best = B;
    best.share = -1;
    for (int r = first; r <= last; r += 2)
        for (float tangent : kSlopes)
            for (int sign = -1; sign <= 1; sign += 2) {
                if (tangent == 0.0f && sign > 0)
                    continue; // the flat band again, which cannot score higher
                const int v = int(float(sign) * float(L2) * tangent + 0.5f);
                const TLocSegment seg = leftward ? TLocSegment(B.seg.x1 - L2 + 1, r - v, B.seg.x1, r, c)
                                                 : TLocSegment(B.seg.x0, r, B.seg.x0 + L2 - 1, r + v, c);
                const TScoredBand band = ScoreAbove(seg, best.share);
                if (band.share > best.share)
                    best = band;
            }
    TLocSegment cut = best.seg;
    if (leftward) {
        cut.y0 = RowAt(best.seg, B.seg.x0);
        cut.x0 = B.seg.x0;
    } else {
        cut.y1 = RowAt(best.seg, B.seg.x1);
        cut.x1 = B.seg.x1;
    }
    if (!IsInside(cut))
        return B;
    return Score(cut);
}

TScoredBand TLocStemEndSearch::TakeEndPiece(const TScoredBand& band, int dir)
{
    const int d = (4 * m_nSpacing + 3) / 6;
    const TLocSegment& s = band.seg;
    const int x0 = dir > 0 ? s.x1 - d + 1 : s.x0;
    const int x1 = dir > 0 ? s.x1 : s.x0 + d - 1;
    if ((x1 - x0 + 1) * s.thickness <= 0)
        return Empty();
    return Score(TLocSegment(x0, RowAt(s, x0), x1, RowAt(s, x1), s.thickness));
}

// Moves the piece outwards by half its width at a time, along its own slope and up to g rows
// higher or lower, while it stays black. A piece on columns 100 to 112 moves to 107 to 119. Each
// step is at least one column and a band beyond the page scores negative, so the loop ends.
TScoredBand TLocStemEndSearch::ExtendPiece(const TScoredBand& initial, int nEnd, int dir)
{
    if (initial.share < kBlack)
        return initial;
    const int g = std::max(1, (m_nSpacing + 5) / 10);
    TScoredBand P = initial;
    TScoredBand result = initial;
    bool extended = false;
    const int pageWidth = m_page.GetPageWidth();
    while (true) {
        const int step = dir * ((P.seg.x1 - P.seg.x0 + 2) / 2);
        const int ex0 = P.seg.x0 + step;
        const int ex1 = P.seg.x1 + step;
        if (ex1 < 0 || ex0 >= pageWidth) {
            result = P;
            break;
        }
        const int ey0 = RowAt(P.seg, ex0);
        const int ey1 = RowAt(P.seg, ex1);
        TScoredBand best;
        bool haveCopy = false;
        for (int dy = -g; dy <= g; ++dy) {
            const TScoredBand copy = Score(TLocSegment(ex0, ey0 + dy, ex1, ey1 + dy, P.seg.thickness));
            if (!haveCopy) {
                best = copy;
                haveCopy = true;
                continue;
            }
            // Shares within 10 of each other count as equal, and the position further out from the
            // stem is then taken.
            const bool furtherOut = nEnd == 1 ? copy.seg.y0 > best.seg.y0 : copy.seg.y0 < best.seg.y0;
            if (copy.share > best.share + 10 || (std::abs(copy.share - best.share) <= 10 && furtherOut))
                best = copy;
        }
        if (best.share >= kBlack) {
            P = best;
            extended = true;
            continue;
        }
        // The ink fades inside this piece, so the result reaches to its far end and TrimExtension
        // looks for the exact column.
        if (best.share > 0) {
            result.seg = dir > 0 ? TLocSegment(P.seg.x0, P.seg.y0, best.seg.x1, best.seg.y1, P.seg.thickness)
                                 : TLocSegment(best.seg.x0, best.seg.y0, P.seg.x1, P.seg.y1, P.seg.thickness);
            result.share = 0;
        } else {
            result = P;
        }
        break;
    }
    return extended ? TrimExtension(initial, P, result, dir) : initial;
}

TScoredBand TLocStemEndSearch::TrimExtension(
    const TScoredBand& initial, const TScoredBand& lastGood, const TScoredBand& extension, int dir)
{
    // Trim where the band fades against the mean ink of the first piece.
    std::int64_t sum = 0;
    int slices = 0;
    for (int i = initial.seg.x0; i <= initial.seg.x1 - 2; ++i) {
        const std::int32_t ink = Ink(
            TLocSegment(i, RowAt(initial.seg, i), i + 2, RowAt(initial.seg, i + 2), initial.seg.thickness));
        sum += std::max(ink, 0);
        ++slices;
    }
    const int mean = slices > 0 ? int(sum / slices) : 0;
    // TrimAtFade divides by the mean, so a blank first piece must not reach it.
    if (mean == 0)
        return lastGood;
    return TrimAtFade(extension, mean, dir);
}

// Walks slices three columns wide from the centre outwards and ends the band at the middle column
// of the first slice under 80 percent of the mean; for a mean of 30, 24 passes and 23 fails. If
// none fails, the band still loses one column at that end.
TScoredBand TLocStemEndSearch::TrimAtFade(TScoredBand band, int mean, int dir)
{
    const TLocSegment R = band.seg;
    const int stop = dir > 0 ? R.x1 - 2 : R.x0;
    int g = CentreColumn(R) - 1;
    int failed = stop;
    for (; dir > 0 ? g < stop : g > stop; g += dir) {
        const std::int64_t count
            = std::max(Ink(TLocSegment(g, RowAt(R, g), g + 2, RowAt(R, g + 2), R.thickness)), 0);
        if (count * 1000 / mean < kBlack) {
            failed = g;
            break;
        }
    }
    const int gEnd = failed + 1;
    if (dir > 0) {
        band.seg.x1 = gEnd;
        band.seg.y1 = RowAt(R, gEnd);
    } else {
        band.seg.x0 = gEnd;
        band.seg.y0 = RowAt(R, gEnd);
    }
    band.share = -1;
    return band;
}

// Scores the strip of equal thickness just beyond the band, below it at the stem's bottom and
// above it at the top. The halves are judged separately: 700 on one and 0 on the other would
// average 350 and pass, but the larger value refuses the band. A strip that leaves the page
// refuses it too.
TScoredBand TLocStemEndSearch::CheckOuterSide(const TScoredBand& band, int nEnd)
{
    if (!IsInside(band.seg))
        return Empty();
    TScoredBand C = Score(band.seg);
    TLocSegment outer = band.seg;
    const int shift = nEnd == 1 ? band.seg.thickness : -band.seg.thickness;
    outer.y0 += shift;
    outer.y1 += shift;
    if (!IsInside(outer))
        return Empty();
    const int F = CentreColumn(outer);
    const int yF = RowAt(outer, F);
    const TScoredBand a = Score(TLocSegment(outer.x0, outer.y0, F, yF, outer.thickness));
    const TScoredBand b = Score(TLocSegment(F, yF, outer.x1, outer.y1, outer.thickness));
    const int N = std::max(a.share, b.share);
    if (N > kWhiteOuter)
        return Empty();
    C.outer = N;
    return C;
}

} // namespace qm
