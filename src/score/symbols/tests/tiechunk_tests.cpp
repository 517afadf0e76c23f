/*
 * Exercises ties on a live staff: CTieFixture places notes, its Tie helper binds a tie to them,
 * and the tests read the shape, save and reload, delete and undo, search chains, draw, mark and
 * copy. Setup is done directly, while a change whose undo step matters runs inside Edit, which
 * opens the transaction's group before it and closes it after. Drawing is checked by recording the
 * painter calls as text. Each test builds its own objects, so nothing carries over between them.
 */
#include "score/symbols/tiechunk.h"

#include "editing/pasteassociationsmap.h"
#include "editing/spanneroperations.h"
#include "editing/tests/editingfixtures.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "layout/zavstaff.h"
#include "score/model/part.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm::test {
namespace {

// The editing context with three one-note stems of one pitch on the piano's lower staff: bar 5 (head
// left of its stem), bar 6 and bar 7 (heads right of their stems).
struct CTieFixture
{
    CEditContext context;
    std::vector<CNoteChunk*> notes;

    // GetMeasure counts from zero, so bar 5 is index 4. With one note per bar, a tie between
    // neighbours gets two segments and one from first to last gets three.
    CTieFixture()
    {
        notes.push_back(AddNote(Staff()->GetMeasure(4), 3000, 1));
        notes.push_back(AddNote(Staff()->GetMeasure(5), 4000, 0));
        notes.push_back(AddNote(Staff()->GetMeasure(6), 5000, 0));
    }
    CStaff* Staff() { return context.Manager(0).GetStaff(1); }
    // Builds from the outside in: the event goes into the measure, the stem onto the event, the
    // note onto the stem. From the note, a test can get back to its bar through the stem.
    CNoteChunk* AddNote(CMeasure* pMeasure, int nPosition, int nSide)
    {
        auto* pEvent = new CVerticalEventChunk(context.transaction.NewObjectId());
        pEvent->SetPositionDirect(nPosition);
        pMeasure->AddChunk(pEvent);
        auto* pStem = new CStemChunk(context.transaction.NewObjectId(), 4, 0);
        pStem->SetVoiceDirect(1);
        EXPECT_TRUE(pStem->AttachToVerticalEvent(pEvent));
        CNoteChunk* pNote = pStem->CreateNote(context.transaction.NewObjectId());
        pNote->SetParam(CNoteChunk::PARAM_CODE, 0x80004);
        pNote->SetSide(nSide);
        return pNote;
    }
    // Creates the tie under a fresh id and looks it up by that id, as the creating call only
    // reports success. A null end is skipped, which is how the load test gets a tie with one note.
    // Returns null if the lookup or the cast fails.
    CTieChunkData* Tie(CNoteChunk* pFrom, CNoteChunk* pTo)
    {
        const DWORD id = context.transaction.NewObjectId();
        EXPECT_TRUE(CreateLongChunkDataDirect(Staff(), CTieChunkData::TAG, id, 0));
        auto* pTie = dynamic_cast<CTieChunkData*>(Staff()->FindLongChunkData(id));
        if (pTie && pFrom) {
            EXPECT_TRUE(pTie->AssociateDirect(pFrom));
        }
        if (pTie && pTo) {
            EXPECT_TRUE(pTie->AssociateDirect(pTo));
        }
        return pTie;
    }
    // True only when the edit added exactly one undo step, so a group that records nothing gives
    // false. A caller that got true can take the whole edit back with a single Undo.
    bool Edit(const std::function<void()>& edit)
    {
        const int nBefore = context.stack.GetUndoCount();
        context.transaction.BeginGroup(44050);
        edit();
        context.transaction.EndGroup();
        return context.stack.GetUndoCount() == nBefore + 1;
    }
};

TEST(TieTest, CurveHeightFollowsTheLengthInLineSpacings)
{
    CTieChunkData tie(1);
    EXPECT_TRUE(tie.IsBelowFlag());
    EXPECT_EQ(tie.GetProperty(CTieChunkData::PROPERTY_BELOW), 1);
    struct Case
    {
        int nLength;
        int nHeight;
    };
    // With a spacing of 100 the height changes around 1, 4, 8 and 16 spacings, but not on the same
    // side of each: 100 and 400 already have the greater height, whereas 800 and 1600 still have
    // the smaller one and 801 and 1601 the next.
    const Case cases[] = { { 99, 48 }, { 100, 128 }, { 399, 128 }, { 400, 256 }, { 800, 256 }, { 801, 512 },
        { 1600, 512 }, { 1601, 768 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nLength);
        tie.SetPropertyDirect(CTieChunkData::PROPERTY_BELOW, 1);
        EXPECT_EQ(tie.GetCurveHeight(100, c.nLength), -c.nHeight);
        tie.SetPropertyDirect(CTieChunkData::PROPERTY_BELOW, 0);
        EXPECT_EQ(tie.GetCurveHeight(100, c.nLength), c.nHeight);
    }
}

TEST(TieTest, TheShapeComesFromTheTwoNotes)
{
    CTieFixture f;
    CTieChunkData* pTie = f.Tie(f.notes[0], f.notes[1]);
    ASSERT_NE(pTie, nullptr);
    EXPECT_EQ(pTie->GetStartNote(), f.notes[0]);
    EXPECT_EQ(pTie->GetEndNote(), f.notes[1]);
    // There is one segment for each bar the tie touches, and the last belongs to the end note's
    // bar.
    ASSERT_EQ(pTie->GetSegments().size(), 2u);
    EXPECT_EQ(pTie->GetSegments().back()->GetMeasure(), f.Staff()->GetMeasure(5));
    // Middle line of the own staff, below.
    EXPECT_EQ(pTie->GetPoint(0).y, 0x08000400 - 288);
    EXPECT_EQ(pTie->GetPoint(3).y, 0x08000400 - 288);
    const int nLength = pTie->GetPoint(3).x;
    EXPECT_GE(nLength, 1);
    // The control point lies a third of the way along in whole units, so a length of 1000 would
    // give 333. Its y is the curve height alone, an offset, whereas the y of points 0 and 3 is a
    // full staff height.
    EXPECT_EQ(pTie->GetPoint(1).x, nLength / 3);
    EXPECT_EQ(pTie->GetPoint(1).y, pTie->GetCurveHeight(CMeasure::DEFAULT_LINE_DISTANCE, nLength));
    EXPECT_LT(pTie->GetPoint(1).y, 0);
    // The start note's head is left of its stem, hence the small inset. A start note with its head
    // on the right gets 1.2 spacings, as the line break test expects.
    EXPECT_DOUBLE_EQ(pTie->GetStartInset(), 0.2);
    EXPECT_DOUBLE_EQ(pTie->GetEndInset(), 0.2);
    EXPECT_EQ(pTie->GetVoice(), 1);
    // Above: the ends and the curve change side.
    pTie->SetPropertyDirect(CTieChunkData::PROPERTY_BELOW, 0);
    EXPECT_EQ(pTie->GetPoint(0).y, 0x08000400 + 288);
    EXPECT_GT(pTie->GetPoint(1).y, 0);
    EXPECT_FALSE(pTie->IsHidden());
    f.notes[1]->GetStem()->SetHidden(true);
    EXPECT_TRUE(pTie->IsHidden());
}

TEST(TieTest, ARecordReadsBackAndATieMissingANoteIsDiscarded)
{
    CTieFixture f;
    CTieChunkData* pTie = f.Tie(f.notes[1], f.notes[2]);
    // A new tie is below, so setting it above makes the check after loading depend on the stored
    // value and not on the default.
    pTie->SetPropertyDirect(CTieChunkData::PROPERTY_BELOW, 0);
    CTieChunkData* pBroken = f.Tie(f.notes[0], nullptr);
    ASSERT_TRUE(pTie && pBroken);
    const std::vector<BYTE> bytes = f.context.Save();
    CStandaloneScoreDocument document;
    std::unique_ptr<CScore> pLoaded = LoadScoreBytes(bytes, document);
    ASSERT_TRUE(pLoaded);
    CStaff* pStaff = pLoaded->GetPart(0)->GetSystemManager()->GetStaff(1);
    // Two ties were saved, and the one bound to a single note is gone after loading.
    ASSERT_EQ(pStaff->GetSpanners().size(), 1u);
    auto* pBack = dynamic_cast<CTieChunkData*>(pStaff->GetSpanners()[0]);
    ASSERT_TRUE(pBack);
    EXPECT_FALSE(pBack->IsBelowFlag());
    ASSERT_TRUE(pBack->GetStartNote() && pBack->GetEndNote());
    EXPECT_EQ(pBack->GetStartNote()->GetStem()->GetMeasure(), pStaff->GetMeasure(5));
    EXPECT_EQ(pBack->GetSegments().size(), 2u);
    EXPECT_EQ(pBack->GetPoint(0), pTie->GetPoint(0));
    EXPECT_EQ(pBack->GetPoint(1), pTie->GetPoint(1));
    // The dropped tie took an id in the first load; from then on the file reads back unchanged.
    const std::vector<BYTE> once = SaveScoreBytes(*pLoaded);
    CStandaloneScoreDocument again;
    std::unique_ptr<CScore> pTwice = LoadScoreBytes(once, again);
    ASSERT_TRUE(pTwice);
    const std::vector<BYTE> twice = SaveScoreBytes(*pTwice);
    CStandaloneScoreDocument third;
    std::unique_ptr<CScore> pThrice = LoadScoreBytes(twice, third);
    ASSERT_TRUE(pThrice);
    EXPECT_TRUE(SaveScoreBytes(*pThrice) == twice);
}

TEST(TieTest, DeletingRecordsWhatANewTieLacksAndUndoRestoresIt)
{
    CTieFixture f;
    CTieChunkData* pTie = f.Tie(f.notes[0], f.notes[2]);
    // Above and hidden both differ from a new tie, so an undo that merely made a fresh one would
    // not give the saved bytes again.
    pTie->SetPropertyDirect(CTieChunkData::PROPERTY_BELOW, 0);
    pTie->SetHidden(true);
    const DWORD id = pTie->GetObjectId();
    const std::vector<BYTE> before = f.context.Save();
    // Deleting by the middle of three segments removes the whole tie, not just that bar's part.
    // After this, pTie must not be used; the tie is looked up by its id instead.
    ASSERT_TRUE(f.Edit([&] { EXPECT_TRUE(pTie->GetSegments()[1]->Delete(&f.context.transaction)); }));
    EXPECT_EQ(f.Staff()->FindLongChunkData(id), nullptr);
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_TRUE(f.context.Save() == before);
    auto* pBack = dynamic_cast<CTieChunkData*>(f.Staff()->FindLongChunkData(id));
    ASSERT_TRUE(pBack);
    EXPECT_EQ(pBack->GetEndNote(), f.notes[2]);
    EXPECT_EQ(pBack->GetSegments().size(), 3u);
    ASSERT_TRUE(f.context.stack.Redo());
    EXPECT_EQ(f.Staff()->FindLongChunkData(id), nullptr);
}

TEST(TieTest, AChainIsSearchedOnlyInTheAskedDirections)
{
    CTieFixture f;
    CNoteChunk* pLast = f.AddNote(f.Staff()->GetMeasure(7), 6000, 0);
    CTieChunkData* pFirst = f.Tie(f.notes[0], f.notes[1]);
    CTieChunkData* pMiddle = f.Tie(f.notes[1], f.notes[2]);
    f.Tie(f.notes[2], pLast);
    struct Case
    {
        CNoteChunk* pNote;
        int nDirection;
        bool bContains;
    };
    // Direction 1 looks towards the end of the chain, -1 towards its start, and 0 both ways. Seen
    // from the middle tie, the first note is one tie back, so 1 misses it, and the last note is
    // one tie on, so -1 misses it.
    const Case cases[] = {
        { f.notes[1], 1, true },
        { f.notes[2], 1, true },
        { f.notes[0], -1, true },
        { f.notes[0], 1, false },
        { pLast, 1, true },
        { pLast, -1, false },
        { pLast, 0, true },
        { f.notes[0], 0, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pNote->GetObjectId() << " " << c.nDirection);
        EXPECT_EQ(pMiddle->ChainContains(c.pNote, c.nDirection), c.bContains);
    }
    EXPECT_FALSE(pFirst->ChainContains(nullptr, 0));
    EXPECT_FALSE(pFirst->ChainContains(pLast, -1));
    EXPECT_TRUE(pFirst->ChainContains(pLast, 1));
}

// Draws nothing: each overridden call appends one line of text, so comparing the list once checks
// the arguments, the number of calls and their order, with the colour popped after the arc.
class CTiePainter : public CScorePainter
{
public:
    void PushObjectColor(int nFlags, int nVoice, unsigned) override
    {
        calls.push_back("colour " + std::to_string(nFlags) + " " + std::to_string(nVoice));
    }
    void PopColors(int nCount) override { calls.push_back("pop " + std::to_string(nCount)); }
    void DrawArc(const int* p, int nClipStart, int nClipEnd) override
    {
        std::string call = "arc";
        for (int i = 0; i < 8; ++i)
            call += " " + std::to_string(p[i]);
        calls.push_back(call + " clip " + std::to_string(nClipStart) + " " + std::to_string(nClipEnd));
    }
    std::vector<std::string> calls;
};

TEST(TieTest, ATieAcrossALineBreakIsDrawnOnBothLines)
{
    // The records and lines outlive the segments that list them.
    CDrawnObjectPool pool;
    CZAVStaff first(nullptr, nullptr, nullptr, nullptr);
    CZAVStaff second(nullptr, nullptr, nullptr, nullptr);
    CTieFixture f;
    CTieChunkData* pTie = f.Tie(f.notes[1], f.notes[2]);
    ASSERT_EQ(pTie->GetSegments().size(), 2u);
    // Bar 6 ends the first line (laid out 8000 from its left edge, the line 12000 wide), bar 7
    // begins the second.
    first.SetBounds(CRect(0, 0, 12000, 1000));
    second.SetBounds(CRect(0, 0, 12000, 1000));
    first.AddMeasure(f.Staff()->GetMeasure(5));
    second.AddMeasure(f.Staff()->GetMeasure(6));
    std::vector<int> indices;
    // Each call appends its object's index to the list, so the order of these two calls decides
    // which half is outgoing. Bar 6 is placed 8000 along its line, while bar 7 starts at 0.
    pTie->GetSegments()[0]->BuildDrawnObject(pool, 8000, 160, indices, 0);
    pTie->GetSegments()[1]->BuildDrawnObject(pool, 0, 160, indices, 0);
    ASSERT_EQ(indices.size(), 2u);
    CDrawnObject* pOut = pool.Get(indices[0]);
    CDrawnObject* pIn = pool.Get(indices[1]);
    pOut->SetStaff(&first);
    pIn->SetStaff(&second);
    // The run-out reaches the line's end.
    pOut->Set(pOut->GetChunk(), pOut->GetLeft(), pOut->GetTop(), 12000, pOut->GetBottom(), pOut->GetRefX());
    const int s = first.GetLineSpacing();
    const int a = 0x08000400 - 288;
    // Expected text of one arc. The width is passed apart from the ends because it is not the
    // distance between them: insets move the ends but leave the width alone. A width of 9000 puts
    // the control points 3000 in from each end. The height h is negative, as the tie is below.
    const auto arc = [&](int x0, int x3, int nWidth, int nLeft, int nRight) {
        const int dx = nWidth / 3;
        const int h = pTie->GetCurveHeight(s, nWidth);
        return "arc " + std::to_string(x0) + " " + std::to_string(a) + " " + std::to_string(x0 + dx) + " "
            + std::to_string(a + h) + " " + std::to_string(x3 - dx) + " " + std::to_string(a + h) + " "
            + std::to_string(x3) + " " + std::to_string(a) + " clip " + std::to_string(nLeft) + " "
            + std::to_string(nRight);
    };
    // First line: the start inset (head right of its stem: 1.2 spacings), no end inset.
    CTiePainter outPainter;
    pOut->GetChunk()->Draw(outPainter, pOut, 0, 0);
    const int nOutLeft = pOut->GetLeft();
    EXPECT_EQ(outPainter.calls,
        (std::vector<std::string> {
            "colour 0 1", arc(int(s * 1.2) + nOutLeft, 12000, 12000 - nOutLeft, nOutLeft, 12000), "pop 1" }));
    // Second line: in from before the first measure's note area, the end inset (0.2 spacings).
    CTiePainter inPainter;
    pIn->GetChunk()->Draw(inPainter, pIn, 0, 0);
    const CMeasure* pBar = f.Staff()->GetMeasure(6);
    // This is the content start less half a line distance, so the arc comes in slightly ahead of
    // the notes' area. The width and the clip still count from 0, the left edge of the line.
    const int x0 = -(CMeasure::DEFAULT_LINE_DISTANCE / 2 - pBar->GetContentStart());
    const int nRight = pIn->GetRight();
    EXPECT_EQ(inPainter.calls,
        (std::vector<std::string> {
            "colour 0 1", arc(x0, nRight - int(s * 0.2), nRight, 0, nRight), "pop 1" }));
}

TEST(TieTest, SelectingTheChordsSelectsTheirNotesAndDeselectingClearsThem)
{
    CTieFixture f;
    CTieChunkData* pTie = f.Tie(f.notes[0], f.notes[1]);
    CStemChunk* pFirst = f.notes[0]->GetStem();
    CStemChunk* pSecond = f.notes[1]->GetStem();
    ASSERT_TRUE(pFirst && pSecond);
    pFirst->Select();
    pSecond->Select();
    EXPECT_TRUE(f.notes[0]->IsSelected() && f.notes[1]->IsSelected());
    EXPECT_FALSE(f.notes[2]->IsSelected());
    // So the tie between two selected chords is copied with them.
    EXPECT_TRUE(pTie->UpdateMarked());

    // Clearing a bar's selection leaves no note of it selected.
    f.Staff()->GetMeasure(4)->DeselectAll();
    EXPECT_FALSE(pFirst->IsSelected());
    EXPECT_FALSE(f.notes[0]->IsSelected());
    EXPECT_TRUE(f.notes[1]->IsSelected());
    // The marks follow once the notes' own are recomputed, as a part's marking does bottom-up.
    EXPECT_FALSE(f.notes[0]->UpdateMarked());
    EXPECT_FALSE(pTie->UpdateMarked());
    pSecond->Deselect();
    EXPECT_FALSE(f.notes[1]->IsSelected());
}

TEST(TieTest, MarkingFollowsBothNotesAndACopyBindsThePastedNotes)
{
    CTieFixture f;
    CTieChunkData* pTie = f.Tie(f.notes[0], f.notes[1]);
    f.notes[0]->Select();
    EXPECT_FALSE(pTie->UpdateMarked());
    f.notes[1]->Select();
    EXPECT_TRUE(pTie->UpdateMarked());
    // Only the tie's UpdateMarked was called, not the notes' own, and yet both read as marked.
    EXPECT_TRUE(f.notes[0]->IsMarked() && f.notes[1]->IsMarked());

    CPasteAssociationsMap map;
    // The map leads from an original's id to its pasted object. Existing notes serve as the pasted
    // ones: the second for the first and the third for the second, so the copy must run from the
    // second note to the third.
    map.AddPastedObject(f.notes[0]->GetObjectId(), f.notes[1]);
    map.AddPastedObject(f.notes[1]->GetObjectId(), f.notes[2]);
    ASSERT_TRUE(f.Edit([&] { pTie->CopyTo(f.Staff(), &f.context.transaction, &map, 0, 0); }));
    // The copy is expected last in the staff's list. Had nothing been added, this would be the
    // original tie, which the next check rules out.
    auto* pCopy = dynamic_cast<CTieChunkData*>(f.Staff()->GetSpanners().back());
    ASSERT_NE(pCopy, pTie);
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->GetStartNote(), f.notes[1]);
    EXPECT_EQ(pCopy->GetEndNote(), f.notes[2]);
}

} // namespace
} // namespace qm::test
