#include "scoreview/emfframe.h"

namespace qm {

IMPLEMENT_DYNCREATE(CEMFFrame, CChildFrame)

} // namespace qm
