// First page pass, part three: the line ys of every sample are centred on the ink, and each
// staff's left and right ends are fixed from the projections around them.
#include "recognition/run/recogpage.h"

#include <algorithm>

namespace qm {

namespace {

// A rectangle clipped to the page that fits the buffer, or an empty one.
TShortRect StaffEndsWindow(
    const CRleImage& rle, int left, int top, int right, int bottom, int capacity, bool rows)
{
    TShortRect rect;
    rect.Set(left, top, right, bottom);
    rle.ClipShortRect(rect);
    // The capacity limits the side that indexes the profile: height for a row profile, width for a
    // column profile. Callers skip their step on an empty result.
    if (rect.IsEmpty() || (rows ? rect.Height() : rect.Width()) > capacity)
        rect.Set(0, 0, 0, 0);
    return rect;
}

} // namespace

// Centres and trims each staff by its own samples first. Only then does the barline search run,
// because it starts from the last sample's x and line ys that this loop settles. If the buffer
// can't be had, the table is left as it came.
void CRecogPage::RefineStaffSamples(TStaffParamTable* pTable)
{
    if (!pTable)
        return;
    const int u = m_nUnit;
    const int U = m_nUnit6;
    // Row windows clipped to the page fit by height. Column windows are indexed by width and can
    // still be too wide, so each is checked before use.
    const int capacity = std::max(4 * U, PageHeight());
    const CGlobalBlock buffer(GMEM_MOVEABLE, SIZE_T(capacity) * 2);
    if (!buffer) {
        ShowMessage(IDS_PA_NO_MEMORY_LONG_RUNS, IDS_PA_MESSAGE, 16);
        return;
    }
    auto* profile = buffer.Data<std::int16_t>();
    if (!profile) {
        ShowMessage(IDS_PA_NO_MEMORY_LONG_RUNS, IDS_PA_MESSAGE, 4);
        return;
    }
    const int count = pTable->StaffCount();
    int nMin = 0, nMax = 0, nMean = 0;
    for (int i = 0; i < count; ++i) {
        pTable->SetCurrent(i);
        TStaffTrace& trace = pTable->aStaff[i];
        const int n = trace.nSpacing & 0xFFFF;
        // With a single sample this is 0: the left end is still handled, but the inner and last
        // steps are skipped.
        const int last = trace.SampleCount() - 1;
        auto rowsOf = [&](const TStaffLineSample& s, int margin, int& top, int& bottom) {
            top = TStaffTrace::TopLineY(s) - margin;
            bottom = TStaffTrace::BottomLineY(s) + margin + 1;
        };
        int top = 0, bottom = 0;

        // 1-2. The first sample and the left end.
        TStaffLineSample& s0 = trace.aSample[0];
        rowsOf(s0, 4 * u, top, bottom);
        TShortRect rect = StaffEndsWindow(m_rle, s0.nX, top, s0.nX + 2 * U, bottom, capacity, true);
        if (!rect.IsEmpty()) {
            m_rle.RowProfile(rect, nMin, nMax, nMean, profile, m_rle.m_pRows);
            CentreLinesOnProfile(rect, nMax, n, s0, profile);
        }
        // Reuses the rows taken before centring, and starts 8 * u left of the sample so that the
        // end can also move outwards.
        rect = StaffEndsWindow(m_rle, s0.nX - 8 * u, top, s0.nX + 2 * U, bottom, capacity, false);
        if (!rect.IsEmpty()) {
            m_rle.ColumnProfile(rect, nMin, nMax, nMean, profile, m_rle.m_pColumns);
            FindLeftEnd(rect, nMax, trace, profile);
        }

        // 3. Inner samples.
        for (int k = 1; k < last; ++k) {
            TStaffLineSample& s = trace.aSample[k];
            rowsOf(s, 4 * u, top, bottom);
            rect = StaffEndsWindow(m_rle, s.nX - U, top, s.nX + U, bottom, capacity, true);
            if (rect.IsEmpty())
                continue;
            m_rle.RowProfile(rect, nMin, nMax, nMean, profile, m_rle.m_pRows);
            // An inner sample is moved only if its fullest row passes half the window width;
            // otherwise its ys stay. The first and last samples have no such test.
            if (nMax > rect.Width() / 2)
                CentreLinesOnProfile(rect, nMax, n, s, profile);
        }

        // 4-5. The last sample and the right end.
        if (last > 0) {
            TStaffLineSample& sl = trace.aSample[last];
            rowsOf(sl, 4 * u, top, bottom);
            rect = StaffEndsWindow(m_rle, sl.nX - 2 * U, top, sl.nX, bottom, capacity, true);
            if (!rect.IsEmpty()) {
                m_rle.RowProfile(rect, nMin, nMax, nMean, profile, m_rle.m_pRows);
                CentreLinesOnProfile(rect, nMax, n, sl, profile);
            }
            // Rows are taken again from the centred ys, with a tighter margin than before: u = 5
            // gives 3, u = 4 gives 2.
            rowsOf(sl, u > 4 ? (u + 1) / 2 : 2, top, bottom);
            rect = StaffEndsWindow(m_rle, sl.nX - 2 * U, top, sl.nX + 8 * u, bottom, capacity, false);
            if (!rect.IsEmpty()) {
                m_rle.ColumnProfile(rect, nMin, nMax, nMean, profile, m_rle.m_pColumns);
                FindRightEnd(rect, nMax, trace, profile);
            }
        }
    }
    bool anyClosed = false;
    for (int i = 0; i < count; ++i) {
        pTable->SetCurrent(i);
        if (FindRightBarline(pTable->aStaff[i], profile, capacity, 0))
            anyClosed = true;
    }
    // Once one staff has closed, the others are tried again with the window reaching 2 * U past
    // their last sample. A zero nRightBarX marks them, since FindRightBarline clears it before it
    // can give up. If no staff closed, all keep their ends.
    if (anyClosed) {
        for (int i = 0; i < count; ++i) {
            pTable->SetCurrent(i);
            if (pTable->aStaff[i].nRightBarX == 0)
                FindRightBarline(pTable->aStaff[i], profile, capacity, 2 * U);
        }
    }
}

// Moves each line to the middle of the nearest run of rows whose count lies above nPeak - 4 * u.
// The profile is indexed from window.top, so ys are converted on the way in and out.
void CRecogPage::CentreLinesOnProfile(
    const TShortRect& window, int nPeak, int n, TStaffLineSample& sample, const std::int16_t* pProfile) const
{
    const int u = m_nUnit;
    const int threshold = nPeak - 4 * u;
    const int rows = window.Height();
    const int lines = std::min(std::min<int>(sample.nLines, kMaxStaffLines), 5);
    for (int repeat = 0; repeat < 5; ++repeat) {
        for (int k = 0; k < lines; ++k) {
            // From the second line on, the search starts one spacing below the line above, as just
            // corrected, and not at the line's own old y. A shift of the first line thus carries
            // down the staff.
            const int expected = (k == 0 ? sample.anY[0] : sample.anY[k - 1] + n) - window.top;
            int found = -1;
            // Looks outwards up to half a spacing, trying the lower row first at equal distance,
            // so that a line is not drawn to its neighbour's ink.
            for (int d = 0; d <= n / 2 && found < 0; ++d) {
                for (int sign = 0; sign < (d == 0 ? 1 : 2) && found < 0; ++sign) {
                    const int r = sign == 0 ? expected + d : expected - d;
                    if (r >= 0 && r < rows && pProfile[r] > threshold)
                        found = r;
                }
            }
            if (found < 0)
                continue;
            int first = found;
            int last = found;
            while (first > 0 && pProfile[first - 1] > threshold)
                --first;
            while (last + 1 < rows && pProfile[last + 1] > threshold)
                ++last;
            // A run of 2 * u rows or more is too thick for a line and leaves the y alone. With u =
            // 3 and window.top = 100, rows 7 to 9 give y = 108.
            if (last - first + 1 < 2 * u)
                sample.anY[k] = window.top + (first + last) / 2;
        }
    }
}

// Scans rightwards over the first stroke near the peak, its fading edge and the blank columns
// after it; the next inked column is the new left end. With window.left = 100, a stroke at columns
// 10 to 13 and blanks at 16 to 20, the staff starts at x = 121.
void CRecogPage::FindLeftEnd(
    const TShortRect& window, int nPeak, TStaffTrace& trace, const std::int16_t* pProfile) const
{
    const int threshold = nPeak - (m_nUnit + 1) / 2;
    const int columns = window.Width();
    int c = 0;
    while (c < columns && pProfile[c] < threshold)
        ++c;
    if (c >= columns)
        return;
    while (c < columns && pProfile[c] >= threshold)
        ++c;
    while (c < columns && pProfile[c] > 0)
        ++c;
    const int gapStart = c;
    while (c < columns && pProfile[c] == 0)
        ++c;
    // No blank gap, or one that runs to the window's edge, means no separate stroke was found, and
    // the old end stays.
    if (c == gapStart || c >= columns - 1)
        return;
    trace.nFirstX = window.left + c;
    trace.aSample[0].nX = trace.nFirstX;
}

// Works from the right: finds the last stroke, then a gap to its left where the staff stops. If
// ink continues from the stroke to the window's left edge, the staff is taken to run up to the
// stroke or beyond.
void CRecogPage::FindRightEnd(
    const TShortRect& window, int nPeak, TStaffTrace& trace, const std::int16_t* pProfile) const
{
    const int u = m_nUnit;
    const int n = trace.nSpacing & 0xFFFF;
    // The tolerance is about three quarters of u: u = 8 gives nPeak - 6.
    const int T = nPeak + (u + 2) / 4 - u;
    const int columns = window.Width();
    int c = columns - 1;
    while (c >= 0 && pProfile[c] < T)
        --c;
    if (c < 0)
        return; // no stroke
    const int strokeRight = c;
    // Looking three columns further left bridges breaks of up to three weak columns inside one
    // stroke.
    auto reaches = [&](int x) {
        for (int k = 0; k <= 3; ++k) {
            if (x - k >= 0 && pProfile[x - k] >= T)
                return true;
        }
        return false;
    };
    while (c - 1 >= 0 && reaches(c - 1))
        --c;
    const int strokeLeft = c;
    --c;
    while (c >= 0 && pProfile[c] > 0)
        --c;
    TStaffLineSample& last = trace.LastSample();
    if (c >= 0) {
        const int gapRight = c;
        // The gap may hold specks. Columns up to weak pass freely, and stronger ones share a
        // budget of 2 * u. With u = 4, weak is 2 and the budget 8: counts 5 and 3 pass, a further
        // 4 ends the gap.
        const int weak = u < 3 ? 1 : (u + 1) / 2;
        int strong = 0;
        while (c - 1 >= 0) {
            const int v = pProfile[c - 1];
            if (v <= weak) {
                --c;
            } else if (strong + v <= 2 * u) {
                strong += v;
                --c;
            } else {
                break;
            }
        }
        const int gapLeft = c;
        // The gap must stop short of the window's left edge, and both gap and stroke must span at
        // least two columns; otherwise the end is unchanged.
        if (0 < gapLeft && gapLeft < gapRight && gapRight <= strokeLeft && strokeLeft < strokeRight) {
            trace.nLastX = window.left + gapLeft;
            last.nX = trace.nLastX;
        }
        return;
    }
    // A stroke, but the scan ran out before a gap.
    const int low = std::max(u, (n + 2) / 4);
    int end = strokeRight;
    // The first pair of low neighbouring columns marks the end, but a pair left of the stroke
    // can't pull it back past strokeRight.
    for (int x = 0; x + 1 < columns; ++x) {
        if (pProfile[x] <= low && pProfile[x + 1] <= low) {
            end = std::max(x, strokeRight);
            break;
        }
    }
    trace.nLastX = window.left + end;
    last.nX = trace.nLastX;
}

// Returns 1 when it has set nRightBarX and nRightEndX, else 0 with both zero. pBuffer is scratch,
// overwritten by row and column profiles in turn.
int CRecogPage::FindRightBarline(
    TStaffTrace& trace, std::int16_t* pBuffer, int nBufferSize, int nMargin) const
{
    const int u = m_nUnit;
    const int U = m_nUnit6;
    const int n = trace.nSpacing & 0xFFFF;
    TStaffLineSample& last = trace.LastSample();
    int nMin = 0, nMax = 0, nMean = 0;
    TShortRect window;
    window.Set(last.nX - 4 * U, TStaffTrace::TopLineY(last) - 2 * n, last.nX,
        TStaffTrace::BottomLineY(last) + 2 * n);
    m_rle.ClipShortRect(window);
    // Widens the window leftwards by 4 * U, at most twice, while some row is filled to within n /
    // 2 of the full width. The margin is added only afterwards, so it has no part in this test.
    for (int k = 0; k < 2 && !window.IsEmpty() && window.Height() <= nBufferSize; ++k) {
        m_rle.RowProfile(window, nMin, nMax, nMean, pBuffer, m_rle.m_pRows);
        if (nMax < window.Width() - n / 2)
            break;
        window.left = std::int16_t(std::max(window.left - 4 * U, 0));
    }
    window.right = std::int16_t(std::min(last.nX + nMargin, PageWidth()));
    trace.anRightWork[0] = trace.anRightWork[1] = 0;
    trace.nRightBarX = 0;
    trace.nRightEndX = 0;
    if (window.IsEmpty() || window.Width() > nBufferSize || window.Height() > nBufferSize)
        return 0;
    m_rle.ColumnProfile(window, nMin, nMax, nMean, pBuffer, m_rle.m_pColumns);
    const int height = window.Height();
    // The scan from the right stops at the need-th column below height - 1; these columns need not
    // be adjacent. u = 4 needs 2, u = 8 needs 3.
    const int need = u > 6 ? 3 : (u + 1) / 2;
    int c = window.Width() - 1;
    int passed = 0;
    while (c >= 0) {
        if (pBuffer[c] < height - 1 && ++passed >= need)
            break;
        --c;
    }
    c = std::max(c, 0);
    // More than 2 * n columns must lie from c to the right edge: with n = 20 and a width of 200, c
    // = 150 leaves 50 and qualifies.
    if (window.Width() - c > 2 * n) {
        trace.nRightBarX = window.left + c;
        auto highestRight = [&](int x) {
            int h = 0;
            for (int k = 1; k <= 3 && x + k < window.Width(); ++k)
                h = std::max<int>(h, pBuffer[x + k]);
            return h;
        };
        // Goes on left until a column stands higher than each of the three to its right; the staff
        // ends just after it.
        while (c > 0 && pBuffer[c] <= highestRight(c))
            --c;
        trace.nRightEndX = window.left + c + 1;
        trace.nLastX = trace.nRightEndX;
        last.nX = trace.nLastX;
        return 1;
    }
    // On the retry the present last x is accepted as the end, so the row tests below run only
    // without a margin.
    if (nMargin > 0) {
        trace.nRightEndX = trace.nLastX;
        trace.nRightBarX = window.right;
        return 1;
    }
    int a = 0, b = 0, m = 0;
    m_rle.RowProfile(window, a, b, m, pBuffer, m_rle.m_pRows);
    // Here a is the least, b the greatest and m the mean row count.
    if (a <= 2 * n && m <= 4 * n)
        return 0;
    const int right = window.right;
    TShortRect narrow = window;
    narrow.left = std::int16_t(std::max(right - m, 0));
    if (narrow.IsEmpty())
        return 0;
    int m2 = 0;
    m_rle.RowProfile(narrow, a, b, m2, pBuffer, m_rle.m_pRows);
    const int extra = narrow.Width() - m2 - n;
    narrow.right = std::int16_t(right - n);
    if (extra > 0)
        narrow.left = std::int16_t(std::max(narrow.left - extra, 0));
    if (narrow.IsEmpty())
        return 0;
    m_rle.RowProfile(narrow, a, b, m, pBuffer, m_rle.m_pRows);
    const int w = narrow.Width();
    // The mean must fill about seven eighths of the strip: a width of 80 needs 70.
    if (m < w - (w + 4) / 8)
        return 0;
    // Both positions are measured back from the strip's right side. With right = 1000, a = 70, m =
    // 74 and b = 79, the bar is at 928 and the end at 923.
    trace.nRightBarX = narrow.right - (a + m + 1) / 2;
    trace.nRightEndX = narrow.right - (b + m + 1) / 2;
    const int oldLast = trace.nLastX;
    // The staff stops 2 * n before that end but is not lengthened. The inner min keeps the lower
    // bound from exceeding the upper, which std::clamp requires.
    trace.nLastX = std::clamp(trace.nRightEndX - 2 * n, std::min(trace.nFirstX, oldLast), oldLast);
    last.nX = trace.nLastX;
    return 1;
}

} // namespace qm
