// The CString interface of the string table: the ids with special rules as string loading sees
// them, command prompts, translated loads and formats, and the default template text.
#include "resources/resourcestrings.h"
#include "resources/tests/translationcatalog.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <string>

namespace qm {
namespace {

// Checks string loading, formatting, prompt splitting and the default template text as callers get
// them in a CString, compared byte by byte through Str. Two tests change state that outlives a
// single call, the installed message catalog and the language id provider. Each puts it back
// before it ends, since other tests expect the untranslated texts and the default language.
std::string Str(const CString& s)
{
    // Passing the length keeps the comparison from stopping at an embedded null character.
    return std::string(s.GetString(), std::size_t(s.GetLength()));
}

TEST(ResourceStrings, LookupOfIdsWithSpecialRules)
{
    EXPECT_EQ(Str(GetStringResource(0)), "NULL");
    EXPECT_EQ(Str(GetStringResource(1)), "");
    EXPECT_EQ(Str(GetStringResource(128)), "");
    for (UINT id = 500; id <= 507; ++id)
        EXPECT_EQ(Str(GetStringResource(id)), "") << id;
    EXPECT_EQ(Str(GetStringResource(64752)), "GeneralUser GS");
    EXPECT_EQ(
        Str(GetStringResource(63020)), "Reduce tempo for the duration of this note\xE2\x80\x99s value.");
    // 65536 cut to 16 bits would be 0 and answer "NULL", so the empty result shows that large ids
    // are not wrapped.
    for (UINT id : { 65535u, 65536u, 0xFFFFFFFFu })
        EXPECT_EQ(Str(GetStringResource(id)), "") << id;
    for (UINT id : { 0u, 1u, 34u, 128u, 16404u, 64752u, 65536u })
        EXPECT_EQ(Str(GetResourceString(id)), Str(GetStringResource(id))) << id;
}

TEST(ResourceStrings, LoadStringAnswersTheProductNameAndRefusesReservedIds)
{
    // The preset text tells a target left alone from one that was set to empty.
    CString s("unchanged");
    EXPECT_TRUE(s.LoadString(128));
    EXPECT_EQ(Str(s), "Quavermont");

    for (UINT id = 500; id <= 507; ++id) {
        CString target("unchanged");
        const BOOL loaded = target.LoadString(id);
        // 501 is the one id in this range that loads: it reports success and empties the target,
        // while the others report failure and leave it untouched.
        if (id == 501) {
            EXPECT_TRUE(loaded);
            EXPECT_EQ(Str(target), "");
        } else {
            EXPECT_FALSE(loaded) << id;
            EXPECT_EQ(Str(target), "unchanged") << id;
        }
    }
    // An id without an entry still loads, as the empty text.
    CString missing("unchanged");
    EXPECT_TRUE(missing.LoadString(1));
    EXPECT_EQ(Str(missing), "");
    CString prompt;
    EXPECT_TRUE(prompt.LoadString(1158));
    EXPECT_EQ(Str(prompt), "Item is derived from '%s'.\r\n");
}

TEST(ResourceStrings, FormatTurnsCarriageReturnsIntoLineFeeds)
{
    CString report;
    // Each carriage return becomes a line feed of its own, so "\r\n" in the table comes out as
    // "\n\n" and is not merged into one. LoadString keeps the "\r\n", as the prompt 1158 shows.
    report.Format(24u, "1.0", 3, 1, 2, 3, 4, 5, "today");
    EXPECT_EQ(Str(report),
        "\tApplication version:\t1.0\n\n\tInstance version:\t3\n\n\tTotal running time:\t1:02:03"
        "\n\n\tRecognitions cnt:\t4\n\n\tMIDI Convs cnt:\t5\n\n\tCompilation date:\ttoday");
}

TEST(ResourceStrings, ACommandPromptSplitsIntoStatusTextAndTooltip)
{
    struct Case
    {
        UINT nID;
        const char* pszStatus;
        const char* pszTooltip;
    };
    // Text before the first line feed is the status text and the rest the tooltip. Without a line
    // feed both get the whole text. With a leading one, as in 865, both get all that follows,
    // further line feeds included. Blanks stay, as in the tooltip of 33207.
    const Case cases[] = {
        { 16404, "Note 1/8", "Note 1/8 (4)" },
        { 16409, "Cluster", "Cluster (Z)" },
        { 142, "Rotate image left", "Rotate left" },
        { 32935, "Show or hide the Mini Console", "Toggle Mini Console" },
        { 865, "Close Overlay", "Close Overlay" },
        { 33219, "Show only score (ZAV)", "Show only score (ZAV)" },
        { 33198, "IDM_EMFPAGE", "IDM_EMFPAGE" },
        { 33207, "Hand tool", " Hand tool" },
        { 57611, "Save copy as", "Save copy as" },
        { 46035, " Image not found.\n\n File: %s\n page: %i", " Image not found.\n\n File: %s\n page: %i" },
        { 129, "ZAV\nZAV\nZAV Files (*.zav)\n.zav\nzavfile\nZAV Notation Format",
            "ZAV\nZAV\nZAV Files (*.zav)\n.zav\nzavfile\nZAV Notation Format" },
        { 32768, "", "" },
        { 128, "Quavermont", "Quavermont" },
        { 502, "", "" },
        { 70000, "", "" },
    };
    for (const Case& c : cases) {
        const auto [status, tooltip] = SplitCommandPrompt(c.nID);
        EXPECT_EQ(Str(status), c.pszStatus) << c.nID;
        EXPECT_EQ(Str(tooltip), c.pszTooltip) << c.nID;
    }
}

TEST(ResourceStrings, TranslatedPromptsAndFormats)
{
    // The catalog key is the whole prompt with its line feed, so translation comes before
    // splitting. The second entry swaps %s for %d on purpose.
    QM_INSTALL_CATALOG(german, "de_DE",
        { { "Note 1/8\nNote 1/8 (4)", "Achtelnote\nAchtelnote (4)" },
            { "Loading file\n%s\nplease wait...", "Lade Datei\n%d\nbitte warten..." },
            { "Channel %2u", "Kanal %2u" } });
    const auto [status, tooltip] = SplitCommandPrompt(16404);
    EXPECT_EQ(Str(status), "Achtelnote");
    EXPECT_EQ(Str(tooltip), "Achtelnote (4)");

    CString text;
    text.Format(262u, "score.zav");
    // The translation would read the string argument as an integer, so Format falls back to the
    // original text.
    EXPECT_EQ(Str(text), "Loading file\nscore.zav\nplease wait...");
    text.Format(51006u, 7u);
    // The width 2 pads the 7 with a blank, hence two blanks after "Kanal".
    EXPECT_EQ(Str(text), "Kanal  7");

    german.uninstall();
    // After the uninstall the same id answers in the original wording, so no translated prompt is
    // kept from the earlier call.
    EXPECT_EQ(Str(SplitCommandPrompt(16404).second), "Note 1/8 (4)");
}

TEST(ResourceStrings, DefaultInstrumentTemplatesFollowTheLanguage)
{
    struct Case
    {
        int nLanguage;
        int nBytes;
    };
    // Being static, the variable can be read by the lambda without a capture, and each new value
    // takes effect without setting the provider again.
    static int s_language = 0;
    SetLanguageIdProvider([] { return s_language; });
    for (const Case c : { Case { 42, 6971 }, Case { 31, 6965 }, Case { 0, 6965 } }) {
        s_language = c.nLanguage;
        const CString text = GetDefaultInstrumentTemplatesText();
        // Lengths are in bytes, not characters.
        EXPECT_EQ(text.GetLength(), c.nBytes) << c.nLanguage;
        EXPECT_EQ(QByteArray(text.GetString(), text.GetLength()),
            DefaultInstrumentTemplatesForLanguage(c.nLanguage))
            << c.nLanguage;
    }
    // Without a provider the text has the same length as for language 0. The reset also keeps
    // later tests from using this lambda.
    SetLanguageIdProvider(nullptr);
    EXPECT_EQ(GetDefaultInstrumentTemplatesText().GetLength(), 6965);
}

} // namespace
} // namespace qm
