// The trill check: a drawn "tr" body is classified by the trill net; staff bands, small bodies, a
// heavy bottom, recognised words and the page edge stop it or change what the net sees.
#include "recognition/analysis/stafftables.h"
#include "recognition/analysis/trillcheck.h"
#include "recognition/locate/freesymbollocator.h"

#include "pagetestutil.h"
#include "recognition/classify/prodigy.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/detect/tests/loctestutil.h"
#include "recognition/locate/components.h"
#include "recognition/locate/locpage.h"
#include "recognition/ocr/textocr.h"
#include "recognition/run/recogpage.h"
#include "settings/propertiesowner.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm {
namespace {

class ScriptedTrillNet : public prodigy::Prodigy
{
public:
    prodigy::SymbolData ClassifyTrill(const prodigy::TRect& rect) override
    {
        ++calls;
        last = rect;
        prodigy::SymbolData d;
        d.code = 201;
        return d;
    }
    int calls = 0;
    prodigy::TRect last;
};

class FixedWordsOcr : public DummyOcr
{
public:
    explicit FixedWordsOcr(const CRect& rect)
    {
        TOcrSymbol word;
        word.Rect = rect;
        m_results.words.push_back(word);
    }
};

// "tr" with its top-left corner at (x, y), 22 x 20 at scale 1; with a foot joining the letters
// along the bottom.
void DrawTr(test::TestPage& page, int x, int y, int scale = 1, bool foot = false)
{
    const auto box = [&](int l, int t, int r, int b) {
        page.FillRect(x + l * scale, y + t * scale, x + r * scale, y + b * scale);
    };
    box(2, 0, 6, 20); // the t's stem
    box(0, 5, 15, 8); // its bar, reaching the r
    box(12, 5, 15, 20); // the r's stem
    box(15, 8, 22, 11); // its arm
    if (foot)
        box(2, 14, 15, 20);
}

// A page with one staff (spacing 12, top line at 200) in the location set.
struct TrillPage
{
    explicit TrillPage(test::TestPage& drawn, CRecogPage* pOwner = nullptr)
        : encoded(drawn)
        , located(encoded.rle.get(), nullptr, pOwner)
        , trace(test::MakeStaffTrace(200, 12, 20, 580))
    {
        buffer.assign(4096, 0);
        for (auto& b : buffers)
            b = buffer.data();
        TLocStaveParams& params = located.GetOrCreateStave(0)->Params();
        params.Setup(&trace, &encoded.info, 12, 13, 3);
        params.traceBuffers = buffers;
        located.SetNets(&nets);
    }
    prodigy::SymbolData Check(const TRectXYWH& candidate)
    {
        CTrillCheck check(&located);
        prodigy::SymbolData result;
        result.code = -1;
        check.Check(result, candidate);
        return result;
    }

    test::EncodedPage encoded;
    CLocPage located;
    TStaffTrace trace;
    std::vector<std::int16_t> buffer;
    std::int16_t* buffers[TLocStaveParams::kTraceBuffers];
    ScriptedTrillNet nets;
};

TEST(TrillCheck, ComponentsFromSeeds)
{
    test::TestPage page(200, 100);
    page.FillRect(50, 40, 60, 50);
    page.FillRect(60, 49, 80, 52); // joined along its bottom right
    page.FillRect(100, 40, 110, 50); // apart
    test::EncodedPage encoded(page);
    const CPoint seed = FindComponentSeed(*encoded.rle, TRectXYWH { 40, 30, 30, 30 });
    EXPECT_EQ(seed, CPoint(54, 44));
    const TRectXYWH c = ExtractComponent(*encoded.rle, seed, 40);
    EXPECT_EQ(c.x, 50);
    EXPECT_EQ(c.y, 40);
    EXPECT_EQ(c.width, 30);
    EXPECT_EQ(c.height, 12);
    // The limit keeps the growth to a square around the seed.
    EXPECT_EQ(ExtractComponent(*encoded.rle, seed, 10).width, 15);
    EXPECT_EQ(FindComponentSeed(*encoded.rle, TRectXYWH { 0, 0, 20, 20 }), CPoint(-1, -1));
}

TEST(TrillCheck, BodiesAndTheirRejections)
{
    const struct
    {
        const char* name;
        int x;
        int y;
        int scale;
        bool foot;
        bool word; // a recognised word over the body, with ink either side
        int code;
        bool emptySquare;
        bool rightHeavy = false; // a figure of the trill's size and thirds, heavier on the right
        bool inkLeftOnly = false; // the word's ink only left of the body
    } cases[] = {
        { "a trill above the staff", 300, 150, 1, false, false, 201, false },
        { "touching the staff band", 300, 185, 1, false, false, 0, false },
        { "too small", 300, 150, 0, false, false, 0, false },
        { "heaviest bottom band", 300, 150, 1, true, false, 0, false },
        { "inside a word", 300, 150, 1, false, true, 0, false },
        { "square off the page", 300, 2, 1, false, false, 201, true },
        { "below the last staff", 300, 290, 1, false, false, 0, false },
        // Under three quarters of a space wide and a space high: too narrow (and too tall).
        { "narrower than three quarters of a space", 300, 150, -1, false, false, 0, false },
        { "the right half heavier", 300, 150, 1, false, false, 0, false, true },
        { "in a word with ink on one side only", 300, 150, 1, false, true, 201, false, false, true },
    };
    for (const auto& c : cases) {
        test::TestPage page(600, 400);
        page.DrawStaff(20, 580, 200, 12, 2);
        if (c.rightHeavy) {
            // A bar across, a heavy stroke right of the middle, a block at the top left: its thirds
            // and its top-left quarter pass, its right half holds the more ink.
            page.FillRect(c.x, c.y + 5, c.x + 22, c.y + 8);
            page.FillRect(c.x + 11, c.y, c.x + 15, c.y + 20);
            page.FillRect(c.x, c.y, c.x + 5, c.y + 5);
        } else if (c.scale > 0)
            DrawTr(page, c.x, c.y, c.scale, c.foot);
        else if (c.scale == 0)
            page.FillRect(c.x, c.y, c.x + 10, c.y + 10); // a body shorter than a space
        else
            page.FillRect(c.x, c.y, c.x + 8, c.y + 14); // a space high, under 9 pixels wide
        CRecogPage owner;
        if (c.word) {
            owner.m_pOcr = new FixedWordsOcr(CRect(c.x - 30, c.y, c.x + 52, c.y + 20));
            page.FillRect(c.x - 22, c.y, c.x - 2, c.y + 20);
            if (!c.inkLeftOnly)
                page.FillRect(c.x + 25, c.y, c.x + 45, c.y + 20);
        }
        TrillPage f(page, &owner);
        const prodigy::SymbolData result = f.Check(TRectXYWH { c.x - 1, c.y - 1, 24, 22 });
        EXPECT_EQ(result.code, c.code) << c.name;
        EXPECT_EQ(f.nets.calls, c.code ? 1 : 0) << c.name;
        if (c.code) {
            EXPECT_EQ(result.x, c.x) << c.name;
            EXPECT_EQ(result.width, 22) << c.name;
            EXPECT_EQ(result.height, 20) << c.name;
            EXPECT_EQ(f.nets.last.width, c.emptySquare ? 0 : 44) << c.name;
        }
    }
}

// The tail of a narrow body: the component right of its middle rows, taken when it lies right of
// the body's centre, within two and a half spaces of it and not far below the body (space 12).
TEST(TrillCheck, ANarrowBodyTakesTheTailBesideIt)
{
    const struct
    {
        const char* name;
        int bodyWidth;
        CRect tail;
        TRectXYWH found; // empty: no tail
    } cases[] = {
        { "a tail beside the t", 11, CRect(312, 156, 319, 164), { 312, 156, 7, 8 } },
        { "a body too wide for a tail", 16, CRect(317, 156, 324, 164), { 0, 0, 0, 0 } },
        { "a tail reaching too far right", 11, CRect(312, 156, 332, 164), { 0, 0, 0, 0 } },
        { "a tail hanging below the body", 11, CRect(312, 156, 319, 176), { 0, 0, 0, 0 } },
        { "nothing beside the body", 11, CRect(), { 0, 0, 0, 0 } },
    };
    for (const auto& c : cases) {
        test::TestPage page(600, 400);
        page.DrawStaff(20, 580, 200, 12, 2);
        page.FillRect(302, 150, 306, 170); // a stroke 20 rows high
        page.FillRect(300, 155, 300 + c.bodyWidth, 158); // and a bar across it
        if (!c.tail.IsRectEmpty())
            page.FillRect(c.tail.left, c.tail.top, c.tail.right, c.tail.bottom);
        TrillPage f(page);
        CTrillCheck check(&f.located);
        const TRectXYWH tail
            = check.FindTail(TRectXYWH { 300, 150, c.bodyWidth, 20 }, f.located.GetStave(0)->Params());
        EXPECT_EQ(tail.x, c.found.x) << c.name;
        EXPECT_EQ(tail.y, c.found.y) << c.name;
        EXPECT_EQ(tail.width, c.found.width) << c.name;
        EXPECT_EQ(tail.height, c.found.height) << c.name;
    }
}

// A small cap right of the body's upper middle joins it when it is at least m x m, m = 3 for a
// body 20 high, and at most half again as wide as high.
TEST(TrillCheck, ASmallCapRightOfTheBodyJoinsIt)
{
    const struct
    {
        const char* name;
        CRect cap;
        int width; // of the body the net is shown
    } cases[] = {
        { "a cap of 4 x 4", CRect(323, 156, 327, 160), 27 },
        { "a cap of 2 x 2", CRect(323, 156, 325, 158), 22 },
        { "a cap twice as wide as high", CRect(323, 156, 327, 158), 22 },
    };
    for (const auto& c : cases) {
        test::TestPage page(600, 400);
        page.DrawStaff(20, 580, 200, 12, 2);
        DrawTr(page, 300, 150);
        page.FillRect(c.cap.left, c.cap.top, c.cap.right, c.cap.bottom);
        TrillPage f(page);
        const prodigy::SymbolData result = f.Check(TRectXYWH { 299, 149, 24, 22 });
        EXPECT_EQ(result.code, 201) << c.name;
        EXPECT_EQ(result.x, 300) << c.name;
        EXPECT_EQ(result.width, c.width) << c.name;
    }
}

// The free-symbol locator's clean-up takes a leftover "tr" as a trill once, and only when the page
// text is read; a box off the page never reaches the check.
TEST(TrillCheck, LeftoverCandidatesBecomeTrillsOnce)
{
    test::TestPage page(600, 400);
    page.DrawStaff(20, 580, 200, 12, 2);
    DrawTr(page, 300, 150);
    TrillPage f(page);
    EXPECT_EQ(ScanForTrill(f.located, TRectXYWH { 590, 150, 24, 22 }).code, 0);
    EXPECT_EQ(f.nets.calls, 0);
    const prodigy::SymbolData found = ScanForTrill(f.located, TRectXYWH { 299, 149, 24, 22 });
    EXPECT_EQ(found.code, 201);
    EXPECT_EQ(found.x, 300);

    auto table = std::make_unique<TStaffParamTable>();
    table->nStaves = 1;
    table->aStaff[0] = f.trace;
    IPropertiesOwner owner;
    struct TSettingsReset
    {
        ~TSettingsReset() { SetSettingsApp(nullptr); }
    } settingsReset;
    owner.CreateHiddenProperties(false);
    owner.AddBool(515, false, false); // the page text is not read
    SetSettingsApp(&owner);
    for (int run = 0; run < 3; ++run) {
        if (run == 1)
            owner.SetHiddenBool(515, true);
        CFreeSymbolLocator locator(f.encoded.rle.get(), &f.encoded.info, table.get(), &f.located);
        locator.SetFlags(CFreeSymbolLocator::FREE_GAP_BANDS | CFreeSymbolLocator::FREE_RESTS);
        locator.Run();
        ASSERT_EQ(f.located.m_mgrTrill.GetCount(), run == 0 ? 0 : 1) << run; // the third finds it taken
        if (run > 0) {
            EXPECT_EQ(f.located.m_mgrTrill.GetAt(0).rect, CRect(300, 150, 322, 170));
        }
    }
}

} // namespace
} // namespace qm
