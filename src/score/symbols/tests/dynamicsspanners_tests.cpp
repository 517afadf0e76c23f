// Hairpins and crescendo texts: their records by format version, the velocities they aim at, the
// opening drag, the notes their group holds, deletion with undo, pasting, and the recorded drawing
// of one wedge over three measures and of a word on the first piece only.
#include "score/symbols/dynamicsspanners.h"

#include "editing/pasteassociationsmap.h"
#include "framework/io/zavwriter.h"
#include "layout/chunkanchor.h"
#include "layout/draginfo.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "midi/model/midinotegroup.h"
#include "score/model/longchunkend.h"
#include "score/symbols/tests/spannertestsupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qm::test {
namespace {

// Builds each record by hand in the layout of its version, reads it, and then writes it in the
// newest form to compare the two.
TEST(DynamicsSpannerTest, RecordsByFormatVersion)
{
    struct Case
    {
        const char* pszName;
        const char* pszTag;
        int nVersion;
        // These three flags say which optional fields the version stores: the voice byte, the
        // two-byte permille values and the text.
        bool bVoice;
        bool bWide;
        bool bText;
        int nBegin;
        int nEnd;
    };
    // In these cases the voice byte is missing at 523 and present from 576 on, a crescendo text
    // carries its string from 577 on, and only 586 stores permille values. Older records hold two
    // velocities, converted against 85: 60 * 1000 / 85 gives 705, 110 gives 1294, 85 gives 1000
    // and 255 gives 3000, with fractions cut off.
    const Case cases[] = {
        { "hairpin 586", "dyn-", 586, true, true, false, 700, 1300 },
        { "hairpin 585", "dyn-", 585, true, false, false, 705, 1294 },
        { "hairpin 523", "dyn-", 523, false, false, false, 705, 1294 },
        { "text 586", "cre-", 586, true, true, true, 700, 1300 },
        { "text 577", "cre-", 577, true, false, true, 705, 1294 },
        { "text 576", "cre-", 576, true, false, false, 705, 1294 },
        { "text 523", "cre-", 523, false, false, false, 1000, 3000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const bool bHairpin = std::string(c.pszTag) == "dyn-";
        CByteBuilder body;
        body.U32(0).U32(0).U32(0).U8(0);
        if (c.bVoice)
            body.U8(2);
        // Kind and base pitch have the same form in each version tested; the fields around them
        // differ.
        body.U32(2).U32(0x8801200);
        // The last text case is told apart by its expected start of 1000, which picks the bytes 85
        // and 255; the other narrow cases use 60 and 110.
        if (c.bWide)
            body.U16(DWORD(c.nBegin)).U16(DWORD(c.nEnd));
        else if (c.nBegin == 1000)
            body.U8(85).U8(255);
        else
            body.U8(60).U8(110);
        if (c.bText) {
            // Strings carry their encoding byte from 583 on.
            if (c.nVersion >= 583)
                body.U8(3);
            // The string is a two-byte length followed by its characters, without a terminator.
            body.U16(3).U8('p').U8('i').U8('u');
        }
        // Only hairpins end with this extra number, read back below as property 0.
        if (bHairpin)
            body.U32(700);
        CByteBuilder record;
        // The frame length counts its own 10 bytes as well as the body, so the body has to be
        // complete before the frame is made.
        record.Frame(c.pszTag[0] == 'd' ? "dyn-" : "cre-", int(10 + body.bytes.size()), 91);
        record.bytes.insert(record.bytes.end(), body.bytes.begin(), body.bytes.end());
        std::unique_ptr<CScoreObject> pObject = ReadOneRecord(record.bytes, c.nVersion);
        // Both families are read through their common base class, which holds the fields checked
        // next.
        auto* pData = dynamic_cast<CRelativeDynamicChunkData*>(pObject.get());
        ASSERT_NE(pData, nullptr);
        // A record without a voice byte must read as -1 and not as voice 0, which is a real voice.
        EXPECT_EQ(pData->GetVoice(), c.bVoice ? 2 : -1);
        EXPECT_EQ(pData->GetKind(), 2);
        EXPECT_EQ(pData->GetBasePitch(), 0x8801200);
        EXPECT_EQ(pData->GetBeginPermill(), c.nBegin);
        EXPECT_EQ(pData->GetEndPermill(), c.nEnd);
        EXPECT_EQ(pData->GetUncommonName(), CString(c.bText ? "piu" : ""));
        if (bHairpin) {
            EXPECT_EQ(pData->GetProperty(0), 700);
        }
        // The newest form reads back byte for byte.
        const std::vector<BYTE> written = SpannerRecord(*pData);
        // Whatever version the record came from, it is written in the newest layout and so is read
        // again as 586.
        std::unique_ptr<CScoreObject> pAgain = ReadOneRecord(written, 586);
        ASSERT_NE(dynamic_cast<CLongChunkData*>(pAgain.get()), nullptr);
        EXPECT_TRUE(SpannerRecord(*dynamic_cast<CLongChunkData*>(pAgain.get())) == written);
        ReadEveryTruncatedRecord(written);
    }
}

// Covers the starting values of both families, then the velocities with and without a note to take
// them from.
TEST(DynamicsSpannerTest, NewSpannersTakeTheSettingsAndAimAtTheFirstNotesVelocity)
{
    // Made without a staff, so the values can come only from the constructor and the settings. A
    // crescendo runs from 700 to 1300 permille and a decrescendo the other way round.
    CHairpinChunkData louder(1, CDynamicCommonChunkData::KIND_CRESCENDO);
    EXPECT_EQ(louder.GetBeginPermill(), 700);
    EXPECT_EQ(louder.GetEndPermill(), 1300);
    EXPECT_EQ(louder.GetBasePitch(), 0x8801300);
    EXPECT_EQ(louder.GetOpening(), 512);
    CCrescendoChunkData softer(2, CDynamicCommonChunkData::KIND_DECRESCENDO);
    EXPECT_EQ(softer.GetBeginPermill(), 1300);
    EXPECT_EQ(softer.GetEndPermill(), 700);
    EXPECT_EQ(softer.GetBasePitch(), 0x8801000);
    // No note: 85 stands for the velocity.
    EXPECT_EQ(louder.GetBeginVelocity(), 60);

    CSpannerBench bench;
    // The chord at 2000 lies inside the span of 1000 to 30000, so its velocity replaces the
    // default 85.
    CStemChunk* pStem = bench.AddChord(0, 2000, 0, { 0x88004 });
    pStem->GetFirstNote()->SetParam(CNoteChunk::PARAM_VELOCITY, 100);
    auto* pHairpin = MakeSpanner<CHairpinChunkData>(bench, 0, 1000, 0, 30000, 1);
    ASSERT_NE(pHairpin, nullptr);
    // 3000 permille of 100 would be 300 and is held at 127, the highest MIDI velocity; 0 permille
    // gives 0.
    pHairpin->SetBeginPermill(3000);
    pHairpin->SetEndPermill(0);
    EXPECT_EQ(pHairpin->GetBeginVelocity(), 127);
    EXPECT_EQ(pHairpin->GetEndVelocity(), 0);
}

// Each family answers its four tags from one shared table, and a spanner made over two measures
// carries them on its data, its ends and every anchor.
TEST(DynamicsSpannerTest, EachFamilyTakesItsTagsFromItsOneTable)
{
    // Comes before the table because the table's own initialisers create spanners on this staff.
    CSpannerBench bench;
    struct Case
    {
        const char* pszFamily;
        // Held by reference so that the address can be compared later: a spanner must use the one
        // shared table and not an equal copy.
        const CDynamicCommonChunkData::ChunkTypes& types;
        DWORD tags[4]; // anchor, data, start, end
        CDynamicCommonChunkData* pMade;
    };
    // The two spanners occupy separate pairs of measures, 0 to 1 and 2 to 3, so each has two
    // anchors and does not overlap the other.
    const Case cases[] = {
        { "hairpin", CHairpinTypes::Instance(),
            { MakeZAVTag("dyn~"), MakeZAVTag("dyn-"), MakeZAVTag("dyn["), MakeZAVTag("dyn]") },
            MakeSpanner<CHairpinChunkData>(bench, 0, 1000, 1, 30000, 1) },
        { "crescendo text", CCrescendoTypes::Instance(),
            { MakeZAVTag("cre~"), MakeZAVTag("cre-"), MakeZAVTag("cre["), MakeZAVTag("cre]") },
            MakeSpanner<CCrescendoChunkData>(bench, 2, 1000, 3, 30000, 2) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszFamily);
        EXPECT_EQ(c.types.GetAnchorTag(), c.tags[0]);
        EXPECT_EQ(c.types.GetDataTag(), c.tags[1]);
        EXPECT_EQ(c.types.GetStartTag(), c.tags[2]);
        EXPECT_EQ(c.types.GetEndTag(), c.tags[3]);
        ASSERT_NE(c.pMade, nullptr);
        EXPECT_EQ(&c.pMade->GetChunkTypes(), &c.types);
        EXPECT_EQ(c.pMade->GetTag(), c.types.GetDataTag());
        EXPECT_EQ(c.pMade->GetStart()->GetTag(), c.types.GetStartTag());
        EXPECT_EQ(c.pMade->GetEnd()->GetTag(), c.types.GetEndTag());
        // One anchor for each measure touched, and the loop below requires the family's anchor tag
        // on both.
        ASSERT_EQ(c.pMade->GetSegments().size(), 2u);
        for (const CLongChunk* pAnchor : c.pMade->GetSegments()) {
            EXPECT_EQ(pAnchor->GetTag(), c.types.GetAnchorTag());
            EXPECT_NE(dynamic_cast<const CDynamicCommonChunk*>(pAnchor), nullptr);
        }
    }
    // The hairpin's opening is its property 0.
    auto* pHairpin = dynamic_cast<CHairpinChunkData*>(cases[0].pMade);
    // Written through one name and read through the other, in both directions, to show that the
    // two share one value.
    pHairpin->SetOpening(640);
    EXPECT_EQ(pHairpin->GetProperty(0), 640);
    pHairpin->SetPropertyDirect(0, 300);
    EXPECT_EQ(pHairpin->GetOpening(), 300);
}

TEST(DynamicsSpannerTest, ASpannerWithinOneMeasureHasOneAnchorBetweenItsEnds)
{
    CSpannerBench bench;
    // Both ends stand in measure 1, with measures before and after it into which a wrong span
    // could spill.
    CDynamicCommonChunkData* made[] = { MakeSpanner<CHairpinChunkData>(bench, 1, 4000, 1, 20000, 1),
        MakeSpanner<CCrescendoChunkData>(bench, 1, 4000, 1, 20000, 2) };
    for (CDynamicCommonChunkData* pData : made) {
        ASSERT_NE(pData, nullptr);
        SCOPED_TRACE(pData->GetTag());
        ASSERT_EQ(pData->GetSegments().size(), 1u);
        const CLongChunk* pAnchor = pData->GetSegments()[0];
        EXPECT_EQ(pAnchor->GetMeasure(), bench.Measure(1));
        EXPECT_EQ(pAnchor->GetFromX(), pData->GetStart()->GetX());
        EXPECT_EQ(pAnchor->GetToX(), pData->GetEnd()->GetX());
        EXPECT_LT(pAnchor->GetFromX(), pAnchor->GetToX());
        // Nothing of the spanner lies in neighbouring measures, so no length is carried before or
        // after this piece.
        EXPECT_EQ(pAnchor->GetRawLengthBefore(), 0);
        EXPECT_EQ(pAnchor->GetRawLengthAfter(), 0);
    }
}

TEST(DynamicsSpannerTest, TheOpeningNeverFallsBelow128)
{
    CSpannerBench bench;
    auto* pHairpin = MakeSpanner<CHairpinChunkData>(bench, 0, 1000, 0, 30000, 1);
    ASSERT_NE(pHairpin, nullptr);
    ASSERT_EQ(pHairpin->GetSegments().size(), 1u);
    // One measure: one segment from the start's x to the end's.
    EXPECT_EQ(pHairpin->GetSegments()[0]->GetFromX(), pHairpin->GetStart()->GetX());
    EXPECT_EQ(pHairpin->GetSegments()[0]->GetToX(), pHairpin->GetEnd()->GetX());
    TDragInfo drag;
    // Kind 26 is one of the two corners at the open end of a crescendo hairpin, so the drag
    // changes the opening.
    drag.nKind = 26;
    struct Case
    {
        int nDistance;
        int nOpening;
    };
    // The opening is the distance from the hairpin's height without its sign, at least 128: -900
    // gives 900, while 100 and -100 both give 128.
    const Case cases[] = { { 100, 128 }, { -100, 128 }, { 700, 700 }, { -900, 900 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nDistance);
        ASSERT_TRUE(bench.Edit([&] {
            // The height is read afresh for each case, so the distance does not depend on what
            // earlier drags did.
            pHairpin->GetSegments()[0]->OnDrag(drag, pHairpin->GetEnd()->GetX(),
                pHairpin->GetBasePitch() + c.nDistance, &bench.context.transaction);
        }));
        EXPECT_EQ(pHairpin->GetOpening(), c.nOpening);
    }
}

// The closed point of a hairpin moves its end and its height; the two corners of the open end move
// that end and the opening, and they are where the legs end.
TEST(DynamicsSpannerTest, TheHairpinsHandlesSitOnItsClosedPointAndOpenCorners)
{
    const int y = CHairpinChunkData::DEFAULT_BASE_PITCH;
    const int o = CHairpinChunkData::DEFAULT_OPENING;
    // Kind 1 opens to the right and kind 2 to the left, so the handles change sides between the
    // passes.
    for (const int nKind : { 1, 2 }) {
        SCOPED_TRACE(nKind);
        // The pools outlive the chunks that hold their records.
        CDrawnObjectPool drawnPool;
        CChunkAnchorPool anchorPool;
        CSpannerBench bench;
        auto* pHairpin = MakeSpanner<CHairpinChunkData>(bench, 0, 16384, 1, 16384, nKind);
        ASSERT_NE(pHairpin, nullptr);
        std::vector<CLongChunk*> segments;
        pHairpin->CollectSegments(segments);
        ASSERT_EQ(segments.size(), 2u);
        std::vector<int> drawn;
        int nMeasureX = 0;
        for (CLongChunk* pSegment : segments) {
            // Each piece appends its index in the pool to the list. The running x places the
            // second measure behind the first, as on a laid-out staff.
            pSegment->BuildDrawnObject(drawnPool, nMeasureX, 160, drawn, 0);
            nMeasureX += pSegment->GetMeasure()->GetWidth();
        }
        ASSERT_EQ(drawn.size(), 2u);
        const CDrawnObject* pFirst = drawnPool.Get(drawn[0]);
        const CDrawnObject* pLast = drawnPool.Get(drawn[1]);
        // The left edge comes from the first piece and the right edge from the last, because the
        // hairpin as a whole ends there.
        const int L = pFirst->GetLeft();
        const int R = pLast->GetRight();
        // One inner list per segment. A crescendo has its closed point (5) on the first piece and
        // its corners (26 and 42) on the last; a decrescendo has its corners (25 and 41) first and
        // its closed point (6) last. Larger y is higher, so y - o is the lower corner. The order
        // counts, since the lists are compared whole.
        const std::vector<std::vector<TDragHandle>> expected = nKind == 1
            ? std::vector<std::vector<TDragHandle>> { { { 5, L, y } },
                  { { 26, R, y + o }, { 42, R, y - o } } }
            : std::vector<std::vector<TDragHandle>> { { { 25, L, y + o }, { 41, L, y - o } },
                  { { 6, R, y } } };
        for (std::size_t i = 0; i < segments.size(); ++i) {
            SCOPED_TRACE(i);
            std::vector<TDragHandle> handles;
            segments[i]->GetHandles(handles);
            EXPECT_EQ(handles, expected[i]);
            // The laid-out staff offers the same points to drag.
            std::vector<int> anchors;
            // Takes the drawn object of the same piece, so the pieces have to be built before they
            // are laid out.
            segments[i]->Layout(anchorPool, anchors, drawnPool.Get(drawn[i]));
            ASSERT_EQ(anchors.size(), expected[i].size());
            for (std::size_t a = 0; a < anchors.size(); ++a) {
                const CChunkAnchor* pAnchor = anchorPool.Get(anchors[a]);
                EXPECT_EQ(pAnchor->GetHandleId(), expected[i][a].nKind);
                EXPECT_EQ(pAnchor->GetX(), expected[i][a].x);
                EXPECT_EQ(pAnchor->GetY(), expected[i][a].y);
                // Each anchor must lead back to its own segment, since a drag is handed to the
                // segment and not to the spanner.
                EXPECT_EQ(pAnchor->GetChunk(), segments[i]);
            }
        }
        // Pulling the lower corner of the open end further down widens the opening and leaves
        // the height where it was.
        TDragInfo drag;
        // The lower corner belongs to the last segment of a crescendo but to the first of a
        // decrescendo, so handle and segment must be chosen together.
        drag.nKind = nKind == 1 ? 42 : 41;
        ASSERT_TRUE(bench.Edit(
            [&] { segments[nKind == 1 ? 1 : 0]->OnDrag(drag, 600, y - 800, &bench.context.transaction); }));
        // The pointer is 800 below the unchanged height, which makes the opening 800.
        EXPECT_EQ(pHairpin->GetOpening(), 800);
        EXPECT_EQ(pHairpin->GetBasePitch(), y);
    }
}

TEST(DynamicsSpannerTest, TheGroupHoldsTheNotesUnderTheSpannerInItsVoice)
{
    CSpannerBench bench;
    // Two chords share one position in voices 0 and 1, so only the voice can tell them apart. The
    // chord at 20000 in measure 1 lies behind the end at 10000 and must not appear in any of the
    // groups.
    CStemChunk* pUpper = bench.AddChord(0, 2000, 0, { 0x88004, 0x88006 });
    CStemChunk* pLower = bench.AddChord(0, 2000, 1, { 0x88000 });
    CStemChunk* pLater = bench.AddChord(1, 4000, 0, { 0x88002 });
    bench.AddChord(1, 20000, 0, { 0x88002 });
    auto* pText = MakeSpanner<CCrescendoChunkData>(bench, 0, 1000, 1, 10000, 1);
    ASSERT_NE(pText, nullptr);
    // Lists the notes in the order of the stems passed in, so the comparisons also fix the order
    // within the group.
    const auto notesOf = [](const std::vector<CStemChunk*>& stems) {
        std::vector<CMidiNote*> notes;
        for (CStemChunk* pStem : stems)
            for (CNoteChunk* pNote : pStem->GetNotes())
                notes.push_back(pNote->GetMidiNote());
        return notes;
    };
    // No voice has been chosen yet, and the notes of both voices are in the group.
    EXPECT_EQ(pText->GetMidiCrescendo()->GetNotes(), notesOf({ pUpper, pLower, pLater }));
    // Limiting the spanner to voice 0 removes the lower chord from the group at once, and undoing
    // the edit brings it back in its old place.
    ASSERT_TRUE(bench.Edit([&] { pText->ChangeVoice(&bench.context.transaction, 0); }));
    EXPECT_EQ(pText->GetMidiCrescendo()->GetNotes(), notesOf({ pUpper, pLater }));
    ASSERT_TRUE(bench.context.stack.Undo());
    EXPECT_EQ(pText->GetMidiCrescendo()->GetNotes(), notesOf({ pUpper, pLower, pLater }));
    // Moving the end before the later chord lets it go.
    pText->GetEnd()->SetPositionAndRefresh(3000);
    // The group is compared after the segments have been rebuilt from the new end.
    pText->RebuildSegments();
    EXPECT_EQ(pText->GetMidiCrescendo()->GetNotes(), notesOf({ pUpper, pLower }));
}

TEST(DynamicsSpannerTest, DeletingACrescendoTextAndUndoingRestoresEveryValue)
{
    CSpannerBench bench;
    auto* pText = MakeSpanner<CCrescendoChunkData>(bench, 0, 1000, 2, 10000, 1);
    auto* pHairpin = MakeSpanner<CHairpinChunkData>(bench, 1, 1000, 1, 10000, 2);
    ASSERT_TRUE(pText && pHairpin);
    // Gives the fields values other than the initial ones, so a field lost on the way through
    // deletion and undo would change the saved bytes.
    ASSERT_TRUE(bench.Edit([&] {
        pText->ChangeVoice(&bench.context.transaction, 1);
        pText->ChangeVisibility(&bench.context.transaction, true);
        pText->ChangeBasePitch(&bench.context.transaction, 0x8801800);
        pText->SetUncommonName(&bench.context.transaction, "molto cresc.");
        pText->ChangeBeginEnd(&bench.context.transaction, 500, 2500);
        pHairpin->ChangeProperty(&bench.context.transaction, 0, 900);
        pHairpin->ChangeBeginEnd(&bench.context.transaction, 1500, 400);
    }));
    // Taken after the edit above and before the deletions, so it is the state the two undo steps
    // have to reach.
    const std::vector<BYTE> before = bench.context.Save();
    // Kept because the text is looked up again by id after undo, without relying on the old
    // pointer.
    const DWORD textId = pText->GetObjectId();
    struct Case
    {
        CLongChunkData* pData;
        const char* pszName;
    };
    // The name in the history follows the kind: the text is kind 1 and the hairpin kind 2.
    const Case cases[] = { { pText, "Delete crescendo" }, { pHairpin, "Delete decrescendo" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Read before the deletion, while the object can still be asked.
        const DWORD id = c.pData->GetObjectId();
        // Called without an edit group around it, because the deletion makes its own entry in the
        // history.
        EXPECT_TRUE(c.pData->Delete(&bench.context.transaction, 0));
        EXPECT_EQ(bench.Staff()->FindLongChunkData(id), nullptr);
        EXPECT_EQ(bench.context.stack.GetHistoryNames(CUndoStack::ID_EDIT_UNDO).front(), CString(c.pszName));
    }
    // One undo for each deletion; the edit that set the values stays in place.
    ASSERT_TRUE(bench.context.stack.Undo());
    ASSERT_TRUE(bench.context.stack.Undo());
    EXPECT_TRUE(bench.context.Save() == before);
    auto* pBack = dynamic_cast<CCrescendoChunkData*>(bench.Staff()->FindLongChunkData(textId));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetBeginPermill(), 500);
    EXPECT_EQ(pBack->GetUncommonName(), CString("molto cresc."));
}

TEST(DynamicsSpannerTest, APastedCopyKeepsItsValuesAcrossABarline)
{
    CSpannerBench bench;
    // A long span near the end of its measure, so that a shift of 8000 pushes only the end over
    // the barline.
    auto* pHairpin = MakeSpanner<CHairpinChunkData>(bench, 0, 1000, 0, 30000, 2);
    ASSERT_NE(pHairpin, nullptr);
    ASSERT_TRUE(bench.Edit([&] {
        pHairpin->ChangeProperty(&bench.context.transaction, 0, 300);
        pHairpin->ChangeBeginEnd(&bench.context.transaction, 1100, 900);
        pHairpin->ChangeVoice(&bench.context.transaction, 3);
    }));
    CPasteAssociationsMap map;
    // Tells the copy that what stood in measure 0 now belongs to measure 4.
    map.AddPastedMeasure(bench.Measure(0)->GetObjectId(), 0, bench.Measure(4));
    ASSERT_TRUE(
        bench.Edit([&] { pHairpin->CopyTo(bench.Staff(), &bench.context.transaction, &map, 0, 8000); }));
    // The staff's newest spanner is last in its list, so the copy is found there; the next checks
    // make sure it is not the source itself.
    auto* pCopy = dynamic_cast<CHairpinChunkData*>(bench.Staff()->GetSpanners().back());
    ASSERT_NE(pCopy, nullptr);
    ASSERT_NE(pCopy, pHairpin);
    EXPECT_EQ(pCopy->GetKind(), 2);
    EXPECT_EQ(pCopy->GetStart()->GetMeasure(), bench.Measure(4));
    // 1000 + 8000 still fits into measure 4.
    EXPECT_EQ(pCopy->GetStart()->GetPosition(), 9000);
    EXPECT_EQ(pCopy->GetEnd()->GetMeasure(), bench.Measure(5));
    // 38000 passes the measure's 0x8000 positions (32768), so the remainder 5232 counts from the
    // start of measure 5.
    EXPECT_EQ(pCopy->GetEnd()->GetPosition(), 30000 + 8000 - 0x8000);
    EXPECT_EQ(pCopy->GetOpening(), 300);
    EXPECT_EQ(pCopy->GetBeginPermill(), 1100);
    EXPECT_EQ(pCopy->GetVoice(), 3);
    ASSERT_TRUE(bench.context.stack.Undo());
    // With the copy gone, the source is the last spanner again.
    EXPECT_EQ(bench.Staff()->GetSpanners().back(), pHairpin);
}

// Draws nothing and notes each call as a line of text, so that a whole drawing can be compared as
// a list of strings.
class CDynamicsPainter : public CScorePainter
{
public:
    void PushObjectColor(int nFlags, int, unsigned) override
    {
        // Only the flags are kept; the other two arguments do not take part in the comparison.
        calls.push_back("colour " + std::to_string(nFlags));
    }
    void PopColors(int) override { calls.push_back("pop"); }
    void DrawHairpin(
        int nStartX, int nClipStart, int nClipEnd, int nEndX, bool bOpening, int y1, int y2) override
    {
        // The flag is written as 1 or 0 so that all values fit one list of integers.
        calls.push_back("wedge " + Join({ nStartX, nClipStart, nClipEnd, nEndX, bOpening ? 1 : 0, y1, y2 }));
    }
    void DrawCrescendo(int nTextX, int y, bool bCrescendo, int nFlags, bool bLine, int nStartX,
        int nClipStart, int nClipEnd, int nEndX) override
    {
        calls.push_back("word "
            + Join({ nTextX, y, bCrescendo ? 1 : 0, nFlags, bLine ? 1 : 0, nStartX, nClipStart, nClipEnd,
                nEndX }));
    }
    // The last argument has no name and is left out of the recorded text.
    void DrawDashedExtension(
        int nStartX, int nClipStart, int nClipEnd, int nEndX, int y, int nHookY, int) override
    {
        calls.push_back("dashes " + Join({ nStartX, nClipStart, nClipEnd, nEndX, y, nHookY }));
    }
    // Also used to build the expected strings, so both sides have the same spacing and number
    // format.
    static std::string Join(const std::vector<int>& values)
    {
        std::string text;
        for (int n : values)
            text += (text.empty() ? "" : " ") + std::to_string(n);
        return text;
    }
    std::vector<std::string> calls;
};

// Returns one list of calls per segment, in score order, and the list is empty for a segment that
// draws nothing.
std::vector<std::vector<std::string>> DrawPieces(CDrawnObjectPool& pool, CLongChunkData& data, int nFlags)
{
    return DrawSpannerPieces<CDynamicsPainter>(pool, data, nFlags);
}

TEST(DynamicsSpannerTest, OneWedgeOverThreeMeasuresAndTheWordOnTheFirstPieceOnly)
{
    // Declared before the bench so that it is destroyed after the chunks holding records from it.
    CDrawnObjectPool pool;
    CSpannerBench bench;
    auto* pHairpin = MakeSpanner<CHairpinChunkData>(bench, 0, 16384, 2, 16384, 1);
    auto* pText = MakeSpanner<CCrescendoChunkData>(bench, 0, 16384, 2, 16384, 2);
    ASSERT_TRUE(pHairpin && pText);
    const int w0 = bench.Measure(0)->GetWidth();
    const int w1 = bench.Measure(1)->GetWidth();
    const int x0 = pHairpin->GetStart()->GetX();
    // The end's x counts from its own measure, so the widths of the two measures before it are
    // added.
    const int x2 = w0 + w1 + pHairpin->GetEnd()->GetX();
    // 9/8 of 160 behind the end.
    const int nEnd = x2 + 180;
    const int y = 0x8801300;
    // Each piece passes the same full extent from x0 to nEnd and differs only in its clip range.
    // The legs therefore keep one slope across the barlines instead of starting anew in every
    // measure.
    const auto wedge = [&](int nLeft, int nRight) {
        return "wedge " + CDynamicsPainter::Join({ x0, nLeft, nRight, nEnd, 1, y + 512, y - 512 });
    };
    // The clip ranges meet exactly at the barlines: x0 to w0, w0 to w0 + w1, and from there to
    // nEnd.
    const std::vector<std::vector<std::string>> expected = {
        { "colour 0", wedge(x0, w0), "pop" },
        { "colour 0", wedge(w0, w0 + w1), "pop" },
        { "colour 0", wedge(w0 + w1, nEnd), "pop" },
    };
    EXPECT_EQ(DrawPieces(pool, *pHairpin, 0), expected);

    // The height a new crescendo text starts with, lower than that of a new hairpin.
    const int t = 0x8801000;
    // The later pieces are empty lists, so they must not even set a colour. The third value is 0
    // because the text is a decrescendo.
    const std::vector<std::vector<std::string>> words
        = { { "colour 0", "word " + CDynamicsPainter::Join({ x0, t, 0, 0, 0, x0, x0, w0, nEnd }), "pop" }, {},
              {} };
    EXPECT_EQ(DrawPieces(pool, *pText, 0), words);
    // With the continuation asked for, the later pieces draw the dashes with a hook downwards from
    // above the middle line.
    const std::vector<std::vector<std::string>> dashed = {
        { "colour 4096", "word " + CDynamicsPainter::Join({ x0, t, 0, 4096, 1, x0, x0, w0, nEnd }), "pop" },
        { "colour 4096", "dashes " + CDynamicsPainter::Join({ x0, w0, w0 + w1, nEnd, t, t - 256 }), "pop" },
        { "colour 4096", "dashes " + CDynamicsPainter::Join({ x0, w0 + w1, nEnd, nEnd, t, t - 256 }), "pop" },
    };
    EXPECT_EQ(DrawPieces(pool, *pText, 0x1000), dashed);
}

} // namespace
} // namespace qm::test
