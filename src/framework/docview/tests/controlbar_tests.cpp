/*
 * Exercises frames and control bars together: toggling a bar by its id, the matching menu update,
 * delayed hiding, and how each side copes when the other is destroyed first. It also covers
 * clearing a dock state and the order in which a form view and its parent frame translate
 * messages. ControlBarFrame supplies a frame over a bare widget, and the fixture adds one bar with
 * the id 0xE81F to it.
 */
#include "framework/docview/controlbar.h"

#include "docviewtestsupport.h"
#include "framework/core/cmdui.h"
#include "framework/docview/framewnd.h"
#include "framework/docview/scrollview.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace qm::test {
namespace {

// A frame over a plain widget holding one bar.
class ControlBarFrame : public CFrameWnd
{
public:
    ControlBarFrame()
        : m_widget(new QWidget)
    {
        Attach(m_widget);
    }
    ~ControlBarFrame() override
    {
        // The pointer is copied and the frame detached first, so that the frame no longer holds
        // the widget when it is deleted.
        QWidget* pWidget = m_widget;
        Detach();
        delete pWidget;
    }
    QWidget* m_widget;
};

class ControlBarTest : public ::testing::Test
{
protected:
    ControlBarTest()
    {
        auto* pLabel = new QLabel("bar", frame.m_widget);
        pLabel->setMinimumSize(120, 24);
        bar.Attach(pLabel);
        bar.SetDlgCtrlID(0xE81F);
        frame.AddControlBar(&bar);
    }
    // Runs before the members are destroyed, so the bar lets go of its label while the label still
    // exists; the label then dies with the frame's widget, its parent.
    ~ControlBarTest() override { bar.Detach(); }

    ControlBarFrame frame;
    CControlBar bar;
};

TEST_F(ControlBarTest, BarCheckTogglesTheBarAndTheMenuItemFollows)
{
    EXPECT_EQ(frame.GetControlBar(0xE81F), &bar);
    EXPECT_EQ(frame.GetControlBar(0xE820), nullptr);
    EXPECT_TRUE(bar.IsVisible());
    EXPECT_TRUE(frame.OnBarCheck(0xE81F));
    EXPECT_FALSE(bar.IsVisible());
    EXPECT_GE(bar.GetSafeHwnd()->width(), 120); // sized to its fixed size
    EXPECT_FALSE(frame.OnBarCheck(0xE820));

    CCmdUI state;
    state.m_nID = 0xE81F;
    frame.OnUpdateControlBarMenu(&state);
    EXPECT_FALSE(state.m_bContinueRouting);
    state.m_nID = 0xE820;
    frame.OnUpdateControlBarMenu(&state);
    EXPECT_TRUE(state.m_bContinueRouting); // no such bar: the update goes on routing
}

TEST_F(ControlBarTest, DelayedShowWaitsForTheIdleLayout)
{
    frame.ShowControlBar(&bar, FALSE, TRUE);
    EXPECT_TRUE(bar.IsVisible());
    // Here 0 is a hide that is waiting, and -1 further down means that nothing is waiting.
    EXPECT_EQ(bar.m_nPendingShow, 0);
    EXPECT_NE(frame.GetIdleFlags(), 0u);
    frame.RecalcLayout(TRUE);
    EXPECT_FALSE(bar.IsVisible());
    EXPECT_EQ(bar.m_nPendingShow, -1);
    EXPECT_EQ(frame.GetIdleFlags(), 0u);
}

TEST(ControlBarLifetime, BarsAndFramesForgetEachOther)
{
    auto* pFrame = new ControlBarFrame;
    {
        // The inner scope destroys the bar while the frame lives on, which must take it off the
        // frame's list.
        CControlBar gone;
        pFrame->AddControlBar(&gone);
        ASSERT_EQ(pFrame->GetControlBars().size(), 1u);
    }
    EXPECT_TRUE(pFrame->GetControlBars().empty());
    CControlBar survivor;
    pFrame->AddControlBar(&survivor);
    // Adding the same bar twice must leave a single entry.
    pFrame->AddControlBar(&survivor);
    EXPECT_EQ(pFrame->GetControlBars().size(), 1u);
    delete pFrame; // the bar outlives its frame without touching it again
}

TEST(DockState, DeletesItsBarRecords)
{
    const CRuntimeClass* pClass = RUNTIME_CLASS(CDockState);
    std::unique_ptr<CObject> pObject(pClass->CreateObject());
    auto* pState = dynamic_cast<CDockState*>(pObject.get());
    ASSERT_NE(pState, nullptr);
    EXPECT_EQ(pState->m_dwVersion, 2u);
    pState->m_arrBarInfo.Add(new CControlBarInfo);
    pState->m_arrBarInfo.Add(new CControlBarInfo);
    pState->Clear();
    EXPECT_EQ(pState->m_arrBarInfo.GetSize(), 0);
}

} // namespace
} // namespace qm::test

namespace qm::test {
namespace {

// A frame that takes every message it is offered.
class FormTestGreedyFrame : public ControlBarFrame
{
public:
    BOOL PreTranslateMessage(MSG*) override
    {
        // Counting the offers lets the test tell a frame that was passed over from one that was
        // asked and declined.
        ++offered;
        return TRUE;
    }
    int offered = 0;
};

TEST(FormViewTranslation, ParentFramesTranslateFirstExceptInHelpMode)
{
    FormTestGreedyFrame frame;
    CFormView form;
    auto* pFormWidget = new QWidget(frame.m_widget);
    form.Attach(pFormWidget);
    form.SetParentWnd(&frame);
    MSG msg {};
    EXPECT_TRUE(form.PreTranslateMessage(&msg));
    EXPECT_EQ(frame.offered, 1);
    frame.m_bHelpMode = TRUE;
    // In help mode the frame is not even offered the message: the count stays at 1 and the form
    // answers FALSE.
    EXPECT_FALSE(form.PreTranslateMessage(&msg));
    EXPECT_EQ(frame.offered, 1);
    // The form lets go of its widget, which is a child of the frame's widget and is deleted along
    // with it.
    form.Detach();
}

} // namespace
} // namespace qm::test
