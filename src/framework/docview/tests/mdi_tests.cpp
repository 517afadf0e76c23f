/*
 * Checks how the main frame and its MDI area manage document windows: arranging, tabbing, stepping
 * between them, opening sizes, titles and unhandled commands. Most tests open documents from one
 * template, let the event loop settle and then compare the geometry, the active window or the
 * title text. Arranging commands also save their mode in the settings, and that saved mode decides
 * what happens to windows opened later. The splitter helpers are tested at the end on a plain
 * QSplitter, without the fixture.
 */
#include "docviewtestsupport.h"

#include "framework/core/cmdui.h"
#include "modalcloser.h"

#include <QLabel>
#include <QMdiSubWindow>
#include <QShortcut>
#include <QSplitter>

#include <string>

namespace qm::test {
namespace {

using MdiTest = DocViewTest;

class MdiTestCmdUI : public CCmdUI
{
public:
    void Enable(BOOL bOn = TRUE) override { m_bEnabled = bOn; }
    void SetCheck(int nCheck = 1) override { m_nCheck = nCheck; }
    BOOL m_bEnabled = FALSE;
    // As -1 is neither checked nor unchecked, a test can tell that SetCheck() was called at all.
    int m_nCheck = -1;
};

TEST_F(MdiTest, WindowCommandsArrangeAndSaveTheirMode)
{
    CMultiDocTemplate* pZav = AddTemplate(129, kZavDocString);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(NewDocument(pZav), nullptr);
    QMQtMdiArea* pArea = m_pMain->m_pArea;
    // The size is fixed and settled before the viewport is measured, because the expected
    // rectangles below are computed from that measurement.
    pArea->resize(900, 600);
    Settle();
    const int width = pArea->viewport()->width();
    const int height = pArea->viewport()->height();

    ASSERT_TRUE(m_pMain->OnMDIWindowCmd(ID_WINDOW_ARRANGE));
    EXPECT_EQ(m_settings->GetHiddenInt(kMdiArrangementProperty), int(kMdiSideBySide));
    const QList<QMdiSubWindow*> windows = pArea->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(windows.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // The division is on integers: a viewport 900 wide gives columns at 0, 300 and 600, and
        // one of 901 leaves the last pixel unused. Creation order decides which window gets which
        // column.
        EXPECT_EQ(windows[i]->geometry(), QRect(i * (width / 3), 0, width / 3, height)) << i;
    }

    // This command makes full-width rows one below the other, whereas the arrange command above
    // makes full-height columns.
    ASSERT_TRUE(m_pMain->OnMDIWindowCmd(ID_WINDOW_TILE_VERT));
    EXPECT_EQ(m_settings->GetHiddenInt(kMdiArrangementProperty), int(kMdiStacked));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(windows[i]->geometry(), QRect(0, i * (height / 3), width, height / 3)) << i;

    EXPECT_FALSE(m_pMain->OnMDIWindowCmd(12345));

    // Cascade while tabbed: tabbed mode off, mode 3 saved, and a new window is cascaded too.
    pArea->SetTabbed(true);
    EXPECT_TRUE(m_settings->GetHiddenBool(kMdiTabbedProperty));
    ASSERT_TRUE(m_pMain->OnMDIWindowCmd(ID_WINDOW_CASCADE));
    EXPECT_FALSE(pArea->IsTabbed());
    EXPECT_FALSE(m_settings->GetHiddenBool(kMdiTabbedProperty));
    EXPECT_EQ(m_settings->GetHiddenInt(kMdiArrangementProperty), int(kMdiCascaded));
    ASSERT_NE(NewDocument(pZav), nullptr);
    const QList<QMdiSubWindow*> cascaded = pArea->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(cascaded.size(), 4);
    // The fourth window was opened after the command, so its place to the right of and below the
    // third comes from the saved mode.
    EXPECT_LT(cascaded[2]->x(), cascaded[3]->x());
    EXPECT_LT(cascaded[2]->y(), cascaded[3]->y());

    // The command states: checked for the saved mode, never while tabbed.
    MdiTestCmdUI cascade;
    cascade.m_nID = ID_WINDOW_CASCADE;
    m_pMain->OnUpdateMDIWindowCmd(&cascade);
    EXPECT_EQ(cascade.m_nCheck, 1);
    EXPECT_TRUE(cascade.m_bEnabled);
    MdiTestCmdUI tile;
    tile.m_nID = ID_WINDOW_TILE_HORZ;
    m_pMain->OnUpdateMDIWindowCmd(&tile);
    EXPECT_EQ(tile.m_nCheck, 0);
    // The same cascade object is used again and still holds a check of 1, so the handler must set
    // 0 explicitly. Leaving it alone would fail the test.
    pArea->SetTabbed(true);
    m_pMain->OnUpdateMDIWindowCmd(&cascade);
    EXPECT_EQ(cascade.m_nCheck, 0);
}

TEST_F(MdiTest, WithoutASavedModeNewWindowsStayWhereTheAreaPutsThem)
{
    CMultiDocTemplate* pZav = AddTemplate(129, kZavDocString);
    ASSERT_NE(NewDocument(pZav), nullptr);
    QMdiSubWindow* pFirst = m_pMain->m_pArea->subWindowList().first();
    // Applying any arrangement to the second window would also move the first one, which makes its
    // geometry a good witness.
    const QRect before = pFirst->geometry();
    ASSERT_NE(NewDocument(pZav), nullptr);
    EXPECT_EQ(pFirst->geometry(), before);
    // A new window opens at 80 % of the area.
    QMdiSubWindow* pSecond = m_pMain->m_pArea->subWindowList(QMdiArea::CreationOrder).last();
    // The 1 taken off allows for rounding: an area 1000 wide asks for at least 799.
    EXPECT_GE(pSecond->widget()->width(), int(m_pMain->m_pArea->width() * 0.8) - 1);
}

TEST_F(MdiTest, LiningUpTakesOnlyTheVisibleWindowsAndRestoresMaximisedOnes)
{
    CMultiDocTemplate* pZav = AddTemplate(129, kZavDocString);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(NewDocument(pZav), nullptr);
    QMQtMdiArea* pArea = m_pMain->m_pArea;
    pArea->resize(900, 600);
    Settle();
    const QList<QMdiSubWindow*> windows = pArea->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(windows.size(), 3);
    // With one of three windows hidden, the space is divided by two, and the window created third
    // takes the second place.
    windows[1]->hide();
    const QRect hiddenBefore = windows[1]->geometry();
    // A maximised window has to be restored before it is given its share, or it would keep
    // covering the whole area.
    windows[2]->showMaximized();
    Settle();
    const int width = pArea->viewport()->width();
    const int height = pArea->viewport()->height();

    pArea->TileSideBySide();
    EXPECT_EQ(windows[0]->geometry(), QRect(0, 0, width / 2, height));
    EXPECT_EQ(windows[2]->geometry(), QRect(width / 2, 0, width / 2, height));
    EXPECT_FALSE(windows[2]->isMaximized());
    EXPECT_EQ(windows[1]->geometry(), hiddenBefore);
    EXPECT_FALSE(windows[1]->isVisible());

    pArea->TileStacked();
    EXPECT_EQ(windows[0]->geometry(), QRect(0, 0, width, height / 2));
    EXPECT_EQ(windows[2]->geometry(), QRect(0, height / 2, width, height / 2));

    // Tabbed, or with no visible window, nothing moves.
    pArea->SetTabbed(true);
    pArea->TileSideBySide();
    pArea->SetTabbed(false);
    Settle();
    // An odd rectangle that no tiling would produce is set before the windows are hidden, so any
    // move by the two calls below would show.
    windows[0]->setGeometry(10, 20, 200, 100);
    windows[2]->hide();
    windows[0]->hide();
    pArea->TileStacked();
    pArea->TileSideBySide();
    EXPECT_EQ(windows[0]->geometry(), QRect(10, 20, 200, 100));
}

TEST_F(MdiTest, AreaShortcutsStepToTheNextAndThePreviousWindow)
{
    CMultiDocTemplate* pZav = AddTemplate(129, kZavDocString);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(NewDocument(pZav), nullptr);
    QMQtMdiArea* pArea = m_pMain->m_pArea;
    Settle();
    QShortcut* pNext = nullptr;
    QShortcut* pPrevious = nullptr;
    // Only direct children are searched, which leaves out shortcuts belonging to the document
    // windows or to widgets inside them.
    for (QShortcut* pShortcut : pArea->findChildren<QShortcut*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (pShortcut->key() == QKeySequence(QKeySequence::NextChild))
            pNext = pShortcut;
        else if (pShortcut->key() == QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab))
            pPrevious = pShortcut;
    }
    ASSERT_NE(pNext, nullptr);
    ASSERT_NE(pPrevious, nullptr);
    // With this context the shortcut works while the focus is on the area or on any widget inside
    // it, such as a view in a document window.
    EXPECT_EQ(pNext->context(), Qt::WidgetWithChildrenShortcut);
    EXPECT_EQ(pPrevious->context(), Qt::WidgetWithChildrenShortcut);

    const QList<QMdiSubWindow*> windows = pArea->subWindowList(QMdiArea::ActivationHistoryOrder);
    ASSERT_EQ(windows.size(), 3);
    pArea->setActiveSubWindow(windows[0]);
    QMdiSubWindow* pStart = pArea->activeSubWindow();
    // Emitting the signal runs the connected code directly, so no key press or focused window is
    // needed.
    emit pNext->activated();
    QMdiSubWindow* pAfterNext = pArea->activeSubWindow();
    EXPECT_NE(pAfterNext, pStart);
    emit pPrevious->activated();
    EXPECT_EQ(pArea->activeSubWindow(), pStart);
}

TEST_F(MdiTest, TheMainTitleNamesTheDocumentOfTheWindowMadeActive)
{
    CMultiDocTemplate* pZav = AddTemplate(129, kZavDocString);
    TestDocument* pFirst = NewDocument(pZav);
    TestDocument* pSecond = NewDocument(pZav);
    ASSERT_NE(pFirst, nullptr);
    ASSERT_NE(pSecond, nullptr);
    Settle();
    QMQtMdiArea* pArea = m_pMain->m_pArea;
    const auto subWindowOf
        = [](CDocument* pDoc) { return qobject_cast<QMdiSubWindow*>(FramesOf(pDoc).front()->GetSafeHwnd()); };
    const auto mainTitle = [this] { return m_pMain->m_pWindow->windowTitle(); };
    // The document opened last is the active one. Activating the first is therefore a real change,
    // and with just two windows the previous one is the second again.
    ASSERT_EQ(pArea->activeSubWindow(), subWindowOf(pSecond));
    EXPECT_TRUE(mainTitle().endsWith(pSecond->GetTitle().ToQString())) << mainTitle().toStdString();

    // Activated by code or by the area's own window stepping, as the keyboard does.
    pArea->setActiveSubWindow(subWindowOf(pFirst));
    EXPECT_TRUE(mainTitle().endsWith(pFirst->GetTitle().ToQString())) << mainTitle().toStdString();
    pArea->activatePreviousSubWindow();
    EXPECT_EQ(pArea->activeSubWindow(), subWindowOf(pSecond));
    EXPECT_TRUE(mainTitle().endsWith(pSecond->GetTitle().ToQString())) << mainTitle().toStdString();
}

TEST_F(MdiTest, ADocumentWindowOpensAtFourFifthsOfTheAreaAndIsReportedAsTheActiveChild)
{
    m_pMain->m_pArea->resize(1000, 600);
    const CRect client = m_pMain->GetMDIClientRect();
    EXPECT_EQ(client.left, 0);
    EXPECT_EQ(client.Width(), m_pMain->m_pArea->viewport()->width());
    EXPECT_EQ(client.Height(), m_pMain->m_pArea->viewport()->height());
    EXPECT_EQ(m_pMain->MDIGetActive(), nullptr);

    CMultiDocTemplate* pZav = AddTemplate(129, kZavDocString);
    TestDocument* pDoc = NewDocument(pZav);
    ASSERT_NE(pDoc, nullptr);
    Settle();
    CFrameWnd* pFrame = FramesOf(pDoc).front();
    auto* pSub = qobject_cast<QMdiSubWindow*>(pFrame->GetSafeHwnd());
    ASSERT_NE(pSub, nullptr);
    auto* pContent = dynamic_cast<QMQtMdiWidget*>(pSub->widget());
    ASSERT_NE(pContent, nullptr);
    const QSize hint = pContent->sizeHint();
    // Four fifths of the area set above: 800 of 1000 in width and 480 of 600 in height.
    EXPECT_GE(hint.width(), 800);
    EXPECT_GE(hint.height(), 480);
    QMQtMdiWidget loose;
    // The qualified call bypasses the override, so the two values differ unless the override falls
    // back to the base class.
    EXPECT_EQ(loose.sizeHint(), loose.QWidget::sizeHint()) << "outside an area: the widget's own hint";

    // The flag starts as TRUE so that the FALSE below proves the call wrote to it.
    BOOL bMaximized = TRUE;
    EXPECT_EQ(m_pMain->MDIGetActive(&bMaximized), pFrame);
    EXPECT_FALSE(bMaximized);
    pSub->showMaximized();
    EXPECT_EQ(m_pMain->MDIGetActive(&bMaximized), pFrame);
    EXPECT_TRUE(bMaximized);
    EXPECT_EQ(m_pMain->GetActiveFrame(), pFrame);
}

// A system command nobody handles counts as handled by the main frame; other unhandled commands
// do not.
TEST_F(MdiTest, UnhandledSystemCommandsAreTakenByTheMainFrame)
{
    // Both 0xF123 and the top value 0xFFFF count as system commands, while 0xEFFE lies below
    // 0xF000 and is reported as unhandled.
    EXPECT_TRUE(m_pMain->OnCommand(WPARAM(0xF123), 0));
    EXPECT_TRUE(m_pMain->OnCommand(WPARAM(0xFFFF), 0));
    EXPECT_FALSE(m_pMain->OnCommand(WPARAM(0xEFFE), 0));
    CREATESTRUCT cs;
    EXPECT_TRUE(m_pMain->PreCreateWindow(cs));
    EXPECT_STREQ(cs.lpszClass, "AfxMDIFrame70s");
}

TEST_F(MdiTest, NewWindowWithoutADocumentWindowOnlyShowsABox)
{
    // The closer has to exist before the call, because a modal box keeps OnWindowNew() from
    // returning until it is closed.
    test::ModalCloser closer;
    m_pMain->OnWindowNew();
    EXPECT_TRUE(closer.acted());
    EXPECT_TRUE(m_pMain->m_pArea->subWindowList().isEmpty());
}

// A document window's title is the document's title cut to 515 characters, with the window
// number only while the whole stays below 516.
TEST_F(MdiTest, DocumentWindowTitlesAreCutAndNumberedWithinTheirLimit)
{
    CMultiDocTemplate* pZav = AddTemplate(129, kZavDocString);
    TestDocument* pDoc = NewDocument(pZav);
    ASSERT_NE(pDoc, nullptr);
    pDoc->SetTitle(std::string(600, 'x').c_str());
    QWidget* pFirst = FramesOf(pDoc).front()->GetSafeHwnd();
    EXPECT_EQ(pFirst->windowTitle().size(), 515);

    // A second window on the same document is what brings the numbers into the titles, which makes
    // the first window number 1.
    m_pMain->OnWindowNew();
    ASSERT_EQ(FramesOf(pDoc).size(), 2u);
    // The suffix ":1" needs two characters. With 513 the total is 515 and it fits; with 514 it
    // would be 516, so the number is left out entirely and the title is not shortened to make
    // room.
    const struct
    {
        int nTitle;
        QString expected;
    } cases[] = {
        { 513, QString(513, 'y') + ":1" },
        { 514, QString(514, 'y') },
        { 515, QString(515, 'y') },
    };
    for (const auto& c : cases) {
        pDoc->SetTitle(std::string(size_t(c.nTitle), 'y').c_str());
        EXPECT_EQ(pFirst->windowTitle(), c.expected) << c.nTitle;
    }
}

TEST_F(MdiTest, TheDashMenuCharacterIsTakenOnlyWhileACloseProcedureIsSet)
{
    m_pMain->m_lpfnCloseProc = [](CFrameWnd*) {};
    EXPECT_EQ(m_pMain->OnMenuChar('-', 0, nullptr), 0);
    m_pMain->m_lpfnCloseProc = nullptr;
    // A plain CFrameWnd serves as the reference, so the test states that the base class answers
    // without fixing what that answer is.
    EXPECT_EQ(m_pMain->OnMenuChar('-', 0, nullptr), CFrameWnd().OnMenuChar('-', 0, nullptr));
}

TEST(MdiSplitter, RatioAndOrientationOfTwoPanes)
{
    QSplitter splitter(Qt::Horizontal);
    auto* first = new QLabel("first");
    auto* second = new QLabel("second");
    splitter.addWidget(first);
    splitter.addWidget(second);
    // Without a handle all 400 pixels go to the panes, so 300 and 100 give exactly 0.75. That
    // value has an exact float form, which allows the comparison with EXPECT_EQ.
    splitter.setHandleWidth(0);
    splitter.resize(400, 100);
    splitter.show();

    splitter.setSizes({ 300, 100 });
    EXPECT_EQ(GetSplitterRatio(&splitter), 0.75f);
    splitter.setSizes({ 200, 200 });
    SetSplitterRatio(&splitter, 0.75f);
    EXPECT_EQ(splitter.sizes(), QList<int>({ 300, 100 }));

    // Changing the orientation also swaps the two panes. That is why the repeated call below
    // matters: a second swap would put the first pane back in front.
    SetSplitterOrientation(&splitter, 1);
    EXPECT_EQ(splitter.orientation(), Qt::Vertical);
    EXPECT_EQ(splitter.widget(0), second);
    EXPECT_EQ(splitter.widget(1), first);
    EXPECT_EQ(splitter.count(), 2);
    SetSplitterOrientation(&splitter, 1); // already vertical: nothing changes
    EXPECT_EQ(splitter.widget(0), second);
    SetSplitterOrientation(nullptr, 2);

    QSplitter empty;
    // With no panes there are no sizes to divide, and the ratio is then 1.
    EXPECT_EQ(GetSplitterRatio(&empty), 1.0f);
}

} // namespace
} // namespace qm::test
