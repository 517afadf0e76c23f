// Glyph features: the vector of known grids (blank, all ink, one line), the proportion feature
// on the source extents, the count limit and the reuse of the extractor.
#include "recognition/ocr/featureextractor.h"

#include "recognition/ocr/picture.h"
#include "recognition/ocr/tests/ocrtestutil.h"
#include "recognition/ocr/vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

namespace qm {
namespace {

// A 64 x 64 grid given by a function, with a source size for the proportion feature.
class FakeGridPicture : public CPictureInterface
{
public:
    // The default source size of 10 x 10 serves the tests that do not look at feature 0; the
    // proportion test passes its own sizes.
    FakeGridPicture(std::function<int(int, int)> ink, int sourceWidth = 10, int sourceHeight = 10)
        : m_ink(std::move(ink))
        , m_sourceWidth(sourceWidth)
        , m_sourceHeight(sourceHeight)
    {
    }
    // Coordinates outside 0..63 answer -1, which is neither ink (1) nor white (0), and m_ink is
    // not called for them. The scattered grids index a vector of 64 * 64 values, so this check
    // also keeps their reads inside it.
    int GetPixel(int x, int y) const override
    {
        if (x < 0 || y < 0 || x > 63 || y > 63)
            return -1;
        return m_ink(x, y);
    }
    // The size depends on the mode: the grid's 64 while normalized, the source extents once
    // SetNormalized(false) was called. The proportion feature needs the second answer, so the
    // extractor has to change the mode to read it.
    int GetWidth() const override { return m_bNormalized ? 64 : m_sourceWidth; }
    int GetHeight() const override { return m_bNormalized ? 64 : m_sourceHeight; }
    void SetNormalized(bool b) override { m_bNormalized = b; }

private:
    std::function<int(int, int)> m_ink;
    int m_sourceWidth;
    int m_sourceHeight;
    bool m_bNormalized = true;
};

// A grid picture whose normalized cells are given by a function: the extractor reads its grid
// directly, where the picture above answers pixel by pixel.
class FilledGridPicture : public CGridPicture
{
public:
    explicit FilledGridPicture(const std::function<int(int, int)>& ink)
    {
        // The grid is stored column by column: cell (x, y) lies at x * kGridSize + y, so the cells
        // of one column are neighbours. Swapping x and y here would transpose the glyph and
        // exchange its vertical and horizontal features.
        for (int x = 0; x < kGridSize; ++x)
            for (int y = 0; y < kGridSize; ++y)
                m_grid[x * kGridSize + y] = ink(x, y);
    }
};

// Runs the whole sequence on a fresh extractor: the picture is set first, ComputeParts measures
// it, and FillFeatures then writes the vector. The extractor is given the address of the picture,
// which must stay alive until the values are filled. The extents returned in w and h are dropped
// here.
CVector Features(CPictureInterface& picture)
{
    CFeatureExtractor extractor;
    extractor.SetPicture(&picture);
    extractor.ComputeParts();
    CVector v(CFeatureExtractor::kFeatureCount);
    int w = 0, h = 0;
    extractor.FillFeatures(CFeatureExtractor::kFeatureCount, v, w, h);
    return v;
}

// Expected values by index range [first, last].
struct Span
{
    int first;
    int last;
    double value;
};

// Compares exactly, without a tolerance, and includes both ends of a span. Indexes that no span
// names go unchecked, so a test has to cover them itself if they matter.
void ExpectSpans(const CVector& v, std::initializer_list<Span> spans, const char* what)
{
    for (const Span& s : spans) {
        for (int i = s.first; i <= s.last; ++i)
            EXPECT_EQ(v[i], s.value) << what << " feature " << i;
    }
}

TEST(GlyphFeaturesTest, BlankGridHasOnlyFullEdgeProfiles)
{
    FakeGridPicture blank([](int, int) { return 0; });
    const CVector v = Features(blank);
    // The 32 values from 119 to 150 are white depths, four edges of eight groups each. With no ink
    // to stop at, the depth runs through all 64 cells. The direction shares from 69 to 100 are 0
    // as well, because a band without ink has nothing to divide by.
    ExpectSpans(v, { { 1, 118, 0 }, { 119, 150, 64 }, { 151, 182, 0 } }, "blank");
}

TEST(GlyphFeaturesTest, AllInkGridIsVerticalEverywhere)
{
    FakeGridPicture ink([](int, int) { return 1; });
    const CVector v = Features(ink);
    ExpectSpans(v,
        { { 1, 4, 64 }, // the longest runs, diagonals included
            { 101, 116, 100 }, // density
            { 117, 118, 64 }, // one run per row and per column
            { 119, 150, 0 }, // no white at any edge
            { 151, 182, 64 } },
        "ink");
    // In a full grid the vertical and horizontal runs of a cell are both 64 and no diagonal run is
    // longer. The tie goes to the first direction, so code 1 takes 100 percent of each band and
    // codes 2 to 4 get 0.
    for (int b = 0; b < 8; ++b) { // row bands, then column bands: every cell has code 1
        EXPECT_EQ(v[69 + 4 * b], 100) << b;
        for (int code = 2; code <= 4; ++code)
            EXPECT_EQ(v[69 + 4 * b + code - 1], 0) << b;
    }
    // Each block has four values, the mean run per direction. Just the vertical and horizontal
    // ones are checked: a diagonal run shortens with the distance from the main diagonal, 64 - |x
    // - y| in one direction, so its mean differs between blocks.
    for (int block = 0; block < 16; ++block) {
        EXPECT_EQ(v[5 + 4 * block], 64);
        EXPECT_EQ(v[6 + 4 * block], 64);
    }
}

TEST(GlyphFeaturesTest, HorizontalLineIsCodeTwoInItsBand)
{
    FakeGridPicture line([](int, int y) { return y == 10 ? 1 : 0; });
    const CVector v = Features(line);
    // Row 10 lies in the first row band (rows 0 to 15), so index 70, the share of code 2, is 100
    // and the other row bands stay 0. Seen from the top the line is 10 cells deep, from the bottom
    // 63 - 10 = 53. It makes one run along the rows and 64 runs of one cell along the columns.
    ExpectSpans(v,
        { { 1, 1, 1 }, { 2, 2, 64 }, { 3, 4, 1 }, { 69, 69, 0 }, { 70, 70, 100 }, { 71, 84, 0 },
            { 117, 117, 1 }, { 118, 118, 64 }, { 119, 126, 10 }, { 127, 134, 53 } },
        "line");
    for (int b = 0; b < 4; ++b) // every column band holds a piece of the line
        EXPECT_EQ(v[85 + 4 * b + 1], 100) << b;
    // The row projections start at 167, after the 16 column groups. Row 10 falls into group 10 / 4
    // = 2, hence 167 + 2 = 169; index 168 stands for rows 4 to 7, which are empty.
    EXPECT_EQ(v[169], 16); // row group 2 holds the line: 64 / 4
    EXPECT_EQ(v[168], 0);
}

// The features of a grid worked out cell by cell from their definitions: runs through each ink
// cell in the four directions, 16 x 16 blocks, bands of 16 lines, groups of 8 edge lines and of 4
// projection lines.
std::vector<int> FeaturesByDefinition(const std::function<int(int, int)>& ink)
{
    // Everything outside the grid counts as white. The loops below rely on this: it ends a run at
    // the border and lets a run that begins in row or column 0 be counted as a start.
    const auto cell = [&](int x, int y) { return x >= 0 && y >= 0 && x < 64 && y < 64 && ink(x, y) == 1; };
    // Vertical, horizontal, then the two diagonals. This order fixes both the places of the four
    // run features and the direction codes 1 to 4.
    const int steps[4][2] = { { 0, 1 }, { 1, 0 }, { 1, 1 }, { 1, -1 } };
    // The cell itself is counted once, then the run is followed both ways. For cell (20, 10) of a
    // full horizontal line that is 1 + 43 to the right + 20 to the left = 64.
    const auto run = [&](int x, int y, int k) {
        if (!cell(x, y))
            return 0;
        int n = 1;
        for (int sign : { 1, -1 })
            for (int i = 1; cell(x + sign * i * steps[k][0], y + sign * i * steps[k][1]); ++i)
                ++n;
        return n;
    };
    const auto code = [&](int x, int y) {
        if (!cell(x, y))
            return 0;
        int best = 0;
        // The strict comparison keeps the earlier direction on a tie, so a lone ink cell, whose
        // four runs are all 1, gets code 1.
        for (int k = 1; k < 4; ++k)
            if (run(x, y, k) > run(x, y, best))
                best = k;
        return best + 1;
    };
    // Slot 0, the proportion, stays 0 because ink alone does not tell the source extents; the
    // comparison with this vector therefore starts at 1.
    std::vector<int> f(183, 0);
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 64; ++y)
            for (int k = 0; k < 4; ++k)
                f[std::size_t(1 + k)] = std::max(f[std::size_t(1 + k)], run(x, y, k));
    // From here i runs on through all later groups, so their order is the layout of the vector: 5
    // to 68 block runs, 69 to 100 direction shares, 101 to 116 densities, 117 and 118 run counts,
    // 119 to 150 edges, 151 to 182 projections.
    int i = 5;
    for (int bx = 0; bx < 4; ++bx)
        for (int by = 0; by < 4; ++by)
            for (int k = 0; k < 4; ++k) {
                int sum = 0;
                for (int x = 16 * bx; x < 16 * bx + 16; ++x)
                    for (int y = 16 * by; y < 16 * by + 16; ++y)
                        sum += run(x, y, k);
                // The mean is taken over all 256 cells of the block, white ones adding 0, so a
                // sparse block scores low even if its runs are long.
                f[std::size_t(i++)] = RoundTwoDigits(sum / 256.0);
            }
    for (int vertical = 0; vertical < 2; ++vertical)
        for (int b = 0; b < 4; ++b) {
            int counts[5] = {};
            for (int a = 16 * b; a < 16 * b + 16; ++a)
                for (int c = 0; c < 64; ++c)
                    ++counts[vertical ? code(a, c) : code(c, a)];
            // counts[0] holds the white cells and is left out: the shares refer to the ink of the
            // band, not to its area. A band without ink gives 0 instead of a division by zero.
            const int inked = counts[1] + counts[2] + counts[3] + counts[4];
            for (int k = 1; k <= 4; ++k)
                f[std::size_t(i++)] = inked ? RoundTwoDigits(100.0 * counts[k] / inked) : 0;
        }
    // The densities go row by row, with bx in the inner loop, while the block runs above go column
    // by column. Block (1, 0) is thus the second density but the fifth block of runs.
    for (int by = 0; by < 4; ++by)
        for (int bx = 0; bx < 4; ++bx) {
            int n = 0;
            for (int x = 16 * bx; x < 16 * bx + 16; ++x)
                for (int y = 16 * by; y < 16 * by + 16; ++y)
                    n += cell(x, y);
            f[std::size_t(i++)] = RoundTwoDigits(100.0 * (n / 256.0));
        }
    const auto runsOf = [&](bool bRows) {
        int n = 0;
        // A run is counted at its first cell, the one whose predecessor is not ink. With bRows, a
        // is the row and b moves along it; otherwise a is the column.
        for (int a = 0; a < 64; ++a)
            for (int b = 0; b < 64; ++b)
                n += (bRows ? cell(b, a) && !cell(b - 1, a) : cell(a, b) && !cell(a, b - 1)) ? 1 : 0;
        return n;
    };
    f[std::size_t(i++)] = runsOf(true);
    f[std::size_t(i++)] = runsOf(false);
    // Edge profiles, top, bottom, left, right: the least white depth of a group's lines.
    const auto depth = [&](int edge, int line) {
        int d = 0;
        while (d < 64
            && !(edge == 0      ? cell(line, d)
                    : edge == 1 ? cell(line, 63 - d)
                    : edge == 2 ? cell(d, line)
                                : cell(63 - d, line)))
            ++d;
        return d;
    };
    for (int edge = 0; edge < 4; ++edge)
        for (int g = 0; g < 8; ++g) {
            int value = 64;
            for (int line = 8 * g; line < 8 * g + 8; ++line)
                value = std::min(value, depth(edge, line));
            f[std::size_t(i++)] = value;
        }
    // Columns come first and fill 151 to 166, then rows fill 167 to 182.
    for (int columns = 1; columns >= 0; --columns)
        for (int g = 0; g < 16; ++g) {
            int n = 0;
            for (int a = 4 * g; a < 4 * g + 4; ++a)
                for (int b = 0; b < 64; ++b)
                    n += columns ? cell(a, b) : cell(b, a);
            // Integer division drops the remainder: 7 ink cells in a group give 1. Four full lines
            // give 4 * 64 / 4 = 64, the largest value.
            f[std::size_t(i++)] = n / 4;
        }
    return f;
}

TEST(GlyphFeaturesTest, ScatteredInkGivesTheFeaturesOfItsDefinitions)
{
    std::mt19937 rng(7u);
    const auto scattered = [&rng](double p) {
        // The cells are drawn once and shared by all copies of the returned function, so the
        // definition and both pictures read the same grid however often a cell is asked for.
        auto bits = std::make_shared<std::vector<int>>(64 * 64);
        std::bernoulli_distribution draw(p);
        for (int& b : *bits)
            b = draw(rng) ? 1 : 0;
        return std::function<int(int, int)>(
            [bits](int x, int y) { return (*bits)[std::size_t(y * 64 + x)]; });
    };
    const std::function<int(int, int)> grids[] = {
        scattered(0.2),
        scattered(0.55),
        scattered(0.9),
        [](int x, int y) { return x == y || x + y == 63 ? 1 : 0; }, // a cross of both diagonals
        [](int x, int y) { return (x - 30) * (x - 30) + (y - 34) * (y - 34) < 200 && x % 7 != 3 ? 1 : 0; },
        [](int x, int y) { return y > 60 || x < 2 || (x + 2 * y) % 11 == 0 ? 1 : 0; },
    };
    int n = 0;
    for (const auto& ink : grids) {
        const std::vector<int> expected = FeaturesByDefinition(ink);
        FakeGridPicture byPixels(ink);
        FilledGridPicture byGrid(ink);
        for (CPictureInterface* picture :
            { static_cast<CPictureInterface*>(&byPixels), static_cast<CPictureInterface*>(&byGrid) }) {
            const CVector v = Features(*picture);
            for (int i = 1; i < CFeatureExtractor::kFeatureCount; ++i)
                EXPECT_EQ(v[i], expected[std::size_t(i)])
                    << "grid " << n << (picture == &byGrid ? " read as a grid" : "") << " feature " << i;
        }
        ++n;
    }
}

TEST(GlyphFeaturesTest, ProportionComesFromTheSourceExtents)
{
    const struct
    {
        int w;
        int h;
        // The values fit ten times height over width as a whole number, held at 99: 9 x 19 gives
        // 190 / 9 = 21, and 10 x 100 would give 100 but stays at 99.
        double expected;
    } cases[] = { { 10, 20, 20 }, { 9, 19, 21 }, { 10, 100, 99 }, { 3, 200, 99 }, { 20, 10, 5 } };
    for (const auto& c : cases) {
        FakeGridPicture picture([](int, int) { return 0; }, c.w, c.h);
        EXPECT_EQ(Features(picture)[0], c.expected) << c.w << "x" << c.h;
    }
    // A rectangle of 10 x 20 pixels attached for real: extents 9 and 19.
    auto image = test::BlankImage(10, 20);
    test::FillRect(*image, 0, 0, 10, 20);
    CNormalizedPictureInterface picture;
    picture.Attach(image.get(), CRect(0, 0, 10, 20), 0, 0);
    const CVector v = Features(picture);
    // 21 can tell the extents 9 and 19 from the pixel counts 10 and 20, which would give 20.
    EXPECT_EQ(v[0], 21);
    EXPECT_EQ(picture.GetWidth(), 64); // back in normalized mode
}

TEST(GlyphFeaturesTest, CountLimitLeavesLaterValuesAndReuseGivesTheSameVector)
{
    auto image = test::ImageFromRows({
        "..####..",
        ".#....#.",
        ".#....#.",
        ".######.",
        ".#......",
        "..####..",
    });
    CNormalizedPictureInterface picture;
    picture.Attach(image.get(), CRect(0, 0, 8, 6), 0, 0);
    CFeatureExtractor extractor;
    extractor.SetPicture(&picture);
    extractor.ComputeParts();
    CVector full(CFeatureExtractor::kFeatureCount);
    int w = 0, h = 0;
    extractor.FillFeatures(CFeatureExtractor::kFeatureCount, full, w, h);
    // The extents are one less than the 8 x 6 pixels of the attached rectangle.
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 5);

    CVector limited(CFeatureExtractor::kFeatureCount);
    // The vector is filled with -7, a value no feature takes (all are checked to be at least 0
    // below), so an untouched slot can be told from a written one.
    for (int i = 0; i < limited.GetCount(); ++i)
        limited.Set(i, -7);
    extractor.FillFeatures(100, limited, w, h);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(limited[i], full[i]) << i;
    for (int i = 100; i < 183; ++i)
        EXPECT_EQ(limited[i], -7) << i;

    // Released records are measured again alike; every value stays within its bound.
    extractor.Release();
    // SetPicture is not called again: the extractor has to keep its picture through Release and
    // measure it anew.
    extractor.ComputeParts();
    CVector again(CFeatureExtractor::kFeatureCount);
    extractor.FillFeatures(CFeatureExtractor::kFeatureCount, again, w, h);
    for (int i = 0; i < 183; ++i) {
        EXPECT_EQ(again[i], full[i]) << i;
        EXPECT_GE(full[i], 0);
        EXPECT_LE(full[i], CFeatureExtractor::Bounds()[std::size_t(i)]) << i;
    }
}

TEST(GlyphFeaturesTest, VectorCopiesItsValues)
{
    CVector a(3);
    a.Set(1, 2.5);
    CVector b;
    b = a;
    // The change to a after the assignment must not show in b, which has to own its values.
    // Element 0 was never set and reads 0.
    a.Set(1, 7.0);
    EXPECT_EQ(b.GetCount(), 3);
    EXPECT_EQ(b[1], 2.5);
    EXPECT_EQ(b[0], 0.0);
    b = CVector();
    EXPECT_EQ(b.GetCount(), 0);
    EXPECT_TRUE(a.IsKindOf(RUNTIME_CLASS(CVector)));
}

} // namespace
} // namespace qm
