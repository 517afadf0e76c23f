// Page-analysis benchmarks: encoding a 300-dpi A4 page as runs and the whole first page pass
// over a page of 12 staves. Built when Google Benchmark is found; not run by ctest.
#include "recognition/run/recogpage.h"

#include "detectionharness.h"
#include "keysignaturefamily.h"
#include "oracleprodigy.h"
#include "pagetestutil.h"
#include "platform/heaptuning.h"
#include "recognition/detect/beamtrace.h"
#include "recognition/detect/headerrecords.h"
#include "recognition/detect/keysearch.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/detect/stemstage.h"
#include "recognition/locate/locpage.h"
#include "recognition/run/recogitem.h"
#include "recognition/run/recogmanager.h"
#include "seededstems.h"

#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scorefixtures.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <leptonica/allheaders.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using qm::test::TestPage;

// Twelve staves with notes, stems, barlines and a little noise.
const TestPage& TwelveStaffPage()
{
    static const TestPage page = [] {
        TestPage p(2480, 3508);
        std::mt19937 rng(12u);
        for (int k = 0; k < 12; ++k) {
            const int y = 200 + k * 270;
            p.DrawStaff(200, 2280, y, 21, 3);
            p.VLine(200, y, y + 87, 3);
            p.VLine(2276, y, y + 87, 4);
            for (int x = 420; x < 2200; x += 110) {
                const int head = y + int(rng() % 9) * 10 - 10;
                p.FillRect(x, head, x + 25, head + 19);
                p.VLine(x + 22, head - 62, head + 10, 3);
                if (x % 440 == 0)
                    p.VLine(x + 60, y, y + 87, 3);
            }
        }
        p.Noise(5u, 0.0005);
        return p;
    }();
    return page;
}

void BM_EncodeRows(benchmark::State& state)
{
    const TestPage& page = TwelveStaffPage();
    const std::vector<qm::BYTE> bits = page.Pack(true);
    const qm::TBilevelBitmapInfo info = page.Info(true);
    qm::HGLOBAL h = nullptr;
    std::int16_t* p = nullptr;
    std::size_t size = 0;
    for (auto _ : state) {
        size = info.nImageSize / 2;
        benchmark::DoNotOptimize(info.EncodeRows(bits.data(), h, p, size));
    }
    qm::GlobalFree(h);
}
BENCHMARK(BM_EncodeRows)->Unit(benchmark::kMillisecond);

void BM_EncodeColumns(benchmark::State& state)
{
    const TestPage& page = TwelveStaffPage();
    const std::vector<qm::BYTE> bits = page.Pack(true);
    const qm::TBilevelBitmapInfo info = page.Info(true);
    qm::HGLOBAL h = nullptr;
    std::int16_t* p = nullptr;
    std::size_t size = 0;
    for (auto _ : state) {
        size = info.nImageSize / 2;
        benchmark::DoNotOptimize(info.EncodeColumns(bits.data(), h, p, size));
    }
    qm::GlobalFree(h);
}
BENCHMARK(BM_EncodeColumns)->Unit(benchmark::kMillisecond);

// PreparePage: both encodings, line finding, staves, their ends and systems, skew.
void BM_FirstPass(benchmark::State& state)
{
    const TestPage& page = TwelveStaffPage();
    const std::vector<qm::BYTE> bits = page.Pack(true);
    qm::CRecogPage context;
    context.SetResolution(300);
    context.m_bitmapInfo = page.Info(true);
    int staves = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(context.PreparePage(bits.data()));
        staves = context.m_pStaffParams ? context.m_pStaffParams->nStaves : 0;
        context.FreePageBlocks();
    }
    state.counters["staves"] = staves;
}
BENCHMARK(BM_FirstPass)->Unit(benchmark::kMillisecond);

// The first pass and the bar pass of a page, as a worker runs them.
void RunFirstAndBarPass(benchmark::State& state, const std::vector<qm::BYTE>& bits,
    const qm::BITMAPINFOHEADER& header, bool zeroIsInk)
{
    qm::CRecogPage context;
    context.SetPageBitmap(&header);
    context.m_bitmapInfo.bZeroIsInk = zeroIsInk ? 1 : 0;
    int bars = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(context.PreparePage(bits.data()));
        benchmark::DoNotOptimize(context.AnalyseStaves());
        bars = 0;
        for (const qm::TStaffBarResult& staff : context.GetBarPassResult().staves)
            bars += int(staff.barsA.size());
        context.FreePageBlocks();
    }
    state.counters["bars"] = bars;
}

void BM_FirstAndBarPass(benchmark::State& state)
{
    const TestPage& page = TwelveStaffPage();
    const std::vector<qm::BYTE> bits = page.Pack(true);
    qm::BITMAPINFOHEADER header {};
    header.biSize = sizeof(header);
    header.biWidth = page.Width();
    header.biHeight = page.Height();
    header.biPlanes = 1;
    header.biBitCount = 1;
    header.biXPelsPerMeter = header.biYPelsPerMeter = 11811; // 300 dpi
    RunFirstAndBarPass(state, bits, header, true);
}
BENCHMARK(BM_FirstAndBarPass)->Unit(benchmark::kMillisecond);

const char* const kPipelinePages[] = { "piano.tif", "choir.tif", "melody.tif" };

// The same over an engraved piano page (QM_TEST_DATA names the folder of the recognition tests).
void BM_FirstAndBarPassEngraved(benchmark::State& state)
{
    const char* root = std::getenv("QM_TEST_DATA");
    const qm::test::TestBitmap page = qm::test::LoadTestBitmap(
        std::string(root ? root : "src/recognition") + "/analysis/tests/data/engraved/piano.tif");
    if (page.bits.empty()) {
        state.SkipWithError("piano.tif not found: set QM_TEST_DATA to src/recognition");
        return;
    }
    RunFirstAndBarPass(state, page.bits, page.header, page.zeroIsInk);
}
BENCHMARK(BM_FirstAndBarPassEngraved)->Unit(benchmark::kMillisecond);

// The page recogniser over an engraved A4 page at 300 dpi on one worker: first pass, bar pass, the
// measurements and the symbol pipeline, the services it calls reported apart.
void BM_RecognizePageEngraved(benchmark::State& state)
{
    const char* root = std::getenv("QM_TEST_DATA");
    const qm::test::TestBitmap page = qm::test::LoadTestBitmap(std::string(root ? root : "src/recognition")
        + "/analysis/tests/data/engraved/" + kPipelinePages[state.range(0)]);
    if (page.bits.empty()) {
        state.SkipWithError("engraved page not found: set QM_TEST_DATA to src/recognition");
        return;
    }
    std::vector<qm::BYTE> dib = qm::test::RecognitionDib(page);
    qm::CRecogPage context;
    // The services' share: each reported call into the nets, the text engine and the detectors,
    // managers and location passes of the other subsystems, from the call to the next one reported. Both
    // shares are the worker's CPU time, so that other work on a shared machine stays out of them.
    static const char* const kServices[] = { "LoadNets", "ReadPageText", "FindKeySignature",
        "FindTimeSignatures", "FindKeyChange", "ProfileMeasure", "RunStaffDetectors", "SetupStave",
        "LocateStaveStems", "FinishStaves", "KeySignatureManager", "TimeSignatureManager",
        "DropStartAreaStems", "KeySignatureStems", "RunStavePassA", "RunStavePassB", "RunStavePassC",
        "BeamManager", "RunStaveFinishers", "DecideStemMode", "RunStavePassD", "ResolveStems",
        "BarlineManager", "FindGraceNotes", "LocateText", "LocateDynamics", "LocateStemMarks",
        "RemoveArpeggioGroups", "RunArcDetector", "PlaceFingerings", "PlaceText", "TransferToScore" };
    double serviceStart = 0;
    bool inService = false;
    double serviceUs = 0;
    context.SetPipelineObserver([&](const char* name, int) {
        const double now = qm::test::ThreadCpuMicros();
        if (inService)
            serviceUs += now - serviceStart;
        inService = std::any_of(std::begin(kServices), std::end(kServices),
            [name](const char* service) { return std::strcmp(name, service) == 0; });
        serviceStart = now;
    });
    double totalUs = 0;
    for (auto _ : state) {
        qm::TRecogPageItem item {};
        item.pDib = reinterpret_cast<qm::BITMAPINFOHEADER*>(dib.data());
        const double start = qm::test::ThreadCpuMicros();
        benchmark::DoNotOptimize(context.RecognizePage(&item, nullptr));
        const double end = qm::test::ThreadCpuMicros();
        // A service still open when the page ends runs to the end of the page.
        if (inService)
            serviceUs += end - serviceStart;
        inService = false;
        totalUs += end - start;
    }
    const double n = double(state.iterations());
    state.counters["own ms"] = benchmark::Counter((totalUs - serviceUs) / 1000 / n);
    state.counters["services ms"] = benchmark::Counter(serviceUs / 1000 / n);
    state.SetLabel(kPipelinePages[state.range(0)]);
}
BENCHMARK(BM_RecognizePageEngraved)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// A whole recognition run over 16 engraved pages with 1, 2
// and 4 workers: pages per minute, and how long each worker held the manager's lock. The second
// argument 1 tunes the heap as the program does; the setting then stays for the rest of the run,
// so those cases come last.
void BM_RecognitionRun(benchmark::State& state)
{
    // As the program does at its start.
    if (state.range(1))
        qm::KeepPageImagesInHeap();
    const char* root = std::getenv("QM_TEST_DATA");
    const std::string folder
        = std::string(root ? root : "src/recognition") + "/analysis/tests/data/engraved/";
    const char* files[] = { "melody.tif", "piano.tif", "quartet.tif", "duet.tif", "choir.tif", "repeats.tif",
        "signatures.tif" };
    double lockMs = 0;
    std::int64_t pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        qm::CStandaloneScoreDocument document;
        qm::CScore score;
        score.SetOwner(&document);
        qm::CRecogList list;
        for (int i = 0; i < 16; ++i)
            list.AddTail(new qm::CRecogItem(qm::CString((folder + files[i % 7]).c_str()), 1));
        qm::CRecogManager manager(&score, &list, 0);
        manager.SetThreadCount(int(state.range(0)));
        state.ResumeTiming();
        if (manager.Run(nullptr) != 1) {
            state.SkipWithError("the run failed: set QM_TEST_DATA to src/recognition");
            return;
        }
        pages += 16;
        double most = 0;
        for (std::int64_t ns : manager.GetLockHeldNs())
            most = std::max(most, ns / 1e6);
        lockMs += most;
    }
    state.counters["pages/min"] = benchmark::Counter(double(pages) * 60, benchmark::Counter::kIsRate);
    state.counters["lock ms/worker"] = benchmark::Counter(lockMs / double(state.iterations()));
}
BENCHMARK(BM_RecognitionRun)
    ->Args({ 1, 0 })
    ->Args({ 2, 0 })
    ->Args({ 4, 0 })
    ->Args({ 1, 1 })
    ->Args({ 2, 1 })
    ->Args({ 4, 1 })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Whole runs over 12 engraved pages written to TIFF files clean and with each degradation, so that
// page preparation takes part: the CPU per page on one worker, and the wall-time speed-up of 4
// workers against 1 measured in the same benchmark.
double ProcessCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The rhythm check of recognised bars over every bar of a recognised engraved page: each iteration
// on a fresh copy of the page's score, against the page's recognition measured in the same run.
void BM_RhythmPassPerPage(benchmark::State& state)
{
    const char* root = std::getenv("QM_TEST_DATA");
    const char* const pages[] = { "piano.tif", "quartet.tif", "choir.tif" };
    const std::string file = std::string(root ? root : "src/recognition") + "/analysis/tests/data/engraved/"
        + pages[state.range(0)];
    qm::CStandaloneScoreDocument document;
    qm::CScore recognised;
    recognised.SetOwner(&document);
    qm::CRecogList list;
    list.AddTail(new qm::CRecogItem(qm::CString(file.c_str()), 1));
    qm::CRecogManager manager(&recognised, &list, 0);
    manager.SetThreadCount(1);
    const double recogniseStart = ProcessCpuSeconds();
    if (manager.Run(nullptr) != 1) {
        state.SkipWithError("the run failed: set QM_TEST_DATA to src/recognition");
        return;
    }
    const double recogniseMs = (ProcessCpuSeconds() - recogniseStart) * 1000;
    const std::vector<qm::BYTE> bytes = qm::test::SaveScoreBytes(recognised);
    double passMs = 0;
    int changed = 0;
    int bars = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<qm::CScore> pScore = qm::test::LoadScoreBytes(bytes, document);
        if (!pScore) {
            state.SkipWithError("the recognised score did not read back");
            return;
        }
        state.ResumeTiming();
        const double start = ProcessCpuSeconds();
        changed = 0;
        bars = 0;
        for (int p = 0; p < pScore->GetPartCount(); ++p) {
            qm::CSystemManager& systems = *pScore->GetPart(p)->GetSystemManager();
            for (int k = 0; k < systems.GetSystemCount(); ++k) {
                qm::CSystem* pSystem = systems.GetSystem(k);
                for (int m = 0; m < pSystem->GetMeasureCount(); ++m) {
                    if (qm::CMeasure* pMeasure = pSystem->GetMeasure(m)) {
                        ++bars;
                        changed += pMeasure->FitRecognisedRhythm(nullptr) ? 1 : 0;
                    }
                }
            }
        }
        passMs += (ProcessCpuSeconds() - start) * 1000;
    }
    const double n = double(state.iterations());
    state.counters["pass ms/page"] = benchmark::Counter(passMs / n);
    state.counters["recognition ms/page"] = benchmark::Counter(recogniseMs);
    state.counters["pass/recognition"] = benchmark::Counter(recogniseMs > 0 ? passMs / n / recogniseMs : 0);
    state.counters["bars"] = benchmark::Counter(bars);
    state.counters["bars changed"] = benchmark::Counter(changed);
    state.SetLabel(pages[state.range(0)]);
}

void BM_DegradedPagesRun(benchmark::State& state)
{
    const auto kind = qm::test::PageDegradation(state.range(0));
    const char* root = std::getenv("QM_TEST_DATA");
    const std::string folder
        = std::string(root ? root : "src/recognition") + "/analysis/tests/data/engraved/";
    const char* files[] = { "melody.tif", "piano.tif", "quartet.tif", "duet.tif", "choir.tif", "repeats.tif",
        "signatures.tif" };
    constexpr int kPages = 12;
    QTemporaryDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < kPages; ++i) {
        const qm::test::TestBitmap clean = qm::test::LoadTestBitmap(folder + files[i % 7]);
        if (clean.bits.empty()) {
            state.SkipWithError("engraved page not found: set QM_TEST_DATA to src/recognition");
            return;
        }
        const qm::test::TestBitmap page = qm::test::DegradePage(clean, kind, unsigned(i + 1));
        const int w = page.header.biWidth;
        const int h = std::abs(page.header.biHeight);
        Pix* pix = pixCreate(w, h, 1);
        pixSetResolution(pix, 300, 300);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (page.Ink(x, y))
                    pixSetPixel(pix, x, y, 1);
        paths.push_back(dir.filePath(QString("p%1.tif").arg(i)).toStdString());
        pixWrite(paths.back().c_str(), pix, IFF_TIFF_G4);
        pixDestroy(&pix);
    }
    const auto run = [&](int workers, double& wall, double& cpu) {
        qm::CStandaloneScoreDocument document;
        qm::CScore score;
        score.SetOwner(&document);
        qm::CRecogList list;
        for (const std::string& path : paths)
            list.AddTail(new qm::CRecogItem(qm::CString(path.c_str()), 1));
        qm::CRecogManager manager(&score, &list, 0);
        manager.SetThreadCount(workers);
        const double cpuStart = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const int ok = manager.Run(nullptr);
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu = ProcessCpuSeconds() - cpuStart;
        return ok == 1;
    };
    double oneWall = 0, oneCpu = 0, fourWall = 0, fourCpu = 0;
    for (auto _ : state) {
        if (!run(1, oneWall, oneCpu) || !run(4, fourWall, fourCpu)) {
            state.SkipWithError("the run failed");
            return;
        }
    }
    state.counters["cpu s/page"] = benchmark::Counter(oneCpu / kPages);
    state.counters["4 workers vs 1"] = benchmark::Counter(fourWall > 0 ? oneWall / fourWall : 0);
    // More CPU for the same pages on 4 workers points at memory traffic or locks, not at balance.
    state.counters["4 workers cpu/1 worker cpu"] = benchmark::Counter(oneCpu > 0 ? fourCpu / oneCpu : 0);
    state.SetLabel(qm::test::DegradationName(kind));
}
BENCHMARK(BM_RhythmPassPerPage)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_DegradedPagesRun)->DenseRange(0, 7)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A run lookup and a count over a short range of a busy row.
void BM_RunLookups(benchmark::State& state)
{
    const TestPage& page = TwelveStaffPage();
    const std::vector<qm::BYTE> bits = page.Pack(true);
    qm::CRecogPage context;
    context.SetResolution(300);
    context.m_bitmapInfo = page.Info(true);
    context.PreparePage(bits.data());
    std::mt19937 rng(1u);
    std::uniform_int_distribution<int> x(0, 2479);
    std::uniform_int_distribution<int> y(0, 3507);
    for (auto _ : state) {
        int start = x(rng);
        int end = 0;
        const int row = y(rng);
        benchmark::DoNotOptimize(context.m_rle.GetRunInRow(start, end, row));
        benchmark::DoNotOptimize(qm::CRleImage::CountInkInRange(
            start, start + 40, context.m_rle.FindRowRecord(row, context.m_rle.m_pRows)));
    }
}
BENCHMARK(BM_RunLookups);

// The engraved choir page after the first and bar passes, its staves set up in the location set.
struct LocatedChoir
{
    std::unique_ptr<qm::test::BarPassRun> run;
    bool ok = false;

    LocatedChoir()
    {
        const char* root = std::getenv("QM_TEST_DATA");
        run = qm::test::RunBarPass(qm::test::LoadTestBitmap(
            std::string(root ? root : "src/recognition") + "/analysis/tests/data/engraved/choir.tif"));
        qm::CRecogPage& page = run->Page();
        if (!page.m_pStaffParams || page.m_pStaffParams->StaffCount() == 0)
            return;
        for (int i = 0; i < page.m_pStaffParams->StaffCount(); ++i)
            page.m_locPage.GetOrCreateStave(i)->Params().Setup(
                &page.m_pStaffParams->aStaff[i], &page.m_bitmapInfo, 12, 13, 3);
        ok = true;
    }
};

// The location set's stave queries, each called once per iteration over a random rectangle:
// nearest stave, the staves a rectangle crosses, the gap middle, clipping and the in-page test.
void BM_LocPageQueries(benchmark::State& state)
{
    LocatedChoir choir;
    if (!choir.ok) {
        state.SkipWithError("choir.tif not found: set QM_TEST_DATA to src/recognition");
        return;
    }
    qm::CLocPage& located = choir.run->Page().m_locPage;
    const int staves = located.GetStaveCount();
    std::mt19937 rng(3u);
    std::uniform_int_distribution<int> x(-50, 2500);
    std::uniform_int_distribution<int> y(-50, 3500);
    std::uniform_int_distribution<int> staff(0, staves - 1);
    int indices[qm::CLocPage::kMaxStaves];
    for (auto _ : state) {
        const int left = x(rng);
        const int top = y(rng);
        const qm::CRect rect(left, top, left + 40, top + 30);
        int index = -1;
        benchmark::DoNotOptimize(located.FindNearestStave(rect, &index));
        benchmark::DoNotOptimize(located.FindStavesAtRect(qm::TRectXYWH { left, top, 40, 200 }, indices));
        benchmark::DoNotOptimize(located.GetGapMiddleY(staff(rng), left));
        qm::TRectXYWH clip { left, top, 300, 300 };
        located.ClipRect(clip);
        benchmark::DoNotOptimize(located.IsRectInPage(clip));
    }
    state.counters["queries"]
        = benchmark::Counter(5.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LocPageQueries);

// The clef search at the start of each of the choir page's twelve staves.
void BM_FindStaffClef(benchmark::State& state)
{
    LocatedChoir choir;
    if (!choir.ok) {
        state.SkipWithError("choir.tif not found: set QM_TEST_DATA to src/recognition");
        return;
    }
    qm::CRecogPage& page = choir.run->Page();
    std::vector<std::int16_t> projection(4000);
    std::vector<std::int16_t> work(20000);
    const int staves = page.m_pStaffParams->StaffCount();
    int i = 0;
    for (auto _ : state) {
        qm::TShortRect box {};
        benchmark::DoNotOptimize(page.FindStaffClef(box, projection.data(), int(projection.size()),
            work.data(), int(work.size()), page.m_pStaffParams->aStaff[i], i));
        i = (i + 1) % staves;
    }
}
BENCHMARK(BM_FindStaffClef)->Unit(benchmark::kMicrosecond);

// The header and measure passes of the densest engraved page on one core, after the first and bar
// passes: per staff the key after the clef, the time signature, the bands and strokes of every
// measure, the staff bands and the tall columns above it; then the barline columns of the systems.
void BM_HeaderAndMeasurePasses(benchmark::State& state)
{
    const char* root = std::getenv("QM_TEST_DATA");
    const qm::test::TestBitmap bitmap = qm::test::LoadTestBitmap(
        std::string(root ? root : "src/recognition") + "/analysis/tests/data/engraved/piano.tif");
    if (bitmap.bits.empty()) {
        state.SkipWithError("piano.tif not found: set QM_TEST_DATA to src/recognition");
        return;
    }
    const auto run = qm::test::RunBarPass(bitmap);
    qm::CRecogPage& page = run->Page();
    qm::TStaffParamTable& table = *page.m_pStaffParams;
    const int staves = table.StaffCount();
    const std::size_t tableEntries = std::size_t(staves) * qm::kBarEntriesPerStaff;
    const std::vector<qm::TBarEntry> bars(page.m_pBarTable, page.m_pBarTable + tableEntries);
    for (auto _ : state) {
        page.m_locPage.Reset();
        qm::test::RunHeaderStage(page, bars);
    }
}
BENCHMARK(BM_HeaderAndMeasurePasses)->Unit(benchmark::kMillisecond);

} // namespace

// Every stem of the densest engraved page analysed in its stave (end segments, head slots and
// candidates, recognition, finishing) with oracle nets; the iteration time leaves the oracle out.
// Argument 1 lets the slanted stub search re-choose the end segments.
void BM_SeededStemsPiano(benchmark::State& state)
{
    const char* root = std::getenv("QM_TEST_DATA");
    const std::string base = std::string(root ? root : "") + "/analysis/tests/data/engraved/piano";
    const qm::test::TestBitmap bitmap = qm::test::LoadTestBitmap(base + ".tif");
    qm::test::TEngravedTruth truth;
    if (bitmap.bits.empty() || !truth.Load(base + ".truth")) {
        state.SkipWithError("piano page not found: set QM_TEST_DATA to src/recognition");
        return;
    }
    std::unique_ptr<qm::test::BarPassRun> run = qm::test::RunBarPass(bitmap);
    qm::CRecogPage& page = run->Page();
    qm::CLocPage& located = page.m_locPage;
    qm::test::StemOracle nets(truth);
    located.SetNets(&nets);
    double stems = 0;
    double ends = 0;
    double bandCounts = 0;
    double analysis = 0;
    for (auto _ : state) {
        located.ClearStaves();
        qm::test::SetUpLocatedStaves(page);
        const double before = nets.Microseconds();
        const double cpu = qm::test::ThreadCpuMicros();
        const qm::test::TStemFigures figures
            = qm::test::AnalyseSeededStems(page, located, truth, state.range(0) != 0);
        // The stems' analysis alone: the harness's seeding and scoring between them are left in.
        const double micros = qm::test::ThreadCpuMicros() - cpu - (nets.Microseconds() - before);
        state.SetIterationTime(micros / 1e6);
        analysis += micros;
        stems += figures.stems;
        ends += 2.0 * figures.stems;
        bandCounts += double(figures.bandCounts);
    }
    located.SetNets(nullptr);
    state.counters["stems"] = benchmark::Counter(stems, benchmark::Counter::kAvgIterations);
    state.counters["us_per_stem"] = stems > 0 ? analysis / stems : 0.0;
    state.counters["bandcounts_per_end"] = ends > 0 ? bandCounts / ends : 0.0;
}
BENCHMARK(BM_SeededStemsPiano)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The stem stage of the densest engraved page (12 staves) on one thread, in the thread's CPU time
// (other work on the machine left out) less the classifiers' time; with the head scan's time per
// stave and its head tests.
void BM_StemStageChoir(benchmark::State& state)
{
    const char* root = std::getenv("QM_TEST_DATA");
    const std::string base = std::string(root ? root : "") + "/analysis/tests/data/engraved/choir";
    const qm::test::TestBitmap bitmap = qm::test::LoadTestBitmap(base + ".tif");
    qm::test::TEngravedTruth truth;
    if (bitmap.bits.empty() || !truth.Load(base + ".truth")) {
        state.SkipWithError("choir page not found: set QM_TEST_DATA to src/recognition");
        return;
    }
    std::unique_ptr<qm::test::BarPassRun> run = qm::test::RunBarPass(bitmap);
    qm::CRecogPage& page = run->Page();
    qm::CLocPage& located = page.m_locPage;
    qm::test::StemOracle nets(truth);
    located.SetNets(&nets);
    double staves = 0;
    double headScan = 0;
    double headTests = 0;
    for (auto _ : state) {
        located.ClearStaves();
        qm::test::SetUpLocatedStaves(page);
        const double before = nets.Microseconds();
        const double cpu = qm::test::ThreadCpuMicros();
        const qm::TStemStageStats stats = qm::RunStemStage(located, *page.m_pStaffParams);
        const double micros = qm::test::ThreadCpuMicros() - cpu - (nets.Microseconds() - before);
        state.SetIterationTime(micros / 1e6);
        staves += stats.staves;
        headScan += stats.headScanMicroseconds;
        headTests += stats.headTests;
    }
    located.SetNets(nullptr);
    state.counters["staves"] = benchmark::Counter(staves, benchmark::Counter::kAvgIterations);
    state.counters["headscan_us_per_stave"] = staves > 0 ? headScan / staves : 0.0;
    state.counters["headtests_per_stave"] = staves > 0 ? headTests / staves : 0.0;
}
BENCHMARK(BM_StemStageChoir)->UseManualTime()->Unit(benchmark::kMillisecond);

// A kilobyte figure of /proc/self/status ("VmRSS", "VmHWM"); 0 when it cannot be read.
double StemStageStatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::atof(line.c_str() + key.size());
    return 0.0;
}

// The stem stage of the densest engraved page on 8 workers at once, each with its own page after
// the bar pass and its own classifiers: the process's peak resident memory while they run, and the
// peak's growth over the memory held before the stage (the pages and the program), whole and per
// worker. The peak is reset before the stage through /proc/self/clear_refs.
void BM_StemStageChoirEightWorkers(benchmark::State& state)
{
    constexpr int kWorkers = 8;
    const char* root = std::getenv("QM_TEST_DATA");
    const std::string base = std::string(root ? root : "") + "/analysis/tests/data/engraved/choir";
    const qm::test::TestBitmap bitmap = qm::test::LoadTestBitmap(base + ".tif");
    qm::test::TEngravedTruth truth;
    if (bitmap.bits.empty() || !truth.Load(base + ".truth")) {
        state.SkipWithError("choir page not found: set QM_TEST_DATA to src/recognition");
        return;
    }
    std::vector<std::unique_ptr<qm::test::BarPassRun>> runs;
    std::vector<std::unique_ptr<qm::test::StemOracle>> oracles;
    for (int w = 0; w < kWorkers; ++w) {
        runs.push_back(qm::test::RunBarPass(bitmap));
        oracles.push_back(std::make_unique<qm::test::StemOracle>(truth));
        runs.back()->Page().m_locPage.SetNets(oracles.back().get());
    }
    double peakKb = 0;
    double growthKb = 0;
    double stems = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& run : runs) {
            run->Page().m_locPage.ClearStaves();
            qm::test::SetUpLocatedStaves(run->Page());
        }
        {
            std::ofstream clear("/proc/self/clear_refs");
            clear << "5";
        }
        const double before = StemStageStatusKb("VmRSS");
        state.ResumeTiming();
        std::vector<int> found(kWorkers, 0);
        std::vector<std::thread> workers;
        for (int w = 0; w < kWorkers; ++w)
            workers.emplace_back([&, w]() {
                qm::CRecogPage& page = runs[std::size_t(w)]->Page();
                found[std::size_t(w)] = qm::RunStemStage(page.m_locPage, *page.m_pStaffParams).stems;
            });
        for (std::thread& t : workers)
            t.join();
        state.PauseTiming();
        const double peak = StemStageStatusKb("VmHWM");
        peakKb = std::max(peakKb, peak);
        growthKb = std::max(growthKb, peak - before);
        for (int n : found)
            stems += n;
        state.ResumeTiming();
    }
    for (auto& run : runs)
        run->Page().m_locPage.SetNets(nullptr);
    state.counters["peak_rss_mb"] = peakKb / 1024;
    state.counters["stage_growth_mb"] = growthKb / 1024;
    state.counters["growth_per_worker_mb"] = growthKb / 1024 / kWorkers;
    state.counters["stems_per_worker"]
        = benchmark::Counter(stems / kWorkers, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StemStageChoirEightWorkers)->Iterations(3)->Unit(benchmark::kMillisecond);

// The key-signature recognisers over an engraved page set up once (staves and their stem
// candidates), with the oracle symbol net: time per page on one core and rectangles read from the
// image per page, with the stave band ink shared (argument 1) or read rectangle by rectangle (0).
void BM_KeySignatureFamily(benchmark::State& state)
{
    const char* const pages[] = { "keysharps", "keyflats", "piano" };
    const char* root = std::getenv("QM_TEST_DATA");
    const std::string base = std::string(root ? root : "src/recognition") + "/analysis/tests/data/engraved/"
        + pages[state.range(0)];
    const qm::test::TestBitmap bitmap = qm::test::LoadTestBitmap(base + ".tif");
    qm::test::TEngravedTruth truth;
    if (bitmap.bits.empty() || !truth.Load(base + ".truth")) {
        state.SkipWithError("engraved key page not found: set QM_TEST_DATA to src/recognition");
        return;
    }
    std::unique_ptr<qm::test::BarPassRun> run = qm::test::RunBarPass(bitmap);
    qm::CRecogPage& page = run->Page();
    qm::CLocPage& located = page.m_locPage;
    qm::test::OracleProdigy nets(truth);
    located.SetNets(&nets);
    qm::test::SetUpLocatedStaves(page);
    qm::test::FillStemCandidatesFromStrokes(located);
    double reads = 0;
    double columns = 0;
    double records = 0;
    for (auto _ : state) {
        qm::CKeySignatureInk ink(located.GetRleImage(), state.range(1) != 0);
        const auto blocks = qm::test::RunKeySignatureFamily(located, &ink);
        for (const auto& block : blocks)
            records += double(block.records.size());
        reads += double(ink.ImageReads());
        columns += double(ink.ColumnReads());
    }
    located.SetNets(nullptr);
    state.counters["image_reads"] = benchmark::Counter(reads, benchmark::Counter::kAvgIterations);
    state.counters["band_columns"] = benchmark::Counter(columns, benchmark::Counter::kAvgIterations);
    state.counters["records"] = benchmark::Counter(records, benchmark::Counter::kAvgIterations);
    state.SetLabel(pages[state.range(0)]);
}
BENCHMARK(BM_KeySignatureFamily)->ArgsProduct({ { 0, 1, 2 }, { 0, 1 } })->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
