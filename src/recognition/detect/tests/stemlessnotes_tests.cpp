// Lines outside a staff, the stemless-note collector and the whole-note finder on drawn staves.
#include "recognition/detect/ledgerlines.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/notetracer.h"
#include "recognition/detect/stemlessnotes.h"
#include "recognition/detect/tests/wholenotetestutil.h"
#include "recognition/detect/wholenotefinder.h"

#include "recognition/analysis/stafftables.h"
#include "recognition/locate/freesymbollocator.h"
#include "recognition/run/recogpage.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace qm {
namespace {

using test::WholeNoteStave;
constexpr int S = WholeNoteStave::S;

int LedgerRow(int k) // k-th ledger line above (negative: below) the staff
{
    return k > 0 ? WholeNoteStave::LineRow(0) - k * S : WholeNoteStave::LineRow(4) - k * S;
}

TEST(LinesOutsideStaff, LedgerLinesFollowedOutwardAndClustered)
{
    WholeNoteStave f;
    f.page.FillRect(400, LedgerRow(1), 450, LedgerRow(1) + 2);
    f.page.FillRect(400, LedgerRow(2), 450, LedgerRow(2) + 2);
    f.page.FillRect(400, LedgerRow(2) + 7, 450, LedgerRow(2) + 9); // too near the line before
    f.page.FillRect(600, LedgerRow(-1), 650, LedgerRow(-1) + 2);
    f.page.FillRect(100, 100, 114, 110); // 14 of every 20 columns: strips exactly 70 percent ink
    f.page.FillRect(200, 100, 215, 104); // 15 of 20 in four rows
    f.Run();
    std::vector<TLedgerGroup> above;
    FindLinesOutsideStaff(f.Located(), 380, 470, true, f.Params(), above);
    ASSERT_EQ(above.size(), 1u);
    ASSERT_EQ(above[0].size(), 2u);
    EXPECT_NEAR(above[0][0].y, LedgerRow(1), 1);
    EXPECT_NEAR(above[0][1].y, LedgerRow(2), 1);
    EXPECT_EQ(above[0][0].height, 1);

    std::vector<TLedgerGroup> below;
    FindLinesOutsideStaff(f.Located(), 380, 700, false, f.Params(), below);
    ASSERT_EQ(below.size(), 1u);
    EXPECT_NEAR(below[0][0].x, 600, 10); // whole windows of 1.5 spacings

    // Fewer columns than a window: nothing.
    std::vector<TLedgerGroup> none;
    FindLinesOutsideStaff(f.Located(), 400, 400 + S, true, f.Params(), none);
    EXPECT_TRUE(none.empty());

    // Strips at 70 percent ink or less are not solid.
    int row = -1;
    const TRectXYWH empty = ScanSolidRows(*f.Located().GetRleImage(), { 100, 100, 20, 10 }, row);
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.height, 0);
    EXPECT_EQ(row, 0);
    // At 75 percent the three strips within the four rows are, their union and mean top row.
    const TRectXYWH solid = ScanSolidRows(*f.Located().GetRleImage(), { 200, 100, 20, 10 }, row);
    EXPECT_EQ(solid.x, 200);
    EXPECT_EQ(solid.y, 100);
    EXPECT_EQ(solid.width, 20);
    EXPECT_EQ(solid.height, 4);
    EXPECT_EQ(row, 101);
}

TEST(LinesOutsideStaff, StopAtTheNextStave)
{
    WholeNoteStave f;
    // A second staff three spacings below the first, and lines running on down to it.
    const int second = WholeNoteStave::LineRow(4) + 3 * S;
    f.page.DrawStaff(20, 880, second, S, 2);
    for (int k = 1; k <= 3; ++k)
        f.page.FillRect(400, LedgerRow(-k), 450, LedgerRow(-k) + 2);
    f.Run();
    TStaffTrace lower = test::MakeStaffTrace(second, S, 20, 880);
    f.Located().GetOrCreateStave(1)->Params().Setup(&lower, &f.run->Page().m_bitmapInfo, 26, 28, 3);
    std::vector<TLedgerGroup> below;
    FindLinesOutsideStaff(f.Located(), 380, 470, false, f.Params(), below);
    ASSERT_EQ(below.size(), 1u);
    EXPECT_EQ(below[0].size(), 2u);
}

TEST(LinesOutsideStaff, LedgerStepsAlternateLinesAndSpacesAndEndBeyondTheLast)
{
    WholeNoteStave f;
    f.Run();
    struct Case
    {
        const char* what;
        TLedgerGroup group;
        std::vector<int> rows; // of the steps, nearest the staff first
    };
    const std::vector<Case> cases = {
        { "two lines above", { { 400, LedgerRow(1), 50, 1 }, { 400, LedgerRow(2), 50, 1 } },
            { LedgerRow(1), LedgerRow(1) - S / 2, LedgerRow(2), LedgerRow(2) - (S + 1) / 2 } },
        { "one line below", { { 600, LedgerRow(-1), 40, 1 } },
            { LedgerRow(-1), LedgerRow(-1) + (S + 1) / 2 } },
        { "no line", {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<TRectXYWH> steps = BuildLedgerSteps(c.group, *f.pStave);
        ASSERT_EQ(steps.size(), c.rows.size());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].y, c.rows[i]) << "step " << i;
            EXPECT_EQ(steps[i].height, 1);
            // Each step spans the columns of the line it stands on or beyond.
            EXPECT_EQ(steps[i].x, c.group[std::min(i / 2, c.group.size() - 1)].x);
        }
    }
}

// The collector fed as the tracer feeds it.
struct Collected
{
    WholeNoteStave f;
    std::unique_ptr<TLocStemlessNotes> collector;
    void Start()
    {
        f.Run();
        collector = std::make_unique<TLocStemlessNotes>(&f.run->Page(), &f.Located());
    }
    bool Add(std::initializer_list<std::pair<CRect, int>> heads)
    {
        CNoteTracer list(nullptr);
        for (const auto& h : heads)
            list.AddCandidate(h.first, h.second);
        return collector->AddHeads(0, list);
    }
};

CRect HeadAt(int x, int position)
{
    const int y = WholeNoteStave::LineRow(0) + (136 - position) * S / 2;
    return CRect(x - 18, y - 10, x + 18, y + 11);
}

TEST(StemlessNotes, HeadsJoinNearRecordsOnceEach)
{
    Collected c;
    c.Start();
    EXPECT_FALSE(c.Add({}));
    ASSERT_TRUE(c.Add({ { HeadAt(300, 130), 130 } }));
    ASSERT_TRUE(c.Add({ { HeadAt(320, 134), 134 }, { HeadAt(320, 130), 130 } }));
    ASSERT_TRUE(c.Add({ { HeadAt(500, 137), 137 } }));
    ASSERT_EQ(c.collector->GetRecordCount(0), 2);
    EXPECT_EQ(c.collector->GetRecord(0, 0).GetNoteCount(), 2);
    EXPECT_EQ(c.collector->GetRecord(0, 1).GetNoteCount(), 1);

    // A head just above the staff: one half space out, a window for at most 2 lines, none found.
    CRect window = HeadAt(500, 137);
    EXPECT_EQ(c.collector->CountLedgerLines(137, window, 0), 0);
    EXPECT_EQ(window.bottom, int(WholeNoteStave::LineRow(0) - 0.5 * S));

    // A record takes 16 heads at most; the rest are dropped, not written past the record.
    for (int k = 0; k < 20; ++k)
        c.Add({ { HeadAt(700, 110 + k), 110 + k } });
    EXPECT_EQ(c.collector->GetRecord(0, 2).GetNoteCount(), CLocStem::kMaxNotes);
}

TEST(StemlessNotes, CommitRefinesAndInsertsByX)
{
    Collected c;
    c.Start();
    // Two heads a second apart and aligned keep the one in the space.
    c.Add({ { HeadAt(300, 131), 131 }, { HeadAt(301, 132), 132 } });
    // Over a located time signature: not inserted.
    c.Add({ { HeadAt(600, 130), 130 } });
    c.f.Located().m_mgrTimeSign.AddTracedPart(true, 0, CRect(590, 240, 640, 280), 4, 4);
    ASSERT_TRUE(c.collector->Commit());
    CLocStave* stave = c.f.Located().GetStave(0);
    ASSERT_EQ(stave->GetStemCount(), 1);
    ASSERT_EQ(stave->GetStem(0).GetNoteCount(), 1);
    EXPECT_EQ(stave->GetStem(0).GetNote(0).nPosition, 131);
}

// Heads a second apart side by side: a chord puts the lower head on the left; the lower head on
// the right is the note of a second voice and gets a record of its own.
TEST(StemlessNotes, ASecondWithTheLowerHeadRightIsTwoVoices)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> heads; // centre x, position
        std::vector<int> records; // head counts of the records, left first
    };
    const Case cases[] = {
        { "upper left, lower right", { { 300, 133 }, { 336, 132 } }, { 1, 1 } },
        { "lower left, upper right", { { 300, 132 }, { 336, 133 } }, { 2 } },
        { "aligned third", { { 300, 130 }, { 300, 132 } }, { 2 } },
        { "third with a displaced second above", { { 300, 130 }, { 300, 131 }, { 336, 132 } }, { 3 } },
        { "two voices of two heads", { { 300, 133 }, { 300, 130 }, { 336, 132 }, { 336, 128 } }, { 2, 2 } },
        { "a second either way", { { 300, 129 }, { 300, 131 }, { 336, 130 } }, { 3 } },
    };
    for (const Case& t : cases) {
        Collected c;
        c.Start();
        CNoteTracer list(nullptr);
        for (const auto& h : t.heads)
            list.AddCandidate(HeadAt(h.first, h.second), h.second);
        ASSERT_TRUE(c.collector->AddHeads(0, list)) << t.name;
        c.collector->SplitVoices(0);
        ASSERT_EQ(c.collector->GetRecordCount(0), int(t.records.size())) << t.name;
        std::vector<std::pair<int, int>> records; // left edge, head count
        for (int i = 0; i < c.collector->GetRecordCount(0); ++i)
            records.emplace_back(
                c.collector->GetRecord(0, i).m_overall.left, c.collector->GetRecord(0, i).GetNoteCount());
        std::sort(records.begin(), records.end());
        for (std::size_t i = 0; i < records.size(); ++i)
            EXPECT_EQ(records[i].second, t.records[i]) << t.name << ", record " << i;
    }
}

// Dots right of a whole note are sized by the staff space: sides up to 0.7 spacings, at most three.
TEST(StemlessNotes, DotsAreSizedByTheStaffSpaceAndCountedUpToThree)
{
    struct DotNets : test::WholeNoteNets
    {
        prodigy::SymbolData ClassifyDot(const prodigy::TRect&) override
        {
            prodigy::SymbolData d;
            d.code = 15;
            return d;
        }
    };
    struct Case
    {
        int diameter;
        int count; // dots drawn, one spacing apart
        int counted;
    };
    // Spacing 20: a side of 14 is a dot, 16 is not; a fourth dot is never counted.
    const Case cases[] = { { 12, 1, 1 }, { 14, 1, 1 }, { 16, 1, 0 }, { 8, 4, 3 } };
    for (const Case& t : cases) {
        Collected c;
        const CRect head = HeadAt(300, 131); // in the space between lines 2 and 3
        const int cy = (head.top + head.bottom) / 2;
        for (int k = 0; k < t.count; ++k) {
            const int left = head.right + 8 + k * S;
            for (int y = cy - t.diameter / 2; y < cy - t.diameter / 2 + t.diameter; ++y)
                for (int x = left; x < left + t.diameter; ++x) {
                    const double dx = x - left - (t.diameter - 1) / 2.0;
                    const double dy = y - (cy - t.diameter / 2) - (t.diameter - 1) / 2.0;
                    if (dx * dx + dy * dy <= (t.diameter / 2.0) * (t.diameter / 2.0))
                        c.f.page.Set(x, y);
                }
        }
        c.Start();
        DotNets nets;
        c.f.Located().SetNets(&nets);
        c.Add({ { head, 131 } });
        ASSERT_TRUE(c.collector->Commit()) << t.diameter;
        CLocStave* stave = c.f.Located().GetStave(0);
        ASSERT_EQ(stave->GetStemCount(), 1) << t.diameter;
        EXPECT_EQ(stave->GetStem(0).m_nDots, t.counted)
            << "side " << t.diameter << ", " << t.count << " drawn";
    }
}

TEST(StemlessNotes, AFullStaveRefusesAnInsert)
{
    Collected c;
    c.Start();
    CLocStave* stave = c.f.Located().GetStave(0);
    CLocStem filler(&c.f.Located(), true);
    for (int k = 0; k < CLocStave::kMaxStems; ++k) {
        test::SetStemRect(filler, 800 - k, 200, 802 - k, 260);
        stave->InsertStemAt(k, filler);
    }
    CLocStem record(&c.f.Located(), true);
    record.AddNote(130, HeadAt(300, 130));
    c.collector->InsertIntoStave(0, record); // dropped, no write past the stave
    EXPECT_EQ(stave->GetStemCount(), CLocStave::kMaxStems);
    // A bad stave number is an index fault, not a location failure: it reaches the caller.
    EXPECT_THROW(c.collector->InsertIntoStave(64, record), CLocExc_BadNumStave);
}

TEST(WholeNoteFinder, ChordAndLedgerNoteBecomeStemsInXOrderWithBeamsShifted)
{
    WholeNoteStave f;
    // A chord on the second and fourth lines at x 300, a whole note on the second ledger line
    // above at x 500, and two stems at x 400 and 100 joined by a beam.
    f.DrawWholeNote(300, WholeNoteStave::LineRow(1) + 1);
    f.DrawWholeNote(300, WholeNoteStave::LineRow(3) + 1);
    f.page.FillRect(470, LedgerRow(1), 530, LedgerRow(1) + 2);
    f.page.FillRect(470, LedgerRow(2), 530, LedgerRow(2) + 2);
    f.DrawWholeNote(500, LedgerRow(2) + 1);
    f.nets.heads = { CPoint(300, WholeNoteStave::LineRow(1) + 1), CPoint(300, WholeNoteStave::LineRow(3) + 1),
        CPoint(500, LedgerRow(2) + 1) };
    f.Run();
    CLocStave* stave = f.pStave;
    CLocStem stem(&f.Located(), true);
    test::SetStemRect(stem, 400, 150, 403, 260);
    stave->InsertStemAt(0, stem);
    test::SetStemRect(stem, 100, 150, 103, 260);
    stave->InsertStemAt(1, stem);
    TLocBeam beam;
    beam.AddStem(0, 0, 0);
    beam.AddStem(0, 1, 0);
    f.Located().m_mgrBeam.Add(beam);

    CWholeNoteFinder finder(&f.Located());
    finder.AddCandidate({ 280, WholeNoteStave::LineRow(1) - 12, 42, 2 * S + 26 });
    finder.AddCandidate({ 480, LedgerRow(2) - 12, 42, 26 });
    std::vector<TWholeNote> found;
    finder.Run(found);
    ASSERT_EQ(found.size(), 3u);
    TLocStemlessNotes collector(&f.run->Page(), &f.Located());
    GroupWholeNoteChords(found, collector);
    EXPECT_TRUE(found.empty());
    ASSERT_TRUE(collector.Commit());

    ASSERT_EQ(stave->GetStemCount(), 4);
    EXPECT_TRUE(stave->StemsInOrder());
    const CLocStem& ledgerNote = stave->GetStem(0);
    ASSERT_EQ(ledgerNote.GetNoteCount(), 1);
    EXPECT_EQ(ledgerNote.GetNote(0).nPosition, 140);
    const CLocStem& chord = stave->GetStem(2);
    ASSERT_EQ(chord.GetNoteCount(), 2);
    EXPECT_TRUE(chord.HasNoteAt(134));
    EXPECT_TRUE(chord.HasNoteAt(130));
    int nStave = 0, nStem = 0, nLower = 0;
    const TLocBeam& shifted = f.Located().m_mgrBeam.GetAt(0);
    shifted.GetStem(0, nStave, nStem, nLower);
    EXPECT_EQ(nStem, 1);
    shifted.GetStem(1, nStave, nStem, nLower);
    EXPECT_EQ(nStem, 3);
}

// The ledger-line search run after the note tracer gives only the heads the tracer cannot: those on
// more ledger lines than its positions reach, and no hollow head with a stem at its edge.
TEST(WholeNoteFinder, BeyondTheTracerOnlyStemlessHeadsFarOut)
{
    struct Case
    {
        const char* what;
        int ledgers; // above the staff, the head on the last
        bool stem; // a stem down from the head's left edge
        int found; // the position code given, 0 for none
    };
    const Case cases[] = {
        { "two ledger lines: the tracer's", 2, false, 0 },
        { "six ledger lines", 6, false, 148 },
        { "six ledger lines, a half note", 6, true, 0 },
    };
    for (const Case& c : cases) {
        WholeNoteStave f;
        for (int k = 1; k <= c.ledgers; ++k)
            f.page.FillRect(420, LedgerRow(k), 480, LedgerRow(k) + 2);
        const int y = LedgerRow(c.ledgers) + 1;
        f.DrawWholeNote(450, y);
        if (c.stem)
            f.page.FillRect(431, y, 434, y + 7 * S / 2);
        f.nets.heads = { CPoint(450, y) };
        f.Run();
        std::vector<TWholeNote> found;
        CWholeNoteFinder(&f.Located()).FindBeyondTracer(found);
        if (!c.found) {
            EXPECT_TRUE(found.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << c.what;
        EXPECT_EQ(found[0].nPosition, c.found) << c.what;
        EXPECT_NEAR(found[0].rect.x + found[0].rect.width / 2, 450, S / 2) << c.what;
    }
}

// A ledger line that carries a located stemmed note is cut around that note's head: a remainder
// narrower than three quarters of a spacing is not looked at, a wider one still is.
TEST(WholeNoteFinder, LedgerLinesAreCutAroundTheHeadsOfLocatedNotes)
{
    const struct
    {
        const char* what;
        int headLeft, headRight; // 0, 0: no located note
        bool found;
    } cases[] = {
        { "no located note", 0, 0, true },
        { "a located head over the note: remainders too narrow", 430, 470, false },
        { "a located head over the line's left end", 400, 426, true },
    };
    for (const auto& c : cases) {
        WholeNoteStave f;
        for (int k = 1; k <= 6; ++k)
            f.page.FillRect(420, LedgerRow(k), 480, LedgerRow(k) + 2);
        const int y = LedgerRow(6) + 1;
        f.DrawWholeNote(450, y);
        f.nets.heads = { CPoint(450, y) };
        f.Run();
        if (c.headRight > 0) {
            CLocStem stem(&f.Located(), true);
            test::SetStemRect(stem, c.headLeft, y, c.headLeft + 3, y + 70);
            stem.AddNote(148, CRect(c.headLeft, y - 11, c.headRight, y + 12));
            f.pStave->InsertStemAt(0, stem);
        }
        std::vector<TWholeNote> found;
        CWholeNoteFinder(&f.Located()).FindBeyondTracer(found);
        ASSERT_EQ(found.size(), c.found ? 1u : 0u) << c.what;
        if (c.found) {
            EXPECT_EQ(found[0].nPosition, 148) << c.what;
        }
    }
}

TEST(WholeNoteFinder, ShapeTestsAndGrouping)
{
    WholeNoteStave f;
    f.DrawWholeNote(300, WholeNoteStave::LineRow(2) + S / 2 + 1);
    f.page.FillRect(500, 230, 503, 252); // a bar: solid sides but no hole
    f.page.FillRect(520, 230, 523, 252);
    f.page.FillRect(500, 240, 523, 243);
    f.Run();
    CWholeNoteFinder finder(&f.Located());
    int score = 0;
    const int top = WholeNoteStave::LineRow(2);
    EXPECT_TRUE(finder.IsHollowHeadInSpace({ 282, top + 1, 37, 21 }, score));
    EXPECT_GT(score, 700);
    EXPECT_FALSE(finder.IsHollowHeadInSpace({ 600, top + 1, 37, 21 }, score));
    EXPECT_EQ(score, 0);
    EXPECT_FALSE(finder.IsHollowHeadOnLine({ 600, top - 10, 30, 21 }));
    EXPECT_FALSE(finder.IsHollowHeadOnLine({ 600, top - 10, 30, 3 }));

    // A candidate narrower than three quarters of a spacing is never classified.
    std::vector<TWholeNote> found;
    finder.ClassifyCandidate({ 295, top, (3 * S + 2) / 4 - 1, S }, found);
    EXPECT_EQ(f.nets.wholeNoteCalls, 0);

    // Same column, one stave, different positions: one chord; the same position stays apart.
    std::vector<TWholeNote> notes { { { 300, 200, 30, 20 }, 130, 0 }, { { 305, 240, 30, 20 }, 134, 0 },
        { { 302, 260, 30, 20 }, 130, 0 } };
    TLocStemlessNotes collector(&f.run->Page(), &f.Located());
    GroupWholeNoteChords(notes, collector);
    ASSERT_EQ(collector.GetRecordCount(0), 1);
    EXPECT_EQ(collector.GetRecord(0, 0).GetNoteCount(), 2);
}

// A head anywhere across a wide candidate, on a line or in a space, is found once and centred.
TEST(WholeNoteFinder, AHeadAnywhereAcrossAWideCandidateIsFoundOnce)
{
    const struct
    {
        int row; // the head's centre row
        int position;
    } heads[] = { { WholeNoteStave::LineRow(1) + 1, 134 }, { WholeNoteStave::LineRow(2) + S / 2 + 1, 131 } };
    for (const auto& head : heads) {
        for (const int margin : { 1, 4, 7, 13, 22, 41, 70, 109 }) { // candidate left edge to the head's
            WholeNoteStave f;
            f.DrawWholeNote(400, head.row);
            f.nets.heads = { CPoint(400, head.row) };
            f.Run();
            CWholeNoteFinder finder(&f.Located());
            finder.AddCandidate({ 400 - 19 - margin, head.row - 14, 160, 28 });
            std::vector<TWholeNote> found;
            finder.FindInStaves(found);
            ASSERT_EQ(found.size(), 1u) << head.position << ", margin " << margin;
            EXPECT_EQ(found[0].nPosition, head.position) << margin;
            EXPECT_NEAR(found[0].rect.x + found[0].rect.width / 2, 400, 4) << margin;
        }
    }
}

TEST(WholeNoteFinder, ABarlineSeparatesCandidates)
{
    // A located barline or a barline candidate the stem search left divides; one reaching beyond
    // the candidates' columns or rows does not.
    const struct
    {
        const char* name;
        bool bCandidate; // a barline candidate, not a located barline
        CRect bar;
        std::size_t groups;
    } cases[] = {
        { "located barline", false, CRect(330, 200, 332, 280), 2 },
        { "barline candidate", true, CRect(330, 200, 332, 280), 2 },
        { "candidate wider than the gap's columns", true, CRect(290, 200, 332, 280), 1 },
        { "candidate below the rows", true, CRect(330, 260, 332, 300), 1 },
    };
    for (const auto& c : cases) {
        WholeNoteStave f;
        f.Run();
        if (c.bCandidate)
            f.Located().m_mgrBarline.AddSegment({ c.bar.left, c.bar.top, c.bar.Width(), c.bar.Height() });
        else
            f.Located().m_mgrBarline.AddSorted(0, c.bar, 0, 0);
        CWholeNoteFinder finder(&f.Located());
        const auto groups
            = finder.MergeCandidates({ { 300, 220, 25, 20 }, { 340, 220, 25, 20 }, { 310, 230, 20, 20 } });
        ASSERT_EQ(groups.size(), c.groups) << c.name;
        EXPECT_EQ(groups[0].x, 300) << c.name;
        EXPECT_EQ(groups[0].y + groups[0].height, 250) << c.name;
        if (c.groups == 2) {
            EXPECT_EQ(groups[1].x, 340) << c.name;
        }
    }
}

// The free-symbol locator hands the heads its note tracer finds to the stave stem lists.
// A whole note under the fifth ledger line below a stave lies nearer the next stave's lines than
// its own: the tracer, refused on the nearer stave, finds it on the stave across the gap.
TEST(StemlessNotes, TheFreeSymbolLocatorTracesAHeadFarOutOnItsOwnStave)
{
    constexpr int kSecondTop = 420;
    Collected c;
    c.f.page.DrawStaff(20, 880, kSecondTop, S, 2);
    for (int k = 1; k <= 5; ++k)
        c.f.page.FillRect(270, LedgerRow(-k), 330, LedgerRow(-k) + 2);
    const int y = LedgerRow(-5) + S / 2 + 1;
    c.f.DrawWholeNote(300, y);
    c.Start();
    const TStaffTrace second = test::MakeStaffTrace(kSecondTop, S, 20, 880);
    CRecogPage& page = c.f.run->Page();
    CLocStave* pSecond = c.f.Located().GetOrCreateStave(1);
    pSecond->Params().Setup(
        &second, &page.m_bitmapInfo, 26, 28, test::MeasureLineProfile(page.m_rle, second));
    pSecond->Params().traceBuffers = c.f.buffers;
    auto table = std::make_unique<TStaffParamTable>();
    table->nStaves = 2;
    table->aStaff[0] = c.f.trace;
    table->aStaff[1] = second;
    CFreeSymbolLocator locator(&page.m_rle, &page.m_bitmapInfo, table.get(), &c.f.Located());
    locator.SetFlags(CFreeSymbolLocator::FREE_STAFF_BANDS | CFreeSymbolLocator::FREE_GAP_BANDS
        | CFreeSymbolLocator::FREE_NOTES);
    locator.SetStemLists(c.collector.get());
    locator.Run();
    ASSERT_EQ(c.collector->GetRecordCount(0), 1);
    ASSERT_EQ(c.collector->GetRecord(0, 0).GetNoteCount(), 1);
    EXPECT_EQ(c.collector->GetRecord(0, 0).GetNote(0).nPosition, 117);
}

TEST(StemlessNotes, TheFreeSymbolLocatorHandsTracedHeadsOn)
{
    for (const bool withLists : { true, false }) {
        Collected c;
        const int y = WholeNoteStave::LineRow(2) + WholeNoteStave::S / 2;
        c.f.DrawWholeNote(300, y);
        c.Start();
        auto table = std::make_unique<TStaffParamTable>();
        table->nStaves = 1;
        table->aStaff[0] = c.f.trace;
        CRecogPage& page = c.f.run->Page();
        CFreeSymbolLocator locator(&page.m_rle, &page.m_bitmapInfo, table.get(), &c.f.Located());
        locator.SetFlags(CFreeSymbolLocator::FREE_STAFF_BANDS | CFreeSymbolLocator::FREE_NOTES);
        if (withLists)
            locator.SetStemLists(c.collector.get());
        locator.Run();
        if (!withLists) {
            EXPECT_EQ(c.collector->GetRecordCount(0), 0);
            continue;
        }
        ASSERT_EQ(c.collector->GetRecordCount(0), 1);
        ASSERT_EQ(c.collector->GetRecord(0, 0).GetNoteCount(), 1);
        EXPECT_EQ(c.collector->GetRecord(0, 0).GetNote(0).nPosition, 131);
    }
}

} // namespace
} // namespace qm
