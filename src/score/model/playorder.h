// CPlayOrder: the order in which a part's bar columns play, with repeats and jumps unfolded: a list
// of bar-column indexes. The score fills it; until the score unfolds repeats nobody builds one.
#pragma once

#include <vector>

namespace qm {

class CPlayOrder
{
public:
    const std::vector<int>& GetEntries() const { return m_entries; }
    void Append(int nBarColumn) { m_entries.push_back(nBarColumn); }

private:
    std::vector<int> m_entries;
};

} // namespace qm
