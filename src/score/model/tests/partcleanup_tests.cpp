// Part-wide clean-up: unread ending numbers, one time signature for the part, one bar layout.
#include "score/model/tests/measureeditfixtures.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/timesignaturechunk.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(PartCleanupTest, UnreadEndingsAreNumberedByTheBarlinesThatCloseTheEndingBefore)
{
    test::CMeasureEditFixture f(1, 5);
    // A first ending opens after bar 0; the second and third open where the previous one closes.
    const auto end = [&f](int nBar) { return f.Manager().GetSystem(nBar)->GetEndBarline(); };
    end(0)->SetEndingNumbers(255);
    for (int b : { 1, 2 }) {
        end(b)->SetEndingEnd(true);
        end(b)->SetEndingNumbers(255);
    }
    end(3)->SetEndingEnd(true);
    // Read numbers stay.
    end(4)->SetEndingNumbers(8);
    f.Manager().NumberUnreadEndings(&f.direct);
    EXPECT_EQ(end(0)->GetEndingNumbers(), 1u);
    EXPECT_EQ(end(1)->GetEndingNumbers(), 2u);
    EXPECT_EQ(end(2)->GetEndingNumbers(), 4u);
    EXPECT_EQ(end(3)->GetEndingNumbers(), 0u);
    EXPECT_EQ(end(4)->GetEndingNumbers(), 8u);
}

TEST(PartCleanupTest, UnifiedTimeSignaturesLeaveOneOnTheFirstBar)
{
    test::CMeasureEditFixture f(1, 4);
    CSystemManager& manager = f.Manager();
    for (CSystem* pSystem : manager.GetSystems())
        pSystem->SetTimeSignature(nullptr);
    manager.UnifyTimeSignatures(&f.direct);
    CTimeSignatureChunk* pFirst = manager.GetFirstSystem()->GetTimeSignature();
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(pFirst->GetNumerator(), 4);
    EXPECT_EQ(pFirst->GetDenominator(), 0);

    // A later time signature of its own goes; its bars take the first one.
    auto* pLater = new CTimeSignatureChunk(f.NewId());
    manager.GetSystem(2)->SetTimeSignature(pLater);
    manager.PropagateTimeSignatures();
    ASSERT_TRUE(manager.GetSystem(2)->HasOwnTimeSignature());
    manager.UnifyTimeSignatures(&f.direct);
    for (CSystem* pSystem : manager.GetSystems())
        EXPECT_EQ(pSystem->GetTimeSignature(), pFirst);
}

TEST(PartCleanupTest, TheModelsLayoutGoesToEveryBarOfTheStavesShownOnItsLine)
{
    test::CMeasureEditFixture f(2, 3);
    CSystemManager& manager = f.Manager();
    CSystem* pModel = manager.GetSystem(1);
    pModel->SetParam(0, 500);
    pModel->GetMeasure(0)->SetOnLine(true);
    pModel->GetMeasure(0)->SetParam(2, 1234);
    pModel->GetMeasure(1)->SetOnLine(false);
    pModel->GetMeasure(1)->SetParam(2, 999);
    const int nOther = manager.GetSystem(0)->GetMeasure(1)->GetParam(2);
    manager.CopySystemLayout(&f.direct, pModel);
    for (int b : { 0, 2 }) {
        SCOPED_TRACE(b);
        EXPECT_EQ(manager.GetSystem(b)->GetParam(0), 500);
        EXPECT_EQ(manager.GetSystem(b)->GetMeasure(0)->GetParam(2), 1234);
        EXPECT_EQ(manager.GetSystem(b)->GetMeasure(1)->GetParam(2), nOther);
    }
}

} // namespace
} // namespace qm
