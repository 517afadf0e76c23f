// Measures and tracks: events placed by absolute tick, tie splitting at bar lines, the use tables
// with the automatic program change, End of Track and the unbound undoable edits.
#include "editing/undostack.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/tests/midifixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>

#include <functional>
#include <map>
#include <string>

namespace qm {
namespace {

using test::TMidiBench;

// The durations of a tie chain from its first note, and the bar and tick of its note-off.
struct TChain
{
    std::vector<int> durations;
    // Stays -1 when the chain has no note-off, or when the note-off lies in none of the bench
    // track's bars.
    int nOffBar = -1;
    int nOffTick = -1;
};

// Accepts any piece of a chain, since it first goes back to the first tied note. It gives the
// lengths in playing order and the place of the single note-off that closes the chain.
TChain ChainOf(const TMidiBench& bench, const CMidiNote* pNote)
{
    TChain chain;
    for (const CMidiNote* p = pNote->GetFirstTied(); p; p = p->GetTieNext())
        chain.durations.push_back(p->GetDuration());
    if (const CMidiDurationEndEvent* pEnd = pNote->GetChainEndEvent()) {
        for (int n = 0; n < bench.pTrack->GetMeasureCount(); ++n) {
            // The bar number comes from comparing measure pointers, so it is the position in the
            // bench's track.
            if (pEnd->GetMeasure() == bench.Bar(n))
                chain.nOffBar = n;
        }
        // A tick within the bar, not an absolute one: a note-off exactly on a bar line shows as
        // 480 in the earlier bar.
        chain.nOffTick = pEnd->GetTime();
    }
    return chain;
}

// One note at tick 400 gets a series of lengths, each applied to the chain the step before left.
// Bars have 480 ticks, so the first piece holds at most 80: 600 splits into 80 + 480 + 40, and
// 2000 into 80 and four full bars.
TEST(MidiTrackTest, SetNoteDurationSplitsAtBarLinesAndJoinsAgain)
{
    const struct
    {
        const char* pszName;
        long long duration;
        std::vector<int> durations;
        int nOffBar;
        int nOffTick;
    } kSteps[] = {
        { "ThreeBars", 600, { 80, 480, 40 }, 2, 40 },
        { "ShortenedDeletesBothContinuations", 50, { 50 }, 0, 450 },
        { "ExactlyToTheBarLine", 80, { 80 }, 0, 480 },
        { "LongerThanThePieceAppendsBars", 2000, { 80, 480, 480, 480, 480 }, 4, 480 },
        { "Zero", 0, { 0 }, 0, 400 },
    };
    // Four bars end at 1920, while 2000 ticks from 400 end at 2400, so that step needs a fifth
    // bar.
    TMidiBench bench(4);
    CMidiNote* pNote = bench.AddNote(400, 67);
    for (const auto& s : kSteps) {
        ASSERT_TRUE(bench.pTrack->SetNoteDuration(pNote, s.duration)) << s.pszName;
        const TChain chain = ChainOf(bench, pNote);
        EXPECT_EQ(chain.durations, s.durations) << s.pszName;
        EXPECT_EQ(chain.nOffBar, s.nOffBar) << s.pszName;
        EXPECT_EQ(chain.nOffTick, s.nOffTick) << s.pszName;
        // The pieces must add up to the length asked for, with nothing lost or counted twice at
        // the bar lines.
        EXPECT_EQ(pNote->GetTiedDuration(0), s.duration) << s.pszName;
        // Counts note-offs over the whole track, because one left in an old bar by a shortened
        // chain would not show up through the chain itself.
        int nEnds = 0;
        for (CMidiTrackEvent* pEvent = bench.pTrack->GetNextEvent(nullptr); pEvent;
             pEvent = bench.pTrack->GetNextEvent(pEvent))
            nEnds += dynamic_cast<CMidiDurationEndEvent*>(pEvent) ? 1 : 0;
        EXPECT_EQ(nEnds, 1) << s.pszName << ": one note-off a chain";
    }
    // The bar appended for the longest step stays after the note is shortened to nothing.
    EXPECT_EQ(bench.pPart->GetSystemCount(), 5);
}

TEST(MidiTrackTest, ContinuationsKeepKeyAndInstrumentAndMoveWithTheNote)
{
    TMidiBench bench(4);
    CMidiInstrument* pInstrument = bench.midi->NewInstrument(3);
    CMidiNote* pNote = bench.AddNote(400, 67);
    // Set before the note is lengthened, so the continuations made next have an instrument to take
    // over.
    pNote->SetInstrument(pInstrument);
    ASSERT_TRUE(bench.pTrack->SetNoteDuration(pNote, 600));
    CMidiNote* pLast = pNote->GetLastTied();
    EXPECT_EQ(pLast->GetKey(), 67);
    EXPECT_EQ(pLast->GetInstrument(), pInstrument);
    // Each piece counts as a note of the instrument: 80 + 480 + 40 makes three.
    EXPECT_EQ(pInstrument->GetNoteCount(), 3);
    EXPECT_EQ(bench.pTrack->GetNoteUseCount(pInstrument), 3);
    // A duration of -1 keeps the tied length. From tick 10 the same 600 ticks split into 470 +
    // 130, so one piece fewer remains and the use count falls to two.
    ASSERT_TRUE(bench.pTrack->MoveNoteTo(pNote, 10, -1));
    EXPECT_EQ(ChainOf(bench, pNote).durations, (std::vector<int> { 470, 130 }));
    EXPECT_EQ(pNote->GetAbsTime(), 10);
    EXPECT_EQ(pInstrument->GetNoteCount(), 2);
    // Deleting the first note takes the whole chain with it; a continuation or a note-off left
    // behind would fail the checks on the counts or on the two bars.
    pNote->Delete(&bench.transaction);
    EXPECT_EQ(pInstrument->GetUseCount(), 0);
    EXPECT_EQ(bench.pTrack->GetNoteUseCount(pInstrument), 0);
    for (int n = 0; n < 2; ++n) {
        for (const CMidiTrackEvent* pEvent : bench.Bar(n)->GetEvents())
            EXPECT_EQ(pEvent->GetSubtype(), META_END_OF_TRACK) << "only the End of Track is left";
    }
}

TEST(MidiTrackTest, EventsArePlacedByAbsoluteTick)
{
    TMidiBench bench(2);
    auto* pControl = new CMidiControlEvent(bench.midi->NextObjectId(), 7, 100);
    // 700 lies 220 ticks into the second bar, which begins at 480. The event is stored under its
    // measure with the tick relative to that bar.
    EXPECT_TRUE(bench.pTrack->MoveEventTo(pControl, 700, false));
    EXPECT_EQ(pControl->GetMeasure(), bench.Bar(1));
    EXPECT_EQ(pControl->GetTime(), 220);
    EXPECT_EQ(pControl->GetAbsTime(), 700);
    EXPECT_TRUE(bench.pTrack->MoveEventTo(pControl, 700, false)) << "already there";
    EXPECT_TRUE(bench.pTrack->MoveEventTo(pControl, 100, false));
    EXPECT_EQ(pControl->GetMeasure(), bench.Bar(0));
    // The move sets the second time along with the first; both are relative to the bar.
    EXPECT_EQ(pControl->GetTime2(), 100);
    EXPECT_EQ(bench.pTrack->FindEventAt(100, MIDI_CONTROL_CHANGE, 7), pControl);
    // The search before a tick is strict: from 101 it finds the event at 100, and from 100 it
    // finds nothing.
    EXPECT_EQ(bench.pTrack->FindEventBefore(101, MIDI_CONTROL_CHANGE, 7), pControl);
    EXPECT_EQ(bench.pTrack->FindEventBefore(100, MIDI_CONTROL_CHANGE, 7), nullptr);

    // 960 is the end of the second bar and would be the start of a third. The event is kept at
    // tick 480 of the last bar, so no system has to be added.
    CMidiMetaEvent* pEnd = bench.pTrack->SetEndOfTrack(960);
    ASSERT_NE(pEnd, nullptr);
    EXPECT_EQ(pEnd->GetMeasure(), bench.Bar(1)) << "the very end stays in the last bar";
    EXPECT_EQ(pEnd->GetTime(), 480);
    EXPECT_EQ(bench.pPart->GetSystemCount(), 2);
    // With true the end goes to the close of the bar that holds the last event: the controller at
    // 100 gives 480. With false, below, it goes to the event's own tick.
    bench.pTrack->UpdateEndOfTrack(&bench.transaction, true);
    EXPECT_EQ(pEnd->GetAbsTime(), 480) << "to the end of the bar of the last event";
    bench.pTrack->UpdateEndOfTrack(&bench.transaction, false);
    EXPECT_EQ(pEnd->GetAbsTime(), 100);
}

// On the drum track the first use of an instrument brings a program change at tick 0, later uses
// share it, and it goes when the last note goes.
TEST(MidiTrackTest, AStaffTrackAnnouncesEachInstrumentWithOneProgramChange)
{
    TMidiBench bench(2);
    CMidiTrack* pDrums = bench.midi->SetAutoDrumPart(bench.pPart);
    CMidiInstrument* pInstrument = bench.midi->NewInstrument(9);
    auto* pFirst = new CMidiNote(bench.midi->NextObjectId(), 36, 100, 0, 60);
    pDrums->MoveEventTo(pFirst, 500, false);
    // The first note gets its instrument after it is placed, and the second one before. Both
    // orders must register the use and neither may add a second program change.
    pFirst->SetInstrument(pInstrument);
    auto* pSecond = new CMidiNote(bench.midi->NextObjectId(), 38, 100, 0, 60);
    pSecond->SetInstrument(pInstrument);
    pDrums->MoveEventTo(pSecond, 600, false);
    int nPrograms = 0;
    // Both notes are in the second bar, at 500 and 600, but the program change is put at the very
    // start of the track, so the first measure is the one to search.
    for (const CMidiTrackEvent* pEvent : pDrums->GetFirstMeasure()->GetEvents()) {
        const auto* pProgram = dynamic_cast<const CMidiProgramChange*>(pEvent);
        // FollowsInstrument picks out the automatic program change, and the instrument check ties
        // it to the one under test.
        if (pProgram && pProgram->FollowsInstrument() && pProgram->GetInstrument() == pInstrument) {
            ++nPrograms;
            EXPECT_EQ(pProgram->GetTime(), 0);
        }
    }
    EXPECT_EQ(nPrograms, 1);
    EXPECT_EQ(pDrums->GetEventUseCount(pInstrument), 3) << "two notes and the program change";
    pFirst->Delete(&bench.transaction);
    // What is left is the second note and the program change, which stays as long as a note needs
    // it.
    EXPECT_EQ(pDrums->GetEventUseCount(pInstrument), 2);
    pSecond->Delete(&bench.transaction);
    // The program change's own use must not keep it alive: with the last note gone the count
    // reaches 0, not 1.
    EXPECT_EQ(pDrums->GetEventUseCount(pInstrument), 0);
    for (const CMidiTrackEvent* pEvent : pDrums->GetFirstMeasure()->GetEvents())
        EXPECT_NE(pEvent->GetStatusByte(), MIDI_PROGRAM_CHANGE)
            << "the program change went with the last note";
    EXPECT_EQ(pInstrument->GetUseCount(), 0);
}

TEST(MidiTrackTest, TitlesNameThePartWhenThereAreTwo)
{
    TMidiBench bench(1);
    auto* pFlute = new CMidiTrack(bench.midi->NextObjectId(), nullptr, false);
    pFlute->SetName("Flute");
    CMidiPart* pSecond = bench.midi->NewPart(1);
    pSecond->AppendTrack(new CMidiTrack(bench.midi->NextObjectId(), nullptr, false));
    pSecond->AppendTrack(pFlute);
    // The format pads numbers to two places, hence the two spaces before a single digit.
    EXPECT_EQ(std::string(pFlute->GetTitle(false).GetString()), "Part  2, Track  2: Flute");
    EXPECT_EQ(std::string(pFlute->GetTitle(true).GetString()), "2: Flute");
    // This number runs on through the parts: the two tracks of the bench's part come first, so the
    // second track of the second part is the fourth. The titles count within the part instead.
    EXPECT_EQ(pFlute->GetNumber(), 4);
    EXPECT_EQ(std::string(bench.pTrack->GetTitle(false).GetString()), "Part  1, Track  1");
}

// Answers the English texts it knows with their German wording, as an installed catalogue would.
class CTitleTranslator : public QTranslator
{
public:
    // Matches on the context and the exact English format string. For other texts it returns a
    // null QString, which tells Qt to go on to the next translator and finally to the source text.
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
        int n = -1) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        const auto it = m_german.find(sourceText);
        return QLatin1String(context) == QLatin1String("QObject") && it != m_german.end()
            ? QString::fromUtf8(it->second)
            : QString();
    }
    // QTranslator counts as empty until a catalogue is loaded, and installTranslator then returns
    // false; this override lets the assertion on the installation pass.
    bool isEmpty() const override { return false; }

private:
    // The keys are printf formats, so each translation keeps the same placeholders in the same
    // order. The brackets around a lone number make it visible that even this format went through
    // the translation.
    const std::map<std::string, const char*> m_german = {
        { "%u: %s", "%u = %s" },
        { "%u", "[%u]" },
        { "Part %2u, Track %2u: %s", "Teil %2u, Spur %2u: %s" },
        { "Part %2u, Track %2u", "Teil %2u, Spur %2u" },
        { "Score Part %2u: %s", "Partiturteil %2u: %s" },
        { "Score Part %2u", "Partiturteil %2u" },
    };
};

TEST(MidiTrackTest, TitlesFollowTheInterfaceLanguage)
{
    TMidiBench bench(1);
    auto* pFlute = new CMidiTrack(bench.midi->NextObjectId(), nullptr, false);
    pFlute->SetName("Flute");
    CMidiPart* pSecond = bench.midi->NewPart(1);
    pSecond->AppendTrack(pFlute);
    pSecond->SetName("Winds");

    CTitleTranslator translator;
    // The translator is a local object that the application refers to, so it is removed again
    // further down, before it goes out of scope.
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    struct Case
    {
        // Holds the finished text, because the comparison takes place after the translator is
        // gone.
        CString strTitle;
        const char* pszExpected;
    };
    const Case cases[] = {
        { pFlute->GetTitle(false), "Teil  2, Spur  1: Flute" },
        { pFlute->GetTitle(true), "1 = Flute" },
        { bench.pTrack->GetTitle(false), "Teil  1, Spur  1" },
        { bench.pTrack->GetTitle(true), "[1]" },
        { pSecond->GetTitle(false), "Partiturteil  2: Winds" },
        { pSecond->GetTitle(true), "2 = Winds" },
        { bench.pPart->GetTitle(false), "Partiturteil  1" },
        { bench.pPart->GetTitle(true), "[1]" },
    };
    // The German titles were built while the table was filled, so the translator can go before
    // they are compared.
    QCoreApplication::removeTranslator(&translator);
    for (const Case& c : cases)
        EXPECT_EQ(std::string(c.strTitle.GetString()), c.pszExpected);
    // The same track gives an English title again, which shows that titles are put together on
    // each call and not kept from the first one.
    EXPECT_EQ(std::string(pFlute->GetTitle(false).GetString()), "Part  2, Track  1: Flute");
}

// The edits build on one another, and the numbers of an entry are the totals after it. Removing a
// measure takes it from the bench's track alone, so that track then has one measure fewer than the
// part has systems.
TEST(MidiTrackTest, UnboundEditsChangeTheTree)
{
    TMidiBench bench(2);
    CEditTransaction& t = bench.transaction;
    CMidiInstrumentList& instruments = *bench.midi->GetInstrumentList();
    CMidiInstrument* pInserted = nullptr;
    const struct
    {
        const char* pszName;
        std::function<void()> edit;
        int nTracks;
        int nSystems;
        int nBenchMeasures;
        int nInstruments;
        // Halving this to 60 makes a 4/4 bar 240 ticks long. Five bars of 480 cover 2400 ticks,
        // which now take ten, and the five new bars bring the track's measures from four to nine.
        int nDivision;
    } kEdits[] = {
        { "AddTrack", [&] { CMidiTrack::InsertUndoable(&t, bench.pPart, 2, "Oboe"); }, 3, 2, 2, 0, 120 },
        { "AddSystem", [&] { CMidiSystem::InsertUndoable(&t, bench.pPart, 1); }, 3, 3, 3, 0, 120 },
        { "AddMeasureBeyond", [&] { bench.pPart->InsertSystemAt(&t, 2000, false); }, 3, 5, 5, 0, 120 },
        { "RemoveMeasure", [&] { bench.Bar(4)->DeleteUndoable(&t); }, 3, 5, 4, 0, 120 },
        { "RemoveTrack", [&] { bench.pPart->GetTrack(2)->DeleteUndoable(&t); }, 2, 5, 4, 0, 120 },
        { "InsertInstrument",
            [&] { pInserted = CMidiInstrument::Insert(&t, bench.midi.get(), 40, 0, 2, false, true); }, 2, 5,
            4, 1, 120 },
        { "ChangeProgram", [&] { pInserted->ChangeProgram(&t, 41); }, 2, 5, 4, 1, 120 },
        { "DeleteInstrument", [&] { pInserted->Delete(&t); }, 2, 5, 4, 0, 120 },
        { "HalveTheDivision", [&] { bench.midi->ChangeDivision(&t, 60); }, 2, 10, 9, 0, 60 },
    };
    for (const auto& e : kEdits) {
        e.edit();
        EXPECT_EQ(bench.pPart->GetTrackCount(), e.nTracks) << e.pszName;
        EXPECT_EQ(bench.pPart->GetSystemCount(), e.nSystems) << e.pszName;
        EXPECT_EQ(bench.pTrack->GetMeasureCount(), e.nBenchMeasures) << e.pszName;
        EXPECT_EQ(instruments.GetCount(), e.nInstruments) << e.pszName;
        EXPECT_EQ(bench.midi->GetDivision(), e.nDivision) << e.pszName;
        // Checks the link in both directions: the system a measure points to must hold that same
        // measure in the track's slot.
        for (CMidiMeasure* pMeasure = bench.pTrack->GetFirstMeasure(); pMeasure;
             pMeasure = pMeasure->GetNext())
            EXPECT_EQ(pMeasure->GetSystem()->GetTrackMeasure(bench.pTrack), pMeasure) << e.pszName;
        // The pointer is not cleared when the instrument is deleted, so the count of instruments
        // decides whether it may still be used.
        if (pInserted && instruments.GetCount() > 0) {
            EXPECT_EQ(pInserted->GetChannel(), 2) << e.pszName;
            // 41 is expected at one step alone, because the entry after the program change deletes
            // the instrument.
            EXPECT_EQ(pInserted->GetProgram(), std::string(e.pszName) == "ChangeProgram" ? 41 : 40)
                << e.pszName;
        }
    }
    bench.pPart->GetSystem(1)->ChangeNumeratorDenominator(&t, 3, 4);
    // The new meter carries on to the system after the changed one.
    EXPECT_EQ(bench.pPart->GetSystem(2)->GetNumerator(), 3);
    EXPECT_NE(bench.pPart->GetSystem(1)->GetTimeSignatureEvent(), nullptr);
}

TEST(MidiMeasureTest, KeyRangeAndVoices)
{
    TMidiBench bench(1);
    CMidiMeasure* pBar = bench.Bar(0);
    pBar->UpdateKeyRange();
    // -1 marks a bar without notes, a value that no MIDI key has.
    EXPECT_EQ(pBar->GetLowestKey(), -1);
    EXPECT_EQ(pBar->GetHighestKey(), -1);
    bench.AddNote(0, 64, 100);
    bench.AddNote(10, 55, 100);
    bench.AddNote(20, 70, 100);
    // The range is not read from the notes on each call but worked out by this update, so it has
    // to run again after notes are added.
    pBar->UpdateKeyRange();
    EXPECT_EQ(pBar->GetLowestKey(), 55);
    EXPECT_EQ(pBar->GetHighestKey(), 70);
    // The cast relies on the first event being the note at tick 0; the note-offs come at 100 and
    // later.
    static_cast<CMidiNote*>(pBar->GetEvents()[0])->SetStoredVoice(2);
    // Needed after SetStoredVoice, since the flags of the voices in use are collected here.
    pBar->UpdateVoiceUse();
    EXPECT_TRUE(pBar->IsVoiceUsed(2));
    EXPECT_FALSE(pBar->IsVoiceUsed(0));
    EXPECT_EQ(pBar->FindNoteAt(10, 55), pBar->GetEvents()[1]);
}

// Events at ticks 0 (control 7), 10 (note 60), 10 (control 7), 30 (control 10); the written
// ticks of the two controls 7 are swapped against their played ones.
TEST(MidiMeasureTest, LookupsWalkTheOrderByNeighbourKindAndTime)
{
    TMidiBench bench(1);
    CMidiMeasure* pBar = bench.Bar(0);
    auto* pFirst = new CMidiControlEvent(bench.midi->NextObjectId(), 7, 1);
    // The first argument is the played tick and the second the written one. Giving 0 and 10 here,
    // and 10 and 0 to the second controller, lets the searches below show which of the two they
    // use.
    pFirst->SetTimes(0, 10);
    pBar->AddEvent(pFirst);
    CMidiNote* pNote = bench.AddNote(10, 60, 5);
    auto* pSecond = new CMidiControlEvent(bench.midi->NextObjectId(), 7, 2);
    pSecond->SetTimes(10, 0);
    pBar->AddEvent(pSecond);
    auto* pPan = new CMidiControlEvent(bench.midi->NextObjectId(), 10, 3);
    pPan->SetTimes(30, 30);
    pBar->AddEvent(pPan);
    CMidiTrackEvent* pOff = pNote->GetEndEvent();
    ASSERT_NE(pOff, nullptr);
    // The list goes by played ticks: 0, 10, 10, 15, 30. At equal ticks the note, added first,
    // stays ahead of the controller, and its note-off comes 5 ticks after it.
    ASSERT_EQ(pBar->GetEvents(), (std::vector<CMidiTrackEvent*> { pFirst, pNote, pSecond, pOff, pPan }));

    // Null stands for the outside of the list: the next event after it is the first, and the
    // previous one before it is the last.
    EXPECT_EQ(pBar->GetNextEvent(nullptr), pFirst);
    EXPECT_EQ(pBar->GetNextEvent(pPan), nullptr);
    EXPECT_EQ(pBar->GetPrevEvent(nullptr), pPan);
    EXPECT_EQ(pBar->GetPrevEvent(pNote), pFirst);
    EXPECT_EQ(pBar->GetPrevEvent(pFirst), nullptr);
    // Has the same controller number as two events of the bar but was not added to it, so a search
    // that matched by content instead of by object would be caught.
    CMidiControlEvent stranger(-1, 7, 0);
    EXPECT_EQ(pBar->GetNextEvent(&stranger), nullptr) << "not in the measure";
    EXPECT_EQ(pBar->GetPrevEvent(&stranger), nullptr);

    // These searches skip events of another kind or controller number and leave out the event they
    // start from.
    EXPECT_EQ(pBar->FindNextEvent(nullptr, MIDI_CONTROL_CHANGE, 7), pFirst);
    EXPECT_EQ(pBar->FindNextEvent(pFirst, MIDI_CONTROL_CHANGE, 7), pSecond);
    EXPECT_EQ(pBar->FindNextEvent(pSecond, MIDI_CONTROL_CHANGE, 7), nullptr);
    EXPECT_EQ(pBar->FindPrevEvent(nullptr, MIDI_CONTROL_CHANGE, 7), pSecond);
    EXPECT_EQ(pBar->FindPrevEvent(pSecond, MIDI_CONTROL_CHANGE, 7), pFirst);
    // From a tick means at or after it: from 1 the controller at 0 is passed over and the one at
    // 10 is found, while from 11 none of that number is left.
    EXPECT_EQ(pBar->FindFirstFrom(1, MIDI_CONTROL_CHANGE, 7), pSecond);
    EXPECT_EQ(pBar->FindFirstFrom(11, MIDI_CONTROL_CHANGE, 7), nullptr);
    // Before is strict, so the controller at tick 10 does not count and the one at 0 is found.
    EXPECT_EQ(pBar->FindLastBefore(10, MIDI_CONTROL_CHANGE, 7), pFirst);
    EXPECT_EQ(pBar->FindLastBefore(0, MIDI_CONTROL_CHANGE, 7), nullptr);
    EXPECT_EQ(pBar->FindLastBefore(100, MIDI_CONTROL_CHANGE, 10), pPan);

    // Any kind, in the played (0) or the written (1) time.
    EXPECT_EQ(pBar->FindLastBeforeTime(10, 0), pFirst);
    // Finds the first event at or after the tick, so 1 gives the note at 10, and 31 lies beyond
    // the last event at 30.
    EXPECT_EQ(pBar->FindFirstAtTime(1, 0), pNote);
    EXPECT_EQ(pBar->FindFirstAtTime(31, 0), nullptr);
    // In written time the second controller is the sole event before 10: the first controller and
    // the note are written at 10, the others later.
    EXPECT_EQ(pBar->FindLastBeforeTime(10, 1), pSecond) << "written at 0";
    EXPECT_EQ(pBar->FindFirstAtTime(5, 1), pFirst) << "written at 10, before the note in the list";

    // Range selection of the measure itself or of any event.
    EXPECT_FALSE(pBar->HasRangeSelection());
    // Selecting one event is enough for the bar to report a selection, and clearing it takes the
    // report back.
    pPan->SetRangeSelected();
    EXPECT_TRUE(pBar->HasRangeSelection());
    pPan->ClearRangeSelected();
    EXPECT_FALSE(pBar->HasRangeSelection());
}

TEST(MidiMeasureTest, InsertSortedPlacesAMovedEventAndTheNotesPartner)
{
    TMidiBench bench(1);
    CMidiMeasure* pBar = bench.Bar(0);
    CMidiNote* pNote = bench.AddNote(0, 60, 20);
    CMidiTrackEvent* pOff = pNote->GetEndEvent();
    auto* pLate = new CMidiControlEvent(bench.midi->NextObjectId(), 7, 1);
    // The times are set before the event is added, because its place in the list is chosen from
    // them.
    pLate->SetTimes(50, 50);
    pBar->AddEvent(pLate);
    ASSERT_EQ(pBar->GetEvents(), (std::vector<CMidiTrackEvent*> { pNote, pOff, pLate }));
    // The note moved past the control: it and its note-off go back into order.
    pNote->SetTimes(60, 60);
    // Changing times does not reorder the list. The note-off gets its new tick first, so that the
    // one call for the note can put both in place.
    pOff->SetTimes(80, 80);
    // Null places the note by time from the start of the list: 60 comes after the controller at
    // 50, and the partner at 80 follows.
    pBar->InsertSorted(pNote, nullptr);
    EXPECT_EQ(pBar->GetEvents(), (std::vector<CMidiTrackEvent*> { pLate, pNote, pOff }));
    // Following a given event: right after it, past what orders before it.
    auto* pEarly = new CMidiControlEvent(bench.midi->NextObjectId(), 7, 2);
    pEarly->SetTimes(70, 70);
    pBar->AddEvent(pEarly);
    // At this point the list reads 50, 60, 70, 80. The first event gets the tick 75 and has to
    // move.
    pLate->SetTimes(75, 75);
    // Starting behind the note, the search passes the controller at 70 and stops before the
    // note-off at 80.
    pBar->InsertSorted(pLate, pNote);
    EXPECT_EQ(pBar->GetEvents(), (std::vector<CMidiTrackEvent*> { pNote, pEarly, pLate, pOff }));
    // After an event the measure does not hold: at the end.
    CMidiControlEvent stranger(-1, 7, 0);
    // With an unknown predecessor the time is not used: the event at 70 goes behind the note-off
    // at 80.
    pBar->InsertSorted(pEarly, &stranger);
    EXPECT_EQ(pBar->GetEvents().back(), pEarly);
    const std::size_t nCount = pBar->GetEvents().size();
    pBar->AddEvent(pEarly);
    EXPECT_EQ(pBar->GetEvents().size(), nCount) << "added twice: held once";
}

TEST(MidiMeasureTest, EventsRegisterAndReleaseTheirInstrumentsUse)
{
    TMidiBench bench(1);
    CMidiMeasure* pBar = bench.Bar(0);
    CMidiInstrument* pInstrument = bench.midi->NewInstrument(0);
    CMidiNote* pNote = bench.AddNote(0, 60, 20);
    pNote->SetInstrument(pInstrument);
    auto* pControl = new CMidiControlEvent(bench.midi->NextObjectId(), 7, 1);
    // The controller has its instrument before it joins the bar, whereas the note got its
    // instrument while in it; both ways must count as a use.
    pControl->SetInstrument(pInstrument);
    pBar->AddEvent(pControl);
    CMidiTrack& track = *bench.pTrack;
    const int nNotes = track.GetNoteUseCount(pInstrument);
    const int nEvents = track.GetEventUseCount(pInstrument);
    // Makes sure there is something to release, as otherwise the checks for 0 would hold from the
    // start.
    EXPECT_GE(nNotes, 1);
    EXPECT_GE(nEvents, 1);
    // Every use of the instrument on the track comes from this measure.
    pBar->ReleaseInstrumentUses();
    EXPECT_EQ(track.GetNoteUseCount(pInstrument), 0);
    EXPECT_EQ(track.GetEventUseCount(pInstrument), 0);
    // Registering is the exact counterpart of releasing, so the earlier counts must come back.
    pBar->RegisterInstrumentUses();
    EXPECT_EQ(track.GetNoteUseCount(pInstrument), nNotes);
    EXPECT_EQ(track.GetEventUseCount(pInstrument), nEvents);
    pBar->RemoveEvent(pControl, true);
    EXPECT_EQ(track.GetEventUseCount(pInstrument), nEvents - 1) << "a removed event releases its use";

    // Notes of no length end the key range.
    TMidiBench keys(1);
    keys.AddNote(0, 64, 100);
    keys.AddNote(10, 55, 0);
    keys.AddNote(20, 40, 100);
    // The note of length 0 at tick 10 stops the scan, so neither its key 55 nor the key 40 after
    // it counts, and 64 is both the lowest and the highest.
    keys.Bar(0)->UpdateKeyRange();
    EXPECT_EQ(keys.Bar(0)->GetLowestKey(), 64);
    EXPECT_EQ(keys.Bar(0)->GetHighestKey(), 64);
}

// On an unbound track: program changes at ticks 100 (port 1, channel 2) and 600 (port 1,
// channel 3), a note at 50 of a third instrument.
TEST(MidiTrackTest, InstrumentsAreFoundByProgramChangesNotesAndUses)
{
    TMidiBench bench(3);
    CMidiTrack& track = *bench.pTrack;
    EXPECT_EQ(track.GetMainInstrument(), nullptr);
    EXPECT_EQ(track.GetInstrumentAt(1000), nullptr);
    CMidiInstrument* pNoteOnly = bench.midi->NewInstrument(5);
    CMidiNote* pNote = bench.AddNote(50, 60, 20);
    // This note comes before both program changes added below, yet the main instrument will be
    // taken from the first program change.
    pNote->SetInstrument(pNoteOnly);
    EXPECT_EQ(track.GetMainInstrument(), pNoteOnly) << "the first note's without a program change";
    EXPECT_EQ(track.GetInstrumentAt(1000), nullptr) << "an unbound track needs a program change";

    CMidiInstrument* pFirst = bench.midi->NewInstrument(2);
    pFirst->SetPort(1);
    CMidiInstrument* pSecond = bench.midi->NewInstrument(3);
    pSecond->SetPort(1);
    auto* pEarly = new CMidiProgramChange(bench.midi->NextObjectId(), 10);
    // The event is placed first and given its instrument afterwards; the lookups go by the
    // instrument's channel and port.
    track.PlaceEvent(pEarly, 100);
    pEarly->SetInstrument(pFirst);
    auto* pLate = new CMidiProgramChange(bench.midi->NextObjectId(), 20);
    track.PlaceEvent(pLate, 600);
    pLate->SetInstrument(pSecond);
    EXPECT_EQ(track.GetMainInstrument(), pFirst) << "the first program change's";
    // A program change holds from its own tick until the next one: 99 is before the first, 100 to
    // 599 belong to it, and 600 already belongs to the second.
    EXPECT_EQ(track.GetInstrumentAt(99), nullptr);
    EXPECT_EQ(track.GetInstrumentAt(100), pFirst);
    EXPECT_EQ(track.GetInstrumentAt(599), pFirst);
    EXPECT_EQ(track.GetInstrumentAt(600), pSecond);

    // The arguments are tick, channel and port. Unlike FindEventBefore, this search includes the
    // tick itself.
    EXPECT_EQ(track.FindProgramChangeBefore(100, 2, 1), pEarly) << "at the tick counts";
    EXPECT_EQ(track.FindProgramChangeBefore(99, 2, 1), nullptr);
    EXPECT_EQ(track.FindProgramChangeBefore(2000, 3, 1), pLate);
    EXPECT_EQ(track.FindProgramChangeBefore(2000, 2, 0), nullptr) << "another port";
    EXPECT_EQ(track.FindProgramChangeInstrumentBefore(2000, 2, 1), pFirst);
    // The program change on channel 3 comes at 600, after the tick asked for.
    EXPECT_EQ(track.FindProgramChangeInstrumentBefore(500, 3, 1), nullptr);
    // Takes the instruments off the three events again before the bench is destroyed.
    pEarly->SetInstrument(nullptr);
    pLate->SetInstrument(nullptr);
    pNote->SetInstrument(nullptr);
}

TEST(MidiTrackTest, MeasureLinksRefuseStrangersAndTheEndOfTrackFollowsTheLastEvent)
{
    TMidiBench bench(3);
    CMidiTrack& track = *bench.pTrack;
    auto* pLoose = new CMidiMeasure(bench.midi->NextObjectId());
    // Valid positions run from 0 to 3 for a track of three measures. A refused measure is not
    // taken over, which is why the test deletes it itself.
    EXPECT_FALSE(track.InsertMeasure(-1, pLoose, nullptr));
    EXPECT_FALSE(track.InsertMeasure(4, pLoose, nullptr));
    EXPECT_FALSE(track.UnlinkMeasure(pLoose, false, false)) << "not this track's";
    // A measure of another track in the same part is refused too, so belonging to the part is not
    // enough.
    EXPECT_FALSE(track.UnlinkMeasure(bench.pPart->GetTrack(0)->GetMeasure(0), false, false));
    EXPECT_EQ(track.GetMeasureCount(), 3);
    delete pLoose;

    // The End of Track goes to the later of the last event's played and written ticks, or to
    // the end of its bar.
    auto* pControl = new CMidiControlEvent(bench.midi->NextObjectId(), 7, 1);
    bench.Bar(1)->AddEvent(pControl);
    // Played at 100 and written at 130 within the second bar: the later one decides, so the end
    // comes to 480 + 130 = 610.
    pControl->SetTimes(100, 130);
    CMidiMetaEvent* pEnd = track.UpdateEndOfTrack(&bench.transaction, false);
    ASSERT_NE(pEnd, nullptr);
    EXPECT_EQ(pEnd->GetAbsTime(), 480 + 130);
    // The existing event is moved and returned, not replaced by a second End of Track.
    EXPECT_EQ(track.UpdateEndOfTrack(&bench.transaction, true), pEnd);
    EXPECT_EQ(pEnd->GetAbsTime(), 960);
    EXPECT_EQ(pEnd->GetMeasure(), bench.Bar(1)) << "the end of a bar is still that bar's";
    // At the very end of the last bar it stays in that bar; no bar is appended for it.
    CMidiMetaEvent* pAtEnd = track.SetEndOfTrack(1440);
    ASSERT_EQ(pAtEnd, pEnd);
    EXPECT_EQ(pEnd->GetMeasure(), bench.Bar(2));
    EXPECT_EQ(bench.pPart->GetSystemCount(), 3);
    track.SetEndOfTrack(900);
    // Confirms that 900 falls in the second bar, the one unlinked next; otherwise the loss of the
    // End of Track would not be tested.
    ASSERT_EQ(pEnd->GetMeasure(), bench.Bar(1));
    // Unlinking the measure that holds it takes it away.
    ASSERT_TRUE(track.UnlinkMeasure(bench.Bar(1), true, true));
    EXPECT_EQ(track.GetEndOfTrack(), nullptr);
    EXPECT_EQ(track.GetMeasureCount(), 2);
    EXPECT_EQ(bench.pPart->GetSystem(1)->GetTrackMeasure(&track), track.GetMeasure(1)) << "slots moved back";
    // The system itself stays. The track's remaining measures have moved up, so its last slot is
    // the empty one.
    EXPECT_EQ(bench.pPart->GetSystem(2)->GetTrackMeasure(&track), nullptr);

    // The name follows the first track-name event, and is empty without one.
    track.SetName("Old");
    auto* pName = new CMidiTrackNameText(bench.midi->NextObjectId());
    pName->SetText("Flute");
    bench.Bar(0)->AddEvent(pName);
    // Takes the name from the event, so the Old set directly before is replaced.
    track.SyncNameFromEvents();
    EXPECT_STREQ(track.GetName().GetString(), "Flute");
    pName->DetachFromMeasure(bench.Bar(0), true);
    // With no track-name event left the result is an empty name, not a return to the name set
    // earlier.
    track.SyncNameFromEvents();
    EXPECT_TRUE(track.GetName().IsEmpty());
}

// The texts of the track's track-name events, in track order.
std::vector<std::string> TrackNames(const CMidiTrack& track)
{
    // Each entry is text@tick, so one comparison covers the number of events, their wording and
    // their place.
    std::vector<std::string> names;
    for (CMidiTrackEvent* pEvent = track.GetNextEvent(nullptr); pEvent; pEvent = track.GetNextEvent(pEvent)) {
        if (auto* pName = dynamic_cast<CMidiTrackNameText*>(pEvent))
            names.push_back(
                std::string(pName->GetText().GetString()) + "@" + std::to_string(pName->GetAbsTime()));
    }
    return names;
}

TEST(MidiTrackTest, RenamingAnUnboundTrackGoesThroughItsFirstTrackNameEventAndUndoes)
{
    TMidiBench bench(2);
    CUndoStack stack(&bench.host);
    CEditTransaction recording(&bench.host, &stack, &bench.host.GetObjectIdCounter());
    CMidiTrack& track = *bench.pTrack;
    const auto rename = [&](const char* pszName) {
        // The group closes at the end of the lambda, which makes each rename one undo step; the
        // two undos and two redos below rely on that.
        CEditGroup group(&recording, 44133);
        track.SetNameUndoable(&recording, pszName);
    };

    // Without a name event one is made at the track's start: the file writer writes that name.
    rename("Oboe");
    EXPECT_STREQ(track.GetName().GetString(), "Oboe");
    EXPECT_EQ(TrackNames(track), std::vector<std::string>({ "Oboe@0" }));
    // With one, its text changes; no second event.
    rename("Flute");
    EXPECT_STREQ(track.GetName().GetString(), "Flute");
    EXPECT_EQ(TrackNames(track), std::vector<std::string>({ "Flute@0" }));

    // Steps come back in reverse: the first undo restores the text Oboe, and the second removes
    // the event itself.
    ASSERT_TRUE(stack.Undo());
    EXPECT_STREQ(track.GetName().GetString(), "Oboe");
    ASSERT_TRUE(stack.Undo());
    EXPECT_STREQ(track.GetName().GetString(), "") << "the removed event takes its name with it";
    EXPECT_TRUE(TrackNames(track).empty());
    ASSERT_TRUE(stack.Redo());
    ASSERT_TRUE(stack.Redo());
    EXPECT_STREQ(track.GetName().GetString(), "Flute");
    EXPECT_EQ(TrackNames(track), std::vector<std::string>({ "Flute@0" }));
}

TEST(MidiTrackTest, PlacingOrRemovingATrackNameRenamesFromTheFirstOne)
{
    TMidiBench bench(2);
    CMidiTrack& track = *bench.pTrack;
    auto* pLater = new CMidiTrackNameText(bench.midi->NextObjectId());
    pLater->SetText("Later");
    // The track takes the name at once, without a call to SyncNameFromEvents, even though the
    // event lies in the second bar.
    track.MoveEventTo(pLater, 500, false);
    EXPECT_STREQ(track.GetName().GetString(), "Later");
    auto* pFirst = new CMidiTrackNameText(bench.midi->NextObjectId());
    pFirst->SetText("First");
    // What counts is the position in the track, not the order of insertion: the event at 0 takes
    // over from the one at 500.
    track.MoveEventTo(pFirst, 0, false);
    EXPECT_STREQ(track.GetName().GetString(), "First");
    // Removing the first name event hands the name to the next one in the track, and removing that
    // one leaves it empty.
    ASSERT_TRUE(pFirst->DetachFromMeasure(pFirst->GetMeasure(), true));
    EXPECT_STREQ(track.GetName().GetString(), "Later");
    ASSERT_TRUE(pLater->DetachFromMeasure(pLater->GetMeasure(), true));
    EXPECT_STREQ(track.GetName().GetString(), "");
}

// A note at the start, one tied over the first bar line and one in the second bar, each of 120
// ticks but the tied one; the keys of the first and the last as given, 62 for the tied one.
struct TThreeChains
{
    CMidiNote* pFirst;
    CMidiNote* pTied;
    CMidiNote* pLast;
};

TThreeChains AddThreeChains(TMidiBench& bench, int nFirstKey, int nLastKey)
{
    // The positions are derived from the bar length: with 480 ticks the tied note starts at 420,
    // and the last note at 720.
    const int nBar = bench.Bar(0)->GetLength();
    TThreeChains notes { bench.AddNote(0, nFirstKey, 120), bench.AddNote(nBar - 60, 62), nullptr };
    // Of the 240 ticks, 60 fit before the bar line and 180 follow it, so the chain ends at 660,
    // ahead of the last note.
    EXPECT_TRUE(bench.pTrack->SetNoteDuration(notes.pTied, 240));
    notes.pLast = bench.AddNote(nBar + 240, nLastKey, 120);
    // A plain expectation, since the ASSERT macros cannot be used in a function that returns a
    // value. The callers assert it again before they follow the tie.
    EXPECT_NE(notes.pTied->GetTieNext(), nullptr);
    return notes;
}

TEST(MidiTrackTest, ChangeVelocityMovesEachChainOnceClampedAndOptionallyOnlyTheRange)
{
    TMidiBench bench(3);
    // Tied over the bar line: the chain's velocity moves once, not once per piece.
    const auto [pFirst, pTied, pLater] = AddThreeChains(bench, 60, 64);
    ASSERT_NE(pTied->GetTieNext(), nullptr);

    // The velocities start at 100. If the change were applied once for each piece, the tied note
    // would reach 120 instead of 110.
    bench.pTrack->ChangeVelocity(&bench.transaction, 10, false);
    EXPECT_EQ(pFirst->GetVelocity(), 110);
    EXPECT_EQ(pTied->GetVelocity(), 110);
    EXPECT_EQ(pTied->GetTieNext()->GetVelocity(), 110);
    EXPECT_EQ(pLater->GetVelocity(), 110);

    // 110 + 50 would be 160, so the value stops at 127.
    bench.pTrack->ChangeVelocity(&bench.transaction, 50, false);
    EXPECT_EQ(pFirst->GetVelocity(), 127);

    pLater->SetRangeSelected();
    // With true the selected note alone changes: 127 - 200 stops at 0, and the first note keeps
    // its 127.
    bench.pTrack->ChangeVelocity(&bench.transaction, -200, true);
    EXPECT_EQ(pLater->GetVelocity(), 0);
    EXPECT_EQ(pFirst->GetVelocity(), 127);
}

TEST(MidiTrackTest, TransposeMovesEachChainOnceClampedAndOptionallyOnlyTheRange)
{
    TMidiBench bench(3);
    // Keys 2 and 125 lie close enough to the ends of the range 0 to 127 for the steps below to run
    // into both limits.
    const auto [pLow, pTied, pHigh] = AddThreeChains(bench, 2, 125);
    ASSERT_NE(pTied->GetTieNext(), nullptr);
    const int nVelocity = pTied->GetVelocity();

    // 2 becomes 5 and 62 becomes 65, while 125 + 3 = 128 is held at 127.
    bench.pTrack->Transpose(&bench.transaction, 3, false);
    EXPECT_EQ(pLow->GetKey(), 5);
    EXPECT_EQ(pTied->GetKey(), 65);
    EXPECT_EQ(pTied->GetTieNext()->GetKey(), 65) << "the tied piece follows its chain once";
    EXPECT_EQ(pHigh->GetKey(), 127);
    EXPECT_EQ(pTied->GetVelocity(), nVelocity);

    // 5 - 10 stops at 0. The high note goes on from its limited key, 127 - 10 = 117, so the tick
    // lost to the limit earlier does not come back.
    bench.pTrack->Transpose(&bench.transaction, -10, false);
    EXPECT_EQ(pLow->GetKey(), 0);
    EXPECT_EQ(pTied->GetKey(), 55);

    pHigh->SetRangeSelected();
    // Limited to the selection: 117 - 7 = 110 for the high note, while the tied chain stays at 55.
    bench.pTrack->Transpose(&bench.transaction, -7, true);
    EXPECT_EQ(pHigh->GetKey(), 110);
    EXPECT_EQ(pTied->GetKey(), 55);
}

} // namespace
} // namespace qm
