// The page score builder's makers of the symbols that sit in one measure: clefs, key and time
// signatures, dynamics, pedal marks, tempo words, jumps on barlines and arpeggios.
#include "recognition/locate/pagescorebuilder.h"

#include "score/model/measure.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/arpeggiochunk.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/dynasymbolchunk.h"
#include "score/symbols/jumpchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/pedalchunk.h"
#include "score/symbols/temposymbolchunk.h"
#include "score/symbols/timesignaturechunk.h"

#include <algorithm>

namespace qm {

namespace {

// Bit of a clef value: a clef change inside the measure rather than the measure's leading clef.
constexpr int kClefChange = 0x80;
// The kinds of jump where a later one (9) replaces an earlier one (8) on the same barline.
constexpr int kJumpReplaced = 8;
constexpr int kJumpReplacing = 9;

} // namespace

// The pixel is turned into a distance along the cursor's line, the distance into a bar column and
// an offset in it, and the cursor's staff then picks the measure. Callers test the result for null
// and use the offset only when there is a measure.
CMeasure* CPageScoreBuilder::MeasureAtPixel(int c, int x, int& nOffset) const
{
    return GetCursorMeasure(c, FindBarColumnAt(c, XInLine(c, x), nOffset));
}

void CPageScoreBuilder::PlaceInMeasure(CMeasureChunk* pChunk, CMeasure* pMeasure, int nOffset)
{
    // The position is set before Attach, so the chunk already has its place when the measure takes
    // it.
    pChunk->SetPositionDirect(MeasurePosition(pMeasure, nOffset));
    pChunk->Attach(pMeasure);
}

void CPageScoreBuilder::AddClef(int nCursor, const CRect& rect, int nClef)
{
    int offset = 0;
    CMeasure* pMeasure = MeasureAtPixel(nCursor, rect.left, offset);
    if (!pMeasure)
        return;
    // The change bit is a matter of placing and is kept out of the clef's kind.
    auto* pClef = new CClefChunk(NextId(), nClef & ~kClefChange);
    const int position = MeasurePosition(pMeasure, offset);
    // 16384 is half of a measure's range of positions. On an ossia staff a clef beyond it is taken
    // as a change even if the caller did not mark it so.
    if (pMeasure->IsOnOssiaStaff() && position > 16384)
        nClef |= kClefChange;
    if (nClef & kClefChange) {
        pClef->SetPositionDirect(position);
    } else {
        // A leading clef sits at position 0 wherever it was found, and the room it takes goes into
        // the header inset: an offset of 100 and a clef 300 wide ask for an inset of 400.
        pClef->SetPositionDirect(0);
        RaiseHeaderInset(pMeasure, offset + ToUnits(rect.right) - ToUnits(rect.left));
    }
    pClef->Attach(pMeasure);
    // Relinking comes after Attach, so that the staff's chain of clefs takes in the new one.
    if (CStaff* pStaff = pMeasure->GetStaff())
        pStaff->RelinkClefs();
}

void CPageScoreBuilder::AddKeySignature(int nCursor, const CRect& rect, int nKind, int nCount)
{
    const int left = XInLine(nCursor, rect.left);
    const int right = XInLine(nCursor, rect.right);
    // The column is chosen by the centre, so a signature whose edge reaches over a barline still
    // goes to the measure that holds its middle.
    const int centre = (left + right) / 2;
    int offset = 0;
    CMeasure* pMeasure = GetCursorMeasure(nCursor, FindBarColumnAt(nCursor, centre, offset));
    if (!pMeasure)
        return;
    // A measure writes one key signature at most: a second one found in it changes the first.
    CKeySignatureChunk* pKey = pMeasure->IsFirstUserOfKeySignature()
        ? pMeasure->GetKeySignature()
        : pMeasure->InsertKeySignatureDirect(NextId());
    if (!pKey)
        return;
    pKey->Set(nCount, nKind, false);
    pKey->AddMeasure(pMeasure);
    if (CStaff* pStaff = pMeasure->GetStaff())
        pStaff->RelinkKeySignatures();
    // The offset was measured at the centre, so the right half is added to reach the signature's
    // right edge. Edges at 100 and 300 with an offset of 150 give an inset of 250.
    RaiseHeaderInset(pMeasure, offset + (right - centre));
}

CTimeSignatureChunk* CPageScoreBuilder::AddTimeSignature(int nCursor, const CRect& rect, int a, int b)
{
    const TPageSystem* pSystem = GetCursorSystem(nCursor);
    if (!pSystem)
        return nullptr;
    int offset = 0;
    // The right edge is looked up instead of the left, so the offset is directly the header room
    // needed up to the end of the signature.
    CSystem* pColumn = FindBarColumnAt(nCursor, ToUnits(rect.right - pSystem->nLeft), offset);
    if (!pColumn)
        return nullptr;
    const TPageStaff* pFirst = pSystem->staves.empty() ? nullptr : pSystem->staves.front().get();
    // A quarter of the staff's height is kept free before the line's end. With a staff from 100 to
    // 140 and a line ending at 1000, a right edge at 990 is accepted and one at 991 refused.
    const int q = pFirst ? (pFirst->nBottom - pFirst->nTop) / 4 : 0;
    if (rect.right + q > pSystem->nRight)
        return nullptr;
    // The columns that leave an earlier time signature take back the headers they had before it.
    if (const CTimeSignatureChunk* pOld = pColumn->GetTimeSignature()) {
        // This walk has to come before the insertion, because it recognises the columns by the old
        // signature they still refer to. It stops at the first column with another one.
        for (CSystem* pLeaving = pColumn; pLeaving && pLeaving->GetTimeSignature() == pOld;
             pLeaving = pLeaving->GetNext())
            RestoreHeaderInsets(pLeaving);
    }
    CTimeSignatureChunk* pTime = pColumn->InsertTimeSignatureDirect(NextId());
    if (!pTime)
        return nullptr;
    // When a is zero there is no pair to pass on, and b alone goes in as the first value.
    if (a != 0)
        pTime->Set(a, b, true);
    else
        pTime->Set(b, 0, true);
    pTime->AddSystem(pColumn, true);
    for (int r = 0; r < pColumn->GetMeasureCount(); ++r) {
        if (const CMeasure* pMeasure = pColumn->GetMeasure(r)) {
            // A time signature runs through the whole column, so each of its measures gets the
            // inset, not only the cursor's. The former value is kept: an inset of 300 with an
            // offset of 500 becomes 500 with 300 saved. A wider inset is not reduced.
            TInset& inset = m_insets[pMeasure];
            inset.nSaved = inset.nInset;
            inset.nInset = std::max(inset.nInset, offset);
        }
    }
    return pTime;
}

CDynaSymbolChunk* CPageScoreBuilder::AddDynamic(int nCursor, const CRect& rect, int nKind)
{
    int offset = 0;
    CMeasure* pMeasure = MeasureAtPixel(nCursor, rect.left, offset);
    if (!pMeasure)
        return nullptr;
    auto* pDynamic = new CDynaSymbolChunk(NextId(), nKind);
    PlaceInMeasure(pDynamic, pMeasure, offset);
    // The left edge gives the place in the measure and the vertical centre gives the height;
    // AddPedal does the same.
    pDynamic->SetPitchDirect(StaffPosition(nCursor, (rect.top + rect.bottom) / 2) | kOwnStaff);
    return pDynamic;
}

CPedalChunk* CPageScoreBuilder::AddPedal(int nCursor, const CRect& rect, int nKind)
{
    int offset = 0;
    CMeasure* pMeasure = MeasureAtPixel(nCursor, rect.left, offset);
    if (!pMeasure)
        return nullptr;
    auto* pPedal = new CPedalChunk(NextId(), nKind);
    PlaceInMeasure(pPedal, pMeasure, offset);
    pPedal->SetPitchDirect(StaffPosition(nCursor, (rect.top + rect.bottom) / 2) | kOwnStaff);
    return pPedal;
}

CTempoSymbolChunk* CPageScoreBuilder::AddTempo(int nCursor, const CRect& rect, int nKind)
{
    int offset = 0;
    CMeasure* pMeasure = MeasureAtPixel(nCursor, rect.left, offset);
    if (!pMeasure)
        return nullptr;
    auto* pTempo = new CTempoSymbolChunk(NextId(), nKind);
    PlaceInMeasure(pTempo, pMeasure, offset);
    // Unlike a dynamic or a pedal mark, a tempo word takes its height from the rect's bottom edge.
    pTempo->SetPitchDirect(StaffPosition(nCursor, rect.bottom) | kOwnStaff);
    return pTempo;
}

CJumpChunk* CPageScoreBuilder::AddJump(int nCursor, const CRect& rect, int nKind)
{
    int offset = 0;
    const int centre = (XInLine(nCursor, rect.left) + XInLine(nCursor, rect.right)) / 2;
    CSystem* pColumn = FindBarColumnAt(nCursor, centre, offset);
    // This test also covers a missing column, so pColumn can be used freely below.
    if (!GetCursorMeasure(nCursor, pColumn))
        return nullptr;
    CBarlineChunk* pBarline
        = offset < pColumn->GetWidth() / 2 ? pColumn->GetStartBarline() : pColumn->GetEndBarline();
    if (!pBarline)
        return nullptr;
    // The outcome does not depend on the order of finding: an 8 is refused where a 9 stands, and a
    // 9 turns a standing 8 into itself. In the second case the caller gets the existing chunk
    // back, not a new one.
    if (nKind == kJumpReplaced && pBarline->HasJump(kJumpReplacing))
        return nullptr;
    if (nKind == kJumpReplacing) {
        if (CJumpChunk* pEarlier = pBarline->FindJumpByKind(kJumpReplaced)) {
            pEarlier->SetKind(kJumpReplacing);
            return pEarlier;
        }
    }
    // The same kind is not put on a barline twice; a repeated find returns null.
    if (pBarline->HasJump(nKind))
        return nullptr;
    auto* pJump = new CJumpChunk(NextId(), nKind);
    pJump->AttachToBarline(pBarline);
    return pJump;
}

CArpeggioChunk* CPageScoreBuilder::AddArpeggio(
    int nCursor, CVerticalEventChunk* pEvent, const CRect& rect, CArpeggioChunk* pPartner)
{
    // An event holds one arpeggio: a second one would be left without an owner.
    if (!pEvent || pEvent->GetArpeggio())
        return nullptr;
    auto* pArpeggio = new CArpeggioChunk(NextId(), 0);
    pArpeggio->AttachToVerticalEvent(pEvent);
    // The range takes the staff positions without their low eight bits and joins its own flag to
    // them: 0x800400 becomes 0x8004 and then 0x88004.
    pArpeggio->SetPitchRange((StaffPosition(nCursor, rect.top) >> 8) | 0x80000,
        (StaffPosition(nCursor, rect.bottom) >> 8) | 0x80000);
    // The link is made from the partner, the arpeggio that existed before, to the new one.
    if (pPartner)
        pPartner->Connect(pArpeggio, true);
    return pArpeggio;
}

} // namespace qm
