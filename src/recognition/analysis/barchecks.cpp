// Bar checks on one staff: does a column run that crosses the staff hold a bar line rather than a
// stem, a head or another vertical object, where exactly is it, and is it thin or thick. The check
// of a staff joined to a neighbour differs from the check of a lone staff in a few thresholds and
// probes; both share one implementation here.
#include "recognition/run/recogpage.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

namespace {

// The search of Part "locate": from the middle column alternately right and left (right first)
// for a column of at least the threshold, the left search not going below nLeftLimit. -1 for none.
int SearchFromMiddle(const TBarProfile& p, int nThreshold, int nLeftLimit, int nRightLimit)
{
    const int mid = p.n / 2;
    for (int d = 0;; ++d) {
        const int r = mid + d;
        const int l = mid - d - 1;
        const bool rightOk = r < nRightLimit;
        const bool leftOk = l >= nLeftLimit;
        if (!rightOk && !leftOk)
            return -1;
        if (rightOk && p.At(r) >= nThreshold)
            return r;
        if (leftOk && p.At(l) >= nThreshold)
            return l;
        if (!leftOk && nLeftLimit > 0)
            return -1;
    }
}

bool HasEmptyRow(const TBarProfile& rows)
{
    return rows.n > 0 && rows.nMin == 0;
}

class CBarRunCheck
{
public:
    CBarRunCheck(
        CRecogPage& page, int j, int i, int m, TBarEntry& e, bool bInSystem, bool bClosed, bool bJoined)
        : m_page(page)
        , m_j(j)
        , m_i(i)
        , m_m(m)
        , m_e(e)
        , m_bInSystem(bInSystem)
        , m_bClosed(bClosed)
        , m_bJoined(bJoined)
        , m_staff(*page.m_pStaffParams->pCurrent)
        , m_runs(page.BarRuns())
    {
        u = page.m_nUnit;
        s = m_staff.nSpacing & 0xFFFF;
        k = m_staff.nLineThickness;
        W = page.m_bitmapInfo.nWidth;
        Hp = page.m_bitmapInfo.nHeight;
    }

    int Run()
    {
        const int kind = Check();
        m_e.nKind = std::int16_t(kind);
        return kind;
    }

private:
    TBarProfile Columns(int l, int t, int r, int b, int scratch = 1)
    {
        return m_page.BarColumnProfile(l, t, r, b, m_page.BarScratch(scratch));
    }
    TBarProfile Rows(int l, int t, int r, int b)
    {
        return m_page.BarRowProfile(l, t, r, b, m_page.BarScratch(2));
    }
    int Clip(int y) const { return std::clamp(y, 0, Hp); }

    int Check();
    int Direct();
    int General();
    bool TightAgainstHead(int& left, int& right);
    int Probes(int kind, int left, int right, int windowMax);
    bool SidesInSystem(int& kind, int left, int right, int& decided);
    bool CrossesHeadOverWholeStaff(int left, int right);
    // Whether the stroke's columns hold ink in every row from line row y outwards (dir -1 up,
    // 1 down) for a unit and a half past the line.
    bool RunsOnPast(int y, int dir, int left, int right);
    // Row y within the tolerance of a line of the sampled staff.
    bool OnStaffLine(int y, int nTolerance) const
    {
        for (int l = 0; l < m_sample.nLines && l < int(std::size(m_sample.anY)); ++l)
            if (std::abs(y - m_sample.anY[l]) <= nTolerance)
                return true;
        return false;
    }

    CRecogPage& m_page;
    int m_j;
    int m_i;
    int m_m;
    TBarEntry& m_e;
    bool m_bInSystem;
    bool m_bClosed;
    bool m_bJoined;
    const TStaffTrace& m_staff;
    const TBarRunList& m_runs;
    int u = 1, s = 0, k = 0, W = 0, Hp = 0;
    int T = 0, Bo = 0;
    TStaffLineSample m_sample {};
    int x0 = 0, x1 = 0; // the window
    int xj = 0, wj = 0;
};

int CBarRunCheck::Check()
{
    xj = m_runs.Start(m_j);
    wj = m_runs.Width(m_j);
    const TStaffLineSample sample = m_page.SampleCurrentStaff(xj);
    m_sample = sample;
    T = sample.anY[0];
    Bo = TStaffTrace::BottomLineY(sample);
    const int prevEnd = m_runs.Has(m_j - 2) ? m_runs.End(m_j - 2) : 0;
    const int nextStart = m_runs.Has(m_j + 2) ? m_runs.Start(m_j + 2) : W;
    x0 = std::max({ xj - m_m / 2, prevEnd, 0 });
    x1 = std::min({ xj + wj + m_m / 2, nextStart, W });
    if (x0 >= x1) {
        const int h = std::max(u / 2, 1);
        const int nx0 = std::max(0, x1 - h);
        x1 = std::min(W, x0 + h);
        x0 = nx0;
    }
    if (xj > m_staff.nFirstX + 4 * m_m) {
        const int r = Direct();
        if (r >= 0)
            return r;
    }
    const int kind = General();
    if (kind != 0 || m_bInSystem)
        return kind;
    int left = 0, right = 0;
    if (!TightAgainstHead(left, right))
        return 0;
    if (m_i > 1 && std::abs(left - (&m_e)[-1].nLeft) < u)
        return 0;
    m_e.nLeft = std::int16_t(left);
    m_e.nRight = std::int16_t(right);
    m_e.nTop = std::int16_t(Clip(T - u));
    m_e.nBottom = std::int16_t(Clip(Bo + u));
    return BAR_THIN;
}

// Dense engraving sets a bar line tight against a note head, stem or accidental; the ink beside it
// then fails the side probes, or merges into its window. Such a stroke is still told from a stem:
// it fills the staff from the top line to the bottom line and stops at both, where a stem that
// crosses the whole staff runs on beyond it to its head or beam.
bool CBarRunCheck::TightAgainstHead(int& left, int& right)
{
    if (xj < m_staff.nFirstX + 4 * s || Bo - T < 2 * s)
        return false;
    const TBarProfile P = Columns(xj - u, T, xj + wj + u, Bo + 1, 0);
    const int full = P.Height() - std::max(1, u / 2);
    int a = 0;
    while (a < P.n && P.At(a) < full)
        ++a;
    int b = a;
    while (b < P.n && P.At(b) >= full)
        ++b;
    if (a == b || b - a >= 2 * u + u / 2)
        return false;
    left = P.left + a;
    right = P.left + b;
    // A stem that spans the staff exactly carries something at both ends: its head at one, its
    // flag or beam at the other. A bar has at most a neighbour's head against one end.
    auto onLine = [&](int y) { return OnStaffLine(y, std::max(1, u / 2)); };
    auto touchedAt = [&](int y0) {
        for (int y = y0 - s / 2; y <= y0 + s / 2; ++y) {
            if (y < 0 || y >= Hp || onLine(y))
                continue;
            if (Columns(left - 2, y, left, y + 1, 1).nMax > 0
                || Columns(right, y, right + 2, y + 1, 1).nMax > 0)
                return true;
        }
        return false;
    };
    // Beyond each outer line the stroke ends within the line's own width, or, where a head or a
    // beam's end lies against it, within half a space.
    auto endsBy = [&](int y, int dir, int reach) {
        for (int d = 1; d <= reach; ++d) {
            const int row = y + dir * d;
            if (row < 0 || row >= Hp)
                return false;
            if (Columns(left, row, right, row + 1, 1).nMax == 0)
                return true;
        }
        return false;
    };
    const int reach = u + u / 2 + 1;
    const bool touchedTop = touchedAt(T);
    const bool touchedBottom = touchedAt(Bo);
    if (touchedTop && touchedBottom)
        return false;
    return endsBy(T, -1, touchedTop ? s / 2 + u : reach) && endsBy(Bo, 1, touchedBottom ? s / 2 + u : reach);
}

bool CBarRunCheck::RunsOnPast(int y, int dir, int left, int right)
{
    for (int d = 1; d <= u + u / 2 + 1; ++d) {
        const int row = y + dir * d;
        if (row < 0 || row >= Hp || Columns(left, row, right, row + 1, 1).nMax == 0)
            return false;
    }
    return true;
}
// Step 1: a clean stroke measured straight from its profile; -1 falls through to the general
// measurement.
int CBarRunCheck::Direct()
{
    const int H = Clip(Bo + u) - Clip(T - u);
    const TBarProfile A = Columns(xj - m_m / 2, T, xj + wj + m_m / 2, Bo, 0);
    const TBarProfile B = Columns(xj - m_m / 2, T - m_m, xj + wj + m_m / 2, Bo + m_m, 1);
    if (std::abs(B.nMax - H) > u + u / 2 || std::abs(A.nMax - (H - 2 * u)) > u)
        return -1;
    const int v = B.nMax - 2 * u;
    const int found = SearchFromMiddle(B, v, B.n / 4, B.n);
    if (found < 0)
        return -1;
    int a = 0, b = 0;
    B.StretchAround(found, v, a, b);
    const int narrow = b - a;
    const int level = m_bInSystem ? std::max(k + k / 4, B.nMean) : k + k / 4;
    int wa = 0, wb = 0;
    B.StretchAround(found, std::min(level, v), wa, wb);
    wa = std::min(wa, a);
    wb = std::max(wb, b);
    const int widened = wb - wa;
    if (widened - narrow >= u + u / 2)
        return -1;
    const int width = (narrow + widened) / 2;
    int kind = 0;
    if (width < 2 * u)
        kind = BAR_THIN;
    else if (width >= 4 * u)
        return -1;
    else
        kind = BAR_THICK;
    m_e.nLeft = std::int16_t(B.left + wa);
    m_e.nRight = std::int16_t(m_e.nLeft + width);
    m_e.nTop = std::int16_t(Clip(T - u));
    m_e.nBottom = std::int16_t(Clip(Bo + u));
    if (m_i > 1 && std::abs(m_e.nLeft - (&m_e)[-1].nLeft) < u)
        return 0;
    return kind;
}

// Step 2: the stroke located in the window's profile, then its extent and surroundings.
int CBarRunCheck::General()
{
    if (x1 - x0 >= kBarScratchWords)
        return 0;
    const TBarProfile R = Columns(x0, T - u, x1, Bo + u, 0);
    const int H = R.Height();
    int t = 2 * k - k / 4;
    if (s < k)
        t += u / 2;
    if (m_page.m_nDpi > 192 && 2 * s >= t)
        t = 2 * s;
    int left = 0, width = 0;
    int kind = m_bInSystem ? m_page.LocateBarInRunEx(R, t, R.nMax, R.nMean, left, width)
                           : m_page.LocateBarInRun(R, t, R.nMax, R.nMean, left, width);
    if (kind < 0)
        return 0;
    const int right = left + width;
    m_e.nLeft = std::int16_t(left);
    m_e.nRight = std::int16_t(right);
    m_e.nTop = std::int16_t(Clip(T - u));
    m_e.nBottom = std::int16_t(R.top + R.nMax);
    const int first = m_staff.nFirstX;
    if (m_bInSystem) {
        if (left - 4 * u < first)
            kind = width < std::max(2 * u, k / 2) ? BAR_THIN : BAR_THICK;
    } else if (kind != 0) {
        TShortRect rect;
        rect.Set(std::max(left - u, 0), Clip(T - u), std::min(right + u, W), Clip(Bo + u));
        TShortPoint top {}, bottom {};
        if (rect.IsEmpty())
            kind = 0;
        else {
            m_page.m_rle.TraceVerticalStroke(rect, s / 2, top, bottom);
            if (bottom.y - top.y < 4 * s - s / 2)
                kind = 0;
        }
    }
    // At the staff's start.
    if (left - 2 * u < first) {
        if (!m_bInSystem) {
            if (width >= 4 * u)
                kind = BAR_THICK;
            else if (kind == 0)
                return 0;
        }
        return R.nMax >= k + 2 * s ? kind : BAR_UNCERTAIN;
    }
    if (kind == 0)
        return 0;
    if (R.nMax < s + s / 2 + k) {
        if (kind != BAR_THIN)
            return 0;
        kind = BAR_UNCERTAIN;
    }
    if (R.nMax < H / 2 - H / 8 || (left > first + s / 2 && left < first + 2 * s))
        return 0;
    // No continuation beyond the staff.
    const int rightEdge = right + std::max(2, u / 2);
    const bool checkAbove = !(m_bInSystem && m_bClosed);
    const bool checkBelow = !(m_bInSystem && m_bJoined);
    if (checkAbove && !HasEmptyRow(Rows(left - u, T - 8 * u, rightEdge, T + u)))
        return 0;
    if (checkBelow && !HasEmptyRow(Rows(left - u, Bo - u, rightEdge, Bo + 8 * u)))
        return 0;
    // Dense engraving gives stems that span the staff exactly, a head at one outer line and a
    // beam at the other; such a stroke runs on past both lines, where a bar stops at both.
    if (!m_bInSystem && RunsOnPast(T, -1, left, right) && RunsOnPast(Bo, 1, left, right))
        return 0;
    if (m_page.m_nDpi <= 192)
        return kind;
    return Probes(kind, left, right, R.nMax);
}

// A bar drawn through a note head that crowds it: the stroke fills the staff from its first to its
// last line, and in a head's rows ink runs on both sides of it no further than a head reaches. A
// stem has its head on one side, and a beam through an inner stem runs on to the next stem.
bool CBarRunCheck::CrossesHeadOverWholeStaff(int left, int right)
{
    if (Columns(left, T, right, Bo + 1, 0).nMax < Bo + 1 - T - u / 2)
        return false;
    const int reach = std::max(2, u / 2);
    const int headSpan = s + 3 * s / 4;
    auto onLine = [&](int y) { return OnStaffLine(y, std::max(1, k / 10)); };
    // The longest stretch of rows crossed by a head, the staff lines inside it not breaking it.
    int crossed = 0;
    int longest = 0;
    for (int y = T; y < Bo; ++y) {
        const TBarProfile row = Columns(left - 2 * s, y, right + 2 * s, y + 1, 1);
        const int first = left - row.left;
        const int last = right - 1 - row.left;
        if (first < reach || last + reach >= row.n)
            return false;
        int a = first;
        while (a > 0 && row.At(a - 1) > 0)
            --a;
        int b = last + 1;
        while (b < row.n && row.At(b) > 0)
            ++b;
        if (first - a >= reach && b - last - 1 >= reach && b - a <= headSpan)
            longest = std::max(longest, ++crossed);
        else if (!onLine(y))
            crossed = 0;
    }
    return longest >= s / 2 + 2;
}

// The side, half, symmetry and end probes of a stroke above 192 dpi.
bool CBarRunCheck::SidesInSystem(int& kind, int left, int right, int& decided)
{
    const TBarProfile L = Columns(left - 2 * u, T - (u + 1) / 2, left, Bo + (u + 1) / 2, 0);
    const int lMin = L.nMin, lMax = L.nMax;
    const TBarProfile R = Columns(right, T - (u + 1) / 2, right + 2 * u, Bo + (u + 1) / 2, 0);
    const int rMin = R.nMin, rMax = R.nMax;
    const int L1 = std::max((6 * k + 3) / 5, (4 * s + 3) / 5);
    const int L2 = std::max(k, s);
    const int close = u + (u + 1) / 2;
    const bool prevClose = m_runs.Has(m_j - 2) && xj - m_runs.End(m_j - 2) < close;
    const bool nextClose = m_runs.Has(m_j + 2) && m_runs.Start(m_j + 2) - (xj + wj) < close;
    if (lMin > (prevClose ? L2 : L1) || rMin > (nextClose ? L2 : L1))
        return false;
    const int d = std::abs(lMin - rMin);
    const int last = m_staff.nLastX;
    if (prevClose) {
        if (lMin < rMin && rMin - lMin < s && d >= u)
            return false;
    } else if (nextClose) {
        if (rMin < lMin && lMin - rMin < s && d >= u)
            return false;
    } else {
        const int C = (k < 1 || k > (s + 1) / 2) ? 2 * u : (k + 3) / 5;
        if (d >= std::max(u + u / 2, C) && std::abs(left - last) > u && std::abs(right - last) > u)
            return false;
    }
    if (d >= u && std::abs(right - last) <= 2 * u) {
        const TBarProfile full = Columns(left - u / 2, T, right + u / 2, Bo, 0);
        decided = full.nMax > s + k + k / 2 ? 1 : 0;
        return true;
    }
    if (d > u + u / 2) {
        if (k - d / 4 - u < std::max(lMin, rMin))
            return false;
    } else if (d >= u) {
        if (lMax < (Bo - T) / 2 && rMax < (Bo - T) / 2)
            kind = BAR_UNCERTAIN;
    }
    return true;
}

int CBarRunCheck::Probes(int kind, int left, int right, int /*windowMax*/)
{
    const int mid = (T + Bo) / 2;
    // Free ends.
    if (!m_bInSystem || (!m_bClosed && !m_bJoined)) {
        const TBarProfile up = Columns(left, T - u - s, right, T, 0);
        const TBarProfile down = Columns(left, Bo, right, Bo + u + s, 0);
        if (up.Height() - up.nMax <= u || down.Height() - down.nMax <= u)
            return 0;
    }
    // Sides.
    if (m_bInSystem) {
        int decided = -1;
        if (!SidesInSystem(kind, left, right, decided))
            return 0;
        if (decided >= 0)
            return decided ? kind : 0;
    } else {
        const TBarProfile L = Columns(left - 2 * u, T + u, left, Bo - u, 0);
        const int lMin = L.nMin, lMax = L.nMax;
        const TBarProfile R = Columns(right, T + u, right + 2 * u, Bo - u, 0);
        const int rMin = R.nMin, rMax = R.nMax;
        if (lMin > k + k / 2 || rMin > k + k / 2)
            return CrossesHeadOverWholeStaff(left, right) ? kind : 0;
        const int d = std::abs(lMin - rMin);
        if (d >= u && std::abs(right - m_staff.nLastX) <= 2 * u) {
            const TBarProfile full = Columns(left - u / 2, T, right + u / 2, Bo, 0);
            return full.nMax > k + k / 2 + s ? kind : 0;
        }
        if (d > u + u / 2) {
            if (k - d / 4 - u < std::max(lMin, rMin))
                return 0;
        } else if (d >= u) {
            if (lMax < (Bo - T) / 2 && rMax < (Bo - T) / 2)
                kind = BAR_UNCERTAIN;
        }
    }
    if (!m_page.ProbeBarHalves(left, right, T, Bo, m_bInSystem))
        return 0;
    auto sideMinima = [&](int top, int bottom, int& lMin, int& rMin) {
        lMin = Columns(left - u, top, left, bottom, 0).nMin;
        rMin = Columns(right, top, right + u, bottom, 0).nMin;
    };
    // Symmetry.
    auto symmetric = [&](int top, int bottom, int sideLimit, int strokeMargin, bool strict, int* pStrokeMax) {
        int a = 0, b = 0;
        sideMinima(top, bottom, a, b);
        const int strokeMax = Columns(left, top, right, bottom, 0).nMax;
        if (pStrokeMax)
            *pStrokeMax = strokeMax;
        if (std::abs(a - b) > sideLimit)
            return false;
        return strict ? strokeMax > std::max(a, b) + strokeMargin
                      : strokeMax >= std::max(a, b) + strokeMargin;
    };
    int strokeMax = 0;
    const bool lastRun = m_j == m_runs.LastPair();
    if (m_bInSystem && lastRun && std::abs(xj + wj - m_staff.nLastX) <= u)
        return kind;
    if (!symmetric(T, mid, u, 2 * u, false, nullptr))
        return 0;
    const bool lower = symmetric(mid, Bo, k / 2, k / 2, true, &strokeMax);
    if (!lower) {
        if (!m_bInSystem)
            return 0;
        int a = 0, b = 0;
        sideMinima((mid + Bo) / 2, Bo, a, b);
        if (std::abs(a - b) > k / 2)
            return 0;
    }
    return m_page.ProbeBarSolidEnds(left, right, T, Bo, strokeMax) ? kind : 0;
}

// Both locators: -1 from the Ex form when no column reaches the threshold.
int LocateBar(
    const CRecogPage& page, const TBarProfile& p, int t, int M, int a, int& nLeft, int& nWidth, bool bEx)
{
    const int u = page.m_nUnit;
    const int H = p.Height();
    nLeft = 0;
    nWidth = 0;
    const int found = SearchFromMiddle(p, t, 0, std::max(p.n - 1, 1));
    if (found < 0)
        return bEx ? -1 : 0;
    int sa = 0, sb = 0;
    p.StretchAround(found, t, sa, sb);
    if (M < H / 2 + 4 * u) {
        int c1 = 0, c2 = 0;
        for (int x = 0; x < p.n; ++x) {
            c1 += p.At(x) >= M - u / 2;
            c2 += p.At(x) >= a + u;
        }
        if (c2 - c1 > u / 2) {
            nLeft = p.left + sa;
            nWidth = c2;
            return 0;
        }
    }
    const int t2 = t - t / 16;
    const int level = page.m_nDpi > 192 ? t2 : t2 / 16;
    int wa = 0, wb = 0;
    p.StretchAround(found, std::min(level, t), wa, wb);
    const int w = wb - wa;
    nLeft = p.left + wa;
    nWidth = w;
    if (w < 2 * u)
        return BAR_THIN;
    if (w >= 4 * u)
        return 0;
    int full = 0;
    for (int x = wa; x < wb; ++x)
        full += p.At(x) >= H - 3 * u;
    return (std::abs(full - w) <= u && full > 2 * u - u / 2) ? BAR_THICK : 0;
}

} // namespace

int CRecogPage::LocateBarInRun(
    const TBarProfile& window, int nThreshold, int nMax, int nMean, int& nLeft, int& nWidth) const
{
    return LocateBar(*this, window, nThreshold, nMax, nMean, nLeft, nWidth, false);
}

int CRecogPage::LocateBarInRunEx(
    const TBarProfile& window, int nThreshold, int nMax, int nMean, int& nLeft, int& nWidth) const
{
    return LocateBar(*this, window, nThreshold, nMax, nMean, nLeft, nWidth, true);
}

bool CRecogPage::ProbeBarHalves(int left, int right, int T, int Bo, bool bInSystem)
{
    const TStaffTrace& staff = *m_pStaffParams->pCurrent;
    const int u = m_nUnit;
    const int s = staff.nSpacing & 0xFFFF;
    const int k = staff.nLineThickness;
    const int mid = (T + Bo) / 2;
    auto sideMinima = [&](int top, int bottom, int& lMin, int& rMin) {
        lMin = BarColumnProfile(left - u, top, left, bottom, BarScratch(0)).nMin;
        rMin = BarColumnProfile(right, top, right + u, bottom, BarScratch(0)).nMin;
    };
    auto emptyRow = [&](int top, int bottom) {
        return HasEmptyRow(BarRowProfile(left - u, top, right + u, bottom, BarScratch(2)));
    };
    int lMin = 0, rMin = 0;
    // Upper half: uneven sides need a free row where the stroke meets the top line.
    sideMinima(T - s, mid + s / 2, lMin, rMin);
    if (std::abs(lMin - rMin) > k / 2 && !emptyRow(T - s / 2, T + u))
        return false;
    // Lower half.
    if (bInSystem) {
        sideMinima(mid - s / 2, Bo + s, lMin, rMin);
        return std::abs(lMin - rMin) <= k / 2 || emptyRow(Bo - u, Bo + s / 2);
    }
    sideMinima(mid + s / 2, Bo + s, lMin, rMin);
    return std::abs(lMin - rMin) <= u;
}

bool CRecogPage::ProbeBarSolidEnds(int left, int right, int T, int Bo, int nStrokeMax)
{
    const int u = m_nUnit;
    // A bar crosses the whole staff: its fullest column fills each outer quarter (a stem that
    // ends inside the quarter does not), and stands out from the columns beside it.
    auto quarterPasses = [&](int top, int bottom) {
        const TBarProfile q = BarColumnProfile(left - u / 2, top, right + u / 2, bottom, BarScratch(0));
        return q.Height() - nStrokeMax > 2 * u || (q.nMax - q.nMin >= u && q.nMax >= q.Height() - u);
    };
    const int quarter = (Bo - T) / 4;
    return quarterPasses(Bo - quarter, Bo) && quarterPasses(T, T + quarter);
}

int CRecogPage::CheckBarSingleStaff(int j, int i, int nMargin, TBarEntry& entry)
{
    if (!m_pStaffParams || !m_pStaffParams->pCurrent || !m_barWork.runs.Has(j))
        return entry.nKind = 0;
    return CBarRunCheck(*this, j, i, nMargin, entry, false, false, false).Run();
}

int CRecogPage::CheckBarInSystem(
    int j, int i, int nMargin, TBarEntry& entry, bool bClosedRight, bool bJoinedRight)
{
    if (!m_pStaffParams || !m_pStaffParams->pCurrent || !m_barWork.runs.Has(j))
        return entry.nKind = 0;
    return CBarRunCheck(*this, j, i, nMargin, entry, true, bClosedRight, bJoinedRight).Run();
}

} // namespace qm
