// The painter's spanners made of lines: text spanners with their dashed continuation and hook,
// octava lines, hairpins, glissandi, trills and pedal brackets. Each call draws the segment on the
// current line, clipped to its visible x range (page units relative to the origin); heights are
// fine positions.
#include "layout/scorepainter.h"

#include "framework/core/afxstr.h"
#include "framework/gdi/dc.h"
#include "framework/gdi/pen.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

namespace {

// Fine positions have 256 steps per staff position, and one position is half a space.
constexpr int kFineHalfSpace = 256;
// Staff spaces between the start of the spanner and its first dash, which keep the dashes clear of
// the word.
constexpr int kAccelerandoDashSpaces = 5;
constexpr int kCrescendoDashSpaces = 10;

// The hook of a text spanner's line points half a space towards the staff's middle.
int HookEnd(int nFineY)
{
    // Larger values lie higher, so adding moves the hook up. A line exactly on the middle counts
    // as below it.
    return nFineY <= CScorePainter::kFineMiddleLine ? nFineY + kFineHalfSpace : nFineY - kFineHalfSpace;
}

// Counts converted characters and not bytes, because the result is used as a width: one staff
// space per character. Null counts as 0.
int CharacterCount(const char* pszText)
{
    return pszText ? int(StdStringToU32String(pszText).size()) : 0;
}

} // namespace

// Walks along the longer axis and interpolates the other, so dash and gap both measure nStep on
// the longer axis. From 0 to 20 with step 5 the dashes are 0-5, 10-15 and 20-25: the last one may
// pass the end by up to nStep.
void CScorePainter::DrawDashedLine(int x0, int y0, int x1, int y1, int nStep)
{
    // A step of 0 would never move the loop forward, and a negative one would run away from the
    // end.
    if (!m_pPaintDC || nStep <= 0)
        return;
    const long long dx = x1 - x0;
    const long long dy = y1 - y0;
    const bool bAlongX = std::llabs(dx) > std::llabs(dy);
    const long long nRun = bAlongX ? dx : dy;
    // A line of no length has nothing to dash.
    if (nRun == 0)
        return;
    const int nDir = nRun > 0 ? 1 : -1;
    const int a0 = bAlongX ? x0 : y0;
    const int a1 = bAlongX ? x1 : y1;
    const long long nRise = bAlongX ? dy : dx;
    const int b0 = bAlongX ? y0 : x0;
    auto point = [&](long long a) {
        // The offset is taken from the start point each time, so rounding does not build up; the
        // 64-bit product leaves room for long lines.
        const int b = int(b0 + (a - a0) * nRise / nRun);
        return bAlongX ? CPoint(int(a), b) : CPoint(b, int(a));
    };
    for (long long a = a0; nDir > 0 ? a <= a1 : a >= a1; a += 2LL * nStep * nDir) {
        m_pPaintDC->MoveTo(point(a));
        m_pPaintDC->LineTo(point(a + nStep * nDir));
    }
}

// Draws dashes at height y and a solid hook at nEndX. The geometry covers the whole spanner and
// the clip cuts out the current line's part, so the hook shows only where the spanner's end falls
// inside the clip. Positions are page units, but nDashOffset is in device pixels.
void CScorePainter::DrawDashedExtension(
    int nStartX, int nClipStart, int nClipEnd, int nEndX, int y, int nHookY, int nDashOffset)
{
    if (!m_pPaintDC)
        return;
    const int l = FinePositionToY(y);
    const int m = FinePositionToY(nHookY);
    // The hook may point up or down. Its length plus one pixel is used as margin on both sides, so
    // the clip holds it in either direction without ordering the two heights.
    const int t = std::abs(m - l) + 1;
    const CSegmentClip clip(*this, DeviceX(nClipStart), l - t, DeviceX(nClipEnd) + 1, m + t);
    // The current pen's colour and width have to be read before PushPen replaces it; without a
    // pen, the text colour and width 0 are used.
    LOGPEN current { 0, { 0, 0 }, m_pPaintDC->GetTextColor() };
    if (const CPen* pPen = m_pPaintDC->GetCurrentPen())
        pPen->GetLogPen(&current);
    const int g = DeviceX(nStartX) + nDashOffset;
    const int e = DeviceX(nEndX);
    // If the offset uses up the whole length, the hook is left out together with the dashes.
    if (g >= e)
        return;
    // The device's pens are solid, so the dashes are drawn one by one with the dashed pen.
    PushPen(current.lopnColor, current.lopnWidth.x, PS_DASH);
    // A dash is half a space; the lower bound of 1 keeps DrawDashedLine from rejecting the step.
    DrawDashedLine(g, l, e, l, std::max(1, CurrentSpacing() / 2));
    PopPen(1);
    PushPen(current.lopnColor, current.lopnWidth.x, PS_SOLID);
    m_pPaintDC->MoveTo(e, l);
    m_pPaintDC->LineTo(e, m);
    PopPen(1);
}

// Common path of the four text spanners, which differ only in the word and in the space kept free
// for it. drawWord receives device coordinates and runs after the line's colour has been popped,
// so the word is drawn in the caller's colour.
template <typename DrawWord>
void CScorePainter::DrawTextSpanner(int nTextX, int y, int nFlags, bool bLine, int nStartX, int nClipStart,
    int nClipEnd, int nEndX, int nDashSpaces, DrawWord drawWord)
{
    const int S = CurrentSpacing();
    if (bLine) {
        PushColor(GetDrawColor(-1, nFlags + 0x10));
        DrawDashedExtension(nStartX, nClipStart, nClipEnd, nEndX, y, HookEnd(y), nDashSpaces * S);
        PopColors(1);
    }
    // The word comes after the line and covers its start; continuation pieces have none.
    if (nStartX == nClipStart) {
        BeginStaffDraw(S);
        drawWord(DeviceX(nTextX), FinePositionToY(y));
    }
}

// The word has a fixed set of kinds, so a constant number of spaces is kept free for it.
void CScorePainter::DrawAccelerando(int nTextX, int y, int nKind, int nFlags, bool bLine, int nStartX,
    int nClipStart, int nClipEnd, int nEndX)
{
    DrawTextSpanner(nTextX, y, nFlags, bLine, nStartX, nClipStart, nClipEnd, nEndX, kAccelerandoDashSpaces,
        [&](int x, int yy) { DrawTempoChangeWord(x, yy, nKind); });
}

// Free text reserves one staff space per character: four characters at spacing 10 start the dashes
// 40 pixels in. A null text reserves nothing and is drawn as an empty word.
void CScorePainter::DrawAccelerandoText(int nTextX, int y, const char* pszText, int nFlags, bool bLine,
    int nStartX, int nClipStart, int nClipEnd, int nEndX)
{
    DrawTextSpanner(nTextX, y, nFlags, bLine, nStartX, nClipStart, nClipEnd, nEndX, CharacterCount(pszText),
        [&](int x, int yy) { DrawTempoText(x, yy, CString(pszText ? pszText : "")); });
}

// Works like DrawAccelerando, with the wider constant for the longer word.
void CScorePainter::DrawCrescendo(int nTextX, int y, bool bCrescendo, int nFlags, bool bLine, int nStartX,
    int nClipStart, int nClipEnd, int nEndX)
{
    DrawTextSpanner(nTextX, y, nFlags, bLine, nStartX, nClipStart, nClipEnd, nEndX, kCrescendoDashSpaces,
        [&](int x, int yy) { DrawCrescendoWord(x, yy, bCrescendo); });
}

// Reserves space as DrawAccelerandoText does, but hands the word to DrawDynamicText.
void CScorePainter::DrawCrescendoText(int nTextX, int y, const char* pszText, int nFlags, bool bLine,
    int nStartX, int nClipStart, int nClipEnd, int nEndX)
{
    DrawTextSpanner(nTextX, y, nFlags, bLine, nStartX, nClipStart, nClipEnd, nEndX, CharacterCount(pszText),
        [&](int x, int yy) { DrawDynamicText(x, yy, CString(pszText ? pszText : "")); });
}

// Here the caller says through bFirst whether the word is due, where the text spanners compare
// nStartX with nClipStart.
void CScorePainter::DrawOctavaLine(
    bool bFirst, int nStartX, int nClipStart, int nClipEnd, int nEndX, bool bAlto, int y)
{
    const int S = CurrentSpacing();
    BeginStaffDraw(S);
    if (bFirst)
        DrawOctavaWord(DeviceX(nStartX), FinePositionToY(y), bAlto);
    // Dashes start three and a half spaces after nStartX, 35 pixels at spacing 10. The offset is
    // passed for every piece, since each is cut from the same full line.
    DrawDashedExtension(nStartX, nClipStart, nClipEnd, nEndX, y, HookEnd(y), S * 7 / 2);
}

// y1 and y2 are the two ends of the open side; the closed tip lies midway between them. The full
// wedge is computed for each line and clipped, so the pieces of a hairpin split over two lines
// keep matching slopes.
void CScorePainter::DrawHairpin(
    int nStartX, int nClipStart, int nClipEnd, int nEndX, bool bOpening, int y1, int y2)
{
    if (!m_pPaintDC)
        return;
    const int l = FinePositionToY(y1);
    const int m = FinePositionToY(y2);
    const int w = std::max(1, int(m_fScale * 91 / 100));
    const CSegmentClip clip(
        *this, DeviceX(nClipStart), std::min(l, m) - w - 1, DeviceX(nClipEnd), std::max(l, m) + w + 1);
    // Colour and style come from the pen in use, while the width is replaced by the scaled line
    // thickness.
    LOGPEN current { PS_SOLID, { 0, 0 }, m_pPaintDC->GetTextColor() };
    if (const CPen* pPen = m_pPaintDC->GetCurrentPen())
        pPen->GetLogPen(&current);
    PushPen(current.lopnColor, w, int(current.lopnStyle));
    const int nOpen = DeviceX(bOpening ? nEndX : nStartX);
    const int nPoint = DeviceX(bOpening ? nStartX : nEndX);
    // The second arm ends at the mirror image of l around c and not at m, so both arms stay
    // symmetric when l + m is odd: for 10 and 15, c is 12 and the arms end at 14 and 10.
    const int c = (l + m) / 2;
    m_pPaintDC->MoveTo(nOpen, 2 * c - l);
    m_pPaintDC->LineTo(nPoint, c);
    m_pPaintDC->LineTo(nOpen, l);
    PopPen(1);
}

// One straight line between the full end points, cut to the current line. The margin of 10 pixels
// above and below leaves room for the pen's width.
void CScorePainter::DrawGliss(int x0, int y0, int x1, int y1, int nClipStart, int nClipEnd)
{
    if (!m_pPaintDC)
        return;
    const int l = FinePositionToY(y0);
    const int m = FinePositionToY(y1);
    const CSegmentClip clip(
        *this, DeviceX(nClipStart), std::min(l, m) - 10, DeviceX(nClipEnd), std::max(l, m) + 10);
    // Under scale 50 this width becomes 0, which GDI draws as a one-pixel line.
    PushPen(m_pPaintDC->GetTextColor(), int(m_fScale * 2 / 100), PS_SOLID);
    m_pPaintDC->MoveTo(DeviceX(x0), l);
    m_pPaintDC->LineTo(DeviceX(x1), m);
    PopPen(1);
}

void CScorePainter::DrawNoteLine(int x0, int nY0, int x1, int nY1, bool bDashed, int nVoice, int nHighlight)
{
    if (!m_pPaintDC)
        return;
    const int S = CurrentSpacing();
    PushPen(GetDrawColor(nVoice, nHighlight), m_nThinLineWidth, PS_SOLID);
    // Both ends are moved inward by half a space, which assumes that x0 is to the left of x1. No
    // clip is set for this line.
    const CPoint from(DeviceX(x0) + S / 2, FinePositionToY(nY0));
    const CPoint to(DeviceX(x1) - S / 2, FinePositionToY(nY1));
    if (bDashed) {
        DrawDashedLine(from.x, from.y, to.x, to.y, S / 2);
    } else {
        m_pPaintDC->MoveTo(from);
        m_pPaintDC->LineTo(to);
    }
    PopPen(1);
}

// The sign is drawn before the clip exists, so the clip cannot cut it, and it appears even when no
// room is left for the wave.
void CScorePainter::DrawTrill(
    bool bFirst, int nStartX, int nClipStart, int nClipEnd, int nEndX, int y, int nAccidental)
{
    const int S = CurrentSpacing();
    const int l = FinePositionToY(y);
    BeginStaffDraw(S);
    // Accidentals other than 8, 32 and 128 draw the plain sign.
    if (bFirst)
        DrawTrillSign(DeviceX(nStartX), l, nAccidental);
    // The wave begins two spaces after nStartX on every piece, with or without a sign, so its
    // phase stays the same across lines.
    const int nWaveStart = DeviceX(nStartX) + 2 * S;
    const int nLength = DeviceX(nEndX) - nWaveStart;
    if (nLength <= 0)
        return;
    const CSegmentClip clip(*this, DeviceX(nClipStart), l - S, DeviceX(nClipEnd), l + S);
    DrawTrillWave(nWaveStart, l, nLength);
}

// Draws the bracket as one connected path with the pen already selected: up or down the start
// hook, along the line, through the notches, and out over the end hook. On a piece in the middle
// of a pedal both hooks fall outside the clip.
void CScorePainter::DrawPedalBracket(int nStartX, int nClipStart, int nClipEnd, int nEndX, int nLineY,
    int nHookY, const int* pNotchOffsets, int nNotchCount)
{
    if (!m_pPaintDC)
        return;
    const int S = CurrentSpacing();
    const int h = FinePositionToY(nLineY);
    const int l = FinePositionToY(nHookY);
    // Notches reach halfway from the line to the hook's end.
    const int n = (h + l) / 2;
    const CSegmentClip clip(
        *this, DeviceX(nClipStart) - 1, std::min(l, h) - 1, DeviceX(nClipEnd) + 1, std::max(l, h) + 1);
    m_pPaintDC->MoveTo(DeviceX(nStartX), l);
    m_pPaintDC->LineTo(DeviceX(nStartX), h);
    for (int i = 0; pNotchOffsets && i < nNotchCount; ++i) {
        // Offsets count from nClipStart, not from nStartX, and must ascend or the path would run
        // backwards. With spacing 10, a notch at 200 and a line at 100 with hook end 90, the path
        // goes through (190,100), (200,95) and (210,100).
        const int t = DeviceX(nClipStart + pNotchOffsets[i]);
        m_pPaintDC->LineTo(t - S, h);
        m_pPaintDC->LineTo(t, n);
        m_pPaintDC->LineTo(t + S, h);
    }
    m_pPaintDC->LineTo(DeviceX(nEndX), h);
    m_pPaintDC->LineTo(DeviceX(nEndX), l);
}

// The path is a vertical at the start, a slanted line back to the upper height at the end, and a
// second vertical there. Like the bracket, it uses the current pen and clips the full shape to
// this line.
void CScorePainter::DrawPedalSlope(
    int nStartX, int nClipStart, int nClipEnd, int nEndX, int nLineY, int nUpperY)
{
    if (!m_pPaintDC)
        return;
    const int h = FinePositionToY(nLineY);
    const int u = FinePositionToY(nUpperY);
    const CSegmentClip clip(
        *this, DeviceX(nClipStart) - 1, std::min(u, h) - 1, DeviceX(nClipEnd) + 1, std::max(u, h) + 1);
    m_pPaintDC->MoveTo(DeviceX(nStartX), u);
    m_pPaintDC->LineTo(DeviceX(nStartX), h);
    m_pPaintDC->LineTo(DeviceX(nEndX), u);
    m_pPaintDC->LineTo(DeviceX(nEndX), h);
}

} // namespace qm
