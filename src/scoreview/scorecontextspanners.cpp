// Symbols placed by dragging: slurs, hairpins, crescendo words, tempo lines, tuplets, ottava and
// trill lines over the notes a rubber band selected, and pedal lines under the band, made when the
// band is released.
#include "scoreview/scorecontext.h"

#include "editing/edittransaction.h"
#include "editing/spanneroperations.h"
#include "framework/core/globals.h"
#include "framework/widgets/scrview.h"
#include "framework/windows/taskevent.h"
#include "layout/zavstaff.h"
#include "midi/playback/sequencer/scoreplaystate.h"
#include "score/model/longchunkdata.h"
#include "score/model/longchunkend.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/arpeggiochunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/endedspanner.h"
#include "score/symbols/longpedalchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/rhythmcode.h"
#include "score/symbols/slurchunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tupletchunkdata.h"
#include "scoreview/palettemanager.h"
#include "scoreview/scorecontexttoolids.h"
#include "scoreview/scoreeditprompts.h"
#include "settings/propertiesowner.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace qm {

namespace {

using namespace palettetools;

constexpr UINT kInsertLegatoStep = 44054;
// The crescendo and decrescendo ids serve both the hairpins and the words, so the two symbols
// share their undo texts.
constexpr UINT kInsertCrescendoStep = 44062;
constexpr UINT kInsertDecrescendoStep = 44064;
constexpr UINT kInsertRitenutoStep = 44056;
constexpr UINT kInsertAccelerandoStep = 44058;
constexpr UINT kInsertDecelerandoStep = 44060;
constexpr UINT kInsertTupletStep = 44081;
constexpr UINT kInsertOttavaAltaStep = 44072;
constexpr UINT kInsertOttavaBassaStep = 44074;
// The trill's own undo text: 44072 would name the step "Insert ottava alto", another symbol.
constexpr UINT kInsertTrillStep = 44076;
constexpr UINT kInsertArpeggioStep = 44118;
constexpr UINT kInsertPedalStep = 44131;

// Document property: offer to repeat a tuplet over similar groups.
constexpr UINT kSuggestAutoTuplets = 8253;
// The question offering to repeat a tuplet, its caption and check box; the names of the tuplets
// follow kTupletNamesBefore by their count ("duplets" at 2).
constexpr UINT kRepeatTupletQuestion = 25100;
// The count is added to this base: 2 gives 25115 and 15 gives 25128, which stays below the caption
// id 25130. OfferRepeatTuplet therefore looks up names only for counts from 2 to 15.
constexpr UINT kTupletNamesBefore = 25113;
constexpr UINT kRepeatTupletCaption = 25130;
constexpr UINT kRepeatTupletStopCheck = 25131;

// Fine positions: six half-spaces below the bottom line and above the top line of a five-line
// staff.
constexpr int kLowestAbove = 0x8800E00;
// One half-space is 256 and the bottom line lies at 0x8800000. Six steps below it is 0x8800000 -
// 0x600 = 0x87FFA00; the top line is eight steps up, so six above it is 0x8800000 + 0xE00 =
// 0x8800E00.
constexpr int kHighestBelow = 0x87FFA00;

// The stems (or every voice chunk, with bRests) of the selection on the staff, in time order.
std::vector<CDurationChunk*> SelectedChunksOn(
    const CScoreSelection& selection, const CStaff* pStaff, bool bRests)
{
    std::vector<CDurationChunk*> chunks;
    for (CChunk* pChunk : selection.GetChunks()) {
        auto* pDuration = dynamic_cast<CDurationChunk*>(pChunk);
        // Without bRests only stems pass. Tuplets and tempo lines ask for rests too, since a rest
        // can begin or end them.
        if (!pDuration || (!bRests && !dynamic_cast<CStemChunk*>(pChunk)))
            continue;
        CMeasure* pMeasure = pDuration->GetMeasure();
        if (!pMeasure || pMeasure->GetStaff() != pStaff)
            continue;
        // A chunk is taken once even if the selection lists it twice; a duplicate would count
        // towards the minimum number of chunks in SpanSelection.
        if (std::find(chunks.begin(), chunks.end(), pDuration) == chunks.end())
            chunks.push_back(pDuration);
    }
    // Callers take front() and back() as the ends of the spanner, so the order must be by system
    // index first and by position within the bar second. A measure without a system counts as
    // index 0.
    std::stable_sort(chunks.begin(), chunks.end(), [](const CDurationChunk* a, const CDurationChunk* b) {
        const int nBarA = a->GetMeasure()->GetSystem() ? a->GetMeasure()->GetSystem()->GetIndex() : 0;
        const int nBarB = b->GetMeasure()->GetSystem() ? b->GetMeasure()->GetSystem()->GetIndex() : 0;
        return nBarA != nBarB ? nBarA < nBarB : a->GetPosition() < b->GetPosition();
    });
    return chunks;
}

// The lowest and highest fine positions of the notes of the chunks.
void NoteExtremes(const std::vector<CDurationChunk*>& chunks, int& nLowest, int& nHighest)
{
    nLowest = INT32_MAX;
    nHighest = INT32_MIN;
    for (CDurationChunk* pChunk : chunks)
        if (auto* pStem = dynamic_cast<CStemChunk*>(pChunk); pStem && pStem->CountNotes() > 0) {
            // The pitch keeps its low 20 bits and moves up by 8, which turns a step into a fine
            // position: 0x88004 becomes 0x8800400. The result has at most 28 bits and fits an int.
            nLowest = std::min(nLowest, (pStem->GetLowestPitch() & 0xFFFFF) << 8);
            nHighest = std::max(nHighest, (pStem->GetHighestPitch() & 0xFFFFF) << 8);
        }
    // The bounds are still crossed when no chunk has a note, as with rests alone. Both then fall
    // back to the middle line, four steps above the bottom one, so that adding an offset cannot
    // overflow.
    if (nLowest > nHighest)
        nLowest = nHighest = 0x8800400;
}

// Below the notes for a band drawn upwards, above them otherwise, never closer to the staff
// than six half-spaces.
int PlaceSpanner(const std::vector<CDurationChunk*>& chunks, bool bUpward, int nOffset)
{
    int nLowest = 0;
    int nHighest = 0;
    NoteExtremes(chunks, nLowest, nHighest);
    // A highest note at 0x8800A00 with offset 768 gives 0x8800D00, which is raised to the limit
    // 0x8800E00. Drawn upwards, a lowest note at 0x87FFC00 with offset 1280 gives 0x87FF700,
    // already below the limit, and is kept.
    return bUpward ? std::min(nLowest - nOffset, kHighestBelow) : std::max(nHighest + nOffset, kLowestAbove);
}

// On a tablature staff a tuplet keeps clear of the strings: seven steps under the bottom line,
// or for the first voice seven steps over the top line (the lines two steps apart).
int TablatureTupletHeight(const CMeasure& measure, int nCommonVoice)
{
    // With n lines two steps apart the top line is at bottom + 2n - 2, and seven more steps give
    // 2n + bottom + 5. For six lines that is bottom + 17.
    const int nBottom = measure.GetParam(CMeasure::PARAM_BOTTOM_LINE_STEP);
    const int nStep = nCommonVoice != 0 ? nBottom - 7 : 2 * measure.GetLineCount() + nBottom + 5;
    return int(unsigned(nStep) * 256u | 0x8000000u);
}

// The common voice of the spanned chunks: those of the selection on the current staff, so that
// a band reaching into a neighbouring staff does not leave the spanner without a voice.
int CommonVoiceOf(const std::vector<CDurationChunk*>& chunks)
{
    return CommonVoiceOfChunks(chunks);
}

// One row for each tuplet tool with fixed numbers: nActual notes are played in the time of
// nNormal, and pszText is what the bracket shows. The custom group has no row, because
// InsertTuplet gets its numbers from the palette.
struct TTupletKind
{
    int nTool;
    int nActual;
    int nNormal;
    const char* pszText;
};

constexpr TTupletKind kTuplets[] = {
    { kToolDuplet, 2, 3, "2" },
    { kToolTriplet, 3, 2, "3" },
    { kToolQuadruplet, 4, 3, "4" },
    { kToolQuintuplet, 5, 4, "5" },
    { kToolSextuplet, 6, 4, "6" },
    { kToolSeptuplet, 7, 4, "7" },
};

} // namespace

CLongChunkData* CScoreContext::CreateSpanner(DWORD dataTag, DWORD startTag, DWORD endTag, CMeasure* pStart,
    int nStartPosition, CMeasure* pEnd, int nEndPosition, int nKind)
{
    // The three tags name the data and its start and end marks; callers build them from one
    // prefix, as in "al8-", "al8[" and "al8]". The result can be null, and each caller tests it
    // before going on.
    TSpannerTags tags;
    tags.data = dataTag;
    tags.start = startTag;
    tags.end = endTag;
    return CreateEndedSpanner(m_pTransaction, tags, nKind, pStart, nStartPosition, pEnd, nEndPosition);
}

void CScoreContext::InsertOttava(CScoreSelection& selection, int nTool, bool bHidden)
{
    if (nTool != kToolOttavaAlto && nTool != kToolOttavaBasso)
        return;
    EnsureSynced();
    CStaff* pStaff = m_pStaff ? m_pStaff->GetStaff() : nullptr;
    // Rests are left out, so a band over rests alone inserts nothing and opens no undo group.
    const std::vector<CDurationChunk*> stems = SelectedChunksOn(selection, pStaff, false);
    if (stems.empty())
        return;
    {
        CEditGroup group(
            m_pTransaction, nTool == kToolOttavaAlto ? kInsertOttavaAltaStep : kInsertOttavaBassaStep);
        // The ends lie one position before the first stem and one after the last, so the line
        // encloses both. Stems at 0 and 96 give -1 and 97.
        CLongChunkData* pData = CreateSpanner(MakeZAVTag("al8-"), MakeZAVTag("al8["), MakeZAVTag("al8]"),
            stems.front()->GetMeasure(), stems.front()->GetPosition() - 1, stems.back()->GetMeasure(),
            stems.back()->GetPosition() + 1, nTool == kToolOttavaAlto ? 5 : 6);
        if (!pData)
            return;
        pData->ChangeVoice(m_pTransaction, CommonVoiceOf(stems));
        const CSelectionRect* pBand = selection.GetRectangle();
        // A band drawn upwards puts the line five steps below the lowest note, otherwise it goes
        // three steps above the highest; PlaceSpanner then applies the limits.
        pData->ChangeBasePitch(m_pTransaction,
            PlaceSpanner(
                stems, pBand && pBand->IsEndAboveStart(), pBand && pBand->IsEndAboveStart() ? 1280 : 768));
        // The argument is true in the hidden case, so true here means hide, not show.
        if (bHidden)
            pData->ChangeVisibility(m_pTransaction, true);
    }
    // The staff refreshes its long chunks after the group has closed and before the part is laid
    // out again, so that the layout meets the new line.
    pStaff->UpdateLongChunks();
    RelayoutPart();
}

void CScoreContext::InsertArpeggio(CScoreSelection& selection)
{
    EnsureSynced();
    CSystemManager* pManager = m_pPart ? m_pPart->GetSystemManager() : nullptr;
    if (!pManager)
        return;
    // Collects the selected notes of one staff in time order. A selected stem contributes all its
    // notes, and the search for duplicates keeps a note from counting twice when both it and its
    // stem are selected.
    const auto notesOn = [&](const CStaff* pStaff) {
        std::vector<CNoteChunk*> notes;
        const auto add = [&](CNoteChunk* pNote) {
            if (pNote && pNote->GetStem() && pNote->GetStem()->GetMeasure()
                && pNote->GetStem()->GetMeasure()->GetStaff() == pStaff
                && std::find(notes.begin(), notes.end(), pNote) == notes.end())
                notes.push_back(pNote);
        };
        for (CChunk* pChunk : selection.GetChunks()) {
            if (auto* pStem = dynamic_cast<CStemChunk*>(pChunk))
                for (CNoteChunk* pNote : pStem->GetNotes())
                    add(pNote);
            else
                add(dynamic_cast<CNoteChunk*>(pChunk));
        }
        std::stable_sort(notes.begin(), notes.end(), [](const CNoteChunk* a, const CNoteChunk* b) {
            const CMeasure* pA = a->GetStem()->GetMeasure();
            const CMeasure* pB = b->GetStem()->GetMeasure();
            const int nBarA = pA->GetSystem() ? pA->GetSystem()->GetIndex() : 0;
            const int nBarB = pB->GetSystem() ? pB->GetSystem()->GetIndex() : 0;
            return nBarA != nBarB ? nBarA < nBarB : a->GetStem()->GetPosition() < b->GetStem()->GetPosition();
        });
        return notes;
    };
    const std::vector<CStaff*>& staves = pManager->GetStaves();
    // The arpeggio starts on the first staff that has selected notes. If there is none, the method
    // leaves before it opens an undo group.
    std::size_t nFirst = 0;
    while (nFirst < staves.size() && notesOn(staves[nFirst]).empty())
        ++nFirst;
    if (nFirst == staves.size())
        return;
    {
        CEditGroup group(m_pTransaction, kInsertArpeggioStep);
        const CSelectionRect* pBand = selection.GetRectangle();
        // Without a band the direction is down, the same as for a band that was not drawn upwards.
        const bool bDown = !(pBand && pBand->IsEndAboveStart());
        CArpeggioChunk* pPrevious = nullptr;
        CVerticalEventChunk* pPreviousEvent = nullptr;
        // The loop runs over adjoining staves and stops at the first one without notes. With notes
        // on staves 1, 2 and 4 the arpeggio covers 1 and 2 and does not reach 4.
        for (std::size_t s = nFirst; s < staves.size(); ++s) {
            std::vector<CNoteChunk*> notes = notesOn(staves[s]);
            if (notes.empty())
                break;
            // The earliest note decides the event. Notes of the same staff that belong to other
            // events do not widen the pitch range below.
            CVerticalEventChunk* pEvent = notes.front()->GetStem()->GetVerticalEvent();
            if (!pEvent)
                break;
            int nHighest = INT32_MIN;
            int nLowest = INT32_MAX;
            for (CNoteChunk* pNote : notes)
                if (pNote->GetStem()->GetVerticalEvent() == pEvent) {
                    nHighest = std::max(nHighest, pNote->GetCode());
                    nLowest = std::min(nLowest, pNote->GetCode());
                }
            // The events of two neighbouring staves have to line up before their arpeggios are
            // joined. If that fails the loop ends, and the arpeggios already inserted above stay.
            if (pPreviousEvent && !pPreviousEvent->AlignWith(m_pTransaction, pEvent))
                break;
            CArpeggioChunk* pArpeggio
                = m_pTransaction ? m_pTransaction->InsertArpeggio(pEvent, bDown ? 1 : 0) : nullptr;
            if (!pArpeggio)
                break;
            pArpeggio->ChangePitches(m_pTransaction, nHighest, nLowest);
            // Each arpeggio is linked to the one on the staff below it, which turns the separate
            // pieces into one chain from the top down.
            if (pPrevious)
                pPrevious->ChangeConnection(m_pTransaction, pArpeggio);
            pPrevious = pArpeggio;
            pPreviousEvent = pEvent;
        }
    }
    RelayoutPart();
}

void CScoreContext::OfferRepeatTuplet(
    const CString& strPattern, const CTupletChunkData& tuplet, int nPatternCode)
{
    IScoreDocument* pDocument = m_pScore ? m_pScore->GetOwner() : nullptr;
    // The offer depends on a document property, which the check box below can turn off. Returning
    // here skips the final layout, but InsertTuplet has already laid the part out.
    if (!pDocument || pDocument->GetPropertyInt(kSuggestAutoTuplets) == 0)
        return;
    const int nActual = tuplet.GetActualCount();
    CString strName;
    if (nActual >= 2 && nActual <= 15)
        strName.LoadString(UINT(kTupletNamesBefore + nActual));
    // Counts outside 2 to 15 have no name, and a load may also yield nothing; the tuplet's own
    // text then stands in for the name.
    if (strName.IsEmpty())
        strName = tuplet.GetText();
    CString strFormat;
    strFormat.LoadString(kRepeatTupletQuestion);
    CString strQuestion;
    // The arguments must match the placeholders of the loaded text in order and type: name,
    // number, description. The number is half the pattern's length, so a pattern of six characters
    // gives 3.
    strQuestion.Format(static_cast<const char*>(strFormat), static_cast<const char*>(strName),
        strPattern.GetLength() / 2, static_cast<const char*>(DescribeRhythmCode(strPattern)));
    CString strCaption;
    strCaption.LoadString(kRepeatTupletCaption);
    CString strCheck;
    strCheck.LoadString(kRepeatTupletStopCheck);
    bool bStop = false;
    const int nAnswer = GetScoreEditPrompts().AskChecked(
        strCaption, strQuestion, strCheck, MB_YESNO | MB_ICONQUESTION, bStop);
    if (nAnswer == IDYES && m_pScore) {
        {
            // The repeats form an undo step of their own, apart from the one that inserted the
            // first tuplet. Measure times are recalculated once that step is closed.
            CEditGroup group(m_pTransaction, kInsertTupletStep);
            m_pScore->ApplyTupletToSimilar(m_pTransaction, strPattern, tuplet, nPatternCode);
        }
        m_pScore->RecalcMeasureTimes();
    }
    // The check box counts with either answer, so a user can accept this repeat and still stop
    // later offers. The property is written through whichever of the two interfaces the document
    // has.
    if (bStop) {
        if (auto* pStandalone = dynamic_cast<CStandaloneScoreDocument*>(pDocument))
            pStandalone->SetPropertyInt(kSuggestAutoTuplets, 0);
        else if (auto* pOwner = dynamic_cast<IPropertiesOwner*>(pDocument))
            pOwner->SetDialogBool(kSuggestAutoTuplets, false);
    }
    RelayoutPart();
}

void CScoreContext::SpanSelection(CScoreSelection& selection, UINT nStep, const char* pszTag, int nKind,
    int nOffset, int nMinimum, bool bHidden)
{
    CStaff* pStaff = m_pStaff ? m_pStaff->GetStaff() : nullptr;
    if (!pStaff)
        return;
    // The selection's own rectangle comes first; the rubber band still held by the context serves
    // when it has none. With neither, the symbol is placed as for a band drawn downwards.
    const CSelectionRect* pBand = selection.GetRectangle() ? selection.GetRectangle() : m_pRubberBand.get();
    const bool bUpward = pBand && pBand->IsEndAboveStart();
    // The three letters of pszTag become a full tag by a fourth character: "dyn" gives "dyn-" for
    // the data, "dyn[" for the start and "dyn]" for the end.
    const DWORD dataTag = MakeZAVTag(pszTag[0], pszTag[1], pszTag[2], '-');
    // Tempo lines span vertical events, rests included, and belong to no voice.
    const bool bTempoLine = dataTag == MakeZAVTag("acc-");
    const std::vector<CDurationChunk*> stems = SelectedChunksOn(selection, pStaff, bTempoLine);
    // Slurs, hairpins and crescendo words need two stems, trills and tempo lines one. Callers must
    // pass at least 1, because front() and back() are used below without another test.
    if (int(stems.size()) < nMinimum)
        return;
    const bool bDynamic = dataTag == MakeZAVTag("dyn-") || dataTag == MakeZAVTag("cre-");
    // A hairpin or crescendo line gets a hidden twin on the other staff of a braced pair, so that
    // both hands play it.
    CStaff* pTwinStaff = bDynamic && m_pScore && !m_pScore->DynamicsOnActiveStaffOnly()
        ? CStaff::GetBracePartner(stems.front()->GetMeasure())
        : nullptr;
    CLongChunkData* pTwin = nullptr;
    {
        CEditGroup group(m_pTransaction, nStep);
        CLongChunkData* pData = CreateSpanner(dataTag, MakeZAVTag(pszTag[0], pszTag[1], pszTag[2], '['),
            MakeZAVTag(pszTag[0], pszTag[1], pszTag[2], ']'), stems.front()->GetMeasure(),
            stems.front()->GetPosition() - 1, stems.back()->GetMeasure(), stems.back()->GetPosition() + 1,
            nKind);
        // Leaving here closes the group through its destructor and skips the twin, the staff
        // update and the layout.
        if (!pData)
            return;
        // A trill is put in voice 0 whatever the notes belong to; the other symbols take the
        // common voice of their stems.
        if (!bTempoLine)
            pData->ChangeVoice(m_pTransaction, dataTag == MakeZAVTag("tri-") ? 0 : CommonVoiceOf(stems));
        if (bHidden)
            pData->ChangeVisibility(m_pTransaction, true);
        // A slur computes its own curve from the direction and does not use nOffset. A trill goes
        // above the notes even for a band drawn upwards; the rest follow the band.
        if (auto* pSlur = dynamic_cast<CSlurChunkData*>(pData))
            pSlur->RecalcCurve(m_pTransaction, bUpward);
        else if (dataTag == MakeZAVTag("tri-"))
            pData->ChangeBasePitch(m_pTransaction, PlaceSpanner(stems, false, nOffset));
        else
            pData->ChangeBasePitch(m_pTransaction, PlaceSpanner(stems, bUpward, nOffset));
        // The twin is made inside the same group, so one undo removes the line from both staves.
        if (pTwinStaff)
            pTwin = pTwinStaff->MirrorHairpin(m_pTransaction, *pData);
    }
    if (pTwin)
        pTwinStaff->UpdateLongChunks();
    pStaff->UpdateLongChunks();
    // The hint is posted as a task, so it runs later and does not hold up the staff update and
    // layout here.
    if (bDynamic)
        PostTask([] { ShowPianoDynamicsHint(); });
    RelayoutPart();
}

void CScoreContext::InsertCrescendo(CScoreSelection& selection, int nTool, bool bHidden)
{
    // Other tools fall through, which lets FinishDraggedSymbol call this without a test. The kind
    // is 1 for the crescendo, and for the decrescendo it is 1 plus the distance between the two
    // tool ids, so renumbering the tools would change it.
    if (nTool == kToolCrescendoText || nTool == kToolDecrescendoText)
        SpanSelection(selection, nTool == kToolCrescendoText ? kInsertCrescendoStep : kInsertDecrescendoStep,
            "cre", nTool - kToolCrescendoText + 1, 768, 2, bHidden);
}

void CScoreContext::InsertHairpin(CScoreSelection& selection, int nTool, bool bHidden)
{
    // Works like InsertCrescendo, but with the tag "dyn" and five steps of distance instead of
    // three. The kind again depends on the distance between the two tool ids.
    if (nTool == kToolHairpinCrescendo || nTool == kToolHairpinDecrescendo)
        SpanSelection(selection,
            nTool == kToolHairpinCrescendo ? kInsertCrescendoStep : kInsertDecrescendoStep, "dyn",
            nTool - kToolHairpinCrescendo + 1, 1280, 2, bHidden);
}

void CScoreContext::InsertTempoChange(CScoreSelection& selection, int nTool, bool bHidden)
{
    // Each row ties a tool to its undo text and to the kind stored in the line. A tool that is not
    // listed matches no row and inserts nothing.
    static const struct
    {
        int nTool;
        UINT nStep;
        int nKind;
    } kinds[] = { { kToolRitenuto, kInsertRitenutoStep, 9 }, { kToolAccelerando, kInsertAccelerandoStep, 3 },
        { kToolDecel, kInsertDecelerandoStep, 4 } };
    for (const auto& kind : kinds)
        if (kind.nTool == nTool)
            SpanSelection(selection, kind.nStep, "acc", kind.nKind, 768, 1, bHidden);
}

void CScoreContext::FinishDraggedSymbol()
{
    EnsureSynced();
    CPaletteManager& palette = CPaletteManager::GetInstance();
    const int nTool = palette.GetSelectedTool();
    const bool bHidden = (palette.GetMode() & PALETTE_MODE_HIDDEN_SYMBOLS) != 0;
    // During playback, or without a selection or staff, nothing is inserted, yet the sync and the
    // clearing at the end still run.
    if (m_pSelection && m_pStaff && m_pStaff->GetStaff() && !IsScorePlaying(m_pScore)) {
        CScoreSelection& selection = *m_pSelection;
        const CSelectionRect* pBand
            = selection.GetRectangle() ? selection.GetRectangle() : m_pRubberBand.get();
        if (nTool == kToolLegato)
            SpanSelection(selection, kInsertLegatoStep, "slu", 0, 0, 2, bHidden);
        if (nTool == kToolArpeggio)
            InsertArpeggio(selection);
        InsertHairpin(selection, nTool, bHidden);
        InsertCrescendo(selection, nTool, bHidden);
        InsertTempoChange(selection, nTool, bHidden);
        // The septuplet is tested by itself in addition to the range. InsertTuplet can clear the
        // selection, so for a tuplet tool nothing after this call may use selection or pBand.
        if ((nTool >= kToolDuplet && nTool <= kToolCustomRhythmicGroup) || nTool == kToolSeptuplet)
            InsertTuplet(nTool, palette.GetCustomDivisions(), palette.GetCustomValue(), bHidden);
        if (nTool == kToolOttavaAlto || nTool == kToolOttavaBasso)
            InsertOttava(selection, nTool, bHidden);
        if (nTool == kToolTrill)
            SpanSelection(selection, kInsertTrillStep, "tri", 0, 768, 1, bHidden);
        // A pedal line needs only the band's two end points, not the selected notes, hence the
        // test of pBand here.
        if ((nTool == CLongPedalChunk::TOOL_NOTCHED || nTool == CLongPedalChunk::TOOL_STRAIGHT) && pBand)
            InsertPedalLine(*pBand, nTool, bHidden);
    }
    EnsureSynced();
    ClearSelection(true);
}

void CScoreContext::InsertPedalLine(const CSelectionRect& band, int nTool, bool bHidden)
{
    if (nTool != CLongPedalChunk::TOOL_NOTCHED && nTool != CLongPedalChunk::TOOL_STRAIGHT)
        return;
    CStaff* pStaff = m_pStaff ? m_pStaff->GetStaff() : nullptr;
    if (!pStaff || !m_pTransaction)
        return;
    CSelectionPosition first = band.GetStart();
    CSelectionPosition last = band.GetEnd();
    // A band drawn leftwards still gives a line that runs forwards.
    if (last.m_document.x < first.m_document.x)
        std::swap(first, last);
    CMeasure* pFirst = nullptr;
    CMeasure* pLast = nullptr;
    int nFirstOffset = 0;
    int nLastOffset = 0;
    // Both ends must fall on a measure of the current staff; otherwise the method returns before
    // it opens an undo group.
    if (!m_pStaff->MeasureAtX(first.m_document.x, &pFirst, &nFirstOffset, true) || !pFirst
        || !m_pStaff->MeasureAtX(last.m_document.x, &pLast, &nLastOffset, true) || !pLast)
        return;
    // The painter converts heights relative to its current staff, so the staff has to be set
    // before the two calls below. They take the device y, while the measures were found by the
    // document x.
    m_painter.SetStaff(m_pStaff);
    const int nFirstHeight = m_painter.YToFinePosition(first.m_device.y, false, kStaffSelector << 8);
    const int nLastHeight = m_painter.YToFinePosition(last.m_device.y, false, kStaffSelector << 8);
    {
        CEditGroup group(m_pTransaction, kInsertPedalStep);
        CLongPedalChunkData* pLine = !m_pTransaction
            ? nullptr
            : m_pTransaction->CreatePedalLine(nTool == CLongPedalChunk::TOOL_NOTCHED
                    ? CLongPedalChunkData::STYLE_NOTCHED
                    : CLongPedalChunkData::STYLE_STRAIGHT,
                pFirst, pFirst->XToPosition(nFirstOffset), pLast, pLast->XToPosition(nLastOffset));
        if (!pLine)
            return;
        if (bHidden)
            pLine->ChangeVisibility(m_pTransaction, true);
        // The line is stored as its lower height plus the distance to the higher one. Ends at
        // 0x87FF800 and 0x87FF500 give a base of 0x87FF500 and a property of 0x300, or 768. Both
        // steps are the same whichever end is higher.
        pLine->ChangeBasePitch(m_pTransaction, std::min(nFirstHeight, nLastHeight));
        pLine->ChangeProperty0(m_pTransaction, std::abs(nLastHeight - nFirstHeight));
    }
    pStaff->UpdateLongChunks();
    RelayoutPart();
}

void CScoreContext::InsertTuplet(int nTool, int nCustomActual, int nCustomNormal, bool bHidden)
{
    int nActual = nCustomActual;
    int nNormal = nCustomNormal;
    CString strText;
    // The custom group writes its ratio as text, so 5 and 3 give "5:3". The fixed tuplets show the
    // single number from the table, and a tool without a row ends the method.
    if (nTool == kToolCustomRhythmicGroup) {
        strText.Format("%i:%i", nActual, nNormal);
    } else {
        const auto* pKind = std::find_if(std::begin(kTuplets), std::end(kTuplets),
            [nTool](const TTupletKind& kind) { return kind.nTool == nTool; });
        if (pKind == std::end(kTuplets))
            return;
        nActual = pKind->nActual;
        nNormal = pKind->nNormal;
        strText = pKind->pszText;
    }
    CStaff* pStaff = m_pStaff ? m_pStaff->GetStaff() : nullptr;
    // Rests count as members of a tuplet, unlike in slurs or ottava lines.
    const std::vector<CDurationChunk*> chunks
        = m_pSelection ? SelectedChunksOn(*m_pSelection, pStaff, true) : std::vector<CDurationChunk*>();
    // A tuplet cannot cross a bar line. The chunks are in time order, so comparing the measures of
    // the first and the last covers those between.
    if (chunks.empty() || chunks.front()->GetMeasure() != chunks.back()->GetMeasure())
        return;
    CMeasure* pMeasure = chunks.front()->GetMeasure();
    const CSelectionRect* pBand
        = m_pSelection->GetRectangle() ? m_pSelection->GetRectangle() : m_pRubberBand.get();
    const bool bUpward = pBand && pBand->IsEndAboveStart();
    CTupletChunkData* pTuplet = nullptr;
    {
        CEditGroup group(m_pTransaction, kInsertTupletStep);
        pTuplet = CTupletChunkData::Create(m_pTransaction, pMeasure, chunks.front()->GetPosition() - 1,
            pMeasure, chunks.back()->GetPosition() + 1);
        if (!pTuplet)
            return;
        pTuplet->ChangeVoice(m_pTransaction, CommonVoiceOf(chunks));
        if (bHidden)
            pTuplet->ChangeVisibility(m_pTransaction, true);
        // A tuplet of rests alone starts from the middle line: 0x8800400 + 768 = 0x8800700, which
        // PlaceSpanner raises to 0x8800E00 when the band was not drawn upwards. Tablature uses a
        // fixed height that depends on the voice, not on the notes.
        const int nHeight = pStaff->IsTablature() ? TablatureTupletHeight(*pMeasure, CommonVoiceOf(chunks))
                                                  : PlaceSpanner(chunks, bUpward, 768);
        // Both ends get the same height, so the bracket starts out level.
        pTuplet->SetEndHeight(m_pTransaction, 0, nHeight);
        pTuplet->SetEndHeight(m_pTransaction, 1, nHeight);
        // The placement chose the side; the bracket then clears its notes on that side.
        if (!pStaff->IsTablature())
            pTuplet->RecalcBracket(m_pTransaction);
        pTuplet->ChangeData(m_pTransaction, nActual, nNormal, strText);
        const unsigned nMode = CurrentPaletteMode();
        // The automatic beaming and spacing steps run inside the group, so undoing the tuplet
        // takes them back as well.
        if (nMode & PALETTE_MODE_AUTO_BEAMING)
            pMeasure->RemoveEmptySpanners(m_pTransaction);
        if ((nMode & PALETTE_MODE_AUTO_SPACING) && pMeasure->GetSystem())
            pMeasure->GetSystem()->RetimeAndRespace(m_pTransaction);
    }
    RelayoutPart();
    const CString strInserted = pTuplet->GetText();
    if (nActual >= 2 && nActual <= 15) {
        // The offer comes when a tuplet has the same text, tool and numbers as the one before it.
        // A first triplet only stores its values; a second one matches them and leads to the
        // question.
        if (strInserted == m_strLastTupletText && nTool == m_nLastTupletTool && nActual == m_nLastTupletActual
            && nNormal == m_nLastTupletNormal) {
            // The pattern and its code are taken from the chunks before ClearSelection and before
            // the offer can change the score.
            const int nPattern = RhythmBeamPattern(chunks);
            CString strPattern;
            for (const CDurationChunk* pChunk : chunks)
                AppendRhythmCode(strPattern, *pChunk);
            ClearSelection(true);
            OfferRepeatTuplet(strPattern, *pTuplet, nPattern);
        } else {
            m_strLastTupletText = strInserted;
        }
    }
    // Tool and numbers are remembered even for counts outside 2 to 15, while the text is stored
    // only within that range. A different tuplet in between therefore breaks the match.
    m_nLastTupletTool = nTool;
    m_nLastTupletActual = nActual;
    m_nLastTupletNormal = nNormal;
}

} // namespace qm
