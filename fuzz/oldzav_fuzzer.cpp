// libFuzzer target over the importer of ZAV files of the layout before records (versions below
// 512). Whatever the input holds, the import ends, fails cleanly or gives a score whose grids are
// whole, and nothing leaks; the save of an imported score loads, and from then on saving, loading
// and saving again gives the same bytes.
#include "scorefuzzsupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    qm::fuzz::QuietFuzzLogging();
    if (nSize > 1 << 20)
        return 0;
    qm::CZAVReader reader("", nullptr);
    reader.LoadFromBytes(pData, int(nSize));
    if (reader.CheckHeader() != qm::ZAVHeaderCheck::OldLayout)
        return 0;
    qm::CStandaloneScoreDocument document;
    qm::CScore score;
    score.SetOwner(&document);
    if (!score.ReadOldBody(reader))
        return 0;
    qm::fuzz::FuzzCheck(qm::test::ScoreGridsHold(score));
    qm::fuzz::CheckSaveFixedPoint(score);
    return 0;
}
