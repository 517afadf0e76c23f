// The console's small controls: the voice button's text and contrast colour, the image states of
// the buttons, the scroll-bar adapter's id doubling and thumb mapping, and the repeat timing.
#include "framework/controls/scrollbar.h"
#include "framework/gdi/colorref.h"
#include "midi/ui/consolecontrols.h"
#include "midi/ui/trackplaystrip.h"

#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

namespace qm {
namespace {

TEST(ConsoleControlsTest, VoiceButtonShowsTheChannelInAContrastingColour)
{
    QPushButton button;
    CChanBox box;
    ASSERT_TRUE(box.Attach(&button));
    const struct
    {
        COLORREF color;
        COLORREF text;
        const char* sheet;
    } colours[] = {
        { RGB(255, 0, 0), RGB(255, 255, 255), "background: rgb(255, 0, 0);; color: rgb(255, 255, 255);" },
        { RGB(255, 255, 0), RGB(0, 0, 0), "background: rgb(255, 255, 0);; color: rgb(0, 0, 0);" },
        { RGB(128, 64, 64), RGB(255, 255, 255), "background: rgb(128, 64, 64);; color: rgb(255, 255, 255);" },
    };
    for (const auto& c : colours) {
        box.SetColor(c.color);
        EXPECT_EQ(box.GetTextColor(), c.text);
        EXPECT_TRUE(button.styleSheet().contains(c.sheet)) << button.styleSheet().toStdString();
    }
    const struct
    {
        int channel;
        const char* text;
    } channels[] = { { 0, " 1" }, { 9, "10" }, { -1, "" } };
    for (const auto& c : channels) {
        EXPECT_EQ(box.SetChannelAndColor(c.channel, 0), 0);
        EXPECT_EQ(button.text().toStdString(), c.text);
    }
    box.Detach();
}

TEST(ConsoleControlsTest, ButtonAppliesAStateOnceAndOnlyWithANormalImage)
{
    QToolButton widget;
    CMCButton button;
    ASSERT_TRUE(button.Attach(&widget));
    // Image ids of the compiled-in table.
    button.SetImages(616, 617, 618, 616, 0, 0);
    const QString state0 = widget.styleSheet();
    EXPECT_TRUE(state0.startsWith("QToolButton { border: none; image: url("));
    EXPECT_TRUE(state0.contains(":pressed"));
    button.SetState(1);
    EXPECT_NE(widget.styleSheet(), state0);
    widget.setStyleSheet("marker");
    button.SetState(1);
    EXPECT_EQ(widget.styleSheet(), "marker");
    // State 2 has no normal image: the style stays; states above 2 are ignored.
    button.SetState(2);
    EXPECT_EQ(widget.styleSheet(), "marker");
    button.SetState(3);
    EXPECT_EQ(button.GetState(), 2);
    button.Detach();
}

TEST(ConsoleControlsTest, AttachingDoublesTheBarIdAndForwards)
{
    QSlider slider(Qt::Horizontal);
    CWnd::SetControlId(&slider, 21211);
    CScrollBar bar;
    ASSERT_TRUE(bar.Attach(&slider));
    CMCScrollBar adapter;
    EXPECT_EQ(adapter.GetScrollPos(), 0);
    EXPECT_EQ(adapter.SetScrollPos(5), 0);
    ASSERT_TRUE(adapter.Attach(&bar));
    EXPECT_EQ(bar.GetDlgCtrlID(), 42422);
    EXPECT_TRUE(adapter.IsHorizontal());
    adapter.SetScrollRange(0, 100);
    adapter.SetScrollPos(40);
    EXPECT_EQ(slider.value(), 40);

    // A track of 0 to 120 with a 20-pixel thumb: 100 pixels of travel for 100 values.
    adapter.SetTrack(CRect(0, 0, 120, 16), 20);
    EXPECT_EQ(adapter.GetThumbRect().left, 40);
    const struct
    {
        int thumb;
        int value;
    } cases[] = { { 0, 0 }, { 50, 50 }, { 100, 100 }, { 150, 100 }, { -10, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ(adapter.ValueFromThumb(c.thumb), c.value) << c.thumb;
    bar.Detach();
}

TEST(ConsoleControlsTest, RepeatsComeAfterSevenThenThreeThenEveryTick)
{
    struct CountingRepetition : CMCRepetition
    {
        CountingRepetition()
            : CMCRepetition(nullptr)
        {
        }
        void OnRepeat() override { at.push_back(GetTicks()); }
        std::vector<int> at;
    } repetition;
    repetition.StartRepeat();
    ASSERT_TRUE(repetition.IsRunning());
    for (int tick = 0; tick < 12; ++tick)
        repetition.OnTimer();
    // 350, 500, 550 and 600 ms on the 50 ms timer.
    EXPECT_EQ(repetition.at, (std::vector<int> { 7, 10, 11, 12 }));
    repetition.StopRepeat();
    EXPECT_FALSE(repetition.IsRunning());
}

TEST(ConsoleControlsTest, PortLettersRunPastZInTheRowsAndStopAtZInTheDeviceList)
{
    const struct
    {
        int port;
        char row;
        char device;
    } cases[] = { { 1, 'A', 'A' }, { 2, 'B', 'B' }, { 26, 'Z', 'Z' }, { 27, '[', 'Z' }, { 31, '_', 'Z' } };
    for (const auto& c : cases) {
        EXPECT_EQ(PortLetter(c.port), c.row) << c.port;
        EXPECT_EQ(DeviceListLetter(c.port), c.device) << c.port;
    }
}

} // namespace
} // namespace qm
