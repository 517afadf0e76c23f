// Flags and steep beam stubs at the ends of a stem, found by scoring slanted bands: a short band
// beside the stem end, tilted to its blackest slope, extended while it stays black and accepted
// when the band one thickness further out is white.
#pragma once

#include "recognition/classify/symbolcodes.h"

#include <cstdint>
#include <vector>

namespace qm {

class CLocPage;
class CLocStem;
struct TLocBeamLine;
struct TLocStaveParams;

// A band with its black share in per mille (-1: none) and its outer band's share.
struct TScoredBand
{
    prodigy::TLocSegment seg;
    int share = -1;
    int outer = -1;

    int Length() const { return seg.x1 - seg.x0 + 1; }
};

class TLocStemEndSearch
{
public:
    TLocStemEndSearch(const CLocStem& stem, const TLocStaveParams& params, const CLocPage& page);

    // Both cleared; at most one of them valid afterwards.
    void FindSlantedStubs(TLocBeamLine& upper, TLocBeamLine& lower);
    TScoredBand FindStubAtEnd(int nEnd);
    // Of the candidates in the order found: clean outer bands first, then the clearly blacker,
    // then the clearly longer, then the thicker; the first on a tie.
    static TScoredBand ChooseStub(const TScoredBand* pCandidates, int n, int nSpacing);
    TScoredBand FindStartBand(int a, int nEnd);
    TScoredBand TiltBand(const TScoredBand& band, int nEnd);
    TScoredBand TakeEndPiece(const TScoredBand& band, int dir);
    TScoredBand ExtendPiece(const TScoredBand& piece, int nEnd, int dir);
    TScoredBand CheckOuterSide(const TScoredBand& band, int nEnd);

    // The row of the segment's line at column x, rounded half away from zero.
    static int RowAt(const prodigy::TLocSegment& seg, int x)
    {
        const int l = seg.x1 - seg.x0;
        const int h = (seg.y1 - seg.y0) * (x - seg.x0);
        if (h == 0 || l == 0)
            return seg.y0;
        return seg.y0 + (2 * h + (h > 0 ? 1 : -1) * l) / (2 * l);
    }
    bool IsInside(const prodigy::TLocSegment& seg) const;
    // The band scored; share -1 outside the page.
    TScoredBand Score(const prodigy::TLocSegment& seg) const;
    // The band scored when its share exceeds `above`, else share -1: a band that falls short is
    // given up as soon as its remaining columns cannot make up the difference.
    TScoredBand ScoreAbove(const prodigy::TLocSegment& seg, int above) const;

    static constexpr int kCachedColumns = 512;

private:
    // Ink of the band, -1 outside the page. With a need, counting may stop early and answer
    // a count below it once the band cannot reach it.
    std::int32_t Ink(const prodigy::TLocSegment& seg, std::int32_t need = 0) const;
    // The extension cut back where its ink fades below the initial piece's mean; the last good
    // piece when the initial piece holds no ink.
    TScoredBand TrimExtension(
        const TScoredBand& initial, const TScoredBand& lastGood, const TScoredBand& extension, int dir);
    TScoredBand TrimAtFade(TScoredBand band, int mean, int dir);

    const CLocStem& m_stem;
    const TLocStaveParams& m_params;
    const CLocPage& m_page;
    int m_nSpacing;
    int m_nMinThickness;
    // The column records around the stem: every band is counted column by column, and each
    // record would otherwise be looked up hundreds of times per stem end.
    const std::int16_t* m_apColumns[kCachedColumns] = {};
    int m_nFirstColumn = 0;
    int m_nColumns = 0;
    // Rows near the stem, where the bands lie: a cached column's ink over them is kept as
    // running counts once the column is first read, so a band's column costs one subtraction.
    // Fills a column's counts and answers their offset in m_windowInk.
    std::int32_t FillStemRowsCounts(int column) const;
    int m_nWindowTop = 0;
    int m_nWindowRows = 0;
    mutable std::vector<std::int32_t> m_windowAt; // per cached column, its counts' offset or -1
    mutable std::vector<std::uint16_t> m_windowInk;
};

} // namespace qm
