// Event edits of a MIDI document through a recording transaction: every edit is one undo step;
// undone it gives the document as it was, redone the edited document again. Deletions of events,
// measures and tracks bring the events back with their values.
#include "editing/midieventoperations.h"
#include "editing/midieventplaceoperations.h"
#include "editing/midistructureoperations.h"
#include "editing/undostack.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midiparams.h"
#include "midi/model/midisysexevent.h"
#include "midi/model/tests/midifixture.h"
#include "midi/model/tests/midifixtures.h"
#include "score/symbols/notechunk.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

namespace qm {
namespace {

using test::TMidiBench;

// Every event of every track with its id, measure, ticks, instrument and values (the values as the
// file dump shows them, End of Track left out), and the track list.
std::string DumpEvents(const CMidi& midi)
{
    std::ostringstream out;
    // The output has to compare equal as text before and after undo and redo. It therefore names
    // objects by id and never prints a pointer, because undo may bring an event back as a new
    // object under its old id.
    for (const CMidiTrack* pTrack = midi.GetFirstTrack(); pTrack; pTrack = midi.GetNextTrack(pTrack)) {
        out << "track " << pTrack->GetObjectId() << " '" << pTrack->GetName().GetString() << "'\n";
        for (const CMidiMeasure* pMeasure = pTrack->GetFirstMeasure(); pMeasure;
             pMeasure = pMeasure->GetNext()) {
            for (const CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
                // A tied note's continuations are made again under new ids: its tied duration tells.
                const auto* pTied = dynamic_cast<const CMidiNote*>(pEvent);
                // End of Track and the duration end events are skipped too. A note's length shows
                // up through the tied duration printed below, so an edit that only changes a
                // length still changes the dump.
                if (pEvent == pTrack->GetEndOfTrack() || dynamic_cast<const CMidiDurationEndEvent*>(pEvent)
                    || (pTied && pTied->GetTiePrevious()))
                    continue;
                // Only channel events carry an instrument here; tempo, texts and other meta events
                // fail the cast and print 0.
                const auto* pChannel = dynamic_cast<const CMidiEvent*>(pEvent);
                out << " event " << pEvent->GetObjectId() << " in " << pMeasure->GetObjectId() << " at "
                    << pEvent->GetTime() << "/" << pEvent->GetTime2() << " instrument "
                    << (pChannel ? pChannel->GetInstrumentId() : 0);
                // The tied duration covers the whole chain of tied notes. This lets one line stand
                // for a note split at a bar line whose continuations were skipped above.
                if (const auto* pNote = dynamic_cast<const CMidiNote*>(pEvent))
                    out << " tied " << pNote->GetTiedDuration(0) << " written velocity "
                        << pNote->GetWrittenVelocity();
                // A program change can show the same program number whether it follows its
                // instrument or holds its own, so the flag is printed as well. Otherwise an undo
                // that lost it could go unnoticed.
                if (const auto* pProgram = dynamic_cast<const CMidiProgramChange*>(pEvent))
                    out << " follows " << pProgram->FollowsInstrument();
                if (const auto* pSysEx = dynamic_cast<const CMidiSysExEvent*>(pEvent))
                    out << " kind " << pSysEx->GetKind();
                out << "\n";
            }
        }
    }
    // The lines above give identity and position. The file dump adds the stored values, so a
    // comparison covers both.
    for (const std::string& line : test::DumpDocument(midi))
        out << line << "\n";
    return out.str();
}

// A document of three bars, 480 ticks each, with events of many kinds placed in the first bar. The
// ticks all differ and run from 0 to 250, so the order of the events is never a matter of ties,
// and deleting the first measure takes every one of them along.
struct TEventBench : TMidiBench
{
    TEventBench()
        : TMidiBench(3)
    {
        pInstrument = midi->NewInstrument(2);
        // The arguments are tick, key and duration: the note sounds from 100 to 150 with key 60.
        // The deletion test checks these same numbers.
        pNote = AddNote(100, 60, 50);
        pNote->SetInstrument(pInstrument);
        pControl = Place(new CMidiControlEvent(midi->NextObjectId(), 7, 90), 130);
        pControl->SetInstrument(pInstrument);
        pKeyPressure = Place(new CMidiKeyPressure(midi->NextObjectId(), 61, 40), 140);
        pChannelPressure = Place(new CMidiChannelPressure(midi->NextObjectId(), 33), 150);
        pBend = Place(new CMidiPitchBend(midi->NextObjectId(), 1200), 160);
        // This is the only program change in the fixture. Its tick 170 and program 19 are what the
        // test of finding or inserting a program change relies on.
        pProgram = Place(new CMidiProgramChange(midi->NextObjectId(), 19), 170);
        pProgram->SetInstrument(pInstrument);
        pTempo = Place(new CMidiTempo(midi->NextObjectId(), 600000), 180);
        pText = Place(new CMidiMetaText(midi->NextObjectId(), META_TEXT), 190);
        pText->SetText("Largo");
        pNumber = Place(new CMidiMetaNumber(midi->NextObjectId(), META_SEQUENCE_NUMBER), 200);
        pNumber->SetValue(3);
        pData = Place(new CMidiMetaData(midi->NextObjectId(), META_SEQUENCER_SPECIFIC), 210);
        pData->SetData({ 1, 2, 3 });
        pSmpte = Place(new CMidiMetaSMPTE(midi->NextObjectId()), 220);
        pSmpte->SetData({ 1, 2, 3, 4, 5 });
        pSysEx = Place(new CMidiSysExEvent(midi->NextObjectId()), 230);
        pSysEx->SetData({ 0x7E, 0x7F, 0x09, 0x01 });
        pCommon = Place(new CMidiSysCommon(midi->NextObjectId(), 0xF3), 240);
        pCommon->SetRawData({ 5 });
        pKeySignature = Place(new CMidiMetaKeySignature(midi->NextObjectId()), 0);
        pKeySignature->SetValues(-3, true);
        pInstrumentName = Place(new CMidiInstrumentNameText(midi->NextObjectId()), 250);
        pInstrumentName->SetText("Oboe");
        pInstrumentName->SetInstrument(pInstrument);
    }

    // Moves a newly made event to a tick of the bench's track and hands the same pointer back with
    // its own type, so creation, placing and storing fit in one line. The event is reached through
    // the track from then on; nothing here deletes it.
    template <class T> T* Place(T* pEvent, long long tick)
    {
        pTrack->MoveEventTo(pEvent, tick, false);
        return pEvent;
    }

    // These pointers hold only as long as the original objects do. Once an event is deleted, undo
    // brings back a different object, so a test that goes on after a deletion must look the event
    // up by its id.
    CMidiInstrument* pInstrument = nullptr;
    CMidiNote* pNote = nullptr;
    CMidiControlEvent* pControl = nullptr;
    CMidiKeyPressure* pKeyPressure = nullptr;
    CMidiChannelPressure* pChannelPressure = nullptr;
    CMidiPitchBend* pBend = nullptr;
    CMidiProgramChange* pProgram = nullptr;
    CMidiTempo* pTempo = nullptr;
    CMidiMetaText* pText = nullptr;
    CMidiMetaNumber* pNumber = nullptr;
    CMidiMetaData* pData = nullptr;
    CMidiMetaSMPTE* pSmpte = nullptr;
    CMidiSysExEvent* pSysEx = nullptr;
    CMidiSysCommon* pCommon = nullptr;
    CMidiMetaKeySignature* pKeySignature = nullptr;
    CMidiInstrumentNameText* pInstrumentName = nullptr;
};

// The event under an id after undo or redo re-created it.
template <class T> T* Find(const TMidiBench& bench, int nId)
{
    // Searches each measure of each track, since an edit may have moved the event away from where
    // it was placed. A dynamic_cast of a null result is null again, so an id that is not in the
    // measure and an id of another type both just continue the search.
    for (const CMidiTrack* pTrack = bench.midi->GetFirstTrack(); pTrack;
         pTrack = bench.midi->GetNextTrack(pTrack)) {
        for (CMidiMeasure* pMeasure = pTrack->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
            if (auto* pEvent = dynamic_cast<T*>(pMeasure->FindEvent(nId)))
                return pEvent;
        }
    }
    return nullptr;
}

// Runs a table of edits against one document and one undo stack. Each entry is applied, undone,
// redone and undone again, with the dumps compared at each stage, so the entries share a starting
// state apart from what a setup adds.
TEST(MidiEventUndoTest, EveryEventEditUndoesAndRedoes)
{
    // The bench is declared first because the stack and the transaction are given pointers to its
    // host. Locals are destroyed in reverse order, so both are gone before the host is.
    TEventBench bench;
    CUndoStack stack(&bench.host);
    CEditTransaction recording(&bench.host, &stack, &bench.host.GetObjectIdCounter());
    // For edits where the operation is built by hand instead of by a method of the event: the
    // operation runs inside a group of its own, so that it reaches the stack as one step. The
    // inner lambda moves the operation out of the parameter and so can run only once.
    const auto execute = [&](std::unique_ptr<CAtomOperation> pOperation) {
        RunEditGroup(
            recording, kChangeMidiEventGroup, [&] { return recording.Execute(std::move(pOperation)); });
    };
    // Events are looked up by id at each edit: undo and redo of deletions re-create them.
    const int nNote = bench.pNote->GetObjectId();
    const int nControl = bench.pControl->GetObjectId();
    const int nTempo = bench.pTempo->GetObjectId();
    const int nText = bench.pText->GetObjectId();
    const int nProgram = bench.pProgram->GetObjectId();
    const int nSysEx = bench.pSysEx->GetObjectId();
    const int nCommon = bench.pCommon->GetObjectId();
    const int nName = bench.pInstrumentName->GetObjectId();
    // Declared outside the table because two lambdas of the last entry share it by reference: the
    // setup stores the new track and the edit deletes it.
    CMidiTrack* pOther = nullptr;
    // The order of the entries matters. Those using the bench's pointers directly, such as the
    // pitch bend or the SMPTE offset, must come before the deletion of the first measure, because
    // afterwards these events exist only as re-created objects. Entries that look events up with
    // Find do not depend on this.
    const struct
    {
        const char* pszName;
        std::function<void()> edit;
        // Direct changes made before the recorded edit.
        std::function<void()> setup = {};
    } kEdits[] = {
        { "channel pressure", [&] { bench.pChannelPressure->SetPressure(&recording, 90); } },
        { "key pressure's key", [&] { bench.pKeyPressure->SetPressureKey(&recording, 70); } },
        { "key pressure's pressure and key",
            [&] {
                execute(std::make_unique<COpMidiKeyPressureChg>(*bench.pKeyPressure, TMidiValuePair(1, 2)));
            } },
        { "controller and value",
            [&] { Find<CMidiControlEvent>(bench, nControl)->SetControl(&recording, 10, 64); } },
        { "pitch bend", [&] { bench.pBend->SetBend(&recording, -300); } },
        { "program, no longer following",
            [&] { Find<CMidiProgramChange>(bench, nProgram)->ChangeProgram(&recording, 20, false); } },
        { "program, following the instrument",
            [&] { Find<CMidiProgramChange>(bench, nProgram)->ChangeProgram(&recording, 44, true); } },
        { "tempo", [&] { Find<CMidiTempo>(bench, nTempo)->ChangeTempo(&recording, 400000); } },
        { "note key and velocity",
            [&] { Find<CMidiNote>(bench, nNote)->SetKeyVelocity(&recording, 64, 80); } },
        { "note duration across the bar line",
            [&] { Find<CMidiNote>(bench, nNote)->SetTiedDuration(&recording, 500); } },
        { "note moved into the next measure",
            [&] { Find<CMidiNote>(bench, nNote)->ChangeTime(&recording, 700); } },
        { "note moved with a new duration",
            [&] { Find<CMidiNote>(bench, nNote)->SetTimeAndTiedDuration(&recording, 20, 30); } },
        { "control moved into the last measure",
            [&] { Find<CMidiControlEvent>(bench, nControl)->ChangeTime(&recording, 1000); } },
        { "channel edited in the event list",
            [&] {
                // Takes the path of the event list: a parameter object is built for the event and
                // then applied to it, so the change goes through ApplyParam and not through one of
                // the event's setters.
                CMidiChannelParam channel(bench.pChannelPressure, 1, 12, false);
                bench.pChannelPressure->ApplyParam(&recording, &channel);
            } },
        { "instrument released",
            [&] { Find<CMidiControlEvent>(bench, nControl)->ChangeInstrument(&recording, nullptr); } },
        { "text", [&] { Find<CMidiMetaText>(bench, nText)->ChangeText(&recording, "Allegro"); } },
        { "meta number", [&] { execute(std::make_unique<COpMidiMetaNumberChg>(*bench.pNumber, 9)); } },
        { "meta data",
            [&] { execute(std::make_unique<COpMidiMetaDataChg>(*bench.pData, TMidiBytes { 9 })); } },
        { "SMPTE offset",
            [&] {
                execute(std::make_unique<COpMidiSMPTEChg>(*bench.pSmpte, TMidiSmpteFields { 0, 0, 7, 0, 0 }));
            } },
        { "system exclusive data",
            [&] {
                Find<CMidiSysExEvent>(bench, nSysEx)->ChangeData(&recording, { 1, 2 });
            } },
        { "key signature",
            [&] {
                execute(std::make_unique<COpMidiKeySignatureChg>(*bench.pKeySignature, TMidiValuePair(2, 0)));
            } },
        { "instrument of a name text",
            [&] {
                execute(
                    std::make_unique<COpMidiTextInstrChg>(*Find<CMidiInstrumentNameText>(bench, nName), 0));
            } },
        { "a copy inserted",
            [&] {
                // The group is opened here around InsertCopy, under the insert name and not the
                // change name that execute uses. The copy lands at tick 30 of the third bar, which
                // is tick 990 of the document.
                RunEditGroup(recording, kInsertMidiEventGroup, [&] {
                    return Find<CMidiControlEvent>(bench, nControl)->InsertCopy(&recording, bench.Bar(2), 30);
                });
            } },
        { "a new key signature in a later system",
            [&] {
                // A key signature is set for one track of the system, hence the index; the tempo
                // of the next entry is set on the system without naming a track.
                bench.pPart->GetSystem(1)->SetKeySignature(bench.pTrack->GetIndex(), 4, false, &recording);
            } },
        { "a new tempo in a later system",
            [&] { bench.pPart->GetSystem(2)->ChangeTempo(&recording, 300000); } },
        { "note deleted", [&] { Find<CMidiNote>(bench, nNote)->Delete(&recording); } },
        { "control deleted", [&] { Find<CMidiControlEvent>(bench, nControl)->Delete(&recording); } },
        { "following program change deleted",
            [&] { Find<CMidiProgramChange>(bench, nProgram)->Delete(&recording); } },
        { "tempo deleted", [&] { Find<CMidiTempo>(bench, nTempo)->Delete(&recording); } },
        { "text deleted", [&] { Find<CMidiMetaText>(bench, nText)->Delete(&recording); } },
        { "system common deleted", [&] { Find<CMidiSysCommon>(bench, nCommon)->Delete(&recording); } },
        { "instrument name deleted",
            [&] { Find<CMidiInstrumentNameText>(bench, nName)->Delete(&recording); } },
        { "first measure with its events deleted",
            [&] { bench.pTrack->GetFirstMeasure()->DeleteUndoable(&recording); } },
        { "track with events deleted", [&] { pOther->DeleteUndoable(&recording); },
            [&] {
                // The setup uses the bench's own transaction, which records nothing on this stack.
                // The new track is thus part of the state before the edit, and the one step
                // counted is the deletion alone.
                pOther = CMidiTrack::InsertUndoable(&bench.transaction, bench.pPart, 2, "Flute");
                // Tick 500 is tick 20 of the second bar, while the note below sits at 10 in the
                // first. The deleted track therefore has events in two measures to bring back.
                pOther->PlaceEvent(new CMidiPitchBend(bench.midi->NextObjectId(), 77), 500);
                auto* pFlute = new CMidiNote(bench.midi->NextObjectId(), 67, 90, 0, 100);
                pOther->PlaceEvent(pFlute, 10);
                pFlute->SetInstrument(bench.pInstrument);
            } },
    };
    for (const auto& e : kEdits) {
        SCOPED_TRACE(e.pszName);
        if (e.setup)
            e.setup();
        // Taken after the setup, so that only what the edit itself adds is counted.
        const int nSteps = stack.GetUndoCount();
        const std::string before = DumpEvents(*bench.midi);
        e.edit();
        const std::string edited = DumpEvents(*bench.midi);
        // An edit that did nothing would pass all the undo and redo comparisons below, so the dump
        // must differ first.
        EXPECT_NE(edited, before);
        // With two steps a single undo would leave half of the edit in place, and with none it
        // would take back something else. The check is an ASSERT, which ends the whole test,
        // because the entries that follow could not start from a known state.
        ASSERT_EQ(stack.GetUndoCount(), nSteps + 1) << "one undo step";
        ASSERT_TRUE(stack.Undo());
        EXPECT_EQ(DumpEvents(*bench.midi), before);
        // The dump contains the ids, so redo must give inserted events the same ids as the first
        // time, not merely equal values.
        ASSERT_TRUE(stack.Redo());
        EXPECT_EQ(DumpEvents(*bench.midi), edited);
        // The second undo does more than reset the document: it undoes an edit that was made by
        // redo, whose objects may differ from those of the first run.
        ASSERT_TRUE(stack.Undo());
        EXPECT_EQ(DumpEvents(*bench.midi), before) << "the next edit starts from the state before";
    }
}

// Checks single values of a restored note, where the table test compares whole dumps. A wrong
// tick, key or duration is then reported by itself.
TEST(MidiEventUndoTest, NoteDeletionUndoneRestoresTheNoteWithItsDuration)
{
    TEventBench bench;
    CUndoStack stack(&bench.host);
    CEditTransaction recording(&bench.host, &stack, &bench.host.GetObjectIdCounter());
    const int nId = bench.pNote->GetObjectId();
    // The measure is not touched by deleting a note, so its pointer stays good through the undo;
    // the note's own pointer is not used again after Delete.
    CMidiMeasure* pMeasure = bench.pNote->GetMeasure();
    bench.pNote->Delete(&recording);
    EXPECT_EQ(pMeasure->FindEvent(nId), nullptr);
    ASSERT_TRUE(stack.Undo());
    // The note is fetched anew by its id, as undo may have made another object for it.
    auto* pNote = dynamic_cast<CMidiNote*>(pMeasure->FindEvent(nId));
    ASSERT_NE(pNote, nullptr) << "the same id in the same measure";
    EXPECT_EQ(pNote->GetAbsTime(), 100);
    EXPECT_EQ(pNote->GetTiedDuration(0), 50);
    EXPECT_EQ(pNote->GetKey(), 60);
    // Comparing pointers works here because the instrument itself was never deleted, only the note
    // that refers to it.
    EXPECT_EQ(pNote->GetInstrument(), bench.pInstrument);
}

// Operations report a target they cannot find by returning false from Do. Each case here breaks
// one condition: the event, the instrument, the MIDI root, the kind of event or a free id.
TEST(MidiEventUndoTest, OperationsOnMissingTargetsFail)
{
    TEventBench bench;
    // Built while the event still exists and run only after it is deleted, as can happen to an
    // operation kept for later. It must notice the loss when it runs.
    COpMidiKeyPressureChg change(*bench.pKeyPressure, TMidiValuePair(5, 6));
    bench.pKeyPressure->Delete(nullptr);
    EXPECT_FALSE(change.Do()) << "the event is gone";
    COpMidiEventInstrChg toMissing(*bench.pControl, 9999);
    EXPECT_FALSE(toMissing.Do()) << "no instrument has the id";
    // The failed operation must not leave the control without an instrument: it still has the one
    // from the fixture.
    EXPECT_EQ(bench.pControl->GetInstrument(), bench.pInstrument);
    EXPECT_FALSE(COpMidiDivisionChg(nullptr, 60, 120).Do()) << "no MIDI root";
    TMidiEventKind unknown;
    unknown.status = 0x80;
    EXPECT_FALSE(COpMidiEventIns(*bench.Bar(0), 777, unknown).Do()) << "a note-off has no class of its own";
    TMidiEventKind tempo;
    tempo.status = MIDI_META;
    tempo.metaType = META_TEMPO;
    // The kind is a valid one and the measure exists, so what stands in the way is the id, which
    // belongs to the tempo already in that measure.
    EXPECT_FALSE(COpMidiEventIns(*bench.pTempo->GetMeasure(), DWORD(bench.pTempo->GetObjectId()), tempo).Do())
        << "the id is taken";

    // A setter whose operation cannot reach its event (not placed yet) still changes it.
    CUndoStack stack(&bench.host);
    CEditTransaction recording(&bench.host, &stack, &bench.host.GetObjectIdCounter());
    CMidiPitchBend loose(1, 0);
    loose.SetBend(&recording, 50);
    EXPECT_EQ(loose.GetBend(), 50);
    // The change was made directly, so there is nothing to undo and no empty step may appear on
    // the stack.
    EXPECT_EQ(stack.GetUndoCount(), 0);
}

// Runs the same kind of operation twice on a note tied over a bar line, first without and then
// with a note chunk linked to it, and looks at which notes of the chain take the new key.
TEST(MidiEventUndoTest, KeyChangeFollowsTheTieChainOnlyOfAnUnlinkedNote)
{
    TMidiBench bench(2);
    // 400 + 200 crosses the bar line at 480: two tied notes.
    CMidiNote* pFirst = bench.AddNote(400, 60, 0);
    // The note starts at 400, so 80 of its 200 ticks fit before the bar line at 480 and the other
    // 120 go to the tied continuation.
    bench.pTrack->SetNoteDuration(pFirst, 200);
    CMidiNote* pSecond = pFirst->GetTieNext();
    ASSERT_NE(pSecond, nullptr);
    COpMidiNoteChg unlinked(*pFirst, TMidiNoteValues { 65, 70, 64 });
    ASSERT_TRUE(unlinked.Do());
    EXPECT_EQ(pFirst->GetKey(), 65);
    // The operation names only the first note; the key 65 reached the second one through the tie.
    EXPECT_EQ(pSecond->GetKey(), 65);
    EXPECT_EQ(pFirst->GetVelocity(), 70);
    // The velocity and the written velocity are read separately, and the operation sets both to
    // 70.
    EXPECT_EQ(pFirst->GetWrittenVelocity(), 70);

    CNoteChunk head(1);
    // From here on the first note counts as linked. The second one has no chunk, and the next
    // operation must not reach it.
    head.SetMidiObject(pFirst);
    COpMidiNoteChg linked(*pFirst, TMidiNoteValues { 67, 70, 64 });
    ASSERT_TRUE(linked.Do());
    EXPECT_EQ(pFirst->GetKey(), 67);
    // The continuation keeps 65 from the first operation while the first note goes on to 67.
    EXPECT_EQ(pSecond->GetKey(), 65) << "a linked note changes alone";
    // The chunk is a local declared after the bench and is destroyed before it, while the note is
    // still alive. The link is cleared first so that neither is left referring to the other.
    head.SetMidiObject(nullptr);
}

// Moving an event to another channel means giving it the instrument of that channel. When the
// channel has none, the operation makes one and the event gets it.
TEST(MidiEventUndoTest, ChannelChangeToAChannelWithoutInstrumentCreatesOne)
{
    TEventBench bench;
    CMidiInstrumentList& list = *bench.midi->GetInstrumentList();
    // The condition the test stands on: if channel 11 already had an instrument, nothing would
    // need to be created.
    ASSERT_EQ(list.FindByChannel(11), nullptr);
    COpMidiEventChanChg change(*bench.pControl, 11);
    ASSERT_TRUE(change.Do());
    CMidiInstrument* pCreated = list.FindByChannel(11);
    ASSERT_NE(pCreated, nullptr);
    EXPECT_EQ(bench.pControl->GetInstrument(), pCreated);
    // The inverse is taken from the operation after it has run and is executed by hand, without an
    // undo stack. It must lead back to the earlier instrument, not merely away from the new one.
    ASSERT_TRUE(change.CreateInverse()->Do());
    EXPECT_EQ(bench.pControl->GetInstrument(), bench.pInstrument);
}

// The program change a click edits: the one at the tick when there is one (no group opened);
// otherwise a new one inside an open "Insert midi event" group, with the instrument and program of
// the change before it, else of the note the track plays there. Ending the group makes one step
// that undoes to the document as it was.
TEST(MidiEventUndoTest, AProgramChangeIsFoundAtItsTickOrInsertedWithTheProgramInForce)
{
    TEventBench bench;
    CUndoStack stack(&bench.host);
    CEditTransaction recording(&bench.host, &stack, &bench.host.GetObjectIdCounter());
    // FindOrInsertProgramChange is given no transaction to record into, so the recording one is
    // set on the host; the check on pGroup below shows that it is the one used.
    bench.host.SetTransaction(&recording);
    const std::string before = DumpEvents(*bench.midi);

    // Both start with the opposite of what is expected, so the checks prove that the call writes
    // them even when it only finds an event.
    CEditTransaction* pGroup = &bench.transaction;
    bool bInserted = true;
    EXPECT_EQ(bench.pTrack->FindOrInsertProgramChange(170, 0, &pGroup, &bInserted), bench.pProgram);
    EXPECT_EQ(pGroup, nullptr);
    EXPECT_FALSE(bInserted);

    struct Case
    {
        const char* what;
        int nTick;
        int nProgram;
    };
    // Read from the instrument instead of written as a number, so the expectation holds whatever
    // program a new instrument starts with.
    const int nNotesProgram = bench.pInstrument->GetProgram();
    // At 300 the change in force is the one at 170, so program 19 is expected. Tick 50 lies before
    // that change and also before the note at 100, and the note's instrument with its program is
    // still expected.
    for (const Case& c : { Case { "after the change at 170", 300, 19 },
             Case { "before any change: the note's instrument", 50, nNotesProgram } }) {
        SCOPED_TRACE(c.what);
        CMidiProgramChange* pNew = bench.pTrack->FindOrInsertProgramChange(c.nTick, 0, &pGroup, &bInserted);
        ASSERT_NE(pNew, nullptr);
        EXPECT_TRUE(bInserted);
        // The group is handed back open, so the caller can add further changes to the same step
        // and has to end it; the step is counted only after EndGroup.
        ASSERT_EQ(pGroup, &recording);
        EXPECT_NE(pNew, bench.pProgram);
        EXPECT_EQ(pNew->GetAbsTime(), c.nTick);
        EXPECT_EQ(pNew->GetInstrument(), bench.pInstrument);
        EXPECT_EQ(pNew->GetProgram(), c.nProgram);
        pGroup->EndGroup();
        ASSERT_EQ(stack.GetUndoCount(), 1);
        EXPECT_EQ(stack.GetGroup(0)->GetNameId(), UINT(kInsertMidiEventGroup));
        ASSERT_TRUE(stack.Undo());
        EXPECT_EQ(DumpEvents(*bench.midi), before);
        // Empties the stack so that the next case again finds exactly one step, at index 0. The
        // inserted event went with the undo, so pNew must not be used past this point.
        stack.DeleteOperationList();
    }

    // A track outside any document has nothing to insert into.
    CMidiTrack loose(1, nullptr, false);
    // The last loop pass left pGroup set and bInserted true, so this also shows that both are
    // reset when nothing can be inserted.
    EXPECT_EQ(loose.FindOrInsertProgramChange(0, 0, &pGroup, &bInserted), nullptr);
    EXPECT_EQ(pGroup, nullptr);
    EXPECT_FALSE(bInserted);
}

// A new event of each kind is one undo step "Insert midi event" at the tick in its measure, on the
// instrument, with the values given; undone, the document is as it was.
TEST(MidiEventUndoTest, EachKindInsertsAsOneUndoStepWithItsValues)
{
    TEventBench bench;
    CUndoStack stack(&bench.host);
    CEditTransaction recording(&bench.host, &stack, &bench.host.GetObjectIdCounter());
    bench.host.SetTransaction(&recording);
    CMidiInstrument* pInstrument = bench.pInstrument;
    // The second bar holds none of the fixture's events, so tick 30 is free for each kind in turn.
    CMidiMeasure* pBar = bench.Bar(1);
    ASSERT_NE(pBar, nullptr);
    // Each entry pairs an insertion with a function that reads the values back as text. That way a
    // single loop can compare kinds whose values have different types.
    const struct
    {
        const char* what;
        std::function<CMidiTrackEvent*()> insert;
        std::function<std::string(CMidiTrackEvent&)> values;
        std::string expected;
    } cases[] = {
        { "note", [&] { return CMidiNote::Insert(&recording, pBar, pInstrument, 30, 90, 64, 85); },
            [](CMidiTrackEvent& e) {
                // A cast to a reference throws when the type is wrong, so an insertion that made
                // another kind of event fails the test without a separate null check.
                auto& note = dynamic_cast<CMidiNote&>(e);
                return std::to_string(note.GetKey()) + " " + std::to_string(note.GetVelocity()) + " "
                    + std::to_string(note.GetTiedDuration(0));
            },
            "64 85 90" },
        { "key pressure", [&] { return CMidiKeyPressure::Insert(&recording, pBar, pInstrument, 30, 44, 62); },
            [](CMidiTrackEvent& e) {
                // The text gives the key first, while Insert takes the pressure first: 44 and 62
                // go in and "62 44" comes out. Swapped arguments would show.
                auto& event = dynamic_cast<CMidiKeyPressure&>(e);
                return std::to_string(event.GetKey()) + " " + std::to_string(event.GetPressure());
            },
            "62 44" },
        { "control change",
            [&] { return CMidiControlEvent::Insert(&recording, pBar, pInstrument, 30, 10, 99); },
            [](CMidiTrackEvent& e) {
                auto& event = dynamic_cast<CMidiControlEvent&>(e);
                return std::to_string(event.GetController()) + " " + std::to_string(event.GetValue());
            },
            "10 99" },
        { "program change with its own program",
            [&] { return CMidiProgramChange::Insert(&recording, pBar, pInstrument, 30, false, 41); },
            [](CMidiTrackEvent& e) {
                auto& event = dynamic_cast<CMidiProgramChange&>(e);
                // The flag is a bool and prints as 0 or 1; 0 means that the change keeps its own
                // program 41 and does not follow the instrument.
                return std::to_string(event.GetProgram()) + " " + std::to_string(event.FollowsInstrument());
            },
            "41 0" },
        { "channel pressure",
            [&] { return CMidiChannelPressure::Insert(&recording, pBar, pInstrument, 30, 70); },
            [](CMidiTrackEvent& e) {
                return std::to_string(dynamic_cast<CMidiChannelPressure&>(e).GetPressure());
            },
            "70" },
        { "pitch bend", [&] { return CMidiPitchBend::Insert(&recording, pBar, pInstrument, 30, -900); },
            [](CMidiTrackEvent& e) { return std::to_string(dynamic_cast<CMidiPitchBend&>(e).GetBend()); },
            "-900" },
        { "text", [&] { return CMidiMetaText::Insert(&recording, META_TEXT, pBar, 30, "Adagio"); },
            [](CMidiTrackEvent& e) {
                return std::string(dynamic_cast<CMidiMetaText&>(e).GetText().GetString());
            },
            "Adagio" },
        { "number", [&] { return CMidiMetaNumber::Insert(&recording, META_SEQUENCE_NUMBER, pBar, 30, 9); },
            [](CMidiTrackEvent& e) { return std::to_string(dynamic_cast<CMidiMetaNumber&>(e).GetValue()); },
            "9" },
        { "sequencer data",
            [&] {
                return CMidiMetaData::Insert(&recording, META_SEQUENCER_SPECIFIC, pBar, 30, { 7, 8 });
            },
            [](CMidiTrackEvent& e) {
                const std::vector<BYTE> data = dynamic_cast<CMidiMetaData&>(e).GetData();
                // The size is printed along with the first byte, so lost data gives "0 0" without
                // reading from an empty vector.
                return std::to_string(data.size()) + " " + std::to_string(data.empty() ? 0 : data[0]);
            },
            "2 7" },
        { "key signature", [&] { return CMidiMetaKeySignature::Insert(&recording, pBar, 30, -2, true); },
            [](CMidiTrackEvent& e) {
                const std::vector<BYTE> data = dynamic_cast<CMidiMetaKeySignature&>(e).GetData();
                return std::to_string(dynamic_cast<CMidiMetaKeySignature&>(e).GetKey()) + " "
                    + std::to_string(data.size() == 2 ? data[1] : -1);
            },
            "-2 1" },
        { "tempo", [&] { return CMidiTempo::Insert(&recording, pBar, 30, 400000); },
            [](CMidiTrackEvent& e) { return std::to_string(dynamic_cast<CMidiTempo&>(e).GetMicroseconds()); },
            "400000" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = DumpEvents(*bench.midi);
        CMidiTrackEvent* pNew = c.insert();
        ASSERT_NE(pNew, nullptr);
        // A tempo goes to its bar's first measure, whichever measure of the bar it was given.
        EXPECT_EQ(pNew->GetMeasure(),
            dynamic_cast<CMidiTempo*>(pNew) ? pBar->GetSystem()->GetFirstMeasure() : pBar);
        // The time counts from the start of the measure, so it is 30 although the bar begins at
        // tick 480 of the document.
        EXPECT_EQ(pNew->GetTime(), 30);
        // The texts, the number, the sequencer data, the key signature and the tempo have no
        // instrument to check.
        if (auto* pChannel = dynamic_cast<CMidiEvent*>(pNew)) {
            EXPECT_EQ(pChannel->GetInstrument(), pInstrument);
        }
        EXPECT_EQ(c.values(*pNew), c.expected);
        // No group is opened by the test, so Insert itself must have opened and ended one for the
        // step to be there already.
        ASSERT_EQ(stack.GetUndoCount(), 1);
        EXPECT_EQ(stack.GetGroup(0)->GetNameId(), UINT(kInsertMidiEventGroup));
        ASSERT_TRUE(stack.Undo());
        EXPECT_EQ(DumpEvents(*bench.midi), before);
        // Clears the stack so that the next kind can again expect a count of one and its group at
        // index 0.
        stack.DeleteOperationList();
    }
}

// The same methods as in the recorded edits, called with a transaction that has no undo stack. The
// changes must take effect all the same, and the stack created beside them must stay empty.
TEST(MidiEventUndoTest, EditsWithoutUndoStackChangeDirectlyAndRecordNothing)
{
    TEventBench bench;
    CUndoStack stack(&bench.host);
    bench.pChannelPressure->SetPressure(&bench.transaction, 12);
    bench.pNote->SetKeyVelocity(&bench.transaction, 62, 11);
    auto* pCopy = bench.pBend->InsertCopy(&bench.transaction, bench.Bar(1), 5);
    ASSERT_NE(pCopy, nullptr);
    bench.pText->Delete(&bench.transaction);
    EXPECT_EQ(bench.pChannelPressure->GetPressure(), 12);
    EXPECT_EQ(bench.pNote->GetKey(), 62);
    // InsertCopy returns the general event type, so the copy is cast back to read the bend, which
    // is the 1200 given to the original in the fixture.
    EXPECT_EQ(dynamic_cast<CMidiPitchBend*>(pCopy)->GetBend(), 1200);
    EXPECT_EQ(stack.GetUndoCount(), 0);
}

} // namespace
} // namespace qm
