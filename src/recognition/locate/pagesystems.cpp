/*
 * Builds a page's list of systems and staves and answers lookups by row or by running index.
 * Staves are added through their system, whose box grows to enclose them; the lookups walk systems
 * and staves in stored order. The list owns the systems and each system its staves through
 * unique_ptr, so the raw pointers handed out stay valid while the vectors grow or rotate, until
 * the entry is freed.
 */
#include "recognition/locate/pagesystems.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

std::int32_t TPageStaff::GetPosition(int y) const
{
    const int a = (nTop + nBottom) / 2 - y;
    if (nLines >= 2) {
        const int height = nBottom - nTop;
        if (height == 0)
            return 0x800400;
        // The outer lines are nLines - 1 spaces apart and a is positive above the middle: five
        // lines from row 100 to 140 give 2048 / 40 = 51.2 units per pixel, so row 110 yields
        // 0x800400 + 512.
        return std::int32_t(double(nLines * 512 - 512) / double(height) * a) + 0x800400;
    }
    if (nSpace == 0)
        return 0x800400;
    return a * 512 / nSpace + 0x800400;
}

void FreeSystems(std::unique_ptr<TPageSystemList>& pList)
{
    pList.reset();
}

TPageSystem* AddSystem(TPageSystemList& list)
{
    list.push_back(std::make_unique<TPageSystem>());
    return list.back().get();
}

TPageStaff* AddStaff(
    TPageSystem& system, const TPageStaffBox& box, int nNumber, int nFlag, int nLines, int nSpace)
{
    auto staff = std::make_unique<TPageStaff>();
    staff->nLeft = std::int16_t(box.nLeft);
    staff->nTop = std::int16_t(box.nTop);
    staff->nRight = std::int16_t(box.nRight);
    staff->nBottom = std::int16_t(box.nBottom);
    staff->nNumber = nNumber;
    staff->nFlag = std::uint8_t(nFlag);
    staff->nLines = nLines;
    staff->nSpace = nSpace;
    staff->pSystem = &system;
    // A new system's box is all zeros; taking the minimum with it would pin left and top at 0.
    if (system.staves.empty()) {
        system.nLeft = staff->nLeft;
        system.nTop = staff->nTop;
        system.nRight = staff->nRight;
        system.nBottom = staff->nBottom;
    } else {
        system.nLeft = std::min(system.nLeft, staff->nLeft);
        system.nTop = std::min(system.nTop, staff->nTop);
        system.nRight = std::max(system.nRight, staff->nRight);
        system.nBottom = std::max(system.nBottom, staff->nBottom);
    }
    system.staves.push_back(std::move(staff));
    return system.staves.back().get();
}

TPageStaff* InsertStaff(TPageSystem& system, int nPosition, const TPageStaffBox& box, int nNumber, int nFlag,
    int nLines, int nSpace)
{
    AddStaff(system, box, nNumber, nFlag, nLines, nSpace);
    const int last = int(system.staves.size()) - 1;
    const int position = std::clamp(nPosition, 0, last);
    // With four entries and position 1, A B C D becomes A D B C; the staff numbers are not
    // adjusted.
    std::rotate(system.staves.begin() + position, system.staves.begin() + last, system.staves.end());
    return system.staves[std::size_t(position)].get();
}

int FindNearestStaff(const TPageSystemList& list, int y)
{
    const TPageStaff* pBest = nullptr;
    int bestDistance = 0;
    for (const auto& system : list) {
        for (const auto& staff : system->staves) {
            const int distance = std::abs((staff->nTop + staff->nBottom) / 2 - y);
            if (!pBest || distance < bestDistance) {
                pBest = staff.get();
                bestDistance = distance;
            }
        }
    }
    return pBest ? pBest->nNumber : 0;
}

int StaffBelow(const TPageSystemList& list, int y)
{
    const TPageStaff* pLast = nullptr;
    for (const auto& system : list) {
        for (const auto& staff : system->staves) {
            // Staves with another flag are passed over here but still count as the last staff, so
            // the fallback can return one of them.
            if (staff->nFlag == 0 && staff->nBottom > y)
                return staff->nNumber;
            pLast = staff.get();
        }
    }
    return pLast ? pLast->nNumber : 0;
}

TPageStaff* StaffAt(const TPageSystemList& list, int n)
{
    if (n < 0)
        return nullptr;
    for (const auto& system : list) {
        if (n < int(system->staves.size()))
            return system->staves[std::size_t(n)].get();
        // n becomes an index into the systems that remain: with systems of 2 and 3 staves, n = 3
        // turns into 1, the second staff of the second system.
        n -= int(system->staves.size());
    }
    return nullptr;
}

int CountStaves(const TPageSystemList& list)
{
    int n = 0;
    for (const auto& system : list)
        n += int(system->staves.size());
    return n;
}

} // namespace qm
