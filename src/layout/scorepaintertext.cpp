// The painter's text primitives: fixed words, dynamics, free texts in a font kind, fret numbers
// with their halo, the metronome mark and chord names with music-font accidentals.
#include "layout/scorepainter.h"

#include "framework/core/afxstr.h"
#include "framework/gdi/dc.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qm {

namespace {

// Unlisted kinds return null, which DrawTempoChangeWord takes as nothing to draw.
const char* TempoChangeWord(int nKind)
{
    switch (nKind) {
    case 3:
        return "accel.";
    case 4:
        return "decel.";
    case 9:
        return "rit.";
    default:
        return nullptr;
    }
}

// Kinds count from 1, so 5 gives \"Allegro\"; outside 1 to 9 the result is null. The range check
// must follow the length of the table.
const char* PainterTempoWord(int nKind)
{
    static const char* const words[] = { "Lento", "Largo", "Adagio", "Andante", "Allegro", "Allegretto",
        "Presto", "Prestissimo", "a tempo" };
    return nKind >= 1 && nKind <= 9 ? words[nKind - 1] : nullptr;
}

// The table starts at kind 3: 11 reads entry 8, \"sf\", and 12 entry 9, \"sfz\", the two that
// DrawArticulations asks for. New words belong at the end, with the upper bound raised, or the
// existing kinds shift.
const char* DynamicWord(int nKind)
{
    static const char* const words[]
        = { "ppp", "pp", "p", "mp", "mf", "f", "ff", "fff", "sf", "sfz", "pppp", "ffff", "fp" };
    return nKind >= 3 && nKind <= 15 ? words[nKind - 3] : nullptr;
}

} // namespace

// The aligned variants below all pass through here. The font DC is touched only after SelectFont
// succeeds, and y is used as given, without the half-spacing shift of the word functions.
void CScorePainter::DrawTextAligned(int x, int y, int nFontKind, unsigned nAlign, const CString& text)
{
    if (!SelectFont(nFontKind))
        return;
    SetAlign(nAlign);
    m_pFontDC->TextOut(x, y, text);
}

void CScorePainter::DrawTempoChangeWord(int x, int y, int nKind)
{
    const char* pszWord = TempoChangeWord(nKind);
    // The word is tested first, so an unknown kind leaves the selected font alone. The text is
    // lowered by half the staff spacing key.
    if (pszWord && SelectFont(6))
        m_pFontDC->TextOut(x, y + GetStaffSpacingKey() / 2, CString(pszWord));
}

void CScorePainter::DrawTempoWord(int x, int y, int nKind)
{
    const char* pszWord = PainterTempoWord(nKind);
    if (pszWord && SelectFont(6))
        m_pFontDC->TextOut(x, y + GetStaffSpacingKey() / 2, CString(pszWord));
}

void CScorePainter::DrawTempoText(int x, int y, const CString& text)
{
    if (SelectFont(6))
        m_pFontDC->TextOut(x, y + GetStaffSpacingKey() / 2, text);
}

void CScorePainter::DrawOctavaWord(int x, int y, bool bUp)
{
    if (SelectFont(15))
        m_pFontDC->TextOut(x, y + GetStaffSpacingKey() / 2, CString(bUp ? "8va" : "8vb"));
}

void CScorePainter::DrawCrescendoWord(int x, int y, bool bCrescendo)
{
    if (SelectFont(9))
        m_pFontDC->TextOut(
            x, y + GetStaffSpacingKey() / 2, CString(bCrescendo ? "crescendo" : "decrescendo"));
}

void CScorePainter::DrawDynamicText(int x, int y, const CString& text)
{
    if (SelectFont(9))
        m_pFontDC->TextOut(x, y + GetStaffSpacingKey() / 2, text);
}

void CScorePainter::DrawExpressionText(int x, int y, const CString& text)
{
    if (SelectFont(11))
        m_pFontDC->TextOut(x, y + GetStaffSpacingKey() / 2, text);
}

void CScorePainter::DrawDynamic(int x, int y, int nKind)
{
    const char* pszWord = DynamicWord(nKind);
    if (!pszWord || !SelectFont(9))
        return;
    // Only these two kinds are centred on x, as accents under a chord; for the others no alignment
    // is set here.
    if (nKind == 11 || nKind == 12)
        SetAlign(kAlignCentre);
    m_pFontDC->TextOut(x, y + GetStaffSpacingKey() / 2, CString(pszWord));
}

void CScorePainter::DrawTextLeft(int x, int y, int nFontKind, const CString& text)
{
    DrawTextAligned(x, y, nFontKind, kAlignLeft, text);
}

void CScorePainter::DrawTextCentered(int x, int y, int nFontKind, const CString& text)
{
    DrawTextAligned(x, y, nFontKind, kAlignCentre, text);
}

void CScorePainter::DrawTextRight(int x, int y, int nFontKind, const CString& text)
{
    DrawTextAligned(x, y, nFontKind, kAlignRight, text);
}

void CScorePainter::DrawTextCenteredTop(int x, int y, int nFontKind, const CString& text)
{
    DrawTextAligned(x, y, nFontKind, kAlignTopCentre, text);
}

// The words end at x and the sign starts one staff spacing key to its right. Each part selects its
// own font and alignment, as the first call leaves right alignment behind.
void CScorePainter::DrawToCoda(int x, int y)
{
    if (!m_pFontDC)
        return;
    DrawTextAligned(x, y, 10, kAlignRight, CString("To Coda"));
    if (!SelectFont(1))
        return;
    SetAlign(kAlignLeft);
    GlyphOut(x + GetStaffSpacingKey(), y, 0x7D);
}

// A nonzero nHalo draws only the background, zero only the number, so a caller needs two calls,
// halo first. Both modes shift the text up by two thirds of their font height: 12 gives 8 units.
void CScorePainter::DrawFretNumber(int x, int y, int nNumber, int nHalo)
{
    const int k = nHalo != 0 ? 13 : 14;
    if (!SelectFont(k))
        return;
    SetAlign(kAlignTopCentre);
    const int yy = y + (GetFontHeight(k) * -2) / 3;
    if (nHalo != 0) {
        // The halo uses zeros in place of the real digits, one for numbers up to 9 and two for
        // larger ones, so its width depends only on the digit count.
        const CString text(nNumber <= 9 ? "0" : "00");
        for (const int dx : { nHalo / 2, -(nHalo / 2), nHalo, -nHalo })
            m_pFontDC->TextOut(x + dx, yy, text);
    } else {
        CString text;
        text.Format("%i", nNumber);
        m_pFontDC->TextOut(x, yy, text);
    }
}

// Unlike DrawFretNumber, the halo repeats the actual text, and x is its left edge.
void CScorePainter::DrawHaloText(int x, int y, const CString& text, int nHalo)
{
    const int k = nHalo != 0 ? 13 : 14;
    if (!SelectFont(k))
        return;
    SetAlign(kAlignTopLeft);
    const int yy = y + (GetFontHeight(k) * -2) / 3;
    if (nHalo == 0) {
        m_pFontDC->TextOut(x, yy, text);
        return;
    }
    for (const int d : { -nHalo, 0, nHalo }) {
        // The vertical spread is a third of the horizontal one: nHalo = 3 gives rows at -1, 0 and
        // 1, each with copies at 1, -1, 3 and -3. Below 3 the rows coincide.
        const int e = yy + d / 3;
        for (const int dx : { nHalo / 2, -(nHalo / 2), nHalo, -nHalo })
            m_pFontDC->TextOut(x + dx, e, text);
    }
}

// The parts are laid out from left to right, with xx as the running edge. Widths have to be
// measured while font 0 is still selected, before the switch to font 3 for the number.
void CScorePainter::DrawTempoMark(int x, int y, int nNoteKind, int nDots, int nBpm)
{
    if (!SelectFont(0))
        return;
    const int s = GetStaffSpacingKey();
    const char note = char(nNoteKind == 3 ? 0x40 : 0x3E);
    m_pFontDC->TextOut(x, y, &note, 1);
    int xx = x + m_pFontDC->GetTextExtent(&note, 1).cx;
    // Kinds 5 to 9 map to the consecutive glyphs 0x46 to 0x4A. The flag does not advance xx.
    if (nNoteKind >= 5 && nNoteKind <= 9)
        GlyphOut(xx, y - s, BYTE(0x46 + nNoteKind - 5));
    // Dot counts come from files: a negative count draws no dots.
    if (nDots > 0) {
        const char dot = char(0x42);
        const int m = m_pFontDC->GetTextExtent(&dot, 1).cx;
        const int n = std::min(nDots, 9);
        const std::string dots(std::size_t(n), dot);
        m_pFontDC->TextOut(xx + m, y - s / 2, dots.c_str(), n);
        // One dot's width is left as a gap before the dots, so the advance is that gap plus the
        // width of the whole string.
        xx += m + m_pFontDC->GetTextExtent(dots.c_str(), n).cx;
    }
    if (!SelectFont(3))
        return;
    CString text;
    text.Format(" = %d  ", nBpm);
    m_pFontDC->TextOut(xx, y, text);
}

// The name is cut into text runs and accidentals, all pieces are measured, and only then is
// drawing started, because centring on x needs the total width. Each style owns two neighbouring
// fonts: style 1 uses 18 for text and 19 for accidentals.
void CScorePainter::DrawChordName(int x, int y, const CString& name, int nStyle)
{
    const int t = 16 + 2 * nStyle;
    const int g = 17 + 2 * nStyle;
    if (name.IsEmpty() || !SelectFont(t))
        return;
    struct TPiece
    {
        std::string text;
        bool bGlyph;
        // Stays 0 for an accidental until the music font has been selected and measured.
        int width;
        int offset;
    };
    std::vector<TPiece> pieces;
    const std::string whole(name.GetString(), std::size_t(name.GetLength()));
    std::string run;
    auto flushRun = [&] {
        if (!run.empty()) {
            pieces.push_back({ run, false, m_pFontDC->GetTextExtent(run.c_str(), int(run.size())).cx, 0 });
            run.clear();
        }
    };
    // Each lower-case b or # becomes an accidental wherever it stands, while a capital B remains
    // text. \"Bb7#5\" gives five pieces: B, flat, 7, sharp, 5. The pending run is flushed first to
    // keep the order.
    for (const char c : whole) {
        if (c == 'b' || c == '#') {
            flushRun();
            pieces.push_back({ std::string(1, c == 'b' ? char(0x74) : char(0x72)), true, 0, 0 });
        } else {
            run += c;
        }
    }
    // Text after the last accidental is still pending here; it must be measured before the music
    // font is selected.
    flushRun();
    const bool bAnyGlyph
        = std::any_of(pieces.begin(), pieces.end(), [](const TPiece& p) { return p.bGlyph; });
    if (bAnyGlyph && SelectFont(g)) {
        const char flat = char(0x74);
        const char sharp = char(0x72);
        const CSize flatSize = m_pFontDC->GetTextExtent(&flat, 1);
        const CSize sharpSize = m_pFontDC->GetTextExtent(&sharp, 1);
        for (TPiece& piece : pieces) {
            if (!piece.bGlyph)
                continue;
            const CSize& size = piece.text[0] == flat ? flatSize : sharpSize;
            piece.width = size.cx;
            // Negative offsets raise the glyph: at a height of 30 a flat moves up 3 units and a
            // sharp 5.
            piece.offset = piece.text[0] == flat ? -size.cy / 10 : -size.cy / 6;
        }
    }
    int total = 0;
    for (const TPiece& piece : pieces)
        total += piece.width;
    int xx = x - total / 2;
    for (const TPiece& piece : pieces) {
        // The font is selected again for each piece, since text and accidentals alternate; a
        // failure ends the drawing there.
        if (!SelectFont(piece.bGlyph ? g : t))
            return;
        m_pFontDC->TextOut(xx, y + piece.offset, piece.text.c_str(), int(piece.text.size()));
        xx += piece.width;
    }
}

} // namespace qm
