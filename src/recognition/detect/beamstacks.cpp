#include "recognition/detect/beamstacks.h"

#include "recognition/analysis/rleimage.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace qm {

namespace {

// A run of ink along a column as distances inward from the outer row: [first, last).
using TInkSpan = std::pair<int, int>;

// The ink runs of column x whose distances inward from the outer row (the outer row itself at
// distance 0) lie in [nFrom, nTo), clipped to it and in inward order.
std::vector<TInkSpan> InwardRuns(const CRleImage& rle, int x, int nOuterRow, int nInward, int nFrom, int nTo)
{
    std::vector<TInkSpan> runs;
    if (x < 0 || x >= rle.GetWidth() || nTo <= nFrom)
        return runs;
    const auto rowAt = [&](int d) { return nInward > 0 ? nOuterRow + d : nOuterRow - d; };
    const int top = std::max(std::min(rowAt(nFrom), rowAt(nTo - 1)), 0);
    const int bottom = std::min(std::max(rowAt(nFrom), rowAt(nTo - 1)) + 1, rle.GetHeight());
    for (int y = top; y < bottom;) {
        int start = y;
        int end = 0;
        const int colour = rle.GetRunInColumn(x, start, end);
        if (end <= y)
            break;
        if (colour == 0) {
            const int s = std::max(start, top);
            const int e = std::min(end, bottom);
            if (nInward > 0)
                runs.emplace_back(s - nOuterRow, e - nOuterRow);
            else
                runs.emplace_back(nOuterRow - e + 1, nOuterRow - s + 1);
        }
        y = end;
    }
    if (nInward < 0)
        std::reverse(runs.begin(), runs.end());
    return runs;
}

int Median(std::vector<int> values)
{
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

int OuterRowAt(const TBeamSide& side, int d)
{
    return side.nOuterRow + int(std::lround(side.dSlope * side.nStep * d));
}

int LimitDistance(const TBeamSide& side, int nOuterRow)
{
    return side.nInward > 0 ? side.nLimitRow - nOuterRow : nOuterRow - side.nLimitRow;
}

// A run no thicker than one beam: that beam alone, nothing merged into it.
bool IsBareBeam(int nLength, int t)
{
    return nLength <= t + std::max(1, t / 5);
}

// The first run that can hold the outermost beam: one that starts before the beam's far edge and
// reaches past a third of it, at least two thirds of a beam thick; or a run as thick as a beam
// through the outer row, which may fall deep inside its beam.
const TInkSpan* OuterBeamRun(const std::vector<TInkSpan>& runs, int t)
{
    for (const TInkSpan& run : runs) {
        if (run.first >= t)
            break;
        const int length = run.second - run.first;
        if (3 * length < 2 * t)
            continue;
        if (run.second > t / 3 || (run.first <= 0 && run.second > 0 && IsBareBeam(length, t)))
            return &run;
    }
    return nullptr;
}

// Ink in the slot [from, from + t) of the runs.
int InkInSlot(const std::vector<TInkSpan>& runs, int from, int t)
{
    int ink = 0;
    for (const TInkSpan& run : runs)
        ink += std::max(0, std::min(run.second, from + t) - std::max(run.first, from));
    return ink;
}

} // namespace

TBeamStackGeometry MeasureBeamStacks(
    const CRleImage& rle, const std::vector<TBeamSide>& sides, const TBeamStackGeometry& fallback)
{
    const int t0 = std::max(fallback.nThickness, 2);
    std::vector<int> thicknesses;
    std::vector<int> pitches;
    for (const TBeamSide& side : sides) {
        for (int d = 1; d <= side.nReach; ++d) {
            const int outer = OuterRowAt(side, d);
            const int limit = LimitDistance(side, outer);
            const std::vector<TInkSpan> runs
                = InwardRuns(rle, side.nEdge + side.nStep * d, outer, side.nInward, -t0, limit);
            const TInkSpan* pFirst = OuterBeamRun(runs, t0);
            if (!pFirst || pFirst + 1 == runs.data() + runs.size())
                continue;
            const TInkSpan& second = pFirst[1];
            const int a = pFirst->second - pFirst->first;
            const int b = second.second - second.first;
            // Two beams apart: equal runs (a staff line merged into one would make it longer),
            // the gap narrower than a beam.
            if (std::abs(a - b) > std::max(1, a / 5) || second.first - pFirst->second > a || 2 * a < t0
                || a > 2 * t0)
                continue;
            thicknesses.push_back((a + b + 1) / 2);
            pitches.push_back(second.first - pFirst->first);
        }
    }
    constexpr std::size_t kEnoughColumns = 6;
    if (thicknesses.size() < kEnoughColumns)
        return fallback;
    return { Median(thicknesses), Median(pitches), int(thicknesses.size()) };
}

int CountBeamsInColumn(const CRleImage& rle, int x, int nOuterRow, int nInward, int nLimitRow,
    const TBeamStackGeometry& geometry)
{
    const int t = geometry.nThickness;
    const int p = geometry.nPitch;
    if (t <= 0 || p < t)
        return 0;
    const int limit = nInward > 0 ? nLimitRow - nOuterRow : nOuterRow - nLimitRow;
    const std::vector<TInkSpan> runs = InwardRuns(rle, x, nOuterRow, nInward, -t, limit);
    const TInkSpan* pFirst = OuterBeamRun(runs, t);
    if (!pFirst)
        return 0;
    // The run's outer edge seats the first beam, unless a staff line merged into its outer side:
    // then its inner part does; both seats are tried. No beam of the stem lies beyond its end: a
    // seat more than half a beam outward is ink on the beam's outer side (a tuplet number, a slur),
    // and the beam sits at the outer row.
    const int length = pFirst->second - pFirst->first;
    const int beamsInRun = std::max(1, int(std::lround(double(length - t) / p)) + 1);
    // A run as thick as one beam is that beam alone, wherever the outer row fell in it.
    const bool bare = IsBareBeam(length, t);
    const auto inside = [t, bare](int seat) { return seat < -t / 2 && !bare ? 0 : seat; };
    const int seats[2] = { inside(pFirst->first), inside(pFirst->second - ((beamsInRun - 1) * p + t)) };
    int best = 0;
    for (const int seat : seats) {
        int count = 1;
        for (int k = 1; k < 8; ++k) {
            const int from = seat + k * p;
            if (from + t > limit || 3 * InkInSlot(runs, from, t) < 2 * t)
                break;
            ++count;
        }
        best = std::max(best, count);
    }
    return best;
}

int CountBeamsAtSide(const CRleImage& rle, const TBeamSide& side, const TBeamStackGeometry& geometry)
{
    // The stem's own beams reach it; a neighbour's stub ending short of the stem shows only further
    // out, so the columns next to the stem bound the count. Where stems stand close, a stub a head
    // wide ends two or three columns from the next stem: the fewer beams either of the two nearest
    // columns shows bounds it (a column without any beam there is a flaw, not a bound).
    constexpr int kNearColumns = 2;
    std::map<int, int> votes;
    int voters = 0;
    int nearest = 0;
    for (int d = 1; d <= side.nReach; ++d) {
        const int outer = OuterRowAt(side, d);
        const int count = CountBeamsInColumn(
            rle, side.nEdge + side.nStep * d, outer, side.nInward, side.nLimitRow, geometry);
        if (d <= kNearColumns && count > 0)
            nearest = nearest > 0 ? std::min(nearest, count) : count;
        if (count > 0) {
            ++votes[count];
            ++voters;
        }
    }
    if (voters < 3)
        return 0;
    int best = 0;
    int most = 0;
    for (const auto& vote : votes) {
        if (vote.second > most) {
            best = vote.first;
            most = vote.second;
        }
    }
    return nearest > 0 ? std::min(best, nearest) : best;
}

namespace {

// The gap's columns from nFrom to nTo twentieths of its width.
TBeamSide GapBand(const TBeamGap& gap, int nFrom, int nTo)
{
    const int width = gap.nEnd - gap.nFirst;
    const int from = nFrom * width / 20;
    TBeamSide side;
    side.nEdge = gap.nFirst + from - 1;
    side.nStep = 1;
    side.nReach = std::max(0, nTo * width / 20 - from);
    side.nOuterRow = gap.nOuterRow + int(std::lround(gap.dSlope * (from - 1)));
    side.nInward = gap.nInward;
    side.nLimitRow = gap.nLimitRow;
    side.dSlope = gap.dSlope;
    return side;
}

// The few columns of the gap next to one of its stems, looked at from that stem outward.
TBeamSide BesideStemBand(const TBeamGap& gap, bool bLeftStem)
{
    constexpr int kColumns = 4;
    const int width = gap.nEnd - gap.nFirst;
    TBeamSide side;
    side.nEdge = bLeftStem ? gap.nFirst - 1 : gap.nEnd;
    side.nStep = bLeftStem ? 1 : -1;
    side.nReach = std::min(kColumns, width / 2);
    side.nOuterRow = gap.nOuterRow + int(std::lround(gap.dSlope * (side.nEdge - gap.nFirst)));
    side.nInward = gap.nInward;
    side.nLimitRow = gap.nLimitRow;
    side.dSlope = gap.dSlope;
    return side;
}

} // namespace

int AgreedGapBeams(
    const CRleImage& rle, const TBeamGap& gap, int nLeft, int nRight, const TBeamStackGeometry& geometry)
{
    if (nLeft == nRight || nLeft == 0 || nRight == 0)
        return 0;
    const int most = std::max(nLeft, nRight);
    const TBeamSide middle = GapBand(gap, 8, 12);
    const TBeamSide near = BesideStemBand(gap, nLeft < nRight);
    if (middle.nReach < 3 || near.nReach < 3 || CountBeamsAtSide(rle, middle, geometry) < most
        || CountBeamsAtSide(rle, near, geometry) < most)
        return 0;
    return most;
}

} // namespace qm
