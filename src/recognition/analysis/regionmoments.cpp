/*
 * Turns a rectangle of the run-length image into a map of one byte per pixel, sums powers of the
 * ink pixels' scaled coordinates, and derives from the means the moments about the ink's centre.
 * Compute has to run first: the Phi methods only combine the moments it stored, while
 * CentralMoment falls back to a second pass for orders that are not stored. That pass reuses the
 * stored rectangle, radius and centre, so it sees the same coordinates.
 */
#include "recognition/analysis/regionmoments.h"

#include "recognition/analysis/rleimage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qm {

namespace {
// Slots of m_raw and m_moments. The two orders differ (slot 3 is M03 in one and MU12 in the
// other), so an index must not be used across the arrays.
enum { M11, M20, M02, M03, M30, M12, M21 };
enum { MU11, MU20, MU02, MU12, MU21, MU30, MU03 };
} // namespace

TRegionMoments::TRegionMoments(const CRleImage* pImage)
    : m_pRle(pImage)
{
}

// Fills a row-major map, W bytes per row, by stepping from run to run down each column; nInk
// receives the number of ink pixels. Without an image the map stays zero.
std::vector<unsigned char> TRegionMoments::ReadInk(int& nInk) const
{
    const int W = m_rect.Width();
    const int H = m_rect.Height();
    // The rectangle's ink, read column by column from the image's runs.
    std::vector<unsigned char> ink(W > 0 && H > 0 ? std::size_t(W) * std::size_t(H) : 0, 0);
    nInk = 0;
    if (!m_pRle)
        return ink;
    for (int j = 0; j < W; ++j) {
        const int x = static_cast<std::int16_t>(m_rect.left + j);
        int i = 0;
        while (i < H) {
            int y = static_cast<std::int16_t>(m_rect.top + i);
            int end = y;
            const int kind = m_pRle->GetRunInColumn(x, y, end);
            const int runEnd = end - m_rect.top; // exclusive, in rectangle rows
            if (runEnd <= i) {
                // Nothing more to read in this column (outside the image).
                break;
            }
            // The last run may go on below the rectangle, so it is cut at H to stay inside the
            // map.
            for (int k = i; k < std::min(runEnd, H); ++k) {
                if (kind == 0) {
                    ink[std::size_t(k) * std::size_t(W) + std::size_t(j)] = 1;
                    ++nInk;
                }
            }
            i = runEnd;
        }
    }
    return ink;
}

void TRegionMoments::Compute(const CRect& rect)
{
    m_rect = rect;
    const int W = rect.Width();
    const int H = rect.Height();
    const std::vector<unsigned char> ink = ReadInk(m_nInk);

    // Too little to measure: the centre and moments are zeroed, so the Phi methods answer 0 rather
    // than values of an earlier rectangle.
    if (m_nInk == 0 || W < 2 || H < 2) {
        m_dCentreX = m_dCentreY = 0.0;
        for (double& v : m_raw)
            v = 0.0;
        for (double& v : m_moments)
            v = 0.0;
        return;
    }

    // Scaling by half the diagonal makes rectangles of different sizes comparable. For 6 by 8
    // pixels R is 5 and the origin column is 3, so column 5 gets u = 0.4.
    const double R = std::sqrt(double(W) * W + double(H) * H) / 2.0;
    m_dRadius = R;
    const int cx = W / 2;
    const int cy = H / 2;
    double su = 0, sv = 0, suv = 0, suu = 0, svv = 0, svvv = 0, suuu = 0, suvv = 0, suuv = 0;
    for (int i = 0; i < H; ++i) {
        for (int j = 0; j < W; ++j) {
            if (!ink[std::size_t(i) * std::size_t(W) + std::size_t(j)])
                continue;
            const double u = (j - cx) / R;
            const double v = (i - cy) / R;
            su += u;
            sv += v;
            suv += u * v;
            suu += u * u;
            svv += v * v;
            svvv += v * v * v;
            suuu += u * u * u;
            suvv += u * v * v;
            suuv += u * u * v;
        }
    }
    const double N = m_nInk;
    const double x = su / N;
    const double y = sv / N;
    m_dCentreX = x;
    m_dCentreY = y;
    m_raw[M11] = suv / N;
    m_raw[M20] = suu / N;
    m_raw[M02] = svv / N;
    m_raw[M03] = svvv / N;
    m_raw[M30] = suuu / N;
    m_raw[M12] = suvv / N;
    m_raw[M21] = suuv / N;

    // Expanding the powers about the mean gives the central moments without a second pass over the
    // ink. Two pixels at u = 0 and u = 1 have mean 0.5 and M20 0.5, so MU20 is 0.5 - 0.25 = 0.25.
    m_moments[MU20] = m_raw[M20] - x * x;
    m_moments[MU02] = m_raw[M02] - y * y;
    m_moments[MU11] = m_raw[M11] - x * y;
    m_moments[MU30] = m_raw[M30] - 3 * x * m_raw[M20] + 2 * x * x * x;
    m_moments[MU03] = m_raw[M03] - 3 * y * m_raw[M02] + 2 * y * y * y;
    m_moments[MU21] = m_raw[M21] - y * m_raw[M20] - 2 * x * m_raw[M11] + 2 * x * x * y;
    m_moments[MU12] = m_raw[M12] - x * m_raw[M02] - 2 * y * m_raw[M11] + 2 * y * y * x;
}

double TRegionMoments::CentralMoment(int p, int q) const
{
    if (p == 1 && q == 1)
        return m_moments[MU11];
    if (p == 2 && q == 0)
        return m_moments[MU20];
    if (p == 0 && q == 2)
        return m_moments[MU02];
    if (p == 3 && q == 0)
        return m_moments[MU30];
    if (p == 0 && q == 3)
        return m_moments[MU03];
    if (p == 2 && q == 1)
        return m_moments[MU21];
    if (p == 1 && q == 2)
        return m_moments[MU12];
    return ComputeCentralMoment(p, q);
}

double TRegionMoments::ComputeCentralMoment(int p, int q) const
{
    // Measured as Compute measures: ink of no area, or of a rectangle thinner than two pixels,
    // has no moments.
    const int W = m_rect.Width();
    const int H = m_rect.Height();
    if (p < 0 || q < 0 || m_nInk == 0 || W < 2 || H < 2 || m_dRadius <= 0.0)
        return 0.0;
    int nInk = 0;
    const std::vector<unsigned char> ink = ReadInk(nInk);
    if (nInk == 0)
        return 0.0;
    // The origin must be the integer one Compute uses, since the stored centre is relative to it.
    const int cx = W / 2;
    const int cy = H / 2;
    double sum = 0.0;
    for (int i = 0; i < H; ++i) {
        for (int j = 0; j < W; ++j) {
            if (!ink[std::size_t(i) * std::size_t(W) + std::size_t(j)])
                continue;
            // Offsets are taken from the mean before the powers, so order (0, 0) gives 1 and order
            // (1, 0) gives 0 up to rounding.
            const double du = (j - cx) / m_dRadius - m_dCentreX;
            const double dv = (i - cy) / m_dRadius - m_dCentreY;
            sum += std::pow(du, p) * std::pow(dv, q);
        }
    }
    return sum / nInk;
}

double TRegionMoments::Phi1() const
{
    return m_moments[MU20] + m_moments[MU02];
}

// The same quantity as Phi2RootSqrt, with the root taken by pow. With MU20 = 0.25, MU02 = 0.04 and
// MU11 = 0 it is 0.21.
double TRegionMoments::Phi2Root() const
{
    const double d = m_moments[MU20] - m_moments[MU02];
    return std::pow(d * d + 4 * m_moments[MU11] * m_moments[MU11], 0.5);
}

double TRegionMoments::Phi2RootSqrt() const
{
    const double d = m_moments[MU20] - m_moments[MU02];
    return std::sqrt(d * d + 4 * m_moments[MU11] * m_moments[MU11]);
}

// A sum of two squares, so the root needs no absolute value, unlike those of phi5 and phi6.
double TRegionMoments::Phi3Root() const
{
    const double a = m_moments[MU30] - 3 * m_moments[MU12];
    const double b = 3 * m_moments[MU21] - m_moments[MU03];
    return std::pow(a * a + b * b, 0.5);
}

double TRegionMoments::Phi4Root() const
{
    const double a = m_moments[MU30] + m_moments[MU12];
    const double b = m_moments[MU21] + m_moments[MU03];
    return std::pow(a * a + b * b, 0.5);
}

double TRegionMoments::Phi5Root() const
{
    const double a = m_moments[MU30] - 3 * m_moments[MU12];
    const double s = m_moments[MU30] + m_moments[MU12];
    const double b = 3 * m_moments[MU21] - m_moments[MU03];
    const double t = m_moments[MU21] + m_moments[MU03];
    const double phi5 = a * s * (s * s - 3 * t * t) + b * t * (3 * s * s - t * t);
    // phi5 can be negative, and pow of a negative number with exponent 0.5 is not a number; taking
    // the absolute value drops the sign.
    return std::pow(std::fabs(phi5), 0.5);
}

double TRegionMoments::Phi6Root() const
{
    const double s = m_moments[MU30] + m_moments[MU12];
    const double t = m_moments[MU21] + m_moments[MU03];
    const double phi6 = (m_moments[MU20] - m_moments[MU02]) * (s * s - t * t) + 4 * m_moments[MU11] * s * t;
    // phi6 can be negative too, for instance when MU20 is below MU02, MU11 is 0 and s exceeds t in
    // size.
    return std::pow(std::fabs(phi6), 0.5);
}

} // namespace qm
