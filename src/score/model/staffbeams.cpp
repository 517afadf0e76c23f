// Beaming and unbeaming the staff's selected stems, and the other walks over them.
#include "score/model/staff.h"

#include "score/model/measure.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tabulaturestemchunk.h"

#include <algorithm>
#include <vector>

namespace qm {

namespace {

// The stems and tablature stems of the staff, bar by bar, event by event, voice slot by slot.
std::vector<CDurationChunk*> StaffBeamStems(const CStaff& staff)
{
    std::vector<CDurationChunk*> stems;
    for (int nBar = 0; nBar < staff.GetMeasureCount(); ++nBar) {
        CMeasure* pMeasure = staff.GetMeasure(nBar);
        // A new list for each bar: with no measure there it stays empty, and the bar adds no
        // stems.
        std::vector<CVerticalEventChunk*> events;
        if (pMeasure)
            pMeasure->CollectVerticalEvents(events);
        for (CVerticalEventChunk* pEvent : events) {
            for (int v = 0; v < CVerticalEventChunk::VOICE_COUNT; ++v) {
                CDurationChunk* pChunk = pEvent->GetVoice(v);
                // Rests sit in the same voice slots, so the tag test is what keeps them out.
                // ApplyToSelectedStems takes rests too and therefore walks the slots itself.
                if (pChunk
                    && (pChunk->GetTag() == CStemChunk::TAG || pChunk->GetTag() == CTabulatureStemChunk::TAG))
                    stems.push_back(pChunk);
            }
        }
    }
    return stems;
}

// The vertical events of the staff in bar order.
std::vector<CVerticalEventChunk*> StaffBeamEvents(const CStaff& staff)
{
    std::vector<CVerticalEventChunk*> events;
    for (int nBar = 0; nBar < staff.GetMeasureCount(); ++nBar)
        if (CMeasure* pMeasure = staff.GetMeasure(nBar))
            pMeasure->CollectVerticalEvents(events);
    return events;
}

// The selected stems of the event in voice-slot order.
std::vector<CStemChunk*> StaffBeamSelectedStemsOf(const CVerticalEventChunk& event)
{
    std::vector<CStemChunk*> stems;
    for (int v = 0; v < CVerticalEventChunk::VOICE_COUNT; ++v)
        if (auto* pStem = dynamic_cast<CStemChunk*>(event.GetVoice(v)); pStem && pStem->IsSelected())
            stems.push_back(pStem);
    return stems;
}

} // namespace

// The stems are chosen before the beam is made: a beam over fewer than two stems would stay behind
// empty once taken apart, so none is made then.
void CStaff::BeamSelectedStems(CEditTransaction* pTransaction, int nVoice, bool bGrace)
{
    std::vector<CDurationChunk*> chosen;
    for (CDurationChunk* pStem : StaffBeamStems(*this)) {
        // Codes up to 4 are passed over, and grace stems are kept apart from normal ones. With
        // nVoice 1 and bGrace false, a selected stem of voice 1 with code 8 and grace kind 0 is
        // chosen; the same stem with code 4, or with a nonzero grace kind, is not.
        if (pStem->IsSelected() && pStem->GetDurationCode() > 4 && pStem->GetVoice() == nVoice
            && (pStem->GraceKind() != 0) == bGrace)
            chosen.push_back(pStem);
    }
    CBeamChunkData::CreateOver(pTransaction, this, chosen);
}

// True when the selected stems all had a beam and it was the same one. Both flags start out true,
// so an empty selection gives true as well. The result does not hold back the edit: stems of
// different beams are released too.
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
        // The first beam met becomes the reference. It serves for comparing pointers and is not
        // dereferenced, so it does not matter here what Deassociate leaves of that beam.
        if (!pCommon)
            pCommon = pBeam;
        else if (pBeam != pCommon)
            bOneBeam = false;
        pBeam->Deassociate(pTransaction, pStem);
    }
    return bOneBeam && bAllBeamed;
}

// The beam's stem count is read again at each stem. A beam over one stem is released from it,
// while a beam over two passes the test at both stems and stays.
void CStaff::UnbeamShortBeams(CEditTransaction* pTransaction)
{
    for (CDurationChunk* pStem : StaffBeamStems(*this)) {
        CBeamChunkData* pBeam = pStem->GetBeamData();
        if (pBeam && pBeam->GetStems().size() < 2)
            pBeam->Deassociate(pTransaction, pStem);
    }
}

// Returns how many selected stems, tablature stems and rests were handed to the operation, whether
// or not it changed them; 0 for an empty operation or selection.
int CStaff::ApplyToSelectedStems(CEditTransaction* pTransaction, const SelectedStemOperation& operation)
{
    if (!operation)
        return 0;
    // Collected first: the operation may change the events it walks.
    std::vector<CDurationChunk*> chosen;
    for (CVerticalEventChunk* pEvent : StaffBeamEvents(*this))
        for (int v = 0; v < CVerticalEventChunk::VOICE_COUNT; ++v) {
            CDurationChunk* pChunk = pEvent->GetVoice(v);
            const DWORD tag = pChunk ? pChunk->GetTag() : 0;
            if (pChunk && pChunk->IsSelected()
                && (tag == CStemChunk::TAG || tag == CTabulatureStemChunk::TAG || tag == CRestChunk::TAG))
                chosen.push_back(pChunk);
        }
    for (CDurationChunk* pChunk : chosen)
        operation(*pChunk, pTransaction);
    return int(chosen.size());
}

// Within each vertical event, joins the selected stems that have the first one's duration code
// into that first stem, in voice-slot order. Stems with another code stay as they are. True when
// at least one stem was joined.
bool CStaff::ChangeSelectedNoteHeads(CEditTransaction* pTransaction)
{
    bool bJoined = false;
    for (CVerticalEventChunk* pEvent : StaffBeamEvents(*this)) {
        const std::vector<CStemChunk*> stems = StaffBeamSelectedStemsOf(*pEvent);
        if (stems.size() < 2)
            continue;
        CStemChunk* pTarget = stems.front();
        int nDots = pTarget->GetDots();
        std::vector<CStemChunk*> emptied;
        for (std::size_t i = 1; i < stems.size(); ++i) {
            CStemChunk* pStem = stems[i];
            if (pStem->GetDurationCode() != pTarget->GetDurationCode())
                continue;
            // The joined stem gets the largest dot count of those taking part: a target with 0
            // dots joined by stems with 1 and 2 ends with 2.
            nDots = std::max(nDots, pStem->GetDots());
            // The loop runs over a copy because moving a note takes it out of the list being
            // walked. A note whose code the target already has is not moved and goes with its stem
            // below, so the target gets no duplicate.
            for (CNoteChunk* pNote : std::vector<CNoteChunk*>(pStem->GetNotes()))
                if (!pTarget->FindNoteByCode(pNote->GetCode()))
                    pNote->MoveToStem(pTransaction, pTarget);
            emptied.push_back(pStem);
        }
        if (emptied.empty())
            continue;
        bJoined = true;
        if (nDots != pTarget->GetDots())
            pTarget->ChangeDots(pTransaction, nDots, false);
        // Deleted last, once the notes to keep have moved to the target.
        for (CStemChunk* pStem : emptied)
            pStem->Delete(pTransaction);
    }
    return bJoined;
}

} // namespace qm
