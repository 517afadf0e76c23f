/*
 * Pairs the vertical events of a tablature staff with those of a standard staff and copies voices,
 * durations, dots, beams and tuplets from the paired standard stems to the tablature stems.
 * Compare first turns each staff into per-measure event lists and links matching events through
 * pPartner. Run then walks the tablature lists and hands the measures with enough partners to
 * CopyNotation. The lists hold plain pointers to notes and stems, so the chunks of both staves
 * must stay alive between the two calls. The beam and tuplet maps last as long as the matcher,
 * which lets one copied spanner collect stems from several events and measures.
 */
#include "score/model/staffmatcher.h"

#include "editing/edittransaction.h"
#include "editing/verticaleventoperations.h"
#include "score/model/measure.h"
#include "score/model/staff.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tabulaturestemchunk.h"
#include "score/symbols/tupletchunkdata.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>

namespace qm {

namespace {

int MatcherPitchClass(int nPitch)
{
    // The % operator keeps the sign of its left operand, so the second step brings negative
    // pitches into 0..11: -1 gives -1, then 11, while 60 gives 0.
    return ((nPitch % 12) + 12) % 12;
}

// The notes of an event's stems and tablature stems with their pitches.
void MatcherCollectNotes(
    const CVerticalEventChunk& event, std::map<int, std::vector<CStaffMatcher::TNote>>& byPitch)
{
    // An empty voice fails both casts and is skipped, as is a chunk of another type. The map keeps
    // its keys sorted, which is where the ascending pitches of TEvent come from.
    for (int v = 0; v < CVerticalEventChunk::VOICE_COUNT; ++v) {
        CDurationChunk* pVoice = event.GetVoice(v);
        if (const auto* pStem = dynamic_cast<const CStemChunk*>(pVoice)) {
            for (CNoteChunk* pNote : pStem->GetNotes())
                byPitch[pNote->GetMidiPitch()].push_back({ pNote, pVoice });
        } else if (const auto* pTab = dynamic_cast<const CTabulatureStemChunk*>(pVoice)) {
            for (CTabulatureNoteChunk* pNote : pTab->GetNotes())
                byPitch[pNote->GetMidiPitch()].push_back({ pNote, pVoice });
        }
    }
}

// One pass over both lists (forwards or from the ends): matched events advance both; the first
// mismatch skips an event of the longer list, a second one ends the pass.
int MatcherPass(CStaffMatcher::TMeasure& a, CStaffMatcher::TMeasure& b, int nGoal, bool bBackwards)
{
    const int na = int(a.size());
    const int nb = int(b.size());
    int ia = 0;
    int ib = 0;
    int j = 0;
    bool bMissed = false;
    // With a = C D E F and b = C E F, the C events pair, D against E mismatches and skips D in the
    // longer list a, then E and F pair, giving 3.
    while (j < nGoal && ia < na && ib < nb) {
        CStaffMatcher::TEvent& ea = a[std::size_t(bBackwards ? na - 1 - ia : ia)];
        CStaffMatcher::TEvent& eb = b[std::size_t(bBackwards ? nb - 1 - ib : ib)];
        if (CStaffMatcher::MatchEvents(ea, eb)) {
            ++ia;
            ++ib;
            ++j;
            continue;
        }
        // Lists of equal length have no surplus event to skip, so their first mismatch already
        // ends the pass.
        if (bMissed || na == nb)
            break;
        bMissed = true;
        ++(na > nb ? ia : ib);
    }
    return j;
}

} // namespace

CStaffMatcher::CStaffMatcher(CEditTransaction* pTransaction)
    : m_pTransaction(pTransaction)
{
}

std::vector<CStaffMatcher::TMeasure> CStaffMatcher::BuildEvents(const CStaff* pStaff)
{
    std::vector<TMeasure> measures;
    for (int i = 0; pStaff && i < pStaff->GetMeasureCount(); ++i) {
        // The entry is added before the null check, so list index and measure index stay equal
        // even when a measure is missing.
        measures.emplace_back();
        const CMeasure* pMeasure = pStaff->GetMeasure(i);
        if (!pMeasure)
            continue;
        for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            const auto* pEvent = pChunk->GetTag() == CVerticalEventChunk::TAG
                ? dynamic_cast<CVerticalEventChunk*>(pChunk)
                : nullptr;
            if (!pEvent)
                continue;
            std::map<int, std::vector<TNote>> byPitch;
            MatcherCollectNotes(*pEvent, byPitch);
            TEvent event;
            for (auto& [nPitch, notes] : byPitch) {
                // The same pitch can occur in several voices. Sorting by duration code and then
                // dots gives both staves the same order, since CopyNotation pairs notes by index;
                // ties keep voice order.
                std::stable_sort(notes.begin(), notes.end(), [](const TNote& x, const TNote& y) {
                    if (x.pStem->GetDurationCode() != y.pStem->GetDurationCode())
                        return x.pStem->GetDurationCode() < y.pStem->GetDurationCode();
                    return x.pStem->GetDots() < y.pStem->GetDots();
                });
                event.pitches.push_back(nPitch);
                event.notes.push_back(std::move(notes));
            }
            measures.back().push_back(std::move(event));
        }
    }
    return measures;
}

bool CStaffMatcher::MatchEvents(TEvent& a, TEvent& b)
{
    // An event has at most one partner, so the backward pass cannot pair again what the forward
    // pass already took.
    if (a.pPartner || b.pPartner)
        return false;
    const std::size_t na = a.pitches.size();
    const std::size_t nb = b.pitches.size();
    bool bMatch = false;
    // With a single pitch, front and back are the same element. Two pitches against three fail
    // both branches and never match.
    if (na >= 1 && na <= 2 && nb >= 1 && nb <= 2) {
        for (int pa : { a.pitches.front(), a.pitches.back() }) {
            for (int pb : { b.pitches.front(), b.pitches.back() })
                bMatch = bMatch || MatcherPitchClass(pa) == MatcherPitchClass(pb);
        }
    } else if (na == nb) {
        std::size_t nDiffering = 0;
        for (std::size_t k = 0; k < na; ++k)
            nDiffering += MatcherPitchClass(a.pitches[k]) != MatcherPitchClass(b.pitches[k]) ? 1 : 0;
        // Integer division sets the tolerance: three to five pitches allow one difference, six
        // allow two. Two events without notes reach this with 0 <= 0 and become partners.
        bMatch = nDiffering <= na / 3;
    }
    if (bMatch) {
        // The links point at elements inside the measure vectors, so those vectors must not grow,
        // shrink or be reordered once pairing has begun.
        a.pPartner = &b;
        b.pPartner = &a;
    }
    return bMatch;
}

bool CStaffMatcher::MeasureMatches(TMeasure& a, TMeasure& b)
{
    const int n = int(std::min(a.size(), b.size()));
    int j = MatcherPass(a, b, n, false);
    if (j >= n - 1)
        return true;
    // Only the pairs still lacking are sought from the ends, so j never exceeds n.
    j += MatcherPass(a, b, n - j, true);
    // With n = 5 three pairs are enough. With n = 2 the first test would accept none, and the half
    // rule then demands one.
    return j >= n - 2 && j >= n / 2;
}

bool CStaffMatcher::Compare(CStaff* pTablature, CStaff* pStandard)
{
    m_tablature = BuildEvents(pTablature);
    m_standard = BuildEvents(pStandard);
    // Gives every tablature measure a counterpart to index; surplus standard measures are never
    // looked at.
    m_standard.resize(std::max(m_standard.size(), m_tablature.size()));
    int nMatching = 0;
    for (std::size_t i = 0; i < m_tablature.size(); ++i)
        nMatching += MeasureMatches(m_tablature[i], m_standard[i]) ? 1 : 0;
    // A strict majority: 3 of 4 measures pass, 2 of 4 do not, and a staff without measures gives 0
    // > 0, which is false.
    return 2 * nMatching > int(m_tablature.size());
}

bool CStaffMatcher::Run(CStaff* pTablature, CStaff* pStandard)
{
    if (m_tablature.empty() && !Compare(pTablature, pStandard))
        return false;
    for (std::size_t i = 0; i < m_tablature.size(); ++i) {
        const TMeasure& events = m_tablature[i];
        const auto nPartnered = std::count_if(
            events.begin(), events.end(), [](const TEvent& e) { return e.pPartner != nullptr; });
        // The size is made signed before subtracting; unsigned, a measure with one event would
        // wrap to a huge number instead of giving -1.
        if (nPartnered >= std::int64_t(events.size()) - 2)
            CopyNotation(pTablature ? pTablature->GetMeasure(int(i)) : nullptr, int(i));
    }
    return true;
}

void CStaffMatcher::CopyNotation(CMeasure* pTablatureMeasure, int nIndex)
{
    if (!pTablatureMeasure || nIndex < 0 || nIndex >= int(m_tablature.size()))
        return;
    for (const TEvent& event : m_tablature[std::size_t(nIndex)]) {
        if (!event.pPartner)
            continue;
        std::vector<TNote> tab, standard;
        for (const auto& group : event.notes)
            tab.insert(tab.end(), group.begin(), group.end());
        for (const auto& group : event.pPartner->notes)
            standard.insert(standard.end(), group.begin(), group.end());
        // Both lists run by ascending pitch and are paired by index, so the notes left over in the
        // longer one are ignored.
        for (std::size_t k = 0; k < std::min(tab.size(), standard.size()); ++k) {
            const CDurationChunk* pStandard = standard[k].pStem;
            CDurationChunk* pTab = tab[k].pStem;
            if (auto* pTabNote = dynamic_cast<CTabulatureNoteChunk*>(tab[k].pNote)) {
                if (pTabNote->GetStem())
                    TakeVoice(*pTabNote, *pStandard);
                // The stem is read again from the note because TakeVoice may have moved the note
                // to another chord, leaving the pointer stored in the list out of date.
                pTab = pTabNote->GetStem();
            }
            if (!pTab)
                continue;
            // TakeVoice can return without changing anything, so the voices are compared again
            // here. Notes sharing a chord reach the same stem repeatedly, and the inequality tests
            // avoid repeating an edit already made.
            if (pTab->GetVoice() == pStandard->GetVoice()) {
                if (pTab->GetDurationCode() != pStandard->GetDurationCode())
                    pTab->ChangeDurationCode(m_pTransaction, pStandard->GetDurationCode());
                if (pTab->GetDots() != pStandard->GetDots())
                    pTab->ChangeDots(m_pTransaction, pStandard->GetDots(), false);
            }
            TakeBeam(*pTab, *pStandard);
            TakeTuplets(*pTab, *pStandard);
        }
    }
}

void CStaffMatcher::TakeVoice(CTabulatureNoteChunk& note, const CDurationChunk& standard)
{
    CTabulatureStemChunk* pTab = note.GetStem();
    CVerticalEventChunk* pEvent = pTab->GetVerticalEvent();
    const int nVoice = standard.GetVoice();
    // Also keeps a second note of the same chord, with a partner in the same voice, from swapping
    // the chord back.
    if (!pEvent || pTab->GetVoice() == nVoice)
        return;
    if (nVoice == 1) {
        // Into the voice-1 chord of the event (made when missing); an emptied chord goes.
        note.SetVoice(m_pTransaction, 1);
        return;
    }
    // Any other voice: the chord takes the partner's slot, swapping with whatever holds it.
    if (nVoice < 0 || nVoice >= CVerticalEventChunk::VOICE_COUNT)
        return;
    // Moving a chord from voice 0 to voice 2 gives 2, 1, 0, 3. The whole chord moves, unlike the
    // voice 1 case, which moves a single note.
    std::array<int, CVerticalEventChunk::VOICE_COUNT> order { 0, 1, 2, 3 };
    std::swap(order[std::size_t(nVoice)], order[std::size_t(pTab->GetVoice())]);
    if (m_pTransaction && m_pTransaction->IsRecording())
        m_pTransaction->Execute(std::make_unique<COpVeReorderVoices>(pEvent, order));
    else
        pEvent->ReorderVoicesDirect(order);
}

void CStaffMatcher::TakeBeam(CDurationChunk& tab, const CDurationChunk& standard)
{
    const CBeamChunkData* pStandardBeam = standard.GetBeamData();
    CStaff* pStaff = tab.GetMeasure() ? tab.GetMeasure()->GetStaff() : nullptr;
    if (!pStandardBeam || tab.IsBeamed() || !pStaff)
        return;
    // The reference is to the map slot itself, so a beam created here is found again by the next
    // stem whose partner has the same standard beam. If creation fails, the slot stays null and a
    // later stem tries again.
    CBeamChunkData*& pBeam = m_beams[pStandardBeam->GetObjectId()];
    if (!pBeam)
        pBeam = CBeamChunkData::Create(m_pTransaction, pStaff);
    if (pBeam)
        pBeam->Associate(m_pTransaction, &tab);
}

void CStaffMatcher::TakeTuplets(CDurationChunk& tab, const CDurationChunk& standard)
{
    CVerticalEventChunk* pEvent = tab.GetVerticalEvent();
    CMeasure* pMeasure = pEvent ? pEvent->GetMeasure() : nullptr;
    if (!pMeasure)
        return;
    const int nPosition = pEvent->GetPosition();
    const std::int64_t nKey = pEvent->GetOrderKey();
    // The loop runs over its own vector of pointers, so edits made inside it cannot disturb the
    // iteration.
    for (const CTupletChunkData* pStandardTuplet : std::vector<CTupletChunkData*>(standard.GetTuplets())) {
        CTupletChunkData*& pTuplet = m_tuplets[pStandardTuplet->GetObjectId()];
        if (pTuplet) {
            // Stretched to cover the stem.
            CMeasureChunk* pStart = pTuplet->GetStart();
            CMeasureChunk* pEnd = pTuplet->GetEnd();
            bool bMoved = false;
            // A tuplet made around position 10 spans 9 to 11; for a later stem at position 20 of
            // that measure, its end moves to 21. MoveTo stands left of the || so that the end is
            // still moved after the start has been.
            if (pStart && pStart->GetOrderKey() > nKey)
                bMoved = pStart->MoveTo(m_pTransaction, pMeasure, nPosition - 1) || bMoved;
            if (pEnd && pEnd->GetOrderKey() < nKey)
                bMoved = pEnd->MoveTo(m_pTransaction, pMeasure, nPosition + 1) || bMoved;
            if (bMoved)
                pTuplet->RebuildSegments();
            continue;
        }
        pTuplet = CTupletChunkData::Create(m_pTransaction, pMeasure, nPosition - 1, pMeasure, nPosition + 1);
        if (!pTuplet)
            continue;
        // The counts, text and voice are copied only on creation; later stems of the same standard
        // tuplet just stretch it.
        pTuplet->ChangeData(m_pTransaction, pStandardTuplet->GetActualCount(),
            pStandardTuplet->GetNormalCount(), pStandardTuplet->GetText());
        pTuplet->ChangeVoice(m_pTransaction, pStandardTuplet->GetVoice());
    }
}

} // namespace qm
