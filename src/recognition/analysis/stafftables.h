// The staves of a page: traces of up to nine line samples each, held in the page's staff-parameter
// table, and the geometry questions asked of them (where line k or staff position p lies at a
// column, which position is nearest to a row). Staff positions count half spaces from the top line
// (position 2k is line k, positions below the top line are positive).
#pragma once

#include <cstdint>

namespace qm {

constexpr int kMaxStaffLines = 12;
constexpr int kMaxStaffSamples = 9;
constexpr int kMaxStaves = 36;

struct TStaffLineSample
{
    std::int32_t nX; // column of the sample
    std::int32_t nLines; // lines held, top line first
    std::int32_t anY[kMaxStaffLines];
    std::int32_t nTag; // extra extent of a staff with fewer than 4 lines

    // The y of line k of any integer index: outside the staff the line pattern repeats by whole
    // staff heights.
    int GetLineY(int k) const;
    int GetPositionY(int p) const;
    // The nearest staff position to y; the lower position on a tie; 0 when lines 0 and 1 coincide.
    int GetNearestPosition(int y) const;
};
static_assert(sizeof(TStaffLineSample) == 15 * 4, "a line sample is fifteen 32-bit values");

// Left-end flags (nLeftFlags) and right-end flags (nRightFlags).
enum : std::int32_t {
    STAFF_END_STROKE = 2, // left: a tall stroke stands at the end; right: closed by a barline
    STAFF_JOINED_NEXT = 4,
    STAFF_JOINED_PREVIOUS = 8,
    STAFF_RIGHT_GROUP = 0x10,
};

// Split flags (nSplitFlags).
enum : std::int32_t {
    STAFF_SPLIT_LEFT = 1,
    STAFF_SPLIT_LEFT_FIRST = 2,
    STAFF_SPLIT_LEFT_LAST = 4,
    STAFF_SPLIT_RIGHT = 0x10,
    STAFF_SPLIT_RIGHT_FIRST = 0x20,
    STAFF_SPLIT_RIGHT_LAST = 0x40,
};

struct TStaffTrace
{
    std::int32_t nLeftFlags;
    std::int32_t nRightFlags;
    std::int32_t nBarFlags;
    std::int32_t nBraceFlags;
    std::int32_t nLeftKind;
    std::int32_t nBraceFlags2; // 4 / 8: braced with the staff below / above, gap included
    std::int32_t nBarWork; // per-staff bar analysis
    std::int32_t nLineThickness; // summed thickness of the lines (per-staff bar analysis)
    std::int32_t nSpacing; // staff space in pixels (low 16 bits)
    // One word under two names: the first pass stores the rise (top line y at the last sample minus
    // at the first), the bar pass replaces it by the run per rise. Both members are the same type,
    // so reading either reads the word as it was last written.
    union {
        std::int32_t nRise;
        std::int32_t nRunPerRise;
    };
    std::int32_t nFirstX;
    std::int32_t nLastX;
    std::int32_t nShiftLeft;
    std::int32_t nShiftRight;
    std::int32_t nSkewMode;
    std::int32_t anRightWork[2]; // cleared by the right-end finder
    std::int32_t nRightBarX; // where the closing stroke was found; 0 for none
    std::int32_t nRightEndX;
    std::int32_t nSamples; // samples in use, 1 to 9
    std::int32_t nSplitFlags;
    std::int32_t anFree[2];
    std::int32_t bFoundLate; // added by the late staff finder
    TStaffLineSample aSample[kMaxStaffSamples]; // strictly increasing nX

    // The sample count kept within 1 .. 9.
    int SampleCount() const;
    TStaffLineSample& LastSample() { return aSample[SampleCount() - 1]; }
    const TStaffLineSample& LastSample() const { return aSample[SampleCount() - 1]; }
    // The top and bottom line rows of a sample.
    static int TopLineY(const TStaffLineSample& s) { return s.anY[0]; }
    static int BottomLineY(const TStaffLineSample& s);
};
static_assert(sizeof(TStaffTrace) == 159 * 4, "a staff trace is 159 32-bit values");

bool operator==(const TStaffTrace& a, const TStaffTrace& b);
inline bool operator!=(const TStaffTrace& a, const TStaffTrace& b)
{
    return !(a == b);
}

struct TStaffParamTable
{
    std::int32_t nStaves; // traces in use, top to bottom
    std::int32_t nPrevious;
    std::int32_t nCurrent;
    std::int32_t nNext;
    std::int32_t nSkew; // cotangent of the page's skew angle, 0 when level
    std::int32_t nFree;
    TStaffTrace* pCurrent;
    TStaffTrace aStaff[kMaxStaves];

    // Staff i, or null outside 0 .. 35.
    TStaffTrace* GetStaff(int i) { return (i >= 0 && i < kMaxStaves) ? &aStaff[i] : nullptr; }
    const TStaffTrace* GetStaff(int i) const { return (i >= 0 && i < kMaxStaves) ? &aStaff[i] : nullptr; }
    int StaffCount() const { return nStaves < 0 ? 0 : (nStaves > kMaxStaves ? kMaxStaves : nStaves); }
    // Makes staff i current (nCurrent and pCurrent); false outside the table.
    bool SetCurrent(int i);
    // Makes staff d current with its neighbours: the previous and next staves passing over
    // late-found staves and over the other parts of a split staff (-1 outside the table).
    void SetCurrentWithNeighbours(int d);
};

// Fills the sample with the trace's lines at the sample's nX: 1 when it interpolated between two
// samples, 0 when it copied the first or the last sample (nX included).
int InterpolateStaffLines(TStaffLineSample& sample, const TStaffTrace& trace);
// The same on the current staff of the table the pointer slot points to; 0 without a table.
int InterpolateCurrentStaff(TStaffParamTable* const* ppTable, TStaffLineSample& sample);

} // namespace qm
