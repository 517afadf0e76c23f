// CTextEditor: edits a multi-line text in place on the score page (a text being changed, a new
// text or a lyric syllable). It owns a copy of the content, a caret (column, line), a selection
// between an anchor and an end position, and an edit rectangle in view pixels whose top-left is
// where the text is drawn. The score context creates it, forwards mouse, key, character and
// clipboard requests while it is open, and writes the content back when editing ends. The caret
// blinks through the view's caret timer. GUI thread only.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/rect.h"
#include "score/symbols/textdata.h"

#include <chrono>
#include <memory>
#include <string>

namespace qm {

class CDC;
class CETextStyleMgr;
class CTextDataDrawer;
class IScoreContextView;

class CTextEditor
{
public:
    // The view timer that repaints for the caret, and its period.
    static constexpr UINT_PTR CARET_TIMER = 3;
    static constexpr UINT CARET_PERIOD_MS = 500;
    // The lyric text style: its rectangle stays centred on the anchor.
    static constexpr int LYRIC_STYLE = 1;
    using Clock = std::chrono::steady_clock;

    // Opens at the view point with one empty line in style 0, the caret and selection at the
    // start, and starts the caret timer. The styles and the view are borrowed; both may be null.
    CTextEditor(
        int x, int y, double fZoom, IScoreContextView* pView, const CETextStyleMgr* pStyles = nullptr);
    // Stops the caret timer.
    virtual ~CTextEditor();
    CTextEditor(const CTextEditor&) = delete;
    CTextEditor& operator=(const CTextEditor&) = delete;

    virtual int NextColumn() { return ++m_nCaretColumn; }
    virtual int PrevColumn() { return --m_nCaretColumn; }
    // The line into 0 .. line count - 1, then the column into 0 .. the line's length.
    virtual void ClampCaret();
    // The column a vertical move keeps: the same, so that passing a short line loses nothing.
    virtual int ColumnOnLine(int nColumn, int /*nOldLine*/, int /*nNewLine*/) { return nColumn; }
    // Without a selection (or forced) the character before the caret goes, or at a line start
    // the line joins the previous one; with a selection the selection goes.
    virtual void Backspace(bool bForced);
    virtual std::unique_ptr<CTextDataDrawer> CreateDrawer(
        CDC* pDC, const CTextData* pText, const CETextStyleMgr* pStyles, double fZoom, int nAlignment);

    // --- Content -------------------------------------------------------------------------------
    // Replaces the content (lines and style); the caret is clamped.
    void SetText(const CTextData& text);
    const CTextData& GetText() const { return m_text; }
    // Selects the whole text with the caret at its end.
    void SelectAll();
    bool IsModified() const { return m_bModified; }
    void SetModified() { m_bModified = true; }
    int GetSeparator() const { return m_nSeparator; }
    void SetSeparator(int nSeparator) { m_nSeparator = nSeparator; }

    // --- Geometry ------------------------------------------------------------------------------
    CPoint GetAnchor() const { return m_anchor; }
    const CRect& GetEditRect() const { return m_editRect; }
    void SetRectFrozen(bool bFrozen) { m_bRectFrozen = bFrozen; }
    double GetZoom() const { return m_fZoom; }

    // --- Caret and selection -------------------------------------------------------------------
    int GetCaretColumn() const { return m_nCaretColumn; }
    int GetCaretLine() const { return m_nCaretLine; }
    void SetCaret(int nColumn, int nLine);
    bool HasSelection() const;
    bool IsCaretAtStart() const { return m_nCaretLine == 0 && m_nCaretColumn == 0; }
    bool IsCaretAtEnd() const;
    // Whether the caret shows at the moment: for the first period after the blink reference, then
    // every other period.
    bool IsCaretShown(Clock::time_point now) const;

    // --- Requests ------------------------------------------------------------------------------
    // The selection in the selection colour, the text at the rectangle's top-left and, with the
    // caret flag, the caret while it shows. The rectangle follows the text unless frozen.
    void Draw(CDC* pDC, bool bCaret);
    // False outside the edit rectangle. Inside, the caret goes to the character under the point;
    // a new selection starts there, else the selection's end follows it.
    bool OnLButtonDown(const CPoint& point, bool bNewSelection);
    // With the left button (flag 1) inside the rectangle the selection's end follows the point.
    void OnMouseMove(const CPoint& point, UINT nFlags);
    // Editing and caret keys (virtual key codes); always handled.
    bool OnKeyDown(UINT nKey, bool bShift);
    // Inserts the character in place of the selection; control characters are refused (false)
    // unless allowed.
    bool OnChar(char32_t ch, bool bAllowControl = false);
    void Copy();
    void Cut();
    // Line feeds start new lines; other control characters (carriage returns too) are dropped.
    void Paste();
    // The selection as UTF-8, its lines joined by "\r\n".
    CString GetSelectedText() const;

    void DeleteSelection();
    void DeleteForward();
    void NewLine();
    void CaretUp();
    void CaretDown();
    void CaretToFirstLine();
    void CaretToLastLine();

private:
    struct TPosition
    {
        int nColumn;
        int nLine;
    };
    // The selection's earlier and later ends.
    void NormalisedSelection(TPosition& start, TPosition& end) const;
    void ClearSelection();
    void InsertAtCaret(char32_t ch);
    // The caret, and the selection's end, to the character under the view point.
    void CaretToPoint(const CPoint& point);
    void RestartBlink();
    CDC* BorrowDC();
    void ReturnDC(CDC* pDC);

    Clock::time_point m_blinkReference;
    bool m_bModified = false;
    CPoint m_anchor;
    CRect m_editRect;
    CTextData m_text;
    const CETextStyleMgr* m_pStyles;
    int m_nCaretColumn = 0;
    int m_nCaretLine = 0;
    int m_nSelAnchorColumn = 0;
    int m_nSelEndColumn = 0;
    int m_nSelAnchorLine = 0;
    int m_nSelEndLine = 0;
    double m_fZoom;
    IScoreContextView* m_pView;
    bool m_bRectFrozen = false;
    int m_nSeparator = 0;
};

} // namespace qm
