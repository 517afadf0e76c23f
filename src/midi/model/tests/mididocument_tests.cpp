// The MIDI document, its parts and systems: defaults, positions and their texts, the system chain,
// the play range and division changes that keep every event at its tick.
#include "midi/model/midichannelevents.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/tests/midifixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace qm {
namespace {

using test::TMidiBench;

TEST(MidiDocumentTest, TicksToMillisecondsInIntegersFromLeftToRight)
{
    // The product of ticks and tempo is formed first, then divided by the division, then by 1000,
    // each step dropping its remainder. For the first row 480 * 500000 = 240000000, / 120 =
    // 2000000 microseconds, / 1000 = 2000 ms. In the third row the product is 3000000000000000,
    // which needs 64 bits from the first multiplication on.
    const struct
    {
        int nDivision;
        long long ticks;
        long long microseconds;
        long long ms;
    } kCases[] = {
        { 120, 480, 500000, 2000 }, // four quarters at 120 bpm
        { 96, 1, 500000, 5 }, // 5208 microseconds, truncated
        { 480, 3000000000LL, 1000000, 6250000000LL }, // past 32 bits without overflow
        { 0, 480, 500000, 0 }, // no division: no time rather than a fault
    };
    for (const auto& c : kCases)
        EXPECT_EQ(MidiTicksToMs(c.nDivision, c.ticks, c.microseconds), c.ms) << c.nDivision << " " << c.ticks;
}

TEST(MidiDocumentTest, ANewDocumentHasTheDefaults)
{
    // A bare document without the bench: it has no parts, so counts are zero and walks end at
    // once.
    CMidi midi;
    EXPECT_EQ(midi.GetDivision(), 120);
    // Unit and command are separate defaults. Sent through SetSnap, command 22404 gives a unit of
    // 60, but a new document starts with a unit of 1.
    EXPECT_EQ(midi.GetSnapUnit(), 1);
    EXPECT_EQ(midi.GetSnapCommand(), 22404);
    EXPECT_TRUE(midi.IsWholePiece());
    EXPECT_FALSE(midi.IsLoop());
    EXPECT_EQ(midi.GetPortVolumeLeft(0), 0xFFFF);
    EXPECT_EQ(midi.GetPortVolumeRight(31), 0xFFFF);
    // Ports run from 0 to 31, so 32 is the first one outside. It reads 0, not the full volume
    // 0xFFFF that a port inside the range starts with.
    EXPECT_EQ(midi.GetPortVolumeRight(32), 0);
    EXPECT_EQ(midi.GetTranspose(), 0);
    EXPECT_EQ(midi.GetResumeTime(), -1);
    EXPECT_EQ(midi.GetMeasureCount(), 0);
    EXPECT_EQ(midi.GetNextTrack(nullptr), nullptr);
    EXPECT_EQ(midi.NextObjectId(), 0) << "no document, no ids";
    EXPECT_FALSE(midi.IsPlaying());
    // Transposition is clamped to two octaves either way, so 30 is stored as 24 and -30 as -24
    // instead of being refused.
    midi.SetTranspose(30);
    EXPECT_EQ(midi.GetTranspose(), 24);
    midi.SetTranspose(-30);
    EXPECT_EQ(midi.GetTranspose(), -24);
}

TEST(MidiDocumentTest, PortVolumesOutsideThePortRangeReadZeroAndSetNothing)
{
    CMidi midi;
    // The setters take the value first and the port second. The two ends of the range, 31 and 0,
    // are used so that an index off by one would show.
    midi.SetPortVolumeLeft(0x1234, 31);
    midi.SetPortVolumeRight(0x4321, 0);
    EXPECT_EQ(midi.GetPortVolumeLeft(31), 0x1234);
    EXPECT_EQ(midi.GetPortVolumeRight(0), 0x4321);
    // The value 7 written here must not come back: a port outside the range reads 0, whatever was
    // set on it.
    for (const int nPort : { -1, 32, 1000 }) {
        midi.SetPortVolumeLeft(7, nPort);
        midi.SetPortVolumeRight(7, nPort);
        EXPECT_EQ(midi.GetPortVolumeLeft(nPort), 0) << nPort;
        EXPECT_EQ(midi.GetPortVolumeRight(nPort), 0) << nPort;
    }
    // Reads every port again after the stray writes. Only the two values set on purpose may differ
    // from the default, so a write that spilled into a neighbouring port or into the other side
    // would fail here.
    for (int nPort = 0; nPort < CMidi::kPortCount; ++nPort) {
        EXPECT_EQ(midi.GetPortVolumeLeft(nPort), nPort == 31 ? 0x1234 : 0xFFFF) << nPort;
        EXPECT_EQ(midi.GetPortVolumeRight(nPort), nPort == 0 ? 0x4321 : 0xFFFF) << nPort;
    }
}

TEST(MidiDocumentTest, SnapCommandsSetTheirUnits)
{
    // The units are ticks at the default division of 120. Those from 480 down to 15 halve at each
    // step, while 40, 20 and 10 are two thirds of 60, 30 and 15. Command 30000 lies outside the
    // run 22401 to 22410 and yields 3.
    const struct
    {
        int nCommand;
        int nUnit;
    } kCases[] = { { 22401, 1 }, { 22402, 480 }, { 22403, 240 }, { 22406, 120 }, { 22404, 60 }, { 22405, 40 },
        { 22407, 30 }, { 22408, 20 }, { 22409, 15 }, { 22410, 10 }, { 30000, 3 } };
    // One document serves all rows, so each row also shows that the unit of the row before is
    // replaced.
    CMidi midi;
    for (const auto& c : kCases) {
        midi.SetSnap(c.nCommand);
        EXPECT_EQ(midi.GetSnapUnit(), c.nUnit) << c.nCommand;
    }
    EXPECT_EQ(midi.GetNoteValueTicks(1), 960);
}

// Stopping to reset the instruments sends sustain-off on every instrument of the document's list, on
// its port and channel.
TEST(MidiDocumentTest, StoppingToResetSendsSustainOffToEveryInstrument)
{
    test::CRecordingMidiServices services;
    TMidiBench bench(1);
    bench.midi->NewInstrument(0);
    bench.midi->NewInstrument(3);
    // Drops whatever was sent while the instruments were made, so that the comparison below sees
    // the reset alone.
    services.sent.clear();
    bench.midi->StopAndResetInstruments();
    // Port 6 (the first enabled one), controller 64, value 0.
    EXPECT_EQ(services.sent, (std::vector<DWORD> { 0x060040B0, 0x060040B3 }));
}

TEST(MidiDocumentTest, PartsAndTracksAreWalkedInOrderAndAnnounced)
{
    TMidiBench bench(2);
    CMidiPart* pSecond = bench.midi->NewPart(1);
    EXPECT_EQ(bench.midi->GetPartIndex(pSecond), 1);
    EXPECT_EQ(pSecond->GetFirstTrackNumber(), 2);
    // Null stands for the position outside the list: the next track after it is the first of the
    // document, the previous one the last. In between the walk crosses from the last track of one
    // part to the first of the next without a stop.
    CMidiTrack* pFirst = bench.midi->GetNextTrack(nullptr);
    EXPECT_EQ(pFirst, bench.pPart->GetFirstTrack());
    EXPECT_EQ(bench.midi->GetNextTrack(pFirst), bench.pTrack);
    EXPECT_EQ(bench.midi->GetNextTrack(bench.pTrack), pSecond->GetFirstTrack());
    EXPECT_EQ(bench.midi->GetNextTrack(pSecond->GetFirstTrack()), nullptr);
    EXPECT_EQ(bench.midi->GetPrevTrack(nullptr), pSecond->GetFirstTrack());
    EXPECT_EQ(bench.midi->GetPrevTrack(pSecond->GetFirstTrack()), bench.pTrack);
    EXPECT_EQ(bench.midi->FindPart(pSecond->GetObjectId()), pSecond);
    // Parts follow the same convention as tracks: null starts the walk at either end, and running
    // off an end gives null.
    EXPECT_EQ(bench.midi->GetNextPart(nullptr), bench.pPart);
    EXPECT_EQ(bench.midi->GetNextPart(bench.pPart), pSecond);
    EXPECT_EQ(bench.midi->GetNextPart(pSecond), nullptr);
    EXPECT_EQ(bench.midi->GetPrevPart(nullptr), pSecond);
    EXPECT_EQ(bench.midi->GetPrevPart(pSecond), bench.pPart);
    EXPECT_EQ(bench.midi->GetPrevPart(bench.pPart), nullptr);

    // Hints collected while the second part was made are dropped, because the whole list is
    // compared. Removing a part gives 7 and then 8, removing a track 4 and then 5, so the order of
    // each pair is checked too.
    bench.host.hints.clear();
    bench.midi->RemovePart(pSecond, true);
    EXPECT_EQ(bench.host.hints, (std::vector<int> { 7, 8 }));
    EXPECT_EQ(bench.midi->GetPartCount(), 1);
    bench.host.hints.clear();
    bench.pPart->RemoveTrack(bench.pTrack, true);
    EXPECT_EQ(bench.host.hints, (std::vector<int> { 4, 5 }));
    // A system has one slot for each track of its part. Two tracks made two slots, and taking one
    // track away must close its slot in the systems as well.
    EXPECT_EQ(bench.pPart->GetFirstSystem()->GetSlotCount(), 1);
}

TEST(MidiDocumentTest, MeasureCountAndPlayRangeCountWholeBars)
{
    TMidiBench bench(3);
    EXPECT_EQ(bench.midi->GetEndTime(), 1440);
    EXPECT_EQ(bench.midi->GetMeasureCount(), 3) << "ending on a bar line";
    // With false the end of a system is exclusive, so tick 1440 is no longer in the third bar (960
    // to 1440). A fourth bar is appended and the part now ends at 1920.
    bench.pPart->GetOrAppendSystemAt(1440, false);
    EXPECT_EQ(bench.midi->GetMeasureCount(), 4);
    // The range set below counts only while the document isn't played as a whole piece.
    bench.midi->SetWholePiece(false);
    // Bars are counted from zero and both named bars are played: 2 and 0 give bars 0 to 2, ticks 0
    // to 3 * 480 = 1440.
    bench.midi->SetPlayRange(2, 0);
    EXPECT_EQ(bench.midi->GetPlayStartTime(), 0);
    EXPECT_EQ(bench.midi->GetPlayEndTime(), 1440);
    bench.midi->SetPlayRange(9, 1);
    EXPECT_EQ(bench.midi->GetPlayStartTime(), 480);
    EXPECT_EQ(bench.midi->GetPlayEndTime(), 1920) << "clamped to the last bar";
    bench.midi->SetWholePiece(true);
    // For the whole piece the end lies one tick past the last bar line, 1920 + 1, whereas a play
    // range ends on the bar line itself.
    EXPECT_EQ(bench.midi->GetPlayEndTime(), 1921);
}

// 4/4 at division 120: a bar of 480 ticks, a beat of 120.
TEST(MidiPartTest, PositionsFormatAndParse)
{
    TMidiBench bench(4);
    const CMidiPart& part = *bench.pPart;
    EXPECT_EQ(std::string(part.FormatTime(0).GetString()), "1:1:0000");
    // Tick 1000 is 2 * 480 + 40. Bars and beats are shown from one and ticks from zero, padded to
    // four digits, which gives bar 3, beat 1, tick 40.
    EXPECT_EQ(std::string(part.FormatTime(1000).GetString()), "3:1:0040");
    // Parsing doesn't need the padding. A text without all three fields, or with a bar below one,
    // gives -1, which can't be mistaken for a position.
    EXPECT_EQ(part.ParseTime("3:1:40"), 1000);
    EXPECT_EQ(part.ParseTime("3"), -1);
    EXPECT_EQ(part.ParseTime("0:1:0"), -1);
    // Unlike the texts, the numeric conversions count bars and beats from zero: five beats are 5 *
    // 120 = 600 ticks, one bar and one beat.
    EXPECT_EQ(part.MeasureBeatTickToTime(0, 5, 0), 600) << "beats carry into bars";
    // Typed far beyond the end, the bars count with the last bar's length, without overflow.
    constexpr long long kMax = std::numeric_limits<int>::max();
    EXPECT_EQ(part.MeasureBeatTickToTime(int(kMax), 0, 0), kMax * 480);
    // The largest int is 4 * 536870911 + 3, so that many beats make kMax / 4 more bars with three
    // beats of 120 ticks left over, plus the 7 ticks given.
    EXPECT_EQ(part.MeasureBeatTickToTime(int(kMax), int(kMax), 7), (kMax + kMax / 4) * 480 + 3 * 120 + 7);
    // The text counts bars from one, so the bar it names starts after kMax - 1 whole bars.
    EXPECT_EQ(part.ParseTime("2147483647:1:0"), (kMax - 1) * 480);
    int nMeasure = 0;
    int nBeat = 0;
    int nTick = 0;
    // The part has only four bars, but counting goes on in bars of 480: 5000 = 10 * 480 + 200, and
    // 200 is one beat of 120 and 80 ticks.
    part.TimeToMeasureBeatTick(5000, nMeasure, nBeat, nTick);
    EXPECT_EQ(nMeasure, 10) << "past the end, counted with the last bar length";
    EXPECT_EQ(nBeat, 1);
    EXPECT_EQ(nTick, 80);
    // Before the start the bar stays 0 and the offset is divided towards zero, so beat and tick
    // are both negative: -130 = -1 * 120 - 10.
    part.TimeToMeasureBeatTick(-130, nMeasure, nBeat, nTick);
    EXPECT_EQ(nMeasure, 0);
    EXPECT_EQ(nBeat, -1);
    EXPECT_EQ(nTick, -10);
    // A tick before the start gives the first system and not null.
    EXPECT_EQ(part.FindSystemAt(-5, false), part.GetFirstSystem());
    EXPECT_EQ(part.FindSystemAt(480, true), part.GetFirstSystem())
        << "a boundary belongs to the earlier system";
    EXPECT_EQ(part.FindSystemAt(480, false), part.GetSystem(1));
    EXPECT_EQ(part.GetTrackCount(true), 1);
    EXPECT_EQ(std::string(part.GetTitle(false).GetString()), "Score Part  1");
}

TEST(MidiPartTest, PositionsInTickFormatAreWholeNumbers)
{
    TMidiBench bench(4);
    const CMidiPart& part = *bench.pPart;
    test::CRecordingMidiServices services;
    // Setting 1282 switches the texts to plain ticks. It is set after the part was made and still
    // takes effect, so it is read when a text is formatted or parsed.
    services.settings[1282] = 1;
    EXPECT_EQ(std::string(part.FormatTime(1000).GetString()), "1000");
    // Bar and beat are counted from zero here: 2 * 480 + 0 * 120 + 40 = 1000.
    EXPECT_EQ(std::string(part.FormatPosition(2, 0, 40).GetString()), "1000");
    // Leading digits count and what follows them is dropped, so "12x" gives 12. A text without
    // digits gives -1. Zero is accepted from "0" but not from "0x", which keeps a doubtful zero
    // apart from the valid first tick.
    const struct
    {
        const char* lpszText;
        long long tick;
    } kCases[] = { { "1000", 1000 }, { "0", 0 }, { "abc", -1 }, { "", -1 }, { "12x", 12 }, { "0x", -1 } };
    for (const auto& c : kCases)
        EXPECT_EQ(part.ParseTime(c.lpszText), c.tick) << c.lpszText;
}

TEST(MidiPartTest, AnInsertedTrackTakesItsSlotsAndAppendsSystemsForExtraMeasures)
{
    TMidiBench bench(2);
    // A track with three measures, made outside any part.
    auto* pTrack = new CMidiTrack(bench.midi->NextObjectId(), nullptr, false);
    // One measure more than the bench has systems, so inserting the track has to make room for the
    // third.
    for (int i = 0; i < 3; ++i)
        pTrack->AppendMeasure(new CMidiMeasure(bench.midi->NextObjectId()), nullptr);
    // Measure 2 is dereferenced below, so the test must stop here if it is absent.
    ASSERT_EQ(pTrack->GetMeasureCount(), 3);
    // Slot 0 puts the track in front of both existing ones. The measures are matched to the
    // systems by index, and the missing third system is appended.
    bench.pPart->InsertTrack(0, pTrack);
    EXPECT_EQ(bench.pPart->GetSystemCount(), 3);
    EXPECT_EQ(bench.pPart->GetTrackIndex(pTrack), 0);
    // Both directions of the link are checked: the system finds the measure in the track's slot,
    // and the measure knows its system. If only one were set, walks by slot and walks by track
    // would disagree.
    EXPECT_EQ(bench.pPart->GetSystem(2)->GetMeasure(0), pTrack->GetMeasure(2));
    EXPECT_EQ(pTrack->GetMeasure(2)->GetSystem(), bench.pPart->GetSystem(2));
    EXPECT_EQ(bench.pTrack->GetIndex(), 2) << "the tracks after it moved on";
    EXPECT_EQ(bench.pPart->GetSystem(0)->GetMeasure(2), bench.pTrack->GetMeasure(0));
    EXPECT_EQ(bench.pPart->GetSystem(2)->GetMeasure(2), nullptr)
        << "the other tracks have no measure there yet";
    // Only the last hint is compared, so hints sent earlier for other steps don't matter here.
    EXPECT_EQ(bench.host.hints.back(), 6);
}

// The program change in effect for an event: its own track's latest at or before it, or, for an
// event in no track, the latest of any track of the part (the earlier track on a tie).
TEST(MidiPartTest, TheProgramChangeInEffectIsTheTracksOrThePartsLatest)
{
    // Starts without systems so that the second track is in place before any bar exists. The four
    // bars appended afterwards then cover both tracks, up to tick 1920.
    TMidiBench bench(0);
    CMidiPart& part = *bench.pPart;
    auto* pOther = new CMidiTrack(bench.midi->NextObjectId(), &part, false);
    part.AppendTrack(pOther);
    for (int i = 0; i < 4; ++i)
        part.AppendSystem(true);
    // All three share channel 3, so the channel can't tell them apart and the comparison below has
    // to go by the instrument object itself.
    CMidiInstrument* pFirst = bench.midi->NewInstrument(3);
    CMidiInstrument* pSecond = bench.midi->NewInstrument(3);
    CMidiInstrument* pTied = bench.midi->NewInstrument(3);
    // Puts a program change on a track at a tick and gives it an instrument. The program number is
    // 7 for all of them, so only the instrument shows which event was found.
    const auto program = [&](CMidiTrack* pTrack, long long tick, CMidiInstrument* pInstrument) {
        auto* pProgram = new CMidiProgramChange(bench.midi->NextObjectId(), 7);
        pTrack->MoveEventTo(pProgram, tick, false);
        pProgram->SetInstrument(pInstrument);
    };
    // At tick 100 both tracks have a program change, which makes the tie; at 600 only the other
    // track has one.
    program(bench.pTrack, 100, pFirst);
    program(pOther, 100, pTied);
    program(pOther, 600, pSecond);
    const int nPort = pFirst->GetPort();
    CMidiNote* pInTrack = bench.AddNote(700);
    // Placed by hand, since the bench's AddNote puts its notes on the bench's own track.
    auto* pInOther = new CMidiNote(bench.midi->NextObjectId(), 60, 100, 0, 0);
    pOther->MoveEventTo(pInOther, 700, false);
    // These three notes stand in no track, so their tick comes from the constructor. At 700 the
    // part's latest change is the one at 600, at 300 the two at tick 100 are tied, and at 50 there
    // is none yet.
    const CMidiNote late(-1, 60, 100, 700, 0);
    const CMidiNote early(-1, 60, 100, 300, 0);
    const CMidiNote before(-1, 60, 100, 50, 0);
    // In the first row the other track's change at 600 is the later one, yet the note's own track
    // decides and its change at 100 stays in effect.
    const struct
    {
        const char* name;
        const CMidiTrackEvent* pEvent;
        int nChannel;
        const CMidiInstrument* pExpected;
    } cases[] = {
        { "own track only", pInTrack, 3, pFirst },
        { "the other track's latest", pInOther, 3, pSecond },
        { "no track: the latest of the part", &late, 3, pSecond },
        { "no track, two at one tick: the earlier track", &early, 3, pFirst },
        { "before every program change", &before, 3, nullptr },
        { "another channel", pInTrack, 4, nullptr },
        { "no event", nullptr, 3, nullptr },
    };
    for (const auto& c : cases)
        EXPECT_EQ(part.FindProgramChangeInstrument(c.pEvent, nPort, c.nChannel), c.pExpected) << c.name;
}

// Searching from a given system: forward to the last one starting at or before the tick, back to
// the earliest one whose end lies after it.
TEST(MidiPartTest, SystemsNearATickAreFoundFromAnySystem)
{
    TMidiBench bench(4); // bars of 480 ticks
    CMidiPart& part = *bench.pPart;
    // Tick 1000 lies in system 2 (960 to 1440) and has to be found from before, from behind and
    // without a start. Tick 960 is the boundary: it belongs to system 2, or to system 1 when the
    // end is inclusive. Ticks outside the part give the last or the first system.
    const struct
    {
        int nFrom; // -1: no system given
        long long tick;
        bool bEndInclusive;
        int nExpected;
    } cases[] = {
        { -1, 1000, false, 2 },
        { 0, 1000, false, 2 },
        { 3, 1000, false, 2 },
        { 3, 0, false, 0 },
        { 1, 960, false, 2 },
        { 1, 960, true, 1 },
        { 0, 99999, false, 3 },
        { 2, -5, false, 0 },
    };
    for (const auto& c : cases) {
        CMidiSystem* pFrom = c.nFrom < 0 ? nullptr : part.GetSystem(c.nFrom);
        EXPECT_EQ(part.FindSystemNear(pFrom, c.tick, c.bEndInclusive), part.GetSystem(c.nExpected))
            << "from " << c.nFrom << " to " << c.tick << (c.bEndInclusive ? " inclusive" : "");
    }
    // A part without systems has nothing to return, so the result is null. This is the only case
    // here where the search finds no system.
    EXPECT_EQ(CMidiPart(0, bench.midi.get()).FindSystemNear(nullptr, 10, false), nullptr);
}

// In a part that mirrors no score part every track but the first may be deleted.
TEST(MidiPartTest, OnlyTracksOtherThanTheFirstMayBeDeletedFromAnUnboundPart)
{
    TMidiBench bench(2);
    CMidiPart& part = *bench.pPart;
    // CanDeleteTrack also answers false for null, so without this check a missing first track
    // would let the next line pass for the wrong reason.
    ASSERT_NE(part.GetFirstTrack(), nullptr);
    EXPECT_FALSE(part.CanDeleteTrack(part.GetFirstTrack()));
    EXPECT_TRUE(part.CanDeleteTrack(bench.pTrack));
    EXPECT_FALSE(part.CanDeleteTrack(nullptr));
}

TEST(MidiPartTest, TheDrumTrackIsForgottenWhenRemoved)
{
    TMidiBench bench(2);
    // Naming the drum part creates the track and returns it. It gets a measure for each of the two
    // systems already there, and it can't be edited by hand.
    CMidiTrack* pDrums = bench.midi->SetAutoDrumPart(bench.pPart);
    ASSERT_NE(pDrums, nullptr);
    EXPECT_FALSE(pDrums->IsEditable());
    EXPECT_EQ(pDrums->GetMeasureCount(), 2);
    EXPECT_EQ(std::string(pDrums->GetName().GetString()), "Automatic drum track");
    bench.pPart->RemoveTrack(pDrums, true);
    // The part keeps its own pointer to the drum track, apart from the track list. Removing the
    // track has to clear that pointer too, or it would go on naming a track the part no longer
    // has.
    EXPECT_EQ(bench.pPart->GetAutoDrumTrack(), nullptr);
}

TEST(MidiSystemTest, BarAndBeatLengthsFollowTheMeter)
{
    // A beat is 4 * 120 / denominator ticks and a bar is numerator beats: 6/8 gives beats of 60
    // and bars of 360, 7/16 beats of 30 and bars of 210.
    const struct
    {
        int nNumerator;
        int nDenominator;
        int nBars;
        long long bar;
        int nBeat;
    } kCases[]
        = { { 3, 4, 4, 360, 120 }, { 6, 8, 1, 360, 60 }, { 4, 4, 1, 480, 120 }, { 7, 16, 2, 210, 30 } };
    for (const auto& c : kCases) {
        TMidiBench bench(2);
        CMidiSystem* pFirst = bench.pPart->GetFirstSystem();
        ASSERT_TRUE(pFirst->SetTimeSignature(c.nNumerator, c.nDenominator, 120, 8));
        pFirst->SetBarCount(c.nBars);
        EXPECT_EQ(pFirst->GetMeasureLength(), c.bar);
        EXPECT_EQ(pFirst->GetBeatLength(), c.nBeat);
        // The bar count multiplies the length of the system but not that of the measure. Four bars
        // of 3/4 therefore move the next system to 4 * 360 = 1440.
        EXPECT_EQ(pFirst->GetNext()->GetStartTime(), c.bar * c.nBars);
    }
    TMidiBench bench(1);
    // A count of zero is raised to one, since a system without bars would have no length.
    bench.pPart->GetFirstSystem()->SetBarCount(0);
    EXPECT_EQ(bench.pPart->GetFirstSystem()->GetBarCount(), 1);
    EXPECT_EQ(bench.pPart->GetFirstSystem()->GetTimeSignature().nMidiClocks, 120);
}

TEST(MidiSystemTest, AMeterWithoutTicksIsRefused)
{
    TMidiBench bench(1);
    CMidiSystem* pSystem = bench.pPart->GetFirstSystem();
    // Zero, negative and too fine meters are turned down, and the system keeps the 4/4 it had: the
    // bar is still 480 ticks after each attempt.
    for (const TTimeSignature& meter : { TTimeSignature { 0, 4, 24, 8 }, TTimeSignature { 4, 0, 24, 8 },
             TTimeSignature { 4, 128, 24, 8 }, TTimeSignature { -3, 4, 24, 8 } }) {
        EXPECT_FALSE(pSystem->SetTimeSignatureRecord(meter));
        EXPECT_EQ(pSystem->GetMeasureLength(), 480);
    }
    // So placing far beyond the end always finds its bar.
    CMidiSystem* pFar = bench.pPart->GetOrAppendSystemAt(100000, false);
    ASSERT_NE(pFar, nullptr);
    EXPECT_LE(pFar->GetStartTime(), 100000);
    EXPECT_GT(pFar->GetEndTime(), 100000);
}

TEST(MidiSystemTest, ATimeSignatureRunsUntilASystemWithItsOwn)
{
    TMidiBench bench(5);
    CMidiPart& part = *bench.pPart;
    // System 4 (index 3) announces its own meter.
    ASSERT_TRUE(part.GetSystem(3)->SetTimeSignature(2, 4, 120, 8));
    ASSERT_NE(part.GetSystem(3)->GetTimeSignatureEvent(), nullptr);
    // Set after system 3 has its own event. The 3/4 reaches systems 1 and 2 and stops there, so a
    // change in the middle doesn't overwrite a later meter.
    ASSERT_TRUE(part.GetSystem(1)->SetTimeSignature(3, 4, 120, 8));
    EXPECT_EQ(part.GetSystem(1)->GetNumerator(), 3);
    EXPECT_EQ(part.GetSystem(2)->GetNumerator(), 3);
    EXPECT_EQ(part.GetSystem(3)->GetNumerator(), 2);
    EXPECT_EQ(part.GetSystem(4)->GetNumerator(), 2);
    EXPECT_NE(part.GetSystem(1)->GetTimeSignatureEvent(), nullptr);
    EXPECT_EQ(part.GetSystem(2)->GetTimeSignatureEvent(), nullptr);
    // The start of the last system adds up the four before it, one in 4/4, two in 3/4 and one in
    // 2/4: 1440 ticks.
    EXPECT_EQ(part.GetSystem(4)->GetStartTime(), 480 + 360 + 360 + 240);
    // The same meter as the system before makes no event.
    ASSERT_TRUE(part.GetSystem(2)->SetTimeSignature(3, 4, 120, 8));
    EXPECT_EQ(part.GetSystem(2)->GetTimeSignatureEvent(), nullptr);
    // Other MIDI clocks are another meter: an event of its own.
    ASSERT_TRUE(part.GetSystem(2)->SetTimeSignature(3, 4, 24, 8));
    EXPECT_NE(part.GetSystem(2)->GetTimeSignatureEvent(), nullptr);
    // A system holding its event keeps that one event.
    CMidiMetaEvent* pOwn = part.GetSystem(1)->GetTimeSignatureEvent();
    ASSERT_TRUE(part.GetSystem(1)->SetTimeSignature(5, 4, 120, 8));
    EXPECT_EQ(part.GetSystem(1)->GetTimeSignatureEvent(), pOwn);
    // Counted as well, because the same pointer alone wouldn't show a second time signature added
    // beside it in the measure.
    int nEvents = 0;
    for (const CMidiTrackEvent* pEvent : part.GetSystem(1)->GetFirstMeasure()->GetEvents())
        nEvents += pEvent->GetStatusByte() == MIDI_META && pEvent->GetSubtype() == META_TIME_SIGNATURE;
    EXPECT_EQ(nEvents, 1);
}

TEST(MidiSystemTest, KeySignaturesAreWrittenOnlyWhereTheyChange)
{
    TMidiBench bench(3);
    CMidiPart& part = *bench.pPart;
    const int nSlot = bench.pTrack->GetIndex();
    // Key signatures belong to a slot, not to the whole system. The event is written into the
    // measure of that slot, here bar 0 of the bench's track.
    part.GetSystem(0)->SetKeySignature(nSlot, 2, false);
    CMidiMetaKeySignature* pD = part.GetSystem(0)->GetKeySignature(nSlot);
    ASSERT_NE(pD, nullptr);
    EXPECT_EQ(pD->GetMeasure(), bench.Bar(0));
    EXPECT_EQ(part.GetSystem(2)->GetKeySignature(nSlot), pD) << "in effect until changed";
    bench.Bar(1)->SetKeySignature(2, false);
    EXPECT_EQ(bench.Bar(1)->GetEvents().size(), 0u) << "already in effect";
    bench.Bar(1)->SetKeySignature(-1, false);
    CMidiMetaKeySignature* pF = part.GetSystem(1)->GetKeySignature(nSlot);
    ASSERT_NE(pF, pD);
    EXPECT_EQ(pF->GetKey(), -1);
    EXPECT_EQ(bench.Bar(2)->GetKeySignature(false), pF);
    // Bar 0 already gives this key, so bar 1 needs no event: its own signature is removed, and a
    // lookup there reaches back to the one in bar 0.
    bench.Bar(1)->SetKeySignature(2, false);
    EXPECT_EQ(part.GetSystem(1)->GetKeySignature(nSlot), pD) << "the redundant one went";
    EXPECT_EQ(bench.Bar(1)->GetKeySignature(true), pD);
    EXPECT_EQ(part.GetSystem(0)->GetKeySignature(0), nullptr) << "the first track has none";

    // The tempo is placed at the start of system 1, tick 480, and a search from tick 1000 reaches
    // back to it.
    part.GetSystem(1)->ChangeTempo(&bench.transaction, 400000);
    auto* pTempo = dynamic_cast<CMidiTempo*>(bench.midi->FindTempoAt(1000));
    ASSERT_NE(pTempo, nullptr);
    EXPECT_EQ(pTempo->GetAbsTime(), 480);
    // System 2 starts at 960 without a tempo of its own, so the change is made in the event at 480
    // that is in effect there.
    part.GetSystem(2)->ChangeTempo(&bench.transaction, 300000);
    EXPECT_EQ(pTempo->GetMicroseconds(), 300000) << "the tempo in effect changed";
}

// Bars 480, 480 (4/4), then 360, 360 (6/8, beats of 60): a duration counts whole systems, then
// beats of the bar it ends in, and converts back to the same ticks.
TEST(MidiSystemTest, DurationsCountSystemsAcrossAMeterChangeAndConvertBack)
{
    TMidiBench bench(4);
    CMidiPart& part = *bench.pPart;
    ASSERT_TRUE(part.GetSystem(2)->SetTimeSignature(6, 8, 120, 8));
    const CMidiSystem* pFirst = part.GetFirstSystem();
    // The bars are taken off first, each with its own length, and the beats then use the meter of
    // the bar reached. So 2 bars and 1 beat are 480 + 480 + 60 = 1020, where a beat of the first
    // meter would give 1080.
    const struct
    {
        int nBars, nBeats, nTicks;
        long long ticks;
    } kCases[] = {
        { 0, 0, 0, 0 },
        { 0, 3, 7, 367 },
        { 1, 1, 0, 600 },
        { 2, 1, 0, 1020 }, // the beat lies in the 6/8 bar
        { 3, 0, 5, 1325 },
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.nBars << ":" << c.nBeats << ":" << c.nTicks);
        EXPECT_EQ(pFirst->DurationToTicks(c.nBars, c.nBeats, c.nTicks), c.ticks);
        // Preset to -1, which no row expects, so an output left unwritten would fail.
        int nBars = -1, nBeats = -1, nTicks = -1;
        pFirst->TicksToDuration(c.ticks, nBars, nBeats, nTicks);
        EXPECT_EQ(nBars, c.nBars);
        EXPECT_EQ(nBeats, c.nBeats);
        EXPECT_EQ(nTicks, c.nTicks);
    }
    // Counted from the 6/8 run, and never past the last system.
    EXPECT_EQ(part.GetSystem(2)->DurationToTicks(1, 2, 0), 360 + 120);
    // Ten bars are asked for but only four systems follow, so the sum ends at 1680.
    EXPECT_EQ(pFirst->DurationToTicks(10, 0, 0), 480 + 480 + 360 + 360);
    int nBars = 0, nBeats = 0, nTicks = 0;
    // Past the end all four bars count, and the 130 ticks left are split by the last meter: two
    // beats of 60 and 10 ticks.
    pFirst->TicksToDuration(1680 + 130, nBars, nBeats, nTicks);
    EXPECT_EQ(nBars, 4);
    EXPECT_EQ(nBeats, 2);
    EXPECT_EQ(nTicks, 10);

    int nBeat = -1, nTick = -1;
    pFirst->TimeToBeatTick(250, nBeat, nTick);
    EXPECT_EQ(nBeat, 2);
    EXPECT_EQ(nTick, 10);
    // Without a document there are no beats: the offset stays whole.
    const CMidiSystem loose(1, nullptr);
    // A beat length of zero can't be divided by, so the split below must skip the division and
    // leave the beat at 0.
    EXPECT_EQ(loose.GetBeatLength(), 0);
    loose.TimeToBeatTick(250, nBeat, nTick);
    EXPECT_EQ(nBeat, 0);
    EXPECT_EQ(nTick, 250);

    // At another division the length follows the meter and the bar count alone.
    part.GetSystem(2)->SetBarCount(2);
    // One 6/8 bar at division 240 is 6 * 4 * 240 / 8 = 720 ticks, and two bars make 1440. The
    // document itself stays at 120, where the same system takes 720, as the next start shows.
    EXPECT_EQ(part.GetSystem(2)->GetLengthAt(240), 6 * 4 * 240 / 8 * 2);
    EXPECT_EQ(part.GetSystem(3)->GetStartTime(), 480 + 480 + 720);
}

TEST(MidiSystemTest, SlotNeighboursSavedRangesAndMovedFirstMeasureEvents)
{
    TMidiBench bench(2);
    CMidiPart& part = *bench.pPart;
    auto* pThird = new CMidiTrack(bench.midi->NextObjectId(), nullptr, false);
    // Two measures for two systems, so inserting the track adds a slot to each system without
    // appending one.
    for (int i = 0; i < 2; ++i)
        pThird->AppendMeasure(new CMidiMeasure(bench.midi->NextObjectId()), nullptr);
    part.InsertTrack(2, pThird);
    CMidiSystem* pSystem = part.GetFirstSystem();
    ASSERT_EQ(pSystem->GetSlotCount(), 3);
    CMidiMeasure* pSlot0 = pSystem->GetMeasure(0);
    CMidiMeasure* pSlot1 = pSystem->GetMeasure(1);
    CMidiMeasure* pSlot2 = pSystem->GetMeasure(2);
    // Neighbours are taken across the tracks of one system. Beyond either end, or for a measure
    // the system doesn't hold, the answer is null.
    EXPECT_EQ(pSystem->GetNextSlotMeasure(pSlot0), pSlot1);
    EXPECT_EQ(pSystem->GetNextSlotMeasure(pSlot2), nullptr);
    EXPECT_EQ(pSystem->GetPrevSlotMeasure(pSlot1), pSlot0);
    EXPECT_EQ(pSystem->GetPrevSlotMeasure(pSlot0), nullptr);
    EXPECT_EQ(pSystem->GetNextSlotMeasure(part.GetSystem(1)->GetMeasure(0)), nullptr) << "another system's";
    EXPECT_EQ(pSystem->FindMeasure(pSlot2->GetObjectId()), pSlot2);
    EXPECT_EQ(pSystem->FindMeasure(-5), nullptr);

    // Packs the answer and both slot numbers into one list for comparison. The presets of -1 show
    // that both numbers are written as 0 even when nothing is saved.
    const auto savedRange = [&] {
        int nFirst = -1, nLast = -1;
        const bool bFound = pSystem->FindSavedRange(&nFirst, &nLast);
        return std::vector<int> { bFound, nFirst, nLast };
    };
    EXPECT_EQ(savedRange(), (std::vector<int> { 0, 0, 0 }));
    // The bench's track is slot 1, so a single saved note makes that slot both the first and the
    // last.
    CMidiNote* pLow = bench.AddNote(10);
    pLow->SetSaved(true);
    EXPECT_EQ(savedRange(), (std::vector<int> { 1, 1, 1 }));
    auto* pHigh = new CMidiNote(bench.midi->NextObjectId(), 64, 100, 0, 0);
    pThird->MoveEventTo(pHigh, 20, false);
    pHigh->SetSaved(true);
    EXPECT_EQ(savedRange(), (std::vector<int> { 1, 1, 2 }));
    EXPECT_TRUE(pSystem->FindSavedRange(nullptr, nullptr));
    // Both marks are taken off so that the next check sees slot 0 alone. Slot 0 then has to be
    // told apart from the 0, 0 of an empty result by the found flag.
    pLow->SetSaved(false);
    pHigh->SetSaved(false);
    auto* pOnFirst = new CMidiTempo(bench.midi->NextObjectId());
    pSlot0->AddEvent(pOnFirst);
    pOnFirst->SetSaved(true);
    EXPECT_EQ(savedRange(), (std::vector<int> { 1, 0, 0 })) << "only slot 0";
    pOnFirst->SetSaved(false);

    // The sizes before the moves are kept because either measure may already hold events of its
    // own.
    const std::size_t nBefore = pSlot0->GetEvents().size();
    CMidiSystem* pSecond = part.GetSystem(1);
    const std::size_t nThere = pSecond->GetFirstMeasure()->GetEvents().size();
    pSystem->MoveFirstMeasureEvents(pSystem);
    EXPECT_EQ(pSlot0->GetEvents().size(), nBefore) << "onto itself: nothing";
    // A null target is ignored. The events must still be there for the next call, or the sum
    // checked below would come out short.
    pSystem->MoveFirstMeasureEvents(nullptr);
    pSystem->MoveFirstMeasureEvents(pSecond);
    EXPECT_TRUE(pSlot0->GetEvents().empty());
    EXPECT_EQ(pSecond->GetFirstMeasure()->GetEvents().size(), nThere + nBefore);
    EXPECT_EQ(pOnFirst->GetMeasure(), pSecond->GetFirstMeasure());
}

TEST(MidiSystemTest, AnyKeySignatureAndRemovingOnlyTheSystemsOwn)
{
    TMidiBench bench(3);
    CMidiPart& part = *bench.pPart;
    const int nSlot = bench.pTrack->GetIndex();
    EXPECT_EQ(part.GetSystem(1)->GetAnyKeySignature(), nullptr);
    part.GetSystem(0)->SetKeySignature(nSlot, 3, true);
    CMidiMetaKeySignature* pA = part.GetSystem(0)->GetKeySignature(nSlot);
    ASSERT_NE(pA, nullptr);
    // Slot 0 has no key signature, so the search goes on to slot 1, where the one from system 0 is
    // in effect.
    EXPECT_EQ(part.GetSystem(1)->GetAnyKeySignature(), pA) << "the first slot with one";
    // System 1 has only the one in effect from system 0: nothing of its own to remove.
    part.GetSystem(1)->RemoveKeySignature(nSlot);
    EXPECT_EQ(part.GetSystem(1)->GetKeySignature(nSlot), pA);
    // Removed where it was written, the signature is gone for the later systems too, since they
    // only looked back to it.
    part.GetSystem(0)->RemoveKeySignature(nSlot);
    EXPECT_EQ(part.GetSystem(2)->GetAnyKeySignature(), nullptr);
}

TEST(MidiSystemTest, UnitsAndTicksConvertIn64Bits)
{
    TMidiBench bench(1);
    // 16383 is the largest division accepted; 16384 is refused. It makes the products in the
    // conversions as large as they can get for a given length.
    ASSERT_TRUE(bench.midi->ChangeDivision(&bench.transaction, 16383));
    const CMidiSystem* pSystem = bench.pPart->GetFirstSystem();
    EXPECT_EQ(pSystem->ScoreToTicks(43008), 16383) << "a quarter";
    // 4000 quarters are 172032000 score units. Multiplied by 16383 before dividing, that is about
    // 2.8 million million, far beyond 32 bits.
    EXPECT_EQ(pSystem->ScoreToTicks(43008LL * 4 * 1000), 16383LL * 4 * 1000);
    EXPECT_EQ(pSystem->TicksToScore(16383), 43008);
    EXPECT_EQ(pSystem->GetMeasureLength(), 65532);
}

TEST(MidiDocumentTest, ChangingTheDivisionKeepsEveryTickAndAppendsBars)
{
    TMidiBench bench(2);
    // The note runs from 700 to 900, inside the second bar (480 to 960). The controller and the
    // program change follow at 900 and 950, close to the end of the part.
    CMidiNote* pNote = bench.AddNote(700, 64, 200);
    auto* pControl = new CMidiControlEvent(bench.midi->NextObjectId(), 7, 90);
    bench.pTrack->MoveEventTo(pControl, 900, false);
    auto* pProgram = new CMidiProgramChange(bench.midi->NextObjectId(), 5);
    bench.pTrack->MoveEventTo(pProgram, 950, false);
    EXPECT_EQ(bench.pPart->GetSystemCount(), 2);

    // The current division counts as success although nothing is done. Values outside 1 to 16383
    // fail and leave the document as it was.
    EXPECT_TRUE(bench.midi->ChangeDivision(&bench.transaction, 120)) << "unchanged";
    EXPECT_FALSE(bench.midi->ChangeDivision(&bench.transaction, 0));
    EXPECT_FALSE(bench.midi->ChangeDivision(&bench.transaction, 16384));
    EXPECT_EQ(bench.midi->GetDivision(), 120);

    // Halving the division halves the bars, so the two systems would end at 480 and leave events
    // behind them. Bars are appended until the old end at 960 is reached again.
    ASSERT_TRUE(bench.midi->ChangeDivision(&bench.transaction, 60));
    EXPECT_EQ(bench.midi->GetDivision(), 60);
    EXPECT_EQ(bench.pPart->GetSystemCount(), 4) << "bars of 240 ticks now";
    EXPECT_EQ(bench.pPart->GetEndTime(), 960);
    EXPECT_EQ(pNote->GetAbsTime(), 700);
    // Adds up the whole chain of tied notes, so it still gives the 200 ticks the note had before
    // it was split.
    EXPECT_EQ(pNote->GetTiedDuration(0), 200);
    EXPECT_EQ(pControl->GetAbsTime(), 900);
    EXPECT_EQ(pProgram->GetAbsTime(), 950);
    // Tick 950 lies between 720 and 960, the fourth bar at the new length, so the event has moved
    // to another measure without changing its tick.
    EXPECT_EQ(pProgram->GetMeasure(), bench.Bar(3));
    // The note now crosses a bar line: 20 ticks in bar 3, 180 in bar 4.
    EXPECT_EQ(pNote->GetDuration(), 20);
    ASSERT_NE(pNote->GetTieNext(), nullptr);
    EXPECT_EQ(pNote->GetTieNext()->GetDuration(), 180);
}

TEST(MidiDocumentTest, ChangingTheDivisionPadsAfterAManyBarSystemOneBarAtATime)
{
    TMidiBench bench(2);
    bench.pPart->GetLastSystem()->SetBarCount(3);
    ASSERT_EQ(bench.pPart->GetEndTime(), 1920) << "one bar and three bars of 480 ticks";
    // Close to the old end on purpose: if too few bars were appended, tick 1900 would fall outside
    // the part.
    CMidiNote* pNote = bench.AddNote(1900, 64, 10);

    ASSERT_TRUE(bench.midi->ChangeDivision(&bench.transaction, 60));
    // 960 ticks are left over once the two systems shrink; each appended one-bar system takes
    // 240 of them, so four are needed to keep the note inside the part.
    EXPECT_EQ(bench.pPart->GetSystemCount(), 6);
    EXPECT_EQ(bench.pPart->GetEndTime(), 1920);
    EXPECT_EQ(pNote->GetAbsTime(), 1900);
    // An appended system has a single bar and doesn't take over the count of three from the system
    // before it.
    EXPECT_EQ(bench.pPart->GetLastSystem()->GetBarCount(), 1);
}

TEST(MidiDocumentTest, ContainerSelectionsReachEveryEvent)
{
    TMidiBench bench(2);
    // One note in each bar, so that a selection reaching only the first measure would show.
    CMidiNote* pEarly = bench.AddNote(100);
    CMidiNote* pLate = bench.AddNote(700);
    bench.midi->SelectAll(false);
    EXPECT_TRUE(pEarly->IsSelected());
    EXPECT_TRUE(pLate->IsSelected());
    bench.midi->DeselectAll(true);
    EXPECT_FALSE(pLate->IsSelected());
    // An end of -1 leaves the range open, and the mask 0xFFFF lets all sixteen channels in, so
    // only the start at 600 decides.
    bench.midi->SetRangeSelection(600, -1, 0xFFFF);
    EXPECT_FALSE(pEarly->IsRangeSelected());
    EXPECT_TRUE(pLate->IsRangeSelected());
    // Copies the range selection into the saved marks, so the early note outside the range stays
    // unmarked.
    bench.midi->SaveRangeSelectionAll(false);
    EXPECT_TRUE(pLate->GetSaved());
    EXPECT_FALSE(pEarly->GetSaved());
    bench.midi->RangeDeselectAll(true);
    EXPECT_FALSE(pLate->IsRangeSelected());
    EXPECT_EQ(bench.midi->GetRangeStart(), -1);
}

// The range reaches each measure relative to its bar; channel events count only on the channels of
// the mask, other events always; a range starting at or after the end is stored as unbounded.
TEST(MidiDocumentTest, RangeSelectionsFollowTheChannelMaskAndTheEnd)
{
    TMidiBench bench(2);
    CMidiInstrument* pChannel2 = bench.midi->NewInstrument(2);
    CMidiNote* pOnTwo = bench.AddNote(500);
    pOnTwo->SetInstrument(pChannel2);
    CMidiNote* pOnZero = bench.AddNote(520);
    auto* pTempo = new CMidiTempo(bench.midi->NextObjectId(), 500000);
    bench.pTrack->MoveEventTo(pTempo, 540, false);
    CMidiNote* pLate = bench.AddNote(700);

    // Bit n of the mask stands for channel n, so this lets only channel 2 through.
    bench.midi->SetRangeSelection(490, 600, 1u << 2);
    EXPECT_EQ(bench.midi->GetRangeStart(), 490);
    EXPECT_EQ(bench.midi->GetRangeEnd(), 600);
    // The second bar starts at 480, so 490 and 600 are stored as 10 and 120.
    EXPECT_EQ(bench.Bar(1)->GetRangeStart(), 10) << "relative to the second bar";
    EXPECT_EQ(bench.Bar(1)->GetRangeEnd(), 120);
    EXPECT_TRUE(pOnTwo->IsRangeSelected());
    EXPECT_FALSE(pOnZero->IsRangeSelected()) << "channel 0 is not in the mask";
    EXPECT_TRUE(pTempo->IsRangeSelected()) << "no channel event";
    EXPECT_FALSE(pLate->IsRangeSelected()) << "after the range";

    bench.midi->RangeDeselectAll(true);
    // The two bars end at 960, so no event can lie in this range. Both ends are stored as -1, yet
    // that doesn't select everything: the late note stays out.
    bench.midi->SetRangeSelection(960, -1, 0xFFFF);
    EXPECT_EQ(bench.midi->GetRangeStart(), -1);
    EXPECT_EQ(bench.midi->GetRangeEnd(), -1);
    EXPECT_EQ(bench.pPart->GetRangeStart(), -1);
    EXPECT_FALSE(pLate->IsRangeSelected());
}

TEST(MidiDocumentTest, PathsResolveThroughTheDocument)
{
    TMidiBench bench(1);
    CMidiNote* pNote = bench.AddNote(10);
    // Looks the objects up through the interface. Each step needs the object found by the step
    // before, so the order is part, track, measure, event, and the assertions stop the test at the
    // first one that fails.
    IMidiPathRoot& root = *bench.midi;
    CMidiSyncObject* pPart = root.FindPart(DWORD(bench.pPart->GetObjectId()));
    ASSERT_EQ(pPart, bench.pPart);
    CMidiSyncObject* pTrack = root.FindTrack(pPart, DWORD(bench.pTrack->GetObjectId()));
    ASSERT_EQ(pTrack, bench.pTrack);
    CMidiSyncObject* pMeasure = root.FindMeasureInTrack(pTrack, DWORD(bench.Bar(0)->GetObjectId()));
    ASSERT_EQ(pMeasure, bench.Bar(0));
    EXPECT_EQ(root.FindEvent(pMeasure, DWORD(pNote->GetObjectId())), pNote);
    // The parent has to be of the right kind: a measure given where a part belongs yields null,
    // whatever the id.
    EXPECT_EQ(root.FindTrack(pMeasure, 1), nullptr);
}

} // namespace
} // namespace qm
