// Passes a measure runs over its vertical events or its chunks of one tag, its share of
// selection handling and counting, and its staff lines.
#include "score/model/measure.h"

#include "editing/edittransaction.h"
#include "editing/selectionset.h"
#include "layout/scorepainter.h"
#include "score/model/measurechunk.h"
#include "score/model/score.h"
#include "score/model/system.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/timesignaturechunk.h"

#include <algorithm>
#include <cstdio>

namespace qm {

namespace {

// Document property: show rhythmic errors.
constexpr UINT kMeasureShowTimingErrorsProperty = 8252;
constexpr int kMeasurePrintingFlag = 0x80;
constexpr int kMeasureNeutralVelocity = 85;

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

void CMeasure::UpdateVerseCount()
{
    int nCount = 0;
    for (const CVerticalEventChunk* pEvent : MeasurePassEvents(m_chunks))
        nCount = std::max(nCount, int(pEvent->GetLyrics().size()));
    m_nVerseCount = nCount;
}

void CMeasure::CollectVerticalEvents(std::vector<CVerticalEventChunk*>& events) const
{
    for (CVerticalEventChunk* pEvent : MeasurePassEvents(m_chunks))
        events.push_back(pEvent);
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

void CMeasure::SetStemParameter(
    CEditTransaction* pTransaction, int nIndex, int nValue, bool bStems, bool bRests)
{
    for (CVerticalEventChunk* pEvent : MeasurePassEvents(m_chunks)) {
        std::vector<CDurationChunk*> voices;
        pEvent->CollectVoices(voices);
        for (CDurationChunk* pVoice : voices) {
            if (pVoice->IsRest() ? bRests : bStems)
                pVoice->RecordParamChange(pTransaction, nIndex, nValue);
        }
    }
}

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
        if (!pEvent->HasVoices() && HoldsChunk(pEvent))
            pEvent->Delete(pTransaction);
    }
}

void CMeasure::DrawEvents(CScorePainter& painter)
{
    for (CMeasureChunk* pChunk : m_chunks) {
        if (auto* pEvent = dynamic_cast<CVeBaseChunk*>(pChunk))
            pEvent->DrawStaffPart(painter, 0, 0);
    }
}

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
    if (m_pKeySignature)
        m_pKeySignature->Deselect();
    ClearWholeSelected();
}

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

void CMeasure::CountTags(std::map<DWORD, int>& counts) const
{
    for (const CMeasureChunk* pChunk : m_chunks)
        ++counts[pChunk->GetTag()];
    if (IsFirstUserOfKeySignature())
        ++counts[CKeySignatureChunk::TAG];
}

void CMeasure::CollectForSelection(CSelectionSet& selection)
{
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
    const bool bSelection = !bPrinting && (m_bWholeSelected || m_bSelectionShown);
    const bool bWarning = !bPrinting && m_bTimingError && bShowErrors;
    painter.DrawMeasureStaffLines(m_nLineCount, m_nBottomLineStep, m_hiddenLines, GetWidth(), m_bRepeatLast,
        bSelection, bWarning, nExtra);
    if (m_pSystem && m_pSystem->GetMultiRestCount() > 0) {
        char szCount[16];
        std::snprintf(szCount, sizeof szCount, "%i", m_pSystem->GetMultiRestCount());
        painter.DrawMultiRestCount(GetContentStart() + GetContentWidth() / 2, szCount);
    }
}

} // namespace qm
