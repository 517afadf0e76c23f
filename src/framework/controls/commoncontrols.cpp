/*
 * Links five control classes to their bases, so kind tests can climb them.
 */
#include "framework/controls/commoncontrols.h"

namespace qm {

IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CStatusBarCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolBarCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)
IMPLEMENT_DYNAMIC(CBitmapButton, CButton)

} // namespace qm
