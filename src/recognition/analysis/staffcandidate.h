// The staff candidates of the first page pass: the lines of one staff as short polylines, with
// the clusters of their left and right ends.
#pragma once

#include <cstdint>

namespace qm {

// One staff line: points (x, y) in increasing x at word indices nFirstPt .. nEndPt - 1 of the
// slot (words 4 .. 39). A line starts with four points in words 18 .. 25.
struct TLineSlot
{
    static constexpr int kFirstWord = 4;
    static constexpr int kEndWord = 40;
    static constexpr int kStartWord = 18; // the first point of a new line
    static constexpr int kStartRightWord = 24; // the fourth point of a new line

    std::int16_t nFirstPt;
    std::int16_t nEndPt;
    std::int16_t nSource; // line record number, 0 for a line found by a band search
    std::int16_t nSlope; // dy × 1024 / dx
    std::int16_t aPt[kEndWord - kFirstWord]; // points (x, y) in increasing x, words 4 .. 39

    int PointCount() const { return (nEndPt - nFirstPt) / 2; }
    bool IsValid() const
    {
        return nFirstPt >= kFirstWord && nEndPt <= kEndWord && nFirstPt < nEndPt
            && (nEndPt - nFirstPt) % 2 == 0;
    }
    // The point at word w (kFirstWord <= w < kEndWord - 1).
    int X(int w) const { return aPt[w - kFirstWord]; }
    int Y(int w) const { return aPt[w - kFirstWord + 1]; }
    void SetPoint(int w, int x, int y)
    {
        aPt[w - kFirstWord] = std::int16_t(x);
        aPt[w - kFirstWord + 1] = std::int16_t(y);
    }
    int FirstX() const { return X(nFirstPt); }
    int FirstY() const { return Y(nFirstPt); }
    int LastX() const { return X(nEndPt - 2); }
    int LastY() const { return Y(nEndPt - 2); }
};
static_assert(sizeof(TLineSlot) == 80, "a line slot is forty 16-bit words");

// Slot 0 is the header; line slots 1 .. 14.
struct TStaffCandidate
{
    static constexpr int kSlots = 15;

    std::int16_t nFirst; // first line slot in use (from 1)
    std::int16_t nEnd; // slot after the last line in use
    std::int16_t nSpacing; // staff space g
    std::int16_t w3;
    std::int16_t nLeftMin, nLeftMinCount, nLeftMinSlot, w7;
    std::int16_t nLeft2, nLeft2Count, nLeft2Slot, w11;
    std::int16_t nRightMax, nRightMaxCount, nRightMaxSlot, w15;
    std::int16_t nRight2, nRight2Count, nRight2Slot;
    std::int16_t awHeaderFree[21];
    TLineSlot aSlot[kSlots - 1];

    // Line slot i (1 .. 14); null outside.
    TLineSlot* Slot(int i) { return (i >= 1 && i < kSlots) ? &aSlot[i - 1] : nullptr; }
    const TLineSlot* Slot(int i) const { return (i >= 1 && i < kSlots) ? &aSlot[i - 1] : nullptr; }
    int LineCount() const { return nEnd - nFirst; }
    void Clear();
};
static_assert(sizeof(TStaffCandidate) == 15 * 80, "a staff candidate is fifteen slots of forty words");

// Slot 0 holds the number of candidates stored + 1 in its first two words.
struct TStaffCandidateTable
{
    static constexpr int kSlots = 37;

    TStaffCandidate aSlot[kSlots];

    void SetCount(int nCandidates);
    int GetCount() const;
};

} // namespace qm
