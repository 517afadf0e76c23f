// The mini console's transport widget: the spring-loaded tempo slider, the silent position display
// and the measure slider's clamping.
#include "framework/controls/qmtoolboxslider.h"
#include "framework/controls/qmtoolbtn.h"
#include "midi/ui/qmminiconsolewidget.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <vector>

namespace qm {
namespace {

// Records what the widget reports, in order of arrival, so a test can check the values and how
// often each signal came. The lambdas keep this object's address, so it has to stay where it was
// built for as long as the widget can emit.
struct MiniConsoleSignals
{
    std::vector<int> tempo, time, number;
    explicit MiniConsoleSignals(CQMMiniConsoleWidget& widget)
    {
        QObject::connect(&widget, &CQMMiniConsoleWidget::tempoChanged, [this](int v) { tempo.push_back(v); });
        QObject::connect(
            &widget, &CQMMiniConsoleWidget::measureTimeChanged, [this](int v) { time.push_back(v); });
        QObject::connect(
            &widget, &CQMMiniConsoleWidget::measureNumberChanged, [this](int v) { number.push_back(v); });
    }
};

// Delivery through sendEvent is synchronous, so whatever the event makes the widget emit is
// already recorded when this returns. The x is in the widget's own coordinates, and y is its
// middle.
void SendMouse(QWidget* pWidget, QEvent::Type type, int x)
{
    // Qt's held-button state leaves out the button that a release has just let go, hence NoButton
    // there.
    QMouseEvent event(type, QPointF(x, pWidget->height() / 2), Qt::LeftButton,
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pWidget, &event);
}

TEST(MiniConsoleWidgetTest, TempoSliderSpringsBackToTheMiddleOnce)
{
    CQMMiniConsoleWidget widget;
    MiniConsoleSignals emitted(widget);
    EXPECT_EQ(widget.GetTempoMinimum(), 0);
    EXPECT_EQ(widget.GetTempoMaximum(), 100);
    EXPECT_EQ(widget.size(), QSize(240, 45));
    QWidget* pTempo = widget.GetTempoSlider();
    EXPECT_EQ(pTempo->size(), QSize(120, 26));

    // Dragged to the right end while held, then released: the middle, reported once.
    SendMouse(pTempo, QEvent::MouseButtonPress, pTempo->width());
    // The press alone reports nothing, even at the far right end.
    EXPECT_TRUE(emitted.tempo.empty());
    SendMouse(pTempo, QEvent::MouseMove, pTempo->width());
    EXPECT_EQ(emitted.tempo, std::vector<int> { 100 });
    SendMouse(pTempo, QEvent::MouseButtonRelease, pTempo->width());
    // The earlier 100 stays in the list; the release adds 50, halfway between the limits 0 and
    // 100.
    EXPECT_EQ(emitted.tempo, (std::vector<int> { 100, 50 }));
    // Released where it already stands at the middle: nothing.
    emitted.tempo.clear();
    // The x of 0 would mean the minimum if a release took its position from the mouse, so an empty
    // list shows that it does not.
    SendMouse(pTempo, QEvent::MouseButtonRelease, 0);
    EXPECT_TRUE(emitted.tempo.empty());
}

TEST(MiniConsoleWidgetTest, ShowingThePositionEmitsNothingAndTheMeasureSliderClamps)
{
    CQMMiniConsoleWidget widget;
    MiniConsoleSignals emitted(widget);
    widget.SetMeasureTimeRange(0, 1000);
    widget.SetMeasureNumberRange(1, 40);
    // Both ranges are set first, so that 480 and 2 lie inside them and are shown unchanged.
    widget.SetMeasure(480, 2);
    EXPECT_EQ(widget.GetMeasureSlider()->GetValue(), 480);
    EXPECT_EQ(widget.GetSpinBox()->value(), 2);
    EXPECT_TRUE(emitted.time.empty());
    EXPECT_TRUE(emitted.number.empty());

    const struct
    {
        int set;
        int value;
    } cases[] = { { 5000, 1000 }, { -3, 0 }, { 700, 700 } };
    // Each case starts from the value the one before left: 480, 1000, 0, then 700. Each step is a
    // real change and emits once.
    for (const auto& c : cases) {
        widget.GetMeasureSlider()->SetValue(c.set);
        EXPECT_EQ(widget.GetMeasureSlider()->GetValue(), c.value) << c.set;
    }
    // The signal carries the clamped value, 1000 for 5000 and 0 for -3, not the one asked for.
    EXPECT_EQ(emitted.time, (std::vector<int> { 1000, 0, 700 }));
    // The range changes without moving the value.
    widget.SetMeasureTimeRange(0, 100);
    // 700 now lies above the new maximum of 100 and is still kept.
    EXPECT_EQ(widget.GetMeasureSlider()->GetValue(), 700);
    // The user's own edit of the number is reported.
    widget.GetSpinBox()->setValue(7);
    // QSpinBox reports only a change of value, so the 7 has to differ from the 2 shown before.
    EXPECT_EQ(emitted.number, std::vector<int> { 7 });
}

TEST(MiniConsoleWidgetTest, TheFormHoldsTheCommandButtonsSlidersAndNumberBox)
{
    CQMMiniConsoleWidget widget;
    const struct
    {
        const char* pszName;
        int nCommand;
    } kButtons[] = { { "btnRewind", 1171 }, { "btnPlay", 1173 }, { "btnStop", 1172 } };
    for (const auto& b : kButtons) {
        auto* pButton = widget.findChild<CQMToolBtn*>(QString::fromLatin1(b.pszName));
        // An ASSERT rather than an EXPECT, because the lines after it dereference the button.
        ASSERT_NE(pButton, nullptr) << b.pszName;
        EXPECT_EQ(pButton->GetCommandId(), b.nCommand) << b.pszName;
        EXPECT_TRUE(pButton->text().isEmpty()) << b.pszName;
    }
    EXPECT_EQ(widget.GetTempoSlider()->objectName(), "sliderTempo");
    EXPECT_EQ(widget.GetTempoSlider()->GetCommandId(), 1175);
    EXPECT_EQ(widget.GetMeasureSlider()->objectName(), "sliderMeasure");
    EXPECT_EQ(widget.GetMeasureSlider()->GetCommandId(), 64712);
    EXPECT_EQ(widget.GetMeasureSlider()->size(), QSize(180, 14));
    QSpinBox* pNumber = widget.GetSpinBox();
    EXPECT_EQ(pNumber->objectName(), "spinBox");
    EXPECT_EQ(pNumber->size(), QSize(24, 18));
    EXPECT_EQ(pNumber->font().pointSize(), 9);
    EXPECT_EQ(pNumber->buttonSymbols(), QAbstractSpinBox::NoButtons);
    EXPECT_EQ(pNumber->alignment(), Qt::AlignCenter);
    EXPECT_EQ(pNumber->styleSheet(), "color: black; background: white");
}

} // namespace
} // namespace qm
