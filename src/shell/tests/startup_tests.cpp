/*
 * Checks how the program starts and ends: which log file the command line selects, and one
 * complete run from RunQuavermont to its return. The run is steered through the settings store,
 * which is filled beforehand and read again afterwards, while a timer closes the main window from
 * inside the event loop. Both tests touch state that outlives them, namely log files, stored
 * settings and the application's names, so they remove or restore it at the end.
 */
#include "shell/startup.h"

#include "framework/core/globals.h"
#include "framework/core/logging.h"
#include "framework/io/macpreferences.h"
#include "framework/io/paths.h"
#include "scoreview/palettemanager.h"
#include "shell/mainframe.h"
#include "shell/quavermont4app.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

namespace qm {
namespace {

TEST(StartupLogging, LogFileSwitchChoosesTheFileAndReplacesAnEarlierOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString given = dir.path() + "/given.log";
    const QString fallback = QString::fromUtf8(GetAppDataPath("Quavermont.log"));
    // No switch means no log file and an empty path, a value after the equals sign is used as the
    // path, and the bare switch selects Quavermont.log in the application data folder.
    const struct
    {
        QStringList arguments;
        QString expected;
    } cases[] = {
        { { "quavermont" }, QString() },
        { { "quavermont", "--log-file=" + given }, given },
        { { "quavermont", "--log-file" }, fallback },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // Plants a file with known content, so that replacing it can be told from appending to it.
        // The folder is created first, since opening a file for writing does not create one.
        if (!c.expected.isEmpty()) {
            CreateDirectoryPath(GetPathFolder(c.expected.toUtf8().constData()));
            QFile earlier(c.expected);
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier run\n");
        }
        StartLogging(c.arguments);
        EXPECT_EQ(GetLogFilePath(), c.expected);
        // Logging ends before the file is read and removed, and before the next case starts it
        // again.
        ShutdownLogging();
        if (!c.expected.isEmpty()) {
            QFile log(c.expected);
            ASSERT_TRUE(log.open(QIODevice::ReadOnly));
            EXPECT_FALSE(log.readAll().contains("earlier run"));
            log.close();
            QFile::remove(c.expected);
        }
    }
}

TEST(StartupRun, ClosingTheMainWindowEndsTheProgramCleanly)
{
    const QString organisation = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    // Opened under the names the program itself starts with, so the run reads the values written
    // here and its own changes can be read back below.
    CMacPreferences store(kStartupOrganisationName, kStartupApplicationName);
    store.DeleteAllSettings();
    store.WriteProfileString("Language", "Language", "English");
    for (const char* pszEntry : { "43", "52", "20af" }) // task window, start-up hints off
        store.WriteProfileInt("Settings", pszEntry, 0);
    store.WriteProfileInt("Settings", "92", 41); // run counter

    bool bClosedFromTheLoop = false;
    QTimer closer;
    // Tried every 20 ms, also while start-up is still processing events, when the application or
    // its frame may not exist yet. A loopLevel above zero means an event loop is running, so the
    // close tests the normal way out.
    QObject::connect(&closer, &QTimer::timeout, [&bClosedFromTheLoop] {
        CQuavermont4App* pApp = GetQuavermont4App();
        // Once the program's event loop runs.
        if (pApp && pApp->GetMainFrame() && pApp->GetMainFrame()->isVisible()
            && QThread::currentThread()->loopLevel() > 0) {
            bClosedFromTheLoop = true;
            // Pushed right before closing, so this tool is the newest in the history and must come
            // first in the saved bytes.
            CPaletteManager::Instance().GetHistory().Push({ 0, 16404, 16410, 16432, 0 });
            pApp->GetMainFrame()->close();
        }
    });
    closer.start(20);
    char name[] = "quavermont";
    char* argv[] = { name, nullptr };
    EXPECT_EQ(RunQuavermont(1, argv), 0);
    closer.stop();
    EXPECT_TRUE(bClosedFromTheLoop);
    EXPECT_EQ(GetQuavermont4App(), nullptr);
    EXPECT_EQ(AfxGetMainWnd(), nullptr);
    // The run was counted and the window placement kept for the next start.
    EXPECT_EQ(store.GetProfileInt("Settings", "92", 0), 42);
    // GetProfileBinary hands over an array that the caller frees with delete[].
    BYTE* pData = nullptr;
    UINT nBytes = 0;
    EXPECT_TRUE(store.GetProfileBinary("Settings", "209a", &pData, &nBytes)); // 8346
    delete[] pData;
    // So were the last-used tools of the history bar: six entries of 8 bytes, the tool used last
    // first.
    pData = nullptr;
    ASSERT_TRUE(store.GetProfileBinary("Settings", "209d", &pData, &nBytes)); // 8349
    // QByteArray copies the bytes, so the array can be freed before the comparisons.
    const QByteArray history(reinterpret_cast<const char*>(pData), int(nBytes));
    delete[] pData;
    EXPECT_EQ(history.size(), 48);
    EXPECT_EQ(history.left(8), SerializeToolState({ 0, 16404, 16410, 16432, 0 }));

    store.DeleteAllSettings();
    QCoreApplication::setOrganizationName(organisation);
    QCoreApplication::setApplicationName(application);
}

} // namespace
} // namespace qm
