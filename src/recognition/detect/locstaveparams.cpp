#include "recognition/detect/locstaveparams.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/locexc.h"

#include <algorithm>
#include <cmath>

namespace qm {

void TRunningMean::Add(int value, int w)
{
    nCount += w;
    nSum += w * value;
    nMean = (nCount / 2 + nSum) / nCount;
}

void TLocStaveParams::Clear()
{
    valid = 0;
    trace = nullptr;
    pageSize = nullptr;
    traceBuffers = nullptr;
    inkMemo = nullptr;
    stemWidth = 0;
    nSolidHeadWidth = TRunningMean {};
    nHollowHeadWidth = TRunningMean {};
    beamThickness = TRunningMean {};
}

int TLocStaveParams::LineSpacing() const
{
    return trace ? (trace->nSpacing & 0xFFFF) : 0;
}

void TLocStaveParams::Setup(const TStaffTrace* pTrace, const TBilevelBitmapInfo* pPageSize, int nFilledSeed,
    int nHollowSeed, int nLineProfile)
{
    const int n = pTrace ? pTrace->nSamples : 0;
    int h = 4 * nFilledSeed;
    if (n > 0) {
        const TStaffLineSample& s = pTrace->aSample[std::min(n, kMaxStaffSamples) / 2];
        const int c = std::clamp(s.nLines, 1, kMaxStaffLines);
        h = s.anY[c - 1] - s.anY[0];
        if (c <= 3)
            h += 2 * s.nTag;
    }
    const int S = pTrace ? (pTrace->nSpacing & 0xFFFF) : 0;
    // A spacing below 2 or a zero staff height would divide by zero in every position query of the
    // stave; such a trace is refused here rather than taken.
    if (pTrace && (S < 2 || h == 0))
        throw CLocExc_BadStaveParams();

    valid = 1;
    trace = pTrace;
    pageSize = pPageSize;
    staffHeight = h;

    int seed = 0;
    if (pTrace) {
        const int N = pTrace->aSample[0].nLines;
        const int P = nLineProfile;
        if (N < 3) {
            const int f = (3 * std::max(P, 2 * S / 5) + 2) / 5;
            const int g = (S + 1) / 2;
            seed = (g + f + 2) / 2;
        } else {
            const int k = (h + N) / (2 * N);
            const int f = (3 * std::max(P, k) + 2) / 5;
            const int g = (h - 1 + N) / (2 * N - 2);
            seed = (g + f + 2) / 2;
        }
    }
    nSolidHeadWidth.Seed(nFilledSeed);
    nHollowHeadWidth.Seed(nHollowSeed);
    beamThickness.Seed(seed);
    slope = 0.0;

    if (!pTrace || n < 2)
        throw CLocExc_BadStaveParamsCut();
    const TStaffLineSample& first = pTrace->aSample[0];
    const TStaffLineSample& last = pTrace->LastSample();
    if (first.nX < last.nX)
        slope = double(last.anY[0] - first.anY[0]) / double(last.nX - first.nX);
    lineProfile = nLineProfile;
}

void TLocStaveParams::AddBeamThickness(int t, int n)
{
    const int w = std::max(4 - n, 0);
    if (w == 0)
        return;
    beamThickness.Add(t, w);
}

CPoint TLocStaveParams::GetStartPoint() const
{
    if (!trace || trace->nSamples < 2)
        throw CLocExc_BadStaveParamsCut();
    return CPoint(trace->aSample[0].nX, trace->aSample[0].anY[0]);
}

void TLocStaveParams::ClampRect(CRect& rect) const
{
    if (!pageSize)
        return;
    const int w = pageSize->nWidth;
    const int h = pageSize->nHeight;
    rect.left = std::clamp(int(rect.left), 0, std::max(w - 1, 0));
    rect.right = std::clamp(int(rect.right), 0, std::max(w - 1, 0));
    rect.top = std::clamp(int(rect.top), 0, std::max(h - 1, 0));
    rect.bottom = std::clamp(int(rect.bottom), 0, std::max(h - 1, 0));
}

int TLocStaveParams::ProfileRatio() const
{
    if (!trace)
        return 0;
    const int divisor = trace->aSample[0].nLines * LineSpacing();
    return divisor > 0 ? lineProfile * 1000 / divisor : 0;
}

CSize TLocStaveParams::GetHeadBox(const TStaffLineSample& sample) const
{
    const int width = nSolidHeadWidth.nMean * 9 / 8;
    const int lines = std::clamp(sample.nLines, 0, kMaxStaffLines);
    const int height
        = lines >= 2 ? (sample.anY[lines - 1] - sample.anY[0] + 2) / (lines - 1) - 2 : sample.nTag - 2;
    return CSize(width, height);
}

int TLocStaveParams::GetStaffPosition(const CRect& rect) const
{
    const int x = (rect.left + rect.right) / 2;
    const int y = (rect.top + rect.bottom) / 2;
    TStaffLineSample lines {};
    lines.nX = x;
    lines.nLines = 5;
    if (trace)
        InterpolateStaffLines(lines, *trace);
    const int c = std::clamp(lines.nLines, 1, kMaxStaffLines);
    const int base = 132 - c;
    const int top = lines.anY[0];
    const int bottom = lines.anY[c - 1];
    // Half a space as the lines at this column are spaced: the trace's spacing is the most frequent
    // whole-pixel distance (20 for lines 20.75 apart), which drifts a position a few spaces out.
    const float f
        = c > 1 && bottom > top ? float(bottom - top) / float(2 * (c - 1)) : float(LineSpacing()) * 0.5f;
    const float fy = float(y);
    // Above and below the staff, a position reaches half of f each way from its own height, so a
    // head engraved on its position and read a pixel off still keeps it.
    if (fy < float(top) - f)
        return c + 131 + int((float(top) - fy + f / 2.0f) / f);
    if (fy > float(bottom) + f)
        return base - int((fy - float(bottom) - f + f / 2.0f) / f);
    // The walk starts from the middle of the space below the bottom line: measured from the line
    // itself, that space could never win and a head in it would read as on the bottom line.
    float d = std::fabs(fy - float(bottom) - f);
    int r = base;
    for (int i = c - 1; i >= 0; --i) {
        const float m = std::fabs(fy - float(lines.anY[i]));
        if (d < m)
            return r;
        d = std::fabs(fy - float(lines.anY[i]) + f);
        if (m < d)
            return r + 1;
        r += 2;
    }
    return r;
}

std::int16_t* GetStaveTraceBuffer(const TLocStaveParams& params, int k)
{
    if (!params.traceBuffers)
        throw CLocExc_BadStaveParamsTrBuf();
    if (k < 0 || k >= TLocStaveParams::kTraceBuffers)
        throw CLocExc_BadStaveParamsTrBufNum(k);
    return params.traceBuffers[k];
}

void HeadWidthSeeds(const TStaffTrace& trace, int& nFilled, int& nHollow)
{
    const TStaffLineSample& s = trace.aSample[0];
    if (s.nLines > 2) {
        const int d = s.anY[std::min(s.nLines, kMaxStaffLines) - 1] - s.anY[0];
        nFilled = std::uint8_t((d + 2) / 4 + (d + 16) / 32);
        nHollow = std::uint8_t((d + 2) / 4 + (d + 8) / 16);
    } else {
        const int S = trace.nSpacing & 0xFFFF;
        nFilled = std::uint8_t(S + (S + 1) / 2);
        nHollow = std::uint8_t(S + (S + 2) / 4);
    }
}

} // namespace qm
