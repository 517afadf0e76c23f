// The memory budget of opening an image file: what its decoded pages may take, measured from the
// headers before any page is decoded.
#pragma once

#include "framework/core/wintypes.h"
#include "imaging/tifffile.h"

#include <cstdint>

namespace qm {

// The memory, in MB, the decoded pages of one opened image file may take: a program setting.
constexpr DWORD kImageMemoryBudgetSetting = 198;
constexpr int kImageMemoryBudgetDefaultMb = 2048;

// That budget in bytes, from the program settings (the default without them).
std::int64_t ImgMemoryBudgetBytes();
// Whether decoding the pages a measure describes stays within a budget in bytes, no page passing
// what the library decodes.
bool ImgMeasureFitsBudget(const TImgFileMeasure& measure, std::int64_t nBudget);

} // namespace qm
