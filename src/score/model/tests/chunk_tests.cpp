// The chunk base classes: the chunk record frame and bodies, attach and detach, positions, times,
// drags, alignment, the layout records and drawing, and the edit transaction they run through.
#include "editing/edittransaction.h"
#include "framework/gdi/dc.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/chunkanchor.h"
#include "layout/draginfo.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "layout/zavstaff.h"
#include "score/model/chunktagorder.h"
#include "score/model/measure.h"
#include "score/model/scoreobjectcast.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/tests/measureeditfixtures.h"
#include "score/model/tests/scoretestdoubles.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/timesignaturechunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include <QImage>
#include <QLoggingCategory>
#include <QPainter>

namespace qm {
namespace {

using test::CByteBuilder;
using test::CPlainMeasureChunk;
using test::CPlainPosChunk;
using test::CPlainSymbol;
using test::CTestDuration;

const DWORD kText = MakeZAVTag("text");

std::unique_ptr<CZAVReader> ReaderOver(const std::vector<BYTE>& bytes, WORD nVersion)
{
    auto pReader = std::make_unique<CZAVReader>("", nullptr);
    pReader->LoadFromBytes(bytes.data(), int(bytes.size()));
    pReader->SetVersion(nVersion);
    return pReader;
}

TEST(ChunkRecordTest, ClefRecordOfAStaffTemplateByteForByte)
{
    CMeasure measure(15);
    auto* pClef = new CClefChunk(17);
    measure.AddChunk(pClef);
    CZAVWriter writer;
    pClef->Write(writer, false);
    const std::vector<BYTE> expected { 'c', 'l', 'e', 'f', 0x00, 0x15, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00,
        0x00, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00 };
    EXPECT_EQ(test::WrittenBytes(writer), expected);

    // The body read back (after the frame), at the current version and before the tuning existed.
    const std::vector<BYTE> body(expected.begin() + 10, expected.end());
    const auto pReader = ReaderOver(body, 586);
    CZAVReader& reader = *pReader;
    CClefChunk read(17, 5);
    read.Read(reader);
    EXPECT_EQ(reader.GetRemaining(), 0);
    EXPECT_EQ(read.GetKind(), 1);
    EXPECT_EQ(read.GetMeasureId(), 15u);
    EXPECT_EQ(read.GetPosition(), 0);

    CByteBuilder old;
    old.U32(15).U32(0).U8(11).U8(2);
    const auto pOldReader = ReaderOver(old.bytes, 584);
    CZAVReader& oldReader = *pOldReader;
    CClefChunk tablature(18);
    tablature.Read(oldReader);
    EXPECT_EQ(oldReader.GetRemaining(), 0);
    EXPECT_EQ(tablature.GetKind(), CClefChunk::KIND_TABLATURE);
    EXPECT_TRUE(tablature.IsHidden());
    EXPECT_TRUE(tablature.GetStringPitches().empty());
}

struct TSimplePosCase
{
    WORD nVersion;
    DWORD storedPitch;
    bool bHiddenByte;
    DWORD expectedPitch;
};

void PrintTo(const TSimplePosCase& c, std::ostream* pStream)
{
    *pStream << "version " << c.nVersion << " pitch " << std::hex << c.storedPitch;
}

class SimplePosRecordTest : public ::testing::TestWithParam<TSimplePosCase>
{
};

TEST_P(SimplePosRecordTest, PitchAndHiddenByteByVersion)
{
    const TSimplePosCase& c = GetParam();
    CByteBuilder b;
    b.U32(15).U32(1234).U32(c.storedPitch);
    if (c.bHiddenByte)
        b.U8(2);
    b.U8(0xAA); // the next record's first byte
    const auto pReader = ReaderOver(b.bytes, c.nVersion);
    CZAVReader& reader = *pReader;
    CPlainPosChunk chunk(kText, 3);
    chunk.Read(reader);
    EXPECT_EQ(DWORD(chunk.GetPitch()), c.expectedPitch);
    EXPECT_EQ(chunk.IsHidden(), c.bHiddenByte);
    EXPECT_EQ(chunk.GetPosition(), 1234);
    EXPECT_EQ(reader.GetRemaining(), 1);
}

INSTANTIATE_TEST_SUITE_P(Versions, SimplePosRecordTest,
    ::testing::Values(TSimplePosCase { 581, 0x00800400, false, 0x08800400 },
        TSimplePosCase { 582, 0x00800400, true, 0x08800400 },
        TSimplePosCase { 586, 0x20800400, true, 0x20800400 },
        TSimplePosCase { 586, 0x01800400, true, 0x01800400 }));

TEST(ChunkRecordTest, SimpleSymbolWritesItsKindAfterThePositionedBody)
{
    CMeasure measure(15);
    auto* pSymbol = new CPlainSymbol(MakeZAVTag("brth"), 40);
    pSymbol->SetKind(7);
    pSymbol->SetPositionDirect(500);
    pSymbol->SetHidden(true);
    measure.AddChunk(pSymbol);
    CZAVWriter writer;
    pSymbol->Write(writer, false);
    CByteBuilder b;
    b.Frame("brth", 25, 40).U32(15).U32(500).U32(0x08800400).U8(1).U16(7);
    EXPECT_EQ(test::WrittenBytes(writer), b.bytes);

    const std::vector<BYTE> body(b.bytes.begin() + 10, b.bytes.end());
    const auto pReader = ReaderOver(body, 586);
    CZAVReader& reader = *pReader;
    CPlainSymbol read(MakeZAVTag("brth"), 40);
    read.Read(reader);
    read.AfterLoad();
    EXPECT_EQ(read.GetKind(), 7);
    EXPECT_EQ(read.GetWidth(), 8);
    EXPECT_EQ(reader.GetRemaining(), 0);
}

// Three bar columns of width 1000 on one staff, each with one measure.
struct ThreeBars
{
    CStaff staff { 1 };
    CSystem systems[3] = { { 10, 1, 0 }, { 11, 1, 1 }, { 12, 1, 2 } };
    CMeasure* measures[3] = {};

    ThreeBars()
    {
        for (int i = 0; i < 3; ++i) {
            systems[i].SetWidth(1000);
            measures[i] = new CMeasure(DWORD(20 + i));
            measures[i]->Attach(&systems[i], &staff);
        }
    }
};

TEST(MeasureChunkTest, AttachAndDetachKeepBothSidesInStep)
{
    ThreeBars bars;
    auto* pChunk = new CPlainMeasureChunk(kText, 30, 100);
    EXPECT_TRUE(bars.measures[0]->AddChunk(pChunk));
    EXPECT_EQ(pChunk->GetMeasure(), bars.measures[0]);
    EXPECT_FALSE(pChunk->Attach(bars.measures[0]));
    EXPECT_FALSE(pChunk->Detach(bars.measures[1], false, nullptr));
    // Attaching elsewhere takes it out of the first measure.
    EXPECT_TRUE(pChunk->Attach(bars.measures[1]));
    EXPECT_FALSE(bars.measures[0]->HoldsChunk(pChunk));
    EXPECT_TRUE(bars.measures[1]->HoldsChunk(pChunk));
    EXPECT_TRUE(pChunk->IsOwned());
    EXPECT_EQ(pChunk->GetOrderKey(), (std::int64_t(1) << 32) + 100);
    CScoreObjectList removed;
    EXPECT_TRUE(pChunk->Detach(bars.measures[1], false, &removed));
    EXPECT_EQ(removed, CScoreObjectList { pChunk });
    EXPECT_FALSE(pChunk->IsOwned());
    delete pChunk;
}

// A measure keeps its chunks in position order, chunks of one position in the order they came:
// a chunk added to an ordered list goes behind its equals, whatever the list held before.
TEST(MeasureChunkTest, AddedChunksStandInPositionOrderBehindTheirEquals)
{
    struct TCase
    {
        const char* pName;
        std::vector<int> positions;
        std::vector<DWORD> order;
    };
    const TCase cases[] = {
        { "in order", { 0, 100, 200 }, { 1, 2, 3 } },
        { "before all", { 100, 200, 0 }, { 3, 1, 2 } },
        { "behind its equals", { 0, 100, 100, 200, 100 }, { 1, 2, 3, 5, 4 } },
        { "equal to the first", { 50, 60, 50 }, { 1, 3, 2 } },
        { "all equal", { 7, 7, 7 }, { 1, 2, 3 } },
        { "falling", { 300, 200, 100, 0 }, { 4, 3, 2, 1 } },
    };
    for (const TCase& c : cases) {
        CMeasure measure(100);
        for (std::size_t i = 0; i < c.positions.size(); ++i)
            measure.AddChunk(new CPlainMeasureChunk(kText, DWORD(i + 1), c.positions[i]));
        std::vector<DWORD> order;
        for (const CMeasureChunk* pChunk : measure.GetChunks())
            order.push_back(pChunk->GetObjectId());
        EXPECT_EQ(order, c.order) << c.pName;
    }
}

// The linking cast answers as dynamic_cast does for every class and target, also once more
// classes have passed through it than it remembers, and in any order.
TEST(MeasureChunkTest, TheLinkingCastAnswersAsTheLanguageCastDoes)
{
    CScoreObject plain(kText, 1);
    CPlainMeasureChunk chunk(kText, 2, 0);
    CMeasure measure(3);
    CStaff staff(4);
    CSystem system(5, 1, 0);
    CClefChunk clef(6);
    CTimeSignatureChunk timeSignature(7);
    CVerticalEventChunk event(8);
    CTestDuration rest(MakeZAVTag("rest"), 9, 4);
    CBarlineChunk barline(10);
    CScoreObject* objects[]
        = { &plain, &chunk, &measure, &staff, &system, &clef, &timeSignature, &event, &rest, &barline };
    for (int nRound = 0; nRound < 3; ++nRound) {
        for (CScoreObject* pObject : objects) {
            EXPECT_EQ(LinkCast<CMeasureChunk>(pObject), dynamic_cast<CMeasureChunk*>(pObject));
            EXPECT_EQ(LinkCast<CChunk>(pObject), dynamic_cast<CChunk*>(pObject));
            EXPECT_EQ(LinkCast<CMeasure>(pObject), dynamic_cast<CMeasure*>(pObject));
            EXPECT_EQ(LinkCast<CDurationChunk>(pObject), dynamic_cast<CDurationChunk*>(pObject));
            EXPECT_EQ(LinkCast<CVerticalEventChunk>(pObject), dynamic_cast<CVerticalEventChunk*>(pObject));
        }
        std::reverse(std::begin(objects), std::end(objects));
    }
    EXPECT_EQ(LinkCast<CMeasureChunk>(nullptr), nullptr);
}

TEST(MeasureChunkTest, TimeIsInterpolatedBetweenTheVerticalEvents)
{
    CMeasure measure(1);
    auto* pText = new CPlainMeasureChunk(kText, 2, 16384);
    measure.AddChunk(pText);
    EXPECT_EQ(pText->GetTime(), 86016);

    ThreeBars bars;
    auto* pTimeSignature = new CTimeSignatureChunk(5);
    pTimeSignature->SetFraction(3, 4);
    bars.systems[0].SetTimeSignature(pTimeSignature);
    CMeasure& m = *bars.measures[0];
    auto* pEvent = new CVerticalEventChunk(6);
    pEvent->SetPositionDirect(8192);
    m.AddChunk(pEvent);
    auto* pRest = new CTestDuration(MakeZAVTag("rest"), 7, 4);
    pRest->SetVoiceDirect(0);
    ASSERT_TRUE(pRest->AttachToVerticalEvent(pEvent));
    auto* pLate = new CPlainMeasureChunk(kText, 8, 20480);
    auto* pEarly = new CPlainMeasureChunk(kText, 9, 4096);
    auto* pNegative = new CPlainMeasureChunk(kText, 10, -50);
    m.AddChunk(pLate);
    m.AddChunk(pEarly);
    m.AddChunk(pNegative);
    // After the event: from its time 0 at 8192 to the bar's end (3/4) at 32768.
    EXPECT_EQ(pLate->GetTime(), 129024 * (20480 - 8192) / (32768 - 8192));
    // Before it: from 0 at 0 to its time 0: nothing to interpolate.
    EXPECT_EQ(pEarly->GetTime(), 0);
    EXPECT_EQ(pNegative->GetTime(), 0);
}

TEST(MeasureChunkTest, DraggingAPositionedSymbolAcrossMeasuresOfALine)
{
    ThreeBars bars;
    CZAVStaff line(&bars.staff, nullptr, nullptr, nullptr);
    for (CMeasure* pMeasure : bars.measures)
        line.AddMeasure(pMeasure);
    TDragInfo drag;
    drag.nKind = 7;
    drag.pStaff = &line;
    auto* pText = new CPlainPosChunk(kText, 30);
    bars.measures[1]->AddChunk(pText);

    // Left of a middle measure: into the previous one, a measure's width further on.
    pText->OnDrag(drag, -250, 0x08800800, nullptr);
    EXPECT_EQ(pText->GetMeasure(), bars.measures[0]);
    EXPECT_EQ(pText->GetPosition(), 32768 - 8192);
    EXPECT_EQ(pText->GetPitch(), 0x08800800);
    // Left of the first measure of the line: it stays, outside the measure.
    pText->OnDrag(drag, -250, 0x08800800, nullptr);
    EXPECT_EQ(pText->GetMeasure(), bars.measures[0]);
    EXPECT_EQ(pText->GetPosition(), -8192);
    // Right of a measure: into the next one.
    pText->OnDrag(drag, 1250, 0x08800800, nullptr);
    EXPECT_EQ(pText->GetMeasure(), bars.measures[1]);
    EXPECT_EQ(pText->GetPosition(), 8192);

    // A horizontal drag of a measure chunk clamps to the measure.
    auto* pChunk = new CPlainMeasureChunk(kText, 31, 0);
    bars.measures[2]->AddChunk(pChunk);
    TDragInfo horizontal;
    horizontal.nKind = 1;
    pChunk->OnDrag(horizontal, 5000, 0, nullptr);
    EXPECT_EQ(pChunk->GetPosition(), 32768);
    pChunk->OnDrag(horizontal, -5000, 0, nullptr);
    EXPECT_EQ(pChunk->GetPosition(), 0);
    // Kind 8 moves parameter 3 of the line's first measure.
    TDragInfo vertical;
    vertical.nKind = 8;
    vertical.pStaff = &line;
    pChunk->OnDrag(vertical, 0, 0x08801000, nullptr);
    EXPECT_EQ(bars.measures[0]->GetParam(CMeasure::PARAM_3), 0x08801000);
}

// Accepts multiples of 100 only and suggests the next one up.
class CHundredsChunk : public CPlainMeasureChunk
{
public:
    using CPlainMeasureChunk::CPlainMeasureChunk;
    bool ValidatePosition(int nPosition, int* pnAdjusted) const override
    {
        if (nPosition % 100 == 0)
            return true;
        if (pnAdjusted)
            *pnAdjusted = (nPosition / 100 + 1) * 100;
        return false;
    }
};

// Accepts multiples of 30 only and suggests the next one up.
class CThirtiesChunk : public CPlainMeasureChunk
{
public:
    using CPlainMeasureChunk::CPlainMeasureChunk;
    bool ValidatePosition(int nPosition, int* pnAdjusted) const override
    {
        if (nPosition % 30 == 0)
            return true;
        if (pnAdjusted)
            *pnAdjusted = (nPosition / 30 + 1) * 30;
        return false;
    }
};

TEST(MeasureChunkTest, AlignWithNegotiatesAPositionBothAccept)
{
    CMeasure measure(1);
    auto* pHundreds = new CHundredsChunk(kText, 2, 0);
    auto* pThirties = new CThirtiesChunk(kText, 3, 150);
    auto* pFree = new CPlainMeasureChunk(kText, 4, 77);
    measure.AddChunk(pHundreds);
    measure.AddChunk(pThirties);
    measure.AddChunk(pFree);
    // 150 is refused; 200 is offered; the other refuses it and offers 210, refused again.
    EXPECT_FALSE(pHundreds->AlignWith(nullptr, pThirties));
    EXPECT_EQ(pHundreds->GetPosition(), 0);
    EXPECT_EQ(pThirties->GetPosition(), 150);
    // 77 is refused; 100 is offered, which the free chunk accepts: both move there.
    EXPECT_TRUE(pHundreds->AlignWith(nullptr, pFree));
    EXPECT_EQ(pHundreds->GetPosition(), 100);
    EXPECT_EQ(pFree->GetPosition(), 100);
    // Accepted at once: only this chunk moves.
    EXPECT_TRUE(pFree->AlignWith(nullptr, pThirties));
    EXPECT_EQ(pFree->GetPosition(), 150);
    EXPECT_EQ(pThirties->GetPosition(), 150);
    // Where a move ends: the asked position, or the chunk's correction of it.
    EXPECT_EQ(pHundreds->ValidatePos(300), 300);
    EXPECT_EQ(pHundreds->ValidatePos(301), 400);
    EXPECT_EQ(pFree->ValidatePos(301), 301);
}

TEST(MeasureChunkTest, OperationsThroughATransactionActOnlyInsideAGroup)
{
    ThreeBars bars;
    DWORD counter = 41;
    CEditTransaction transaction(nullptr, &counter);
    auto* pChunk = new CPlainMeasureChunk(kText, 30, 100);
    bars.measures[0]->AddChunk(pChunk);
    EXPECT_FALSE(pChunk->ChangeMeasure(&transaction, bars.measures[1]));
    EXPECT_EQ(pChunk->GetMeasure(), bars.measures[0]);
    {
        CEditGroup group(&transaction, 1);
        EXPECT_TRUE(pChunk->MoveTo(&transaction, bars.measures[1], 200));
        EXPECT_TRUE(pChunk->ChangeVisibility(&transaction, true));
        EXPECT_EQ(transaction.GetGroupDepth(), 1);
    }
    EXPECT_EQ(transaction.GetGroupDepth(), 0);
    EXPECT_EQ(pChunk->GetMeasure(), bars.measures[1]);
    EXPECT_EQ(pChunk->GetPosition(), 200);
    EXPECT_TRUE(pChunk->IsHidden());
    // An unbalanced close does not drive the depth below zero.
    transaction.EndGroup();
    transaction.BeginGroup(2);
    EXPECT_EQ(transaction.GetGroupDepth(), 1);
    transaction.EndGroup();
    EXPECT_EQ(transaction.NewObjectId(), 42u);
    EXPECT_EQ(counter, 42u);
    // Not recording: deleting takes the chunk out and destroys it at once.
    EXPECT_TRUE(pChunk->Delete(&transaction));
    EXPECT_TRUE(bars.measures[1]->GetChunks().empty());
}

TEST(MeasureChunkTest, SimpleSymbolsAreInsertedByTagThroughTheRegistry)
{
    CScoreObjectRegistry::CScopedOverride breath(
        MakeZAVTag("brth"), &CPlainSymbol::Make, SCORE_ROLE_SIMPLE_SYMBOL);
    CScoreObjectRegistry::CScopedOverride text(kText, &CPlainPosChunk::Make, SCORE_ROLE_RECORD);
    CMeasure measure(1);
    DWORD counter = 0;
    CEditTransaction transaction(nullptr, &counter);
    CSimpleMeasureChunk* pSymbol
        = transaction.InsertSimpleMeasureChunk(&measure, MakeZAVTag("brth"), 3, 1000);
    ASSERT_NE(pSymbol, nullptr);
    EXPECT_EQ(pSymbol->GetObjectId(), 1u);
    EXPECT_EQ(pSymbol->GetKind(), 3);
    EXPECT_EQ(pSymbol->GetWidth(), 4);
    EXPECT_EQ(pSymbol->GetPosition(), 1000);
    EXPECT_EQ(pSymbol->GetMeasure(), &measure);
    // A tag without the simple-symbol role makes nothing (and still takes an id).
    EXPECT_EQ(transaction.InsertSimpleMeasureChunk(&measure, kText, 0, 0), nullptr);
    EXPECT_EQ(measure.GetChunks().size(), 1u);

    // The drawn object spans half a unit left to width units right, a step below to a step above.
    CDrawnObjectPool pool;
    std::vector<int> indices;
    pSymbol->BuildDrawnObject(pool, 0, 10, indices, 0);
    ASSERT_EQ(indices.size(), 1u);
    const CDrawnObject* pObject = pool.Get(indices[0]);
    EXPECT_EQ(pObject->GetLeft(), -5);
    EXPECT_EQ(pObject->GetRight(), 40);
    EXPECT_EQ(pObject->GetTop(), 0x08800400 - 256);
    EXPECT_EQ(pObject->GetBottom(), 0x08800400 + 256);
    EXPECT_EQ(pSymbol->GetDrawObject(), pObject);
    EXPECT_TRUE(pSymbol->Delete(nullptr));
    EXPECT_TRUE(measure.GetChunks().empty());
    // The symbol gave its drawn object back to the pool.
    EXPECT_EQ(pool.GetFreeCount(), CDrawnObjectPool::GROWTH);
}

// Records the flags each drawn object draws with.
class CFlagRecordingChunk : public CPlainMeasureChunk
{
public:
    using CPlainMeasureChunk::CPlainMeasureChunk;
    void Draw(CScorePainter& painter, CDrawnObject* pDrawnObject, int nFlags, int) override
    {
        drawn.emplace_back(pDrawnObject->GetIndex(), nFlags);
        EXPECT_EQ(painter.GetStaff(), pDrawnObject->GetStaff());
    }
    std::vector<std::pair<int, int>> drawn;
};

TEST(ChunkLayoutTest, AnIndexListKeepsItsOrderInPlaceAndOnTheHeap)
{
    struct Case
    {
        const char* what;
        std::vector<int> added;
        int nRemoved;
        bool bFound;
        std::vector<int> kept;
    };
    const Case cases[] = {
        { "empty", {}, 3, false, {} },
        { "in place", { 4, 3 }, 3, true, { 4 } },
        { "in place, not listed", { 4, 3 }, 5, false, { 4, 3 } },
        { "grown to the heap, every occurrence", { 3, 1, 3, 2, 3, 5 }, 3, true, { 1, 2, 5 } },
        { "grown to the heap, all of it", { 7, 7, 7 }, 7, true, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CLayoutIndexList list;
        for (int nIndex : c.added)
            list.push_back(nIndex);
        EXPECT_EQ(list, c.added);
        const CLayoutIndexList copy = list;
        EXPECT_EQ(list.RemoveAll(c.nRemoved), c.bFound);
        EXPECT_EQ(list, c.kept);
        // A copy is independent; a move leaves the source empty and usable.
        EXPECT_EQ(copy, c.added);
        CLayoutIndexList moved = std::move(list);
        EXPECT_EQ(moved, c.kept);
        EXPECT_TRUE(list.empty());
        list.push_back(9);
        EXPECT_EQ(list, std::vector<int> { 9 });
        moved = copy;
        EXPECT_EQ(moved, c.added);
        moved.clear();
        moved.push_back(8);
        EXPECT_EQ(moved, std::vector<int> { 8 });
        list = std::move(moved);
        EXPECT_EQ(list, std::vector<int> { 8 });
    }
}

TEST(ChunkLayoutTest, DrawnObjectsDrawOnTheirStaffAndGoBackToThePool)
{
    // Staves without measures or pools: released records only leave their lists.
    CZAVStaff staffA(nullptr, nullptr, nullptr, nullptr);
    CZAVStaff staffB(nullptr, nullptr, nullptr, nullptr);
    CZAVStaff previous(nullptr, nullptr, nullptr, nullptr);
    CZAVStaff* pStaffA = &staffA;
    CZAVStaff* pStaffB = &staffB;
    CZAVStaff* pPrevious = &previous;
    CDrawnObjectPool pool;
    CChunkAnchorPool placements;
    {
        CFlagRecordingChunk chunk(kText, 1);
        const int nFirst = pool.Allocate();
        const int nSecond = pool.Allocate();
        pool.Get(nFirst)->Set(&chunk, 10, 20, 0, 0, 5);
        pool.Get(nFirst)->SetStaff(pStaffA);
        pool.Get(nSecond)->Set(&chunk, 0, 0, 1, 1, 0);
        pool.Get(nSecond)->SetStaff(pStaffB);
        EXPECT_EQ(pool.Get(nFirst)->GetLeft(), 0);
        EXPECT_EQ(pool.Get(nFirst)->GetBottom(), 20);
        chunk.Select();

        test::CRecordingPainter painter;
        painter.SetStaff(pPrevious);
        painter.calls.clear();
        chunk.DrawAll(painter, pStaffB, 2, 1);
        EXPECT_EQ(painter.calls, (std::vector<CZAVStaff*> { pStaffA, pStaffB, pPrevious }));
        EXPECT_EQ(
            chunk.drawn, (std::vector<std::pair<int, int>> { { nFirst, 2 | 1 }, { nSecond, 2 | 1 | 8 } }));
        chunk.drawn.clear();
        chunk.DrawOnStaff(pStaffA, painter, nullptr, 0, 1);
        EXPECT_EQ(chunk.drawn, (std::vector<std::pair<int, int>> { { nFirst, 1 | 8 } }));
        EXPECT_EQ(chunk.FindDrawObject(pStaffB), pool.Get(nSecond));

        // The same index listed twice is removed twice over.
        chunk.AddDrawnObject(&pool, nFirst);
        EXPECT_EQ(chunk.GetDrawnObjectIndices(), (std::vector<int> { nFirst, nSecond, nFirst }));
        chunk.RemoveDrawnObject(nFirst, false);
        EXPECT_EQ(chunk.GetDrawnObjectIndices(), (std::vector<int> { nSecond }));
        EXPECT_EQ(pool.Get(nFirst)->GetChunk(), nullptr);

        const int nPlacement = RegisterChunkDrawing(placements, pStaffA, 5, 0x800400, 3, &chunk, 7);
        EXPECT_EQ(chunk.GetPlacementIndices(), (std::vector<int> { nPlacement }));
        EXPECT_EQ(pool.GetFreeCount(), CDrawnObjectPool::GROWTH - 2);
    }
    // The chunk's end released its drawn object and placement; the record it had dropped stays
    // allocated until its owner frees it.
    EXPECT_EQ(pool.GetFreeCount(), CDrawnObjectPool::GROWTH - 1);
    EXPECT_EQ(placements.GetFreeCount(), CChunkAnchorPool::GROWTH);
}

// Counts the colours pushed around symbols.
class CColourCountingPainter : public CScorePainter
{
public:
    void PushObjectColor(int nFlags, int nVoice, unsigned colour) override
    {
        ++nPushes;
        CScorePainter::PushObjectColor(nFlags, nVoice, colour);
    }
    int nPushes = 0;
};

// A chunk of any kind without its drawn-object record draws nothing and pushes no colour.
TEST(ChunkLayoutTest, NoChunkDrawsWithoutItsDrawnObject)
{
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QImage blank = image.copy();
    QPainter qpainter(&image);
    int nChunks = 0;
    {
        CLentPainterDC dc(&qpainter);
        CColourCountingPainter painter;
        painter.ResetLayout(4);
        painter.AddPageToLayoutCache(nullptr, 77724, 100584, 0, 0, 0, 0, 0, 0, false);
        painter.AddStaffToLayoutCache(
            0, nullptr, 0, 100, 20, 60, 1, false, false, true, true, false, {}, 0x8008, 0x8000);
        painter.SetStaff(nullptr);
        painter.BeginPaint(&dc, false, false);
        int nCount = 0;
        const TChunkTagOrder* pTable = GetChunkTagOrderTable(&nCount);
        for (int i = 0; i < nCount; ++i) {
            std::unique_ptr<CScoreObject> pObject = CScoreObjectRegistry::Instance().Create(
                { pTable[i].tag, DWORD(i + 1), 0 }, SCORE_ROLE_RECORD);
            auto* pChunk = dynamic_cast<CChunk*>(pObject.get());
            if (!pChunk)
                continue;
            ++nChunks;
            painter.nPushes = 0;
            pChunk->Draw(painter, nullptr, 0, 0);
            EXPECT_EQ(painter.nPushes, 0) << std::hex << pTable[i].tag;
            EXPECT_EQ(painter.GetPenDepth() + painter.GetBrushDepth() + painter.GetTextColorDepth(), 0)
                << std::hex << pTable[i].tag;
        }
        painter.EndPaint();
    }
    qpainter.end();
    EXPECT_GT(nChunks, 20);
    EXPECT_EQ(image, blank);
}

// A chunk reads its document's properties through its measure; detached, or in a score without a
// document, it has none.
TEST(MeasureChunkTest, ReachesTheDocumentOfItsScore)
{
    test::CMeasureEditFixture f;
    CVerticalEventChunk* pEvent = f.AddEvent(f.Measure(0), 4096);
    EXPECT_EQ(pEvent->GetDocumentProperties(), &f.document);
    f.document.SetPropertyInt(8242, 7);
    EXPECT_EQ(pEvent->GetDocumentProperties()->GetPropertyInt(8242), 7);
    f.pScore->SetOwner(nullptr);
    EXPECT_EQ(pEvent->GetDocumentProperties(), nullptr);
    f.pScore->SetOwner(&f.document);
    CVerticalEventChunk loose(NextObjectId(*f.pScore->GetIdCounter()));
    EXPECT_EQ(loose.GetDocumentProperties(), nullptr);
}

} // namespace
} // namespace qm
