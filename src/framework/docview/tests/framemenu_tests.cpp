/*
 * Exercises the framework's window styles and menus through real document windows. Tests open a
 * document from a template, take its first frame and check the dynamic type or lifetime of the
 * style, menu bar entries and status bar menu found there. The last test sends popups straight to
 * the frame's menu handler and reads the result back from the shared actions.
 */
#include "docviewtestsupport.h"

#include "framework/docview/statusbarmac.h"
#include "framework/widgets/qmqtwindowstyle.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/menu.h"
#include "framework/windows/qmqtaction.h"

#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QStyle>
#include <QToolButton>

namespace qm::test {
namespace {

using FrameMenuTest = DocViewTest;

TEST_F(FrameMenuTest, DocumentWindowsGetTheWindowStyleThatGoesWithThem)
{
    TestDocument* pDoc = NewDocument(AddTemplate(129, kZavDocString));
    ASSERT_NE(pDoc, nullptr);
    auto* pSub = qobject_cast<QMdiSubWindow*>(FramesOf(pDoc).front()->GetSafeHwnd());
    ASSERT_NE(pSub, nullptr);
    // A QPointer turns null when its object is destroyed, so the last expectation proves that the
    // style goes away with its window. It is read only after Settle(), once the close has run its
    // course.
    QPointer<QStyle> style = pSub->style();
    EXPECT_NE(dynamic_cast<QMQtWindowStyle*>(style.data()), nullptr);
    pDoc->OnCloseDocument();
    Settle();
    EXPECT_TRUE(style.isNull());
}

TEST_F(FrameMenuTest, MenuBarAndStatusBarMenusAreCommandMenus)
{
    QMenuBar* pBar = m_pMain->m_pWindow->menuBar();
    m_pMain->ShowMenuBar(kMenuBarNoDocument);
    const QList<QAction*> first = pBar->actions();
    ASSERT_FALSE(first.isEmpty());
    QPointer<QMenu> pOld = first.front()->menu();
    EXPECT_NE(dynamic_cast<CMenu*>(pOld.data()), nullptr);
    // A rebuilt bar has the same menus; the previous ones go.
    m_pMain->ShowMenuBar(kMenuBarNoDocument);
    Settle();
    EXPECT_TRUE(pOld.isNull());
    // Only the size of first is used after the rebuild, since the actions it points to may be
    // gone. Equal sizes show that the old entries were replaced, not added to.
    EXPECT_EQ(pBar->actions().size(), first.size());
    for (QAction* pTop : pBar->actions())
        EXPECT_NE(dynamic_cast<CMenu*>(pTop->menu()), nullptr) << pTop->text().toStdString();

    TestDocument* pDoc = NewDocument(AddTemplate(129, kZavDocString));
    ASSERT_NE(pDoc, nullptr);
    CStatusBarMac* pStatus = FramesOf(pDoc).front()->GetStatusBar();
    ASSERT_NE(pStatus, nullptr);
    QToolButton* pMenuPane = pStatus->GetPane(9);
    ASSERT_NE(pMenuPane, nullptr);
    EXPECT_NE(dynamic_cast<CMenu*>(pMenuPane->menu()), nullptr);
}

TEST_F(FrameMenuTest, PopupItemsUpdateThroughTheFrame)
{
    TestDocument* pDoc = NewDocument(AddTemplate(129, kZavDocString));
    ASSERT_NE(pDoc, nullptr);
    CFrameWnd* pFrame = FramesOf(pDoc).front();
    QMQtActionManager* pManager = QMQtActionManager::Instance();
    struct Case
    {
        const char* name;
        UINT id;
        BOOL autoEnable;
        bool enabled;
    };
    const Case cases[] = {
        { "handled by the view", ID_WINDOW_SPLIT, TRUE, true },
        { "handled nowhere", 40990, TRUE, false },
        { "handled nowhere, no automatic enabling", 40990, FALSE, true },
        { "system command", 0xF100, TRUE, true },
    };
    for (const Case& c : cases) {
        CMenu menu;
        QMQtAction* pAction = pManager->GetOrCreateAction(int(c.id));
        ASSERT_NE(pAction, nullptr);
        // Each row starts from an enabled action, so "handled nowhere" passes only if the handler
        // really disables it. The reset also matters because two rows use id 40990.
        pAction->setEnabled(true);
        menu.addSeparator();
        menu.addAction(pAction);
        pFrame->m_bAutoMenuEnable = c.autoEnable;
        pFrame->OnInitMenuPopup(&menu, 0, FALSE);
        EXPECT_EQ(pAction->isEnabled(), c.enabled) << c.name;
        // A system menu is left alone.
        pAction->setEnabled(!c.enabled);
        pFrame->OnInitMenuPopup(&menu, 0, TRUE);
        EXPECT_EQ(pAction->isEnabled(), !c.enabled) << c.name;
    }
    pFrame->m_bAutoMenuEnable = TRUE;
}

} // namespace
} // namespace qm::test
