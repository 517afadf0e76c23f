// The instrument and drum names the program shows: 128 of each, loaded once at start-up.
#pragma once

#include "framework/core/afxstr.h"

#include <vector>

namespace qm {

// Fills both lists: the General MIDI instrument names, and " - n - " (the 1-based number) for
// every name the program has no text for.
void LoadInstrumentNames();
// Empty before LoadInstrumentNames.
const std::vector<CString>& GetInstrumentNames();
const std::vector<CString>& GetDrumNames();

} // namespace qm
