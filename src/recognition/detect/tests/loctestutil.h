// Located-record fixtures: a level five-line staff trace and stems with given rectangles.
#pragma once

#include "recognition/analysis/stafftables.h"
#include "recognition/detect/locstem.h"

namespace qm::test {

// Lines at top, top + spacing, ... sampled at the given columns (level unless rise is given: the
// last sample's lines lie rise rows lower).
inline TStaffTrace MakeStaffTrace(
    int top, int spacing, int x0 = 0, int x1 = 1000, int samples = 2, int rise = 0)
{
    TStaffTrace trace {};
    trace.nSpacing = spacing;
    trace.nLineThickness = 10;
    trace.nSamples = samples;
    trace.nFirstX = x0;
    trace.nLastX = x1;
    for (int s = 0; s < samples; ++s) {
        TStaffLineSample& sample = trace.aSample[s];
        sample.nX = samples > 1 ? x0 + (x1 - x0) * s / (samples - 1) : x0;
        sample.nLines = 5;
        const int shift = samples > 1 ? rise * s / (samples - 1) : 0;
        for (int k = 0; k < 5; ++k)
            sample.anY[k] = top + shift + k * spacing;
    }
    return trace;
}

inline void SetStemRect(CLocStem& stem, int left, int top, int right, int bottom)
{
    stem.m_stem = CRect(left, top, right, bottom);
    stem.m_headUnion = stem.m_stem;
}

} // namespace qm::test
