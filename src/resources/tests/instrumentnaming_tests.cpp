// Naming schemes and the user's name-list file.
#include "resources/instrumentnaming.h"
#include "settings/hiddensettings.h"
#include "settings/propertiesowner.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>

namespace qm {
namespace {

TEST(InstrumentNamingTest, SchemesNameProgramsAndKeys)
{
    // The custom names are shared by the whole process. An empty path puts the defaults back, so
    // schemes 6 and 12 do not depend on a test that ran earlier.
    LoadCustomInstrumentNames(CString());
    struct Case
    {
        bool bDrum;
        int n;
        int nScheme;
        const char* name;
    };
    // Numbers count from 0, but a number without a name is shown counting from 1: program 5 gives
    // " - 6 - ". Drums 34 and 82 lie just outside the named keys 35 to 81. The schemes -1 and 13
    // do not exist and give the numbered form as well.
    const Case cases[] = {
        { false, 0, 0, "Grand Piano" },
        { false, 0, 4, " - 1 - " },
        { false, 127, 1, "Jungle Tune" },
        { false, 0, 2, "Grand Piano" },
        { false, 5, 7, " - 6 - " },
        { false, 0, 6, "Grand Piano" },
        { true, 35, 8, "Acou Bass Drum" },
        { true, 34, 8, " - 35 - " },
        { true, 81, 9, "Open Triangle" },
        { true, 82, 10, " - 83 - " },
        { true, 35, 12, "Acou Bass Drum" },
        { true, 0, 12, " - 1 - " },
        { false, 3, 13, " - 4 - " },
        { false, 3, -1, " - 4 - " },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            std::string(c.bDrum ? GetDrumName(c.n, c.nScheme) : GetInstrumentName(c.n, c.nScheme)), c.name)
            << c.n << " under " << c.nScheme;
    }
    EXPECT_FALSE(GetInstrumentName(0, 5).IsEmpty());
    EXPECT_EQ(GetSchemeName(0), CString("General Midi"));
    EXPECT_EQ(GetSchemeName(5), CString("GeneralUser GS"));
    EXPECT_EQ(GetSchemeName(12), CString("Custom"));
    EXPECT_EQ(GetSchemeName(13), CString());
}

TEST(InstrumentNamingTest, NameListFilesGiveTheCustomNames)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("names.ini");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Spaces around key and value are dropped, so " 0 = Low" names drum 0. Neither "00" nor
        // "0x" counts as program 0, and the section name matches in either case. Program 12 is
        // given twice, and the later "Viola" wins.
        file.write("  12  =  Violin  \r\n"
                   "00=Zero\n0x=Ex\n128=Big\nno equals\n"
                   "[DrumNames]\n36=Kick\n 0 = Low\n"
                   "[drumnames]\n37=Wrong section name\n"
                   "[InstrumentNames]\n12=Viola\n");
    }
    const CString strPath(path.toUtf8().constData());
    ASSERT_TRUE(LoadCustomInstrumentNames(strPath));
    struct Case
    {
        bool bDrum;
        int n;
        const char* name;
    };
    // Once a file is loaded, a number it does not name gives an empty text, neither the default
    // name nor the numbered form.
    const Case cases[] = {
        { false, 12, "Viola" },
        { false, 0, "" },
        { true, 36, "Kick" },
        { true, 35, "" },
        { true, 0, "Low" },
        { true, 37, "Wrong section name" },
        { false, 127, "" },
    };
    for (const Case& c : cases) {
        // Scheme 12 holds the custom drum names and scheme 6 the custom instrument names.
        EXPECT_EQ(std::string(c.bDrum ? GetDrumName(c.n, 12) : GetInstrumentName(c.n, 6)), c.name) << c.n;
    }
    // A missing file gives the defaults again.
    EXPECT_FALSE(LoadCustomInstrumentNames(strPath + "x"));
    EXPECT_EQ(GetInstrumentName(12, 6), GetInstrumentName(12, 0));
    EXPECT_FALSE(ReadInstrumentNameFile(""));
}

// At start-up the name-list file is the one the setting names; a file read is named there again.
TEST(InstrumentNamingTest, StartUpReadsTheFileTheSettingNames)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("names.ini");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[DrumNames]\n36=Kick\n");
    }
    const QString other = folder.filePath("other.ini");
    {
        QFile file(other);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Without a section header the line counts as an instrument name, so program 5 becomes
        // "Harp".
        file.write("5=Harp\n");
    }
    IPropertiesOwner settings;
    RegisterHiddenSettings(settings);
    SetSettingsApp(&settings);
    // The call without a path below takes the file from this setting, so the settings object must
    // be registered and installed before it.
    settings.SetHiddenString(kNameListFileSetting, CString(path.toUtf8().constData()));
    EXPECT_TRUE(LoadCustomInstrumentNames());
    EXPECT_EQ(std::string(GetDrumName(36, 12)), "Kick");
    // Reading a file by its path also stores that path in the setting, replacing the first file's.
    EXPECT_TRUE(ReadInstrumentNameFile(other.toUtf8().constData()));
    EXPECT_EQ(settings.GetHiddenString(kNameListFileSetting).ToQString(), other);
    EXPECT_EQ(std::string(GetInstrumentName(5, 6)), "Harp");
    // An unreadable file leaves the setting as it was and gives the defaults.
    settings.SetHiddenString(kNameListFileSetting, CString("/nonexistent/names.ini"));
    EXPECT_FALSE(LoadCustomInstrumentNames());
    EXPECT_EQ(settings.GetHiddenString(kNameListFileSetting), CString("/nonexistent/names.ini"));
    // "Harp" from the previous file must be gone: a failed load does not keep the old names.
    EXPECT_EQ(GetInstrumentName(5, 6), GetInstrumentName(5, 0));
    // The settings object is local to this test, so the global pointer has to be cleared before it
    // is destroyed.
    SetSettingsApp(nullptr);
}

} // namespace
} // namespace qm
