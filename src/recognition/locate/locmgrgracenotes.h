// The grace notes of a page: each item keeps the one-note stems found for it, whose first head
// gives the note's staff position.
#pragma once

#include "recognition/locate/locmgr.h"

#include <memory>
#include <vector>

namespace qm {

class CLocStem;

struct TLocGraceItem : TLocMgrData
{
    TLocGraceItem();
    ~TLocGraceItem() override;
    // Empty until the grace-note test hands its stem over.
    std::vector<std::unique_ptr<CLocStem>> stems;
};

class CLocMgrGraceNotes : public CLocMgr
{
public:
    // Items here have a layout of their own: the plain record of CLocMgr::Add would be read past.
    void Add(int nStaff, const CRect& rect, int nValue) = delete;
    explicit CLocMgrGraceNotes(CLocPage* pPage)
        : CLocMgr(pPage, LOCMGR_GRACE_NOTES)
    {
    }
    // A new item with no stem yet; null, adding nothing, when an item already overlaps the
    // rectangle by at least half of the smaller area.
    TLocGraceItem* AddUnlessCovered(int nStaff, const CRect& rect);
    TLocGraceItem* AddGraceItem(int nStaff, const CRect& rect) { return AddUnlessCovered(nStaff, rect); }
    int GetItemCount() const { return GetCount(); }
    TLocGraceItem& GetItem(int i) { return ItemAs<TLocGraceItem>(i); }
    const TLocGraceItem& GetItem(int i) const { return ItemAs<TLocGraceItem>(i); }
    void TransferItem(int i, CPageScoreBuilder& builder, int nCursor) override;
};

} // namespace qm
