/*
 * Packs codes, ports, channels and values into 32-bit words, masking the fields so that an
 * oversized one cannot spill into its neighbour.
 */
#include "midi/driver/driverwords.h"

namespace qm {

DWORD MakeChannelKey16(DWORD port, DWORD channel)
{
    return ((port * 16) & 0x7FF) | (channel & 15);
}

DWORD MakeKeyCommand16(DWORD code, DWORD high, DWORD low)
{
    return (code << 24) + ((high * 4096) & 0xFFFFFF) + (low & 0xFFF);
}

DWORD MakePortCommand16(DWORD code, DWORD port, DWORD value)
{
    return (code << 24) + ((port * 65536) & 0x7FFFFF) + (value & 0xFFFF);
}

DWORD MakeValueCommand16(DWORD code, DWORD value)
{
    return (code << 24) + (value & 0xFFFFFF);
}

DWORD MakeChannelCommand16(DWORD code, DWORD port, DWORD channel, DWORD value)
{
    // Channel 16 shifts to 0x10000, which the 16-bit mask drops instead of raising the port.
    return (code << 24) + ((port * 65536) & 0x7FFFFF) + ((channel * 4096 + (value & 0xFFF)) & 0xFFFF);
}

} // namespace qm
