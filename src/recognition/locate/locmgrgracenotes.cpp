#include "recognition/locate/locmgrgracenotes.h"

#include "recognition/detect/locstem.h"
#include "recognition/detect/rectfunctions.h"
#include "recognition/locate/pagescorebuilder.h"

#include <algorithm>

namespace qm {

TLocGraceItem::TLocGraceItem() = default;
TLocGraceItem::~TLocGraceItem() = default;

TLocGraceItem* CLocMgrGraceNotes::AddUnlessCovered(int nStaff, const CRect& rect)
{
    const TRectXYWH box = CRectToXYWH(rect);
    const long long area = (long long)box.width * box.height;
    for (int i = 0; i < GetCount(); ++i) {
        const TRectXYWH other = CRectToXYWH(GetAt(i).rect);
        const long long m = std::min(area, (long long)other.width * other.height);
        if (m != 0 && (long long)RectOverlapArea(box, other) * 1000 / m >= 500)
            return nullptr;
    }
    auto pItem = std::make_unique<TLocGraceItem>();
    pItem->nStaff = nStaff;
    pItem->rect = rect;
    TLocGraceItem* pAdded = pItem.get();
    Append(std::move(pItem));
    return pAdded;
}

void CLocMgrGraceNotes::TransferItem(int i, CPageScoreBuilder& builder, int nCursor)
{
    const TLocGraceItem& item = GetItem(i);
    // Without a head there is no pitch to give the note.
    if (item.stems.empty() || !item.stems[0] || item.stems[0]->GetNoteCount() == 0)
        return;
    builder.AddGraceNote(nCursor, item.rect.left, item.stems[0]->GetNote(0).nPosition);
}

} // namespace qm
