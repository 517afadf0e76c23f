// What the first page pass leaves behind, pass by pass: the lines it found, the staves it built
// from them and the staves after their ends and systems were settled. The records are copies, so
// a pass can be re-run and its result compared with an earlier one.
#pragma once

#include "recognition/analysis/linetable.h"
#include "recognition/analysis/stafftables.h"

#include <vector>

namespace qm {

struct TLineFindingResult
{
    int nFound = 0; // records found by the scan + 1, 0 for none
    int nMeanLength = 0;
    int nSpacing = 0;
    int nSpacing2 = 0;
    int nMergeDist = 0;
    std::vector<TLineRecord> lines; // the cleaned lines, top to bottom

    bool operator==(const TLineFindingResult& o) const;
};

struct TStaffBuildingResult
{
    int nCandidates = 0;
    bool bTooManyStaves = false; // a 37th staff was met and not stored
    std::vector<TStaffTrace> staves; // as stored, before their ends were refined

    bool operator==(const TStaffBuildingResult& o) const;
};

// A run of staves joined at their left ends.
struct TStaffSystem
{
    int nFirstStaff = 0;
    int nLastStaff = 0;

    int StaffCount() const { return nLastStaff - nFirstStaff + 1; }
    bool operator==(const TStaffSystem& o) const
    {
        return nFirstStaff == o.nFirstStaff && nLastStaff == o.nLastStaff;
    }
};

struct TStaffSystemsResult
{
    bool bSystemsFound = false; // the system finder got its memory
    int nSkew = 0;
    std::vector<TStaffTrace> staves; // the final table
    std::vector<TStaffSystem> systems;

    bool operator==(const TStaffSystemsResult& o) const;
};

struct TFirstPassResult
{
    int nResult = 0; // what PreparePage answered
    TLineFindingResult lines;
    TStaffBuildingResult building;
    TStaffSystemsResult systems;

    bool operator==(const TFirstPassResult& o) const;
    bool operator!=(const TFirstPassResult& o) const { return !(*this == o); }
};

// The systems of a staff table: a system starts at a staff not joined to the one above at its
// left end (no bit 8) and goes on while its staves are joined to the next (bit 4) and the next
// to them (bit 8).
std::vector<TStaffSystem> ListStaffSystems(const TStaffParamTable& table);

} // namespace qm
