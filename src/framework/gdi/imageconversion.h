// Turns a Qt image (a scanned page) into a page-image record: a bottom-up device-independent
// bitmap with rows padded to 4 bytes. In the record the lighter of the first two palette colours
// of a 1-bit image is pixel value 0 and the darker one 1 (white 0, black 1); 24-bit rows are
// blue, green, red.
#pragma once

#include "imaging/imagelib.h"

class QImage;

namespace qm {

// A new record (free it with ImgFree), or null when the image cannot be converted. The given
// image ends up mirrored vertically.
TImage* TImageFromQImage(QImage& image);
// Fills an empty record: 0, or -1 for a null image, a record that is not empty or an image of a
// depth the record cannot hold.
int CopyQImageToImage(QImage& image, TImage* pImage);
// The record's pixels as a Qt image carrying its resolution: 1-bit pages black on white, 8-bit
// ones through their palette, 24- and 32-bit ones in colour. A null image for a record without
// pixels or of another depth.
QImage QImageFromImage(const TImage* pImage);

} // namespace qm
