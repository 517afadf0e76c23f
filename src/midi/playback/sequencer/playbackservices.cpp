/*
 * Connects the document model to the sequencer and the playback controller, so that documents can
 * create, start, stop and end playback through one interface. Most calls pass straight to the
 * sequencer; Activate first makes it the controller's current one, and edits to tracks and events
 * are handed on to its feeder.
 */
#include "midi/playback/sequencer/playbackservices.h"

#include "midi/model/midi.h"
#include "midi/model/midiinstrument.h"
#include "midi/playback/sequencer/midifeeder.h"
#include "midi/playback/sequencer/midiplayback.h"
#include "midi/playback/sequencer/midisequencer.h"

namespace qm {

// Returns a raw pointer that the document keeps; it ends through DestroySequencer or
// OnDocumentRemoved.
CMidiSequencer* CPlaybackServices::CreateSequencer(CMidi& midi)
{
    auto* pSequencer = new CMidiSequencer(&midi);
    pSequencer->EnsureFeeder();
    return pSequencer;
}

// Goes through OnDocumentRemoved rather than delete, because the active sequencer must first be
// stopped and detached from the controller. Without a document nothing happens.
void CPlaybackServices::DestroySequencer(CMidiSequencer* pSequencer)
{
    if (pSequencer && pSequencer->GetMidi())
        pSequencer->OnDocumentRemoved(pSequencer->GetMidi());
}

bool CPlaybackServices::IsPlaying(const CMidiSequencer& sequencer) const
{
    return sequencer.IsPlaying();
}

bool CPlaybackServices::IsStopped(const CMidiSequencer& sequencer) const
{
    return sequencer.IsStopped();
}

bool CPlaybackServices::IsScrubbing(const CMidiSequencer& sequencer) const
{
    return sequencer.IsScrubMode();
}

// Without bStart the sequencer only becomes the current one. The scrub mode is set before Play
// because it decides whether play orders are used at all.
void CPlaybackServices::Activate(CMidiSequencer& sequencer, bool bStart, int nMode)
{
    CMidiPlayback* pPlayback = CMidiPlayback::CreateInstance();
    if (pPlayback->GetSequencer() != &sequencer)
        pPlayback->SetSequencer(&sequencer);
    if (!bStart)
        return;
    sequencer.EnsureFeeder();
    sequencer.SetScrubMode(nMode == 1);
    pPlayback->Play();
}

// A sequencer that is not playing is left untouched, even with bPrepare, so a paused position is
// not rewound.
void CPlaybackServices::StopIfPlaying(CMidiSequencer& sequencer, bool bPrepare)
{
    if (!sequencer.IsPlaying())
        return;
    CMidiPlayback::GetInstance()->StopPlaying();
    if (bPrepare)
        sequencer.Prepare();
}

void CPlaybackServices::OnTrackAdded(CMidiSequencer& sequencer, CMidiTrack& track)
{
    sequencer.OnTrackInserted(&track);
}

void CPlaybackServices::OnTrackRemoved(CMidiSequencer& sequencer, CMidiTrack& track)
{
    sequencer.OnTrackRemoved(&track);
}

void CPlaybackServices::OnEventRemoved(CMidiSequencer& sequencer, CMidiTrackEvent& event)
{
    sequencer.OnEventRemoved(&event);
}

// Falls back to the base class when there is no controller, instead of creating one.
void CPlaybackServices::SendNow(DWORD word)
{
    if (CMidiPlayback* pPlayback = CMidiPlayback::GetInstance())
        pPlayback->SendMidiWord(word);
    else
        CMidiDeviceManagerServices::SendNow(word);
}

void CPlaybackServices::StopNotePreviewOf(const CMidi& midi)
{
    if (CMidiPlayback* pPlayback = CMidiPlayback::GetInstance())
        pPlayback->StopNotePreviewOf(midi);
}

// An id of 0, no playing document or no instrument list leaves the instrument null, and the
// preview is requested all the same.
void PlayNotePreviewById(int nPitch, int nDuration, int nInstrument, bool bHold)
{
    CMidiPlayback* pPlayback = CMidiPlayback::CreateInstance();
    CMidiInstrument* pInstrument = nullptr;
    if (CMidi* pMidi = pPlayback->GetPlayingMidi(); pMidi && nInstrument != 0) {
        if (CMidiInstrumentList* pList = pMidi->GetInstrumentList())
            pInstrument = pList->FindById(nInstrument);
    }
    pPlayback->PlayNotePreview(nPitch, nDuration, pInstrument, bHold);
}

} // namespace qm
