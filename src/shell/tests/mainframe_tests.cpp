/*
 * Starts the application on a private settings store for each test and drives its main window
 * through calls, triggered commands and synthetic events. The fixture fills the store, builds the
 * app, and borrows the main frame and its tab bar from it, so both pointers die with the app.
 * Tests find commands by number in the shared action manager, then read the result from the frame,
 * its bars, the settings or the driver. Effects that are queued rather than immediate become
 * visible only after the event loop has been pumped, and command states are refreshed by a call to
 * UpdateActions.
 */
#include "shell/mainframe.h"

#include "framework/controls/qmtoolbtn.h"
#include "framework/docview/statusbarmac.h"
#include "framework/io/macpreferences.h"
#include "framework/widgets/bluetabbar.h"
#include "framework/winapi/sysinfo.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/qmqtaction.h"
#include "midi/playback/driver/driverstate16.h"
#include "midi/playback/sequencer/midiplayback.h"
#include "modalcloser.h"
#include "resources/resourcestrings.h"
#include "resources/theme.h"
#include "settings/propertiesowner.h"
#include "shell/qmminiconsole.h"
#include "shell/quavermont4app.h"

#include "shell/waitstatus.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenuBar>
#include <QMimeData>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <set>
#include <string>

namespace qm {
namespace {

// Every test has a store of its own: ctest runs tests in parallel processes.
std::string FrameTestStoreName()
{
    // current_test_info() is null outside a running test, so this may be called from SetUp, a test
    // body or TearDown, but not from static initialisation. Within one test it gives the same name
    // each time, which lets TearDown find the file that SetUp wrote.
    return std::string("QuavermontFrameTest_")
        + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// Records the names of files it is asked to open and loads nothing, so drop tests need no real
// files on disk.
class FrameTestApp : public CQuavermont4App
{
public:
    FrameTestApp(int& argc, char** argv)
        : CQuavermont4App(argc, argv, FrameTestStoreName().c_str())
    {
    }
    CDocument* OpenDocumentFile(const char* lpszFileName) override
    {
        // A null name is recorded as an empty string, so the call still counts in the list.
        opened.emplace_back(lpszFileName ? lpszFileName : "");
        return nullptr;
    }
    std::vector<CString> opened;
};

// Runs what is already queued and does not wait for timers that are not yet due. The repeated
// passes give work that one handler posts for later a chance to run as well.
void FrameTestProcessEvents()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// A drop whose proposed action is the given one, whatever the platform's drag support says.
class FrameTestDropEvent : public QDropEvent
{
public:
    FrameTestDropEvent(Qt::DropAction action, const QMimeData* pData)
        : QDropEvent(QPointF(10, 10), action, pData, Qt::LeftButton, Qt::NoModifier)
    {
        // The base constructor asks the platform's drag support for this value, and
        // proposedAction() returns it. Overwriting the protected member afterwards makes the
        // proposal the same on all platforms.
        default_action = action;
    }
};

class FrameTestDragEnterEvent : public QDragEnterEvent
{
public:
    FrameTestDragEnterEvent(Qt::DropAction action, const QMimeData* pData)
        : QDragEnterEvent(QPoint(10, 10), action, pData, Qt::LeftButton, Qt::NoModifier)
    {
        // Needed for the same reason as in the drop event: the frame's answer to the drag has to
        // depend on the action the test chose.
        default_action = action;
    }
};

// The order in SetUp matters: settings first, then the app, then the pointers into its window. A
// failed ASSERT in SetUp skips the test body, but TearDown still runs.
class MainFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Opens the store under the same organisation and name as the app will use, so the values
        // written here are the ones it starts from.
        CMacPreferences store(
            QCoreApplication::organizationName().toUtf8().constData(), FrameTestStoreName().c_str());
        // Clears what a run that ended before its TearDown may have left behind.
        store.DeleteAllSettings();
        // The tests compare prompts and status texts with English wording, so the language cannot
        // be left to the machine's locale.
        store.WriteProfileString("Language", "Language", "English");
        store.WriteProfileInt("Settings", "92", 3);
        store.WriteProfileInt("Settings", "43", 0);
        store.WriteProfileInt("Settings", "52", 0);
        store.WriteProfileInt("Settings", "20af", 0);
        app = std::make_unique<FrameTestApp>(argc, argv);
        app->InitApplication();
        ASSERT_TRUE(app->InitInstance());
        FrameTestProcessEvents();
        // The window is asked for only after InitInstance has succeeded. The fixture does not own
        // it.
        frame = app->GetMainFrame();
        ASSERT_NE(frame, nullptr);
        bar = frame->GetTabBar();
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override
    {
        // The app goes first, because settings written while it shuts down could otherwise bring
        // the removed file back.
        app.reset();
        QFile::remove(CMacPreferences(
            QCoreApplication::organizationName().toUtf8().constData(), FrameTestStoreName().c_str())
                          .GetStorePath());
    }
    // Packs the enabled pages into one number, since page ids are single bits: pages 1 and 8
    // enabled give 9. A page that does not exist counts as disabled, and so does one inside a
    // disabled parent, because isEnabled() takes the parent into account.
    int EnabledPages() const
    {
        int nMask = 0;
        for (int nPage : { 1, 2, 4, 8, 16, 32 })
            if (bar->GetPage(nPage) && bar->GetPage(nPage)->isEnabled())
                nMask |= nPage;
        return nMask;
    }

    // argc is handed to the app by reference and argv by pointer, so both live in the fixture,
    // declared before the app and destroyed after it.
    int argc = 1;
    char name[16] = "quavermont";
    char* argv[2] = { name, nullptr };
    std::unique_ptr<FrameTestApp> app;
    CMainFrame* frame = nullptr;
    CBlueTabBar* bar = nullptr;
};

TEST_F(MainFrameTest, EveryToolPageButtonShowsAPicture)
{
    // Each page of the main tab bar in turn, grabbed offscreen: a button whose image is missing or
    // blank shows only its own background and frame.
    frame->show();
    int nButtons = 0;
    for (int nPage : { 1, 2, 4, 8, 16, 32 }) {
        QWidget* pPage = bar->GetPage(nPage);
        if (!pPage)
            continue;
        // With no document open, page 1 is the only one of the first five that is enabled, so the
        // page is enabled before it is selected.
        bar->EnablePages(nPage, true);
        bar->SelectPage(nPage);
        FrameTestProcessEvents();
        for (CQMToolBtn* pButton : pPage->findChildren<CQMToolBtn*>()) {
            // A button without any area has no picture to grab and would fail the colour count for
            // the wrong reason.
            if (pButton->size().isEmpty())
                continue;
            // RGB32 has no varying alpha, so pixels that differ only in transparency count as one
            // colour.
            const QImage image = pButton->grab().toImage().convertToFormat(QImage::Format_RGB32);
            std::set<QRgb> colours;
            // The outermost pixel on each side is left out, so a one-pixel frame around an empty
            // face does not pass as a second colour.
            for (int y = 1; y < image.height() - 1; ++y)
                for (int x = 1; x < image.width() - 1; ++x)
                    colours.insert(image.pixel(x, y));
            EXPECT_GE(colours.size(), 2u)
                << "blank button on page " << nPage << ": command " << pButton->GetCommandId();
            ++nButtons;
        }
    }
    // Missing pages and empty buttons are skipped above, so without this lower limit the test
    // would pass on a bar that has no buttons at all.
    EXPECT_GT(nButtons, 20);
}

TEST_F(MainFrameTest, ThePlaybackPageOpensEveryKindOfMidiView)
{
    // Piano roll, overview, event list and karaoke view: the karaoke view has no menu entry, so
    // without its button here nothing in the window could open it.
    std::set<int> commands;
    // Collecting into a set drops repeats, so the counts below are 0 or 1 and tell only whether a
    // command is present on the page.
    for (CQMToolBtn* pButton : bar->GetPage(kBlueTabPlayback)->findChildren<CQMToolBtn*>())
        commands.insert(int(pButton->GetCommandId()));
    for (int nId : { 33131, 33132, 33133, 33134 })
        EXPECT_EQ(commands.count(nId), 1u) << nId;
}

TEST_F(MainFrameTest, WaitStatusWritesTheActiveFramesBarAndClearsIt)
{
    CStatusBarMac* pBar = frame->GetStatusBar();
    ASSERT_NE(pBar, nullptr);
    {
        // The wait object works by scope: its constructor writes the text and sets the cursor, and
        // leaving the block undoes both. The inner braces are therefore part of the test. Without
        // an argument the standard text goes to pane 0.
        CWaitStatus wait;
        EXPECT_EQ(pBar->GetPaneText(0), CString("Please Wait..."));
        // overrideCursor() is null when no cursor is set. The arrow stands in for that case, so
        // the check fails instead of dereferencing null.
        EXPECT_EQ(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor,
            Qt::WaitCursor);
    }
    EXPECT_TRUE(pBar->GetPaneText(0).IsEmpty());
    {
        CWaitStatus wait("Rotating page");
        // A text of the caller's own goes to pane 2 and leaves pane 0 empty.
        EXPECT_EQ(pBar->GetPaneText(2), CString("Rotating page"));
        EXPECT_TRUE(pBar->GetPaneText(0).IsEmpty());
    }
    // Qt keeps override cursors on a stack, so null here means both wait objects have removed what
    // they pushed.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MainFrameTest, TheSearchCommandFocusesTheShownStatusBarsSearchFieldWithItsTextSelected)
{
    // A document window coming forward shows its bar in the main window's status area.
    CStatusBarMac* pBar = frame->GetStatusBar();
    ASSERT_NE(pBar, nullptr);
    // The command looks for the bar that is shown in the window, so the bar has to be installed
    // before the command is triggered.
    frame->InstallStatusBar(pBar);
    pBar->SetEditText("old text");
    QMQtAction* pSearch = QMQtActionManager::Instance()->FindAction(64780);
    ASSERT_NE(pSearch, nullptr);
    pSearch->trigger();
    QLineEdit* pField = pBar->GetSearchField();
    ASSERT_NE(pField, nullptr);
    // hasFocus() would also need the window to be active, which an offscreen run cannot promise.
    // The window's own focusWidget() gives the answer without that.
    EXPECT_EQ(pField->window()->focusWidget(), pField);
    EXPECT_EQ(pField->selectedText(), QStringLiteral("old text"));
}

TEST_F(MainFrameTest, TheWindowItsStatusBarPromptsAndVoiceButtonsFollowTheFrameSettings)
{
    EXPECT_EQ(frame->objectName(), QStringLiteral("CMainFrame"));
    EXPECT_EQ(frame->contextMenuPolicy(), Qt::PreventContextMenu);
    EXPECT_TRUE(frame->acceptDrops());
    EXPECT_EQ(frame->dockOptions(), QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
    auto* pArea = frame->findChild<QMdiArea*>(QStringLiteral("mdiArea"));
    ASSERT_NE(pArea, nullptr);
    EXPECT_EQ(pArea->activationOrder(), QMdiArea::StackingOrder);
    // The status bar takes the theme's window colour in place of the template's grey.
    ASSERT_NE(GetCurrentTheme(), nullptr);
    const QString sheet = frame->statusBar()->styleSheet();
    EXPECT_TRUE(sheet.startsWith(QStringLiteral("QStatusBar { background-color: "))) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(GetCurrentTheme()->GetColor(WindowColor).name())) << sheet.toStdString();

    CREATESTRUCT cs;
    // A structure that names no class gets the frame's class name, while one that already carries
    // a name keeps it, as the second call shows.
    EXPECT_TRUE(frame->PreCreateWindow(cs));
    EXPECT_STREQ(cs.lpszClass, "AfxMDIFrame70s");
    cs.lpszClass = "OwnClass";
    frame->PreCreateWindow(cs);
    EXPECT_STREQ(cs.lpszClass, "OwnClass");
    CRect client;
    CRect screen;
    frame->GetClientRect(&client);
    GetAvailableScreenRect(screen);
    // The frame reports the available screen area as its client rectangle, not the size of its
    // widget.
    EXPECT_EQ(client, screen);

    // A hovered command's status text goes to the first pane of the active frame's bar.
    CStatusBarMac* pBar = frame->GetStatusBar();
    ASSERT_NE(pBar, nullptr);
    frame->ShowCommandPrompt(57603);
    EXPECT_EQ(pBar->GetPaneText(0), CString("Save the active document"));

    // The voice buttons of every page show the visibility and the colour kind.
    const struct
    {
        int nColorKind;
        bool bVisible;
        int nVisibilityIcon;
        int nColorIcon;
    } cases[] = {
        { 2, false, 647958, 647906 },
        { 3, true, 33189, 647907 },
        { 4, true, 33189, 647908 },
        { 9, false, 647958, 647908 }, // another kind leaves the colour button as it was
        { 1, true, 33189, 32839 },
    };
    // The rows run in order on the same buttons and build on each other: kind 4 sets colour icon
    // 647908, kind 9 changes only the visibility icon and so still finds 647908, and kind 1 then
    // sets 32839. Reordering them would break the row for kind 9.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nColorKind);
        frame->UpdateVoiceButtons(c.nColorKind, c.bVisible);
        for (int nPage : { kBlueTabNoteEditor, kBlueTabTools }) {
            // Buttons are looked up by command number, which stays 33189 even while the button
            // shows icon 647958.
            ASSERT_NE(bar->FindButton(nPage, 33189), nullptr);
            EXPECT_EQ(bar->FindButton(nPage, 33189)->GetIconId(), c.nVisibilityIcon);
            EXPECT_EQ(bar->FindButton(nPage, 32839)->GetIconId(), c.nColorIcon);
        }
    }

    // Without a saved geometry the window opens maximised.
    GetSettingsApp()->SetHiddenBinary(8346, QByteArray());
    frame->ShowMainWindow();
    // The window state is a set of flags, so only the maximised bit is tested.
    EXPECT_TRUE(frame->windowState() & Qt::WindowMaximized);
}

TEST_F(MainFrameTest, PageStatesSelectAndEnableTheirPages)
{
    const struct
    {
        int nState;
        int nCurrent;
        int nEnabled;
    } cases[] = {
        { 0, kBlueTabInputOutput, 1 },
        { 1, kBlueTabNoteEditor, 1 | 2 | 4 | 8 },
        { 2, kBlueTabPlayback, 1 | 8 },
        { 3, kBlueTabImageEditor, 1 | 16 },
        { 5, kBlueTabNoteEditor, 1 | 2 | 4 | 8 },
        { 4, kBlueTabPrintPreview, 1 | 32 },
    };
    EXPECT_EQ(frame->GetPageState(), 0);
    EXPECT_EQ(bar->GetCurrentPage(), kBlueTabInputOutput);
    // State 4 has to stay the last row, because the checks after the loop start from print
    // preview.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nState);
        frame->SetPageState(c.nState, true);
        EXPECT_EQ(frame->GetPageState(), c.nState);
        EXPECT_EQ(bar->GetCurrentPage(), c.nCurrent);
        // Bit 32 is masked out on both sides, so the print preview page is checked by its
        // selection only. For state 4 the expected 1 | 32 becomes 1.
        EXPECT_EQ(EnabledPages() & ~32, c.nEnabled & ~32);
    }
    // Print preview holds against a score view reporting itself again, unless forced.
    frame->SetPageState(kPageStateScore, false);
    EXPECT_EQ(frame->GetPageState(), kPageStatePrintPreview);
    EXPECT_EQ(bar->GetCurrentPage(), kBlueTabPrintPreview);
    // Print preview resists only an unforced score state; an unforced MIDI state replaces it.
    frame->SetPageState(kPageStateMidi, false);
    EXPECT_EQ(frame->GetPageState(), kPageStateMidi);
    // A state above 5 enables every page and is not remembered.
    frame->SetPageState(9, true);
    EXPECT_EQ(frame->GetPageState(), kPageStateMidi);
    // 31 is 1 | 2 | 4 | 8 | 16, the five pages below print preview.
    EXPECT_EQ(EnabledPages() & 31, 31);
}

TEST_F(MainFrameTest, ViewKindsGiveStatesAndTheMiniConsoleFollows)
{
    const struct
    {
        int nKind;
        bool bFlag;
        int nState;
        bool bConsole;
    } cases[] = {
        { 1, false, kPageStateScore, true }, { 1, true, kPageStateScoreFlagged, true },
        { 30, false, kPageStateMidi, true }, { 32, false, kPageStateImage, false },
        { 7, false, kPageStateImage, false }, // another kind only disables the console
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nKind);
        // The row for kind 7 depends on the one before it: kind 7 sets no page state, so the image
        // state left by kind 32 is still expected.
        app->SwitchMainTab(c.nKind, c.bFlag);
        EXPECT_EQ(frame->GetPageState(), c.nState);
        EXPECT_EQ(frame->GetMiniConsole()->IsEnabled(), c.bConsole);
    }
}

TEST_F(MainFrameTest, MenusAreBuiltOnceAndClosingTheLastWindowRestoresTheNoDocumentState)
{
    const std::vector<QMenu*> first = frame->GetMenus(128);
    ASSERT_FALSE(first.empty());
    // The vectors hold pointers, so equality means the second call returned the same menu objects
    // and did not build new ones.
    EXPECT_EQ(frame->GetMenus(128), first);
    EXPECT_TRUE(frame->GetMenus(99999).empty());

    // A score state and an empty menu bar are set up first, so that both the page state and the
    // menus visibly have to come back.
    frame->SetPageState(kPageStateScore, true);
    frame->SetMenuBar(99999);
    EXPECT_TRUE(frame->menuBar()->actions().isEmpty());
    // Qt sends this signal with null when no subwindow is active any more, so emitting it by hand
    // stands for closing the last window.
    emit frame->GetMdiAreaWidget()->subWindowActivated(nullptr);
    EXPECT_EQ(frame->GetPageState(), kPageStateNoDocument);
    EXPECT_EQ(EnabledPages() & 31, 1);
    const QList<QAction*> shown = frame->menuBar()->actions();
    // The sizes are compared with ASSERT because the loop below indexes the first list by
    // positions in the second.
    ASSERT_EQ(shown.size(), int(first.size()));
    for (int i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i]->menu(), first[size_t(i)]);
}

TEST_F(MainFrameTest, DroppedFilesOpenInOrderAfterTheDropAndOnlyCopyDropsCount)
{
    const struct
    {
        Qt::DropAction action;
        size_t nOpened;
    } cases[] = { { Qt::CopyAction, 3 }, { Qt::MoveAction, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.action));
        // The app is shared by both rows, so names recorded by the copy drop must not count for
        // the move drop.
        app->opened.clear();
        QMimeData data;
        data.setUrls({ QUrl::fromLocalFile("/tmp/a.zav"), QUrl::fromLocalFile("/tmp/b.mid"),
            QUrl::fromLocalFile("/tmp/c.tif") });
        // Qt delivers a drop to the widget that accepted the drag's entry.
        FrameTestDragEnterEvent enter(c.action, &data);
        QApplication::sendEvent(frame, &enter);
        EXPECT_EQ(enter.isAccepted(), c.action == Qt::CopyAction);
        // The drop is sent straight to the frame even when the drag was refused, so the move row
        // also shows that the drop handler itself turns it down.
        FrameTestDropEvent drop(c.action, &data);
        // sendEvent() returns when the handler is done. The list is still empty then because the
        // opening is queued, and the names arrive once events are processed.
        QApplication::sendEvent(frame, &drop);
        EXPECT_TRUE(app->opened.empty()); // not while the drop is handled
        FrameTestProcessEvents();
        // ASSERT stops the test before the list is indexed when fewer names than expected have
        // arrived.
        ASSERT_EQ(app->opened.size(), c.nOpened);
        if (c.nOpened == 3) {
            EXPECT_STREQ(app->opened[0], "/tmp/a.zav");
            EXPECT_STREQ(app->opened[1], "/tmp/b.mid");
            EXPECT_STREQ(app->opened[2], "/tmp/c.tif");
        }
    }
}

TEST_F(MainFrameTest, OwnCommandsToggleTheirState)
{
    QMQtActionManager* pManager = QMQtActionManager::Instance();
    EXPECT_EQ(pManager->GetParentWindow(), static_cast<QObject*>(frame));
    // The application-wide keys of the commands that exist live under the main window, beside the
    // swallowed Ctrl+Shift+D.
    EXPECT_GT(frame->findChildren<QShortcut*>().size(), 1);
    // The empty toolbar commands stay enabled and do nothing.
    for (int nId : { 32799, 59392, 32838, 32929 }) {
        QMQtAction* pAction = pManager->FindAction(nId);
        ASSERT_NE(pAction, nullptr) << nId;
        // The command is triggered before the update, so the check also shows that running it does
        // not leave it disabled.
        pAction->trigger();
        pManager->UpdateActions();
        EXPECT_TRUE(pAction->isEnabled()) << nId;
    }

    // The starting value is read, not assumed, and the checks compare against its opposite. The
    // setting and the window area must both change, since either could switch without the other.
    const bool bTabbed = app->GetHiddenBool(kMdiTabbedProperty);
    pManager->FindAction(64309)->trigger();
    pManager->UpdateActions();
    EXPECT_EQ(app->GetHiddenBool(kMdiTabbedProperty), !bTabbed);
    EXPECT_EQ(frame->GetMdiAreaWidget()->IsTabbed(), !bTabbed);

    QMQtAction* pConsole = pManager->FindAction(32935);
    ASSERT_NE(pConsole, nullptr);
    const bool bShown = frame->GetMiniConsole()->IsVisible();
    pConsole->trigger();
    // Triggering changes the console; the refresh then brings the action's check mark in line with
    // it.
    pManager->UpdateActions();
    EXPECT_EQ(frame->GetMiniConsole()->IsVisible(), !bShown);
    EXPECT_EQ(pConsole->isChecked(), !bShown);

    // Turning echo off stops the driver echoing (the test has no port that could start it).
    app->SetHiddenBool(kMainFrameEchoSetting, true);
    // Any non-zero mask would serve here: it only has to differ from the 0 that is expected once
    // echo is off.
    MidiDriver16().dwEchoOutputMask = 6;
    pManager->FindAction(22452)->trigger();
    EXPECT_FALSE(app->GetHiddenBool(kMainFrameEchoSetting));
    EXPECT_EQ(MidiDriver16().dwEchoOutputMask, 0u);
    pManager->FindAction(22452)->trigger();
    EXPECT_TRUE(app->GetHiddenBool(kMainFrameEchoSetting));
    ASSERT_NE(CMidiPlayback::GetInstance(), nullptr);
}

// Only one console stays open: showing the mini console closes a checked playback console by
// triggering its command; hiding it, or showing it while that console is closed, leaves it alone.
TEST_F(MainFrameTest, ShowingTheMiniConsoleClosesThePlaybackConsole)
{
    QMQtActionManager* pManager = QMQtActionManager::Instance();
    QMQtAction* pMini = pManager->FindAction(32935);
    QMQtAction* pPlayback = pManager->FindAction(32872);
    ASSERT_NE(pMini, nullptr);
    ASSERT_NE(pPlayback, nullptr);
    int nPlaybackTriggers = 0;
    // setChecked() does not emit triggered, so preparing a case by hand adds nothing to the count
    // and only real triggers are seen.
    const QMetaObject::Connection counter
        = QObject::connect(pPlayback, &QAction::triggered, [&nPlaybackTriggers] { ++nPlaybackTriggers; });
    const struct
    {
        bool bMiniShown;
        bool bPlaybackChecked;
        int nExpectedTriggers;
    } cases[] = {
        { false, true, 1 },
        { false, false, 0 },
        { true, true, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bMiniShown) + " " + std::to_string(c.bPlaybackChecked));
        frame->GetMiniConsole()->SetVisible(c.bMiniShown);
        // No document answers for the playback console here, so its state is set by hand.
        pPlayback->setEnabled(true);
        // Setting a check mark has no effect on an action that is not checkable, and trigger()
        // does nothing on a disabled one, so both properties are set before the state.
        pPlayback->setCheckable(true);
        pPlayback->setChecked(c.bPlaybackChecked);
        nPlaybackTriggers = 0;
        // The handler is called directly, so the mini console's own action is not triggered and
        // the counter sees only what the handler does to the playback console.
        frame->OnToggleMiniConsole();
        EXPECT_EQ(frame->GetMiniConsole()->IsVisible(), !c.bMiniShown);
        EXPECT_EQ(nPlaybackTriggers, c.nExpectedTriggers);
        if (c.nExpectedTriggers) {
            // Triggering a checkable action flips its check mark, so a single trigger takes the
            // playback console from checked to unchecked.
            EXPECT_FALSE(pPlayback->isChecked());
        }
    }
    // The lambda holds a reference to a local counter, while the action lives on until TearDown,
    // so the connection must end before the test returns.
    QObject::disconnect(counter);
    frame->GetMiniConsole()->SetVisible(false);
    pManager->UpdateActions();
}

TEST_F(MainFrameTest, MidiPanicSilencesHangingNotesWhenNothingPlays)
{
    TMidiDriver16& driver = MidiDriver16();
    // The driver state is reached through a shared accessor and does not belong to the fixture, so
    // the changed port count and sound flag are saved here and put back below.
    const int nSavedPorts = driver.nPortCount;
    const bool bSavedSound = driver.bSoundEnabled;
    driver.bSoundEnabled = true;
    driver.nPortCount = 1;
    // Sounding notes are kept as bits, 64 to a word: word 1, bit 0 is note 1 * 64 + 0 = 64. The
    // count set next has to agree with the single bit.
    driver.sounding[0][1] = 1; // note 64 on port 0, channel 0
    driver.soundingCount[0] = 1;
    QMQtActionManager::Instance()->FindAction(22444)->trigger();
    EXPECT_EQ(driver.sounding[0][1], 0u);
    EXPECT_EQ(driver.soundingCount[0], 0);
    // The checks above use EXPECT, so a failed one still reaches these restoring lines before the
    // app is destroyed.
    driver.nPortCount = nSavedPorts;
    driver.bSoundEnabled = bSavedSound;
}

TEST_F(MainFrameTest, HintBoxesCloseWithCancelAndKeepTheirSetting)
{
    app->SetHiddenBool(kMainFrameQuickKeysHintSetting, true);
    bool bListed = false;
    QTimer closer;
    closer.setSingleShot(true);
    // Showing the hint blocks until the box closes, so the timer does the looking and closing from
    // inside the box's own event loop. The result is kept in a local that can be checked
    // afterwards.
    QObject::connect(&closer, &QTimer::timeout, [this, &bListed] {
        bListed = frame->GetOpenHintCount() == 1;
        frame->CloseHintBoxes();
    });
    // Started before the blocking call, because nothing after that call runs while the box is
    // open.
    closer.start(50);
    frame->ShowQuickKeysHint();
    EXPECT_TRUE(bListed);
    EXPECT_EQ(frame->GetOpenHintCount(), 0);
    // Closing the box this way counts as cancelling, so the setting that allows the hint stays on.
    EXPECT_TRUE(app->GetHiddenBool(kMainFrameQuickKeysHintSetting));

    // The user guide's hint takes its check-box text from the string table.
    app->SetHiddenBool(kMainFrameUserGuideHintSetting, true);
    QString checkText;
    QTimer reader;
    reader.setSingleShot(true);
    QObject::connect(&reader, &QTimer::timeout, [this, &checkText] {
        // If no box or check box is found, the text stays empty and the comparison below fails.
        // The boxes are closed in either case, so the call that shows the hint can return.
        if (QWidget* pBox = QApplication::activeModalWidget())
            if (auto* pCheck = pBox->findChild<QCheckBox*>())
                checkText = pCheck->text();
        frame->CloseHintBoxes();
    });
    reader.start(50);
    frame->OnUserGuideHint();
    EXPECT_EQ(checkText, GetResourceString(63051).ToQString());
    EXPECT_TRUE(app->GetHiddenBool(kMainFrameUserGuideHintSetting));

    // Switched off, the hint does not show at all.
    app->SetHiddenBool(kMainFrameUserGuideHintSetting, false);
    // The guard exists before the call because a hint that did appear would block there. With the
    // setting off the call returns at once and the guard finds no box to act on.
    test::ModalCloser guard({}, 200);
    frame->OnUserGuideHint();
    FrameTestProcessEvents();
    EXPECT_FALSE(guard.acted());
}

} // namespace
} // namespace qm
