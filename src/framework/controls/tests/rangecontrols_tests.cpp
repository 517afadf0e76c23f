/*
 * Exercises the scroll bar, slider, spin, double spin and progress wrappers against the Qt widgets
 * behind them. A test either creates a control on a parent window or binds one to an existing
 * widget, then changes one side and reads the other. Data set through a wrapper must reach the
 * widget without a valueChanged signal, while an action triggered on the widget must come back as
 * a Windows scroll code with a position. The last groups follow that path one step further, into
 * the OnHScroll and OnVScroll handlers of a parent or view. Return values are pinned as well,
 * since some differ from what the Windows calls of the same names give.
 */
#include "framework/controls/scrollbar.h"

#include "controlstestform.h"
#include "framework/controls/doublespinbuttonctrl.h"
#include "framework/controls/edit.h"
#include "framework/controls/progressctrl.h"
#include "framework/controls/sliderctrl.h"
#include "framework/controls/spinbuttonctrl.h"
#include "framework/windows/qmqtspinbox.h"
#include "framework/windows/widgethelpers.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>

#include <utility>
#include <vector>

namespace qm {

using RangeControlsTest = test::ControlsFormTest;

namespace {

using ScrollNotices = std::vector<std::pair<UINT, UINT>>;

} // namespace

TEST_F(RangeControlsTest, ScrollBarIsFifteenThickAndThirtyLong)
{
    // The thickness is always 15, whatever the rectangle asks for, while the length is only raised
    // to 30 when it is shorter. A vertical 10 by 10 becomes 15 by 30, but 40 by 200 keeps its 200.
    // The top left corner stays where it was, as the case at 5, 5 shows.
    const struct
    {
        DWORD dwStyle;
        CRect rect;
        QRect expected;
        Qt::Orientation orientation;
    } cases[] = {
        { SBS_VERT, CRect(0, 0, 10, 10), QRect(0, 0, 15, 30), Qt::Vertical },
        { SBS_HORZ, CRect(5, 5, 15, 15), QRect(5, 5, 30, 15), Qt::Horizontal },
        { SBS_VERT, CRect(0, 0, 40, 200), QRect(0, 0, 15, 200), Qt::Vertical },
        { SBS_HORZ, CRect(0, 0, 300, 40), QRect(0, 0, 300, 15), Qt::Horizontal },
    };
    for (const auto& c : cases) {
        CScrollBar bar;
        ASSERT_TRUE(bar.Create(c.dwStyle, c.rect, &wnd, 400));
        auto* pBar = qobject_cast<QScrollBar*>(bar.GetSafeHwnd());
        ASSERT_NE(pBar, nullptr);
        EXPECT_EQ(pBar->geometry(), c.expected);
        EXPECT_EQ(pBar->orientation(), c.orientation);
        // The page size is already 100 before any scroll info has been set.
        EXPECT_EQ(bar.GetPageSize(), 100);
        EXPECT_EQ(bar.GetKind(), kind::ScrollBar);
    }
}

TEST_F(RangeControlsTest, ScrollInfoTakesThePageOffTheRange)
{
    CScrollBar bar;
    ASSERT_TRUE(bar.Create(SBS_VERT, CRect(0, 0, 15, 100), &wnd, 401));
    auto* pBar = qobject_cast<QScrollBar*>(bar.GetSafeHwnd());
    int* pChanges = test::CountSignal(pBar, &QScrollBar::valueChanged);

    // The mask names the fields that count in a call. nPos and nLineStep have not been assigned
    // yet, so the first mask must leave them out.
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE;
    info.nMin = 0;
    info.nMax = 200;
    info.nPage = 50;
    EXPECT_TRUE(bar.SetScrollInfo(&info));
    EXPECT_EQ(pBar->minimum(), 0);
    // Qt's maximum is the last position the thumb can reach, while nMax spans the whole content,
    // so the page comes off: 200 - 50 = 150. There is no extra 1 as in the Windows formula.
    EXPECT_EQ(pBar->maximum(), 150);
    EXPECT_EQ(pBar->pageStep(), 50);

    info.fMask = SIF_POS | SIF_LINESTEP;
    info.nPos = 120;
    info.nLineStep = 7;
    bar.SetScrollInfo(&info);
    EXPECT_EQ(bar.GetScrollPos(), 120);
    EXPECT_EQ(pBar->singleStep(), 7);

    // The new range reads back exactly as given, although the page of 50 set above is larger than
    // the whole range. The old position of 120 no longer fits and is pulled into 10..20.
    bar.SetScrollRange(10, 20);
    int nMin = 0;
    int nMax = 0;
    bar.GetScrollRange(&nMin, &nMax);
    EXPECT_EQ(nMin, 10);
    EXPECT_EQ(nMax, 20);
    // Either output pointer may be null; the call must simply survive it.
    bar.GetScrollRange(nullptr, nullptr);
    // The result is 1 and not the previous position, which was 20 after the clamping. Callers
    // cannot use it to restore the old place.
    EXPECT_EQ(bar.SetScrollPos(15), 1);
    EXPECT_EQ(bar.GetScrollPos(), 15);
    // The count covers every move since the bar was created, including the one forced by the
    // smaller range, so none of the setters may let the signal out.
    EXPECT_EQ(*pChanges, 0);
    EXPECT_TRUE(bar.SetScrollInfo(nullptr));
}

TEST_F(RangeControlsTest, DraggingTheThumbTracksThenReportsOnce)
{
    CScrollBar bar;
    ASSERT_TRUE(bar.Create(SBS_HORZ, CRect(0, 0, 200, 15), &wnd, 402));
    auto* pBar = qobject_cast<QScrollBar*>(bar.GetSafeHwnd());
    bar.SetScrollRange(0, 100);
    ScrollNotices notices;
    // The lambda holds references to bar and notices, so both have to live as long as the
    // connection is in use.
    QObject::connect(
        &bar, &CScrollBar::scrollActionTriggered, [&](UINT nCode, UINT nPos, CScrollBar* pSender) {
            EXPECT_EQ(pSender, &bar);
            notices.emplace_back(nCode, nPos);
        });
    // Pressing and releasing frame the drag. Each new position while the slider is down gives a
    // track notice, and the release adds one final notice with the last position, so 30 and 40 end
    // in a single SB_THUMBPOSITION at 40.
    pBar->setSliderDown(true);
    pBar->setSliderPosition(30);
    pBar->setSliderPosition(40);
    pBar->setSliderDown(false);
    EXPECT_EQ(
        notices, (ScrollNotices { { SB_THUMBTRACK, 30 }, { SB_THUMBTRACK, 40 }, { SB_THUMBPOSITION, 40 } }));
    EXPECT_EQ(bar.GetScrollPos(), 40);

    notices.clear();
    // A notice carries the position the action leads to, not the one it starts from: a page down
    // from 40 reports 50, and the jump to the minimum reports 0.
    pBar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    pBar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(notices, (ScrollNotices { { SB_PAGEDOWN, 50 }, { SB_TOP, 0 } }));
}

TEST_F(RangeControlsTest, SliderActionCodes)
{
    // The two translations agree on Qt's own actions and part only at 8, one past SliderMove,
    // which is 7. The scroll bar turns it into SB_THUMBPOSITION, the slider into SB_ENDSCROLL.
    // Unknown values such as 42 fall back to SB_ENDSCROLL in both.
    const struct
    {
        int nAction;
        UINT nScrollBar;
        UINT nSlider;
    } cases[] = {
        { QAbstractSlider::SliderSingleStepAdd, SB_LINEDOWN, SB_LINEDOWN },
        { QAbstractSlider::SliderSingleStepSub, SB_LINEUP, SB_LINEUP },
        { QAbstractSlider::SliderPageStepAdd, SB_PAGEDOWN, SB_PAGEDOWN },
        { QAbstractSlider::SliderPageStepSub, SB_PAGEUP, SB_PAGEUP },
        { QAbstractSlider::SliderToMinimum, SB_TOP, SB_TOP },
        { QAbstractSlider::SliderToMaximum, SB_BOTTOM, SB_BOTTOM },
        { QAbstractSlider::SliderMove, SB_THUMBTRACK, SB_THUMBTRACK },
        { 8, SB_THUMBPOSITION, SB_ENDSCROLL },
        { QAbstractSlider::SliderNoAction, SB_ENDSCROLL, SB_ENDSCROLL },
        { 42, SB_ENDSCROLL, SB_ENDSCROLL },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScrollBarCodeFromAction(c.nAction), c.nScrollBar) << c.nAction;
        EXPECT_EQ(SliderCodeFromAction(c.nAction), c.nSlider) << c.nAction;
    }
}

TEST_F(RangeControlsTest, SliderIsVerticalFromZeroToHundredAtFifty)
{
    CSliderCtrl slider;
    // The style is 0, so the vertical direction, the range and the starting position checked below
    // are the control's own defaults.
    ASSERT_TRUE(slider.CreateEx(0x200, 0, CRect(0, 0, 30, 120), &wnd, 403));
    QSlider* pSlider = slider.GetSliderWidget();
    ASSERT_NE(pSlider, nullptr);
    EXPECT_EQ(pSlider->orientation(), Qt::Vertical);
    EXPECT_EQ(slider.GetRangeMin(), 0);
    EXPECT_EQ(slider.GetRangeMax(), 100);
    EXPECT_EQ(slider.GetPos(), 50);
    EXPECT_TRUE(pSlider->property("CPES").isValid()); // the extended style is kept

    int* pChanges = test::CountSignal(pSlider, &QSlider::valueChanged);
    slider.SetRange(10, 20);
    slider.SetPos(15);
    EXPECT_EQ(slider.GetPos(), 15);
    EXPECT_EQ(*pChanges, 0); // the range clamped 50 to 20 with the signal blocked
    EXPECT_EQ(pSlider->minimum(), 10);

    std::vector<UINT> codes;
    QObject::connect(&slider, &CSliderCtrl::sliderActionTriggered,
        [&](UINT nCode, UINT, CSliderCtrl*) { codes.push_back(nCode); });
    // Unlike SetPos, a triggered action does report, and it moves the slider too: one single step
    // takes 15 to 16.
    pSlider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(codes, (std::vector<UINT> { SB_LINEDOWN }));
    EXPECT_EQ(slider.GetPos(), 16);

    // A slider without a widget has nowhere to keep a range, so SetRange is dropped and the
    // maximum reads 0, not 2.
    CSliderCtrl unbound;
    unbound.SetRange(1, 2);
    EXPECT_EQ(unbound.GetRangeMax(), 0);
}

// The image style goes to a slider-based bar; a plain scroll bar gets none.
TEST_F(RangeControlsTest, SliderStyleSheetOnlyForSliderBars)
{
    auto* pSliderBar = Add(new QMQtScrollBar(Qt::Vertical, &form), 420);
    auto* pPlainBar = Add(new QScrollBar(&form), 421);
    // The plain bar starts with a sheet of its own. That way the last check proves that
    // SetSliderStyle clears it, and not merely that nothing was ever set.
    pPlainBar->setStyleSheet("QScrollBar { width: 3px; }");
    // No wrapper was made by hand here: GetDlgItem supplies one that fits the widget found under
    // the id. Both kinds of bar come back as CScrollBar, so the wrapper's type does not tell them
    // apart.
    auto* pSliderWrapper = dynamic_cast<CScrollBar*>(wnd.GetDlgItem(420));
    auto* pPlainWrapper = dynamic_cast<CScrollBar*>(wnd.GetDlgItem(421));
    ASSERT_NE(pSliderWrapper, nullptr);
    ASSERT_NE(pPlainWrapper, nullptr);
    pSliderWrapper->SetSliderStyle(1, 2, 3, 4, 5);
    EXPECT_EQ(pSliderBar->styleSheet(), BuildSliderStyleSheet(1, 2, 3, 4, 5, Qt::Vertical));
    // Without this check the comparison above would also pass if both sheets were empty.
    EXPECT_FALSE(pSliderBar->styleSheet().isEmpty());
    pPlainWrapper->SetSliderStyle(1, 2, 3, 4, 5);
    EXPECT_TRUE(pPlainBar->styleSheet().isEmpty());
}

// The report-position command tells the parent where the slider stands, as a scroll of its
// direction with code 0.
TEST(SliderReportTest, ThePositionGoesToTheParentsScrollHandlerOfTheSlidersDirection)
{
    // Stands in for a dialog and logs what its scroll handlers receive. The letter tells which of
    // the two handlers ran, as the other arguments look the same in both.
    struct CScrollRecordingParent : CWnd
    {
        void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override
        {
            calls.push_back({ 'V', nSBCode, nPos, static_cast<void*>(pScrollBar) });
        }
        void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override
        {
            calls.push_back({ 'H', nSBCode, nPos, static_cast<void*>(pScrollBar) });
        }
        struct Call
        {
            char direction;
            UINT nCode;
            UINT nPos;
            // Kept as a bare address because the sender arriving as CScrollBar* is really a
            // CSliderCtrl here. It is compared and must not be used as a scroll bar.
            void* pBar;
            // Lets the whole log be compared in one step, which checks the order and number of the
            // calls along with their contents.
            bool operator==(const Call& other) const
            {
                return direction == other.direction && nCode == other.nCode && nPos == other.nPos
                    && pBar == other.pBar;
            }
        };
        std::vector<Call> calls;
    };
    QWidget form;
    CScrollRecordingParent parent;
    parent.Attach(&form);
    CSliderCtrl slider;
    ASSERT_TRUE(slider.Create(0, CRect(0, 0, 30, 120), &parent, 410));
    slider.SetPos(37);
    slider.WindowProc(WM_COMMAND, ID_SLIDER_REPORT_POSITION, 0);
    // The direction is read from the widget when the command arrives, not remembered from
    // creation. The same slider therefore reports 37 vertically and, once turned, 12 horizontally.
    slider.GetSliderWidget()->setOrientation(Qt::Horizontal);
    slider.SetPos(12);
    slider.WindowProc(WM_COMMAND, ID_SLIDER_REPORT_POSITION, 0);
    void* const pSlider = static_cast<void*>(&slider);
    EXPECT_EQ(parent.calls,
        (std::vector<CScrollRecordingParent::Call> { { 'V', 0, 37, pSlider }, { 'H', 0, 12, pSlider } }));

    CSliderCtrl orphan; // no widget, no parent: nothing to report
    orphan.WindowProc(WM_COMMAND, ID_SLIDER_REPORT_POSITION, 0);
    // The slider goes while its parent is still attached, then the parent lets go of form, which
    // is a stack object and ends with the test.
    slider.DestroyWindow();
    parent.Detach();
}

TEST_F(RangeControlsTest, SpinRangeUpperFirstRunsBackwardsUntilANormalRange)
{
    CSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(0, CRect(0, 0, 60, 20), &wnd, 404));
    // A spin box created by the control is the kind that can run backwards; the plain QSpinBox
    // further down is not.
    auto* pSpin = dynamic_cast<QMQtSpinBox*>(spin.GetSpinBox());
    ASSERT_NE(pSpin, nullptr);
    EXPECT_EQ(pSpin->minimum(), 0);
    EXPECT_EQ(pSpin->maximum(), 100);
    EXPECT_EQ(pSpin->value(), 0);

    // Giving the larger bound first sets the direction, not the stored order. The range reads back
    // as 0 and 10, and the reversal is kept as a flag on the widget, so one step up takes 3 down
    // to 2.
    spin.SetRange(10, 0);
    int nLower = -1;
    int nUpper = -1;
    spin.GetRange(nLower, nUpper);
    EXPECT_EQ(nLower, 0);
    EXPECT_EQ(nUpper, 10);
    EXPECT_TRUE(pSpin->IsInverted());
    spin.SetPos(3);
    pSpin->stepBy(1);
    EXPECT_EQ(pSpin->value(), 2);

    // An ordered range must clear the flag again, otherwise the next step up would go from 2 to 1
    // and not to 3.
    spin.SetRange32(0, 1000);
    EXPECT_FALSE(pSpin->IsInverted());
    pSpin->stepBy(1);
    EXPECT_EQ(pSpin->value(), 3);

    spin.SetRange(short(-5), short(5));
    EXPECT_EQ(pSpin->minimum(), -5);

    // A plain spin box cannot run backwards: it takes the bounds in order.
    auto* pPlain = Add(new QSpinBox(&form), 405);
    auto* pPlainSpin = dynamic_cast<CSpinButtonCtrl*>(wnd.GetDlgItem(405));
    ASSERT_NE(pPlainSpin, nullptr);
    pPlainSpin->SetRange32(50, 20);
    EXPECT_EQ(pPlain->minimum(), 20);
    EXPECT_EQ(pPlain->maximum(), 50);
}

TEST_F(RangeControlsTest, SpinWithBuddyReadsAndWritesItsText)
{
    CSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(0, CRect(0, 0, 60, 20), &wnd, 406));
    CEdit buddy;
    ASSERT_TRUE(buddy.Create(0, CRect(0, 0, 60, 20), &wnd, 407));
    auto* pLine = qobject_cast<QLineEdit*>(buddy.GetSafeHwnd());
    // SetBuddy returns the buddy that was set before, which is null on the first call.
    EXPECT_EQ(spin.SetBuddy(&buddy), nullptr);
    EXPECT_EQ(spin.GetBuddy(), &buddy);

    // GetPos reads the leading number of the text: blanks and a sign are accepted, the first other
    // character ends it, and no digits at all give 0. A number too large for an int stops at the
    // largest int.
    const struct
    {
        const char* lpszText;
        int nPos;
    } cases[] = { { "12abc", 12 }, { "  -7", -7 }, { "+4", 4 }, { "abc", 0 }, { "", 0 },
        { "99999999999", 0x7FFFFFFF } };
    for (const auto& c : cases) {
        pLine->setText(c.lpszText);
        const int nPos = spin.GetPos();
        EXPECT_EQ(nPos, c.nPos) << c.lpszText;
        // The returned number is not limited to the range, but the box is. For "  -7" GetPos gives
        // -7 while the box shows 0, and the oversized number leaves the box at 100.
        EXPECT_EQ(spin.GetSpinBox()->value(), qBound(0, c.nPos, 100)) << c.lpszText;
    }

    // Reading the position also copies the buddy's number into the box, so text and box both stand
    // at 12 before the counting starts.
    pLine->setText("12");
    spin.GetPos();
    int* pEdits = test::CountSignal(pLine, &QLineEdit::textChanged);
    EXPECT_EQ(spin.SetPos(12), 12); // already shown: nothing changes
    EXPECT_EQ(*pEdits, 0);
    // The old position comes back while the new one goes to both the buddy's text and the box.
    EXPECT_EQ(spin.SetPos(30), 12);
    EXPECT_EQ(pLine->text(), "30");
    EXPECT_EQ(spin.GetSpinBox()->value(), 30);

    // Without a buddy the box itself holds the position, so it carries on from 30.
    spin.SetBuddy(nullptr);
    EXPECT_EQ(spin.SetPos(40), 30);
    EXPECT_EQ(spin.GetPos(), 40);
}

TEST_F(RangeControlsTest, SpinStepCommandsNeedAParent)
{
    CSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(0, CRect(0, 0, 60, 20), &wnd, 408));
    spin.SetPos(5);
    // The commands go to the control's own WindowProc and move the box by one: 5 up to 6, then
    // twice down to 4. No buddy is set, so GetPos reads the box.
    spin.WindowProc(WM_COMMAND, ID_SPIN_STEP_UP, 0);
    EXPECT_EQ(spin.GetPos(), 6);
    spin.WindowProc(WM_COMMAND, ID_SPIN_STEP_DOWN, 0);
    spin.WindowProc(WM_COMMAND, ID_SPIN_STEP_DOWN, 0);
    EXPECT_EQ(spin.GetPos(), 4);
}

TEST_F(RangeControlsTest, DoubleSpinAndProgress)
{
    auto* pDouble = Add(new QDoubleSpinBox(&form), 409);
    auto* pDoubleSpin = dynamic_cast<CDoubleSpinButtonCtrl*>(wnd.GetDlgItem(409));
    ASSERT_NE(pDoubleSpin, nullptr);
    pDoubleSpin->SetRange(-1.5, 10.0);
    // The counter is connected once and checked again after each group below, so it adds up over
    // all of them. qOverload picks the double version where Qt also has one taking text.
    int* pChanges = test::CountSignal(pDouble, qOverload<double>(&QDoubleSpinBox::valueChanged));
    pDoubleSpin->SetPos(2.5);
    EXPECT_DOUBLE_EQ(pDoubleSpin->GetPos(), 2.5);
    // Out of range from code: the nearest bound, and still no change signal.
    for (const auto& [dSet, dShown] : { std::pair { 20.0, 10.0 }, { -7.25, -1.5 }, { 2.5, 2.5 } }) {
        SCOPED_TRACE(dSet);
        pDoubleSpin->SetPos(dSet);
        EXPECT_DOUBLE_EQ(pDoubleSpin->GetPos(), dShown);
    }
    EXPECT_EQ(*pChanges, 0);
    // A range that clamps the value moves it to the bound, again without a change signal.
    pDoubleSpin->SetRange(3.0, 10.0);
    EXPECT_DOUBLE_EQ(pDoubleSpin->GetPos(), 3.0);
    EXPECT_EQ(*pChanges, 0);
    // Bounds are taken as given: a reversed pair is not swapped into 1..5.
    pDoubleSpin->SetRange(5.0, 1.0);
    // Qt leaves only the minimum as a legal value when the maximum lies below it, so the position
    // moves from 3 to 5. The integer spin control differs: it puts such bounds in order.
    EXPECT_DOUBLE_EQ(pDouble->minimum(), 5.0);
    EXPECT_DOUBLE_EQ(pDoubleSpin->GetPos(), 5.0);
    EXPECT_EQ(*pChanges, 0);
    EXPECT_STREQ(pDoubleSpin->GetRuntimeClass()->m_lpszClassName, "CDoubleSpinButtonCtrl");

    CDoubleSpinButtonCtrl created;
    // These are the defaults of a box the control makes itself, 0 to 100 in steps of 1; the box
    // above was made by Qt and only wrapped.
    ASSERT_TRUE(created.Create(0, CRect(0, 0, 60, 20), &wnd, 410));
    EXPECT_DOUBLE_EQ(created.GetSpinBox()->minimum(), 0.0);
    EXPECT_DOUBLE_EQ(created.GetSpinBox()->maximum(), 100.0);
    EXPECT_DOUBLE_EQ(created.GetSpinBox()->singleStep(), 1.0);
    EXPECT_DOUBLE_EQ(created.GetPos(), 0.0);

    auto* pBar = Add(new QProgressBar(&form), 411);
    EXPECT_EQ(wnd.GetDlgItem(411), nullptr); // progress bars get no wrapper on demand
    CProgressCtrl progress;
    // Create fails by design of this test's expectations: a progress control gets its widget
    // through Attach alone.
    EXPECT_FALSE(progress.Create(0, CRect(0, 0, 10, 10), &wnd, 412));
    ASSERT_TRUE(progress.Attach(pBar));
    progress.SetRange(0, 10);
    // As with SetScrollPos, the result is 1 and not the earlier position.
    EXPECT_EQ(progress.SetPos(7), 1);
    EXPECT_EQ(pBar->value(), 7);
    EXPECT_EQ(pBar->maximum(), 10);
    // The bar belongs to the form, so the local wrapper lets go of it before leaving scope.
    progress.Detach();
}

} // namespace qm

namespace qm {
namespace {

// A view with its own scroll-bar controls, as the scrolling views have.
class ScrollBarsTestView : public CWnd
{
public:
    CScrollBar* GetScrollBarCtrl(int nBar) const override
    {
        // Values other than SB_HORZ and SB_VERT have no control here and give null.
        return nBar == SB_HORZ ? &m_horizontal : nBar == SB_VERT ? &m_vertical : nullptr;
    }
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pBar) override
    {
        calls.push_back({ 'H', nSBCode, nPos, pBar });
    }
    void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pBar) override
    {
        calls.push_back({ 'V', nSBCode, nPos, pBar });
    }

    struct Call
    {
        char bar;
        UINT nCode;
        UINT nPos;
        CScrollBar* pBar;
    };
    // Mutable because the const GetScrollBarCtrl has to hand out pointers through which the bars
    // can be changed.
    mutable CScrollBar m_horizontal;
    mutable CScrollBar m_vertical;
    std::vector<Call> calls;
};

TEST_F(RangeControlsTest, InstalledScrollBarsServeTheAreaAndReportToTheView)
{
    ScrollBarsTestView view;
    // Both bars need their widgets before the install, because the area takes over these very
    // widgets and makes none of its own.
    ASSERT_TRUE(view.m_horizontal.Create(SBS_HORZ, CRect(0, 0, 200, 15), &wnd, 410));
    ASSERT_TRUE(view.m_vertical.Create(SBS_VERT, CRect(0, 0, 15, 200), &wnd, 411));
    view.m_vertical.SetScrollRange(0, 100);
    auto* pArea = new QMQtScrollArea(wnd.GetSafeHwnd(), nullptr);
    InstallScrollBars(pArea, &view);
    EXPECT_EQ(pArea->horizontalScrollBar(), view.m_horizontal.GetSafeHwnd());
    EXPECT_EQ(pArea->verticalScrollBar(), view.m_vertical.GetSafeHwnd());

    // The vertical bar acts first, so the order of the two records shows that each action reached
    // the handler of its own direction. The handler must get the control the view owns, not the Qt
    // widget.
    pArea->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    pArea->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    // Stops the test here if a notice is missing or doubled, since the lines below index both
    // entries.
    ASSERT_EQ(view.calls.size(), 2u);
    EXPECT_EQ(view.calls[0].bar, 'V');
    EXPECT_EQ(view.calls[0].nCode, UINT(SB_LINEDOWN));
    EXPECT_EQ(view.calls[0].pBar, &view.m_vertical);
    EXPECT_EQ(view.calls[1].bar, 'H');
    EXPECT_EQ(view.calls[1].nCode, UINT(SB_BOTTOM));
    delete pArea; // takes the scroll-bar widgets with it; the controls outlive them safely
}

} // namespace
} // namespace qm
