// Damaged and hostile files: every one gives the error result, never a crash, a hang or a huge
// allocation. The sanitizer build runs these too.
#include "imaging/bmpfile.h"
#include "imaging/imagestream.h"
#include "imaging/tifffile.h"

#include "imagingtestutil.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <tiffio.h>

#include <cstring>
#include <random>

namespace qm {
namespace {

using test::ImageListPtr;
using test::ImagePtr;
using test::Utf8;

// Loads BMP bytes from memory, as stored and reduced; true when either gave an image.
bool DamagedLoadBmp(const QByteArray& bytes)
{
    bool any = false;
    for (int bilevel : { 0, 1 }) {
        // A new stream for each pass starts at position 0. It only borrows the bytes, which
        // outlive it here.
        CImgMemoryStream stream(bytes.constData(), std::size_t(bytes.size()));
        int kind = 0;
        ImagePtr image(LoadBmpImageFromStream(stream, &kind, bilevel));
        any = any || image != nullptr;
    }
    return any;
}

// Loads TIFF bytes from memory, as stored and reduced; true when either gave pages.
bool DamagedLoadTiff(const QByteArray& bytes)
{
    bool any = false;
    for (int bilevel : { 0, 1 }) {
        // The stream object passes to the TIFF reader but still points into bytes, so the file is
        // closed before bytes can go away.
        TTiffFile* pFile = OpenTiffReadStream(
            std::make_unique<CImgMemoryStream>(bytes.constData(), std::size_t(bytes.size())));
        if (!pFile)
            continue;
        ImageListPtr list(bilevel ? ReadTiffPagesBilevel(pFile, 0) : ReadTiffPages(pFile));
        // Closed whether or not pages were read; the list stays usable afterwards.
        CloseTiff(pFile);
        any = any || list != nullptr;
    }
    return any;
}

// Writes the lowest byte first, as BMP files and little-endian TIFF files store numbers.
void DamagedPut32(QByteArray& bytes, int at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (8 * i));
}

// Sets a one-value SHORT or LONG entry of the first directory of a little-endian TIFF.
bool DamagedPatchTiffTag(QByteArray& bytes, int tag, std::uint32_t value)
{
    auto u16 = [&](int at) { return int(BYTE(bytes[at]) | BYTE(bytes[at + 1]) << 8); };
    auto u32 = [&](int at) { return std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16; };
    // Bytes 4 to 7 of a TIFF hold the offset of its first directory. That starts with a 2-byte
    // count, followed by 12-byte entries with the tag at 0, the type at 2, the number of values at
    // 4 and the value at 8.
    const int ifd = int(u32(4));
    const int count = u16(ifd);
    for (int i = 0; i < count; ++i) {
        const int entry = ifd + 2 + 12 * i;
        if (u16(entry) != tag)
            continue;
        // A value that fits stays a SHORT, as 60000 does. A larger one turns the entry into a
        // LONG, since two bytes could not hold it. The number of values is left alone, so this
        // suits only entries with one value.
        if (u16(entry + 2) == 3 && value <= 0xFFFF) { // SHORT
            bytes[entry + 8] = char(value);
            bytes[entry + 9] = char(value >> 8);
        } else {
            bytes[entry + 2] = 4; // LONG
            bytes[entry + 3] = 0;
            DamagedPut32(bytes, entry + 8, value);
        }
        return true;
    }
    return false;
}

class DamagedFiles : public ::testing::Test
{
protected:
    // Builds three good files that the tests then damage in copies: a 1-bit BMP, the same page as
    // a one-page Group 4 TIFF, and an LZW TIFF with that page and a grey one.
    void SetUp() override
    {
        ImagePtr page = test::RandomBilevel(37, 9, 1, 0.3);
        ImageListPtr list(ImgListNew());
        AddImage(list.get(), page.get());
        const QString bmp = m_dir.path() + "/small.bmp";
        ASSERT_EQ(ImgSavePages(Utf8(bmp).c_str(), list.get(), IMG_KIND_BMP), IMG_OK);
        m_bmp = test::ReadWholeFile(bmp);

        ImagePtr grey = test::RandomGrey(11, 6, 2);
        AddImage(list.get(), grey.get());
        const QString g4 = m_dir.path() + "/small.tif";
        // One 1-bit Group 4 page first, then the grey page uncompressed.
        TImage* pages[1] = { page.get() };
        ASSERT_EQ(ImgSavePageArray(Utf8(g4).c_str(), pages, 1, IMG_KIND_TIFF_G4), IMG_OK);
        m_g4 = test::ReadWholeFile(g4);
        const QString lzw = m_dir.path() + "/grey.tif";
        ASSERT_EQ(ImgSavePages(Utf8(lzw).c_str(), list.get(), IMG_KIND_TIFF_LZW), IMG_OK);
        m_lzw = test::ReadWholeFile(lzw);
        // The list's shells share the blocks of page and grey.
        ImgListGet(list.get(), 0)->pHeader = nullptr;
        ImgListGet(list.get(), 1)->pHeader = nullptr;
    }

    QTemporaryDir m_dir;
    QByteArray m_bmp;
    QByteArray m_g4;
    QByteArray m_lzw;
};

TEST_F(DamagedFiles, EveryTruncationOfABmpIsRefused)
{
    // The whole file has to load first, otherwise the refusals below would prove nothing.
    ASSERT_TRUE(DamagedLoadBmp(m_bmp));
    for (int length = 0; length < m_bmp.size(); ++length)
        ASSERT_FALSE(DamagedLoadBmp(m_bmp.left(length))) << length;
    // And through the file loaders, for a few lengths.
    for (int length : { 0, 1, 13, 54, 61, 62, int(m_bmp.size()) - 1 }) {
        // The palette ends at byte 62, and nine rows of 37 bits, padded to 8 bytes each, bring the
        // file to 62 + 72 = 134. The lengths thus cut inside the file header, after the info
        // header, one byte before the palette ends, before the first row and one byte before the
        // end.
        const QString path = m_dir.path() + "/cut.bmp";
        test::WriteWholeFile(path, m_bmp.left(length));
        int kind = 0;
        EXPECT_EQ(ImgLoadFile(Utf8(path).c_str(), &kind), nullptr) << length;
        EXPECT_EQ(ImgLoadFileBilevel(Utf8(path).c_str(), 0, &kind), nullptr) << length;
    }
}

TEST_F(DamagedFiles, EveryTruncationOfATiffIsRefused)
{
    // The LZW file has two pages, so this also shows that a cut file gives no list at all, not a
    // list of the pages that survived.
    for (const QByteArray* pFile : { &m_g4, &m_lzw }) {
        ASSERT_TRUE(DamagedLoadTiff(*pFile));
        for (int length = 0; length < pFile->size(); ++length)
            ASSERT_FALSE(DamagedLoadTiff(pFile->left(length))) << length;
    }
}

TEST_F(DamagedFiles, BmpHeadersWithHostileSizes)
{
    struct Patch
    {
        const char* name;
        int at;
        std::uint32_t value;
    };
    // The offsets are those of the BMP headers: file size at 2, start of the pixels at 10, info
    // header size at 14, width at 18, height at 22 and bit count at 28.
    const Patch patches[] = {
        { "huge width", 18, 0x7FFFFFFF },
        { "negative width", 18, 0xFFFFFFF0 },
        { "zero width", 18, 0 },
        { "huge height", 22, 0x7FFFFFFF },
        { "most negative height", 22, 0x80000000 },
        { "tall top-down", 22, std::uint32_t(-70000) },
        { "zero height", 22, 0 },
        { "wide and tall", 18, 60000 },
        { "bits past the end", 10, 0xFFFFFFF0 },
        { "bits inside the header", 10, 20 },
        { "no room for the palette", 10, 54 },
        { "huge info header", 14, 0xFFFFFFF0 },
        { "core info header", 14, 12 },
        { "file size past the end", 2, 0x7FFFFFFF },
        { "bit count 0", 28, 0 },
        { "bit count 64", 28, 64 },
    };
    for (const Patch& patch : patches) {
        SCOPED_TRACE(patch.name);
        QByteArray bytes = m_bmp;
        // The bit count has only two bytes. Writing four would also change the compression field
        // behind it, and the file could be refused for the wrong reason.
        if (patch.at == 28) {
            bytes[28] = char(patch.value);
            bytes[29] = 0;
        } else {
            DamagedPut32(bytes, patch.at, patch.value);
        }
        EXPECT_FALSE(DamagedLoadBmp(bytes));
    }
    // Top-down rows are fine as long as they are all there.
    QByteArray topDown = m_bmp;
    // A negative height means the top row comes first. The file holds nine rows, so -9 asks for no
    // more than is there, unlike the -70000 above.
    DamagedPut32(topDown, 22, std::uint32_t(-9));
    EXPECT_TRUE(DamagedLoadBmp(topDown));
}

TEST_F(DamagedFiles, TiffDirectoriesWithHostileValues)
{
    struct Patch
    {
        const char* name;
        int tag;
        std::uint32_t value;
    };
    const Patch patches[] = {
        { "huge width", TIFFTAG_IMAGEWIDTH, 0xFFFFFFFF },
        { "huge length", TIFFTAG_IMAGELENGTH, 0x7FFFFFFF },
        { "large page from few bytes", TIFFTAG_IMAGEWIDTH, 60000 },
        { "zero width", TIFFTAG_IMAGEWIDTH, 0 },
        { "strip past the end", TIFFTAG_STRIPOFFSETS, 0x7FFFFFF0 },
        { "huge strip", TIFFTAG_STRIPBYTECOUNTS, 0xFFFFFFF0 },
        { "zero rows per strip", TIFFTAG_ROWSPERSTRIP, 0 },
        { "three samples of one bit", TIFFTAG_SAMPLESPERPIXEL, 3 },
        { "two bits", TIFFTAG_BITSPERSAMPLE, 2 },
        { "unknown compression", TIFFTAG_COMPRESSION, 60000 },
    };
    for (const Patch& patch : patches) {
        SCOPED_TRACE(patch.name);
        QByteArray bytes = m_g4;
        // Fails when the directory lacks the tag, as an unpatched file would test nothing.
        ASSERT_TRUE(DamagedPatchTiffTag(bytes, patch.tag, patch.value));
        EXPECT_FALSE(DamagedLoadTiff(bytes));
    }
    // A directory chain that points back to its own start.
    QByteArray loop = m_lzw;
    // Three bytes of the offset are enough for a file this small.
    const int ifd = int(BYTE(loop[4]) | BYTE(loop[5]) << 8 | BYTE(loop[6]) << 16);
    const int count = BYTE(loop[ifd]) | BYTE(loop[ifd + 1]) << 8;
    // The offset of the next directory follows the last entry. Set to ifd, it makes the chain
    // endless, and a reader that simply followed it would never finish.
    DamagedPut32(loop, ifd + 2 + 12 * count, std::uint32_t(ifd));
    EXPECT_FALSE(DamagedLoadTiff(loop));
}

TEST_F(DamagedFiles, RandomlyCorruptedFilesNeverCrash)
{
    // The fixed seed repeats the same damage in each run, so a failure can be reproduced.
    std::mt19937 random(20240613);
    for (const QByteArray* pFile : { &m_bmp, &m_g4, &m_lzw }) {
        for (int round = 0; round < 400; ++round) {
            QByteArray bytes = *pFile;
            // Changes one to four bytes; the same place may be hit twice.
            const int changes = 1 + int(random() % 4);
            for (int i = 0; i < changes; ++i)
                bytes[int(random() % std::uint32_t(bytes.size()))] = char(random());
            // The result is ignored because a changed pixel byte can still leave a file that
            // loads. Only a crash, a hang or a sanitizer report fails this test.
            if (pFile == &m_bmp)
                DamagedLoadBmp(bytes);
            else
                DamagedLoadTiff(bytes);
        }
    }
}

} // namespace
} // namespace qm
