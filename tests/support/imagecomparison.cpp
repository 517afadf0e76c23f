#include "imagecomparison.h"

#include "testdata.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdlib>

namespace qm::test {

namespace {

constexpr int kChannelTolerance = 16;
constexpr double kMaxDifferentShare = 0.002;

} // namespace

double ImageDifference(const QImage& actual, const QImage& expected, int nTolerance, QImage* pDifference)
{
    if (actual.size() != expected.size() || actual.isNull())
        return 1.0;
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    if (pDifference)
        *pDifference = QImage(a.size(), QImage::Format_ARGB32);
    long nDifferent = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* pe = reinterpret_cast<const QRgb*>(e.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const bool bDifferent = std::abs(qRed(pa[x]) - qRed(pe[x])) > nTolerance
                || std::abs(qGreen(pa[x]) - qGreen(pe[x])) > nTolerance
                || std::abs(qBlue(pa[x]) - qBlue(pe[x])) > nTolerance
                || std::abs(qAlpha(pa[x]) - qAlpha(pe[x])) > nTolerance;
            nDifferent += bDifferent ? 1 : 0;
            if (pDifference) {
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
    if (!difference.isNull())
        difference.save(folder + "/" + base + "-difference.png", "PNG");
    return ::testing::AssertionFailure()
        << name.toStdString() << ": " << share * 100 << " % of the pixels differ (at most "
        << kMaxDifferentShare * 100 << " %); actual and difference images in " << folder.toStdString();
}

} // namespace qm::test
