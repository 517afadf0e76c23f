// The MIDI views the document templates show: overview, piano roll, event list and karaoke.
// Their drawing and editing are not built yet.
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
