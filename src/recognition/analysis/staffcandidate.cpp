/*
 * Zero-fills staff candidates and keeps a table's count, plus one, across nFirst and nEnd of slot
 * 0, so a zeroed table reads as -1.
 */
#include "recognition/analysis/staffcandidate.h"

#include <cstring>

namespace qm {

void TStaffCandidate::Clear()
{
    std::memset(this, 0, sizeof(*this));
}

void TStaffCandidateTable::SetCount(int nCandidates)
{
    const std::uint32_t value = std::uint32_t(nCandidates + 1);
    std::memcpy(&aSlot[0], &value, sizeof(value));
}

int TStaffCandidateTable::GetCount() const
{
    std::uint32_t value = 0;
    std::memcpy(&value, &aSlot[0], sizeof(value));
    return int(value) - 1;
}

} // namespace qm
