// Common controls the program never creates: the header, status-bar, toolbar and tool-tip
// controls and the bitmap button. They exist so that kind tests and run-time class records cover
// every framework class; the program builds these surfaces from Qt widgets directly.
#pragma once

#include "framework/controls/button.h"
#include "framework/windows/wnd.h"

namespace qm {

class CHeaderCtrl : public CWnd
{
    DECLARE_DYNAMIC(CHeaderCtrl)
};

class CStatusBarCtrl : public CWnd
{
    DECLARE_DYNAMIC(CStatusBarCtrl)
};

class CToolBarCtrl : public CWnd
{
    DECLARE_DYNAMIC(CToolBarCtrl)
};

class CToolTipCtrl : public CWnd
{
    DECLARE_DYNAMIC(CToolTipCtrl)
};

class CBitmapButton : public CButton
{
    DECLARE_DYNAMIC(CBitmapButton)
};

} // namespace qm
