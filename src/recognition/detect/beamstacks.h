// Beams stacked at a stem end, counted in the page's columns beside the stem with the beam
// thickness and beam pitch (thickness plus gap) that the page's own beams show. Engravers differ
// in both, so no fixed ratio to the staff space is assumed.
#pragma once

#include <vector>

namespace qm {

class CRleImage;

// One side of a beamed stem end.
struct TBeamSide
{
    int nEdge = 0; // the column just beyond the stem on that side
    int nStep = 1; // -1 for the left side, 1 for the right
    int nReach = 0; // columns looked at beyond the edge
    int nOuterRow = 0; // the beams' outer edge at the edge column
    int nInward = 1; // 1: the beams stack downward (a stem's top end), -1 upward
    int nLimitRow = 0; // the first row, inward, that no beam reaches (the heads begin there)
    double dSlope = 0.0; // rows per column
};

struct TBeamStackGeometry
{
    int nThickness = 0;
    int nPitch = 0; // from one beam's outer edge to the next one's
    int nSamples = 0; // columns the figures were measured in; 0 for the fallback
};

// The thickness and pitch of the beams beside the given sides: the medians over the columns that
// show two separate runs of about equal length where the beams are; the fallback where fewer than
// a handful of columns do.
TBeamStackGeometry MeasureBeamStacks(
    const CRleImage& rle, const std::vector<TBeamSide>& sides, const TBeamStackGeometry& fallback);

// The beams counted in one column: the run met at the outer edge seats the first beam, then each
// slot a pitch further inward that is mostly ink adds one. 0 when no beam is at the outer edge.
int CountBeamsInColumn(const CRleImage& rle, int x, int nOuterRow, int nInward, int nLimitRow,
    const TBeamStackGeometry& geometry);

// The count most columns beside the stem give (the smaller on a tie), at most the smaller that
// the two columns nearest the stem give where they find a beam; 0 when fewer than three columns
// find a beam.
int CountBeamsAtSide(const CRleImage& rle, const TBeamSide& side, const TBeamStackGeometry& geometry);

// The gap between two neighbouring stems of one beam, at their beamed ends.
struct TBeamGap
{
    int nFirst = 0; // the first column right of the left stem
    int nEnd = 0; // the right stem's first column
    int nOuterRow = 0; // the beams' outer edge at nFirst
    int nInward = 1;
    int nLimitRow = 0;
    double dSlope = 0.0;
};

// The count both stems should give the gap when the left stem's right side counts nLeft beams and
// the right stem's left side nRight: the larger where the gap's middle and its columns next to the
// smaller side's stem both show it (the smaller side missed a beam), otherwise 0 (keep both). A
// stub that only one stem carries, however long, stops short of the other stem.
int AgreedGapBeams(
    const CRleImage& rle, const TBeamGap& gap, int nLeft, int nRight, const TBeamStackGeometry& geometry);

} // namespace qm
