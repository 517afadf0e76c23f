// The vertical event: voice slots linked from its record, marked-only writing, tool acceptance,
// position rules and its drawn object.
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/chunkanchor.h"
#include "layout/drawnobject.h"
#include "score/model/measure.h"
#include "score/model/staff.h"
#include "score/model/tests/scoretestdoubles.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/stemchunk.h"
#include "scorefile/chunklistreader.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <array>
#include <memory>
#include <ostream>
#include <vector>

namespace qm {
namespace {

using test::CByteBuilder;

// Exercises the vertical event by building small scores in memory and asking the event for its
// answers. Hand-made record bytes go through reading, id mapping and linking, and a written event
// is read back record by record. Tables of cases drive the checks on linking, tools and positions,
// while the remaining tests cover the drawn object, its placements, walking along a staff and
// visitors. Ownership matters throughout: a chunk created with new passes to the event or measure
// that takes it in, so tests delete just what was never linked.
class VerticalEventTest : public ::testing::Test
{
protected:
    // Filter rules apply to the whole process, so TearDown clears them again; otherwise later
    // tests would run with this logging still off.
    void SetUp() override { QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false")); }
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }
};

// --- Linking voice slots from the record ------------------------------------------------------

struct TVertLinkCase
{
    const char* pszName;
    std::array<DWORD, 4> voiceIds;
    bool bRest;
    std::array<bool, 4> holds; // which slots end up holding chunk 50
};

// GoogleTest finds this overload by argument type and prints the case's name in failures instead
// of its raw bytes.
void PrintTo(const TVertLinkCase& c, std::ostream* pStream)
{
    *pStream << c.pszName;
}

// The parameter interface is mixed in separately so that the test keeps the logging setup of
// VerticalEventTest.
class VertLinkTest : public VerticalEventTest, public ::testing::WithParamInterface<TVertLinkCase>
{
};

TEST_P(VertLinkTest, VoiceIdsLinkTheirChunks)
{
    const TVertLinkCase& c = GetParam();
    CByteBuilder vert;
    // These 9 bytes precede the four voice ids; the marked-only test below skips the same 9 when
    // it reads a record back.
    vert.U32(0).U32(100).U8(0);
    for (DWORD id : c.voiceIds)
        vert.U32(id);
    vert.U32(0).U8(0);
    CByteBuilder chunk;
    // Both kinds of chunk share these 15 bytes. The rest then adds 4 and the stem 24, giving
    // bodies of 19 and 39 bytes.
    chunk.U32(20).U8(0xFF).U8(0xFF).U16(4).U8(0).U8(0).U8(0).U8(0).U8(0).U16(0xFFFF);
    if (c.bRest) {
        chunk.U32(0x88004);
    } else {
        for (int i = 0; i < 15; ++i)
            chunk.U8(0);
        chunk.U32(1792).U8(1).U16(0).U16(0);
    }
    CByteBuilder all;
    // The frame length counts its own 10 bytes: the vert body is 9 + 16 + 5 = 30 bytes, so 40 is
    // stored.
    all.Frame("vert", int(10 + vert.bytes.size()), 20);
    all.bytes.insert(all.bytes.end(), vert.bytes.begin(), vert.bytes.end());
    if (c.bRest)
        all.Frame("rest", int(10 + chunk.bytes.size()), 50);
    else
        all.Frame("stem", int(10 + chunk.bytes.size()), 50);
    all.bytes.insert(all.bytes.end(), chunk.bytes.begin(), chunk.bytes.end());

    CZAVReader reader(CString(), nullptr);
    reader.LoadFromBytes(all.bytes.data(), int(all.bytes.size()));
    // The bytes carry no version of their own, so it must be set before the objects are read.
    reader.SetVersion(586);
    CScoreObjectList objects;
    ASSERT_TRUE(ReadScoreObjects(objects, reader));
    ASSERT_EQ(objects.size(), 2u);
    CScoreIdMap idMap;
    // Linking looks chunks up by id, so the map has to be complete before LinkScoreObjects runs.
    BuildIdMap(objects, idMap);
    LinkScoreObjects(objects, idMap);
    // From here the event is deleted with the pointer, and a chunk held in one of its slots goes
    // with it.
    std::unique_ptr<CVerticalEventChunk> pEvent(dynamic_cast<CVerticalEventChunk*>(objects[0]));
    ASSERT_NE(pEvent, nullptr);
    // Taken from the expected slots, this decides who deletes the second object at the end.
    const bool bLinked = std::find(c.holds.begin(), c.holds.end(), true) != c.holds.end();
    // Comparing two truth values also catches a chunk in a slot that should not hold it, such as
    // slot 1 when the id is named twice.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pEvent->GetVoice(i) == objects[1], c.holds[std::size_t(i)]) << "slot " << i;
    EXPECT_EQ(pEvent->GetArpeggio(), nullptr);
    // An unlinked chunk has no owner, while deleting a linked one here would free it twice.
    if (!bLinked)
        delete objects[1];
}

const TVertLinkCase kVertLinkCases[] = {
    { "StemInSlotZero", { 50, 0, 0, 0 }, false, { true, false, false, false } },
    { "RestInSlotZero", { 50, 0, 0, 0 }, true, { true, false, false, false } },
    { "StemInSlotTwo", { 0, 0, 50, 0 }, false, { false, false, true, false } },
    // A chunk named twice is held once, so it is not deleted twice.
    { "ChunkNamedTwiceTakesTheFirstSlot", { 50, 50, 0, 0 }, false, { true, false, false, false } },
};

// The case names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Vert, VertLinkTest, ::testing::ValuesIn(kVertLinkCases),
    [](const ::testing::TestParamInfo<TVertLinkCase>& info) { return std::string(info.param.pszName); });

TEST_F(VerticalEventTest, MarkedOnlyWriteKeepsJustTheMarkedVoice)
{
    CMeasure measure(1);
    auto* pEvent = new CVerticalEventChunk(2);
    measure.AddChunk(pEvent);
    // Attaching fills the slots in order: stem 10 takes slot 0 and stem 11 slot 1.
    for (DWORD id : { 10u, 11u }) {
        auto* pStem = new CStemChunk(id, 4, 0);
        ASSERT_TRUE(pStem->AttachToVerticalEvent(pEvent));
    }
    // Marking the second voice rather than the first shows whether a written voice keeps its slot
    // number.
    pEvent->GetVoice(1)->SetMarked(true);

    CZAVWriter writer;
    pEvent->Write(writer, true);
    CZAVReader reader(writer, nullptr);
    std::vector<std::pair<DWORD, DWORD>> records;
    // Zeroed at the start, so the ids cannot hold stray values if no vert record turns up.
    std::array<DWORD, 4> ids {};
    CZAVRecordFrame frame;
    // A frame that cannot be read also ends the loop; the record list then comes out short and the
    // comparison fails.
    while (reader.GetRemaining() > 0 && reader.ReadRecordFrame(frame)) {
        records.emplace_back(frame.tag, frame.id);
        if (frame.tag == CVerticalEventChunk::TAG) {
            reader.Skip(9);
            for (DWORD& id : ids)
                id = reader.ReadU32();
        }
        // The vert branch stops after the four ids, so the rest of that record must be passed over
        // before the next frame is read.
        reader.SkipToRecordEnd(frame);
    }
    // The unmarked voice leaves a zero in its slot instead of letting stem 11 move up to slot 0,
    // and its own record is left out.
    EXPECT_EQ(ids, (std::array<DWORD, 4> { 0, 11, 0, 0 }));
    EXPECT_EQ(records,
        (std::vector<std::pair<DWORD, DWORD>> { { CVerticalEventChunk::TAG, 2 }, { CStemChunk::TAG, 11 } }));
}

// --- Tools ---------------------------------------------------------------------------------------

struct TVertToolCase
{
    const char* pszName;
    int nVoices;
    int nGraceKind;
    DWORD mode;
    int nTool;
    int nOptions;
    bool bAccepted;
};

void PrintTo(const TVertToolCase& c, std::ostream* pStream)
{
    *pStream << c.pszName;
}

class VertToolTest : public ::testing::TestWithParam<TVertToolCase>
{
};

TEST_P(VertToolTest, AcceptsTool)
{
    const TVertToolCase& c = GetParam();
    CVerticalEventChunk event(1);
    event.SetGraceKind(c.nGraceKind);
    // The event takes over each rest. It stands outside any measure, so the answer comes from its
    // voices, its grace kind and the arguments.
    for (int i = 0; i < c.nVoices; ++i)
        ASSERT_TRUE((new CRestChunk(DWORD(10 + i), 4, 0))->AttachToVerticalEvent(&event));
    EXPECT_EQ(event.AcceptsTool(c.mode, c.nTool, c.nOptions), c.bAccepted);
}

// Four voices fill the event, so tools 16403 and 16425 are refused, yet 16527 is still accepted
// because it needs no free slot. With grace kind 1, 16404 passes and 16403 does not, unless the
// mode also has 0x1000; 16425 stays refused even then. Option 1 overrides that mode: the same
// 16403 is refused on an event with three free slots.
const TVertToolCase kVertToolCases[] = {
    { "FourVoicesRefuseANote", 4, 0, 0x10, 16403, 0, false },
    { "ThreeVoicesTakeANote", 3, 0, 0x10, 16403, 0, true },
    { "ThreeVoicesTakeARest", 3, 0, 0x10, 16425, 0, true },
    { "FourVoicesRefuseARest", 4, 0, 0x10, 16425, 0, false },
    { "GraceTakesAnEighth", 1, 1, 0x10, 16404, 0, true },
    { "GraceRefusesAQuarter", 1, 1, 0x10, 16403, 0, false },
    { "GraceRefusesARest", 1, 1, 0x10, 16425, 0, false },
    { "GraceTakesAQuarterWhilePasting", 1, 1, 0x1010, 16403, 0, true },
    { "GraceRefusesARestWhilePasting", 1, 1, 0x1010, 16425, 0, false },
    { "OptionBitOneRefusesAll", 1, 0, 0x1010, 16403, 1, false },
    { "LyricOnAMainEvent", 1, 0, 0x10, 16530, 0, true },
    { "NoLyricOnAGraceEvent", 1, 2, 0x10, 16530, 0, false },
    { "AccelerandoWithFullSlots", 4, 0, 0x10, 16527, 0, true },
};

INSTANTIATE_TEST_SUITE_P(Vert, VertToolTest, ::testing::ValuesIn(kVertToolCases),
    [](const ::testing::TestParamInfo<TVertToolCase>& info) { return std::string(info.param.pszName); });

// --- Positions and drawn object ---------------------------------------------------------------

struct TVertMoveCase
{
    const char* pszName;
    int nTarget;
    bool bAccepted;
    int nSuggested;
};

void PrintTo(const TVertMoveCase& c, std::ostream* pStream)
{
    *pStream << c.pszName;
}

class VertMoveTest : public ::testing::TestWithParam<TVertMoveCase>
{
};

// Events at 2000, 6000 and 12000 and a clef change at 9000, in a measure without a bar column, so
// the gap between events is one position unit.
TEST_P(VertMoveTest, ValidatePositionStopsAtTheNeighbours)
{
    const TVertMoveCase& c = GetParam();
    CMeasure measure(1);
    CVerticalEventChunk* pEvents[3] = {};
    const int positions[3] = { 2000, 6000, 12000 };
    for (int i = 0; i < 3; ++i) {
        pEvents[i] = new CVerticalEventChunk(DWORD(10 + i));
        pEvents[i]->SetPositionDirect(positions[i]);
        measure.AddChunk(pEvents[i]);
        ASSERT_TRUE((new CRestChunk(DWORD(20 + i), 4, 0))->AttachToVerticalEvent(pEvents[i]));
    }
    auto* pClef = new CClefChunk(30, CClefChunk::KIND_BASS);
    pClef->SetPositionDirect(9000);
    measure.AddChunk(pClef);
    // Starts at a value that no case expects, so a suggestion that was never written is noticed.
    int nSuggested = -1;
    EXPECT_EQ(pEvents[1]->ValidatePosition(c.nTarget, &nSuggested), c.bAccepted);
    EXPECT_EQ(nSuggested, c.nSuggested);
}

// The middle event may lie from 2001 to 8999, since the clef at 9000 is nearer than the event at
// 12000. A target of 13000 therefore suggests 8999 and not 11999. Targets 1000 and 0 both fall
// below the left neighbour at 2000 and suggest 2001.
const TVertMoveCase kVertMoveCases[] = {
    { "FreeMoveRight", 8000, true, 8000 },
    { "PastTheClefStopsBeforeIt", 10000, false, 8999 },
    { "OntoTheRightNeighbourStopsBeforeIt", 13000, false, 8999 },
    { "OntoTheLeftNeighbourStopsAfterIt", 1000, false, 2001 },
    { "ZeroIsRefused", 0, false, 2001 },
};

INSTANTIATE_TEST_SUITE_P(Vert, VertMoveTest, ::testing::ValuesIn(kVertMoveCases),
    [](const ::testing::TestParamInfo<TVertMoveCase>& info) { return std::string(info.param.pszName); });

TEST(VertDrawnObjectTest, NarrowEventIsWidenedToAHeadWidth)
{
    struct TCase
    {
        int nGraceKind;
        int nUnit;
        int nWidth;
    };
    // Without a grace kind the width is one more than the unit: 8 gives 9 and 2 gives 3. Grace
    // kind 1 with unit 8 gives 4, so that object runs from 99 to 103.
    const TCase cases[] = { { 0, 8, 9 }, { 1, 8, 4 }, { 0, 2, 3 } };
    for (const TCase& c : cases) {
        CDrawnObjectPool pool;
        CVerticalEventChunk event(1);
        event.SetGraceKind(c.nGraceKind);
        std::vector<int> indices;
        event.BuildDrawnObject(pool, 100, c.nUnit, indices, 0);
        ASSERT_EQ(indices.size(), 1u);
        const CDrawnObject* pObject = pool.Get(indices[0]);
        EXPECT_EQ(pObject->GetLeft(), 99) << c.nGraceKind << " " << c.nUnit;
        EXPECT_EQ(pObject->GetRight() - pObject->GetLeft(), c.nWidth) << c.nGraceKind << " " << c.nUnit;
        // The reference stays at the 100 passed in, although the left edge lies one unit before
        // it.
        EXPECT_EQ(pObject->GetRefX(), 100);
    }
}

TEST(VertDrawnObjectTest, LayoutRegistersTwoChainedPlacementsAtTheReferenceX)
{
    CDrawnObjectPool drawn;
    CChunkAnchorPool placements;
    CVerticalEventChunk event(1);
    std::vector<int> indices;
    event.BuildDrawnObject(drawn, 100, 8, indices, 0);
    ASSERT_EQ(indices.size(), 1u);
    std::vector<int> placed;
    // Layout works from the drawn object, so BuildDrawnObject has to run first.
    event.Layout(placements, placed, drawn.Get(indices[0]));
    ASSERT_EQ(placed.size(), 2u);
    const CChunkAnchor* pAbove = placements.Get(placed[0]);
    const CChunkAnchor* pBelow = placements.Get(placed[1]);
    EXPECT_EQ(pAbove->GetY(), 0x801200);
    EXPECT_EQ(pBelow->GetY(), 0x7FF600);
    // Each placement links to the other's pool index, forming a ring of two that can be entered
    // from either end.
    EXPECT_EQ(pAbove->GetLink(), placed[1]);
    EXPECT_EQ(pBelow->GetLink(), placed[0]);
    // This is the reference position, not the drawn object's left edge, which is 99 for the same
    // arguments.
    EXPECT_EQ(pAbove->GetX(), 100);
    EXPECT_EQ(pAbove->GetKind(), 2);
    EXPECT_EQ(pAbove->GetHandleId(), 1);
    // The event keeps the indices in the order in which it handed them out.
    EXPECT_EQ(event.GetPlacementIndices(), placed);
}

TEST(VertNavigationTest, NextAndPreviousWalkTheStaffPastGraceEvents)
{
    CStaff staff(1);
    CMeasure first(2);
    CMeasure second(3);
    // The slots must exist before measures are put in them, and each measure is also told its
    // staff, so the links run both ways.
    staff.ResizeMeasureSlots(2);
    staff.SetMeasure(0, &first);
    staff.SetMeasure(1, &second);
    first.SetStaff(&staff);
    second.SetStaff(&staff);
    // The measure owns the new event, so the returned pointer is good for as long as the measure
    // lives.
    auto add = [](CMeasure& measure, DWORD id, int nPosition, int nGraceKind) {
        auto* pEvent = new CVerticalEventChunk(id);
        pEvent->SetPositionDirect(nPosition);
        pEvent->SetGraceKind(nGraceKind);
        measure.AddChunk(pEvent);
        return pEvent;
    };
    CVerticalEventChunk* pA = add(first, 10, 4000, 0);
    CVerticalEventChunk* pGrace = add(second, 11, 1000, 1);
    CVerticalEventChunk* pB = add(second, 12, 8000, 0);

    // The first flag keeps the search inside the event's own measure, so the event at 4000 finds
    // nothing after it. The second flag passes over grace events: without it the next event is the
    // grace event at 1000 in the second measure, with it the one at 8000.
    EXPECT_EQ(pA->GetNext(true, false), nullptr);
    EXPECT_EQ(pA->GetNext(false, false), pGrace);
    EXPECT_EQ(pA->GetNext(false, true), pB);
    EXPECT_EQ(pB->GetPrevious(true, false), pGrace);
    EXPECT_EQ(pB->GetPrevious(false, true), pA);
    EXPECT_EQ(pA->GetPrevious(false, false), nullptr);
    // Locals are destroyed in reverse order, measures before staff, so both directions are cut
    // first; the staff would otherwise be left pointing at destroyed measures.
    first.SetStaff(nullptr);
    second.SetStaff(nullptr);
    staff.SetMeasure(0, nullptr);
    staff.SetMeasure(1, nullptr);
}

// The measure never joins a staff, so even the request for the event's own staff yields null
// instead of a new visitor.
TEST(VertVisitorTest, NoVisitorWithoutAStaffThatWay)
{
    CMeasure measure(1);
    auto* pEvent = new CVerticalEventChunk(2);
    measure.AddChunk(pEvent);
    EXPECT_EQ(pEvent->GetOrCreateVisitor(CVeBaseChunk::STAFF_OWN), nullptr);
    EXPECT_EQ(pEvent->GetOrCreateVisitor(CVeBaseChunk::STAFF_ABOVE), nullptr);
    EXPECT_EQ(pEvent->GetOrCreateVisitor(CVeBaseChunk::STAFF_BELOW), nullptr);
}

} // namespace
} // namespace qm
