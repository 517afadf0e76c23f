/*
 * Gives glyph rectangles of a 1-bit image a pixel view and resamples them to the 64 x 64 grid. An
 * Attach call sets the rectangle and fills the grid at once; Prepare fills it again from the
 * current rectangle. All resampling ends in SampleGrid, which takes one source column per grid
 * column and one source row per grid row. The m_bNormalized flag decides whether pixels, sizes and
 * runs come from the grid or the source, so code that measures the source has to switch it off
 * first.
 */
#include "recognition/ocr/picture.h"

#include "imaging/image.h"

#include <algorithm>
#include <cmath>

namespace qm {

// Rounds in two steps, hundredths to tenths and tenths to units, each going up only from a last
// digit of 6. 2.56 gives 256, then 26.6, then 3.66 and so 3, while 2.55 gives 2. Remainders of
// negative values are not positive, so neither step adds anything and -2.9 gives -2.
int RoundTwoDigits(double v)
{
    const double hundredths = 100.0 * v;
    const long long a = static_cast<long long>(hundredths);
    const double w = (a % 10 > 5) ? (hundredths + 10.0) / 10.0 : hundredths / 10.0;
    const long long b = static_cast<long long>(w);
    const double z = (b % 10 > 5) ? (w + 10.0) / 10.0 : w / 10.0;
    return static_cast<int>(z);
}

// ---- CPictureInterface ----

int CPictureInterface::RectPixel(int px, int py, int nOutside) const
{
    // The rectangle is tested before the image is read, so callers can tell a cell outside it from
    // background.
    if (!m_pImage || px < m_left || px > m_right || py < m_top || py > m_bottom)
        return nOutside;
    return m_pImage->GetPixel(px, py) ? 1 : 0;
}

int CPictureInterface::SourcePixel(int x, int y) const
{
    return RectPixel(m_left + x, m_top + y, -1);
}

int CPictureInterface::SourceWidth() const
{
    return std::max(1, m_right - m_left);
}

int CPictureInterface::SourceHeight() const
{
    return std::max(1, m_bottom - m_top);
}

int CPictureInterface::GetPixel(int x, int y) const
{
    return SourcePixel(x, y);
}

int CPictureInterface::GetWidth() const
{
    return SourceWidth();
}

int CPictureInterface::GetHeight() const
{
    return SourceHeight();
}

namespace {

// The run of equal cells through start along (dx, dy), read through cellAt: its value (-1 outside
// the picture), its first and last cell and its length.
template <typename CellAt>
int FindRunThrough(const CellAt& cellAt, POINT start, int dx, int dy, POINT& begin, POINT& end, int& length)
{
    const int v = cellAt(start);
    begin = end = start;
    length = 0;
    if (v == -1)
        return -1;
    while (cellAt(end) == v) {
        end.x += dx;
        end.y += dy;
        ++length;
    }
    while (cellAt(begin) == v) {
        begin.x -= dx;
        begin.y -= dy;
        ++length;
    }
    begin.x += dx;
    begin.y += dy;
    // Both walks counted the start cell. For a run over cells 3 to 7 entered at 5 they count 3 and
    // 3, less one is 5, with begin 3 and end 8.
    --length;
    return v;
}

} // namespace

int CPictureInterface::FindRun(POINT start, int dx, int dy, POINT& begin, POINT& end, int& length) const
{
    // GetPixel is virtual, so the walk follows the mode the picture is in.
    return FindRunThrough(
        [this](const POINT& p) { return GetPixel(p.x, p.y); }, start, dx, dy, begin, end, length);
}

int CPictureInterface::FindRunH(POINT start, POINT& begin, POINT& end, int& length) const
{
    return FindRun(start, 1, 0, begin, end, length);
}

int CPictureInterface::FindRunV(POINT start, POINT& begin, POINT& end, int& length) const
{
    return FindRun(start, 0, 1, begin, end, length);
}

int CPictureInterface::FindRunDiag(POINT start, POINT& begin, POINT& end, int& length) const
{
    return FindRun(start, 1, 1, begin, end, length);
}

int CPictureInterface::FindRunAntiDiag(POINT start, POINT& begin, POINT& end, int& length) const
{
    return FindRun(start, 1, -1, begin, end, length);
}

// ---- CGridPicture ----

int CGridPicture::GetPixel(int x, int y) const
{
    if (!m_bNormalized)
        return SourcePixel(x, y);
    // As unsigned numbers negative coordinates become huge, so one comparison checks both ends.
    if (static_cast<unsigned>(x) > 63u || static_cast<unsigned>(y) > 63u)
        return -1;
    return m_grid[x * kGridSize + y];
}

int CGridPicture::FindRun(POINT start, int dx, int dy, POINT& begin, POINT& end, int& length) const
{
    // The cells are valid only for the normalized mode; in source mode the base walk reads the
    // rectangle.
    if (!m_bNormalized)
        return CPictureInterface::FindRun(start, dx, dy, begin, end, length);
    const auto cell = [this](const POINT& p) {
        return static_cast<unsigned>(p.x) > 63u || static_cast<unsigned>(p.y) > 63u
            ? -1
            : m_grid[p.x * kGridSize + p.y];
    };
    return FindRunThrough(cell, start, dx, dy, begin, end, length);
}

int CGridPicture::GetWidth() const
{
    return m_bNormalized ? kGridSize : SourceWidth();
}

int CGridPicture::GetHeight() const
{
    return m_bNormalized ? kGridSize : SourceHeight();
}

void CGridPicture::Stretch(double sx, double sy)
{
    // A cell's column depends on X alone and its row on Y alone.
    int rows[kGridSize];
    for (int Y = 0; Y < kGridSize; ++Y)
        rows[Y] = m_top + RoundTwoDigits(Y * sy);
    int columns[kGridSize];
    for (int X = 0; X < kGridSize; ++X)
        columns[X] = m_left + RoundTwoDigits(X * sx);
    // Cells that fall outside become ink. In a rectangle one column wide sx is 1/64, so from X =
    // 36 on (0.5625, rounded to 1) the samples lie right of it and read 1.
    SampleGrid(columns, rows, 1);
}

void CGridPicture::SampleGrid(const int* columns, const int* rows, int nOutside)
{
    // RectPixel cell by cell, each sampled row's bytes looked up once.
    const BYTE* bytes[kGridSize];
    bool rowInside[kGridSize];
    for (int Y = 0; Y < kGridSize; ++Y) {
        rowInside[Y] = m_pImage && rows[Y] >= m_top && rows[Y] <= m_bottom;
        // A row may lie inside the rectangle but have no bytes; the null pointer is kept and its
        // cells read 0 below.
        bytes[Y] = rowInside[Y] ? m_pImage->GetRow(rows[Y]) : nullptr;
    }
    const int imageWidth = m_pImage ? m_pImage->GetWidth() : 0;
    for (int X = 0; X < kGridSize; ++X) {
        const int px = columns[X];
        const bool bColumnInside = m_pImage && px >= m_left && px <= m_right;
        const bool bInImage = px >= 0 && px < imageWidth;
        int* cells = m_grid + X * kGridSize;
        for (int Y = 0; Y < kGridSize; ++Y) {
            if (!bColumnInside || !rowInside[Y])
                cells[Y] = nOutside;
            else
                cells[Y] = bytes[Y] && bInImage ? (bytes[Y][px >> 3] >> (7 - (px & 7))) & 1 : 0;
        }
    }
}

// ---- CNormalizedPictureInterface ----

bool CNormalizedPictureInterface::Prepare()
{
    Normalize();
    return true;
}

void CNormalizedPictureInterface::SetRect(const CImage* pImage, const CRect& size, int x, int y)
{
    m_pImage = pImage;
    m_width = size.Width();
    m_height = size.Height();
    m_left = x;
    m_top = y;
    // The right and bottom edges are inclusive: x = 5 with width 10 ends at 14.
    m_right = x + m_width - 1;
    m_bottom = y + m_height - 1;
}

void CNormalizedPictureInterface::Attach(const CImage* pImage, const CRect& size, int x, int y)
{
    SetRect(pImage, size, x, y);
    // Trimming has to come first because Normalize measures from m_top and m_bottom. It moves only
    // these two; m_height keeps the untrimmed number of rows.
    TrimBlankRows();
    Normalize();
}

void CNormalizedPictureInterface::AttachSampled(const CImage* pImage, const CRect& size, int x, int y)
{
    SetRect(pImage, size, x, y);
    // The centroid and scale are not touched here and stay as the last normalization left them.
    Stretch(std::max(1, m_width - 1) / 64.0, std::max(1, m_height - 1) / 64.0);
}

bool CNormalizedPictureInterface::RowHasContent(int y, int nTolerance) const
{
    if (!m_pImage || y < m_top || y > m_bottom)
        return m_right - m_left + 1 > nTolerance;
    const BYTE* bytes = m_pImage->GetRow(y);
    if (!bytes)
        return 0 > nTolerance;
    // The bytes are read directly, so the columns must be clipped to the image first.
    const int first = std::max(m_left, 0);
    const int last = std::min(m_right, m_pImage->GetWidth() - 1);
    int dark = 0;
    for (int x = first; x <= last; ++x)
        dark += (bytes[x >> 3] >> (7 - (x & 7))) & 1;
    return dark > nTolerance;
}

void CNormalizedPictureInterface::TrimBlankRows()
{
    // A row with up to tol ink pixels counts as blank. Up to 6 columns tol is 0, at 21 columns it
    // is 2, and from 27 on it is 3.
    const int tol = std::min(3, RoundTwoDigits(0.1 * (m_right - m_left)));
    int r = 0;
    while (r < m_bottom - m_top && !RowHasContent(m_top + r, tol))
        ++r;
    for (int n = m_bottom - m_top; n >= 0 && !RowHasContent(m_top + n, tol); --n)
        --m_bottom;
    // Applied last, because the loop from the bottom still counts from the old top. A fully blank
    // rectangle ends with m_bottom above m_top, and its grid becomes all background.
    m_top += r;
}

void CNormalizedPictureInterface::Normalize()
{
    const bool bWasNormalized = m_bNormalized;
    // With the flag on, GetWidth and GetHeight would answer 64 instead of the source size.
    m_bNormalized = false;
    const int w = GetWidth();
    const int h = GetHeight();

    // The source cells' ink, read row by row: the sums and the largest distance do not depend
    // on the order the cells are visited in.
    const auto forEachInk = [&](auto visit) {
        if (!m_pImage)
            return;
        const int imageWidth = m_pImage->GetWidth();
        for (int y = 0; y < h; ++y) {
            const int py = m_top + y;
            const BYTE* bytes = py <= m_bottom ? m_pImage->GetRow(py) : nullptr;
            if (!bytes)
                continue;
            for (int x = 0; x < w; ++x) {
                const int px = m_left + x;
                if (px <= m_right && px >= 0 && px < imageWidth && ((bytes[px >> 3] >> (7 - (px & 7))) & 1))
                    visit(x, y);
            }
        }
    };
    long long total = 0;
    long long sx = 0;
    long long sy = 0;
    forEachInk([&](int x, int y) {
        ++total;
        sx += x;
        sy += y;
    });
    // Without ink there is no mean to divide for; the centroid is then 0, 0 and the scale 2/64.
    m_centroid = total > 0
        ? POINT { RoundTwoDigits(double(sx) / double(total)), RoundTwoDigits(double(sy) / double(total)) }
        : POINT { 0, 0 };
    const int cx = m_centroid.x;
    const int cy = m_centroid.y;

    long long largest = 0;
    forEachInk([&](int x, int y) {
        const long long d2
            = static_cast<long long>(cx - x) * (cx - x) + static_cast<long long>(cy - y) * (cy - y);
        largest = std::max(largest, d2);
    });
    const int R = static_cast<int>(std::sqrt(static_cast<double>(largest)));
    // The grid spans a square of side 2R + 2 around the centroid, so the glyph's size cancels out.
    // R = 31 gives scale 1, one pixel per cell; R = 15 gives 0.5, about two cells per pixel.
    m_scale = (2.0 * R + 2.0) / 64.0;

    int rows[kGridSize];
    for (int Y = 0; Y < kGridSize; ++Y)
        rows[Y] = m_top + cy + RoundTwoDigits((Y - 32) * m_scale);
    int columns[kGridSize];
    for (int X = 0; X < kGridSize; ++X)
        columns[X] = m_left + cx + RoundTwoDigits((X - 32) * m_scale);
    // The square can reach beyond the rectangle; those cells must be background, unlike in
    // Stretch.
    SampleGrid(columns, rows, 0);
    m_bNormalized = bWasNormalized;
}

// ---- CNormalizedPictureInterfaceOld ----

bool CNormalizedPictureInterfaceOld::Prepare()
{
    Resample();
    return true;
}

void CNormalizedPictureInterfaceOld::Attach(const CImage* pImage)
{
    m_pImage = pImage;
    // Without an image the size is 0 and the grid is filled with ones, since each sample then
    // counts as outside.
    m_width = pImage ? pImage->GetWidth() : 0;
    m_height = pImage ? pImage->GetHeight() : 0;
    m_left = 0;
    m_top = 0;
    m_right = m_width - 1;
    m_bottom = m_height - 1;
    Resample();
}

void CNormalizedPictureInterfaceOld::Resample()
{
    const bool bWasNormalized = m_bNormalized;
    m_bNormalized = false;
    // The max keeps the step positive for an image of one row or column, or none.
    Stretch(std::max(1, m_right - m_left) / 64.0, std::max(1, m_bottom - m_top) / 64.0);
    m_bNormalized = bWasNormalized;
}

} // namespace qm
