// Vertical strokes of a measure: runs of stroke columns in the bands above, on and below the
// staff, merged, widened on the profile of the whole measure column and cut into the vertical
// ink segments standing in them.
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/headerprofiles.h"
#include "recognition/detect/headerrecords.h"
#include "recognition/run/recogpage.h"

#include <algorithm>

namespace qm {
namespace {

TShortRect StrokeIntersect(const TShortRect& a, const TShortRect& b)
{
    TShortRect r;
    r.Set(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
        std::min(a.bottom, b.bottom));
    return r;
}

bool StrokeMeet(const TShortRect& a, const TShortRect& b)
{
    return !StrokeIntersect(a, b).IsEmpty();
}

} // namespace

bool CRecogPage::SubtractProfile(
    const TShortRect& band, std::int16_t* pP1, const TShortRect& sub, const std::int16_t* pP2)
{
    const int l = std::max(band.left, sub.left);
    const int r = std::min(band.right, sub.right);
    if (l >= r)
        return false;
    for (int x = l; x < r; ++x)
        pP1[x - band.left] = std::int16_t(pP1[x - band.left] - pP2[x - sub.left]);
    return true;
}

int CRecogPage::CollectStrokeRuns(
    int nThreshold, const TShortRect& band, const std::int16_t* pProfile, TColumnRunList& list)
{
    const int width = band.Width();
    for (int j = 0; j < width && list.End() < kColumnRunListEnd;) {
        if (pProfile[j] < nThreshold) {
            ++j;
            continue;
        }
        const int s = j;
        int peak = 0;
        while (j < width && pProfile[j] >= nThreshold)
            peak = std::max<int>(peak, pProfile[j++]);
        list.Append(band.left + s, j - s, peak, 0);
        ++j;
    }
    return list.Count();
}

int CRecogPage::MergeStrokeRuns(
    TColumnRunList& measure, TColumnRunList& above, TColumnRunList& staff, TColumnRunList& below)
{
    const int d = std::max<int>(m_nUnit, 1);
    const int e = d / 2;
    const int f = (d & ~1) >= 4 ? d / 2 : 2;
    // The staff band's entries first on equal x, then the band below's, then the band above's.
    TColumnRunList* lists[3] = { &staff, &below, &above };
    int at[3] = { staff.Start(), below.Start(), above.Start() };
    const auto xOf = [&](int k) { return at[k] < lists[k]->End() ? lists[k]->a[at[k]] : 32767; };
    while (measure.End() < kColumnRunListEnd) {
        int k = 0;
        for (int q = 1; q < 3; ++q)
            if (xOf(q) < xOf(k))
                k = q;
        if (xOf(k) == 32767)
            break;
        const std::int16_t* n = lists[k]->Entry(at[k]);
        at[k] += 4;
        // A measure's first run starts a new entry even beside the last stroke of the measure
        // before: that entry has already been traced into an ink segment (its third value is a
        // length, not a peak), and joining a run into it would widen a finished segment.
        if (measure.End() <= measure.Start()) {
            measure.Append(n[0] - d / 2, n[1] + (d & ~1), std::max(n[2] / 4, 2 * d), n[3]);
            continue;
        }
        std::int16_t* p = measure.Entry(measure.End() - 4);
        if (d + (n[0] - (p[0] + p[1])) > f) {
            measure.Append(n[0] - d / 2, n[1] + (d & ~1), std::max(n[2] / 4, 2 * d), n[3]);
        } else {
            p[0] = std::int16_t(std::min<int>(p[0], n[0] - e));
            p[1] = std::int16_t(std::max<int>(p[1], n[0] + n[1] + (d & ~1) - p[0]));
            p[2] = std::int16_t(std::max<int>(p[2], n[2] / 4));
        }
    }
    return measure.Count();
}

namespace {

// Takes the objects' ink out of the band's profile: each object widened by S, clamped after the
// previous one, reaching the band's top (bUpper) or bottom. The clamp is S past the previous
// removed (widened) rectangle in the band passes and in the measure pass alike, so both profiles
// lose the same columns and a stroke between two close objects survives in both.
void StrokeRemoveObjects(CRecogPage& page, const TShortRect& R, std::int16_t* pP1,
    const std::vector<TShortRect>& objects, bool bUpper, int S, bool bFromObject)
{
    bool removed = false;
    TShortRect prev {};
    for (const TShortRect& O : objects) {
        TShortRect f = StrokeIntersect(O, R);
        if (f.IsEmpty())
            continue;
        page.InflateRectInPage(f, S, 0);
        if (removed)
            f.left = std::max<std::int16_t>(f.left, std::int16_t(prev.right + S));
        f = StrokeIntersect(f, R);
        if (f.IsEmpty())
            continue;
        if (bUpper) {
            f.top = R.top;
            if (bFromObject)
                f.bottom = std::min(O.bottom, R.bottom);
        } else {
            f.bottom = R.bottom;
            if (bFromObject)
                f.top = std::max(O.top, R.top);
        }
        if (f.IsEmpty())
            continue;
        const THeaderProfile p2 = HeaderProfile(page.m_rle, f, true);
        if (p2.n > 0)
            page.SubtractProfile(R, pP1, p2.rect, p2.v.data());
        prev = f;
        removed = true;
    }
}

} // namespace

int CRecogPage::FindMeasureStrokes(const TStaffTrace& trace, TMeasureStrokeWork& work, TMeasureBands& bands)
{
    if (bands.above.IsEmpty())
        return 0;
    const int S = trace.nSpacing;
    const int T = trace.nLineThickness;
    struct TBandPass
    {
        const TShortRect* R;
        const std::vector<TShortRect>* objects;
        bool upper;
        TColumnRunList* list;
        bool staff;
    };
    const TBandPass passes[3] = {
        { &bands.above, &work.upperObjects, true, &work.above, false },
        { &bands.staff, &work.upperObjects, true, &work.staff, true },
        { &bands.below, &work.lowerObjects, false, &work.below, false },
    };
    // The profiles are per-call vectors rather than scratch buffers of the work record: they hold
    // nothing of value after the pass, and a vector sized to its rectangle cannot be overrun.
    for (const TBandPass& pass : passes) {
        TColumnRunList& list = *pass.list;
        list.a[1] = list.a[0];
        THeaderProfile p1 = HeaderProfile(m_rle, *pass.R, true);
        if (p1.n <= 0)
            continue;
        const int m = p1.nMean;
        StrokeRemoveObjects(*this, p1.rect, p1.v.data(), *pass.objects, pass.upper, S, false);
        const int threshold = (pass.staff ? T : m) + S + S / 2;
        const int from = list.End();
        CollectStrokeRuns(threshold, p1.rect, p1.v.data(), list);
        for (int i = from; i < list.End(); i += 4)
            list.a[i + 3] = std::int16_t((p1.rect.top + p1.rect.bottom) >> 1);
    }
    work.measure.a[1] = work.measure.a[0];
    MergeStrokeRuns(work.measure, work.above, work.staff, work.below);
    TraceMeasureStrokes(trace, work, bands);
    return 1;
}

int CRecogPage::TraceMeasureStrokes(const TStaffTrace& trace, TMeasureStrokeWork& work, TMeasureBands& bands)
{
    const int S = trace.nSpacing;
    const int T = trace.nLineThickness;
    TColumnRunList& list = work.measure;
    // 1. The whole measure column.
    TShortRect M;
    M.Set(std::min(bands.above.left, bands.below.left), std::min(bands.above.top, bands.below.top),
        std::max(bands.above.right, bands.below.right), std::max(bands.above.bottom, bands.below.bottom));
    THeaderProfile p1 = HeaderProfile(m_rle, M, true);
    if (p1.n <= 0)
        return 1;
    const int mean = p1.nMean;
    const int max = p1.nMax;
    // 2.
    StrokeRemoveObjects(*this, p1.rect, p1.v.data(), work.upperObjects, true, S, true);
    StrokeRemoveObjects(*this, p1.rect, p1.v.data(), work.lowerObjects, false, S, true);
    // 3.
    const int H = std::max(mean + (max - mean) / 4, T + S);
    const auto at = [&](int x) { return p1[x - p1.rect.left]; };
    // 4. Widened to the columns below the level, joined with the stroke before on overlap.
    for (int i = list.Start(); i < list.End();) {
        std::int16_t* e = list.Entry(i);
        int right = std::max<int>(e[0] + e[1], p1.rect.left);
        while (right < p1.rect.right && at(right) >= H)
            ++right;
        int left = std::min<int>(e[0], p1.rect.right - 1);
        while (left > p1.rect.left && at(left) >= H)
            --left;
        left = std::max<int>(left, p1.rect.left);
        right = std::min<int>(right, p1.rect.right);
        e[0] = std::int16_t(left);
        e[1] = std::int16_t(right - left);
        if (i - 4 >= 4) {
            std::int16_t* p = list.Entry(i - 4);
            const int pl = p[0];
            const int pr = p[0] + p[1];
            if ((left >= pl && left < pr) || (right > pl && right <= pr)) {
                p[0] = std::int16_t(std::min(pl, left));
                p[1] = std::int16_t(std::max(pr, right) - p[0]);
                list.RemoveAt(i);
                continue;
            }
        }
        i += 4;
    }
    // 5. Each stroke becomes the vertical ink segments in its columns.
    const int minLength = S - S / 2;
    for (int i = list.Start(); i < list.End();) {
        const std::int16_t x = list.a[i];
        const std::int16_t w = list.a[i + 1];
        TShortRect C;
        C.Set(x, M.top, x + w, M.bottom);
        for (const TShortRect& o : work.upperObjects)
            if (StrokeMeet(o, C))
                C.top = std::max(C.top, o.bottom);
        for (const TShortRect& o : work.lowerObjects)
            if (StrokeMeet(o, C))
                C.bottom = std::min(C.bottom, o.top);
        const THeaderProfile rows = HeaderProfile(m_rle, C, false);
        int inserted = 0;
        for (int r = 0; r < rows.n;) {
            if (rows[r] == 0) {
                ++r;
                continue;
            }
            const int start = r;
            int end = r;
            while (r < rows.n) {
                if (rows[r] > 0) {
                    end = ++r;
                } else if (r + 1 < rows.n && rows[r + 1] > 0) {
                    r += 1; // one empty row is bridged
                } else {
                    break;
                }
            }
            if (end - start > minLength) {
                const int y0 = rows.rect.top + start;
                const int y1 = rows.rect.top + end;
                if (list.InsertAt(i + 4 * inserted, x, w, y1 - y0, (y0 + y1) >> 1))
                    ++inserted;
            }
        }
        list.RemoveAt(i + 4 * inserted);
        i += 4 * inserted;
    }
    return 1;
}

} // namespace qm
