// Beaming and unbeaming the staff's selected stems.
#include "score/model/staff.h"

#include "score/model/measure.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tabulaturestemchunk.h"

#include <vector>

namespace qm {

namespace {

// The stems and tablature stems of the staff, bar by bar, event by event, voice slot by slot.
std::vector<CDurationChunk*> StaffBeamStems(const CStaff& staff)
{
    std::vector<CDurationChunk*> stems;
    for (int nBar = 0; nBar < staff.GetMeasureCount(); ++nBar) {
        CMeasure* pMeasure = staff.GetMeasure(nBar);
        std::vector<CVerticalEventChunk*> events;
        if (pMeasure)
            pMeasure->CollectVerticalEvents(events);
        for (CVerticalEventChunk* pEvent : events) {
            for (int v = 0; v < CVerticalEventChunk::VOICE_COUNT; ++v) {
                CDurationChunk* pChunk = pEvent->GetVoice(v);
                if (pChunk
                    && (pChunk->GetTag() == CStemChunk::TAG || pChunk->GetTag() == CTabulatureStemChunk::TAG))
                    stems.push_back(pChunk);
            }
        }
    }
    return stems;
}

} // namespace

void CStaff::BeamSelectedStems(CEditTransaction* pTransaction, int nVoice, bool bGrace)
{
    std::vector<CDurationChunk*> chosen;
    for (CDurationChunk* pStem : StaffBeamStems(*this)) {
        if (pStem->IsSelected() && pStem->GetDurationCode() > 4 && pStem->GetVoice() == nVoice
            && (pStem->GraceKind() != 0) == bGrace)
            chosen.push_back(pStem);
    }
    // A beam of one stem would be taken apart again and stay behind empty.
    if (chosen.size() < 2)
        return;
    CBeamChunkData* pBeam = CBeamChunkData::Create(pTransaction, this);
    if (!pBeam)
        return;
    for (CDurationChunk* pStem : chosen)
        pBeam->Associate(pTransaction, pStem);
    pBeam->RecalcEndPitches(pTransaction);
}

bool CStaff::UnbeamSelectedStems(CEditTransaction* pTransaction)
{
    CBeamChunkData* pCommon = nullptr;
    bool bOneBeam = true;
    bool bAllBeamed = true;
    for (CDurationChunk* pStem : StaffBeamStems(*this)) {
        if (!pStem->IsSelected())
            continue;
        CBeamChunkData* pBeam = pStem->GetBeamData();
        if (!pBeam) {
            bAllBeamed = false;
            continue;
        }
        if (!pCommon)
            pCommon = pBeam;
        else if (pBeam != pCommon)
            bOneBeam = false;
        pBeam->Deassociate(pTransaction, pStem);
    }
    return bOneBeam && bAllBeamed;
}

void CStaff::UnbeamShortBeams(CEditTransaction* pTransaction)
{
    for (CDurationChunk* pStem : StaffBeamStems(*this)) {
        CBeamChunkData* pBeam = pStem->GetBeamData();
        if (pBeam && pBeam->GetStems().size() < 2)
            pBeam->Deassociate(pTransaction, pStem);
    }
}

} // namespace qm
