// IMidiServices: what the MIDI document asks of the playback layer above it: the document's
// sequencer, the output device manager, the note preview and the open native sound devices. The
// playback layer registers its implementation at start-up; without one (tests, tools) there is no
// sequencer, instruments go to port 0 and nothing is sent.
#pragma once

#include "framework/core/wintypes.h"

namespace qm {

class CMidi;
class CMidiEvent;
class CMidiInstrument;
class CMidiInstrumentList;
class CMidiSequencer;
class CMidiTrack;
class CMidiTrackEvent;

// A channel slot's state in the device manager.
struct TMidiChannelState
{
    int nProgram = 255;
    int nPan = 64;
    int nVolume = 100;
    int nTranspose = 0;
};

class IMidiServices
{
public:
    virtual ~IMidiServices() = default;

    // The sequencer of a document, created with its feeder; the document owns it and destroys it
    // through DestroySequencer.
    virtual CMidiSequencer* CreateSequencer(CMidi& midi) = 0;
    virtual void DestroySequencer(CMidiSequencer* pSequencer) = 0;
    // Whether it is the one playing, paused (neither playing nor stopped), scrubbing.
    virtual bool IsPlaying(const CMidiSequencer& sequencer) const = 0;
    virtual bool IsStopped(const CMidiSequencer& sequencer) const = 0;
    virtual bool IsScrubbing(const CMidiSequencer& sequencer) const = 0;
    // Makes it the active sequencer (stopping whatever played) and, with bStart, starts it in the
    // mode (0 normal, 1 scrub).
    virtual void Activate(CMidiSequencer& sequencer, bool bStart, int nMode) = 0;
    // Stops it when it is the one playing; bPrepare prepares it again afterwards.
    virtual void StopIfPlaying(CMidiSequencer& sequencer, bool bPrepare) = 0;
    virtual void OnTrackAdded(CMidiSequencer& sequencer, CMidiTrack& track) = 0;
    virtual void OnTrackRemoved(CMidiSequencer& sequencer, CMidiTrack& track) = 0;
    // The sequencer's feeder must forget an event that leaves its measure.
    virtual void OnEventRemoved(CMidiSequencer& sequencer, CMidiTrackEvent& event) = 0;

    // The output device manager.
    virtual void NewInstrument(CMidiInstrument& instrument) = 0;
    virtual void SetPan(CMidiInstrument& instrument, int nPan) = 0;
    virtual void SetVolume(CMidiInstrument& instrument, int nVolume) = 0;
    virtual void SetTranspose(CMidiInstrument& instrument, int nTranspose) = 0;
    virtual void SetCurrentProgram(CMidiInstrument& instrument, int nProgram) = 0;
    virtual bool IsActive(const CMidiInstrument& instrument) const = 0;
    virtual bool AssignInstruments(CMidi& midi) = 0;
    virtual int GetFirstEnabledPort() const = 0;
    virtual bool IsDrumChannel(int nPort, int nChannel) const = 0;
    virtual COLORREF GetChannelColor(int nChannel) const = 0;
    virtual TMidiChannelState GetChannelState(int nPort, int nChannel) const = 0;
    // Sends a packed short message or driver command word at once through the playback
    // controller.
    virtual void SendNow(DWORD word) = 0;

    // Stops a sounding note preview whose instrument belongs to the document.
    virtual void StopNotePreviewOf(const CMidi& midi) = 0;
    // Whether native sound device n (4: the VST instrument) is open.
    virtual bool IsNativeDeviceOpen(int nDevice) const = 0;
    // A whole-number setting of the program (1282: positions shown as ticks when 1; 160: the colour
    // mode; 1554 to 1557: the voice colours).
    virtual int GetSettingInt(UINT nId, int nDefault) const = 0;
};

// The registered services, null when none is registered.
IMidiServices* GetMidiServices();
// Registers the services (null unregisters) and returns the previous ones.
IMidiServices* SetMidiServices(IMidiServices* pServices);

} // namespace qm
