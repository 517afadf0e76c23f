#include "docviewtestsupport.h"

#include "framework/controls/scrollbar.h"
#include "framework/windows/widgethelpers.h"
#include "modalcloser.h"

#include <QImage>
#include <QPainter>

#include <string>

namespace qm::test {
namespace {

class HandlerGuardTest : public DocViewTest
{
protected:
    void TearDown() override
    {
        TestView::s_bThrowInHandlers = false;
        DocViewTest::TearDown();
    }
};

// Qt calls the view's paint handler and the scroll bar's signal; an exception thrown in either is
// reported (in the log for a paint: a box would repaint under itself; in a box for the scroll
// handler), and the view keeps working.
TEST_F(HandlerGuardTest, ThrowingDrawAndScrollHandlersAreReportedAndTheViewGoesOn)
{
    TestDocument* pDoc = NewDocument(AddTemplate(129, kZavDocString));
    ASSERT_NE(pDoc, nullptr);
    POSITION pos = pDoc->GetFirstViewPosition();
    auto* pView = dynamic_cast<TestView*>(pDoc->GetNextView(pos));
    ASSERT_NE(pView, nullptr);
    QMQtScrollArea* pArea = pView->GetScrollArea();
    ASSERT_NE(pArea, nullptr);
    pArea->resize(120, 80);

    const auto paint = [pArea] {
        QImage image(pArea->viewport()->size(), QImage::Format_ARGB32);
        pArea->viewport()->render(&image);
    };
    TestView::s_bThrowInHandlers = true;
    ::testing::internal::CaptureStderr();
    paint();
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_GE(pView->m_nDraws, 1);
    EXPECT_NE(report.find("paint: "), std::string::npos) << report;
    EXPECT_NE(report.find("The disk is full"), std::string::npos) << report;

    // The scroll bar the view listens to: its handler's exception is reported the same way.
    CFrameWnd* pFrame = pView->GetParentFrame();
    CScrollBar* pBar = pFrame ? pFrame->GetHorzScrollBar() : nullptr;
    ASSERT_NE(pBar, nullptr);
    {
        ModalCloser closer(PressButton(QMessageBox::Ok));
        emit pBar->scrollActionTriggered(SB_LINEDOWN, 0, pBar);
        EXPECT_TRUE(closer.acted());
        EXPECT_TRUE(closer.seenText().contains(QStringLiteral("The disk is full")))
            << closer.seenText().toStdString();
    }
    EXPECT_EQ(pView->m_nHScrolls, 1);

    TestView::s_bThrowInHandlers = false;
    const int nDrawsBefore = pView->m_nDraws;
    // The scroll handler's not-implemented line is no report: silence it so that nothing at all
    // may reach the error stream.
    qputenv("QM_NOT_IMPLEMENTED", "ignore");
    ::testing::internal::CaptureStderr();
    paint();
    emit pBar->scrollActionTriggered(SB_LINEDOWN, 0, pBar);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    qunsetenv("QM_NOT_IMPLEMENTED");
    EXPECT_GT(pView->m_nDraws, nDrawsBefore);
    EXPECT_EQ(pView->m_nHScrolls, 2);
}

} // namespace
} // namespace qm::test
