// IPedalMark: what the score structure asks of a pedal mark ("pedl") or a step of a long pedal
// ("ped^"): to share itself again with the measures of the other staves of its grand-staff group.
// The pedal chunks implement it.
#pragma once

namespace qm {

class IPedalMark
{
public:
    virtual ~IPedalMark() = default;
    virtual void Reshare() = 0;
};

} // namespace qm
