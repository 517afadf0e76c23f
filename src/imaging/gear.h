// CGear: the holder of one page image taken from a page file (or handed over by the scanner),
// with a reduced 1-bit display image, the rectangles the page is shown in and a display scale.
// A 1-bit page is kept normalised: its set bits are the majority of its pixels (the paper), ink
// is clear, and its palette says entry 0 white, entry 1 black. Saving inverts it for the file.
#pragma once

#include "imaging/imagelib.h"

#include "framework/core/rect.h"

class QPaintDevice;

namespace qm {

// Status codes of the holder besides 0 and -1.
enum : int {
    GEAR_PAGE_NOT_IN_FILE = -2006,
    GEAR_FILE_NOT_LOADED = -2010,
    GEAR_COMPRESSED_BMP = -2040,
    GEAR_FILE_TOO_LARGE = -2050,
};

class CGear
{
public:
    CGear();
    virtual ~CGear();
    CGear(const CGear&) = delete;
    CGear& operator=(const CGear&) = delete;

    // Page number from 1. Status 0, -1 (not a regular file that opens, or the page copy failed),
    // -2010 (the file did not load), -2006 (no such page) or -2050 (the file's pages, measured
    // from its headers, need more memory than the budget in bytes: nothing is decoded).
    int LoadPage(const char* lpszPath, int nPage, int bAsk, std::int64_t nBudget);
    // Saves the page; with bAppend > 0 it is appended to the pages of an existing TIFF file.
    // 0 only when the whole file was written.
    int Save(const char* lpszPath, int nKind, int bAppend);
    // Turns the page clockwise for positive angles: bExpand grows the page to hold the whole
    // turned picture (whole degrees only), otherwise the page keeps its size.
    int Rotate(double angle, int bExpand);
    // Fits the page into a window's client area (or into a client rectangle of that size).
    int FitToWindow(const QPaintDevice* pWindow, CRect* pRect, int* pScale);
    int FitToWindow(const CRect& rcClient, CRect* pRect, int* pScale);
    int CopyFrom(const CGear& other);
    int SetImage(const TImage* pImage);
    int FreeImages();
    void UpdateRects();
    void BuildDisplayImage();
    int SetColors(int nMode, long crPaper, long crInk);

    BITMAPINFOHEADER* GetImageHeader() const { return ImgGetHeader(m_pPage); }
    BYTE* GetBits() const { return ImgGetBits(m_pPage); }
    // The bit count; status -1 and 0 without a page.
    int GetImageInfo(int* pWidth, int* pHeight);
    void GetImageSize(CSize& size) const;
    double GetDpi() const;
    int IsPlainBilevel();

    int m_nStatus = 0;
    int m_nScale = 100;
    TImage* m_pPage = nullptr;
    TImage* m_pDisplay = nullptr;
    TImage** m_ppSlot = &m_pPage; // the image normalisation and rotation work on
    DWORD m_crInk = 0;
    DWORD m_crPaper = 0xFFFFFF;
    int m_nMode = 0;
    CRect m_rcDest;
    CRect m_rcSource;
    DWORD m_dwRop = 0xCC0020;

private:
    void FreeDisplay();
};

// The number of pages of an image file: 0, -1, or -2040 for a compressed BMP; *pCount is 0 on
// failure.
int GetImageFilePageCount(const char* lpszPath, int* pCount);
// Reduces an image to 1 bit; a page that became 1-bit is normalised.
int ConvertImageType(TImage** ppImage, int nThreshold);
// A page from a packed DIB (header, palette, rows), or a blank page of that size without one.
int GearImageFromDib(int nHeight, int nWidth, const BITMAPINFOHEADER* pHeader, TImage** ppImage);
// With a source: copies its palette entries 0 and 1 to the target; without: normalises a 1-bit
// target.
void NormaliseOrCopyPalette(TImage** ppTarget, TImage** ppSource);
int GearInvert(TImage* pImage);
int GearInvertImage(TImage** ppImage);
int GearToGray(TImage** ppImage);
int GearGetBits(TImage* pImage, BYTE** ppBits);
int GearGetHeader(TImage* pImage, BITMAPINFOHEADER** ppHeader);
int DpiToPelsPerMetre(double dpi);

} // namespace qm
