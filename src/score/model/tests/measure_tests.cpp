// The measure: its record written and read back, its chunk list order, marking and marked-only
// writing, its lines and parameters, and the links it accepts while loading.
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "score/model/measure.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/tests/scoretestdoubles.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "scorefile/chunklistreader.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

namespace qm {
namespace {

using test::CByteBuilder;
using test::CPlainMeasureChunk;

// Both tags are used for building chunks and for the registry overrides in the fixture, so a
// record read back under either tag becomes the same plain chunk type that wrote it.
const DWORD kMeta = MakeZAVTag("meta");
const DWORD kCtrl = MakeZAVTag("ctrl");

// The first measure of the piano template: bar column 14, staff 11, key signature 22; a "meta"
// chunk, the clef and four "ctrl" chunks, all at position 0.
struct PianoMeasure
{
    // The ids 11, 14 and 15 end up in the written records, so they must agree with the literals in
    // PianoMeasureRecords.
    CStaff staff { 11 };
    CSystem system { 14, 1, 0 };
    CMeasure* pMeasure = new CMeasure(15);

    // Chunks are added in id order because all of them sit at position 0, where the order of
    // arrival is the order in the list and so in the record. The key signature is not added as a
    // chunk: it is linked through AddMeasure and reached by its own id in the measure's record.
    PianoMeasure()
    {
        system.SetMeasure(0, pMeasure);
        staff.SetMeasure(0, pMeasure);
        pMeasure->SetParam(CMeasure::PARAM_SPACE_ABOVE, 2011);
        pMeasure->SetParam(CMeasure::PARAM_SPACE_BELOW, 2011);
        pMeasure->SetParam(CMeasure::PARAM_LINE_DISTANCE, 548);
        pMeasure->AddChunk(new CPlainMeasureChunk(kMeta, 16));
        pMeasure->AddChunk(new CClefChunk(17));
        for (DWORD id = 18; id <= 21; ++id)
            pMeasure->AddChunk(new CPlainMeasureChunk(kCtrl, id));
        (new CKeySignatureChunk(22))->AddMeasure(pMeasure);
    }
};

// Builds by hand the bytes that PianoMeasure must produce, so that a change in field order or
// width shows up even when writer and reader still agree with each other. The measure comes first,
// then its chunks in list order, then the key signature.
std::vector<BYTE> PianoMeasureRecords()
{
    CByteBuilder b;
    // The frame length is the body plus 10. Here the fixed fields take 44 bytes and the six chunk
    // ids 24, so 68 + 10 = 78. Adding a field or an id means changing this number too.
    b.Frame("meas", 78, 15).U32(14).U32(11).U32(22).U32(2011).U32(2011).U16(548).U32(0x087FF900);
    b.U32(32768).U32(5).U32(0).U16(0xFFFF).U8(1).U8(0).U16(6);
    for (DWORD id = 16; id <= 21; ++id)
        b.U32(id);
    // Each chunk body opens with the id of its measure, 15, and its position, 0. Those 8 bytes
    // plus 10 give 18; the clef adds three bytes of its own, giving 21.
    b.Frame("meta", 18, 16).U32(15).U32(0);
    b.Frame("clef", 21, 17).U32(15).U32(0).U8(1).U8(0).U8(0);
    for (DWORD id = 18; id <= 21; ++id)
        b.Frame("ctrl", 18, id).U32(15).U32(0);
    // The key signature names no measure in its body. The link runs the other way, through the 22
    // in the measure's header fields.
    b.Frame("kysg", 14, 22).U8(0).U8(0).U8(0).U8(0);
    return b.bytes;
}

std::vector<DWORD> ChunkTags(const CMeasure& measure)
{
    std::vector<DWORD> tags;
    for (const CMeasureChunk* pChunk : measure.GetChunks())
        tags.push_back(pChunk->GetTag());
    return tags;
}

std::vector<DWORD> ChunkIds(const CMeasure& measure)
{
    std::vector<DWORD> ids;
    for (const CMeasureChunk* pChunk : measure.GetChunks())
        ids.push_back(pChunk->GetObjectId());
    return ids;
}

// Shared set-up for the tests below: it silences the log categories under "qm." and holds the
// registry entries for the two plain chunk tags for as long as a test runs.
class MeasureTest : public ::testing::Test
{
protected:
    void SetUp() override { QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false")); }
    // Filter rules are global to the process, so the empty rule set is put back here to keep the
    // silence from reaching tests outside this fixture.
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }

    // ReadScoreObjects meets "meta" and "ctrl" records and needs something to make objects from
    // them; these members supply the plain chunk's Make function. They are built before SetUp and
    // last until the fixture is destroyed.
    CScoreObjectRegistry::CScopedOverride m_meta { kMeta, &CPlainMeasureChunk::Make, SCORE_ROLE_RECORD };
    CScoreObjectRegistry::CScopedOverride m_ctrl { kCtrl, &CPlainMeasureChunk::Make, SCORE_ROLE_RECORD };
};

TEST_F(MeasureTest, PianoTemplateMeasureWritesItsRecordsAndReadsBackToTheSameBytes)
{
    PianoMeasure piano;
    CZAVWriter writer;
    piano.pMeasure->Write(writer, false);
    ASSERT_FALSE(writer.HasError());
    const std::vector<BYTE> expected = PianoMeasureRecords();
    ASSERT_EQ(test::WrittenBytes(writer), expected);

    // Read back without renumbering, the bar column and staff standing in for their records.
    CZAVReader reader(writer, nullptr);
    CScoreObjectList objects;
    ASSERT_TRUE(ReadScoreObjects(objects, reader));
    // One measure, six chunks and the key signature.
    ASSERT_EQ(objects.size(), 8u);
    CStaff staff(11);
    CSystem system(14, 1, 0);
    CScoreIdMap idMap;
    BuildIdMap(objects, idMap);
    // The header fields of the measure refer to ids 11 and 14, which have no record in these
    // bytes. They must be in the map before linking, or the measure would find neither its staff
    // nor its bar column.
    idMap[11] = &staff;
    idMap[14] = &system;
    // The order matters: ids can only be resolved once every object is in the map, and the
    // after-load step works on linked objects.
    LinkScoreObjects(objects, idMap);
    AfterLoadScoreObjects(objects);
    auto* pMeasure = dynamic_cast<CMeasure*>(objects.front());
    ASSERT_NE(pMeasure, nullptr);
    system.SetMeasure(0, pMeasure);
    staff.SetMeasure(0, pMeasure);

    EXPECT_EQ(pMeasure->GetSystem(), &system);
    EXPECT_EQ(pMeasure->GetStaff(), &staff);
    EXPECT_EQ(pMeasure->GetParam(CMeasure::PARAM_SPACE_ABOVE), 2011);
    EXPECT_EQ(pMeasure->GetParam(CMeasure::PARAM_LINE_DISTANCE), 548);
    // The parameter is compared as a DWORD, so that the check is on the bit pattern and not on a
    // signed value.
    EXPECT_EQ(DWORD(pMeasure->GetParam(CMeasure::PARAM_3)), 0x087FF900u);
    EXPECT_EQ(pMeasure->GetParam(CMeasure::PARAM_LINE_COUNT), 5);
    EXPECT_EQ(pMeasure->GetParam(CMeasure::PARAM_BOTTOM_LINE_STEP), 32768);
    EXPECT_TRUE(pMeasure->IsVisible());
    EXPECT_FALSE(pMeasure->IsRepeatLast());
    EXPECT_EQ(pMeasure->GetRecogRect().m_nImage, -1);
    EXPECT_EQ(
        ChunkTags(*pMeasure), (std::vector<DWORD> { kMeta, CClefChunk::TAG, kCtrl, kCtrl, kCtrl, kCtrl }));
    EXPECT_EQ(ChunkIds(*pMeasure), (std::vector<DWORD> { 16, 17, 18, 19, 20, 21 }));
    ASSERT_NE(pMeasure->GetKeySignature(), nullptr);
    EXPECT_EQ(pMeasure->GetKeySignature()->GetObjectId(), 22u);
    EXPECT_TRUE(pMeasure->IsFirstUserOfKeySignature());
    // Linking must leave no stray object. The measure, its chunks and the key signature all have
    // to report an owner, or nobody would be responsible for freeing them.
    for (CScoreObject* pObject : objects)
        EXPECT_TRUE(pObject->IsOwned()) << ScoreTagText(pObject->GetTag()).toStdString();

    // The second write goes out from the loaded objects, so any field lost or altered between
    // reading and linking would change these bytes.
    CZAVWriter again;
    pMeasure->Write(again, false);
    EXPECT_EQ(test::WrittenBytes(again), expected);
}

TEST_F(MeasureTest, ChunksAtEqualPositionsKeepTheOrderInWhichTheyCame)
{
    PianoMeasure piano;
    // The three are added in the order 32, 30, 31, which is neither position nor id order.
    // Position -5 goes to the front, 100 to the end, and 30 lands behind the six chunks already at
    // 0.
    auto* pLater = new CPlainMeasureChunk(kCtrl, 30, 0);
    auto* pBefore = new CPlainMeasureChunk(kCtrl, 31, -5);
    auto* pAfter = new CPlainMeasureChunk(kCtrl, 32, 100);
    piano.pMeasure->AddChunk(pAfter);
    piano.pMeasure->AddChunk(pLater);
    piano.pMeasure->AddChunk(pBefore);
    EXPECT_EQ(ChunkIds(*piano.pMeasure), (std::vector<DWORD> { 31, 16, 17, 18, 19, 20, 21, 30, 32 }));
    // A move re-sorts the list as it stands: equal positions keep their places in it, and chunks
    // are never ordered by tag.
    pBefore->SetPositionAndRefresh(0);
    EXPECT_EQ(ChunkIds(*piano.pMeasure), (std::vector<DWORD> { 31, 16, 17, 18, 19, 20, 21, 30, 32 }));
    pAfter->SetPositionAndRefresh(0);
    EXPECT_EQ(ChunkIds(*piano.pMeasure), (std::vector<DWORD> { 31, 16, 17, 18, 19, 20, 21, 30, 32 }));
    // Now 31 is the only chunk away from 0, so it passes all the others, including 32, which the
    // previous move brought to 0.
    pBefore->SetPositionAndRefresh(100);
    EXPECT_EQ(ChunkIds(*piano.pMeasure), (std::vector<DWORD> { 16, 17, 18, 19, 20, 21, 30, 32, 31 }));
}

TEST_F(MeasureTest, MarkedOnlyWriteListsTheOwnStartClefFirstAndNeverMetaChunks)
{
    PianoMeasure piano;
    CMeasure& measure = *piano.pMeasure;
    // There is no clef from an earlier bar to hand in, so clef 17 at position 0 becomes the start
    // clef. The marked-only write depends on this having been derived.
    measure.DeriveClefs(nullptr);
    ASSERT_EQ(measure.GetStartClef()->GetObjectId(), 17u);
    // One meta chunk and one "ctrl" chunk are selected. The clef is not, which shows that it is
    // written for being the start clef and not for being selected.
    for (CMeasureChunk* pChunk : measure.GetChunks()) {
        if (pChunk->GetObjectId() == 16 || pChunk->GetObjectId() == 19)
            pChunk->Select();
    }
    // Selecting alone is not enough for the marked-only write: UpdateMarked turns the selection
    // into marks, so it has to run after each change of selection.
    EXPECT_TRUE(measure.UpdateMarked());
    CZAVWriter writer;
    measure.Write(writer, true);

    CByteBuilder b;
    // Two ids instead of six: 44 + 8 + 10 = 62. The header still names key signature 22 although
    // its record does not follow, so a reader of these bytes must cope with an id it cannot
    // resolve.
    b.Frame("meas", 62, 15).U32(14).U32(11).U32(22).U32(2011).U32(2011).U16(548).U32(0x087FF900);
    b.U32(32768).U32(5).U32(0).U16(0xFFFF).U8(1).U8(0).U16(2).U32(17).U32(19);
    b.Frame("clef", 21, 17).U32(15).U32(0).U8(1).U8(0).U8(0);
    b.Frame("ctrl", 18, 19).U32(15).U32(0);
    // The key signature is not marked: it is left out.
    EXPECT_EQ(test::WrittenBytes(writer), b.bytes);

    // Selected as a whole: every chunk but the meta chunk is marked, and so is the key signature.
    measure.SetWholeSelected();
    EXPECT_TRUE(measure.UpdateMarked());
    for (CMeasureChunk* pChunk : measure.GetChunks())
        EXPECT_EQ(pChunk->IsMarked(), pChunk->GetTag() != kMeta);
    EXPECT_TRUE(measure.GetKeySignature()->IsMarked());
}

TEST_F(MeasureTest, OldVersionsKeepTheDefaultsOfFieldsTheyDoNotStore)
{
    // Compared with the full record, four 32-bit fields are absent between the 609 and the 0xFFFF:
    // PARAM_3, the bottom line step, the line count and the hidden lines. The rest keeps its
    // order.
    CByteBuilder b;
    b.U32(14).U32(11).U32(0).U32(100).U32(200).U16(609).U16(0xFFFF).U8(0).U8(1).U16(0);
    CZAVReader reader("", nullptr);
    reader.LoadFromBytes(b.bytes.data(), int(b.bytes.size()));
    // The version decides which fields Read expects, so it has to be set before reading. A wrong
    // choice would shift every later field, which the zero remaining bytes rule out.
    reader.SetVersion(517);
    CMeasure measure(5);
    measure.Read(reader);
    EXPECT_FALSE(reader.IsCorrupt());
    EXPECT_EQ(reader.GetRemaining(), 0);
    // These values come from the measure's constructor, since nothing in the record supplies them.
    EXPECT_EQ(DWORD(measure.GetParam(CMeasure::PARAM_3)), 0x087FF900u);
    EXPECT_EQ(measure.GetParam(CMeasure::PARAM_LINE_COUNT), 5);
    EXPECT_EQ(measure.GetParam(CMeasure::PARAM_BOTTOM_LINE_STEP), 0x8000);
    EXPECT_EQ(measure.GetParam(CMeasure::PARAM_SPACE_BELOW), 200);
    EXPECT_FALSE(measure.IsVisible());
    EXPECT_TRUE(measure.IsRepeatLast());
}

TEST_F(MeasureTest, LineCountsAndParameters)
{
    CMeasure measure(1);
    // Two lines are stored as three with the middle one hidden: mask 2 is binary 010. The outer
    // two keep their distance, and the visible count is 3 - 1 = 2.
    measure.SetLineCount(2);
    EXPECT_EQ(measure.GetLineCount(), 3);
    EXPECT_EQ(measure.GetParam(CMeasure::PARAM_HIDDEN_LINES), 2);
    EXPECT_EQ(measure.GetParam(CMeasure::PARAM_BOTTOM_LINE_STEP), 32770);
    EXPECT_EQ(measure.GetVisibleLineCount(), 2);
    // The bottom line step moves against the line count around 32768 for five lines: 3 stored
    // lines give +2, 6 lines give -1. The mask left by the two-line case must be cleared too, or
    // one of the six would stay hidden.
    measure.SetLineCount(6);
    EXPECT_EQ(measure.GetParam(CMeasure::PARAM_BOTTOM_LINE_STEP), 32767);
    EXPECT_EQ(measure.GetVisibleLineCount(), 6);
    // Bits beyond the line count do not hide lines; a huge mask never shifts past 32 bits.
    measure.SetParam(CMeasure::PARAM_HIDDEN_LINES, -1);
    EXPECT_EQ(measure.GetVisibleLineCount(), 0);
    // The cap of 32 matches the width of the hidden-line mask, one bit for each line.
    measure.SetParam(CMeasure::PARAM_LINE_COUNT, 1000);
    EXPECT_EQ(measure.GetLineCount(), 32);
    // An index that has no parameter reads as 0, and writing to one is ignored, so callers may
    // pass an index without checking it first.
    EXPECT_EQ(measure.GetParam(7), 0);
    measure.SetParam(-1, 5);
    EXPECT_EQ(measure.GetParam(-1), 0);
}

TEST_F(MeasureTest, AHugeStoredLineCountIsClampedOnRead)
{
    CByteBuilder b;
    // The fields of the newer layout are all present here; the ninth, 0x7FFFFFFF, is the line
    // count. Read has to apply the same limit as SetParam, since later code counts lines up to
    // this value.
    b.U32(0).U32(0).U32(0).U32(0).U32(0).U16(609).U32(0x087FF900).U32(32768).U32(0x7FFFFFFF).U32(0);
    b.U16(0xFFFF).U8(1).U8(0).U16(0);
    CZAVReader reader("", nullptr);
    reader.LoadFromBytes(b.bytes.data(), int(b.bytes.size()));
    reader.SetVersion(586);
    CMeasure measure(5);
    measure.Read(reader);
    EXPECT_EQ(measure.GetLineCount(), 32);
}

TEST_F(MeasureTest, AChunkCountLargerThanTheRecordMarksTheBodyDamaged)
{
    CByteBuilder b;
    b.U32(0).U32(0).U32(0).U32(0).U32(0).U16(609).U32(0x087FF900).U32(32768).U32(5).U32(0);
    // The count promises 60000 ids, or 240000 bytes, while a single id follows.
    b.U16(0xFFFF).U8(1).U8(0).U16(60000).U32(7);
    CZAVReader reader("", nullptr);
    reader.LoadFromBytes(b.bytes.data(), int(b.bytes.size()));
    reader.SetVersion(586);
    CMeasure measure(5);
    measure.Read(reader);
    EXPECT_TRUE(reader.IsCorrupt());
    // Even the one id that is there is not kept: a damaged list is dropped as a whole, so linking
    // never works from part of it.
    EXPECT_TRUE(measure.GetLinkRow(CMeasure::ROW_CHUNKS).empty());
}

// Links refused while loading: objects of another kind under a listed id, chunks naming another
// measure, and a chunk two measures both list.
TEST_F(MeasureTest, LinkingTakesOnlyObjectsOfTheExpectedKindAndOwnerOnce)
{
    CMeasure first(15);
    CMeasure second(40);
    // Neither id 22 nor staff 11 will be in the map, which covers ids that resolve to nothing
    // alongside those that resolve to the wrong thing.
    first.SetLinkIds(14, 22);
    first.SetStaffId(11);
    for (DWORD id : { 16, 17, 18, 19 })
        first.AddChunkId(id);
    second.AddChunkId(16);
    second.AddChunkId(30);

    // The tag is "syst" but the class is not CSystem, so a check of the tag alone would accept it.
    CPlainMeasureChunk wrongKindForSystem(MakeZAVTag("syst"), 14);
    CMeasure notAChunk(17);
    auto* pMine = new CPlainMeasureChunk(kCtrl, 16);
    pMine->SetMeasureId(15);
    auto* pOther = new CPlainMeasureChunk(kCtrl, 18);
    pOther->SetMeasureId(99);
    // This chunk names the right measure and is of the right class; it is turned away for its tag
    // alone.
    auto* pUnlistedTag = new CPlainMeasureChunk(MakeZAVTag("stem"), 19);
    pUnlistedTag->SetMeasureId(15);
    auto* pShared = new CPlainMeasureChunk(kCtrl, 30);
    pShared->SetMeasureId(40);

    CScoreIdMap idMap { { 14, &wrongKindForSystem }, { 17, &notAChunk }, { 16, pMine }, { 18, pOther },
        { 19, pUnlistedTag }, { 30, pShared } };
    // The order decides who gets chunk 16, because the first measure to link it keeps it.
    first.LinkIds(idMap);
    second.LinkIds(idMap);
    EXPECT_EQ(first.GetSystem(), nullptr);
    EXPECT_EQ(first.GetKeySignature(), nullptr);
    EXPECT_EQ(ChunkIds(first), (std::vector<DWORD> { 16 }));
    EXPECT_EQ(pMine->GetMeasure(), &first);
    // The second measure lists 16 as well, but 16 is the first's already.
    EXPECT_EQ(ChunkIds(second), (std::vector<DWORD> { 30 }));
    EXPECT_TRUE(pMine->IsOwned());
    EXPECT_FALSE(pOther->IsOwned());
    EXPECT_FALSE(pUnlistedTag->IsOwned());
    // Refused chunks have no owner, so the test frees them. Chunks 16 and 30 were linked and
    // belong to their measures; deleting them here would free them twice.
    delete pOther;
    delete pUnlistedTag;
}

TEST_F(MeasureTest, RemovingChunksDetachesDeletesAndReportsThem)
{
    PianoMeasure piano;
    CMeasure& measure = *piano.pMeasure;
    auto* pCtrl = dynamic_cast<CMeasureChunk*>(measure.FindChunk(18));
    ASSERT_NE(pCtrl, nullptr);
    CScoreObjectList removed;
    // With false the chunk is only detached: it goes into the list of removed objects, and the
    // caller becomes responsible for it.
    EXPECT_TRUE(measure.RemoveChunk(pCtrl, false, &removed));
    EXPECT_EQ(removed, CScoreObjectList { pCtrl });
    EXPECT_EQ(pCtrl->GetMeasure(), nullptr);
    EXPECT_FALSE(measure.HoldsChunk(pCtrl));
    // Not in the list any more: nothing happens, and it is not deleted.
    EXPECT_FALSE(measure.RemoveChunk(pCtrl, true, nullptr));
    // This relies on the call before having left the chunk alone despite its delete argument.
    delete pCtrl;

    // Removing the clef re-derives the clefs of the staff: nothing is in force any more.
    measure.DeriveClefs(nullptr);
    ASSERT_NE(measure.GetStartClef(), nullptr);
    // DeleteDirect destroys the chunk, so no pointer to the clef may be used afterwards. The
    // measure's own clef pointers are cleared without another call to DeriveClefs.
    dynamic_cast<CMeasureChunk*>(measure.FindChunk(17))->DeleteDirect();
    EXPECT_EQ(measure.GetStartClef(), nullptr);
    EXPECT_EQ(measure.GetEndClef(), nullptr);
    EXPECT_EQ(measure.FindChunk(17), nullptr);
}

TEST_F(MeasureTest, ANewMeasureInheritsKeySignatureAndClefAndStartsHidden)
{
    CStaff staff(11);
    // The row index must be set before attaching, since it decides which slot of a bar column the
    // measure takes. The last argument of the two bar columns gives the slot along the staff.
    staff.SetRowIndex(0);
    CSystem first(14, 1, 0);
    CSystem second(24, 1, 1);
    auto* pFirst = new CMeasure(15);
    pFirst->Attach(&first, &staff);
    pFirst->SetVisible(true);
    auto* pClef = new CClefChunk(17, CClefChunk::KIND_BASS);
    pFirst->AddChunk(pClef);
    pFirst->DeriveClefs(nullptr);
    (new CKeySignatureChunk(22))->AddMeasure(pFirst);

    auto* pSecond = new CMeasure(25);
    // Attaching is what hands on the context, so the first measure needs its clef derived and its
    // key signature linked by now. Visibility is not handed on: the second measure is hidden
    // although the first was shown.
    pSecond->Attach(&second, &staff);
    EXPECT_EQ(second.GetMeasure(0), pSecond);
    EXPECT_EQ(staff.GetMeasure(1), pSecond);
    EXPECT_FALSE(pSecond->IsVisible());
    EXPECT_EQ(pSecond->GetKeySignature(), pFirst->GetKeySignature());
    EXPECT_EQ(pSecond->GetStartClef(), pClef);
    EXPECT_EQ(pSecond->GetEndClef(), pClef);
    // The clef keeps its start users in bar order, and the second measure has been entered there
    // as well, which is how the clef can later clear that measure's pointers.
    EXPECT_EQ(pClef->GetUsers(false), (std::vector<CMeasure*> { pFirst, pSecond }));
    EXPECT_TRUE(pFirst->IsFirstUserOfKeySignature());
    EXPECT_FALSE(pSecond->IsFirstUserOfKeySignature());

    // The key signature lives while a measure uses it; the clef's going clears the users' pointers.
    CScoreObjectList removed;
    pFirst->DetachFromGrid(&removed);
    EXPECT_EQ(removed.size(), 1u);
    EXPECT_EQ(first.GetMeasure(0), nullptr);
    EXPECT_EQ(pSecond->GetStartClef(), nullptr);
    ASSERT_NE(pSecond->GetKeySignature(), nullptr);
    // The second measure moves up to first user once the first is gone.
    EXPECT_TRUE(pSecond->IsFirstUserOfKeySignature());
}

} // namespace
} // namespace qm
