// Barline segments: grouping by x, the system check with its broken-barline rule, groups across
// systems, arpeggio groups, the transfer at each system's first staff and the overlap query.
#include "recognition/locate/locmgrbarline.h"

#include "pagetestutil.h"
#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/tests/loctestutil.h"
#include "recognition/locate/locpage.h"
#include "recognition/locate/pagescorebuilder.h"
#include "score/symbols/barlinechunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace qm {
namespace {

// Staves 0 and 1 (tops 100 and 250) form a system, stave 2 (top 450) a second one; spacing 20.
constexpr int kBarTops[] = { 100, 250, 450 };

class BarlineRecorder : public CPageScoreBuilder
{
public:
    int GetSystemCount() const override { return 2; }
    int GetSystemStaffCount(int nSystem) const override { return nSystem == 0 ? 2 : 1; }
    int GetCursorStaffCount(int /*c*/) const override { return GetSystemStaffCount(m_staff < 2 ? 0 : 1); }
    bool SetCursorToStaff(int /*c*/, int n) override
    {
        m_staff = n;
        return true;
    }
    CBarlineChunk* AddBarline(int /*c*/, int x, int nTolerance) override
    {
        added.push_back(std::to_string(m_staff) + " " + std::to_string(x) + " " + std::to_string(nTolerance));
        return nullptr;
    }
    void AddKeySignature(int /*c*/, const CRect& rect, int /*nKind*/, int nCount) override
    {
        keys.push_back(
            std::to_string(m_staff) + " " + std::to_string(rect.left) + " " + std::to_string(nCount));
    }
    std::vector<std::string> added;
    std::vector<std::string> keys;

private:
    int m_staff = -1;
};

struct BarlinePage
{
    BarlinePage()
        : page(1000, 600)
    {
        for (int top : kBarTops)
            page.DrawStaff(0, 999, top, 20, 2);
    }
    CLocMgrBarline& Finish()
    {
        encoded = std::make_unique<test::EncodedPage>(page);
        located = std::make_unique<CLocPage>(encoded->rle.get(), nullptr, nullptr);
        for (int k = 0; k < 3; ++k) {
            traces[k] = test::MakeStaffTrace(kBarTops[k], 20, 0, 999);
            located->GetOrCreateStave(k)->Params().Setup(&traces[k], &encoded->info, 20, 21, 3);
        }
        located->SetScoreBuilder(&builder);
        return located->m_mgrBarline;
    }
    // A segment over the stave's lines (rows top .. top + 80), the part [from, to) of them.
    static TRectXYWH Over(int stave, int x, int from = 0, int to = 81)
    {
        return TRectXYWH { x, kBarTops[stave] + from, 3, to - from };
    }
    // A head in the stave's second space: the stretch holding it is a measure.
    void Head(int stave, int x) { page.FillRect(x, kBarTops[stave] + 22, x + 20, kBarTops[stave] + 38); }

    test::TestPage page;
    std::unique_ptr<test::EncodedPage> encoded;
    std::unique_ptr<CLocPage> located;
    TStaffTrace traces[3] {};
    BarlineRecorder builder;
};

TEST(BarlineManager, SegmentsGroupBySystem)
{
    struct Case
    {
        const char* name;
        std::vector<TRectXYWH> segments;
        std::vector<int> firstStaves; // of the groups kept
    };
    const Case cases[] = {
        // Two pieces whose edges are 2 columns apart join and bar the two-staff system.
        { "2 apart", { BarlinePage::Over(0, 400), BarlinePage::Over(1, 404) }, { 0 } },
        { "3 apart", { BarlinePage::Over(0, 400), BarlinePage::Over(1, 405) }, {} },
        // Only the upper staff of the system: no barline.
        { "upper only", { BarlinePage::Over(0, 400) }, {} },
        // A line through both systems bars each of them.
        { "page high", { TRectXYWH { 400, 100, 3, 431 } }, { 0, 2 } },
        // A short break in a staff without ink across it leaves the staff unbarred.
        { "broken",
            { BarlinePage::Over(0, 400, 0, 30), BarlinePage::Over(0, 400, 40, 81),
                BarlinePage::Over(1, 400) },
            {} },
        // A piece off every staff joins the group it meets.
        { "with a loose piece",
            { BarlinePage::Over(0, 400), TRectXYWH { 401, 200, 3, 30 }, BarlinePage::Over(1, 400) }, { 0 } },
    };
    for (const Case& c : cases) {
        BarlinePage f;
        CLocMgrBarline& mgr = f.Finish();
        for (const TRectXYWH& s : c.segments)
            mgr.AddSegment(s);
        mgr.Process();
        std::vector<int> firsts;
        for (const TBarGroup& g : mgr.GetGroups())
            firsts.push_back(g.nFirstStaff);
        EXPECT_EQ(firsts, c.firstStaves) << c.name;
    }
    // The broken staff counts when a column within 3 pixels is black across the break.
    BarlinePage f;
    f.page.FillRect(403, 100, 404, 181);
    CLocMgrBarline& mgr = f.Finish();
    for (const TRectXYWH& s :
        { BarlinePage::Over(0, 400, 0, 30), BarlinePage::Over(0, 400, 40, 81), BarlinePage::Over(1, 400) })
        mgr.AddSegment(s);
    mgr.Process();
    ASSERT_EQ(mgr.GetGroups().size(), 1u);
    // The kept group spans the system from the first staff's top line to the last one's bottom line.
    EXPECT_EQ(mgr.GetGroups()[0].box.y, 100);
    EXPECT_EQ(mgr.GetGroups()[0].box.height, 331 - 100);
}

TEST(BarlineManager, UncoveredSpans)
{
    using Spans = std::vector<std::pair<int, int>>;
    EXPECT_EQ(CLocMgrBarline::FindUncoveredSpans(10, 50, {}), (Spans { { 10, 50 } }));
    EXPECT_EQ(CLocMgrBarline::FindUncoveredSpans(10, 50, { { 0, 0, 1, 60 } }), Spans {});
    EXPECT_EQ(CLocMgrBarline::FindUncoveredSpans(10, 50, { { 0, 30, 1, 10 }, { 0, 15, 1, 10 } }),
        (Spans { { 10, 14 }, { 25, 29 }, { 40, 50 } }));
    // Overlapping pieces make one run.
    EXPECT_EQ(CLocMgrBarline::FindUncoveredSpans(10, 50, { { 0, 12, 1, 10 }, { 0, 20, 1, 31 } }),
        (Spans { { 10, 11 } }));
}

TEST(BarlineManager, ArpeggiosTransferAndOverlap)
{
    BarlinePage f;
    CLocMgrBarline& mgr = f.Finish();
    mgr.AddSegment(TRectXYWH { 400, 100, 3, 431 });
    mgr.AddSegment(TRectXYWH { 700, 100, 3, 231 });
    mgr.Process();
    ASSERT_EQ(mgr.GetGroups().size(), 3u);
    // An arpeggio box ending exactly at a group's left edge still takes it, one group per box.
    mgr.RemoveArpeggioGroups({ CRect(690, 120, 700, 200) });
    ASSERT_EQ(mgr.GetGroups().size(), 2u);
    mgr.TransferGroups(f.builder, 0);
    EXPECT_EQ(f.builder.added, (std::vector<std::string> { "0 401 -1", "2 401 -1" }));
    // Items of the page analysis count for overlaps as the segments do.
    mgr.AddSorted(0, CRect(10, 10, 20, 20), 1, 1);
    EXPECT_EQ(mgr.MaxOverlap(TRectXYWH { 15, 15, 10, 10 }), 25);
    EXPECT_EQ(mgr.MaxOverlap(TRectXYWH { 399, 300, 2, 5 }), 5);
    std::vector<CRect> mask;
    mgr.AddRectsTo(mask);
    EXPECT_EQ(mask.size(), 3u);
    mgr.RemoveAll();
    EXPECT_EQ(mgr.MaxOverlap(TRectXYWH { 15, 15, 10, 10 }), 0);
}

TEST(BarlineManager, ItemsOfTheStaffAnalysisBecomeBarlinesPageBoxesDoNot)
{
    BarlinePage f;
    f.Head(0, 700);
    f.Head(2, 600);
    CLocMgrBarline& mgr = f.Finish();
    mgr.AddSorted(2, CRect(300, 450, 303, 531), 0, 1);
    mgr.AddSorted(0, CRect(500, 100, 503, 181), 0, 3);
    mgr.AddSorted(0, CRect(200, 100, 203, 181), 0, 1);
    mgr.AddSorted(0, CRect(10, 10, 20, 400), 1, 1); // a box of the page analysis
    ASSERT_EQ(mgr.GetCount(), 4);
    // Staff order, then left edge.
    EXPECT_EQ(mgr.GetAt(0).rect.left, 10);
    EXPECT_EQ(mgr.GetAt(1).rect.left, 200);
    EXPECT_EQ(mgr.GetAt(3).nStaff, 2);
    EXPECT_EQ(mgr.GetBarline(2).nValue, 3);
    // Staff by staff, right to left, with the stave's height (top to bottom line) as the
    // tolerance at the line's end; the page box makes nothing but still counts for overlaps,
    // also through the managers' common interface.
    f.located->TransferToScore(f.builder, 0);
    EXPECT_EQ(f.builder.added, (std::vector<std::string> { "0 500 80", "0 200 80", "2 300 80" }));
    const CLocMgr& common = mgr;
    EXPECT_EQ(common.MaxOverlap(TRectXYWH { 10, 300, 10, 10 }), 100);
    EXPECT_EQ(common.GetKind(), LOCMGR_BARLINE);
}

// A beamed note's line at column 500 running on a space past its head to the stave's far line,
// where a barline stands in the stem's columns: on stave 2, a system of its own, it is a barline
// as well. A line stopping at its head, one running on past the stave or broken on the way, a
// line on a stave of a two-staff system, a note without beams or flags and one whose own stem is
// short (a stroke through a head) are not.
TEST(BarlineManager, ABarlineHiddenInANotesStemIsFound)
{
    const struct
    {
        const char* what;
        int stave;
        bool up;
        int stemTop, stemBottom; // the stem's line, rows from the stave's top line
        int inkBottom; // where the line's ink ends
        bool broken;
        bool barline;
        bool beamed = true; // a beam at the note's own end
        int headTop = 30;
    } cases[] = {
        { "an up stem running on to the bottom line", 2, true, -30, 81, 81, false, true },
        { "a down stem running on up to the top line", 2, false, 0, 110, 110, false, true },
        { "an up stem stopping at its head", 2, true, -30, 48, 48, false, false },
        { "an up stem running on past the stave", 2, true, -30, 81, 100, false, false },
        { "an up stem broken below its head", 2, true, -30, 81, 81, true, false },
        { "an up stem on a stave of a two-staff system", 0, true, -30, 81, 81, false, false },
        { "an up stem without beams or flags", 2, true, -30, 81, 81, false, false, false },
        { "an up stem rising a space from its head", 2, true, -30, 81, 81, false, false, true, -10 },
    };
    for (const auto& c : cases) {
        BarlinePage f;
        const int top = kBarTops[c.stave];
        f.page.FillRect(500, top + c.stemTop, 502, top + c.inkBottom);
        if (c.broken)
            f.page.FillRect(500, top + 60, 502, top + 70, false);
        // The head left of an up stem in the second space, right of a down stem.
        const CRect head = c.up ? CRect(480, top + c.headTop, 500, top + c.headTop + 18)
                                : CRect(502, top + c.headTop, 522, top + c.headTop + 18);
        f.page.FillRect(head.left, head.top, head.right, head.bottom);
        CLocMgrBarline& mgr = f.Finish();
        CLocStem stem(f.located.get(), true);
        test::SetStemRect(stem, 500, top + c.stemTop, 502, top + c.stemBottom);
        stem.GetNote(stem.m_nNotes++).Set(130, head);
        stem.m_nDirection = c.up ? 0 : 1;
        stem.m_aEndBeams[c.up ? 0 : 1].nRight = c.beamed ? 1 : 0;
        stem.UpdateRects(true);
        f.located->GetStave(c.stave)->AddStemSorted(stem);
        f.located->AddBarlinesAlongStems(f.builder, 0);
        EXPECT_EQ(mgr.GetCount(), c.barline ? 1 : 0) << c.what;
        if (c.barline && mgr.GetCount() == 1) {
            EXPECT_EQ(mgr.GetBarline(0).nStaff, c.stave) << c.what;
            EXPECT_EQ(mgr.GetBarline(0).rect.left, 500) << c.what;
        }
    }
}

TEST(BarlineManager, ABarlineWhereTheStaffLinesStopClosesTheLine)
{
    // The last line of a page ends early with a final barline, while its trace runs on to the
    // page's right edge: that barline goes in as the line's end (any tolerance), the inner one and
    // a barline with lines beyond it keep the stave's spacing. A plain barline where the lines
    // stop (faded, or the line's end barline missed) closes nothing.
    for (const int kind :
        { CBarlineChunk::KIND_FINAL, CBarlineChunk::KIND_END_REPEAT, CBarlineChunk::KIND_SINGLE }) {
        SCOPED_TRACE(kind);
        BarlinePage f;
        f.Head(0, 700);
        f.page.FillRect(610, 440, 1000, 540, false);
        f.page.FillRect(600, 450, 610, 531);
        CLocMgrBarline& mgr = f.Finish();
        mgr.AddSorted(0, CRect(500, 100, 503, 181), 0, 1);
        mgr.AddSorted(2, CRect(300, 450, 303, 531), 0, 1);
        mgr.AddSorted(2, CRect(596, 450, 610, 531), 0, kind);
        f.located->TransferToScore(f.builder, 0);
        const std::string closing = kind == CBarlineChunk::KIND_SINGLE ? "2 596 80" : "2 596 32767";
        EXPECT_EQ(f.builder.added, (std::vector<std::string> { "0 500 80", closing, "2 300 80" }));
    }
}

TEST(BarlineManager, ACourtesySignatureAfterTheLastBarlineOpensNoMeasure)
{
    // A line ending with the next line's signatures after its last barline: that barline goes in
    // as the line's end, and the key there is left to the next line's header. A stem there, or
    // signatures away from the line's end, mean the stretch is a measure whose key is its own.
    struct Case
    {
        const char* name;
        int timeLeft; // 0: none
        int keyLeft; // 0: none
        int keyAccidentals;
        bool stem;
        bool closes;
    };
    const Case cases[] = {
        { "a time signature at the line's end", 962, 0, 0, false, true },
        { "no signature", 0, 0, 0, false, false },
        { "a key before the time signature", 962, 930, 1, false, true },
        { "a key of six flats alone at the line's end", 0, 905, 6, false, true },
        { "a key away from the line's end", 0, 920, 1, false, false },
        { "a stem before the time signature", 962, 0, 0, true, false },
        { "a stem before the key", 0, 950, 2, true, false },
        { "a time signature away from the line's end", 930, 0, 0, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BarlinePage f;
        CLocMgrBarline& mgr = f.Finish();
        mgr.AddSorted(2, CRect(300, 450, 303, 531), 0, 1);
        mgr.AddSorted(2, CRect(900, 450, 903, 531), 0, 1);
        if (c.timeLeft) {
            f.located->m_mgrTimeSign.AddTracedPart(
                true, 2, CRect(c.timeLeft, 450, c.timeLeft + 28, 490), 3, 4);
            f.located->m_mgrTimeSign.AddTracedPart(
                false, 2, CRect(c.timeLeft, 491, c.timeLeft + 28, 531), 3, 4);
        }
        if (c.keyLeft) {
            TShortRect accidentals[8];
            for (int k = 0; k < c.keyAccidentals; ++k)
                accidentals[k].Set(c.keyLeft + 14 * k, 440, c.keyLeft + 14 * k + 12, 490);
            f.located->m_mgrKeySign.AddFromTracing(2, 1, c.keyAccidentals, accidentals);
        }
        if (c.stem) {
            CLocStem stem;
            stem.m_stem = CRect(940, 420, 942, 490);
            f.located->GetStave(2)->AddStemSorted(stem);
        }
        f.located->TransferToScore(f.builder, 0);
        const std::string last = c.closes ? "2 900 32767" : "2 900 80";
        EXPECT_EQ(f.builder.added, (std::vector<std::string> { last, "2 300 80" }));
        const std::vector<std::string> keys = c.closes || !c.keyLeft
            ? std::vector<std::string> {}
            : std::vector<std::string> { "2 " + std::to_string(c.keyLeft) + " "
                  + std::to_string(c.keyAccidentals) };
        EXPECT_EQ(f.builder.keys, keys);
    }
}

TEST(BarlineManager, BareLinesOrAnUnreadSignatureAfterTheLastBarlineOpenNoMeasure)
{
    // Ink the signature searches read nothing from, after the last barline at 600 of stave 2: a
    // glyph ending where the lines end, or none at all, closes the line there however wide the
    // stretch; ink elsewhere in the stretch (an unread rest, a note) makes it a measure.
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> glyphs; // columns [left, right] of ink across the lines
        bool closes;
    };
    const Case cases[] = {
        { "a glyph at the line's end", { { 970, 984 } }, true },
        { "two glyphs at the line's end", { { 900, 912 }, { 960, 972 } }, true },
        { "bare lines", {}, true },
        { "a glyph in the middle", { { 780, 800 } }, false },
        { "a glyph away from the line's end", { { 900, 920 } }, false },
        { "glyphs in the middle and at the end", { { 780, 800 }, { 970, 984 } }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BarlinePage f;
        for (const auto& [left, right] : c.glyphs)
            f.page.FillRect(left, 470, right, 520);
        CLocMgrBarline& mgr = f.Finish();
        mgr.AddSorted(2, CRect(300, 450, 303, 531), 0, 1);
        mgr.AddSorted(2, CRect(600, 450, 603, 531), 0, 1);
        f.located->TransferToScore(f.builder, 0);
        const std::string last = c.closes ? "2 600 32767" : "2 600 80";
        EXPECT_EQ(f.builder.added, (std::vector<std::string> { last, "2 300 80" }));
    }
}

TEST(BarlineManager, ACourtesyKeyGoesToTheNextLinesStart)
{
    // The first system ends with the next line's key of six flats after its last barline: the
    // barline closes the line, and the key goes to the start of the next system's staff (a line
    // in C shows no key of its own); a key that line's header shows follows it and replaces it.
    for (const bool header : { false, true }) {
        SCOPED_TRACE(header ? "the next line shows the key" : "the next line shows none");
        BarlinePage f;
        CLocMgrBarline& mgr = f.Finish();
        mgr.AddSorted(0, CRect(900, 100, 903, 431), 0, 1);
        TShortRect flats[6];
        for (int k = 0; k < 6; ++k)
            flats[k].Set(905 + 14 * k, 90, 917 + 14 * k, 140);
        f.located->m_mgrKeySign.AddFromTracing(0, 1, 6, flats);
        if (header) {
            TShortRect sharp;
            sharp.Set(40, 440, 52, 490);
            f.located->m_mgrKeySign.AddFromTracing(2, 0, 1, &sharp);
        }
        f.located->TransferToScore(f.builder, 0);
        EXPECT_EQ(f.builder.added, (std::vector<std::string> { "0 900 32767" }));
        std::vector<std::string> keys { "2 0 6" };
        if (header)
            keys.push_back("2 40 1");
        EXPECT_EQ(f.builder.keys, keys);
    }
}

TEST(BarlineManager, ABarlineRightAfterTheHeaderOpensNoMeasure)
{
    // Stave 2 opens with a clef (to 40) and a key (to 70); its first barline two spaces after the
    // key is a repeat sign after the header and goes in at the line's start. A stem or a rest
    // before it, a clef change in place of the opening clef, or a wide gap after the header make
    // the stretch a measure. In the two-staff system a stem on the other staff counts as well.
    struct Case
    {
        const char* name;
        int stave;
        int barLeft;
        bool headerClef;
        int stemStave; // -1: none
        bool rest;
        bool atStart;
    };
    const Case cases[] = {
        { "two spaces after the key", 2, 110, true, -1, false, true },
        { "four spaces after the key", 2, 150, true, -1, false, false },
        { "a stem before it", 2, 110, true, 2, false, false },
        { "a rest before it", 2, 110, true, -1, true, false },
        { "after a clef change", 2, 110, false, -1, false, false },
        { "on a two-staff system", 0, 110, true, -1, false, true },
        { "a stem on the system's other staff", 0, 110, true, 1, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BarlinePage f;
        f.Head(c.stave, 700);
        CLocMgrBarline& mgr = f.Finish();
        const int top = kBarTops[c.stave];
        f.located->m_mgrClef.Add(
            c.stave, CRect(10, top - 20, 40, top + 100), c.headerClef ? 1 : 1 | CLocMgrClef::kChange);
        TShortRect flats[2];
        for (int k = 0; k < 2; ++k)
            flats[k].Set(45 + 14 * k, top - 10, 57 + 14 * k, top + 40);
        f.located->m_mgrKeySign.AddFromTracing(c.stave, 1, 2, flats);
        if (c.stemStave >= 0) {
            CLocStem stem;
            stem.m_stem = CRect(90, kBarTops[c.stemStave] - 20, 92, kBarTops[c.stemStave] + 50);
            f.located->GetStave(c.stemStave)->AddStemSorted(stem);
        }
        if (c.rest)
            f.located->m_mgrRest.AddRest(c.stave, CRect(80, top + 20, 95, top + 60), 2, 0);
        mgr.AddSorted(c.stave, CRect(c.barLeft, top, c.barLeft + 3, top + 81), 0, 1);
        mgr.AddSorted(c.stave, CRect(600, top, 603, top + 81), 0, 1);
        f.located->TransferToScore(f.builder, 0);
        const std::string first
            = std::to_string(c.stave) + " " + (c.atStart ? "0" : std::to_string(c.barLeft)) + " 80";
        EXPECT_EQ(f.builder.added, (std::vector<std::string> { std::to_string(c.stave) + " 600 80", first }));
    }
}

} // namespace
} // namespace qm
