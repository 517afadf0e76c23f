// The MIDI views the document templates show, each in its own header: the event list, the
// overview, the piano roll, the controller lanes below a split piano roll, and karaoke.
#pragma once

#include "midi/ui/midicontrollersview.h"
#include "midi/ui/midieventlist.h"
#include "midi/ui/midikaraokeview.h"
#include "midi/ui/midioverview.h"
#include "midi/ui/midipianoroll.h"
#include "midi/ui/midiviewbase.h"
