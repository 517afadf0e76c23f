// The test of a stroke in the gap above a staff: does a barline cross from the staff above, or is
// it a stem or part of a larger object?
#include "recognition/run/recogpage.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace qm {

namespace {

// The column profile of a rectangle clipped to the page: its minimum and maximum, or false when
// nothing of it lies in the page.
bool GapStrokeColumnRange(const CRleImage& rle, int left, int top, int right, int bottom,
    std::vector<std::int16_t>& buf, int& nMin, int& nMax)
{
    TShortRect rect;
    rect.Set(left, top, right, bottom);
    rle.ClipShortRect(rect);
    nMin = nMax = 0;
    if (rect.IsEmpty())
        return false;
    buf.resize(std::size_t(rect.Width()));
    int nMean = 0;
    rle.ColumnProfile(rect, nMin, nMax, nMean, buf.data(), rle.m_pColumns);
    return true;
}

} // namespace

int CRecogPage::CheckGapStroke(
    const TStaffTrace& staff, const TShortRect& windowIn, int /*nMeanSpacing*/) const
{
    const int u = m_nUnit;
    const int s = staff.nSpacing & 0xFFFF;
    const int k = staff.nLineThickness;
    TShortRect window = windowIn;
    m_rle.ClipShortRect(window);
    if (window.IsEmpty())
        return 0;
    const int x0 = window.left;
    const int x1 = window.right;
    const int y0 = window.top;
    const int y1 = window.bottom;
    std::vector<std::int16_t> profile(std::size_t(window.Width()));
    int nMin = 0, c = 0, a = 0;
    m_rle.ColumnProfile(window, nMin, c, a, profile.data(), m_rle.m_pColumns);
    auto at = [&](int x) { return int(profile[std::size_t(x - x0)]); };

    // 1. The stroke: around the middle column of greatest ink, the columns of at least the level.
    const int middle = (x0 + x1) / 2;
    int peakX = middle;
    for (int d = 0; d < x1 - x0; ++d) {
        if (middle + d < x1 && at(middle + d) == c) {
            peakX = middle + d;
            break;
        }
        if (d > 0 && middle - d >= x0 && at(middle - d) == c) {
            peakX = middle - d;
            break;
        }
    }
    const int level = (a + c + 1) / 2;
    int n = peakX;
    while (n >= x0 && at(n) >= level)
        --n;
    n = std::max(n, x0);
    int i = peakX;
    while (i < x1 && at(i) >= level)
        ++i;

    // 2. Near either end of the staff.
    const int centre = (n + i + 1) / 2;
    for (const int v : { n, i, centre }) {
        if (std::abs(v - staff.nLastX) <= u / 2 + 2 * u || std::abs(v - staff.nFirstX) <= u + u / 2)
            return 1;
    }

    // 3. The sides of the stroke.
    std::vector<std::int16_t> buf;
    int lMin = 0, lMax = 0, rMin = 0, rMax = 0;
    GapStrokeColumnRange(m_rle, n - 2 * u, y0 + u, n, y1 - u, buf, lMin, lMax);
    GapStrokeColumnRange(m_rle, i, y0 + u, i + 2 * u, y1 - u, buf, rMin, rMax);
    const int M = std::max(lMin, rMin);
    const int d = std::abs(lMin - rMin);
    if (M > u + std::max(k, s) && d > (u + 1) / 2)
        return M < s + (s + 2) / 4 ? -2 : -1;
    if (d >= std::max(u, std::min(lMin, rMin)) && d > u + u / 2 && s - d / 4 - u < M)
        return 0;

    // 4. Each half of the gap: even sides, and the stroke clearly above them.
    for (int half = 0; half < 2; ++half) {
        const int top = half == 0 ? y0 : (y0 + y1) / 2;
        const int bottom = half == 0 ? (y0 + y1) / 2 : y1;
        int sideL = 0, dummy = 0, sideR = 0, strokeMax = 0, strokeMin = 0;
        GapStrokeColumnRange(m_rle, n - 4 * u, top, n, bottom, buf, sideL, dummy);
        GapStrokeColumnRange(m_rle, i, top, i + 4 * u, bottom, buf, sideR, dummy);
        GapStrokeColumnRange(m_rle, n, top, i, bottom, buf, strokeMin, strokeMax);
        if (std::abs(sideL - sideR) > s / 2 || strokeMax <= std::max(sideL, sideR) + s / 2)
            return 0;
    }
    return 1;
}

} // namespace qm
