// Instruments: defaults and resolved values, mute and solo, the track table, purging, the state
// read from a track and what goes to the device manager.
#include "editing/undostack.h"
#include "midi/driver/driverwords.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midiparams.h"
#include "midi/model/midipart.h"
#include "midi/model/midiservices.h"
#include "midi/model/tests/midifixture.h"
#include "midi/model/tests/scoremidifixture.h"
#include "score/model/staff.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qm {
namespace {

using test::TMidiBench;

using CRecordingServices = test::CRecordingMidiServices;

// Exercises how instruments hold their own values, take fallbacks from a staff or a track, and
// live in the instrument list of one MIDI document. Most tests build a bench with a number of
// bars, create instruments through the document or its list, bind notes and control or program
// changes to them, and then check what the list or the instrument derives from those events. A
// recording services object, where a test declares one, captures what would go to the device side.
// Tests of undo use a transaction with its own stack, so that one edit can be counted as one step.
TEST(MidiInstrumentTest, ANewInstrumentHasTheDefaults)
{
    CMidiInstrument instrument;
    EXPECT_EQ(instrument.GetObjectId(), -1);
    EXPECT_FALSE(instrument.HasOwnProgram());
    EXPECT_FALSE(instrument.HasOwnTranspose());
    EXPECT_EQ(instrument.GetPan(), 64);
    EXPECT_EQ(instrument.GetVolume(), 100);
    EXPECT_EQ(instrument.GetChannel(), 0);
    EXPECT_EQ(instrument.GetPort(), 0);
    EXPECT_EQ(instrument.GetProgram(), 0);
    EXPECT_EQ(instrument.GetTranspose(), 0);
    EXPECT_EQ(instrument.GetCurrentProgram(), 0);
}

// Muting is worked out from the list's current solo and not stored on the silenced instruments, so
// clearing the solo brings them back without touching them.
TEST(MidiInstrumentTest, ASoloMutesEveryOtherChannel)
{
    TMidiBench bench(1);
    CMidiInstrumentList& list = *bench.midi->GetInstrumentList();
    CMidiInstrument* pSolo = list.NewInstrument();
    pSolo->SetChannel(3);
    CMidiInstrument* pSameChannel = list.NewInstrument();
    pSameChannel->SetChannel(3);
    CMidiInstrument* pOtherChannel = list.NewInstrument();
    pOtherChannel->SetChannel(4);
    CMidiInstrument* pOtherPort = list.NewInstrument();
    // Shares channel number 3 with the solo but sits on another port, so it counts as a different
    // channel and is silenced.
    pOtherPort->SetChannel(3);
    pOtherPort->SetPort(1);
    pSolo->SetSolo(true);
    EXPECT_FALSE(pSolo->IsMuted());
    EXPECT_FALSE(pSameChannel->IsMuted());
    EXPECT_TRUE(pOtherChannel->IsMuted());
    EXPECT_TRUE(pOtherPort->IsMuted());
    // Solo belongs to the pair of port and channel: an instrument that was never set solo reports
    // it, and clearing it there ends it for the whole list.
    EXPECT_TRUE(pSameChannel->IsSolo());
    pSameChannel->SetSolo(false);
    EXPECT_EQ(list.GetSolo(), nullptr);
    EXPECT_FALSE(pOtherChannel->IsMuted());
    // With no solo left, only the instrument's own mute flag can make it muted.
    pOtherChannel->SetMute(true);
    EXPECT_TRUE(pOtherChannel->IsMuted());
}

TEST(MidiInstrumentTest, PortAndChannelIdentityTakesNullAsAMatch)
{
    TMidiBench bench(1);
    CMidiInstrumentList& list = *bench.midi->GetInstrumentList();
    CMidiInstrument* pBase = list.NewInstrument();
    pBase->SetChannel(3);
    pBase->SetPort(2);
    const struct
    {
        int nPort, nChannel;
        bool bSame;
    } cases[] = { { 2, 3, true }, { 2, 4, false }, { 1, 3, false }, { 1, 4, false } };
    // Both methods compare the port as well as the channel: port 1, channel 3 does not match port
    // 2, channel 3. Each is asked from the opposite side, so the answer must not depend on which
    // instrument is asked.
    for (const auto& c : cases) {
        CMidiInstrument* pOther = list.NewInstrument();
        pOther->SetPort(c.nPort);
        pOther->SetChannel(c.nChannel);
        EXPECT_EQ(pBase->SamePortAndChannel(pOther), c.bSame) << c.nPort << ":" << c.nChannel;
        EXPECT_EQ(pOther->SameChannel(pBase), c.bSame) << c.nPort << ":" << c.nChannel;
    }
    // A null instrument matches, so a caller that needs a real partner has to test for null
    // itself.
    EXPECT_TRUE(pBase->SamePortAndChannel(nullptr));
}

TEST(MidiInstrumentTest, TheTrackTableClampsChannels)
{
    TMidiBench bench(1);
    CRecordingServices services;
    CMidiInstrumentList& list = *bench.midi->GetInstrumentList();
    // The number 20 lies above the last of the sixteen MIDI channels and is clamped to 15, while
    // the 5 becomes the program of the instrument created.
    CMidiInstrument* pHigh = list.GetOrCreateForTrack(&bench.transaction, bench.pTrack, 20, 5, false);
    EXPECT_EQ(pHigh->GetChannel(), 15);
    EXPECT_EQ(pHigh->GetPort(), 6) << "the first enabled port";
    EXPECT_EQ(pHigh->GetProgram(), 5);
    EXPECT_TRUE(pHigh->IsFixedChannel());
    // Asking for 15 finds the instrument that 20 was clamped to. The different program, 9, does
    // not lead to a second instrument on the channel.
    EXPECT_EQ(list.GetOrCreateForTrack(&bench.transaction, bench.pTrack, 15, 9, false), pHigh)
        << "the channel's own";
    // Channel 9, counted from zero, is the drum channel, and the channel alone makes this a drum
    // instrument.
    CMidiInstrument* pDrums = bench.midi->NewInstrument(9);
    EXPECT_TRUE(pDrums->IsDrum());
    EXPECT_EQ(services.nNewInstruments, 1);
    EXPECT_EQ(pHigh->GetColor(), COLORREF(1500));
}

// On a staff track the number is a voice slot of the staff, clamped to the four slots; a voice's
// instrument given the staff's own transposition keeps following the staff.
TEST(MidiInstrumentTest, AStaffTrackClampsVoiceSlotsAndItsInstrumentsFollowTheStaffsTransposition)
{
    test::CScoreMidiFixture fixture(1, 2);
    // The track has a staff only once the score is bound, and without a staff the number would be
    // taken as a channel instead of a voice slot.
    fixture.Bind();
    CMidiTrack* pTrack = fixture.Track();
    ASSERT_NE(pTrack->GetStaff(), nullptr);
    CMidiInstrumentList& list = *fixture.midi.GetInstrumentList();
    // Slot 7 is clamped to 3, the last of the four, and further down slot -2 is clamped to 0.
    CMidiInstrument* pHigh = list.GetOrCreateForTrack(&fixture.direct, pTrack, 7, 0, false);
    ASSERT_NE(pHigh, nullptr);
    int nSlot = -1;
    EXPECT_EQ(pHigh->GetStaff(&nSlot), pTrack->GetStaff());
    EXPECT_EQ(nSlot, 3);
    EXPECT_EQ(list.GetOrCreateForTrack(&fixture.direct, pTrack, 3, 0, false), pHigh) << "slot 3's own";
    CMidiInstrument* pLow = list.GetOrCreateForTrack(&fixture.direct, pTrack, -2, 0, false);
    ASSERT_NE(pLow, nullptr);
    pLow->GetStaff(&nSlot);
    EXPECT_EQ(nSlot, 0);

    CStaff* pStaff = fixture.Staff();
    // This is a copy of the staff's voice, so each change to it takes effect only when SetVoice
    // writes it back.
    TStaffVoice voice = pStaff->GetVoice(3);
    voice.nTransposition = 5;
    pStaff->SetVoice(3, voice);
    EXPECT_EQ(pHigh->GetTranspose(), 5) << "the staff's";
    // A value equal to the staff's is not kept as the instrument's own: 5 against 5 stays unset
    // and later follows the staff to -2. The values 2 and 0 differ from 5, so they are kept when
    // the staff changes. An own transposition of 0 is therefore distinct from having none.
    const struct
    {
        int nSet;
        bool bOwn;
        int nAfterStaffChange;
    } kCases[] = { { 5, false, -2 }, { 2, true, 2 }, { 0, true, 0 } };
    for (const auto& c : kCases) {
        // Each round ends with the staff at -2, so it must go back to 5 before SetTranspose, which
        // compares with the staff's value at the time of the call.
        voice.nTransposition = 5;
        pStaff->SetVoice(3, voice);
        pHigh->SetTranspose(c.nSet);
        EXPECT_EQ(pHigh->HasOwnTranspose(), c.bOwn) << c.nSet;
        EXPECT_EQ(pHigh->GetTranspose(), c.nSet) << c.nSet;
        voice.nTransposition = -2;
        pStaff->SetVoice(3, voice);
        EXPECT_EQ(pHigh->GetTranspose(), c.nAfterStaffChange) << c.nSet;
    }
}

TEST(MidiInstrumentTest, PurgingLeavesThePercussionInstrument)
{
    TMidiBench bench(1);
    CMidiInstrumentList& list = *bench.midi->GetInstrumentList();
    CMidiInstrument* pPercussion = list.GetPercussionInstrument();
    EXPECT_EQ(std::string(pPercussion->GetName().GetString()), "Percussion");
    EXPECT_TRUE(pPercussion->IsDrum());
    // A second request returns the existing instrument, so a document gets no duplicate.
    EXPECT_EQ(list.GetPercussionInstrument(), pPercussion);
    CMidiInstrument* pIdle = list.NewInstrument();
    CMidiInstrument* pUsed = list.NewInstrument();
    CMidiNote* pNote = bench.AddNote(0, 60, 10);
    // A bound note is what keeps an instrument from being purged. The percussion instrument has
    // none here and stays all the same.
    pNote->SetInstrument(pUsed);
    (void)pIdle;
    list.PurgeIdleInstruments(&bench.transaction);
    // In channel order: the percussion instrument sits on the drum channel.
    EXPECT_EQ(pPercussion->GetChannel(), 9);
    // The percussion instrument was created first yet comes last, so the order follows the channel
    // and not the creation.
    EXPECT_EQ(list.GetInstruments(), (std::vector<CMidiInstrument*> { pUsed, pPercussion }));
    EXPECT_EQ(list.FindById(pUsed->GetObjectId()), pUsed);
}

TEST(MidiInstrumentTest, PurgingSeveralIdleInstrumentsIsOneUndoStep)
{
    TMidiBench bench(1);
    CUndoStack stack { &bench.host };
    // Edits made through this transaction land on the stack declared above, which must outlive it
    // because the transaction holds its address.
    CEditTransaction recording { &bench.host, &stack, &bench.host.GetObjectIdCounter() };
    CMidiInstrumentList& list = *bench.midi->GetInstrumentList();
    // Ids are kept instead of pointers, because the instruments leave the list and are looked up
    // again after the undo.
    const int nIdleA = bench.midi->NewInstrument(2)->GetObjectId();
    const int nIdleB = bench.midi->NewInstrument(4)->GetObjectId();
    CMidiInstrument* pUsed = bench.midi->NewInstrument(6);
    bench.AddNote(0, 60, 10)->SetInstrument(pUsed);

    list.PurgeIdleInstruments(&recording);
    EXPECT_EQ(list.FindById(nIdleA), nullptr);
    EXPECT_EQ(list.FindById(nIdleB), nullptr);
    // Two instruments were removed, but the purge records them together, so a single undo brings
    // both back with their channels.
    EXPECT_EQ(stack.GetUndoCount(), 1);
    ASSERT_TRUE(stack.Undo());
    ASSERT_NE(list.FindById(nIdleA), nullptr);
    ASSERT_NE(list.FindById(nIdleB), nullptr);
    EXPECT_EQ(list.FindById(nIdleA)->GetChannel(), 2);
    EXPECT_EQ(list.FindById(nIdleB)->GetChannel(), 4);
    EXPECT_EQ(list.FindById(pUsed->GetObjectId()), pUsed);
}

TEST(MidiInstrumentTest, PanAndVolumeComeFromTheTrackAtATick)
{
    TMidiBench bench(2);
    CRecordingServices services;
    CMidiInstrument* pInstrument = bench.midi->NewInstrument(2);
    // Controller 10 is pan in the MIDI standard. The event is placed at 500 and then bound, as an
    // instrument's pan is read only from events of its own.
    auto* pPan = new CMidiControlEvent(bench.midi->NextObjectId(), 10, 20);
    bench.pTrack->MoveEventTo(pPan, 500, false);
    pPan->SetInstrument(pInstrument);
    pInstrument->SetPan(90);
    EXPECT_TRUE(pInstrument->IsPanSet());
    // The update replaces the 90 set by hand: at 400 the event at 500 does not count yet, so the
    // pan falls back to the centre value 64 and is marked as not set.
    pInstrument->UpdatePan(bench.pTrack, 400);
    EXPECT_EQ(pInstrument->GetPan(), 64) << "no pan yet at that tick";
    EXPECT_FALSE(pInstrument->IsPanSet());
    pInstrument->UpdatePan(bench.pTrack, 500);
    EXPECT_EQ(pInstrument->GetPan(), 20);
    // The track holds no volume event, so even at 900 the default of 100 remains.
    pInstrument->UpdateVolume(bench.pTrack, 900);
    EXPECT_EQ(pInstrument->GetVolume(), 100);
    // One entry for the explicit SetPan and one for each UpdatePan. The fallback to 64 is sent as
    // well, otherwise the device would go on playing at 90.
    EXPECT_EQ(services.pans, (std::vector<int> { 90, 64, 20 }));

    // A pan event of this instrument already lies at 500, so its value is changed in place.
    pInstrument->SetControllerAt(&bench.transaction, 500, 10, 33);
    EXPECT_EQ(pPan->GetFirstValue(), 33) << "the instrument's own control change at the tick";
    // Nothing lies at 700, so an event is created. The call names no track; the event appears on
    // the track that already holds the instrument's pan.
    pInstrument->SetControllerAt(&bench.transaction, 700, 7, 80);
    auto* pVolume = static_cast<CMidiControlEvent*>(bench.pTrack->FindEventAt(700, MIDI_CONTROL_CHANGE, 7));
    ASSERT_NE(pVolume, nullptr);
    EXPECT_EQ(pVolume->GetFirstValue(), 80);
    EXPECT_EQ(pVolume->GetInstrument(), pInstrument);

    // Drops what the earlier calls sent, so that the count and the positions below belong to
    // SendSetup alone.
    services.sent.clear();
    pInstrument->SendSetup();
    ASSERT_EQ(services.sent.size(), 6u);
    // Read from the low byte up: B2 is a control change on channel 2, 79 is controller 121, 00 its
    // value and 06 the port.
    EXPECT_EQ(services.sent[0], 0x060079B2u) << "reset all controllers on port 6, channel 2";
    EXPECT_EQ(services.sent[2], MakeChannelCommand16(CMD16_TRANSPOSE, 6, 2, 0));
    // The command sits in the top byte, so the shift by 24 leaves just that and ignores the
    // arguments.
    EXPECT_EQ(services.sent[5] >> 24, DWORD(CMD16_CHANNEL_FILTER));
}

TEST(MidiInstrumentTest, TheCurrentProgramIsTheLastOwnProgramChangeAtTheTick)
{
    TMidiBench bench(2);
    CRecordingServices services;
    CMidiInstrument* pInstrument = bench.midi->NewInstrument(2);
    pInstrument->SetProgram(5);
    CMidiInstrument* pOther = bench.midi->NewInstrument(2);
    const auto addProgram = [&](long long tick, int nProgram, CMidiInstrument* pOn, bool bFollows) {
        auto* pEvent = new CMidiProgramChange(bench.midi->NextObjectId(), nProgram);
        bench.pTrack->MoveEventTo(pEvent, tick, false);
        pEvent->SetFollowsInstrument(bFollows);
        pEvent->SetInstrument(pOn);
        return pEvent;
    };
    addProgram(100, 30, pInstrument, false);
    addProgram(300, 40, pOther, false);
    // The stored program 0 is not what plays: an event that follows its instrument yields the
    // instrument's 5.
    addProgram(500, 0, pInstrument, true);
    const struct
    {
        long long tick;
        int nCurrent;
    } kCases[] = {
        { 50, 5 }, // none yet: the instrument's own program
        { 100, 30 }, { 400, 30 }, // another instrument's change does not count
        { 600, 5 }, // one that follows its instrument plays the instrument's program
    };
    // At 400 the nearest change is the one at 300, but it belongs to the other instrument, so the
    // search goes on back to program 30 at 100. Both instruments share channel 2, which shows that
    // the binding decides and not the channel.
    for (const auto& c : kCases) {
        pInstrument->UpdateCurrentProgram(bench.pTrack, c.tick);
        EXPECT_EQ(pInstrument->GetCurrentProgram(), c.nCurrent) << c.tick;
    }
    // A null track is allowed and gives the instrument's own program, even though program 30 was
    // in force at 200.
    pInstrument->UpdateCurrentProgram(nullptr, 200);
    EXPECT_EQ(pInstrument->GetCurrentProgram(), 5) << "no track";

    // The list reads every used instrument's state from the track that uses it.
    auto* pPan = new CMidiControlEvent(bench.midi->NextObjectId(), 10, 20);
    bench.pTrack->MoveEventTo(pPan, 150, false);
    pPan->SetInstrument(pInstrument);
    // At 200 the first instrument gets program 30 from the event at 100 and pan 20 from the one at
    // 150. The other's only change lies at 300, so it keeps its own program.
    bench.midi->GetInstrumentList()->UpdateFromEvents(200);
    EXPECT_EQ(pInstrument->GetCurrentProgram(), 30);
    EXPECT_EQ(pInstrument->GetPan(), 20);
    EXPECT_EQ(pOther->GetCurrentProgram(), pOther->GetProgram()) << "no change of its before 200";
    EXPECT_EQ(pInstrument->GetVoiceOrChannel(), 2);
}

// Services whose device manager plays some instruments now.
class CActiveInstrumentServices : public test::CRecordingMidiServices
{
public:
    // Compares addresses, so one particular instrument is playing, and none is while the pointer
    // is null.
    bool IsActive(const CMidiInstrument& instrument) const override { return &instrument == pActive; }
    // Reports success without assigning anything, so the list treats the assignment as done, and
    // the counter shows whether it was asked for at all.
    bool AssignInstruments(CMidi&) override
    {
        ++nAssignments;
        return true;
    }
    const CMidiInstrument* pActive = nullptr;
    int nAssignments = 0;
};

TEST(MidiInstrumentTest, AssignmentSortsUnboundInstrumentsByPortThenChannelUnlessOneIsPlaying)
{
    TMidiBench bench(1);
    CActiveInstrumentServices services;
    CMidiInstrumentList& list = *bench.midi->GetInstrumentList();
    // Removes whatever the new document already holds, because the comparisons below are with the
    // whole list.
    list.Clear();
    const auto make = [&](int nPort, int nChannel) {
        CMidiInstrument* pInstrument = list.NewInstrument();
        pInstrument->SetPort(nPort);
        pInstrument->SetChannel(nChannel);
        return pInstrument;
    };
    CMidiInstrument* p1c0 = make(1, 0);
    CMidiInstrument* p0c5 = make(0, 5);
    CMidiInstrument* p0c1 = make(0, 1);
    // The creation order is deliberately unsorted, so any sorting shows up against this snapshot.
    const std::vector<CMidiInstrument*> made = list.GetInstruments();
    // Nothing changed: nothing sorted, nothing assigned.
    EXPECT_TRUE(list.UpdateAssignment());
    EXPECT_EQ(list.GetInstruments(), made);
    EXPECT_EQ(services.nAssignments, 0);
    // One instrument is playing: the list stays as it is.
    list.MarkAllChanged();
    services.pActive = p0c5;
    EXPECT_FALSE(list.UpdateAssignment());
    EXPECT_EQ(list.GetInstruments(), made);
    // A refused assignment must keep the change marks, since the next call relies on them to know
    // that work is left.
    EXPECT_TRUE(p1c0->IsChanged()) << "the changes wait for the next assignment";
    services.pActive = nullptr;
    EXPECT_TRUE(list.UpdateAssignment());
    // The port outranks the channel: port 0 with channels 1 and 5 comes before port 1 with channel
    // 0.
    EXPECT_EQ(list.GetInstruments(), (std::vector<CMidiInstrument*> { p0c1, p0c5, p1c0 }));
    EXPECT_EQ(services.nAssignments, 1);
    EXPECT_FALSE(p1c0->IsChanged());
}

// Two instruments share a channel, told apart by the program changes before the notes.
struct TProgramChangeBench
{
    // Members are initialised in the order of declaration, and the later ones call
    // AddProgramChange and AddNote, which use the bench and the instruments. The order of these
    // lines must therefore stay.
    TMidiBench bench { 3 };
    CUndoStack stack { &bench.host };
    CEditTransaction recording { &bench.host, &stack, &bench.host.GetObjectIdCounter() };
    CMidiInstrument* pPiano = bench.midi->NewInstrument(3);
    CMidiInstrument* pOrgan = bench.midi->NewInstrument(3);
    CMidiInstrument* pOther = bench.midi->NewInstrument(5);
    CMidiProgramChange* pToPiano = AddProgramChange(0, pPiano);
    CMidiProgramChange* pToOrgan = AddProgramChange(600, pOrgan);
    // Both notes on channel 3 start on the wrong instrument: at 100 the piano's change is in
    // force, at 700 the organ's. Applying the program changes thus has something to correct in
    // each.
    CMidiNote* pEarly = AddNote(100, pOrgan);
    CMidiNote* pLate = AddNote(700, pPiano);
    CMidiNote* pElsewhere = AddNote(800, pOther);

    CMidiProgramChange* AddProgramChange(long long tick, CMidiInstrument* pInstrument)
    {
        auto* pEvent = new CMidiProgramChange(bench.midi->NextObjectId(), pInstrument->GetProgram());
        bench.pTrack->MoveEventTo(pEvent, tick, false);
        pEvent->SetInstrument(pInstrument);
        return pEvent;
    }
    CMidiNote* AddNote(long long tick, CMidiInstrument* pInstrument)
    {
        CMidiNote* pNote = bench.AddNote(tick, 60, 50);
        pNote->SetInstrument(pInstrument);
        return pNote;
    }
    std::vector<CMidiInstrument*> Bindings() const
    {
        return { pEarly->GetInstrument(), pLate->GetInstrument(), pElsewhere->GetInstrument() };
    }
};

TEST(MidiProgramChangeTest, EveryChannelEventTakesTheInstrumentOfTheProgramChangeInForceInOneUndoStep)
{
    const std::vector<std::pair<const char*, std::function<void(TProgramChangeBench&)>>> kWays {
        { "part", [](TProgramChangeBench& b) { b.bench.pPart->ApplyProgramChanges(&b.recording); } },
        { "track", [](TProgramChangeBench& b) { b.bench.pTrack->ApplyProgramChanges(&b.recording); } },
    };
    for (const auto& way : kWays) {
        SCOPED_TRACE(way.first);
        // A new bench for each way, so the second starts from the wrong bindings again and with an
        // empty undo stack.
        TProgramChangeBench b;
        // The test means something only while both share a channel, as only the program changes
        // then tell them apart.
        ASSERT_EQ(b.pPiano->GetChannel(), b.pOrgan->GetChannel());
        const std::vector<CMidiInstrument*> before = b.Bindings();
        way.second(b);
        // The part leaves a channel without program change alone; the track falls back to the
        // instrument of its last program change.
        CMidiInstrument* pElsewhere = std::string(way.first) == "part" ? b.pOther : b.pOrgan;
        EXPECT_EQ(b.Bindings(), std::vector<CMidiInstrument*>({ b.pPiano, b.pOrgan, pElsewhere }));
        EXPECT_EQ(b.stack.GetUndoCount(), 1);
        ASSERT_TRUE(b.stack.Undo());
        EXPECT_EQ(b.Bindings(), before);
    }
}

TEST(MidiProgramChangeTest, MovingAProgramChangeRebindsTheNotesItNowPrecedes)
{
    TProgramChangeBench b;
    // Puts the bindings in line with the program changes first, so that what changes afterwards
    // comes from the move alone.
    b.bench.pPart->ApplyProgramChanges(&b.recording);
    // The organ's program change moves before the first note: both notes play the organ.
    CMidiTimeParam time(b.pToOrgan, 2, 50);
    // Time base 0 is the played time, the one GetAbsTime reports.
    time.SetTimeBase(0);
    ASSERT_TRUE(b.pToOrgan->ApplyParam(&b.recording, &time));
    EXPECT_EQ(b.pToOrgan->GetAbsTime(), 50);
    // The piano's change at 0 is now followed by the organ's at 50, which is therefore the latest
    // one before both 100 and 700. The note on channel 5 is not affected.
    EXPECT_EQ(b.Bindings(), std::vector<CMidiInstrument*>({ b.pOrgan, b.pOrgan, b.pOther }));
    // One undo takes back the move together with the bindings it caused.
    ASSERT_TRUE(b.stack.Undo());
    EXPECT_EQ(b.Bindings(), std::vector<CMidiInstrument*>({ b.pPiano, b.pOrgan, b.pOther }));
}

// An event re-binds to the instrument of the program change in force at its time on its own
// port and channel; an unbound event or one placed before any program change stays as it is.
TEST(MidiProgramChangeTest, AnEventUpdatesToTheInstrumentInForceAtItsTime)
{
    TProgramChangeBench b;
    b.pEarly->SetInstrument(b.pPiano);
    b.pEarly->UpdateInstrument(&b.recording);
    EXPECT_EQ(b.pEarly->GetInstrument(), b.pPiano) << "the piano's change is in force at 100";
    b.pLate->UpdateInstrument(&b.recording);
    EXPECT_EQ(b.pLate->GetInstrument(), b.pOrgan) << "the organ's from 600";
    // Only the late note was recorded. The early one already had the right instrument, so its
    // update left no undo step behind.
    EXPECT_EQ(b.stack.GetUndoCount(), 1);
    ASSERT_TRUE(b.stack.Undo());
    EXPECT_EQ(b.pLate->GetInstrument(), b.pPiano);
    b.pElsewhere->UpdateInstrument(&b.recording);
    EXPECT_EQ(b.pElsewhere->GetInstrument(), b.pOther) << "no program change on its channel";
    // This note belongs to no measure and so has no time or track by which a program change could
    // be found.
    CMidiNote loose(-1, 60, 100, 0, 10);
    loose.SetInstrument(b.pPiano);
    loose.UpdateInstrument(&b.recording);
    EXPECT_EQ(loose.GetInstrument(), b.pPiano) << "unplaced";
    loose.SetInstrument(nullptr);
}

TEST(MidiServicesTest, EditsDoNotCreateASequencer)
{
    TMidiBench bench(2);
    CRecordingServices services;
    CMidiNote* pNote = bench.AddNote(100, 60, 600);
    pNote->Delete(&bench.transaction);
    bench.pPart->RemoveTrack(bench.pTrack, true);
    // The track has left the part, so the bench must not keep pointing to it.
    bench.pTrack = nullptr;
    EXPECT_EQ(services.nSequencers, 0);
    bench.midi->StartPlayback();
    EXPECT_EQ(services.nSequencers, 1) << "playing creates it";
    // Playback was asked for and a sequencer requested, but with these services the document does
    // not count as playing.
    EXPECT_FALSE(bench.midi->IsPlaying());
}

} // namespace
} // namespace qm
