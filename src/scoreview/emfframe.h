// CEMFFrame: the MDI child frame of a score document. It holds the score view; the split into an
// image pane and a score pane is not built yet, so the frame shows the score pane alone.
#pragma once

#include "framework/docview/mdiframewnd.h"

namespace qm {

class CEMFFrame : public CChildFrame
{
    DECLARE_DYNCREATE(CEMFFrame)
public:
    CEMFFrame() = default;
};

} // namespace qm
