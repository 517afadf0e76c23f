// The palette tool's mode bits as layout and drawing read them. The score view's palette manager
// owns the mode and stores it here, so the document layer reads it without linking upwards.
#pragma once

namespace qm {

// Hidden chunks, barlines and voices are laid out and drawn as well.
constexpr unsigned PALETTE_MODE_SHOW_HIDDEN = 0x10000;

unsigned GetPaletteModeBits();
void SetPaletteModeBits(unsigned nBits);
inline bool IsShowHiddenMode()
{
    return (GetPaletteModeBits() & PALETTE_MODE_SHOW_HIDDEN) != 0;
}

} // namespace qm
