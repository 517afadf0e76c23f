// The tool-button style, rendered offscreen: fill and frame per button state in both themes, and
// what it leaves to the base style.
#include "framework/controls/qmqttoolbtnstyle.h"

#include "resources/iconresources.h"
#include "resources/resourcepathtables.h"
#include "resources/theme.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLibraryInfo>
#include <QPainter>
#include <QProcess>
#include <QResource>
#include <QSlider>
#include <QStandardPaths>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QToolButton>

// Take the compiled-in icons out of the resource tree and put them back (Q_INIT_RESOURCE and
// Q_CLEANUP_RESOURCE declare their functions where they stand, so not in a namespace).
static void ToolBtnHideIconBundle()
{
    Q_CLEANUP_RESOURCE(icons);
}

static void ToolBtnRestoreIconBundle()
{
    Q_INIT_RESOURCE(icons);
}

namespace qm {
namespace {

// Shows where the style draws no fill.
const QColor kToolBtnBackdrop("#ff00ff");

class ScopedToolBtnTheme
{
public:
    explicit ScopedToolBtnTheme(CTheme* pTheme)
        : m_pPrevious(GetCurrentTheme())
    {
        SetCurrentTheme(pTheme);
    }
    ~ScopedToolBtnTheme() { SetCurrentTheme(m_pPrevious); }

private:
    CTheme* m_pPrevious;
};

struct ButtonLook
{
    bool bEnabled = true;
    bool bHovered = false;
    bool bDown = false;
    bool bChecked = false;
};

// A 30 x 30 button drawn by the style, without its window background, over the backdrop colour.
// By default with image ids that the path table lacks, so that no image is drawn.
QImage RenderToolButton(const ButtonLook& look, UINT nNormalImage = 878)
{
    QMQtToolBtnStyle style(nNormalImage, 879, 880, 884);
    QToolButton button;
    button.setStyle(&style);
    button.setFixedSize(30, 30);
    button.setCheckable(look.bChecked);
    button.setChecked(look.bChecked);
    button.setDown(look.bDown);
    button.setEnabled(look.bEnabled);
    button.setAttribute(Qt::WA_UnderMouse, look.bHovered);
    QImage image(30, 30, QImage::Format_ARGB32);
    image.fill(kToolBtnBackdrop);
    button.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    button.setStyle(nullptr);
    return image;
}

struct LookCase
{
    const char* pszWhat;
    ButtonLook look;
    const char* pszFill; // interior colour; the backdrop where nothing is filled
    const char* pszFrame;
};

void ExpectLook(const QImage& image, const LookCase& c)
{
    // The outermost pixels on all four sides, and the pixels just inside them.
    const QPoint frame[]
        = { { 0, 0 }, { 29, 0 }, { 0, 29 }, { 29, 29 }, { 15, 0 }, { 0, 15 }, { 29, 15 }, { 15, 29 } };
    const QPoint inside[] = { { 1, 1 }, { 28, 28 }, { 15, 15 }, { 28, 1 }, { 1, 28 } };
    for (const QPoint& p : frame)
        EXPECT_EQ(image.pixelColor(p).name(), c.pszFrame)
            << c.pszWhat << " frame at " << p.x() << "," << p.y();
    for (const QPoint& p : inside)
        EXPECT_EQ(image.pixelColor(p).name(), c.pszFill)
            << c.pszWhat << " inside at " << p.x() << "," << p.y();
}

TEST(QMQtToolBtnStyle, FillAndFrameByStateInTheLightTheme)
{
    CLightTheme light;
    ScopedToolBtnTheme current(&light);
    const char* none = "#ff00ff";
    const LookCase cases[] = {
        { "normal", {}, none, "#d3d3d3" },
        { "hovered", { true, true, false, false }, "#cccccc", "#b3b3b3" },
        { "pressed", { true, false, true, false }, "#0b74c3", "#0b74c3" },
        { "checked", { true, false, false, true }, "#0b74c3", "#0b74c3" },
        { "pressed under the mouse", { true, true, true, false }, "#0b74c3", "#0b74c3" },
        { "checked under the mouse", { true, true, false, true }, "#0b74c3", "#0b74c3" },
        { "disabled", { false, false, false, false }, none, "#d3d3d3" },
        { "disabled and checked", { false, false, false, true }, none, "#d3d3d3" },
        { "disabled under the mouse", { false, true, false, false }, none, "#d3d3d3" },
    };
    for (const LookCase& c : cases)
        ExpectLook(RenderToolButton(c.look), c);
}

TEST(QMQtToolBtnStyle, FillAndFrameByStateInTheDarkTheme)
{
    CDarkTheme dark;
    ScopedToolBtnTheme current(&dark);
    const char* none = "#ff00ff";
    const LookCase cases[] = {
        { "normal", {}, none, "#525252" },
        { "hovered", { true, true, false, false }, "#2e2e2e", "#525252" },
        { "checked", { true, false, false, true }, "#212121", "#0b74c3" },
        { "disabled", { false, false, false, false }, none, "#525252" },
    };
    for (const LookCase& c : cases)
        ExpectLook(RenderToolButton(c.look), c);
}

TEST(QMQtToolBtnStyle, FrameCoversTheOutermostPixelsOfAnyRectangle)
{
    CLightTheme light;
    ScopedToolBtnTheme current(&light);
    QMQtToolBtnStyle style(0, 0, 0, 0);
    QImage image(20, 12, QImage::Format_ARGB32);
    image.fill(kToolBtnBackdrop);
    {
        QPainter painter(&image);
        painter.setBrush(Qt::red); // the frame is an outline whatever brush the painter holds
        style.DrawFrame(QColor("#102030"), QRect(3, 2, 10, 6), &painter);
    }
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool inRect = x >= 3 && x <= 12 && y >= 2 && y <= 7;
            const bool onEdge = inRect && (x == 3 || x == 12 || y == 2 || y == 7);
            EXPECT_EQ(image.pixelColor(x, y).name(), onEdge ? "#102030" : "#ff00ff") << x << "," << y;
        }
    }
}

TEST(QMQtToolBtnStyle, DrawsNothingForOtherOptionsAndLeavesOtherControlsToTheBaseStyle)
{
    CLightTheme light;
    ScopedToolBtnTheme current(&light);
    QMQtToolBtnStyle style(41016, 41016, 41017, 41018);
    QImage image(30, 30, QImage::Format_ARGB32);
    image.fill(kToolBtnBackdrop);
    const QImage untouched = image;
    {
        QPainter painter(&image);
        style.drawComplexControl(QStyle::CC_ToolButton, nullptr, &painter);
        QStyleOptionSlider slider;
        slider.rect = QRect(0, 0, 30, 30);
        slider.state = QStyle::State_Enabled;
        style.drawComplexControl(QStyle::CC_ToolButton, &slider, &painter);
        QStyleOptionToolButton tool;
        tool.rect = QRect(0, 0, 30, 30);
        style.drawComplexControl(QStyle::CC_ToolButton, &tool, nullptr);
        style.DrawToolButton(nullptr, &painter);
        style.DrawIcon(41016, QRect(0, 0, 30, 30), nullptr);
    }
    EXPECT_EQ(image, untouched);

    // A slider draws alike with and without the style.
    auto renderSlider = [](QStyle* pStyle) {
        QSlider slider(Qt::Horizontal);
        if (pStyle)
            slider.setStyle(pStyle);
        slider.setFixedSize(80, 24);
        slider.setRange(0, 10);
        slider.setValue(4);
        QImage out(80, 24, QImage::Format_ARGB32);
        out.fill(kToolBtnBackdrop);
        slider.render(&out, QPoint(), QRegion(), QWidget::RenderFlags());
        slider.setStyle(nullptr);
        return out;
    };
    QMQtToolBtnStyle proxy(0, 0, 0, 0);
    QProxyStyle plain;
    EXPECT_EQ(renderSlider(&proxy), renderSlider(&plain));
}

// Compiles a resource bundle that holds one 10 x 10 green PNG under each of the given resource
// paths, and registers it with the application. Empty on success, else why not.
QString ToolBtnRegisterGreenImages(const QTemporaryDir& dir, const QStringList& resourcePaths)
{
    QString rcc = QLibraryInfo::location(QLibraryInfo::BinariesPath) + "/rcc";
    if (!QFile::exists(rcc))
        rcc = QStandardPaths::findExecutable("rcc");
    if (rcc.isEmpty())
        return "rcc not found";
    QImage green(10, 10, QImage::Format_ARGB32);
    green.fill(QColor("#00ff00"));
    if (!green.save(dir.filePath("green.png")))
        return "cannot write the image";
    QString qrc = "<RCC>\n";
    for (const QString& path : resourcePaths) {
        const int slash = path.lastIndexOf('/');
        qrc += QString("<qresource prefix=\"%1\"><file alias=\"%2\">green.png</file></qresource>\n")
                   .arg(path.mid(1, slash - 1), path.mid(slash + 1));
    }
    qrc += "</RCC>\n";
    QFile qrcFile(dir.filePath("images.qrc"));
    if (!qrcFile.open(QIODevice::WriteOnly) || qrcFile.write(qrc.toUtf8()) < 0)
        return "cannot write the resource list";
    qrcFile.close();
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(rcc, { "--binary", "-o", dir.filePath("images.rcc"), qrcFile.fileName() });
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return "rcc failed: " + QString::fromLocal8Bit(process.readAll());
    if (!QResource::registerResource(dir.filePath("images.rcc")))
        return "cannot register the bundle";
    return QString();
}

TEST(QMQtToolBtnStyle, DrawsTheImageAtTheTopLeftAndKeepsWhatItLoadedFirst)
{
    CLightTheme light;
    ScopedToolBtnTheme current(&light);
    // 40904 is drawn once while no file has its path (the bundle is taken out): the style keeps
    // the empty image for the run. Then green images stand at the paths of 40900 and 40904.
    EnsureIconResources();
    ToolBtnHideIconBundle();
    struct BundleBack
    {
        ~BundleBack() { ToolBtnRestoreIconBundle(); }
    } bundleBack;
    const QImage before = RenderToolButton({}, 40904);
    EXPECT_EQ(before.pixelColor(5, 5), kToolBtnBackdrop);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString error = ToolBtnRegisterGreenImages(
        dir, { QString::fromLatin1(GetImagePath(40900)), QString::fromLatin1(GetImagePath(40904)) });
    if (error == "rcc not found")
        GTEST_SKIP() << error.toStdString();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    const QImage drawn = RenderToolButton({}, 40900);
    EXPECT_EQ(drawn.pixelColor(0, 0).name(), "#d3d3d3") << "the frame lies over the image";
    EXPECT_EQ(drawn.pixelColor(5, 5).name(), "#00ff00");
    EXPECT_EQ(drawn.pixelColor(9, 9).name(), "#00ff00");
    EXPECT_EQ(drawn.pixelColor(10, 10), kToolBtnBackdrop);
    EXPECT_EQ(drawn.pixelColor(15, 5), kToolBtnBackdrop) << "not centred";
    EXPECT_EQ(drawn.pixelColor(5, 15), kToolBtnBackdrop) << "not centred";

    const QImage after = RenderToolButton({}, 40904);
    EXPECT_EQ(after.pixelColor(5, 5), kToolBtnBackdrop);
    QResource::unregisterResource(dir.filePath("images.rcc"));
}

TEST(QMQtToolBtnStyle, WithoutThemeOnlyTheImageIsDrawn)
{
    ScopedToolBtnTheme current(nullptr);
    const QImage image = RenderToolButton({ true, true, false, false });
    EXPECT_EQ(image.pixelColor(0, 0), kToolBtnBackdrop);
    EXPECT_EQ(image.pixelColor(15, 15), kToolBtnBackdrop);
}

} // namespace
} // namespace qm
