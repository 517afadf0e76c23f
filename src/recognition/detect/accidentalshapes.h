// Shape scores of the accidentals in front of note heads: a box narrowed to a sharp, a natural or
// a flat is scored on a scale of thousandths, 0 when the shape is absent, by the key-signature
// accidental scores.
#pragma once

#include "framework/core/shortrect.h"

#include <cstdint>

namespace qm {

class CRecogPage;

int MeasureSharp(CRecogPage& page, const TShortRect& box, int y, int H, std::int16_t* pWork);
int MeasureNatural(CRecogPage& page, const TShortRect& box, int y, int H, std::int16_t* pWork);
int MeasureFlat(CRecogPage& page, const TShortRect& box, int y, int H, std::int16_t* pWork);

} // namespace qm
