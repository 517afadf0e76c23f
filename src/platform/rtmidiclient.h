// MIDI clients over RtMidi with its ALSA sequencer back end.
#pragma once

#include "platform/midiclient.h"

namespace qm {

IMidiClientFactory& GetRtMidiClientFactory();

} // namespace qm
