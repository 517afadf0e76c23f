// The location set's staff detectors: the stem finders over staff windows, the segno and coda
// search, and the finishing pass over every stem.
#include "recognition/locate/locpage.h"

#include "pagetestutil.h"
#include "recognition/analysis/rleimage.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/tests/loctestutil.h"

#include "imaging/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace qm {
namespace {

// A staff of spacing 20 (lines 2 thick) with its top line at row 150, columns 20 .. 780, on an
// 800 x 400 page.
struct DetectorPage
{
    DetectorPage()
        : page(800, 400)
        , trace(test::MakeStaffTrace(150, 20, 20, 780))
    {
        page.DrawStaff(20, 780, 150, 20, 2);
    }
    CLocPage& Encode()
    {
        encoded = std::make_unique<test::EncodedPage>(page);
        located = std::make_unique<CLocPage>(encoded->rle.get(), nullptr, nullptr);
        return *located;
    }
    // The measure window over columns left .. right - 1, two spaces above and below the staff.
    static TShortRect Window(int left, int right)
    {
        TShortRect window;
        window.Set(left, 110, right, 272);
        return window;
    }
    int Detect(int stave, int left, int right)
    {
        CRect regions[CVerticalBarFinder::kRegions];
        located->SplitStaffWindow(trace, Window(left, right), regions);
        return located->RunStaffDetectors(stave, nullptr, trace, nullptr, regions);
    }
    test::TestPage page;
    TStaffTrace trace;
    std::unique_ptr<test::EncodedPage> encoded;
    std::unique_ptr<CLocPage> located;
};

TEST(LocPageStaffDetectors, WindowsOfOneStaveAddUpAndAnotherStaveStartsAnew)
{
    DetectorPage f;
    f.page.FillRect(200, 120, 203, 200); // measure 1
    f.page.FillRect(500, 120, 503, 200); // measure 2
    f.page.FillRect(540, 120, 546, 200); // too wide for the stem finder, not for the slot finder
    CLocPage& located = f.Encode();

    CRect regions[CVerticalBarFinder::kRegions];
    located.SplitStaffWindow(f.trace, DetectorPage::Window(100, 300), regions);
    EXPECT_EQ(regions[0], CRect(100, 110, 300, 150));
    EXPECT_EQ(regions[1], CRect(100, 150, 300, 231));
    EXPECT_EQ(regions[2], CRect(100, 231, 300, 272));

    f.Detect(0, 100, 300);
    ASSERT_EQ(located.m_stemFinder.GetCount(), 1);
    EXPECT_EQ(located.m_stemFinder.Bars()[0].x0, 200);
    f.Detect(0, 400, 600);
    EXPECT_EQ(located.m_stemFinder.GetCount(), 2);
    // Bars by decreasing left edge; the wide finder also takes the six-pixel bar.
    EXPECT_EQ(located.m_stemFinder.Bars()[0].x0, 500);
    EXPECT_EQ(located.m_slotFinder.GetCount(), 3);
    EXPECT_EQ(located.m_slotFinder.Bars()[0].x0, 540);
    // Another stave: the lists hold that stave's bars only.
    f.Detect(1, 100, 300);
    EXPECT_EQ(located.m_stemFinder.GetCount(), 1);
    EXPECT_EQ(located.m_slotFinder.GetCount(), 1);
}

// A clef box found inside a measure (a candidate that later passes may still reject) over the
// heads of a chord: a stem that reaches out of the box by most of a space is kept whole, while a
// bar that barely leaves the box is taken for a stroke of the clef and cut at it.
TEST(LocPageStaffDetectors, StemCrossingAClefBoxKeepsTheRowsInsideIt)
{
    struct Case
    {
        const char* what;
        int top, bottom; // the drawn bar's rows
        int foundTop, foundBottom; // the stem finder's bar, or -1 when it finds none
    };
    const Case cases[] = {
        { "stem rising two spaces above the box", 110, 215, 110, 215 },
        { "stem reaching two spaces below the box", 165, 262, 165, 262 },
        { "stem reaching one space above the box", 140, 215, 140, 215 },
        { "bar leaving the box by half a space", 150, 215, -1, -1 },
        { "bar inside the box", 170, 220, -1, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DetectorPage f;
        // A chord of three heads left of the stem, as a stem-up chord of thirds is drawn.
        for (const int cy : { 170, 190, 210 })
            f.page.FillEllipse(291, cy, 22, 17);
        f.page.FillRect(300, c.top, 302, c.bottom);
        CLocPage& located = f.Encode();
        located.m_mgrClef.Add(0, CRect(276, 160, 320, 240), 0);
        f.Detect(0, 100, 400);
        const std::vector<TVerticalBar>& bars = located.m_stemFinder.Bars();
        const auto stem
            = std::find_if(bars.begin(), bars.end(), [](const TVerticalBar& b) { return b.x0 == 300; });
        if (c.foundTop < 0) {
            EXPECT_EQ(stem, bars.end());
            continue;
        }
        ASSERT_NE(stem, bars.end());
        EXPECT_EQ(stem->y0, c.foundTop);
        EXPECT_EQ(stem->y1, c.foundBottom);
    }
}

// A classifier that answers a fixed letter and keeps the size of the glyphs it is shown.
struct ScriptedJumpClassifier
{
    char letter = 'S';
    int calls = 0;
    CSize glyph;
    std::function<char(const CImage&)> Function()
    {
        return [this](const CImage& image) {
            ++calls;
            glyph = CSize(image.GetWidth(), image.GetHeight());
            return letter;
        };
    }
};

TEST(LocPageJumpSigns, CandidatesAndTheirLetters)
{
    // Shapes 30 wide above the staff, left of the window at column 300 (spacing 20: the search
    // reaches 80 columns either side of the window's edge): a filled block, or a ring (3 thick)
    // with or without a vertical stroke 40 rows long through its middle.
    enum Shape { Block, Ring, StrokedRing };
    const struct
    {
        const char* name;
        Shape shape;
        int top;
        int height;
        char letter;
        bool classified;
        int signs;
    } cases[] = {
        { "segno", Block, 100, 36, 'S', true, 1 },
        { "'0' adds nothing", Block, 100, 36, '0', true, 0 },
        { "coda with its stroke", StrokedRing, 100, 36, 'C', true, 1 },
        { "a 'C' without a stroke beyond its ring", Ring, 85, 50, 'C', true, 0 },
        { "lower than 1.5 spaces", Block, 100, 29, 'S', false, 0 },
        { "joined to the staff lines", Block, 120, 40, 'S', false, 0 },
    };
    for (const auto& c : cases) {
        DetectorPage f;
        if (c.shape == Block)
            f.page.FillRect(270, c.top, 300, c.top + c.height);
        else
            f.page.FillEllipse(285, c.top + c.height / 2, 30, c.height, 3);
        if (c.shape == StrokedRing)
            f.page.FillRect(284, c.top - 2, 286, c.top + 38);
        CLocPage& located = f.Encode();
        ScriptedJumpClassifier classifier;
        classifier.letter = c.letter;
        located.SetJumpSignClassifier(classifier.Function());
        TShortRect window;
        window.Set(300, 80, 600, 272);
        int limit = 0;
        located.FindJumpSigns(f.trace, window, limit, 3);
        ASSERT_EQ(located.m_mgrJumps.GetCount(), c.signs) << c.name;
        if (c.signs) {
            EXPECT_EQ(located.m_mgrJumps.GetAt(0).nStaff, 3) << c.name;
            EXPECT_EQ(located.m_mgrJumps.GetAt(0).nValue, c.letter) << c.name;
        }
        // The classifier sees whole shapes only.
        EXPECT_EQ(classifier.calls > 0, c.classified) << c.name;
        if (c.classified) {
            EXPECT_NEAR(classifier.glyph.cx, 30, 1) << c.name;
            EXPECT_GE(classifier.glyph.cy, c.height) << c.name;
        }
        // The limit moves to the window's reach, or back to the right edge of the last shape
        // classified; a second search of the same window classifies nothing.
        EXPECT_EQ(limit, c.classified ? 300 : 380) << c.name;
        const int calls = classifier.calls;
        located.FindJumpSigns(f.trace, window, limit, 3);
        EXPECT_EQ(classifier.calls, calls) << c.name;
    }
}

TEST(LocPageJumpSigns, OverlappingSignsKeepTheLarger)
{
    DetectorPage f;
    f.page.FillRect(270, 60, 300, 100);
    CLocPage& located = f.Encode();
    ScriptedJumpClassifier classifier;
    located.SetJumpSignClassifier(classifier.Function());
    TShortRect segment;
    segment.Set(270, 60, 300, 100);

    // A larger sign already there: the candidate is dropped, the limit at its right edge.
    located.m_mgrJumps.AddWithCode(0, CRect(260, 50, 320, 110), 'S');
    int limit = 0;
    EXPECT_FALSE(located.TryJumpSign(segment, f.trace, limit, 0));
    EXPECT_EQ(limit, 300);
    EXPECT_EQ(classifier.calls, 0);
    EXPECT_EQ(located.m_mgrJumps.GetCount(), 1);

    // A smaller one gives way to the candidate.
    located.m_mgrJumps.RemoveAll();
    located.m_mgrJumps.AddWithCode(0, CRect(280, 70, 290, 80), 'C');
    located.m_mgrJumps.AddWithCode(0, CRect(600, 70, 610, 80), 'C');
    EXPECT_TRUE(located.TryJumpSign(segment, f.trace, limit, 0));
    ASSERT_EQ(located.m_mgrJumps.GetCount(), 2);
    EXPECT_EQ(located.m_mgrJumps.GetAt(0).rect, CRect(600, 70, 610, 80));
    EXPECT_EQ(located.m_mgrJumps.GetAt(1).rect, CRect(270, 60, 300, 100));
    EXPECT_EQ(located.m_mgrJumps.GetAt(1).nValue, 'S');
}

TEST(LocPageStaffDetectors, FinishersRemoveTheStemsTheyReject)
{
    DetectorPage f;
    CLocPage& located = f.Encode();
    CLocStave* pStave = located.GetOrCreateStave(0);
    pStave->Params().Setup(&f.trace, &f.encoded->info, 12, 13, 3);
    // Stems without heads are of no use and go; the page's beam pairs are told.
    CLocStem stem(&located, true);
    for (int x : { 500, 300 }) {
        test::SetStemRect(stem, x, 100, x + 3, 200);
        stem.m_overall = stem.m_stem;
        pStave->InsertStemAt(pStave->GetStemCount(), stem);
    }
    ASSERT_EQ(pStave->GetStemCount(), 2);
    located.RunStaveFinishers();
    EXPECT_EQ(pStave->GetStemCount(), 0);
}

TEST(LocPageStaffDetectors, SplitStemsTakeTheBeamsOfTheirLowerEnd)
{
    DetectorPage f;
    CLocPage& located = f.Encode();
    CLocStave* pStave = located.GetOrCreateStave(0);
    pStave->Params().Setup(&f.trace, &f.encoded->info, 12, 13, 3);
    pStave->Params().staffHeight = 80;
    // Stem 0 on the right stands alone; stem 1 carries heads on both sides and reaches 3H/8
    // past them at both ends, so it stands for two.
    CLocStem stem(&located, true);
    test::SetStemRect(stem, 600, 100, 603, 200);
    stem.m_overall = stem.m_stem;
    pStave->InsertStemAt(0, stem);
    test::SetStemRect(stem, 300, 60, 303, 170);
    const struct
    {
        int code;
        int row;
        int left;
    } heads[] = { { 136, 95, 1 }, { 132, 135, 0 } };
    for (const auto& h : heads) {
        TLocNote& note = stem.m_aNotes[stem.m_nNotes++];
        note.Reset();
        const int x = h.left ? stem.m_stem.left - 12 : stem.m_stem.right;
        note.head = CRect(x, h.row - 5, x + 12, h.row + 5);
        note.nPosition = h.code;
        note.nLeftOfStem = h.left;
        note.nFilled = 1;
    }
    stem.SortNotes();
    stem.UpdateUnionRects();
    ASSERT_TRUE(stem.NeedsSplit(pStave->Params()));
    pStave->InsertStemAt(1, stem);

    // One beam at the stem's top, one at its bottom, one on the stem to its right.
    for (const TLocBeamStem entry :
        { TLocBeamStem { 0, 1, 0 }, TLocBeamStem { 0, 1, 1 }, TLocBeamStem { 0, 0, 1 } }) {
        TLocBeam beam;
        beam.m_aStems[beam.m_nStems++] = entry;
        located.m_mgrBeam.Add(beam);
    }
    located.SplitDoubleStems();
    ASSERT_EQ(pStave->GetStemCount(), 3);
    EXPECT_LT(pStave->GetStem(1).m_stem.bottom, pStave->GetStem(2).m_stem.top);
    EXPECT_EQ(located.m_mgrBeam.GetAt(0).m_aStems[0].nStem, 1);
    EXPECT_EQ(located.m_mgrBeam.GetAt(1).m_aStems[0].nStem, 2);
    EXPECT_EQ(located.m_mgrBeam.GetAt(2).m_aStems[0].nStem, 0);
}

} // namespace
} // namespace qm
