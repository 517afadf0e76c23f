// The engraved pages' ground truth against the pages themselves and the first pass, the staff
// positions of the engraved heads on clean and degraded pages, and the detection scorer.
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/locate/locpage.h"
#include "recognition/run/recogpage.h"

#include "pagetestutil.h"

#include "detectionharness.h"
#include "engravedtruth.h"
#include "oracleprodigy.h"
#include "testdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace qm {
namespace {

// Pages are checked along one path: LoadTruth reads what was engraved, RunBarPass traces the
// staves of the bitmap, TraceOfStaff pairs a truth staff with a trace, and rows or head codes are
// then compared within fixed limits. When the bitmap is turned, the truth must be turned by the
// same angle before the two meet. The later tests use truth, loaded or built by hand, as the known
// answer for the scorer, the harness and the oracle nets.
const char* const kEngravedPages[] = { "melody", "piano", "quartet", "duet", "choir", "repeats", "signatures",
    "voices", "clefs", "curves", "rests", "cclefs", "jumps" };

std::string EngravedPath(const std::string& name, const char* extension)
{
    return test::testDataPath(QString("analysis/tests/data/engraved/%1.%2").arg(name.c_str(), extension))
        .toUtf8()
        .toStdString();
}

// A failed load is recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value. The caller therefore goes on with whatever the truth then holds.
test::TEngravedTruth LoadTruth(const std::string& name)
{
    test::TEngravedTruth truth;
    std::string error;
    EXPECT_TRUE(truth.Load(EngravedPath(name, "truth"), &error)) << error;
    return truth;
}

// The first-pass trace whose top line is nearest the truth staff's top row at its centre column.
const TStaffTrace* TraceOfStaff(const TStaffParamTable& table, const test::TTruthItem& staff, int& nDistance)
{
    // Trace and truth are compared at the same column, so that the slope of a turned staff does
    // not count as distance.
    const int x = staff.Centre().x;
    const std::vector<double> rows = staff.Rows();
    const TStaffTrace* best = nullptr;
    // Larger than any row difference on a page, so the first trace is taken whatever its distance.
    // With no traces in the table it stays at this value and the result is null.
    nDistance = 1 << 30;
    for (int i = 0; i < table.StaffCount(); ++i) {
        TStaffLineSample lines {};
        lines.nX = x;
        lines.nLines = 5;
        InterpolateStaffLines(lines, table.aStaff[i]);
        const int d = int(std::fabs(lines.anY[0] - rows.front()));
        // Distances are cut to whole pixels and the comparison is strict, so of two traces 0.2 and
        // 0.9 pixels away, both counted as 0, the earlier one in the table is kept.
        if (d < nDistance) {
            nDistance = d;
            best = &table.aStaff[i];
        }
    }
    return best;
}

// Share of the truth heads whose centre gets its own code from the stave parameters of the staff
// they were engraved on.
double HeadPositionAgreement(const test::TEngravedTruth& truth, const TStaffParamTable& table, int& nHeads)
{
    // A head's staff value is an index into this list, so the list must keep the order in which
    // the truth numbers its staves.
    const auto staves = truth.OfKind("staff");
    int agree = 0;
    nHeads = 0;
    for (const test::TTruthItem* pHead : truth.OfKind("head")) {
        // Counted before the checks below, so that a head without a valid staff, a trace or usable
        // parameters lowers the share instead of dropping out of it.
        ++nHeads;
        const int staff = pHead->Int("staff", -1);
        if (staff < 0 || staff >= int(staves.size()))
            continue;
        int distance = 0;
        const TStaffTrace* pTrace = TraceOfStaff(table, *staves[std::size_t(staff)], distance);
        if (!pTrace)
            continue;
        TLocStaveParams params;
        params.Clear();
        int filled = 0;
        int hollow = 0;
        HeadWidthSeeds(*pTrace, filled, hollow);
        try {
            params.Setup(pTrace, nullptr, filled, hollow, 0);
        } catch (const CLocExc&) {
            // If Setup throws, the head stays counted as a miss and the remaining heads are still
            // examined.
            continue;
        }
        const CPoint c = pHead->Centre();
        // A box of one pixel at the centre is passed instead of the head's own box, so the head's
        // extent plays no part in the answer.
        const int position = params.GetStaffPosition(CRect(c.x, c.y, c.x + 1, c.y + 1));
        if (position == pHead->Int("code"))
            ++agree;
        else if (std::getenv("QM_TRUTH_DEBUG"))
            std::printf(
                "head %d,%d code %d got %d staff %d\n", c.x, c.y, pHead->Int("code"), position, staff);
    }
    // No heads gives 0 rather than a division by zero, and so fails the caller's floor instead of
    // passing on an empty page.
    return nHeads ? double(agree) / nHeads : 0.0;
}

TEST(EngravedTruth, StaffLinesAndFilledHeadsMatchThePage)
{
    for (const char* name : kEngravedPages) {
        SCOPED_TRACE(name);
        const test::TEngravedTruth truth = LoadTruth(name);
        const test::TestBitmap bitmap = test::LoadTestBitmap(EngravedPath(name, "tif"));
        ASSERT_GT(bitmap.header.biWidth, 0);
        auto run = test::RunBarPass(bitmap);
        const TStaffParamTable& table = *run->Page().m_pStaffParams;
        const auto staves = truth.OfKind("staff");
        EXPECT_EQ(int(staves.size()), table.StaffCount());
        double worst = 0.0;
        for (const test::TTruthItem* pStaff : staves) {
            int distance = 0;
            const TStaffTrace* pTrace = TraceOfStaff(table, *pStaff, distance);
            ASSERT_NE(pTrace, nullptr);
            TStaffLineSample lines {};
            lines.nX = pStaff->Centre().x;
            lines.nLines = 5;
            InterpolateStaffLines(lines, *pTrace);
            const std::vector<double> rows = pStaff->Rows();
            // Both arrays are indexed by k below, so a truth staff with another number of rows
            // must stop the test first.
            ASSERT_EQ(int(rows.size()), lines.nLines);
            for (std::size_t k = 0; k < rows.size(); ++k)
                worst = std::max(worst, std::fabs(lines.anY[k] - rows[k]));
        }
        EXPECT_LE(worst, 1.0);

        double leastInk = 1.0;
        for (const test::TTruthItem* pHead : truth.OfKind("head")) {
            // Heads with a duration below 2, such as the whole note's 0, are not filled and have
            // no ink floor to meet.
            if (pHead->Int("dur") < 2)
                continue;
            int ink = 0;
            for (int y = pHead->box.top; y < pHead->box.bottom; ++y)
                for (int x = pHead->box.left; x < pHead->box.right; ++x)
                    ink += bitmap.Ink(x, y) ? 1 : 0;
            // The box is half open, so Width times Height is the number of pixels visited. An
            // ellipse touching all four sides would fill about 79 % of it, which leaves room above
            // the floor of 60 %.
            leastInk = std::min(leastInk, double(ink) / (pHead->box.Width() * pHead->box.Height()));
        }
        EXPECT_GE(leastInk, 0.6);
        std::printf("[ truth    ] %-10s staff rows within %.2f px of the first pass; filled heads at least "
                    "%.0f %% ink\n",
            name, worst, leastInk * 100);
    }
}

TEST(EngravedTruth, TurnedTruthFollowsTheTurnedPage)
{
    for (const char* name : { "melody", "piano" }) {
        for (const test::PageDegradation d :
            { test::PageDegradation::Rotate05, test::PageDegradation::Rotate1 }) {
            SCOPED_TRACE(std::string(name) + " " + test::DegradationName(d));
            const test::TestBitmap page
                = test::DegradePage(test::LoadTestBitmap(EngravedPath(name, "tif")), d);
            // The truth is turned by the angle of the chosen degradation and with the size of the
            // turned page, not of the page as loaded. A wrong angle would show up as row error.
            const test::TEngravedTruth truth = LoadTruth(name).Rotated(
                d == test::PageDegradation::Rotate05 ? 0.5 : 1.0, page.header.biWidth, page.header.biHeight);
            auto run = test::RunBarPass(page);
            const TStaffParamTable& table = *run->Page().m_pStaffParams;
            double worst = 0.0;
            for (const test::TTruthItem* pStaff : truth.OfKind("staff")) {
                int distance = 0;
                const TStaffTrace* pTrace = TraceOfStaff(table, *pStaff, distance);
                ASSERT_NE(pTrace, nullptr);
                TStaffLineSample lines {};
                lines.nX = pStaff->Centre().x;
                lines.nLines = 5;
                InterpolateStaffLines(lines, *pTrace);
                const std::vector<double> rows = pStaff->Rows();
                for (std::size_t k = 0; k < rows.size() && k < 5; ++k)
                    worst = std::max(worst, std::fabs(lines.anY[k] - rows[k]));
            }
            std::printf("[ turned   ] %-10s %-10s staff rows within %.2f px of the first pass\n", name,
                test::DegradationName(d), worst);
            // The page holder turns by shears of whole pixels, and the first pass follows the turned
            // lines between its samples: a pixel or two of play, against 17 pixels a degree turns
            // the page's ends.
            EXPECT_LE(worst, 2.5);
        }
    }
}

TEST(EngravedTruth, StaffPositionsOfEngravedHeadsOnCleanAndDegradedPages)
{
    struct Variant
    {
        const char* name;
        // Only 0, 0.5 and 1 work here: for another angle the truth would be turned below while the
        // page stayed as it is.
        double degrees;
        bool noise;
        // Smallest share of heads that must get their own code: 0.995 allows one miss in 200.
        double least;
    };
    const Variant variants[] = {
        { "clean", 0.0, false, 0.995 },
        { "turned 0.5", 0.5, false, 0.99 },
        { "turned 1", 1.0, false, 0.99 },
        { "noise 0.2 %", 0.0, true, 0.99 },
    };
    for (const char* name : kEngravedPages) {
        const test::TEngravedTruth truth = LoadTruth(name);
        const test::TestBitmap clean = test::LoadTestBitmap(EngravedPath(name, "tif"));
        for (const Variant& v : variants) {
            // With few pages, the turned and noisy copies of a few pages reach the same code.
            if (&v != &variants[0] && !test::pageRuns(name))
                continue;
            SCOPED_TRACE(std::string(name) + " " + v.name);
            test::TestBitmap page = clean;
            if (v.degrees == 0.5)
                page = test::DegradePage(clean, test::PageDegradation::Rotate05);
            else if (v.degrees == 1.0)
                page = test::DegradePage(clean, test::PageDegradation::Rotate1);
            if (v.noise) {
                std::mt19937 rng(7);
                const int w = page.header.biWidth;
                const int h = page.header.biHeight;
                std::uniform_int_distribution<int> xs(0, w - 1), ys(0, h - 1);
                // One draw for 500 pixels is 0.2 %: a page of 2000 by 3000 pixels gets 12000. A
                // pixel drawn twice is flipped back, so slightly fewer may differ in the end.
                for (long i = 0; i < long(w) * h / 500; ++i) {
                    const int x = xs(rng), y = ys(rng);
                    page.SetInk(x, y, !page.Ink(x, y));
                }
            }
            // Noise flips pixels but moves nothing, so the noisy page keeps the truth as loaded.
            const test::TEngravedTruth mapped = v.degrees == 0.0
                ? truth
                : truth.Rotated(v.degrees, page.header.biWidth, page.header.biHeight);
            auto run = test::RunBarPass(page);
            int heads = 0;
            const double share = HeadPositionAgreement(mapped, *run->Page().m_pStaffParams, heads);
            std::printf("[ position ] %-10s %-12s %4d heads, %.2f %% on their code\n", name, v.name, heads,
                share * 100);
            EXPECT_GE(share, v.least);
        }
    }
}

TEST(EngravedTruth, ScorerCountsExactlyWhatDiffers)
{
    const test::TEngravedTruth truth = LoadTruth("melody");
    const int heads = int(truth.OfKind("head").size());
    const int stems = int(truth.OfKind("stem").size());
    // Enough heads for three to be moved and one left, and enough stems for two to be removed and
    // one left; without a remaining stem the precision below would have nothing to measure.
    ASSERT_GT(heads, 3);
    ASSERT_GT(stems, 2);
    for (const auto& entry : test::ScoreDetections(truth, truth.items)) {
        EXPECT_EQ(entry.second.Recall(), 1.0) << entry.first;
        EXPECT_EQ(entry.second.Precision(), 1.0) << entry.first;
        EXPECT_EQ(entry.second.positionError, 0.0) << entry.first;
    }
    // Three heads a position higher (moved up half a space), two stems missing.
    std::vector<test::TTruthItem> found;
    int moved = 0;
    int removed = 0;
    for (const test::TTruthItem& item : truth.items) {
        test::TTruthItem copy = item;
        if (item.kind == "head" && moved < 3) {
            copy.values["code"] = std::to_string(item.Int("code") + 1);
            copy.box.OffsetRect(0, -item.box.Height() / 2);
            ++moved;
        } else if (item.kind == "stem" && removed < 2) {
            ++removed;
            continue;
        }
        found.push_back(copy);
    }
    const auto scores = test::ScoreDetections(truth, found);
    // A moved head is still found but no longer matches, so it lowers matched and leaves found at
    // the full count. A missing stem lowers matched, while the stems that remain all match and
    // keep the precision at 1.
    EXPECT_EQ(scores.at("head").matched, heads - 3);
    EXPECT_EQ(scores.at("head").found, heads);
    EXPECT_EQ(scores.at("stem").matched, stems - 2);
    EXPECT_EQ(scores.at("stem").Precision(), 1.0);
    EXPECT_EQ(scores.at("staff").Recall(), 1.0);
}

TEST(DetectionHarness, AFailingPageFailsAloneAndTheOthersAreDetected)
{
    const char* const pages[] = { "melody", "quartet", "repeats" };
    test::CDetectionHarness harness;
    // The pass is added once but runs for three pages, so it reads the current truth and the
    // failure switch by reference; the loop must set both before RunPage.
    const test::TEngravedTruth* pCurrent = nullptr;
    bool failThisPage = false;
    // A stand-in pass: it locates the page's first engraved stem, and on one page indexes a stem
    // that no stave record holds.
    harness.AddPass("stand-in", [&](CRecogPage&, CLocPage& located, prodigy::Prodigy& nets) {
        const test::TTruthItem& stem = *pCurrent->OfKind("stem").front();
        CLocStave* pStave = located.GetStave(stem.Int("staff"));
        ASSERT_NE(pStave, nullptr);
        CLocStem record(&located, true);
        record.m_stem = stem.box;
        pStave->AddStemSorted(record);
        const CPoint c = stem.Centre();
        // A square of 10 pixels centred on the stem must be answered with 191, and one in the
        // empty page corner with the reject code, which shows that the nets handed to the pass
        // answer from the current page's truth.
        EXPECT_EQ(nets.ClassifyStemMiddle({ c.x - 5, c.y - 5, 10, 10 }).code, 191);
        EXPECT_EQ(nets.ClassifyStemMiddle({ 0, 0, 10, 10 }).code, test::OracleProdigy::kReject);
        // The failure comes after the stem has been added, so the checks below also show that a
        // failed page's partial detections are not scored.
        if (failThisPage)
            pStave->GetStem(300);
    });
    for (const char* name : pages) {
        const test::TEngravedTruth truth = LoadTruth(name);
        pCurrent = &truth;
        failThisPage = std::string(name) == "quartet";
        const test::TPageRun run
            = harness.RunPage(name, test::LoadTestBitmap(EngravedPath(name, "tif")), truth);
        SCOPED_TRACE(name);
        EXPECT_EQ(run.staves, int(truth.OfKind("staff").size()));
        if (failThisPage) {
            EXPECT_FALSE(run.ok);
            EXPECT_EQ(run.failure, "CLocExc_BadNumStem(300)");
            EXPECT_EQ(run.scores.at("stem").found, 0);
        } else {
            EXPECT_TRUE(run.ok) << run.failure;
            EXPECT_EQ(run.scores.at("stem").found, 1);
            EXPECT_EQ(run.scores.at("stem").matched, 1);
        }
    }
}

// The boxes are laid out in a row with gaps between them, so a square's centre falls in one box or
// in none.
TEST(OracleProdigy, AnswersTheClassOfTheTruthUnderTheSquaresCentre)
{
    test::TEngravedTruth truth;
    const auto add = [&](const char* kind, CRect box, std::map<std::string, std::string> values) {
        truth.items.push_back({ kind, box, std::move(values) });
    };
    add("head", CRect(0, 0, 10, 8), { { "dur", "2" } });
    add("head", CRect(20, 0, 30, 8), { { "dur", "1" } });
    add("head", CRect(40, 0, 52, 8), { { "dur", "0" } });
    add("rest", CRect(60, 0, 70, 20), { { "dur", "3" } });
    add("accidental", CRect(80, 0, 88, 20), { { "alter", "-1/2" } });
    add("accidental", CRect(90, 0, 98, 20), { { "alter", "0" } });
    add("fingering", CRect(100, 0, 106, 8), { { "text", "3" } });
    add("tie", CRect(110, 0, 140, 6), { { "dir", "-1" } });
    test::OracleProdigy nets(truth);
    // prodigy::TRect takes a corner and a size, so half of 8 is subtracted: square(5, 4) starts at
    // 1, 0 and has its centre in the first head.
    const auto square = [](int x, int y) { return prodigy::TRect { x - 4, y - 4, 8, 8 }; };
    EXPECT_EQ(nets.ClassifySolidNotehead(square(5, 4)).code, 170);
    EXPECT_EQ(nets.ClassifySolidNotehead(square(25, 4)).code, 169);
    EXPECT_EQ(nets.ClassifySolidNotehead(square(46, 4)).code, 171); // a whole note is no solid head
    EXPECT_EQ(nets.ClassifyWholeNote(square(46, 4)).code, 97);
    EXPECT_EQ(nets.ClassifyRest(square(65, 10)).code, 115);
    EXPECT_EQ(nets.ClassifyRest(square(5, 4)).code, 171); // a head is no rest
    EXPECT_EQ(nets.ClassifyMusicalSymbol(square(84, 10))->code, 121);
    EXPECT_EQ(nets.ClassifyMusicalSymbol(square(94, 10))->code, 122);
    EXPECT_EQ(nets.ClassifySingleDigit(square(103, 4)).code, 20);
    EXPECT_EQ(nets.ClassifyShortTie(square(125, 3)).code, 207);
    EXPECT_EQ(nets.ClassifySolidNotehead(square(15, 4)).code, 171); // nothing under the centre
}

TEST(EngravedTruth, MalformedTruthIsRefused)
{
    test::TEngravedTruth truth;
    std::string error;
    // A path that cannot be opened must give false and a message; error starts empty, so the text
    // can only come from Load.
    EXPECT_FALSE(truth.Load("/nonexistent/page.truth", &error));
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace qm
