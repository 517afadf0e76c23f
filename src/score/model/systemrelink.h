// Re-linking a bar column's measures to other staves and merging one bar column into another,
// each change an undoable measure swap.
#pragma once

#include <vector>

namespace qm {

class CEditTransaction;
class CSystem;

// Gives the bar's visible main-staff measures, in staff order, to the main staves of the list
// (ascending indexes) by swapping measures; false, changing nothing, when the bar shows another
// number of main staves.
bool RelinkBar(CSystem& bar, const std::vector<int>& mainStaves, CEditTransaction* pTransaction);
// Moves the lower bar's visible measures into the hidden slots below the last visible staff of the
// upper bar (a staff is added while the part has fewer than 4), then removes the lower bar. False
// when a measure finds no slot; the caller aborts its group.
bool MergeBarInto(CSystem& lower, CSystem& upper, CEditTransaction* pTransaction);

} // namespace qm
