/*
 * Tests the application object from construction to destruction: profile storage, recent files,
 * message boxes, wait cursors, idle updates and the main window. The fixture makes one application
 * per test under a unique name and removes its profile store afterwards. A test that destroys the
 * application therefore has to create it again before it ends. The action manager and the Qt
 * application are shared by the whole process and outlive each test, so tests detach or reset what
 * they lend to them. Deferred work, such as closing on exit or opening a file, needs the event
 * loop to be run before its result shows.
 */
#include "framework/windows/winapp.h"

#include "framework/core/exception.h"
#include "framework/core/globals.h"
#include "framework/core/macthread.h"
#include "framework/docview/docmanager.h"
#include "framework/io/macpreferences.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/cursor.h"
#include "framework/windows/qmqtaction.h"
#include "framework/windows/wnd.h"
#include "modalcloser.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileOpenEvent>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStyle>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qm {
namespace {

// Runs at least one pass even for 0 ms; a longer time keeps going until it has elapsed, so that
// queued calls and short timers get their turn.
void WinAppProcessEvents(int ms = 0)
{
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (timer.elapsed() < ms);
}

// A unique application name per test keeps the profile stores apart.
std::string WinAppTestName()
{
    // Test information exists only while a test is running, so the name cannot be worked out
    // earlier, for instance in a static.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("WinAppTest_") + info->test_suite_name() + "_" + info->name();
}

// An application whose document opening is recorded and succeeds only for listed paths.
class WinAppTestApp : public CWinApp
{
public:
    explicit WinAppTestApp(const char* lpszName)
        : CWinApp(lpszName)
    {
    }
    // Success is signalled by a pointer that is merely non-null. It does not point to a document
    // and must not be dereferenced.
    CDocument* OpenDocumentFile(const char* lpszFileName) override
    {
        // Recorded before the outcome is decided, so failed attempts are listed too.
        opened.push_back(lpszFileName);
        return openable.count(lpszFileName) ? reinterpret_cast<CDocument*>(this) : nullptr;
    }
    std::vector<std::string> opened;
    std::set<std::string> openable;
};

// Owns the application under test and the name of its profile store.
class WinAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        name = WinAppTestName();
        app = std::make_unique<WinAppTestApp>(name.c_str());
    }
    void TearDown() override
    {
        // The path depends on the application's registry key, so it is read while the application
        // still exists. The file is removed after the application has ended, so that nothing the
        // application writes at its end is left behind.
        const QString path = CMacPreferences(app->GetRegistryKey(), name.c_str()).GetStorePath();
        app.reset();
        QFile::remove(path);
    }
    // Clicks the given button of the first message box, keeping what it showed.
    static test::ModalCloser::Action Click(QMessageBox::StandardButton button)
    {
        // The button is captured by value because the action runs later, inside the box's event
        // loop. If the button is not there the widget is closed anyway, since the waiting call
        // would otherwise not return.
        return [button](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box && box->button(button))
                box->button(button)->click();
            else
                test::ModalCloser::closeWidget(modal);
        };
    }

    std::string name;
    std::unique_ptr<WinAppTestApp> app;
};

// The test program already has a Qt application. The framework object must use that one, not own
// it, and leave it alive when it goes.
TEST_F(WinAppTest, AdoptsTheRunningQtApplication)
{
    EXPECT_EQ(app->GetQApplication(), qApp);
    EXPECT_FALSE(app->OwnsQApplication());
    EXPECT_EQ(AfxGetApp(), app.get());
    EXPECT_STREQ(app->GetAppName(), name.c_str());
    EXPECT_STREQ(app->GetProfileName(), name.c_str());
    EXPECT_STREQ(app->GetRegistryKey(), QCoreApplication::organizationName().toUtf8().constData());
    app.reset();
    EXPECT_EQ(AfxGetApp(), nullptr);
    EXPECT_NE(QCoreApplication::instance(), nullptr);
    // TearDown reads from the application, so a new one takes the place of the one just destroyed.
    app = std::make_unique<WinAppTestApp>(name.c_str());
}

// The lines "NOT_IMPLEMENTED_WARN: ..." that a step printed on the error stream.
template <typename Step> std::vector<std::string> NotImplementedLinesOf(Step step)
{
    ::testing::internal::CaptureStderr();
    step();
    // Empties the C stream's buffer so that the captured text is complete.
    std::fflush(stderr);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    // Each search starts one character after the last hit, so a hit is not found twice. A line
    // runs up to its newline; for a last line without one the length is cut to the end of the
    // text.
    for (size_t nAt = printed.find("NOT_IMPLEMENTED_WARN: "); nAt != std::string::npos;
         nAt = printed.find("NOT_IMPLEMENTED_WARN: ", nAt + 1))
        lines.push_back(printed.substr(nAt, printed.find('\n', nAt) - nAt));
    return lines;
}

// Four steps are run under each mode: construction, start, end and destruction. Each must print
// exactly one warning, or none if the mode begins with "ignore".
TEST_F(WinAppTest, ThreadAndApplicationStepsWarnUnlessTheEnvironmentSilencesThem)
{
    // Ends just before the line number, which keeps the test independent of where in the source
    // file the warning stands.
    const std::string plain = "NOT_IMPLEMENTED_WARN: src/framework/windows/winapp.cpp:";
    const std::string tagged
        = "NOT_IMPLEMENTED_WARN: tags: event loop message timer at src/framework/windows/winapp.cpp:";
    const struct
    {
        // Null means that the variable is not set at all, which is a case apart from an empty
        // value.
        const char* mode;
        bool bPrinted;
    } cases[] = { { nullptr, true }, { "", true }, { "assert", true }, { "ignore", false },
        { "ignore_assert", false } };
    // The loop creates the application itself. With the old one still present, the assignment in
    // the first pass would destroy it within the same capture and add its warning to the count.
    app.reset();
    for (const auto& c : cases) {
        const char* label = c.mode ? c.mode : "(unset)";
        if (c.mode)
            qputenv("QM_NOT_IMPLEMENTED", c.mode);
        else
            qunsetenv("QM_NOT_IMPLEMENTED");
        const size_t nExpected = c.bPrinted ? 1 : 0;
        const auto made = NotImplementedLinesOf([&] { app = std::make_unique<WinAppTestApp>(name.c_str()); });
        // An assertion, because front() is called on these vectors below and needs an entry.
        ASSERT_EQ(made.size(), nExpected) << label;
        // The qualified call runs the base class version directly, whatever a derived class may
        // override.
        const auto started = NotImplementedLinesOf([&] { app->CWinApp::InitInstance(); });
        ASSERT_EQ(started.size(), nExpected) << label;
        const auto ended = NotImplementedLinesOf([&] { app->CWinApp::ExitInstance(); });
        ASSERT_EQ(ended.size(), nExpected) << label;
        const auto destroyed = NotImplementedLinesOf([&] { app.reset(); });
        ASSERT_EQ(destroyed.size(), nExpected) << label;
        if (c.bPrinted) {
            // Three different places, each named by its line.
            for (const auto* pLines : { &made, &started, &ended })
                EXPECT_EQ(pLines->front().rfind(plain, 0), 0u) << label << ": " << pLines->front();
            // The lines share a prefix, so a difference must lie in the part after it.
            EXPECT_NE(made.front(), started.front());
            EXPECT_NE(started.front(), ended.front());
            EXPECT_EQ(destroyed.front().rfind(tagged, 0), 0u) << label << ": " << destroyed.front();
        }
    }
    // The environment belongs to the process, so the setting would carry over into later tests.
    qunsetenv("QM_NOT_IMPLEMENTED");
    app = std::make_unique<WinAppTestApp>(name.c_str());
}

// Templates may be collected in statics before an application has a document manager. If it never
// takes them over, its destructor releases both objects and clears the pointers, so that the next
// application starts without stale ones.
TEST_F(WinAppTest, DestroyingTheApplicationReleasesTheUnadoptedStaticTemplateList)
{
    CDocManager::pStaticList = new CPtrList(10);
    CDocManager::pStaticDocManager = new CDocManager;
    app.reset();
    EXPECT_EQ(CDocManager::pStaticList, nullptr);
    EXPECT_EQ(CDocManager::pStaticDocManager, nullptr);
    app = std::make_unique<WinAppTestApp>(name.c_str());
}

// The cursors end with the application: one asked for under the next application is made anew.
TEST_F(WinAppTest, TheApplicationsEndEmptiesTheCursorCache)
{
    ASSERT_NE(LoadCursor(nullptr, IDC_CROSS), nullptr);
    // The lookup only searches the cache and does not load, as the null after the reset shows.
    ASSERT_NE(FindCachedCursor(IDC_CROSS), nullptr);
    app.reset();
    EXPECT_EQ(FindCachedCursor(IDC_CROSS), nullptr);
    app = std::make_unique<WinAppTestApp>(name.c_str());
    CCursor* pCross = LoadCursor(nullptr, IDC_CROSS);
    ASSERT_NE(pCross, nullptr);
    // The loaded cursor and the cached one are the same object, so callers share it.
    EXPECT_EQ(FindCachedCursor(IDC_CROSS), pCross);
    EXPECT_EQ(pCross->GetQCursor().shape(), Qt::CrossCursor);
}

// With no window there is nothing whose closing could end the loop, so Run must not enter it.
TEST_F(WinAppTest, RunWithoutMainWindowReturnsAtOnce)
{
    ASSERT_EQ(app->m_pMainWnd, nullptr);
    EXPECT_EQ(app->Run(), 0);
}

// The values are picked for what a store could lose: a negative sign, letters outside ASCII, and a
// zero byte in the middle of binary data, which would cut it short if it were treated as a string.
TEST_F(WinAppTest, ProfileValuesRoundTrip)
{
    EXPECT_TRUE(app->WriteProfileInt("Section", "Int", -17));
    EXPECT_TRUE(app->WriteProfileString("Section", "Text", "Grüße"));
    const BYTE bytes[] = { 1, 0, 255, 7 };
    EXPECT_TRUE(app->WriteProfileBinary("Section", "Bytes", bytes, sizeof bytes));

    EXPECT_EQ(app->GetProfileInt("Section", "Int", 5), -17);
    EXPECT_EQ(app->GetProfileInt("Section", "Missing", 5), 5);
    EXPECT_STREQ(app->GetProfileString("Section", "Text", "x"), "Grüße");
    EXPECT_STREQ(app->GetProfileString("Section", "Missing", "x"), "x");
    BYTE* data = nullptr;
    UINT size = 0;
    ASSERT_TRUE(app->GetProfileBinary("Section", "Bytes", &data, &size));
    // The call hands over an array that the caller must free, so it is taken into an owner before
    // an assertion can leave the test.
    const std::unique_ptr<BYTE[]> owned(data);
    ASSERT_EQ(size, sizeof bytes);
    EXPECT_EQ(std::memcmp(data, bytes, size), 0);

    // A null value deletes the entry; a null entry the whole section.
    EXPECT_TRUE(app->WriteProfileString("Section", "Text", nullptr));
    EXPECT_STREQ(app->GetProfileString("Section", "Text", "gone"), "gone");
    // Deleting the text leaves its neighbours in the section alone.
    EXPECT_EQ(app->GetProfileInt("Section", "Int", 5), -17);
    EXPECT_TRUE(app->WriteProfileString("Section", nullptr, nullptr));
    EXPECT_EQ(app->GetProfileInt("Section", "Int", 5), 5);
}

// An empty registry key leaves the settings without a store: writing reports failure and reading
// gives the caller's default.
TEST_F(WinAppTest, ProfileWithoutNamesAnswersDefaults)
{
    app->SetRegistryKey("");
    EXPECT_FALSE(app->WriteProfileInt("Section", "Int", 3));
    EXPECT_EQ(app->GetProfileInt("Section", "Int", 9), 9);
    EXPECT_STREQ(app->GetProfileString("Section", "Text", "d"), "d");
    // Starts from values other than null and 0, to show that a failed read clears both outputs.
    BYTE* data = reinterpret_cast<BYTE*>(1);
    UINT size = 1;
    EXPECT_FALSE(app->GetProfileBinary("Section", "Bytes", &data, &size));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    // TearDown builds the path of the store from this key, so it must be back in place.
    app->SetRegistryKey(QCoreApplication::organizationName().toUtf8().constData());
}

// The steps build on each other: each expected list is the state after all additions so far,
// newest first.
TEST_F(WinAppTest, RecentFilesMoveToTheFrontWithoutDuplicates)
{
    app->LoadStdProfileSettings(4);
    CRecentFileList* list = app->GetRecentFileList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetSize(), 4);

    const struct
    {
        const char* add;
        std::vector<const char*> expected;
    } steps[] = {
        { "/scores/a.zav", { "/scores/a.zav", "", "", "" } },
        { "/scores/b.zav", { "/scores/b.zav", "/scores/a.zav", "", "" } },
        { "/scores/a.zav", { "/scores/a.zav", "/scores/b.zav", "", "" } },
        // Linux file names differ by case: another file.
        { "/scores/A.zav", { "/scores/A.zav", "/scores/a.zav", "/scores/b.zav", "" } },
        { "/scores/./c.zav", { "/scores/c.zav", "/scores/A.zav", "/scores/a.zav", "/scores/b.zav" } },
        // A fifth file drops the oldest.
        { "/scores/d.zav", { "/scores/d.zav", "/scores/c.zav", "/scores/A.zav", "/scores/a.zav" } },
        // The last entry moves to the front.
        { "/scores/a.zav", { "/scores/a.zav", "/scores/d.zav", "/scores/c.zav", "/scores/A.zav" } },
    };
    for (const auto& step : steps) {
        // Adding a known path moves it. From d, c, A, a the addition of a gives a, d, c, A, still
        // four entries with none lost. The path with "/./" is stored in its cleaned form.
        app->AddToRecentFileList(step.add);
        for (int i = 0; i < 4; ++i)
            EXPECT_STREQ(list->GetEntry(i), step.expected[std::size_t(i)]) << step.add << " entry " << i;
    }
    // Positions outside the list, on either side, give an empty string and not null.
    EXPECT_STREQ(list->GetEntry(4), "");
    EXPECT_STREQ(list->GetEntry(-1), "");
}

TEST_F(WinAppTest, RecentFilesTakeRelativeAndLongPaths)
{
    app->LoadStdProfileSettings(4);
    CRecentFileList* list = app->GetRecentFileList();
    app->AddToRecentFileList("song.zav");
    // A relative name is resolved against the current directory when added, so a later change of
    // directory does not alter what the entry means.
    EXPECT_STREQ(list->GetEntry(0), QDir::current().absoluteFilePath("song.zav").toUtf8().constData());

    // The path has 506 characters and must come back whole, not cut to a fixed buffer.
    const std::string longPath = "/" + std::string(300, 'x') + "/" + std::string(200, 'y') + ".zav";
    app->AddToRecentFileList(longPath.c_str());
    EXPECT_EQ(std::string(list->GetEntry(0)), longPath);

    for (const char* bad : { static_cast<const char*>(nullptr), "" }) {
        try {
            // The exception is thrown as a pointer, so the handler has to release it with Delete.
            // The cause is a bad path, and -1 stands for no system error behind it.
            list->Add(bad);
            ADD_FAILURE() << "no exception";
        } catch (CFileException* e) {
            EXPECT_EQ(e->m_cause, CFileException::badPath);
            EXPECT_EQ(e->m_lOsError, -1);
            e->Delete();
        }
    }
    CString name;
    EXPECT_TRUE(list->GetDisplayName(name, 0));
    // The two refused additions left the list as it was: the long path is still first.
    EXPECT_EQ(std::string(name), longPath);
    // Slot 3 exists but is empty, and 9 lies outside the four slots; both are reported as having
    // no name.
    EXPECT_FALSE(list->GetDisplayName(name, 3));
    EXPECT_FALSE(list->GetDisplayName(name, 9));
}

// Follows the list through a whole cycle: filled, thinned out, written at exit, then read by a
// second application of the same name.
TEST_F(WinAppTest, RecentFileListIsWrittenCompactAndReadBack)
{
    // A stale entry from an earlier run must go with the section.
    app->WriteProfileString("Recent File List", "File7", "/old/stale.zav");
    app->LoadStdProfileSettings(4);
    CRecentFileList* list = app->GetRecentFileList();
    for (const char* path : { "/s/1.zav", "/s/2.zav", "/s/3.zav" })
        list->Add(path);
    // The additions stand newest first as 3, 2, 1, so index 1 is the second file. The entry after
    // it moves up and leaves no gap.
    list->Remove(1); // "/s/2.zav"
    list->Remove(7); // outside the list: nothing
    EXPECT_STREQ(list->GetEntry(0), "/s/3.zav");
    EXPECT_STREQ(list->GetEntry(1), "/s/1.zav");
    EXPECT_STREQ(list->GetEntry(2), "");

    app->SetPreviewPages(0);
    // This is the call that writes the list and the settings to the store.
    EXPECT_EQ(app->ExitInstance(), 0);
    // The stored names count from 1, so entry 0 is File1.
    EXPECT_STREQ(app->GetProfileString("Recent File List", "File1", ""), "/s/3.zav");
    EXPECT_STREQ(app->GetProfileString("Recent File List", "File2", ""), "/s/1.zav");
    // Two entries are left, so no File3 may be written, not even an empty one.
    EXPECT_STREQ(app->GetProfileString("Recent File List", "File3", "none"), "none");
    EXPECT_STREQ(app->GetProfileString("Recent File List", "File7", "none"), "none");
    // A preview-pages value of 0 is not written.
    EXPECT_EQ(app->GetProfileInt("Settings", "PreviewPages", -1), -1);

    // Uses the same name and therefore the same store, which is how it sees what the first one
    // wrote.
    WinAppTestApp second(name.c_str());
    second.LoadStdProfileSettings(4);
    EXPECT_STREQ(second.GetRecentFileList()->GetEntry(0), "/s/3.zav");
    EXPECT_STREQ(second.GetRecentFileList()->GetEntry(1), "/s/1.zav");
    EXPECT_EQ(second.GetPreviewPages(), 0);
    second.SetPreviewPages(3);
    second.ExitInstance();
    EXPECT_EQ(second.GetProfileInt("Settings", "PreviewPages", -1), 3);
}

// The first recent-file item is a placeholder in the menu. An update puts one numbered item per
// file in its place, and brings the placeholder back once the list is empty.
TEST_F(WinAppTest, RecentFilesInTheMenu)
{
    app->LoadStdProfileSettings(4);
    QMQtActionManager* manager = QMQtActionManager::Instance();
    QMQtAction* first = manager->FindAction(ID_FILE_MRU_FILE1);
    ASSERT_NE(first, nullptr) << "the application registers its commands";
    ASSERT_NE(manager->FindAction(ID_FILE_MRU_FILE16), nullptr);
    ASSERT_NE(manager->FindAction(ID_APP_EXIT), nullptr);

    // The file menu of the menu bar: the list fills the menu its first item sits in.
    QMenuBar bar;
    QMenu menu;
    bar.addMenu(&menu);
    menu.addAction(QStringLiteral("New"));
    first->setText(QStringLiteral("Recent File"));
    menu.addAction(first);
    menu.addAction(QStringLiteral("Exit"));
    auto texts = [&menu] {
        QStringList result;
        for (QAction* action : menu.actions())
            result << action->text();
        return result;
    };

    // No recent files: the item keeps its own text and is disabled.
    manager->UpdateActions();
    EXPECT_EQ(texts(), (QStringList { "New", "Recent File", "Exit" }));
    EXPECT_FALSE(first->isEnabled());

    app->AddToRecentFileList("/s/a&b.zav");
    app->AddToRecentFileList("/s/c.zav");
    manager->UpdateActions();
    // The number is the entry's index plus one. A single ampersand in a Qt menu text marks the
    // shortcut letter, so one in a file name is doubled to be shown.
    EXPECT_EQ(texts(), (QStringList { "New", "1 /s/c.zav", "2 /s/a&&b.zav", "Exit" }));
    EXPECT_TRUE(first->isEnabled());
    // "New" is at 0, so position 2 holds the second file, whose command id is the first one's plus
    // 1.
    EXPECT_EQ(menu.actions().at(2), manager->FindAction(ID_FILE_MRU_FILE1 + 1));

    // A refresh rebuilds the items instead of adding more.
    app->AddToRecentFileList("/s/d.zav");
    manager->UpdateActions();
    EXPECT_EQ(texts(), (QStringList { "New", "1 /s/d.zav", "2 /s/c.zav", "3 /s/a&&b.zav", "Exit" }));

    // Removing moves the later entries up, so taking out index 0 three times empties the list.
    for (int i = 0; i < 3; ++i)
        app->GetRecentFileList()->Remove(0);
    manager->UpdateActions();
    EXPECT_EQ(texts(), (QStringList { "New", "Recent File", "Exit" }));
    EXPECT_FALSE(first->isEnabled());
    // The actions belong to the manager and live on, while the menu is a local, so they are taken
    // out before it goes. The loop runs over a copy of the action list, so removing inside it is
    // fine.
    for (QAction* action : menu.actions())
        menu.removeAction(action);
    bar.removeAction(menu.menuAction());
}

// The second path is listed as openable and the first is not, so the two outcomes can be compared
// on one list.
TEST_F(WinAppTest, OpeningARecentFileThatFailsRemovesIt)
{
    app->LoadStdProfileSettings(4);
    app->AddToRecentFileList("/s/gone.zav");
    app->AddToRecentFileList("/s/there.zav");
    app->openable.insert("/s/there.zav");
    QMQtActionManager* manager = QMQtActionManager::Instance();

    // The newest file is entry 0, so the failing one is at index 1 and has the second id.
    manager->FindAction(ID_FILE_MRU_FILE1 + 1)->trigger();
    EXPECT_EQ(app->opened, (std::vector<std::string> { "/s/gone.zav" }));
    EXPECT_STREQ(app->GetRecentFileList()->GetEntry(0), "/s/there.zav");
    EXPECT_STREQ(app->GetRecentFileList()->GetEntry(1), "");

    // A successful open keeps the entry.
    manager->FindAction(ID_FILE_MRU_FILE1)->trigger();
    EXPECT_STREQ(app->GetRecentFileList()->GetEntry(0), "/s/there.zav");

    // Ids beyond the list (all 16 are registered) and empty entries do nothing.
    app->opened.clear();
    // The result is true although nothing was opened: it says that the command was dealt with.
    EXPECT_TRUE(app->OnOpenRecentFile(ID_FILE_MRU_FILE16));
    EXPECT_TRUE(app->OnOpenRecentFile(ID_FILE_MRU_FILE1 + 3));
    EXPECT_TRUE(app->OnOpenRecentFile(100));
    EXPECT_TRUE(app->opened.empty());
}

// Without a document manager the document calls answer their defaults; hiding the application
// hides its main window.
TEST_F(WinAppTest, DocumentCallsWithoutAManagerAnswerTheirDefaultsAndHidingHidesTheMainWindow)
{
    ASSERT_EQ(app->GetDocManager(), nullptr);
    // With no documents there is nothing to refuse the saving, so the answer lets a caller go on
    // closing.
    EXPECT_TRUE(app->SaveAllModified());
    EXPECT_FALSE(app->OnDDECommand("[open(\"x.zav\")]"));
    app->CloseAllDocuments(FALSE);
    EXPECT_EQ(app->GetFirstDocTemplatePosition(), nullptr);

    QMQtActionManager::Instance();
    QWidget widget;
    widget.show();
    CWnd mainWnd;
    mainWnd.Attach(&widget);
    app->m_pMainWnd = &mainWnd;
    app->HideApplication();
    EXPECT_FALSE(widget.isVisible());
    // The window and its widget are locals, so the application lets go of the pointer and the link
    // between the two is cut before they are destroyed.
    app->m_pMainWnd = nullptr;
    mainWnd.Detach();
}

// Print Setup shows the page set-up and keeps the printer it set up for the views' printing.
TEST_F(WinAppTest, PrintSetupKeepsThePrinterForPrinting)
{
    EXPECT_EQ(app->GetPrinterSetup(), nullptr);
    bool bShown = false;
    {
        test::ModalCloser closer([&](QWidget* modal) {
            // Checked by class name, which works without including the dialog's header.
            bShown = modal->inherits("QPageSetupDialog");
            test::ModalCloser::closeWidget(modal);
        });
        app->OnFilePrintSetup();
    }
    EXPECT_TRUE(bShown);
    // The printer is kept even though the dialog was closed without being confirmed.
    QPrinter* pPrinter = app->GetPrinterSetup();
    ASSERT_NE(pPrinter, nullptr);
    test::ModalCloser closer;
    app->OnFilePrintSetup();
    EXPECT_EQ(app->GetPrinterSetup(), pPrinter) << "one printer for the whole session";
}

// Exit must not close the window from within the action's own signal, so the close is put off to
// the event loop.
TEST_F(WinAppTest, ExitClosesTheMainWindowOnTheNextLoopPass)
{
    // The action manager exists before this short-lived main window does, so its actions do
    // not become children of the window.
    QMQtActionManager::Instance();
    QWidget widget;
    widget.show();
    CWnd mainWnd;
    mainWnd.Attach(&widget);
    app->m_pMainWnd = &mainWnd;
    EXPECT_EQ(AfxGetMainWnd(), &mainWnd);

    QMQtActionManager::Instance()->FindAction(ID_APP_EXIT)->trigger();
    // Still visible: trigger has returned, but the loop has not run yet.
    EXPECT_TRUE(widget.isVisible());
    WinAppProcessEvents(30);
    EXPECT_FALSE(widget.isVisible());

    app->m_pMainWnd = nullptr;
    mainWnd.Detach();
}

// The event is accepted at once and the opening is queued, so a slow or asking open does not run
// inside the delivery of the event.
TEST_F(WinAppTest, FileOpenEventOpensTheFileAfterTheEvent)
{
    // The event is handled once the instance has been initialised.
    app->InitInstance();
    QFileOpenEvent event(QStringLiteral("/s/opened by the system.zav"));
    const bool consumed = QCoreApplication::sendEvent(qApp, &event);
    EXPECT_TRUE(consumed);
    EXPECT_TRUE(app->opened.empty());
    WinAppProcessEvents(30);
    EXPECT_EQ(app->opened, (std::vector<std::string> { "/s/opened by the system.zav" }));
}

// Without an icon flag the icon follows the buttons: OK and Yes/No show the warning, Retry/Cancel
// shows none. An icon flag decides by itself, as in the rows for question and information.
TEST_F(WinAppTest, MessageBoxCaptionIconAndAnswer)
{
    const struct
    {
        UINT type;
        QMessageBox::Icon icon;
        QMessageBox::StandardButton click;
        int result;
    } cases[] = {
        { MB_OK, QMessageBox::Warning, QMessageBox::Ok, IDOK },
        { MB_YESNO, QMessageBox::Warning, QMessageBox::No, IDNO },
        { MB_YESNOCANCEL | MB_ICONQUESTION, QMessageBox::Question, QMessageBox::Cancel, IDCANCEL },
        { MB_RETRYCANCEL, QMessageBox::NoIcon, QMessageBox::Retry, IDRETRY },
        { MB_OKCANCEL | MB_ICONINFORMATION, QMessageBox::Information, QMessageBox::Ok, IDOK },
    };
    for (const auto& c : cases) {
        QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
        test::ModalCloser closer([&](QWidget* modal) {
            // The icon is read before the click, because the box closes with it.
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                seenIcon = box->icon();
            Click(c.click)(modal);
        });
        EXPECT_EQ(AfxMessageBox("Save the score?", c.type), c.result) << c.type;
        EXPECT_TRUE(closer.acted());
        EXPECT_EQ(closer.seenText(), QStringLiteral("Save the score?"));
        // The caption is the application's name, not a text passed by the caller.
        EXPECT_EQ(closer.seenTitle(), QString::fromStdString(name));
        EXPECT_EQ(seenIcon, c.icon) << c.type;
    }
    // By string id: the text of the string table.
    test::ModalCloser closer(Click(QMessageBox::Ok));
    // The overload for an id looks its text up and uses the default type, which the OK button
    // answers.
    EXPECT_EQ(AfxMessageBox(61712), IDOK);
    EXPECT_EQ(closer.seenText(), QStringLiteral("Please enter an integer"));
}

// Widgets may be used on the GUI thread only, so a call from a worker has to be passed across and
// must wait for the answer.
TEST_F(WinAppTest, MessageBoxFromAWorkerThreadShowsOnTheGuiThread)
{
    QThread* boxThread = nullptr;
    test::ModalCloser closer([&](QWidget* modal) {
        boxThread = modal->thread();
        Click(QMessageBox::Yes)(modal);
    });
    // Both are atomic as two threads use them. The result is stored before the flag, so whoever
    // sees done as true also sees the answer.
    std::atomic<int> result { -1 };
    std::atomic<bool> done { false };
    std::thread worker([&] {
        result = AfxMessageBox("Worker question", MB_YESNO);
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    // The GUI thread must keep handling events here: the worker is waiting for a box that only
    // this thread can show. The time limit ends the polling if no answer comes.
    while (!done && timer.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_TRUE(closer.acted());
    EXPECT_EQ(closer.seenText(), QStringLiteral("Worker question"));
    EXPECT_EQ(boxThread, qApp->thread());
    EXPECT_EQ(result.load(), IDYES);
}

// A worker that asks a question (its default the second button) as its whole body.
class WinAppAskingThread : public CMacThread
{
public:
    void Run() override
    {
        // The second of the Yes and No buttons is No, so the default answer is IDNO.
        m_nAnswer = AfxMessageBox("Worker question while joined", MB_YESNO | MB_DEFBUTTON2);
    }
    // Starts at -1, so a worker that never got an answer can be told from one that did.
    std::atomic<int> m_nAnswer { -1 };
};

// A join blocks the GUI thread, which then cannot show the box the worker waits for. Both would
// wait forever, so the question is answered with its default.
TEST_F(WinAppTest, WorkerAskingWhileTheGuiThreadJoinsItGetsTheDefaultAnswer)
{
    // This closer would press Yes on a box that appears, so the IDNO below cannot have come from
    // one.
    test::ModalCloser closer(Click(QMessageBox::Yes), 300);
    for (int nDelayMs : { 0, 30 }) {
        WinAppAskingThread worker;
        ASSERT_TRUE(worker.Start());
        // Asked before or after the join began: either way the join ends, without a box.
        std::this_thread::sleep_for(std::chrono::milliseconds(nDelayMs));
        worker.Join();
        EXPECT_EQ(worker.m_nAnswer.load(), IDNO) << nDelayMs;
    }
    // The question left in the queue shows nothing when the GUI thread gets to it.
    QElapsedTimer timer;
    timer.start();
    // The loop runs long enough for the withdrawn question to turn up if it were still going to be
    // shown.
    while (timer.elapsed() < 400)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(closer.acted());
}

// Wait cursors are counted: the first one shows the cursor and the last one to end takes it away.
TEST_F(WinAppTest, WaitCursorNestsAndRestores)
{
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    {
        CWaitCursor outer;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            CWaitCursor inner;
            // Restoring shows the cursor again but adds nothing to the count, which stays at 2 for
            // the two objects.
            inner.Restore();
            EXPECT_EQ(app->GetWaitCursorCount(), 2);
        }
        // The inner one has ended, and the outer one still holds the cursor.
        EXPECT_NE(QApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Every command target can show it too.
    CCmdTarget target;
    target.BeginWaitCursor();
    EXPECT_EQ(app->GetWaitCursorCount(), 1);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    target.EndWaitCursor();
    EXPECT_EQ(app->GetWaitCursorCount(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // An unmatched end is ignored.
    AfxDoWaitCursor(-1);
    // If the count fell to -1, the next wait cursor would only bring it to 0 and would not show.
    EXPECT_EQ(app->GetWaitCursorCount(), 0);
    // The application ends a wait cursor it still shows.
    AfxDoWaitCursor(1);
    // Qt's override cursor belongs to the Qt application and would outlast this object, so the
    // destructor has to take it away.
    app.reset();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    app = std::make_unique<WinAppTestApp>(name.c_str());
}

// Command states are refreshed in the first idle step only, so a changed condition shows there and
// not in a later one.
TEST_F(WinAppTest, IdleRefreshesTheCommandStates)
{
    const int id = 41900;
    // The handler outlives the test (the manager keeps it): it holds its state itself.
    auto enabled = std::make_shared<bool>(true);
    QMQtActionManager* manager = QMQtActionManager::Instance();
    // The update handler reads the shared flag each time it is called, so changing the flag
    // changes the next refresh and nothing before it.
    manager->AddCommandHandler(
        id, kCommandLevelApplication, CommandTargetTest<CWinApp>(), [](CObject*) {},
        [enabled](CObject*, CCmdUI* pCmdUI) { pCmdUI->Enable(*enabled); });
    manager->UpdateActions();
    ASSERT_TRUE(manager->FindAction(id)->isEnabled());
    *enabled = false;
    // A step with count 2 refreshes nothing and asks for no more idle time, so the action keeps
    // its old state.
    EXPECT_FALSE(app->OnIdle(2));
    EXPECT_TRUE(manager->FindAction(id)->isEnabled());
    // Count 0 does the refresh, and its true asks for a further idle step; count 1 then ends the
    // round with false.
    EXPECT_TRUE(app->OnIdle(0));
    EXPECT_FALSE(manager->FindAction(id)->isEnabled());
    EXPECT_FALSE(app->OnIdle(1));
    *enabled = true;
}

TEST_F(WinAppTest, MainWindowIsTheActiveWindowFirstThenTheMainOne)
{
    CWnd* const pFormerMain = app->m_pMainWnd;
    app->m_pMainWnd = nullptr;
    // With neither window set, the answer falls back to the framework window of Qt's active one.
    EXPECT_EQ(app->GetMainWnd(), CWnd::FromHandle(QApplication::activeWindow()));
    CWnd mainWnd;
    CWnd activeWnd;
    app->m_pMainWnd = &mainWnd;
    EXPECT_EQ(app->GetMainWnd(), &mainWnd);
    app->m_pActiveWnd = &activeWnd;
    // An active window is preferred although the main window is set as well.
    EXPECT_EQ(app->GetMainWnd(), &activeWnd);
    // Both members point to locals of this test, so they are put back before those are destroyed.
    app->m_pActiveWnd = nullptr;
    app->m_pMainWnd = pFormerMain;
}

TEST_F(WinAppTest, MessageBoxIconsAndTestCmdUI)
{
    // Each icon bit value gives the style's icon of its kind; every other value, the warning one.
    const struct
    {
        UINT type;
        QStyle::StandardPixmap pixmap;
    } cases[] = {
        { MB_ICONHAND, QStyle::SP_MessageBoxCritical },
        { MB_ICONQUESTION, QStyle::SP_MessageBoxQuestion },
        { MB_ICONASTERISK, QStyle::SP_MessageBoxInformation },
        { MB_ICONEXCLAMATION, QStyle::SP_MessageBoxWarning },
        { MB_OK, QStyle::SP_MessageBoxWarning },
    };
    for (const auto& c : cases) {
        // Icons have no comparison of their own, so both sides are drawn at 32 by 32 and compared
        // as images.
        const QImage expected = QApplication::style()->standardIcon(c.pixmap).pixmap(32, 32).toImage();
        // Both functions return a new icon that the caller has to delete.
        const std::unique_ptr<QIcon> icon(CWinApp::GetMessageBoxIcon(c.type));
        const std::unique_ptr<QIcon> loaded(LoadMessageBoxIcon(AfxGetApp(), c.type));
        ASSERT_NE(icon, nullptr);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(icon->pixmap(32, 32).toImage(), expected) << c.type;
        EXPECT_EQ(loaded->pixmap(32, 32).toImage(), expected) << c.type;
    }
    // Starts out enabled. The changed flag is separate from the state, so a handler that called
    // Enable can be told from one that did not.
    CTestCmdUI state;
    EXPECT_TRUE(state.m_bEnabled);
    state.Enable(FALSE);
    EXPECT_FALSE(state.m_bEnabled);
    EXPECT_TRUE(state.m_bEnableChanged);
}

} // namespace
} // namespace qm
