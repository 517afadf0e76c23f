/*
 * Gathers the boxes of the page's note heads once, at construction, and then tells whether one of
 * them covers a candidate.
 */
#include "recognition/locate/noteareacollector.h"

#include "recognition/detect/locstave.h"
#include "recognition/detect/locstem.h"
#include "recognition/detect/rectfunctions.h"
#include "recognition/locate/locpage.h"

#include <algorithm>

namespace qm {

CNoteAreaCollector::CNoteAreaCollector(const CLocPage& page)
{
    for (int n = 0; n < page.GetStaveCount(); ++n) {
        CLocStave& stave = *page.GetStave(n);
        for (int k = 0; k < stave.GetStemCount(); ++k) {
            const CLocStem& stem = stave.GetStem(k);
            for (int h = 0; h < stem.GetNoteCount(); ++h)
                m_areas.push_back(CRectToXYWH(stem.GetNote(h).head));
        }
    }
}

bool CNoteAreaCollector::Explains(const TRectXYWH& box) const
{
    for (const TRectXYWH& area : m_areas) {
        const long long smaller
            = std::min((long long)box.width * box.height, (long long)area.width * area.height);
        // The 64-bit product avoids overflow on large boxes. If the smaller area is 100, an
        // overlap of 40 gives 400 and passes the limit of 399, while 39 gives 390.
        if (smaller > 0 && (long long)RectOverlapArea(box, area) * 1000 / smaller > kCoverPerMille)
            return true;
    }
    return false;
}

} // namespace qm
