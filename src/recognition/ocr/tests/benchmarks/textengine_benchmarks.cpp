// The text engines on rendered 300 dpi text: the own engine on a region of 200 words, the cost of
// constructing a Tesseract engine, and the text of a page above and below its staves read by the
// own engine and by Tesseract. Run with QT_QPA_PLATFORM=offscreen and OMP_THREAD_LIMIT=1.
#include "recognition/analysis/stafftables.h"
#include "recognition/ocr/qmocr.h"
#include "recognition/ocr/tesseractocr.h"
#include "recognition/ocr/tests/ocrrendering.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <string>
#include <vector>

namespace {

using namespace qm;

const char* const kWords[]
    = { "Allegro", "poco", "rit.", "cresc.", "dolce", "a", "tempo", "molto", "legato", "sempre" };

// 20 lines of 10 words.
const test::TRenderedPage& WordsPage()
{
    static const test::TRenderedPage page = [] {
        std::vector<test::TRenderedText> texts;
        static std::vector<std::string> lines;
        lines.clear();
        for (int line = 0; line < 20; ++line) {
            std::string text;
            for (int w = 0; w < 10; ++w)
                text += std::string(w ? " " : "") + kWords[(line + w) % 10];
            lines.push_back(text);
        }
        for (int line = 0; line < 20; ++line)
            texts.push_back({ lines[std::size_t(line)].c_str(), 60, 40 + 100 * line, 12 });
        return test::RenderBothPages(2500, 2100, texts);
    }();
    return page;
}

void BM_OwnEngineRegionOf200Words(benchmark::State& state)
{
    const test::TRenderedPage& page = WordsPage();
    std::size_t words = 0;
    for (auto _ : state) {
        CQMOcr ocr(nullptr, nullptr);
        ocr.RecognizeRegion(page.Images(), CRect(0, 0, 2500, 2100));
        words = ocr.GetWords().size();
    }
    state.counters["words"] = double(words);
}
BENCHMARK(BM_OwnEngineRegionOf200Words)->Unit(benchmark::kMillisecond);

void BM_TesseractEngineConstruction(benchmark::State& state)
{
    const CString data = ResolveTesseractDataPath(GetTesseractDataPath());
    for (auto _ : state) {
        CTesseractOcr ocr(data, nullptr, true);
        benchmark::DoNotOptimize(ocr.IsReady());
    }
}
BENCHMARK(BM_TesseractEngineConstruction)->Unit(benchmark::kMillisecond);

// A page of one staff with a tempo word above and two words below; argument 0 the own engine,
// 2 Tesseract (the engine settings' values).
void BM_PageText(benchmark::State& state)
{
    static const test::TRenderedPage page = test::RenderBothPages(
        2480, 3500, { { "Allegro moderato", 200, 300 }, { "cresc.", 300, 900 }, { "poco rit.", 1400, 900 } });
    TStaffTrace staff {};
    staff.nSamples = 2;
    staff.aSample[0].nX = 150;
    staff.aSample[1].nX = 2300;
    for (TStaffLineSample& s : staff.aSample) {
        s.nLines = 5;
        for (int k = 0; k < 5; ++k)
            s.anY[k] = 600 + 25 * k;
    }
    const CString data = ResolveTesseractDataPath(GetTesseractDataPath());
    for (auto _ : state) {
        std::unique_ptr<CTextOcr> ocr;
        if (state.range(0) == 2)
            ocr = std::make_unique<CTesseractOcr>(data, nullptr, true);
        else
            ocr = std::make_unique<CQMOcr>(nullptr, nullptr);
        ocr->RecognizePage(page.Images(), &staff, 1, nullptr);
        benchmark::DoNotOptimize(ocr->GetWords().size());
    }
}
BENCHMARK(BM_PageText)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt renders the pages' text: without a display the run would stop before its first case.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
