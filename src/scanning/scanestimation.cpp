/*
 * Finds staff lines by sampling ink on narrow vertical strips, and derives from them the line
 * spacing, the skew and a better scan resolution. On each strip, rows become ink counts, counts
 * become runs, runs become line centres, and evenly spaced centres become staff points. The gaps
 * between centres vote for the spacing in a histogram, while the points are chained from strip to
 * strip and a line fitted through the longest chain gives the skew. The window of rows moves down
 * until enough strips show staves.
 */
#include "scanning/scanestimation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace qm {

namespace {

constexpr int kStripWidth = 16;
constexpr int kStripAdvance = 17;
constexpr int kMaxWindowRows = 1024;
constexpr int kMaxCentres = 32;
constexpr int kMaxStrips = 20;
constexpr int kMaxPointsPerStrip = 20;
constexpr int kHistogramSize = 150;
constexpr int kMinStaffStrips = 5;
constexpr int kMaxStaffStep = 16;
constexpr int kTargetSpacing = 23;
constexpr double kDegreesPerRadian = 57.29577950560105;

struct TStaffPoint
{
    int x;
    int y;
};

struct TStrip
{
    std::array<TStaffPoint, kMaxPointsPerStrip> points;
    int nCount = 0;
};

int InkInByte(BYTE value)
{
    return 8 - __builtin_popcount(unsigned(value));
}

// Index of the point of the strip nearest to y (the first on a tie) when it lies within reach.
int NearestPoint(const TStrip& strip, int y)
{
    int nBest = -1;
    int nBestDistance = 0;
    for (int i = 0; i < strip.nCount; ++i) {
        const int nDistance = std::abs(strip.points[size_t(i)].y - y);
        if (nBest < 0 || nDistance < nBestDistance) {
            nBest = i;
            nBestDistance = nDistance;
        }
    }
    return nBest >= 0 && nBestDistance < kMaxStaffStep ? nBest : -1;
}

// Calls visit for each point of the chain that starts at the seed, the seed first.
template <typename Visit>
void WalkChain(const std::vector<TStrip>& strips, int nReference, const TStaffPoint& seed, Visit visit)
{
    visit(seed);
    for (int nDirection : { -1, 1 }) {
        int y = seed.y;
        for (int s = nReference + nDirection; s >= 0 && s < int(strips.size()); s += nDirection) {
            const int nPoint = NearestPoint(strips[size_t(s)], y);
            // A strip without a near point is passed over and y keeps its last match, so a chain
            // bridges gaps. A strip gives at most one point, so the number of visits is the number
            // of strips reached.
            if (nPoint < 0)
                continue;
            const TStaffPoint& point = strips[size_t(s)].points[size_t(nPoint)];
            y = point.y;
            visit(point);
        }
    }
}

} // namespace

double EstimateSkewAndSpacing(const TImage* pImage, int* pSpacing)
{
    if (!pImage || !pImage->pHeader)
        return 0.0;
    *pSpacing = 0;
    const int W = ImgGetWidth(pImage);
    const int H = ImgGetHeight(pImage);
    // The longest run of inked rows still taken for a line: 61 rows at 300 dpi.
    const int nThickest = ImgGetDpiY(pImage) / 5 + 1;
    const int x0 = (W / 4) & ~7;
    const int xEnd = W - W / 4;
    int r0 = H / 8;
    const int h = std::min(H / 2, kMaxWindowRows);

    std::array<int, kHistogramSize> histogram {};
    std::array<int, kMaxWindowRows> rowInk {};
    std::array<int, kMaxCentres> centres {};
    std::vector<TStrip> strips;
    for (;;) {
        strips.clear();
        for (int x = x0; x + kStripWidth < xEnd && int(strips.size()) < kMaxStrips; x += kStripAdvance) {
            // The two bytes start up to seven pixels left of x, and the loop condition keeps both
            // inside the row.
            const int nByte = x >> 3;
            for (int r = 0; r < h; ++r) {
                const BYTE* pRow = ImgGetRow(pImage, r0 + r);
                rowInk[size_t(r)] = pRow ? InkInByte(pRow[nByte]) + InkInByte(pRow[nByte + 1]) : 0;
            }
            int nCentres = 0;
            int nRunStart = -1;
            for (int r = 0; r < h; ++r) {
                if (rowInk[size_t(r)] > kStripWidth / 2) {
                    if (nRunStart < 0)
                        nRunStart = r;
                    continue;
                }
                // The first row below a run closes it, so a run touching the window's bottom is
                // dropped. Rows 10 to 13 close at r = 14 and give r0 + 11.
                if (nRunStart >= 0 && r - nRunStart <= nThickest && nCentres < kMaxCentres)
                    centres[size_t(nCentres++)] = r0 + (nRunStart + r - 1) / 2;
                nRunStart = -1;
            }
            for (int i = 1; i < nCentres; ++i) {
                const int d = centres[size_t(i)] - centres[size_t(i - 1)];
                if (d >= 1 && d < kHistogramSize)
                    ++histogram[size_t(d)];
                *pSpacing = d;
            }
            TStrip strip;
            // Four successive centres whose gaps agree to within 3 rows mark a staff, and the
            // second is kept. Lines at 100, 123, 146, 169 and 192 give the points 123 and 146.
            for (int m = 1; m <= nCentres - 3; ++m) {
                const int d0 = centres[size_t(m)] - centres[size_t(m - 1)];
                const int d1 = centres[size_t(m + 1)] - centres[size_t(m)];
                const int d2 = centres[size_t(m + 2)] - centres[size_t(m + 1)];
                if (std::abs(d1 - d0) <= 3 && std::abs(d2 - d0) <= 3 && strip.nCount < kMaxPointsPerStrip)
                    strip.points[size_t(strip.nCount++)] = { x, centres[size_t(m)] };
            }
            if (strip.nCount > 0)
                strips.push_back(strip);
        }
        if (int(strips.size()) >= kMinStaffStrips)
            break;
        // A window of one row or none never moves down: a page that short has no staves.
        const int nNextTop = (r0 + r0 + h) / 2;
        // The step is half a window: with H = 3000 the tops are 375, 887 and 1399, and 1911 is
        // refused because 1911 + 1024 passes 2625. The histogram keeps its votes from earlier
        // windows; the strips do not.
        if (nNextTop == r0 || nNextTop + h >= H - H / 8)
            return 0.0;
        r0 = nNextTop;
    }

    int nBestSum = -1;
    for (int j = 0; j < kHistogramSize; ++j) {
        // The middle bin counts twice, its neighbours once: counts of 3, 10 and 4 at 22, 23 and 24
        // score 20, 27 and 21, so 23 wins.
        int nSum = histogram[size_t(j)];
        for (int k = std::max(1, j - 2); k <= std::min(kHistogramSize - 1, j + 2); ++k)
            nSum += histogram[size_t(k)];
        if (nSum > nBestSum) {
            nBestSum = nSum;
            *pSpacing = j;
        }
    }

    int nReference = 0;
    for (int s = 1; s < int(strips.size()); ++s)
        if (strips[size_t(s)].nCount > strips[size_t(nReference)].nCount)
            nReference = s;
    const TStrip& reference = strips[size_t(nReference)];
    int nBestSeed = 0;
    int nBestLength = 0;
    // Points of the fullest strip may lie on different staves, so each is tried as the seed and
    // the chain reaching the most strips wins.
    for (int i = 0; i < reference.nCount; ++i) {
        int nLength = 0;
        WalkChain(
            strips, nReference, reference.points[size_t(i)], [&nLength](const TStaffPoint&) { ++nLength; });
        if (nLength > nBestLength) {
            nBestLength = nLength;
            nBestSeed = i;
        }
    }
    if (nBestLength < kMinStaffStrips)
        return 0.0;

    double n = 0, sumX = 0, sumY = 0, sumXX = 0, sumXY = 0;
    WalkChain(strips, nReference, reference.points[size_t(nBestSeed)], [&](const TStaffPoint& point) {
        n += 1;
        sumX += point.x;
        sumY += point.y;
        sumXX += std::int32_t(point.x * point.x);
        sumXY += std::int32_t(point.x * point.y);
    });
    const double denominator = n * sumXX - sumX * sumX;
    if (n < kMinStaffStrips || denominator == 0.0)
        return 0.0;
    const double slope = (n * sumXY - sumX * sumY) / denominator;
    // Rows are numbered downwards, hence the sign: a slope of 0.01 gives about -0.57 degrees.
    return -std::atan(slope) * kDegreesPerRadian;
}

int SuggestScanResolution(const TImage* pImage)
{
    if (!pImage)
        return 0;
    int nSpacing = 0;
    EstimateSkewAndSpacing(pImage, &nSpacing);
    return ResolutionForSpacing(nSpacing, ImgGetDpiX(pImage), ImgGetDpiY(pImage));
}

int ResolutionForSpacing(int nSpacing, int nDpiX, int nDpiY)
{
    // Spacings from 19 to 27 count as near enough. Leaving here for 0 also protects the division
    // below.
    if (nSpacing <= 0 || std::abs(nSpacing - kTargetSpacing) < 5)
        return nDpiX;
    const int r = ((nDpiY * kTargetSpacing) / nSpacing) / 10 * 10;
    return std::clamp(r, 150, 600);
}

} // namespace qm
