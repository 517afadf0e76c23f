// The fingerings of a page: the value is the finger number. A page shows fingerings only when
// several fingers recur; scattered digits are more likely tuplet numbers or text.
#pragma once

#include "recognition/locate/locmgr.h"

namespace qm {

class CLocMgrFingering : public CLocMgr
{
public:
    explicit CLocMgrFingering(CLocPage* pPage)
        : CLocMgr(pPage, LOCMGR_FINGERING)
    {
    }
    // Removes every item unless at least three of the fingers 1 to 5 occur three times or more.
    void Process() override;
    // Fingerings are evidence only: nothing is inserted.
    void TransferItem(int /*i*/, CPageScoreBuilder& /*builder*/, int /*nCursor*/) override { }
    // Whether an item lies under the rectangle by at least 600 per mille of the item's area.
    bool CoversItem(const CRect& rect) const;
};

} // namespace qm
