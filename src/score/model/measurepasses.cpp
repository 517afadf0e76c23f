// Passes a measure runs over its vertical events or its chunks of one tag, its share of
// selection handling and counting, and its staff lines.
#include "score/model/measure.h"

#include "editing/edittransaction.h"
#include "editing/selectionset.h"
#include "framework/io/zavformat.h"
#include "layout/scorepainter.h"
#include "score/model/measurechunk.h"
#include "score/model/score.h"
#include "score/model/system.h"
#include "score/model/verticaleventchunk.h"
#include "score/model/voiceorderer.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/dynasymbolchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/pedalmark.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/temposymbol.h"
#include "score/symbols/textsymbol.h"
#include "score/symbols/timesignaturechunk.h"

#include <algorithm>
#include <cstdio>

namespace qm {

namespace {

// Document property: show rhythmic errors.
constexpr UINT kMeasureShowTimingErrorsProperty = 8252;
// Bit of DrawStaffLines' nFlags; when it is set, neither the selection nor the timing warning is
// drawn.
constexpr int kMeasurePrintingFlag = 0x80;
// ResetVelocities both compares an event's average with this value and writes it, so the test and
// the reset must keep using the same number.
constexpr int kMeasureNeutralVelocity = 85;
// These tags are compared with GetTag() before a cast is tried, so chunks of other kinds are
// passed over without the cost of a dynamic_cast.
const DWORD kMeasurePassTempoTag = MakeZAVTag("temp");
const DWORD kMeasurePassPedalTag = MakeZAVTag("pedl");
const DWORD kMeasurePassPedalStepTag = MakeZAVTag("ped^");
const DWORD kMeasurePassTextTag = MakeZAVTag("text");
const DWORD kMeasurePassFingeringTag = MakeZAVTag("fing");

// Snapshot of the vertical events in chunk order. Because the loop runs over this vector and not
// over m_chunks, a callee may add or remove chunks without invalidating the iteration. The
// pointers are not owned: the copy protects the walk, not the lifetime of an event deleted during
// it.
std::vector<CVerticalEventChunk*> MeasurePassEvents(const std::vector<CMeasureChunk*>& chunks)
{
    std::vector<CVerticalEventChunk*> events;
    for (CMeasureChunk* pChunk : chunks) {
        if (pChunk->GetTag() == CVerticalEventChunk::TAG)
            if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk))
                events.push_back(pEvent);
    }
    return events;
}

} // namespace

// The count is the longest lyric list of any single event, not a sum: events with 2, 0 and 3
// lyrics give 3. It is rebuilt from zero, so it also shrinks when lyrics go, and a measure without
// events gets 0.
void CMeasure::UpdateVerseCount()
{
    int nCount = 0;
    for (const CVerticalEventChunk* pEvent : MeasurePassEvents(m_chunks))
        nCount = std::max(nCount, int(pEvent->GetLyrics().size()));
    m_nVerseCount = nCount;
}

// Appends without clearing, so a caller can gather the events of several measures into one vector.
void CMeasure::CollectVerticalEvents(std::vector<CVerticalEventChunk*>& events) const
{
    for (CVerticalEventChunk* pEvent : MeasurePassEvents(m_chunks))
        events.push_back(pEvent);
}

// Selects by the base class CVeBaseChunk and not by tag, so it can also reach chunks that
// MeasurePassEvents leaves out. Each one appends its own notes to the shared list.
void CMeasure::CollectNotes(std::vector<std::pair<CNoteChunk*, int>>& notes) const
{
    for (CMeasureChunk* pChunk : m_chunks) {
        if (auto* pEvent = dynamic_cast<CVeBaseChunk*>(pChunk))
            pEvent->CollectNotes(notes);
    }
}

// One entry is appended per event, in chunk order, and the caller's vector owns it.
void CMeasure::CollectVoicesInfo(std::vector<std::unique_ptr<CVoicesStruct>>& infos) const
{
    for (const CVerticalEventChunk* pEvent : MeasurePassEvents(m_chunks))
        infos.push_back(pEvent->GetVoicesInfo());
}

void CMeasure::RefreshStems(CEditTransaction* pTransaction)
{
    for (CVerticalEventChunk* pEvent : MeasurePassEvents(m_chunks))
        pEvent->RefreshStems(pTransaction);
}

void CMeasure::RefreshNotes()
{
    for (CVerticalEventChunk* pEvent : MeasurePassEvents(m_chunks))
        pEvent->RefreshNotes();
}

// There is no selection test at this level: every event gets the call, and it is left to the event
// to pick out its selected voices.
void CMeasure::ShiftSelectedVoices(CEditTransaction* pTransaction, int nSteps, int nStaffShift)
{
    for (CVerticalEventChunk* pEvent : MeasurePassEvents(m_chunks))
        pEvent->ShiftSelectedVoices(pTransaction, nSteps, nStaffShift);
}

void CMeasure::ApplyToNotesOfStems(CEditTransaction* pTransaction, const CNoteChunk* pModel, int nShape)
{
    for (CVerticalEventChunk* pEvent : MeasurePassEvents(m_chunks))
        pEvent->ApplyToNotesOfStems(pTransaction, pModel, nShape);
}

void CMeasure::ApplyToNotesOfSelectedStems(CEditTransaction* pTransaction, int nShape)
{
    for (CVerticalEventChunk* pEvent : MeasurePassEvents(m_chunks))
        pEvent->ApplyToNotesOfSelectedStems(pTransaction, nShape);
}

// Events with nothing selected are skipped here, so they never see the transaction.
// ChangeSelectedStems, ToggleStemParameter5 and SwapVoiceLayers filter in the same way.
void CMeasure::ClearSelectedArticulations(CEditTransaction* pTransaction)
{
    for (CVerticalEventChunk* pEvent : MeasurePassEvents(m_chunks)) {
        if (pEvent->IsAnySelectedWithTag(0))
            pEvent->ClearSelectedArticulations(pTransaction);
    }
}

void CMeasure::ChangeSelectedStems(CEditTransaction* pTransaction, int nType, bool bAbove)
{
    for (CVerticalEventChunk* pEvent : MeasurePassEvents(m_chunks)) {
        if (pEvent->IsAnySelectedWithTag(0))
            pEvent->ChangeSelectedStems(pTransaction, nType, bAbove);
    }
}

void CMeasure::SetArpeggioProperty(CEditTransaction* pTransaction, int nValue)
{
    for (CVerticalEventChunk* pEvent : MeasurePassEvents(m_chunks)) {
        // A dynamic_cast of a null pointer gives null, so an event without an arpeggio needs no
        // test of its own.
        if (auto* pArpeggio = dynamic_cast<IEventArpeggio*>(pEvent->GetArpeggio()))
            pArpeggio->ChangeProperty(pTransaction, nValue);
    }
}

// Only voice indices 1 and 3 are visited. The cast drops empty slots as well as voices that are
// not stems, so FlipStem is called on real stems only.
void CMeasure::ReverseOddVoiceStems(CEditTransaction* pTransaction)
{
    for (CVerticalEventChunk* pEvent : MeasurePassEvents(m_chunks)) {
        for (int nVoice : { 1, 3 }) {
            if (auto* pStem = dynamic_cast<CStemChunk*>(pEvent->GetVoice(nVoice)))
                pStem->FlipStem(pTransaction, false);
        }
    }
}

namespace {

// The chunks of the tag that implement the kind's interface, from a copy of the list.
template <class TInterface>
std::vector<TInterface*> MeasurePassSymbols(const std::vector<CMeasureChunk*>& chunks, DWORD tag)
{
    // The tag test narrows the list cheaply, and the cast then reaches the interface from the
    // chunk's base pointer; a chunk with the right tag that lacks the interface is left out. Chunk
    // order is kept, and the pointers stay owned elsewhere.
    std::vector<TInterface*> symbols;
    for (CMeasureChunk* pChunk : chunks) {
        if (pChunk->GetTag() == tag)
            if (auto* pSymbol = dynamic_cast<TInterface*>(pChunk))
                symbols.push_back(pSymbol);
    }
    return symbols;
}

} // namespace

// Touches marks of exactly the kind nKind, selected or not; ChangeTempoOfKind works alike for
// tempo symbols.
void CMeasure::SetDynamicsVolume(CEditTransaction* pTransaction, int nLevel, int nKind)
{
    for (CDynaSymbolChunk* pMark : MeasurePassSymbols<CDynaSymbolChunk>(m_chunks, CDynaSymbolChunk::TAG)) {
        if (pMark->GetKind() == nKind)
            pMark->ChangeVolume(pTransaction, nLevel);
    }
}

void CMeasure::ChangeTempoOfKind(CEditTransaction* pTransaction, int nTempo, int nKind)
{
    for (ITempoSymbol* pSymbol : MeasurePassSymbols<ITempoSymbol>(m_chunks, kMeasurePassTempoTag)) {
        if (pSymbol->GetTempoKind() == nKind)
            pSymbol->ChangeTempo(pTransaction, nTempo);
    }
}

void CMeasure::RelinkPedals()
{
    // Two tags count as pedal marks, which is why this pass does not use MeasurePassSymbols: that
    // takes one tag, and two calls would lose the chunk order between the two sorts.
    const auto isPedal = [](const CMeasureChunk* pChunk) {
        return pChunk->GetTag() == kMeasurePassPedalTag || pChunk->GetTag() == kMeasurePassPedalStepTag;
    };
    // Every measure of a loaded score passes here, and most hold no pedal mark: the copy that keeps
    // the walk safe is made only for one that does.
    if (std::none_of(m_chunks.begin(), m_chunks.end(), isPedal))
        return;
    for (CMeasureChunk* pChunk : std::vector<CMeasureChunk*>(m_chunks)) {
        if (isPedal(pChunk))
            if (auto* pPedal = dynamic_cast<IPedalMark*>(pChunk))
                pPedal->Reshare();
    }
}

void CMeasure::DropTextStyle(CEditTransaction* pTransaction, int nStyle)
{
    for (ITextSymbol* pText : MeasurePassSymbols<ITextSymbol>(m_chunks, kMeasurePassTextTag)) {
        if (pText->GetStyleIndex() == nStyle)
            pText->DropStyle(pTransaction, nStyle);
    }
}

// Works on selected texts only, unlike the other text passes here. Selection is asked of the chunk
// and the style of its text interface, so the loop needs both pointers. A text already in the
// style is skipped and leaves nothing in the transaction.
void CMeasure::ApplyTextStyle(CEditTransaction* pTransaction, int nStyle)
{
    for (CMeasureChunk* pChunk : std::vector<CMeasureChunk*>(m_chunks)) {
        auto* pText = pChunk->GetTag() == kMeasurePassTextTag ? dynamic_cast<ITextSymbol*>(pChunk) : nullptr;
        if (pText && pChunk->IsSelected() && pText->GetStyleIndex() != nStyle)
            pText->ApplyStyle(pTransaction, nStyle);
    }
}

// Each text is looked up once, by the index it has before its change, so mappings do not chain:
// with 1 to 2 and 2 to 3, a text in style 1 is given 2, not 3. Two styles can therefore be swapped
// in one pass. Styles missing from the map stay as they are.
void CMeasure::RemapTextStyles(CEditTransaction* pTransaction, const std::map<int, int>& styles)
{
    for (ITextSymbol* pText : MeasurePassSymbols<ITextSymbol>(m_chunks, kMeasurePassTextTag)) {
        const auto it = styles.find(pText->GetStyleIndex());
        if (it != styles.end())
            pText->ChangeContentStyle(pTransaction, it->second);
    }
}

void CMeasure::ScaleTexts(CEditTransaction* pTransaction, int nPercent)
{
    for (ITextSymbol* pText : MeasurePassSymbols<ITextSymbol>(m_chunks, kMeasurePassTextTag))
        pText->ScaleMeasuredSize(pTransaction, nPercent);
}

// The verse count is brought up to date before any lyrics are measured. This loop walks m_chunks
// itself and not a copy, so neither MeasureText nor MeasureLyrics may add or remove chunks of this
// measure.
void CMeasure::MeasureTexts(const CDC& dc)
{
    UpdateVerseCount();
    for (CMeasureChunk* pChunk : m_chunks) {
        const DWORD tag = pChunk->GetTag();
        if (tag == kMeasurePassTextTag || tag == kMeasurePassFingeringTag) {
            if (auto* pText = dynamic_cast<IMeasuredText*>(pChunk))
                pText->MeasureText(dc);
        } else if (tag == CVerticalEventChunk::TAG) {
            if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk))
                pEvent->MeasureLyrics(dc);
        }
    }
}

void CMeasure::RearrangeVoices()
{
    for (CVerticalEventChunk* pEvent : MeasurePassEvents(m_chunks))
        pEvent->RearrangeVoices();
}

void CMeasure::InsertLyricLine(CEditTransaction* pTransaction, int nLine)
{
    for (CVerticalEventChunk* pEvent : MeasurePassEvents(m_chunks))
        pEvent->InsertLyricLine(pTransaction, nLine);
}

void CMeasure::RemoveLyricLine(CEditTransaction* pTransaction, int nLine)
{
    for (CVerticalEventChunk* pEvent : MeasurePassEvents(m_chunks))
        pEvent->RemoveLyricLine(pTransaction, nLine);
}

void CMeasure::DeleteAllVoices(CEditTransaction* pTransaction)
{
    for (CVerticalEventChunk* pEvent : MeasurePassEvents(m_chunks))
        pEvent->DeleteAllVoices(pTransaction);
}

void CMeasure::ToggleStemParameter5(CEditTransaction* pTransaction)
{
    for (CVerticalEventChunk* pEvent : MeasurePassEvents(m_chunks)) {
        if (pEvent->IsAnySelectedWithTag(0))
            pEvent->ToggleStemParameter5(pTransaction);
    }
}

void CMeasure::SwapVoiceLayers(CEditTransaction* pTransaction)
{
    for (CVerticalEventChunk* pEvent : MeasurePassEvents(m_chunks)) {
        if (pEvent->IsAnySelectedWithTag(0))
            pEvent->SwapVoiceLayers(pTransaction);
    }
}

// Selection plays no part: every voice of every event is considered.
void CMeasure::SetStemParameter(
    CEditTransaction* pTransaction, int nIndex, int nValue, bool bStems, bool bRests)
{
    for (CVerticalEventChunk* pEvent : MeasurePassEvents(m_chunks)) {
        std::vector<CDurationChunk*> voices;
        pEvent->CollectVoices(voices);
        for (CDurationChunk* pVoice : voices) {
            // Picks the switch that governs this voice: bRests for a rest, bStems for anything
            // else. With bStems true and bRests false, rests keep their value; with both false
            // nothing is recorded.
            if (pVoice->IsRest() ? bRests : bStems)
                pVoice->RecordParamChange(pTransaction, nIndex, nValue);
        }
    }
}

// Returns true if at least one event was given the neutral velocity, so the caller can tell
// whether the measure was touched.
bool CMeasure::ResetVelocities(CEditTransaction* pTransaction)
{
    bool bChanged = false;
    for (CVerticalEventChunk* pEvent : MeasurePassEvents(m_chunks)) {
        // An event without note heads averages 0 but has nothing to reset.
        if (pEvent->CountNotes() > 0 && pEvent->GetAverageVelocity() != kMeasureNeutralVelocity) {
            pEvent->SetNoteParameter3(pTransaction, kMeasureNeutralVelocity);
            bChanged = true;
        }
    }
    return bChanged;
}

void CMeasure::DeleteEmptyEvents(CEditTransaction* pTransaction)
{
    for (CVerticalEventChunk* pEvent : MeasurePassEvents(m_chunks)) {
        // The events come from a snapshot, while HoldsChunk asks the measure's present list, so an
        // event that an earlier Delete took out of the measure is not deleted again.
        if (!pEvent->HasVoices() && HoldsChunk(pEvent))
            pEvent->Delete(pTransaction);
    }
}

// Draws in chunk order, so later events paint over earlier ones. The list is walked directly, so
// drawing must leave m_chunks alone.
void CMeasure::DrawEvents(CScorePainter& painter) const
{
    for (CMeasureChunk* pChunk : m_chunks) {
        if (auto* pEvent = dynamic_cast<CVeBaseChunk*>(pChunk))
            pEvent->DrawStaffPart(painter, 0, 0);
    }
}

// With bSelectedOnly false, every chunk of the tag is changed. The walk uses a copy, so
// ChangePitch may alter the chunk list.
void CMeasure::ChangePitchOfTag(CEditTransaction* pTransaction, DWORD tag, bool bSelectedOnly, int nValue)
{
    const std::vector<CMeasureChunk*> chunks = m_chunks;
    for (CMeasureChunk* pChunk : chunks) {
        if (pChunk->GetTag() == tag && (!bSelectedOnly || pChunk->IsSelected()))
            pChunk->ChangePitch(pTransaction, nValue);
    }
}

void CMeasure::DeselectAll()
{
    for (CMeasureChunk* pChunk : m_chunks)
        pChunk->Deselect();
    // The key signature is held outside m_chunks and needs its own call. Measures can share one
    // key signature object, so this clears its selection for all of them. The system's time
    // signature is not deselected here.
    if (m_pKeySignature)
        m_pKeySignature->Deselect();
    ClearWholeSelected();
}

// Counts events, not voices: an event with two selected voices adds 1.
int CMeasure::CountSelectedEvents() const
{
    int nCount = 0;
    for (const CVerticalEventChunk* pEvent : MeasurePassEvents(m_chunks)) {
        if (pEvent->IsAnySelectedWithTag(0))
            ++nCount;
    }
    return nCount;
}

bool CMeasure::HasVoice(int nVoice) const
{
    for (const CVerticalEventChunk* pEvent : MeasurePassEvents(m_chunks)) {
        if (pEvent->GetVoice(nVoice))
            return true;
    }
    return false;
}

// Adds to the totals already in the map, so one map can be passed through many measures; a tag
// seen for the first time starts from 0.
void CMeasure::CountTags(std::map<DWORD, int>& counts) const
{
    for (const CMeasureChunk* pChunk : m_chunks)
        ++counts[pChunk->GetTag()];
    // A key signature shared by several measures is counted by its first user alone: three bars in
    // one key add 1, not 3.
    if (IsFirstUserOfKeySignature())
        ++counts[CKeySignatureChunk::TAG];
}

// Gathers the whole content whether or not it is selected. An event is represented by its voices
// and is not added itself; other chunks go in directly, and the measure comes last.
void CMeasure::CollectForSelection(CSelectionSet& selection)
{
    // The time signature belongs to the system, not to this measure, and a measure may have no
    // system.
    if (CTimeSignatureChunk* pTime = m_pSystem ? m_pSystem->GetTimeSignature() : nullptr)
        selection.Add(pTime);
    for (CMeasureChunk* pChunk : m_chunks) {
        if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk)) {
            std::vector<CDurationChunk*> voices;
            pEvent->CollectVoices(voices);
            for (CDurationChunk* pVoice : voices)
                selection.Add(pVoice);
        } else {
            selection.Add(pChunk);
        }
    }
    selection.AddMeasure(this);
}

void CMeasure::CollectSelected(CSelectionSet& selection)
{
    // A wholly selected measure takes everything, including the measure itself. Returning here
    // keeps the piecewise walk below from adding the same chunks a second time.
    if (m_bWholeSelected) {
        CollectForSelection(selection);
        return;
    }
    CTimeSignatureChunk* pTime = m_pSystem ? m_pSystem->GetTimeSignature() : nullptr;
    if (pTime && pTime->IsSelected())
        selection.Add(pTime);
    for (CMeasureChunk* pChunk : m_chunks) {
        if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk)) {
            std::vector<CDurationChunk*> voices;
            pEvent->CollectSelectedVoices(voices);
            for (CDurationChunk* pVoice : voices)
                selection.Add(pVoice);
        } else if (pChunk->IsSelected()) {
            selection.Add(pChunk);
        }
    }
}

void CMeasure::DrawStaffLines(CScorePainter& painter, int nFlags, int nExtra) const
{
    const bool bPrinting = (nFlags & kMeasurePrintingFlag) != 0;
    const CScore* pScore = GetScore();
    const bool bShowErrors = pScore && pScore->GetDocumentInt(kMeasureShowTimingErrorsProperty, 0) != 0;
    // Selection and warning are screen aids, so printing switches both off. The warning also needs
    // a timing error in this measure and the document property set; without a score it stays off.
    const bool bSelection = !bPrinting && (m_bWholeSelected || m_bSelectionShown);
    const bool bWarning = !bPrinting && m_bTimingError && bShowErrors;
    painter.DrawMeasureStaffLines(m_nLineCount, m_nBottomLineStep, m_hiddenLines, GetWidth(), m_bRepeatLast,
        bSelection, bWarning, nExtra);
    if (m_pSystem && m_pSystem->GetMultiRestCount() > 0) {
        // Sixteen characters hold any 32-bit count, whose longest form takes 11 plus the
        // terminator.
        char szCount[16];
        std::snprintf(szCount, sizeof szCount, "%i", m_pSystem->GetMultiRestCount());
        // The x passed is the middle of the content area, not of the whole measure: content
        // starting at 40 and 200 wide gives 140.
        painter.DrawMultiRestCount(GetContentStart() + GetContentWidth() / 2, szCount);
    }
}

} // namespace qm
