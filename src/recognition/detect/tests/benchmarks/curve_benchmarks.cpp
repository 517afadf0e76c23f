// The curve detector's page run on engraved pages after the stem stage, on one core: the band
// scans with their dispatch to endings, hairpins, slurs and ties, the ties between heads and the
// arc clean-up. Counters: arcs kept, runs dispatched, calls of the merge with kept arcs and
// text-engine creations per page (the page's one engine is the dummy engine here). Built when Google
// Benchmark is found; not run by ctest. Needs QM_TEST_DATA=<source>/src/recognition.
#include "detectionharness.h"
#include "engravedtruth.h"
#include "pagetestutil.h"
#include "seededstems.h"
#include "testdata.h"

#include "recognition/detect/curvedetector.h"
#include "recognition/detect/stemstage.h"
#include "recognition/locate/locpage.h"
#include "recognition/run/recogpage.h"
#include "settings/propertiesowner.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const char* const kCurveBenchmarkPages[] = { "curves", "piano", "choir" };

void BM_CurvePasses(benchmark::State& state)
{
    using namespace qm;
    const std::string name = kCurveBenchmarkPages[state.range(0)];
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
    SetSettingsApp(&settings);
    test::StemOracle nets(truth);
    test::CDetectionHarness harness;
    harness.AddPass("curves", [&](CRecogPage& page, CLocPage& located, prodigy::Prodigy&) {
        located.SetNets(&nets);
        RunStemStage(located, *page.m_pStaffParams);
        CCurveDetector& d = located.GetCurveDetector();
        int arcs = 0;
        int merges = 0;
        int dispatches = 0;
        for (auto _ : state) {
            d.Clear();
            const int before = d.GetMergeCalls();
            const int dispatchesBefore = d.GetDispatchCount();
            d.Run(*page.m_pStaffParams, true);
            arcs = d.GetArcCount();
            merges = d.GetMergeCalls() - before;
            dispatches = d.GetDispatchCount() - dispatchesBefore;
        }
        state.counters["arcs"] = arcs;
        state.counters["merges"] = merges;
        state.counters["dispatches"] = dispatches;
        state.counters["engines"] = page.m_pOcr ? 1 : 0;
        state.counters["numberReads"] = double(d.GetNumberReads()) / double(state.iterations());
        located.SetNets(nullptr);
    });
    harness.RunPage(name, bitmap, truth);
    SetSettingsApp(nullptr);
}
BENCHMARK(BM_CurvePasses)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
