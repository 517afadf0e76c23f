/*
 * Compares line records bytewise and bounds the line count.
 */
#include "recognition/analysis/linetable.h"

#include <cstring>

namespace qm {

bool TLineRecord::operator==(const TLineRecord& o) const
{
    return std::memcmp(this, &o, sizeof(TLineRecord)) == 0;
}

int TLineTable::LineCount() const
{
    // nCount runs one ahead: 0 and 1 both give 0, 5 gives 4.
    const int n = nCount - 1;
    return n < 0 ? 0 : (n > kLineTableRecords ? kLineTableRecords : n);
}

} // namespace qm
