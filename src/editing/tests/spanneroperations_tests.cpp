#include "editing/spanneroperations.h"

#include "editing/measurechunkoperations.h"
#include "editing/tests/editingfixtures.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/tests/spannertestdoubles.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qm::test {
namespace {

// A dynamic mark ("dyns" stand-in) that vertical events take as their dynamic context. Like the
// real mark, it keeps the measures and events that point at it and makes them forget it when it
// goes, so a relinked staff never holds a freed mark.
class CSpannerOpsDynamic : public CPlainSymbol, public IDynamicContext
{
public:
    using CPlainSymbol::CPlainSymbol;
    ~CSpannerOpsDynamic() override
    {
        // The member list is emptied before the loop, so a RemoveUser call arriving while a
        // measure forgets the mark edits the empty member and not the vector being walked.
        const std::vector<CMeasure*> users = std::exchange(m_users, {});
        for (CMeasure* pMeasure : users)
            pMeasure->ForgetDynamic(this);
        const std::vector<CVerticalEventChunk*> events = std::exchange(m_events, {});
        for (CVerticalEventChunk* pEvent : events) {
            // An event may have been linked to another mark in the meantime; clearing it without
            // this check would cut that newer link.
            if (pEvent->GetDynamicContext() == this)
                pEvent->SetDynamicContext(nullptr);
        }
    }
    // A fixed level lets a test tell that the event reads its level through this mark.
    int GetDynamicLevel() const override { return 100; }
    void AddEvent(CVerticalEventChunk* pEvent) override { AddOnce(m_events, pEvent); }
    void RemoveEvent(CVerticalEventChunk* pEvent) override { Remove(m_events, pEvent); }
    // The side is ignored, so a measure that uses the mark at both its start and its end is listed
    // once, and a removal for either side takes it out.
    void AddUser(CMeasure* pMeasure, bool /*bEndSide*/) override { AddOnce(m_users, pMeasure); }
    void RemoveUser(CMeasure* pMeasure, bool /*bEndSide*/) override { Remove(m_users, pMeasure); }
    // Matches the creation function the registry override takes, so a mark made by tag gets the
    // tag and id the caller asked for.
    static std::unique_ptr<CScoreObject> Make(const CScoreObjectCreateArgs& args)
    {
        return std::make_unique<CSpannerOpsDynamic>(args.tag, args.id);
    }

private:
    // Null and duplicates are dropped here, which lets the destructor dereference its entries
    // unchecked and visit a user once.
    template <typename T> static void AddOnce(std::vector<T*>& list, T* pItem)
    {
        if (pItem && std::find(list.begin(), list.end(), pItem) == list.end())
            list.push_back(pItem);
    }
    template <typename T> static void Remove(std::vector<T*>& list, T* pItem)
    {
        // Removing an item that is not listed leaves the list as it was, so callers need not check
        // first.
        list.erase(std::remove(list.begin(), list.end(), pItem), list.end());
    }
    std::vector<CMeasure*> m_users;
    std::vector<CVerticalEventChunk*> m_events;
};

// The editing context with the test spanner kind, a spanner on the piano's lower staff from bar 5
// to bar 6, and in bar 5 a vertical event with a two-note stem.
struct CSpannerOpsFixture
{
    CTestSpannerKind kind;
    CEditContext context;
    CTestSpannerData* pData = nullptr;
    CVerticalEventChunk* pEvent = nullptr;
    CStemChunk* pStem = nullptr;

    // Builds the score directly, outside any group, so the tests' own groups are the ones counted
    // and undone. The event at 3000 lies behind the spanner's start at 1000 in the same bar.
    CSpannerOpsFixture()
    {
        pData = AddTestSpanner(Lower(), context.transaction, Measure(1, 4), 1000, Measure(1, 5), 20000);
        pEvent = new CVerticalEventChunk(context.transaction.NewObjectId());
        pEvent->SetPositionDirect(3000);
        Measure(1, 4)->AddChunk(pEvent);
        pStem = new CStemChunk(context.transaction.NewObjectId(), 4, 0);
        pStem->SetVoiceDirect(0);
        // Google Test's fatal ASSERT macros return from the function and cannot be used in a
        // constructor, so a failed attachment is reported here without stopping.
        EXPECT_TRUE(pStem->AttachToVerticalEvent(pEvent));
        pStem->CreateNote(context.transaction.NewObjectId())->SetParam(CNoteChunk::PARAM_CODE, 0x88002);
        pStem->CreateNote(context.transaction.NewObjectId())->SetParam(CNoteChunk::PARAM_CODE, 0x88004);
    }
    CStaff* Upper() { return context.Manager(0).GetStaff(0); }
    CStaff* Lower() { return context.Manager(0).GetStaff(1); }
    // Row and bar count from zero within the first part: Measure(1, 4) is bar 5 of the lower
    // staff.
    CMeasure* Measure(int nRow, int nBar) { return context.Measure(0, nRow, nBar); }
    // Runs the edit as one group; whether the group reached the undo stack.
    bool Edit(const std::function<void()>& edit)
    {
        // The count before the group is the yardstick: one more afterwards means the group was
        // kept, while an edit that records nothing leaves the count alone and yields false.
        const int nBefore = context.stack.GetUndoCount();
        context.transaction.BeginGroup(44040);
        edit();
        context.transaction.EndGroup();
        return context.stack.GetUndoCount() == nBefore + 1;
    }
    // Ownership of the operation passes to the transaction, and the result is that of Execute.
    // Calling this inside Edit makes the operation part of the group.
    bool Run(std::unique_ptr<CAtomOperation> pOperation)
    {
        return context.transaction.Execute(std::move(pOperation));
    }
};

// Reads the recorded group itself, not just the final values, because merged and unmerged runs
// would leave the same spanner behind.
TEST(SpannerOperationTest, RunsOfPitchAndPropertyChangesMergeOnlyForOneTargetAndIndex)
{
    CSpannerOpsFixture f;
    ASSERT_TRUE(f.Edit([&] {
        f.pData->ChangeBasePitch(&f.context.transaction, 100);
        f.pData->ChangeBasePitch(&f.context.transaction, 200);
        f.pData->ChangeBasePitch(&f.context.transaction, 250);
    }));
    const CMultiOperation* pGroup = f.context.stack.GetGroup(0);
    // The steps 0 to 100, 100 to 200 and 200 to 250 must shrink to a single member that remembers
    // the first old value, 0, and the last new one, 250.
    ASSERT_EQ(pGroup->GetCount(), 1);
    const auto* pPitch = dynamic_cast<const COpLongChunkBasePitchEx*>(pGroup->GetMembers().front().get());
    ASSERT_TRUE(pPitch);
    EXPECT_EQ(pPitch->GetOldValue(), 0);
    EXPECT_EQ(pPitch->GetNewValue(), 250);
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_EQ(f.pData->GetBasePitch(), 0);

    ASSERT_TRUE(f.Edit([&] {
        f.pData->ChangeProperty(&f.context.transaction, 0, 5);
        // The change at index 1 sits between two changes at index 0, so the third call has to
        // merge past it into the first member.
        f.pData->ChangeProperty(&f.context.transaction, 1, 6);
        f.pData->ChangeProperty(&f.context.transaction, 0, 7);
        // Names carry the property merge kind in their inverse only, and never merge.
        f.pData->SetUncommonName(&f.context.transaction, "a");
        f.pData->SetUncommonName(&f.context.transaction, "b");
    }));
    pGroup = f.context.stack.GetGroup(0);
    // Four members remain from five calls: index 0 with 5 and 7 merged, index 1, and one for
    // either name.
    EXPECT_EQ(pGroup->GetCount(), 4);
    EXPECT_EQ(f.pData->GetProperty(0), 7);
    const auto* pProperty = dynamic_cast<const COpLongChunkProperty*>(pGroup->GetMembers().front().get());
    ASSERT_TRUE(pProperty);
    EXPECT_EQ(pProperty->GetOldValue(), 0);
    EXPECT_EQ(pProperty->GetNewValue(), 7);
    // This operation is never run; only the merge kind of its inverse is looked at.
    auto pInverseName = COpLongChunkUncommonName(f.pData, "c").CreateInverse();
    EXPECT_EQ(pInverseName->GetMergeKind(), UINT(COperation::MERGE_LONG_CHUNK_PROPERTY));
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_EQ(f.pData->GetProperty(0), 0);
    EXPECT_EQ(std::string(f.pData->GetUncommonName().GetString()), "");
}

// Table of direct calls with their expected results, followed by operations whose target
// disappears between construction and execution.
TEST(SpannerOperationTest, CreationAndDeletionHandleTagsIdsAndMissingData)
{
    CSpannerOpsFixture f;
    const DWORD existing = f.pData->GetObjectId();
    // One unused id serves several cases, since those creations are refused and must not take it.
    const DWORD fresh = f.context.transaction.NewObjectId();
    struct Case
    {
        const char* what;
        std::function<bool()> run;
        bool bResult;
    };
    const Case cases[] = {
        { "a tag outside the table",
            [&] { return CreateLongChunkDataDirect(f.Upper(), MakeZAVTag("xyz-"), fresh, 0); }, false },
        { "a chunk tag that is no spanner data",
            [&] { return CreateLongChunkDataDirect(f.Upper(), kTestSpannerStartTag, fresh, 0); }, false },
        { "an id the staff holds",
            [&] { return CreateLongChunkDataDirect(f.Lower(), kTestSpannerTag, existing, 0); }, false },
        { "id 0", [&] { return CreateLongChunkDataDirect(f.Lower(), kTestSpannerTag, 0, 0); }, false },
        { "no staff", [&] { return CreateLongChunkDataDirect(nullptr, kTestSpannerTag, fresh, 0); }, false },
        { "deleting nothing", [&] { return DeleteLongChunkDirect(nullptr); }, true },
        { "an end for a tag outside the table",
            [&] { return f.pData->CreateEndDirect(f.Measure(1, 2), MakeZAVTag("xyz["), fresh, 0); }, false },
        { "an end under an id the measure holds",
            [&] {
                // The event's own id is borrowed to force a clash in the bar that already holds
                // the event.
                return f.pData->CreateEndDirect(
                    f.Measure(1, 4), kTestSpannerEndTag, f.pEvent->GetObjectId(), 0);
            },
            false },
        { "associating with a kind that binds no members",
            [&] {
                // The plain spanner has to be gone again before the case returns, otherwise the
                // saved score would differ; the result is therefore kept in a variable until after
                // the deletion.
                CTestSpannerData* pPlain = AddTestSpanner(
                    f.Upper(), f.context.transaction, nullptr, 0, nullptr, 0, kTestPlainSpannerTag);
                const bool bDone = pPlain->AssociateDirect(f.pStem);
                DeleteLongChunkDirect(pPlain);
                return bDone;
            },
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Saved anew for each case, so a case that does change the score fails alone and does not
        // drag the later ones with it.
        const std::vector<BYTE> before = f.context.Save();
        EXPECT_EQ(c.run(), c.bResult);
        EXPECT_TRUE(f.context.Save() == before);
    }

    // A deletion whose spanner is gone already reports success; a creation of its id is refused.
    auto pDelete = std::make_unique<COpLongChunkDel>(f.pData);
    // The creation reuses the id of the living spanner: its first Do is refused, and the same
    // operation succeeds once the spanner has been deleted.
    auto pCreate = std::make_unique<COpLongChunkCreate>(f.Lower(), kTestSpannerTag, existing, 0);
    EXPECT_FALSE(pCreate->Do());
    DeleteLongChunkDirect(f.pData);
    // The spanner this operation was built from no longer exists, so its target is reset before it
    // runs.
    pDelete->ResetTarget();
    EXPECT_TRUE(pDelete->Do());
    EXPECT_TRUE(pCreate->Do());
    EXPECT_NE(f.Lower()->FindLongChunkData(existing), nullptr);
}

// With spanners A, B and C, deleting B and then A leaves C. An undo that merely appended would
// give an order such as C, A, B, so the test compares the whole sequence.
TEST(SpannerOperationTest, UndoingADeletionPutsTheSpannerBackInItsPlaceInTheList)
{
    CSpannerOpsFixture f;
    CTestSpannerData* pSecond
        = AddTestSpanner(f.Lower(), f.context.transaction, f.Measure(1, 5), 2000, f.Measure(1, 6), 3000);
    AddTestSpanner(f.Lower(), f.context.transaction, f.Measure(1, 6), 4000, f.Measure(1, 7), 5000);
    ASSERT_EQ(f.Lower()->GetSpanners().size(), 3u);
    // The order is kept as ids, so the comparison does not depend on undo returning the same
    // objects.
    std::vector<DWORD> order;
    for (const CLongChunkData* pSpanner : f.Lower()->GetSpanners())
        order.push_back(pSpanner->GetObjectId());
    const std::vector<BYTE> before = f.context.Save();
    // The middle one first, then the first: each comes back where it was.
    ASSERT_TRUE(f.Edit([&] {
        EXPECT_TRUE(pSecond->Delete(&f.context.transaction, 0));
        EXPECT_TRUE(f.pData->Delete(&f.context.transaction, 0));
    }));
    ASSERT_EQ(f.Lower()->GetSpanners().size(), 1u);
    ASSERT_TRUE(f.context.stack.Undo());
    std::vector<DWORD> back;
    for (const CLongChunkData* pSpanner : f.Lower()->GetSpanners())
        back.push_back(pSpanner->GetObjectId());
    EXPECT_EQ(back, order);
    EXPECT_TRUE(f.context.Save() == before);
}

// Covers where a spanner end may be created: another staff of the same part is accepted, a staff
// of a different part is refused.
TEST(SpannerOperationTest, AnEndFindsItsSpannerOnAnotherStaffOfThePartOnly)
{
    CSpannerOpsFixture f;
    CMeasure* pUpperBar = f.Measure(0, 2);
    const DWORD id = f.context.transaction.NewObjectId();
    ASSERT_TRUE(f.Edit([&] {
        // The old start goes first within the same group, so the spanner has no start when the new
        // one is created on the upper staff.
        EXPECT_TRUE(f.Run(std::make_unique<COpLongChunkEndDel>(f.pData->GetStartEnd())));
        EXPECT_TRUE(f.Run(
            std::make_unique<COpLongChunkEndCreate>(f.pData, pUpperBar, kTestSpannerStartTag, id, 700)));
    }));
    ASSERT_NE(f.pData->GetStart(), nullptr);
    EXPECT_EQ(f.pData->GetStart()->GetMeasure(), pUpperBar);
    EXPECT_EQ(f.pData->GetStart()->GetObjectId(), id);
    EXPECT_TRUE(f.pData->GetStartEnd()->IsStartEnd());

    // In another part the spanner is not found.
    CMeasure* pOtherPart = f.context.Measure(1, 0, 2);
    // Building the operation for a foreign part is allowed; the refusal comes from Do.
    auto pElsewhere = std::make_unique<COpLongChunkEndCreate>(
        f.pData, pOtherPart, kTestSpannerEndTag, f.context.transaction.NewObjectId(), 700);
    // The chunk count shows that the refused creation leaves no stray end behind in the measure.
    const std::size_t nChunks = pOtherPart->GetChunks().size();
    EXPECT_FALSE(pElsewhere->Do());
    EXPECT_EQ(pOtherPart->GetChunks().size(), nChunks);

    // An end deleted without spanner comes back without one.
    CLongChunkEnd* pLone = new CLongChunkEnd(kTestSpannerEndTag, f.context.transaction.NewObjectId());
    pLone->SetPositionDirect(4000);
    ASSERT_TRUE(pLone->Attach(f.Measure(0, 6)));
    // Saved after the lone end is attached, so the undo has to bring that end back for the
    // comparison to hold.
    const std::vector<BYTE> before = f.context.Save();
    ASSERT_TRUE(f.Edit([&] { EXPECT_TRUE(f.Run(std::make_unique<COpLongChunkEndDel>(pLone))); }));
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_TRUE(f.context.Save() == before);
}

// First checks the path an operation derives from its member, then which member the spanner really
// stores when the operation runs.
TEST(SpannerOperationTest, MembersAreAddressedFromNoteStemOrEventAndTheKindChoosesTheLevel)
{
    CSpannerOpsFixture f;
    CNoteChunk* pNote = f.pStem->GetNotes()[1];
    struct Case
    {
        const char* what;
        CChunk* pMember;
        // Depth counts the levels below the measure: 1 for the event, 2 with the stem, 3 with the
        // note. Ids of levels deeper than the member are 0.
        int nDepth;
        DWORD event, stem, note;
    };
    const Case cases[] = {
        { "a note", pNote, 3, f.pEvent->GetObjectId(), f.pStem->GetObjectId(), pNote->GetObjectId() },
        { "a stem", f.pStem, 2, f.pEvent->GetObjectId(), f.pStem->GetObjectId(), 0 },
        { "a vertical event", f.pEvent, 1, f.pEvent->GetObjectId(), 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only constructed, not run, so the path must be complete as soon as the constructor
        // returns and the spanner keeps its empty member list.
        COpLongChunkAssociate operation(f.pData, c.pMember);
        EXPECT_EQ(operation.GetDepth(), c.nDepth);
        EXPECT_EQ(operation.GetPathId(CScoreAtomOperation::LEVEL_CHUNK), c.event);
        EXPECT_EQ(operation.GetPathId(CScoreAtomOperation::LEVEL_SUBCHUNK), c.stem);
        EXPECT_EQ(operation.GetPathId(CScoreAtomOperation::LEVEL_SUBSUBCHUNK), c.note);
        EXPECT_EQ(operation.GetPathId(CScoreAtomOperation::LEVEL_MEASURE), f.Measure(1, 4)->GetObjectId());
        EXPECT_EQ(operation.GetDataId(), f.pData->GetObjectId());
        EXPECT_EQ(operation.CreateInverse()->GetMergeKind(), UINT(COperation::MERGE_NONE));
    }

    // The kind binds stems: a note brings its stem, an event alone brings nothing.
    ASSERT_TRUE(f.Edit([&] { EXPECT_TRUE(f.Run(std::make_unique<COpLongChunkAssociate>(f.pData, pNote))); }));
    // The operation was given the note, yet the stored id is the stem's.
    EXPECT_EQ(f.pData->m_members, (std::vector<DWORD> { f.pStem->GetObjectId() }));
    // Do is called directly and not through the transaction, so the undo further down still meets
    // the association recorded above.
    EXPECT_FALSE(COpLongChunkAssociate(f.pData, f.pEvent).Do());
    // A clef is no member of any spanner: the path stays empty and nothing runs.
    auto* pClef = new CClefChunk(f.context.transaction.NewObjectId(), CClefChunk::KIND_BASS);
    f.Measure(1, 3)->AddChunk(pClef);
    COpLongChunkDeassociate clef(f.pData, pClef);
    EXPECT_EQ(clef.GetPathId(CScoreAtomOperation::LEVEL_PART), 0u);
    EXPECT_FALSE(clef.Do());
    // Undo releases the stem; a kind without members refuses both directions.
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_TRUE(f.pData->m_members.empty());
    CTestSpannerData* pPlain
        = AddTestSpanner(f.Lower(), f.context.transaction, nullptr, 0, nullptr, 0, kTestPlainSpannerTag);
    EXPECT_FALSE(COpLongChunkAssociate(pPlain, f.pStem).Do());
    EXPECT_FALSE(COpLongChunkDeassociate(pPlain, f.pStem).Do());
}

// Compares addresses as well as staves: the staff change must move the spanner object itself,
// through undo and redo, and not replace it by a copy.
TEST(SpannerOperationTest, AStaffChangeCarriesTheSameObjectBothWays)
{
    CSpannerOpsFixture f;
    CTestSpannerData* pData = f.pData;
    ASSERT_TRUE(
        f.Edit([&] { EXPECT_TRUE(f.Run(std::make_unique<COpLongChunkChangeStaff>(pData, f.Upper()))); }));
    EXPECT_EQ(pData->GetStaff(), f.Upper());
    EXPECT_EQ(f.Upper()->FindLongChunkData(pData->GetObjectId()), pData);
    EXPECT_TRUE(f.Lower()->GetSpanners().empty());
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_EQ(pData->GetStaff(), f.Lower());
    EXPECT_EQ(f.Lower()->FindLongChunkData(pData->GetObjectId()), pData);
    EXPECT_TRUE(f.Upper()->GetSpanners().empty());
    ASSERT_TRUE(f.context.stack.Redo());
    EXPECT_EQ(pData->GetStaff(), f.Upper());
}

// The operations are built while the spanner lives and run after it is gone; they must report
// failure and leave the saved score untouched.
TEST(SpannerOperationTest, ValueOperationsFailWithoutChangeWhenTheSpannerIsGone)
{
    struct Case
    {
        const char* what;
        // A factory and not a finished operation, because the operation needs the fixture that the
        // loop creates for its case.
        std::function<std::unique_ptr<CScoreAtomOperation>(CSpannerOpsFixture&)> make;
    };
    const Case cases[] = {
        { "base pitch",
            [](CSpannerOpsFixture& f) { return std::make_unique<COpLongChunkBasePitchEx>(f.pData, 9); } },
        { "property",
            [](CSpannerOpsFixture& f) { return std::make_unique<COpLongChunkProperty>(f.pData, 0, 9); } },
        { "name",
            [](CSpannerOpsFixture& f) { return std::make_unique<COpLongChunkUncommonName>(f.pData, "x"); } },
        { "voice", [](CSpannerOpsFixture& f) { return std::make_unique<COpLongChunkVoice>(f.pData, 2); } },
        { "hide", [](CSpannerOpsFixture& f) { return std::make_unique<COpHideLongChunk>(f.pData, true); } },
        { "staff",
            [](CSpannerOpsFixture& f) {
                return std::make_unique<COpLongChunkChangeStaff>(f.pData, f.Upper());
            } },
        { "end",
            [](CSpannerOpsFixture& f) {
                return std::make_unique<COpLongChunkEndCreate>(
                    f.pData, f.Measure(1, 2), kTestSpannerStartTag, f.context.transaction.NewObjectId(), 5);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case deletes the spanner, so it cannot share a fixture with the next one.
        CSpannerOpsFixture f;
        std::unique_ptr<CScoreAtomOperation> pOperation = c.make(f);
        std::unique_ptr<COperation> pInverse = pOperation->CreateInverse();
        // A null transaction deletes directly, without leaving anything to undo.
        f.pData->Delete(nullptr, 0);
        pOperation->ResetTarget();
        // Taken after the deletion, so the comparison shows only what the failed operation did.
        const std::vector<BYTE> before = f.context.Save();
        EXPECT_FALSE(pOperation->Do());
        EXPECT_TRUE(f.context.Save() == before);
    }
}

TEST(SpannerOperationTest, AVoiceChangeTellsTheSpannerAndUndoRestoresAllVoices)
{
    CSpannerOpsFixture f;
    ASSERT_TRUE(f.Edit([&] { f.pData->ChangeVoice(&f.context.transaction, 2); }));
    EXPECT_EQ(f.pData->GetVoice(), 2);
    // The counter goes to 1 with the edit and to 2 with the undo: restoring the voice has to
    // notify the spanner just as setting it does.
    EXPECT_EQ(f.pData->m_nVoiceChanges, 1);
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_EQ(f.pData->GetVoice(), -1);
    EXPECT_EQ(f.pData->m_nVoiceChanges, 2);
    // Without a recording transaction the change is made directly.
    EXPECT_TRUE(f.pData->ChangeVoice(nullptr, 1));
    EXPECT_EQ(f.pData->GetVoice(), 1);
    EXPECT_TRUE(f.pData->ChangeVisibility(nullptr, true));
    EXPECT_TRUE(f.pData->IsHidden());
    // Hiding the spanner must reach its segments too, not only its own flag.
    EXPECT_TRUE(f.pData->Segments().front()->IsHidden());
}

// Recreate is tried twice: with both ends on the spanner's staff it records nothing, and with one
// end moved to the upper staff it removes the spanner.
TEST(SpannerOperationTest, ASpannerWithEndsOnTwoStavesIsDeletedAndOneOnItsOwnStaffStays)
{
    CSpannerOpsFixture f;
    // The id is kept so the spanner can be looked up after its deletion without touching the old
    // pointer.
    const DWORD id = f.pData->GetObjectId();
    ASSERT_TRUE(f.Edit([&] { f.pData->Recreate(&f.context.transaction); }) == false);
    EXPECT_EQ(f.Lower()->FindLongChunkData(id), f.pData);
    const std::vector<BYTE> before = f.context.Save();
    ASSERT_TRUE(f.Edit([&] {
        // Moving the end and recreating share a group, so a single undo restores both the end's
        // measure and the spanner.
        f.pData->GetEndEnd()->ChangeMeasure(&f.context.transaction, f.Measure(0, 5));
        f.pData->Recreate(&f.context.transaction);
    }));
    EXPECT_EQ(f.Lower()->FindLongChunkData(id), nullptr);
    EXPECT_TRUE(f.Upper()->GetSpanners().empty());
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_TRUE(f.context.Save() == before);
}

// Follows the event's dynamic link through insertion, undo, redo and deletion of a mark one bar
// earlier.
TEST(SpannerOperationTest, DynamicMarksInsertedOrDeletedRelinkTheStaff)
{
    CSpannerOpsFixture f;
    CScoreObjectRegistry::CScopedOverride dynamics { MakeZAVTag("dyns"), &CSpannerOpsDynamic::Make,
        SCORE_ROLE_SIMPLE_SYMBOL | SCORE_ROLE_RECORD };
    CSimpleMeasureChunk* pMark = nullptr;
    ASSERT_TRUE(f.Edit([&] {
        pMark = f.context.transaction.InsertSimpleMeasureChunk(f.Measure(1, 3), MakeZAVTag("dyns"), 2, 500);
    }));
    ASSERT_NE(pMark, nullptr);
    // The mark in bar 4 is in force at the event of bar 5.
    EXPECT_EQ(f.pEvent->GetDynamicContext(), dynamic_cast<IDynamicContext*>(pMark));
    EXPECT_EQ(f.pEvent->GetDynamicLevel(), 100);
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_EQ(f.pEvent->GetDynamicContext(), nullptr);
    ASSERT_TRUE(f.context.stack.Redo());
    // The pointer is fetched again from the measure, because the undo took the first mark away and
    // the old pointer must not be relied on.
    pMark = dynamic_cast<CSimpleMeasureChunk*>(f.Measure(1, 3)->GetChunks().front());
    ASSERT_NE(dynamic_cast<CSpannerOpsDynamic*>(pMark), nullptr);
    EXPECT_EQ(f.pEvent->GetDynamicContext(), dynamic_cast<IDynamicContext*>(pMark));
    ASSERT_TRUE(f.Edit([&] { EXPECT_TRUE(f.Run(std::make_unique<COpSimpleMeasureChunkDel>(pMark))); }));
    EXPECT_EQ(f.pEvent->GetDynamicContext(), nullptr);
}

TEST(SpannerOperationTest, DynamicMarksInsertedOrDeletedDirectlyRelinkTheStaffAsTheOperationsDo)
{
    CSpannerOpsFixture f;
    CScoreObjectRegistry::CScopedOverride dynamics { MakeZAVTag("dyns"), &CSpannerOpsDynamic::Make,
        SCORE_ROLE_SIMPLE_SYMBOL | SCORE_ROLE_RECORD };
    // Direct insertion takes its id from the caller, and the ids later serve to find the marks.
    const DWORD earlyId = f.context.transaction.NewObjectId();
    const DWORD lateId = f.context.transaction.NewObjectId();
    ASSERT_TRUE(f.Measure(1, 2)->InsertSimpleChunkDirect(MakeZAVTag("dyns"), 1, earlyId, 500));
    auto* pEarly = dynamic_cast<IDynamicContext*>(f.Measure(1, 2)->FindChunk(earlyId));
    ASSERT_NE(pEarly, nullptr);
    // No mark stands between bar 3 and bar 5, so the early one reaches the event.
    EXPECT_EQ(f.pEvent->GetDynamicContext(), pEarly);
    ASSERT_TRUE(f.Measure(1, 3)->InsertSimpleChunkDirect(MakeZAVTag("dyns"), 2, lateId, 500));
    auto* pLate = dynamic_cast<CSimpleMeasureChunk*>(f.Measure(1, 3)->FindChunk(lateId));
    ASSERT_NE(pLate, nullptr);
    // The mark in bar 4 is nearer to the event and takes over from the one in bar 3.
    EXPECT_EQ(f.pEvent->GetDynamicContext(), dynamic_cast<IDynamicContext*>(pLate));
    // Without a transaction the later mark goes and the earlier one is in force again.
    EXPECT_TRUE(pLate->Delete(nullptr));
    // Looked up by id, since the pointer to the deleted mark is no longer usable.
    EXPECT_EQ(f.Measure(1, 3)->FindChunk(lateId), nullptr);
    EXPECT_EQ(f.pEvent->GetDynamicContext(), pEarly);
}

} // namespace
} // namespace qm::test
