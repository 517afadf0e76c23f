// A note head found on a stem: its rectangle, side, kind, staff position, accidental and dots.
#pragma once

#include "framework/core/rect.h"
#include "framework/core/shortrect.h"

#include <cstdint>
#include <vector>

namespace qm {

class CLocPage;
class CRleImage;
struct TLocStaveParams;

// Ink counts of page columns over a window of rows, each column read from the image once and
// kept as running counts: the ink of any band of rows inside the window then costs one
// subtraction. Valid while the image is unchanged; a memo is kept for one search stage.
class TColumnInkMemo
{
public:
    // Rows [top, bottom) of the image, clipped to it; the columns read so far are forgotten.
    void SetWindow(const CRleImage& rle, int top, int bottom);
    // No window: the columns read are forgotten, the memory kept for the next window.
    void Forget() { m_pRle = nullptr; }
    // Whether rows [top, bottom) of the image can be counted here. A memo without a window takes
    // one around the rows first.
    bool Covers(const CRleImage& rle, int top, int bottom)
    {
        if (m_pRle != &rle)
            SetWindowAround(rle, top, bottom);
        return m_bReadable && top <= bottom && top >= m_nTop && bottom <= m_nTop + m_nRows;
    }
    // The ink of column x over covered rows [top, bottom), as CRleImage::CountInkInRange counts it.
    int Count(int x, int top, int bottom)
    {
        const std::uint16_t* counts = Column(x);
        return counts[bottom - m_nTop] - counts[top - m_nTop];
    }
    // The running counts of page column x: entry r is the ink of the window's first r rows.
    const std::uint16_t* Column(int x)
    {
        std::int32_t at = m_columnAt[std::size_t(x)];
        if (at < 0)
            at = ReadColumn(x);
        return m_counts.data() + at;
    }
    int Top() const { return m_nTop; }

private:
    void SetWindowAround(const CRleImage& rle, int top, int bottom);
    std::int32_t ReadColumn(int x);

    const CRleImage* m_pRle = nullptr;
    bool m_bReadable = false; // the image has column records
    int m_nTop = 0;
    int m_nRows = 0;
    std::vector<std::int32_t> m_columnAt; // per page column, its counts' offset or -1
    std::vector<std::uint16_t> m_counts; // per read column, the ink of the window's first r rows
};

struct TLocNote
{
    explicit TLocNote(CLocPage* pPage = nullptr);
    TLocNote(CLocPage* pPage, const CRect& head, int nPosition, BYTE nAccidental, int nKind);

    // Everything to its empty value but the owner; no accidental (-1).
    void Reset();
    // Takes a head at the position; the check flags, the hollow-stage flag and the owner stay.
    void Set(int nPosition, const CRect& head);
    void SetAccidental(int nCode, const TShortRect& rect, int nValue);
    void ClearAccidental();
    // The source's accidental code and rectangle, when it has an accidental.
    static void CopyAccidental(TLocNote& destination, const TLocNote& source);
    void SetDot(int nValue, const CRect& rect);

    // ---- Head measurements beside a stem ----
    // Whether a head lies beside the anchor (the expected head area next to the stem): nSide 1
    // when it lies left of the stem, 0 right of it. A found head leaves its rectangle, kind and
    // score here. Reads the page through the owner; buffer 4 of the stave parameters holds the
    // column projection (the anchor's width and a half), buffer 5 the hollow outline (two
    // entries per column) and the solid head's row and widened column profiles.
    // A memo, when given (else the stave parameters' own, if they lend one), counts the columns of
    // the projection and of the solid head's measures.
    int FindHeadBesideStem(int nSide, int nStaffPosition, const CRect& anchor, const TLocStaveParams& params,
        TColumnInkMemo* pMemo = nullptr);
    // Whether FindHeadBesideStem would find a filled head there (the record's other fields are
    // left as they fall), at less cost: the hollow reading is made only when the solid one holds.
    int FindFilledHeadBesideStem(int nSide, int nStaffPosition, const CRect& anchor,
        const TLocStaveParams& params, TColumnInkMemo* pMemo = nullptr);
    // The projection holds one count per head column from the head's left edge.
    int MeasureHollowHead(const std::int16_t* pProjection, const TLocStaveParams& params, int* pFirstStage);
    // With bVerdictOnly a head that cannot pass is given up as soon as that is sure, its score
    // then left at 0.
    int MeasureSolidHead(const std::int16_t* pProjection, double& dResult, const TLocStaveParams& params,
        TColumnInkMemo* pMemo = nullptr, bool bVerdictOnly = false);

    int nChecked = 0;
    int nTaken = 0;
    CRect head;
    int nLeftOfStem = 0;
    int nFilled = 0;
    double dScore = 0.0;
    int nPosition = 0; // staff position code
    CRect accidental;
    int nAccidental = -1; // -1: none
    int nAccidentalDetail = 0;
    int nDots = 0;
    CRect dots;
    int nKind = 0;
    BYTE anCheck[2] = { 0, 0 }; // the first asks the head search for the note-head net
    int nHollowFirstStage = 0; // a hollow-head test passed its first stage
    CLocPage* pPage = nullptr;
};

// Width estimates of a head in a column projection of n columns, in columns from the stem side
// (the last column for side 1, the first for side 0).
int EstimateHeadWidthByRuns(const std::int16_t* p, int n, int a, int b, int nSide);
int EstimateHeadWidthByDips(const std::int16_t* p, int n, int a, int nSide);

// The square of side 2 × (3a / 2) centred on the rectangle.
TRectXYWH SquareAroundRect(const TRectXYWH& rect, int a);

} // namespace qm
