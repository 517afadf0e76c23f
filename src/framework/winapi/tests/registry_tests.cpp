/*
 * Tests of the registry functions and of the mapping between errno and Windows error codes. The
 * registry part pins down refusal: opening, creating, deleting, enumerating and setting yield a
 * fixed error code, and querying a value finds nothing. The error part relies on errno being the
 * state that GetLastError reads and SetLastError writes, so a failing C library call and an
 * explicit set go through the same path. Two scope guards set the environment variable and the log
 * level that the warning tests depend on, and undo them at the end of the scope.
 */
#include "framework/winapi/lasterror.h"
#include "framework/winapi/notimplemented.h"
#include "framework/winapi/registry.h"

#include "framework/core/exception.h"
#include "framework/core/logging.h"
#include "framework/io/macpreferences.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace qm {
namespace {

// Sets QM_NOT_IMPLEMENTED for the scope and restores it after.
class NotImplementedMode
{
public:
    // The initializers read the old state before the body changes the variable. A null value
    // removes the variable, while "" sets it to an empty string; the tests use both as separate
    // cases.
    explicit NotImplementedMode(const char* value)
        : m_wasSet(qEnvironmentVariableIsSet("QM_NOT_IMPLEMENTED"))
        , m_old(qgetenv("QM_NOT_IMPLEMENTED"))
    {
        if (value)
            qputenv("QM_NOT_IMPLEMENTED", value);
        else
            qunsetenv("QM_NOT_IMPLEMENTED");
    }
    ~NotImplementedMode()
    {
        if (m_wasSet)
            qputenv("QM_NOT_IMPLEMENTED", m_old);
        else
            qunsetenv("QM_NOT_IMPLEMENTED");
    }

private:
    // Kept apart from m_old because qgetenv returns an empty array both for an unset variable and
    // for one set to "". Without it the destructor could not tell which of the two to restore.
    bool m_wasSet;
    QByteArray m_old;
};

// Logging at a verbose level for the scope; the default level again after.
class VerboseLogging
{
public:
    // The level travels as a command line: the first entry stands for the program name, the second
    // is the switch, so nLevel 1 gives "--v=1".
    explicit VerboseLogging(int nLevel)
    {
        InitLogging(LoggingSettings(), { "test", QStringLiteral("--v=%1").arg(nLevel) });
    }
    // Each InitLogging is paired with one shutdown, which lets a loop start logging again with
    // another level in its next round.
    ~VerboseLogging() { ShutdownLogging(); }
};

// Runs both warning macros under each mode and compares the whole of standard error with the
// expected text, so one extra or missing character fails the case. An unset variable, "" and
// "assert" print; "ignore" and "ignore_assert" give no output.
TEST(WinRegistryTest, NotImplementedWarningGoesToStandardErrorFollowingTheEnvironment)
{
    // The log's verbosity plays no part: the line is printed at the default level too.
    const struct
    {
        // Null means the variable is unset for this case.
        const char* mode;
        int nVerbose;
        bool printed;
    } cases[] = { { nullptr, 0, true }, { "", 0, true }, { "assert", 0, true }, { "ignore", 0, false },
        { "ignore_assert", 0, false }, { nullptr, 1, true } };
    for (const auto& c : cases) {
        // The guards live for one round. They are destroyed in reverse order, so logging shuts
        // down before the variable is restored.
        NotImplementedMode mode(c.mode);
        VerboseLogging verbose(c.nVerbose);
        ::testing::internal::CaptureStderr();
        // The macros report their own source position, so the expected number is taken from here.
        // The two macro lines must follow directly, one after the other, with nothing put between
        // them. If nLine is 40, the first message ends in ":40" and the second in ":41".
        const int nLine = __LINE__ + 1;
        QM_NOT_IMPLEMENTED_WARN();
        QM_NOT_IMPLEMENTED_WARN_TAGS("view widget API");
        // Pushes out anything still buffered in stderr before the capture ends and is read.
        std::fflush(stderr);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        const std::string source = "src/framework/winapi/tests/registry_tests.cpp:";
        const std::string plain = "NOT_IMPLEMENTED_WARN: " + source + std::to_string(nLine) + "\n";
        const std::string tagged
            = "NOT_IMPLEMENTED_WARN: view widget API at " + source + std::to_string(nLine + 1) + "\n";
        const char* label = c.mode ? c.mode : "(unset)";
        EXPECT_EQ(printed, c.printed ? plain + tagged : std::string()) << label;
    }
}

// The calls that would open or change a key answer with the literal code 110, whatever their other
// arguments are. Output pointers are passed as null where the test has no use for them.
TEST(WinRegistryTest, KeysCannotBeOpenedOrChanged)
{
    NotImplementedMode mode(nullptr);
    VerboseLogging verbose(1);
    // Any non-null value serves here: it is never dereferenced, and it makes visible that the
    // failed open resets the handle to null.
    HKEY key = reinterpret_cast<HKEY>(this);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RegOpenKeyExA(nullptr, "Software\\Tirvane", 0, 0, &key), 110);
    std::fflush(stderr);
    // Only the start of the message is searched for, because the text after "at " is a source
    // position that changes with edits elsewhere.
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("NOT_IMPLEMENTED_WARN: TODO: implement at "),
        std::string::npos);
    EXPECT_EQ(key, nullptr);

    key = reinterpret_cast<HKEY>(this);
    DWORD disposition = 0;
    EXPECT_EQ(RegCreateKeyExA(nullptr, "Sub", 0, nullptr, 0, 0, nullptr, &key, &disposition), 110);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(RegDeleteKeyA(nullptr, "Sub"), 110);
    EXPECT_EQ(RegEnumKeyExA(nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 110);
    const BYTE data[] = { 1, 2 };
    EXPECT_EQ(RegSetValueExA(nullptr, "v", 0, 3, data, sizeof data), 110);

    // Reading a value finds none and writes nothing.
    CMacPreferences store("Tirvane", "RegistryTests");
    // The marker values 9 and 77 differ from anything a successful read would be expected to
    // leave, so the checks below can show that buffer, size and type stay as they were.
    BYTE buffer[4] = { 9, 9, 9, 9 };
    DWORD size = sizeof buffer;
    DWORD type = 77;
    EXPECT_EQ(RegQueryValueExA(&store, "v", nullptr, &type, buffer, &size), ERROR_FILE_NOT_FOUND);
    // A null key is told apart from a missing value: the first is an invalid handle, the second a
    // file that is not found.
    EXPECT_EQ(RegQueryValueExA(nullptr, "v", nullptr, &type, buffer, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(buffer[0], 9);
    EXPECT_EQ(size, sizeof buffer);
    EXPECT_EQ(type, 77u);

    EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
    // The test keeps no pointer to this heap object, so releasing it rests with RegCloseKey.
    EXPECT_EQ(RegCloseKey(new CMacPreferences("Tirvane", "RegistryTests")), ERROR_SUCCESS);
}

// Checks two steps in a row: errno to Windows code through GetLastError, then that code to a
// CFileException cause. For example, EROFS becomes ERROR_WRITE_PROTECT, which becomes
// accessDenied. Several errno values may share one code, as EMFILE and ENFILE do, so the
// translation cannot be reversed for each row.
TEST(WinLastErrorTest, ErrnoTranslatesByMeaning)
{
    const struct
    {
        int errnoValue;
        DWORD code;
        int cause;
    } cases[] = {
        { 0, ERROR_SUCCESS, CFileException::none },
        { ENOENT, ERROR_FILE_NOT_FOUND, CFileException::fileNotFound },
        { ENOTDIR, ERROR_PATH_NOT_FOUND, CFileException::badPath },
        { EMFILE, ERROR_TOO_MANY_OPEN_FILES, CFileException::tooManyOpenFiles },
        { ENFILE, ERROR_TOO_MANY_OPEN_FILES, CFileException::tooManyOpenFiles },
        { EACCES, ERROR_ACCESS_DENIED, CFileException::accessDenied },
        { EPERM, ERROR_ACCESS_DENIED, CFileException::accessDenied },
        { EROFS, ERROR_WRITE_PROTECT, CFileException::accessDenied },
        { EBADF, ERROR_BAD_FORMAT, CFileException::invalidFile },
        { ETXTBSY, ERROR_SHARING_VIOLATION, CFileException::sharingViolation },
        { EDEADLK, ERROR_LOCK_VIOLATION, CFileException::lockViolation },
        { ENOSPC, ERROR_DISK_FULL, CFileException::diskFull },
        { ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE, CFileException::badPath },
        { ESPIPE, ERROR_SEEK, CFileException::badSeek },
        { EEXIST, ERROR_ALREADY_EXISTS, CFileException::accessDenied },
        { EINVAL, ERROR_INVALID_PARAMETER, CFileException::genericException },
        { EIO, ERROR_IO_DEVICE, CFileException::genericException },
        { EPROTO, ERROR_GEN_FAILURE, CFileException::genericException }, // never reads as success
    };
    for (const auto& c : cases) {
        // Set directly before the read, since any library call in between may change errno.
        errno = c.errnoValue;
        EXPECT_EQ(GetLastError(), c.code) << c.errnoValue;
        EXPECT_EQ(CFileException::OsErrorToException(LONG(c.code)), c.cause) << c.errnoValue;
    }
}

// Takes errno from real failures rather than from assignments. Each GetLastError follows its
// failing call at once, before other calls can overwrite errno.
TEST(WinLastErrorTest, FailedCallsAndSetLastError)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray file = folder.filePath(QStringLiteral("file")).toUtf8();
    std::FILE* created = std::fopen(file.constData(), "w");
    ASSERT_NE(created, nullptr);
    std::fclose(created);

    EXPECT_EQ(std::fopen(folder.filePath(QStringLiteral("missing")).toUtf8().constData(), "r"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A regular file used as a folder in a path gives ENOTDIR, hence "path not found" and not
    // "file not found".
    EXPECT_EQ(std::fopen((file + "/below").constData(), "r"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // mkdir fails with EEXIST even though the existing entry is a file and not a folder.
    EXPECT_NE(mkdir(file.constData(), 0700), 0);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

    // 1234 has no row in the table above, so it shows that a code without an errno counterpart
    // must survive the round trip too.
    const DWORD codes[] = { ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_ALREADY_EXISTS,
        ERROR_GEN_FAILURE, 1234 };
    for (DWORD code : codes) {
        SetLastError(code);
        EXPECT_EQ(GetLastError(), code);
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(errno, ENOENT); // the C runtime's view agrees
    // Leaves an unmapped code behind on purpose, to prove that it does not hide the next real
    // failure.
    SetLastError(1234);
    EXPECT_EQ(std::fopen(folder.filePath(QStringLiteral("missing")).toUtf8().constData(), "r"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND); // a later failure replaces the set code
}

} // namespace
} // namespace qm
