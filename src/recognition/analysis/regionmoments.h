// TRegionMoments: the shape of the ink inside a rectangle of the page's run-length image, as
// its ink count, mean position, second and third order central moments and the moment
// invariants of Hu (phi1 and the square roots of phi2 to phi6), independent of where the
// rectangle lies. Coordinates are measured in units of half the rectangle's diagonal.
#pragma once

#include "framework/core/rect.h"

#include <vector>

namespace qm {

class CRleImage;

struct TRegionMoments
{
    explicit TRegionMoments(const CRleImage* pImage = nullptr);

    // Measures the rectangle (right and bottom exclusive); earlier results are overwritten.
    void Compute(const CRect& rect);

    // mu(p, q): the stored value for (1,1) (2,0) (0,2) (3,0) (0,3) (2,1) (1,2); any other order
    // is measured over the rectangle of the last Compute.
    double CentralMoment(int p, int q) const;
    // mu20 + mu02.
    double SecondMomentSum() const { return CentralMoment(0, 2) + CentralMoment(2, 0); }

    double Phi1() const;
    double Phi2Root() const;
    double Phi2RootSqrt() const;
    double Phi3Root() const;
    double Phi4Root() const;
    double Phi5Root() const;
    double Phi6Root() const;

    // No owned work buffer and no destructor: each measurement reads the rectangle's ink into a
    // local vector, so a copy never shares or double-frees a buffer and nothing outlives Compute.
    // The feature calculation keeps its own derived values; none of them is stored here.
    const CRleImage* m_pRle = nullptr;
    double m_dRadius = 0.0;
    double m_dCentreX = 0.0;
    double m_dCentreY = 0.0;
    CRect m_rect;
    int m_nInk = 0;
    // m11, m20, m02, m03, m30, m12, m21: means over the ink pixels.
    double m_raw[7] = {};
    // mu11, mu20, mu02, mu12, mu21, mu30, mu03.
    double m_moments[7] = {};

private:
    std::vector<unsigned char> ReadInk(int& nInk) const;
    double ComputeCentralMoment(int p, int q) const;
};

// The name the detectors' descriptions use.
using CRegionMoments = TRegionMoments;

} // namespace qm
