/*
 * Defines the run-time class records, with CWnd and CDialog as bases.
 */
#include "framework/windows/propertysheet.h"

namespace qm {

IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)
IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)

} // namespace qm
