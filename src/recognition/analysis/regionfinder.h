// CRegionFinder: the connected region of equal pixel value around a seed pixel of an 8-bit
// image, grown run by run (horizontal runs joined 8-connectedly between neighbouring rows) inside
// a clip window, optionally abandoned as soon as it outgrows a size limit. The growth walks a
// queue of runs, never recursion, so a page-wide region costs no stack.
#pragma once

#include "framework/core/shortrect.h"

#include <cstdint>
#include <vector>

namespace qm {

class CRegionFinder
{
public:
    // Both ends inclusive.
    struct TRun
    {
        int left;
        int right;
    };

    // The image is borrowed: nStride bytes per row, nHeight rows.
    CRegionFinder(const std::uint8_t* pPixels, int nStride, int nHeight);

    // {0, 0} = no limit.
    void SetSizeLimit(int nMaxWidth, int nMaxHeight);

    // The bounding box {x, y, w, h} of the region holding the seed, cut to the clip window (the
    // whole image without one); all zero when the size limit was exceeded or the seed lies
    // outside the window.
    TRectXYWH FindRegion(int x, int y, const TRectXYWH* pClip = nullptr);
    // The run of pixels equal to pixel (x, y) around x on row y, within the window's columns.
    TRun GetRun(int x, int y) const;
    // The runs of row (row of run + nOffset) that touch the run 8-connectedly, hold the seed's
    // value and are not taken yet.
    void FindRunsInRow(int nRow, const TRun& run, int nOffset, std::vector<TRun>& out) const;
    void AddRun(int nRow, const TRun& run);

private:
    bool IsTaken(int nRow, int x) const;

    const std::uint8_t* m_pPixels;
    int m_nStride;
    int m_nHeight;
    std::uint8_t m_value = 0;
    int m_nMaxWidth = 0;
    int m_nMaxHeight = 0;
    TRectXYWH m_clip {};
    std::vector<std::vector<TRun>> m_rowRuns;
    struct TQueued
    {
        int row;
        TRun run;
    };
    std::vector<TQueued> m_queue;
};

} // namespace qm
