// The MIDI views the document templates show: event list and karaoke here (their drawing and
// editing are not built yet), and, in their own headers, the overview, the piano roll and the
// controller lanes below a split piano roll.
#pragma once

#include "midi/ui/midicontrollersview.h"
#include "midi/ui/midioverview.h"
#include "midi/ui/midipianoroll.h"
#include "midi/ui/midiviewbase.h"

namespace qm {

class CMidiEventList : public CMidiFormView, public CMidiPerTrackView
{
    DECLARE_DYNCREATE(CMidiEventList)
};

class CMidiKaraokeView : public CMidiScrView
{
    DECLARE_DYNCREATE(CMidiKaraokeView)
};

} // namespace qm
