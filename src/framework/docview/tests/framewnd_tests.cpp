/*
 * Covers the behaviour of frame windows and of the status bar they own. Small local frames over a
 * plain widget serve the tests that need no document: titles, idle refresh, menu tracking, system
 * commands, activation and messages. The others open documents through the fixture's main window
 * and check layout, switching between document windows, session end and the panes. Many tests are
 * tables of cases that build a new frame for each row, so that no state passes from one row to the
 * next.
 */
#include "docviewtestsupport.h"

#include "framework/controls/qmtoolbtn.h"
#include "framework/controls/scrollbar.h"
#include "framework/core/cmdui.h"
#include "framework/core/globals.h"
#include "framework/docview/framewnd.h"
#include "framework/docview/statusbarmac.h"
#include "framework/widgets/toolsearchwidget.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/qmqtaction.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStatusBar>
#include <QToolButton>

namespace qm::test {
namespace {

using FrameTest = DocViewTest;

// A top-level frame over a plain widget, for the title forms.
class TitleFrame : public CFrameWnd
{
public:
    // The widget has no parent, so it is a window of its own with a title, and this class owns it.
    TitleFrame()
        : m_widget(new QWidget)
    {
        Attach(m_widget);
    }
    ~TitleFrame() override
    {
        QWidget* pWidget = m_widget;
        // Detaching comes first, so the frame no longer refers to the widget when it is destroyed.
        Detach();
        delete pWidget;
    }
    QWidget* m_widget;
};

TEST_F(FrameTest, TitleFormsFollowThePrefixBitAndTheWindowNumber)
{
    struct Case
    {
        DWORD dwStyle;
        int nWindow;
        const char* docName;
        const char* expected;
    };
    // A window number of 2 turns "Song" into "Song:2", and 0 adds no suffix. The prefix bit puts
    // the document before the application title. Without a document name the number is dropped as
    // well, so number 3 with nullptr leaves just "Quavermont".
    const Case cases[] = {
        { FWS_ADDTOTITLE | FWS_PREFIXTITLE, 2, "Song", "Song:2 - Quavermont" },
        { FWS_ADDTOTITLE, 2, "Song", "Quavermont - Song:2" },
        { FWS_ADDTOTITLE | FWS_PREFIXTITLE, 0, "Song", "Song - Quavermont" },
        { FWS_ADDTOTITLE, 0, "Song", "Quavermont - Song" },
        { FWS_ADDTOTITLE, 3, nullptr, "Quavermont" },
    };
    for (const Case& c : cases) {
        TitleFrame frame;
        frame.SetFrameStyle(c.dwStyle);
        frame.SetTitle("Quavermont");
        frame.SetWindowNumber(c.nWindow);
        frame.UpdateFrameTitleForDocument(c.docName);
        EXPECT_EQ(frame.m_widget->windowTitle().toStdString(), c.expected);
    }
}

// A frame whose idle refreshes are counted and whose delayed show code a test sets.
class IdleFrame : public TitleFrame
{
public:
    void OnIdleUpdateCmdUI() override { ++nRefreshes; }
    // A value of -1 means that no show code is pending.
    void SetShowDelay(int nShowCode) { m_nShowDelay = nShowCode; }
    int GetShowDelay() const { return m_nShowDelay; }
    int nRefreshes = 0;
};

TEST_F(FrameTest, IdleTimeShowsOrHidesFramesByTheirDelayAndRefreshesTheShownOnes)
{
    struct Case
    {
        int nShowDelay;
        bool bVisibleBefore;
        int nRefreshes;
        bool bVisibleAfter;
    };
    const Case cases[] = {
        { -1, false, 0, false }, // hidden, nothing pending: left alone
        { -1, true, 1, true },
        { SW_HIDE, true, 1, false }, // hidden first, still refreshed for its pending show code
        { SW_SHOW, false, 1, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nShowDelay);
        IdleFrame frame;
        frame.m_widget->setVisible(c.bVisibleBefore);
        frame.SetShowDelay(c.nShowDelay);
        // The call names no frame, so the walk must find the local one itself. A pending show code
        // is used up by it: the delay reads -1 afterwards in each row, including those that
        // started with SW_HIDE or SW_SHOW.
        CFrameWnd::IdleUpdateFrames();
        EXPECT_EQ(frame.nRefreshes, c.nRefreshes);
        EXPECT_EQ(frame.m_widget->isVisible(), c.bVisibleAfter);
        EXPECT_EQ(frame.GetShowDelay(), -1);
    }

    // The main window is refreshed through its own message, not by the frame walk.
    IdleFrame mainFrame;
    // Visible with nothing pending is the state that gave one refresh in the table above, so a
    // count of 0 here can only come from being the main window.
    mainFrame.m_widget->show();
    // The module state is shared and mainFrame is a local object, so the former pointer is put
    // back before the test ends. Otherwise later code would find a dangling main window.
    CWnd* const pFormerMain = AfxGetModuleState()->m_pMainWnd;
    AfxGetModuleState()->m_pMainWnd = &mainFrame;
    CFrameWnd::IdleUpdateFrames();
    AfxGetModuleState()->m_pMainWnd = pFormerMain;
    EXPECT_EQ(mainFrame.nRefreshes, 0);
}

TEST_F(FrameTest, MenuSelectTracksTheItemsPromptIdUntilTheMenuCloses)
{
    struct Case
    {
        UINT nItemID;
        UINT nFlags;
        UINT expectedTracking;
        BOOL expectedIsTracking;
    };
    // System ids map to 0xEF00 plus their offset from 0xF000 divided by 16: 0xF1EF has offset
    // 0x1EF, which gives 0x1E and so 0xEF1E. The same sum for 0xFF05 would give 0xEFF0, but ids
    // that high share the single prompt 0xEF1F.
    const Case cases[] = {
        { 32771, 0, 32771, TRUE }, // an ordinary command is tracked as itself
        { 0, 0, 0, FALSE }, // no item
        { 32771, 0x0010, 0, FALSE }, // a popup item
        { 32771, 0x0800, 0, FALSE }, // a separator
        { 0xF000, 0, 0xEF00, TRUE }, // system commands share one prompt per 16 ids
        { 0xF1EF, 0, 0xEF1E, TRUE }, { 0xFF05, 0, 0xEF1F, TRUE },
        { 32771, 0xFFFF, AFX_IDS_IDLEMESSAGE, FALSE }, // the menu closed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nItemID);
        TitleFrame frame;
        frame.OnMenuSelect(c.nItemID, c.nFlags, nullptr);
        EXPECT_EQ(frame.GetTrackingID(), c.expectedTracking);
        EXPECT_EQ(frame.IsTracking(), c.expectedIsTracking);
        EXPECT_TRUE(frame.OnCommandHelp(0)) << "the tracked item or the frame's own help id answers";
    }
}

// A command update that records what the handler did to it.
class FrameTestCmdUI : public CCmdUI
{
public:
    void Enable(BOOL bOn) override { nEnabled = bOn ? 1 : 0; }
    // The start value -1 tells "never called" apart from "disabled", which is 0.
    int nEnabled = -1;
};

TEST_F(FrameTest, SystemCommandsHelpModeAndKeyIndicators)
{
    TitleFrame frame;
    frame.GetSafeHwnd()->show();
    frame.OnSysCommand(0xF030, 0);
    EXPECT_TRUE(frame.GetSafeHwnd()->isMaximized());
    frame.OnSysCommand(0xF120, 0);
    EXPECT_FALSE(frame.GetSafeHwnd()->isMaximized());
    frame.OnSysCommand(0xF060, 0); // another system command does nothing
    EXPECT_TRUE(frame.GetSafeHwnd()->isVisible());

    // While the top-level frame is in help mode every command but the help commands is swallowed.
    CFrameWnd* pTop = frame.GetTopLevelFrame();
    ASSERT_NE(pTop, nullptr);
    // The same id 32771 is sent with help mode on and later with it off. Nothing handles it in the
    // second case, which shows that the TRUE here comes from help mode swallowing the command and
    // not from a handler.
    pTop->m_bHelpMode = TRUE;
    EXPECT_TRUE(frame.OnCommand(WPARAM(32771), 0));
    EXPECT_FALSE(frame.OnCommand(WPARAM(57670), 0)) << "a help command goes on to the message map";
    pTop->m_bHelpMode = FALSE;
    EXPECT_FALSE(frame.OnCommand(WPARAM(32771), 0));

    EXPECT_EQ(frame.OnHelpHitTest(), 0) << "no resource id";
    EXPECT_TRUE(frame.OnCommandHelp(0)) << "the help id of the frame's resource";
    EXPECT_TRUE(frame.OnCommandHelp(0x1234));

    // Caps Lock, Num Lock and the two ids of key 0 are indicators; other ids route on.
    for (const UINT nID : { 59137u, 59138u, 59139u, 59142u, 59140u }) {
        FrameTestCmdUI cmdUI;
        cmdUI.m_nID = nID;
        frame.OnUpdateKeyIndicator(&cmdUI);
        // The test asks only whether Enable() was called, not with which value, because that
        // depends on the lock keys of the machine it runs on. A handled indicator also stops the
        // routing, while 59140 leaves both fields untouched.
        const bool bIndicator = nID != 59140u;
        EXPECT_EQ(cmdUI.nEnabled != -1, bIndicator) << nID;
        EXPECT_EQ(cmdUI.m_bContinueRouting != FALSE, !bIndicator) << nID;
    }
    frame.GetSafeHwnd()->hide();
}

TEST_F(FrameTest, ActivatingAFrameShowsAndRaisesByTheShowCode)
{
    TitleFrame frame;
    ASSERT_TRUE(frame.GetSafeHwnd()->isHidden());
    frame.ActivateFrame(-1); // hidden: shown normally
    EXPECT_TRUE(frame.GetSafeHwnd()->isVisible());
    frame.ActivateFrame(SW_HIDE);
    EXPECT_TRUE(frame.GetSafeHwnd()->isHidden());
    // Maximised is used so that the following call with -1 has something to disturb: had it shown
    // the window normally, the maximised state would be lost.
    frame.ActivateFrame(SW_SHOWMAXIMIZED);
    EXPECT_TRUE(frame.GetSafeHwnd()->isMaximized());
    frame.ActivateFrame(-1); // visible and not minimised: left as it is
    EXPECT_TRUE(frame.GetSafeHwnd()->isMaximized());
    frame.GetSafeHwnd()->hide();
}

// A frame whose client part makes a status bar says it is ready once it is created.
TEST_F(FrameTest, AFrameCreatedWithAStatusBarSaysReady)
{
    struct StatusFrame : TitleFrame
    {
        BOOL OnCreateClient(LPCREATESTRUCT, CCreateContext*) override
        {
            // Asking for the bar during client creation means that it already exists when
            // OnCreate() gets to setting the ready text.
            GetStatusBar();
            return TRUE;
        }
    } frame;
    CREATESTRUCT cs {};
    // OnCreate() follows the Windows convention, where 0 lets the creation go on and -1 stops it.
    EXPECT_EQ(frame.OnCreate(&cs), 0);
    ASSERT_NE(frame.GetStatusBar(), nullptr);
    EXPECT_STREQ(frame.GetStatusBar()->GetPaneText(0), QObject::tr("Ready").toUtf8().constData());
}

// A system shutdown reaching the main window closes every document; one that is not ending, or
// that reaches another frame, closes nothing.
TEST_F(FrameTest, AnEndingSessionClosesEveryDocumentThroughTheMainWindow)
{
    CMultiDocTemplate* pZav = AddTemplate(129, kZavDocString);
    TestDocument* pDoc = NewDocument(pZav);
    ASSERT_NE(pDoc, nullptr);
    // The shutdown handler acts only for the application's main window, so the rest of the test
    // has a meaning only if the fixture's frame is that window.
    ASSERT_EQ(AfxGetApp()->m_pMainWnd, m_pMain);
    CFrameWnd* pChild = FramesOf(pDoc).front();
    // Each of these two calls meets just one of the two conditions: the child frame gets an ending
    // session, and the main window gets one that is not ending. The count of 1 covers both.
    pChild->OnShutdown(TRUE);
    m_pMain->OnShutdown(FALSE);
    EXPECT_EQ(m_app->GetDocManager()->GetOpenDocumentCount(), 1);
    m_pMain->OnShutdown(TRUE);
    Settle();
    EXPECT_EQ(m_app->GetDocManager()->GetOpenDocumentCount(), 0);
}

TEST_F(FrameTest, MessageStringsGoToTheStatusBarAndAnswerThePreviousId)
{
    TitleFrame frame;
    CStatusBarMac* pBar = frame.GetStatusBar();
    ASSERT_NE(pBar, nullptr);
    EXPECT_EQ(frame.GetMessageBar(), pBar);
    // The text travels as a pointer inside the LPARAM, and the return value is the id from the
    // call before. The first two calls therefore answer 0, since the first one set id 0, and the
    // third answers the 32771 set by the second.
    EXPECT_EQ(frame.OnSetMessageString(0, LPARAM("Tempo 120")), 0);
    EXPECT_STREQ(pBar->GetPaneText(0), "Tempo 120");
    EXPECT_EQ(frame.OnSetMessageString(32771, LPARAM("Next")), 0);
    EXPECT_STREQ(pBar->GetPaneText(0), "Next");
    EXPECT_EQ(frame.GetLastMessageID(), 32771u);
    EXPECT_EQ(frame.GetTrackingID(), 32771u);
    EXPECT_EQ(frame.OnSetMessageString(0, LPARAM("")), LRESULT(32771)) << "the previous id";
}

TEST_F(FrameTest, StatusBarAndBothScrollBarsLeaveTheViewItsRest)
{
    CMultiDocTemplate* pZav = AddTemplate(129, kZavDocString);
    TestDocument* pDoc = NewDocument(pZav);
    ASSERT_NE(pDoc, nullptr);
    auto* pFrame = dynamic_cast<CMDIChildWnd*>(FramesOf(pDoc).front());
    ASSERT_NE(pFrame, nullptr);
    // The three bars have to exist before RecalcLayout(), because the view gets only what they
    // leave over.
    ASSERT_NE(pFrame->GetHorzScrollBar(), nullptr);
    ASSERT_NE(pFrame->GetVertScrollBar(), nullptr);
    ASSERT_NE(pFrame->GetStatusBar(), nullptr);

    pFrame->GetContentWidget()->resize(400, 300);
    pFrame->RecalcLayout(TRUE);
    CRect view;
    pFrame->GetView()->GetWindowRect(&view);
    // The vertical scroll bar takes 15 of the 400 pixels in width. The horizontal scroll bar and
    // the status bar together take 35 of the 300 in height.
    EXPECT_EQ(view.Width(), 385);
    EXPECT_EQ(view.Height(), 265);
}

TEST_F(FrameTest, ActivatingADocumentWindowShowsItsMenuBarAndStatusBar)
{
    CMultiDocTemplate* pZav = AddTemplate(129, kZavDocString);
    CMultiDocTemplate* pImage = AddTemplate(130, "\n Image\nImage\nImage Files\n.tif");
    TestDocument* pScore = NewDocument(pZav);
    TestDocument* pPicture = NewDocument(pImage);
    ASSERT_NE(pScore, nullptr);
    ASSERT_NE(pPicture, nullptr);
    CFrameWnd* pScoreFrame = FramesOf(pScore).front();
    CFrameWnd* pPictureFrame = FramesOf(pPicture).front();
    CStatusBarMac* pScoreBar = pScoreFrame->GetStatusBar();

    // The picture was opened last and its window is the active one, so this is a real switch and
    // not a repeat of the current state.
    m_pMain->m_pArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(pScoreFrame->GetSafeHwnd()));
    EXPECT_EQ(m_pMain->GetShownMenuBarId(), 129u);
    // Each document frame has a status bar of its own, and they share the main window's status bar
    // as their place. With two documents open, exactly one may be visible, or the bars would stand
    // side by side.
    int shownBars = 0;
    for (QWidget* pChild : m_pMain->m_pWindow->statusBar()->findChildren<QWidget*>()) {
        if (dynamic_cast<CStatusBarMac*>(pChild) && pChild->isVisible())
            ++shownBars;
    }
    EXPECT_EQ(shownBars, 1);
    EXPECT_TRUE(pScoreBar->isVisible());

    m_pMain->m_pArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(pPictureFrame->GetSafeHwnd()));
    EXPECT_EQ(m_pMain->GetShownMenuBarId(), 130u);
    EXPECT_EQ(m_pMain->GetActiveFrame(), pPictureFrame);
    // Here the menu bar is switched by its id alone, without activating another window.
    EXPECT_EQ(SetMainFrameMenu(129), TRUE);
    EXPECT_EQ(m_pMain->GetShownMenuBarId(), 129u);

    pScore->OnCloseDocument();
    pPicture->OnCloseDocument();
    Settle();
    EXPECT_EQ(m_pMain->GetShownMenuBarId(), UINT(kMenuBarNoDocument));
}

// The panes as built: four borderless text panes, the five picture buttons of their commands, the
// drop-down pane with the zoom popup, laid out after the search field with the spacer after pane 0.
TEST_F(FrameTest, StatusBarIsBuiltFromItsPanesInOrder)
{
    CMultiDocTemplate* pZav = AddTemplate(129, kZavDocString);
    TestDocument* pDoc = NewDocument(pZav);
    ASSERT_NE(pDoc, nullptr);
    CStatusBarMac* pBar = FramesOf(pDoc).front()->GetStatusBar();
    ASSERT_EQ(pBar->GetPaneCount(), 10);
    // The failed cast is what separates the text panes from the command buttons that follow them.
    for (int i : { 0, 1, 2, 3 }) {
        EXPECT_EQ(pBar->GetPane(i)->styleSheet(), "QToolButton { border: none; }") << i;
        EXPECT_EQ(dynamic_cast<CQMToolBtn*>(pBar->GetPane(i)), nullptr) << i;
    }
    EXPECT_GE(pBar->GetPane(0)->minimumWidth(), 50);
    const int ids[] = { 906, 904, 905, 903, 902 };
    for (int i = 0; i < 5; ++i) {
        // Pane 4 + i belongs to ids[i], so pane 4 carries 906 and pane 8 carries 902. The ids do
        // not run in numeric order.
        auto* pButton = dynamic_cast<CQMToolBtn*>(pBar->GetPane(4 + i));
        ASSERT_NE(pButton, nullptr) << 4 + i;
        EXPECT_EQ(pButton->GetCommandId(), ids[i]);
        EXPECT_EQ(pButton->size(), QSize(30, 20)) << 4 + i;
    }
    QToolButton* pDropDown = pBar->GetPane(9);
    EXPECT_EQ(pDropDown->popupMode(), QToolButton::InstantPopup);
    EXPECT_TRUE(pDropDown->styleSheet().startsWith("QToolButton { border: none; padding-right: 5px;}"));
    EXPECT_TRUE(pDropDown->styleSheet().contains("arrow_grey.svg"));
    ASSERT_NE(pDropDown->menu(), nullptr);
    EXPECT_FALSE(pDropDown->menu()->actions().isEmpty());
    EXPECT_EQ(pBar->GetToolSearch()->maximumWidth(), 250);

    auto* pLayout = qobject_cast<QHBoxLayout*>(pBar->layout());
    ASSERT_NE(pLayout, nullptr);
    // Twelve items are the search field, ten panes and one spacer. Because the spacer sits at
    // index 2, pane 0 is at index 1 but a later pane i is at 2 + i: pane 1 at 3 and pane 9 at 11.
    ASSERT_EQ(pLayout->count(), 12);
    EXPECT_EQ(pLayout->itemAt(0)->widget(), static_cast<QWidget*>(pBar->GetToolSearch()));
    EXPECT_EQ(pLayout->itemAt(1)->widget(), pBar->GetPane(0));
    EXPECT_NE(pLayout->itemAt(2)->spacerItem(), nullptr);
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(pLayout->itemAt(2 + i)->widget(), pBar->GetPane(i)) << i;
}

TEST_F(FrameTest, StatusBarPanes)
{
    CMultiDocTemplate* pZav = AddTemplate(129, kZavDocString);
    TestDocument* pDoc = NewDocument(pZav);
    ASSERT_NE(pDoc, nullptr);
    CStatusBarMac* pBar = FramesOf(pDoc).front()->GetStatusBar();
    ASSERT_EQ(pBar->GetPaneCount(), 10);
    EXPECT_EQ(pBar->GetDlgCtrlID(), 59393);
    EXPECT_EQ(pBar->objectName(), "CStatusBarMac");

    // Out-of-range panes are ignored.
    pBar->SetPaneText(12, "nothing", TRUE);
    pBar->SetPaneText(-1, "nothing", TRUE);
    // Valid panes are 0 to 9, so 10 is the first index past the end. Reading is as tolerant as
    // writing: pane 12 answers an empty text below.
    pBar->SetPaneWidth(10, 40);
    pBar->SetPaneText(1, "Bar 3", TRUE);
    EXPECT_STREQ(pBar->GetPaneText(1), "Bar 3");
    EXPECT_TRUE(pBar->GetPaneText(12).IsEmpty());

    // A width of 0 hides a pane; a later width does not show it again.
    pBar->show();
    pBar->SetPaneWidth(3, 0);
    // isHidden() reports the pane's own hidden flag and does not depend on whether its parents are
    // on screen.
    EXPECT_TRUE(pBar->GetPane(3)->isHidden());
    pBar->SetPaneWidth(3, 40);
    EXPECT_EQ(pBar->GetPane(3)->minimumWidth(), 40);
    EXPECT_TRUE(pBar->GetPane(3)->isHidden());

    // The five flags belong to panes 4 to 8 in order, so the second one, FALSE, disables pane 5
    // and the fourth disables pane 7.
    pBar->EnablePanes(TRUE, FALSE, TRUE, FALSE, TRUE);
    EXPECT_TRUE(pBar->GetPane(4)->isEnabled());
    EXPECT_FALSE(pBar->GetPane(5)->isEnabled());
    EXPECT_FALSE(pBar->GetPane(7)->isEnabled());
    EXPECT_TRUE(pBar->GetPane(8)->isEnabled());

    // Panes 1 and 2 add their flag to the application's flags word and trigger command 32876.
    static int runs = 0;
    QMQtActionManager::Instance()->AddCommandHandler(
        int(kStatusBarPaneCommand), kCommandLevelApplication, [](CObject*) { return true; },
        [](CObject*) { ++runs; });
    struct Case
    {
        int pane;
        DWORD flags;
    };
    for (const Case& c : { Case { 2, 0x301 }, Case { 1, 0x201 } }) {
        // Clicking adds bits and clears none, so the word is reset for each row. From 0x1, pane 2
        // adds 0x300 and gives 0x301. Without the reset, those bits would still be set when pane 1
        // adds its 0x200, and 0x201 could not come out.
        m_app->SetFlags(0x1);
        const int before = runs;
        pBar->GetPane(c.pane)->click();
        EXPECT_EQ(m_app->GetFlags(), c.flags) << "pane " << c.pane;
        EXPECT_EQ(runs, before + 1) << "pane " << c.pane;
    }

    // FocusEdit then typing replaces the whole search text.
    pBar->SetEditText("old text");
    // The old text has to be selected by this call, so that the first typed character replaces it.
    // With a bare cursor the new characters would be added to "old text".
    pBar->FocusEdit();
    for (QChar ch : QStringLiteral("new")) {
        // A line edit inserts the text carried by the event, so the key code can stay 0. Sending
        // the event straight to the field also makes the test independent of which window has the
        // keyboard focus.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(pBar->GetSearchField(), &press);
    }
    EXPECT_STREQ(pBar->GetEditText(), "new");
}

} // namespace
} // namespace qm::test
