#include "score/model/endingpassrecord.h"

#include <algorithm>
#include <cstdint>

namespace qm {

void CEndingPassRecord::Expand(int nOuterMask, int nPasses)
{
    // 64 bits and shifts capped at 32: a large repeat count from a file pushes bits out of the
    // 32-bit mask instead of shifting past the width of the type.
    std::uint64_t result = 0;
    const auto shiftIn = [&result](int nBits) { result = nBits >= 32 ? 0 : (result << nBits) & 0xFFFFFFFFu; };
    const std::uint32_t pass = std::uint32_t(m_nPassMask);
    const std::uint32_t inner = std::uint32_t(m_nInnerMask);
    const std::uint32_t outer = std::uint32_t(nOuterMask);
    for (int p = std::min(nPasses, 32) - 1; p >= 0; --p) {
        const std::uint32_t d = std::uint32_t(1) << p;
        if (outer & d) {
            const int c = std::max(m_nRepeatCount, 2);
            shiftIn(c);
            if (pass & d)
                result |= 1;
            if ((inner & d) && c < 32)
                result |= ((std::uint64_t(1) << c) - 2);
        } else {
            shiftIn(1);
            if (pass & d)
                result |= 1;
        }
    }
    m_nPassMask = int(std::uint32_t(result & 0xFFFFFFFFu));
}

} // namespace qm
