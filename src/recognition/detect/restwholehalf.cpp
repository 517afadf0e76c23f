// Whole and half rests: a filled block hanging from a staff line or sitting on one; and the rest
// net asked about a staff-height square around a candidate.
#include "recognition/detect/resttracer.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/classify/prodigy.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/locate/locpage.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace qm {
namespace {

// Whole/half block: height/S, width/S and fill; accepted above this score with one line flag.
constexpr TRestFeature kBlockFeatures[] = {
    { 0.44, 0.91, 0.65, true },
    { 0.923, 1.96, 1.5, true },
    { 0.89, 1.01, 1.0, true },
};
// Fonts whose whole and half rests are over two spaces wide: the same block, read by its own width
// and filled more fully, since a slur's arc merged with a staff line is as wide and nearly as full.
constexpr TRestFeature kWideBlockFeatures[] = {
    { 0.44, 0.91, 0.65, true },
    { 1.96, 2.5, 2.15, true },
    { 0.94, 1.01, 1.0, true },
};
constexpr double kBlockAccept = 0.85;
// A block the rest net calls whole or half: the share of its rows off the staff lines whose ink
// is near its widest row's. A thinned quarter or eighth rest's remaining blob tapers.
constexpr double kBlockRowNear = 0.75;
constexpr double kBlockRowsNear = 0.85;
// The rest net's rejection.
constexpr int kRestNetReject = 171;
// The least margin of the net's class over its next for a rest: the boxes this pass is asked
// about are what no shape test explained (slur and bracket pieces, fermata dots, letters), and
// where the net hesitates over them it is nearly never a rest.
constexpr float kRestNetSureMargin = 0.9f;
// Rest codes of the located rests: whole, half, quarter.
constexpr int kRestCodeWhole = 112;
constexpr int kRestCodeHalf = 113;
constexpr int kRestCodeQuarter = 114;
// The least height, in quarter spaces, of the net's quarter and flagged rests over the fonts:
// digits and letters in the staff (tuplet numbers, fingerings, words) are under two spaces tall,
// and the net calls them quarters or 16ths.
struct TRestNetHeight
{
    int kind;
    int least;
};
constexpr TRestNetHeight kRestNetHeights[] = {
    { REST_QUARTER, 9 },
    { REST_SIXTEENTH, 8 },
    { REST_THIRTY_SECOND, 11 },
};

bool TallEnoughForRestNetKind(int kind, int height, int s)
{
    for (const TRestNetHeight& least : kRestNetHeights) {
        if (least.kind == kind)
            return 4 * height >= least.least * s;
    }
    return true;
}

} // namespace

bool CRestTracer::TouchesStem(const CRect& r) const
{
    // Beams stacked between two stems, left when the stems' beams were not read, make a block
    // as wide; a rest stands clear of any stroke reaching half a space beyond it.
    const int yc = (r.top + r.bottom) / 2;
    const int longest = r.Height() + m_nS / 2;
    const int margin = std::max(1, m_nS / 4);
    for (int x = std::max(0, r.left - margin); x < r.right + margin && x < m_pRle->GetWidth(); ++x) {
        const TRun run = ColumnRun(x, yc);
        if (run.black && run.Width() > longest)
            return true;
    }
    return false;
}

bool CRestTracer::TestWholeHalfRest(CRect& r)
{
    m_bHangs = false;
    m_bSits = false;
    m_dBlockScore = 0.0;
    const int s = m_nS;
    if (m_nH > 5 * s)
        return false;
    const TStaffLineSample lines = LinesAt((r.left + r.right) / 2);
    const int yc = (r.top + r.bottom) / 2;
    const int h5 = int(0.5 * s);
    const int m = (m_nT5 + 2) / 4;
    const int below1 = yc - lines.anY[1];
    const int above2 = lines.anY[2] - yc;
    m_bHangs = -m < below1 && below1 < h5;
    m_bSits = -m < above2 && above2 < h5;
    while (r.right < m_pRle->GetWidth()) {
        const TRun run = ColumnRun(r.right, yc);
        if (!(run.black && run.Width() > 0.85 * m_nH))
            break;
        ++r.right;
    }
    const int w = r.right - r.left;
    if (!m_bHangs && !m_bSits) {
        for (int i = -int(0.2 * s); i < 0.2 * s; ++i) {
            const TRun up = RowRun(r.left, r.top - i);
            if (up.black && up.Width() > 0.5 * s + w)
                m_bHangs = true;
            const TRun down = RowRun(r.left, r.bottom + i);
            if (down.black && down.Width() > 0.5 * s + w)
                m_bSits = true;
        }
        if (m_bHangs && m_bSits)
            return false;
    }
    const int h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return false;
    const double values[] = { double(h) / s, double(w) / s, double(BlackCount(r)) / (double(w) * h) };
    m_dBlockScore = RestFeatureScore(kBlockFeatures, values, 3);
    if (m_dBlockScore <= kBlockAccept && values[1] >= kBlockFeatures[1].hi && !TouchesStem(r))
        m_dBlockScore = RestFeatureScore(kWideBlockFeatures, values, 3);
    return m_dBlockScore > kBlockAccept && (m_bHangs || m_bSits);
}

double CRestTracer::MeasureBlockRows(const TRectXYWH& c) const
{
    std::vector<int> inks;
    for (int y = c.y; y < c.y + c.height; ++y) {
        const int ink = RowInk(y, c.x, c.x + c.width);
        // Rows the staff line crosses from edge to edge belong to no block.
        if (ink > 0 && ink < c.width)
            inks.push_back(ink);
    }
    if (inks.empty())
        return 0.0;
    const int widest = *std::max_element(inks.begin(), inks.end());
    const auto near
        = std::count_if(inks.begin(), inks.end(), [&](int ink) { return ink >= kBlockRowNear * widest; });
    return double(near) / double(inks.size());
}

int CRestTracer::WindowCount(const TRectXYWH& r, CLocStave& stave) const
{
    return m_pRle->CrossProfile(r, GetStaveTraceBuffer(stave.Params(), 4));
}

TRestBoxResult CRestTracer::FindRestInBox(const TRectXYWH& candidate, CLocStave& stave, int& nKind)
{
    nKind = REST_NONE;
    const TLocStaveParams& params = stave.Params();
    if (!m_pPage || !params.trace || !m_pPage->IsRectInPage(candidate))
        return {};
    const int s = std::max(1, int(params.trace->nSpacing & 0xFFFF));
    m_nS = s;
    m_nT = params.trace->nLineThickness;
    TStaffLineSample sample {};
    sample.nX = (2 * candidate.x + candidate.width - 1) / 2;
    sample.nLines = 5;
    InterpolateStaffLines(sample, *params.trace);
    if (sample.nLines < 1)
        return {};
    const TRectXYWH c = ExtendBoxRight(candidate, stave, sample);
    const int d = (s + 1) / 2;
    const int f = sample.anY[sample.nLines - 1] - sample.anY[0] + 1;
    if (c.width < d || c.width > f || c.height < (2 * s + 3) / 6 || c.height > f)
        return {};
    int t = sample.anY[0];
    int b = sample.anY[sample.nLines - 1];
    if (sample.nLines < 4) {
        t -= sample.nTag;
        b += sample.nTag;
    }
    if (!(t - d < c.y + c.height && c.y < b + d + 1))
        return {};
    const TRectXYWH square { (2 * c.x - 1 + c.width) / 2 - f / 2, (2 * c.y - 1 + c.height) / 2 - f / 2, f,
        f };
    if (f == 0 || !m_pPage->IsRectInPage(square))
        return {};
    TRestBoxResult result;
    nKind = ClassifyRestBox(c, square, result, stave);
    // A quarter or flagged rest stands more than a space and a quarter tall and three fifths of a
    // space wide in every font: a box the net names one below that is a dot, a staccato, a piece
    // of a tie or a bracket, or a clef's or a letter's stroke. One wholly over the staff is a
    // tuplet number, a segno or a fermata's dot: an upper voice's rest drawn there is whole, and
    // the shape tests have read it.
    if (nKind >= REST_QUARTER && nKind <= REST_THIRTY_SECOND
        && (4 * result.height < 5 * s || 5 * result.width < 3 * s || result.y + result.height <= t
            || !TallEnoughForRestNetKind(nKind, result.height, s)))
        nKind = REST_NONE;
    return nKind != REST_NONE ? result : TRestBoxResult {};
}

int CRestTracer::ClassifyRestBox(
    const TRectXYWH& c, const TRectXYWH& square, TRestBoxResult& out, CLocStave& stave)
{
    out = TRestBoxResult {};
    prodigy::Prodigy* pNets = m_pPage ? m_pPage->GetNets() : nullptr;
    const TLocStaveParams& params = stave.Params();
    if (!pNets || !params.trace)
        return REST_NONE;
    const prodigy::SymbolData net
        = pNets->ClassifyRest(prodigy::TRect { square.x, square.y, square.width, square.height });
    if (net.confidence < kRestNetSureMargin)
        return REST_NONE;
    const int s = std::max(1, int(params.trace->nSpacing & 0xFFFF));
    const int b2 = (9 * s + 2) / 4;
    auto take = [&](int code, const TRectXYWH& r) {
        out = TRestBoxResult { r.x, r.y, r.width, r.height, code };
    };
    switch (net.code) {
    case 115:
    case 199:
    case 200:
        take(net.code, c);
        return REST_EIGHTH;
    case 116:
        take(116, c);
        return REST_SIXTEENTH;
    case 117:
        take(117, c);
        return REST_THIRTY_SECOND;
    case 114:
    case 195:
        take(net.code, c);
        return REST_QUARTER;
    // A short box grows to a quarter rest's height; where that would leave the page it keeps the
    // net's class and its own height.
    case 197:
        if (c.height < b2) {
            const TRectXYWH tall { c.x, c.y, c.width, b2 };
            if (m_pPage->IsRectInPage(tall))
                take(kRestCodeQuarter, tall);
            else
                take(197, c);
        } else {
            take(197, c);
        }
        return REST_QUARTER;
    case 198:
        if (c.height >= b2) {
            take(198, c);
        } else {
            const TRectXYWH tall { c.x, c.y + c.height - b2, c.width, b2 };
            if (m_pPage->IsRectInPage(tall))
                take(kRestCodeQuarter, tall);
            else
                take(198, c);
        }
        return REST_QUARTER;
    case 194: {
        // A thinned quarter rest keeps only its middle stroke, a diamond the net takes for a block.
        if (MeasureBlockRows(c) < kBlockRowsNear)
            return REST_NONE;
        // A box wider than the block test's window is a rest only as a filled block standing
        // clear of stems: a slur's arc or beams between two stems are as wide.
        if (c.width >= kBlockFeatures[1].hi * s) {
            const CRect block(c.x, c.y, c.x + c.width, c.y + c.height);
            if (BlackCount(block) < kWideBlockFeatures[2].lo * c.width * c.height || TouchesStem(block))
                return REST_NONE;
        }
        TStaffLineSample sample {};
        sample.nX = (2 * c.x + c.width - 1) / 2;
        sample.nLines = 5;
        InterpolateStaffLines(sample, *params.trace);
        int t = sample.anY[0];
        int b = sample.anY[std::max(0, sample.nLines - 1)];
        if (sample.nLines < 4) {
            t -= sample.nTag;
            b += sample.nTag;
        }
        const int o = (2 * c.y + c.height - 1) / 2;
        int kind = REST_WHOLE;
        if (t < o && o < b) {
            const int up = MeasureLineLink(c, true, sample, stave);
            const int dn = MeasureLineLink(c, false, sample, stave);
            kind = (up == -1 && dn == -1) ? REST_WHOLE : (up < dn ? REST_HALF : REST_WHOLE);
        } else {
            kind = std::abs(c.y + c.height - 1 - t) < 2 * s ? REST_HALF : REST_WHOLE;
        }
        take(kind == REST_WHOLE ? kRestCodeWhole : kRestCodeHalf, c);
        return kind;
    }
    case kRestNetReject:
    default:
        return REST_NONE;
    }
}

TRectXYWH CRestTracer::ExtendBoxRight(const TRectXYWH& box, CLocStave& stave, const TStaffLineSample& sample)
{
    const int t = m_nT;
    const int f = sample.anY[std::max(0, sample.nLines - 1)] - sample.anY[0] + 1;
    const int h = box.height;
    const int w = box.width;
    if (h < (2 * t + 3) / 6 || h > (3 * t + 1) / 2 || w < 3 || w > f)
        return box;
    long long sum = 0;
    for (int i = 0; i <= w - 3; ++i)
        sum += WindowCount(TRectXYWH { box.x + i, box.y, 3, h }, stave);
    const long long m = sum / (w - 2);
    if (m == 0)
        return box;
    int right = box.x + w - 1;
    const int first = box.x + w - 2;
    for (int i = first; i <= first + (3 * t + 1) / 2 - 1; ++i) {
        const TRectXYWH window { i, box.y, 3, h };
        if (!m_pPage->IsRectInPage(window))
            continue;
        const long long ratio = WindowCount(window, stave) * 1000LL / m;
        if (ratio < 800 || ratio > 1200)
            break;
        right = i + 2;
    }
    return TRectXYWH { box.x, box.y, right - box.x + 1, h };
}

int CRestTracer::MeasureLineLink(
    const TRectXYWH& box, bool bUp, const TStaffLineSample& sample, CLocStave& stave)
{
    if (sample.nLines != 5)
        return -1;
    const int s = m_nS;
    const int yb = (2 * box.y + box.height - 1) / 2;
    int upper = 0;
    int lower = 0;
    bool found = false;
    for (int k = 0; k < 4 && !found; ++k) {
        upper = sample.GetPositionY(2 * k);
        lower = sample.GetPositionY(2 * k + 2);
        found = upper < yb && yb < lower;
    }
    if (!found)
        return -1;
    const int q = (s + 2) / 4;
    const int cx = (2 * box.x + box.width - 1) / 2;
    const int from = bUp ? upper - q : yb + 1;
    const int to = bUp ? yb - 2 : lower + q - 1;
    if (to < from || to - from + 2 > 1000)
        return -1;
    int best = -1;
    int v = from;
    for (int row = from; row <= to; ++row) {
        const TRectXYWH strip { cx - 2 * s + 1, row, 4 * s, 2 };
        if (!m_pPage->IsRectInPage(strip))
            return -1;
        const int count = WindowCount(strip, stave);
        if (count > best) {
            best = count;
            v = row;
        }
    }
    const int from2 = bUp ? v : yb;
    const int to2 = bUp ? yb - 1 : v - 1;
    if (to2 - from2 + 2 > 1000)
        return -1;
    int smallest = -1;
    for (int row = from2; row <= to2; ++row) {
        const TRectXYWH strip { box.x, row, box.width, 2 };
        if (!m_pPage->IsRectInPage(strip))
            return -1;
        const int count = WindowCount(strip, stave);
        if (smallest < 0 || count < smallest)
            smallest = count;
    }
    return smallest;
}

} // namespace qm
