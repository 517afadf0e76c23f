/*
 * Reports the first screen's work area, read from Qt at each call, and system colours from a fixed
 * table that ignores the desktop's theme.
 */
#include "framework/winapi/sysinfo.h"

#include <QGuiApplication>
#include <QScreen>

namespace qm {

void GetAvailableScreenRect(CRect& rect)
{
    // Null both without an application object and with one that is not a QGuiApplication, so
    // screens are not asked for then.
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    const QList<QScreen*> screens = app ? QGuiApplication::screens() : QList<QScreen*>();
    if (screens.isEmpty() || !screens.first()) {
        rect.SetRectEmpty();
        return;
    }
    rect = CRect(screens.first()->availableGeometry());
}

BOOL SystemParametersInfoA(UINT uiAction, UINT, void* pvParam, UINT fWinIni)
{
    if (uiAction != SPI_GETWORKAREA || !pvParam || fWinIni != 0)
        return FALSE;
    // Filled as a CRect and then assigned as a RECT, so pvParam needs room for a RECT only.
    // Without a screen it is empty and the answer is still TRUE.
    CRect workArea;
    GetAvailableScreenRect(workArea);
    *static_cast<RECT*>(pvParam) = workArea;
    return TRUE;
}

COLORREF GetSysColor(int nIndex)
{
    switch (nIndex) {
    case COLOR_WINDOW:
        return 0xFFFFFF;
    case COLOR_APPWORKSPACE:
        return 0xEBEBEB;
    case COLOR_HIGHLIGHT:
        // Blue 0x96, green 0xC6, red 0xFB: a light blue.
        return 0x96C6FB;
    case COLOR_BTNFACE:
        return 0xEFEFEF;
    case COLOR_BTNSHADOW:
        return 0xDCDCDC;
    case COLOR_GRAYTEXT:
        return 0xC0C0C0;
    case COLOR_BTNTEXT:
        return 0x00FF7F;
    case COLOR_3DLIGHT:
        return 0xE1E1E1;
    default:
        return 0;
    }
}

} // namespace qm
