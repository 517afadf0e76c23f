// The VST engine against its 20 ms deadline with the test instrument: the time of one 882-frame block
// (16 notes changing per block) through the effect and the wave device, and a real-time run of the
// engine's timer and worker counting rendered and dropped blocks, without and with busy threads
// loading the processor (QM_VST_BENCH_SECONDS sets the run's length, 60 s by default).

#include "midi/playback/vst/playerengine.h"
#include "midi/playback/vst/tests/testpluginpath.h"
#include "midi/playback/vst/vstdevice.h"
#include "midi/playback/waveout/wavedevice.h"
#include "midi/playback/waveout/waveout.h"
#include "settings/propertiesowner.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace qm {
namespace {

// Settings holding the test instrument as the active plug-in, and the null wave output.
class CBenchVstSettings
{
public:
    CBenchVstSettings()
    {
        qputenv("QM_WAVE_OUT", "null");
        owner.CreateHiddenProperties(false);
        owner.AddString(1824, false,
            CString((std::string("QM Test Synth|") + test::TestPluginPath("synth").c_str() + "|3").c_str()));
        SetSettingsApp(&owner);
    }
    ~CBenchVstSettings() { SetSettingsApp(nullptr); }

    IPropertiesOwner owner;
};

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

void BM_RenderBlock(benchmark::State& state)
{
    CBenchVstSettings settings;
    SetNullWaveOutImmediate(true);
    CVstDevice device;
    if (!device.Open()) {
        state.SkipWithError("the VST device does not open");
        return;
    }
    CPlayerEngine& engine = device.GetHost().GetEngine();
    std::vector<double> times;
    int step = 0;
    for (auto _ : state) {
        for (int n = 0; n < 16; ++n)
            device.SendMidiMessage(DWORD(((step + n) % 2 ? 0x90 : 0x80) | (48 + n) << 8 | 100 << 16));
        const auto start = std::chrono::steady_clock::now();
        engine.RenderBlock(882, 2, PlayerEngineNow());
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        ++step;
        // Let the null device take the buffers back.
        while (engine.GetWaveDevice().QueuedCount() > 8)
            std::this_thread::yield();
    }
    state.counters["p50_ms"] = Percentile(times, 0.5);
    state.counters["p99_ms"] = Percentile(times, 0.99);
    state.counters["max_ms"] = Percentile(times, 1.0);
    device.Close();
    SetNullWaveOutImmediate(false);
}
BENCHMARK(BM_RenderBlock)->Iterations(3000)->Unit(benchmark::kMicrosecond);

void BM_RealTimeRun(benchmark::State& state)
{
    const int nLoadThreads = int(state.range(0));
    const int nSeconds = qEnvironmentVariableIsSet("QM_VST_BENCH_SECONDS")
        ? std::max(1, qEnvironmentVariableIntValue("QM_VST_BENCH_SECONDS"))
        : 60;
    CBenchVstSettings settings;
    for (auto _ : state) {
        std::atomic<bool> bLoad { true };
        std::vector<std::thread> load;
        for (int i = 0; i < nLoadThreads; ++i) {
            load.emplace_back([&bLoad] {
                volatile unsigned long long sink = 0;
                while (bLoad.load(std::memory_order_relaxed))
                    sink = sink + 1;
            });
        }
        CVstDevice device;
        if (!device.Open()) {
            state.SkipWithError("the VST device does not open");
            break;
        }
        CPlayerEngine& engine = device.GetHost().GetEngine();
        const auto start = std::chrono::steady_clock::now();
        for (int step = 0; std::chrono::steady_clock::now() - start < std::chrono::seconds(nSeconds);
             ++step) {
            device.SendMidiMessage(step % 2 ? 0x003C80 : 0x643C90);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const double fSeconds
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["rendered"] = engine.GetRenderedBlocks();
        state.counters["dropped"] = engine.GetDroppedBlocks();
        state.counters["expected"] = fSeconds * 50.0;
        device.Close();
        bLoad = false;
        for (std::thread& thread : load)
            thread.join();
    }
}
BENCHMARK(BM_RealTimeRun)->Arg(0)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace qm
