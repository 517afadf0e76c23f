// The properties of a document as a ZAV stream: per map, entries of a 4-byte id, a type byte and the
// value, ended by a 4-byte 0.
#include "settings/propertiesowner.h"

#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "settings/propertyitem.h"
#include "settings/propertymap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

namespace qm {
namespace {

using Bytes = std::vector<BYTE>;

// Hand-made streams.
struct PropertyStreamBytes
{
    Bytes bytes;
    PropertyStreamBytes& U8(BYTE value)
    {
        bytes.push_back(value);
        return *this;
    }
    PropertyStreamBytes& U16(WORD value) { return U8(BYTE(value >> 8)).U8(BYTE(value)); }
    PropertyStreamBytes& U32(DWORD value) { return U16(WORD(value >> 16)).U16(WORD(value)); }
    PropertyStreamBytes& Text(const char* text)
    {
        for (; *text; ++text)
            U8(BYTE(*text));
        return *this;
    }
    PropertyStreamBytes& Fill(BYTE value, int count)
    {
        bytes.insert(bytes.end(), std::size_t(count), value);
        return *this;
    }
};

Bytes PropertyStreamWritten(const IPropertiesOwner& owner)
{
    CZAVWriter writer;
    owner.WriteProperties(writer);
    EXPECT_FALSE(writer.HasError());
    return Bytes(writer.GetData(), writer.GetData() + writer.GetLength());
}

// Reads the bytes as a stream of the given version; answers what ReadProperties answered.
bool PropertyStreamRead(IPropertiesOwner& owner, const Bytes& bytes, WORD version = ZAV_CURRENT_VERSION)
{
    CZAVReader reader(CString(), nullptr);
    reader.LoadFromBytes(bytes.data(), int(bytes.size()));
    reader.SetVersion(version);
    const bool bOk = owner.ReadProperties(reader);
    EXPECT_EQ(bOk, !reader.IsCorrupt());
    if (bOk) {
        EXPECT_EQ(reader.GetRemaining(), 0) << "a part read more or less than its entries";
    }
    return bOk;
}

LOGFONT PropertyStreamFont()
{
    LOGFONT font {};
    font.lfHeight = -16;
    font.lfWeight = 700;
    font.lfItalic = 1;
    font.lfCharSet = 3;
    std::strncpy(font.lfFaceName, "Arial", LF_FACESIZE - 1);
    return font;
}

// One item of each type in the dialog map, one int in the hidden map.
void PropertyStreamRegisterAll(IPropertiesOwner& owner, bool bWithValues)
{
    owner.CreateHiddenProperties(false);
    owner.AddInt(8299, false, bWithValues ? 0x01020304 : 0);
    owner.CreateDialogProperties(false);
    owner.AddBool(1, false, bWithValues);
    owner.AddInt(2, false, bWithValues ? -2 : 0);
    owner.AddDword(3, false, bWithValues ? 0xFFCC0080u : 0u);
    owner.AddDouble(4, false, bWithValues ? 0.4 : 0.0);
    owner.AddString(5, false, bWithValues ? "Ab" : "");
    owner.AddFilePath(6, false, bWithValues ? "/x" : "");
    owner.AddBinary(7, false, QByteArray(bWithValues ? "kept out" : ""));
    owner.AddFont(8, false, bWithValues ? PropertyStreamFont() : LOGFONT {});
    owner.AddCommand(9, 33212);
}

// The golden stream of PropertyStreamRegisterAll with values.
const Bytes& PropertyStreamGolden()
{
    static const Bytes golden = {
        0, 0, 0, 1, 'b', 1, //
        0, 0, 0, 2, 'i', 0xFF, 0xFF, 0xFF, 0xFE, //
        0, 0, 0, 3, '2', 0xFF, 0xCC, 0x00, 0x80, //
        0, 0, 0, 4, 'd', 0, 0, 0, 40, //
        0, 0, 0, 5, 's', 3, 0, 2, 'A', 'b', //
        0, 0, 0, 6, 'p', 3, 0, 2, '/', 'x', //
        0, 0, 0, 7, 'a', //
        0, 0, 0, 8, 'f', 0xFF, 0xFF, 0xFF, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0xBC, //
        1, 0, 0, 3, 0, 0, 0, 0, 3, 0, 5, 'A', 'r', 'i', 'a', 'l', //
        0, 0, 0, 9, // a command: its id only
        0, 0, 0, 0, // end of the dialog map
        0, 0, 0x20, 0x6B, 'i', 1, 2, 3, 4, //
        0, 0, 0, 0, // end of the hidden map
    };
    return golden;
}

TEST(PropertyStreamTest, WritesTheGoldenBytesAndReadsThemBack)
{
    IPropertiesOwner written;
    PropertyStreamRegisterAll(written, true);
    EXPECT_EQ(PropertyStreamWritten(written), PropertyStreamGolden());

    IPropertiesOwner read;
    PropertyStreamRegisterAll(read, false);
    ASSERT_TRUE(PropertyStreamRead(read, PropertyStreamGolden()));
    EXPECT_TRUE(read.GetDialogBool(1));
    EXPECT_EQ(read.GetDialogInt(2), -2);
    EXPECT_EQ(read.GetDialogDword(3), 0xFFCC0080u);
    EXPECT_DOUBLE_EQ(read.GetDialogDouble(4), 0.4);
    EXPECT_STREQ(read.GetDialogString(5), "Ab");
    auto* path = static_cast<CPropertyItem_filepath*>(read.GetDialogMap()->Lookup(6));
    EXPECT_STREQ(path->GetValue(), "/x");
    auto* bytes = static_cast<CPropertyItem_binary*>(read.GetDialogMap()->Lookup(7));
    EXPECT_TRUE(bytes->GetValue().isEmpty()); // byte arrays stay out of streams
    auto* font = static_cast<CPropertyItem_font*>(read.GetDialogMap()->Lookup(8));
    const LOGFONT expected = PropertyStreamFont();
    EXPECT_EQ(std::memcmp(&font->GetValue(), &expected, sizeof expected), 0);
    EXPECT_EQ(read.GetHiddenInt(8299), 0x01020304);
}

TEST(PropertyStreamTest, MissingMapsWriteAndReadNothing)
{
    IPropertiesOwner none;
    EXPECT_TRUE(PropertyStreamWritten(none).empty());
    EXPECT_TRUE(PropertyStreamRead(none, Bytes()));

    IPropertiesOwner hiddenOnly;
    hiddenOnly.CreateHiddenProperties(false);
    hiddenOnly.AddInt(8299, false, 5);
    EXPECT_EQ(PropertyStreamWritten(hiddenOnly), PropertyStreamBytes().U32(8299).U8('i').U32(5).U32(0).bytes);
}

TEST(PropertyStreamTest, EntriesTheReaderDoesNotHoldAreSkipped)
{
    IPropertiesOwner written;
    PropertyStreamRegisterAll(written, true);
    written.GetDialogMap()->AddItem(std::make_unique<CPropertyItem_int>(nullptr, 10, 77));

    // A reader that knows only the last entry of each map.
    IPropertiesOwner read;
    read.CreateHiddenProperties(false);
    read.AddInt(8299, false, 0);
    read.CreateDialogProperties(false);
    read.AddInt(10, false, 0);
    ASSERT_TRUE(PropertyStreamRead(read, PropertyStreamWritten(written)));
    EXPECT_EQ(read.GetDialogInt(10), 77);
    EXPECT_EQ(read.GetHiddenInt(8299), 0x01020304);
}

TEST(PropertyStreamTest, EntriesOfAnotherTypeAreSkippedAndKeepTheValue)
{
    // Every stored type against an int item of that id; the entry after it must still be read.
    for (const int storedType : { 'b', '2', 'd', 's', 'p', 'a', 'f', 'c' }) {
        SCOPED_TRACE(char(storedType));
        IPropertiesOwner written;
        written.CreateDialogProperties(false);
        auto pStored = CreatePropertyItemOfType(storedType, 5);
        if (!pStored)
            pStored = std::make_unique<CPropertyItem_command>(nullptr, 5, 1);
        written.GetDialogMap()->AddItem(std::move(pStored));
        written.AddInt(6, false, 66);

        IPropertiesOwner read;
        read.CreateDialogProperties(false);
        read.AddInt(5, false, 55);
        read.AddInt(6, false, 0);
        ASSERT_TRUE(PropertyStreamRead(read, PropertyStreamWritten(written)));
        EXPECT_EQ(read.GetDialogInt(5), 55);
        EXPECT_EQ(read.GetDialogInt(6), 66);
    }
    // A string item reads a file-path entry (and the reverse): the forms are one.
    const Bytes stored = PropertyStreamBytes().U32(5).U8('p').U8(3).U16(2).Text("/y").U32(0).bytes;
    IPropertiesOwner read;
    read.CreateDialogProperties(false);
    read.AddString(5, false, "");
    ASSERT_TRUE(PropertyStreamRead(read, stored));
    EXPECT_STREQ(read.GetDialogString(5), "/y");
}

TEST(PropertyStreamTest, CommandItemsConsumeOnlyTheirId)
{
    IPropertiesOwner written;
    written.CreateDialogProperties(false);
    written.AddCommand(8292, 33212);
    written.AddInt(8293, false, 12);
    const Bytes bytes = PropertyStreamWritten(written);
    EXPECT_EQ(bytes, PropertyStreamBytes().U32(8292).U32(8293).U8('i').U32(12).U32(0).bytes);

    IPropertiesOwner read;
    read.CreateDialogProperties(false);
    read.AddCommand(8292, 33212);
    read.AddInt(8293, false, 0);
    ASSERT_TRUE(PropertyStreamRead(read, bytes));
    EXPECT_EQ(read.GetDialogInt(8293), 12);

    // An item that the file holds as a command (no form) keeps its value.
    IPropertiesOwner changed;
    changed.CreateDialogProperties(false);
    changed.AddBool(8292, false, true);
    changed.AddInt(8293, false, 0);
    ASSERT_TRUE(PropertyStreamRead(changed, bytes));
    EXPECT_TRUE(changed.GetDialogBool(8292));
    EXPECT_EQ(changed.GetDialogInt(8293), 12);
}

TEST(PropertyStreamTest, OlderVersionsHoldOlderForms)
{
    // Before 528: ints and doubles as one unsigned byte; before 583: strings without encoding byte.
    const Bytes v527 = PropertyStreamBytes()
                           .U32(2)
                           .U8('i')
                           .U8(200)
                           .U32(4)
                           .U8('d')
                           .U8(40)
                           .U32(5)
                           .U8('s')
                           .U16(2)
                           .Text("Ab")
                           .U32(3)
                           .U8('2')
                           .U32(0x10203)
                           .U32(0)
                           .bytes;
    IPropertiesOwner read;
    read.CreateDialogProperties(false);
    read.AddInt(2, false, -1);
    read.AddDword(3, false, 0);
    read.AddDouble(4, false, 0.0);
    read.AddString(5, false, "");
    ASSERT_TRUE(PropertyStreamRead(read, v527, 527));
    EXPECT_EQ(read.GetDialogInt(2), 200);
    EXPECT_DOUBLE_EQ(read.GetDialogDouble(4), 0.4);
    EXPECT_STREQ(read.GetDialogString(5), "Ab");
    EXPECT_EQ(read.GetDialogDword(3), 0x10203u);

    // At 528 the same int is four bytes.
    IPropertiesOwner current;
    current.CreateDialogProperties(false);
    current.AddInt(2, false, 0);
    ASSERT_TRUE(PropertyStreamRead(current, PropertyStreamBytes().U32(2).U8('i').U32(-7).U32(0).bytes, 528));
    EXPECT_EQ(current.GetDialogInt(2), -7);
}

TEST(PropertyStreamTest, OldFontBlocksNeverPassTheRecord)
{
    // Before 526 a font is a counted block copied over the record's start. A block longer than the
    // record fills it, the rest is skipped, and the face name stays terminated.
    const Bytes oversized
        = PropertyStreamBytes().U32(8).U8('f').U16(300).Fill('X', 300).U32(9).U8('b').U8(1).U32(0).bytes;
    IPropertiesOwner read;
    read.CreateDialogProperties(false);
    auto* font = read.AddFont(8, false, PropertyStreamFont());
    read.AddBool(9, false, false);
    ASSERT_TRUE(PropertyStreamRead(read, oversized, 525));
    EXPECT_EQ(std::strlen(font->GetValue().lfFaceName), std::size_t(LF_FACESIZE - 1));
    EXPECT_EQ(font->GetValue().lfHeight, 0x58585858);
    EXPECT_TRUE(read.GetDialogBool(9));

    // A short block changes only the bytes it holds.
    const Bytes shortBlock
        = PropertyStreamBytes().U32(8).U8('f').U16(4).U8(0xF3).U8(0xFF).U8(0xFF).U8(0xFF).U32(0).bytes;
    font->SetValue(PropertyStreamFont());
    ASSERT_TRUE(PropertyStreamRead(read, shortBlock, 525));
    EXPECT_EQ(font->GetValue().lfHeight, -13);
    EXPECT_STREQ(font->GetValue().lfFaceName, "Arial");

    // From 526 on a long face name is cut to the record.
    const Bytes longFace
        = PropertyStreamBytes().U32(8).U8('f').Fill(0, 28).U8(3).U16(400).Fill('Y', 400).U32(0).bytes;
    ASSERT_TRUE(PropertyStreamRead(read, longFace));
    EXPECT_EQ(std::strlen(font->GetValue().lfFaceName), std::size_t(LF_FACESIZE - 1));
}

TEST(PropertyStreamTest, LongFaceNamesAreWrittenCutToTheRecord)
{
    LOGFONT font {};
    std::memset(font.lfFaceName, 'Z', sizeof font.lfFaceName); // not even terminated
    IPropertiesOwner written;
    written.CreateDialogProperties(false);
    written.AddFont(8, false, font);
    const Bytes bytes = PropertyStreamWritten(written);
    ASSERT_EQ(bytes.size(), 4 + 1 + 28 + 3 + 255 + 4u);
    EXPECT_EQ(bytes[33], 3);
    EXPECT_EQ(bytes[34] * 256 + bytes[35], 255);
}

TEST(PropertyStreamTest, TruncatedStreamsAreCorruptAtEveryLength)
{
    const Bytes& golden = PropertyStreamGolden();
    for (std::size_t length = 0; length < golden.size(); ++length) {
        SCOPED_TRACE(length);
        IPropertiesOwner read;
        PropertyStreamRegisterAll(read, false);
        EXPECT_FALSE(
            PropertyStreamRead(read, Bytes(golden.begin(), golden.begin() + std::ptrdiff_t(length))));
    }
    // A value cut short leaves the item as it was.
    IPropertiesOwner read;
    read.CreateDialogProperties(false);
    read.AddInt(2, false, 42);
    EXPECT_FALSE(PropertyStreamRead(read, PropertyStreamBytes().U32(2).U8('i').U16(0xFFFF).bytes));
    EXPECT_EQ(read.GetDialogInt(2), 42);
}

TEST(PropertyStreamTest, DamagedStreamsEndWithoutCrashing)
{
    // Every byte of the golden stream replaced by a few telling values: reading ends, either
    // cleanly or with the stream marked corrupt.
    const Bytes& golden = PropertyStreamGolden();
    for (std::size_t at = 0; at < golden.size(); ++at) {
        for (const BYTE value :
            { BYTE(0), BYTE(1), BYTE('a'), BYTE('f'), BYTE('s'), BYTE(0x7F), BYTE(0xFF) }) {
            Bytes damaged = golden;
            damaged[at] = value;
            IPropertiesOwner read;
            PropertyStreamRegisterAll(read, false);
            CZAVReader reader(CString(), nullptr);
            reader.LoadFromBytes(damaged.data(), int(damaged.size()));
            reader.SetVersion(ZAV_CURRENT_VERSION);
            const bool bOk = read.ReadProperties(reader);
            EXPECT_EQ(bOk, !reader.IsCorrupt());
            EXPECT_LE(reader.GetPosition(), reader.GetSize());
        }
    }
    // A string count beyond the stream.
    IPropertiesOwner read;
    read.CreateDialogProperties(false);
    read.AddString(5, false, "kept");
    EXPECT_FALSE(PropertyStreamRead(
        read, PropertyStreamBytes().U32(5).U8('s').U8(3).U16(1000).Text("ab").U32(0).bytes));
    EXPECT_STREQ(read.GetDialogString(5), "kept");
}

} // namespace
} // namespace qm
