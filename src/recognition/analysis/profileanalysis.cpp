// Fits, histograms and threshold searches over profiles; they read no encoding.
#include "recognition/analysis/rleimage.h"

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

// The number of points of a fit: the first zero entry among 1 .. count - 1, or the count.
int ProfileFitPoints(const std::int16_t* pProfile, int nCount)
{
    for (int i = 1; i < nCount; ++i) {
        if (pProfile[i] == 0)
            return i;
    }
    return nCount;
}

} // namespace

int CRleImage::FitLine(
    const std::int16_t* pProfile, int nCount, float& slope, float& intercept, float& mse) const
{
    if (!pProfile || nCount <= 0)
        return 0;
    const int n = ProfileFitPoints(pProfile, nCount);
    if (n < std::max(nCount >> 2, 2 * GetUnit()))
        return 0;
    float si = 0;
    float sv = 0;
    float sii = 0;
    float siv = 0;
    for (int i = 1; i < n; ++i) {
        const float v = pProfile[i];
        si += float(i);
        sv += v;
        sii += float(i) * float(i);
        siv += float(i) * v;
    }
    const float d = float(n) * sii - si * si;
    if (std::fabs(d) < 1e-10f)
        return 0;
    slope = (float(n) * siv - sv * si) / d;
    intercept = (sv * sii - siv * si) / d;
    float sum = 0;
    for (int i = 1; i < n; ++i) {
        const float r = float(pProfile[i]) - (slope * float(i) + intercept);
        sum += r * r;
    }
    mse = sum / float(n);
    return n;
}

int CRleImage::FitParabola(
    const std::int16_t* pProfile, int nCount, float& a, float& b, float& c, float& mse) const
{
    if (!pProfile || nCount <= 0)
        return 0;
    const int n = nCount < 2 ? 1 : ProfileFitPoints(pProfile, nCount);
    if (n < std::max(nCount >> 2, 2 * GetUnit()))
        return 0;
    double s1 = 0, s2 = 0, s3 = 0, s4 = 0, sv = 0, s1v = 0, s2v = 0;
    for (int i = 1; i < n; ++i) {
        const double x = i;
        const double v = pProfile[i];
        s1 += x;
        s2 += x * x;
        s3 += x * x * x;
        s4 += x * x * x * x;
        sv += v;
        s1v += x * v;
        s2v += x * x * v;
    }
    const double N = n;
    // | s4 s3 s2 | |a|   |s2v|
    // | s3 s2 s1 | |b| = |s1v|
    // | s2 s1 N  | |c|   |sv |
    auto det3 = [](double a11, double a12, double a13, double a21, double a22, double a23, double a31,
                    double a32, double a33) {
        return a11 * (a22 * a33 - a23 * a32) - a12 * (a21 * a33 - a23 * a31) + a13 * (a21 * a32 - a22 * a31);
    };
    const double d = det3(s4, s3, s2, s3, s2, s1, s2, s1, N);
    if (std::fabs(d) < 1e-10)
        return 0;
    a = float(det3(s2v, s3, s2, s1v, s2, s1, sv, s1, N) / d);
    b = float(det3(s4, s2v, s2, s3, s1v, s1, s2, sv, N) / d);
    c = float(det3(s4, s3, s2v, s3, s2, s1v, s2, s1, sv) / d);
    double sum = 0;
    for (int i = 1; i < n; ++i) {
        const double r = pProfile[i] - (double(a) * i * i + double(b) * i + double(c));
        sum += r * r;
    }
    mse = float(sum / N);
    return n;
}

int CRleImage::ProfileHistogram(
    const TShortRect& rect, const std::int16_t* pProfile, std::int16_t* pTable, int nTableWords)
{
    if (!pTable || nTableWords < 8)
        return 0;
    const int d = rect.bottom - rect.top;
    std::fill(pTable, pTable + std::clamp(d + 9, 8, nTableWords), std::int16_t(0));
    pTable[0] = rect.left;
    pTable[1] = rect.top;
    pTable[2] = rect.right;
    pTable[3] = rect.bottom;
    if (pProfile) {
        for (int i = 0; i < rect.right - rect.left; ++i) {
            const int bin = 8 + pProfile[i];
            if (pProfile[i] >= 0 && bin < nTableWords)
                pTable[bin] = std::int16_t(pTable[bin] + 1);
        }
    }
    if (d < 3 || d > 32759)
        return 0;
    int best = 0;
    for (int w = 10; w <= d + 7 && w < nTableWords; ++w)
        best = std::max<int>(best, pTable[w]);
    return best;
}

int CRleImage::FindProfilePeak(const std::int16_t* pTable, int nTableWords)
{
    if (!pTable || nTableWords < 8)
        return 0;
    const int a = pTable[6];
    const int m = pTable[7];
    const int height = std::max(pTable[3] - pTable[1], 0);
    const int bound = std::min(height + 8, nTableWords);
    const int stopAt = a + (a >> 2) + 8;
    int e = 4095;
    int level = m - (m >> 2);
    int lastCandidate = -1;
    // Each try lowers the level by m >> 3; when that is 0 the level never changes and a
    // candidate found twice would be found forever, so the loop ends there.
    for (int tries = 0; e > stopAt && tries < 8192; ++tries) {
        if (level < (m >> 1))
            break;
        level -= m >> 3;
        int newE = e;
        int candidate = -1;
        int i = 10;
        while (i < bound && pTable[i] <= level)
            ++i;
        if (i < bound && i + 1 < bound) {
            candidate = i + 1;
            int value = pTable[i + 1];
            for (int j = i + 2; j < bound && pTable[j] > level; ++j) {
                if (pTable[j] > value) {
                    candidate = j;
                    value = pTable[j];
                }
            }
            newE = candidate;
        }
        e = (newE == e) ? e - 1 : newE;
        if ((m >> 3) == 0 && candidate >= 0 && candidate == lastCandidate)
            break;
        lastCandidate = candidate;
    }
    // Callers store the result as a staff's line thickness: a try that found no candidate would
    // leave e near 4095, a thickness thousands of rows tall, so the count stays within the band.
    return std::clamp(e - 8, 0, height);
}

int CRleImage::CumulativeHistogram(
    const TShortRect& rect, int nFirst, int nLimit, const std::int16_t* pProfile, std::int16_t* pOutput)
{
    const int d = rect.bottom - rect.top;
    if (!pProfile || !pOutput || d <= 0)
        return 0;
    std::fill(pOutput, pOutput + d, std::int16_t(0));
    const int last = std::min<int>(nLimit, rect.right);
    for (int x = std::max<int>(nFirst, rect.left); x < last; ++x) {
        const int v = pProfile[x - rect.left];
        if (v >= 0)
            ++pOutput[std::min(v, d - 1)];
    }
    for (int k = d - 2; k >= 0; --k)
        pOutput[k] = std::int16_t(pOutput[k] + pOutput[k + 1]);
    return 0;
}

int CRleImage::LastIndexAtLeast(int nThreshold, const TShortRect& rect, const std::int16_t* pProfile)
{
    for (int x = rect.right - 1; pProfile && x >= rect.left; --x) {
        if (pProfile[x - rect.left] >= nThreshold)
            return x;
    }
    return rect.left - 1;
}

int CRleImage::LastIndexBelow(int nThreshold, const TShortRect& rect, const std::int16_t* pProfile)
{
    for (int x = rect.right - 1; pProfile && x >= rect.left; --x) {
        if (pProfile[x - rect.left] < nThreshold)
            return x;
    }
    return rect.left - 1;
}

void InterpolateNegativeEntries(std::int16_t* seq, int n)
{
    int i = 0;
    while (i < n) {
        if (seq[i] >= 0) {
            ++i;
            continue;
        }
        const int firstNeg = i;
        const int d = firstNeg > 0 ? firstNeg - 1 : 0;
        const int f = firstNeg > 0 ? seq[d] : 0;
        int c = firstNeg;
        while (c < n && seq[c] < 0)
            ++c;
        int e = 0;
        if (c < n) {
            e = seq[c];
        } else {
            c = firstNeg + 1;
            e = 0;
        }
        for (int k = firstNeg; k < n && seq[k] < 0; ++k)
            seq[k] = std::int16_t(c == d ? f : f + (e - f) * (k - d) / (c - d));
        // The line of a trailing stretch would fall below 0 after its target; those entries are
        // taken again as a stretch from 0 to 0, so an edge never lies left of the page.
        i = firstNeg + 1;
    }
}

} // namespace qm
