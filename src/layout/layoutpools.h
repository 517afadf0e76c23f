// The five pools of layout records a score owns: drawn objects of chunks, anchors, velocity
// handles, tempo-overlay objects and staff slots. Laid-out lines and staves keep indexes into them.
#pragma once

#include "layout/chunkanchor.h"
#include "layout/drawnobject.h"
#include "layout/zavsystem.h"

namespace qm {

struct TLayoutPools
{
    CDrawnObjectPool drawnObjects;
    CChunkAnchorPool anchors;
    CDrawnObjectPool velocityHandles;
    CDrawnObjectPool tempoObjects;
    CZAVStaffSlotPool staffSlots;
};

} // namespace qm
