/*
 * Takes logging from the command line to the file: arguments become settings, InitLogging applies
 * them, log statements and Qt messages are written, and ShutdownLogging runs before the file is
 * read back. The logging state belongs to the whole process, so the fixture shuts it down after
 * each of its tests and gives each one a temporary folder of its own. Other tests cover a file
 * that cannot be opened, the verbose level chosen for a source file and the reading of switches.
 */
#include "framework/core/logging.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

namespace qm {
namespace {

Q_LOGGING_CATEGORY(lcLoggingTest, "qm.test.logging")

QByteArray LoggingTestReadFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so the searches for expected text fail instead
    // of crashing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class LoggingTest : public ::testing::Test
{
protected:
    // Runs before m_dir is destroyed, so logging has ended by the time the folder is removed.
    void TearDown() override { ShutdownLogging(); }
    QTemporaryDir m_dir;
};

TEST_F(LoggingTest, LogFileSwitchChoosesTheDestination)
{
    const QString defaultFile = m_dir.filePath("Quavermont.log");
    struct Case
    {
        QStringList arguments;
        QString expectedPath;
    };
    const QString explicitFile = m_dir.filePath("mine.log");
    // A bare switch and one with an empty value both choose the default file. One or two dashes
    // are accepted, and what follows a lone "--" is no longer read as a switch.
    const Case cases[] = {
        { { "prog" }, QString() },
        { { "prog", "score.zav" }, QString() },
        { { "prog", "--log-file" }, defaultFile },
        { { "prog", "--log-file=" }, defaultFile },
        { { "prog", "--log-file=" + explicitFile }, explicitFile },
        { { "prog", "-log-file=" + explicitFile }, explicitFile },
        { { "prog", "--", "--log-file" }, QString() },
    };
    for (const Case& c : cases) {
        const LoggingSettings settings = LoggingSettingsFromCommandLine(c.arguments, defaultFile);
        EXPECT_EQ(settings.logFilePath, c.expectedPath) << c.arguments.join(' ').toStdString();
        // Replacing an earlier file is asked for exactly when a file was chosen.
        EXPECT_EQ(settings.bReplaceExistingFile, !c.expectedPath.isEmpty());
        EXPECT_TRUE(settings.bDebugOutput);
    }
}

TEST_F(LoggingTest, LogFileReplacesAnEarlierFileAndReceivesStatementsAndQtMessages)
{
    const QString path = m_dir.filePath("Quavermont.log");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier run\n");
    }
    LoggingSettings settings = LoggingSettingsFromCommandLine({ "prog", "--log-file" }, path);
    settings.bDebugOutput = false;
    ASSERT_TRUE(InitLogging(settings, { "prog", "--log-file" }));
    EXPECT_EQ(GetLogFilePath(), path);

    QM_LOG(WARNING) << "Application opened with file path argument";
    // No --v was given, so level 1 is above what is written.
    QM_VLOG(1) << "hidden verbose detail";
    qCWarning(lcLoggingTest) << "from Qt";
    ShutdownLogging();

    const QByteArray text = LoggingTestReadFile(path);
    EXPECT_FALSE(text.contains("earlier run"));
    EXPECT_TRUE(text.contains(":WARNING:logging_tests.cpp("));
    EXPECT_TRUE(text.contains("Application opened with file path argument"));
    EXPECT_FALSE(text.contains("hidden verbose detail"));
    EXPECT_TRUE(text.contains("qm.test.logging: from Qt"));
}

TEST_F(LoggingTest, UnopenableLogFileFailsButLoggingContinues)
{
    LoggingSettings settings;
    settings.bDebugOutput = false;
    // The folders in this path do not exist, so the file cannot be created.
    settings.logFilePath = m_dir.filePath("missing/folder/x.log");
    EXPECT_FALSE(InitLogging(settings));
    EXPECT_TRUE(GetLogFilePath().isEmpty());
    QM_LOG(INFO) << "still fine";
}

TEST_F(LoggingTest, VerboseLevelsFollowVAndVmodule)
{
    LoggingSettings settings;
    settings.bDebugOutput = false;
    ASSERT_TRUE(
        InitLogging(settings, { "prog", "--v=1", "--vmodule=score*=3,tiff?ile=2,*/src/imaging/*=4" }));
    struct Case
    {
        const char* file;
        int level;
    };
    // A pattern without a slash is compared with the file name without folder and extension, so
    // score* takes scoreio and scorefile; one with slashes is compared with the path. The question
    // mark stands for exactly one character: tiffxile fits tiff?ile, but tiffxfile has one too
    // many and falls back to the 1 from --v.
    const Case cases[] = {
        { "/work/src/score/model/scoreio.cpp", 3 },
        { "scorefile.h", 3 },
        { "/x/tifffile.cpp", 2 },
        { "/x/tiffxile.cpp", 2 },
        { "/x/tiffxfile.cpp", 1 },
        { "/x/src/imaging/image.cpp", 4 },
        { "/x/measure.cpp", 1 },
        { nullptr, 1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetVlogLevel(c.file), c.level) << (c.file ? c.file : "null");
    // Shutting down also drops the levels, so the same file goes from 3 back to 0.
    ShutdownLogging();
    EXPECT_EQ(GetVlogLevel("/work/src/score/model/scoreio.cpp"), 0);
}

TEST_F(LoggingTest, SwitchValuesTakeTheLastOccurrence)
{
    // The plain argument in between does not end the switches, so the later -v=5 wins over --v=1.
    const QStringList arguments { "prog", "--v=1", "file.zav", "-v=5" };
    EXPECT_TRUE(HasCommandLineSwitch(arguments, "v"));
    EXPECT_EQ(CommandLineSwitchValue(arguments, "v"), "5");
    EXPECT_FALSE(HasCommandLineSwitch(arguments, "file.zav"));
    EXPECT_FALSE(HasCommandLineSwitch({ "--v=3" }, "v")); // the program name is not a switch
}

// Not a fixture test: the death test's child process runs the test again and aborts, and the
// fixture's temporary folder would be left behind on every run.
TEST(LoggingCheckTest, FailedCheckAborts)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    const int value = 2;
    // The expected text is a regular expression searched for in the child process's stderr.
    EXPECT_DEATH({ QM_CHECK(value == 3) << "value " << value; }, "Check failed: value == 3. value 2");
    QM_CHECK(value == 2) << "never written";
}

} // namespace
} // namespace qm
