// Editing operations of a measure: layout values and visibility, clearing and deleting content,
// splitting, merging and moving content, handing key and clef over, deleting and pasting the
// measure, ordering voices and evening out tempo and velocity values.
#include "score/model/measure.h"

#include "editing/edittransaction.h"
#include "midi/model/midimeasure.h"
#include "score/model/measurechunk.h"
#include "score/model/staff.h"
#include "score/model/verticaleventchunk.h"

#include <vector>

namespace qm {

namespace {

void MeasureOrderEventVoices(CMeasure& measure, CEditTransaction* pTransaction, bool bGracesOnly)
{
    if (!bGracesOnly) {
        const std::vector<CMeasureChunk*> chunks = measure.GetChunks();
        for (CMeasureChunk* pChunk : chunks) {
            auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk);
            if (pEvent && !pEvent->IsGrace() && measure.HoldsChunk(pEvent))
                pEvent->ReorderVoices(pTransaction, false);
        }
    }
    const std::vector<CMeasureChunk*> chunks = measure.GetChunks();
    for (auto it = chunks.rbegin(); it != chunks.rend(); ++it) {
        auto* pEvent = dynamic_cast<CVerticalEventChunk*>(*it);
        if (pEvent && pEvent->IsGrace() && measure.HoldsChunk(pEvent))
            pEvent->ReorderVoices(pTransaction, false);
    }
}

void MeasureRetimeAfterReorder(CMeasure& measure)
{
    measure.RecalcColumnTimes();
    if (CMidiMeasure* pMidiMeasure = measure.GetMidiMeasure())
        pMidiMeasure->Invalidate(true);
}

} // namespace

void CMeasure::ReorderVoices(
    CMeasure* pMeasure, CEditTransaction* pTransaction, bool bGracesOnly, bool bNoNeighbours)
{
    if (!pMeasure || pMeasure->IsOnTablature())
        return;
    if (bGracesOnly || bNoNeighbours) {
        MeasureOrderEventVoices(*pMeasure, pTransaction, bGracesOnly);
        MeasureRetimeAfterReorder(*pMeasure);
        return;
    }
    // The walk over the rest of the staff runs as a loop: forwards every measure orders its main
    // and grace events; backwards each measure's predecessor orders its grace events again (they
    // lean on the events that follow them) before both re-time, as a recursion through the
    // following measures would unwind.
    std::vector<CMeasure*> chain;
    for (CMeasure* pAt = pMeasure; pAt; pAt = pAt->GetNext()) {
        chain.push_back(pAt);
        MeasureOrderEventVoices(*pAt, pTransaction, false);
    }
    for (std::size_t i = chain.size(); i-- > 0;) {
        if (CMeasure* pPrev = i > 0 ? chain[i - 1] : chain[0]->GetPrev()) {
            MeasureOrderEventVoices(*pPrev, pTransaction, true);
            MeasureRetimeAfterReorder(*pPrev);
        }
        MeasureRetimeAfterReorder(*chain[i]);
    }
}

} // namespace qm
