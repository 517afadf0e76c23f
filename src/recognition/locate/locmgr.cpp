#include "recognition/locate/locmgr.h"

#include "recognition/detect/locexc.h"
#include "recognition/detect/rectfunctions.h"
#include "recognition/locate/pagescorebuilder.h"

#include <algorithm>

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

int CLocMgr::MaxOverlap(const TRectXYWH& rect) const
{
    int nMax = 0;
    for (const TLocMgrData& item : m_items) {
        const TRectXYWH box { item.rect.left, item.rect.top, item.rect.Width(), item.rect.Height() };
        nMax = std::max(nMax, RectOverlapArea(rect, box));
    }
    return nMax;
}

void CLocMgrBeam::OnStemInserted(int nStave, int nStem, bool bLowerOnly)
{
    for (TLocBeam& beam : m_beams) {
        for (int k = 0; k < beam.m_nStems; ++k) {
            TLocBeamStem& entry = beam.m_aStems[k];
            if (entry.nStave != nStave || entry.nStem < nStem)
                continue;
            if (entry.nStem == nStem && bLowerOnly && entry.nLowerEnd != 1)
                continue;
            ++entry.nStem;
        }
    }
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
