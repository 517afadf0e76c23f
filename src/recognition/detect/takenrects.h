// The page's list of taken rectangles, which the clef searches fill through
// CRecogPage::InsertCandidateSorted: a flat array of 16-bit values, element 0 the end index (one
// past the last used value), element 1 the index of the last insertion, rectangles of four values
// (left, top, right, bottom) from element 4, ordered by left and then by top. An all-zero array is
// an empty list.
#pragma once

#include "framework/core/shortrect.h"

#include <cstdint>

namespace qm {

constexpr int kTakenRectListSize = 3000;
constexpr int kTakenRectFirst = 4;

// The number of rectangles in the list and rectangle i.
int TakenRectCount(const std::int16_t* pList);
TShortRect TakenRectAt(const std::int16_t* pList, int i);
// Inserts the rectangle in its place (CRecogPage::InsertCandidateSorted): 1 after inserting, 0
// when the list is full.
int AddTakenRect(const TShortRect& rect, std::int16_t* pList);

} // namespace qm
