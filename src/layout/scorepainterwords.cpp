// The written symbols: dynamics, expressions, tempo marks, tempo words and rubato, free texts,
// chord symbols and lyrics. Single words go through the text primitives; texts and lyrics through
// the text drawer in the document's text styles.
#include "layout/scorepainter.h"

#include "framework/core/afxstr.h"
#include "framework/gdi/dc.h"
#include "layout/guitarchordchunkdrawer.h"
#include "layout/textdatadrawer.h"
#include "score/model/textstylemgr.h"
#include "score/symbols/guitarchordchunk.h"
#include "score/symbols/textdata.h"

#include <cstring>
#include <string>

namespace qm {

namespace {

// A null pointer becomes an empty string, so the drawing methods below can hand on their text
// argument without a test of their own.
CString WordsText(const char* pszText)
{
    return CString(pszText ? pszText : "");
}

} // namespace

// The glyph string is ignored; nKind alone tells DrawDynamic what to draw. DrawDynamicSymbolText
// is the way in for a caller that has the words instead of a kind.
void CScorePainter::DrawDynamicSymbol(int x, int nFineY, int nKind, const char* /*pszGlyphs*/)
{
    BeginStaffDraw(CurrentSpacing());
    DrawDynamic(DeviceX(x), FinePositionToY(nFineY), nKind);
}

void CScorePainter::DrawDynamicSymbolText(int x, int nFineY, const char* pszText)
{
    BeginStaffDraw(CurrentSpacing());
    DrawDynamicText(DeviceX(x), FinePositionToY(nFineY), WordsText(pszText));
}

void CScorePainter::DrawExpression(int x, int nFineY, const char* pszText)
{
    BeginStaffDraw(CurrentSpacing());
    DrawExpressionText(DeviceX(x), FinePositionToY(nFineY), WordsText(pszText));
}

void CScorePainter::DrawTempoSymbol(int x, int nFineY, int nKind, const char* /*pszWord*/)
{
    BeginStaffDraw(CurrentSpacing());
    DrawTempoWord(DeviceX(x), FinePositionToY(nFineY), nKind);
}

void CScorePainter::DrawTempoSymbolText(int x, int nFineY, const char* pszText)
{
    BeginStaffDraw(CurrentSpacing());
    DrawTempoText(DeviceX(x), FinePositionToY(nFineY), WordsText(pszText));
}

void CScorePainter::DrawTempoMarkChunk(int x, int nFineY, int nNoteValue, int nDots, int nBpm)
{
    // Tempo marks are drawn at three quarters of the staff size. The product is formed before the
    // integer division, so a spacing of 10 gives 7, where 3 / 4 on its own would be 0.
    BeginStaffDraw(CurrentSpacing() * 3 / 4);
    DrawTempoMark(DeviceX(x), FinePositionToY(nFineY), nNoteValue, nDots, nBpm);
}

void CScorePainter::DrawTempoRubato(int x, int y, int nRubato)
{
    BeginStaffDraw(CurrentSpacing() * 3 / 4);
    CString text;
    // The value is printed as it comes, without scaling: 950 reads R=950, followed by the sign
    // whose bytes are escaped.
    text.Format("R=%i\xE2\x80\xB0", nRubato);
    DrawTextCentered(DeviceX(x), FinePositionToY(y), 2, text);
}

void CScorePainter::DrawTextChunk(int x, int nFineY, const CTextData& text, int /*nStyle*/)
{
    if (!m_pPaintDC)
        return;
    // The drawer takes the device context and the zoom directly, so no BeginStaffDraw comes first.
    // The style argument is unused.
    CTextDataDrawer drawer(m_pPaintDC, &text, &TextStyles(), m_fScale, CTextDataDrawer::ALIGN_LEFT);
    drawer.Draw(DeviceX(x), FinePositionToY(nFineY));
}

void CScorePainter::DrawGuitarChord(int x, int nFineY, TGuitarChordData& chord, const TGuitarChordLook& look)
{
    if (!m_pPaintDC)
        return;
    BeginStaffDraw(CurrentSpacing());
    LOGFONT font;
    // Fields not set below stay 0. The zeros also end the face name: strncpy copies at most
    // LF_FACESIZE - 1 characters and adds no terminator to a name that long.
    std::memset(&font, 0, sizeof(font));
    font.lfHeight = look.nNameHeight;
    font.lfWeight = look.nWeight;
    font.lfItalic = look.bItalic ? 1 : 0;
    std::strncpy(font.lfFaceName, look.fontName.GetString(), LF_FACESIZE - 1);
    CGuitarChordChunkDrawer drawer(chord, look.name, font, look.colour);
    const COLORREF colour = GetDrawColor(-1, look.nFlags);
    drawer.Draw(m_pPaintDC, this, DeviceX(x), FinePositionToY(nFineY), look.nScale, m_fScale, nullptr,
        nullptr, colour, colour, look.nFlags, look.nMode);
}

void CScorePainter::DrawLyric(int x, int nLyricBase, int nVerse, int nOffset, const CString& text)
{
    if (!m_pPaintDC)
        return;
    // DrawLyricExtension takes its y from the same call, which keeps an extension on the line of
    // its verse's syllables.
    const int y = GetLyricLineY(nLyricBase, nVerse, nOffset);
    const CTextData syllable(StdStringToU32String(text.GetString()), CETextStyleMgr::STYLE_LYRIC);
    const CETextStyleMgr& styles = TextStyles();
    CTextDataDrawer drawer(m_pPaintDC, &syllable, &styles, m_fScale, CTextDataDrawer::ALIGN_CENTRE);
    // The pushed colour has to be popped again after the draw, or it would still be on the stack
    // for whatever is drawn next. Monochrome output uses 0, black.
    PushTextColor(m_bMonochrome ? 0 : styles.GetAt(CETextStyleMgr::STYLE_LYRIC).crColor);
    drawer.Draw(DeviceX(x), y);
    PopTextColor(1);
}

// Fills the stretch from x1 to x2 with copies of the text, drawn as one string. The width of a
// single copy, measured in the lyric style at the current zoom, decides how many are needed.
void CScorePainter::DrawLyricExtension(
    int x1, int x2, int nLyricBase, int nVerse, int nOffset, const CString& text, bool bSnap)
{
    if (!m_pPaintDC)
        return;
    const int y = GetLyricLineY(nLyricBase, nVerse, nOffset);
    const CETextStyleMgr& styles = TextStyles();
    const CTextData unit(StdStringToU32String(text.GetString()), CETextStyleMgr::STYLE_LYRIC);
    const int w
        = CTextDataDrawer(m_pPaintDC, &unit, &styles, m_fScale, CTextDataDrawer::ALIGN_LEFT).GetLineWidth(0);
    // A text that measures nothing (a tiny zoom, a font without the glyph) cannot be repeated.
    if (w <= 0)
        return;
    int e = DeviceX(x2);
    int s = DeviceX(x1);
    // Snapping puts both ends on multiples of w, so that separately drawn pieces share one grid.
    // With w = 10, ends at 23 and 58 become 30 and 50; a start already on the grid, such as 20,
    // still moves on to 30.
    if (bSnap) {
        e -= e % w;
        s += w - s % w;
    }
    std::string repeated;
    if (e >= s) {
        const std::string one = text.GetString();
        // The count includes 0, which gives (e - s) / w + 1 copies: from 30 to 50 with w = 10
        // there are three, the last one starting at 50.
        for (int n = (e - s) / w; n >= 0; --n)
            repeated += one;
    }
    const CTextData line(StdStringToU32String(repeated), CETextStyleMgr::STYLE_LYRIC);
    CTextDataDrawer drawer(m_pPaintDC, &line, &styles, m_fScale, CTextDataDrawer::ALIGN_LEFT);
    PushTextColor(m_bMonochrome ? 0 : styles.GetAt(CETextStyleMgr::STYLE_LYRIC).crColor);
    drawer.Draw(s, y);
    PopTextColor(1);
}

} // namespace qm
