// A MIDI document on a small fake host: the object-id counter, the instrument list and the hints
// the views would get.
#pragma once

#include "editing/edittransaction.h"
#include "midi/model/midi.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midinote.h"
#include "midi/model/midipart.h"
#include "midi/model/midiservices.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "score/model/scoredocument.h"

#include <map>
#include <memory>
#include <vector>

namespace qm::test {

// Puts a MIDI document under test with no views and no real playback, and keeps what it sends out
// for the test to read. TMidiBench wires the parts: the host is told its document and transaction
// first, then the document is attached, and only then is music added. View hints pile up in the
// host in the order they arrive. Calls to the playback side go to the recording services, which
// the bench does not create: a test that wants them declares its own object, and they stay
// installed as long as it lives.
class CFakeMidiHost : public CStandaloneScoreDocument
{
public:
    CMidi* GetMidi() const override { return m_pMidi; }
    IMidiPathRoot* GetMidiPathRoot() const override { return m_pMidi; }
    CMidiInstrumentList* GetInstrumentList() const override { return m_pInstruments.get(); }
    CEditTransaction* GetEditTransaction() const override { return m_pTransaction; }
    void UpdateMidiViews(int nHint, CObject* /*pHint*/) override { hints.push_back(nHint); }

    // Both setters keep a borrowed pointer: the host deletes neither object, so whoever sets them
    // must keep them alive while the host is in use.
    void SetMidi(CMidi* pMidi) { m_pMidi = pMidi; }
    void SetTransaction(CEditTransaction* pTransaction) { m_pTransaction = pTransaction; }
    std::vector<int> hints;

private:
    CMidi* m_pMidi = nullptr;
    CEditTransaction* m_pTransaction = nullptr;
    std::unique_ptr<CMidiInstrumentList> m_pInstruments = std::make_unique<CMidiInstrumentList>(this);
};

// Records what the document sends upward; answers settings from a map.
class CRecordingMidiServices : public IMidiServices
{
public:
    // What SetMidiServices returns is kept and put back by the destructor, so these objects must
    // nest: destroy the one made last first, or a stale pointer is reinstalled.
    CRecordingMidiServices() { m_pFormer = SetMidiServices(this); }
    ~CRecordingMidiServices() override { SetMidiServices(m_pFormer); }

    CMidiSequencer* CreateSequencer(CMidi&) override
    {
        // The request is counted but answered with null, so no sequencer from here reaches the
        // methods below that take one by reference.
        ++nSequencers;
        return nullptr;
    }
    void DestroySequencer(CMidiSequencer*) override { }
    bool IsPlaying(const CMidiSequencer&) const override { return false; }
    bool IsStopped(const CMidiSequencer&) const override { return true; }
    bool IsScrubbing(const CMidiSequencer&) const override { return false; }
    void Activate(CMidiSequencer&, bool, int) override { }
    void StopIfPlaying(CMidiSequencer&, bool) override { }
    void OnTrackAdded(CMidiSequencer&, CMidiTrack&) override { }
    void OnTrackRemoved(CMidiSequencer&, CMidiTrack&) override { }
    void OnEventRemoved(CMidiSequencer&, CMidiTrackEvent&) override { }
    void NewInstrument(CMidiInstrument&) override { ++nNewInstruments; }
    void SetPan(CMidiInstrument&, int nPan) override { pans.push_back(nPan); }
    void SetVolume(CMidiInstrument&, int nVolume) override { volumes.push_back(nVolume); }
    void SetTranspose(CMidiInstrument&, int) override { }
    void SetCurrentProgram(CMidiInstrument&, int) override { }
    bool IsActive(const CMidiInstrument&) const override { return false; }
    bool AssignInstruments(CMidi&) override { return true; }
    int GetFirstEnabledPort() const override { return 6; }
    bool IsDrumChannel(int, int nChannel) const override { return nChannel == 9; }
    // Gives each channel its own value, so a test can tell the channel from the colour: channel 3
    // gives 300.
    COLORREF GetChannelColor(int nChannel) const override { return COLORREF(nChannel * 100); }
    TMidiChannelState GetChannelState(int, int) const override { return {}; }
    void SendNow(DWORD word) override { sent.push_back(word); }
    void StopNotePreviewOf(const CMidi&) override { }
    bool IsNativeDeviceOpen(int) const override { return false; }
    int GetSettingInt(UINT nId, int nDefault) const override
    {
        const auto it = settings.find(nId);
        // An entry counts even when its value is 0; the default is for ids absent from the map.
        return it == settings.end() ? nDefault : it->second;
    }

    int nNewInstruments = 0;
    int nSequencers = 0;
    std::vector<int> pans;
    std::vector<int> volumes;
    std::vector<DWORD> sent;
    std::map<UINT, int> settings;

private:
    IMidiServices* m_pFormer;
};

// One part with its first track and a second track, and nBars one-bar systems of 4/4 at
// division 120 (480 ticks a bar). The document is destroyed before the host.
struct TMidiBench
{
    explicit TMidiBench(int nBars = 4)
    {
        host.SetMidi(midi.get());
        host.SetTransaction(&transaction);
        midi->AttachDocument(&host);
        pPart = midi->NewPart(0);
        // NewPart brings the first track, so pTrack is the second one, and Bar and AddNote work on
        // it.
        pTrack = new CMidiTrack(midi->NextObjectId(), pPart, false);
        pPart->AppendTrack(pTrack);
        for (int i = 0; i < nBars; ++i)
            pPart->AppendSystem(true);
    }
    // Runs before the members are destroyed, so the document goes while the host and transaction
    // it was attached to still exist.
    ~TMidiBench() { midi.reset(); }

    CMidiMeasure* Bar(int n) const { return pTrack->GetMeasure(n); }
    // A note placed by absolute tick.
    CMidiNote* AddNote(long long tick, int nKey = 60, int nDuration = 0)
    {
        // MoveEventTo doubles as the insertion of a new note. At 480 ticks a bar, tick 600 lands
        // 120 ticks into bar 1, counted from 0.
        auto* pNote = new CMidiNote(midi->NextObjectId(), nKey, 100, 0, nDuration);
        pTrack->MoveEventTo(pNote, tick, false);
        return pNote;
    }

    CFakeMidiHost host;
    // Needs the host's counter, so host must stay declared above it: members are initialised in
    // order of declaration.
    CEditTransaction transaction { &host, &host.GetObjectIdCounter() };
    std::unique_ptr<CMidi> midi = std::make_unique<CMidi>();
    CMidiPart* pPart = nullptr;
    CMidiTrack* pTrack = nullptr;
};

} // namespace qm::test
