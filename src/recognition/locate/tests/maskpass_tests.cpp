// The location set's mask pass on a drawn page: located symbols hidden with the staff lines kept,
// the untouched page kept aside and swapped back, and no page left masked after the reset.
#include "recognition/locate/locpage.h"

#include "pagetestutil.h"
#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/notemarkdetector.h"
#include "recognition/detect/tests/loctestutil.h"

#include "imaging/imagelib.h"

#include <gtest/gtest.h>

#include <memory>

namespace qm {
namespace {

constexpr int kMaskTop = 40;
constexpr int kMaskSpacing = 12;

struct MaskPage
{
    test::TestPage drawn { 203, 120 };
    std::unique_ptr<test::EncodedPage> encoded;
    TImage* image = nullptr;
    std::unique_ptr<TStaffParamTable> staves = std::make_unique<TStaffParamTable>();
    std::unique_ptr<CLocPage> located;

    MaskPage()
    {
        drawn.DrawStaff(10, 190, kMaskTop, kMaskSpacing, 2);
        drawn.FillRect(30, 30, 40, 100); // a clef across the staff
        drawn.FillRect(150, 20, 152, 90); // a stem
        drawn.FillRect(100, 10, 106, 16); // ink no manager holds
        encoded = std::make_unique<test::EncodedPage>(drawn);
        BITMAPINFOHEADER header {};
        header.biSize = sizeof(BITMAPINFOHEADER);
        header.biWidth = drawn.Width();
        header.biHeight = drawn.Height();
        header.biPlanes = 1;
        header.biBitCount = 1;
        header.biSizeImage = encoded->info.nImageSize;
        RGBQUAD palette[2] = {};
        image = ImgFromDib(&header, palette, encoded->bits.data());
        *staves = {};
        staves->nStaves = 1;
        staves->aStaff[0] = test::MakeStaffTrace(kMaskTop, kMaskSpacing, 10, 190, 3);
        staves->aStaff[0].nLineThickness = 10;
        located = std::make_unique<CLocPage>(encoded->rle.get(), nullptr, nullptr);
        CLocStave* pStave = located->GetOrCreateStave(0);
        pStave->Params().trace = &staves->aStaff[0];
        pStave->Params().staffHeight = 4 * kMaskSpacing;
        CLocStem stem;
        test::SetStemRect(stem, 150, 20, 152, 90);
        stem.m_overall = stem.m_stem;
        pStave->InsertStemAt(0, stem);
        located->m_mgrClef.Add(0, CRect(30, 30, 40, 100), 1);
    }
    ~MaskPage()
    {
        located.reset();
        ImgFree(image);
    }

    // Ink is a cleared bit.
    bool Ink(int x, int y) const
    {
        const BYTE* row = ImgGetRow(image, y);
        return !((row[x >> 3] >> (7 - (x & 7))) & 1);
    }
    bool RleInk(int x, int y) const
    {
        int start = x, end = x;
        return encoded->rle->GetRunInRow(start, end, y) == 0;
    }
};

TEST(SymbolMask, HidesLocatedSymbolsKeepsTheLinesAndSwapsTheUntouchedPageBack)
{
    MaskPage page;
    CLocPage& set = *page.located;
    BITMAPINFOHEADER* pOut = nullptr;
    ASSERT_TRUE(set.BuildSymbolMask(page.image, *page.staves, &pOut));
    ASSERT_NE(pOut, nullptr);
    std::free(pOut);
    ASSERT_NE(set.GetSnapshot(), nullptr);
    EXPECT_TRUE(set.IsMaskShown());
    // The clef between the lines and the stem above the staff are gone from the bits and the runs;
    // the staff line through the clef is back; ink no manager holds stays.
    const struct
    {
        int x, y;
        bool ink;
    } masked[] = {
        { 35, kMaskTop + 5, false },
        { 35, kMaskTop, true },
        { 151, 25, false },
        { 103, 12, true },
    };
    for (const auto& c : masked) {
        EXPECT_EQ(page.Ink(c.x, c.y), c.ink) << c.x << "," << c.y;
        EXPECT_EQ(page.RleInk(c.x, c.y), c.ink) << c.x << "," << c.y;
    }
    // The untouched page comes back, and the masked one with the next swap.
    set.StoreMaskImage();
    EXPECT_FALSE(set.IsMaskShown());
    EXPECT_TRUE(page.Ink(35, kMaskTop + 5));
    EXPECT_TRUE(page.RleInk(151, 25));
    set.StoreMaskImage();
    EXPECT_TRUE(set.IsMaskShown());
    EXPECT_FALSE(page.Ink(35, kMaskTop + 5));

    // A page reset while masked keeps its own bitmap, not the masked one, and forgets the image:
    // passes of the next page that read the eraser's image must not reach this one.
    set.Reset();
    EXPECT_FALSE(set.IsMaskShown());
    EXPECT_EQ(set.GetSnapshot(), nullptr);
    EXPECT_EQ(set.GetEraser().GetImage(), nullptr);
    EXPECT_TRUE(page.Ink(35, kMaskTop + 5));
    EXPECT_TRUE(page.Ink(151, 25));
}

// The stem mark pass ends with the untouched page shown; its note-mark detector swaps once.
TEST(SymbolMask, TheStemMarkPassShowsTheUntouchedPageAgain)
{
    MaskPage page;
    CLocPage& set = *page.located;
    ASSERT_TRUE(set.BuildSymbolMask(page.image, *page.staves));
    ASSERT_TRUE(set.IsMaskShown());
    set.LocateStemMarks(&page.encoded->info);
    EXPECT_FALSE(set.IsMaskShown());
    EXPECT_TRUE(page.Ink(35, kMaskTop + 5));
    set.StoreMaskImage();
    ASSERT_TRUE(set.IsMaskShown());
    CNoteMarkDetector detector(nullptr, &set);
    detector.Finish();
    detector.Finish();
    EXPECT_FALSE(set.IsMaskShown());
}

// The clef pass: a note whose accidental sits right before its head on a located clef explains
// that ink, so the clef goes; an accidental on a clef and far from its head is the clef's ink, so
// the accidental goes and the clef stays; a clef no accidental meets stays untouched.
TEST(ClefOverlaps, AClefGoesOrTheAccidentalOnItDoes)
{
    const struct
    {
        const char* name;
        CRect accidental;
        CRect head;
        bool clefKept;
        bool accidentalKept;
    } cases[] = {
        { "close accidental on the clef", CRect(32, 40, 39, 60), CRect(42, 45, 54, 55), false, true },
        { "accidental on the clef, head far", CRect(32, 40, 39, 60), CRect(140, 45, 150, 55), true, false },
        { "accidental beside the clef", CRect(120, 40, 127, 60), CRect(130, 45, 142, 55), true, true },
    };
    for (const auto& c : cases) {
        MaskPage page;
        CLocPage& set = *page.located;
        CLocStave& stave = *set.GetStave(0);
        CLocStem& stem = stave.GetStem(0);
        stem.AddNote(132, c.head);
        stem.GetNote(0).nAccidental = 8;
        stem.GetNote(0).accidental = c.accidental;
        EXPECT_EQ(set.DropOverlaps(), c.clefKept ? 0 : 1) << c.name;
        EXPECT_EQ(set.m_mgrClef.GetCount(), c.clefKept ? 1 : 0) << c.name;
        EXPECT_EQ(stave.GetStem(0).GetNote(0).nAccidental != -1, c.accidentalKept) << c.name;
    }
}

// The clefs the clef pass leaves of one clef on the page's staff with one note: its head, its
// stem's line and the overall box of its ink.
int ClefsLeftByDropOverlaps(
    const CRect& clefBox, int code, const CRect& head, const CRect& line, const CRect& overall)
{
    MaskPage page;
    CLocPage& set = *page.located;
    set.m_mgrClef.RemoveAt(0);
    set.m_mgrClef.Add(0, clefBox, code);
    CLocStem& stem = set.GetStave(0)->GetStem(0);
    stem.AddNote(132, head);
    test::SetStemRect(stem, line.left, line.top, line.right, line.bottom);
    stem.m_overall = overall;
    set.DropOverlaps();
    return set.m_mgrClef.GetCount();
}

// A clef change whose box holds a note's head whole and whose ink is nearly all that note's is the
// note's chord read as a treble clef: it goes. A change with ink of its own beyond the note, one a
// head only touches, and a staff's opening clef stay.
TEST(ClefOverlaps, AClefChangeThatIsANotesInkGoes)
{
    const CRect clefBox(30, 30, 40, 100); // the page's drawn clef
    const struct
    {
        const char* name;
        int code;
        CRect head;
        CRect note; // the note's head, stem and marks
        bool clefKept;
    } cases[] = {
        { "change that is a note's ink", 1 | CLocMgrClef::kChange, CRect(31, 50, 39, 58), clefBox, false },
        { "change with ink beyond the note", 1 | CLocMgrClef::kChange, CRect(31, 50, 39, 58),
            CRect(30, 45, 40, 62), true },
        { "change a head touches", 1 | CLocMgrClef::kChange, CRect(36, 50, 48, 58), clefBox, true },
        { "opening clef", 1, CRect(31, 50, 39, 58), clefBox, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClefsLeftByDropOverlaps(clefBox, c.code, c.head, c.head, c.note), c.clefKept ? 1 : 0)
            << c.name;
}

// A clef change a note's stem runs down into, with the note's head in its box, is that note with
// its accidentals or a tremolo's slashes read as a clef: it goes. A chord's stem running past both
// ends of the box, a stem at the box's edge or over less than half its height, a stem whose heads
// lie outside the box, a treble clef with its octave figure (whose spine and curl pass for a
// stem and head) and a staff's opening clef leave it.
TEST(ClefOverlaps, AClefChangeANoteStemEndsInGoes)
{
    const CRect clefBox(60, 30, 90, 100);
    const struct
    {
        const char* name;
        int code;
        CRect stem;
        CRect head;
        bool clefKept;
    } cases[] = {
        { "stem ending inside, head inside", 1 | CLocMgrClef::kChange, CRect(74, 10, 76, 90),
            CRect(62, 82, 74, 92), false },
        { "stem rising from inside, head inside", 4 | CLocMgrClef::kChange, CRect(74, 40, 76, 120),
            CRect(76, 34, 88, 44), false },
        { "chord stem past both ends", 1 | CLocMgrClef::kChange, CRect(74, 20, 76, 110),
            CRect(62, 88, 74, 98), true },
        { "stem at the box's edge", 1 | CLocMgrClef::kChange, CRect(60, 10, 62, 90), CRect(48, 82, 60, 92),
            true },
        { "stem over a third of the box", 1 | CLocMgrClef::kChange, CRect(74, 75, 76, 120),
            CRect(62, 86, 74, 96), true },
        { "heads outside the box", 1 | CLocMgrClef::kChange, CRect(74, 10, 76, 90), CRect(76, 4, 88, 14),
            true },
        { "treble clef an octave lower", 7 | CLocMgrClef::kChange, CRect(74, 40, 76, 120),
            CRect(62, 82, 74, 92), true },
        { "opening clef", 1, CRect(74, 10, 76, 90), CRect(62, 82, 74, 92), true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClefsLeftByDropOverlaps(clefBox, c.code, c.head, c.stem, c.stem), c.clefKept ? 1 : 0)
            << c.name;
}

TEST(SymbolMask, WithoutAPageImageNothingIsMasked)
{
    MaskPage page;
    CLocPage& set = *page.located;
    EXPECT_FALSE(set.BuildSymbolMask(nullptr, *page.staves));
    EXPECT_EQ(set.GetSnapshot(), nullptr);
    EXPECT_FALSE(set.IsMaskShown());
    set.StoreMaskImage();
    EXPECT_TRUE(page.Ink(35, kMaskTop + 5));
}

} // namespace
} // namespace qm
