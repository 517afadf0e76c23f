// The playback overlays of a laid-out staff: the tempo curve and the velocity markers, their
// records, and the velocity drag.
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"

#include "framework/io/zavformat.h"
#include "score/model/longchunk.h"
#include "score/model/measure.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/dynamicsspanners.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tempochange.h"
#include "score/symbols/tempomarkchunk.h"
#include "score/symbols/temporubatochunk.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace qm {

namespace {

// Builds, draws and edits two playback overlays whose records live in pools shared between staves.
// Velocity handles come from the staff's drawn chords, tempo objects from the tempo chunks of
// every staff in the line, and both lists hold only pool indexes. The draw methods and the
// velocity drag build a list on demand when its built flag is clear, and releasing clears the flag
// again. Velocities and overlay heights convert through the same base and step for drawing and
// dragging, so a marker and the drag agree on position.
constexpr DWORD kOverlayVerticalEventTag = MakeZAVTag("vert");
constexpr DWORD kOverlayTempoMarkTag = MakeZAVTag("temk");
constexpr DWORD kOverlayTempoSymbolTag = MakeZAVTag("temp");
constexpr DWORD kOverlayRubatoTag = MakeZAVTag("temr");
constexpr DWORD kOverlayHairpinTag = MakeZAVTag("dyn~");
constexpr DWORD kOverlayCrescendoTag = MakeZAVTag("cre~");
// The current-staff selector of a fine position.
constexpr int kOverlayCurrentStaff = 0x8000000;
// The staff-selector bits a dragged y may carry.
constexpr int kOverlayStaffBits = 0x2F000000;
constexpr COLORREF kTempoStepColour = 0x0080FF;
constexpr COLORREF kMetronomeColour = 0x008092;

// Positions are summed in 64 bits and saturated here, so an overlong line ends at the int limit
// instead of wrapping to a negative x.
int ZAVStaffOverlayClamp(std::int64_t nValue)
{
    return int(std::clamp<std::int64_t>(nValue, INT32_MIN, INT32_MAX));
}

// The vertical event of a drawn object when it holds notes.
CVerticalEventChunk* ChordOf(CChunk* pChunk)
{
    if (!pChunk || pChunk->GetTag() != kOverlayVerticalEventTag)
        return nullptr;
    auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk);
    return pEvent && pEvent->CountNotes() > 0 ? pEvent : nullptr;
}

// Velocity 64 gives 0x7FF900 + 2816 = 0x800400; DragVelocities inverts this by subtracting the
// base and dividing by the step.
int VelocityY(int nVelocity)
{
    return CZAVStaff::VELOCITY_BASE + CZAVStaff::VELOCITY_STEP * nVelocity;
}

bool IsTempoChunk(DWORD tag)
{
    return tag == kOverlayTempoMarkTag || tag == kOverlayTempoSymbolTag || tag == kOverlayRubatoTag;
}

// x of the event from the first event's bar start, counting the widths of the bars in between.
std::int64_t XAcrossBars(const CMeasure* pFirst, const CVerticalEventChunk* pEvent)
{
    std::int64_t x = pEvent->GetX();
    const CMeasure* pTarget = pEvent->GetMeasure();
    std::int64_t nPassed = 0;
    // The walk goes forward only, so the event must lie in pFirst or a later bar. An event at x 30
    // in the third bar, after widths 400 and 350, yields 780.
    for (const CMeasure* p = pFirst; p && p != pTarget; p = p->GetNext())
        nPassed += p->GetWidth();
    return x + nPassed;
}

// The vertical events whose stems the spanner collected, in order, each once.
std::vector<CVerticalEventChunk*> CoveredEvents(CChunk* pSegment)
{
    std::vector<CVerticalEventChunk*> events;
    auto* pLong = dynamic_cast<CLongChunk*>(pSegment);
    auto* pData = pLong ? dynamic_cast<CRelativeDynamicChunkData*>(pLong->GetData()) : nullptr;
    // Any chunk without relative-dynamic data gives an empty list, which
    // InterpolateHairpinVelocities accepts and ignores.
    if (!pData)
        return events;
    for (CStemChunk* pStem : pData->GetStems()) {
        CVerticalEventChunk* pEvent = pStem ? pStem->GetVerticalEvent() : nullptr;
        // Several stems can share one event; the linear search drops repeats while keeping the
        // order, on which the first and last event of the interpolation depend.
        if (pEvent && std::find(events.begin(), events.end(), pEvent) == events.end())
            events.push_back(pEvent);
    }
    return events;
}

} // namespace

void CZAVStaff::ReleaseOverlayList(CDrawnObjectPool* pPool, std::vector<int>& list, const CZAVStaff* pOwner)
{
    // The list is emptied first, so the release does not edit it while it is walked.
    const std::vector<int> indexes = std::move(list);
    list.clear();
    for (int nIndex : indexes) {
        CDrawnObject* pObject = pPool ? pPool->Get(nIndex) : nullptr;
        // The pools are shared, so an index whose record now names another staff is skipped;
        // freeing it would take the record from its present owner.
        if (!pObject || pObject->GetStaff() != pOwner)
            continue;
        // The staff link is cut before the record is released and its slot freed, so the record no
        // longer refers to this staff by then.
        pObject->SetStaff(nullptr);
        pObject->ReleaseOverlay();
        pPool->Free(nIndex);
    }
}

void CZAVStaff::ReleaseOverlays()
{
    ReleaseVelocityHandles();
    ReleaseTempoObjects();
}

void CZAVStaff::ReleaseVelocityHandles()
{
    ReleaseOverlayList(m_pVelocityPool, m_velocityHandles, this);
    m_bVelocityBuilt = false;
}

void CZAVStaff::ReleaseTempoObjects()
{
    ReleaseOverlayList(m_pTempoPool, m_tempoObjects, this);
    m_bTempoBuilt = false;
}

void CZAVStaff::BuildVelocityHandles()
{
    // Releasing first makes a rebuild start from an empty list. Without a pool the method returns
    // with the flag still false, so the next draw or drag tries again.
    ReleaseVelocityHandles();
    if (!m_pVelocityPool || !m_pDrawnPool)
        return;
    for (int nIndex : m_drawnObjects) {
        const CDrawnObject* pObject = m_pDrawnPool->Get(nIndex);
        CVerticalEventChunk* pEvent = pObject ? ChordOf(pObject->GetChunk()) : nullptr;
        if (!pEvent)
            continue;
        const int x = pObject->GetLeft();
        const int nHandle = m_pVelocityPool->Allocate();
        CDrawnObject* pHandle = m_pVelocityPool->Get(nHandle);
        // The handle spans x - 4 to x, which puts its centre at x - 2, the same x at which
        // DrawVelocityOverlay places the marker.
        pHandle->SetOverlay(pEvent, x - 4, kOverlayCurrentStaff | VELOCITY_BASE, x,
            kOverlayCurrentStaff | VELOCITY_TOP, x - 4);
        pHandle->SetStaff(this);
        m_velocityHandles.push_back(nHandle);
    }
    m_bVelocityBuilt = true;
}

void CZAVStaff::BuildTempoObjects()
{
    ReleaseTempoObjects();
    if (!m_pTempoPool)
        return;
    std::vector<CZAVStaff*> staves;
    // Tempo marks on any staff of the line count, so each staff's curve shows them all; a staff
    // without a line uses only its own measures.
    if (m_pLine) {
        for (int i = 0; i < m_pLine->GetStaffCount(); ++i)
            staves.push_back(m_pLine->GetStaff(i));
    } else {
        staves.push_back(this);
    }
    for (const CZAVStaff* pStaff : staves) {
        if (!pStaff)
            continue;
        for (const CMeasure* pMeasure : pStaff->GetMeasures()) {
            for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
                if (!pChunk || !IsTempoChunk(pChunk->GetTag()))
                    continue;
                const int x = ZAVStaffOverlayClamp(std::int64_t(pChunk->GetX()) + pMeasure->GetXOnLine());
                const auto* pRubato = dynamic_cast<const CTempoRubatoChunk*>(pChunk);
                // Anything but a rubato mark counts as a change of 0, so the curve returns to the
                // neutral level there.
                const int y = CTempoRubatoChunk::RubatoToY(pRubato ? pRubato->GetRubato() : 0);
                const int nObject = m_pTempoPool->Allocate();
                CDrawnObject* pObject = m_pTempoPool->Get(nObject);
                pObject->SetOverlay(pChunk, x, y, x + 5, y, x);
                // The owner is the staff that built the record, not the one holding the chunk,
                // because ReleaseOverlayList frees only records that name this staff.
                pObject->SetStaff(this);
                // Before the first object not left of it: equal x keeps the newest first.
                const auto it = std::find_if(m_tempoObjects.begin(), m_tempoObjects.end(),
                    [&](int n) { return m_pTempoPool->Get(n)->GetLeft() >= x; });
                m_tempoObjects.insert(it, nObject);
            }
        }
    }
    m_bTempoBuilt = true;
}

void CZAVStaff::DrawTempoOverlay(
    CScorePainter& painter, const std::vector<CZAVBarSlot>& barSlots, CZAVStaff* pPrevious)
{
    if (IsOssia())
        return;
    if (!m_bTempoBuilt)
        BuildTempoObjects();
    std::int64_t nEnd = 0;
    for (std::size_t i = 0; i < m_measures.size(); ++i) {
        // Courtesy widths are left out of the curve's length; a measure without a matching slot
        // counts in full.
        const int nCourtesy = i < barSlots.size() ? barSlots[i].nCourtesyWidth : 0;
        nEnd += std::int64_t(m_measures[i]->GetWidth()) - nCourtesy;
    }
    int nLevel = CTempoRubatoChunk::RubatoToY(0);
    if (pPrevious && !pPrevious->m_tempoObjects.empty() && pPrevious->m_pTempoPool) {
        // The list is sorted by x, so its last object holds the level at which the previous line
        // ended. Without one the curve starts at the neutral level.
        if (const CDrawnObject* pLast = pPrevious->m_pTempoPool->Get(pPrevious->m_tempoObjects.back()))
            nLevel = pLast->GetTop();
    }
    int nPreviousX = 0;
    for (int nIndex : m_tempoObjects) {
        const CDrawnObject* pObject = m_pTempoPool->Get(nIndex);
        if (!pObject)
            continue;
        const int x = pObject->GetLeft();
        const int y = pObject->GetTop();
        // The old level is drawn up to x before the stroke joins it to the new one; nPreviousX and
        // nLevel must advance only afterwards, or the step would lose its height.
        painter.DrawTimeBaseLine(nPreviousX, x, nLevel);
        painter.DrawOverlayStroke(x, nLevel, y, kTempoStepColour);
        CChunk* pChunk = pObject->GetChunk();
        const DWORD tag = pChunk ? pChunk->GetTag() : 0;
        if (tag == kOverlayTempoMarkTag || tag == kOverlayTempoSymbolTag) {
            painter.DrawOverlayStroke(x, VELOCITY_BASE, CTempoRubatoChunk::RubatoToY(100), kMetronomeColour);
            const auto* pMark = dynamic_cast<const CTempoMarkChunk*>(pChunk);
            const auto* pChange = dynamic_cast<const ITempoChange*>(pChunk);
            const int nBpm = pMark ? pMark->GetBpm() : pChange ? pChange->GetTempo() : 0;
            char label[32];
            std::snprintf(label, sizeof label, "BPM=%i", nBpm);
            painter.DrawOverlayLabel(x, VELOCITY_TOP, CString(label));
        }
        nPreviousX = x;
        nLevel = y;
    }
    // The last level is carried on to the end of the line; with no tempo objects this is the whole
    // curve.
    painter.DrawTimeBaseLine(nPreviousX, ZAVStaffOverlayClamp(nEnd), nLevel);
}

void CZAVStaff::DrawVelocityOverlay(CScorePainter& painter)
{
    if (IsOssia() || !m_pDrawnPool)
        return;
    if (!m_bVelocityBuilt)
        BuildVelocityHandles();
    // Keyed by drawn-object index, so each chord gets one marker. The averages go in first and the
    // hairpin pass then overwrites entries; in the reverse order the averages would wipe out the
    // interpolated values.
    std::map<int, int> overlayY;
    for (int nIndex : m_drawnObjects) {
        const CDrawnObject* pObject = m_pDrawnPool->Get(nIndex);
        if (const CVerticalEventChunk* pEvent = pObject ? ChordOf(pObject->GetChunk()) : nullptr)
            overlayY[nIndex] = VelocityY(pEvent->GetAveragePlayingVelocity());
    }
    for (int nIndex : m_drawnObjects) {
        const CDrawnObject* pObject = m_pDrawnPool->Get(nIndex);
        CChunk* pChunk = pObject ? pObject->GetChunk() : nullptr;
        if (!pChunk || (pChunk->GetTag() != kOverlayHairpinTag && pChunk->GetTag() != kOverlayCrescendoTag))
            continue;
        auto* pLong = dynamic_cast<CLongChunk*>(pChunk);
        auto* pData = pLong ? dynamic_cast<CRelativeDynamicChunkData*>(pLong->GetData()) : nullptr;
        if (pData)
            InterpolateHairpinVelocities(
                CoveredEvents(pChunk), pData->GetBeginVelocity(), pData->GetEndVelocity(), overlayY);
    }
    for (const auto& [nIndex, y] : overlayY)
        painter.DrawDynamicsMarker(m_pDrawnPool->Get(nIndex)->GetLeft() - 2, y);
}

void CZAVStaff::InterpolateHairpinVelocities(
    const std::vector<CVerticalEventChunk*>& events, int nStart, int nEnd, std::map<int, int>& overlayY)
{
    // With equal ends there is nothing to interpolate, and the averages already in the map stay.
    if (nStart == nEnd || events.empty() || !events.front())
        return;
    const CMeasure* pFirstBar = events.front()->GetMeasure();
    const std::int64_t nOrigin = XAcrossBars(pFirstBar, events.front());
    // The span runs over all covered events, including those not drawn on this staff, so the slope
    // stays the same when only some of them are found here.
    const std::int64_t nSpan = events.back() ? XAcrossBars(pFirstBar, events.back()) - nOrigin : 0;
    const std::int64_t nRange = std::abs(nEnd - nStart);
    for (const CVerticalEventChunk* pEvent : events) {
        const int nObject = pEvent ? FindDrawnObjectIndex(pEvent) : -1;
        if (nObject < 0)
            continue;
        const std::int64_t x = XAcrossBars(pFirstBar, pEvent) - nOrigin;
        std::int64_t nInterpolated = nStart;
        // Working with the absolute range makes the division round towards the start velocity in
        // both directions. From 40 to 80 over a span of 200, an event at 50 gets 40 + 50 * 40 /
        // 200 = 50; from 80 to 40 it gets 70. A span below 1 leaves the start value and avoids
        // dividing by zero.
        if (nSpan >= 1)
            nInterpolated = nEnd >= nStart ? nStart + x * nRange / nSpan : nStart - x * nRange / nSpan;
        const int nAverage = pEvent->GetAveragePlayingVelocity();
        // A chord whose average differs from the default keeps its own velocity; only the default
        // gives way to the hairpin.
        const int nShown
            = nAverage == CRelativeDynamicChunkData::DEFAULT_VELOCITY ? int(nInterpolated) : nAverage;
        overlayY[nObject] = VelocityY(nShown);
    }
}

bool CZAVStaff::DragVelocities(CEditTransaction* pTransaction, int x1, int y1, int x2, int y2)
{
    // A vertical drag has no slope, and the division below would be by zero.
    if (x1 == x2)
        return false;
    if (!m_bVelocityBuilt)
        BuildVelocityHandles();
    // The ends are put in left-to-right order, each y moving with its x, because the range test
    // below expects x1 to be the smaller.
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // The staff selector is stripped so that the y values compare directly with VELOCITY_BASE and
    // VELOCITY_TOP, which carry none.
    const std::int64_t yl = y1 & ~kOverlayStaffBits;
    const std::int64_t yr = y2 & ~kOverlayStaffBits;
    const double dSlope = double(yr - yl) / double(std::int64_t(x2) - x1);
    bool bChanged = false;
    // A copy is walked, so the loop stays valid if the handle list changes while velocities are
    // set. Without a velocity pool the list is empty and the pool pointer is not used.
    for (int nIndex : std::vector<int>(m_velocityHandles)) {
        const CDrawnObject* pHandle = m_pVelocityPool->Get(nIndex);
        auto* pEvent = pHandle ? dynamic_cast<CVerticalEventChunk*>(pHandle->GetChunk()) : nullptr;
        if (!pEvent)
            continue;
        const std::int64_t nLeft = pHandle->GetLeft();
        // The test uses the handle's centre, and both ends of the drag are included.
        if (nLeft + 2 < x1 || nLeft + 2 > x2)
            continue;
        // Dragging from velocity 40 at x 100 to 80 at x 276 gives a slope of 1760 / 176 = 10. A
        // handle with left 142 lies 44 along, so y rises by 440, ten steps, and the velocity is
        // 50. Points beyond the band are held at its edges.
        const std::int64_t y = std::clamp<std::int64_t>(
            yl + std::int64_t(dSlope * double(nLeft - x1 + 2)), VELOCITY_BASE, VELOCITY_TOP);
        // The top of the band would read 128, which is no MIDI velocity.
        const int nVelocity = std::min(int((y - VELOCITY_BASE) / VELOCITY_STEP), 127);
        // Chords already averaging the target are not written, so a drag that alters nothing
        // returns false.
        if (nVelocity == pEvent->GetAveragePlayingVelocity())
            continue;
        pEvent->SetVelocity(pTransaction, nVelocity);
        bChanged = true;
    }
    return bChanged;
}

} // namespace qm
