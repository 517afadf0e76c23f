#include "recognition/analysis/multirestreader.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/ocr/textocr.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

namespace {
constexpr int kMinBarSpaces = 2;
} // namespace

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
    if (!FindBar(measure.left, measure.right))
        return false;
    ReadNumber(measure.top);
    return true;
}

bool CMultiRestReader::FindBar(int l0, int r0)
{
    const CRleImage& rle = *pRle;
    const int t = pStaff->nLineThickness / 5;
    const int y2 = sample.anY[1];
    const int y3 = sample.anY[2];
    const int y4 = sample.anY[3];
    rect = CRect(l0, y2, r0, y4);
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
            if (s > (y2 + y3) / 2 || e - 1 < (y3 + y4) / 2 || e - s < 3 * t)
                continue;
            ++bars;
        }
        const double h = all > 0 ? double(bars) / all : 0.0;
        from = std::max(from, x);
        if (failed || h < 0.4)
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
        // A column of chord heads from the second line to the fourth passes the stroke and bar
        // tests over a few pixels; an engraved rest's bar is several spaces long.
        const bool long_enough = x - blockLeft >= kMinBarSpaces * (pStaff->nSpacing & 0xFFFF);
        if (long_enough && ends > 0 && ends >= 0.5 && 0.4 * h + 0.3 * c + 0.3 * ends >= 0.47) {
            rect = CRect(blockLeft, y2, x, y4);
            return true;
        }
        from = std::max(from, x);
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
