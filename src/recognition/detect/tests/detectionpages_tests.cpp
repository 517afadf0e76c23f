// Symbol detection of the engraved pages, clean, through the passes built so far in pipeline
// order with oracle classifiers: stems and heads, the located beams (from the truth's beams until
// the beam manager finds them), the clefs (from the truth's, as the clef search locates them), the
// leftover candidates (every truth symbol's box grown by 2 pixels; rests, fingerings, stemless
// notes) and the curve detector's page run. Prints the scorer's table per page and kind and holds
// the floors of the kinds detected in full.
#include "detectionharness.h"
#include "engravedtruth.h"
#include "pagetestutil.h"
#include "seededstems.h"
#include "testdata.h"

#include "recognition/detect/curvedetector.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/detect/stemlessnotes.h"
#include "recognition/detect/stemstage.h"
#include "recognition/locate/locpage.h"
#include "recognition/run/recogpage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace qm {
namespace {

const char* const kScoredPages[] = { "melody", "piano", "quartet", "duet", "choir", "repeats", "signatures",
    "voices", "clefs", "curves", "keyflats", "keysharps" };

// A text engine that reads nothing, so that no fingering counts as covered by text.
class NoWordsOcr : public CTextOcr
{
public:
    void RecognizePage(const TOcrPageImages&, const TStaffTrace*, int, CProgressInterface*) override { }
    void RecognizeRegion(const TOcrPageImages&, const CRect&) override { }
    void RecognizeWord(const TOcrPageImages&, const CRect&) override { }
    int RecognizeNumber(const TOcrPageImages&, const CRect&) override { return -1; }
    void InterpretTexts(CLocPage&) override { }
    void ReadRect(const CRect&) override { m_results.words.clear(); }
};

TEST(DetectionPages, ScorerTableOfTheEngravedPages)
{
    const char* const kinds[]
        = { "stem", "head", "rest", "fingering", "slur", "tie", "hairpin", "volta", "tupletnumber" };
    std::map<std::string, test::TKindScore> all;
    for (const char* name : kScoredPages) {
        if (!test::pageRuns(name))
            continue;
        const std::string base
            = test::testDataPath(QString("analysis/tests/data/engraved/%1").arg(name)).toUtf8().toStdString();
        test::TEngravedTruth truth;
        std::string error;
        ASSERT_TRUE(truth.Load(base + ".truth", &error)) << error;
        const test::TestBitmap bitmap = test::LoadTestBitmap(base + ".tif");
        test::StemOracle nets(truth);
        test::NumberTruthOcr numbers(truth);
        NoWordsOcr words;
        test::CDetectionHarness harness;
        harness.AddPass("detection", [&](CRecogPage& page, CLocPage& located, prodigy::Prodigy&) {
            located.SetNets(&nets);
            page.m_pOcr = &words;
            RunStemStage(located, *page.m_pStaffParams);
            test::AddTruthBeams(located, truth);
            test::AddTruthClefs(located, truth);
            test::RunTruthLeftovers(
                page, located, truth, LEFTOVER_RESTS | LEFTOVER_FINGERINGS | LEFTOVER_NOTES);
            CCurveDetector& d = located.GetCurveDetector();
            d.SetTextOcr(&numbers);
            d.Run(*page.m_pStaffParams, true);
            d.SetTextOcr(nullptr);
            page.m_pOcr = nullptr;
            located.SetNets(nullptr);
        });
        const test::TPageRun run = harness.RunPage(name, bitmap, truth);
        EXPECT_TRUE(run.ok) << name << ": " << run.failure;
        std::printf("%-11s", name);
        for (const char* kind : kinds) {
            const auto it = run.scores.find(kind);
            const test::TKindScore score = it != run.scores.end() ? it->second : test::TKindScore {};
            std::printf(" %s %d/%d/%d", kind, score.matched, score.truth, score.found);
            all[kind].truth += score.truth;
            all[kind].found += score.found;
            all[kind].matched += score.matched;
        }
        std::printf("\n");
    }
    std::printf("all (matched/truth/found):");
    for (const char* kind : kinds)
        std::printf(" %s %d/%d/%d", kind, all[kind].matched, all[kind].truth, all[kind].found);
    std::printf("\n");
    // The kinds whose detection is whole: rests, fingerings, hairpins and tuplet numbers. The floors
    // hold over every page; a few pages reach the same code.
    if (test::fewPages())
        return;
    for (const char* kind : { "rest", "fingering", "hairpin", "tupletnumber" }) {
        const test::TKindScore& s = all[kind];
        EXPECT_GE(s.matched * 100, s.truth * 95) << kind;
        EXPECT_LE(s.found - s.matched, 1) << kind;
    }
}

} // namespace
} // namespace qm
