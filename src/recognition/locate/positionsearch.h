// The head finder beside a stem of the location passes: given the stem and the staff positions
// along it, it proposes note heads. Until the location passes provide it, it proposes nothing.
#pragma once

#include "recognition/detect/locnote.h"

#include "framework/core/shortrect.h"

namespace qm {

class CLocPage;
struct TLocStaveParams;

class TPositionSearch
{
public:
    static constexpr int kMaxPositions = 100;
    static constexpr int kMaxHeads = 56;

    TPositionSearch(const TRectXYWH& stem, CLocPage* pPage, const TLocStaveParams& params);

    // A staff position code with the centre row of its slot; nothing beyond kMaxPositions.
    void AddPosition(int nCode, int nRow);
    void Run();
    int GetHeadCount() const { return m_nHeads; }
    // Head k: its rectangle, left-of-stem flag and staff position code.
    const TLocNote& GetHead(int k) const;
    int GetPositionCount() const { return m_nPositions; }

private:
    TRectXYWH m_stem;
    CLocPage* m_pPage;
    const TLocStaveParams& m_params;
    int m_anCodes[kMaxPositions] = {};
    int m_anRows[kMaxPositions] = {};
    int m_nPositions = 0;
    TLocNote m_aHeads[kMaxHeads];
    int m_nHeads = 0;
};

} // namespace qm
