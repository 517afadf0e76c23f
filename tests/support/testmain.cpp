// The main of every test executable: one QApplication for the whole run, on the offscreen
// platform, with settings and standard folders redirected to test locations.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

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

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setOrganizationName("Tirvane");
    QApplication::setApplicationName("QuavermontTests");
    const auto profileFolder = RedirectProfileStore();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
