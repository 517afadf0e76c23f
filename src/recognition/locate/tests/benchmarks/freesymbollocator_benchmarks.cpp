// The free-symbol locator: the pair pass over 500 and 2,000 leftover candidates (no pair taken,
// the worst case), and the dynamics run over an engraved page after its bar pass.
#include "pagetestutil.h"
#include "testdata.h"

#include "recognition/analysis/stafftables.h"
#include "recognition/locate/freesymbollocator.h"
#include "recognition/locate/locpage.h"
#include "recognition/run/recogpage.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Candidates of 6 x 6 pixels on a grid with a pitch of 20 pixels (a staff space), 50 to a row.
void BM_FreeSymbolPairPass(benchmark::State& state)
{
    using namespace qm;
    const int count = int(state.range(0));
    test::TestPage page(1200, 1200);
    test::EncodedPage encoded(page);
    TStaffParamTable table {};
    table.nStaves = 1;
    table.aStaff[0] = TStaffTrace {};
    table.aStaff[0].nSpacing = 20;
    table.aStaff[0].nSamples = 2;
    for (int s = 0; s < 2; ++s) {
        TStaffLineSample& sample = table.aStaff[0].aSample[s];
        sample.nX = s ? 1100 : 100;
        sample.nLines = 5;
        for (int k = 0; k < 5; ++k)
            sample.anY[k] = 100 + 20 * k;
    }
    CLocPage located(encoded.rle.get(), nullptr, nullptr);
    CFreeSymbolLocator locator(encoded.rle.get(), &encoded.info, &table, &located);
    for (int k = 0; k < count; ++k) {
        const int x = 20 * (k % 50);
        const int y = 200 + 20 * (k / 50);
        locator.AddMerged(
            TCandidateBox { std::int16_t(x), std::int16_t(y), std::int16_t(x + 6), std::int16_t(y + 6) });
    }
    const std::vector<TCandidateBox> candidates = locator.GetCandidates();
    long long asked = 0;
    locator.SetRecognizer([&asked](CRect&, int) {
        ++asked;
        return false;
    });
    for (auto _ : state) {
        locator.Candidates() = candidates;
        locator.PairPass(20);
    }
    state.counters["pairs offered"] = double(asked) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FreeSymbolPairPass)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// The dynamics run (bands between the staves, the mark recogniser, the pair pass) over the
// engraved piano page.
void BM_LocateDynamicsEngravedPage(benchmark::State& state)
{
    using namespace qm;
    const std::string path
        = test::testDataPath("analysis/tests/data/engraved/piano.tif").toUtf8().toStdString();
    const test::TestBitmap bitmap = test::LoadTestBitmap(path);
    std::unique_ptr<test::BarPassRun> run = test::RunBarPass(bitmap);
    if (!run) {
        state.SkipWithError("the bar pass failed");
        return;
    }
    CRecogPage& page = run->Page();
    for (auto _ : state) {
        state.PauseTiming();
        page.m_locPage.Reset();
        state.ResumeTiming();
        LocateDynamics(page.m_locPage, &page.m_bitmapInfo);
    }
}
BENCHMARK(BM_LocateDynamicsEngravedPage)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
