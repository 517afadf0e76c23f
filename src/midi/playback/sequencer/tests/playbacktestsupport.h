// Shared by the playback tests: the driver over the fake back end with a stepped clock and
// capturing native devices, the playback controller with the playback services, a device manager
// that enables native device 0 (port 1), and a sink that records what playback reports upward.
#pragma once

#include "midi/model/tests/midifixture.h"
#include "midi/playback/devices/mididevicemanager.h"
#include "midi/playback/driver/tests/drivertestsupport.h"
#include "midi/playback/sequencer/midifeeder.h"
#include "midi/playback/sequencer/midiplayback.h"
#include "midi/playback/sequencer/midisequencer.h"
#include "midi/playback/sequencer/playbackhints.h"
#include "midi/playback/sequencer/playbackservices.h"
#include "midi/playback/sequencer/playbacksink.h"

#include <memory>
#include <string>
#include <vector>

namespace qm::test {

struct RecordedHighlight
{
    bool sounding;
    int key;
    bool operator==(const RecordedHighlight& o) const { return sounding == o.sounding && key == o.key; }
};

struct RecordedTime
{
    bool running;
    int playTime;
    std::vector<int> partTimes;
};

class CRecordingPlaybackSink : public IPlaybackSink
{
public:
    CRecordingPlaybackSink() { m_pFormer = SetPlaybackSink(this); }
    ~CRecordingPlaybackSink() override { SetPlaybackSink(m_pFormer); }

    void UpdateAllViews(CMidi&, int nHint, CObject* pHint) override
    {
        viewHints.push_back(nHint);
        if (auto* pHighlight = dynamic_cast<CPlayHighlight*>(pHint)) {
            const CMidiNote* pNote = pHighlight->GetNote();
            highlights.push_back({ pHighlight->IsSounding(), pNote ? pNote->GetKey() : -1 });
        } else if (auto* pTime = dynamic_cast<CPlayTimeHint*>(pHint)) {
            times.push_back({ pTime->IsRunning(), pTime->GetPlayTime(), pTime->GetPartTimes() });
        }
    }
    void UpdateMidiViews(CMidi& midi, int nHint, CObject* pHint) override
    {
        UpdateAllViews(midi, nHint, pHint);
    }
    void OnMiniConsolePlayState(CMidi*) override { ++playStateHints; }
    void UpdateMidiConsole(CMidi*, int nHint) override { consoleHints.push_back(nHint); }
    void UpdateActions() override { }

    std::vector<int> viewHints;
    std::vector<RecordedHighlight> highlights;
    std::vector<RecordedTime> times;
    std::vector<int> consoleHints;
    int playStateHints = 0;

private:
    IPlaybackSink* m_pFormer;
};

class CRecordingPlaybackListener : public CMidiPlaybackListener
{
public:
    void OnPlaybackStarted(bool bStarted) override { calls.push_back(bStarted ? "started" : "failed"); }
    void OnPlaybackStopped() override { calls.push_back("stopped"); }
    std::vector<std::string> calls;
};

inline void ForwardToPlayback(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    if (CMidiPlayback* pPlayback = CMidiPlayback::GetInstance())
        pPlayback->HandleMessage(nMessage, wParam, lParam, nullptr);
}

class PlaybackFixture : public DriverFixture
{
protected:
    // False: the real multimedia timer drives the clock.
    virtual bool ManualClock() const { return true; }
    // The output ports enabled: port 1, which the bench's instrument plays on.
    virtual DWORD PortMask() const { return DWORD(1) << 1; }
    void SetUp() override
    {
        StartDriver(ManualClock());
        SetMidiDriverNotifyProc16(ForwardToPlayback);
        m_pManager = std::make_unique<CMidiDeviceManager>(EnumerateOutputDevices(), PortMask());
        m_pServices = std::make_unique<CPlaybackServices>(*m_pManager);
        m_pFormerServices = SetMidiServices(m_pServices.get());
        CMidiPlayback::CreateInstance();
    }
    void TearDown() override
    {
        m_pBench.reset();
        CMidiPlayback::DeleteInstance();
        DeliverNotifications();
        SetMidiServices(m_pFormerServices);
        m_pServices.reset();
        m_pManager.reset();
        DriverFixture::TearDown();
    }
    static CMidiPlayback& Playback() { return *CMidiPlayback::GetInstance(); }

    // A one-part document of nBars bars of 4/4 at division 120 whose instrument plays on port 1.
    TMidiBench& Bench(int nBars = 4)
    {
        m_pBench = std::make_unique<TMidiBench>(nBars);
        m_pInstrument = m_pBench->midi->NewInstrument(0);
        m_pInstrument->SetPort(1);
        return *m_pBench;
    }
    // Two bars with a half note 60 and, in bar 2, an eighth 64, started with the listener added.
    TMidiBench& StartTwoNotes(CMidiPlaybackListener& listener)
    {
        TMidiBench& bench = Bench(2);
        Note(0, 60, 240);
        Note(480, 64, 120);
        Playback().AddListener(&listener);
        bench.midi->StartPlayback();
        return bench;
    }
    CMidiNote* Note(long long tick, int nKey, int nDuration, TMidiBench* pBench = nullptr)
    {
        TMidiBench& bench = pBench ? *pBench : *m_pBench;
        CMidiNote* pNote = bench.AddNote(tick, nKey, nDuration);
        pNote->SetInstrument(m_pInstrument);
        return pNote;
    }
    // Steps the clock in 10 ms ticks, running the posted notifications after each.
    static void Step(int nMs)
    {
        for (int t = 0; t < nMs; t += 10) {
            Advance(10);
            TickMidiDriver16();
            DeliverNotifications();
        }
    }
    static void PlayToTheEnd(int nMaxMs = 60000)
    {
        for (int t = 0; t < nMaxMs && Playback().IsPlaying(); t += 10)
            Step(10);
        DeliverNotifications();
    }
    // "on 60" / "off 60" for the notes that reached native device 0.
    static std::vector<std::string> SoundedNotes()
    {
        std::vector<std::string> notes;
        for (const CapturedNative& m : NativeCapture::Get().Messages()) {
            const DWORD status = m.message & 0xF0;
            const int key = int((m.message >> 8) & 0x7F);
            const int velocity = int((m.message >> 16) & 0x7F);
            if (status == 0x90 && velocity > 0)
                notes.push_back("on " + std::to_string(key));
            else if (status == 0x80 || status == 0x90)
                notes.push_back("off " + std::to_string(key));
        }
        return notes;
    }

    CRecordingPlaybackSink m_sink;
    std::unique_ptr<CMidiDeviceManager> m_pManager;
    std::unique_ptr<CPlaybackServices> m_pServices;
    IMidiServices* m_pFormerServices = nullptr;
    std::unique_ptr<TMidiBench> m_pBench;
    CMidiInstrument* m_pInstrument = nullptr;
};

} // namespace qm::test
