// The in-place text editor: its editing steps, caret moves and selection, the clipboard, the
// caret timer and the rectangle that follows the text.
#include "scoreview/texteditor.h"

#include "framework/gdi/dc.h"
#include "framework/io/clipboard.h"
#include "framework/winapi/keycodes.h"
#include "scoreview/scorecontextview.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qm {
namespace {

// A view that records its timers and lends a context over an image.
class CEditorTestView : public IScoreContextView
{
public:
    CEditorTestView()
        : image(400, 300, QImage::Format_ARGB32_Premultiplied)
    {
        // A QImage made from a size alone holds undefined pixels, so it is filled before anything
        // draws on it.
        image.fill(Qt::white);
    }
    CDC* GetClippedDC() override
    {
        // The painter comes first because the context borrows it by raw pointer. A QImage takes
        // one active painter at a time, so each lent context must be released before the next is
        // asked for.
        pPainter = std::make_unique<QPainter>(&image);
        pDC = std::make_unique<CLentPainterDC>(pPainter.get());
        return pDC.get();
    }
    void ReleaseClippedDC(CDC*) override
    {
        // Reverse order of the lending: the context goes while the painter it points to still
        // exists.
        pDC.reset();
        pPainter.reset();
    }
    void InvalidateView() override { }
    void ScrollTo(const CPoint&, int, bool) override { }
    void RefreshToolState(bool) override { }
    bool IsPrinting() const override { return false; }
    bool ShowsPageImages() const override { return false; }
    // Setting an id again overwrites its interval and killing it erases the entry, so the map
    // holds just the timers now running.
    void SetViewTimer(UINT_PTR nId, UINT nMilliseconds) override { timers[nId] = nMilliseconds; }
    void KillViewTimer(UINT_PTR nId) override { timers.erase(nId); }

    QImage image;
    std::unique_ptr<QPainter> pPainter;
    std::unique_ptr<CLentPainterDC> pDC;
    std::map<UINT_PTR, UINT> timers;
};

// Builds a text from its lines: the first goes in through the constructor and the rest are
// appended. An empty list gives a text made from an empty string.
CTextData EditorLines(const std::vector<std::u32string>& lines, int nStyle = 0)
{
    CTextData text(lines.empty() ? std::u32string() : lines.front(), nStyle);
    for (std::size_t i = 1; i < lines.size(); ++i)
        text.AppendLine(lines[i]);
    return text;
}

struct TEditorCase
{
    const char* lpszName;
    std::vector<std::u32string> before;
    // Runs between SetText and the final checks. A failed ASSERT inside it leaves only this
    // function, so the comparisons in the loop still run.
    std::function<void(CTextEditor&)> edit;
    std::vector<std::u32string> after;
    int nCaretColumn;
    int nCaretLine;
};

TEST(TextEditor, EditingStepsLeaveTheExpectedLinesAndCaret)
{
    const std::vector<TEditorCase> cases = {
        { "backspace at the very start", { U"abc", U"def" },
            [](CTextEditor& e) {
                // There is no line above to join and no character to the left, so text and caret
                // must both stay.
                e.SetCaret(0, 0);
                e.OnKeyDown(VK_BACK, false);
            },
            { U"abc", U"def" }, 0, 0 },
        { "a selection across lines replaced by a typed character", { U"wxyz", U"abcdef" },
            [](CTextEditor& e) {
                e.SetCaret(3, 1);
                e.OnKeyDown(VK_UP, true);
                e.OnKeyDown(VK_LEFT, true);
                e.OnKeyDown(VK_LEFT, true);
                ASSERT_TRUE(e.HasSelection());
                EXPECT_TRUE(e.OnChar(U'Q'));
            },
            { U"wQdef" }, 2, 0 },
        { "backspace at a line start joins it to the line above", { U"ab", U"cd" },
            [](CTextEditor& e) {
                // The caret lands at the seam, column 2, which is the old length of the upper
                // line.
                e.SetCaret(0, 1);
                e.OnKeyDown(VK_BACK, false);
            },
            { U"abcd" }, 2, 0 },
        { "delete at a line end joins the next line", { U"ab", U"cd" },
            [](CTextEditor& e) {
                // The same join from the other side: the caret is already at the seam and does not
                // move.
                e.SetCaret(2, 0);
                e.OnKeyDown(VK_DELETE, false);
            },
            { U"abcd" }, 2, 0 },
        { "return splits the line at the caret", { U"abcd" },
            [](CTextEditor& e) {
                e.SetCaret(1, 0);
                e.OnKeyDown(VK_RETURN, false);
            },
            { U"a", U"bcd" }, 0, 1 },
        { "right at a line end goes to the next line, left back", { U"ab", U"cd" },
            [](CTextEditor& e) {
                e.SetCaret(2, 0);
                e.OnKeyDown(VK_RIGHT, false);
                EXPECT_EQ(e.GetCaretLine(), 1);
                e.OnKeyDown(VK_LEFT, false);
                e.OnKeyDown(VK_LEFT, false);
            },
            { U"ab", U"cd" }, 1, 0 },
        { "control characters are refused", { U"ab" },
            [](CTextEditor& e) {
                e.SetCaret(1, 0);
                // A refused character returns false and inserts nothing; the accepted one moves
                // the caret from 1 to 2.
                EXPECT_FALSE(e.OnChar(U'\r'));
                EXPECT_FALSE(e.OnChar(127));
                EXPECT_TRUE(e.OnChar(U'\u00e9'));
            },
            { U"a\u00e9b" }, 2, 0 },
        { "typing after moving down past a short line inserts at its end", { U"abcdefghijkl", U"abcd" },
            [](CTextEditor& e) {
                // Column 10 does not exist on the four-character line below, so the character goes
                // in at column 4 and the caret ends at 5.
                e.SetCaret(10, 0);
                e.OnKeyDown(VK_DOWN, false);
                e.OnChar(U'!');
            },
            { U"abcdefghijkl", U"abcd!" }, 5, 1 },
    };
    for (const TEditorCase& c : cases) {
        SCOPED_TRACE(c.lpszName);
        // The null view is deliberate: the editing steps have to work without a view to draw on or
        // to run a timer.
        CTextEditor editor(10, 10, 100.0, nullptr);
        editor.SetText(EditorLines(c.before));
        c.edit(editor);
        EXPECT_EQ(editor.GetText().GetLines(), c.after);
        EXPECT_EQ(editor.GetCaretColumn(), c.nCaretColumn);
        EXPECT_EQ(editor.GetCaretLine(), c.nCaretLine);
        // One-sided on purpose: a changed text must be flagged as modified, while an unchanged one
        // may be flagged too, as backspace at the very start does.
        EXPECT_TRUE(editor.IsModified() || c.before == c.after);
    }
}

TEST(TextEditor, BackspaceAtTheStartOnlySetsModified)
{
    CTextEditor editor(0, 0, 100.0, nullptr);
    editor.SetText(EditorLines({ U"abc" }));
    // SetText itself must not count as an edit, or the check after the key would prove nothing.
    ASSERT_FALSE(editor.IsModified());
    editor.OnKeyDown(VK_BACK, false);
    EXPECT_TRUE(editor.IsModified());
    EXPECT_EQ(editor.GetText().GetLines(), std::vector<std::u32string>({ U"abc" }));
}

TEST(TextEditor, VerticalMovesKeepTheColumnAcrossAShortLine)
{
    CTextEditor editor(0, 0, 100.0, nullptr);
    editor.SetText(EditorLines({ U"abcdefghijkl", U"abcd", U"abcdefghijkl" }));
    editor.SetCaret(10, 0);
    editor.OnKeyDown(VK_DOWN, false);
    EXPECT_EQ(editor.GetCaretLine(), 1);
    editor.OnKeyDown(VK_DOWN, false);
    EXPECT_EQ(editor.GetCaretLine(), 2);
    EXPECT_EQ(editor.GetCaretColumn(), 10);
    editor.OnKeyDown(VK_PRIOR, false);
    EXPECT_EQ(editor.GetCaretLine(), 0);
    EXPECT_EQ(editor.GetCaretColumn(), 10);
}

TEST(TextEditor, ShiftMovesSelectAndPlainMovesDeselect)
{
    CTextEditor editor(0, 0, 100.0, nullptr);
    editor.SetText(EditorLines({ U"abcdef" }));
    editor.SetCaret(2, 0);
    ASSERT_FALSE(editor.HasSelection());
    // The anchor stays at column 2 for both Shift moves: Right selects "c" and End stretches the
    // same selection to "cdef".
    editor.OnKeyDown(VK_RIGHT, true);
    EXPECT_TRUE(editor.HasSelection());
    EXPECT_EQ(editor.GetSelectedText(), CString("c"));
    editor.OnKeyDown(VK_END, true);
    EXPECT_EQ(editor.GetSelectedText(), CString("cdef"));
    // A key the editor does not handle leaves the selection alone.
    EXPECT_TRUE(editor.OnKeyDown(VK_F1, false));
    EXPECT_EQ(editor.GetSelectedText(), CString("cdef"));
    editor.OnKeyDown(VK_HOME, false);
    EXPECT_FALSE(editor.HasSelection());
    EXPECT_EQ(editor.GetCaretColumn(), 0);

    // Page down goes to the last line and keeps the column; Shift extends over the lines.
    CTextEditor lines(0, 0, 100.0, nullptr);
    lines.SetText(EditorLines({ U"one", U"two", U"three" }));
    lines.SetCaret(2, 0);
    // From column 2 of "one" to column 2 of "three": the selection takes "e", the whole middle
    // line and "th", joined by CR LF.
    lines.OnKeyDown(VK_NEXT, true);
    EXPECT_EQ(lines.GetCaretLine(), 2);
    EXPECT_EQ(lines.GetCaretColumn(), 2);
    EXPECT_EQ(lines.GetSelectedText(), CString("e\r\ntwo\r\nth"));
}

TEST(TextEditor, ClipboardJoinsLinesWithCrLfAndPastesThemApart)
{
    CTextEditor editor(0, 0, 100.0, nullptr);
    editor.SetText(EditorLines({ U"first line", U"second" }));
    // Down goes from column 6 to the end of "second" and Left steps back to 5, so the selection
    // runs from "line" to "secon".
    editor.SetCaret(6, 0);
    editor.OnKeyDown(VK_DOWN, true);
    editor.OnKeyDown(VK_LEFT, true);
    EXPECT_EQ(editor.GetSelectedText(), CString("line\r\nsecon"));
    editor.Copy();
    EXPECT_EQ(GetClipboardText(), CString("line\r\nsecon"));

    ASSERT_TRUE(SetClipboardText("one\r\ntwo\r\n\u00fcber"));
    // This editor is never given a text. The paste must yield exactly the three lines, with no
    // empty one left in front or behind.
    CTextEditor pasted(0, 0, 100.0, nullptr);
    pasted.Paste();
    EXPECT_TRUE(pasted.IsModified());
    EXPECT_EQ(pasted.GetText().GetLines(), std::vector<std::u32string>({ U"one", U"two", U"\u00fcber" }));

    // Cut leaves the rest; a paste over a selection replaces it.
    CTextEditor cut(0, 0, 100.0, nullptr);
    cut.SetText(EditorLines({ U"abcdef" }));
    cut.SetCaret(1, 0);
    cut.OnKeyDown(VK_RIGHT, true);
    cut.OnKeyDown(VK_RIGHT, true);
    cut.Cut();
    EXPECT_EQ(cut.GetText().GetLines(), std::vector<std::u32string>({ U"adef" }));
    EXPECT_EQ(GetClipboardText(), CString("bc"));
    // After the cut the caret is at column 1 of "adef", so Shift+End selects "def" and the paste
    // puts "bc" in its place. Pasting leaves the clipboard as it was, which the last check of this
    // test relies on.
    cut.OnKeyDown(VK_END, true);
    cut.Paste();
    EXPECT_EQ(cut.GetText().GetLines(), std::vector<std::u32string>({ U"abc" }));

    // Cut with nothing selected still counts as an edit, and changes neither text nor clipboard.
    CTextEditor unselected(0, 0, 100.0, nullptr);
    unselected.SetText(EditorLines({ U"tempo" }));
    unselected.SetCaret(2, 0);
    ASSERT_FALSE(unselected.IsModified());
    unselected.Cut();
    EXPECT_TRUE(unselected.IsModified());
    EXPECT_EQ(unselected.GetText().GetLines(), std::vector<std::u32string>({ U"tempo" }));
    EXPECT_EQ(GetClipboardText(), CString("bc"));
}

TEST(TextEditor, CaretTimerRunsWhileOpenAndEveryKeyShowsTheCaret)
{
    // The view is declared outside the inner block so that it outlives the editor, whose
    // destructor has to kill the timer there.
    CEditorTestView view;
    {
        CTextEditor editor(0, 0, 100.0, &view);
        ASSERT_EQ(view.timers.count(CTextEditor::CARET_TIMER), 1u);
        EXPECT_EQ(view.timers[CTextEditor::CARET_TIMER], 500u);
        editor.OnKeyDown(VK_HOME, false);
        // Time is passed in, so nothing sleeps. With half periods of 500 ms, 600 falls in the
        // hidden second one and 1100 in the shown third. Both hold as long as less than 400 ms
        // pass between the key and this reading.
        const auto now = CTextEditor::Clock::now();
        EXPECT_TRUE(editor.IsCaretShown(now));
        EXPECT_FALSE(editor.IsCaretShown(now + std::chrono::milliseconds(600)));
        EXPECT_TRUE(editor.IsCaretShown(now + std::chrono::milliseconds(1100)));
    }
    EXPECT_EQ(view.timers.count(CTextEditor::CARET_TIMER), 0u);
}

TEST(TextEditor, RectangleFollowsTheTextAndALyricStaysCentred)
{
    CEditorTestView view;
    CDC* pDC = view.GetClippedDC();
    CTextEditor lyric(200, 50, 100.0, &view);
    lyric.SetText(EditorLines({ U"la" }, CTextEditor::LYRIC_STYLE));
    // The rectangle is read after each Draw, once the text has been measured with a real context.
    lyric.Draw(pDC, true);
    const CRect shortRect = lyric.GetEditRect();
    // With the caret behind "la" the typed letters make "lamentation", a clearly wider text around
    // the same centre.
    lyric.SetCaret(2, 0);
    for (const char32_t ch : std::u32string(U"mentation"))
        lyric.OnChar(ch);
    lyric.Draw(pDC, true);
    const CRect longRect = lyric.GetEditRect();
    EXPECT_GT(longRect.Width(), shortRect.Width() + 20);
    // The right edge is expected to lie 5 further out than the text, so that is taken off before
    // the middle is compared. For example, edges 180 and 225 give (180 + 225 - 5) / 2 = 200.
    for (const CRect& r : { shortRect, longRect })
        EXPECT_NEAR((r.left + r.right - 5) / 2.0, 200.0, 1.0);
    EXPECT_GT(longRect.Height(), 0);

    // Another style keeps its left edge; a click in the text moves the caret.
    CTextEditor text(30, 40, 100.0, &view);
    text.SetText(EditorLines({ U"abcdefgh" }));
    text.Draw(pDC, false);
    EXPECT_EQ(text.GetEditRect().left, 30);
    // The lent context goes back before the mouse calls, so that a handler asking the view for one
    // would not open a second painter on the image.
    view.ReleaseClippedDC(pDC);
    const CRect r = text.GetEditRect();
    // A point to the right of the rectangle is not the editor's, and the false result tells the
    // caller so.
    EXPECT_FALSE(text.OnLButtonDown(CPoint(r.right + 10, r.top + 1), true));
    ASSERT_TRUE(text.OnLButtonDown(CPoint(r.left + 1, r.top + r.Height() / 2), true));
    EXPECT_EQ(text.GetCaretColumn(), 0);
    text.OnMouseMove(CPoint(r.right - 6, r.top + r.Height() / 2), 1);
    // The text has eight characters. Columns 7 and 8 are both accepted because the exact hit
    // depends on the font's widths.
    EXPECT_GE(text.GetCaretColumn(), 7);
    EXPECT_TRUE(text.HasSelection());
    // A new click starts a new selection; a click that extends keeps its anchor.
    ASSERT_TRUE(text.OnLButtonDown(CPoint(r.right - 6, r.top + r.Height() / 2), true));
    EXPECT_FALSE(text.HasSelection());
    // The anchor is the previous click near the right edge, so extending to column 0 selects at
    // least seven characters.
    ASSERT_TRUE(text.OnLButtonDown(CPoint(r.left + 1, r.top + r.Height() / 2), false));
    EXPECT_EQ(text.GetCaretColumn(), 0);
    EXPECT_GE(text.GetSelectedText().GetLength(), 7);
}

} // namespace
} // namespace qm
