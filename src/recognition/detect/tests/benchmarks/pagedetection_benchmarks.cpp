// Symbol detection of a whole engraved 300-dpi page on one core, after the first and bar passes:
// the header and measure passes with the barline columns of the systems, stems and heads, the
// key-signature recognisers, grace notes, whole notes, the leftover candidates (rests and
// fingerings; every truth symbol's box grown by 2 pixels stands in for the free-symbol cut) and
// the curve detector's page run. The classifiers are oracles answering from the page's truth and
// the text engine is the dummy engine; each stage's time, and so the iteration time, leaves out the
// time the stem oracle answered within it. Each stage's time and share of the page are reported as
// counters. Built when Google Benchmark is found; not run by ctest. Needs
// QM_TEST_DATA=<source>/src/recognition.
#include "detectionharness.h"
#include "engravedtruth.h"
#include "keysignaturefamily.h"
#include "pagetestutil.h"
#include "seededstems.h"
#include "testdata.h"

#include "recognition/analysis/stafftables.h"
#include "recognition/detect/curvedetector.h"
#include "recognition/detect/headerrecords.h"
#include "recognition/detect/keysearch.h"
#include "recognition/detect/keysignature.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/detect/stemstage.h"
#include "recognition/detect/wholenotefinder.h"
#include "recognition/locate/locpage.h"
#include "recognition/run/recogpage.h"
#include "settings/propertiesowner.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

namespace {

const char* const kDetectionPages[] = { "piano", "choir", "curves" };
const char* const kDetectionStages[] = { "header", "stems", "keys", "grace", "whole", "leftovers", "curves" };

using DetectionClock = std::chrono::steady_clock;

double DetectionMs(DetectionClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(DetectionClock::now() - start).count();
}

void BM_PageDetection(benchmark::State& state)
{
    using namespace qm;
    const std::string name = kDetectionPages[state.range(0)];
    state.SetLabel(name);
    const std::string base
        = test::testDataPath(QString::fromStdString("analysis/tests/data/engraved/" + name))
              .toUtf8()
              .toStdString();
    test::TEngravedTruth truth;
    std::string error;
    if (!truth.Load(base + ".truth", &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const test::TestBitmap bitmap = test::LoadTestBitmap(base + ".tif");
    IPropertiesOwner settings;
    settings.CreateHiddenProperties(false);
    settings.AddInt(8359, false, 3); // the dummy text engine
    settings.AddBool(517, false, true); // tuplets
    settings.AddBool(515, false, true); // page text, so fingerings are looked for
    SetSettingsApp(&settings);
    std::unique_ptr<test::BarPassRun> run = test::RunBarPass(bitmap);
    if (!run) {
        SetSettingsApp(nullptr);
        state.SkipWithError("the bar pass failed");
        return;
    }
    CRecogPage& page = run->Page();
    CLocPage& located = page.m_locPage;
    const std::vector<TBarEntry> bars(page.m_pBarTable,
        page.m_pBarTable + std::size_t(page.m_pStaffParams->StaffCount()) * kBarEntriesPerStaff);
    test::StemOracle nets(truth);
    located.SetNets(&nets);
    std::vector<std::int16_t> storage(
        std::size_t(TLocStaveParams::kTraceBuffers) * TLocStaveParams::kTraceBufferLength);
    std::int16_t* buffers[TLocStaveParams::kTraceBuffers];
    for (int k = 0; k < TLocStaveParams::kTraceBuffers; ++k)
        buffers[k] = storage.data() + std::size_t(k) * TLocStaveParams::kTraceBufferLength;
    std::array<double, std::size(kDetectionStages)> stageTotals {};
    double stems = 0;
    double rests = 0;
    double questions = 0;
    for (auto _ : state) {
        const int questionsBefore = nets.Questions();
        double ms[std::size(kDetectionStages)] = {};
        located.Reset();
        // A stage's time leaves out the time the oracle answered within it.
        double oracleAtStart = nets.Microseconds();
        const auto stageMs = [&nets, &oracleAtStart](DetectionClock::time_point from) {
            return DetectionMs(from) - (nets.Microseconds() - oracleAtStart) / 1000;
        };
        auto start = DetectionClock::now();
        test::RunHeaderStage(page, bars);
        ms[0] = stageMs(start);

        oracleAtStart = nets.Microseconds();
        start = DetectionClock::now();
        test::SetUpLocatedStaves(page);
        const TStemStageStats stats = RunStemStage(located, *page.m_pStaffParams);
        ms[1] = stageMs(start);
        stems += stats.stems;
        for (int n = 0; n < located.GetStaveCount(); ++n)
            located.GetStave(n)->Params().traceBuffers = buffers;

        oracleAtStart = nets.Microseconds();
        start = DetectionClock::now();
        CKeySignatureInk ink(located.GetRleImage(), true);
        benchmark::DoNotOptimize(test::RunKeySignatureFamily(located, &ink));
        ms[2] = stageMs(start);

        oracleAtStart = nets.Microseconds();
        start = DetectionClock::now();
        located.FindGraceNotes();
        ms[3] = stageMs(start);

        std::vector<TLeftoverCandidate> candidates;
        for (const test::TTruthItem& item : truth.items) {
            const int staff = item.Int("staff", -1);
            if (item.kind == "staff" || item.kind == "#" || staff < 0 || staff >= located.GetStaveCount())
                continue;
            CRect box = item.box;
            box.InflateRect(2, 2);
            located.ClipCRect(box);
            candidates.push_back(TLeftoverCandidate { box, staff });
        }
        oracleAtStart = nets.Microseconds();
        start = DetectionClock::now();
        CWholeNoteFinder whole(&located);
        for (const TLeftoverCandidate& c : candidates)
            whole.AddCandidate(CRectToXYWH(c.rect));
        std::vector<TWholeNote> found;
        whole.Run(found);
        ms[4] = stageMs(start);

        oracleAtStart = nets.Microseconds();
        start = DetectionClock::now();
        located.RunLeftoverCandidates(candidates, LEFTOVER_RESTS | LEFTOVER_FINGERINGS, buffers);
        ms[5] = stageMs(start);
        rests += located.m_mgrRest.GetCount();

        oracleAtStart = nets.Microseconds();
        start = DetectionClock::now();
        located.GetCurveDetector().Run(*page.m_pStaffParams, true);
        ms[6] = stageMs(start);

        double total = 0;
        for (std::size_t k = 0; k < std::size(kDetectionStages); ++k) {
            stageTotals[k] += ms[k];
            total += ms[k];
        }
        questions += nets.Questions() - questionsBefore;
        state.SetIterationTime(std::max(0.0, total) / 1000);
        for (int n = 0; n < located.GetStaveCount(); ++n)
            located.GetStave(n)->Params().traceBuffers = nullptr;
    }
    located.Reset();
    located.SetNets(nullptr);
    SetSettingsApp(nullptr);
    double all = 0;
    for (double v : stageTotals)
        all += v;
    for (std::size_t k = 0; k < std::size(kDetectionStages); ++k) {
        state.counters[std::string(kDetectionStages[k]) + "_ms"]
            = benchmark::Counter(stageTotals[k], benchmark::Counter::kAvgIterations);
        state.counters[std::string(kDetectionStages[k]) + "_share"] = all > 0 ? stageTotals[k] / all : 0.0;
    }
    state.counters["stems"] = benchmark::Counter(stems, benchmark::Counter::kAvgIterations);
    state.counters["rests"] = benchmark::Counter(rests, benchmark::Counter::kAvgIterations);
    state.counters["oracle_questions"] = benchmark::Counter(questions, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PageDetection)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
