// The MIDI views the document templates show: karaoke here (its drawing is not built yet), and,
// in their own headers, the event list, the overview, the piano roll and the controller lanes
// below a split piano roll.
#pragma once

#include "midi/ui/midicontrollersview.h"
#include "midi/ui/midieventlist.h"
#include "midi/ui/midioverview.h"
#include "midi/ui/midipianoroll.h"
#include "midi/ui/midiviewbase.h"

namespace qm {

class CMidiKaraokeView : public CMidiScrView
{
    DECLARE_DYNCREATE(CMidiKaraokeView)
};

} // namespace qm
