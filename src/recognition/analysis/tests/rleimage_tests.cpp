// The run-length page image: both encodings decode back to every pixel, records keep their
// layout, and the encoders never write past their blocks.
#include "recognition/analysis/rleimage.h"

#include "pagetestutil.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>

namespace qm {
namespace {

using test::EncodedPage;

// The ink of a line from its record: 1 per position 0 .. length - 1.
std::vector<int> DecodeRecord(const std::int16_t* rec, int length)
{
    std::vector<int> line(std::size_t(length), 0);
    const int pairs = (rec[RLE_REC_LENGTH] - RLE_REC_HEADER) / 2;
    for (int k = 0; k < pairs; ++k) {
        for (int p = rec[RLE_REC_HEADER + 2 * k]; p < rec[RLE_REC_HEADER + 2 * k + 1]; ++p)
            line[std::size_t(p)] = 1;
    }
    return line;
}

// Checks one encoding's layout and that it decodes to the page (padding positions of rows
// included); lines are rows when rows is set.
void ExpectEncodingDecodes(const EncodedPage& e, const test::TestPage& page, bool rows, bool paddingInk)
{
    const int lines = rows ? e.info.nHeight : 8 * e.info.nBytesPerRow;
    const int length = rows ? 8 * e.info.nBytesPerRow : e.info.nHeight;
    const std::int16_t* enc = rows ? e.rle->m_pRows : e.rle->m_pColumns;
    ASSERT_NE(enc, nullptr);
    const std::int16_t* rec = enc + (rows ? 2 * (e.info.nHeight / 16) + 4 : 2 * (e.info.nWidth / 16) + 8);
    int prev = 0;
    for (int n = 0; n < lines; ++n) {
        if (n < (rows ? e.info.nHeight : e.info.nWidth)) {
            ASSERT_EQ(rows ? e.rle->FindRowRecord(n, enc) : e.rle->FindColumnRecord(n, enc), rec) << n;
        }
        const int len = rec[RLE_REC_LENGTH];
        ASSERT_GE(len, 10);
        ASSERT_EQ(len % 2, 0);
        ASSERT_EQ(rec[RLE_REC_PREV_LENGTH], prev);
        for (int k = 3; k < RLE_REC_HEADER; ++k)
            ASSERT_EQ(rec[k], 0);
        for (int k = RLE_REC_HEADER + 1; k < len; ++k) {
            const bool emptyPair = k == len - 1 && rec[k] == length && rec[k - 1] == length;
            ASSERT_TRUE(rec[k] > rec[k - 1] || emptyPair) << "line " << n;
        }
        ASSERT_EQ(rec[len - 1], length);
        const std::vector<int> line = DecodeRecord(rec, length);
        int ink = 0;
        for (int p = 0; p < length; ++p) {
            const int x = rows ? p : n;
            const int y = rows ? n : p;
            const bool expected = x < page.Width() ? page.Ink(x, y) : paddingInk;
            ASSERT_EQ(line[std::size_t(p)], expected ? 1 : 0)
                << (rows ? "row " : "column ") << n << " at " << p;
            ink += line[std::size_t(p)];
        }
        ASSERT_EQ(std::uint16_t(rec[RLE_REC_INK]), std::uint16_t(ink));
        prev = len;
        rec += len;
    }
    ASSERT_EQ(rec - enc, rows ? e.rowWords : e.columnWords);
}

test::TestPage RandomPage(int width, int height, unsigned seed, double density)
{
    test::TestPage page(width, height);
    std::mt19937 rng(seed);
    // Runs of random lengths give long runs as well as single pixels.
    std::geometric_distribution<int> runLength(0.15);
    std::bernoulli_distribution inkRun(density);
    for (int y = 0; y < height; ++y) {
        int x = 0;
        while (x < width) {
            const int n = 1 + runLength(rng);
            const bool ink = inkRun(rng);
            for (int k = 0; k < n && x < width; ++k, ++x)
                page.Set(x, y, ink);
        }
    }
    return page;
}

struct RoundTripCase
{
    int width;
    int height;
    double density;
    bool zeroIsInk;
    bool paddingInk;
};

void PrintTo(const RoundTripCase& c, std::ostream* os)
{
    *os << c.width << "x" << c.height << " density " << c.density << (c.zeroIsInk ? " zero ink" : " one ink")
        << (c.paddingInk ? " padding ink" : "");
}

class RleRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{
};

TEST_P(RleRoundTrip, BothEncodingsReproduceEveryPixel)
{
    const RoundTripCase c = GetParam();
    const test::TestPage page = RandomPage(c.width, c.height, unsigned(c.width * 7919 + c.height), c.density);
    const EncodedPage e(page, c.zeroIsInk, c.paddingInk);
    ASSERT_GT(e.rowWords, 0);
    ASSERT_GT(e.columnWords, 0);
    ExpectEncodingDecodes(e, page, true, c.paddingInk);
    ExpectEncodingDecodes(e, page, false, c.paddingInk);
}

INSTANTIATE_TEST_SUITE_P(RandomAndSyntheticPages, RleRoundTrip,
    ::testing::Values(RoundTripCase { 1, 1, 1.0, true, false }, RoundTripCase { 7, 3, 0.5, true, true },
        RoundTripCase { 31, 17, 0.5, false, false }, RoundTripCase { 32, 16, 0.5, true, false },
        RoundTripCase { 33, 33, 0.3, false, true }, RoundTripCase { 100, 47, 0.0, true, false },
        RoundTripCase { 100, 47, 1.0, false, false }, RoundTripCase { 257, 65, 0.5, true, true },
        RoundTripCase { 523, 311, 0.1, true, false }, RoundTripCase { 523, 311, 0.9, false, true }));

TEST(RleImage, AlternatingPixelsAndStripesDecode)
{
    // The busiest lines: every pixel a run of its own, in rows and in columns.
    test::TestPage page(95, 61);
    for (int y = 0; y < page.Height(); ++y) {
        for (int x = 0; x < page.Width(); ++x)
            page.Set(x, y, (x + y) % 2 == 0);
    }
    const EncodedPage e(page, true, true);
    ExpectEncodingDecodes(e, page, true, true);
    ExpectEncodingDecodes(e, page, false, true);
}

TEST(RleImage, RecordLayoutEdgeCases)
{
    test::TestPage page(40, 20);
    page.FillRect(0, 1, 10, 2); // row 1: ink from x = 0
    page.FillRect(30, 2, 40, 3); // row 2: ink to the last pixel; with ink padding the run reaches L
    const EncodedPage e(page, true, true);
    const int length = 8 * e.info.nBytesPerRow;
    ASSERT_EQ(length, 64);

    const std::int16_t* row0 = e.rle->FindRowRecord(0, e.rle->m_pRows);
    const std::int16_t* row1 = e.rle->FindRowRecord(1, e.rle->m_pRows);
    const std::int16_t* row2 = e.rle->FindRowRecord(2, e.rle->m_pRows);
    // A row whose only ink is the padding.
    EXPECT_EQ(row0[RLE_REC_LENGTH], 10);
    EXPECT_EQ(row0[RLE_REC_PREV_LENGTH], 0);
    EXPECT_EQ(row0[8], 40);
    EXPECT_EQ(row0[9], 64);
    EXPECT_EQ(row1[RLE_REC_PREV_LENGTH], 10);
    EXPECT_EQ(row1[8], 0);
    EXPECT_EQ(row1[9], 10);
    EXPECT_EQ(row2[RLE_REC_LENGTH], 10);
    EXPECT_EQ(row2[8], 30);
    EXPECT_EQ(row2[9], 64);

    // Without padding ink a blank row is 10, p, 0, 0, 0, 0, 0, 0, L, L.
    const EncodedPage paper(page, true, false);
    const std::int16_t* blank = paper.rle->FindRowRecord(5, paper.rle->m_pRows);
    const std::int16_t expected[10] = { 10, 10, 0, 0, 0, 0, 0, 0, 64, 64 };
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(blank[k], expected[k]) << k;
    // Column 0 starts the column records; row 16 is reached through index entry 1 alone.
    EXPECT_EQ(paper.rle->FindColumnRecord(0, paper.rle->m_pColumns)[RLE_REC_PREV_LENGTH], 0);
    const std::int16_t* enc = paper.rle->m_pRows;
    const std::int32_t entry1
        = std::int32_t(std::uint16_t(enc[2]) | (std::uint32_t(std::uint16_t(enc[3])) << 16));
    EXPECT_EQ(paper.rle->FindRowRecord(16, enc), enc + entry1);
    EXPECT_EQ(paper.rle->FindRowRecord(-1, enc), nullptr);
    EXPECT_EQ(paper.rle->FindRowRecord(20, enc), nullptr);
    EXPECT_EQ(paper.rle->FindColumnRecord(40, paper.rle->m_pColumns), nullptr);
}

TEST(RleImage, ComplementedBitsWithOnesAsInkGiveTheSameEncoding)
{
    const test::TestPage page = RandomPage(77, 40, 5u, 0.4);
    const EncodedPage zeroInk(page, true);
    const EncodedPage oneInk(page, false);
    ASSERT_EQ(zeroInk.rowWords, oneInk.rowWords);
    ASSERT_EQ(zeroInk.columnWords, oneInk.columnWords);
    EXPECT_TRUE(
        std::equal(zeroInk.rle->m_pRows, zeroInk.rle->m_pRows + zeroInk.rowWords, oneInk.rle->m_pRows));
    EXPECT_TRUE(std::equal(
        zeroInk.rle->m_pColumns, zeroInk.rle->m_pColumns + zeroInk.columnWords, oneInk.rle->m_pColumns));
}

TEST(RleImage, EmptyPageHasOnlyItsIndexArea)
{
    test::TestPage page(40, 0);
    const EncodedPage e(page, true, false, 64);
    EXPECT_EQ(e.rowWords, 4);
}

TEST(RleImage, BlocksGrowAndThePointersFollow)
{
    // Blocks far too small to start with: every record must still land inside its block.
    const test::TestPage page = RandomPage(300, 200, 11u, 0.5);
    const EncodedPage e(page, true, false, 8);
    ASSERT_GT(e.rowWords, 0);
    EXPECT_GE(GlobalSize(e.rle->m_hRows), std::size_t(e.rowWords) * 2);
    EXPECT_GE(GlobalSize(e.rle->m_hColumns), std::size_t(e.columnWords) * 2);
    EXPECT_EQ(e.rle->m_pRows, GlobalLock(e.rle->m_hRows));
    ExpectEncodingDecodes(e, page, true, false);
    ExpectEncodingDecodes(e, page, false, false);

    // EncodePage rewrites both encodings in place and leaves the current pointers in the image.
    test::TestPage changed = RandomPage(300, 200, 12u, 0.7);
    const std::vector<BYTE> bits = changed.Pack(true);
    ASSERT_EQ(EncodePage(*e.rle, e.info, bits.data()), 1);
    EXPECT_EQ(e.rle->m_pRows, GlobalLock(e.rle->m_hRows));
    EXPECT_EQ(e.rle->m_pColumns, GlobalLock(e.rle->m_hColumns));
    int x = 0;
    int end = 0;
    for (int y = 0; y < changed.Height(); y += 37) {
        x = 150;
        const int kind = e.rle->GetRunInRow(x, end, y);
        EXPECT_EQ(kind == 0, changed.Ink(150, y));
    }
}

TEST(RleImage, TallBusyColumnsNeverOverrunTheBlock)
{
    // Sixteen columns of 12,000 alternating rows: one group of column records is larger than the
    // fixed headroom, so the encoder must measure its room against the group's worst case.
    test::TestPage page(16, 12000);
    for (int y = 0; y < page.Height(); y += 2)
        page.FillRect(0, y, 16, y + 1);
    const EncodedPage e(page, true, false, 330000);
    ASSERT_GT(e.columnWords, 16 * 12000);
    EXPECT_GE(GlobalSize(e.rle->m_hColumns), std::size_t(e.columnWords) * 2);
    ExpectEncodingDecodes(e, page, false, false);
}

TEST(RleImage, DescriptionsThatDoNotFitARecordAreRefused)
{
    TBilevelBitmapInfo info;
    info.SetSize(32737, 4); // 8 × bytes per row would be 32,768
    EXPECT_FALSE(info.IsEncodable());
    info.SetSize(32736, 4);
    EXPECT_TRUE(info.IsEncodable());
    info.nImageSize += 4;
    EXPECT_FALSE(info.IsEncodable());

    std::vector<BYTE> bits(16, 0);
    TBilevelBitmapInfo tall;
    tall.SetSize(8, 40000);
    HGLOBAL h = nullptr;
    std::int16_t* p = nullptr;
    std::size_t size = 0;
    EXPECT_EQ(tall.EncodeRows(bits.data(), h, p, size), 0);
    EXPECT_EQ(h, nullptr);
}

// Refuses, while it lives, every resize and the one new block of a chosen size, as a full memory
// would.
class RefusedMemory
{
public:
    explicit RefusedMemory(SIZE_T nRefusedAllocBytes, bool bRefuseResize)
        : m_pPreviousAlloc(SetGlobalAllocHook(&RefuseAlloc))
        , m_pPreviousReAlloc(SetGlobalReAllocHook(bRefuseResize ? &RefuseResize : nullptr))
    {
        s_nRefusedBytes = nRefusedAllocBytes;
    }
    ~RefusedMemory()
    {
        SetGlobalAllocHook(m_pPreviousAlloc);
        SetGlobalReAllocHook(m_pPreviousReAlloc);
    }
    RefusedMemory(const RefusedMemory&) = delete;
    RefusedMemory& operator=(const RefusedMemory&) = delete;

private:
    static bool RefuseAlloc(UINT, SIZE_T nBytes) { return nBytes != s_nRefusedBytes; }
    static bool RefuseResize(UINT, SIZE_T) { return false; }
    static inline SIZE_T s_nRefusedBytes = 0;
    TGlobalAllocHook m_pPreviousAlloc;
    TGlobalAllocHook m_pPreviousReAlloc;
};

// A block that cannot grow, or a column work buffer that cannot be had, is said with the memory
// message and the encoder answers 0.
TEST(RleImage, MemoryThatCannotBeHadIsSaidAndEncodesNothing)
{
    const test::TestPage page = RandomPage(64, 40, 5u, 0.5);
    const TBilevelBitmapInfo info = page.Info(true);
    const std::vector<BYTE> bits = page.Pack(true);
    const SIZE_T workBufferBytes = SIZE_T(16) * (RLE_REC_HEADER + info.nHeight + 4) * 2;
    const struct
    {
        const char* name;
        bool rows;
        SIZE_T refusedAllocBytes;
        bool refuseResize;
    } cases[] = {
        { "rows cannot grow", true, 0, true },
        { "columns cannot grow", false, 0, true },
        { "no column work buffer", false, workBufferBytes, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> shown;
        const TPageMessageFunc messages = [&shown](const CString& text, const CString& caption, UINT style) {
            shown.push_back(
                std::string(text.GetString()) + "|" + caption.GetString() + "|" + std::to_string(style));
            return 0;
        };
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8); // far too small: the encoder must grow it
        ASSERT_NE(block, nullptr);
        std::int16_t* pData = static_cast<std::int16_t*>(GlobalLock(block));
        std::size_t blockBytes = 8;
        std::int64_t words = -1;
        {
            const RefusedMemory refused(c.refusedAllocBytes, c.refuseResize);
            words = c.rows ? info.EncodeRows(bits.data(), block, pData, blockBytes, &messages)
                           : info.EncodeColumns(bits.data(), block, pData, blockBytes, &messages);
        }
        EXPECT_EQ(words, 0);
        EXPECT_EQ(shown,
            std::vector<std::string> { "Not enought memory. Check whether you really process music notation "
                                       "sheet and whether staffline are horizaonally oriented|ERROR|16" });
        // The caller's block is still its own, unchanged in size, and freed by the caller.
        EXPECT_EQ(GlobalSize(block), 8u);
        GlobalFree(block);
    }
}

} // namespace
} // namespace qm
