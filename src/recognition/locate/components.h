// Connected ink components of the page read from the run-length image: a seed point near the
// centre of a region, and the component grown from it within a size limit.
#pragma once

#include "framework/core/rect.h"
#include "framework/core/shortrect.h"

namespace qm {

class CRleImage;

// The ink pixel nearest the region's centre, searched in a square spiral outward from it; (-1, -1)
// when the spiral leaves the region first.
CPoint FindComponentSeed(const CRleImage& rle, const TRectXYWH& region);
// The bounding rectangle of the 8-connected component grown from the seed inside the square of
// side 2 × limit + 1 around it (so never larger than that); empty when the seed is not ink.
TRectXYWH ExtractComponent(const CRleImage& rle, CPoint seed, int nLimit);

} // namespace qm
