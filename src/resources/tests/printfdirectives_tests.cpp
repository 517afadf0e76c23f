// The comparison that keeps translated printf formats from taking other arguments.
#include "resources/printfdirectives.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

TEST(PrintfDirectives, ConversionsThatTakeArguments)
{
    struct Case
    {
        const char* pszFormat;
        std::vector<std::string> directives;
    };
    const Case cases[] = {
        { "", {} },
        { "plain text", {} },
        { "%s", { "s" } },
        { "%d:%02d:%02d", { "d", "d", "d" } },
        { "Part %2u, Track %2u: %s", { "u", "u", "s" } },
        { "0x%04X %lx %llu %hhd %zu %Lf %jd %td", { "X", "lx", "llu", "hhd", "zu", "Lf", "jd", "td" } },
        { "%-+ #0'8.3f", { "f" } },
        { "%*d %.*s %*.*e", { "*d", "*s", "**e" } },
        { "%p %c %n %o %g %G %a %E %i %x", { "p", "c", "n", "o", "g", "G", "a", "E", "i", "x" } },
        // Positional conversions are never taken for the same as the original's.
        { "%1$s", { "$" } },
        { "%*2$d", { "*$d" } },
        // No argument: a literal per-cent sign, errno's text, numbered placeholders, a per-cent
        // sign before a character that ends no conversion, or at the end.
        { "100%% sure %m", {} },
        { "%1 was not found, %2.", {} },
        { "Zoom 50%\nZoom 50%", {} },
        { "in %)", {} },
        { "%", {} },
        { "%-", {} },
        { "%5", {} },
        { "%.", {} },
        { "%l", {} },
        // A blank is a flag: these are conversions to printf.
        { "50% done", { "d" } },
        { "um 20% normalisieren", { "n" } },
        { "%%%d%%", { "d" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrintfArgumentDirectives(c.pszFormat), c.directives) << c.pszFormat;
    EXPECT_TRUE(PrintfArgumentDirectives(nullptr).empty());
}

TEST(PrintfDirectives, TranslationMustTakeTheSameArguments)
{
    struct Case
    {
        const char* pszOriginal;
        const char* pszTranslated;
        bool bSame;
    };
    const Case cases[] = {
        { "Loading file\n%s\nplease wait...", "Lade Datei\n%s\nbitte warten...", true },
        { "%d:%02d:%02d", "%d.%2d.%d", true },
        { "Channel %2u", "Kanal %u", true },
        { "Zoom 50%\nZoom 50%", "Zoom 50 %\nZoom 50 %", true },
        { "%1 was not found.", "%1 wurde nicht gefunden.", true },
        { "%1 and %2", "%2 und %1", true },
        { "plain", "schlicht", true },
        { "Loading file\n%s\nplease wait...", "Lade Datei\n%d\nbitte warten...", false },
        { "Part %2u, Track %2u: %s", "Spur %2u: %s, Teil %2u", false },
        { "%s", "%s %s", false },
        { "%s and %d", "%s", false },
        { "%d", "%ld", false },
        { "%s", "%n%s", false },
        { "%s", "%1$s", false },
        { "%d", "%*d", false },
        { "plain", "%s", false },
        { "by 20%", "um 20% normalisieren", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SamePrintfDirectives(c.pszOriginal, c.pszTranslated), c.bSame)
            << c.pszOriginal << " / " << c.pszTranslated;
    EXPECT_TRUE(SamePrintfDirectives(nullptr, ""));
    EXPECT_FALSE(SamePrintfDirectives("%s", nullptr));
}

} // namespace
} // namespace qm
