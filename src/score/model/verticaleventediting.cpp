// Editing a vertical event as a whole: deleting voices, pasting and merging events, the order of
// its voices and its lyric lines.
#include "score/model/verticaleventchunk.h"

#include "editing/durationchunkoperations.h"
#include "editing/edittransaction.h"
#include "editing/noteoperations.h"
#include "editing/pasteassociationsmap.h"
#include "editing/verticaleventoperations.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "layout/tabfretassignment.h"
#include "layout/zavstaff.h"
#include "score/model/longchunkdata.h"
#include "score/model/measure.h"
#include "score/model/score.h"
#include "score/model/textstylemgr.h"
#include "score/model/voiceorderer.h"
#include "score/symbols/arpeggiochunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tabulaturestemchunk.h"
#include "score/symbols/tiechunk.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace qm {

namespace {

// Gives a snapshot of the filled slots in slot order. The loops below delete voices, move them to
// other events or change their slots, so they walk this copy and not m_voices. The slot number is
// lost: code that needs it walks the slots itself.
std::vector<CDurationChunk*> VertEditVoices(const CVerticalEventChunk& event)
{
    std::vector<CDurationChunk*> voices;
    for (int k = 0; k < CVerticalEventChunk::VOICE_COUNT; ++k) {
        if (CDurationChunk* pVoice = event.GetVoice(k))
            voices.push_back(pVoice);
    }
    return voices;
}

bool VertEditIsDownStem(const CDurationChunk* pChunk)
{
    const auto* pStem = dynamic_cast<const CStemChunk*>(pChunk);
    return pStem && pStem->IsStemDown();
}

const CScoreObject* VertEditBeamOf(const CDurationChunk* pChunk)
{
    const auto* pStem = dynamic_cast<const CStemChunk*>(pChunk);
    return pStem ? pStem->GetBeam() : nullptr;
}

// Says whether the target already holds a member of the chunk's beam. Merging uses it to keep two
// members of one beam out of the same event.
bool VertEditSharesBeamWith(const CDurationChunk* pChunk, const CVerticalEventChunk& target)
{
    const CScoreObject* pBeam = VertEditBeamOf(pChunk);
    // Without this test two unbeamed chunks would seem to share a beam, since both give null.
    if (!pBeam)
        return false;
    for (const CDurationChunk* pOther : VertEditVoices(target)) {
        if (VertEditBeamOf(pOther) == pBeam)
            return true;
    }
    return false;
}

// A tie on either side of one note is enough; rests and other chunks that are no CStemChunk count
// as untied.
bool VertEditHasTiedNote(const CDurationChunk* pChunk)
{
    const auto* pStem = dynamic_cast<const CStemChunk*>(pChunk);
    if (!pStem)
        return false;
    for (const CNoteChunk* pNote : pStem->GetNotes()) {
        if (pNote->GetTie(CNoteChunk::LINK_INCOMING) || pNote->GetTie(CNoteChunk::LINK_OUTGOING))
            return true;
    }
    return false;
}

// The ties a stem starts take the stem's voice (a tie without voice keeps none).
void VertEditTiesFollowVoices(const CVerticalEventChunk& event, CEditTransaction* pTransaction)
{
    for (CDurationChunk* pVoice : VertEditVoices(event)) {
        const auto* pStem = dynamic_cast<const CStemChunk*>(pVoice);
        if (!pStem)
            continue;
        for (CNoteChunk* pNote : pStem->GetNotes()) {
            // The outgoing side alone is looked at: an incoming tie is started by another stem and
            // takes its voice from there.
            CTieChunkData* pTie = pNote->GetTie(CNoteChunk::LINK_OUTGOING);
            if (pTie && pTie->GetVoice() != -1 && pTie->GetVoice() != pStem->GetVoice())
                pTie->ChangeVoice(pTransaction, pStem->GetVoice());
        }
    }
}

// A beam whose voice is not its stem's has every member put into the stem's voice slot.
void VertEditBeamFollowsStem(CDurationChunk* pVoice, CEditTransaction* pTransaction)
{
    auto* pBeam = dynamic_cast<CLongChunkData*>(const_cast<CScoreObject*>(VertEditBeamOf(pVoice)));
    const int nVoice = pVoice->GetVoice();
    if (!pBeam || pBeam->GetVoice() == nVoice)
        return;
    // The members are gathered before the first change, so the loop doesn't depend on the beam
    // while its chunks change slots. They usually lie in other events, so a call for one event
    // also alters its neighbours.
    std::vector<CChunk*> members;
    pBeam->CollectMembers(members);
    for (CChunk* pMember : members) {
        auto* pChunk = dynamic_cast<CDurationChunk*>(pMember);
        CVerticalEventChunk* pEvent = pChunk ? pChunk->GetVerticalEvent() : nullptr;
        if (!pEvent || pChunk->GetVoice() == nVoice)
            continue;
        // While a transaction records, the change must go through it as an operation to be part of
        // the edit; with no transaction, or one that is not recording, the slot is changed in
        // place.
        if (pTransaction && pTransaction->IsRecording())
            pTransaction->Execute(std::make_unique<COpDurationChunkVoice>(pChunk, nVoice));
        else
            pChunk->ChangeVoiceDirect(nVoice);
    }
}

} // namespace

// Selected stems and rests are transposed; a voice of another kind, such as a tablature stem, is
// left as it is even when selected.
void CVerticalEventChunk::ShiftSelectedVoices(CEditTransaction* pTransaction, int nSteps, int nStaffShift)
{
    for (CDurationChunk* pVoice : VertEditVoices(*this)) {
        if (!pVoice->IsSelected())
            continue;
        if (auto* pStem = dynamic_cast<CStemChunk*>(pVoice))
            pStem->Transpose(pTransaction, nSteps, nStaffShift);
        else if (auto* pRest = dynamic_cast<CRestChunk*>(pVoice))
            pRest->Transpose(pTransaction, nSteps, nStaffShift);
    }
}

void CVerticalEventChunk::ChangeSelectedStems(CEditTransaction* pTransaction, int nType, bool bAbove)
{
    for (CDurationChunk* pVoice : VertEditVoices(*this)) {
        if (auto* pStem = dynamic_cast<CStemChunk*>(pVoice); pStem && pStem->IsSelected())
            pStem->SetArticulationByType(pTransaction, nType, bAbove);
    }
}

// Clears more than articulations: the ties on both sides of the selected stems' notes are deleted
// too, so notes in neighbouring events can lose a tie.
void CVerticalEventChunk::ClearSelectedArticulations(CEditTransaction* pTransaction)
{
    for (CDurationChunk* pVoice : VertEditVoices(*this)) {
        auto* pStem = dynamic_cast<CStemChunk*>(pVoice);
        if (!pStem || !pStem->IsSelected())
            continue;
        if (pStem->GetArticulations() != TArticulations())
            pStem->ChangeArticulation(pTransaction, TArticulations());
        // Ties are listed first, without repeats, and deleted afterwards. A tie met from two notes
        // is thus deleted once, and no deletion happens while the notes' links are still being
        // read.
        std::vector<CTieChunkData*> ties;
        for (const CNoteChunk* pNote : pStem->GetNotes()) {
            for (int nSide : { int(CNoteChunk::LINK_INCOMING), int(CNoteChunk::LINK_OUTGOING) }) {
                CTieChunkData* pTie = pNote->GetTie(nSide);
                if (pTie && std::find(ties.begin(), ties.end(), pTie) == ties.end())
                    ties.push_back(pTie);
            }
        }
        for (CTieChunkData* pTie : ties)
            pTie->Delete(pTransaction, 0);
    }
}

namespace {

// The stem must agree with the model's stem in voice, duration code, dots and being beamed or not,
// and must hold a note of the model's code. A model without a stem matches nothing.
bool VertEditStemMatchesModel(const CStemChunk& stem, const CNoteChunk& model)
{
    const CStemChunk* pModelStem = model.GetStem();
    if (!pModelStem || stem.GetVoice() != pModelStem->GetVoice()
        || stem.GetDurationCode() != pModelStem->GetDurationCode() || stem.GetDots() != pModelStem->GetDots()
        || stem.IsBeamed() != pModelStem->IsBeamed())
        return false;
    return stem.FindNoteByCode(model.GetCode()) != nullptr;
}

void VertEditSetHeadShapes(CStemChunk& stem, CEditTransaction* pTransaction, int nShape)
{
    // Held by value so that the changes below can't disturb the loop; notes that already have the
    // shape record no operation.
    const std::vector<CNoteChunk*> notes = stem.GetNotes();
    for (CNoteChunk* pNote : notes) {
        if (pNote->GetHeadShape() != nShape)
            pNote->ChangeParam4(pTransaction, nShape);
    }
}

} // namespace

// With no model, the notes of all the event's stems get the shape. With one, a stem must match it,
// but then all its notes are changed, not just the one that matched.
void CVerticalEventChunk::ApplyToNotesOfStems(
    CEditTransaction* pTransaction, const CNoteChunk* pModel, int nShape)
{
    for (CDurationChunk* pVoice : VertEditVoices(*this)) {
        auto* pStem = dynamic_cast<CStemChunk*>(pVoice);
        if (pStem && (!pModel || VertEditStemMatchesModel(*pStem, *pModel)))
            VertEditSetHeadShapes(*pStem, pTransaction, nShape);
    }
}

void CVerticalEventChunk::ApplyToNotesOfSelectedStems(CEditTransaction* pTransaction, int nShape)
{
    for (CDurationChunk* pVoice : VertEditVoices(*this)) {
        if (auto* pStem = dynamic_cast<CStemChunk*>(pVoice); pStem && pStem->IsSelected())
            VertEditSetHeadShapes(*pStem, pTransaction, nShape);
    }
}

void CVerticalEventChunk::RefreshStems(CEditTransaction* pTransaction)
{
    for (CDurationChunk* pVoice : VertEditVoices(*this)) {
        if (dynamic_cast<CStemChunk*>(pVoice))
            pVoice->CheckNotes(pTransaction);
    }
}

void CVerticalEventChunk::RefreshNotes()
{
    for (CDurationChunk* pVoice : VertEditVoices(*this))
        pVoice->RefreshFromEvent();
}

std::unique_ptr<CVoicesStruct> CVerticalEventChunk::GetVoicesInfo() const
{
    auto pInfo = std::make_unique<CVoicesStruct>();
    pInfo->Init(this, nullptr);
    // A shift of 0 keeps the plain ranks, in which empty slots sort first with an end of -1. Two
    // voices ending at 480 and 960 beside two empty slots get ranks 2 and 3.
    pInfo->RankEndTimes(0);
    return pInfo;
}

// Measures from the point to the centre of each note's recognition rectangle. Returns null when no
// note has one set, and then leaves *pnDistance untouched, so the caller must test the result
// before reading it.
CNoteChunk* CVerticalEventChunk::FindNearestNote(int x, int y, std::int64_t* pnDistance) const
{
    CNoteChunk* pBest = nullptr;
    std::int64_t nBest = 0;
    for (CDurationChunk* pVoice : VertEditVoices(*this)) {
        const auto* pStem = dynamic_cast<const CStemChunk*>(pVoice);
        for (CNoteChunk* pNote : pStem ? pStem->GetNotes() : std::vector<CNoteChunk*>()) {
            const TRecogRect& recog = pNote->GetRecogRect();
            if (!recog.IsSet())
                continue;
            // Widened before the addition, so that left + right can't overflow an int.
            const std::int64_t dx
                = std::int64_t(x) - (std::int64_t(recog.m_rect.left) + recog.m_rect.right) / 2;
            const std::int64_t dy
                = std::int64_t(y) - (std::int64_t(recog.m_rect.top) + recog.m_rect.bottom) / 2;
            // The distance stays squared, also in what the caller receives: offsets of 3 and 4
            // give 25, not 5. Results from several events can be compared directly, but not with a
            // plain length.
            const std::int64_t nDistance = dx * dx + dy * dy;
            // The strict comparison lets the earlier slot win when two notes are equally near.
            if (!pBest || nDistance < nBest) {
                pBest = pNote;
                nBest = nDistance;
            }
        }
    }
    if (pBest && pnDistance)
        *pnDistance = nBest;
    return pBest;
}

void CVerticalEventChunk::CollectTablatureNotes(std::vector<CNoteBaseChunk*>& notes) const
{
    for (CDurationChunk* pVoice : VertEditVoices(*this))
        pVoice->CollectTablatureNotes(notes);
}

// Strings are assigned for the whole event first, then the tablature stems refresh their layout,
// and the contexts come last. Keep this order when adding a step.
void CVerticalEventChunk::RefreshTablature(CEditTransaction* pTransaction)
{
    AssignTablatureStrings(*this, pTransaction);
    for (CDurationChunk* pVoice : VertEditVoices(*this)) {
        if (auto* pStem = dynamic_cast<CTabulatureStemChunk*>(pVoice))
            pStem->RefreshTablatureLayout();
    }
    RefreshContexts();
}

int CVerticalEventChunk::CountTablatureNotes() const
{
    int nNotes = 0;
    for (CDurationChunk* pVoice : VertEditVoices(*this)) {
        if (const auto* pStem = dynamic_cast<const CTabulatureStemChunk*>(pVoice))
            nNotes += pStem->CountNotes();
    }
    return nNotes;
}

// INT_MAX is the answer for an event without voices, so callers can take a minimum over several
// events without a special case.
int CVerticalEventChunk::GetLowestTablatureValue() const
{
    int nLowest = INT_MAX;
    for (CDurationChunk* pVoice : VertEditVoices(*this))
        nLowest = std::min(nLowest, pVoice->GetTablatureValue());
    return nLowest;
}

// Unlike DeleteEmptyVoices and DeleteAllVoices, this also deletes the event itself once no voice
// is left, so a caller must not count on the event still being in its measure afterwards.
void CVerticalEventChunk::DeleteSelectedVoices(CEditTransaction* pTransaction)
{
    for (CDurationChunk* pVoice : VertEditVoices(*this)) {
        if (pVoice->IsSelected())
            pVoice->Delete(pTransaction);
    }
    if (m_pArpeggio && m_pArpeggio->IsSelected())
        m_pArpeggio->Delete(pTransaction);
    if (!HasVoices())
        Delete(pTransaction);
}

void CVerticalEventChunk::DeleteEmptyVoices(CEditTransaction* pTransaction)
{
    for (CDurationChunk* pVoice : VertEditVoices(*this)) {
        // A rest has no note heads by nature and must be spared here, or every rest would be
        // deleted as empty.
        if (!pVoice->IsRest() && !pVoice->HasNoteHeads())
            pVoice->Delete(pTransaction);
    }
}

void CVerticalEventChunk::DeleteAllVoices(CEditTransaction* pTransaction)
{
    for (CDurationChunk* pVoice : VertEditVoices(*this))
        pVoice->Delete(pTransaction);
}

// Hands over the position just before the event for spanner starts and just after it for spanner
// ends: 16383 and 16385 for an event at 16384. The sums are made in 64 bits and clamped, so
// neither end of the int range wraps round.
void CVerticalEventChunk::ReattachSpannerEnds(CEditTransaction* pTransaction)
{
    const std::int64_t nPosition = GetPosition();
    MoveSpannerStarts(pTransaction, int(std::max<std::int64_t>(nPosition - 1, INT32_MIN)), false, false);
    MoveSpannerEnds(pTransaction, int(std::min<std::int64_t>(nPosition + 1, INT32_MAX)), false, false);
}

void CVerticalEventChunk::SetVelocity(CEditTransaction* pTransaction, int nVelocity)
{
    for (CDurationChunk* pVoice : VertEditVoices(*this)) {
        if (auto* pStem = dynamic_cast<CStemChunk*>(pVoice)) {
            const std::vector<CNoteChunk*> notes = pStem->GetNotes();
            for (CNoteChunk* pNote : notes)
                pNote->ChangeVelocity(pTransaction, nVelocity);
        }
    }
}

// Copies the event with its voices, arpeggio and lyrics into a measure, at its own position plus
// nOffset. Returns false, with nothing inserted, when the target or transaction is missing, one
// side is tablature and the other not, the measures run out, or the insertion fails.
bool CVerticalEventChunk::CopyTo(CMeasure* pTarget, CEditTransaction* pTransaction,
    CPasteAssociationsMap& pasteMap, const TPasteOptions* pOptions, int nOffset)
{
    const CMeasure* pSource = GetMeasure();
    if (!pTarget || !pTransaction || (pSource && pSource->IsOnTablature() != pTarget->IsOnTablature()))
        return false;
    std::int64_t n = std::int64_t(GetPosition()) + nOffset;
    // A measure spans 32768 position units, and a larger position runs on into the following
    // measures. Position 20000 with offset 50000 gives 70000, which lands two measures on at 4464.
    // Exactly 32768 still belongs to the measure at hand.
    while (n > 32768) {
        pTarget = pTarget->GetNext();
        if (!pTarget)
            return false;
        n -= 32768;
    }
    // Looked up before the insertion; afterwards the new event itself could be found as the
    // nearest.
    CVerticalEventChunk* pNearest = pTarget->FindNearestVerticalEvent(int(n), 0);
    CVerticalEventChunk* pNew = Insert(pTransaction, pTarget, int(n));
    if (!pNew)
        return false;
    // The new event is entered in the map before its voices are pasted, since the PasteCopy calls
    // below are given the same map.
    pasteMap.AddPastedObject(GetObjectId(), pNew);
    pNew->ChangeGrace(pTransaction, m_nGraceKind);
    bool bBound = false;
    // Walks the slots directly because the copy of a voice goes into the slot with the same
    // number.
    for (int k = 0; k < VOICE_COUNT; ++k) {
        CDurationChunk* pVoice = m_voices[std::size_t(k)];
        if (!pVoice)
            continue;
        // One beamed or tied voice marks the whole copy as bound, and the merge with a
        // neighbouring event at the end is then skipped for all its voices.
        bBound = bBound || VertEditBeamOf(pVoice) || VertEditHasTiedNote(pVoice);
        if (auto* pStem = dynamic_cast<CStemChunk*>(pVoice))
            pStem->PasteCopy(pTransaction, pNew, k, pasteMap, pOptions);
        else if (auto* pRest = dynamic_cast<CRestChunk*>(pVoice))
            pRest->PasteCopy(pTransaction, pNew, k, pasteMap);
        else if (auto* pTabStem = dynamic_cast<CTabulatureStemChunk*>(pVoice))
            pTabStem->PasteCopy(pTransaction, pNew, k, pasteMap);
    }
    if (const auto* pArpeggio = dynamic_cast<const CArpeggioChunk*>(m_pArpeggio))
        pArpeggio->PasteCopy(pNew, pTransaction, pasteMap);
    for (int nLine = 0; nLine < int(m_lyrics.size()); ++nLine)
        pNew->ChangeLyric(pTransaction, nLine, m_lyrics[std::size_t(nLine)]);
    // The copy joins an event that was already there when both are grace or both are not, nothing
    // in the copy is beamed or tied, and they lie less than a note head's width apart.
    if (pNearest && pNearest->IsGrace() == pNew->IsGrace() && !bBound
        && std::llabs(std::int64_t(pNearest->GetPosition()) - pNew->GetPosition())
            < pTarget->GetHeadWidthPosition()) {
        pNew->MergeVoicesInto(pTransaction, pNearest);
        // The merge may leave voices behind when the neighbour is full; the copy then stays with
        // the remainder. Otherwise its map entry goes before the event does, so the map never
        // points to a deleted event.
        if (!pNew->HasVoices()) {
            pasteMap.RemovePastedObject(GetObjectId());
            pNew->Delete(pTransaction);
        }
    }
    return true;
}

// Moves voices in slot order until the target is full; those left over stay in this event, so the
// caller has to check whether it became empty. Without a transaction no voice is moved.
void CVerticalEventChunk::MergeVoicesInto(CEditTransaction* pTransaction, CVerticalEventChunk* pTarget)
{
    if (!pTarget || pTarget == this)
        return;
    for (CDurationChunk* pVoice : VertEditVoices(*this)) {
        if (pTarget->CountVoices(false) >= VOICE_COUNT)
            break;
        // A voice held back by a shared beam stays here, but its clash of layout order with the
        // target is still resolved below.
        const bool bMayMove = !VertEditSharesBeamWith(pVoice, *pTarget);
        for (CDurationChunk* pOther : VertEditVoices(*pTarget)) {
            if (pOther->GetLayoutOrder() != pVoice->GetLayoutOrder())
                continue;
            // Two voices of equal layout order are parted by raising one by 4. With both at 10, a
            // down stem coming in against a voice that is no down stem keeps 10 and the other gets
            // 14; in all other cases the incoming voice is raised.
            if (VertEditIsDownStem(pOther) || !VertEditIsDownStem(pVoice))
                pVoice->ChangeLayoutValue(pTransaction, pVoice->GetLayoutOrder() + 4);
            else
                pOther->ChangeLayoutValue(pTransaction, pOther->GetLayoutOrder() + 4);
            break;
        }
        if (!bMayMove || !pTransaction)
            continue;
        // A chord of tablature joins the target's chord of its voice: one chord per voice and string.
        auto* pTab = dynamic_cast<CTabulatureStemChunk*>(pVoice);
        if (auto* pTargetTab
            = pTab ? dynamic_cast<CTabulatureStemChunk*>(pTarget->GetVoice(pTab->GetVoice())) : nullptr) {
            pTargetTab->MergeTabStem(pTransaction, pTab);
            // The source chord is deleted when the merge took all its notes; notes that remain
            // keep it alive in this event.
            if (pTab->GetNotes().empty())
                pTab->Delete(pTransaction);
            continue;
        }
        pVoice->MoveToVerticalEvent(pTransaction, pTarget);
    }
}

// Lets CVoiceOrderer choose the slots and applies its choice. In the order, entry k names the slot
// from which slot k takes its voice, so { 1, 0, 2, 3 } exchanges the first two.
void CVerticalEventChunk::ReorderVoices(CEditTransaction* pTransaction, bool bMoveSpanners)
{
    CVoiceOrderer orderer;
    TVoiceOrder order {};
    if (!orderer.ComputeOrder(this, order))
        return;
    // The unchanged order is skipped so that no empty operation is recorded.
    if (order != TVoiceOrder { 0, 1, 2, 3 }) {
        if (pTransaction && pTransaction->IsRecording())
            pTransaction->Execute(std::make_unique<COpVeReorderVoices>(this, order));
        else
            ApplyVoiceOrder(order);
        if (bMoveSpanners)
            VertEditTiesFollowVoices(*this, pTransaction);
    }
    // Runs even when the order did not change, because a beam can be in another voice than its
    // stem without any reordering here.
    for (CDurationChunk* pVoice : VertEditVoices(*this))
        VertEditBeamFollowsStem(pVoice, pTransaction);
}

void CVerticalEventChunk::MergeSelectedInto(CEditTransaction* pTransaction, CVerticalEventChunk* pTarget)
{
    if (!pTarget || pTarget == this)
        return;
    for (CDurationChunk* pVoice : VertEditVoices(*this)) {
        if (!pVoice->IsSelected())
            continue;
        // A voice that finds no room stays here, unselected, so this event takes in nothing later.
        pVoice->Deselect();
        // Goes on instead of stopping, so that the selected voices still to come are deselected as
        // well.
        if (pTarget->CountVoices(false) >= VOICE_COUNT)
            continue;
        // Raised by 4 for each selected voice that finds room, whether or not its order clashes
        // with the target's, and also when a shared beam then keeps it here.
        pVoice->ChangeLayoutValue(pTransaction, pVoice->GetLayoutOrder() + 4);
        if (!VertEditSharesBeamWith(pVoice, *pTarget))
            pVoice->MoveToVerticalEvent(pTransaction, pTarget);
    }
}

// True when both events together fill no more than the four slots and no beam has members in both.
// Looking at this event's voices is enough, since sharing a beam holds in both directions.
bool CVerticalEventChunk::CanMergeWith(const CVerticalEventChunk* pOther) const
{
    if (!pOther || CountVoices(false) + pOther->CountVoices(false) > VOICE_COUNT)
        return false;
    for (const CDurationChunk* pVoice : VertEditVoices(*this)) {
        if (VertEditSharesBeamWith(pVoice, *pOther))
            return false;
    }
    return true;
}

// Gives each selected voice an event of its own, spread around this one in the sequence of their
// layout values.
void CVerticalEventChunk::SpreadVoices(CEditTransaction* pTransaction)
{
    CMeasure* pMeasure = GetMeasure();
    if (!pMeasure || !pTransaction)
        return;
    const CVerticalEventChunk* pBefore = GetPrevious(true, false);
    const CVerticalEventChunk* pAfter = GetNext(true, false);
    // A missing neighbour is replaced by the edge of the measure, 0 before and 32768 after.
    const std::int64_t a = pBefore ? pBefore->GetPosition() : 0;
    const std::int64_t b = pAfter ? pAfter->GetPosition() : 32768;
    const std::int64_t c = GetPosition();
    std::vector<CDurationChunk*> voices = VertEditVoices(*this);
    // An exchange sort by layout value: equal values need not keep their slot order.
    for (std::size_t i = 0; i < voices.size(); ++i) {
        for (std::size_t j = i + 1; j < voices.size(); ++j) {
            if (voices[j]->GetLayoutOrder() < voices[i]->GetLayoutOrder())
                std::swap(voices[i], voices[j]);
        }
    }
    // The range runs from a third of the way towards the event before to a third of the way
    // towards the one after, so new events stay between the neighbours. With a = 0, b = 32768 and
    // c = 16384, d is 10922 and f is 21845.
    const std::int64_t d = (a + 2 * c) / 3;
    const std::int64_t f = (b + 2 * c) / 3;
    const std::int64_t n = std::int64_t(voices.size());
    for (std::int64_t k = 0; k < n; ++k) {
        CDurationChunk* pVoice = voices[std::size_t(k)];
        // An unselected voice stays in this event but still uses up its step k, so the selected
        // ones keep the places they would have if all were spread.
        if (!pVoice->IsSelected())
            continue;
        // Step k of n starts at d and never reaches f. In the example above, two voices go to
        // 10922 and 16383.
        const int nPosition = int(d + (f - d) * k / n);
        CVerticalEventChunk* pNew = Insert(pTransaction, pMeasure, nPosition);
        if (!pNew)
            continue;
        // The voice keeps its slot number in the new event, where all slots are still free.
        pTransaction->Execute(std::make_unique<COpDurationChunkChangeVe>(pVoice, pNew, pVoice->GetVoice()));
        const int nOwn = GetPosition();
        SetPosition(pTransaction, nOwn);
        pNew->SetPosition(pTransaction, pNew->GetPosition());
        SetPosition(pTransaction, nOwn);
    }
}

// Exchanges the layout values of the first two selected voices, in slot order; further selected
// voices are ignored, and with fewer than two nothing happens.
void CVerticalEventChunk::SwapVoiceLayers(CEditTransaction* pTransaction)
{
    std::vector<CDurationChunk*> selected;
    CollectSelectedVoices(selected);
    if (selected.size() < 2)
        return;
    CDurationChunk* pFirst = selected[0];
    CDurationChunk* pSecond = selected[1];
    const int nFirst = pFirst->GetLayoutOrder();
    const int nSecond = pSecond->GetLayoutOrder();
    if (nFirst != nSecond) {
        pFirst->ChangeLayoutValue(pTransaction, nSecond);
        pSecond->ChangeLayoutValue(pTransaction, nFirst);
    } else if (pSecond->GetHorizontalShift() < pFirst->GetHorizontalShift()) {
        pSecond->ChangeLayoutValue(pTransaction, nSecond + 4);
    } else {
        pFirst->ChangeLayoutValue(pTransaction, nFirst + 4);
    }
    RearrangeVoices();
}

// Turns the voices' lowest values into ranks, smallest first, and stores rank + 9 as layout order.
// Lowest values 40, 12, none and 12 give ranks 3, 1, none and 2, hence orders 12, 10, none and 11.
void CVerticalEventChunk::AssignLayoutValues()
{
    std::array<int, VOICE_COUNT> values {};
    for (int k = 0; k < VOICE_COUNT; ++k) {
        const CDurationChunk* pVoice = m_voices[std::size_t(k)];
        values[std::size_t(k)] = pVoice ? pVoice->GetLowestValue() : INT_MAX;
    }
    for (int nRank = 1; nRank <= VOICE_COUNT; ++nRank) {
        int nBest = -1;
        for (int k = 0; k < VOICE_COUNT; ++k) {
            const int v = values[std::size_t(k)];
            // The test against nRank keeps out the slots ranked in earlier passes, whose values
            // are now below it. INT_MAX marks an empty slot, and among equal values the lower slot
            // is taken first.
            if (v > nRank && v != INT_MAX && (nBest < 0 || v < values[std::size_t(nBest)]))
                nBest = k;
        }
        if (nBest >= 0)
            values[std::size_t(nBest)] = nRank;
    }
    for (int k = 0; k < VOICE_COUNT; ++k) {
        if (CDurationChunk* pVoice = m_voices[std::size_t(k)])
            pVoice->SetParam(
                CDurationChunk::PARAM_LAYOUT_ORDER, int((unsigned(values[std::size_t(k)]) + 9) & 0xFF));
    }
}

// Fixes the chunk in slot nVoice to that slot. Of the others, a chunk fixed to a slot it isn't in
// is released with -1, while one fixed to its own slot, or to none, is left alone.
void CVerticalEventChunk::SyncPermanentVoices(CEditTransaction* pTransaction, int nVoice)
{
    if (!pTransaction)
        return;
    for (int k = 0; k < VOICE_COUNT; ++k) {
        CDurationChunk* pChunk = m_voices[std::size_t(k)];
        if (!pChunk)
            continue;
        if (k == nVoice && pChunk->GetPermanentVoice() != nVoice)
            pTransaction->Execute(std::make_unique<COpDurationChunkPermanentVoice>(pChunk, nVoice));
        else if (k != nVoice && pChunk->GetPermanentVoice() != -1 && pChunk->GetPermanentVoice() != k)
            pTransaction->Execute(std::make_unique<COpDurationChunkPermanentVoice>(pChunk, -1));
    }
}

// Refuses a slot number outside the range, an empty source or an occupied target. The moved voice
// is then fixed to its new slot, which keeps a later ReorderVoices from putting it elsewhere.
bool CVerticalEventChunk::MoveVoiceToFreeSlot(CEditTransaction* pTransaction, int nFrom, int nTo)
{
    if (nFrom < 0 || nFrom >= VOICE_COUNT || nTo < 0 || nTo >= VOICE_COUNT || !GetVoice(nFrom)
        || GetVoice(nTo))
        return false;
    TVoiceOrder order { 0, 1, 2, 3 };
    // Swapping two entries of the unchanged order is enough because the target is empty: from 0 to
    // 2 gives { 2, 1, 0, 3 }.
    std::swap(order[std::size_t(nFrom)], order[std::size_t(nTo)]);
    if (pTransaction && pTransaction->IsRecording()) {
        pTransaction->Execute(std::make_unique<COpVeReorderVoices>(this, order));
        // The voice is fetched from nTo, so the reordering must have been carried out first;
        // before it that slot is empty.
        pTransaction->Execute(std::make_unique<COpDurationChunkPermanentVoice>(GetVoice(nTo), nTo));
    } else {
        ApplyVoiceOrder(order);
        GetVoice(nTo)->SetPermanentVoice(nTo);
    }
    return true;
}

// Marks the listed voices, and the event itself if at least one of them exists. Without
// bClearOthers the remaining voices keep their marks, but the event's own mark still depends on
// the listed ones alone.
void CVerticalEventChunk::MarkVoices(const int* pVoices, int nCount, bool bClearOthers)
{
    // The qualified call changes the event's own mark and bypasses any override, so the voices'
    // marks are left to the loop.
    CScoreObject::SetMarked(false);
    for (int k = 0; k < VOICE_COUNT; ++k) {
        CDurationChunk* pChunk = m_voices[std::size_t(k)];
        if (!pChunk)
            continue;
        // A negative count is taken as 0, which keeps the end pointer from lying before the start.
        if (std::find(pVoices, pVoices + std::max(nCount, 0), k) != pVoices + std::max(nCount, 0)) {
            pChunk->SetMarked(true);
            CScoreObject::SetMarked(true);
        } else if (bClearOthers) {
            pChunk->SetMarked(false);
        }
    }
}

void CVerticalEventChunk::ChangeGrace(CEditTransaction* pTransaction, int nKind)
{
    if (pTransaction)
        pTransaction->Execute(std::make_unique<COpVeGrace>(this, nKind));
}

// Appends to the list without clearing it, as CollectSelectedVoices does, so voices of several
// events can be gathered in one list.
void CVerticalEventChunk::CollectVoices(std::vector<CDurationChunk*>& voices) const
{
    for (CDurationChunk* pVoice : VertEditVoices(*this))
        voices.push_back(pVoice);
}

void CVerticalEventChunk::CollectSelectedVoices(std::vector<CDurationChunk*>& voices) const
{
    for (CDurationChunk* pVoice : VertEditVoices(*this)) {
        if (pVoice->IsSelected())
            voices.push_back(pVoice);
    }
}

void CVerticalEventChunk::SetNoteParameter3(CEditTransaction* pTransaction, int nValue)
{
    if (!pTransaction)
        return;
    for (CDurationChunk* pVoice : VertEditVoices(*this)) {
        if (auto* pStem = dynamic_cast<CStemChunk*>(pVoice)) {
            for (CNoteChunk* pNote : pStem->GetNotes())
                pTransaction->Execute(std::make_unique<COpNoteParam>(pNote, 3, nValue));
        }
    }
}

// Flips each selected stem by its own value, so a mixed selection stays mixed.
void CVerticalEventChunk::ToggleStemParameter5(CEditTransaction* pTransaction)
{
    if (!pTransaction)
        return;
    for (CDurationChunk* pVoice : VertEditVoices(*this)) {
        if (pVoice->IsSelected() && dynamic_cast<CStemChunk*>(pVoice))
            pTransaction->Execute(std::make_unique<COpStemParamChg>(pVoice, 5, pVoice->GetParam(5) ? 0 : 1));
    }
}

namespace {

constexpr UINT kVertEditSetLyricGroup = 44129;
// The record stores the line count in one byte.
constexpr int kVertEditMaxLyricLines = 255;

// A copy of the syllable with the line number; an empty syllable stays empty.
CLyric VertEditLyricOnLine(CLyric lyric, int nLine)
{
    if (!lyric.IsEmpty())
        lyric.Set(nLine, lyric.GetSeparator(), lyric.GetText());
    return lyric;
}

} // namespace

void CVerticalEventChunk::SetLyricDirect(const CLyric& lyric, int nLine)
{
    if (nLine < 0 || nLine >= kVertEditMaxLyricLines)
        return;
    const std::size_t nBefore = m_lyrics.size();
    // Emptying a line past the end would only add empty lines to the list, so it is ignored.
    if (nLine >= int(nBefore) && lyric.IsEmpty())
        return;
    SetLyric(lyric, nLine);
    if (lyric.IsEmpty())
        TrimLyrics();
    // The measure recounts its verses when the list has grown or a line was emptied; replacing one
    // text by another can't change the number of lines.
    if (m_lyrics.size() > nBefore || lyric.IsEmpty()) {
        if (CMeasure* pMeasure = GetMeasure())
            pMeasure->UpdateVerseCount();
    }
}

// Drops empty lines at the end only. An empty line in the middle must stay, because the index in
// the list is the verse line.
void CVerticalEventChunk::TrimLyrics()
{
    while (!m_lyrics.empty() && m_lyrics.back().IsEmpty())
        m_lyrics.pop_back();
}

int CVerticalEventChunk::CountNonEmptyLyrics() const
{
    int nCount = 0;
    for (const CLyric& lyric : m_lyrics) {
        if (!lyric.IsEmpty())
            ++nCount;
    }
    return nCount;
}

void CVerticalEventChunk::ChangeLyric(CEditTransaction* pTransaction, int nLine, const CLyric& lyric)
{
    if (!pTransaction)
        return;
    CEditGroup group(pTransaction, kVertEditSetLyricGroup);
    pTransaction->Execute(std::make_unique<COpVeLyric>(this, nLine, lyric));
}

void CVerticalEventChunk::ChangeLyricText(
    CEditTransaction* pTransaction, int nLine, const CString& text, int nSeparator)
{
    CLyric lyric;
    lyric.Set(nLine, nSeparator, text);
    ChangeLyric(pTransaction, nLine, lyric);
}

// Refuses a negative line and a result of more than 255 lines: an event with 254 lines can take
// one more, an event with 255 cannot.
bool CVerticalEventChunk::InsertLyricLine(CEditTransaction* pTransaction, int nLine)
{
    const int n = int(m_lyrics.size());
    if (nLine < 0 || std::max(n, nLine) + 1 > kVertEditMaxLyricLines)
        return false;
    for (int k = n; k > nLine; --k)
        ChangeLyric(pTransaction, k, VertEditLyricOnLine(m_lyrics[std::size_t(k - 1)], k));
    ChangeLyric(pTransaction, nLine, CLyric());
    return true;
}

void CVerticalEventChunk::RemoveLyricLine(CEditTransaction* pTransaction, int nLine)
{
    const int n = int(m_lyrics.size());
    if (nLine < 0 || nLine >= n)
        return;
    for (int k = nLine; k < n; ++k) {
        const CLyric next = k + 1 < n ? VertEditLyricOnLine(m_lyrics[std::size_t(k + 1)], k) : CLyric();
        ChangeLyric(pTransaction, k, next);
    }
}

// DrawLyrics places hyphens and lines by the syllables' widths, so they must be measured first,
// and again after the text or the styles change.
void CVerticalEventChunk::MeasureLyrics(const CDC& dc)
{
    // Stands in for the score's text styles when the event belongs to no measure or score.
    static const CETextStyleMgr kDefaultStyles;
    const CScore* pScore = GetMeasure() ? GetMeasure()->GetScore() : nullptr;
    const CETextStyleMgr& styles = pScore ? pScore->GetTextStyles() : kDefaultStyles;
    for (CLyric& lyric : m_lyrics)
        lyric.UpdateWidth(dc, styles);
}

namespace {

const CString kVertEditHyphen("-");
const CString kVertEditExtender("_");
constexpr int kVertEditLyricOffset = 0;

// Null for a missing object and for one that draws something other than a vertical event;
// DrawLyrics then treats that side as having no neighbour.
const CVerticalEventChunk* VertEditEventOf(const CDrawnObject* pObject)
{
    const CChunk* pChunk = pObject ? pObject->GetChunk() : nullptr;
    return pChunk && pChunk->GetTag() == CVerticalEventChunk::TAG
        ? dynamic_cast<const CVerticalEventChunk*>(pChunk)
        : nullptr;
}

// Where the extender of a "_" syllable starts: the right edge of the nearest earlier syllable of the
// line that is not empty, when its event lies on the laid-out staff; else the left limit.
std::int64_t VertEditExtenderStart(
    const CVerticalEventChunk& event, int nLine, CZAVStaff* pStaff, std::int64_t l)
{
    for (const CVerticalEventChunk* pEarlier = event.GetPrevious(false, false); pEarlier;
         pEarlier = pEarlier->GetPrevious(false, false)) {
        const CLyric lyric = pEarlier->GetLyric(nLine);
        if (lyric.IsEmpty())
            continue;
        const CDrawnObject* pObject = pStaff ? pEarlier->FindDrawObject(pStaff) : nullptr;
        // A syllable is centred on its event's reference x, so half its width leads to its right
        // edge: 120 for a reference of 100 and a width of 40. The search ends at the first
        // syllable found, even if its event isn't drawn on this staff.
        return pObject ? std::int64_t(pObject->GetRefX()) + lyric.GetWidth() / 2 : l;
    }
    return l;
}

int VertEditToInt(std::int64_t n)
{
    return int(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
}

} // namespace

// Draws each verse line of one event: the syllable, the hyphen towards the next syllable, and
// extender lines. Positions are worked out in 64 bits and clamped when they are handed to the
// painter.
void CVerticalEventChunk::DrawLyrics(CScorePainter& painter, const CDrawnObject* pObject,
    const CDrawnObject* pPrevious, const CDrawnObject* pNext) const
{
    if (!pObject)
        return;
    const CVerticalEventChunk* pPrevEvent = VertEditEventOf(pPrevious);
    const CVerticalEventChunk* pNextEvent = VertEditEventOf(pNext);
    CZAVStaff* pStaff = pObject->GetStaff();
    const CMeasure* pMeasure = GetMeasure();
    const int nBase = pMeasure ? pMeasure->GetParam(CMeasure::PARAM_3) : 0;
    const std::int64_t x = pObject->GetRefX();
    for (int i = 0; i < int(m_lyrics.size()); ++i) {
        // The line being edited is left out here.
        if (i == m_nEditedLyricLine)
            continue;
        const CLyric& lyric = m_lyrics[std::size_t(i)];
        if (lyric.IsEmpty())
            continue;
        const CLyric nextLyric = pNextEvent ? pNextEvent->GetLyric(i) : CLyric();
        // The limit on the right is the left edge of the next syllable. Without a next event it is
        // halfway from here to the staff's width: 400 for x = 300 and a width of 500.
        const std::int64_t o = pNextEvent ? std::int64_t(pNext->GetRefX()) - nextLyric.GetWidth() / 2
                                          : x + ((pStaff ? pStaff->GetWidth() : 0) - x) / 2;
        // The limit on the left is the right edge of the previous event's syllable or, without a
        // previous event, half of x. It is the fallback for an extender whose starting syllable
        // isn't found on this staff.
        const std::int64_t l = pPrevEvent
            ? std::int64_t(pPrevious->GetRefX()) + pPrevEvent->GetLyric(i).GetWidth() / 2
            : x / 2;
        const std::int64_t nRight = x + lyric.GetWidth() / 2;
        if (lyric.GetText() != kVertEditExtender) {
            painter.DrawLyricText(VertEditToInt(x), nBase, i, kVertEditLyricOffset, lyric.GetText());
            // A syllable that is itself a hyphen, here or in the next event, already shows the
            // break, so the separator must not add a second one.
            const bool bHyphenGiven = lyric.GetText() == kVertEditHyphen
                || (pNextEvent && !nextLyric.IsEmpty() && nextLyric.GetText() == kVertEditHyphen);
            // The hyphen sits in the middle of the gap: between a right edge of 120 and a limit of
            // 180 it is drawn at 150.
            if (lyric.GetSeparator() == '-' && !bHyphenGiven)
                painter.DrawLyricText(
                    VertEditToInt((nRight + o) / 2), nBase, i, kVertEditLyricOffset, kVertEditHyphen);
        } else {
            painter.DrawLyricLine(VertEditToInt(VertEditExtenderStart(*this, i, pStaff, l)), VertEditToInt(x),
                nBase, i, kVertEditLyricOffset, kVertEditExtender, false);
        }
        // With a next event, that event's own "_" syllable draws the line back to the word. With
        // none, the line has to be drawn from here, out to the right limit.
        if (!pNextEvent && lyric.GetSeparator() == '_')
            painter.DrawLyricLine(VertEditToInt(nRight), VertEditToInt(o), nBase, i, kVertEditLyricOffset,
                kVertEditExtender, false);
    }
}

} // namespace qm
