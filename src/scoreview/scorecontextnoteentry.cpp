// Note, rest and notehead entry: the operations the note and rest tools run at a click, each
// inside its named undo group (nested groups join the outermost one).
#include "scoreview/scorecontext.h"

#include "editing/durationchunkoperations.h"
#include "editing/edittransaction.h"
#include "editing/measurechunkoperations.h"
#include "midi/model/midinote.h"
#include "midi/model/spellpitch.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tabulaturestemchunk.h"
#include "scoreview/palettemanager.h"
#include "scoreview/scorecontexttoolids.h"

namespace qm {

namespace palettetools {

unsigned CurrentPaletteMode()
{
    return CPaletteManager::GetInstance().GetMode();
}

// The double dot is asked first, so it wins if both dot tools are active.
int NoteEntryDots(const CPaletteManager& palette)
{
    if (palette.IsToolActive(kDoubleDotTool))
        return 2;
    return palette.IsToolActive(kDotTool) ? 1 : 0;
}

// Gives the value that ChangeGrace takes: 1 for the acciaccatura tool, 2 for the appoggiatura tool
// and 0 for an ordinary note. The acciaccatura wins if both are active.
int GraceKindOf(const CPaletteManager& palette)
{
    if (palette.IsToolActive(kAcciaccaturaTool))
        return 1;
    return palette.IsToolActive(kAppoggiaturaTool) ? 2 : 0;
}

// Visits staff by staff and, within a staff, bar by bar. Bars without a measure are skipped, and a
// part that is null or has no system manager gives no visits, so callers need no checks of their
// own.
void ForEachMeasureOfPart(CPart* pPart, const std::function<void(CMeasure&)>& visit)
{
    if (!pPart || !pPart->GetSystemManager())
        return;
    for (CStaff* pStaff : pPart->GetSystemManager()->GetStaves())
        for (int nBar = 0; nBar < pStaff->GetMeasureCount(); ++nBar)
            if (CMeasure* pMeasure = pStaff->GetMeasure(nBar))
                visit(*pMeasure);
}

namespace {

// Gathers the selected chunks of one type into a list, so that the caller can edit them without
// walking the measures at the same time. Voices that are empty or hold another type fail the cast
// and are left out.
template <typename TChunk> std::vector<TChunk*> SelectedVoiceChunks(CPart* pPart)
{
    std::vector<TChunk*> chunks;
    ForEachMeasureOfPart(pPart, [&](CMeasure& measure) {
        std::vector<CVerticalEventChunk*> events;
        measure.CollectVerticalEvents(events);
        for (CVerticalEventChunk* pEvent : events) {
            if (!pEvent->IsAnySelected())
                continue;
            for (int v = 0; v < CVerticalEventChunk::VOICE_COUNT; ++v)
                if (auto* pChunk = dynamic_cast<TChunk*>(pEvent->GetVoice(v)); pChunk && pChunk->IsSelected())
                    chunks.push_back(pChunk);
        }
    });
    return chunks;
}

} // namespace

std::vector<CStemChunk*> SelectedStemsOfPart(CPart* pPart)
{
    return SelectedVoiceChunks<CStemChunk>(pPart);
}

std::vector<CRestChunk*> SelectedRestsOfPart(CPart* pPart)
{
    return SelectedVoiceChunks<CRestChunk>(pPart);
}

// Clears the marks in the measures of the whole part, unlike the CScoreContext method of the same
// name, which unmarks just the highlighted object. Inside that class the plain name finds the
// method, so this one needs its namespace there.
void ClearPartHighlights(CPart* pPart)
{
    ForEachMeasureOfPart(pPart, [](CMeasure& measure) { measure.ClearHighlights(); });
}

// Runs the automatic steps after an edit, each under its own palette switch. With bBeams false the
// beam step is left out but the spacing still happens; adding a notehead to an existing stem and
// entering a tablature rest use it that way.
void AutoBeamAndSpace(CEditTransaction* pTransaction, CMeasure* pMeasure, bool bBeams)
{
    if (!pMeasure)
        return;
    const unsigned nMode = CurrentPaletteMode();
    if (bBeams && (nMode & PALETTE_MODE_AUTO_BEAMING))
        pMeasure->RemoveEmptySpanners(pTransaction);
    if ((nMode & PALETTE_MODE_AUTO_SPACING) && pMeasure->GetSystem())
        pMeasure->GetSystem()->RetimeAndRespace(pTransaction);
}

} // namespace palettetools

namespace {

using namespace palettetools;

constexpr UINT kAddNoteheadStep = 44007;
constexpr UINT kInsertNoteInEventStep = 44010;
constexpr UINT kInsertRestInEventStep = 44014;
constexpr UINT kFlipStemsStep = 44092;
constexpr UINT kChangeNoteStep = 44158;
constexpr UINT kChangeRestStep = 44159;
constexpr UINT kChangeDotsStep = 44085;
constexpr int kMaxDots = 6;
// The stem height of an unbeamed note from the quarter on.
constexpr int kNormalStemHeight = 1792;

// The comparison keeps a change that alters nothing out of the undo group. For duration chunks
// true means hidden.
void SetHiddenState(CEditTransaction* pTransaction, CDurationChunk* pChunk, bool bHidden)
{
    if (pTransaction && pChunk->IsHidden() != bHidden)
        pChunk->ChangeVisibility(pTransaction, bHidden);
}

void SetDotCount(CEditTransaction* pTransaction, CDurationChunk* pChunk, int nDots)
{
    if (pChunk->GetDots() != nDots)
        pChunk->ChangeDots(pTransaction, nDots, false);
}

// Has the staff update its long chunks after a duration or stem has changed. The callers run it
// once their undo group has closed. A null chunk, or one without a measure or staff, is passed
// over.
void UpdateSpanners(CDurationChunk* pChunk)
{
    if (CMeasure* pMeasure = pChunk ? pChunk->GetMeasure() : nullptr)
        if (CStaff* pStaff = pMeasure->GetStaff())
            pStaff->UpdateLongChunks();
}

// The beam tools after a note went in or changed: Left Beam joins the next stem's beam and hands
// over to Right Beam, Right Beam joins the previous one and hands back, Middle Beam joins both.
void ApplyBeamTools(CEditTransaction* pTransaction, CStemChunk* pStem)
{
    CPaletteManager& palette = CPaletteManager::GetInstance();
    if (palette.IsToolActive(kLeftBeamTool)) {
        pStem->BeamToNext(pTransaction);
        palette.SelectTool(kRightBeamTool);
    } else if (palette.IsToolActive(kRightBeamTool)) {
        pStem->BeamToPrevious(pTransaction);
        palette.SelectTool(kLeftBeamTool);
    } else if (palette.IsToolActive(kMiddleBeamTool)) {
        pStem->BeamToNeighbours(pTransaction);
    }
}

void ReorderVoices(CEditTransaction* pTransaction, CMeasure* pMeasure)
{
    if (pMeasure)
        CMeasure::ReorderVoices(pMeasure, pTransaction, false, false);
}

} // namespace

// Prepares the measure and then inserts the event that is to carry the new note or rest. The
// measure is made visible, stops repeating the previous one, and its column leaves a multi-bar
// rest, since what is entered would otherwise not appear as its own content.
CVerticalEventChunk* CScoreContext::NewVerticalEvent(CMeasure* pMeasure, int nOffset)
{
    if (!pMeasure)
        return nullptr;
    // The position is worked out before the edits below touch the measure.
    const int nPosition = pMeasure->XToPosition(nOffset);
    if (!pMeasure->IsVisible())
        pMeasure->ChangeVisibility(m_pTransaction, true);
    if (pMeasure->IsRepeatLast())
        pMeasure->MakeRepeatLast(m_pTransaction, false);
    if (CSystem* pColumn = pMeasure->GetSystem(); pColumn && pColumn->GetMultiRestCount() > 0)
        pColumn->SetMultiRest(m_pTransaction, 0);
    // An offset at the very start can give 0; the event then goes in at position 1.
    return CVerticalEventChunk::Insert(m_pTransaction, pMeasure, std::max(nPosition, 1));
}

// Enters a note as a new voice of the event. If no voice is free, nothing happens. The stem comes
// first, then the head, then the properties that depend on them, and beaming and spacing come last
// so that they see the finished note.
void CScoreContext::InsertNote(
    CVerticalEventChunk* pEvent, int nDuration, int nPosition, int nDots, bool bFlip, bool bHidden)
{
    if (!pEvent)
        return;
    const int nSlot = pEvent->FindFreeVoice();
    if (nSlot < 0)
        return;
    CStemChunk* pStem = nullptr;
    {
        CEditGroup group(m_pTransaction, kInsertNoteInEventStep);
        pStem = CStemChunk::GetOrInsert(m_pTransaction, pEvent, nSlot, nDuration);
        if (!pStem)
            return;
        SetHiddenState(m_pTransaction, pStem, bHidden);
        AddNotehead(pStem, nPosition);
        SetDotCount(m_pTransaction, pStem, nDots);
        const bool bMiddleOrAbove = (nPosition & 0xFFFFF) >= 0x88004;
        const bool bReversed = (CurrentPaletteMode() & PALETTE_MODE_STEM_REVERSED) != 0;
        // Both bFlip and the reversed mode turn the default direction round, so together they
        // cancel out. A note at 0x88004 with neither set gives false != true, a stem down; with
        // bFlip alone it gives true != true, a stem up.
        const bool bDown = (bFlip != bReversed) != bMiddleOrAbove;
        // Grace notes get half the stem height, taken before the stem is turned.
        if (pEvent->IsGrace())
            pStem->ChangeHeight(m_pTransaction, pStem->GetStemHeight() / 2);
        if (pStem->IsStemDown() != bDown)
            pStem->FlipStem(m_pTransaction, true);
        const int nVoice = pStem->GetVoice();
        // An upward stem gets its voice number plus 4 and a downward one the plain number: voice 2
        // gives 6 or 2. It is stored before ReorderVoices runs.
        pStem->ChangeLayoutValue(m_pTransaction, bDown ? nVoice : nVoice + 4);
        CMeasure* pMeasure = pEvent->GetMeasure();
        ReorderVoices(m_pTransaction, pMeasure);
        ApplyBeamTools(m_pTransaction, pStem);
        AutoBeamAndSpace(m_pTransaction, pMeasure);
    }
    UpdateSpanners(pStem);
}

// Adds a head to an existing stem and plays it. Inside InsertNote its group joins the outer one;
// called alone, it is an undo step of its own. Null is returned when there is no stem or the
// insertion fails.
CNoteChunk* CScoreContext::AddNotehead(CStemChunk* pStem, int nPosition)
{
    if (!pStem)
        return nullptr;
    CNoteChunk* pNote = nullptr;
    {
        CEditGroup group(m_pTransaction, kAddNoteheadStep);
        pNote = CNoteChunk::Insert(m_pTransaction, pStem, (nPosition & 0xFFFF) | kStaffSelector);
        // The beam's end pitches change only if the new head is now the highest or lowest of the
        // chord. The stem is asked after the insertion, so a new outermost note matches its own
        // pitch.
        if (pNote && pStem->IsBeamed()
            && (pNote->GetCode() == pStem->GetHighestPitch() || pNote->GetCode() == pStem->GetLowestPitch()))
            if (CBeamChunkData* pBeam = pStem->GetBeamData())
                pBeam->RecalcEndPitches(m_pTransaction);
        if (pNote) {
            const CPaletteManager& palette = CPaletteManager::GetInstance();
            static constexpr std::pair<int, int> kShapes[] = { { kToolNoteheadFullTriangle, 1 },
                { kToolNoteheadFullDiamond, 3 }, { kToolNoteheadEmptyDiamond, 4 },
                { kToolNoteheadEmptyTriangle, 2 }, { kToolNoteheadX, 5 } };
            // The loop does not stop at a match, so if several head tools are active the last one
            // in the table decides. With none active the head keeps the shape it was inserted
            // with.
            for (const auto& [nTool, nShape] : kShapes)
                if (palette.IsToolActive(nTool))
                    pNote->ChangeParam4(m_pTransaction, nShape);
        }
        AutoBeamAndSpace(m_pTransaction, pStem->GetMeasure(), false);
    }
    if (pNote)
        CScoreObject::PlayNote(*pNote);
    return pNote;
}

// Enters a tablature note in the given slot. A tablature stem already there receives the note and
// keeps its own duration and dots; nDuration and nDots apply to a newly inserted stem.
void CScoreContext::AddTabNote(
    CVerticalEventChunk* pEvent, int nDuration, int nPosition, int nDots, int nSlot)
{
    if (!pEvent || nSlot < 0 || nSlot >= CVerticalEventChunk::VOICE_COUNT)
        return;
    CTabulatureStemChunk* pStem = nullptr;
    {
        CEditGroup group(m_pTransaction, kInsertNoteInEventStep);
        pStem = dynamic_cast<CTabulatureStemChunk*>(pEvent->GetVoice(nSlot));
        if (pStem) {
            AddTabNoteToStem(pStem, nPosition);
        } else {
            // An ordinary chord in the slot gives way; a rest is replaced by the insertion itself.
            if (auto* pChord = dynamic_cast<CStemChunk*>(pEvent->GetVoice(nSlot)))
                pChord->Delete(m_pTransaction);
            pStem = CTabulatureStemChunk::GetOrInsert(m_pTransaction, pEvent, nSlot, nDuration);
            if (!pStem)
                return;
            AddTabNoteToStem(pStem, nPosition);
            SetDotCount(m_pTransaction, pStem, nDots);
        }
        AutoBeamAndSpace(m_pTransaction, pEvent->GetMeasure());
    }
    UpdateSpanners(pStem);
}

CTabulatureNoteChunk* CScoreContext::AddTabNoteToStem(CTabulatureStemChunk* pStem, int nPosition)
{
    if (!pStem)
        return nullptr;
    CTabulatureNoteChunk* pNote = nullptr;
    {
        CEditGroup group(m_pTransaction, kAddNoteheadStep);
        // Without a transaction no note is inserted, so fret entry and playback are skipped as
        // well.
        pNote = m_pTransaction ? m_pTransaction->InsertTabNote(pStem, nPosition) : nullptr;
        AutoBeamAndSpace(m_pTransaction, pStem->GetMeasure(), false);
    }
    if (pNote) {
        // Fret entry begins once the click has laid the part out again, which would end it.
        SetPendingFretEntry(pNote, true);
        CScoreObject::PlayNote(*pNote);
    }
    return pNote;
}

// Inserts a rest in the first free voice, or on a tablature in exactly the slot asked for. If that
// slot is taken the rest is refused and not moved to another voice.
void CScoreContext::InsertRest(
    CVerticalEventChunk* pEvent, int nDuration, int nPosition, int nDots, bool bHidden, int nTabSlot)
{
    if (!pEvent)
        return;
    CMeasure* pMeasure = pEvent->GetMeasure();
    const bool bTablature = pMeasure && pMeasure->IsOnTablature();
    int nSlot = pEvent->FindFreeVoice();
    if (bTablature)
        nSlot = pEvent->IsVoiceFree(nTabSlot) ? nTabSlot : -1;
    if (nSlot < 0)
        return;
    CEditGroup group(m_pTransaction, kInsertRestInEventStep);
    CRestChunk* pRest = CRestChunk::Insert(m_pTransaction, pEvent, nSlot, nDuration);
    if (!pRest)
        return;
    SetDotCount(m_pTransaction, pRest, nDots);
    SetHiddenState(m_pTransaction, pRest, bHidden);
    // The rest follows the clicked height only when it shares the event with another voice; alone
    // it keeps its default place. The count is taken after the insertion, so it can include the
    // rest itself.
    if (pEvent->CountVoices(false) > 1)
        pRest->ChangeBasePitch(m_pTransaction, (nPosition & 0xFFFF) | kStaffSelector);
    if (!bTablature) {
        ReorderVoices(m_pTransaction, pMeasure);
        AutoBeamAndSpace(m_pTransaction, pMeasure);
    } else {
        AutoBeamAndSpace(m_pTransaction, pMeasure, false);
    }
}

// Handles a click on an existing chord in one of three ways. With bFlip it turns the stem and
// ignores the other arguments. With the same duration and no head at that height it adds a head.
// Otherwise it changes the chord to the chosen duration, dots and visibility.
void CScoreContext::ChangeNoteDuration(
    CStemChunk* pStem, int nDuration, int nPosition, int nDots, bool bFlip, bool bHidden)
{
    if (!pStem)
        return;
    if (bFlip) {
        {
            CEditGroup group(m_pTransaction, kFlipStemsStep);
            pStem->FlipStem(m_pTransaction, true);
        }
        UpdateSpanners(pStem);
        return;
    }
    const int nCode = (nPosition & 0xFFFF) | kStaffSelector;
    if (pStem->GetDurationCode() == nDuration && !pStem->FindNoteByCode(nCode)) {
        AddNotehead(pStem, nPosition);
        return;
    }
    {
        CEditGroup group(m_pTransaction, kChangeNoteStep);
        const int nOld = pStem->GetDurationCode();
        if (nOld != nDuration)
            pStem->ChangeDurationCode(m_pTransaction, nDuration);
        SetHiddenState(m_pTransaction, pStem, bHidden);
        SetDotCount(m_pTransaction, pStem, nDots);
        // Only chords whose old code was 2 or less get a new height: 2 to 3 gives 1792, 2 to 1
        // gives 0. Going from 3 to 4 leaves the height alone, so a stem that was adjusted keeps
        // its length.
        if (nOld <= 2)
            pStem->ChangeHeight(m_pTransaction, nDuration < 3 ? 0 : kNormalStemHeight);
        if (pStem->IsBeamed())
            if (CBeamChunkData* pBeam = pStem->GetBeamData())
                pBeam->Delete(m_pTransaction, 0);
        // The direction is chosen afresh from the clicked height for the same chords as above. A
        // chord that already had a stem keeps its direction.
        if (nOld <= 2 && pStem->IsStemDown() != ((nCode & 0xFFFFF) >= 0x88004))
            pStem->FlipStem(m_pTransaction, true);
        CMeasure* pMeasure = pStem->GetMeasure();
        ReorderVoices(m_pTransaction, pMeasure);
        CVerticalEventChunk* pEvent = pStem->GetVerticalEvent();
        const int nGrace = GraceKindOf(CPaletteManager::GetInstance());
        if (pEvent && !pEvent->IsGrace() && nGrace != 0 && m_pTransaction) {
            pEvent->ChangeGrace(m_pTransaction, nGrace);
            const int nHalf = nDuration <= 2 ? 0 : kNormalStemHeight / 2;
            // The height carries a sign here: half of 1792 is 896, stored as -896 for a stem down.
            // This follows the possible flip above, because it relies on the final direction.
            pStem->ChangeHeight(m_pTransaction, pStem->IsStemDown() ? -nHalf : nHalf);
        }
        ApplyBeamTools(m_pTransaction, pStem);
        AutoBeamAndSpace(m_pTransaction, pMeasure);
    }
    UpdateSpanners(pStem);
}

void CScoreContext::ChangeRestDuration(CRestChunk* pRest, int nDuration, int nDots, bool bHidden)
{
    if (!pRest)
        return;
    CEditGroup group(m_pTransaction, kChangeRestStep);
    if (pRest->GetDurationCode() != nDuration)
        pRest->ChangeDurationCode(m_pTransaction, nDuration);
    SetDotCount(m_pTransaction, pRest, nDots);
    SetHiddenState(m_pTransaction, pRest, bHidden);
    CMeasure* pMeasure = pRest->GetMeasure();
    ReorderVoices(m_pTransaction, pMeasure);
    AutoBeamAndSpace(m_pTransaction, pMeasure);
}

// Opens a group only if the duration or the dots differ, so clicking with the same values records
// no step. The spanners are updated either way.
void CScoreContext::ChangeTabStemDuration(CDurationChunk* pStem, int nDuration, int nDots)
{
    if (!pStem)
        return;
    if (pStem->GetDurationCode() != nDuration || pStem->GetDots() != nDots) {
        CEditGroup group(m_pTransaction, kChangeNoteStep);
        if (pStem->GetDurationCode() != nDuration)
            pStem->ChangeDurationCode(m_pTransaction, nDuration);
        SetDotCount(m_pTransaction, pStem, nDots);
        AutoBeamAndSpace(m_pTransaction, pStem->GetMeasure());
    }
    UpdateSpanners(pStem);
}

// nCount is added to the present dots and is not the new total. The sum is held between 0 and 6: 5
// plus 2 gives 6, and 1 minus 2 gives 0.
void CScoreContext::SetDots(CDurationChunk* pChunk, int nCount)
{
    if (!pChunk)
        return;
    CEditGroup group(m_pTransaction, kChangeDotsStep);
    SetDotCount(m_pTransaction, pChunk, std::clamp(pChunk->GetDots() + nCount, 0, kMaxDots));
    AutoBeamAndSpace(m_pTransaction, pChunk->GetMeasure());
}

} // namespace qm
