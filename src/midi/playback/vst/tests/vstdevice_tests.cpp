#include "midi/playback/vst/tests/vsttestsupport.h"
#include "midi/playback/vst/vstdevice.h"
#include "midi/playback/waveout/wavedevice.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace qm {
namespace {

using test::EngineClock;
using test::TOpcode;
using test::VstTest;

class VstDeviceTest : public VstTest
{
protected:
    // The events the plug-in was given: (message bytes, delta frame).
    std::vector<std::pair<std::int32_t, std::intptr_t>> Events() const
    {
        std::vector<std::pair<std::int32_t, std::intptr_t>> events;
        for (const TOpcode& op : synth.Log(true)) {
            if (op.opcode == 25 && op.index != -1)
                events.emplace_back(op.index, op.value);
        }
        return events;
    }
    // Waits until the engine has rendered the number of blocks (a minute at most: a hang guard).
    static bool WaitForBlocks(CPlayerEngine& engine, UINT nBlocks)
    {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (engine.GetRenderedBlocks() < nBlocks && std::chrono::steady_clock::now() < guard)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return engine.GetRenderedBlocks() == nBlocks;
    }
};

TEST_F(VstDeviceTest, EventsLandOnTheFrameOfTheirTime)
{
    UseSynth();
    CVstDevice device;
    ASSERT_TRUE(device.Open());
    CPlayerEngine& engine = device.GetHost().GetEngine();
    ASSERT_TRUE(engine.IsTimerRunning());
    synth.Clear();

    // Stamped 5 ms after the block's time: frame 220. The clock stays inside the period, so the
    // timer renders nothing by itself.
    EngineClock() = 1005;
    ASSERT_TRUE(device.SendMidiMessage(0x7F3C90));
    engine.RenderBlock(882, 2, 1000);
    EXPECT_EQ(Events(), (std::vector<std::pair<std::int32_t, std::intptr_t>> { { 0x7F3C90, 220 } }));
    const float* pLeft = engine.GetOutput(0);
    EXPECT_EQ(pLeft[219], 0.0f);
    EXPECT_EQ(pLeft[220], 1.0f);
    EXPECT_EQ(engine.GetOutput(1)[881], 1.0f);
    EXPECT_EQ(engine.GetQueuedEventCount(), 0u);

    // Stamped before the block's time: the block's last frame.
    synth.Clear();
    ASSERT_TRUE(device.SendMidiMessage(0x003C80));
    engine.RenderBlock(882, 2, 1010);
    EXPECT_EQ(Events(), (std::vector<std::pair<std::int32_t, std::intptr_t>> { { 0x003C80, 881 } }));
    EXPECT_EQ(pLeft[880], 1.0f);
    EXPECT_EQ(pLeft[881], 0.0f);
    EXPECT_EQ(engine.GetSamplePosition(), 2 * 882.0);
    EXPECT_EQ(engine.GetTimeInfo().tempo, 120.0);
}

TEST_F(VstDeviceTest, TheQueueHoldsAThousandEvents)
{
    UseSynth();
    CVstDevice device;
    ASSERT_TRUE(device.Open());
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(device.SendMidiMessage(0x0040B0)) << i;
    EXPECT_FALSE(device.SendMidiMessage(0x0040B0));
    device.GetHost().GetEngine().RenderBlock(882, 2, 1000);
    EXPECT_EQ(Events().size(), 1000u);
    EXPECT_TRUE(device.SendMidiMessage(0x0040B0));
}

TEST_F(VstDeviceTest, BypassSilencesAndRestores)
{
    UseSynth();
    CVstDevice device;
    ASSERT_TRUE(device.Open());
    CPlayerEngine& engine = device.GetHost().GetEngine();
    ASSERT_TRUE(device.SendMidiMessage(0x403C90));
    engine.RenderBlock(882, 2, 1000);
    EXPECT_FLOAT_EQ(engine.GetOutput(0)[881], 64.0f / 127.0f);
    const struct
    {
        float fValue;
        float fOutput;
    } steps[] = { { 1.0f, 0.0f }, { 0.999f, 64.0f / 127.0f }, { 1.0f, 0.0f }, { 0.0f, 64.0f / 127.0f } };
    for (const auto& step : steps) {
        synth.CallHost(0, 0, 0, nullptr, step.fValue);
        engine.RenderBlock(882, 2, 1000);
        EXPECT_FLOAT_EQ(engine.GetOutput(0)[0], step.fOutput) << step.fValue;
        EXPECT_FLOAT_EQ(engine.GetOutput(1)[881], step.fOutput) << step.fValue;
    }
}

TEST_F(VstDeviceTest, WithoutPluginsTheDeviceOpensSilent)
{
    SetActiveList("");
    std::mutex tapMutex;
    std::vector<char> played;
    SetNullWaveOutTap([&](const char* pData, DWORD dwBytes) {
        std::lock_guard<std::mutex> lock(tapMutex);
        played.insert(played.end(), pData, pData + dwBytes);
    });
    {
        CVstDevice device;
        ASSERT_TRUE(device.Open());
        EXPECT_TRUE(device.SendMidiMessage(0x7F3C90));
        device.GetHost().GetEngine().RenderBlock(882, 2, 1000);
        EXPECT_TRUE(device.Close());
    }
    SetNullWaveOutTap({});
    EXPECT_EQ(played.size(), 882u * 4);
    EXPECT_EQ(std::count(played.begin(), played.end(), 0), std::ptrdiff_t(played.size()));
}

TEST_F(VstDeviceTest, TheTimerRendersWholeBlocksAsTheClockAdvances)
{
    UseSynth();
    CVstDevice device;
    ASSERT_TRUE(device.Open());
    CPlayerEngine& engine = device.GetHost().GetEngine();
    // A block is due once more than its 20 ms period has passed; 20 ms blocks are 882 frames.
    EngineClock() = 1020;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(engine.GetRenderedBlocks(), 0u);
    EngineClock() = 1021;
    ASSERT_TRUE(WaitForBlocks(engine, 1));
    // The carry of 1 ms makes the next block due after 20 ms.
    EngineClock() = 1041;
    ASSERT_TRUE(WaitForBlocks(engine, 2));
    EXPECT_EQ(engine.GetSamplePosition(), 2 * 882.0);
    // Reset restarts the timer only: the plug-in stays loaded and started.
    synth.Clear();
    EXPECT_TRUE(device.Reset());
    EXPECT_TRUE(engine.IsTimerRunning());
    EXPECT_TRUE(synth.Log().empty());
    EXPECT_EQ(device.GetHost().GetPluginCount(), 1u);
    EXPECT_TRUE(device.Close());
    EXPECT_FALSE(engine.IsTimerRunning());
}

// A block due while the worker still renders the one before is dropped: the sample position
// advances by rendered blocks only.
TEST_F(VstDeviceTest, ABlockDueWhileTheWorkerIsBusyIsDropped)
{
    UseSynth();
    CVstDevice device;
    ASSERT_TRUE(device.Open());
    CPlayerEngine& engine = device.GetHost().GetEngine();
    struct Release
    {
        const test::CTestPlugin& plugin;
        ~Release() { plugin.SetHold(false); }
    } release { synth };
    synth.SetHold(true);
    ASSERT_TRUE(engine.SubmitBlock(882, 1000));
    ASSERT_TRUE(synth.WaitHeld());
    EXPECT_FALSE(engine.SubmitBlock(882, 1020));
    EXPECT_EQ(engine.GetDroppedBlocks(), 1u);
    synth.SetHold(false);
    ASSERT_TRUE(WaitForBlocks(engine, 1));
    EXPECT_EQ(engine.GetSamplePosition(), 882.0);
    EXPECT_TRUE(engine.SubmitBlock(882, 1040));
    ASSERT_TRUE(WaitForBlocks(engine, 2));
    EXPECT_EQ(engine.GetSamplePosition(), 2 * 882.0);
    EXPECT_EQ(engine.GetDroppedBlocks(), 1u);
    EXPECT_TRUE(device.Close());
}

TEST_F(VstDeviceTest, TheTimeRecordFollowsTheRenderedFramesOnlyWhileTheTimerRuns)
{
    UseSynth();
    CVstDevice device;
    ASSERT_TRUE(device.Open());
    CPlayerEngine& engine = device.GetHost().GetEngine();
    engine.RenderBlock(882, 2, 1000);
    engine.RenderBlock(882, 2, 1020);
    // Read before the second block advanced it: 882 frames are 0.02 s, 0.04 quarters at 120.
    EXPECT_DOUBLE_EQ(engine.GetTimeInfo().ppqPos, 0.04);
    EXPECT_EQ(engine.GetTimeInfo().smpteOffset, 40);
    EXPECT_EQ(engine.GetTimeInfo().smpteFrameRate, 1);
    engine.RenderBlock(9000, 2, 1040);
    EXPECT_EQ(engine.GetSamplePosition(), 2 * 882.0 + 4410) << "a block is at most 4410 frames";
    ASSERT_TRUE(engine.StopTimer());
    engine.RenderBlock(882, 2, 1060);
    EXPECT_EQ(engine.GetSamplePosition(), 2 * 882.0 + 4410) << "no rendering while the timer stops";
    EXPECT_TRUE(device.Close());
}

TEST(PlayerEngineTest, StartNeedsAHostAndTheTimerItsMinimumPeriod)
{
    CPlayerEngine engine;
    EXPECT_FALSE(engine.Start(nullptr));
    EXPECT_FALSE(engine.IsStarted());
    CPlayerEngineTimer timer;
    ASSERT_TRUE(timer.Init(&engine));
    EXPECT_FALSE(timer.Start(9));
    const struct
    {
        UINT nPeriod;
        UINT nDelay;
    } kCases[] = { { 20, 10 }, { 10, 10 }, { 200, 20 } };
    for (const auto& c : kCases) {
        ASSERT_TRUE(timer.Start(c.nPeriod)) << c.nPeriod;
        EXPECT_EQ(timer.GetEventDelay(), c.nDelay) << c.nPeriod;
        EXPECT_TRUE(timer.Stop());
    }
}

// Each way the wave output or the worker can fail leaves the engine as constructed, with the wave
// device closed, and fails the host's load with the engine's message; the next load without the
// fault starts the engine.
TEST_F(VstDeviceTest, AnEngineThatCannotStartLeavesTheWaveDeviceClosed)
{
    UseSynth();
    const struct
    {
        NullWaveOutFault fault;
        bool bWorkerRefused;
        const char* pszCase;
    } kCases[] = {
        { NullWaveOutFault::kNoDevice, false, "no wave output device" },
        { NullWaveOutFault::kOpenFails, false, "the wave device does not open" },
        { NullWaveOutFault::kNone, true, "no thread for the worker" },
    };
    for (const auto& c : kCases) {
        SetNullWaveOutFault(c.fault);
        SetPlayerEngineWorkerRefused(c.bWorkerRefused);
        CaptureLog();
        CVstHost host;
        CPlayerEngine& engine = host.GetEngine();
        EXPECT_FALSE(host.Load()) << c.pszCase;
        EXPECT_FALSE(engine.IsStarted()) << c.pszCase;
        EXPECT_FALSE(engine.GetWaveDevice().IsOpen()) << c.pszCase;
        EXPECT_EQ(engine.GetWaveDevice().GetBufferCount(), 0u) << c.pszCase;
        EXPECT_FALSE(engine.AddEvent(0x3C90)) << c.pszCase << ": the queue is freed";
        EXPECT_NE(CapturedLog().find("Engine initialization failed"), std::string::npos) << c.pszCase;

        SetNullWaveOutFault(NullWaveOutFault::kNone);
        SetPlayerEngineWorkerRefused(false);
        EXPECT_TRUE(host.Load()) << c.pszCase;
        EXPECT_TRUE(engine.IsStarted()) << c.pszCase;
        EXPECT_TRUE(engine.GetWaveDevice().IsOpen()) << c.pszCase;
        EXPECT_TRUE(host.Unload()) << c.pszCase;
    }
}

TEST_F(VstDeviceTest, AQuietNoteOnStaysANoteOn)
{
    UseSynth();
    CVstDevice device;
    ASSERT_TRUE(device.Open());
    synth.Clear();
    ASSERT_TRUE(device.ShortMessage(0x013C90));
    device.GetHost().GetEngine().RenderBlock(882, 2, 1000);
    const auto events = Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].first, 0x010BB0); // expression = velocity
    EXPECT_EQ(events[1].first & 0xFFFF, 0x3C90);
    EXPECT_GE(events[1].first >> 16, 1);
}

TEST_F(VstDeviceTest, OpensThroughTheNativeDeviceTable)
{
    UseSynth();
    SetNativeVstDeviceMaker(nullptr); // the program's own VST device
    void* pHandle = nullptr;
    ASSERT_EQ(NativeMidiOutOpen(&pHandle, kNativeVstDevice, 0, 0, 0), MMSYSERR_NOERROR);
    auto* pDevice = dynamic_cast<CVstDevice*>(NativeDeviceAt(kNativeVstDevice));
    ASSERT_NE(pDevice, nullptr);
    EXPECT_EQ(pDevice->GetHost().GetPluginCount(), 1u);
    EXPECT_EQ(NativeMidiOutShortMsg(pHandle, 0x003C80), MMSYSERR_NOERROR);
    DWORD dwVolume = 0;
    EXPECT_EQ(NativeMidiOutGetVolume(pHandle, &dwVolume), MMSYSERR_NOTSUPPORTED);
    EXPECT_EQ(NativeMidiOutSetVolume(pHandle, 0x1234), MMSYSERR_NOERROR);
    synth.Clear();
    EXPECT_EQ(NativeMidiOutClose(pHandle), MMSYSERR_NOERROR);
    EXPECT_EQ(synth.Log(), (std::vector<TOpcode> { { 12, 0, 0, 0.0f }, { 1, 0, 0, 0.0f } }));
    SetNativeVstDeviceMaker(nullptr);
}

// Real time: the timer, the worker, the wave driver's thread and this (GUI) thread together, with
// notes, bypass automation and a recording attached. QM_VST_RENDER_SECONDS makes it longer.
TEST_F(VstDeviceTest, RendersInRealTimeWithAllThreads)
{
    SetPlayerEngineClock(nullptr);
    SetNullWaveOutImmediate(false);
    const int nSeconds = qEnvironmentVariableIsSet("QM_VST_RENDER_SECONDS")
        ? std::max(1, qEnvironmentVariableIntValue("QM_VST_RENDER_SECONDS"))
        : 1;
    UseSynth();
    CVstDevice device;
    // The engine's clock starts when the device opens, which a busy machine may take a while to do.
    const auto opened = std::chrono::steady_clock::now();
    ASSERT_TRUE(device.Open());
    device.BeginFileRecording(PathIn("realtime.wav"));
    CPlayerEngine& engine = device.GetHost().GetEngine();
    // Plays for the time and on until half of its blocks are rendered: a busy machine runs the
    // timer late, and it only takes longer. A minute is the hang guard.
    const UINT nHalfTheBlocks = UINT(nSeconds * 25);
    const auto start = std::chrono::steady_clock::now();
    const auto guard = start + std::chrono::minutes(1);
    for (int step = 0; (std::chrono::steady_clock::now() - start < std::chrono::seconds(nSeconds)
                           || engine.GetRenderedBlocks() < nHalfTheBlocks)
         && std::chrono::steady_clock::now() < guard;
         ++step) {
        device.SendMidiMessage(step % 2 ? 0x003C80 : 0x503C90);
        if (step % 10 == 0)
            synth.CallHost(0, 0, 0, nullptr, step % 20 ? 0.0f : 1.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    device.EndFileRecording();
    EXPECT_TRUE(device.Close());
    const double fSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
    // Blocks are rendered, and never more than the time allows.
    EXPECT_GE(engine.GetRenderedBlocks(), nHalfTheBlocks);
    EXPECT_LE(engine.GetRenderedBlocks(), UINT(fSeconds * 50) + 1);
}

} // namespace
} // namespace qm
