// The location set: stave queries and their edge rules, page clipping, the located-symbol tests,
// late staves, the order of the score transfer and the octave-line finder with a scripted text
// engine.
#include "recognition/locate/locpage.h"

#include "engravedtruth.h"
#include "framework/progress/progressinterface.h"
#include "pagetestutil.h"
#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/curvedetector.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/detect/tests/loctestutil.h"
#include "recognition/detect/tuplet.h"
#include "recognition/locate/pagescorebuilder.h"
#include "recognition/ocr/textocr.h"
#include "recognition/run/recogpage.h"
#include "testdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qm {
namespace {

// A location set over a blank page of the given size with staves whose top lines are at the rows
// given (spacing 12, columns 50 .. 550).
struct LocSetFixture
{
    LocSetFixture(const test::TestPage& page, const std::vector<int>& staffTops, CRecogPage* pOwner = nullptr)
        : encoded(page)
        , located(encoded.rle.get(), nullptr, pOwner)
    {
        traces.reserve(staffTops.size());
        for (int top : staffTops)
            traces.push_back(test::MakeStaffTrace(top, 12, 50, 550));
        for (std::size_t i = 0; i < traces.size(); ++i)
            located.GetOrCreateStave(int(i))->Params().Setup(&traces[i], &encoded.info, 12, 13, 3);
    }
    test::EncodedPage encoded;
    CLocPage located;
    std::vector<TStaffTrace> traces;
};

template <typename Exc> int ThrownIndex(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Exc& e) {
        return e.m_nIndex;
    }
    return 1000;
}

TEST(LocPageQueries, StaveIndicesAndNearestStaves)
{
    LocSetFixture f(test::TestPage(600, 400), { 100, 200 });
    EXPECT_EQ(f.located.GetStaveCount(), 2);
    EXPECT_EQ(ThrownIndex<CLocExc_BadNumStave>([&] { f.located.GetStave(64); }), 64);
    EXPECT_EQ(ThrownIndex<CLocExc_BadNumStave>([&] { f.located.GetStave(-1); }), -1);
    EXPECT_EQ(ThrownIndex<CLocExc_BadNumStave>([&] { f.located.GetStaveBeamPair(64); }), 64);
    EXPECT_EQ(f.located.GetStaveBeamPair(63)[0], 1);
    EXPECT_EQ(f.located.FindStaveByParams(&f.located.GetStave(1)->Params()), f.located.GetStave(1));

    // Staff middles at rows 124 and 224: halfway is row 174.
    const struct
    {
        int top;
        int bottom;
        int index;
    } nearest[] = { { 0, 10, 0 }, { 170, 178, 1 }, { 168, 178, 0 }, { 174, 174, 1 }, { 390, 399, 1 } };
    for (const auto& c : nearest) {
        int index = -5;
        const CLocStave* pStave = f.located.FindNearestStave(CRect(0, c.top, 10, c.bottom), &index);
        EXPECT_EQ(index, c.index) << c.top;
        EXPECT_EQ(pStave, f.located.GetStave(c.index));
        EXPECT_EQ(f.located.GetNearestStave(CRect(0, c.top, 10, c.bottom)), pStave);
    }

    LocSetFixture empty(test::TestPage(600, 400), {});
    int untouched = 7;
    EXPECT_EQ(empty.located.FindNearestStave(CRect(0, 0, 10, 10), &untouched), nullptr);
    EXPECT_EQ(untouched, 7);
}

TEST(LocPageQueries, GapMiddlesAndStavesAtRectangles)
{
    LocSetFixture f(test::TestPage(600, 400), { 100, 200 });
    // Bottom line of stave 0 at 148, top line of stave 1 at 200.
    EXPECT_EQ(f.located.GetGapMiddleY(0, 300), 174);
    for (int x : { -50, 0, 300, 5000 })
        EXPECT_EQ(f.located.GetGapMiddleY(1, x), 399);
    EXPECT_EQ(ThrownIndex<CLocExc_BadNumStave>([&] { f.located.GetGapMiddleY(63, 0); }), 63);

    // 64 staves 4 rows apart: a tall rectangle crosses all of them.
    std::vector<int> tops;
    for (int i = 0; i < 64; ++i)
        tops.push_back(i * 4);
    LocSetFixture many(test::TestPage(600, 400), tops);
    int indices[CLocPage::kMaxStaves];
    EXPECT_EQ(many.located.FindStavesAtRect(TRectXYWH { 100, 0, 10, 400 }, indices), 64);
    EXPECT_EQ(indices[63], 63);
    EXPECT_EQ(f.located.FindStavesAtRect(TRectXYWH { 100, 90, 10, 20 }, indices), 1);
    EXPECT_EQ(indices[0], 0);
    EXPECT_THROW(many.located.GetOrCreateStave(64), CLocExc_BadNumStave);

    many.located.ClearStaves();
    EXPECT_EQ(many.located.GetStaveCount(), 0);
}

// A staff of fewer than 4 lines keeps its extra extent clear of the gap's middle; stem and gap
// queries on missing staves and a stave without its trace throw.
TEST(LocPageQueries, GapMiddlesOfFewLineStavesAndMissingStaves)
{
    LocSetFixture f(test::TestPage(600, 400), { 100, 200 });
    // Three lines on the upper stave (bottom line at 124) with 10 rows of extra extent, one line
    // on the lower (at 200) with 6: (124 + 10 + 200 - 6) / 2.
    for (int s = 0; s < f.traces[0].nSamples; ++s) {
        f.traces[0].aSample[s].nLines = 3;
        f.traces[0].aSample[s].nTag = 10;
        f.traces[1].aSample[s].nLines = 1;
        f.traces[1].aSample[s].nTag = 6;
    }
    EXPECT_EQ(f.located.GetGapMiddleY(0, 300), 164);
    // Four lines or more: the extent is not counted.
    for (int s = 0; s < f.traces[0].nSamples; ++s)
        f.traces[0].aSample[s].nLines = 4;
    EXPECT_EQ(f.located.GetGapMiddleY(0, 300), (136 + 200 - 6) / 2);

    EXPECT_EQ(ThrownIndex<CLocExc_BadNumStave>([&] { f.located.GetStaveStem(2, 0); }), 2);
    EXPECT_EQ(ThrownIndex<CLocExc_BadNumStave>([&] { f.located.GetStaveStem(-1, 0); }), -1);
    EXPECT_THROW(f.located.GetStaveStem(0, 100000), CLocExc_BadNumStem);

    LocSetFixture gap(test::TestPage(600, 400), { 100 });
    // The stave count ends at the first empty slot: stave 0 is the last, stave 1 missing.
    gap.located.GetOrCreateStave(2);
    EXPECT_EQ(gap.located.GetGapMiddleY(0, 300), 399);
    EXPECT_EQ(ThrownIndex<CLocExc_BadNumStave>([&] { gap.located.GetGapMiddleY(1, 300); }), 1);

    // A stave without its staff trace has no position to be near.
    LocSetFixture bare(test::TestPage(600, 400), { 100 });
    bare.located.GetOrCreateStave(1);
    EXPECT_THROW(bare.located.FindNearestStave(CRect(0, 300, 10, 310)), CLocExc_BadStaveParamsCut);
}

TEST(LocPageQueries, ClippingAndInPageTests)
{
    LocSetFixture f(test::TestPage(600, 400), {});
    const struct
    {
        TRectXYWH in;
        TRectXYWH clipped;
        bool inPage;
    } cases[] = {
        { { 700, 10, 50, 50 }, { 0, 0, 0, 0 }, false }, // wholly right of the page
        { { -10, 10, 50, 50 }, { 0, 10, 50, 50 }, false }, // the width is kept for a negative x
        { { 590, 390, 20, 20 }, { 590, 390, 10, 10 }, false },
        { { 590, 0, 10, 400 }, { 590, 0, 10, 400 }, true }, // ends on the last column and row
        { { 591, 0, 10, 10 }, { 591, 0, 9, 10 }, false }, // one column further
        { { 5, 5, 0, 5 }, { 0, 0, 0, 0 }, false },
    };
    for (const auto& c : cases) {
        TRectXYWH r = c.in;
        f.located.ClipRect(r);
        EXPECT_EQ(r.x, c.clipped.x) << c.in.x << "," << c.in.y;
        EXPECT_EQ(r.y, c.clipped.y);
        EXPECT_EQ(r.width, c.clipped.width) << c.in.x;
        EXPECT_EQ(r.height, c.clipped.height);
        EXPECT_EQ(f.located.IsRectInPage(c.in), c.inPage) << c.in.x;
    }
    CRect r(-5, -5, 700, 500);
    f.located.ClipCRect(r);
    EXPECT_EQ(r, CRect(0, 0, 600, 400));
    r = CRect(650, 10, 700, 20);
    f.located.ClipCRect(r);
    EXPECT_EQ(r, CRect(0, 0, 0, 0));
}

TEST(LocPageQueries, LocatedSymbolsMeetingARectangle)
{
    LocSetFixture f(test::TestPage(600, 400), {});
    const CRect place(100, 100, 120, 110);
    f.located.Dynamic(LOCMGR_DYN_FP).Add(0, place, 0);
    EXPECT_FALSE(f.located.OverlapsPedalOrDynamic(place)); // an fp keeps nothing away
    f.located.Dynamic(LOCMGR_DYN_SFZ).Add(0, place, 0);
    EXPECT_TRUE(f.located.OverlapsPedalOrDynamic(place));
    EXPECT_TRUE(f.located.OverlapsPedalOrDynamic(CRect(120, 110, 130, 120))); // touching counts

    f.located.m_mgrClef.Add(0, CRect(60, 100, 80, 150), 1);
    CRect clef(79, 140, 90, 160);
    EXPECT_TRUE(f.located.SnapToClef(clef));
    EXPECT_EQ(clef, CRect(60, 100, 80, 150));
    CRect away(82, 140, 90, 160);
    EXPECT_FALSE(f.located.SnapToClef(away));
    EXPECT_FALSE(f.located.SnapToTimeSign(clef));

    // A guitar item 60 rows high reaches 10 rows higher for the snap.
    f.located.m_mgrGuitar.Add(0, CRect(200, 100, 240, 160), 0);
    CRect above(210, 80, 220, 90);
    EXPECT_TRUE(f.located.SnapToGuitarItem(above));
    CRect higher(210, 80, 220, 89);
    EXPECT_FALSE(f.located.SnapToGuitarItem(higher));

    f.located.m_mgrLongPedal.AddWithList(0, CRect(300, 300, 400, 310), {});
    EXPECT_TRUE(f.located.OverlapsLongPedal(CRect(390, 305, 420, 320)));
    EXPECT_FALSE(f.located.OverlapsLongPedal(CRect(400, 305, 420, 320))); // touching is no overlap

    // Beams by the rectangle their end points span; narrow ones skipped when asked.
    TLocBeam beam;
    beam.m_start = CPoint(300, 120);
    beam.m_end = CPoint(340, 100);
    f.located.m_mgrBeam.Add(beam);
    CRect stem(338, 118, 342, 180);
    EXPECT_TRUE(f.located.FindBeamAtRect(stem, 0));
    EXPECT_EQ(stem, CRect(300, 100, 340, 120));
    stem = CRect(338, 118, 342, 180);
    EXPECT_FALSE(f.located.FindBeamAtRect(stem, 41));
    stem = CRect(341, 121, 342, 180);
    EXPECT_FALSE(f.located.FindBeamAtRect(stem, 0));

    EXPECT_THROW(f.located.m_mgrClef.GetAt(1), CLocExc_BadNum);
    f.located.Reset();
    EXPECT_EQ(f.located.m_mgrClef.GetCount(), 0);
}

// Reset empties every manager and frees the staves, their slots and beam pairs, but keeps the nets;
// a second reset, or one on a page without staves, finds nothing to do.
TEST(LocPageReset, EmptiesTheSetForTheNextPage)
{
    LocSetFixture f(test::TestPage(600, 400), { 100, 200 });
    prodigy::Prodigy nets;
    f.located.SetNets(&nets);
    const CRect place(100, 100, 120, 110);
    std::vector<CLocMgr*> managers = { &f.located.m_mgrTrash, &f.located.m_mgrGuitar,
        &f.located.m_mgrGuitarChord, &f.located.m_mgrText, &f.located.m_mgrClef, &f.located.m_mgrKeySign,
        &f.located.m_mgrTimeSign, &f.located.m_mgrRest, &f.located.m_mgrBarline, &f.located.m_mgrJumps,
        &f.located.m_mgrMultiRest, &f.located.m_mgrGraceNotes, &f.located.m_mgrOssia,
        &f.located.m_mgrMeasureRepeat, &f.located.m_mgrTrill, &f.located.m_mgrFingering,
        &f.located.m_mgrLongPedal, &f.located.m_mgrPedalPed, &f.located.m_mgrPedalStar };
    for (int kind = LOCMGR_DYN_PPPP; kind <= LOCMGR_DYN_SFZ; ++kind)
        managers.push_back(&f.located.Dynamic(kind));
    for (CLocMgr* pMgr : managers)
        pMgr->Add(0, place, 1);
    TLocBeam beam;
    beam.m_start = CPoint(300, 120);
    beam.m_end = CPoint(340, 100);
    f.located.m_mgrBeam.Add(beam);
    f.located.GetStaveBeamPair(1)[0] = 7;
    f.located.m_locatedObjects.emplace_back();
    ASSERT_EQ(f.located.GetStaveCount(), 2);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        f.located.Reset();
        for (CLocMgr* pMgr : managers)
            EXPECT_EQ(pMgr->GetCount(), 0);
        EXPECT_EQ(f.located.m_mgrBeam.GetCount(), 0);
        EXPECT_TRUE(f.located.m_locatedObjects.empty());
        EXPECT_EQ(f.located.GetStaveCount(), 0);
        for (int n = 0; n < 64; ++n) {
            EXPECT_EQ(f.located.GetStave(n), nullptr) << n;
            EXPECT_EQ(f.located.GetStaveBeamPair(n)[0], 1) << n;
            EXPECT_EQ(f.located.GetStaveBeamPair(n)[1], 1) << n;
        }
        EXPECT_EQ(f.located.GetSnapshot(), nullptr);
        EXPECT_EQ(f.located.GetNets(), &nets);
    }

    LocSetFixture bare(test::TestPage(200, 100), {});
    bare.located.Reset();
    EXPECT_EQ(bare.located.GetStaveCount(), 0);
}

// A text engine that holds the words it is given.
class WordsOcr : public DummyOcr
{
public:
    explicit WordsOcr(const std::vector<CRect>& words)
    {
        for (const CRect& rect : words) {
            TOcrSymbol word;
            word.Rect = rect;
            m_results.words.push_back(word);
        }
    }
};

// A rectangle is a word's when they share 40 % of either's area, unless most of the rectangle
// lies on the nearest staff, where words of the page text do not stand.
TEST(LocPageQueries, RectanglesOnTextWords)
{
    CRecogPage owner;
    LocSetFixture f(test::TestPage(600, 400), { 100 }, &owner); // lines at rows 100 .. 148
    EXPECT_FALSE(f.located.OverlapsOcrWord(TRectXYWH { 300, 20, 20, 20 })); // no engine
    owner.m_pOcr = new WordsOcr({ CRect(300, 20, 340, 40), CRect(300, 140, 340, 160) });
    const struct
    {
        TRectXYWH rect;
        bool word;
    } cases[] = {
        { { 330, 20, 10, 20 }, true }, // wholly inside a word
        { { 284, 20, 16, 20 }, false }, // left of it, touching
        { { 260, 20, 56, 20 }, true }, // 16 columns: 40 % of the word
        { { 260, 20, 55, 20 }, false }, // 15 columns: 37.5 % of the word, 27 % of itself
        { { 310, 144, 10, 10 }, true }, // rows 144 .. 153: half on the staff
        { { 310, 143, 10, 10 }, false }, // rows 143 .. 152: 60 %, the bottom line counted
        { { 100, 300, 20, 20 }, false }, // far from every word
    };
    for (const auto& c : cases)
        EXPECT_EQ(f.located.OverlapsOcrWord(c.rect), c.word)
            << c.rect.x << " " << c.rect.y << " " << c.rect.width;
}

// A text engine that answers every read with the scripted words (separated by blanks, each a
// word box further right) and counts the reads.
class ScriptedOcr : public DummyOcr
{
public:
    explicit ScriptedOcr(std::string text, int* pReads)
        : m_text(std::move(text))
        , m_pReads(pReads)
    {
    }
    void ReadRect(const CRect& rect) override
    {
        ++*m_pReads;
        m_results.words.clear();
        std::istringstream stream(m_text);
        std::vector<std::string> texts { std::istream_iterator<std::string>(stream), {} };
        if (texts.empty())
            texts.emplace_back();
        int left = rect.left + 4;
        for (const std::string& text : texts) {
            TOcrSymbol word;
            word.Rect = CRect(left, rect.top + 3, left + 20, rect.bottom - 3);
            word.Recognized = CString(text.c_str());
            m_results.words.push_back(word);
            left += 24;
        }
    }

private:
    std::string m_text;
    int* m_pReads;
};

// The dashes of an octave line at rows y .. y + 2 from x0, ended by a stroke down (hookDown) or
// up from the last dash, or by nothing.
void DrawOctaveChain(test::TestPage& page, int x0, int y, int dashes, int hook)
{
    page.FillRect(x0 - 40, y - 10, x0 - 22, y + 4); // the text, taller than a component
    int x = x0;
    for (int i = 0; i < dashes; ++i, x += 14)
        page.FillRect(x, y, x + 6, y + 3);
    if (hook > 0)
        page.FillRect(x - 6, y + 4, x - 4, y + 24);
    else if (hook < 0)
        page.FillRect(x - 6, y - 22, x - 4, y - 1);
}

struct OctaveRun
{
    std::vector<TOctaveMark> marks;
    int reads = 0;
};

OctaveRun RunOctaveFinder(const test::TestPage& page, const std::vector<int>& staffTops,
    const std::string& text, CProgressInterface* pProgress = nullptr)
{
    OctaveRun run;
    CRecogPage owner;
    owner.m_pOcr = new ScriptedOcr(text, &run.reads);
    LocSetFixture f(page, staffTops, &owner);
    f.located.LocateText(int(staffTops.size()), pProgress);
    run.marks = f.located.m_octaveFinder.GetMarks();
    return run;
}

TEST(OctaveFinder, ChainsReadAsOctaveTextsBecomeMarksOnTheirSide)
{
    // One staff with its top line at 200 (bottom line 248, height 48).
    const struct
    {
        int y;
        int hook;
        const char* text;
        int marks;
        int side;
    } cases[] = {
        { 150, +1, "8va", 1, +1 }, // above, hook down
        { 150, +1, "gva", 1, +1 }, { 150, +1, "va", 0, 0 },
        { 150, +1, "- 8va", 1, +1 }, // the first word that begins as an octave text counts
        { 150, +1, "v a", 0, 0 }, { 150, 0, "8va", 1, 0 }, // no hook: the side stays open
        { 280, +1, "8vb", 0, 0 }, // hook down below the staff: dropped
        { 280, -1, "8vb", 1, -1 }, { 150, -1, "8va", 0, 0 }, // hook up above the staff: dropped
    };
    for (const auto& c : cases) {
        test::TestPage page(600, 400);
        page.DrawStaff(50, 550, 200, 12, 2);
        DrawOctaveChain(page, 120, c.y, 12, c.hook);
        const OctaveRun run = RunOctaveFinder(page, { 200 }, c.text);
        EXPECT_EQ(run.reads, 1) << c.y << c.text;
        ASSERT_EQ(int(run.marks.size()), c.marks) << c.y << " " << c.text << " " << c.hook;
        if (c.marks) {
            EXPECT_EQ(run.marks[0].nSide, c.side);
            EXPECT_EQ(run.marks[0].nStave, 0);
            EXPECT_EQ(int(run.marks[0].components.size()), 12);
            // The mark ends one spacing before the last dash's right edge.
            EXPECT_EQ(run.marks[0].rect.right, 120 + 11 * 14 + 6 - 12);
        }
    }
}

// A text engine that reads an octave text only where one is engraved.
class EngravedOctaveOcr : public DummyOcr
{
public:
    EngravedOctaveOcr(std::vector<CRect> texts, int* pReads)
        : m_texts(std::move(texts))
        , m_pReads(pReads)
    {
    }
    void ReadRect(const CRect& rect) override
    {
        ++*m_pReads;
        m_results.words.clear();
        for (const CRect& text : m_texts) {
            CRect common;
            if (!common.IntersectRect(&rect, &text))
                continue;
            TOcrSymbol word;
            word.Rect = common;
            word.Recognized = CString("8va");
            m_results.words.push_back(word);
        }
    }

private:
    std::vector<CRect> m_texts;
    int* m_pReads;
};

TEST(OctaveFinder, EngravedLinesAboveAndBelowTheirStaves)
{
    // The engraved page's octave lines: 8va over the second system's melody (staff 2) and 8vb
    // under the third's (staff 4). The engine reads "8va" wherever an engraved line starts, so
    // the test shows how the finder chains and places the engraved dashes: one mark per line,
    // along its dashes. The engraved hooks are half a space long, shorter than the two thirds
    // of a space the hook test asks for, so the sides stay open and a mark goes to the staff it
    // lies nearer (reported, not asserted).
    test::TEngravedTruth truth;
    ASSERT_TRUE(truth.Load(test::testDataPath("analysis/tests/data/engraved/jumps.truth").toStdString()));
    const std::vector<const test::TTruthItem*> lines = truth.OfKind("ottava");
    ASSERT_EQ(lines.size(), 2u);
    std::vector<CRect> texts;
    for (const test::TTruthItem* line : lines) {
        const CRect& box = line->box;
        texts.emplace_back(box.left, box.top, box.left + box.Height(), box.bottom); // its text
    }
    auto run = test::RunBarPass(
        test::LoadTestBitmap(test::testDataPath("analysis/tests/data/engraved/jumps.tif").toStdString()));
    CRecogPage& page = run->Page();
    int reads = 0;
    page.m_pOcr = new EngravedOctaveOcr(texts, &reads);
    const TStaffParamTable& table = *page.m_pStaffParams;
    ASSERT_EQ(table.StaffCount(), 8);
    for (int i = 0; i < table.StaffCount(); ++i) {
        int filled = 0;
        int hollow = 0;
        HeadWidthSeeds(table.aStaff[i], filled, hollow);
        page.m_locPage.GetOrCreateStave(i)->Params().Setup(
            &table.aStaff[i], &page.m_bitmapInfo, filled, hollow, 0);
    }
    page.m_locPage.LocateText(table.StaffCount());
    const std::vector<TOctaveMark>& marks = page.m_locPage.m_octaveFinder.GetMarks();
    EXPECT_GT(reads, 0);
    ASSERT_EQ(marks.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        const TOctaveMark& mark = marks[k];
        const CRect& box = lines[k]->box;
        std::printf(
            "[ octave   ] jumps line %d: mark on staff %d, side %d\n", int(k), mark.nStave, mark.nSide);
        CRect common;
        EXPECT_TRUE(common.IntersectRect(&mark.rect, &box)) << k;
        // The mark runs along the dashes to about a space before the hook.
        EXPECT_GT(mark.rect.right, box.right - 3 * table.aStaff[0].nSpacing) << k;
    }
}

// A staff a step: cancelled, the scan ends after the staff it is on, and the marks found so far are
// resolved and kept. Staves at 100 and 260; a line with its hook down above each.
TEST(OctaveFinder, ACancelKeepsTheMarksFoundSoFar)
{
    test::TestPage page(600, 400);
    page.DrawStaff(50, 550, 100, 12, 2);
    page.DrawStaff(50, 550, 260, 12, 2);
    DrawOctaveChain(page, 120, 50, 12, +1);
    DrawOctaveChain(page, 120, 215, 12, +1);
    for (const bool bCancel : { false, true }) {
        CProgressInterface progress;
        if (bCancel)
            progress.Cancel();
        const OctaveRun run = RunOctaveFinder(page, { 100, 260 }, "8va", &progress);
        EXPECT_EQ(progress.GetLevelDepth(), 0u) << bCancel;
        // The lower line is also seen from below the upper staff, where its hook drops it.
        ASSERT_EQ(run.marks.size(), bCancel ? 1u : 2u) << bCancel;
        EXPECT_EQ(run.marks[0].nStave, 0);
        if (!bCancel) {
            EXPECT_EQ(run.marks[1].nStave, 1);
        }
    }
}

TEST(OctaveFinder, SingleBlobsAndRegionLimitsNeverReachTheEngine)
{
    // The region above the first staff (top line 200, height 48) starts at row 104; a component
    // must not touch its first row.
    const struct
    {
        int y;
        int dashes;
        int reads;
    } cases[] = { { 106, 5, 1 }, { 104, 5, 0 }, { 96, 5, 0 }, { 150, 1, 0 } };
    for (const auto& c : cases) {
        test::TestPage page(600, 400);
        page.DrawStaff(50, 550, 200, 12, 2);
        int x = 120;
        for (int i = 0; i < c.dashes; ++i, x += 14)
            page.FillRect(x, c.y, x + 6, c.y + 3);
        EXPECT_EQ(RunOctaveFinder(page, { 200 }, "8va").reads, c.reads) << c.y;
    }
}

TEST(OctaveFinder, OfTwoOverlappingMarksTheNearerSurvives)
{
    // Staves at 100 and 260: a chain without hook at row 230 is seen from both and is nearer to
    // the lower one. The text engine reads its opening once for both.
    test::TestPage page(600, 400);
    page.DrawStaff(50, 550, 100, 12, 2);
    page.DrawStaff(50, 550, 260, 12, 2);
    DrawOctaveChain(page, 120, 230, 8, 0);
    const OctaveRun run = RunOctaveFinder(page, { 100, 260 }, "8");
    EXPECT_EQ(run.reads, 1);
    ASSERT_EQ(run.marks.size(), 1u);
    EXPECT_EQ(run.marks[0].nStave, 1);
}

TEST(OctaveFinder, EngravedFigureEightStartsAFineDottedLine)
{
    // Engravers draw the octave line as a bold "8" followed by dots one pixel high; the text
    // engine cannot read the figure, so its two stacked holes mark it after the engine has read
    // nothing. One staff, top line 200.
    // A fermata over the line's end outweighs its hook; the line leaving the figure's top still
    // puts the mark above the staff.
    enum Figure { kEight, kZero, kSideBySide, kNone };
    const struct
    {
        Figure figure;
        bool fermata;
        int marks;
    } cases[] = { { kEight, false, 1 }, { kEight, true, 1 }, { kZero, false, 0 }, { kSideBySide, false, 0 },
        { kNone, false, 0 } };
    for (const auto& c : cases) {
        test::TestPage page(600, 400);
        page.DrawStaff(50, 550, 200, 12, 2);
        if (c.figure != kNone) {
            page.FillRect(90, 140, 104, 162);
            if (c.figure == kEight) {
                page.FillRect(93, 143, 101, 149, false);
                page.FillRect(93, 153, 101, 159, false);
            } else if (c.figure == kZero) {
                page.FillRect(93, 143, 101, 159, false);
            } else {
                page.FillRect(93, 143, 96, 159, false);
                page.FillRect(98, 143, 101, 159, false);
            }
        }
        int x = 108;
        for (int i = 0; i < 30; ++i, x += 8)
            page.FillRect(x, 141, x + 4, 142);
        page.FillRect(x - 5, 141, x - 4, 152); // the hook down
        if (c.fermata)
            page.FillRect(x - 14, 112, x + 4, 138);
        const OctaveRun run = RunOctaveFinder(page, { 200 }, "");
        ASSERT_EQ(int(run.marks.size()), c.marks) << c.figure;
        if (c.marks) {
            EXPECT_EQ(run.reads, 1); // the text engine reads nothing there; the figure settles it
            EXPECT_EQ(run.marks[0].nStave, 0);
            EXPECT_EQ(run.marks[0].nSide, +1) << c.fermata;
            EXPECT_EQ(run.marks[0].rect.left, 90);
            EXPECT_GT(run.marks[0].rect.right, x - 30);
            // When the engine reads the figure, its word makes the mark, boxed by the figure;
            // the line leaving the figure's top still gives the side over the fermata.
            const OctaveRun read = RunOctaveFinder(page, { 200 }, "8va");
            ASSERT_EQ(read.marks.size(), 1u) << c.fermata;
            EXPECT_EQ(read.reads, 1);
            EXPECT_EQ(read.marks[0].nSide, +1) << c.fermata;
            EXPECT_EQ(read.marks[0].rect, run.marks[0].rect);
        }
    }
}

// A builder that records what the location set hands over.
class TransferRecorder : public CPageScoreBuilder
{
public:
    void TransferLocated(int nKind, int /*nPart*/) override { kinds.push_back(nKind); }
    bool SetCursorToStaff(int /*c*/, int n) override
    {
        staff = n;
        return true;
    }
    CAll8ChunkData* AddOctaveLine(int /*nCursor*/, const CRect& rect) override
    {
        octaves.emplace_back(staff, rect);
        return nullptr;
    }
    // The arpeggio candidates ask for the systems first: the managers handed over before.
    int GetSystemCount() const override
    {
        systemQueries.push_back(kinds.empty() ? -1 : kinds.back());
        return 0;
    }
    std::vector<int> kinds;
    std::vector<std::pair<int, CRect>> octaves;
    mutable std::vector<int> systemQueries;
    int staff = -1;
};

// One staff with an octave mark "8va" above it, located by the page's text pass.
struct OctaveMarkPage
{
    static test::TestPage Drawn()
    {
        test::TestPage page(600, 400);
        page.DrawStaff(50, 550, 200, 12, 2);
        DrawOctaveChain(page, 120, 150, 6, +1);
        return page;
    }
    // The owner reads every word of the page as "8va".
    static CRecogPage* Reading8va(CRecogPage* pOwner, int* pReads)
    {
        pOwner->m_pOcr = new ScriptedOcr("8va", pReads);
        return pOwner;
    }
    explicit OctaveMarkPage(CRecogPage* pOwner)
        : page(Drawn())
        , f(page, { 200 }, Reading8va(pOwner, &reads))
    {
        f.located.LocateText(1);
    }

    int reads = 0;
    test::TestPage page;
    LocSetFixture f;
};

TEST(LocPagePasses, TransferToScoreCallsTheManagersInTheFixedOrder)
{
    CRecogPage owner;
    OctaveMarkPage marked(&owner);
    LocSetFixture& f = marked.f;
    f.located.m_arpeggios.AddSegment(CRect(300, 180, 304, 260), 0);
    TransferRecorder builder;
    f.located.TransferToScore(builder, 0);
    // The arpeggio candidates go over after the rests, beside the chords the stems made.
    EXPECT_NE(std::find(builder.systemQueries.begin(), builder.systemQueries.end(), LOCMGR_REST),
        builder.systemQueries.end());
    const std::vector<int> expected = { LOCMGR_BARLINE, LOCMGR_KEYSIGN, LOCMGR_TIMESIGN, LOCMGR_CLEF,
        LOCMGR_BEAM, LOCMGR_STEMS, LOCMGR_REST, LOCMGR_STEM_BEAM_PART, LOCMGR_PEDAL_PED, LOCMGR_PEDAL_STAR,
        LOCMGR_DYN_PP, LOCMGR_DYN_P, LOCMGR_DYN_MP, LOCMGR_DYN_FP, LOCMGR_DYN_MF, LOCMGR_DYN_F, LOCMGR_DYN_FF,
        LOCMGR_DYN_SF, LOCMGR_DYN_SFZ, LOCMGR_ARC_DETECTOR, LOCMGR_JUMPS, LOCMGR_MULTIREST,
        LOCMGR_GRACE_NOTES, LOCMGR_MEASURE_REPEAT, LOCMGR_LONG_PEDAL, LOCMGR_OCTAVE_LINES, LOCMGR_TRILL,
        LOCMGR_FINGERING };
    EXPECT_EQ(builder.kinds, expected);
    ASSERT_EQ(builder.octaves.size(), 1u);
    EXPECT_EQ(builder.octaves[0].first, 0);
    EXPECT_TRUE(f.located.OverlapsText(builder.octaves[0].second));
    EXPECT_FALSE(f.located.OverlapsText(CRect(0, 300, 10, 310)));
}

// The "8" of an octave mark read as a bracket's number is no tuplet: a tuplet of 8 whose number
// lies on the located mark is not accepted, one of 5 there is, and so is an 8 elsewhere.
TEST(LocPagePasses, ATupletEightOnAnOctaveMarkIsNotAccepted)
{
    const struct
    {
        int number;
        bool bOnMark;
        bool bAccepted;
    } cases[] = { { 8, true, false }, { 5, true, true }, { 8, false, true } };
    for (const auto& c : cases) {
        CRecogPage owner;
        OctaveMarkPage marked(&owner);
        LocSetFixture& f = marked.f;
        TransferRecorder builder;
        f.located.TransferToScore(builder, 0);
        ASSERT_EQ(builder.octaves.size(), 1u);
        const CRect mark = builder.octaves[0].second;
        auto* pTuplet = new CTuplet(nullptr, &f.located);
        pTuplet->SetLeftPart(CRect(300, 160, 320, 170));
        pTuplet->SetRightPart(CRect(400, 160, 420, 170));
        pTuplet->SetKind(CTuplet::KIND_BRACKET);
        pTuplet->SetNumber(c.number);
        pTuplet->SetNumberRect(c.bOnMark ? mark : CRect(350, 150, 360, 165));
        CCurveDetector& d = f.located.GetCurveDetector();
        const int i = d.AppendTuplet(pTuplet);
        EXPECT_EQ(d.IsTupletAccepted(i), c.bAccepted) << c.number << " " << c.bOnMark;
    }
}

// A number between two staves read over a beam of each belongs to the nearer beam, and to the
// earlier tuplet at equal distances; numbers apart leave both tuplets standing.
TEST(LocPagePasses, ANumberReadOverBeamsOfTwoStavesBelongsToTheNearerBeam)
{
    const struct
    {
        const char* name;
        int upperBeamTop; // the upper stave's beam, thickness 5, ends above the number
        int lowerBeamTop; // the lower stave's beam starts below it
        int lowerNumberLeft;
        bool bUpperAccepted;
        bool bLowerAccepted;
    } cases[] = {
        { "nearer the upper beam", 155, 190, 300, true, false },
        { "nearer the lower beam", 150, 183, 300, false, true },
        { "as near to either", 155, 185, 300, true, false },
        { "two numbers apart", 155, 190, 420, true, true },
    };
    test::TestPage page(600, 400);
    page.DrawStaff(50, 550, 100, 12, 2);
    page.DrawStaff(50, 550, 200, 12, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocSetFixture f(page, { 100, 200 });
        CCurveDetector& d = f.located.GetCurveDetector();
        const auto add = [&](int stave, int beamTop, int numberLeft) {
            auto* pTuplet = new CTuplet(nullptr, &f.located);
            pTuplet->SetLeftPart(CRect(numberLeft - 60, 165, numberLeft - 5, 180));
            pTuplet->SetRightPart(CRect(numberLeft + 15, 165, numberLeft + 70, 180));
            pTuplet->SetKind(CTuplet::KIND_BEAM);
            pTuplet->SetStave(stave);
            pTuplet->SetNumber(3);
            pTuplet->SetNumberRect(CRect(numberLeft, 165, numberLeft + 10, 180));
            pTuplet->SetBeamLine(CPoint(numberLeft - 60, beamTop), CPoint(numberLeft + 70, beamTop), 5);
            return d.AppendTuplet(pTuplet);
        };
        const int upper = add(0, c.upperBeamTop, 300);
        const int lower = add(1, c.lowerBeamTop, c.lowerNumberLeft);
        EXPECT_EQ(d.IsTupletAccepted(upper), c.bUpperAccepted);
        EXPECT_EQ(d.IsTupletAccepted(lower), c.bLowerAccepted);
    }
}

// A staff trace the stave cannot take (a line spacing under 2) is left out without ending the
// pipeline's staff loop; the end of a page empties the set and lets go of the page's score
// builder.
TEST(LocPagePasses, UnusableStaffTraceIsSkippedAndClearEmptiesTheSet)
{
    test::TestPage page(600, 400);
    page.DrawStaff(50, 550, 200, 12, 2);
    LocSetFixture f(page, { 100 });
    const TStaffTrace second = test::MakeStaffTrace(200, 12, 50, 550);
    const int profile = f.located.SetupStave(1, second);
    EXPECT_GT(profile, 0);
    TStaffTrace squeezed = second;
    squeezed.nSpacing = 1;
    EXPECT_NO_THROW(f.located.SetStaveParams(1, squeezed, &f.encoded.info, 12, 13, profile));
    f.located.SetStaveParams(1, second, &f.encoded.info, 12, 13, profile);
    ASSERT_EQ(f.located.GetStaveCount(), 2);
    EXPECT_EQ(f.located.GetStave(1)->Params().trace, &second);

    TransferRecorder builder;
    f.located.SetScoreBuilder(&builder);
    f.located.SetThinStemPage(true);
    f.located.Clear();
    EXPECT_EQ(f.located.GetStaveCount(), 0);
    EXPECT_EQ(f.located.GetScoreBuilder(), nullptr);
    EXPECT_EQ(f.located.GetNets(), nullptr);
    EXPECT_FALSE(f.located.IsThinStemPage());
}

TEST(LocPagePasses, LateStaffNeedsFiveEvenlySpacedLines)
{
    const struct
    {
        std::vector<int> gaps;
        int added;
    } cases[] = {
        { { 12, 12, 12 }, 0 }, // four lines
        { { 12, 12, 12, 12 }, 1 }, { { 10, 12, 12, 14 }, 1 }, // each step within a fifth
        { { 12, 12, 12, 15 }, 0 }, // the last gap grows by a quarter
    };
    for (const auto& c : cases) {
        test::TestPage page(600, 400);
        int y = 100;
        page.HLine(100, 400, y, 2);
        for (int gap : c.gaps) {
            y += gap;
            page.HLine(100, 400, y, 2);
        }
        LocSetFixture f(page, {});
        TStaffParamTable table {};
        table.nStaves = 1;
        std::vector<std::int16_t> profile(400);
        int right = -1;
        // Narrower than the lines: the staff grows to the blank columns beside them.
        const TShortRect rect { 150, 80, 350, 200 };
        EXPECT_EQ(f.located.FindLateStaff(rect, 12, profile.data(), 0, right, table, false), c.added)
            << c.gaps.size();
        EXPECT_EQ(table.nStaves, 1 + c.added);
        if (c.added) {
            const TStaffTrace& trace = table.aStaff[1];
            EXPECT_EQ(trace.bFoundLate, 1);
            EXPECT_EQ(trace.nLeftFlags & STAFF_JOINED_PREVIOUS, STAFF_JOINED_PREVIOUS);
            EXPECT_EQ(trace.nFirstX, 100);
            EXPECT_EQ(right, 399);
            EXPECT_EQ(trace.nSamples, 2);
            EXPECT_EQ(trace.aSample[1].anY[4], y);
            EXPECT_EQ(trace.nSpacing, c.gaps.back());
        }
    }
}

TEST(LocPagePasses, InsertedLateStaffJoinsItsNeighbour)
{
    test::TestPage page(600, 400);
    page.DrawStaff(100, 400, 100, 12, 2);
    for (int nextFlags : { 0, int(STAFF_JOINED_PREVIOUS) }) {
        LocSetFixture f(page, {});
        TStaffParamTable table {};
        table.nStaves = 2;
        table.aStaff[1].nLeftFlags = nextFlags;
        table.aStaff[1].nFirstX = 77;
        std::vector<std::int16_t> profile(400);
        int right = 0;
        ASSERT_EQ(f.located.FindLateStaff(
                      TShortRect { 80, 80, 420, 200 }, 12, profile.data(), 1, right, table, true),
            1);
        EXPECT_EQ(table.nStaves, 3);
        EXPECT_EQ(table.aStaff[2].nFirstX, 77); // moved down by one
        EXPECT_EQ(table.aStaff[1].nLeftFlags & (STAFF_JOINED_NEXT | STAFF_JOINED_PREVIOUS),
            nextFlags ? STAFF_JOINED_NEXT | STAFF_JOINED_PREVIOUS : STAFF_JOINED_NEXT);
        EXPECT_EQ(table.aStaff[2].nLeftFlags & STAFF_JOINED_PREVIOUS, STAFF_JOINED_PREVIOUS);
    }
}

} // namespace
} // namespace qm
