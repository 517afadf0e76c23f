// The page preview: reduction factors, ink shading, the content rectangle and the failure roads.
#include "imageeditor/previewwnd.h"

#include "framework/gdi/colorref.h"
#include "framework/gdi/dc.h"
#include "framework/winapi/sysinfo.h"
#include "imaging/imagelib.h"
#include "imaging/tifffile.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace qm {
namespace {

TEST(PreviewWnd, ReductionFactorsFitThePage)
{
    struct Case
    {
        int cw, ch, w, h;
        int factor, pw, ph;
    };
    const Case cases[] = {
        { 200, 280, 2480, 3508, 13, 190, 269 },
        { 100, 100, 100, 100, 1, 100, 100 },
        { 100, 100, 50, 30, 1, 50, 30 }, // smaller than the window: at least 1
        { 300, 100, 2400, 300, 8, 300, 37 },
    };
    for (const Case& c : cases) {
        const int f = CPreviewWnd::ReductionFactor(c.cw, c.ch, c.w, c.h);
        EXPECT_EQ(f, c.factor) << c.w << " x " << c.h << " in " << c.cw << " x " << c.ch;
        EXPECT_EQ(c.w / f, c.pw);
        EXPECT_EQ(c.h / f, c.ph);
    }
}

// 1-bit bottom-up rows, 32-bit aligned, every bit set (paper); ink clears bits.
struct Bits
{
    int w, h, stride;
    std::vector<BYTE> rows;
    Bits(int width, int height)
        : w(width)
        , h(height)
        , stride(((width + 31) / 32) * 4)
        , rows(std::size_t(stride) * std::size_t(height), 0xFF)
    {
    }
    // y counts rows in memory order.
    void Ink(int x, int y)
    {
        rows[std::size_t(y) * std::size_t(stride) + std::size_t(x >> 3)] &= BYTE(~(0x80 >> (x & 7)));
    }
};

TEST(PreviewWnd, GreyShadesTheInkOfEachBlock)
{
    Bits page(8, 8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            page.Ink(x, y); // the first block (memory rows 0-3): all ink
    for (int k = 0; k < 8; ++k)
        page.Ink(4 + k % 4, 4 + k / 4); // block (1, 1): 8 of 16 pixels
    const std::vector<BYTE> grey = CPreviewWnd::BuildPreviewGray(page.rows.data(), 8, 8, 4);
    ASSERT_EQ(grey.size(), 4u);
    // Memory row block 0 is the bottom preview row.
    EXPECT_EQ(grey[2], 0); // all ink: black
    EXPECT_EQ(grey[1], 65); // v = 127 of u = 255
    EXPECT_EQ(grey[0], 255);
    EXPECT_EQ(grey[3], 255);

    Bits blank(16, 16);
    for (BYTE v : CPreviewWnd::BuildPreviewGray(blank.rows.data(), 16, 16, 4))
        EXPECT_EQ(v, 255);
}

TEST(PreviewWnd, ContentRectangleAndFailures)
{
    Bits page(256, 256);
    for (int y = 60; y < 180; ++y)
        for (int x = 64; x < 160; x += 2)
            page.Ink(x, y);
    CRect rect(0, 0, 255, 255);
    EXPECT_TRUE(CPreviewWnd::FindContentRect(rect, page.rows.data(), page.stride));
    EXPECT_EQ(rect.left, 64);
    EXPECT_EQ(rect.right, 152);
    EXPECT_EQ(rect.top, 66); // the seventh mixed row
    EXPECT_EQ(rect.bottom, 173);

    Bits blank(64, 64);
    CRect whole(0, 0, 63, 63);
    EXPECT_FALSE(CPreviewWnd::FindContentRect(whole, blank.rows.data(), blank.stride));
    EXPECT_EQ(whole, CRect(0, 0, 63, 63));

    CPreviewWnd preview;
    CRect content;
    EXPECT_FALSE(preview.GetContentRect(content)); // no page
    EXPECT_EQ(preview.LoadImageFile(nullptr, 1), 0);
    EXPECT_FALSE(preview.HasBitmap());
    TImage* grey = ImgNew();
    ASSERT_EQ(ImgCreate(grey, 20, 20, ImgTypeOfBitCount(8)), 0);
    EXPECT_EQ(preview.SetImage(grey), 0);
    EXPECT_FALSE(preview.HasBitmap());
    EXPECT_EQ(preview.ShowImageRaw(nullptr), 0);
    ImgFree(grey);
}

// A 1-bit page in the page holder's convention (set bits are paper): with ink, every other
// column of 64..158 over rows 68..187, which lie the same from either end.
TImage* HolderPage(bool bInk)
{
    TImage* pPage = ImgNewBlank(256, 256);
    ImgFillRect(pPage, 0, 0, 256, 256, 1);
    if (bInk)
        for (int x = 64; x < 160; x += 2)
            ImgFillRect(pPage, x, 68, 1, 120, 0);
    return pPage;
}

TEST(PreviewWnd, ContentRectangleOfAShownPageIsWidenedAndReducedAndBlankPagesHaveNone)
{
    QLabel label;
    label.resize(200, 280);
    TImage* pPage = HolderPage(true);
    TImage* pBlank = HolderPage(false);
    CPreviewWnd preview;
    ASSERT_TRUE(preview.Attach(&label));

    ASSERT_TRUE(preview.ShowImage(pPage, true));
    EXPECT_EQ(preview.GetFactor(), 2);
    EXPECT_EQ(preview.GetPreviewWidth(), 128);
    EXPECT_FALSE(label.pixmap(Qt::ReturnByValue).isNull());
    // Narrowed twice to (64, 80, 144, 175), widened by 256 >> 5 and divided by the factor.
    CRect content;
    ASSERT_TRUE(preview.GetContentRect(content));
    EXPECT_EQ(content, CRect(28, 36, 76, 91));

    ASSERT_TRUE(preview.ShowImage(pBlank, true));
    EXPECT_FALSE(preview.GetContentRect(content));
    EXPECT_TRUE(content.IsRectEmpty());

    // Lines alone never make seven mixed rows in a row: the content stays the whole page.
    TImage* pLines = HolderPage(false);
    for (int y = 40; y < 220; y += 12)
        ImgFillRect(pLines, 16, y, 224, 1, 0);
    ASSERT_TRUE(preview.ShowImage(pLines, true));
    ASSERT_TRUE(preview.GetContentRect(content));
    EXPECT_EQ(content, CRect(0, 0, 127, 127));
    ImgFree(pLines);

    // Shown without fitting, the page is pictured but not kept: no content to ask for.
    CPreviewWnd unfitted;
    ASSERT_TRUE(unfitted.ShowImage(pPage, false));
    EXPECT_TRUE(unfitted.HasBitmap());
    EXPECT_FALSE(unfitted.GetContentRect(content));

    preview.Detach();
    ImgFree(pPage);
    ImgFree(pBlank);
}

// The preview drawn into a 200 x 280 image first filled with magenta, through the paint road
// (background first) or the drawing alone.
QImage DrawnPreview(CPreviewWnd& preview, bool bBackground)
{
    QImage image(200, 280, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 255));
    QPainter painter(&image);
    CLentPainterDC dc(&painter);
    if (bBackground)
        preview.OnDraw(&dc);
    else
        preview.Draw(&dc);
    painter.end();
    return image;
}

TEST(PreviewWnd, DrawingCentresInvertsAndOutlinesTheSelection)
{
    QLabel label;
    label.resize(200, 280);
    TImage* pPage = HolderPage(true);
    CPreviewWnd preview;
    ASSERT_TRUE(preview.Attach(&label));
    ASSERT_TRUE(preview.ShowImage(pPage, true)); // factor 2: a 128 x 128 picture

    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    const QColor magenta(255, 0, 255);
    const COLORREF face = GetSysColor(15);
    const QColor background = ColorRefToQColor(face);
    // Points of the window: ink of the picture (its column 50, row 60), paper of it (5, 5), and
    // outside it.
    const QPoint ink(36 + 50, 76 + 60);
    const QPoint paper(36 + 5, 76 + 5);
    const QPoint outside(5, 5);
    const struct
    {
        const char* name;
        bool bBackground;
        bool bInvert;
        QColor ink, paper, outside;
    } cases[] = {
        { "painted", true, false, black, white, background },
        { "painted inverted", true, true, white, black, background },
        { "drawn alone", false, false, black, white, magenta },
        { "drawn alone inverted", false, true, white, black, magenta },
    };
    for (const auto& c : cases) {
        preview.SetInvert(c.bInvert);
        const QImage image = DrawnPreview(preview, c.bBackground);
        EXPECT_EQ(preview.GetPosX(), (200 - 128) / 2) << c.name;
        EXPECT_EQ(preview.GetPosY(), (280 - 128) / 2) << c.name;
        EXPECT_EQ(image.pixelColor(ink), c.ink) << c.name;
        EXPECT_EQ(image.pixelColor(paper), c.paper) << c.name;
        EXPECT_EQ(image.pixelColor(outside), c.outside) << c.name;
        // The picture's edge columns are shown (and inverted) like the rest, and it ends where
        // its size says.
        EXPECT_EQ(image.pixelColor(36, 76 + 5), c.paper) << c.name;
        EXPECT_EQ(image.pixelColor(36 + 127, 76 + 127), c.paper) << c.name;
        EXPECT_EQ(image.pixelColor(35, 76 + 5), c.outside) << c.name;
        EXPECT_EQ(image.pixelColor(36 + 128, 76 + 5), c.outside) << c.name;
    }

    // The selection, in picture coordinates, is outlined in dark blue two pixels wide, moved by
    // the picture's corner; inside it the picture shows.
    preview.SetInvert(false);
    preview.SetSelection(CRect(10, 10, 110, 100));
    const QImage image = DrawnPreview(preview, false);
    const QColor blue(0, 0, 0x7D);
    for (const QPoint& p : { QPoint(36 + 20, 76 + 10), QPoint(36 + 110, 76 + 50), QPoint(36 + 20, 76 + 100),
             QPoint(36 + 10, 76 + 50) })
        EXPECT_EQ(image.pixelColor(p), blue) << p.x() << ", " << p.y();
    int thickness = 0;
    for (int y = 76 + 6; y <= 76 + 14; ++y)
        thickness += image.pixelColor(36 + 20, y) == blue ? 1 : 0;
    EXPECT_EQ(thickness, 2);
    EXPECT_EQ(image.pixelColor(36 + 20, 76 + 50), white);
    EXPECT_EQ(image.pixelColor(ink), black);

    preview.Detach();
    ImgFree(pPage);
}

TEST(PreviewWnd, PagesOfAFileAndBareImagesArePictured)
{
    QTemporaryDir dir;
    const QByteArray path = dir.filePath("page.tif").toUtf8();
    TImage* pPage = HolderPage(true);
    ASSERT_EQ(ImgSaveImage(path.constData(), pPage, IMG_KIND_TIFF_G4), 0);
    CPreviewWnd preview;
    EXPECT_EQ(preview.LoadImageFile(path.constData(), 1), 1);
    EXPECT_TRUE(preview.HasBitmap());
    // A null path clears the picture shown.
    EXPECT_EQ(preview.LoadImageFile(nullptr, 1), 0);
    EXPECT_FALSE(preview.HasBitmap());
    EXPECT_EQ(preview.LoadImageFile(path.constData(), 1), 1);
    EXPECT_EQ(preview.LoadImageFile(path.constData(), 2), 0); // not in the file
    EXPECT_FALSE(preview.HasBitmap());
    EXPECT_EQ(preview.LoadImageFile(dir.filePath("missing.tif").toUtf8().constData(), 1), 0);

    // A bare 1-bit record has ink as set bits; it is left as it was given.
    TImage* pCopy = ImgCopyRect(pPage, 0, 0, 256, 256);
    EXPECT_EQ(preview.ShowImageRaw(pPage), 1);
    EXPECT_TRUE(preview.HasBitmap());
    EXPECT_EQ(std::memcmp(ImgGetBits(pPage), ImgGetBits(pCopy), std::size_t(pPage->nStride) * 256), 0);
    ImgFree(pCopy);
    ImgFree(pPage);
}

} // namespace
} // namespace qm
