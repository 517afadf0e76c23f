// Symbol-net benchmarks: 1,000 classifications of mixed rectangle sizes (crop and scale
// included, the character net's shape with its line inputs too) through the vectorised pass and through a
// per-connection loop over pointer lists, loading the 21 nets of a net set, and the memory of eight loaded
// net sets. Built when Google Benchmark is found; not run by ctest.
#include "recognition/classify/netweights.h"
#include "recognition/classify/prodigy.h"
#include "recognition/classify/tests/nettestutil.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <unistd.h>

namespace {

using namespace qm::prodigy;
using qm::test::MakeGreyImage;
using qm::test::RandomNetWeights;

struct TBench
{
    SharedImage page;
    std::vector<TRect> rects;
};

const TBench& Bench()
{
    // Built on the first call, which the benchmarks make before their timed loops, and shared from
    // then on. The fixed seed gives the vectorised and the naive pass the same page and rectangles
    // on every run.
    static const TBench bench = [] {
        TBench b;
        b.page = MakeGreyImage(2480, 3508, 255);
        std::mt19937 rng(7u);
        // Steps of 1 to 5 pixels put a random grey on about every third pixel and leave the rest
        // white.
        for (int i = 0; i < 2480 * 3508; i += 1 + int(rng() % 5))
            ImagePixels(*b.page)[i] = static_cast<unsigned char>(rng() % 256);
        for (int k = 0; k < 1000; ++k) {
            // Every fifth rectangle already has the net's input size and needs no scaling; the
            // others have sides of 4 to 93 pixels.
            const int w = k % 5 == 0 ? 29 : 4 + int(rng() % 90);
            const int h = k % 5 == 0 ? 29 : 4 + int(rng() % 90);
            // The corners leave room for the largest side: 2299 + 93 is below 2480 and 3299 + 93
            // below 3508, so no crop reaches past the page.
            b.rects.push_back({ int(rng() % 2300), int(rng() % 3300), w, h });
        }
        return b;
    }();
    return bench;
}

// Arguments: the class count, the extra inputs and the hidden neurons (the character net: 93, its
// 3 line inputs and its hidden count). Each round loads the net afresh, so that every
// classification runs the forward pass rather than answering from the net's memory of the inputs
// it has seen.
void BM_ClassifyBest1000(benchmark::State& state)
{
    const TBench& b = Bench();
    const int nClasses = int(state.range(0));
    const int nExtra = int(state.range(1));
    const int nHidden = int(state.range(2));
    qm::test::TVectorNet net(nClasses, RandomNetWeights(nClasses, 1u, nExtra, nHidden), nExtra, nHidden);
    // Three values, so an argument row must not ask for more than three extra inputs.
    const float extra[] = { 0.7f, 1.1f, -0.2f };
    SymbolData result;
    for (auto _ : state) {
        net.Load();
        for (const TRect& rect : b.rects)
            net.ClassifyBest(*b.page, rect, result, nExtra > 0 ? extra : nullptr);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ClassifyBest1000)
    ->Args({ 2, 0, 100 })
    ->Args({ 70, 0, 100 })
    ->Args({ 93, 0, 100 })
    ->Args({ 93, 3, 100 })
    ->Args({ 93, 3, 120 })
    ->Args({ 93, 3, 140 })
    ->Args({ 93, 3, 160 })
    ->Args({ 93, 3, 200 })
    ->Unit(benchmark::kMillisecond);

// The net as connection lists of pointers, one neuron at a time, with the C library's tanhf.
class TNaiveNet
{
public:
    // The buffers get their final size here, before the body takes pointers into them. Resizing
    // one later, or copying the object, would leave the connections pointing at the old storage.
    explicit TNaiveNet(int nClasses)
        : m_w(RandomNetWeights(nClasses, 1u))
        , m_nClasses(nClasses)
        , m_in(29 * 29)
        , m_out1(6 * 169)
        , m_out2(1250)
        , m_hidden(100)
        , m_outputs(std::size_t(nClasses))
    {
        // First layer: 6 maps of 13 × 13, since a 5 × 5 kernel moving by 2 over 29 pixels has (29
        // − 5) / 2 + 1 = 13 positions. The 150 kernel weights start at 9 and the 6 biases follow
        // at 159.
        for (int m = 0; m < 6; ++m)
            for (int X = 0; X < 13; ++X)
                for (int Y = 0; Y < 13; ++Y) {
                    TNeuron n { &m_w[159 + std::size_t(m)], &m_out1[std::size_t((m * 13 + X) * 13 + Y)], {} };
                    // Kernels and maps are stored column by column, but the input picture row by
                    // row, hence the swapped roles of x and y in the two indices.
                    for (int kx = 0; kx < 5; ++kx)
                        for (int ky = 0; ky < 5; ++ky)
                            n.connections.push_back({ &m_w[9 + std::size_t((m * 5 + kx) * 5 + ky)],
                                &m_in[std::size_t((Y * 2 + ky) * 29 + X * 2 + kx)] });
                    m_layers[0].push_back(n);
                }
        // Second layer: 50 maps of 5 × 5, each joined to all 6 maps below. Its 50 · 6 · 25 = 7500
        // weights start at 174, which puts the biases at 7674.
        for (int m = 0; m < 50; ++m)
            for (int X = 0; X < 5; ++X)
                for (int Y = 0; Y < 5; ++Y) {
                    TNeuron n { &m_w[7674 + std::size_t(m)], &m_out2[std::size_t((m * 5 + X) * 5 + Y)], {} };
                    for (int i = 0; i < 6; ++i)
                        for (int kx = 0; kx < 5; ++kx)
                            for (int ky = 0; ky < 5; ++ky)
                                n.connections.push_back(
                                    { &m_w[174 + std::size_t(((m * 6 + i) * 5 + kx) * 5 + ky)],
                                        &m_out1[std::size_t((i * 13 + X * 2 + kx) * 13 + Y * 2 + ky)] });
                    m_layers[1].push_back(n);
                }
        // The hidden layer's 100 · 1251 floats from 7727 end at 132827; three header values later,
        // at 132830, the output layer's weights begin.
        Full(m_layers[2], 7727, 100, 1250, m_out2, m_hidden);
        Full(m_layers[3], 132830, nClasses, 100, m_hidden, m_outputs);
    }

    void Classify(const Image& page, const TRect& rect)
    {
        unsigned char input[29 * 29];
        PrepareNetInput(page, rect, input);
        // Grey 0 becomes 1, 128 becomes 0 and 255 becomes about −0.99, so ink is positive.
        for (int i = 0; i < 29 * 29; ++i)
            m_in[std::size_t(i)] = 1 - input[i] * 0.0078125f;
        // The layers must run in this order, as each reads the buffer that the one before it has
        // just filled.
        for (const auto& layer : m_layers)
            for (const TNeuron& n : layer) {
                float sum = 0.f;
                for (const TConnection& c : n.connections)
                    sum += *c.pWeight * *c.pInput;
                *n.pOutput = tanhf(sum + *n.pBias);
            }
    }
    float Output(int i) const { return m_outputs[std::size_t(i)]; }

private:
    struct TConnection
    {
        const float* pWeight;
        const float* pInput;
    };
    struct TNeuron
    {
        const float* pBias;
        float* pOutput;
        std::vector<TConnection> connections;
    };
    void Full(std::vector<TNeuron>& layer, std::size_t base, int count, int inputs,
        const std::vector<float>& in, std::vector<float>& out)
    {
        for (int j = 0; j < count; ++j) {
            // A neuron takes inputs + 1 floats, its weights and then its bias, so neuron 1 of the
            // hidden layer starts at 7727 + 1251 = 8978.
            const std::size_t at = base + std::size_t(j) * std::size_t(inputs + 1);
            TNeuron n { &m_w[at + std::size_t(inputs)], &out[std::size_t(j)], {} };
            for (int k = 0; k < inputs; ++k)
                n.connections.push_back({ &m_w[at + std::size_t(k)], &in[std::size_t(k)] });
            layer.push_back(n);
        }
    }

    std::vector<float> m_w;
    int m_nClasses;
    std::vector<float> m_in, m_out1, m_out2, m_hidden, m_outputs;
    std::vector<TNeuron> m_layers[4];
};

void BM_NaiveConnectionLoop1000(benchmark::State& state)
{
    const TBench& b = Bench();
    TNaiveNet net(int(state.range(0)));
    for (auto _ : state) {
        for (const TRect& rect : b.rects)
            net.Classify(*b.page, rect);
        benchmark::DoNotOptimize(net.Output(0));
    }
}
// Class counts 2 and 70 match the vectorised rows without extra inputs and with 100 hidden
// neurons, so those timings compare directly.
BENCHMARK(BM_NaiveConnectionLoop1000)->Arg(2)->Arg(70)->Unit(benchmark::kMillisecond);

void InstallAllWeights()
{
    // The static initialiser runs once per process, so both net-set benchmarks can call this and
    // whichever comes first does the work.
    static const bool s_installed = [] {
        Prodigy probe;
        unsigned seed = 1;
        for (LearnedNet* pNet : probe.GetNetsInLoadOrder()) {
            // The cast is unchecked and relies on every net in the load order being a BuiltInNet.
            const auto& net = static_cast<const BuiltInNet&>(*pNet);
            InstallNetWeights(net.GetBaseFileName(),
                RandomNetWeights(net.GetClassCount(), seed++, net.GetExtraInputCount()));
        }
        return true;
    }();
    (void)s_installed;
}

long ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    // The second field of statm counts resident pages; with 4096-byte pages, 250 of them make 1000
    // KiB.
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A page's net set: construct and load all 21 nets (the weights are unpacked once per process).
void BM_NetSetLoadAll(benchmark::State& state)
{
    InstallAllWeights();
    {
        // This set does the once-per-process work outside the timed loop and is gone before timing
        // starts.
        Prodigy warm;
        warm.LoadAll();
    }
    for (auto _ : state) {
        Prodigy nets;
        nets.LoadAll();
        benchmark::DoNotOptimize(nets.GetAllNet().IsLoaded());
    }
}
BENCHMARK(BM_NetSetLoadAll)->Unit(benchmark::kMicrosecond);

void BM_EightNetSetsMemory(benchmark::State& state)
{
    InstallAllWeights();
    for (auto _ : state) {
        const long before = ResidentKiB();
        std::vector<std::unique_ptr<Prodigy>> sets;
        // The sets stay in the vector until the counter has been read; releasing one earlier would
        // hide its memory from the difference.
        for (int i = 0; i < 8; ++i) {
            sets.push_back(std::make_unique<Prodigy>());
            sets.back()->LoadAll();
        }
        state.counters["KiB_for_8_sets"] = double(ResidentKiB() - before);
    }
}
// One iteration, because a second could reuse heap memory freed by the first and report too little
// growth.
BENCHMARK(BM_EightNetSetsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
