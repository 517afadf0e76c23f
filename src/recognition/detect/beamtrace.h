// Beam bands beside a stem: the least-squares line fit, the minimum beam thickness of a stave,
// slanted strips measured column by column, and the search for a further band stacked next to a
// known one. The band of a segment and its ink count are shared with the stub searches.
#pragma once

#include <cstdint>

namespace qm {

class CLocPage;
class CRleImage;
struct TLocStaveParams;
namespace prodigy {
struct TLocSegment;
}

// Ordinary least squares of samples on columns x0, x0 + step, ...; both 0 when degenerate.
void FitLine(int x0, int step, int count, const std::int16_t* pSamples, double& slope, double& intercept);
// The largest of a quarter space, (3T + 5) / 10 and half the stave's mean beam thickness.
int MinBeamThickness(const TLocStaveParams& params);
// Counts of the strip of height h starting at (x, y) and following the slope, one per column of
// the w columns (clamped to the page and to the buffer), with their minimum, maximum and mean.
void MeasureSlantedStrip(int x, int y, int w, int h, double slope, std::int16_t* pCounts, int nCapacity,
    int& nMin, int& nMax, int& nMean, const CLocPage& page);
// A band stacked beyond the known band [nNear, nFar) between columns a and b along the slope:
// 1 with the rows moved onto the new band and its end row, else 0.
int FindBeamBand(int& nNear, int& nFar, int& nEnd, int a, int b, double slope, const TLocStaveParams& params,
    const CLocPage& page);

// The ink of a segment's band (its rows below the line, thickness rows), -1 when it cannot be
// counted; the per-column counts go into trace buffer 4.
std::int32_t BandBlackCount(
    const CRleImage& rle, const prodigy::TLocSegment& band, const TLocStaveParams& params);
// How many band counts this thread has taken (for measuring the stem analysis); counters of
// their own count themselves in.
std::int64_t BandBlackCountCalls();
void NoteBandBlackCount();

// Trace buffer k of the stave and how many entries may be written into it.
std::int16_t* StaveWorkBuffer(const TLocStaveParams& params, int k, int& nCapacity);

} // namespace qm
