// Glyph pictures: views on a rectangle of a 1-bit image that answer a pixel, a width and a
// height, either from the source rectangle (source mode) or from a 64 x 64 resampling of it
// (normalized mode). Ink is a set bit. The feature extractor reads the normalized grid.
#pragma once

#include "framework/core/rect.h"

namespace qm {

class CImage;

// Rounds a sample position: values >= 0 round up from 56 hundredths (cut to two decimals) on,
// negative values are truncated toward zero.
int RoundTwoDigits(double v);

class CPictureInterface
{
public:
    static constexpr int kGridSize = 64;

    CPictureInterface() = default;
    virtual ~CPictureInterface() = default;
    CPictureInterface(const CPictureInterface&) = delete;
    CPictureInterface& operator=(const CPictureInterface&) = delete;

    virtual bool Prepare() { return true; }
    // 1 ink, 0 background, -1 outside the picture (or no image).
    virtual int GetPixel(int x, int y) const;
    // Source mode: one less than the rectangle's columns (rows), at least 1.
    virtual int GetWidth() const;
    virtual int GetHeight() const;
    // Switches between the normalized grid and the source rectangle; pictures without a grid
    // always read their source.
    virtual void SetNormalized(bool /*bNormalized*/) { }
    // The normalized grid's cells, cell (X, Y) at X * kGridSize + Y, when the picture holds one
    // and reads it; null otherwise.
    virtual const int* GridCells() const { return nullptr; }

    int GetLeft() const { return m_left; }
    int GetTop() const { return m_top; }
    int GetRight() const { return m_right; }
    int GetBottom() const { return m_bottom; }

    // The maximal run of the start cell's value through it along the step: begin is its first
    // cell, end the first cell after it, length the cells between. Answers the value, or -1 (and
    // nothing else) when the start lies outside.
    int FindRunH(POINT start, POINT& begin, POINT& end, int& length) const;
    int FindRunV(POINT start, POINT& begin, POINT& end, int& length) const;
    int FindRunDiag(POINT start, POINT& begin, POINT& end, int& length) const;
    int FindRunAntiDiag(POINT start, POINT& begin, POINT& end, int& length) const;
    int GetPixelAt(POINT point) const { return GetPixel(point.x, point.y); }

protected:
    int SourcePixel(int x, int y) const;
    int SourceWidth() const;
    int SourceHeight() const;
    // The image pixel, 1 when set; outside the rectangle (right, bottom inclusive) or without an
    // image it reads nOutside.
    int RectPixel(int px, int py, int nOutside) const;
    virtual int FindRun(POINT start, int dx, int dy, POINT& begin, POINT& end, int& length) const;

    int m_width = 0;
    int m_height = 0;
    int m_left = 0;
    int m_top = 0;
    int m_right = 0; // inclusive
    int m_bottom = 0; // inclusive
    const CImage* m_pImage = nullptr;
};

// The picture base of the normalized classes: a 64 x 64 grid, cell (X, Y) at X * 64 + Y.
class CGridPicture : public CPictureInterface
{
public:
    // Final: the grid's run walk reads the cells as this does.
    int GetPixel(int x, int y) const final;
    int GetWidth() const override;
    int GetHeight() const override;
    void SetNormalized(bool bNormalized) override { m_bNormalized = bNormalized; }
    const int* GridCells() const override { return m_bNormalized ? m_grid : nullptr; }
    bool IsNormalized() const { return m_bNormalized; }

protected:
    // On the grid, the run is walked over the cells themselves, not a call per cell.
    int FindRun(POINT start, int dx, int dy, POINT& begin, POINT& end, int& length) const override;
    // Stretches the rectangle over the grid: cell (X, Y) samples (left + X * sx, top + Y * sy),
    // reading ink outside the rectangle.
    void Stretch(double sx, double sy);
    // Fills cell (X, Y) with RectPixel(columns[X], rows[Y], nOutside).
    void SampleGrid(const int* columns, const int* rows, int nOutside);

    int m_grid[kGridSize * kGridSize] = {};
    bool m_bNormalized = true;
};

// The text recogniser's picture: blank rows trimmed, the grid centred on the ink centroid.
class CNormalizedPictureInterface : public CGridPicture
{
public:
    bool Prepare() override;
    // Views the rectangle of the size rectangle's width and height at (x, y) of the image, trims
    // blank rows and normalizes.
    virtual void Attach(const CImage* pImage, const CRect& size, int x, int y);
    // The same rectangle stretched over the grid, untrimmed.
    virtual void AttachSampled(const CImage* pImage, const CRect& size, int x, int y);

    POINT GetCentroid() const { return m_centroid; }
    double GetScale() const { return m_scale; }

private:
    void SetRect(const CImage* pImage, const CRect& size, int x, int y);
    void TrimBlankRows();
    bool RowHasContent(int y, int nTolerance) const;
    void Normalize();

    POINT m_centroid { 0, 0 };
    double m_scale = 0.0;
};

// The three-class classifiers' picture: a whole image stretched over the grid.
class CNormalizedPictureInterfaceOld : public CGridPicture
{
public:
    bool Prepare() override;
    virtual void Attach(const CImage* pImage);

private:
    void Resample();
};

} // namespace qm
