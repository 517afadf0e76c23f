// Events and notes: placement, the two time bases, packed messages, file bytes, note names, the
// one note-off of a tie chain, selection across chains, and the score links.
#include "midi/model/midichannelevents.h"
#include "midi/model/midifilebuffer.h"
#include "midi/model/midinotegroup.h"
#include "midi/model/midiparams.h"
#include "midi/model/tests/midifixture.h"
#include "midi/model/tests/scoremidifixture.h"
#include "score/model/scoresyncobject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

using test::TMidiBench;

// Checks single events and notes: where they lie in time, which message and file bytes they yield,
// and how they stay linked to tied notes, ornaments, groups and score objects. Notes are placed on
// a bench whose bars are 480 ticks long, and values come in a played form, time base 0, and a
// written form, time base 1. A note's end is an event of its own, which the tests reach through
// the note or its tie chain. Several tests change a link or length and then fetch that end event
// again, because such edits can remove or replace it.
TEST(MidiTrackEventTest, PlacementAndTimeBases)
{
    TMidiBench bench(2);
    auto* pControl = new CMidiControlEvent(bench.midi->NextObjectId(), 1, 20);
    EXPECT_EQ(pControl->GetAbsTime2(), 0) << "unplaced";
    EXPECT_TRUE(pControl->AttachToMeasure(bench.Bar(1)));
    // The result tells whether anything changed. Attaching twice is harmless and does not list the
    // event twice.
    EXPECT_FALSE(pControl->AttachToMeasure(bench.Bar(1))) << "already there";
    EXPECT_EQ(bench.Bar(1)->GetEvents().size(), 1u);
    // The offsets are for the played and the written time and count from bar 1 at tick 480: 480 +
    // 600 gives 1080 and 480 + 30 gives 510. The first lies past the bar's end, yet the event
    // stays in its bar.
    pControl->SetTimes(600, 30);
    EXPECT_EQ(pControl->GetAbsTime(), 1080) << "beyond its system still counts from the system's start";
    EXPECT_EQ(pControl->GetAbsTime2(), 510);
    EXPECT_TRUE(pControl->IsValid(1));
    CMidiAccent generator(4);
    // An event made by a generator exists only when played, so it is valid in time base 0 and not
    // in the written one.
    pControl->SetGenerator(&generator);
    EXPECT_TRUE(pControl->IsValid(0));
    EXPECT_FALSE(pControl->IsValid(1));
    pControl->SetGenerator(nullptr);
    // From the low byte up: status B0, controller 1, value 0x14, which is 20, and port 0.
    EXPECT_EQ(pControl->GetMessage(1), 0x1401B0u) << "no instrument: bare status, port 0";
    EXPECT_EQ(pControl->GetMessage(-1), 0u) << "a control change has no reverse message";
    EXPECT_TRUE(pControl->DetachFromMeasure(bench.Bar(1), true));
    EXPECT_TRUE(bench.Bar(1)->GetEvents().empty());
}

TEST(MidiTrackEventTest, StatusNames)
{
    const struct
    {
        // Channel messages are listed with channel 0 in the low four bits. A value below 0x80,
        // such as 0x12, is no status byte and gives an empty name.
        DWORD status;
        const char* pszName;
    } kCases[] = { { 0x80, "Note Off" }, { 0x90, "Note On" }, { 0xA0, "Poly. key press." },
        { 0xB0, "Control Change" }, { 0xC0, "Program Change" }, { 0xD0, "Channel Presure" },
        { 0xE0, "Pitch Bend Change" }, { 0xF0, "System Exclusive" }, { 0xF7, "System Exclusive" },
        { 0xFF, "Meta Event" }, { 0x12, "" } };
    for (const auto& c : kCases)
        EXPECT_EQ(std::string(CMidiTrackEvent::GetStatusName(c.status).GetString()), c.pszName);
}

TEST(MidiNoteTest, NoteNames)
{
    const struct
    {
        int nKey;
        const char* pszName;
    } kCases[] = { { 60, "C-5" }, { 66, "F#-5" }, { 71, "B-5" }, { 0, "C-0" }, { 64, "E-5" }, { 65, "F-5" },
        { 127, "G-10" } };
    // The octave is the key divided by 12, with no offset: 60 gives 5 and so C-5, and 127 is 10 *
    // 12 + 7, which gives G-10.
    for (const auto& c : kCases)
        EXPECT_EQ(std::string(CMidiNote::GetNoteName(c.nKey).GetString()), c.pszName) << c.nKey;
    // Only the remainder counts: 70 is 5 * 12 + 10, the tenth semitone above C.
    EXPECT_EQ(std::string(CMidiNote::GetPitchClassName(70).GetString()), "A#");
    int nOctave = 0;
    int nStep = 0;
    bool bBlack = false;
    // Key 61 is 5 * 12 + 1. A black key is reported as the white step below it plus the flag, so C
    // sharp is step 0 with bBlack set.
    CMidiNote::SplitKey(61, nOctave, nStep, bBlack);
    EXPECT_EQ(nOctave, 5);
    EXPECT_EQ(nStep, 0);
    EXPECT_TRUE(bBlack);
}

TEST(MidiNoteTest, MessagesCarryChannelPortAndVelocities)
{
    TMidiBench bench(1);
    CMidiNote* pNote = bench.AddNote(0, 64, 100);
    pNote->SetReleaseVelocities(40, 30);
    // 0x64 is the default velocity 100, 0x40 the key 64 and 0x90 a note-on with channel and port
    // 0.
    EXPECT_EQ(pNote->GetMessage(1), 0x644090u) << "no instrument";
    CMidiInstrument* pInstrument = bench.midi->NewInstrument(3);
    pInstrument->SetPort(2);
    pNote->SetInstrument(pInstrument);
    // The instrument adds its channel 3 to the status byte and its port 2 as the top byte; key and
    // velocity stay.
    EXPECT_EQ(pNote->GetMessage(1), 0x02644093u);
    EXPECT_EQ(pNote->GetMessage(-1), 0x02284083u) << "the release: note-off with the release velocity";
    const CMidiDurationEndEvent* pEnd = pNote->GetEndEvent();
    ASSERT_NE(pEnd, nullptr);
    // The end event sends the same message as the note's reverse one, with 0x28 for the played
    // release velocity 40 and not the written 30.
    EXPECT_EQ(pEnd->GetMessage(1), 0x02284083u);
    EXPECT_EQ(pEnd->GetMessageCount(), 1);
}

TEST(MidiNoteTest, FileBytesTransposeWithinRangeAndKeepTheReleaseVelocity)
{
    const struct
    {
        const char* pszName;
        int nKey;
        int nTranspose;
        // The time base selects the velocities: 0 writes 100 and 40, 1 writes 90 and 30.
        int nTimeBase;
        std::vector<BYTE> on;
        std::vector<BYTE> off;
    } kCases[] = {
        { "Played", 60, 0, 0, { 0x93, 60, 100 }, { 0x83, 60, 40 } },
        { "Written", 60, 0, 1, { 0x93, 60, 90 }, { 0x83, 60, 30 } },
        { "HighKeyStaysInRange", 127, 2, 0, { 0x93, 127, 100 }, { 0x83, 127, 40 } },
        { "LowKeyStaysInRange", 0, -5, 0, { 0x93, 0, 100 }, { 0x83, 0, 40 } },
    };
    // Keys pushed out of range by the transposition stay at the limit: 127 + 2 is written as 127
    // and 0 - 5 as 0, as a data byte holds only 0 to 127. Note-on and note-off must agree on the
    // key, or the note would never be released.
    for (const auto& c : kCases) {
        TMidiBench bench(1);
        CMidiNote* pNote = bench.AddNote(0, c.nKey, 10);
        pNote->SetVelocities(100, 90);
        pNote->SetReleaseVelocities(40, 30);
        CMidiInstrument* pInstrument = bench.midi->NewInstrument(3);
        pInstrument->SetTranspose(c.nTranspose);
        pNote->SetInstrument(pInstrument);
        CMidiFileBuffer on;
        ASSERT_TRUE(pNote->WriteToFile(on, c.nTimeBase)) << c.pszName;
        EXPECT_EQ(on.GetBytes(), c.on) << c.pszName;
        CMidiFileBuffer off;
        ASSERT_TRUE(pNote->GetEndEvent()->WriteToFile(off, c.nTimeBase)) << c.pszName;
        EXPECT_EQ(off.GetBytes(), c.off) << c.pszName;
    }
    TMidiBench bench(1);
    CMidiNote* pNote = bench.AddNote(0, 60, 10);
    CMidiFileBuffer full;
    // A note-on takes three bytes, so the limit is reached in the middle of the message.
    full.SetLimit(2);
    EXPECT_FALSE(pNote->WriteToFile(full, 0)) << "no room for the third byte";
    // A failed write is not taken back: the first two bytes remain, so a caller must not go on
    // using the buffer as if the note were absent.
    EXPECT_EQ(full.GetPosition(), 2u);
}

TEST(MidiNoteTest, ReadingANoteOnOfVelocityZeroGivesANoteOff)
{
    const struct
    {
        // The bytes follow the status byte: first the key, then the velocity.
        std::vector<BYTE> bytes;
        DWORD status;
        int nKey;
        int nVelocity;
    } kCases[]
        = { { { 60, 0 }, 0x80, 60, 64 }, { { 200, 200 }, 0x90, 127, 127 }, { { 61, 77 }, 0x90, 61, 77 } };
    // Velocity 0 turns the note-on into a note-off, with 64 in place of the zero. Data bytes above
    // 127, like 200, are limited to 127.
    for (const auto& c : kCases) {
        CMidiNote note;
        CMidiFileBuffer buffer(c.bytes);
        ASSERT_TRUE(note.ReadFromFile(buffer));
        EXPECT_EQ(note.GetStatusByte(), c.status);
        EXPECT_EQ(note.GetKey(), c.nKey);
        EXPECT_EQ(note.GetVelocity(), c.nVelocity);
        // A file has one velocity per note, so it fills both the played and the written value.
        EXPECT_EQ(note.GetWrittenVelocity(), c.nVelocity);
    }
    CMidiNote note;
    CMidiFileBuffer shortBuffer(std::vector<BYTE> { 60 });
    EXPECT_FALSE(note.ReadFromFile(shortBuffer));
}

TEST(MidiNoteTest, ATieChainHasOneNoteOffOnItsLastNote)
{
    TMidiBench bench(2);
    CMidiNote* pFirst = bench.AddNote(100, 60, 50);
    CMidiNote* pSecond = bench.AddNote(200, 60, 50);
    CMidiNote* pThird = bench.AddNote(300, 60, 50);
    ASSERT_NE(pFirst->GetEndEvent(), nullptr) << "an unlinked note of any length has one";
    // Tying moves the duty of ending the sound to the last note. A note-off left on the first
    // would cut the tied note short.
    pFirst->SetTieNext(pSecond);
    EXPECT_EQ(pFirst->GetEndEvent(), nullptr);
    EXPECT_NE(pSecond->GetEndEvent(), nullptr);
    pSecond->SetTieNext(pThird);
    EXPECT_EQ(pSecond->GetEndEvent(), nullptr);
    EXPECT_EQ(pFirst->GetChainEndEvent(), pThird->GetEndEvent());
    // The durations are added up, 3 * 50, and the gaps between the notes do not count.
    EXPECT_EQ(pFirst->GetTiedDuration(0), 150);
    // Deleting the middle note leaves the first with a note-off of its own.
    pSecond->DetachFromMeasure(pSecond->GetMeasure(), true);
    EXPECT_NE(pFirst->GetEndEvent(), nullptr);
    // The end is the note's own again: its start at 100 plus its length of 50.
    EXPECT_EQ(pFirst->GetEndEvent()->GetTime(), 150);
    EXPECT_EQ(pFirst->GetTieNext(), nullptr);
    EXPECT_NE(pThird->GetEndEvent(), nullptr);
    pFirst->SetTieNext(pThird);
    pThird->Select();
    EXPECT_TRUE(pFirst->IsSelected()) << "selection spans the chain";
    pFirst->SetTieNext(nullptr);
    // Breaking the tie drops the selection that the first note had only through the chain.
    EXPECT_FALSE(pFirst->IsSelected());
    EXPECT_NE(pFirst->GetEndEvent(), nullptr) << "untied, it gets a note-off again";
}

TEST(MidiNoteTest, VelocitiesClampAndSpreadOverTheTieChainOnly)
{
    TMidiBench bench(2);
    CMidiNote* pFirst = bench.AddNote(100, 60, 50);
    CMidiNote* pMiddle = bench.AddNote(200, 60, 50);
    CMidiNote* pLast = bench.AddNote(300, 60, 50);
    CMidiNote* pOrnament = bench.AddNote(320, 62, 10);
    pFirst->SetTieNext(pMiddle);
    pMiddle->SetTieNext(pLast);
    // The ornament hangs on the tie chain by a different link, which shows that spreading a
    // velocity follows ties only.
    pLast->SetOrnamentNext(pOrnament);
    const auto velocities = [&](int (CMidiNote::*get)() const) {
        return std::vector<int> { (pFirst->*get)(), (pMiddle->*get)(), (pLast->*get)(), (pOrnament->*get)() };
    };
    // With true the value goes to the whole tie chain, here from the middle both ways, after 200
    // is limited to 127.
    pMiddle->SetVelocity(200, true);
    EXPECT_EQ(velocities(&CMidiNote::GetVelocity), (std::vector<int> { 127, 127, 127, 100 }))
        << "both ways along the ties, not the ornament";
    // With false only this note changes, and -4 is raised to 0.
    pMiddle->SetVelocity(-4, false);
    EXPECT_EQ(velocities(&CMidiNote::GetVelocity), (std::vector<int> { 127, 0, 127, 100 }));
    // The first value is the played one, the second the written one, and 300 is limited to 127.
    // Starting at the last note, the values still reach the first.
    pLast->SetReleaseVelocities(30, 300, true);
    EXPECT_EQ(velocities(&CMidiNote::GetReleaseVelocity), (std::vector<int> { 30, 30, 30, 100 }));
    EXPECT_EQ(velocities(&CMidiNote::GetWrittenReleaseVelocity), (std::vector<int> { 127, 127, 127, 100 }));

    // A copy takes the values and leaves the ornament chain it was on.
    CMidiNote* pCopy = bench.AddNote(400, 40, 5);
    pOrnament->SetOrnamentNext(pCopy);
    // The time is copied too, so the note moves from 400 to 200. It must leave the ornament chain
    // on both sides, or the ornament would still point to a note that no longer belongs to it.
    pCopy->CopyNoteValues(*pMiddle);
    EXPECT_EQ(pCopy->GetKey(), 60);
    EXPECT_EQ(pCopy->GetVelocity(), 0);
    EXPECT_EQ(pCopy->GetAbsTime(), 200);
    EXPECT_EQ(pCopy->GetDuration(), 50);
    EXPECT_EQ(pCopy->GetOrnamentPrevious(), nullptr);
    EXPECT_EQ(pOrnament->GetOrnamentNext(), nullptr);

    // No system holds a time before the start.
    EXPECT_FALSE(pCopy->SetTimeAndTiedDuration(&bench.transaction, -10, 20));
    EXPECT_EQ(pCopy->GetAbsTime(), 200);
}

TEST(MidiNoteTest, GeneratedNotesLeadBackToTheirSource)
{
    TMidiBench bench(1);
    CMidiNote* pSource = bench.AddNote(0, 60, 100);
    CMidiNote* pTrill = bench.AddNote(50, 62, 25);
    CMidiAccent generator(4);
    pTrill->SetGenerator(&generator);
    pSource->SetOrnamentNext(pTrill);
    // The way back runs along the ornament link. A note that was not generated is its own source.
    EXPECT_EQ(pTrill->GetSourceEvent(), pSource);
    EXPECT_EQ(pSource->GetSourceEvent(), pSource);
    EXPECT_FALSE(pTrill->IsValid(1));
    EXPECT_TRUE(pTrill->IsValid(0));
    // A note-off is valid only where its note is, otherwise the written view would show an end
    // without a start.
    EXPECT_FALSE(pTrill->GetEndEvent()->IsValid(1));
    // The accent is a local declared after the bench and is destroyed before it, so the note must
    // let go of it here.
    pTrill->SetGenerator(nullptr);
}

TEST(MidiNoteTest, ALeftoverOfNoLengthAtTheSystemEndDoesNotPlay)
{
    TMidiBench bench(1);
    CMidiNote* pNote = bench.AddNote(0, 60, 0);
    // The bar is 480 ticks long, so the note now sits exactly at the end of its system. With
    // length 0 it is not valid, while a single tick of length makes it so.
    pNote->SetTime(480);
    EXPECT_FALSE(pNote->IsValid(0));
    pNote->SetDuration(1);
    EXPECT_TRUE(pNote->IsValid(0));
}

// A note of no length plays a note-off at its own tick; a score note's MIDI note of no length
// plays nothing until it has a length again.
TEST(MidiNoteTest, ANoteOfNoLengthEndsAtItsTickUnlessItMirrorsAScoreNote)
{
    TMidiBench bench(1);
    CMidiNote* pLoose = bench.AddNote(100, 60, 0);
    ASSERT_NE(pLoose->GetEndEvent(), nullptr);
    EXPECT_EQ(pLoose->GetEndEvent()->GetAbsTime(), 100);

    test::CScoreMidiFixture fixture(1, 2);
    CStemChunk* pStem = fixture.AddChord(fixture.Measure(0), 0, 4, { test::kScoreMidiC4 });
    // Binding creates the MIDI note of the chord's score note, so GetMidiNote can be asked only
    // after this.
    fixture.Bind();
    CMidiNote* pNote = pStem->GetNotes()[0]->GetMidiNote();
    ASSERT_NE(pNote, nullptr);
    ASSERT_NE(pNote->GetEndEvent(), nullptr);
    // Linked to a score note, the note loses its end event at length 0, unlike the loose one
    // above. Callers must therefore expect null from GetEndEvent.
    pNote->SetDuration(0);
    EXPECT_EQ(pNote->GetEndEvent(), nullptr);
    pNote->SetDuration(30);
    ASSERT_NE(pNote->GetEndEvent(), nullptr);
    EXPECT_EQ(pNote->GetEndEvent()->GetAbsTime(), pNote->GetAbsTime() + 30);
}

TEST(MidiNoteTest, ParametersFormat)
{
    TMidiBench bench(1);
    CMidiNote* pNote = bench.AddNote(130, 66, 130);
    pNote->SetVelocities(90, 80);
    EXPECT_EQ(std::string(pNote->FormatParam(0, 0).GetString()), "Note On");
    // The beat has 120 ticks, so 130 is one beat and 10 ticks. As a position it counts bars and
    // beats from 1, which gives 1:2:0010.
    EXPECT_EQ(std::string(pNote->FormatParam(2, 0).GetString()), "1:2:0010");
    // The same 130 as a length counts from 0, which gives 0:1:0010.
    EXPECT_EQ(std::string(pNote->FormatParam(3, 0).GetString()), "0:1:0010");
    EXPECT_EQ(std::string(pNote->FormatParam(4, 0).GetString()), "F#-5");
    // The second argument is the time base, so 1 shows the written velocity 80 and not the played
    // 90.
    EXPECT_EQ(std::string(pNote->FormatParam(5, 1).GetString()), "80");
    EXPECT_EQ(std::string(pNote->GetParamName(5).GetString()), "Velocity");
    EXPECT_EQ(std::string(pNote->GetParamName(1).GetString()), "Channel");
}

TEST(MidiNoteTest, ANoteOffRowEditsTheWholeTiedNote)
{
    TMidiBench bench(4);
    CMidiNote* pNote = bench.AddNote(400);
    // From 400 the note runs to 700, past the bar line at 480, so it becomes a chain of tied
    // notes.
    pNote->SetTiedDuration(&bench.transaction, 300);
    ASSERT_NE(pNote->GetTieNext(), nullptr) << "split at the bar line";
    struct TCase
    {
        int nEnd;
        long long total;
    };
    // The end may move past further bar lines, and never before the note's start.
    for (const TCase& c : { TCase { 1000, 600 }, TCase { 500, 100 }, TCase { 100, 0 } }) {
        // Fetched anew in each round, because the previous edit can change the number of tied
        // notes and with it the one that holds the end.
        CMidiDurationEndEvent* pEnd = pNote->GetChainEndEvent();
        ASSERT_NE(pEnd, nullptr) << c.nEnd;
        CMidiTimeParam time(pEnd, 2, c.nEnd);
        time.SetTimeBase(0);
        EXPECT_TRUE(pEnd->ApplyParam(&bench.transaction, &time)) << c.nEnd;
        // The total is the new end less the start at 400: 1000 gives 600 and 500 gives 100. An end
        // at 100 would be negative and gives 0.
        EXPECT_EQ(pNote->GetTiedDuration(0), c.total) << c.nEnd;
        EXPECT_EQ(pNote->GetAbsTime(), 400) << "the start stays";
    }
    // Other columns of the row edit the note itself.
    CMidiDurationEndEvent* pEnd = pNote->GetChainEndEvent();
    ASSERT_NE(pEnd, nullptr);
    CMidiPitchParam pitch(pEnd, 4, 67);
    EXPECT_TRUE(pEnd->ApplyParam(&bench.transaction, &pitch));
    EXPECT_EQ(pNote->GetKey(), 67);
    // Column 2 expects a time. A duration parameter on it is refused, whatever its value.
    CMidiDurationParam notTime(pEnd, 2, 50);
    EXPECT_FALSE(pEnd->ApplyParam(&bench.transaction, &notTime));
}

TEST(MidiNoteTest, ANotePlacedOrMovedTakesItsGroupsToItsMeasure)
{
    TMidiBench bench(3);
    CMidiNoteGroup group(CMidiNoteGroup::KIND_SLUR);
    auto* pNote = new CMidiNote(bench.midi->NextObjectId(), 60, 100, 0, 60);
    // Listed on the note before it is placed: the group takes it up when it is.
    EXPECT_TRUE(pNote->AddGroup(&group));
    // Adding the group to an unplaced note succeeds, but the group has no measure to file the note
    // under yet.
    EXPECT_FALSE(group.HoldsNote(pNote));
    bench.pTrack->MoveEventTo(pNote, 100, false);
    EXPECT_TRUE(group.HoldsNote(pNote));
    EXPECT_EQ(group.GetMeasures(), std::vector<CMidiMeasure*>({ bench.Bar(0) }));
    // Tick 1000 lies in the third bar, which starts at 960. The group must drop the first bar, or
    // it would go on listing a measure that holds none of its notes.
    bench.pTrack->MoveEventTo(pNote, 1000, false);
    EXPECT_EQ(pNote->GetMeasure(), bench.Bar(2));
    EXPECT_EQ(group.GetMeasures(), std::vector<CMidiMeasure*>({ bench.Bar(2) }));
    EXPECT_TRUE(pNote->RemoveGroup(&group));
    EXPECT_TRUE(group.GetMeasures().empty());
}

TEST(MidiNoteTest, AnInsertedCopyTakesKeyVelocityInstrumentAndLength)
{
    TMidiBench bench(3);
    CMidiInstrument* pInstrument = bench.midi->NewInstrument(5);
    CMidiNote* pSource = bench.AddNote(0, 72, 300);
    pSource->SetInstrument(pInstrument);
    pSource->SetVelocities(77, 77);
    // The position is an offset within the bar: bar 1 starts at 480, so 400 means tick 880.
    auto* pCopy = dynamic_cast<CMidiNote*>(pSource->InsertCopy(&bench.transaction, bench.Bar(1), 400));
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->GetAbsTime(), 880);
    EXPECT_EQ(pCopy->GetKey(), 72);
    EXPECT_EQ(pCopy->GetVelocity(), 77);
    EXPECT_EQ(pCopy->GetInstrument(), pInstrument);
    EXPECT_EQ(pCopy->GetTiedDuration(0), 300);
    // The bar ends at 960, which leaves 80 ticks; the other 220 of the 300 go to a tied note in
    // the next bar.
    EXPECT_EQ(pCopy->GetDuration(), 80) << "split at the bar line";
    // The source and the two tied parts of the copy each count as a note of the instrument.
    EXPECT_EQ(pInstrument->GetNoteCount(), 3);
    EXPECT_NE(bench.pTrack->GetEndOfTrack(), nullptr);
}

TEST(MidiLinkTest, LinksStayMutual)
{
    CScoreSyncObject scoreA;
    CScoreSyncObject scoreB;
    // Made with new because the test deletes it while it is linked.
    auto* pMidiA = new CMidiNote();
    CMidiNote midiB;
    scoreA.SetMidiObject(pMidiA);
    scoreB.SetMidiObject(&midiB);
    // Linking across leaves both former partners unlinked.
    scoreA.SetMidiObject(&midiB);
    EXPECT_EQ(midiB.GetScoreObject(), &scoreA);
    EXPECT_EQ(scoreB.GetMidiObject(), nullptr);
    EXPECT_EQ(pMidiA->GetScoreObject(), nullptr);
    // Linking from the MIDI side has the same effect as from the score side: both ends are set by
    // one call.
    pMidiA->SetScoreObject(&scoreB);
    EXPECT_EQ(scoreB.GetMidiObject(), pMidiA);
    delete pMidiA;
    EXPECT_EQ(scoreB.GetMidiObject(), nullptr) << "the survivor's link is cleared";
    // Passing null unlinks, and the former partner is cleared as well, so neither side is left
    // with a one-way link.
    midiB.SetScoreObject(nullptr);
    EXPECT_EQ(scoreA.GetMidiObject(), nullptr);
    // Either side may go first.
    auto* pScoreC = new CScoreSyncObject;
    pScoreC->SetMidiObject(&midiB);
    delete pScoreC;
    EXPECT_EQ(midiB.GetScoreObject(), nullptr) << "the MIDI side outlives its score partner";
    delete new CScoreSyncObject; // unlinked: nothing to clear
    EXPECT_EQ(scoreA.GetMidiObject(), nullptr);
    CMidiObject object;
    // An object that was given no id reports -1.
    EXPECT_EQ(object.GetObjectId(), -1);
    object.SetRangeSelected();
    // Saving returns the range selection and also keeps it on the object, where GetSaved reads it.
    EXPECT_TRUE(object.SaveRangeSelection());
    EXPECT_TRUE(object.GetSaved());
}

} // namespace
} // namespace qm
