/*
 * Tests the undo machinery from single atoms up to the history. Probe atoms resolve hand-set id
 * paths against a fixture score and a fake MIDI document, which shows how depth and zero ids limit
 * the lookup. Counter atoms, which only set an int, then go through groups to show merging,
 * inversion and failure without needing a score edit. The last tests run the same atoms through a
 * transaction: the outermost EndGroup pushes one group onto the undo stack, an abort rolls the
 * changes back, and undo and redo move a position through the pushed groups.
 */
#include "editing/edittransaction.h"
#include "editing/measurechunkoperations.h"
#include "editing/operation.h"
#include "editing/tests/editingfixtures.h"
#include "editing/undostack.h"
#include "midi/model/midisyncobject.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace qm::test {
namespace {

// An atom that sets an int from an old to a new value and logs its runs; it can be told to fail.
class CCounterAtom : public CAtomOperation
{
public:
    // The old value is read from the target at construction, not when Do runs. Tests that chain
    // atoms without running them must therefore set the variable by hand before they create the
    // next atom.
    CCounterAtom(int* pValue, int nNew, UINT nKind = MERGE_NONE, std::vector<std::string>* pLog = nullptr,
        const std::string& strName = "")
        : m_pValue(pValue)
        , m_nOld(*pValue)
        , m_nNew(nNew)
        , m_pLog(pLog)
        , m_strName(strName)
    {
        SetMergeKind(nKind);
    }
    // The atom reaches its target through a raw pointer, so it needs nothing from the document.
    void Attach(IScoreDocument*) override { }
    bool Do() override
    {
        // Logged before the failure check, so a failing atom still shows up in the log as having
        // been run.
        if (m_pLog)
            m_pLog->push_back(m_strName);
        if (m_bFail)
            return false;
        *m_pValue = m_nNew;
        return true;
    }
    // Swaps the two values: the inverse of 10 -> 20 is 20 -> 10. Its name gets a ' so that logs
    // tell the two apart; the failure flag is not passed on.
    std::unique_ptr<COperation> CreateInverse() const override
    {
        auto pInverse
            = std::make_unique<CCounterAtom>(m_pValue, m_nOld, GetMergeKind(), m_pLog, m_strName + "'");
        // The constructor took the target's current value as the old one, which need not be this
        // atom's new value if the atom has not run. CanMerge compares old values, so it is set
        // explicitly.
        pInverse->m_nOld = m_nNew;
        return pInverse;
    }
    // The later atom must have the same int and start where this one ends: 0 -> 10 accepts 10 ->
    // 20 but not 7 -> 8.
    bool CanMerge(const COperation& later) const override
    {
        const auto* pLater = dynamic_cast<const CCounterAtom*>(&later);
        return m_bAcceptsMerge && pLater && SameTarget(*pLater) && pLater->m_pValue == m_pValue
            && pLater->m_nOld == m_nNew;
    }
    // Keeps the old value and takes over the later end: 0 -> 10 and 10 -> 20 become 0 -> 20. The
    // cast is unchecked and relies on CanMerge having accepted the atom.
    bool Merge(std::unique_ptr<COperation> pLater) override
    {
        m_nNew = static_cast<CCounterAtom&>(*pLater).m_nNew;
        return true;
    }

    int* m_pValue;
    int m_nOld;
    int m_nNew;
    bool m_bFail = false;
    bool m_bAcceptsMerge = true; // not passed on to the inverse
    std::vector<std::string>* m_pLog;
    std::string m_strName;
};

// Exposes path resolution on a path set by hand.
class CProbeAtom : public CScoreAtomOperation
{
public:
    CProbeAtom(CScore* pScore, int nDepth, const TPathIds& ids)
        : CScoreAtomOperation(nDepth)
    {
        SetScoreRoot(pScore);
        SetPathIds(ids);
    }
    // Do only resolves the path, so its result tells whether the lookup succeeded.
    bool Do() override { return EnsureResolved(); }
    std::unique_ptr<COperation> CreateInverse() const override { return nullptr; }
    void CachePointer(int nLevel, CScoreObject* pObject)
    {
        m_pointers[nLevel] = pObject;
        m_bResolved = true;
    }
};

TEST(ScorePathTest, ResolvesAsFarAsTheIdsAndDepthSay)
{
    CEditContext context;
    CPart* pPart = context.Score().GetPart(0);
    // Staff 1 and bar 5 rather than the first ones, so that a lookup that ignored the ids and took
    // the first element would be noticed.
    CMeasure* pMeasure = context.Measure(0, 1, 5);
    CMeasureChunk* pClef = pMeasure->GetChunks().front();
    const DWORD part = pPart->GetObjectId();
    const DWORD system = pMeasure->GetSystem()->GetObjectId();
    const DWORD staff = pMeasure->GetStaff()->GetObjectId();
    const DWORD measure = pMeasure->GetObjectId();
    const DWORD chunk = pClef->GetObjectId();
    struct Case
    {
        const char* what;
        bool bRoot;
        int nDepth;
        CScoreAtomOperation::TPathIds ids;
        bool bResolves;
        CScoreObject* pDeepest;
        int nDeepestLevel;
    };
    // The ids run part, bar column, staff, measure, then chunk levels, and an id of 0 means that
    // nothing is named at that level. Depth 0 stops at the measure (level 3); depth 1 adds the
    // chunk (level 4). That is why the missing chunk 999999 fails at depth 1 but goes unnoticed at
    // depth 0.
    const Case cases[] = {
        { "whole score: nothing looked up", true, 0, { 0, 0, 0, 0, 0, 0, 0 }, true, nullptr, 0 },
        { "no root", false, 0, { part, 0, 0, 0, 0, 0, 0 }, false, nullptr, 0 },
        { "part", true, 0, { part, 0, 0, 0, 0, 0, 0 }, true, pPart, 0 },
        { "measure", true, 0, { part, system, staff, measure, 0, 0, 0 }, true, pMeasure, 3 },
        { "measure without its bar column", true, 0, { part, 0, staff, measure, 0, 0, 0 }, false, nullptr,
            0 },
        { "unknown part", true, 0, { 999999, 0, 0, 0, 0, 0, 0 }, false, nullptr, 0 },
        { "unknown staff", true, 0, { part, system, 999999, 0, 0, 0, 0 }, false, nullptr, 0 },
        { "unknown bar column", true, 0, { part, 999999, staff, 0, 0, 0, 0 }, false, nullptr, 0 },
        { "unknown measure", true, 0, { part, system, staff, 999999, 0, 0, 0 }, false, nullptr, 0 },
        { "chunk at depth 1", true, 1, { part, system, staff, measure, chunk, 0, 0 }, true, pClef, 4 },
        { "missing chunk at depth 1", true, 1, { part, system, staff, measure, 999999, 0, 0 }, false, nullptr,
            0 },
        { "chunk id below depth 0 is not looked up", true, 0, { part, system, staff, measure, 999999, 0, 0 },
            true, pMeasure, 3 },
        { "missing sub-chunk at depth 2", true, 2, { part, system, staff, measure, chunk, 999999, 0 }, false,
            nullptr, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CProbeAtom probe(c.bRoot ? &context.Score() : nullptr, c.nDepth, c.ids);
        EXPECT_EQ(probe.Do(), c.bResolves);
        // A null pDeepest marks the cases where only the result is checked, either because the
        // path fails or because nothing is looked up.
        if (c.pDeepest) {
            EXPECT_EQ(probe.GetPathPointer(c.nDeepestLevel), c.pDeepest);
        }
    }
}

TEST(ScorePathTest, AResetForgetsCachedPointersOfLevelsThatAreNotLookedUp)
{
    CEditContext context;
    CMeasure* pMeasure = context.Measure(0, 0, 1);
    CPlainMeasureChunk* pChunk = context.AddChunk(pMeasure, 100);
    CScoreAtomOperation::TPathIds ids {};
    CProbeAtom probe(&context.Score(), 0, ids);
    probe.SetMeasurePath(pMeasure);
    // Caches the chunk at level 4 although the atom's depth is 0, a level that its own lookup
    // would not fill.
    probe.SetPathEntry(CScoreAtomOperation::LEVEL_CHUNK, pChunk);
    ASSERT_TRUE(probe.IsResolved());
    EXPECT_EQ(probe.GetPathPointer(4), pChunk);
    // The chunk goes away; a depth-0 atom never looks it up again, so it must not keep it.
    pChunk->DeleteDirect();
    // Must clear all levels, not just those that the next lookup fills again; otherwise level 4
    // would keep pointing to the deleted chunk.
    probe.ResetTarget();
    // The ids survive the reset, so the measure is found again from them while level 4 stays null.
    EXPECT_TRUE(probe.Do());
    EXPECT_EQ(probe.GetPathPointer(4), nullptr);
    EXPECT_EQ(probe.GetPathPointer(3), pMeasure);
}

// A MIDI document of one part with one system, one track, one measure and one event.
class CFakeMidiRoot : public IMidiPathRoot
{
public:
    // The ids are fixed: part 1, system 2, track 3, measure 4, event 5. Any other id is not found.
    // The lookups ignore the parent they are given, so the tests check the order of the calls and
    // not the parents passed.
    CMidiSyncObject part, system, track, measure, event;
    std::vector<std::string> lookups;

    CMidiSyncObject* FindPart(DWORD id) const override { return Log("part", id == 1 ? &part : nullptr); }
    CMidiSyncObject* FindTrack(CMidiSyncObject*, DWORD id) const override
    {
        return Log("track", id == 3 ? &track : nullptr);
    }
    CMidiSyncObject* FindSystem(CMidiSyncObject*, DWORD id) const override
    {
        return Log("system", id == 2 ? &system : nullptr);
    }
    CMidiSyncObject* FindMeasureInSystem(CMidiSyncObject*, DWORD id) const override
    {
        return Log("measure", id == 4 ? &measure : nullptr);
    }
    CMidiSyncObject* FindMeasureInTrack(CMidiSyncObject*, DWORD id) const override
    {
        return Log("measure in track", id == 4 ? &measure : nullptr);
    }
    CMidiSyncObject* FindEvent(CMidiSyncObject*, DWORD id) const override
    {
        return Log("event", id == 5 ? &event : nullptr);
    }

private:
    // The Find methods are const but have to record their calls, hence the casts. The test creates
    // its root as a non-const object, so writing through the cast is allowed.
    CMidiSyncObject* Log(const char* what, const CMidiSyncObject* pFound) const
    {
        const_cast<CFakeMidiRoot*>(this)->lookups.push_back(what);
        return const_cast<CMidiSyncObject*>(pFound);
    }
};

class CMidiProbe : public CMidiAtomOperation
{
public:
    CMidiProbe(int nDepth, const TPathIds& ids)
        : CMidiAtomOperation(nDepth)
    {
        // Sets the ids level by level in the order part, system, track, measure, event.
        for (int i = 0; i < LEVEL_COUNT; ++i)
            SetPathId(i, ids[std::size_t(i)]);
    }
    // Resolves anew on each call, so one probe can be run first without a root and then with one.
    bool Do() override { return Resolve(GetMidiRoot(), m_ids, m_pointers); }
    std::unique_ptr<COperation> CreateInverse() const override { return nullptr; }
};

TEST(MidiPathTest, ResolvesDownToTheDepthOnly)
{
    struct Case
    {
        const char* what;
        int nDepth;
        CMidiAtomOperation::TPathIds ids;
        bool bResolves;
        std::vector<std::string> lookups;
    };
    // The track is looked up before the system although its id comes after it. With system id 0
    // the measure is searched in the track instead. A missing track does not stop the system
    // lookup, but the path still fails. Depth 2 ends after the system, so the wrong ids 99 behind
    // it do no harm.
    const Case cases[] = {
        { "event", 4, { 1, 2, 3, 4, 5 }, true, { "part", "track", "system", "measure", "event" } },
        { "depth 2 ignores measure and event ids", 2, { 1, 2, 3, 99, 99 }, true,
            { "part", "track", "system" } },
        { "measure through the track", 4, { 1, 0, 3, 4, 0 }, true, { "part", "track", "measure in track" } },
        { "missing event", 4, { 1, 2, 3, 4, 99 }, false, { "part", "track", "system", "measure", "event" } },
        { "missing track", 4, { 1, 2, 99, 0, 0 }, false, { "part", "track", "system" } },
        { "whole document", 4, { 0, 0, 0, 0, 0 }, true, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFakeMidiRoot root;
        CMidiProbe probe(c.nDepth, c.ids);
        // Without a root even the path of the whole document, all ids 0, does not resolve.
        EXPECT_FALSE(probe.Do()); // no root
        probe.SetMidiRoot(&root);
        EXPECT_EQ(probe.Do(), c.bResolves);
        EXPECT_EQ(root.lookups, c.lookups);
    }
}

TEST(MultiOperationTest, MergesIntoTheLatestAcceptingMemberOnly)
{
    int a = 0;
    int b = 0;
    CMultiOperation group(1);
    group.Add(std::make_unique<CCounterAtom>(&a, 10, 1));
    group.Add(std::make_unique<CCounterAtom>(&b, 5, 1));
    // Add records an atom without running it, so the test moves the value on by hand for the next
    // atom to start from.
    a = 10;
    // Chains on from 10: merged into the first member (the latest that accepts it).
    group.Add(std::make_unique<CCounterAtom>(&a, 20, 1));
    EXPECT_EQ(group.GetCount(), 2);
    a = 20;
    // Kind 0 never merges, even right after an identical atom.
    group.Add(std::make_unique<CCounterAtom>(&a, 30, 0));
    a = 30;
    group.Add(std::make_unique<CCounterAtom>(&a, 40, 0));
    EXPECT_EQ(group.GetCount(), 4);
    // Does not chain (starts at 7, not where the member ended): appended.
    a = 7;
    group.Add(std::make_unique<CCounterAtom>(&a, 8, 1));
    EXPECT_EQ(group.GetCount(), 5);
    // The first member has become 0 -> 20: it kept its own start and took the end of the merged
    // atom.
    const auto& first = static_cast<const CCounterAtom&>(*group.GetMembers().front());
    EXPECT_EQ(first.m_nOld, 0);
    EXPECT_EQ(first.m_nNew, 20);
}

TEST(MultiOperationTest, AMoveMergesIntoTheLatestMoveOfTheSameChunkThatEndsWhereItStarts)
{
    CEditContext context;
    CPlainMeasureChunk* pChunk = context.AddChunk(context.Measure(0, 0, 1), 100);
    CPlainMeasureChunk* pOther = context.AddChunk(context.Measure(0, 0, 1), 100);
    // The move reads its old position from the chunk when it is created, so the chunk is first
    // placed at nFrom.
    auto move = [](CPlainMeasureChunk* p, int nFrom, int nTo) {
        p->SetPositionDirect(nFrom);
        return std::make_unique<COpMeasureChunkMove>(p, nTo);
    };
    CMultiOperation group(1);
    group.Add(move(pChunk, 100, 200));
    group.Add(move(pChunk, 500, 600));
    group.Add(move(pOther, 200, 300));
    // 600 -> 700 joins 500 -> 600, which gives 500 -> 700; the other chunk's move in between is
    // passed over.
    group.Add(move(pChunk, 600, 700)); // the latest chaining move of the chunk takes it
    group.Add(move(pChunk, 200, 250)); // only the first chains on from 200
    ASSERT_EQ(group.GetCount(), 3);
    std::vector<std::pair<int, int>> moves;
    for (const auto& pMember : group.GetMembers()) {
        const auto& m = static_cast<const COpMeasureChunkMove&>(*pMember);
        moves.emplace_back(m.GetOldPosition(), m.GetNewPosition());
    }
    // 200 -> 250 went past 200 -> 300, which belongs to the other chunk, and past 500 -> 700,
    // which ends elsewhere, into 100 -> 200. The order of the members is unchanged.
    EXPECT_EQ(moves, (std::vector<std::pair<int, int>> { { 100, 250 }, { 500, 700 }, { 200, 300 } }));
}

TEST(MultiOperationTest, InverseRunsTheMembersBackwardsAndFailuresDoNotStopTheRest)
{
    int value = 0;
    std::vector<std::string> log;
    CMultiOperation group(1);
    // Kind 0 keeps the three atoms apart although they set the same int, so the log can show the
    // order in which they run.
    group.Add(std::make_unique<CCounterAtom>(&value, 1, 0, &log, "A"));
    group.Add(std::make_unique<CCounterAtom>(&value, 2, 0, &log, "B"));
    group.Add(std::make_unique<CCounterAtom>(&value, 3, 0, &log, "C"));
    std::unique_ptr<COperation> pInverse = group.CreateInverse();
    // The suffix is appended to the group's own name, which is empty for id 1.
    EXPECT_EQ(pInverse->GetName(), CString(" - inverted"));
    EXPECT_TRUE(pInverse->Do());
    EXPECT_EQ(log, (std::vector<std::string> { "C'", "B'", "A'" }));
    // The inverse is built from new atoms; the group keeps its members and can be run again.
    EXPECT_EQ(group.GetCount(), 3);

    // A member that fails is skipped; the others run and the group still reports success.
    log.clear();
    auto it = std::next(group.GetMembers().begin());
    // B fails this time: A sets 1, B is logged but changes nothing, C sets 3. The failure shows in
    // GetFailedCount alone, not in the result of Do.
    static_cast<CCounterAtom&>(**it).m_bFail = true;
    EXPECT_TRUE(group.Do());
    EXPECT_EQ(log, (std::vector<std::string> { "A", "B", "C" }));
    EXPECT_EQ(group.GetFailedCount(), 1);
    EXPECT_EQ(value, 3);

    CMultiOperation empty(2);
    EXPECT_TRUE(empty.Do());
    EXPECT_EQ(empty.CreateInverse()->GetName(), CString(" - inverted"));
    auto pEmptyInverse = empty.CreateInverse();
    EXPECT_TRUE(static_cast<CMultiOperation&>(*pEmptyInverse).IsEmpty());
}

TEST(MultiOperationTest, InversesMergeAmongThemselvesNewestFirstAndLeaveTheGroupAlone)
{
    int a = 0;
    int b = 0;
    CMultiOperation group(1);
    auto pFirst = std::make_unique<CCounterAtom>(&a, 10, 1);
    // Without this the atom 10 -> 20 would merge into 0 -> 10 and the group would have two
    // members. The merge would then already have happened in the group and not among the inverses.
    pFirst->m_bAcceptsMerge = false;
    group.Add(std::move(pFirst));
    a = 10;
    group.Add(std::make_unique<CCounterAtom>(&b, 5, 1));
    group.Add(std::make_unique<CCounterAtom>(&a, 20, 1));
    ASSERT_EQ(group.GetCount(), 3);

    // inverse(20 -> 10) is collected first and takes inverse(10 -> 0); the one of b stays apart.
    std::unique_ptr<COperation> pInverse = group.CreateInverse();
    // The inverses are collected as a: 20 -> 10, b: 5 -> 0, a: 10 -> 0. The last joins the first
    // across the one of b, which leaves two members.
    const auto& inverse = static_cast<const CMultiOperation&>(*pInverse);
    ASSERT_EQ(inverse.GetCount(), 2);
    const auto& merged = static_cast<const CCounterAtom&>(*inverse.GetMembers().front());
    EXPECT_EQ(merged.m_pValue, &a);
    EXPECT_EQ(merged.m_nOld, 20);
    EXPECT_EQ(merged.m_nNew, 0);
    EXPECT_EQ(group.GetCount(), 3);
    // The members were never run, so the values are set to what the finished group would have
    // left. The zeros below then come from the inverse.
    a = 20;
    b = 5;
    EXPECT_TRUE(pInverse->Do());
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
}

// --- Transaction and undo stack ------------------------------------------------------------------

struct CRecordingContext
{
    CStandaloneScoreDocument document;
    CScore score;
    CUndoStack stack { &document };
    // With no id counter passed, the transaction numbers objects from its own counter.
    CEditTransaction transaction { &document, &stack, nullptr };
    int value = 0;

    CRecordingContext() { document.SetScore(&score); }
    // One group of one atom setting the value.
    void Edit(UINT nNameId, int nNew)
    {
        transaction.BeginGroup(nNameId);
        transaction.Execute(std::make_unique<CCounterAtom>(&value, nNew));
        transaction.EndGroup();
    }
};

TEST(EditTransactionTest, NestedGroupsPushOneGroupNamedByTheOutermostId)
{
    CRecordingContext c;
    c.transaction.BeginGroup(44093);
    // The ids of inner levels, 0 and 44040 here, have no influence on the name; the outermost
    // 44093 gives "Paste".
    c.transaction.BeginGroup(0);
    EXPECT_TRUE(c.transaction.Execute(std::make_unique<CCounterAtom>(&c.value, 1)));
    c.transaction.BeginGroup(44040);
    EXPECT_TRUE(c.transaction.Execute(std::make_unique<CCounterAtom>(&c.value, 2)));
    c.transaction.EndGroup();
    c.transaction.EndGroup();
    // Two of three levels are closed. The atoms have already run, but nothing is pushed or marked
    // as modified until the outermost level closes.
    EXPECT_EQ(c.stack.GetCount(), 0);
    EXPECT_FALSE(c.document.IsModified());
    c.transaction.EndGroup();
    EXPECT_EQ(c.stack.GetCount(), 1);
    EXPECT_EQ(c.stack.GetGroup(0)->GetCount(), 2);
    EXPECT_EQ(c.stack.GetHistoryNames(CUndoStack::ID_EDIT_UNDO), std::vector<CString> { CString("Paste") });
    EXPECT_TRUE(c.document.IsModified());
    // One tick for the pushed group, not one per atom.
    EXPECT_EQ(c.document.GetAutosaveTicks(), 1);
}

TEST(EditTransactionTest, FailedAtomsAreNotRecordedAndAnEmptyGroupLeavesNoTrace)
{
    CRecordingContext c;
    c.Edit(1, 10);
    c.Edit(2, 20);
    ASSERT_TRUE(c.stack.Undo());
    // Undo marks the document as modified, so the flag is cleared to make a wrong mark by the
    // empty group visible.
    c.document.SetModifiedFlag(false);
    // Outside a group nothing runs.
    EXPECT_FALSE(c.transaction.Execute(std::make_unique<CCounterAtom>(&c.value, 99)));
    EXPECT_EQ(c.value, 10);
    c.transaction.BeginGroup(3);
    auto pFailing = std::make_unique<CCounterAtom>(&c.value, 50);
    pFailing->m_bFail = true;
    EXPECT_FALSE(c.transaction.Execute(std::move(pFailing)));
    c.transaction.EndGroup();
    // Not pushed: the redo tail survives and the document is not marked.
    EXPECT_EQ(c.stack.GetCount(), 2);
    EXPECT_TRUE(c.stack.CanRedo());
    EXPECT_FALSE(c.document.IsModified());
    // One successful atom is pushed and drops the redo tail.
    c.Edit(4, 40);
    // Again two, but the undone group has been replaced by the new one.
    EXPECT_EQ(c.stack.GetCount(), 2);
    EXPECT_FALSE(c.stack.CanRedo());
}

TEST(EditTransactionTest, AnAbortedEditNeverDisablesLaterEdits)
{
    CRecordingContext c;
    // A command whose inner step aborts; the outer caller still closes its own level.
    c.transaction.BeginGroup(1);
    EXPECT_TRUE(c.transaction.Execute(std::make_unique<CCounterAtom>(&c.value, 5)));
    c.transaction.BeginGroup(0);
    EXPECT_TRUE(c.transaction.Execute(std::make_unique<CCounterAtom>(&c.value, 6)));
    // Aborting at the inner level rolls back the whole command: both 6 and the outer level's 5 are
    // undone, and the value returns to 0. The outer level stays open, without taking atoms, until
    // its own EndGroup.
    c.transaction.AbortGroup();
    EXPECT_EQ(c.value, 0);
    // The aborted command takes no further atoms.
    EXPECT_FALSE(c.transaction.Execute(std::make_unique<CCounterAtom>(&c.value, 7)));
    c.transaction.EndGroup();
    // Callers that close once too often are ignored.
    c.transaction.EndGroup();
    EXPECT_EQ(c.transaction.GetGroupDepth(), 0);
    EXPECT_EQ(c.stack.GetCount(), 0);

    // A single-level abort replaces the caller's EndGroup.
    c.transaction.BeginGroup(2);
    c.transaction.Execute(std::make_unique<CCounterAtom>(&c.value, 8));
    // At depth 1 the abort closes the group itself, so no EndGroup follows.
    c.transaction.AbortGroup();
    EXPECT_EQ(c.transaction.GetGroupDepth(), 0);
    EXPECT_EQ(c.value, 0);

    // Later edits are recorded as usual.
    c.Edit(3, 9);
    EXPECT_EQ(c.value, 9);
    EXPECT_EQ(c.stack.GetCount(), 1);
}

TEST(EditTransactionTest, RunEditGroupClosesOrAbortsTheGroup)
{
    CRecordingContext c;
    // Returning false aborts the group: the atom ran and set 1, but the value is back at 0
    // afterwards.
    EXPECT_FALSE(RunEditGroup(c.transaction, 1, [&] {
        c.transaction.Execute(std::make_unique<CCounterAtom>(&c.value, 1));
        return false;
    }));
    EXPECT_EQ(c.value, 0);
    // An exception aborts the group in the same way and is then passed on to the caller, with the
    // depth back at 0.
    EXPECT_THROW(RunEditGroup(c.transaction, 1,
                     [&]() -> bool {
                         c.transaction.Execute(std::make_unique<CCounterAtom>(&c.value, 2));
                         throw std::runtime_error("cancelled");
                     }),
        std::runtime_error);
    EXPECT_EQ(c.value, 0);
    EXPECT_EQ(c.transaction.GetGroupDepth(), 0);
    EXPECT_TRUE(RunEditGroup(c.transaction, 44093,
        [&] { return c.transaction.Execute(std::make_unique<CCounterAtom>(&c.value, 3)); }));
    EXPECT_EQ(c.value, 3);
    // Only the third call is in the history; the two aborted ones left nothing there.
    EXPECT_EQ(c.stack.GetCount(), 1);
}

TEST(EditTransactionTest, WithoutUndoStackChangesAreAppliedAndNotRecorded)
{
    CStandaloneScoreDocument document;
    // With neither stack nor counter the transaction still runs its atoms inside a group, but it
    // cannot undo them and does not mark the document.
    CEditTransaction transaction(&document, nullptr);
    EXPECT_FALSE(transaction.IsRecording());
    int value = 0;
    transaction.BeginGroup(1);
    EXPECT_TRUE(transaction.Execute(std::make_unique<CCounterAtom>(&value, 4)));
    transaction.EndGroup();
    EXPECT_EQ(value, 4);
    EXPECT_FALSE(document.IsModified());
    // Its own counter starts at 0.
    EXPECT_EQ(transaction.NewObjectId(), 1u);
    EXPECT_EQ(transaction.NewObjectId(), 2u);
}

TEST(UndoStackTest, PositionsMoveThroughTheHistory)
{
    CRecordingContext c;
    for (int i = 1; i <= 5; ++i)
        c.Edit(UINT(44000 + i), i * 10);
    EXPECT_EQ(c.stack.GetUndoCount(), 5);
    EXPECT_EQ(c.stack.GetRedoCount(), 0);
    EXPECT_FALSE(c.stack.Redo());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(c.stack.Undo());
    // The five groups set 10 to 50; undoing 50, 40 and 30 brings back the 20 of the second group.
    EXPECT_EQ(c.value, 20);
    EXPECT_EQ(c.stack.GetRedoCount(), 3);
    EXPECT_EQ(c.stack.UndoCount(), 2);
    EXPECT_EQ(c.stack.RedoCount(), 3);
    EXPECT_EQ(c.stack.GetHistoryNames(CUndoStack::ID_EDIT_REDO).size(), 3u);
    // A new push destroys the three undone groups.
    c.Edit(44093, 99);
    // The two groups still done plus the new one: 2 + 1 = 3.
    EXPECT_EQ(c.stack.GetCount(), 3);
    const std::vector<CString> undo = c.stack.GetHistoryNames(CUndoStack::ID_EDIT_UNDO);
    ASSERT_EQ(undo.size(), 3u);
    EXPECT_EQ(undo[0], CString("Paste"));
    // An id that is neither the undo nor the redo command gives an empty list.
    EXPECT_TRUE(c.stack.GetHistoryNames(12345).empty());

    // Undoing the oldest group returns to the head; redo from there redoes the oldest.
    while (c.stack.CanUndo())
        c.stack.Undo();
    // The values went 99, 20, 10, 0: the new group had taken 20 as its old value.
    EXPECT_EQ(c.value, 0);
    EXPECT_FALSE(c.stack.Undo());
    EXPECT_TRUE(c.stack.CanRedo());
    // At the head nothing is left to undo, but the three groups remain in the stack for redo.
    EXPECT_EQ(c.stack.GetUndoCount(), 0);
    c.document.SetModifiedFlag(false);
    EXPECT_TRUE(c.stack.Redo());
    EXPECT_EQ(c.value, 10);
    // Undo and redo leave the document marked modified (it differs from what was saved).
    EXPECT_TRUE(c.document.IsModified());
    c.document.SetModifiedFlag(false);
    EXPECT_TRUE(c.stack.Undo());
    EXPECT_TRUE(c.document.IsModified());
}

TEST(UndoStackTest, HistoryListsAtMostAThousandEntriesNewestFirst)
{
    CRecordingContext c;
    for (int i = 0; i < 1200; ++i)
        c.Edit(i == 1199 ? 44093 : 44040, i);
    // The limit applies to the list of names only. The last of 1200 groups comes first, the 200
    // oldest are left out, and all 1200 can still be undone.
    const std::vector<CString> names = c.stack.GetHistoryNames(CUndoStack::ID_EDIT_UNDO);
    ASSERT_EQ(names.size(), 1000u);
    EXPECT_EQ(names.front(), CString("Paste"));
    EXPECT_EQ(names.back(), CString("Delete symbol"));
    EXPECT_EQ(c.stack.GetUndoCount(), 1200);
}

} // namespace
} // namespace qm::test
