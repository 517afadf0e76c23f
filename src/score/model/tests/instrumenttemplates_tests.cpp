// The instrument-template table: the built-in defaults, the text form of "instemp.def", the table
// operations and the record body of the score record with its older forms.
#include "framework/core/globals.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "resources/instrumenttemplates.h"
#include "score/model/instrumenttemplates.h"
#include "score/model/tests/scoretestdoubles.h"
#include "testappservices.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace qm {
namespace {

using test::CByteBuilder;

// Stands in for the application and records message boxes instead of showing them, so a test can
// check how many reports were made and what they said.
class InstrumentTemplatesTestApp : public test::CTestAppServices
{
public:
    InstrumentTemplatesTestApp()
        : test::CTestAppServices("InstrumentTemplatesTests")
    {
    }
    int DoMessageBox(const char* lpszPrompt, UINT /*nType*/, UINT /*nIDPrompt*/) override
    {
        // A null prompt is stored as an empty string, since std::string cannot be built from a
        // null pointer.
        messages.emplace_back(lpszPrompt ? lpszPrompt : "");
        return IDOK;
    }
    // Reports in the order they came. A test that provokes several clears the list in between.
    std::vector<std::string> messages;
};

// Kept at namespace scope so that the capture-free lambdas given to SetLanguageIdProvider can read
// it. It is set before a table is constructed, because construction fills in the defaults of the
// current language.
int g_templatesTestLanguage = 0;

// GoogleTest builds a new fixture for each test, so every test starts with an empty message list
// and its own temporary folder.
class InstrumentTemplatesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override
    {
        // The provider is global state; left in place it would carry this test's language into the
        // next one.
        SetLanguageIdProvider(nullptr);
        QLoggingCategory::setFilterRules(QString());
    }
    std::string Path(const char* lpszName) const { return folder.filePath(lpszName).toStdString(); }
    QByteArray Bytes(const std::string& path) const
    {
        // A file that cannot be opened reads as empty, so comparing it with non-empty text fails
        // rather than passing by accident.
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    InstrumentTemplatesTestApp app;
    QTemporaryDir folder;
};

std::vector<BYTE> RecordBytes(const CInstrumentTemplates& table)
{
    CZAVWriter writer;
    table.WriteRecord(writer);
    return std::vector<BYTE>(writer.GetData(), writer.GetData() + writer.GetLength());
}

// Success also requires that the record is used up: a reader that stops too early fails here even
// if ReadRecord itself reports true.
bool ReadRecord(CInstrumentTemplates& table, const std::vector<BYTE>& bytes, int nVersion)
{
    CZAVReader reader("", nullptr);
    reader.LoadFromBytes(bytes.data(), int(bytes.size()));
    reader.SetVersion(WORD(nVersion));
    return table.ReadRecord(reader) && reader.GetRemaining() == 0;
}

TEST_F(InstrumentTemplatesTest, DefaultsAndTheirTextFormRoundTrip)
{
    // The provider is installed before the table is built, so each round tests the defaults of its
    // own language.
    for (int nLanguage : { kLanguageIdEnglish, kLanguageIdGerman }) {
        SCOPED_TRACE(nLanguage);
        g_templatesTestLanguage = nLanguage;
        SetLanguageIdProvider([] { return g_templatesTestLanguage; });
        const CInstrumentTemplates table;
        EXPECT_EQ(table.GetCount(), 69);
        EXPECT_EQ(table.GetInstrumentScheme(), 0);
        EXPECT_EQ(table.GetDrumScheme(), 7);
        EXPECT_EQ(table.GetName(68, false), CString("Drum"));
        EXPECT_EQ(table.GetProgram(68), 118);
        EXPECT_EQ(table.GetEntry(2).program, 4);
        EXPECT_EQ(table.GetEntry(2).colour, 4210752u);
        // Index 69 is one past the last entry. Positions outside the table give an empty name and
        // program -1.
        EXPECT_EQ(table.GetName(69, false), CString());
        EXPECT_EQ(table.GetProgram(-1), -1);

        // The English text is the writer's own form, byte for byte; the German one pads its names
        // by characters where the writer pads by bytes, and both read as the same table.
        if (nLanguage == kLanguageIdEnglish) {
            EXPECT_EQ(table.Format(), DefaultInstrumentTemplatesForLanguage(nLanguage));
        } else {
            // Padding by characters leaves a name with one two-byte letter a byte longer than
            // padding by bytes does; over the whole German table this adds up to six bytes.
            EXPECT_EQ(DefaultInstrumentTemplatesForLanguage(nLanguage).size(), table.Format().size() + 6);
        }
        CInstrumentTemplates written;
        ASSERT_TRUE(written.Parse(table.Format()));
        EXPECT_EQ(written, table);
        const std::string path = Path("instemp.def");
        ASSERT_TRUE(table.WriteFile(path.c_str()));
        CInstrumentTemplates again;
        // The table first gets one foreign entry and other schemes, so the equality below shows
        // that ReadFile replaces the entry, both schemes and the count.
        again.Parse("1, 5, 11,\n          0, \"X\\0........................\", \"X\\0..........\",   1,   2, "
                    "0, 3,\n");
        ASSERT_TRUE(again.ReadFile(path.c_str()));
        EXPECT_EQ(again, table);
        EXPECT_EQ(again.Format(), Bytes(path));
    }
    g_templatesTestLanguage = kLanguageIdGerman;
    SetLanguageIdProvider([] { return g_templatesTestLanguage; });
    // The German "Flöte" is expected in UTF-8, where the umlaut takes the two bytes C3 B6.
    EXPECT_EQ(CInstrumentTemplates().GetName(21, false), CString("Fl\xC3\xB6te"));
    EXPECT_TRUE(app.messages.empty());
}

TEST_F(InstrumentTemplatesTest, TextFormFieldsAndParseRules)
{
    // Entry 0 gets values that test the number columns: a negative transposition, and a colour
    // with all bits set, which the text shows as -1 and which must come back as 0xFFFFFFFF.
    CInstrumentTemplates table;
    TInstrumentTemplate flute = table.GetEntry(0);
    flute.SetName("Flute");
    flute.SetAbbreviation("Flu");
    flute.program = 73;
    flute.transposition = -2;
    flute.colour = 0xFFFFFFFF;
    table.SetEntry(0, flute);
    const QByteArray text = table.Format();
    // The first line is the header, so entry 0 is at position 1 of the split text.
    const QByteArray line = text.split('\n')[1];
    // Dots after the written "\0" fill the name to 25 characters and the abbreviation to 11:
    // "Flute" gets 20 dots and "Flu" gets 8.
    EXPECT_TRUE(line.startsWith("          0, \"Flute\\0....................\", \"Flu\\0........\",  73,  "
                                "-2, 0,  -1, \"\\000\", \"\\000\", 0,"))
        << line.constData();

    // A 25-byte name has no dots; a longer one is cut to 25 bytes, between characters.
    TInstrumentTemplate entry = table.GetEntry(1);
    entry.SetName(std::string(25, 'w').c_str());
    EXPECT_EQ(std::string(entry.name), std::string(25, 'w'));
    std::string umlauts;
    // Thirteen two-byte letters make 26 bytes. Cutting at 25 would split the last one, so twelve
    // letters, 24 bytes, remain.
    for (int i = 0; i < 13; ++i)
        umlauts += "\xC3\xBC";
    entry.SetName(umlauts.c_str());
    EXPECT_EQ(std::string(entry.name), umlauts.substr(0, 24));
    table.SetEntry(1, entry);
    CInstrumentTemplates reread;
    ASSERT_TRUE(reread.Parse(table.Format()));
    EXPECT_EQ(reread, table);
    EXPECT_EQ(reread.GetEntry(0).colour, 0xFFFFFFFFu);

    // The count and drum scheme are those expected after Parse, whether it succeeds or fails. A
    // header without its final comma still parses, but its drum scheme becomes 0 instead of 7.
    struct Case
    {
        const char* what;
        QByteArray text;
        bool bParses;
        int nCount;
        int nDrumScheme;
    };
    const QByteArray entry0
        = "          0, \"A\\0........................\", \"a\\0..........\",   1,   0, 0,   0,\n";
    const QByteArray entry1
        = "          1, \"B\\0........................\", \"b\\0..........\",   2,   0, 0,   0,\n";
    // The same line as entry1 except for its position number, which makes it invalid as the second
    // line.
    const QByteArray entry5
        = "          5, \"B\\0........................\", \"b\\0..........\",   2,   0, 0,   0,\n";
    const Case cases[] = {
        { "no final comma", "2, 0, 7\n" + entry0 + entry1, true, 2, 0 },
        { "CR LF and lone CR", "2, 3, 9,\r\n" + entry0.left(entry0.size() - 1) + "\r" + entry1, true, 2, 9 },
        { "second line is not position 1", "2, 0, 7,\n" + entry0 + entry5, false, 69, 7 },
        { "too few lines", "2, 0, 7,\n" + entry0, false, 69, 7 },
        { "count 0", "0, 0, 7,\n", false, 69, 7 },
        { "count -1", "-1, 0, 7,\n" + entry0, false, 69, 7 },
        { "count 300", "300, 0, 7,\n" + entry0, false, 69, 7 },
        { "empty", "", false, 69, 7 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Parsing starts from the 69 defaults. A failed parse does not shorten the table, hence
        // the 69 in the failing rows, while a good one cuts it to the two entries of the header.
        CInstrumentTemplates parsed;
        const CInstrumentTemplates defaults;
        EXPECT_EQ(parsed.Parse(c.text), c.bParses);
        EXPECT_EQ(parsed.GetCount(), c.nCount);
        EXPECT_EQ(parsed.GetDrumScheme(), c.nDrumScheme);
        if (c.text.startsWith("2,")) {
            EXPECT_EQ(parsed.GetName(0, true), CString("a")) << "entries before the failure stay stored";
        }
        // These texts have an empty header or a count outside the accepted range, so they fail
        // before any entry is stored and the defaults stay whole.
        if (c.text.startsWith("-") || c.text.startsWith("3") || c.text.startsWith("0") || c.text.isEmpty()) {
            EXPECT_EQ(parsed, defaults);
        }
    }

    // A longer text over a shorter table appends; drum flags of entries read over stay.
    CInstrumentTemplates small;
    // The successful parse cuts the 69 defaults to one entry, giving the short table that the
    // longer text then extends.
    ASSERT_TRUE(small.Parse("1, 0, 7,\n" + entry0));
    TInstrumentTemplate drum = small.GetEntry(0);
    drum.isDrum = true;
    small.SetEntry(0, drum);
    ASSERT_TRUE(small.Parse(CInstrumentTemplates().Format()));
    EXPECT_EQ(small.GetCount(), 69);
    EXPECT_TRUE(small.GetEntry(0).isDrum);
    EXPECT_FALSE(small.GetEntry(1).isDrum);
}

// Reloading reads the defaults over the entries (keeping their drum flags); loading empties first.
TEST_F(InstrumentTemplatesTest, ReloadingReadsOverTheEntriesWhileLoadingStartsEmpty)
{
    for (const bool bReload : { true, false }) {
        SCOPED_TRACE(bReload ? "reload" : "load");
        CInstrumentTemplates table;
        // Three entries remain, so both ways have to overwrite some positions and append the other
        // 66.
        table.Truncate(3);
        TInstrumentTemplate drum = table.GetEntry(0);
        drum.isDrum = true;
        table.SetEntry(0, drum);
        if (bReload)
            EXPECT_TRUE(table.ReloadDefaults());
        else
            table.LoadDefaults();
        EXPECT_EQ(table.GetCount(), 69);
        // The flag set on entry 0 survives a reload and is lost by a load, so the expected value
        // is bReload itself.
        EXPECT_EQ(table.GetEntry(0).isDrum, bReload);
        EXPECT_EQ(table.GetName(68, false), CString("Drum"));
        EXPECT_EQ(table.GetProgram(68), 118);
    }
}

TEST_F(InstrumentTemplatesTest, AddFindOrAddAndMerge)
{
    CInstrumentTemplates table;
    // Add returns the index of the new entry, here one past the old last index 68.
    EXPECT_EQ(table.Add(), 69);
    EXPECT_EQ(table.GetName(69, false), CString("Piano"));
    EXPECT_EQ(table.GetName(69, true), CString("Piano"));

    CInstrumentTemplates other;
    // Entry 3 with one colour bit flipped is stored at position 4, giving the other table an entry
    // that matches none in this one.
    TInstrumentTemplate recoloured = other.GetEntry(3);
    recoloured.colour ^= 1;
    other.SetEntry(4, recoloured);
    std::vector<int> map;
    // Merge fills map with the position in this table for each entry of the other. Equal entries
    // keep their place; the recoloured one goes to 70, because 69 was taken by Add.
    table.Merge(other, map);
    ASSERT_EQ(map.size(), 69u);
    EXPECT_EQ(map[3], 3);
    EXPECT_EQ(map[4], 70) << "differs only in colour: appended";
    // The index inside the entry must follow its new position, not the one it had in the other
    // table.
    EXPECT_EQ(table.GetEntry(70).index, 70);
    EXPECT_EQ(table.GetCount(), 71);

    // Add returns a negative value once the table holds 256 entries.
    while (table.Add() >= 0) { }
    EXPECT_EQ(table.GetCount(), 256);
    // A full table can still find an equal entry. An unknown one would have to be appended, so the
    // last check expects -1.
    EXPECT_EQ(table.FindOrAdd(other, 3), 3);
    TInstrumentTemplate fresh = other.GetEntry(3);
    fresh.SetName("Nowhere");
    other.SetEntry(3, fresh);
    EXPECT_EQ(table.FindOrAdd(other, 3), -1);
}

TEST_F(InstrumentTemplatesTest, RecordBodyAndItsOlderForms)
{
    CInstrumentTemplates table;
    TInstrumentTemplate drum = table.GetEntry(4);
    drum.isDrum = true;
    table.SetEntry(4, drum);
    const std::vector<BYTE> bytes = RecordBytes(table);
    // Count, scheme, then entries of 2 + 29 + 15 + 8 bytes; entry 4 starts with 0x8004.
    ASSERT_EQ(bytes.size(), 4u + 69u * 54u);
    // Entry 4 starts at 4 + 4 * 54 = 220. Its first word, high byte first, holds the index with
    // the top bit as the drum flag.
    EXPECT_EQ(bytes[4 + 4 * 54], 0x80);
    EXPECT_EQ(bytes[4 + 4 * 54 + 1], 0x04);
    CInstrumentTemplates again;
    // Cutting the table to one entry first makes the read grow it back to 69 and restore the drum
    // flag from the bytes alone.
    again.Parse(
        "1, 0, 7,\n          0, \"A\\0........................\", \"a\\0..........\",   1,   0, 0,   0,\n");
    ASSERT_TRUE(ReadRecord(again, bytes, ZAV_CURRENT_VERSION));
    EXPECT_TRUE(again.GetEntry(4).isDrum);
    EXPECT_EQ(again.GetEntry(4).index, 4);
    EXPECT_EQ(RecordBytes(again), bytes);

    // Bytes after a stored name's terminator belong to the file and are written back.
    std::vector<BYTE> stale = bytes;
    // Skips the 4-byte header, the 2-byte index and the 3 bytes ahead of the name's characters,
    // and so changes character 20 of the first name's 26-byte field.
    stale[4 + 2 + 3 + 20] = 'z';
    ASSERT_TRUE(ReadRecord(again, stale, ZAV_CURRENT_VERSION));
    EXPECT_EQ(RecordBytes(again), stale);

    // Version 582: strings without encoding byte in ISO 8859-1; before 276 four bytes follow the
    // program.
    for (int nVersion : { 582, 275 }) {
        SCOPED_TRACE(nVersion);
        CByteBuilder old;
        // One entry, scheme 3, then index 0 with the drum bit set.
        old.U16(1).U16(3).U16(0x8000);
        std::string name("Fl\xFBte");
        // The old form stores the name at its full width of 26 bytes, zeros included, and the
        // length before it counts them all.
        name.resize(26, '\0');
        old.U16(26);
        for (char c : name)
            old.U8(BYTE(c));
        old.U16(12);
        // The length 12 is given explicitly because the string would otherwise end at its first
        // zero.
        for (char c : std::string("Fl.\0\0\0\0\0\0\0\0\0", 12))
            old.U8(BYTE(c));
        old.U16(73);
        // Version 275 has four more bytes here. If they were not skipped, the transposition and
        // colour read next would be wrong.
        if (nVersion < CInstrumentTemplates::WIDE_PROGRAM_VERSION)
            old.U32(0xDEADBEEF);
        // The transposition is stored in 16 bits and must come back as -2, with its sign, not as
        // 65534.
        old.U16(DWORD(-2)).U32(0x00FF00);
        CInstrumentTemplates converted;
        ASSERT_TRUE(ReadRecord(converted, old.bytes, nVersion));
        EXPECT_EQ(converted.GetCount(), 1);
        EXPECT_EQ(converted.GetInstrumentScheme(), 3);
        // The record holds a single scheme, so the drum scheme keeps its default of 7.
        EXPECT_EQ(converted.GetDrumScheme(), 7);
        // The single byte FB becomes the two UTF-8 bytes C3 BB.
        EXPECT_EQ(converted.GetName(0, false), CString("Fl\xC3\xBBte"));
        EXPECT_EQ(converted.GetName(0, true), CString("Fl."));
        EXPECT_EQ(converted.GetEntry(0).program, 73);
        EXPECT_EQ(converted.GetEntry(0).transposition, -2);
        EXPECT_EQ(converted.GetEntry(0).colour, 0x00FF00u);
        EXPECT_TRUE(converted.GetEntry(0).isDrum);
    }

    // Damaged records leave the table as it was.
    const CInstrumentTemplates untouched;
    // Two counts are above the limit of 256; the third record promises two entries and ends after
    // the first index word.
    for (const std::vector<BYTE>& damaged : { CByteBuilder().U16(257).U16(0).bytes,
             CByteBuilder().U16(0xFFFF).U16(0).bytes, CByteBuilder().U16(2).U16(0).U16(0).bytes }) {
        CInstrumentTemplates target;
        EXPECT_FALSE(ReadRecord(target, damaged, ZAV_CURRENT_VERSION));
        EXPECT_EQ(target, untouched);
    }
}

TEST_F(InstrumentTemplatesTest, UserFilesAreReportedAndKept)
{
    const std::string path = Path("instemp.def");
    CInstrumentTemplates table;
    EXPECT_FALSE(table.ReadFile(Path("missing.def").c_str()));
    EXPECT_TRUE(app.messages.empty()) << "a missing file is not reported";

    {
        // The inner block closes the file, so its bytes are on disk before ReadFile opens it.
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("garbage\n");
    }
    EXPECT_FALSE(table.ReadFile(path.c_str()));
    ASSERT_EQ(app.messages.size(), 1u);
    EXPECT_NE(app.messages.front().find("instemp.def"), std::string::npos);
    // Writing over it keeps the damaged file as a backup.
    ASSERT_TRUE(table.WriteFile(path.c_str()));
    EXPECT_EQ(Bytes(path + ".bak"), QByteArray("garbage\n"));
    EXPECT_EQ(Bytes(path), table.Format());

    // A place that cannot be written is shown, naming the file.
    app.messages.clear();
    // The path treats the existing file as a folder, so nothing can be created there. The failed
    // write must also leave that file as it was.
    EXPECT_FALSE(table.WriteFile((path + "/instemp.def").c_str()));
    ASSERT_EQ(app.messages.size(), 1u);
    EXPECT_NE(app.messages.front().find("instemp.def/instemp.def"), std::string::npos);
    EXPECT_EQ(Bytes(path), table.Format());
}

} // namespace
} // namespace qm
