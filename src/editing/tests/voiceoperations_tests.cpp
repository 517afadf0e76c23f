// The undoable operations on stems, rests, note heads and vertical events: re-creation under the
// same ids, slot choices, voice permutations, merging of drags, moves of the same objects, the
// fixed MIDI channel a note insertion claims, and refusals without change.
#include "editing/durationchunkoperations.h"
#include "editing/noteoperations.h"
#include "editing/tests/editingfixtures.h"
#include "editing/verticaleventoperations.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/stemchunk.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace qm::test {
namespace {

// One vertical event in the piano's lower staff, bar 3, with a two-note chord in voice 0 and a
// rest in voice 1, and a second event with a one-note chord in voice 0.
struct CVoiceOpsFixture : CEditContext
{
    // The pointers stay good only while their chunk is not deleted. Undoing a deletion makes a new
    // object under the old id, so a test has to look it up again by id or slot.
    CVerticalEventChunk* pEvent = nullptr;
    CStemChunk* pStem = nullptr;
    CRestChunk* pRest = nullptr;
    CVerticalEventChunk* pOtherEvent = nullptr;
    CStemChunk* pOtherStem = nullptr;

    // Builds the score through direct setters and attachments, which record nothing. The undo
    // stack is therefore still empty when a test starts, and several tests count its groups from
    // zero.
    CVoiceOpsFixture()
    {
        CMeasure* pMeasure = Measure(0, 1, 2);
        pEvent = AddEvent(pMeasure, 2000);
        pStem = AddStem(pEvent, 0, { 0x88002, 0x88005 });
        pRest = new CRestChunk(transaction.NewObjectId(), 4, 0);
        // The voice is set before the rest is attached, since attaching puts the chunk into the
        // slot of its voice; the tests then expect it at GetVoice(1).
        pRest->SetVoiceDirect(1);
        EXPECT_TRUE(pRest->AttachToVerticalEvent(pEvent));
        pOtherEvent = AddEvent(pMeasure, 8000);
        pOtherStem = AddStem(pOtherEvent, 0, { 0x88004 });
        pMeasure->ApplyContext();
    }
    CVerticalEventChunk* AddEvent(CMeasure* pMeasure, int nPosition)
    {
        auto* pNew = new CVerticalEventChunk(transaction.NewObjectId());
        pNew->SetPositionDirect(nPosition);
        pMeasure->AddChunk(pNew);
        return pNew;
    }
    CStemChunk* AddStem(CVerticalEventChunk* pTo, int nVoice, const std::vector<int>& codes)
    {
        auto* pNew = new CStemChunk(transaction.NewObjectId(), 4, 0);
        pNew->SetVoiceDirect(nVoice);
        EXPECT_TRUE(pNew->AttachToVerticalEvent(pTo));
        for (int nCode : codes)
            pNew->CreateNote(transaction.NewObjectId())->SetParam(CNoteChunk::PARAM_CODE, nCode);
        return pNew;
    }
    // Runs the edit inside one group and tells whether exactly one group reached the stack. The
    // count is read after EndGroup, because a group is pushed only when it is closed. An edit that
    // records nothing gives false.
    bool Edit(const std::function<void()>& edit)
    {
        const int nBefore = stack.GetUndoCount();
        transaction.BeginGroup(44040);
        edit();
        transaction.EndGroup();
        return stack.GetUndoCount() == nBefore + 1;
    }
    // Takes a snapshot of the slots as pointers, empty ones as null. Comparing two snapshots
    // therefore checks that the same objects sit in the same slots, not that the contents are
    // alike. The fixture's first event gives { stem, rest, null, null }.
    std::vector<CDurationChunk*> Slots(const CVerticalEventChunk* pOf) const
    {
        std::vector<CDurationChunk*> chunks;
        for (int i = 0; i < CVerticalEventChunk::VOICE_COUNT; ++i)
            chunks.push_back(pOf->GetVoice(i));
        return chunks;
    }
};

// The rest gets dots, a fermata, a base pitch and a pinned voice before it is deleted, so that the
// re-created chunk shows whether the deletion kept each of them.
TEST(VoiceOperationsTest, ADeletedRestComesBackUnderItsIdWithItsDotsSlotAndPlace)
{
    CVoiceOpsFixture f;
    f.pRest->SetParam(CDurationChunk::PARAM_DOTS, 2);
    f.pRest->SetParam(CDurationChunk::PARAM_FERMATA, -1);
    f.pRest->SetBasePitch(0x88008);
    f.pRest->SetPermanentVoice(1);
    // The id is read while the rest still exists. After the deletion pRest must not be used, and
    // the id is the only way to find the re-created rest.
    const DWORD id = f.pRest->GetObjectId();
    ASSERT_TRUE(f.Edit([&] { EXPECT_TRUE(f.pRest->DeleteAt(&f.transaction, 0)); }));
    EXPECT_EQ(f.pEvent->FindChild(id), nullptr);
    EXPECT_EQ(f.pEvent->GetVoice(1), nullptr);
    // The second round undoes a deletion that redo has carried out. Undo asks the group for a new
    // inverse each time, so the deletion must have captured the rest's state again. Each round
    // ends with a redo, which leaves the rest deleted for the next one.
    for (int nRound = 0; nRound < 2; ++nRound) {
        SCOPED_TRACE(nRound == 0 ? "undo" : "undo after redo");
        ASSERT_TRUE(f.stack.Undo());
        auto* pBack = dynamic_cast<CRestChunk*>(f.pEvent->FindChild(id));
        ASSERT_NE(pBack, nullptr);
        EXPECT_EQ(f.pEvent->GetVoice(1), pBack);
        EXPECT_EQ(pBack->GetVoice(), 1);
        EXPECT_EQ(pBack->GetDurationCode(), 4);
        EXPECT_EQ(pBack->GetDots(), 2);
        EXPECT_EQ(pBack->GetFermata(), -1);
        EXPECT_EQ(pBack->GetBasePitch(), 0x88008);
        EXPECT_EQ(pBack->GetPermanentVoice(), 1);
        ASSERT_TRUE(f.stack.Redo());
        EXPECT_EQ(f.pEvent->FindChild(id), nullptr);
    }
}

// The rest is in voice 1 already, so asking for voice 1 moves nothing. The call still records an
// operation while the pinned voice is -1 or 3, and records none once the pin is 1 as well.
TEST(VoiceOperationsTest, AVoiceChangeIsRecordedUnlessTheVoiceIsAlsoThePinnedOne)
{
    struct Case
    {
        const char* what;
        int nPinned;
        bool bRecorded;
    };
    for (const Case& c : { Case { "unpinned, same voice", -1, true }, Case { "pinned elsewhere", 3, true },
             Case { "pinned to that voice", 1, false } }) {
        SCOPED_TRACE(c.what);
        CVoiceOpsFixture f;
        f.pRest->SetPermanentVoice(c.nPinned);
        const int nBefore = f.stack.GetCount();
        f.transaction.BeginGroup(44040);
        f.pRest->SetVoice(&f.transaction, 1);
        f.transaction.EndGroup();
        // A group that closes without an operation is not pushed, so the expected growth is 0 in
        // the pinned case.
        EXPECT_EQ(f.stack.GetCount(), nBefore + (c.bRecorded ? 1 : 0));
        EXPECT_EQ(f.pEvent->GetVoice(1), f.pRest);
    }
}

TEST(VoiceOperationsTest, HidingAChordIsOneNamedStepThatUndoes)
{
    CVoiceOpsFixture f;
    // No group is opened here: ChangeVisibility opens and names its own, which is why one group is
    // on the stack afterwards.
    ASSERT_TRUE(f.pStem->ChangeVisibility(&f.transaction, true));
    EXPECT_TRUE(f.pStem->IsHidden());
    ASSERT_EQ(f.stack.GetCount(), 1);
    EXPECT_EQ(f.stack.GetGroup(0)->GetNameId(), 44115u); // "Change chunk visibility"
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_FALSE(f.pStem->IsHidden());
    // Without a recording transaction the chunk changes at once and nothing is kept.
    CEditTransaction direct(&f.document, &f.document.GetObjectIdCounter());
    ASSERT_TRUE(f.pStem->ChangeVisibility(&direct, true));
    EXPECT_TRUE(f.pStem->IsHidden());
    // The undo above brought this count to 0. Had the direct change been recorded, the push would
    // have raised it to 1.
    EXPECT_EQ(f.stack.GetUndoCount(), 0);
}

// Entry i of a permutation names the old slot whose chunk goes to slot i. With { 2, 0, 1, 3 } the
// chord from slot 0 lands in slot 1, the rest from slot 1 in slot 2, and slot 0 becomes empty. The
// inverse sets inverse[p[i]] = i, here { 1, 2, 0, 3 }.
TEST(VoiceOperationsTest, AReorderIsUndoneByTheInversePermutation)
{
    using P = COpVeReorderVoices::TPermutation;
    struct Case
    {
        P p;
        P inverse;
    };
    // The first and third case are cycles whose inverse differs from themselves. The other two are
    // their own inverse and would pass even if the inverse were a plain copy.
    const Case cases[] = {
        { { 2, 0, 1, 3 }, { 1, 2, 0, 3 } },
        { { 1, 0, 2, 3 }, { 1, 0, 2, 3 } },
        { { 1, 2, 3, 0 }, { 3, 0, 1, 2 } },
        { { 3, 2, 1, 0 }, { 3, 2, 1, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p[0] << c.p[1] << c.p[2] << c.p[3]);
        CVoiceOpsFixture f;
        const std::vector<CDurationChunk*> before = f.Slots(f.pEvent);
        COpVeReorderVoices reorder(f.pEvent, c.p);
        // The inverse is made before the reorder runs, so it has to follow from the permutation
        // alone and not from the state of the slots.
        const auto pInverse = reorder.CreateInverse();
        EXPECT_EQ(dynamic_cast<const COpVeReorderVoices&>(*pInverse).GetPermutation(), c.inverse);
        ASSERT_TRUE(reorder.Do());
        for (int i = 0; i < 4; ++i) {
            CDurationChunk* pChunk = f.pEvent->GetVoice(i);
            EXPECT_EQ(pChunk, before[std::size_t(c.p[std::size_t(i)])]);
            if (pChunk) {
                // The chunk's own voice number has to follow its slot, otherwise the event and the
                // chunk would disagree about where it is.
                EXPECT_EQ(pChunk->GetVoice(), i);
            }
        }
        ASSERT_TRUE(pInverse->Do());
        EXPECT_EQ(f.Slots(f.pEvent), before);
    }
}

TEST(VoiceOperationsTest, AnythingButAPermutationIsRefusedWithoutChange)
{
    using P = COpVeReorderVoices::TPermutation;
    // The first case names slot 0 twice and would lose slot 3; the other two hold 4 and -1,
    // outside the slots 0 to 3.
    for (const P& p : { P { 0, 0, 1, 2 }, P { 0, 1, 2, 4 }, P { -1, 0, 1, 2 } }) {
        CVoiceOpsFixture f;
        const std::vector<CDurationChunk*> before = f.Slots(f.pEvent);
        COpVeReorderVoices reorder(f.pEvent, p);
        EXPECT_FALSE(reorder.Do());
        EXPECT_EQ(f.Slots(f.pEvent), before);
        // Making an inverse has to cope with such entries too, and the result must refuse in the
        // same way.
        EXPECT_FALSE(reorder.CreateInverse()->Do());
        EXPECT_EQ(f.Slots(f.pEvent), before);
    }
}

TEST(VoiceOperationsTest, RunsOfDragsMergeAndOtherParametersStayApart)
{
    CVoiceOpsFixture f;
    // Set directly, outside the group, so that -2000 is the height the undo has to return to.
    f.pStem->SetStemHeight(-2000);
    CNoteChunk* pNote = f.pStem->GetNotes()[0];
    const int nCode = pNote->GetCode();
    ASSERT_TRUE(f.Edit([&] {
        // Eight changes follow: three heights, two base pitches, two codes and a head shape. Runs
        // on the same target and parameter merge, which leaves four operations. A merged one keeps
        // the last new value and the first old one: the height ends at -2800 and undo goes
        // straight back to -2000.
        for (int nLength : { -2500, -3000, -2800 })
            EXPECT_TRUE(f.transaction.Execute(std::make_unique<COpStemHeight>(f.pStem, nLength)));
        for (int nPitch : { 0x88005, 0x88007 })
            EXPECT_TRUE(f.pRest->ChangeBasePitch(&f.transaction, nPitch));
        EXPECT_TRUE(pNote->SetPitch(&f.transaction, 0x88000, false));
        EXPECT_TRUE(pNote->SetPitch(&f.transaction, 0x87FFF, false));
        // The head shape belongs to the same note as the code before it, but it is another
        // parameter and must not merge with it.
        EXPECT_TRUE(pNote->ChangeParam4(&f.transaction, 3));
    }));
    // One height, one base pitch, one code, one head shape.
    EXPECT_EQ(f.stack.GetGroup(0)->GetCount(), 4);
    EXPECT_EQ(f.pStem->GetStemHeight(), -2800);
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(f.pStem->GetStemHeight(), -2000);
    EXPECT_EQ(f.pRest->GetBasePitch(), CRestChunk::DEFAULT_BASE_PITCH);
    EXPECT_EQ(pNote->GetCode(), nCode);
    EXPECT_EQ(pNote->GetHeadShape(), 0);
}

TEST(VoiceOperationsTest, AnInsertionKeepsTheSlotTheEventChoseForItsInverseAndRedo)
{
    struct Case
    {
        const char* what;
        int nVoice;
        DWORD tag;
        int nExpectedSlot; // -1: refused
    };
    // Slots 0 and 1 of the event are taken, so a voice of -1, meaning any free slot, gives 2. An
    // explicit slot that is in use is refused and not replaced by a free one.
    const Case cases[] = {
        { "first free slot", -1, CStemChunk::TAG, 2 },
        { "free slot asked for", 3, CRestChunk::TAG, 3 },
        { "used slot", 0, CStemChunk::TAG, -1 },
        { "not a voice chunk", -1, CNoteChunk::TAG, -1 },
        { "unknown tag", -1, MakeZAVTag("xyz?"), -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVoiceOpsFixture f;
        const DWORD id = f.transaction.NewObjectId();
        auto pInsert = std::make_unique<COpStemIns>(f.pEvent, c.nVoice, c.tag, 6, id);
        // Execute takes ownership of the operation, so a plain pointer is kept to read the chosen
        // slot afterwards. It is used only when the operation succeeded and the stack holds it.
        COpStemIns* pOp = pInsert.get();
        f.transaction.BeginGroup(1);
        const bool bDone = f.transaction.Execute(std::move(pInsert));
        f.transaction.EndGroup();
        if (c.nExpectedSlot < 0) {
            EXPECT_FALSE(bDone);
            EXPECT_EQ(f.pEvent->FindChild(id), nullptr);
            EXPECT_EQ(f.stack.GetCount(), 0);
            continue;
        }
        ASSERT_TRUE(bDone);
        // The operation stores the slot it got in place of -1. Its inverse and its redo rely on
        // that, and the redo below must fill the same slot under the same id.
        EXPECT_EQ(pOp->GetVoice(), c.nExpectedSlot);
        auto* pNew = dynamic_cast<CDurationChunk*>(f.pEvent->FindChild(id));
        ASSERT_NE(pNew, nullptr);
        EXPECT_EQ(pNew->GetTag(), c.tag);
        EXPECT_EQ(pNew->GetDurationCode(), 6);
        EXPECT_EQ(pNew->GetDots(), 0);
        ASSERT_TRUE(f.stack.Undo());
        EXPECT_EQ(f.pEvent->FindChild(id), nullptr);
        ASSERT_TRUE(f.stack.Redo());
        ASSERT_NE(f.pEvent->FindChild(id), nullptr);
        EXPECT_EQ(f.pEvent->GetVoice(c.nExpectedSlot), f.pEvent->FindChild(id));
    }
}

// Unlike a deletion, a move keeps the objects alive, so the test compares the very same pointers
// after undo and redo.
TEST(VoiceOperationsTest, MovesCarryTheSameObjectsAndUndoBringsThemBack)
{
    CVoiceOpsFixture f;
    CNoteChunk* pNote = f.pStem->GetNotes()[1];
    const DWORD noteId = pNote->GetObjectId();
    ASSERT_TRUE(f.Edit([&] {
        EXPECT_TRUE(f.transaction.Execute(std::make_unique<COpNoteHeadChgStem>(pNote, f.pOtherStem)));
        EXPECT_TRUE(
            f.transaction.Execute(std::make_unique<COpDurationChunkChangeVe>(f.pRest, f.pOtherEvent, 3)));
    }));
    EXPECT_EQ(pNote->GetStem(), f.pOtherStem);
    EXPECT_EQ(f.pStem->CountNotes(), 1);
    EXPECT_EQ(f.pOtherEvent->GetVoice(3), f.pRest);
    EXPECT_EQ(f.pRest->GetVerticalEvent(), f.pOtherEvent);
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(f.pStem->FindNote(noteId), pNote);
    EXPECT_EQ(f.pOtherStem->FindNote(noteId), nullptr);
    EXPECT_EQ(f.pEvent->GetVoice(1), f.pRest);
    // The move changed the voice from 1 to 3 along with the event, so undo has to restore both.
    EXPECT_EQ(f.pRest->GetVoice(), 1);
    EXPECT_EQ(f.pOtherEvent->GetVoice(3), nullptr);
    ASSERT_TRUE(f.stack.Redo());
    EXPECT_EQ(f.pOtherStem->FindNote(noteId), pNote);
    EXPECT_EQ(f.pOtherEvent->GetVoice(3), f.pRest);
}

// Slot 0 of the other event holds its chord. The refusal must not leave a half-done move: the rest
// keeps its event, slot and voice number, and the chord stays in place.
TEST(VoiceOperationsTest, AMoveIntoAUsedSlotLeavesTheChunkWhereItWas)
{
    CVoiceOpsFixture f;
    f.transaction.BeginGroup(1);
    EXPECT_FALSE(
        f.transaction.Execute(std::make_unique<COpDurationChunkChangeVe>(f.pRest, f.pOtherEvent, 0)));
    f.transaction.EndGroup();
    EXPECT_EQ(f.pRest->GetVerticalEvent(), f.pEvent);
    EXPECT_EQ(f.pEvent->GetVoice(1), f.pRest);
    EXPECT_EQ(f.pRest->GetVoice(), 1);
    EXPECT_EQ(f.pOtherEvent->GetVoice(0), f.pOtherStem);
}

// The operations are built while the stem exists and run after it is deleted. ResetTarget makes
// each one look for its target again, so that Do reports failure and does not follow a pointer to
// the deleted stem.
TEST(VoiceOperationsTest, OperationsWhoseTargetIsGoneFailWithoutChange)
{
    CVoiceOpsFixture f;
    CNoteChunk* pNote = f.pStem->GetNotes()[0];
    std::vector<std::unique_ptr<COperation>> operations;
    operations.push_back(std::make_unique<COpNoteParam>(pNote, CNoteChunk::PARAM_HEAD_SHAPE, 2));
    operations.push_back(std::make_unique<COpNoteDel>(pNote));
    operations.push_back(std::make_unique<COpNoteIns>(f.pStem, f.transaction.NewObjectId()));
    operations.push_back(std::make_unique<COpStemHeight>(f.pStem, 900));
    operations.push_back(std::make_unique<COpStemParamChg>(f.pStem, CDurationChunk::PARAM_DOTS, 1));
    operations.push_back(std::make_unique<COpDurationChunkVoice>(f.pStem, 3));
    // Here the note still exists and only the destination is gone. The note must not be taken off
    // its own stem first, which the count of 1 below checks.
    operations.push_back(std::make_unique<COpNoteHeadChgStem>(f.pOtherStem->GetNotes()[0], f.pStem));
    for (auto& pOperation : operations)
        pOperation->ResetTarget();
    ASSERT_TRUE(f.Edit([&] { f.transaction.Execute(std::make_unique<COpStemDel>(f.pStem)); }));
    for (auto& pOperation : operations)
        EXPECT_FALSE(pOperation->Do());
    EXPECT_EQ(f.pOtherStem->CountNotes(), 1);
    // A note insertion under an id the stem holds already makes no second note.
    ASSERT_TRUE(f.stack.Undo());
    // Undo has made a new stem object, so it is fetched from its slot; pStem still points to the
    // deleted one.
    auto* pBack = dynamic_cast<CStemChunk*>(f.pEvent->GetVoice(0));
    ASSERT_NE(pBack, nullptr);
    const DWORD noteId = f.transaction.NewObjectId();
    ASSERT_NE(InsertNoteDirect(pBack, noteId, nullptr, nullptr), nullptr);
    COpNoteIns twice(pBack, noteId);
    EXPECT_FALSE(twice.Do());
    // COpStemDel by itself restores the stem without its two former notes, so the one note counted
    // is the one inserted directly above.
    EXPECT_EQ(pBack->CountNotes(), 1);
}

TEST(VoiceOperationsTest, ANoteRefusesAHolderOfAnotherKindOrOneHoldingItsIdUnrecorded)
{
    CVoiceOpsFixture f;
    CNoteChunk* pNote = f.pStem->GetNotes()[0];
    const std::vector<BYTE> before = f.Save();
    EXPECT_FALSE(pNote->ChangeStemDirect(f.pRest));
    EXPECT_FALSE(pNote->ChangeStemDirect(nullptr));
    // A head with the same id on the other stem (an inconsistent pasted copy) keeps it out.
    CNoteChunk* pTwin = f.pOtherStem->CreateNote(pNote->GetObjectId());
    EXPECT_FALSE(pNote->ChangeStemDirect(f.pOtherStem));
    EXPECT_EQ(pNote->GetStem(), f.pStem);
    // The twin has to leave the stem before it is deleted, and before the score is saved again,
    // for the bytes to match the earlier state.
    EXPECT_TRUE(f.pOtherStem->RemoveNote(pTwin));
    delete pTwin;
    EXPECT_TRUE(f.Save() == before);
    // Moving a note to the stem it is on already succeeds and must not count it twice.
    EXPECT_TRUE(pNote->ChangeStemDirect(f.pStem));
    EXPECT_EQ(f.pStem->CountNotes(), 2);
}

// Each edit runs on two fresh fixtures, once with a transaction that has no stack and once with
// the recording one. The saved bytes must be equal, so both paths have to apply the same change.
TEST(VoiceOperationsTest, HooksChangeTheScoreAlikeWhetherTheyRecordOrNot)
{
    struct Case
    {
        const char* what;
        std::function<void(CVoiceOpsFixture&, CEditTransaction&)> edit;
    };
    // The voice case asks for slot 0, which the chord holds, and the recorded run must still yield
    // one group. The last case fills an event created in the same group, so the new event has to
    // be usable before the group closes.
    const Case cases[] = {
        { "voice", [](CVoiceOpsFixture& f, CEditTransaction& t) { f.pRest->SetVoice(&t, 0); } },
        { "rest base pitch",
            [](CVoiceOpsFixture& f, CEditTransaction& t) { f.pRest->ChangeBasePitch(&t, 0x88001); } },
        { "rest insertion",
            [](CVoiceOpsFixture& f, CEditTransaction& t) { CRestChunk::Insert(&t, f.pOtherEvent, -1, 7); } },
        { "rest deletion", [](CVoiceOpsFixture& f, CEditTransaction& t) { f.pRest->DeleteAt(&t, 0); } },
        { "note insertion",
            [](CVoiceOpsFixture& f, CEditTransaction& t) { CNoteChunk::Insert(&t, f.pStem, 0x88009); } },
        { "note deletion",
            [](CVoiceOpsFixture& f, CEditTransaction& t) { f.pStem->GetNotes()[0]->DeleteAt(&t, 0); } },
        { "note parameter",
            [](CVoiceOpsFixture& f, CEditTransaction& t) {
                f.pOtherStem->GetNotes()[0]->ChangeParam4(&t, 5);
            } },
        { "note to another stem",
            [](CVoiceOpsFixture& f, CEditTransaction& t) {
                EXPECT_TRUE(f.pStem->GetNotes()[1]->MoveToStem(&t, f.pOtherStem));
            } },
        { "vertical event insertion",
            [](CVoiceOpsFixture& f, CEditTransaction& t) {
                CVerticalEventChunk* pNew = CVerticalEventChunk::Insert(&t, f.pEvent->GetMeasure(), 5000);
                // Inside a lambda this leaves only the lambda, so the surrounding loop still
                // closes the group and compares the results.
                ASSERT_NE(pNew, nullptr);
                CRestChunk::Insert(&t, pNew, 2, 4);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> results[2];
        for (int nRecorded = 0; nRecorded < 2; ++nRecorded) {
            CVoiceOpsFixture f;
            // Shares the fixture's id counter, so an insertion draws the same id in both runs and
            // none that the score already uses.
            CEditTransaction direct(&f.document, &f.document.GetObjectIdCounter());
            CEditTransaction& transaction = nRecorded ? f.transaction : direct;
            transaction.BeginGroup(1);
            c.edit(f, transaction);
            transaction.EndGroup();
            // The run index doubles as the expected count: 0 groups for the direct run, 1 for the
            // recorded one.
            EXPECT_EQ(f.stack.GetCount(), nRecorded);
            results[nRecorded] = f.Save();
        }
        EXPECT_TRUE(results[0] == results[1]);
    }
}

// A document whose MIDI side hands out fixed channels from a list of instruments.
class CVoiceOpsChannelDocument : public CStandaloneScoreDocument, public IMidiFixedChannels
{
public:
    // Pairs of an instrument id and whether its channel is fixed. An id of 0 must not be listed,
    // since 0 is the answer for nothing claimed.
    std::vector<std::pair<DWORD, bool>> instruments;

    // Fixes the first instrument in list order that is not fixed yet: with 7 fixed and 8 and 9
    // free it marks 8 and returns 8.
    DWORD ClaimFixedChannel(const CNoteChunk& /*note*/) override
    {
        for (auto& instrument : instruments) {
            if (!instrument.second) {
                instrument.second = true;
                return instrument.first;
            }
        }
        return 0;
    }
    // An id that is not in the list, such as 0, changes nothing.
    void ReleaseFixedChannel(DWORD instrumentId) override
    {
        for (auto& instrument : instruments) {
            if (instrument.first == instrumentId)
                instrument.second = false;
        }
    }
};

// When all instruments are fixed already, the insertion claims none and remembers 0. Its undo must
// then leave 7 and 8 fixed, because it may release only what it fixed itself.
TEST(VoiceOperationsTest, ANoteInsertionRemembersTheChannelItFixedAndItsUndoReleasesIt)
{
    using TList = std::vector<std::pair<DWORD, bool>>;
    struct Case
    {
        const char* what;
        TList before;
        TList inserted;
        DWORD remembered;
    };
    const Case cases[] = {
        { "first free instrument", { { 7, true }, { 8, false }, { 9, false } },
            { { 7, true }, { 8, true }, { 9, false } }, 8 },
        { "all fixed already", { { 7, true }, { 8, true } }, { { 7, true }, { 8, true } }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVoiceOpsFixture f;
        CVoiceOpsChannelDocument document;
        document.instruments = c.before;
        // The fixture's score is lent to this document, which takes over the part of the fixture's
        // own document for the insertion. The ids still come from the fixture's counter, so they
        // stay unique in that score.
        document.SetScore(f.pScore.get());
        CUndoStack stack(&document);
        CEditTransaction transaction(&document, &stack, &f.document.GetObjectIdCounter());
        transaction.BeginGroup(1);
        CNoteChunk* pNote = CNoteChunk::Insert(&transaction, f.pOtherStem, 0x88001);
        transaction.EndGroup();
        ASSERT_NE(pNote, nullptr);
        EXPECT_EQ(pNote->GetCode(), 0x88001);
        EXPECT_EQ(document.instruments, c.inserted);
        // The insertion has to be the first member of its group; the cast to a reference throws if
        // another operation is there.
        const auto& insert = dynamic_cast<const COpNoteIns&>(*stack.GetGroup(0)->GetMembers().front());
        EXPECT_EQ(insert.GetRememberedInstrument(), c.remembered);
        ASSERT_TRUE(stack.Undo());
        EXPECT_EQ(f.pOtherStem->CountNotes(), 1);
        EXPECT_EQ(document.instruments, c.before);
        // The groups are destroyed while the document still has its score, and only then is the
        // borrowed score detached.
        stack.DeleteOperationList();
        document.SetScore(nullptr);
    }
}

} // namespace
} // namespace qm::test
