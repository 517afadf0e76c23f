// The net symbol sorter: the size gate, the dispatch of net results by code and their gates, and
// a symbol crossing the staff lines cut out whole without them.
#include "recognition/locate/netsymbolsorter.h"

#include "pagetestutil.h"
#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/classify/prodigy.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/tests/loctestutil.h"
#include "recognition/locate/locpage.h"
#include "recognition/locate/stafflineruns.h"
#include "settings/propertiesowner.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qm {
namespace {

// One staff of spacing 10 with its top line at row 100 (lines 100 .. 140) on a 600 × 300 page.
struct SorterFixture
{
    explicit SorterFixture(bool bDrawStaff = false)
        : page(600, 300)
    {
        if (bDrawStaff)
            page.DrawStaff(0, 599, 100, 10, 2);
    }
    CNetSymbolSorter& Make()
    {
        encoded = std::make_unique<test::EncodedPage>(page);
        located = std::make_unique<CLocPage>(encoded->rle.get(), nullptr, nullptr);
        trace = test::MakeStaffTrace(100, 10, 0, 599);
        located->GetOrCreateStave(0)->Params().Setup(&trace, &encoded->info, 10, 11, 3);
        gray.assign(std::size_t(page.Width()) * std::size_t(page.Height()), 255);
        for (int y = 0; y < page.Height(); ++y)
            for (int x = 0; x < page.Width(); ++x)
                if (page.Ink(x, y))
                    gray[std::size_t(y) * std::size_t(page.Width()) + std::size_t(x)] = 0;
        sorter = std::make_unique<CNetSymbolSorter>(nullptr, located.get());
        sorter->SetPageImage(gray.data(), page.Width(), page.Width(), page.Height());
        return *sorter;
    }
    static prodigy::SharedSymbolData Result(int code, int x, int y, int w, int h)
    {
        auto d = std::make_shared<prodigy::SymbolData>();
        d->x = x;
        d->y = y;
        d->width = w;
        d->height = h;
        d->code = code;
        d->confidence = 0.9f;
        return d;
    }
    test::TestPage page;
    std::unique_ptr<test::EncodedPage> encoded;
    std::unique_ptr<CLocPage> located;
    TStaffTrace trace {};
    std::vector<std::uint8_t> gray;
    std::unique_ptr<CNetSymbolSorter> sorter;
};

TEST(NetSymbolSorter, SizeGateAtSpacingTen)
{
    struct Case
    {
        int w, h;
        bool plausible;
    } cases[] = {
        { 6, 6, true },
        { 4, 6, false },
        { 6, 5, false },
        { 54, 20, true },
        { 55, 20, false },
        { 20, 99, true },
        { 20, 100, false },
    };
    for (const Case& c : cases) {
        SorterFixture f;
        CNetSymbolSorter& sorter = f.Make();
        sorter.CutOut() = { TRectXYWH { 200, 110, c.w, c.h } };
        sorter.SortBySize();
        EXPECT_EQ(sorter.RightSize().size(), c.plausible ? 1u : 0u) << c.w << "x" << c.h;
        EXPECT_EQ(sorter.WrongSize().size(), c.plausible ? 0u : 1u) << c.w << "x" << c.h;
    }
}

TEST(NetSymbolSorter, ResultsGoWhereTheirCodeAndGateSay)
{
    struct Case
    {
        int code, x, y, w, h;
        int restKind; // 0: no rest
    } cases[] = {
        { 114, 200, 110, 6, 15, 0 }, // not above 1.5 spacings
        { 114, 200, 110, 6, 16, 4 }, { 114, 200, 110, 5, 16, 0 }, // not above half a spacing wide
        { 114, 200, 80, 6, 16, 0 }, // above the staff
        { 117, 200, 100, 8, 21, 7 }, { 117, 200, 99, 8, 21, 0 }, // one row above the top line
        { 112, 200, 115, 12, 5, 3 }, // between the second and third lines, nearer the third
        { 113, 200, 110, 12, 5, 2 }, // nearer the second
        { 112, 200, 112, 12, 12, 0 }, // as high as wide
        { 158, 200, 160, 20, 15, 0 }, // pedal marks need setting 522
        { 150, 200, 110, 10, 10, 0 }, // no rule for the code
    };
    for (const Case& c : cases) {
        SorterFixture f;
        CNetSymbolSorter& sorter = f.Make();
        sorter.Sure() = { SorterFixture::Result(c.code, c.x, c.y, c.w, c.h) };
        sorter.Dispatch();
        const std::string what = std::to_string(c.code) + " at " + std::to_string(c.y);
        ASSERT_EQ(f.located->m_mgrRest.GetCount(), c.restKind ? 1 : 0) << what;
        EXPECT_EQ(sorter.Accepted().size(), c.restKind ? 1u : 0u) << what;
        EXPECT_EQ(sorter.Rejected().size(), c.restKind ? 0u : 1u) << what;
        if (c.restKind) {
            EXPECT_EQ(f.located->m_mgrRest.GetRest(0).nValue, c.restKind) << what;
            EXPECT_EQ(f.located->m_mgrRest.GetRest(0).rect, CRect(c.x, c.y, c.x + c.w, c.y + c.h)) << what;
        }
    }
}

// The known results answer for their own rectangles; the net is asked about the others only.
TEST(NetSymbolSorter, KnownResultsAnswerForTheirRectanglesAndTheNetForTheRest)
{
    class CountingNet : public prodigy::Prodigy
    {
    public:
        prodigy::SharedSymbolData ClassifyMusicalSymbol(const prodigy::TRect& rect) override
        {
            ++questions;
            return SorterFixture::Result(121, rect.x, rect.y, rect.width, rect.height);
        }
        int questions = 0;
    } net;
    SorterFixture f;
    f.Make();
    CNetSymbolSorter sorter(&net, f.located.get());
    sorter.CutOut() = { TRectXYWH { 200, 110, 10, 10 }, TRectXYWH { 300, 110, 10, 10 } };
    sorter.SortBySize();
    const std::vector<prodigy::SharedSymbolData> known[2]
        = { { SorterFixture::Result(114, 200, 110, 10, 10) }, {} };
    sorter.Classify(known);
    EXPECT_EQ(net.questions, 1);
    ASSERT_EQ(sorter.Sure().size(), 2u);
    EXPECT_EQ(sorter.Sure()[0]->code, 114);
    EXPECT_EQ(sorter.Sure()[1]->code, 121);
    EXPECT_EQ(sorter.Sure()[1]->x, 300);
}

TEST(NetSymbolSorter, AccidentalsAreMatchedAtTheirRightEdge)
{
    struct Case
    {
        int code, accidental, y;
    } cases[] = { { 121, 32, 119 }, { 123, 48, 119 }, { 120, 128, 114 }, { 122, 8, 114 }, { 124, 192, 114 } };
    for (const Case& c : cases) {
        SorterFixture f;
        CNetSymbolSorter& sorter = f.Make();
        sorter.Sure() = { SorterFixture::Result(c.code, 200, 100, 8, 30) };
        sorter.Dispatch();
        ASSERT_EQ(sorter.Accidentals().size(), 1u) << c.code;
        EXPECT_EQ(sorter.Accidentals()[0].x, 207) << c.code;
        EXPECT_EQ(sorter.Accidentals()[0].y, c.y) << c.code;
        EXPECT_EQ(sorter.Accidentals()[0].nCode, c.accidental) << c.code;
        // No note head beside it: set aside.
        EXPECT_EQ(sorter.Rejected().size(), 1u) << c.code;
    }
}

// An accidental goes onto the note head it stands before at its staff position, unless it is no
// wider than half a spacing or the head has an accidental already.
TEST(NetSymbolSorter, AnAccidentalAttachesToTheHeadItStandsBefore)
{
    const struct
    {
        const char* name;
        int width;
        bool bHeadTaken;
        bool bAttached;
    } cases[] = {
        { "before a free head", 8, false, true },
        { "half a spacing wide", 5, false, false },
        { "before a head that has one", 8, true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SorterFixture f;
        CNetSymbolSorter& sorter = f.Make();
        CLocStave& stave = *f.located->GetOrCreateStave(0);
        // A flat 30 high at x 200: listed at its right edge, two thirds down (x 207 for width 8).
        const int right = 200 + c.width - 1;
        const int position = stave.Params().GetStaffPosition(CRect(right, 119, right, 119));
        CLocStem stem(f.located.get(), true);
        stem.AddNote(position, CRect(212, 114, 224, 124));
        stem.m_stem = CRect(222, 80, 224, 124);
        if (c.bHeadTaken)
            stem.m_aNotes[0].nAccidental = 128;
        stave.AddStemSorted(stem);
        sorter.Sure() = { SorterFixture::Result(121, 200, 100, c.width, 30) };
        sorter.Dispatch();
        const TLocNote& head = stave.GetStem(0).GetNote(0);
        EXPECT_EQ(sorter.Accepted().size(), c.bAttached ? 1u : 0u);
        EXPECT_EQ(sorter.Rejected().size(), c.bAttached ? 0u : 1u);
        EXPECT_EQ(head.nAccidental, c.bAttached ? 32 : c.bHeadTaken ? 128 : -1);
        if (c.bAttached) {
            EXPECT_EQ(head.accidental, CRect(200, 100, 200 + c.width, 130));
        }
    }
}

// With setting 522 on, a pedal mark below the staff, narrower and lower than the staff and taller
// than a spacing, goes to its pedal manager; any other is set aside.
TEST(NetSymbolSorter, PedalMarksWithTheSettingOnGoBelowTheStaff)
{
    IPropertiesOwner owner;
    owner.CreateHiddenProperties(false);
    owner.AddBool(522, false, true);
    SetSettingsApp(&owner);
    const struct
    {
        const char* name;
        int code, y, w, h;
        int peds, stars;
    } cases[] = {
        { "Ped. below the staff", 158, 160, 20, 15, 1, 0 },
        { "a star below the staff", 159, 160, 15, 15, 0, 1 },
        { "reaching into the staff", 158, 135, 20, 15, 0, 0 },
        { "as wide as the staff is high", 158, 160, 40, 15, 0, 0 },
        { "as high as the staff", 158, 160, 20, 40, 0, 0 },
        { "no taller than a spacing", 159, 160, 15, 10, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SorterFixture f;
        CNetSymbolSorter& sorter = f.Make();
        sorter.Sure() = { SorterFixture::Result(c.code, 200, c.y, c.w, c.h) };
        sorter.Dispatch();
        EXPECT_EQ(f.located->m_mgrPedalPed.GetCount(), c.peds);
        EXPECT_EQ(f.located->m_mgrPedalStar.GetCount(), c.stars);
        EXPECT_EQ(sorter.Accepted().size(), std::size_t(c.peds + c.stars));
    }
    SetSettingsApp(nullptr);
}

TEST(NetSymbolSorter, ASymbolOnTheLinesIsCutOutWholeWithoutThem)
{
    SorterFixture f(true);
    f.page.FillRect(300, 104, 306, 127); // across lines 110 and 120
    f.page.FillRect(400, 150, 410, 160); // clear of the staff
    CNetSymbolSorter& sorter = f.Make();
    CStaffLineRuns runs(f.located.get());
    runs.BuildRuns(*f.encoded->rle);
    sorter.SetStaffLineRuns(&runs);
    const std::vector<prodigy::SharedSymbolData> known[2];
    sorter.CollectSymbols(
        { TRectXYWH { 298, 102, 10, 12 }, TRectXYWH { 398, 148, 14, 14 }, TRectXYWH { 590, 290, 20, 20 } },
        known);
    const std::vector<TRectXYWH> expected = { { 300, 104, 6, 23 }, { 400, 150, 10, 10 } };
    ASSERT_EQ(sorter.CutOut().size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const TRectXYWH& r = sorter.CutOut()[k];
        EXPECT_EQ(r.x, expected[k].x) << k;
        EXPECT_EQ(r.y, expected[k].y) << k;
        EXPECT_EQ(r.width, expected[k].width) << k;
        EXPECT_EQ(r.height, expected[k].height) << k;
    }
}

// The staves whose lines a rectangle may cross, and the runs of a line in a column range: two
// staves of spacing 10 (tops at rows 100 and 250), the second's bottom line hidden under a thick
// blob at columns 300 .. 309.
TEST(NetSymbolSorter, StavesAndRunsInRange)
{
    test::TestPage page(600, 400);
    page.DrawStaff(0, 599, 100, 10, 2);
    page.DrawStaff(0, 599, 250, 10, 2);
    page.FillRect(300, 286, 310, 296);
    test::EncodedPage encoded(page);
    CLocPage located(encoded.rle.get(), nullptr, nullptr);
    TStaffTrace traces[2] = { test::MakeStaffTrace(100, 10, 0, 599), test::MakeStaffTrace(250, 10, 0, 599) };
    for (int n = 0; n < 2; ++n)
        located.GetOrCreateStave(n)->Params().trace = &traces[n];
    CStaffLineRuns runs(&located);
    runs.BuildRuns(*encoded.rle);

    const struct
    {
        const char* name;
        TRectXYWH rect;
        std::pair<int, int> staves;
    } staves[] = {
        { "on the first staff", { 300, 104, 6, 20 }, { 0, 0 } },
        { "across both staves", { 300, 120, 6, 150 }, { 0, 1 } },
        { "above the staves", { 300, 10, 6, 10 }, { -1, -2 } },
        { "below the staves", { 300, 350, 6, 10 }, { -1, -2 } },
        { "over the hidden bottom line, its next line tells", { 300, 252, 10, 18 }, { 1, 1 } },
    };
    for (const auto& c : staves)
        EXPECT_EQ(CNetSymbolSorter::FindStavesInRange(runs, c.rect), c.staves) << c.name;

    // One run per column along the first staff's top line, up to the column before its last sample.
    const std::vector<TRectXYWH>& line = runs.GetRuns(0, 0);
    ASSERT_EQ(line.size(), 599u);
    const struct
    {
        int x0, x1;
        std::pair<int, int> range;
    } columns[] = {
        { 300, 305, { 300, 305 } },
        { 597, 700, { 597, 598 } },
        { 700, 710, { 0, -1 } },
        { 305, 300, { 0, -1 } },
    };
    for (const auto& c : columns)
        EXPECT_EQ(CNetSymbolSorter::FindRunsInRange(line, c.x0, c.x1), c.range) << c.x0 << ".." << c.x1;
}

} // namespace
} // namespace qm
