// The MIDI views the document templates show: event list and karaoke, the controller lanes below
// a split piano roll, and (own headers) the overview and the piano roll. The drawing and editing
// of the stand-ins here are not built yet; the per-track views bring the other pane of their
// frame to their track.
#pragma once

#include "midi/ui/midioverview.h"
#include "midi/ui/midipianoroll.h"
#include "midi/ui/midiviewbase.h"

namespace qm {

class CMidiControllersView : public CMidiViewBase, public CMidiPerTrackView
{
    DECLARE_DYNCREATE(CMidiControllersView)
public:
    void SetTrack(CMidiTrack* pTrack) override;
};

class CMidiEventList : public CMidiFormView, public CMidiPerTrackView
{
    DECLARE_DYNCREATE(CMidiEventList)
};

class CMidiKaraokeView : public CMidiScrView
{
    DECLARE_DYNCREATE(CMidiKaraokeView)
};

} // namespace qm
