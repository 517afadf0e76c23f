// CNoteAreaCollector: the note areas of a page, the head boxes of every stem of its created
// staves. The free-symbol locator's full run drops the candidates they explain: a candidate that
// is mostly part of a located note head is the head, not a symbol of its own.
#pragma once

#include "framework/core/rect.h"

#include <vector>

namespace qm {

class CLocPage;

class CNoteAreaCollector
{
public:
    // A note area covering more than this share (per mille of the smaller of the two areas) of a
    // candidate explains it.
    static constexpr int kCoverPerMille = 399;

    // Collects the areas of the staves 0 up to the first empty slot, stem by stem, head by head.
    explicit CNoteAreaCollector(const CLocPage& page);

    const std::vector<TRectXYWH>& GetAreas() const { return m_areas; }
    // Whether some note area covers the box for more than kCoverPerMille of the smaller area; a
    // box or an area without extent covers nothing.
    bool Explains(const TRectXYWH& box) const;

private:
    std::vector<TRectXYWH> m_areas;
};

} // namespace qm
