// Clefs: the fuzzy tables, the measurement edges, and the clefs of drawn and engraved staves at
// their starts and inside them.
#include "recognition/run/recogpage.h"

#include "pagetestutil.h"
#include "recognition/analysis/clefmeasure.h"
#include "recognition/analysis/fuzzyfeatures.h"
#include "recognition/detect/headerrecords.h"
#include "recognition/detect/keysearch.h"
#include "recognition/detect/takenrects.h"

#include "testdata.h"

#include <cmath>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace qm {
namespace {

struct ClefPage
{
    explicit ClefPage(const std::string& file, const std::string& folder = "engraved")
    {
        run = test::RunBarPass(test::LoadTestBitmap(
            test::testDataPath(QString::fromStdString("analysis/tests/data/" + folder + "/" + file))
                .toStdString()));
    }
    CRecogPage& Page() { return run->Page(); }
    int StaffCount() { return Page().m_pStaffParams ? Page().m_pStaffParams->StaffCount() : 0; }
    int StaffClef(int i, TShortRect& box)
    {
        projection.assign(4000, 0);
        work.assign(20000, 0);
        box = TShortRect {};
        return Page().FindStaffClef(box, projection.data(), int(projection.size()), work.data(),
            int(work.size()), Page().m_pStaffParams->aStaff[i], i);
    }
    std::unique_ptr<test::BarPassRun> run;
    std::vector<std::int16_t> projection;
    std::vector<std::int16_t> work;
};

// The clef found at the start of a page's first staff, and its box.
int FirstStaffClef(test::FirstPassRun& run, TShortRect& box)
{
    std::vector<std::int16_t> projection(2000);
    std::vector<std::int16_t> work(20000);
    box = TShortRect {};
    return run.Page().FindStaffClef(box, projection.data(), int(projection.size()), work.data(),
        int(work.size()), run.Table().aStaff[0], 0);
}

// A staff drawn at a resolution with music-font glyphs on it.
class DrawnClefStaff
{
public:
    DrawnClefStaff(int spacing, int thickness)
        : m_page(1200, 14 * spacing)
        , m_spacing(spacing)
        , m_top(5 * spacing)
    {
        m_page.DrawStaff(40, 1160, m_top, spacing, thickness);
    }
    // The glyph with its origin at column x on staff position pos (half spaces above the middle).
    void Draw(int code, int x, int pos)
    {
        test::DrawMusicGlyph(m_page, code, x, m_top + 2 * m_spacing - pos * m_spacing / 2, m_spacing);
    }
    const test::TestPage& Page() const { return m_page; }

private:
    test::TestPage m_page;
    int m_spacing;
    int m_top;
};

TEST(Clefs, DrawnStaffStartsAndChanges)
{
    struct Resolution
    {
        int dpi;
        int spacing;
        int thickness;
    };
    const struct
    {
        int glyph;
        int pos;
        int code;
    } starts[] = { { 0x6F, -2, 1 }, { 0x70, 2, 2 }, { 0x71, -2, 3 }, { 0x71, 0, 4 }, { 0x71, 2, 5 },
        { 0xB3, 0, 10 } };
    const struct
    {
        int glyph;
        int pos;
        int code;
        int dpi;
    } changes[] = {
        // A change must score above 0.86. At 150 dpi the small bass clef's dots are at the smallest
        // round-blob size (0.853); the font's small C clef has a bar narrower than the bar feature
        // expects and stays below the threshold (0.845). The engraved bass and C changes are all
        // found.
        { 0x6C, -2, 129, 300 },
        { 0x6C, -2, 129, 150 },
        { 0x6D, 2, 130, 300 },
    };
    for (const Resolution res : { Resolution { 300, 21, 3 }, Resolution { 150, 11, 2 } }) {
        for (const auto& c : starts) {
            DrawnClefStaff staff(res.spacing, res.thickness);
            staff.Draw(c.glyph, 40 + res.spacing, c.pos);
            auto run = test::RunFirstPass(staff.Page(), res.dpi);
            ASSERT_EQ(run->Table().StaffCount(), 1);
            TShortRect box {};
            EXPECT_EQ(FirstStaffClef(*run, box), c.code)
                << "glyph " << c.glyph << " at " << c.pos << ", " << res.dpi << " dpi";
            EXPECT_GE(box.left, run->Table().aStaff[0].nFirstX);
        }
        for (const auto& c : changes) {
            if (c.dpi != res.dpi)
                continue;
            DrawnClefStaff staff(res.spacing, res.thickness);
            staff.Draw(0x6F, 40 + res.spacing, -2);
            const int x = 600;
            staff.Draw(c.glyph, x, c.pos);
            auto run = test::RunFirstPass(staff.Page(), res.dpi);
            ASSERT_EQ(run->Table().StaffCount(), 1);
            run->Page().m_pStaffParams->SetCurrent(0);
            std::vector<std::int16_t> projection(2000);
            std::vector<std::int16_t> work(20000);
            std::vector<std::int16_t> taken(kTakenRectListSize, 0);
            TShortRect range;
            range.Set(x - 3 * res.spacing, 0, x + 2 * res.spacing, 0);
            run->Page().FindClefChange(range, projection.data(), int(projection.size()), work.data(),
                int(work.size()), taken.data(), 0);
            const CLocMgr& clefs = run->Page().m_locPage.m_mgrClef;
            EXPECT_EQ(clefs.GetCount(), 1) << "glyph " << c.glyph << ", " << res.dpi << " dpi";
            if (clefs.GetCount() != 1)
                continue;
            EXPECT_EQ(clefs.GetAt(0).nValue, c.code) << "glyph " << c.glyph << ", " << res.dpi << " dpi";
        }
    }
}

// A staff start without ink answers no clef; the box keeps only its left edge, raised to the staff's
// first column.
TEST(Clefs, AStaffStartWithoutInkAnswersNoClef)
{
    DrawnClefStaff staff(21, 3);
    auto run = test::RunFirstPass(staff.Page(), 300);
    ASSERT_EQ(run->Table().StaffCount(), 1);
    TShortRect box {};
    EXPECT_EQ(FirstStaffClef(*run, box), 0);
    EXPECT_EQ(box.left, run->Table().aStaff[0].nFirstX);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 0);
    EXPECT_EQ(box.bottom, 0);
}

TEST(Clefs, PercussionBarsFromTheSecondLine)
{
    // Lines two rows thick with tops 20 or 21 rows apart, as engraved at 300 dpi: a space of 20.75
    // rows puts the row the percussion test expects a bar to start on just above the second line.
    // Bars starting on that line, or one row higher, are a percussion clef; bars starting five rows
    // lower are not.
    const int tops[5] = { 100, 121, 142, 162, 183 };
    const struct
    {
        int start; // the bars' first row
        int code;
    } cases[] = { { 121, 10 }, { 120, 10 }, { 126, 0 } };
    for (const auto& c : cases) {
        test::TestPage page(1200, 300);
        for (const int top : tops)
            page.FillRect(40, top, 1160, top + 2);
        page.FillRect(90, c.start, 99, 164);
        page.FillRect(108, c.start, 118, 164);
        auto run = test::RunFirstPass(page, 300);
        ASSERT_EQ(run->Table().StaffCount(), 1);
        TShortRect box {};
        EXPECT_EQ(FirstStaffClef(*run, box), c.code) << "bars from row " << c.start;
    }
}

TEST(Clefs, FuzzyTablesAndScores)
{
    // weight, low, high, inner low, inner high of every feature, the result record last.
    const double bass[][5] = { { 1, 0, 0.25, 0, 0.125 }, { 1, 0.33, 1, 0.55, 0.8 }, { 1, 0.8, 3, 1.2, 2 },
        { 1, 1, 10, 1.45, 6 }, { 1, 0.175, 1, 0.38, 0.8 }, { 1, 0, 0.5, 0.1, 0.3 }, { 1, 0.8, 4, 1.05, 3 },
        { 1.5, 0.15, 1, 0.4, 1 }, { 1.5, 0, 4, 1.75, 2.25 }, { 1.5, 0.05, 1, 0.2, 1 }, { 1.5, 0, 2, 0.11, 2 },
        { 1, 0, 1, 0, 1 } };
    const double treble[][5] = { { 1, -0.5, 0.25, -0.25, 0.05 }, { 1, 0.85, 1.75, 1, 1.5 },
        { 1, 1.7, 3.66, 2.1, 3 }, { 1, -0.25, 0.24, -0.125, 0.1 }, { 1, 0.01, 0.52, 0.165, 0.27 },
        { 1, 0.22, 0.95, 0.5, 0.8 }, { 1.25, 0, 0.5, 0.1, 0.33 }, { 1.5, 0.05, 1.1, 0.25, 0.8 },
        { 1.5, 0.1, 8, 0.75, 8 }, { 1, 0, 1, 0, 1 } };
    const double cclef[][5] = { { 1, -0.625, 0.625, -0.375, 0.375 }, { 1, 0.6, 1.4, 0.75, 1.2 },
        { 1, 1, 2.5, 1.5, 2 }, { 1.5, 0.8, 1, 0.93, 1 }, { 1.5, 0.2, 1, 0.4, 0.8 }, { 1.25, 0, 1, 0.2, 1 },
        { 1.25, 0, 1, 0.3, 1 }, { 1.25, 0, 1, 0.2, 1 }, { 1.25, 0, 1, 0.3, 1 }, { 1, 0.25, 0.9, 0.45, 0.7 },
        { 1, 0, 1, 0, 1 } };
    auto check = [](const TFuzzyFeature* table, const double(*expected)[5], int n, const char* name) {
        for (int i = 0; i < n; ++i) {
            const double got[5]
                = { table[i].weight, table[i].low, table[i].high, table[i].innerLow, table[i].innerHigh };
            for (int k = 0; k < 5; ++k)
                EXPECT_EQ(got[k], expected[i][k]) << name << " feature " << i << " field " << k;
        }
    };
    check(kBassClefTable, bass, kBassClefFeatures + 1, "bass");
    check(kTrebleClefTable, treble, kTrebleClefFeatures + 1, "treble");
    check(kCClefTable, cclef, kCClefFeatures + 1, "C");
    const double start[5] = { 1, -0.4, 0.05, -0.4, -0.2 };
    check(&kTrebleClefStartFeature0, &start, 1, "treble start");

    // Memberships: outside, the edges, the inner range, a narrow edge, inner low equal to low.
    const struct
    {
        TFuzzyFeature feature;
        double membership;
    } cases[] = {
        { { 1, 0, 10, 2, 6, -0.1, 0 }, 0.0 },
        { { 1, 0, 10, 2, 6, 1, 0 }, 0.5 },
        { { 1, 0, 10, 2, 6, 4, 0 }, 1.0 },
        { { 1, 0, 10, 2, 6, 8, 0 }, 0.5 },
        { { 1, 0, 10, 2, 6, 10.1, 0 }, 0.0 },
        { { 1, 0, 0.25, 0, 0.125, 0, 0 }, 1.0 },
        { { 1, 0, 1, 0.000001, 1, 0.0000005, 0 }, 0.5 },
    };
    for (const auto& c : cases) {
        TFuzzyFeature f[2] = { c.feature, { 1, 0, 1, 0, 1, 0, 0 } };
        EXPECT_DOUBLE_EQ(FuzzyTrapezoidScore(f, 2), c.membership) << c.feature.value;
        EXPECT_DOUBLE_EQ(f[1].value, c.membership);
    }
    TFuzzyFeature weighted[3]
        = { { 3, 0, 1, 0, 1, 0.5, 0 }, { 1, 0, 1, 0, 1, 2, 0 }, { 1, 0, 1, 0, 1, 0, 0 } };
    EXPECT_DOUBLE_EQ(FuzzyTrapezoidScore(weighted, 3), 0.75);
    TFuzzyFeature weightless[2] = { { 0, 0, 1, 0, 1, 0.5, 0 }, { 1, 0, 1, 0, 1, 0, 0 } };
    EXPECT_EQ(FuzzyTrapezoidScore(weightless, 2), 0.0);
    EXPECT_EQ(FuzzyTrapezoidScore(weighted, 1), 0.0);

    // The score's ceiling counts the records not yet measured at full marks: never below the
    // score, rounding included, and the score itself once every record is known.
    const bool second[2] = { false, true };
    EXPECT_EQ(FuzzyScoreCeiling(weighted, 3, second), 0.75);
    TFuzzyFeature solid[kSolidHeadFeatures + 1];
    std::copy(std::begin(kSolidHeadTable), std::end(kSolidHeadTable), solid);
    for (int v = 0; v < 40; ++v) {
        for (int i = 0; i < kSolidHeadFeatures; ++i)
            solid[i].value = 0.05 * ((v * (i + 3)) % 31);
        const double score = FuzzyTrapezoidScore(solid, kSolidHeadFeatures + 1);
        for (int mask = 0; mask < (1 << kSolidHeadFeatures); ++mask) {
            bool known[kSolidHeadFeatures];
            for (int i = 0; i < kSolidHeadFeatures; ++i)
                known[i] = (mask >> i & 1) != 0;
            const double ceiling = FuzzyScoreCeiling(solid, kSolidHeadFeatures + 1, known);
            EXPECT_GE(ceiling, score) << v << " known " << mask;
            if (mask + 1 == 1 << kSolidHeadFeatures) {
                EXPECT_EQ(ceiling, score) << v;
            }
        }
    }
}

TEST(Clefs, StaffStartDecision)
{
    const struct
    {
        double bass;
        double treble;
        double c;
        int code;
    } cases[] = {
        { 0.9, 0.9, 0.5, 1 }, // equal treble and bass: treble
        { 0.66, 0.64, 0.55, kClefAskPercussion }, // no score above its threshold
        { 0.5, 0.64, 0.6, 4 },
        { 0.67, 0.64, 0.67, 2 },
        { 0.67, 0.64, 0.7, 4 },
        { 0.7, 0.8, 0.9, 4 },
        { -1, -1, -1, kClefAskPercussion },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseStaffClef(c.bass, c.treble, c.c, 4), c.code)
            << c.bass << " " << c.treble << " " << c.c;
}

TEST(Clefs, PendingChangesInsideAStaff)
{
    const auto box = [](int left, int right) {
        TShortRect r;
        r.Set(left, 100, right, 180);
        return r;
    };
    const struct
    {
        const char* name;
        bool bPending;
        TShortRect pending;
        TShortRect box;
        double score;
        EPendingClef choice;
    } cases[] = {
        { "nothing pending", false, box(0, 0), box(100, 140), 0.9, EPendingClef::take },
        { "clear of the pending box", true, box(100, 140), box(140, 180), 0.9, EPendingClef::flushAndTake },
        { "overlapping, equal score: the later box", true, box(100, 140), box(130, 170), 0.9,
            EPendingClef::take },
        { "overlapping, lower score", true, box(100, 140), box(130, 170), 0.89, EPendingClef::keep },
        { "overlapping, higher score", true, box(100, 140), box(90, 120), 0.95, EPendingClef::take },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChoosePendingClef(c.bPending, c.pending, 0.9, c.box, c.score), c.choice) << c.name;
}

TEST(Clefs, MeasurementsRefuseImpossibleBoxes)
{
    // A 4-line staff and a 5-line staff with a filled block on each.
    for (int lines : { 4, 5 }) {
        DrawnClefStaff staff(21, 3);
        auto run = test::RunFirstPass(staff.Page(), 300);
        ASSERT_EQ(run->Table().StaffCount(), 1);
        run->Page().m_pStaffParams->SetCurrent(0);
        run->Page().m_pStaffParams->aStaff[0].aSample[0].nLines = lines;
        std::vector<std::int16_t> work(20000);
        const int top = run->Table().aStaff[0].aSample[0].anY[0];
        const int H = 4 * 21;
        TShortRect box;
        box.Set(400, top, 440, top + H);
        if (lines == 4) {
            EXPECT_EQ(MeasureBassClef(run->Page(), box, work.data(), 1), 0.0);
            EXPECT_EQ(box.left, 400);
            continue;
        }
        box.Set(300, top, 300 + 2 * H + 1, top + H); // wider than 2H
        EXPECT_EQ(MeasureBassClef(run->Page(), box, work.data(), 1), 0.0);
        box.Set(300, top, 300 + 2 * H + 1, top + H);
        EXPECT_EQ(MeasureTrebleClef(run->Page(), box, work.data(), 1), 0.0);
        box.Set(300, top, 340, top + H); // only staff lines: the ink spans less than 0.575 H
        EXPECT_EQ(MeasureCClef(run->Page(), box, work.data()), 0.0);
    }
    // A barline: a tall thin box is no C clef.
    DrawnClefStaff staff(21, 3);
    auto run = test::RunFirstPass(staff.Page(), 300);
    ASSERT_EQ(run->Table().StaffCount(), 1);
    const int top = run->Table().aStaff[0].aSample[0].anY[0];
    std::vector<std::int16_t> work(20000);
    test::TestPage page = staff.Page();
    page.VLine(500, top, top + 84, 4);
    auto barRun = test::RunFirstPass(page, 300);
    barRun->Page().m_pStaffParams->SetCurrent(0);
    TShortRect box;
    box.Set(496, top, 508, top + 84);
    EXPECT_EQ(MeasureCClef(barRun->Page(), box, work.data()), 0.0);

    // An empty staff start finds nothing and keeps the rectangle's left edge at the staff start.
    std::vector<std::int16_t> projection(2000);
    TShortRect out {};
    EXPECT_EQ(run->Page().FindStaffClef(out, projection.data(), int(projection.size()), work.data(),
                  int(work.size()), run->Table().aStaff[0], 0),
        0);
    EXPECT_EQ(out.left, run->Table().aStaff[0].nFirstX);
    EXPECT_EQ(out.right, 0);
}

// The clef searches hand their rectangles to the page's sorted list, which starts all zero.
TEST(Clefs, TakenRectanglesStayOrdered)
{
    std::vector<std::int16_t> taken(kTakenRectListSize, 0);
    const TShortRect rects[] = { { 50, 10, 60, 20 }, { 10, 30, 20, 40 }, { 50, 5, 60, 9 }, { 30, 0, 40, 4 } };
    for (const TShortRect& r : rects)
        EXPECT_EQ(CRecogPage::InsertCandidateSorted(r, taken.data()), 1);
    EXPECT_EQ(taken[0], 4 + 4 * 4); // the header survives the first insertion into a zeroed list
    ASSERT_EQ(TakenRectCount(taken.data()), 4);
    EXPECT_EQ(TakenRectAt(taken.data(), 0).left, 10);
    EXPECT_EQ(TakenRectAt(taken.data(), 2), (TShortRect { 50, 5, 60, 9 }));
    EXPECT_EQ(taken[1], 4 + 4 * 1); // where the last rectangle went
}

TEST(Clefs, EngravedStaffStarts)
{
    const struct
    {
        const char* file;
        std::vector<int> codes;
    } pages[] = {
        // The soprano clef (on the bottom line) has no code of its own and is not taken for a C clef.
        { "clefs.tif", { 1, 2, 0, 3, 4, 5 } },
        // The tenors sing from the treble clef an octave lower (code 7).
        { "choir.tif", { 1, 1, 7, 2, 1, 2, 1, 1, 7, 2, 1, 2 } },
        // A melody over a percussion staff on every system.
        { "jumps.tif", { 1, 10, 1, 10, 1, 10, 1, 10 } },
    };
    for (const auto& p : pages) {
        ClefPage page(p.file);
        ASSERT_EQ(page.StaffCount(), int(p.codes.size())) << p.file;
        for (int i = 0; i < page.StaffCount(); ++i) {
            TShortRect box;
            EXPECT_EQ(page.StaffClef(i, box), p.codes[std::size_t(i)]) << p.file << " staff " << i;
        }
    }
}

// First systems cut from pages of other engravers: treble clefs an octave lower (code 7) with the 8
// joined to the tail, or broken into pieces by a scan that thinned its hairlines, plain ones whose
// tail's curl such a scan cut off, and C clefs whose shape scores low or near a treble clef in the
// Leipzig font, also where a key of sharps follows closely and the staff's middle rows hold only the
// bars.
TEST(Clefs, StaffStartsOfOtherEngravings)
{
    const struct
    {
        const char* file;
        std::vector<int> codes;
    } pages[] = {
        { "leipzig-bass-tenor8-tenorclef.tif", { 2, 7, 5 } },
        { "bravura-tenor8.tif", { 7 } },
        { "lilypond-thin-treble8.tif", { 7 } },
        // A plain treble clef whose tail a thinned scan broke twice above its curl (Leipzig).
        { "leipzig-thin-treble-broken-tail.tif", { 1, 2 } },
        // Plain treble clefs whose curl a thinning cut off the tail, as a ball alone or with a
        // stroke of the tail broken off at the line beside it, and an 8 joined to such a ball.
        { "leipzig-thin-treble-ball-broken-off.tif", { 1 } },
        { "leipzig-thin-treble-tail-broken-at-the-line.tif", { 1, 7 } },
        { "leipzig-thin-treble8-joined-to-the-ball.tif", { 7 } },
        { "leipzig-alto.tif", { 4, 4 } },
        { "leipzig-alto-sharps.tif", { 4 } },
    };
    for (const auto& p : pages) {
        ClefPage page(p.file, "corpuslike");
        ASSERT_EQ(page.StaffCount(), int(p.codes.size())) << p.file;
        for (int i = 0; i < page.StaffCount(); ++i) {
            TShortRect box;
            EXPECT_EQ(page.StaffClef(i, box), p.codes[std::size_t(i)]) << p.file << " staff " << i;
        }
    }
}

// The key after the clef of each staff of systems cut from pages of other engravers: a bold sharp
// whose slanted beam fills the band beside a staff line (Petaluma, after alto and tenor clefs), and
// six closely packed sharps with hairline strokes after an alto clef (Leipzig).
TEST(Clefs, KeysAfterTheClefsOfOtherEngravings)
{
    const struct
    {
        const char* file;
        std::vector<int> clefs;
        int key;
    } pages[] = {
        { "petaluma-c-clef-sharp.tif", { 4, 7, 5, 5 }, KEY_SHARPS + 1 },
        { "leipzig-alto-six-sharps.tif", { 4, 4 }, KEY_SHARPS + 6 },
    };
    for (const auto& p : pages) {
        ClefPage page(p.file, "corpuslike");
        ASSERT_EQ(page.StaffCount(), int(p.clefs.size())) << p.file;
        for (int i = 0; i < page.StaffCount(); ++i) {
            TShortRect box;
            ASSERT_EQ(page.StaffClef(i, box), p.clefs[std::size_t(i)]) << p.file << " staff " << i;
            TStaffParamTable& table = *page.Page().m_pStaffParams;
            table.SetCurrentWithNeighbours(i);
            // The search takes the clef box in its record 0 and fills 8 records after it.
            TShortRect rec[9] {};
            rec[0] = rec[1] = box;
            EXPECT_EQ(
                page.Page().FindKeySignature(1, p.clefs[std::size_t(i)], rec + 1, table.aStaff[i]), p.key)
                << p.file << " staff " << i;
        }
    }
}

// Looks for a clef change between the columns on the staff with fresh work buffers, as the measure
// search does; answers the search's result.
int FindClefChangeBetween(ClefPage& page, int staff, int left, int right, std::vector<std::int16_t>& taken)
{
    taken.assign(kTakenRectListSize, 0);
    page.projection.assign(4000, 0);
    page.work.assign(20000, 0);
    page.Page().m_pStaffParams->SetCurrent(staff);
    TShortRect range;
    range.Set(left, 0, right, 0);
    return page.Page().FindClefChange(range, page.projection.data(), int(page.projection.size()),
        page.work.data(), int(page.work.size()), taken.data(), staff);
}

TEST(Clefs, EngravedClefChanges)
{
    ClefPage page("clefs.tif");
    ASSERT_EQ(page.StaffCount(), 6);
    // The changes engraved at the ends of the systems: bass, then mezzo-soprano, alto and tenor (the
    // soprano change at the end of the second system has no code).
    const struct
    {
        int staff;
        int left;
        int right;
        int code;
    } changes[]
        = { { 0, 2150, 2195, 130 }, { 2, 2087, 2133, 131 }, { 3, 2111, 2157, 132 }, { 4, 2112, 2158, 133 } };
    for (const auto& c : changes) {
        std::vector<std::int16_t> taken;
        page.Page().m_locPage.m_mgrClef.RemoveAll();
        EXPECT_EQ(FindClefChangeBetween(page, c.staff, c.left - 6, c.right, taken), 0);
        const CLocMgr& clefs = page.Page().m_locPage.m_mgrClef;
        ASSERT_EQ(clefs.GetCount(), 1) << "staff " << c.staff;
        EXPECT_EQ(clefs.GetAt(0).nValue, c.code) << "staff " << c.staff;
        EXPECT_EQ(clefs.GetAt(0).nStaff, c.staff);
        EXPECT_EQ(TakenRectCount(taken.data()), 1);
    }
}

// The clef change searched for between two columns of a one-staff corpus-like strip: one change
// of the code, or none for code 0.
void ExpectClefChangeBetween(const char* file, int left, int right, int code)
{
    ClefPage page(file, "corpuslike");
    ASSERT_EQ(page.StaffCount(), 1) << file;
    std::vector<std::int16_t> taken;
    FindClefChangeBetween(page, 0, left, right, taken);
    const CLocMgr& clefs = page.Page().m_locPage.m_mgrClef;
    ASSERT_EQ(clefs.GetCount(), code != 0 ? 1 : 0) << file;
    if (code != 0) {
        EXPECT_EQ(clefs.GetAt(0).nValue, code) << file;
    }
}

// Clef changes in the small size engravers give them, before a barline, in staves cut from pages
// of other engravers: a tenor clef whose lower half alone reaches the staff's middle rows
// (Petaluma), a treble clef with its 8 under it (Gootville), a bass clef that scores below what a
// change inside a measure needs (Leland), a treble clef drawn smaller with a small 8 close under
// it, short of where a full clef's 8 reaches (LilyPond), a bass clef so close to the head before
// it that its shape scores below a change's bar, read by its two dots beside the clef's line
// (Petaluma), and a bass clef whose upper dot a tuplet bracket's curve runs through, the
// bracket's hook joining its bulb, that scores as a loose treble clef too (Leland). A flagged
// head with a sharp after it (abcm2ps) and beamed heads (Leipzig) score as high there and are no
// clef (code 0): their stems reach over the staff.
TEST(Clefs, ClefChangesOfOtherEngravings)
{
    const struct
    {
        const char* file;
        int left; // the measure before the barline
        int right;
        int code;
    } changes[] = {
        { "petaluma-tenor-change.tif", 1580, 2004, 0x80 | 5 },
        { "gootville-tenor8-change.tif", 806, 1770, 0x80 | 7 },
        { "leland-bass-change.tif", 763, 1111, 0x80 | 2 },
        { "lilypond-cue-treble8-change.tif", 985, 1499, 0x80 | 7 },
        { "petaluma-cue-bass-change-beside-a-head.tif", 700, 1174, 0x80 | 2 },
        { "leland-bass-change-with-a-bracket-curve-through-a-dot.tif", 231, 889, 0x80 | 2 },
        { "abcm2ps-flagged-head-and-sharp-before-a-barline.tif", 897, 1467, 0 },
        { "leipzig-beamed-heads-before-a-barline.tif", 815, 1249, 0 },
    };
    for (const auto& c : changes)
        ExpectClefChangeBetween(c.file, c.left, c.right, c.code);
}

// A clef change drawn just before a barline touching the beamed notes before it, so that the
// valley and run searches cut no box of its own: boxes cut back from the ink before the barline's
// gap find it (Petaluma's alto clef against a beam's end, Leipzig's alto clef against a stem and
// its bass clef, dots and all, against a head). A chord with a natural (Petaluma) and a chord with
// a flag (Leipzig) before a barline score as a loose treble or C clef in those boxes and are no
// clef.
TEST(Clefs, AClefChangeTouchingTheNotesBeforeABarline)
{
    const struct
    {
        const char* file;
        int left; // the measure before the barline
        int right;
        int code;
    } cases[] = {
        { "petaluma-alto-change-touching-the-notes-before-a-barline.tif", 1350, 1644, 0x80 | 4 },
        { "leipzig-alto-change-touching-the-notes-before-a-barline.tif", 1060, 1506, 0x80 | 4 },
        { "leipzig-bass-change-touching-the-notes-before-a-barline.tif", 230, 924, 0x80 | 2 },
        { "petaluma-chord-with-a-natural-before-a-barline.tif", 820, 1057, 0 },
        { "leipzig-chord-before-a-barline.tif", 1400, 1697, 0 },
    };
    for (const auto& c : cases) {
        ClefPage page(c.file, "corpuslike");
        ASSERT_EQ(page.StaffCount(), 1) << c.file;
        std::vector<std::int16_t> taken;
        FindClefChangeBetween(page, 0, c.left, c.right, taken);
        const CLocMgr& clefs = page.Page().m_locPage.m_mgrClef;
        ASSERT_EQ(clefs.GetCount(), c.code != 0 ? 1 : 0) << c.file;
        if (c.code != 0) {
            EXPECT_EQ(clefs.GetAt(0).nValue, c.code) << c.file;
            EXPECT_GE(clefs.GetAt(0).rect.right, c.right - page.Page().m_nUnit * 3) << c.file;
        }
    }
}

// A clef change drawn at cue size inside a measure whose shape scores low is read by its thick and
// thin bars (Petaluma's alto clef); a flat in parens, centred on a line with its stem reaching the
// ink's height, is no clef (Leipzig).
TEST(Clefs, ACueSizeCClefInsideAMeasureIsReadByItsBars)
{
    const struct
    {
        const char* file;
        int left;
        int right;
        int count;
        int code;
        int clefLeft;
    } cases[] = {
        { "petaluma-cue-alto-change.tif", 900, 1300, 1, 0x80 | 4, 1026 },
        { "leipzig-flat-in-parens.tif", 1950, 2150, 0, 0, 0 },
    };
    for (const auto& c : cases) {
        ClefPage page(c.file, "corpuslike");
        ASSERT_EQ(page.StaffCount(), 1) << c.file;
        std::vector<std::int16_t> taken;
        FindClefChangeBetween(page, 0, c.left, c.right, taken);
        const CLocMgr& clefs = page.Page().m_locPage.m_mgrClef;
        ASSERT_EQ(clefs.GetCount(), c.count) << c.file;
        if (c.count > 0) {
            EXPECT_EQ(clefs.GetAt(0).nValue, c.code) << c.file;
            EXPECT_NEAR(clefs.GetAt(0).rect.left, c.clefLeft, 8) << c.file;
        }
    }
}

// Chords of heads on short stems inside a measure score as a loose treble clef and are no clef
// change (Bravura), nor a flagged chord of two voices with an accent under it, read as a treble
// clef with its 8 (Petaluma); a cue-size treble clef change that scores as loosely stands just before the
// barline, here before a repeat's thick and thin lines (Gootville).
TEST(Clefs, ALooseTrebleScoreIsAChangeBeforeTheBarlineOnly)
{
    const struct
    {
        const char* file;
        int left; // the measure
        int right;
        int code;
    } cases[] = {
        { "bravura-chord-cluster-on-short-stems-inside-a-measure.tif", 1448, 1740, 0 },
        { "petaluma-flagged-chord-over-an-accent-inside-a-measure.tif", 450, 1134, 0 },
        { "gootville-cue-treble-change-before-a-repeat.tif", 700, 1238, 0x80 | 1 },
    };
    for (const auto& c : cases)
        ExpectClefChangeBetween(c.file, c.left, c.right, c.code);
}

// A bass clef's two dots read beside the clef's line, drawn with what engravings cross them with:
// a thin slanted stroke through one dot (a slur's or bracket's curve) leaves the dot its solid part;
// a tuplet bracket's hook running into the clef's bulb makes no stem of the bulb's column. A stroke
// through both dots leaves them unread (a C clef's bows look so), and a stem through the body is
// a note's.
TEST(Clefs, BassClefDotsBesideStrokesThatCrossTheClef)
{
    constexpr int kSpace = 21;
    constexpr int kTop = 100;
    constexpr int kClefX = 200;
    enum class EExtra { none, strokeThroughUpperDot, strokeThroughBothDots, hookIntoBulb, stemThroughBody };
    const struct
    {
        EExtra extra;
        bool dots;
    } cases[] = {
        { EExtra::none, true },
        { EExtra::strokeThroughUpperDot, true },
        { EExtra::hookIntoBulb, true },
        { EExtra::strokeThroughBothDots, false },
        { EExtra::stemThroughBody, false },
    };
    for (const auto& c : cases) {
        test::TestPage page(600, 300);
        page.DrawStaff(20, 580, kTop, kSpace, 3);
        test::DrawMusicGlyph(page, 0x70, kClefX, kTop + kSpace, kSpace);
        const auto onLine
            = [&](int y) { return (y - kTop) % kSpace < 3 && y >= kTop && y < kTop + 4 * kSpace + 3; };
        // The clef's columns, and each space's rightmost piece of ink beside it: the dots.
        TShortRect clef { 1000, std::int16_t(kTop), 0, std::int16_t(kTop + 4 * kSpace + 3) };
        for (int x = kClefX - kSpace; x < kClefX + 4 * kSpace; ++x)
            for (int y = kTop - kSpace; y < kTop + 5 * kSpace; ++y)
                if (page.Ink(x, y) && !onLine(y)) {
                    clef.left = std::int16_t(std::min<int>(clef.left, x));
                    clef.right = std::int16_t(std::max<int>(clef.right, x + 1));
                }
        // Each dot's middle: the rightmost columns with ink in its space, and their rows.
        int dotX[2] = { -1, -1 };
        int dotY[2] = { -1, -1 };
        for (int k = 0; k < 2; ++k) {
            const int a = kTop + k * kSpace + 3;
            const int b = kTop + (k + 1) * kSpace;
            const auto inked = [&](int x) {
                for (int y = a; y < b; ++y)
                    if (page.Ink(x, y))
                        return true;
                return false;
            };
            int right = clef.right - 1;
            while (right > clef.left && !inked(right))
                --right;
            int left = right;
            while (left > clef.left && inked(left - 1))
                --left;
            int top = b;
            int bottom = a;
            for (int x = left; x <= right; ++x)
                for (int y = a; y < b; ++y)
                    if (page.Ink(x, y)) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            dotX[k] = (left + right) / 2;
            dotY[k] = (top + bottom) / 2;
        }
        ASSERT_GT(dotX[0] - clef.left, clef.right - dotX[0]) << "no dot right of the body";
        // The body's longest column, and its top.
        int bodyX = clef.left;
        int bodyTop = 0;
        int longest = 0;
        for (int x = clef.left; x < dotX[0] - 3; ++x)
            for (int y = kTop - kSpace; y < kTop + 5 * kSpace; ++y) {
                int end = y;
                while (page.Ink(x, end))
                    ++end;
                if (end - y > longest) {
                    longest = end - y;
                    bodyX = x;
                    bodyTop = y;
                }
                y = end;
            }
        switch (c.extra) {
        case EExtra::none:
            break;
        case EExtra::strokeThroughUpperDot:
            // From the top line down to the clef's line, steep, clear of the body.
            page.HLine(dotX[0] - (dotY[0] - kTop) / 2, dotX[0] + (kTop + kSpace - dotY[0]) / 2, kTop, 3, 2.0);
            break;
        case EExtra::strokeThroughBothDots:
            page.VLine(dotX[0], kTop - kSpace / 2, kTop + 2 * kSpace, 2);
            break;
        case EExtra::hookIntoBulb:
            // Long enough that the column runs over two and a half spaces, thin for less than two.
            page.VLine(bodyX, bodyTop - (5 * kSpace / 2 - longest) - kSpace / 2, bodyTop, 2);
            break;
        case EExtra::stemThroughBody:
            page.VLine(bodyX, bodyTop - 3 * kSpace, bodyTop, 2);
            break;
        }
        test::EncodedPage encoded(page);
        const int lines[5] = { kTop + 1, kTop + kSpace + 1, kTop + 2 * kSpace + 1, kTop + 3 * kSpace + 1,
            kTop + 4 * kSpace + 1 };
        EXPECT_EQ(HasBassClefDots(*encoded.rle, clef, lines, 3, clef.right + kSpace), c.dots)
            << "case " << int(c.extra);
    }
}

} // namespace
} // namespace qm
