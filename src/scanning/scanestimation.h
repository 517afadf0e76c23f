// Staff spacing and skew of a freshly scanned page, measured on narrow strips in the middle of a
// normalised 1-bit page (a clear bit is ink), and the scan resolution that spacing suggests.
#pragma once

#include "imaging/imagelib.h"

namespace qm {

// The skew in degrees (negative when the staves descend to the right; 0 when it cannot be
// measured); the staff spacing in pixels goes to *pSpacing (0 when nothing was measured). A null
// image returns 0 and leaves *pSpacing alone.
double EstimateSkewAndSpacing(const TImage* pImage, int* pSpacing);

// The resolution at which lines nSpacing pixels apart at nDpiY would lie about 23 pixels apart,
// between 150 and 600 dpi; nDpiX when the spacing is near that already or unknown (0 or less).
int ResolutionForSpacing(int nSpacing, int nDpiX, int nDpiY);

// The resolution at which staff lines would lie about 23 pixels apart, between 150 and 600 dpi;
// the page's own resolution when its spacing is near that already or unknown; 0 for a null image.
int SuggestScanResolution(const TImage* pImage);

} // namespace qm
