/*
 * Runs CFile, CMirrorFile, CFileFind and the whole-file readers against real files in a temporary
 * folder. The helpers write and read through plain QFile, so the classes are not checked against
 * themselves. Failures arrive in two ways: Open returns FALSE and may fill a record, while the
 * opening constructor, Write, Seek, Remove and Rename throw a heap-allocated CFileException that
 * the test must delete. In the mirror tests Open picks a side file, Write and Flush fill it, Close
 * puts it in the target's place, and Abort or destruction drops it.
 */
#include "framework/io/file.h"

#include "framework/io/filefind.h"
#include "framework/io/mirrorfile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <set>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {
namespace {

// A failed ASSERT here only leaves this helper, and the calling test carries on. The data is on
// disk on return because the QFile closes as it goes out of scope.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The marker text keeps a file that cannot be opened apart from an empty one, which gives an empty
// array.
QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Hidden names are included so that a leftover side file shows up whatever it is called. Sorting
// by name makes the list comparable with a fixed one.
QStringList Entries(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs f and hands back the exception it threw, or null if it threw none. The caller takes over
// the pointer and must call Delete on it. Exceptions of other types pass through.
template <class F> CFileException* FileExceptionOf(F&& f)
{
    try {
        f();
    } catch (CFileException* e) {
        return e;
    }
    return nullptr;
}

// Gives each test an empty folder of its own, removed with the fixture. A failed assertion in
// SetUp keeps the test body from running, so Path can rely on a valid folder.
class FileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    CString CPath(const char* name) const { return CString(Path(name)); }

    QTemporaryDir m_dir;
};

TEST_F(FileTest, OpenModesReadWriteAndCreate)
{
    // Each row opens the file with its flags and writes one byte at position 0. Where the contents
    // are kept, "hello" becomes "Jello"; where they are emptied, only "J" is left. The row that
    // must not open expects the marker from ReadBytes, which also proves that the failed open
    // created nothing.
    const struct
    {
        const char* what;
        UINT flags;
        bool exists;
        bool opens;
        QByteArray after; // the file after writing "J" at the start
    } cases[] = {
        { "write empties", CFile::modeWrite, true, true, "J" },
        { "write creates", CFile::modeWrite, false, true, "J" },
        { "read-write starts at the beginning", CFile::modeReadWrite, true, true, "Jello" },
        { "read-write needs the file", CFile::modeReadWrite, false, false, "<missing>" },
        { "create empties", CFile::modeCreate | CFile::modeReadWrite, true, true, "J" },
        { "create keeping the contents", CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite, true,
            true, "Jello" },
        { "create keeping, new file", CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite, false,
            true, "J" },
    };
    for (const auto& c : cases) {
        const QString path = Path("modes.txt");
        // Clears what the previous row left, since all rows use the same name and some need the
        // file to be absent.
        QFile::remove(path);
        if (c.exists)
            WriteBytes(path, "hello");
        CFile file;
        ASSERT_EQ(file.Open(CString(path), c.flags | CFile::typeBinary), c.opens ? TRUE : FALSE) << c.what;
        if (c.opens) {
            EXPECT_EQ(file.GetPosition(), 0u) << c.what;
            file.Write("J", 1);
            file.Close();
        }
        EXPECT_EQ(ReadBytes(path), c.after) << c.what;
    }
}

TEST_F(FileTest, ReadingWithAReadWriteFileSeesTheContents)
{
    WriteBytes(Path("rw.txt"), "hello");
    CFile file(CPath("rw.txt"), CFile::modeReadWrite);
    // The zeroed buffer is longer than the data, so the five bytes read stay terminated for the
    // string comparison.
    char buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 5u);
    EXPECT_STREQ(buffer, "hello");
    // End of file is reported as a count of zero, not as an exception.
    EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 0u);
}

TEST_F(FileTest, FailedOpenFillsTheExceptionRecord)
{
    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(CPath("missing.txt"), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(error.m_lOsError, 2);
    EXPECT_STREQ(error.m_strFileName, CPath("missing.txt"));

    // A folder exists, so it must be told apart from a missing file: the cause is accessDenied,
    // not fileNotFound.
    CFileException dirError;
    EXPECT_FALSE(file.Open(CString(m_dir.path()), CFile::modeRead, &dirError));
    EXPECT_EQ(dirError.m_cause, CFileException::accessDenied);

    // Both calls below fail without writing to the record, so the value 77 put in here has to
    // survive them.
    CFileException untouched(CFileException::none, 77);
    EXPECT_FALSE(file.Open("", CFile::modeRead, &untouched));
    EXPECT_FALSE(file.Open(nullptr, CFile::modeRead, &untouched));
    EXPECT_EQ(untouched.m_lOsError, 77);

    // The constructor has no return value to report with, so it throws where Open would return
    // FALSE.
    CFileException* thrown = FileExceptionOf([&] { CFile missing(CPath("missing.txt"), CFile::modeRead); });
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(thrown->m_cause, CFileException::fileNotFound);
    thrown->Delete();
}

TEST_F(FileTest, PathsLongerThan260CharactersOpen)
{
    QString folder = m_dir.path();
    // Adds three nested folders named with 100 times d, e and f. With the slashes that is 303
    // characters on top of the temporary path, while each single name stays within the usual
    // 255-byte limit of file systems.
    for (int i = 0; i < 3; ++i)
        folder += "/" + QString(100, QLatin1Char('d' + char(i)));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/long.txt";
    ASSERT_GT(path.size(), 300);
    CFile file;
    ASSERT_TRUE(file.Open(CString(path), CFile::modeCreate | CFile::modeWrite));
    EXPECT_STREQ(file.GetFilePath(), CString(path));
    EXPECT_STREQ(file.GetFileName(), "long.txt");
    EXPECT_STREQ(file.GetFileTitle(), "long");
}

TEST_F(FileTest, SeekAnswersTheNewPositionAndLengthKeepsIt)
{
    WriteBytes(Path("ten.bin"), "0123456789");
    CFile file(CPath("ten.bin"), CFile::modeRead);
    // The position moves from 3 to 5, stays at 5 while the length is asked for, and then goes to
    // 10 - 1 = 9, the last byte.
    EXPECT_EQ(file.Seek(3, CFile::begin), 3u);
    EXPECT_EQ(file.Seek(2, CFile::current), 5u);
    EXPECT_EQ(file.GetLength(), 10u);
    EXPECT_EQ(file.GetPosition(), 5u);
    EXPECT_EQ(file.Seek(-1, CFile::end), 9u);
    char c = 0;
    EXPECT_EQ(file.Read(&c, 1), 1u);
    EXPECT_EQ(c, '9');
    // After the one-byte read the position is 10, so going back 20 would land before the start of
    // the file and must throw.
    CFileException* e = FileExceptionOf([&] { file.Seek(-20, CFile::current); });
    ASSERT_NE(e, nullptr);
    e->Delete();
}

TEST_F(FileTest, ReversedBytesAndEmptyWrites)
{
    {
        CFile file(CPath("bm.bin"), CFile::modeCreate | CFile::modeWrite);
        const WORD magic = 0x424D;
        file.WriteReversed(&magic, 2); // "B", "M" whatever the byte order
        // A count of zero writes nothing and does not look at the pointer, so null is accepted and
        // the file stays two bytes long.
        file.Write(nullptr, 0);
        file.Write("x", 0);
    }
    EXPECT_EQ(ReadBytes(Path("bm.bin")), QByteArray("BM"));
    CFile file(CPath("bm.bin"), CFile::modeRead);
    char bytes[4] = {};
    // Four bytes are asked for and two arrive. Only those two are swapped, and they sit at the
    // start of the buffer, not at its end.
    EXPECT_EQ(file.ReadReversed(bytes, 4), 2u);
    EXPECT_EQ(QByteArray(bytes, 2), QByteArray("MB"));
}

TEST_F(FileTest, DuplicateClosesOnlyItsOwnHandle)
{
    WriteBytes(Path("dup.txt"), "abcdef");
    auto* original = new CFile(CPath("dup.txt"), CFile::modeRead);
    char c = 0;
    // Moves the position to 1 before duplicating, so the later read through the copy shows whether
    // it starts at "a" or goes on at "b".
    original->Read(&c, 1);
    CFile* copy = original->Duplicate();
    EXPECT_STREQ(copy->GetFilePath(), original->GetFilePath());
    // The original is closed and deleted before the copy reads, which works only if the copy holds
    // a handle of its own.
    original->Close();
    delete original;
    EXPECT_EQ(copy->Read(&c, 1), 1u);
    EXPECT_EQ(c, 'b'); // the position is shared with the original handle
    delete copy;
}

TEST_F(FileTest, AClosedFileFailsSafely)
{
    CFile file(CPath("closed.txt"), CFile::modeCreate | CFile::modeWrite);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_STREQ(file.GetFilePath(), "");
    char c = 0;
    // Read on a closed file answers zero like an end of file, while Write, Seek and GetLength
    // below throw.
    EXPECT_EQ(file.Read(&c, 1), 0u);
    // The three calls run while the list is being built, before the first pass of the loop, so
    // each exception exists by then and is deleted in turn.
    for (CFileException* e :
        { FileExceptionOf([&] { file.Write("x", 1); }), FileExceptionOf([&] { file.Seek(0, CFile::begin); }),
            FileExceptionOf([&] { file.GetLength(); }) }) {
        ASSERT_NE(e, nullptr);
        e->Delete();
    }
    // Close, Abort and Flush must do nothing on a file that is already closed; an exception from
    // one of them would fail the test.
    file.Close();
    file.Abort();
    file.Flush();
}

TEST_F(FileTest, WritingToAReadOnlyStreamThrowsDiskFull)
{
    WriteBytes(Path("ro.txt"), "abc");
    CFile file(CPath("ro.txt"), CFile::modeRead);
    CFileException* e = FileExceptionOf([&] { file.Write("x", 1); });
    ASSERT_NE(e, nullptr);
    // A write refused by the open mode has the same cause as a full disk, so callers cannot tell
    // the two apart by m_cause.
    EXPECT_EQ(e->m_cause, CFileException::diskFull);
    EXPECT_EQ(e->m_lOsError, -1);
    e->Delete();
}

TEST_F(FileTest, ResourceFilesReadCompiledInBytesOnly)
{
    QString resource;
    // Takes the first non-empty file in the Qt resource tree, so the test depends on no particular
    // resource name. Folders and empty files are passed over because they would give nothing to
    // compare.
    for (QDirIterator it(":", QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        if (QFileInfo(path).isFile() && QFileInfo(path).size() > 0) {
            resource = path;
            break;
        }
    }
    if (resource.isEmpty())
        GTEST_SKIP() << "no compiled-in resource";
    QFile expected(resource);
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    const QByteArray bytes = expected.readAll();

    CFile file;
    ASSERT_TRUE(file.Open(resource.toLatin1().constData(), CFile::modeRead));
    EXPECT_EQ(file.GetLength(), ULONGLONG(bytes.size()));
    QByteArray read(bytes.size(), '\0');
    EXPECT_EQ(file.Read(read.data(), UINT(read.size())), UINT(bytes.size()));
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(file.Seek(0, CFile::end), ULONGLONG(bytes.size()));
    EXPECT_EQ(file.Seek(0, CFile::begin), 0u);
    CFileStatus status;
    EXPECT_TRUE(CFile::GetStatus(resource.toLatin1().constData(), status));
    EXPECT_EQ(status.m_size, bytes.size());

    CFile writer;
    // Compiled-in resources are read-only, so opening one for writing has to fail.
    EXPECT_FALSE(writer.Open(resource.toLatin1().constData(), CFile::modeWrite));
}

TEST_F(FileTest, StatusOfOpenAndNamedFiles)
{
    WriteBytes(Path("status.txt"), "12345");
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("sub"));
    CFile file(CPath("status.txt"), CFile::modeRead);
    CFileStatus status;
    ASSERT_TRUE(file.GetStatus(status));
    EXPECT_EQ(status.m_size, 5);
    EXPECT_EQ(status.m_attribute, 0);
    EXPECT_STREQ(status.m_strFullName, CPath("status.txt"));
    // The comparison is in whole seconds since the epoch, the unit CTime::GetTime gives.
    EXPECT_EQ(status.m_mtime.GetTime(), QFileInfo(Path("status.txt")).lastModified().toSecsSinceEpoch());
    EXPECT_NE(status.m_ctime.GetTime(), 0);
    EXPECT_NE(status.m_atime.GetTime(), 0);

    // A size of -1 means that the size is not compared. This is needed for the folder, whose size
    // depends on the file system.
    const struct
    {
        const char* name;
        BOOL found;
        LONGLONG size;
        BYTE attribute;
    } cases[] = {
        { "status.txt", TRUE, 5, 0 }, { "sub", TRUE, -1, 0x10 }, { "missing", FALSE, -1, 0 },
        { "stat?s.txt", FALSE, -1, 0 }, // names are not patterns
    };
    for (const auto& c : cases) {
        CFileStatus named;
        EXPECT_EQ(CFile::GetStatus(CPath(c.name), named), c.found) << c.name;
        if (!c.found)
            continue;
        EXPECT_EQ(named.m_attribute, c.attribute) << c.name;
        if (c.size >= 0) {
            EXPECT_EQ(named.m_size, c.size) << c.name;
        }
    }
    CFileStatus relative;
    // The name goes in relative to the current folder, but the status must hold the absolute path.
    ASSERT_TRUE(CFile::GetStatus(CString(QDir::current().relativeFilePath(Path("status.txt"))), relative));
    EXPECT_STREQ(relative.m_strFullName, CPath("status.txt"));
    EXPECT_FALSE(CFile::GetStatus(nullptr, relative));
}

TEST_F(FileTest, RemoveAndRenameThrowOnFailure)
{
    WriteBytes(Path("old.txt"), "x");
    CFile::Rename(CPath("old.txt"), CPath("new.txt"));
    EXPECT_TRUE(QFile::exists(Path("new.txt")));
    CFile::Remove(CPath("new.txt"));
    EXPECT_FALSE(QFile::exists(Path("new.txt")));

    CFileException* e = FileExceptionOf([&] { CFile::Remove(CPath("new.txt")); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
    EXPECT_STREQ(e->m_strFileName, CPath("new.txt"));
    e->Delete();
    e = FileExceptionOf([&] { CFile::Rename(CPath("none.txt"), CPath("other.txt")); });
    ASSERT_NE(e, nullptr);
    // A failed rename reports the source name, not the new one.
    EXPECT_STREQ(e->m_strFileName, CPath("none.txt"));
    e->Delete();
}

// ---- CMirrorFile

TEST_F(FileTest, MirrorReplacesTheTargetOnlyOnClose)
{
    const QString target = Path("score.zav");
    // The target has to exist before Open, because a side file is used only when there is
    // something to protect.
    WriteBytes(target, "old contents");
    ::chmod(QFile::encodeName(target), 0640);
    CMirrorFile file;
    ASSERT_TRUE(file.Open(CPath("score.zav"), CFile::modeCreate | CFile::modeWrite));
    // The name is saved now because the side file is gone after Close. The check below expects it
    // in the target's own folder.
    const QString mirror = file.GetMirrorName().ToQString();
    EXPECT_TRUE(mirror.startsWith(m_dir.path() + "/MFC")) << mirror.toStdString();
    // Callers keep seeing the target's name although their bytes go elsewhere.
    EXPECT_STREQ(file.GetFilePath(), CPath("score.zav"));
    file.Write("new", 3);
    // Pushes the buffered bytes to the side file so they can be read there, while the target still
    // holds its old contents.
    file.Flush();
    EXPECT_EQ(ReadBytes(target), QByteArray("old contents"));
    EXPECT_EQ(ReadBytes(mirror), QByteArray("new"));
    file.Close();
    EXPECT_EQ(ReadBytes(target), QByteArray("new"));
    EXPECT_EQ(Entries(m_dir), QStringList { "score.zav" });
    // The struct keyword is required because stat is also the name of the function called below.
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(target), &st), 0);
    // The mask drops the file type bits and leaves the permissions. A newly created side file
    // would not have 0640 by itself.
    EXPECT_EQ(st.st_mode & 0777, 0640u); // the target's permissions carry over
}

TEST_F(FileTest, MirrorAbortAndDestructionLeaveTheTargetAsItWas)
{
    const QString target = Path("score.zav");
    WriteBytes(target, "old contents");
    {
        CMirrorFile file;
        ASSERT_TRUE(file.Open(CPath("score.zav"), CFile::modeCreate | CFile::modeWrite));
        file.Write("new", 3);
        file.Abort();
        // Abort also forgets the side file's name, so the destructor that follows has nothing left
        // to discard.
        EXPECT_TRUE(file.GetMirrorName().IsEmpty());
    }
    EXPECT_EQ(ReadBytes(target), QByteArray("old contents"));
    EXPECT_EQ(Entries(m_dir), QStringList { "score.zav" });
    {
        // Leaving the scope without Close must count as giving up, not as saving, so that an
        // exception between Open and Close cannot replace a good file with half of a new one.
        CMirrorFile file; // neither closed nor aborted
        ASSERT_TRUE(file.Open(CPath("score.zav"), CFile::modeCreate | CFile::modeWrite));
        file.Write("new", 3);
    }
    EXPECT_EQ(ReadBytes(target), QByteArray("old contents"));
    EXPECT_EQ(Entries(m_dir), QStringList { "score.zav" });
}

// Limits the size of files this process writes while it lives; writes beyond fail with EFBIG.
class FileSizeLimit
{
public:
    // The limit holds for the whole process, so the object should live only around the write that
    // is meant to fail.
    explicit FileSizeLimit(rlim_t limit)
    {
        // Comes before the limit is lowered: by default SIGXFSZ ends the process, and only when it
        // is ignored does the write return an error.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        // Copies both limits and lowers just the soft one. Lowering the hard limit as well would
        // keep an ordinary process from raising it again in the destructor.
        rlimit lowered = m_previous;
        lowered.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Undoes the steps in reverse, so the signal stays ignored until the old limit is back.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    rlimit m_previous {};
    void (*m_previousHandler)(int);
};

TEST_F(FileTest, MirrorWriteFailuresLeaveTheTargetByteIdentical)
{
    const QString target = Path("score.zav");
    const QByteArray old(3000, 'o');
    WriteBytes(target, old);
    // This is large enough for Write itself to run into the limit. The second block writes only
    // 2000 of these bytes, which stay in the buffer, so the error first appears in Close.
    const QByteArray big(100000, 'n');

    // A write that fails at once: the caller aborts.
    {
        CMirrorFile file;
        ASSERT_TRUE(file.Open(CPath("score.zav"), CFile::modeCreate | CFile::modeWrite));
        // Declared after the file and therefore destroyed before it, so the old limit is back when
        // the file's destructor runs.
        FileSizeLimit limit(1000);
        CFileException* e = FileExceptionOf([&] { file.Write(big.constData(), UINT(big.size())); });
        ASSERT_NE(e, nullptr);
        e->Delete();
        file.Abort();
    }
    EXPECT_EQ(ReadBytes(target), old);
    EXPECT_EQ(Entries(m_dir), QStringList { "score.zav" });

    // Data still buffered when the file closes: Close fails and keeps the target.
    {
        CMirrorFile file;
        ASSERT_TRUE(file.Open(CPath("score.zav"), CFile::modeCreate | CFile::modeWrite));
        file.Write(big.constData(), 2000);
        // Set only after the 2000 bytes were accepted; Close then tries to put them on disk and
        // passes the limit of 1000.
        FileSizeLimit limit(1000);
        CFileException* e = FileExceptionOf([&] { file.Close(); });
        ASSERT_NE(e, nullptr);
        e->Delete();
    }
    // Close must have written the side file completely before touching the target, or the 3000 old
    // bytes would be lost here.
    EXPECT_EQ(ReadBytes(target), old);
    EXPECT_EQ(Entries(m_dir), QStringList { "score.zav" });
}

TEST_F(FileTest, MirrorOnANewFileWritesItDirectly)
{
    CMirrorFile file;
    ASSERT_TRUE(file.Open(CPath("new.zav"), CFile::modeCreate | CFile::modeWrite));
    // With no earlier contents to protect, no side file is made and the bytes go straight to the
    // new file.
    EXPECT_TRUE(file.GetMirrorName().IsEmpty());
    file.Write("abc", 3);
    file.Close();
    EXPECT_EQ(ReadBytes(Path("new.zav")), QByteArray("abc"));
}

TEST_F(FileTest, MirrorFollowsSymbolicLinksAndRespectsReadOnlyTargets)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("real"));
    WriteBytes(Path("real/score.zav"), "old");
    ASSERT_TRUE(QFile::link(Path("real/score.zav"), Path("link.zav")));
    {
        CMirrorFile file;
        ASSERT_TRUE(file.Open(CPath("link.zav"), CFile::modeCreate | CFile::modeWrite));
        file.Write("new", 3);
        file.Close();
    }
    // Replacing the path as given would turn the link into a regular file and leave the real one
    // old. The link has to be resolved first, so that the file it points to is replaced.
    EXPECT_TRUE(QFileInfo(Path("link.zav")).isSymLink());
    EXPECT_EQ(ReadBytes(Path("real/score.zav")), QByteArray("new"));

    // The super-user may write to a file with mode 0444, so the refusal below could not be
    // observed. The link checks above have run by then.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the super-user";
    ::chmod(QFile::encodeName(Path("real/score.zav")), 0444);
    CMirrorFile file;
    CFileException error;
    // Replacing a file by renaming needs write permission on the folder only, which is granted
    // here. The refusal must therefore come from looking at the target's own permissions when
    // opening.
    EXPECT_FALSE(file.Open(CPath("real/score.zav"), CFile::modeCreate | CFile::modeWrite, &error));
    EXPECT_EQ(error.m_cause, CFileException::accessDenied);
    EXPECT_EQ(ReadBytes(Path("real/score.zav")), QByteArray("new"));
    // The refused open must not leave a side file behind either.
    EXPECT_EQ(QDir(Path("real")).entryList(QDir::Files), QStringList { "score.zav" });
}

// ---- CFileFind

TEST_F(FileTest, FindWalksTheMatchesAndJoinsPathsWithASlash)
{
    WriteBytes(Path("a.zav"), "12");
    WriteBytes(Path("b.txt"), "1");
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("sub.zav"));

    CFileFind finder;
    // FindFile only tells whether there is a match. The first FindNextFile call makes one current,
    // so the name is still empty before it.
    ASSERT_TRUE(finder.FindFile(CPath("*.zav")));
    EXPECT_STREQ(finder.GetRoot(), CString(m_dir.path()));
    EXPECT_STREQ(finder.GetFileName(), ""); // nothing current yet
    std::set<std::string> names;
    int calls = 0;
    BOOL more = TRUE;
    while (more) {
        // FindNextFile returns FALSE when it has moved to the last match, not after it. The entry
        // must be used before the result is tested: with two matches the calls return TRUE, then
        // FALSE, and the body runs twice.
        more = finder.FindNextFile();
        ++calls;
        const CString name = finder.GetFileName();
        // A set is used because the test does not rely on the order in which matches come.
        names.insert(name.GetString());
        EXPECT_STREQ(finder.GetFilePath(), CString(m_dir.path()) + "/" + name);
        EXPECT_STREQ(finder.GetFileURL(), CString("file://") + finder.GetFilePath());
        EXPECT_EQ(finder.IsDirectory(), name == "sub.zav" ? TRUE : FALSE);
        EXPECT_EQ(finder.MatchesMask(FILE_ATTRIBUTE_DIRECTORY) != 0, name == "sub.zav");
        EXPECT_FALSE(finder.IsDots());
        if (name == "a.zav") {
            EXPECT_EQ(finder.GetLength(), 2u);
            EXPECT_STREQ(finder.GetFileTitle(), "a");
            CTime written;
            ASSERT_TRUE(finder.GetLastWriteTime(written));
            EXPECT_EQ(written.GetTime(), QFileInfo(Path("a.zav")).lastModified().toSecsSinceEpoch());
            QDateTime accessed;
            EXPECT_TRUE(finder.GetLastAccessTime(&accessed));
            // A null destination is answered with FALSE instead of being written to.
            EXPECT_FALSE(finder.GetCreationTime(nullptr));
        }
    }
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(names, (std::set<std::string> { "a.zav", "sub.zav" }));

    // A search without matches also drops the state of the previous one, so no name or time of the
    // earlier files can still be read.
    EXPECT_FALSE(finder.FindFile(CPath("*.mid")));
    EXPECT_FALSE(finder.FindNextFile());
    EXPECT_STREQ(finder.GetFileName(), "");
    CTime none;
    EXPECT_FALSE(finder.GetLastWriteTime(none));
}

TEST_F(FileTest, FindWithoutAPatternSearchesTheCurrentFolder)
{
    // The current folder belongs to the whole process. The results are collected first and the
    // folder is restored before they are checked; no ASSERT stands in between that could leave
    // early.
    const QString previous = QDir::currentPath();
    WriteBytes(Path("README"), "x");
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    CFileFind finder;
    const BOOL found = finder.FindFile();
    const CString root = finder.GetRoot();
    finder.FindNextFile();
    const CString name = finder.GetFileName();
    QDir::setCurrent(previous);
    EXPECT_TRUE(found);
    EXPECT_STREQ(root, ".");
    EXPECT_STREQ(name, "README"); // "*.*" takes names without a dot too
    // The path is the root and the name joined as text. It is not made absolute, so it reads the
    // same after the current folder has changed back.
    EXPECT_STREQ(finder.GetFilePath(), "./README");
}

} // namespace
} // namespace qm

namespace qm {
namespace {

TEST_F(FileTest, OnlyRegularFilesAreReadWholeAndAPipeNeverBlocks)
{
    const QString text = Path("text.txt");
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("twelve bytes");
    }
    const QString pipe = Path("pipe.mid");
    // Opening a pipe for reading normally waits until someone opens it for writing. No one does
    // here, so code that opened it plainly would hang the test.
    ASSERT_EQ(mkfifo(pipe.toUtf8().constData(), 0600), 0);
    const QString sparse = Path("sparse.bin");
    {
        // Larger than the limit without taking the disk's space.
        QFile file(sparse);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Sets a length of 64 * 1,048,576 = 67,108,864 bytes without writing data. The row using
        // it expects that to exceed kMaxDataFileBytes.
        ASSERT_TRUE(file.resize(qint64(64) << 20));
    }
    const struct
    {
        QString path;
        EPathKind kind;
        EWholeFileRead result;
        // The limit is inclusive: the twelve-byte file is read with a limit of 12 and refused with
        // 11.
        qint64 nLimit;
        const char* pszProblem; // after the path
    } cases[] = {
        { text, EPathKind::regular, EWholeFileRead::ok, 12, nullptr },
        { text, EPathKind::regular, EWholeFileRead::tooLarge, 11, nullptr },
        { sparse, EPathKind::regular, EWholeFileRead::tooLarge, kMaxDataFileBytes, nullptr },
        { Path("missing"), EPathKind::missing, EWholeFileRead::notFile, 100, " does not exist." },
        { m_dir.path(), EPathKind::folder, EWholeFileRead::notFile, 100, " is a folder, not a file." },
        { pipe, EPathKind::special, EWholeFileRead::notFile, 100,
            " is not a regular file (it is a pipe, a device or a socket)." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const CString path(c.path);
        EXPECT_EQ(GetPathKind(path), c.kind);
        // Filled beforehand, as is the vector below, to show that a failed read empties the output
        // and does not leave old bytes for the caller.
        QByteArray bytes("left over");
        EXPECT_EQ(ReadWholeFile(path, bytes, c.nLimit), c.result);
        EXPECT_EQ(bytes, c.result == EWholeFileRead::ok ? QByteArray("twelve bytes") : QByteArray());
        std::vector<BYTE> vector(3);
        EXPECT_EQ(ReadWholeFile(path, vector, c.nLimit), c.result);
        EXPECT_EQ(vector.size(), c.result == EWholeFileRead::ok ? 12u : 0u);
        const QString problem = QString::fromUtf8(PathKindProblemText(path).GetString());
        // Only the end of the message is compared, so text may stand before the path. A file that
        // is merely too large has no path problem, and its message is empty.
        EXPECT_TRUE(c.pszProblem ? problem.endsWith(c.path + c.pszProblem) : problem.isEmpty())
            << problem.toStdString();
    }
    // Opened for reading, the pipe is refused at once rather than waited on.
    CFile file;
    CFileException error;
    EXPECT_FALSE(file.Open(CString(pipe), CFile::modeRead, &error));
    // The extra "/./" must not make two spellings of one file differ, while an empty path does not
    // match an existing file.
    EXPECT_TRUE(IsSameFilePath(CString(text), CString(m_dir.path() + "/./text.txt")));
    EXPECT_FALSE(IsSameFilePath(CString(text), CString()));
}

} // namespace
} // namespace qm
