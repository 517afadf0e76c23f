// Passes a measure runs over its vertical events or its chunks of one tag, its share of
// selection handling and counting, and what it adds to page layout and drawing.
#include "score/model/measure.h"

#include "score/model/measurechunk.h"
#include "score/model/verticaleventchunk.h"

#include <algorithm>

namespace qm {

void CMeasure::UpdateVerseCount()
{
    int nCount = 0;
    for (CMeasureChunk* pChunk : m_chunks) {
        if (const auto* pEvent = dynamic_cast<const CVerticalEventChunk*>(pChunk))
            nCount = std::max(nCount, int(pEvent->GetLyrics().size()));
    }
    m_nVerseCount = nCount;
}

} // namespace qm
