/*
 * Reads and writes TIFF files through libtiff and offers page-level load, measure and save calls
 * that also route bitmaps to the BMP functions. A TTiffFile ties together the libtiff handle, the
 * stream beneath it and a failure flag that the error handler raises, so errors libtiff only
 * reports still reach the result. Reading goes from opening to ReadTiffImage for the current
 * directory and on through NextTIFFImage; writing goes from OpenTiffWrite through CompressTIFF to
 * CloseTiff, which commits the file only if the flag is still clear. In memory, set bits are black
 * and grey levels rise from black, so pages are converted to that on reading. The software name
 * and the threshold hook are shared by the whole process and guarded by a mutex and an atomic.
 */
#include "imaging/tifffile.h"

#include "imaging/bmpfile.h"
#include "imaging/imagebudget.h"
#include "imaging/imageops.h"
#include "imaging/imagestream.h"
#include "settings/propertiesowner.h"

#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

namespace qm {

namespace {

constexpr double kTiffMaxDpi = 1000000.0;

// Guards g_tiffSoftwareName, which one thread may replace while another is writing a page header.
std::mutex g_tiffSoftwareMutex;
char g_tiffSoftwareName[257] = " TIFFCOMMENT ";

// The hook in place when no other is set: it accepts the proposed threshold unchanged.
int TiffDefaultAskThreshold(int nThreshold)
{
    return nThreshold;
}
// Never holds null, since ImgSetAskThreshold swaps null for the default, so TiffReduceToBilevel
// can call it unchecked.
std::atomic<TImgAskThreshold> g_tiffAskThreshold { &TiffDefaultAskThreshold };

// libtiff's client procedures over CImgStream.
tmsize_t TiffStreamRead(thandle_t h, void* p, tmsize_t n)
{
    // A negative count would turn into a huge std::size_t, so it is answered as zero bytes.
    return n < 0 ? 0 : tmsize_t(static_cast<CImgStream*>(h)->Read(p, std::size_t(n)));
}
tmsize_t TiffStreamWrite(thandle_t h, void* p, tmsize_t n)
{
    return n < 0 ? 0 : tmsize_t(static_cast<CImgStream*>(h)->Write(p, std::size_t(n)));
}
toff_t TiffStreamSeek(thandle_t h, toff_t offset, int whence)
{
    auto* pStream = static_cast<CImgStream*>(h);
    // libtiff passes offsets unsigned. For SEEK_SET a value above INT64_MAX would turn negative in
    // the cast below, so it is refused; for the other origins such a value is how a backward step
    // looks, and the cast restores its sign.
    if (offset > toff_t(INT64_MAX) && whence == SEEK_SET)
        return toff_t(-1);
    if (!pStream->Seek(std::int64_t(offset), whence))
        return toff_t(-1);
    return toff_t(pStream->Tell());
}
int TiffStreamClose(thandle_t)
{
    // The stream belongs to the TTiffFile and must outlive TIFFClose, because CloseTiff still
    // commits it afterwards; nothing is released here.
    return 0;
}
toff_t TiffStreamSize(thandle_t h)
{
    return toff_t(static_cast<CImgStream*>(h)->Size());
}
int TiffStreamMap(thandle_t, void**, toff_t*)
{
    // Zero tells libtiff that the file cannot be mapped, so it goes through TiffStreamRead
    // instead.
    return 0;
}
void TiffStreamUnmap(thandle_t, void*, toff_t) { }

int TiffErrorHandler(TIFF*, void* pUserData, const char* lpszModule, const char* lpszFormat, va_list args)
{
    // libtiff can report an error and still return success from the call that met it. The flag
    // keeps that error for ReadTiffImage, CompressTIFF and CloseTiff to check.
    if (auto* pFile = static_cast<TTiffFile*>(pUserData))
        pFile->bFailed = 1;
    ReportMessageV(lpszModule, 1, lpszFormat, args);
    // A nonzero return stops libtiff from passing the message on to its global handler as well.
    return 1;
}

// Warnings are reported at level 2 and leave bFailed alone, so a page that only draws warnings
// still loads.
int TiffWarningHandler(TIFF*, void*, const char* lpszModule, const char* lpszFormat, va_list args)
{
    ReportMessageV(lpszModule, 2, lpszFormat, args);
    return 1;
}

// Takes ownership of the stream and returns null if libtiff cannot open it. With bWrite set the
// stream must be a CImgFileWriter, because CloseTiff casts it to one without checking.
TTiffFile* TiffOpenStream(std::unique_ptr<CImgStream> pStream, const char* lpszMode, bool bWrite)
{
    // The record has to exist before the open call, since its address is the user data for the
    // handlers, which may already fire during opening.
    auto* pFile = new TTiffFile { nullptr, bWrite ? 1 : 0, std::move(pStream), 0 };
    TIFFOpenOptions* pOptions = TIFFOpenOptionsAlloc();
    if (pOptions) {
        TIFFOpenOptionsSetErrorHandlerExtR(pOptions, &TiffErrorHandler, pFile);
        TIFFOpenOptionsSetWarningHandlerExtR(pOptions, &TiffWarningHandler, pFile);
        // Caps any single allocation libtiff makes, so absurd sizes in a damaged file end in an
        // error rather than a huge request.
        TIFFOpenOptionsSetMaxSingleMemAlloc(pOptions, tmsize_t(kImgMaxPixelBytes));
        pFile->pTiff = TIFFClientOpenExt("image", lpszMode, pFile->pStream.get(), &TiffStreamRead,
            &TiffStreamWrite, &TiffStreamSeek, &TiffStreamClose, &TiffStreamSize, &TiffStreamMap,
            &TiffStreamUnmap, pOptions);
        TIFFOpenOptionsFree(pOptions);
    }
    if (!pFile->pTiff) {
        // Deleting the record releases the stream with it.
        delete pFile;
        return nullptr;
    }
    pFile->bFailed = 0; // complaints about a file that did open are the directory's business
    return pFile;
}

// Reads the rows of the current directory into the image, by scanlines.
int LoadTiff(TTiffFile* pFile, TImage* pImage, int orientation, int samples, int planar)
{
    TIFF* pTiff = pFile->pTiff;
    const int height = ImgGetHeight(pImage);
    const int width = ImgGetWidth(pImage);
    const int bitCount = ImgGetBitCount(pImage);
    // Bytes of pixels in a row, without stride padding: a 1-bit row 10 pixels wide takes (10 + 7)
    // / 8 = 2 bytes, a 24-bit one 30.
    const std::int64_t rowBytes = bitCount == 1 ? (width + 7) / 8 : std::int64_t(width) * (bitCount / 8);
    const std::int64_t scanline = TIFFScanlineSize64(pTiff);
    // With separate planes libtiff's scanline holds one sample per pixel, so an 8-bit plane row is
    // width bytes whatever the sample count. Comparing sizes first ensures that the copies below
    // stay inside both the buffer and the image row.
    const std::int64_t expected
        = planar == PLANARCONFIG_SEPARATE ? (bitCount == 1 ? rowBytes : width) : rowBytes;
    if (scanline != expected)
        return IMG_UNSUPPORTED; // subsampled or otherwise packed samples
    std::vector<BYTE> buffer(std::size_t(scanline) + 1);
    // Maps a row of the file to its row in the image. A bottom-left page is flipped: with height
    // 100, file row 0 lands in image row 99.
    auto targetRow = [&](int fileRow) {
        return ImgGetRow(pImage, orientation == ORIENTATION_BOTLEFT ? height - 1 - fileRow : fileRow);
    };

    if (planar != PLANARCONFIG_SEPARATE) {
        // Other orientations are reported but still loaded in stored order, without turning the
        // page.
        if (orientation != ORIENTATION_TOPLEFT && orientation != ORIENTATION_BOTLEFT)
            ReportMessage("LoadTiff", 2, "Orientation non geree: %d", orientation);
        for (int row = 0; row < height; ++row) {
            if (TIFFReadScanline(pTiff, buffer.data(), std::uint32_t(row), 0) < 0)
                return IMG_ERROR;
            std::memcpy(targetRow(row), buffer.data(), std::size_t(rowBytes));
        }
        return IMG_OK;
    }
    // Planes are stored one after another, so each pass fills one sample of every pixel. With 3
    // samples, plane s = 1 and column k = 2 go to byte 1 + 3 * 2 = 7, the second sample of the
    // third pixel.
    for (int s = 0; s < samples; ++s) {
        for (int row = 0; row < height; ++row) {
            if (TIFFReadScanline(pTiff, buffer.data(), std::uint32_t(row), std::uint16_t(s)) < 0)
                return IMG_ERROR;
            BYTE* pRow = targetRow(row);
            for (std::int64_t k = 0; k < scanline; ++k) {
                const std::int64_t at = s + samples * k;
                if (at < rowBytes)
                    pRow[at] = buffer[std::size_t(k)];
            }
        }
    }
    return IMG_OK;
}

// Whether every strip of the current directory lies inside the file: a truncated file is damaged
// even where a codec would fill the missing rows.
bool TiffStripsInsideFile(TTiffFile* pFile)
{
    TIFF* pTiff = pFile->pTiff;
    const std::uint64_t size = std::uint64_t(pFile->pStream->Size());
    const std::uint32_t strips = TIFFNumberOfStrips(pTiff);
    if (strips == 0)
        return false;
    // A strip whose place cannot be read, or which has no bytes, fails the page. The length is
    // compared with size - offset rather than adding the two, as the sum could wrap: with size
    // 1000 and offset 900, a count of 101 exceeds the 100 bytes left.
    for (std::uint32_t strip = 0; strip < strips; ++strip) {
        int error = 0;
        const std::uint64_t offset = TIFFGetStrileOffsetWithErr(pTiff, strip, &error);
        const std::uint64_t count = error ? 0 : TIFFGetStrileByteCountWithErr(pTiff, strip, &error);
        if (error || count == 0 || offset > size || count > size - offset)
            return false;
    }
    return true;
}

// Whether the current directory's entries and the values they point to lie inside the file:
// libtiff passes over a missing value of a tag it can do without, but such a file is damaged.
bool TiffDirectoryInsideFile(TTiffFile* pFile)
{
    TIFF* pTiff = pFile->pTiff;
    CImgStream& stream = *pFile->pStream;
    const std::uint64_t size = std::uint64_t(stream.Size());
    const bool big = TIFFIsBigTIFF(pTiff);
    const bool swapped = TIFFIsByteSwapped(pTiff);
    // Assembles an unsigned number from raw file bytes, least significant first, or last byte
    // first when the file is swapped: bytes 01 02 give 513 unswapped and 258 swapped.
    auto value = [swapped](const BYTE* p, int bytes) {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= std::uint64_t(p[swapped ? bytes - 1 - i : i]) << (8 * i);
        return v;
    };
    const std::uint64_t directory = TIFFCurrentDirOffset(pTiff);
    // Classic TIFF has a 2-byte entry count and 12-byte entries, BigTIFF an 8-byte count and
    // 20-byte entries. The widths and offsets below switch on the same flag.
    const int countBytes = big ? 8 : 2;
    const int entryBytes = big ? 20 : 12;
    BYTE countField[8];
    if (directory >= size || !stream.ReadAt(std::int64_t(directory), countField, std::size_t(countBytes)))
        return false;
    const std::uint64_t count = value(countField, countBytes);
    // Bounds the count by the bytes left in the file before it decides the size of the allocation
    // below.
    if (count > (size - directory) / std::uint64_t(entryBytes))
        return false;
    std::vector<BYTE> entries(std::size_t(count) * std::size_t(entryBytes));
    if (!stream.ReadAt(std::int64_t(directory) + countBytes, entries.data(), entries.size()))
        return false;
    for (std::uint64_t i = 0; i < count; ++i) {
        const BYTE* pEntry = entries.data() + i * std::uint64_t(entryBytes);
        // Bytes per value, indexed by the entry's type code; a zero marks a code that is skipped.
        static constexpr int kTypeSize[19] = { 0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8 };
        const std::uint64_t type = value(pEntry + 2, 2);
        if (type >= 19 || kTypeSize[type] == 0)
            continue; // libtiff skips entries of unknown types
        const std::uint64_t values = value(pEntry + 4, big ? 8 : 4);
        // Each value takes at least one byte, so there cannot be more values than file bytes. This
        // also bounds the multiplication that follows.
        if (values > size)
            return false;
        const std::uint64_t bytes = values * std::uint64_t(kTypeSize[type]);
        // In a classic file, two 2-byte values take 4 bytes and sit in the entry, while a single
        // 8-byte value does not fit, so the field at byte 8 is then an offset to follow.
        if (bytes <= std::uint64_t(big ? 8 : 4))
            continue; // held in the entry itself
        const std::uint64_t offset = value(pEntry + (big ? 12 : 8), big ? 8 : 4);
        if (offset > size || bytes > size - offset)
            return false;
    }
    const std::uint64_t next
        = std::uint64_t(directory) + std::uint64_t(countBytes) + count * std::uint64_t(entryBytes);
    // The directory ends with the offset of the next one, which must be inside the file too. A
    // classic directory at 8 with 10 entries reaches 8 + 2 + 120 = 130, so the file needs at least
    // 134 bytes.
    return next + std::uint64_t(big ? 8 : 4) <= size;
}

int TiffToDpi(double value)
{
    // Written as a negated comparison so that NaN is caught along with zero and negative values.
    if (!(value > 0))
        return 0;
    // The cap comes before the conversion, because converting a double too large for int is
    // undefined. Fractions are dropped, so 0.5 becomes 0, which ReadTiffImage replaces with its
    // default.
    return int(std::min(value, kTiffMaxDpi));
}

// Reduces a page to 1 bit in place; false for a type that cannot be.
bool TiffReduceToBilevel(TImage* pImage, int bAsk)
{
    const int type = ImgGetType(pImage);
    if (type == IMG_TYPE_BILEVEL)
        return true;
    // Colour pages go through grey first, as the threshold is computed on grey levels.
    if (type == IMG_TYPE_RGB24 || type == IMG_TYPE_RGB32 || type == IMG_TYPE_16BIT) {
        if (ImgToGray(pImage) != IMG_OK)
            return false;
    } else if (type != IMG_TYPE_GRAY) {
        return false;
    }
    int threshold = ImgAutoThreshold(pImage);
    // The hook receives the automatic threshold as a proposal, and whatever it returns is used.
    if (bAsk)
        threshold = g_tiffAskThreshold.load()(threshold);
    return ImgToBilevel(pImage, threshold) == IMG_OK;
}

// Reads from the current directory onwards and returns either the complete list or null: a bad
// page, a refused reduction or a cancelled progress call discards the pages already read. The
// caller owns the list and still has to close the file. The limit is checked after a page is
// added, so at least one page is read even with nMaxPages at 0.
TImageList* TiffReadAllPages(TTiffFile* pFile, bool bBilevel, int bAsk, int nMaxPages = INT32_MAX,
    const TImgPageProgress& progress = TImgPageProgress(), int nTotal = 0)
{
    if (!pFile || pFile->bWrite)
        return nullptr;
    TImageList* pList = ImgListNew();
    if (!pList)
        return nullptr;
    for (;;) {
        // Starts zeroed because the failure path frees it even if ReadTiffImage gave up before
        // creating any pixels.
        TImage page {};
        bool ok = ReadTiffImage(pFile, &page) == IMG_OK;
        if (ok && bBilevel)
            ok = TiffReduceToBilevel(&page, bAsk);
        // Once AddImage succeeds the list owns the pixels, so the page is freed here only when it
        // did not get that far.
        if (!ok || AddImage(pList, &page) != IMG_OK) {
            ImgFreeBlock(&page);
            ImgListFree(pList);
            return nullptr;
        }
        // Called after each page with the number loaded so far; returning false cancels the whole
        // load.
        if (progress && !progress(ImgListCount(pList), nTotal)) {
            ImgListFree(pList);
            return nullptr;
        }
        if (ImgListCount(pList) >= nMaxPages)
            return pList;
        const int next = NextTIFFImage(pFile);
        if (next == 0)
            return pList;
        if (next < 0) {
            ImgListFree(pList);
            return nullptr;
        }
    }
}

TImageList* TiffLoadPath(const char* lpszPath, int* pKind, bool bBilevel, int bAsk)
{
    TTiffFile* pFile = OpenTiffRead(lpszPath);
    if (!pFile)
        return nullptr;
    int compression = 0;
    // Taken from the first directory, before reading moves on, so it is set even if a page then
    // fails to load. Later pages may use another compression.
    if (pKind && GetTiffCompression(pFile, &compression))
        *pKind = compression;
    TImageList* pList = TiffReadAllPages(pFile, bBilevel, bAsk);
    CloseTiff(pFile);
    return pList;
}

// The pixel bytes the current directory's page takes once decoded as ReadTiffImage decodes it;
// -1 for a page it refuses.
std::int64_t TiffMeasurePage(TIFF* pTiff)
{
    std::uint32_t length = 0;
    std::uint32_t width = 0;
    if (!TIFFGetField(pTiff, TIFFTAG_IMAGELENGTH, &length) || !TIFFGetField(pTiff, TIFFTAG_IMAGEWIDTH, &width)
        || length == 0 || width == 0 || length > std::uint32_t(kImgMaxDimension)
        || width > std::uint32_t(kImgMaxDimension) || TIFFIsTiled(pTiff))
        return -1;
    std::uint16_t bits = 1;
    if (TIFFGetField(pTiff, TIFFTAG_BITSPERSAMPLE, &bits) && bits != 1 && bits != 8)
        return -1;
    std::uint16_t samples = 1;
    TIFFGetFieldDefaulted(pTiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (samples == 0 || samples > 4 || (bits == 1 && samples != 1))
        return -1;
    // The depth is that of the decoded page: three 8-bit samples count as 24 bits per pixel,
    // whether or not the file stores them in separate planes.
    const std::int64_t stride = ImgStrideFor(width, bits == 1 ? 1 : 8 * samples);
    return stride < 0 ? -1 : stride * length;
}

// Walks the whole directory chain without decoding pixels. Pages past nMaxPages are still counted
// in nPages but add no bytes. If the file does not open, the measure is returned with its initial
// values.
TImgFileMeasure TiffMeasure(const char* lpszPath, int nMaxPages)
{
    TImgFileMeasure measure;
    TTiffFile* pFile = OpenTiffRead(lpszPath);
    if (!pFile)
        return measure;
    measure.nStatus = TImgFileMeasure::kReadable;
    for (;;) {
        if (measure.nPages < nMaxPages) {
            const std::int64_t bytes = TiffMeasurePage(pFile->pTiff);
            // An unsupported page adds no bytes, and later good pages do not restore the status;
            // only a damaged chain replaces it.
            if (bytes < 0)
                measure.nStatus = TImgFileMeasure::kUnsupported;
            else
                measure.nPixelBytes += bytes;
            measure.nLargestPageBytes = std::max(measure.nLargestPageBytes, bytes);
        }
        ++measure.nPages;
        const int next = NextTIFFImage(pFile);
        if (next == 0)
            break;
        if (next < 0) {
            measure.nStatus = TImgFileMeasure::kDamaged;
            break;
        }
    }
    CloseTiff(pFile);
    return measure;
}

// A page of palette indices in the colours its colour map gives them: a 1-bit page gets its set
// bits on the darker of its two colours, an 8-bit page the grey of each index's colour.
bool TiffApplyColormap(TIFF* pTiff, TImage* pImage)
{
    std::uint16_t* pRed = nullptr;
    std::uint16_t* pGreen = nullptr;
    std::uint16_t* pBlue = nullptr;
    if (!TIFFGetField(pTiff, TIFFTAG_COLORMAP, &pRed, &pGreen, &pBlue) || !pRed || !pGreen || !pBlue)
        return false;
    // Colour map entries are 16 bits wide, so each is cut to its high byte before averaging: full
    // red alone gives (255 + 0 + 0) / 3 = 85.
    auto grey
        = [&](int index) { return ((pRed[index] >> 8) + (pGreen[index] >> 8) + (pBlue[index] >> 8)) / 3; };
    const int type = ImgGetType(pImage);
    if (type == IMG_TYPE_BILEVEL) {
        // The image must have its set bits on the darker colour. If index 0 is the darker one, the
        // bits are inverted; with equal greys they stay as they are.
        if (grey(0) < grey(1))
            Invert(pImage);
        return true;
    }
    if (type != IMG_TYPE_GRAY)
        return false;
    // An 8-bit page has a map of 256 entries, so every index can be turned into its grey once and
    // each pixel then needs only a lookup. The type test above keeps shorter maps out of this
    // loop.
    BYTE levels[256];
    for (int i = 0; i < 256; ++i)
        levels[i] = BYTE(grey(i));
    const int width = ImgGetWidth(pImage);
    for (int y = 0; y < ImgGetHeight(pImage); ++y) {
        BYTE* pRow = ImgGetRow(pImage, y);
        for (int x = 0; x < width; ++x)
            pRow[x] = levels[pRow[x]];
    }
    return true;
}

// Stamps the page with local time in the fixed form TIFF prescribes, 19 characters with colons in
// the date. tm_year counts from 1900 and tm_mon from 0, hence the additions.
void TiffSetDateTime(TIFF* pTiff)
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[80];
    std::snprintf(text, sizeof(text), "%04d:%02d:%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
        local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    TIFFSetField(pTiff, TIFFTAG_DATETIME, text);
}

} // namespace

// Returns the previous hook so that the caller can put it back; null restores the default.
TImgAskThreshold ImgSetAskThreshold(TImgAskThreshold pHook)
{
    return g_tiffAskThreshold.exchange(pHook ? pHook : &TiffDefaultAskThreshold);
}

void SetSoftwareName(const char* lpszName)
{
    std::lock_guard<std::mutex> lock(g_tiffSoftwareMutex);
    // Keeps at most 256 characters. strncpy writes no terminator when the name fills them, so the
    // last byte of the 257 is set separately.
    std::strncpy(g_tiffSoftwareName, lpszName ? lpszName : "", 256);
    g_tiffSoftwareName[256] = 0;
}

TTiffFile* OpenTiffRead(const char* lpszPath)
{
    auto pReader = std::make_unique<CImgFileReader>();
    if (!pReader->Open(lpszPath))
        return nullptr;
    return TiffOpenStream(std::move(pReader), "r", false);
}

TTiffFile* OpenTiffReadStream(std::unique_ptr<CImgStream> pStream)
{
    return pStream ? TiffOpenStream(std::move(pStream), "r", false) : nullptr;
}

TTiffFile* OpenTiffWrite(const char* lpszPath)
{
    auto pWriter = std::make_unique<CImgFileWriter>();
    if (!pWriter->Open(lpszPath))
        return nullptr;
    return TiffOpenStream(std::move(pWriter), "w", true);
}

// Marks the file as failed, so that CloseTiff skips the commit and returns IMG_ERROR. The file
// still has to be closed.
void AbandonTiff(TTiffFile* pFile)
{
    if (pFile)
        pFile->bFailed = 1;
}

// Frees the record in every case but null, so the pointer must not be used afterwards. Files
// opened for reading return IMG_OK.
int CloseTiff(TTiffFile* pFile)
{
    if (!pFile)
        return IMG_ERROR;
    // Must come before the flag is tested and before the commit: the last directory may be written
    // only here, and an error in doing so raises bFailed.
    TIFFClose(pFile->pTiff); // writes what is pending; errors arrive through the handler
    int result = IMG_OK;
    if (pFile->bWrite) {
        auto* pWriter = static_cast<CImgFileWriter*>(pFile->pStream.get());
        if (pFile->bFailed || !pWriter->Commit())
            result = IMG_ERROR;
    }
    delete pFile;
    return result;
}

// True when libtiff can open the file, which includes reading its first directory; the pixels are
// not examined.
bool IsTiffFile(const char* lpszPath)
{
    TTiffFile* pFile = OpenTiffRead(lpszPath);
    const bool opened = pFile != nullptr;
    CloseTiff(pFile);
    return opened;
}

bool GetTiffCompression(TTiffFile* pFile, int* pCompression)
{
    std::uint16_t compression = 0;
    if (!pFile || !TIFFGetField(pFile->pTiff, TIFFTAG_COMPRESSION, &compression))
        return false;
    *pCompression = compression;
    return true;
}

// Decodes the current directory into a newly created image without moving to another page. On
// IMG_OK the caller owns the pixels; if loading fails after creation they are freed here.
int ReadTiffImage(TTiffFile* pFile, TImage* pImage)
{
    if (!pFile || pFile->bWrite || !pImage)
        return IMG_ERROR;
    TIFF* pTiff = pFile->pTiff;
    std::uint32_t length = 0;
    std::uint32_t width = 0;
    if (!TIFFGetField(pTiff, TIFFTAG_IMAGELENGTH, &length)
        || !TIFFGetField(pTiff, TIFFTAG_IMAGEWIDTH, &width))
        return IMG_UNSUPPORTED;
    if (length == 0 || width == 0 || length > std::uint32_t(kImgMaxDimension)
        || width > std::uint32_t(kImgMaxDimension))
        return IMG_UNSUPPORTED;
    if (TIFFIsTiled(pTiff))
        return IMG_UNSUPPORTED;
    std::uint16_t photometric = 0;
    const bool bPhotometric = TIFFGetField(pTiff, TIFFTAG_PHOTOMETRIC, &photometric);
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetField(pTiff, TIFFTAG_PLANARCONFIG, &planar);
    std::uint16_t bits = 1;
    if (TIFFGetField(pTiff, TIFFTAG_BITSPERSAMPLE, &bits) && bits != 1 && bits != 8)
        return IMG_UNSUPPORTED;
    std::uint16_t samples = 1;
    TIFFGetFieldDefaulted(pTiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (samples == 0 || samples > 4)
        return IMG_UNSUPPORTED;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(pTiff, TIFFTAG_ORIENTATION, &orientation);

    float xResolution = 0;
    float yResolution = 0;
    TIFFGetField(pTiff, TIFFTAG_XRESOLUTION, &xResolution);
    TIFFGetField(pTiff, TIFFTAG_YRESOLUTION, &yResolution);
    std::uint16_t unit = 0;
    if (TIFFGetField(pTiff, TIFFTAG_RESOLUTIONUNIT, &unit)) {
        // Without a unit the two numbers give only a ratio, so a vertical value of width / 4 is
        // assumed and the horizontal one is scaled from it. A width of 1700 with resolutions 1 and
        // 2 gives 425 vertically and 212.5, cut to 212, horizontally.
        if (unit == RESUNIT_NONE) {
            const float vertical = float(width / 4);
            xResolution = yResolution > 0 ? vertical * xResolution / yResolution : vertical;
            yResolution = vertical;
        } else if (unit == RESUNIT_CENTIMETER) {
            xResolution = xResolution * 2.54f;
            yResolution = yResolution * 2.54f;
        }
    }
    int dpiX = TiffToDpi(xResolution);
    int dpiY = TiffToDpi(yResolution);
    // A missing or unusable resolution becomes 200, each axis on its own.
    if (dpiX == 0)
        dpiX = 200;
    if (dpiY == 0)
        dpiY = 200;

    int type;
    if (bits == 1) {
        if (samples != 1)
            return IMG_UNSUPPORTED;
        type = IMG_TYPE_BILEVEL;
    } else {
        // Indexed by samples per pixel, which was limited to 1 to 4 above, so the -1 at index 0 is
        // never picked.
        static constexpr int kTypeBySamples[5]
            = { -1, IMG_TYPE_GRAY, IMG_TYPE_16BIT, IMG_TYPE_RGB24, IMG_TYPE_RGB32 };
        type = kTypeBySamples[samples];
    }
    // ImgCreate takes the height before the width.
    const int created = ImgCreate(pImage, int(length), int(width), type);
    if (created != IMG_OK)
        return created;
    ImgSetDpiX(pImage, dpiX);
    ImgSetDpiY(pImage, dpiY);
    // Clears errors left from earlier pages or from reading the directory, so that the test after
    // LoadTiff sees only what this page's checks and decoding raise.
    pFile->bFailed = 0;
    const bool inside = TiffDirectoryInsideFile(pFile) && TiffStripsInsideFile(pFile);
    int result = inside ? LoadTiff(pFile, pImage, orientation, samples, planar) : IMG_ERROR;
    if (result == IMG_OK && pFile->bFailed)
        result = IMG_ERROR; // the codec met damaged data
    if (result != IMG_OK) {
        ImgFreeBlock(pImage);
        return result;
    }
    // Set bits are black and grey levels run from black: pages stored the other way round turn.
    // Without the tag a page reads as this library writes it.
    if (bPhotometric && photometric == PHOTOMETRIC_PALETTE && !TiffApplyColormap(pTiff, pImage)) {
        ImgFreeBlock(pImage);
        return IMG_UNSUPPORTED;
    }
    if (bPhotometric && type == IMG_TYPE_BILEVEL && photometric == PHOTOMETRIC_MINISBLACK)
        Invert(pImage);
    if (bPhotometric && type == IMG_TYPE_GRAY && photometric == PHOTOMETRIC_MINISWHITE)
        Invert(pImage);
    return IMG_OK;
}

// Returns 1 after moving to the next page, 0 when the current page is the last, and -1 when
// another is announced but cannot be read. Callers must tell 0 from negative values, as only 0 is
// a normal end.
int NextTIFFImage(TTiffFile* pFile)
{
    if (!pFile)
        return IMG_ERROR;
    if (pFile->bWrite) {
        ReportMessage("NextTIFFImage", 1, "fichier TIFF pas en lecture");
        return IMG_UNSUPPORTED;
    }
    if (TIFFLastDirectory(pFile->pTiff))
        return 0;
    return TIFFReadDirectory(pFile->pTiff) ? 1 : -1;
}

TImageList* ReadTiffPages(TTiffFile* pFile)
{
    return TiffReadAllPages(pFile, false, 0);
}
TImageList* ReadTiffPagesBilevel(TTiffFile* pFile, int bAsk)
{
    return TiffReadAllPages(pFile, true, bAsk);
}

// Sets the tags and writes the rows of one page but does not finish its directory: WriteTiffPage
// does that explicitly, while SaveTiffImage leaves it to the TIFFClose in CloseTiff. Only bilevel
// and grey images are accepted.
int CompressTIFF(TTiffFile* pFile, const TImage* pImage, int nCompression)
{
    if (!pFile || !pFile->bWrite || !ImgGetHeader(pImage))
        return IMG_ERROR;
    TIFF* pTiff = pFile->pTiff;
    const int width = ImgGetWidth(pImage);
    const int height = ImgGetHeight(pImage);
    bool ok = TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(width))
        && TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, std::uint32_t(height))
        && TIFFSetField(pTiff, TIFFTAG_COMPRESSION, std::uint16_t(nCompression))
        && TIFFSetField(pTiff, TIFFTAG_PLANARCONFIG, std::uint16_t(PLANARCONFIG_CONTIG))
        && TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(1));
    const int type = ImgGetType(pImage);
    if (type != IMG_TYPE_BILEVEL && type != IMG_TYPE_GRAY) {
        ReportMessage("CompressTIFF", 1, "Ne gere pas ce type d'image");
        AbandonTiff(pFile);
        return IMG_UNSUPPORTED;
    }
    const bool bilevel = type == IMG_TYPE_BILEVEL;
    // A 1-bit page is tagged with zero as white and a grey page with zero as black. This matches
    // the layout in memory, so no pixels change here and ReadTiffImage has nothing to invert when
    // it reads the page back.
    ok = ok && TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(bilevel ? 1 : 8))
        && TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC,
            std::uint16_t(bilevel ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK))
        && TIFFSetField(pTiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(height));
    TiffSetDateTime(pTiff);
    {
        // The lock is held across the call because libtiff copies the string during it; afterwards
        // the buffer may change.
        std::lock_guard<std::mutex> lock(g_tiffSoftwareMutex);
        TIFFSetField(pTiff, TIFFTAG_SOFTWARE, g_tiffSoftwareName);
    }
    const int dpiX = ImgGetDpiX(pImage);
    const int dpiY = ImgGetDpiY(pImage);
    // Resolutions are written only as a pair. No unit tag is set, and ReadTiffImage takes numbers
    // without that tag as dots per inch, so they come back unchanged.
    if (dpiX != 0 && dpiY != 0) {
        TIFFSetField(pTiff, TIFFTAG_XRESOLUTION, float(dpiX));
        TIFFSetField(pTiff, TIFFTAG_YRESOLUTION, float(dpiY));
    }
    // The codec may change the row it is given, so each row goes through a scratch copy.
    const std::size_t rowBytes = bilevel ? std::size_t(width + 7) / 8 : std::size_t(width);
    std::vector<BYTE> row(std::size_t(pImage->nStride));
    for (int y = 0; ok && y < height; ++y) {
        std::memcpy(row.data(), ImgGetRow(pImage, y), rowBytes);
        ok = TIFFWriteScanline(pTiff, row.data(), std::uint32_t(y), 0) >= 0;
    }
    if (!ok || pFile->bFailed) {
        AbandonTiff(pFile);
        return IMG_ERROR;
    }
    return IMG_OK;
}

int WriteTiffPage(TTiffFile* pFile, const TImage* pImage, int nCompression)
{
    const int result = CompressTIFF(pFile, pImage, nCompression);
    if (result != IMG_OK)
        return result;
    // Finishing the directory lets the next CompressTIFF start a new page in the same file. A
    // failure here spoils the whole file, not just this page.
    if (!TIFFWriteDirectory(pFile->pTiff) || pFile->bFailed) {
        AbandonTiff(pFile);
        return IMG_ERROR;
    }
    return IMG_OK;
}

int SaveTiffImage(const char* lpszPath, const TImage* pImage, int nCompression)
{
    TTiffFile* pFile = OpenTiffWrite(lpszPath);
    if (!pFile)
        return IMG_CANNOT_WRITE;
    const int result = CompressTIFF(pFile, pImage, nCompression);
    // Runs whatever CompressTIFF returned, as it also frees the file. Its own status counts only
    // if compression succeeded, so the first error is the one reported.
    const int closed = CloseTiff(pFile);
    return result != IMG_OK ? result : closed;
}

int SaveTiffPages(const char* lpszPath, const TImageList* pList, int nCompression)
{
    // Checked before opening, so an empty list never touches the target path.
    if (ImgListCount(pList) == 0)
        return IMG_UNSUPPORTED;
    TTiffFile* pFile = OpenTiffWrite(lpszPath);
    if (!pFile)
        return nCompression == COMPRESSION_CCITTFAX4 ? IMG_ERROR : IMG_CANNOT_WRITE;
    int result = IMG_OK;
    // Stops at the first page that fails; the file is still closed below.
    for (int i = 0; i < ImgListCount(pList) && result == IMG_OK; ++i)
        result = WriteTiffPage(pFile, ImgListGet(pList, i), nCompression);
    const int closed = CloseTiff(pFile);
    return result != IMG_OK ? result : closed;
}

TImageList* ImgLoadTiffBilevel(const char* lpszPath, int bAsk)
{
    return TiffLoadPath(lpszPath, nullptr, true, bAsk);
}

TImageList* ImgLoadFile(const char* lpszPath, int* pKind)
{
    // A file the BMP loader does not take is tried as TIFF. For a TIFF, *pKind receives the
    // compression number from the file, which ImgSavePages accepts among its kinds.
    if (TImageList* pList = LoadBmpPages(lpszPath, pKind))
        return pList;
    return TiffLoadPath(lpszPath, pKind, false, 0);
}

TImgFileMeasure ImgMeasureFile(const char* lpszPath, int nMaxPages)
{
    TImgFileMeasure measure;
    CImgFileReader reader;
    if (!reader.Open(lpszPath))
        return measure;
    BYTE header[34] = {};
    // A file shorter than 34 bytes fails the size test and is passed on to the TIFF measure.
    if (reader.Read(header, sizeof header) == sizeof header && header[0] == 'B' && header[1] == 'M') {
        // An uncompressed bitmap holds its rows: decoded, it takes about what the file takes.
        const bool bCompressed = (header[30] | header[31] | header[32] | header[33]) != 0;
        measure.nStatus = bCompressed ? TImgFileMeasure::kCompressedBmp : TImgFileMeasure::kReadable;
        measure.nPages = 1;
        measure.nPixelBytes = measure.nLargestPageBytes = reader.Size();
        return measure;
    }
    return TiffMeasure(lpszPath, nMaxPages);
}

std::int64_t ImgMemoryBudgetBytes()
{
    std::int64_t nBudgetMb = kImageMemoryBudgetDefaultMb;
    // The default stands when there are no settings or the value is zero or negative.
    if (const IPropertiesOwner* pSettings = GetSettingsApp())
        if (pSettings->GetHiddenInt(kImageMemoryBudgetSetting) > 0)
            nBudgetMb = pSettings->GetHiddenInt(kImageMemoryBudgetSetting);
    // Megabytes to bytes: 512 becomes 536870912. The 64-bit type keeps budgets of 2048 and above
    // from overflowing.
    return nBudgetMb << 20;
}

// Two limits apply: the largest page alone against the fixed cap, and all measured pages together
// against the budget. nStatus is not consulted, so callers must check it themselves; an
// unsupported page adds nothing to either figure.
bool ImgMeasureFitsBudget(const TImgFileMeasure& measure, std::int64_t nBudget)
{
    return measure.nLargestPageBytes <= kImgMaxPixelBytes && measure.nPixelBytes <= nBudget;
}

// Loads up to nMaxPages pages of a TIFF and reports progress after each. A bitmap is already
// loaded when its single progress call comes, but returning false still discards it.
TImageList* ImgLoadFilePages(
    const char* lpszPath, int* pKind, int nMaxPages, const TImgPageProgress& progress)
{
    if (TImageList* pList = LoadBmpPages(lpszPath, pKind)) {
        if (progress && !progress(1, 1)) {
            ImgListFree(pList);
            return nullptr;
        }
        return pList;
    }
    TTiffFile* pFile = OpenTiffRead(lpszPath);
    if (!pFile)
        return nullptr;
    int compression = 0;
    if (pKind && GetTiffCompression(pFile, &compression))
        *pKind = compression;
    // The total given to progress is what will really be loaded: 12 pages with a limit of 5 count
    // as 5. Counting the directories does not move the current one, so reading still starts at the
    // first page.
    const int nTotal = std::min(nMaxPages, int(TIFFNumberOfDirectories(pFile->pTiff)));
    TImageList* pList = TiffReadAllPages(pFile, false, 0, nMaxPages, progress, nTotal);
    CloseTiff(pFile);
    return pList;
}

TImageList* ImgLoadFileBilevel(const char* lpszPath, int bAsk, int* pKind)
{
    if (TImageList* pList = LoadBmpPagesBilevel(lpszPath, pKind))
        return pList;
    return TiffLoadPath(lpszPath, pKind, true, bAsk);
}

// Every kind other than IMG_KIND_TIFF_NONE is written with CCITT Group 4.
int ImgSaveImage(const char* lpszPath, const TImage* pImage, int nKind)
{
    SetSoftwareName("LUMEK");
    return SaveTiffImage(
        lpszPath, pImage, nKind == IMG_KIND_TIFF_NONE ? COMPRESSION_NONE : COMPRESSION_CCITTFAX4);
}

int ImgSavePages(const char* lpszPath, const TImageList* pList, int nKind)
{
    SetSoftwareName("LUMEK");
    // Accepts both libtiff's compression numbers and the IMG_KIND values. An unknown kind is
    // refused before the target file is opened.
    switch (nKind) {
    case COMPRESSION_NONE:
    case IMG_KIND_TIFF_NONE:
        return SaveTiffPages(lpszPath, pList, COMPRESSION_NONE);
    case COMPRESSION_CCITTFAX4:
    case IMG_KIND_TIFF_G4:
        return SaveTiffPages(lpszPath, pList, COMPRESSION_CCITTFAX4);
    case COMPRESSION_LZW:
    case IMG_KIND_TIFF_LZW:
        return SaveTiffPages(lpszPath, pList, COMPRESSION_LZW);
    case COMPRESSION_PACKBITS:
    case IMG_KIND_TIFF_PACKBITS:
        return SaveTiffPages(lpszPath, pList, COMPRESSION_PACKBITS);
    case IMG_KIND_BMP:
        return ImgSaveBmp(lpszPath, pList);
    default:
        return IMG_UNSUPPORTED;
    }
}

// Saves images the caller keeps. The list frees what it holds, so it is given copies, and the
// originals stay untouched on success and failure alike.
int ImgSavePageArray(const char* lpszPath, TImage* const* ppImages, int nCount, int nKind)
{
    if (!lpszPath || !ppImages)
        return IMG_UNSUPPORTED;
    TImageList* pList = ImgListNew();
    if (!pList)
        return IMG_ERROR;
    for (int i = 0; i < nCount; ++i) {
        TImage copy {};
        const int copied = ImgCopy(&copy, ppImages[i]);
        if (copied != IMG_OK) {
            ImgListFree(pList);
            return copied;
        }
        // A copy the list did not take still belongs to this function and is freed separately.
        if (AddImage(pList, &copy) != IMG_OK) {
            ImgFreeBlock(&copy);
            ImgListFree(pList);
            return IMG_ERROR;
        }
    }
    const int result = ImgSavePages(lpszPath, pList, nKind);
    ImgListFree(pList);
    return result;
}

} // namespace qm
