// Beams stacked at stem ends, counted in the columns beside the stems with the thickness and
// pitch measured from the page: thick, widely spaced beams and thin, close ones, level and
// slanted, at the top and the bottom of the stems, one of them across a staff line; ink against the
// beam's outer side; a neighbour's stub ending short of a stem; and two stems that disagree on a gap
// between them.
#include "recognition/detect/beamstacks.h"

#include "recognition/analysis/rleimage.h"

#include "pagetestutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

namespace qm {
namespace {

struct TBeamLook
{
    const char* name;
    int nThickness;
    int nPitch;
    double dSlope;
    int nInward; // 1: stems up, beams on top
};

// Three stems at x = 100, 160 and 220 under one beam, the second and third joined by a second
// beam: a group of an eighth and two sixteenths.
struct TBeamGroupPage
{
    static constexpr int kStems[3] = { 100, 160, 220 };
    static constexpr int kStemWidth = 3;
    test::TestPage page { 320, 220 };
    TBeamLook look;
    int nOuterRow = 0; // at the first stem

    explicit TBeamGroupPage(const TBeamLook& l)
        : look(l)
    {
        page.DrawStaff(40, 300, 60, 20, 3);
        nOuterRow = look.nInward > 0 ? 40 : 170;
        const int t = look.nThickness;
        for (int beam = 0; beam < 2; ++beam) {
            const int outer = nOuterRow + look.nInward * beam * look.nPitch;
            const int top = look.nInward > 0 ? outer : outer - t + 1;
            const int from = beam == 0 ? kStems[0] : kStems[1];
            page.HLine(from, kStems[2] + kStemWidth, top + look.dSlope * (from - kStems[0]), t, look.dSlope);
        }
        for (const int x : kStems) {
            const int beamRow = nOuterRow + int(std::lround(look.dSlope * (x - kStems[0])));
            const int head = look.nInward > 0 ? 150 : 50;
            page.VLine(x, std::min(beamRow, head), std::max(beamRow, head) + 1, kStemWidth);
            page.FillEllipse(look.nInward > 0 ? x - 10 : x + 12, head, 24, 16);
        }
    }

    TBeamSide Side(int nStem, int nStep) const
    {
        TBeamSide side;
        side.nEdge = nStep > 0 ? kStems[nStem] + kStemWidth : kStems[nStem] - 1;
        side.nStep = nStep;
        side.nReach = 8;
        side.nOuterRow = nOuterRow + int(std::lround(look.dSlope * (side.nEdge - kStems[0])));
        side.nInward = look.nInward;
        side.nLimitRow = look.nInward > 0 ? 140 : 60;
        side.dSlope = look.dSlope;
        return side;
    }

    // The gap right of stem nStem.
    TBeamGap Gap(int nStem) const
    {
        TBeamGap gap;
        gap.nFirst = kStems[nStem] + kStemWidth;
        gap.nEnd = kStems[nStem + 1];
        gap.nOuterRow = nOuterRow + int(std::lround(look.dSlope * (gap.nFirst - kStems[0])));
        gap.nInward = look.nInward;
        gap.nLimitRow = look.nInward > 0 ? 140 : 60;
        gap.dSlope = look.dSlope;
        return gap;
    }

    // A second-beam stub a head wide left of the middle stem, as a dotted eighth's sixteenth has.
    void DrawStub()
    {
        const int t = look.nThickness;
        const int outer = nOuterRow + look.nInward * look.nPitch;
        const int top = look.nInward > 0 ? outer : outer - t + 1;
        const int from = kStems[1] - 14;
        page.HLine(from, kStems[1], top + look.dSlope * (from - kStems[0]), t, look.dSlope);
    }

    // A second-beam stub from the first stem toward the middle one, ending nShort columns before
    // it: the sixteenth's fractional beam of a sixteenth and an eighth, long where the stems stand
    // close.
    void DrawStubShortOfTheMiddleStem(int nShort)
    {
        const int t = look.nThickness;
        const int outer = nOuterRow + look.nInward * look.nPitch;
        const int top = look.nInward > 0 ? outer : outer - t + 1;
        const int from = kStems[0] + kStemWidth;
        page.HLine(from, kStems[1] - nShort, top + look.dSlope * (from - kStems[0]), t, look.dSlope);
    }

    // Ink nRows deep against the first beam's outer side, a head wide on both sides of the middle
    // stem: a tuplet number printed close to its beam.
    void DrawMarkOnBeam(int nRows)
    {
        const int from = kStems[1] - 12;
        const int to = kStems[1] + kStemWidth + 12;
        const int top = look.nInward > 0 ? nOuterRow - nRows : nOuterRow + 1;
        page.HLine(from, to, top + look.dSlope * (from - kStems[0]), nRows, look.dSlope);
    }
};

TEST(BeamStacksTest, CountsTheBeamsOfEveryLookWithTheGeometryItsOwnBeamsShow)
{
    const TBeamLook looks[] = {
        { "thick and wide, stems up", 10, 15, 0.0, 1 },
        { "thin and close, stems up", 6, 9, 0.0, 1 },
        { "thin and close, slanted, stems down", 6, 9, 0.12, -1 },
        { "thick and wide, slanted, stems down", 10, 15, -0.1, -1 },
    };
    for (const TBeamLook& look : looks) {
        SCOPED_TRACE(look.name);
        const TBeamGroupPage drawn(look);
        const test::EncodedPage encoded(drawn.page);
        const CRleImage& rle = *encoded.rle;
        const std::vector<TBeamSide> sides
            = { drawn.Side(0, 1), drawn.Side(1, -1), drawn.Side(1, 1), drawn.Side(2, -1) };
        // A fallback of neither look: the page's own beams must set the figures.
        const TBeamStackGeometry geometry = MeasureBeamStacks(rle, sides, { 8, 12, 0 });
        EXPECT_GT(geometry.nSamples, 0);
        EXPECT_NEAR(geometry.nThickness, look.nThickness, 1);
        EXPECT_NEAR(geometry.nPitch, look.nPitch, 1);
        const int expected[] = { 1, 1, 2, 2 };
        for (std::size_t k = 0; k < sides.size(); ++k)
            EXPECT_EQ(CountBeamsAtSide(rle, sides[k], geometry), expected[k]) << "side " << k;
    }
}

// Ink on the beam's outer side lies beyond the stem's end and is no beam of it, however much of a
// pitch it fills.
TEST(BeamStacksTest, InkAgainstTheOuterBeamAddsNoBeam)
{
    const TBeamLook looks[] = {
        { "thick and wide, stems up", 10, 15, 0.0, 1 },
        { "thin and close, slanted, stems down", 6, 9, 0.12, -1 },
    };
    for (const TBeamLook& look : looks) {
        for (const int rows : { look.nPitch / 2 + 1, look.nPitch - look.nThickness / 2 }) {
            SCOPED_TRACE(std::string(look.name) + ", " + std::to_string(rows) + " rows of ink");
            TBeamGroupPage drawn(look);
            drawn.DrawMarkOnBeam(rows);
            const test::EncodedPage encoded(drawn.page);
            const TBeamStackGeometry geometry { look.nThickness, look.nPitch, 1 };
            EXPECT_EQ(CountBeamsAtSide(*encoded.rle, drawn.Side(1, -1), geometry), 1);
            EXPECT_EQ(CountBeamsAtSide(*encoded.rle, drawn.Side(1, 1), geometry), 2);
        }
    }
}

// The row a stem's beam line gives may fall inside its outer beam, more than half a beam in: a run
// as thick as a beam is that beam, and the count goes on from its edge.
TEST(BeamStacksTest, AnOuterRowInsideTheOuterBeamSeatsItAtItsEdge)
{
    const TBeamLook looks[] = {
        { "thick and wide, stems up", 10, 15, 0.0, 1 },
        { "thin and close, slanted, stems down", 6, 9, 0.12, -1 },
    };
    for (const TBeamLook& look : looks) {
        SCOPED_TRACE(look.name);
        const TBeamGroupPage drawn(look);
        const test::EncodedPage encoded(drawn.page);
        const TBeamStackGeometry geometry { look.nThickness, look.nPitch, 1 };
        TBeamSide side = drawn.Side(1, 1);
        side.nOuterRow += look.nInward * (look.nThickness / 2 + 1);
        EXPECT_EQ(CountBeamsAtSide(*encoded.rle, side, geometry), 2);
    }
}

TEST(BeamStacksTest, ANeighboursStubEndingShortOfTheStemAddsNoBeam)
{
    // The stub covers most of the columns looked at left of the middle stem but stops two to four
    // columns before it (two or three where stems stand close, as Leland engraves a sixteenth, an
    // eighth and a sixteenth); one that reaches the stem, or stops a pixel short, is the stem's own
    // second beam.
    const TBeamLook looks[] = {
        { "thick and wide, stems up", 10, 15, 0.0, 1 },
        { "thin and close, slanted, stems down", 6, 9, 0.12, -1 },
    };
    for (const TBeamLook& look : looks) {
        for (const auto& [shortBy, beams] : { std::pair { 4, 1 }, std::pair { 3, 1 }, std::pair { 2, 1 },
                 std::pair { 1, 2 }, std::pair { 0, 2 } }) {
            SCOPED_TRACE(std::string(look.name) + ", " + std::to_string(shortBy) + " columns short");
            TBeamGroupPage drawn(look);
            drawn.DrawStubShortOfTheMiddleStem(shortBy);
            const test::EncodedPage encoded(drawn.page);
            const TBeamStackGeometry geometry { look.nThickness, look.nPitch, 1 };
            EXPECT_EQ(CountBeamsAtSide(*encoded.rle, drawn.Side(1, -1), geometry), beams);
        }
    }
}

TEST(BeamStacksTest, AgreesAGapsCountOnlyWhereTheBeamsSpanIt)
{
    struct TCase
    {
        const char* name;
        int nStub; // 1: a stub beside the right stem; 2: the left stem's stub ending short of the right
        int nGap; // 0: one beam spans it, 1: two do
        int nLeft;
        int nRight;
        int nAgreed; // 0: both kept
    };
    const TCase cases[] = {
        { "the left stem missed the second beam", 0, 1, 1, 2, 2 },
        { "the right stem missed the second beam", 0, 1, 2, 1, 2 },
        { "both stems agree", 0, 1, 2, 2, 0 },
        { "a stem over-read a gap one beam spans", 0, 0, 1, 2, 0 },
        { "a stub beside the right stem", 1, 0, 1, 2, 0 },
        { "the left stem's stub ending short of the right stem", 2, 0, 2, 1, 0 },
        { "no beam counted on one side", 0, 1, 0, 2, 0 },
    };
    const TBeamLook looks[] = {
        { "thick and wide, stems up", 10, 15, 0.0, 1 },
        { "thin and close, slanted, stems down", 6, 9, 0.12, -1 },
    };
    for (const TBeamLook& look : looks) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(look.name) + ": " + c.name);
            TBeamGroupPage drawn(look);
            if (c.nStub == 1)
                drawn.DrawStub();
            if (c.nStub == 2)
                drawn.DrawStubShortOfTheMiddleStem(4);
            const test::EncodedPage encoded(drawn.page);
            const TBeamStackGeometry geometry { look.nThickness, look.nPitch, 1 };
            EXPECT_EQ(
                AgreedGapBeams(*encoded.rle, drawn.Gap(c.nGap), c.nLeft, c.nRight, geometry), c.nAgreed);
        }
    }
}

TEST(BeamStacksTest, FallsBackWithoutStackedBeamsAndCountsNothingWithoutABeam)
{
    test::TestPage page(200, 120);
    page.HLine(40, 120, 30, 8);
    page.VLine(40, 30, 100, 3);
    page.VLine(117, 30, 100, 3);
    const test::EncodedPage encoded(page);
    TBeamSide side;
    side.nEdge = 43;
    side.nStep = 1;
    side.nReach = 8;
    side.nOuterRow = 30;
    side.nInward = 1;
    side.nLimitRow = 100;
    const TBeamStackGeometry fallback { 8, 12, 0 };
    const TBeamStackGeometry geometry = MeasureBeamStacks(*encoded.rle, { side }, fallback);
    EXPECT_EQ(geometry.nSamples, 0);
    EXPECT_EQ(geometry.nThickness, 8);
    EXPECT_EQ(geometry.nPitch, 12);
    EXPECT_EQ(CountBeamsAtSide(*encoded.rle, side, geometry), 1);
    // Twenty rows off the beam nothing is seated.
    side.nOuterRow = 50;
    EXPECT_EQ(CountBeamsAtSide(*encoded.rle, side, geometry), 0);
}

} // namespace
} // namespace qm
