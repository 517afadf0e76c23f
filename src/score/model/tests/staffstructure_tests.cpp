// A staff's structure: ossia staves found and created, their visibility, deleting a staff with its
// ossia staves as one undoable step, clearing, detaching and filling missing measures.
#include "editing/tests/editingfixtures.h"
#include "score/model/longchunkdata.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/spannertestdoubles.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/midieventchunks.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <memory>

namespace qm {
namespace {

using test::CEditContext;

// Wraps an edit context whose first manager is a piano with two main staves. Inherited members do
// the work: the transaction records changes, the stack counts and undoes them, and Save gives the
// bytes that tests compare.
struct CStaffStructureFixture : CEditContext
{
    // Qt's logging filter is process-wide, so the destructor sets the rules again; otherwise the
    // silencing would outlive the fixture and reach later tests in the same run.
    CStaffStructureFixture() { QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false")); }
    ~CStaffStructureFixture() { QLoggingCategory::setFilterRules(QString()); }

    CSystemManager& Piano() { return Manager(0); }
    // Two ossia staves above and one below the upper piano staff, as one recorded step.
    CStaff* AddOssiaStaves()
    {
        // Held as a pointer because the index shifts: with two ossia staves above, the main staff
        // moves from 0 to 2, and GetStaff(0) then yields the outer ossia.
        CStaff* pMain = Piano().GetStaff(0);
        transaction.BeginGroup(0);
        // Level 0 must exist before level 1, since creation reaches only one level beyond the last
        // ossia staff on that side.
        pMain->GetOrCreateOssiaAbove(&transaction, 0, pMain);
        pMain->GetOrCreateOssiaAbove(&transaction, 1, pMain);
        pMain->GetOrCreateOssiaBelow(&transaction, 0, pMain);
        transaction.EndGroup();
        return pMain;
    }
};

// Measure slots of a loose staff: inserting clamps to the ends, removing compacts every empty
// slot unless the caller keeps the one it opened.
TEST(StaffStructureTest, MeasureSlotsInsertAtTheClampedIndexAndCompactOnRemoval)
{
    // The vector owns the measures while the staff gets raw pointers. It is declared before the
    // staff, so the measures are destroyed after it.
    std::vector<std::unique_ptr<CMeasure>> measures;
    for (DWORD id = 1; id <= 4; ++id)
        measures.push_back(std::make_unique<CMeasure>(id));
    CStaff staff(9);
    staff.InsertMeasure(0, measures[0].get());
    staff.InsertMeasure(99, measures[1].get()); // beyond the last slot: appended
    staff.InsertMeasure(-5, measures[2].get()); // before the first: first
    // Lists the slots by object id, with 0 for an empty slot. The ids start at 1, so 0 can't be
    // mistaken for a measure.
    const auto ids = [&staff] {
        std::vector<DWORD> result;
        for (int b = 0; b < staff.GetMeasureCount(); ++b)
            result.push_back(staff.GetMeasure(b) ? staff.GetMeasure(b)->GetObjectId() : 0);
        return result;
    };
    // Id 1 goes in first, 99 clamps to the end and gives 1, 2, then -5 clamps to the front and
    // gives 3, 1, 2.
    EXPECT_EQ(ids(), std::vector<DWORD>({ 3, 1, 2 }));
    EXPECT_EQ(measures[1]->GetStaff(), &staff);

    EXPECT_EQ(staff.RemoveMeasureAt(1, true), measures[0].get());
    EXPECT_EQ(ids(), std::vector<DWORD>({ 3, 0, 2 })) << "the slot is kept";
    // A null measure is accepted and opens an empty slot, here at the end, so the next removal has
    // two gaps to close.
    staff.InsertMeasure(3, nullptr);
    EXPECT_EQ(ids(), std::vector<DWORD>({ 3, 0, 2, 0 }));
    // Taking id 3 from 3, 0, 2, 0 without keeping the slot also drops both older gaps, so id 2
    // moves from index 2 to index 0.
    EXPECT_EQ(staff.RemoveMeasureAt(0, false), measures[2].get());
    EXPECT_EQ(ids(), std::vector<DWORD>({ 2 })) << "every empty slot goes";
    // An index past the end returns null and leaves the slots as they are; unlike insertion,
    // removal doesn't clamp.
    EXPECT_EQ(staff.RemoveMeasureAt(5, false), nullptr);
    EXPECT_EQ(ids(), std::vector<DWORD>({ 2 }));
    EXPECT_EQ(staff.RemoveMeasureAt(0, false), measures[1].get());
    EXPECT_EQ(staff.GetMeasureCount(), 0);
}

TEST(StaffStructureTest, OssiaStavesAreCountedOutwardsAndCreatedOneLevelBeyondTheLast)
{
    CStaffStructureFixture f;
    CStaff* pMain = f.Piano().GetStaff(0);
    // Set before the ossia staves are made, because they take the pattern's value at creation; the
    // loop below looks for it in all eight bars.
    pMain->GetMeasure(0)->SetParam(1, 321);
    f.AddOssiaStaves();
    EXPECT_EQ(pMain->CountOssiaAbove(), 2);
    EXPECT_EQ(pMain->CountOssiaBelow(), 1);
    // Two main staves plus the three ossia staves just added.
    ASSERT_EQ(f.Piano().GetStaffCount(), 5);
    // The nearest ossia above stands directly over the main staff.
    EXPECT_EQ(pMain->GetOssiaAbove(0), f.Piano().GetStaff(pMain->GetListIndex() - 1));
    EXPECT_EQ(pMain->GetOssiaAbove(1), f.Piano().GetStaff(pMain->GetListIndex() - 2));
    EXPECT_EQ(pMain->GetOssiaAbove(2), nullptr);
    // Every measure of a new ossia staff takes the pattern's first-measure parameters.
    for (int nBar = 0; nBar < 8; ++nBar)
        EXPECT_EQ(pMain->GetOssiaBelow(0)->GetMeasure(nBar)->GetParam(1), 321);

    f.transaction.BeginGroup(0);
    CStaff* pSecond = pMain->GetOrCreateOssiaBelow(&f.transaction, 1, pMain);
    // Levels 0 and 1 exist by now, so the next free level is 2. Asking for 3 would leave a gap and
    // yields null.
    EXPECT_EQ(pMain->GetOrCreateOssiaBelow(&f.transaction, 3, pMain), nullptr);
    f.transaction.EndGroup();
    ASSERT_NE(pSecond, nullptr);
    // The second staff below lands under the first one, not directly under the main staff, so
    // levels keep counting outwards.
    EXPECT_EQ(pSecond->GetListIndex(), pMain->GetListIndex() + 2);
    EXPECT_EQ(pSecond->GetKind(), CStaff::KIND_OSSIA_BELOW);
    EXPECT_EQ(pMain->CountOssiaBelow(), 2);
    // An existing level is returned as it stands, so the call can be repeated without adding a
    // staff.
    EXPECT_EQ(pMain->GetOrCreateOssiaBelow(&f.transaction, 0, pMain), pMain->GetOssiaBelow(0));
    // An ossia staff has no ossia staves of its own.
    EXPECT_EQ(pSecond->CountOssiaBelow(), -1);
    // The refusal depends on the staff the call is made on; passing a main staff as the pattern
    // doesn't help. The count of -1 likewise differs from 0, which a main staff without ossia
    // staves gives.
    EXPECT_EQ(pSecond->GetOrCreateOssiaAbove(&f.transaction, 0, pMain), nullptr);
}

TEST(StaffStructureTest, DeletingAMainStaffTakesItsOssiaStavesInOneStepThatUndoesByteIdentically)
{
    CStaffStructureFixture f;
    test::CTestSpannerKind spannerKind;
    CStaff* pMain = f.AddOssiaStaves();
    // Group flags, drum keys and voices are staff data held outside the measures. Giving them
    // distinct values lets the byte comparison notice if undo loses them.
    pMain->SetGroupFlags(0x13);
    pMain->GetDrumSet().SetDrumKey(5, 3, 42);
    // This is a local copy, so the changes reach the staff only through SetVoice.
    TStaffVoice voice = pMain->GetVoice(2);
    voice.channel = 7;
    voice.bMute = true;
    pMain->SetVoice(2, voice);
    // One spanner crosses from bar 1 to bar 3 of the main staff, the other stays within a bar of
    // an ossia staff; undo has to bring both back.
    ASSERT_NE(
        test::AddTestSpanner(pMain, f.transaction, pMain->GetMeasure(1), 1000, pMain->GetMeasure(3), 20000),
        nullptr);
    ASSERT_NE(test::AddTestSpanner(pMain->GetOssiaBelow(0), f.transaction,
                  pMain->GetOssiaBelow(0)->GetMeasure(2), 0, pMain->GetOssiaBelow(0)->GetMeasure(2), 9000),
        nullptr);
    // Taken after the whole setup, so that undoing the single deletion step must lead back to
    // exactly these bytes.
    const std::vector<BYTE> before = f.Save();
    const int nSteps = f.stack.GetCount();

    // No group is open here, yet the main staff, its three ossia staves and the regrouping of the
    // remaining staff must add just one step.
    pMain->Delete(&f.transaction);
    EXPECT_EQ(f.stack.GetCount(), nSteps + 1);
    EXPECT_EQ(f.stack.GetHistoryNames(CUndoStack::ID_EDIT_UNDO).front(), CString("Delete staff"));
    ASSERT_EQ(f.Piano().GetStaffCount(), 1);
    EXPECT_EQ(f.Piano().GetStaff(0)->GetKind(), CStaff::KIND_MAIN);
    // The staff left of the grand staff opens and closes its group within the same step.
    const DWORD left = f.Piano().GetStaff(0)->GetGroupFlags();
    // The mask leaves other group flags out of the comparison; both the start and the end bit must
    // be set, as the lone staff is now first and last of its group.
    EXPECT_EQ(left & (CStaff::GROUP_GRAND_STAFF_START | CStaff::GROUP_GRAND_STAFF_END),
        DWORD(CStaff::GROUP_GRAND_STAFF_START | CStaff::GROUP_GRAND_STAFF_END));
    const std::vector<BYTE> after = f.Save();

    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(f.Save(), before);
    ASSERT_TRUE(f.stack.Redo());
    EXPECT_EQ(f.Save(), after);
}

TEST(StaffStructureTest, AnOssiaStaffShowsOnlyTheMeasuresHoldingAnOssiaAnchor)
{
    CStaffStructureFixture f;
    CStaff* pMain = f.AddOssiaStaves();
    CStaff* pOssia = pMain->GetOssiaBelow(0);
    CMeasure* pMeasure = pOssia->GetMeasure(2);
    // The measure gets a clef and a plain chunk, neither of them an anchor. Hiding it removes the
    // plain chunk and keeps the clef.
    pMeasure->AddChunk(new CClefChunk(f.transaction.NewObjectId(), CClefChunk::KIND_BASS));
    f.AddChunk(pMeasure, 8000);
    // New ossia measures start hidden; this one was shown while it had an anchor.
    EXPECT_FALSE(pOssia->GetMeasure(3)->IsVisible());
    pMeasure->ChangeVisibility(nullptr, true);

    f.transaction.BeginGroup(0);
    // The result is false for an ossia staff without an anchor but true for a main staff, which
    // needs none.
    EXPECT_FALSE(pOssia->UpdateOssiaVisibility(&f.transaction));
    EXPECT_TRUE(pMain->UpdateOssiaVisibility(&f.transaction));
    f.transaction.EndGroup();
    EXPECT_FALSE(pMeasure->IsVisible());
    ASSERT_EQ(pMeasure->GetChunks().size(), 1u);
    EXPECT_EQ(pMeasure->GetChunks().front()->GetTag(), CClefChunk::TAG);

    // An anchor shows its measure again.
    auto* pAnchor = new test::CPlainMeasureChunk(MakeZAVTag("oss~"), f.transaction.NewObjectId());
    // The anchor is recognised by its tag, so a plain test chunk carrying that tag is enough.
    pMeasure->AddChunk(pAnchor);
    f.transaction.BeginGroup(0);
    EXPECT_TRUE(pOssia->UpdateOssiaVisibility(&f.transaction));
    f.transaction.EndGroup();
    EXPECT_TRUE(pMeasure->IsVisible());
}

// The part-wide ossia clean-ups: ossia staves holding no anchor go (one undoable step), and of
// two neighbouring ossia staves the upper hands its content to the lower.
TEST(StaffStructureTest, EmptyOssiaStavesGoAndNeighbouringOnesMerge)
{
    CStaffStructureFixture f;
    CStaff* pMain = f.AddOssiaStaves();
    ASSERT_EQ(f.Piano().GetStaffCount(), 5);
    // Levels count outwards, so level 1 is the upper of the two neighbours and level 0 the lower,
    // which receives the content.
    CStaff* pUpper = pMain->GetOssiaAbove(1);
    CStaff* pLower = pMain->GetOssiaAbove(0);
    CMeasureChunk* pMoved = f.AddChunk(pUpper->GetMeasure(1), 8000);
    f.Piano().MergeAdjacentOssiaStaves();
    // The same chunk object changes its measure and stays in bar 1.
    EXPECT_EQ(pMoved->GetMeasure(), pLower->GetMeasure(1));
    EXPECT_TRUE(pUpper->GetMeasure(1)->GetChunks().empty());

    // Only the lower ossia staff gets an anchor, so the upper one and the one below the main staff
    // go: 5 - 2 = 3.
    pLower->GetMeasure(2)->AddChunk(
        new test::CPlainMeasureChunk(MakeZAVTag("oss~"), f.transaction.NewObjectId()));
    const int nSteps = f.stack.GetCount();
    f.transaction.BeginGroup(0);
    f.Piano().DeleteEmptyOssiaStaves(&f.transaction);
    f.transaction.EndGroup();
    ASSERT_EQ(f.Piano().GetStaffCount(), 3) << "the two ossia staves without an anchor are gone";
    EXPECT_EQ(pMain->GetOssiaAbove(0), pLower);
    EXPECT_EQ(pMain->GetOssiaAbove(1), nullptr);
    EXPECT_EQ(pMain->GetOssiaBelow(0), nullptr);
    // Measures of new ossia staves start hidden, so the anchored one has to be shown by the time
    // the clean-up ends.
    EXPECT_TRUE(pLower->GetMeasure(2)->IsVisible());
    EXPECT_EQ(f.stack.GetCount(), nSteps + 1);
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(f.Piano().GetStaffCount(), 5);
}

TEST(StaffStructureTest, ClearingTheTopStaffAlsoClearsTheOssiaStaffStandingFirstInThePart)
{
    CStaffStructureFixture f;
    CStaff* pMain = f.Piano().GetStaff(0);
    f.transaction.BeginGroup(0);
    CStaff* pOssia = pMain->GetOrCreateOssiaAbove(&f.transaction, 0, pMain);
    f.transaction.EndGroup();
    // The test relies on this position: the ossia staff is cleared along with the main staff
    // because it comes first in the part.
    ASSERT_EQ(pOssia->GetListIndex(), 0);
    f.AddChunk(pOssia->GetMeasure(1), 100);
    f.AddChunk(pMain->GetMeasure(3), 100);

    f.transaction.BeginGroup(0);
    pMain->ClearContent(&f.transaction);
    f.transaction.EndGroup();
    // Only the top staff's track name is written again.
    for (CStaff* pStaff : { pMain, pOssia }) {
        for (int nBar = 0; nBar < pStaff->GetMeasureCount(); ++nBar) {
            SCOPED_TRACE(nBar);
            const std::vector<CMeasureChunk*>& chunks = pStaff->GetMeasure(nBar)->GetChunks();
            // Bar 0 of the main staff is the one exception to empty measures, and the track name
            // must be its sole chunk.
            if (pStaff == pMain && nBar == 0) {
                ASSERT_EQ(chunks.size(), 1u);
                EXPECT_EQ(chunks.front(), pMain->FindTrackNameChunk());
            } else {
                EXPECT_TRUE(chunks.empty());
            }
            EXPECT_FALSE(pStaff->GetMeasure(nBar)->IsVisible());
        }
    }
}

TEST(StaffStructureTest, OnlyAnEmptyStaffDetachesAndItsHolderGetsIt)
{
    CStaffStructureFixture f;
    CStaff* pMain = f.AddOssiaStaves();
    CStaff* pOssia = pMain->GetOssiaBelow(0);
    pOssia->GetMeasure(4)->AddChunk(
        new test::CPlainMeasureChunk(MakeZAVTag("rect"), f.transaction.NewObjectId()));
    CScoreObjectList removed;
    // A single chunk in one bar is enough to refuse, and a refusal leaves both the list and the
    // part unchanged.
    EXPECT_FALSE(pOssia->DetachIfEmpty(&removed));
    EXPECT_TRUE(removed.empty());
    EXPECT_EQ(f.Piano().GetStaffCount(), 5);

    pOssia->GetMeasure(4)->ClearContentDirect(nullptr, false);
    EXPECT_TRUE(pOssia->DetachIfEmpty(&removed));
    ASSERT_FALSE(removed.empty());
    EXPECT_EQ(removed.back(), pOssia);
    EXPECT_EQ(f.Piano().GetStaffCount(), 4);
    EXPECT_EQ(pMain->CountOssiaBelow(), 0);
    // The staff's measures must leave the systems too, so each system goes from five measures to
    // four.
    for (CSystem* pSystem : f.Piano().GetSystems())
        EXPECT_EQ(pSystem->GetMeasureCount(), 4);
    // Once detached, the staff is no longer the part's to free, so the test takes ownership and
    // deletes it on leaving.
    std::unique_ptr<CStaff> pOwned(pOssia);
}

TEST(StaffStructureTest, MissingMeasuresAreCreatedInEveryColumnAndContentMovesToAnotherStaff)
{
    CStaffStructureFixture f;
    CStaff* pLower = f.Piano().GetStaff(1);
    CMeasure* pGone = pLower->GetMeasure(5);
    pGone->ClearContentDirect(nullptr, false);
    // Detaching leaves a null slot at index 5 instead of closing the gap, so the later bars keep
    // their numbers.
    pGone->DetachFromGrid(nullptr);
    ASSERT_EQ(pLower->GetMeasure(5), nullptr);
    pLower->CreateMissingMeasures();
    ASSERT_NE(pLower->GetMeasure(5), nullptr);
    // The new measure must be linked both ways, to the system of its own column and to its staff.
    EXPECT_EQ(pLower->GetMeasure(5)->GetSystem(), f.Piano().GetSystem(5));
    EXPECT_EQ(pLower->GetMeasure(5)->GetStaff(), pLower);

    CStaff* pUpper = f.Piano().GetStaff(0);
    test::CPlainMeasureChunk* pChunk = f.AddChunk(pLower->GetMeasure(6), 500);
    // Content goes to the bar with the same index on the target staff, and the chunk itself is
    // moved, not copied.
    pLower->MoveContentTo(*pUpper);
    EXPECT_EQ(pChunk->GetMeasure(), pUpper->GetMeasure(6));
    EXPECT_TRUE(pLower->GetMeasure(6)->GetChunks().empty());
}

} // namespace
} // namespace qm
