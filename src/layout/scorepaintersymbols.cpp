// The painter's symbol operations for notes, stems, rests and their marks: x in page units
// relative to the origin, vertical places as staff position codes of the current staff, the
// object colour already pushed by the caller.
#include "layout/scorepainter.h"

#include "framework/gdi/brush.h"
#include "framework/gdi/dc.h"
#include "framework/gdi/pen.h"
#include "score/symbols/stemchunk.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

namespace {

} // namespace

// Without a current staff the result is 2, so callers that halve the spacing still get 1 instead
// of 0.
int CScorePainter::CurrentSpacing() const
{
    const CStaffLayout* pStaff = GetCurrentStaffLayout();
    return pStaff ? pStaff->spacing : 2;
}

// The size of the symbols is chosen through s: tablature rests and stems pass half the staff
// spacing, the other callers the full one.
void CScorePainter::BeginStaffDraw(int s)
{
    BeginDraw(m_pPaintDC, s, m_nTypicalSpacing, m_fScale);
}

void CScorePainter::FillRectangle(int x1, int y1, int x2, int y2)
{
    if (!m_pPaintDC)
        return;
    // Corners may come in any order. DrawStemAndFlags passes the tip first, and on a downward stem
    // the tip lies below the base, so the rectangle has to be normalised before filling.
    CRect r(x1, y1, x2, y2);
    r.NormalizeRect();
    if (CBrush* pBrush = m_pPaintDC->GetCurrentBrush())
        m_pPaintDC->FillRect(&r, pBrush);
    else
        m_pPaintDC->FillSolidRect(&r, m_pPaintDC->GetTextColor());
}

// Codes below 3 have no stem and are placed just right of x. The others start at X - W / 2, the
// same left edge DrawStemAndFlags uses, so head and stem join; both offsets must change together.
// With W = 3 the head starts at X - 1, a stemless one at X + 2.
void CScorePainter::DrawNoteHeads(int x, int nDurationCode, int nCode, int nSide, int nShape)
{
    const int S = CurrentSpacing();
    const int W = m_nThinLineWidth;
    BeginStaffDraw(S);
    const int y = StaffPositionToY(nCode);
    const int X = DeviceX(x);
    if (nDurationCode < 3)
        DrawStemlessHead(X + (W - W / 2), y, nDurationCode, nSide != 0);
    else
        DrawNoteHead(X - W / 2, y, nShape, nSide != 0, nDurationCode < 4, W);
}

void CScorePainter::DrawSmallNote(int x, int nCode, int nSide)
{
    const int W = m_nThinLineWidth;
    BeginStaffDraw(CurrentSpacing());
    DrawSmallHead(DeviceX(x) - W / 2, StaffPositionToY(nCode), nSide != 0, W);
}

void CScorePainter::DrawNoteAccidental(int x, int nCode, int nFlags)
{
    BeginStaffDraw(CurrentSpacing());
    DrawAccidental(DeviceX(x), StaffPositionToY(nCode), nFlags, true);
}

void CScorePainter::DrawSmallNoteAccidental(int x, int nCode, int nFlags)
{
    BeginStaffDraw(CurrentSpacing());
    DrawSmallAccidental(DeviceX(x), StaffPositionToY(nCode), nFlags, true);
}

// The sign of nHeight gives the direction: positive runs up from the highest note, zero or
// negative down from the lowest. The duration code decides the parts: above 2 a stem, above 4 also
// flags.
void CScorePainter::DrawStemAndFlags(int x, int nDurationCode, int nLowestCode, int nHighestCode, int nHeight,
    int nGraceKind, int nTremoloStrokes)
{
    const int S = CurrentSpacing();
    const int W = m_nThinLineWidth;
    const bool bDown = nHeight <= 0;
    // Heights are in 1/256 of a staff step, so the note code is scaled by 256 before adding. A
    // height of 1792 puts the tip 7 steps above the highest note. The base is the note at the far
    // end, so the stem spans the whole chord.
    const int nTip = FinePositionToY(nHeight + 256 * (bDown ? nLowestCode : nHighestCode));
    const int nBase = StaffPositionToY(bDown ? nHighestCode : nLowestCode);
    const int L = DeviceX(x) - W / 2;
    if (nDurationCode > 2)
        FillRectangle(L, nTip, L + W, nBase);
    BeginStaffDraw(S);
    if (nDurationCode > 4) {
        // Code 5 gives one flag, code 6 two, and so on.
        const int nCount = nDurationCode - 4;
        const bool bVariant = nHeight < 0;
        if (nGraceKind == 1)
            DrawFlagsStyle1(L, nTip, nCount, bVariant);
        else if (nGraceKind == 2)
            DrawFlagsStyle2(L, nTip, nCount, bVariant);
        else
            DrawFlags(L, nTip, nCount, bVariant);
    }
    // The slashes sit one space back from the tip towards the notes, and grace kinds get none.
    if (nTremoloStrokes > 0 && nGraceKind == 0) {
        const int y = nHeight > 0 ? nTip + S : nTip - S;
        DrawTremoloSlashes(L, y, nTremoloStrokes, bDown);
    }
}

// Marks are stacked outwards from the chord. U and D hold the next free code above and below, and
// each mark drawn moves its cursor on, so the order of the blocks is the order of the marks from
// the heads outwards. For most entries a negative byte means above and a positive one below.
void CScorePainter::DrawArticulations(
    int x, int nTopCode, int nBottomCode, const TArticulations* pArticulations, int nFermata)
{
    BeginStaffDraw(CurrentSpacing());
    const int X = DeviceX(x);
    int U = nTopCode;
    int D = nBottomCode;
    // A null pArticulations reads as all zeros, so a fermata can still be drawn without any
    // articulations.
    auto byteOf = [pArticulations](int n) { return pArticulations ? pArticulations->Get(n) : 0; };
    auto mark = [&](int nKind, int nCode, bool bAbove) {
        DrawArticulation(X, StaffPositionToY(nCode), nKind, bAbove);
    };
    auto accidental
        = [&](int nKind, int nCode) { DrawSmallAccidental(X, StaffPositionToY(nCode), nKind & 0xFF, false); };
    // The outer limits of the ornaments: 1.5 spaces beyond the outer lines, selector kept.
    const int nAboveLimit = (U & ~0xFFFF) | (0x8008 + 3);
    const int nBelowLimit = (D & ~0xFFFF) | 0x7FFD;

    // Marks that stack one step a side: tenuto-like kinds 1 and 0.
    for (const auto& [nByte, nKind] : { std::pair<int, int> { 4, 1 }, { 0, 0 } }) {
        const int b = byteOf(nByte);
        if (b < 0) {
            mark(nKind, U, true);
            U += 2;
        } else if (b > 0) {
            mark(nKind, D, false);
            D -= 2;
        }
    }
    for (const auto& [nByte, nKind] : { std::pair<int, int> { 1, 2 }, { 2, 3 } }) {
        const int b = byteOf(nByte);
        if (b < 0) {
            mark(nKind, U, true);
            U += 2;
        } else if (b > 0) {
            // Below the chord these kinds sit one step further out and take three steps: with D at
            // 0x7FF0 the mark goes to 0x7FEF and D becomes 0x7FED.
            mark(nKind, D - 1, false);
            D -= 3;
        }
    }
    const int nUpper = byteOf(TArticulations::UPPER_ALTERATION) & 0xFF;
    const int nLower = byteOf(TArticulations::LOWER_ALTERATION) & 0xFF;
    // The upper alteration stays above its ornament on either side of the staff. Above, it is
    // therefore drawn after the mark, and below, before it, nearer to the notes.
    if (const int b = byteOf(5); b < 0) {
        U = std::max(U, nAboveLimit);
        mark(5, U, true);
        U += 2;
        if (nUpper) {
            accidental(nUpper, U + 1);
            U += 3;
        }
    } else if (b > 0) {
        D = std::min(D, nBelowLimit);
        if (nUpper) {
            accidental(nUpper, D);
            D -= 2;
        }
        mark(5, D - 1, false);
        D -= 3;
    }
    // Here the lower alteration stays beneath the ornament, so the drawing order is the reverse of
    // the previous block.
    if (const int b = byteOf(6); b < 0) {
        U = std::max(U, nAboveLimit);
        if (nLower) {
            accidental(nLower, U);
            U += 2;
        }
        mark(4, U, true);
        U += 2;
    } else if (b > 0) {
        D = std::min(D, nBelowLimit);
        mark(4, D - 1, false);
        D -= 3;
        if (nLower) {
            accidental(nLower, D);
            D -= 2;
        }
    }
    // This ornament can carry both alterations, one over and one under it. The cursor moves 3
    // steps for the sign alone and 5 when an outer alteration follows it; the inner one has
    // already moved it by 2.
    if (const int b = byteOf(3); b < 0) {
        if (nLower) {
            accidental(nLower, U);
            U += 2;
        }
        mark(8, U, true);
        if (nUpper)
            accidental(nUpper, U + 3);
        U += nUpper ? 5 : 3;
    } else if (b > 0) {
        if (nUpper) {
            accidental(nUpper, D);
            D -= 2;
        }
        mark(8, D - 1, false);
        if (nLower)
            accidental(nLower, D - 3);
        D -= nLower ? 5 : 3;
    }
    // The sign selects the side and the magnitude the kind: 1 draws kind 6, 2 draws kind 7, and
    // other values draw nothing.
    switch (byteOf(8)) {
    case -1:
        mark(6, U, true);
        U += 2;
        break;
    case 1:
        mark(6, D, false);
        D -= 2;
        break;
    case -2:
        mark(7, U, true);
        U += 2;
        break;
    case 2:
        mark(7, D, false);
        D -= 2;
        break;
    default:
        break;
    }
    // Bit 0x80 must be tested first, because a value such as 0x81 is also greater than zero and
    // would otherwise land below.
    if (nFermata & 0x80) {
        mark(9, U, true);
    } else if (nFermata > 0) {
        mark(9, D - 2, false);
        D -= 4;
    }
    if (pArticulations) {
        // Values 1 and 2 become dynamics 11 and 12, \"sf\" and \"sfz\". They go below the chord,
        // after the fermata has moved D.
        const int b = byteOf(9);
        if (b == 1 || b == 2)
            DrawDynamic(X, StaffPositionToY(D - 2), b == 1 ? 11 : 12);
    }
}

void CScorePainter::DrawAugmentationDots(int x, int nDots, int nCount, const int* pPositions)
{
    if (!pPositions || nDots <= 0 || nCount <= 0)
        return;
    const int S = CurrentSpacing();
    BeginStaffDraw(S);
    const int X = DeviceX(x);
    for (int i = 0; i < nCount; ++i) {
        const int y = StaffPositionToY(pPositions[i]);
        // The product is taken before the division to keep precision: with S = 10 the dots fall at
        // 0, 7 and 15.
        for (int j = 0; j < nDots; ++j)
            DrawDot(X + j * S * 3 / 4, y);
    }
}

// The left and right ranges describe heads on the two sides of the stem. Lines run out to the
// further range, and a line beyond one side's range is shortened on that side.
void CScorePainter::DrawLedgerLines(int x, int nLeftMin, int nLeftMax, int nRightMin, int nRightMax,
    int nHeadKind, int nBottomLine, int nTopLine)
{
    if (!m_pPaintDC)
        return;
    const int S = CurrentSpacing();
    const int T = std::max(1, int(m_fScale * 91 / 100));
    const int nHalf = nHeadKind == 1 ? S * 3 / 4 : nHeadKind == 2 ? S * 7 / 4 : S * 6 / 4;
    const int nShorten = nHeadKind == 1 ? S * 9 / 16 : S * 9 / 8;
    const int X = DeviceX(x);
    // Limiting each range to 50 steps beyond the staff caps the loops at 25 lines a side, whatever
    // positions come in.
    nLeftMin = std::max(nLeftMin, nBottomLine - 50);
    nRightMin = std::max(nRightMin, nBottomLine - 50);
    nLeftMax = std::min(nLeftMax, nTopLine + 50);
    nRightMax = std::min(nRightMax, nTopLine + 50);
    auto line = [&](int p, bool bShortLeft, bool bShortRight) {
        const int y = StaffPositionToY(p);
        const int l = X - nHalf + (bShortLeft ? nShorten : 0);
        const int r = X + nHalf - (bShortRight ? nShorten : 0);
        if (T > 1) {
            FillRectangle(l, y - T / 2, r, y - T / 2 + T);
        } else {
            m_pPaintDC->MoveTo(l, y);
            m_pPaintDC->LineTo(r, y);
        }
    };
    // With the bottom line at 0, nLeftMin -5 and nRightMin -2, lines are drawn at -2 and -4, and
    // the one at -4 is short on the right. A minimum above -2 on both sides draws none.
    for (int p = nBottomLine - 2; p >= std::min(nLeftMin, nRightMin); p -= 2)
        line(p, p < nLeftMin, p < nRightMin);
    for (int p = nTopLine + 2; p <= std::max(nLeftMax, nRightMax); p += 2)
        line(p, p > nLeftMax, p > nRightMax);
}

void CScorePainter::DrawEntryHead(int x, int nCode)
{
    if (!m_pPaintDC)
        return;
    const int S = CurrentSpacing();
    const int y1 = StaffPositionToY(nCode + 1);
    const int y2 = StaffPositionToY(nCode - 1);
    const int H = std::abs(y1 - y2);
    const int c = (y1 + y2) / 2;
    const int xx = DeviceX(x) - S / 2;
    const int r = int(H / 2.5);
    // Ellipse leaves out the right and bottom edges of its box, hence one extra pixel. For an odd
    // H the halved centre loses half a pixel, so a second is added: H = 8 gives r = 3 and a box
    // from -3 to +4.
    const int k = H % 2 ? 2 : 1;
    m_pPaintDC->Ellipse(xx - r, c - r, xx + r + k, c + r + k);
}

void CScorePainter::DrawRestSign(int x, int nDurationCode, int nBaseCode)
{
    BeginStaffDraw(CurrentSpacing());
    DrawRest(DeviceX(x), StaffPositionToY(nBaseCode), nDurationCode);
}

void CScorePainter::DrawTabRest(int x, int nDurationCode, int nDots, bool bUpperVoice)
{
    const CStaffLayout* pStaff = GetCurrentStaffLayout();
    if (!pStaff)
        return;
    const int S = pStaff->spacing;
    // The rest lies one and a half spaces outside the staff, above it for the upper voice and
    // below it otherwise.
    const int y = bUpperVoice ? pStaff->y - (S + S / 2) : StaffBottomLineY(*pStaff) + S + S / 2;
    BeginStaffDraw(S / 2);
    const int xx = DeviceX(x) + S / 2;
    DrawRest(xx, y, nDurationCode);
    // Dot counts come from files: at most nine are drawn, as for the metronome mark.
    for (int i = 0; i < nDots && i < 9; ++i)
        DrawDot(xx + (3 * i + 6) * S / 8, y);
}

// The head is one space outside the staff and the tip another space and a half further: with S =
// 8, 8 and 20 units away. Above the staff the stem is on the right of the head, below it on the
// left.
void CScorePainter::DrawTabStem(int x, int nDurationCode, int nDots, bool bAbove)
{
    const CStaffLayout* pStaff = GetCurrentStaffLayout();
    if (!pStaff)
        return;
    const int S = pStaff->spacing;
    const int W = m_nThinLineWidth;
    const int X = DeviceX(x);
    const int nHead = bAbove ? pStaff->y - S : StaffBottomLineY(*pStaff) + S;
    const int nTip = bAbove ? nHead - (S + S / 2) : nHead + S + S / 2;
    const int nLeft = bAbove ? X + S / 2 - W / 2 : X - W / 2;
    if (nDurationCode > 2)
        FillRectangle(nLeft, nTip, nLeft + W, nHead);
    BeginStaffDraw(S / 2);
    if (nDurationCode >= 5)
        DrawFlags(nLeft, nTip, nDurationCode - 4, !bAbove);
    if (nDurationCode >= 3)
        DrawNoteHead(nLeft, nHead, 0, bAbove, nDurationCode == 3, W);
    else
        DrawStemlessHead(X, nHead, nDurationCode, false);
    if (nDots <= 0 || !SelectFont(0))
        return;
    SetAlign(kAlignCentre);
    const int nRight = nLeft + W;
    // At most nine dots, as for rests.
    for (int k = 1; k <= nDots && k <= 9; ++k) {
        // Above, the stem already stands at the head's right side, so the dots start close to it.
        // Below, it stands on the left, and the larger offset carries the dots past the head.
        if (bAbove)
            GlyphOut(nRight + 3 * k * S / 8 - 3 * S / 16, nHead + (S + 5) / 6, 0x42);
        else
            GlyphOut(nRight + 3 * k * S / 8 + 5 * S / 12, nHead - S / 6, 0x42);
    }
}

void CScorePainter::DrawTabFret(int x, int nStringCode, int nFret)
{
    BeginStaffDraw(CurrentSpacing());
    const int X = DeviceX(x);
    const int y = StaffPositionToY(nStringCode);
    // The halo has to come first, since the second call draws the number over it. The added 1
    // keeps the halo width from being 0, which DrawFretNumber takes as a request for the plain
    // number.
    PushColor(GetDrawColor(-1, 0x20));
    DrawFretNumber(X, y, nFret, 1 + int(m_fScale * 91 / 100));
    PopColors(1);
    DrawFretNumber(X, y, nFret, 0);
}

// The vertical bounds are fine positions, 1/256 of a staff step, as for stem tips. The pushed pen
// is popped at the end so that later lines keep the caller's pen.
void CScorePainter::DrawTabNoteBox(int x0, int nFineY0, int x1, int nFineY1)
{
    if (!m_pPaintDC)
        return;
    PushPen(0x0000AA, int(m_fScale * 182 / 100), PS_SOLID);
    const int X0 = DeviceX(x0);
    const int X1 = DeviceX(x1);
    const int Y0 = FinePositionToY(nFineY0);
    const int Y1 = FinePositionToY(nFineY1);
    m_pPaintDC->MoveTo(X0, Y0);
    m_pPaintDC->LineTo(X1, Y0);
    m_pPaintDC->LineTo(X1, Y1);
    m_pPaintDC->LineTo(X0, Y1);
    m_pPaintDC->LineTo(X0, Y0);
    PopPen(1);
}

} // namespace qm
