// The MIDI driver's tick: the cost of one tick that sends 1,024 due events, and how late the real
// 10 ms timer delivers events against their due time (reported as counters p50 and p99, in ms).
#include "midi/playback/driver/driverstate16.h"
#include "midi/playback/driver/mididriversetup.h"

#include "framework/winapi/wintime.h"

#include "fakemidiclient.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace qm {
namespace {

std::atomic<DWORD> driverbenchClock { 0 };

DWORD DriverBenchNow()
{
    return driverbenchClock.load();
}

// The fake back end's first port is driver slot 6 (after the mapper and the five native devices).
constexpr DWORD kBenchSlot = 6;

void BM_TickWith1024DueEvents(benchmark::State& state)
{
    test::ScopedFakeMidiFactory midi;
    SetMidiDriverClock16(DriverBenchNow, true);
    InitializeMidiDriver(nullptr);
    MidiMessage16(MakeValueCommand16(CMD16_TICKS_PER_SECOND, 1000u << 8), 0);
    const HCIRCBUF16 buffer = AllocCircularBuffer16(4096);
    for (auto _ : state) {
        state.PauseTiming();
        QCoreApplication::removePostedEvents(nullptr); // the notifications of the last tick
        midi.System().ClearSent();
        ClearCircularBuffer16(buffer);
        for (int i = 0; i < 1024; ++i) {
            TMidiEvent16 event;
            event.time = 0;
            event.dwForward = (kBenchSlot << 24) | 0x90 | (DWORD(i % 128) << 8) | (64u << 16);
            PutEvent16(buffer, &event);
        }
        driverbenchClock.store(0);
        StartTimer16(10, 0, 0, 0, 0, nullptr, buffer, 0, 1u << kBenchSlot); // position 0 at the first event
        driverbenchClock.store(5);
        state.ResumeTiming();
        TickMidiDriver16();
    }
    StopTimer16();
    FreeCircularBuffer16(buffer);
    ShutdownMidiDriver();
    SetMidiDriverClock16(nullptr, false);
    // The posted notifications are dropped with the application's queue.
    QCoreApplication::removePostedEvents(nullptr);
}
BENCHMARK(BM_TickWith1024DueEvents)->Unit(benchmark::kMicrosecond);

// Records the clock when each message reaches the fake port.
class LatenessOutput : public IMidiOutputClient
{
public:
    explicit LatenessOutput(std::vector<DWORD>& arrivals, std::mutex& mutex)
        : m_arrivals(arrivals)
        , m_mutex(mutex)
    {
    }
    unsigned GetPortCount() override { return 1; }
    std::string GetPortName(unsigned) override { return "Lateness"; }
    void OpenPort(unsigned, const std::string&) override { m_open = true; }
    void ClosePort() override { m_open = false; }
    bool IsPortOpen() const override { return m_open; }
    void Send(const unsigned char* bytes, std::size_t) override
    {
        if (bytes[0] != 0x90)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_arrivals.push_back(timeGetTime());
    }

private:
    std::vector<DWORD>& m_arrivals;
    std::mutex& m_mutex;
    bool m_open = false;
};

class LatenessFactory : public IMidiClientFactory
{
public:
    std::unique_ptr<IMidiInputClient> CreateInputClient(const std::string& name, unsigned limit) override
    {
        return m_fake.CreateInputClient(name, limit);
    }
    std::unique_ptr<IMidiOutputClient> CreateOutputClient(const std::string&) override
    {
        return std::make_unique<LatenessOutput>(arrivals, mutex);
    }
    std::vector<DWORD> arrivals;
    std::mutex mutex;

private:
    test::FakeMidiClientFactory m_fake;
};

void BM_DeliveryLatenessWithTheRealTimer(benchmark::State& state)
{
    std::vector<double> lateness;
    for (auto _ : state) {
        LatenessFactory factory;
        IMidiClientFactory* previous = SetMidiClientFactory(&factory);
        SetMidiDriverClock16(nullptr, false);
        InitializeMidiDriver(nullptr);
        MidiMessage16(MakeValueCommand16(CMD16_TICKS_PER_SECOND, 1000u << 8), 0);
        const HCIRCBUF16 buffer = AllocCircularBuffer16(4096);
        // One note every 7 ms for a second.
        constexpr int kNotes = 143;
        for (int i = 0; i < kNotes; ++i) {
            TMidiEvent16 event;
            event.time = 7 * i;
            event.dwForward = (kBenchSlot << 24) | 0x90 | (60u << 8) | (64u << 16);
            PutEvent16(buffer, &event);
        }
        const DWORD start = timeGetTime();
        StartTimer16(10, 0, 0, 0, 0, nullptr, buffer, 0, 1u << kBenchSlot);
        while (!IsBufEmpty16(buffer))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        StopTimer16();
        {
            std::lock_guard<std::mutex> lock(factory.mutex);
            for (std::size_t i = 0; i < factory.arrivals.size(); ++i)
                lateness.push_back(double(LONG(factory.arrivals[i] - start) - LONG(7 * i)));
        }
        FreeCircularBuffer16(buffer);
        ShutdownMidiDriver();
        SetMidiClientFactory(previous);
        QCoreApplication::removePostedEvents(nullptr);
    }
    std::sort(lateness.begin(), lateness.end());
    if (!lateness.empty()) {
        state.counters["p50_ms"] = lateness[lateness.size() / 2];
        state.counters["p99_ms"] = lateness[std::min(lateness.size() - 1, lateness.size() * 99 / 100)];
    }
}
BENCHMARK(BM_DeliveryLatenessWithTheRealTimer)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qm

int main(int argc, char** argv)
{
    // The playback controller is a hidden window: a widget application on the offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
