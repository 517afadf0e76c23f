// The chunk-list reader: records into objects, damaged records, the file header's versions, the id
// map, renumbering, and the objects a damaged stream leaves without an owner.
#include "framework/io/zavformat.h"
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "resources/resourcestrings.h"
#include "score/model/measure.h"
#include "score/model/scoreobjectregistry.h"
#include "score/model/tests/scoretestdoubles.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/timesignaturechunk.h"
#include "scorefile/chunklistreader.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include <QLoggingCategory>

namespace qm {
namespace {

using test::CByteBuilder;

// Gives a reader over bare records with no file header, so the version has to be set by hand. The
// header test passes 0 and leaves the version to CheckHeader.
std::unique_ptr<CZAVReader> ReaderOver(const std::vector<BYTE>& bytes, WORD nVersion = ZAV_CURRENT_VERSION)
{
    auto pReader = std::make_unique<CZAVReader>("", nullptr);
    pReader->LoadFromBytes(bytes.data(), int(bytes.size()));
    pReader->SetVersion(nVersion);
    return pReader;
}

// Owns what a test reads.
struct LoadedObjects
{
    // Holds raw pointers and deletes them even when a failed ASSERT leaves the test early. A test
    // that deletes an object itself must take it off this list first.
    CScoreObjectList objects;
    ~LoadedObjects()
    {
        for (CScoreObject* pObject : objects)
            delete pObject;
    }
};

// Switches off the qm log categories around each test, since damaged data is read on purpose, and
// clears the filter rules afterwards.
class ChunkListReaderTest : public ::testing::Test
{
protected:
    void SetUp() override { QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false")); }
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }
};

// The length counts the whole record: a frame of 10 bytes and a body of four single bytes make 14.
// Returns the builder, so calls can be chained.
CByteBuilder& KeySignatureRecord(CByteBuilder& b, DWORD id, int nCount)
{
    return b.Frame("kysg", 14, id).U8(CKeySignatureChunk::KIND_SHARPS).U8(DWORD(nCount)).U8(0).U8(0);
}

// A frame of 10 bytes, two 4-byte numbers and two single bytes: 10 + 8 + 2 = 20.
CByteBuilder& TimeSignatureRecord(CByteBuilder& b, DWORD id, int nNumerator, int nDenominator)
{
    return b.Frame("tmsg", 20, id).U32(DWORD(nNumerator)).U32(DWORD(nDenominator)).U8(1).U8(0);
}

TEST_F(ChunkListReaderTest, AnUnknownRecordBetweenTwoIsSkippedExactly)
{
    CByteBuilder b;
    KeySignatureRecord(b, 7, 3);
    // Seven body bytes after the frame, 17 in all. A skip that is off by even one byte would
    // misread the time signature that follows.
    b.Frame("zzzz", 17, 8).U32(0x6B797367).U16(14).U8(1);
    TimeSignatureRecord(b, 9, 6, 8);
    const auto pReader = ReaderOver(b.bytes);
    CZAVReader& reader = *pReader;
    LoadedObjects loaded;
    ASSERT_TRUE(ReadScoreObjects(loaded.objects, reader));
    ASSERT_EQ(loaded.objects.size(), 2u);
    // The last record ended exactly at the end of the data, with nothing left over.
    EXPECT_EQ(reader.GetPosition(), reader.GetSize());
    EXPECT_FALSE(reader.IsCorrupt());
    auto* pKey = dynamic_cast<CKeySignatureChunk*>(loaded.objects[0]);
    auto* pTime = dynamic_cast<CTimeSignatureChunk*>(loaded.objects[1]);
    ASSERT_TRUE(pKey && pTime);
    EXPECT_EQ(pKey->GetCount(), 3);
    EXPECT_EQ(pKey->GetObjectId(), 7u);
    // 6/8 comes to 129024, which is 21504 for each eighth.
    EXPECT_EQ(pTime->GetBarLength(), 129024);
    EXPECT_EQ(pTime->GetObjectId(), 9u);
}

TEST_F(ChunkListReaderTest, EmptyDataGivesNoObjects)
{
    // Having no records at all is a normal end of the list and not damage.
    const auto pReader = ReaderOver({});
    CZAVReader& reader = *pReader;
    LoadedObjects loaded;
    EXPECT_TRUE(ReadScoreObjects(loaded.objects, reader));
    EXPECT_TRUE(loaded.objects.empty());
}

// A record whose length cannot hold its own frame fails the reading; what came before stays.
TEST_F(ChunkListReaderTest, ALengthShorterThanTheFrameFailsAndKeepsTheRecordsBefore)
{
    // The frame alone takes 10 bytes, so 9 is the largest length that cannot be right; 0 and 1
    // would hardly move the reader on.
    for (int nLength : { 0, 1, 9 }) {
        CByteBuilder b;
        KeySignatureRecord(b, 7, 3);
        KeySignatureRecord(b, 8, 2);
        // The builder writes the length as given, although four body bytes follow.
        b.Frame("kysg", nLength, 9).U8(0).U8(0).U8(0).U8(0);
        KeySignatureRecord(b, 10, 1);
        const auto pReader = ReaderOver(b.bytes);
        CZAVReader& reader = *pReader;
        LoadedObjects loaded;
        EXPECT_FALSE(ReadScoreObjects(loaded.objects, reader)) << nLength;
        // The sound record with id 10 behind the damaged one is not read: without a usable length
        // its start is unknown.
        ASSERT_EQ(loaded.objects.size(), 2u) << nLength;
        EXPECT_EQ(loaded.objects[1]->GetObjectId(), 8u);
    }
}

// The body reader sees only its own record: a short body is skipped to the record's end, and a body
// that needs more than its record holds is dropped without disturbing the next record.
TEST_F(ChunkListReaderTest, BodiesReadShortOrLongLeaveTheNextRecordUndisturbed)
{
    CByteBuilder b;
    // 10 bytes of frame, 4 of body and 6 spare make up the length of 20.
    b.Frame("kysg", 20, 7).U8(128).U8(4).U8(0).U8(0).U32(0xDEADBEEF).U16(0xFFFF); // six spare bytes
    // A time signature body takes 10 bytes and this record has room for 6. Reading on would eat
    // into the next record.
    b.Frame("tmsg", 16, 8).U32(6).U16(8); // body cut after 6 bytes
    KeySignatureRecord(b, 9, 5);
    const auto pReader = ReaderOver(b.bytes);
    CZAVReader& reader = *pReader;
    LoadedObjects loaded;
    // Dropping one record does not fail the reading as a whole.
    ASSERT_TRUE(ReadScoreObjects(loaded.objects, reader));
    ASSERT_EQ(loaded.objects.size(), 2u);
    EXPECT_EQ(static_cast<CKeySignatureChunk*>(loaded.objects[0])->GetCount(), 4);
    // The second object is the record with id 9, so the cut time signature with id 8 made none.
    EXPECT_EQ(loaded.objects[1]->GetObjectId(), 9u);
    EXPECT_EQ(static_cast<CKeySignatureChunk*>(loaded.objects[1])->GetCount(), 5);
    EXPECT_EQ(reader.GetPosition(), reader.GetSize());
}

TEST_F(ChunkListReaderTest, ARecordRunningPastTheEndEndsTheReading)
{
    // The body is whole but the length claims more: the object is kept and the reading ends.
    CByteBuilder whole;
    KeySignatureRecord(whole, 7, 3);
    // The length of 40 promises 30 body bytes, but only the 4 a key signature needs are there.
    whole.Frame("kysg", 40, 8).U8(128).U8(2).U8(0).U8(0);
    const auto pReader = ReaderOver(whole.bytes);
    CZAVReader& reader = *pReader;
    LoadedObjects loaded;
    EXPECT_TRUE(ReadScoreObjects(loaded.objects, reader));
    EXPECT_EQ(loaded.objects.size(), 2u);
    // The reader stops at the end of the data and not where the length points.
    EXPECT_EQ(reader.GetPosition(), reader.GetSize());

    // A body cut by the end of the data, and a frame cut by it: nothing is made of them.
    for (std::size_t nCut : { std::size_t(2), std::size_t(5), std::size_t(8) }) {
        CByteBuilder cut;
        KeySignatureRecord(cut, 7, 3);
        TimeSignatureRecord(cut, 8, 3, 4);
        // Takes off the 20-byte time signature and puts back its first nCut bytes. With 2, 5 or 8
        // bytes left, not even its 10-byte frame is whole.
        cut.bytes.resize(cut.bytes.size() - 20 + nCut);
        const auto pCutReader = ReaderOver(cut.bytes);
        CZAVReader& cutReader = *pCutReader;
        LoadedObjects cutLoaded;
        // Data that ends inside a record counts as the end of the list, unlike a length too small
        // for the frame, which fails.
        EXPECT_TRUE(ReadScoreObjects(cutLoaded.objects, cutReader)) << nCut;
        EXPECT_EQ(cutLoaded.objects.size(), 1u) << nCut;
        EXPECT_EQ(cutReader.GetPosition(), cutReader.GetSize()) << nCut;
    }
}

TEST_F(ChunkListReaderTest, FileHeadersOfEveryVersion)
{
    struct THeaderCase
    {
        // Exactly four characters, as each one is passed to MakeZAVTag by index.
        const char* pszTag;
        WORD nVersion;
        ZAVHeaderCheck expected;
    };
    const THeaderCase cases[] = {
        { "EMNF", 586, ZAVHeaderCheck::Records },
        { "ZAV ", 512, ZAVHeaderCheck::Records },
        { "ZAV ", 511, ZAVHeaderCheck::OldLayout },
        { "ZAV ", 587, ZAVHeaderCheck::TooNew },
        { "EMNF", 587, ZAVHeaderCheck::TooNew },
    };
    for (const THeaderCase& c : cases) {
        CByteBuilder b;
        // The header is the tag followed by a 2-byte version; the records start right behind it.
        b.U32(MakeZAVTag(c.pszTag[0], c.pszTag[1], c.pszTag[2], c.pszTag[3])).U16(c.nVersion);
        KeySignatureRecord(b, 7, 3);
        // The version starts as 0, so the reader holds no usable one before CheckHeader runs.
        const auto pReader = ReaderOver(b.bytes, 0);
        CZAVReader& reader = *pReader;
        const ZAVHeaderCheck check = reader.CheckHeader();
        EXPECT_EQ(check, c.expected) << c.pszTag << c.nVersion;
        if (check == ZAVHeaderCheck::TooNew) {
            EXPECT_EQ(GetResourceString(GetZAVHeaderMessageId(check)), CString("Incorrect file version"));
            // There is nothing to read after a header that was turned down; of the messages, only
            // the one for a newer file is compared.
            continue;
        }
        if (check != ZAVHeaderCheck::Records)
            continue;
        // Goes on from where CheckHeader left the reader, so getting one object also shows that
        // the header was passed exactly.
        LoadedObjects loaded;
        EXPECT_TRUE(ReadScoreObjects(loaded.objects, reader));
        EXPECT_EQ(loaded.objects.size(), 1u);
    }
}

// Every tag a score file stores as a record makes an object of that tag with the record's id; the
// score record, spanner anchors and visiting chunks write no record of their own and make none.
TEST_F(ChunkListReaderTest, EveryStoredTagMakesItsObjectAndNoOtherTagDoes)
{
    const char* const recordTags[] = { "part", "staf", "syst", "meas", "vert", "stem", "rest", "tstm", "note",
        "tnot", "clef", "kysg", "tmsg", "brln", "repe", "arpg", "brth", "dyns", "expr", "fing", "temk",
        "temp", "temr", "pedl", "ped-", "ped^", "acc-", "al8-", "bea-", "cre-", "dyn-", "gli-", "oss-",
        "slu-", "tie-", "tre-", "tri-", "tup-", "acc[", "acc]", "al8[", "al8]", "cre[", "cre]", "dyn[",
        "dyn]", "oss[", "oss]", "slu[", "slu]", "tri[", "tri]", "tup[", "tup]", "chpr", "kepr", "ctrl",
        "bend", "pchg", "meta", "sysx" };
    const CScoreObjectRegistry& registry = CScoreObjectRegistry::Instance();
    for (const char* pszTag : recordTags) {
        CScoreObjectCreateArgs args;
        args.tag = MakeZAVTag(pszTag[0], pszTag[1], pszTag[2], pszTag[3]);
        // Handed over in the arguments and expected back from the object, as it would be for a
        // record's id.
        args.id = 4711;
        const std::unique_ptr<CScoreObject> pObject = registry.Create(args, SCORE_ROLE_RECORD);
        ASSERT_NE(pObject, nullptr) << pszTag;
        EXPECT_EQ(pObject->GetTag(), args.tag) << pszTag;
        EXPECT_EQ(pObject->GetObjectId(), 4711u) << pszTag;
    }
    // These are only asked for their role and not created, since without the record role no stored
    // record may make them.
    for (const char* pszTag : { "scor", "slu~", "acc~", "bea~", "vis~", "pdv~", "lpv~" })
        EXPECT_FALSE(
            registry.HasRole(MakeZAVTag(pszTag[0], pszTag[1], pszTag[2], pszTag[3]), SCORE_ROLE_RECORD))
            << pszTag;
}

TEST_F(ChunkListReaderTest, IdsMapToTheLaterObjectAndRenumberInRecordOrder)
{
    CByteBuilder b;
    KeySignatureRecord(b, 7, 1);
    KeySignatureRecord(b, 9, 2);
    KeySignatureRecord(b, 500, 3);
    // The same id a second time, so four records give three map entries and this later one takes
    // the place of the earlier.
    KeySignatureRecord(b, 9, 4);
    const auto pReader = ReaderOver(b.bytes);
    CZAVReader& reader = *pReader;
    LoadedObjects loaded;
    ASSERT_TRUE(ReadScoreObjects(loaded.objects, reader));
    CScoreIdMap idMap;
    BuildIdMap(loaded.objects, idMap);
    EXPECT_EQ(idMap.size(), 3u);
    EXPECT_EQ(idMap.at(9), loaded.objects[3]);
    // Taken off the list before it is deleted, or LoadedObjects would delete it again. The map
    // still gives the pointer for the delete below, and its entry must not be used after that.
    loaded.objects.pop_back();
    delete idMap.at(9);

    DWORD counter = 1000;
    // The counter holds the last id given out and is raised before each use: 1000 gives 1001, 1002
    // and 1003, and ends at 1003.
    RenumberObjectIds(counter, loaded.objects);
    EXPECT_EQ(loaded.objects[0]->GetObjectId(), 1001u);
    EXPECT_EQ(loaded.objects[1]->GetObjectId(), 1002u);
    EXPECT_EQ(loaded.objects[2]->GetObjectId(), 1003u);
    EXPECT_EQ(counter, 1003u);

    // Near the end of the counter the ids run up to its last value, or past it skipping 0; a null
    // entry takes no id.
    struct TCase
    {
        DWORD start;
        std::array<DWORD, 3> ids;
        DWORD end;
    };
    // From 0xFFFFFFFD the ids are 0xFFFFFFFE and 0xFFFFFFFF; the next step would wrap to 0, which
    // is passed over, so the third id is 1.
    const TCase cases[] = {
        { 0xFFFFFFFCu, { 0xFFFFFFFDu, 0xFFFFFFFEu, 0xFFFFFFFFu }, 0xFFFFFFFFu },
        { 0xFFFFFFFDu, { 0xFFFFFFFEu, 0xFFFFFFFFu, 1u }, 1u },
        { 0xFFFFFFFFu, { 1u, 2u, 3u }, 3u },
    };
    CScoreObjectList withNull = loaded.objects;
    // Put into a copy of the list between the first and second object. The ids must still follow
    // one another without a gap.
    withNull.insert(withNull.begin() + 1, nullptr);
    for (const TCase& c : cases) {
        counter = c.start;
        // Each case renumbers the same three objects again, so the ids they had before must not
        // matter.
        RenumberObjectIds(counter, withNull);
        EXPECT_EQ(loaded.objects[0]->GetObjectId(), c.ids[0]) << c.start;
        EXPECT_EQ(loaded.objects[1]->GetObjectId(), c.ids[1]) << c.start;
        EXPECT_EQ(loaded.objects[2]->GetObjectId(), c.ids[2]) << c.start;
        EXPECT_EQ(counter, c.end) << c.start;
    }
}

// Counts its own destruction.
class CCountedChunk : public test::CPlainMeasureChunk
{
public:
    using CPlainMeasureChunk::CPlainMeasureChunk;
    ~CCountedChunk() override { ++s_nDestroyed; }
    // The creation function handed to the registry in place of the usual one; it keeps the tag and
    // id of the record.
    static std::unique_ptr<CScoreObject> Make(const CScoreObjectCreateArgs& args)
    {
        return std::make_unique<CCountedChunk>(args.tag, args.id);
    }
    // Shared by all instances, so a test has to reset it before counting.
    static int s_nDestroyed;
};
int CCountedChunk::s_nDestroyed = 0;

// A measure (id 15) listing chunks 16 and 17, then those chunks; chunk 18 names the measure but is
// not listed; a time signature no bar column uses.
std::vector<BYTE> MeasureWithStrays(bool bChunksFirst)
{
    CByteBuilder measure;
    // 10 bytes of frame and 52 of body make up the 62. The third number, 22, is the id of the key
    // signature record below.
    measure.Frame("meas", 62, 15).U32(14).U32(11).U32(22).U32(2286).U32(2286).U16(609).U32(0x087FF900);
    // Ends with the list of chunks: a count of 2, then the ids 16 and 17.
    measure.U32(32768).U32(5).U32(0).U16(0xFFFF).U8(1).U8(0).U16(2).U32(16).U32(17);
    CByteBuilder chunks;
    // Each of these names its measure, 15, and then its position: 10, 5 and 0. They are listed in
    // the opposite order to their positions, so the loader has to sort them.
    chunks.Frame("ctrl", 18, 16).U32(15).U32(10);
    chunks.Frame("ctrl", 18, 17).U32(15).U32(5);
    // At position 0 it would come first in the measure if naming the measure were enough to be
    // linked.
    chunks.Frame("ctrl", 18, 18).U32(15).U32(0);
    KeySignatureRecord(chunks, 22, 2);
    TimeSignatureRecord(chunks, 30, 3, 4);
    // With the chunks first the measure comes after the objects it refers to, and otherwise before
    // them, so linking cannot depend on the order of records.
    std::vector<BYTE> bytes = bChunksFirst ? chunks.bytes : measure.bytes;
    const std::vector<BYTE>& rest = bChunksFirst ? measure.bytes : chunks.bytes;
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

TEST_F(ChunkListReaderTest, LoadLinksInRecordOrderOrSortedAndDeletesWhatNothingOwns)
{
    // While this object lives, every "ctrl" record becomes a CCountedChunk, so destroyed chunks
    // can be counted.
    CScoreObjectRegistry::CScopedOverride ctrl(MakeZAVTag("ctrl"), &CCountedChunk::Make, SCORE_ROLE_RECORD);
    for (bool bChunksFirst : { false, true }) {
        for (bool bSort : { false, true }) {
            // Reset for each of the four combinations, as the counts below are absolute.
            CCountedChunk::s_nDestroyed = 0;
            const auto pReader = ReaderOver(MeasureWithStrays(bChunksFirst));
            CZAVReader& reader = *pReader;
            DWORD counter = 100;
            // A plain list and not LoadedObjects, because the measure owns some of these objects
            // and they would otherwise be deleted twice.
            CScoreObjectList objects;
            ASSERT_TRUE(LoadScoreObjects(reader, counter, bSort, objects));
            // The measure, three chunks, the key signature and the time signature; with one id
            // each the counter goes from 100 to 106.
            ASSERT_EQ(objects.size(), 6u);
            EXPECT_EQ(counter, 106u);
            CMeasure* pMeasure = nullptr;
            // Looked up by type, since its place in the list changes with the order of records and
            // with sorting.
            for (CScoreObject* pObject : objects) {
                if (auto* p = dynamic_cast<CMeasure*>(pObject))
                    pMeasure = p;
            }
            ASSERT_NE(pMeasure, nullptr);
            // In order of position after loading: 17 (at 5), then 16 (at 10); both renumbered.
            ASSERT_EQ(pMeasure->GetChunks().size(), 2u);
            EXPECT_EQ(pMeasure->GetChunks()[0]->GetPosition(), 5);
            EXPECT_EQ(pMeasure->GetChunks()[1]->GetPosition(), 10);
            // The stored ids were 16 and 17, so anything above 100 was newly given.
            EXPECT_GT(pMeasure->GetChunks()[0]->GetObjectId(), 100u);
            ASSERT_NE(pMeasure->GetKeySignature(), nullptr);
            EXPECT_EQ(pMeasure->GetKeySignature()->GetCount(), 2);

            // The caller keeps the measure; the stray chunk and the unused time signature go.
            objects.erase(std::find(objects.begin(), objects.end(), pMeasure));
            DeleteUnownedObjects(objects);
            EXPECT_TRUE(objects.empty());
            // Only chunk 18 has gone. Chunks 16 and 17 were on the list too, but the measure owns
            // them.
            EXPECT_EQ(CCountedChunk::s_nDestroyed, 1);
            delete pMeasure;
            // Deleting the measure takes its two chunks along: 1 + 2 = 3.
            EXPECT_EQ(CCountedChunk::s_nDestroyed, 3);
        }
    }
}

} // namespace
} // namespace qm
