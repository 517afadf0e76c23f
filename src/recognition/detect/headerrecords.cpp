/*
 * Opens or closes a gap of four shorts inside a column-run list and moves the end index in a[0] to
 * match.
 */
#include "recognition/detect/headerrecords.h"

#include <cstring>

namespace qm {

bool TColumnRunList::InsertAt(int i, int v0, int v1, int v2, int v3)
{
    // Index 4 is the first entry, so the two header shorts stay untouched; i equal to a[0]
    // appends.
    if (a[0] >= kColumnRunListEnd || i < 4 || i > a[0])
        return false;
    std::memmove(a + i + 4, a + i, std::size_t(a[0] - i) * sizeof(std::int16_t));
    a[i] = std::int16_t(v0);
    a[i + 1] = std::int16_t(v1);
    a[i + 2] = std::int16_t(v2);
    a[i + 3] = std::int16_t(v3);
    a[0] = std::int16_t(a[0] + 4);
    return true;
}

void TColumnRunList::RemoveAt(int i)
{
    if (i < 4 || i + 4 > a[0])
        return;
    std::memmove(a + i, a + i + 4, std::size_t(a[0] - i - 4) * sizeof(std::int16_t));
    a[0] = std::int16_t(a[0] - 4);
}

} // namespace qm
