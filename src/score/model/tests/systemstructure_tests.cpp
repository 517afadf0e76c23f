// Bar column operations: split (widths and multi-measure rests), scaling, multi-measure rests and
// bar numbers, the exchange of staff rows, each undone back to the saved bytes.
#include "editing/tests/editingfixtures.h"
#include "score/model/measure.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/symbols/barlinechunk.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

namespace qm {
namespace {

using test::CEditContext;

struct CSystemStructureFixture : CEditContext
{
    CSystemStructureFixture() { QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false")); }
    ~CSystemStructureFixture() { QLoggingCategory::setFilterRules(QString()); }
    CSystemManager& Piano() { return Manager(0); }
};

TEST(SystemStructureTest, SplitDividesTheWidthAndMovesAMultiRestOnlyFromTheLeftHalf)
{
    struct Case
    {
        int x;
        int nRest;
        int nOldRest;
        int nNewRest;
    };
    const Case cases[] = {
        { 4000, 0, 0, 0 },
        { 4000, 5, 0, 5 },
        { 7000, 5, 5, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        CSystemStructureFixture f;
        CSystem* pColumn = f.Piano().GetSystem(1);
        pColumn->SetWidth(12000);
        pColumn->ScaleWidth(1.0);
        pColumn->SetMultiRestCount(c.nRest);
        const std::vector<BYTE> before = f.Save();
        f.transaction.BeginGroup(0);
        CSystem* pNew = pColumn->Split(c.x, &f.transaction);
        f.transaction.EndGroup();
        ASSERT_NE(pNew, nullptr);
        EXPECT_EQ(pColumn->GetNext(), pNew);
        EXPECT_EQ(f.Piano().GetSystemCount(), 9);
        EXPECT_EQ(pColumn->GetWidth(), c.x);
        EXPECT_EQ(pNew->GetWidth(), 12000 - c.x);
        EXPECT_EQ(pColumn->GetMultiRestCount(), c.nOldRest);
        EXPECT_EQ(pNew->GetMultiRestCount(), c.nNewRest);
        ASSERT_TRUE(f.stack.Undo());
        EXPECT_EQ(f.Save(), before);
    }
}

TEST(SystemStructureTest, ScalingTruncatesTowardsZero)
{
    CSystemStructureFixture f;
    CSystem* pColumn = f.Piano().GetSystem(2);
    const int params[] = { 7, -7, 100, 1, -4516 };
    for (int i = 0; i < 5; ++i)
        pColumn->SetParam(i, params[i]);
    pColumn->SetWidth(15451);
    f.transaction.BeginGroup(0);
    pColumn->ScaleBy(&f.transaction, 50);
    f.transaction.EndGroup();
    const int expected[] = { 3, -3, 50, 0, -2258 };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(pColumn->GetParam(i), expected[i]) << i;
    EXPECT_EQ(pColumn->GetWidth(), 7725);
}

TEST(SystemStructureTest, AMultiRestEmptiesTheBarAndRaisesTheLaterBarNumbers)
{
    CSystemStructureFixture f;
    CSystem* pColumn = f.Piano().GetSystem(2);
    f.AddChunk(pColumn->GetMeasure(0), 4000);
    f.Piano().RenumberBars();
    const int nBefore = f.Piano().GetSystem(5)->GetStartBarline()->GetBarNumber();
    const std::vector<BYTE> before = f.Save();
    pColumn->SetMultiRest(&f.transaction, 4);
    EXPECT_TRUE(pColumn->GetMeasure(0)->GetChunks().empty());
    EXPECT_EQ(pColumn->GetMultiRestCount(), 4);
    EXPECT_EQ(f.Piano().GetSystem(5)->GetStartBarline()->GetBarNumber(), nBefore + 3);
    EXPECT_EQ(f.stack.GetHistoryNames(CUndoStack::ID_EDIT_UNDO).front(),
        CString("Insert multi-measure rest symbol"));
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(f.Save(), before);
}

TEST(SystemStructureTest, OnlyAnEmptyColumnWithoutItsOwnTimeSignatureCanBeRemoved)
{
    CSystemStructureFixture f;
    for (int nBar : { 4, 6 }) {
        for (int nRow = 0; nRow < 2; ++nRow)
            f.Piano().GetSystem(nBar)->GetMeasure(nRow)->ClearContentDirect(nullptr, false);
    }
    EXPECT_FALSE(f.Piano().GetSystem(4)->CanRemove());
    CSystem* pColumn = f.Piano().GetSystem(6);
    EXPECT_TRUE(pColumn->CanRemove());
    pColumn->GetMeasure(1)->AddChunk(
        new test::CPlainMeasureChunk(MakeZAVTag("rect"), f.transaction.NewObjectId(), 100));
    EXPECT_FALSE(pColumn->CanRemove());
}

TEST(SystemStructureTest, PermutingRowsMovesVisibleMeasuresPastHiddenOnes)
{
    CSystemStructureFixture f;
    // Four main staves: A, hidden, B, hidden in bar 3.
    f.transaction.BeginGroup(0);
    f.Piano().InsertStaffUndoable(&f.transaction, 0, 2);
    f.Piano().InsertStaffUndoable(&f.transaction, 0, 3);
    f.transaction.EndGroup();
    CSystem* pColumn = f.Piano().GetSystem(3);
    CMeasure* pA = pColumn->GetMeasure(0);
    CMeasure* pHidden1 = pColumn->GetMeasure(1);
    CMeasure* pB = pColumn->GetMeasure(2);
    CMeasure* pHidden2 = pColumn->GetMeasure(3);
    pHidden1->ChangeVisibility(nullptr, false);
    pHidden2->ChangeVisibility(nullptr, false);
    // Measures of new staves start hidden.
    pB->ChangeVisibility(nullptr, true);
    const std::vector<BYTE> before = f.Save();

    f.transaction.BeginGroup(0);
    pColumn->PermuteRows({ 2, 3 }, 2, &f.transaction, 0);
    f.transaction.EndGroup();
    EXPECT_FALSE(pColumn->GetMeasure(0)->IsVisible());
    EXPECT_FALSE(pColumn->GetMeasure(1)->IsVisible());
    EXPECT_EQ(pColumn->GetMeasure(2)->GetObjectId(), pA->GetObjectId());
    EXPECT_EQ(pColumn->GetMeasure(3)->GetObjectId(), pB->GetObjectId());
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(f.Save(), before);

    // A count that does not match the visible measures changes nothing.
    f.transaction.BeginGroup(0);
    pColumn->PermuteRows({ 1 }, 1, &f.transaction, 0);
    f.transaction.EndGroup();
    EXPECT_EQ(f.Save(), before);
}

} // namespace
} // namespace qm
