// What the fuzzers of whole score files share: a loaded score's grids are whole, and its save
// loads, after which saving, loading and saving again reaches a fixed point. Loading and saving
// come from the score tests' own helpers.
#pragma once

#include "fuzzsupport.h"
#include "score/model/tests/scorefixtures.h"

#include <memory>
#include <vector>

namespace qm::fuzz {

// Loads a record stream without message boxes: null when the header or the body is refused. A
// score that loads has whole grids.
inline std::unique_ptr<CScore> LoadScoreRecords(const std::vector<BYTE>& bytes, IScoreDocument& document)
{
    auto pScore = test::LoadScoreBytes(bytes, document);
    if (pScore)
        FuzzCheck(test::ScoreGridsHold(*pScore));
    return pScore;
}

// The bytes of a save; empty when the score cannot be written (a record too long).
inline std::vector<BYTE> SaveWritableScore(CScore& score)
{
    CZAVWriter writer;
    score.Save(writer);
    if (writer.HasError())
        return {};
    return std::vector<BYTE>(writer.GetData(), writer.GetData() + writer.GetLength());
}

// The save of a loaded score loads; from then on saving, loading and saving again gives the same
// bytes. A score that cannot be written (a record too long) is left.
inline void CheckSaveFixedPoint(CScore& score)
{
    const std::vector<BYTE> x = SaveWritableScore(score);
    if (x.empty())
        return;
    CStandaloneScoreDocument second;
    auto pAgain = LoadScoreRecords(x, second);
    FuzzCheck(pAgain != nullptr);
    const std::vector<BYTE> y = SaveWritableScore(*pAgain);
    FuzzCheck(!y.empty());
    CStandaloneScoreDocument third;
    auto pThird = LoadScoreRecords(y, third);
    FuzzCheck(pThird != nullptr);
    FuzzCheck(SaveWritableScore(*pThird) == y);
}

} // namespace qm::fuzz
