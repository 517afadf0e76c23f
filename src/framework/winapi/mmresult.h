// Result codes of the multimedia functions (MIDI ports and multimedia timers), Win32 numbering.
#pragma once

#include "framework/core/wintypes.h"

namespace qm {

using MMRESULT = UINT;

enum : MMRESULT {
    MMSYSERR_NOERROR = 0,
    MMSYSERR_ERROR = 1,
    MMSYSERR_NOMEM = 7,
    MMSYSERR_NOTSUPPORTED = 8,
    MMSYSERR_INVALPARAM = 11,
    MIDIERR_BADOPENMODE = 70,
};

} // namespace qm
