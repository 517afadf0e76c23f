/*
 * Turns a page rectangle into ink counts per column or row and scans those counts for peaks,
 * minima and empty rows. ProjectRle clips to the page and fills a caller's buffer; HeaderProfile
 * supplies that buffer and keeps the result, and the scans read it through an index operator that
 * gives 0 outside the profile. RowOfPosition stands apart and turns staff position codes into page
 * rows.
 */
#include "recognition/detect/headerprofiles.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"

#include <algorithm>

namespace qm {

TRleProjection ProjectRle(const CRleImage& rle, int l, int t, int r, int b, std::int16_t* pOut, bool bColumns)
{
    TRleProjection p;
    l = std::max(l, 0);
    t = std::max(t, 0);
    r = std::min(r, rle.GetWidth());
    b = std::min(b, rle.GetHeight());
    // Returning here leaves pOut untouched and the whole result zero, so n = 0 marks an empty
    // projection.
    if (l >= r || t >= b)
        return p;
    p.rect.Set(l, t, r, b);
    if (bColumns)
        rle.ColumnProfile(p.rect, p.nMin, p.nMax, p.nMean, pOut, rle.m_pColumns);
    else
        rle.RowProfile(p.rect, p.nMin, p.nMax, p.nMean, pOut, rle.m_pRows);
    p.n = bColumns ? r - l : b - t;
    return p;
}

THeaderProfile HeaderProfile(const CRleImage& rle, int l, int t, int r, int b, bool bColumns)
{
    THeaderProfile p;
    // The size comes from the unclipped extent, so clipping can only shorten what is written into
    // it.
    p.v.assign(std::size_t(std::max(bColumns ? r - l : b - t, 0)) + 1, 0);
    const TRleProjection projection = ProjectRle(rle, l, t, r, b, p.v.data(), bColumns);
    p.rect = projection.rect;
    p.n = projection.n;
    p.nMin = projection.nMin;
    p.nMax = projection.nMax;
    p.nMean = projection.nMean;
    return p;
}

int FirstPeakIndex(const THeaderProfile& p, int nTarget, int nTolerance)
{
    // With target 10 and tolerance 3 the counts 2, 8, 9, 5 give index 2: 8 passes 7, 9 is the last
    // rise, and 5 drops back.
    bool above = false;
    int rising = 0;
    for (int i = 0; i < p.n; ++i) {
        if (p[i] == nTarget)
            return i;
        if (i > 0 && p[i] >= p[i - 1])
            rising = i;
        if (p[i] > nTarget - nTolerance)
            above = true;
        else if (above && i > 0 && p[i] < p[i - 1])
            return rising;
    }
    return -1;
}

int LastPeakIndex(const THeaderProfile& p, int nFrom, int nTarget, int nTolerance)
{
    bool above = false;
    int rising = std::min(nFrom, p.n - 1);
    for (int i = std::min(nFrom, p.n - 1); i >= 0; --i) {
        if (p[i] == nTarget)
            return i;
        if (i + 1 < p.n && p[i] >= p[i + 1])
            rising = i;
        if (p[i] > nTarget - nTolerance)
            above = true;
        else if (above && i + 1 < p.n && p[i] < p[i + 1])
            return rising;
    }
    return -1;
}

int ProfileMinimum(const THeaderProfile& p, int nFrom, int nTo)
{
    if (nFrom >= nTo)
        return p[nFrom];
    int least = p[nFrom];
    for (int i = nFrom + 1; i < nTo; ++i)
        least = std::min(least, p[i]);
    return least;
}

int CountEmptyRows(const CRleImage& rle, const TShortRect& rect)
{
    const THeaderProfile rows = HeaderProfile(rle, rect, false);
    int k = 0;
    for (int i = 0; i < rows.n; ++i)
        k += rows[i] == 0 ? 1 : 0;
    return k;
}

int RowOfPosition(const TStaffLineSample& lines, int g)
{
    const int D = lines.anY[4] - lines.anY[0];
    int a = 0;
    int b = 0;
    int shift = 0;
    if (g >= 128 && g <= 136) {
        a = (137 - g) / 2;
        b = (136 - g) / 2;
    } else if (g > 136) {
        a = (145 - g) / 2;
        b = (144 - g) / 2;
        shift = -D;
    } else {
        a = (129 - g) / 2;
        b = (128 - g) / 2;
        shift = D;
    }
    a = std::clamp(a, 0, 4);
    b = std::clamp(b, 0, 4);
    return (lines.anY[a] + lines.anY[b]) / 2 + shift;
}

} // namespace qm
