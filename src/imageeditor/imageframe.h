// CImageFrame: the MDI child frame of an image document.
#pragma once

#include "framework/docview/mdiframewnd.h"

namespace qm {

class CImageFrame : public CMDIChildWnd
{
    DECLARE_DYNCREATE(CImageFrame)
};

} // namespace qm
