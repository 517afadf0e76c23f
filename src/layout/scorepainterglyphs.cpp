// The painter's music-glyph primitives: which glyph code, font kind, alignment and baseline
// offset each symbol of the music font takes. Coordinates are device units; s is the staff
// spacing of the last BeginDraw.
#include "layout/scorepainter.h"

#include "framework/gdi/dc.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace qm {

namespace {

// The normal and small glyph of an accidental kind; 0 for a kind without one.
BYTE AccidentalGlyph(int nKind, bool bSmall)
{
    // Each of the last five kinds is one of the first five with bit 0x04 added, and has glyphs of
    // its own: 0x20 gives 0x74 or small 0xA7, while 0x24 gives 0xA2 or small 0xAC. Only exact
    // matches count.
    static const struct
    {
        int kind;
        BYTE normal;
        BYTE small;
    } table[] = { { 0x80, 0x72, 0xA5 }, { 0xC0, 0x73, 0xA6 }, { 0x20, 0x74, 0xA7 }, { 0x30, 0x75, 0xA8 },
        { 0x08, 0x76, 0xA9 }, { 0x84, 0xA0, 0xAA }, { 0xC4, 0xA1, 0xAB }, { 0x24, 0xA2, 0xAC },
        { 0x34, 0xA3, 0xAD }, { 0x0C, 0xA4, 0xAE } };
    for (const auto& row : table)
        if (row.kind == nKind)
            return bSmall ? row.small : row.normal;
    // MusicGlyph takes 0 as "draw nothing", so an unknown kind is skipped without an error.
    return 0;
}

} // namespace

void CScorePainter::SetAlign(unsigned nAlign)
{
    if (m_pFontDC)
        m_pFontDC->SetTextAlign(nAlign);
}

// Does not check the font DC. Callers must have had a successful SelectFont first, and the
// alignment set before the call decides which part of the glyph lies at x.
void CScorePainter::GlyphOut(int x, int y, BYTE code)
{
    const char c = char(code);
    m_pFontDC->TextOut(x, y, &c, 1);
}

void CScorePainter::TextOutBytes(int x, int y, const char* pszText, int nLength)
{
    m_pFontDC->TextOut(x, y, pszText, nLength);
}

// The common path for simple symbols: select the font, set the alignment, put out one glyph. A
// code of 0 is tested first, so it does not even change the selected font.
void CScorePainter::MusicGlyph(int x, int y, BYTE code, unsigned nAlign, int nFontKind)
{
    if (!code || !SelectFont(nFontKind))
        return;
    SetAlign(nAlign);
    GlyphOut(x, y, code);
}

void CScorePainter::DrawAccidental(int x, int y, int nKind, bool bRightAligned)
{
    MusicGlyph(x, y, AccidentalGlyph(nKind, false), bRightAligned ? kAlignRight : kAlignCentre);
}

void CScorePainter::DrawSmallAccidental(int x, int y, int nKind, bool bRightAligned)
{
    MusicGlyph(x, y, AccidentalGlyph(nKind, true), bRightAligned ? kAlignRight : kAlignCentre);
}

void CScorePainter::DrawArticulation(int x, int y, int nKind, bool bAbove)
{
    // The two tables differ only for kinds 3 and 9, whose glyph depends on the side of the note.
    // Both must keep ten entries to match the range test below.
    static const BYTE above[] = { 0x42, 0x50, 0x53, 0x51, 0x78, 0x77, 0xB1, 0xB2, 0x79, 0x7C };
    static const BYTE below[] = { 0x42, 0x50, 0x53, 0x52, 0x78, 0x77, 0xB1, 0xB2, 0x79, 0x7A };
    if (!SelectFont(0))
        return;
    SetAlign(kAlignCentre);
    // An unknown kind still draws something: code 0x30, which is the digit 0 in this font.
    const BYTE code = nKind >= 0 && nKind <= 9 ? (bAbove ? above : below)[nKind] : 0x30;
    GlyphOut(x, y, code);
}

void CScorePainter::DrawBracketHook(bool bUpper, int x, int y)
{
    if (!m_pFontDC)
        return;
    SetAlign(kAlignLeft);
    if (SelectFont(0))
        GlyphOut(x, y, bUpper ? 0x24 : 0x25);
}

void CScorePainter::DrawBreathMark(int x, int y)
{
    MusicGlyph(x, y, 0x21, kAlignLeft);
}

void CScorePainter::DrawClef(int nKind, bool bSmall, int x, int y)
{
    const int s = GetStaffSpacingKey();
    BYTE code = 0;
    switch (nKind) {
    case 1:
        code = bSmall ? 0x6C : 0x6F;
        break;
    case 2:
        code = bSmall ? 0x6D : 0x70;
        break;
    case 4:
        code = bSmall ? 0x6E : 0x71;
        break;
    case 10:
        // This kind is moved right by one staff space in both sizes; kinds 1, 2 and 4 start at x.
        code = bSmall ? 0xB2 : 0xB3;
        x += s;
        break;
    case 11:
        // This clef is written as three letters in font kind 20 and ignores bSmall. With s = 8
        // they sit at y, y + 13 and y + 26, so the steps are even. It returns here because the
        // glyph output below is for font kind 0.
        if (!SelectFont(20))
            return;
        SetAlign(kAlignCentre);
        m_pFontDC->TextOut(x + s, y, "T", 1);
        m_pFontDC->TextOut(x + s, y + 2 * s - 3 * s / 8, "A", 1);
        m_pFontDC->TextOut(x + s, y + 2 * s + 5 * s / 4, "B", 1);
        return;
    default:
        return;
    }
    if (!SelectFont(0))
        return;
    SetAlign(kAlignLeft);
    GlyphOut(x, y, code);
}

void CScorePainter::DrawCoda(int x, int y)
{
    // Font kind 1 belongs to the code: the same byte selected with kind 0 is looked up in another
    // font.
    MusicGlyph(x, y, 0x7D, kAlignCentre, 1);
}

void CScorePainter::DrawSegno(int x, int y)
{
    MusicGlyph(x, y, 0x7E, kAlignCentre, 1);
}

void CScorePainter::DrawDot(int x, int y)
{
    if (!SelectFont(0))
        return;
    SetAlign(kAlignCentre);
    // The baseline lies a third of a space below y, 3 units for a spacing of 9.
    GlyphOut(x, y + GetStaffSpacingKey() / 3, 0x42);
}

void CScorePainter::DrawSmallHead(int x, int y, bool bRight, int nXOffset)
{
    if (!SelectFont(0))
        return;
    SetAlign(bRight ? kAlignRight : kAlignLeft);
    // nXOffset applies only to the right-aligned case; a left-aligned head starts exactly at x.
    // DrawNoteHead follows the same rule.
    GlyphOut(bRight ? x + nXOffset : x, y + GetStaffSpacingKey() / 4, 0x5B);
}

void CScorePainter::DrawMultiRestBar(int x, int y)
{
    if (!m_pFontDC)
        return;
    SetAlign(kAlignCentre);
    const int s = GetStaffSpacingKey();
    // The two parts are divided separately, so a spacing of 7 gives 1 + 3 = 4, where 3 * 7 / 4
    // would give 5.
    if (SelectFont(0))
        GlyphOut(x, y + s / 4 + s / 2, 0x7B);
}

void CScorePainter::DrawFlags(int x, int y, int nCount, bool bVariant)
{
    if (!SelectFont(0))
        return;
    SetAlign(kAlignLeft);
    // There is one glyph for each number of flags, at consecutive codes, so the count picks the
    // code directly: 3 flags give 0x48, or 0x56 for the variant. Counts outside 1 to 5 take the
    // nearest end.
    const int n = std::clamp(nCount, 1, 5) - 1;
    const int s = GetStaffSpacingKey();
    if (bVariant)
        GlyphOut(x, y + s / 2, BYTE(0x54 + n));
    else
        GlyphOut(x, y + 3 * s, BYTE(0x46 + n));
}

void CScorePainter::DrawFlagsStyle1(int x, int y, int nCount, bool bVariant)
{
    static const BYTE up[] = { 0x3A, 0xB4, 0xB6 };
    static const BYTE down[] = { 0x3B, 0xB5, 0xB7 };
    if (!SelectFont(0))
        return;
    SetAlign(kAlignLeft);
    // This style has glyphs for one to three flags only; higher counts use the third and counts
    // below 1 the first. Unlike DrawFlags, the glyph is placed at y without an offset.
    const int n = nCount < 1 ? 0 : nCount > 3 ? 2 : nCount - 1;
    GlyphOut(x, y, (bVariant ? down : up)[n]);
}

void CScorePainter::DrawFlagsStyle2(int x, int y, int nCount, bool bVariant)
{
    static const BYTE up[] = { 0xC9, 0xCB, 0xCD };
    static const BYTE down[] = { 0xCA, 0xCC, 0xCE };
    if (!SelectFont(0))
        return;
    SetAlign(kAlignLeft);
    const int n = nCount < 1 ? 0 : nCount > 3 ? 2 : nCount - 1;
    GlyphOut(x, y, (bVariant ? down : up)[n]);
}

void CScorePainter::DrawGlyphFromList(int x, int y, int nIndex, const std::vector<BYTE>& codes)
{
    // The empty list must be turned away before the clamp below, whose upper limit would otherwise
    // be -1. Any other index is moved into the list: 7 in a list of three codes takes the last.
    if (codes.empty() || !SelectFont(0))
        return;
    SetAlign(kAlignLeft);
    GlyphOut(x, y, codes[std::size_t(std::clamp(nIndex, 0, int(codes.size()) - 1))]);
}

void CScorePainter::DrawNoteHead(int x, int y, int nHeadKind, bool bRight, bool bHollow, int nXOffset)
{
    if (!SelectFont(0))
        return;
    SetAlign(bRight ? kAlignRight : kAlignLeft);
    // Head kinds 1 to 5 map to codes 0xC4 to 0xC8 and ignore bHollow. Only the other kinds
    // distinguish hollow from filled.
    const BYTE code = nHeadKind >= 1 && nHeadKind <= 5 ? BYTE(0xC3 + nHeadKind) : (bHollow ? 0x4F : 0x4D);
    const int s = GetStaffSpacingKey();
    // The half space is rounded up before the extra unit is added: spacings 8 and 9 give 5 and 6.
    GlyphOut(bRight ? x + nXOffset : x, y + (s + 1) / 2 + 1, code);
}

void CScorePainter::DrawStemlessHead(int x, int y, int nCode, bool bRight)
{
    if (!SelectFont(0))
        return;
    SetAlign(bRight ? kAlignRight : kAlignLeft);
    const int s = GetStaffSpacingKey();
    const BYTE code = nCode == 1 ? 0x45 : nCode == 2 ? 0x44 : 0x39;
    // The head is pushed a quarter space outward, to the right when right-aligned and to the left
    // otherwise. Code 1 also sits lower: with s = 8 the offset is 2 + 4 + 1 = 7 instead of 5.
    GlyphOut(bRight ? x + s / 4 : x - s / 4, y + (nCode == 1 ? (s + 2) / 4 : 0) + (s + 1) / 2 + 1, code);
}

void CScorePainter::DrawPedalMark(int x, int y, int nKind)
{
    if (!SelectFont(0))
        return;
    SetAlign(kAlignLeft);
    const BYTE code = nKind == 1 ? 0x4B : nKind == 2 ? 0x8A : 0x59;
    GlyphOut(x, y + GetStaffSpacingKey(), code);
}

void CScorePainter::DrawProgramChangeMark(int x, int y, bool bAbove)
{
    if (!SelectFont(0))
        return;
    SetAlign(kAlignCentre);
    if (bAbove)
        GlyphOut(x, y, 0xD0);
    else
        GlyphOut(x, int(GetStaffSpacingKey() * 3.5 + y), 0xCF);
}

void CScorePainter::DrawStaffMark(int x, int y)
{
    if (!m_pFontDC)
        return;
    SetAlign(kAlignCentre);
    if (SelectFont(0))
        GlyphOut(x, y, 0x8B);
}

void CScorePainter::DrawRest(int x, int y, int nKind)
{
    static const BYTE codes[] = { 0x6B, 0x62, 0x61, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69 };
    // The range is tested before nKind is used as an index into the ten codes.
    if (nKind < 0 || nKind > 9 || !SelectFont(0))
        return;
    SetAlign(kAlignLeft);
    const int s = GetStaffSpacingKey();
    // d moves each glyph from y to its own baseline; positive is down. With s = 8, kind 2 goes up
    // by 8, kind 5 down by 8, kinds 4 and 6 to 8 down by 12, and kind 9 down by 16. Kinds 0, 1 and
    // 3 stay at y.
    int d = 0;
    switch (nKind) {
    case 2:
        d = -s;
        break;
    case 4:
    case 6:
    case 7:
    case 8:
        d = s + s / 2;
        break;
    case 5:
        d = s;
        break;
    case 9:
        d = 2 * s;
        break;
    default:
        break;
    }
    GlyphOut(x, y + d, codes[nKind]);
}

void CScorePainter::DrawTremoloSlashes(int x, int y, int nStrokes, bool bVariant)
{
    if (!SelectFont(0))
        return;
    SetAlign(bVariant ? kAlignBottomCentre : kAlignTopCentre);
    const int n = std::clamp(nStrokes, 1, 4);
    const int s = GetStaffSpacingKey();
    // One to four strokes give codes 0x8F to 0x92, each a single glyph for the whole group.
    const BYTE code = BYTE(0x8E + n);
    if (bVariant)
        GlyphOut(x, y + s + s / 2, code);
    else
        GlyphOut(x, y - 3 * s - (s / 2) * (5 - n), code);
}

void CScorePainter::DrawTrillSign(int x, int y, int nAccidental)
{
    if (!SelectFont(0))
        return;
    SetAlign(kAlignLeft);
    // The accidental kinds are those of AccidentalGlyph. Any value but these three, 0 included,
    // gives the plain sign.
    const BYTE code = nAccidental == 0x08 ? 0x9E
        : nAccidental == 0x20             ? 0x9D
        : nAccidental == 0x80             ? 0x9C
                                          : 0x9B;
    GlyphOut(x, y + GetStaffSpacingKey() / 2, code);
}

void CScorePainter::DrawTrillWave(int x, int y, int nWidth)
{
    if (nWidth < 0 || !SelectFont(0))
        return;
    SetAlign(kAlignLeft);
    const char wave = char(0x5E);
    const int w = m_pFontDC->GetTextExtent(&wave, 1).cx;
    // A font without the wave glyph measures 0: nothing to repeat.
    if (w <= 0)
        return;
    // Rounds to the nearest whole number of waves: a width of 50 with waves of 12 gives 4, drawn
    // 48 wide. A width under half a wave gives 0 and draws nothing.
    const int n = (nWidth + w / 2) / w;
    if (n > 0)
        TextOutBytes(x, y, std::string(std::size_t(n), wave).c_str(), n);
}

void CScorePainter::DrawArpeggioLine(int x, int yTop, int yBottom, bool bArrow)
{
    if (!SelectFont(0))
        return;
    SetAlign(kAlignRight);
    const int s = GetStaffSpacingKey();
    // At least 1: a font key of spacing 0 must not divide by zero.
    const int f = std::max(1, int(s * 2.35));
    const int w = int(s * 0.73);
    // The line is built from whole glyphs, each counted as f high, and g spreads the surplus over
    // both ends. With s = 8, f is 18; a height of 50 leaves 14, so g is 2 and three glyphs cover
    // 54. A height that is an exact multiple of f gets one extra glyph, half of it at each end.
    const int g = (f - (yBottom - yTop) % f) / 2;
    const int nTop = yTop - g;
    for (int h = yBottom; h >= nTop; h -= f)
        GlyphOut(x, h + g, 0x60);
    if (bArrow) {
        // The arrowhead points down and sits at the lower end, shifted by the same g as the
        // glyphs. Its base starts f / 16 higher, so it overlaps the line instead of leaving a gap.
        const POINT points[3] = { { x, yBottom + g - f / 16 }, { x - w, yBottom + g - f / 16 },
            { x - w / 2, yBottom + g + f / 2 } };
        m_pFontDC->Polygon(points, 3);
    }
}

void CScorePainter::DrawTimeSignatureGlyphs(int x, int y, int nNumerator, int nDenominator)
{
    if (!SelectFont(0))
        return;
    SetAlign(kAlignCentre);
    const int s = GetStaffSpacingKey();
    // A denominator of 0 asks for a single symbol in place of the digits, with numerator 2
    // choosing one glyph and any other value the second.
    if (nDenominator == 0) {
        GlyphOut(x, y + s, nNumerator == 2 ? 0x6B : 0x6A);
        return;
    }
    // Digits of the music font sit at their ASCII codes.
    auto digits = [](int n, char* buffer) {
        // Twelve bytes hold any 32-bit int with its sign and terminator. The returned length is
        // capped at 10, enough for every non-negative value.
        const int nLength = std::snprintf(buffer, 12, "%d", n);
        return std::min(nLength, 10);
    };
    char buffer[12];
    int n = digits(nNumerator, buffer);
    TextOutBytes(x, y, buffer, n);
    // The buffer can be reused because the numerator has already been drawn. The denominator goes
    // two staff spaces lower, centred on the same x.
    n = digits(nDenominator, buffer);
    TextOutBytes(x, y + 2 * s, buffer, n);
}

} // namespace qm
