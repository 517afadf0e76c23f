// Measure symbols at a click: dynamics, tempo words, pedal marks, rehearsal numbers and breath
// marks (simple measure symbols), tempo marks, expressions, key and time signatures, and the hint
// about dynamics on piano staves.
#include "scoreview/scorecontext.h"

#include "editing/edittransaction.h"
#include "editing/measurechunkoperations.h"
#include "editing/structureoperations.h"
#include "editing/symboloperations.h"
#include "framework/core/globals.h"
#include "framework/windows/taskevent.h"
#include "layout/drawnobject.h"
#include "layout/zavstaff.h"
#include "midi/model/midi.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midisystem.h"
#include "midi/model/miditrack.h"
#include "midi/ui/midipianoroll.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/simplemeasurechunk.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/textstylemgr.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/dynasymbolchunk.h"
#include "score/symbols/expressionchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/tempomarkchunk.h"
#include "score/symbols/textchunk.h"
#include "score/symbols/textdata.h"
#include "score/symbols/timesignaturechunk.h"
#include "scoreview/scorecontexttoolids.h"
#include "scoreview/scoreeditprompts.h"
#include "settings/propertiesowner.h"

#include <algorithm>

namespace qm {

namespace {

using namespace palettetools;

// Names of the recorded steps, passed to CEditGroup. The simple symbols carry theirs in the table
// below.
constexpr UINT kChangeKeySignatureStep = 44069;
constexpr UINT kChangeTimeSignatureStep = 44068;
constexpr UINT kInsertTempoMarkStep = 44096;
constexpr UINT kInsertExpressionStep = 44189;
constexpr UINT kChangeExpressionStep = 44190;

// Hidden program property: whether the dynamics hint is shown.
constexpr DWORD kShowDynamicsHint = 8365;

// Ties a palette tool to what it inserts: the tag selects the sort of measure symbol, nKind the
// symbol within that sort, and nStep names the edit group.
struct TSimpleSymbol
{
    int nTool;
    DWORD tag;
    int nKind;
    UINT nStep;
};

// The kinds do not follow the order of the tools, as pppp is 13 while ppp is 3, so they are looked
// up and not computed. Rehearsal numbers are missing here because FindSimpleSymbol derives them.
constexpr TSimpleSymbol kSimpleSymbols[] = {
    { kToolPppp, kDynamicsTag, 13, 44017 },
    { kToolPpp, kDynamicsTag, 3, 44018 },
    { kToolPianissimo, kDynamicsTag, 4, 44019 },
    { kToolPiano, kDynamicsTag, 5, 44020 },
    { kToolMezzopiano, kDynamicsTag, 6, 44021 },
    { kToolFortepiano, kDynamicsTag, 15, 44022 },
    { kToolMezzoforte, kDynamicsTag, 7, 44023 },
    { kToolForte, kDynamicsTag, 8, 44024 },
    { kToolFortissimo, kDynamicsTag, 9, 44025 },
    { kToolFff, kDynamicsTag, 10, 44026 },
    { kToolFfff, kDynamicsTag, 14, 44027 },
    { kToolLento, kTempoWordTag, 1, 44028 },
    { kToolLargo, kTempoWordTag, 2, 44029 },
    { kToolAdagio, kTempoWordTag, 3, 44030 },
    { kToolAndante, kTempoWordTag, 4, 44031 },
    { kToolAllegro, kTempoWordTag, 5, 44032 },
    { kToolAllegretto, kTempoWordTag, 6, 44033 },
    { kToolPresto, kTempoWordTag, 7, 44034 },
    { kToolPrestissimo, kTempoWordTag, 8, 44035 },
    { kToolATempo, kTempoWordTag, 9, 44185 },
    { kToolExPedalPed, kPedalMarkTag, 1, 44036 },
    { kToolExPedalAster, kPedalMarkTag, 0, 44037 },
    { kToolBreath, kBreathTag, 0, 44038 },
};

// Returns false for a tool that is no simple symbol and leaves the output as it was.
bool FindSimpleSymbol(int nTool, TSimpleSymbol& symbol)
{
    if (nTool >= kToolRehearsalNumber1 && nTool <= kToolRehearsalNumber10) {
        // The kind is the distance from the first rehearsal tool, so the tool two places after it
        // gives kind 2. This needs the rehearsal tools to be numbered consecutively.
        symbol = { nTool, kRehearsalNumberTag, nTool - kToolRehearsalNumber1, 44039 };
        return true;
    }
    for (const TSimpleSymbol& entry : kSimpleSymbols)
        if (entry.nTool == nTool) {
            symbol = entry;
            return true;
        }
    return false;
}

// A new symbol of the table at the position: rehearsal numbers are rehearsal marks of one
// character ("1" for 0), the others simple measure symbols.
CMeasureChunk* InsertTableSymbol(
    CEditTransaction& transaction, CMeasure* pMeasure, const TSimpleSymbol& symbol, int nPosition)
{
    if (symbol.tag != kRehearsalNumberTag)
        return transaction.InsertSimpleMeasureChunk(pMeasure, symbol.tag, symbol.nKind, nPosition);
    // A rehearsal mark is made in two recorded changes: the empty mark is inserted under a new id,
    // then it receives its text and style. When the insertion yields nothing, null goes back to
    // the caller.
    CRehearsalChunk* pMark
        = CRehearsalChunk::Insert(&transaction, pMeasure, nPosition, transaction.NewObjectId());
    if (pMark)
        pMark->ChangeData(&transaction,
            CTextData(std::u32string(1, char32_t(symbol.nKind + '1')), CETextStyleMgr::STYLE_REHEARSAL));
    return pMark;
}

// Records a change only if the state differs. The flag means hidden here, whereas the measure's
// ChangeVisibility in ShowMeasure takes true to show.
void RecordVisibility(CEditTransaction* pTransaction, CMeasureChunk* pChunk, bool bHidden)
{
    if (pChunk && pChunk->IsHidden() != bHidden)
        pChunk->ChangeVisibility(pTransaction, bHidden);
}

// Called before or along with an insertion, so that a symbol does not end up in a measure that is
// not displayed.
void ShowMeasure(CEditTransaction* pTransaction, CMeasure* pMeasure)
{
    if (pMeasure && !pMeasure->IsVisible())
        pMeasure->ChangeVisibility(pTransaction, true);
}

} // namespace

namespace palettetools {

// The hint about dynamics on piano staves, until the user ticks its box.
void ShowPianoDynamicsHint()
{
    IPropertiesOwner* pSettings = GetSettingsApp();
    if (!pSettings || !pSettings->GetHiddenBool(kShowDynamicsHint))
        return;
    bool bChecked = false;
    GetScoreEditPrompts().AskChecked(CString("Dynamic Markings for Piano"),
        CString(
            "If you are applying this dynamic to a piano part, you will need to enter it for both left and "
            "right-hand parts.\nIf you only want one dynamic marking to be visible, insert the second "
            "marking "
            "in HIDDEN mode\n(The button is found in the tool palette inside the TOOLS tab.)"),
        CString("Don't show this message again."), MB_ICONINFORMATION, bChecked);
    // The property is written only when the box was ticked; closing the message without it lets
    // the hint appear again next time.
    if (bChecked)
        pSettings->SetHiddenBool(kShowDynamicsHint, false);
}

} // namespace palettetools

// Works in two ways: a highlighted simple symbol is replaced where it stands, otherwise a new one
// is inserted at x. For a new symbol nFinePosition sets the pitch, while a replacement keeps the
// old pitch.
void CScoreContext::InsertSimpleSymbol(
    int nTool, int x, int nFinePosition, bool bHidden, CDrawnObject* pHighlighted)
{
    TSimpleSymbol symbol {};
    if (!FindSimpleSymbol(nTool, symbol))
        return;
    CEditGroup group(m_pTransaction, symbol.nStep);
    // The hint is posted as a task and not shown here, so its message box does not hold up the
    // edit while the group is open.
    if (symbol.tag == kDynamicsTag)
        PostTask([] { ShowPianoDynamicsHint(); });
    auto* pOld = pHighlighted ? dynamic_cast<CSimpleMeasureChunk*>(pHighlighted->GetChunk()) : nullptr;
    if (pOld && pOld->GetMeasure()) {
        CMeasure* pMeasure = pOld->GetMeasure();
        // Measure, position and pitch are read before the old symbol is deleted, since the new one
        // is built from them.
        const int nPosition = pOld->GetPosition();
        const int nPitch = pOld->GetPitch();
        pOld->Delete(m_pTransaction);
        if (m_pTransaction)
            if (CMeasureChunk* pNew = InsertTableSymbol(*m_pTransaction, pMeasure, symbol, nPosition)) {
                RecordVisibility(m_pTransaction, pNew, bHidden);
                pNew->ChangePitch(m_pTransaction, nPitch);
            }
        // A replacement ends here, so a dynamic exchanged this way is not mirrored as a newly
        // inserted one may be.
        return;
    }
    int nOffset = 0;
    CMeasure* pMeasure = nullptr;
    if (!m_pStaff || !m_pStaff->MeasureAtX(x, &pMeasure, &nOffset, true) || !pMeasure || !m_pTransaction)
        return;
    // MeasureAtX gives the offset within the measure, and XToPosition turns it into the musical
    // position the symbol is stored with.
    const int nPosition = pMeasure->XToPosition(nOffset);
    ShowMeasure(m_pTransaction, pMeasure);
    CMeasureChunk* pNew = InsertTableSymbol(*m_pTransaction, pMeasure, symbol, nPosition);
    if (!pNew)
        return;
    RecordVisibility(m_pTransaction, pNew, bHidden);
    pNew->ChangePitch(m_pTransaction, nFinePosition);
    // Unless dynamics are limited to the active staff, a new dynamic is passed to the staff for
    // mirroring. This comes last, after its visibility and pitch have been set.
    if (symbol.tag == kDynamicsTag && m_pScore && !m_pScore->DynamicsOnActiveStaffOnly())
        if (auto* pDynamic = dynamic_cast<CDynaSymbolChunk*>(pNew))
            pMeasure->GetStaff()->MirrorDynamic(m_pTransaction, *pDynamic);
}

// Edits the given expression, or inserts one at x when pExpression is null or of another type.
// Cancelling or confirming an empty text changes nothing, so an expression cannot be deleted this
// way.
void CScoreContext::EditExpression(int x, CChunk* pExpression)
{
    EnsureSynced();
    auto* pExisting = dynamic_cast<CExpressionChunk*>(pExpression);
    CString strText = pExisting ? pExisting->GetUncommonName() : CString();
    if (GetScoreEditPrompts().AskExpression(strText) != IDOK || strText.IsEmpty())
        return;
    CMeasure* pMeasure = pExisting ? pExisting->GetMeasure() : nullptr;
    int nOffset = 0;
    // The position is needed only for a new expression; an existing one brings its own measure,
    // and x is then ignored.
    if (!pMeasure && (!m_pStaff || !m_pStaff->MeasureAtX(x, &pMeasure, &nOffset, true)))
        return;
    if (!pMeasure)
        return;
    CEditGroup group(m_pTransaction, pExisting ? kChangeExpressionStep : kInsertExpressionStep);
    if (!pExisting)
        pExisting = m_pTransaction
            ? m_pTransaction->InsertExpression(pMeasure, pMeasure->XToPosition(nOffset))
            : nullptr;
    if (!pExisting)
        return;
    ShowMeasure(m_pTransaction, pMeasure);
    pExisting->SetUncommonName(m_pTransaction, strText);
}

void CScoreContext::SetKeySignature(int x, int nTool, bool bHidden)
{
    EnsureSynced();
    CStaff* pStaff = m_pStaff ? m_pStaff->GetStaff() : nullptr;
    // Percussion and tablature staves take no key signature. For them the relinking and the new
    // layout below still run.
    if (pStaff && !pStaff->IsPercussion() && !pStaff->IsTablature()) {
        CMeasure* pMeasure = nullptr;
        if (m_pStaff->MeasureAtX(x, &pMeasure, nullptr, false) && pMeasure) {
            CEditGroup group(m_pTransaction, kChangeKeySignatureStep);
            CKeySignatureChunk* pKey = pMeasure->GetKeySignature();
            // A key signature can be shared by later measures. It is changed in place only at the
            // first measure using it; elsewhere a new one is inserted, or the bars before the
            // click would change key as well.
            if (!pKey || !pMeasure->IsFirstUserOfKeySignature())
                pKey = CKeySignatureChunk::Insert(
                    m_pTransaction, m_pTransaction ? m_pTransaction->NewObjectId() : 0, pMeasure);
            if (pKey) {
                if (pKey->IsHidden() != bHidden)
                    CKeySignatureChunk::SetHiddenRecorded(pKey, m_pTransaction, bHidden);
                // The tools run from C major through the sharp keys to C sharp major, then through
                // the flat keys. Two places after C major gives 2 sharps, and the first tool past
                // C sharp major starts again at 1 flat.
                const int nCount = nTool <= kToolCSharpMajorASharpMinor ? nTool - kToolCMajorAMinor
                                                                        : nTool - kToolCSharpMajorASharpMinor;
                const int nKind = nTool == kToolCMajorAMinor ? 0
                    : nTool <= kToolCSharpMajorASharpMinor   ? CKeySignatureChunk::KIND_SHARPS
                                                             : CKeySignatureChunk::KIND_FLATS;
                CKeySignatureChunk::Change(pKey, m_pTransaction, nCount, nKind, true);
            }
        }
    }
    if (pStaff) {
        pStaff->RelinkKeySignatures();
        // The bars the new key reaches sound in it at once, not only when next played.
        if (CMidiTrack* pTrack = pStaff->GetMidiTrack())
            pTrack->FlushRendering(true);
    }
    RelayoutPart();
}

void CScoreContext::SetTimeSignature(int x, int nTool, int nNumerator, int nDenominator, bool bHidden)
{
    // Indexed by the distance from the first time signature tool, so the pairs must stay in tool
    // order: index 3 gives 2 and 4.
    static constexpr std::pair<int, int> kFractions[]
        = { { 4, 0 }, { 2, 0 }, { 2, 2 }, { 2, 4 }, { 3, 4 }, { 4, 4 }, { 3, 8 }, { 6, 8 } };
    if (nTool >= kToolTimeSignatureC && nTool <= kToolTimeSignature6_8) {
        nNumerator = kFractions[nTool - kToolTimeSignatureC].first;
        nDenominator = kFractions[nTool - kToolTimeSignatureC].second;
    } else if (nTool != palettetools::kCustomTimeSignatureTool) {
        return;
    }
    CMeasure* pMeasure = nullptr;
    if (m_pStaff && m_pStaff->MeasureAtX(x, &pMeasure, nullptr, false) && pMeasure && pMeasure->GetSystem()) {
        CSystem* pColumn = pMeasure->GetSystem();
        CEditGroup group(m_pTransaction, kChangeTimeSignatureStep);
        // Time signatures belong to the bar column, not to one staff. A column that merely
        // continues an earlier signature gets its own, so that the bars before it keep theirs.
        CTimeSignatureChunk* pTime = pColumn->HasOwnTimeSignature() ? pColumn->GetTimeSignature() : nullptr;
        if (!pTime)
            pTime = CTimeSignatureChunk::Insert(
                m_pTransaction, pColumn, m_pTransaction ? m_pTransaction->NewObjectId() : 0);
        if (pTime) {
            CTimeSignatureChunk::Change(pTime, m_pTransaction, nNumerator, nDenominator, true);
            if (pTime->IsHidden() != bHidden)
                CTimeSignatureChunk::SetHiddenRecorded(pTime, m_pTransaction, bHidden);
        }
        // The cut time tempo is set for the score only when the first column of the part was
        // changed.
        if (pColumn->GetIndex() == 0 && m_pScore)
            m_pScore->SetCutTimeTempo(m_pTransaction);
    }
    // Bar lengths depend on the signature, so the measure times are worked out again before the
    // part is laid out.
    if (m_pPart && m_pPart->GetSystemManager())
        m_pPart->GetSystemManager()->RecalcMeasureTimes();
    RelayoutPart();
}

void CScoreContext::InsertTempoMark(int x, bool bHidden)
{
    // Values the prompt starts with; it fills in the user's choice, and cancelling leaves the
    // score untouched.
    int nBaseNote = 4;
    int nDots = 0;
    int nTempo = 120;
    if (GetScoreEditPrompts().AskTempo(nBaseNote, nDots, nTempo) == IDCANCEL || !m_pTransaction)
        return;
    CEditGroup group(m_pTransaction, kInsertTempoMarkStep);
    CMeasure* pMeasure = nullptr;
    int nOffset = 0;
    if (!m_pStaff || !m_pStaff->MeasureAtX(x, &pMeasure, &nOffset, true) || !pMeasure)
        return;
    const int nPosition = pMeasure->XToPosition(nOffset);
    ShowMeasure(m_pTransaction, pMeasure);
    // The id is drawn beforehand because Execute takes over the operation and the new mark is not
    // handed back. Searching the measure for this id finds it again.
    const DWORD id = m_pTransaction->NewObjectId();
    m_pTransaction->Execute(std::make_unique<COpMeasureChunkIns>(pMeasure, kTempoMarkTag, nPosition, id, 0));
    auto* pMark = dynamic_cast<CTempoMarkChunk*>(pMeasure->FindChunk(id));
    if (!pMark)
        return;
    // The mark was inserted without its note value and tempo; this second operation supplies them
    // within the same group.
    m_pTransaction->Execute(std::make_unique<COpTempoMarkData>(pMark, nBaseNote, nDots, nTempo, true));
    RecordVisibility(m_pTransaction, pMark, bHidden);
}

void CScoreContext::InsertProgramChange(int x)
{
    IScoreDocument* pDocument = m_pScore ? m_pScore->GetOwner() : nullptr;
    CMidi* pMidi = pDocument ? pDocument->GetMidi() : nullptr;
    CStaff* pStaff = m_pStaff ? m_pStaff->GetStaff() : nullptr;
    if (!pMidi || !pStaff || !m_pView || m_pStaff->GetStaffIndex() < 0)
        return;
    // Walks the MIDI tracks to the one linked to the clicked staff. If no track belongs to it, the
    // command ends without a prompt.
    CMidiTrack* pTrack = pMidi->GetFirstTrack();
    while (pTrack && pTrack->GetStaff() != pStaff)
        pTrack = pMidi->GetNextTrack(pTrack);
    if (!pTrack)
        return;
    long long nTick = 0;
    CMeasure* pMeasure = nullptr;
    int nOffset = 0;
    if (m_pStaff->MeasureAtX(x, &pMeasure, &nOffset, true) && pMeasure) {
        CMidiMeasure* pTwin = pMeasure->GetMidiMeasure();
        CMidiSystem* pSystem = pTwin ? pTwin->GetSystem() : nullptr;
        const int nWidth = pMeasure->GetWidth();
        // Converts the offset within the bar to a time in proportion to its width. An offset of 50
        // in a bar 200 wide, 1920 ticks long and starting at 3840, gives 480 + 3840 = 4320.
        // Without a linked MIDI measure or a positive width the time stays 0.
        if (pSystem && nWidth > 0)
            nTick = static_cast<long long>(double(nOffset) / nWidth * double(pSystem->GetMeasureLength()))
                + pSystem->GetStartTime();
    }
    // Negative times are raised to 0 before the call, and the part is laid out again only when the
    // edit reports true.
    if (EditProgramChangeAt(pMidi, pTrack, 0, int(std::max(0LL, nTick)), nullptr))
        RelayoutPart();
}

} // namespace qm
