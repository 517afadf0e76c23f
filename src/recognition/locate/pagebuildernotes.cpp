// The page score builder's timed content: vertical events with a stem and its note heads or with
// a rest, grace notes, and the ties and slurs between notes.
#include "recognition/locate/pagescorebuilder.h"

#include "recognition/detect/archeinfo.h"

#include "framework/io/zavformat.h"
#include "score/model/longchunkend.h"
#include "score/model/measure.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/slurchunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tiechunk.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace qm {

namespace {

// The step on which a staff is centred in AddRest, whatever its line count: five lines put the
// bottom line at 32773 - 5 = 32768 and the top one at 32776, with 32772 midway.
constexpr int kMiddleStep = 32772;
constexpr int kGraceDurationCode = 5;
// The accidentals a recognised note head may carry; others are dropped.
constexpr int kAccidentals[] = { 8, 32, 48, 128, 192 };
// The pitch word of a step (position code + 32640) on its staff.
constexpr int kPitchBase = 32640;
// Each staff flag is a single bit above the low 16 bits, so it can be or-ed onto a step as long as
// the step stays below 65536. Step code 132 on its own staff gives 32772 | 0x80000 = 0x88004.
constexpr int kStaffAbove = 0x200000;
constexpr int kStaffOwn = 0x80000;
constexpr int kStaffBelow = 0x10000;
// AddTieOrSlur reports these two ids to its caller, and AddTie compares them with nToolId of the
// other arcs to see which of them still compete for heads.
constexpr int kTieToolId = 16414;
constexpr int kSlurToolId = 16436;

// The horizontal extent of the recognised heads of an event: left INT_MAX when there is none.
struct THeadExtent
{
    int left = INT_MAX;
    int right = INT_MIN;
};

// Goes through all notes of the measure and keeps those of pEvent that have a recognition
// rectangle. Rests and grace notes made here have no such head, so their events come back with
// left INT_MAX and right INT_MIN.
THeadExtent HeadExtent(const CMeasure* pMeasure, const CVerticalEventChunk* pEvent)
{
    THeadExtent extent;
    std::vector<std::pair<CNoteChunk*, int>> notes;
    pMeasure->CollectNotes(notes);
    for (const auto& entry : notes) {
        const TRecogRect& recog = entry.first->GetRecogRect();
        if (entry.first->GetVerticalEvent() != pEvent || !recog.IsSet())
            continue;
        extent.left = std::min(extent.left, int(recog.m_rect.left));
        extent.right = std::max(extent.right, int(recog.m_rect.right));
    }
    return extent;
}

} // namespace

// Makes a new event at pixel x holding one stem, and returns nullptr when no measure lies there.
// The stem becomes the current one, so the heads of a chord are added by AddNoteHead calls after
// this one and before the next AddStem.
CStemChunk* CPageScoreBuilder::AddStem(
    int nCursor, int x, int nDurationCode, int nDots, bool bUp, CBeamChunkData* pBeam)
{
    int offset = 0;
    CMeasure* pMeasure = MeasureAtPixel(nCursor, x, offset);
    if (!pMeasure)
        return nullptr;
    // The position is taken one pixel to the left for an up stem and one to the right for a down
    // stem. At the start of a measure this can go below zero, hence the clamp to 0 below.
    offset += bUp ? -1 : 1;
    auto* pEvent = new CVerticalEventChunk(NextId());
    pEvent->SetPositionDirect(std::max(MeasurePosition(pMeasure, offset), 0));
    pEvent->Attach(pMeasure);
    auto* pStem = new CStemChunk(NextId(), nDurationCode, nDots);
    m_pCurrentStem = pStem;
    pStem->AttachToVerticalEvent(pEvent);
    if (pBeam)
        pBeam->AddStem(pStem);
    return pStem;
}

// Adds a head to the stem of the last successful AddStem; without one it returns nullptr. The sign
// of nKind picks the staff: negative above, zero the stem's own, positive below.
CNoteChunk* CPageScoreBuilder::AddNoteHead(int nStep, BYTE nAccidental, int nKind, const CRect& rect)
{
    if (!m_pCurrentStem)
        return nullptr;
    const bool bKnown = std::find(std::begin(kAccidentals), std::end(kAccidentals), int(nAccidental))
        != std::end(kAccidentals);
    const int staff = nKind < 0 ? kStaffAbove : (nKind == 0 ? kStaffOwn : kStaffBelow);
    CNoteChunk* pNote = m_pCurrentStem->CreateNote(NextId());
    if (!pNote)
        return nullptr;
    pNote->SetParam(CNoteChunk::PARAM_CODE_ONLY, (nStep + kPitchBase) | staff);
    pNote->SetParam(CNoteChunk::PARAM_ACCIDENTAL, bKnown ? nAccidental : 0);
    // HeadExtent skips heads without this rectangle, so it is what lets a head block a tie across
    // a line break in AddTie.
    pNote->SetRecogRect(TRecogRect(rect, m_nPartPage));
    return pNote;
}

// The length is measured in staff positions, not pixels. The sign of the height carries the
// direction: positive up, negative down.
void CPageScoreBuilder::SetStemLength(int nCursor, CStemChunk* pStem, bool bUp, const CRect& rect)
{
    if (!pStem)
        return;
    const int d = std::abs(StaffPosition(nCursor, rect.top) - StaffPosition(nCursor, rect.bottom));
    pStem->SetStemHeight(bUp ? d : -d);
    pStem->ArrangeNoteHeads();
}

// Builds event, stem and head in one call and leaves the current stem alone, so heads of a chord
// in progress still go to their own stem.
CStemChunk* CPageScoreBuilder::AddGraceNote(int nCursor, int x, int nStep)
{
    int offset = 0;
    CMeasure* pMeasure = MeasureAtPixel(nCursor, x, offset);
    if (!pMeasure)
        return nullptr;
    auto* pEvent = new CVerticalEventChunk(NextId());
    pEvent->SetPositionDirect(MeasurePosition(pMeasure, offset));
    pEvent->SetGraceKind(1);
    pEvent->Attach(pMeasure);
    auto* pStem = new CStemChunk(NextId(), kGraceDurationCode, 0);
    pStem->AttachToVerticalEvent(pEvent);
    pStem->SetStemHeight(pStem->GetStemLength() / 2);
    pStem->ArrangeNoteHeads();
    if (CNoteChunk* pNote = pStem->CreateNote(NextId()))
        pNote->SetParam(CNoteChunk::PARAM_CODE_ONLY, (nStep + kPitchBase) | kStaffOwn);
    return pStem;
}

CRestChunk* CPageScoreBuilder::AddRest(int nCursor, int x, int nDurationCode, int nDots, const CRect& rect)
{
    int offset = 0;
    CMeasure* pMeasure = MeasureAtPixel(nCursor, x, offset);
    if (!pMeasure)
        return nullptr;
    const bool bShort = nDurationCode <= 3;
    const int y = bShort ? rect.bottom : (rect.top + rect.bottom) / 2;
    // Staff positions count 256 to a step. Adding 119 before the shift rounds up from a remainder
    // of 137: 32772 * 256 + 136 gives 32772, one more gives 32773. A result one step off the
    // middle is then snapped to it.
    int s = (StaffPosition(nCursor, y) + 119) >> 8;
    if (s >= kMiddleStep - 1 && s <= kMiddleStep + 1)
        s = kMiddleStep;
    const int lines = pMeasure->GetLineCount();
    const int bottomStep = 32773 - lines;
    // Rejects a rest more than 20 steps above the top line or below the bottom line; with five
    // lines, steps 32748 to 32796 pass. The test comes before the event is made, so a rejected
    // rest leaves no empty event in the measure.
    if (s - 2 * lines - bottomStep + 2 > 20 || bottomStep - s > 20)
        return nullptr;
    auto* pEvent = new CVerticalEventChunk(NextId());
    pEvent->SetPositionDirect(std::max(MeasurePosition(pMeasure, offset), 0));
    pEvent->Attach(pMeasure);
    auto* pRest = new CRestChunk(NextId(), nDurationCode, nDots);
    pRest->AttachToVerticalEvent(pEvent);
    int base = s;
    // Rests with a code above 3 are pushed one step further out when more than two steps from the
    // middle: 32769 becomes 32768 and 32775 becomes 32776, while 32770 and 32774 stay.
    if (!bShort && s < 32770)
        base = s - 1;
    else if (!bShort && s > 32774)
        base = s + 1;
    pRest->SetBasePitch(base | kStaffOwn);
    pRest->SetRecogRect(TRecogRect(rect, m_nPartPage));
    return pRest;
}

// A tie is tried first, and a slur is the fallback when allowed. On false nToolId keeps its old
// value.
bool CPageScoreBuilder::AddTieOrSlur(int nCursor, const CArcheInfo& arc, bool bSlurAllowed, int& nToolId,
    const std::vector<const CArcheInfo*>& others)
{
    if (AddTie(nCursor, arc, others)) {
        nToolId = kTieToolId;
        return true;
    }
    if (!bSlurAllowed)
        return false;
    AddSlur(nCursor, arc);
    nToolId = kSlurToolId;
    return true;
}

// Looks for a head at each end of the arc. Two different heads need equal codes; a single head
// gives a tie open at the other end, accepted just at a line's end or start. False leaves the arc
// free to become a slur.
bool CPageScoreBuilder::AddTie(
    int nCursor, const CArcheInfo& arc, const std::vector<const CArcheInfo*>& others)
{
    const int h = StaffHeight(nCursor) / 4;
    auto hasTieShape = [h](const CArcheInfo& a) {
        // With a staff height of 80, h is 20: the ends may differ by 60 pixels in height and the
        // inner box may be 100 tall.
        return std::abs(a.start.y - a.end.y) <= 3 * h && a.inner.Height() <= 5 * h;
    };
    if (!hasTieShape(arc))
        return false;
    // Arcs that may still be ties compete for the heads: hairpins and arcs already made slurs do not.
    std::vector<CPoint> otherStarts;
    std::vector<CPoint> otherEnds;
    for (const CArcheInfo* pOther : others) {
        const bool bMayBeTie
            = pOther->nToolId == kTieToolId || (pOther->nToolId == kSlurToolId && !pOther->nTransferred);
        // The arc is recognised among the others by address, so the caller must pass the listed
        // object itself; a copy would compete with itself for its own heads.
        if (pOther == &arc || !bMayBeTie || !hasTieShape(*pOther))
            continue;
        otherStarts.push_back(pOther->start);
        otherEnds.push_back(pOther->end);
    }
    int startOffset = 0;
    int endOffset = 0;
    CMeasure* pStartMeasure = MeasureAtPixel(nCursor, arc.start.x, startOffset);
    CMeasure* pEndMeasure = MeasureAtPixel(nCursor, arc.end.x, endOffset);
    if (!pStartMeasure || !pEndMeasure)
        return false;
    CNoteChunk* g = pStartMeasure->FindTieNote(arc.start, true, true, nullptr, otherStarts);
    CNoteChunk* e = pEndMeasure->FindTieNote(arc.end, false, true, nullptr, otherEnds);
    // A head takes one outgoing and one incoming tie, so the middle note of a tied chain can still
    // serve both arcs.
    if (g && g->GetTie(CNoteChunk::LINK_OUTGOING))
        g = nullptr;
    if (e && e->GetTie(CNoteChunk::LINK_INCOMING))
        e = nullptr;
    if (g && e && g != e)
        return g->GetCode() == e->GetCode() && MakeTie(g, e, pStartMeasure, arc.bDown);
    if (g && g == e) {
        const CRect& head = g->GetRecogRect().m_rect;
        // Both ends found the same head, so the arc's middle decides. For a head from 100 to 120,
        // an arc from 60 to 104 has its middle at 82, left of 110, and ends at the head; otherwise
        // it starts there.
        if ((arc.start.x + arc.end.x) / 2 < (head.left + head.right) / 2)
            g = nullptr;
        else
            e = nullptr;
    }
    if (g) {
        // Into the next line: nothing recognised may follow the note in its measure.
        CVerticalEventChunk* pEvent = g->GetVerticalEvent();
        CMeasure* pMeasure = pEvent ? pEvent->GetMeasure() : nullptr;
        if (!pMeasure || !IsLastColumnOfLine(pMeasure->GetSystem()))
            return false;
        const int right = HeadExtent(pMeasure, pEvent).right;
        for (CVerticalEventChunk* pLater = pMeasure->GetNextVerticalEvent(pEvent); pLater;
             pLater = pMeasure->GetNextVerticalEvent(pLater)) {
            const THeadExtent extent = HeadExtent(pMeasure, pLater);
            // An event without recognised heads has left INT_MAX and would pass as lying to the
            // right, so it is excluded first. Heads that overlap the note's own column do not
            // block.
            if (extent.left != INT_MAX && extent.left > right)
                return false;
        }
        return MakeTie(g, nullptr, pMeasure, arc.bDown);
    }
    if (e) {
        // From the line before: nothing recognised may stand before the note in its measure.
        CVerticalEventChunk* pEvent = e->GetVerticalEvent();
        CMeasure* pMeasure = pEvent ? pEvent->GetMeasure() : nullptr;
        if (!pMeasure || !IsLineStart(pMeasure->GetSystem()))
            return false;
        const int left = HeadExtent(pMeasure, pEvent).left;
        for (CVerticalEventChunk* pEarlier = pMeasure->GetPrevMainEvent(pEvent); pEarlier;
             pEarlier = pMeasure->GetPrevMainEvent(pEarlier)) {
            const THeadExtent extent = HeadExtent(pMeasure, pEarlier);
            // The check of left matters here too: an empty extent has right INT_MIN, which is
            // below any real left edge.
            if (extent.left != INT_MAX && extent.right < left)
                return false;
        }
        return MakeTie(nullptr, e, pMeasure, arc.bDown);
    }
    return false;
}

// Either note may be null for a tie open at that end, but pMeasure must not be, as it supplies the
// staff. It always returns true, so AddTie can return its result directly.
bool CPageScoreBuilder::MakeTie(CNoteChunk* pStart, CNoteChunk* pEnd, CMeasure* pMeasure, bool bDown)
{
    auto* pTie = new CTieChunkData(NextId());
    pTie->SetStaff(pMeasure->GetStaff());
    if (pStart)
        pTie->SetNote(CTieChunkData::NOTE_START, pStart);
    if (pEnd)
        pTie->SetNote(CTieChunkData::NOTE_END, pEnd);
    pTie->SetPropertyDirect(CTieChunkData::PROPERTY_BELOW, bDown ? 1 : 0);
    return true;
}

void CPageScoreBuilder::AddSlur(int nCursor, const CArcheInfo& arc)
{
    const int q = StaffHeight(nCursor) / 4;
    const int p1x = XInLine(nCursor, arc.start.x - q);
    const int p2x = XInLine(nCursor, arc.end.x + q / 4);
    const int p3x = XInLine(nCursor, (arc.rect.left + arc.rect.right) / 2);
    int startOffset = 0;
    int endOffset = 0;
    TAnchoredPlace place;
    place.pStart = GetCursorMeasure(nCursor, FindBarColumnAt(nCursor, p1x, startOffset));
    place.pEnd = GetCursorMeasure(nCursor, FindBarColumnAt(nCursor, p2x, endOffset));
    if (!place.pStart || !place.pEnd)
        return;
    place.nStart = MeasurePosition(place.pStart, startOffset);
    place.nEnd = MeasurePosition(place.pEnd, endOffset);
    auto* pSlur = new CSlurChunkData(NextId());
    // Drawn in its own statement because the order in which arguments are evaluated is
    // unspecified; this way the start id comes before the end id.
    const DWORD startId = NextId();
    if (!AnchorSpanner(pSlur, "slu", place, startId, NextId()))
        return;
    const int startHeight = StaffPosition(nCursor, arc.start.y) | kOwnStaff;
    const int endHeight = StaffPosition(nCursor, arc.end.y) | kOwnStaff;
    const int v = StaffPosition(nCursor, arc.bDown ? arc.inner.bottom : arc.inner.top) | kOwnStaff;
    // The outer points keep the x that AnchorSpanner gave them and get absolute heights, so this
    // must follow the anchoring. The two inner points are offsets, with heights measured from the
    // start and the end to the arc's inner edge. Layout comes last, once all four are set.
    pSlur->SetPointDirect(0, { pSlur->GetPoint(0).x, startHeight });
    pSlur->SetPointDirect(1, { (p2x - p3x) / 3, v - startHeight });
    pSlur->SetPointDirect(2, { (p3x - p1x) / 3, v - endHeight });
    pSlur->SetPointDirect(3, { pSlur->GetPoint(3).x, endHeight });
    pSlur->LayoutSegments();
}

} // namespace qm
