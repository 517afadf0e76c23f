// The main of every test executable: one QApplication for the whole run, on the offscreen
// platform, with settings and standard folders redirected to test locations.
#include <gtest/gtest.h>

#ifdef QM_TEST_HEADLESS
#include <QGuiApplication>
#else
#include <QApplication>
#endif
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define QM_TEST_LEAK_CHECK 1
#endif
#endif
#if !defined(QM_TEST_LEAK_CHECK) && defined(__SANITIZE_ADDRESS__)
#define QM_TEST_LEAK_CHECK 1
#endif
#ifdef QM_TEST_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Every profile write is synced to disk, and the settings tests write thousands: on a busy disk
// that costs seconds per test. The run's settings live in a folder of their own, in memory where
// the system offers it, which also keeps parallel test processes apart. A process the tests start
// inherits the folder, so it sees what its parent wrote.
std::unique_ptr<QTemporaryDir> RedirectProfileStore()
{
    const char* kVariable = "QM_TEST_PROFILE_DIR";
    QByteArray folder = qgetenv(kVariable);
    std::unique_ptr<QTemporaryDir> owned;
    if (folder.isEmpty()) {
        const QFileInfo shm(QStringLiteral("/dev/shm"));
        const QString base = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
        owned = std::make_unique<QTemporaryDir>(base + QStringLiteral("/qm-test-profile-XXXXXX"));
        if (!owned->isValid())
            return nullptr;
        folder = owned->path().toUtf8();
        qputenv(kVariable, folder);
    }
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromUtf8(folder));
    return owned;
}

// Each test process gets a home and a temporary folder of its own, so that processes run side by
// side (one per test, as ctest runs them without QM_TESTS_PER_SUITE) never see each other's user
// files: the text style library, recent files, standard paths. A process the tests start inherits
// them.
std::unique_ptr<QTemporaryDir> IsolateHomeAndTemp()
{
    const char* kVariable = "QM_TEST_HOME";
    if (!qgetenv(kVariable).isEmpty())
        return nullptr;
    auto owned = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qm-test-home-XXXXXX"));
    if (!owned->isValid())
        return nullptr;
    const QString home = owned->filePath(QStringLiteral("home"));
    const QString temp = owned->filePath(QStringLiteral("tmp"));
    if (!QDir().mkpath(home) || !QDir().mkpath(temp))
        return nullptr;
    // Font and shader caches stay shared: the program's own files go below the test-mode folders
    // in the new home whatever the cache variable says.
    if (qgetenv("XDG_CACHE_HOME").isEmpty())
        qputenv("XDG_CACHE_HOME", QDir::homePath().toUtf8() + "/.cache");
    qputenv(kVariable, home.toUtf8());
    qputenv("HOME", home.toUtf8());
    qputenv("TMPDIR", temp.toUtf8());
    return owned;
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    auto isolatedFolders = IsolateHomeAndTemp();
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName("Tirvane");
    QCoreApplication::setApplicationName("QuavermontTests");
    auto profileFolder = RedirectProfileStore();
    int result = 0;
    {
#ifdef QM_TEST_HEADLESS
        // The tests of the libraries below the windows: they must run, and link, without widgets.
        QGuiApplication app(argc, argv);
#else
        QApplication app(argc, argv);
#endif
        result = RUN_ALL_TESTS();
    }
    profileFolder.reset();
    isolatedFolders.reset();
    // The process ends without the libraries' exit handlers: they are not what the tests test, and
    // one that waits on a lock a library's thread left taken (p11-kit's, loaded with the print
    // support, on the C library's locale lock) would hang a suite whose every test passed.
    std::fflush(nullptr);
#ifdef QM_TEST_LEAK_CHECK
    __lsan_do_leak_check();
#endif
    std::_Exit(result);
}
