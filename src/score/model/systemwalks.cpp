// The bar column's queries and passes over its measures, top to bottom.
#include "score/model/system.h"

#include "score/model/measure.h"
#include "score/model/measurechunk.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/timesignaturechunk.h"

#include <algorithm>

namespace qm {

namespace {

// Answers questions about a bar column and passes one request down to each of its measures. Rows
// without a measure are skipped throughout, and the helper here further limits some passes to main
// staves, leaving ossia staves out. Most passes that take a transaction walk a copy of m_measures,
// so that the loop stays valid even if a call changes the vector; queries walk it directly. Beyond
// the measures, a few passes also cover the column's own barlines and time signature.
bool SystemWalkOnMainStaff(const CMeasure* pMeasure)
{
    return pMeasure && pMeasure->GetStaff() && !pMeasure->GetStaff()->IsOssia();
}

} // namespace

int CSystem::CountSelectedEvents() const
{
    int nCount = 0;
    for (const CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            nCount += pMeasure->CountSelectedEvents();
    }
    return nCount;
}

// Visits only rows whose staff carries the grand staff flag. A predicate returning true ends the
// search in that measure alone; the walk goes on with the next row.
void CSystem::ForEachChunkOfTag(DWORD tag, const std::function<bool(CMeasureChunk& chunk)>& predicate) const
{
    for (int nRow = 0; nRow < GetMeasureCount(); ++nRow) {
        const CMeasure* pMeasure = GetMeasure(nRow);
        const CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
        if (!pStaff || !(pStaff->GetGroupFlags() & CStaff::GROUP_GRAND_STAFF))
            continue;
        for (CMeasureChunk* pChunk : pMeasure->GetChunks())
            if (pChunk->GetTag() == tag && predicate(*pChunk))
                break;
    }
}

void CSystem::DeselectAll()
{
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pMeasure->DeselectAll();
    }
    // Done for whatever time signature the column refers to, even when HasOwnTimeSignature is
    // false.
    if (m_pTimeSignature)
        m_pTimeSignature->Deselect();
}

void CSystem::ClearHighlights()
{
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pMeasure->ClearHighlights();
    }
    if (m_pEndBarline)
        m_pEndBarline->ClearSecondFlag();
    // The start barline is handled only in the column with bar index 0; in other columns it is
    // left as it is.
    if (m_pStartBarline && m_nBarIndex == 0)
        m_pStartBarline->Unhighlight();
    if (m_pTimeSignature)
        m_pTimeSignature->Unhighlight();
}

// Sends each key signature through a change that keeps its count and accidental kind. The courtesy
// flag can only be switched on this way: false keeps the present setting.
void CSystem::ResendKeySignatures(CEditTransaction* pTransaction, bool bShowCourtesy)
{
    for (CMeasure* pMeasure : m_measures) {
        CKeySignatureChunk* pKey = pMeasure ? pMeasure->GetKeySignature() : nullptr;
        // Several measures may share one chunk, so only its first user sends it, and a signature
        // carried over from an earlier bar is not sent from here.
        if (pKey && pKey->GetFirstUser() == pMeasure)
            CKeySignatureChunk::Change(pKey, pTransaction, pKey->GetCount(), pKey->GetAccidentalKind(),
                bShowCourtesy || pKey->GetShowCourtesy());
    }
}

void CSystem::ResendTimeSignature(CEditTransaction* pTransaction, bool bShowCourtesy)
{
    if (HasOwnTimeSignature())
        CTimeSignatureChunk::Change(m_pTimeSignature, pTransaction, m_pTimeSignature->GetNumerator(),
            m_pTimeSignature->GetDenominator(), bShowCourtesy || m_pTimeSignature->GetShowCourtesy());
}

// Adds to the counts already in the map, so several columns can be summed. Hidden measures do not
// count, while an own time signature counts once per column, whatever the visibility of the rows.
void CSystem::CountTags(std::map<DWORD, int>& counts) const
{
    for (const CMeasure* pMeasure : m_measures) {
        if (pMeasure && pMeasure->IsVisible())
            pMeasure->CountTags(counts);
    }
    if (HasOwnTimeSignature())
        ++counts[CTimeSignatureChunk::TAG];
}

int CSystem::TimeSignatureWidth(int nUnit) const
{
    return HasOwnTimeSignature() ? 2 * nUnit : 0;
}

// Looks only at the first nCount rows. A count above the number of rows is cut down, and 0 or less
// gives false.
bool CSystem::AnyTimingError(int nCount) const
{
    const int nLast = std::min(nCount, GetMeasureCount());
    for (int nRow = 0; nRow < nLast; ++nRow) {
        if (m_measures[std::size_t(nRow)] && m_measures[std::size_t(nRow)]->HasTimingError())
            return true;
    }
    return false;
}

void CSystem::MarkAllTimingErrors()
{
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pMeasure->SetTimingError(true);
    }
}

bool CSystem::HasRepeatLast() const
{
    return std::any_of(m_measures.begin(), m_measures.end(),
        [](const CMeasure* pMeasure) { return pMeasure && pMeasure->IsRepeatLast(); });
}

bool CSystem::AnyWholeSelected() const
{
    return std::any_of(m_measures.begin(), m_measures.end(),
        [](const CMeasure* pMeasure) { return pMeasure && pMeasure->IsWholeSelected(); });
}

void CSystem::ClearWholeSelected()
{
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pMeasure->ClearWholeSelected();
    }
}

bool CSystem::IsFirst() const
{
    return m_pManager && m_pManager->GetSystem(0) == this;
}

// Also true for a column without any measures, since none_of holds for an empty range.
bool CSystem::AllHidden() const
{
    return std::none_of(m_measures.begin(), m_measures.end(),
        [](const CMeasure* pMeasure) { return pMeasure && pMeasure->IsVisible(); });
}

// Sets one bit per visible row, 32 rows to a word: row 35 is bit 3 of word 1. Bits are only added,
// so calling this for several columns with the same vector gives the rows visible in at least one
// of them.
void CSystem::OrVisibleRows(std::vector<DWORD>& rowBits) const
{
    for (int nRow = 0; nRow < GetMeasureCount(); ++nRow) {
        const CMeasure* pMeasure = m_measures[std::size_t(nRow)];
        if (!pMeasure || !pMeasure->IsVisible())
            continue;
        const std::size_t nWord = std::size_t(nRow) / 32;
        // The vector grows only when a visible row needs the word, so it may end up shorter than
        // the row count suggests; readers must take absent words as 0.
        if (rowBits.size() <= nWord)
            rowBits.resize(nWord + 1, 0);
        rowBits[nWord] |= DWORD(1) << (nRow % 32);
    }
}

void CSystem::ShowMainStaffMeasures(CEditTransaction* pTransaction)
{
    for (CMeasure* pMeasure : m_measures) {
        if (SystemWalkOnMainStaff(pMeasure))
            pMeasure->ChangeVisibility(pTransaction, true);
    }
}

// Handles only wholly selected measures on main staves. The result tells whether there was such a
// measure, not whether a spanner was removed.
bool CSystem::RemoveEmptySpanners(CEditTransaction* pTransaction)
{
    bool bAny = false;
    for (CMeasure* pMeasure : std::vector<CMeasure*>(m_measures)) {
        if (SystemWalkOnMainStaff(pMeasure) && pMeasure->IsWholeSelected()) {
            pMeasure->RemoveEmptySpanners(pTransaction);
            bAny = true;
        }
    }
    return bAny;
}

void CSystem::RemoveAllEmptySpanners(CEditTransaction* pTransaction)
{
    for (CMeasure* pMeasure : std::vector<CMeasure*>(m_measures)) {
        if (SystemWalkOnMainStaff(pMeasure))
            pMeasure->RemoveEmptySpanners(pTransaction);
    }
}

void CSystem::DeleteSelection(CEditTransaction* pTransaction)
{
    // The copy matters most here, as deleting may reach back into the column while the loop is
    // running.
    for (CMeasure* pMeasure : std::vector<CMeasure*>(m_measures)) {
        if (pMeasure)
            pMeasure->DeleteSelected(pTransaction);
    }
}

// A negative nRow takes all rows; an index past the last row collects nothing.
void CSystem::CollectMeasures(CSelectionSet& selection, int nRow) const
{
    for (int nIndex = 0; nIndex < GetMeasureCount(); ++nIndex) {
        if (CMeasure* pMeasure = m_measures[std::size_t(nIndex)]; pMeasure && (nRow < 0 || nRow == nIndex))
            pMeasure->CollectForSelection(selection);
    }
}

void CSystem::CollectMeasureList(std::vector<CMeasure*>& measures, int nRow) const
{
    for (int nIndex = 0; nIndex < GetMeasureCount(); ++nIndex) {
        if (CMeasure* pMeasure = m_measures[std::size_t(nIndex)]; pMeasure && (nRow < 0 || nRow == nIndex))
            measures.push_back(pMeasure);
    }
}

void CSystem::CollectSelected(CSelectionSet& selection) const
{
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pMeasure->CollectSelected(selection);
    }
}

void CSystem::RemoveEmptyChunks(CEditTransaction* pTransaction)
{
    for (CMeasure* pMeasure : std::vector<CMeasure*>(m_measures)) {
        if (pMeasure)
            pMeasure->RemoveEmptyChunks(pTransaction);
    }
}

void CSystem::UpdateTexts(CEditTransaction* pTransaction, int nStyle)
{
    for (CMeasure* pMeasure : std::vector<CMeasure*>(m_measures)) {
        if (pMeasure)
            pMeasure->DropTextStyle(pTransaction, nStyle);
    }
}

// Applies the style through every measure; no selection is tested at this level.
void CSystem::UpdateSelectedTexts(CEditTransaction* pTransaction, int nStyle)
{
    for (CMeasure* pMeasure : std::vector<CMeasure*>(m_measures)) {
        if (pMeasure)
            pMeasure->ApplyTextStyle(pTransaction, nStyle);
    }
}

void CSystem::ReorderVoices(CEditTransaction* pTransaction, int nMode)
{
    for (CMeasure* pMeasure : std::vector<CMeasure*>(m_measures)) {
        // nMode is reduced to yes or no, so all values other than 0 act alike.
        if (pMeasure)
            CMeasure::ReorderVoices(pMeasure, pTransaction, nMode != 0, true);
    }
}

// Shifts the image number stored with each measure, for example from 2 to 5 with an offset of 3. A
// number of -1 means no image and must stay so, or the measure would seem to belong to one.
void CSystem::ShiftPageImageIndices(int nOffset)
{
    for (CMeasure* pMeasure : m_measures) {
        if (!pMeasure || pMeasure->GetRecogRect().m_nImage == -1)
            continue;
        TRecogRect rect = pMeasure->GetRecogRect();
        // Changed in a local copy and written back whole, so the other fields of the rectangle
        // keep their values.
        rect.m_nImage += nOffset;
        pMeasure->SetRecogRect(rect);
    }
}

void CSystem::ScaleTexts(CEditTransaction* pTransaction, int nPercent)
{
    for (CMeasure* pMeasure : m_measures) {
        if (pMeasure)
            pMeasure->ScaleTexts(pTransaction, nPercent);
    }
}

void CSystem::ReplaceTexts(CEditTransaction* pTransaction, const std::map<int, int>& styles)
{
    for (CMeasure* pMeasure : std::vector<CMeasure*>(m_measures)) {
        if (pMeasure)
            pMeasure->RemapTextStyles(pTransaction, styles);
    }
}

} // namespace qm
