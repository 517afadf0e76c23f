// TDragInfo: what the score view tells a chunk about a drag in progress.
#pragma once

namespace qm {

class CZAVStaff;

// A place where a drag of a chunk can start: the kind the drag will carry and the point (x in
// page units, y in layout units).
struct TDragHandle
{
    int nKind = 0;
    int x = 0;
    int y = 0;
    // The extent the symbol reaches right of x (0 when the handle has none), in page units.
    int nWidth = 0;
    bool operator==(const TDragHandle& other) const
    {
        return nKind == other.nKind && x == other.x && y == other.y && nWidth == other.nWidth;
    }
};

struct TDragInfo
{
    // 1 horizontal move, 7 move of a positioned symbol, 8 vertical move of the measure's
    // parameter 3; other kinds belong to the symbols that define them.
    int nKind = 0;
    // Where the dragged handle lies from the point that was grabbed (x).
    int nXOffset = 0;
    // The laid-out staff the drag runs on; null when the drag is not on a laid-out staff.
    CZAVStaff* pStaff = nullptr;
};

} // namespace qm
