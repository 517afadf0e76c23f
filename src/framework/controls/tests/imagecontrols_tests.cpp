// Widgets drawn from images: the style-sheet builders, the tool-box slider and the tool button's
// drop-down and command binding.
#include "controlstestform.h"
#include "framework/controls/imagestylesheets.h"
#include "framework/controls/qmtoolboxslider.h"
#include "framework/controls/qmtoolbtn.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/qmqtaction.h"
#include "resources/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>

#include <vector>

namespace qm {
namespace {

using ImageControlsTest = test::ControlsFormTest;

// Images with known paths: the task window's close button.
constexpr int kUp = 64245, kDown = 64246, kOver = 64247;
// The paths are written out here instead of being asked from ImageResourcePath, so that the
// expected sheets don't depend on the lookup the builders rely on.
const QString kUpPath = QStringLiteral(":/icons/task_window/Task_CloseWindow_up.svg");
const QString kDownPath = QStringLiteral(":/icons/task_window/Task_CloseWindow_down.svg");
const QString kOverPath = QStringLiteral(":/icons/task_window/Task_CloseWindow_over.svg");

// The sheets are compared as whole strings, so spaces, line ends and the order of the rules count.
// The order has an effect: among rules of equal weight Qt applies the last one, so a checked box
// under the pointer shows the checked image, not the hover one.
TEST(ImageStyleSheetsTest, BuildersGiveTheRulesOfTheImagesPresent)
{
    struct Case
    {
        const char* name;
        // Both strings are built when the table is, so all builders run before the first
        // comparison.
        QString sheet, expected;
    };
    // Image number 0 means no image. For the base state the rule is still written, with an empty
    // url(); for the other states it is left out. Slider pages are the exception: without an image
    // they get a size of 0, the width for a horizontal slider and the height for a vertical one.
    const Case cases[] = {
        { "check box, unchecked only", CheckBoxStyleSheet(kUp, 0, 0, 0),
            "QCheckBox::indicator:unchecked { image: url(" + kUpPath + "); subcontrol-position: center; }" },
        { "check box, unchecked of no image", CheckBoxStyleSheet(0, 0, 0, 0),
            "QCheckBox::indicator:unchecked { image: url(); subcontrol-position: center; }" },
        { "check box, all", CheckBoxStyleSheet(kUp, kDown, kOver, kUp),
            "QCheckBox::indicator:unchecked { image: url(" + kUpPath
                + "); subcontrol-position: center; }"
                  "QCheckBox::indicator:hover { image: url("
                + kOverPath
                + "); subcontrol-position: center; }"
                  "QCheckBox::indicator:checked { image: url("
                + kDownPath
                + "); subcontrol-position: center; }"
                  "QCheckBox::indicator:disabled { image: url("
                + kUpPath + "); subcontrol-position: center; }" },
        { "slider without handle and pages, horizontal", SliderStyleSheet(kUp, 0, 0, 0, true),
            "QSlider::groove:horizontal { image: url(" + kUpPath
                + ") top center no-repeat;  }\n"
                  "QSlider::add-page:horizontal { width: 0px; }\n"
                  "QSlider::sub-page:horizontal { width: 0px; }\n" },
        { "slider without handle and pages, vertical", SliderStyleSheet(kUp, 0, 0, 0, false),
            "QSlider::groove:vertical { image: url(" + kUpPath
                + ") top center no-repeat;  }\n"
                  "QSlider::add-page:vertical { height: 0px; }\n"
                  "QSlider::sub-page:vertical { height: 0px; }\n" },
        { "slider pages", SliderStyleSheet(kUp, 0, kDown, kOver, true),
            "QSlider::groove:horizontal { image: url(" + kUpPath
                + ") top center no-repeat;  }\n"
                  "QSlider::add-page:horizontal { image: url("
                + kDownPath
                + ") top center no-repeat;  }\n"
                  "QSlider::sub-page:horizontal { image: url("
                + kOverPath + ") top center no-repeat;  }\n" },
        { "handle states", SliderHandleStyleSheet(kDown, kOver, 0, false),
            "QSlider::handle:vertical:hover { border: none; image: url(" + kOverPath
                + ")}\n"
                  "QSlider::handle:vertical:checked { border: none; image: url("
                + kDownPath
                + ")}\n"
                  "QSlider::handle:vertical:pressed { border: none; image: url("
                + kDownPath + ")}\n" },
        { "horizontal slider", HorizontalSliderStyleSheet(kUp, 0, 0, 0, kOver),
            "QSlider::groove:horizontal { image: url(" + kUpPath
                + ") top center no-repeat;  }\n"
                  "QSlider::add-page:horizontal { width: 0px; }\n"
                  "QSlider::sub-page:horizontal { width: 0px; }\n"
                  "QSlider::handle:horizontal:disabled { border: none; image: url("
                + kOverPath + ")}\n" },
        { "tool button, four images", ToolButtonStyleSheet(kUp, kDown, kOver, kOver),
            "QToolButton { border: none; image: url(" + kUpPath
                + ") top center no-repeat;}\n"
                  "QToolButton:hover { border: none; image: url("
                + kOverPath
                + ") top center no-repeat;}\n"
                  "QToolButton:checked { border: none; image: url("
                + kDownPath
                + ") top center no-repeat;}\n"
                  "QToolButton:pressed { border: none; image: url("
                + kDownPath
                + ") top center no-repeat;}\n"
                  "QToolButton:disabled { border: none; image: url("
                + kOverPath + ") top center no-repeat;}\n" },
        { "tool button, unknown image", ToolButtonStyleSheet(1, 0, 0, 0),
            "QToolButton { border: none; image: url() top center no-repeat;}\n" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.sheet, c.expected) << c.name;
}

TEST(ImageStyleSheetsTest, HandleRuleIsSizedToItsImage)
{
    // The tempo slider's knob (670) is an image of known size.
    const QPixmap knob(ImageResourcePath(670));
    // A null pixmap has width and height 0, and the size expected below would then mean nothing.
    ASSERT_FALSE(knob.isNull());
    const QString sheet = SliderStyleSheet(668, 670, 0, 0, true);
    // Looks for the handle rule alone; the groove and page rules around it are compared in full in
    // the test above.
    EXPECT_TRUE(
        sheet.contains(QStringLiteral("QSlider::handle:horizontal { image: url(%1) top center no-repeat; "
                                      "width: %2; height: %3; }\n")
                           .arg(ImageResourcePath(670))
                           .arg(knob.width())
                           .arg(knob.height())))
        << sheet.toStdString();
}

// --- Tool-box slider -----------------------------------------------------------------------------------

void SendSliderMouse(QWidget* pWidget, QEvent::Type type, int x, Qt::MouseButtons buttons)
{
    // Qt reports a move with no button of its own and puts the held ones in the button set. For a
    // release the caller passes an empty set, since the released button no longer counts as held.
    QMouseEvent event(type, QPointF(x, pWidget->height() / 2),
        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    // sendEvent delivers at once, so the slider has already reacted when this returns and the
    // value can be checked on the next line.
    QApplication::sendEvent(pWidget, &event);
}

// A slider bound to the action of command 1175, together with records of what it reports.
// nTriggered counts the runs of the action, and changes keeps the old and new value of each
// ValueChanged. The slider is the last member and so dies first, while the records its signals
// write to still exist.
struct SliderWithAction
{
    CLightTheme theme;
    // Read before the constructor's body sets the new theme, so this is the theme to go back to.
    CTheme* pPreviousTheme = GetCurrentTheme();
    QMQtAction* pAction = QMQtActionManager::Instance()->GetOrCreateAction(1175);
    int nTriggered = 0;
    std::vector<std::pair<int, int>> changes;
    CQMToolBoxSlider slider;

    explicit SliderWithAction(QWidget* pParent)
        : slider(pParent)
    {
        SetCurrentTheme(&theme);
        // The action belongs to the manager and outlives this object. Naming the slider as context
        // ends the connection with it; otherwise a later trigger would write to a dead counter.
        QObject::connect(pAction, &QAction::triggered, &slider, [this] { ++nTriggered; });
        QObject::connect(&slider, &CQMToolBoxSlider::ValueChanged,
            [this](int nOld, int nNew) { changes.emplace_back(nOld, nNew); });
        // The thumb is 29 x 20 and the whole slider 120 x 26, which leaves the thumb 120 - 29 = 91
        // pixels to travel. The value starts at 50, and nothing has been reported once the setup
        // is done.
        slider.Setup(1175, QSize(29, 20), QSize(120, 26));
    }
    ~SliderWithAction() { SetCurrentTheme(pPreviousTheme); }
};

TEST_F(ImageControlsTest, SliderDragMapsThePointerIntoTheRange)
{
    SliderWithAction fixture(&form);
    CQMToolBoxSlider& slider = fixture.slider;
    EXPECT_EQ(slider.size(), QSize(120, 26));
    EXPECT_EQ(slider.GetValue(), 50);

    // Moving without the button only hovers.
    SendSliderMouse(&slider, QEvent::MouseMove, 105, Qt::NoButton);
    // With the button held, x 105 would mean 100, as the drags below show.
    EXPECT_EQ(slider.GetValue(), 50);
    EXPECT_TRUE(slider.IsHovered());

    // Position 60 stands for the value the slider already has: (60 - 14) * 100 / 91 = 50 in whole
    // numbers.
    SendSliderMouse(&slider, QEvent::MouseButtonPress, 60, Qt::LeftButton);
    EXPECT_TRUE(slider.IsPressed());
    EXPECT_EQ(slider.GetValue(), 50);
    const struct
    {
        // The pointer holds the thumb by its middle, 29 / 2 = 14, so x 14 gives 0 and 14 + 91 =
        // 105 gives 100. In between, 59 gives 45 * 100 / 91 = 49. Positions outside the slider are
        // held to the ends of the range.
        int x, value;
    } drags[] = { { 14, 0 }, { 105, 100 }, { 59, 49 }, { -40, 0 }, { 400, 100 } };
    for (const auto& drag : drags) {
        SendSliderMouse(&slider, QEvent::MouseMove, drag.x, Qt::LeftButton);
        EXPECT_EQ(slider.GetValue(), drag.value) << drag.x;
    }
    const int nTriggeredByDrag = fixture.nTriggered;
    // One run for each of the five moves, every one of which changes the value; the press and the
    // hovering before it ran nothing.
    EXPECT_EQ(nTriggeredByDrag, 5);
    SendSliderMouse(&slider, QEvent::MouseButtonRelease, 400, Qt::NoButton);
    EXPECT_FALSE(slider.IsPressed());
    // The release runs the action once more, though the value is still 100.
    EXPECT_EQ(fixture.nTriggered, nTriggeredByDrag + 1);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&slider, &leave);
    EXPECT_FALSE(slider.IsHovered());
}

TEST_F(ImageControlsTest, SliderSetValueReportsOnlyChanges)
{
    SliderWithAction fixture(&form);
    CQMToolBoxSlider& slider = fixture.slider;
    // 50 is the value already set, so neither the signal nor the action may follow.
    slider.SetValue(50);
    EXPECT_TRUE(fixture.changes.empty());
    EXPECT_EQ(fixture.nTriggered, 0);

    slider.SetValue(70);
    // Clamped to 0. The second argument silences the signal, so no pair (70, 0) is recorded, but
    // the action still runs. That the silent value was stored shows in the next pair, which starts
    // from 0.
    slider.SetValue(-5, true);
    slider.SetValue(500);
    EXPECT_EQ(fixture.changes, (std::vector<std::pair<int, int>> { { 50, 70 }, { 0, 100 } }));
    EXPECT_EQ(fixture.nTriggered, 3);

    // A slot that sets the value again while a change is reported is ignored.
    QObject::connect(&slider, &CQMToolBoxSlider::ValueChanged, [&slider] { slider.SetValue(10); });
    // While the change to 30 is being reported, the slot asks for 10. That inner call has to be
    // dropped, otherwise the slider would end at 10 or the two would call each other again.
    slider.SetValue(30);
    EXPECT_EQ(slider.GetValue(), 30);
}

TEST_F(ImageControlsTest, SliderDegenerateSizesDrawTheThumbAtTheLeft)
{
    SliderWithAction fixture(&form);
    CQMToolBoxSlider& slider = fixture.slider;
    const struct
    {
        // Each case takes away something the mapping divides by or moves along: a range of one
        // value, a slider just as wide as the thumb with no travel, and one narrower than it,
        // where the travel would be 10 - 29 = -19.
        int minimum, maximum;
        QSize size;
    } cases[] = { { 5, 5, QSize(120, 26) }, { 0, 100, QSize(29, 20) }, { 0, 100, QSize(10, 20) } };
    for (const auto& c : cases) {
        slider.SetRange(c.minimum, c.maximum);
        slider.setFixedSize(c.size);
        EXPECT_EQ(slider.ThumbLeft(), 0);
        // Even the rightmost position answers the minimum when there is nothing to travel.
        EXPECT_EQ(slider.ValueAt(c.size.width()), c.minimum);
        QImage image(c.size, QImage::Format_ARGB32);
        // Painting has to get through these sizes both enabled and disabled. The pixels are not
        // compared.
        slider.render(&image);
        slider.setEnabled(false);
        slider.render(&image);
        slider.setEnabled(true);
    }
}

// --- Tool button -----------------------------------------------------------------------------------------

void SendButtonMouse(QWidget* pWidget, QEvent::Type type)
{
    // Always the left button, inside the button's area. As with the slider, a release carries an
    // empty set of held buttons.
    QMouseEvent event(type, QPointF(5, 5), Qt::LeftButton,
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pWidget, &event);
}

void WaitMs(int nMs)
{
    QElapsedTimer timer;
    timer.start();
    // Timers fire only while events are processed, so a plain sleep would hold back the very timer
    // a test waits for.
    while (timer.elapsed() < nMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST_F(ImageControlsTest, HeldButtonOpensItsDropDownAfterOneSecond)
{
    form.show();
    // A short click first, which must not open the drop-down, then a press that is held. Each pass
    // has its own button, so no timer carries over.
    for (const bool bHold : { false, true }) {
        CQMToolBtn button(QSize(30, 30), 64996, &form);
        button.SetDropDown({ 64995 });
        QElapsedTimer held;
        // Started before the press, so the measured time can't come out shorter than the button's
        // own wait.
        held.start();
        SendButtonMouse(&button, QEvent::MouseButtonPress);
        if (bHold) {
            // Opens once the delay has passed, however late a busy machine runs the timer.
            while (!button.GetDropDown()->isVisible() && held.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            EXPECT_TRUE(button.GetDropDown()->isVisible());
            // Qt's coarse timers may fire up to 5 % early; never at the press.
            EXPECT_GE(held.elapsed(), qint64(kToolBtnDropDownDelayMs) * 9 / 10);
            SendButtonMouse(&button, QEvent::MouseButtonRelease);
        } else {
            SendButtonMouse(&button, QEvent::MouseButtonRelease);
            // Waits 200 ms beyond the delay, so a timer that the release failed to stop has time
            // to fire and be noticed.
            WaitMs(int(kToolBtnDropDownDelayMs) + 200);
            EXPECT_FALSE(button.GetDropDown()->isVisible()) << "opened after the release";
        }
        button.GetDropDown()->close();
    }
}

TEST_F(ImageControlsTest, RightClickOpensTheDropDownBesideAnEnabledButtonAndNewIconsKeepTheCommand)
{
    // Away from the screen's edges, which would push the drop-down back inside.
    form.move(200, 200);
    form.show();
    CQMToolBtn button(QSize(30, 30), 64993, &form);
    button.SetDropDown({ 64992, 64991 });
    QMQtToolBtnMenu* pDropDown = button.GetDropDown();
    ASSERT_NE(pDropDown, nullptr);
    ASSERT_EQ(pDropDown->GetButtons().size(), 2u);
    EXPECT_EQ(pDropDown->GetButtons()[1]->GetCommandId(), 64991);
    // The entries take the size of the button they belong to, here 30 x 30.
    EXPECT_EQ(pDropDown->GetButtons()[1]->size(), button.size());

    // Disabled, the button keeps its drop-down shut.
    button.setEnabled(false);
    // One event serves both attempts. No press comes before it: the release of the right button is
    // what opens the drop-down.
    QMouseEvent release(
        QEvent::MouseButtonRelease, QPointF(5, 5), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &release);
    EXPECT_FALSE(pDropDown->isVisible());

    // Enabled: right of the button, raised by the drop-down's top margin so its first item lines up.
    button.setEnabled(true);
    QApplication::sendEvent(&button, &release);
    EXPECT_TRUE(pDropDown->isVisible());
    // Compared with a plain popup placed there, as the platform may shift shown windows.
    const QPoint target = button.mapToGlobal(QPoint(0, 0)) + QPoint(button.width(), -3);
    QWidget reference(nullptr, Qt::Popup);
    // The size has to match as well, since a platform that keeps popups on the screen shifts them
    // according to their size.
    reference.resize(pDropDown->size());
    reference.move(target);
    reference.show();
    EXPECT_EQ(pDropDown->pos(), reference.pos());
    reference.close();
    pDropDown->close();

    // Other images, the same command.
    button.SetIconId(647958, true);
    // The icon number and the command are separate: the button shows other images but still stands
    // for 64993.
    EXPECT_EQ(button.GetIconId(), 647958);
    EXPECT_EQ(button.GetCommandId(), 64993);
}

TEST_F(ImageControlsTest, DropDownChoiceRebindsTheButtonToItsAction)
{
    CLightTheme theme;
    CTheme* pPreviousTheme = GetCurrentTheme();
    SetCurrentTheme(&theme);
    QMQtActionManager* pManager = QMQtActionManager::Instance();
    QMQtAction* pFirst = pManager->GetOrCreateAction(1171);
    QMQtAction* pSecond = pManager->GetOrCreateAction(1172);
    int nSecondRuns = 0;
    // The connection is kept because the action lives on in the manager while the slot writes to a
    // local counter; it is cut before the test returns.
    const auto connection = QObject::connect(pSecond, &QAction::triggered, [&nSecondRuns] { ++nSecondRuns; });

    CQMToolBtn button(QSize(30, 30), 1171, &form);
    EXPECT_EQ(button.defaultAction(), pFirst);
    // A QToolButton normally takes over the text of its default action. This one has to stay
    // without text, as it is drawn from images.
    EXPECT_TRUE(button.text().isEmpty());
    button.SetDropDown({ 1172 });
    button.GetDropDown()->GetButtons()[0]->click();
    EXPECT_EQ(button.GetCommandId(), 1172);
    EXPECT_EQ(button.defaultAction(), pSecond);
    // Making another action the default does not by itself take the old one off a Qt widget's
    // list, so the old one has to be removed explicitly.
    EXPECT_FALSE(button.actions().contains(pFirst));
    EXPECT_EQ(nSecondRuns, 1); // the chosen item's own click ran the command
    // A later change of the action is passed on to its buttons, and even then no text may appear.
    pSecond->setText(QStringLiteral("Stop"));
    EXPECT_TRUE(button.text().isEmpty());

    // Without an action the button still has its images, and a click runs nothing.
    CQMToolBtn unbound(QSize(30, 30), 64994, &form);
    ASSERT_NE(unbound.GetButtonStyle(), nullptr);
    EXPECT_EQ(unbound.defaultAction(), nullptr);
    // The counter stays at 1, so the click did not reach the action the other button is bound to.
    unbound.click();
    EXPECT_EQ(nSecondRuns, 1);
    QObject::disconnect(connection);
    SetCurrentTheme(pPreviousTheme);
}

} // namespace
} // namespace qm
