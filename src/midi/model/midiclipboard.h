// CMidiClipboard: the program's clipboard of copied MIDI events; empty until MIDI editing exists.
#pragma once

namespace qm {

class CMidiClipboard
{
public:
    bool IsEmpty() const { return true; }
};

} // namespace qm
