/*
 * Exercises spanners, which consist of a data object listed by a staff, up to two ends placed in
 * measures, and one segment for each measure crossed. The ends point back to the data as their
 * partner, and segments are derived from the ends, so a change to one part has to reach the
 * others. The tests follow these links through saving and loading, marking, change of staff,
 * deletion, moving, dragging and layout. Whole-score comparisons use the saved bytes, and edits to
 * be undone run inside a transaction group.
 */
#include "score/model/longchunk.h"

#include "editing/tests/editingfixtures.h"
#include "layout/chunkanchor.h"
#include "layout/draginfo.h"
#include "layout/drawnobject.h"
#include "layout/zavstaff.h"
#include "score/model/part.h"
#include "score/model/tests/spannertestdoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm::test {
namespace {

// The editing context with the test spanner kind registered. The layout pools outlive the score,
// because segments give their records back when they go.
struct CLongChunkFixture
{
    // Members are destroyed in reverse order, so the pools and the kind must stay declared above
    // context; moved below it, they would be gone before the score returns its records.
    CDrawnObjectPool drawnPool;
    CChunkAnchorPool placementPool;
    CTestSpannerKind kind;
    CEditContext context;

    CStaff* Staff(int nPart, int nRow) { return context.Manager(nPart).GetStaff(nRow); }
    // Looks in part 0 only, as do Add and Line; a test that needs another part has to go through
    // Staff or the context.
    CMeasure* Measure(int nRow, int nBar) { return context.Measure(0, nRow, nBar); }
    // Both ends go on the same staff row. Tests that want a spanner lacking an end call
    // AddTestSpanner themselves with a null measure.
    CTestSpannerData* Add(int nRow, int nFirstBar, int nStart, int nLastBar, int nEnd)
    {
        return AddTestSpanner(Staff(0, nRow), context.transaction, Measure(nRow, nFirstBar), nStart,
            Measure(nRow, nLastBar), nEnd);
    }
    // The measures of staff row 0 from one bar to another as a laid-out staff starting at the left
    // edge given.
    std::unique_ptr<CZAVStaff> Line(int nFirstBar, int nLastBar, int nLeft = 0)
    {
        // The line keeps pointers to this fixture's pools, so it must be destroyed before the
        // fixture. Both bar numbers are inclusive.
        auto pLine = std::make_unique<CZAVStaff>(Staff(0, 0), nullptr, &drawnPool, &placementPool);
        for (int b = nFirstBar; b <= nLastBar; ++b)
            pLine->AddMeasure(Measure(0, b));
        pLine->SetHorizontalBounds(nLeft, 100000);
        return pLine;
    }
};

// Counts a four-byte tag, high byte first, at every byte offset instead of parsing records, so
// equal bytes inside other data would count too. Six bytes give the offsets 0, 1 and 2; fewer than
// four give a count of 0, since the test adds to i and does not subtract from the size.
int LongChunkCount(const std::vector<BYTE>& bytes, DWORD tag)
{
    int nCount = 0;
    for (std::size_t i = 0; i + 4 <= bytes.size(); ++i) {
        const DWORD value
            = DWORD(bytes[i]) << 24 | DWORD(bytes[i + 1]) << 16 | DWORD(bytes[i + 2]) << 8 | bytes[i + 3];
        if (value == tag)
            ++nCount;
    }
    return nCount;
}

TEST(LongChunkRecordTest, ASpannerComesBackWithItsStaffEndsValuesAndSegments)
{
    CLongChunkFixture f;
    CTestSpannerData* pData = f.Add(0, 1, 1000, 3, 20000);
    ASSERT_TRUE(pData);
    // Every value set from here on differs from what a fresh spanner would be expected to hold, so
    // a field missing from the record shows up after loading.
    pData->SetHidden(true);
    pData->m_nBasePitch = 77;
    pData->m_nProperty0 = 5;
    pData->m_nVoice = 2;
    pData->m_strName = "tenuto line";
    pData->m_members = { 91, 92 };
    const std::vector<BYTE> bytes = f.context.Save();

    // Declared ahead of the loaded score so that it is destroyed after it.
    CStandaloneScoreDocument document;
    std::unique_ptr<CScore> pLoaded = LoadScoreBytes(bytes, document);
    ASSERT_TRUE(pLoaded);
    CStaff* pStaff = pLoaded->GetPart(0)->GetSystemManager()->GetStaff(0);
    ASSERT_EQ(pStaff->GetSpanners().size(), 1u);
    auto* pBack = dynamic_cast<CTestSpannerData*>(pStaff->GetSpanners()[0]);
    ASSERT_TRUE(pBack);
    EXPECT_EQ(pBack->GetStaff(), pStaff);
    EXPECT_TRUE(pBack->IsHidden());
    EXPECT_EQ(pBack->m_nBasePitch, 77);
    EXPECT_EQ(pBack->m_nProperty0, 5);
    EXPECT_EQ(pBack->m_nVoice, 2);
    EXPECT_EQ(std::string(pBack->m_strName.GetString()), "tenuto line");
    EXPECT_EQ(pBack->m_members, (std::vector<DWORD> { 91, 92 }));
    CLongChunkEnd* pStart = pBack->GetStartEnd();
    CLongChunkEnd* pEnd = pBack->GetEndEnd();
    ASSERT_TRUE(pStart && pEnd);
    // The measures are compared with those of the loaded staff, which shows that the ends were
    // linked to the new score's objects and not just given the right bar numbers.
    EXPECT_EQ(pStart->GetMeasure(), pStaff->GetMeasure(1));
    EXPECT_EQ(pStart->GetPosition(), 1000);
    EXPECT_EQ(pEnd->GetMeasure(), pStaff->GetMeasure(3));
    EXPECT_EQ(pEnd->GetPosition(), 20000);
    EXPECT_EQ(pStart->GetPartner(), pBack);
    EXPECT_TRUE(pStart->IsStartEnd());
    EXPECT_TRUE(pEnd->IsEndEnd());
    // Segments are rebuilt after loading, one per measure crossed.
    ASSERT_EQ(pBack->Segments().size(), 3u);
    EXPECT_EQ(pBack->Segments()[1]->GetMeasure(), pStaff->GetMeasure(2));

    // A second round trip changes nothing.
    const std::vector<BYTE> once = SaveScoreBytes(*pLoaded);
    CStandaloneScoreDocument again;
    std::unique_ptr<CScore> pTwice = LoadScoreBytes(once, again);
    ASSERT_TRUE(pTwice);
    EXPECT_TRUE(SaveScoreBytes(*pTwice) == once);
}

TEST(LongChunkRecordTest, SegmentsAreNeverWrittenNorListedByTheirMeasure)
{
    CLongChunkFixture f;
    CTestSpannerData* pData = f.Add(1, 2, 0, 4, 30000);
    ASSERT_EQ(pData->Segments().size(), 3u);
    const std::vector<BYTE> withSegments = f.context.Save();
    EXPECT_EQ(LongChunkCount(withSegments, kTestSpannerSegmentTag), 0);
    // The segments are gathered into a separate vector because each deletion shrinks the data's
    // own list, which must not be walked meanwhile.
    std::vector<CLongChunk*> segments;
    pData->CollectSegments(segments);
    for (CLongChunk* pSegment : segments)
        pSegment->DeleteDirect();
    EXPECT_TRUE(pData->Segments().empty());
    // Byte equality goes further than the tag count: neither the data nor a measure may leave any
    // trace of a segment in the file.
    EXPECT_TRUE(f.context.Save() == withSegments);
}

TEST(LongChunkRecordTest, AnEndTakesTheObjectOfItsPartnerIdWhateverItsTag)
{
    struct Case
    {
        const char* what;
        DWORD partnerId;
        bool bLinked;
    };
    const Case cases[] = {
        { "partner 40 names a spanner of another kind", 40, true },
        { "partner 0 names nothing", 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CByteBuilder body;
        // The body of an end record is three 32-bit values here: measure id, position and partner
        // id.
        body.U32(12).U32(3000).U32(c.partnerId);
        auto pEnd = std::make_unique<CLongChunkEnd>(MakeZAVTag("slu["), 41);
        CZAVReader reader("", nullptr);
        reader.LoadFromBytes(body.bytes.data(), int(body.bytes.size()));
        pEnd->Read(reader);
        EXPECT_FALSE(reader.IsCorrupt());
        EXPECT_EQ(pEnd->GetPosition(), 3000);
        EXPECT_EQ(pEnd->GetMeasureId(), 12u);
        // The data is of the plain spanner kind and the end carries yet another tag, so a link can
        // come only from the id.
        auto pData = std::make_unique<CTestSpannerData>(kTestPlainSpannerTag, 40, 0);
        CTestSpannerData other(kTestSpannerTag, 0, 0);
        // An object is deliberately filed under id 0. A bare map lookup would link the second case
        // to it; the expected null shows that partner id 0 means no partner.
        CScoreIdMap idMap { { 40, pData.get() }, { 0, &other } };
        pEnd->LinkIds(idMap);
        EXPECT_EQ(pEnd->GetPartner(), c.bLinked ? pData.get() : nullptr);
        // The data never held the end as its start or end; going first it still unlinks it.
        pData.reset();
        EXPECT_EQ(pEnd->GetPartner(), nullptr);
    }
}

TEST(LongChunkRecordTest, ARecordWithoutStartReadsBackWithoutStart)
{
    CLongChunkFixture f;
    CStaff* pStaff = f.Staff(0, 0);
    CTestSpannerData* pData = AddTestSpanner(pStaff, f.context.transaction, nullptr, 0, f.Measure(0, 2), 900);
    ASSERT_TRUE(pData && pData->GetEnd() && !pData->GetStart());
    CZAVWriter writer;
    pData->WriteBody(writer);
    const std::vector<BYTE> bytes = WrittenBytes(writer);
    CByteBuilder head;
    // The record opens with the staff id, 0 for the absent start, the end's id and a zero byte, 13
    // bytes in all. Only this prefix is compared; the rest of the body is left open.
    head.U32(pStaff->GetObjectId()).U32(0).U32(pData->GetEnd()->GetObjectId()).U8(0);
    ASSERT_GE(bytes.size(), head.bytes.size());
    EXPECT_TRUE(std::equal(head.bytes.begin(), head.bytes.end(), bytes.begin()));

    const DWORD endId = pData->GetEnd()->GetObjectId();
    CLongChunkEnd loadedEnd(kTestSpannerEndTag, endId);
    CTestSpannerData read(kTestSpannerTag, 500, 0);
    CZAVReader reader("", nullptr);
    // The bytes come from WriteBody alone, so the test tells the reader which version to assume.
    reader.SetVersion(ZAV_CURRENT_VERSION);
    reader.LoadFromBytes(bytes.data(), int(bytes.size()));
    read.Read(reader);
    EXPECT_FALSE(reader.IsCorrupt());
    // The map offers the original staff but a new end object, so the assertions below can tell a
    // freshly made link from one to the original spanner's end.
    CScoreIdMap idMap { { pStaff->GetObjectId(), pStaff }, { endId, &loadedEnd } };
    read.LinkIds(idMap);
    EXPECT_EQ(read.GetStaff(), pStaff);
    EXPECT_EQ(read.GetStart(), nullptr);
    EXPECT_EQ(read.GetEnd(), &loadedEnd);
    EXPECT_EQ(loadedEnd.GetPartner(), &read);
    // The staff does not list it: not owned, so a loader deletes it.
    EXPECT_FALSE(read.IsOwned());
    EXPECT_TRUE(pData->IsOwned());
}

// UpdateMarked derives the mark from the selection state of the data, its ends and their measures,
// then gives the result to all three objects. Without ends the spanner stays unmarked even when
// selected.
TEST(LongChunkMarkTest, ASpannerIsMarkedThroughItsSelectionOrItsEnds)
{
    struct Case
    {
        const char* what;
        std::function<void(CLongChunkFixture&, CTestSpannerData*)> prepare;
        bool bWithEnds;
        bool bMarked;
    };
    // The start-end case calls CScoreObject::SetMarked by its qualified name to bypass the end's
    // own version, which would mark the data at once and leave UpdateMarked nothing to find. Bar 3
    // in the measure case is where the end stands.
    const Case cases[] = {
        { "nothing selected", [](CLongChunkFixture&, CTestSpannerData*) {}, true, false },
        { "the data selected", [](CLongChunkFixture&, CTestSpannerData* p) { p->Select(); }, true, true },
        { "the end's measure selected whole",
            [](CLongChunkFixture& f, CTestSpannerData*) { f.Measure(0, 3)->SetWholeSelected(); }, true,
            true },
        { "the start end marked",
            [](CLongChunkFixture&, CTestSpannerData* p) { p->GetStart()->CScoreObject::SetMarked(true); },
            true, true },
        { "selected but without ends", [](CLongChunkFixture&, CTestSpannerData* p) { p->Select(); }, false,
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLongChunkFixture f;
        CTestSpannerData* pData = c.bWithEnds
            ? f.Add(0, 1, 100, 3, 200)
            : AddTestSpanner(f.Staff(0, 0), f.context.transaction, nullptr, 0, nullptr, 0);
        ASSERT_TRUE(pData);
        c.prepare(f, pData);
        EXPECT_EQ(pData->UpdateMarked(), c.bMarked);
        EXPECT_EQ(pData->IsMarked(), c.bMarked);
        if (c.bWithEnds) {
            EXPECT_EQ(pData->GetStart()->IsMarked(), c.bMarked);
            EXPECT_EQ(pData->GetEnd()->IsMarked(), c.bMarked);
        }
    }
}

TEST(LongChunkMarkTest, MarkingAndVoiceMarkingReachDataAndEnds)
{
    CLongChunkFixture f;
    CTestSpannerData* pData = f.Add(0, 1, 100, 3, 200);
    // Marking one end travels through the data to the other end, and clearing the mark on the data
    // reaches the ends in the same way.
    pData->GetStartEnd()->SetMarked(true);
    EXPECT_TRUE(pData->IsMarked());
    EXPECT_TRUE(pData->GetEnd()->IsMarked());
    pData->SetMarked(false);
    EXPECT_FALSE(pData->GetStart()->IsMarked());

    // The voices wanted are 1 and 3. Voice 2 is not among them, so neither the data nor the end
    // may set the mark; after the change to 3, asking the end marks the data.
    const int voices[] = { 1, 3 };
    pData->m_nVoice = 2;
    pData->MarkIfVoice(voices, 2);
    pData->GetStartEnd()->MarkIfVoice(voices, 2);
    EXPECT_FALSE(pData->IsMarked());
    pData->m_nVoice = 3;
    pData->GetStartEnd()->MarkIfVoice(voices, 2);
    EXPECT_TRUE(pData->IsMarked());
    pData->SetMarked(false);
    // Without a voice the spanner belongs to every voice.
    pData->m_nVoice = -1;
    pData->MarkIfVoice(voices, 2);
    EXPECT_TRUE(pData->IsMarked());
}

TEST(LongChunkStaffTest, StaffAndSpannerKeepEachOtherInStep)
{
    CLongChunkFixture f;
    CStaff* pUpper = f.Staff(0, 0);
    CStaff* pLower = f.Staff(0, 1);
    CTestSpannerData* pData = f.Add(0, 1, 100, 2, 200);
    EXPECT_EQ(pUpper->FindLongChunkData(pData->GetObjectId()), pData);
    // A part searches its own staves only: part 0 finds the id, part 1 does not. Id 0 never
    // matches, as it stands for no object.
    EXPECT_EQ(f.context.Score().GetPart(0)->FindLongChunkData(pData->GetObjectId()), pData);
    EXPECT_EQ(f.context.Score().GetPart(1)->FindLongChunkData(pData->GetObjectId()), nullptr);
    EXPECT_EQ(pUpper->FindLongChunkData(0), nullptr);

    // From the staff's side: the spanner re-homes itself and is listed once.
    EXPECT_TRUE(pLower->AddSpanner(pData));
    // Adding the spanner again also reports success but must not list it twice.
    EXPECT_TRUE(pLower->AddSpanner(pData));
    EXPECT_EQ(pData->GetStaff(), pLower);
    EXPECT_EQ(pLower->GetSpanners().size(), 1u);
    EXPECT_TRUE(pUpper->GetSpanners().empty());
    // From the spanner's side.
    EXPECT_FALSE(pData->SetStaff(pUpper));
    EXPECT_TRUE(pData->SetStaff(pUpper));
    EXPECT_EQ(pUpper->GetSpanners().size(), 1u);
    EXPECT_TRUE(pLower->GetSpanners().empty());
}

TEST(LongChunkStaffTest, MarkedOnlyWritesTheMarkedSpanners)
{
    CLongChunkFixture f;
    CTestSpannerData* pFirst = f.Add(0, 1, 100, 2, 200);
    f.Add(0, 4, 100, 5, 200);
    pFirst->SetMarked(true);
    CZAVWriter all;
    f.Staff(0, 0)->Write(all, false);
    CZAVWriter marked;
    // With the second argument true, Write leaves out unmarked spanners. Of the two on this staff
    // only the one over bars 1 and 2 is marked, so the count drops from 2 to 1.
    f.Staff(0, 0)->Write(marked, true);
    EXPECT_EQ(LongChunkCount(WrittenBytes(all), kTestSpannerTag), 2);
    EXPECT_EQ(LongChunkCount(WrittenBytes(marked), kTestSpannerTag), 1);
}

TEST(LongChunkLifecycleTest, EndsSegmentsAndDataForgetEachOtherWhenOneGoes)
{
    CLongChunkFixture f;
    CTestSpannerData* pData = f.Add(0, 1, 100, 3, 200);
    // Detaching an end forgets it on both sides; it stays in its measure and attaches again.
    CLongChunkEnd* pDetached = pData->GetStartEnd();
    pData->DetachEnd(pDetached);
    EXPECT_EQ(pData->GetStart(), nullptr);
    EXPECT_EQ(pDetached->GetPartner(), nullptr);
    ASSERT_TRUE(pData->AttachEnd(pDetached));
    EXPECT_EQ(pData->GetStart(), pDetached);
    EXPECT_EQ(pDetached->GetPartner(), pData);

    CLongChunkEnd* pEnd = pData->GetEndEnd();
    CMeasure* pEndMeasure = pEnd->GetMeasure();
    pEnd->DeleteDirect();
    EXPECT_EQ(pData->GetEnd(), nullptr);
    EXPECT_FALSE(pData->IsComplete());
    // The chunk left in bar 3 is the spanner's segment: deleting an end does not remove the
    // segments. Destroy takes it later, and the same measure is then expected to be empty.
    EXPECT_EQ(pEndMeasure->GetChunks().size(), 1u);

    CLongChunkEnd* pStart = pData->GetStartEnd();
    CMeasure* pStartMeasure = pStart->GetMeasure();
    // The chunk and segment counts have to be read before Destroy, which removes the segments and
    // the data. The start's measure then loses exactly one chunk, its segment.
    const std::size_t nChunks = pStartMeasure->GetChunks().size();
    CScoreObjectList removed;
    const std::size_t nSegments = pData->Segments().size();
    pData->Destroy(&removed);
    // The segments and the data; the start stays in its measure without partner.
    EXPECT_EQ(removed.size(), nSegments + 1);
    EXPECT_EQ(pStart->GetPartner(), nullptr);
    EXPECT_EQ(pStartMeasure->GetChunks().size(), nChunks - 1);
    EXPECT_TRUE(f.Staff(0, 0)->GetSpanners().empty());
    EXPECT_EQ(pEndMeasure->GetChunks().size(), 0u);
}

// One spanner crosses three bars and the other lies within a single bar, so removal has to cope
// with both. The final save walks the remaining score, which must hold no reference to the removed
// staff.
TEST(LongChunkLifecycleTest, AStaffRemovedWithItsMeasuresTakesItsSpannersAlong)
{
    CLongChunkFixture f;
    f.Add(1, 1, 100, 3, 200);
    f.Add(1, 5, 100, 5, 200);
    CSystemManager& manager = f.context.Manager(0);
    manager.RemoveStaff(manager.GetStaff(1));
    EXPECT_EQ(manager.GetStaffCount(), 1);
    // The other staff is untouched and the score still saves.
    EXPECT_TRUE(f.Staff(0, 0)->GetSpanners().empty());
    EXPECT_FALSE(f.context.Save().empty());
}

TEST(LongChunkLifecycleTest, DeletingASegmentOrAnEndForwardsToTheData)
{
    CLongChunkFixture f;
    CTestSpannerData* pData = f.Add(0, 1, 100, 2, 200);
    EXPECT_EQ(pData->Segments().front()->GetId(), pData->GetObjectId());
    EXPECT_EQ(pData->GetStartEnd()->GetVoice(), -1);
    pData->m_nVoice = 2;
    // An end has no voice of its own but reports that of its data, which is -1 until one is set.
    EXPECT_EQ(pData->GetStartEnd()->GetVoice(), 2);
    // Deleting any segment deletes the whole spanner, so the staff's list is empty afterwards and
    // pData must not be used again.
    EXPECT_TRUE(pData->Segments().back()->Delete(nullptr));
    EXPECT_TRUE(f.Staff(0, 0)->GetSpanners().empty());
    // Without a partner there is nothing to forward to: Delete reports false and the voice falls
    // back to -1.
    CLongChunkEnd lone(kTestSpannerStartTag, 999);
    EXPECT_FALSE(lone.Delete(nullptr));
    EXPECT_EQ(lone.GetVoice(), -1);
}

TEST(LongChunkMoveTest, MovingAnEndKeepsTheOrderAndCrossesIntoNeighbouringMeasures)
{
    struct Case
    {
        const char* what;
        bool bMoveStart;
        int nStartBar, nStartPos, nEndBar, nEndPos;
        // The target is measured from the start of the measure the end stands in before the move,
        // so it may be negative or exceed one bar.
        int nTarget;
        bool bHideBar2;
        int nWantBar, nWantPos;
    };
    // The laid-out line holds bars 2 to 5.
    const Case cases[] = {
        { "start beyond the end stops before it", true, 3, 1000, 3, 5000, 9000, false, 3, 4999 },
        { "end before the start stops after it", false, 3, 1000, 3, 5000, 500, false, 3, 1001 },
        { "start past the left edge of the second measure", true, 3, 1000, 4, 5000, -1000, false, 2, 31768 },
        { "start past the left edge of the line's first measure", true, 2, 1000, 4, 5000, -1000, false, 2,
            -1000 },
        { "into a hidden measure shows it", true, 3, 1000, 4, 5000, -1000, true, 2, 31768 },
        { "end past the right edge", false, 2, 1000, 3, 5000, 40000, false, 4, 7232 },
        { "end past the right edge of the line's last measure", false, 2, 1000, 5, 5000, 40000, false, 5,
            40000 },
        { "far left wraps no further than the start", true, 3, 1000, 4, 5000, -70000, false, 2, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLongChunkFixture f;
        CTestSpannerData* pData = f.Add(0, c.nStartBar, c.nStartPos, c.nEndBar, c.nEndPos);
        if (c.bHideBar2)
            f.Measure(0, 2)->SetVisible(false);
        // Taken after bar 2 has been hidden, so undoing must also hide it again, not only move the
        // end back.
        const std::vector<BYTE> before = f.context.Save();
        CLongChunkEnd* pMoved = c.bMoveStart ? pData->GetStartEnd() : pData->GetEndEnd();
        // The group joins the move and the showing of a hidden measure into one step, which is why
        // a single Undo has to restore everything.
        f.context.transaction.BeginGroup(44040);
        pMoved->MoveToPosition(f.Line(2, 5).get(), c.nTarget, &f.context.transaction);
        f.context.transaction.EndGroup();
        EXPECT_EQ(pMoved->GetMeasure(), f.Measure(0, c.nWantBar));
        EXPECT_EQ(pMoved->GetPosition(), c.nWantPos);
        EXPECT_TRUE(f.Measure(0, 2)->IsVisible());
        // The same object moved: it is still the spanner's end.
        EXPECT_EQ(c.bMoveStart ? pData->GetStart() : pData->GetEnd(), pMoved);
        ASSERT_TRUE(f.context.stack.Undo());
        EXPECT_TRUE(f.context.Save() == before);
    }
}

TEST(LongChunkMoveTest, DraggingAnEndTakesTheXOnTheLineAndRebuildsTheSegments)
{
    CLongChunkFixture f;
    CTestSpannerData* pData = f.Add(0, 2, 1000, 3, 5000);
    // The laid-out staff does not begin at the page's left edge: x is taken from its own.
    const std::unique_ptr<CZAVStaff> pLine = f.Line(2, 5, 7000);
    CMeasure* pBar4 = f.Measure(0, 4);
    const int nWidth = pBar4->GetContentWidth();
    ASSERT_GT(nWidth, 0);
    const int nQuarter = nWidth / 4;
    // x is the sum of the two bars before bar 4, the start of its content and a quarter of the
    // content width. The line's left edge of 7000 is left out because DragTo expects x relative to
    // the line.
    const int x
        = f.Measure(0, 2)->GetWidth() + f.Measure(0, 3)->GetWidth() + pBar4->GetContentStart() + nQuarter;
    CLongChunkEnd* pEnd = pData->GetEndEnd();

    // The end is in bar 3: x in bar 4 lies beyond its measure and moves it there.
    pEnd->DragTo(x, pLine.get(), nullptr);
    EXPECT_EQ(pEnd->GetMeasure(), pBar4);
    // Position is the share of the content width scaled to 32768 and truncated. With a width of
    // 1001 the quarter is 250, giving 8183 and not 8192, so the expectation repeats the same
    // rounding.
    EXPECT_EQ(pEnd->GetPosition(), int(double(nQuarter) / nWidth * 32768.0));
    // The spanner reached from bar 2 to bar 3 and had two segments; with the end in bar 4 it needs
    // a third.
    ASSERT_EQ(pData->Segments().size(), 3u);
    EXPECT_EQ(pData->Segments().back()->GetMeasure(), pBar4);

    // A line that does not hold the end's measure changes nothing.
    const std::vector<BYTE> before = f.context.Save();
    // The end is in bar 4 by now, which a line of bars 0 and 1 does not hold. A null line is
    // ignored in the same way.
    pEnd->DragTo(0, f.Line(0, 1).get(), nullptr);
    EXPECT_TRUE(f.context.Save() == before);
    pEnd->DragTo(0, nullptr, nullptr);
    EXPECT_TRUE(f.context.Save() == before);
}

TEST(LongChunkLayoutTest, FirstAndLastSegmentsRegisterTheHandlesWithTheirExtensions)
{
    struct Case
    {
        const char* what;
        int nFirstBar, nLastBar;
        int nSegment;
        // The handles expected, in the order Layout registers them: start before end when one
        // segment carries both.
        std::vector<int> categories;
    };
    const Case cases[] = {
        { "one segment holds both handles", 2, 2, 0,
            { CLongChunk::CATEGORY_START, CLongChunk::CATEGORY_END } },
        { "the first of three", 2, 4, 0, { CLongChunk::CATEGORY_START } },
        { "the middle of three", 2, 4, 1, {} },
        { "the last of three", 2, 4, 2, { CLongChunk::CATEGORY_END } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLongChunkFixture f;
        CTestSpannerData* pData = f.Add(0, c.nFirstBar, 100, c.nLastBar, 30000);
        pData->m_nBasePitch = 0x8800400;
        CTestSpannerSegment* pSegment = pData->Segments()[std::size_t(c.nSegment)];
        CDrawnObject* pDrawn = f.drawnPool.Get(f.drawnPool.Allocate());
        // The drawn object runs from x 500 to x 2500, the positions at which the start and end
        // handles are expected.
        pDrawn->Set(pSegment, 500, 10, 2500, 20, 500);
        pDrawn->SetStaffSpacing(100);
        // The list already holds one index, so Layout has to append to it; the new entries
        // therefore begin at indices[1].
        std::vector<int> indices { 77 };
        pSegment->Layout(f.placementPool, indices, pDrawn);
        ASSERT_EQ(indices.size(), c.categories.size() + 1);
        for (std::size_t i = 0; i < c.categories.size(); ++i) {
            const CChunkAnchor* pEntry = f.placementPool.Get(indices[i + 1]);
            const bool bStart = c.categories[i] == CLongChunk::CATEGORY_START;
            EXPECT_EQ(pEntry->GetHandleId(), c.categories[i]);
            EXPECT_EQ(pEntry->GetKind(), CLongChunk::PLACEMENT_KIND);
            // The handle's y is the spanner's base pitch, not the drawn object's 10 or 20.
            EXPECT_EQ(pEntry->GetY(), 0x8800400);
            EXPECT_EQ(pEntry->GetX(), bStart ? 500 : 2500);
            // With a staff spacing of 100, the test spanner extends two spacings at its start and
            // three at its end, giving 200 and 300.
            EXPECT_EQ(pEntry->GetExtension(), bStart ? 200 : 300);
            EXPECT_EQ(pEntry->GetDragFlags(), unsigned(CLongChunk::PLACEMENT_FLAG));
            EXPECT_EQ(pEntry->GetChunk(), pSegment);
        }
    }
}

TEST(LongChunkLayoutTest, LengthsAroundASegmentCountTheExtensionsOnlyAwayFromTheEnds)
{
    CLongChunkFixture f;
    CTestSpannerData* pData = f.Add(0, 2, 100, 4, 30000);
    ASSERT_EQ(pData->Segments().size(), 3u);
    CTestSpannerSegment* pFirst = pData->Segments()[0];
    CTestSpannerSegment* pMiddle = pData->Segments()[1];
    CTestSpannerSegment* pLast = pData->Segments()[2];
    // For a spacing of 10 the extensions are 20 at the start and 30 at the end. Only the segment
    // that holds the respective end has one; the middle segment returns 0 for both.
    EXPECT_EQ(pFirst->GetStartExtension(10), 20);
    EXPECT_EQ(pMiddle->GetStartExtension(10), 0);
    EXPECT_EQ(pLast->GetEndExtension(10), 30);
    EXPECT_EQ(pMiddle->GetEndExtension(10), 0);
    EXPECT_EQ(pFirst->GetLengthBefore(10), 0);
    // Seen from the middle, the start extension is subtracted from the length before it and the
    // end extension is added to the length after it. The outer segments have nothing beyond them,
    // so their lengths there are 0 without any extension.
    EXPECT_EQ(pMiddle->GetLengthBefore(10), pMiddle->GetRawLengthBefore() - 20);
    EXPECT_EQ(pMiddle->GetLengthAfter(10), pMiddle->GetRawLengthAfter() + 30);
    EXPECT_EQ(pLast->GetLengthAfter(10), 0);
    // The raw length before a segment is the drawn width of the segments preceding it, here just
    // the first.
    EXPECT_EQ(pMiddle->GetRawLengthBefore(), pFirst->GetToX() - pFirst->GetFromX());
    EXPECT_EQ(pMiddle->GetScore(), &f.context.Score());
}

TEST(LongChunkLayoutTest, DraggingASegmentMovesThePitchAndTheChosenEnd)
{
    CLongChunkFixture f;
    CTestSpannerData* pData = f.Add(0, 2, 1000, 3, 5000);
    const std::unique_ptr<CZAVStaff> pLine = f.Line(2, 5);
    TDragInfo drag;
    drag.pStaff = pLine.get();
    // Both end bits are set on purpose: DRAG_END takes precedence and the start has to stay at
    // 1000.
    drag.nKind = CLongChunk::DRAG_BASE_PITCH | CLongChunk::DRAG_END | CLongChunk::DRAG_START;
    drag.nXOffset = 100;
    CMeasure* pBar2 = f.Measure(0, 2);
    // The extra 100 matches nXOffset, so the drag aims at the middle of bar 2, about 16384, which
    // is well after the start.
    const int x = pBar2->GetContentStart() + pBar2->GetContentWidth() / 2 + 100;
    f.context.transaction.BeginGroup(44040);
    pData->Segments().front()->OnDrag(drag, x, 1234, &f.context.transaction);
    f.context.transaction.EndGroup();
    // The y passed to OnDrag becomes the base pitch unchanged, while in the same call x moves the
    // end from bar 3 back into bar 2.
    EXPECT_EQ(pData->GetBasePitch(), 1234);
    // The end is dragged, not the start; it stays after the start.
    EXPECT_EQ(pData->GetStart()->GetPosition(), 1000);
    EXPECT_EQ(pData->GetEnd()->GetMeasure(), pBar2);
    EXPECT_GT(pData->GetEnd()->GetPosition(), 1000);
}

} // namespace
} // namespace qm::test
