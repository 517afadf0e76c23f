/*
 * Exercises a glissando tied to two notes: how they are bound, the segments laid over the measures
 * between them, saving and loading, deletion, the change of staff, drawing and the MIDI group. A
 * fixture builds the glissando and two notes unbound, and the tests then bind them with direct
 * calls or with operations run inside one undo group. Order counts, since the first note bound
 * becomes the start and the second the end. The undo tests compare the saved bytes of the whole
 * score, so a change left behind anywhere in the saved data shows up.
 */
#include "score/symbols/glisschunk.h"

#include "editing/pasteassociationsmap.h"
#include "editing/spanneroperations.h"
#include "editing/tests/editingfixtures.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midinotegroup.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qm::test {
namespace {

// The editing context with a glissando on the piano's lower staff, not yet bound, and a one-note
// stem in bar 5 (head left of its stem) and in bar 7 (head right of it).
struct CGlissFixture
{
    CEditContext context;
    // Stays null when no glissando is found under the new id; the note pointers below refer to
    // objects that live in the context's score.
    CGlissChunkData* pGliss = nullptr;
    CNoteChunk* pFrom = nullptr;
    CNoteChunk* pTo = nullptr;

    CGlissFixture()
    {
        // Measure indices count from 0, so 4 is bar 5 and 6 is bar 7. One empty measure lies
        // between the notes, which gives a bound glissando three measures to cover.
        pFrom = AddNote(Staff(1)->GetMeasure(4), 3000, 0x88002, 1);
        pTo = AddNote(Staff(1)->GetMeasure(6), 9000, 0x88006, 0);
        // The id is taken beforehand because the creating call reports only success; the new
        // object is then looked up on the staff by this id.
        const DWORD id = context.transaction.NewObjectId();
        EXPECT_TRUE(CreateLongChunkDataDirect(Staff(1), CGlissChunkData::TAG, id, 0));
        pGliss = dynamic_cast<CGlissChunkData*>(Staff(1)->FindLongChunkData(id));
    }
    // Row 0 is the piano's upper staff, row 1 the lower one that holds the glissando.
    CStaff* Staff(int nRow) { return context.Manager(0).GetStaff(nRow); }
    // Builds from the outside in: the event goes into the measure, the stem onto the event, and
    // the note is created last. The MIDI test depends on this order, because a note gets its MIDI
    // note at creation from a measure that already has a partner.
    CNoteChunk* AddNote(CMeasure* pMeasure, int nPosition, int nCode, int nSide)
    {
        auto* pEvent = new CVerticalEventChunk(context.transaction.NewObjectId());
        pEvent->SetPositionDirect(nPosition);
        pMeasure->AddChunk(pEvent);
        auto* pStem = new CStemChunk(context.transaction.NewObjectId(), 4, 0);
        pStem->SetVoiceDirect(0);
        EXPECT_TRUE(pStem->AttachToVerticalEvent(pEvent));
        CNoteChunk* pNote = pStem->CreateNote(context.transaction.NewObjectId());
        pNote->SetParam(CNoteChunk::PARAM_CODE, nCode);
        // Side 1 puts the head left of the stem, side 0 right of it.
        pNote->SetSide(nSide);
        return pNote;
    }
    // Runs the edit as one undo group and tells whether the history grew by exactly one step. A
    // group that records nothing leaves the count as it was and gives false.
    bool Edit(const std::function<void()>& edit)
    {
        const int nBefore = context.stack.GetUndoCount();
        context.transaction.BeginGroup(44079);
        edit();
        context.transaction.EndGroup();
        return context.stack.GetUndoCount() == nBefore + 1;
    }
    // Binds without a transaction, so no undo step appears and the tests can count from a clean
    // history. Swapping the two calls would swap start and end.
    void Bind()
    {
        EXPECT_TRUE(pGliss->AssociateDirect(pFrom));
        EXPECT_TRUE(pGliss->AssociateDirect(pTo));
        pGliss->RebuildSegments();
    }
};

TEST(GlissandoTest, NotesJoinAsStartThenEndAndTheSegmentsFollowThem)
{
    CGlissFixture f;
    ASSERT_NE(f.pGliss, nullptr);
    const std::vector<BYTE> before = f.context.Save();
    // Both bindings share one group, so the single Undo below has to release both notes.
    ASSERT_TRUE(f.Edit([&] {
        EXPECT_TRUE(
            f.context.transaction.Execute(std::make_unique<COpLongChunkAssociate>(f.pGliss, f.pFrom)));
        EXPECT_TRUE(f.context.transaction.Execute(std::make_unique<COpLongChunkAssociate>(f.pGliss, f.pTo)));
    }));
    EXPECT_EQ(f.pGliss->GetStartNote(), f.pFrom);
    EXPECT_EQ(f.pGliss->GetEndNote(), f.pTo);
    f.pGliss->RebuildSegments();
    // One segment each for the measures at index 4, 5 and 6.
    ASSERT_EQ(f.pGliss->GetSegments().size(), 3u);
    EXPECT_EQ(f.pGliss->GetSegments().front()->GetMeasure(), f.Staff(1)->GetMeasure(4));
    EXPECT_EQ(f.pGliss->GetSegments().back()->GetMeasure(), f.Staff(1)->GetMeasure(6));
    // The first segment answers with the glissando's own id.
    EXPECT_EQ(f.pGliss->GetSegments().front()->GetId(), f.pGliss->GetObjectId());
    // Start head left of its stem, end head right of it: both insets 0.3.
    EXPECT_DOUBLE_EQ(f.pGliss->GetStartInset(), 0.3);
    EXPECT_DOUBLE_EQ(f.pGliss->GetEndInset(), 0.3);
    EXPECT_GE(f.pGliss->GetTotalLength(), 1);
    const std::vector<BYTE> bound = f.context.Save();
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_TRUE(f.context.Save() == before);
    // Undo released the notes but did not replace the glissando, so the old pointer can still be
    // asked.
    EXPECT_EQ(f.pGliss->GetStartNote(), nullptr);
    ASSERT_TRUE(f.context.stack.Redo());
    EXPECT_TRUE(f.context.Save() == bound);
}

TEST(GlissandoTest, ABarColumnInsertedUnderTheGlissandoGetsASegmentAndUndoTakesItAway)
{
    CGlissFixture f;
    ASSERT_NE(f.pGliss, nullptr);
    f.Bind();
    ASSERT_EQ(f.pGliss->GetSegments().size(), 3u);
    CSystemManager& manager = f.context.Manager(0);
    CSystem* pNew = nullptr;
    // The new column at index 5 pushes the end note's measure from index 6 to 7. The glissando
    // then covers 4 to 7, four segments, and this happens during the insertion, with no call to
    // RebuildSegments here.
    ASSERT_TRUE(f.Edit([&] { pNew = manager.InsertSystemUndoable(&f.context.transaction, 5, false); }));
    ASSERT_NE(pNew, nullptr);
    ASSERT_EQ(f.pGliss->GetSegments().size(), 4u);
    EXPECT_EQ(f.pGliss->GetSegments()[1]->GetMeasure(), f.Staff(1)->GetMeasure(5));
    EXPECT_EQ(f.pGliss->GetSegments()[1]->GetMeasure()->GetSystem(), pNew);
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_EQ(f.pGliss->GetSegments().size(), 3u);
    // The part's walk rebuilds what a direct change left behind.
    manager.InsertSystemWithNewIds(5, 5000, 1);
    EXPECT_EQ(f.pGliss->GetSegments().size(), 3u);
    f.context.Score().GetPart(0)->UpdateSpannerAnchors();
    EXPECT_EQ(f.pGliss->GetSegments().size(), 4u);
}

TEST(GlissandoTest, ARemovedEndNoteLeavesTheStartAndTheNextNoteBecomesTheEnd)
{
    CGlissFixture f;
    f.Bind();
    // Binding a note that is already bound is refused, and so is releasing one that is no longer
    // bound.
    EXPECT_FALSE(f.pGliss->AssociateDirect(f.pTo));
    EXPECT_TRUE(f.pGliss->DeassociateDirect(f.pTo));
    EXPECT_FALSE(f.pGliss->DeassociateDirect(f.pTo));
    EXPECT_EQ(f.pGliss->GetStartNote(), f.pFrom);
    EXPECT_EQ(f.pGliss->GetEndNote(), nullptr);
    EXPECT_TRUE(f.pGliss->GetSegments().empty()) << "the anchors leave with the end note";
    // The new end lies at index 5, one measure after the start, hence two segments. Its head is
    // left of its stem, which makes the end inset 1.3 where the old end note, with its head on the
    // right, had 0.3.
    CNoteChunk* pOther = f.AddNote(f.Staff(1)->GetMeasure(5), 5000, 0x88004, 1);
    EXPECT_TRUE(f.pGliss->AssociateDirect(pOther));
    EXPECT_EQ(f.pGliss->GetEndNote(), pOther);
    EXPECT_EQ(f.pGliss->GetSegments().size(), 2u) << "the new end note brings them back";
    EXPECT_DOUBLE_EQ(f.pGliss->GetEndInset(), 1.3);
    // A note deleted behind the glissando's back is simply missing.
    pOther->GetStem()->GetVerticalEvent()->DeleteDirect();
    EXPECT_EQ(f.pGliss->GetEndNote(), nullptr);
    f.pGliss->RebuildSegments();
    EXPECT_TRUE(f.pGliss->GetSegments().empty());
}

TEST(GlissandoTest, AGlissandoComesBackFromItsRecordWithItsNotes)
{
    CGlissFixture f;
    f.Bind();
    const std::vector<BYTE> bytes = f.context.Save();
    // The document is declared before the score loaded into it, so it is destroyed after it.
    CStandaloneScoreDocument document;
    std::unique_ptr<CScore> pLoaded = LoadScoreBytes(bytes, document);
    ASSERT_TRUE(pLoaded);
    CStaff* pStaff = pLoaded->GetPart(0)->GetSystemManager()->GetStaff(1);
    ASSERT_EQ(pStaff->GetSpanners().size(), 1u);
    auto* pBack = dynamic_cast<CGlissChunkData*>(pStaff->GetSpanners()[0]);
    ASSERT_TRUE(pBack);
    ASSERT_TRUE(pBack->GetStartNote() && pBack->GetEndNote());
    // The notes are recognised by their codes, because the loaded score holds new objects that
    // cannot be compared with the fixture's pointers.
    EXPECT_EQ(pBack->GetStartNote()->GetCode(), 0x88002);
    EXPECT_EQ(pBack->GetEndNote()->GetCode(), 0x88006);
    EXPECT_EQ(pBack->GetSegments().size(), 3u);
    // The second round starts from the bytes of the loaded score, so it checks that saving has
    // settled rather than that it matches the first save.
    const std::vector<BYTE> once = SaveScoreBytes(*pLoaded);
    CStandaloneScoreDocument again;
    std::unique_ptr<CScore> pTwice = LoadScoreBytes(once, again);
    ASSERT_TRUE(pTwice);
    EXPECT_TRUE(SaveScoreBytes(*pTwice) == once);
}

TEST(GlissandoTest, DeletingRecordsTheNotesLeavingAndUndoBindsThemAgain)
{
    CGlissFixture f;
    f.Bind();
    // Kept because the glissando has to be found again by id once it has been deleted and
    // restored.
    const DWORD id = f.pGliss->GetObjectId();
    const std::vector<BYTE> before = f.context.Save();
    // Deleting through one segment removes the whole glissando from the staff.
    ASSERT_TRUE(
        f.Edit([&] { EXPECT_TRUE(f.pGliss->GetSegments().front()->Delete(&f.context.transaction)); }));
    EXPECT_EQ(f.Staff(1)->FindLongChunkData(id), nullptr);
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_TRUE(f.context.Save() == before);
    auto* pBack = dynamic_cast<CGlissChunkData*>(f.Staff(1)->FindLongChunkData(id));
    ASSERT_TRUE(pBack);
    // The notes never left the score, so the restored glissando must point at the very same
    // objects.
    EXPECT_EQ(pBack->GetStartNote(), f.pFrom);
    EXPECT_EQ(pBack->GetEndNote(), f.pTo);
}

TEST(GlissandoTest, NotesOnTwoStavesDeleteTheGlissandoAndOnOneOtherStaffMoveIt)
{
    struct Case
    {
        const char* what;
        // False binds the fixture's start note on the lower staff with an end on the upper one;
        // true takes both from the upper staff.
        bool bBothOnUpper;
    };
    const Case cases[]
        = { { "the end note on the upper staff", false }, { "both notes on the upper staff", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGlissFixture f;
        CNoteChunk* pUpperEnd = f.AddNote(f.Staff(0)->GetMeasure(6), 9000, 0x88006, 0);
        CNoteChunk* pUpperStart = f.AddNote(f.Staff(0)->GetMeasure(4), 3000, 0x88006, 0);
        EXPECT_TRUE(f.pGliss->AssociateDirect(c.bBothOnUpper ? pUpperStart : f.pFrom));
        EXPECT_TRUE(f.pGliss->AssociateDirect(pUpperEnd));
        const DWORD id = f.pGliss->GetObjectId();
        const std::vector<BYTE> before = f.context.Save();
        // Both outcomes are one undo step. Notes on different staves remove the glissando
        // altogether, while two notes on the upper staff make it reappear there under the same id.
        ASSERT_TRUE(f.Edit([&] { f.pGliss->Recreate(&f.context.transaction); }));
        EXPECT_EQ(f.Staff(1)->FindLongChunkData(id), nullptr);
        EXPECT_EQ(f.Staff(0)->FindLongChunkData(id) != nullptr, c.bBothOnUpper);
        ASSERT_TRUE(f.context.stack.Undo());
        EXPECT_TRUE(f.context.Save() == before);
    }
}

// Records the six numbers of a glissando call in order: the two end points, then the clip range.
class CGlissPainter : public CScorePainter
{
public:
    void DrawGliss(int x0, int y0, int x1, int y1, int nClipStart, int nClipEnd) override
    {
        calls.push_back({ x0, y0, x1, y1, nClipStart, nClipEnd });
    }
    std::vector<std::vector<int>> calls;
};

TEST(GlissandoTest, TheLineRunsInsideTheStemsOneStepBelowTheHeads)
{
    // The records outlive the segments that list them.
    CDrawnObjectPool pool;
    CGlissFixture f;
    f.Bind();
    ASSERT_EQ(f.pGliss->GetSegments().size(), 3u);
    std::vector<int> indices;
    // Each piece laid out where the one before it ends.
    int nRight = 0;
    for (CGlissChunk* pSegment : f.pGliss->GetSegments()) {
        // The offset takes away the segment's own start, so the first piece begins at 0 although
        // its note stands inside the bar, and the following pieces join on without a gap.
        pSegment->BuildDrawnObject(pool, nRight - pSegment->GetFromX(), 200, indices, 0);
        nRight = pool.Get(indices.back())->GetRight();
    }
    ASSERT_EQ(indices.size(), 3u);
    // Start head left of its stem and end head right of it: both ends 0.3 spacings inside.
    constexpr int kSpacing = 200;
    // In whole numbers 200 * 3 / 10 is 60, the inset taken from both ends of the joined pieces.
    const int nStart = pool.Get(indices.front())->GetLeft() + kSpacing * 3 / 10;
    const int nEnd = nRight - kSpacing * 3 / 10;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        SCOPED_TRACE(i);
        CDrawnObject* pObject = pool.Get(indices[i]);
        pObject->SetStaffSpacing(kSpacing);
        EXPECT_EQ(pObject->GetTop(), 0x801000);
        CGlissPainter painter;
        pObject->GetChunk()->Draw(painter, pObject, 0, 0);
        ASSERT_EQ(painter.calls.size(), 1u);
        // A staff step is 256 units, so the start height is 0x8800200 - 0x100 = 0x8800100, one
        // step under the head. Every piece is given the ends of the whole line and differs only in
        // its clip range, which keeps the slope the same across barlines.
        const std::vector<int> expected = { nStart, 0x88002 * 256 - 256, nEnd, 0x88006 * 256 - 256,
            pObject->GetLeft(), pObject->GetRight() };
        EXPECT_EQ(painter.calls[0], expected);
    }
}

TEST(GlissandoTest, ItsGroupHoldsTheMidiNotesOfItsNotesAndACopyFindsThePastedNotes)
{
    // The MIDI measures are declared before the fixture, so they outlive the score whose measures
    // point at them.
    CMidiMeasure from;
    CMidiMeasure to;
    CGlissFixture f;
    // Notes made while their measures have MIDI partners get MIDI notes.
    f.Staff(1)->GetMeasure(1)->SetMidiObject(&from);
    f.Staff(1)->GetMeasure(2)->SetMidiObject(&to);
    CNoteChunk* pA = f.AddNote(f.Staff(1)->GetMeasure(1), 3000, 0x88002, 0);
    CNoteChunk* pB = f.AddNote(f.Staff(1)->GetMeasure(2), 3000, 0x88004, 0);
    ASSERT_TRUE(pA->GetMidiNote() && pB->GetMidiNote());
    EXPECT_TRUE(f.pGliss->AssociateDirect(pA));
    EXPECT_TRUE(f.pGliss->AssociateDirect(pB));
    const auto notes = [&] { return f.pGliss->GetMidiGlissando()->GetNotes(); };
    EXPECT_EQ(notes(), (std::vector<CMidiNote*> { pA->GetMidiNote(), pB->GetMidiNote() }));
    EXPECT_TRUE(f.pGliss->DeassociateDirect(pB));
    EXPECT_EQ(notes(), (std::vector<CMidiNote*> { pA->GetMidiNote() }));
    EXPECT_TRUE(f.pGliss->AssociateDirect(pB));
    // Updating again must not add the notes twice.
    f.pGliss->UpdateMidi();
    EXPECT_EQ(notes().size(), 2u);

    // Selecting the start note marks the glissando and both notes.
    pA->Select();
    EXPECT_TRUE(f.pGliss->UpdateMarked());
    EXPECT_TRUE(pB->IsMarked());

    // A copy binds the pasted counterparts; a note without one is skipped.
    CPasteAssociationsMap map;
    // Only the first note has a pasted counterpart. The copy therefore gets that one as its start
    // and is left without an end.
    map.AddPastedObject(pA->GetObjectId(), f.pTo);
    const std::size_t nBefore = f.Staff(1)->GetSpanners().size();
    ASSERT_TRUE(f.Edit([&] { f.pGliss->CopyTo(f.Staff(1), &f.context.transaction, &map, 0, 0); }));
    ASSERT_EQ(f.Staff(1)->GetSpanners().size(), nBefore + 1);
    // The copy was added last, so it is the back of the list.
    auto* pCopy = dynamic_cast<CGlissChunkData*>(f.Staff(1)->GetSpanners().back());
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->GetStartNote(), f.pTo);
    EXPECT_EQ(pCopy->GetEndNote(), nullptr);
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_EQ(f.Staff(1)->GetSpanners().size(), nBefore);
    // The partners are locals of this test, so the measures let go of them before it ends.
    f.Staff(1)->GetMeasure(1)->SetMidiObject(nullptr);
    f.Staff(1)->GetMeasure(2)->SetMidiObject(nullptr);
}

} // namespace
} // namespace qm::test
