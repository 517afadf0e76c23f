// IPlaybackSink: where playback reports upward: the views of the playing document, its MIDI views
// and console, the main frame's mini console and the command states. The shell registers its sink
// at start-up; without one the default sends the view hints through the document and drops the
// rest.
#pragma once

#include "framework/core/wintypes.h"

namespace qm {

class CMidi;
class CObject;

class IPlaybackSink
{
public:
    virtual ~IPlaybackSink() = default;

    // Every view of the document (CDocument::UpdateAllViews): codes 0, 1, 2 and 13.
    virtual void UpdateAllViews(CMidi& midi, int nHint, CObject* pHint);
    // The document's MIDI views and MIDI console (CPlayTimeHint).
    virtual void UpdateMidiViews(CMidi& midi, int nHint, CObject* pHint);
    // The main frame's mini console: the play state changed, the play position moved.
    virtual void OnMiniConsolePlayState(CMidi* /*pMidi*/) { }
    virtual void OnMiniConsolePosition(CMidi& /*midi*/, long long /*tick*/) { }
    // The MIDI console: hints 13 and 14, the play position.
    virtual void UpdateMidiConsole(CMidi* /*pMidi*/, int /*nHint*/) { }
    virtual void UpdateMidiConsolePosition(CMidi& /*midi*/, long long /*tick*/) { }
    // The command states after playback stopped.
    virtual void UpdateActions();
};

// The registered sink, or the default one.
IPlaybackSink& GetPlaybackSink();
// Registers the sink (null restores the default) and returns the previous registration.
IPlaybackSink* SetPlaybackSink(IPlaybackSink* pSink);

} // namespace qm
