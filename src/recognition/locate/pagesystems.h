// The page system list: the geometry of a page's systems and staves as the page analysis found
// them, in page pixels. The score building walks it with its cursors; the location managers ask
// it which staff a y belongs to.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace qm {

struct TPageSystem;

struct TPageStaff
{
    std::int16_t nLeft = 0;
    std::int16_t nTop = 0;
    std::int16_t nRight = 0;
    std::int16_t nBottom = 0;
    std::int32_t nNumber = 0; // the global staff number on the page
    std::uint8_t nFlag = 0; // 1: an ossia staff
    std::int32_t nLines = 0;
    std::int32_t nSpace = 0; // staff space in pixels
    TPageSystem* pSystem = nullptr;

    // The staff position of row y: 0x800400 is the staff's middle, 512 units one staff space up.
    std::int32_t GetPosition(int y) const;
};

struct TPageSystem
{
    std::int16_t nLeft = 0;
    std::int16_t nTop = 0;
    std::int16_t nRight = 0;
    std::int16_t nBottom = 0;
    std::vector<std::unique_ptr<TPageStaff>> staves;
};

using TPageSystemList = std::vector<std::unique_ptr<TPageSystem>>;

struct TPageStaffBox
{
    int nLeft;
    int nTop;
    int nRight;
    int nBottom;
};

// Deletes every staff entry, every system record and the list.
void FreeSystems(std::unique_ptr<TPageSystemList>& pList);
TPageSystem* AddSystem(TPageSystemList& list);
TPageStaff* AddStaff(
    TPageSystem& system, const TPageStaffBox& box, int nNumber, int nFlag, int nLines, int nSpace);
// AddStaff, then the entry moves to the position (clamped); the entries from there move back.
TPageStaff* InsertStaff(TPageSystem& system, int nPosition, const TPageStaffBox& box, int nNumber, int nFlag,
    int nLines, int nSpace);
// The number of the staff whose vertical centre is nearest to y (the first one on ties); 0 when
// there is none.
int FindNearestStaff(const TPageSystemList& list, int y);
// The first staff with flag 0 whose bottom is below y, else the last staff; 0 when there is none.
int StaffBelow(const TPageSystemList& list, int y);
// The n-th staff counting through all systems; null when there are fewer.
TPageStaff* StaffAt(const TPageSystemList& list, int n);
int CountStaves(const TPageSystemList& list);

} // namespace qm
