// The 'stem', 'note', 'rest' and 'vert' records: round trips, the fields older format versions
// lack, save against copy, and damaged streams.
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "score/model/measure.h"
#include "score/model/tests/scoretestdoubles.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/stemchunk.h"
#include "scorefile/chunklistreader.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <memory>
#include <ostream>
#include <vector>

namespace qm {
namespace {

using test::CByteBuilder;

class NoteRecordTest : public ::testing::Test
{
protected:
    // The filter rules belong to the whole process, so muting the qm categories here lasts until
    // TearDown puts an empty rule set in place. Any rules set by code before the test are not
    // brought back by that.
    void SetUp() override { QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false")); }
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }
};

// A measure with one event: a dotted eighth chord C#4-E4 with marks in voice 0 and a quarter rest
// in voice 1; the event carries a syllable.
std::unique_ptr<CMeasure> NoteRecordMeasure()
{
    // Ids are given by hand: 1 for the measure, 2 for the event, 3 for the stem, 4 and 5 for its
    // notes and 6 for the rest. The reading tests look for them again, so they must stay distinct.
    auto pMeasure = std::make_unique<CMeasure>(1);
    auto* pEvent = new CVerticalEventChunk(2);
    pEvent->SetPositionDirect(4000);
    pMeasure->AddChunk(pEvent);
    CLyric lyric;
    lyric.Set(0, '-', CString("la"));
    pEvent->SetLyric(lyric, 0);

    auto* pStem = new CStemChunk(3, 5, 1);
    // The event hands its symbols out by voice, as GetVoice(0) and GetVoice(1) do further down, so
    // the voice is set before the stem is attached.
    pStem->SetVoiceDirect(0);
    pStem->AttachToVerticalEvent(pEvent);
    TArticulations articulations;
    articulations.Set(TArticulations::STACCATO, -1);
    articulations.Set(TArticulations::SFORZATO, 2);
    articulations.Set(TArticulations::TURN, 1);
    articulations.Set(TArticulations::UPPER_ALTERATION, 1);
    articulations.Set(TArticulations::LOWER_ALTERATION, -1);
    pStem->SetArticulations(articulations);
    pStem->SetStemHeight(-1500);
    // A stem whose record lacks this field ends up with 1, as the version table below shows.
    // Storing 0 makes sure that a round trip which lost the field would be noticed.
    pStem->SetParam(CStemChunk::PARAM_HALF_BEAM, 0);
    CNoteChunk* pLow = pStem->CreateNote(4);
    // Codes count staff steps and leave the accidental to its own field: 0x87FFE lies two steps
    // below 0x88000, as C4 lies two below E4. The sharp set next turns C4 into C#4.
    pLow->SetParam(CNoteChunk::PARAM_CODE, 0x87FFE);
    pLow->SetParam(CNoteChunk::PARAM_ACCIDENTAL, CNoteChunk::ACC_SHARP);
    pLow->SetVelocityDirect(70);
    pLow->SetParam(CNoteChunk::PARAM_HEAD_SHAPE, 3);
    pStem->CreateNote(5)->SetParam(CNoteChunk::PARAM_CODE, 0x88000);

    auto* pRest = new CRestChunk(6, 4, 2);
    pRest->SetVoiceDirect(1);
    pRest->AttachToVerticalEvent(pEvent);
    pRest->SetBasePitch(0x88002);
    pMeasure->ApplyContext();
    return pMeasure;
}

std::vector<BYTE> WriteMeasure(CMeasure& measure, bool bMarkedOnly)
{
    CZAVWriter writer;
    measure.Write(writer, bMarkedOnly);
    EXPECT_FALSE(writer.HasError());
    return test::WrittenBytes(writer);
}

// Reads records without renumbering; the first object is the measure, which owns the rest.
std::unique_ptr<CMeasure> ReadMeasure(const std::vector<BYTE>& bytes, int nVersion = 586)
{
    // Takes the loading steps one by one: records become objects, ids are mapped to objects, links
    // are resolved, and then the objects finish their loading. The order matters, since records
    // refer to each other by id and a stem may name a note that comes after it in the stream.
    CZAVReader reader(CString(), nullptr);
    reader.LoadFromBytes(bytes.data(), int(bytes.size()));
    reader.SetVersion(WORD(nVersion));
    CScoreObjectList objects;
    EXPECT_TRUE(ReadScoreObjects(objects, reader));
    CScoreIdMap idMap;
    BuildIdMap(objects, idMap);
    LinkScoreObjects(objects, idMap);
    AfterLoadScoreObjects(objects);
    std::unique_ptr<CMeasure> pMeasure;
    if (!objects.empty())
        pMeasure.reset(dynamic_cast<CMeasure*>(objects.front()));
    EXPECT_NE(pMeasure, nullptr);
    if (pMeasure) {
        objects.erase(objects.begin());
        // Everything but the measure must have found an owner through the links. An object left
        // over here would not be freed with the measure.
        for (CScoreObject* pObject : objects)
            EXPECT_TRUE(pObject->IsOwned()) << ScoreTagText(pObject->GetTag()).toStdString();
        pMeasure->ApplyContext();
    }
    return pMeasure;
}

TEST_F(NoteRecordTest, MeasureWithChordRestAndLyricReadsBackToTheSameBytes)
{
    std::unique_ptr<CMeasure> pOriginal = NoteRecordMeasure();
    const std::vector<BYTE> bytes = WriteMeasure(*pOriginal, false);
    std::unique_ptr<CMeasure> pRead = ReadMeasure(bytes);
    ASSERT_NE(pRead, nullptr);
    // Comparing bytes covers fields that the checks below do not name one by one.
    EXPECT_EQ(WriteMeasure(*pRead, false), bytes);

    // The stem and the rest hang on the event and are not chunks of the measure itself, so one
    // chunk is expected here.
    ASSERT_EQ(pRead->GetChunks().size(), 1u);
    auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pRead->GetChunks().front());
    ASSERT_NE(pEvent, nullptr);
    EXPECT_EQ(pEvent->GetLyric(0).GetText(), CString("la"));
    auto* pStem = dynamic_cast<CStemChunk*>(pEvent->GetVoice(0));
    auto* pRest = dynamic_cast<CRestChunk*>(pEvent->GetVoice(1));
    ASSERT_NE(pStem, nullptr);
    ASSERT_NE(pRest, nullptr);
    EXPECT_EQ(pStem->GetArticulations(),
        dynamic_cast<CStemChunk*>(
            dynamic_cast<CVerticalEventChunk*>(pOriginal->GetChunks().front())->GetVoice(0))
            ->GetArticulations());
    EXPECT_EQ(pStem->GetStemHeight(), -1500);
    EXPECT_EQ(pStem->GetParam(CStemChunk::PARAM_HALF_BEAM), 0);
    ASSERT_EQ(pStem->CountNotes(), 2);
    const CNoteChunk* pLow = pStem->GetFirstNote();
    EXPECT_EQ(pLow->GetObjectId(), 4u);
    EXPECT_EQ(pLow->GetAccidentalFlags(), CNoteChunk::ACC_SHARP);
    EXPECT_EQ(pLow->GetVelocity(), 70);
    EXPECT_EQ(pLow->GetHeadShape(), 3);
    EXPECT_EQ(pLow->GetMidiPitch(), 61);
    EXPECT_EQ(pRest->GetBasePitch(), 0x88002);
    EXPECT_EQ(pRest->GetDots(), 2);
}

TEST_F(NoteRecordTest, SaveRecomputesStepAndAlterationWhileACopyKeepsTheStoredOnes)
{
    std::unique_ptr<CMeasure> pMeasure = NoteRecordMeasure();
    auto* pEvent = static_cast<CVerticalEventChunk*>(pMeasure->GetChunks().front());
    auto* pStem = static_cast<CStemChunk*>(pEvent->GetVoice(0));
    CNoteChunk* pLow = pStem->GetFirstNote();

    // Fresh notes store step 0 and alteration 0 until they are saved.
    EXPECT_EQ(pLow->GetDiatonicStep(), 0);
    pEvent->SetMarked(true);
    CZAVWriter copy;
    pEvent->Write(copy, true);
    // Makes sure the marked copy really wrote the event; with an empty copy the unchanged step and
    // alteration below would prove nothing.
    ASSERT_GT(copy.GetLength(), 100);
    EXPECT_EQ(pLow->GetDiatonicStep(), 0);
    EXPECT_EQ(pLow->GetAlteration(), 0);

    CZAVWriter save;
    pEvent->Write(save, false);
    // Step 35 is five octaves of seven steps, just as C4 is MIDI pitch 60, five octaves of twelve
    // semitones. The sharp is held apart as alteration 1. Writing in save mode thus changes the
    // note, not just the stream.
    EXPECT_EQ(pLow->GetDiatonicStep(), 35);
    EXPECT_EQ(pLow->GetAlteration(), 1);
}

struct TVersionCase
{
    int nVersion;
    int nSforzato;
    int nUpper;
    int nLower;
    int nHalfBeam;
    int nCachedPitch;
};

// Google Test finds this overload by argument lookup and prints the version in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const TVersionCase& c, std::ostream* pStream)
{
    *pStream << "version " << c.nVersion;
}

class NoteRecordVersionTest : public ::testing::TestWithParam<TVersionCase>
{
protected:
    void SetUp() override { QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false")); }
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }
};

// Builds a stem and its note as a given format version stored them. The thresholds mark where a
// field joined the record: 513 for the sforzato, 517 for the two alterations, 519 for the half
// beam and 579 for the cached pitch. A field written for the wrong version would shift all that
// follow it.
std::vector<BYTE> VersionedStemAndNote(int nVersion)
{
    CByteBuilder stem;
    // Duration body: no event, voices -1, quarter, no dots, layout 0, no fermata, shown, no image.
    stem.U32(0).U8(0xFF).U8(0xFF).U16(4).U8(0).U8(0).U8(0).U8(0).U8(0).U16(0xFFFF);
    stem.U8(0xFF); // staccato above
    for (int i = 1; i <= 8; ++i)
        stem.U8(0);
    if (nVersion >= 513)
        stem.U8(1);
    stem.U8(20).U8(40).U8(25); // bytes 12, 10, 11
    if (nVersion >= 517)
        stem.U8(1).U8(0xFF);
    stem.U32(1792);
    if (nVersion >= 519)
        stem.U8(0);
    // One note with id 31; the note record in turn starts with the stem's id 30. Both must match
    // the frame ids below for the linking to join them.
    stem.U16(1).U32(31).U16(0);

    CByteBuilder note;
    note.U32(30).U32(0x87FFE).U8(0).U8(35).U8(0);
    if (nVersion >= 579)
        note.U8(61);
    note.U16(4).U32(0).U32(0).U32(0).U32(0).U8(70).U8(2).U16(0xFFFF);

    CByteBuilder all;
    all.Frame("stem", int(10 + stem.bytes.size()), 30);
    all.bytes.insert(all.bytes.end(), stem.bytes.begin(), stem.bytes.end());
    all.Frame("note", int(10 + note.bytes.size()), 31);
    all.bytes.insert(all.bytes.end(), note.bytes.begin(), note.bytes.end());
    return all.bytes;
}

TEST_P(NoteRecordVersionTest, MissingFieldsKeepTheirDefaults)
{
    const TVersionCase& c = GetParam();
    const std::vector<BYTE> bytes = VersionedStemAndNote(c.nVersion);
    CZAVReader reader(CString(), nullptr);
    reader.LoadFromBytes(bytes.data(), int(bytes.size()));
    reader.SetVersion(WORD(c.nVersion));
    CScoreObjectList objects;
    ASSERT_TRUE(ReadScoreObjects(objects, reader));
    ASSERT_EQ(objects.size(), 2u);
    CScoreIdMap idMap;
    BuildIdMap(objects, idMap);
    LinkScoreObjects(objects, idMap);
    AfterLoadScoreObjects(objects);
    // The stem is the root of the two objects. Once linked it owns the note, so holding the stem
    // alone frees both.
    std::unique_ptr<CStemChunk> pStem(dynamic_cast<CStemChunk*>(objects[0]));
    ASSERT_NE(pStem, nullptr);

    const TArticulations& articulations = pStem->GetArticulations();
    EXPECT_EQ(articulations.Get(TArticulations::STACCATO), -1);
    EXPECT_EQ(articulations.Get(TArticulations::SFORZATO), c.nSforzato);
    EXPECT_EQ(articulations.Get(TArticulations::ACCENT_INCREASE), 20);
    EXPECT_EQ(articulations.Get(TArticulations::STACCATO_LENGTH), 40);
    EXPECT_EQ(articulations.Get(TArticulations::TENUTO_LENGTH), 25);
    EXPECT_EQ(articulations.Get(TArticulations::UPPER_ALTERATION), c.nUpper);
    EXPECT_EQ(articulations.Get(TArticulations::LOWER_ALTERATION), c.nLower);
    EXPECT_EQ(pStem->GetStemHeight(), 1792);
    EXPECT_EQ(pStem->GetParam(CStemChunk::PARAM_HALF_BEAM), c.nHalfBeam);
    ASSERT_EQ(pStem->CountNotes(), 1);
    const CNoteChunk* pNote = pStem->GetFirstNote();
    EXPECT_EQ(pNote->GetCode(), 0x87FFE);
    EXPECT_EQ(pNote->GetDiatonicStep(), 35);
    EXPECT_EQ(pNote->GetCachedMidiPitch(), c.nCachedPitch);
    EXPECT_EQ(pNote->GetVelocity(), 70);
    EXPECT_EQ(pNote->GetHeadShape(), 2);
}

// The rows sit on either side of the thresholds. At 512 the sforzato and both alterations are
// absent and read as 0, while the half beam falls back to 1. At 519 its stored 0 shows up.
// Versions 578 and 579 differ in the cached pitch alone, 0 against 61.
const TVersionCase kVersionCases[] = {
    { 512, 0, 0, 0, 1, 0 },
    { 517, 1, 1, -1, 1, 0 },
    { 519, 1, 1, -1, 0, 0 },
    { 578, 1, 1, -1, 0, 0 },
    { 579, 1, 1, -1, 0, 61 },
};

INSTANTIATE_TEST_SUITE_P(Versions, NoteRecordVersionTest, ::testing::ValuesIn(kVersionCases),
    [](const ::testing::TestParamInfo<TVersionCase>& info) { return std::to_string(info.param.nVersion); });

// Every prefix of a valid stream, and every byte of it set to 0xFF in turn (counts, lengths, codes
// and ids out of range), loads without a crash; what loads is consistent enough to write again.
TEST_F(NoteRecordTest, DamagedStreamsLoadWithoutCrashing)
{
    std::unique_ptr<CMeasure> pMeasure = NoteRecordMeasure();
    const std::vector<BYTE> bytes = WriteMeasure(*pMeasure, false);
    auto loadAll = [](const std::vector<BYTE>& data) {
        CZAVReader reader(CString(), nullptr);
        reader.LoadFromBytes(data.data(), int(data.size()));
        reader.SetVersion(586);
        DWORD counter = 1000;
        CScoreObjectList objects;
        LoadScoreObjects(reader, counter, false, objects);
        for (CScoreObject* pObject : objects) {
            // Writing the loaded measure again walks its objects, so a dangling link or a bad
            // count left by the damage would come to light here.
            if (auto* pLoaded = dynamic_cast<CMeasure*>(pObject)) {
                CZAVWriter writer;
                pLoaded->Write(writer, false);
            }
        }
        // Objects that found an owner are freed by it, so the list must not delete them a second
        // time.
        DeleteUnownedObjects(objects);
    };
    // Starts with an empty stream and ends one byte short of the full one.
    for (std::size_t n = 0; n < bytes.size(); ++n)
        loadAll(std::vector<BYTE>(bytes.begin(), bytes.begin() + std::ptrdiff_t(n)));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::vector<BYTE> damaged = bytes;
        damaged[i] = 0xFF;
        loadAll(damaged);
    }
}

TEST_F(NoteRecordTest, StemRecordClaimingMoreNotesThanItHoldsIsDropped)
{
    CByteBuilder stem;
    stem.U32(0).U8(0xFF).U8(0xFF).U16(4).U8(0).U8(0).U8(0).U8(0).U8(0).U16(0xFFFF);
    for (int i = 0; i < 15; ++i)
        stem.U8(0);
    // The note count says 1000, but one id, 31, and a closing 16-bit zero are all that follow. The
    // fifteen zeros before it fill the marks as a record of version 586 has them: 9 + 1 + 3 + 2.
    stem.U32(1792).U8(1).U16(1000).U32(31).U16(0);
    CByteBuilder all;
    all.Frame("stem", int(10 + stem.bytes.size()), 30);
    all.bytes.insert(all.bytes.end(), stem.bytes.begin(), stem.bytes.end());
    CZAVReader reader(CString(), nullptr);
    reader.LoadFromBytes(all.bytes.data(), int(all.bytes.size()));
    reader.SetVersion(586);
    CScoreObjectList objects;
    // The frame length is right, so the reader can step over the bad record: reading as a whole
    // succeeds and the list stays empty.
    EXPECT_TRUE(ReadScoreObjects(objects, reader));
    EXPECT_TRUE(objects.empty());
    DeleteUnownedObjects(objects);
}

} // namespace
} // namespace qm
