// Helpers of the page-image tests: owning pointers for library records, pixel oracles, test
// images, temporary folders and the outside tools (libtiff tools, ImageMagick).
#pragma once

#include "imaging/imagelib.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace qm::test {

struct ImageFree
{
    void operator()(TImage* pImage) const { ImgFree(pImage); }
};
struct ImageListFree
{
    void operator()(TImageList* pList) const { ImgListFree(pList); }
};
using ImagePtr = std::unique_ptr<TImage, ImageFree>;
using ImageListPtr = std::unique_ptr<TImageList, ImageListFree>;

// A new image of the type with every pixel byte cleared.
ImagePtr MakeImage(int type, int width, int height);
// A 1-bit image with pseudo-random bits (about density of them set).
ImagePtr RandomBilevel(int width, int height, unsigned seed, double density = 0.5);
// A grey image with pseudo-random bytes.
ImagePtr RandomGrey(int width, int height, unsigned seed);

int GetBit(const TImage* pImage, int x, int y);
void SetBit(TImage* pImage, int x, int y, int value);
// Same size, type and pixels (the padding of rows is not compared).
bool SamePixels(const TImage* pA, const TImage* pB);

// The outside program, or an empty text when it is not installed.
QString FindTool(const QString& name);
// Runs a program; its exit code, or -1 when it did not run. Standard output goes to pOutput.
int RunTool(const QString& program, const QStringList& arguments, QByteArray* pOutput = nullptr);

QByteArray ReadWholeFile(const QString& path);
bool WriteWholeFile(const QString& path, const QByteArray& bytes);

// Writes a 1-bit BMP by hand: rows bottom row first unless topDown.
QByteArray MakeBmp(int width, int height, int bitCount, const std::vector<std::uint8_t>& palette,
    const std::vector<std::uint8_t>& rowsTopFirst, bool topDown = false, std::uint32_t compression = 0);

std::string Utf8(const QString& path);

} // namespace qm::test
