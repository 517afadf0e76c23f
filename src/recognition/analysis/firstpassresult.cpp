/*
 * Compares the records of the first page pass field by field and derives the systems from a staff
 * table. The comparison of a whole pass goes down through the operators of its parts, so one
 * differing line, staff or system makes two passes unequal.
 */
#include "recognition/analysis/firstpassresult.h"

namespace qm {

bool TLineFindingResult::operator==(const TLineFindingResult& o) const
{
    return nFound == o.nFound && nMeanLength == o.nMeanLength && nSpacing == o.nSpacing
        && nSpacing2 == o.nSpacing2 && nMergeDist == o.nMergeDist && lines == o.lines;
}

bool TStaffBuildingResult::operator==(const TStaffBuildingResult& o) const
{
    return nCandidates == o.nCandidates && bTooManyStaves == o.bTooManyStaves && staves == o.staves;
}

bool TStaffSystemsResult::operator==(const TStaffSystemsResult& o) const
{
    return bSystemsFound == o.bSystemsFound && nSkew == o.nSkew && staves == o.staves && systems == o.systems;
}

bool TFirstPassResult::operator==(const TFirstPassResult& o) const
{
    return nResult == o.nResult && lines == o.lines && building == o.building && systems == o.systems;
}

std::vector<TStaffSystem> ListStaffSystems(const TStaffParamTable& table)
{
    std::vector<TStaffSystem> systems;
    const int count = table.StaffCount();
    int i = 0;
    while (i < count) {
        TStaffSystem system { i, i };
        // Both staves have to carry their flag for the run to go on: with 0-1 and 1-2 joined but
        // not 2-3, four staves give the systems (0, 2) and (3, 3).
        while (system.nLastStaff + 1 < count
            && (table.aStaff[system.nLastStaff].nLeftFlags & STAFF_JOINED_NEXT)
            && (table.aStaff[system.nLastStaff + 1].nLeftFlags & STAFF_JOINED_PREVIOUS))
            ++system.nLastStaff;
        systems.push_back(system);
        i = system.nLastStaff + 1;
    }
    return systems;
}

} // namespace qm
