// The painter's measure symbols: barlines through the joined staves with repeat dots, ending
// brackets and bar numbers, clefs with their octave marks and tablature tuning, key and time
// signatures, jump marks, breath, arpeggio, pedal and program-change marks, and the staff lines of
// a measure with its background and the multi-measure rest.
#include "layout/scorepainter.h"

#include "framework/core/afxstr.h"
#include "framework/gdi/dc.h"

#include <algorithm>

namespace qm {

namespace {

// The staff layout flags of a line's first and last staff and of joined barlines.
constexpr unsigned kFirstOfLine = 1;
// These values must equal the flag bits that AddStaffToLayoutCache stores. The loops over a line's
// staves stop after the staff carrying this one.
constexpr unsigned kLastOfLine = 2;
// Set on the lower staff of a joined pair.
constexpr unsigned kJoinedAbove = 4;
// Set on the upper staff; it is read only when a barline has to pass a hidden staff.
constexpr unsigned kJoinedBelow = 8;
// One bit of the ending mask per ending, so the largest shift is 31.
constexpr int kHighestEnding = 32;
constexpr int kNaturalKind = 8;
// Position 0x8004 with the selector bit 0x80000 for the current staff.
constexpr int kStaffMiddleLine = 0x88004;

// The kind a barline is drawn as at a line start or end.
int ResolvedBarlineKind(int nKind, bool bLineStart, bool bLineEnd)
{
    // Whatever belongs to a repeat or a double line is reduced to a single stroke at the start of
    // a line.
    if (bLineStart && nKind >= 2 && nKind <= 8)
        return 1;
    // At a line's end the part to the right of the barline is dropped: 6, with dots on both sides,
    // becomes 5, with dots on the left only.
    if (bLineEnd) {
        if (nKind == 4)
            return 1;
        if (nKind == 6)
            return 5;
        if (nKind == 7)
            return 2;
        if (nKind == 8)
            return 3;
    }
    // Kinds 7 and 8 are resolved at line starts and ends above and become 4 elsewhere, so
    // DrawBarline does not have to know them.
    if (nKind == 7 || nKind == 8)
        return 4;
    return nKind;
}

// Null tells DrawJump that the kind is not spelled out here; it then tries the abbreviations and
// signs.
const char* JumpText(int nKind)
{
    switch (nKind) {
    case 1:
        return "d.c. al coda";
    case 2:
        return "d.s. al coda";
    case 3:
        return "d.c. al fine";
    case 4:
        return "d.c. al segno";
    case 5:
        return "Fine";
    case 7:
        return "d.s. al fine";
    default:
        return nullptr;
    }
}

} // namespace

// nPageX includes the page's origin, while the ranges count from the staff's own x, and both range
// ends are inclusive. A staff at 4000 with the range 0 to 500 is visible from 4000 to 4500.
bool CScorePainter::IsStaffVisibleAt(const CStaffLayout& staff, int nPageX) const
{
    if (staff.ranges.empty())
        return true;
    const int x = nPageX - staff.x;
    return std::any_of(staff.ranges.begin(), staff.ranges.end(),
        [x](const TStaffRange& range) { return range.left <= x && x <= range.right; });
}

// Also null when the current staff index is out of range, so callers can start looping at
// m_nCurrentStaff without a check of their own.
const std::vector<CStaffLayout>* CScorePainter::CurrentPageStaves() const
{
    if (m_nCurrentPage < 0 || m_nCurrentPage >= int(m_pages.size()))
        return nullptr;
    const std::vector<CStaffLayout>& staves = m_pages[std::size_t(m_nCurrentPage)].staves;
    if (m_nCurrentStaff < 0 || m_nCurrentStaff >= int(staves.size()))
        return nullptr;
    return &staves;
}

// Fills one stroke per visible staff, from the current staff down to the last of the line; each
// reaches from its own bottom line up to the top of the staff it joins. The first staff to be
// crossed must therefore be current. x and nWidth are device pixels, nPageX is in page units and
// serves the visibility test alone.
int CScorePainter::BarlineStroke(int x, int nWidth, bool bLineStart, int nPageX)
{
    const std::vector<CStaffLayout>* pStaves = CurrentPageStaves();
    if (!m_pPaintDC || !pStaves)
        return nWidth;
    const std::vector<CStaffLayout>& staves = *pStaves;
    // Half a line thickness, added at both ends so that the stroke covers the outer staff lines
    // completely.
    const int h = std::max(1, int(m_fScale * 91 / 100)) / 2;
    for (int i = m_nCurrentStaff; i < int(staves.size()); ++i) {
        const CStaffLayout& staff = staves[std::size_t(i)];
        if (IsStaffVisibleAt(staff, nPageX)) {
            int e = 0;
            // At the start of a line the staves are joined whatever their flags say.
            const bool bJoined = bLineStart || (staff.flags & kJoinedAbove);
            if (i > 0 && !(staff.flags & kFirstOfLine) && bJoined) {
                e = 1;
                if (!IsStaffVisibleAt(staves[std::size_t(i - 1)], nPageX)) {
                    // Past a hidden staff the barline joins the next visible one above only
                    // while the staves on the way carry the join downward.
                    e = 0;
                    for (int j = i - 2; j >= 0; --j) {
                        const CStaffLayout& above = staves[std::size_t(j)];
                        if (!bLineStart && !(above.flags & kJoinedBelow))
                            break;
                        if (IsStaffVisibleAt(above, nPageX)) {
                            e = i - j;
                            break;
                        }
                    }
                }
            }
            // e is the number of staves to go up. If staff 3 is drawn, 2 is hidden and 1 is
            // visible and joined, e is 2 and the stroke runs from the top of staff 1 to the bottom
            // of staff 3.
            FillRectangle(x, staves[std::size_t(i - e)].y - h, x + nWidth, StaffBottomLineY(staff) + h);
        }
        // Tested outside the visibility check, because a hidden last staff must also end the loop
        // before it reaches the next line of the page.
        if (staff.flags & kLastOfLine)
            break;
    }
    return nWidth;
}

// x is already in device units and cannot serve the visibility test, so the staves are tested at
// the origin instead.
int CScorePainter::DrawBarlineStroke(int x, int nWidth, bool bLineStart)
{
    return BarlineStroke(x, nWidth, bLineStart, m_nOriginX);
}

// Sets two dots on each visible staff of the line. Staves can differ in spacing, so BeginStaffDraw
// is repeated for each.
void CScorePainter::RepeatDots(int x, int nPageX)
{
    const std::vector<CStaffLayout>* pStaves = CurrentPageStaves();
    if (!pStaves)
        return;
    for (int i = m_nCurrentStaff; i < int(pStaves->size()); ++i) {
        const CStaffLayout& staff = (*pStaves)[std::size_t(i)];
        if (IsStaffVisibleAt(staff, nPageX)) {
            BeginStaffDraw(staff.spacing);
            // One and a half and two and a half spaces below the top line, the spaces on either
            // side of the middle line of five: 15 and 25 pixels at spacing 10.
            DrawDot(x, staff.y + staff.spacing * 3 / 2);
            DrawDot(x, staff.y + staff.spacing * 5 / 2);
        }
        if (staff.flags & kLastOfLine)
            break;
    }
}

void CScorePainter::DrawRepeatDots(int x)
{
    RepeatDots(x, m_nOriginX);
}

// Composes the barline around B from thin strokes, a thick stroke and dots. Kind 1 is one thin
// stroke, 2 two thin ones, 3 thin and thick, 4 thick and thin with dots to the right, 5 the mirror
// image of 4, and 6 has thin strokes and dots on both sides. Other kinds draw nothing.
void CScorePainter::DrawBarline(int x, int nKind, bool bLineStart, bool bLineEnd)
{
    if (!m_pPaintDC)
        return;
    const double z = m_fScale;
    const int nPageX = m_nOriginX + x;
    // The lower bounds keep strokes and gaps apart at small scales. At scale 2.5, tw is 2, kw 6, f
    // 3, and g and nDotGap are 4: the thick stroke covers B - 3 to B + 3, the right thin one B + 7
    // to B + 9, and the dots sit at B + 17.
    const int tw = std::max(1, int(z * 91 / 100));
    const int kw = std::max(3, int(z * 274 / 100));
    const int f = std::max(2, (1 + int(z * 274 / 100)) / 2);
    const int g = std::max(1, int(z * 182 / 100));
    const int nDotGap = std::max(2, int(z * 182 / 100));
    const int B = DeviceX(x);
    const int nKindDrawn = ResolvedBarlineKind(nKind, bLineStart, bLineEnd);
    if (nKindDrawn == 1) {
        BarlineStroke(B, tw, bLineStart, nPageX);
    } else if (nKindDrawn == 2) {
        const int d0 = 1 + int(z * 182 / 100);
        const int e0 = 1 + int(z * 91 / 100);
        // Shares of the offset to the left of B, at least one pixel. At scale 2.5, d is 2 and e is
        // 1, so the strokes start at B - 3 and B + 2.
        const int d = d0 < 4 ? 1 : d0 / 2;
        const int e = e0 < 4 ? 1 : e0 / 2;
        BarlineStroke(B - e - d, tw, bLineStart, nPageX);
        BarlineStroke(B + g - d, tw, bLineStart, nPageX);
    } else if (nKindDrawn >= 3 && nKindDrawn <= 6) {
        BarlineStroke(B - f, kw, bLineStart, nPageX);
        if (nKindDrawn == 4 || nKindDrawn == 6) {
            BarlineStroke(B + f + g, tw, bLineStart, nPageX);
            RepeatDots(B + f + 2 * g + nDotGap + tw, nPageX);
        }
        // Every thick kind except 4 has a thin stroke on the left. It is moved out by its own
        // width as well, so the gap equals the one on the right.
        if (nKindDrawn != 4)
            BarlineStroke(B - f - tw - g, tw, bLineStart, nPageX);
        if (nKindDrawn == 5 || nKindDrawn == 6)
            RepeatDots(B - 2 * g - f - nDotGap - tw, nPageX);
    }
}

// Numbers below 1 are not shown. The text is placed half a space above the top line.
void CScorePainter::DrawBarNumber(int x, int nNumber)
{
    const CStaffLayout* pStaff = GetCurrentStaffLayout();
    if (nNumber < 1 || !pStaff)
        return;
    const int S = pStaff->spacing;
    BeginStaffDraw(S);
    CString text;
    text.Format("%i", nNumber);
    DrawTextCentered(DeviceX(x), (2 * pStaff->y - S) / 2, 4, text);
}

// Bit n - 1 of the mask stands for ending n, so mask 5 writes " 1. 3.". The bracket's left corner
// follows, a side and a roof four spaces long. x is in device pixels.
void CScorePainter::DrawEndingNumbers(int x, unsigned endingMask, int nThickness)
{
    const CStaffLayout* pStaff = GetCurrentStaffLayout();
    if (!pStaff)
        return;
    const int S = pStaff->spacing;
    const int T = pStaff->y;
    BeginStaffDraw(S);
    CString text;
    for (int n = 1; n <= kHighestEnding; ++n)
        if (endingMask & (1u << (n - 1))) {
            CString number;
            number.Format(" %i.", n);
            text += number;
        }
    DrawTextLeft(x, T - 2 * S, 5, text);
    // Four and a quarter spaces above the top line. DrawBarlineExtras repeats this height for the
    // closing corner, so both have to change together.
    const int nTop = T - 17 * S / 4;
    FillRectangle(x, nTop, x + nThickness, T - S / 4);
    FillRectangle(x, nTop, x + 4 * S, nTop + nThickness);
}

// Draws the ending brackets that meet at a barline. An ending that opens here is skipped at a
// line's end and one that closes here is skipped at a line's start, since the measure concerned is
// then on the other line.
void CScorePainter::DrawBarlineExtras(
    int x, bool bLineStart, bool bLineEnd, unsigned endingMask, bool bEndingCloses)
{
    const CStaffLayout* pStaff = GetCurrentStaffLayout();
    if (!pStaff)
        return;
    const int tw = std::max(1, int(m_fScale * 91 / 100));
    const int g = std::max(1, int(m_fScale * 182 / 100));
    const int B = DeviceX(x);
    if (endingMask && !bLineEnd)
        DrawEndingNumbers(B, endingMask, tw);
    if (bEndingCloses && !bLineStart) {
        const int S = pStaff->spacing;
        const int T = pStaff->y;
        const int nTop = T - 17 * S / 4;
        // The closing side stands one gap to the left of the barline; the roof runs two spaces
        // left from it and ends flush with its outer edge.
        FillRectangle(B - g, nTop, B - g + tw, T - S / 4);
        FillRectangle(B - g + tw - 2 * S, nTop, B - g + tw, nTop + tw);
    }
}

// Kinds 6 to 9 are clefs 1 and 2 with a small 8: above the clef for 6 and 8, below it for 7 and 9.
// The 8 is drawn first, then the base clef. Other kinds go to DrawClef unchanged.
void CScorePainter::DrawClefSign(int nKind, int x, int nPosition, bool bSmall)
{
    const int S = CurrentSpacing();
    BeginStaffDraw(S);
    const int y = StaffPositionToY(nPosition);
    const int X = DeviceX(x);
    // A small clef scales its 8 by two measures, half for the offsets of kind 6 and three quarters
    // for those of the others.
    const int u = bSmall ? S / 2 : S;
    const int v = bSmall ? S * 3 / 4 : S;
    const CString eight("8");
    int nGlyph = nKind;
    switch (nKind) {
    case 6:
        DrawTextCentered(X + u / 2, y - 3 * u, 2, eight);
        nGlyph = 1;
        break;
    case 7: {
        const int m = v / 2 + 2 * v;
        DrawTextCentered(X + m, y + m, 2, eight);
        nGlyph = 1;
        break;
    }
    case 8:
        DrawTextCentered(X + v / 2, y - v, 2, eight);
        nGlyph = 2;
        break;
    case 9:
        DrawTextCentered(X + 2 * v, y + 3 * v, 2, eight);
        nGlyph = 2;
        break;
    default:
        break;
    }
    DrawClef(nGlyph, bSmall, X, y);
}

void CScorePainter::DrawClefTuning(int x, int nPosition, const char* pszName)
{
    const CString name(pszName ? pszName : "");
    BeginStaffDraw(CurrentSpacing());
    const int X = DeviceX(x);
    const int y = StaffPositionToY(nPosition);
    PushColor(GetDrawColor(-1, 0x20));
    // The text is drawn twice: first widened in the pushed colour as a halo, then plain on top. In
    // the reverse order the halo would cover the letters.
    DrawHaloText(X, y, name, 1 + int(m_fScale * 91 / 100));
    PopColors(1);
    DrawHaloText(X, y, name, 0);
}

// Naturals come first, and the signs continue in the next column, one space apart. At spacing 10,
// two naturals sit at 5 and 15 and the first sign at 25. A null array draws nothing, whatever its
// count says.
void CScorePainter::DrawKeySignature(
    int x, int nKind, int nNaturalCount, const int* pNaturals, int nCount, const int* pPositions)
{
    const int S = CurrentSpacing();
    BeginStaffDraw(S);
    int nColumn = DeviceX(x) + S / 2;
    for (int i = 0; pNaturals && i < nNaturalCount; ++i, nColumn += S)
        DrawAccidental(nColumn, StaffPositionToY(pNaturals[i]), kNaturalKind, false);
    for (int i = 0; pPositions && i < nCount; ++i, nColumn += S)
        DrawAccidental(nColumn, StaffPositionToY(pPositions[i]), nKind, false);
}

void CScorePainter::DrawTimeSignature(int x, int nNumerator, int nDenominator, bool bAbove)
{
    const CStaffLayout* pStaff = GetCurrentStaffLayout();
    const int S = CurrentSpacing();
    const int T = pStaff ? pStaff->y : 0;
    BeginStaffDraw(bAbove ? S / 2 : S);
    // Above the staff the signature is drawn at half size, centred one and a half spaces over the
    // top line; otherwise it is centred on the middle line.
    const int y = bAbove ? T - S / 2 - S : StaffPositionToY(kStaffMiddleLine);
    DrawTimeSignatureGlyphs(DeviceX(x), y, nNumerator, nDenominator);
}

// Wordings from JumpText are tried first, then the abbreviations 11 and 12 and the signs 6, 8 and
// 9. Other kinds draw nothing.
void CScorePainter::DrawJump(int x, int nFineY, int nKind)
{
    const int S = CurrentSpacing();
    BeginStaffDraw(S);
    const int X = DeviceX(x);
    const int y = FinePositionToY(nFineY);
    if (const char* pszText = JumpText(nKind))
        DrawTextRight(X + S, y, 10, CString(pszText));
    else if (nKind == 11 || nKind == 12)
        DrawTextCentered(X, y, 10, CString(nKind == 11 ? "D.C." : "D.S."));
    else if (nKind == 6)
        DrawSegno(X, y);
    else if (nKind == 8)
        DrawCoda(X, y);
    else if (nKind == 9)
        DrawToCoda(X, y);
}

void CScorePainter::DrawBreath(int x, int nFineY)
{
    BeginStaffDraw(CurrentSpacing());
    DrawBreathMark(DeviceX(x), FinePositionToY(nFineY));
}

// The line may run between two staves. A fine position is converted relative to the current staff,
// so each end needs its own staff selected first, and the first y has to be computed before the
// second SetStaff. The drawing size comes from the end staff.
void CScorePainter::DrawArpeggio(
    int x, CZAVStaff* pEndStaff, int nTopWord, CZAVStaff* pOwnStaff, int nBottomWord, bool bArrow)
{
    CZAVStaff* pRemembered = GetStaff();
    if (pEndStaff)
        SetStaff(pEndStaff);
    const int yEnd = FinePositionToY(nTopWord);
    BeginStaffDraw(CurrentSpacing());
    if (pOwnStaff)
        SetStaff(pOwnStaff);
    DrawArpeggioLine(DeviceX(x), yEnd, FinePositionToY(nBottomWord), bArrow);
    // If no staff was selected before, none is restored, as SetStaff(nullptr) would enter null
    // into the staff map; the staff used last stays current.
    if (pRemembered)
        SetStaff(pRemembered);
}

void CScorePainter::DrawPedal(int x, int nFineY, int nKind)
{
    BeginStaffDraw(CurrentSpacing());
    DrawPedalMark(DeviceX(x), FinePositionToY(nFineY), nKind);
}

// Shown on screen only, not on device output. The last argument tells the mark whether it sits at
// or above the middle line.
void CScorePainter::DrawProgramChange(int x, int nFineY)
{
    if (m_bDeviceOutput)
        return;
    BeginStaffDraw(CurrentSpacing());
    DrawProgramChangeMark(DeviceX(x), FinePositionToY(nFineY), nFineY >= kFineMiddleLine);
}

// Paints the background first, then the lines and the optional mark, so the fill cannot cover
// them.
void CScorePainter::DrawStaffLines(int nLineCount, int nBottomPosition, unsigned hiddenLines, int nWidth,
    bool bStaffMark, bool bSelectedFill, bool bErrorFill, bool bErase)
{
    const CStaffLayout* pStaff = GetCurrentStaffLayout();
    if (!m_pPaintDC || !pStaff)
        return;
    const int S = pStaff->spacing;
    const int T = pStaff->y;
    const int L = int(double(m_nOriginX) * m_fScale / 100);
    const int W = ToDevice(nWidth);
    // The error colour is left out in monochrome and on device output; then the measure is filled
    // only if it is selected or bErase is set.
    const bool bError = bErrorFill && !m_bMonochrome && !m_bDeviceOutput;
    // Selection takes precedence over the error colour, and both over the plain fill.
    const int nEntry = bSelectedFill ? 15 : bError ? 14 : 12;
    PushColor(GetColourTableEntry(nEntry));
    if (bSelectedFill || bError || bErase)
        FillRectangle(L, T, L + W, T + (pStaff->topPosition - pStaff->bottomPosition) / 2 * S);
    PopColors(1);
    const int v = std::max(1, int(m_fScale * 91 / 100));
    // The hidden-line mask has a bit for at most 32 lines.
    for (int i = 0; i < nLineCount && i < 32; ++i) {
        if (hiddenLines & (1u << i))
            continue;
        const int y = StaffPositionToY((nBottomPosition & 0xFFFF) + 2 * i);
        // The thickness is centred on y: 3 pixels cover y - 1 to y + 1. One extra pixel of width
        // closes the seam to the next measure that truncating could leave.
        FillRectangle(L, y - v / 2, L + W + 1, y - v / 2 + v);
    }
    if (bStaffMark) {
        BeginStaffDraw(S);
        DrawStaffMark(DeviceX(nWidth / 2), StaffPositionToY(kStaffMiddleLine));
    }
}

// Forwards to DrawStaffLines; any nonzero nExtra asks for the background to be erased.
void CScorePainter::DrawMeasureStaffLines(int nLineCount, int nBottomLineStep, unsigned hiddenLines,
    int nWidth, bool bRepeatLast, bool bSelectionBackground, bool bWarningBackground, int nExtra)
{
    DrawStaffLines(nLineCount, nBottomLineStep, hiddenLines, nWidth, bRepeatLast, bSelectionBackground,
        bWarningBackground, nExtra != 0);
}

void CScorePainter::DrawMultiRest(int x, int nCount)
{
    CString text;
    text.Format("%i", nCount);
    DrawMultiRestCount(x, text.GetString());
}

// Draws the bar on the middle line and the text five positions higher, at 0x88009, just above
// position 0x8008. A null text leaves the bar alone.
void CScorePainter::DrawMultiRestCount(int x, const char* pszText)
{
    BeginStaffDraw(CurrentSpacing());
    const int X = DeviceX(x);
    DrawMultiRestBar(X, StaffPositionToY(kStaffMiddleLine));
    DrawTextCentered(X, StaffPositionToY(kStaffMiddleLine + 5), 7, CString(pszText ? pszText : ""));
}

} // namespace qm
