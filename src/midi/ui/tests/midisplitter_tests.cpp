// The piano roll's frame: splitting adds the controller lanes, which follow the piano roll's part,
// track, time base, header width, scale and scroll, and lead it the same way back.
#include "midi/ui/midisplitter.h"

#include "framework/controls/scrollbar.h"
#include "midi/ui/midiviews.h"
#include "midiviewtestfixture.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QMouseEvent>
#include <QSplitter>
#include <QTest>

namespace qm::test {

namespace {

using MidiSplitterTest = MidiViewBaseTest;

TEST(MidiSplitterRowsTest, TheLowerRowKeepsItsShareWithinTheMinimums)
{
    struct Case
    {
        int h0, h1, m0, m1, nInside, expected;
    };
    const Case cases[] = {
        { 300, 100, 10, 10, 800, 200 }, // 3 : 1
        { 300, 100, 10, 10, 400, 100 },
        { 300, 100, 10, 50, 100, 50 }, // raised to the lower minimum
        { 300, 100, 10, 50, 55, 14 }, // both minimums do not fit: the share stays
        { 300, 0, 10, 20, 400, 20 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMidiSplitter::LowerRowHeight(c.h0, c.h1, c.m0, c.m1, c.nInside), c.expected)
            << c.h0 << ":" << c.h1 << " in " << c.nInside;
}

TEST_F(MidiSplitterTest, SplitPanesFollowEachOtherAndUnsplittingRemovesTheLowerPane)
{
    auto* pRoll = dynamic_cast<CMidiPianoRoll*>(
        OpenFrame(12, 700, 500, RUNTIME_CLASS(CMidiFrame), RUNTIME_CLASS(CMidiPianoRoll)));
    ASSERT_NE(pRoll, nullptr);
    auto* pFrame = dynamic_cast<CMidiFrame*>(pRoll->GetParentFrame());
    ASSERT_NE(pFrame, nullptr);
    CMidiSplitter& splitter = pFrame->GetSplitter();
    EXPECT_EQ(splitter.GetRowCount(), 1);
    EXPECT_EQ(splitter.GetPane(0, 0), pRoll);
    EXPECT_EQ(pFrame->GetOtherPane(pRoll), nullptr);
    EXPECT_EQ(splitter.GetRowViewClass(1), RUNTIME_CLASS(CMidiControllersView));

    pRoll->SetTrack(m_pPart->GetTrack(1));
    pRoll->SetXScale(0.5);
    pRoll->SetHeaderWidth(80);
    pRoll->SetScroll(CPoint(120, 0));
    const int nScrollX = pRoll->GetScroll().x;
    ASSERT_GT(nScrollX, 0);

    ASSERT_TRUE(splitter.SplitRow(300));
    MidiViewSettle();
    ASSERT_EQ(splitter.GetRowCount(), 2);
    auto* pLanes = dynamic_cast<CMidiControllersView*>(splitter.GetPane(1, 0));
    ASSERT_NE(pLanes, nullptr);
    EXPECT_EQ(pFrame->GetOtherPane(pRoll), pLanes);
    EXPECT_EQ(pFrame->GetOtherPane(pLanes), pRoll);
    EXPECT_EQ(pLanes->GetDocument(), m_pDoc);
    EXPECT_EQ(pLanes->GetPart(), m_pPart);
    EXPECT_EQ(pLanes->GetTrack(), m_pPart->GetTrack(1));
    EXPECT_EQ(pLanes->GetTimeBase(), pRoll->GetTimeBase());
    EXPECT_EQ(pLanes->GetHeaderWidth(), 80);
    EXPECT_DOUBLE_EQ(pLanes->GetXScale(), 0.5);
    EXPECT_EQ(pLanes->GetScroll().x, nScrollX);
    EXPECT_EQ(pRoll->GetScroll().x, nScrollX);

    // Either pane leads; vertical scrolling stays in its pane.
    pRoll->SetXScale(2.0);
    EXPECT_DOUBLE_EQ(pLanes->GetXScale(), 2.0);
    pLanes->SetHeaderWidth(60);
    EXPECT_EQ(pRoll->GetHeaderWidth(), 60);
    pLanes->SetTrack(m_pPart->GetTrack(0));
    EXPECT_EQ(pRoll->GetTrack(), m_pPart->GetTrack(0));
    pRoll->SetTimeBase(0);
    EXPECT_EQ(pLanes->GetTimeBase(), 0);
    const int nLanesY = pLanes->GetScroll().y;
    pRoll->SetScroll(CPoint(pRoll->GetScroll().x, 40));
    EXPECT_EQ(pLanes->GetScroll().y, nLanesY);
    // Playback that leaves the view scrolls both panes to the cursor.
    const int nBeyond = int((pRoll->GetScroll().x + 2000) / pRoll->GetXScale());
    pRoll->SetPlayCursor(nBeyond, true, 1);
    EXPECT_EQ(pRoll->GetScroll().x, int(nBeyond * pRoll->GetXScale()));
    EXPECT_EQ(pLanes->GetScroll().x, pRoll->GetScroll().x);
    // Another view's time brings the piano roll there, and the lanes with it.
    CSynchronizeHint start(m_pPart->GetIndex(), 0);
    pRoll->OnUpdate(nullptr, kMidiHintSynchronize, &start);
    EXPECT_EQ(pRoll->GetScroll().x, 0);
    EXPECT_EQ(pLanes->GetScroll().x, 0);

    // Removing the split, even by the upper row, removes the lanes.
    splitter.DeleteRow(0);
    MidiViewSettle();
    EXPECT_EQ(splitter.GetRowCount(), 1);
    EXPECT_EQ(splitter.GetPane(0, 0), pRoll);
    EXPECT_EQ(splitter.GetPane(1, 0), nullptr);
    EXPECT_EQ(pFrame->GetOtherPane(pRoll), nullptr);
    splitter.DeleteRow(0);
    EXPECT_EQ(splitter.GetRowCount(), 1);
}

// The user splits with the box at the top of the piano roll's vertical scroll bar: a double click
// halves the frame, a drag splits where it is let go, a click alone does nothing. Split, the box
// goes; unsplit, it is back.
TEST_F(MidiSplitterTest, TheSplitBoxSplitsByDoubleClickOrDrag)
{
    auto* pRoll = dynamic_cast<CMidiPianoRoll*>(
        OpenFrame(2, 700, 500, RUNTIME_CLASS(CMidiFrame), RUNTIME_CLASS(CMidiPianoRoll)));
    ASSERT_NE(pRoll, nullptr);
    CMidiSplitter& splitter = dynamic_cast<CMidiFrame*>(pRoll->GetParentFrame())->GetSplitter();
    QWidget* pBox = splitter.GetSplitBox();
    ASSERT_NE(pBox, nullptr);
    ASSERT_NE(pRoll->GetScrollArea(), nullptr);
    EXPECT_TRUE(pRoll->GetScrollArea()->isAncestorOf(pBox)) << "it sits with the piano roll's scroll bar";
    EXPECT_TRUE(pBox->isVisible());
    QSplitter* pQtSplitter = splitter.GetSplitter();
    ASSERT_NE(pQtSplitter, nullptr);

    QTest::mouseClick(pBox, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    MidiViewSettle();
    EXPECT_EQ(splitter.GetRowCount(), 1) << "a click is not a split";

    QTest::mouseDClick(pBox, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    MidiViewSettle();
    ASSERT_EQ(splitter.GetRowCount(), 2);
    EXPECT_NE(dynamic_cast<CMidiControllersView*>(splitter.GetPane(1, 0)), nullptr);
    EXPECT_FALSE(pBox->isVisible());
    splitter.DeleteRow(1);
    MidiViewSettle();
    EXPECT_EQ(splitter.GetRowCount(), 1);
    EXPECT_TRUE(pBox->isVisible());

    const int nLetGo = pQtSplitter->height() / 3;
    QTest::mousePress(pBox, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    QTest::mouseRelease(pBox, Qt::LeftButton, Qt::NoModifier, pBox->mapFrom(pQtSplitter, QPoint(5, nLetGo)));
    MidiViewSettle();
    ASSERT_EQ(splitter.GetRowCount(), 2);
    EXPECT_NEAR(pQtSplitter->sizes().value(0), nLetGo, pQtSplitter->handleWidth() + 2);

    // Too near an edge for both panes: no split.
    EXPECT_EQ(splitter.SplitPositionAt(2), 0);
    EXPECT_EQ(splitter.SplitPositionAt(pQtSplitter->height() - 2), 0);
    EXPECT_EQ(splitter.SplitPositionAt(nLetGo), nLetGo);
}

// A track over every key fits a tall frame whole; its piano roll still offers the split box.
TEST_F(MidiSplitterTest, TheSplitBoxStaysWhenEveryKeyFits)
{
    auto* pRoll = dynamic_cast<CMidiPianoRoll*>(
        OpenFrame(2, 700, 1000, RUNTIME_CLASS(CMidiFrame), RUNTIME_CLASS(CMidiPianoRoll)));
    ASSERT_NE(pRoll, nullptr);
    AddNote(0, 0, 120, 0);
    AddNote(0, 120, 120, 127);
    pRoll->SetTrack(m_pPart->GetTrack(1));
    pRoll->SetTrack(m_pPart->GetTrack(0));
    MidiViewSettle();
    ASSERT_LE(pRoll->GetContentHeight(), pRoll->GetClientSize().cy) << "every key fits";
    QWidget* pBox = dynamic_cast<CMidiFrame*>(pRoll->GetParentFrame())->GetSplitter().GetSplitBox();
    ASSERT_NE(pBox, nullptr);
    EXPECT_TRUE(pBox->isVisible());
}

// The bar dragged to either edge closes the split: always the lanes, the piano roll taking the
// frame again.
TEST_F(MidiSplitterTest, DraggingTheBarToAnEdgeRemovesTheLanes)
{
    auto* pRoll = dynamic_cast<CMidiPianoRoll*>(
        OpenFrame(2, 700, 500, RUNTIME_CLASS(CMidiFrame), RUNTIME_CLASS(CMidiPianoRoll)));
    ASSERT_NE(pRoll, nullptr);
    CMidiSplitter& splitter = dynamic_cast<CMidiFrame*>(pRoll->GetParentFrame())->GetSplitter();
    QSplitter* pQtSplitter = splitter.GetSplitter();
    ASSERT_NE(pQtSplitter, nullptr);
    const auto drag = [](QWidget* pHandle, int dy) {
        const QPoint from(pHandle->width() / 2, pHandle->height() / 2);
        const QPoint to = from + QPoint(0, dy);
        QMouseEvent press(QEvent::MouseButtonPress, from, pHandle->mapToGlobal(from), Qt::LeftButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pHandle, &press);
        QMouseEvent move(
            QEvent::MouseMove, to, pHandle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pHandle, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, pHandle->mapToGlobal(to), Qt::LeftButton,
            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(pHandle, &release);
        MidiViewSettle();
    };
    for (const int dy : { -2000, 2000, 40 }) {
        if (splitter.GetRowCount() < 2) {
            ASSERT_TRUE(splitter.SplitRow(pQtSplitter->height() / 2));
        }
        MidiViewSettle();
        ASSERT_EQ(pQtSplitter->count(), 2);
        drag(pQtSplitter->handle(1), dy);
        if (dy == 40) {
            EXPECT_EQ(splitter.GetRowCount(), 2) << "a drag within the frame only resizes";
            continue;
        }
        EXPECT_EQ(splitter.GetRowCount(), 1) << dy;
        EXPECT_EQ(splitter.GetPane(0, 0), pRoll);
        EXPECT_GT(pRoll->GetSafeHwnd()->height(), pQtSplitter->height() / 2) << dy;
        EXPECT_TRUE(splitter.GetSplitBox()->isVisible());
    }
}

// A new pane takes the document's snap grid as it starts; that must not quantise what the user
// has selected in the pane beside it.
TEST_F(MidiSplitterTest, SplittingLeavesTheSelectedNotesWhereTheyAre)
{
    auto* pRoll = dynamic_cast<CMidiPianoRoll*>(
        OpenFrame(2, 700, 500, RUNTIME_CLASS(CMidiFrame), RUNTIME_CLASS(CMidiPianoRoll)));
    ASSERT_NE(pRoll, nullptr);
    CMidiSplitter& splitter = dynamic_cast<CMidiFrame*>(pRoll->GetParentFrame())->GetSplitter();
    m_pMidi->SetSnap(kMidiSnapDefaultId); // eighths: 60 ticks at division 120
    pRoll->SetTrack(m_pPart->GetTrack(1));
    CMidiNote* pNote = AddNote(1, 130, 50);
    pNote->SetRangeSelected();
    pRoll->OnUpdate(nullptr, 0, nullptr);
    const bool bCouldUndo = m_pDoc->GetUndoStack().CanUndo();

    ASSERT_TRUE(splitter.SplitRow(300));
    MidiViewSettle();
    ASSERT_NE(dynamic_cast<CMidiControllersView*>(splitter.GetPane(1, 0)), nullptr);
    EXPECT_EQ(pNote->GetAbsTime2(), 130);
    EXPECT_EQ(pNote->GetDuration(), 50);
    EXPECT_EQ(m_pDoc->GetUndoStack().CanUndo(), bCouldUndo) << "no step was recorded";
    EXPECT_EQ(m_pMidi->GetSnapCommand(), kMidiSnapDefaultId);
}

// A snap command in the lanes is the piano roll's beside them: its track's selected notes move.
TEST_F(MidiSplitterTest, SnappingInTheLanesSnapsThePianoRollBesideThem)
{
    auto* pRoll = dynamic_cast<CMidiPianoRoll*>(
        OpenFrame(2, 700, 500, RUNTIME_CLASS(CMidiFrame), RUNTIME_CLASS(CMidiPianoRoll)));
    ASSERT_NE(pRoll, nullptr);
    CMidiSplitter& splitter = dynamic_cast<CMidiFrame*>(pRoll->GetParentFrame())->GetSplitter();
    pRoll->SetTrack(m_pPart->GetTrack(1));
    ASSERT_TRUE(splitter.SplitRow(300));
    MidiViewSettle();
    auto* pLanes = dynamic_cast<CMidiControllersView*>(splitter.GetPane(1, 0));
    ASSERT_NE(pLanes, nullptr);
    CMidiNote* pNote = AddNote(1, 130, 50);
    pNote->SetRangeSelected();
    m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
    ASSERT_TRUE(RunViewCommand(pLanes, 22406));
    EXPECT_EQ(m_pMidi->GetSnapCommand(), 22406);
    EXPECT_EQ(pNote->GetAbsTime2(), 120);
}

// The user's scroll bar actions. The time axis has one bar, under the lowest pane: the piano roll's
// alone, the lanes' once split. Each pane's vertical bar moves that pane only; a horizontal step
// moves both panes once.
TEST_F(MidiSplitterTest, EachPanesScrollBarsMoveThatPane)
{
    auto* pRoll = dynamic_cast<CMidiPianoRoll*>(
        OpenFrame(12, 700, 500, RUNTIME_CLASS(CMidiFrame), RUNTIME_CLASS(CMidiPianoRoll)));
    ASSERT_NE(pRoll, nullptr);
    CMidiSplitter& splitter = dynamic_cast<CMidiFrame*>(pRoll->GetParentFrame())->GetSplitter();
    const auto hasTimeBar = [](CMidiViewBase* pView) {
        auto* pArea = qobject_cast<QAbstractScrollArea*>(pView->GetSafeHwnd());
        return pArea && pArea->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
    };
    const auto step = [](CMidiViewBase* pView, int nBar) {
        CScrollBar* pBar = pView->GetScrollBarCtrl(nBar);
        ASSERT_NE(pBar, nullptr);
        ASSERT_NE(pBar->GetSlider(), nullptr);
        pBar->GetSlider()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        MidiViewSettle();
    };
    const auto pageOf
        = [](CMidiViewBase* pView) { return pView->GetScrollBarCtrl(SB_HORZ)->GetSlider()->pageStep(); };
    pRoll->SetXScale(1.0);
    MidiViewSettle();
    EXPECT_TRUE(hasTimeBar(pRoll));
    int x = pRoll->GetScroll().x;
    step(pRoll, SB_HORZ);
    EXPECT_EQ(pRoll->GetScroll().x, x + pageOf(pRoll)) << "one page, not two";

    ASSERT_TRUE(splitter.SplitRow(250));
    MidiViewSettle();
    auto* pLanes = dynamic_cast<CMidiControllersView*>(splitter.GetPane(1, 0));
    ASSERT_NE(pLanes, nullptr);
    EXPECT_FALSE(hasTimeBar(pRoll));
    EXPECT_TRUE(hasTimeBar(pLanes));
    x = pLanes->GetScroll().x;
    step(pLanes, SB_HORZ);
    EXPECT_EQ(pLanes->GetScroll().x, x + pageOf(pLanes));
    EXPECT_EQ(pRoll->GetScroll().x, pLanes->GetScroll().x);

    // The lanes fit their height; their vertical steps must not reach the piano roll above.
    const int nRollY = pRoll->GetScroll().y;
    step(pLanes, SB_VERT);
    EXPECT_EQ(pRoll->GetScroll().y, nRollY);
    const int nLanesY = pLanes->GetScroll().y;
    step(pRoll, SB_VERT);
    EXPECT_GT(pRoll->GetScroll().y, nRollY);
    EXPECT_EQ(pLanes->GetScroll().y, nLanesY);

    splitter.DeleteRow(1);
    MidiViewSettle();
    EXPECT_TRUE(hasTimeBar(pRoll)) << "unsplit, the piano roll scrolls the time axis again";
}

} // namespace
} // namespace qm::test
