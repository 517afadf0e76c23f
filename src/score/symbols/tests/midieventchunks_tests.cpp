/*
 * Checks the MIDI event chunks of a measure at three levels: the bytes of a single record,
 * undoable edits inside an editing context, and whole scores that are saved and loaded again. The
 * record cases build the expected bytes by hand, compare them with what a chunk writes, then read
 * them back. The edit cases run through CMidiChunkFixture, whose Insert and Edit put the work into
 * transaction groups, so that each call can be judged by the undo steps it adds. Many of them save
 * the score before a change and demand the same bytes after undo, which catches differences in
 * chunk order as well as in values. The last cases hold a staff to one track name chunk, in its
 * first measure and with the staff's name as text.
 */
#include "score/symbols/midieventchunks.h"

#include "editing/midichunkoperations.h"
#include "editing/pasteassociationsmap.h"
#include "editing/symboloperations.h"
#include "editing/tests/editingfixtures.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "score/model/measure.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/palettemodes.h"
#include "score/symbols/stemchunk.h"
#include "scorefile/chunklistreader.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm::test {
namespace {

// Builds the plain data that SetEventData and Insert take. The tag parameter is an array of five
// characters, so a literal that does not have four letters and its terminator fails to compile.
// What p1 and p2 mean depends on the tag: for "kepr" they are key and pressure, for "ctrl"
// controller and value, while "chpr" leaves p1 at 0 and puts its pressure in p2.
TMidiChunkData MidiData(const char (&tag)[5], DWORD time, int nVoice, DWORD subtype, DWORD p1, DWORD p2,
    std::vector<BYTE> bytes = {})
{
    TMidiChunkData data;
    data.tag = MakeZAVTag(tag);
    data.time = time;
    data.nVoice = nVoice;
    data.subtype = subtype;
    data.param1 = p1;
    data.param2 = p2;
    data.bytes = std::move(bytes);
    return data;
}

struct TMidiRecordCase
{
    const char* pszName;
    TMidiChunkData data;
    std::vector<BYTE> own; // the bytes after the common part
};

// Lists each kind with the bytes it adds after the common part, high byte first. The subtype of
// "meta" and "sysx" is missing from them because the common part already carries it. The two
// payload kinds start with a 16-bit length: two bytes 'a', 'b' become 0, 2, 'a', 'b'. A program
// takes a single byte, a bend four, so 0x1FFF becomes 0, 0, 0x1F, 0xFF.
std::vector<TMidiRecordCase> MidiRecordCases()
{
    auto own = [](std::initializer_list<BYTE> bytes) { return std::vector<BYTE>(bytes); };
    return {
        { "chpr", MidiData("chpr", 0x1000, 2, 0, 0, 77), own({ 0, 0, 0, 77 }) },
        // Pressure before key.
        { "kepr", MidiData("kepr", 0x1000, 1, 0, 60, 90), own({ 0, 0, 0, 90, 0, 0, 0, 60 }) },
        // Controller before value; no voice writes 255.
        { "ctrl", MidiData("ctrl", 0x2000, -1, 0, 10, 64), own({ 0, 0, 0, 10, 0, 0, 0, 64 }) },
        { "bend", MidiData("bend", 0, 3, 0, 0x1FFF, 0), own({ 0, 0, 0x1F, 0xFF }) },
        { "pchg", MidiData("pchg", 0, 0, 0, 41, 0), own({ 41 }) },
        { "meta", MidiData("meta", 5, -1, 1, 0, 0, { 'a', 'b' }), own({ 0, 2, 'a', 'b' }) },
        // An empty payload writes length 0.
        { "meta_empty", MidiData("meta", 0, -1, 6, 0, 0), own({ 0, 0 }) },
        { "sysx", MidiData("sysx", 9, -1, 240, 0, 0, { 0x7E, 0xF7 }), own({ 0, 2, 0x7E, 0xF7 }) },
    };
}

class MidiChunkRecordTest : public ::testing::TestWithParam<TMidiRecordCase>
{
};

TEST_P(MidiChunkRecordTest, WritesTheGoldenBytesAndReadsThemBack)
{
    const TMidiRecordCase& c = GetParam();
    CScoreObjectCreateArgs args;
    args.tag = c.data.tag;
    args.id = 7;
    // The registry picks the class from the tag, so one test body serves all kinds. No value is
    // passed in the arguments; the subtype reaches the chunk through SetEventData below.
    std::unique_ptr<CScoreObject> pObject
        = CScoreObjectRegistry::Instance().Create(args, SCORE_ROLE_MEASURE_CHUNK);
    auto* pChunk = dynamic_cast<CMidiChunk*>(pObject.get());
    ASSERT_NE(pChunk, nullptr);
    pChunk->SetEventData(c.data);
    CZAVWriter writer;
    pChunk->Write(writer, false);

    CByteBuilder b;
    // The length counts the frame too: 10 bytes of tag, length and id, 8 bytes for the two zero
    // words, 9 for subtype, time and voice, then the kind's own bytes. A "chpr" record is thus 10
    // + 8 + 9 + 4 = 31 bytes long, a "pchg" record 28.
    const int nLength = 10 + 8 + 9 + int(c.own.size());
    b.U32(c.data.tag).U16(DWORD(nLength)).U32(7);
    // The cast to BYTE turns voice -1 into 255, and the reader has to turn it back into -1, which
    // the GetVoice comparison below checks.
    b.U32(0).U32(0).U32(c.data.subtype).U32(c.data.time).U8(BYTE(c.data.nVoice));
    b.bytes.insert(b.bytes.end(), c.own.begin(), c.own.end());
    const std::vector<BYTE> written = WrittenBytes(writer);
    EXPECT_EQ(written, b.bytes);

    CZAVReader reader(CString(), nullptr);
    reader.LoadFromBytes(written.data(), int(written.size()));
    // The bytes hold one bare record and no file header, so the format version has to be given to
    // the reader by hand.
    reader.SetVersion(586);
    CScoreObjectList objects;
    ReadScoreObjects(objects, reader);
    ASSERT_EQ(objects.size(), 1u);
    auto* pRead = dynamic_cast<CMidiChunk*>(objects.front());
    ASSERT_NE(pRead, nullptr);
    EXPECT_EQ(pRead->GetEventData(), c.data);
    EXPECT_EQ(pRead->GetVoice(), c.data.nVoice);
    // The list holds plain pointers and no measure has taken the chunk over, so it is deleted
    // here.
    delete pRead;
    ReadEveryTruncatedRecord(written);
}

// Google Test accepts letters, digits and underscores in these names and needs them to be unique,
// so a new row in the table needs a pszName that fits, as "meta_empty" does.
INSTANTIATE_TEST_SUITE_P(Table, MidiChunkRecordTest, ::testing::ValuesIn(MidiRecordCases()),
    [](const ::testing::TestParamInfo<TMidiRecordCase>& info) { return std::string(info.param.pszName); });

TEST(MidiChunkRecordTest, AMetaPayloadLongerThanItsRecordIsRefused)
{
    CByteBuilder b;
    // The frame is honest about its size, 10 + 8 + 9 + 4 = 31 bytes, which leaves four for the
    // payload part. Its length field claims 40 bytes, but two follow. The damage is therefore
    // inside the record, where the frame length alone cannot reveal it.
    b.Frame("meta", 10 + 8 + 9 + 4, 7).U32(0).U32(0).U32(1).U32(0).U8(0xFF).U16(40).U8('a').U8('b');
    CZAVReader reader(CString(), nullptr);
    reader.LoadFromBytes(b.bytes.data(), int(b.bytes.size()));
    reader.SetVersion(586);
    CScoreObjectList objects;
    ReadScoreObjects(objects, reader);
    for (CScoreObject* pObject : objects) {
        auto* pMeta = dynamic_cast<CMetaEvChunk*>(pObject);
        // A reader may drop the record or keep a shortened chunk, but it must not hand out more
        // than the two bytes that exist. If it keeps something, the check after the loop wants the
        // stream reported as corrupt.
        EXPECT_TRUE(pMeta == nullptr || pMeta->GetBytes().size() <= 2u);
        delete pObject;
    }
    EXPECT_TRUE(reader.IsCorrupt() || objects.empty());
}

// The editing context with the real "meta" chunk in place of the editing tests' stand-in.
struct CMidiChunkFixture
{
    CEditContext context;
    // While the fixture lives, the system exclusive tag creates a real CSysExEvChunk. The factory
    // hands nValue on as the subtype, which is how a chunk recreated by undo regains its 240. Both
    // roles are named so that the factory answers for measure chunks and for records.
    CScoreObjectRegistry::CScopedOverride sysEx { CSysExEvChunk::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<CSysExEvChunk>(args.id, DWORD(args.nValue));
        },
        SCORE_ROLE_MEASURE_CHUNK | SCORE_ROLE_RECORD };

    CMeasure* Measure(int nBar) { return context.Measure(0, 0, nBar); }
    // Puts the insertion into a group of its own, so one Undo takes it back. The result is null
    // when the chunk is refused, as happens with a payload that is too long.
    CMidiChunk* Insert(CMeasure* pMeasure, const TMidiChunkData& data)
    {
        context.transaction.BeginGroup(44181);
        CMidiChunk* pChunk
            = CMidiChunk::Insert(&context.transaction, pMeasure, context.transaction.NewObjectId(), data);
        context.transaction.EndGroup();
        return pChunk;
    }
    // Tells whether the edit left exactly one new undo step. A group in which nothing was recorded
    // adds no step and gives false, so callers use EXPECT_FALSE to show that an edit changed
    // nothing. An edit that opened several separate steps would also give false.
    bool Edit(const std::function<void()>& edit)
    {
        const int nBefore = context.stack.GetUndoCount();
        context.transaction.BeginGroup(44181);
        edit();
        context.transaction.EndGroup();
        return context.stack.GetUndoCount() == nBefore + 1;
    }
};

// A program change takes its place from its time by the measure's smooth interpolation, so one at
// the time of a note stands at that note, the bar's first note included.
TEST(MidiChunkEditTest, AProgramChangeStandsAtTheNoteOfItsTime)
{
    CMidiChunkFixture f;
    CMeasure* pMeasure = f.Measure(2);
    for (const int nPosition : { 2000, 18000 }) {
        auto* pEvent = new CVerticalEventChunk(f.context.transaction.NewObjectId());
        pEvent->SetPositionDirect(nPosition);
        pMeasure->AddChunk(pEvent);
        auto* pStem = new CStemChunk(f.context.transaction.NewObjectId(), 3, 0);
        pStem->SetVoiceDirect(0);
        ASSERT_TRUE(pStem->AttachToVerticalEvent(pEvent));
    }
    // The times are worked out once both events have their stems, because the place of the second
    // event in time follows from the duration of the first.
    pMeasure->RecalcTimes();
    // The first chord lasts 86016, so the second event at position 18000 has that time. Half of
    // it, 43008, falls midway between the events: 2000 + (18000 - 2000) / 2 = 10000. Time 0 gives
    // 2000, the first note's position, and not the measure's left edge at 0.
    const struct
    {
        DWORD time;
        int nPosition;
    } cases[] = { { 0, 2000 }, { 86016, 18000 }, { 43008, 10000 } };
    for (const auto& c : cases) {
        CMidiChunk* pChange = f.Insert(pMeasure, MidiData("pchg", c.time, 0, 0, 5, 0));
        ASSERT_NE(pChange, nullptr) << c.time;
        EXPECT_EQ(pChange->GetPosition(), c.nPosition) << c.time;
    }
}

TEST(MidiChunkEditTest, DeletingAndUndoingRestoresTimeVoiceParametersAndBytes)
{
    CMidiChunkFixture f;
    const std::vector<TMidiChunkData> cases = { MidiData("kepr", 0x3000, 2, 0, 61, 99),
        MidiData("ctrl", 0x100, 3, 0, 7, 100), MidiData("meta", 0x200, -1, 6, 0, 0, { 'c', 'u', 'e' }),
        MidiData("sysx", 0x300, -1, 240, 0, 0, { 0x41, 0x10, 0xF7 }) };
    for (const TMidiChunkData& data : cases) {
        // Taken anew for each case. The two undos at the end of the loop body bring the score back
        // to this state, so the cases do not build on one another.
        const std::vector<BYTE> empty = f.context.Save();
        CMidiChunk* pChunk = f.Insert(f.Measure(2), data);
        ASSERT_NE(pChunk, nullptr);
        EXPECT_EQ(pChunk->GetEventData(), data);
        // The id is kept because undoing the deletion may put another object into the measure;
        // from here on the chunk is looked up by id and the old pointer is left alone.
        const DWORD id = pChunk->GetObjectId();
        const std::vector<BYTE> inserted = f.context.Save();
        ASSERT_TRUE(f.Edit([&] { EXPECT_TRUE(pChunk->Delete(&f.context.transaction)); }));
        EXPECT_EQ(f.Measure(2)->FindChunk(id), nullptr);
        ASSERT_TRUE(f.context.stack.Undo());
        auto* pBack = dynamic_cast<CMidiChunk*>(f.Measure(2)->FindChunk(id));
        ASSERT_NE(pBack, nullptr);
        EXPECT_EQ(pBack->GetEventData(), data);
        EXPECT_EQ(f.context.Save(), inserted);
        // The first undo took back the deletion, this one the insertion, so the file must match
        // the one saved before the chunk existed.
        ASSERT_TRUE(f.context.stack.Undo());
        EXPECT_EQ(f.context.Save(), empty);
    }
}

TEST(MidiChunkEditTest, AnUndoneDeletionRecreatesTheEventKindItStored)
{
    // The measure chunk's own deletion, without the value change that a MIDI chunk records first:
    // the kind comes back only through the value the deletion kept.
    CMidiChunkFixture f;
    for (const TMidiChunkData& data :
        { MidiData("meta", 0x200, -1, 6, 0, 0, { 'c', 'u', 'e' }), MidiData("sysx", 0x300, -1, 240, 0, 0) }) {
        CMidiChunk* pChunk = f.Insert(f.Measure(2), data);
        ASSERT_NE(pChunk, nullptr);
        EXPECT_EQ(pChunk->GetMidiValue(), int(data.subtype));
        const DWORD id = pChunk->GetObjectId();
        // The qualified name bypasses virtual dispatch and runs the base class deletion directly.
        // What undo can work with is then the value from GetMidiValue, 6 for the "meta" case and
        // 240 for "sysx", so the subtype is what gets compared afterwards and not the payload.
        ASSERT_TRUE(f.Edit([&] { EXPECT_TRUE(pChunk->CMeasureChunk::Delete(&f.context.transaction)); }));
        ASSERT_EQ(f.Measure(2)->FindChunk(id), nullptr);
        ASSERT_TRUE(f.context.stack.Undo());
        auto* pBack = dynamic_cast<CMidiChunk*>(f.Measure(2)->FindChunk(id));
        ASSERT_NE(pBack, nullptr);
        EXPECT_EQ(pBack->GetSubtype(), data.subtype);
    }
    // Every other chunk keeps no value.
    CClefChunk clef(1);
    EXPECT_EQ(clef.GetMidiValue(), 0);
}

TEST(MidiChunkEditTest, ValueSettersRecordOneChangeAndUndoIt)
{
    CMidiChunkFixture f;
    auto* pControl
        = dynamic_cast<CControlEvChunk*>(f.Insert(f.Measure(1), MidiData("ctrl", 0, 1, 0, 10, 20)));
    ASSERT_NE(pControl, nullptr);
    // Value 0 of a controller chunk is its second parameter, which starts at 20 here; the
    // controller number 10 in the first parameter is not touched.
    ASSERT_TRUE(f.Edit([&] { pControl->SetEventValue(&f.context.transaction, 0, 90); }));
    EXPECT_EQ(pControl->GetEventValue(0), 90);
    ASSERT_TRUE(f.Edit([&] { pControl->SetVoice(&f.context.transaction, -1); }));
    EXPECT_EQ(pControl->GetVoice(), -1);
    // Unchanged values record nothing.
    EXPECT_FALSE(f.Edit([&] { pControl->SetValue(&f.context.transaction, 90); }));
    // The refused change to 90 left no step, so these two undos take back the voice first and then
    // the value. Had it recorded one, the voice would still be right but the value would stay at
    // 90.
    ASSERT_TRUE(f.context.stack.Undo());
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_EQ(pControl->GetEventValue(0), 20);
    EXPECT_EQ(pControl->GetVoice(), 1);

    auto* pProgram
        = dynamic_cast<CProgramChangeChunk*>(f.Insert(f.Measure(1), MidiData("pchg", 0, 0, 0, 5, 0)));
    ASSERT_NE(pProgram, nullptr);
    // A program is kept in one byte: 256 + 5 = 261 is cut down to 5, the program already set, so
    // nothing is recorded. The comparison has to come after the cut for this to hold.
    EXPECT_FALSE(f.Edit([&] { pProgram->SetProgram(&f.context.transaction, 256 + 5); }));
    ASSERT_TRUE(f.Edit([&] { pProgram->SetProgram(&f.context.transaction, 6); }));
    EXPECT_EQ(pProgram->GetProgram(), 6);
}

TEST(MidiChunkEditTest, PayloadsThatWouldOverflowTheRecordAreRefused)
{
    CMidiChunkFixture f;
    // A payload record has 27 bytes of frame and common fields and 2 of payload length, so the
    // largest payload is 29 bytes short of the largest record. The writer's length further down
    // confirms this, since it must equal ZAV_MAX_COUNT exactly.
    const std::vector<BYTE> limit(CMidiChunk::MAX_PAYLOAD, 0x20);
    const std::vector<BYTE> tooLong(CMidiChunk::MAX_PAYLOAD + 1, 0x20);
    EXPECT_EQ(f.Insert(f.Measure(0), MidiData("sysx", 0, -1, 240, 0, 0, tooLong)), nullptr);
    CMidiChunk* pChunk = f.Insert(f.Measure(0), MidiData("meta", 0, -1, 1, 0, 0, { 'x' }));
    ASSERT_NE(pChunk, nullptr);
    // A refused SetBytes has to leave the chunk as it was, so the single byte 'x' must still be
    // there afterwards.
    EXPECT_FALSE(pChunk->SetBytes(&f.context.transaction, tooLong));
    EXPECT_EQ(pChunk->GetBytes(), std::vector<BYTE>({ 'x' }));
    // The largest payload still saves as one record of the largest length.
    ASSERT_TRUE(f.Edit([&] { EXPECT_TRUE(pChunk->SetBytes(&f.context.transaction, limit)); }));
    CZAVWriter writer;
    pChunk->Write(writer, false);
    EXPECT_FALSE(writer.HasError());
    EXPECT_EQ(writer.GetLength(), ZAV_MAX_COUNT);
}

TEST(MidiChunkEditTest, PasteSkipsTheTrackNameAndCarriesTheOthersIntoLaterMeasures)
{
    CMidiChunkFixture f;
    CMidiChunk* pName = f.Insert(f.Measure(0), MidiData("meta", 0, -1, 3, 0, 0, { 'P' }));
    CMidiChunk* pText = f.Insert(f.Measure(0), MidiData("meta", 0, -1, 1, 0, 0, { 'T' }));
    CMidiChunk* pBend = f.Insert(f.Measure(0), MidiData("bend", 0, 2, 0, 100, 0));
    ASSERT_TRUE(pName && pText && pBend);
    CPasteAssociationsMap map;
    f.context.transaction.BeginGroup(44181);
    // Subtype 3 is the track name. Copying it would give the target staff a second one, so CopyTo
    // declines and returns false, while text of subtype 1 is copied from the same place.
    EXPECT_FALSE(pName->CopyTo(f.Measure(4), &f.context.transaction, map, nullptr, 0));
    EXPECT_TRUE(pText->CopyTo(f.Measure(4), &f.context.transaction, map, nullptr, 0));
    // One measure spans 32768 in this offset, so 32768 + 16384 means one and a half measures on
    // from measure 4. The copy is expected in measure 5 at half of that bar's length.
    EXPECT_TRUE(pBend->CopyTo(f.Measure(4), &f.context.transaction, map, nullptr, 32768 + 16384));
    f.context.transaction.EndGroup();
    auto* pCopy = dynamic_cast<CMidiChunk*>(f.Measure(5)->GetFirstChunk(CPitchBendChunk::TAG));
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->GetVoice(), 2);
    EXPECT_EQ(pCopy->GetEventTime(), f.Measure(5)->GetBarLength() / 2);
    EXPECT_EQ(f.Measure(4)->GetFirstMidiChunk(CMetaEvChunk::TAG, 3), nullptr);
    EXPECT_NE(f.Measure(4)->GetFirstMidiChunk(CMetaEvChunk::TAG, 1), nullptr);
}

// Notes where each program change is drawn, so a test can count the calls and compare heights
// without rendering anything.
class CProgramChangePainter : public CScorePainter
{
public:
    void DrawProgramChange(int x, int nFineY) override { calls.push_back({ x, nFineY }); }
    std::vector<std::pair<int, int>> calls;
};

TEST(MidiChunkEditTest, ProgramChangeGlyphSitsBelowForVoicesTwoAndThree)
{
    // Fine y grows upwards. Voices 2 and 3 use a value 0x1000 lower than the others, which puts
    // their glyph below. Voice -1, an event without a voice, is treated like voices 0 and 1.
    const std::pair<int, int> cases[]
        = { { -1, 0x08800C00 }, { 0, 0x08800C00 }, { 1, 0x08800C00 }, { 2, 0x087FFC00 }, { 3, 0x087FFC00 } };
    for (const auto& c : cases) {
        CDrawnObjectPool pool;
        CProgramChangeChunk chunk(1);
        chunk.SetEventData(MidiData("pchg", 0, c.first, 0, 3, 0));
        std::vector<int> indices;
        chunk.BuildDrawnObject(pool, 100, 20, indices, 0);
        ASSERT_EQ(indices.size(), 1u);
        CProgramChangePainter painter;
        chunk.Draw(painter, pool.Get(indices[0]), 0, 0);
        ASSERT_EQ(painter.calls.size(), 1u);
        EXPECT_EQ(painter.calls[0].second, c.second) << "voice " << c.first;
        // A null record must be tolerated and draw nothing, so the count of calls stays at one.
        chunk.Draw(painter, nullptr, 0, 0);
        EXPECT_EQ(painter.calls.size(), 1u);
    }
}

TEST(MidiChunkEditTest, AProgramChangeIsPickedByItsEraserAndTheSelectingModes)
{
    CProgramChangeChunk chunk(1);
    struct Case
    {
        DWORD mode;
        int nTool;
        bool bAccepts;
    };
    // Deleting accepts the chunk with tool 0 or with its own tool 16576, but not with another tool
    // such as 16532. Selecting and the properties mode accept it with tools that are not its own.
    // Inserting refuses it even with its own tool, and so does a mode of 0.
    const Case cases[] = {
        { PALETTE_DELETE, 0, true },
        { PALETTE_DELETE, 16576, true },
        { PALETTE_DELETE, 16532, false },
        { PALETTE_INSERT, 16576, false },
        { PALETTE_SELECT, 16400, true },
        { PALETTE_PROPERTIES, 0, true },
        { 0, 16576, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(chunk.AcceptsTool(c.mode, c.nTool, 0), c.bAccepts) << c.mode << " " << c.nTool;

    // Its box: the glyph's width about its x, 512 word units up to a step above the glyph.
    for (const auto& [nVoice, nEnd] :
        { std::pair<int, int> { 0, 0x08800D00 }, std::pair<int, int> { 3, 0x087FFD00 } }) {
        // The pool outlives the chunk that lists its record.
        CDrawnObjectPool pool;
        CProgramChangeChunk placed(2);
        placed.SetEventData(MidiData("pchg", 0, nVoice, 0, 3, 0));
        std::vector<int> indices;
        placed.BuildDrawnObject(pool, 100, 20, indices, 0);
        ASSERT_EQ(indices.size(), 1u);
        const CDrawnObject* pObject = pool.Get(indices[0]);
        // With x at 100 the box runs ten to either side, from 90 to 110. For voice 0 it ends at
        // 0x08800D00, 256 above the glyph's 0x08800C00, and starts 512 lower at 0x08800B00. Since
        // fine y grows upwards, the record's top is the smaller number.
        EXPECT_EQ(pObject->GetLeft(), 90);
        EXPECT_EQ(pObject->GetRight(), 110);
        EXPECT_EQ(pObject->GetBottom(), nEnd) << nVoice;
        EXPECT_EQ(pObject->GetTop(), nEnd - 512) << nVoice;
    }
}

} // namespace
} // namespace qm::test

namespace qm::test {
namespace {

// Walks all measures of the staff and not just the first, so a stray track name further along is
// counted as well.
int CountTrackNames(const CStaff& staff)
{
    int nCount = 0;
    // A deleted measure leaves an empty slot.
    for (int b = 0; b < staff.GetMeasureCount(); ++b)
        if (const CMeasure* pMeasure = staff.GetMeasure(b))
            for (CMeasureChunk* pChunk : pMeasure->GetChunks())
                if (auto* pMeta = dynamic_cast<CMetaEvChunk*>(pChunk))
                    nCount += pMeta->GetSubtype() == CMidiChunk::META_TRACK_NAME ? 1 : 0;
    return nCount;
}

TEST(MidiChunkEditTest, AStaffKeepsExactlyOneTrackNameEqualToItsName)
{
    CMidiChunkFixture f;
    CStaff* pStaff = f.context.Manager(1).GetStaff(0);
    // Nothing to do when it agrees.
    ASSERT_EQ(CountTrackNames(*pStaff), 1);
    EXPECT_FALSE(f.Edit([&] { pStaff->SyncTrackName(&f.context.transaction); }));
    // Without one, one is made at the start of the first measure, undoably.
    ASSERT_TRUE(f.Edit([&] { pStaff->FindTrackNameChunk()->Delete(&f.context.transaction); }));
    ASSERT_EQ(CountTrackNames(*pStaff), 0);
    const std::vector<BYTE> before = f.context.Save();
    ASSERT_TRUE(f.Edit([&] { pStaff->SyncTrackName(&f.context.transaction); }));
    ASSERT_EQ(CountTrackNames(*pStaff), 1);
    auto* pName = dynamic_cast<CMetaEvChunk*>(pStaff->GetMeasure(0)->GetFirstMidiChunk(CMetaEvChunk::TAG, 3));
    ASSERT_NE(pName, nullptr);
    EXPECT_EQ(pName->GetText(), pStaff->GetName());
    EXPECT_EQ(pName->GetEventTime(), 0);
    // A new name updates it, undoably.
    pStaff->SetName("Alto");
    ASSERT_TRUE(f.Edit([&] { pStaff->SyncTrackName(&f.context.transaction); }));
    EXPECT_EQ(CountTrackNames(*pStaff), 1);
    EXPECT_EQ(pName->GetText(), CString("Alto"));
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_EQ(pName->GetText(), CString("Soprano"));
    pStaff->SetName("Soprano");
    // This undoes the creation of the chunk, so the file compared next is the one saved while the
    // staff had no track name.
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_EQ(f.context.Save(), before);

    // Without a transaction the chunk is made directly; a staff that is not an ordinary one loses it.
    pStaff->SyncTrackName(nullptr);
    EXPECT_EQ(CountTrackNames(*pStaff), 1);
    pStaff->SetKind(CStaff::KIND_OSSIA_ABOVE);
    pStaff->SyncTrackName(nullptr);
    EXPECT_EQ(CountTrackNames(*pStaff), 0);
    pStaff->SetKind(CStaff::KIND_MAIN);
}

TEST(MidiChunkEditTest, NameAndTemplateChangesKeepTheTrackNameAndUndoneDeletionsKeepItsPlace)
{
    CMidiChunkFixture f;
    CStaff* pStaff = f.context.Manager(1).GetStaff(0);
    CMeasure* pFirst = pStaff->GetMeasure(0);
    CClefChunk* pClef = nullptr;
    for (CMeasureChunk* pChunk : pFirst->GetChunks())
        pClef = pClef ? pClef : dynamic_cast<CClefChunk*>(pChunk);
    ASSERT_NE(pClef, nullptr);
    ASSERT_EQ(pClef->GetPosition(), 0);
    // The staff's track name sits beside the clef at the measure's start.
    auto trackName
        = [&] { return dynamic_cast<CMetaEvChunk*>(pFirst->GetFirstMidiChunk(CMetaEvChunk::TAG, 3)); };
    ASSERT_NE(trackName(), nullptr);
    const std::vector<BYTE> before = f.context.Save();

    // Deleting the clef and undoing puts it back in its place beside the track name: the same file.
    ASSERT_TRUE(f.Edit([&] { EXPECT_TRUE(DeleteClefUndoable(&f.context.transaction, pClef)); }));
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_EQ(f.context.Save(), before);

    // A rename is one step with its track name; so is a template change of an unnamed staff.
    ASSERT_TRUE(f.Edit([&] { pStaff->ChangeNames(&f.context.transaction, "Alto", "A."); }));
    EXPECT_EQ(trackName()->GetText(), CString("Alto"));
    // With both names empty the track name falls back to the name of the instrument template,
    // which is why the template change below has to update it.
    ASSERT_TRUE(f.Edit([&] { pStaff->ChangeNames(&f.context.transaction, CString(), CString()); }));
    // Picks a template that differs from the present one, 2 if that is 1 and otherwise 1, so that
    // the change really records a step.
    const int nOther = pStaff->GetInstrumentTemplate() == 1 ? 2 : 1;
    ASSERT_TRUE(f.Edit([&] { pStaff->SetInstrumentTemplate(&f.context.transaction, nOther); }));
    EXPECT_EQ(trackName()->GetText(), f.context.Score().GetInstrumentTemplateName(nOther, false));
    // Three steps go back: the template change, the clearing of the names and the rename. Each
    // took its track name change along, or three undos would not reach the saved state.
    for (int nStep = 0; nStep < 3; ++nStep)
        ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_EQ(f.context.Save(), before);
}

// Edits that empty a staff's first measure leave its track name in place in the same step; undone and
// redone, the file is the one before and the one after.
TEST(MidiChunkEditTest, EditsThatClearTheFirstMeasureKeepTheTrackName)
{
    struct Case
    {
        const char* what;
        std::function<bool(CMeasure&, CEditTransaction&)> edit;
    };
    const Case cases[] = {
        { "clear the measure",
            [](CMeasure& m, CEditTransaction& t) {
                m.ClearContent(&t, true);
                return true;
            } },
        { "multi-measure rest on its column",
            [](CMeasure& m, CEditTransaction& t) {
                m.GetSystem()->SetMultiRest(&t, 4);
                return true;
            } },
        { "delete the measure", [](CMeasure& m, CEditTransaction& t) { return m.Delete(&t); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMidiChunkFixture f;
        CStaff* pStaff = f.context.Manager(1).GetStaff(0);
        // Deleted measures leave null slots, so the first measure is searched for at each call.
        // After the deletion case it is the next one along, and the track name must have moved
        // there.
        const auto firstMeasure = [&] {
            CMeasure* pMeasure = nullptr;
            for (int b = 0; !pMeasure && b < pStaff->GetMeasureCount(); ++b)
                pMeasure = pStaff->GetMeasure(b);
            return pMeasure;
        };
        // An ASSERT in a lambda leaves the lambda and not the test, so a missing chunk ends this
        // check and the steps after it still run.
        const auto expectTrackName = [&] {
            EXPECT_EQ(CountTrackNames(*pStaff), 1);
            const CMetaEvChunk* pName = pStaff->FindTrackNameChunk();
            ASSERT_NE(pName, nullptr);
            EXPECT_EQ(pName->GetMeasure(), firstMeasure());
            EXPECT_EQ(pName->GetText(), pStaff->GetName());
            EXPECT_EQ(pName->GetEventTime(), 0);
        };
        expectTrackName();
        const std::vector<BYTE> before = f.context.Save();
        ASSERT_TRUE(f.Edit([&] { EXPECT_TRUE(c.edit(*firstMeasure(), f.context.transaction)); }));
        expectTrackName();
        const std::vector<BYTE> after = f.context.Save();
        ASSERT_TRUE(f.context.stack.Undo());
        expectTrackName();
        EXPECT_EQ(f.context.Save(), before);
        ASSERT_TRUE(f.context.stack.Redo());
        expectTrackName();
        EXPECT_EQ(f.context.Save(), after);
    }
}

// A file whose staves hold their track names loads unchanged; loading brings any other in step:
// a stale text follows the name, a missing one is made, an ossia staff's and a second one go.
TEST(MidiChunkEditTest, LoadingKeepsAFileInStepAndBringsTheOthersInStep)
{
    struct Case
    {
        const char* what;
        std::function<void(CScore&)> change;
    };
    const auto voiceStaff
        = [](CScore& score) { return score.GetPart(1)->GetSystemManager()->GetMainStaff(0); };
    // Adds a chunk without a transaction and without syncing the staff, which is how the cases
    // below bring a score out of step before it is saved.
    const auto addTrackName = [](CScore& score, CMeasure* pMeasure, const char* pszText) {
        auto* pChunk = new CMetaEvChunk(FixtureNewId(score), CMidiChunk::META_TRACK_NAME);
        pChunk->SetText(nullptr, pszText);
        ASSERT_TRUE(pMeasure->AddChunk(pChunk));
    };
    const Case cases[] = {
        { "in step", [](CScore&) {} },
        { "renamed without its track name", [&](CScore& score) { voiceStaff(score)->SetName("Alto"); } },
        { "no track name", [&](CScore& score) { voiceStaff(score)->FindTrackNameChunk()->Delete(nullptr); } },
        { "a second track name",
            [&](CScore& score) { addTrackName(score, voiceStaff(score)->GetMeasure(3), "Soprano"); } },
        { "an ossia staff's track name",
            [&](CScore& score) {
                CStaff* pOssia = voiceStaff(score)->GetOrCreateOssiaAbove(nullptr, 0, voiceStaff(score));
                ASSERT_NE(pOssia, nullptr);
                addTrackName(score, pOssia->GetMeasure(2), "Ossia");
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CStandaloneScoreDocument document;
        std::unique_ptr<CScore> pScore = MakeFixtureScore(document);
        c.change(*pScore);
        // Each score gets a document of its own, declared before it so that it is destroyed after
        // it.
        CStandaloneScoreDocument loadedDocument;
        std::unique_ptr<CScore> pLoaded = LoadScoreBytes(SaveScoreBytes(*pScore), loadedDocument);
        ASSERT_NE(pLoaded, nullptr);
        for (int nPart = 0; nPart < pLoaded->GetPartCount(); ++nPart) {
            const CSystemManager& manager = *pLoaded->GetPart(nPart)->GetSystemManager();
            for (int nStaff = 0; nStaff < manager.GetStaffCount(); ++nStaff) {
                const CStaff& staff = *manager.GetStaff(nStaff);
                ASSERT_EQ(CountTrackNames(staff), staff.IsOssia() ? 0 : 1) << nPart << " " << nStaff;
                if (!staff.IsOssia()) {
                    EXPECT_EQ(staff.FindTrackNameChunk()->GetText(), staff.GetName());
                }
            }
        }
        // In the case with two track names the extra one sits in measure 3, so this also checks
        // that loading kept the one in the first measure.
        EXPECT_EQ(
            voiceStaff(*pLoaded)->FindTrackNameChunk()->GetMeasure(), voiceStaff(*pLoaded)->GetMeasure(0));
        // Once loaded, the file is in step: loading it again changes nothing, even when the load made
        // or dropped a chunk (saves write ids in record order).
        std::vector<BYTE> saved = SaveScoreBytes(*pLoaded);
        CStandaloneScoreDocument againDocument;
        std::unique_ptr<CScore> pAgain = LoadScoreBytes(saved, againDocument);
        ASSERT_NE(pAgain, nullptr);
        EXPECT_TRUE(SaveScoreBytes(*pAgain) == saved);
        saved = SaveScoreBytes(*pAgain);
        CStandaloneScoreDocument thirdDocument;
        std::unique_ptr<CScore> pThird = LoadScoreBytes(saved, thirdDocument);
        ASSERT_NE(pThird, nullptr);
        EXPECT_TRUE(SaveScoreBytes(*pThird) == saved);
    }
}

TEST(MidiChunkEditTest, PanningAStaffIsOneUndoStepOfAControllerPerVoice)
{
    CMidiChunkFixture f;
    CStaff* pStaff = f.context.Manager(1).GetStaff(0);
    const std::vector<BYTE> before = f.context.Save();
    const int nSteps = f.context.stack.GetUndoCount();
    // 114 + 128 = 242, and its low seven bits are 114 again. No group is opened here, so
    // SetVoicesPan itself has to gather the chunks for all voices into one step.
    pStaff->SetVoicesPan(&f.context.transaction, 114 + 128); // only the low seven bits count
    EXPECT_EQ(f.context.stack.GetUndoCount(), nSteps + 1);
    EXPECT_EQ(f.context.stack.GetHistoryNames(CUndoStack::ID_EDIT_UNDO).front(),
        CString("Change controller value"));
    std::vector<TMidiChunkData> controls;
    for (CMeasureChunk* pChunk : pStaff->GetMeasure(0)->GetChunks())
        if (auto* pControl = dynamic_cast<CControlEvChunk*>(pChunk))
            controls.push_back(pControl->GetEventData());
    std::vector<TMidiChunkData> expected;
    // One controller 10 for each voice, in voice order and at time 0. The seven-bit pan is stored
    // above seven lower bits, so 114 becomes 114 * 128 = 14592.
    for (int nVoice = 0; nVoice < CStaff::VOICE_COUNT; ++nVoice)
        expected.push_back(MidiData("ctrl", 0, nVoice, 0, 10, 114 * 128));
    EXPECT_EQ(controls, expected);
    ASSERT_TRUE(f.context.stack.Undo());
    EXPECT_EQ(f.context.Save(), before);
}

} // namespace
} // namespace qm::test
