/*
 * Pins down the byte format that CZAVWriter produces and CZAVReader takes apart, mostly by
 * comparing streams as hex text. Numbers are big-endian, and a record is a 4-byte tag, a 2-byte
 * length that counts the whole record, a 4-byte id and then the body. One hand-written golden
 * stream is written, read, cut short and damaged by several tests. The rest cover text encodings,
 * limits, files on disk, and the rolling back and replacing of object ids. A reader's version has
 * to be set or read from the header before strings are read, because it decides how they are laid
 * out.
 */
#include "framework/io/zavencoding.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDevice>
#include <QTemporaryDir>
#include <QTextCodec>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace qm {
namespace {

using Bytes = std::vector<BYTE>;

// "5A 41 ..." to bytes.
Bytes FromHex(const char* pszHex)
{
    Bytes bytes;
    std::istringstream in(pszHex);
    std::string item;
    // Items are split at white space, so the spacing in the literals is free. An item that is no
    // hex number makes std::stoul throw and fails the test.
    while (in >> item)
        bytes.push_back(BYTE(std::stoul(item, nullptr, 16)));
    return bytes;
}

std::string ToHex(const BYTE* p, int n)
{
    std::string text;
    // Room for a space, two digits and the terminator, which is what one byte takes at most.
    char sz[4];
    for (int i = 0; i < n; ++i) {
        // The space goes before each byte but the first, so the result has none at its ends and
        // can be compared directly with a literal such as "02 4A".
        std::snprintf(sz, sizeof sz, i ? " %02X" : "%02X", p[i]);
        text += sz;
    }
    return text;
}

std::string ToHex(const Bytes& bytes)
{
    return ToHex(bytes.data(), int(bytes.size()));
}

std::string ToHex(const std::string& bytes)
{
    // Taken as BYTE, because a plain char may be signed and E9 would then be printed as a negative
    // int.
    return ToHex(reinterpret_cast<const BYTE*>(bytes.data()), int(bytes.size()));
}

std::string WrittenHex(const CZAVWriter& writer)
{
    // GetLength is the part written so far; the buffer behind GetData is usually larger (see
    // GetCapacity).
    return ToHex(writer.GetData(), writer.GetLength());
}

void LoadHex(CZAVReader& reader, const char* pszHex, WORD nVersion)
{
    const Bytes bytes = FromHex(pszHex);
    // The local bytes are gone when this function returns, so the reader must not keep pointing at
    // them. Tests call this repeatedly on one reader, and each load starts again at position 0.
    reader.LoadFromBytes(bytes.data(), int(bytes.size()));
    reader.SetVersion(nVersion);
}

// A small score file, written out by hand: the header, a 'scor' record (id 7) whose body holds
// one of each primitive, and an empty 'meas' record (id 8).
const char* const kGoldenStream = "5A 41 56 20 02 4A " // "ZAV ", version 586
                                  "73 63 6F 72 00 2B 00 00 00 07 " // 'scor', length 43, id 7
                                  "00 02 00 00 00 0B 00 00 00 0C " // 2 part ids: 11, 12
                                  "03 00 03 41 62 63 " // string "Abc"
                                  "FF " // byte 255
                                  "FF FE " // 16-bit -2
                                  "80 00 00 00 " // 32-bit 0x80000000
                                  "00 02 01 02 " // raw block {1, 2}
                                  "00 01 00 00 01 00 " // integer vector {256}
                                  "6D 65 61 73 00 0A 00 00 00 08"; // 'meas', length 10, id 8

// Makes the calls that must yield kGoldenStream byte for byte. The order and the widths are the
// format here: a change in this function needs the same change in the hex text, in ReadGolden and
// in the offsets used by OversizedAndUndersizedLengthsAreReported.
void WriteGolden(CZAVWriter& writer)
{
    writer.WriteFileHeader();
    writer.BeginRecord(MakeZAVTag("scor"), 7);
    // A list of ids is a 2-byte count followed by 4 bytes for each id.
    writer.Write(2, 2);
    writer.Write(11, 4);
    writer.Write(12, 4);
    writer.WriteCString("Abc", ZAV_ENCODING_NATIVE);
    writer.Write(255, 1);
    // Two bytes are kept of FFFFFFFE, which gives FF FE, the 16-bit form of -2.
    writer.Write(DWORD(-2), 2);
    writer.Write(0x80000000u, 4);
    const BYTE blob[] = { 1, 2 };
    writer.WriteBlob(blob, 2);
    writer.WriteIntVector({ 256 });
    // The length is known when the body is complete: a frame of 10 bytes and a body of 33 give 43,
    // or 00 2B.
    writer.EndRecord();
    writer.BeginRecord(MakeZAVTag("meas"), 8);
    writer.EndRecord();
}

struct GoldenContent
{
    // The zeros also mean "not reached": a test for damaged input checks that measureId is still
    // 0.
    DWORD scoreTag = 0, scoreId = 0, measureTag = 0, measureId = 0;
    std::vector<DWORD> partIds;
    CString text;
    BYTE byte = 0;
    std::int16_t nSigned = 0;
    DWORD nUnsigned = 0;
    Bytes blob;
    std::vector<DWORD> vector;
};

// Reads the golden stream's records the way a record loop and its body readers would; without
// bCheckFrames the frames are read field by field, so truncations reach every body primitive.
GoldenContent ReadGolden(CZAVReader& reader, bool bCheckFrames)
{
    GoldenContent content;
    CZAVRecordFrame frame;
    // ReadRecordFrame checks the frame and gives up on a bad one, so nothing after it is read. The
    // other branch reads the same ten bytes as a tag, a length and an id without such a check and
    // carries on whatever happens.
    if (bCheckFrames) {
        if (!reader.ReadRecordFrame(frame))
            return content;
    } else {
        frame.nStart = reader.GetPosition();
        reader.Read(frame.tag, 4);
        reader.Read(frame.length, 2);
        reader.Read(frame.id, 4);
    }
    content.scoreTag = frame.tag;
    content.scoreId = frame.id;
    WORD nParts = reader.ReadU16();
    // The count is checked against the bytes left before the loop starts, so a damaged count of
    // FFFF leaves partIds empty instead of running 65535 times.
    if (reader.RequireCount(nParts, 4)) {
        for (WORD i = 0; i < nParts; ++i)
            content.partIds.push_back(reader.ReadU32());
    }
    // Results are not looked at from here on. A failed read marks the reader as corrupt, and the
    // callers ask for that mark at the end.
    reader.ReadCString(content.text, ZAV_ENCODING_NATIVE);
    reader.Read(content.byte, 1);
    reader.Read(content.nSigned, 2);
    reader.Read(content.nUnsigned, 4);
    reader.ReadBlob(content.blob);
    reader.ReadIntVector(content.vector);
    if (bCheckFrames) {
        // Moving to the end of the first record is what lines the reader up with the second one.
        // If either step fails, the fields for the second record keep their zeros.
        if (!reader.SkipToRecordEnd(frame) || !reader.ReadRecordFrame(frame))
            return content;
        content.measureTag = frame.tag;
        content.measureId = frame.id;
        reader.SkipToRecordEnd(frame);
    } else {
        reader.Read(content.measureTag, 4);
        // Steps over the length field, which has no use without frame checks.
        reader.Skip(2);
        reader.Read(content.measureId, 4);
    }
    return content;
}

void ExpectGoldenContent(const GoldenContent& content)
{
    EXPECT_EQ(content.scoreTag, MakeZAVTag("scor"));
    EXPECT_EQ(content.scoreId, 7u);
    EXPECT_EQ(content.partIds, (std::vector<DWORD> { 11, 12 }));
    EXPECT_EQ(content.text, "Abc");
    EXPECT_EQ(content.byte, 255);
    // The 16-bit target makes FF FE come out as -2; a wider one would hold 65534.
    EXPECT_EQ(content.nSigned, -2);
    EXPECT_EQ(content.nUnsigned, 0x80000000u);
    EXPECT_EQ(content.blob, (Bytes { 1, 2 }));
    EXPECT_EQ(content.vector, (std::vector<DWORD> { 256 }));
    EXPECT_EQ(content.measureTag, MakeZAVTag("meas"));
    EXPECT_EQ(content.measureId, 8u);
}

TEST(ZavStreamTest, WriterProducesTheGoldenStream)
{
    CZAVWriter writer;
    WriteGolden(writer);
    // The literal goes through FromHex and ToHex so that its line layout and spacing play no part
    // in the comparison.
    EXPECT_EQ(WrittenHex(writer), ToHex(FromHex(kGoldenStream)));
    EXPECT_FALSE(writer.HasError());
    EXPECT_FALSE(writer.IsRecordOpen());
}

TEST(ZavStreamTest, ReaderReadsTheGoldenStream)
{
    CZAVReader reader("", nullptr);
    // Loaded with version 0, so the 586 found below can only come from CheckHeader reading the
    // stream.
    LoadHex(reader, kGoldenStream, 0);
    EXPECT_EQ(reader.CheckHeader(), ZAVHeaderCheck::Records);
    EXPECT_EQ(reader.GetFileTag(), ZAV_FILE_TAG);
    EXPECT_EQ(reader.GetVersion(), 586);
    ExpectGoldenContent(ReadGolden(reader, true));
    EXPECT_FALSE(reader.IsCorrupt());
    // Nothing may be left over: the second record ends exactly where the stream does.
    EXPECT_EQ(reader.GetPosition(), reader.GetSize());
}

TEST(ZavStreamTest, ReaderMadeFromWriterReadsItBackAndRewritesTheSameBytes)
{
    CZAVWriter writer;
    writer.BeginRecord(MakeZAVTag("note"), 1);
    writer.WriteCString("Größe", ZAV_ENCODING_NATIVE);
    writer.Write(0x8800400, 4);
    writer.EndRecord();

    // The stream has no file header. A reader made from a writer takes the current version and the
    // file tag as given and begins at the first record.
    CZAVReader reader(writer, nullptr);
    EXPECT_EQ(reader.GetVersion(), ZAV_CURRENT_VERSION);
    EXPECT_EQ(reader.GetFileTag(), ZAV_FILE_TAG);
    EXPECT_EQ(reader.GetSize(), writer.GetLength());
    EXPECT_TRUE(reader.GetFileName().IsEmpty());
    CZAVRecordFrame frame;
    ASSERT_TRUE(reader.ReadRecordFrame(frame));
    CString text;
    ASSERT_TRUE(reader.ReadCString(text, ZAV_ENCODING_NATIVE));
    const DWORD nWord = reader.ReadU32();
    ASSERT_TRUE(reader.SkipToRecordEnd(frame));
    EXPECT_EQ(reader.GetPosition(), reader.GetSize());

    // Writing the values just read into a second writer shows that nothing was lost on the way,
    // including the text with its multi-byte letters.
    CZAVWriter again;
    again.BeginRecord(frame.tag, frame.id);
    again.WriteCString(text, ZAV_ENCODING_NATIVE);
    again.Write(nWord, 4);
    again.EndRecord();
    EXPECT_EQ(WrittenHex(again), WrittenHex(writer));
}

TEST(ZavStreamTest, PrimitivesAreWrittenBigEndianAtTheirWidth)
{
    // A width smaller than 4 keeps the low bytes: 12345678 in two bytes is 56 78. A tag is a
    // number with its first character in the highest byte, so it appears in the stream in reading
    // order.
    const struct
    {
        DWORD value;
        int n;
        const char* bytes;
    } cases[] = {
        { 586, 2, "02 4A" },
        { 1, 4, "00 00 00 01" },
        { 0x12345678, 4, "12 34 56 78" },
        { 0x12345678, 2, "56 78" },
        { 0x12345678, 1, "78" },
        { 0x123456, 3, "12 34 56" },
        { DWORD(-1), 2, "FF FF" },
        { DWORD(-2), 4, "FF FF FF FE" },
        { MakeZAVTag("cre["), 4, "63 72 65 5B" },
    };
    for (const auto& c : cases) {
        CZAVWriter writer;
        writer.Write(c.value, c.n);
        EXPECT_EQ(WrittenHex(writer), c.bytes) << c.value << " in " << c.n;
    }
}

TEST(ZavStreamTest, ReadKeepsTheStoredBitsAndTheCallerWidens)
{
    CZAVReader reader("", nullptr);
    // Consumed as three 2-byte values, one 4-byte value, one 2-byte value and a single byte, 13
    // bytes in all.
    LoadHex(reader, "FF FE FF FE FF FE 12 34 56 78 00 02 80", ZAV_CURRENT_VERSION);
    std::int16_t nSigned = 0;
    std::uint16_t nUnsigned = 0;
    // Starts with all bits set, so the FFFE expected later shows that the upper half is cleared
    // and the sign is not extended. A caller who wants -2 has to read into a 16-bit signed
    // variable.
    std::int32_t nWide = -1;
    std::uint32_t nWord = 0;
    BYTE nByte = 0;
    bool bFlag = false;
    EXPECT_TRUE(reader.Read(nSigned, 2));
    EXPECT_TRUE(reader.Read(nUnsigned, 2));
    EXPECT_TRUE(reader.Read(nWide, 2));
    EXPECT_TRUE(reader.Read(nWord, 4));
    EXPECT_TRUE(reader.Read(nByte, 2)); // narrower than n: the low byte
    EXPECT_TRUE(reader.Read(bFlag, 1));
    EXPECT_EQ(nSigned, -2);
    EXPECT_EQ(nUnsigned, 0xFFFE);
    EXPECT_EQ(nWide, 0xFFFE);
    EXPECT_EQ(nWord, 0x12345678u);
    EXPECT_EQ(nByte, 0x02);
    EXPECT_TRUE(bFlag); // any byte but 0 is true
    EXPECT_FALSE(reader.IsCorrupt());
}

TEST(ZavStreamTest, NonPositiveCountsMoveThePosition)
{
    CZAVWriter writer;
    writer.Write(0xAABB, 2);
    // A negative count takes bytes back: BB is dropped and CC lands in its place. The value passed
    // along is ignored, and a count of 0 changes nothing.
    writer.Write(0, -1);
    writer.Write(0xCC, 1);
    writer.Write(0, 0);
    EXPECT_EQ(WrittenHex(writer), "AA CC");
    // Two bytes are there and five are taken back: the writer stops at 0 instead of going
    // negative.
    writer.Write(0, -5);
    EXPECT_EQ(writer.GetLength(), 0);

    CZAVReader reader("", nullptr);
    LoadHex(reader, "01 02 03", ZAV_CURRENT_VERSION);
    BYTE nByte = 0;
    reader.Read(nByte, 1);
    reader.Read(nByte, 1);
    // The position goes from 2 back to 1, so the next ReadU8 returns the 02 again and ends at 2.
    EXPECT_TRUE(reader.Read(nByte, -1));
    EXPECT_EQ(nByte, 2); // untouched by a move
    EXPECT_EQ(reader.ReadU8(), 2);
    EXPECT_TRUE(reader.ReadRaw(nullptr, 0, -2));
    EXPECT_EQ(reader.GetPosition(), 0);
    // Unlike the writer, which stops at 0, the reader treats a move before the start as an error
    // and marks itself corrupt.
    EXPECT_FALSE(reader.Skip(-1)); // before the start
    EXPECT_TRUE(reader.IsCorrupt());
}

TEST(ZavStreamTest, FileHeaderAndRecordFrames)
{
    CZAVWriter writer;
    writer.WriteFileHeader();
    EXPECT_EQ(WrittenHex(writer), "5A 41 56 20 02 4A");

    CZAVWriter empty;
    empty.BeginRecord(MakeZAVTag("meas"), 1);
    EXPECT_TRUE(empty.IsRecordOpen());
    empty.EndRecord();
    // An empty record has length 10, because the tag, the length field itself and the id are
    // counted too.
    EXPECT_EQ(WrittenHex(empty), "6D 65 61 73 00 0A 00 00 00 01");

    CZAVWriter body;
    body.BeginRecord(MakeZAVTag("slu-"), 0xDEADBEEF);
    body.Write(0x0102, 2);
    body.EndRecord();
    body.EndRecord(); // no record open: nothing happens
    // Two body bytes on top of the 10 of the frame give the length 00 0C.
    EXPECT_EQ(WrittenHex(body), "73 6C 75 2D 00 0C DE AD BE EF 01 02");
    EXPECT_FALSE(body.HasError());
}

// A trial pass rolled back leaves the stream as it was before it, with its records forgotten,
// even when the trial grew the buffer and stopped inside a record.
TEST(ZavStreamTest, RollBackForgetsATrialPass)
{
    CZAVWriter writer;
    writer.WriteFileHeader();
    // A trial is undone with two values taken before it: the length of the stream and the number
    // of record ids. The file header is no record, so that number is 0 here.
    const int nStart = writer.GetLength();
    const std::size_t nRecords = writer.GetRecordIds().size();
    for (DWORD id = 1; id <= 20000; ++id) {
        writer.BeginRecord(MakeZAVTag("note"), id);
        writer.Write(id, 4);
        writer.EndRecord();
    }
    // Left open on purpose: 20000 records of 14 bytes have made the buffer grow, and RollBack now
    // has to close a half-written record as well.
    writer.BeginRecord(MakeZAVTag("stem"), 7);
    EXPECT_GT(writer.GetCapacity(), CZAVWriter::INITIAL_CAPACITY);
    writer.RollBack(nStart, nRecords);
    EXPECT_FALSE(writer.IsRecordOpen());
    EXPECT_TRUE(writer.GetRecordIds().empty());
    // The next record has to follow the 6 header bytes directly, with a length counted from its
    // new start.
    writer.BeginRecord(MakeZAVTag("slu-"), 0xDEADBEEF);
    writer.Write(0x0102, 2);
    writer.EndRecord();
    EXPECT_EQ(WrittenHex(writer), "5A 41 56 20 02 4A 73 6C 75 2D 00 0C DE AD BE EF 01 02");
    EXPECT_EQ(writer.GetRecordIds(), std::vector<DWORD> { 0xDEADBEEF });
    EXPECT_FALSE(writer.HasError());
}

TEST(ZavStreamTest, HeaderCheckDecidesHowAFileIsRead)
{
    // Versions 512 to 586 are read as records, 511 has the old layout and 587 is too new. Two file
    // tags are accepted. An old layout and an unknown tag carry no message of their own, so their
    // id is 0 and the caller has to look at the check itself.
    const struct
    {
        const char* bytes;
        ZAVHeaderCheck check;
        UINT nMessage;
    } cases[] = {
        { "5A 41 56 20 02 4A", ZAVHeaderCheck::Records, 0 },
        { "45 4D 4E 46 02 4A", ZAVHeaderCheck::Records, 0 }, // "EMNF"
        { "5A 41 56 20 02 00", ZAVHeaderCheck::Records, 0 }, // 512
        { "5A 41 56 20 01 FF", ZAVHeaderCheck::OldLayout, 0 }, // 511
        { "5A 41 56 20 02 4B", ZAVHeaderCheck::TooNew, ZAV_IDS_INCORRECT_VERSION }, // 587
        { "5A 41 56 21 02 4A", ZAVHeaderCheck::UnknownTag, 0 },
        { "5A 41 56 20 02", ZAVHeaderCheck::Truncated, ZAV_IDS_FILE_CORRUPTED },
        { "", ZAVHeaderCheck::Truncated, ZAV_IDS_FILE_CORRUPTED },
    };
    for (const auto& c : cases) {
        CZAVReader reader("", nullptr);
        LoadHex(reader, c.bytes, 0);
        EXPECT_EQ(reader.CheckHeader(), c.check) << c.bytes;
        EXPECT_EQ(GetZAVHeaderMessageId(c.check), c.nMessage) << c.bytes;
        // For the outcomes other than a truncated header the reader stands right behind the six
        // bytes, ready for the first record.
        if (c.check != ZAVHeaderCheck::Truncated) {
            EXPECT_EQ(reader.GetPosition(), ZAV_FILE_HEADER_SIZE) << c.bytes;
        }
    }
}

TEST(ZavStreamTest, StringsAreWrittenAsUtf8UnderEncodingThree)
{
    // A string is stored as an encoding byte, a 2-byte length and the text. The length counts
    // bytes after the conversion, not characters: the single byte E9 becomes C3 A9 and is stored
    // with length 2. The encoding argument describes the text passed in; the byte in the stream is
    // 03 in each case.
    const struct
    {
        std::string text;
        int nEncoding;
        const char* bytes;
    } cases[] = {
        { "", ZAV_ENCODING_NATIVE, "03 00 00" }, { "Abc", ZAV_ENCODING_NATIVE, "03 00 03 41 62 63" },
        { "\xC3\xA9", ZAV_ENCODING_NATIVE, "03 00 02 C3 A9" },
        { "\xE9", ZAV_ENCODING_LATIN1, "03 00 02 C3 A9" }, // converted from ISO 8859-1
        { "a\xE9", 7, "03 00 04 61 EF BF BD" }, // invalid UTF-8 replaced
    };
    for (const auto& c : cases) {
        // CString and std::string have separate write calls, which must agree on every byte.
        CZAVWriter cstringWriter;
        cstringWriter.WriteCString(CString(c.text), c.nEncoding);
        EXPECT_EQ(WrittenHex(cstringWriter), c.bytes) << c.text;
        CZAVWriter stringWriter;
        stringWriter.WriteString(c.text, c.nEncoding);
        EXPECT_EQ(WrittenHex(stringWriter), c.bytes) << c.text;
    }
}

TEST(ZavStreamTest, RawBlocksEncodedBytesAndIntegerVectors)
{
    CZAVWriter writer;
    const BYTE bytes[] = { 0x00, 0x7F, 0xFF };
    // A raw block is a 2-byte count and the bytes, without an encoding byte. Null is fine with a
    // count of 0 and still writes the count, so the reader finds its place.
    writer.WriteBlob(bytes, 3);
    writer.WriteBlob(nullptr, 0);
    // The bytes go out unconverted under the encoding named, here 01, unlike the strings above,
    // which are turned into UTF-8.
    writer.WriteEncodedBytes(bytes, 2, ZAV_ENCODING_LATIN1);
    writer.WriteIntVector({ 1, 0xFFFFFFFF });
    writer.WriteIntVector({});
    EXPECT_EQ(WrittenHex(writer), "00 03 00 7F FF 00 00 01 00 02 00 7F 00 02 00 00 00 01 FF FF FF FF 00 00");

    CZAVReader reader(writer, nullptr);
    Bytes blob;
    std::vector<DWORD> values;
    EXPECT_TRUE(reader.ReadBlob(blob));
    EXPECT_EQ(blob, (Bytes { 0x00, 0x7F, 0xFF }));
    // The target still holds the previous block; an empty one has to clear it.
    EXPECT_TRUE(reader.ReadBlob(blob));
    EXPECT_TRUE(blob.empty());
    std::string text;
    EXPECT_TRUE(reader.ReadString(text, ZAV_ENCODING_LATIN1));
    EXPECT_EQ(text, ""); // the stored zero byte ends the text
    EXPECT_TRUE(reader.ReadIntVector(values));
    EXPECT_EQ(values, (std::vector<DWORD> { 1, 0xFFFFFFFF }));
    EXPECT_TRUE(reader.ReadIntVector(values));
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(reader.GetPosition(), reader.GetSize());
}

TEST(ZavStreamTest, StoredStringsAreConvertedToTheWantedEncoding)
{
    const struct
    {
        WORD nVersion;
        const char* stored;
        int nWanted;
        const char* text;
    } cases[] = {
        // Before 583 there is no encoding byte and text is ISO 8859-1.
        { 582, "00 01 E9", ZAV_ENCODING_NATIVE, "C3 A9" },
        { 583, "01 00 01 E9", ZAV_ENCODING_NATIVE, "C3 A9" },
        { 586, "03 00 02 C3 A9", ZAV_ENCODING_NATIVE, "C3 A9" },
        { 586, "03 00 02 C3 A9", ZAV_ENCODING_LATIN1, "E9" },
        { 586, "03 00 00", ZAV_ENCODING_NATIVE, "" },
        // Encoding 3 is taken as it is; any other value goes through the UTF-8 codec.
        { 586, "03 00 01 FF", ZAV_ENCODING_NATIVE, "FF" },
        { 586, "00 00 01 FF", ZAV_ENCODING_NATIVE, "EF BF BD" },
        // A zero byte ends the text; the position still moves past every stored byte.
        { 586, "03 00 04 61 00 62 63", ZAV_ENCODING_NATIVE, "61" },
        { 582, "00 03 41 00 E9", ZAV_ENCODING_NATIVE, "41" },
    };
    // Two rules show in the table. The version decides whether an encoding byte precedes the
    // length, and the encoding asked for decides the result: C3 A9 stored as UTF-8 comes back as
    // E9 when ISO 8859-1 is wanted. Text stored and wanted in encoding 3 is passed on unchecked,
    // so a lone FF stays FF.
    for (const auto& c : cases) {
        CZAVReader reader("", nullptr);
        LoadHex(reader, c.stored, c.nVersion);
        std::string text;
        EXPECT_TRUE(reader.ReadString(text, c.nWanted)) << c.stored;
        EXPECT_EQ(ToHex(text), c.text) << c.stored;
        // Holds for the texts cut at a zero byte too; otherwise the next field would be read from
        // the middle of this one.
        EXPECT_EQ(reader.GetPosition(), reader.GetSize()) << c.stored;

        // Into an empty text, the same text, a longer one, and one as long that differs.
        std::string sameLength = text;
        // Flips one bit of the first byte, 41 to 61 for example, so length alone can't tell the
        // two texts apart. Empty text has no byte to change.
        if (!sameLength.empty())
            sameLength[0] = char(sameLength[0] ^ 0x20);
        for (const std::string& held : { std::string(), text, text + "x", sameLength }) {
            // Loaded again for each round, because the previous read left the position at the end.
            LoadHex(reader, c.stored, c.nVersion);
            CString cstring(held.data(), int(held.size()));
            EXPECT_TRUE(reader.ReadCString(cstring, c.nWanted)) << c.stored;
            EXPECT_EQ(ToHex(cstring.ToStdString()), c.text) << c.stored << " held " << ToHex(held);
        }
    }
}

TEST(ZavStreamTest, JapaneseTextIsDetectedAmongItsEncodings)
{
    // Codecs depend on how Qt was built, so their absence skips the test instead of failing it.
    if (!QTextCodec::codecForName("EUC-JP") || !QTextCodec::codecForName("Shift_JIS")
        || !QTextCodec::codecForName("ISO-2022-JP"))
        GTEST_SKIP() << "no Japanese codecs";
    const char* const kUtf8 = "E6 97 A5 E6 9C AC E8 AA 9E 41"; // "日本語A"
    // The encoding byte 02 covers all three, so the reader has to find out from the bytes which
    // one it has. Three characters of two bytes and the A make 7; the last form adds two escape
    // sequences of three bytes and makes 13, or 0D.
    const char* const stored[] = {
        "02 00 07 93 FA 96 7B 8C EA 41", // Shift_JIS
        "02 00 07 C6 FC CB DC B8 EC 41", // EUC-JP
        "02 00 0D 1B 24 42 46 7C 4B 5C 38 6C 1B 28 42 41", // ISO-2022-JP
    };
    for (const char* bytes : stored) {
        CZAVReader reader("", nullptr);
        LoadHex(reader, bytes, ZAV_CURRENT_VERSION);
        std::string text;
        EXPECT_TRUE(reader.ReadString(text, ZAV_ENCODING_NATIVE));
        EXPECT_EQ(ToHex(text), kUtf8) << bytes;
    }
}

TEST(ZavStreamTest, TranscodingFunctions)
{
    EXPECT_EQ(ToHex(EncodeFromUtf8("\xC3\xA9", ZAV_ENCODING_LATIN1)), "E9");
    // A character the target encoding lacks becomes a question mark, so converting there and back
    // can lose text.
    EXPECT_EQ(EncodeFromUtf8("\xE2\x82\xAC", ZAV_ENCODING_LATIN1), "?"); // no euro sign in ISO 8859-1
    EXPECT_EQ(ToHex(DecodeToUtf8("\xE9", ZAV_ENCODING_LATIN1)), "C3 A9");
    // Native text is handed through without a check, so an invalid byte survives here.
    EXPECT_EQ(ToHex(DecodeToUtf8("\xFF", ZAV_ENCODING_NATIVE)), "FF");
    // The length 3 is given because the literal contains a zero. Decoding ends at that zero, and
    // the E9 behind it is dropped.
    EXPECT_EQ(ToHex(DecodeToUtf8(std::string("a\0\xE9", 3), ZAV_ENCODING_LATIN1)), "61");
    EXPECT_EQ(ToHex(ConvertStringEncoding("\xE9", ZAV_ENCODING_LATIN1, ZAV_ENCODING_NATIVE)), "C3 A9");
    EXPECT_EQ(ToHex(ConvertStringEncoding("\xC3\xA9", ZAV_ENCODING_NATIVE, ZAV_ENCODING_LATIN1)), "E9");
    // An encoding of 0 as the target also yields UTF-8.
    EXPECT_EQ(ToHex(ConvertStringEncoding("\xE9", ZAV_ENCODING_LATIN1, 0)), "C3 A9");
    EXPECT_EQ(ToHex(ConvertCStringEncoding("\xE9", ZAV_ENCODING_LATIN1, ZAV_ENCODING_NATIVE).ToStdString()),
        "C3 A9");
    EXPECT_EQ(ToHex(EncodeCStringFromUtf8("\xC3\xA9", ZAV_ENCODING_LATIN1).ToStdString()), "E9");
    EXPECT_EQ(ToHex(DecodeCStringToUtf8("\xE9", ZAV_ENCODING_LATIN1).ToStdString()), "C3 A9");
    if (QTextCodec::codecForName("Shift_JIS")) {
        EXPECT_EQ(ToHex(EncodeFromUtf8("\xE6\x97\xA5", ZAV_ENCODING_JAPANESE)), "93 FA");
        EXPECT_EQ(
            ToHex(ConvertStringEncoding("\x93\xFA", ZAV_ENCODING_JAPANESE, ZAV_ENCODING_NATIVE)), "E6 97 A5");
    }
}

// The target size includes the terminator, and what the text leaves over is filled with zeros. The
// cut is made on whole UTF-8 characters after the conversion: three E9 become six bytes, and a
// field of 6 has room for 5, so two characters (4 bytes) and two zeros remain.
TEST(ZavStreamTest, StringsIntoFixedFieldsAreCutAndTerminated)
{
    const struct
    {
        WORD nVersion;
        const char* stored;
        int nSize;
        const char* field; // all nSize bytes afterwards
    } cases[] = {
        { 586, "03 00 06 61 62 63 64 65 66", 4, "61 62 63 00" },
        { 586, "03 00 02 61 62", 5, "61 62 00 00 00" },
        { 586, "03 00 03 61 C3 A9", 3, "61 00 00" }, // not inside the é
        { 586, "03 00 03 61 C3 A9", 4, "61 C3 A9 00" },
        { 582, "00 03 E9 E9 E9", 8, "C3 A9 C3 A9 C3 A9 00 00" }, // converted first, then cut
        { 582, "00 03 E9 E9 E9", 6, "C3 A9 C3 A9 00 00" },
        { 586, "03 00 01 61", 1, "00" },
    };
    for (const auto& c : cases) {
        CZAVReader reader("", nullptr);
        LoadHex(reader, c.stored, c.nVersion);
        // The filling differs from zero, so bytes the reader failed to clear would show, and the
        // guard byte would show a write past the field.
        Bytes field(std::size_t(c.nSize) + 1, 0xEE); // one guard byte beyond the field
        EXPECT_TRUE(
            reader.ReadStringToBuffer(reinterpret_cast<char*>(field.data()), c.nSize, ZAV_ENCODING_NATIVE));
        EXPECT_EQ(ToHex(field.data(), c.nSize), c.field) << c.stored;
        EXPECT_EQ(field.back(), 0xEE) << c.stored;
        // A text that was cut still counts as read in full, so the next field is found.
        EXPECT_EQ(reader.GetPosition(), reader.GetSize()) << c.stored;
    }
}

TEST(ZavStreamTest, RawBlockIsNeverCopiedBeyondItsField)
{
    CZAVReader reader("", nullptr);
    LoadHex(reader, "00 06 01 02 03 04 05 06 00 02 0A 0B 42", ZAV_CURRENT_VERSION);
    BYTE record[8];
    std::memset(record, 0xEE, sizeof record);
    int nStored = 0;
    // Six bytes are stored and the field takes four: four are copied, nStored reports six, and the
    // position moves past all six. The 42 read at the end proves it.
    EXPECT_TRUE(reader.ReadBlockToBuffer(record, 4, &nStored));
    EXPECT_EQ(nStored, 6);
    EXPECT_EQ(ToHex(record, 8), "01 02 03 04 EE EE EE EE");
    // A shorter block overwrites just its own two bytes; the 03 04 of the previous read stay. A
    // caller who needs a clean field has to clear it first.
    EXPECT_TRUE(reader.ReadBlockToBuffer(record, 4));
    EXPECT_EQ(ToHex(record, 8), "0A 0B 03 04 EE EE EE EE"); // the rest of the field as it was
    EXPECT_EQ(reader.ReadU8(), 0x42);

    LoadHex(reader, "01 02 03 04 05", ZAV_CURRENT_VERSION);
    std::memset(record, 0xEE, sizeof record);
    // Room for 2 and 3 to consume: 01 02 are copied and 03 is passed over, so the next call begins
    // at 04. That one has more room than bytes wanted and copies just two.
    EXPECT_TRUE(reader.ReadRaw(record, 2, 3));
    EXPECT_TRUE(reader.CopyBytes(record + 4, 4, 2));
    EXPECT_EQ(ToHex(record, 8), "01 02 EE EE 04 05 EE EE");
}

TEST(ZavStreamTest, EveryTruncationIsReportedWithoutReadingPastTheEnd)
{
    const Bytes golden = FromHex(kGoldenStream);
    // Each length from 0 to one byte less than the whole stream is tried, so the end falls inside
    // each kind of field once.
    for (int nLength = 0; nLength < int(golden.size()); ++nLength) {
        for (bool bCheckFrames : { true, false }) {
            // A view ends at its length although the bytes after it are there to be read.
            for (bool bView : { false, true }) {
                CZAVReader reader("", nullptr);
                if (bView)
                    reader.ViewBytes(golden.data(), nLength);
                else
                    reader.LoadFromBytes(golden.data(), nLength);
                reader.CheckHeader();
                // A cut header gives no usable version, so it is set by hand; the strings are then
                // read with their encoding byte in each round.
                reader.SetVersion(ZAV_CURRENT_VERSION);
                ReadGolden(reader, bCheckFrames);
                EXPECT_TRUE(reader.IsCorrupt())
                    << nLength << (bCheckFrames ? " framed" : "") << (bView ? " view" : "");
                // A read that fails moves to the end of the data, so a reader that has run dry
                // stands exactly at nLength.
                EXPECT_EQ(reader.GetPosition(), nLength);
            }
        }
    }
}

TEST(ZavStreamTest, OversizedAndUndersizedLengthsAreReported)
{
    // The header takes bytes 0 to 5, the first record 6 to 48 and the second 49 to 58. The length
    // fields therefore lie at 10 and 53, and the counts at 16, 27, 39 and 43. The offsets have to
    // follow any change of the golden stream.
    const struct
    {
        int nOffset; // of a 16-bit length or count in the golden stream
        WORD value;
        const char* what;
    } cases[] = {
        { 10, 0xFFFF, "record length past the end" },
        { 10, 0, "record length 0" },
        { 10, 9, "record length inside the frame" },
        { 53, 11, "last record one byte too long" },
        { 16, 0xFFFF, "part count" },
        { 27, 0xFFFF, "string count" },
        { 39, 0xFFFF, "raw block count" },
        { 43, 0xFFFF, "integer vector count" },
    };
    for (const auto& c : cases) {
        Bytes bytes = FromHex(kGoldenStream);
        // High byte first, like the numbers in the stream.
        bytes[std::size_t(c.nOffset)] = BYTE(c.value >> 8);
        bytes[std::size_t(c.nOffset) + 1] = BYTE(c.value);
        CZAVReader reader("", nullptr);
        reader.LoadFromBytes(bytes.data(), int(bytes.size()));
        reader.CheckHeader();
        const GoldenContent content = ReadGolden(reader, true);
        EXPECT_TRUE(reader.IsCorrupt()) << c.what;
        EXPECT_LE(content.partIds.size(), 2u) << c.what;
        // Damage in the first record must keep the second from being accepted, and a wrong length
        // in the second must make its own frame fail: 49 + 11 is 60, one past the 59 bytes there
        // are.
        EXPECT_EQ(content.measureId, 0u) << c.what;
    }

    // A count the stream cannot hold allocates nothing.
    CZAVReader reader("", nullptr);
    // The count claims 65535 values of 4 bytes, but 3 bytes follow. The capacity of 0 shows that
    // the check comes before any memory is reserved.
    LoadHex(reader, "FF FF 00 00 00", ZAV_CURRENT_VERSION);
    std::vector<DWORD> values;
    EXPECT_FALSE(reader.ReadIntVector(values));
    EXPECT_EQ(values.capacity(), 0u);
    LoadHex(reader, "00 02 00 00 00 01 00 00 00", ZAV_CURRENT_VERSION);
    // The first value is complete, yet nothing is returned: a vector is read whole or left empty.
    EXPECT_FALSE(reader.ReadIntVector(values)); // 7 of 8 bytes
    EXPECT_TRUE(values.empty());
    LoadHex(reader, "03 FF FF 41", ZAV_CURRENT_VERSION);
    CString text("old");
    // The old text is cleared on failure, so a caller can't mistake it for what the stream held.
    EXPECT_FALSE(reader.ReadCString(text, ZAV_ENCODING_NATIVE));
    EXPECT_TRUE(text.IsEmpty());
    LoadHex(reader, "00 00 00 01", ZAV_CURRENT_VERSION);
    // Two items of 2 bytes fit the 4 bytes exactly; three would need 6. A count that does not fit
    // marks the reader as corrupt by itself, without a read.
    EXPECT_TRUE(reader.RequireCount(2, 2));
    EXPECT_FALSE(reader.RequireCount(3, 2));
    EXPECT_TRUE(reader.IsCorrupt());
}

TEST(ZavStreamTest, FailedReadsStoreZeroAndStayFailed)
{
    CZAVReader reader("", nullptr);
    LoadHex(reader, "12 34 56", ZAV_CURRENT_VERSION);
    DWORD nWord = 0xFFFFFFFF;
    // Three bytes are there and four are wanted. The result is 0, not a number made of the three,
    // and the position goes to the end.
    EXPECT_FALSE(reader.Read(nWord, 4));
    EXPECT_EQ(nWord, 0u);
    EXPECT_TRUE(reader.IsCorrupt());
    EXPECT_EQ(reader.GetPosition(), 3);
    BYTE record[4] = { 1, 1, 1, 1 };
    reader.SetPosition(1);
    // From position 1 two bytes are left and three are wanted, so the three are set to zero and
    // none is copied. The fourth byte was not asked for and keeps its 1.
    EXPECT_FALSE(reader.CopyBytes(record, 4, 3));
    EXPECT_EQ(ToHex(record, 4), "00 00 00 01");
    EXPECT_TRUE(reader.IsCorrupt()); // the mark stays after moving back
    CZAVRecordFrame frame;
    EXPECT_FALSE(reader.SkipToRecordEnd(frame));
}

TEST(ZavStreamTest, RecordLoopSkipsUnknownRecordsAndResynchronises)
{
    CZAVWriter writer;
    writer.BeginRecord(MakeZAVTag("clef"), 1);
    writer.Write(0x11223344, 4);
    writer.EndRecord();
    writer.BeginRecord(MakeZAVTag("zzzz"), 2);
    writer.WriteCString("unknown", ZAV_ENCODING_NATIVE);
    writer.EndRecord();
    writer.BeginRecord(MakeZAVTag("key "), 3);
    writer.Write(0x0709, 2);
    writer.EndRecord();
    writer.BeginRecord(MakeZAVTag("meas"), 4);
    writer.EndRecord();

    CZAVReader reader(writer, nullptr);
    std::vector<DWORD> ids;
    std::vector<DWORD> values;
    CZAVRecordFrame frame;
    // The shape a record loop needs: read a frame, let a body reader take what it knows, then go
    // to the end of the record whatever that reader did. An unknown tag such as "zzzz" needs no
    // branch.
    while (reader.GetRemaining() > 0) {
        ASSERT_TRUE(reader.ReadRecordFrame(frame));
        ids.push_back(frame.id);
        if (frame.tag == MakeZAVTag("clef"))
            values.push_back(reader.ReadU16()); // a body reader that stops early
        else if (frame.tag == MakeZAVTag("key "))
            values.push_back(reader.ReadU32()); // one that reads into the next record
        // Moves forward after a reader that stopped early and back after one that went too far.
        // Without it the next frame would be read from the wrong place.
        ASSERT_TRUE(reader.SkipToRecordEnd(frame));
        EXPECT_EQ(reader.GetPosition(), frame.GetEnd());
    }
    EXPECT_EQ(ids, (std::vector<DWORD> { 1, 2, 3, 4 }));
    EXPECT_EQ(values, (std::vector<DWORD> { 0x1122, 0x0709'6D65 }));
    // Reading into a neighbouring record stays within the stream and so is not reported; the odd
    // value 07096D65 is the sole sign of it.
    EXPECT_FALSE(reader.IsCorrupt());
}

TEST(ZavStreamTest, BufferDoublesWhenAnAppendWouldReachItsEnd)
{
    CZAVWriter writer;
    EXPECT_EQ(writer.GetCapacity(), 102400);
    // Fills the buffer to 5 bytes below its capacity, so one more write of 4 ends at 102399 and
    // still fits.
    for (int i = 0; i < 102395; ++i)
        writer.Write(i, 1);
    writer.Write(0, 4); // 102399 < 102400
    EXPECT_EQ(writer.GetCapacity(), 102400);
    // Back to 102395; the single byte written next makes it 102396.
    writer.Write(0, -4);
    writer.Write(1, 1);
    writer.Write(0x01020304, 4); // 102396 + 4 reaches the capacity
    // Growth comes when an append reaches the capacity, not when it passes it.
    EXPECT_EQ(writer.GetCapacity(), 204800);
    EXPECT_EQ(writer.GetLength(), 102400);
    // Bytes on both sides of the last append survive the growth. FA is the low byte of 102394, the
    // last value of the loop.
    EXPECT_EQ(ToHex(writer.GetData() + 102394, 6), "FA 01 01 02 03 04");
}

TEST(ZavStreamTest, WriterRefusesWhatTheFormatCannotHold)
{
    // Each byte is the letter Z, so the text case keeps its length of 70000 through the conversion
    // to UTF-8.
    const Bytes big(70000, 0x5A);
    struct Case
    {
        const char* what;
        void (*write)(CZAVWriter&, const Bytes&);
    };
    const Case cases[] = {
        { "record of 65536 bytes",
            [](CZAVWriter& w, const Bytes& b) {
                w.BeginRecord(MakeZAVTag("sysx"), 1);
                // 65524 bytes, their 2-byte count and the 10 bytes of the frame make 65536, one
                // more than the length field holds.
                w.WriteBlob(b.data(), 65524);
                w.EndRecord();
            } },
        { "raw block over 65535",
            [](CZAVWriter& w, const Bytes& b) { w.WriteBlob(b.data(), int(b.size())); } },
        { "string over 65535",
            [](CZAVWriter& w, const Bytes& b) {
                w.WriteString(std::string(b.begin(), b.end()), ZAV_ENCODING_NATIVE);
            } },
        { "vector over 65535",
            [](CZAVWriter& w, const Bytes&) { w.WriteIntVector(std::vector<DWORD>(65536, 1)); } },
        { "vector count over 65535, its values written by the caller",
            [](CZAVWriter& w, const Bytes&) { EXPECT_EQ(w.WriteIntVectorCount(65536), 65535u); } },
        { "record inside a record",
            [](CZAVWriter& w, const Bytes&) {
                w.BeginRecord(MakeZAVTag("part"), 1);
                w.BeginRecord(MakeZAVTag("staf"), 2);
                w.EndRecord();
            } },
        { "width above 4", [](CZAVWriter& w, const Bytes&) { w.Write(1, 8); } },
    };
    // Each case begins with an old file in place. An error during writing has to make SaveToFile
    // refuse and leave that file untouched, so no half-valid score replaces a good one.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("old.zav");
    for (const auto& c : cases) {
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("previous");
        }
        CZAVWriter writer { CString(path) };
        c.write(writer, big);
        EXPECT_TRUE(writer.HasError()) << c.what;
        EXPECT_FALSE(writer.SaveToFile()) << c.what;
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("previous")) << c.what;
    }

    // The largest record that fits is no error.
    CZAVWriter writer;
    writer.BeginRecord(MakeZAVTag("sysx"), 1);
    // One byte less than in the first case gives 65535, which the length field at offset 4 shows
    // as FF FF.
    writer.WriteBlob(big.data(), 65523);
    writer.EndRecord();
    EXPECT_FALSE(writer.HasError());
    EXPECT_EQ(ToHex(writer.GetData() + 4, 2), "FF FF");
}

TEST(ZavStreamTest, SaveReplacesTheFileAndLoadReadsItBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The letter outside ASCII takes the name through CString and back on both the writing and the
    // reading side.
    const QString path = dir.filePath("Lied ü.zav");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(200000, 'x')); // longer than the new file: it must not survive
    }
    CZAVWriter writer { CString(path) };
    WriteGolden(writer);
    EXPECT_TRUE(writer.SaveToFile());

    CZAVReader reader { CString(path), nullptr };
    ASSERT_TRUE(reader.LoadFile());
    // An exact comparison also rules out remains of the longer old file behind the 59 new bytes.
    EXPECT_EQ(ToHex(reader.GetData(), reader.GetSize()), ToHex(FromHex(kGoldenStream)));
    EXPECT_EQ(reader.CheckHeader(), ZAVHeaderCheck::Records);
    ExpectGoldenContent(ReadGolden(reader, true));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { "Lied ü.zav" }); // no leftovers
}

TEST(ZavStreamTest, FailedSaveLeavesTheOldFileAndSaysSo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Missing folders are not created for the caller; the save fails. So does one by a writer that
    // was given no path.
    CZAVWriter writer(CString(dir.filePath("missing/folder/a.zav")));
    WriteGolden(writer);
    EXPECT_FALSE(writer.SaveToFile());
    CZAVWriter unnamed;
    EXPECT_FALSE(unnamed.SaveToFile());

    if (geteuid() == 0)
        return; // permissions do not bind the superuser
    const QString sub = dir.filePath("locked");
    ASSERT_TRUE(QDir().mkpath(sub));
    const QString path = sub + "/a.zav";
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("previous");
    }
    // Takes away the right to create or rename files in the folder. The old file itself stays
    // writable, so a save that opened it and wrote in place would succeed and destroy its content.
    QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    CZAVWriter locked { CString(path) };
    WriteGolden(locked);
    EXPECT_FALSE(locked.SaveToFile());
    // Put back before the checks, since an early return would otherwise leave a folder that
    // QTemporaryDir can't empty.
    QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("previous"));
}

TEST(ZavStreamTest, LoadFileFromDiskAndFromCompiledInResources)
{
    CZAVReader missing("/nonexistent/folder/x.zav", nullptr);
    EXPECT_FALSE(missing.LoadFile());
    EXPECT_EQ(missing.GetSize(), 0);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CZAVReader folder(CString(dir.path()), nullptr);
    EXPECT_FALSE(folder.LoadFile());

    CZAVReader missingResource(":/no/such/template.tpl", nullptr);
    // A missing resource loads as an empty stream instead of failing, unlike a missing file.
    // Callers notice it when CheckHeader reports a truncated header.
    EXPECT_TRUE(missingResource.LoadFile());
    EXPECT_EQ(missingResource.GetSize(), 0);
    EXPECT_EQ(missingResource.CheckHeader(), ZAVHeaderCheck::Truncated);

    // Any resource compiled into the program will do to show that ':' names are resources.
    QDirIterator it(":/", QDir::Files, QDirIterator::Subdirectories);
    if (!it.hasNext())
        GTEST_SKIP() << "no compiled-in resources";
    const QString resource = it.next();
    QFile file(resource);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray expected = file.readAll();
    CZAVReader reader(CString(resource), nullptr);
    ASSERT_TRUE(reader.LoadFile());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(reader.GetData()), reader.GetSize()), expected);
    EXPECT_EQ(reader.GetFileName(), CString(resource));
}

TEST(ZavStreamTest, ReaderKeepsItsDocumentVersionAndDrumSet)
{
    // Made-up addresses stand for the document and the drum set. They are stored and compared
    // here, so no real objects are needed.
    CZAVReader reader("a.zav", reinterpret_cast<CDocument*>(0x1000));
    EXPECT_EQ(reader.GetDocument(), reinterpret_cast<CDocument*>(0x1000));
    EXPECT_EQ(reader.GetVersion(), 0);
    EXPECT_EQ(reader.GetDrumSet(), nullptr); // the default drum set
    reader.SetVersion(ZAV_CURRENT_VERSION);
    EXPECT_EQ(reader.GetVersion(), ZAV_CURRENT_VERSION);
    // The empty deleter is essential: the default one would delete an address that was never
    // allocated.
    std::shared_ptr<CDrumSet> drums(reinterpret_cast<CDrumSet*>(0x2000), [](CDrumSet*) {});
    reader.SetDrumSet(drums);
    EXPECT_EQ(reader.GetDrumSet(), drums.get());
}

// Object ids written while tracked are replaced in place afterwards, with the records' own ids:
// values written as plain numbers, ids written before the tracking and ids rolled back stay.
TEST(ZavStreamTest, TrackedObjectIdsAreReplacedInPlace)
{
    CZAVWriter writer;
    writer.BeginRecord(MakeZAVTag("note"), 5);
    writer.EndRecord();
    // Marks where the tracked ids begin, so that ReplaceObjectIds later starts behind any that
    // were there before.
    const std::size_t nFirstId = writer.GetTrackedObjectIdCount();
    writer.TrackObjectIds(true);
    writer.BeginRecord(MakeZAVTag("stem"), 7);
    writer.WriteObjectId(5);
    // The same number as the record's id but written as a plain integer, so it must still be 7 at
    // the end.
    writer.Write(7, 4);
    const DWORD pair[] = { 0, 7 };
    writer.WriteObjectIdVector(pair);
    writer.EndRecord();
    const int nLength = writer.GetLength();
    const std::size_t nRecords = writer.GetRecordIds().size();
    writer.BeginRecord(MakeZAVTag("beam"), 5);
    writer.WriteObjectId(7);
    writer.EndRecord();
    // Drops the third record together with the places of its ids; a stale place would make the
    // replacement write beyond the stream's end.
    writer.RollBack(nLength, nRecords);
    writer.TrackObjectIds(false);
    // Starts at the first id tracked here and at record 1, which leaves the "note" record with its
    // id 5. The function keeps 0 as it is and turns 7 into 107 hex, in the record frame as well as
    // in the body.
    writer.ReplaceObjectIds(nFirstId, 1, [](DWORD id) { return id == 0 ? 0 : id + 0x100; });
    EXPECT_EQ(WrittenHex(writer),
        "6E 6F 74 65 00 0A 00 00 00 05 "
        "73 74 65 6D 00 1C 00 00 01 07 00 00 01 05 00 00 00 07 00 02 00 00 00 00 00 00 01 07");
    EXPECT_EQ(writer.GetRecordIds(), (std::vector<DWORD> { 5, 0x107 }));
}

// The largest id a stream names, tracked or not, is what tells a save whether any id must change:
// record ids and object ids count, single or in a vector; an integer that is no id does not.
TEST(ZavStreamTest, LargestObjectIdCountsEveryIdWritten)
{
    const struct
    {
        const char* pszWay;
        std::function<void(CZAVWriter&)> write;
        DWORD largest;
    } cases[] = {
        { "record", [](CZAVWriter& w) { w.BeginRecord(MakeZAVTag("note"), 9); }, 9 },
        { "object id", [](CZAVWriter& w) { w.WriteObjectId(12); }, 12 },
        { "id vector",
            [](CZAVWriter& w) {
                w.WriteObjectIdVector({ 3u, 40u, 7u });
            },
            40 },
        { "plain integer", [](CZAVWriter& w) { w.Write(99, 4); }, 4 },
        { "integer vector",
            [](CZAVWriter& w) {
                w.WriteIntVector({ 50u, 60u });
            },
            4 },
    };
    for (const auto& c : cases) {
        for (const bool bTrack : { false, true }) {
            SCOPED_TRACE(std::string(c.pszWay) + (bTrack ? " tracked" : ""));
            CZAVWriter writer;
            // Sets a known largest id first, so the cases with plain integers have to leave it at
            // 4 although they write larger numbers.
            writer.WriteObjectId(4);
            writer.TrackObjectIds(bTrack);
            c.write(writer);
            EXPECT_EQ(writer.GetLargestObjectId(), c.largest);
            // The value can be lowered by hand, and counting goes on from there: the 2 written
            // next becomes the largest.
            writer.SetLargestObjectId(0);
            writer.WriteObjectId(2);
            EXPECT_EQ(writer.GetLargestObjectId(), 2u);
        }
    }
}

// A run of fields stores what the writer's own calls store: the same bytes, tracked id places,
// largest id and errors, also when it is given less room than it takes, when the stream has to
// grow for it, or when a count does not fit.
TEST(ZavStreamTest, AFieldRunWritesWhatTheWritersCallsWrite)
{
    // What both ways of writing have to agree on: the bytes, the bytes after a replacement, the
    // largest id and the error flag.
    struct TStream
    {
        std::string hex;
        std::vector<DWORD> replaced;
        DWORD largest = 0;
        bool bError = false;
    };
    // The same fields through the writer (nRoom < 0) or through a run of nRoom bytes.
    const auto write = [](int nRoom, int nAlready, std::size_t nCount, bool bTrack) {
        CZAVWriter writer;
        // Filler that moves the start of the fields close to the end of the buffer when a case
        // asks for it.
        for (int i = 0; i < nAlready; ++i)
            writer.Write(DWORD(i), 1);
        writer.TrackObjectIds(bTrack);
        const BYTE marks[] = { 1, 0xFE, 3 };
        const std::vector<DWORD> ids(nCount, 9);
        if (nRoom < 0) {
            writer.Write(0x8001, 2);
            writer.WriteObjectId(77);
            writer.Write(0xFFFFFFFE, 4);
            writer.Write(0x1FF, 1);
            for (BYTE mark : marks)
                writer.Write(mark, 1);
            writer.WriteObjectIdVector(ids.data(), ids.size());
            writer.Write(5, 1);
        } else {
            // The run is destroyed at the end of this branch, before the writer itself is used
            // again.
            CZAVFieldRun run(writer, nRoom);
            run.Write(0x8001, 2);
            run.WriteObjectId(77);
            run.Write(0xFFFFFFFE, 4);
            run.Write(0x1FF, 1);
            run.WriteBytes(marks, 3);
            run.WriteObjectIdVector(ids.data(), ids.size());
            run.Write(5, 1);
        }
        // A byte from the writer after the fields shows that it goes on right behind them.
        writer.Write(6, 1);
        TStream stream;
        stream.hex = WrittenHex(writer);
        stream.largest = writer.GetLargestObjectId();
        stream.bError = writer.HasError();
        // Adds 100 hex to each tracked id, after the hex text was taken. A place that was recorded
        // wrongly would change different bytes in the two streams.
        writer.ReplaceObjectIds(0, 0, [](DWORD id) { return id + 0x100; });
        stream.replaced.assign(writer.GetData(), writer.GetData() + writer.GetLength());
        return stream;
    };
    // With two ids the fields take 2 + 4 + 4 + 1 + 3 + 2 + 8 + 1 = 25 bytes, so 30 are enough. In
    // a room of 9 the first two fields fit, and the third would end at 10. The 300 ids take 1200
    // bytes, far more than 40.
    const struct
    {
        const char* pszCase;
        int nRoom;
        int nAlready;
        std::size_t nCount;
    } cases[] = {
        { "room for every field", 30, 0, 2 },
        { "room for the first fields only", 9, 0, 2 },
        { "no room announced", 0, 0, 2 },
        { "the stream grows for the run", 30, CZAVWriter::INITIAL_CAPACITY - 5, 2 },
        { "more ids than the run holds", 40, 0, 300 },
        { "a count the format cannot hold", CZAVFieldRun::MAX_BYTES, 0, 65536 },
    };
    for (const auto& c : cases) {
        for (const bool bTrack : { false, true }) {
            SCOPED_TRACE(std::string(c.pszCase) + (bTrack ? " tracked" : ""));
            const TStream expected = write(-1, c.nAlready, c.nCount, bTrack);
            const TStream actual = write(c.nRoom, c.nAlready, c.nCount, bTrack);
            EXPECT_EQ(actual.hex, expected.hex);
            EXPECT_EQ(actual.replaced, expected.replaced);
            EXPECT_EQ(actual.largest, expected.largest);
            EXPECT_EQ(actual.bError, expected.bError);
        }
    }
    // Equal results could also mean that both ways are wrong, so the error and the first 16 bytes
    // are checked against fixed values. 1FF in one byte is stored as FF, and the id 77 appears as
    // 4D.
    EXPECT_TRUE(write(CZAVFieldRun::MAX_BYTES, 0, 65536, false).bError);
    EXPECT_EQ(write(30, 0, 2, false).hex.substr(0, 47), "80 01 00 00 00 4D FF FF FF FE FF 01 FE 03 00 02");
}

} // namespace
} // namespace qm
