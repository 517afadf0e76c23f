#include "recognition/locate/locmgr.h"

#include "recognition/detect/locexc.h"
#include "recognition/locate/pagescorebuilder.h"

namespace qm {

const TLocMgrData& CLocMgr::GetAt(int i) const
{
    if (i < 0 || i >= GetCount())
        throw CLocExc_BadNum(i);
    return m_items[std::size_t(i)];
}

void CLocMgr::RemoveAt(int i)
{
    if (i < 0 || i >= GetCount())
        throw CLocExc_BadNum(i);
    m_items.erase(m_items.begin() + i);
}

int CLocMgr::FindMeeting(const CRect& rect) const
{
    for (int i = 0; i < GetCount(); ++i) {
        if (RectsMeet(rect, m_items[std::size_t(i)].rect))
            return i;
    }
    return -1;
}

void CLocMgr::TransferToScore(CPageScoreBuilder& builder, int nPart)
{
    builder.TransferLocated(m_nKind, nPart);
}

} // namespace qm
