#include "recognition/detect/takenrects.h"

#include <algorithm>

namespace qm {

int AddTakenRect(CRecogPage* /*pPage*/, const TShortRect& rect, std::int16_t* pList)
{
    if (!pList)
        return 0;
    const int used = std::max(0, int(pList[0]));
    if (used > kTakenRectValues - 1 || used + 4 > kTakenRectValues)
        return 0;
    const int count = used / 4;
    int at = 0;
    while (at < count) {
        const std::int16_t* r = pList + 4 + 4 * at;
        if (r[0] > rect.left || (r[0] == rect.left && r[1] > rect.top))
            break;
        ++at;
    }
    std::int16_t* slot = pList + 4 + 4 * at;
    std::copy_backward(slot, pList + 4 + used, pList + 4 + used + 4);
    slot[0] = rect.left;
    slot[1] = rect.top;
    slot[2] = rect.right;
    slot[3] = rect.bottom;
    pList[0] = std::int16_t(used + 4);
    pList[1] = std::int16_t(at);
    return 1;
}

int TakenRectCount(const std::int16_t* pList)
{
    return pList ? std::max(0, int(pList[0])) / 4 : 0;
}

TShortRect TakenRectAt(const std::int16_t* pList, int i)
{
    const std::int16_t* r = pList + 4 + 4 * i;
    return TShortRect { r[0], r[1], r[2], r[3] };
}

} // namespace qm
