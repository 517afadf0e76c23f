// The palette's mode word as the symbols' tool tests read it, and the tool tests shared by the
// signature-like symbols (clef, key and time signature) and the placed symbols.
#pragma once

#include "framework/core/wintypes.h"

namespace qm {

enum PaletteMode : DWORD {
    PALETTE_INSERT = 0x10,
    PALETTE_DELETE = 0x40,
    PALETTE_SELECT = 0x100,
    PALETTE_PASTE = 0x1000,
    PALETTE_PASTE_REPLACE = 0x2000,
    PALETTE_HIDDEN_VIEW = 0x10000,
    PALETTE_PROPERTIES = 0x100000,
};

// Bit 1 of the options forces acceptance.
constexpr int TOOL_FORCE = 1;

// Forced; tool 0 or an own tool in delete mode; select mode; properties mode when bProperties;
// tool 0 in insert mode inside the hidden-symbols view.
inline bool AcceptsPlacedSymbolTool(
    DWORD modeFlags, int nToolId, int nOptions, bool bOwnTool, bool bProperties)
{
    if (nOptions & TOOL_FORCE)
        return true;
    if ((modeFlags & PALETTE_DELETE) && (nToolId == 0 || bOwnTool))
        return true;
    if (modeFlags & PALETTE_SELECT)
        return true;
    if (bProperties && (modeFlags & PALETTE_PROPERTIES))
        return true;
    return (modeFlags & (PALETTE_INSERT | PALETTE_HIDDEN_VIEW)) == (PALETTE_INSERT | PALETTE_HIDDEN_VIEW)
        && nToolId == 0;
}

// The same, and an own tool in insert mode.
inline bool AcceptsSignatureTool(DWORD modeFlags, int nToolId, int nOptions, bool bOwnTool, bool bProperties)
{
    return ((modeFlags & PALETTE_INSERT) && bOwnTool)
        || AcceptsPlacedSymbolTool(modeFlags, nToolId, nOptions, bOwnTool, bProperties);
}

} // namespace qm
