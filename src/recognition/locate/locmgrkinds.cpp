/*
 * Hands stored items to the score builder, one TransferItem call per item, with the cursor passed
 * through and the item's value turned into the builder's arguments. Clefs also supply the
 * rectangles that hide their ink, trills answer overlap queries, and long pedals depend on
 * AddWithList, which stores the richer record that their transfer reads back.
 */
#include "recognition/locate/locmgrkinds.h"

#include "recognition/detect/rectfunctions.h"
#include "recognition/locate/pagescorebuilder.h"

#include <memory>

namespace qm {

void CLocMgrClef::TransferItem(int i, CPageScoreBuilder& builder, int nCursor)
{
    const TLocMgrData& item = GetAt(i);
    builder.AddClef(nCursor, item.rect, item.nValue);
}

void CLocMgrClef::AddRectsTo(std::vector<CRect>& mask) const
{
    for (int i = 0; i < GetCount(); ++i) {
        const TLocMgrData& item = GetAt(i);
        CRect rect = item.rect;
        // As a signed byte, a code with the kChange bit is negative and fails the test, so clef
        // changes keep their located box. For example, 0x01 and 0x11 are enlarged but 0x81 (-127)
        // is not; a box 60 high gains 10 rows above and 10 below.
        const signed char code = static_cast<signed char>(item.nValue);
        if (code >= 0 && (code & 0x0F) == 1) {
            const int grow = rect.Height() / 6;
            rect.top -= grow;
            rect.bottom += grow;
        }
        mask.push_back(rect);
    }
}

void CLocMgrJumps::TransferItem(int i, CPageScoreBuilder& builder, int nCursor)
{
    const TLocMgrData& item = GetAt(i);
    // Only the low byte selects the sign, and an item with any other code inserts nothing.
    switch (static_cast<BYTE>(item.nValue)) {
    case 'S':
        builder.AddJump(nCursor, item.rect, 6);
        break;
    case 'C':
        builder.AddJump(nCursor, item.rect, 8);
        break;
    default:
        break;
    }
}

void CLocMgrMultiMeasureRests::TransferItem(int i, CPageScoreBuilder& builder, int nCursor)
{
    TLocMgrData& item = GetAt(i);
    CRect rect = item.rect;
    builder.AddMultiMeasureRest(nCursor, rect, item.nValue);
}

void CLocMgrMeasureRepeat::TransferItem(int i, CPageScoreBuilder& builder, int nCursor)
{
    const TLocMgrData& item = GetAt(i);
    builder.AddMeasureRepeat(nCursor, item.rect, static_cast<BYTE>(item.nValue) != 0);
}

bool CLocMgrTrill::OverlapsItem(const CRect& rect) const
{
    const TRectXYWH box = CRectToXYWH(rect);
    for (int i = 0; i < GetCount(); ++i) {
        // One shared pixel is enough; boxes that merely touch have no common area and do not
        // count.
        if (RectOverlapArea(box, CRectToXYWH(GetAt(i).rect)) > 0)
            return true;
    }
    return false;
}

void CLocMgrTrill::TransferItem(int i, CPageScoreBuilder& builder, int nCursor)
{
    builder.AddTrill(nCursor, GetAt(i).rect);
}

void CLocMgr::AddWithList(int nStaff, const CRect& rect, const std::vector<int>& list)
{
    auto pItem = std::make_unique<TLocMgrListData>();
    pItem->nStaff = nStaff;
    pItem->rect = rect;
    pItem->list = list;
    Append(std::move(pItem));
}

void CLocMgrLongPedal::TransferItem(int i, CPageScoreBuilder& builder, int nCursor)
{
    builder.AddLongPedal(nCursor, GetAt(i).rect, GetList(i));
}

} // namespace qm
