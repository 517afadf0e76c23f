// The multi-measure rest reader: the bar with its end strokes, the staff's line count, a block
// covering too little of its width, a bar too short for one, and the number read by the page's
// text engine; church rests counted from their shapes, and the notes that look like them.
#include "recognition/analysis/multirestreader.h"

#include "pagetestutil.h"
#include "recognition/detect/tests/loctestutil.h"
#include "recognition/ocr/textocr.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

// Answers every read with one word and counts the reads; a text "?x" is read as nothing, with x
// as its alternative.
class OneWordOcr : public DummyOcr
{
public:
    explicit OneWordOcr(std::string text)
        : m_text(std::move(text))
    {
    }
    void ReadRect(const CRect& rect) override
    {
        ++reads;
        last = rect;
        m_results.words.clear();
        TOcrSymbol word;
        word.Rect = rect;
        if (m_text.size() > 1 && m_text[0] == '?') {
            word.Recognized = CString();
            word.Alternative = CString(m_text.c_str() + 1);
        } else
            word.Recognized = CString(m_text.c_str());
        m_results.words.push_back(word);
    }
    int reads = 0;
    CRect last;

private:
    std::string m_text;
};

TEST(MultiRestReader, BarsAndNumbers)
{
    // A staff of spacing 20 with its top line at 100 (lines 2 to 4 at 120, 140, 160), a measure
    // from 150 to 450: end strokes at 200 and 396, the bar between them.
    const struct
    {
        const char* name;
        int lines;
        bool blockOnLeft; // ink left of the first stroke makes its block wide
        std::string word;
        bool found;
        int number;
        int barEnd; // where the closing stroke starts
    } cases[] = {
        { "a rest of 11, read as 1l", 5, false, "1l", true, 11, 396 },
        { "a rest whose number reads O", 5, false, "O", true, 2, 396 },
        { "B and g", 5, false, "Bg", true, 93, 396 },
        { "I and t", 5, false, "It", true, 11, 396 },
        { "nothing read, 7 the alternative", 5, false, "?7", true, 7, 396 },
        { "no digit at all", 5, false, "x", true, 2, 396 },
        { "four lines", 4, false, "1l", false, 2, 396 },
        { "a block under a third of its width", 5, true, "1l", false, 2, 396 },
        // Heads of a chord merged into one column at a low resolution.
        { "a bar under two spaces long", 5, false, "1l", false, 2, 230 },
    };
    for (const auto& c : cases) {
        test::TestPage page(600, 300);
        page.DrawStaff(20, 580, 100, 20, 2);
        page.FillRect(200, 120, 204, 162);
        page.FillRect(204, 128, c.barEnd, 153);
        page.FillRect(c.barEnd, 120, c.barEnd + 4, 162);
        page.FillRect(290, 70, 300, 90); // the number above the staff
        if (c.blockOnLeft)
            page.FillRect(180, 135, 200, 146);
        test::EncodedPage encoded(page);
        TStaffTrace staff = test::MakeStaffTrace(100, 20, 20, 580);
        for (int s = 0; s < staff.nSamples; ++s)
            staff.aSample[s].nLines = c.lines;
        OneWordOcr ocr(c.word);
        CMultiRestReader reader(encoded.rle.get(), &staff, &ocr);
        EXPECT_EQ(reader.Read(CRect(150, 60, 450, 200)), c.found) << c.name;
        EXPECT_EQ(reader.nNumber, c.number) << c.name;
        EXPECT_EQ(ocr.reads, c.found ? 1 : 0) << c.name;
        if (c.found) {
            EXPECT_EQ(reader.rect.left, 200) << c.name;
            EXPECT_EQ(reader.rect.right, 400) << c.name;
            // The middle half of the bar's columns, from above the number down to the top line.
            EXPECT_EQ(ocr.last.left, 250) << c.name;
            EXPECT_EQ(ocr.last.right, 350) << c.name;
            EXPECT_LE(ocr.last.bottom, 100) << c.name;
        }
    }
}

TEST(MultiRestReader, BarThicknessAndLength)
{
    // Lines at 100 .. 180 (spacing 20); end strokes from the second line to the fourth around a bar
    // through the middle line. Engravers draw the bar from two thirds of a space to a space thick.
    const struct
    {
        const char* name;
        int barTop;
        int barBottom;
        int right; // where the closing stroke stands
        bool found;
        bool stems = false; // a dense group's stems cross the first space above the bar
    } cases[] = {
        { "a space thick, edges a pixel inside the spaces' middles", 131, 150, 396, true },
        { "two thirds of a space", 133, 147, 396, true },
        { "half a space: a beam's thickness", 135, 145, 396, false },
        { "a bar shorter than two spaces", 128, 153, 230, false },
        { "a thick beam under stems crossing the first space", 131, 150, 396, false, true },
    };
    for (const auto& c : cases) {
        test::TestPage page(600, 300);
        page.DrawStaff(20, 580, 100, 20, 2);
        page.FillRect(200, 120, 204, 162);
        page.FillRect(204, c.barTop, c.right, c.barBottom);
        page.FillRect(c.right, 120, c.right + 4, 162);
        if (c.stems)
            for (int x = 230; x < 380; x += 30)
                page.FillRect(x, 60, x + 3, 125);
        test::EncodedPage encoded(page);
        TStaffTrace staff = test::MakeStaffTrace(100, 20, 20, 580);
        CMultiRestReader reader(encoded.rle.get(), &staff, nullptr);
        EXPECT_EQ(reader.Read(CRect(150, 60, 450, 200)), c.found) << c.name;
    }
}

TEST(MultiRestReader, ChurchRests)
{
    // Lines at 100 .. 180 (spacing 20). A breve rest fills the space under the second line, a
    // longa two spaces, a whole rest hangs half a space from the second line; the count stands
    // above the staff, the rests close together or spread over a wide measure with only the lines
    // between them. A note's head fills a space too, and a whole note's walls look like narrow
    // breves.
    const struct
    {
        const char* name;
        void (*draw)(test::TestPage&);
        bool number;
        bool found;
        int count;
    } cases[] = {
        { "breve", [](test::TestPage& p) { p.FillRect(295, 120, 307, 141); }, true, true, 2 },
        { "breve and whole",
            [](test::TestPage& p) {
                p.FillRect(280, 120, 292, 141);
                p.FillRect(300, 120, 322, 131);
            },
            true, true, 3 },
        { "longa", [](test::TestPage& p) { p.FillRect(295, 120, 307, 161); }, true, true, 4 },
        { "breve and whole spread over the measure, only the lines between",
            [](test::TestPage& p) {
                p.FillRect(200, 120, 212, 141);
                p.FillRect(380, 120, 402, 131);
            },
            true, true, 3 },
        { "breve and whole spread apart with a head between",
            [](test::TestPage& p) {
                p.FillRect(200, 120, 212, 141);
                p.FillRect(290, 140, 304, 161);
                p.FillRect(380, 120, 402, 131);
            },
            true, false, 2 },
        { "a breve's block in the lowest space", [](test::TestPage& p) { p.FillRect(295, 160, 307, 181); },
            true, false, 2 },
        { "breve without a number", [](test::TestPage& p) { p.FillRect(295, 120, 307, 141); }, false, false,
            2 },
        { "whole note, its thick sides meeting the lines",
            [](test::TestPage& p) {
                p.FillRect(286, 120, 293, 141);
                p.FillRect(307, 120, 314, 141);
                p.FillRect(293, 123, 307, 127);
                p.FillRect(293, 134, 307, 138);
            },
            true, false, 2 },
        { "head with a stem down its left side",
            [](test::TestPage& p) {
                p.FillRect(290, 120, 304, 141);
                p.FillRect(288, 130, 291, 200);
            },
            true, false, 2 },
    };
    for (const auto& c : cases) {
        test::TestPage page(600, 300);
        page.DrawStaff(20, 580, 100, 20, 2);
        c.draw(page);
        if (c.number)
            page.FillRect(294, 62, 308, 90);
        test::EncodedPage encoded(page);
        TStaffTrace staff = test::MakeStaffTrace(100, 20, 20, 580);
        OneWordOcr ocr("7");
        CMultiRestReader reader(encoded.rle.get(), &staff, &ocr);
        EXPECT_EQ(reader.Read(CRect(150, 60, 450, 200)), c.found) << c.name;
        EXPECT_EQ(reader.nNumber, c.count) << c.name;
        EXPECT_EQ(ocr.reads, 0) << c.name; // the shapes give the count
    }
}

} // namespace
} // namespace qm
