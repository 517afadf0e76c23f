// Edits that take a score past what a score file holds are refused: the document hears of the
// group when it closes, and refusing it undoes every group since and leaves nothing to redo.
#include "editing/measurechunkoperations.h"
#include "editing/tests/editingfixtures.h"
#include "score/model/formatlimits.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QString>

#include <string>

namespace qm {
namespace {

class CLimitNotedDocument : public CStandaloneScoreDocument
{
public:
    void OnEditPastFormatLimit() override { ++nNotices; }
    int nNotices = 0;
};

bool SavesWhole(CScore& score)
{
    CZAVWriter writer;
    score.Save(writer);
    return !writer.HasError();
}

struct CLimitEdit
{
    CLimitNotedDocument document;
    std::unique_ptr<CScore> pScore;
    CUndoStack stack { &document };
    CEditTransaction transaction { &document, &stack, &document.GetObjectIdCounter() };
    CScoreObjectRegistry::CScopedOverride plainChunks { test::kEditingPlainTag,
        &test::CPlainMeasureChunk::Make, SCORE_ROLE_MEASURE_CHUNK | SCORE_ROLE_RECORD };
    CMeasure* pFull = nullptr;

    // A bar one symbol short of the most its record holds.
    CLimitEdit()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
        pScore = std::make_unique<CScore>();
        pScore->SetOwner(&document);
        document.SetScore(pScore.get());
        test::AddFixturePart(*pScore, 1, 2);
        pFull = pScore->GetPart(0)->GetSystemManager()->GetStaff(0)->GetMeasure(1);
        while (FindFormatLimitPassed(*pScore).IsEmpty())
            AddDirectly();
        for (int i = 0; i < 2; ++i)
            pFull->RemoveChunk(pFull->GetChunks().back(), true, nullptr);
    }
    ~CLimitEdit()
    {
        stack.DeleteOperationList();
        document.SetScore(nullptr);
        QLoggingCategory::setFilterRules(QString());
    }
    void AddDirectly()
    {
        pFull->AddChunk(new test::CPlainMeasureChunk(test::kEditingPlainTag, transaction.NewObjectId(), 0));
    }
    void InsertSymbols(int nSymbols)
    {
        CEditGroup group(&transaction, 44001);
        for (int i = 0; i < nSymbols; ++i)
            transaction.Execute(std::make_unique<COpMeasureChunkIns>(
                pFull, test::kEditingPlainTag, 100 + i, transaction.NewObjectId(), 0));
    }
    bool Saves() { return SavesWhole(*pScore); }
};

TEST(FormatLimitEdit, AnEditPastALimitIsRefusedWithEveryGroupAfterItAndCannotBeRedone)
{
    CLimitEdit edit;
    const std::size_t nStart = edit.pFull->GetChunks().size();
    edit.InsertSymbols(1);
    EXPECT_TRUE(edit.transaction.GetFormatLimitPassed().IsEmpty()) << "the last symbol the bar holds";
    EXPECT_TRUE(edit.Saves());
    edit.InsertSymbols(1);
    const CString strLimit = edit.transaction.GetFormatLimitPassed();
    EXPECT_TRUE(QString(strLimit.GetString()).startsWith("Bar 2 of staff 1 in part 1 holds "))
        << strLimit.GetString();
    EXPECT_EQ(edit.document.nNotices, 1);
    // A group closed before the refusal comes is refused with it, and announced once.
    edit.InsertSymbols(3);
    EXPECT_EQ(edit.document.nNotices, 1);
    EXPECT_EQ(edit.stack.GetUndoCount(), 3);

    EXPECT_EQ(edit.transaction.RefuseEditPastFormatLimit(), strLimit);
    EXPECT_EQ(edit.pFull->GetChunks().size(), nStart + 1);
    EXPECT_EQ(edit.stack.GetUndoCount(), 1);
    EXPECT_FALSE(edit.stack.CanRedo());
    EXPECT_TRUE(edit.Saves());
    EXPECT_TRUE(edit.transaction.GetFormatLimitPassed().IsEmpty());
    EXPECT_TRUE(edit.transaction.RefuseEditPastFormatLimit().IsEmpty()) << "nothing waits any more";
    EXPECT_EQ(edit.stack.GetUndoCount(), 1);

    // Later edits are checked afresh.
    edit.InsertSymbols(2);
    EXPECT_EQ(edit.document.nNotices, 2);
    EXPECT_FALSE(edit.transaction.RefuseEditPastFormatLimit().IsEmpty());
    EXPECT_EQ(edit.pFull->GetChunks().size(), nStart + 1);
}

// Bars appended one step at a time: the step that passes the part's limit is refused, and the
// figure the message gives is the number of bars that saves.
TEST(FormatLimitEdit, AppendingBarsPastWhatAPartHoldsIsRefusedAtTheBarThatPassesIt)
{
    test::TRecordingScore<CLimitNotedDocument> edit;
    CLimitNotedDocument& document = edit.document;
    CScore& score = edit.score;
    CEditTransaction& transaction = edit.transaction;
    CPart* pPart = test::AddFixturePart(score, 1, 16200);
    pPart->SetName("Flute");
    CSystemManager& manager = *pPart->GetSystemManager();
    while (transaction.GetFormatLimitPassed().IsEmpty() && manager.GetSystemCount() < 17000) {
        CEditGroup group(&transaction, 44001);
        manager.InsertSystemUndoable(&transaction, manager.GetSystemCount(), false);
    }
    const int nBars = manager.GetSystemCount();
    const CString strLimit = transaction.GetFormatLimitPassed();
    EXPECT_EQ(strLimit,
        CString("The part \"Flute\" has " + std::to_string(nBars)
            + " bars; with its 1 staves and page "
              "settings a score file holds at most "
            + std::to_string(nBars - 1) + " bars in one part. Split the score into several files."));
    EXPECT_EQ(document.nNotices, 1);
    EXPECT_FALSE(SavesWhole(score));
    EXPECT_EQ(transaction.RefuseEditPastFormatLimit(), strLimit);
    EXPECT_EQ(manager.GetSystemCount(), nBars - 1);
    EXPECT_TRUE(SavesWhole(score));
}

} // namespace
} // namespace qm
