/*
 * Intersects and joins half-open 16-bit rectangles and tests whether their column ranges meet,
 * answering 1 or 0, with 0 as soon as one input is empty.
 */
#include "recognition/analysis/shortrect.h"

#include <algorithm>

namespace qm {

int IntersectShortRects(TShortRect& out, const TShortRect& a, const TShortRect& b)
{
    if (a.IsEmpty() || b.IsEmpty())
        return 0;
    out.Set(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
        std::min(a.bottom, b.bottom));
    // Rectangles that lie apart still write an empty out, so callers must go by the return value.
    return out.IsEmpty() ? 0 : 1;
}

int UnionNonEmptyShortRects(TShortRect& out, const TShortRect& a, const TShortRect& b)
{
    if (a.IsEmpty() || b.IsEmpty())
        return 0;
    out.Set(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
        std::max(a.bottom, b.bottom));
    return 1;
}

int ShortRectsOverlapX(const TShortRect& a, const TShortRect& b)
{
    if (a.IsEmpty() || b.IsEmpty())
        return 0;
    // right is exclusive, hence right - 1 as last column: 0..10 and 10..20 do not overlap.
    auto inside = [](int x, const TShortRect& r) { return x >= r.left && x < r.right; };
    return (inside(a.left, b) || inside(a.right - 1, b) || inside(b.left, a) || inside(b.right - 1, a)) ? 1
                                                                                                        : 0;
}

} // namespace qm
