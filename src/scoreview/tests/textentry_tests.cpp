// Key, text, lyric and fret entry of the score context: each path through its key and
// character handlers, the commit of the in-place editor and the undo steps they leave.
#include "scoreview/scorecontext.h"

#include "dialogs/formatscoredlg.h"
#include "editing/operation.h"
#include "framework/gdi/dc.h"
#include "framework/io/clipboard.h"
#include "framework/progress/progressinterface.h"
#include "framework/winapi/keycodes.h"
#include "layout/drawnobject.h"
#include "layout/palettemode.h"
#include "layout/zavpage.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
#include "modalcloser.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/measureeditfixtures.h"
#include "score/symbols/dynasymbolchunk.h"
#include "score/symbols/octavelinechunk.h"
#include "score/symbols/palettemodes.h"
#include "score/symbols/tabulaturestemchunk.h"
#include "score/symbols/temposymbolchunk.h"
#include "score/symbols/textchunk.h"
#include "scoreview/palettemanager.h"
#include "scoreview/scorecontextview.h"
#include "scoreview/texteditor.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qm {
namespace {

// Stands in for the window of the score context: it lends a drawing context, records timers,
// counts the update and repaint requests and runs layout tasks in the caller's thread, so a test
// can read the effects right after a call.
class CEntryTestView : public IScoreContextView
{
public:
    // The image is left unfilled, as no test here reads its pixels; it only gives the painter a
    // surface.
    CEntryTestView()
        : image(2000, 1500, QImage::Format_ARGB32_Premultiplied)
    {
    }
    CDC* GetClippedDC() override
    {
        // The context points to the painter, so the painter is made first and released last. One
        // lending has to end before the next begins.
        pPainter = std::make_unique<QPainter>(&image);
        pDC = std::make_unique<CLentPainterDC>(pPainter.get());
        return pDC.get();
    }
    void ReleaseClippedDC(CDC*) override
    {
        pDC.reset();
        pPainter.reset();
    }
    void InvalidateView() override { }
    // The two counters only grow. Tests take the value before a step and compare afterwards
    // instead of expecting a fixed number.
    void UpdateAllViews() override { ++nAllViewUpdates; }
    void RepaintViews() override { ++nRepaints; }
    void ScrollTo(const CPoint&, int, bool) override { }
    void RefreshToolState(bool) override { }
    bool IsPrinting() const override { return false; }
    bool ShowsPageImages() const override { return false; }
    void SetViewTimer(UINT_PTR nId, UINT nMilliseconds) override { timers[nId] = nMilliseconds; }
    void KillViewTimer(UINT_PTR nId) override { timers.erase(nId); }
    // The task runs at once; its progress text is kept.
    bool RunLayoutTask(const std::function<bool(CProgressInterface&)>& task) override
    {
        CProgressInterface progress;
        const bool bResult = task(progress);
        // Read after the task has returned, so this is the text the task left last. One entry is
        // added per task, which lets tests count the runs too.
        taskTexts.emplace_back(progress.GetMessageText().GetString());
        return bResult;
    }

    QImage image;
    std::unique_ptr<QPainter> pPainter;
    // Declared after the painter, so it is also destroyed before it if a lending is still open
    // when the view goes.
    std::unique_ptr<CLentPainterDC> pDC;
    std::map<UINT_PTR, UINT> timers;
    std::vector<std::string> taskTexts;
    int nAllViewUpdates = 0;
    int nRepaints = 0;
};

// One staff of four bars with four quarter notes in each of the first two, laid out.
class TextEntryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Silences the qm logging categories during the test; TearDown sets empty rules to lift
        // this again.
        QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
        // The palette mode is shared by the whole process, so it is saved here and put back in
        // TearDown, or the next test would start in the mode of this one.
        m_nSavedMode = GetPaletteModeBits();
        SetPaletteModeBits(PALETTE_MODE_INSERT);
        // Replaces the keyboard state with m_bShift. A pressed key is reported with the high bit
        // set, as GetKeyState does, and short(-128) has it. The function captures this, so
        // TearDown must remove it before the fixture dies.
        CPaletteManager::SetKeyStateFunction(
            [this](int nKey) -> short { return nKey == VK_SHIFT && m_bShift ? short(-128) : short(0); });
        // Quarter notes at 0, 8192, 16384 and 24576 of each bar. In events, 0 to 3 belong to bar 0
        // and 4 to 7 to bar 1; the lyric tests count on this order.
        for (int b = 0; b < 2; ++b)
            for (int i = 0; i < 4; ++i) {
                CVerticalEventChunk* pEvent = f.AddEvent(f.Measure(b), i * 8192);
                f.AddStem(pEvent, 0, 4, { 0x8000 });
                events.push_back(pEvent);
            }
        f.Manager().RelinkAllStaves();
        // The score is laid out before the context is made, since the context is then synchronised
        // to a current staff and the tests look up laid-out objects.
        f.pScore->Reformat(nullptr);
        pContext = std::make_unique<CScoreContext>(f.pScore.get(), &f.recording, &view);
        ASSERT_TRUE(pContext->ForceSync());
    }
    void TearDown() override
    {
        // The context goes first, while the score, the recording and the view it was given are
        // still there.
        pContext.reset();
        CPaletteManager::SetKeyStateFunction({});
        SetPaletteModeBits(m_nSavedMode);
        QLoggingCategory::setFilterRules(QString());
    }
    CScoreContext& Context() { return *pContext; }
    CZAVStaff* LaidOutStaff() { return Context().GetCurrentStaff(); }
    // Searches each staff of each line on each page and returns the first drawn object of the
    // chunk, or null when the layout has none. The tests look objects up again after an edit or a
    // reformat instead of keeping the pointer.
    CDrawnObject* ObjectOf(const CChunk* pChunk)
    {
        for (int p = 0; p < f.pScore->GetPageCount(); ++p) {
            CZAVPage* pPage = f.pScore->GetPage(p);
            for (int l = 0; l < pPage->GetLineCount(); ++l)
                for (int s = 0; s < pPage->GetLine(l)->GetStaffCount(); ++s) {
                    CZAVStaff* pStaff = pPage->GetLine(l)->GetStaff(s);
                    const int nIndex = pStaff->FindDrawnObjectIndex(pChunk);
                    if (nIndex >= 0)
                        return pStaff->GetDrawnObjectPool()->Get(nIndex);
                }
        }
        return nullptr;
    }
    // Sends each character as a key press followed by its character, the pair a window would
    // deliver. Meant for plain ASCII: a negative char would become a huge UINT.
    void Type(const std::string& text)
    {
        for (const char ch : text) {
            Context().OnKeyDown(UINT(ch), 1);
            Context().OnChar(UINT(ch), 1);
        }
    }
    // Sends the key press alone, without a character after it, which suits Return, Escape and the
    // arrow keys.
    void Key(UINT nKey) { Context().OnKeyDown(nKey, 1); }
    // Reads the syllable stored on the note, not the open editor, so it shows typed text only once
    // that has been committed.
    CString LyricOf(int nEvent, int nLine) { return events[std::size_t(nEvent)]->GetLyric(nLine).GetText(); }
    int SeparatorOf(int nEvent, int nLine)
    {
        return events[std::size_t(nEvent)]->GetLyric(nLine).GetSeparator();
    }
    // Opens the editor on one verse of a note; the edit kind is the first lyric kind plus the
    // zero-based verse. The object is made current first. A failed ASSERT leaves this helper only,
    // and the calling test goes on.
    void StartLyrics(int nEvent, int nLine)
    {
        CDrawnObject* pObject = ObjectOf(events[std::size_t(nEvent)]);
        ASSERT_NE(pObject, nullptr);
        Context().MakeObjectCurrent(pObject);
        Context().StartLyricEntry(pObject, CScoreContext::TEXT_EDIT_LYRIC_FIRST + nLine);
        ASSERT_NE(Context().GetTextEditor(), nullptr);
    }
    // The view point at the top line of the laid-out staff, a little into the bar.
    TScorePointer PointInBar(int nBar)
    {
        CZAVStaff* pStaff = LaidOutStaff();
        int x = pStaff->GetLeft();
        // Adds up the widths of the bars before the wanted one, so bar 0 adds nothing and bar 2
        // adds two widths.
        for (int b = 0; b < nBar; ++b)
            x += pStaff->GetMeasure(b)->GetWidth();
        x += 300;
        // The painter turns staff positions into y relative to its staff, so the staff has to be
        // set before the conversion.
        Context().GetPainter().SetStaff(pStaff);
        const int y = Context().GetPainter().StaffPositionToY(0x8008);
        TScorePointer pointer;
        // The x was summed in layout units and is scaled by the zoom in percent: at 50, 1000
        // becomes 500. The y comes from the painter as a view coordinate and is not scaled again.
        pointer.view = CPoint(int(x * Context().GetZoom() / 100.0), y);
        pointer.logical = Context().ViewToLogical(pointer.view);
        return pointer;
    }
    std::vector<CTextChunk*> TextsIn(int nBar)
    {
        std::vector<CTextChunk*> texts;
        for (CMeasureChunk* pChunk : f.Measure(nBar)->GetChunks())
            if (pChunk->GetTag() == CTextChunk::TAG)
                texts.push_back(dynamic_cast<CTextChunk*>(pChunk));
        return texts;
    }

    // Declared before the view and the context, so it is destroyed after both of them.
    test::CMeasureEditFixture f { 1, 4 };
    // Plain pointers to the notes made in SetUp, in playing order; nothing is deleted through
    // them.
    std::vector<CVerticalEventChunk*> events;
    CEntryTestView view;
    std::unique_ptr<CScoreContext> pContext;
    bool m_bShift = false;
    unsigned m_nSavedMode = 0;
};

TEST_F(TextEntryTest, FretDigitsKeepTwoPlacesAndEachIsOneUndoStep)
{
    f.Measure(2)->SetLineCount(6);
    CVerticalEventChunk* pEvent = f.AddEvent(f.Measure(2), 0);
    auto* pStem = new CTabulatureStemChunk(f.NewId(), 4, 0);
    pStem->SetVoiceDirect(0);
    ASSERT_TRUE(pStem->AttachToVerticalEvent(pEvent));
    CTabulatureNoteChunk* pNote = pStem->CreateNote(f.NewId());
    // A fret is already there, so the first digit has to replace it: 1, not 71.
    pNote->SetParam(CTabulatureNoteChunk::PARAM_FRET, 7);

    Context().StartFretEntry(pNote, true);
    // Taken after entry has started, so only the digits and the backspace are counted.
    const int nSteps = f.stack.GetUndoCount();
    std::vector<int> frets;
    // The digits give 1, then 12, then 123, of which the last two places stay: 23.
    for (const char ch : std::string("123")) {
        EXPECT_TRUE(Context().OnKeyDown(UINT(ch), 1));
        EXPECT_TRUE(Context().OnChar(UINT(ch), 1));
        frets.push_back(pNote->GetFret());
    }
    EXPECT_EQ(frets, std::vector<int>({ 1, 12, 23 }));
    // Backspace drops the last digit, 23 to 2, and is a step of its own: three digits and one
    // backspace make four.
    EXPECT_TRUE(Context().OnKeyDown(VK_BACK, 1));
    EXPECT_EQ(pNote->GetFret(), 2);
    EXPECT_EQ(f.stack.GetUndoCount(), nSteps + 4);
    // Other keys go on to the view; Return ends entry and goes on too.
    EXPECT_FALSE(Context().OnKeyDown(VK_LEFT, 1));
    EXPECT_FALSE(Context().OnKeyDown(VK_RETURN, 1));
    EXPECT_EQ(Context().GetFretEntryNote(), nullptr);
    // With entry ended the digit is not taken, and the fret keeps its 2.
    EXPECT_FALSE(Context().OnChar('4', 1));
    EXPECT_EQ(pNote->GetFret(), 2);
}

TEST_F(TextEntryTest, UndoOrAnotherEditEndsFretEntryWithoutTouchingTheNote)
{
    f.Measure(2)->SetLineCount(6);
    CVerticalEventChunk* pEvent = f.AddEvent(f.Measure(2), 0);
    auto* pStem = new CTabulatureStemChunk(f.NewId(), 4, 0);
    pStem->SetVoiceDirect(0);
    ASSERT_TRUE(pStem->AttachToVerticalEvent(pEvent));
    CTabulatureNoteChunk* pKept = pStem->CreateNote(f.NewId());
    CTabulatureNoteChunk* pDeleted = pStem->CreateNote(f.NewId());

    Context().StartFretEntry(pKept, true);
    Type("5");
    ASSERT_EQ(pKept->GetFret(), 5);
    // Undo takes the typed 5 back to the new note's 0. The entry has to notice this, or the 6
    // would be written over the undone state.
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_FALSE(Context().OnChar('6', 1));
    EXPECT_EQ(Context().GetFretEntryNote(), nullptr);
    EXPECT_EQ(pKept->GetFret(), 0);

    // The note goes while its fret is typed: the next digit must not reach it.
    Context().StartFretEntry(pDeleted, true);
    // The deletion is recorded as an edit from outside the entry. Both handlers are tried
    // afterwards, as either one could still use the deleted note.
    ASSERT_TRUE(f.Record([&](CEditTransaction& transaction) { pDeleted->Delete(&transaction); }));
    EXPECT_FALSE(Context().OnKeyDown(VK_BACK, 1));
    EXPECT_FALSE(Context().OnChar('7', 1));
    EXPECT_EQ(Context().GetFretEntryNote(), nullptr);
}

TEST_F(TextEntryTest, TheNoteIsFramedWhileItsFretIsTypedAndNotAfter)
{
    f.Measure(2)->SetLineCount(6);
    CVerticalEventChunk* pEvent = f.AddEvent(f.Measure(2), 0);
    auto* pStem = new CTabulatureStemChunk(f.NewId(), 4, 0);
    pStem->SetVoiceDirect(0);
    ASSERT_TRUE(pStem->AttachToVerticalEvent(pEvent));
    CTabulatureNoteChunk* pFirst = pStem->CreateNote(f.NewId());
    CTabulatureNoteChunk* pSecond = pStem->CreateNote(f.NewId());
    // Gives the second note a string number of its own, so the two notes of the stem differ.
    pSecond->SetParam(CTabulatureNoteChunk::PARAM_STRING, 1);

    Context().StartFretEntry(pFirst, true);
    // The state tells the two phases apart: START until the first digit, which replaces the old
    // fret, then APPEND, where digits are added to it.
    EXPECT_EQ(pFirst->GetEntryState(), CTabulatureNoteChunk::ENTRY_START);
    Type("1");
    EXPECT_EQ(pFirst->GetEntryState(), CTabulatureNoteChunk::ENTRY_APPEND);
    // Another note taking the entry leaves the first unframed.
    Context().StartFretEntry(pSecond, true);
    // The state lives on the note itself, so handing the entry over has to clear the first note as
    // well as mark the second.
    EXPECT_EQ(pFirst->GetEntryState(), CTabulatureNoteChunk::ENTRY_NONE);
    EXPECT_EQ(pSecond->GetEntryState(), CTabulatureNoteChunk::ENTRY_START);
    Context().EndFretEntry();
    EXPECT_EQ(pSecond->GetEntryState(), CTabulatureNoteChunk::ENTRY_NONE);

    // An undo ends the entry without a frame left behind on the note that stays.
    Context().StartFretEntry(pFirst, true);
    Type("5");
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_FALSE(Context().OnChar('6', 1));
    EXPECT_EQ(pFirst->GetEntryState(), CTabulatureNoteChunk::ENTRY_NONE);
}

TEST_F(TextEntryTest, NewTextCommitsAsOneStepAndAnEmptyOneAsNone)
{
    const int nSteps = f.stack.GetUndoCount();
    Context().StartNewText(PointInBar(1), CScoreContext::TEXT_EDIT_NEW);
    ASSERT_NE(Context().GetTextEditor(), nullptr);
    // Nothing was typed, so even a committing end leaves neither an undo step nor an empty text in
    // the bar.
    Context().EndTextEdit(true);
    EXPECT_EQ(Context().GetTextEditor(), nullptr);
    EXPECT_EQ(f.stack.GetUndoCount(), nSteps);
    EXPECT_TRUE(TextsIn(1).empty());

    Context().StartNewText(PointInBar(1), CScoreContext::TEXT_EDIT_NEW);
    Type("Dolce");
    Key(VK_RETURN);
    Type("ma");
    // Taken after the typing, so only an update caused by the commit can raise the counter.
    const int nUpdates = view.nAllViewUpdates;
    // Escape commits a text here, it does not discard it.
    Key(VK_ESCAPE);
    EXPECT_EQ(Context().GetTextEditor(), nullptr);
    EXPECT_GT(view.nAllViewUpdates, nUpdates) << "every window of the document shows the new text";
    // Typing two lines and a Return adds no steps of its own; the whole text is one step, which a
    // single undo removes.
    ASSERT_EQ(f.stack.GetUndoCount(), nSteps + 1);
    ASSERT_EQ(TextsIn(1).size(), 1u);
    EXPECT_EQ(TextsIn(1).front()->GetData().GetLines(), std::vector<std::u32string>({ U"Dolce", U"ma" }));
    EXPECT_TRUE(TextsIn(0).empty());
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_TRUE(TextsIn(1).empty());
}

// Paste goes into an open text editor and reports it; without an editor nothing is pasted there.
TEST_F(TextEntryTest, PasteGoesIntoTheOpenTextEditorOnly)
{
    ASSERT_TRUE(SetClipboardText("cantabile"));
    // The false result lets the caller handle the paste in another way.
    EXPECT_FALSE(Context().PasteIntoTextEditor());
    Context().StartNewText(PointInBar(1), CScoreContext::TEXT_EDIT_NEW);
    ASSERT_NE(Context().GetTextEditor(), nullptr);
    EXPECT_TRUE(Context().PasteIntoTextEditor());
    EXPECT_EQ(Context().GetTextEditor()->GetText().GetLines(), std::vector<std::u32string>({ U"cantabile" }));
    Key(VK_ESCAPE);
    ASSERT_EQ(TextsIn(1).size(), 1u);
    EXPECT_EQ(TextsIn(1).front()->GetData().GetLines(), std::vector<std::u32string>({ U"cantabile" }));
}

// The pages draw the open editor. A right-click in it parks it while the text-style dialog runs
// on its style (keys reach no editor, the pages still draw it) and gives it the chosen style;
// lyrics open the dialog locked.
TEST_F(TextEntryTest, ARightClickInTheEditorParksItWhileItsStyleIsChosen)
{
    // The pages around the point where a new text opens.
    const CPoint corner = PointInBar(1).view - CSize(100, 100);
    const auto render = [this, corner] {
        QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        CLentPainterDC dc(&painter);
        // Shifts the pages so that the corner lands at 0, 0 of the image.
        dc.SetViewportOrg(-corner.x, -corner.y);
        Context().DrawPages(&dc, CRect(corner, CSize(image.width(), image.height())));
        return image;
    };
    // Taken before an editor is open, as the picture the later ones must differ from.
    const QImage pagesAlone = render();
    const struct
    {
        const char* what;
        bool bLyric;
        std::function<void(QWidget*)> answer;
        // The style expected in the editor once the dialog is closed.
        int nStyle;
    } cases[] = {
        { "a style chosen", false,
            [](QWidget* pModal) {
                auto* pList = pModal->findChild<QListWidget*>(QStringLiteral("listWidget"));
                // The match is exact, so the leading blank of the item's text is needed to find
                // it.
                const auto items = pList->findItems(QStringLiteral(" Title"), Qt::MatchExactly);
                ASSERT_FALSE(items.isEmpty());
                pList->setCurrentItem(items.front());
                pModal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            },
            2 },
        { "cancelled", false,
            [](QWidget* pModal) {
                pModal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
            },
            0 },
        { "lyrics", true,
            [](QWidget* pModal) {
                // A lyric keeps its own style: the list cannot be used, and even OK must leave the
                // style as it was.
                EXPECT_FALSE(pModal->findChild<QListWidget*>(QStringLiteral("listWidget"))->isEnabled());
                pModal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            },
            CTextEditor::LYRIC_STYLE },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bLyric)
            StartLyrics(0, 0);
        else
            Context().StartNewText(PointInBar(1), CScoreContext::TEXT_EDIT_NEW);
        Type("Dolce");
        CTextEditor* pEditor = Context().GetTextEditor();
        ASSERT_NE(pEditor, nullptr);
        // The picture is cut around a point in bar 1, while the lyric opens under the first note
        // of bar 0, so only the text cases are compared.
        if (!c.bLyric) {
            EXPECT_NE(render(), pagesAlone) << "the open editor is drawn with the pages";
        }
        const CPoint inside = pEditor->GetEditRect().CenterPoint();
        {
            // Has to exist before the right-click: the dialog is modal, so the click returns only
            // after this callback has answered it. The checks in the callback therefore see the
            // state while the dialog is open.
            test::ModalCloser closer([&](QWidget* pModal) {
                EXPECT_EQ(Context().GetTextEditor(), nullptr);
                EXPECT_EQ(Context().GetParkedTextEditor(), pEditor);
                // The refused x must not turn up later either: the text is still "Dolce" after the
                // dialog.
                EXPECT_FALSE(Context().OnChar('x', 1));
                if (!c.bLyric) {
                    EXPECT_NE(render(), pagesAlone) << "the parked editor is drawn with the pages";
                }
                c.answer(pModal);
            });
            Context().OnRButtonUp(inside);
            EXPECT_TRUE(closer.acted());
        }
        // The same editor object comes back from parking, not a new one with a copy of its text.
        ASSERT_EQ(Context().GetTextEditor(), pEditor);
        EXPECT_EQ(Context().GetParkedTextEditor(), nullptr);
        EXPECT_EQ(pEditor->GetText().GetStyle(), c.nStyle);
        EXPECT_EQ(pEditor->GetText().GetLines(), std::vector<std::u32string>({ U"Dolce" }));
        // Commits and closes the editor, so the next case starts with none open.
        Key(VK_ESCAPE);
        EXPECT_EQ(Context().GetTextEditor(), nullptr);
    }
}

TEST_F(TextEntryTest, EditingAnExistingTextChangesItAndEmptyingItDeletesIt)
{
    CTextChunk* pText = nullptr;
    ASSERT_TRUE(f.Record([&](CEditTransaction& transaction) {
        pText = CTextChunk::Insert(&transaction, f.Measure(0), 4000, transaction.NewObjectId());
        pText->ChangeData(&transaction, CTextData(U"rit.", 0));
    }));
    // The inserted text has no drawn object until the score is laid out, and the lookup below
    // needs one.
    f.pScore->Reformat(nullptr);
    Context().ForceSync();
    CDrawnObject* pObject = ObjectOf(pText);
    ASSERT_NE(pObject, nullptr);
    Context().MakeObjectCurrent(pObject);
    TScorePointer pointer;
    Context().GetPainter().SetStaff(pObject->GetStaff());
    // From layout units to view pixels by the zoom in percent, then 2 to the right of the text's
    // left edge.
    pointer.view
        = CPoint(int((pObject->GetStaff()->GetLeft() + pObject->GetLeft()) * Context().GetZoom() / 100) + 2,
            Context().GetPainter().FinePositionToY(pObject->GetBottom()) + 3);
    ASSERT_TRUE(Context().EditTextAt(pointer, pObject, CScoreContext::TEXT_EDIT_EXISTING));
    // The chunk is marked while the editor holds its text, and the commit has to clear the mark.
    EXPECT_TRUE(pText->IsBeingEdited());
    // End and Back take the full stop off "rit."; typing "ard." then gives "ritard.".
    Key(VK_END);
    Key(VK_BACK);
    Type("ard.");
    // Counters are read just before the commit, so the one new step and the update belong to it
    // alone.
    const int nSteps = f.stack.GetUndoCount();
    const int nUpdates = view.nAllViewUpdates;
    Context().EndTextEdit(true);
    EXPECT_GT(view.nAllViewUpdates, nUpdates) << "every window of the document shows the change";
    EXPECT_FALSE(pText->IsBeingEdited());
    EXPECT_EQ(pText->GetData().GetLines(), std::vector<std::u32string>({ U"ritard." }));
    EXPECT_EQ(f.stack.GetUndoCount(), nSteps + 1);

    // The commit changed the text, so its drawn object is looked up afresh instead of using the
    // old pointer.
    pObject = ObjectOf(pText);
    ASSERT_NE(pObject, nullptr);
    Context().MakeObjectCurrent(pObject);
    Context().EditTextAt(pointer, pObject, CScoreContext::TEXT_EDIT_EXISTING);
    Key(VK_HOME);
    // Sent straight to the editor because its handler takes Shift as an argument; the context's
    // handler takes none. It selects the whole line for the Delete that follows.
    Context().GetTextEditor()->OnKeyDown(VK_END, true);
    Key(VK_DELETE);
    Context().EndTextEdit(true);
    EXPECT_TRUE(TextsIn(0).empty());
    // The undo restores the text as it was before the deletion, "ritard.", not the first "rit.".
    ASSERT_TRUE(f.stack.Undo());
    ASSERT_EQ(TextsIn(0).size(), 1u);
    EXPECT_EQ(TextsIn(0).front()->GetData().GetLines(), std::vector<std::u32string>({ U"ritard." }));
}

TEST_F(TextEntryTest, LyricSeparatorsMoveFromNoteToNote)
{
    StartLyrics(0, 0);
    Type("la");
    // Tab ends the syllable and moves on, but must not leave a hyphen between the two notes.
    Context().OnChar('\t', 1);
    EXPECT_EQ(LyricOf(0, 0), CString("la"));
    EXPECT_NE(SeparatorOf(0, 0), '-');
    // The hyphen ends the syllable: it is stored as the separator of note 1, not in its text, and
    // the editor moves to note 2.
    Type("ti-");
    EXPECT_EQ(LyricOf(1, 0), CString("ti"));
    EXPECT_EQ(SeparatorOf(1, 0), '-');
    Type("do_");
    EXPECT_EQ(LyricOf(2, 0), CString("do"));
    EXPECT_EQ(SeparatorOf(2, 0), '_');
    // The extender runs under the next note; typing goes on after it.
    EXPECT_EQ(LyricOf(3, 0), CString("_"));
    EXPECT_EQ(SeparatorOf(3, 0), '_');
    // A hyphen that begins a syllable is its text.
    Type("-");
    EXPECT_EQ(LyricOf(4, 0), CString("-"));
    ASSERT_NE(Context().GetTextEditor(), nullptr);
    Type("fa");
    Key(VK_ESCAPE);
    EXPECT_EQ(Context().GetTextEditor(), nullptr);
    EXPECT_EQ(LyricOf(5, 0), CString("fa"));
    // Each note passed on the way must have given up its mark, not just the last one; -1 means no
    // verse is being edited.
    for (CVerticalEventChunk* pEvent : events)
        EXPECT_EQ(pEvent->GetEditedLyricLine(), -1);
}

TEST_F(TextEntryTest, LyricKeysChangeVerseAndNote)
{
    StartLyrics(1, 0);
    // Up on the first verse stays.
    Key(VK_UP);
    ASSERT_NE(Context().GetTextEditor(), nullptr);
    EXPECT_EQ(Context().GetTextEditKind(), CScoreContext::TEXT_EDIT_LYRIC_FIRST);
    Type("one");
    // Down commits the syllable and opens the next verse on the same note.
    Key(VK_DOWN);
    EXPECT_EQ(LyricOf(1, 0), CString("one"));
    EXPECT_EQ(Context().GetTextEditKind(), CScoreContext::TEXT_EDIT_LYRIC_FIRST + 1);
    Type("two");
    // Left at the start goes to the previous note with the caret at its end.
    Key(VK_HOME);
    Key(VK_LEFT);
    EXPECT_EQ(LyricOf(1, 1), CString("two"));
    ASSERT_NE(Context().GetTextEditor(), nullptr);
    EXPECT_TRUE(Context().GetTextEditor()->IsCaretAtEnd());
    // With the caret at the end of "x", Right leaves the note and so commits it to note 0.
    Type("x");
    Key(VK_RIGHT);
    EXPECT_EQ(LyricOf(0, 1), CString("x"));
    // Return goes to the next verse at the staff's first note; Shift+Return first adds a verse
    // below the current one, moving the verses under it down.
    Key(VK_RETURN);
    EXPECT_EQ(Context().GetTextEditKind(), CScoreContext::TEXT_EDIT_LYRIC_FIRST + 2);
    Type("z");
    // Up commits "z" as the third verse of note 0 and returns to the second, from where the new
    // verse is added below.
    Key(VK_UP);
    EXPECT_EQ(LyricOf(0, 2), CString("z"));
    // Shift is held for this one key only and released at once, as later keys would otherwise see
    // it too.
    m_bShift = true;
    Key(VK_RETURN);
    m_bShift = false;
    EXPECT_EQ(Context().GetTextEditKind(), CScoreContext::TEXT_EDIT_LYRIC_FIRST + 2);
    // Verses up to the current one stay put. The added verse at index 2 is empty and "z" has moved
    // from 2 to 3, which makes four lines in all.
    EXPECT_EQ(LyricOf(0, 1), CString("x"));
    EXPECT_TRUE(events[0]->GetLyric(2).IsEmpty());
    EXPECT_EQ(LyricOf(0, 3), CString("z"));
    EXPECT_EQ(LyricOf(1, 1), CString("two"));
    EXPECT_EQ(LaidOutStaff()->GetMaxLyricLines(), 4);

    // Down on the tenth verse stays.
    Key(VK_ESCAPE);
    // Index 9 is the last verse kind, so Down has nowhere to go and the editor stays open on it.
    StartLyrics(0, 9);
    Key(VK_DOWN);
    ASSERT_NE(Context().GetTextEditor(), nullptr);
    EXPECT_EQ(Context().GetTextEditKind(), CScoreContext::TEXT_EDIT_LYRIC_LAST);
}

TEST_F(TextEntryTest, ANewSyllableEndsInABlankAndEmptyingItRemovesItsVerse)
{
    StartLyrics(0, 0);
    Type("la");
    Key(VK_ESCAPE);
    ASSERT_EQ(LyricOf(0, 0), CString("la"));
    EXPECT_EQ(SeparatorOf(0, 0), ' ');
    StartLyrics(0, 0);
    // A single Delete clears both letters of the reopened syllable; the commit that follows then
    // finds it empty.
    Key(VK_DELETE);
    Key(VK_ESCAPE);
    // The entry itself is gone rather than left blank, and with no other syllable in the bar its
    // verse count drops to 0. One undo brings both letters back.
    EXPECT_TRUE(events[0]->GetLyrics().empty());
    EXPECT_EQ(events[0]->GetMeasure()->GetVerseCount(), 0);
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(LyricOf(0, 0), CString("la"));
}

TEST_F(TextEntryTest, BackspaceAtASyllableStartReturnsToThePreviousNote)
{
    StartLyrics(0, 0);
    // The hyphen leaves "a" on note 0 with '-' behind it and moves the editor to note 1, where "b"
    // is typed.
    Type("a-");
    Type("b");
    Key(VK_HOME);
    // At the start of the syllable there is nothing to delete, so the key acts on the join to the
    // left. It does not merge the notes: "b" stays where it is.
    Key(VK_BACK);
    // The hyphen toward the left syllable is gone and typing goes on at its end.
    EXPECT_EQ(LyricOf(0, 0), CString("a"));
    EXPECT_EQ(SeparatorOf(0, 0), ' ');
    ASSERT_NE(Context().GetTextEditor(), nullptr);
    Type("h");
    Key(VK_ESCAPE);
    EXPECT_EQ(LyricOf(0, 0), CString("ah"));
    EXPECT_EQ(LyricOf(1, 0), CString("b"));
}

TEST_F(TextEntryTest, PropertiesModeOpensTheDialogOfTheHighlightedSymbol)
{
    CDynaSymbolChunk* pForte = nullptr;
    CTempoSymbolChunk* pAllegro = nullptr;
    CTextChunk* pText = nullptr;
    ASSERT_TRUE(f.Record([&](CEditTransaction& transaction) {
        pForte = CDynaSymbolChunk::Insert(&transaction, f.Measure(2), 9, 1000);
        pAllegro = CTempoSymbolChunk::Insert(&transaction, f.Measure(2), 5, 9000, transaction.NewObjectId());
        pText = CTextChunk::Insert(&transaction, f.Measure(3), 1000, transaction.NewObjectId());
        pText->ChangeData(&transaction, CTextData(U"Fine", 0));
    }));
    ASSERT_TRUE(pForte && pAllegro && pText);
    // The palette is one shared object, so its mode is remembered here and set again at the end of
    // the test.
    CPaletteManager& palette = CPaletteManager::GetInstance();
    const unsigned nMode = palette.GetMode();
    palette.SetModeFlags(0xFFFFFFFFu, PALETTE_PROPERTIES);
    // Highlights the symbol as a press would, then asks for its properties.
    const auto showProperties = [&](const CChunk* pChunk) {
        // Laid out again for each call because the previous dialog may have changed the score; the
        // object is looked up only after that.
        f.pScore->Reformat(nullptr);
        Context().ForceSync();
        CDrawnObject* pObject = ObjectOf(pChunk);
        EXPECT_NE(pObject, nullptr);
        Context().MakeObjectCurrent(pObject);
        // The pointer is left at its defaults: with an object highlighted, the symbol is found
        // through it and not through a position.
        return Context().ShowPropertiesAt(TScorePointer());
    };
    const struct
    {
        const char* lpszName;
        const CChunk* pChunk;
        UINT nStepName;
        std::function<void(QWidget*)> edit;
    } symbols[] = {
        { "dynamic mark", pForte, 44109,
            [](QWidget* pModal) {
                pModal->findChild<QSpinBox*>(QStringLiteral("spinBoxEnd"))->setValue(60);
            } },
        { "tempo word", pAllegro, 44111,
            [](QWidget* pModal) {
                pModal->findChild<QSpinBox*>(QStringLiteral("spinBoxEnd"))->setValue(90);
            } },
    };
    for (const auto& symbol : symbols) {
        SCOPED_TRACE(symbol.lpszName);
        const std::vector<BYTE> saved = f.Save();
        const int nSteps = f.stack.GetCount();
        // Cancel runs first, against the untouched score, so its check can demand equal bytes. The
        // single new step must then come from OK.
        for (const auto button : { QDialogButtonBox::Cancel, QDialogButtonBox::Ok }) {
            test::ModalCloser closer([&](QWidget* pModal) {
                symbol.edit(pModal);
                pModal->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(button)->click();
            });
            EXPECT_TRUE(showProperties(symbol.pChunk));
            EXPECT_TRUE(closer.acted());
            if (button == QDialogButtonBox::Cancel) {
                EXPECT_EQ(f.stack.GetCount(), nSteps);
                EXPECT_EQ(f.Save(), saved);
            }
        }
        ASSERT_EQ(f.stack.GetCount(), nSteps + 1);
        // Groups count from 0, so the old count is the index of the group just added.
        EXPECT_EQ(f.stack.GetGroup(nSteps)->GetNameId(), symbol.nStepName);
        EXPECT_NE(f.Save(), saved);
    }
    EXPECT_EQ(pForte->GetSymbolValue(), 60);
    // A text has no dialog here: the press goes on.
    {
        // Without a callback it only watches: acted() staying false shows that no dialog came up.
        test::ModalCloser closer({}, 300);
        EXPECT_FALSE(showProperties(pText));
        EXPECT_FALSE(closer.acted());
    }
    // A symbol without a dialog of its own: the bar after the tempo word starts in its tempo.
    CAll8ChunkData* pOctave = nullptr;
    ASSERT_TRUE(f.Record([&](CEditTransaction& transaction) {
        pOctave = CAll8ChunkData::Create(&transaction, f.Measure(3), 2000, f.Measure(3), 20000, 0);
    }));
    ASSERT_NE(pOctave, nullptr);
    CSystem* pAfterTempo = f.Manager().GetSystem(3);
    // A deliberately wrong tempo, which the bar after the tempo word must lose again when the
    // properties are asked for, even though the call returns false.
    pAfterTempo->SetStartingTempo(1);
    {
        test::ModalCloser closer({}, 300);
        // The layout makes the line's segments anew.
        f.pScore->Reformat(nullptr);
        Context().ForceSync();
        CDrawnObject* pObject = ObjectOf(pOctave->GetFirstSegment());
        ASSERT_NE(pObject, nullptr);
        Context().MakeObjectCurrent(pObject);
        EXPECT_FALSE(Context().ShowPropertiesAt(TScorePointer()));
        EXPECT_FALSE(closer.acted());
    }
    // Guards the next check: if the tempo word itself gave 1, the equality would prove nothing.
    ASSERT_NE(pAllegro->GetTempo(), 1);
    EXPECT_EQ(pAfterTempo->GetStartingTempo(), pAllegro->GetTempo());
    palette.SetModeFlags(0xFFFFFFFFu, nMode);
}

TEST_F(TextEntryTest, AClickWithinTheLinesOfAMultiMeasureRestOpensItsCount)
{
    f.Manager().GetSystem(3)->SetMultiRestCount(4);
    f.pScore->Reformat(nullptr);
    ASSERT_TRUE(Context().ForceSync());
    // Nothing may be highlighted here, as the test is about finding the rest from the clicked
    // point.
    ASSERT_EQ(Context().GetHighlightedObject(), nullptr);
    CPaletteManager& palette = CPaletteManager::GetInstance();
    const unsigned nMode = palette.GetMode();
    palette.SetModeFlags(0xFFFFFFFFu, PALETTE_PROPERTIES);
    const TScorePointer inside = PointInBar(3);
    TScorePointer above = inside;
    Context().GetPainter().SetStaff(LaidOutStaff());
    // Only the height is changed; the x still lies in the bar with the count, so a refusal must
    // come from the y.
    above.view.y = Context().GetPainter().StaffPositionToY(LaidOutStaff()->GetBottomPosition() + 10);
    const int nSteps = f.stack.GetCount();
    {
        // Checks the point itself first: its x has to fall in bar 3 and its y has to convert back
        // to the staff position it was made from. Only then do the refusals below mean something.
        CMeasure* pMeasure = nullptr;
        ASSERT_TRUE(LaidOutStaff()->MeasureAtX(inside.logical.x, &pMeasure, nullptr, false));
        ASSERT_EQ(pMeasure, f.Measure(3));
        EXPECT_EQ(Context().GetPainter().YToStaffPosition(inside.view.y, false, 0x80000) & 0xFFFF, 0x8008);
    }
    {
        test::ModalCloser closer({}, 300);
        EXPECT_FALSE(Context().ShowPropertiesAt(above));
        EXPECT_FALSE(closer.acted());
        // Bar 2 has the right height but no count set, so it opens nothing.
        EXPECT_FALSE(Context().ShowPropertiesAt(PointInBar(2)));
    }
    // The count's form has no buttons: Escape keeps the count, Return takes the new one.
    for (const Qt::Key key : { Qt::Key_Escape, Qt::Key_Return }) {
        test::ModalCloser closer([key](QWidget* pModal) {
            EXPECT_EQ(pModal->findChild<QDialogButtonBox*>(), nullptr);
            QSpinBox* pCount = pModal->findChild<QSpinBox*>(QStringLiteral("scrollBar1"));
            ASSERT_NE(pCount, nullptr);
            EXPECT_EQ(pCount->value(), 4);
            pCount->setValue(9);
            if (key == Qt::Key_Escape) {
                for (QShortcut* pShortcut : pModal->findChildren<QShortcut*>()) {
                    // The shortcut's signal is raised directly, so the result does not depend on
                    // which window has the focus.
                    if (pShortcut->key() == QKeySequence(key))
                        emit pShortcut->activated();
                }
            } else {
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                QCoreApplication::sendEvent(pCount, &press);
            }
        });
        // True in both rounds: the click was used by opening the form, whether or not the count
        // changed.
        EXPECT_TRUE(Context().ShowPropertiesAt(inside));
        EXPECT_TRUE(closer.acted());
        EXPECT_EQ(f.Manager().GetSystem(3)->GetMultiRestCount(), key == Qt::Key_Escape ? 4 : 9);
    }
    // Two rounds but one step: leaving with Escape pushes none.
    ASSERT_EQ(f.stack.GetCount(), nSteps + 1);
    EXPECT_EQ(f.stack.GetGroup(nSteps)->GetNameId(), 44164u);
    palette.SetModeFlags(0xFFFFFFFFu, nMode);
}

TEST_F(TextEntryTest, AConfirmedHeaderRepaintsThePagesAsOneStep)
{
    // Cancel is tried first, while the title is still the old one; after OK that check could no
    // longer tell the two apart.
    for (const bool bOk : { false, true }) {
        SCOPED_TRACE(bOk ? "OK" : "Cancel");
        const int nSteps = f.stack.GetCount();
        const int nRepaints = view.nRepaints;
        test::ModalCloser closer([bOk](QWidget* pModal) {
            pModal->findChild<QLineEdit*>(QStringLiteral("lineEditTitle"))
                ->setText(QStringLiteral("Sonatina"));
            pModal->findChild<QDialogButtonBox*>()
                ->button(bOk ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
                ->click();
        });
        EXPECT_EQ(Context().EditHeader(), bOk ? IDOK : IDCANCEL);
        EXPECT_TRUE(closer.acted());
        EXPECT_EQ(f.stack.GetCount(), nSteps + (bOk ? 1 : 0));
        EXPECT_EQ(f.pScore->GetTitle() == CString("Sonatina"), bOk);
        EXPECT_EQ(view.nRepaints > nRepaints, bOk) << "the pages show the new header";
    }
}

TEST_F(TextEntryTest, FormatScoreWithNothingTickedPushesNoStepAndIndentsFollowTheUnit)
{
    // Letter pages with the default margins.
    EXPECT_EQ(
        OptimalScoreScale(std::vector<std::pair<int, int>> { { 77724 - 2 * 4572, 100584 - 2 * 4572 } }), 99);
    const int nSteps = f.stack.GetCount();
    {
        test::ModalCloser closer([](QWidget* pModal) {
            for (QCheckBox* pCheck : pModal->findChildren<QCheckBox*>())
                pCheck->setChecked(false);
            pModal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        // The dialog was confirmed, so the result is IDOK although nothing was to be done; only
        // the step count shows that no edit took place.
        EXPECT_EQ(Context().FormatScore(false), IDOK);
        EXPECT_TRUE(closer.acted());
    }
    EXPECT_EQ(f.stack.GetCount(), nSteps);
    EXPECT_NE(Context().GetCurrentLine(), nullptr);
    // Centimetres: 2.5 is 9000 page units.
    CFormatScoreDlg dialog;
    dialog.m_bSetIndents = 1;
    dialog.m_fIndent = 2.5;
    // The unit factor is handed in, so the indent is 2.5 * 3600 = 9000, and the change is recorded
    // as one step.
    ApplyFormatScore(*f.pScore, *f.pPart, dialog, 3600, f.recording);
    EXPECT_EQ(f.Manager().GetFirstSystem()->GetParam(1), 9000);
    EXPECT_EQ(f.stack.GetCount(), nSteps + 1);
}

TEST_F(TextEntryTest, FormatScoreRunsBehindAProgressDialogAsOneStep)
{
    const int nSteps = f.stack.GetCount();
    {
        test::ModalCloser closer([](QWidget* pModal) {
            // Ticks the indents box and clears the others, so there is exactly one thing to apply.
            for (QCheckBox* pCheck : pModal->findChildren<QCheckBox*>())
                pCheck->setChecked(pCheck->objectName() == QStringLiteral("checkBoxSetupIndents"));
            pModal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        EXPECT_EQ(Context().FormatScore(false), IDOK);
        EXPECT_TRUE(closer.acted());
    }
    // The view is new for each test, so one entry means the layout task ran exactly once.
    ASSERT_EQ(view.taskTexts, std::vector<std::string> { "Format score" });
    ASSERT_EQ(f.stack.GetCount(), nSteps + 1);
    EXPECT_EQ(f.stack.GetGroup(nSteps)->GetNameId(), 44166u);

    // Fitting to the page without the dialog: the same task and one step more.
    EXPECT_EQ(Context().FormatScore(true), IDOK);
    EXPECT_EQ(view.taskTexts, (std::vector<std::string> { "Format score", "Format score" }));
    ASSERT_EQ(f.stack.GetCount(), nSteps + 2);
    EXPECT_EQ(f.stack.GetGroup(nSteps + 1)->GetNameId(), 44166u);
}

} // namespace
} // namespace qm
