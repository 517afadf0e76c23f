// The limits of a score file: a score is past one exactly when the writer cannot save it, and the
// message names the limit, the count reached and what to do.
#include "framework/io/zavwriter.h"
#include "score/model/formatlimits.h"
#include "score/model/tests/scorefixtures.h"
#include "score/symbols/clefchunk.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QString>

namespace qm {
namespace {

class FormatLimitsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
        score.SetOwner(&document);
        document.SetScore(&score);
    }
    void TearDown() override
    {
        document.SetScore(nullptr);
        QLoggingCategory::setFilterRules(QString());
    }

    bool Saves()
    {
        CZAVWriter writer;
        score.Save(writer);
        return !writer.HasError();
    }

    CStandaloneScoreDocument document;
    CScore score;
};

// The "at most" figure of a message.
int MostOf(const CString& text)
{
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("at most (\\d+)")).match(QString::fromUtf8(text.GetString()));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Beams and tuplets are listed beside the bars of their staff: a beamed triplet in every bar (as
// in the four-staff, 8,000-bar score that could be edited but not saved) brings a staff to its
// limit long before its bars alone would.
TEST_F(FormatLimitsTest, BeamedTripletsInEveryBarBringAStaffToItsLimitBeforeItsBars)
{
    std::unique_ptr<CScore> pScore = test::MakeLargeScore(document, 2, 6000);
    CSystemManager& manager = *pScore->GetPart(0)->GetSystemManager();
    EXPECT_TRUE(FindFormatLimitPassed(*pScore).IsEmpty());
    test::AddFixtureBeamGroups(*pScore, manager.GetStaff(1), 1, true);
    const CString text = FindFormatLimitPassed(*pScore);
    EXPECT_TRUE(QString(text.GetString()).startsWith("Staff 2 of part 1 holds 6000 bars and 12000 beams"))
        << text.GetString();
    CZAVWriter writer;
    pScore->Save(writer);
    EXPECT_TRUE(writer.HasError());
}

TEST_F(FormatLimitsTest, ABarIsPastItsLimitExactlyWhenItsSymbolsNoLongerSave)
{
    test::AddFixturePart(score, 2, 3);
    CMeasure* pMeasure = score.GetPart(0)->GetSystemManager()->GetStaff(1)->GetMeasure(2);
    while (FindFormatLimitPassed(score).IsEmpty())
        pMeasure->AddChunk(new CClefChunk(test::FixtureNewId(score), CClefChunk::KIND_BASS));
    const CString text = FindFormatLimitPassed(score);
    EXPECT_TRUE(QString(text.GetString()).startsWith("Bar 3 of staff 2 in part 1 holds "))
        << text.GetString();
    EXPECT_EQ(int(pMeasure->GetChunks().size()), MostOf(text) + 1) << text.GetString();
    EXPECT_FALSE(Saves());
    pMeasure->RemoveChunk(pMeasure->GetChunks().back(), true, nullptr);
    EXPECT_TRUE(FindFormatLimitPassed(score).IsEmpty());
    EXPECT_TRUE(Saves());
}

TEST_F(FormatLimitsTest, AScoreWithinEveryLimitPassesNone)
{
    CStandaloneScoreDocument fixtureDocument;
    const std::unique_ptr<CScore> pFixture = test::MakeFixtureScore(fixtureDocument);
    EXPECT_TRUE(FindFormatLimitPassed(*pFixture).IsEmpty());
    EXPECT_TRUE(FindFormatLimitPassed(score).IsEmpty());
}

} // namespace
} // namespace qm
