// The duration chunk base: durations from code, dots, tuplets, tremolos and grace kinds; the record
// head; parameters and their propagation; attachment to a vertical event.
#include "framework/io/zavreader.h"
#include "framework/io/zavwriter.h"
#include "score/model/measure.h"
#include "score/model/tests/scoretestdoubles.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/durationchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tupletchunkdata.h"
#include "settings/propertiesowner.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <memory>
#include <ostream>

namespace qm {
namespace {

using test::CByteBuilder;
using test::CTestDuration;

const DWORD kStem = MakeZAVTag("stem");
const DWORD kRest = MakeZAVTag("rest");

// Halved as one chord of a two-chord tremolo.
class CTremoloStem : public CTestDuration
{
public:
    using CTestDuration::CTestDuration;
    // Makes GetDuration halve the value without a second chord being built: code 3 is 86016 ticks
    // and comes out as 43008.
    bool IsInLongTremolo() const override { return true; }
};

// One notated value and the ticks expected for it. Counts and kinds left at 0 mean that the
// feature is absent.
struct TDurationCase
{
    const char* pszName;
    int nCode;
    int nDots;
    int nActual; // 0: no tuplet
    int nNormal;
    int nGraceKind;
    bool bTremolo;
    int nTicks;
};

// Each code step halves the value: 344064 for code 1, 43008 for code 4, 1344 for code 9. Dots add
// successive halves, so six give 127/64. The dotted eighth is 32256, and 2/3 of it is 21504. The
// acciaccatura keeps two fifths, 17203.2 cut to 17203. For the huge tuplet 172032 * 999999 exceeds
// 32 bits, so the product needs a wider type; the quotient 172031.8 is cut to 172031.
const TDurationCase kDurationCases[] = {
    { "DoubleWhole", 1, 0, 0, 0, 0, false, 344064 },
    { "Quarter", 4, 0, 0, 0, 0, false, 43008 },
    { "HundredTwentyEighth", 9, 0, 0, 0, 0, false, 1344 },
    { "DoubleDottedQuarter", 4, 2, 0, 0, 0, false, 43008 + 21504 + 10752 },
    { "QuarterWithSixDotsIs127Of64", 4, 6, 0, 0, 0, false, 43008 * 127 / 64 },
    { "DottedEighthInATriplet", 5, 1, 3, 2, 0, false, 21504 },
    { "AcciaccaturaQuarter", 4, 0, 0, 0, 1, false, 17203 },
    { "AppoggiaturaKeepsItsValue", 4, 0, 0, 0, 2, false, 43008 },
    { "TremoloChordIsHalved", 3, 0, 0, 0, 0, true, 43008 },
    { "ZeroActualCountIsIgnored", 4, 0, 0, 7, 0, false, 43008 },
    { "HugeTupletCountsDoNotOverflow", 2, 0, 1000000, 999999, 0, false, 172031 },
};

// GoogleTest finds this overload by its name and prints the case name in failures instead of the
// raw bytes of the struct.
void PrintTo(const TDurationCase& c, std::ostream* pStream)
{
    *pStream << c.pszName;
}

class DurationTest : public ::testing::TestWithParam<TDurationCase>
{
};

TEST_P(DurationTest, TicksOfTheNotatedValue)
{
    const TDurationCase& c = GetParam();
    CMeasure measure(1);
    auto* pEvent = new CVerticalEventChunk(2);
    pEvent->SetGraceKind(c.nGraceKind);
    measure.AddChunk(pEvent);
    std::unique_ptr<CTupletChunkData> pTuplet;
    CTestDuration* pChunk = c.bTremolo ? new CTremoloStem(kStem, 3, c.nCode, c.nDots)
                                       : new CTestDuration(kStem, 3, c.nCode, c.nDots);
    // Either count is enough, so the case with 0 actual and 7 normal still attaches a tuplet and
    // shows that the zero divisor is passed over.
    if (c.nActual != 0 || c.nNormal != 0) {
        pTuplet = std::make_unique<CTupletChunkData>(c.nActual, c.nNormal);
        pChunk->AddTuplet(pTuplet.get());
    }
    ASSERT_TRUE(pChunk->AttachToVerticalEvent(pEvent));
    // With no grace shift set yet, both forms of the call must agree.
    EXPECT_EQ(pChunk->GetDuration(true), c.nTicks);
    EXPECT_EQ(pChunk->GetDuration(false), c.nTicks);
    pEvent->SetGraceShift(1000);
    // Less the event's grace shift, except for an acciaccatura.
    EXPECT_EQ(pChunk->GetDuration(false), c.nGraceKind == 1 ? c.nTicks : c.nTicks - 1000);
    // The tuplet was declared after the measure and so is destroyed before it. Removing the event
    // here keeps the measure from still holding a chunk that refers to a tuplet already gone.
    measure.RemoveChunk(pEvent, true, nullptr);
}

// The case names become part of the test names, so they must be unique and contain only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, DurationTest, ::testing::ValuesIn(kDurationCases),
    [](const ::testing::TestParamInfo<TDurationCase>& info) { return std::string(info.param.pszName); });

TEST(DurationChunkTest, RecordHeadRoundTripsAndReadsHiddenFromAnyNonZeroByte)
{
    CMeasure measure(1);
    auto* pEvent = new CVerticalEventChunk(2);
    measure.AddChunk(pEvent);
    auto* pChunk = new CTestDuration(kRest, 3, 5, 1);
    pChunk->SetVoiceDirect(2);
    pChunk->SetPermanentVoice(-1);
    pChunk->SetParam(CDurationChunk::PARAM_FERMATA, -1);
    pChunk->SetParam(CDurationChunk::PARAM_FERMATA_LENGTH, 0x85);
    pChunk->SetRecogRect(TRecogRect(CRect(1, 2, 3, 4), 0));
    ASSERT_TRUE(pChunk->AttachToVerticalEvent(pEvent));
    EXPECT_EQ(pEvent->GetVoice(2), pChunk);
    CZAVWriter writer;
    pChunk->Write(writer, false);
    CByteBuilder b;
    // The length 41 is the 10-byte record head plus a body of 31: 13 bytes up to and including the
    // hidden flag, 2 for the zero word and 16 for the rectangle. Voice 2 gives layout order 3, and
    // -1 is stored as 0xFF. The rectangle's second and third values change places on disk.
    b.Frame("rest", 41, 3).U32(2).U8(2).U8(0xFF).U16(5).U8(1).U8(3).U8(0xFF).U8(0x85).U8(0);
    b.U16(0).U32(1).U32(3).U32(2).U32(4);
    EXPECT_EQ(test::WrittenBytes(writer), b.bytes);

    // Read takes only the body, so the 10-byte head is cut off.
    std::vector<BYTE> body(b.bytes.begin() + 10, b.bytes.end());
    // Offset 12 follows the event id (4), both voices (2), the code (2), and the dots, layout
    // order, fermata and fermata length (4). The value 2 shows that the flag is not compared with
    // 1.
    body[12] = 2; // the hidden byte
    CZAVReader reader("", nullptr);
    reader.LoadFromBytes(body.data(), int(body.size()));
    // The bare body does not tell its format version, so it is set before reading.
    reader.SetVersion(586);
    CTestDuration read(kRest, 3, 4);
    read.Read(reader);
    EXPECT_EQ(reader.GetRemaining(), 0);
    EXPECT_TRUE(read.IsHidden());
    EXPECT_EQ(read.GetVoice(), 2);
    EXPECT_EQ(read.GetPermanentVoice(), -1);
    EXPECT_EQ(read.GetDurationCode(), 5);
    EXPECT_EQ(read.GetDots(), 1);
    EXPECT_EQ(read.GetLayoutOrder(), 3);
    EXPECT_EQ(read.GetFermata(), -1);
    EXPECT_EQ(read.GetFermataLength(), 0x85);
    EXPECT_EQ(read.GetRecogRect(), pChunk->GetRecogRect());
    // The event is known only by its id after reading; nothing has been attached yet.
    EXPECT_EQ(read.GetLinkId(0, 0), 2u);
}

TEST(DurationChunkTest, NewChordsAndRestsStartWithThePlayingAmountsOfTheSettings)
{
    struct Case
    {
        const char* name;
        bool bSettings;
        int nFermata, nStaccato, nTenuto, nAccent;
    };
    // The stored values all differ from one another and from the factory amounts, so a mixed-up
    // property number would show.
    for (const Case& c : { Case { "factory amounts without settings", false, 50, 50, 30, 15 },
             Case { "the stored defaults", true, 70, 40, 20, 0x8A } }) {
        SCOPED_TRACE(c.name);
        IPropertiesOwner settings;
        settings.CreateHiddenProperties(false);
        settings.AddInt(1066, false, 70);
        settings.AddInt(1068, false, 40);
        settings.AddInt(1064, false, 20);
        settings.AddInt(1065, false, 0x8A); // not played
        // Must come before the chunks are made, because they take their amounts at construction.
        SetSettingsApp(c.bSettings ? &settings : nullptr);
        const CStemChunk stem(1, 4, 0);
        EXPECT_EQ(stem.GetFermataLength(), c.nFermata);
        EXPECT_EQ(CTestDuration(kRest, 2, 4).GetFermataLength(), c.nFermata);
        const TArticulations& amounts = stem.GetArticulations();
        // Only the low byte is compared, which for the accent includes the high bit of 0x8A.
        EXPECT_EQ(amounts.Get(TArticulations::STACCATO_LENGTH) & 0xFF, c.nStaccato);
        EXPECT_EQ(amounts.Get(TArticulations::TENUTO_LENGTH) & 0xFF, c.nTenuto);
        EXPECT_EQ(amounts.Get(TArticulations::ACCENT_INCREASE) & 0xFF, c.nAccent);
        // The settings object is local to this pass, so the global pointer must be cleared before
        // it goes out of scope.
        SetSettingsApp(nullptr);
    }
}

TEST(DurationChunkTest, ValuesThatIndexSlotsOrShiftDurationsAreKeptInRange)
{
    QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
    CByteBuilder b;
    // Out-of-range values in body order: voice 9 and permanent voice 0x80 both fall back to -1,
    // code 0 becomes 1 and 200 dots become 6.
    b.U32(2).U8(9).U8(0x80).U16(0).U8(200).U8(0).U8(0).U8(0).U8(0).U16(0xFFFF);
    CZAVReader reader("", nullptr);
    reader.LoadFromBytes(b.bytes.data(), int(b.bytes.size()));
    reader.SetVersion(586);
    CTestDuration read(kStem, 3, 4);
    read.Read(reader);
    QLoggingCategory::setFilterRules(QString());
    EXPECT_EQ(read.GetVoice(), -1);
    EXPECT_EQ(read.GetPermanentVoice(), -1);
    EXPECT_EQ(read.GetDurationCode(), 1);
    EXPECT_EQ(read.GetDots(), 6);
    // The clamped code and dots together give 682752 ticks.
    EXPECT_EQ(read.GetDuration(true), 344064 * 127 / 64);
}

TEST(DurationChunkTest, DotsAndCodeFollowAlongTheLinkedChunks)
{
    CTestDuration first(kStem, 1, 4);
    CTestDuration second(kStem, 2, 4);
    // The two chunks point at each other, so passing a value along the links has to stop by itself
    // when it comes back to the chunk it started from.
    first.m_pLinked = &second;
    second.m_pLinked = &first;
    first.SetParam(CDurationChunk::PARAM_DOTS, 2);
    EXPECT_EQ(second.GetDots(), 2);
    second.SetParam(CDurationChunk::PARAM_CODE, 6);
    EXPECT_EQ(first.GetDurationCode(), 6);
    // 2 + 9 would be 11 dots and is held at 6; below, 6 - 10 would be -4 and is held at 0. Both
    // limits reach the linked chunk too.
    EXPECT_TRUE(first.ChangeDots(nullptr, 9, false));
    EXPECT_EQ(first.GetDots(), 6);
    EXPECT_EQ(second.GetDots(), 6);
    EXPECT_TRUE(first.ChangeDots(nullptr, -10, true));
    EXPECT_EQ(second.GetDots(), 0);
    // An unknown parameter number reads as 0.
    EXPECT_EQ(first.GetParam(99), 0);
}

TEST(DurationChunkTest, AVerticalEventTakesEachChunkIntoOneSlotOnly)
{
    CMeasure measure(1);
    auto* pEvent = new CVerticalEventChunk(2);
    auto* pOther = new CVerticalEventChunk(3);
    measure.AddChunk(pEvent);
    measure.AddChunk(pOther);
    auto* pFirst = new CTestDuration(kStem, 4, 4);
    auto* pSecond = new CTestDuration(kStem, 5, 4);
    pFirst->SetVoiceDirect(1);
    pSecond->SetVoiceDirect(1);
    EXPECT_TRUE(pFirst->AttachToVerticalEvent(pEvent));
    // Attaching again to the event that already holds the chunk counts as success and does not use
    // a second slot.
    EXPECT_TRUE(pFirst->AttachToVerticalEvent(pEvent));
    // The slot is used: refused, and the chunk stays free.
    EXPECT_FALSE(pSecond->AttachToVerticalEvent(pEvent));
    EXPECT_EQ(pSecond->GetVerticalEvent(), nullptr);
    // A chunk in one event cannot be taken by another.
    EXPECT_FALSE(pFirst->AttachToVerticalEvent(pOther));
    // The refused chunk has no owner, so the test must delete it itself.
    delete pSecond;
    // Without a voice the event gives the first free slot and reports it.
    auto* pThird = new CTestDuration(kStem, 6, 4);
    // Starts at -1 so that the 0 checked below can only come from the call.
    int nIndex = -1;
    EXPECT_TRUE(pEvent->AttachVoiceChunk(pThird, nIndex));
    EXPECT_EQ(nIndex, 0);
    EXPECT_EQ(pThird->GetVoice(), 0);
    EXPECT_EQ(pThird->GetLayoutOrder(), 1);
    EXPECT_EQ(pEvent->CountVoices(false), 2);
    EXPECT_TRUE(pFirst->IsOwned());
    // Detaching also gives the ownership back, which is why the chunk is deleted by hand further
    // down.
    pFirst->DetachFromVerticalEvent(false);
    EXPECT_EQ(pFirst->GetVoice(), -1);
    EXPECT_FALSE(pFirst->IsOwned());
    EXPECT_EQ(pEvent->CountVoices(false), 1);
    delete pFirst;

    // An event left without voices drops itself out of its measure.
    CScoreObjectList removed;
    // The first event still holds the third chunk and stays. The other never received a voice, as
    // its only attachment was refused, so it alone goes into the list and leaves the measure.
    EXPECT_FALSE(pEvent->DropIfIncomplete(&removed));
    EXPECT_TRUE(pOther->DropIfIncomplete(&removed));
    EXPECT_EQ(removed.size(), 1u);
    EXPECT_EQ(measure.GetChunks().size(), 1u);
}

TEST(DurationChunkTest, AChunkShowsItsOwnHighlightOrItsVerticalEvents)
{
    CMeasure measure(1);
    auto* pEvent = new CVerticalEventChunk(2);
    measure.AddChunk(pEvent);
    auto* pChord = new CTestDuration(kStem, 3, 4);
    auto* pRest = new CTestDuration(kRest, 4, 4);
    pChord->SetVoiceDirect(0);
    pRest->SetVoiceDirect(1);
    ASSERT_TRUE(pChord->AttachToVerticalEvent(pEvent));
    ASSERT_TRUE(pRest->AttachToVerticalEvent(pEvent));
    // Has no vertical event, so there is no second mark it could show.
    CTestDuration detached(kStem, 5, 4);

    pChord->Highlight();
    EXPECT_TRUE(pChord->IsHighlighted());
    EXPECT_FALSE(pRest->IsHighlighted());
    EXPECT_FALSE(pEvent->IsHighlighted()) << "the chunk's mark does not reach its event";

    // Marking the event shows on both its chunks, whether or not they have a mark of their own.
    pEvent->Highlight();
    for (const CDurationChunk* pChunk : { pChord, pRest })
        EXPECT_TRUE(pChunk->IsHighlighted()) << pChunk->GetObjectId();
    EXPECT_FALSE(detached.IsHighlighted());

    pEvent->Unhighlight();
    EXPECT_TRUE(pChord->IsHighlighted()) << "its own mark stays";
    EXPECT_FALSE(pRest->IsHighlighted());
    // With the event already unmarked, the chunk's own mark is the last one left, so clearing it
    // is enough.
    pChord->ClearFlagBDeep();
    EXPECT_FALSE(pChord->IsHighlighted());
}

TEST(DurationChunkTest, NotesStemDirectionAndXAskedOfAnyChunk)
{
    CMeasure measure(1);
    auto* pEvent = new CVerticalEventChunk(2);
    measure.AddChunk(pEvent);
    pEvent->SetPositionDirect(8000);
    auto* pRest = new CTestDuration(kRest, 3, 4);
    pRest->SetVoiceDirect(1);
    ASSERT_TRUE(pRest->AttachToVerticalEvent(pEvent));
    auto* pChord = new CStemChunk(4, 5, 0);
    pChord->SetVoiceDirect(0);
    ASSERT_TRUE(pChord->AttachToVerticalEvent(pEvent));
    CNoteChunk* pLow = pChord->CreateNote(5);
    pLow->SetParam(CNoteChunk::PARAM_CODE, 0x88000);
    CNoteChunk* pHigh = pChord->CreateNote(6);
    pHigh->SetParam(CNoteChunk::PARAM_CODE, 0x88004);
    // The side is set explicitly because the last check on the chord needs its stem line to stand
    // away from the event's x.
    pChord->GetFirstNote()->SetSide(1);

    // A rest has no notes and no stem pointing up; it stands at its event's x.
    const CDurationChunk& rest = *pRest;
    EXPECT_EQ(rest.GetFirstNote(), nullptr);
    EXPECT_EQ(rest.GetLastNote(), nullptr);
    EXPECT_EQ(rest.GetNextNote(nullptr), nullptr);
    EXPECT_TRUE(rest.IsStemDown());
    EXPECT_EQ(rest.GetX(), pEvent->GetX());

    // A chord answers through the base with its own notes, direction and stem line.
    const CDurationChunk& chord = *pChord;
    EXPECT_EQ(chord.GetFirstNote(), pChord->GetFirstNote());
    EXPECT_EQ(chord.GetLastNote(), pChord->GetLastNote());
    // The chord has two notes, so the one after the first must be the last.
    EXPECT_EQ(chord.GetNextNote(chord.GetFirstNote()), chord.GetLastNote());
    EXPECT_EQ(chord.IsStemDown(), pChord->IsStemDown());
    EXPECT_EQ(chord.GetX(), pChord->GetX(pEvent->GetX(), pChord->GetHeadWidth()));
    EXPECT_NE(chord.GetX(), pEvent->GetX()) << "heads on the left move the stem line";

    pRest->DetachFromVerticalEvent(false);
    // Without an event there is no x to take, and 0 is returned. The detached rest then belongs to
    // the test, which deletes it.
    EXPECT_EQ(pRest->GetX(), 0);
    delete pRest;
}

} // namespace
} // namespace qm
