// Every engraved stem analysed in its stave with the truth beam attached, on clean and degraded
// pages, scored stem by stem against the ground truth.
#include "detectionharness.h"
#include "engravedtruth.h"
#include "pagetestutil.h"
#include "seededstems.h"
#include "testdata.h"

#include "recognition/locate/locpage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qm {
namespace {

const char* const kSeededPages[]
    = { "melody", "piano", "quartet", "duet", "choir", "repeats", "signatures", "voices", "clefs", "curves" };

std::string SeededPagePath(const std::string& name, const char* extension)
{
    return test::testDataPath(QString("analysis/tests/data/engraved/%1.%2").arg(name.c_str(), extension))
        .toUtf8()
        .toStdString();
}

test::TStemFigures RunSeededPage(const std::string& name, test::PageDegradation degradation)
{
    test::TEngravedTruth truth;
    std::string error;
    EXPECT_TRUE(truth.Load(SeededPagePath(name, "truth"), &error)) << error;
    const test::TestBitmap clean = test::LoadTestBitmap(SeededPagePath(name, "tif"));
    const test::TestBitmap bitmap = test::DegradePage(clean, degradation);
    if (degradation == test::PageDegradation::Rotate05)
        truth = truth.Rotated(0.5, clean.header.biWidth, std::abs(clean.header.biHeight));
    test::StemOracle nets(truth);
    test::TStemFigures figures;
    test::CDetectionHarness harness;
    harness.AddPass("seeded stems", [&](CRecogPage& page, CLocPage& located, prodigy::Prodigy&) {
        located.SetNets(&nets);
        figures = test::AnalyseSeededStems(page, located, truth);
        located.SetNets(nullptr);
    });
    const test::TPageRun run = harness.RunPage(name, bitmap, truth);
    EXPECT_TRUE(run.ok) << name << ": " << run.failure;
    return figures;
}

TEST(SeededStems, CleanAndDegradedPages)
{
    const struct
    {
        test::PageDegradation degradation;
        double heads; // floors under the figures measured when this was written
        double beams;
        double fill;
    } conditions[] = {
        { test::PageDegradation::None, 0.97, 0.99, 0.98 },
        { test::PageDegradation::SaltAndPepper, 0.95, 0.99, 0.98 },
        { test::PageDegradation::Rotate05, 0.95, 0.99, 0.98 },
    };
    for (const auto& c : conditions) {
        // With few pages, each condition runs a few pages: they reach its code, and the floors hold
        // over all pages in the full run.
        const bool allPages = !test::fewPages();
        test::TStemFigures all;
        for (const char* name : kSeededPages) {
            if (!allPages && !test::pageRuns(name))
                continue;
            const test::TStemFigures page = RunSeededPage(name, c.degradation);
            std::printf(
                "%s\n", page.Row(std::string(name) + "/" + test::DegradationName(c.degradation)).c_str());
            all.Add(page);
        }
        std::printf("%s\n", all.Row(std::string("all/") + test::DegradationName(c.degradation)).c_str());
        if (allPages) {
            EXPECT_GE(test::TStemFigures::Share(all.exactHeads, all.truthHeads), c.heads);
            EXPECT_GE(test::TStemFigures::Share(all.beamCountRight, all.beamedEnds), c.beams);
            // The figures' own targets, met on every copy when this was written.
            EXPECT_LE(test::TStemFigures::Share(all.falseHeads, all.foundHeads), 0.02);
            EXPECT_GE(test::TStemFigures::Share(all.fillRight, all.exactHeads), c.fill);
            EXPECT_GE(test::TStemFigures::Share(all.directionRight, all.directionTotal), 0.99);
            EXPECT_GE(test::TStemFigures::Share(all.flagCountRight, all.flagStems), 0.95);
            EXPECT_GE(test::TStemFigures::Share(all.dotsRight, all.dotHeads), 0.95);
            EXPECT_GE(test::TStemFigures::Share(all.validSegments, all.segmentEnds), 0.95);
        }
        // Two voices a second apart, their stems on one line: reported apart from the others.
        const test::TStemFigures two = RunSeededPage("twovoices", c.degradation);
        std::printf(
            "%s\n", two.Row(std::string("twovoices/") + test::DegradationName(c.degradation)).c_str());
    }
}

} // namespace
} // namespace qm
