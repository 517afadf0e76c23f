// The page's list of taken rectangles: a flat array of 16-bit values, element 0 the used length
// (values), element 1 the index of the last insertion, rectangles of four values (left, top, right,
// bottom) from element 4, ordered by left and then by top.
#pragma once

#include "framework/core/shortrect.h"

#include <cstdint>

namespace qm {

class CRecogPage;

constexpr int kTakenRectValues = 3000;
constexpr int kTakenRectListSize = 4 + kTakenRectValues + 4;

// Inserts the rectangle in order: 1; 0 without inserting when the used length exceeds 2999.
int AddTakenRect(CRecogPage* pPage, const TShortRect& rect, std::int16_t* pList);
// The number of rectangles in the list and rectangle i.
int TakenRectCount(const std::int16_t* pList);
TShortRect TakenRectAt(const std::int16_t* pList, int i);

} // namespace qm
