#include "recognition/analysis/multirestreader.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/ocr/textocr.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace qm {

int MultiRestDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    switch (c) {
    case 'B':
        return 9;
    case 'I':
    case 'l':
    case 't':
        return 1;
    case 'O':
        return 0;
    case 'g':
        return 3;
    default:
        return -1;
    }
}

CMultiRestReader::CMultiRestReader(
    const CRleImage* pRleImage, const TStaffTrace* pStaffTrace, CTextOcr* pTextOcr)
    : pRle(pRleImage)
    , pStaff(pStaffTrace)
    , pOcr(pTextOcr)
{
    sample.nLines = 5;
}

bool CMultiRestReader::Read(const CRect& measure)
{
    if (!pRle || !pStaff || pStaff->aSample[0].nLines != 5)
        return false;
    sample.nX = (measure.left + measure.right) / 2;
    InterpolateStaffLines(sample, *pStaff);
    if (sample.nLines != 5)
        return false;
    if (FindBar(measure.left, measure.right)) {
        ReadNumber(measure.top);
        return true;
    }
    return FindChurchRests(measure.left, measure.right);
}

bool CMultiRestReader::FindBar(int l0, int r0)
{
    const CRleImage& rle = *pRle;
    const int t = pStaff->nLineThickness / 5;
    const int y2 = sample.anY[1];
    const int y3 = sample.anY[2];
    const int y4 = sample.anY[3];
    rect = CRect(l0, y2, r0, y4);
    // Engravers draw the bar from about a space to two thirds of one thick, centred on the middle line.
    const int barReach = (y4 - y2) * 3 / 20;
    // The ink run through the middle line in column x: [start, end), false for white.
    const auto runAt = [&](int x, int& start, int& end) {
        start = y3;
        return x >= 0 && x < rle.GetWidth() && rle.GetRunInColumn(x, start, end) == 0;
    };
    const auto endStroke = [&](int x) {
        int s = 0;
        int e = 0;
        return runAt(x, s, e) && std::abs(s - y2) <= t && e - 1 >= y4 - t && e - 1 <= y4 + t + 2;
    };
    int from = l0;
    while (from <= r0) {
        // 1. A stroke from the second to the fourth line, and the block around it.
        int first = from;
        while (first < r0 && !endStroke(first))
            ++first;
        if (first >= r0)
            return false;
        int blockLeft = first;
        int s = 0;
        int e = 0;
        while (blockLeft > from && runAt(blockLeft - 1, s, e) && e - s > t + 1)
            --blockLeft;
        int blockRight = first + 1;
        while (blockRight < r0 && endStroke(blockRight))
            ++blockRight;
        const double c = double(blockRight - first) / (blockRight - blockLeft);
        from = blockRight;
        if (c < 0.33)
            continue;
        // 2. The bar: runs through the middle line at least a space thick, clear of the outer lines.
        int x = blockRight;
        int bars = 0;
        int all = 0;
        bool failed = false;
        for (; x < r0; ++x) {
            if (!runAt(x, s, e)) {
                failed = bars == 0;
                break;
            }
            if (e - s <= t + 2) {
                failed = true;
                break;
            }
            if (bars > 0 && (s <= y2 + t || e - 1 >= y4 - t))
                break;
            ++all;
            if (s > y3 - barReach || e - 1 < y3 + barReach || e - s < 3 * t)
                continue;
            ++bars;
        }
        const double h = all > 0 ? double(bars) / all : 0.0;
        from = std::max(from, x);
        // The shortest bar engravers draw spans a couple of spaces; shorter is a stem or a beam's end.
        if (failed || h < 0.4 || all < y4 - y2)
            continue;
        // 3. The closing strokes.
        int score = 0;
        int walked = 0;
        for (; x < r0 && runAt(x, s, e) && e - s > t + 2; ++x, ++walked) {
            const bool top = std::abs(s - y2) <= t;
            const bool bottom = std::abs(e - 1 - y4) <= t;
            score += top ? (bottom ? 2 : 1) : (bottom ? 1 : 0);
        }
        const double ends = walked > 0 ? score / 2.0 / walked : 0.0;
        if (ends > 0 && ends >= 0.5 && 0.4 * h + 0.3 * c + 0.3 * ends >= 0.47
            && OuterSpacesClear(blockLeft, x)) {
            rect = CRect(blockLeft, y2, x, y4);
            return true;
        }
        from = std::max(from, x);
    }
    return false;
}

bool CMultiRestReader::OuterSpacesClear(int l0, int r0) const
{
    // A beam whose stems cross the outer spaces can look like the bar; the rest leaves them white.
    const int rows[2] = { (sample.anY[0] + sample.anY[1]) / 2, (sample.anY[3] + sample.anY[4]) / 2 };
    int inked = 0;
    for (int x = l0; x < r0; ++x) {
        for (const int row : rows) {
            int start = row;
            int end = row;
            if (pRle->GetRunInColumn(x, start, end) == 0) {
                ++inked;
                break;
            }
        }
    }
    return 30 * inked <= r0 - l0;
}

bool CMultiRestReader::FindChurchRests(int l0, int r0)
{
    const CRleImage& rle = *pRle;
    const int* y = sample.anY;
    const double space = (y[4] - y[0]) / 4.0;
    // Where a rest's edge meets a line its run merges with the line's.
    const double tol = std::max(2.0, pStaff->nLineThickness / 5 + space / 8);
    const auto black = [&](int x, int yy, int& start, int& end) {
        start = yy;
        return x >= 0 && x < rle.GetWidth() && yy >= 0 && yy < rle.GetHeight()
            && rle.GetRunInColumn(x, start, end) == 0;
    };
    // The rest a column crosses: its value in measures (longa 4, breve 2, whole 1) times 8 plus the
    // line it hangs from; 0 for none.
    const auto columnRest = [&](int x) {
        int start = 0;
        int end = 0;
        for (int i = 0; i < 4; ++i) {
            if (!black(x, (y[i] + y[i + 1]) / 2, start, end) || std::abs(start - y[i]) > tol)
                continue;
            if (std::abs(end - 1 - y[i + 1]) <= tol)
                return 2 * 8 + i;
            if (i + 2 <= 4 && std::abs(end - 1 - y[i + 2]) <= tol)
                return 4 * 8 + i;
        }
        for (int i = 0; i < 4; ++i) {
            if (!black(x, y[i] + int(space / 4), start, end) || std::abs(start - y[i]) > tol)
                continue;
            if (end - 1 < y[i] + 0.3 * space || end - 1 > y[i] + 0.7 * space)
                continue;
            // Under a whole rest the space is white down to the next line.
            int whiteStart = 0;
            int whiteEnd = 0;
            if (!black(x, end, whiteStart, whiteEnd) && whiteEnd >= y[i + 1] - tol)
                return 1 * 8 + i;
        }
        return 0;
    };
    // Whether column x holds ink inside the staff besides its lines; top and bottom then span it.
    const auto innerInk = [&](int x, int& top, int& bottom) {
        top = y[4];
        bottom = y[0];
        int start = 0;
        int end = 0;
        for (int i = 0; i < 4; ++i) {
            for (int yy = y[i] + int(tol) + 1; yy < y[i + 1] - tol; yy = std::max(end, yy + 1)) {
                if (!black(x, yy, start, end))
                    continue;
                top = std::min(top, start);
                bottom = std::max(bottom, end - 1);
            }
        }
        return top <= bottom;
    };
    const auto marked = [&](int x) {
        int top = 0;
        int bottom = 0;
        return innerInk(x, top, bottom);
    };
    struct TBlock
    {
        int left;
        int right;
        int value;
        int top; // the lines the block meets
        int bottom;
    };
    std::vector<TBlock> blocks;
    for (int x = l0; x < r0;) {
        const int kind = columnRest(x);
        int right = x + 1;
        while (kind != 0 && right < r0 && columnRest(right) == kind)
            ++right;
        const int width = right - x;
        const int value = kind / 8;
        const bool fits = value == 1 ? width >= 0.7 * space && width <= 1.7 * space
                                     : width >= 0.25 * space && width <= 1.4 * space;
        // Engravers hang every church rest from the second line.
        if (kind != 0 && fits && kind % 8 == 1) {
            const int line = kind % 8;
            const int reach = value == 4 ? 2 : value == 2 ? 1 : 0;
            blocks.push_back(
                { x, right, value, y[line], y[line + reach] + (value == 1 ? int(space / 2) : 0) });
        }
        x = right;
    }
    // A run of rests close together, at least one a breve or longa, clear of other ink beside it,
    // with the count written above. A measure that fills a line spreads its rests apart, with
    // nothing but the lines between them.
    const auto bare = [&](int from, int to) {
        for (int x = from; x < to; ++x)
            if (marked(x))
                return false;
        return true;
    };
    for (std::size_t b = 0; b < blocks.size();) {
        std::size_t e = b + 1;
        while (e < blocks.size()
            && (blocks[e].left - blocks[e - 1].right <= 1.5 * space
                || (blocks[e].left - blocks[e - 1].right <= 12 * space
                    && bare(blocks[e - 1].right, blocks[e].left))))
            ++e;
        int count = 0;
        bool anyLong = false;
        int yTop = y[4];
        int yBottom = y[0];
        for (std::size_t k = b; k < e; ++k) {
            count += blocks[k].value;
            anyLong = anyLong || blocks[k].value > 1;
            yTop = std::min(yTop, blocks[k].top);
            yBottom = std::max(yBottom, blocks[k].bottom);
        }
        int left = blocks[b].left;
        int right = blocks[e - 1].right;
        const std::size_t first = b;
        b = e;
        if (!anyLong || count < 2)
            continue;
        // A rounded corner leaves a column or two beside the block that the rule above misses; a
        // stem there, reaching past the lines the rests meet, is a note's.
        const auto corner = [&](int x) {
            int top = 0;
            int bottom = 0;
            return innerInk(x, top, bottom) && top >= yTop - tol && bottom <= yBottom + tol;
        };
        for (int k = 0; k < space / 6 && left > l0 && corner(left - 1); ++k)
            --left;
        for (int k = 0; k < space / 6 && right < r0 && corner(right); ++k)
            ++right;
        // Between the rests only the lines: a whole note's walls read as two narrow breves.
        bool clear = true;
        for (std::size_t k = first + 1; clear && k < e; ++k)
            for (int x = blocks[k - 1].right; clear && x < blocks[k].left; ++x)
                clear = !marked(x);
        for (int k = 1; clear && k <= int(space); ++k)
            clear = !(left - k >= l0 && marked(left - k)) && !(right - 1 + k < r0 && marked(right - 1 + k));
        if (!clear)
            continue;
        int inkRows = 0;
        for (int yy = y[0] - int(tol) - 1; yy > y[0] - 4 * space && yy >= 0; --yy) {
            int start = 0;
            int end = 0;
            bool any = false;
            for (int x = left - int(space / 2); !any && x < right + space / 2; ++x)
                any = black(x, yy, start, end);
            inkRows += any ? 1 : 0;
        }
        if (inkRows < 0.8 * space)
            continue;
        rect = CRect(left, y[0], right, y[4]);
        nNumber = count;
        return true;
    }
    return false;
}

bool CMultiRestReader::ReadNumber(int nMeasureTop)
{
    nNumber = 2;
    if (!pOcr)
        return false;
    const CRleImage& rle = *pRle;
    const int w = rect.Width();
    TShortRect search;
    search.Set(rect.left + w / 4, std::max(0, nMeasureTop), rect.right - w / 4, sample.anY[0]);
    if (search.IsEmpty())
        return false;
    // The rows' ink in per cent of the width: the top climbs over the number, the bottom leaves
    // the top staff line.
    const auto rowInk = [&](int y) {
        TShortRect row = search;
        row.top = std::int16_t(y);
        row.bottom = std::int16_t(y + 1);
        int nMin = 0;
        int nMax = 0;
        int nMean = 0;
        std::int32_t total = 0;
        rle.ColumnProfile(row, nMin, nMax, nMean, nullptr, rle.m_pColumns, &total);
        return int(total * 100 / std::max(1, search.Width()));
    };
    while (search.top > 0 && rowInk(search.top) >= 10)
        --search.top;
    while (search.bottom - 1 > search.top && rowInk(search.bottom - 1) >= 90)
        --search.bottom;
    search.top = std::int16_t(std::max(0, search.top - 5));
    int number = 0;
    bool any = false;
    for (const TOcrSymbol& word :
        pOcr->ReadWordsIn(CRect(search.left, search.top, search.right, search.bottom))) {
        const CString& text = word.Recognized.IsEmpty() ? word.Alternative : word.Recognized;
        // Every character: the engine may give a number as one word ("1l" reads 11).
        for (int i = 0; i < text.GetLength(); ++i) {
            const int digit = MultiRestDigit(text[i]);
            if (digit < 0)
                continue;
            number = 10 * number + digit;
            any = true;
        }
    }
    if (!any || number == 0)
        return false;
    nNumber = number;
    return true;
}

} // namespace qm
