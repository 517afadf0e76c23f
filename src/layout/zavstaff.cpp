/*
 * Keeps one staff of a laid-out line: its measures from left to right, and lists of indexes into
 * pools that hold the drawn records, anchors and overlays. Measures are added first and fix the
 * staff's spacing and height. LayoutMeasures then has them fill the drawn lists, and BuildAnchors
 * makes the editing handles from those lists. Drawn records and anchors are tied to their staff by
 * a back pointer, and are released only while it still names this staff. Measure widths turn an x
 * on the line into a measure and back. The measures themselves are not owned.
 */
#include "layout/zavstaff.h"

#include "framework/io/zavformat.h"
#include "layout/chunkanchor.h"
#include "layout/drawnobject.h"
#include "layout/zavsystem.h"
#include "score/model/longchunk.h"
#include "score/model/longchunkdata.h"
#include "score/model/measure.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace qm {

namespace {

constexpr DWORD kOssiaSpannerTag = MakeZAVTag("oss~");

// Positions are summed in 64 bits and narrowed only here, so a sum of 3000000000 becomes
// 2147483647 instead of wrapping to a negative value.
int ZAVStaffClampToInt(std::int64_t nValue)
{
    return int(std::clamp<std::int64_t>(nValue, INT32_MIN, INT32_MAX));
}

} // namespace

// The pools are borrowed. The group flags are a copy of the model staff's with bit 1 set, so
// CompleteGroupFlags can change them for this line without touching the model. Without a model
// staff they are just 1.
CZAVStaff::CZAVStaff(CStaff* pStaff, CZAVSystem* pLine, CDrawnObjectPool* pDrawnPool,
    CChunkAnchorPool* pAnchorPool, CDrawnObjectPool* pVelocityPool, CDrawnObjectPool* pTempoPool)
    : m_pDrawnPool(pDrawnPool)
    , m_pAnchorPool(pAnchorPool)
    , m_pVelocityPool(pVelocityPool)
    , m_pTempoPool(pTempoPool)
    , m_pStaff(pStaff)
    , m_pLine(pLine)
    , m_groupFlags((pStaff ? pStaff->GetGroupFlags() : 0) | 1)
{
}

// The pools are not owned here, so records left in them would go on naming a staff that is gone.
CZAVStaff::~CZAVStaff()
{
    ClearDrawnObjects(false);
    ReleaseAnchors();
    ReleaseOverlays();
}

// The first measure fixes the line spacing and the space above and below for the whole staff.
// Later ones can only widen the range of line positions.
void CZAVStaff::AddMeasure(CMeasure* pMeasure)
{
    if (!pMeasure)
        return;
    const int nBottom = pMeasure->GetParam(CMeasure::PARAM_BOTTOM_LINE_STEP);
    // Neighbouring lines lie two steps apart. Five lines with the bottom one at step 0 put the top
    // at 0 + 10 - 2 = 8.
    const int nTop = nBottom + 2 * pMeasure->GetParam(CMeasure::PARAM_LINE_COUNT) - 2;
    if (m_measures.empty()) {
        // At least 1, so that heights and widths worked out from the spacing do not collapse to
        // zero.
        m_nLineSpacing = std::max(pMeasure->GetParam(CMeasure::PARAM_LINE_DISTANCE), 1);
        m_nSpaceAbove = pMeasure->GetParam(CMeasure::PARAM_SPACE_ABOVE);
        m_nSpaceBelow = pMeasure->GetParam(CMeasure::PARAM_SPACE_BELOW);
        m_nTopPosition = nTop;
        m_nBottomPosition = nBottom;
    }
    // Each measure is told the staff's spacing, which may differ from its own parameter.
    pMeasure->SetLineDistanceInForce(m_nLineSpacing);
    m_nTopPosition = std::max(m_nTopPosition, nTop);
    m_nBottomPosition = std::min(m_nBottomPosition, nBottom);
    m_measures.push_back(pMeasure);
}

// Belongs after the last AddMeasure, which would otherwise go on widening the replaced range.
void CZAVStaff::NormalizePositions()
{
    // A span of 4 steps is three lines. Staves that small, a single line included, take the
    // standard top and bottom positions instead.
    if (m_nTopPosition - m_nBottomPosition <= 4) {
        m_nTopPosition = TOP_LINE_POSITION;
        m_nBottomPosition = BOTTOM_LINE_POSITION;
    }
}

int CZAVStaff::GetStaffHeight() const
{
    // Two steps make one space: a span of 8 with a spacing of 100 gives 400. The product is formed
    // in 64 bits so that it cannot overflow before the division.
    return int(std::int64_t(m_nTopPosition - m_nBottomPosition) * m_nLineSpacing / 2);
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

// Finds the measure under x by adding up widths from the staff's left edge. When it returns false
// the output arguments are left untouched. With bClamp it fails only on a staff without measures.
bool CZAVStaff::MeasureAtX(int x, CMeasure** ppMeasure, int* pOffset, bool bClamp) const
{
    if (m_measures.empty())
        return false;
    const std::int64_t a = std::int64_t(x) - GetLeft();
    CMeasure* pFound = nullptr;
    std::int64_t nOffset = a;
    if (a < 0) {
        if (!bClamp)
            return false;
        // Left of the staff the first measure is taken and the offset stays negative, so the
        // caller can still see how far outside x was.
        pFound = m_measures.front();
    } else {
        std::int64_t s = 0;
        for (CMeasure* pMeasure : m_measures) {
            const std::int64_t nWidth = pMeasure->GetWidth();
            // A measure owns its left edge but not its right one. With the staff at 50 and widths
            // of 300 and 200, x = 360 gives a = 310, which is 10 into the second measure; x = 350
            // is its offset 0.
            if (a < s + nWidth) {
                pFound = pMeasure;
                nOffset = a - s;
                break;
            }
            s += nWidth;
        }
        if (!pFound) {
            if (!bClamp)
                return false;
            pFound = m_measures.back();
            // Here s is the full width of the staff, so taking off the last width gives the last
            // measure's left edge. For widths 300 and 200 and a = 520 the offset is 520 - (500 -
            // 200) = 220, past the measure's end.
            nOffset = a - (s - pFound->GetWidth());
        }
    }
    if (ppMeasure)
        *ppMeasure = pFound;
    if (pOffset)
        *pOffset = ZAVStaffClampToInt(nOffset);
    return true;
}

// The reverse of MeasureAtX for a known measure. It does not ask whether x lies inside, so the
// result can be negative or exceed the width. It fails only when the measure is not on this staff.
bool CZAVStaff::XInMeasure(const CMeasure* pMeasure, int x, int* pResult) const
{
    const int nIndex = IndexOfMeasure(pMeasure);
    if (nIndex < 0)
        return false;
    std::int64_t nOffset = std::int64_t(x) - GetLeft();
    for (int i = 0; i < nIndex; ++i)
        nOffset -= m_measures[std::size_t(i)]->GetWidth();
    if (pResult)
        *pResult = ZAVStaffClampToInt(nOffset);
    return true;
}

int CZAVStaff::GetClefWidth(int nMeasure) const
{
    const CMeasure* pMeasure = GetMeasure(nMeasure);
    return pMeasure ? pMeasure->GetStartClefWidth(m_nLineSpacing) : 0;
}

// Leaves room for the new accidentals and for cancelling those of the previous signature that no
// longer hold. A null pKey counts as a signature without accidentals.
int CZAVStaff::KeySignatureWidth(
    const CKeySignatureChunk* pKey, const CKeySignatureChunk* pPrevious, int nSpacing)
{
    const int nCount = pKey ? pKey->GetCount() : 0;
    int nAccidentals = nCount;
    if (pPrevious) {
        const int nPrevious = pPrevious->GetCount();
        const bool bSameKind = pKey && pKey->GetAccidentalKind() == pPrevious->GetAccidentalKind();
        // The same signature again takes no room.
        if (bSameKind && nCount == nPrevious)
            return 0;
        // Within one kind only the surplus is cancelled: 4 going to 2 needs (4 - 2) + 2 = 4
        // places. A change of kind cancels the lot: 3 of one kind going to 2 of the other needs 3
        // + 2 = 5.
        nAccidentals = (bSameKind ? std::max(0, nPrevious - nCount) : nPrevious) + nCount;
    }
    // Half a space of air follows the last accidental: 5 places at a spacing of 100 take 550.
    return nAccidentals > 0 ? nSpacing * nAccidentals + nSpacing / 2 : 0;
}

int CZAVStaff::GetKeyWidth(int nMeasure) const
{
    const CMeasure* pMeasure = GetMeasure(nMeasure);
    if (!pMeasure)
        return 0;
    const CKeySignatureChunk* pKey = pMeasure->GetKeySignature();
    // The start of the line shows the signature in full with nothing to cancel, since no earlier
    // measure stands on this staff.
    if (nMeasure == 0)
        return KeySignatureWidth(pKey, nullptr, m_nLineSpacing);
    const CMeasure* pPrevious = GetMeasure(nMeasure - 1);
    const CKeySignatureChunk* pOld = pPrevious ? pPrevious->GetKeySignature() : nullptr;
    // Measures that share one signature chunk have no change between them, so the pointers are
    // compared before the counts.
    if (!pKey || pKey == pOld)
        return 0;
    return KeySignatureWidth(pKey, pOld, m_nLineSpacing);
}

bool CZAVStaff::IsOssia() const
{
    return m_pStaff && m_pStaff->IsOssia();
}

// The position in the system manager's staff list, by which WalkHidden steps. The number shown in
// labels comes from GetDisplayIndex instead. Both are -1 without a model staff.
int CZAVStaff::GetStaffIndex() const
{
    return m_pStaff ? m_pStaff->GetListIndex() : -1;
}

int CZAVStaff::GetDisplayIndex() const
{
    return m_pStaff ? m_pStaff->GetIndex() : -1;
}

bool CZAVStaff::IsTablature() const
{
    return m_pStaff && m_pStaff->IsTablature();
}

// Tells whether the flag can be taken over from staves that the line leaves out, walking the
// model's staves from this one towards the shown neighbour pStop. The caller must have checked
// m_pStaff.
bool CZAVStaff::WalkHidden(const CZAVStaff* pStop, bool bUp, DWORD flag) const
{
    if (m_pStaff->GetGroupFlags() & flag)
        return true;
    const CSystemManager* pManager = m_pStaff->GetSystemManager();
    // Without a list to walk, only a staff at the edge of the line, which has no neighbour, takes
    // the flag.
    if (!pManager)
        return !pStop;
    const std::vector<CStaff*>& staves = pManager->GetStaves();
    const CStaff* pStopStaff = pStop ? pStop->GetStaff() : nullptr;
    const int nStep = bUp ? -1 : 1;
    for (int i = m_pStaff->GetListIndex() + nStep; i >= 0 && i < int(staves.size()); i += nStep) {
        // The neighbour is compared before its flags are read. It is on the line and carries its
        // own flag, so the flag must not be repeated here.
        if (staves[std::size_t(i)] == pStopStaff)
            return false;
        if (staves[std::size_t(i)]->GetGroupFlags() & flag)
            return true;
    }
    // Past the end of the part.
    return true;
}

// Repairs group ends for the staves the line really shows. Say staves 0 to 2 form a bracket (0x10)
// and staff 0 carries its opening (0x20). If staff 0 is left out, the walk up from staff 1 meets
// 0x20 and staff 1 opens the bracket instead.
void CZAVStaff::CompleteGroupFlags(const CZAVStaff* pPrevious, const CZAVStaff* pNext)
{
    if (!m_pStaff)
        return;
    const auto complete = [&](DWORD member, DWORD flag, bool bUp) {
        // Only members of the group that lack the flag go on. A member mask of 0 matches any
        // staff, so flags 0x2 and 0x4 are tried without a membership test.
        if ((m_groupFlags & member) != member || (m_groupFlags & flag))
            return;
        if (WalkHidden(bUp ? pPrevious : pNext, bUp, flag))
            m_groupFlags |= flag;
    };
    complete(0, 0x2, true);
    complete(0, 0x4, false);
    complete(0x10, 0x20, true);
    complete(0x10, 0x40, false);
    complete(0x100, 0x200, true);
    complete(0x100, 0x400, false);
}

// Both ends of a range count as inside. Where ranges overlap the first in the list wins, and
// outside them the value is 0.
int CZAVStaff::GetOssiaValueAt(int x) const
{
    for (const TOssiaRange& range : m_ossiaRanges) {
        if (range.nLeft <= x && x <= range.nRight)
            return range.nValue;
    }
    return 0;
}

// The first measure speaks for the whole staff, as it does for the spacing.
int CZAVStaff::GetLyricBaseline() const
{
    return m_measures.empty() ? 0 : m_measures.front()->GetParam(CMeasure::PARAM_3);
}

bool CZAVStaff::HasLyrics() const
{
    return GetMaxLyricLines() > 0;
}

int CZAVStaff::GetMaxLyricLines() const
{
    int nLines = 0;
    for (const CMeasure* pMeasure : m_measures)
        nLines = std::max(nLines, pMeasure->GetVerseCount());
    return nLines;
}

CChunk* CZAVStaff::FindFirstVerticalEvent() const
{
    for (const CMeasure* pMeasure : m_measures) {
        for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            if (pChunk->GetTag() == CVerticalEventChunk::TAG)
                return pChunk;
        }
    }
    return nullptr;
}

// A null pAfter searches from the start of the staff. If pAfter is not on this staff the result is
// null, because the search never gets going.
CChunk* CZAVStaff::FindNextChunk(const CChunk* pAfter, DWORD tag) const
{
    bool bFound = !pAfter;
    for (const CMeasure* pMeasure : m_measures) {
        for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            // Tested before the comparison with pAfter, so that pAfter itself is not returned even
            // when it has the wanted tag.
            if (bFound && pChunk->GetTag() == tag)
                return pChunk;
            if (pChunk == pAfter)
                bFound = true;
        }
    }
    return nullptr;
}

bool CZAVStaff::HasVoice(int nVoice) const
{
    for (const CMeasure* pMeasure : m_measures) {
        for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            const auto* pEvent = dynamic_cast<const CVerticalEventChunk*>(pChunk);
            if (pEvent && pEvent->GetVoice(nVoice))
                return true;
        }
    }
    return false;
}

// Files the record under one list by its flags, where the staff flag outranks the wide one. Adding
// the same index twice leaves a single entry.
void CZAVStaff::AddDrawnObject(int nIndex)
{
    CDrawnObject* pObject = m_pDrawnPool ? m_pDrawnPool->Get(nIndex) : nullptr;
    if (!pObject)
        return;
    // The record must name this staff, otherwise ReleaseDrawnObject would pass it over.
    pObject->SetStaff(this);
    const unsigned nFlags = pObject->GetFlags();
    std::vector<int>& list = (nFlags & CDrawnObject::FLAG_STAFF_OBJECT) ? m_staffObjects
        : (nFlags & CDrawnObject::FLAG_WIDE_OBJECT)                     ? m_wideObjects
                                                                        : m_drawnObjects;
    if (std::find(list.begin(), list.end(), nIndex) == list.end())
        list.push_back(nIndex);
}

// Covers the drawn and wide lists only; staff objects are looked up with FindStaffObject.
int CZAVStaff::FindDrawnObjectIndex(const CChunk* pChunk) const
{
    if (!pChunk || !m_pDrawnPool)
        return -1;
    for (const std::vector<int>* pList : { &m_drawnObjects, &m_wideObjects }) {
        for (int nIndex : *pList) {
            const CDrawnObject* pObject = m_pDrawnPool->Get(nIndex);
            if (pObject && pObject->GetStaff() == this && pObject->GetChunk() == pChunk)
                return nIndex;
        }
    }
    return -1;
}

int CZAVStaff::FindStaffObject(const CChunk* pChunk) const
{
    for (int nIndex : m_staffObjects) {
        const CDrawnObject* pObject = m_pDrawnPool ? m_pDrawnPool->Get(nIndex) : nullptr;
        if (pObject && pObject->GetChunk() == pChunk)
            return nIndex;
    }
    return -1;
}

// The flags select the list, so they must be the ones the record was filed under. Only the index
// is taken out; the pool keeps its record.
void CZAVStaff::RemoveDrawnObjectIndex(int nIndex, unsigned nFlags)
{
    std::vector<int>& list = (nFlags & CDrawnObject::FLAG_STAFF_OBJECT) ? m_staffObjects
        : (nFlags & CDrawnObject::FLAG_WIDE_OBJECT)                     ? m_wideObjects
                                                                        : m_drawnObjects;
    list.erase(std::remove(list.begin(), list.end(), nIndex), list.end());
}

void CZAVStaff::RemoveOverlayIndex(int nIndex)
{
    for (std::vector<int>* pList : { &m_velocityHandles, &m_tempoObjects })
        pList->erase(std::remove(pList->begin(), pList->end(), nIndex), pList->end());
}

void CZAVStaff::ReleaseDrawnObject(int nIndex)
{
    CDrawnObject* pObject = m_pDrawnPool ? m_pDrawnPool->Get(nIndex) : nullptr;
    // A record given back by its chunk in the meantime no longer names this staff.
    if (!pObject || pObject->GetStaff() != this)
        return;
    // Once the back pointer is cleared, a repeated call for the same index stops at the check
    // above.
    pObject->SetStaff(nullptr);
    pObject->Release();
    m_pDrawnPool->Free(nIndex);
}

void CZAVStaff::ReleaseDrawnList(std::vector<int>& list)
{
    // The list is emptied before the first release, so the loop does not depend on the member
    // staying unchanged. The clear that follows is needed because a moved-from vector is not
    // guaranteed to be empty.
    const std::vector<int> indexes = std::move(list);
    list.clear();
    for (int nIndex : indexes)
        ReleaseDrawnObject(nIndex);
}

// Builds the records from left to right, one bar slot to a measure, then orders them, marks them
// as this staff's and trims them if the staff is an ossia. Without a drawn pool it stops early and
// m_bLaidOut stays false.
void CZAVStaff::LayoutMeasures(const std::vector<CZAVBarSlot>& barSlots, bool bKeepObjects)
{
    ClearDrawnObjects(bKeepObjects);
    if (!m_pDrawnPool)
        return;
    // The barlines are told whether this is the line's first staff, because they are drawn from
    // that staff for the whole line.
    const bool bFirstStaff = m_pLine && m_pLine->GetFirstStaff() == this;
    const int nLast = int(m_measures.size()) - 1;
    std::int64_t x = 0;
    for (int i = 0; i <= nLast; ++i) {
        CMeasure* pMeasure = m_measures[std::size_t(i)];
        // A measure without a slot builds nothing, but its width still counts so that x stays
        // right for what follows.
        if (bKeepObjects || std::size_t(i) >= barSlots.size()) {
            x += pMeasure->GetWidth();
            continue;
        }
        const CZAVBarSlot& slot = barSlots[std::size_t(i)];
        // Each measure brings the barline at its end, so only the first one needs a barline at its
        // start too.
        if (i == 0) {
            pMeasure->LayoutBarline(*m_pDrawnPool, true, 0, m_nLineSpacing, m_drawnObjects, m_wideObjects,
                bFirstStaff, true, false, barSlots.front());
        }
        pMeasure->LayoutChunks(*m_pDrawnPool, ZAVStaffClampToInt(x), m_nLineSpacing, m_drawnObjects,
            m_staffObjects, i == 0, i == nLast, slot);
        // x moves on between the two calls: the chunks start at the measure's left edge, the
        // barline goes near its right one. With x = 500, a width of 300 and a courtesy width of 40
        // the barline stands at 760.
        x += pMeasure->GetWidth();
        pMeasure->LayoutBarline(*m_pDrawnPool, false, ZAVStaffClampToInt(x - slot.nCourtesyWidth),
            m_nLineSpacing, m_drawnObjects, m_wideObjects, bFirstStaff, false, i == nLast, slot);
    }
    if (!bKeepObjects) {
        // Objects are drawn in list order, so the sort decides which lie on top: larger ones come
        // later.
        SortDrawnObjectsByArea();
        for (const std::vector<int>* pList : { &m_drawnObjects, &m_wideObjects }) {
            for (int nIndex : *pList)
                m_pDrawnPool->Get(nIndex)->SetStaff(this);
        }
    }
    for (int nIndex : m_staffObjects)
        m_pDrawnPool->Get(nIndex)->SetStaff(this);
    // This has to follow the SetStaff loops, because ReleaseDrawnObject ignores records that do
    // not name this staff.
    if (IsOssia())
        FilterOssiaObjects();
    if (!bKeepObjects)
        m_bLaidOut = true;
}

// Works in two passes: the ossia spanners give the ranges, then the other drawn objects that touch
// none of them are released. All ranges must be known before the first object is judged. The wide
// objects are not looked at.
void CZAVStaff::FilterOssiaObjects()
{
    m_ossiaRanges.clear();
    const auto isOssiaSpanner = [](const CDrawnObject* pObject) {
        return pObject && pObject->GetChunk() && pObject->GetChunk()->GetTag() == kOssiaSpannerTag;
    };
    for (int nIndex : m_drawnObjects) {
        const CDrawnObject* pObject = m_pDrawnPool->Get(nIndex);
        if (!isOssiaSpanner(pObject))
            continue;
        const auto* pSegment = dynamic_cast<const CLongChunk*>(pObject->GetChunk());
        const CLongChunkData* pData = pSegment ? pSegment->GetData() : nullptr;
        // A spanner without data still opens a range, with the value 0.
        AddOssiaRange(pObject->GetLeft(), pObject->GetRight(), pData ? pData->GetOssiaValue() : 0);
    }
    // A copy is walked, so the loop does not depend on the member list while records are being
    // released.
    const std::vector<int> objects = m_drawnObjects;
    for (int nIndex : objects) {
        const CDrawnObject* pObject = m_pDrawnPool->Get(nIndex);
        if (!pObject || isOssiaSpanner(pObject))
            continue;
        const int nLeft = pObject->GetLeft();
        const int nRight = pObject->GetRight();
        // An object stays if either end lies in a range or if it spans the range. For the range
        // 100 to 200, objects at 150 to 250 and at 50 to 300 stay, while one at 210 to 260 goes.
        // Without ranges none but the spanners stay.
        const bool bOver
            = std::any_of(m_ossiaRanges.begin(), m_ossiaRanges.end(), [&](const TOssiaRange& range) {
                  const auto inside = [&](int v) { return range.nLeft <= v && v <= range.nRight; };
                  return inside(nLeft) || inside(nRight) || (nLeft <= range.nLeft && range.nRight <= nRight);
              });
        if (!bOver)
            ReleaseDrawnObject(nIndex);
    }
}

void CZAVStaff::ClearDrawnObjects(bool bKeepMain)
{
    if (!bKeepMain) {
        ReleaseDrawnList(m_drawnObjects);
        ReleaseDrawnList(m_wideObjects);
        // Makes the next Draw lay the staff out again.
        m_bLaidOut = false;
    }
    ReleaseDrawnList(m_staffObjects);
}

void CZAVStaff::SortDrawnObjectsByArea()
{
    if (!m_pDrawnPool)
        return;
    // Each record's area once, with its place in the list as the second key: a plain sort of the
    // keys gives the stable order (equal areas keep the order they were built in).
    std::vector<std::pair<std::int64_t, int>> keys;
    keys.reserve(m_drawnObjects.size());
    for (int nIndex : m_drawnObjects) {
        const CDrawnObject* pObject = m_pDrawnPool->Get(nIndex);
        // One missing record has no area to serve as a key, so the whole list then goes through
        // the slower comparison.
        if (!pObject) {
            // An index outside the pool compares equal to every record.
            std::stable_sort(m_drawnObjects.begin(), m_drawnObjects.end(), [this](int a, int b) {
                const CDrawnObject* pA = m_pDrawnPool->Get(a);
                const CDrawnObject* pB = m_pDrawnPool->Get(b);
                return pA && pB && pA->GetClippedArea() < pB->GetClippedArea();
            });
            return;
        }
        // The size before the append is the record's place in the list.
        keys.emplace_back(pObject->GetClippedArea(), int(keys.size()));
    }
    // Pairs compare by area first and by place second. Areas 50, 20, 50 give the keys (50,0),
    // (20,1), (50,2) and the order 1, 0, 2.
    std::sort(keys.begin(), keys.end());
    // The list is overwritten in place below, so the old order has to be read from a copy.
    const std::vector<int> built = m_drawnObjects;
    for (std::size_t i = 0; i < keys.size(); ++i)
        m_drawnObjects[i] = built[std::size_t(keys[i].second)];
}

void CZAVStaff::AddAnchors(const std::vector<int>& indices)
{
    // Into an empty list distinct indexes go as they are; otherwise each is looked for first.
    if (m_anchors.empty()) {
        // Sorted only to bring duplicates side by side; the anchors keep the order they came in.
        std::vector<int> sorted = indices;
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) {
            for (int nIndex : indices) {
                if (CChunkAnchor* pAnchor = m_pAnchorPool ? m_pAnchorPool->Get(nIndex) : nullptr)
                    pAnchor->SetStaff(this);
            }
            m_anchors = indices;
            // Set even when there are no anchors, otherwise Draw would build them again each time.
            m_bAnchorsBuilt = true;
            return;
        }
    }
    for (int nIndex : indices) {
        if (std::find(m_anchors.begin(), m_anchors.end(), nIndex) != m_anchors.end())
            continue;
        if (CChunkAnchor* pAnchor = m_pAnchorPool ? m_pAnchorPool->Get(nIndex) : nullptr)
            pAnchor->SetStaff(this);
        m_anchors.push_back(nIndex);
    }
    m_bAnchorsBuilt = true;
}

// Replaces the staff's anchors with new ones made from its drawn objects, so the staff has to be
// laid out first.
void CZAVStaff::BuildAnchors()
{
    ReleaseAnchors();
    if (!m_pAnchorPool)
        return;
    std::vector<int> anchors;
    if (m_pDrawnPool) {
        for (const std::vector<int>* pList : { &m_drawnObjects, &m_wideObjects }) {
            // A copy: making anchors must not change the list being walked.
            const std::vector<int> objects = *pList;
            for (int nIndex : objects) {
                CDrawnObject* pObject = m_pDrawnPool->Get(nIndex);
                // A record that names no staff has been given up and gets no handles.
                if (pObject && pObject->GetStaff())
                    pObject->CreateAnchors(*m_pAnchorPool, anchors);
            }
        }
        const CDrawnObject* pFirst
            = m_staffObjects.empty() ? nullptr : m_pDrawnPool->Get(m_staffObjects.front());
        // The lyric baseline has a single handle for the whole staff. It hangs on the chunk of the
        // first staff object and is made only when some measure has verses.
        if (pFirst && pFirst->GetChunk() && HasLyrics()) {
            anchors.push_back(RegisterChunkDrawing(
                *m_pAnchorPool, this, 0, GetLyricBaseline(), 1, pFirst->GetChunk(), LYRIC_BASELINE_HANDLE));
        }
    }
    AddAnchors(anchors);
}

void CZAVStaff::RemoveAnchorIndex(int nIndex)
{
    m_anchors.erase(std::remove(m_anchors.begin(), m_anchors.end(), nIndex), m_anchors.end());
}

void CZAVStaff::ReleaseAnchors()
{
    const std::vector<int> indexes = std::move(m_anchors);
    m_anchors.clear();
    m_bAnchorsBuilt = false;
    if (!m_pAnchorPool)
        return;
    for (int nIndex : indexes) {
        CChunkAnchor* pAnchor = m_pAnchorPool->Get(nIndex);
        // An index may have passed to another owner in the meantime; only anchors that still name
        // this staff are given back.
        if (!pAnchor || pAnchor->GetStaff() != this)
            continue;
        pAnchor->SetStaff(nullptr);
        pAnchor->Release();
        m_pAnchorPool->Free(nIndex);
    }
}

// The key holds the chunk's id, the kind and the handle but no pool index, so the same handle can
// be found again after the anchors were rebuilt.
int CZAVStaff::FindAnchor(DWORD chunkId, int nKind, int nHandleId) const
{
    const TChunkAnchorKey key { chunkId, nKind, nHandleId };
    for (int nIndex : m_anchors) {
        const CChunkAnchor* pAnchor = m_pAnchorPool ? m_pAnchorPool->Get(nIndex) : nullptr;
        if (pAnchor && pAnchor->GetChunk() && pAnchor->GetKey() == key)
            return nIndex;
    }
    return -1;
}

// Drags together the anchors of this staff that share a handle id and a kind and agree to move as
// a group, each by the same dx and dy.
void CZAVStaff::MoveAnchorGroup(CEditTransaction* pTransaction, int dx, int dy, int nHandleId, int nKind)
{
    if (!m_pAnchorPool)
        return;
    // Gather first: a drag may lay its chunk out again, which rebuilds the anchors.
    std::vector<std::pair<int, CChunk*>> moves;
    for (int nIndex : m_anchors) {
        const CChunkAnchor* pAnchor = m_pAnchorPool->Get(nIndex);
        if (!pAnchor || pAnchor->GetStaff() != this || !pAnchor->GetChunk()
            || pAnchor->GetHandleId() != nHandleId || pAnchor->GetKind() != nKind
            || !pAnchor->CanMoveWithGroup())
            continue;
        moves.emplace_back(nIndex, pAnchor->GetChunk());
    }
    for (const auto& [nIndex, pChunk] : moves) {
        // The anchor may have been rebuilt by an earlier move: it must still belong to its chunk.
        CChunkAnchor* pAnchor = m_pAnchorPool->Get(nIndex);
        // The remembered chunk pointer is only compared here, never followed, so a stale one does
        // no harm.
        if (pAnchor && pAnchor->GetChunk() == pChunk)
            pAnchor->MoveBy(dx, dy, pTransaction);
    }
}

void CZAVStaff::ForwardToSelectedVoices(CEditTransaction* pTransaction, int nSteps, int nStaffShift)
{
    // Without a shift nothing reaches the transaction.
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
                // A selected stem moves as a whole and its notes' own selection no longer matters.
                // Otherwise one selected note is enough to gather the stem, marked so that only
                // its selected notes move.
                const bool bWhole = pStem->IsSelected();
                const bool bSomeNote = std::any_of(pStem->GetNotes().begin(), pStem->GetNotes().end(),
                    [](const CNoteChunk* pNote) { return pNote->IsSelected(); });
                if (bWhole || bSomeNote)
                    stems.emplace_back(pStem, !bWhole);
            }
        }
    }
    // Each stem was gathered once for its voice, so it is moved once even if several of its notes
    // are selected.
    for (const auto& [pStem, bSelectedOnly] : stems) {
        if (bSelectedOnly)
            pStem->Transpose(pTransaction, nSteps, nStaffShift, true);
        else
            pStem->MoveBy(pTransaction, nSteps, nStaffShift);
    }
}

} // namespace qm
