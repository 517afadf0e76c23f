// The grace notes of a page: each item keeps a copy of the small stem it was found as, whose
// first head gives the note's staff position.
#pragma once

#include "recognition/locate/locmgr.h"

#include <memory>

namespace qm {

class CLocStem;

struct TLocGraceNote : TLocMgrData
{
    TLocGraceNote();
    ~TLocGraceNote() override;
    // Null until the grace-note test hands its stem over.
    std::unique_ptr<CLocStem> pStem;
};

class CLocMgrGraceNotes : public CLocMgr
{
public:
    explicit CLocMgrGraceNotes(CLocPage* pPage)
        : CLocMgr(pPage, LOCMGR_GRACE_NOTES)
    {
    }
    // A new item with no stem yet; null, adding nothing, when an item already overlaps the
    // rectangle by at least half of the smaller area.
    TLocGraceNote* AddUnlessCovered(int nStaff, const CRect& rect);
    TLocGraceNote& GetGraceNote(int i) { return ItemAs<TLocGraceNote>(i); }
    void TransferItem(int i, CPageScoreBuilder& builder, int nCursor) override;
};

} // namespace qm
