// CTupletChunkData: a tuplet: its member duration chunks play actual-count notes in the time of
// normal-count notes. This build holds the ratio and the members, which the durations of its
// members use; the spanner record ('tup-'), its anchors and placement come with the tuplet work.
#pragma once

#include <vector>

namespace qm {

class CDurationChunk;

class CTupletChunkData
{
public:
    // A new tuplet is 3:2.
    CTupletChunkData(int nActualCount = 3, int nNormalCount = 2);
    // Leaves every member's tuplet list.
    ~CTupletChunkData();
    CTupletChunkData(const CTupletChunkData&) = delete;
    CTupletChunkData& operator=(const CTupletChunkData&) = delete;

    int GetActualCount() const { return m_nActualCount; }
    int GetNormalCount() const { return m_nNormalCount; }
    void SetData(int nActualCount, int nNormalCount);

    const std::vector<CDurationChunk*>& GetMembers() const { return m_members; }

private:
    friend class CDurationChunk;
    // Kept by CDurationChunk::AddTuplet and RemoveTuplet.
    void AddMember(CDurationChunk* pChunk);
    void ForgetMember(CDurationChunk* pChunk);

    int m_nActualCount;
    int m_nNormalCount;
    std::vector<CDurationChunk*> m_members;
};

} // namespace qm
