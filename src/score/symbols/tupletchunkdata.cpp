#include "score/symbols/tupletchunkdata.h"

#include "score/symbols/durationchunk.h"

#include <algorithm>

namespace qm {

CTupletChunkData::CTupletChunkData(int nActualCount, int nNormalCount)
    : m_nActualCount(nActualCount)
    , m_nNormalCount(nNormalCount)
{
}

CTupletChunkData::~CTupletChunkData()
{
    std::vector<CDurationChunk*> members;
    members.swap(m_members);
    for (CDurationChunk* pMember : members) {
        auto& tuplets = pMember->m_tuplets;
        tuplets.erase(std::remove(tuplets.begin(), tuplets.end(), this), tuplets.end());
    }
}

void CTupletChunkData::SetData(int nActualCount, int nNormalCount)
{
    m_nActualCount = nActualCount;
    m_nNormalCount = nNormalCount;
}

void CTupletChunkData::AddMember(CDurationChunk* pChunk)
{
    if (std::find(m_members.begin(), m_members.end(), pChunk) == m_members.end())
        m_members.push_back(pChunk);
}

void CTupletChunkData::ForgetMember(CDurationChunk* pChunk)
{
    m_members.erase(std::remove(m_members.begin(), m_members.end(), pChunk), m_members.end());
}

} // namespace qm
