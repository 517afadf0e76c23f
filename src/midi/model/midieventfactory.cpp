/*
 * Maps a MIDI status type to a newly allocated event object, handing meta types on to
 * CMidiMetaEvent::Create.
 */
#include "midi/model/midieventfactory.h"

#include "midi/model/midichannelevents.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midinote.h"
#include "midi/model/midisysexevent.h"

namespace qm {

// The switch compares the whole value, so a channel status must come with its channel bits
// cleared: 0x90 gives a note, while 0x93 matches no case and gives null.
CMidiTrackEvent* CreateMidiEvent(int nId, DWORD status, DWORD metaType)
{
    switch (status) {
    case MIDI_NOTE_ON:
        return new CMidiNote(nId);
    case MIDI_KEY_PRESSURE:
        return new CMidiKeyPressure(nId);
    case MIDI_CONTROL_CHANGE:
        return new CMidiControlEvent(nId);
    case MIDI_PROGRAM_CHANGE:
        return new CMidiProgramChange(nId);
    case MIDI_CHANNEL_PRESSURE:
        return new CMidiChannelPressure(nId);
    case MIDI_PITCH_BEND:
        return new CMidiPitchBend(nId);
    case MIDI_SYSEX:
        return new CMidiSysExEvent(nId);
    case MIDI_SYSEX_ESCAPED:
        return new CMidiSysCommon(nId, metaType);
    case MIDI_META:
        return CMidiMetaEvent::Create(nId, metaType);
    default:
        return nullptr;
    }
}

} // namespace qm
