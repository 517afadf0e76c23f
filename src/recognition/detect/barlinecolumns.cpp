// Barline columns of systems: a barline must stand in the same column on enough staves of its
// system, missing ones are supplied, every staff of a system gets the same columns with the same
// kind, double and repeat barlines are grouped, and each column is reported once.
#include "recognition/locate/pagescorebuilder.h"
#include "recognition/run/recogpage.h"
#include "scorefile/oldzav/zavimporter.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qm {
namespace {

Q_LOGGING_CATEGORY(lcBarColumns, "qm.recognition.barcolumns")

// The entries of a staff's block: [0] the header (count, -, first measure column, -, -).
struct TBarColumns
{
    TBarEntry* p;

    int Count() const { return std::clamp<int>(p[0].nLeft, 1, kBarEntriesPerStaff); }
    void SetCount(int n) { p[0].nLeft = std::int16_t(std::clamp(n, 1, kBarEntriesPerStaff)); }
    bool Has(int j) const { return j >= 1 && j < Count(); }
    void Remove(int j)
    {
        const int n = Count();
        if (j < 1 || j >= n)
            return;
        std::memmove(p + j, p + j + 1, std::size_t(n - j - 1) * sizeof(TBarEntry));
        SetCount(n - 1);
    }
    // Inserts before entry j keeping the slot's top, bottom and flags; false (logged) when full.
    bool Insert(int j, int left, int right)
    {
        const int n = Count();
        if (n >= kBarEntriesPerStaff) {
            qCWarning(lcBarColumns) << "barline block full; a supplied barline is dropped";
            return false;
        }
        j = std::clamp(j, 1, n);
        TBarEntry slot = p[j];
        std::memmove(p + j + 1, p + j, std::size_t(n - j) * sizeof(TBarEntry));
        slot.nLeft = std::int16_t(left);
        slot.nRight = std::int16_t(right);
        p[j] = slot;
        SetCount(n + 1);
        return true;
    }
};

} // namespace

int CRecogPage::ReconcileBarlineColumns(TStaffParamTable* pStaffParams, TBarEntry* pBarTable)
{
    if (!pStaffParams || !pBarTable)
        return 1;
    const int U = std::max<int>(m_nUnit, 1);
    const int staves = std::min(pStaffParams->StaffCount(), kMaxStaves);
    // The systems: the builder's, or without them the group of the table's current staff.
    std::vector<std::pair<int, int>> systems;
    CPageScoreBuilder* pBuilder = GetPageJob();
    bool builderSystems = false;
    if (pBuilder) {
        int h = 0;
        for (bool ok = pBuilder->SetSystemCursor(0, 0); ok; ok = pBuilder->SetSystemCursor(0, 0x7FFF)) {
            const int n = pBuilder->GetCursorStaffCount(0);
            systems.emplace_back(h, std::min(h + n, staves));
            h += n;
            builderSystems = true;
        }
        pBuilder->ResetCursor(0);
    }
    if (!builderSystems) {
        int c = std::clamp<int>(pStaffParams->nCurrent, 0, std::max(staves - 1, 0));
        int h = c;
        while (h > 0 && (pStaffParams->aStaff[h - 1].nLeftFlags & STAFF_JOINED_NEXT))
            --h;
        int t = c;
        while (t < staves - 1 && (pStaffParams->aStaff[t].nLeftFlags & STAFF_JOINED_NEXT))
            ++t;
        if (staves > 0)
            systems.emplace_back(h, t + 1);
    }
    // The tolerance, once raised, holds for the later systems of this call.
    int A = 5 * U;
    for (const auto& [h, t] : systems) {
        const int n = t - h;
        if (n <= 0)
            continue;
        std::vector<TBarColumns> cols;
        for (int g = h; g < t; ++g)
            cols.push_back({ pBarTable + g * kBarEntriesPerStaff });
        A = std::max(A, U * (n / 4 + n / 2));
        const int q = (n / 4 + n) / 2;
        const auto largest = [&]() {
            int m = 1;
            for (const TBarColumns& c : cols)
                m = std::max(m, c.Count());
            return m;
        };
        int m = largest();
        for (int j = 1; j < m;) {
            int C = 0x7FFF;
            for (const TBarColumns& c : cols)
                if (c.Has(j))
                    C = std::min<int>(C, c.p[j].nLeft);
            int B = 0x7FFF;
            long sum = 0;
            for (const TBarColumns& c : cols)
                if (c.Has(j) && c.Has(j - 1)) {
                    B = std::min(B, std::abs(C - c.p[j - 1].nLeft));
                    sum += c.p[j].nLeft - c.p[j - 1].nRight;
                }
            const long F = (sum + n + 1) / 2 / n;
            const auto near
                = [&](const TBarColumns& c) { return c.Has(j) && std::abs(c.p[j].nLeft - C) < A; };
            int l = 0;
            for (const TBarColumns& c : cols)
                l += near(c) ? 1 : 0;
            const bool offPage = C <= 0 && l == n;
            if (l < q || (n > 1 && l < 2) || (B < A && A / 2 < F) || offPage) {
                for (TBarColumns& c : cols)
                    if (near(c))
                        c.Remove(j);
                m = largest();
                continue;
            }
            if (l < n)
                for (TBarColumns& c : cols)
                    if (!near(c))
                        c.Insert(j, C, C + U);
            m = largest();
            ++j;
        }
        // 3. The smallest count of the system.
        int smallest = kBarEntriesPerStaff;
        for (const TBarColumns& c : cols)
            smallest = std::min(smallest, c.Count());
        for (TBarColumns& c : cols)
            c.SetCount(smallest);
        // 4. The kind most staves carry.
        for (int j = 1; j < smallest; ++j) {
            int votes[256] = {};
            for (const TBarColumns& c : cols)
                ++votes[(c.p[j].nKind & ~0x0C) & 0xFF];
            int best = 0;
            for (int v = 1; v < 256; ++v)
                if (votes[v] > votes[best])
                    best = v;
            for (TBarColumns& c : cols)
                c.p[j].nKind = std::int16_t((c.p[j].nKind & 0xCC) | (best & ~0xCC));
        }
    }
    return 1;
}

namespace {

// The code of a group of one to three barlines of a staff; prev when a pair or triple matches no
// form.
int BarGroupCode(const TBarEntry* e, int size, int U, int prev)
{
    const int f1 = e[0].nKind;
    if (size == 1)
        return (f1 & (2 | 4)) ? 129 : 128;
    const int f2 = e[1].nKind;
    if (size == 3) {
        const int f3 = e[2].nKind;
        return ((f1 & 2) && (f2 & 4) && (f3 & 2)) ? 140 : prev;
    }
    if ((f1 & 4) && (f2 & 2))
        return (f2 & 16) ? 136 : 131;
    if ((f1 & 2) && (f2 & 4))
        return (f1 & 16) ? 137 : 132;
    if ((f1 & 4) && (f2 & 4)) {
        if (f1 & 16)
            return (f2 & 16) ? 145 : 144;
        return (f2 & 16) ? 143 : 131;
    }
    if ((f1 & 2) && (f2 & 2) && e[1].nLeft - e[0].nRight < U / 2 + 4 * U)
        return ((f1 & 16) && (f2 & 16)) ? 139 : 131;
    return prev;
}

} // namespace

int CRecogPage::AlignSystemBarlines(TStaffParamTable* pStaffParams, TBarEntry* pBarTable)
{
    if (!pStaffParams || !pBarTable)
        return 1;
    ReconcileBarlineColumns(pStaffParams, pBarTable);
    const int U = std::max<int>(m_nUnit, 1);
    const int staves = std::min(pStaffParams->StaffCount(), kMaxStaves);
    int h = 0;
    for (const int size : HeaderSystemSizes()) {
        const int t = std::min(h + size, staves);
        const int n = t - h;
        if (n <= 0)
            break;
        std::vector<TBarColumns> cols;
        for (int g = h; g < t; ++g)
            cols.push_back({ pBarTable + g * kBarEntriesPerStaff });
        const auto startX = [&](int k) { return int(pStaffParams->aStaff[h + k].aSample[0].nX); };
        const auto endX = [&](int k) { return int(pStaffParams->aStaff[h + k].LastSample().nX); };
        int count = kBarEntriesPerStaff;
        for (const TBarColumns& c : cols)
            count = std::min(count, c.Count());
        // 1. Columns standing left of a staff start belong to the bracket or the opening bar.
        int d = 1;
        for (bool left = true; d < count && left;) {
            left = false;
            for (int k = 0; k < n; ++k)
                left = left || startX(k) > cols[std::size_t(k)].p[d].nRight + 2 * U;
            if (left)
                ++d;
        }
        for (TBarColumns& c : cols)
            c.p[0].nRight = std::int16_t(d);
        int passed = d;
        // 2. An opening barline at the staff start.
        if (count > 1 && d < count && cols[0].p[1].nLeft - startX(0) < 4 * U) {
            for (int k = 0; k < n; ++k) {
                TBarColumns& c = cols[std::size_t(k)];
                if (c.Count() <= 1)
                    continue;
                const int w = c.p[d].nRight - c.p[d].nLeft + 1;
                int rl = 0;
                int rr = w;
                if (w < 2 * U) {
                    const int tt = (2 * U - w + 1) / 2;
                    rl = -U - tt;
                    rr = w + tt;
                }
                c.p[d].nLeft = std::int16_t(startX(k) + rl);
                c.p[d].nRight = std::int16_t(startX(k) + rr);
                c.p[d].nTop = c.p[1].nTop;
                c.p[d].nBottom = c.p[1].nBottom;
            }
            passed = d + 1;
        }
        // 3. Columns close behind the previous one pass as well.
        while (passed < count && passed >= 2) {
            int largest = 0;
            int wide = 0;
            for (const TBarColumns& c : cols) {
                const int gap = std::abs(c.p[passed].nLeft - c.p[passed - 1].nRight);
                largest = std::max(largest, gap);
                wide += gap >= 3 * U ? 1 : 0;
            }
            if (largest < 3 * U || (largest < 5 * U && wide <= (n + 2) / 4))
                ++passed;
            else
                break;
        }
        // A plain barline and the next barline group with only empty staff between them, closer
        // than a measure could be, mark one boundary: the plain one goes.
        for (int j = passed + 1; j < count; ++j) {
            const auto plain = [](const TBarEntry& e) { return (e.nKind & (4 | 16)) == 0; };
            bool join = true;
            int drop = 0;
            for (int k = 0; k < n && join; ++k) {
                const TBarEntry* e = cols[std::size_t(k)].p;
                const TStaffTrace& trace = pStaffParams->aStaff[h + k];
                const int space = std::max(trace.nSpacing & 0xFFFF, 1);
                const int gap = e[j].nLeft - e[j - 1].nRight;
                // Pairs closer than 8 U group below anyway.
                join = e[j].nLeft - e[j - 1].nLeft >= 8 * U && gap < 3 * space
                    && StaffStripIsEmpty(trace, e[j - 1].nRight, e[j].nLeft);
                if (k == 0)
                    drop = plain(e[j - 1]) ? j - 1 : plain(e[j]) ? j : 0;
            }
            if (!join || drop < passed)
                continue;
            for (TBarColumns& c : cols)
                c.Remove(drop);
            --count;
            --j;
        }
        // A last barline followed only by empty staff closes the system: the stretch behind it is
        // no measure, so the barline is reported at the staff's end.
        bool closesSystem = count > passed;
        for (int k = 0; k < n && closesSystem; ++k) {
            const TBarEntry& last = cols[std::size_t(k)].p[count - 1];
            const TStaffTrace& trace = pStaffParams->aStaff[h + k];
            const int space = std::max(trace.nSpacing & 0xFFFF, 1);
            closesSystem
                = endX(k) - last.nRight > 2 * space && StaffStripIsEmpty(trace, last.nRight, endX(k));
        }
        // 4. Groups of one to three barlines become one reported column each.
        std::vector<int> written(std::size_t(n), passed);
        for (int k = 0; k < n; ++k) {
            TBarColumns& c = cols[std::size_t(k)];
            const int cnt = std::min(c.Count(), count);
            int s = passed;
            int w = passed;
            int prevCode = 0;
            while (s < cnt) {
                const auto close = [&](int j) { return j < cnt && c.p[j].nLeft - c.p[j - 1].nLeft < 8 * U; };
                int size = 1;
                if (close(s + 1) && close(s + 2))
                    size = 3;
                else if (close(s + 1))
                    size = 2;
                const int code = BarGroupCode(c.p + s, size, U, prevCode);
                prevCode = code;
                TBarEntry group = c.p[s];
                group.nRight = c.p[s + size - 1].nRight;
                // A triple stands as tall as its middle stroke (the thick one of a repeat sign).
                if (size == 3) {
                    group.nTop = c.p[s + 1].nTop;
                    group.nBottom = c.p[s + 1].nBottom;
                }
                for (int i = 1; i < size; ++i)
                    group.nKind = std::int16_t(group.nKind | c.p[s + i].nKind);
                if (group.nRight - group.nLeft < 2 * U) {
                    const int width = group.nRight - group.nLeft + 1;
                    const int tt = (2 * U - width + 1) / 2;
                    group.nLeft = std::int16_t(group.nLeft - tt);
                    group.nRight = std::int16_t(group.nRight + tt);
                }
                if (closesSystem && s + size == cnt) {
                    const int width = group.nRight - group.nLeft;
                    group.nLeft = std::int16_t(endX(k) - width / 2);
                    group.nRight = std::int16_t(group.nLeft + width);
                }
                if (k == 0)
                    m_locPage.m_mgrBarline.AddSorted(h,
                        CRect(group.nLeft, group.nTop, group.nRight, group.nBottom), 0,
                        CZAVImporter::BarlineKindFromCode(code), code);
                c.p[w++] = group;
                s += size;
            }
            written[std::size_t(k)] = w;
        }
        // 5-6. A last column at the staff's end is centred on it.
        for (int k = 0; k < n; ++k) {
            TBarColumns& c = cols[std::size_t(k)];
            const int w = written[std::size_t(k)];
            c.SetCount(w);
            if (w <= 1)
                continue;
            TBarEntry& last = c.p[w - 1];
            const TStaffLineSample& s = pStaffParams->aStaff[h + k].aSample[0];
            const int H = TStaffTrace::BottomLineY(s) - TStaffTrace::TopLineY(s);
            if (std::abs(last.nRight - endX(k)) <= H / 8) {
                const int width = last.nRight - last.nLeft;
                last.nLeft = std::int16_t(endX(k) - width / 2);
                last.nRight = std::int16_t(last.nLeft + width);
            }
        }
        h = t;
    }
    FixStaffStartBarlines(pBarTable);
    return 1;
}

void CRecogPage::FixStaffStartBarlines(TBarEntry* pBarTable)
{
    if (!pBarTable || !m_pStaffParams)
        return;
    const int U = std::max<int>(m_nUnit, 1);
    const int V = std::max<int>(m_nUnit6, 1);
    const int staves = std::min(m_pStaffParams->StaffCount(), kMaxStaves);
    for (int g = 0; g < staves; ++g) {
        TBarColumns c { pBarTable + g * kBarEntriesPerStaff };
        const int x = m_pStaffParams->aStaff[g].aSample[0].nX;
        if (c.Has(1) && c.p[1].nLeft > x + V)
            c.Insert(1, x, x + U);
    }
    for (int g = 0; g < staves; ++g) {
        TBarColumns c { pBarTable + g * kBarEntriesPerStaff };
        const int x = m_pStaffParams->aStaff[g].aSample[0].nX;
        if (c.Has(1) && c.p[1].nRight - x < 4 * U)
            c.Remove(1);
    }
}

bool CRecogPage::StaffStripIsEmpty(const TStaffTrace& trace, int left, int right) const
{
    const int space = std::max(trace.nSpacing & 0xFFFF, 1);
    // Clear of the barlines' edges and of repeat dots beside them.
    const int margin = std::max(space / 4, 1);
    left += margin;
    right -= margin;
    if (right <= left)
        return true;
    TStaffLineSample lines {};
    lines.nX = (left + right) / 2;
    InterpolateStaffLines(lines, trace);
    if (lines.nLines < 2)
        return false;
    std::vector<std::int16_t> columns(static_cast<std::size_t>(kBarScratchWords));
    const TBarProfile p = BarColumnProfile(
        left, lines.GetLineY(0), right, TStaffTrace::BottomLineY(lines) + 1, columns.data());
    // The lines leave about the same ink in every column; a head, rest or stem leaves a space or
    // more, a slur or tie crossing the strip much less.
    return p.n > 0 && p.nMax - p.nMin < space / 2;
}

int CRecogPage::FindSystemBars(TStaffParamTable* pStaffParams, TBarEntry* pBarTable)
{
    return AlignSystemBarlines(pStaffParams, pBarTable);
}

} // namespace qm
