#include "recognition/detect/headerprofiles.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"

#include <algorithm>

namespace qm {

THeaderProfile HeaderProfile(const CRleImage& rle, int l, int t, int r, int b, bool bColumns)
{
    THeaderProfile p;
    l = std::max(l, 0);
    t = std::max(t, 0);
    r = std::min(r, rle.GetWidth());
    b = std::min(b, rle.GetHeight());
    if (l >= r || t >= b)
        return p;
    p.rect.Set(l, t, r, b);
    p.n = bColumns ? r - l : b - t;
    p.v.assign(std::size_t(p.n) + 1, 0);
    if (bColumns)
        rle.ColumnProfile(p.rect, p.nMin, p.nMax, p.nMean, p.v.data(), rle.m_pColumns);
    else
        rle.RowProfile(p.rect, p.nMin, p.nMax, p.nMean, p.v.data(), rle.m_pRows);
    return p;
}

int FirstPeakIndex(const THeaderProfile& p, int nTarget, int nTolerance)
{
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

int CountEmptyEntries(const THeaderProfile& p)
{
    int k = 0;
    for (int i = 0; i < p.n; ++i)
        k += p[i] == 0 ? 1 : 0;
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
