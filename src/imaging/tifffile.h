// TIFF page files, one page per directory, read and written through libtiff; and the library's
// public load and save entry points, which also serve BMP files.
#pragma once

#include "imaging/imagelib.h"

#include <cstdint>
#include <functional>
#include <memory>

typedef struct tiff TIFF;

namespace qm {

class CImgStream;

// ---- Public entry points (paths are UTF-8) ----

// Every page of a TIFF file reduced to 1 bit; with bAsk set the threshold hook is asked once per
// grey page.
TImageList* ImgLoadTiffBilevel(const char* lpszPath, int bAsk);
// Every page as stored. A BMP file gives one page and kind 1024; a TIFF file's kind is the
// Compression of its first directory. The kind is untouched when the file cannot be read.
TImageList* ImgLoadFile(const char* lpszPath, int* pKind);
TImageList* ImgLoadFileBilevel(const char* lpszPath, int bAsk, int* pKind);
// What opening a file's pages would take, from its headers alone (no page is decoded).
struct TImgFileMeasure
{
    enum EStatus : int {
        kReadable, // every measured page is of a kind the library reads
        kNotImage, // neither a BMP nor a TIFF file, or not a regular file
        kDamaged, // a TIFF file whose directory chain cannot be followed
        kUnsupported, // a page of a size, bit depth, sample count or layout the library does not read
        kCompressedBmp,
    };
    int nStatus = kNotImage;
    int nPages = 0; // every page of the file
    // The pixel bytes of the first nMaxPages pages as the library holds them once decoded.
    std::int64_t nPixelBytes = 0;
    std::int64_t nLargestPageBytes = 0; // may pass kImgMaxPixelBytes, which no page is decoded past
};
TImgFileMeasure ImgMeasureFile(const char* lpszPath, int nMaxPages);

// Called after each decoded page with the pages done and the pages to read; false stops the load.
using TImgPageProgress = std::function<bool(int nDone, int nTotal)>;
// Every page as stored, but at most nMaxPages of them, reporting each page; null when the file
// cannot be read or the progress stopped it.
TImageList* ImgLoadFilePages(
    const char* lpszPath, int* pKind, int nMaxPages, const TImgPageProgress& progress = TImgPageProgress());

// Kind 40 writes an uncompressed TIFF, any other kind a CCITT Group 4 TIFF.
int ImgSaveImage(const char* lpszPath, const TImage* pImage, int nKind);
// Kinds 1/40 none, 4/262184 Group 4, 5/524328 LZW, 32773/65576 PackBits, 1024 BMP (first page
// only); -4 for any other kind. A file whose pages cannot all be written is not replaced.
int ImgSavePages(const char* lpszPath, const TImageList* pList, int nKind);
int ImgSavePageArray(const char* lpszPath, TImage* const* ppImages, int nCount, int nKind);

// The question a grey page's threshold is put to: given the automatic threshold, the threshold
// to use. The default answers the automatic threshold without asking; the image editor installs
// its dialog. Null restores the default; returns the previous hook.
using TImgAskThreshold = int (*)(int nThreshold);
TImgAskThreshold ImgSetAskThreshold(TImgAskThreshold pHook);

// The Software name written into every saved page (at most 256 characters).
void SetSoftwareName(const char* lpszName);

// ---- Inner operations ----

struct TTiffFile
{
    TIFF* pTiff;
    int bWrite;
    std::unique_ptr<CImgStream> pStream;
    int bFailed; // a libtiff error was reported while writing
};

TTiffFile* OpenTiffRead(const char* lpszPath);
TTiffFile* OpenTiffReadStream(std::unique_ptr<CImgStream> pStream);
TTiffFile* OpenTiffWrite(const char* lpszPath);
// Closes the handle and frees the record. A file opened for writing replaces its target only
// when nothing failed; the result says whether that happened (0) or not (-1).
int CloseTiff(TTiffFile* pFile);
// Marks a file opened for writing as failed: closing it then leaves the target alone.
void AbandonTiff(TTiffFile* pFile);

// The current directory's page, whatever way round its tags store it: set bits black, grey levels
// from black, palette indices as the greys of their colours.
int ReadTiffImage(TTiffFile* pFile, TImage* pImage);
// 1 when the next directory was read, 0 after the last one, -1 for a damaged directory chain,
// -4 for a file opened for writing.
int NextTIFFImage(TTiffFile* pFile);
TImageList* ReadTiffPages(TTiffFile* pFile);
TImageList* ReadTiffPagesBilevel(TTiffFile* pFile, int bAsk);
// Whether the file opens as a TIFF file.
bool IsTiffFile(const char* lpszPath);
// The Compression of the current directory; false when it cannot be read.
bool GetTiffCompression(TTiffFile* pFile, int* pCompression);

int CompressTIFF(TTiffFile* pFile, const TImage* pImage, int nCompression);
int WriteTiffPage(TTiffFile* pFile, const TImage* pImage, int nCompression);
int SaveTiffImage(const char* lpszPath, const TImage* pImage, int nCompression);
int SaveTiffPages(const char* lpszPath, const TImageList* pList, int nCompression);

} // namespace qm
