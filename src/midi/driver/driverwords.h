// The command words of the MIDI driver: a 32-bit word with bit 31 set carries a driver command in
// its top byte instead of a short message. These compose the words the rest of the program sends;
// the driver itself lives in the playback layer.
#pragma once

#include "framework/core/wintypes.h"

namespace qm {

enum EDriverCommand16 : DWORD {
    CMD16_CHANNEL_FILTER = 0x81,
    CMD16_TRANSPOSE = 0x82,
    CMD16_VOLUME_LEFT = 0x83,
    CMD16_VOLUME_RIGHT = 0x84,
    CMD16_VELOCITY_SCALE = 0x85,
    CMD16_RESET = 0x86,
    CMD16_TICKS_PER_SECOND = 0x87,
    CMD16_TICKS_PER_WHOLE = 0x88,
    CMD16_TEMPO = 0x89,
    CMD16_METRONOME_PORT = 0x8A,
    CMD16_METRONOME_CHANNEL = 0x8B,
    CMD16_ACCENT_VELOCITY = 0x8C,
    CMD16_BEAT_VELOCITY = 0x8D,
    CMD16_ACCENT_NOTE = 0x8E,
    CMD16_BEAT_NOTE = 0x8F,
    CMD16_COUNT_IN = 0x90,
    CMD16_OPTION_MASK = 0x91,
    CMD16_OPTIONS = 0x92,
    CMD16_TIME_SIGNATURE = 0x93,
    CMD16_CLOCK_RESET = 0x96,
    CMD16_THRU = 0x97,
    CMD16_CLEAR_FILTERS = 0x98,
    CMD16_RESTART_SOUND = 0x99,
    CMD16_ENABLE_SOUND = 0x9A,
    CMD16_DISABLE_SOUND = 0x9B,
    CMD16_REROUTE = 0x9C,
    CMD16_TEMPO_RATIO = 0x9D,
    CMD16_INJECT_INPUT = 0x9E,
    // The instrument's channel state (pan set 4, volume set 2, muted 128) travels in the channel
    // filter word, its transposition in the per-channel transposition word.
    CMD16_CHANNEL_STATE = CMD16_CHANNEL_FILTER,
    CMD16_CHANNEL_TRANSPOSE = CMD16_TRANSPOSE
};

// The 11-bit key of a port's channel: (port x 16) and 0x7FF, or the channel's low four bits.
DWORD MakeChannelKey16(DWORD port, DWORD channel);
// code in bits 24-31, high in bits 12-23, low in bits 0-11.
DWORD MakeKeyCommand16(DWORD code, DWORD high, DWORD low);
// code in bits 24-31, port in bits 16-22, a 16-bit value.
DWORD MakePortCommand16(DWORD code, DWORD port, DWORD value);
// code in bits 24-31, a 24-bit value.
DWORD MakeValueCommand16(DWORD code, DWORD value);
// code in bits 24-31, port in bits 16-22, channel in bits 12-15, a 12-bit value.
DWORD MakeChannelCommand16(DWORD code, DWORD port, DWORD channel, DWORD value);

} // namespace qm
