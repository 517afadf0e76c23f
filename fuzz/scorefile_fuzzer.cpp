// libFuzzer target over whole-file loading. Whatever the input holds, loading ends, gives every
// object one owner and leaks nothing; a score that loads has a whole grid in every part, and saving
// it, loading the result and saving again reaches a fixed point.
#include "scorefuzzsupport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    qm::fuzz::QuietFuzzLogging();
    if (nSize > 1 << 20)
        return 0;
    qm::CStandaloneScoreDocument first;
    auto pScore = qm::fuzz::LoadScoreRecords(std::vector<qm::BYTE>(pData, pData + nSize), first);
    if (pScore)
        qm::fuzz::CheckSaveFixedPoint(*pScore);
    return 0;
}
