// System parameters: the screen's work area and the fixed system colours.
#pragma once

#include "framework/core/rect.h"
#include "framework/core/wintypes.h"

namespace qm {

enum : UINT { SPI_GETWORKAREA = 48 };

enum : int {
    COLOR_WINDOW = 5,
    COLOR_APPWORKSPACE = 12,
    COLOR_HIGHLIGHT = 13,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_3DLIGHT = 22,
};

// The available geometry (without task bars) of the first screen; empty without a screen.
void GetAvailableScreenRect(CRect& rect);

// Only SPI_GETWORKAREA with an output RECT and no flags: writes the work area and answers TRUE.
BOOL SystemParametersInfoA(UINT uiAction, UINT uiParam, void* pvParam, UINT fWinIni);

// A fixed colour (0x00BBGGRR) per index; 0 for indexes without one.
COLORREF GetSysColor(int nIndex);

} // namespace qm
