// The eraser: a click in Delete mode removes what lies under the pointer, as one named undo step,
// choosing by the palette's tool and the kind of the highlighted object; then the measure marks
// (repeat-last, multi-measure rest) under the pointer.
#include "scoreview/scorecontext.h"

#include "editing/edittransaction.h"
#include "framework/core/globals.h"
#include "layout/drawnobject.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "midi/model/midi.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/miditrackevent.h"
#include "score/model/longchunkdata.h"
#include "score/model/longchunkend.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/simplemeasurechunk.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/glisschunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/midieventchunks.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tabulaturestemchunk.h"
#include "score/symbols/tiechunk.h"
#include "score/symbols/timesignaturechunk.h"
#include "score/symbols/trillchunk.h"
#include "scoreview/palettemanager.h"
#include "scoreview/scorecontexttoolids.h"
#include "scoreview/scorecontextview.h"
#include "scoreview/scoreeditprompts.h"

#include <initializer_list>

namespace qm {

namespace {

using namespace palettetools;

// These ids go to the CEditGroup that wraps a deletion, so the edits made while that group is open
// form one undo step.
constexpr UINT kDeleteNoteStep = 44011;
constexpr UINT kDeleteRestStep = 44015;
constexpr UINT kDeleteNoteheadStep = 44008;
constexpr UINT kDeleteArticulationStep = 44042;
constexpr UINT kDeleteSelectedArticulationsStep = 44199;
constexpr UINT kDeleteTremoloStep = 44193;
constexpr UINT kDeleteFermataStep = 44161;
constexpr UINT kRemoveAltRepeatStep = 44123;
constexpr UINT kDeleteBarlineStep = 44049;
constexpr UINT kDeleteRepeatLastStep = 44087;
constexpr UINT kDeleteMultiRestStep = 44089;
constexpr UINT kDeleteSymbolStep = 44040;
constexpr UINT kDeleteMidiEventStep = 44182;
// "Removing a barline at the end of a system will cause notes to scroll to next system."
constexpr UINT kEndOfLineBarlineMessage = 54055;

// A hit on a chord's or rest's articulation area, or on a note's accidental, removes only what
// that area shows.
bool EraserDeleteHit(CChunk* pChunk, CEditTransaction* pTransaction, int nAreaFlags)
{
    // The caller passes the object's full flags; only the three area bits go on. Flags of 0x20C,
    // for example, become 0x200, and an object hit outside its areas gives 0.
    nAreaFlags &= 0x700;
    if (auto* pStem = dynamic_cast<CStemChunk*>(pChunk))
        return pStem->DeleteAt(pTransaction, nAreaFlags);
    if (auto* pRest = dynamic_cast<CRestChunk*>(pChunk))
        return pRest->DeleteAt(pTransaction, nAreaFlags);
    if (auto* pNote = dynamic_cast<CNoteChunk*>(pChunk))
        return pNote->DeleteAt(pTransaction, nAreaFlags);
    // A tablature note takes no area argument, so the masked flags play no part in its deletion.
    if (auto* pTabNote = dynamic_cast<CTabulatureNoteChunk*>(pChunk))
        return pTabNote->DeleteHit(pTransaction);
    // Any other kind of chunk goes as a whole. The chunk must not be null: the casts above let
    // null fall through to this call.
    return pChunk->Delete(pTransaction);
}

// Both ends are included, so a range is right only while the tool ids between its two ends all
// belong to it. Check the callers before inserting a new id in the middle of a range.
bool IsToolIn(int nTool, int nFirst, int nLast)
{
    return nTool >= nFirst && nTool <= nLast;
}

// The articulation entry a tool removes, -1 for any other tool.
int ArticulationByteOfTool(int nTool)
{
    // The result is used as an index into TArticulations::bytes. Tools that share an entry erase
    // each other's marks: the down-bow tool also clears an up-bow, because both map to BOWING, and
    // sforzato and sforzando work the same way.
    switch (nTool) {
    case kToolStaccato:
        return TArticulations::STACCATO;
    case kToolTenuto:
        return TArticulations::TENUTO;
    case kToolAccent:
        return TArticulations::ACCENT;
    case kToolSoftAccent:
        return TArticulations::SOFT_ACCENT;
    case kToolMordent:
        return TArticulations::MORDENT;
    case kToolInvertedMordent:
        return TArticulations::INVERTED_MORDENT;
    case kToolSforzato:
    case kToolSforzando:
        return TArticulations::SFORZATO;
    case kToolTurn:
        return TArticulations::TURN;
    case kToolDownBow:
    case kToolUpBow:
        return TArticulations::BOWING;
    default:
        // The four tremolo tools share one entry, so any of them clears it. The -1 makes the
        // caller's ">= 0" test fail, and the tool is then offered to the later branches.
        return IsToolIn(nTool, kToolArticulationTremolo1, kToolArticulationTremolo4)
            ? int(TArticulations::TREMOLO)
            : -1;
    }
}

// The tools with which the eraser takes the whole chunk (rule 14), besides no tool at all.
bool DeletesWholeChunk(int nTool)
{
    // EraseObject asks this last, after the branches for particular tools and tags, so a tool
    // listed here can still be caught earlier. A tool that is neither caught there nor listed here
    // erases nothing from the highlighted object.
    return IsToolIn(nTool, kToolPpp, kToolFff) || nTool == kToolPppp || nTool == kToolFfff
        || nTool == kToolFortepiano || IsToolIn(nTool, kToolLento, kToolMetronomeMark) || nTool == kToolDecel
        || IsToolIn(nTool, kToolExPedalPed, kToolExPedalN) || nTool == kToolBreath
        || IsToolIn(nTool, kToolRehearsalNumber1, kToolRehearsalNumber10) || nTool == kToolRehearsalMarks
        || nTool == kToolLegato || IsToolIn(nTool, kToolHairpinCrescendo, kToolDecrescendoText)
        || nTool == kToolOttavaAlto || nTool == kToolOttavaBasso
        || IsToolIn(nTool, kToolDaCapoAlCoda, kToolSegno) || IsToolIn(nTool, kToolDalSegnoAlFine, kToolToCoda)
        || nTool == kToolDaCapo || nTool == kToolDalSegno
        || IsToolIn(nTool, kToolTimeSignatureC, kToolTimeSignature6_8) || nTool == kToolTimeSignatureCustom
        || IsToolIn(nTool, kToolCMajorAMinor, kToolCbMajorAbMinor)
        || IsToolIn(nTool, kToolTrebleClef, kToolClefBassOttavaBassa)
        || IsToolIn(nTool, kToolDuplet, kToolCustomRhythmicGroup) || nTool == kToolSeptuplet
        || nTool == kToolTrill || nTool == kToolArpeggio || nTool == kToolText || nTool == kToolATempo;
}

// Does nothing for a null measure, for a measure that has no system, or while Auto-Spacing is off
// in the palette mode.
void RespaceColumnOf(CEditTransaction* pTransaction, CMeasure* pMeasure)
{
    if (pMeasure && pMeasure->GetSystem() && (CurrentPaletteMode() & PALETTE_MODE_AUTO_SPACING))
        pMeasure->GetSystem()->RetimeAndRespace(pTransaction);
}

// After a voice chunk went: an event left without voices goes too, the measure re-sorts its own
// voices, drops single-stem beams with Auto-Beaming and is spaced again with Auto-Spacing.
void TidyAfterVoiceDeletion(
    CEditTransaction* pTransaction, CVerticalEventChunk* pEvent, CMeasure* pMeasure, bool bVoices)
{
    // The event and the measure must be fetched before the voice chunk is deleted, because the
    // chunk can't be asked afterwards. A null event skips this step; callers pass null when the
    // deletion already takes the event with it.
    if (pEvent && !pEvent->HasVoices())
        pEvent->Delete(pTransaction);
    if (!pMeasure)
        return;
    // The tablature branch passes false here and gets only the event check and the respacing;
    // chords and rests pass true.
    if (bVoices) {
        CMeasure::ReorderVoices(pMeasure, pTransaction, false, true);
        if (CurrentPaletteMode() & PALETTE_MODE_AUTO_BEAMING)
            pMeasure->RemoveEmptySpanners(pTransaction);
    }
    // Spacing comes last so that it works on the measure after the empty event, the voice order
    // and the beams have been settled.
    RespaceColumnOf(pTransaction, pMeasure);
}

} // namespace

// Removes a whole chord and tidies its measure in one step. It is called directly for a click on a
// chord, and also when the cluster tool has removed a chord's last notehead; in that case this
// group opens inside the notehead group.
void CScoreContext::DeleteStem(CStemChunk* pStem)
{
    if (!pStem)
        return;
    CEditGroup group(m_pTransaction, kDeleteNoteStep);
    // Both are read before the deletion, since TidyAfterVoiceDeletion needs them once the stem is
    // gone.
    CVerticalEventChunk* pEvent = pStem->GetVerticalEvent();
    CMeasure* pMeasure = pStem->GetMeasure();
    pStem->Delete(m_pTransaction);
    TidyAfterVoiceDeletion(m_pTransaction, pEvent, pMeasure, true);
}

// Removes a barline by merging the bars on either side of it. Anything that isn't a barline, null
// included, is ignored. The question to the user comes before the undo group is opened, so Cancel
// leaves no step behind.
void CScoreContext::DeleteBarline(CDrawnObject* pObject)
{
    EnsureSynced();
    auto* pBarline = pObject ? dynamic_cast<CBarlineChunk*>(pObject->GetChunk()) : nullptr;
    if (!pBarline)
        return;
    // The message appears only when one of these two flag bits is set; for other barlines the test
    // stops before the prompt and the deletion goes straight on.
    if ((pObject->GetFlags() & 0xC)
        && GetScoreEditPrompts().ShowMessage(kEndOfLineBarlineMessage, MB_OKCANCEL | MB_ICONINFORMATION)
            == IDCANCEL)
        return;
    {
        // The braces close the group before the part is reformatted and the selection rebuilt, so
        // only the edits themselves lie inside it.
        CEditGroup group(m_pTransaction, kDeleteBarlineStep);
        // The other bars of the line keep the widths they are shown with.
        if (m_pLine)
            m_pLine->FreezeWidths(m_pTransaction);
        // A line's last barline before a bar that holds only a new key or time signature: the
        // signatures are set again with their courtesy shown, and the bar before takes that bar
        // in without moving anything, at that bar's width.
        CSystem* pBefore = pBarline->GetSystemBefore();
        // Both neighbours are taken while the barline still stands between them; after the merge
        // it can no longer be asked.
        CSystem* pAfter = pBarline->GetSystemAfter();
        bool bMerged = false;
        int nAfterWidth = 0;
        if ((pObject->GetFlags() & CDrawnObject::FLAG_LINE_END_BARLINE_2) && pBefore && pAfter) {
            // The map is keyed by chunk tag, so count() tells whether a kind occurs at all. A
            // following bar with a key signature and no vertical event qualifies; one that also
            // holds a vertical event doesn't, and neither does one with no signature.
            std::map<DWORD, int> tags;
            pAfter->CountTags(tags);
            const bool bKey = tags.count(CKeySignatureChunk::TAG) != 0;
            const bool bTime = tags.count(CTimeSignatureChunk::TAG) != 0;
            if (tags.count(CVerticalEventChunk::TAG) == 0 && (bKey || bTime)) {
                // The signatures are sent again on both sides of the barline, and only the kinds
                // found in the following bar are touched.
                for (CSystem* pColumn : { pBefore, pAfter }) {
                    if (bKey)
                        pColumn->ResendKeySignatures(m_pTransaction, true);
                    if (bTime)
                        pColumn->ResendTimeSignature(m_pTransaction, true);
                }
                bMerged = true;
                // The width is read now because the following bar is taken into the one before by
                // the merge below.
                nAfterWidth = pAfter->GetWidth();
            }
        }
        // The width is set only if the merge succeeds and this was the signature-only case.
        // bMerged can be true only when pBefore was found, so pBefore needs no check of its own
        // here.
        if (pBarline->RemoveByMerging(m_pTransaction, bMerged ? 1 : 0) && bMerged)
            pBefore->SetNaturalWidth(m_pTransaction, nAfterWidth);
    }
    if (m_pPart)
        m_pPart->Reformat();
    RebuildSelection(true, true);
}

// Works in two halves. The first acts on the highlighted object, if that object accepts the
// current tool; the second looks for measure marks and runs only when nothing is highlighted.
// Since a successful erase clears the highlight, one click can remove an object and then a measure
// mark beneath it.
void CScoreContext::EraseObject(const TScoreClick& click)
{
    EnsureSynced();
    if (m_pView && m_pView->IsPrinting())
        return;
    CPaletteManager& palette = CPaletteManager::GetInstance();
    const int nTool = palette.GetSelectedTool();
    // Tool 0 is the bare eraser: it matches the note, rest and barline branches below and finally
    // whole-chunk deletion.
    const bool bNoTool = nTool == 0;
    auto selected = [&](int nFirst, int nLast) { return palette.GetSelectedToolInRange(nFirst, nLast) != 0; };
    CEditTransaction* pTransaction = m_pTransaction;
    CDrawnObject* pObject = m_pHighlighted;
    CChunk* pChunk = pObject ? pObject->GetChunk() : nullptr;
    // An object that refuses the tool stays highlighted, which also keeps the measure marks under
    // it from being erased by this click.
    if (pChunk && pObject->AcceptsTool(palette.GetMode() & PALETTE_MODE_MASK, nTool, 0)) {
        const DWORD tag = pChunk->GetTag();
        // Tests two of the three bits that EraserDeleteHit keeps. With only the 0x100 bit set, a
        // click counts as a hit on the chord or rest itself.
        const bool bArea = (pObject->GetFlags() & 0x600) != 0;
        const bool bNoteTool = selected(kFirstNoteTool, kLastNoteTool) || bNoTool;
        // The chain below ends in one of three ways: bWhole leaves the deletion to the shared code
        // after it, bDone alone means the branch did its own work, and bDone false means no branch
        // matched. The first match wins, so narrow cases must stay above the general one at the
        // end.
        bool bWhole = false;
        bool bDone = true;
        if (selected(kToolSharp, kToolNatural) && tag == kNoteTag) {
            // The note itself stays; only its accidental is changed.
            static_cast<CNoteChunk*>(pChunk)->ChangeAccidental(pTransaction, 0);
        } else if (selected(kToolSharp, kToolNatural) && tag == kTrillTag) {
            if (auto* pTrill = dynamic_cast<CTrillChunk*>(pChunk))
                pTrill->ChangeAccidental(pTransaction, 0);
        } else if (bNoteTool && tag == kStemTag) {
            // With no tool, a click on an area goes to EraserDeleteHit and takes only what the
            // area shows. With a note tool, the same click takes the whole chord.
            if (bArea && bNoTool)
                bWhole = true;
            else
                DeleteStem(static_cast<CStemChunk*>(pChunk));
        } else if (bNoteTool && tag == kTabStemTag) {
            CEditGroup group(pTransaction, kDeleteNoteStep);
            auto* pStem = static_cast<CTabulatureStemChunk*>(pChunk);
            // HitDeletesEvent is asked before the deletion. When the hit will remove the event
            // itself, null is passed on so that the tidying doesn't touch an event that is gone.
            CVerticalEventChunk* pEvent = pStem->HitDeletesEvent() ? nullptr : pStem->GetVerticalEvent();
            CMeasure* pMeasure = pStem->GetMeasure();
            pStem->DeleteHit(pTransaction);
            TidyAfterVoiceDeletion(pTransaction, pEvent, pMeasure, false);
        } else if (bNoteTool && tag == kTabNoteTag) {
            bWhole = true;
        } else if ((selected(kFirstRestTool, kLastRestTool) || bNoTool) && tag == kRestTag) {
            // Same split as for chords: only the bare eraser removes an area's content alone,
            // while a rest tool takes the rest wherever it is hit.
            if (bArea && bNoTool) {
                bWhole = true;
            } else {
                CEditGroup group(pTransaction, kDeleteRestStep);
                auto* pRest = static_cast<CRestChunk*>(pChunk);
                CVerticalEventChunk* pEvent = pRest->GetVerticalEvent();
                CMeasure* pMeasure = pRest->GetMeasure();
                pRest->Delete(pTransaction);
                TidyAfterVoiceDeletion(pTransaction, pEvent, pMeasure, true);
            }
        } else if (palette.IsToolActive(kClusterNoteTool) && tag == kNoteTag) {
            // Takes one notehead out of a chord. A chord of two notes keeps its stem and the other
            // note; when the last note goes, the stem follows through DeleteStem, so no stem is
            // left without notes.
            CEditGroup group(pTransaction, kDeleteNoteheadStep);
            auto* pNote = static_cast<CNoteChunk*>(pChunk);
            CStemChunk* pStem = pNote->GetStem();
            // The measure is read first because the stem may be deleted before the respacing at
            // the end of this branch.
            CMeasure* pMeasure = pNote->GetStem()->GetMeasure();
            pNote->Delete(pTransaction);
            if (pStem && pStem->GetNotes().empty())
                DeleteStem(pStem);
            RespaceColumnOf(pTransaction, pMeasure);
        } else if (palette.IsToolActive(kClusterNoteTool) && tag == kTabNoteTag) {
            bWhole = true;
        } else if (tag == kStemTag && ArticulationByteOfTool(nTool) >= 0) {
            auto* pStem = static_cast<CStemChunk*>(pChunk);
            CEditGroup group(pTransaction, kDeleteArticulationStep);
            // On a selected chord the click works on the selection throughout the part; on an
            // unselected one it touches only the chord that was hit.
            if (pStem->IsSelected()) {
                CEditGroup inner(pTransaction, kDeleteSelectedArticulationsStep);
                ForEachMeasureOfPart(
                    m_pPart, [&](CMeasure& measure) { measure.ClearSelectedArticulations(pTransaction); });
            } else {
                // Works on a copy, clears one entry and hands the set back, so the other marks
                // survive: a chord with staccato and accent keeps its staccato under the accent
                // tool.
                TArticulations articulations = pStem->GetArticulations();
                articulations.bytes[std::size_t(ArticulationByteOfTool(nTool))] = 0;
                pStem->ChangeArticulation(pTransaction, articulations);
            }
        } else if (tag == kStemTag && selected(kToolArticulationAlttremolo1, kToolArticulationAlttremolo4)) {
            auto* pStem = static_cast<CStemChunk*>(pChunk);
            // Without a long tremolo the cast gives null and no group is opened, but the branch
            // still counts as done and the highlight is cleared.
            if (auto* pTremolo = dynamic_cast<CLongChunkData*>(pStem->GetLongTremolo())) {
                CEditGroup group(pTransaction, kDeleteTremoloStep);
                CMeasure* pMeasure = pStem->GetMeasure();
                pTremolo->Delete(pTransaction, 0);
                RespaceColumnOf(pTransaction, pMeasure);
            }
        } else if (palette.IsToolActive(kFermataTool)) {
            // There is no tag test here, so with this tool a chunk that has no duration is left
            // alone and the branches below aren't tried for it.
            if (auto* pDuration = dynamic_cast<CDurationChunk*>(pChunk)) {
                CEditGroup group(pTransaction, kDeleteFermataStep);
                pDuration->ChangeFermata(pTransaction, 0);
            }
        } else if (palette.IsToolActive(kDotTool) || palette.IsToolActive(kDoubleDotTool)) {
            if (auto* pDuration = dynamic_cast<CDurationChunk*>(pChunk))
                SetDots(pDuration, palette.IsToolActive(kDoubleDotTool) ? -2 : -1);
        } else if (tag == kGuitarChordTag) {
            bWhole = true;
        } else if (tag == kBarlineTag && (selected(kToolBarline, kToolDoubleRepeat) || bNoTool)) {
            // DeleteBarline opens its own undo group. It may also return with the barline still
            // there, after Cancel; the highlight is cleared in both cases.
            DeleteBarline(pObject);
            EnsureSynced();
        } else if (tag == kBarlineTag && palette.IsToolActive(kAltEndingStartTool)) {
            auto* pBarline = static_cast<CBarlineChunk*>(pChunk);
            CEditGroup group(pTransaction, kRemoveAltRepeatStep);
            // The matching end is looked up before the start's numbers are cleared, and both
            // changes share one step, so a single undo restores the pair. A start without an end
            // loses just its numbers.
            CBarlineChunk* pEnd = pBarline->FindAltRepeatEnd();
            CBarlineChunk::SetAltRepeatNumbers(pBarline, pTransaction, 0);
            if (pEnd)
                CBarlineChunk::SetAltRepeatEnd(pEnd, pTransaction, false);
            HighlightObject(pObject, false, true);
        } else if (tag == kBarlineTag && palette.IsToolActive(kAltEndingEndTool)) {
            // Only the end mark goes; the barline that starts the ending keeps its numbers.
            CEditGroup group(pTransaction, kRemoveAltRepeatStep);
            CBarlineChunk::SetAltRepeatEnd(static_cast<CBarlineChunk*>(pChunk), pTransaction, false);
            HighlightObject(pObject, false, true);
        } else if (tag == kNoteTag && palette.IsToolActive(kTieTool)) {
            HighlightObject(pObject, false, true);
            // Only the tie leaving this note is erased. A tie arriving from an earlier note stays
            // and must be erased at the note where it starts.
            if (CTieChunkData* pTie = static_cast<CNoteChunk*>(pChunk)->GetTie(CNoteChunk::LINK_OUTGOING))
                pTie->Delete(pTransaction, 0);
        } else if (tag == kNoteTag && palette.IsToolActive(kGlissandoTool)) {
            if (CGlissChunkData* pGliss
                = static_cast<CNoteChunk*>(pChunk)->GetGlissando(CNoteChunk::LINK_OUTGOING))
                pGliss->Delete(pTransaction, 0);
        } else if (tag == kStemTag && palette.IsToolActive(kMultipleTieTool)) {
            HighlightObject(pObject, false, true);
            // Notes of the chord without an outgoing tie are passed over, so a partly tied chord
            // loses just the ties it has.
            for (CNoteChunk* pNote : static_cast<CStemChunk*>(pChunk)->GetNotes())
                if (CTieChunkData* pTie = pNote->GetTie(CNoteChunk::LINK_OUTGOING))
                    pTie->Delete(pTransaction, 0);
        } else if (tag == CProgramChangeChunk::TAG && palette.IsToolActive(CProgramChangeChunk::TOOL_ID)) {
            // The change goes through the document's MIDI, which also drops the event it sounds as.
            CEditGroup group(pTransaction, kDeleteMidiEventStep);
            IScoreDocument* pDocument = m_pScore ? m_pScore->GetOwner() : nullptr;
            CMidi* pMidi = pDocument ? pDocument->GetMidi() : nullptr;
            auto* pEvent = dynamic_cast<CMidiProgramChange*>(pChunk->GetMidiObject());
            // When there is no MIDI to go through, or it reports that it didn't delete the change,
            // the symbol is deleted directly.
            if (!pMidi || !pMidi->DeleteProgramChange(pEvent, pTransaction))
                pChunk->Delete(pTransaction);
        } else if (bNoTool || DeletesWholeChunk(nTool)) {
            bWhole = true;
        } else {
            // Nothing matched, so the highlight stays, and with it the second half of this method
            // is skipped.
            bDone = false;
        }
        if (bWhole) {
            // Dynamics, crescendos and hairpins may have a linked copy. It is erased along with
            // the clicked one unless the score is set to treat dynamics on the active staff only.
            const bool bTwin = (tag == kDynamicsTag || tag == kCrescendoTag || tag == kHairpinTag) && m_pScore
                && !m_pScore->DynamicsOnActiveStaffOnly();
            CChunk* pTwin = nullptr;
            if (bTwin && tag == kDynamicsTag)
                pTwin = CSimpleMeasureChunk::FindLinkedDynamicSymbol(
                    dynamic_cast<CSimpleMeasureChunk*>(pChunk));
            else if (bTwin)
                pTwin = CSimpleMeasureChunk::FindLinkedDynamic(pChunk);
            // The highlight is dropped before the chunk goes, so that it doesn't name an object
            // whose chunk has been deleted. The local pObject is still needed below for its flags,
            // and must not be used after the relayout.
            SetHighlighted(nullptr);
            // Two deletions need a shared group so that one undo brings both symbols back; a
            // single deletion goes through EraserDeleteHit without a group here.
            if (pTwin) {
                CEditGroup group(pTransaction, kDeleteSymbolStep);
                pTwin->Delete(pTransaction);
                pChunk->Delete(pTransaction);
            } else {
                EraserDeleteHit(pChunk, pTransaction, int(pObject->GetFlags()));
            }
            RelayoutPart();
        } else if (bDone) {
            SetHighlighted(nullptr);
        }
    }
    if (!m_pHighlighted && m_pStaff) {
        m_painter.SetStaff(m_pStaff);
        // Only the low 16 bits of the position are compared, matching the 16 bits kept from the
        // bottom line below.
        const int nLow = m_painter.YToStaffPosition(click.view.y, false, kStaffSelector) & 0xFFFF;
        CMeasure* pMeasure = nullptr;
        const bool bOnMeasure = m_pStaff->MeasureAtX(click.logical.x, &pMeasure, nullptr, false) && pMeasure;
        // Shifting by 8 drops the fine part. A fine value of 0x1200 gives 18, and with five lines
        // the pointer counts as inside from 17 up to and including 27, one position beyond the
        // lines at the lower end.
        const int nBase = bOnMeasure ? (pMeasure->GetBottomLineFine() >> 8) & 0xFFFF : 0;
        const bool bInside = bOnMeasure && nLow >= nBase - 1 && nLow < nBase + 2 * pMeasure->GetLineCount();
        // bInside implies that a measure was found, so both branches use pMeasure without asking
        // again. With no tool, a measure carrying both marks loses only the repeat-last mark on
        // this click, because the rest is tested second.
        if ((palette.IsToolActive(kRepeatLastTool) || bNoTool) && bInside && pMeasure->IsRepeatLast()) {
            CEditGroup group(pTransaction, kDeleteRepeatLastStep);
            pMeasure->MakeRepeatLast(pTransaction, false);
        } else if ((palette.IsToolActive(kCustomRestTool) || bNoTool) && bInside && pMeasure->GetSystem()
            && pMeasure->GetSystem()->GetMultiRestCount() > 0) {
            CEditGroup group(pTransaction, kDeleteMultiRestStep);
            // The rest is stored on the system, not on the measure that was hit, so clearing it
            // there affects the whole column.
            pMeasure->GetSystem()->SetMultiRest(pTransaction, 0);
        }
    }
    // This runs whether or not anything was erased; only the printing check leaves earlier.
    RelayoutPart();
}

} // namespace qm
