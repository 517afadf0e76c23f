#include "midi/model/midichunkevents.h"

namespace qm {

CMidiTrackEvent* MidiCreateEventForChunk(CMidiMeasure* /*pMidiMeasure*/, CChunk* /*pChunk*/)
{
    return nullptr;
}

bool MidiDetachControlEvents(CChunk* /*pChunk*/, bool /*bDestroy*/)
{
    return false;
}

} // namespace qm
