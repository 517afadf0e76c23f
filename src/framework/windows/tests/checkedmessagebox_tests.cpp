/*
 * Tests the message box with a check box by opening it for real and answering it from inside its
 * own modal loop. Each showing call blocks until the box closes, so a test first creates a
 * ModalCloser whose callback receives the open dialog, finds its controls, checks them and clicks
 * a button; the call then returns the answer to compare. Values seen inside the callback leave it
 * through captured locals, because the dialog's controls should not be touched after the call has
 * returned. Icon, caption and button lookups are shared helpers, and button indexes mean the same
 * position throughout.
 */
#include "framework/windows/checkedmessagebox.h"

#include "modalcloser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTranslator>

#include <QElapsedTimer>

#include <atomic>
#include <thread>

namespace qm {

namespace {

// The buttons stand in answer order: index 0 is the box's Ok button, 1 its Cancel button and 2 the
// extra one. Their captions change with the type, so in a Yes/No/Cancel box "No" sits on the
// button with the Cancel role.
struct CheckedBoxControls
{
    QPushButton* buttons[3];
    QCheckBox* check;
    QLabel* icon;
};

// Looks the controls up by object name, so a renamed control comes back as null. The button box
// itself is used without a check: pass only a dialog that has one. The pointers belong to the
// dialog and are good only while it exists.
CheckedBoxControls FindCheckedBoxControls(QWidget* modal)
{
    auto* pBox = modal->findChild<QDialogButtonBox*>("buttonBox");
    return { { pBox->button(QDialogButtonBox::Ok), pBox->button(QDialogButtonBox::Cancel),
                 modal->findChild<QPushButton*>("pushButton1") },
        modal->findChild<QCheckBox*>("checkBox1"), modal->findChild<QLabel*>("label") };
}

// The captions of the visible buttons, joined by '/'.
QString VisibleCaptions(const CheckedBoxControls& controls)
{
    QStringList captions;
    // isHidden() is true only for a button that was itself hidden, whereas isVisible() would also
    // depend on the dialog being on screen.
    for (QPushButton* pButton : controls.buttons)
        if (!pButton->isHidden())
            captions << pButton->text();
    return captions.join('/');
}

// Renders the icon at the style's own message box size, so that it can be compared pixel for pixel
// with the label's picture. The result is an image because QPixmap has no comparison by content.
QImage StyleIcon(QStyle::StandardPixmap icon)
{
    QStyle* pStyle = QApplication::style();
    const int size = pStyle->pixelMetric(QStyle::PM_MessageBoxIconSize);
    return pStyle->standardIcon(icon).pixmap(size, size).toImage();
}

// Answers one English text with a longer one, as a translation would.
class LongYesTranslator : public QTranslator
{
public:
    // A QTranslator that has loaded no file reports itself empty, and Qt announces no language
    // change when an empty one is installed.
    bool isEmpty() const override { return false; }
    QString translate(const char*, const char* source, const char*, int) const override
    {
        // A null string means "no translation here": Qt goes on to the next translator and finally
        // to the source text, so the other captions stay English.
        return QByteArray(source) == "Yes" ? QString::fromUtf8("Jaaaaaaaaaaaaa\xc3\xa4 bitte") : QString();
    }
};

} // namespace

TEST(CheckedMessageBoxTest, ButtonSetsCaptionsAndResultsByType)
{
    // pressed: 0 first button, 1 second, 2 third; result 0: the box stays open.
    struct Case
    {
        UINT type;
        const char* captions;
        int pressed;
        int result;
    };
    // Each row presses one button of a fresh box. The rows with result 0 click a button that is
    // hidden for that type, which click() still delivers to its handler. Type 9 matches none of
    // the button sets above and gets the single OK button.
    const Case cases[] = {
        { MB_OK, "OK", 0, IDOK },
        { MB_OK, "OK", 1, 0 },
        { MB_OKCANCEL, "OK/Cancel", 0, IDOK },
        { MB_OKCANCEL, "OK/Cancel", 1, IDCANCEL },
        { MB_ABORTRETRYIGNORE, "Abort/Retry/Ignore", 0, IDABORT },
        { MB_ABORTRETRYIGNORE, "Abort/Retry/Ignore", 1, IDRETRY },
        { MB_ABORTRETRYIGNORE, "Abort/Retry/Ignore", 2, IDIGNORE },
        { MB_YESNOCANCEL, "Yes/No/Cancel", 0, IDYES },
        { MB_YESNOCANCEL, "Yes/No/Cancel", 1, IDNO },
        { MB_YESNOCANCEL, "Yes/No/Cancel", 2, IDCANCEL },
        { MB_YESNO | MB_ICONQUESTION, "Yes/No", 0, IDYES },
        { MB_YESNO | MB_ICONQUESTION, "Yes/No", 1, IDNO },
        { MB_RETRYCANCEL, "Retry/Cancel", 0, IDRETRY },
        { MB_RETRYCANCEL, "Retry/Cancel", 1, IDCANCEL },
        { 9, "OK", 1, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.captions << " pressing " << c.pressed);
        CCheckedMessageBox box;
        bool bStayedOpen = false;
        test::ModalCloser closer([&](QWidget* modal) {
            const CheckedBoxControls controls = FindCheckedBoxControls(modal);
            EXPECT_EQ(VisibleCaptions(controls), QString(c.captions));
            EXPECT_EQ(controls.check->text(), QString("Do not ask"));
            controls.check->setChecked(true);
            controls.buttons[c.pressed]->click();
            // Lets events queued by the click run before the dialog's visibility is read.
            QCoreApplication::processEvents();
            bStayedOpen = modal->isVisible();
            // A box that ignored the press must still be closed, or DoMessageBox would never
            // return.
            if (bStayedOpen)
                controls.buttons[0]->click();
        });
        const int nResult = box.DoMessageBox("Title", "Text", "Do not ask", c.type, 0);
        EXPECT_EQ(closer.seenTitle(), QString("Title"));
        EXPECT_EQ(bStayedOpen, c.result == 0);
        // For a row with result 0 the answer comes from the second click, on the first button.
        // Example: MB_OK with button 1 pressed stays open, then button 0 gives IDOK.
        EXPECT_EQ(nResult, c.result ? c.result : IDOK);
        EXPECT_EQ(box.m_nCheck, 1) << "the check box is read when the box closes";
    }
}

// Escape reaches the second button's handler: a box of type MB_OK stays open and only its first
// button closes it; with a Cancel button Escape answers it.
TEST(CheckedMessageBoxTest, EscapeClosesOnlyABoxThatHasACancelAnswer)
{
    for (const auto& [type, nResult] : { std::pair<UINT, int> { MB_OK, IDOK }, { MB_OKCANCEL, IDCANCEL } }) {
        SCOPED_TRACE(type);
        CCheckedMessageBox box;
        bool bStayedOpen = false;
        test::ModalCloser closer([&](QWidget* modal) {
            // The key event goes straight to the dialog, so the test does not depend on which
            // control has the focus.
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(modal, &escape);
            QCoreApplication::processEvents();
            bStayedOpen = modal->isVisible();
            if (bStayedOpen)
                FindCheckedBoxControls(modal).buttons[0]->click();
        });
        EXPECT_EQ(box.DoMessageBox("Title", "Text", "Do not ask", type, 0), nResult);
        EXPECT_EQ(bStayedOpen, type == MB_OK);
    }
}

TEST(CheckedMessageBoxTest, IconFollowsTheTypesIconBits)
{
    // A type without icon bits, such as plain MB_YESNO, shows the warning icon, the same one as
    // MB_ICONEXCLAMATION.
    const std::pair<UINT, QStyle::StandardPixmap> cases[] = {
        { MB_YESNO | MB_ICONQUESTION, QStyle::SP_MessageBoxQuestion },
        { MB_YESNO, QStyle::SP_MessageBoxWarning },
        { MB_OK | MB_ICONHAND, QStyle::SP_MessageBoxCritical },
        { MB_OK | MB_ICONINFORMATION, QStyle::SP_MessageBoxInformation },
        { MB_OK | MB_ICONEXCLAMATION, QStyle::SP_MessageBoxWarning },
    };
    for (const auto& [type, icon] : cases) {
        SCOPED_TRACE(type);
        const auto expectedIcon = icon; // a lambda cannot capture a structured binding before C++20
        CCheckedMessageBox box;
        test::ModalCloser closer([&](QWidget* modal) {
            const CheckedBoxControls controls = FindCheckedBoxControls(modal);
            ASSERT_FALSE(controls.icon->pixmap(Qt::ReturnByValue).isNull());
            EXPECT_EQ(controls.icon->pixmap(Qt::ReturnByValue).toImage(), StyleIcon(expectedIcon));
            controls.buttons[0]->click();
        });
        box.DoMessageBox("Title", "Text", "Check", type, 0);
    }
}

TEST(CheckedMessageBoxTest, FreeFunctionsOpenTickedWithoutAStateAndWriteItBack)
{
    bool bOpenedTicked = false;
    {
        // The inner block ends this closer before the next one is made, so the two never wait for
        // a dialog at the same time.
        test::ModalCloser closer([&](QWidget* modal) {
            const CheckedBoxControls controls = FindCheckedBoxControls(modal);
            bOpenedTicked = controls.check->isChecked();
            controls.buttons[0]->click();
        });
        EXPECT_EQ(CheckedMessageBox(0xE000, 0, 0, MB_OK, nullptr), IDOK);
    }
    EXPECT_TRUE(bOpenedTicked);

    // With a state given, the box opens from its value: 0 opens unticked, the callback ticks it,
    // and 1 is written back although the answer is No.
    int nCheck = 0;
    test::ModalCloser closer([&](QWidget* modal) {
        const CheckedBoxControls controls = FindCheckedBoxControls(modal);
        bOpenedTicked = controls.check->isChecked();
        controls.check->setChecked(true);
        controls.buttons[1]->click();
    });
    EXPECT_EQ(CheckedMessageBox(0xE000, 0, 0, MB_YESNO, &nCheck), IDNO);
    EXPECT_FALSE(bOpenedTicked);
    EXPECT_EQ(nCheck, 1);
}

TEST(CheckedMessageBoxTest, AnotherThreadsBoxShowsOnTheGuiThreadAndAnswersThere)
{
    bool bOnGuiThread = false;
    bool bOpenedTicked = false;
    test::ModalCloser closer([&](QWidget* modal) {
        bOnGuiThread = modal->thread() == QCoreApplication::instance()->thread();
        const CheckedBoxControls controls = FindCheckedBoxControls(modal);
        bOpenedTicked = controls.check->isChecked();
        controls.check->setChecked(false);
        controls.buttons[1]->click();
    });
    int nCheck = 1;
    // 0 is none of the box's answers, so it marks "not answered yet" for the loop below. It is
    // atomic because the worker writes it while this thread reads it; nCheck needs no such care,
    // being read only after the join.
    std::atomic<int> nResult { 0 };
    std::thread worker([&] { nResult = CheckedMessageBox(0xE000, 0, 0, MB_YESNO, &nCheck); });
    QElapsedTimer waited;
    waited.start();
    // The GUI thread has to keep handling events, since the worker's box is shown here. Joining at
    // once would leave both threads waiting for each other. The time limit ends the loop if no
    // answer comes.
    while (nResult == 0 && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    worker.join();
    EXPECT_EQ(nResult, IDNO);
    EXPECT_TRUE(closer.acted());
    EXPECT_TRUE(bOnGuiThread);
    EXPECT_TRUE(bOpenedTicked);
    EXPECT_EQ(nCheck, 0) << "the check state is written back to the calling thread";
}

TEST(CheckedMessageBoxTest, CustomCaptionsDecideTheButtonCount)
{
    // Caption ids 24634 "Apply", 24650 "Discard", 24603 "Cancel".
    struct Case
    {
        UINT caption2, caption3;
        const char* captions;
        int pressed;
        int result;
    };
    // With two or three captions the answers are Yes, No and Cancel by position. In the last row
    // the second caption is 0, so the third is dropped as well and the lone button answers IDOK
    // instead of IDYES.
    const Case cases[] = {
        { 24650, 24603, "Apply/Discard/Cancel", 0, IDYES },
        { 24650, 24603, "Apply/Discard/Cancel", 1, IDNO },
        { 24650, 24603, "Apply/Discard/Cancel", 2, IDCANCEL },
        { 24650, 0, "Apply/Discard", 1, IDNO },
        { 0, 24603, "Apply", 0, IDOK },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.captions);
        int nCheck = 0;
        test::ModalCloser closer([&](QWidget* modal) {
            const CheckedBoxControls controls = FindCheckedBoxControls(modal);
            EXPECT_EQ(VisibleCaptions(controls), QString(c.captions));
            controls.buttons[c.pressed]->click();
        });
        EXPECT_EQ(
            CheckedMessageBoxEx(0xE000, 0, 0, 24634, c.caption2, c.caption3, MB_ICONQUESTION, &nCheck, -1),
            c.result);
    }

    // Texts in place of ids; absent ones are null.
    test::ModalCloser closer([&](QWidget* modal) {
        const CheckedBoxControls controls = FindCheckedBoxControls(modal);
        EXPECT_EQ(VisibleCaptions(controls), QString("Keep/Split"));
        // This call passes no icon type, and the box falls back to the warning icon.
        EXPECT_EQ(
            controls.icon->pixmap(Qt::ReturnByValue).toImage(), StyleIcon(QStyle::SP_MessageBoxWarning));
        controls.buttons[1]->click();
    });
    EXPECT_EQ(CheckedMessageBoxCaptions(0xE000, 0, 0, "Keep", "Split", nullptr, nullptr), IDNO);
}

// The question reuses the same dialog with its check box hidden; the text lands in "label2", and
// the first button answers IDYES.
TEST(CheckedMessageBoxTest, TwoButtonQuestionHasNoCheckBox)
{
    CCheckedMessageBox box;
    test::ModalCloser closer([&](QWidget* modal) {
        const CheckedBoxControls controls = FindCheckedBoxControls(modal);
        EXPECT_TRUE(controls.check->isHidden());
        EXPECT_EQ(VisibleCaptions(controls), QString("Apply/Ignore"));
        EXPECT_EQ(modal->findChild<QLabel*>("label2")->text(), QString("Scan at 300 dpi?"));
        controls.buttons[0]->click();
    });
    EXPECT_EQ(box.DoTwoButtonQuestion(0xE000, "Scan at 300 dpi?", 24634, 24600), IDYES);
}

TEST(CheckedMessageBoxTest, DefaultButtonOnlyWhenEnabled)
{
    // default 2 or 3 moves the default from the first button unless the chosen one is disabled.
    struct Case
    {
        int defButton;
        BYTE enabled;
        int expectedDefault;
    };
    // defButton counts from 1, expectedDefault from 0. Enabled bits run from the left: 4 is the
    // first button, 2 the second, 1 the third. So 7 enables all three, while 5 (4 + 1) disables
    // the second, and asking for default 2 then falls back to index 0. A value of -1 also leaves
    // the first button as default.
    const Case cases[] = { { 2, 7, 1 }, { 3, 7, 2 }, { 2, 5, 0 }, { -1, 7, 0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.defButton << " enabled " << int(c.enabled));
        CCheckedMessageBox box;
        box.m_nEnabledButtons = c.enabled;
        test::ModalCloser closer([&](QWidget* modal) {
            const CheckedBoxControls controls = FindCheckedBoxControls(modal);
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(controls.buttons[i]->isEnabled(), (c.enabled & (4 >> i)) != 0) << i;
                EXPECT_EQ(controls.buttons[i]->isDefault(), i == c.expectedDefault) << i;
            }
            // Focus is checked only where the default moved away from the first button.
            if (c.expectedDefault != 0) {
                EXPECT_EQ(modal->focusWidget(), controls.buttons[c.expectedDefault]);
            }
            controls.buttons[0]->click();
        });
        EXPECT_EQ(box.DoButtonsBox(0xE000, 0, 0, 24634, 24650, 24603, 0, 0, c.defButton), IDYES);
    }
}

TEST(CheckedMessageBoxTest, LongTranslatedStandardCaptionIsCutToFifteenBytes)
{
    LongYesTranslator translator;
    // Installed before the box is opened, so that its "Yes" caption is looked up through this
    // translator.
    QCoreApplication::installTranslator(&translator);
    QString shown;
    test::ModalCloser closer([&](QWidget* modal) {
        const CheckedBoxControls controls = FindCheckedBoxControls(modal);
        shown = controls.buttons[0]->text();
        controls.buttons[0]->click();
    });
    CCheckedMessageBox box;
    box.DoMessageBox("Title", "Text", "Check", MB_YESNO, 0);
    // Removed before the check, so that boxes opened by later tests get their English captions
    // back.
    QCoreApplication::removeTranslator(&translator);
    // 14 ASCII bytes, then a two-byte character that does not fit whole.
    EXPECT_EQ(shown, QString("Jaaaaaaaaaaaaa"));
}

TEST(CheckedMessageBoxTest, ABoxShowsOnlyWhenPreparedForThisShow)
{
    CCheckedMessageBox box;
    // No closer exists yet: the refusal has to come back at once, without a dialog that would wait
    // for an answer.
    EXPECT_EQ(box.DoModal(), -1);
    test::ModalCloser closer([](QWidget* modal) { FindCheckedBoxControls(modal).buttons[0]->click(); });
    EXPECT_EQ(box.DoMessageBox("Title", "Text", "Check", MB_OK, 0), IDOK);
    EXPECT_EQ(box.DoModal(), -1) << "shown once, the box must be prepared again";
}

} // namespace qm
