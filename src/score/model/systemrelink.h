// Merging one bar column into another, each change an undoable measure swap.
#pragma once

#include <vector>

namespace qm {

class CEditTransaction;
class CSystem;

// Moves the lower bar's visible measures into the hidden slots below the last visible staff of the
// upper bar (a staff is added while the part has fewer than 4), then removes the lower bar. False
// when a measure finds no slot; the caller aborts its group.
bool MergeBarInto(CSystem& lower, CSystem& upper, CEditTransaction* pTransaction);

} // namespace qm
