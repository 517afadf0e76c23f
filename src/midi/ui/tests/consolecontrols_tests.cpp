// The console's small controls: the voice button's text and contrast colour, the image states of
// the buttons, the scroll-bar adapter's id doubling and thumb mapping, and the repeat timing.
#include "framework/controls/scrollbar.h"
#include "framework/gdi/bitmap.h"
#include "framework/gdi/colorref.h"
#include "framework/gdi/dc.h"
#include "midi/ui/consolecontrols.h"
#include "midi/ui/trackplaystrip.h"

#include <QCheckBox>
#include <QColor>
#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QPixmap>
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
    // The expected text colour is white on red and on the dark (128, 64, 64), and black on yellow.
    // The style text is compared letter by letter, including its double semicolon.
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
    // Channels count from 0 but are shown from 1, padded with a space to two places: 0 reads " 1"
    // and 9 reads "10". A channel of -1 clears the text.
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
    // Setting the images already applies the style of state 0, without a call to SetState. The
    // copy serves to show that state 1 looks different.
    const QString state0 = widget.styleSheet();
    EXPECT_TRUE(state0.startsWith("QToolButton { border: none; image: url("));
    EXPECT_TRUE(state0.contains(":pressed"));
    button.SetState(1);
    EXPECT_NE(widget.styleSheet(), state0);
    // Overwrites the style from outside. If SetState(1) applied the same state a second time, the
    // marker would be gone.
    widget.setStyleSheet("marker");
    button.SetState(1);
    EXPECT_EQ(widget.styleSheet(), "marker");
    // State 2 has no normal image: the style stays; states above 2 are ignored.
    button.SetState(2);
    EXPECT_EQ(widget.styleSheet(), "marker");
    button.SetState(3);
    // State 2 was taken over although it left the style alone, and 3 did not replace it. The state
    // and the visible style can therefore differ.
    EXPECT_EQ(button.GetState(), 2);
    button.Detach();
}

TEST(ConsoleControlsTest, AttachingDoublesTheBarIdAndForwards)
{
    QSlider slider(Qt::Horizontal);
    slider.resize(150, 20);
    // The id is doubled on attaching: 21211 becomes 42422, which is checked below.
    CWnd::SetControlId(&slider, 21211);
    CScrollBar bar;
    ASSERT_TRUE(bar.Attach(&slider));
    CMCScrollBar adapter;
    // With no bar attached the adapter reads 0, and setting a position returns 0 without failing.
    EXPECT_EQ(adapter.GetScrollPos(), 0);
    EXPECT_EQ(adapter.SetScrollPos(5), 0);
    ASSERT_TRUE(adapter.Attach(&bar));
    EXPECT_EQ(bar.GetDlgCtrlID(), 42422);
    EXPECT_TRUE(adapter.IsHorizontal());
    EXPECT_EQ(adapter.GetThumbRect().Height(), 20) << "the thumb spans the bar's height";
    adapter.SetScrollRange(0, 100);
    adapter.SetScrollPos(40);
    EXPECT_EQ(slider.value(), 40);

    // A track of 0 to 120 with a 20-pixel thumb: 100 pixels of travel for 100 values.
    adapter.SetTrack(CRect(0, 0, 120, 16), 20);
    // The thumb's left edge can travel 120 - 20 = 100 pixels, so the value 40 of the range 0 to
    // 100 puts it at pixel 40.
    EXPECT_EQ(adapter.GetThumbRect().left, 40);
    const struct
    {
        // The way back from pixel to value. Positions outside the travel are held at its ends: 150
        // gives 100 and -10 gives 0.
        int thumb;
        int value;
    } cases[] = { { 0, 0 }, { 50, 50 }, { 100, 100 }, { 150, 100 }, { -10, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ(adapter.ValueFromThumb(c.thumb), c.value) << c.thumb;
    bar.Detach();
}

TEST(ConsoleControlsTest, OwnWindowBarPaintsItsBackgroundGrooveAndThumb)
{
    // Each picture is one solid colour, so a single pixel tells which of them was painted there.
    QPixmap groovePixmap(4, 4);
    groovePixmap.fill(Qt::blue);
    QPixmap thumbPixmap(4, 4);
    thumbPixmap.fill(Qt::red);
    QPixmap greyPixmap(4, 4);
    greyPixmap.fill(Qt::gray);
    CBitmap groove, thumb, grey;
    groove.SetPixmap(groovePixmap);
    thumb.SetPixmap(thumbPixmap);
    grey.SetPixmap(greyPixmap);

    QWidget window;
    CMCScrollBar bar;
    // CMCScrollBar has an Attach of its own that takes a scroll bar. The one that takes the widget
    // is reached through the base class.
    CWnd& barWindow = bar;
    ASSERT_TRUE(barWindow.Attach(&window));
    // The window is never shown, so its size is passed in by hand. It matches the 100 x 16 image
    // that paint uses.
    bar.OnSize(0, 100, 16);
    // No attached bar: the thumb stands in the middle of a track 10 to 90.
    bar.SetTrack(CRect(10, 4, 90, 12), 20);
    // Paints onto a black image, so a pixel that is still black was not touched.
    const auto paint = [&] {
        QImage image(100, 16, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        CLentPainterDC dc(&painter);
        bar.Paint(dc);
        return image;
    };
    QImage image = paint();
    EXPECT_EQ(image.pixel(2, 2), qRgb(0, 0, 0)) << "no background set: nothing under the pictures";

    bar.SetBackground(nullptr, RGB(0, 255, 0));
    // The third picture, the groove when disabled, is left null, and the fourth is the disabled
    // thumb. The last part of the test relies on this gap.
    bar.SetBitmaps(&groove, &thumb, nullptr, &grey);
    image = paint();
    // Taken from the bar's own rectangle, two pixels in, so the sample point stays on the thumb
    // wherever the middle works out to be.
    const int nThumb = bar.GetThumbRect().left + 2;
    const struct
    {
        // (2, 2) lies outside the track and shows the background, and (12, 8) lies on the groove
        // just inside its left end at 10.
        int x, y;
        QRgb colour;
    } enabled[] = { { 2, 2, qRgb(0, 255, 0) }, { 12, 8, qRgb(0, 0, 255) }, { nThumb, 8, qRgb(255, 0, 0) } };
    for (const auto& c : enabled)
        EXPECT_EQ(image.pixel(c.x, c.y), c.colour) << c.x;

    // Disabled, the thumb takes its disabled picture; the groove has none and keeps its own.
    window.setEnabled(false);
    image = paint();
    EXPECT_EQ(image.pixel(12, 8), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(nThumb, 8), QColor(Qt::gray).rgb());
    barWindow.Detach();
}

TEST(ConsoleControlsTest, CheckBoxStatesStyleTheIndicator)
{
    QCheckBox widget;
    CMCCheckBox box;
    ASSERT_TRUE(box.Attach(&widget));
    box.SetImages(616, 617, 618, 616, 0, 0);
    const QString style = widget.styleSheet();
    // The pictures belong to the indicator here, with one rule for unchecked and one for checked.
    // The QToolButton rule that CMCButton writes must not appear.
    EXPECT_TRUE(style.startsWith("QCheckBox::indicator:unchecked { image: url(")) << style.toStdString();
    EXPECT_TRUE(style.contains("subcontrol-position: center;"));
    EXPECT_TRUE(style.contains("QCheckBox::indicator:checked"));
    EXPECT_FALSE(style.contains("QToolButton"));
    // A state without a normal image leaves the style alone.
    widget.setStyleSheet("marker");
    box.SetState(2);
    EXPECT_EQ(widget.styleSheet(), "marker");
    box.Detach();
}

// The parent of an own-window bar: records the scroll notifications it is given.
class CScrollRecorder : public CWnd
{
public:
    // Keeps only the code and the position, in the order they arrive, so that whole sequences can
    // be compared.
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar*) override { calls.push_back({ nSBCode, nPos }); }
    std::vector<std::pair<UINT, UINT>> calls;
};

TEST(ConsoleControlsTest, OwnWindowBarDragsItsThumbAndStepsFromTheTrack)
{
    QWidget parentWidget;
    CScrollRecorder parent;
    ASSERT_TRUE(parent.Attach(&parentWidget));
    auto* pWindow = new QWidget(&parentWidget);
    pWindow->setGeometry(0, 0, 120, 16);
    QSlider slider(Qt::Horizontal);
    CScrollBar attached;
    ASSERT_TRUE(attached.Attach(&slider));
    CMCScrollBar bar;
    CWnd& barWindow = bar;
    ASSERT_TRUE(barWindow.Attach(pWindow));
    // The bar sends its notifications to its parent window, so the recorder has to be set as that
    // parent to receive them.
    barWindow.SetParentWnd(&parent);
    ASSERT_TRUE(bar.Attach(&attached));
    bar.SetScrollRange(0, 100);
    bar.SetScrollPos(0);
    // 0 to 120 with a 20-pixel thumb: one value a pixel.
    bar.SetTrack(CRect(0, 0, 120, 16), 20);
    // The drag below depends on this: with the thumb at 0 to 20, a press at 5 lands on it, five
    // pixels in.
    ASSERT_EQ(bar.GetThumbRect().left, 0);

    // Dragging the thumb tracks with code 5 and moves the attached bar; the release ends with 4.
    bar.OnLButtonDown(MK_LBUTTON, CPoint(5, 8));
    EXPECT_TRUE(bar.IsDragging());
    EXPECT_TRUE(parent.calls.empty());
    // The thumb keeps its distance of 5 from the pointer, so the pointer at 35 means 30. The
    // second move to the same place must add no notification.
    bar.OnMouseMove(MK_LBUTTON, CPoint(35, 8));
    bar.OnMouseMove(MK_LBUTTON, CPoint(35, 8));
    bar.OnLButtonUp(0, CPoint(45, 8));
    EXPECT_FALSE(bar.IsDragging());
    // The release at 45 reports 45 - 5 = 40 to the parent, yet the attached slider stays at 30,
    // the last tracked value.
    EXPECT_EQ(parent.calls,
        (std::vector<std::pair<UINT, UINT>> {
            { UINT(SB_THUMBTRACK), 30u }, { UINT(SB_THUMBPOSITION), 40u } }));
    EXPECT_EQ(slider.value(), 30) << "the attached bar follows while dragging";
    // Moving without the button changes nothing.
    parent.calls.clear();
    bar.OnMouseMove(0, CPoint(80, 8));
    EXPECT_TRUE(parent.calls.empty());

    // A press on the track steps once at once towards the press and starts the repeat; repeats
    // step again only while the pointer is still beyond the thumb on that side.
    const int nThumbLeft = bar.GetThumbRect().left;
    const int nThumbRight = bar.GetThumbRect().right;
    const struct
    {
        // press is where the button goes down and pointer is where the cursor stands when the
        // repeat comes. Two expected entries mean that the repeat stepped again; one means that
        // only the press did, because the pointer had gone past or onto the thumb.
        int press;
        int pointer;
        std::vector<std::pair<UINT, UINT>> expected;
    } cases[] = {
        { nThumbLeft - 10, nThumbLeft - 5, { { SB_LINELEFT, 0 }, { SB_LINELEFT, 0 } } },
        { nThumbLeft - 10, nThumbRight + 5, { { SB_LINELEFT, 0 } } },
        { nThumbRight + 10, nThumbRight + 5, { { SB_LINERIGHT, 0 }, { SB_LINERIGHT, 0 } } },
        { nThumbRight + 10, nThumbLeft + 1, { { SB_LINERIGHT, 0 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.press);
        parent.calls.clear();
        bar.OnLButtonDown(MK_LBUTTON, CPoint(c.press, 8));
        EXPECT_TRUE(bar.IsRunning());
        // OnRepeat takes no point, so the real cursor is moved, in screen coordinates. The repeat
        // is then called directly instead of waiting for the timer.
        QCursor::setPos(pWindow->mapToGlobal(QPoint(c.pointer, 8)));
        bar.OnRepeat();
        bar.OnLButtonUp(0, CPoint(c.press, 8));
        EXPECT_FALSE(bar.IsRunning());
        EXPECT_EQ(parent.calls, c.expected);
    }
    barWindow.Detach();
    attached.Detach();
    parent.Detach();
}

TEST(ConsoleControlsTest, CreatedButtonsAreOwnerDrawn)
{
    QWidget parent;
    CWnd parentWnd;
    ASSERT_TRUE(parentWnd.Attach(&parent));
    CMCButton button;
    ASSERT_TRUE(button.Create("Play", WS_CHILD | WS_VISIBLE, CRect(0, 0, 40, 20), &parentWnd, 30001));
    // Masks the style first, so that other bits may be set while all the owner-draw bits must be
    // there.
    EXPECT_EQ(button.GetStyle() & CMCButton::kOwnerDrawStyle, CMCButton::kOwnerDrawStyle);
    button.DestroyWindow();
    parentWnd.Detach();
}

TEST(ConsoleControlsTest, RepeatsComeAfterSevenThenThreeThenEveryTick)
{
    struct CountingRepetition : CMCRepetition
    {
        CountingRepetition()
            : CMCRepetition(nullptr)
        {
        }
        // Notes the tick count at each repeat, so the test checks when the repeats come and not
        // just how many there are.
        void OnRepeat() override { at.push_back(GetTicks()); }
        std::vector<int> at;
    } repetition;
    repetition.StartRepeat();
    ASSERT_TRUE(repetition.IsRunning());
    // No event loop runs here, so the ticks come only from these calls and the test needs no
    // waiting. The first repeat falls on tick 7, the next three ticks later on 10, and then one on
    // every tick.
    for (int tick = 0; tick < 12; ++tick)
        repetition.OnTimer();
    // 350, 500, 550 and 600 ms on the 50 ms timer.
    EXPECT_EQ(repetition.at, (std::vector<int> { 7, 10, 11, 12 }));
    repetition.StopRepeat();
    EXPECT_FALSE(repetition.IsRunning());

    // Deactivating the window stops a running repeat; activating it does not.
    repetition.StartRepeat();
    // The argument 0 means that the window becomes inactive; any running repeat must end with it,
    // as the button release may go to another window.
    repetition.OnActivate(1);
    EXPECT_TRUE(repetition.IsRunning());
    repetition.OnActivate(0);
    EXPECT_FALSE(repetition.IsRunning());
}

TEST(ConsoleControlsTest, ButtonHoverFollowsThePointer)
{
    QToolButton widget;
    CMCButton button;
    ASSERT_TRUE(button.Attach(&widget));
    EXPECT_FALSE(button.IsHover());
    button.OnMouseMove(0, CPoint(2, 2));
    EXPECT_TRUE(button.IsHover());
    // A second move inside the button must keep the hover state and not switch it back.
    button.OnMouseMove(0, CPoint(3, 2));
    EXPECT_TRUE(button.IsHover());
    button.OnMouseLeave();
    EXPECT_FALSE(button.IsHover());
    button.Detach();
}

TEST(ConsoleControlsTest, PortLettersRunPastZInTheRowsAndStopAtZInTheDeviceList)
{
    // Port 1 is 'A', and the row letter simply counts on through the character table: 27 gives '['
    // and 31 gives '_'. The device list holds at 'Z' from port 26 on, so several ports share that
    // letter there.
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
