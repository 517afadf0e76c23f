/*
 * Derives, compares and marks the lists of a selection, and answers questions about beams in a run
 * of chunks. CollectChunks builds the chunk list from the object list, so the objects have to be
 * added first; GetCommonVoice and MarkSelected then work on its result. FillMeasureRange swaps the
 * measure list for a full grid that can hold nulls, which is why the loops over measures test each
 * entry. The free functions at the end keep no state and compare beams by address, with
 * SpannerOfChunk as their common step from a note or stem to its beam.
 */
#include "layout/scoreselection.h"

#include "framework/gdi/selectionrect.h"
#include "layout/drawnobject.h"
#include "score/model/chunk.h"
#include "score/model/measure.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/stemchunk.h"

#include <algorithm>
#include <climits>

namespace qm {

namespace {

// The editing modes a tool test sees.
constexpr unsigned kSelectionModeMask = 0x30BF58;

// Compares addresses, not contents, in a linear search; Difference runs it once for each of its
// entries.
template <class T> bool Contains(const std::vector<T*>& list, const T* pItem)
{
    return std::find(list.begin(), list.end(), pItem) != list.end();
}

} // namespace

void CScoreSelection::CollectChunks(unsigned nMode, int nSelectedTool)
{
    // The old list goes first, so calling this again after a change of tool does not pile up
    // chunks. Objects without a chunk are passed over.
    m_chunks.clear();
    for (CDrawnObject* pObject : m_objects)
        if (pObject->GetChunk() && pObject->AcceptsTool(nMode & kSelectionModeMask, nSelectedTool, 0))
            m_chunks.push_back(pObject->GetChunk());
}

int CScoreSelection::GetCommonVoice() const
{
    return CommonVoiceOfChunks(m_chunks);
}

void CScoreSelection::MarkSelected()
{
    for (CChunk* pChunk : m_chunks)
        pChunk->Select();
    for (CMeasure* pMeasure : m_measures)
        if (pMeasure)
            pMeasure->SetWholeSelected();
}

void CScoreSelection::Highlight(IScoreSelectionView& view, bool bOn) const
{
    // Chunks are not drawn from their own list; what shows on screen comes from the objects and
    // measures.
    for (CDrawnObject* pObject : m_objects)
        view.DrawObjectSelection(pObject, bOn);
    for (CMeasure* pMeasure : m_measures)
        if (pMeasure)
            view.DrawMeasureSelection(pMeasure, bOn);
}

void CScoreSelection::FillMeasureRange(const CSystemManager& systems)
{
    // The bounds start inverted so that the first usable entry sets all four. Entries at staff 1,
    // bar 4 and staff 3, bar 2 give staves 1 to 3 and bars 2 to 4, a block of nine cells.
    int nFirstBar = INT_MAX, nLastBar = INT_MIN, nFirstStaff = INT_MAX, nLastStaff = INT_MIN;
    for (const CMeasure* pMeasure : m_measures) {
        if (!pMeasure || !pMeasure->GetSystem() || !pMeasure->GetStaff())
            continue;
        const int nBar = pMeasure->GetSystem()->GetIndex();
        const int nStaff = pMeasure->GetStaff()->GetListIndex();
        nFirstBar = std::min(nFirstBar, nBar);
        nLastBar = std::max(nLastBar, nBar);
        nFirstStaff = std::min(nFirstStaff, nStaff);
        nLastStaff = std::max(nLastStaff, nStaff);
    }
    // The old entries may go only now that the bounds are taken from them. If none had both a
    // system and a staff, nFirstBar is still INT_MAX and the list stays empty.
    m_measures.clear();
    if (nFirstBar == INT_MAX)
        return;
    const std::vector<CStaff*>& staves = systems.GetStaves();
    for (int nStaff = nFirstStaff; nStaff <= nLastStaff; ++nStaff) {
        // A staff index outside the list yields a whole row of nulls instead of a skipped row, so
        // every row keeps the same number of columns.
        const CStaff* pStaff
            = nStaff >= 0 && nStaff < int(staves.size()) ? staves[std::size_t(nStaff)] : nullptr;
        for (int nBar = nFirstBar; nBar <= nLastBar; ++nBar) {
            CMeasure* pMeasure = pStaff ? pStaff->GetMeasure(nBar) : nullptr;
            m_measures.push_back(pMeasure);
            if (pMeasure)
                pMeasure->ShowSelection();
        }
    }
}

void CScoreSelection::AttachRectangle(const CSelectionRect* pRect)
{
    // The corners below are copies: when the rectangle moves, they follow only through another
    // call.
    m_pRect = pRect;
    if (!pRect)
        return;
    // The corners are in the units of the hit tests: a page x (drawn objects and staff bounds
    // are laid out in page units) and a device y (the painter turns it into a staff position).
    // The device x differs from the page x by the zoom.
    m_nStartX = pRect->GetStart().m_document.x;
    m_nStartY = pRect->GetStart().m_device.y;
    m_nEndX = pRect->GetEnd().m_document.x;
    m_nEndY = pRect->GetEnd().m_device.y;
}

CRect CScoreSelection::GetRectangleCorners() const
{
    // A drag may run in any direction: from (300, 200) to (100, 250) the result is left 100, top
    // 200, right 300, bottom 250.
    return CRect(std::min(m_nStartX, m_nEndX), std::min(m_nStartY, m_nEndY), std::max(m_nStartX, m_nEndX),
        std::max(m_nStartY, m_nEndY));
}

std::unique_ptr<CScoreSelection> CScoreSelection::Difference(const CScoreSelection& other) const
{
    auto pResult = std::make_unique<CScoreSelection>();
    for (CDrawnObject* pObject : m_objects)
        if (!Contains(other.m_objects, pObject))
            pResult->m_objects.push_back(pObject);
    for (CMeasure* pMeasure : m_measures)
        if (!Contains(other.m_measures, pMeasure))
            pResult->m_measures.push_back(pMeasure);
    return pResult;
}

// --- Runs of chunks ----------------------------------------------------------------------------

CBeamChunkData* SpannerOfChunk(const CChunk* pChunk)
{
    // A note stands for its stem, and a note without one ends at the null test below. Rests are
    // ruled out by type before the beam is looked up.
    if (const auto* pNote = dynamic_cast<const CNoteChunk*>(pChunk))
        pChunk = pNote->GetStem();
    if (!pChunk || dynamic_cast<const CRestChunk*>(pChunk))
        return nullptr;
    const auto* pStem = dynamic_cast<const CDurationChunk*>(pChunk);
    return pStem ? pStem->GetBeamData() : nullptr;
}

bool AnySpanner(const std::vector<CChunk*>& run, int nStart, int nEnd)
{
    // Clamping lets a caller pass a range that overhangs the run: -2 to 100 over five chunks
    // checks 0 to 4.
    nStart = std::max(nStart, 0);
    nEnd = std::min(nEnd, int(run.size()));
    for (int i = nStart; i < nEnd; ++i)
        if (SpannerOfChunk(run[std::size_t(i)]))
            return true;
    return false;
}

std::vector<CChunk*> CollectSpannerAnchors(const CBeamChunkData* pSpanner)
{
    std::vector<CChunk*> anchors;
    if (pSpanner)
        anchors.assign(pSpanner->GetStems().begin(), pSpanner->GetStems().end());
    return anchors;
}

CBeamChunkData* GetCommonSpanner(const std::vector<CChunk*>& run, int nFirst, int nCount)
{
    // nCount is an end index, not a length: nFirst 2 and nCount 4 compare chunks 2 and 3. Chunks
    // that all lack a beam agree on null, so the result is null for them too.
    nCount = std::min(nCount, int(run.size()));
    if (nFirst < 0 || nCount - nFirst < 2)
        return nullptr;
    CBeamChunkData* pSpanner = SpannerOfChunk(run[std::size_t(nFirst)]);
    for (int i = nFirst + 1; i < nCount; ++i)
        if (SpannerOfChunk(run[std::size_t(i)]) != pSpanner)
            return nullptr;
    return pSpanner;
}

bool IsWholeSpanner(const std::vector<CChunk*>& run, int nIndex, int nCount)
{
    // GetCommonSpanner would cut an overlong nCount down to the run, but here it is refused,
    // because run[nCount - 1] is read below.
    if (nIndex + 1 >= nCount || nCount > int(run.size()) || nIndex < 0)
        return false;
    const CBeamChunkData* pSpanner = GetCommonSpanner(run, nIndex, nCount);
    if (!pSpanner)
        return false;
    // The beam knows its ends as stems, so a note has to be replaced by its stem before the
    // addresses can match.
    const auto stemOf = [](CChunk* pChunk) -> const CChunk* {
        if (const auto* pNote = dynamic_cast<const CNoteChunk*>(pChunk))
            return pNote->GetStem();
        return pChunk;
    };
    return pSpanner->GetFirstStem() == stemOf(run[std::size_t(nIndex)])
        && pSpanner->GetLastStem() == stemOf(run[std::size_t(nCount - 1)]);
}

} // namespace qm
