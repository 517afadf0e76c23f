// Tuplets: ratios, labels and tools, the record by format version, members between the ends,
// automatic placement, dragging, and the recorded changes.
#include "score/symbols/tupletchunkdata.h"

#include "editing/beamtupletoperations.h"
#include "editing/tests/editingfixtures.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/draginfo.h"
#include "score/model/part.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tests/spannertestsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm::test {
namespace {

// The editing context with chords on the piano's lower staff.
struct CTupletFixture
{
    CEditContext context;

    CStaff* Staff() { return context.Manager(0).GetStaff(1); }
    CMeasure* Bar(int nBar) { return Staff()->GetMeasure(nBar); }
    // One event, one stem in voice 0 and one note. An nCode of 5 is an eighth and 6 a sixteenth.
    // nNoteCode times 256 is on the scale of the tuplet heights, so 0x88004 lies at 0x08800400.
    CStemChunk* AddChord(int nBar, int nPosition, int nCode, int nNoteCode, int nDots = 0)
    {
        auto* pEvent = new CVerticalEventChunk(context.transaction.NewObjectId());
        pEvent->SetPositionDirect(nPosition);
        Bar(nBar)->AddChunk(pEvent);
        auto* pStem = new CStemChunk(context.transaction.NewObjectId(), nCode, nDots);
        pStem->SetVoiceDirect(0);
        EXPECT_TRUE(pStem->AttachToVerticalEvent(pEvent));
        pStem->CreateNote(context.transaction.NewObjectId())->SetParam(CNoteChunk::PARAM_CODE, nNoteCode);
        return pStem;
    }
    // Tells whether the edit ended up as exactly one undo step, so that one Undo takes it back
    // whole. An edit that may change nothing must not be required to return true.
    bool Edit(const std::function<void()>& edit)
    {
        const int nBefore = context.stack.GetUndoCount();
        context.transaction.BeginGroup(44050);
        edit();
        context.transaction.EndGroup();
        return context.stack.GetUndoCount() == nBefore + 1;
    }
};

std::string TupletText(const CTupletChunkData& tuplet)
{
    return tuplet.GetText().GetString();
}

// Labels of small counts are shared: a changed copy leaves them intact, and counts beyond them
// are formatted the same way.
TEST(TupletTest, SharedLabelsSurviveAChangedCopyAndLargeCountsReadAlike)
{
    // TupletLabel takes the normal count first and the actual count second, the reverse of the
    // constructor and of TupletToolId: (2, 3) is the triplet, labelled "3".
    CString changed = CTupletChunkData::TupletLabel(2, 3);
    changed += "x";
    EXPECT_EQ(std::string(changed.GetString()), "3x");
    EXPECT_EQ(std::string(CTupletChunkData::TupletLabel(2, 3).GetString()), "3");
    const std::pair<std::pair<int, int>, const char*> cases[] = { { { 15, 15 }, "15:15" },
        { { 16, 16 }, "16:16" }, { { 20, 33 }, "33:20" }, { { -1, 3 }, "3:-1" }, { { 2, 16 }, "16:2" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        EXPECT_EQ(
            std::string(CTupletChunkData::TupletLabel(c.first.first, c.first.second).GetString()), c.second);
    }
}

TEST(TupletTest, RatiosGiveTheirLabelsAndTools)
{
    const CTupletChunkData fresh(3, 2);
    EXPECT_EQ(TupletText(fresh), "3");
    // A voice of -1 is no voice of its own. Setting one narrows the members to that voice, as the
    // membership test shows.
    EXPECT_EQ(fresh.GetVoice(), -1);
    EXPECT_EQ(fresh.GetStartHeight(), 0x08801000);
    EXPECT_EQ(fresh.GetEndHeight(), 0x08801000);
    struct Case
    {
        int nActual;
        int nNormal;
        const char* pszLabel;
        int nTool;
    };
    // 7:4 is labelled by its actual count alone. 7:2 shares that count and has to be told apart,
    // so it is spelled out and has a tool id of its own.
    const Case cases[] = { { 2, 3, "2", 16498 }, { 3, 2, "3", 16499 }, { 5, 4, "5", 16501 },
        { 7, 4, "7", 16561 }, { 7, 2, "7:2", 16503 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszLabel);
        EXPECT_EQ(std::string(CTupletChunkData::TupletLabel(c.nNormal, c.nActual).GetString()), c.pszLabel);
        EXPECT_EQ(CTupletChunkData::TupletToolId(c.nActual, c.nNormal), c.nTool);
    }
    struct CountCase
    {
        int nCount;
        int nActual;
        int nNormal;
        const char* pszLabel;
    };
    // The listed counts from 2 to 10 bring a normal count with them; 8, for instance, becomes
    // 8:12. 11 and 1 leave the tuplet as it was, which shows because every row starts from 5:4.
    const CountCase counts[] = { { 2, 2, 3, "2" }, { 7, 7, 4, "7" }, { 8, 8, 12, "8" }, { 9, 9, 12, "9" },
        { 10, 10, 12, "10" }, { 11, 5, 4, "5" }, { 1, 5, 4, "5" } };
    for (const CountCase& c : counts) {
        SCOPED_TRACE(c.nCount);
        CTupletChunkData tuplet(5, 4);
        tuplet.SetCount(c.nCount);
        EXPECT_EQ(tuplet.GetActualCount(), c.nActual);
        EXPECT_EQ(tuplet.GetNormalCount(), c.nNormal);
        EXPECT_EQ(TupletText(tuplet), c.pszLabel);
    }
    // Two notes take the time of three, so each gets longer: 100 * 3 / 2 = 150.
    EXPECT_EQ(CTupletChunkData::ScaleByTupletRatio({ 2, 3 }, 100), 150);
}

TEST(TupletTest, OlderRecordsLackTheVoiceAndTheHeights)
{
    struct Case
    {
        int nVersion;
        int nVoice;
        int nStart;
    };
    // Version 524 has every field, 523 lacks only the voice byte, and 513 lacks the heights as
    // well. Where a field is missing, the tuplet must show what a new one has: voice -1 and height
    // 0x08801000.
    const Case cases[] = { { 524, 2, 0x08800100 }, { 523, -1, 0x08800100 }, { 513, -1, 0x08801000 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nVersion);
        CZAVWriter writer;
        for (int i = 0; i < 3; ++i)
            writer.Write(0, 4);
        writer.Write(0, 1);
        if (c.nVersion >= 524)
            writer.Write(2, 1);
        // The record holds the normal count before the actual one, so these two values make 7:4.
        writer.Write(4, 2);
        writer.Write(7, 2);
        // Strings of these versions carry no encoding byte: count and bytes.
        writer.Write(1, 2);
        writer.Write('7', 1);
        if (c.nVersion >= 514) {
            writer.Write(0x08800100, 4);
            writer.Write(0x08800200, 4);
        }
        CZAVReader reader(writer, nullptr);
        // The version has to be set before Read, since the bytes themselves carry no mark of which
        // fields are present.
        reader.SetVersion(WORD(c.nVersion));
        // Starting as 3:2 means that 7:4 and the label "7" can only have come from the record.
        CTupletChunkData tuplet(3, 2, 5);
        tuplet.Read(reader);
        EXPECT_FALSE(reader.IsCorrupt());
        // A field read in a version that lacks it, or skipped in one that has it, would shift what
        // follows or leave bytes behind.
        EXPECT_EQ(reader.GetRemaining(), 0);
        EXPECT_EQ(tuplet.GetVoice(), c.nVoice);
        EXPECT_EQ(tuplet.GetActualCount(), 7);
        EXPECT_EQ(tuplet.GetNormalCount(), 4);
        EXPECT_EQ(TupletText(tuplet), "7");
        EXPECT_EQ(tuplet.GetStartHeight(), c.nStart);
    }
}

TEST(TupletTest, ChordsBetweenTheEndsAreMembersAndPlayInTheRatio)
{
    CTupletFixture f;
    CStemChunk* pOutside = f.AddChord(4, 1000, 5, 0x88004);
    CStemChunk* pFirst = f.AddChord(4, 4000, 5, 0x88004, 1);
    CStemChunk* pLast = f.AddChord(4, 9000, 6, 0x88006);
    // The ends lie one unit outside the outer chords, so the chords at 4000 and 9000 fall inside
    // while the one at 1000 stays out.
    CTupletChunkData* pTuplet = CTupletChunkData::Create(nullptr, f.Bar(4), 3999, f.Bar(4), 9001);
    ASSERT_NE(pTuplet, nullptr);
    EXPECT_EQ(pTuplet->GetMembers(), (std::vector<CDurationChunk*> { pFirst, pLast }));
    EXPECT_EQ(pTuplet->GetNextMember(pFirst), pLast);
    EXPECT_EQ(pTuplet->GetNextMember(pLast), nullptr);
    EXPECT_EQ(pTuplet->GetPreviousMember(pLast), pFirst);
    EXPECT_EQ(pTuplet->GetPreviousMember(pOutside), nullptr) << "not a member";
    EXPECT_EQ(pOutside->GetTuplets().size(), 0u);
    // The dot lengthens by 3/2 and the triplet shortens to 2/3, so the two cancel and the result
    // equals a plain eighth: 32256 * 2 / 3 = 21504.
    EXPECT_EQ(pFirst->GetDuration(true), 21504) << "a dotted eighth in a triplet";
    // There is one anchor for each bar touched, and both ends are in the same bar here. The tuplet
    // over two bars in the load test has two.
    EXPECT_EQ(pTuplet->GetAnchors().size(), 1u);
    EXPECT_EQ(std::string(pTuplet->GetRhythmKey().GetString()), "E1F0");
    // A voice of its own leaves out the chords of other voices.
    pTuplet->SetVoiceDirect(1);
    // The members are worked out anew here, and the link goes on both sides: from the tuplet's
    // member list and from each chord's list of tuplets.
    pTuplet->RebuildStems();
    EXPECT_TRUE(pTuplet->GetMembers().empty());
    EXPECT_TRUE(pFirst->GetTuplets().empty());
}

// Which tools act on a tuplet; a Control click (extra bit 1) takes it under any tool, as it takes
// a chord, so that it can be picked up.
TEST(TupletTest, ItAcceptsItsOwnToolsTheSelectingModesAndAControlClick)
{
    CTupletFixture f;
    f.AddChord(4, 4000, 5, 0x88004);
    CTupletChunkData* pTuplet = CTupletChunkData::Create(nullptr, f.Bar(4), 3999, f.Bar(4), 4001);
    ASSERT_NE(pTuplet, nullptr);
    ASSERT_FALSE(pTuplet->GetAnchors().empty());
    // Each row gives the mode, the tool, the extra bits and the expected answer. 16499 is the tool
    // id of 3:2, the ratio Create gives, so erasing works with it but not with the note tool
    // 16402.
    ExpectToolAnswers(*pTuplet->GetAnchors()[0],
        {
            { "another tool adding", 0x10, 16402, 0, false },
            { "Control click with another tool", 0x10, 16402, 1, true },
            { "erasing with its tool", 0x40, 16499, 0, true },
            { "erasing with no tool", 0x40, 0, 0, true },
            { "erasing with a note tool", 0x40, 16402, 0, false },
            { "selecting", 0x100, 16402, 0, true },
            { "hidden view, no tool", 0x10010, 0, 0, true },
        });
}

// A rebuild leaves every list as clearing and adding the members again gives it: the rebuilt
// tuplet last in each member's list (nested tuplets change places), chords outside the ends out.
TEST(TupletTest, ARebuildPutsTheTupletLastInEachMembersListAndDropsChordsLeftOutside)
{
    CTupletFixture f;
    CStemChunk* pA = f.AddChord(4, 2000, 5, 0x88004);
    CStemChunk* pB = f.AddChord(4, 4000, 5, 0x88004);
    CStemChunk* pC = f.AddChord(4, 6000, 5, 0x88004);
    CTupletChunkData* pOuter = CTupletChunkData::Create(nullptr, f.Bar(4), 1999, f.Bar(4), 6001);
    CTupletChunkData* pInner = CTupletChunkData::Create(nullptr, f.Bar(4), 1999, f.Bar(4), 4001);
    ASSERT_TRUE(pOuter && pInner);
    using Tuplets = std::vector<CTupletChunkData*>;
    // The lists start in the order of creation. pOuter covers all three chords, pInner only the
    // first two.
    EXPECT_EQ(pA->GetTuplets(), (Tuplets { pOuter, pInner }));
    // The first round moves pOuter from the front of the shared lists to their end. The second
    // finds it there already and must leave the same order, so repeating a rebuild changes nothing
    // more.
    for (int nRound = 0; nRound < 2; ++nRound) {
        SCOPED_TRACE(nRound);
        pOuter->RebuildStems();
        EXPECT_EQ(pOuter->GetMembers(), (std::vector<CDurationChunk*> { pA, pB, pC }));
        EXPECT_EQ(pA->GetTuplets(), (Tuplets { pInner, pOuter }));
        EXPECT_EQ(pB->GetTuplets(), (Tuplets { pInner, pOuter }));
        EXPECT_EQ(pC->GetTuplets(), (Tuplets { pOuter }));
    }
    // The new end at 4001 lies before pC at 6000, so the rebuild lets pC go, while pInner keeps
    // its members although it was not rebuilt.
    pOuter->GetEnd()->SetPositionAndRefresh(4001);
    pOuter->RebuildStems();
    EXPECT_EQ(pOuter->GetMembers(), (std::vector<CDurationChunk*> { pA, pB }));
    EXPECT_TRUE(pC->GetTuplets().empty());
    EXPECT_EQ(pInner->GetMembers(), (std::vector<CDurationChunk*> { pA, pB }));
}

TEST(TupletTest, AutoPlaceGoesToTheSideTheHeightsLieOnWithinItsLimits)
{
    struct Case
    {
        const char* what;
        int nStart;
        int nEnd;
        int nNoteCode;
        int nExpected;
    };
    // One step is 0x100. The side depends on the sum of both heights, so a single unit less in one
    // of them flips it. In the first row the chord asks for 0x08800400 + 0x700 for the stem +
    // 0x300 = 0x08800E00, exactly the limit. In the third the same reckoning gives 0x08801800,
    // well above it. In the last, 0x087FF000 - 0x700 - 0x600 = 0x087FE300 lies beneath the lower
    // limit of 0x087FF700.
    const Case cases[] = {
        { "heights summing to the limit: above, not lower than fourteen steps", 0x08800401, 0x08800401,
            0x88004, 0x08800E00 },
        { "one step less: below, not higher than nine steps under", 0x08800401, 0x08800400, 0x88004,
            0x087FF700 },
        { "above a high chord: three steps over its stem", 0x08801000, 0x08801000, 0x8800E,
            0x8800E * 256 + 1792 + 0x300 },
        { "below a low chord: six steps under its end", 0x08800000, 0x08800000, 0x87FF0,
            0x87FF0 * 256 - 1792 - 0x600 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTupletFixture f;
        CStemChunk* pStem = f.AddChord(4, 4000, 5, c.nNoteCode);
        // 1792 is seven steps. The low chord's stem points down and the others' up, so in the last
        // two rows the stem reaches out on the side the tuplet goes to and pushes it past the
        // limit.
        pStem->SetStemHeight(c.nNoteCode < 0x88000 ? -1792 : 1792);
        CTupletChunkData* pTuplet = CTupletChunkData::Create(nullptr, f.Bar(4), 3999, f.Bar(4), 4001);
        ASSERT_NE(pTuplet, nullptr);
        pTuplet->SetParam(CTupletChunkData::PARAM_START_HEIGHT, c.nStart);
        pTuplet->SetParam(CTupletChunkData::PARAM_END_HEIGHT, c.nEnd);
        pTuplet->AutoPlace(nullptr);
        EXPECT_EQ(pTuplet->GetStartHeight(), c.nExpected);
        EXPECT_EQ(pTuplet->GetEndHeight(), c.nExpected);
    }
}

TEST(TupletTest, EditsUndoToTheTupletBefore)
{
    CTupletFixture f;
    f.AddChord(4, 4000, 5, 0x88004);
    f.AddChord(4, 9000, 5, 0x88004);
    // Empty of tuplets only: the two chords are already there. The last undo must lead back to
    // exactly these bytes.
    const std::vector<BYTE> empty = f.context.Save();
    CTupletChunkData* pTuplet = nullptr;
    ASSERT_TRUE(f.Edit(
        [&] { pTuplet = CTupletChunkData::Create(&f.context.transaction, f.Bar(4), 3999, f.Bar(4), 9001); }));
    ASSERT_NE(pTuplet, nullptr);
    EXPECT_EQ(pTuplet->GetMembers().size(), 2u);
    const DWORD id = pTuplet->GetObjectId();

    const std::vector<BYTE> created = f.context.Save();
    ASSERT_TRUE(f.Edit([&] { pTuplet->ChangeData(&f.context.transaction, 5, 4, "5"); }));
    EXPECT_EQ(TupletText(*pTuplet), "5");
    // This undo comes before the drag, so the ratio change is no longer among the steps taken back
    // at the end.
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_EQ(pTuplet->GetActualCount(), 3);
    EXPECT_EQ(pTuplet->GetNormalCount(), 2);
    EXPECT_EQ(TupletText(*pTuplet), "3");
    EXPECT_TRUE(f.context.Save() == created);

    // With the flat style a drag of either end sets both heights.
    TDragInfo drag;
    drag.nKind = CLongChunk::DRAG_END;
    ASSERT_TRUE(
        f.Edit([&] { pTuplet->GetAnchors()[0]->OnDrag(drag, 0, 0x08801400, &f.context.transaction); }));
    EXPECT_EQ(pTuplet->GetStartHeight(), 0x08801400);
    EXPECT_EQ(pTuplet->GetEndHeight(), 0x08801400);

    const std::vector<BYTE> dragged = f.context.Save();
    ASSERT_TRUE(f.Edit([&] { EXPECT_TRUE(pTuplet->GetAnchors()[0]->Delete(&f.context.transaction)); }));
    EXPECT_EQ(f.Staff()->FindLongChunkData(id), nullptr);
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_TRUE(f.context.Save() == dragged);
    // Looked up by id, because undoing a deletion need not bring back the object that pTuplet
    // pointed to.
    auto* pBack = dynamic_cast<CTupletChunkData*>(f.Staff()->FindLongChunkData(id));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetStartHeight(), 0x08801400);
    EXPECT_EQ(pBack->GetMembers().size(), 2u);
    // Two steps are left by now, the drag and the creation, as the ratio change and the deletion
    // have already been undone.
    ASSERT_TRUE(f.context.stack.Undo());
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_TRUE(f.context.Save() == empty);
}

TEST(TupletTest, ARecordReadsBackWithItsMembers)
{
    CTupletFixture f;
    f.AddChord(4, 4000, 5, 0x88004);
    f.AddChord(5, 2000, 5, 0x88004);
    CTupletChunkData* pTuplet = CTupletChunkData::Create(nullptr, f.Bar(4), 3999, f.Bar(5), 2001);
    ASSERT_NE(pTuplet, nullptr);
    // The ratio, the label and the end height all differ from those of a new tuplet, so each must
    // have come through the file.
    pTuplet->SetData(7, 2, "7:2");
    pTuplet->SetParam(CTupletChunkData::PARAM_END_HEIGHT, 0x08800300);
    const std::vector<BYTE> bytes = f.context.Save();
    CStandaloneScoreDocument document;
    std::unique_ptr<CScore> pLoaded = LoadScoreBytes(bytes, document);
    ASSERT_TRUE(pLoaded);
    CStaff* pStaff = pLoaded->GetPart(0)->GetSystemManager()->GetStaff(1);
    ASSERT_EQ(pStaff->GetSpanners().size(), 1u);
    auto* pBack = dynamic_cast<CTupletChunkData*>(pStaff->GetSpanners()[0]);
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(TupletText(*pBack), "7:2");
    EXPECT_EQ(pBack->GetActualCount(), 7);
    EXPECT_EQ(pBack->GetEndHeight(), 0x08800300);
    EXPECT_EQ(pBack->GetMembers().size(), 2u);
    EXPECT_EQ(pBack->GetAnchors().size(), 2u);
    // From the first load on the file reads back unchanged.
    const std::vector<BYTE> once = SaveScoreBytes(*pLoaded);
    CStandaloneScoreDocument again;
    std::unique_ptr<CScore> pTwice = LoadScoreBytes(once, again);
    ASSERT_TRUE(pTwice);
    EXPECT_TRUE(SaveScoreBytes(*pTwice) == once);
}

TEST(TupletTest, ItsSidesFollowAMovedFirstOrLastChord)
{
    struct Case
    {
        const char* what;
        bool bOneMember;
        bool bStarts;
        bool bFromLast;
        int nPosition;
        bool bKeep;
        int nStart;
        int nEnd;
    };
    // Without the keep switch a side goes right to the new place: the start moves from 3999 to
    // 5000. With it, a side moves only when it would end up on the wrong side of the chord, so
    // 3999 stays for 5000 but gives way to 3000. Starts answer only to the first member and ends
    // only to the last. A chord that is both leaves the start at 3999 when its place becomes 5000,
    // yet its end still follows to 3000.
    const Case cases[] = {
        { "start before the new place moves along", false, true, false, 5000, false, 5000, 9001 },
        { "start kept on its side", false, true, false, 5000, true, 3999, 9001 },
        { "start kept past its side moves", false, true, false, 3000, true, 3000, 9001 },
        { "the last chord moves no start", false, true, true, 5000, false, 3999, 9001 },
        { "end after the new place moves along", false, false, true, 8000, false, 3999, 8000 },
        { "end kept on its side", false, false, true, 8000, true, 3999, 9001 },
        { "the first chord moves no end", false, false, false, 8000, false, 3999, 9001 },
        { "one member: the start stays on its side", true, true, false, 5000, false, 3999, 4001 },
        { "one member: the end needs the keep switch", true, false, false, 3000, false, 3999, 3000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTupletFixture f;
        CStemChunk* pFirst = f.AddChord(4, 4000, 5, 0x88004);
        CStemChunk* pLast = c.bOneMember ? pFirst : f.AddChord(4, 9000, 5, 0x88004);
        CTupletChunkData* pTuplet
            = CTupletChunkData::Create(nullptr, f.Bar(4), 3999, f.Bar(4), c.bOneMember ? 4001 : 9001);
        ASSERT_NE(pTuplet, nullptr);
        CStemChunk* pMoved = c.bFromLast ? pLast : pFirst;
        // The result is not checked, because several rows expect no movement and need not leave an
        // undo step.
        f.Edit([&] {
            if (c.bStarts)
                pMoved->MoveSpannerStarts(&f.context.transaction, c.nPosition, false, c.bKeep);
            else
                pMoved->MoveSpannerEnds(&f.context.transaction, c.nPosition, false, c.bKeep);
        });
        EXPECT_EQ(pTuplet->GetStart()->GetPosition(), c.nStart);
        EXPECT_EQ(pTuplet->GetEnd()->GetPosition(), c.nEnd);
        // Takes back only the move, since the tuplet was created without a transaction and before
        // the edit. Its pointer is therefore still used below.
        f.context.stack.Undo();
        EXPECT_EQ(pTuplet->GetStart()->GetPosition(), 3999);
        EXPECT_EQ(pTuplet->GetEnd()->GetPosition(), c.bOneMember ? 4001 : 9001);
    }
}

TEST(TupletTest, FittingToBeamsStretchesOverWholeBeamsAndKeepsATripletToTheValuesThatMakeIt)
{
    struct Case
    {
        const char* what;
        int nStart;
        int nEnd;
        const char* text;
        std::size_t nMembers;
        std::size_t nFirst = 0; // the stem the members start at
        std::vector<int> codes = { 5, 5, 5, 5 };
    };
    // Four beamed stems (eighths unless given) at 4000, 9000, 14000 and 19000.
    const Case cases[] = {
        { "two members inside the beam: the whole beam", 8999, 14001, "3", 4 },
        { "a plain triplet of three: as it is", 8999, 19001, "3", 3, 1 },
        { "three members labelled otherwise: the whole beam", 8999, 19001, "3:2", 4 },
        // Only three of the four make a triplet's values: those keep it.
        { "three sixteenths and an eighth: the sixteenths", 3999, 19001, "3", 3, 0, { 6, 6, 6, 5 } },
        { "an eighth and three sixteenths: the sixteenths", 3999, 19001, "3", 3, 1, { 5, 6, 6, 6 } },
        { "two sixteenths and two eighths: all four", 3999, 19001, "3", 4, 0, { 6, 6, 5, 5 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTupletFixture f;
        std::vector<CStemChunk*> stems;
        for (int i = 0; i < 4; ++i)
            stems.push_back(f.AddChord(4, 4000 + 5000 * i, c.codes[std::size_t(i)], 0x88004));
        CBeamChunkData* pBeam = CBeamChunkData::Create(nullptr, f.Staff());
        ASSERT_NE(pBeam, nullptr);
        for (CStemChunk* pStem : stems)
            pBeam->AddStem(pStem);
        CTupletChunkData* pTuplet = CTupletChunkData::Create(nullptr, f.Bar(4), c.nStart, f.Bar(4), c.nEnd);
        ASSERT_NE(pTuplet, nullptr);
        // The ratio is 3:2 in every row, so the text alone separates a plain triplet from one
        // labelled otherwise.
        pTuplet->SetData(3, 2, CString(c.text));
        // Through the staff, as finishing recognition does.
        f.Staff()->RecalcTrillsAndTuplets();
        // The count has to hold before going on, since front() on the next line needs a list that
        // is not empty.
        ASSERT_EQ(pTuplet->GetMembers().size(), c.nMembers);
        EXPECT_EQ(pTuplet->GetMembers().front(), stems[c.nFirst]);
        EXPECT_EQ(pTuplet->GetVoice(), 0);
        EXPECT_EQ(pTuplet->GetStartHeight(), pTuplet->GetEndHeight()) << "placed";
    }
}

} // namespace
} // namespace qm::test
