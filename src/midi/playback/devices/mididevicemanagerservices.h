// The MIDI document's services answered by the output device manager. The sequencer's services
// answer that there is no sequencer until the playback engine provides one.
#pragma once

#include "midi/model/midiservices.h"

namespace qm {

class CMidiDeviceManager;

class CMidiDeviceManagerServices : public IMidiServices
{
public:
    explicit CMidiDeviceManagerServices(CMidiDeviceManager& manager)
        : m_manager(manager)
    {
    }

    CMidiSequencer* CreateSequencer(CMidi&) override { return nullptr; }
    void DestroySequencer(CMidiSequencer*) override { }
    bool IsPlaying(const CMidiSequencer&) const override { return false; }
    bool IsStopped(const CMidiSequencer&) const override { return true; }
    bool IsScrubbing(const CMidiSequencer&) const override { return false; }
    void Activate(CMidiSequencer&, bool, int) override { }
    void StopIfPlaying(CMidiSequencer&, bool) override { }
    void OnTrackAdded(CMidiSequencer&, CMidiTrack&) override { }
    void OnTrackRemoved(CMidiSequencer&, CMidiTrack&) override { }
    void OnEventRemoved(CMidiSequencer&, CMidiTrackEvent&) override { }

    void NewInstrument(CMidiInstrument& instrument) override;
    void SetPan(CMidiInstrument& instrument, int nPan) override;
    void SetVolume(CMidiInstrument& instrument, int nVolume) override;
    void SetTranspose(CMidiInstrument& instrument, int nTranspose) override;
    void SetCurrentProgram(CMidiInstrument& instrument, int nProgram) override;
    bool IsActive(const CMidiInstrument& instrument) const override;
    bool AssignInstruments(CMidi& midi) override;
    int GetFirstEnabledPort() const override;
    bool IsDrumChannel(int nPort, int nChannel) const override;
    // The colour setting of the channel (1284 + channel modulo 16), black without one.
    COLORREF GetChannelColor(int nChannel) const override;
    TMidiChannelState GetChannelState(int nPort, int nChannel) const override;
    // Straight to the driver.
    void SendNow(DWORD word) override;

    void StopNotePreviewOf(const CMidi&) override { }
    bool IsNativeDeviceOpen(int nDevice) const override;
    // The program's whole-number settings, signed or unsigned (colours), the hidden map first, then
    // the dialog map; the default for an id that is no such setting.
    int GetSettingInt(UINT nId, int nDefault) const override;

private:
    CMidiDeviceManager& m_manager;
};

} // namespace qm
