// The user's page-layout file: what reads as the defaults, what round-trips, and that a failed
// write keeps the previous file.
#include "layout/pagepresetsfile.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

namespace qm {
namespace {

// GoogleTest builds a new fixture for each test, so each one works in a temporary folder of its
// own, which is removed when the fixture is destroyed.
class PagePresetsFileTest : public ::testing::Test
{
protected:
    CString PathIn(const char* pszName) const { return CString(dir.filePath(QString::fromUtf8(pszName))); }
    // Opening for write only drops the old content, so one path can serve case after case. The
    // QFile closes on return, which flushes the bytes before a following Load. A failed ASSERT
    // here leaves only this helper, not the calling test.
    void WriteBytes(const CString& strPath, const QByteArray& bytes)
    {
        QFile file(strPath.ToQString());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray ReadBytes(const CString& strPath)
    {
        QFile file(strPath.ToQString());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

// The preset must come first: it sets a name and a size of its own, which the later lines replace.
CPageTemplate NamedLayout(const char* pszName, int nWidth)
{
    CPageTemplate layout;
    layout.SetFromPreset(5);
    layout.m_nWidth = nWidth;
    layout.m_nLeftOffset = -120;
    layout.m_nPageSide = PAGE_SIDE_LEFT;
    layout.m_strName = pszName;
    return layout;
}

// The equality used here leaves m_nPageSide out, so a difference in page side alone would not
// show.
void ExpectDefaults(const std::vector<CPageTemplate>& layouts, const char* pszWhy)
{
    EXPECT_EQ(layouts, CPagePresetsFile::DefaultLayouts()) << pszWhy;
}

} // namespace

TEST_F(PagePresetsFileTest, AMissingFileGivesTheTableRowsInOrder)
{
    // Starts as the opposite of the expected result, so the check proves that Load wrote to it.
    bool bRecognized = true;
    const std::vector<CPageTemplate> layouts = CPagePresetsFile(PathIn("Pages/pages.qmp")).Load(&bRecognized);
    EXPECT_FALSE(bRecognized);
    ASSERT_EQ(layouts.size(), 24u);
    const char* kNames[] = { "Default Header Page", "Default Centered", "Default Left", "Default Right" };
    const int kKinds[] = { PAPER_A4, PAPER_LETTER, PAPER_LEGAL, PAPER_A4, PAPER_LETTER, PAPER_LEGAL };
    // The name changes fastest, then the paper, then the orientation: 4 x 3 x 2 = 24 rows. Row 17
    // has name 17 % 4 = 1, "Default Centered", paper 17 / 4 = 4, Letter, and is landscape because
    // it is past row 11.
    for (int i = 0; i < 24; ++i) {
        const CPageTemplate& layout = layouts[std::size_t(i)];
        EXPECT_EQ(layout.m_strName, kNames[i % 4]) << i;
        EXPECT_EQ(layout.m_nPaperKind, kKinds[i / 4]) << i;
        EXPECT_EQ(layout.m_nOrientation, i < 12 ? ORIENTATION_PORTRAIT : ORIENTATION_LANDSCAPE) << i;
        EXPECT_EQ(layout.m_nPageSide, PAGE_SIDE_UNSET) << i;
        // The bitwise OR is zero only when all four offsets are zero, negative values included.
        EXPECT_EQ(
            layout.m_nTopOffset | layout.m_nBottomOffset | layout.m_nLeftOffset | layout.m_nRightOffset, 0);
    }
    EXPECT_TRUE(QDir(PathIn("Pages").ToQString()).exists()) << "the folder is made before reading";
}

TEST_F(PagePresetsFileTest, LayoutsRoundTripInTheirStoredSize)
{
    const CPagePresetsFile file(PathIn("pages.qmp"));
    const std::vector<CPageTemplate> layouts
        = { NamedLayout("", 70000), NamedLayout("A", 71000), NamedLayout("0123456789", 72000) };
    ASSERT_TRUE(file.Save(layouts));
    const QByteArray bytes = ReadBytes(file.GetFilePath());
    // The header takes 3 + 7 bytes and the count one. A body is 46 bytes plus its name, here of 0,
    // 1 and 10 characters.
    EXPECT_EQ(bytes.size(), 11 + 46 + 47 + 56);
    EXPECT_EQ(bytes.left(11), QByteArray("\x03\x00\x07VER 008\x03", 11));
    bool bRecognized = false;
    const std::vector<CPageTemplate> readBack = file.Load(&bRecognized);
    EXPECT_TRUE(bRecognized);
    ASSERT_EQ(readBack, layouts);
    // Checked apart from the list comparison, which would pass with the page side lost.
    for (std::size_t i = 0; i < layouts.size(); ++i)
        EXPECT_EQ(readBack[i].m_nPageSide, PAGE_SIDE_LEFT) << "the page side is stored too";

    ASSERT_TRUE(file.Save({}));
    EXPECT_EQ(ReadBytes(file.GetFilePath()).size(), 11);
    EXPECT_TRUE(file.Load(&bRecognized).empty()) << "no layouts is a list of its own, not the defaults";
    EXPECT_TRUE(bRecognized);
}

TEST_F(PagePresetsFileTest, AnyOtherHeaderOrAShortFileGivesTheDefaults)
{
    const CPagePresetsFile file(PathIn("pages.qmp"));
    ASSERT_TRUE(file.Save({ NamedLayout("Mine", 70000), NamedLayout("Yours", 70000) }));
    // Two bodies of 46 + 4 and 46 + 5 bytes follow the 11 header bytes. Index 9 is the last digit
    // of the header text and index 10 the count, the two places the cases below change.
    const QByteArray good = ReadBytes(file.GetFilePath());
    struct Case
    {
        const char* why;
        QByteArray bytes;
    };
    // Each edit works on a copy, since replace changes its array in place. The literals with zero
    // bytes need an explicit length, or they would end at the first zero.
    const Case cases[] = {
        { "a changed header byte", QByteArray(good).replace(9, 1, "9") },
        { "a shorter header", QByteArray("\x03\x00\x06VER 00\x00", 10) },
        { "a longer header", QByteArray("\x03\x00\x08VER 0080\x00", 12) },
        { "a zero byte after the header text", QByteArray("\x03\x00\x08VER 008\x00\x00", 12) },
        { "an empty file", QByteArray() },
        { "no count", good.left(10) },
        { "a body cut short", good.left(good.size() - 1) },
        { "a count beyond the bodies", QByteArray(good).replace(10, 1, "\x03") },
    };
    for (const Case& c : cases) {
        WriteBytes(file.GetFilePath(), c.bytes);
        bool bRecognized = true;
        ExpectDefaults(file.Load(&bRecognized), c.why);
        EXPECT_FALSE(bRecognized) << c.why;
    }
    // Bytes after the last counted body are not read.
    WriteBytes(file.GetFilePath(), good + QByteArray("trailing"));
    EXPECT_EQ(file.Load().size(), 2u);
}

TEST_F(PagePresetsFileTest, AFailedWriteIsReportedAndKeepsThePreviousFile)
{
    const CPagePresetsFile file(PathIn("pages.qmp"));
    const std::vector<CPageTemplate> previous = { NamedLayout("Kept", 70000) };
    ASSERT_TRUE(file.Save(previous));

    std::vector<CPageTemplate> tooMany(CPagePresetsFile::MAX_LAYOUTS + 1, NamedLayout("x", 70000));
    EXPECT_FALSE(file.Save(tooMany)) << "the count is one byte";
    // Now the list is exactly at the limit, so the later Save can no longer be refused for its
    // count.
    tooMany.pop_back();
    EXPECT_EQ(file.Load(), previous);

    // A file-size limit below the new file's size makes the write itself fail, whoever runs the test.
    rlimit oldLimit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
    rlimit smallLimit = oldLimit;
    // The previous file has 11 + 50 = 61 bytes and fits. Two bodies of 47 bytes already make 105.
    // Only the soft limit is lowered, so it can be raised again without privileges.
    smallLimit.rlim_cur = 100;
    // By default SIGXFSZ ends the process; ignored, the write returns an error instead.
    auto* pOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &smallLimit), 0);
    const bool bSaved = file.Save(tooMany);
    // The limit and the handler belong to the whole process, so both are restored before any check
    // can write output or end the test.
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    std::signal(SIGXFSZ, pOldHandler);
    EXPECT_FALSE(bSaved);
    EXPECT_EQ(file.Load(), previous);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { "pages.qmp" })
        << "no temporary file is left";

    // A folder that cannot be made.
    WriteBytes(PathIn("plain"), "not a folder");
    EXPECT_FALSE(CPagePresetsFile(PathIn("plain/Pages/pages.qmp")).Save(previous));
}

} // namespace qm
