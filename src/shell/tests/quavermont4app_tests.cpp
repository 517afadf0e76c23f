/*
 * Runs the real application object inside the test process and checks what a start, a message, an
 * open request and an exit do, then tests some static helpers without it. The start-up tests write
 * a settings store named after the running test, build the application through the fixture, call
 * InitInstance and turn the event loop so that posted work is done. Start-up can block in a modal
 * box, so the helpers that answer boxes must be running before InitInstance. Teardown goes in the
 * order application, template factories, store, because factories and store would otherwise reach
 * into later work.
 */
#include "shell/quavermont4app.h"

#include "framework/core/logging.h"
#include "framework/core/macthread.h"

#include "framework/docview/doctemplate.h"
#include "framework/docview/document.h"
#include "framework/docview/framewnd.h"
#include "framework/io/macpreferences.h"
#include "framework/io/paths.h"
#include "framework/windows/actionmanager.h"
#include "framework/windows/wnd.h"
#include "midi/playback/sequencer/midiplayback.h"
#include "midi/playback/sequencer/playbackservices.h"
#include "modalcloser.h"
#include "recognition/classify/netfolder.h"
#include "resources/instrumentnaming.h"
#include "scanning/scannerdevicemanager.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "scorefile/autosaver.h"
#include "settings/propertiesowner.h"
#include "settings/settingsregistration.h"
#include "shell/mainframe.h"
#include "shell/quavermont4doc.h"
#include "shell/scoreplayabledocument.h"
#include "shell/tests/discardalldocuments.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace qm {
namespace {

// Every test has a store of its own: ctest runs tests in parallel processes.
std::string AppTestStoreName()
{
    // current_test_info() is null outside a running test, so this may be called from the fixture
    // and from test bodies but not from static initialisers.
    return std::string("QuavermontAppTest_")
        + ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// The stored start-up state that keeps every first-run question away.
void AppTestSeedQuietStore(int nRunCounter)
{
    // The organisation and store name must match what AppTestApp hands to its base class, or the
    // application would read a different store.
    CMacPreferences store(
        QCoreApplication::organizationName().toUtf8().constData(), AppTestStoreName().c_str());
    // Emptied first, because tests that loop seed the same store again and the values of the
    // previous round must not carry over.
    store.DeleteAllSettings();
    store.WriteProfileString("Language", "Language", "English");
    // Keys are setting numbers in hexadecimal: "92" is 146, "43" is 67 and "20af" is 8367. The
    // tests read the same settings back by their decimal numbers.
    store.WriteProfileInt("Settings", "92", nRunCounter); // run counter 146
    store.WriteProfileInt("Settings", "43", 0); // task window 67
    store.WriteProfileInt("Settings", "52", 0); // user guide hint 82
    store.WriteProfileInt("Settings", "20af", 0); // quick-keys hint 8367
    store.WriteProfileInt("Settings", "d0", 0x19E); // scan flags 208 with the own-interface bit
}

void AppTestClearStore()
{
    const QString path = CMacPreferences(
        QCoreApplication::organizationName().toUtf8().constData(), AppTestStoreName().c_str())
                             .GetStorePath();
    // Removing a file that does not exist just returns false, so this also works before the first
    // store is written.
    QFile::remove(path);
}

void AppTestProcessEvents()
{
    // Handling one event can queue another, such as a posted open that then shows a message, so
    // one pass may not be enough.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Closes every modal widget that appears while it lives, recording their titles and texts.
class AppTestModalSweeper
{
public:
    AppTestModalSweeper()
    {
        m_timer.setInterval(10);
        // The timer also fires inside the nested event loop of a modal box, which is how a box
        // gets closed while the test itself is blocked in the call that opened it. The timer is a
        // member, so the connection ends together with the sweeper.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* pModal = QApplication::activeModalWidget();
            // A box that is still closing must not be recorded twice. The QPointer turns null once
            // the widget is deleted, so a later box at the same address counts as new.
            if (!pModal || pModal == m_pLast)
                return;
            m_pLast = pModal;
            titles << pModal->windowTitle();
            auto* pBox = qobject_cast<QMessageBox*>(pModal);
            texts << (pBox ? pBox->text() : QString());
            // Called after the title is recorded and before the box closes: during the first box
            // titles.size() is already 1, and the callback sees the application in the state the
            // box was opened in.
            if (onModal)
                onModal();
            // Message boxes end by reject; the framework's dialogs end through their close.
            if (pBox)
                test::ModalCloser::closeWidget(pModal);
            else
                pModal->close();
        });
        m_timer.start();
    }

    QStringList titles;
    QStringList texts;
    std::function<void()> onModal;

private:
    QTimer m_timer;
    QPointer<QWidget> m_pLast;
};

// Notes each open request before passing it to the real implementation, and lets a test replace
// the command line.
class AppTestApp : public CQuavermont4App
{
public:
    AppTestApp(int& argc, char** argv)
        : CQuavermont4App(argc, argv, AppTestStoreName().c_str())
    {
    }
    CDocument* OpenDocumentFile(const char* lpszFileName) override
    {
        // A null name is recorded as an empty string, since a string must not be built from a null
        // pointer.
        opened.emplace_back(lpszFileName ? lpszFileName : "");
        // Overwritten by each call, so it tells about the latest open.
        bOpenedWithFrameShown = GetMainFrame() && GetMainFrame()->isVisible();
        return CQuavermont4App::OpenDocumentFile(lpszFileName);
    }
    QStringList GetCommandLineArguments() const override
    {
        // An empty list means "not replaced", and the real command line is used.
        return arguments.isEmpty() ? CQuavermont4App::GetCommandLineArguments() : arguments;
    }
    std::vector<CString> opened;
    bool bOpenedWithFrameShown = false;
    QStringList arguments;
};

class Quavermont4AppTest : public ::testing::Test
{
protected:
    // Cleared before the test as well, since a run that was cut short may have left its file
    // behind.
    void SetUp() override { AppTestClearStore(); }
    void TearDown() override
    {
        app.reset();
        // The factories are set for the whole process; an empty function for each of the numbers 1
        // to 6 keeps one test's templates out of the next.
        for (int i = 1; i <= 6; ++i)
            SetDocTemplateFactory(i, {});
        AppTestClearStore();
    }
    // The new object is built before the assignment destroys an old one. A test that starts
    // several applications therefore resets app at the end of each round, so that two do not exist
    // at once.
    AppTestApp& MakeApp()
    {
        app = std::make_unique<AppTestApp>(argc, argv);
        app->InitApplication(); // as the program's main does
        return *app;
    }

    // The application takes argc by reference, so these are members declared before app and are
    // destroyed after it.
    int argc = 1;
    char name[16] = "quavermont";
    char* argv[2] = { name, nullptr };
    std::unique_ptr<AppTestApp> app;
};

TEST_F(Quavermont4AppTest, QuietStartRegistersTemplatesInOrderAndShowsTheMainFrame)
{
    AppTestSeedQuietStore(5);
    // Factories count from 1 and this array from 0, so factory 2 takes resources[1]. Three entries
    // share 20753, and the list compared below must keep both the repeats and the order.
    const UINT resources[] = { 129, 20753, 20753, 20753, 271, 130 };
    for (int i = 1; i <= 6; ++i) {
        const UINT nId = resources[i - 1];
        SetDocTemplateFactory(i, [nId] {
            return new CMultiExtDocTemplate(
                nId, RUNTIME_CLASS(CDocument), RUNTIME_CLASS(CFrameWnd), RUNTIME_CLASS(CFrameWnd));
        });
    }
    AppTestApp& a = MakeApp();
    ASSERT_EQ(GetQuavermont4App(), &a);
    // A quiet start shows no box. Should one appear, the guard closes it so that InitInstance can
    // return, and the check below reports its title.
    test::ModalCloser guard({}, 1500);
    ASSERT_TRUE(a.InitInstance());
    AppTestProcessEvents();
    EXPECT_FALSE(guard.acted()) << guard.seenTitle().toStdString();

    std::vector<UINT> registered;
    for (CDocTemplate* pTemplate : a.GetTemplates())
        registered.push_back(pTemplate->GetResourceID());
    EXPECT_EQ(registered, std::vector<UINT>(std::begin(resources), std::end(resources)));
    // Three templates have resource 20753; the mask for any MIDI template gives the first of them,
    // at index 1.
    EXPECT_EQ(a.GetTemplateByMask(kTemplateMaskAnyMidi), a.GetTemplates()[1]);
    EXPECT_EQ(a.GetTemplateByMask(kTemplateMaskImage), a.GetTemplates()[5]);
    // 0x40 is the seventh bit, and there are six templates.
    EXPECT_EQ(a.GetTemplateByMask(0x40), nullptr);
    EXPECT_EQ(a.CountDocuments(0x3F), 0);

    CMainFrame* pFrame = a.GetMainFrame();
    ASSERT_NE(pFrame, nullptr);
    EXPECT_EQ(AfxGetMainWnd(), static_cast<CWnd*>(pFrame));
    EXPECT_TRUE(pFrame->isVisible());
    EXPECT_EQ(pFrame->GetPageState(), kPageStateNoDocument);
    EXPECT_EQ(GetSettingsApp(), static_cast<IPropertiesOwner*>(&a));
    EXPECT_EQ(a.GetHiddenInt(146), 6); // run counter stored at once
    // 0x19E was stored and 0x196 comes back: bit 0x08 is cleared during the start and the other
    // bits stay.
    EXPECT_EQ(a.GetHiddenDword(208), DWORD(0x196)); // own scan interface selected again
    // Scanning is offered whenever the scanner service is there (an earlier application object of
    // the process may have shut it down).
    EXPECT_EQ(
        (a.GetFlags() & kAppFlagScanningAvailable) != 0, CScannerDeviceManager::Instance().IsAvailable());
    EXPECT_NE(CMidiPlayback::GetInstance(), nullptr);
    // The playback engine answers the MIDI document's services; the jukebox opens score documents.
    EXPECT_NE(dynamic_cast<CPlaybackServices*>(GetMidiServices()), nullptr);
    EXPECT_NE(dynamic_cast<CScorePlayableDocument*>(MakePlayableDocument().get()), nullptr);
    EXPECT_EQ(prodigy::GetNetFolder(), (a.GetProgramFolder() + "/prodigy/").ToStdString());
    EXPECT_NE(QMQtActionManager::Instance()->FindAction(32799), nullptr);
    // Every language's splash has its picture.
    for (int nLanguage : { 31, 42, 0 })
        EXPECT_FALSE(QPixmap(
            QStringLiteral(":/splash/") + QString::fromUtf8(CQuavermont4App::GetSplashFileName(nLanguage)))
                         .isNull())
            << nLanguage;

    // The playback object and both services are reached through process-wide functions, so the
    // exit has to withdraw them or the next application would meet stale ones.
    EXPECT_EQ(a.ExitInstance(), 0);
    EXPECT_EQ(CMidiPlayback::GetInstance(), nullptr);
    EXPECT_EQ(GetMidiServices(), nullptr);
    EXPECT_EQ(MakePlayableDocument(), nullptr);
}

// The playback's own messages (1286 to 1289, 1291) reach the playback object first, made when it
// is missing, and neither they nor the timer start idle work; other messages pass it by.
TEST_F(Quavermont4AppTest, PlaybackMessagesGoToThePlaybackFirstAndStartNoIdleWork)
{
    AppTestApp& a = MakeApp();
    // Removed so that an instance found later must have been made by the call under test.
    CMidiPlayback::DeleteInstance();
    MSG other {};
    // 1290 falls in the gap between 1286 to 1289 and 1291, so a plain range check from 1286 to
    // 1291 would wrongly take it.
    other.message = 1290;
    EXPECT_EQ(a.ForwardPlaybackMessage(&other), 0);
    EXPECT_EQ(CMidiPlayback::GetInstance(), nullptr);
    EXPECT_FALSE(a.PreTranslateMessage(&other));
    EXPECT_EQ(CMidiPlayback::GetInstance(), nullptr);

    MSG bufferEmpty {};
    bufferEmpty.message = 1288;
    EXPECT_EQ(a.ForwardPlaybackMessage(&bufferEmpty), 1);
    EXPECT_NE(CMidiPlayback::GetInstance(), nullptr);
    // Deleted once more, to show that the normal way through PreTranslateMessage creates the
    // object too.
    CMidiPlayback::DeleteInstance();
    EXPECT_TRUE(a.PreTranslateMessage(&bufferEmpty));
    EXPECT_NE(CMidiPlayback::GetInstance(), nullptr);

    // 275 is the Windows timer message, WM_TIMER.
    for (UINT nMessage : { 275u, 1286u, 1287u, 1288u, 1289u, 1291u }) {
        MSG msg {};
        msg.message = nMessage;
        EXPECT_FALSE(a.IsIdleMessage(&msg)) << nMessage;
    }
    // InitInstance was not called here, but the exit must still delete the playback object that
    // the messages created.
    a.ExitInstance();
    EXPECT_EQ(CMidiPlayback::GetInstance(), nullptr);
}

// A window whose message handling fails while a message is translated.
class AppTestFailingWnd : public CWnd
{
public:
    BOOL PreTranslateMessage(MSG*) override { throw std::runtime_error("translation failed"); }
};

// A failure while a message is translated is caught: the critical-error message says so and the
// message counts as handled.
TEST_F(Quavermont4AppTest, AFailureWhileTranslatingAMessageIsReportedAndTheMessageConsumed)
{
    AppTestApp& a = MakeApp();
    QWidget widget;
    AppTestFailingWnd failing;
    // Ties the failing window object to the widget, so that the message's hwnd leads to its
    // PreTranslateMessage.
    failing.Attach(&widget);
    MSG msg {};
    msg.message = 0x0100; // a key press
    msg.hwnd = &widget;
    // In place before the call, because the error box is modal and would otherwise block the test.
    test::ModalCloser closer;
    EXPECT_TRUE(a.PreTranslateMessage(&msg));
    EXPECT_TRUE(closer.acted());
    EXPECT_TRUE(closer.seenText().startsWith(QStringLiteral("A critical error has occurred. Please close all "
                                                            "opened files and close Quavermont.")))
        << closer.seenText().toStdString();
    // The widget lives on the stack; detaching ends the link before either of the two is
    // destroyed.
    failing.Detach();
}

TEST_F(Quavermont4AppTest, TemplateThatCannotBeCreatedEndsStartWithoutMainWindow)
{
    AppTestSeedQuietStore(5);
    // The first template succeeds, so the start fails in the middle of registration and not at its
    // first step.
    SetDocTemplateFactory(1, [] {
        return new CMultiExtDocTemplate(
            129, RUNTIME_CLASS(CDocument), RUNTIME_CLASS(CFrameWnd), RUNTIME_CLASS(CFrameWnd));
    });
    SetDocTemplateFactory(2, [] { return static_cast<CDocTemplate*>(nullptr); });
    AppTestApp& a = MakeApp();
    EXPECT_FALSE(a.InitInstance());
    EXPECT_EQ(a.GetMainFrame(), nullptr);
    // Run returns at once without a main window.
    EXPECT_EQ(a.Run(), 0);
}

TEST_F(Quavermont4AppTest, FirstRunShowsAboutAfterTheMainFrameAndEveryThousandthRunCongratulates)
{
    // The run being started is the stored count plus one. 0 makes it run 1, which shows About; 5
    // makes run 6, which shows nothing; 999 and 1999 make runs 1000 and 2000, which show the
    // congratulation and then About.
    const struct
    {
        int nStored;
        int nModals;
    } cases[] = { { 0, 1 }, { 5, 0 }, { 999, 2 }, { 1999, 2 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nStored);
        AppTestSeedQuietStore(c.nStored);
        AppTestApp& a = MakeApp();
        AppTestModalSweeper sweeper;
        bool bFrameShownFirst = true;
        sweeper.onModal = [&] {
            // Combined over the boxes of a round, so a single box that opens before the main
            // window is enough to fail the check.
            bFrameShownFirst = bFrameShownFirst && a.GetMainFrame() && a.GetMainFrame()->isVisible();
        };
        ASSERT_TRUE(a.InitInstance());
        AppTestProcessEvents();
        ASSERT_EQ(sweeper.titles.size(), c.nModals);
        EXPECT_TRUE(bFrameShownFirst);
        if (c.nModals == 2) {
            const QString count = QString::number(c.nStored + 1);
            EXPECT_EQ(sweeper.texts[0], count + QStringLiteral("!\nCongratulations!"));
        }
        if (c.nModals > 0) {
            EXPECT_TRUE(sweeper.titles.last().startsWith(QStringLiteral("About")));
        }
        EXPECT_EQ(a.GetHiddenInt(146), c.nStored + 1);
        app.reset();
    }
}

// The name-list file of the stored setting gives the custom names at start; a file that cannot be
// read gives the standard names instead.
TEST_F(Quavermont4AppTest, TheStoredNameListFileGivesTheCustomNamesAtStart)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString listPath = folder.filePath(QStringLiteral("names.txt"));
    {
        // The inner block closes the file, so its contents are on disk before the application
        // reads it.
        QFile file(listPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Lines before the first section name instruments; those under [DrumNames] name drums.
        file.write("12=Violin\n[DrumNames]\n36=Kick\n");
    }
    struct Case
    {
        QString path;
        const char* instrument12;
        const char* drum36;
    };
    // The missing file comes second on purpose: names left over from the first round would show up
    // as Violin and Kick instead of the standard ones.
    const Case cases[] = {
        { listPath, "Violin", "Kick" },
        { folder.filePath(QStringLiteral("missing.txt")), "Marimba", "Bass Drum 1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        AppTestSeedQuietStore(5);
        {
            // Written after seeding, which empties the store, and in a block of its own so that
            // this store object is gone before the application opens the same store.
            CMacPreferences store(
                QCoreApplication::organizationName().toUtf8().constData(), AppTestStoreName().c_str());
            store.WriteProfileString("Settings", "93", c.path.toUtf8().constData()); // name-list file 147
        }
        AppTestApp& a = MakeApp();
        AppTestModalSweeper sweeper;
        ASSERT_TRUE(a.InitInstance());
        AppTestProcessEvents();
        EXPECT_EQ(std::string(GetInstrumentName(12, 6)), c.instrument12);
        EXPECT_EQ(std::string(GetDrumName(36, 12)), c.drum36);
        // The stored path is kept even when the file cannot be read.
        EXPECT_EQ(a.GetHiddenString(147).ToQString(), c.path);
        app.reset();
    }
}

TEST_F(Quavermont4AppTest, FactoryResetClearsStoredSettingsAndTheRequest)
{
    AppTestSeedQuietStore(7);
    {
        CMacPreferences store(
            QCoreApplication::organizationName().toUtf8().constData(), AppTestStoreName().c_str());
        store.WriteProfileInt("ResetToFactoryDefault", "ResetToFactoryDefault", 1);
        // A reset that went through the registered settings one by one would miss this key, so it
        // shows that the store as a whole is emptied.
        store.WriteProfileInt("Settings", "1d0", 9); // 464: nothing registers it
    }
    AppTestApp& a = MakeApp();
    AppTestModalSweeper sweeper;
    // A setting answers a store only once registered: none is while the language is asked.
    bool bRegisteredAtLanguageQuestion = true;
    sweeper.onModal = [&] {
        // Size 1 means that the first box, the language question, is open. Writing the current
        // value back changes nothing; what counts is whether the setting accepts it. The flag
        // starts as true, so the test also fails if the question does not appear.
        if (sweeper.titles.size() == 1)
            bRegisteredAtLanguageQuestion = a.SetHiddenInt(146, a.GetHiddenInt(146));
    };
    ASSERT_TRUE(a.InitInstance());
    AppTestProcessEvents();
    EXPECT_FALSE(bRegisteredAtLanguageQuestion);
    // Language question, first-run About box, the task window and both start-up hints are on again.
    ASSERT_EQ(sweeper.titles.size(), 5);
    EXPECT_EQ(sweeper.titles[0], QStringLiteral("Language Settings"));
    EXPECT_TRUE(sweeper.titles[1].startsWith(QStringLiteral("About")));
    // The quick-keys hint opens over the user-guide box, which the sweeper then meets second.
    EXPECT_TRUE(sweeper.titles.contains(QStringLiteral("Quavermont 64 User Guide")));
    EXPECT_TRUE(sweeper.titles.contains(QStringLiteral("Quavermont 64 Quick-keys Map")));
    EXPECT_TRUE(sweeper.titles.contains(QStringLiteral("Quavermont Task Window")));
    EXPECT_EQ(a.GetProfileInt("ResetToFactoryDefault", "ResetToFactoryDefault", 0), 0);
    // Getting the default of -1 back means that the key is gone.
    EXPECT_EQ(a.GetProfileInt("Settings", "1d0", -1), -1);
    EXPECT_EQ(a.GetHiddenInt(146), 1); // counted from a fresh store
}

// The second argument names a file to open unless it starts with '-' (later ones are not opened);
// the file opens through the event loop once the main window shows.
TEST_F(Quavermont4AppTest, OnlyAFirstArgumentNotStartingWithADashIsOpenedAfterTheMainWindowShows)
{
    struct Case
    {
        QStringList arguments;
        std::vector<CString> opened;
    };
    // The file does not exist, so opening it ends in a message and no document is left over.
    const QString path = QDir::tempPath() + QStringLiteral("/missing-start-file.zav");
    const Case cases[] = {
        { { "quavermont", "-session", path }, {} },
        { { "quavermont", "--log-file=" + path }, {} },
        { { "quavermont", "-" }, {} },
        { { "quavermont", path, "-x" }, { CString(path.toUtf8().constData()) } },
        { { "quavermont", path, path + QStringLiteral(".second") }, { CString(path.toUtf8().constData()) } },
    };
    QTemporaryDir logFolder;
    const QString logPath = logFolder.filePath(QStringLiteral("start.log"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        AppTestSeedQuietStore(5);
        AppTestApp& a = MakeApp();
        a.arguments = c.arguments;
        LoggingSettings logging;
        logging.bDebugOutput = false;
        logging.logFilePath = logPath;
        // Each round starts with an empty log, so a line found in it belongs to this round.
        logging.bReplaceExistingFile = true;
        ASSERT_TRUE(InitLogging(logging));
        AppTestModalSweeper sweeper; // the missing file's message
        ASSERT_TRUE(a.InitInstance());
        // InitInstance has returned and nothing is open yet: the request was posted to the event
        // loop, not carried out directly.
        EXPECT_TRUE(a.opened.empty());
        AppTestProcessEvents();
        // Ended before the file is read, so that the log is complete on disk.
        ShutdownLogging();
        EXPECT_EQ(a.opened, c.opened);
        QFile logFile(logPath);
        ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(logFile.readAll());
        // Works in both directions: the line must be there when a file was opened and must be
        // absent when none was.
        EXPECT_EQ(
            log.contains(QStringLiteral("Application opened with file path argument")), !c.opened.empty())
            << log.toStdString();
        if (!c.opened.empty()) {
            EXPECT_TRUE(a.bOpenedWithFrameShown);
            EXPECT_TRUE(log.contains(QStringLiteral("Openning document file... ") + path))
                << log.toStdString();
        }
        app.reset();
    }
}

TEST_F(Quavermont4AppTest, OpensBeforeTheMainWindowAreQueuedAndPostedInOrder)
{
    // InitInstance is not called, so there is no main window and the requests have to wait.
    AppTestApp& a = MakeApp();
    EXPECT_EQ(a.OpenDocumentFile("/tmp/one.zav"), nullptr);
    EXPECT_EQ(a.OpenDocumentFile(""), nullptr);
    EXPECT_EQ(a.OpenDocumentFile("/tmp/two.zav"), nullptr);
    // Three requests, two entries: the empty name is not queued.
    ASSERT_EQ(a.GetPendingOpens().size(), 2u);
    // The override also noted the three direct calls above; after clearing, what it holds comes
    // from the posted opens.
    a.opened.clear();
    a.PostPendingOpens();
    EXPECT_TRUE(a.GetPendingOpens().empty());
    EXPECT_TRUE(a.opened.empty()); // only once the event loop turns
    AppTestProcessEvents();
    ASSERT_EQ(a.opened.size(), 2u);
    EXPECT_STREQ(a.opened[0], "/tmp/one.zav");
    EXPECT_STREQ(a.opened[1], "/tmp/two.zav");
}

TEST_F(Quavermont4AppTest, ThreadSafeMessageBoxAnswersWorkersAndDoesNotDeadlockOnTheGuiThread)
{
    AppTestApp& a = MakeApp();
    {
        test::ModalCloser okCloser([](QWidget* pModal) {
            auto* pBox = qobject_cast<QMessageBox*>(pModal);
            ASSERT_NE(pBox, nullptr);
            pBox->button(QMessageBox::Ok)->click();
        });
        // Set by the worker and polled here, hence atomic; -1 means that there is no answer yet.
        std::atomic<int> nResult { -1 };
        std::thread worker([&a, &nResult] { nResult = a.ThreadSafeMessageBox("Question?", "Caption"); });
        // Bounds the wait, so a question that gets no answer does not keep the loop turning
        // forever.
        const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (nResult.load() < 0 && std::chrono::steady_clock::now() < guard) {
            // The box is shown on this thread while the worker waits for the answer, so the event
            // loop must keep turning here. Joining straight away would leave the question without
            // an answer.
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        worker.join();
        // 1 is the Windows value IDOK, for the button clicked above.
        EXPECT_EQ(nResult.load(), 1);
        EXPECT_EQ(okCloser.seenText(), QStringLiteral("Question?"));
    }
    test::ModalCloser cancelCloser;
    // 2 is IDCANCEL: this closer presses no button, it just closes the box.
    EXPECT_EQ(a.ThreadSafeMessageBox("Asked on the GUI thread", "Caption"), 2);
    EXPECT_TRUE(cancelCloser.acted());
}

// A worker that asks the application's question as its whole body.
class AppTestAskingThread : public CMacThread
{
public:
    explicit AppTestAskingThread(CQuavermont4App& app)
        : m_app(app)
    {
    }
    void Run() override { m_nAnswer = m_app.ThreadSafeMessageBox("Asked while joined", "Caption"); }
    // Held by reference, so the application must outlive the thread.
    CQuavermont4App& m_app;
    std::atomic<int> m_nAnswer { -1 };
};

TEST_F(Quavermont4AppTest, ThreadSafeMessageBoxFromAWorkerTheGuiThreadJoinsGetsTheDefault)
{
    AppTestApp& a = MakeApp();
    test::ModalCloser closer({}, 300);
    AppTestAskingThread worker(a);
    ASSERT_TRUE(worker.Start());
    // While this thread is blocked here it cannot show a box, so the worker has to get IDOK
    // without one.
    worker.Join(); // no deadlock: the question is answered without a box
    EXPECT_EQ(worker.m_nAnswer.load(), IDOK);
    // Turns the loop after the join, so a box that was merely delayed would still be noticed.
    AppTestProcessEvents();
    EXPECT_FALSE(closer.acted());
}

TEST(Quavermont4AppStatics, SplashFileNameByLanguage)
{
    const struct
    {
        int nLanguage;
        const char* pszName;
    } cases[] = { { 31, "QuavermontSplash_eng.png" }, { 42, "QuavermontSplash_ger.png" },
        { 0, "QuavermontSplash_.png" }, { 7, "QuavermontSplash_.png" } };
    // Languages 31 and 42 have names of their own; 0 and 7 both fall back to the name without a
    // language part.
    for (const auto& c : cases)
        EXPECT_STREQ(CQuavermont4App::GetSplashFileName(c.nLanguage), c.pszName) << c.nLanguage;
}

TEST(Quavermont4AppStatics, SampleFilesAreCopiedOnceAndFailedCopiesLeaveNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.path() + "/Samples";
    const QString target = dir.path() + "/Target";
    // The source folder is created here and the target is not, so the installation has to make it.
    QDir().mkpath(source);
    const std::vector<CString>& names = CQuavermont4App::GetSampleFileNames();
    // Asserted because the names are used by index below.
    ASSERT_EQ(names.size(), 5u);
    // An ASSERT returns from the function it stands in, here the lambda and not the test, and it
    // needs a void return type.
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(source + "/" + names[0].GetString(), "page one");
    write(source + "/" + names[1].GetString(), "page two");
    write(source + "/" + names[2].GetString(), ""); // empty source: a file error
    // names[3] and names[4] are missing.

    const CString src(source.toUtf8().constData());
    const CString dst(target.toUtf8().constData());
    // Of five names two can be copied; one source is empty and two are missing, so the count is 2.
    EXPECT_EQ(CQuavermont4App::InstallSampleFiles(src, dst), 2);
    EXPECT_TRUE(QFile::exists(target + "/" + names[0].GetString()));
    // A failed copy must not leave an empty target file, which a later start would take for an
    // installed sample.
    EXPECT_FALSE(QFile::exists(target + "/" + names[2].GetString()));
    EXPECT_FALSE(QFile::exists(target + "/" + names[3].GetString()));

    // A second start leaves what is there alone.
    write(target + "/" + names[0].GetString(), "edited by the user");
    // The two files already there are skipped and the other three fail again, so nothing is
    // counted as copied.
    EXPECT_EQ(CQuavermont4App::InstallSampleFiles(src, dst), 0);
    QFile kept(target + "/" + names[0].GetString());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("edited by the user"));
}

TEST(Quavermont4AppStatics, DefaultDynamicVelocityTable)
{
    const int expected[] = { 0, 0, 0, 40, 50, 60, 70, 80, 90, 100, 110, 110, 110, 30, 120, 75 };
    // Indexes 0 to 15 read the table directly: 3 gives 40, 13 gives 30 and 15 gives 75, so the
    // values do not simply rise with the index.
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(DefaultDynamicVelocity(k), expected[k]) << k;
    // 16 is the first index past the table; it, larger ones and negative ones give the fixed value
    // 85.
    for (int k : { 16, 17, 255, -1 })
        EXPECT_EQ(DefaultDynamicVelocity(k), 85) << k;
}

} // namespace
} // namespace qm

namespace qm {

namespace {

// A complete score file of a new document's score, planted as a copy a crash left behind.
void AppTestPlantRecoveryCopy(const QString& path)
{
    // Declared before the score that has it as owner, so it is destroyed after it.
    CStandaloneScoreDocument document;
    CScore score;
    score.SetOwner(&document);
    score.AddNewPart();
    ASSERT_TRUE(score.SaveToFile(CString(path)));
}

} // namespace

TEST_F(Quavermont4AppTest, RecoveryCopiesAreOfferedAtStartWithOneQuestion)
{
    for (const bool bYes : { true, false }) {
        SCOPED_TRACE(bYes);
        QTemporaryDir folder;
        // The folder is set for the whole process and must be in place before InitInstance looks
        // for copies. It is set back at the end of the round, before the temporary folder is
        // deleted.
        CAutoSaver::SetAutosaveFolder(CString(folder.path()));
        AppTestPlantRecoveryCopy(folder.filePath(QStringLiteral("recover0042.zav")));
        AppTestPlantRecoveryCopy(folder.filePath(QStringLiteral("recover0043.zav")));
        AppTestSeedQuietStore(5);
        AppTestApp& a = MakeApp();
        QStringList questions;
        // The sweeper just closes what it meets; here the boxes must be told apart by their text
        // and a certain button pressed.
        QTimer answerer;
        answerer.setInterval(20);
        const QString recoveryQuestion
            = QStringLiteral("Quavermont ended abnormally.\nWould you like to retrieve your latest job?");
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            QWidget* pModal = QApplication::activeModalWidget();
            auto* pBox = qobject_cast<QMessageBox*>(pModal);
            if (pBox && pBox->text() == recoveryQuestion) {
                questions << pBox->text();
                pBox->button(bYes ? QMessageBox::Yes : QMessageBox::No)->click();
            } else if (pBox) {
                // A retrieved score's view asks, once shown, whether to save it: not here.
                pBox->button(QMessageBox::No)->click();
            } else if (auto* pDialog = qobject_cast<QDialog*>(pModal)) {
                pDialog->reject();
            }
        });
        answerer.start();
        ASSERT_TRUE(a.InitInstance());
        // Each call makes five passes, so the loop gets 100 chances to finish the opens and the
        // boxes they lead to.
        for (int i = 0; i < 20; ++i)
            AppTestProcessEvents();
        answerer.stop();

        // Asked once; the answer holds for the second copy too.
        ASSERT_EQ(questions.size(), 1);
        EXPECT_EQ(questions[0], recoveryQuestion);
        // The copies are removed after either answer; "No" discards them and does not put the
        // question off to the next start.
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("recover0042.zav"))));
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("recover0043.zav"))));
        EXPECT_EQ(a.opened.size(), bYes ? 2u : 0u);
        int nRetrieved = 0;
        for (CDocTemplate* pTemplate : a.GetTemplates()) {
            POSITION pos = pTemplate->GetFirstDocPosition();
            while (pos) {
                auto* pDoc = dynamic_cast<CQuavermont4Doc*>(pTemplate->GetNextDoc(pos));
                // Documents that did not come from a recovery copy are passed over.
                if (!pDoc || !pDoc->m_bRetrieved)
                    continue;
                ++nRetrieved;
                // A retrieved document has no path, although it was opened from a file, and it
                // counts as modified, so the recovered work still has to be saved.
                EXPECT_TRUE(pDoc->GetPathName().IsEmpty());
                EXPECT_TRUE(pDoc->IsModified());
                // Its own copy is written and held: not offered again.
                EXPECT_TRUE(QFileInfo::exists(pDoc->GetAutoSaver()->GetPath().ToQString()));
            }
        }
        EXPECT_EQ(nRetrieved, bYes ? 2 : 0);
        // After "Yes" the folder holds the new copies of the open documents, but copies in use do
        // not count as recovery files.
        EXPECT_FALSE(CAutoSaver::HasRecoveryFiles());
        // The retrieved documents are modified, so they are dropped before the exit.
        test::DiscardAllDocuments(a);
        a.ExitInstance();
        app.reset();
        CAutoSaver::SetAutosaveFolder(CString());
    }
}

// Copies left by a crash are what a start offers: the user-guide and shortcut-map offers that a
// start without copies shows wait for the next start.
TEST_F(Quavermont4AppTest, AStartWithRecoveryCopiesOffersOnlyThem)
{
    // Both rounds use the same settings and differ in the planted copy alone, so a difference in
    // the offers comes from it.
    for (const bool bCopy : { true, false }) {
        SCOPED_TRACE(bCopy);
        QTemporaryDir folder;
        CAutoSaver::SetAutosaveFolder(CString(folder.path()));
        if (bCopy)
            AppTestPlantRecoveryCopy(folder.filePath(QStringLiteral("recover0042.zav")));
        AppTestSeedQuietStore(5);
        {
            CMacPreferences store(
                QCoreApplication::organizationName().toUtf8().constData(), AppTestStoreName().c_str());
            // Seeding switched both hints off; they are switched on here so that there is
            // something for the recovery to hold back.
            store.WriteProfileInt("Settings", "52", 1); // user guide hint 82
            store.WriteProfileInt("Settings", "20af", 1); // quick-keys hint 8367
        }
        AppTestApp& a = MakeApp();
        const QString recoveryQuestion
            = QStringLiteral("Quavermont ended abnormally.\nWould you like to retrieve your latest job?");
        int nRecoveryQuestions = 0;
        QStringList offers;
        QTimer answerer;
        answerer.setInterval(20);
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            QWidget* pModal = QApplication::activeModalWidget();
            auto* pBox = qobject_cast<QMessageBox*>(pModal);
            if (pBox && pBox->text() == recoveryQuestion) {
                ++nRecoveryQuestions;
                // Answered with "No", so no retrieved document opens and adds boxes of its own.
                pBox->button(QMessageBox::No)->click();
            } else if (pModal) {
                // Whatever is not the recovery question is noted by its title as an offer and then
                // closed.
                offers << pModal->windowTitle();
                if (pBox)
                    test::ModalCloser::closeWidget(pModal);
                else
                    pModal->close();
            }
        });
        answerer.start();
        ASSERT_TRUE(a.InitInstance());
        for (int i = 0; i < 20; ++i)
            AppTestProcessEvents();
        answerer.stop();
        EXPECT_EQ(nRecoveryQuestions, bCopy ? 1 : 0);
        if (bCopy) {
            EXPECT_TRUE(offers.isEmpty()) << offers.join(" | ").toStdString();
        } else {
            // Matched by a part of the title and counted, so an offer shown twice fails as well as
            // a missing one.
            EXPECT_EQ(offers.filter(QStringLiteral("User Guide")).size(), 1)
                << offers.join(" | ").toStdString();
            EXPECT_EQ(offers.filter(QStringLiteral("Quick-keys")).size(), 1)
                << offers.join(" | ").toStdString();
        }
        test::DiscardAllDocuments(a);
        a.ExitInstance();
        app.reset();
        CAutoSaver::SetAutosaveFolder(CString());
    }
}

} // namespace qm
