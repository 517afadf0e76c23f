// The bar-line pass of a page: its work memory (owned by the page context, so two recognition
// workers never share it), the column profiles its steps take, and the record it leaves behind so
// that a re-run can be compared with an earlier one.
#pragma once

#include "recognition/analysis/barentry.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace qm {

// Kinds of a bar entry (TBarEntry::nKind).
enum : int {
    BAR_UNCERTAIN = 1,
    BAR_THIN = 2,
    BAR_THICK = 4,
    BAR_OPENING = 8,
    BAR_REPEAT_DOTS = 16,
    BAR_CONNECTOR = 32,
    BAR_WIDTH_BITS = BAR_THIN | BAR_THICK,
};

// Bar flags of a staff (TStaffTrace::nBarFlags).
enum : std::int32_t {
    BARFLAG_NO_SEARCH = 2, // the staff keeps the bars traced through its system
    BARFLAG_JOINED_NEXT = 4, // connecting bars join it to the staff below
    BARFLAG_JOINED_PREVIOUS = 8, // and to the staff above
};

constexpr int kBarScratchWords = 2000; // one profile scratch array, and the histogram
constexpr int kBarRunWords = 200; // the column-run list: at most 99 runs
constexpr int kBarScratchArrays = 4;

// The column-run list: word 0 twice the number of runs, word 1 cleared before a scan, run k at
// words 2k (first column) and 2k + 1 (width). Runs are addressed by their pair index j = 2k.
struct TBarRunList
{
    std::array<std::int16_t, kBarRunWords> words {};

    int LastPair() const { return words[0]; } // pair index of the last run, 0 without runs
    bool Has(int j) const { return j >= 2 && j <= words[0]; }
    int Start(int j) const { return words[std::size_t(j)]; }
    int Width(int j) const { return words[std::size_t(j) + 1]; }
    int End(int j) const { return Start(j) + Width(j); }
    // Maximal stretches of profile columns of at least the threshold, the column after each
    // skipped; x0 is the column of profile entry 0. At most 99 runs are kept.
    void Scan(const std::int16_t* pProfile, int n, int x0, int nThreshold);
};

// The work memory of the pass kept by a page context between pages.
struct TBarPassWork
{
    TBarRunList runs;
    std::vector<std::int16_t> histogram; // kBarScratchWords
    std::vector<std::int16_t> scratch; // kBarScratchArrays × kBarScratchWords

    void Reserve();
    std::int16_t* Scratch(int i) { return scratch.data() + std::size_t(i) * kBarScratchWords; }
};

// Column stretches [first, second) of a profile, right to left, at most four.
struct TEdgePairs
{
    static constexpr int kMaxPairs = 4;
    std::array<std::pair<int, int>, kMaxPairs> pair {};
    int n = 0;
};

// The column (or row) profile of a rectangle clipped to the page, at most kBarScratchWords
// entries: v[i] belongs to column (row) first + i.
struct TBarProfile
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int n = 0; // entries
    int nMin = 0;
    int nMax = 0;
    int nMean = 0;
    const std::int16_t* v = nullptr;

    int Height() const { return bottom - top; }
    int Width() const { return right - left; }
    int At(int i) const { return (i >= 0 && i < n) ? v[i] : 0; }

    // The maximal stretch [a, b) of entries of at least the level around entry i.
    void StretchAround(int i, int nLevel, int& a, int& b) const
    {
        a = i;
        while (a > 0 && At(a - 1) >= nLevel)
            --a;
        b = i + 1;
        while (b < n && At(b) >= nLevel)
            ++b;
    }
};

// What the bar pass leaves for one staff.
struct TStaffBarResult
{
    std::vector<TBarEntry> barsA; // entries 1 .. n - 1 of table A
    std::vector<TBarEntry> barsB; // entries 1 .. n - 1 of table B
    int nLineThickness = 0;
    int nBarFlags = 0;
    int nBraceFlags = 0;
    int nBraceFlags2 = 0;

    bool operator==(const TStaffBarResult& o) const;
};

struct TBarPassResult
{
    int nResult = 0; // what AnalyseStaves answered
    std::vector<TStaffBarResult> staves;

    bool operator==(const TBarPassResult& o) const;
    bool operator!=(const TBarPassResult& o) const { return !(*this == o); }
};

bool operator==(const TBarEntry& a, const TBarEntry& b);

} // namespace qm
