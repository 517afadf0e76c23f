/*
 * Tests of the file functions: wildcard matching, folder searches, temporary names, creating and
 * deleting, attributes, sizes and times, and a few shell stubs. Tests that need files use a
 * fixture with its own temporary folder, fill it with Touch and pass paths on as CString. A search
 * runs in a fixed order: FindFirstFile delivers the first match with the handle, FindNextFile the
 * others, and FindClose ends the handle's life. Failures are checked through return values,
 * through GetLastError, which has to be read right after the failing call, and in one case through
 * an exception.
 */
#include "framework/winapi/winfiles.h"

#include "framework/winapi/lasterror.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace qm {
namespace {

// Creates the file or empties an existing one; the bytes reach the disk when the QFile is
// destroyed on return. A failed assertion here ends only this helper, although the test is still
// marked as failed.
void Touch(const QString& path, const QByteArray& bytes = QByteArray())
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

CString Utf8(const QString& text)
{
    return CString(text);
}

// A star has to be able to give up an early match and try again further on. For "a.b.zav" and
// "*.zav" it first stops before ".b", finds that "b" is not "z", and goes on to the second dot. A
// "?" stands for exactly one character, except right after a star, where it is compared literally.
// The names "." and ".." are refused even by "*".
TEST(WinFilesTest, PathMatchesPatternWalksWildcards)
{
    const struct
    {
        const char* name;
        const char* pattern;
        bool matches;
    } cases[] = {
        { "a.b.zav", "*.zav", true }, // the first "." is not the one
        { "score.ZAV", "*.zav", false }, // case matters
        { "score.zav.bak", "*.zav", false },
        { "anything", "*", true },
        { ".", "*", false },
        { "..", "*", false },
        { ".hidden", "*", true },
        { "abc", "a?c", true },
        { "ac", "a?c", false },
        { "abc", "abc", true },
        { "abcd", "abc", false },
        { "abc", "abcd", false },
        { "abc", "abc**", true },
        { "abc", "a*b*c", true },
        { "what?", "*?", true }, // "?" after a star is a literal question mark
        { "what", "*?", false },
        { "README", "*.*", false }, // literally: needs a "."
        { "", "*", true },
        { nullptr, "*", false },
        { "a", nullptr, false },
    };
    // The null rows need a replacement text, since streaming a null char pointer is not valid.
    for (const auto& c : cases)
        EXPECT_EQ(PathMatchesPattern(c.name, c.pattern), c.matches)
            << (c.name ? c.name : "(null)") << " ~ " << (c.pattern ? c.pattern : "(null)");

    // Backtracking over many stars stays fast.
    const std::string name(300, 'a');
    // Trying each way to spread 300 letters over the stars would take practically forever when the
    // final "b" is missing. The second call adds that "b" and shows that the quick answer is also
    // the right one.
    EXPECT_FALSE(PathMatchesPattern(name.c_str(), "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b"));
    EXPECT_TRUE(PathMatchesPattern((name + "b").c_str(), "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b"));
}

// Each test gets a new folder of its own, which QTemporaryDir removes together with its contents
// when the fixture is destroyed.
class WinFilesFolderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // Only builds the path; nothing is created, so it also serves for names that are meant to be
    // missing.
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // Every match of a search as name → attributes, or -1 when the search finds nothing.
    std::map<std::string, DWORD> Find(const QString& pattern)
    {
        // A map makes the comparison independent of the order in which the search delivers its
        // matches.
        std::map<std::string, DWORD> found;
        WIN32_FIND_DATA data;
        HANDLE handle = FindFirstFile(Utf8(pattern), &data);
        // An entry named "-1" marks a failed start, so a search without matches differs from an
        // empty map.
        if (handle == INVALID_HANDLE_VALUE)
            return { { "-1", 0 } };
        // The body runs before the first FindNextFile because FindFirstFile has already filled
        // data with a match.
        do {
            found[data.cFileName] = data.dwFileAttributes;
        } while (FindNextFile(handle, &data));
        EXPECT_FALSE(FindNextFile(handle, &data)); // stays at the end
        EXPECT_TRUE(FindClose(handle));
        return found;
    }

    QTemporaryDir m_dir;
};

// Of the six entries, b.ZAV is left out of "*.zav" for its case and c.zav.bak for its ending. The
// folder e.zav is listed with the files and told apart by its attribute, and a leading dot adds
// the hidden attribute to the normal one.
TEST_F(WinFilesFolderTest, FindFirstFileListsMatchesWithAttributes)
{
    Touch(Path("a.zav"), "12345");
    Touch(Path("b.ZAV"));
    Touch(Path("c.zav.bak"));
    Touch(Path(".d.zav"));
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("e.zav"));
    Touch(Path("grüße.zav"));

    const std::map<std::string, DWORD> expected = {
        { "a.zav", FILE_ATTRIBUTE_NORMAL },
        { ".d.zav", FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_HIDDEN },
        { "e.zav", FILE_ATTRIBUTE_DIRECTORY },
        { "grüße.zav", FILE_ATTRIBUTE_NORMAL },
    };
    EXPECT_EQ(Find(Path("*.zav")), expected);
    EXPECT_EQ(Find(Path("*.*")).size(), 6u); // every entry but "." and ".."
    EXPECT_EQ(Find(Path("missing.zav")), (std::map<std::string, DWORD> { { "-1", 0 } }));
    EXPECT_EQ(Find(Path("nofolder/*")), (std::map<std::string, DWORD> { { "-1", 0 } }));
    EXPECT_EQ(Find("*.zav"), (std::map<std::string, DWORD> { { "-1", 0 } })); // no "/"

    WIN32_FIND_DATA data;
    // A pattern without wildcards finds the one entry with that name, which makes this a way to
    // read the size and times of a single file.
    HANDLE handle = FindFirstFile(Utf8(Path("a.zav")), &data);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.nFileSize, 5u);
    EXPECT_EQ(data.ftLastWriteTime.timeSpec(), Qt::UTC);
    // Compared in whole seconds, so differences in sub-second precision do not matter.
    EXPECT_EQ(
        data.ftLastWriteTime.toSecsSinceEpoch(), QFileInfo(Path("a.zav")).lastModified().toSecsSinceEpoch());
    EXPECT_EQ(data.cAlternateFileName[0], '\0');
    EXPECT_TRUE(FindClose(handle));
    // The handle value is stale from here on. Both functions must recognise this and answer false
    // instead of using the search behind it.
    EXPECT_FALSE(FindClose(handle)); // not an open search any more
    EXPECT_FALSE(FindNextFile(handle, &data));
    EXPECT_FALSE(FindClose(nullptr));
    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
    EXPECT_EQ(FindFirstFile(nullptr, &data), INVALID_HANDLE_VALUE);
}

TEST_F(WinFilesFolderTest, FindSkipsEntriesRemovedDuringTheSearch)
{
    for (const char* name : { "1.zav", "2.zav", "3.zav" })
        Touch(Path(name));
    WIN32_FIND_DATA data;
    HANDLE handle = FindFirstFile(Utf8(Path("*.zav")), &data);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "1.zav");
    QFile::remove(Path("2.zav"));
    ASSERT_TRUE(FindNextFile(handle, &data));
    EXPECT_STREQ(data.cFileName, "3.zav");
    EXPECT_FALSE(FindNextFile(handle, &data));
    FindClose(handle);
}

// With a non-zero number the function only composes a name of the form prefix, counter,
// underscore, random number, and leaves creating the file to the caller.
TEST_F(WinFilesFolderTest, TempFileNamesWithAUniqueNumberAreOnlyMade)
{
    const CString folder(m_dir.path());
    // The folder path is escaped because it may contain characters with a meaning in regular
    // expressions.
    const QRegularExpression shape(QRegularExpression::escape(m_dir.path()) + "/rec(\\d+)_(\\d+)");
    // The number passed in seeds the generator and its first output goes into the name. For seed 7
    // that is 7 * 48271 = 337897, the same on each run.
    const int expectedRandom = int(std::minstd_rand(7)());

    char name[MAX_PATH];
    ASSERT_EQ(GetTempFileName(folder, "rec", 7, name), 1u);
    QRegularExpressionMatch first = shape.match(QString::fromUtf8(name));
    ASSERT_TRUE(first.hasMatch()) << name;
    EXPECT_EQ(first.captured(2).toInt(), expectedRandom);
    EXPECT_FALSE(QFile::exists(QString::fromUtf8(name)));
    const int counter = first.captured(1).toInt();

    // The next name uses the next counter; an existing entry of that name is skipped.
    Touch(Path(QString("rec%1_%2").arg(counter + 1).arg(expectedRandom)));
    ASSERT_EQ(GetTempFileName(folder, "rec", 7, name), 1u);
    QRegularExpressionMatch second = shape.match(QString::fromUtf8(name));
    ASSERT_TRUE(second.hasMatch());
    EXPECT_EQ(second.captured(1).toInt(), counter + 2);
    EXPECT_EQ(second.captured(2).toInt(), expectedRandom);

    // The call takes no size, so the capacity has to come from the array type. A name that does
    // not fit gives 0 and an empty string, not a cut-off path that might point elsewhere.
    char tiny[8];
    EXPECT_EQ(GetTempFileName(folder, "rec", 7, tiny), 0u);
    EXPECT_EQ(tiny[0], '\0');
    EXPECT_EQ(GetTempFileName(nullptr, "rec", 7, name), 0u);
}

// With the number 0 the file is created as part of choosing the name, so two calls in a row cannot
// return the same one.
TEST_F(WinFilesFolderTest, TempFileNamesWithoutAUniqueNumberAreCreatedExclusively)
{
    const CString folder(m_dir.path());
    char first[MAX_PATH];
    char second[MAX_PATH];
    ASSERT_EQ(GetTempFileName(folder, "MFC", 0, first), 1u);
    ASSERT_EQ(GetTempFileName(folder, "MFC", 0, second), 1u);
    EXPECT_STRNE(first, second);
    for (const char* name : { first, second }) {
        EXPECT_TRUE(QString::fromUtf8(name).startsWith(m_dir.path() + "/MFC")) << name;
        struct stat st
        {
        };
        // lstat does not follow symbolic links, so a link standing in for the file would fail the
        // regular file check.
        ASSERT_EQ(::lstat(name, &st), 0) << name;
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_size, 0);
        // The mask covers all rights of group and others: mode 0600 leaves 0, while 0644 would
        // leave 044.
        EXPECT_EQ(st.st_mode & 077, 0u); // private to the user
    }
    // A name that does not fit the buffer leaves no file behind.
    char tiny[8];
    EXPECT_EQ(GetTempFileName(folder, "MFC", 0, tiny), 0u);
    // Still the two files from above, so the failed call did not leave a third one.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(GetTempFileName(Utf8(Path("missing")), "MFC", 0, first), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

// The folder must exist when the call returns and belong to the effective user. Its name is the
// application's, or that name with "-" and the user id added; both are accepted, as the test
// cannot know which one applies on the machine.
TEST(WinFilesTest, TempPathIsAPrivateFolderNamedAfterTheApplication)
{
    char path[4096];
    const DWORD length = GetTempPath(sizeof(path), path);
    ASSERT_GT(length, 0u);
    // The returned length does not count the terminating zero.
    EXPECT_EQ(length, std::strlen(path));
    const QString folder = QString::fromUtf8(path);
    const QString name = "/" + QCoreApplication::applicationName();
    EXPECT_TRUE(folder.endsWith(name) || folder.endsWith(name + "-" + QString::number(::geteuid()))) << path;
    struct stat st
    {
    };
    ASSERT_EQ(::lstat(path, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    // Neither group nor others may write to the folder; reading is not tested, so 0700 and 0755
    // would both pass.
    EXPECT_EQ(st.st_mode & 022, 0u);

    // A short buffer gets a truncated path: 5 bytes hold 4 characters and the terminator, and the
    // result is the 4 characters written, not the size that would be needed.
    char small[5];
    EXPECT_EQ(GetTempPath(sizeof(small), small), 4u);
    EXPECT_EQ(std::string(small), std::string(path, 4));
}

// Expected failures, such as an existing folder, a missing parent or a file already gone, are
// answered with false. Parents are not created along the way.
TEST_F(WinFilesFolderTest, CreateAndDeleteAnswerWhatHappened)
{
    const CString folder = Utf8(Path("made"));
    EXPECT_TRUE(CreateDirectory(folder));
    EXPECT_FALSE(CreateDirectory(folder));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(CreateDirectory(Utf8(Path("no/parent"))));
    EXPECT_FALSE(CreateDirectory(nullptr));

    Touch(Path("gone.txt"));
    EXPECT_TRUE(DeleteFile(Utf8(Path("gone.txt"))));
    EXPECT_FALSE(QFile::exists(Path("gone.txt")));
    EXPECT_FALSE(DeleteFile(Utf8(Path("gone.txt"))));
    EXPECT_FALSE(DeleteFile(nullptr));
    // Deleting a folder is the exception: it throws and has to name the path and the operation.
    // The folder is empty, so a bare std::filesystem::remove would succeed and delete it.
    try {
        DeleteFile(folder); // a folder is not a file
        FAIL() << "nothing thrown";
    } catch (const std::filesystem::filesystem_error& e) {
        EXPECT_EQ(e.path1(), std::filesystem::path(folder.GetString()));
        EXPECT_NE(std::string(e.what()).find("remove"), std::string::npos);
    }
}

TEST_F(WinFilesFolderTest, AttributesSizesAndTimes)
{
    Touch(Path("file.txt"), "12345");
    // A plain file gives 0 here, whereas the folder search reports FILE_ATTRIBUTE_NORMAL for one.
    // Callers cannot compare the two results directly.
    EXPECT_EQ(GetFileAttributes(Utf8(Path("file.txt"))), 0u);
    EXPECT_EQ(GetFileAttributes(Utf8(Path("missing"))), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributes(nullptr), INVALID_FILE_ATTRIBUTES);
    // Root may write to a file whatever its mode bits say, so the read-only case is checked for
    // ordinary users only.
    if (::geteuid() != 0) {
        ::chmod(QFile::encodeName(Path("file.txt")), 0444);
        EXPECT_EQ(GetFileAttributes(Utf8(Path("file.txt"))), DWORD(FILE_ATTRIBUTE_READONLY));
    }

    std::FILE* file = std::fopen(Utf8(Path("file.txt")), "r");
    ASSERT_NE(file, nullptr);
    // Reading one byte moves the position to 1, so that a size query which seeks to the end and
    // fails to return would be noticed.
    std::fgetc(file);
    // Starts at 99 to show that the upper half is really written, as 0 for a small file.
    DWORD high = 99;
    EXPECT_EQ(GetFileSize(file, &high), 5u);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(std::ftell(file), 1); // the position is kept
    std::fclose(file);
    EXPECT_EQ(GetFileSize(nullptr, &high), 0xFFFFFFFFu);

    FILETIME creation;
    FILETIME access;
    FILETIME write;
    EXPECT_TRUE(GetFileTime(Utf8(Path("file.txt")), &creation, &access, &write));
    EXPECT_EQ(write.timeSpec(), Qt::UTC);
    EXPECT_EQ(write.toSecsSinceEpoch(), QFileInfo(Path("file.txt")).lastModified().toSecsSinceEpoch());
    // Each time pointer that the caller does not need may be null.
    EXPECT_TRUE(GetFileTime(Utf8(Path("file.txt")), nullptr, nullptr, &write));
    EXPECT_FALSE(GetFileTime(Utf8(Path("missing")), nullptr, nullptr, &write));
}

TEST(WinFilesTest, FileTimesSplitIntoSystemTimes)
{
    // FILETIME is constructed like a QDateTime here, with a time specification of its own.
    // Saturday is day 6, and the Sunday after it starts again at 0.
    const FILETIME time(QDate(2001, 2, 3), QTime(4, 5, 6, 7), Qt::UTC); // a Saturday
    SYSTEMTIME parts {};
    ASSERT_TRUE(FileTimeToSystemTime(&time, &parts));
    EXPECT_EQ(parts.wYear, 2001);
    EXPECT_EQ(parts.wMonth, 2);
    EXPECT_EQ(parts.wDay, 3);
    EXPECT_EQ(parts.wDayOfWeek, 6);
    EXPECT_EQ(parts.wHour, 4);
    EXPECT_EQ(parts.wMinute, 5);
    EXPECT_EQ(parts.wSecond, 6);
    EXPECT_EQ(parts.wMilliseconds, 7);
    const FILETIME sunday(QDate(2001, 2, 4), QTime(0, 0), Qt::UTC);
    ASSERT_TRUE(FileTimeToSystemTime(&sunday, &parts));
    EXPECT_EQ(parts.wDayOfWeek, 0);
    EXPECT_FALSE(FileTimeToSystemTime(nullptr, &parts));
    EXPECT_FALSE(FileTimeToSystemTime(&time, nullptr));

    FILETIME local;
    ASSERT_TRUE(FileTimeToLocalFileTime(&time, &local));
    EXPECT_EQ(local, time); // the same instant
    EXPECT_EQ(local.timeSpec(), Qt::LocalTime);
    EXPECT_FALSE(FileTimeToLocalFileTime(nullptr, &local));
}

TEST(WinFilesTest, ShellAndModuleStubs)
{
    // Eight bytes hold "/a/b" with its terminator, but "/a/b/c/d" needs nine. On failure the
    // buffer is emptied, so the earlier path cannot be mistaken for the result.
    char path[8];
    EXPECT_TRUE(SHGetPathFromIDListA("/a/b", path));
    EXPECT_STREQ(path, "/a/b");
    EXPECT_FALSE(SHGetPathFromIDListA("/a/b/c/d", path)); // does not fit
    EXPECT_STREQ(path, "");
    EXPECT_FALSE(SHGetPathFromIDListA(nullptr, path));
    EXPECT_EQ(SHBrowseForFolderA(nullptr), nullptr);
    EXPECT_EQ(SHCreateDirectory(nullptr, "/x"), 0);

    // Keeps the warning for an unimplemented call off standard error while the module name is
    // requested.
    qputenv("QM_NOT_IMPLEMENTED", "ignore");
    // Filled beforehand, so that the empty string found afterwards must have been written by the
    // call.
    char module[16] = "junk";
    EXPECT_EQ(GetModuleFileName(nullptr, module, sizeof(module)), 0u);
    EXPECT_STREQ(module, "");
    qunsetenv("QM_NOT_IMPLEMENTED");
}

} // namespace
} // namespace qm
