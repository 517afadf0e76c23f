// Bars traced through systems: each connecting bar gathered in a system's top staff is followed
// down through the staves and entered on every staff when the system bears it out; then the width
// classes of a system's bars are settled by clustering their widths.
#include "recognition/run/recogpage.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace qm {

namespace {

// Block header words of table A used while tracing: word 1 and 2 count the traced bars that the
// gap above or below did not bear out, words 3 and 4 hold the latest bar's two results.
std::int16_t& HeaderWord(TBarEntry* block, int w)
{
    // The words live in the fields of entry 0, which holds no bar, and come back by reference so
    // callers can add to them in place. The block's count, entry 0's nLeft, is not reachable here.
    // Any w other than 1, 2 or 3 gives nKind.
    switch (w) {
    case 1:
        return block[0].nTop;
    case 2:
        return block[0].nRight;
    case 3:
        return block[0].nBottom;
    default:
        return block[0].nKind;
    }
}

// Searches from the middle alternately right and left (right first) within [lo, hi).
int FindFromMiddle(const TBarProfile& p, int nLevel, int lo, int hi)
{
    // With p.n = 10 and the full range the order is 5, 4, 6, 3, 7 and so on, so the column nearest
    // the middle wins. The loop runs until both directions have left the range; an empty profile
    // gives -1.
    const int mid = p.n / 2;
    for (int d = 0; mid + d < hi || mid - d - 1 >= lo; ++d) {
        if (mid + d < hi && mid + d >= lo && p.At(mid + d) >= nLevel)
            return mid + d;
        if (mid - d - 1 >= lo && mid - d - 1 < hi && p.At(mid - d - 1) >= nLevel)
            return mid - d - 1;
    }
    return -1;
}

} // namespace

// Starts at the column nearest the window's middle that reaches m and takes the stretch around it
// as the bar. nLeft comes back as a page column, not an offset into the window. With no such
// column the result is 0, with nLeft at the window's middle and nWidth 0.
int CRecogPage::MeasureTracedBar(const TBarProfile& window, int m, int& nLeft, int& nWidth) const
{
    const int u = m_nUnit;
    const int found = FindFromMiddle(window, m, 0, window.n);
    if (found < 0) {
        nLeft = window.left + window.n / 2;
        nWidth = 0;
        return 0;
    }
    int a = 0, b = 0;
    // At 192 dpi or less the stretch may spread over columns up to a sixteenth below m, although
    // the starting column must still reach m itself.
    window.StretchAround(found, m_nDpi <= 192 ? m - m / 16 : m, a, b);
    nLeft = window.left + a;
    nWidth = b - a;
    // With u = 5, g is 10: widths up to 10 are thin, 11 to 25 thick, and from 26 on a connector.
    const int g = u <= 1 ? 4 : 2 * u;
    if (nWidth <= g)
        return BAR_THIN;
    if (nWidth > 2 * g + std::max(u, 3))
        return BAR_CONNECTOR;
    return BAR_THICK;
}

// Measures the same stroke at two heights: once near the fullest column and once at the lower
// nLevel. A clean bar is about equally wide at both; ink attached to its side makes the lower
// stretch much wider, and the result is then 0.
int CRecogPage::MeasureBarInProfile(const TBarProfile& window, int nLevel) const
{
    const int u = m_nUnit;
    const int level = window.nMax - 2 * u;
    // Only the middle half is searched, so the caller's window must be roughly centred on the
    // stroke; a fuller column near a window edge raises the level but cannot be picked.
    const int found = FindFromMiddle(window, level, window.n / 4, window.n - window.n / 4);
    if (found < 0)
        return 0;
    int a = 0, b = 0;
    window.StretchAround(found, level, a, b);
    int wa = 0, wb = 0;
    window.StretchAround(found, std::min(nLevel, level), wa, wb);
    // Joining the two stretches ensures that the widened one contains the inner one, so the growth
    // tested below cannot be negative.
    wa = std::min(wa, a);
    wb = std::max(wb, b);
    const int widened = wb - wa;
    // With u = 4 an inner width of 3 may grow to 8 but not to 9, as growth of 6 or more is
    // refused. The width 8 then falls in the thick range, 8 to 15.
    if (widened - (b - a) >= u + u / 2)
        return 0;
    if (widened < 2 * u)
        return BAR_THIN;
    return widened < 4 * u ? BAR_THICK : 0;
}

// Compares the emptiest column of a strip 2 * u wide on each side of the bar. Results 0 and -1
// make CheckTracedBarEnds refuse the bar. Both 1 and -2 are passed on, and the tracing then adds 1
// to the bar's kind bits but leaves the kind as it is for -2.
int CRecogPage::CheckTracedBarSides(const TBarEntry& bar, int T, int Bo)
{
    const TStaffTrace& staff = *m_pStaffParams->pCurrent;
    const int u = m_nUnit;
    const int s = staff.nSpacing & 0xFFFF;
    const int k = staff.nLineThickness;
    // The strips start and end u inside the outer lines. Both are built in scratch 0, so once R
    // exists only the extremes already taken from L are used.
    const TBarProfile L = BarColumnProfile(bar.nLeft - 2 * u, T + u, bar.nLeft, Bo - u, BarScratch(0));
    const int lMin = L.nMin, lMax = L.nMax;
    const TBarProfile R = BarColumnProfile(bar.nRight, T + u, bar.nRight + 2 * u, Bo - u, BarScratch(0));
    const int rMin = R.nMin, rMax = R.nMax;
    const int M = std::max(lMin, rMin);
    const int d = std::abs(lMin - rMin);
    // The order of the tests matters. With k = 6, M of 7 or 8 returns -2 however much the sides
    // differ; from 9 on, sides that differ by less than u give -1, and a side above 9 gives 0.
    if (k < M && M < k + (k + 1) / 2)
        return -2;
    if (M > k && d < u)
        return -1;
    if (lMin > k + k / 2 || rMin > k + k / 2)
        return 0;
    // Near the staff's right end the two sides may differ, since the staff can stop at the bar.
    // The bar then has to prove itself by a column with more than a space of ink beyond k + k / 2.
    if (d >= u && std::abs(bar.nRight - staff.nLastX) <= 2 * u) {
        const TBarProfile full
            = BarColumnProfile(bar.nLeft - u / 2, T, bar.nRight + u / 2, Bo, BarScratch(0));
        return full.nMax > k + k / 2 + s ? 1 : 0;
    }
    if (d > u + u / 2 && k - d / 4 - u < M)
        return 0;
    (void)lMax;
    (void)rMax;
    return 1;
}

// Meant for a bar that has to end with its staff. Gives -1 when no blank row separates it from
// what lies above or below, 0 when a later test fails, and otherwise 1 or the -2 of the side test.
// Above 192 dpi all tests have to pass; at lower resolutions the blank rows alone decide.
int CRecogPage::CheckTracedBarEnds(const TBarEntry& bar, int T, int Bo)
{
    const TStaffTrace& staff = *m_pStaffParams->pCurrent;
    const int u = m_nUnit;
    const int s = staff.nSpacing & 0xFFFF;
    const int right = bar.nRight + std::max(2, u / 2);
    auto emptyRow = [&](int top, int bottom) {
        // One row without ink across the bar and its margins is enough. A profile with no rows
        // counts as not blank, so a band that yields none refuses the bar.
        const TBarProfile rows = BarRowProfile(bar.nLeft - u, top, right, bottom, BarScratch(2));
        return rows.n > 0 && rows.nMin == 0;
    };
    if (!emptyRow(T - 8 * u, T + u) || !emptyRow(Bo - u, Bo + 8 * u))
        return -1;
    if (m_nDpi <= 192)
        return 1;
    const TBarProfile up = BarColumnProfile(bar.nLeft, T - s - u, bar.nRight, T, BarScratch(0));
    // A column that fills the strip beyond the outer line up to u rows shows the stroke running
    // on, which a bar of this staff alone must not do. The strip below is tested the same way.
    if (up.Height() - up.nMax <= u)
        return 0;
    const TBarProfile down = BarColumnProfile(bar.nLeft, Bo, bar.nRight, Bo + s + u, BarScratch(0));
    if (down.Height() - down.nMax <= u)
        return 0;
    const int sides = CheckTracedBarSides(bar, T, Bo);
    if (sides == 0 || sides == -1)
        return 0;
    if (!ProbeBarHalves(bar.nLeft, bar.nRight, T, Bo, false))
        return 0;
    const int strokeMax = BarColumnProfile(bar.nLeft, (T + Bo) / 2, bar.nRight, Bo, BarScratch(0)).nMax;
    if (!ProbeBarSolidEnds(bar.nLeft, bar.nRight, T, Bo, strokeMax))
        return 0;
    return sides;
}

namespace {

// The fullest column's ink of a window and its row count.
struct TFullest
{
    int nMax;
    int nRows;
};

} // namespace

// Returns 1 when the bar ends properly at the bottom and 0 when it seems to run on. The entry's
// rows already reach beyond the outer lines, so the windows start in the gap. Reads the table's
// current staff, which the caller has to set first.
int CRecogPage::CheckTracedBarBelow(const TBarEntry& bar)
{
    const TStaffTrace& staff = *m_pStaffParams->pCurrent;
    const int u = m_nUnit;
    const int a = staff.nSpacing & 0xFFFF;
    const int x0 = bar.nLeft, x1 = bar.nRight, y0 = bar.nTop, y1 = bar.nBottom;
    auto fullest = [&](int l, int t, int r, int b) {
        const TBarProfile p = BarColumnProfile(l, t, r, b, BarScratch(3));
        return TFullest { p.nMax, p.Height() };
    };
    if (m_nDpi <= 192) {
        const TBarProfile rows = BarRowProfile(x0 - a, y1 + u, x1 + a, y1 + 2 * u, BarScratch(2));
        const TFullest f = fullest(x0 - u, y1 + u, x1 + u, y1 + u + 2 * a);
        return (rows.n > 0 && rows.nMin > 0 && f.nMax > f.nRows / 4) ? 0 : 1;
    }
    bool stops = false;
    // The windows below the bar grow from one to two to four spaces, and the first whose fullest
    // column is inked for half its rows or less settles that the stroke stops. Looking further
    // only after a near window is filled keeps a short piece of ink from passing for a
    // continuation.
    TFullest f = fullest(x0 - u, y1, x1 + u, y1 + a);
    if (f.nMax <= f.nRows / 2) {
        stops = true;
    } else {
        f = fullest(x0 - u, y1 + u, x1 + u, y1 + u + 2 * a);
        if (f.nMax <= f.nRows / 2) {
            stops = true;
        } else {
            f = fullest(x0 - u, y1 + u, x1 + u, y1 + u + 4 * a);
            stops = f.nMax <= f.nRows / 2;
        }
    }
    if (stops && (staff.nLeftFlags & STAFF_JOINED_PREVIOUS)) {
        // On a staff joined to the one above, stopping below is not enough. With 80 rows the first
        // threshold is 80 - 10 - 20 = 50 inked rows, while the second, for the staff's own height,
        // is 80 - 5 = 75.
        const TFullest g = fullest(x0 - 2 * u, y0 - 3 * a, x1 + u, y1 - a);
        // Text in the gap above (a sign such as D.S.) may cut the bar's way up; a stroke that
        // still fills its whole staff, where the other staves' traced bar predicted it, ends here.
        const TFullest own = fullest(x0 - u, y0, x1 + u, y1);
        stops = g.nMax >= g.nRows - (g.nRows + 4) / 8 - (g.nRows + 2) / 4
            || own.nMax >= own.nRows - own.nRows / 16;
    }
    if (stops)
        return 1;
    // A stroke that goes on below is still accepted when one column is filled for 15 of 16 rows
    // from four spaces above the staff down to just under it.
    const TFullest g = fullest(x0 - u, y0 - 4 * a, x1 + u, y1 + u);
    return g.nMax >= g.nRows - g.nRows / 16 ? 1 : 0;
}

// Mirrors CheckTracedBarBelow for the upper end: 1 for a proper end, 0 otherwise. It differs in
// needing inked rows around the bar's top before a stroke counts as running on, and in a final
// comparison of the bar's two sides.
int CRecogPage::CheckTracedBarAbove(const TBarEntry& bar)
{
    const TStaffTrace& staff = *m_pStaffParams->pCurrent;
    const int u = m_nUnit;
    const int a = staff.nSpacing & 0xFFFF;
    const int x0 = bar.nLeft, x1 = bar.nRight, y0 = bar.nTop, y1 = bar.nBottom;
    auto fullest = [&](int l, int t, int r, int b) {
        const TBarProfile p = BarColumnProfile(l, t, r, b, BarScratch(3));
        return TFullest { p.nMax, p.Height() };
    };
    auto rowsAllInk = [&](int t, int b) {
        const TBarProfile rows = BarRowProfile(x0 - a, t, x1 + a, b, BarScratch(2));
        return rows.n > 0 && rows.nMin > 0;
    };
    if (m_nDpi <= 192) {
        const TFullest f = fullest(x0 - u, y0 - 2 * a - u, x1 + u, y0 - u);
        return (rowsAllInk(y0 - 2 * u, y0) && f.nMax > f.nRows / 4) ? 0 : 1;
    }
    bool stops = false;
    TFullest f = fullest(x0 - u, y0 - a, x1 + u, y0);
    if (f.nMax <= f.nRows / 2) {
        stops = true;
    } else {
        f = fullest(x0 - u, y0 - 2 * a - u, x1 + u, y0 - u);
        if (f.nMax <= f.nRows / 2) {
            stops = true;
        } else {
            f = fullest(x0 - u, y0 - 4 * a - u, x1 + u, y0 - u);
            // Even with the long window filled, one blank row within 2 * u of the bar's top counts
            // as a stop.
            stops = f.nMax <= f.nRows / 2 || !rowsAllInk(y0 - 2 * u, y0 + 2 * u);
        }
    }
    if (stops) {
        if (!(staff.nLeftFlags & STAFF_JOINED_NEXT))
            return 1;
        // A staff joined to the one below needs the stroke to go on downwards: five eighths or so
        // of the rows from a space inside the staff to three spaces below it. Failing that is not
        // final, as the tests below can still accept the bar.
        const TFullest g = fullest(x0 - u, y0 + a, x1 + u, y1 + 3 * a);
        if (g.nMax >= g.nRows - (g.nRows + 4) / 8 - (g.nRows + 2) / 4)
            return 1;
    }
    // The side test.
    int lm = 0, rm = 0;
    // The minima stay 0 for a stroke that runs on above, so the side difference can refuse only
    // one that stopped there.
    if (stops) {
        lm = BarColumnProfile(x0 - 2 * u, y0 - a / 2, (x0 + x1) / 2, y1 + a / 2, BarScratch(3)).nMin;
        rm = BarColumnProfile((x0 + x1) / 2, y0 - a / 2, x1 + 2 * u, y1 + a / 2, BarScratch(3)).nMin;
    }
    if (std::abs(lm - rm) > 4 * u)
        return 0;
    const TFullest g = fullest(x0 - u, y0 - u, x1 + u, y1 + 4 * a);
    return g.nMax >= g.nRows - g.nRows / 16 ? 1 : 0;
}

// Stems of notes struck together line up across the staves of a system and can be traced through
// it like a bar. A stem stops near its staff with a note head against one end: ink on one side of
// the stroke only, where a staff or ledger line runs through both sides. A bar stops at the outer
// line or runs on through the gap to the next staff.
bool CRecogPage::TracedStrokeIsStem(const TBarEntry& bar, int nStaffTop, int nStaffBottom)
{
    // Works in three steps: follow the stroke to both ends, give up if an end lies too far out,
    // then look for a note head beside either end. Without a spacing or a width nothing can be
    // measured, and the stroke is not called a stem.
    const int s = m_pStaffParams->pCurrent->nSpacing & 0xFFFF;
    const int x0 = bar.nLeft, x1 = bar.nRight;
    if (s <= 0 || x1 <= x0)
        return false;
    auto inked = [&](int l, int y, int r) { return BarColumnProfile(l, y, r, y + 1, BarScratch(3)); };
    auto strokeAt = [&](int y) { return y >= 0 && y < PageHeight() && inked(x0, y, x1).nMax > 0; };
    // The stroke's ends, followed from the staff's middle no further than 3 spaces out.
    const int reach = 3 * s;
    // Both ends start at the same row, so a stroke broken at the middle gives a short piece and
    // its ends are looked for there. strokeAt refuses rows off the page, which stops the walk at
    // the page's edge.
    int top = (nStaffTop + nStaffBottom) / 2, bottom = top;
    while (strokeAt(top - 1) && top > nStaffTop - reach)
        --top;
    while (strokeAt(bottom + 1) && bottom < nStaffBottom + reach)
        ++bottom;
    // An end that used up the whole reach belongs to a stroke running on through the gap, so it is
    // a bar and not a stem.
    if (top <= nStaffTop - reach || bottom >= nStaffBottom + reach)
        return false;
    const int band = std::max(2, s / 2);
    // A head's row: two thirds of the band beside the stroke inked (its rounded top and bottom
    // rows leave the rest).
    auto filled = [](const TBarProfile& p) {
        // With s = 20 the band is 10 columns and 7 of them must be inked, as 3 * 7 = 21 reaches 20
        // while 3 * 6 = 18 does not. An empty profile is not filled.
        int ink = 0;
        for (int i = 0; i < p.n; ++i)
            ink += p.At(i) > 0 ? 1 : 0;
        return p.n > 0 && 3 * ink >= 2 * p.n;
    };
    auto headRows = [&](int end) {
        int rows = 0;
        // The rows cover half a space on either side of the end. The column directly beside the
        // stroke is left out, so a ragged stroke edge does not count as touching. A staff line
        // inks both sides at once and therefore fails both halves of the test.
        for (int y = std::max(0, end - s / 2); y <= std::min(PageHeight() - 1, end + s / 2); ++y) {
            const bool left = filled(inked(x0 - 1 - band, y, x0 - 1));
            const bool right = filled(inked(x1 + 1, y, x1 + 1 + band));
            const bool touchLeft = inked(x0 - 3, y, x0 - 1).nMax > 0;
            const bool touchRight = inked(x1 + 1, y, x1 + 3).nMax > 0;
            if ((left && !touchRight) || (right && !touchLeft))
                ++rows;
        }
        return rows;
    };
    // For s = 20 six of the 21 rows around one end must look like a head; a few stray rows are not
    // enough.
    const int need = std::max(2, s / 3);
    return headRows(top) >= need || headRows(bottom) >= need;
}

// Splits the page into runs of staves linked by their left flags and traces each run as one group.
// Runs whose bars were found connected are traced with the staves taken out of the later search;
// of the others only a run at the end of the page is traced, and its staves stay searchable.
void CRecogPage::TraceSystemBars()
{
    if (!m_pStaffParams || !m_pBarTable || !m_pBarTable2)
        return;
    TStaffParamTable& table = *m_pStaffParams;
    const int count = table.StaffCount();
    int j = 0;
    while (count - j >= 2) {
        int end = j + 1;
        while (end < count && (table.aStaff[end].nLeftFlags & STAFF_JOINED_PREVIOUS))
            ++end;
        // The count includes the header entry, so 1 means no bars. Tracing appends at this index,
        // and the reset on every staff of the group is what makes the same index mean the same bar
        // on all of them.
        for (int t = j; t < end; ++t)
            BarBlockA(t)[0].nLeft = 1;
        bool connected = false;
        // The first staff is left out because its flag would speak of a link to the staff before
        // the group.
        for (int t = j + 1; t < end; ++t)
            connected = connected || (table.aStaff[t].nBarFlags & BARFLAG_JOINED_PREVIOUS);
        if (connected) {
            TraceSystemBarsInGroup(j, end, false);
            for (int t = j; t < end; ++t) {
                // Fewer than three traced bars, header not counted, are too few to rely on, so the
                // staff is opened again to the ordinary search.
                if (BarBlockA(t)[0].nLeft < 4)
                    table.aStaff[t].nBarFlags &= ~BARFLAG_NO_SEARCH;
            }
        } else {
            // The flags go before the tracing below, which reads them: with them cleared it treats
            // each staff as unjoined and skips the step that settles the join flags.
            for (int t = j; t < end; ++t) {
                table.aStaff[t].nRightFlags
                    &= ~(STAFF_JOINED_NEXT | STAFF_JOINED_PREVIOUS | STAFF_RIGHT_GROUP);
                table.aStaff[t].nBarFlags
                    &= ~(BARFLAG_NO_SEARCH | BARFLAG_JOINED_NEXT | BARFLAG_JOINED_PREVIOUS);
            }
            if (end == count && (table.aStaff[end - 1].nLeftFlags & STAFF_JOINED_PREVIOUS))
                TraceSystemBarsInGroup(j, end, true);
        }
        j = end;
    }
}

// Takes the bars gathered in block B of the first staff and traces them one after another into
// block A of every staff. The blocks must have been reset beforehand.
void CRecogPage::TraceSystemBarsInGroup(int nFirst, int nEnd, bool bKeepSearchable)
{
    TStaffParamTable& table = *m_pStaffParams;
    TStaffTrace& top = table.aStaff[nFirst];
    const TBarEntry* merged = BarBlockB(nFirst);
    const int mergedCount = std::min<int>(merged[0].nLeft, kBarEntriesPerStaff);
    // 1.
    table.SetCurrent(nFirst);
    // SampleCurrentStaff works on the current staff, hence SetCurrent before it. The top line's
    // height here is the reference from which the slant to the lower staves is reckoned.
    const TStaffLineSample sample = SampleCurrentStaff(mergedCount > 1 ? merged[1].nLeft : top.nFirstX);
    const int topLineY = sample.anY[0];
    for (int t = nFirst; t < nEnd; ++t) {
        HeaderWord(BarBlockA(t), 1) = 0;
        HeaderWord(BarBlockA(t), 2) = 0;
    }
    // 2.
    for (int h = 1; h < mergedCount; ++h) {
        if (merged[h].nKind != 0)
            TraceBarThroughStaves(h, nFirst, nEnd, topLineY, bKeepSearchable);
    }
    // 3. Join flags of a group joined at both ends.
    if (top.nRightFlags & STAFF_RIGHT_GROUP) {
        auto clearAll = [&]() {
            for (int t = nFirst; t < nEnd; ++t) {
                table.aStaff[t].nRightFlags
                    &= ~(STAFF_JOINED_NEXT | STAFF_JOINED_PREVIOUS | STAFF_RIGHT_GROUP);
                table.aStaff[t].nBarFlags
                    &= ~(BARFLAG_NO_SEARCH | BARFLAG_JOINED_NEXT | BARFLAG_JOINED_PREVIOUS);
            }
        };
        for (int t = nFirst; t < nEnd; ++t) {
            TStaffTrace& staff = table.aStaff[t];
            TBarEntry* block = BarBlockA(t);
            // This count still includes the header, and one is taken off for each side that has
            // flags. A count of 8 with both sides flagged leaves 6, so h is 3 and it takes four
            // unsupported bars to cut a link. With nothing left, the flags of the whole group are
            // cleared.
            int n = block[0].nLeft;
            for (std::int32_t* flags : { &staff.nLeftFlags, &staff.nRightFlags }) {
                if (*flags != 0) {
                    --n;
                    *flags |= 2;
                }
            }
            if (n <= 0) {
                clearAll();
                break;
            }
            const int h = n / 2;
            if (HeaderWord(block, 1) > h) {
                staff.nBarFlags &= ~BARFLAG_JOINED_PREVIOUS;
                staff.nRightFlags &= ~STAFF_JOINED_PREVIOUS;
                if (t > nFirst) {
                    table.aStaff[t - 1].nBarFlags &= ~BARFLAG_JOINED_NEXT;
                    table.aStaff[t - 1].nRightFlags &= ~STAFF_JOINED_PREVIOUS;
                }
            }
            if (HeaderWord(block, 2) > h) {
                staff.nBarFlags &= ~BARFLAG_JOINED_NEXT;
                staff.nRightFlags &= ~STAFF_JOINED_NEXT;
                if (t + 1 < nEnd) {
                    table.aStaff[t + 1].nBarFlags &= ~BARFLAG_JOINED_PREVIOUS;
                    table.aStaff[t + 1].nRightFlags &= ~STAFF_JOINED_NEXT;
                }
            }
        }
    }
    // 4.
    ClassifyBarWidths(nFirst, nEnd);
}

// Writes a tentative entry on each staff, then lets the staves vote. The entry sits at the index
// equal to the count and becomes part of the block only when the count is raised at the end; a
// dropped bar leaves the count alone and its entry is overwritten by the next one.
void CRecogPage::TraceBarThroughStaves(int h, int nFirst, int nEnd, int nTopLineY, bool bKeepSearchable)
{
    TStaffParamTable& table = *m_pStaffParams;
    const int u = m_nUnit;
    const int W = PageWidth();
    const TBarEntry* merged = BarBlockB(nFirst);
    const int mergedCount = std::min<int>(merged[0].nLeft, kBarEntriesPerStaff);
    const TBarEntry& H = merged[h];
    const int skewMode = table.aStaff[nFirst].nSkewMode;
    const int n = nEnd - nFirst;
    std::array<int, kMaxStaves> predicted {};
    std::array<int, kMaxStaves> correction {};
    std::array<bool, kMaxStaves> found {};
    std::array<int, kMaxStaves> lines {};
    // Carries the deviation found on one staff to the next, so the window follows a bar that
    // drifts from its predicted column. A staff where nothing is found leaves it unchanged.
    int c = 0;
    for (int t = nFirst; t < nEnd; ++t) {
        TStaffTrace& staff = table.aStaff[t];
        table.SetCurrent(t);
        m_pBarBlock = BarBlockA(t);
        TBarEntry* block = m_pBarBlock;
        // Counts start at 1 and grow by at most one per merged bar, so the index does not exceed h
        // and stays within the block.
        const int idx = std::clamp<int>(block[0].nLeft, 1, kBarEntriesPerStaff - 1);
        TBarEntry& entry = block[idx];
        entry = TBarEntry {};
        const int s = staff.nSpacing & 0xFFFF;
        // 1.
        if (!bKeepSearchable)
            staff.nBarFlags |= BARFLAG_NO_SEARCH;
        // 2. Where the bar should cross this staff.
        const TStaffLineSample sample = SampleCurrentStaff(H.nLeft);
        lines[std::size_t(t)] = sample.nLines;
        int p = H.nLeft;
        // Close to the staff's start the start itself is the better guess, as it was measured on
        // this staff.
        if (H.nLeft - staff.nFirstX < s) {
            p = staff.nFirstX;
        } else if (skewMode == 1) {
            const int r = staff.nRunPerRise;
            if (r != 0)
                p = H.nLeft - (std::abs(r >> 1) + (sample.anY[0] - nTopLineY)) / r;
        } else if (staff.nLastX != staff.nFirstX) {
            // Blends the shifts of the staff's two ends by distance. With a staff from 100 to
            // 1100, x = 350 and shifts 4 and 8, the sum is (750 * 4 + 250 * 8) / 1000 = 5. The
            // outer condition keeps the divisor from being zero.
            const int x = H.nLeft;
            p = H.nLeft
                + (std::max(0, staff.nLastX - x) * staff.nShiftLeft
                      + std::max(0, x - staff.nFirstX) * staff.nShiftRight)
                    / (staff.nLastX - staff.nFirstX);
        }
        predicted[std::size_t(t)] = p;
        // 3. The window.
        int left = std::max(0, std::min<int>(H.nLeft, p + c - s / 2));
        int right = std::min(W, H.nRight + std::max(0, p + c + s / 2 - H.nLeft));
        // The window is moved by half the overlap, not cut, so it keeps its width: if the next bar
        // starts at 510, 495 to 519 becomes 490 to 514. The neighbour on the right is handled
        // first, and the one on the left only if the right one is clear.
        if (h + 1 < mergedCount && merged[h + 1].nLeft < right) {
            const int overlap = right - merged[h + 1].nLeft;
            left -= (overlap + 1) / 2;
            right -= (overlap + 1) / 2;
        } else if (h > 1 && merged[h - 1].nRight > left) {
            const int overlap = merged[h - 1].nRight - left;
            left += (overlap + 1) / 2;
            const int still = std::max(0, merged[h - 1].nRight - left);
            right += (still + 1) / 2;
        }
        int top = sample.anY[0] - u;
        int bottom = TStaffTrace::BottomLineY(sample) + u;
        // Staves of few lines are low, so a space is added at each end to give the bar enough rows
        // to stand out.
        if (sample.nLines <= 3) {
            top -= s;
            bottom += s;
        }
        // 4-5.
        const TBarProfile window = BarColumnProfile(left, top, right, bottom, BarScratch(1));
        // A well filled window is measured near its own maximum, a poor one at a fixed height.
        // Above 192 dpi with s = 20 and u = 4, a maximum of 90 exceeds 50 and gives 90 - 5 - 4 =
        // 81; a maximum of 50 or less gives 30.
        const int limit = m_nDpi > 192 ? 2 * s + s / 2 : 2 * s - s / 2;
        const int m = window.nMax > limit ? window.nMax - window.nMax / 16 - u : s + s / 2;
        int barLeft = 0, barWidth = 0;
        int kind = window.n > 0 ? MeasureTracedBar(window, m, barLeft, barWidth) : 0;
        // 6.
        if (kind == BAR_THICK && window.nMax < 4 * s - s / 2)
            kind = 0;
        // Two merged bars can lead to the same stroke on this staff; the second is refused so that
        // it is not entered twice.
        if (kind != 0 && idx > 1 && std::abs(barLeft - block[idx - 1].nLeft) < u / 2)
            kind = 0;
        if (kind != 0) {
            // A stroke clearly left of the staff is not taken as it stands; a thin bar at the
            // staff's start is entered in its place.
            if (barLeft < staff.nFirstX - u) {
                kind = BAR_THIN;
                barLeft = staff.nFirstX;
                barWidth = std::max(u, 3);
            }
            entry.nLeft = std::int16_t(barLeft);
            entry.nRight = std::int16_t(barLeft + barWidth);
            entry.nTop = std::int16_t(window.top);
            entry.nBottom = std::int16_t(window.bottom);
            // 7. A bar inside the staff on a staff not joined at its right end.
            const bool inside = barLeft - staff.nFirstX >= s && staff.nLastX - (barLeft + barWidth) >= s;
            const bool clearOfNeighbours
                = (h + 1 >= mergedCount || merged[h + 1].nLeft - entry.nRight >= 2 * u)
                && (h <= 1 || entry.nLeft - merged[h - 1].nRight >= 2 * u);
            // On a joined staff the bar is expected to run on through the gap, so the test for
            // closed ends applies only without right joins. A refusal here clears the kind but
            // leaves the coordinates, so only the kind tells whether an entry holds a bar.
            if (inside && !(staff.nRightFlags & (STAFF_JOINED_NEXT | STAFF_JOINED_PREVIOUS))
                && clearOfNeighbours) {
                const int r = CheckTracedBarEnds(entry, sample.anY[0], TStaffTrace::BottomLineY(sample));
                if (r == 0 || r == -1)
                    kind = 0;
                else if (r > 0)
                    kind |= r;
            }
        }
        // 8.
        if (kind != 0) {
            if (std::abs(barLeft - staff.nFirstX) <= 2 * u)
                kind = BAR_OPENING;
            found[std::size_t(t)] = true;
            // Taken from p and not from p + c, so the deviation is replaced on each staff and does
            // not add up down the system.
            c = barLeft - p;
            correction[std::size_t(t)] = c;
        }
        entry.nKind = std::int16_t(kind);
    }

    // 9. Agreement of the staves.
    int sum = 0, foundCount = 0;
    for (int t = nFirst; t < nEnd; ++t) {
        if (found[std::size_t(t)]) {
            sum += correction[std::size_t(t)];
            ++foundCount;
        }
    }
    const int mean = foundCount > 0 ? sum / foundCount : 0;
    int D = 0;
    for (int t = nFirst; t < nEnd; ++t) {
        if (found[std::size_t(t)])
            D = std::max(D, std::abs(correction[std::size_t(t)] - mean));
    }
    const int s0 = table.aStaff[nFirst].nSpacing & 0xFFFF;
    // A single staff that strays too far drops the bar everywhere. With s0 = 20 the limit is 15:
    // corrections 1, 2 and 30 have the mean 11, and 30 lies 19 away.
    bool drop = D >= s0 / 2 + s0 / 4;
    // Failures are paid from two budgets, and a bar falls only when one goes below zero. Four
    // staves have 1 in each, so one failure is tolerated; two staves have 0. Staves with a right
    // group each add n / 2 to the first, which makes confirmed systems more forgiving.
    int budget1 = n / 4;
    int budget2 = n / 4;
    bool endFailed = false;
    for (int t = nFirst; t < nEnd && !drop; ++t) {
        if (table.aStaff[t].nRightFlags & STAFF_RIGHT_GROUP)
            budget1 += n / 2;
    }
    for (int t = nFirst; t < nEnd && !drop; ++t) {
        TStaffTrace& staff = table.aStaff[t];
        table.SetCurrent(t);
        TBarEntry* block = BarBlockA(t);
        const int idx = std::clamp<int>(block[0].nLeft, 1, kBarEntriesPerStaff - 1);
        const TBarEntry& e = block[idx];
        const int s = staff.nSpacing & 0xFFFF;
        const int k = staff.nLineThickness;
        const int level = k + k / 4;
        const int rows = e.nBottom - e.nTop;
        // Cleared before the kind is tested, so a staff without this bar adds nothing to its
        // counts of unsupported gaps.
        HeaderWord(block, 3) = 0;
        HeaderWord(block, 4) = 0;
        if (e.nKind == 0)
            continue;
        // Costs a point when ink fills nearly the whole height but does not have the shape of a
        // bar, for instance because something is attached to its side.
        if (staff.nRightFlags & STAFF_RIGHT_GROUP) {
            const TBarProfile p
                = BarColumnProfile(e.nLeft - s / 2, e.nTop, e.nRight + s / 2, e.nBottom, BarScratch(1));
            if (p.nMax > rows - 2 * u && MeasureBarInProfile(p, level) == 0)
                --budget1;
        }
        if (e.nLeft - staff.nFirstX > 2 * s) {
            // Supports the bar when the stroke also fills the neighbouring space, lies within four
            // spaces of the staff's end, or follows the previous entry by no more than u, as the
            // second stroke of a double bar does.
            auto bearsOut = [&](int top, int bottom) {
                const TBarProfile p
                    = BarColumnProfile(e.nLeft - s / 2, top, e.nRight + s / 2, bottom, BarScratch(1));
                if (p.nMax > p.Height() - (u + u / 2) && MeasureBarInProfile(p, level) != 0)
                    return true;
                if (std::abs(staff.nLastX - e.nLeft) <= 4 * s)
                    return true;
                return idx > 1 && e.nLeft - block[idx - 1].nRight <= u;
            };
            HeaderWord(block, 3) = bearsOut(e.nTop - s, e.nBottom) ? 0 : 1;
            HeaderWord(block, 4) = bearsOut(e.nTop, e.nBottom + s) ? 0 : 1;
            // End checks.
            const bool joinedBoth
                = (staff.nRightFlags & STAFF_JOINED_PREVIOUS) && (staff.nRightFlags & STAFF_JOINED_NEXT);
            bool skip = false;
            if (joinedBoth) {
                const TBarProfile p
                    = BarColumnProfile(e.nLeft, e.nTop - s - u, e.nRight, e.nBottom + s + u, BarScratch(1));
                // A stroke unbroken through both gaps needs no end checks, since it has no end at
                // this staff.
                skip = p.nMax >= p.Height() && MeasureBarInProfile(p, level) != 0;
            }
            if (!skip) {
                // The upper end is proper on a staff joined to the one above, else when the bar
                // ends at the staff's top; a staff not joined below also needs a proper bottom.
                const bool upper = (staff.nRightFlags & STAFF_JOINED_PREVIOUS) || CheckTracedBarAbove(e) == 1;
                const bool proper
                    = (staff.nRightFlags & STAFF_JOINED_NEXT) ? upper : upper && CheckTracedBarBelow(e) == 1;
                // The flag is kept apart from the budget because budget1 is also spent on badly
                // shaped strokes, and those alone must not drop a bar.
                if (!proper) {
                    --budget1;
                    endFailed = true;
                }
            }
        }
        if (m_nDpi > 192) {
            const TBarProfile p
                = BarColumnProfile(e.nLeft - u, e.nTop, e.nRight + u, e.nBottom, BarScratch(1));
            // The ink required falls with the number of lines: for k = 4 and s = 20 a staff of
            // five lines needs more than 44 rows, one of a single line more than 8. At 192 dpi or
            // less this budget is never spent.
            if (p.nMax <= (k + 2 * s) * lines[std::size_t(t)] / 5)
                --budget2;
        }
    }
    // A column of stems, each with its head at an end, is no bar.
    if (!drop && foundCount >= 2) {
        bool stems = true;
        for (int t = nFirst; t < nEnd && stems; ++t) {
            const TBarEntry* block = BarBlockA(t);
            const TBarEntry& e = block[std::clamp<int>(block[0].nLeft, 1, kBarEntriesPerStaff - 1)];
            if (e.nKind == 0)
                continue;
            table.SetCurrent(t);
            const TStaffLineSample sample = SampleCurrentStaff(e.nLeft);
            stems = TracedStrokeIsStem(e, sample.anY[0], TStaffTrace::BottomLineY(sample));
        }
        drop = stems;
    }
    // 10.
    drop = drop || budget2 < 0 || (endFailed && budget1 < 0);
    for (int t = nFirst; t < nEnd; ++t) {
        TBarEntry* block = BarBlockA(t);
        if (!drop) {
            // The count rises on every staff, also where the entry has kind 0. This keeps the
            // indexes of the staves in step, which ClassifyBarWidths needs when it compares entry
            // i across them.
            block[0].nLeft = std::int16_t(std::min<int>(block[0].nLeft + 1, kBarEntriesPerStaff));
            HeaderWord(block, 1) = std::int16_t(HeaderWord(block, 1) + HeaderWord(block, 3));
            HeaderWord(block, 2) = std::int16_t(HeaderWord(block, 2) + HeaderWord(block, 4));
        }
        HeaderWord(block, 3) = 0;
        HeaderWord(block, 4) = 0;
    }
}

// Looks for two clearly different widths in the group and gives each bar one class for all its
// staves, so that a bar printed unevenly does not change class from staff to staff.
void CRecogPage::ClassifyBarWidths(int nFirst, int nEnd)
{
    if (!m_pBarTable || nFirst >= nEnd)
        return;
    const int u = m_nUnit;
    struct TCluster
    {
        int mean;
        int members;
    };
    std::array<TCluster, 11> clusters {};
    int nClusters = 0;
    // Widths are in pixels, so the tolerance is kept between 1 and 2: u = 1 gives 1, u = 2 also 1,
    // and from u = 3 on it is 2.
    const int tol = u > 4 ? 2 : (u < 1 ? 1 : (u + 1) / 2);
    int largest = 1;
    // 1. Clusters of widths.
    for (int t = nFirst; t < nEnd; ++t) {
        const TBarEntry* block = BarBlockA(t);
        const int n = std::min<int>(block[0].nLeft, kBarEntriesPerStaff);
        largest = std::max(largest, n);
        for (int i = 1; i < n; ++i) {
            if (block[i].nKind == 0)
                continue;
            const int w = block[i].nRight - block[i].nLeft;
            int c = 0;
            while (c < nClusters && std::abs(w - clusters[std::size_t(c)].mean) > tol)
                ++c;
            if (c < nClusters) {
                TCluster& cl = clusters[std::size_t(c)];
                // A rounded running mean: two members of mean 5 and a new width 7 give (7 + 10 +
                // 1) / 3 = 6. The mean moves, so the order in which the bars come can influence
                // the clusters.
                cl.mean = (w + cl.mean * cl.members + (cl.members + 1) / 2) / (cl.members + 1);
                ++cl.members;
                continue;
            }
            // When ten clusters are in use, the one with the fewest members makes room, the last
            // cluster filling its slot. Its bars are lost to the clustering only and still receive
            // a class below.
            if (nClusters == 10) {
                int fewest = 0;
                for (int q = 1; q < nClusters; ++q) {
                    if (clusters[std::size_t(q)].members < clusters[std::size_t(fewest)].members)
                        fewest = q;
                }
                clusters[std::size_t(fewest)] = clusters[std::size_t(nClusters - 1)];
                --nClusters;
            }
            clusters[std::size_t(nClusters++)] = TCluster { w, 1 };
        }
    }
    // 2. Merge clusters near the two most populated ones.
    auto sortByMembers = [&]() {
        std::stable_sort(clusters.begin(), clusters.begin() + nClusters,
            [](const TCluster& a, const TCluster& b) { return a.members > b.members; });
    };
    const int g = std::clamp(u - (u + 2) / 4, 2, 3);
    // Each merge changes the order and the slots, so the search starts again after it. It ends
    // because every merge leaves one cluster fewer.
    for (bool merged = true; merged;) {
        merged = false;
        sortByMembers();
        for (int top = 0; top < std::min(2, nClusters) && !merged; ++top) {
            for (int c = 0; c < nClusters; ++c) {
                if (c == top || std::abs(clusters[std::size_t(c)].mean - clusters[std::size_t(top)].mean) > g)
                    continue;
                TCluster& a = clusters[std::size_t(top)];
                // Copied, because its slot is overwritten by the last cluster a few lines below.
                const TCluster b = clusters[std::size_t(c)];
                a.mean = (a.mean * a.members + b.mean * b.members + (a.members + b.members) / 2)
                    / (a.members + b.members);
                a.members += b.members;
                clusters[std::size_t(c)] = clusters[std::size_t(nClusters - 1)];
                --nClusters;
                merged = true;
                break;
            }
        }
    }
    sortByMembers();
    // 3-4. Thick where most staves have the bar wider than the threshold.
    bool twoClasses = false;
    int threshold = 0;
    if (nClusters >= 2 && clusters[1].members > 0) {
        const int m1 = clusters[0].mean;
        const int m2 = clusters[1].mean;
        // Widths 4 and 10 differ by 6, which is at least 3, so there are two classes split at 7.
        // Widths 8 and 13 differ by 5 but would need 6, so all bars count as thin.
        if (std::abs(m1 - m2) >= std::max(3, 3 * std::min(m1, m2) / 4)) {
            twoClasses = true;
            threshold = (m1 + m2 + 1) / 2;
        }
    }
    const int staves = nEnd - nFirst;
    for (int i = 1; i < largest; ++i) {
        int bars = 0, wide = 0;
        for (int t = nFirst; t < nEnd; ++t) {
            const TBarEntry* block = BarBlockA(t);
            if (i < block[0].nLeft && block[i].nKind != 0) {
                ++bars;
                wide += block[i].nRight - block[i].nLeft > threshold;
            }
        }
        if (bars == 0)
            continue;
        // The majority is taken over all staves of the group, not only those that hold the bar:
        // with four staves three must be wide, so staves without it count against thick.
        const int kind = (twoClasses && wide >= staves / 2 + 1) ? BAR_THICK : BAR_THIN;
        // The class replaces the low six bits of the kind, and higher bits are kept.
        for (int t = nFirst; t < nEnd; ++t) {
            TBarEntry* block = BarBlockA(t);
            // Only entries that hold a bar: a staff's rejected entry at this index is a different
            // object (a brace, a stroke left of the staff) until the columns are reconciled.
            if (i < block[0].nLeft && block[i].nKind != 0)
                block[i].nKind = std::int16_t((block[i].nKind & ~0x3F) | kind);
        }
    }
}

} // namespace qm
