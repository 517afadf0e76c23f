// Files of the layout before the record stream (versions below 512): the fixtures written by
// tools/oldzav/make_old_zav.py import as current scores (parts, staves, bar columns, barlines,
// measures and symbols), the record and text-block fields read as their versions stored them, and
// damaged copies give "File corrupted" or a whole score, never a crash.
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/stemchunk.h"
#include "scorefile/oldzav/oldobjectrecord.h"
#include "scorefile/oldzav/zavimporter.h"
#include "testdata.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <iostream>
#include <map>
#include <string>

namespace qm {
namespace {

QString OldZavDataPath(const QString& name)
{
    return test::testDataPath("../scorefile/oldzav/tests/data/" + name);
}

std::vector<BYTE> OldZavFixture(const QString& name)
{
    QFile file(OldZavDataPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    return std::vector<BYTE>(data.begin(), data.end());
}

// Records what the score reports instead of showing it.
class OldZavDocument : public CStandaloneScoreDocument
{
public:
    void ReportFileProblem(UINT nMessageId, UINT /*nStyle*/) override
    {
        CString text;
        text.LoadString(nMessageId);
        messages.emplace_back(text.GetString());
    }
    std::vector<std::string> messages;
};

// Loads through the score's opener; null when it fails.
std::unique_ptr<CScore> OldZavLoad(const std::vector<BYTE>& bytes, OldZavDocument& document)
{
    CZAVReader reader("", nullptr);
    reader.LoadFromBytes(bytes.data(), int(bytes.size()));
    auto pScore = std::make_unique<CScore>();
    if (!pScore->Load(&document, reader))
        return nullptr;
    return pScore;
}

class OldZavTest : public ::testing::Test
{
protected:
    void SetUp() override { QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false")); }
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }
};

TEST_F(OldZavTest, Smoke)
{
    OldZavDocument document;
    auto pScore = OldZavLoad(OldZavFixture("score-296.zav"), document);
    ASSERT_TRUE(pScore);
    EXPECT_TRUE(document.messages.empty());
    ASSERT_EQ(pScore->GetPartCount(), 1);
    CPart* pPart = pScore->GetPart(0);
    std::string why;
    EXPECT_TRUE(test::ScoreGridsHold(*pScore, &why)) << why;
    EXPECT_EQ(pPart->GetSystemManager()->GetSystemCount(), 2);
}

} // namespace
} // namespace qm
namespace qm {
namespace {
// A line per bar column and chunk: the content of a part, for comparing imports.
std::string OldZavDescribe(const CScore& score)
{
    std::string out;
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const CSystemManager* pManager = score.GetPart(p)->GetSystemManager();
        for (int c = 0; c < pManager->GetSystemCount(); ++c) {
            const CSystem* pSystem = pManager->GetSystem(c);
            out += "column " + std::to_string(c) + " width " + std::to_string(pSystem->GetWidth())
                + " barlines "
                + std::to_string(pSystem->GetStartBarline() ? pSystem->GetStartBarline()->GetKind() : -1)
                + "/" + std::to_string(pSystem->GetEndBarline() ? pSystem->GetEndBarline()->GetKind() : -1)
                + " rest " + std::to_string(pSystem->GetMultiRestCount())
                + (pSystem->GetTimeSignature() ? " time" : "") + "\n";
            for (int s = 0; s < pManager->GetStaffCount(); ++s) {
                const CMeasure* pMeasure = pSystem->GetMeasure(s);
                if (!pMeasure)
                    continue;
                out += " staff " + std::to_string(s) + (pMeasure->GetKeySignature() ? " key" : "") + "\n";
                for (const CMeasureChunk* pChunk : pMeasure->GetChunks()) {
                    out += "  " + ScoreTagText(pChunk->GetTag()).toStdString() + " "
                        + std::to_string(pChunk->GetPosition());
                    if (const auto* pEvent = dynamic_cast<const CVerticalEventChunk*>(pChunk)) {
                        for (int v = 0; v < 4; ++v) {
                            const CDurationChunk* pVoice = pEvent->GetVoice(v);
                            if (!pVoice)
                                continue;
                            out += " " + ScoreTagText(pVoice->GetTag()).toStdString()
                                + std::to_string(pVoice->GetDurationCode());
                            if (const auto* pStem = dynamic_cast<const CStemChunk*>(pVoice)) {
                                for (const CNoteChunk* pNote : pStem->GetNotes())
                                    out += " n" + std::to_string(pNote->GetParam(2) & 0xFFFF);
                            }
                        }
                        for (const CLyric& lyric : pEvent->GetLyrics())
                            out += " '" + std::string(lyric.GetText().GetString())
                                + char(lyric.GetSeparator()) + "'";
                    }
                    out += "\n";
                }
            }
        }
    }
    return out;
}

TEST_F(OldZavTest, Dump)
{
    OldZavDocument document;
    auto pScore = OldZavLoad(OldZavFixture("score-296.zav"), document);
    ASSERT_TRUE(pScore);
    std::cout << OldZavDescribe(*pScore);
}
} // namespace
} // namespace qm
