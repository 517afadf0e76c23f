// The stem stage end to end on engraved pages (page image, first pass, stem stage, oracle nets),
// clean and degraded, scored against the ground truth; and the same pages on four threads at
// once, which must give the records of single runs.
#include "detectionharness.h"
#include "engravedtruth.h"
#include "pagetestutil.h"
#include "seededstems.h"
#include "testdata.h"

#include "recognition/detect/locstave.h"
#include "recognition/detect/locstem.h"
#include "recognition/detect/stemstage.h"
#include "recognition/locate/locpage.h"
#include "recognition/run/recogpage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qm {
namespace {

const char* const kStagePages[]
    = { "melody", "piano", "quartet", "duet", "choir", "repeats", "signatures", "voices", "clefs", "curves" };

std::string StagePagePath(const std::string& name, const char* extension)
{
    return test::testDataPath(QString("analysis/tests/data/engraved/%1.%2").arg(name.c_str(), extension))
        .toUtf8()
        .toStdString();
}

struct TStageFigures
{
    int truthStems = 0;
    int foundStems = 0;
    int exactStems = 0; // x-centre within 2 px, both ends within half a space
    int tipStems = 0; // x-centre within 2 px, the tip within half a space
    int falseStems = 0; // found stems that meet no truth stem, grace stems included
    int beamedEnds = 0; // beamed truth stem ends
    int beamCountRight = 0; // of those, found with the truth's beam counts
    int twoVoiceStems = 0; // truth stem pairs on one line
    int twoVoiceSplit = 0; // of those, both found
    int truthHeads = 0;
    int foundHeads = 0;
    int exactHeads = 0;
    int truthStemHeads = 0; // the truth's heads on its stems
    int exactStemHeads = 0;
    int truthChordHeads = 0; // the truth's heads on stems holding three heads or more
    int exactChordHeads = 0;
    double milliseconds = 0.0;
    double classifierMicroseconds = 0.0;
    TStemStageStats stats;
    std::vector<test::TTruthItem> found;

    void Add(const TStageFigures& o)
    {
        truthStems += o.truthStems;
        foundStems += o.foundStems;
        exactStems += o.exactStems;
        tipStems += o.tipStems;
        falseStems += o.falseStems;
        beamedEnds += o.beamedEnds;
        beamCountRight += o.beamCountRight;
        twoVoiceStems += o.twoVoiceStems;
        twoVoiceSplit += o.twoVoiceSplit;
        truthHeads += o.truthHeads;
        foundHeads += o.foundHeads;
        exactHeads += o.exactHeads;
        truthStemHeads += o.truthStemHeads;
        exactStemHeads += o.exactStemHeads;
        truthChordHeads += o.truthChordHeads;
        exactChordHeads += o.exactChordHeads;
    }
    static double Share(int a, int b) { return b ? double(a) / b : 1.0; }
    std::string Row(const std::string& name) const
    {
        char text[512];
        std::snprintf(text, sizeof text,
            "%-24s stems %4d/%4d tips %4d found %4d (%5.1f%% / %5.1f%%, false %5.1f%%)  heads %4d/%4d found "
            "%4d (%5.1f%%, false %5.1f%%)  stem heads %4d/%4d (%5.1f%%)  chords %d/%d  beams %d/%d  two "
            "voices %d/%d",
            name.c_str(), exactStems, truthStems, tipStems, foundStems, 100 * Share(exactStems, truthStems),
            100 * Share(tipStems, truthStems), 100 * Share(falseStems, foundStems), exactHeads, truthHeads,
            foundHeads, 100 * Share(exactHeads, truthHeads), 100 * (1 - Share(exactHeads, foundHeads)),
            exactStemHeads, truthStemHeads, 100 * Share(exactStemHeads, truthStemHeads), exactChordHeads,
            truthChordHeads, beamCountRight, beamedEnds, twoVoiceSplit, twoVoiceStems);
        return text;
    }
};

// Truth stems (grace stems left out) matched one to one with found stems: x-centre within 2 pixels
// and both ends within half a space, or (bTipOnly) only the end away from the heads. The engraver's
// stem starts inside its head, a found stem may run through its heads to their far edge: the head
// end may lie anywhere from the one to the other, each grown by half a space. The found stem of
// each truth stem, -1 for none.
std::vector<int> MatchStems(const test::TEngravedTruth& truth,
    const std::vector<const test::TTruthItem*>& truthStems, const std::vector<CRect>& found, int halfSpace,
    bool bTipOnly)
{
    std::vector<bool> used(found.size(), false);
    std::vector<int> matches;
    for (const test::TTruthItem* pStem : truthStems) {
        const CRect& t = pStem->box;
        const bool up = pStem->Int("dir") > 0;
        int farEnd = up ? t.bottom : t.top; // the far edge of the outermost head
        for (const test::TTruthItem* pHead : test::HeadsOfStem(truth, *pStem))
            farEnd = up ? std::max(farEnd, pHead->box.bottom) : std::min(farEnd, pHead->box.top);
        matches.push_back(-1);
        for (std::size_t i = 0; i < found.size(); ++i) {
            const CRect& f = found[i];
            const bool topNear = up ? std::abs(t.top - f.top) <= halfSpace
                                    : f.top >= farEnd - halfSpace && f.top <= t.top + halfSpace;
            const bool bottomNear = up ? f.bottom >= t.bottom - halfSpace && f.bottom <= farEnd + halfSpace
                                       : std::abs(t.bottom - f.bottom) <= halfSpace;
            const bool endsNear = bTipOnly
                ? (up ? topNear : bottomNear) && f.bottom > t.top && t.bottom > f.top
                : topNear && bottomNear;
            if (used[i] || std::abs((t.left + t.right) - (f.left + f.right)) > 4 || !endsNear)
                continue;
            used[i] = true;
            matches.back() = int(i);
            break;
        }
    }
    return matches;
}

int Matched(const std::vector<int>& matches)
{
    return int(std::count_if(matches.begin(), matches.end(), [](int m) { return m >= 0; }));
}

TStageFigures RunStagePage(const std::string& name, test::PageDegradation degradation)
{
    test::TEngravedTruth truth;
    std::string error;
    EXPECT_TRUE(truth.Load(StagePagePath(name, "truth"), &error)) << error;
    const test::TestBitmap clean = test::LoadTestBitmap(StagePagePath(name, "tif"));
    const test::TestBitmap bitmap = test::DegradePage(clean, degradation);
    if (degradation == test::PageDegradation::Rotate05)
        truth = truth.Rotated(0.5, clean.header.biWidth, std::abs(clean.header.biHeight));
    test::StemOracle nets(truth);
    TStageFigures figures;
    int halfSpace = 10;
    std::vector<CRect> foundStems;
    std::vector<std::array<TStemEndBeams, 2>> foundBeams;
    test::CDetectionHarness harness;
    harness.AddPass("stem stage", [&](CRecogPage& page, CLocPage& located, prodigy::Prodigy&) {
        located.SetNets(&nets);
        // The bar finders search measure by measure, barlines left out, as in the page run.
        const std::vector<TStaffMeasureWindows> windows = test::StaffMeasureWindows(page);
        const auto start = std::chrono::steady_clock::now();
        figures.stats = RunStemStage(located, *page.m_pStaffParams, &windows);
        figures.milliseconds
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        figures.classifierMicroseconds = nets.Microseconds();
        if (page.m_pStaffParams->StaffCount() > 0)
            halfSpace = std::int16_t(page.m_pStaffParams->aStaff[0].nSpacing) / 2;
        for (int n = 0; n < located.GetStaveCount(); ++n) {
            CLocStave& stave = *located.GetStave(n);
            for (int k = 0; k < stave.GetStemCount(); ++k) {
                const CLocStem& stem = stave.GetStem(k);
                foundStems.push_back(stem.m_stem);
                foundBeams.push_back({ stem.m_aEndBeams[0], stem.m_aEndBeams[1] });
            }
        }
        located.SetNets(nullptr);
    });
    const test::TPageRun run = harness.RunPage(name, bitmap, truth);
    EXPECT_TRUE(run.ok) << name << ": " << run.failure;
    figures.found = run.found;
    std::vector<const test::TTruthItem*> truthStems;
    for (const test::TTruthItem* pStem : truth.OfKind("stem"))
        if (!pStem->Int("grace"))
            truthStems.push_back(pStem);
    figures.truthStems = int(truthStems.size());
    figures.foundStems = int(foundStems.size());
    figures.exactStems = Matched(MatchStems(truth, truthStems, foundStems, halfSpace, false));
    const std::vector<int> tips = MatchStems(truth, truthStems, foundStems, halfSpace, true);
    figures.tipStems = Matched(tips);
    const std::vector<const test::TTruthItem*> allStems = truth.OfKind("stem");
    figures.falseStems
        = figures.foundStems - Matched(MatchStems(truth, allStems, foundStems, halfSpace, true));
    for (std::size_t i = 0; i < truthStems.size(); ++i) {
        const test::TTruthItem& t = *truthStems[i];
        const int left = t.Int("left");
        const int right = t.Int("right");
        if (left > 0 || right > 0) {
            ++figures.beamedEnds;
            if (tips[i] >= 0) {
                const TStemEndBeams& e = foundBeams[std::size_t(tips[i])][t.Int("dir") > 0 ? 0 : 1];
                figures.beamCountRight += e.nLeft == left && e.nRight == right ? 1 : 0;
            }
        }
        // Two voices on one line: another truth stem of the staff, of the other direction, whose
        // columns meet or touch these (the engraver sets the lower voice's stem against the
        // upper's), so that the page shows one bar through both.
        for (std::size_t j = i + 1; j < truthStems.size(); ++j) {
            const test::TTruthItem& u = *truthStems[j];
            if (u.Int("staff", -1) != t.Int("staff", -2) || u.Int("dir") == t.Int("dir")
                || u.box.left > t.box.right || t.box.left > u.box.right)
                continue;
            ++figures.twoVoiceStems;
            figures.twoVoiceSplit += tips[i] >= 0 && tips[j] >= 0 ? 1 : 0;
        }
    }
    const auto heads = run.scores.find("head");
    if (heads != run.scores.end()) {
        figures.truthHeads = heads->second.truth;
        figures.foundHeads = heads->second.found;
        figures.exactHeads = heads->second.matched;
    }
    // The heads the stem stage is to find: those on stems (whole and grace notes come later); apart
    // from them, those of chords of three heads or more, stacked on one side or both.
    test::TEngravedTruth stemHeads;
    test::TEngravedTruth chordHeads;
    const auto addHead = [](test::TEngravedTruth& list, const test::TTruthItem& head) {
        if (std::none_of(list.items.begin(), list.items.end(),
                [&](const test::TTruthItem& h) { return h.box == head.box; }))
            list.items.push_back(head);
    };
    for (const test::TTruthItem* pStem : truthStems) {
        const auto onStem = test::HeadsOfStem(truth, *pStem);
        for (const test::TTruthItem* pHead : onStem) {
            addHead(stemHeads, *pHead);
            if (onStem.size() >= 3)
                addHead(chordHeads, *pHead);
        }
    }
    std::vector<test::TTruthItem> foundHeads;
    std::copy_if(run.found.begin(), run.found.end(), std::back_inserter(foundHeads),
        [](const test::TTruthItem& item) { return item.kind == "head"; });
    const test::TKindScore onStems = test::ScoreDetections(stemHeads, foundHeads)["head"];
    figures.truthStemHeads = onStems.truth;
    figures.exactStemHeads = onStems.matched;
    const test::TKindScore onChords = test::ScoreDetections(chordHeads, foundHeads)["head"];
    figures.truthChordHeads = onChords.truth;
    figures.exactChordHeads = onChords.matched;
    return figures;
}

TEST(StemStagePages, CleanAndDegradedPagesScoredAgainstTheTruth)
{
    const struct
    {
        test::PageDegradation degradation;
        double stems; // floors under the figures measured when this was written
        double heads;
        double exactStems; // both ends
        double stemHeads; // of the heads on stems
        double falseStems; // ceiling
        double chordHeads; // of the heads of chords of three or more
    } conditions[] = {
        { test::PageDegradation::None, 0.93, 0.81, 0.97, 0.97, 0.02, 0.87 },
        { test::PageDegradation::SaltAndPepper, 0.93, 0.81, 0.97, 0.97, 0.02, 0.87 },
        { test::PageDegradation::Rotate05, 0.93, 0.81, 0.96, 0.96, 0.02, 0.87 },
    };
    for (const auto& c : conditions) {
        // With few pages, each condition runs a few pages: they reach its code, and the floors hold
        // over all pages in the full run.
        const bool allPages = !test::fewPages();
        TStageFigures all;
        for (const char* name : kStagePages) {
            if (!allPages && !test::pageRuns(name))
                continue;
            const TStageFigures page = RunStagePage(name, c.degradation);
            std::printf("%s  %.1f ms (classifiers %.1f ms), head scan %.1f ms, %d head tests, %d staves\n",
                page.Row(std::string(name) + "/" + test::DegradationName(c.degradation)).c_str(),
                page.milliseconds, page.classifierMicroseconds / 1000, page.stats.headScanMicroseconds / 1000,
                page.stats.headTests, page.stats.staves);
            all.Add(page);
        }
        std::printf("%s\n", all.Row(std::string("all/") + test::DegradationName(c.degradation)).c_str());
        if (allPages) {
            EXPECT_GE(TStageFigures::Share(all.tipStems, all.truthStems), c.stems);
            EXPECT_GE(TStageFigures::Share(all.exactHeads, all.truthHeads), c.heads);
            EXPECT_GE(TStageFigures::Share(all.exactStems, all.truthStems), c.exactStems);
            EXPECT_GE(TStageFigures::Share(all.exactStemHeads, all.truthStemHeads), c.stemHeads);
            EXPECT_LE(TStageFigures::Share(all.falseStems, all.foundStems), c.falseStems);
            EXPECT_GE(TStageFigures::Share(all.exactChordHeads, all.truthChordHeads), c.chordHeads);
        }
        // Two voices a second apart, their stems on one line, which the stage splits: reported
        // apart from the others, with a floor under the split pairs measured when this was written.
        const TStageFigures two = RunStagePage("twovoices", c.degradation);
        std::printf("%s  %.1f ms\n",
            two.Row(std::string("twovoices/") + test::DegradationName(c.degradation)).c_str(),
            two.milliseconds);
        EXPECT_GE(TStageFigures::Share(two.twoVoiceSplit, two.twoVoiceStems), 0.95);
    }
}

TEST(StemStagePages, FourThreadsGiveTheRecordsOfSingleRuns)
{
    const char* const pages[] = { "melody", "piano", "quartet", "voices" };
    std::vector<TStageFigures> single;
    for (const char* name : pages)
        single.push_back(RunStagePage(name, test::PageDegradation::None));
    std::vector<TStageFigures> parallel(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(
            [&, i]() { parallel[std::size_t(i)] = RunStagePage(pages[i], test::PageDegradation::None); });
    for (std::thread& t : threads)
        t.join();
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(parallel[i].found.size(), single[i].found.size()) << pages[i];
        for (std::size_t k = 0; k < single[i].found.size(); ++k) {
            EXPECT_EQ(parallel[i].found[k].kind, single[i].found[k].kind) << pages[i];
            EXPECT_EQ(parallel[i].found[k].box, single[i].found[k].box) << pages[i];
            EXPECT_EQ(parallel[i].found[k].values, single[i].found[k].values) << pages[i];
        }
    }
}

} // namespace
} // namespace qm

namespace qm {
namespace {

// Two staves (spacing 20) with six stems each: two beamed pairs and two single quarter notes, all
// rising from filled heads on their left.
TEST(StemStagePages, DrawnPageOfTwelveStems)
{
    test::TestPage drawn(1200, 800);
    test::TEngravedTruth truth;
    const int tops[] = { 200, 500 };
    const struct
    {
        int x; // head centre
        int row; // head centre below the top line
        int left; // beams to the left and right of the stem
        int right;
    } notes[] = { { 200, 40, 0, 1 }, { 300, 40, 1, 0 }, { 450, 50, 0, 0 }, { 600, 30, 0, 1 },
        { 700, 30, 1, 0 }, { 850, 60, 0, 0 } };
    for (int s = 0; s < 2; ++s) {
        drawn.DrawStaff(100, 1100, tops[s], 20, 2);
        for (const auto& n : notes) {
            const int cy = tops[s] + n.row;
            drawn.FillEllipse(n.x, cy, 26, 20);
            drawn.FillRect(n.x + 10, cy - 70, n.x + 13, cy + 2);
            if (n.right)
                drawn.FillRect(n.x + 10, cy - 70, n.x + 113, cy - 61);
            const int code = 136 - n.row / 10;
            truth.items.push_back({ "head", CRect(n.x - 13, cy - 10, n.x + 13, cy + 10),
                { { "code", std::to_string(code) }, { "dur", n.left || n.right ? "3" : "2" },
                    { "staff", std::to_string(s) } } });
            truth.items.push_back({ "stem", CRect(n.x + 10, cy - 70, n.x + 13, cy),
                { { "dir", "1" }, { "left", std::to_string(n.left) }, { "right", std::to_string(n.right) },
                    { "staff", std::to_string(s) } } });
        }
    }
    std::unique_ptr<test::FirstPassRun> run = test::RunFirstPass(drawn, 300);
    CRecogPage& page = run->Page();
    ASSERT_EQ(test::SetUpLocatedStaves(page), 2);
    test::StemOracle nets(truth);
    page.m_locPage.SetNets(&nets);
    const TStemStageStats stats = RunStemStage(page.m_locPage, *page.m_pStaffParams);
    page.m_locPage.SetNets(nullptr);
    EXPECT_EQ(stats.staves, 2);
    for (int s = 0; s < 2; ++s) {
        CLocStave& stave = *page.m_locPage.GetStave(s);
        ASSERT_EQ(stave.GetStemCount(), 6) << s;
        EXPECT_TRUE(stave.StemsInOrder());
        for (int k = 0; k < 6; ++k) {
            const CLocStem& stem = stave.GetStem(k);
            const auto& n = notes[5 - k];
            const int cy = tops[s] + n.row;
            EXPECT_LE(std::abs(stem.m_stem.left + stem.m_stem.right - (2 * n.x + 23)), 4) << s << " " << k;
            EXPECT_LE(std::abs(stem.m_stem.top - (cy - 70)), 10) << s << " " << k;
            ASSERT_EQ(stem.GetNoteCount(), 1) << s << " " << k;
            EXPECT_EQ(stem.m_aNotes[0].nPosition, 136 - n.row / 10) << s << " " << k;
            const TStemEndBeams& top = stem.m_aEndBeams[0];
            EXPECT_EQ(top.nLeft, n.left) << s << " " << k;
            EXPECT_EQ(top.nRight, n.right) << s << " " << k;
        }
    }
}

// A grand staff (spacing 20) with the system's opening line and a barline through both staves,
// two quarter notes in each measure, the third close after the barline, where a search over the
// whole staff takes the barline for a stem with that head: searched measure by measure, barlines
// left out and the opening line dropped with the start area, each stave keeps its four stems.
TEST(StemStagePages, MeasureWindowsLeaveOutBarlines)
{
    test::TestPage drawn(1200, 700);
    test::TEngravedTruth truth;
    const int tops[] = { 200, 400 };
    const int xs[] = { 300, 450, 614, 850 };
    const int rows[] = { 50, 50, 20, 50 }; // below the top line
    for (int s = 0; s < 2; ++s) {
        drawn.DrawStaff(100, 1100, tops[s], 20, 2);
        for (int n = 0; n < 4; ++n) {
            const int x = xs[n];
            const int cy = tops[s] + rows[n];
            drawn.FillEllipse(x, cy, 26, 20);
            drawn.FillRect(x + 10, cy - 70, x + 13, cy + 2);
            truth.items.push_back({ "head", CRect(x - 13, cy - 10, x + 13, cy + 10),
                { { "code", std::to_string(136 - rows[n] / 10) }, { "dur", "2" },
                    { "staff", std::to_string(s) } } });
            truth.items.push_back({ "stem", CRect(x + 10, cy - 70, x + 13, cy),
                { { "dir", "1" }, { "staff", std::to_string(s) } } });
        }
    }
    for (const int x : { 100, 580 })
        drawn.FillRect(x, tops[0], x + 3, tops[1] + 82);
    std::unique_ptr<test::FirstPassRun> run = test::RunFirstPass(drawn, 300);
    CRecogPage& page = run->Page();
    ASSERT_EQ(test::SetUpLocatedStaves(page), 2);
    std::vector<TStaffMeasureWindows> windows(2);
    for (int s = 0; s < 2; ++s) {
        TShortRect first;
        TShortRect second;
        first.Set(104, tops[s] - 40, 578, tops[s] + 120);
        second.Set(585, tops[s] - 40, 1100, tops[s] + 120);
        windows[std::size_t(s)].windows = { first, second };
        windows[std::size_t(s)].firstMeasureX = 114;
    }
    test::StemOracle nets(truth);
    page.m_locPage.SetNets(&nets);
    RunStemStage(page.m_locPage, *page.m_pStaffParams, &windows);
    page.m_locPage.SetNets(nullptr);
    for (int s = 0; s < 2; ++s) {
        CLocStave& stave = *page.m_locPage.GetStave(s);
        ASSERT_EQ(stave.GetStemCount(), 4) << s;
        for (int k = 0; k < 4; ++k)
            EXPECT_LE(std::abs(stave.GetStem(k).m_stem.left - (xs[3 - k] + 10)), 2) << s << " " << k;
    }
}

} // namespace
} // namespace qm
