// The compiled-in icon and cursor bundle against the resource path tables: every path resolves
// to a drawn picture, every cursor loads with its hot spot inside it, the bundle holds nothing
// the tables do not name, and the palette pictures show the music-font glyph of their tool.
#include "framework/windows/cursor.h"
#include "resources/iconresources.h"
#include "resources/musicfont.h"
#include "resources/resourcepathtables.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <set>
#include <string>

namespace qm {
namespace {

// The path as the bundle lists it: ":icons/..." resolves from the root like ":/icons/...".
QString BundlePath(const char* lpszPath)
{
    QString path = QString::fromLatin1(lpszPath);
    if (path.startsWith(QLatin1String(":icons/")))
        path.insert(1, QLatin1Char('/'));
    return path;
}

int DistinctColours(const QImage& image, int nEnough)
{
    std::set<QRgb> colours;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height() && int(colours.size()) < nEnough; ++y)
        for (int x = 0; x < argb.width() && int(colours.size()) < nEnough; ++x)
            colours.insert(argb.pixel(x, y));
    return int(colours.size());
}

TEST(IconBundle, EveryImagePathLoadsAsADrawnPicture)
{
    EnsureIconResources();
    int nChecked = 0;
    for (const auto& entry : GetResourcePathTables().ImagePathTable) {
        if (!entry.pszPath)
            continue;
        SCOPED_TRACE(entry.nId);
        const QString path = QString::fromLatin1(entry.pszPath);
        const QPixmap pixmap(path);
        ASSERT_FALSE(pixmap.isNull()) << entry.pszPath;
        const QIcon icon(path);
        ASSERT_FALSE(icon.isNull()) << entry.pszPath;
        EXPECT_GE(DistinctColours(icon.pixmap(pixmap.size()).toImage(), 2), 2) << "blank: " << entry.pszPath;
        ++nChecked;
    }
    EXPECT_EQ(nChecked, int(GetResourcePathTables().ImagePathTable.GetCount()));
}

TEST(IconBundle, EveryCursorLoadsThroughTheCacheWithItsHotSpotInside)
{
    EnsureIconResources();
    ClearCursorCache();
    for (const auto& entry : GetResourcePathTables().CursorPathTable) {
        SCOPED_TRACE(entry.nId);
        CCursor* pCursor = LoadCursor(nullptr, UINT(entry.nId));
        ASSERT_NE(pCursor, nullptr) << entry.pszPath;
        EXPECT_EQ(FindCachedCursor(entry.nId), pCursor);
        const QCursor& cursor = pCursor->GetQCursor();
        const QPixmap picture = cursor.pixmap();
        ASSERT_FALSE(picture.isNull()) << entry.pszPath;
        EXPECT_EQ(picture.size(), QSize(32, 32));
        EXPECT_TRUE(picture.rect().contains(cursor.hotSpot())) << entry.pszPath;
        EXPECT_GE(DistinctColours(picture.toImage(), 3), 3) << "blank: " << entry.pszPath;
    }
    ClearCursorCache();
}

TEST(IconBundle, NoteCursorsActAtTheNoteHead)
{
    EnsureIconResources();
    // The quarter note's insert cursor: the hot spot lies on the ink of the head, low in the
    // picture (the stem rises above it).
    const auto pCursor = CreateCursorFromFile(GetCursorPath(16403));
    ASSERT_NE(pCursor, nullptr);
    const QImage picture = pCursor->GetQCursor().pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    const QPoint hot = pCursor->GetQCursor().hotSpot();
    EXPECT_GT(qAlpha(picture.pixel(hot)), 128);
    EXPECT_GT(hot.y(), 16);
}

TEST(IconBundle, BundleHoldsExactlyTheTabledFiles)
{
    EnsureIconResources();
    std::set<QString> named;
    for (const auto& entry : GetResourcePathTables().ImagePathTable)
        if (entry.pszPath)
            named.insert(BundlePath(entry.pszPath));
    for (const auto& entry : GetResourcePathTables().CursorPathTable)
        named.insert(BundlePath(entry.pszPath));
    for (const char* pszPath : { ProductLogoPath(), TaskWindowTitleBarPath(), TaskWindowLogoPath(),
             SystemVisibilityLinePath(), RelinkVisibilityLinePath() })
        named.insert(QString::fromLatin1(pszPath));

    std::set<QString> bundled;
    for (const char* root : { ":/icons", ":/cursors" }) {
        QDirIterator it(QString::fromLatin1(root), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            bundled.insert(it.next());
    }
    for (const QString& path : named)
        EXPECT_TRUE(bundled.count(path)) << "missing from the bundle: " << path.toStdString();
    for (const QString& path : bundled)
        EXPECT_TRUE(named.count(path)) << "bundled but unused: " << path.toStdString();
}

// The ink (alpha above one half) of an image within a rectangle, as a mask of that size.
QImage InkMask(const QImage& image, const QRect& rect)
{
    QImage mask(rect.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < rect.height(); ++y)
        for (int x = 0; x < rect.width(); ++x)
            mask.setPixel(x, y, qAlpha(image.pixel(rect.x() + x, rect.y() + y)) > 128 ? 255 : 0);
    return mask;
}

QRect InkBounds(const QImage& image)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// The glyph of the music font scaled into the rectangle, as an ink mask of the rectangle's size.
QImage GlyphMask(int nCode, const QRect& rect)
{
    QFont font(MusicFontFamily());
    font.setPixelSize(200);
    QPainterPath glyph;
    glyph.addText(0, 0, font, QString(QChar(0xF000 + nCode)));
    const QRectF box = glyph.boundingRect();
    QImage image(rect.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(rect.width() / box.width(), rect.height() / box.height());
    painter.translate(-box.topLeft());
    painter.fillPath(glyph, Qt::black);
    painter.end();
    return InkMask(image, image.rect());
}

double Overlap(const QImage& a, const QImage& b)
{
    int nBoth = 0;
    int nEither = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const bool bA = qGray(a.pixel(x, y)) > 0;
            const bool bB = qGray(b.pixel(x, y)) > 0;
            nBoth += bA && bB;
            nEither += bA || bB;
        }
    return nEither ? double(nBoth) / nEither : 0.0;
}

TEST(IconBundle, PaletteImagesShowTheGlyphOfTheirTool)
{
    EnsureIconResources();
    ASSERT_TRUE(LoadMusicFont());
    struct Case
    {
        int nTool; // palette tool's command id (-1: a set no tool names)
        int nImage; // image id of the set's light-theme image
        int nGlyph; // glyph code the painter draws for the symbol
    };
    const Case cases[] = {
        { -1, 41241, 0xB3 }, // percussion clef
        { 16416, 41072, 0x72 }, { 16417, 41076, 0x73 }, { 16418, 41080, 0x74 }, // sharp, double sharp, flat
        { 16419, 41084, 0x75 }, { 16420, 41088, 0x76 }, // double flat, natural
        { 16422, 41193, 0x62 }, { 16425, 41205, 0x64 }, { 16426, 41209, 0x65 }, // rests: breve, 1/4, 1/8
        { 16427, 41213, 0x66 }, { 16428, 41217, 0x67 }, { 16429, 41221, 0x68 }, // 1/16, 1/32, 1/64
        { 16430, 41225, 0x69 }, // 1/128
        { 16439, 41105, 0x7C }, { 16440, 41125, 0x9B }, { 16441, 41129, 0x77 }, // fermata, trill, mordent
        { 16442, 41133, 0x78 }, { 16548, 41101, 0x79 }, // inverted mordent, turn
        { 16447, 41229, 0x6F }, { 16448, 41233, 0x70 }, // treble and bass clef
        { 16447, 64559, 0x6F }, { 16448, 64563, 0x70 }, // the same, square images
        { 16467, 41425, 0x7E }, { 16471, 41433, 0x7D }, { 16473, 41397, 0x8B }, // segno, coda, repeat measure
        { 16474, 41277, 0x6A }, { 16475, 41281, 0x6B }, { 16474, 64667, 0x6A }, // common and cut time
        { 16532, 41685, 0x4B }, { 16533, 41677, 0x59 }, { 16535, 41689, 0x8A }, // pedal marks
        { 16549, 41661, 0xB1 }, { 16550, 41665, 0xB2 }, { 16551, 41681, 0x21 }, // bows, breath
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nImage);
        const QImage icon
            = QImage(QString::fromLatin1(GetImagePath(c.nImage))).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(icon.isNull());
        const QRect ink = InkBounds(icon);
        ASSERT_GT(ink.width() * ink.height(), 20);
        const QImage iconMask = InkMask(icon, ink);
        const double own = Overlap(iconMask, GlyphMask(c.nGlyph, ink));
        EXPECT_GT(own, 0.6) << "tool " << c.nTool << " glyph 0x" << std::hex << c.nGlyph;
        // Another symbol stretched over the same box matches clearly worse: the check sees shapes.
        const int nOther = c.nGlyph == 0x72 ? 0x74 : 0x72;
        EXPECT_LT(Overlap(iconMask, GlyphMask(nOther, ink)), own - 0.1) << "tool " << c.nTool;
    }
}

} // namespace
} // namespace qm
