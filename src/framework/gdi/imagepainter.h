// Painting into a pixel buffer.
#pragma once

class QPainter;

namespace qm {

// A painter, already begun, on a 32-bit premultiplied ARGB image over the caller's buffer of
// nWidth * nHeight pixels (4 bytes each, rows without padding); null for a null buffer or an
// empty size. EndImagePainter ends it and frees it; the buffer stays the caller's.
QPainter* BeginImagePainter(void* pBits, int nWidth, int nHeight);
void EndImagePainter(QPainter* pPainter);

} // namespace qm
