/*
 * Checks the way from a cursor id or file to the cursor a widget shows. LoadCursor turns an id
 * into a CCursor and keeps it in a cache that FindCachedCursor reads and ClearCursorCache empties;
 * CreateCursorFromFile reads a file directly. The cache outlives a single test, so a test that
 * needs an empty one must clear it itself. The file tests build real cursors with icotool and are
 * skipped where that tool is not installed.
 */
#include "framework/windows/cursor.h"

#include "framework/windows/windowfunctions.h"
#include "framework/windows/wnd.h"
#include "resources/resourcepathtables.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

namespace qm {
namespace {

TEST(CursorTest, StandardIdsGiveOneCachedCursorOfTheirShape)
{
    CCursor* pArrow = LoadCursor(nullptr, IDC_ARROW);
    ASSERT_NE(pArrow, nullptr);
    EXPECT_EQ(LoadCursor(nullptr, IDC_ARROW), pArrow);
    // Only the low 16 bits count: 0x17F00 becomes 0x7F00, which is 32512, the arrow's id, so the
    // same cached object comes back.
    EXPECT_EQ(LoadCursor(nullptr, 0x17F00), pArrow) << "the id is taken as 16 bits";
    EXPECT_EQ(FindCachedCursor(32512), pArrow);
    struct Case
    {
        UINT nId;
        Qt::CursorShape shape;
    };
    // Some ids share a shape, such as 32512 and 32641 for the arrow, so the table compares shapes
    // and not cursor objects.
    const Case cases[] = {
        { 32512, Qt::ArrowCursor },
        { 32641, Qt::ArrowCursor },
        { 32513, Qt::IBeamCursor },
        { 32514, Qt::WaitCursor },
        { 32515, Qt::CrossCursor },
        { 32516, Qt::UpArrowCursor },
        { 32640, Qt::SizeAllCursor },
        { 32646, Qt::SizeAllCursor },
        { 32642, Qt::SizeFDiagCursor },
        { 32643, Qt::SizeBDiagCursor },
        { 32644, Qt::SizeHorCursor },
        { 32645, Qt::SizeVerCursor },
        { 32648, Qt::BlankCursor },
        { 32649, Qt::OpenHandCursor },
        { 32650, Qt::BusyCursor },
        { 32651, Qt::WhatsThisCursor },
    };
    for (const Case& c : cases) {
        CCursor* pCursor = LoadCursor(nullptr, c.nId);
        ASSERT_NE(pCursor, nullptr) << c.nId;
        EXPECT_EQ(pCursor->GetQCursor().shape(), c.shape) << c.nId;
    }
    // An unknown id gives null and not a default arrow, so callers have to allow for null.
    EXPECT_EQ(LoadCursor(nullptr, 1), nullptr);
    EXPECT_EQ(CreateThemeCursor(1), nullptr);
}

TEST(CursorTest, ClearingTheCacheMakesNewCursors)
{
    CCursor* pCross = LoadCursor(nullptr, IDC_CROSS);
    ASSERT_NE(pCross, nullptr);
    // After clearing, a lookup finds nothing until LoadCursor builds the entry again. The old
    // pointer is not used past this point.
    ClearCursorCache();
    EXPECT_EQ(FindCachedCursor(IDC_CROSS), nullptr);
    EXPECT_NE(LoadCursor(nullptr, IDC_CROSS), nullptr);
}

TEST(CursorTest, WindowsApplyCursorsAndTheBottomBorderGetsTheVerticalSizer)
{
    QWidget widget;
    CWnd wnd(&widget);
    wnd.SetCursor(LoadCursor(nullptr, IDC_IBEAM));
    EXPECT_EQ(widget.cursor().shape(), Qt::IBeamCursor);
    // A null cursor is ignored: the widget keeps the I-beam set before.
    wnd.SetCursor(nullptr);
    EXPECT_EQ(widget.cursor().shape(), Qt::IBeamCursor);
    // On the bottom border the window sets the cursor itself and returns TRUE; for the client area
    // below it returns FALSE.
    EXPECT_TRUE(wnd.OnSetCursor(&wnd, HTBOTTOM, 0));
    EXPECT_EQ(widget.cursor().shape(), Qt::SizeVerCursor);
    EXPECT_FALSE(wnd.OnSetCursor(&wnd, HTCLIENT, 0));
    // The widget is a local, not a heap object, so the wrapper lets go of it before both are
    // destroyed.
    wnd.Detach();
}

TEST(CursorTest, TableIdsWhoseFileIsMissingGiveNullAndStayUncached)
{
    const ResourcePathTable& table = GetResourcePathTables().CursorPathTable;
    for (const auto& entry : table) {
        // The first entry without a file is enough for the check; if every file exists, the loop
        // tests nothing.
        if (QFile::exists(QString::fromLatin1(entry.pszPath)))
            continue;
        EXPECT_EQ(LoadCursor(nullptr, UINT(entry.nId)), nullptr);
        // The lookup uses the 16-bit id, as LoadCursor does, to show that a failed load leaves no
        // entry behind.
        EXPECT_EQ(FindCachedCursor(entry.nId & 0xFFFF), nullptr);
        break;
    }
    EXPECT_EQ(CreateCursorFromFile(nullptr), nullptr);
    EXPECT_EQ(CreateCursorFromFile("/nonexistent/cursor.cur"), nullptr);
}

// Real cursor files are made by icotool (Debian icoutils) from a PNG picture.
class CursorFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_icotool = QStandardPaths::findExecutable("icotool");
        // Skipping in SetUp also keeps the test body from running, so no test calls MakeCursor
        // without the tool.
        if (m_icotool.isEmpty())
            GTEST_SKIP() << "icotool (icoutils) is not installed";
        ASSERT_TRUE(m_dir.isValid());
    }

    // A 32 x 32 two-colour cursor with a cross through the hot spot.
    QString MakeCursor(int hotX, int hotY)
    {
        QImage picture(32, 32, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        for (int i = 0; i < 32; ++i) {
            // Both coordinates must lie in 0 to 31, inside the picture.
            picture.setPixel(hotX, i, qRgba(0, 0, 0, 255));
            picture.setPixel(i, hotY, qRgba(0, 0, 0, 255));
        }
        const QString png = m_dir.filePath("cursor.png");
        // The hot spot is part of the name, so cursors with different hot spots can share the
        // directory; the PNG is overwritten on each call.
        const QString cur = m_dir.filePath(QString("cursor_%1_%2.cur").arg(hotX).arg(hotY));
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns a QString.
        EXPECT_TRUE(picture.save(png));
        QProcess process;
        process.start(m_icotool,
            { "-c", "--cursor", "-b", "1", "-X", QString::number(hotX), "-Y", QString::number(hotY), "-o",
                cur, png });
        EXPECT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return cur;
    }

    QString m_icotool;
    QTemporaryDir m_dir;
};

TEST_F(CursorFileTest, ARealCursorFileIsAcceptedWithItsHotSpot)
{
    const QString path = MakeCursor(16, 16);
    // Header 6, directory entry 16, bitmap header 40, two palette colours 8, and two one-bit masks
    // of 32 rows at 4 bytes, 128 each: 326 bytes together.
    EXPECT_EQ(QFileInfo(path).size(), 326);
    auto pCursor = CreateCursorFromFile(path.toUtf8().constData());
    ASSERT_NE(pCursor, nullptr);
    EXPECT_EQ(pCursor->GetQCursor().hotSpot(), QPoint(16, 16));
    EXPECT_EQ(pCursor->GetQCursor().pixmap().size(), QSize(32, 32));

    // Unequal coordinates would reveal an exchange of x and y, which (16, 16) cannot.
    auto pCorner = CreateCursorFromFile(MakeCursor(3, 29).toUtf8().constData());
    ASSERT_NE(pCorner, nullptr);
    EXPECT_EQ(pCorner->GetQCursor().hotSpot(), QPoint(3, 29));

    QWidget widget;
    EXPECT_TRUE(pCursor->SetCursor(&widget));
    EXPECT_EQ(widget.cursor().hotSpot(), QPoint(16, 16));
    EXPECT_FALSE(pCursor->SetCursor(nullptr));
}

TEST_F(CursorFileTest, MalformedCursorFilesAreRefused)
{
    const QString path = MakeCursor(16, 16);
    QFile source(path);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    ASSERT_EQ(bytes.size(), 326);

    auto write = [&](const QString& name, const QByteArray& content) {
        const QString target = m_dir.filePath(name);
        QFile file(target);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        // The file closes on return, so its content is on disk before it is read. The returned
        // bytes live until the end of the calling expression, long enough for constData().
        return target.toUtf8();
    };
    EXPECT_EQ(CreateCursorFromFile(write("long.cur", bytes + QByteArray(2, '\0')).constData()), nullptr)
        << "328 bytes: the length check fails";
    EXPECT_EQ(CreateCursorFromFile(write("short.cur", bytes.left(30)).constData()), nullptr)
        << "30 bytes pass the length check, but the headers are incomplete";
    EXPECT_EQ(CreateCursorFromFile(write("empty.cur", QByteArray()).constData()), nullptr);
    // The unchanged bytes are accepted through the same helper, so the refusals above come from
    // the content and not from the way it was written.
    EXPECT_NE(CreateCursorFromFile(write("copy.cur", bytes).constData()), nullptr);

    // A file that passes the checks but holds no picture gives a cursor with an empty picture.
    QByteArray garbage = bytes;
    // The first 14 bytes are the file header and the entry's dimensions and hot spot. Everything
    // after them is overwritten while the length stays 326, so the checks still pass but no
    // picture can be decoded.
    std::fill(garbage.begin() + 14, garbage.end(), '\x7F');
    auto pCursor = CreateCursorFromFile(write("garbage.cur", garbage).constData());
    ASSERT_NE(pCursor, nullptr);
    EXPECT_TRUE(pCursor->GetQCursor().pixmap().isNull());
}

} // namespace
} // namespace qm
