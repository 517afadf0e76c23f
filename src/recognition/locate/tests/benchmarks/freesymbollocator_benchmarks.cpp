// The free-symbol locator: the pair pass over 500 and 2,000 leftover candidates in bands (no pair
// taken, the worst case), the dynamics run over an engraved page after its bar pass, and the mark
// recogniser per candidate at a staff spacing of 20, whole and its region moments alone.
#include "pagetestutil.h"
#include "recognition/classify/tests/nettestutil.h"
#include "testdata.h"

#include "recognition/analysis/regionmoments.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/classify/prodigy.h"
#include "recognition/locate/freesymbollocator.h"
#include "recognition/locate/locpage.h"
#include "recognition/locate/markrecognizer.h"
#include "recognition/run/recogpage.h"
#include "settings/propertiesowner.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Candidates of 6 x 6 pixels on a grid with a pitch of 20 pixels (a staff space), 50 to a row, in
// bands of five rows 200 pixels apart, as leftovers lie between the staves of a page. More
// candidates make more bands, each with the pairs of the others: one block of rows would give a
// candidate more partners the more rows it has around it.
void BM_FreeSymbolPairPass(benchmark::State& state)
{
    using namespace qm;
    constexpr int kPerRow = 50;
    constexpr int kRowsPerBand = 5;
    constexpr int kBandPitch = 200;
    const int count = int(state.range(0));
    const int bands = (count + kPerRow * kRowsPerBand - 1) / (kPerRow * kRowsPerBand);
    test::TestPage page(1200, 200 + kBandPitch * bands);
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
        const int row = k / kPerRow;
        const int x = 20 * (k % kPerRow);
        const int y = 200 + kBandPitch * (row / kRowsPerBand) + 20 * (row % kRowsPerBand);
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
    state.counters["pairs per candidate"] = double(asked) / double(state.iterations()) / double(count);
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

// Four candidates below a staff of spacing 20 (a "Ped." and a star drawn with the music font, a
// digit and a filled head that are no marks), each offered in a loose box, with the trained nets
// reading the page.
void BM_MarkRecognizerPerCandidate(benchmark::State& state)
{
    using namespace qm;
    constexpr int sp = 20;
    constexpr int top = 100;
    IPropertiesOwner owner;
    owner.CreateHiddenProperties(false);
    owner.AddBool(CMarkRecognizer::kPedalMarksSetting, false, true);
    SetSettingsApp(&owner);
    test::TestPage page(1200, 400);
    page.DrawStaff(0, 1199, top, sp, 2);
    const int baseline = top + 8 * sp;
    test::DrawMusicGlyph(page, 0x4B, 100, baseline, sp);
    test::DrawMusicGlyph(page, 0x59, 400, baseline, sp);
    test::DrawMusicGlyph(page, 0x33, 700, baseline, sp);
    page.FillEllipse(1000, baseline - sp / 2, sp + sp / 3, sp);
    std::vector<CRect> boxes;
    for (int left : { 80, 380, 680, 980 }) {
        CRect box(left + 200, 400, left, 0);
        for (int y = top + 4 * sp + 4; y < 400; ++y)
            for (int x = left; x < left + 200; ++x)
                if (page.Ink(x, y))
                    box = CRect(std::min<int>(box.left, x), std::min<int>(box.top, y),
                        std::max<int>(box.right, x + 1), std::max<int>(box.bottom, y + 1));
        boxes.emplace_back(box.left - 3, box.top - 2, box.right + 2, box.bottom + 3);
    }
    test::EncodedPage encoded(page);
    CLocPage located(encoded.rle.get(), nullptr, nullptr);
    TStaffParamTable table {};
    table.nStaves = 1;
    table.aStaff[0] = TStaffTrace {};
    table.aStaff[0].nSpacing = sp;
    table.aStaff[0].nLineThickness = 10;
    table.aStaff[0].nFirstX = 0;
    table.aStaff[0].nLastX = 1199;
    table.aStaff[0].nSamples = 2;
    for (int k = 0; k < 2; ++k) {
        TStaffLineSample& sample = table.aStaff[0].aSample[k];
        sample.nX = k ? 1199 : 0;
        sample.nLines = 5;
        for (int line = 0; line < 5; ++line)
            sample.anY[line] = top + sp * line;
    }
    prodigy::Prodigy nets;
    nets.SetImage(test::MakeGreyPageImage(
        page.Width(), page.Height(), [&page](int x, int y) { return page.Ink(x, y); }));
    nets.LoadAll();
    located.SetNets(&nets);
    std::vector<std::int16_t> profile(std::size_t(page.Width()) + 16, 0);
    int found = 0;
    if (state.range(0) == 1) {
        // The shape features alone, over the candidates' boxes.
        TRegionMoments moments(encoded.rle.get());
        for (auto _ : state) {
            for (const CRect& box : boxes) {
                moments.Compute(box);
                benchmark::DoNotOptimize(moments.Phi6Root());
            }
        }
    } else {
        for (auto _ : state) {
            // A fresh recogniser each pass: a kept one would skip the boxes it has tried.
            state.PauseTiming();
            located.Reset();
            auto pMarks
                = std::make_unique<CMarkRecognizer>(encoded.rle.get(), &table, profile.data(), &located);
            state.ResumeTiming();
            for (const CRect& box : boxes)
                found += pMarks->RecognizeCandidate(box, 0) ? 1 : 0;
            state.PauseTiming();
            pMarks.reset();
            state.ResumeTiming();
        }
    }
    SetSettingsApp(nullptr);
    state.counters["marks per pass"] = double(found) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * std::int64_t(boxes.size()));
}
// 0: the whole recogniser, 1: the region moments alone.
BENCHMARK(BM_MarkRecognizerPerCandidate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

// The music font draws through Qt, which needs a GUI application (offscreen).
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
