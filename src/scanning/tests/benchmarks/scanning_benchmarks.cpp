// Timing of the scan post-processing the user waits for after a final scan, on the GUI thread: the
// staff-spacing and skew estimation of an A4 page at 300 dpi (2480 x 3508, 1 bit, staves turned by
// one degree) followed by the size-keeping deskew, by the measured angle, of the grey page the
// scanner delivered (the pages keep their grey levels; only the measured copy is 1 bit).
#include "imaging/gear.h"
#include "imaging/image.h"
#include "imaging/imageops.h"
#include "scanning/scanestimation.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace qm;

// A normalised page (a clear bit is ink) with staves across it, turned by one degree.
TImage* NewTurnedStaffPage()
{
    CImage page(2480, 3508);
    page.Fill(0);
    ImgSetDpiX(page.GetImage(), 300);
    ImgSetDpiY(page.GetImage(), 300);
    for (int top = 300; top + 5 * 23 < 3200; top += 10 * 23 + 40)
        for (int line = 0; line < 5; ++line)
            for (int x = 150; x < 2330; ++x)
                for (int t = 0; t < 2; ++t)
                    page.SetPixel(x, top + line * 23 + t, 1);
    TImage* pPage = page.Detach();
    ImgRotate(pPage, 1.0);
    ImgInvert(pPage);
    return pPage;
}

void BM_EstimateAndDeskewA4(benchmark::State& state)
{
    TImage* pCopy = NewTurnedStaffPage();
    TImage* pGrey = ImgNew();
    ImgCopy(pGrey, pCopy);
    ImgToGray(pGrey);
    double angle = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        TImage* pPage = ImgNew();
        ImgCopy(pPage, pGrey);
        state.ResumeTiming();
        int nSpacing = 0;
        angle = EstimateSkewAndSpacing(pCopy, &nSpacing);
        CGear gear;
        gear.m_pPage = pPage;
        gear.Rotate(angle, 0);
        benchmark::DoNotOptimize(gear.m_pPage);
    }
    state.counters["angle"] = angle;
    ImgFree(pCopy);
    ImgFree(pGrey);
}
BENCHMARK(BM_EstimateAndDeskewA4)->Unit(benchmark::kMillisecond);

// The estimation alone, for comparison.
void BM_EstimateA4(benchmark::State& state)
{
    TImage* pCopy = NewTurnedStaffPage();
    for (auto _ : state) {
        int nSpacing = 0;
        benchmark::DoNotOptimize(EstimateSkewAndSpacing(pCopy, &nSpacing));
    }
    ImgFree(pCopy);
}
BENCHMARK(BM_EstimateA4)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
