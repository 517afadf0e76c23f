/*
 * Builds one line of music and works out its geometry. AddBar collects bars and marks which staves
 * are visible. SetWidth then scales those bars, and CreateStaves turns the marks into laid-out
 * staves holding the bars' measures. ComputeBarStarts and ComputeLineEnd read those staves to fill
 * the bar slots, which LayoutStaves hands on to each staff. Height is cached and staff positions
 * are summed from the staff spaces, while BuildStaffSlots places hidden staves too, through
 * records borrowed from a pool. The Change methods write to the score's bars and measures and
 * leave the line's own copies alone.
 */
#include "layout/zavsystem.h"

#include "layout/layoutpools.h"
#include "layout/zavpage.h"
#include "layout/zavstaff.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/timesignaturechunk.h"

#include <algorithm>
#include <cstdint>

namespace qm {

namespace {

// Start barlines that open a repeat take room at the start of their bar.
bool ZAVSystemStartsRepeat(const CSystem* pBar)
{
    const CBarlineChunk* pBarline = pBar ? pBar->GetStartBarline() : nullptr;
    return pBarline && pBarline->StartsRepeat();
}

} // namespace

// Leaves m_nY and m_marker untouched, so a reused record can still carry old values;
// BuildStaffSlots sets m_nY for every slot it keeps.
void CZAVStaffSlot::Init(CZAVStaffSlotPool* pPool, int nIndex)
{
    m_pPool = pPool;
    m_nIndex = nIndex;
    m_pStaff = nullptr;
    m_pLaidOutStaff = nullptr;
    m_pLine = nullptr;
}

CZAVSystem::CZAVSystem(CZAVStaffSlotPool* pSlotPool)
    : m_pSlotPool(pSlotPool)
{
    m_staves.reserve(10);
    m_bars.reserve(10);
}

// The slot pool must outlive the line, because the slots are given back to it here.
CZAVSystem::~CZAVSystem()
{
    ReleaseStaffSlots();
    m_staves.clear();
}

// Must run for every bar before SetWidth and CreateStaves, which work from the sums and marks
// gathered here. The parameters are copies, so a later change to the first bar's parameters does
// not reach them.
void CZAVSystem::AddBar(CSystem* pBar)
{
    if (!pBar)
        return;
    if (m_bars.empty()) {
        m_nLineMargin = pBar->GetParam(0);
        m_nLeftIndent = pBar->GetParam(1);
        m_nRightIndent = pBar->GetParam(2);
        m_nLabelOffset = pBar->GetParam(3);
        m_nExtraSpaceAbove = pBar->GetParam(4);
    }
    m_bars.emplace_back(pBar);
    const int nMeasures = pBar->GetMeasureCount();
    if (int(m_shownStaves.size()) < nMeasures)
        m_shownStaves.resize(std::size_t(nMeasures), false);
    // One visible measure is enough to show the staff across the whole line: if row 2 is hidden in
    // bars 0 and 1 but visible in bar 2, its mark becomes true and no later bar clears it.
    for (int i = 0; i < nMeasures; ++i) {
        const CMeasure* pMeasure = pBar->GetMeasure(i);
        if (pMeasure && pMeasure->IsVisible())
            m_shownStaves[std::size_t(i)] = true;
    }
    // Zero marks the cached height as stale, so the next GetHeight sums it again.
    m_nHeight = 0;
    m_nNaturalWidth += pBar->GetWidth();
}

CSystem* CZAVSystem::GetBar(int nIndex) const
{
    return nIndex >= 0 && nIndex < int(m_bars.size()) ? m_bars[std::size_t(nIndex)].pBar : nullptr;
}

// The index is a measure row within the bars, not a position in m_staves, which leaves out the
// hidden rows.
bool CZAVSystem::IsStaffShown(int nStaff) const
{
    return nStaff >= 0 && nStaff < int(m_shownStaves.size()) && m_shownStaves[std::size_t(nStaff)];
}

CZAVStaff* CZAVSystem::GetStaff(int nIndex) const
{
    return nIndex >= 0 && nIndex < int(m_staves.size()) ? m_staves[std::size_t(nIndex)].get() : nullptr;
}

int CZAVSystem::FindStaff(const CZAVStaff* pStaff) const
{
    for (std::size_t i = 0; i < m_staves.size(); ++i) {
        if (m_staves[i].get() == pStaff)
            return int(i);
    }
    return -1;
}

CZAVStaff* CZAVSystem::FindStaffOf(const CStaff* pStaff) const
{
    for (const auto& pLaidOut : m_staves) {
        if (pLaidOut->GetStaff() == pStaff)
            return pLaidOut.get();
    }
    return nullptr;
}

// Ossia staves do not use up the count, because n drops only when a main staff is met. With ossia,
// main, main and n = 1, the third staff is returned. A negative n or one past the last main staff
// gives null.
CZAVStaff* CZAVSystem::GetMainStaff(int n) const
{
    for (const auto& pLaidOut : m_staves) {
        if (!pLaidOut->IsOssia() && n-- == 0)
            return pLaidOut.get();
    }
    return nullptr;
}

int CZAVSystem::CountMainStaves() const
{
    return int(std::count_if(
        m_staves.begin(), m_staves.end(), [](const auto& pLaidOut) { return !pLaidOut->IsOssia(); }));
}

CZAVStaffSlot* CZAVSystem::GetStaffSlot(int nIndex) const
{
    return m_pSlotPool ? m_pSlotPool->Get(nIndex) : nullptr;
}

// Searches only this line's indexes, since the pool holds records of other lines that may stand
// for the same staff.
CZAVStaffSlot* CZAVSystem::FindStaffSlot(const CStaff* pStaff) const
{
    for (int nIndex : m_staffSlots) {
        CZAVStaffSlot* pSlot = GetStaffSlot(nIndex);
        if (pSlot && pSlot->m_pStaff == pStaff)
            return pSlot;
    }
    return nullptr;
}

// The index list is emptied first, so the line no longer refers to a record once it is back in the
// pool.
void CZAVSystem::ReleaseStaffSlots()
{
    const std::vector<int> indexes = std::move(m_staffSlots);
    m_staffSlots.clear();
    for (int nIndex : indexes) {
        if (CZAVStaffSlot* pSlot = GetStaffSlot(nIndex)) {
            pSlot->Release();
            m_pSlotPool->Free(nIndex);
        }
    }
}

// Run this after CreateStaves, whose staves supply the heights and spaces. Every staff of the part
// gets a slot at first, ossia staves included, so that they count as steps in the interpolation;
// their slots are freed at the end.
void CZAVSystem::BuildStaffSlots()
{
    ReleaseStaffSlots();
    // The check for bars must come before GetFirstBar, which reads the front of the vector without
    // a test.
    if (!m_pSlotPool || m_bars.empty())
        return;
    const CSystemManager* pManager = GetFirstBar()->GetSystemManager();
    if (!pManager)
        return;
    const std::vector<CStaff*>& staves = pManager->GetStaves();
    const int nCount = int(staves.size());
    std::vector<int> slotIndexes(std::size_t(nCount), -1);
    for (int i = 0; i < nCount; ++i) {
        const int nIndex = m_pSlotPool->Allocate();
        CZAVStaffSlot* pSlot = m_pSlotPool->Get(nIndex);
        pSlot->m_pLine = this;
        pSlot->m_pStaff = staves[std::size_t(i)];
        slotIndexes[std::size_t(i)] = nIndex;
    }
    // Stored already at this point because FindStaffSlot below searches m_staffSlots.
    m_staffSlots = slotIndexes;

    // The shown staves at their middles.
    int y = 0;
    // y starts at the first staff's top line, so that staff's space above is left out. With two
    // staves 40 high, 20 below and 30 above, the middles fall at 20 and at 20 + 20 + 20 + 30 + 20
    // = 110.
    for (std::size_t n = 0; n < m_staves.size(); ++n) {
        CZAVStaff* pLaidOut = m_staves[n].get();
        if (n > 0)
            y += pLaidOut->GetSpaceAbove();
        const int nHeight = pLaidOut->GetStaffHeight();
        y += nHeight / 2;
        if (CZAVStaffSlot* pSlot = FindStaffSlot(pLaidOut->GetStaff())) {
            pSlot->m_pLaidOutStaff = pLaidOut;
            pSlot->m_nY = y;
        }
        // Subtracting the half already added keeps odd heights whole: 41 gives 20 and then 21.
        y += nHeight - nHeight / 2 + pLaidOut->GetSpaceBelow();
    }
    const int nTotal = y;

    // The hidden ones in between, on a straight line between their shown neighbours.
    int nPrevIndex = 0;
    int nPrevY = 0;
    // Hidden staves ahead of the first shown one start from a point above its top line, so they
    // get negative or small places.
    if (const CZAVStaff* pFirst = GetFirstStaff())
        nPrevY = -(pFirst->GetStaffHeight() / 2) - pFirst->GetSpaceAbove();
    for (int k = 0; k < nCount; ++k) {
        CZAVStaffSlot* pSlot = GetStaffSlot(slotIndexes[std::size_t(k)]);
        if (pSlot->m_pLaidOutStaff) {
            nPrevIndex = k;
            nPrevY = pSlot->m_nY;
            continue;
        }
        // With no shown staff further down, the line's bottom acts as a neighbour one place past
        // the last staff.
        int nNextIndex = nCount;
        int nNextY = nTotal;
        for (int f = k + 1; f < nCount; ++f) {
            const CZAVStaffSlot* pNext = GetStaffSlot(slotIndexes[std::size_t(f)]);
            if (pNext->m_pLaidOutStaff) {
                nNextIndex = f;
                nNextY = pNext->m_nY;
                break;
            }
        }
        const int nSpan = nNextIndex - nPrevIndex;
        // Dividing before multiplying gives all hidden staves in a gap the same whole step.
        // Between index 0 at 20 and index 3 at 110 the step is 30, which puts indexes 1 and 2 at
        // 50 and 80.
        pSlot->m_nY = nSpan > 0 ? (nNextY - nPrevY) / nSpan * (k - nPrevIndex) + nPrevY : nPrevY;
    }

    // Ossia staves keep no slot.
    std::vector<int> kept;
    for (int k = 0; k < nCount; ++k) {
        CZAVStaffSlot* pSlot = GetStaffSlot(slotIndexes[std::size_t(k)]);
        if (staves[std::size_t(k)]->IsOssia()) {
            pSlot->Release();
            m_pSlotPool->Free(slotIndexes[std::size_t(k)]);
        } else {
            kept.push_back(slotIndexes[std::size_t(k)]);
        }
    }
    m_staffSlots = kept;
}

// A line without a page answers false here and in the two tests that follow.
bool CZAVSystem::IsFirstOfPart() const
{
    return m_pPage && m_pPage->IsFirstPage() && m_pPage->IsFirstLine(this);
}

bool CZAVSystem::IsFirstOnPage() const
{
    return m_pPage && m_pPage->IsFirstLine(this);
}

bool CZAVSystem::IsLastOnPage() const
{
    return m_pPage && m_pPage->IsLastLine(this);
}

// With a width of 2000 and indents of 100 each, the bar area is 1800; a natural width of 1500 then
// scales each bar by 1.2. Without a positive natural width the area is still stored, but no bar is
// scaled, which avoids a division by zero.
void CZAVSystem::SetWidth(int nPrintableWidth)
{
    m_nBarAreaWidth = nPrintableWidth - m_nLeftIndent - m_nRightIndent;
    if (m_nNaturalWidth <= 0)
        return;
    const double dScale = double(m_nBarAreaWidth) / double(m_nNaturalWidth);
    for (CZAVBarSlot& slot : m_bars)
        slot.pBar->ScaleWidth(dScale);
}

// Destroys the previous staves, so pointers to them end here, including those in the staff slots;
// BuildStaffSlots has to run again afterwards. The first bar decides how many rows are considered.
void CZAVSystem::CreateStaves(TLayoutPools& pools)
{
    m_staves.clear();
    if (m_bars.empty())
        return;
    const CSystem* pFirst = GetFirstBar();
    const int n = pFirst->GetMeasureCount();
    if (int(m_shownStaves.size()) < n)
        m_shownStaves.resize(std::size_t(n), false);
    // When no row is visible in any bar, the first row with a main staff is forced on so that the
    // line has something to draw.
    if (std::none_of(m_shownStaves.begin(), m_shownStaves.begin() + n, [](bool bShown) { return bShown; })) {
        for (int i = 0; i < n; ++i) {
            const CStaff* pStaff = pFirst->GetMeasureStaff(i);
            if (pStaff && !pStaff->IsOssia()) {
                m_shownStaves[std::size_t(i)] = true;
                break;
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        const bool bShown = m_shownStaves[std::size_t(i)];
        std::unique_ptr<CZAVStaff> pLaidOut;
        if (bShown)
            pLaidOut = std::make_unique<CZAVStaff>(pFirst->GetMeasureStaff(i), this, &pools.drawnObjects,
                &pools.anchors, &pools.velocityHandles, &pools.tempoObjects);
        for (const CZAVBarSlot& slot : m_bars) {
            CMeasure* pMeasure = slot.pBar->GetMeasure(i);
            if (!pMeasure)
                continue;
            // The flag follows the whole line, so a measure hidden in its own bar is still marked
            // as on the line when another bar shows its staff.
            pMeasure->SetOnLine(bShown);
            if (pLaidOut)
                pLaidOut->AddMeasure(pMeasure);
        }
        if (pLaidOut) {
            pLaidOut->NormalizePositions();
            m_staves.push_back(std::move(pLaidOut));
        }
    }
    // A second pass, because each staff needs its final neighbours; hidden rows have dropped out,
    // so these are the nearest shown staves.
    for (std::size_t i = 0; i < m_staves.size(); ++i)
        m_staves[i]->CompleteGroupFlags(i > 0 ? m_staves[i - 1].get() : nullptr,
            i + 1 < m_staves.size() ? m_staves[i + 1].get() : nullptr);
    m_nHeight = 0;
}

// With outer spaces summing to 200 and an excess of 50, the factor is 0.75 and a space of 80
// becomes 60. Staff heights stay as they are. If the spaces cannot cover the excess, nothing
// changes.
void CZAVSystem::SqueezeStaves(int nExcess)
{
    std::int64_t nOuter = 0;
    for (const auto& pStaff : m_staves)
        nOuter += std::int64_t(pStaff->GetSpaceAbove()) + pStaff->GetSpaceBelow();
    if (nOuter < nExcess || nOuter <= 0)
        return;
    const double dFactor = 1.0 - double(nExcess) / double(nOuter);
    for (const auto& pStaff : m_staves) {
        pStaff->SetSpaceAbove(int(pStaff->GetSpaceAbove() * dFactor));
        pStaff->SetSpaceBelow(int(pStaff->GetSpaceBelow() * dFactor));
    }
    m_nHeight = 0;
}

// The cache is reset by AddBar, CreateStaves and SqueezeStaves; changing a staff's spaces directly
// does not reset it.
int CZAVSystem::GetHeight()
{
    if (m_nHeight != 0)
        return int(m_nHeight);
    std::int64_t nHeight = std::int64_t(m_nExtraSpaceAbove) + 2 * std::int64_t(m_nLineMargin);
    for (const auto& pStaff : m_staves)
        nHeight += std::int64_t(pStaff->GetSpaceAbove()) + pStaff->GetSpaceBelow() + pStaff->GetStaffHeight();
    m_nHeight = unsigned(nHeight);
    return int(m_nHeight);
}

// Each edge builds on the one before: clef, key, time, then content. Widths are the largest over
// all staves, so the contents of a bar start at the same x on every staff.
void CZAVSystem::ComputeBarStarts()
{
    int nSpacing = 0;
    // Tablature counts with a third of its line spacing, so a tablature spacing of 45 weighs as 15
    // beside a staff of 30.
    for (const auto& pStaff : m_staves)
        nSpacing = std::max(
            nSpacing, pStaff->IsTablature() ? pStaff->GetLineSpacing() / 3 : pStaff->GetLineSpacing());
    const int nHalf = nSpacing / 2;
    for (std::size_t i = 0; i < m_bars.size(); ++i) {
        CZAVBarSlot& slot = m_bars[i];
        slot.nHalfGap = nHalf;
        if (i == 0) {
            for (const auto& pStaff : m_staves)
                slot.nClefEnd = std::max(slot.nClefEnd, nHalf + pStaff->GetClefWidth(0));
        } else {
            // Past the first bar, a repeat start stands ahead of the key: with a spacing of 30 the
            // key begins at 15 + 15 + 30 = 60 instead of 15.
            slot.nClefEnd = ZAVSystemStartsRepeat(slot.pBar) ? nHalf + nHalf + nSpacing : nHalf;
        }
        slot.nKeyEnd = slot.nClefEnd;
        for (const auto& pStaff : m_staves)
            slot.nKeyEnd = std::max(slot.nKeyEnd, slot.nClefEnd + pStaff->GetKeyWidth(int(i)));
        slot.nTimeEnd = slot.nKeyEnd + (slot.pBar->HasOwnTimeSignature() ? 2 * nSpacing : 0);
        // In the first bar the repeat start comes after the clef, key and time signature instead.
        // With a spacing of 30, 30 is added to the time edge and another 60 before the content.
        if (i == 0 && ZAVSystemStartsRepeat(slot.pBar)) {
            slot.nTimeEnd += nSpacing;
            slot.nContentStart = slot.nTimeEnd + 2 * nSpacing;
        } else {
            slot.nContentStart = slot.nTimeEnd;
        }
        slot.pBar->SetLeadingSpace(slot.nContentStart);
    }
}

// Looks at the bar that follows the line and reserves room at the end of the last bar for courtesy
// time and key signatures. At the end of the part there is no next bar, and the trailing space
// becomes 0.
void CZAVSystem::ComputeLineEnd()
{
    int nSpacing = 0;
    for (const auto& pStaff : m_staves)
        nSpacing = std::max(nSpacing, pStaff->GetLineSpacing());
    // Every slot is cleared, not just the last, so that inner bars get a trailing space of 0
    // below.
    for (CZAVBarSlot& slot : m_bars)
        slot.nCourtesyTimeWidth = slot.nCourtesyKeyEnd = slot.nCourtesyWidth = slot.nEndTotal = 0;
    if (m_bars.empty())
        return;
    CZAVBarSlot& last = m_bars.back();
    const CSystem* pNext = last.pBar->GetNext();
    if (pNext) {
        const CTimeSignatureChunk* pTime = last.pBar->GetTimeSignature();
        const CTimeSignatureChunk* pNextTime = pNext->GetTimeSignature();
        // Two separate time signature objects with equal numbers do not count as a change.
        const bool bTimeChanges = pNextTime && pNextTime != pTime
            && (!pTime || pTime->GetNumerator() != pNextTime->GetNumerator()
                || pTime->GetDenominator() != pNextTime->GetDenominator());
        last.nCourtesyTimeWidth = bTimeChanges && pNextTime->GetShowCourtesy() ? 2 * nSpacing : 0;
        last.nCourtesyKeyEnd = last.nCourtesyTimeWidth;
        const int nLastBar = int(m_bars.size()) - 1;
        for (const auto& pStaff : m_staves) {
            const CMeasure* pMeasure = pStaff->GetMeasure(nLastBar);
            const CMeasure* pAfter
                = pMeasure ? pNext->GetMeasure(pMeasure->GetSystem()->IndexOfMeasure(pMeasure)) : nullptr;
            const CKeySignatureChunk* pKey = pAfter ? pAfter->GetKeySignature() : nullptr;
            const CKeySignatureChunk* pOld = pMeasure->GetKeySignature();
            if (!pKey || pKey == pOld || !pKey->GetShowCourtesy())
                continue;
            const int nWidth = CZAVStaff::KeySignatureWidth(pKey, pOld, pStaff->GetLineSpacing());
            last.nCourtesyKeyEnd = std::max(last.nCourtesyKeyEnd, last.nCourtesyTimeWidth + nWidth);
        }
        // The half-spacing gap is added only when a key signature takes room. With a spacing of
        // 30, a courtesy time of 60 and a key of 50 give 110 + 15 = 125; the time alone gives 60.
        last.nCourtesyWidth = last.nCourtesyKeyEnd == last.nCourtesyTimeWidth
            ? last.nCourtesyKeyEnd
            : last.nCourtesyKeyEnd + nSpacing / 2;
        last.nEndTotal = last.nCourtesyWidth;
    }
    for (CZAVBarSlot& slot : m_bars)
        slot.pBar->SetTrailingSpace(slot.nEndTotal);
}

void CZAVSystem::ComputeBarAreas()
{
    ComputeBarStarts();
    ComputeLineEnd();
}

// The bar areas come first because LayoutMeasures receives the slots they fill.
void CZAVSystem::LayoutStaves(bool bKeepObjects)
{
    ComputeBarStarts();
    ComputeLineEnd();
    for (const auto& pStaff : m_staves) {
        pStaff->LayoutMeasures(m_bars, bKeepObjects);
        pStaff->BuildAnchors();
    }
}

void CZAVSystem::Invalidate()
{
    ComputeBarStarts();
    ComputeLineEnd();
    for (const auto& pStaff : m_staves) {
        pStaff->ClearDrawnObjects(false);
        pStaff->ReleaseAnchors();
        pStaff->ReleaseOverlays();
    }
}

int CZAVSystem::GetTop() const
{
    return m_pPage ? m_pPage->GetLineTop(this) : 0;
}

// Without a page the result counts from the line's own top, as GetTop is then 0. A staff that is
// not in this line gives the y below the last staff's space.
int CZAVSystem::GetStaffTop(const CZAVStaff* pStaff) const
{
    int y = GetContentTop() + m_nLineMargin;
    for (const auto& pLaidOut : m_staves) {
        if (pLaidOut.get() == pStaff)
            return y + pLaidOut->GetSpaceAbove();
        y += pLaidOut->GetSpaceAbove() + pLaidOut->GetStaffHeight() + pLaidOut->GetSpaceBelow();
    }
    return y;
}

// nFields = 5 sets parameters 0 and 2 and leaves 1 alone. Values that already match are skipped,
// so they record no change.
void CZAVSystem::ChangeStaffDistances(
    CEditTransaction* pTransaction, int nRow, const std::array<int, 3>& values, unsigned nFields, bool bToEnd)
{
    const CZAVStaff* pStaff = GetStaff(nRow);
    if (!pStaff)
        return;
    std::vector<CMeasure*> measures = pStaff->GetMeasures();
    if (bToEnd) {
        measures.clear();
        // Following the measure chain from the line's first measure goes past the line's last bar
        // to the end of the chain.
        for (CMeasure* pMeasure = pStaff->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext())
            measures.push_back(pMeasure);
    }
    for (CMeasure* pMeasure : measures) {
        for (int i = 0; i < 3; ++i) {
            if (pMeasure && (nFields & (1u << i)) && pMeasure->GetParam(i) != values[std::size_t(i)])
                pMeasure->SetParamUndoable(pTransaction, i, values[std::size_t(i)]);
        }
    }
}

// Only the bars' parameter changes; m_nLineMargin keeps the value AddBar copied.
void CZAVSystem::ChangeSpacing(CEditTransaction* pTransaction, int nSpacing, bool bToEnd)
{
    if (m_bars.empty())
        return;
    if (!bToEnd) {
        for (const CZAVBarSlot& slot : m_bars)
            if (slot.pBar)
                slot.pBar->SetParamUndoable(pTransaction, 0, nSpacing);
        return;
    }
    for (CSystem* pBar = GetFirstBar(); pBar; pBar = pBar->GetNext())
        pBar->SetParamUndoable(pTransaction, 0, nSpacing);
}

void CZAVSystem::ChangeTopOffset(CEditTransaction* pTransaction, int nOffset)
{
    // The empty test has to come first, as GetFirstBar needs at least one bar.
    if (!m_bars.empty() && GetFirstBar())
        GetFirstBar()->SetParamUndoable(pTransaction, 4, nOffset);
}

} // namespace qm
