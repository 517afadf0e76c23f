// The vertical wavy line test: tall thin objects whose left and right edges swing regularly from
// side to side are told apart from bars and stems.
#include "recognition/run/recogpage.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace qm {

namespace {

// The ink run at x in row y, or the ink run after the gap there; false when there is none.
bool WavyInkRunAt(const CRleImage& rle, int x, int y, int& start, int& end)
{
    // GetRunInRow takes the column in start and gives back the run's bounds; a result of 1 is a
    // gap, 0 is ink.
    start = x;
    if (rle.GetRunInRow(start, end, y) == 1) {
        // A gap that reaches the right edge of the image has no run after it, so there is no
        // second lookup.
        if (end >= rle.GetWidth())
            return false;
        start = end;
        if (rle.GetRunInRow(start, end, y) != 0)
            return false;
    }
    return end > start;
}

// Distances are in rows. The counts are of distances, not of peaks, so three peaks give a count of
// 2.
struct TWavySwings
{
    int peakPeriod = 0;
    int peakCount = 0;
    int valleyPeriod = 0;
    int valleyCount = 0;
};

// Walks the sequence from peak to valley and back. An extreme counts only once the values have
// moved back by b, a quarter of the range but at least 2: with a range of 12, a peak of 40 is
// confirmed by a value of 37 or less. Smaller wiggles are passed over, and a last swing that is
// never confirmed is dropped.
bool WavySwings(const std::int16_t* seq, int n, int range, int minDistances, TWavySwings& out)
{
    int b = range / 4;
    if (b == 0)
        return false;
    b = std::max(b, 2);
    // The row of the last valley; 0 means that there is none yet.
    int d = 0;
    int prevPeak = -1;
    int peakSum = 0;
    int valleySum = 0;
    for (;;) {
        int high = 0;
        int peak = -1;
        int p = d + 1;
        for (; p < n; ++p) {
            // Equal values move the peak on, so a flat top is placed at its last row.
            if (seq[p] >= high) {
                high = seq[p];
                peak = p;
            } else if (seq[p] <= high - b) {
                break;
            }
        }
        if (p >= n || peak < 0 || peak >= n - 1)
            break;
        int low = INT_MAX;
        int valley = -1;
        int q = peak + 1;
        for (; q < n; ++q) {
            if (seq[q] <= low) {
                low = seq[q];
                valley = q;
            } else if (seq[q] >= low + b) {
                break;
            }
        }
        if (q >= n || valley < 0)
            break;
        // A peak is counted only after its valley is confirmed, so peaks and valleys come in pairs
        // and both counts stay equal.
        if (prevPeak >= 0) {
            peakSum += peak - prevPeak;
            ++out.peakCount;
        }
        if (d != 0) {
            valleySum += valley - d;
            ++out.valleyCount;
        }
        prevPeak = peak;
        d = valley;
    }
    // Callers pass at least 1 for minDistances, which also keeps the divisions below from dividing
    // by zero.
    if (out.peakCount < minDistances || out.valleyCount < minDistances)
        return false;
    out.peakPeriod = peakSum / out.peakCount;
    out.valleyPeriod = valleySum / out.valleyCount;
    return true;
}

// 6 and 12 pass, 6 and 13 do not; a zero matches only another zero.
bool WavyWithinFactorTwo(int a, int b)
{
    return a <= 2 * b && b <= 2 * a;
}

} // namespace

// The end is exclusive. Null or empty input gives a large negative number, which no real range can
// equal.
std::int32_t CRecogPage::ValueRange(const std::int16_t* pValues, int nStart, int nEnd)
{
    if (!pValues || nStart >= nEnd)
        return std::int32_t(0x80000001u);
    int lo = pValues[nStart];
    int hi = lo;
    for (int i = nStart + 1; i < nEnd; ++i) {
        lo = std::min<int>(lo, pValues[i]);
        hi = std::max<int>(hi, pValues[i]);
    }
    return hi - lo;
}

// The one buffer holds the row profile, then the column profile, then both edge sequences, each
// overwriting the last. The object is changed only when the answer is true.
bool CRecogPage::IsWavyVerticalLine(
    CRect& object, std::int16_t* pBuffer, int nCapacity, int nPeriodLimit, int nMinDistances) const
{
    if (!pBuffer)
        return false;
    int left = object.left;
    int top = object.top;
    int right = object.right;
    int bottom = object.bottom;
    int W = right - left;
    int H = bottom - top;
    // 1-2.
    if (W <= 0 || H < 2 * W)
        return false;
    // Half a width is left out at each end: a 20 × 100 object is checked for empty rows over its
    // middle 80 rows.
    TShortRect band;
    band.Set(left, top + W / 2, right, bottom - W / 2);
    if (band.Height() > nCapacity)
        return false;
    int nMin = 0, nMax = 0, nMean = 0;
    m_rle.RowProfile(band, nMin, nMax, nMean, pBuffer, m_rle.m_pRows);
    if (nMin == 0)
        return false;
    // 3. The column of most ink and the columns around it above a third of the height.
    if (W > nCapacity)
        return false;
    TShortRect rect;
    rect.Set(left, top, right, bottom);
    m_rle.ColumnProfile(rect, nMin, nMax, nMean, pBuffer, m_rle.m_pColumns);
    int peak = 0;
    while (peak < W && pBuffer[peak] != nMax)
        ++peak;
    if (peak >= W)
        peak = 0;
    const int P = H / 3;
    int newLeft = 0;
    for (int c = peak; c >= 0; --c) {
        if (pBuffer[c] <= P) {
            newLeft = c + 1;
            break;
        }
    }
    int newRight = W - 1;
    for (int c = peak; c < W; ++c) {
        if (pBuffer[c] <= P) {
            newRight = c - 1;
            break;
        }
    }
    // Both bounds are still offsets from the old left side. The core is then widened by half its
    // width on each side: from 100, columns 6 to 14 give 106 and 114, then 102 and 118. If even
    // the fullest column is not above P, the bounds cross, W turns negative and the object is
    // rejected below.
    const int base = left;
    left = base + newLeft;
    right = base + newRight;
    const int w2 = right - left;
    left -= w2 / 2;
    right += w2 / 2;
    W = right - left;
    // 4. Rows without a fitting run are trimmed at both ends.
    const int probeX = left + (right - left) / 4;
    auto rowFits = [&](int y) {
        int s = 0;
        int e = 0;
        return WavyInkRunAt(m_rle, probeX, y, s, e) && s >= left && e <= right && e - s <= right - left
            && s > 0 && e > 0;
    };
    // If no row fits, top meets bottom and the height test below rejects the object.
    if (W > 0 && H >= 3 * W) {
        int j = 0;
        while (top + j < bottom && !rowFits(top + j))
            ++j;
        top += j;
        int i = 0;
        while (bottom - 1 - i >= top && !rowFits(bottom - 1 - i))
            ++i;
        bottom -= i;
    }
    H = bottom - top;
    // 5-7. The edge sequences.
    if (W <= 0 || H < W || 2 * H > nCapacity)
        return false;
    // The left edges take the first H entries and the right edges the next H, hence the capacity
    // test for 2 * H.
    std::int16_t* leftEdge = pBuffer;
    std::int16_t* rightEdge = pBuffer + H;
    for (int r = 0; r < H; ++r) {
        int s = 0;
        int e = 0;
        if (WavyInkRunAt(m_rle, probeX, top + r, s, e) && s >= left && e <= right && e - s <= right - left) {
            leftEdge[r] = std::int16_t(s);
            rightEdge[r] = std::int16_t(e);
        } else {
            // A mark for a row without a usable run. It has to be interpolated away before the
            // ranges are taken, or it would count as an edge at column -1.
            leftEdge[r] = rightEdge[r] = -1;
        }
    }
    InterpolateNegativeEntries(leftEdge, H);
    InterpolateNegativeEntries(rightEdge, H);
    // 8. Both edges swing alike.
    const int rL = ValueRange(leftEdge, H / 10, H - H / 10);
    const int rR = ValueRange(rightEdge, H / 10, H - H / 10);
    if (H - H / 10 <= H / 10 || !WavyWithinFactorTwo(rL, rR))
        return false;
    // 9-12. Regular swings over most of the object.
    TWavySwings swingL;
    TWavySwings swingR;
    if (!WavySwings(leftEdge, H, rL, std::max(nMinDistances, 1), swingL)
        || !WavySwings(rightEdge, H, rR, std::max(nMinDistances, 1), swingR))
        return false;
    // Left peaks are compared with right valleys and the reverse, by period only; where the swings
    // lie is not compared.
    if (!WavyWithinFactorTwo(swingL.peakPeriod, swingR.valleyPeriod)
        || !WavyWithinFactorTwo(swingL.valleyPeriod, swingR.peakPeriod))
        return false;
    const int periods[4] = { swingL.peakPeriod, swingL.valleyPeriod, swingR.peakPeriod, swingR.valleyPeriod };
    const int counts[4] = { swingL.peakCount, swingL.valleyCount, swingR.peakCount, swingR.valleyCount };
    for (int k = 0; k < 4; ++k) {
        // The period may be up to one and a half times the limit: for 20, 30 passes and 31 fails.
        if (2 * periods[k] > 3 * nPeriodLimit)
            return false;
        // Two periods are added for the stretches beyond the outermost extremes. With H = 100 the
        // swings must cover 80 rows: 3 distances of 16 give 5 * 16 = 80 and pass, 3 of 15 give 75
        // and fail.
        if ((counts[k] + 2) * periods[k] < 4 * H / 5)
            return false;
    }
    // 13.
    object = CRect(left, top, right, bottom);
    return true;
}

bool CRecogPage::IsWavyVerticalLineRect(TShortRect& rect) const
{
    CRect object(rect.left, rect.top, rect.right, rect.bottom);
    const int h = std::max(object.Height(), 0);
    const int w = std::max(object.Width(), 0);
    // Room for two edge sequences of the full height or either profile, so the capacity tests
    // cannot reject the object.
    std::vector<std::int16_t> buffer(std::size_t(2 * h + w + 16));
    if (!IsWavyVerticalLine(object, buffer.data(), int(buffer.size()), h / 5))
        return false;
    rect.Set(object.left, object.top, object.right, object.bottom);
    return true;
}

// On success the box is replaced by the adjusted one. The period limit is raised to at least 1,
// since a limit of 0 would reject every positive period.
bool TestArpeggio(const CRecogPage& page, CRect& box, std::int16_t* pBuffer, int nLength, int t)
{
    if (box.Width() <= 0 || box.Height() < 2 * box.Width())
        return false;
    // The arpeggio of a chord within the staff swings only twice: one distance between its peaks
    // and one between its valleys, still covering most of its height, are enough.
    return page.IsWavyVerticalLine(box, pBuffer, nLength, std::max(t, 1), 1);
}

} // namespace qm
