/*
 * Judges a rendered image against a stored PNG by the share of pixels that differ.
 * MatchesReferenceImage finds the reference path, then either overwrites the reference and
 * succeeds without comparing, or loads it and passes both images to ImageDifference with the
 * tolerance above and no radius. ImageDifference brings both images to one pixel format and fills
 * a difference image on the way, which is saved only when the share is over the limit.
 */
#include "imagecomparison.h"

#include "testdata.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdlib>

namespace qm::test {

namespace {

constexpr int kChannelTolerance = 16;
// A share, not a count: an image of 1000 by 500 pixels still passes with 1000 differing ones.
constexpr double kMaxDifferentShare = 0.002;

// Channels are judged one by one and their differences do not add up: at tolerance 16, a pixel 16
// off in all four is close, one 17 off in red alone is not.
bool ChannelsClose(QRgb a, QRgb b, int nTolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= nTolerance && std::abs(qGreen(a) - qGreen(b)) <= nTolerance
        && std::abs(qBlue(a) - qBlue(b)) <= nTolerance && std::abs(qAlpha(a) - qAlpha(b)) <= nTolerance;
}

// Whether a pixel of one image has a close one in the other within the radius.
bool HasCloseNeighbour(const QImage& other, int x, int y, QRgb pixel, int nTolerance, int nRadius)
{
    // The window is clamped to the image, so at radius 1 a corner pixel looks at 4 pixels, not 9.
    for (int v = std::max(0, y - nRadius); v <= std::min(other.height() - 1, y + nRadius); ++v) {
        const QRgb* p = reinterpret_cast<const QRgb*>(other.constScanLine(v));
        for (int u = std::max(0, x - nRadius); u <= std::min(other.width() - 1, x + nRadius); ++u)
            if (ChannelsClose(pixel, p[u], nTolerance))
                return true;
    }
    return false;
}

} // namespace

double ImageDifference(
    const QImage& actual, const QImage& expected, int nTolerance, QImage* pDifference, int nRadius)
{
    // Two null images have equal sizes, so they need the second test, or the share would be 0
    // divided by 0. The difference image stays untouched on this path.
    if (actual.size() != expected.size() || actual.isNull())
        return 1.0;
    // The rows are read as QRgb below, which needs 32-bit pixels in this layout.
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    if (pDifference)
        *pDifference = QImage(a.size(), QImage::Format_ARGB32);
    long nDifferent = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* pe = reinterpret_cast<const QRgb*>(e.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // Both directions are needed: where a thin line is missing from the actual image, its
            // background pixel finds background nearby in the expected one, and only the search
            // for the line's pixel fails.
            const bool bDifferent = !ChannelsClose(pa[x], pe[x], nTolerance)
                && (nRadius <= 0 || !HasCloseNeighbour(e, x, y, pa[x], nTolerance, nRadius)
                    || !HasCloseNeighbour(a, x, y, pe[x], nTolerance, nRadius));
            nDifferent += bDifferent ? 1 : 0;
            if (pDifference) {
                // Squeezes grey 0..255 into 192..255, so that black becomes 192 and red stands
                // out.
                const int g = 192 + qGray(pe[x]) / 4;
                pDifference->setPixel(x, y, bDifferent ? qRgb(255, 0, 0) : qRgb(g, g, g));
            }
        }
    }
    return double(nDifferent) / (double(a.width()) * a.height());
}

::testing::AssertionResult MatchesReferenceImage(const QImage& actual, const QString& name)
{
    const QString referencePath = testDataPath(QStringLiteral("tests/data/images/") + name);
    const char* update = std::getenv("QM_UPDATE_REFERENCE_IMAGES");
    if (update && QByteArray(update) == "1") {
        QDir().mkpath(QFileInfo(referencePath).absolutePath());
        if (!actual.save(referencePath, "PNG"))
            return ::testing::AssertionFailure() << "cannot write " << referencePath.toStdString();
        return ::testing::AssertionSuccess();
    }
    const QImage expected(referencePath);
    if (expected.isNull())
        return ::testing::AssertionFailure() << "no reference image " << referencePath.toStdString()
                                             << " (QM_UPDATE_REFERENCE_IMAGES=1 writes it)";
    QImage difference;
    const double share = ImageDifference(actual, expected, kChannelTolerance, &difference);
    if (share <= kMaxDifferentShare)
        return ::testing::AssertionSuccess();
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/image-failures");
    QDir().mkpath(folder);
    const QString base = QFileInfo(name).completeBaseName();
    actual.save(folder + "/" + base + "-actual.png", "PNG");
    // Null when the sizes differ, as ImageDifference returned before making it.
    if (!difference.isNull())
        difference.save(folder + "/" + base + "-difference.png", "PNG");
    return ::testing::AssertionFailure()
        << name.toStdString() << ": " << share * 100 << " % of the pixels differ (at most "
        << kMaxDifferentShare * 100 << " %); actual and difference images in " << folder.toStdString();
}

} // namespace qm::test
