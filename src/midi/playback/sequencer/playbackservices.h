// The MIDI document's services answered by the playback engine: its sequencer, made here and
// driven by the playback controller, the output device manager's services and the note preview.
#pragma once

#include "midi/playback/devices/mididevicemanagerservices.h"

namespace qm {

class CPlaybackServices : public CMidiDeviceManagerServices
{
public:
    using CMidiDeviceManagerServices::CMidiDeviceManagerServices;

    CMidiSequencer* CreateSequencer(CMidi& midi) override;
    void DestroySequencer(CMidiSequencer* pSequencer) override;
    bool IsPlaying(const CMidiSequencer& sequencer) const override;
    bool IsStopped(const CMidiSequencer& sequencer) const override;
    bool IsScrubbing(const CMidiSequencer& sequencer) const override;
    // Makes it the active sequencer (stopping the one that played) and, with bStart, plays it.
    void Activate(CMidiSequencer& sequencer, bool bStart, int nMode) override;
    void StopIfPlaying(CMidiSequencer& sequencer, bool bPrepare) override;
    void OnTrackAdded(CMidiSequencer& sequencer, CMidiTrack& track) override;
    void OnTrackRemoved(CMidiSequencer& sequencer, CMidiTrack& track) override;
    void OnEventRemoved(CMidiSequencer& sequencer, CMidiTrackEvent& event) override;
    // Through the playback controller (its port mask).
    void SendNow(DWORD word) override;
    void StopNotePreviewOf(const CMidi& midi) override;
};

// The note preview output: the instrument id is looked up in the playing document's instruments.
void PlayNotePreviewById(int nPitch, int nDuration, int nInstrument, bool bHold);

} // namespace qm
