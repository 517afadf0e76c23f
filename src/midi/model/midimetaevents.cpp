#include "midi/model/midimetaevents.h"

#include "midi/model/midi.h"
#include "midi/model/miditrack.h"

namespace qm {

CMidiMetaEOT::~CMidiMetaEOT()
{
    if (m_pOwner)
        m_pOwner->ForgetEndOfTrack(this);
}

CMidiTempo::~CMidiTempo()
{
    if (m_pBaseOf && m_pBaseOf->GetTempoEvent() == this)
        m_pBaseOf->ReleaseTempoEvent();
}

} // namespace qm
