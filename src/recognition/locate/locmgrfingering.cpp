/*
 * Judges the page's finger digits as a whole, keeping or dropping the entire list, and answers
 * overlap queries against whatever items remain.
 */
#include "recognition/locate/locmgrfingering.h"

#include "recognition/detect/rectfunctions.h"

namespace qm {

void CLocMgrFingering::Process()
{
    int counts[10] = {};
    for (int i = 0; i < GetCount(); ++i) {
        const int finger = GetAt(i).nValue;
        if (finger >= 0 && finger <= 9)
            ++counts[finger];
    }
    int recurring = 0;
    for (int finger = 1; finger <= 5; ++finger) {
        if (counts[finger] >= 3)
            ++recurring;
    }
    // Counts of 3, 3 and 2 leave only two recurring fingers, so everything goes.
    if (recurring < 3)
        RemoveAll();
}

bool CLocMgrFingering::CoversItem(const CRect& rect) const
{
    const TRectXYWH box = CRectToXYWH(rect);
    for (int i = 0; i < GetCount(); ++i) {
        const TRectXYWH item = CRectToXYWH(GetAt(i).rect);
        const long long area = (long long)item.width * item.height;
        // The area check prevents division by zero; 60 of 100 units covered gives 600 and passes.
        if (area > 0 && (long long)RectOverlapArea(box, item) * 1000 / area >= 600)
            return true;
    }
    return false;
}

} // namespace qm
