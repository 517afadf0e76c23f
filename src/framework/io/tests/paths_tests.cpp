/*
 * Checks the path, folder, URL, font and string helpers against literal tables, Qt's own answers
 * and real files. The pure string functions run over tables of cases, while the folder tests work
 * in a temporary directory made anew for each test. Changes that reach beyond a test, such as the
 * current folder, an environment variable or the URL handler, are undone before that test ends.
 */
#include "framework/io/paths.h"

#include "framework/core/collections.h"
#include "framework/winapi/winfiles.h"

#include "capturedmessages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QUrl>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace qm {
namespace {

TEST(PathsTest, PartsOfAPath)
{
    // The title ends at the first dot of the file name and the extension starts at the last:
    // "a.b.c" gives "a" and ".c". A name made of dots alone has neither. For "/score.zav" it takes
    // the slash flag to tell the root from no folder at all.
    const struct
    {
        const char* path;
        const char* folder;
        const char* folderWithSlash;
        const char* fileName;
        const char* title;
        const char* extension;
    } cases[] = {
        { "music/score.zav", "music", "music/", "score.zav", "score", ".zav" },
        { "/score.zav", "", "/", "score.zav", "score", ".zav" },
        { "score", "", "", "score", "score", "" },
        { "dir/a.b.c", "dir", "dir/", "a.b.c", "a", ".c" },
        { "a.b/c", "a.b", "a.b/", "c", "c", "" }, // the extension belongs to the file name
        { "..", "", "", "..", "", "" },
        { "x/.", "x", "x/", ".", "", "" },
        { "x/.hidden", "x", "x/", ".hidden", "", ".hidden" },
        { "", "", "", "", "", "" },
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(GetPathFolder(c.path), c.folder) << c.path;
        EXPECT_STREQ(GetPathFolder(c.path, true), c.folderWithSlash) << c.path;
        EXPECT_STREQ(GetPathFileName(c.path), c.fileName) << c.path;
        EXPECT_STREQ(GetPathFileTitle(c.path), c.title) << c.path;
        EXPECT_STREQ(GetPathExtension(c.path), c.extension) << c.path;
    }
    EXPECT_STREQ(GetPathExtension(nullptr), "");
    EXPECT_STREQ(GetPathFolder(nullptr), "");
}

TEST(PathsTest, ApplicationAndStandardFolders)
{
    // An empty name must give the bare folder, without a slash at its end.
    const QString data = QStandardPaths::standardLocations(QStandardPaths::AppDataLocation).value(0);
    EXPECT_STREQ(GetAppDataPath(""), CString(data));
    EXPECT_STREQ(GetAppDataPath(), CString(data));
    EXPECT_STREQ(GetAppDataPath("instemp.def"), CString(data + "/instemp.def"));

    // Kind 0 and the unlisted kind 9 both fall back to the documents folder.
    const struct
    {
        int kind;
        QStandardPaths::StandardLocation location;
    } kinds[] = {
        { 1, QStandardPaths::PicturesLocation },
        { 2, QStandardPaths::MusicLocation },
        { 3, QStandardPaths::HomeLocation },
        { 0, QStandardPaths::DocumentsLocation },
        { 9, QStandardPaths::DocumentsLocation },
    };
    for (const auto& k : kinds) {
        const QString folder = QStandardPaths::standardLocations(k.location).value(0);
        EXPECT_STREQ(GetStandardFolder(k.kind), CString(folder)) << k.kind;
        EXPECT_STREQ(GetStandardFolderPath("x.zav", k.kind), CString(folder + "/x.zav")) << k.kind;
    }

    const QString app = QCoreApplication::applicationDirPath();
    EXPECT_STREQ(GetAppFilePath("a"), CString(app + "/a"));
    EXPECT_STREQ(GetAppFilePath(""), CString(app));
    EXPECT_STREQ(GetAppResourcesPath(), CString(app + "/resources"));

    // Set for this one call and removed after it, so later tests in the process don't run with it.
    qputenv("QM_NOT_IMPLEMENTED", "ignore");
    EXPECT_STREQ(GetModuleFolderPath("Style"), "Style"); // the module's name is not known
    qunsetenv("QM_NOT_IMPLEMENTED");
}

class PathsFolderTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // An ASSERT in a helper leaves just the helper; the failure is recorded and the test goes on.
    static void Touch(const QString& path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir m_dir;
};

TEST_F(PathsFolderTest, CreateDirectoryPathMakesEveryMissingFolder)
{
    // The doubled slash yields an empty part, which must not stop the walk down to c.
    CreateDirectoryPath(CString(Path("a/b//c")));
    EXPECT_TRUE(QFileInfo(Path("a/b/c")).isDir());
    CreateDirectoryPath(CString(Path("a/b/c"))); // existing folders are left alone
    EXPECT_TRUE(QFileInfo(Path("a/b/c")).isDir());
    CreateDirectoryPath(CString(Path("x\\y"))); // a backslash is part of a Linux name
    EXPECT_TRUE(QFileInfo(Path("x\\y")).isDir());
    EXPECT_FALSE(QFileInfo::exists(Path("x")));
    CreateDirectoryPath(nullptr);
}

TEST_F(PathsFolderTest, ListFolderFilesWithAndWithoutSubFolders)
{
    Touch(Path("one.zav"));
    Touch(Path("README"));
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("sub"));
    Touch(Path("sub/three.tif"));
    ASSERT_TRUE(QFile::link(m_dir.path(), Path("sub/loop"))); // followed, it would never end

    auto listed = [&](bool recursive) {
        CStringArray files;
        // The entry at index 0 shows that files are appended to the list, so the loop below starts
        // at 1.
        files.Add("kept");
        ListFolderFiles(CString(m_dir.path()), files, recursive);
        std::set<std::string> paths;
        for (int i = 1; i < files.GetSize(); ++i)
            paths.insert(files[i].GetString());
        EXPECT_STREQ(files[0], "kept");
        // A set drops repeats, so equal counts mean that no file was listed twice.
        EXPECT_EQ(paths.size(), std::size_t(files.GetSize() - 1));
        return paths;
    };
    const std::string root = m_dir.path().toStdString();
    EXPECT_EQ(listed(false), (std::set<std::string> { root + "/one.zav", root + "/README" }));
    EXPECT_EQ(listed(true),
        (std::set<std::string> { root + "/one.zav", root + "/README", root + "/sub/three.tif" }));
}

TEST(PathsTest, MakeTempFilePathReservesANewFile)
{
    char folder[4096];
    ASSERT_GT(GetTempPath(sizeof(folder), folder), 0u);
    // The first file already exists when the second call is made, so the same argument has to lead
    // to another name. It supplies both the start of the name and the extension.
    const CString first = MakeTempFilePath("mid");
    const CString second = MakeTempFilePath("mid");
    for (const CString& path : { first, second }) {
        EXPECT_STREQ(GetPathFolder(path), folder);
        EXPECT_EQ(GetPathFileName(path).Left(3), CString("mid"));
        EXPECT_STREQ(GetPathExtension(path), ".mid");
        const QFileInfo info(path.ToQString());
        EXPECT_TRUE(info.isFile());
        EXPECT_EQ(info.size(), 0);
    }
    EXPECT_STRNE(first, second);
    // The reserved files stay on disk until the caller deletes them.
    QFile::remove(first.ToQString());
    QFile::remove(second.ToQString());
}

TEST(PathsTest, OpenUrlHandsTheDesktopALocalFileUrl)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An unescaped # would begin the URL's fragment and cut the file name short.
    const QString path = dir.filePath("my score #1.txt");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("text");
    }
    QTextBrowser receiver; // its setSource slot takes the URL
    QDesktopServices::setUrlHandler("file", &receiver, "setSource");
    const bool opened = OpenUrl(CString(path));
    const QUrl absolute = receiver.source();
    const QString previousFolder = QDir::currentPath();
    QDir::setCurrent(dir.path());
    // Cleared so that the second check can't pass on the URL left by the first call.
    receiver.setSource(QUrl());
    const bool openedRelative = OpenUrl("my score #1.txt");
    QDir::setCurrent(previousFolder);
    QDesktopServices::unsetUrlHandler("file");
    // The results are checked after the current folder and the handler have been put back.
    EXPECT_TRUE(opened);
    EXPECT_EQ(absolute, QUrl::fromLocalFile(path));
    EXPECT_EQ(absolute.toLocalFile(), path);
    EXPECT_TRUE(openedRelative);
    EXPECT_EQ(receiver.source(), QUrl::fromLocalFile(path));

    const test::CapturedMessages captured;
    EXPECT_FALSE(OpenUrl(""));
    ASSERT_EQ(captured.Messages().size(), 1);
    EXPECT_TRUE(captured.Messages()[0].startsWith("Failed to open url ")) << captured.Joined();
}

TEST(PathsTest, FontFamiliesAreSortedByBytes)
{
    // This entry must be gone afterwards: the list is replaced, not extended.
    std::vector<CString> families { "stale" };
    LoadFontFamilies(families);
    // Byte order puts "Z" (5A) before "a" (61). Equal neighbours pass.
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end(),
        [](const CString& a, const CString& b) { return std::strcmp(a, b) < 0; }));
    EXPECT_EQ(std::count(families.begin(), families.end(), CString("stale")), 0);
}

TEST(PathsTest, SplitAndJoinStrings)
{
    // Empty pieces are kept at the front and in the middle, but a separator at the very end adds
    // none, and empty text has no pieces.
    const struct
    {
        std::string text;
        std::vector<std::string> pieces;
    } cases[] = {
        { "a,,b", { "a", "", "b" } },
        { "a,b,", { "a", "b" } },
        { ",a", { "", "a" } },
        { "", {} },
        { "abc", { "abc" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitString(c.text, ','), c.pieces) << c.text;
    // The separator goes before each piece, so this is not the inverse of SplitString: splitting
    // ",a,b" again would give an empty piece first.
    EXPECT_EQ(JoinStrings({ "a", "b" }, ','), ",a,b");
    EXPECT_EQ(JoinStrings({}, ','), "");
    EXPECT_EQ(JoinStrings({ "" }, ';'), ";");
}

} // namespace
} // namespace qm
