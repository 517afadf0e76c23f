// Translation on every load through a real catalogue (compiled by lrelease), the untranslated
// entry, and the fallback to the English text for translated formats that take other arguments.
#include "resources/gminstrumentnames.h"
#include "resources/stringtable.h"
#include "resources/tests/translationcatalog.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <cstdio>

namespace qm {
namespace {

using test::ScopedTranslationCatalog;

// Gives the English text of an id for use as a catalogue key. Messages are matched by source text
// and not by id, so taking the key from the string table keeps the two in step.
QString Source(UINT nID)
{
    return QString::fromUtf8(FindResourceText(nID));
}

// Follows one text through English, German and back. Loading the same id again after each change
// shows that no translated text is held from an earlier load.
TEST(StringTableTranslation, CatalogueChangesTheNextLoadAndRemovingItRestoresEnglish)
{
    EXPECT_EQ(LoadResourceText(34), "Incorrect file format");
    {
        // The macro skips the test if lrelease is missing and fails it if the catalogue cannot be
        // built. Only 16532 is listed of the four ids that share the pedal text.
        QM_INSTALL_CATALOG(german, "de_DE",
            { { Source(34), QString::fromUtf8("Ungültiges Dateiformat") },
                { Source(16532), "Pedal\nPedal (Fuß)" }, { Source(64752), "GeneralUser GS (deutsch)" } });
        EXPECT_EQ(LoadResourceText(34), QString::fromUtf8("Ungültiges Dateiformat"));
        EXPECT_EQ(LoadResourceText(34).toUtf8(), QByteArray("Ung\xC3\xBCltiges Dateiformat"));
        // Ids that share a text share its translation.
        for (UINT id : { 16532u, 16533u, 16534u, 16535u })
            EXPECT_EQ(LoadResourceText(id), "Pedal\nPedal (Fuß)") << id;
        // The naming scheme's name is never translated.
        EXPECT_EQ(LoadResourceText(64752), "GeneralUser GS");
        // Texts the catalogue lacks stay English.
        EXPECT_EQ(LoadResourceText(35), "Incorrect file version");

        // Removes the catalogue while the object still exists. Its destructor calls uninstall()
        // again at the end of the block, which then does nothing.
        german.uninstall();
        EXPECT_EQ(LoadResourceText(34), "Incorrect file format");
        EXPECT_EQ(LoadResourceText(16533), "Pedal\nPedal");
    }
    EXPECT_EQ(LoadResourceText(34), "Incorrect file format");
}

// A translated format is accepted only if it takes the same arguments in the same order as the
// English one, because callers pass their arguments for the English text.
TEST(StringTableTranslation, FormatWithOtherConversionsFallsBackToEnglish)
{
    // The three rejected cases: %s turned into %d, the order number, number, text turned into
    // number, text, number, and an extra %n, which would make printf write through an argument
    // nobody passed.
    const QString changedType = "Lade Datei\n%d\nbitte warten...";
    const QString reordered = "Spur %2u: %s, Teil %2u";
    const QString addedWrite = "Kanal %2u%n";
    const QString goodFormat = "%s wurde unerwartet beendet.\nLetzte Arbeit wiederherstellen?";
    QM_INSTALL_CATALOG(bad, "de_DE",
        { { Source(262), changedType }, { Source(24757), reordered }, { Source(51006), addedWrite },
            { Source(36), goodFormat }, { Source(286), "Zoom 50 %\nZoom 50 %" } });

    EXPECT_EQ(LoadResourceText(262), "Loading file\n%s\nplease wait...");
    EXPECT_EQ(LoadResourceText(24757), "Part %2u, Track %2u: %s");
    EXPECT_EQ(LoadResourceText(51006), "Channel %2u");
    // Keeps its single %s, so the translation is used although the words around it changed.
    EXPECT_EQ(LoadResourceText(36), goodFormat);
    EXPECT_EQ(LoadResourceText(286), "Zoom 50 %\nZoom 50 %");

    // Formatting the loaded texts with the arguments their callers pass stays well defined.
    char buffer[256];
    // The UTF-8 bytes are kept in a named variable so that the pointer from constData() stays
    // valid during the formatting call.
    const QByteArray loading = LoadResourceText(262).toUtf8();
    std::snprintf(buffer, sizeof buffer, loading.constData(), "score.zav");
    EXPECT_STREQ(buffer, "Loading file\nscore.zav\nplease wait...");
    const QByteArray title = LoadResourceText(24757).toUtf8();
    std::snprintf(buffer, sizeof buffer, title.constData(), 1u, 2u, "Flute");
    // %2u pads to two places, so 1 and 2 appear with an extra space in front, while 16 below fills
    // the width.
    EXPECT_STREQ(buffer, "Part  1, Track  2: Flute");
    const QByteArray channel = LoadResourceText(51006).toUtf8();
    std::snprintf(buffer, sizeof buffer, channel.constData(), 16u);
    EXPECT_STREQ(buffer, "Channel 16");
}

// Pins the size of the list and some entries with their exact spelling and spacing. A program
// number outside 0 to 127 gives an empty string instead of an out-of-range access.
TEST(GMInstrumentNames, NamesByProgram)
{
    const QStringList& names = GetGMInstrumentNames();
    ASSERT_EQ(names.size(), 128);
    EXPECT_EQ(names.at(0), "Stereo Grand");
    EXPECT_EQ(names.at(5), "FM Electric  Piano");
    EXPECT_EQ(names.at(21), "Accordian");
    EXPECT_EQ(names.at(83), "Chiffer Lead");
    EXPECT_EQ(names.at(127), "Gun Shot");
    for (const QString& name : names)
        EXPECT_FALSE(name.isEmpty());
    EXPECT_EQ(GetGMInstrumentName(0), "Stereo Grand");
    EXPECT_EQ(GetGMInstrumentName(127), "Gun Shot");
    EXPECT_EQ(GetGMInstrumentName(-1), "");
    EXPECT_EQ(GetGMInstrumentName(128), "");
    EXPECT_EQ(GetGMInstrumentName(255), "");
}

// The list has to be requested before the catalogue is installed, so that it is built in English
// at the latest here. The equal addresses then show that the second call returns the same list.
TEST(GMInstrumentNames, BuiltOnceAndNotTranslatedAgain)
{
    const QStringList& first = GetGMInstrumentNames();
    const QString firstName = first.at(0);
    EXPECT_EQ(firstName, "Stereo Grand");
    QM_INSTALL_CATALOG(german, "de_DE", { { "Stereo Grand", QString::fromUtf8("Stereo-Flügel") } });
    // The string table follows the catalogue at once; the list keeps its first language.
    EXPECT_EQ(TranslateResourceText("Stereo Grand"), QString::fromUtf8("Stereo-Flügel"));
    const QStringList& second = GetGMInstrumentNames();
    EXPECT_EQ(&second, &first);
    EXPECT_EQ(second.at(0), firstName);
    EXPECT_EQ(GetGMInstrumentName(0), firstName);
}

} // namespace
} // namespace qm
