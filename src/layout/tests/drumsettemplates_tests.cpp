// Percussion-map templates: both file formats, the invalid forms and the user's file.
#include "framework/core/globals.h"
#include "layout/drumsettemplates.h"
#include "score/model/tests/drumpatternfolder.h"
#include "testappservices.h"

#include <gtest/gtest.h>

#include <QFile>

#include <string>
#include <vector>

namespace qm {
namespace {

// Turns each message box into an entry in a list: the override keeps the prompt and answers IDOK
// at once, so a test can count what was reported without waiting for a user.
class DrumSetTemplatesTestApp : public test::CTestAppServices
{
public:
    DrumSetTemplatesTestApp()
        : test::CTestAppServices("DrumSetTemplatesTests")
    {
    }
    int DoMessageBox(const char* lpszPrompt, UINT, UINT) override
    {
        // A null prompt becomes an empty entry, because a std::string must not be built from a
        // null pointer; the box still counts.
        messages.emplace_back(lpszPrompt ? lpszPrompt : "");
        return IDOK;
    }
    std::vector<std::string> messages;
};

class DrumSetTemplatesTest : public test::DrumPatternFolderTest
{
protected:
    static QString UserFile() { return QString::fromUtf8(GetDrumSetTemplatePath().GetString()); }
    static QByteArray ReadUserFile()
    {
        QFile file(UserFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void WriteUserFile(const QByteArray& bytes)
    {
        // The folder has to exist first, since QFile creates a file but no missing directories.
        QDir().mkpath(AppData());
        QFile file(UserFile());
        // An ASSERT returns from this helper alone, so the calling test goes on after a failure.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    DrumSetTemplatesTestApp app;
};

// Both sets start from the default keys and differ from them in their own rows, so a mix-up of the
// two templates shows in the comparison.
CDrumSetTemplateMap TwoTemplates(BYTE oddKey)
{
    CDrumSet rock;
    rock.SetDrumKey(5, CDrumSet::FIRST_POSITION + 14, 38);
    rock.SetDrumKey(1, CDrumSet::FIRST_POSITION + 0, 0);
    CDrumSet odd;
    odd.SetDrumKey(3, CDrumSet::FIRST_POSITION + 12, oddKey);
    CDrumSetTemplateMap map;
    // The name has a space but the stored name an underscore, because a space ends the name on a
    // template line.
    map["My Rock"] = TDrumSetTemplate { "My_Rock", rock };
    map["Odd"] = TDrumSetTemplate { "Odd", odd };
    return map;
}

TEST_F(DrumSetTemplatesTest, CharacterKeysStayInFormatZeroAndWhiteSpaceKeysGoDecimal)
{
    // Every key a drum key or 0: one character per key.
    const CDrumSetTemplateMap plain = TwoTemplates(81);
    const QByteArray bytes = EncodeDrumSetTemplates(plain);
    EXPECT_TRUE(bytes.startsWith("0\n5\n25\nMy_Rock "));
    // The header takes 2 + 2 + 3 = 7 bytes; each template has its stored name and 5 x 25 = 125
    // keys with a space before each, 250 bytes; one line end parts the two. Together that is 518.
    EXPECT_EQ(bytes.size(), 7 + 7 + 250 + 1 + 3 + 250);
    EXPECT_FALSE(bytes.endsWith('\n')) << "the last template line has no line end";
    // The length 3 is given because a plain C string would end at the zero byte.
    EXPECT_TRUE(bytes.contains(QByteArray(" \0 ", 3))) << "key 0 is the character of code 0";
    CDrumSetTemplateMap read;
    EXPECT_TRUE(ParseDrumSetTemplates(read, bytes));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read.at("My Rock").set, plain.at("My Rock").set);
    EXPECT_EQ(read.at("My Rock").storedName, "My_Rock");
    EXPECT_EQ(EncodeDrumSetTemplates(read), bytes);

    // Key 32 (and 9-13) would read as a separator: decimal numbers under format "2".
    for (BYTE key : { BYTE(32), BYTE(9), BYTE(13) }) {
        SCOPED_TRACE(int(key));
        // One such key in "Odd" turns the whole file decimal, "My Rock" included, since the format
        // stands once in the header.
        const CDrumSetTemplateMap spaced = TwoTemplates(key);
        const QByteArray decimal = EncodeDrumSetTemplates(spaced);
        EXPECT_TRUE(decimal.startsWith("2\n5\n25\n"));
        CDrumSetTemplateMap back;
        EXPECT_TRUE(ParseDrumSetTemplates(back, decimal));
        EXPECT_EQ(back.at("Odd").set, spaced.at("Odd").set);
        EXPECT_EQ(back.at("My Rock").set, spaced.at("My Rock").set);
    }
}

TEST_F(DrumSetTemplatesTest, InvalidFilesGiveTheDefaultTemplate)
{
    struct Case
    {
        const char* name;
        QByteArray text;
    };
    const Case cases[] = {
        { "four rows", "0\n4\n25\nA" },
        { "twenty positions", "0\n5\n20\nA" },
        { "empty", "" },
        { "no numbers", "x\ny\nz\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDrumSetTemplateMap map;
        EXPECT_FALSE(ParseDrumSetTemplates(map, c.text));
        ASSERT_EQ(map.size(), 1u);
        EXPECT_EQ(map.begin()->first, "<default>");
        EXPECT_EQ(map.begin()->second.set, CDrumSet());
    }
    // A cut-short template is left out; the ones before it stay.
    QByteArray cut = EncodeDrumSetTemplates(TwoTemplates(81));
    // Ten bytes are five keys with their spaces, so "Odd", the last template, ends after 120 of
    // its 125 keys.
    cut.chop(10);
    CDrumSetTemplateMap map;
    EXPECT_FALSE(ParseDrumSetTemplates(map, cut));
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map.count("My Rock"), 1u);
}

TEST_F(DrumSetTemplatesTest, TheUserFileIsReadWrittenAndAMissingOneIsNotReported)
{
    CDrumSetTemplateMap map;
    ReadDrumSetTemplates(map);
    EXPECT_EQ(map.count("<default>"), 1u);
    EXPECT_TRUE(app.messages.empty());

    WriteUserFile("0\n4\n25\n");
    ReadDrumSetTemplates(map);
    // The second read meets the same damaged file and must still give the default template, but
    // without another message.
    ReadDrumSetTemplates(map);
    EXPECT_EQ(map.count("<default>"), 1u);
    EXPECT_EQ(app.messages.size(), 1u) << "a damaged file is reported once";

    const CDrumSetTemplateMap two = TwoTemplates(81);
    // The damaged text is still on disk here, and writing has to move it to the backup before the
    // new templates take its place.
    ASSERT_TRUE(WriteDrumSetTemplates(two));
    EXPECT_EQ(ReadUserFile(), EncodeDrumSetTemplates(two));
    QFile backup(UserFile() + ".bak");
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), QByteArray("0\n4\n25\n"));
    ReadDrumSetTemplates(map);
    EXPECT_EQ(FindDrumSetTemplateName(map, two.at("Odd").set), "Odd");
    // Reading replaces what the map held: a "<default>" entry left from the failed reads would
    // match this set and give a name.
    EXPECT_EQ(FindDrumSetTemplateName(map, CDrumSet()), "");
}

} // namespace
} // namespace qm
