// The rest tracer on the engraved pages with every rest kind ("voices", and "rests" with rests of
// every length in two clefs), with oracle nets: each candidate (every truth symbol's box grown by 2
// pixels) through the shape tests and then the rest net, as the leftover pass asks; and the truth
// rests of "voices" alone, by kind.
#include "detectionharness.h"
#include "engravedtruth.h"
#include "oracleprodigy.h"
#include "pagetestutil.h"

#include "recognition/detect/locstave.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/detect/resttracer.h"
#include "recognition/locate/locpage.h"
#include "recognition/run/recogpage.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Loads one engraved page and prepares a tracer over it, so the timed loops call only Test. The
// page inside run receives raw pointers to nets and buffers, which this object owns, so the
// destructor takes them back before the members are destroyed.
struct RestFixturePage
{
    std::unique_ptr<qm::test::BarPassRun> run;
    qm::test::TEngravedTruth truth;
    std::unique_ptr<qm::test::OracleProdigy> nets;
    // One vector for each trace buffer of each stave. It is resized once, before data pointers are
    // taken, because a later resize could move the buffers.
    std::vector<std::vector<std::int16_t>> storage;
    std::vector<std::int16_t*> buffers;
    std::vector<std::int16_t> profile;
    std::unique_ptr<qm::CRestTracer> tracer;
    // Stays false after every early return of the constructor; the destructor and both benchmarks
    // test it before using the page.
    bool ok = false;

    explicit RestFixturePage(const char* name = "voices")
    {
        // Without the variable the path is relative to the working directory, which then has to be
        // the source root.
        const char* root = std::getenv("QM_TEST_DATA");
        const std::string base
            = std::string(root ? root : "src/recognition") + "/analysis/tests/data/engraved/" + name;
        if (!truth.Load(base + ".truth"))
            return;
        run = qm::test::RunBarPass(qm::test::LoadTestBitmap(base + ".tif"));
        qm::CRecogPage& page = run->Page();
        if (!page.m_pStaffParams || qm::test::SetUpLocatedStaves(page) == 0)
            return;
        qm::CLocPage& located = page.m_locPage;
        nets = std::make_unique<qm::test::OracleProdigy>(truth);
        located.SetNets(nets.get());
        const int staves = located.GetStaveCount();
        storage.resize(std::size_t(staves) * qm::TLocStaveParams::kTraceBuffers);
        for (auto& s : storage) {
            s.assign(qm::TLocStaveParams::kTraceBufferLength, 0);
            buffers.push_back(s.data());
        }
        // Stave n gets the slice of pointers starting at n * kTraceBuffers, so stave 1 starts
        // right after the last buffer of stave 0. The addresses are taken only after the push_back
        // loop, since growing the vector would invalidate them.
        for (int n = 0; n < staves; ++n)
            located.GetStave(n)->Params().traceBuffers
                = &buffers[std::size_t(n) * qm::TLocStaveParams::kTraceBuffers];
        profile.resize(std::size_t(std::max(located.GetPageWidth(), located.GetPageHeight()) + 16));
        tracer = std::make_unique<qm::CRestTracer>(
            &located, located.GetRleImage(), nullptr, page.m_pStaffParams, nullptr, profile.data());
        ok = true;
    }
    ~RestFixturePage()
    {
        // After a failed setup run may still be null, and no stave or net pointer has been set
        // yet.
        if (!ok)
            return;
        qm::CLocPage& located = run->Page().m_locPage;
        for (int n = 0; n < located.GetStaveCount(); ++n)
            located.GetStave(n)->Params().traceBuffers = nullptr;
        located.SetNets(nullptr);
    }

    // One candidate as the leftover pass asks: the rest kind or 15.
    int Test(const qm::test::TTruthItem& item)
    {
        qm::CLocPage& located = run->Page().m_locPage;
        const int staff = item.Int("staff", -1);
        // An item without a staff number reads as -1 and ends here too, before the tracer is
        // asked.
        if (staff < 0 || staff >= located.GetStaveCount())
            return qm::REST_NONE;
        qm::CRect candidate = item.box;
        // Grows every side by 2, so a box 10 wide becomes 14 wide, and the clipping then cuts what
        // passes the page edge.
        candidate.InflateRect(2, 2);
        located.ClipCRect(candidate);
        int kind = 0;
        int score = 0;
        // The shape tests work on a copy, so the net below is asked about the unchanged candidate.
        qm::CRect r = candidate;
        if (tracer->RecognizeRest(r, staff, kind, score))
            return kind;
        tracer->FindRestInBox(
            qm::TRectXYWH { candidate.left, candidate.top, candidate.Width(), candidate.Height() },
            *located.GetStave(staff), kind);
        return kind;
    }
};

// Argument 0: "voices", 1: "rests".
void BM_RestTracerPage(benchmark::State& state)
{
    RestFixturePage f(state.range(0) == 0 ? "voices" : "rests");
    if (!f.ok) {
        state.SkipWithError("the page was not found: set QM_TEST_DATA to src/recognition");
        return;
    }
    int candidates = 0;
    for (auto _ : state) {
        // Restarted on each pass, so the counter gives the candidates of one page, not their sum
        // over the iterations.
        candidates = 0;
        for (const qm::test::TTruthItem& item : f.truth.items) {
            if (item.kind == "staff" || item.kind == "#")
                continue;
            benchmark::DoNotOptimize(f.Test(item));
            ++candidates;
        }
    }
    state.counters["candidates"] = candidates;
}
BENCHMARK(BM_RestTracerPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The truth rests of one duration log (0 whole .. 5 32nd).
void BM_RestTracerByKind(benchmark::State& state)
{
    RestFixturePage f;
    if (!f.ok) {
        state.SkipWithError("voices.tif not found: set QM_TEST_DATA to src/recognition");
        return;
    }
    std::vector<const qm::test::TTruthItem*> rests;
    // A rest without a duration reads as -1 and so matches none of the arguments 0 to 5.
    for (const qm::test::TTruthItem* pRest : f.truth.OfKind("rest"))
        if (pRest->Int("dur", -1) == state.range(0))
            rests.push_back(pRest);
    if (rests.empty()) {
        state.SkipWithError("no rest of this kind on the page");
        return;
    }
    for (auto _ : state)
        for (const qm::test::TTruthItem* pRest : rests)
            benchmark::DoNotOptimize(f.Test(*pRest));
    // Gives the rate in rests, not passes: 10 iterations over 8 rests count as 80 items.
    state.SetItemsProcessed(state.iterations() * std::int64_t(rests.size()));
}
BENCHMARK(BM_RestTracerByKind)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
