// Tablature templates: the built-in file, the user's file and its damaged forms.
#include "framework/core/globals.h"
#include "score/model/tabtemplates.h"
#include "score/model/tests/drumpatternfolder.h"
#include "testappservices.h"

#include <gtest/gtest.h>

#include <QFile>

#include <string>
#include <vector>

namespace qm {
namespace {

// Loads tablature templates through the real file path and checks the resulting map, the bytes
// written back and the message boxes raised. Each test puts the user file in place first, then
// calls LoadTabTemplates, and where needed WriteTabTemplates. The application object replaces
// message boxes with a list, so a test can count the reports. One test also feeds text straight to
// ParseTabTemplates, without any file.
class TabTemplatesTestApp : public test::CTestAppServices
{
public:
    TabTemplatesTestApp()
        : test::CTestAppServices("TabTemplatesTests")
    {
    }
    int DoMessageBox(const char* lpszPrompt, UINT, UINT) override
    {
        // A null prompt is stored as an empty string, because building a std::string from null is
        // undefined.
        messages.emplace_back(lpszPrompt ? lpszPrompt : "");
        return IDOK;
    }
    std::vector<std::string> messages;
};

class TabTemplatesTest : public test::DrumPatternFolderTest
{
protected:
    static QString UserFile() { return QString::fromUtf8(GetUserTabTemplatePath().GetString()); }
    static void WriteUserFile(const QByteArray& bytes)
    {
        // Opening a file for writing does not create its folder, so the folder has to come first.
        QDir().mkpath(AppData());
        QFile file(UserFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QByteArray ReadUserFile()
    {
        // A file that cannot be opened reads as empty, so callers cannot tell it from an empty
        // one.
        QFile file(UserFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    TabTemplatesTestApp app;
};

TEST_F(TabTemplatesTest, TheBuiltInFileHoldsSixteenTemplatesInByteOrder)
{
    QFile builtIn(":/tab_templates.dat");
    CTabTemplateMap map;
    LoadTabTemplates(map);
    ASSERT_TRUE(builtIn.open(QIODevice::ReadOnly));
    const QByteArray bytes = builtIn.readAll();
    // Records here end in a bare carriage return, so the parser must not depend on line feeds.
    EXPECT_EQ(bytes.count('\r'), 16);
    EXPECT_EQ(bytes.count('\n'), 0);
    ASSERT_EQ(map.size(), 16u);
    // A space (0x20) sorts before a slash (0x2F), so this name precedes "C6/Am7 8-string lap".
    EXPECT_EQ(map.begin()->first, "C6 6-string lap");
    const TTabTemplate& drop = map.at("Drop \"D\" 6-string");
    EXPECT_EQ(drop.fileName, "Drop_\"D\"_6-string");
    EXPECT_EQ(drop.pitches, (std::vector<int> { 76, 71, 67, 62, 57, 50 }));
    EXPECT_TRUE(drop.builtIn);
    EXPECT_EQ(map.at("Pedal Steel C6").stringCount, 10);
    EXPECT_EQ(map.at("C6/Am7 8-string lap").pitches.back(), 43);
    EXPECT_TRUE(EncodeTabTemplates(map).isEmpty()) << "built-in templates are not written";
    EXPECT_TRUE(app.messages.empty());
}

TEST_F(TabTemplatesTest, TheUserFileReplacesBuiltInNamesAndRoundTrips)
{
    // The names stand in map order with single spaces and line feeds; otherwise the byte
    // comparison after writing would fail.
    const QByteArray user = "My_Lute 6 67 62 57 53 48 43\nStandard_6-string 4 43 38 33 28\n";
    WriteUserFile(user);
    CTabTemplateMap map;
    LoadTabTemplates(map);
    // 16 built-in templates plus two user records, one of which takes over an existing name, make
    // 17.
    EXPECT_EQ(map.size(), 17u);
    EXPECT_FALSE(map.at("Standard 6-string").builtIn);
    EXPECT_EQ(map.at("Standard 6-string").stringCount, 4);
    EXPECT_EQ(map.at("My Lute").fileName, "My_Lute");
    ASSERT_TRUE(WriteTabTemplates(map));
    EXPECT_EQ(ReadUserFile(), user);
    EXPECT_TRUE(app.messages.empty());
}

TEST_F(TabTemplatesTest, DamagedUserTemplatesAreLeftOutReportedOnceAndSetAside)
{
    struct Case
    {
        const char* name;
        QByteArray text;
        std::vector<std::string> kept;
        int problems;
    };
    // A bad count or key costs one record when the next can still be found: B's 21 keys are passed
    // over and C is kept. A word that is no number ends parsing, so the sound C after it is lost.
    // The NUL case passes its length, 7 + 1 + 7 = 15, since the text would otherwise end at the
    // NUL.
    const Case cases[] = {
        { "counts 0 and 21", "A 0\nB 21 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21\nC 1 40\n",
            { "C" }, 2 },
        { "keys outside 0-127", "A 2 40 128\nB 1 -1\nC 1 127\n", { "C" }, 2 },
        { "keys run out", "A 1 40\nB 3 40 41", { "A" }, 1 },
        { "a count that is no number stops", "A 1 40\nB x 40\nC 1 41\n", { "A" }, 1 },
        { "a key that is no number stops", "A 1 40\nB 2 40 x\nC 1 41\n", { "A" }, 1 },
        { "text ends at a NUL byte", QByteArray("A 1 40\n\0B 1 41\n", 15), { "A" }, 0 },
        { "any white space", "A\t1\r\n40  B\r2 41\t42", { "A", "B" }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTabTemplateMap map;
        QStringList problems;
        ParseTabTemplates(map, c.text, false, &problems);
        std::vector<std::string> kept;
        for (const auto& entry : map)
            kept.push_back(entry.first);
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(problems.size(), c.problems) << problems.join("; ").toStdString();
    }

    // Bad announces two keys but has one, so it is dropped.
    const QByteArray damaged = "Good 1 40\nBad 2 40\n";
    WriteUserFile(damaged);
    CTabTemplateMap map;
    LoadTabTemplates(map);
    // The second load meets the same damage and must stay silent.
    LoadTabTemplates(map);
    ASSERT_EQ(app.messages.size(), 1u) << "reported once";
    EXPECT_NE(app.messages.front().find("tab_templates.dat"), std::string::npos);
    EXPECT_EQ(map.count("Good"), 1u);
    ASSERT_TRUE(WriteTabTemplates(map));
    EXPECT_EQ(ReadUserFile(), QByteArray("Good 1 40\n"));
    QFile backup(UserFile() + ".bak");
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), damaged);
}

} // namespace
} // namespace qm
