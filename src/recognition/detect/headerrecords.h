// Records of the header and measure passes of a page: the header rectangles and codes of every
// staff at a header column, the bands around a staff or measure, the column-run lists and the
// measure strokes' work lists.
#pragma once

#include "framework/core/shortrect.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace qm {

struct TStaffTrace;

// Per staff: slot 0 the clef (or the start of the staff), slots 1 .. 8 the key signature's
// accidentals in order; slot 8 also keeps the header's end (the time signature's rectangle, or a
// zero-width marker).
struct TStaffHeaderRects
{
    TShortRect a[9] {};
};

// The header records of one column (the staff starts, or one barline position), per page-wide
// staff number. Key codes: the count in the low byte with 0x100 for sharps or 0x200 for flats, a
// negative count for cancelling naturals alone. Time codes: 0 none, 2 alla breve, 4 common time,
// else numerator × 256 + denominator.
struct THeaderColumn
{
    std::vector<std::int16_t> clefs;
    std::vector<std::int16_t> keys;
    std::vector<std::int16_t> times;
    std::vector<TStaffHeaderRects> rects;

    explicit THeaderColumn(int nStaves = 0) { Resize(nStaves); }
    void Resize(int nStaves)
    {
        const std::size_t n = std::size_t(nStaves < 0 ? 0 : nStaves);
        clefs.assign(n, 0);
        keys.assign(n, 0);
        times.assign(n, 0);
        rects.assign(n, TStaffHeaderRects {});
    }
    int StaffCount() const { return int(clefs.size()); }
};

enum : int {
    KEY_SHARPS = 0x100,
    KEY_FLATS = 0x200,
    TIME_ALLA_BREVE = 2,
    TIME_COMMON = 4,
};

// The per-system vote over the staves' time codes: the winning numerator, denominator and single
// sign, and whether the single signs decide. True when the vote accepts a signature.
struct TTimeVote
{
    int nNumerator = 0;
    int nDenominator = 0;
    int nSingle = 0;
    bool bSingle = false;
};
bool VoteTimeSignature(const std::int16_t* pCodes, int n, TTimeVote& vote);

// Whether a pair of figures read after a barline inside a staff (time code pair, box) stands where
// a signature there does: starting within 3 staff spaces of the header's end (the barline, or the
// key change after it) and at most 3 spaces wide for each figure of its longer number. A pair
// read further on or wider is a cluster of notes. Single signs (C, crossed C) always pass.
bool FitsAfterBarline(int code, const TShortRect& sign, int headerEnd, int space);

// The previous, current and next staff of the page (the outer two null when absent).
struct TNeighbourStaves
{
    TStaffTrace* pPrevious = nullptr;
    TStaffTrace* pCurrent = nullptr;
    TStaffTrace* pNext = nullptr;
};

// The header end, the bands above, on and below a staff or measure.
struct TMeasureBands
{
    TShortRect header {};
    TShortRect above {};
    TShortRect staff {};
    TShortRect below {};
};

// Shorts: [0] the end index, [1] where the current staff's or measure's entries begin, entries of
// four shorts from index 4. Collection stops at kColumnRunListEnd; the storage ends a few shorts
// beyond it.
constexpr int kColumnRunListEnd = 1000;
struct TColumnRunList
{
    std::int16_t a[kColumnRunListEnd + 8] {};

    TColumnRunList() { Reset(); }
    void Reset()
    {
        std::fill(std::begin(a), std::end(a), std::int16_t(0));
        a[0] = a[1] = 4;
    }
    int End() const { return a[0]; }
    int Start() const { return a[1]; }
    // Entries from the segment start to the end.
    int SegmentCount() const { return (a[0] - a[1]) / 4; }
    int Count() const { return (a[0] - 4) / 4; }
    std::int16_t* Entry(int index) { return a + index; }
    const std::int16_t* Entry(int index) const { return a + index; }
    // Appends an entry while the end index is below the collection limit.
    bool Append(int v0, int v1, int v2, int v3)
    {
        if (a[0] >= kColumnRunListEnd)
            return false;
        std::int16_t* e = a + a[0];
        e[0] = std::int16_t(v0);
        e[1] = std::int16_t(v1);
        e[2] = std::int16_t(v2);
        e[3] = std::int16_t(v3);
        a[0] = std::int16_t(a[0] + 4);
        return true;
    }
    // Inserts before index i; false (nothing changes) when the list is at its limit.
    bool InsertAt(int i, int v0, int v1, int v2, int v3);
    void RemoveAt(int i);
};

// The measure stroke pass's lists: the strokes of the measures, the runs of the three bands, and
// objects whose ink is taken out of the bands (upper: with everything above them, lower: with
// everything below).
struct TMeasureStrokeWork
{
    TColumnRunList measure;
    TColumnRunList above;
    TColumnRunList staff;
    TColumnRunList below;
    std::vector<TShortRect> upperObjects;
    std::vector<TShortRect> lowerObjects;

    void Reset()
    {
        measure.Reset();
        above.Reset();
        staff.Reset();
        below.Reset();
    }
};

} // namespace qm
