// CSelectionSet: what a selection gathers for a command: the selected chunks and the measures
// selected as a whole. The score view shows and hides it; the model only fills it.
#pragma once

#include <vector>

namespace qm {

class CChunk;
class CMeasure;

class CSelectionSet
{
public:
    void Add(CChunk* pChunk) { m_chunks.push_back(pChunk); }
    void AddMeasure(CMeasure* pMeasure) { m_measures.push_back(pMeasure); }
    const std::vector<CChunk*>& GetChunks() const { return m_chunks; }
    const std::vector<CMeasure*>& GetMeasures() const { return m_measures; }

private:
    std::vector<CChunk*> m_chunks;
    std::vector<CMeasure*> m_measures;
};

} // namespace qm
