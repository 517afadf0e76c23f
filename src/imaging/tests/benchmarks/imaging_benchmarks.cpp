// Timings of the page-image paths a user waits for: loading a multi-page grey scan as 1-bit pages
// and turning a 1-bit A4 page by a small angle.
#include "imaging/gear.h"
#include "imaging/imageops.h"
#include "imaging/tifffile.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <random>

namespace {

// A4 is 210 × 297 mm: 210 / 25.4 × 300 = 2480.3 and 297 / 25.4 × 300 = 3507.9, both rounded.
constexpr int kA4Width = 2480; // 300 dpi
constexpr int kA4Height = 3508;

// A grey page with staff-like lines and noise, which LZW compresses about as well as a scan.
qm::TImage* MakeGreyPage(unsigned seed)
{
    qm::TImage* pPage = qm::ImgNew();
    qm::ImgCreate(pPage, kA4Height, kA4Width, qm::IMG_TYPE_GRAY);
    qm::ImgSetDpiX(pPage, 300);
    qm::ImgSetDpiY(pPage, 300);
    // The seed fixes the noise, so each run compresses and loads the same pages.
    std::mt19937 random(seed);
    for (int y = 0; y < kA4Height; ++y) {
        qm::BYTE* pRow = qm::ImgGetRow(pPage, y);
        // In each 120 rows this marks rows 0-1, 12-13, 24-25, 36-37 and 48-49, then leaves the
        // rest as paper.
        const bool line = (y % 120) < 60 && (y % 12) < 2;
        for (int x = 0; x < kA4Width; ++x)
            pRow[x] = qm::BYTE(line ? 30 + random() % 20 : 225 + random() % 30);
    }
    return pPage;
}

qm::TImage* MakeBilevelPage()
{
    qm::TImage* pPage = qm::ImgNewBlank(kA4Height, kA4Width);
    qm::ImgFillRect(pPage, 0, 0, kA4Width, kA4Height, 0);
    // The height switches between 2 and 0 to form groups of five lines: y = 200 gives 16 % 10 = 6
    // and no rows, while 248 to 296 give 20 to 24 and are drawn.
    for (int y = 200; y < kA4Height - 200; y += 12)
        qm::ImgFillRect(pPage, 150, y, kA4Width - 300, (y / 12) % 10 < 5 ? 2 : 0, 1);
    return pPage;
}

void BM_LoadGreyLzwTiffAsBilevel(benchmark::State& state)
{
    constexpr int kPages = 20;
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/grey.tif").toStdString();
    qm::TImageList* pList = qm::ImgListNew();
    for (int i = 0; i < kPages; ++i) {
        qm::TImage* pPage = MakeGreyPage(unsigned(i));
        qm::AddImage(pList, pPage);
        // Frees only the TImage shell. The list still uses its header and pixels, which ImgFree
        // would release too early.
        std::free(pPage);
    }
    if (qm::ImgSavePages(path.c_str(), pList, qm::IMG_KIND_TIFF_LZW) != 0)
        state.SkipWithError("could not write the grey TIFF");
    qm::ImgListFree(pList);

    for (auto _ : state) {
        int kind = 0;
        qm::TImageList* pPages = qm::ImgLoadFileBilevel(path.c_str(), 0, &kind);
        if (qm::ImgListCount(pPages) != kPages)
            state.SkipWithError("pages missing");
        qm::ImgListFree(pPages);
    }
    // The inverted rate is seconds / (0.02 × iterations), which comes out in milliseconds per
    // page: one iteration of 1 s gives 1 / 0.02 = 50.
    state.counters["ms_per_page"] = benchmark::Counter(
        double(kPages) / 1000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadGreyLzwTiffAsBilevel)->Unit(benchmark::kMillisecond);

void BM_RotateBilevelA4(benchmark::State& state)
{
    qm::TImage* pPage = MakeBilevelPage();
    for (auto _ : state) {
        qm::TImage result {};
        qm::Rotate(&result, pPage, 1.3, 1);
        benchmark::DoNotOptimize(result.pBits);
        // Each round allocates a new result, so it is released inside the loop and its release is
        // part of the time.
        qm::ImgFreeBlock(&result);
    }
    qm::ImgFree(pPage);
}
BENCHMARK(BM_RotateBilevelA4)->Unit(benchmark::kMillisecond);

void BM_GearShearRotateA4(benchmark::State& state)
{
    qm::TImage* pPage = MakeBilevelPage();
    qm::CGear gear;
    for (auto _ : state) {
        state.PauseTiming();
        // Rotate replaces the page held by gear, so each round starts again from the upright page;
        // otherwise the angles would add up. The copying is kept out of the time.
        gear.SetImage(pPage);
        state.ResumeTiming();
        gear.Rotate(1.3, 0);
    }
    qm::ImgFree(pPage);
}
BENCHMARK(BM_GearShearRotateA4)->Unit(benchmark::kMillisecond);

void BM_ScaleToGrayHalving(benchmark::State& state)
{
    qm::TImage* pPage = MakeBilevelPage();
    for (auto _ : state) {
        qm::TImage grey {};
        // Halving takes 2480 × 3508 to 1240 × 1754, so each grey pixel stands for four source
        // pixels.
        qm::ImgScaleToGray(&grey, pPage, kA4Width / 2, kA4Height / 2);
        qm::ImgFreeBlock(&grey);
    }
    qm::ImgFree(pPage);
}
BENCHMARK(BM_ScaleToGrayHalving)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
