/*
 * Supplies the run-time creation support through which the framework makes image frames.
 */
#include "imageeditor/imageframe.h"

namespace qm {

IMPLEMENT_DYNCREATE(CImageFrame, CMDIChildWnd)

} // namespace qm
