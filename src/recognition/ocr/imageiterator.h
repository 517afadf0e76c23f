// Pixel iterators over images: CImageIterator is the abstract form, CBilevelImageIterator walks
// a 1-bit CImage byte by byte. Grey values: a set pixel reads 0 (ink), a clear one 255.
#pragma once

#include "framework/core/wintypes.h"

namespace qm {

class CImage;

class CImageIterator
{
public:
    virtual ~CImageIterator() = default;
    virtual void SetX(int x) = 0;
    virtual void SetY(int y) = 0;
    virtual void SetXY(int x, int y) = 0;
    virtual void NextX() = 0;
    virtual void PrevX() = 0;
    virtual void NextY() = 0;
    virtual void PrevY() = 0;
    virtual BYTE GetGray() const = 0;
    virtual void SetGray(BYTE v) = 0;
    virtual float GetGrayF() const = 0;
    virtual void GetRGB(BYTE& r, BYTE& g, BYTE& b) const = 0;
};

// The caller keeps the position inside the image.
class CBilevelImageIterator final : public CImageIterator
{
public:
    explicit CBilevelImageIterator(CImage& image);

    void SetX(int x) override;
    void SetY(int y) override;
    void SetXY(int x, int y) override;
    void NextX() override;
    void PrevX() override;
    void NextY() override;
    void PrevY() override;
    BYTE GetGray() const override { return (*m_pByte & m_mask) ? 0 : 255; }
    void SetGray(BYTE v) override;
    float GetGrayF() const override { return float(GetGray()); }
    void GetRGB(BYTE& r, BYTE& g, BYTE& b) const override { r = g = b = GetGray(); }

    int GetX() const { return m_x; }
    int GetY() const { return m_y; }

private:
    CImage& m_image;
    int m_x = 0;
    int m_y = 0;
    BYTE m_mask = 0x80;
    int m_rowStep = 0;
    BYTE* m_pByte = nullptr;
    BYTE* m_pRow = nullptr;
};

} // namespace qm
