#include "layout/zavstaff.h"

#include "layout/draginfo.h"
#include "layout/drawnobject.h"
#include "layout/placemententry.h"
#include "score/model/measure.h"
#include "score/model/staff.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace qm {

namespace {

struct ZAVStaffGroupMove
{
    CChunk* pChunk = nullptr;
    int x = 0;
    int y = 0;
};

int ZAVStaffClampToInt(std::int64_t nValue)
{
    return int(std::clamp<std::int64_t>(nValue, INT32_MIN, INT32_MAX));
}

} // namespace

CZAVStaff::CZAVStaff(CStaff* pStaff, CDrawnObjectPool* pDrawnPool, CPlacementPool* pHandlePool)
    : m_pStaff(pStaff)
    , m_pDrawnPool(pDrawnPool)
    , m_pHandlePool(pHandlePool)
{
}

CZAVStaff::~CZAVStaff()
{
    // A record given back by its chunk in the meantime no longer names this staff: leave it alone.
    if (m_pDrawnPool) {
        for (int nIndex : m_drawnObjects) {
            CDrawnObject* pObject = m_pDrawnPool->Get(nIndex);
            if (!pObject || pObject->GetStaff() != this)
                continue;
            pObject->Release();
            m_pDrawnPool->Free(nIndex);
        }
    }
    if (m_pHandlePool) {
        for (int nIndex : m_handleEntries) {
            CPlacementEntry* pEntry = m_pHandlePool->Get(nIndex);
            if (!pEntry || pEntry->GetStaff() != this)
                continue;
            pEntry->Release();
            m_pHandlePool->Free(nIndex);
        }
    }
}

void CZAVStaff::AddMeasure(CMeasure* pMeasure)
{
    if (!pMeasure)
        return;
    if (m_measures.empty()) {
        m_nLineSpacing = std::max(pMeasure->GetParam(CMeasure::PARAM_LINE_DISTANCE), 1);
        m_nSpaceAbove = pMeasure->GetParam(CMeasure::PARAM_SPACE_ABOVE);
        m_nSpaceBelow = pMeasure->GetParam(CMeasure::PARAM_SPACE_BELOW);
    }
    pMeasure->SetLineDistanceInForce(m_nLineSpacing);
    m_measures.push_back(pMeasure);
}

CMeasure* CZAVStaff::GetMeasure(int nIndex) const
{
    if (nIndex < 0 || nIndex >= int(m_measures.size()))
        return nullptr;
    return m_measures[std::size_t(nIndex)];
}

int CZAVStaff::IndexOfMeasure(const CMeasure* pMeasure) const
{
    if (!pMeasure)
        return -1;
    const auto it = std::find(m_measures.begin(), m_measures.end(), pMeasure);
    return it == m_measures.end() ? -1 : int(it - m_measures.begin());
}

bool CZAVStaff::XInMeasure(const CMeasure* pMeasure, int x, int* pResult) const
{
    const int nIndex = IndexOfMeasure(pMeasure);
    if (nIndex < 0)
        return false;
    std::int64_t nOffset = std::int64_t(x) - m_nLeft;
    for (int i = 0; i < nIndex; ++i)
        nOffset -= m_measures[std::size_t(i)]->GetWidth();
    if (pResult)
        *pResult = ZAVStaffClampToInt(nOffset);
    return true;
}

bool CZAVStaff::IsTablature() const
{
    return m_pStaff && m_pStaff->IsTablature();
}

void CZAVStaff::AddDrawnObject(int nIndex)
{
    CDrawnObject* pObject = m_pDrawnPool ? m_pDrawnPool->Get(nIndex) : nullptr;
    if (!pObject)
        return;
    pObject->SetStaff(this);
    if (std::find(m_drawnObjects.begin(), m_drawnObjects.end(), nIndex) == m_drawnObjects.end())
        m_drawnObjects.push_back(nIndex);
}

int CZAVStaff::FindDrawnObjectIndex(const CChunk* pChunk) const
{
    if (!pChunk || !m_pDrawnPool)
        return -1;
    for (int nIndex : m_drawnObjects) {
        const CDrawnObject* pObject = m_pDrawnPool->Get(nIndex);
        if (pObject && pObject->GetStaff() == this && pObject->GetChunk() == pChunk)
            return nIndex;
    }
    return -1;
}

void CZAVStaff::AddHandleEntries(const std::vector<int>& indices)
{
    for (int nIndex : indices) {
        if (std::find(m_handleEntries.begin(), m_handleEntries.end(), nIndex) == m_handleEntries.end())
            m_handleEntries.push_back(nIndex);
    }
}

void CZAVStaff::DragHandle(int nEntry, const TDragInfo& drag, int x, int y, CEditTransaction* pTransaction)
{
    const CPlacementEntry* pDragged = m_pHandlePool ? m_pHandlePool->Get(nEntry) : nullptr;
    if (!pDragged || pDragged->GetStaff() != this || !pDragged->GetChunk())
        return;
    TDragInfo staffDrag = drag;
    staffDrag.pStaff = this;
    CChunk* pDraggedChunk = pDragged->GetChunk();
    if (!pDraggedChunk->MovesWithSelection(x, y, pTransaction)) {
        pDraggedChunk->OnDrag(staffDrag, x, y, pTransaction);
        return;
    }
    const std::int64_t dx = std::int64_t(x) - pDragged->GetPosition();
    const std::int64_t dy = std::int64_t(y) - pDragged->GetValue();
    const int nKind = pDragged->GetKind();
    const int nCategory = pDragged->GetCategory();
    // Gather first: a drag may lay its chunk out again, which changes the entries.
    std::vector<ZAVStaffGroupMove> moves;
    for (int nIndex : m_handleEntries) {
        const CPlacementEntry* pEntry = m_pHandlePool->Get(nIndex);
        if (!pEntry || pEntry->GetStaff() != this || !pEntry->GetChunk() || pEntry->GetKind() != nKind
            || pEntry->GetCategory() != nCategory)
            continue;
        const int xTo = ZAVStaffClampToInt(pEntry->GetPosition() + dx);
        const int yTo = ZAVStaffClampToInt(pEntry->GetValue() + dy);
        if (pEntry->GetChunk() == pDraggedChunk
            || pEntry->GetChunk()->MovesWithSelection(xTo, yTo, pTransaction))
            moves.push_back({ pEntry->GetChunk(), xTo, yTo });
    }
    for (const ZAVStaffGroupMove& move : moves)
        move.pChunk->OnDrag(staffDrag, move.x, move.y, pTransaction);
}

void CZAVStaff::MoveSelectedNotes(int nSteps, int nStaffShift, CEditTransaction* pTransaction)
{
    if (nSteps == 0 && nStaffShift == 0)
        return;
    // Gather first: moving a note to another staff can add events to the measures.
    std::vector<std::pair<CStemChunk*, bool>> stems;
    for (CMeasure* pMeasure : m_measures) {
        for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            const auto* pEvent = dynamic_cast<const CVerticalEventChunk*>(pChunk);
            if (!pEvent)
                continue;
            for (int i = 0; i < 4; ++i) {
                auto* pStem = dynamic_cast<CStemChunk*>(pEvent->GetVoice(i));
                if (!pStem)
                    continue;
                const bool bWhole = pStem->IsSelected();
                const bool bSomeNote = std::any_of(pStem->GetNotes().begin(), pStem->GetNotes().end(),
                    [](const CNoteChunk* pNote) { return pNote->IsSelected(); });
                if (bWhole || bSomeNote)
                    stems.emplace_back(pStem, !bWhole);
            }
        }
    }
    for (const auto& [pStem, bSelectedOnly] : stems)
        pStem->Transpose(pTransaction, nSteps, nStaffShift, bSelectedOnly);
}

} // namespace qm
