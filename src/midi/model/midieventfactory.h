// The MIDI event factory: a new empty event of the class a status type (and, for meta events and
// system common messages, a meta type or kind) stands for. Undo re-creates deleted events with it.
#pragma once

#include "framework/core/wintypes.h"

namespace qm {

class CMidiTrackEvent;

// Null for a status type without a class; the caller owns the event.
CMidiTrackEvent* CreateMidiEvent(int nId, DWORD status, DWORD metaType);

} // namespace qm
