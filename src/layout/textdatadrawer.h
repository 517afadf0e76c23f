// CTextDataDrawer: draws, measures and hit-tests a multi-line text in the font of one of the
// document's text styles at a zoom. Built for one task and dropped: it borrows the text, the
// styles and the device context, and owns only its font. The line pitch L is the scaled style
// height (negative for the usual character heights), so a block hangs down from its origin.
#pragma once

#include "framework/gdi/logfont.h"

#include <memory>
#include <string>

namespace qm {

class CDC;
class CETextStyleMgr;
class CFont;
class CTextData;

class CTextDataDrawer
{
public:
    enum { ALIGN_LEFT = 0, ALIGN_CENTRE = 1 };

    // An index outside the styles uses style 0.
    CTextDataDrawer(
        CDC* pDC, const CTextData* pText, const CETextStyleMgr* pStyles, double fZoom, int nAlignment);
    virtual ~CTextDataDrawer();
    CTextDataDrawer(const CTextDataDrawer&) = delete;
    CTextDataDrawer& operator=(const CTextDataDrawer&) = delete;

    // The width of the line's first min(nCount, length) characters.
    virtual int GetColumnX(int nLine, int nCount);
    // The line at (x, y) with the drawer's alignment.
    virtual void DrawLine(int nLine, int x, int y);
    // The character position under a point relative to the text's origin: column -1 left of the
    // text, the line's length right of it; the line is not clamped.
    virtual void HitTest(int x, int y, int& nColumn, int& nLine);

    // Every line from y down, and the style's frame.
    void Draw(int x, int y);
    // -(line count x L): the block's height.
    int GetHeight() const;
    int GetLineWidth(int nLine);
    int GetMaxLineWidth();
    int GetLineExtent(int nLine);
    int GetMaxLineExtent();
    // Fills the bands of a character range with the context's pen and brush.
    void DrawSelection(
        CDC* pDC, int x, int y, int nStartColumn, int nStartLine, int nEndColumn, int nEndLine);
    // Two XOR lines, black when visible.
    void DrawCaret(int x, int y, int nColumn, int nLine, bool bVisible);

    int GetLinePitch() const { return m_font.lfHeight; }
    int GetLineCount() const;
    std::u32string GetLine(int nLine) const;
    const CFont* GetFont() const { return m_pFont.get(); }

private:
    // Keeps the drawer's font selected while alive; nested guards select it once.
    class CFontSelection;
    void SelectFont();
    void ReleaseFont();
    int LineWidthOf(const std::u32string& line);
    void FillBand(CDC* pDC, int x, int y, int nLine, int nFromColumn, int nToColumn);

    const CTextData* m_pText;
    CDC* m_pDC;
    LOGFONT m_font;
    double m_fZoom;
    int m_nAlignment;
    long m_nFrame;
    std::unique_ptr<CFont> m_pFont;
    CFont* m_pPreviousFont = nullptr;
    int m_nSelectionDepth = 0;
};

} // namespace qm
