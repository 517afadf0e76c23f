/*
 * Ties the rectangle of a drawn symbol to its chunk and staff, and passes drawing, highlighting,
 * tool checks and anchor creation on to the chunk. Set lists the record with the chunk and is
 * undone by Release; SetOverlay only stores the chunk and is undone by ReleaseOverlay, so the
 * pairs belong together. Chunk and staff are told of a removal by pool index.
 */
#include "layout/drawnobject.h"

#include "framework/core/rect.h"
#include "framework/io/zavformat.h"
#include "layout/scorepainter.h"
#include "layout/zavstaff.h"
#include "score/model/chunk.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/tempomark.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

namespace {

constexpr DWORD kBarlineTag = MakeZAVTag("brln");
constexpr DWORD kTempoMarkTag = MakeZAVTag("temk");

} // namespace

void CDrawnObject::Init(CDrawnObjectPool* pPool, int nIndex)
{
    m_pPool = pPool;
    m_nIndex = nIndex;
    m_pChunk = nullptr;
    m_pStaff = nullptr;
    m_nFlags = 0;
    m_context = 0;
}

void CDrawnObject::SetOverlay(CChunk* pChunk, int x1, int y1, int x2, int y2, int nExtra)
{
    m_nLeft = std::min(x1, x2);
    m_nRight = std::max(x1, x2);
    m_nTop = std::min(y1, y2);
    m_nBottom = std::max(y1, y2);
    m_nExtra = nExtra;
    m_pChunk = pChunk;
}

// Bounds are stored before the chunk is told, so they are already in place when it lists the
// record.
void CDrawnObject::Set(CChunk* pChunk, int x1, int y1, int x2, int y2, int nExtra)
{
    SetOverlay(pChunk, x1, y1, x2, y2, nExtra);
    SetChunk(pChunk);
}

int CDrawnObject::GetStaffSpacing() const
{
    return m_pStaff ? m_pStaff->GetLineSpacing() : m_nStaffSpacing;
}

void CDrawnObject::SetChunk(CChunk* pChunk)
{
    m_pChunk = pChunk;
    if (pChunk && m_pPool)
        pChunk->AddDrawObject(m_pPool, m_nIndex);
}

std::int64_t CDrawnObject::GetClippedArea() const
{
    // Sides of page-sized objects multiply past 32 bits.
    const std::int64_t nWidth = std::min<std::int64_t>(std::int64_t(m_nRight) - m_nLeft, 65535);
    // Each side is capped by itself: 70000 by 100 counts as 65535 * 100 = 6553500.
    const std::int64_t nHeight = std::min<std::int64_t>(std::int64_t(m_nBottom) - m_nTop, 65535);
    return nWidth * nHeight;
}

bool CDrawnObject::Intersects(const CRect& rect) const
{
    // Centres and sizes doubled, so that rectangles that only touch overlap whatever their parity.
    const auto overlaps = [](std::int64_t a1, std::int64_t a2, std::int64_t b1, std::int64_t b2) {
        // Spans 0 to 10 and 10 to 15 give |10 - 25| = 15 against 10 + 5 = 15 and overlap; starting
        // the second at 11 gives 16 against 14 and they do not.
        return std::llabs((a1 + a2) - (b1 + b2)) <= std::llabs(a2 - a1) + std::llabs(b2 - b1);
    };
    return overlaps(rect.left, rect.right, m_nLeft, m_nRight)
        && overlaps(rect.top, rect.bottom, m_nTop, m_nBottom);
}

bool CDrawnObject::AcceptsTool(unsigned nMode, int nToolId, int nExtra) const
{
    return m_pChunk && m_pChunk->AcceptsTool(nMode, nToolId, nExtra);
}

void CDrawnObject::Draw(CScorePainter& painter, int nFlags, const CRect* pClip, int nExtra)
{
    if (pClip && !painter.IsSpanVisible(m_nLeft, m_nRight, pClip))
        return;
    if (!m_pChunk)
        return;
    if (m_pChunk->GetTag() == kTempoMarkTag) {
        const auto* pMark = dynamic_cast<const ITempoMark*>(m_pChunk);
        if (pMark && !pMark->IsShown())
            return;
    }
    // The chunk's state is added to the caller's bits and never clears them: selected and hidden
    // with flags 0 arrive as 0x11.
    if (m_pChunk->IsSelected())
        nFlags |= 1;
    if (m_pChunk->IsHighlighted())
        nFlags |= 2;
    if (m_pChunk->IsHidden())
        nFlags |= 0x10;
    m_pChunk->Draw(painter, this, nFlags, nExtra);
}

void CDrawnObject::DrawChunk(CScorePainter& painter, CZAVStaff* pActiveStaff, int nFlags, int nExtra)
{
    if (m_pChunk)
        m_pChunk->DrawAllObjects(painter, pActiveStaff, nFlags, nExtra);
}

void CDrawnObject::CreateAnchors(CChunkAnchorPool& pool, std::vector<int>& anchors)
{
    if (!m_pStaff || !m_pChunk)
        return;
    if (m_pStaff->IsOssia() && m_pChunk->GetTag() == kBarlineTag)
        return;
    m_pChunk->CreateAnchors(pool, anchors, this);
}

void CDrawnObject::DrawVerticalLink(
    CScorePainter& painter, const CDrawnObject* pPrevious, const CDrawnObject* pNext)
{
    if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(m_pChunk))
        pEvent->DrawLyrics(painter, this, pPrevious, pNext);
}

void CDrawnObject::Highlight()
{
    if (m_pChunk)
        m_pChunk->Highlight();
}

void CDrawnObject::Unhighlight()
{
    if (m_pChunk)
        m_pChunk->Unhighlight();
}

void CDrawnObject::Release()
{
    CChunk* pChunk = m_pChunk;
    CZAVStaff* pStaff = m_pStaff;
    m_pChunk = nullptr;
    m_pStaff = nullptr;
    if (pChunk)
        pChunk->RemoveDrawObject(m_nIndex, false);
    // The flags go along because they record which staff list the record was filed in, so those
    // bits must not change between filing and release.
    if (pStaff)
        pStaff->RemoveDrawnObjectIndex(m_nIndex, m_nFlags);
    m_pPool = nullptr;
}

// The chunk is not told, since SetOverlay never listed the record there; the chunk pointer stays
// until the record is set or initialised again.
void CDrawnObject::ReleaseOverlay()
{
    CZAVStaff* pStaff = m_pStaff;
    m_pStaff = nullptr;
    if (pStaff)
        pStaff->RemoveOverlayIndex(m_nIndex);
    m_pPool = nullptr;
}

} // namespace qm
