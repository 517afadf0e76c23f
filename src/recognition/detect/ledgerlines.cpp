#include "recognition/detect/ledgerlines.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/beamtrace.h"
#include "recognition/detect/locstaveparams.h"

#include <algorithm>

namespace qm {

void FindLedgerLineGroups(CLocPage& /*page*/, int /*x0*/, int /*x1*/, bool /*bAbove*/,
    const TLocStaveParams& /*params*/, std::vector<TLedgerGroup>& /*groups*/)
{
}

namespace {

// Keeps only the local maxima of the profile; a plateau's value moves to its middle row.
void ReduceToPeaks(std::int16_t* v, int n)
{
    if (n <= 1)
        return;
    bool rise = v[1] >= v[0];
    v[0] = 0;
    int plateau = -1;
    for (int j = 1; j <= n - 2; ++j) {
        const std::int16_t value = v[j];
        if (value == v[j + 1]) {
            v[j] = 0;
            if (plateau < 0)
                plateau = j;
        } else if (value < v[j + 1]) {
            v[j] = 0;
            rise = true;
            plateau = -1;
        } else {
            if (rise) {
                if (plateau >= 0) {
                    v[j] = 0;
                    v[(j + 1 + plateau) / 2] = value;
                }
            } else {
                v[j] = 0;
            }
            rise = false;
            plateau = -1;
        }
    }
}

} // namespace

int FindLedgerLines(const CRect& W, const TStaffLineSample& sample, const TLocStaveParams& params,
    const CRleImage& rle, const CRect& exclude, int nCapacity, TLedgerLines& out)
{
    const int n = std::clamp(int(sample.nLines), 0, kMaxStaffLines);
    const int first = n > 0 ? sample.anY[0] : 0;
    const int last = n > 0 ? sample.anY[n - 1] : 0;
    const int sp = n > 1 ? (last - first + 2) / (n - 1) : sample.nTag;
    out.extent = CRect(W.left, W.bottom, W.right, W.top);
    const int capacity = std::clamp(nCapacity, 0, TLedgerLines::kMaxRows);
    if (W.Width() < 4 || W.Height() < 4 || sp <= 0 || n <= 0) {
        out.nRows = 0;
        return 0;
    }
    out.nTopCode = -1;
    out.nRows = 0;

    // The profile reaches the staff whatever the window.
    CRect R = W;
    R.top = std::min(int(R.top), last + sp / 4);
    R.bottom = std::max(int(R.bottom), first - sp / 4);
    R.top = std::max(int(R.top), 0);
    R.bottom = std::min(int(R.bottom), rle.GetHeight());
    int bufferLength = 0;
    std::int16_t* profile = StaveWorkBuffer(params, 4, bufferLength);
    int denseLength = 0;
    std::int16_t* dense = StaveWorkBuffer(params, 5, denseLength);
    const int N = std::max(0, std::min({ int(R.bottom - R.top), bufferLength, denseLength }));
    std::fill(profile, profile + N, std::int16_t(0));
    if (N > 0) {
        TShortRect r {};
        r.Set(std::max(int(W.left), 0), R.top, std::min(int(W.right), rle.GetWidth()), R.top + N);
        int lo = 0;
        int hi = 0;
        int mean = 0;
        rle.RowProfile(r, lo, hi, mean, profile, rle.m_pRows);
    }
    const int width = W.Width();
    const int half = width / 2;
    for (int j = 0; j < N;) {
        if (profile[j] <= half) {
            dense[j++] = 0;
            continue;
        }
        int e = j;
        while (e < N && profile[e] > half)
            ++e;
        const int length = e < N ? e - j : 0;
        for (int k = j; k < e; ++k)
            dense[k] = std::int16_t(length);
        j = e;
    }
    ReduceToPeaks(profile, N);
    const int T = params.trace ? params.trace->nLineThickness : 0;
    for (int j = 0; j < N; ++j) {
        const int bonus = dense[j] < (2 * T + 6) / 5 ? (width + 3) / 6 : 0;
        if (profile[j] > 0 && profile[j] + bonus < (5 * width + 3) / 6)
            profile[j] = 0;
    }

    const int rTop = R.top;
    const int rBottom = R.top + N;
    int counted = 0;
    const bool excluding = exclude.top <= exclude.bottom && !exclude.IsRectEmpty();
    // The strongest peak of rows lo .. hi, -1 when none.
    const auto strongest = [&](int lo, int hi) {
        int best = -1;
        int value = 0;
        for (int r = lo; r <= hi; ++r) {
            const int v = profile[r - rTop];
            if (v > value) {
                value = v;
                best = r;
            }
        }
        return best;
    };
    const auto count = [&](int row) {
        if (excluding && row >= exclude.top && row <= exclude.bottom)
            return;
        ++counted;
        out.extent.top = std::min(int(out.extent.top), row);
        if (out.extent.bottom < row)
            out.extent.bottom = row + 1;
    };
    // Moves the predicted row I onto the strongest peak of rows lo .. hi and counts it; false
    // when the search rows have closed.
    const auto settle = [&](int lo, int hi, int& I) {
        if (lo >= hi)
            return false;
        const int peak = strongest(lo, hi);
        if (peak >= 0) {
            I = peak;
            count(I);
        }
        return true;
    };
    const auto write = [&](int index, int row, int code) {
        out.anRows[index] = row;
        out.nTopCode = std::max(out.nTopCode, code);
        return ++out.nRows >= capacity;
    };
    const int G = (3 * sp + 2) / 4 - 1;
    const int Hs = 4 * sp / 3 + 1;

    // Above the staff, written from the end of the array backward.
    bool full = capacity == 0;
    int c = first;
    int code = n + 133;
    for (int I = c - sp; !full && I >= rTop; I = c - sp, code += 2) {
        if (I <= rBottom) {
            if (!settle(std::min(rBottom - 1, std::max(c - Hs, rTop)),
                    std::min(rBottom - 1, std::max(c - G, rTop)), I))
                break;
        }
        if (I >= c)
            break; // the walk must go up
        if (W.top <= I && I <= W.bottom)
            full = write(capacity - 1 - out.nRows, I, code);
        c = I;
    }
    std::rotate(out.anRows, out.anRows + capacity - out.nRows, out.anRows + capacity);
    if (full)
        return counted;

    // The staff lines.
    const int lowest = std::min(int(W.bottom) - 1, last + 2);
    for (int k = 0; k < n; ++k) {
        const int previous = sample.anY[k > 0 ? k - 1 : 0];
        if (previous > lowest)
            break;
        const int row = sample.anY[k];
        if (row >= W.top && write(out.nRows, row, n + 131 - 2 * k))
            return counted;
    }

    // Below the staff.
    c = last;
    code = 131 - n;
    for (int I = c + sp; I <= rBottom; I = c + sp, code -= 2) {
        if (I >= rTop) {
            if (!settle(std::min(rBottom - 1, c + G), std::min(rBottom - 1, c + Hs), I))
                break;
        }
        if (I <= c)
            break; // the walk must go down
        if (W.top <= I && I <= W.bottom && write(out.nRows, I, code))
            break;
        c = I;
    }
    return counted;
}

} // namespace qm
