/*
 * Edits a multi-line text in place: keys, characters, mouse points and clipboard text all end up
 * as changes to one line-based text, a caret and a selection. Removing a selection is repeated
 * Backspace, and pasting is repeated insertion, so the virtual column steps apply there too.
 * Vertical moves may leave the caret column beyond a short line's end; Backspace, InsertAtCaret
 * and the left and right keys cut it back before using it. Draw also fits the edit rectangle to
 * the text, and the mouse handlers test and measure points against the rectangle as the last Draw
 * left it.
 */
#include "scoreview/texteditor.h"

#include "framework/gdi/brush.h"
#include "framework/gdi/dc.h"
#include "framework/gdi/pen.h"
#include "framework/io/clipboard.h"
#include "framework/winapi/keycodes.h"
#include "layout/textdatadrawer.h"
#include "scoreview/scorecontextview.h"

#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <optional>

namespace qm {

namespace {

// All three channels are equal, so the byte order of COLORREF makes no difference.
constexpr COLORREF kTextEditorSelectionColour = 0xAAAAAA;
// Width and height of the edit rectangle until the first Draw fits it to the text.
constexpr int kTextEditorInitialSize = 100;
constexpr int kTextEditorRightPadding = 5;

// One element per code point, so a caret column counts code points and not bytes: a two-byte "é"
// takes one column.
std::u32string TextEditorFromUtf8(const char* lpszText)
{
    const QVector<uint> ucs4 = QString::fromUtf8(lpszText).toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

CString TextEditorToUtf8(const std::u32string& text)
{
    const QString string = QString::fromUcs4(text.data(), int(text.size()));
    return CString(string.toUtf8().constData());
}

// A device context for measuring when the view has none to lend: the fonts' metrics are the
// same on any raster surface.
class CMeasuringDC
{
public:
    CMeasuringDC()
        : m_image(1, 1, QImage::Format_ARGB32_Premultiplied)
        , m_painter(&m_image)
        , m_dc(&m_painter)
    {
    }
    CDC* Get() { return &m_dc; }

private:
    // The order of these members matters: the painter needs the image and the device context needs
    // the painter, and destruction in reverse order ends the painter before its image goes.
    QImage m_image;
    QPainter m_painter;
    CLentPainterDC m_dc;
};

} // namespace

CTextEditor::CTextEditor(int x, int y, double fZoom, IScoreContextView* pView, const CETextStyleMgr* pStyles)
    : m_blinkReference(Clock::now())
    , m_anchor(x, y)
    , m_editRect(x, y, x + kTextEditorInitialSize, y + kTextEditorInitialSize)
    , m_pStyles(pStyles)
    , m_fZoom(fZoom)
    , m_pView(pView)
{
    // The editor keeps the bare view pointer and uses it again in its destructor, so the view must
    // outlive the editor.
    if (m_pView)
        m_pView->SetViewTimer(CARET_TIMER, CARET_PERIOD_MS);
}

CTextEditor::~CTextEditor()
{
    if (m_pView)
        m_pView->KillViewTimer(CARET_TIMER);
}

void CTextEditor::ClampCaret()
{
    // The line goes first, because the column's range depends on the line it ends up on. The inner
    // max keeps the range valid for a text without lines.
    m_nCaretLine = std::clamp(m_nCaretLine, 0, std::max(0, m_text.GetLineCount() - 1));
    m_nCaretColumn = std::clamp(m_nCaretColumn, 0, int(m_text.GetLine(m_nCaretLine).size()));
}

void CTextEditor::Backspace(bool bForced)
{
    m_bModified = true;
    if (bForced || !HasSelection()) {
        // A column left beyond a short line by a vertical move stands for the line's end.
        m_nCaretColumn = std::min(m_nCaretColumn, int(m_text.GetLine(m_nCaretLine).size()));
        if (m_nCaretColumn > 0) {
            // PrevColumn moves the caret and returns the new column, which is exactly the index of
            // the character to erase.
            m_text.EraseChar(PrevColumn(), m_nCaretLine);
        } else if (m_nCaretLine > 0) {
            --m_nCaretLine;
            // The previous line's length is read before the join, so the caret stays at the seam:
            // "ab" and "cd" become "abcd" with the caret at column 2.
            m_nCaretColumn = int(m_text.GetLine(m_nCaretLine).size());
            m_text.JoinLines(m_nCaretLine);
        }
    } else {
        DeleteSelection();
    }
    ClampCaret();
}

std::unique_ptr<CTextDataDrawer> CTextEditor::CreateDrawer(
    CDC* pDC, const CTextData* pText, const CETextStyleMgr* pStyles, double fZoom, int nAlignment)
{
    // Draw and CaretToPoint both get their drawer here, so an override changes painting and hit
    // testing together.
    return std::make_unique<CTextDataDrawer>(pDC, pText, pStyles, fZoom, nAlignment);
}

void CTextEditor::SetText(const CTextData& text)
{
    // The selection is left as it was; only the caret is fitted to the new content. An empty text
    // gets one line so that the caret has a line to stand on.
    m_text = text;
    if (m_text.GetLineCount() == 0)
        m_text.AppendLine(std::u32string());
    ClampCaret();
}

void CTextEditor::SelectAll()
{
    const int nLast = std::max(0, m_text.GetLineCount() - 1);
    m_nSelAnchorColumn = 0;
    m_nSelAnchorLine = 0;
    m_nCaretLine = nLast;
    m_nCaretColumn = int(m_text.GetLine(nLast).size());
    m_nSelEndColumn = m_nCaretColumn;
    m_nSelEndLine = m_nCaretLine;
}

void CTextEditor::SetCaret(int nColumn, int nLine)
{
    m_nCaretColumn = nColumn;
    m_nCaretLine = nLine;
    // Out-of-range values are accepted: with (99, 99) on a short text the caret lands at the end
    // of the last line.
    ClampCaret();
}

bool CTextEditor::HasSelection() const
{
    return m_nSelAnchorColumn != m_nSelEndColumn || m_nSelAnchorLine != m_nSelEndLine;
}

bool CTextEditor::IsCaretAtEnd() const
{
    const int nLast = std::max(0, m_text.GetLineCount() - 1);
    // The comparison is >= because a vertical move can leave the column beyond the line's end.
    return m_nCaretLine == nLast && m_nCaretColumn >= int(m_text.GetLine(nLast).size());
}

bool CTextEditor::IsCaretShown(Clock::time_point now) const
{
    // Whole periods since the reference, rounded down: 0 to 499 ms gives 0 (shown), 500 to 999 ms
    // gives 1 (hidden), 1000 ms gives 2 (shown).
    const auto periods = (now - m_blinkReference) / std::chrono::milliseconds(CARET_PERIOD_MS);
    return periods % 2 == 0;
}

void CTextEditor::NormalisedSelection(TPosition& start, TPosition& end) const
{
    start = { m_nSelAnchorColumn, m_nSelAnchorLine };
    end = { m_nSelEndColumn, m_nSelEndLine };
    if (end.nLine < start.nLine || (end.nLine == start.nLine && end.nColumn < start.nColumn))
        std::swap(start, end);
    // Columns beyond a line's end stand for its end.
    for (TPosition* pPosition : { &start, &end })
        pPosition->nColumn = std::clamp(pPosition->nColumn, 0, int(m_text.GetLine(pPosition->nLine).size()));
}

void CTextEditor::ClearSelection()
{
    // Equal ends mean no selection, whatever their value; the caret is not touched.
    m_nSelAnchorColumn = m_nSelEndColumn = m_nSelAnchorLine = m_nSelEndLine = 0;
}

void CTextEditor::DeleteSelection()
{
    m_bModified = true;
    TPosition start;
    TPosition end;
    NormalisedSelection(start, end);
    m_nCaretColumn = end.nColumn;
    m_nCaretLine = end.nLine;
    m_nSelAnchorColumn = start.nColumn;
    m_nSelAnchorLine = start.nLine;
    m_nSelEndColumn = m_nCaretColumn;
    m_nSelEndLine = m_nCaretLine;
    while (HasSelection()) {
        const TPosition before { m_nCaretColumn, m_nCaretLine };
        // Forced, since an unforced Backspace would see the selection and call DeleteSelection
        // again without end.
        Backspace(true);
        m_nSelEndColumn = m_nCaretColumn;
        m_nSelEndLine = m_nCaretLine;
        // A selection outside the content cannot be removed further.
        if (before.nColumn == m_nCaretColumn && before.nLine == m_nCaretLine)
            break;
    }
    ClearSelection();
}

void CTextEditor::DeleteForward()
{
    m_bModified = true;
    if (HasSelection()) {
        DeleteSelection();
    } else {
        const int nLength = int(m_text.GetLine(m_nCaretLine).size());
        // The caret stays put: the next character moves up to it, or at a line's end the following
        // line is joined on. At the end of the text nothing is removed, though the text still
        // counts as modified.
        if (m_nCaretColumn < nLength)
            m_text.EraseChar(m_nCaretColumn, m_nCaretLine);
        else if (m_nCaretLine < m_text.GetLineCount() - 1)
            m_text.JoinLines(m_nCaretLine);
    }
    ClampCaret();
}

void CTextEditor::NewLine()
{
    m_bModified = true;
    if (HasSelection())
        DeleteSelection();
    m_text.SplitLine(m_nCaretColumn, m_nCaretLine);
    ++m_nCaretLine;
    m_nCaretColumn = 0;
    ClampCaret();
}

void CTextEditor::CaretUp()
{
    const int nColumn = m_nCaretColumn;
    const int nOldLine = m_nCaretLine--;
    // The clamp is needed for the line; its effect on the column is then overwritten with the kept
    // one. From column 7 through a line of 3 characters the caret still holds 7 and reaches column
    // 7 on a longer line beyond.
    ClampCaret();
    m_nCaretColumn = ColumnOnLine(nColumn, nOldLine, m_nCaretLine);
}

void CTextEditor::CaretDown()
{
    const int nColumn = m_nCaretColumn;
    const int nOldLine = m_nCaretLine++;
    ClampCaret();
    m_nCaretColumn = ColumnOnLine(nColumn, nOldLine, m_nCaretLine);
}

void CTextEditor::CaretToFirstLine()
{
    const int nColumn = m_nCaretColumn;
    const int nOldLine = m_nCaretLine;
    m_nCaretLine = 0;
    ClampCaret();
    m_nCaretColumn = ColumnOnLine(nColumn, nOldLine, m_nCaretLine);
}

void CTextEditor::CaretToLastLine()
{
    const int nColumn = m_nCaretColumn;
    const int nOldLine = m_nCaretLine;
    m_nCaretLine = m_text.GetLineCount() - 1;
    ClampCaret();
    m_nCaretColumn = ColumnOnLine(nColumn, nOldLine, m_nCaretLine);
}

bool CTextEditor::OnKeyDown(UINT nKey, bool bShift)
{
    // The anchor must be set before the key moves the caret, so that the selection starts from the
    // old position.
    if (bShift && !HasSelection()) {
        m_nSelAnchorColumn = m_nSelEndColumn = m_nCaretColumn;
        m_nSelAnchorLine = m_nSelEndLine = m_nCaretLine;
    }
    const int nLength = int(m_text.GetLine(m_nCaretLine).size());
    bool bHandled = true;
    switch (nKey) {
    case VK_BACK:
        Backspace(false);
        break;
    case VK_RETURN:
        NewLine();
        break;
    case VK_PRIOR:
        CaretToFirstLine();
        break;
    case VK_NEXT:
        CaretToLastLine();
        break;
    case VK_END:
        m_nCaretColumn = nLength;
        break;
    case VK_HOME:
        m_nCaretColumn = 0;
        break;
    case VK_LEFT:
        m_nCaretColumn = std::min(m_nCaretColumn, nLength);
        if (m_nCaretColumn == 0 && m_nCaretLine > 0) {
            --m_nCaretLine;
            m_nCaretColumn = int(m_text.GetLine(m_nCaretLine).size());
        } else {
            // At the very start of the text this gives column -1, which the clamp turns back into
            // 0.
            PrevColumn();
            ClampCaret();
        }
        break;
    case VK_UP:
        CaretUp();
        break;
    case VK_RIGHT:
        m_nCaretColumn = std::min(m_nCaretColumn, nLength);
        if (m_nCaretColumn == nLength && m_nCaretLine < m_text.GetLineCount() - 1) {
            ++m_nCaretLine;
            m_nCaretColumn = 0;
        } else {
            NextColumn();
            ClampCaret();
        }
        break;
    case VK_DOWN:
        CaretDown();
        break;
    case VK_DELETE:
        DeleteForward();
        break;
    default:
        bHandled = false;
        break;
    }
    if (bShift) {
        m_nSelEndColumn = m_nCaretColumn;
        m_nSelEndLine = m_nCaretLine;
    } else if (bHandled) {
        // Unhandled keys without shift leave the selection alone.
        ClearSelection();
    }
    // Lets the next Draw fit the rectangle to the text again.
    m_bRectFrozen = false;
    RestartBlink();
    return true;
}

bool CTextEditor::OnChar(char32_t ch, bool bAllowControl)
{
    if (!bAllowControl && (ch < 32 || ch == 127))
        return false;
    m_bModified = true;
    if (HasSelection())
        DeleteSelection();
    InsertAtCaret(ch);
    RestartBlink();
    return true;
}

void CTextEditor::InsertAtCaret(char32_t ch)
{
    m_nCaretColumn = std::min(m_nCaretColumn, int(m_text.GetLine(m_nCaretLine).size()));
    m_text.InsertChar(m_nCaretColumn, m_nCaretLine, ch);
    NextColumn();
    ClampCaret();
}

void CTextEditor::Copy()
{
    if (HasSelection())
        SetClipboardText(GetSelectedText());
}

void CTextEditor::Cut()
{
    // A cut counts as an edit even with nothing selected: the clipboard and the text stay as
    // they are.
    const bool bSelection = HasSelection();
    // The text must reach the clipboard before the selection is deleted.
    if (bSelection)
        SetClipboardText(GetSelectedText());
    m_bModified = true;
    if (bSelection)
        DeleteSelection();
}

void CTextEditor::Paste()
{
    m_bModified = true;
    const CString text = GetClipboardText();
    for (const char32_t ch : TextEditorFromUtf8(text)) {
        // A "\r\n" pair makes a single new line, because the carriage return fails the test below.
        if (ch == '\n') {
            NewLine();
        } else if (ch >= 32 && ch != 127) {
            // Only the first accepted character finds a selection to replace. If the clipboard
            // holds nothing insertable, the selection remains.
            if (HasSelection())
                DeleteSelection();
            InsertAtCaret(ch);
        }
    }
}

CString CTextEditor::GetSelectedText() const
{
    TPosition start;
    TPosition end;
    NormalisedSelection(start, end);
    const std::u32string first = m_text.GetLine(start.nLine);
    if (start.nLine == end.nLine)
        return TextEditorToUtf8(
            first.substr(std::size_t(start.nColumn), std::size_t(end.nColumn - start.nColumn)));
    // Selecting from column 1 of "abc" over "de" to column 2 of "fgh" yields "bc\r\nde\r\nfg".
    std::u32string text = first.substr(std::size_t(start.nColumn)) + U"\r\n";
    for (int i = start.nLine + 1; i < end.nLine; ++i)
        text += m_text.GetLine(i) + U"\r\n";
    text += m_text.GetLine(end.nLine).substr(0, std::size_t(end.nColumn));
    return TextEditorToUtf8(text);
}

void CTextEditor::Draw(CDC* pDC, bool bCaret)
{
    if (!pDC)
        return;
    std::unique_ptr<CTextDataDrawer> pDrawer
        = CreateDrawer(pDC, &m_text, m_pStyles, m_fZoom, CTextDataDrawer::ALIGN_LEFT);
    if (!m_bRectFrozen) {
        const int w = pDrawer->GetMaxLineExtent();
        // Centring ignores the right padding: with the anchor at 200 and a width of 61, left is
        // 170 and right is 236.
        if (m_text.GetStyle() == LYRIC_STYLE)
            m_editRect.left = m_anchor.x - w / 2;
        m_editRect.right = m_editRect.left + w + kTextEditorRightPadding;
        m_editRect.bottom = m_editRect.top + pDrawer->GetHeight();
    }
    const int x = m_editRect.left;
    const int y = m_editRect.top;
    if (HasSelection()) {
        TPosition start;
        TPosition end;
        NormalisedSelection(start, end);
        CPen pen;
        pen.CreatePen(PS_SOLID, 0, kTextEditorSelectionColour);
        CBrush brush(kTextEditorSelectionColour);
        CPen* pOldPen = pDC->SelectObject(&pen);
        CBrush* pOldBrush = pDC->SelectObject(&brush);
        // Painted before the text so that the characters stay visible on top of it.
        pDrawer->DrawSelection(pDC, x, y, start.nColumn, start.nLine, end.nColumn, end.nLine);
        // The old objects go back before the local pen and brush are destroyed, so the context is
        // never left with a dead object selected.
        pDC->SelectObject(pOldBrush);
        pDC->SelectObject(pOldPen);
    }
    pDrawer->Draw(x, y);
    if (bCaret && IsCaretShown(Clock::now()))
        pDrawer->DrawCaret(x, y, m_nCaretColumn, m_nCaretLine, true);
}

CDC* CTextEditor::BorrowDC()
{
    return m_pView ? m_pView->GetClippedDC() : nullptr;
}

void CTextEditor::ReturnDC(CDC* pDC)
{
    if (m_pView && pDC)
        m_pView->ReleaseClippedDC(pDC);
}

void CTextEditor::CaretToPoint(const CPoint& point)
{
    CDC* pBorrowed = BorrowDC();
    std::optional<CMeasuringDC> measuring;
    if (!pBorrowed)
        measuring.emplace();
    {
        // The enclosing block destroys the drawer before its device context is returned to the
        // view.
        std::unique_ptr<CTextDataDrawer> pDrawer = CreateDrawer(pBorrowed ? pBorrowed : measuring->Get(),
            &m_text, m_pStyles, m_fZoom, CTextDataDrawer::ALIGN_LEFT);
        // The point is made relative to the text's origin: (130, 45) with the rectangle at (100,
        // 40) becomes (30, 5).
        pDrawer->HitTest(point.x - m_editRect.left, point.y - m_editRect.top, m_nCaretColumn, m_nCaretLine);
    }
    ReturnDC(pBorrowed);
    ClampCaret();
    m_nSelEndColumn = m_nCaretColumn;
    m_nSelEndLine = m_nCaretLine;
}

bool CTextEditor::OnLButtonDown(const CPoint& point, bool bNewSelection)
{
    if (!m_editRect.PtInRect(point))
        return false;
    CaretToPoint(point);
    if (bNewSelection) {
        // CaretToPoint has already moved the selection's end here, so the new selection starts
        // empty. Without the flag the old anchor stays and the selection stretches to the point.
        m_nSelAnchorColumn = m_nCaretColumn;
        m_nSelAnchorLine = m_nCaretLine;
    }
    return true;
}

void CTextEditor::OnMouseMove(const CPoint& point, UINT nFlags)
{
    if ((nFlags & 1) && m_editRect.PtInRect(point))
        CaretToPoint(point);
}

void CTextEditor::RestartBlink()
{
    // Restarting the count shows the caret at once, so it remains visible while keys follow each
    // other within one period.
    m_blinkReference = Clock::now();
    if (m_pView)
        m_pView->SetViewTimer(CARET_TIMER, CARET_PERIOD_MS);
}

} // namespace qm
