// Structural edits of a MIDI document through a recording transaction: every edit, undone, gives
// the document as it was, and redone, the edited document again.
#include "editing/midistructureoperations.h"
#include "editing/undostack.h"
#include "midi/model/tests/midifixture.h"
#include "midi/model/tests/midifixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

namespace qm {
namespace {

using test::TMidiBench;

// The document's structure and events as text: division, systems (id, start, meter, bars),
// tracks (id, index, name, measures with their system), the channel events, instruments. Meta
// events are left out: the End of Track and time-signature events these edits place are not
// recorded as undoable event insertions.
std::string DumpStructure(const CMidi& midi)
{
    // Object ids are part of the text, so an undo that rebuilt an equal object under a new id
    // would show as a difference.
    std::ostringstream out;
    out << "division " << midi.GetDivision() << "\n";
    for (int p = 0; p < midi.GetPartCount(); ++p) {
        const CMidiPart* pPart = midi.GetPart(p);
        for (const CMidiSystem* pSystem = pPart->GetFirstSystem(); pSystem; pSystem = pSystem->GetNext())
            out << "system " << pSystem->GetObjectId() << " at " << pSystem->GetStartTime() << " "
                << pSystem->GetNumerator() << "/" << pSystem->GetTimeSignature().nDenominator << " x"
                << pSystem->GetBarCount() << "\n";
        for (int t = 0; t < pPart->GetTrackCount(); ++t) {
            const CMidiTrack* pTrack = pPart->GetTrack(t);
            out << "track " << pTrack->GetObjectId() << " #" << pTrack->GetIndex() << " '"
                << pTrack->GetName().GetString() << "':";
            // Each measure is written as its id and the id of its system, with -1 for none. A
            // measure restored into the wrong slot therefore changes the text even when its events
            // are right.
            for (const CMidiMeasure* pMeasure = pTrack->GetFirstMeasure(); pMeasure;
                 pMeasure = pMeasure->GetNext())
                out << " " << pMeasure->GetObjectId() << "@"
                    << (pMeasure->GetSystem() ? pMeasure->GetSystem()->GetObjectId() : -1);
            out << "\n";
        }
    }
    for (const std::string& line : test::DumpDocument(midi)) {
        // The filter works on the dumped text, so an event line is dropped when it contains the
        // word meta between spaces.
        if (line.find(" meta ") == std::string::npos)
            out << line << "\n";
    }
    const CMidiInstrumentList& instruments = *midi.GetInstrumentList();
    for (int i = 0; i < instruments.GetCount(); ++i) {
        const CMidiInstrument* p = instruments.Get(i);
        out << "instrument " << p->GetObjectId() << " program " << p->GetProgram() << " port " << p->GetPort()
            << " channel " << p->GetChannel() << " drum " << p->IsDrum() << " fixed " << p->IsFixedChannel()
            << " '" << p->GetName().GetString() << "' volume " << p->GetVolume() << " pan " << p->GetPan()
            << " transpose " << p->GetTranspose() << "\n";
    }
    return out.str();
}

// The edits run in order on one document. Each is done, undone and redone, and the redo leaves the
// edited state for the next entry, so the order of the table matters: later entries use the track,
// system and instrument that earlier ones made.
TEST(MidiStructureUndoTest, EveryStructuralEditUndoesAndRedoes)
{
    TMidiBench bench(3);
    CUndoStack stack(&bench.host);
    CEditTransaction recording(&bench.host, &stack, &bench.host.GetObjectIdCounter());
    bench.AddNote(100, 60, 50);
    bench.AddNote(900, 64, 400);
    CMidi& midi = *bench.midi;
    CMidiPart& part = *bench.pPart;
    // Shared by the lambdas through reference capture: the insertion fills it, and the program
    // change and the deletion use it. It has to be looked up again after each undo and redo, which
    // may replace the object.
    CMidiInstrument* pInstrument = nullptr;
    // Stands in when an entry has no setup, because calling an empty std::function throws.
    const std::function<void()> kNoSetup = [] {};
    const struct
    {
        const char* pszName;
        std::function<void()> edit;
        // Direct changes made before the recorded edit.
        std::function<void()> setup = {};
    } kEdits[] = {
        { "add a track", [&] { CMidiTrack::InsertUndoable(&recording, &part, 2, "Oboe"); } },
        { "add a system", [&] { CMidiSystem::InsertUndoable(&recording, &part, 1); } },
        { "remove the last measure", [&] { bench.pTrack->GetLastMeasure()->DeleteUndoable(&recording); } },
        { "add a measure",
            [&] { CMidiMeasure::InsertUndoable(&recording, bench.pTrack, part.GetLastSystem()); } },
        { "remove a track", [&] { part.GetTrack(2)->DeleteUndoable(&recording); } },
        { "insert an instrument",
            [&] { pInstrument = CMidiInstrument::Insert(&recording, &midi, 40, 1, 2, false, true); } },
        { "change its program", [&] { pInstrument->ChangeProgram(&recording, 41); } },
        { "delete an instrument with its settings", [&] { pInstrument->Delete(&recording); },
            [&] {
                // These are set directly, before the first dump is taken, so undoing the deletion
                // has to bring back the name, volume, pan and transposition along with the
                // instrument.
                pInstrument->SetName("Violin");
                pInstrument->SetVolume(90);
                pInstrument->SetPan(20);
                pInstrument->SetTranspose(-3);
            } },
        { "halve the division, appending bars", [&] { midi.ChangeDivision(&recording, 60); } },
        { "change a time signature",
            [&] { part.GetSystem(2)->ChangeNumeratorDenominator(&recording, 3, 4); } },
    };
    for (const auto& e : kEdits) {
        SCOPED_TRACE(e.pszName);
        (e.setup ? e.setup : kNoSetup)();
        // Taken after the setup, so the direct changes belong to the state that undo must return
        // to.
        const std::string before = DumpStructure(midi);
        const int nSteps = stack.GetUndoCount();
        e.edit();
        const std::string edited = DumpStructure(midi);
        // Guards the rest of the loop: an edit that did nothing would pass the undo and redo
        // comparisons without proving anything.
        EXPECT_NE(edited, before);
        EXPECT_EQ(stack.GetUndoCount(), nSteps + 1) << "one undo step";
        ASSERT_TRUE(stack.Undo());
        EXPECT_EQ(DumpStructure(midi), before);
        // Besides checking the redo, this puts the edit back for the entries that follow.
        ASSERT_TRUE(stack.Redo());
        EXPECT_EQ(DumpStructure(midi), edited);
        // The instrument is found again by its id after undo and redo.
        if (pInstrument && !midi.GetInstrumentList()->GetInstruments().empty())
            pInstrument = midi.GetInstrumentList()->GetInstruments().back();
    }
    // The division it already has, or one out of range, leaves no undo step.
    const int nSteps = stack.GetUndoCount();
    // The division is 60 by now, from the halving above, so the first value asks for no change,
    // while 0 and 16384 are refused.
    for (int nDivision : { midi.GetDivision(), 0, 16384 })
        midi.ChangeDivision(&recording, nDivision);
    EXPECT_EQ(stack.GetUndoCount(), nSteps);
}

} // namespace
} // namespace qm

namespace qm {
namespace {

// An operation reports through the result of Do whether it found its target. Running one twice
// shows that the second run fails and leaves the structure alone.
TEST(MidiStructureUndoTest, OperationsWithoutTheirTargetChangeNothing)
{
    TMidiBench bench(2);
    // With a null root the operation has no document to look in, so it must fail before it touches
    // the division.
    EXPECT_FALSE(COpMidiDivisionChg(nullptr, 60, 120).Do()) << "no MIDI root";
    CMidiMeasure* pLast = bench.pTrack->GetLastMeasure();
    // Built from the live measure. After the first Do the test works through the two operations
    // and does not use pLast again.
    COpMidiMeasureDel remove(*pLast);
    // The inverse is made while the measure is still in place, and it is run after the removal.
    std::unique_ptr<COperation> pRestore = remove.CreateInverse();
    EXPECT_TRUE(remove.Do());
    EXPECT_FALSE(remove.Do()) << "already gone";
    EXPECT_TRUE(pRestore->Do());
    EXPECT_FALSE(pRestore->Do()) << "the slot is taken again";
    // One removal and one restoration took effect, so the count is back at two; the two failed
    // runs added and removed nothing.
    EXPECT_EQ(bench.pTrack->GetMeasureCount(), 2);
    // Inserted with a null transaction, so the instrument comes into the document without an undo
    // step.
    CMidiInstrument* pInstrument = CMidiInstrument::Insert(nullptr, bench.midi.get(), 5, 0, 3, false, true);
    COpMidiInstrumentDel drop(*pInstrument);
    EXPECT_TRUE(drop.Do());
    EXPECT_FALSE(drop.Do());
    // The part id is a real one, so the failure comes from 999, which is no track of that part.
    EXPECT_FALSE(COpMidiTrackDel(bench.midi.get(), DWORD(bench.pPart->GetObjectId()), 999, 1, "").Do());
}

// A MIDI operation that only keeps the path it is given.
class TPathProbe : public CMidiAtomOperation
{
public:
    // Both overrides are stubs: the test reads the path that the setters store and does not run
    // the operation.
    bool Do() override { return true; }
    std::unique_ptr<COperation> CreateInverse() const override { return nullptr; }
};

// Checks which slots of the id path each setter fills. The order is part, system, track and then
// two deeper levels, and a level that the setter does not know stays 0.
TEST(MidiStructureUndoTest, PathsFromAPartSystemOrTrackFillTheirLevelsOnly)
{
    TMidiBench bench(2);
    const DWORD partId = DWORD(bench.pPart->GetObjectId());
    const CMidiSystem& system = *bench.pPart->GetFirstSystem();
    using Ids = CMidiAtomOperation::TPathIds;
    // Each setter gets its own probe, so an id left by an earlier call cannot hide a level that
    // was not filled.
    TPathProbe part;
    part.SetPartPath(*bench.pPart);
    EXPECT_EQ(part.GetPathIds(), (Ids { partId, 0, 0, 0, 0 }));
    TPathProbe alone;
    // With false the part slot stays 0 although the system belongs to a part; passing true below
    // fills it.
    alone.SetSystemPath(system, false);
    EXPECT_EQ(alone.GetPathIds(), (Ids { 0, DWORD(system.GetObjectId()), 0, 0, 0 }));
    TPathProbe withPart;
    withPart.SetSystemPath(system, true);
    EXPECT_EQ(withPart.GetPathIds(), (Ids { partId, DWORD(system.GetObjectId()), 0, 0, 0 }));
    TPathProbe track;
    track.SetTrackPath(*bench.pTrack);
    // A track runs through all systems of its part, so the system slot stays 0 here.
    EXPECT_EQ(track.GetPathIds(), (Ids { partId, 0, DWORD(bench.pTrack->GetObjectId()), 0, 0 }));
}

// What an instrument operation finds before it acts: nothing without a MIDI root, "no
// instrument" at once for id 0, otherwise the instrument of the id or a failure.
class TInstrumentProbe : public COpMidiInstrumentBase
{
public:
    TInstrumentProbe(IMidiPathRoot* pRoot, DWORD instrumentId)
        : COpMidiInstrumentBase(pRoot, instrumentId)
    {
    }
    // Passes the member to Resolve, which both reports success and writes the instrument found, so
    // the test can check the two results apart.
    bool Do() override { return Resolve(m_pFound); }
    std::unique_ptr<COperation> CreateInverse() const override { return nullptr; }
    // Starts as a non-null marker that is compared but not dereferenced. A null after Do therefore
    // proves that Resolve wrote the result, even where it failed.
    CMidiInstrument* m_pFound = reinterpret_cast<CMidiInstrument*>(1);
};

TEST(MidiStructureUndoTest, InstrumentOperationsFindTheirInstrumentById)
{
    TMidiBench bench(1);
    CMidiInstrument* pInstrument = CMidiInstrument::Insert(nullptr, bench.midi.get(), 5, 0, 3, false, true);
    const DWORD id = DWORD(pInstrument->GetObjectId());
    const struct
    {
        const char* what;
        IMidiPathRoot* pRoot;
        DWORD id;
        // Kept apart from pFound because a null instrument has two meanings: with id 0 it goes
        // with success, and with an unknown id it goes with failure.
        bool bResolves;
        CMidiInstrument* pFound;
    } cases[] = {
        { "no MIDI root", nullptr, id, false, nullptr },
        { "no MIDI root, id 0", nullptr, 0, false, nullptr },
        { "id 0 stands for no instrument", bench.midi.get(), 0, true, nullptr },
        { "an instrument of the id", bench.midi.get(), id, true, pInstrument },
        { "no instrument of the id", bench.midi.get(), id + 100, false, nullptr },
    };
    for (const auto& c : cases) {
        TInstrumentProbe probe(c.pRoot, c.id);
        // Do has to run before m_pFound is read, since until then the member still holds its
        // marker.
        EXPECT_EQ(probe.Do(), c.bResolves) << c.what;
        EXPECT_EQ(probe.m_pFound, c.pFound) << c.what;
    }
    // Id 0 resolves, but a deletion needs an instrument to remove.
    COpMidiInstrumentDel gone(bench.midi.get(), 0, TMidiInstrumentRecord {});
    // The deletion is stricter than Resolve: it fails for id 0, and the count below shows that the
    // one instrument in the document was not removed in its place.
    EXPECT_FALSE(gone.Do());
    EXPECT_EQ(bench.midi->GetInstrumentList()->GetCount(), 1);
}

} // namespace
} // namespace qm
