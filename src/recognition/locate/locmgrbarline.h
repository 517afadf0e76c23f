// The barline location manager: the barlines located on a page, per staff, in the order they
// were handed over. Only collecting them is built so far; ordering them and handing them to the
// page score come with symbol location.
#pragma once

#include "framework/core/rect.h"

#include <vector>

namespace qm {

struct TLocBarline
{
    int nStaff;
    CRect rect;
    int nFlag1;
    int nFlag2;
};

class CLocMgrBarline
{
public:
    void Add(int nStaff, const CRect& rect, int nFlag1, int nFlag2)
    {
        m_items.push_back({ nStaff, rect, nFlag1, nFlag2 });
    }
    int GetCount() const { return int(m_items.size()); }
    const TLocBarline& GetAt(int i) const { return m_items[std::size_t(i)]; }
    void RemoveAll() { m_items.clear(); }

private:
    std::vector<TLocBarline> m_items;
};

} // namespace qm
