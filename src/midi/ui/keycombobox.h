// FillKeyComboBox: the 128 MIDI keys as a pick list, named either by a naming scheme or by
// note name (C-0 .. G-10). The metronome's pitch lists use it.
#pragma once

namespace qm {

class CComboBox;

// Appends keys 127 down to 0 (each item's data is its key) and selects the first (key 127).
// With bUseNames the text is the scheme's name for the key (scheme 12: the custom drum name as
// it is), else the note name.
void FillKeyComboBox(CComboBox& comboBox, bool bUseNames, int nScheme);

} // namespace qm
