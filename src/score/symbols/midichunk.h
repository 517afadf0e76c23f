// IMidiChunk: what the score structure asks of a chunk that mirrors a MIDI event (controller,
// program change, meta event ...): the first 32-bit value of its event data, which the measure's
// queries compare with a key. The MIDI-event chunk classes implement it.
#pragma once

#include "framework/core/wintypes.h"

namespace qm {

class IMidiChunk
{
public:
    virtual ~IMidiChunk() = default;
    virtual DWORD GetFirstEventValue() const = 0;
};

} // namespace qm
