/*
 * Finds time signatures by sweeping each traced stave once for two shapes: stacked digits that ink
 * all the spaces, and a C that inks only the middle ones. Candidates pass geometric tests and then
 * the nets, and equal signs of one system that share columns become one item with a part per
 * stave. Locate gathers these apart from the traced items already stored, then appends them and
 * settles conflicts. Clefs, key signatures, stems and barlines are consulted as evidence, so they
 * must be there first. Transfer and masking later leave out misread signs.
 */
#include "recognition/locate/locmgrtimesign.h"

#include "recognition/analysis/regionfinder.h"
#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/classify/prodigy.h"
#include "recognition/classify/symbolcodes.h"
#include "recognition/detect/locstave.h"
#include "recognition/locate/locpage.h"
#include "recognition/locate/pagescorebuilder.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace qm {

namespace {

bool TimeSignOverlapX(const CRect& a, const CRect& b)
{
    return a.left < b.right && b.left < a.right;
}

bool TimeSignOverlapY(const CRect& a, const CRect& b)
{
    return a.top < b.bottom && b.top < a.bottom;
}

bool TimeSignOverlap(const CRect& a, const CRect& b)
{
    return TimeSignOverlapX(a, b) && TimeSignOverlapY(a, b);
}

CRect TimeSignUnion(const CRect& a, const CRect& b)
{
    return CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
        std::max(a.bottom, b.bottom));
}

int TimeSignSpacing(const TStaffTrace& trace)
{
    // Only the low 16 bits count as the spacing, and a zero becomes 1 so that the sizes derived
    // from it do not all vanish.
    return std::max(trace.nSpacing & 0xFFFF, 1);
}

int TimeSignLineCount(const TStaffTrace& trace)
{
    return trace.aSample[0].nLines;
}

// The extra margin of a staff of three lines or fewer.
int TimeSignMargin(const TStaffLineSample& lines)
{
    return lines.nLines <= 3 ? lines.nTag : 0;
}

// The semicircle net's codes.
constexpr int kCommonTimeCode = 125;
constexpr int kCutTimeCode = 126;

prodigy::TRect TimeSignNetRect(const CRect& rect)
{
    return prodigy::TRect { rect.left, rect.top, rect.Width(), rect.Height() };
}

} // namespace

// The item's rectangle stays the union of its parts. For a sign on several staves it therefore
// also covers the gaps between them, which is why tests on the ink itself go through the parts.
void TLocTimeSign::AddPart(const CRect& part, bool bClassified)
{
    rect = parts.empty() ? part : TimeSignUnion(rect, part);
    parts.push_back(TTimeSignPart { part, bClassified });
}

void CLocMgrTimeSign::AddTracedPart(
    bool bStartItem, int nStaff, const CRect& rect, int nNumerator, int nDenominator)
{
    // A continuation belongs to the item added last. It joins only when both numbers agree and is
    // dropped otherwise; with no item yet it starts one of its own, like a start item.
    if (!bStartItem && GetCount() > 0) {
        TLocTimeSign& last = ItemAs<TLocTimeSign>(GetCount() - 1);
        if (last.nValue == nNumerator && last.nDenominator == nDenominator)
            last.AddPart(rect, false);
        return;
    }
    auto pItem = std::make_unique<TLocTimeSign>();
    pItem->nStaff = nStaff;
    pItem->nValue = nNumerator;
    pItem->nDenominator = nDenominator;
    pItem->AddPart(rect, false);
    Append(std::move(pItem));
}

TStaffLineSample CLocMgrTimeSign::LinesOf(const CLocStave& stave, int x) const
{
    return stave.LinesAt(x);
}

// The threshold is in thousandths of the window's pixels and rises with the stave's ink ratio, so
// heavier print needs more ink before a space counts as filled. A ratio of 120 gives 250, a
// quarter of the window.
int CLocMgrTimeSign::DensityThreshold(int nInkRatio)
{
    if (nInkRatio < 110)
        return 200;
    if (nInkRatio < 140)
        return 250;
    if (nInkRatio < 230)
        return 350;
    return 450;
}

namespace {

// Positions count half spaces from the top line, so an odd p is a space and p - 1 and p + 1 are
// the lines around it, whose rows are included in the window. With two columns of 21 rows, 15 ink
// pixels give 15000 / 42 = 357, which passes a threshold of 350 but not the strict 500.
bool IsSpaceInked(const CRleImage& rle, const CLocStave& stave, int x, int p, bool bStrict)
{
    const TStaffLineSample lines = stave.LinesAt(x);
    const int top = lines.GetPositionY(p - 1);
    const int bottom = lines.GetPositionY(p + 1);
    const int w = bStrict ? 3 : 2;
    const int h = bottom - top + 1;
    if (h <= 0)
        return false;
    const long long ink = rle.ColumnBlackCount(TRectXYWH { x, top, w, h }, nullptr);
    const long long density = ink * 1000 / (w * h);
    return density > (bStrict ? 500 : CLocMgrTimeSign::DensityThreshold(stave.GetInkRatio()));
}

} // namespace

bool CLocMgrTimeSign::SpaceDensity(const CLocStave& stave, int x, int p, bool bStrict) const
{
    const CRleImage* pRle = GetPage()->GetRleImage();
    if (!pRle)
        return false;
    // The memo serves one stave and a fixed range of columns. A query for another stave, an
    // outside column or an even or too large p leaves pAnswer null and is measured afresh, with
    // the same result but no saving.
    TDensityMemo& memo = m_densityMemo;
    std::int8_t* pAnswer = nullptr;
    if (memo.pStave == &stave && x >= memo.nFirstX && x - memo.nFirstX < memo.nColumns && p >= 1
        && p < 2 * kMemoSpaces && p % 2 == 1) {
        // Each column holds kMemoSpaces pairs, loose answer first and strict second. Position 3
        // asked strictly in the second column is entry (kMemoSpaces + 1) * 2 + 1. A negative entry
        // has not been measured yet.
        pAnswer = &memo.answers[(std::size_t(x - memo.nFirstX) * kMemoSpaces + std::size_t(p / 2)) * 2
            + (bStrict ? 1 : 0)];
        if (*pAnswer >= 0)
            return *pAnswer != 0;
    }
    const bool bInked = IsSpaceInked(*pRle, stave, x, p, bStrict);
    if (pAnswer)
        *pAnswer = bInked ? 1 : 0;
    return bInked;
}

bool CLocMgrTimeSign::IsInkColumn(const CLocStave& stave, int x) const
{
    const TStaffTrace* pTrace = stave.Params().trace;
    if (!pTrace || TimeSignLineCount(*pTrace) < 2)
        return false;
    // The odd positions up to the last space are tried, 1, 3, 5 and 7 on five lines. One filled
    // space makes the column part of a digit, since a numeral seldom inks the whole height in a
    // single column.
    for (int p = 1; p < 2 * (TimeSignLineCount(*pTrace) - 1); p += 2)
        if (SpaceDensity(stave, x, p, false))
            return true;
    return false;
}

int CLocMgrTimeSign::SystemOf(int nStave) const
{
    const CLocPage* pPage = GetPage();
    const CLocStave* pStave = pPage->GetStave(nStave);
    if (!pStave)
        return -1;
    const int system = pStave->GetSystemIndex();
    if (system >= 0)
        return system;
    // Without the page's systems the staves joined at their left ends make one: counted from the
    // top, below -1 so that no stave left without a system shares one with another.
    int joined = 0;
    for (int k = 1; k <= nStave; ++k) {
        const CLocStave* pAbove = pPage->GetStave(k - 1);
        const TStaffTrace* pTrace = pAbove ? pAbove->Params().trace : nullptr;
        if (!pTrace || !(pTrace->nLeftFlags & STAFF_JOINED_NEXT))
            ++joined;
    }
    // With staves 0 and 1 joined and stave 2 apart, the results are -2, -2 and -3. Callers only
    // compare these numbers for equality, so they need not match real system indices.
    return -2 - joined;
}

void CLocMgrTimeSign::Locate()
{
    CLocPage* pPage = GetPage();
    std::vector<TLocTimeSign> found;
    for (int n = 0; n < pPage->GetStaveCount(); ++n) {
        const CLocStave* pStave = pPage->GetStave(n);
        if (pStave && pStave->Params().trace)
            LocateInStave(n, found);
    }
    // Folding comes before the duplicates are removed because that step weighs items by their
    // number of parts, and repeated readings of one sign would otherwise count as several staves.
    for (TLocTimeSign& item : found)
        FoldRereadParts(item);
    AppendFound(found);
    RemoveDuplicates();
}

// Neighbouring scan steps may read the same sign with slightly different boxes. Classified parts
// that overlap are united into the first one they meet, while traced parts are kept as they are.
// The item's rectangle needs no update because it already covers them all.
void CLocMgrTimeSign::FoldRereadParts(TLocTimeSign& item)
{
    std::vector<TTimeSignPart> folded;
    for (const TTimeSignPart& part : item.parts) {
        const auto earlier = std::find_if(folded.begin(), folded.end(), [&](const TTimeSignPart& kept) {
            return kept.bClassified && part.bClassified && TimeSignOverlap(kept.rect, part.rect);
        });
        if (earlier != folded.end())
            earlier->rect = TimeSignUnion(earlier->rect, part.rect);
        else
            folded.push_back(part);
    }
    item.parts = std::move(folded);
}

void CLocMgrTimeSign::AppendFound(std::vector<TLocTimeSign>& found)
{
    for (TLocTimeSign& item : found)
        Append(std::make_unique<TLocTimeSign>(std::move(item)));
    found.clear();
}

void CLocMgrTimeSign::LocateInStave(int n, std::vector<TLocTimeSign>& found)
{
    CLocPage* pPage = GetPage();
    CLocStave& stave = *pPage->GetStave(n);
    const TStaffTrace& trace = *stave.Params().trace;
    const int lines = TimeSignLineCount(trace);
    if (lines < 2)
        return;
    const int spaces = lines - 1;
    const int s = TimeSignSpacing(trace);
    const int u = (s + 1) / 4;
    prodigy::Prodigy* pNets = pPage->GetNets();
    // The columns the scan's windows and the digit blocks reach; the memo is the stave's alone.
    struct TMemoScope
    {
        TDensityMemo& memo;
        // The memo recognises its stave by address alone, so it is emptied on leaving this method
        // by whatever route; later calls then measure the ink again instead of reading old
        // answers.
        ~TMemoScope() { memo = TDensityMemo {}; }
    } memoScope { m_densityMemo };
    m_densityMemo.pStave = &stave;
    m_densityMemo.nFirstX = trace.nFirstX + 8;
    // The scan starts at nFirstX + 10 and looks two columns to either side, hence the range from
    // nFirstX + 8 to nLastX + 2. A trace too short for this gives zero columns and an empty memo.
    m_densityMemo.nColumns = std::max(0, trace.nLastX + 3 - m_densityMemo.nFirstX);
    m_densityMemo.answers.assign(std::size_t(m_densityMemo.nColumns) * kMemoSpaces * 2, -1);

    std::vector<CRect> semicircles;
    int previousRight = -1;
    CRect previousUpper;
    CRect previousLower;
    // Steps of three columns with windows of five overlap, so no column between the first and the
    // last step is passed over. Both searches share the readings of a step.
    for (int m = trace.nFirstX + 10; m < trace.nLastX; m += 3) {
        bool digit = true;
        bool strictInked[4] = {};
        for (int k = 0; k < spaces; ++k) {
            const int p = 2 * k + 1;
            bool inked = false;
            for (int x = m - 2; x <= m + 2 && !inked; ++x)
                inked = SpaceDensity(stave, x, p, false);
            // A digit step needs ink in each space, though not in the same column: the five
            // columns of the window may contribute different spaces.
            digit = digit && inked;
            if (lines == 5)
                for (int x = m - 2; x <= m + 2 && !strictInked[k]; ++x)
                    strictInked[k] = SpaceDensity(stave, x, p, true);
        }
        // This is the pattern of a C's back: the two middle spaces are solidly inked and the two
        // outer ones are not. It has a meaning only on five lines, where strictInked was filled.
        if (lines == 5 && !strictInked[0] && strictInked[1] && strictInked[2] && !strictInked[3]) {
            CRect rect;
            // Successive steps across one thick back tend to find the same right edge, and such an
            // immediate repeat is skipped. Readings that differ are kept and weighed against each
            // other after the scan.
            if (FindSemicircleRect(stave, m, rect) && rect.right != previousRight) {
                previousRight = rect.right;
                // A stem reaching well beyond the staff on one side through the box makes it a
                // note's; a stroke beyond both outer lines is the one that crosses a cut-time C.
                bool crossed = false;
                const int reach = (2 * s + 5) / 10;
                for (int k = 0; k < stave.GetStemCount() && !crossed; ++k) {
                    const CRect& stem = stave.GetStem(k).m_stem;
                    // Leaving the loop here relies on the stems running from right to left: once
                    // one ends more than half a space before the column, those after it are taken
                    // to lie further left still.
                    if (stem.right < m - s / 2)
                        break;
                    if (!TimeSignOverlapY(stem, rect) || stem.left >= rect.right)
                        continue;
                    const TStaffLineSample at = LinesOf(stave, (stem.left + stem.right) / 2);
                    const bool above = stem.top < at.GetLineY(0) - reach;
                    const bool below = stem.bottom - 1 > at.GetLineY(4) + reach;
                    // Just one side beyond the staff means a note's stem. With a spacing of 20 the
                    // reach is 4 pixels, so a stroke ending 3 pixels above the top line does not
                    // count as reaching out.
                    crossed = above != below;
                }
                if (!crossed && int(semicircles.size()) < kMaxSemicircles)
                    semicircles.push_back(rect);
            }
        }
        if (!digit)
            continue;
        CRect block;
        if (!FindDigitBlock(stave, m, block))
            continue;
        const TStaffLineSample at = LinesOf(stave, (block.left + block.right) / 2);
        // The halves are cut at the middle line, which both include, and use the staff's own
        // positions, not the block's extended top and bottom. With a spacing of 20, u is 5 and
        // each half gains 5 pixels on its four sides for digits that overrun the lines.
        CRect upper(block.left, at.GetPositionY(0), block.right, at.GetPositionY(4) + 1);
        CRect lower(block.left, at.GetPositionY(4), block.right, at.GetPositionY(8) + 1);
        upper.InflateRect(u, u);
        lower.InflateRect(u, u);
        // Neighbouring steps inside one numeral lead to the same halves, and classifying them
        // again would only repeat the nets' work.
        if (upper == previousUpper && lower == previousLower)
            continue;
        previousUpper = upper;
        previousLower = lower;
        if (!pNets)
            continue;
        const int a = prodigy::NumeralFromCode(pNets->ClassifyTimeSignNumber(TimeSignNetRect(upper)).code);
        const int b = prodigy::NumeralFromCode(pNets->ClassifyTimeSignNumber(TimeSignNetRect(lower)).code);
        const int code = prodigy::CodeFromTimeSignature(a, b);
        // The two numerals must form a pair that has a code. Any other combination, including a
        // half not read as a usable numeral, is dropped here.
        if (code == 0)
            continue;
        const prodigy::TTimeSignature sig = prodigy::TimeSignatureFromCode(code);
        AddOrMerge(found, sig.nNumerator, sig.nDenominator, block, n);
    }

    // The semicircles: each group of overlapping entries is represented by the entry whose right
    // edge most later entries of the group share.
    std::vector<CRect> chosen;
    // Entries were added in order of their left edge, so those of one sign follow each other and a
    // single forward pass finds the groups. The box grows as it goes, letting an entry join that
    // overlaps only a later member.
    for (std::size_t g = 0; g < semicircles.size();) {
        CRect box = semicircles[g];
        std::size_t end = g + 1;
        while (end < semicircles.size() && TimeSignOverlap(box, semicircles[end])) {
            box = TimeSignUnion(box, semicircles[end]);
            ++end;
        }
        std::size_t best = g;
        int bestCount = -1;
        for (std::size_t i = g; i < end; ++i) {
            int count = 0;
            // Right edges within two pixels count as shared, and the earliest entry wins a tie.
            // Right edges of 140, 150, 151 and 149 get counts of 0, 2, 1 and 0, so the entry
            // ending at 150 is chosen.
            for (std::size_t j = i + 1; j < end; ++j)
                count += std::abs(semicircles[j].right - semicircles[i].right) <= 2 ? 1 : 0;
            if (count > bestCount) {
                bestCount = count;
                best = i;
            }
        }
        chosen.push_back(semicircles[best]);
        g = end;
    }
    for (CRect rect : chosen) {
        bool taken = false;
        // The curls of clefs and the bowls of accidentals can show the same ink pattern as a C, so
        // a candidate that overlaps a known clef or key signature is given up.
        for (int i = 0; i < pPage->m_mgrClef.GetCount() && !taken; ++i)
            taken = TimeSignOverlap(pPage->m_mgrClef.GetAt(i).rect, rect);
        for (int i = 0; i < pPage->m_mgrKeySign.GetCount() && !taken; ++i)
            taken = TimeSignOverlap(pPage->m_mgrKeySign.GetAt(i).rect, rect);
        if (taken)
            continue;
        const TStaffLineSample at = LinesOf(stave, (rect.left + rect.right) / 2);
        if (!ReachesOuterMiddleLines(rect, at) || !BalancesOuterSpaces(rect, at, s))
            continue;
        const int e = TimeSignMargin(at);
        // The shape tests used the box of the two middle spaces. From here on the sign is given
        // the height of the whole staff, which is both what the net is shown and what the part
        // records.
        rect.top = at.GetLineY(0) - e;
        rect.bottom = at.GetLineY(lines - 1) + e + 1;
        CRect square = rect;
        // The shorter side is widened by u in total, not made fully equal. With a spacing of 20, a
        // box 81 high and 30 wide gains 2 columns on the left and 3 on the right. Only the net
        // sees this copy; the stored part keeps its width.
        if (square.Height() - square.Width() > u) {
            square.left -= u / 2;
            square.right += u - u / 2;
        } else if (square.Width() - square.Height() > u) {
            square.top -= u / 2;
            square.bottom += u - u / 2;
        }
        pPage->ClipCRect(square);
        if (square.IsRectEmpty() || !pNets)
            continue;
        int code = pNets->ClassifySemicircleTimeSign(TimeSignNetRect(square)).code;
        // The net tells a C from other shapes on every font, the stroke's length tells its two forms.
        if (code == kCommonTimeCode || code == kCutTimeCode)
            code = IsCrossedSemicircle(rect, at, s) ? kCutTimeCode : kCommonTimeCode;
        // A numerator of 0 marks a sign written as a semicircle: 0 over 4 is common time and 0
        // over 2 is cut time. Other codes from the net add nothing.
        if (code == kCommonTimeCode)
            AddOrMerge(found, 0, 4, rect, n);
        else if (code == kCutTimeCode)
            AddOrMerge(found, 0, 2, rect, n);
    }
}

// A C's curve passes through both rows on its way round, so a row with no ink at all across the
// box rules it out. One pixel per row is enough. Without an image the candidate fails.
bool CLocMgrTimeSign::ReachesOuterMiddleLines(const CRect& rect, const TStaffLineSample& at) const
{
    const CRleImage* pRle = GetPage()->GetRleImage();
    if (!pRle || rect.Width() <= 0)
        return false;
    // The rows a quarter space inside the second and the fourth line.
    for (const int row :
        { (at.GetPositionY(2) + at.GetPositionY(3)) / 2, (at.GetPositionY(5) + at.GetPositionY(6)) / 2 })
        if (pRle->ColumnBlackCount(TRectXYWH { rect.left, row, rect.Width(), 1 }, nullptr) == 0)
            return false;
    return true;
}

// A C is roughly symmetrical about the middle line, so its ink in the top space and in the bottom
// space should be alike. Where this cannot be measured the answer is true, which leaves the
// decision to the other tests.
bool CLocMgrTimeSign::BalancesOuterSpaces(const CRect& rect, const TStaffLineSample& at, int s) const
{
    const CRleImage* pRle = GetPage()->GetRleImage();
    const int w = rect.Width();
    if (!pRle || w <= 0 || at.nLines != 5)
        return true;
    const auto row = [&](int y) {
        return int(pRle->ColumnBlackCount(TRectXYWH { rect.left, y, w, 1 }, nullptr));
    };
    // A line's rows: those within a quarter space of where the staff puts it that are inked across
    // half the box or more (the staff may lie a few pixels off its trace on a turned page).
    const auto lineRows = [&](int k, int& top, int& bottom) {
        const int y = at.GetLineY(k);
        top = y;
        bottom = y;
        bool any = false;
        // The first and last rows that are inked across half the width bound the line. If none is,
        // both stay at the traced position, so the sums below still have limits.
        for (int r = y - s / 4; r <= y + s / 4; ++r) {
            if (2 * row(r) < w)
                continue;
            top = any ? top : r;
            bottom = r;
            any = true;
        }
    };
    // The ink between two lines, the rows touching them left out.
    const auto ink = [&](int above, int below) {
        int upperTop = 0;
        int upperBottom = 0;
        int lowerTop = 0;
        int lowerBottom = 0;
        lineRows(above, upperTop, upperBottom);
        lineRows(below, lowerTop, lowerBottom);
        int sum = 0;
        // Starting two rows past the upper line and ending two before the lower one skips the
        // ragged rows at their edges. Lines too close together leave an empty range and a sum of
        // 0.
        for (int r = upperBottom + 2; r <= lowerTop - 2; ++r)
            sum += row(r);
        return sum;
    };
    const int first = ink(0, 1);
    const int last = ink(3, 4);
    // One space may hold twice the ink of the other plus half a spacing. With a spacing of 20, 50
    // against 22 passes (limit 54) and 60 against 22 fails; the added term keeps nearly empty
    // spaces from failing over a few pixels.
    return std::max(first, last) <= 2 * std::min(first, last) + s / 2;
}

bool CLocMgrTimeSign::IsCrossedSemicircle(const CRect& rect, const TStaffLineSample& at, int s) const
{
    const CRleImage* pRle = GetPage()->GetRleImage();
    if (!pRle || at.nLines != 5)
        return false;
    // The longest ink run of a column through the middle line: a C's back spans the two middle
    // spaces, little more; the stroke of cut time reaches beyond the C's bowl, on most fonts beyond
    // the staff.
    const int middle = at.GetLineY(2);
    int longest = 0;
    for (int x = std::max(rect.left, 0); x < std::min(rect.right, pRle->GetWidth()); ++x) {
        int top = middle;
        int end = middle;
        // The run search starts at the middle line and replaces top and end with the limits of the
        // run it finds. Columns without ink there leave the longest run as it was.
        if (pRle->GetRunInColumn(x, top, end) == 0)
            longest = std::max(longest, end - top);
    }
    // The limit is 2.4 spaces. With a spacing of 20 a stroke needs 48 pixels, while the back of a
    // C over two spaces has about 40.
    return 5 * longest >= 12 * s;
}

// Takes column a as the left edge and looks for the right one, where the ink of the second space
// falls off. It is sought between one and two spaces to the right, in strips two columns wide. The
// search fails near the end of the staff, where fewer than two strips fit, and when no drop is
// steep enough.
bool CLocMgrTimeSign::FindSemicircleRect(const CLocStave& stave, int a, CRect& rect) const
{
    const CRleImage* pRle = GetPage()->GetRleImage();
    const TStaffTrace& trace = *stave.Params().trace;
    if (!pRle)
        return false;
    const int s = TimeSignSpacing(trace);
    const int limit = std::min(a + 2 * s + 1, trace.nLastX - 3);
    std::vector<int> counts;
    for (int x = a + s; x < limit - 1; x += 2) {
        if (counts.size() >= 20000)
            return false;
        const TStaffLineSample at = LinesOf(stave, x);
        const int top = at.GetPositionY(2);
        const int bottom = at.GetPositionY(4);
        counts.push_back(pRle->ColumnBlackCount(TRectXYWH { x, top, 2, bottom - top + 1 }, nullptr));
    }
    const int n = int(counts.size());
    if (n < 2)
        return false;
    std::vector<int> d(std::size_t(n - 1));
    // A positive entry is a loss of ink from one strip to the next, so the largest entry marks the
    // steepest fall. On equal falls the search below keeps the leftmost.
    for (int k = 0; k + 1 < n; ++k)
        d[std::size_t(k)] = counts[std::size_t(k)] - counts[std::size_t(k + 1)];
    const auto firstMax = [&](int from) {
        int best = -1;
        for (int k = std::max(from, 0); k < n - 1; ++k)
            if (best < 0 || d[std::size_t(k)] > d[std::size_t(best)])
                best = k;
        return best;
    };
    const int k1 = firstMax(0);
    // The second search skips the nearest strips, preferring a C of ordinary width to an early dip
    // in its curve. With a spacing of 20, w8 is 27 and the search starts at strip 4, 28 columns
    // from the left edge. Near the end of the staff w falls back to s and the start to strip 0.
    const int w8 = (8 * s + 3) / 6;
    const int w = a + w8 < limit - 2 ? w8 : s;
    const int k2 = firstMax((w - s + 1) / 2);
    const int h = 2 * ((2 * s + 5) / 10);
    const auto accepted = [&](int k) {
        if (k < 0)
            return false;
        if (d[std::size_t(k)] >= h)
            return true;
        // An edge may be spread over two strips, so the fall across both neighbours of k is
        // accepted too. With a spacing of 20 the fall must be at least 8 pixels.
        return k >= 1 && counts[std::size_t(k - 1)] - counts[std::size_t(k + 1)] >= h;
    };
    int k = -1;
    if (accepted(k2))
        k = k2;
    else if (accepted(k1))
        k = k1;
    if (k < 0)
        return false;
    // The box ends just after strip k, the last one before the fall. With a spacing of 20 and k =
    // 4 it is 20 + 8 + 2 = 30 columns wide.
    const int width = s + 2 * k + 2;
    const TStaffLineSample at = LinesOf(stave, a + width / 2);
    rect = CRect(a, at.GetPositionY(2), a + width, at.GetPositionY(6) + 1);
    return true;
}

// Grows the column m both ways over neighbouring ink columns. The start is held at the scan's
// first column; the end is the first column without ink, or ten columns before the end of the
// trace when the run goes on that far.
bool CLocMgrTimeSign::FindDigitBlock(CLocStave& stave, int m, CRect& block) const
{
    const TStaffTrace& trace = *stave.Params().trace;
    const int first = trace.nFirstX + 10;
    int start = m;
    for (;;) {
        if (start - 1 < first) {
            start = first;
            break;
        }
        if (!IsInkColumn(stave, start - 1))
            break;
        --start;
    }
    int end = m + 1;
    for (;;) {
        if (end > trace.nLastX) {
            end = trace.nLastX - 10;
            break;
        }
        if (!IsInkColumn(stave, end))
            break;
        ++end;
    }
    // The scan steps a few columns at a time: the steps within one run of ink columns find the
    // same block between the same columns.
    TDensityMemo& memo = m_densityMemo;
    // Within one stave the result depends only on start and end, so a refusal is remembered as
    // well as a block, and the costly region search runs once per run of columns.
    if (memo.pStave == &stave && start == memo.nBlockStart && end == memo.nBlockEnd) {
        block = memo.block;
        return memo.bBlockFound;
    }
    const bool found = DigitBlockBetween(stave, start, end, block);
    if (memo.pStave == &stave) {
        memo.nBlockStart = start;
        memo.nBlockEnd = end;
        memo.block = block;
        memo.bBlockFound = found;
    }
    return found;
}

bool CLocMgrTimeSign::DigitBlockBetween(CLocStave& stave, int start, int end, CRect& block) const
{
    const TStaffTrace& trace = *stave.Params().trace;
    const int s = TimeSignSpacing(trace);
    const int w = end - start + 1;
    // A numeral is between one and three spaces wide. With a spacing of 20 this means 20 to 60
    // columns, which excludes lone stems and barlines as well as long runs of beams.
    if (w < s || w > 3 * s)
        return false;
    const int c = (start + end) / 2;
    const TStaffLineSample at = LinesOf(stave, c);
    block = CRect(start, at.GetPositionY(0), end + 1, at.GetPositionY(8) + 1);
    ExtendByRegions(block, s);

    // Gaps inside the block: any long one in the upper spaces, one through the middle below.
    const int gap = (4 * s + 2) / 5;
    for (int p = 1; p <= 7; p += 2) {
        int run = 0;
        for (int x = start; x < end; ++x) {
            if (SpaceDensity(stave, x, p, false)) {
                run = 0;
                continue;
            }
            ++run;
            // With a spacing of 20 a gap is 16 empty columns. Between 100 and 140 the centre is
            // 120: in a lower space an empty run from 110 to 125 refuses the block, one from 122
            // onwards does not. In the two upper spaces either would.
            if (run >= gap && (p <= 3 || (x >= c && x - run + 1 <= c)))
                return false;
        }
    }

    // A stem through the block that reaches a space beyond the staff belongs to a note.
    for (int k = 0; k < stave.GetStemCount(); ++k) {
        const CRect& stem = stave.GetStem(k).m_stem;
        if (!TimeSignOverlap(stem, block))
            continue;
        const TStaffLineSample lines = LinesOf(stave, (stem.left + stem.right) / 2);
        const int e = TimeSignMargin(lines);
        const CRect staff(
            stem.left, lines.GetLineY(0) - e, stem.right, lines.GetLineY(lines.nLines - 1) + e + 1);
        if (!TimeSignOverlapY(stem, staff))
            continue;
        // Positions -2 and 10 lie one space above the top line and one below the bottom line of
        // five. Reaching either is enough; a stem that only touches the outer lines does not
        // disturb the block.
        for (int p : { -2, 10 }) {
            const int y = lines.GetPositionY(p);
            if (y >= stem.top && y < stem.bottom)
                return false;
        }
    }
    return true;
}

// Digits may stand out above or below the staff. From each edge the nearest ink within about a
// space is taken as a seed, and its connected region moves that edge outwards. The block can only
// grow, and its left and right edges stay as they are.
void CLocMgrTimeSign::ExtendByRegions(CRect& block, int s) const
{
    CLocPage* pPage = GetPage();
    const CRleImage* pRle = pPage->GetRleImage();
    if (!pRle || block.IsRectEmpty())
        return;
    const int height = pRle->GetHeight();
    const int x0 = std::max(int(block.left), 0);
    const int x1 = std::min(int(block.right), pRle->GetWidth());
    if (x0 >= x1 || height <= 0)
        return;
    // The block's columns of the page as an 8-bit image (0 ink): the regions stay within them, so
    // ink joined to the staff lines cannot carry the block along the whole staff.
    // The columns' runs fill it: a few per column, where the rows' would be read page row by row.
    const int stride = x1 - x0;
    std::vector<std::uint8_t> pixels(std::size_t(stride) * std::size_t(height), 255);
    for (int x = x0; x < x1; ++x) {
        const std::int16_t* record = pRle->FindColumnRecord(x, pRle->m_pColumns);
        if (!record)
            continue;
        const std::int16_t* runs = RunPairs(record);
        for (int k = 0; k < RunPairCount(record); ++k) {
            const int from = std::max<int>(runs[2 * k], 0);
            const int to = std::min<int>(runs[2 * k + 1], height);
            for (int y = from; y < to; ++y)
                pixels[std::size_t(y) * std::size_t(stride) + std::size_t(x - x0)] = 0;
        }
    }
    CRegionFinder finder(pixels.data(), stride, height);
    const auto seedIn = [&](TRectXYWH band, bool bUpwards, int& seedX, int& seedY) {
        pPage->ClipRect(band);
        band.x = std::max(band.x, x0);
        band.width = std::min(band.x + band.width, x1) - band.x;
        if (band.width <= 0 || band.height <= 0)
            return false;
        for (int r = 0; r < band.height; ++r) {
            // The band above is read from its lowest row up and the band below from its top row
            // down, so the seed is the ink closest to the staff and not a mark standing further
            // off.
            const int y = bUpwards ? band.y + band.height - 1 - r : band.y + r;
            for (int x = band.x; x < band.x + band.width; ++x)
                if (pixels[std::size_t(y) * std::size_t(stride) + std::size_t(x - x0)] == 0) {
                    seedX = x - x0;
                    seedY = y;
                    return true;
                }
        }
        return false;
    };
    int sx = 0;
    int sy = 0;
    const int top = block.top;
    const int bottom = block.bottom;
    if (seedIn(TRectXYWH { block.left, top - s, block.Width(), s + 3 }, true, sx, sy)) {
        const TRectXYWH region = finder.FindRegion(sx, sy);
        if (region.width > 0 && region.y < block.top)
            block.top = region.y;
    }
    if (seedIn(TRectXYWH { block.left, bottom - 4, block.Width(), s + 3 }, false, sx, sy)) {
        CRegionFinder lowerFinder(pixels.data(), stride, height);
        const TRectXYWH region = lowerFinder.FindRegion(sx, sy);
        if (region.width > 0 && region.y + region.height > block.bottom)
            block.bottom = region.y + region.height;
    }
}

void CLocMgrTimeSign::AddOrMerge(
    std::vector<TLocTimeSign>& found, int nNumerator, int nDenominator, const CRect& rect, int nStave) const
{
    const int system = SystemOf(nStave);
    for (TLocTimeSign& item : found) {
        // Equal signs on the staves of one system stand above each other, so a shared column and
        // the same two numbers make this a further part. The new item otherwise keeps the stave it
        // was first found on as its key.
        if (SystemOf(item.nStaff) == system && TimeSignOverlapX(item.rect, rect) && item.nValue == nNumerator
            && item.nDenominator == nDenominator) {
            item.AddPart(rect, true);
            return;
        }
    }
    TLocTimeSign item;
    item.nStaff = nStave;
    item.nValue = nNumerator;
    item.nDenominator = nDenominator;
    item.AddPart(rect, true);
    found.push_back(std::move(item));
}

// Items conflict when they belong to one system and share columns. Equal signs are joined into the
// earlier item; of different ones a single item survives. The inner index moves on only when
// nothing was removed, because a removal brings the next item to the same place.
void CLocMgrTimeSign::RemoveDuplicates()
{
    for (int i = 0; i < GetCount(); ++i) {
        for (int j = i + 1; j < GetCount();) {
            TLocTimeSign& a = ItemAs<TLocTimeSign>(i);
            TLocTimeSign& b = ItemAs<TLocTimeSign>(j);
            if (SystemOf(a.nStaff) != SystemOf(b.nStaff) || !TimeSignOverlapX(a.rect, b.rect)) {
                ++j;
                continue;
            }
            if (a.nValue == b.nValue && a.nDenominator == b.nDenominator) {
                for (const TTimeSignPart& part : b.parts) {
                    // Only parts that the surviving item does not cover yet are taken over, so a
                    // stave found both by the tracing and by the nets is not counted twice.
                    const bool met = std::any_of(a.parts.begin(), a.parts.end(),
                        [&](const TTimeSignPart& own) { return TimeSignOverlap(own.rect, part.rect); });
                    if (!met)
                        a.AddPart(part.rect, part.bClassified);
                }
                RemoveAt(j);
                continue;
            }
            const auto traced = [](const TLocTimeSign& item) {
                return std::any_of(item.parts.begin(), item.parts.end(),
                    [](const TTimeSignPart& part) { return !part.bClassified; });
            };
            const bool tracedA = traced(a);
            const bool tracedB = traced(b);
            bool removeI = false;
            // If just one of the two has a traced part, that one goes and the purely classified
            // reading stays. Otherwise the item with more parts wins, and on a tie the earlier
            // one: two staves read as 3/4 outweigh one read as 2/4.
            if (tracedA != tracedB)
                removeI = tracedA;
            else
                removeI = a.parts.size() < b.parts.size();
            if (removeI) {
                RemoveAt(i);
                // The item that took i's place is compared from the start of its row again.
                j = i + 1;
                if (i >= GetCount())
                    break;
                continue;
            }
            RemoveAt(j);
        }
    }
}

// A courtesy sign announces the metre of the next system. It must be the rightmost sign of its
// system and also reach into the end of its stave, so an ordinary sign that merely happens to be
// the last one is not taken for it.
bool CLocMgrTimeSign::IsCourtesy(int i) const
{
    const TLocTimeSign& item = GetItem(i);
    const int system = SystemOf(item.nStaff);
    int last = -1;
    for (int k = 0; k < GetCount(); ++k) {
        if (SystemOf(GetItem(k).nStaff) != system)
            continue;
        if (last < 0 || GetItem(k).rect.right > GetItem(last).rect.right)
            last = k;
    }
    if (last != i)
        return false;
    const CLocStave* pStave = GetPage()->GetStave(item.nStaff);
    if (!pStave || !pStave->Params().trace)
        return false;
    const int lastX = pStave->Params().trace->nLastX;
    const TStaffLineSample lines = LinesOf(*pStave, lastX - 10);
    const int e = TimeSignMargin(lines);
    const int top = lines.GetLineY(0) - e;
    const int height = lines.GetLineY(lines.nLines - 1) - lines.GetLineY(0);
    const CRect end(lastX - height, top, lastX, top + height + 2 * e + 1);
    return TimeSignOverlap(item.rect, end);
}

// A stave counts when the item's rectangle crosses the span between its outer lines. As that
// rectangle is a union, a stave lying between two parts counts even without a part of its own.
// Staves without a trace are left out of both totals.
int CLocMgrTimeSign::StavesReached(int i, int& nSystemStaves) const
{
    const TLocTimeSign& item = GetItem(i);
    const CLocPage* pPage = GetPage();
    const int system = SystemOf(item.nStaff);
    nSystemStaves = 0;
    int reached = 0;
    for (int n = 0; n < pPage->GetStaveCount(); ++n) {
        const CLocStave* pStave = pPage->GetStave(n);
        if (!pStave || !pStave->Params().trace || SystemOf(n) != system)
            continue;
        ++nSystemStaves;
        const TStaffLineSample lines = LinesOf(*pStave, item.rect.CenterPoint().x);
        if (item.rect.top < lines.GetLineY(lines.nLines - 1) && lines.GetLineY(0) < item.rect.bottom)
            ++reached;
    }
    return reached;
}

bool CLocMgrTimeSign::IsLoneClassifiedPart(int i) const
{
    const TLocTimeSign& item = GetItem(i);
    if (std::any_of(item.parts.begin(), item.parts.end(),
            [](const TTimeSignPart& part) { return !part.bClassified; }))
        return false;
    int staves = 0;
    // In a system of one stave a single part is normal, and a sign on two staves is not alone, so
    // neither is doubted.
    if (StavesReached(i, staves) >= 2 || staves < 2)
        return false;
    // Alone only beside a sign of its system that stands on several staves.
    for (int k = 0; k < GetCount(); ++k) {
        int others = 0;
        if (k != i && SystemOf(GetItem(k).nStaff) == SystemOf(item.nStaff) && StavesReached(k, others) >= 2)
            return true;
    }
    return false;
}

// A metre change follows a barline, so a classified C with a note to its left and no barline
// between them is taken for something else. Signs with a traced part or with digits are not
// questioned.
bool CLocMgrTimeSign::IsSemicircleAmongNotes(int i) const
{
    const TLocTimeSign& item = GetItem(i);
    if (item.nValue != 0 || std::any_of(item.parts.begin(), item.parts.end(), [](const TTimeSignPart& part) {
            return !part.bClassified;
        }))
        return false;
    CLocPage* pPage = GetPage();
    CLocStave* pStave = pPage->GetStave(item.nStaff);
    if (!pStave || !pStave->Params().trace)
        return false;
    const int s = TimeSignSpacing(*pStave->Params().trace);
    int stemRight = -1;
    for (int k = 0; k < pStave->GetStemCount(); ++k) {
        CLocStem& candidate = pStave->GetStem(k);
        const CRect& stem = candidate.m_stem;
        // A note's head hangs left of the stem's lower end or right of its upper end, and its stem
        // is some three and a half spaces long; the strokes of flats, naturals and clefs read as
        // stems are shorter or carry their bowls the other way.
        bool note = 4 * stem.Height() >= 13 * s && TimeSignOverlapY(stem, item.rect)
            && stem.right <= item.rect.left;
        bool headed = false;
        for (int j = 0; j < candidate.GetNoteCount() && !headed; ++j)
            headed = (candidate.GetNote(j).nLeftOfStem != 0) != (candidate.m_nDirection != 0);
        note = note && headed;
        for (int j = 0; j < pPage->m_mgrClef.GetCount() && note; ++j)
            note = !TimeSignOverlap(pPage->m_mgrClef.GetAt(j).rect, stem);
        for (int j = 0; j < pPage->m_mgrKeySign.GetCount() && note; ++j)
            note = !TimeSignOverlap(pPage->m_mgrKeySign.GetAt(j).rect, stem);
        if (note)
            stemRight = std::max(stemRight, stem.right);
    }
    if (stemRight < 0)
        return false;
    for (int k = 0; k < pPage->m_mgrBarline.GetCount(); ++k) {
        const CRect& bar = pPage->m_mgrBarline.GetAt(k).rect;
        // The bar may begin up to half a space inside the sign's box, as the box can take in a
        // barline standing close to it.
        if (TimeSignOverlapY(bar, item.rect) && bar.right > stemRight && bar.left < item.rect.left + s / 2)
            return false;
    }
    // A barline the barline search missed still stands as a column inked from the top line to the
    // bottom one.
    const CRleImage* pRle = pPage->GetRleImage();
    if (!pRle)
        return true;
    for (int x = std::max(stemRight + 1, 0); x < std::min(item.rect.left, pRle->GetWidth()); ++x) {
        const TStaffLineSample at = LinesOf(*pStave, x);
        if (at.nLines < 2)
            continue;
        int top = at.GetLineY(at.nLines / 2);
        int end = top;
        // The run through the middle line must come within a quarter space of both outer lines,
        // which allows for a trace slightly off the printed staff.
        if (pRle->GetRunInColumn(x, top, end) == 0 && top <= at.GetLineY(0) + s / 4
            && end >= at.GetLineY(at.nLines - 1) - s / 4)
            return false;
    }
    return true;
}

void CLocMgrTimeSign::RemoveStemsInParts()
{
    CLocPage* pPage = GetPage();
    for (int n = 0; n < pPage->GetStaveCount(); ++n) {
        CLocStave* pStave = pPage->GetStave(n);
        if (!pStave)
            continue;
        for (int k = 0; k < pStave->GetStemCount();) {
            const CRect& stem = pStave->GetStem(k).m_stem;
            bool met = false;
            for (int i = 0; i < GetCount() && !met; ++i)
                for (const TTimeSignPart& part : GetItem(i).parts)
                    met = met || TimeSignOverlap(part.rect, stem);
            // After a removal the next stem has index k, so k advances only when the stem stays.
            if (met)
                pPage->RemoveStem(n, k);
            else
                ++k;
        }
    }
}

void CLocMgrTimeSign::TransferItem(int i, CPageScoreBuilder& builder, int nCursor)
{
    // A courtesy sign is kept out of the score only: AddRectsTo does not test for it, so its ink
    // is still hidden from the symbol searches.
    if (IsCourtesy(i) || IsMisread(i))
        return;
    const TLocTimeSign& item = GetItem(i);
    builder.AddTimeSignature(nCursor, item.rect, item.nValue, item.nDenominator);
}

void CLocMgrTimeSign::AddRectsTo(std::vector<CRect>& mask) const
{
    // A misread sign the score does not take (a rest read as a common-time sign) hides no ink from
    // the symbol searches.
    for (int i = 0; i < GetCount(); ++i) {
        if (IsMisread(i))
            continue;
        for (const TTimeSignPart& part : GetItem(i).parts)
            mask.push_back(part.rect);
    }
}

} // namespace qm
