// The two built-in instrument-template texts: sizes, line layout as the template reader takes
// it, and the choice by user-interface language.
#include "resources/instrumenttemplates.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>

namespace qm {
namespace {

// One parsed template row. ParseTemplates fills it and the tests compare it between the two
// languages. The layout pattern admits no minus sign in the index, program or colour column, so -1
// there means "not filled"; a transposition may be negative, so its default is a plain 0.
struct TemplateLine
{
    int nIndex = -1;
    QString strName;
    QString strAbbreviation;
    int nProgram = -1;
    int nTransposition = 0;
    long nColour = -1;
};

// Reads a field as the template reader does: `width` bytes after the opening quote, cut at their
// last backslash.
QString TemplateField(const QByteArray& line, int nQuote, int nWidth)
{
    // The window counts bytes, not characters. A 28-byte German field loses its final filler dot
    // here, which does no harm because the cut at the backslash comes earlier: "Flöte" ends after
    // 6 bytes.
    QByteArray window = line.mid(nQuote + 1, nWidth);
    // The end mark is a backslash and a digit 0 written out as two characters, with filler dots
    // after it. A window without a backslash is returned whole.
    const int nBackslash = window.lastIndexOf('\\');
    return QString::fromUtf8(nBackslash < 0 ? window : window.left(nBackslash));
}

// Splits a template text into its header and lines; fails the test on any layout fault.
QList<TemplateLine> ParseTemplates(const QByteArray& text, QByteArray* pHeader)
{
    // Faults are recorded with EXPECT, so parsing goes on and one run reports every bad row.
    QList<TemplateLine> lines;
    EXPECT_TRUE(text.endsWith('\n'));
    EXPECT_FALSE(text.contains('\r'));
    // This looks for a real zero byte; the written-out \0 inside the fields does not trigger it.
    EXPECT_FALSE(text.contains('\0'));
    // Splitting a text that ends in a line feed leaves an empty last element, and even an empty
    // text gives one element, so there is something to remove.
    QList<QByteArray> rows = text.split('\n');
    rows.removeLast(); // after the final line feed
    // takeFirst needs a non-empty list. On this early return the caller's header keeps its old
    // value.
    if (rows.isEmpty())
        return lines;
    *pHeader = rows.takeFirst();
    // Numbers are padded with blanks to three places, and only the colour may run longer, as
    // 6291456 does. The pattern is compiled on the first call and shared by later ones.
    static const QRegularExpression layout(
        R"re(^        ([ \d]{2}\d), "([^"]*)", "([^"]*)", ([ \d]{2}\d), ([ \-\d]{2}\d), 0, ([ \d]{2}\d+), )re"
        R"re("\\000", "\\000", 0,$)re");
    for (const QByteArray& row : rows) {
        // Matching runs on decoded text so that the captured sizes count characters; the fields
        // below are read from the raw bytes instead.
        const QString rowText = QString::fromUtf8(row);
        const QRegularExpressionMatch m = layout.match(rowText);
        EXPECT_TRUE(m.hasMatch()) << row.constData();
        if (!m.hasMatch())
            continue;
        // Name and abbreviation fields: 27 and 13 characters between the quotes (an umlaut makes
        // a German field one byte longer).
        EXPECT_EQ(m.captured(2).size(), 27) << row.constData();
        EXPECT_EQ(m.captured(3).size(), 13) << row.constData();
        TemplateLine line;
        line.nIndex = m.captured(1).trimmed().toInt();
        const int nNameQuote = row.indexOf('"');
        line.strName = TemplateField(row, nNameQuote, 27);
        // The search string is closing quote, comma, blank, opening quote, so adding 3 lands on
        // the abbreviation's opening quote. For "PianoR" the name opens at byte 13, the separator
        // is found at 41 and the result is 44. Searching, rather than a fixed offset, allows for
        // names with umlauts.
        const int nAbbreviationQuote = row.indexOf("\", \"", nNameQuote + 1) + 3;
        line.strAbbreviation = TemplateField(row, nAbbreviationQuote, 13);
        line.nProgram = m.captured(4).trimmed().toInt();
        line.nTransposition = m.captured(5).trimmed().toInt();
        line.nColour = m.captured(6).trimmed().toLong();
        lines.append(line);
    }
    return lines;
}

TEST(DefaultInstrumentTemplates, SizesAndLanguageChoice)
{
    EXPECT_EQ(DefaultInstrumentTemplatesForLanguage(kLanguageIdEnglish).size(), 6965);
    // Ids other than the German one give the English text, including 0, the id reported while no
    // provider is registered.
    EXPECT_EQ(DefaultInstrumentTemplatesForLanguage(0).size(), 6965);
    EXPECT_EQ(DefaultInstrumentTemplatesForLanguage(kLanguageIdGerman).size(), 6971);
    EXPECT_EQ(DefaultInstrumentTemplatesForLanguage(7).size(), 6965);
    EXPECT_EQ(DefaultInstrumentTemplatesForLanguage(-1).size(), 6965);
}

TEST(DefaultInstrumentTemplates, LanguageComesFromTheRegisteredProvider)
{
    // This holds only if nothing earlier in the process has left a provider registered, which is
    // why the test ends by registering nullptr.
    EXPECT_EQ(GetCurrentLanguageId(), 0);
    SetLanguageIdProvider([] { return kLanguageIdGerman; });
    EXPECT_EQ(GetCurrentLanguageId(), 42);
    SetLanguageIdProvider([] { return kLanguageIdEnglish; });
    EXPECT_EQ(GetCurrentLanguageId(), 31);
    SetLanguageIdProvider(nullptr);
    EXPECT_EQ(GetCurrentLanguageId(), 0);
}

TEST(DefaultInstrumentTemplates, BothTextsReadAsTheSameSixtyNineTemplates)
{
    QByteArray englishHeader;
    QByteArray germanHeader;
    const QList<TemplateLine> english
        = ParseTemplates(DefaultInstrumentTemplatesForLanguage(kLanguageIdEnglish), &englishHeader);
    const QList<TemplateLine> german
        = ParseTemplates(DefaultInstrumentTemplatesForLanguage(kLanguageIdGerman), &germanHeader);
    EXPECT_EQ(englishHeader, "69, 0, 7,");
    EXPECT_EQ(germanHeader, "69, 0, 7,");
    // The loop and the case table below index up to 68, so a short list has to stop the test here.
    ASSERT_EQ(english.size(), 69);
    ASSERT_EQ(german.size(), 69);
    for (int i = 0; i < 69; ++i) {
        EXPECT_EQ(english[i].nIndex, i);
        EXPECT_EQ(german[i].nIndex, i);
        EXPECT_EQ(german[i].nProgram, english[i].nProgram) << i;
        EXPECT_EQ(german[i].nTransposition, english[i].nTransposition) << i;
        EXPECT_EQ(german[i].nColour, english[i].nColour) << i;
        for (const TemplateLine* line : { &english[i], &german[i] }) {
            EXPECT_FALSE(line->strName.isEmpty()) << i;
            EXPECT_FALSE(line->strAbbreviation.isEmpty()) << i;
            EXPECT_GE(line->nProgram, 0) << i;
            // 0 to 127 is the range of a MIDI program number.
            EXPECT_LE(line->nProgram, 127) << i;
        }
    }

    struct Case
    {
        int nIndex;
        const char* pszName;
        const char* pszAbbreviation;
        const char* pszGermanName;
        const char* pszGermanAbbreviation;
        int nProgram;
        int nTransposition;
        long nColour;
    };
    // Umlauts are spelled as UTF-8 bytes. A hex escape swallows every hex digit after it, so a
    // name with a letter from a to f right after an umlaut needs its literal split in two.
    const Case cases[] = {
        { 0, "PianoR", "PiaR", "PianoR", "PnoR", 0, 0, 0 },
        { 1, "PianoL", "PiaL", "PianoL", "PnoL", 0, 0, 0 },
        { 9, "Nylon Guitar", "GuitNyl", "Nylon-Gitarre", "GitNyl", 24, -12, 6291456 },
        { 21, "Flute", "Flu", "Fl\xC3\xB6te", "Fl", 73, 0, 24576 },
        { 26, "Sop. Clarinet (Eb)", "SopCla", "Sop.-Klarinette (Es)", "SopKl", 71, 15, 54528 },
        { 43, "Contrabass Trombone", "CntTrbn", "Bass-Posaune", "BsPos", 57, -12, 4210943 },
        { 44, "Flugelhorn (Bb)", "Flug", "Fl\xC3\xBCgelhorn (B)", "Fl\xC3\xBCg", 58, -2, 5592575 },
        { 67, "Mens Voices", "Men", "M\xC3\xA4nnerstimmen", "M\xC3\xA4n", 52, 0, 0 },
        { 68, "Drum", "Drum", "Drum", "Drum", 118, 0, 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(english[c.nIndex].strName, QString::fromUtf8(c.pszName)) << c.nIndex;
        EXPECT_EQ(english[c.nIndex].strAbbreviation, QString::fromUtf8(c.pszAbbreviation)) << c.nIndex;
        EXPECT_EQ(german[c.nIndex].strName, QString::fromUtf8(c.pszGermanName)) << c.nIndex;
        EXPECT_EQ(german[c.nIndex].strAbbreviation, QString::fromUtf8(c.pszGermanAbbreviation)) << c.nIndex;
        // The numbers are checked on the English side alone, since the loop above compares them
        // with the German ones row by row.
        EXPECT_EQ(english[c.nIndex].nProgram, c.nProgram) << c.nIndex;
        EXPECT_EQ(english[c.nIndex].nTransposition, c.nTransposition) << c.nIndex;
        EXPECT_EQ(english[c.nIndex].nColour, c.nColour) << c.nIndex;
    }
}

TEST(DefaultInstrumentTemplates, ExactLines)
{
    const QList<QByteArray> english = DefaultInstrumentTemplatesForLanguage(kLanguageIdEnglish).split('\n');
    const QList<QByteArray> german = DefaultInstrumentTemplatesForLanguage(kLanguageIdGerman).split('\n');
    // 71 elements are the header, 69 rows and the empty piece after the final line feed. The
    // header shifts the rows by one: template 30 is element 31.
    ASSERT_EQ(english.size(), 71);
    ASSERT_EQ(german.size(), 71);
    EXPECT_EQ(english[0], "69, 0, 7,");
    EXPECT_EQ(english[1],
        R"(          0, "PianoR\0...................", "PiaR\0.......",   0,   0, 0,   0, "\000", "\000", 0,)");
    EXPECT_EQ(english[31],
        R"(         30, "Bass Clarinet (Bb)\0.......", "BsCla\0......",  71, -14, 0, 2883371, "\000", "\000", 0,)");
    EXPECT_EQ(english[69],
        R"(         68, "Drum\0.....................", "Drum\0.......", 118,   0, 0,   0, "\000", "\000", 0,)");
    // "Flöte" with its 20 filler dots: 27 characters, 28 bytes.
    EXPECT_EQ(german[22],
        "         21, \"Fl\xC3\xB6te\\0....................\", \"Fl\\0.........\",  73,   0, 0, "
        "24576, \"\\000\", \"\\000\", 0,");
    EXPECT_EQ(english[70], "");
}

} // namespace
} // namespace qm
