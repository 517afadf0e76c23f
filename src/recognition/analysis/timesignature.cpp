// Reading a time signature: the box is split at the staff's middle line, each half fitted to its
// ink and read as one digit or a two-digit number, and the numbers checked against those a time
// signature may carry.
#include "recognition/run/recogpage.h"

#include <algorithm>
#include <vector>

namespace qm {

namespace {

bool IsAllowedNumerator(int n)
{
    return (n >= 1 && n <= 6) || n == 8 || n == 9 || n == 12;
}

bool IsAllowedDenominator(int n)
{
    return n == 2 || n == 4 || n == 8 || n == 16;
}

struct TDigitHoles
{
    int count = 0;
    int firstCentreY = 0; // row of the first hole's centre, relative to the box top
};

// The enclosed background regions of a digit's box, found by filling the background from the
// box's border. A staff line running through a loop would split its hole in two, so short
// vertical ink runs on a line's rows are taken as background first; a digit's own strokes
// crossing the line are longer. Holes smaller than a sixteenth of the box's width squared
// are specks.
TDigitHoles CountDigitHoles(
    const CRleImage& rle, const TShortRect& box, const int* lines, int nLines, int lineRun)
{
    TDigitHoles out;
    const int w = box.Width() + 2;
    const int h = box.Height() + 2;
    if (box.IsEmpty() || w > 1024 || h > 1024)
        return out;
    std::vector<std::uint8_t> ink(std::size_t(w) * std::size_t(h), 0);
    const auto at = [&](int x, int y) -> std::uint8_t& {
        return ink[std::size_t(y) * std::size_t(w) + std::size_t(x)];
    };
    for (int y = std::max<int>(box.top, 0); y < std::min<int>(box.bottom, rle.GetHeight()); ++y) {
        int x = std::max<int>(box.left, 0);
        while (x < box.right) {
            int start = x;
            int end = 0;
            const int kind = rle.GetRunInRow(start, end, y);
            end = std::min<int>(end, box.right);
            if (end <= x)
                break;
            if (kind == 0)
                for (int c = x; c < end; ++c)
                    at(c - box.left + 1, y - box.top + 1) = 1;
            x = end;
        }
    }
    for (int x = 1; x < w - 1; ++x) {
        int y = 1;
        while (y < h - 1) {
            if (!at(x, y)) {
                ++y;
                continue;
            }
            const int start = y;
            while (y < h - 1 && at(x, y))
                ++y;
            if (y - start > lineRun)
                continue;
            bool onLine = false;
            for (int k = 0; k < nLines; ++k) {
                const int row = lines[k] - box.top + 1;
                onLine = onLine || (row >= start - 1 && row <= y);
            }
            if (onLine)
                for (int r = start; r < y; ++r)
                    at(x, r) = 0;
        }
    }
    // 2 marks the outside background, 3 and up the holes.
    std::vector<int> stack;
    const auto fill = [&](int x0, int y0, std::uint8_t label, int& area, int& sumY) {
        area = 0;
        sumY = 0;
        stack.assign(1, y0 * w + x0);
        at(x0, y0) = label;
        while (!stack.empty()) {
            const int p = stack.back();
            stack.pop_back();
            const int x = p % w;
            const int y = p / w;
            ++area;
            sumY += y;
            const int next[4][2] = { { x - 1, y }, { x + 1, y }, { x, y - 1 }, { x, y + 1 } };
            for (const auto& n : next)
                if (n[0] >= 0 && n[0] < w && n[1] >= 0 && n[1] < h && at(n[0], n[1]) == 0) {
                    at(n[0], n[1]) = label;
                    stack.push_back(n[1] * w + n[0]);
                }
        }
    };
    int area = 0;
    int sumY = 0;
    fill(0, 0, 2, area, sumY);
    const int minArea = std::max(4, (box.Width() * box.Width()) / 16);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (at(x, y) == 0) {
                fill(x, y, 3, area, sumY);
                if (area >= minArea) {
                    if (out.count == 0)
                        out.firstCentreY = sumY / area - 1;
                    ++out.count;
                }
            }
    return out;
}

} // namespace

int CRecogPage::ReadTimeSignature(
    const TShortRect& box, int& nNumerator, int& nDenominator, std::int16_t* pBuffer, int nCapacity)
{
    nNumerator = 0;
    nDenominator = 0;
    if (!pBuffer || box.IsEmpty() || nCapacity < std::max(box.Width(), box.Height()) + 1 || !m_pStaffParams)
        return 0;
    // 1. The staff's lines across the box.
    TStaffLineSample left = SampleCurrentStaff(box.left);
    TStaffLineSample right = SampleCurrentStaff(box.right - 1);
    int line[5];
    for (int k = 0; k < 5; ++k)
        line[k] = (left.GetLineY(k) + right.GetLineY(k)) >> 1;
    // 2-3. The two halves, fitted to their ink.
    TShortRect upper = box;
    upper.bottom = std::int16_t(line[2] + 1);
    TShortRect lower = box;
    lower.top = std::int16_t(line[2]);
    for (TShortRect* half : { &upper, &lower }) {
        if (half->IsEmpty())
            return 0;
        TrimDigitColumns(*half);
        TrimDigitRows(*half);
    }
    // 4-5.
    nNumerator = ReadTimeSigNumber(upper, pBuffer, nCapacity, line[0], line[1], line[2], true);
    nDenominator = ReadTimeSigNumber(lower, pBuffer, nCapacity, line[2], line[3], line[4]);
    // Where the shape tests find no single digit, or a 4 below where the box holds two loops, the
    // loops decide: two make an 8; one makes a 6 (in the lower half) or a 9 (in the upper half), in
    // the numerator only, where a denominator cannot be either.
    const int lineRun = std::max<int>(2, m_nUnit);
    const auto single = [](const TShortRect& r) { return !(double(r.Width()) > 1.15 * double(r.Height())); };
    if (nNumerator == 0 && single(upper)) {
        const TDigitHoles holes = CountDigitHoles(m_rle, upper, line, 3, lineRun);
        if (holes.count == 2)
            nNumerator = 8;
        else if (holes.count == 1)
            nNumerator = 2 * holes.firstCentreY > upper.Height() ? 6 : 9;
    }
    if ((nDenominator == 0 || nDenominator == 4) && single(lower)
        && CountDigitHoles(m_rle, lower, line + 2, 3, lineRun).count == 2)
        nDenominator = 8;
    if (nNumerator > 0 && !IsAllowedNumerator(nNumerator))
        nNumerator = 0;
    if (nDenominator == 3 || nDenominator == 6 || nDenominator == 9)
        nDenominator = 8;
    if (nDenominator > 0 && !IsAllowedDenominator(nDenominator)) {
        nDenominator = 0;
        return 0;
    }
    // 6.
    return (nNumerator != 0 && nDenominator != 0) ? 1 : 0;
}

int CRecogPage::ReadTimeSigNumber(
    TShortRect& box, std::int16_t* pBuffer, int nCapacity, int A, int B, int C, bool bNumerator)
{
    int w = box.Width();
    const int h = box.Height();
    if (w <= 0 || h <= 0)
        return 0;
    // 1. A wide box is narrowed to its ink, away from the box's edges and the line.
    if (double(w) >= 1.15 * double(h)) {
        const int k = (h + 5) / 10;
        int newLeft = box.right - 1;
        int newRight = box.left;
        for (int y = box.top + k + 1; y < box.bottom - k; ++y) {
            if (!((y < B - k) || (y > B + k)))
                continue;
            int x = box.left, end = 0;
            if (m_rle.GetRunInRow(x, end, y) == 1)
                newLeft = std::min(newLeft, end);
            x = box.right - 1;
            if (m_rle.GetRunInRow(x, end, y) == 1)
                newRight = std::max(newRight, x);
        }
        if (newLeft < newRight)
            box.Set(newLeft, box.top, newRight + 1, box.bottom);
        w = box.Width();
    }
    // 3. (Below.) Two digits: a tall stroke in the first third, a thin column after it.
    const auto twoDigits = [&]() {
        if (w + 1 > nCapacity)
            return 0;
        int nMin = 0, nMax = 0, nMean = 0;
        m_rle.ColumnProfile(box, nMin, nMax, nMean, pBuffer, m_rle.m_pColumns);
        const int n = (w + 1) / 3;
        const int i = int(std::max_element(pBuffer, pBuffer + std::min(n, w - 1) + 1) - pBuffer);
        if (pBuffer[i] < (4 * h + 2) / 5)
            return 0;
        const int last = std::min(i + n, w - 1);
        const int j = int(std::min_element(pBuffer + i, pBuffer + last + 1) - pBuffer);
        if (pBuffer[j] > (h >> 1))
            return 0;
        TShortRect second = box;
        second.left = std::int16_t(box.left + j);
        if (!(double(second.Width()) < 1.15 * double(h)))
            return 0;
        const int d = ClassifyTimeSigDigit(second, pBuffer, nCapacity, A, B, C, bNumerator);
        return d > 0 ? 10 + d : d;
    };
    // 2. One digit. A 1 and 2 drawn close enough to touch read as one digit too: a numerator's
    // digit other than a 1 that has the two digits' stroke and gap is taken for their 12.
    if (!(double(w) > 1.15 * double(h))) {
        const int d = ClassifyTimeSigDigit(box, pBuffer, nCapacity, A, B, C, bNumerator);
        if (d > 0 && bNumerator && d != 1 && twoDigits() == 12)
            return 12;
        if (d > 0)
            return d;
    }
    return twoDigits();
}

void CRecogPage::TrimDigitColumns(TShortRect& box) const
{
    const int h = box.Height();
    const int w = box.Width();
    if (h <= 0 || w <= 0)
        return;
    const int q = h >> 2;
    const int m8 = (h + 4) / 8;
    const int yA = box.top + q;
    const int yB = box.bottom - q;
    const int yM = (box.top + box.bottom) >> 1;
    const int W = PageWidth();
    auto gapAround = [&](int x, int y, int& start, int& end) {
        if (x < 0 || x >= W)
            return false;
        start = y;
        return m_rle.GetRunInColumn(x, start, end) == 1;
    };
    auto blankAbove = [&](int x) {
        int s = 0, e = 0;
        return gapAround(x, yA, s, e) && s < box.top + m8 && e > yM - m8;
    };
    auto blankBelow = [&](int x) {
        int s = 0, e = 0;
        return gapAround(x, yB, s, e) && s < yM + m8 && e > box.bottom - m8;
    };
    int moves = 0;
    // 1-2. The left edge.
    int x = box.left;
    while (x < box.right && blankAbove(x)) {
        ++x;
        --moves;
    }
    while (x < box.right && blankBelow(x)) {
        ++x;
        --moves;
    }
    while (x - 1 >= 0 && !blankAbove(x - 1) && x - 1 > box.left - w) {
        --x;
        ++moves;
    }
    while (x - 1 >= 0 && !blankBelow(x - 1) && x - 1 > box.left - w) {
        --x;
        ++moves;
    }
    // 3. The right edge.
    int xr = box.right - 1;
    while (xr > x && blankAbove(xr)) {
        --xr;
        --moves;
    }
    while (xr > x && blankBelow(xr)) {
        --xr;
        --moves;
    }
    while (xr + 1 < W && !blankAbove(xr + 1) && xr + 1 < box.right + w) {
        ++xr;
        ++moves;
    }
    while (xr + 1 < W && !blankBelow(xr + 1) && xr + 1 < box.right + w) {
        ++xr;
        ++moves;
    }
    // 4. Applied only when the edges did not move too far.
    const int k = (w + 2) / 5;
    if ((moves >= -k && moves <= k) || (moves > 0 && xr - x < h))
        box.Set(x, box.top, xr + 1, box.bottom);
}

void CRecogPage::TrimDigitRows(TShortRect& box) const
{
    const int h = box.Height();
    if (h <= 0 || box.Width() <= 0)
        return;
    const int xm = (box.left + box.right) >> 1;
    const int k = (h + 5) / 10;
    // A row's run at xm and whether it spans the box.
    auto run = [&](int y, int& s, int& e) {
        s = xm;
        return m_rle.GetRunInRow(s, e, y) == 0;
    };
    auto spans = [&](int s, int e) { return s <= box.left && e >= box.right; };
    auto trimEdge = [&](int y, int step, int& count) {
        int s = 0, e = 0;
        bool ink = run(y, s, e);
        // A staff line along the edge.
        while (ink && spans(s, e) && count < k) {
            y += step;
            ++count;
            ink = run(y, s, e);
        }
        const bool singleSpanned = box.Width() == 1 && ink && spans(s, e);
        if (!singleSpanned) {
            int s2 = 0, e2 = 0;
            if (!run(y + step, s2, e2) && spans(s2, e2))
                y += step;
        }
        // Blank rows.
        ink = run(y, s, e);
        while (!ink && spans(s, e) && y > box.top - 1 && y < box.bottom) {
            y += step;
            ++count;
            ink = run(y, s, e);
        }
        return y;
    };
    int i = 0, j = 0;
    const int top = trimEdge(box.top, 1, i);
    const int bottom = trimEdge(box.bottom - 1, -1, j);
    if (std::max(i, j) < (h + 3) / 6 && top <= bottom)
        box.Set(box.left, top, box.right, bottom + 1);
}

} // namespace qm
