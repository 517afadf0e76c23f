// Properties mode: a click on a symbol opens the symbol's property dialog and applies its answer
// as one undo step; the score is laid out again as the change asks.
#include "scoreview/scorecontext.h"

#include "dialogs/rangepropertyopeners.h"
#include "dialogs/symbolpropertyopeners.h"
#include "dialogs/tempodlg.h"
#include "editing/edittransaction.h"
#include "framework/io/zavformat.h"
#include "layout/drawnobject.h"
#include "layout/palettemode.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "midi/model/midichannelevents.h"
#include "midi/ui/midiview.h"
#include "score/model/longchunk.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/symbols/accelerandochunk.h"
#include "score/symbols/arpeggiochunk.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/dynamicsspanners.h"
#include "score/symbols/dynasymbolchunk.h"
#include "score/symbols/expressionchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/midieventchunks.h"
#include "score/symbols/slurchunk.h"
#include "score/symbols/tempomarkchunk.h"
#include "score/symbols/temposymbolchunk.h"
#include "score/symbols/timesignaturechunk.h"
#include "score/symbols/trillchunk.h"
#include "score/symbols/tupletchunkdata.h"
#include "scoreview/palcustomrestdlg.h"
#include "scoreview/palettemanager.h"

namespace qm {

namespace {

// The palette mode bits a symbol is asked to accept in Properties mode.
constexpr unsigned kPropertiesModeMask = 0x30BF58;
// Passed to the painter by EditMultiRestAt when it turns the height of a click into a staff
// position.
constexpr int kPropertiesStaffSelector = 0x80000;

// Gives null for a null chunk, for a chunk that is not a CLongChunk and for data of another type,
// so callers can pass the highlighted chunk without testing it first.
template <class Data> Data* SpannerDataOf(CChunk* pChunk)
{
    auto* pSpanner = dynamic_cast<CLongChunk*>(pChunk);
    return pSpanner ? dynamic_cast<Data*>(pSpanner->GetData()) : nullptr;
}

} // namespace

// Pass true when the change can move the times of measures, as barlines, signatures, tuplets,
// tempo marks and multi-bar rests do here; dynamics, notes and tempo words pass false. The times
// are recalculated before the relayout, so the layout works from the new ones.
void CScoreContext::AfterPropertiesChange(bool bMeasureTimes)
{
    if (bMeasureTimes && m_pScore)
        m_pScore->RecalcMeasureTimes();
    RelayoutPart();
}

// Returns the opener's own answer and starts no relayout itself, unlike the barline or tuplet
// methods.
bool CScoreContext::EditTempoLineProperties()
{
    CAccelerandoChunkData* pData
        = SpannerDataOf<CAccelerandoChunkData>(m_pHighlighted ? m_pHighlighted->GetChunk() : nullptr);
    return pData && OpenAccelerandoProperties(pData, m_pScore, m_pTransaction);
}

bool CScoreContext::EditBarlineProperties()
{
    CDrawnObject* pObject = m_pHighlighted;
    auto* pBarline = dynamic_cast<CBarlineChunk*>(pObject ? pObject->GetChunk() : nullptr);
    if (!pBarline)
        return false;
    // A barline ending its line cannot split it.
    CZAVSystem* pLine = pObject->GetStaff() ? pObject->GetStaff()->GetLine() : nullptr;
    // Splitting is offered only when the object sits on a staff that belongs to a line and both
    // flag bits in 0xC are clear.
    const bool bSplitEnabled = pLine && (pObject->GetFlags() & 0xCu) == 0;
    // Read before the dialog opens: the callback holds its own copy of the position and needs
    // nothing from the drawn object.
    const int x = pObject->GetLeft();
    // The opener receives the split as a callback and hands it the transaction to use, so the
    // split happens only if the opener calls it. The callback tests the line again because it may
    // be null.
    const bool bApplied = OpenBarlineProperties(
        pBarline, m_pTransaction, bSplitEnabled, [pLine, pBarline, x](CEditTransaction* pTransaction) {
            if (pLine)
                pLine->SplitAtBarline(pTransaction, pBarline, x);
        });
    if (bApplied)
        AfterPropertiesChange(true);
    return bApplied;
}

// Serves both "cre~" and "dyn~" chunks: ShowPropertiesAt sends either tag here, and the cast asks
// only for CRelativeDynamicChunkData.
bool CScoreContext::EditHairpinProperties(CChunk* pChunk)
{
    return OpenCrescendoProperties(
        SpannerDataOf<CRelativeDynamicChunkData>(pChunk), m_pScore, m_pTransaction);
}

bool CScoreContext::EditDynamicProperties()
{
    auto* pMark = dynamic_cast<CDynaSymbolChunk*>(m_pHighlighted ? m_pHighlighted->GetChunk() : nullptr);
    // The && keeps the dialog from opening when nothing is highlighted or the highlighted chunk is
    // of another class; both cases return false, just like a dialog that applied nothing.
    const bool bApplied = pMark && OpenDynamicMarkProperties(pMark, m_pScore, m_pTransaction);
    if (bApplied)
        AfterPropertiesChange(false);
    return bApplied;
}

// Used for notes and rests alike, which is why the chunk goes to the opener without a cast to one
// class.
bool CScoreContext::EditNoteProperties()
{
    const bool bApplied
        = m_pHighlighted && OpenNoteProperties(m_pHighlighted->GetChunk(), m_pScore, m_pTransaction);
    if (bApplied)
        AfterPropertiesChange(false);
    return bApplied;
}

bool CScoreContext::EditSlurProperties()
{
    CSlurChunkData* pSlur
        = SpannerDataOf<CSlurChunkData>(m_pHighlighted ? m_pHighlighted->GetChunk() : nullptr);
    return pSlur && OpenSlurProperties(pSlur, m_pScore, m_pTransaction);
}

bool CScoreContext::EditTempoProperties()
{
    auto* pWord = dynamic_cast<CTempoSymbolChunk*>(m_pHighlighted ? m_pHighlighted->GetChunk() : nullptr);
    const bool bApplied = pWord && OpenTempoWordProperties(pWord, m_pScore, m_pTransaction);
    if (bApplied)
        AfterPropertiesChange(false);
    return bApplied;
}

bool CScoreContext::EditTupletProperties()
{
    CTupletChunkData* pTuplet
        = SpannerDataOf<CTupletChunkData>(m_pHighlighted ? m_pHighlighted->GetChunk() : nullptr);
    const bool bApplied = pTuplet && OpenTupletProperties(pTuplet, m_pScore, m_pTransaction);
    // A tuplet's ratio decides how long its notes last, so the measure times are recalculated
    // before the relayout.
    if (bApplied)
        AfterPropertiesChange(true);
    return bApplied;
}

bool CScoreContext::EditTempoMarkProperties(CTempoMarkChunk* pMark)
{
    // A mark that is not shown gets no dialog, and the caller sees the same false as for a
    // cancelled one.
    if (!pMark || !pMark->IsShown())
        return false;
    CTempoDlg dialog;
    dialog.m_nBaseNote = pMark->GetNoteValue();
    dialog.m_nDots = pMark->GetDots();
    dialog.m_nTempo = pMark->GetBpm();
    // Any answer but IDCANCEL counts as confirmed, so the mark is rewritten and the part laid out
    // again even if the values stayed the same.
    if (dialog.DoModal() == IDCANCEL)
        return false;
    pMark->ChangeData(m_pTransaction, dialog.m_nBaseNote, dialog.m_nDots, dialog.m_nTempo);
    AfterPropertiesChange(true);
    return true;
}

bool CScoreContext::EditProgramChangeProperties(CChunk* pChunk)
{
    // Each step passes null on, so a missing score, document or MIDI all end in the single pMidi
    // test below.
    IScoreDocument* pDocument = m_pScore ? m_pScore->GetOwner() : nullptr;
    CMidi* pMidi = pDocument ? pDocument->GetMidi() : nullptr;
    const auto* pMidiChunk = dynamic_cast<const CMidiChunk*>(pChunk);
    CMidiTrackEvent* pEvent = pMidiChunk ? pMidiChunk->GetEvent() : nullptr;
    // The group is opened before the checks, so the early exit must abort it; returning without
    // that would leave the group open.
    m_pTransaction->BeginGroup(IDS_SYMBOL_PROPERTIES);
    if (!pMidi || !pEvent) {
        m_pTransaction->AbortGroup();
        return false;
    }
    // The instrument's own announcing change goes only with its instrument.
    const auto* pProgram = dynamic_cast<const CMidiProgramChange*>(pEvent);
    // Events that are not program changes give a null pProgram and therefore cannot be deleted
    // from this dialog.
    const bool bAllowDelete = pProgram && !pProgram->FollowsInstrument();
    const INT_PTR nAnswer = EditMidiEvent(pMidi, pEvent, nullptr, m_pTransaction, bAllowDelete);
    if (nAnswer == IDCANCEL)
        return false;
    RelayoutPart();
    return true;
}

// The result tells whether the click belonged to a multi-bar rest, not whether anything changed:
// false means the click missed, while a cancelled dialog still returns true.
bool CScoreContext::EditMultiRestAt(const TScorePointer& pointer)
{
    CMeasure* pMeasure = nullptr;
    if (!m_pStaff || !m_pStaff->MeasureAtX(pointer.logical.x, &pMeasure, nullptr, false) || !pMeasure)
        return false;
    CSystem* pBar = pMeasure->GetSystem();
    // A count of zero or less marks an ordinary bar, which has no number to edit.
    if (!pBar || pBar->GetMultiRestCount() <= 0)
        return false;
    // Only a click within the staff's lines (or just below them) opens the count.
    CZAVStaff* pPrevious = m_painter.SetStaff(m_pStaff);
    // Only the low 16 bits take part in the comparison. A position of -1 would read as 65535 and
    // so fail the upper limit below instead of passing as a low value.
    const int nPosition
        = m_painter.YToStaffPosition(pointer.view.y, false, kPropertiesStaffSelector) & 0xFFFF;
    // The painter is a member shared with other code, so its former staff is put back before the
    // first return that follows.
    m_painter.SetStaff(pPrevious);
    const int nBottom = m_pStaff->GetBottomPosition();
    // Accepts positions from one step below the bottom line up to one step above the top line.
    // With a bottom position of 30 and five lines, 29 to 39 pass, while 28 and 40 are rejected.
    if (nPosition < nBottom - 1 || nPosition >= nBottom + 2 * pMeasure->GetLineCount())
        return false;
    CPalCustomRestDlg dialog;
    dialog.m_nCount = pBar->GetMultiRestCount();
    if (dialog.DoModal() != IDOK)
        return true;
    {
        // The inner block ends the group before the measure times and the layout are renewed.
        CEditGroup group(m_pTransaction, IDS_SYMBOL_PROPERTIES);
        pBar->SetMultiRest(m_pTransaction, dialog.m_nCount);
    }
    AfterPropertiesChange(true);
    return true;
}

// True means the click was used, even when the dialog was cancelled, because the answers of the
// Edit methods are ignored here. False means that the click hit nothing editable, the object
// refused the tool or the tag has no branch of its own.
bool CScoreContext::ShowPropertiesAt(const TScorePointer& pointer)
{
    // Must come first, since the highlighted object and the current line are read right after it.
    EnsureSynced();
    CDrawnObject* pObject = m_pHighlighted;
    CChunk* pChunk = pObject ? pObject->GetChunk() : nullptr;
    CPaletteManager& palette = CPaletteManager::GetInstance();
    if (!pObject && m_pLine) {
        if (const CZAVStaffSlot* pSlot = m_pLine->FindStaffSlotAt(pointer.view)) {
            // Copied so that the edit does not depend on storage the line owns and may replace
            // when it is laid out again.
            const CZAVStaffSlot slot = *pSlot;
            EditStaffProperties(slot, false);
            return true;
        }
    }
    // Covers both an empty spot and an object without a chunk. Past this point pObject cannot be
    // null, because pChunk was obtained from it.
    if (!pChunk)
        return EditMultiRestAt(pointer);
    if (!pObject->AcceptsTool(palette.GetMode() & kPropertiesModeMask, palette.GetSelectedTool(), 0))
        return false;
    // The six tags ending in "~" all reach their data through SpannerDataOf; the others work on
    // the chunk itself.
    const DWORD tag = pChunk->GetTag();
    if (tag == MakeZAVTag("acc~"))
        EditTempoLineProperties();
    else if (tag == MakeZAVTag("arpg"))
        OpenArpeggioProperties(dynamic_cast<CArpeggioChunk*>(pChunk), m_pScore, m_pTransaction);
    else if (tag == MakeZAVTag("brln"))
        EditBarlineProperties();
    else if (tag == MakeZAVTag("cre~") || tag == MakeZAVTag("dyn~"))
        EditHairpinProperties(pChunk);
    else if (tag == MakeZAVTag("dyns"))
        EditDynamicProperties();
    else if (tag == MakeZAVTag("kysg")) {
        // Key signatures have no Edit method of their own, so the relayout after a confirmed
        // answer is started here; time signatures below follow the same pattern.
        if (OpenKeySignatureProperties(dynamic_cast<CKeySignatureChunk*>(pChunk), m_pTransaction))
            AfterPropertiesChange(true);
    } else if (tag == MakeZAVTag("note") || tag == MakeZAVTag("rest"))
        EditNoteProperties();
    else if (tag == CProgramChangeChunk::TAG)
        EditProgramChangeProperties(pChunk);
    else if (tag == MakeZAVTag("slu~"))
        EditSlurProperties();
    else if (tag == MakeZAVTag("temk"))
        EditTempoMarkProperties(dynamic_cast<CTempoMarkChunk*>(pChunk));
    else if (tag == MakeZAVTag("temp"))
        EditTempoProperties();
    else if (tag == MakeZAVTag("tmsg")) {
        if (OpenTimeSignatureProperties(dynamic_cast<CTimeSignatureChunk*>(pChunk), m_pTransaction))
            AfterPropertiesChange(true);
    } else if (tag == MakeZAVTag("tri~"))
        OpenTrillProperties(SpannerDataOf<CTrillChunkData>(pChunk), m_pScore, m_pTransaction);
    else if (tag == MakeZAVTag("tup~"))
        EditTupletProperties();
    else {
        // Expressions are handled inside the last branch so that they also run the tempo steps
        // below; the method then returns false even if the dialog changed the text.
        if (tag == MakeZAVTag("expr"))
            OpenExpressionProperties(dynamic_cast<CExpressionChunk*>(pChunk), m_pTransaction);
        // The common end: tempo changes show on the tempo controllers.
        if (CSystemManager* pManager = m_pPart ? m_pPart->GetSystemManager() : nullptr)
            pManager->PropagateTempo();
        if (IsTempoControllers() && !IsControllerInvisible() && m_pLine)
            m_pLine->LayoutStaves(false);
        return false;
    }
    return true;
}

} // namespace qm
