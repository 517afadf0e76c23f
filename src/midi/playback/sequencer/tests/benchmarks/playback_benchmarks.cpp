// What a user waits for in playback: the time from Play to the first delivered message, the cost of
// one refill of 1,024 events on the GUI thread, how late events arrive with the real timer while the
// GUI thread stalls for 50 ms now and then (p50 and p99 in ms), and seeking and turning a flat
// iterator over 16 tracks of 500 systems.
#include "midi/model/midiiterator.h"
#include "midi/model/tests/midifixture.h"
#include "midi/playback/devices/mididevicemanager.h"
#include "midi/playback/driver/mididriversetup.h"
#include "midi/playback/driver/timer16.h"
#include "midi/playback/nativesounds/nativesoundsdevice.h"
#include "midi/playback/sequencer/midifeeder.h"
#include "midi/playback/sequencer/midiplayback.h"
#include "midi/playback/sequencer/midisequencer.h"
#include "midi/playback/sequencer/playbackservices.h"

#include "framework/winapi/wintime.h"
#include "framework/windows/globaleventfilter.h"
#include "framework/windows/taskevent.h"

#include "fakemidiclient.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace qm {
namespace {

// The driver's time under the manual clock. Nothing here moves it on from 0, so time stands still
// between Play and a hand-made tick.
std::atomic<DWORD> playbenchClock { 0 };
DWORD PlayBenchNow()
{
    return playbenchClock.load();
}

// Native device 0 (port 1) records when each note-on reaches it.
struct TArrivals
{
    // Held for each access to times, whether a device call adds to it or a benchmark clears or
    // reads it.
    std::mutex mutex;
    std::vector<DWORD> times;
};
TArrivals& Arrivals()
{
    static TArrivals arrivals;
    return arrivals;
}

// Makes no sound and only notes arrival times. ShortMessage goes through SendMidiMessage, so a
// note-on is counted whichever of the two delivers it.
class CTimingNativeDevice : public CNativeSoundsDevice
{
public:
    using CNativeSoundsDevice::CNativeSoundsDevice;
    bool Open() override { return true; }
    bool Close() override { return true; }
    bool Reset() override { return true; }
    bool SetVolume(DWORD) override { return false; }
    bool ShortMessage(DWORD dwMessage) override { return SendMidiMessage(dwMessage); }
    bool SendMidiMessage(DWORD dwMessage) override
    {
        // A note-on with velocity 0 is a note-off in MIDI, so it is left out. For example
        // 0x00643C90 has status 0x90 and velocity 0x64 and is counted, while 0x00003C90 is not.
        if ((dwMessage & 0xF0) == 0x90 && (dwMessage >> 16) != 0) {
            std::lock_guard<std::mutex> lock(Arrivals().mutex);
            Arrivals().times.push_back(timeGetTime());
        }
        return true;
    }
};

std::unique_ptr<CNativeSoundsDevice> MakeTimingDevice(int nIndex, UINT, UINT)
{
    return std::make_unique<CTimingNativeDevice>(nIndex);
}

void ForwardNotification(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    // The notify procedure is set before the controller is created and cleared after it is
    // deleted, so a notification can find no instance.
    if (CMidiPlayback* pPlayback = CMidiPlayback::GetInstance())
        pPlayback->HandleMessage(nMessage, wParam, lParam, nullptr);
}

// The driver over the fake back end with the playback controller and services in place.
class CPlaybackBench
{
public:
    explicit CPlaybackBench(bool bManualClock)
    {
        GlobalEventFilter::Install();
        // The clock and the device maker are set before the driver is initialized, so that it
        // starts with both in place.
        SetMidiDriverClock16(bManualClock ? PlayBenchNow : nullptr, bManualClock);
        SetNativeSoundFontDeviceMaker(MakeTimingDevice);
        InitializeMidiDriver(nullptr);
        SetMidiDriverNotifyProc16(ForwardNotification);
        // Bit 1 of the mask enables port 1, the port that Document gives its instrument; without
        // it the notes would reach no device.
        m_pManager = std::make_unique<CMidiDeviceManager>(EnumerateOutputDevices(), DWORD(1) << 1);
        m_pServices = std::make_unique<CPlaybackServices>(*m_pManager);
        SetMidiServices(m_pServices.get());
        CMidiPlayback::CreateInstance();
    }
    ~CPlaybackBench()
    {
        // Documents go first, while the controller and the registered services still exist. The
        // services are then unregistered before they are destroyed, and they go before the manager
        // they were built on.
        m_documents.clear();
        CMidiPlayback::DeleteInstance();
        QCoreApplication::removePostedEvents(nullptr);
        SetMidiServices(nullptr);
        m_pServices.reset();
        m_pManager.reset();
        SetMidiDriverNotifyProc16(nullptr);
        ShutdownMidiDriver();
        CloseNativeSoundsDevices();
        SetNativeSoundFontDeviceMaker(nullptr);
        SetMidiDriverClock16(nullptr, false);
    }
    // nTracks tracks of nBars bars, a note every nStep ticks on each track, all on port 1.
    CMidi& Document(int nTracks, int nBars, int nStep, int nDuration)
    {
        // The bench owns the document through a unique_ptr, so the returned reference stays valid
        // when later calls make the vector grow.
        auto pBench = std::make_unique<test::TMidiBench>(nBars);
        CMidiInstrument* pInstrument = pBench->midi->NewInstrument(0);
        pInstrument->SetPort(1);
        std::vector<CMidiTrack*> tracks { pBench->pTrack };
        // The test bench brings one track of its own; the loop adds the others to the same part.
        while (int(tracks.size()) < nTracks) {
            auto* pTrack = new CMidiTrack(pBench->midi->NextObjectId(), pBench->pPart, false);
            pBench->pPart->AppendTrack(pTrack);
            tracks.push_back(pTrack);
        }
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            for (long long tick = 0; tick < nBars * 480LL; tick += nStep) {
                // Keys run from 36 to 115 and shift by one per track, so up to 80 tracks never
                // share a key on one tick. With nStep 120, tick 240 on track 3 gives 36 + (2 + 3)
                // = 41.
                auto* pNote = new CMidiNote(
                    pBench->midi->NextObjectId(), 36 + int((tick / nStep + t) % 80), 100, 0, nDuration);
                tracks[t]->MoveEventTo(pNote, tick, false);
                pNote->SetInstrument(pInstrument);
            }
        }
        m_documents.push_back(std::move(pBench));
        return *m_documents.back()->midi;
    }

private:
    test::ScopedFakeMidiFactory m_midi;
    std::unique_ptr<CMidiDeviceManager> m_pManager;
    std::unique_ptr<CPlaybackServices> m_pServices;
    std::vector<std::unique_ptr<test::TMidiBench>> m_documents;
};

void BM_PlayToFirstMessage30Tracks(benchmark::State& state)
{
    CPlaybackBench bench(true);
    CMidi& midi = bench.Document(30, 200, 120, 60);
    for (auto _ : state) {
        state.PauseTiming();
        midi.StopIfPlaying();
        // Drops what the previous round left in the event queue, so that it cannot act on the
        // playback about to be measured.
        QCoreApplication::removePostedEvents(nullptr);
        {
            std::lock_guard<std::mutex> lock(Arrivals().mutex);
            Arrivals().times.clear();
        }
        state.ResumeTiming();
        midi.StartPlayback();
        // With the manual clock the tick is made by hand; the measured time covers starting
        // playback and this one delivery.
        TickMidiDriver16();
        state.PauseTiming();
        {
            std::lock_guard<std::mutex> lock(Arrivals().mutex);
            if (Arrivals().times.empty())
                state.SkipWithError("nothing was delivered");
        }
        state.ResumeTiming();
    }
    midi.StopIfPlaying();
}
BENCHMARK(BM_PlayToFirstMessage30Tracks)->Unit(benchmark::kMillisecond);

void BM_Refill1024Events(benchmark::State& state)
{
    CPlaybackBench bench(true);
    // 400 bars at 30 ticks a note make 6,400 notes on each of 8 tracks, far more than one refill
    // takes, so Feed does not run out of events.
    CMidi& midi = bench.Document(8, 400, 30, 15);
    for (auto _ : state) {
        state.PauseTiming();
        midi.StopIfPlaying();
        QCoreApplication::removePostedEvents(nullptr);
        midi.StartPlayback();
        CMidiFeeder* pFeeder = midi.FindSequencer()->GetFeeder();
        // Starting playback has already filled the buffer. Emptying it gives the timed Feed a
        // whole buffer to fill.
        ClearCircularBuffer16(pFeeder->GetPlayBuffer());
        state.ResumeTiming();
        benchmark::DoNotOptimize(pFeeder->Feed());
    }
    midi.StopIfPlaying();
}
BENCHMARK(BM_Refill1024Events)->Unit(benchmark::kMicrosecond);

void BM_LatenessWithGuiStalls(benchmark::State& state)
{
    std::vector<double> lateness;
    for (auto _ : state) {
        // Built anew in each iteration, so the reported time includes set-up; the result to read
        // is in the counters.
        CPlaybackBench bench(false);
        // A note every 6 ticks for 4 bars; at 15 times the 100 beats per minute that is a note-on and
        // a note-off every 2 ms: 1,000 events a second.
        CMidi& midi = bench.Document(1, 4, 6, 3);
        MidiMessage16(MakeKeyCommand16(CMD16_TEMPO_RATIO, 15, 1), MIDI16_NOW);
        {
            std::lock_guard<std::mutex> lock(Arrivals().mutex);
            Arrivals().times.clear();
        }
        const DWORD start = timeGetTime();
        midi.StartPlayback();
        int nTurn = 0;
        // The piece lasts about 640 ms, so the 20 seconds only bound a run that does not end. The
        // unsigned difference stays right when the tick count wraps.
        while (CMidiPlayback::GetInstance()->IsPlaying() && timeGetTime() - start < 20000) {
            // This thread plays the GUI thread: posted work gets done only here, so the sleeps
            // below hold it up.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (++nTurn % 40 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(50)); // a busy GUI thread
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        MidiMessage16(MakeKeyCommand16(CMD16_TEMPO_RATIO, 1, 1), MIDI16_NOW);
        std::lock_guard<std::mutex> lock(Arrivals().mutex);
        // Note i is due 2 * i ms after the start: the one with index 3 arriving after 9 ms is 3 ms
        // late. The signed casts keep an early arrival negative instead of huge. The index serves
        // as the note's number, so this relies on notes arriving in order with none lost.
        for (std::size_t i = 0; i < Arrivals().times.size(); ++i)
            lateness.push_back(double(LONG(Arrivals().times[i] - start) - LONG(2 * i)));
    }
    std::sort(lateness.begin(), lateness.end());
    if (!lateness.empty()) {
        state.counters["p50_ms"] = lateness[lateness.size() / 2];
        // Two runs of 320 notes give 640 values, so p50 reads index 320 and p99 index 633. The min
        // keeps the index inside the vector.
        state.counters["p99_ms"] = lateness[std::min(lateness.size() - 1, lateness.size() * 99 / 100)];
        state.counters["notes"] = double(lateness.size());
    }
}
BENCHMARK(BM_LatenessWithGuiStalls)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_SeekAndFirstStep16x500(benchmark::State& state)
{
    CPlaybackBench bench(true);
    CMidi& midi = bench.Document(16, 500, 240, 120);
    CMidiFlatIterator iterator(true, midi, false);
    int nTick = 0;
    for (auto _ : state) {
        // 48007 shares no factor with the 240,000 ticks of the piece, so the seeks jump about a
        // fifth of it each time and reach every tick before one repeats: 48007, 96014, 144021,
        // 192028, 35.
        nTick = (nTick + 48007) % (500 * 480);
        iterator.SeekDocumentTime(0, nTick);
        benchmark::DoNotOptimize(iterator.MoveNext());
    }
}
BENCHMARK(BM_SeekAndFirstStep16x500)->Unit(benchmark::kMicrosecond);

void BM_ReverseDirection16x500(benchmark::State& state)
{
    CPlaybackBench bench(true);
    CMidi& midi = bench.Document(16, 500, 240, 120);
    CMidiFlatIterator iterator(true, midi, false);
    // Starts in the middle of the piece, so there are events on both sides to step to.
    iterator.SeekDocumentTime(0, 250 * 480);
    iterator.MoveNext();
    bool bForward = true;
    for (auto _ : state) {
        // Flips before each step, so every timed step includes a turn, and the alternating
        // directions keep the iterator near the middle instead of running to an end.
        bForward = !bForward;
        iterator.SetDirection(bForward);
        benchmark::DoNotOptimize(iterator.MoveNext());
    }
}
BENCHMARK(BM_ReverseDirection16x500)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace qm
