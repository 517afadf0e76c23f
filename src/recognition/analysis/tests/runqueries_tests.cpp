// Run lookups, ink counts, projections, run collection and growing, checked against the pixels.
#include "recognition/analysis/rleimage.h"

#include "pagetestutil.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace qm {
namespace {

// An encoded test page that owns its encodings.
struct QueryPage
{
    test::TestPage page;
    TBilevelBitmapInfo info;
    std::int16_t unit6 = 50;
    std::int16_t unit = 1;
    std::unique_ptr<CRleImage> rle;

    explicit QueryPage(test::TestPage p, bool paddingInk = false)
        : page(std::move(p))
    {
        info = page.Info(true);
        const std::vector<BYTE> bits = page.Pack(true, paddingInk);
        rle = std::make_unique<CRleImage>(&info, &unit6, &unit);
        std::size_t rows = 0;
        std::size_t columns = 0;
        info.EncodeRows(bits.data(), rle->m_hRows, rle->m_pRows, rows);
        info.EncodeColumns(bits.data(), rle->m_hColumns, rle->m_pColumns, columns);
    }
};

test::TestPage RunPage(int width, int height, unsigned seed)
{
    test::TestPage page(width, height);
    std::mt19937 rng(seed);
    std::geometric_distribution<int> length(0.2);
    std::bernoulli_distribution ink(0.45);
    for (int y = 0; y < height; ++y) {
        int x = 0;
        while (x < width) {
            const int n = 1 + length(rng);
            const bool on = ink(rng);
            for (int k = 0; k < n && x < width; ++k, ++x)
                page.Set(x, y, on);
        }
    }
    return page;
}

// The run holding a pixel from the pixels themselves, with the lookup's results outside.
int OracleRun(const test::TestPage& page, bool alongRow, int line, int pos, int& start, int& end)
{
    const int length = alongRow ? page.Width() : page.Height();
    const int lines = alongRow ? page.Height() : page.Width();
    if (line < 0 || line >= lines || pos < 0) {
        start = end = 0;
        return 1;
    }
    if (pos >= length) {
        start = end = length;
        return 1;
    }
    auto ink = [&](int p) { return alongRow ? page.Ink(p, line) : page.Ink(line, p); };
    const bool on = ink(pos);
    start = pos;
    while (start > 0 && ink(start - 1) == on)
        --start;
    end = pos;
    while (end < length && ink(end) == on)
        ++end;
    return on ? 0 : 1;
}

int OracleCount(const test::TestPage& page, bool alongRow, int line, int from, int to)
{
    int count = 0;
    for (int p = std::max(from, 0); p < to; ++p)
        count += alongRow ? page.Ink(p, line) : page.Ink(line, p);
    return count;
}

TEST(RunQueries, LookupsAndCountsAgreeWithThePixelsOnRandomQueries)
{
    const QueryPage q(RunPage(301, 173, 2024u));
    std::mt19937 rng(7u);
    std::uniform_int_distribution<int> anyX(-3, q.page.Width() + 3);
    std::uniform_int_distribution<int> anyY(-3, q.page.Height() + 3);
    for (int i = 0; i < 100000; ++i) {
        const bool alongRow = i % 2 == 0;
        const int x = anyX(rng);
        const int y = anyY(rng);
        int start = 0;
        int end = 0;
        int kind = 0;
        if (alongRow) {
            start = x;
            kind = q.rle->GetRunInRow(start, end, y);
        } else {
            start = y;
            kind = q.rle->GetRunInColumn(x, start, end);
        }
        int oStart = 0;
        int oEnd = 0;
        const int oKind = OracleRun(q.page, alongRow, alongRow ? y : x, alongRow ? x : y, oStart, oEnd);
        ASSERT_EQ(kind, oKind) << i << " at " << x << "," << y;
        ASSERT_EQ(start, oStart) << i << " at " << x << "," << y;
        ASSERT_EQ(end, oEnd) << i << " at " << x << "," << y;

        const int line = alongRow ? y : x;
        const std::int16_t* rec = alongRow ? q.rle->FindRowRecord(line, q.rle->m_pRows)
                                           : q.rle->FindColumnRecord(line, q.rle->m_pColumns);
        if (!rec)
            continue;
        const int length = alongRow ? q.page.Width() : q.page.Height();
        std::uniform_int_distribution<int> pos(-2, length + 2);
        const int from = pos(rng);
        const int to = pos(rng);
        ASSERT_EQ(CRleImage::CountInkInRange(from, to, rec),
            from < to ? OracleCount(q.page, alongRow, line, from, std::min(to, length)) : 0)
            << i << " line " << line << " [" << from << ", " << to << ")";
    }
}

// Rows and columns walked from before the page to past it, each record reached from the one
// before, answer as the pixels do, also outside the page.
TEST(RunQueries, LookupsOnWalkedRecordsAgreeWithThePixels)
{
    const QueryPage q(RunPage(67, 41, 99u));
    const std::int16_t* rec = q.rle->FindRowRecord(-2, q.rle->m_pRows);
    for (int y = -2; y <= q.page.Height() + 1; rec = q.rle->NextRowRecord(rec, y), ++y) {
        for (int x = -2; x <= q.page.Width() + 1; ++x) {
            int start = x;
            int end = 0;
            const int kind = q.rle->GetRunInRowRecord(start, end, y, rec);
            int oStart = 0;
            int oEnd = 0;
            const int oKind = OracleRun(q.page, true, y, x, oStart, oEnd);
            ASSERT_EQ(std::vector<int>({ kind, start, end }), std::vector<int>({ oKind, oStart, oEnd }))
                << "row " << y << " x " << x;
        }
    }
    const std::int16_t* column = q.rle->FindColumnRecord(-2, q.rle->m_pColumns);
    for (int x = -2; x <= q.page.Width() + 1; column = q.rle->NextColumnRecord(column, x), ++x) {
        for (int y = -2; y <= q.page.Height() + 1; ++y) {
            int start = y;
            int end = 0;
            const int kind = q.rle->GetRunInColumnRecord(x, start, end, column);
            int oStart = 0;
            int oEnd = 0;
            const int oKind = OracleRun(q.page, false, x, y, oStart, oEnd);
            ASSERT_EQ(std::vector<int>({ kind, start, end }), std::vector<int>({ oKind, oStart, oEnd }))
                << "column " << x << " y " << y;
        }
    }
}

// Row bands counted in one pass over each column give what ColumnProfile gives band by band;
// a rectangle reaching outside the page or falling edges are refused with nothing written.
TEST(RunQueries, ColumnBandProfilesMatchOneBandAtATime)
{
    const QueryPage q(RunPage(90, 70, 5u));
    const struct
    {
        int x;
        int width;
        std::vector<int> edges;
        bool ok;
    } cases[] = {
        { 0, 90, { 0, 17, 35, 52, 70 }, true }, // the whole page
        { 13, 21, { 9, 9, 10, 30, 31 }, true }, // empty bands and one-row bands
        { 40, 1, { 60, 70 }, true }, { 5, 30, { 20, 25, 25, 25 }, true },
        { 61, 30, { 0, 10 }, false }, // one column past the right edge
        { 0, 10, { -1, 10 }, false }, { 0, 10, { 60, 71 }, false },
        { 0, 10, { 10, 5, 20 }, false }, // falling edges
    };
    for (const auto& c : cases) {
        const int bands = int(c.edges.size()) - 1;
        std::vector<std::vector<std::int16_t>> got(std::size_t(bands), std::vector<std::int16_t>(90, -7));
        std::vector<std::int16_t*> profiles;
        for (auto& g : got)
            profiles.push_back(g.data());
        ASSERT_EQ(q.rle->ColumnBandProfiles(c.x, c.width, c.edges.data(), bands, profiles.data()), c.ok)
            << c.x << " " << c.edges.front();
        for (int k = 0; k < bands; ++k) {
            std::vector<std::int16_t> want(90, -7);
            if (c.ok)
                for (int i = 0; i < c.width; ++i)
                    want[std::size_t(i)] = std::int16_t(OracleCount(
                        q.page, false, c.x + i, c.edges[std::size_t(k)], c.edges[std::size_t(k) + 1]));
            EXPECT_EQ(got[std::size_t(k)], want) << "band " << k << " from " << c.x << "," << c.edges.front();
        }
    }
}

// Profiles count each line from where the line before had its first run: on a page of staff-like
// stripes crossed by strokes and blobs the runs of neighbouring lines mostly line up, shift by one
// or jump, and every count must still be the pixels'.
TEST(RunQueries, ProfilesAgreeWithThePixelsWhereNeighbouringLinesShareRuns)
{
    test::TestPage page(120, 96);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 120; ++x) {
            const bool stripe = y % 9 < 2;
            const bool stroke = x % 23 == 4 || (x % 31 == 7 && y > 20 && y < 70);
            const bool blob = (x - 60) * (x - 60) + (y - 40) * (y - 40) < 90 || (x / 5 + y / 7) % 11 == 0;
            page.Set(x, y, stripe || stroke || blob);
        }
    const QueryPage striped(std::move(page));
    const QueryPage random(RunPage(120, 96, 11u));
    const int rects[][4] = { { 0, 0, 120, 96 }, { 3, 5, 60, 50 }, { 55, 30, 70, 52 }, { 0, 88, 120, 96 },
        { 119, 0, 120, 96 }, { 10, 40, 110, 41 }, { 4, 1, 5, 95 } };
    for (const QueryPage* q : { &striped, &random }) {
        for (const auto& r : rects) {
            TShortRect rect;
            rect.Set(r[0], r[1], r[2], r[3]);
            std::vector<std::int16_t> rows(96, -1);
            std::vector<std::int16_t> columns(120, -1);
            int nMin = 0, nMax = 0, nMean = 0;
            q->rle->RowProfile(rect, nMin, nMax, nMean, rows.data(), q->rle->m_pRows);
            q->rle->ColumnProfile(rect, nMin, nMax, nMean, columns.data(), q->rle->m_pColumns);
            for (int y = r[1]; y < r[3]; ++y)
                ASSERT_EQ(rows[std::size_t(y - r[1])], OracleCount(q->page, true, y, r[0], r[2]))
                    << "row " << y << " of " << r[0] << "," << r[1];
            for (int x = r[0]; x < r[2]; ++x)
                ASSERT_EQ(columns[std::size_t(x - r[0])], OracleCount(q->page, false, x, r[1], r[3]))
                    << "column " << x << " of " << r[0] << "," << r[1];
            const int edges[] = { r[1], (r[1] + r[3]) / 2, r[3] };
            std::vector<std::int16_t> upper(120, -1);
            std::vector<std::int16_t> lower(120, -1);
            std::int16_t* bands[] = { upper.data(), lower.data() };
            ASSERT_TRUE(q->rle->ColumnBandProfiles(r[0], r[2] - r[0], edges, 2, bands));
            for (int x = r[0]; x < r[2]; ++x) {
                ASSERT_EQ(upper[std::size_t(x - r[0])], OracleCount(q->page, false, x, edges[0], edges[1]));
                ASSERT_EQ(lower[std::size_t(x - r[0])], OracleCount(q->page, false, x, edges[1], edges[2]));
            }
        }
    }
}

TEST(RunQueries, LookupEdgeCases)
{
    test::TestPage page(45, 6);
    page.FillRect(10, 1, 20, 2);
    page.FillRect(40, 2, 45, 3); // reaches the padding when the padding is ink
    const QueryPage q(page, true);
    int x = 44;
    int end = 0;
    EXPECT_EQ(q.rle->GetRunInRow(x, end, 2), 0);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(end, 45); // clipped to the width, not the padded length
    x = 5;
    EXPECT_EQ(q.rle->GetRunInRow(x, end, 1), 1);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(end, 10);
    // Outside the image.
    struct Case
    {
        int x;
        int y;
        int start;
        int end;
    };
    for (const Case& c :
        { Case { 3, -1, 0, 0 }, Case { 3, 6, 0, 0 }, Case { -1, 2, 0, 0 }, Case { 45, 2, 45, 45 } }) {
        int s = c.x;
        EXPECT_EQ(q.rle->GetRunInRow(s, end, c.y), 1);
        EXPECT_EQ(s, c.start);
        EXPECT_EQ(end, c.end);
    }
    int y = 6;
    EXPECT_EQ(q.rle->GetRunInColumn(3, y, end), 1);
    EXPECT_EQ(y, 6);
    EXPECT_EQ(end, 6);
    // A count up to a run's start adds nothing for that run.
    EXPECT_EQ(CRleImage::CountInkInRange(0, 10, q.rle->FindRowRecord(1, q.rle->m_pRows)), 0);
    EXPECT_EQ(CRleImage::CountInkInRange(0, 11, q.rle->FindRowRecord(1, q.rle->m_pRows)), 1);
}

TEST(RunQueries, ProfilesCountEveryLineAndRefuseInvalidRectangles)
{
    const QueryPage q(RunPage(64, 40, 3u));
    std::vector<std::int16_t> profile(64, 77);
    int nMin = 0, nMax = 0, nMean = 0;
    TShortRect rect;
    rect.Set(5, 30, 50, 40); // bottom = H is valid
    const int spread = q.rle->RowProfile(rect, nMin, nMax, nMean, profile.data(), q.rle->m_pRows);
    int lo = 1000, hi = 0, sum = 0;
    for (int y = 30; y < 40; ++y) {
        const int c = OracleCount(q.page, true, y, 5, 50);
        EXPECT_EQ(profile[std::size_t(y - 30)], c);
        lo = std::min(lo, c);
        hi = std::max(hi, c);
        sum += c;
    }
    EXPECT_EQ(spread, hi - lo);
    EXPECT_EQ(nMin, lo);
    EXPECT_EQ(nMax, hi);
    EXPECT_EQ(nMean, (sum + 5) / 10);

    std::int32_t total = -1;
    q.rle->ColumnProfile(rect, nMin, nMax, nMean, profile.data(), q.rle->m_pColumns, &total);
    int columnSum = 0;
    for (int x = 5; x < 50; ++x) {
        EXPECT_EQ(profile[std::size_t(x - 5)], OracleCount(q.page, false, x, 30, 40));
        columnSum += profile[std::size_t(x - 5)];
    }
    EXPECT_EQ(total, columnSum);
    EXPECT_EQ(q.rle->ColumnBlackCount(TRectXYWH { 5, 30, 45, 10 }, nullptr), columnSum);

    // Invalid rectangles: zero results, the outputs untouched.
    const TShortRect invalid[] = { { 5, 30, 50, 41 }, { -1, 0, 5, 5 }, { 0, -1, 5, 5 }, { 0, 0, 65, 5 },
        { 5, 5, 5, 9 }, { 5, 9, 8, 9 } };
    for (const TShortRect& r : invalid) {
        std::fill(profile.begin(), profile.end(), std::int16_t(77));
        total = -1;
        EXPECT_EQ(q.rle->RowProfile(r, nMin, nMax, nMean, profile.data(), q.rle->m_pRows), 0);
        EXPECT_EQ(nMin + nMax + nMean, 0);
        EXPECT_EQ(q.rle->ColumnProfile(r, nMin, nMax, nMean, profile.data(), q.rle->m_pColumns, &total), 0);
        EXPECT_EQ(total, -1);
        EXPECT_EQ(profile[0], 77);
    }
    EXPECT_EQ(q.rle->CrossProfile(TRectXYWH { 5, 30, 45, 11 }, profile.data()), 0);
    EXPECT_EQ(profile[0], 77);

    // A square gives per-row counts; a tall rectangle per-column counts.
    EXPECT_EQ(q.rle->CrossProfile(TRectXYWH { 2, 3, 8, 8 }, profile.data()),
        q.rle->ColumnBlackCount(TRectXYWH { 2, 3, 8, 8 }, nullptr));
    for (int y = 3; y < 11; ++y)
        EXPECT_EQ(profile[std::size_t(y - 3)], OracleCount(q.page, true, y, 2, 10));
    q.rle->CrossProfile(TRectXYWH { 2, 3, 4, 8 }, profile.data());
    for (int x = 2; x < 6; ++x)
        EXPECT_EQ(profile[std::size_t(x - 2)], OracleCount(q.page, false, x, 3, 11));
}

TEST(RunQueries, InkAlongASlantedBandCountsEachColumnBelowTheLine)
{
    const QueryPage q(RunPage(120, 80, 9u));
    std::vector<std::int16_t> profile(101, 0);
    const std::int32_t total = q.rle->InkAlongBand(10, 20, 110, 45, 6, profile.data());
    std::int32_t expected = 0;
    // The digital line's row per column, recomputed with the same error-term walk.
    int x = 10, y = 20, err = 100 - 25;
    std::vector<int> rowOf(101, 0);
    while (true) {
        rowOf[std::size_t(x - 10)] = y;
        if (x == 110 && y == 45)
            break;
        const int e2 = 2 * err;
        if (e2 > -25) {
            err -= 25;
            ++x;
        }
        if (e2 < 100) {
            err += 100;
            ++y;
        }
    }
    for (int c = 0; c <= 100; ++c) {
        const int count
            = OracleCount(q.page, false, 10 + c, rowOf[std::size_t(c)], rowOf[std::size_t(c)] + 6);
        EXPECT_EQ(profile[std::size_t(c)], count) << c;
        expected += count;
    }
    EXPECT_EQ(total, expected);
    std::vector<std::int16_t> wide(10001, 0);
    EXPECT_EQ(q.rle->InkAlongBand(0, 0, 10000, 5, 3, wide.data()), -1);
    EXPECT_EQ(q.rle->InkAlongBand(50, 0, 40, 5, 3, wide.data()), -1);
}

TEST(RunQueries, RunCollectionWalksTheRangesAndRefusesLinesOutsideTheImage)
{
    test::TestPage page(60, 30);
    page.FillRect(5, 10, 15, 11);
    page.FillRect(20, 10, 22, 11);
    page.FillRect(40, 10, 60, 11);
    page.FillRect(7, 0, 8, 4);
    page.FillRect(7, 8, 8, 20);
    page.FillRect(7, 25, 8, 30);
    const QueryPage q(page);

    // Gaps met from inside an ink run: the run itself is skipped.
    const TRunRange ranges[] = { { 8, 25 }, { 45, 59 } };
    std::uint64_t runs[8];
    int count = 8;
    ASSERT_EQ(q.rle->CollectRowRuns(ranges, 2, 10, runs, count, 1), 1);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(RowRunStart(runs[0]), 15);
    EXPECT_EQ(RowRunLast(runs[0]), 19);
    EXPECT_EQ(RowRunStart(runs[1]), 22);
    EXPECT_EQ(RowRunLast(runs[1]), 39);
    count = 8;
    ASSERT_EQ(q.rle->CollectRowRuns(ranges, 2, 10, runs, count, 0), 1);
    EXPECT_EQ(count, 3);
    count = 1;
    EXPECT_EQ(q.rle->CollectRowRuns(ranges, 2, 10, runs, count, 0), 0); // the output filled up
    // Rows and ranges outside the image end the walk instead of hanging it.
    count = 8;
    EXPECT_EQ(q.rle->CollectRowRuns(ranges, 2, 30, runs, count, 0), 0);
    EXPECT_EQ(count, 0);
    const TRunRange outside[] = { { -20, 100 } };
    count = 8;
    EXPECT_EQ(q.rle->CollectRowRuns(outside, 1, 10, runs, count, 0), 1);
    EXPECT_EQ(count, 3);

    // Columns, widened by one row each side but never past rows 0 and H - 1.
    std::vector<TRunRange> out;
    q.rle->CollectColumnRuns({ { 1, 8 }, { 26, 29 } }, 7, out, TRectXYWH { 0, 0, 0, 0 }, 0, true);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], (TRunRange { 0, 3 }));
    EXPECT_EQ(out[1], (TRunRange { 8, 19 }));
    EXPECT_EQ(out[2], (TRunRange { 25, 29 }));
    out.clear();
    q.rle->CollectColumnRuns({ { 1, 8 } }, 7, out, TRectXYWH { 0, 2, 60, 10 }, 0, false);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], (TRunRange { 2, 3 }));
    EXPECT_EQ(out[1], (TRunRange { 8, 11 }));
    out.clear();
    q.rle->CollectColumnRuns({ { -50, 500 } }, 60, out, TRectXYWH {}, 0, false);
    q.rle->CollectColumnRuns({ { -50, 500 } }, -1, out, TRectXYWH {}, 0, false);
    EXPECT_TRUE(out.empty());
    q.rle->CollectColumnRuns({ { -50, 500 } }, 7, out, TRectXYWH {}, 0, false);
    EXPECT_EQ(out.size(), 3u);
}

TEST(RunQueries, GrowingStopsAtBlankLines)
{
    test::TestPage page(80, 60);
    page.FillRect(30, 20, 40, 30); // a block
    page.FillRect(40, 25, 50, 26); // a tail to the right
    page.FillRect(10, 45, 70, 46); // a rule below, not touching
    const QueryPage q(page);
    TShortRect rect;
    rect.Set(32, 22, 34, 24);
    EXPECT_EQ(q.rle->GrowToBlankColumns(rect), 1);
    EXPECT_EQ(rect.left, 30);
    EXPECT_EQ(rect.right, 39); // inclusive: column 40 is blank over rows 22 .. 24
    rect.Set(32, 22, 34, 24);
    EXPECT_EQ(q.rle->GrowToBlankBorder(rect, 40), 1);
    EXPECT_EQ(rect.left, 30);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.right, 39); // the tail lies below the rows the columns were grown over
    EXPECT_EQ(rect.bottom, 29);
    // The object is larger than the limit before it is blank on every side.
    rect.Set(32, 22, 34, 24);
    EXPECT_EQ(q.rle->GrowToBlankBorder(rect, 8), 0);
    // Down to the first nearly blank row: a short run at the left edge is allowed.
    test::TestPage down(40, 40);
    down.FillRect(5, 0, 30, 10);
    down.FillRect(5, 10, 7, 20); // a stub of 2 columns touching the left edge
    const QueryPage d(down);
    rect.Set(5, 0, 29, 5);
    EXPECT_EQ(d.rle->GrowDownToBlankRow(rect, 3), 1);
    EXPECT_EQ(rect.bottom, 9);
    rect.Set(5, 0, 29, 5);
    EXPECT_EQ(d.rle->GrowDownToBlankRow(rect, 2), 1);
    EXPECT_EQ(rect.bottom, 19);
}

TEST(RunQueries, ClippingKeepsRectanglesInThePage)
{
    const QueryPage q(test::TestPage(50, 40));
    CRect r(-5, -3, 70, 60);
    q.rle->ClipRect(r);
    EXPECT_EQ(r, CRect(0, 0, 50, 40));
    TShortRect s;
    s.Set(-5, 10, -2, 90);
    q.rle->ClipShortRect(s);
    EXPECT_EQ(s, (TShortRect { 0, 10, 0, 40 }));
}

TEST(ProfileAnalysis, FitsUseThePointsBeforeTheFirstZero)
{
    const QueryPage q(test::TestPage(8, 8));
    const std::int16_t profile[] = { 0, 2, 4, 6, 0 };
    float slope = 0, intercept = 0, mse = -1;
    EXPECT_EQ(q.rle->FitLine(profile, 5, slope, intercept, mse), 4);
    EXPECT_FLOAT_EQ(slope, 2.0f);
    EXPECT_NEAR(intercept, 0.0f, 1e-5);
    EXPECT_NEAR(mse, 0.0f, 1e-5);
    // A zero at entry 2 of 12 leaves two points, fewer than a quarter of the count.
    const std::int16_t tooShort[] = { 0, 5, 0, 7, 8, 9, 9, 9, 9, 9, 9, 9 };
    EXPECT_EQ(q.rle->FitLine(tooShort, 12, slope, intercept, mse), 0);

    std::int16_t parabola[12] = {};
    for (int i = 1; i < 12; ++i)
        parabola[i] = std::int16_t(3 * i * i + 4 * i); // through (0, 0), which the fit counts
    float a = 0, b = 0, c = 0;
    EXPECT_EQ(q.rle->FitParabola(parabola, 12, a, b, c, mse), 12);
    EXPECT_NEAR(a, 3.0f, 1e-3);
    EXPECT_NEAR(b, 4.0f, 1e-2);
    EXPECT_NEAR(c, 0.0f, 5e-2);
}

TEST(ProfileAnalysis, HistogramAndPeak)
{
    TShortRect rect;
    rect.Set(0, 0, 40, 20);
    std::vector<std::int16_t> profile(40, 3);
    for (int i = 0; i < 10; ++i)
        profile[std::size_t(i)] = 5;
    std::vector<std::int16_t> table(64, 99);
    const int largest = CRleImage::ProfileHistogram(rect, profile.data(), table.data(), 64);
    EXPECT_EQ(largest, 30);
    EXPECT_EQ(table[8 + 3], 30);
    EXPECT_EQ(table[8 + 5], 10);
    EXPECT_EQ(table[2], 40);
    TShortRect flat;
    flat.Set(0, 0, 40, 2);
    EXPECT_EQ(CRleImage::ProfileHistogram(flat, profile.data(), table.data(), 64), 0);

    struct PeakCase
    {
        const char* name;
        int a;
        std::vector<std::pair<int, int>> bins; // (count value, columns)
        int expected;
    };
    const PeakCase cases[] = {
        // The candidate is the bin after the first one above the level (or a larger one after it).
        { "clear mode", 2, { { 5, 30 }, { 6, 12 } }, 6 },
        // The same candidate in two successive tries: the second ends one below it; four tries
        // (the level falls from 9 to 5) end there.
        { "same candidate twice", 0, { { 3, 12 }, { 4, 12 } }, 3 },
        // Largest bin below 4: no bin exceeds the level; the result is A + A / 4.
        { "small bins", 8, { { 5, 3 } }, 10 },
        // Largest bin 4 .. 7 used never to end; now the repeated candidate ends it.
        { "bins of five", 2, { { 9, 5 } }, 9 },
    };
    for (const PeakCase& c : cases) {
        std::vector<std::int16_t> t(64, 0);
        t[1] = 0;
        t[3] = 40;
        int biggest = 0;
        for (const auto& [value, columns] : c.bins) {
            t[std::size_t(8 + value)] = std::int16_t(columns);
            biggest = std::max(biggest, columns);
        }
        t[6] = std::int16_t(c.a);
        t[7] = std::int16_t(biggest);
        EXPECT_EQ(CRleImage::FindProfilePeak(t.data(), 64), c.expected) << c.name;
    }
    // No candidate with a large M: the count stays within the rectangle's height.
    std::vector<std::int16_t> t(64, 0);
    t[3] = 20;
    t[7] = 16;
    const int peak = CRleImage::FindProfilePeak(t.data(), 64);
    EXPECT_GE(peak, 0);
    EXPECT_LE(peak, 20);
}

TEST(ProfileAnalysis, CumulativeHistogramAndLastIndices)
{
    TShortRect rect;
    rect.Set(10, 0, 16, 5);
    const std::int16_t profile[] = { 0, 1, 4, 2, 9, 3 };
    std::int16_t out[5] = {};
    CRleImage::CumulativeHistogram(rect, 11, 15, profile, out);
    // Columns 11 .. 14: values 1, 4, 2, 9.
    const std::int16_t expected[5] = { 4, 4, 3, 2, 2 };
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(out[k], expected[k]) << k;
    EXPECT_EQ(CRleImage::LastIndexAtLeast(4, rect, profile), 14);
    EXPECT_EQ(CRleImage::LastIndexAtLeast(10, rect, profile), 9);
    EXPECT_EQ(CRleImage::LastIndexBelow(3, rect, profile), 13);
}

TEST(ShortRects, IntersectionUnionAndOverlap)
{
    const TShortRect a { 0, 0, 10, 10 };
    const TShortRect b { 5, 5, 15, 15 };
    const TShortRect empty { 3, 3, 3, 9 };
    TShortRect out { 1, 1, 1, 1 };
    EXPECT_EQ(IntersectShortRects(out, a, b), 1);
    EXPECT_EQ(out, (TShortRect { 5, 5, 10, 10 }));
    out = TShortRect { 1, 1, 1, 1 };
    EXPECT_EQ(IntersectShortRects(out, a, empty), 0);
    EXPECT_EQ(out, (TShortRect { 1, 1, 1, 1 }));
    EXPECT_EQ(UnionNonEmptyShortRects(out, a, b), 1);
    EXPECT_EQ(out, (TShortRect { 0, 0, 15, 15 }));
    EXPECT_EQ(UnionNonEmptyShortRects(out, empty, b), 0);
    EXPECT_EQ(ShortRectsOverlapX(a, b), 1);
    EXPECT_EQ(ShortRectsOverlapX(a, TShortRect { 10, 0, 20, 5 }), 0);
    EXPECT_EQ(ShortRectsOverlapX(a, TShortRect { 2, 0, 4, 5 }), 1);
    EXPECT_EQ(ShortRectsOverlapX(a, empty), 0);
    TShortRect moved = a;
    EXPECT_EQ(moved.Offset(3, -2), 1);
    EXPECT_EQ(moved, (TShortRect { 3, -2, 13, 8 }));
}

// A box fitted to its ink takes in the columns the margin adds but no row outside it; a box over
// blank paper is left as it was.
TEST(RunQueries, FittedBoxesShrinkToTheInkWithinTheirRowsAndWidenedColumns)
{
    test::TestPage page(60, 40);
    page.FillRect(20, 10, 26, 16);
    page.FillRect(22, 25, 24, 28); // below the box's rows
    page.FillRect(40, 12, 42, 14); // beyond the margin
    const QueryPage q(page);
    CRect box(22, 5, 30, 20);
    q.rle->FitBox(box, 3);
    EXPECT_EQ(box, CRect(20, 10, 26, 16));
    CRect blank(45, 0, 55, 5);
    q.rle->FitBox(blank, 0);
    EXPECT_EQ(blank, CRect(45, 0, 55, 5));
}

} // namespace
} // namespace qm
