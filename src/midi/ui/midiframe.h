// The MDI child frames of the MIDI views: CMidiBaseFrame (overview, event list), CMidiFrame (the
// piano roll; its controller-lane splitter is not built yet) and CMidiKaraokeFrame (a strip
// across the top of the main window).
#pragma once

#include "framework/docview/mdiframewnd.h"

namespace qm {

class CMidiBaseFrame : public CChildFrame
{
    DECLARE_DYNCREATE(CMidiBaseFrame)
};

class CMidiFrame : public CMidiBaseFrame
{
    DECLARE_DYNCREATE(CMidiFrame)
};

class CMidiKaraokeFrame : public CMidiBaseFrame
{
    DECLARE_DYNCREATE(CMidiKaraokeFrame)
};

} // namespace qm
