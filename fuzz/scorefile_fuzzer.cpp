// libFuzzer target over whole-file loading. Whatever the input holds, loading ends, gives every
// object one owner and leaks nothing; a score that loads has a whole grid in every part, and saving
// it, loading the result and saving again reaches a fixed point.
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "fuzzsupport.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/systemmanager.h"

#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Loads without message boxes: null when the header or the body is refused.
std::unique_ptr<qm::CScore> ScoreFileFuzzLoad(
    const std::vector<qm::BYTE>& bytes, qm::IScoreDocument& document)
{
    qm::CZAVReader reader("", nullptr);
    reader.LoadFromBytes(bytes.data(), int(bytes.size()));
    if (reader.CheckHeader() != qm::ZAVHeaderCheck::Records)
        return nullptr;
    auto pScore = std::make_unique<qm::CScore>();
    pScore->SetOwner(&document);
    if (!pScore->ReadBody(reader))
        return nullptr;
    for (int i = 0; i < pScore->GetPartCount(); ++i) {
        const qm::CSystemManager* pManager = pScore->GetPart(i)->GetSystemManager();
        qm::fuzz::FuzzCheck(pManager && pManager->CheckGrid());
    }
    return pScore;
}

// The bytes of a save; empty when the score cannot be written (a record too long).
std::vector<qm::BYTE> ScoreFileFuzzSave(qm::CScore& score)
{
    qm::CZAVWriter writer;
    score.Save(writer);
    if (writer.HasError())
        return {};
    return std::vector<qm::BYTE>(writer.GetData(), writer.GetData() + writer.GetLength());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    static const bool bQuiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
        return true;
    }();
    (void)bQuiet;
    if (nSize > 1 << 20)
        return 0;
    qm::CStandaloneScoreDocument first;
    auto pScore = ScoreFileFuzzLoad(std::vector<qm::BYTE>(pData, pData + nSize), first);
    if (!pScore)
        return 0;
    const std::vector<qm::BYTE> x = ScoreFileFuzzSave(*pScore);
    if (x.empty())
        return 0;
    qm::CStandaloneScoreDocument second;
    auto pAgain = ScoreFileFuzzLoad(x, second);
    qm::fuzz::FuzzCheck(pAgain != nullptr);
    const std::vector<qm::BYTE> y = ScoreFileFuzzSave(*pAgain);
    qm::fuzz::FuzzCheck(!y.empty());
    qm::CStandaloneScoreDocument third;
    auto pThird = ScoreFileFuzzLoad(y, third);
    qm::fuzz::FuzzCheck(pThird != nullptr);
    qm::fuzz::FuzzCheck(ScoreFileFuzzSave(*pThird) == y);
    return 0;
}
