// A measure's part of the staff layout pass: its barlines and its chunks become drawn objects of
// the score's pool, at x from the laid-out staff's left edge.
#include "score/model/measure.h"

#include "layout/drawnobject.h"
#include "layout/palettemode.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "score/model/measurechunk.h"
#include "score/model/score.h"
#include "score/model/system.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/timesignaturechunk.h"

#include <algorithm>
#include <cstdint>

namespace qm {

namespace {

// The current-staff selector of a staff position code.
constexpr int kCurrentStaff = 0x80000;

int MeasureLayoutClamp(std::int64_t nValue)
{
    return int(std::clamp<std::int64_t>(nValue, INT32_MIN, INT32_MAX));
}

bool MeasureLayoutStartsRepeat(int nKind)
{
    return nKind == CBarlineChunk::KIND_START_REPEAT || nKind == CBarlineChunk::KIND_END_START_REPEAT
        || nKind == CBarlineChunk::KIND_START_REPEAT_AFTER_DOUBLE
        || nKind == CBarlineChunk::KIND_START_REPEAT_AFTER_FINAL;
}

// Files every record made while the log ran: staff objects apart, the rest as drawn objects.
void MeasureLayoutFile(CDrawnObjectPool& pool, const std::vector<int>& made, std::vector<int>& drawn,
    std::vector<int>& staffObjects)
{
    for (int nIndex : made) {
        const CDrawnObject* pObject = pool.IsInUse(nIndex) ? pool.Get(nIndex) : nullptr;
        if (!pObject || !pObject->GetChunk())
            continue;
        (pObject->GetFlags() & CDrawnObject::FLAG_STAFF_OBJECT ? staffObjects : drawn).push_back(nIndex);
    }
}

// One record for a chunk that is not a measure chunk (barline, key and time signature, jump).
CDrawnObject* MeasureLayoutRecord(CDrawnObjectPool& pool, CChunk* pChunk, std::int64_t x1, int y1,
    std::int64_t x2, int y2, std::int64_t nRefX, std::vector<int>& list)
{
    const int nIndex = pool.Allocate();
    CDrawnObject* pObject = pool.Get(nIndex);
    pObject->Set(pChunk, MeasureLayoutClamp(x1), y1, MeasureLayoutClamp(x2), y2, MeasureLayoutClamp(nRefX));
    list.push_back(nIndex);
    return pObject;
}

// Document property "Show clefs": 1 draws a line start's clef only where the bar sets its own.
bool MeasureLayoutShowsOnlyOwnClefs(const CScore* pScore)
{
    constexpr UINT kShowClefsProperty = 8254;
    return pScore && pScore->GetDocumentInt(kShowClefsProperty, 0) != 0;
}

} // namespace

int CMeasure::GetBottomLineFine() const
{
    return (kCurrentStaff | (m_nBottomLineStep & 0xFFFF)) << 8;
}

int CMeasure::GetTopLineFine() const
{
    const int nTop = (m_nBottomLineStep & 0xFFFF) + 2 * std::max(m_nLineCount - 1, 0);
    return (kCurrentStaff | (nTop & 0xFFFF)) << 8;
}

void CMeasure::BuildBarlineObject(CDrawnObjectPool& pool, bool bAtStart, int x, int nSpacing,
    std::vector<int>& drawn, std::vector<int>& wide, bool bExtras, bool bFirstBar, bool bLastBar,
    const CZAVBarSlot& slot)
{
    CBarlineChunk* pBarline = GetBarline(bAtStart);
    if (!pBarline || (pBarline->IsHidden() && !IsShowHiddenMode()))
        return;
    const int nKind = pBarline->GetKind();
    const bool bThin = nKind == CBarlineChunk::KIND_NONE || nKind == CBarlineChunk::KIND_SINGLE;
    const int nHalf = std::max(bThin ? nSpacing / 8 : nSpacing / 2, 1);
    const int nBottom = GetBottomLineFine();
    const int nTop = GetTopLineFine();
    unsigned nFlags = CDrawnObject::FLAG_WIDE_OBJECT;
    if (bFirstBar)
        nFlags |= CDrawnObject::FLAG_LINE_END_BARLINE;
    if (bLastBar)
        nFlags |= CDrawnObject::FLAG_LINE_END_BARLINE_2;
    MeasureLayoutRecord(
        pool, pBarline, std::int64_t(x) - nHalf, nBottom, std::int64_t(x) + nHalf, nTop, x, wide)
        ->SetFlags(nFlags);
    // The repeat that the previous line's last barline opens is shown after this line's key.
    if (bAtStart && MeasureLayoutStartsRepeat(nKind)) {
        const std::int64_t nRepeatX = std::int64_t(x) + slot.nKeyEnd;
        MeasureLayoutRecord(pool, pBarline, nRepeatX - nHalf, nBottom, nRepeatX + nHalf, nTop, nRepeatX, wide)
            ->SetFlags(nFlags | CDrawnObject::FLAG_NEXT_LINE_BARLINE);
    }
    // Jump symbols stand at the barline that ends a bar, never again at the start of the next
    // line. Each places itself (its box by its kind, at its own offset and height), so that a
    // dragged mark is drawn and hit where it was put.
    if (!bExtras || bAtStart)
        return;
    pBarline->LayoutJumps(pool, x, nSpacing, drawn, false, false);
}

void CMeasure::BuildDrawnObjects(CDrawnObjectPool& pool, int x, int nSpacing, std::vector<int>& drawn,
    std::vector<int>& staffObjects, bool bFirst, bool bLast, const CZAVBarSlot& slot)
{
    SetXOnLine(x);
    const bool bShowHidden = IsShowHiddenMode();
    const auto isShown = [bShowHidden](const CChunk* pChunk) { return !pChunk->IsHidden() || bShowHidden; };
    // A chunk makes one record as a rule, a few for a chord; room enough for most measures.
    std::vector<int> made;
    made.reserve(4 * m_chunks.size() + 8);
    std::vector<int> ignored;
    ignored.reserve(m_chunks.size() + 4);
    // The chunk's own layout, shifted so that its position lands on the target x.
    const auto layoutAt = [&](CMeasureChunk* pChunk, std::int64_t nTargetX) {
        const CMeasure* pOwner = pChunk->GetMeasure();
        const std::int64_t nOwnX = pOwner ? pOwner->GetXOfPosition(pChunk->GetPosition(), 0) : 0;
        const std::size_t nFirst = made.size();
        pChunk->BuildDrawnObject(pool, MeasureLayoutClamp(nTargetX - nOwnX), nSpacing, ignored, 0);
        return nFirst;
    };
    pool.SetAllocationLog(&made);

    // The clef at the start: the one in force at a line start, else a clef of this measure's own
    // at position 0. Both are drawn full size. With "Show clefs" set, a line start repeats no clef
    // carried over from an earlier bar.
    CClefChunk* pStartClef = m_pStartClef;
    const bool bOwnStartClef
        = pStartClef && pStartClef->GetMeasure() == this && pStartClef->GetPosition() == 0;
    if (pStartClef && !bFirst && !bOwnStartClef)
        pStartClef = nullptr;
    if (pStartClef && pStartClef->GetMeasure() != this && MeasureLayoutShowsOnlyOwnClefs(GetScore()))
        pStartClef = nullptr;
    if (pStartClef && isShown(pStartClef)) {
        const std::size_t nFirst = layoutAt(pStartClef, std::int64_t(x) + slot.nHalfGap);
        for (std::size_t i = nFirst; i < made.size(); ++i) {
            CDrawnObject* pObject = pool.Get(made[i]);
            pObject->AddFlags(CDrawnObject::FLAG_FULL_GLYPHS
                | (bOwnStartClef ? 0u : unsigned(CDrawnObject::FLAG_CARRIED_CLEF)));
            // A carried clef change was laid out at its small width.
            if (!bOwnStartClef && pObject->GetChunk() == pStartClef)
                pObject->SetOverlay(pStartClef, pObject->GetLeft(), pObject->GetTop(),
                    pObject->GetLeft() + CClefChunk::GetWidth(nSpacing, false), pObject->GetBottom(),
                    pObject->GetRefX());
        }
    }

    // The key signature at a line start, or where it changes.
    const CMeasure* pPrevious = bFirst ? nullptr : GetPrev();
    const CKeySignatureChunk* pOld = pPrevious ? pPrevious->GetKeySignature() : nullptr;
    if (m_pKeySignature && m_pKeySignature != pOld && isShown(m_pKeySignature)
        && CZAVStaff::KeySignatureWidth(m_pKeySignature, pOld, nSpacing) > 0) {
        const std::int64_t nKeyX = std::int64_t(x) + slot.nClefEnd;
        CDrawnObject* pKey = MeasureLayoutRecord(pool, m_pKeySignature, nKeyX, GetBottomLineFine(),
            std::int64_t(x) + std::max(slot.nKeyEnd, slot.nClefEnd + 1), GetTopLineFine(), nKeyX, ignored);
        // At a line start no naturals cancel the key before.
        if (bFirst)
            pKey->AddFlags(CDrawnObject::FLAG_FULL_GLYPHS);
        pKey->SetContext(reinterpret_cast<std::uintptr_t>(m_pStartClef));
    }

    // The time signature of a bar column that sets its own.
    if (m_pSystem && m_pSystem->HasOwnTimeSignature() && slot.nTimeEnd > slot.nKeyEnd
        && isShown(m_pSystem->GetTimeSignature())) {
        m_pSystem->GetTimeSignature()->PlaceDrawnObject(
            pool, MeasureLayoutClamp(std::int64_t(x) + slot.nKeyEnd), nSpacing, ignored);
    }

    // Chunks learn whether the bar starts a line (2) and whether hidden voices are shown.
    const int nChunkExtra = (bFirst ? 2 : 0) | (bShowHidden ? int(PALETTE_MODE_SHOW_HIDDEN) : 0);
    for (CMeasureChunk* pChunk : m_chunks) {
        if (pChunk != pStartClef && isShown(pChunk))
            pChunk->BuildDrawnObject(pool, x, nSpacing, ignored, nChunkExtra);
    }

    if (bLast)
        LayoutCourtesySignatures(pool, x, nSpacing, slot, bShowHidden, ignored);
    pool.SetAllocationLog(nullptr);
    MeasureLayoutFile(pool, made, drawn, staffObjects);
}

void CMeasure::LayoutCourtesySignatures(CDrawnObjectPool& pool, int x, int nSpacing, const CZAVBarSlot& slot,
    bool bShowHidden, std::vector<int>& list)
{
    // The courtesy area follows the end barline: the time signature first, then the key.
    const std::int64_t nAreaX = std::int64_t(x) + GetWidth() - slot.nCourtesyWidth;
    const CSystem* pNextColumn = m_pSystem ? m_pSystem->GetNext() : nullptr;
    CTimeSignatureChunk* pNextTime = pNextColumn ? pNextColumn->GetTimeSignature() : nullptr;
    if (pNextTime && pNextTime != m_pSystem->GetTimeSignature() && pNextTime->GetShowCourtesy()
        && slot.nCourtesyTimeWidth > 0 && (!pNextTime->IsHidden() || bShowHidden)) {
        MeasureLayoutRecord(pool, pNextTime, nAreaX, GetBottomLineFine(), nAreaX + slot.nCourtesyTimeWidth,
            GetTopLineFine(), nAreaX, list)
            ->AddFlags(CDrawnObject::FLAG_COURTESY);
    }
    const CMeasure* pNext = GetNext();
    CKeySignatureChunk* pNextKey = pNext ? pNext->GetKeySignature() : nullptr;
    if (pNextKey && pNextKey != m_pKeySignature && pNextKey->GetShowCourtesy()
        && (!pNextKey->IsHidden() || bShowHidden)
        && CZAVStaff::KeySignatureWidth(pNextKey, m_pKeySignature, nSpacing) > 0) {
        const std::int64_t nKeyX = nAreaX + slot.nCourtesyTimeWidth;
        CDrawnObject* pKey = MeasureLayoutRecord(pool, pNextKey, nKeyX, GetBottomLineFine(),
            std::max(nAreaX + slot.nCourtesyKeyEnd, nKeyX + 1), GetTopLineFine(), nKeyX, list);
        pKey->AddFlags(CDrawnObject::FLAG_COURTESY);
        pKey->SetContext(reinterpret_cast<std::uintptr_t>(m_pEndClef));
    }
}

} // namespace qm
