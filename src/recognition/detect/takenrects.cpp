/*
 * Reads the flat list; the end index is clamped, so a zeroed list counts 0, and TakenRectAt relies
 * on the caller for a valid index.
 */
#include "recognition/detect/takenrects.h"

#include <algorithm>

namespace qm {

int TakenRectCount(const std::int16_t* pList)
{
    if (!pList)
        return 0;
    const int end = std::clamp(int(pList[0]), kTakenRectFirst, kTakenRectListSize);
    return (end - kTakenRectFirst) / 4;
}

TShortRect TakenRectAt(const std::int16_t* pList, int i)
{
    const std::int16_t* r = pList + kTakenRectFirst + 4 * i;
    return TShortRect { r[0], r[1], r[2], r[3] };
}

} // namespace qm
