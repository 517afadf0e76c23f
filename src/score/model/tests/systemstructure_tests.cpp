// Bar column operations: split (widths and multi-measure rests), scaling, multi-measure rests and
// bar numbers, the exchange of staff rows, removal of empty columns, stacking, keys and clefs
// carried on, each undone back to the saved bytes.
#include "editing/pasteassociationsmap.h"
#include "editing/tests/editingfixtures.h"
#include "framework/progress/progressinterface.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/midieventchunks.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/timesignaturechunk.h"
#include "score/symbols/trillchunk.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

namespace qm {
namespace {

using test::CEditContext;

// Each test builds its own instance, or one per case in a loop, so the document, undo stack and
// transaction never carry over. The expectations rest on the fixture's piano part having eight
// columns (index 0 to 7) and two staff rows, with a time signature of its own at column 4.
struct CSystemStructureFixture : CEditContext
{
    // Logging filter rules belong to the whole process, not to this object, so the destructor has
    // to set them again. Otherwise tests that run later in the same process would stay silent for
    // the qm categories.
    CSystemStructureFixture() { QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false")); }
    ~CSystemStructureFixture() { QLoggingCategory::setFilterRules(QString()); }
    CSystemManager& Piano() { return Manager(0); }
    // A chunk that makes a measure hold content.
    void AddContent(CMeasure* pMeasure)
    {
        // AddChunk gets no transaction, so the content is put in directly and leaves no undo step.
        // A test that compares saved bytes must call this before it takes its first Save.
        pMeasure->AddChunk(new test::CPlainMeasureChunk(MakeZAVTag("rect"), transaction.NewObjectId(), 100));
    }
    // A vertical event with a quarter stem in voice 0.
    void AddEvent(CMeasure* pMeasure, int nPosition)
    {
        // Builds event, stem and note directly in the measure and draws three new ids on the way.
        // Nothing here can be undone, so callers add events before saving the bytes they later
        // compare with. The failed-attachment check is an EXPECT, so the note is still created
        // after it.
        auto* pEvent = new CVerticalEventChunk(transaction.NewObjectId());
        pEvent->SetPositionDirect(nPosition);
        pMeasure->AddChunk(pEvent);
        auto* pStem = new CStemChunk(transaction.NewObjectId(), 4, 0);
        pStem->SetVoiceDirect(0);
        EXPECT_TRUE(pStem->AttachToVerticalEvent(pEvent));
        pStem->CreateNote(transaction.NewObjectId());
    }
    // Ids rather than pointers are collected because they are plain values: a list taken before
    // columns are removed can still be compared once those CSystem objects are gone.
    std::vector<DWORD> ColumnIds(int nPart)
    {
        std::vector<DWORD> ids;
        for (const CSystem* pSystem : Manager(nPart).GetSystems())
            ids.push_back(pSystem->GetObjectId());
        return ids;
    }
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
    // The column is 12000 wide, so its middle is 6000. A cut at 4000 hands the rest of 5 to the
    // new right column and leaves 0 behind; a cut at 7000 keeps the 5 on the left. The first case
    // shows that no rest appears where there was none. A cut at exactly 6000 is not covered.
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
        // Everything Split does has to land in this one group, because the single Undo below must
        // bring back the saved bytes in full.
        f.transaction.BeginGroup(0);
        CSystem* pNew = pColumn->Split(c.x, &f.transaction);
        f.transaction.EndGroup();
        ASSERT_NE(pNew, nullptr);
        // The original object stays as the left part and the returned one becomes its right
        // neighbour, so pointers to the split column keep their place. The two widths must add up
        // to 12000, for example 4000 and 8000.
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
    // At 50 percent 7 gives 3.5 and becomes 3, while -7 gives -3.5 and becomes -3, where rounding
    // down would give -4. A 1 shrinks to 0, -4516 halves exactly, and the width 15451 gives 7725.5
    // and so 7725.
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
    // The numbers are brought up to date before nBefore and the saved bytes are taken, so the
    // later differences come from the multi-measure rest alone.
    f.Piano().RenumberBars();
    const int nBefore = f.Piano().GetSystem(5)->GetStartBarline()->GetBarNumber();
    const std::vector<BYTE> before = f.Save();
    // No group is opened here: the call makes its own named history step, which the front entry
    // and the single Undo below check.
    pColumn->SetMultiRest(&f.transaction, 4);
    EXPECT_TRUE(pColumn->GetMeasure(0)->GetChunks().empty());
    EXPECT_EQ(pColumn->GetMultiRestCount(), 4);
    // The column counted as one bar before and as four afterwards, so later barlines move up by 4
    // - 1 = 3.
    EXPECT_EQ(f.Piano().GetSystem(5)->GetStartBarline()->GetBarNumber(), nBefore + 3);
    EXPECT_EQ(f.stack.GetHistoryNames(CUndoStack::ID_EDIT_UNDO).front(),
        CString("Insert multi-measure rest symbol"));
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(f.Save(), before);

    // Set without a transaction the bar is emptied all the same, and nothing reaches the history.
    const int nSteps = f.stack.GetUndoCount();
    // The Undo above put the chunk back, so this second call has content to clear again. The step
    // count is read after that Undo and must stay the same.
    pColumn->SetMultiRest(nullptr, 4);
    EXPECT_TRUE(pColumn->GetMeasure(0)->GetChunks().empty());
    EXPECT_EQ(pColumn->GetMultiRestCount(), 4);
    EXPECT_EQ(f.Piano().GetSystem(5)->GetStartBarline()->GetBarNumber(), nBefore + 3);
    EXPECT_EQ(f.stack.GetUndoCount(), nSteps);
}

TEST(SystemStructureTest, OnlyAnEmptyColumnWithoutItsOwnTimeSignatureCanBeRemoved)
{
    CSystemStructureFixture f;
    // Both rows of both columns are cleared, so the only difference left between them is the time
    // signature that starts at column 4. That alone must make CanRemove refuse.
    for (int nBar : { 4, 6 }) {
        for (int nRow = 0; nRow < 2; ++nRow)
            f.Piano().GetSystem(nBar)->GetMeasure(nRow)->ClearContentDirect(nullptr, false);
    }
    EXPECT_FALSE(f.Piano().GetSystem(4)->CanRemove());
    CSystem* pColumn = f.Piano().GetSystem(6);
    EXPECT_TRUE(pColumn->CanRemove());
    // The chunk goes into the second row on purpose: a check that looked only at the first staff
    // would still call the column removable.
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
    // The visibility changes above were made without a transaction, so they are part of the saved
    // state and the Undo below does not revert them.
    const std::vector<BYTE> before = f.Save();

    f.transaction.BeginGroup(0);
    // The list holds one target row for each visible measure, from top to bottom: A in row 0 goes
    // to row 2, and B in row 2 goes to row 3. The hidden measures fill what is left, rows 0 and 1.
    // Hidden rows take no entry, so the count is 2 although the column has four rows.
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
    // After the Undo two measures are visible again, but only one target row is passed. The
    // mismatch has to be found before anything moves, as no Undo follows before the bytes are
    // compared.
    pColumn->PermuteRows({ 1 }, 1, &f.transaction, 0);
    f.transaction.EndGroup();
    EXPECT_EQ(f.Save(), before);
}

TEST(SystemStructureTest, PermutingRowsWithMode8ReachesTheLastColumn)
{
    CSystemStructureFixture f;
    CSystemManager& piano = f.Piano();
    const int nColumns = piano.GetSystemCount();
    ASSERT_GE(nColumns, 4);
    std::vector<DWORD> lowerIds;
    // From column 1 on, only the second row stays visible, so a list with one entry fits each of
    // these columns. Column 0 is left alone to show that the change does not run backwards.
    for (int i = 1; i < nColumns; ++i) {
        piano.GetSystem(i)->GetMeasure(0)->ChangeVisibility(nullptr, false);
        lowerIds.push_back(piano.GetSystem(i)->GetMeasure(1)->GetObjectId());
    }
    f.transaction.BeginGroup(0);
    // One call on column 1 with mode 8 has to repeat the exchange in each later column, bringing
    // the visible second-row measure up to row 0.
    piano.GetSystem(1)->PermuteRows({ 0 }, 1, &f.transaction, 8);
    f.transaction.EndGroup();
    for (int i = 1; i < nColumns; ++i) {
        SCOPED_TRACE(i);
        // The list was started at column 1, so column i is found at index i - 1.
        EXPECT_EQ(piano.GetSystem(i)->GetMeasure(0)->GetObjectId(), lowerIds[std::size_t(i - 1)]);
    }
    EXPECT_TRUE(piano.GetSystem(0)->GetMeasure(0)->IsVisible()) << "the column before stays";
}

TEST(SystemStructureTest, EmptyColumnsGoOnlyAtTheEndsWhenAsked)
{
    // Piano: own time signatures in bars 1 and 5, content in bars 2 and 6; bars 3, 4, 7, 8 empty.
    CSystemStructureFixture f;
    f.AddContent(f.Piano().GetSystem(1)->GetMeasure(0));
    f.AddContent(f.Piano().GetSystem(5)->GetMeasure(1));
    const std::vector<DWORD> ids = f.ColumnIds(0);

    // The three refusals have different reasons: column 1 holds content, column 4 has its own time
    // signature and so stays even without the restriction, and column 2 is empty but has bars with
    // content on both sides.
    EXPECT_FALSE(f.Piano().GetSystem(1)->RemoveIfEmpty(nullptr, true));
    EXPECT_FALSE(f.Piano().GetSystem(4)->RemoveIfEmpty(nullptr, false));
    EXPECT_FALSE(f.Piano().GetSystem(2)->RemoveIfEmpty(nullptr, true));
    // Column 6 is not the last one, but the only column behind it is empty too, so it counts as
    // part of the end. Its removal moves the old column 7 to index 6, which is why the same call
    // is made twice and six ids remain.
    EXPECT_TRUE(f.Piano().GetSystem(6)->RemoveIfEmpty(nullptr, true));
    EXPECT_TRUE(f.Piano().GetSystem(6)->RemoveIfEmpty(nullptr, true));
    EXPECT_EQ(f.ColumnIds(0), std::vector<DWORD>(ids.begin(), ids.begin() + 6));
    // The start barline stays: the previous bar keeps its own end.
    EXPECT_EQ(f.Piano().GetLastSystem()->GetEndBarline()->GetBarNumber(), 7);

    // Without the restriction the middle bar goes too; the list's holder deletes it.
    CScoreObjectList removed;
    CSystem* pMiddle = f.Piano().GetSystem(2);
    EXPECT_TRUE(pMiddle->RemoveIfEmpty(&removed, false));
    ASSERT_FALSE(removed.empty());
    EXPECT_EQ(removed.front(), pMiddle);
    EXPECT_EQ(f.Piano().GetSystemCount(), 5);
    EXPECT_EQ(f.Piano().GetSystem(2)->GetObjectId(), ids[3]);
    // With a list passed in, the removed objects are only unlinked, and the caller owns them. The
    // pointer pMiddle is invalid after this loop, and the grid check runs afterwards so that it
    // sees the score without them.
    for (CScoreObject* pObject : removed)
        delete pObject;
    EXPECT_TRUE(test::ScoreGridsHold(f.Score()));

    // The only column of a part stays.
    CPart* pNew = f.Score().AddNewPart();
    CSystem* pOnly = pNew->GetSystemManager()->GetFirstSystem();
    // The false flag lifts the ends-only restriction, so the refusal comes from this being the
    // last column left. The other two removal calls must keep to the same rule, since a part needs
    // at least one column.
    EXPECT_FALSE(pOnly->RemoveIfEmpty(nullptr, false));
    EXPECT_FALSE(pOnly->Remove(true, nullptr));
    EXPECT_FALSE(pOnly->Delete(&f.transaction));
    EXPECT_EQ(pNew->GetSystemManager()->GetSystemCount(), 1);
}

TEST(SystemStructureTest, ADirectDeletionHandsTheTimeSignatureOn)
{
    CSystemStructureFixture f;
    // This transaction is built from the document and its id counter without the undo stack, so
    // the deletion takes effect at once and the stack stays empty.
    CEditTransaction direct(&f.document, &f.document.GetObjectIdCounter());
    EXPECT_TRUE(f.Piano().GetSystem(4)->Delete(&direct));
    EXPECT_EQ(f.stack.GetCount(), 0);
    ASSERT_EQ(f.Piano().GetSystemCount(), 7);
    // After the deletion the old column 5 sits at index 4 and has become the owner of the 3-beat
    // signature. The last column must point to the same object, so the columns behind were not
    // left with a pointer to the deleted column's state.
    CSystem* pNext = f.Piano().GetSystem(4);
    ASSERT_TRUE(pNext->HasOwnTimeSignature());
    EXPECT_EQ(pNext->GetTimeSignature()->GetNumerator(), 3);
    EXPECT_EQ(f.Piano().GetLastSystem()->GetTimeSignature(), pNext->GetTimeSignature());
    EXPECT_TRUE(test::ScoreGridsHold(f.Score()));
}

TEST(SystemStructureTest, StackingRefusesAFifthStaffAndChangesNothing)
{
    CSystemStructureFixture f;
    // The staff is inserted without a transaction, so the stack count of 0 checked below speaks
    // for StackInto alone.
    f.Piano().InsertStaffUndoable(nullptr, CStaff::KIND_MAIN, 2);
    for (int nBar : { 4, 5 })
        f.Piano().GetSystem(nBar)->GetMeasure(2)->SetVisible(true);
    const std::vector<BYTE> before = f.Save();
    f.transaction.BeginGroup(0);
    // No Undo follows, so the bytes match only if the refusal comes before the first change. The
    // group that stays empty must not leave a step on the stack either.
    EXPECT_FALSE(f.Piano().GetSystem(5)->StackInto(f.Piano().GetSystem(4), &f.transaction));
    f.transaction.EndGroup();
    EXPECT_EQ(f.stack.GetCount(), 0);
    EXPECT_EQ(f.Save(), before);
}

TEST(SystemStructureTest, AColumnWithoutAReferenceKeyTakesTheOthersAway)
{
    CSystemStructureFixture f;
    auto* pKey = new CKeySignatureChunk(f.transaction.NewObjectId());
    pKey->Set(1, CKeySignatureChunk::KIND_FLATS, false);
    // Only the lower staff gets a key at column 3. The links are rebuilt before the bytes are
    // saved, so that the Undo is compared with a settled state.
    pKey->AddMeasure(f.Piano().GetStaff(1)->GetMeasure(3));
    f.Piano().RelinkAllStaves();
    const std::vector<BYTE> before = f.Save();
    f.transaction.BeginGroup(0);
    f.Piano().GetSystem(3)->UnifyKeySignatures(&f.transaction);
    f.transaction.EndGroup();
    EXPECT_EQ(f.Piano().GetStaff(1)->GetMeasure(3)->GetKeySignature(), nullptr);
    // The upper staff still reports its key with a count of 2, so only the key added to the lower
    // staff was taken away.
    EXPECT_EQ(f.Piano().GetStaff(0)->GetMeasure(3)->GetKeySignature()->GetCount(), 2);
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(f.Save(), before);
}

TEST(SystemStructureTest, AnEmptyColumnCarriesAClefChangeAtItsStartOn)
{
    // The lower piano staff changes to treble inside bar 6, so bar 7 starts with a clef that bar 6
    // did not start with; nothing else changes clef at a bar start.
    CSystemStructureFixture f;
    DWORD& counter = f.document.GetObjectIdCounter();
    f.AddContent(f.Piano().GetSystem(2)->GetMeasure(0));
    // The bars named above count from one, so bar 7 is column 6. Column 2 has content and column 5
    // does not start with a new clef, so neither passes anything on. Only column 6 does, to column
    // 7, and only in the lower row.
    for (int nBar : { 2, 5, 6 })
        f.Piano().GetSystem(nBar)->CarryClefsForward(&counter);
    EXPECT_EQ(f.Piano().GetSystem(3)->GetMeasure(1)->GetLeadingClef(), nullptr);
    EXPECT_EQ(f.Piano().GetSystem(6)->GetMeasure(1)->GetLeadingClef(), nullptr);
    EXPECT_EQ(f.Piano().GetSystem(7)->GetMeasure(0)->GetLeadingClef(), nullptr);
    const CClefChunk* pCarried = f.Piano().GetSystem(7)->GetMeasure(1)->GetLeadingClef();
    ASSERT_NE(pCarried, nullptr);
    EXPECT_EQ(pCarried->GetKind(), CClefChunk::KIND_TREBLE);
    // The counter holds the last id given out, not the next free one, so the carried clef must
    // have exactly this value.
    EXPECT_EQ(pCarried->GetObjectId(), counter);
}

TEST(SystemStructureTest, AStaffCopiedPastTheEndOfAPartAddsBarsInTheSourceFormat)
{
    CSystemStructureFixture f;
    CPart* pTarget = test::AddFixturePart(f.Score(), 1, 4);
    CSystemManager& target = *pTarget->GetSystemManager();
    CStaff* pSource = f.Piano().GetStaff(0);
    f.AddEvent(pSource->GetMeasure(6), 5000);
    // A trill from bar 4 into bar 5 goes along with the bars.
    f.transaction.BeginGroup(0);
    ASSERT_NE(
        CTrillChunkData::Create(&f.transaction, pSource->GetMeasure(4), 3000, pSource->GetMeasure(5), 6000),
        nullptr);
    f.transaction.EndGroup();
    // The trill was made in a group of its own before this point, so the one Undo at the end takes
    // back the copy and leaves the trill in place.
    const std::vector<BYTE> before = f.Save();
    CProgressInterface progress;
    f.transaction.BeginGroup(0);
    // The copy starts at target bar 2, so source bar n lands in bar n + 2: the trill from 4 to 5
    // becomes 6 to 7, and the event in bar 6 is found in bar 8. Eight source bars need 2 + 8 = 10
    // columns, so six are added to the four present.
    pSource->CopyInto(target.GetStaff(0), &f.transaction, nullptr, nullptr, &progress, 2, 0, false);
    f.transaction.EndGroup();
    // One step a measure, the range closed again.
    EXPECT_DOUBLE_EQ(progress.GetShownPosition(), 1.0);
    EXPECT_EQ(progress.GetLevelDepth(), 0u);
    ASSERT_EQ(target.GetStaff(0)->GetSpanners().size(), 1U);
    const CLongChunkData* pCopy = target.GetStaff(0)->GetSpanners().front();
    EXPECT_EQ(pCopy->GetTag(), CTrillChunkData::TAG);
    EXPECT_EQ(pCopy->GetStart()->GetMeasure(), target.GetStaff(0)->GetMeasure(6));
    EXPECT_EQ(pCopy->GetEnd()->GetMeasure(), target.GetStaff(0)->GetMeasure(7));
    EXPECT_EQ(pCopy->GetEnd()->GetPosition(), 6000);
    ASSERT_EQ(target.GetSystemCount(), 10);
    for (int a = 4; a < 10; ++a) {
        SCOPED_TRACE(a);
        const CSystem* pFrom = f.Piano().GetSystem(a - 2);
        EXPECT_EQ(target.GetSystem(a)->GetWidth(), pFrom->GetWidth());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(target.GetSystem(a)->GetParam(i), pFrom->GetParam(i)) << i;
    }
    EXPECT_EQ(target.GetStaff(0)->GetMeasure(8)->GetChunks().size(), 1U);
    EXPECT_EQ(target.GetStaff(0)->GetOwnName(), CString("Right hand"));
    EXPECT_EQ(target.GetStaff(0)->GetGroupFlags(), pSource->GetGroupFlags());
    EXPECT_TRUE(test::ScoreGridsHold(f.Score()));
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(f.Save(), before);
}

// Without a transaction a staff or a bar column is copied straight into the target part, with new
// ids from its score and nothing for undo; a negative bar index copies from the part's first bar.
TEST(SystemStructureTest, CopiesWithoutATransactionChangeTheTargetDirectly)
{
    CSystemStructureFixture f;
    CSystemManager& target = *test::AddFixturePart(f.Score(), 1, 4)->GetSystemManager();
    CStaff* pSource = f.Piano().GetStaff(0);
    f.AddEvent(pSource->GetMeasure(6), 5000);
    const int nUndo = f.stack.GetUndoCount();
    // GetIdCounter returns a pointer to the live counter, so its value is copied here; keeping the
    // pointer would compare the counter with itself.
    const DWORD nextId = *f.Score().GetIdCounter();
    // The start of -5 is treated as 0. The target therefore ends with the same number of columns
    // as the source, and the event stays in bar 6 instead of being shifted.
    pSource->CopyInto(target.GetStaff(0), nullptr, nullptr, nullptr, nullptr, -5, 0, false);
    ASSERT_EQ(target.GetSystemCount(), f.Piano().GetSystemCount());
    EXPECT_EQ(target.GetStaff(0)->GetMeasure(6)->GetChunks().size(), 1U);
    EXPECT_GT(*f.Score().GetIdCounter(), nextId);
    int nBar = 1;
    // The bar index is read and written: the copy goes to column 1, and nBar comes back as 2,
    // ready for the next column of a longer paste.
    CSystem* pColumn = f.Piano().GetSystem(6)->CopyInto(&target, &nBar, nullptr, nullptr);
    ASSERT_EQ(pColumn, target.GetSystem(1));
    EXPECT_EQ(nBar, 2);
    EXPECT_EQ(pColumn->GetMeasure(0)->GetChunks().size(), 1U);
    EXPECT_EQ(f.stack.GetUndoCount(), nUndo);
    EXPECT_TRUE(test::ScoreGridsHold(f.Score()));
}

TEST(SystemStructureTest, APartCopiedIntoAnotherBringsItsBarsStavesAndSpanners)
{
    CSystemStructureFixture f;
    CPart* pTarget = test::AddFixturePart(f.Score(), 1, 4);
    CSystemManager& target = *pTarget->GetSystemManager();
    CSystemManager& piano = f.Piano();
    f.AddEvent(piano.GetStaff(1)->GetMeasure(6), 5000);
    f.transaction.BeginGroup(0);
    ASSERT_NE(CTrillChunkData::Create(&f.transaction, piano.GetStaff(0)->GetMeasure(4), 3000,
                  piano.GetStaff(0)->GetMeasure(5), 6000),
        nullptr);
    f.transaction.EndGroup();
    const int nSourceBars = piano.GetSystemCount();

    CPasteAssociationsMap map;
    f.transaction.BeginGroup(0);
    piano.CopyInto(&target, &map, &f.transaction, nullptr, 2);
    f.transaction.EndGroup();
    // Bars 2 and 3 take the first two columns, the rest are added behind them in the source format.
    ASSERT_EQ(target.GetSystemCount(), 2 + nSourceBars);
    for (int a = 2; a < target.GetSystemCount(); ++a) {
        SCOPED_TRACE(a);
        EXPECT_EQ(target.GetSystem(a)->GetWidth(), piano.GetSystem(a - 2)->GetWidth());
    }
    // Both piano staves share the target staff's template: a second staff takes the lower one.
    ASSERT_EQ(target.GetStaffCount(), 2);
    // The map leads from the id of a source object to the object pasted for it, so the staff added
    // during the copy can be found without knowing its row.
    EXPECT_EQ(map.FindPastedObject(piano.GetStaff(1)->GetObjectId()), target.GetStaff(1));
    EXPECT_EQ(target.GetStaff(1)->GetMeasure(8)->CountVerticalEvents(), 1);
    ASSERT_EQ(target.GetStaff(0)->GetSpanners().size(), 1U);
    const CLongChunkData* pTrill = target.GetStaff(0)->GetSpanners().front();
    EXPECT_EQ(pTrill->GetStart()->GetMeasure(), target.GetStaff(0)->GetMeasure(6));
    EXPECT_EQ(pTrill->GetEnd()->GetMeasure(), target.GetStaff(0)->GetMeasure(7));
    std::string reason;
    EXPECT_TRUE(test::ScoreGridsHold(f.Score(), &reason)) << reason;
}

TEST(SystemStructureTest, APartCopiedBehindATrebleBarDropsItsRepeatedClefWhenAsked)
{
    for (bool bRepair : { false, true }) {
        SCOPED_TRACE(bRepair);
        CSystemStructureFixture f;
        CSystemManager& target = *test::AddFixturePart(f.Score(), 1, 4)->GetSystemManager();
        target.GetStaff(0)->GetMeasure(0)->AddChunk(
            new CClefChunk(f.transaction.NewObjectId(), CClefChunk::KIND_TREBLE));
        target.RelinkAllStaves();
        TPasteOptions options;
        options.Set(TPasteOptions::COPY_MEASURE_SETTINGS, true);
        // This flag is the only difference between the two runs, so the changed clef count can be
        // put down to it.
        options.bRepairClefsAtSeams = bRepair;
        f.transaction.BeginGroup(0);
        f.Piano().CopyInto(&target, nullptr, &f.transaction, &options, 1);
        f.transaction.EndGroup();
        // The piano's opening treble clef lands in bar 1, where the treble clef of bar 0 is in force.
        int nClefs = 0;
        for (const CMeasureChunk* pChunk : target.GetStaff(0)->GetMeasure(1)->GetChunks())
            nClefs += pChunk->GetTag() == CClefChunk::TAG ? 1 : 0;
        EXPECT_EQ(nClefs, bRepair ? 0 : 1);
    }
}

TEST(SystemStructureTest, ACopiedColumnFindsStavesByTemplateAndKeepsItsTimeAndRest)
{
    CSystemStructureFixture f;
    CPart* pTarget = test::AddFixturePart(f.Score(), 1, 4);
    CSystemManager& target = *pTarget->GetSystemManager();
    // The target's only time signature is a later 6/8.
    for (CSystem* pSystem : target.GetSystems())
        pSystem->SetTimeSignature(nullptr);
    auto* pSixEight = new CTimeSignatureChunk(f.transaction.NewObjectId());
    pSixEight->SetFraction(6, 8);
    // Both columns get the same object because the signature in force is stored per column. Column
    // 2, where it begins, is the one that owns it.
    target.GetSystem(2)->SetTimeSignature(pSixEight);
    target.GetSystem(3)->SetTimeSignature(pSixEight);
    CSystem* pSource = f.Piano().GetSystem(1);
    f.AddEvent(pSource->GetMeasure(1), 7000);
    // The source staff's track name sits in the copied column.
    ASSERT_TRUE(CMetaEvChunk::InsertText(nullptr, pSource->GetMeasure(1), f.transaction.NewObjectId(),
        CMidiChunk::META_TRACK_NAME, 0, f.Piano().GetStaff(1)->GetName()));
    pSource->SetMultiRestCount(5);
    f.Piano().RenumberBars();
    const std::vector<BYTE> before = f.Save();

    // Both piano staves have the template of the target's one staff: a second one is added.
    int nBar = 0;
    f.transaction.BeginGroup(0);
    CSystem* pColumn = pSource->CopyInto(&target, &nBar, &f.transaction, nullptr);
    f.transaction.EndGroup();
    ASSERT_EQ(pColumn, target.GetSystem(0));
    EXPECT_EQ(nBar, 1);
    ASSERT_EQ(target.GetStaffCount(), 2);
    EXPECT_EQ(target.GetStaff(1)->GetInstrumentTemplate(), target.GetStaff(0)->GetInstrumentTemplate());
    EXPECT_EQ(pColumn->GetMultiRestCount(), 5);
    ASSERT_TRUE(pColumn->HasOwnTimeSignature());
    // The copied column takes its time from the target and not from the piano: the 6/8 now starts
    // at column 0. Column 2 therefore no longer has its own, and column 3 shares the object with
    // the new first column.
    EXPECT_EQ(pColumn->GetTimeSignature()->GetNumerator(), 6);
    EXPECT_FALSE(target.GetSystem(2)->HasOwnTimeSignature());
    EXPECT_EQ(target.GetSystem(3)->GetTimeSignature(), pColumn->GetTimeSignature());
    std::string reason;
    EXPECT_TRUE(test::ScoreGridsHold(f.Score(), &reason)) << reason;
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(f.Save(), before);

    // With a template map and new bars, the measure with content lands in a staff of its mapped
    // template, inserted before the old first bar.
    TPasteOptions options;
    options.bInsertNewBars = true;
    // Both piano staves are sent to template 60, which the target's one staff does not have, so
    // each needs a new staff: 1 + 2 = 3. The second source row, which holds the event, ends up in
    // staff 2, and the use count for 60 becomes 2.
    options.templateMap[0] = 60;
    pSource->SetMultiRestCount(0);
    f.Piano().RenumberBars();
    // The first copy left the index at 1, so it is set back to insert before the old first bar.
    // The Undo had restored four columns, and one new column makes five.
    nBar = 0;
    f.transaction.BeginGroup(0);
    pColumn = pSource->CopyInto(&target, &nBar, &f.transaction, &options);
    f.transaction.EndGroup();
    ASSERT_NE(pColumn, nullptr);
    EXPECT_EQ(target.GetSystemCount(), 5);
    ASSERT_EQ(target.GetStaffCount(), 3);
    EXPECT_EQ(target.GetStaff(2)->GetInstrumentTemplate(), 60);
    // The new staff's first measure holds the copied event and the staff's own track name; the
    // source staff's track name is not copied.
    const std::vector<CMeasureChunk*>& chunks = pColumn->GetMeasure(2)->GetChunks();
    // The size is asserted before the entries are indexed. If the source staff's track name had
    // been copied as well, there would be three chunks here.
    ASSERT_EQ(chunks.size(), 2U);
    auto* pTrackName = dynamic_cast<CMetaEvChunk*>(chunks[0]);
    ASSERT_NE(pTrackName, nullptr);
    EXPECT_EQ(pTrackName->GetSubtype(), CMidiChunk::META_TRACK_NAME);
    EXPECT_EQ(pTrackName->GetText(), target.GetStaff(2)->GetName());
    EXPECT_EQ(chunks[1]->GetTag(), CVerticalEventChunk::TAG);
    EXPECT_EQ(options.templateUses[60], 2);
}

} // namespace
} // namespace qm
