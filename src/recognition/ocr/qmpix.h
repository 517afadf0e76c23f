// QMPix: one owned Leptonica image, the view of a page the Tesseract engine reads. The page item
// fills it from its loaded page or straight from the page's file.
#pragma once

#include "framework/core/afxstr.h"

struct Pix;

namespace qm {

struct TImage;

class QMPix
{
public:
    QMPix() = default;
    explicit QMPix(Pix* pPix)
        : m_pPix(pPix)
    {
    }
    QMPix(QMPix&& other) noexcept;
    // A blank image of the given size with the other image's depth and resolutions.
    QMPix(const Pix* pLike, int nWidth, int nHeight);
    // The part of the image inside the box; empty when the box lies outside it.
    QMPix(const Pix* pImage, int x, int y, int nWidth, int nHeight);
    ~QMPix();
    QMPix(const QMPix&) = delete;
    QMPix& operator=(const QMPix&) = delete;
    QMPix& operator=(QMPix&&) = delete;

    bool IsValid() const { return m_pPix != nullptr; }
    Pix* Get() const { return m_pPix; }
    void Swap(QMPix& other) noexcept;
    void Reset(Pix* pPix = nullptr);
    // The picture of a file; with a page index (from 0) that page of a TIFF file. Files over
    // kMaxFileBytes and pages that are not there leave the holder empty.
    bool LoadFromFile(const CString& strPath);
    bool LoadFromFile(const CString& strPath, int nPage);
    // A copy of an image-library image: 1-bit with ink as 1, any other depth as 8-bit grey.
    bool SetFromImage(const TImage* pImage);
    void Free() { Reset(); }

    static constexpr long long kMaxFileBytes = 512LL * 1024 * 1024;

private:
    bool Load(const CString& strPath, int nPage);

    Pix* m_pPix = nullptr;
};

} // namespace qm
