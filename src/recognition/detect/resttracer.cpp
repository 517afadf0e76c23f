/*
 * Takes a candidate box on one stave and decides which rest, if any, it holds. RecognizeRest loads
 * the stave, tries the block test on the raw box, then strips staff-line ink, checks size and
 * position, and runs the flagged and quarter tests in turn until one accepts. LoadStave must
 * succeed first, because the clean-up and measuring steps take the spacing, the limit m_nL and the
 * line positions from the members it fills. Pixel queries go to the run-length image, and boxes
 * are half-open, with right and bottom exclusive, except for the right edge that TrimStaffColumns
 * leaves.
 */
#include "recognition/detect/resttracer.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/locate/locpage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace qm {
namespace {

// A black run through a staff line longer than this is a stroke crossing the line, not the line.
constexpr int kStrokeThroughLine = 10;

} // namespace

// A value outside its window adds nothing yet still counts in n, so one miss costs a full share.
// With three features, 0.6, 1.4 and 0.95 against targets 0.65, 1.5 and 1.0 give (0.95 + 0.9 +
// 0.95) / 3 = 0.93, while a single miss caps the score at 0.67. A feature without a window can
// even subtract when it lies more than 1 from its target.
double RestFeatureScore(const TRestFeature* pFeatures, const double* pValues, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const TRestFeature& f = pFeatures[i];
        const double v = pValues[i];
        if (!f.windowed || (v > f.lo && v < f.hi))
            sum += 1.0 - std::fabs(v - f.target);
    }
    return n > 0 ? sum / n : 0.0;
}

// The pointers are only stored, so what they point to must outlive the tracer; the table and image
// are checked for null in LoadStave.
CRestTracer::CRestTracer(CLocPage* pPage, const CRleImage* pRle, std::int16_t** ppWork,
    const TStaffParamTable* pStaffTable, void* pPageImage, std::int16_t* pProfile)
    : m_pPage(pPage)
    , m_pRle(pRle)
    , m_ppWork(ppWork)
    , m_pStaffTable(pStaffTable)
    , m_pPageImage(pPageImage)
    , m_pProfile(pProfile)
{
    for (TStaffLineSample& sample : m_stave.aSample) {
        sample.nLines = 5;
        sample.nTag = 0;
    }
}

// Must succeed before any measuring; on false the previous stave's values stay in place.
bool CRestTracer::LoadStave(const CRect& candidate, int n)
{
    if (n < 0 || n >= kMaxStaves || !m_pStaffTable || !m_pRle)
        return false;
    m_stave = m_pStaffTable->aStaff[n];
    // The spacing is the low 16 bits of the field, and at least 1 because later ratios divide by
    // it.
    m_nS = std::max(1, int(m_stave.nSpacing & 0xFFFF));
    m_nT = m_stave.nLineThickness;
    m_nH = candidate.bottom - candidate.top;
    m_nW = candidate.right - candidate.left;
    // m_nT covers the five lines together, so a fifth of it is one line's thickness. With m_nT =
    // 10 and a spacing of 20, a line is 2 thick and m_nL, about the staff's height, is 90.
    m_nT5 = m_nT / 5;
    m_nL = m_nT + 4 * m_nS;
    return true;
}

// ---- Pixel queries ----

CRestTracer::TRun CRestTracer::RowRun(int x, int y) const
{
    // start carries the queried position into the call by reference; a returned kind of 0 is read
    // as black.
    int start = x;
    int end = 0;
    const int kind = m_pRle->GetRunInRow(start, end, y);
    return TRun { start, end, kind == 0 };
}

CRestTracer::TRun CRestTracer::ColumnRun(int x, int y) const
{
    int start = y;
    int end = 0;
    const int kind = m_pRle->GetRunInColumn(x, start, end);
    return TRun { start, end, kind == 0 };
}

// Counts over the half-open range x0 to x1 after clipping it to the image. An empty range, a row
// outside the image or a missing record gives 0, so callers may pass bands that have collapsed.
int CRestTracer::RowInk(int y, int x0, int x1) const
{
    x0 = std::max(x0, 0);
    x1 = std::min(x1, m_pRle->GetWidth());
    if (x0 >= x1 || y < 0 || y >= m_pRle->GetHeight())
        return 0;
    const std::int16_t* pRecord = m_pRle->FindRowRecord(y, m_pRle->m_pRows);
    return pRecord ? CRleImage::CountInkInRange(x0, x1, pRecord) : 0;
}

int CRestTracer::ColumnInk(int x, int y0, int y1) const
{
    y0 = std::max(y0, 0);
    y1 = std::min(y1, m_pRle->GetHeight());
    if (y0 >= y1 || x < 0 || x >= m_pRle->GetWidth())
        return 0;
    const std::int16_t* pRecord = m_pRle->FindColumnRecord(x, m_pRle->m_pColumns);
    return pRecord ? CRleImage::CountInkInRange(y0, y1, pRecord) : 0;
}

// Entry i belongs to row r.top + i; an empty rectangle gives an empty vector.
std::vector<int> CRestTracer::RowProfile(const CRect& r) const
{
    std::vector<int> profile;
    for (int y = r.top; y < r.bottom; ++y)
        profile.push_back(RowInk(y, r.left, r.right));
    return profile;
}

std::vector<int> CRestTracer::ColumnProfile(const CRect& r) const
{
    std::vector<int> profile;
    for (int x = r.left; x < r.right; ++x)
        profile.push_back(ColumnInk(x, r.top, r.bottom));
    return profile;
}

int CRestTracer::BlackCount(const CRect& r) const
{
    int sum = 0;
    for (int y = r.top; y < r.bottom; ++y)
        sum += RowInk(y, r.left, r.right);
    return sum;
}

TStaffLineSample CRestTracer::LinesAt(int x) const
{
    TStaffLineSample sample {};
    sample.nX = x;
    sample.nLines = 5;
    sample.nTag = 0;
    // Needs nX set beforehand and reads the stave copied by LoadStave.
    InterpolateStaffLines(sample, m_stave);
    return sample;
}

// Near means closer than 0.3 of a space: with a spacing of 20, up to 5 rows away.
bool CRestTracer::NearLine(int y, const TStaffLineSample& lines) const
{
    for (int k = 0; k < 5; ++k) {
        const int d = std::min(std::abs(y - lines.anY[k]), m_nL);
        if (d < 0.3 * m_nS)
            return true;
    }
    return false;
}

bool CRestTracer::InPage(const CRect& r) const
{
    // Without a page, the image's own bounds decide.
    return m_pPage
        ? m_pPage->IsRectInPage(TRectXYWH { r.left, r.top, r.right - r.left, r.bottom - r.top })
        : (r.left >= 0 && r.top >= 0 && r.right <= m_pRle->GetWidth() && r.bottom <= m_pRle->GetHeight());
}

// Rows outside the image count as uniform white, so that no scan walks out of it.
bool CRestTracer::IsUniform(int y, int x0, int x1, bool& bBlack) const
{
    if (y < 0 || y >= m_pRle->GetHeight()) {
        bBlack = false;
        return true;
    }
    const TRun run = RowRun(x0, y);
    bBlack = run.black;
    // x1 is the last column itself, unlike in RowInk, so the run's exclusive end has to lie beyond
    // it.
    return run.end > x1;
}

// ---- Clean-up ----

void CRestTracer::FitRows(CRect& r, int a, int b)
{
    const TStaffLineSample lines = LinesAt((r.left + r.right) / 2);
    const int left = r.left;
    const int last = r.right - 1;
    bool black = false;
    bool blackAbove = false;
    // 1. From the bottom row upward.
    int e = r.bottom - 1;
    // A row goes when it is all white, or all black close to a staff line. A mixed row also goes
    // when its inner neighbour is uniform and the same check holds, which removes a lone ragged
    // row at the edge. Both trimming passes stop with at least one row left.
    while (e > r.top) {
        bool drop = false;
        if (IsUniform(e, a, b, black))
            drop = !black || NearLine(e, lines);
        else if (IsUniform(e - 1, left, last, blackAbove))
            drop = !blackAbove || NearLine(e, lines);
        if (!drop)
            break;
        --e;
    }
    // 2. From the top row downward.
    int i = r.top;
    while (i < e) {
        bool drop = false;
        if (IsUniform(i, left, last, black))
            drop = !black || NearLine(i, lines);
        else if (IsUniform(i + 1, a, b, blackAbove))
            drop = !blackAbove || NearLine(i, lines);
        if (!drop)
            break;
        ++i;
    }
    r.top = i;
    // 3. Down over rows that are not uniform.
    int y = e + 1;
    int lastAdded = e;
    // Growth ends at the first uniform row, black or white, and m_nL bounds the height. Rows
    // beyond the image read as uniform, so they end it too.
    while (y < r.top + m_nL && !IsUniform(y, a, b, black)) {
        lastAdded = y;
        ++y;
    }
    r.bottom = lastAdded + 1;
    // 4. Up likewise.
    y = r.top - 1;
    while (y > r.bottom - m_nL && !IsUniform(y, a, b, black)) {
        r.top = y;
        --y;
    }
}

// Grows the box sideways over touching columns that have ink in rows y0 to y1 - 1, by at most m_nL
// each way. An empty band changes nothing, which lets RemoveStaffLines pass bands the box does not
// reach.
void CRestTracer::WidenToInk(CRect& r, int y0, int y1)
{
    if (y0 >= y1)
        return;
    auto hasInk = [&](int x) {
        if (x < 0 || x >= m_pRle->GetWidth())
            return false;
        const TRun run = ColumnRun(x, y0);
        // A column is empty only if the white run at y0 covers the whole band.
        return !(!run.black && run.end >= y1);
    };
    const int left = r.left;
    int x = r.right;
    while (x < left + m_nL && hasInk(x))
        ++x;
    r.right = x;
    x = left;
    // This scan starts on the left column itself and ends on the column that stopped it, normally
    // an empty one; RemoveStaffLines makes up for that afterwards.
    while (x > left - m_nL && hasInk(x))
        --x;
    r.left = x;
}

void CRestTracer::RemoveStaffLines(CRect& r)
{
    FitRows(r, r.left, r.right - 1);
    const TStaffLineSample lines = LinesAt((r.left + r.right) / 2);
    const int e = int(0.3 * m_nS);
    const int y0 = lines.anY[0];
    const int y4 = lines.anY[4];
    // A ledger line under a rest below the staff, a few rows crossing the whole candidate at its
    // foot, is a line like the staff's, not the rest's ink: widening over it would take in the
    // line's full width, so the widening stops above it.
    int foot = r.bottom;
    if (r.top > y4 + e) {
        while (foot > r.top) {
            const TRun run = RowRun(r.left, foot - 1);
            if (!run.black || run.end < r.right)
                break;
            --foot;
        }
        // A black foot thicker than e rows, or one filling the whole box, is taken as ink and the
        // full height is used.
        if (foot == r.top || r.bottom - foot > e)
            foot = r.bottom;
    }
    if (r.top < y4 + e && r.bottom > y0 - e) {
        const int top = r.top;
        const int bottom = r.bottom;
        if (top < y0)
            WidenToInk(r, top, y0 - e);
        // Only the rows between lines are searched, e away from each, or the line's ink would lead
        // the widening along the staff. With lines at 100 and 120 and e = 6, rows 106 to 113
        // count.
        for (int k = 0; k < 4; ++k)
            WidenToInk(r, std::max(top, lines.anY[k] + e), std::min(bottom, lines.anY[k + 1] - e));
        if (bottom > y4)
            WidenToInk(r, y4 + e, bottom);
    } else {
        WidenToInk(r, r.top, foot);
    }
    // Steps off the column where the left scans stopped.
    r.left = r.left + 1;
}

// Here r.right is treated as the last column, not one past it, so the caller has to add 1
// afterwards. If only staff ink is found, left ends one past right and that added 1 yields width
// 0, which PassesRestGates rejects.
void CRestTracer::TrimStaffColumns(CRect& r)
{
    const TStaffLineSample lines = LinesAt((r.left + r.right) / 2);
    const int a = int(0.35 * m_nS);
    auto staffOnly = [&](int x) {
        if (ColumnInk(x, r.top, std::min(int(r.bottom), lines.anY[0] - a)) > 0)
            return false;
        for (int k = 0; k < 4; ++k)
            if (ColumnInk(
                    x, std::max(int(r.top), lines.anY[k] + a), std::min(int(r.bottom), lines.anY[k + 1] - a))
                > 0)
                return false;
        return ColumnInk(x, std::max(int(r.top), lines.anY[4] + a), r.bottom) == 0;
    };
    // A column where a stroke runs through a line is ink even when the lines hide it: its run is
    // longer than twice a line and two pixels more, and at most 10 pixels (10 when the thickness is
    // unknown). On small staves a hook crossing a line is shorter than 10 pixels, and its rounded end
    // was trimmed as line ink.
    const int stroke = m_nT5 > 0 ? std::min(kStrokeThroughLine, 2 * m_nT5 + 2) : kStrokeThroughLine;
    auto strokeOnLine = [&](int x) {
        for (int k = 1; k < 5; ++k) {
            const int y = lines.anY[k];
            if (y < r.top || y >= r.bottom)
                continue;
            const TRun run = ColumnRun(x, y);
            if (run.black && run.Width() > stroke)
                return true;
        }
        return false;
    };
    while (r.left <= r.right && staffOnly(r.left) && !strokeOnLine(r.left))
        ++r.left;
    while (r.right >= r.left && staffOnly(r.right))
        --r.right;
}

// Higher means fewer solid columns: 2 full-height columns out of 10 give 0.8, and none gives 1.
double CRestTracer::MeasureColumnFill(const CRect& r)
{
    const int h = r.bottom - r.top;
    const int w = r.right - r.left;
    if (w <= 0)
        return 0.0;
    int tall = 0;
    for (int count : ColumnProfile(r))
        tall += count >= h ? 1 : 0;
    return 1.0 - double(tall) / w;
}

// The row counterpart, except that full rows near a staff line are not held against the box,
// though they stay in the divisor. Of 40 rows, 10 full with 4 of them near a line give 1 - 6/40 =
// 0.85.
double CRestTracer::MeasureRowFill(const CRect& r)
{
    const int h = r.bottom - r.top;
    const int w = r.right - r.left;
    if (h <= 0)
        return 0.0;
    const TStaffLineSample lines = LinesAt((r.left + r.right) / 2);
    const std::vector<int> profile = RowProfile(r);
    int full = 0;
    for (int i = 0; i < h; ++i) {
        if (profile[std::size_t(i)] < w)
            continue;
        bool onLine = false;
        for (int k = 0; k < 5; ++k)
            onLine = onLine || std::abs(r.top + i - lines.anY[k]) < 0.3 * m_nS;
        full += onLine ? 0 : 1;
    }
    return 1.0 - double(full) / h;
}

CRestTracer::TShared CRestTracer::MeasureShared(const CRect& r)
{
    TShared shared;
    m_nH = r.bottom - r.top;
    m_nW = r.right - r.left;
    shared.width = m_nW / (1.12 * m_nS);
    // Folds the ratio so that too wide and too narrow score alike: with a spacing of 25 the ideal
    // is 28, and widths of 14 and 56 both give 0.5.
    if (shared.width > 1.0)
        shared.width = 1.0 / shared.width;
    shared.columnFill = MeasureColumnFill(r);
    shared.rowFill = MeasureRowFill(r);
    return shared;
}

// ---- The entry ----

bool CRestTracer::PassesRestGates(const CRect& cleaned) const
{
    const TStaffLineSample lines = LinesAt((cleaned.left + cleaned.right) / 2);
    if (cleaned.bottom < lines.anY[0] - 4 * m_nS || cleaned.top > lines.anY[4] + 4 * m_nS)
        return false;
    const int h = cleaned.bottom - cleaned.top;
    const int w = cleaned.right - cleaned.left;
    // All bounds are exclusive. With a spacing of 20 and m_nL = 90, heights 21 to 89 and widths 11
    // to 89 pass.
    return !(h >= m_nL || w >= m_nL || h <= m_nS || w <= 0.5 * m_nS);
}

bool CRestTracer::RecognizeRest(CRect& candidate, int nStave, int& nKind, int& nScore)
{
    nKind = 0;
    nScore = 0;
    if (!LoadStave(candidate, nStave))
        return false;
    // The block test may widen its box, so it gets a copy and the caller's candidate stays as it
    // was for whole and half rests.
    CRect whole = candidate;
    if (TestWholeHalfRest(whole)) {
        nKind = m_bHangs ? REST_WHOLE : REST_HALF;
        nScore = int(m_dBlockScore * 100);
        return true;
    }
    CRect r = candidate;
    RemoveStaffLines(r);
    // The second pass starts from the widened box, whose new centre and columns change the line
    // positions and the row trimming.
    RemoveStaffLines(r);
    TrimStaffColumns(r);
    // Turns the inclusive right edge from TrimStaffColumns back into an exclusive one.
    r.right = r.right + 1;
    // Called again to refresh m_nH and m_nW from the cleaned box; this stave was already accepted
    // above.
    LoadStave(r, nStave);
    if (!PassesRestGates(r))
        return false;
    using TTest = bool (CRestTracer::*)(CRect&, int&);
    // Order matters, since the first test to accept ends the search. Each works on its own copy of
    // the cleaned box, so a failed test leaves nothing behind in it.
    const std::pair<TTest, int> tests[] = {
        { &CRestTracer::TestEighthRest, REST_EIGHTH },
        { &CRestTracer::TestSixteenthRest, REST_SIXTEENTH },
        { &CRestTracer::TestThirtySecondRest, REST_THIRTY_SECOND },
        { &CRestTracer::TestQuarterRest, REST_QUARTER },
    };
    // The 16th and 32nd tests start alike on the same box; the first one's start is kept for the
    // second while this candidate is tested.
    m_twoHookStart.valid = false;
    m_bKeepTwoHookStart = true;
    bool bFound = false;
    for (const auto& test : tests) {
        CRect tested = r;
        if ((this->*test.first)(tested, nScore)) {
            nKind = test.second;
            candidate = tested;
            bFound = true;
            break;
        }
    }
    // A sixteenth rest whose font draws larger hooks than its test takes can pass for a quarter.
    if (bFound && nKind == REST_QUARTER) {
        // Starts again from the cleaned box, not the one the quarter test adjusted; if this
        // reading fails, the quarter result stands.
        CRect hooks = r;
        int nHookScore = 0;
        if (ReadsAsSixteenthRest(hooks, nHookScore)) {
            nKind = REST_SIXTEENTH;
            nScore = nHookScore;
            candidate = hooks;
        }
    }
    m_bKeepTwoHookStart = false;
    m_twoHookStart.valid = false;
    // Failed tests share nScore and may have written to it.
    if (!bFound)
        nScore = 0;
    return bFound;
}

} // namespace qm
