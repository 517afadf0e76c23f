// The stave parameters: a stave's staff geometry (its trace, height and slope) and the running
// size estimates the detectors use as units (stem width, filled and hollow head widths, beam
// thickness), with the stave's work buffers.
#pragma once

#include "framework/core/rect.h"

#include <cstdint>

namespace qm {

class TColumnInkMemo;

struct TBilevelBitmapInfo;
struct TStaffLineSample;
struct TStaffTrace;

struct TRunningMean
{
    int nMean = 0;
    int nCount = 0; // or weight
    int nSum = 0; // or weighted sum

    void Seed(int value)
    {
        nMean = value;
        nCount = 1;
        nSum = value;
    }
    // One sample of weight w: the rounded mean of everything added.
    void Add(int value, int w = 1);
};

struct TLocStaveParams
{
    static constexpr int kTraceBuffers = 11;
    // Entries each work buffer holds unless its owner says otherwise.
    static constexpr int kTraceBufferLength = 4096;
    // Profile ratios in per mille of the line count × spacing.
    static constexpr int kDenseProfile = 230;
    static constexpr int kSparseProfile = 110;

    // Not set up: no trace, page size or buffers, the means zero.
    void Clear();
    // Set up from the trace with the two head-width seeds and the measured line-profile value.
    // CLocExc_BadStaveParamsCut for a trace of fewer than 2 samples (after everything but the
    // slope and the profile value is set). Also refuses a spacing below 2 and a zero staff height
    // with CLocExc_BadStaveParams: every position query divides by them.
    void Setup(const TStaffTrace* pTrace, const TBilevelBitmapInfo* pPageSize, int nFilledSeed,
        int nHollowSeed, int nLineProfile);
    void AddFilledHeadWidth(int w) { nSolidHeadWidth.Add(w); }
    void AddHollowHeadWidth(int w) { nHollowHeadWidth.Add(w); }
    // A beam line of n stacked lines counts with weight 4 - n (nothing from 4 lines on).
    void AddBeamThickness(int t, int n);
    void SetBeamThickness(int t) { beamThickness.Seed(t); }

    // (x of the first sample, top line row there); CLocExc_BadStaveParamsCut without two samples.
    CPoint GetStartPoint() const;
    // Each edge clamped into the page.
    void ClampRect(CRect& rect) const;
    // Line-profile value × 1000 / (line count × line spacing).
    int ProfileRatio() const;
    bool IsProfileDense() const { return ProfileRatio() > kDenseProfile; }
    bool IsProfileSparse() const { return ProfileRatio() < kSparseProfile; }
    // Width and height of a note head expected at the sample.
    CSize GetHeadBox(const TStaffLineSample& sample) const;
    // The staff position code of the rectangle's centre (128 bottom line, 136 top line).
    int GetStaffPosition(const CRect& rect) const;
    int LineSpacing() const;

    int valid = 0;
    const TStaffTrace* trace = nullptr;
    const TBilevelBitmapInfo* pageSize = nullptr;
    int staffHeight = 0;
    int stemWidth = 0;
    TRunningMean nSolidHeadWidth;
    TRunningMean nHollowHeadWidth;
    TRunningMean beamThickness;
    int lineProfile = 0;
    std::int16_t** traceBuffers = nullptr;
    // Column ink counts the head searches share while a stave stage lends them (null: none).
    TColumnInkMemo* inkMemo = nullptr;
    // Entries of each work buffer: every write into them is clamped to it.
    int traceBufferLength = kTraceBufferLength;
    double slope = 0.0;
};

// Work buffer k (0 .. 10) of the stave: CLocExc_BadStaveParamsTrBuf without buffers,
// CLocExc_BadStaveParamsTrBufNum(k) outside the range.
std::int16_t* GetStaveTraceBuffer(const TLocStaveParams& params, int k);

// The two head-width seeds the pipeline derives from a staff trace's first sample.
void HeadWidthSeeds(const TStaffTrace& trace, int& nFilled, int& nHollow);

} // namespace qm
