// Editing chords, notes and rests: articulation records and their MIDI renderers, deleting parts of
// a chord and whole chords with undo, transposing, dragging stem tips, heads and rests, octave
// lines, the beam's stem ends, and finding a note near a point of the page image.
#include "editing/pasteassociationsmap.h"
#include "editing/tests/editingfixtures.h"
#include "layout/draginfo.h"
#include "layout/drawnobject.h"
#include "layout/scorepainter.h"
#include "midi/model/midimeasure.h"
#include "midi/model/midinote.h"
#include "midi/model/midinotegroup.h"
#include "midi/model/spellpitch.h"
#include "score/model/measure.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/stemchunk.h"
#include "settings/propertiesowner.h"

#include "midi/model/midiscoresync.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace qm {
namespace {

using test::CEditContext;

// Own-staff codes of a treble staff: 0x88000 is the bottom line (E4), 0x88004 the middle line.
constexpr int kSymEdC4 = 0x87FFE;
// One code step is one note name, not one semitone: E4 + 2 is G4 and E4 + 4 is B4, while 0x88001
// in between is F, natural or sharp as the key signature says.
constexpr int kSymEdE4 = 0x88000;
constexpr int kSymEdG4 = 0x88002;
constexpr int kSymEdA4 = 0x88003;
constexpr int kSymEdB4 = 0x88004;

// A treble measure of its own, optionally mirrored by a MIDI measure.
class CSymEdBench
{
public:
    // The MIDI measure is bound before the first chunk is added, so chunks that join later find it
    // in place. Tests that look at sounding keys or renderers pass true; the others do without
    // MIDI notes.
    explicit CSymEdBench(bool bWithMidi = false)
        : measure(1)
    {
        if (bWithMidi)
            measure.SetMidiObject(&midiMeasure);
        auto* pClef = new CClefChunk(m_nextId++, CClefChunk::KIND_TREBLE);
        measure.AddChunk(pClef);
        // Derived once the treble clef is in the measure. The expected keys rest on this clef:
        // 0x88000 has to read as E4, key 64.
        measure.DeriveClefs(nullptr);
    }
    // The position is set before the event joins, so the measure takes it in at its final place.
    // The measure holds the event from then on, and the bench does not delete it.
    CVerticalEventChunk* AddEvent(int nPosition)
    {
        auto* pEvent = new CVerticalEventChunk(m_nextId++);
        pEvent->SetPositionDirect(nPosition);
        measure.AddChunk(pEvent);
        return pEvent;
    }
    // Builds a chord in the order event, stem, heads: the stem is attached first, so each head is
    // created in a chord that already belongs to a measure. nCode is the duration (2 whole, 3
    // half, 4 quarter, 5 eighth, 6 sixteenth), while codes holds the staff codes of the heads. An
    // empty list gives a chord without notes.
    CStemChunk* AddStem(
        CVerticalEventChunk* pEvent, int nCode, const std::vector<int>& codes, int nVoice = -1)
    {
        auto* pStem = new CStemChunk(m_nextId++, nCode, 0);
        pStem->SetVoiceDirect(nVoice);
        EXPECT_TRUE(pStem->AttachToVerticalEvent(pEvent));
        for (int nNoteCode : codes)
            pStem->CreateNote(m_nextId++)->SetParam(CNoteChunk::PARAM_CODE, nNoteCode);
        // Run after the last head has its code, so that whatever the measure derives takes in the
        // whole chord and not a half-built one.
        measure.ApplyContext();
        return pStem;
    }
    // Reads the codes in the order the stem keeps its notes. Tests compare the result with lists
    // written from low to high, so a change of order fails them as well as a wrong code.
    std::vector<int> Codes(const CStemChunk& stem) const
    {
        std::vector<int> codes;
        for (const CNoteChunk* pNote : stem.GetNotes())
            codes.push_back(pNote->GetCode());
        return codes;
    }

    // Declared ahead of measure, and therefore destroyed after it: measure keeps a bare pointer to
    // this object, which has to stay valid while its chunks are torn down.
    CMidiMeasure midiMeasure;
    CMeasure measure;
    // Public so that a test can draw further ids from it or move it. Chunks made by hand use ids
    // such as 800 or 900, well away from the few counted up from 100.
    DWORD m_nextId = 100;
};

// An octave line with a fixed kind and no layout of its own. It notes each stem that reports its
// end, in order and with repeats, so a test can check both which stem left and how often.
class CSymEdOctaveLine : public IOctaveLine
{
public:
    explicit CSymEdOctaveLine(int nKind)
        : m_nKind(nKind)
    {
    }
    int GetOctaveLineKind() const override { return m_nKind; }
    void ForgetStem(CStemChunk* pStem) override { forgotten.push_back(pStem); }
    std::vector<CStemChunk*> forgotten;

private:
    int m_nKind;
};

// An articulation record from a list of (byte, value) pairs over the default record.
TArticulations SymEdArticulations(const std::vector<std::pair<int, int>>& values)
{
    TArticulations a;
    // The byte index is used unchecked, and the value is narrowed to a signed byte, so it has to
    // lie in -128..127; the largest one used here is 90. A byte listed twice keeps its last value.
    for (const auto& [nByte, nValue] : values)
        a.bytes[std::size_t(nByte)] = std::int8_t(nValue);
    return a;
}

// Reduces the renderers to their kinds in the order the chunk holds them. Comparing whole vectors
// then checks the kinds, their number and their order in one step.
std::vector<int> SymEdGroups(const CDurationChunk& chunk)
{
    std::vector<int> groups;
    for (const CMidiArticulationGroup* pGroup : chunk.GetArticulationGroups())
        groups.push_back(pGroup->GetKind());
    return groups;
}

// --- Articulations and their MIDI renderers ------------------------------------------------------

TEST(SymbolEditingTest, EveryArticulationThatSoundsGetsItsRendererInTheModelsOrder)
{
    using A = TArticulations;
    using G = CMidiArticulationGroup;
    struct Case
    {
        const char* pszName;
        // For marks with a side the sign places them: -1 above, 1 below. SFORZATO is different,
        // its value picks the sign itself: 1 gives a sforzato, 2 a sforzando, and a negative value
        // gives no renderer.
        std::vector<std::pair<int, int>> bytes;
        // Listed in the order the chunk has to keep, which does not depend on how the bytes are
        // written down: the combined case names TURN first and SFORZATO last, yet expects the
        // sforzato renderer first and the turn last.
        std::vector<int> groups; // kinds
    };
    const Case cases[] = {
        { "none", {}, {} },
        { "accent above", { { A::ACCENT, -1 } }, { G::KIND_ACCENT } },
        { "soft accent below", { { A::SOFT_ACCENT, 1 } }, { G::KIND_SOFT_ACCENT } },
        { "sforzato", { { A::SFORZATO, 1 } }, { G::KIND_SFORZATO } },
        { "sforzando", { { A::SFORZATO, 2 } }, { G::KIND_SFORZANDO } },
        { "negative byte 9 is no sforzando", { { A::SFORZATO, -3 } }, {} },
        { "staccato and tenuto", { { A::TENUTO, 1 }, { A::STACCATO, -1 } },
            { G::KIND_STACCATO, G::KIND_TENUTO } },
        { "mordent", { { A::MORDENT, -1 } }, { G::KIND_MORDENT } },
        { "inverted mordent", { { A::INVERTED_MORDENT, 1 } }, { G::KIND_INVERTED_MORDENT } },
        { "tremolo strokes", { { A::TREMOLO, 3 } }, { G::KIND_TREMOLO } },
        { "turn", { { A::TURN, -1 } }, { G::KIND_TURN } },
        { "all at once, sorted",
            { { A::TURN, -1 }, { A::TREMOLO, 2 }, { A::STACCATO, 1 }, { A::ACCENT, 1 }, { A::SOFT_ACCENT, 1 },
                { A::SFORZATO, 1 } },
            { G::KIND_SFORZATO, G::KIND_SOFT_ACCENT, G::KIND_ACCENT, G::KIND_STACCATO, G::KIND_TREMOLO,
                G::KIND_TURN } },
        { "bowing and playing amounts do not sound apart", { { A::BOWING, -1 }, { A::STACCATO_LENGTH, 90 } },
            {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The MIDI measure is needed here, because the renderers are checked against the MIDI
        // notes of the heads.
        CSymEdBench bench(true);
        CStemChunk* pStem = bench.AddStem(bench.AddEvent(4000), 4, { kSymEdE4, kSymEdG4 });
        // Starting from an accent and a turn makes every case a replacement as well. For "none"
        // the second call has to remove both renderers, and for "turn" it has to drop the accent
        // alone.
        pStem->SetArticulations(
            SymEdArticulations({ { TArticulations::ACCENT, 1 }, { TArticulations::TURN, 1 } }));
        // Taken after the first call, so the rise checked below belongs to the second call alone.
        // It is expected even in the cases that end without a renderer, since the accent and turn
        // set before stop sounding.
        const int nRendersBefore = bench.midiMeasure.GetInvalidateCount();
        pStem->SetArticulations(SymEdArticulations(c.bytes));
        EXPECT_EQ(SymEdGroups(*pStem), c.groups);
        EXPECT_GT(bench.midiMeasure.GetInvalidateCount(), nRendersBefore);
        for (const CMidiArticulationGroup* pGroup : pStem->GetArticulationGroups()) {
            // The link back to the chord and the two notes are checked for every renderer, not
            // just the first. The size is asserted before the notes are indexed, so a short list
            // ends the test instead of reading past its end.
            EXPECT_EQ(pGroup->GetChunk(), pStem);
            // Each renderer holds the MIDI notes of both heads.
            ASSERT_EQ(pGroup->GetNotes().size(), 2u);
            EXPECT_EQ(pGroup->GetNotes()[0], pStem->GetNotes()[0]->GetMidiNote());
        }
    }
}

// Runs the same steps with score sync off and on. One renderer is fetched at the start and kept
// throughout, so the test also shows that adding and deleting a head changes the notes of this
// renderer rather than replacing it.
TEST(SymbolEditingTest, RenderersFollowTheHeadsThatComeAndGo)
{
    // Without the score switch a head keeps a MIDI note of its own; with it (a bound document) the
    // head's note is timed in the measure and comes with its release.
    const bool bSyncBefore = IsScoreSyncEnabled();
    for (const bool bSync : { false, true }) {
        SCOPED_TRACE(bSync);
        // Switched before the bench is built, so that the chord, its first head and the added head
        // are all made under the same setting.
        bSync ? EnableScoreSync() : DisableScoreSync();
        CSymEdBench bench(true);
        CStemChunk* pStem = bench.AddStem(bench.AddEvent(4000), 4, { kSymEdE4 });
        pStem->SetArticulations(SymEdArticulations({ { TArticulations::STACCATO, -1 } }));
        ASSERT_EQ(pStem->GetArticulationGroups().size(), 1u);
        const CMidiArticulationGroup* pGroup = pStem->GetArticulationGroups().front();
        // The list of events before the second head exists. Deleting that head has to bring back
        // exactly this list, so with sync on neither its note nor its release may stay behind.
        const std::vector<CMidiTrackEvent*> eventsBefore = bench.midiMeasure.GetEvents();
        CNoteChunk* pAdded = pStem->CreateNote(900);
        pAdded->SetParam(CNoteChunk::PARAM_CODE, kSymEdB4);
        ASSERT_NE(pAdded->GetMidiNote(), nullptr);
        EXPECT_EQ(pAdded->GetMidiNote()->GetMeasure(), &bench.midiMeasure);
        // 71 is B4: the code is given after the head was created, so the MIDI note has to follow
        // the new code.
        EXPECT_EQ(pAdded->GetMidiNote()->GetKey(), 71);
        EXPECT_TRUE(pGroup->HoldsNote(pAdded->GetMidiNote()));
        // A deleted head leaves the renderer with its MIDI note, and the measure with what it held.
        delete pAdded;
        // The first head and its MIDI note stay where they were; only the deleted head's note has
        // left the renderer.
        ASSERT_EQ(pGroup->GetNotes().size(), 1u);
        EXPECT_EQ(pGroup->GetNotes()[0], pStem->GetNotes()[0]->GetMidiNote());
        EXPECT_EQ(bench.midiMeasure.GetEvents(), eventsBefore);
    }
    // The switch holds for the whole program, so it is put back for the tests that run afterwards.
    bSyncBefore ? EnableScoreSync() : DisableScoreSync();
}

// Sets the fermata once through SetParam and then changes it through SetFermata, so both ways have
// to keep the renderer in step. Without a MIDI measure the value is accepted as well, but no
// renderer appears.
TEST(SymbolEditingTest, AFermataSoundsThroughItsOwnRendererOnlyWhileSetAndHeard)
{
    struct Case
    {
        const char* what;
        bool bWithMidi;
        bool bRenderer;
    };
    for (const Case& c : { Case { "with a MIDI measure", true, true }, Case { "without", false, false } }) {
        SCOPED_TRACE(c.what);
        CSymEdBench bench(c.bWithMidi);
        CStemChunk* pStem = bench.AddStem(bench.AddEvent(4000), 4, { kSymEdE4 });
        EXPECT_EQ(pStem->GetFermataGroup(), nullptr);
        pStem->SetParam(CDurationChunk::PARAM_FERMATA, 1);
        // Asserted, since the block below uses the renderer without a further check.
        ASSERT_EQ(pStem->GetFermataGroup() != nullptr, c.bRenderer);
        if (c.bRenderer) {
            EXPECT_EQ(pStem->GetFermataGroup()->GetChunk(), pStem);
            EXPECT_TRUE(pStem->GetFermataGroup()->HoldsNote(pStem->GetNotes()[0]->GetMidiNote()));
            // Another fermata value keeps the renderer; clearing it removes the renderer.
            const CMidiFermata* pKept = pStem->GetFermataGroup();
            // -1 puts the fermata above where 1 had it below. The sound does not depend on the
            // side, so the pointer fetched before has to stay the same.
            pStem->SetFermata(-1);
            EXPECT_EQ(pStem->GetFermataGroup(), pKept);
        }
        // Also run in the case without MIDI, where there is no renderer to remove and the call has
        // to cope with that.
        pStem->SetFermata(0);
        EXPECT_EQ(pStem->GetFermataGroup(), nullptr);
    }
}

TEST(SymbolEditingTest, ChordsSendTheirVelocityAsModulationWhenTheProgramSaysSo)
{
    for (const bool bSetting : { false, true }) {
        SCOPED_TRACE(bSetting);
        IPropertiesOwner settings;
        settings.CreateHiddenProperties(false);
        // The value has to be in the settings before the chord joins its event, because the chord
        // reads it at that moment. A fresh settings object for each round keeps the two values
        // apart.
        settings.AddBool(1825, false, bSetting);
        SetSettingsApp(&settings);
        {
            // The inner block ends the bench, and with it the chords, while the settings object is
            // still registered; only then is the pointer to it taken back.
            CSymEdBench bench(true);
            CVerticalEventChunk* pEvent = bench.AddEvent(4000);
            // A chord takes the renderer when it comes into the event with its heads.
            auto* pStem = new CStemChunk(800, 4, 0);
            // The head is made before the stem is attached, the reverse of AddStem, because this
            // test is about what a chord does on joining an event when it already has heads.
            pStem->CreateNote(801)->SetParam(CNoteChunk::PARAM_CODE, kSymEdE4);
            ASSERT_TRUE(pStem->AttachToVerticalEvent(pEvent));
            EXPECT_EQ(pStem->GetVelocityModGroup() != nullptr, bSetting);
            if (bSetting) {
                EXPECT_EQ(pStem->GetVelocityModGroup()->GetChunk(), pStem);
            }
            auto* pRest = new CRestChunk(900, 4, 0);
            pRest->SetVoiceDirect(1);
            ASSERT_TRUE(pRest->AttachToVerticalEvent(pEvent));
            EXPECT_EQ(pRest->GetVelocityModGroup(), nullptr) << "a rest has no heads";
        }
        // settings is local to the loop round, so the program-wide pointer is cleared before the
        // object goes out of scope.
        SetSettingsApp(nullptr);
    }
}

TEST(SymbolEditingTest, ArticulationTypesChangeTheirByteOnTheAskedSide)
{
    using A = TArticulations;
    struct Case
    {
        int nType;
        // The asked side becomes the sign, -1 above and 1 below, for marks that have one. The rows
        // also show types that ignore it: the up bow stays -2 though asked for below, and the
        // sforzato and sforzando write 1 and 2 though asked for above.
        bool bAbove;
        std::vector<std::pair<int, int>> before;
        // The complete record expected, not just the changed byte. Choosing the mordent therefore
        // has to clear the turn and both alterations, while choosing the turn has to clear the
        // inverted mordent and leave the staccato alone.
        std::vector<std::pair<int, int>> after;
    };
    const Case cases[] = {
        { CStemChunk::ART_STACCATO, true, {}, { { A::STACCATO, -1 } } },
        { CStemChunk::ART_TENUTO, false, {}, { { A::TENUTO, 1 } } },
        { CStemChunk::ART_ACCENT, true, { { A::ACCENT, 1 } }, { { A::ACCENT, -1 } } },
        { CStemChunk::ART_SOFT_ACCENT, false, {}, { { A::SOFT_ACCENT, 1 } } },
        { 7, false, {}, { { A::TREMOLO, 3 } } },
        { CStemChunk::ART_UP_BOW, false, {}, { { A::BOWING, -2 } } },
        { CStemChunk::ART_SFORZANDO, true, {}, { { A::SFORZATO, 2 } } },
        { CStemChunk::ART_SFORZATO, true, {}, { { A::SFORZATO, 1 } } },
        // The three ornaments exclude each other and their auxiliary alterations.
        { CStemChunk::ART_MORDENT, true,
            { { A::TURN, 1 }, { A::UPPER_ALTERATION, 1 }, { A::LOWER_ALTERATION, -1 } },
            { { A::MORDENT, -1 } } },
        { CStemChunk::ART_TURN, false, { { A::INVERTED_MORDENT, -1 }, { A::STACCATO, 1 } },
            { { A::TURN, 1 }, { A::STACCATO, 1 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nType);
        CSymEdBench bench;
        CStemChunk* pStem = bench.AddStem(bench.AddEvent(4000), 4, { kSymEdE4 });
        pStem->SetArticulations(SymEdArticulations(c.before));
        // With a null transaction the change is made directly and no undo step is recorded.
        EXPECT_TRUE(pStem->SetArticulationByType(nullptr, c.nType, c.bAbove));
        EXPECT_EQ(pStem->GetArticulations(), SymEdArticulations(c.after));
    }
    CSymEdBench bench;
    CStemChunk* pStem = bench.AddStem(bench.AddEvent(4000), 4, { kSymEdE4 });
    // 16 and 0 are no articulation types. Such a call has to report false and leave the record at
    // its default values.
    EXPECT_FALSE(pStem->SetArticulationByType(nullptr, 16, true));
    EXPECT_FALSE(pStem->SetArticulationByType(nullptr, 0, true));
    EXPECT_EQ(pStem->GetArticulations(), TArticulations());
}

// --- Deleting -----------------------------------------------------------------------------------

// A chord in voice 0 of an event in the piano's upper staff, bar 2, of the editing fixture.
struct CSymEdChordFixture : CEditContext
{
    // Both pointers belong to the measure's chunk tree, not to the fixture. Once the chord has
    // been deleted, pStem is no longer valid, and tests look the chord up by its object id.
    CVerticalEventChunk* pEvent = nullptr;
    CStemChunk* pStem = nullptr;

    CSymEdChordFixture()
    {
        // The arguments are part, staff and bar, each counted from 0, so index 1 is bar 2.
        CMeasure* pMeasure = Measure(0, 0, 1);
        // Ids come from the transaction's counter rather than from fixed numbers, since undo and
        // paste identify chunks by id and the same score holds many others.
        pEvent = new CVerticalEventChunk(transaction.NewObjectId());
        pEvent->SetPositionDirect(4000);
        pMeasure->AddChunk(pEvent);
        pStem = new CStemChunk(transaction.NewObjectId(), 5, 0);
        // The set-up writes directly and leaves the undo stack empty, so the first recorded edit
        // of a test is also the first entry there.
        pStem->SetVoiceDirect(0);
        EXPECT_TRUE(pStem->AttachToVerticalEvent(pEvent));
        for (int nCode : { kSymEdE4, kSymEdG4, kSymEdB4 })
            pStem->CreateNote(transaction.NewObjectId())->SetParam(CNoteChunk::PARAM_CODE, nCode);
        // The context is applied after the third head, as AddStem does in the bench.
        pMeasure->ApplyContext();
    }
    // Wraps the edit in a group and compares the undo count before and after. It returns true for
    // exactly one new step: an edit that records nothing gives false, and so does one that leaves
    // more than one entry.
    bool Edit(const std::function<void()>& edit)
    {
        const int nBefore = stack.GetUndoCount();
        transaction.BeginGroup(44040);
        edit();
        transaction.EndGroup();
        return stack.GetUndoCount() == nBefore + 1;
    }
};

TEST(SymbolEditingTest, DeletingAnArticulationAreaClearsOnlyThatSide)
{
    using A = TArticulations;
    struct Case
    {
        const char* pszName;
        // The flag of the hit area that was clicked: 0x200 above the chord, 0x400 below it.
        // DeleteAt with one of these removes marks, with 0 it removes the chord.
        int nArea;
        int nFermata;
        // A fermata goes only with the area on its own side: -1 goes with 0x200 and 1 goes with
        // 0x400; otherwise the value stays.
        int nFermataAfter;
        std::vector<std::pair<int, int>> before;
        // Bowing and sforzato belong to the upper area whatever their values: the first case
        // clears BOWING -1 and SFORZATO 1, and the lower area keeps BOWING -2 and SFORZATO 2.
        // Tremolo strokes sit on the stem and belong to neither area.
        std::vector<std::pair<int, int>> after;
    };
    const Case cases[] = {
        { "above: down bow and sforzato go, marks below and the strokes stay", 0x200, 0, 0,
            { { A::BOWING, -1 }, { A::SFORZATO, 1 }, { A::STACCATO, 1 }, { A::ACCENT, -1 },
                { A::TREMOLO, 2 } },
            { { A::STACCATO, 1 }, { A::TREMOLO, 2 } } },
        { "above: a fermata above goes", 0x200, -1, 0, { { A::TENUTO, -1 } }, {} },
        { "above: a fermata below stays", 0x200, 1, 1, { { A::TENUTO, -1 } }, {} },
        { "below: marks above and the bowing stay", 0x400, -1, -1,
            { { A::STACCATO, 1 }, { A::MORDENT, -1 }, { A::TURN, 1 }, { A::BOWING, -2 }, { A::SFORZATO, 2 } },
            { { A::MORDENT, -1 }, { A::BOWING, -2 }, { A::SFORZATO, 2 } } },
        { "below: a fermata below goes", 0x400, 1, 0, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CSymEdChordFixture f;
        f.pStem->SetArticulations(SymEdArticulations(c.before));
        f.pStem->SetParam(CDurationChunk::PARAM_FERMATA, c.nFermata);
        // Read back from the chord after all values are set, so undo is compared with what the
        // chord really held before the deletion.
        const TArticulations original = f.pStem->GetArticulations();
        ASSERT_TRUE(f.Edit([&] { EXPECT_TRUE(f.pStem->DeleteAt(&f.transaction, c.nArea)); }));
        // Deleting an area must leave the chord itself in its voice, as the same object.
        EXPECT_EQ(f.pEvent->GetVoice(0), f.pStem);
        EXPECT_EQ(f.pStem->GetArticulations(), SymEdArticulations(c.after));
        EXPECT_EQ(f.pStem->GetFermata(), c.nFermataAfter);
        // One undo has to bring back marks and fermata together, since both were removed within a
        // single group.
        ASSERT_TRUE(f.stack.Undo());
        EXPECT_EQ(f.pStem->GetArticulations(), original);
        EXPECT_EQ(f.pStem->GetFermata(), c.nFermata);
    }
}

TEST(SymbolEditingTest, ADeletedChordComesBackWithItsHeadsHeightAndMarks)
{
    CSymEdChordFixture f;
    // Stem and head ids are kept because the chord object goes away with the deletion. After undo
    // the chord is found by id, not through the old pointer.
    const DWORD stemId = f.pStem->GetObjectId();
    std::vector<DWORD> noteIds;
    for (const CNoteChunk* pNote : f.pStem->GetNotes())
        noteIds.push_back(pNote->GetObjectId());
    f.pStem->GetNotes()[1]->SetParam(CNoteChunk::PARAM_ACCIDENTAL, CNoteChunk::ACC_SHARP);
    // The height, dot, fermata, accidental and marks set here all differ from what a new chord
    // would have, so a value left out of the undo record shows up as a difference.
    f.pStem->SetStemHeight(-2300);
    f.pStem->SetParam(CDurationChunk::PARAM_DOTS, 1);
    f.pStem->SetParam(CDurationChunk::PARAM_FERMATA, -1);
    const TArticulations marks
        = SymEdArticulations({ { TArticulations::ACCENT, -1 }, { TArticulations::TREMOLO, 1 } });
    f.pStem->SetArticulations(marks);

    // Area 0 stands for the chord as a whole, so stem and heads go together in one step.
    ASSERT_TRUE(f.Edit([&] { EXPECT_TRUE(f.pStem->DeleteAt(&f.transaction, 0)); }));
    EXPECT_EQ(f.pEvent->GetVoice(0), nullptr);
    EXPECT_EQ(f.pEvent->FindChild(stemId), nullptr);
    // Two rounds, because redo deletes a chord that undo has rebuilt. The second undo then has to
    // restore it from that rebuilt chord, with the same ids and values as the first time.
    for (int nRound = 0; nRound < 2; ++nRound) {
        SCOPED_TRACE(nRound == 0 ? "undo" : "undo after redo");
        ASSERT_TRUE(f.stack.Undo());
        auto* pBack = dynamic_cast<CStemChunk*>(f.pEvent->FindChild(stemId));
        ASSERT_NE(pBack, nullptr);
        EXPECT_EQ(f.pEvent->GetVoice(0), pBack);
        EXPECT_EQ(pBack->GetDurationCode(), 5);
        EXPECT_EQ(pBack->GetStemHeight(), -2300);
        EXPECT_EQ(pBack->GetDots(), 1);
        EXPECT_EQ(pBack->GetFermata(), -1);
        EXPECT_EQ(pBack->GetArticulations(), marks);
        ASSERT_EQ(pBack->GetNotes().size(), 3u);
        // Heads have to return in their old order under their old ids, or later undo steps that
        // name a head by its id would miss it.
        for (std::size_t i = 0; i < noteIds.size(); ++i)
            EXPECT_EQ(pBack->GetNotes()[i]->GetObjectId(), noteIds[i]);
        EXPECT_EQ(pBack->GetNotes()[1]->GetCode(), kSymEdG4);
        EXPECT_EQ(pBack->GetNotes()[1]->GetAccidentalFlags(), CNoteChunk::ACC_SHARP);
        // Leaves the chord deleted at the end of the round, which is the state the undo at the
        // start of the next round expects.
        ASSERT_TRUE(f.stack.Redo());
        EXPECT_EQ(f.pEvent->FindChild(stemId), nullptr);
    }
}

TEST(SymbolEditingTest, AChordWithoutNotesIsDeletedAndComesBackAsOneStep)
{
    // Each round removes the front head directly, without an undo record. The assertion ends the
    // test if a deletion is refused, as the loop would otherwise not finish. The emptied chord
    // stays in its event.
    CSymEdChordFixture f;
    while (!f.pStem->GetNotes().empty())
        ASSERT_TRUE(f.pStem->GetNotes().front()->DeleteAt(nullptr, 0));
    const DWORD stemId = f.pStem->GetObjectId();
    f.pStem->SetStemHeight(-2000);
    f.pStem->SetParam(CDurationChunk::PARAM_DOTS, 2);
    // Called without an open group, unlike the other deletions here: DeleteAt has to open and
    // close a group itself, and exactly one entry ends up on the stack.
    ASSERT_TRUE(f.pStem->DeleteAt(&f.transaction, 0));
    ASSERT_EQ(f.stack.GetCount(), 1);
    EXPECT_EQ(f.stack.GetGroup(0)->GetNameId(), 44048u); // "Delete note"
    EXPECT_EQ(f.pEvent->FindChild(stemId), nullptr);
    ASSERT_TRUE(f.stack.Undo());
    auto* pBack = dynamic_cast<CStemChunk*>(f.pEvent->FindChild(stemId));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetStemHeight(), -2000);
    EXPECT_EQ(pBack->GetDots(), 2);
    EXPECT_TRUE(pBack->GetNotes().empty());
}

TEST(SymbolEditingTest, AChordDeletedWithoutRecordingLeavesItsSlot)
{
    CSymEdBench bench;
    CVerticalEventChunk* pEvent = bench.AddEvent(4000);
    CStemChunk* pStem = bench.AddStem(pEvent, 4, { kSymEdE4, kSymEdG4 }, 2);
    EXPECT_TRUE(pStem->DeleteAt(nullptr, 0));
    EXPECT_EQ(pEvent->GetVoice(2), nullptr);
    // The chord was the event's single voice, so an event that still reported voices would be
    // holding a stale slot.
    EXPECT_FALSE(pEvent->HasVoices());
}

// --- Transposing and dragging -------------------------------------------------------------------

TEST(SymbolEditingTest, TransposingMovesStepsAndStaffAndFlipsAtTheMiddleLine)
{
    struct Case
    {
        const char* pszName;
        // The low 16 bits of a code are the step, with 0x8000 for the bottom line; the bits above
        // name the staff: 0x20 the one above, 0x8 the chord's own, 0x1 the one below. E4 moved by
        // 2 steps and one staff down goes from 0x88000 to 0x18002: the step becomes 0x8002 and the
        // staff part changes from 0x8 to 0x1.
        std::vector<int> codes;
        int nHeight;
        int nSteps;
        int nStaffShift;
        std::vector<int> after;
        int nHeightAfter;
        // The order stays at 2 where the stem keeps its direction and changes in the three cases
        // where it flips.
        int nLayoutAfter; // voice 1
    };
    const Case cases[] = {
        // Whole codes are compared with the middle line, so leaving the staff above counts as a fall.
        { "a note on the staff above comes back to its own staff one staff down", { 0x207FFE, 0x208000 },
            1792, 0, 1, { 0x87FFE, 0x88000 }, -1792, 5 },
        { "own notes go to the staff below", { kSymEdE4 }, 1792, 2, 1, { 0x18002 }, 1792, 2 },
        { "the last note rising onto the middle line flips the stem", { kSymEdE4, kSymEdA4 }, 1792, 1, 0,
            { 0x88001, kSymEdB4 }, -1792, 1 },
        { "the last note falling below it flips it back", { kSymEdG4, kSymEdB4 }, -1792, -1, 0,
            { 0x88001, kSymEdA4 }, 1792, 5 },
        { "moving within one side keeps the stem", { kSymEdC4, kSymEdE4 }, 1792, 2, 0, { 0x88000, kSymEdG4 },
            1792, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CSymEdBench bench;
        CStemChunk* pStem = bench.AddStem(bench.AddEvent(4000), 4, c.codes, 1);
        pStem->SetStemHeight(c.nHeight);
        // Each case begins at order 2, whichever way its stem points, so a different value
        // afterwards is the work of Transpose.
        ASSERT_EQ(pStem->GetLayoutOrder(), 2);
        EXPECT_TRUE(pStem->Transpose(nullptr, c.nSteps, c.nStaffShift));
        EXPECT_EQ(bench.Codes(*pStem), c.after);
        EXPECT_EQ(pStem->GetStemHeight(), c.nHeightAfter);
        EXPECT_EQ(pStem->GetLayoutOrder(), c.nLayoutAfter);
    }
}

TEST(SymbolEditingTest, DraggingTheStemTipBeyondTheHeadsSetsTheHeight)
{
    struct Case
    {
        // Layout values grow upward, 256 to a step. The height is counted from the head nearest
        // the tip: 2600 above B4 gives 2600, and 2000 below E4 gives -2000. The sign is the
        // direction, and a point between the outer heads gives no height at all.
        int y;
        int nHeight;
    };
    // Heads from E4 to B4; a stem pointing up by seven steps.
    const Case cases[] = {
        { 256 * kSymEdE4 - 2000, -2000 }, // below the lowest head: pointing down
        { 256 * kSymEdB4 + 2600, 2600 }, // above the highest head
        { 256 * kSymEdG4, 1792 }, // between the heads: nothing
        { 256 * kSymEdE4, 1792 }, // on the lowest head: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        CSymEdBench bench;
        // The height is not set here; the new chord brings its own, 1792, which is 7 × 256 and so
        // the length of an octave.
        CStemChunk* pStem = bench.AddStem(bench.AddEvent(4000), 4, { kSymEdE4, kSymEdB4 });
        TDragInfo drag;
        drag.nKind = CStemChunk::HANDLE_STEM_TIP;
        pStem->OnDrag(drag, 0, c.y, nullptr);
        EXPECT_EQ(pStem->GetStemHeight(), c.nHeight);
        EXPECT_EQ(pStem->IsStemDown(), c.nHeight <= 0);
        // Another handle does not move the tip.
        drag.nKind = CNoteChunk::HANDLE_HEAD;
        // This point is far below the heads and would give -5000 if the stem took it for its tip.
        // With the head's handle the stem has to leave its height alone.
        pStem->OnDrag(drag, 0, 256 * kSymEdE4 - 5000, nullptr);
        EXPECT_EQ(pStem->GetStemHeight(), c.nHeight);
    }
}

TEST(SymbolEditingTest, DragsOfTheTipMergeIntoOneUndoStep)
{
    CSymEdChordFixture f;
    f.pStem->SetStemHeight(-2000);
    TDragInfo drag;
    drag.nKind = CStemChunk::HANDLE_STEM_TIP;
    // The y value of the lowest head. Adding a negative height gives the place of a downward tip,
    // so the heights listed below are the ones the stem should take.
    const int nLow = 256 * kSymEdE4;
    ASSERT_TRUE(f.Edit([&] {
        // Three moves, as the mouse sends them during one drag, all inside a single group. Undo
        // has to return to -2000, the height before the first move, and not to -3000, the one
        // before the last.
        for (int nHeight : { -2500, -3000, -2800 })
            f.pStem->OnDrag(drag, 0, nLow + nHeight, &f.transaction);
    }));
    EXPECT_EQ(f.pStem->GetStemHeight(), -2800);
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(f.pStem->GetStemHeight(), -2000);
}

TEST(SymbolEditingTest, DraggingAHeadMovesItSoundsItAndFlipsTheChord)
{
    // The preview function below holds a reference to this list, so the list has to outlive the
    // time the function is installed.
    std::vector<int> played;
    const NotePreviewOutput previous
        = SetNotePreviewOutput([&played](int nPitch, int, int, bool) { played.push_back(nPitch); });
    {
        // The block ends the bench before the earlier preview output is put back, so everything
        // the chord does up to its end still goes to the test's function.
        CSymEdBench bench(true);
        CStemChunk* pStem = bench.AddStem(bench.AddEvent(4000), 4, { kSymEdE4 }, 0);
        CNoteChunk* pNote = pStem->GetNotes().front();
        TDragInfo drag;
        drag.nKind = CNoteChunk::HANDLE_HEAD;
        // Up to C5 (above the middle line): the chord flips and the note sounds at its new pitch.
        pNote->OnDrag(drag, 0, 256 * 0x88005 + 100, nullptr);
        // The extra 100 is less than one step of 256, so the head lands on 0x88005 itself.
        EXPECT_EQ(pNote->GetCode(), 0x88005);
        EXPECT_EQ(pNote->GetMidiNote()->GetKey(), 72);
        EXPECT_TRUE(pStem->IsStemDown());
        // Turning the stem down also moves the chord of voice 0 to layout order 0.
        EXPECT_EQ(pStem->GetLayoutOrder(), 0);
        EXPECT_EQ(played, std::vector<int>({ 72 }));
        // The same place again: no sound.
        pNote->OnDrag(drag, 0, 256 * 0x88005, nullptr);
        EXPECT_EQ(played.size(), 1u);
        // A selected head is moved with the selection, not on its own.
        pNote->Select();
        // Without the selection this drag would take the head down to E4. Neither the code nor the
        // list of sounds may change.
        pNote->OnDrag(drag, 0, 256 * kSymEdE4, nullptr);
        EXPECT_EQ(pNote->GetCode(), 0x88005);
        EXPECT_EQ(played.size(), 1u);
    }
    // Puts the earlier function back before played goes out of scope; the installed one would
    // otherwise refer to a list that no longer exists.
    SetNotePreviewOutput(previous);
}

TEST(SymbolEditingTest, DraggingARestTakesTheStepOfTheDragEvenBelowZero)
{
    CSymEdBench bench;
    CVerticalEventChunk* pEvent = bench.AddEvent(4000);
    auto* pRest = new CRestChunk(900, 4, 0);
    ASSERT_TRUE(pRest->AttachToVerticalEvent(pEvent));
    TDragInfo drag;
    drag.nKind = CRestChunk::HANDLE_BASE;
    pRest->OnDrag(drag, 0, 256 * 0x88008 + 255, nullptr);
    // The y value is divided by 256 and rounded down: an offset of 255 is still inside step
    // 0x88008.
    EXPECT_EQ(pRest->GetBasePitch(), 0x88008);
    pRest->OnDrag(drag, 0, -256 * 3 + 1, nullptr);
    // Shows that the rounding goes down and not towards zero: -256 × 3 + 1 is -767, and -767 / 256
    // is about -2.996, which has to give -3. A plain integer division would give -2.
    EXPECT_EQ(pRest->GetBasePitch(), -3);
    drag.nKind = CStemChunk::HANDLE_STEM_TIP;
    // The stem's handle kind means nothing to a rest, so the base pitch stays at -3.
    pRest->OnDrag(drag, 0, 256 * 0x88002, nullptr);
    EXPECT_EQ(pRest->GetBasePitch(), -3);
}

// --- Octave lines -------------------------------------------------------------------------------

TEST(SymbolEditingTest, OctaveLinesShiftTheSoundingPitchAndItsSpelling)
{
    struct Case
    {
        // Kind 5 raises the sound by an octave and kind 6 lowers it. Lines add up: 5 and 6 cancel
        // out at 64, and two of kind 5 give 64 + 24 = 88.
        std::vector<int> kinds;
        int nPitch; // of E4 written
    };
    const Case cases[] = {
        { {}, 64 },
        { { 5 }, 76 },
        { { 6 }, 52 },
        { { 5, 6 }, 64 },
        { { 5, 5 }, 88 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nPitch);
        CSymEdBench bench(true);
        CStemChunk* pStem = bench.AddStem(bench.AddEvent(4000), 4, { kSymEdE4 });
        CNoteChunk* pNote = pStem->GetNotes().front();
        // The stem keeps bare pointers to the lines, so each line is allocated on its own and
        // stays at its address when the vector grows. The vector is declared after the bench and
        // is therefore destroyed before it.
        std::vector<std::unique_ptr<CSymEdOctaveLine>> lines;
        for (int nKind : c.kinds) {
            lines.push_back(std::make_unique<CSymEdOctaveLine>(nKind));
            pStem->AddOctaveLine(lines.back().get());
        }
        EXPECT_EQ(pNote->GetMidiPitch(), c.nPitch);
        EXPECT_EQ(pNote->GetMidiNote()->GetKey(), c.nPitch);
        // Spelling a sounding pitch writes it where it sounds under the lines.
        EXPECT_TRUE(pNote->SetMidiPitch(nullptr, c.nPitch + 3));
        // The pitch is three semitones above the old one in every case, so the written note is G4
        // in every case. With one line of kind 5, 76 + 3 = 79 sounds, and 79 - 12 = 67 is what
        // gets written.
        EXPECT_EQ(pNote->GetCode(), kSymEdG4);
        EXPECT_EQ(pNote->GetMidiPitch(), c.nPitch + 3);
        // The lines have to leave the stem before they are destroyed. It also shows that removal
        // updates the MIDI note: G4 without any line sounds at 67.
        for (auto& pLine : lines)
            pStem->RemoveOctaveLine(pLine.get());
        EXPECT_EQ(pNote->GetMidiNote()->GetKey(), 67);
    }
}

TEST(SymbolEditingTest, ADestroyedStemLeavesItsOctaveLines)
{
    // Declared before the bench, so it is still there when the bench and its chunks are destroyed.
    CSymEdOctaveLine line(5);
    CSymEdBench bench;
    CVerticalEventChunk* pEvent = bench.AddEvent(4000);
    CStemChunk* pStem = bench.AddStem(pEvent, 4, { kSymEdE4 });
    pStem->AddOctaveLine(&line);
    // The same line added again must count once: the shift is 1 and not 2, and the stem reports
    // its end to the line a single time.
    pStem->AddOctaveLine(&line);
    EXPECT_EQ(pStem->GetOctaveShift(), 1);
    pStem->DetachFromVerticalEvent(true);
    // The stem is gone by now; pStem serves here as an address to compare and is not followed.
    EXPECT_EQ(line.forgotten, std::vector<CStemChunk*>({ pStem }));
}

// --- Beam ends ----------------------------------------------------------------------------------

TEST(SymbolEditingTest, ABeamEndIsCorrectedWhenTheFirstStemPointsTheOtherWay)
{
    struct Case
    {
        const char* pszName;
        int nCode;
        int nGraceKind;
        int nHeight; // of this stem before, sets its direction
        // This height gives the beam's first stem its direction. The end is corrected when that
        // direction is opposite to this stem's.
        int nFirstHeight; // of the beam's first stem; 0 for this stem itself
        int y;
        // The plain height is y minus the stem's own end, 2000 or -2000 here. Against an opposite
        // first stem the length changes by -188, 187 or 562 for codes 4, 5 and 6, about 375 more
        // with each shorter duration. A downward stem gets the same amount with the other sign,
        // and grace chords half of it: 562 becomes 281.
        int nBeamed;
    };
    // Heads E4 and B4: 256 × B4 is the upper end, 256 × E4 the lower one.
    const int nUp = 256 * kSymEdB4;
    const int nDown = 256 * kSymEdE4;
    const Case cases[] = {
        { "same direction", 5, 0, 1792, 1792, nUp + 2000, 2000 },
        { "first stem is this one", 5, 0, 1792, 0, nUp + 2000, 2000 },
        { "up under a downward first stem, quarter", 4, 0, 1792, -1792, nUp + 2000, 2000 - 188 },
        { "up under a downward first stem, eighth", 5, 0, 1792, -1792, nUp + 2000, 2000 + 187 },
        { "down under an upward first stem, sixteenth", 6, 0, -1792, 1792, nDown - 2000, -2000 - 562 },
        { "grace chords take half", 6, 1, -1792, 1792, nDown - 2000, -2000 - 281 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CSymEdBench bench;
        CVerticalEventChunk* pEvent = bench.AddEvent(4000);
        pEvent->SetGraceKind(c.nGraceKind);
        CStemChunk* pStem = bench.AddStem(pEvent, c.nCode, { kSymEdE4, kSymEdB4 });
        // Set before the beamed end, because the direction of this height decides whether the
        // upper or the lower head is the end that y is measured from.
        pStem->SetStemHeight(c.nHeight);
        // A loose stem that belongs to no event; it is there to give a direction. With a first
        // height of 0 the call below gets pStem itself instead.
        CStemChunk first(1, c.nCode, 0);
        first.SetStemHeight(c.nFirstHeight);
        pStem->SetBeamedStemEnd(c.y, c.nFirstHeight == 0 ? pStem : &first);
        EXPECT_EQ(pStem->GetBeamedHeight(), c.nBeamed);
    }
}

// --- Notes near a point of the page image -------------------------------------------------------

TEST(SymbolEditingTest, TheNoteNearestToACurveEndIsFoundWithinItsBand)
{
    CSymEdBench bench;
    CStemChunk* pStem = bench.AddStem(bench.AddEvent(4000), 4, { kSymEdE4, kSymEdB4, 0x88008 });
    // Heads 10 wide and 8 high, the higher ones higher in the image (smaller y).
    pStem->GetNotes()[0]->SetRecogRect(TRecogRect(CRect(100, 200, 110, 208), 0));
    // The centres are (105, 204) for the low head and (105, 188) for the high one; the expected
    // distances are measured from these points.
    pStem->GetNotes()[1]->SetRecogRect(TRecogRect(CRect(100, 184, 110, 192), 0));
    // The top head has no image.
    struct Case
    {
        const char* pszName;
        int x;
        int y;
        int nKind;
        // For the start of a curve the reach to the right is limited, for the end the reach to the
        // left: 36 to the right of the centre is too far for a start but counts for an end, and 36
        // to the left is too far for an end.
        bool bStart;
        int nNote; // -1 none
        // The square of the distance from the centre: 25 to the right gives 625. Where the
        // vertical part is doubled, 9 above gives (2 × 9)² = 4 × 81. At y 195 both heads are in
        // reach, and the high one wins with 7² = 49 because it is closer. 0x7FFFFFFF is reported
        // when no head is found.
        std::int64_t nDistance;
    };
    const Case cases[] = {
        { "at the centre of the low head", 105, 204, 0, true, 0, 0 },
        { "right of the heads, start side", 130, 204, 0, true, 0, 625 },
        { "too far right for a start", 141, 204, 0, true, -1, 0x7FFFFFFF },
        { "far right is fine for an end", 141, 204, 0, false, 0, 1296 },
        { "too far left for an end", 69, 204, 0, false, -1, 0x7FFFFFFF },
        // Kind 0 reaches 6h/5 above a head and h/2 below it; kind 1 the other way round.
        { "above the high head, kind 0", 105, 179, 0, true, 1, 4 * 81 },
        { "above the high head is outside kind 1", 105, 179, 1, true, -1, 0x7FFFFFFF },
        { "below the low head, kind 1, doubled", 105, 214, 1, true, 0, 4 * 100 },
        { "between the heads, nearer the high one", 105, 195, 0, true, 1, 49 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Begins at -1, which no case expects, so the call has to write a distance even when it
        // finds nothing.
        std::int64_t nDistance = -1;
        const CNoteChunk* pFound = pStem->FindNoteNearPoint(c.x, c.y, c.nKind, c.bStart, &nDistance);
        EXPECT_EQ(pFound, c.nNote < 0 ? nullptr : pStem->GetNotes()[std::size_t(c.nNote)]);
        EXPECT_EQ(nDistance, c.nDistance);
    }
}

// --- Pasting ------------------------------------------------------------------------------------

// A source chord in the piano's upper staff, bar 2 (D major), and a target event in the lower
// staff, bar 3, whose voice 1 holds a rest.
struct CSymEdPasteFixture : CSymEdChordFixture
{
    // Pointers into the score, which owns the chunks. The rest is replaced during a paste, so
    // tests note its id first and do not use pTargetRest afterwards.
    CVerticalEventChunk* pTarget = nullptr;
    CRestChunk* pTargetRest = nullptr;
    // Filled by the paste: it leads from the id of an original to its copy, for stems and heads
    // alike.
    CPasteAssociationsMap map;

    CSymEdPasteFixture()
    {
        CMeasure* pLower = Measure(0, 1, 2);
        pTarget = new CVerticalEventChunk(transaction.NewObjectId());
        pTarget->SetPositionDirect(7000);
        pLower->AddChunk(pTarget);
        pTargetRest = new CRestChunk(transaction.NewObjectId(), 4, 0);
        // Voice 1 is taken while 0 and 2 stay free, so tests can paste over the rest or beside it.
        pTargetRest->SetVoiceDirect(1);
        EXPECT_TRUE(pTargetRest->AttachToVerticalEvent(pTarget));
    }
};

TEST(SymbolEditingTest, APastedChordReplacesARestAndCarriesItsValuesAndHeads)
{
    CSymEdPasteFixture f;
    // The values set from here on are all unlike a new chord's, so that one the paste forgets to
    // copy cannot match by chance.
    f.pStem->SetStemHeight(-2100);
    f.pStem->SetParam(CDurationChunk::PARAM_DOTS, 2);
    f.pStem->SetParam(CDurationChunk::PARAM_LAYOUT_ORDER, 7);
    f.pStem->SetParam(CDurationChunk::PARAM_FERMATA, 1);
    f.pStem->SetParam(CDurationChunk::PARAM_FERMATA_LENGTH, 80);
    const TArticulations marks
        = SymEdArticulations({ { TArticulations::TENUTO, 1 }, { TArticulations::TREMOLO, 2 } });
    f.pStem->SetArticulations(marks);
    CNoteChunk* pMiddle = f.pStem->GetNotes()[1];
    pMiddle->SetParam(CNoteChunk::PARAM_ACCIDENTAL, CNoteChunk::ACC_FLAT);
    pMiddle->SetParam(CNoteChunk::PARAM_HEAD_SHAPE, 3);
    pMiddle->SetParam(CNoteChunk::PARAM_VELOCITY, 101);
    // Read now, because the paste removes the rest and leaves the pointer without an object.
    const DWORD restId = f.pTargetRest->GetObjectId();

    ASSERT_TRUE(
        f.Edit([&] { EXPECT_TRUE(f.pStem->PasteCopy(&f.transaction, f.pTarget, 1, f.map, nullptr)); }));
    auto* pCopy = dynamic_cast<CStemChunk*>(f.pTarget->GetVoice(1));
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(f.pTarget->FindChild(restId), nullptr);
    // The map entry is made under the id of the original, so later steps of a paste can find the
    // copy that belongs to it.
    EXPECT_EQ(f.map.FindPastedObject(f.pStem->GetObjectId()), pCopy);
    EXPECT_EQ(pCopy->GetDurationCode(), 5);
    EXPECT_EQ(pCopy->GetStemHeight(), -2100);
    EXPECT_EQ(pCopy->GetDots(), 2);
    EXPECT_EQ(pCopy->GetLayoutOrder(), 7);
    EXPECT_EQ(pCopy->GetFermata(), 1);
    EXPECT_EQ(pCopy->GetFermataLength(), 80);
    EXPECT_EQ(pCopy->GetArticulations(), marks);
    ASSERT_EQ(pCopy->GetNotes().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const CNoteChunk* pFrom = f.pStem->GetNotes()[i];
        const CNoteChunk* pTo = pCopy->GetNotes()[i];
        // Each copied head needs an id of its own: both chords live in the same score, and undo
        // finds chunks by id.
        EXPECT_NE(pTo->GetObjectId(), pFrom->GetObjectId());
        EXPECT_EQ(pTo->GetCode(), pFrom->GetCode());
        EXPECT_EQ(pTo->GetAccidentalFlags(), pFrom->GetAccidentalFlags());
        EXPECT_EQ(pTo->GetHeadShape(), pFrom->GetHeadShape());
        EXPECT_EQ(pTo->GetParam(CNoteChunk::PARAM_VELOCITY), pFrom->GetParam(CNoteChunk::PARAM_VELOCITY));
        EXPECT_EQ(f.map.FindPastedObject(pFrom->GetObjectId()), pTo);
    }
    // One undo step takes the copy away and brings the rest back.
    ASSERT_TRUE(f.stack.Undo());
    // The rest is looked up by its old id, since undo may have made a new object for it.
    EXPECT_NE(dynamic_cast<CRestChunk*>(f.pTarget->FindChild(restId)), nullptr);
    // The rest is back in voice 1, yet the count is 0: called with true, CountVoices leaves rests
    // out.
    EXPECT_EQ(f.pTarget->CountVoices(true), 0);
}

TEST(SymbolEditingTest, PastedHeadsKeepAnotherStaffOnlyWhereTheTargetHasOne)
{
    struct Case
    {
        const char* pszName;
        // The piano has staves 0 and 1. Staff 0 has none above it within the part, and staff 1 has
        // none below.
        int nStaff; // of the target event, piano
        int nCode;
        // Where the wanted staff does not exist, just the staff part of the code is replaced and
        // the step stays: 0x208002 becomes 0x88002.
        int nExpected;
    };
    const Case cases[] = {
        { "above, onto the lower staff", 1, 0x208002, 0x208002 },
        { "above, onto the top staff", 0, 0x208002, 0x88002 },
        { "below, onto the top staff", 0, 0x18002, 0x18002 },
        { "below, onto the lowest staff", 1, 0x18002, 0x88002 },
        { "own stays own", 1, 0x88002, 0x88002 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CSymEdChordFixture f;
        auto* pEvent = new CVerticalEventChunk(f.transaction.NewObjectId());
        pEvent->SetPositionDirect(9000);
        f.Measure(0, c.nStaff, 3)->AddChunk(pEvent);
        auto* pSource = new CStemChunk(f.transaction.NewObjectId(), 4, 0);
        // No voice was set on this stem, and the event already holds the fixture's chord; the new
        // one still has to find a place beside it.
        ASSERT_TRUE(pSource->AttachToVerticalEvent(f.pEvent));
        pSource->CreateNote(f.transaction.NewObjectId())->SetParam(CNoteChunk::PARAM_CODE, c.nCode);
        CPasteAssociationsMap map;
        ASSERT_TRUE(pSource->PasteCopy(nullptr, pEvent, 0, map, nullptr));
        auto* pCopy = dynamic_cast<CStemChunk*>(pEvent->GetVoice(0));
        ASSERT_NE(pCopy, nullptr);
        ASSERT_EQ(pCopy->GetNotes().size(), 1u);
        EXPECT_EQ(pCopy->GetNotes()[0]->GetCode(), c.nExpected);
        // Even without a transaction the copied head gets a real id, not 0.
        EXPECT_NE(pCopy->GetNotes()[0]->GetObjectId(), 0u);
    }
}

TEST(SymbolEditingTest, InsideABarAPastedHeadSoundsAsTheOriginalDid)
{
    struct Case
    {
        const char* pszName;
        bool bOptions;
        int nBarPaste;
        int nMeasureSettings;
        // The copy is always written as 0x88001, the F space. 66 keeps the sound of F sharp
        // although the target has no sharps; 65 is the F natural that the key of C major gives
        // that space.
        int nPitch; // of the copy of F#4 (D major) pasted into C major
    };
    const Case cases[] = {
        { "paste at a position", true, 0, 0, 66 },
        { "no options", false, 0, 0, 65 },
        { "bar paste", true, 1, 0, 65 },
        { "measure settings copied", true, 0, 1, 65 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CSymEdBench source(true);
        auto* pKey = new CKeySignatureChunk(source.m_nextId++);
        // Two sharps make D major, in which F is raised. The key has to be tied to the measure
        // before the note is added, so that the note reads as 66.
        pKey->Set(2, CKeySignatureChunk::KIND_SHARPS, false);
        pKey->AddMeasure(&source.measure);
        CStemChunk* pStem = source.AddStem(source.AddEvent(4000), 4, { 0x88001 });
        ASSERT_EQ(pStem->GetNotes()[0]->GetMidiPitch(), 66);
        // Stores the sharp that comes from the key on the note itself. The copy needs this
        // alteration to keep its sound in a measure where the key no longer supplies it.
        pStem->GetNotes()[0]->RecomputeStepAndAlteration();
        ASSERT_EQ(pStem->GetNotes()[0]->GetAlteration(), 1);

        CSymEdBench target(true);
        // Moves the target's ids away from those of the source, as both benches start counting at
        // 100 and both feed into the same paste.
        target.m_nextId = 500;
        CVerticalEventChunk* pEvent = target.AddEvent(2000);
        // A chord with no heads, so the pasted head is the only one and nothing else in the chord
        // affects its pitch.
        CStemChunk* pInto = target.AddStem(pEvent, 4, {}, 0);
        TPasteOptions options;
        options.bytes[TPasteOptions::BAR_PASTE] = BYTE(c.nBarPaste);
        options.bytes[TPasteOptions::COPY_MEASURE_SETTINGS] = BYTE(c.nMeasureSettings);
        CPasteAssociationsMap map;
        // A transaction that does not record: the copy is made directly.
        CStandaloneScoreDocument document;
        CEditTransaction direct(&document, nullptr, &document.GetObjectIdCounter());
        // Without options the head is read afresh in its new surroundings, the same as for a bar
        // paste or when the measure settings are copied too. Only a plain paste at a position
        // keeps the old sound.
        const CNoteChunk* pCopy
            = pStem->GetNotes()[0]->PasteOntoStem(&direct, pInto, map, c.bOptions ? &options : nullptr);
        ASSERT_NE(pCopy, nullptr);
        EXPECT_EQ(pCopy->GetCode(), 0x88001);
        ASSERT_NE(pCopy->GetMidiNote(), nullptr);
        EXPECT_EQ(pCopy->GetMidiNote()->GetKey(), c.nPitch);
    }
}

TEST(SymbolEditingTest, APastedRestKeepsItsPlaceDotsAndFermata)
{
    CSymEdPasteFixture f;
    auto* pRest = new CRestChunk(f.transaction.NewObjectId(), 3, 0);
    // Voice 2, beside the fixture's chord in voice 0. In the target event, voice 2 is free and
    // voice 1 is not.
    pRest->SetVoiceDirect(2);
    ASSERT_TRUE(pRest->AttachToVerticalEvent(f.pEvent));
    pRest->SetBasePitch(0x88006);
    pRest->SetParam(CDurationChunk::PARAM_DOTS, 1);
    pRest->SetParam(CDurationChunk::PARAM_LAYOUT_ORDER, 4);
    pRest->SetParam(CDurationChunk::PARAM_FERMATA, -1);
    pRest->SetParam(CDurationChunk::PARAM_FERMATA_LENGTH, 30);
    CRestChunk* pCopy = nullptr;
    // The rest's PasteCopy returns the copy itself, or null when refused, where the chord's
    // version returns true or false.
    ASSERT_TRUE(f.Edit([&] { pCopy = pRest->PasteCopy(&f.transaction, f.pTarget, 2, f.map); }));
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(f.pTarget->GetVoice(2), pCopy);
    EXPECT_EQ(f.map.FindPastedObject(pRest->GetObjectId()), pCopy);
    EXPECT_EQ(pCopy->GetDurationCode(), 3);
    EXPECT_EQ(pCopy->GetBasePitch(), 0x88006);
    EXPECT_EQ(pCopy->GetDots(), 1);
    EXPECT_EQ(pCopy->GetLayoutOrder(), 4);
    EXPECT_EQ(pCopy->GetFermata(), -1);
    EXPECT_EQ(pCopy->GetFermataLength(), 30);
    // A used slot refuses the copy.
    EXPECT_EQ(pRest->PasteCopy(nullptr, f.pTarget, 1, f.map), nullptr);
}

TEST(SymbolEditingTest, NothingIsPastedOntoATablatureStaff)
{
    CSymEdPasteFixture f;
    CMeasure* pVoiceMeasure = f.Measure(1, 0, 0);
    // The clef is changed in the first bar, while the event goes into the second. The tablature
    // has to carry over from bar to bar, and the assertion below makes sure it did before the
    // refusal is tested.
    for (CMeasureChunk* pChunk : pVoiceMeasure->GetChunks()) {
        if (auto* pClef = dynamic_cast<CClefChunk*>(pChunk))
            pClef->SetKind(CClefChunk::KIND_TABLATURE);
    }
    auto* pEvent = new CVerticalEventChunk(f.transaction.NewObjectId());
    pEvent->SetPositionDirect(5000);
    f.Measure(1, 0, 1)->AddChunk(pEvent);
    ASSERT_TRUE(pEvent->IsOnTablature());
    // Refused although voice 2 is free. The map must stay without an entry too, or later steps
    // would take the chord for pasted.
    EXPECT_FALSE(f.pStem->PasteCopy(nullptr, pEvent, 2, f.map, nullptr));
    EXPECT_FALSE(pEvent->HasVoices());
    EXPECT_EQ(f.map.FindPastedObject(f.pStem->GetObjectId()), nullptr);
}

TEST(SymbolEditingTest, TheAssociationMapKeepsFirstObjectsAndFindsMeasureRanges)
{
    CSymEdChordFixture f;
    CPasteAssociationsMap map;
    CNoteChunk* pFirst = f.pStem->GetNotes()[0];
    map.AddPastedObject(7, pFirst);
    map.AddPastedObject(7, f.pStem);
    map.AddPastedObject(8, f.Measure(0, 0, 0));
    // The second object under key 7 is ignored, and the measure given under key 8 is not kept as
    // an object, so that search finds nothing.
    EXPECT_EQ(map.FindPastedObject(7), pFirst);
    EXPECT_EQ(map.FindPastedObject(8), nullptr);
    CMeasure* pA = f.Measure(0, 0, 3);
    CMeasure* pB = f.Measure(0, 0, 4);
    map.AddPastedMeasure(40, 0, pA);
    map.AddPastedMeasure(40, 20480, pB);
    map.AddPastedMeasure(40, 20480, pA);
    // A search returns the entry with the greatest start that is not beyond the position: 20479
    // still belongs to the one starting at 0, and 20480 is the first position of pB. The second
    // entry for 20480 does not replace pB. A position before the first start, or an unknown id,
    // gives null.
    EXPECT_EQ(map.FindPastedMeasure(40, 20479), pA);
    EXPECT_EQ(map.FindPastedMeasure(40, 20480), pB);
    EXPECT_EQ(map.FindPastedMeasure(40, -1), nullptr);
    EXPECT_EQ(map.FindPastedMeasure(41, 0), nullptr);
    map.Clear();
    EXPECT_EQ(map.FindPastedObject(7), nullptr);
    EXPECT_EQ(map.FindPastedMeasure(40, 0), nullptr);
}

// --- Drawing ------------------------------------------------------------------------------------

class CSymEdPainter : public CScorePainter
{
public:
    // Stores the arguments of each call in the order they arrive, so that a test can compare the
    // drawing as plain numbers.
    void DrawStemAndFlags(
        int x, int nCode, int nLowest, int nHighest, int nHeight, int nGrace, int nStrokes) override
    {
        stems.push_back({ x, nCode, nLowest, nHighest, nHeight, nGrace, nStrokes });
    }
    void DrawArticulations(
        int x, int nTop, int nBottom, const TArticulations* pArticulations, int nFermata) override
    {
        // A null record is stored as 99, a value no test sets, so it cannot be mistaken for a
        // record whose first byte is 0.
        articulations.push_back({ x, nTop, nBottom, pArticulations ? pArticulations->Get(0) : 99, nFermata });
    }
    void DrawNoteHeads(int /*x*/, int /*nDurationCode*/, int nCode, int /*nSide*/, int /*nShape*/) override
    {
        heads.push_back(nCode);
    }
    void DrawAugmentationDots(int x, int nDots, int nCount, const int* pPositions) override
    {
        dots.push_back({ x, nDots });
        // The positions are copied, as the pointer comes from the caller and need not stay valid
        // after the call.
        dotPositions.assign(pPositions, pPositions + nCount);
    }
    // A fixed unit makes the place of the dots predictable: it is the 40 in the expected x + 30 +
    // 40.
    int GetDotUnit() const override { return 40; }

    std::vector<std::vector<int>> stems;
    std::vector<std::vector<int>> articulations;
    std::vector<int> heads;
    std::vector<std::vector<int>> dots;
    std::vector<int> dotPositions;
};

TEST(SymbolEditingTest, AChordDrawsItsStemMarksHeadsAndOneDotPerSpace)
{
    // The pool comes before the bench so that it outlives the chunks that keep drawn objects in
    // it.
    CDrawnObjectPool pool;
    CSymEdBench bench;
    CVerticalEventChunk* pEvent = bench.AddEvent(4000);
    // Two lines and the space between them; the middle head sits right of the upward stem.
    CStemChunk* pStem = bench.AddStem(pEvent, 4, { kSymEdE4, 0x88001, kSymEdG4 });
    pStem->SetParam(CDurationChunk::PARAM_DOTS, 1);
    pStem->SetParam(CDurationChunk::PARAM_FERMATA, -1);
    pStem->SetArticulations(SymEdArticulations({ { TArticulations::STACCATO, 1 } }));
    // E4, F4 and G4 are neighbours and cannot share one side of the stem. The test needs heads on
    // both sides, so it stops here if the layout places them otherwise.
    ASSERT_TRUE(pStem->HasHeadsLeft());
    ASSERT_TRUE(pStem->HasHeadsRight());
    std::vector<int> indices;
    pEvent->BuildDrawnObject(pool, 0, 200, indices, 0);
    ASSERT_NE(pStem->GetDrawObject(), nullptr);
    const int x = pStem->GetDrawObject()->GetRefX();
    const int nHalfHead = bench.measure.GetLineDistanceInForce() * 9 / 16;

    for (int nNotesSwitch : { 0, 1 }) {
        SCOPED_TRACE(nNotesSwitch);
        CSymEdPainter painter;
        pStem->Draw(painter, pStem->GetDrawObject(), 0, nNotesSwitch);
        EXPECT_EQ(painter.stems, std::vector<std::vector<int>>({ { x, 4, kSymEdE4, kSymEdG4, 1792, 0, 0 } }));
        // The marks are placed clear of the chord: 3 steps above the stem tip, which is 7 steps
        // (1792 / 256) above G4, and 3 steps below E4.
        EXPECT_EQ(painter.articulations,
            std::vector<std::vector<int>>({ { x - nHalfHead, kSymEdG4 + 7 + 3, kSymEdE4 - 3, 1, -1 } }));
        // With the switch at 0 the chord draws no heads, and with 1 it draws them itself from low
        // to high.
        EXPECT_EQ(painter.heads,
            nNotesSwitch ? std::vector<int>({ kSymEdE4, 0x88001, kSymEdG4 }) : std::vector<int>());
        EXPECT_EQ(painter.dots, std::vector<std::vector<int>>({ { x + 30 + 40, 1 } }));
        // Three heads give two dots. A head on a line puts its dot into the space above, so E4 and
        // F4 share 0x88001 and G4 gets 0x88003. The count of 1 in the call above is the number of
        // dots per head.
        EXPECT_EQ(painter.dotPositions, std::vector<int>({ 0x88001, 0x88003 }));
    }
    // Area objects draw nothing.
    CSymEdPainter painter;
    CDrawnObject area;
    area.SetFlags(0x200);
    pStem->Draw(painter, &area, 0, 1);
    EXPECT_TRUE(painter.stems.empty());
}

TEST(SymbolEditingTest, AChordsMarksGetHitAreasAboveAndBelowItsExtent)
{
    struct Case
    {
        const char* what;
        int nFermata;
        std::vector<std::pair<int, int>> marks;
        // An area exists when something on its side can be clicked: a mark, a fermata, or bowing
        // and sforzato, which always count as above. Tremolo strokes give none, in line with
        // DeleteAt, which leaves them alone for either area.
        bool bAbove;
        bool bBelow;
    };
    using A = TArticulations;
    const Case cases[] = {
        { "no marks", 0, {}, false, false },
        { "a staccato above", 0, { { A::STACCATO, -1 } }, true, false },
        { "a tenuto below", 0, { { A::TENUTO, 1 } }, false, true },
        { "a bowing above", 0, { { A::BOWING, -2 } }, true, false },
        { "a sforzato is above", 0, { { A::SFORZATO, 1 } }, true, false },
        { "a fermata above", -1, {}, true, false },
        { "a fermata below", 1, {}, false, true },
        { "tremolo strokes have no area", 0, { { A::TREMOLO, 2 } }, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDrawnObjectPool pool;
        CSymEdBench bench;
        CVerticalEventChunk* pEvent = bench.AddEvent(4000);
        CStemChunk* pStem = bench.AddStem(pEvent, 4, { kSymEdE4, kSymEdG4 });
        pStem->SetParam(CDurationChunk::PARAM_FERMATA, c.nFermata);
        pStem->SetArticulations(SymEdArticulations(c.marks));
        std::vector<int> indices;
        pEvent->BuildDrawnObject(pool, 0, 200, indices, 0);
        const CDrawnObject* pStemObject = pStem->GetDrawObject();
        ASSERT_NE(pStemObject, nullptr);
        const CDrawnObject* pAbove = nullptr;
        const CDrawnObject* pBelow = nullptr;
        // The stem's list of drawn objects holds the chord itself as well as its areas, so the
        // areas are picked out by their flags.
        for (int nIndex : pStem->GetDrawnObjectIndices()) {
            const CDrawnObject* pObject = pool.Get(nIndex);
            if (pObject && pObject->GetFlags() == 0x200)
                pAbove = pObject;
            if (pObject && pObject->GetFlags() == 0x400)
                pBelow = pObject;
        }
        EXPECT_EQ(pAbove != nullptr, c.bAbove);
        EXPECT_EQ(pBelow != nullptr, c.bBelow);
        if (pAbove) {
            // Records keep the smaller layout value as their top.
            EXPECT_EQ(pAbove->GetTop(), pStem->GetTop() + 512);
            // The area is 1024 high, four steps, and begins two steps beyond the chord's top. The
            // lower one has the same height but begins one step from the chord, from -256 down to
            // -1280.
            EXPECT_EQ(pAbove->GetBottom(), pStem->GetTop() + 1536);
            EXPECT_EQ(pAbove->GetLeft(), pStemObject->GetLeft());
            EXPECT_EQ(pAbove->GetRight(), pStemObject->GetRight());
        }
        if (pBelow) {
            EXPECT_EQ(pBelow->GetTop(), pStem->GetBottom() - 1280);
            EXPECT_EQ(pBelow->GetBottom(), pStem->GetBottom() - 256);
        }
    }
}

// Records the lines joining a chord drawn on another staff to its voice's neighbours.
class CSymEdLinePainter : public CScorePainter
{
public:
    // Leaves out the dash and highlight arguments, which this test does not look at.
    void DrawNoteLine(
        int x0, int nY0, int x1, int nY1, bool /*bDashed*/, int nVoice, int /*nHighlight*/) override
    {
        lines.push_back({ x0, nY0, x1, nY1, nVoice });
    }
    std::vector<std::vector<int>> lines;
};

TEST(SymbolEditingTest, AChordOnAnotherStaffIsNotJoinedToANeighbourThereToo)
{
    CDrawnObjectPool pool;
    CSymEdBench bench;
    CVerticalEventChunk* pEvents[3] = { bench.AddEvent(2000), bench.AddEvent(8000), bench.AddEvent(14000) };
    // This chord and the middle one are both written on the staff above, so no line is needed
    // between them. The rest that follows sits on its own staff, which makes it the one neighbour
    // to be joined.
    CStemChunk* pPrevious = bench.AddStem(pEvents[0], 4, { 0x208004 }, 0);
    CStemChunk* pMiddle = bench.AddStem(pEvents[1], 4, { 0x208002 }, 0);
    auto* pNext = new CRestChunk(900, 4, 0);
    pNext->SetVoiceDirect(0);
    ASSERT_TRUE(pNext->AttachToVerticalEvent(pEvents[2]));
    std::vector<int> indices;
    // All three events are laid out before the middle chord is drawn, because its line ends at the
    // drawn object of its neighbour.
    for (CVerticalEventChunk* pEvent : pEvents)
        pEvent->BuildDrawnObject(pool, 0, 200, indices, 0);
    CDrawnObject* pOwn = pMiddle->GetDrawObject();
    const CDrawnObject* pAfter = pNext->GetDrawObject();
    ASSERT_TRUE(pOwn && pPrevious->GetDrawObject() && pAfter);

    // Only the rest on its own staff is joined; larger layout values lie higher.
    CSymEdLinePainter painter;
    pMiddle->Draw(painter, pOwn, 0, 0);
    // The line runs from the right edge of the chord to the left edge of the rest. It starts 512,
    // or two steps, below the chord and ends two steps above the rest; as the smaller value is the
    // record's top, "below the chord" is its top minus 512.
    EXPECT_EQ(painter.lines,
        std::vector<std::vector<int>>(
            { { pOwn->GetRight(), pOwn->GetTop() - 512, pAfter->GetLeft(), pAfter->GetBottom() + 512, 0 } }));
}

// Records the ledger-line requests of chords.
class CSymEdLedgerPainter : public CScorePainter
{
public:
    // Keeps the lowest and highest head on each side of the stem and leaves out x, which depends
    // on the layout.
    void DrawLedgerLines(int /*x*/, int nLeftMin, int nLeftMax, int nRightMin, int nRightMax, int nHeadKind,
        int nBottomLine, int nTopLine) override
    {
        calls.push_back({ nLeftMin, nLeftMax, nRightMin, nRightMax, nHeadKind, nBottomLine, nTopLine });
    }
    std::vector<std::vector<int>> calls;
};

TEST(SymbolEditingTest, LedgerLinesAskForTheHeadKindOfTheChord)
{
    struct Case
    {
        const char* what;
        int nCode;
        int nGraceKind;
        // The kind does not tell quarters from halves: both give 0. A whole note gives 2, and a
        // grace chord gives 1.
        int nHeadKind;
    };
    for (const Case& c : { Case { "a quarter", 4, 0, 0 }, Case { "a half", 3, 0, 0 },
             Case { "a whole", 2, 0, 2 }, Case { "a grace eighth", 5, 1, 1 } }) {
        SCOPED_TRACE(c.what);
        CDrawnObjectPool pool;
        CSymEdBench bench;
        CVerticalEventChunk* pEvent = bench.AddEvent(4000);
        pEvent->SetGraceKind(c.nGraceKind);
        // Below the staff, the stem pointing up: both heads left of it.
        CStemChunk* pStem = bench.AddStem(pEvent, c.nCode, { 0x87FFB, 0x87FFD });
        pStem->SetStemHeight(1792);
        std::vector<int> indices;
        pEvent->BuildDrawnObject(pool, 0, 200, indices, 0);
        CSymEdLedgerPainter painter;
        pStem->DrawLedgerLines(painter, 0);
        // The side is asked of the chord rather than fixed, so the expected values follow the
        // direction it really has.
        const bool bDown = pStem->IsStemDown();
        const std::vector<int> heads = { 0x7FFB, 0x7FFD };
        // A side without heads is given as an empty range, with a minimum above its maximum, so no
        // ledger line can fall into it.
        const std::vector<int> none = { 0x7FFFFFFF, 0 };
        const std::vector<int>& left = bDown ? none : heads;
        const std::vector<int>& right = bDown ? heads : none;
        EXPECT_EQ(painter.calls,
            std::vector<std::vector<int>>(
                { { left[0], left[1], right[0], right[1], c.nHeadKind, 0x8000, 0x8008 } }));
        // A chord without notes asks for nothing.
        CStemChunk* pEmpty = bench.AddStem(bench.AddEvent(9000), c.nCode, {});
        CSymEdLedgerPainter empty;
        pEmpty->DrawLedgerLines(empty, 0);
        EXPECT_TRUE(empty.calls.empty());
    }
}

// Records how note heads and their accidentals are drawn.
class CSymEdHeadPainter : public CScorePainter
{
public:
    void DrawNoteHeads(int x, int nDurationCode, int nCode, int nSide, int nShape) override
    {
        // The first number tells which function was called: 0 for a normal head, 1 for a small
        // one, 2 for a normal accidental and 3 for a small one. One list can then check the calls
        // together with their order.
        calls.push_back({ 0, x, nDurationCode, nCode, nSide, nShape });
    }
    void DrawSmallNote(int x, int nCode, int nSide) override { calls.push_back({ 1, x, nCode, nSide }); }
    void DrawNoteAccidental(int x, int nCode, int nFlags) override
    {
        calls.push_back({ 2, x, nCode, nFlags });
    }
    void DrawSmallNoteAccidental(int x, int nCode, int nFlags) override
    {
        calls.push_back({ 3, x, nCode, nFlags });
    }
    std::vector<std::vector<int>> calls;
};

TEST(SymbolEditingTest, AHeadAndItsAccidentalAreaSitBesideTheStemAndGraceHeadsDrawSmall)
{
    for (int nGraceKind : { 0, 1 }) {
        SCOPED_TRACE(nGraceKind);
        CDrawnObjectPool pool;
        CSymEdBench bench;
        CVerticalEventChunk* pEvent = bench.AddEvent(4000);
        pEvent->SetGraceKind(nGraceKind);
        CStemChunk* pStem = bench.AddStem(pEvent, 4, { kSymEdE4 });
        pStem->SetStemHeight(1792);
        CNoteChunk* pNote = pStem->GetFirstNote();
        pNote->SetParam(CNoteChunk::PARAM_HEAD_SHAPE, 2);
        pNote->SetParam(CNoteChunk::PARAM_ACCIDENTAL, CNoteChunk::ACC_SHARP);
        std::vector<int> indices;
        // Laid out at the spacing the measure draws with, as its staff gives it.
        pEvent->BuildDrawnObject(pool, 0, bench.measure.GetLineDistanceInForce(), indices, 0);
        const int w = pStem->GetHeadWidth();
        const int nStemX = pStem->GetDrawObject()->GetRefX();
        CDrawnObject* pHead = nullptr;
        CDrawnObject* pArea = nullptr;
        // The note has two drawn objects here: the area of the accidental carries the flag 0x100,
        // and the other is the head. Both are needed below, so the test stops if one was not made.
        for (int nIndex : pNote->GetDrawnObjectIndices()) {
            CDrawnObject* pObject = pool.Get(nIndex);
            if (pObject->GetFlags() == 0x100)
                pArea = pObject;
            else
                pHead = pObject;
        }
        ASSERT_TRUE(pHead && pArea);
        // A head left of an upward stem ends at the stem; a step is 256 each way.
        EXPECT_EQ(pHead->GetLeft(), nStemX - w);
        EXPECT_EQ(pHead->GetRight(), nStemX);
        EXPECT_EQ(pHead->GetTop(), 256 * kSymEdE4 - 256);
        EXPECT_EQ(pHead->GetBottom(), 256 * kSymEdE4 + 256);
        // The accidental area ends at the accidental's column, three steps each way.
        const int ax = pArea->GetRight();
        // The column counts quarters of a head width from the event's reference point.
        EXPECT_EQ(ax, pEvent->GetDrawObject()->GetRefX() + w * pNote->GetAccidentalColumn() / 4);
        EXPECT_EQ(pArea->GetLeft(), ax - w);
        EXPECT_EQ(pArea->GetTop(), 256 * kSymEdE4 - 768);
        EXPECT_EQ(pArea->GetBottom(), 256 * kSymEdE4 + 768);

        CSymEdHeadPainter painter;
        pNote->Draw(painter, pHead, 0, 0);
        // The head is drawn with the x of the stem and the side 1, not with its own left edge. The
        // grace form has neither a duration code nor a head shape, so the shape 2 set above
        // appears only in the normal call. In both forms the accidental follows the head.
        const std::vector<std::vector<int>> expected = nGraceKind
            ? std::vector<std::vector<int>> { { 1, nStemX, kSymEdE4, 1 },
                  { 3, ax, kSymEdE4, CNoteChunk::ACC_SHARP } }
            : std::vector<std::vector<int>> { { 0, nStemX, 4, kSymEdE4, 1, 2 },
                  { 2, ax, kSymEdE4, CNoteChunk::ACC_SHARP } };
        EXPECT_EQ(painter.calls, expected);
        // The accidental was already drawn together with the head. Its area serves for clicking,
        // and drawing it as well would put the accidental on the page twice.
        CSymEdHeadPainter areaPainter;
        pNote->Draw(areaPainter, pArea, 0, 0);
        EXPECT_TRUE(areaPainter.calls.empty()) << "the accidental area draws nothing";
    }
}

TEST(SymbolEditingTest, HandlesSitAtTheStemTipTheHeadsAndTheRest)
{
    CDrawnObjectPool pool;
    CSymEdBench bench;
    CVerticalEventChunk* pEvent = bench.AddEvent(4000);
    CStemChunk* pStem = bench.AddStem(pEvent, 4, { kSymEdE4, kSymEdB4 }, 0);
    CStemChunk* pWhole = bench.AddStem(pEvent, 2, { kSymEdG4 }, 1);
    auto* pRest = new CRestChunk(900, 4, 0);
    pRest->SetVoiceDirect(2);
    ASSERT_TRUE(pRest->AttachToVerticalEvent(pEvent));
    pRest->SetBasePitch(0x88006);

    // GetHandles adds to the list it is given, which is why the list is cleared between the chunks
    // below. Before the layout the chord has no drawn object to take a position from.
    std::vector<TDragHandle> handles;
    pStem->GetHandles(handles);
    EXPECT_TRUE(handles.empty()) << "nothing before the layout";
    std::vector<int> indices;
    pEvent->BuildDrawnObject(pool, 0, 200, indices, 0);

    pStem->GetHandles(handles);
    // The tip lies at the stem's x and one stem length, 1792, above the highest head.
    const TDragHandle tip { CStemChunk::HANDLE_STEM_TIP, pStem->GetDrawObject()->GetRefX(),
        256 * kSymEdB4 + 1792 };
    EXPECT_EQ(handles, std::vector<TDragHandle>({ tip }));
    handles.clear();
    pWhole->GetHandles(handles);
    EXPECT_TRUE(handles.empty()) << "a whole note has no stem to drag";

    // The handle of a head sits at the middle of its drawn width and at the exact step of its
    // code, the same y that OnDrag turns back into a code.
    const CNoteChunk* pHigh = pStem->GetNotes()[1];
    const CDrawnObject* pHead = pHigh->GetDrawObject();
    ASSERT_NE(pHead, nullptr);
    pHigh->GetHandles(handles);
    EXPECT_EQ(handles,
        std::vector<TDragHandle>(
            { { CNoteChunk::HANDLE_HEAD, (pHead->GetLeft() + pHead->GetRight()) / 2, 256 * kSymEdB4 } }));
    handles.clear();
    pRest->GetHandles(handles);
    const CDrawnObject* pRestObject = pRest->GetDrawObject();
    ASSERT_NE(pRestObject, nullptr);
    // The rest has its handle at its base pitch, as OnDrag sets it, halfway across its drawn
    // width.
    EXPECT_EQ(handles,
        std::vector<TDragHandle>({ { CRestChunk::HANDLE_BASE,
            (pRestObject->GetLeft() + pRestObject->GetRight()) / 2, 256 * 0x88006 } }));
}

TEST(SymbolEditingTest, AHeadMovedToAnotherChordIsTheSameNoteAfterUndo)
{
    CSymEdPasteFixture f;
    auto* pOther = new CStemChunk(f.transaction.NewObjectId(), 4, 0);
    pOther->SetVoiceDirect(0);
    ASSERT_TRUE(pOther->AttachToVerticalEvent(f.pTarget));
    CNoteChunk* pNote = f.pStem->GetNotes()[0];
    const DWORD id = pNote->GetObjectId();
    // Moving a head to the chord it is already in is refused, and done outside the group so that
    // it cannot count towards the undo step tested next.
    EXPECT_FALSE(pNote->MoveToStem(&f.transaction, f.pStem));
    ASSERT_TRUE(f.Edit([&] { EXPECT_TRUE(pNote->MoveToStem(&f.transaction, pOther)); }));
    EXPECT_EQ(pNote->GetStem(), pOther);
    EXPECT_EQ(f.pStem->GetNotes().size(), 2u);
    ASSERT_TRUE(f.stack.Undo());
    // Undo moves the very same object back, so the old pointer stays good. This differs from a
    // deleted chord, which has to be looked up again by its id.
    EXPECT_EQ(f.pStem->FindNote(id), pNote);
    EXPECT_TRUE(pOther->GetNotes().empty());
    // Without recording the note moves at once.
    EXPECT_TRUE(pNote->MoveToStem(nullptr, pOther));
    EXPECT_EQ(pOther->GetFirstNote(), pNote);
}

TEST(SymbolEditingTest, AnEventFindsTheNearestChunksOfAVoiceOnEitherSide)
{
    CSymEdBench bench;
    CVerticalEventChunk* pFirst = bench.AddEvent(4000);
    // The voice 1 chords stand in the first and last events and voice 0 only in the middle one, so
    // a search from the middle has to go past an event that lacks the voice.
    CStemChunk* pEarlier = bench.AddStem(pFirst, 4, { kSymEdG4 }, 1);
    CVerticalEventChunk* pMiddle = bench.AddEvent(8000);
    CStemChunk* pOwn = bench.AddStem(pMiddle, 4, { kSymEdG4 }, 0);
    CVerticalEventChunk* pLast = bench.AddEvent(12000);
    CStemChunk* pLater = bench.AddStem(pLast, 4, { kSymEdB4 }, 1);
    const struct
    {
        const char* what;
        const CVerticalEventChunk* pEvent;
        int nVoice;
        const CDurationChunk* pPrevious;
        const CDurationChunk* pNext;
    } cases[] = {
        { "past an event without the voice", pMiddle, 1, pEarlier, pLater },
        { "the voice only here", pMiddle, 0, nullptr, nullptr },
        { "first of the voice", pFirst, 1, nullptr, pLater },
        { "last of the voice", pLast, 1, pEarlier, nullptr },
        { "no voice", pMiddle, -1, nullptr, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both results start from a chord that no case expects, so where null is expected the call
        // has to write it.
        CDurationChunk* pPrevious = pOwn;
        CDurationChunk* pNext = pOwn;
        c.pEvent->FindVoiceNeighbours(c.nVoice, &pPrevious, &pNext);
        EXPECT_EQ(pPrevious, c.pPrevious);
        EXPECT_EQ(pNext, c.pNext);
        pNext = pOwn;
        // A null pointer for the side that is not wanted is allowed and must not change what the
        // other side finds.
        c.pEvent->FindVoiceNeighbours(c.nVoice, nullptr, &pNext);
        EXPECT_EQ(pNext, c.pNext) << "one side asked for";
    }
    // The chunks' own functions have to agree with the event's search, and in both directions.
    EXPECT_EQ(pEarlier->GetNextInVoice(), pLater);
    EXPECT_EQ(pLater->GetPreviousInVoice(), pEarlier);
}

TEST(SymbolEditingTest, ATwoChordTremoloToolNeedsAMatchingNextChordInTheVoice)
{
    struct Case
    {
        const char* pszName;
        int nCode;
        int nDots;
        int nNextCode;
        int nNextDots;
        bool bNextIsRest;
        bool bGrace;
        // True needs all of it at once: the next chunk of the voice is a chord, not a rest, with
        // the same duration code and the same dots, and the chords are not grace chords.
        bool bPartner;
    };
    const Case cases[] = {
        { "equal halves", 3, 0, 3, 0, false, false, true },
        { "equal dotted eighths, unbeamed", 5, 1, 5, 1, false, false, true },
        { "other code", 3, 0, 4, 0, false, false, false },
        { "other dots", 4, 1, 4, 0, false, false, false },
        { "a rest follows", 4, 0, 4, 0, true, false, false },
        { "grace chords", 4, 0, 4, 0, false, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CSymEdBench bench;
        CVerticalEventChunk* pFirstEvent = bench.AddEvent(4000);
        pFirstEvent->SetGraceKind(c.bGrace ? 1 : 0);
        CStemChunk* pStem = bench.AddStem(pFirstEvent, c.nCode, { kSymEdG4 }, 1);
        pStem->SetParam(CDurationChunk::PARAM_DOTS, c.nDots);
        // An event in between without voice 1 is passed over.
        bench.AddStem(bench.AddEvent(8000), c.nCode, { kSymEdG4 }, 0);
        CVerticalEventChunk* pNextEvent = bench.AddEvent(12000);
        CDurationChunk* pNext = nullptr;
        if (c.bNextIsRest) {
            pNext = new CRestChunk(900, c.nNextCode, c.nNextDots);
            pNext->SetVoiceDirect(1);
            EXPECT_TRUE(pNext->AttachToVerticalEvent(pNextEvent));
        } else {
            pNext = bench.AddStem(pNextEvent, c.nNextCode, { kSymEdB4 }, 1);
            pNext->SetParam(CDurationChunk::PARAM_DOTS, c.nNextDots);
        }
        // The neighbour is found in every case, the rest included. The refusals therefore come
        // from comparing the two, not from a failed search.
        EXPECT_EQ(pStem->GetNextInVoice(), pNext);
        EXPECT_EQ(pStem->GetTremoloPartner(), c.bPartner ? pNext : nullptr);
        // The tool is accepted exactly when there is a partner, so the palette and the edit cannot
        // disagree.
        EXPECT_EQ(pStem->AcceptsTool(0x10, 16565, 0), c.bPartner);
        // The last chord of the voice has no partner.
        auto* pLast = dynamic_cast<CStemChunk*>(pNext);
        // Holds without a check when the next chunk is a rest, since the cast then gives null.
        EXPECT_TRUE(!pLast || !pLast->GetTremoloPartner());
    }
}

} // namespace
} // namespace qm
