/*
 * Gives image tests repeatable pictures, a pixel reader and comparison written out by hand, BMP
 * bytes built field by field, and a way to run outside programs. Pictures start cleared and are
 * filled from a seeded generator, so a failing case can be run again on the same pixels. Failures
 * of files and programs come back as false, -1 or an empty value.
 */
#include "imagingtestutil.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cstring>
#include <random>

namespace qm::test {

ImagePtr MakeImage(int type, int width, int height)
{
    ImagePtr pImage(ImgNew());
    // ImgCreate takes the height before the width. On failure the smart pointer frees the record.
    if (ImgCreate(pImage.get(), height, width, type) != IMG_OK)
        return nullptr;
    std::memset(pImage->pBits, 0, std::size_t(pImage->nStride) * std::size_t(height));
    return pImage;
}

ImagePtr RandomBilevel(int width, int height, unsigned seed, double density)
{
    ImagePtr pImage = MakeImage(IMG_TYPE_BILEVEL, width, height);
    std::mt19937 random(seed);
    std::bernoulli_distribution bit(density);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            SetBit(pImage.get(), x, y, bit(random));
    }
    return pImage;
}

ImagePtr RandomGrey(int width, int height, unsigned seed)
{
    ImagePtr pImage = MakeImage(IMG_TYPE_GRAY, width, height);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        // The cast keeps the low 8 bits of each 32-bit draw.
        for (int x = 0; x < width; ++x)
            ImgGetRow(pImage.get(), y)[x] = BYTE(random());
    }
    return pImage;
}

int GetBit(const TImage* pImage, int x, int y)
{
    // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted right by 5.
    return (ImgGetRow(pImage, y)[x >> 3] >> (7 - (x & 7))) & 1;
}

void SetBit(TImage* pImage, int x, int y, int value)
{
    BYTE& byte = ImgGetRow(pImage, y)[x >> 3];
    const BYTE mask = BYTE(0x80 >> (x & 7));
    byte = value ? BYTE(byte | mask) : BYTE(byte & ~mask);
}

bool SamePixels(const TImage* pA, const TImage* pB)
{
    // Two null images count as different. The resolution is not compared.
    if (!pA || !pB || ImgGetType(pA) != ImgGetType(pB) || ImgGetWidth(pA) != ImgGetWidth(pB)
        || ImgGetHeight(pA) != ImgGetHeight(pB))
        return false;
    const int width = ImgGetWidth(pA);
    const int bitCount = ImgGetBitCount(pA);
    for (int y = 0; y < ImgGetHeight(pA); ++y) {
        if (bitCount == 1) {
            // Going bit by bit ignores the spare bits of the last byte, 3 of them at width 61.
            for (int x = 0; x < width; ++x) {
                if (GetBit(pA, x, y) != GetBit(pB, x, y))
                    return false;
            }
        } else if (std::memcmp(
                       ImgGetRow(pA, y), ImgGetRow(pB, y), std::size_t(width) * std::size_t(bitCount / 8))
            != 0) {
            return false;
        }
    }
    return true;
}

QString FindTool(const QString& name)
{
    return QStandardPaths::findExecutable(name);
}

int RunTool(const QString& program, const QStringList& arguments, QByteArray* pOutput)
{
    QProcess process;
    process.start(program, arguments);
    // A program that cannot start, crashes or runs past 60 seconds gives -1 and leaves pOutput
    // untouched.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    if (pOutput)
        *pOutput = process.readAllStandardOutput();
    return process.exitCode();
}

QByteArray ReadWholeFile(const QString& path)
{
    QFile file(path);
    // An unreadable file and an empty one give the same result.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray MakeBmp(int width, int height, int bitCount, const std::vector<std::uint8_t>& palette,
    const std::vector<std::uint8_t>& rowsTopFirst, bool topDown, std::uint32_t compression)
{
    // Rows are padded to 4 bytes: 9 pixels of 1 bit give (9 + 31) / 32 = 1 word. rowsTopFirst must
    // use the same stride.
    const int stride = ((width * bitCount + 31) / 32) * 4;
    const int offBits = 54 + int(palette.size());
    QByteArray bytes(offBits + stride * height, '\0');
    auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char(v >> (8 * i));
    };
    auto put16 = [&](int at, std::uint16_t v) {
        bytes[at] = char(v);
        bytes[at + 1] = char(v >> 8);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, std::uint32_t(bytes.size()));
    put32(10, std::uint32_t(offBits));
    put32(14, 40);
    put32(18, std::uint32_t(width));
    put32(22, std::uint32_t(topDown ? -height : height));
    put16(26, 1);
    put16(28, std::uint16_t(bitCount));
    put32(30, compression);
    put32(38, 11811);
    put32(42, 11811);
    put32(46, std::uint32_t(palette.size() / 4));
    if (!palette.empty())
        std::memcpy(bytes.data() + 54, palette.data(), palette.size());
    for (int y = 0; y < height; ++y) {
        // Without topDown, row 0 of 20 lands in file row 19.
        const int fileRow = topDown ? y : height - 1 - y;
        // The last row may be short and its rest stays zero, but it must begin within the data, as
        // the subtraction is unsigned.
        const std::size_t n = std::min<std::size_t>(
            std::size_t(stride), rowsTopFirst.size() - std::size_t(y) * std::size_t(stride));
        std::memcpy(bytes.data() + offBits + fileRow * stride,
            rowsTopFirst.data() + std::size_t(y) * std::size_t(stride), n);
    }
    return bytes;
}

std::string Utf8(const QString& path)
{
    // Returned by value, so Utf8(path).c_str() holds only until the end of the full expression.
    return path.toUtf8().toStdString();
}

} // namespace qm::test
