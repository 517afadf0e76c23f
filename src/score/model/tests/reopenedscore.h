// A score file read back and saved again, as reopening it in the program does.
#pragma once

#include "score/model/tests/scorefixtures.h"

namespace qm::test {

// The bytes of the score read from these bytes and saved again; empty when they do not read.
inline std::vector<BYTE> ReopenedScoreBytes(const std::vector<BYTE>& bytes)
{
    CStandaloneScoreDocument document;
    std::unique_ptr<CScore> pScore = LoadScoreBytes(bytes, document);
    if (!pScore)
        return {};
    document.SetScore(pScore.get());
    std::vector<BYTE> reopened = SaveScoreBytes(*pScore);
    document.SetScore(nullptr);
    return reopened;
}

} // namespace qm::test
