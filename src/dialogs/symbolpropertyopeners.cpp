/*
 * Joins score symbols to their dialogs: an opener copies the symbol's state into the dialog's
 * members, runs it modally and writes the answer back through the transaction. The edit group is
 * opened only once the answer is known, so it spans the changes of one answer and a cancelled
 * dialog opens none. Indexes and negated flags are converted on the way in and back on the way
 * out, so both conversions have to stay in step. The note opener depends most on order: it picks
 * the notes for a head shape before it changes the length, then re-beams, then writes the amounts.
 */
#include "dialogs/symbolpropertyopeners.h"

#include "dialogs/barlinepropertiesdlg.h"
#include "dialogs/emptypagesendingsdlgs.h"
#include "dialogs/expressiondlg.h"
#include "dialogs/playbackvaluedlgs.h"
#include "dialogs/signaturepropertiesdlgs.h"
#include "dialogs/stempropdlg.h"
#include "dialogs/tupletpropertiesdlg.h"
#include "editing/edittransaction.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/arpeggiochunk.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/expressionchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/timesignaturechunk.h"
#include "score/symbols/trillchunk.h"
#include "score/symbols/tupletchunkdata.h"
#include "scoreview/scorecontexttoolids.h"
#include "settings/propertiesowner.h"

#include <algorithm>
#include <set>
#include <vector>

namespace qm {

bool OpenKeySignatureProperties(CKeySignatureChunk* pKey, CEditTransaction* pTransaction, CWnd* pParent)
{
    if (!pKey)
        return false;
    CKeySignaturePropertiesDlg dialog(pParent);
    // The dialog holds the key as a single list index. IndexFromKey and KeyFromIndex must stay
    // inverse to each other, or confirming an untouched dialog would change the key.
    dialog.m_nIndex = CKeySignaturePropertiesDlg::IndexFromKey(pKey->GetCount(), pKey->GetAccidentalKind());
    // The chunk stores "show" and the box says "hide", so the flag is negated here and again when
    // it is passed to Change.
    dialog.m_bHideCourtesy = pKey->GetShowCourtesy() ? 0 : 1;
    if (dialog.DoModal() == IDCANCEL)
        return false;
    int nCount = 0;
    int nKind = 0;
    CKeySignaturePropertiesDlg::KeyFromIndex(dialog.m_nIndex, nCount, nKind);
    CEditGroup group(pTransaction, IDS_SYMBOL_PROPERTIES);
    CKeySignatureChunk::Change(pKey, pTransaction, nCount, nKind, !dialog.m_bHideCourtesy);
    return true;
}

bool OpenTimeSignatureProperties(CTimeSignatureChunk* pTime, CEditTransaction* pTransaction, CWnd* pParent)
{
    if (!pTime)
        return false;
    CTimeSignaturePropertiesDlg dialog(pParent);
    dialog.m_nNumerator = pTime->GetNumerator();
    dialog.m_nDenominator = pTime->GetDenominator();
    dialog.m_bHideCourtesy = pTime->GetShowCourtesy() ? 0 : 1;
    if (dialog.DoModal() == IDCANCEL)
        return false;
    CEditGroup group(pTransaction, IDS_SYMBOL_PROPERTIES);
    CTimeSignatureChunk::Change(
        pTime, pTransaction, dialog.m_nNumerator, dialog.m_nDenominator, !dialog.m_bHideCourtesy);
    return true;
}

bool OpenTrillProperties(
    CTrillChunkData* pTrill, CScore* pScore, CEditTransaction* pTransaction, CWnd* pParent)
{
    if (!pTrill)
        return false;
    CTrillPropDlg dialog(pParent);
    dialog.m_nLevel = pTrill->GetValue();
    if (dialog.DoModal() == IDCANCEL)
        return false;
    // Keeps the low six bits, so the level lies between 0 and 63; 70 would be stored as 6.
    const int nLevel = dialog.m_nLevel & 0x3F;
    CEditGroup group(pTransaction, IDS_TRILL_PROPERTIES);
    // Without a score the level goes to this trill alone, even when the box is checked.
    if (dialog.m_bApplyToAll && pScore)
        pScore->SetTrillProperties(pTransaction, nLevel);
    else
        pTrill->ChangeValue(pTransaction, nLevel);
    return true;
}

bool OpenArpeggioProperties(
    CArpeggioChunk* pArpeggio, CScore* pScore, CEditTransaction* pTransaction, CWnd* pParent)
{
    if (!pArpeggio)
        return false;
    CArpeggioPropDlg dialog(pParent);
    dialog.m_nPosition = CArpeggioPropDlg::PositionFromValue(pArpeggio->GetPropertyValue());
    if (dialog.DoModal() == IDCANCEL)
        return false;
    const int nValue = CArpeggioPropDlg::ValueFromPosition(dialog.m_nPosition);
    CEditGroup group(pTransaction, IDS_ARPEGGIO_PROPERTIES);
    if (dialog.m_bApplyToAll && pScore)
        pScore->SetArpeggioProperty(pTransaction, nValue);
    else
        pArpeggio->ChangePropertyValue(pTransaction, nValue);
    // The default goes to the application settings without the transaction, so it is not part of
    // the undo step recorded above. It is written whichever scope was chosen.
    if (dialog.m_bFutureFiles) {
        if (IPropertiesOwner* pSettings = GetSettingsApp())
            pSettings->SetHiddenInt(CArpeggioPropDlg::kDefaultProperty, nValue);
    }
    return true;
}

bool OpenTupletProperties(
    CTupletChunkData* pTuplet, CScore* pScore, CEditTransaction* pTransaction, CWnd* pParent)
{
    if (!pTuplet)
        return false;
    CTupletPropertiesDlg dialog(pParent);
    dialog.m_nDivision = pTuplet->GetActualCount();
    dialog.m_nValue = pTuplet->GetNormalCount();
    // The label itself tells whether the value number is shown: "3:2" holds a colon and leaves the
    // box clear, "3" holds none and checks it.
    dialog.m_bHideValueNumber = pTuplet->GetText().Find(':') < 0 ? 1 : 0;
    dialog.m_bHideSymbol = pTuplet->IsHidden() ? 1 : 0;
    if (dialog.DoModal() != IDOK)
        return false;
    // Anything below 2, zero and negative entries included, becomes 1, so neither side of the
    // ratio can reach the tuplet as 0.
    const int nDivision = dialog.m_nDivision < 2 ? 1 : dialog.m_nDivision;
    const int nValue = dialog.m_nValue < 2 ? 1 : dialog.m_nValue;
    CString text;
    // A division of 3 with a value of 2 gives "3" when the value number is hidden and "3:2"
    // otherwise; the next opening reads the box back from that colon.
    if (dialog.m_bHideValueNumber)
        text.Format("%i", nDivision);
    else
        text.Format("%i:%i", nDivision, nValue);
    CEditGroup group(pTransaction, IDS_SYMBOL_PROPERTIES);
    pTuplet->ChangeData(pTransaction, nDivision, nValue, text);
    // The shown state goes to the run of like tuplets of the staff (the staff's SetLikeTuplets), or
    // to this one alone.
    const bool bHidden = dialog.m_bHideSymbol != 0;
    // The ratio passed here is the new one, which ChangeData has already given this tuplet. In the
    // single case a change is recorded only if the hidden state really differs.
    if (dialog.m_nSymbolScope == CTupletPropertiesDlg::kScopeAllSymbols && pTuplet->GetStaff())
        pTuplet->GetStaff()->ShowTuplets(pTransaction, nDivision, nValue, pTuplet, bHidden);
    else if (pTuplet->IsHidden() != bHidden)
        pTuplet->ChangeVisibility(pTransaction, bHidden);
    // The text has a scope of its own, apart from that of the shown state, so either can go to
    // many tuplets while the other stays with this one.
    if (dialog.m_nTextScope == CTupletPropertiesDlg::kScopeAllSymbols && pScore)
        pScore->SetTupletData(pTransaction, nDivision, nValue, text);
    return true;
}

// The repeat list offers the counts 2 to 8.
constexpr int kLastRepeatIndex = 6;

bool OpenBarlineProperties(CBarlineChunk* pBarline, CEditTransaction* pTransaction, bool bSplitEnabled,
    const std::function<void(CEditTransaction*)>& splitLine, CWnd* pParent)
{
    if (!pBarline)
        return false;
    // The column may be null; the playback choice is then neither filled in nor written back.
    CSystem* pColumn = pBarline->GetSystemBefore();
    CBarlinePropertiesDlg dialog(pParent);
    // Clearing this flag also guards the write below, so a document that plays as written keeps
    // the bar's full-length flag untouched.
    if (pColumn && pColumn->GetDocumentInt(CSystem::PROP_PLAY_AS_WRITTEN, 0) == 1)
        dialog.m_bPlaybackEnabled = 0;
    dialog.m_bSplitEnabled = bSplitEnabled ? 1 : 0;
    dialog.m_bRepeatEnabled = pBarline->StartsRepeat() ? 1 : 0;
    // Entry 0 stands for a full-length bar and entry 1 for one that is not; the write below turns
    // this round again.
    if (pColumn)
        dialog.m_nPlayback = pColumn->IsFullLength() ? 0 : 1;
    const int nBreak = pBarline->GetBreakCode();
    // Only the page and never codes select an entry of their own; any other code shows as entry 0.
    dialog.m_nPageLayout
        = nBreak == CBarlineChunk::BREAK_PAGE || nBreak == CBarlineChunk::BREAK_NEVER ? nBreak : 0;
    dialog.m_bInvisible = pBarline->IsHidden() ? 1 : 0;
    // The entry is the count minus 2: count 2 is entry 0 and count 8 is entry 6. A count of 0
    // gives -2 and a count of 9 gives 7, and both fail the range test before the write.
    dialog.m_nRepeat = pBarline->GetRepeatCount() - 2;
    if (dialog.DoModal() == IDCANCEL)
        return false;
    CEditGroup group(pTransaction, IDS_SYMBOL_PROPERTIES);
    if (pColumn && dialog.m_bPlaybackEnabled)
        pColumn->ChangeParam(pTransaction, CSystem::PARAM_FULL_LENGTH, dialog.m_nPlayback == 0 ? 1 : 0);
    if (dialog.m_nPageLayout >= 0 && dialog.m_nPageLayout <= 2)
        CBarlineChunk::ChangeParam(pBarline, pTransaction, CBarlineChunk::PARAM_BREAK, dialog.m_nPageLayout);
    CBarlineChunk::ChangeParam(
        pBarline, pTransaction, CBarlineChunk::PARAM_HIDDEN, dialog.m_bInvisible ? 1 : 0);
    // A count the list does not offer (a file may hold any byte) shows no entry and is kept as it was.
    if (dialog.m_nRepeat >= 0 && dialog.m_nRepeat <= kLastRepeatIndex)
        CBarlineChunk::ChangeParam(
            pBarline, pTransaction, CBarlineChunk::PARAM_REPEAT_COUNT, dialog.m_nRepeat + 2);
    // Runs after the barline has its new values and while the group is still open.
    if (dialog.m_bSplitSystems && splitLine)
        splitLine(pTransaction);
    return true;
}

bool OpenAlternateEndingStart(CBarlineChunk* pBarline, CEditTransaction* pTransaction,
    const std::function<void(int)>& selectTool, CWnd* pParent)
{
    if (!pBarline)
        return false;
    CAltEndRepDlg dialog(pParent);
    dialog.m_nMask = pBarline->GetEndingNumbers();
    const bool bConfirmed = dialog.DoModal() == IDOK;
    if (bConfirmed) {
        // The group ends with this block, before selectTool runs, so the change of tool stays
        // outside the undo step.
        CEditGroup group(pTransaction, IDS_INSERT_ALT_REPEAT);
        CBarlineChunk::SetAltRepeatNumbers(pBarline, pTransaction, dialog.m_nMask);
    }
    if (selectTool)
        selectTool(TOOL_ALT_ENDING_END);
    // Tells only whether the ending numbers were set; the tool has moved on in either case.
    return bConfirmed;
}

void MarkAlternateEndingEnd(
    CBarlineChunk* pBarline, CEditTransaction* pTransaction, const std::function<void(int)>& selectTool)
{
    if (!pBarline)
        return;
    {
        // The inner block closes the group before the callback is called, as in the opener for the
        // start.
        CEditGroup group(pTransaction, IDS_INSERT_ALT_REPEAT);
        CBarlineChunk::SetAltRepeatEnd(pBarline, pTransaction, true);
    }
    if (selectTool)
        selectTool(TOOL_ALT_ENDING_START);
}

namespace {

// The text the expression dialog answers; empty when it was not confirmed.
CString AskExpressionText(const CString& text, CWnd* pParent)
{
    CExpressionDlg dialog(pParent);
    dialog.m_strText = text;
    return dialog.DoModal() == IDOK ? dialog.m_strText : CString();
}

} // namespace

bool InsertExpression(CMeasure* pMeasure, int nPosition, CEditTransaction* pTransaction, CWnd* pParent)
{
    if (!pMeasure)
        return false;
    const CString text = AskExpressionText(CString(), pParent);
    if (text.IsEmpty())
        return false;
    CEditGroup group(pTransaction, IDS_INSERT_EXPRESSION);
    CExpressionChunk* pExpression = CExpressionChunk::Insert(pTransaction, pMeasure, nPosition);
    // The group is already open when the insertion fails, so it is aborted before leaving.
    if (!pExpression) {
        group.Abort();
        return false;
    }
    pMeasure->ChangeVisibility(pTransaction, true);
    pExpression->SetUncommonName(pTransaction, text);
    return true;
}

bool OpenExpressionProperties(CExpressionChunk* pExpression, CEditTransaction* pTransaction, CWnd* pParent)
{
    if (!pExpression)
        return false;
    const CString text = AskExpressionText(pExpression->GetUncommonName(), pParent);
    if (text.IsEmpty())
        return false;
    CEditGroup group(pTransaction, IDS_CHANGE_EXPRESSION);
    // An expression without a measure still gets its new text; only the step that shows the
    // measure is left out.
    if (CMeasure* pMeasure = pExpression->GetMeasure())
        pMeasure->ChangeVisibility(pTransaction, true);
    pExpression->SetUncommonName(pTransaction, text);
    return true;
}

namespace {

// Every stem and rest of the staff, measure by measure.
void ForEachDurationChunk(const CStaff& staff, const std::function<void(CDurationChunk&)>& visit)
{
    std::vector<CDurationChunk*> voices;
    for (int b = 0; b < staff.GetMeasureCount(); ++b) {
        for (CMeasureChunk* pChunk : staff.GetMeasure(b)->GetChunks()) {
            // A measure also holds chunks that are not vertical events; these carry no voices to
            // collect and are passed over.
            auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk);
            if (!pEvent)
                continue;
            // One vector serves all events. It is emptied first so that the voices of the event
            // before are not visited again.
            voices.clear();
            pEvent->CollectVoices(voices);
            for (CDurationChunk* pVoice : voices)
                if (pVoice)
                    visit(*pVoice);
        }
    }
}

// The notes that take the note's new head shape.
std::set<CNoteChunk*> HeadShapeTargets(CNoteChunk& note, bool bAllSimilar, bool bSelectedNotes)
{
    // The note is a target whatever the boxes say. The set keeps a note found by both scopes from
    // being changed twice; it is ordered by pointer, so its order says nothing about the place in
    // the score.
    std::set<CNoteChunk*> targets { &note };
    // Each missing owner makes the rest of the chain null, which narrows the scope instead of
    // failing. A staff can only be reached through a stem, so the code under the pStaff test may
    // use pStem freely.
    CStemChunk* pStem = note.GetStem();
    CMeasure* pMeasure = pStem ? pStem->GetMeasure() : nullptr;
    CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
    if (bAllSimilar && pStaff) {
        const int nPitch = note.GetMidiPitch();
        ForEachDurationChunk(*pStaff, [&](CDurationChunk& chunk) {
            auto* pOther = dynamic_cast<CStemChunk*>(&chunk);
            // The stem must agree in duration code, dots and beaming, and the note below in code,
            // accidental flags and MIDI pitch. A dotted note therefore does not match an undotted
            // one of the same pitch.
            if (!pOther || pOther->GetDurationCode() != pStem->GetDurationCode()
                || pOther->GetDots() != pStem->GetDots() || pOther->IsBeamed() != pStem->IsBeamed())
                return;
            for (CNoteChunk* pCandidate : pOther->GetNotes())
                if (pCandidate->GetCode() == note.GetCode()
                    && pCandidate->GetAccidentalFlags() == note.GetAccidentalFlags()
                    && pCandidate->GetMidiPitch() == nPitch)
                    targets.insert(pCandidate);
        });
    }
    CPart* pPart = pStaff ? pStaff->GetPart() : nullptr;
    CSystemManager* pManager = pPart ? pPart->GetSystemManager() : nullptr;
    if (bSelectedNotes && pManager) {
        // This scope covers every staff of the part and takes all the notes of a selected stem,
        // whatever their pitch or length.
        for (int s = 0; s < pManager->GetStaffCount(); ++s) {
            ForEachDurationChunk(*pManager->GetStaff(s), [&](CDurationChunk& chunk) {
                auto* pSelectedStem = dynamic_cast<CStemChunk*>(&chunk);
                if (pSelectedStem && pSelectedStem->IsSelected())
                    targets.insert(pSelectedStem->GetNotes().begin(), pSelectedStem->GetNotes().end());
            });
        }
    }
    return targets;
}

} // namespace

bool OpenNoteProperties(CChunk* pSelected, CScore* pScore, CEditTransaction* pTransaction, CWnd* pParent)
{
    auto* pNote = dynamic_cast<CNoteChunk*>(pSelected);
    auto* pRest = dynamic_cast<CRestChunk*>(pSelected);
    CStemChunk* pStem = pNote ? pNote->GetStem() : nullptr;
    // A note is edited through its stem and a rest directly. Any other chunk, null, or a note
    // without a stem leaves this null and ends the call.
    CDurationChunk* pDuration = pNote ? static_cast<CDurationChunk*>(pStem) : pRest;
    if (!pDuration)
        return false;
    CStemPropDlg dialog(pParent);
    dialog.m_pDuration = pDuration;
    dialog.m_pStem = pStem;
    // Below duration code 3 m_pNote stays null, and that same pointer decides after the dialog
    // whether a head shape is written.
    if (pStem && pStem->GetDurationCode() >= 3) {
        dialog.m_pNote = pNote;
        dialog.m_nHeadShape = pNote->GetHeadShape();
    }
    if (pStem)
        dialog.m_nHalfBeam = pStem->GetParam(CStemChunk::PARAM_HALF_BEAM) != 0 ? 1 : 0;
    if (dialog.DoModal() == IDCANCEL)
        return false;

    CEditGroup group(pTransaction, IDS_SYMBOL_PROPERTIES);
    if (dialog.m_pNote) {
        // The targets must be gathered while the stem still has its old length, dots and beaming,
        // because similar notes are found by comparing with them. After the changes below the
        // search would match other stems.
        for (CNoteChunk* pTarget : HeadShapeTargets(*pNote, dialog.m_bAllSimilar, dialog.m_bSelectedNotes))
            pTarget->ChangeParam4(pTransaction, dialog.m_nHeadShape);
    }
    if (pStem)
        pStem->RecordParamChange(pTransaction, CStemChunk::PARAM_HALF_BEAM, dialog.m_nHalfBeam);
    // The dialog counts durations from 0 and the stored code from 1, so entry 2 is written as code
    // 3.
    pDuration->RecordParamChange(pTransaction, CDurationChunk::PARAM_CODE, dialog.m_nDuration + 1);
    pDuration->ChangeDots(pTransaction, std::clamp(dialog.m_nDots, 0, 6), false);
    // The new length re-beams and re-spaces the measure as the palette's auto modes ask.
    palettetools::AutoBeamAndSpace(pTransaction, pDuration->GetMeasure());

    // One amount for the symbol or, with "apply to all", for every stem (and rest) of the score.
    const auto applyAmount = [&](int nKind, int nParam, bool bRestsToo) {
        // A kind the dialog reports as absent keeps the byte it has.
        if (!dialog.IsPresent(nKind))
            return;
        const int nByte = dialog.GetAmount(nKind);
        if (dialog.GetApplyToAll(nKind) && pScore)
            pScore->SetDurationParam(pTransaction, nParam, nByte, true, bRestsToo);
        else
            pDuration->RecordParamChange(pTransaction, nParam, nByte);
    };
    // The fermata also belongs to rests, so it is applied outside the stem test and is the one
    // kind that passes true for rests.
    applyAmount(CStemPropDlg::KIND_FERMATA, CDurationChunk::PARAM_FERMATA_LENGTH, true);
    if (pStem) {
        applyAmount(CStemPropDlg::KIND_ACCENTS, CStemChunk::PARAM_ACCENT, false);
        applyAmount(CStemPropDlg::KIND_STACCATO, CStemChunk::PARAM_STACCATO_LENGTH, false);
        applyAmount(CStemPropDlg::KIND_TENUTO, CStemChunk::PARAM_TENUTO_LENGTH, false);
        // ChangeArticulation takes the whole set of marks, so the current set is copied and only
        // its two alteration bytes are replaced.
        TArticulations marks = pStem->GetArticulations();
        // The byte is signed: the code 128 for a sharp is held as -128, which has the same bits
        // (0x80).
        marks.bytes[TArticulations::UPPER_ALTERATION]
            = std::int8_t(CStemPropDlg::AccidentalCode(dialog.m_nUp));
        marks.bytes[TArticulations::LOWER_ALTERATION]
            = std::int8_t(CStemPropDlg::AccidentalCode(dialog.m_nDown));
        pStem->ChangeArticulation(pTransaction, marks);
    }
    return true;
}

bool OpenAddEmptyPages(
    CPart* pPart, int nLinesOnPage, int nBarsInLine, CEditTransaction* pTransaction, CWnd* pParent)
{
    if (!pPart)
        return false;
    CAddEmptyPagesDlg dialog(pParent);
    // Both counts are only starting values; the part gets whatever the dialog holds when it
    // closes.
    dialog.m_nSystems = nLinesOnPage;
    dialog.m_nMeasuresPerSystem = nBarsInLine;
    if (dialog.DoModal() == IDCANCEL)
        return false;
    CEditGroup group(pTransaction, IDS_ADD_EMPTY_PAGES);
    pPart->AddEmptyPages(pTransaction, dialog.m_nSystems, dialog.m_nMeasuresPerSystem);
    return true;
}

} // namespace qm
