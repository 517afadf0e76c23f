#include "midi/model/midichannelevents.h"

#include "midi/model/midiinstrument.h"

namespace qm {

DWORD CMidiControlEvent::GetMessage(int nIndex) const
{
    // A control change has no reverse message.
    if (nIndex < 0)
        return 0;
    return GetStatus(nIndex) | (DWORD(m_nController & 0x7F) << 8) | (DWORD(m_nValue & 0x7F) << 16);
}

int CMidiProgramChange::GetProgram() const
{
    if (m_bFollows && GetInstrument())
        return GetInstrument()->GetProgram() & 0x7F;
    return m_nProgram;
}

DWORD CMidiProgramChange::GetMessage(int nIndex) const
{
    return GetStatus(nIndex) | (DWORD(GetProgram() & 0x7F) << 8);
}

} // namespace qm
