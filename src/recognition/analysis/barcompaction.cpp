// The bar lists made final: rejected entries dropped, and the two dots of a repeat sign looked for
// beside bar pairs that stand close together (double bars, thin-thick ends).
#include "recognition/run/recogpage.h"

#include <algorithm>

namespace qm {

// Works in place, staff by staff: surviving entries slide down the block, then neighbouring bars
// are paired and tested for dots. Entry 0 is a header whose nLeft holds the end index of the list,
// so a list without bars has the value 1. Each staff is made current and its block stored in
// m_pBarBlock first, because CheckRepeatDots reads both.
void CRecogPage::CompactBarLists()
{
    if (!m_pStaffParams || !m_pBarTable)
        return;
    TStaffParamTable& table = *m_pStaffParams;
    const int u = m_nUnit;
    for (int t = 0; t < table.StaffCount(); ++t) {
        table.SetCurrent(t);
        m_pBarBlock = BarBlockA(t);
        TBarEntry* block = m_pBarBlock;
        // 1.
        const int n = std::clamp<int>(block[0].nLeft, 1, kBarEntriesPerStaff);
        int kept = 1;
        // The write index never passes the read index, so no unread entry is overwritten and the
        // order of the bars is kept.
        for (int i = 1; i < n; ++i) {
            if (block[i].nKind != 0)
                block[kept++] = block[i];
        }
        // Must be stored before the pairs are tested: CheckRepeatDots uses this count to decide
        // whether a bar has a neighbour.
        block[0].nLeft = std::int16_t(kept);
        // 2. Close pairs.
        for (int i = 2; i < kept;) {
            TBarEntry& a = block[i - 1];
            TBarEntry& b = block[i];
            const int distance = b.nLeft - a.nLeft;
            if (distance >= 8 * u) {
                ++i;
                continue;
            }
            // The mask is needed because an earlier pair may already have added BAR_REPEAT_DOTS to
            // this bar's kind.
            const int ka = a.nKind & BAR_WIDTH_BITS;
            const int kb = b.nKind & BAR_WIDTH_BITS;
            if (ka == BAR_THICK && kb == BAR_THIN) {
                CheckRepeatDots(b, 1, 6);
            } else if (ka == BAR_THIN && kb == BAR_THICK) {
                CheckRepeatDots(a, -1, 6);
            } else if (ka == BAR_THICK && kb == BAR_THICK) {
                CheckRepeatDots(b, 1, 4);
                CheckRepeatDots(a, -1, 4);
            } else if (ka == BAR_THIN && kb == BAR_THIN && distance < 4 * u + u / 2) {
                CheckRepeatDots(b, 1, 2);
                CheckRepeatDots(a, -1, 2);
            }
            // A thick bar followed by a thin one is shared by two pairs. For thin, thick, thin the
            // first pass looks left of the first bar, and a step of one lets the second look right
            // of the last.
            const bool thickThin
                = kb == BAR_THICK && i + 1 < kept && (block[i + 1].nKind & BAR_WIDTH_BITS) == BAR_THIN;
            i += thickThin ? 1 : 2;
        }
    }
}

// Returns 1 and flags the bar if every test passes; otherwise returns 0 and leaves it unchanged.
// The bar must be an element of m_pBarBlock, since its index comes from pointer subtraction.
int CRecogPage::CheckRepeatDots(TBarEntry& bar, int nSide, int nPairKind)
{
    const TStaffTrace& staff = *m_pStaffParams->pCurrent;
    const int u = m_nUnit;
    const int k = staff.nLineThickness;
    // 1. The edge column and the staff there.
    const int e = nSide > 0 ? bar.nRight + std::max(1, u / 2) : bar.nLeft - std::max(1, u / 2);
    TStaffLineSample sample = SampleCurrentStaff(e);
    if (sample.nLines < 5)
        sample.nLines = 5;
    auto line = [&](int j) { return sample.GetLineY(j); };
    const int staffHeight = line(4) - line(0);
    // 2. A free strip next to the bar.
    const TBarProfile strip = nSide > 0 ? BarColumnProfile(e + 1, line(0), e + 5 * u, line(4), BarScratch(0))
                                        : BarColumnProfile(e - 5 * u, line(0), e - 1, line(4), BarScratch(0));
    // Counts columns outwards from the bar until one exceeds the strip's mean; this free width
    // sets how far the next test looks for another tall stroke.
    int g = 0;
    for (int c = 0; c < strip.n; ++c) {
        const int idx = nSide > 0 ? c : strip.n - 1 - c;
        if (strip.At(idx) > strip.nMean)
            break;
        ++g;
    }
    const int w = std::max(2 * u, u + g);
    {
        const TBarProfile beyond = nSide > 0 ? BarColumnProfile(e, line(0), e + w, line(4), BarScratch(0))
                                             : BarColumnProfile(e - w, line(0), e, line(4), BarScratch(0));
        if (beyond.nMax > 3 * staffHeight / 4)
            return 0;
    }
    // 3. No full-height stroke in the dot band.
    {
        const TBarProfile band = nSide > 0
            ? BarColumnProfile(e, line(1), e + w, line(3), BarScratch(0))
            : BarColumnProfile(e - 6 * u, line(1), e - 3 * u, line(3), BarScratch(0));
        if (band.nMax > band.Height() - u + (u + 2) / 4)
            return 0;
    }
    // 4. Dots in the second and third spaces, none in the first and fourth.
    const TBarEntry* block = m_pBarBlock;
    const int index = int(&bar - block);
    // D is the distance to the partner bar on the side away from the dots, or 8 * u without one.
    int D = 8 * u;
    if (index >= 1 && block) {
        const int other = nSide > 0 ? index - 1 : index + 1;
        if (other >= 1 && other < block[0].nLeft)
            D = std::abs(block[other].nLeft - bar.nLeft);
    }
    const int A = D > 3 * u ? 5 * u : 4 * u;
    const int zHalf = std::min(k / 2, u + u / 2);
    // The dot threshold stays between u and one and a half u: with u = 4, k = 6 gives 4, k = 10
    // gives 5 and k = 20 gives 6.
    const int z = zHalf >= u ? zHalf : u;
    const int a0 = nSide > 0 ? e : e - A;
    const int a1 = nSide > 0 ? e + A : e;
    auto spaceRows = [&](int j, int& top, int& bottom) {
        top = line(j) + u + u / 2;
        bottom = line(j + 1) - (u + u / 2);
        if (bottom - top < u) {
            top = line(j) + u;
            bottom = line(j + 1) - u;
        }
        if (bottom - top < u) {
            top -= (u + 2) / 4;
            bottom += (u + 2) / 4;
        }
    };
    for (int j = 0; j < 4; ++j) {
        int top = 0, bottom = 0;
        spaceRows(j, top, bottom);
        const TBarProfile rows = BarRowProfile(a0, top, a1, bottom, BarScratch(2));
        const TBarProfile cols = BarColumnProfile(a0, top, a1, bottom, BarScratch(0));
        if (j == 1 || j == 2) {
            const bool dot = rows.nMax >= z || cols.nMax >= z || (rows.nMax >= u && rows.nMin <= u / 2)
                || (cols.nMax >= u && cols.nMin <= u / 2);
            if (!dot)
                return 0;
        } else if (!(rows.nMax < z || cols.nMax < z)) {
            // An outer space fails only if both profiles reach z, so ink long in one direction
            // alone is tolerated.
            return 0;
        }
    }
    // 5. Beside a thin bar on the right: the dot must stand clear in its space.
    if ((nPairKind == 6 || nPairKind == 2) && nSide > 0) {
        const TBarProfile p = BarColumnProfile(e, line(1), e + A + 2 * u, line(3), BarScratch(1));
        auto at = [&](int x) { return p.At(x - p.left); };
        int c = e + 2;
        const int limit = p.right - 1;
        // Falling means the next column is below the mean of the previous two. Starting at e + 2
        // and stopping before p.right - 1 keeps both neighbours inside the profile.
        auto falling = [&](int x) { return 2 * at(x + 1) < at(x - 1) + at(x); };
        while (c < limit && falling(c))
            ++c;
        while (c < limit && !falling(c))
            ++c;
        while (c < limit && falling(c))
            ++c;
        int end = e + A + 2 * u;
        // Past the dot's falling edge, the first new rise marks the next object, and the window is
        // cut short before it.
        for (int x = c; x < limit; ++x) {
            if (at(x + 1) > at(x)) {
                end = x - 2;
                break;
            }
        }
        const int M = u < 5 ? 3 : (u + 1) / 2;
        // The whole space between the lines: a dot leaves free rows above or below it.
        for (int j = 1; j <= 2; ++j) {
            const int top = line(j) + u / 2 + 1;
            const int bottom = line(j + 1) - u / 2;
            const TBarProfile cols = BarColumnProfile(e, top, std::max(end, e + 1), bottom, BarScratch(0));
            const TBarProfile rows = BarRowProfile(e, top, std::max(end, e + 1), bottom, BarScratch(2));
            if (cols.nMax > cols.Height() - M && rows.n > 0 && rows.nMin > 0)
                return 0;
        }
    }
    // 6.
    bar.nKind = std::int16_t(bar.nKind | BAR_REPEAT_DOTS);
    return 1;
}

} // namespace qm
