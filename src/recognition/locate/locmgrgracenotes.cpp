/*
 * Collects grace-note candidates, refusing a rectangle that largely repeats a stored one, so the
 * earlier of two near-duplicates stays.
 */
#include "recognition/locate/locmgrgracenotes.h"

#include "recognition/detect/locstem.h"
#include "recognition/detect/rectfunctions.h"

#include <algorithm>

namespace qm {

CLocMgrGraceNotes::CLocMgrGraceNotes()
    : CLocMgr(LOCMGR_GRACE_NOTES)
{
}

CLocMgrGraceNotes::~CLocMgrGraceNotes() = default;

TLocGraceItem* CLocMgrGraceNotes::AddUnlessCovered(int nStave, const CRect& rect)
{
    const TRectXYWH box { rect.left, rect.top, rect.Width(), rect.Height() };
    const long long area = static_cast<long long>(box.width) * box.height;
    for (const auto& pItem : m_graceItems) {
        const TRectXYWH other { pItem->rect.left, pItem->rect.top, pItem->rect.Width(),
            pItem->rect.Height() };
        // Measuring against the smaller area catches a small box inside a large one: 50 of its 100
        // units shared gives 500, a refusal.
        const long long m = std::min(area, static_cast<long long>(other.width) * other.height);
        if (m != 0 && RectOverlapArea(box, other) * 1000LL / m >= 500)
            return nullptr;
    }
    m_graceItems.push_back(std::make_unique<TLocGraceItem>());
    // Each item has its own allocation, so this pointer survives growth of the vector, but not
    // RemoveAll.
    TLocGraceItem* pItem = m_graceItems.back().get();
    pItem->nStave = nStave;
    pItem->rect = rect;
    Add(nStave, rect, 0);
    return pItem;
}

void CLocMgrGraceNotes::RemoveAll()
{
    m_graceItems.clear();
    CLocMgr::RemoveAll();
}

} // namespace qm
