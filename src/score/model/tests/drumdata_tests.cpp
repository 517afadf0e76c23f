// Drum patterns: the built-in library, the pattern file against damaged and crafted files, the
// user's folder (shadowing, saving, names that are no file names) and the timing of hits.
#include "score/model/drumdata.h"
#include "score/model/tests/drumpatternfolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>
#include <tuple>
#include <vector>

namespace qm {
namespace {

using DrumDataTest = test::DrumPatternFolderTest;

// Builds a pattern file in memory, low byte first: a header of 4 + 2 + 1 + 2 + 2 + 4 = 15 bytes,
// then 9 bytes for each event. The count is passed apart from the events, so a test can declare
// more events than it writes.
QByteArray PatternBytes(int nVersion, int nBeats, int nMeasures, DWORD count,
    const std::vector<TDrumEvent>& events, const char* pszMagic = "QMDP")
{
    QByteArray bytes(pszMagic, 4);
    // Appends the low n bytes of the value and drops the rest, so a field takes exactly its width
    // in the file.
    auto put = [&bytes](DWORD value, int n) {
        for (int i = 0; i < n; ++i)
            bytes.append(char(BYTE(value >> (8 * i))));
    };
    put(DWORD(nVersion), 2);
    put(3, 1);
    put(DWORD(nBeats), 2);
    put(DWORD(nMeasures), 2);
    put(count, 4);
    for (const TDrumEvent& e : events) {
        put(e.measure, 2);
        put(e.beat, 1);
        put(e.offset, 2);
        put(e.key, 1);
        put(e.duration, 2);
        put(e.velocity, 1);
    }
    return bytes;
}

CDrumData Named(const char* pszName)
{
    CDrumData pattern;
    pattern.SetName(pszName);
    return pattern;
}

TEST_F(DrumDataTest, EveryBuiltInPatternLoadsSortedWithPercussionKeys)
{
    const QStringList files = QDir(QString::fromUtf8(CDrumData::GetDrumPatternFolder(0).GetString()))
                                  .entryList({ "*.qmd" }, QDir::Files);
    // Stops here if the folder lists nothing, since the loop below would then pass without
    // checking a single pattern.
    ASSERT_EQ(files.size(), 104);
    for (const QString& file : files) {
        CDrumData pattern;
        pattern.SetNameFromFileName(CString(file.toUtf8().constData()));
        ASSERT_TRUE(pattern.Load(true)) << file.toStdString();
        // A successful load is not enough: a pattern whose file is not found also loads, but stays
        // empty.
        ASSERT_TRUE(pattern.HasEvents()) << file.toStdString();
        const std::vector<TDrumEvent>& events = pattern.GetEvents();
        for (std::size_t i = 0; i < events.size(); ++i) {
            // 35 to 81 is the key range of the General MIDI percussion map.
            EXPECT_GE(events[i].key, 35) << file.toStdString();
            EXPECT_LE(events[i].key, 81) << file.toStdString();
            // Offsets count thousandths of a beat, so 1000 would already be the next beat.
            EXPECT_LT(events[i].offset, 1000) << file.toStdString();
            if (i > 0) {
                const TDrumEvent& a = events[i - 1];
                const TDrumEvent& b = events[i];
                // Compares measure first, then beat, then offset; hits that sound together may
                // stand in either order.
                EXPECT_LE(std::tie(a.measure, a.beat, a.offset), std::tie(b.measure, b.beat, b.offset))
                    << file.toStdString() << " event " << i;
            }
        }
    }
    // Headers of some patterns: style, beats, measures, events.
    const std::vector<std::tuple<const char*, int, int, int, std::size_t>> rows {
        { "12 Bar w 16ths", 4, 4, 12, 196 },
        { "12 Bar w closeout", 0, 12, 4, 67 },
        { "Five on the Floor", 8, 5, 4, 107 },
        { "Sweet 16 Cha-cha", 14, 4, 16, 494 },
        { "Click 2_4", 0, 2, 1, 2 },
    };
    for (const auto& [pszName, nStyle, nBeats, nMeasures, count] : rows) {
        CDrumData pattern = Named(pszName);
        ASSERT_TRUE(pattern.Load(true));
        EXPECT_EQ(pattern.GetStyle(), nStyle) << pszName;
        EXPECT_EQ(pattern.GetBeats(), nBeats) << pszName;
        EXPECT_EQ(pattern.GetMeasures(), nMeasures) << pszName;
        EXPECT_EQ(pattern.GetEvents().size(), count) << pszName;
    }
}

TEST_F(DrumDataTest, ClickFourFourSavesByteIdenticalAndShadowsTheUsersFile)
{
    QFile builtIn(":/drum_patterns/Click 4_4.qmd");
    // The returned folder is not used; the call stands here for what it does before the resource
    // path is opened.
    CDrumData::GetDrumPatternFolder(0);
    ASSERT_TRUE(builtIn.open(QIODevice::ReadOnly));
    const QByteArray original = builtIn.readAll();
    // A header of 15 bytes and four events of 9 bytes make 51.
    ASSERT_EQ(original.size(), 51);

    // A user file of the same name is never read: the built-in folder is searched first.
    WriteUserFile("Click 4_4.qmd", PatternBytes(1, 1, 1, 0, {}));
    CDrumData click = Named("Click 4_4");
    // The user's file holds no events, so the four found below can come only from the built-in
    // one.
    ASSERT_TRUE(click.Load(true));
    ASSERT_EQ(click.GetEvents().size(), 4u);
    for (const TDrumEvent& e : click.GetEvents()) {
        EXPECT_EQ(e.key, 77);
        EXPECT_EQ(e.duration, 1000);
        EXPECT_EQ(e.velocity, 85);
    }
    // The user's file is still reported, although loading passes it over.
    EXPECT_TRUE(click.ExistsInUserFolders());

    // Saving goes to the user's folder and replaces the 15-byte file written above, which makes
    // the comparison below one of the writer's own output.
    ASSERT_TRUE(click.Save());
    QFile saved(StyleFolder() + "/Click 4_4.qmd");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), original);
}

TEST_F(DrumDataTest, PatternFilesOfEveryShapeLoadOrFailCleanly)
{
    // Measure and beat count from 0, so this hit needs a pattern of at least 4 measures and 6
    // beats. The loading cases with a shorter header are expected to grow to that.
    const TDrumEvent hit { 3, 5, 250, 38, 500, 90 };
    struct TCase
    {
        const char* pszWhat;
        QByteArray bytes;
        bool bLoads;
        std::size_t events;
        int nBeats;
        int nMeasures;
    };
    // How far a failed load gets shows in the last two columns. A wrong version, a wrong magic or
    // a cut header leaves the defaults 1 and 1, even though 9 bytes still hold the whole beats
    // field. A bad count is found after the header was taken over, so 4 and 2 remain, but no event
    // is kept.
    const std::vector<TCase> cases {
        { "15 bytes, no events", PatternBytes(1, 7, 2, 0, {}), true, 0, 7, 2 },
        { "events beyond the header's length", PatternBytes(1, 1, 1, 1, { hit }), true, 1, 6, 4 },
        { "version 0", PatternBytes(0, 4, 1, 1, { hit }), true, 1, 6, 4 },
        { "version 2", PatternBytes(2, 4, 1, 1, { hit }), false, 0, 1, 1 },
        { "wrong magic", PatternBytes(1, 4, 1, 1, { hit }, "QMDX"), false, 0, 1, 1 },
        { "count beyond the file", PatternBytes(1, 4, 2, 0xFFFFFFF0u, { hit }), false, 0, 4, 2 },
        { "one event short", PatternBytes(1, 4, 2, 2, { hit }), false, 0, 4, 2 },
        { "cut inside the header", PatternBytes(1, 4, 2, 0, {}).left(9), false, 0, 1, 1 },
    };
    for (const TCase& c : cases) {
        WriteUserFile("Mine.qmd", c.bytes);
        CDrumData pattern = Named("Mine");
        EXPECT_EQ(pattern.Load(true), c.bLoads) << c.pszWhat;
        EXPECT_EQ(pattern.GetEvents().size(), c.events) << c.pszWhat;
        EXPECT_EQ(pattern.GetBeats(), c.nBeats) << c.pszWhat;
        EXPECT_EQ(pattern.GetMeasures(), c.nMeasures) << c.pszWhat;
        // The capacity shows whether the count was checked before memory was set aside: 0xFFFFFFF0
        // events must reserve nothing, and a good file reserves exactly what it holds.
        EXPECT_EQ(pattern.GetEvents().capacity(), c.events)
            << c.pszWhat << ": nothing is reserved for a bad count";
    }
    // Without events only the header is read; a missing pattern is an empty one.
    WriteUserFile("Mine.qmd", PatternBytes(1, 3, 2, 1, { hit }));
    CDrumData header = Named("Mine");
    ASSERT_TRUE(header.Load(false));
    // The beats stay at the header's 3; reading the hit on beat 5 would have raised them to 6.
    EXPECT_EQ(header.GetBeats(), 3);
    EXPECT_FALSE(header.HasEvents());
    CDrumData missing = Named("Nowhere");
    EXPECT_TRUE(missing.Load(true));
    EXPECT_FALSE(missing.HasEvents());
    // A pattern that was never given a name has no file to look for, so loading succeeds and
    // leaves the event added by hand in place.
    CDrumData unnamed;
    unnamed.AddEvent(hit);
    EXPECT_TRUE(unnamed.Load(true));
    EXPECT_TRUE(unnamed.HasEvents());
}

TEST_F(DrumDataTest, NamesThatAreNoFileNamesNeverBecomePaths)
{
    // Two dots are refused anywhere in the name, not just as a path step, and so are a leading
    // dot, either slash and a tab. Spaces, quotes and # are allowed.
    const std::vector<std::pair<const char*, bool>> names {
        { "Steady", true },
        { "Funk 'n Drive", true },
        { "Intro #1", true },
        { "a/b", false },
        { "a\\b", false },
        { "..", false },
        { "x..y", false },
        { ".hidden", false },
        { "tab\there", false },
        { "", false },
    };
    for (const auto& [pszName, bSafe] : names)
        EXPECT_EQ(IsSafeDrumPatternName(pszName), bSafe) << pszName;

    // A file just outside the pattern folder is not reached from a name with "..".
    QDir().mkpath(StyleFolder());
    // The file lies one level above the pattern folder, just where "../Escape" would lead. It
    // holds a valid hit, so reaching it would show as an event.
    QFile outside(AppData() + "/Escape.qmd");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write(PatternBytes(1, 4, 1, 1, { { 0, 0, 0, 38, 100, 90 } }));
    outside.close();
    CDrumData escape = Named("../Escape");
    // A refused name loads like a missing pattern: success without events. Saving under it fails
    // instead, and the name itself stays as it was set.
    EXPECT_TRUE(escape.Load(true));
    EXPECT_FALSE(escape.HasEvents());
    EXPECT_EQ(escape.GetName(), CString("../Escape"));
    EXPECT_FALSE(escape.Save());
}

TEST_F(DrumDataTest, SavingFailsWhereTheFolderCannotBeMade)
{
    CDrumData pattern = Named("Mine");
    pattern.AddEvent({ 0, 0, 0, 36, 1000, 100 });
    // A file where the pattern folder should be: neither the folder nor the pattern can be made.
    QDir().mkpath(AppData());
    QFile blocker(StyleFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.write("not a folder");
    blocker.close();
    EXPECT_FALSE(pattern.Save());
    // The failed save must leave the blocking file as it is and not replace it with a folder.
    EXPECT_TRUE(QFileInfo(StyleFolder()).isFile());
}

TEST_F(DrumDataTest, HitsAreTimedOnTheBeatsOfTheScoreMeasure)
{
    TDrumEvent hit { 0, 2, 500, 38, 333, 90 };
    // A beat is 1920 / 4 = 480 ticks, so beat 2 and a half starts at 2 * 480 + 240 = 1200.
    EXPECT_EQ(hit.GetStartTicks(1920, 4), 1200);
    // 333 * 480 / 1000 is 159.84, cut to 159.
    EXPECT_EQ(hit.GetDurationTicks(1920, 4), 159);
    hit.duration = 0;
    // A hit of no length still lasts one tick.
    EXPECT_EQ(hit.GetDurationTicks(1920, 4), 1);
    // A measure of no beats does not divide by zero.
    EXPECT_EQ(hit.GetStartTicks(1920, 0), 2 * 1920 + 960);

    TDrumEvent made;
    // The way back: 1200 ticks are two beats of 480 and 240 over, which is offset 500. The
    // duration 160 * 1000 / 480 is cut to 333, which gives 159 ticks again, so a round trip can
    // lose a tick.
    made.SetFromTicks(1200, 160, 1920, 4);
    EXPECT_EQ(made.beat, 2);
    EXPECT_EQ(made.offset, 500);
    EXPECT_EQ(made.duration, 333);

    // A pattern of 2 measures from score measure 4 plays its measure 0 in 4, 6, 8 and 1 in 5, 7, 9.
    CDrumData entry = Named("Two");
    // Added out of order on purpose: the second hit of measure 0 comes after the one of measure 1.
    // The hit in measure 1 also makes the pattern two measures long.
    entry.AddEvent({ 0, 0, 0, 36, 1000, 100 });
    entry.AddEvent({ 1, 0, 0, 38, 1000, 100 });
    entry.AddEvent({ 0, 1, 0, 42, 1000, 100 });
    entry.SetRange(4, int(CDrumData::OPEN_END));
    for (DWORD m = 4; m <= 9; ++m) {
        // Each seek starts a new measure's hits, and NextEvent then hands them out until it
        // returns null. Score measure 7 is 3 past the start, and 3 % 2 plays pattern measure 1.
        entry.SeekMeasure(m);
        std::vector<int> keys;
        while (const TDrumEvent* pHit = entry.NextEvent())
            keys.push_back(pHit->key);
        EXPECT_EQ(keys, (m % 2 == 0 ? std::vector<int> { 36, 42 } : std::vector<int> { 38 })) << m;
    }
}

TEST_F(DrumDataTest, NamesStylesAndRangeTexts)
{
    EXPECT_EQ(GetDrumStyleName(3), CString("Rhytm & Blues"));
    // 23 is the last number with a name here; 24 and the largest byte both fall back to the same
    // text.
    EXPECT_EQ(GetDrumStyleName(23), CString("Waltz"));
    EXPECT_EQ(GetDrumStyleName(24), CString("Unknown"));
    EXPECT_EQ(GetDrumStyleName(255), CString("Unknown"));
    CDrumData pattern;
    // The name ends at the first dot, not at the extension.
    pattern.SetNameFromFileName("Laid.Back.qmd");
    EXPECT_EQ(pattern.GetName(), CString("Laid"));
    // Ranges are stored from 0 and shown from 1. Either end fills three characters, so the tab
    // comes after nine in both texts.
    pattern.SetRange(0, 3);
    EXPECT_EQ(pattern.GetRangeText(), CString("  1 - 4  \tLaid"));
    pattern.SetRange(11, int(CDrumData::OPEN_END));
    EXPECT_EQ(pattern.GetRangeText(), CString(" 12 - ...\tLaid"));
}

TEST_F(DrumDataTest, PathsLengthsAndClearing)
{
    CDrumData pattern;
    EXPECT_EQ(pattern.GetStyle(), 0);
    EXPECT_EQ(pattern.GetMeasures(), 1);
    EXPECT_EQ(pattern.GetBeats(), 1);
    EXPECT_EQ(pattern.GetFirstMeasure(), 0u);
    EXPECT_TRUE(pattern.IsOpenEnd());

    pattern.SetName("Mine");
    // Location 0 is the built-in folder and 1 the user's.
    EXPECT_EQ(pattern.GetFilePath(false, 0), CString(":/drum_patterns/Mine.qmd"));
    EXPECT_EQ(QString::fromUtf8(pattern.GetFilePath(false, 1).GetString()), StyleFolder() + "/Mine.qmd");
    EXPECT_FALSE(QFileInfo::exists(StyleFolder())) << "asked not to make the folder";
    // With both flags off the path lies in the module's Style folder, with both on in the
    // application-data folder.
    EXPECT_EQ(pattern.GetUserFilePath(false, false), GetModuleFolderPath("Style") + "/Mine.qmd");
    EXPECT_EQ(pattern.GetFilePath(false, 3), CString("/Mine.qmd")) << "no folder for another location";
    // The folder is made one level deep, inside an application-data folder that exists.
    ASSERT_TRUE(QDir().mkpath(AppData()));
    EXPECT_EQ(
        QString::fromUtf8(pattern.GetUserFilePath(true, true).GetString()), StyleFolder() + "/Mine.qmd");
    EXPECT_TRUE(QFileInfo(StyleFolder()).isDir());

    pattern.ExtendMeasures(5);
    pattern.ExtendMeasures(2);
    EXPECT_EQ(pattern.GetMeasures(), 5) << "never shortened";
    // Beat 6 raises the beats to 7, while measure 1 needs just two measures and leaves the 5
    // alone.
    pattern.AddEvent(TDrumEvent { 1, 6, 0, 38, 500, 90 });
    EXPECT_EQ(pattern.GetBeats(), 7);
    EXPECT_EQ(pattern.GetMeasures(), 5);
    pattern.SetStyle(9);
    pattern.SetRange(4, 11);
    // Clearing drops the events and silences the pattern, but keeps its style, length, beats and
    // range.
    pattern.Clear();
    EXPECT_TRUE(pattern.IsSilent());
    EXPECT_FALSE(pattern.HasEvents());
    EXPECT_EQ(pattern.GetStyle(), 9);
    EXPECT_EQ(pattern.GetMeasures(), 5);
    EXPECT_EQ(pattern.GetBeats(), 7);
    EXPECT_EQ(pattern.GetFirstMeasure(), 4u);
    EXPECT_EQ(pattern.GetLastMeasure(), 11);
}

} // namespace
} // namespace qm
