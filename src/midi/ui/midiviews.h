// The MIDI views the document templates show: overview, piano roll, event list and karaoke, and
// the controller lanes below a split piano roll. Their drawing and editing are not built yet;
// the per-track views bring the other pane of their frame to their track.
#pragma once

#include "midi/ui/midiviewbase.h"

namespace qm {

class CMidiOverView : public CMidiViewBase
{
    DECLARE_DYNCREATE(CMidiOverView)
};

class CMidiPianoRoll : public CMidiViewBase, public CMidiPerTrackView
{
    DECLARE_DYNCREATE(CMidiPianoRoll)
public:
    void SetTrack(CMidiTrack* pTrack) override;
};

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
