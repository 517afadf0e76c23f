// The grace-note manager: each item is a located grace note, carrying the one-note stems found
// for it. A new item is refused where an existing one already covers half of the smaller box.
#pragma once

#include "recognition/locate/locmgr.h"

#include <memory>
#include <vector>

namespace qm {

class CLocStem;

struct TLocGraceItem
{
    int nStave = 0;
    CRect rect;
    std::vector<std::unique_ptr<CLocStem>> stems;
};

class CLocMgrGraceNotes : public CLocMgr
{
public:
    CLocMgrGraceNotes();
    ~CLocMgrGraceNotes() override;

    // A new item for the box, or null (nothing added) when an item overlaps it by at least 500
    // per mille of the smaller area.
    TLocGraceItem* AddUnlessCovered(int nStave, const CRect& rect);
    int GetItemCount() const { return int(m_graceItems.size()); }
    TLocGraceItem& GetItem(int i) { return *m_graceItems[std::size_t(i)]; }
    void RemoveAll() override;

private:
    std::vector<std::unique_ptr<TLocGraceItem>> m_graceItems;
};

} // namespace qm
