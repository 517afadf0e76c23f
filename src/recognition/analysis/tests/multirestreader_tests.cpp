// The multi-measure rest reader: the bar with its end strokes, the staff's line count, a block
// covering too little of its width, a bar too short for one, and the number read by the page's text engine.
#include "recognition/analysis/multirestreader.h"

#include "pagetestutil.h"
#include "recognition/detect/tests/loctestutil.h"
#include "recognition/ocr/textocr.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

// Answers every read with one word and counts the reads.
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

} // namespace
} // namespace qm
