// The in-place editors of event parameters: keys the parameter refuses, leaving a field with bad
// text, and the channel list's Escape.
#include "framework/windows/messagebox.h"
#include "framework/windows/taskevent.h"
#include "midi/model/midiparams.h"
#include "midi/ui/midiparameditors.h"
#include "midiviewtestfixture.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QtTest/QTest>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace qm::test {

namespace {

using MidiParamEditorsTest = MidiViewBaseTest;

// The editor's window goes before the wrapper, as the owners do it.
struct EditorGuard
{
    // The guard takes ownership of the wrapper. A null pointer is accepted, so a failed creation
    // reaches the test's own assertion.
    explicit EditorGuard(CWnd* pWnd)
        : pEditor(pWnd)
    {
    }
    ~EditorGuard()
    {
        if (pEditor) {
            pEditor->DestroyWindow();
            delete pEditor;
        }
    }
    // Left writable so that a test can destroy the editor earlier itself and then set this to
    // null, which turns the destructor into a no-op.
    CWnd* pEditor;
};

// Delivers the event synchronously to the widget alone. The application's focus widget does not
// change, so this suits checks of what leaving does to the parameter, not of where the focus ends
// up.
void LeaveEditor(QWidget* pWidget)
{
    QFocusEvent focusOut(QEvent::FocusOut);
    QApplication::sendEvent(pWidget, &focusOut);
}

TEST_F(MidiParamEditorsTest, TimeFieldsTakeOnlyTheCharactersOfTheTimeFormat)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView();
    ASSERT_NE(pView, nullptr);
    CMidiNote* pNote = AddNote(1, 480, 120);
    struct Case
    {
        // Written to the hidden setting 1282 before the parameter and its editor are created. With
        // 0 the field accepts the colon, with 1 it refuses it.
        int nTimeFormat;
        const char* lpszKeys;
        bool bColonKept;
    };
    for (const Case& c : { Case { 0, "1:2", true }, Case { 1, "1:2", false } }) {
        SCOPED_TRACE(c.nTimeFormat);
        GetSettingsApp()->SetHiddenInt(1282, c.nTimeFormat);
        CMidiTimeParam time(pNote, 2, 480);
        // Declared after the parameter, so it is destroyed first: the editor is gone before the
        // parameter it was created from.
        EditorGuard guard(time.CreateEditor(CRect(0, 0, 80, 20), pView, 1000));
        ASSERT_NE(dynamic_cast<CMidiParamEdit*>(guard.pEditor), nullptr);
        auto* pLine = qobject_cast<QLineEdit*>(guard.pEditor->GetWidget());
        ASSERT_NE(pLine, nullptr);
        EXPECT_EQ(pLine->text(), QString::fromUtf8(time.Format().GetString()));
        pLine->clear();
        // The counter keeps running across tests, so only the difference from a baseline means
        // anything.
        const int nBeeps = GetMessageBeepCount();
        QTest::keyClicks(pLine, QStringLiteral("a"));
        EXPECT_TRUE(pLine->text().isEmpty()) << "a letter never reaches the field";
        EXPECT_EQ(GetMessageBeepCount(), nBeeps + 1) << "a refused key beeps";
        QTest::keyClicks(pLine, QString::fromLatin1(c.lpszKeys));
        EXPECT_EQ(pLine->text(), c.bColonKept ? QStringLiteral("1:2") : QStringLiteral("12"));
        // Backspace turns "1:2" into "1:", two characters, and "12" into "1", one character.
        QTest::keyClick(pLine, Qt::Key_Backspace);
        EXPECT_EQ(pLine->text().size(), c.bColonKept ? 2 : 1) << "control keys always reach the field";
    }
    // The setting belongs to the application, not to this test, so the last case's 1 must not stay
    // behind for the code that follows.
    GetSettingsApp()->SetHiddenInt(1282, 0);

    // A text that is no duration is not taken when the field is left.
    CMidiDurationParam duration(pNote, 3, 120);
    EditorGuard guard(duration.CreateEditor(CRect(0, 0, 80, 20), pView, 1001));
    auto* pLine = qobject_cast<QLineEdit*>(guard.pEditor->GetWidget());
    ASSERT_NE(pLine, nullptr);
    pLine->clear();
    LeaveEditor(pLine);
    // The cleared field gives nothing to read, so the parameter keeps the 120 it was constructed
    // with and does not count as modified.
    EXPECT_EQ(duration.GetValue(), 120);
    EXPECT_FALSE(duration.IsModified());
}

// Leaving a duration field with an empty or malformed text beeps and takes the focus back; a text
// that reads moves on without a beep, and so does a field whose parameter was already applied and
// lost its event.
TEST_F(MidiParamEditorsTest, LeavingAFieldWithBadTextBeepsAndKeepsTheFocus)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView();
    ASSERT_NE(pView, nullptr);
    CMidiNote* pNote = AddNote(1, 480, 120);
    QWidget* pOther = pView->GetWidget();
    ASSERT_NE(pOther, nullptr);
    const struct
    {
        const char* name;
        const char* text;
        // When set, ForgetEvent runs before the field is left, so the same empty text that is held
        // in the first row is let go in the last.
        bool bForgotten;
        // Decides both expectations: a kept focus goes with exactly one beep, a released one with
        // none.
        bool bKept;
    } cases[] = {
        { "empty", "", false, true },
        { "malformed", "1:x:2", false, true },
        { "a duration", "0:1:0", false, false },
        { "empty, event gone", "", true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Parameter and editor are created anew for each row, so a value or focus state from one
        // row cannot influence the next.
        CMidiDurationParam duration(pNote, 3, 120);
        EditorGuard guard(duration.CreateEditor(CRect(0, 0, 80, 20), pView, 1004));
        auto* pLine = qobject_cast<QLineEdit*>(guard.pEditor->GetWidget());
        ASSERT_NE(pLine, nullptr);
        // Qt reports a focus widget only within the active window. The assertion below confirms
        // this starting point, without which the later focus check would prove nothing.
        QApplication::setActiveWindow(pLine->window());
        pLine->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), pLine);
        pLine->setText(QString::fromLatin1(c.text));
        if (c.bForgotten)
            duration.ForgetEvent();
        const int nBeeps = GetMessageBeepCount();
        // Moves the real focus instead of sending a bare event, because the outcome is who holds
        // it afterwards. No events are processed before the check, so the field must have taken
        // the focus back by the time this call returns.
        pOther->setFocus();
        EXPECT_EQ(QApplication::focusWidget() == pLine, c.bKept);
        EXPECT_EQ(GetMessageBeepCount() - nBeeps, c.bKept ? 1 : 0);
        // Only the rows with bad text promise an unchanged value; "0:1:0" may well be taken over.
        if (c.bKept) {
            EXPECT_EQ(duration.GetValue(), 120);
        }
    }
}

// A text parameter takes every printable character, none with a beep; control keys reach it too.
TEST_F(MidiParamEditorsTest, ATextFieldTakesAnyPrintableCharacter)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView();
    ASSERT_NE(pView, nullptr);
    CMidiNote* pNote = AddNote(1, 0, 120);
    CMidiStringParam text(pNote, 5, CString());
    // An empty set of valid characters means no restriction here, not that every key is refused.
    EXPECT_TRUE(text.GetValidChars().IsEmpty());
    EditorGuard guard(text.CreateEditor(CRect(0, 0, 160, 20), pView, 1005));
    ASSERT_NE(dynamic_cast<CMidiParamEdit*>(guard.pEditor), nullptr);
    auto* pLine = qobject_cast<QLineEdit*>(guard.pEditor->GetWidget());
    ASSERT_NE(pLine, nullptr);
    const int nBeeps = GetMessageBeepCount();
    QTest::keyClicks(pLine, QStringLiteral("aZ 09:+-!~\"#%"));
    // A letter beyond ASCII, as a keyboard layout sends it.
    QKeyEvent accented(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("\u00e9"));
    // The key code is 0, so the field can judge this press only by the text the event carries.
    QApplication::sendEvent(pLine, &accented);
    const QString typed = QStringLiteral("aZ 09:+-!~\"#%\u00e9");
    EXPECT_EQ(pLine->text(), typed);
    QTest::keyClick(pLine, Qt::Key_Left);
    QTest::keyClick(pLine, Qt::Key_Backspace);
    EXPECT_EQ(pLine->text(), typed.left(typed.size() - 2) + typed.right(1));
    EXPECT_EQ(GetMessageBeepCount(), nBeeps);
    EXPECT_TRUE(text.ReadEditor(guard.pEditor));
    EXPECT_EQ(QString::fromUtf8(text.GetText().GetString()), pLine->text());
}

TEST_F(MidiParamEditorsTest, EscapeInTheChannelListReloadsTheEventsChannel)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView();
    ASSERT_NE(pView, nullptr);
    CMidiNote* pNote = AddNote(1, 0, 120);
    CMidiChannelParam channel(pNote, 1, 0, false);
    // Loads the channel from the note, so that the value remembered next is the event's and not
    // the constructor's 0.
    channel.Reload();
    const int nEventChannel = channel.GetValue();
    EditorGuard guard(channel.CreateEditor(CRect(0, 0, 80, 20), pView, 1002));
    ASSERT_NE(dynamic_cast<CMidiColorParamCombo*>(guard.pEditor), nullptr);
    auto* pList = qobject_cast<QComboBox*>(guard.pEditor->GetWidget());
    ASSERT_NE(pList, nullptr);
    EXPECT_EQ(pList->count(), 16);
    const int nShown = pList->currentIndex();

    // A choice is taken over at once; Escape forgets it while the list keeps showing it.
    pList->setCurrentIndex((nShown + 3) % 16);
    // The step of 3 modulo 16 always lands on another entry, for example 0 to 3 or 15 to 2, so the
    // list really reports a change.
    EXPECT_TRUE(channel.IsModified());
    QTest::keyClick(pList, Qt::Key_Escape);
    EXPECT_EQ(channel.GetValue(), nEventChannel);
    EXPECT_EQ(pList->currentIndex(), (nShown + 3) % 16);
    // Reading the editors again takes the shown choice.
    EXPECT_TRUE(channel.ReadEditor(guard.pEditor));
    EXPECT_TRUE(channel.IsModified());
}

// A parent that records the choices its lists post.
class CChoiceRecorder : public CWnd
{
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The message is recorded and still passed on to the base class like any other.
        if (message == kMidiParamChangedMessage)
            posted.push_back({ wParam, lParam });
        return CWnd::WindowProc(message, wParam, lParam);
    }
    // Returns what has arrived since the previous call and empties the record, so each check sees
    // only its own step.
    std::vector<std::pair<WPARAM, LPARAM>> TakePosted()
    {
        // The choices are posted, not sent, so they must be delivered first. The null receiver
        // covers every object, while the type filter leaves other posted events in the queue.
        QCoreApplication::sendPostedEvents(nullptr, kQMQtTaskEvent);
        return std::exchange(posted, {});
    }
    std::vector<std::pair<WPARAM, LPARAM>> posted;
};

// The list tells its parent of a choice taken over by a selection, by Enter and by leaving it; a
// selection that cannot be read is silent on a change and beeps and keeps the focus on leaving.
TEST_F(MidiParamEditorsTest, TheChannelListTellsItsParentOfEveryChoiceTakenOver)
{
    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView();
    ASSERT_NE(pView, nullptr);
    QWidget form(pView->GetWidget());
    form.setFocusPolicy(Qt::StrongFocus);
    form.show();
    CChoiceRecorder parent;
    parent.Attach(&form);
    CMidiNote* pNote = AddNote(1, 0, 120);
    CMidiChannelParam channel(pNote, 1, 0, false);
    channel.Reload();
    EditorGuard guard(channel.CreateEditor(CRect(0, 0, 80, 20), &parent, 1006));
    auto* pList = qobject_cast<QComboBox*>(guard.pEditor ? guard.pEditor->GetWidget() : nullptr);
    ASSERT_NE(pList, nullptr);
    // The expected message carries 0 and the address of the parameter, which tells the parent
    // which one changed.
    const std::vector<std::pair<WPARAM, LPARAM>> one { { 0, LPARAM(&channel) } };
    // Drops anything posted while the editor was being created.
    parent.TakePosted();

    pList->setCurrentIndex((pList->currentIndex() + 1) % 16);
    EXPECT_EQ(parent.TakePosted(), one) << "a selection";
    // The selection has not changed since the last step, yet Enter announces it again.
    QTest::keyClick(pList, Qt::Key_Return);
    EXPECT_EQ(parent.TakePosted(), one) << "Enter";
    LeaveEditor(pList);
    EXPECT_EQ(parent.TakePosted(), one) << "leaving the list";

    const int nBeeps = GetMessageBeepCount();
    // In Qt an index of -1 means no current entry, which leaves the parameter nothing to read.
    pList->setCurrentIndex(-1);
    EXPECT_TRUE(parent.TakePosted().empty());
    EXPECT_EQ(GetMessageBeepCount(), nBeeps) << "a selection that cannot be read is silent";
    QApplication::setActiveWindow(pList->window());
    pList->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), pList);
    form.setFocus();
    EXPECT_EQ(QApplication::focusWidget(), pList) << "the focus stays in the list";
    EXPECT_EQ(GetMessageBeepCount(), nBeeps + 1);
    EXPECT_TRUE(parent.TakePosted().empty());
    QTest::keyClick(pList, Qt::Key_Return);
    EXPECT_TRUE(parent.TakePosted().empty()) << "Enter without a readable choice tells nobody";
    // The editor has to go while its parent is still attached to the form. The guard would act
    // only after Detach, so the work is done here and the pointer cleared to prevent a second
    // deletion.
    guard.pEditor->DestroyWindow();
    delete guard.pEditor;
    guard.pEditor = nullptr;
    parent.Detach();
}

TEST_F(MidiParamEditorsTest, TheChannelListsFieldHeightFollowsTheFontAndNeverCutsItsText)
{
    const struct
    {
        // The heights sit on the band edges: 16 still gives 15 and 17 gives 17, then 19 gives 17
        // and 20 gives 20.
        int nFontHeight;
        int nField;
    } bands[] = { { 8, 15 }, { 16, 15 }, { 17, 17 }, { 19, 17 }, { 20, 20 }, { 40, 20 } };
    for (const auto& band : bands)
        EXPECT_EQ(CMidiColorParamCombo::SelectionFieldHeight(band.nFontHeight), band.nField)
            << band.nFontHeight;

    ASSERT_TRUE(m_bStarted);
    CTwoRowMidiView* pView = OpenView();
    ASSERT_NE(pView, nullptr);
    QWidget* pViewWidget = pView->GetWidget();
    ASSERT_NE(pViewWidget, nullptr);
    const QFont viewFont = pViewWidget->font();
    CMidiNote* pNote = AddNote(1, 0, 120);
    // One font of the view from each band of font heights.
    std::map<int, QFont> fonts;
    for (int nPixels = 6; nPixels <= 40; ++nPixels) {
        QFont font = viewFont;
        font.setPixelSize(nPixels);
        // An existing key is not overwritten, so each band keeps the smallest pixel size that
        // reached it.
        fonts.emplace(CMidiColorParamCombo::SelectionFieldHeight(QFontMetrics(font).height()), font);
    }
    // Ensures the loop below covers all three bands, whatever metrics the platform's font has.
    ASSERT_EQ(fonts.size(), 3u);
    for (const auto& [nRule, font] : fonts) {
        SCOPED_TRACE(nRule);
        // Set before the editor is created, which is expected to come up in its parent's font.
        pViewWidget->setFont(font);
        CMidiChannelParam channel(pNote, 1, 0, false);
        channel.Reload();
        EditorGuard guard(channel.CreateEditor(CRect(0, 0, 80, 20), pView, 1003));
        auto* pList = qobject_cast<QComboBox*>(guard.pEditor ? guard.pEditor->GetWidget() : nullptr);
        ASSERT_NE(pList, nullptr);
        EXPECT_EQ(pList->font(), font);
        EXPECT_GE(pList->height(), nRule);
        EXPECT_GE(pList->height(), QFontMetrics(font).height());
        // The band's value is only a lower bound. If the rule says 15 but the style needs 22 for
        // its minimum, the list is 22 high.
        EXPECT_EQ(pList->height(), std::max(nRule, pList->minimumSizeHint().height()));
        // With the minimum equal to the height, a layout cannot squeeze the list below it.
        EXPECT_EQ(pList->minimumHeight(), pList->height());
    }
    pViewWidget->setFont(viewFont);
}

} // namespace
} // namespace qm::test
