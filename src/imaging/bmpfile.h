// Windows BMP page files: one uncompressed picture per file.
#pragma once

#include "imaging/imagelib.h"

namespace qm {

class CImgStream;

// A list of one image as stored, or null. *pKind becomes 1024 for a BMP file, 1025 for a
// compressed one (which is not loaded); it is left alone for files that are not BMP.
TImageList* LoadBmpPages(const char* lpszPath, int* pKind);
// The same, reduced to 1 bit: grey pictures at their automatic threshold, colour ones refused.
TImageList* LoadBmpPagesBilevel(const char* lpszPath, int* pKind);
TImage* LoadBmpImage(const char* lpszPath, int* pKind, int bBilevel);
TImage* LoadBmpImageFromStream(CImgStream& stream, int* pKind, int bBilevel);

// Writes the first image of the list as a BMP file: 0, or -2 on any failure (the file then
// keeps its old content).
int ImgSaveBmp(const char* lpszPath, const TImageList* pList);
int SaveBmpToStream(CImgStream& stream, const TImage* pImage);

} // namespace qm
