/*
 * Checks that edits made to a score through a transaction can be undone and redone without loss,
 * mostly by comparing the bytes the score saves to. CEditFixture builds the score by direct writes
 * that leave no history, then Edit runs one change as a single group on the undo stack. A large
 * table sends its operations and editing hooks through the same cycle of save, edit, save, reopen,
 * undo, redo and undo. The tests after it pin down single rules, such as merging, refused
 * insertions and targets that have gone. Objects can be recreated by undo, so code that needs one
 * afterwards finds it again by id.
 */
#include "editing/durationchunkoperations.h"
#include "editing/measurechunkoperations.h"
#include "editing/noteoperations.h"
#include "editing/pasteassociationsmap.h"
#include "editing/spanneroperations.h"
#include "editing/structureoperations.h"
#include "editing/symboloperations.h"
#include "editing/tests/editingfixtures.h"
#include "editing/verticaleventoperations.h"
#include "layout/draginfo.h"
#include "layout/tabfretassignment.h"
#include "layout/zavstaff.h"
#include "midi/model/midinotegroup.h"
#include "score/model/tests/reopenedscore.h"
#include "score/model/tests/spannertestdoubles.h"
#include "score/model/unifyoptions.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/accelerandochunk.h"
#include "score/symbols/arpeggiochunk.h"
#include "score/symbols/barlinechunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/clefchunk.h"
#include "score/symbols/dynamicsspanners.h"
#include "score/symbols/dynasymbolchunk.h"
#include "score/symbols/expressionchunk.h"
#include "score/symbols/guitarchordchunk.h"
#include "score/symbols/jumpchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/longpedalchunk.h"
#include "score/symbols/longtremolochunk.h"
#include "score/symbols/midieventchunks.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/ossiachunk.h"
#include "score/symbols/restchunk.h"
#include "score/symbols/slurchunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tabulaturestemchunk.h"
#include "score/symbols/tempomarkchunk.h"
#include "score/symbols/temporubatochunk.h"
#include "score/symbols/temposymbolchunk.h"
#include "score/symbols/tests/spannertestsupport.h"
#include "score/symbols/textchunk.h"
#include "score/symbols/timesignaturechunk.h"
#include "score/symbols/trillchunk.h"
#include "score/symbols/tupletchunkdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace qm::test {
namespace {

// Tag of the simple symbol that the fixture puts in the piano's fourth bar and that the simple
// chunk cases insert and delete. It is registered by a member of CEditFixture, so chunks with it
// belong in tests that keep such a fixture alive.
const DWORD kEditingBreathTag = MakeZAVTag("brth");

// The fixture with a plain third part of two staves and three bars, a plain chunk at 100 in the
// voice part's second bar, and two vertical events in the piano's fifth bar of the lower staff:
// the first with a chord of three notes in voice 0 and a rest in voice 1 (each with values a new
// one does not have), the second with a one-note stem in voice 0.
struct CEditFixture : CEditContext
{
    // A member is constructed before the constructor's body runs, and the body already inserts a
    // chunk with this tag. The override then lasts as long as the fixture, which covers the
    // reopening of saved bytes in the table test.
    CScoreObjectRegistry::CScopedOverride breath { kEditingBreathTag, &CPlainSymbol::Make,
        SCORE_ROLE_SIMPLE_SYMBOL | SCORE_ROLE_RECORD };
    CTestSpannerKind spannerKind;
    // Stays null until AddSpanner or a row's own preparation sets it, so a row that uses it needs
    // one of the two as its prepare step. After an edit that deletes or recreates the spanner, the
    // pointer must not be followed any more.
    CTestSpannerData* pSpanner = nullptr;
    CPlainMeasureChunk* pChunk = nullptr;
    CSimpleMeasureChunk* pSymbol = nullptr;
    CVerticalEventChunk* pEvent = nullptr;
    CStemChunk* pStem = nullptr;
    CRestChunk* pRest = nullptr;
    CVerticalEventChunk* pOtherEvent = nullptr;
    CStemChunk* pOtherStem = nullptr;
    // Null until AddTabChord runs. The tablature rows read voice 0 of this event, so each of them
    // prepares with that helper.
    CVerticalEventChunk* pTabEvent = nullptr;

    // Adds an event directly, with no undo step. The position is set before the measure receives
    // the chunk, so it enters at its final place, and the measure holds it from then on. The event
    // has no voices yet; callers give it a stem.
    CVerticalEventChunk* AddEvent(CMeasure* pMeasure, int nPosition)
    {
        auto* pNew = new CVerticalEventChunk(transaction.NewObjectId());
        pNew->SetPositionDirect(nPosition);
        pMeasure->AddChunk(pNew);
        return pNew;
    }
    // Builds a stem with one note for each entry of codes and puts it in the event's slot nVoice.
    // As the tests below use it, duration code 5 is an eighth and 4 a quarter. Nothing is
    // recorded, and the measure's context is not refreshed here, so callers run ApplyContext once
    // all stems are in.
    CStemChunk* AddStem(CVerticalEventChunk* pTo, int nCode, int nVoice, const std::vector<int>& codes)
    {
        auto* pNew = new CStemChunk(transaction.NewObjectId(), nCode, 0);
        pNew->SetVoiceDirect(nVoice);
        // The voice has to be set before this call, because attaching places the stem by it. A
        // slot that is already taken would make the expectation fail, so each voice of an event is
        // used once.
        EXPECT_TRUE(pNew->AttachToVerticalEvent(pTo));
        for (int nNoteCode : codes)
            pNew->CreateNote(transaction.NewObjectId())->SetParam(CNoteChunk::PARAM_CODE, nNoteCode);
        return pNew;
    }
    // Fills the lower staff's fifth bar with the chunks that most stem and note rows work on. The
    // many odd values are the point: a deletion that forgot to record one of them would bring back
    // a default on undo, and the saved bytes would differ.
    void AddVoices()
    {
        // The indices are part, staff and bar column, each counted from 0, so (0, 1, 4) is the
        // piano, its lower staff and its fifth bar.
        CMeasure* pMeasure = Measure(0, 1, 4);
        pEvent = AddEvent(pMeasure, 3000);
        pStem = AddStem(pEvent, 5, 0, { 0x88001, 0x88002, 0x88006 });
        pStem->SetParam(CDurationChunk::PARAM_DOTS, 1);
        pStem->SetParam(CDurationChunk::PARAM_FERMATA, -1);
        pStem->SetParam(CDurationChunk::PARAM_FERMATA_LENGTH, 70);
        pStem->SetStemHeight(-2000);
        TArticulations articulations;
        articulations.Set(TArticulations::STACCATO, -1);
        articulations.Set(TArticulations::ACCENT, 1);
        pStem->SetArticulations(articulations);
        CNoteChunk* pNote = pStem->GetNotes()[1];
        pNote->SetParam(CNoteChunk::PARAM_ACCIDENTAL, CNoteChunk::ACC_SHARP);
        pNote->SetParam(CNoteChunk::PARAM_VELOCITY, 100);
        pNote->SetParam(CNoteChunk::PARAM_HEAD_SHAPE, 2);
        // The rest shares the event with the stem but sits in voice 1. That gives rows an event
        // with two voices, which splitting, aligning, swapping layers and clearing a voice all
        // need.
        pRest = new CRestChunk(transaction.NewObjectId(), 4, 2);
        pRest->SetVoiceDirect(1);
        EXPECT_TRUE(pRest->AttachToVerticalEvent(pEvent));
        // The layout order of 7 differs from the stem's, so the row that swaps voice layers can
        // tell that the stem received it.
        pRest->SetParam(CDurationChunk::PARAM_LAYOUT_ORDER, 7);
        pRest->SetParam(CDurationChunk::PARAM_FERMATA, 1);
        pRest->SetParam(CDurationChunk::PARAM_FERMATA_LENGTH, 40);
        pRest->SetBasePitch(0x88006);
        pRest->SetPermanentVoice(1);
        pRest->SetHidden(true);
        CLyric lyric;
        lyric.Set(0, '-', "La");
        pEvent->SetLyric(lyric, 0);
        pOtherEvent = AddEvent(pMeasure, 9000);
        pOtherStem = AddStem(pOtherEvent, 4, 0, { 0x88004 });
        // Comes last because it works on the whole measure: both events, their stems, the rest and
        // the notes have to be in place first.
        pMeasure->ApplyContext();
    }
    // The steps a stem's deletion records, as its delete hook does.
    void DeleteStemRecorded(CStemChunk* pDeleted)
    {
        // Values are reset first, then the notes go, and the stem itself goes last. Taken back in
        // reverse order, the stem exists again before its notes are put back and its values are
        // set, so the order must stay.
        Run<COpStemArticulationChg>(pDeleted, TArticulations());
        // Sets the height the stem already has. Doing the step changes nothing; its use is on
        // undo, when it gives the recreated stem its old height of -2000 again.
        Run<COpStemHeight>(pDeleted, pDeleted->GetStemHeight());
        pDeleted->ChangeDots(&transaction, 0, false);
        pDeleted->ChangeLayoutValue(&transaction, 0);
        pDeleted->ChangeFermata(&transaction, 0);
        pDeleted->RecordParamChange(&transaction, CDurationChunk::PARAM_FERMATA_LENGTH, 50);
        // Copied by value, because deleting a note takes it out of the stem's own list while the
        // loop is still running.
        const std::vector<CNoteChunk*> notes = pDeleted->GetNotes();
        for (CNoteChunk* pNote : notes)
            EXPECT_TRUE(pNote->Delete(&transaction));
        Run<COpStemDel>(pDeleted);
    }

    // Prepares everything directly, so the undo stack is still empty when a test begins. The plain
    // part is appended first, which makes it part 2 behind the piano (0) and the voice part (1).
    CEditFixture()
    {
        // Time signatures come back through their own operations; this part has none.
        CPart* pPlain = AddFixturePart(Score(), 2, 3);
        for (CSystem* pSystem : pPlain->GetSystemManager()->GetSystems())
            pSystem->SetTimeSignature(nullptr);
        // Part 1 has one staff, so the staff index is 0. This chunk at position 100 is the target
        // of the move, hide and delete rows, and several tests expect exactly 100 back after undo.
        pChunk = AddChunk(Measure(1, 0, 1), 100);
        const DWORD symbolId = transaction.NewObjectId();
        // The insertion is given the id and the chunk is then fetched by that id, since a pointer
        // of the concrete type is wanted for the rows. The last argument, 900, is the position.
        Measure(0, 1, 3)->InsertSimpleChunkDirect(kEditingBreathTag, 1, symbolId, 900);
        pSymbol = dynamic_cast<CSimpleMeasureChunk*>(Measure(0, 1, 3)->FindChunk(symbolId));
        AddVoices();
    }
    // A spanner on the piano's lower staff from bar 5 to bar 6 with values a new one does not have,
    // binding the first stem.
    void AddSpanner()
    {
        CStaff* pStaff = Manager(0).GetStaff(1);
        // The start at 1000 lies before the bar's first event at 3000. The re-anchoring row
        // depends on this gap, so the position is not free to change.
        pSpanner = AddTestSpanner(pStaff, transaction, Measure(0, 1, 4), 1000, Measure(0, 1, 5), 20000);
        ASSERT_NE(pSpanner, nullptr);
        // These fields are written straight into the test double, past its recorded setters, so
        // they belong to the state saved as the starting point. A recreated spanner shows up in
        // the comparison if any of them is lost.
        pSpanner->m_nBasePitch = 0x8800400;
        pSpanner->m_nProperty0 = 3;
        pSpanner->m_nVoice = 1;
        pSpanner->m_strName = "espr.";
        // The binding ties the spanner to a stem of the same bar, so rows that delete the staff,
        // the bar column or the part have to restore the link as well as both objects.
        ASSERT_TRUE(pSpanner->AssociateDirect(pStem));
    }
    // A beam over the two stems of the piano's lower staff with heights a new one does not have.
    void AddBeam()
    {
        // A null transaction makes the change directly with no undo step. Preparation code
        // throughout relies on this, because Edit counts the steps and the file saved before the
        // edit must already contain the beam.
        CBeamChunkData* pBeam = CBeamChunkData::Create(nullptr, Manager(0).GetStaff(1));
        ASSERT_NE(pBeam, nullptr);
        pBeam->AddStem(pStem);
        pBeam->AddStem(pOtherStem);
        // True addresses the start of the beam and false its end. The row on beam pitches later
        // reads the end as a mix of this second value and a new start, so both numbers matter
        // there.
        pBeam->SetPitchDirect(true, 0x08801300);
        pBeam->SetPitchDirect(false, 0x08800F00);
    }
    // A chord of tablature notes (each on the lowest string, at its pitch) in the third bar of the
    // voice part, whose staff has six lines there.
    void AddTabChord(const std::vector<int>& pitches)
    {
        CMeasure* pMeasure = Measure(1, 0, 2);
        // The line count is set before any tablature note is made, because the number of strings
        // follows from it. The six lines also matter to the row that enters seven notes.
        pMeasure->SetLineCount(6);
        pTabEvent = AddEvent(pMeasure, 8000);
        auto* pTabStem = new CTabulatureStemChunk(transaction.NewObjectId(), 4, 0);
        pTabStem->SetVoiceDirect(0);
        ASSERT_TRUE(pTabStem->AttachToVerticalEvent(pTabEvent));
        // The fret is the pitch less 52, counted on the lowest string: pitches 64, 55 and 59
        // become frets 12, 3 and 7, and 52 is the open string. Lower pitches would give a negative
        // fret, so keep the entries at 52 or above.
        for (int nPitch : pitches)
            pTabStem->CreateNote(transaction.NewObjectId())
                ->SetParam(CTabulatureNoteChunk::PARAM_FRET, nPitch - 52);
    }
    // A dynamics marking, an expression, a tempo word and a metronome mark, each with values a new
    // one does not have, late in the measure.
    void AddMeasureSymbols(CMeasure* pMeasure)
    {
        // The loop adds 100 before each insertion, so the three symbols land at 20100, 20200 and
        // 20300, ahead of the metronome mark at 21000. Positions this late let an offset of 30000
        // carry all four over the barline in the paste row.
        int nPosition = 20000;
        for (DWORD tag : { CDynaSymbolChunk::TAG, CExpressionChunk::TAG, CTempoSymbolChunk::TAG })
            ASSERT_TRUE(
                pMeasure->InsertSimpleChunkDirect(tag, 3, transaction.NewObjectId(), nPosition += 100));
        CTempoMarkChunk* pMark = CTempoMarkChunk::Insert(nullptr, pMeasure, 21000, transaction.NewObjectId());
        ASSERT_NE(pMark, nullptr);
        pMark->SetValues(3, 1, 50, false);
        // Reaches every chunk of the measure and uses the cast result unchecked, so the helper
        // needs a measure that holds nothing but symbols of this base type. The loop's names hide
        // the fixture's own pChunk and pSymbol.
        for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            auto* pSymbol = dynamic_cast<CMeasureSimplePosChunk*>(pChunk);
            pSymbol->SetPitchDirect(0x8801200);
            pSymbol->SetHidden(true);
            pSymbol->SetUncommonNameDirect("con brio");
            // Dynamics markings and tempo words each get a symbol value of their own, as these are
            // stored by the concrete class and a deletion has to carry them too. The other two
            // kinds are left out by the casts.
            if (auto* pDynamics = dynamic_cast<CDynaSymbolChunk*>(pChunk))
                pDynamics->SetSymbolValue(33);
            if (auto* pWord = dynamic_cast<CTempoSymbolChunk*>(pChunk))
                pWord->SetSymbolValue(77);
        }
    }
    // A two-line text, a rehearsal mark and a chord symbol, each hidden and with values a new one
    // does not have, late in the measure.
    void AddTextSymbols(CMeasure* pMeasure)
    {
        CTextChunk* pText = CTextChunk::Insert(nullptr, pMeasure, 20000, transaction.NewObjectId());
        ASSERT_NE(pText, nullptr);
        // The 3 is the text's style index. Rows that set, reset or map styles start from it, and
        // the second line lets them check that a style change leaves the lines alone.
        CTextData text(U"cantabile", 3);
        text.AppendLine(U"\u00E0 2");
        pText->SetData(text);
        CRehearsalChunk* pMark = CRehearsalChunk::Insert(nullptr, pMeasure, 21000, transaction.NewObjectId());
        ASSERT_NE(pMark, nullptr);
        pMark->SetData(CTextData(U"C", 0));
        CGuitarChordChunk* pChord
            = CGuitarChordChunk::Insert(nullptr, pMeasure, 22000, transaction.NewObjectId());
        ASSERT_NE(pChord, nullptr);
        // Fills several fields of the chord, not just its root, so that undoing a deletion must
        // bring back the whole record. The paste row reads back the root 0x44 and the display mode
        // 2 given below.
        TGuitarChordData chord;
        chord.root = 0x44;
        TGuitarChordData::SetField(chord.quality.data(), 4, "m");
        chord.stringsAndFrets = 0x44;
        chord.strings = { 0x12, 0x20, 0x10, 0x3181 };
        pChord->SetChordDirect(chord, 2);
        // As with the other symbols, the cast is not checked, so the measure must hold only the
        // text, the mark and the chord symbol at this point.
        for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            auto* pSymbol = dynamic_cast<CMeasureSimplePosChunk*>(pChunk);
            pSymbol->SetPitchDirect(0x8801300);
            pSymbol->SetHidden(true);
        }
    }
    // An arpeggio on the chord of the lower staff connected to one on a chord at the same place of
    // the upper staff, with a range and a roll value a new one does not have.
    CArpeggioChunk* pUpperArpeggio = nullptr;
    // Both arpeggio pointers are set by AddArpeggioChain and stay null after AddArpeggioChords
    // alone. Rows that insert their own arpeggios use just the chords.
    CArpeggioChunk* pLowerArpeggio = nullptr;
    // Chords for arpeggios: above the lower staff's chord, later in that bar and in the seventh bar
    // of both staves.
    CVerticalEventChunk* pUpper = nullptr;
    CVerticalEventChunk* pLaterUpper = nullptr;
    // The seventh bar has a chord at position 1000 on each staff, so a chain copied from the fifth
    // bar finds a free chord for both of its members.
    CVerticalEventChunk* pSeventhUpper = nullptr;
    CVerticalEventChunk* pSeventhLower = nullptr;
    // The first chord is put at 3000 to stand directly above pEvent on the lower staff. The chords
    // carry no arpeggio, so a row can insert one on any of them.
    void AddArpeggioChords()
    {
        pUpper = AddEvent(Measure(0, 0, 4), 3000);
        AddStem(pUpper, 5, 0, { 0x88003 });
        // Each holds a note: a file keeps no event without one.
        pLaterUpper = AddEvent(Measure(0, 0, 4), 9000);
        AddStem(pLaterUpper, 5, 0, { 0x88004 });
        pSeventhUpper = AddEvent(Measure(0, 0, 6), 1000);
        AddStem(pSeventhUpper, 5, 0, { 0x88005 });
        pSeventhLower = AddEvent(Measure(0, 1, 6), 1000);
        AddStem(pSeventhLower, 5, 0, { 0x88003 });
    }
    // Calls AddArpeggioChords itself, so a preparation uses one helper or the other: running both
    // would add the four events twice. The upper member is an arrow and the lower one plain, so
    // the chain's members differ in kind.
    void AddArpeggioChain()
    {
        AddArpeggioChords();
        pUpperArpeggio = new CArpeggioChunk(transaction.NewObjectId(), CArpeggioChunk::KIND_ARROW);
        pUpperArpeggio->AttachToVerticalEvent(pUpper);
        pLowerArpeggio = new CArpeggioChunk(transaction.NewObjectId(), CArpeggioChunk::KIND_PLAIN);
        pLowerArpeggio->AttachToVerticalEvent(pEvent);
        // The upper member is connected down to the lower one before the ranges are set. The paste
        // and delete rows depend on this direction: below the upper stands the lower.
        pUpperArpeggio->Connect(pLowerArpeggio, true);
        pUpperArpeggio->SetPitchRange(0x8009, 0x8002);
        pLowerArpeggio->SetPitchRange(0x8006, 0x8001);
        // Set on the upper member alone. The paste row reads 96 back from the copy of the lower
        // one, so the value counts for the whole chain.
        pUpperArpeggio->SetPropertyValue(96);
    }
    // One recorded group.
    bool Edit(const std::function<void(CEditFixture&)>& edit)
    {
        // True only if the edit added exactly one step to the undo stack. A group in which nothing
        // was recorded leaves no step, so an edit that silently did nothing makes this return
        // false and its test fail.
        const int nBefore = stack.GetUndoCount();
        transaction.BeginGroup(44040);
        edit(*this);
        transaction.EndGroup();
        return stack.GetUndoCount() == nBefore + 1;
    }
    // Builds the operation from the arguments and runs it in the open group. The arguments are
    // passed on as copies, so a type that can only be moved does not fit here. A refused operation
    // fails the expectation but the edit goes on.
    template <class TOperation, class... TArgs> void Run(TArgs... args)
    {
        EXPECT_TRUE(transaction.Execute(std::make_unique<TOperation>(args...)));
    }
};

// Each row gets a fresh fixture, so rows may wreck the score freely and their order does not
// matter. A new operation is covered by adding a row with an edit and, when it needs a special
// start state, a prepare step. The edit may also hold expectations about the state right after the
// change.
TEST(EditUndoTest, EveryOperationUndoesToTheSameFileAndRedoesToTheEditedOne)
{
    using F = CEditFixture;
    struct Case
    {
        // Shown with each failure of the row, so it should name the operation or the path taken
        // and be unique in the table.
        const char* what;
        // Runs inside one open group. An ASSERT that fails in it leaves only this function, so the
        // loop still closes the group and goes on to compare the files.
        std::function<void(F&)> edit;
        // Run directly before the score is first saved.
        std::function<void(F&)> prepare = nullptr;
    };
    const auto withSpanner = [](F& f) { f.AddSpanner(); };
    const auto withSymbols = [](F& f) { f.AddMeasureSymbols(f.Measure(0, 0, 2)); };
    const auto withTexts = [](F& f) { f.AddTextSymbols(f.Measure(0, 0, 2)); };
    // The symbol of the tag that AddMeasureSymbols adds, by its delete hook.
    const auto deleteSymbol = [](DWORD tag) {
        // Returns the edit for one tag, so the same body serves the four measure symbols and the
        // three text symbols. All of them are placed in the piano's third bar by the preparation
        // that goes with the row.
        return [tag](F& f) {
            CMeasureChunk* pSymbol = f.Measure(0, 0, 2)->GetFirstChunk(tag);
            ASSERT_NE(pSymbol, nullptr);
            // Read before the deletion, because the chunk may no longer exist afterwards and only
            // the id can then prove that the measure has let go of it.
            const DWORD id = pSymbol->GetObjectId();
            EXPECT_TRUE(pSymbol->Delete(&f.transaction));
            EXPECT_EQ(f.Measure(0, 0, 2)->FindChunk(id), nullptr);
        };
    };
    // The rows are grouped loosely by what they touch: chunks, bar columns, staves, signatures and
    // barlines, symbols, stems and notes, spanners, then the commands that work on a selection.
    const Case cases[] = {
        { "COpMeasureChunkIns",
            [](F& f) {
                // The new id is drawn before the operation is built, so the operation carries it
                // and redo makes the chunk under the same id again.
                f.Run<COpMeasureChunkIns>(
                    f.Measure(0, 0, 2), kEditingPlainTag, 5000, f.transaction.NewObjectId(), 0);
            } },
        { "COpMeasureChunkDel", [](F& f) { f.pChunk->Delete(&f.transaction); } },
        { "COpMeasureChunkMove", [](F& f) { f.pChunk->SetPosition(&f.transaction, 20000); } },
        { "COpMeasureChunkChangeMeasure",
            [](F& f) { f.Run<COpMeasureChunkChangeMeasure>(f.pChunk, f.Measure(1, 0, 4)); } },
        { "COpSimpleMeasureChunkIns",
            [](F& f) {
                f.transaction.InsertSimpleMeasureChunk(f.Measure(0, 1, 3), kEditingBreathTag, 2, 7000);
            } },
        { "COpSimpleMeasureChunkDel", [](F& f) { EXPECT_TRUE(f.pSymbol->Delete(&f.transaction)); } },
        { "COpMeasureChunkSimplePosPitch",
            [](F& f) { EXPECT_TRUE(f.pSymbol->ChangePitch(&f.transaction, 0x08800800)); } },
        { "COpHideChunk", [](F& f) { f.pChunk->ChangeVisibility(&f.transaction, true); } },
        { "COpHideMeasure", [](F& f) { f.Run<COpHideMeasure>(f.Measure(0, 0, 3), true); } },
        { "SetBarsPerLine", [](F& f) { f.Score().GetPart(0)->SetBarsPerLine(&f.transaction, 0, 100, 2); },
            [](F& f) { f.Score().GetPart(0)->Reformat(); } },
        { "AppendBars",
            [](F& f) {
                f.Score().GetPart(0)->AppendBars(&f.transaction, 2, 2);
                EXPECT_TRUE(ScoreGridsHold(f.Score()));
            },
            [](F& f) { f.Score().GetPart(0)->Reformat(); } },
        { "RetimeAndRespace", [](F& f) { f.Score().GetPart(0)->RetimeAndRespace(&f.transaction); } },
        { "Unify (every option)",
            [](F& f) {
                TUnifyOptions options;
                options.bTimeSignatures = options.bClefs = options.bSpacing = 1;
                f.Score().GetPart(0)->Unify(&f.transaction, options, f.Manager(0).GetSystem(3));
            },
            [](F& f) {
                // Gives the fourth bar column, which the edit names as the model, a spacing of its
                // own, so the unifying has a difference to spread to the other columns.
                f.Measure(0, 0, 3)->SetParam(CMeasure::PARAM_SPACE_ABOVE, 2500);
                f.Score().GetPart(0)->Reformat();
            } },
        { "Unify (key signatures by bar column, no model)",
            [](F& f) {
                TUnifyOptions options;
                options.nKeyBasis = 0;
                options.bSpacing = 1;
                f.Score().GetPart(0)->Unify(&f.transaction, options, nullptr);
            } },
        { "COpHideKeySignature",
            [](F& f) { f.Run<COpHideKeySignature>(f.Measure(0, 0, 0)->GetKeySignature(), true); } },
        { "COpHideJumpSymbol",
            [](F& f) {
                f.Run<COpHideJumpSymbol>(
                    f.Manager(0).GetLastSystem()->GetEndBarline()->GetJumps().front(), true);
            } },
        { "COpHideTimeSignature",
            [](F& f) { f.Run<COpHideTimeSignature>(f.Manager(0).GetSystem(4), true); } },
        { "COpMeasureDel (with its chunk)",
            [](F& f) {
                // Deleting a measure leaves its slot in the grid of staves and bar columns open.
                // FillEmptySlots puts a new measure there within the same group, so the grid check
                // after the edit holds and one undo takes back both.
                EXPECT_TRUE(DeleteMeasureUndoable(f.transaction, f.Measure(1, 0, 1)));
                FillEmptySlots(f.transaction, f.Score());
            } },
        { "COpMeasureMakeRepeatLast",
            [](F& f) { f.Run<COpMeasureMakeRepeatLast>(f.Measure(1, 0, 7), false); } },
        { "COpMeasureParam",
            [](F& f) { f.Run<COpMeasureParam>(f.Measure(0, 1, 2), CMeasure::PARAM_SPACE_ABOVE, 3000); } },
        { "COpMeasureRecogRect",
            [](F& f) {
                f.Run<COpMeasureRecogRect>(f.Measure(0, 0, 1), TRecogRect(CRect(10, 20, 200, 300), 1));
            } },
        { "COpSwapMeasures",
            [](F& f) {
                // The two slots differ in staff and in bar column: upper staff, second bar against
                // lower staff, seventh bar. That makes both measures change their row and their
                // column.
                CSystemManager& m = f.Manager(0);
                f.Run<COpSwapMeasures>(m.GetStaff(0), m.GetSystem(1), m.GetStaff(1), m.GetSystem(6));
                EXPECT_TRUE(ScoreGridsHold(f.Score()));
            } },
        { "COpSystemIns (with its measures)",
            [](F& f) {
                // The column and its barline get their ids here, in the recorded arguments, and
                // the column is then looked up by that id, as running the operation gives back no
                // pointer.
                CPart* pPart = f.Score().GetPart(0);
                const DWORD systemId = f.transaction.NewObjectId();
                f.Run<COpSystemIns>(pPart, systemId, f.transaction.NewObjectId(), 3, false);
                CSystem* pSystem = pPart->FindSystem(systemId);
                ASSERT_NE(pSystem, nullptr);
                // The inserted column needs one measure for every staff before the grid is
                // complete, so the loop creates them in the same group. Leaving it out would fail
                // the grid check after the edit.
                for (int r = 0; r < f.Manager(0).GetStaffCount(); ++r)
                    f.Run<COpMeasureCreate>(f.Manager(0).GetStaff(r), pSystem, f.transaction.NewObjectId());
            } },
        { "COpSystemDel (start side)",
            [](F& f) { EXPECT_TRUE(DeleteSystemUndoable(f.transaction, f.Manager(0).GetSystem(1), true)); } },
        { "COpSystemDel (end side)",
            [](F& f) {
                EXPECT_TRUE(DeleteSystemUndoable(f.transaction, f.Manager(0).GetSystem(2), false));
            } },
        { "COpSystemDel (first column)",
            [](F& f) { EXPECT_TRUE(DeleteSystemUndoable(f.transaction, f.Manager(2).GetSystem(0), true)); } },
        { "COpSystemFavSysParam",
            [](F& f) { f.Run<COpSystemFavSysParam>(f.Manager(0).GetSystem(0), 1, 42); } },
        { "COpSystemResize", [](F& f) { f.Run<COpSystemResize>(f.Manager(0).GetSystem(2), 9000); } },
        { "COpSystemSetMultiRest", [](F& f) { f.Run<COpSystemSetMultiRest>(f.Manager(1).GetSystem(2), 4); } },
        { "COpStaffIns (with its measures)",
            [](F& f) {
                // The mirror image of inserting a bar column: the staff comes first, then one
                // measure for each existing column.
                CPart* pPart = f.Score().GetPart(2);
                const DWORD staffId = f.transaction.NewObjectId();
                f.Run<COpStaffIns>(pPart, 1, staffId, int(CStaff::KIND_MAIN));
                CStaff* pStaff = pPart->FindStaff(staffId);
                ASSERT_NE(pStaff, nullptr);
                for (CSystem* pSystem : f.Manager(2).GetSystems())
                    f.Run<COpMeasureCreate>(pStaff, pSystem, f.transaction.NewObjectId());
                // Reading a file gives each staff a track name. The table compares a reopened and
                // saved file with the original bytes, so the edit has to record that same name or
                // the two would differ.
                pStaff->SyncTrackName(&f.transaction);
            } },
        { "COpStaffDel",
            [](F& f) { EXPECT_TRUE(DeleteStaffUndoable(f.transaction, f.Manager(2).GetStaff(1))); } },
        { "COpStaffDel of the piano's lower staff with its notes and clefs, closing the grand staff",
            [](F& f) {
                CStaff* pUpper = f.Manager(0).GetStaff(0);
                // Makes sure that the flag checked below comes from the deletion: before it, the
                // upper staff opens the group but does not close it.
                ASSERT_EQ(pUpper->GetGroupFlags() & CStaff::GROUP_GRAND_STAFF_END, 0u);
                EXPECT_TRUE(DeleteStaffUndoable(f.transaction, f.Manager(0).GetStaff(1)));
                // Left alone, the upper staff both opens and closes its group.
                const DWORD flags = pUpper->GetGroupFlags();
                EXPECT_NE(flags & CStaff::GROUP_GRAND_STAFF_START, 0u);
                EXPECT_NE(flags & CStaff::GROUP_GRAND_STAFF_END, 0u);
            } },
        { "COpStaffDel of a main staff with its ossia staves",
            [](F& f) {
                // Staff 2 is the piano's lower main staff once the preparation has put an ossia
                // staff on each side of it. Deleting it takes staves 1 and 3 along, so four staves
                // become one.
                EXPECT_TRUE(DeleteStaffUndoable(f.transaction, f.Manager(0).GetStaff(2)));
                ASSERT_EQ(f.Manager(0).GetStaffCount(), 1);
                EXPECT_FALSE(f.Manager(0).GetStaff(0)->IsOssia());
            },
            [](F& f) {
                // After the first insertion the order is upper, ossia, lower, so index 3 in the
                // second one is the place behind the lower staff. The space set on that last staff
                // has to survive the undo.
                f.Manager(0).InsertStaffUndoable(nullptr, CStaff::KIND_OSSIA_ABOVE, 1);
                f.Manager(0).InsertStaffUndoable(nullptr, CStaff::KIND_OSSIA_BELOW, 3);
                f.Manager(0).GetStaff(3)->GetMeasure(4)->SetParam(CMeasure::PARAM_SPACE_ABOVE, 500);
            } },
        { "COpMeasureDel of the measure holding the vertical events",
            [](F& f) {
                EXPECT_TRUE(DeleteMeasureUndoable(f.transaction, f.Measure(0, 1, 4)));
                FillEmptySlots(f.transaction, f.Score());
            } },
        { "COpMeasureDel of a measure with a clef change (handed on)",
            [](F& f) {
                // Fetched before the deletion. The clef change written in bar 6 counts for all
                // later bars too, so deleting that bar must not lose it: the next bar takes it
                // over at position 0, and bar 8 still resolves to the same clef object.
                CMeasure* pNext = f.Measure(0, 1, 6);
                EXPECT_TRUE(DeleteMeasureUndoable(f.transaction, f.Measure(0, 1, 5)));
                FillEmptySlots(f.transaction, f.Score());
                const CClefChunk* pClef = pNext->GetStartClef();
                ASSERT_NE(pClef, nullptr);
                EXPECT_EQ(pClef->GetMeasure(), pNext);
                EXPECT_EQ(pClef->GetPosition(), 0);
                EXPECT_EQ(pClef->GetKind(), CClefChunk::KIND_TREBLE);
                EXPECT_EQ(pClef->GetStringPitches(), std::vector<int>({ 40, 45 }));
                EXPECT_EQ(f.Measure(0, 1, 7)->GetStartClef(), pClef);
            },
            [](F& f) {
                // The tuning is not part of the clef's kind, so setting it here shows that the
                // whole clef is handed on and not just its type.
                f.Measure(0, 1, 5)->GetEndClef()->SetStringPitches({ 40, 45 });
            } },
        { "COpMeasureDel of a staff's first measure (its hidden clef handed on)",
            [](F& f) {
                // The first measure's clef has no earlier clef to fall back on, so bar 2 has to
                // take it over. The hidden flag set in the preparation must travel along.
                CMeasure* pNext = f.Measure(0, 1, 1);
                EXPECT_TRUE(DeleteMeasureUndoable(f.transaction, f.Measure(0, 1, 0)));
                FillEmptySlots(f.transaction, f.Score());
                const CClefChunk* pClef = pNext->GetStartClef();
                ASSERT_NE(pClef, nullptr);
                EXPECT_EQ(pClef->GetMeasure(), pNext);
                EXPECT_EQ(pClef->GetKind(), CClefChunk::KIND_BASS);
                EXPECT_TRUE(pClef->IsHidden());
            },
            [](F& f) { f.Measure(0, 1, 0)->GetStartClef()->SetHidden(true); } },
        { "COpMeasureDel of the measure writing the key signature (handed on, hidden)",
            [](F& f) {
                CMeasure* pNext = f.Measure(0, 0, 1);
                // The last bar is used to show that the handed-on key signature still reaches to
                // the end of the staff, as one shared object and not a copy per bar.
                CMeasure* pLast = f.Measure(0, 0, 7);
                EXPECT_TRUE(DeleteMeasureUndoable(f.transaction, f.Measure(0, 0, 0)));
                FillEmptySlots(f.transaction, f.Score());
                // Being the first user means the signature is written at this measure; the bars
                // after it refer to the same object.
                ASSERT_TRUE(pNext->IsFirstUserOfKeySignature());
                const CKeySignatureChunk* pKey = pNext->GetKeySignature();
                EXPECT_EQ(pKey->GetCount(), 2);
                EXPECT_EQ(pKey->GetAccidentalKind(), CKeySignatureChunk::KIND_SHARPS);
                EXPECT_TRUE(pKey->IsHidden());
                EXPECT_EQ(pLast->GetKeySignature(), pKey);
            },
            [](F& f) { f.Measure(0, 0, 0)->GetKeySignature()->SetHidden(true); } },
        { "COpSystemDel of the bar column through the vertical events (time signature handed on)",
            [](F& f) {
                EXPECT_TRUE(DeleteSystemUndoable(f.transaction, f.Manager(0).GetSystem(4), false));
                // The columns close up after the deletion, so index 4 now names the column that
                // stood behind the deleted one. It owns the 3/4 signature, and the last column
                // shares that very object.
                CSystem* pNext = f.Manager(0).GetSystem(4);
                ASSERT_TRUE(pNext->HasOwnTimeSignature());
                EXPECT_EQ(pNext->GetTimeSignature()->GetNumerator(), 3);
                EXPECT_EQ(pNext->GetTimeSignature()->GetDenominator(), 4);
                EXPECT_EQ(f.Manager(0).GetLastSystem()->GetTimeSignature(), pNext->GetTimeSignature());
            } },
        { "COpSystemDel of the last bar column (final barline with a jump)",
            [](F& f) {
                EXPECT_TRUE(DeleteSystemUndoable(f.transaction, f.Manager(0).GetLastSystem(), false));
            } },
        { "a bar column deleted: its time signature moves on, its start barline goes",
            [](F& f) {
                // Kept as a pointer because its end barline is the one in question: the barline
                // between columns 3 and 4 goes, and column 3 then ends with the plain barline that
                // closed the deleted column.
                CSystem* pRepeatEnd = f.Manager(0).GetSystem(3);
                EXPECT_TRUE(f.Manager(0).GetSystem(4)->Delete(&f.transaction));
                CSystem* pNext = f.Manager(0).GetSystem(4);
                ASSERT_TRUE(pNext->HasOwnTimeSignature());
                EXPECT_EQ(pNext->GetTimeSignature()->GetNumerator(), 3);
                EXPECT_TRUE(pNext->GetTimeSignature()->IsHidden());
                EXPECT_EQ(pRepeatEnd->GetEndBarline()->GetKind(), CBarlineChunk::KIND_SINGLE);
            },
            [](F& f) { f.Manager(0).GetSystem(4)->GetTimeSignature()->SetHidden(true); } },
        { "the first bar column deleted: key and start clefs handed to the next column",
            [](F& f) {
                EXPECT_TRUE(f.Manager(0).GetSystem(0)->Delete(&f.transaction));
                // The old second column now has index 0. Key, clefs and time signature had all
                // been written in the deleted column, and a score's first bar cannot inherit them,
                // so each must be found here again.
                CMeasure* pTop = f.Measure(0, 0, 0);
                ASSERT_TRUE(pTop->IsFirstUserOfKeySignature());
                EXPECT_EQ(pTop->GetKeySignature()->GetCount(), 2);
                ASSERT_NE(pTop->GetLeadingClef(), nullptr);
                EXPECT_EQ(pTop->GetLeadingClef()->GetKind(), CClefChunk::KIND_TREBLE);
                ASSERT_NE(f.Measure(0, 1, 0)->GetLeadingClef(), nullptr);
                EXPECT_EQ(f.Measure(0, 1, 0)->GetLeadingClef()->GetKind(), CClefChunk::KIND_BASS);
                EXPECT_TRUE(f.Manager(0).GetSystem(0)->HasOwnTimeSignature());
            } },
        { "a bar column's format cleared (time signature and content gone, measures shown)",
            [](F& f) {
                // ClearFormat takes the column's own time signature away along with its content,
                // while the measures stay as visible, empty slots. The next row shows the milder
                // Clear, which keeps the signature and the width.
                CSystem* pSystem = f.Manager(0).GetSystem(4);
                pSystem->ClearFormat(&f.transaction);
                EXPECT_FALSE(pSystem->HasOwnTimeSignature());
                EXPECT_TRUE(pSystem->GetMeasure(1)->GetChunks().empty());
                EXPECT_TRUE(pSystem->GetMeasure(1)->IsVisible());
            } },
        { "a bar column cleared (content gone, width, end barline and time signature kept)",
            [](F& f) {
                CSystem* pSystem = f.Manager(0).GetSystem(4);
                // Taken before clearing, so the check compares with the column's own earlier width
                // and not with a fixed number.
                const int nWidth = pSystem->GetWidth();
                pSystem->Clear(&f.transaction);
                EXPECT_TRUE(pSystem->HasOwnTimeSignature());
                EXPECT_EQ(pSystem->GetWidth(), nWidth);
                EXPECT_TRUE(pSystem->GetMeasure(1)->GetChunks().empty());
                EXPECT_TRUE(pSystem->GetMeasure(1)->IsVisible());
            } },
        { "a bar column stacked under another, adding two staves",
            [](F& f) {
                CSystemManager& m = f.Manager(0);
                // The ids are noted because column 5 is gone afterwards. Finding the same ids in
                // rows 2 and 3 of column 4 shows that the measures themselves moved and were not
                // copied.
                const DWORD upper = m.GetSystem(5)->GetMeasure(0)->GetObjectId();
                const DWORD lower = m.GetSystem(5)->GetMeasure(1)->GetObjectId();
                EXPECT_TRUE(m.GetSystem(5)->StackInto(m.GetSystem(4), &f.transaction));
                // The two columns of two staves become one of four, so the part grows from two to
                // four staves and drops from eight to seven columns.
                ASSERT_EQ(m.GetStaffCount(), 4);
                EXPECT_EQ(m.GetSystemCount(), 7);
                EXPECT_EQ(m.GetSystem(4)->GetMeasure(2)->GetObjectId(), upper);
                EXPECT_EQ(m.GetSystem(4)->GetMeasure(3)->GetObjectId(), lower);
                // The added staves take over the grouping of the staves their measures came from:
                // row 3 matches row 1.
                EXPECT_EQ(m.GetStaff(3)->GetGroupFlags(), m.GetStaff(1)->GetGroupFlags());
            } },
        { "the key of a bar column's first visible measure given to the others",
            [](F& f) {
                // The upper staff writes two sharps in the first bar and serves as the source. The
                // lower staff then has a signature object of its own, which its last bar shares as
                // well.
                f.Manager(0).GetSystem(0)->UnifyKeySignatures(&f.transaction);
                CMeasure* pLower = f.Measure(0, 1, 0);
                ASSERT_TRUE(pLower->IsFirstUserOfKeySignature());
                EXPECT_EQ(pLower->GetKeySignature()->GetCount(), 2);
                EXPECT_EQ(pLower->GetKeySignature()->GetAccidentalKind(), CKeySignatureChunk::KIND_SHARPS);
                EXPECT_EQ(f.Measure(0, 1, 7)->GetKeySignature(), pLower->GetKeySignature());
            } },
        { "COpPartDel of the piano (notes, clefs, key, times, barlines, page images)",
            [](F& f) { EXPECT_TRUE(DeletePartUndoable(f.transaction, f.Score().GetPart(0))); } },
        { "COpTimeSignatureIns inside a run, with its values",
            [](F& f) {
                // The 3/4 signature runs from column 4 to the end. Inserting at column 6 splits
                // that run: columns 6 and 7 use the new 6/8, while column 5 keeps 3/4.
                CSystem* pSystem = f.Manager(0).GetSystem(6);
                const DWORD id = f.transaction.NewObjectId();
                f.Run<COpTimeSignatureIns>(pSystem, id);
                CTimeSignatureChunk* pNew = pSystem->GetTimeSignature();
                // An ASSERT, because the next step changes this object: with the insertion
                // missing, it would change the 3/4 signature that column 6 shares.
                ASSERT_EQ(pNew->GetObjectId(), id);
                f.Run<COpTimeSignatureChg>(pNew, 6, 8, false);
                EXPECT_EQ(f.Manager(0).GetSystem(7)->GetTimeSignature(), pNew);
                EXPECT_EQ(f.Manager(0).GetSystem(5)->GetTimeSignature()->GetNumerator(), 3);
            } },
        { "COpTimeSignatureDel by the delete hook (the columns take the one before)",
            [](F& f) {
                // Column 3 still belongs to the run before the change. Once the signature at
                // column 4 is deleted, the last column must resolve to this earlier object.
                CTimeSignatureChunk* pBefore = f.Manager(0).GetSystem(3)->GetTimeSignature();
                EXPECT_TRUE(DeleteTimeSignatureUndoable(
                    &f.transaction, f.Manager(0).GetSystem(4)->GetTimeSignature()));
                EXPECT_EQ(f.Manager(0).GetLastSystem()->GetTimeSignature(), pBefore);
            },
            [](F& f) { f.Manager(0).GetSystem(4)->GetTimeSignature()->SetHidden(true); } },
        { "COpKeySignatureIns on a later measure, with its values",
            [](F& f) {
                // The new key is written at bar 4 and filled in by a second operation of the same
                // group. Bars from there on share it, while bar 3 still shows the earlier key with
                // a count of 2.
                const DWORD id = f.transaction.NewObjectId();
                f.Run<COpKeySignatureIns>(f.Measure(0, 0, 3), id);
                CKeySignatureChunk* pNew = f.Measure(0, 0, 3)->GetKeySignature();
                ASSERT_EQ(pNew->GetObjectId(), id);
                f.Run<COpKeySignatureChg>(pNew, 3, CKeySignatureChunk::KIND_FLATS, true);
                EXPECT_EQ(f.Measure(0, 0, 7)->GetKeySignature(), pNew);
                EXPECT_EQ(f.Measure(0, 0, 2)->GetKeySignature()->GetCount(), 2);
            } },
        { "COpKeySignatureDel by the delete hook",
            [](F& f) {
                EXPECT_TRUE(
                    DeleteKeySignatureUndoable(&f.transaction, f.Measure(0, 0, 0)->GetKeySignature()));
                // No earlier key is left on the staff to fall back on, so the later bars have none
                // at all. Compare the time signature row above, where the previous run takes over.
                EXPECT_EQ(f.Measure(0, 0, 5)->GetKeySignature(), nullptr);
            } },
        { "COpClefIns and COpClefChg",
            [](F& f) {
                const DWORD id = f.transaction.NewObjectId();
                f.Run<COpClefIns>(f.Measure(0, 0, 2), 12000, id);
                auto* pClef = dynamic_cast<CClefChunk*>(f.Measure(0, 0, 2)->FindChunk(id));
                ASSERT_NE(pClef, nullptr);
                // The insertion takes no kind or tuning, so these follow as recorded steps of
                // their own. The clef sits inside bar 3 at 12000, which is why bar 4 is the first
                // to start with it.
                f.Run<COpClefChg>(pClef, int(CClefChunk::KIND_BASS));
                f.Run<COpClefTabStringPitch>(pClef, 2, 47);
                EXPECT_EQ(f.Measure(0, 0, 3)->GetStartClef(), pClef);
            } },
        { "COpBarlineParam, COpBarlineAltRepeatNum/End and the jump operations",
            [](F& f) {
                // Works on a barline in the middle of the piano for the inserted values and on the
                // final one for the deletion, because the latter already has a jump.
                CBarlineChunk* pBarline = f.Manager(0).GetSystem(1)->GetEndBarline();
                f.Run<COpBarlineParam>(
                    pBarline, int(CBarlineChunk::PARAM_KIND), int(CBarlineChunk::KIND_DOUBLE));
                f.Run<COpBarlineParam>(pBarline, int(CBarlineChunk::PARAM_HIDDEN), 1);
                f.Run<COpBarlineAltRepeatNum>(pBarline, DWORD(3));
                f.Run<COpBarlineAltRepeatEnd>(pBarline, true);
                const DWORD id = f.transaction.NewObjectId();
                f.Run<COpJumpSymbolIns>(pBarline, id, 2);
                // Asserted before use: the position step on the next line takes the jump found by
                // this id.
                ASSERT_NE(pBarline->FindJump(id), nullptr);
                f.Run<COpJumpSymbolPos>(pBarline->FindJump(id), DWORD(0x08801000), 300);
                CJumpChunk* pFinalJump = f.Manager(0).GetLastSystem()->GetEndBarline()->GetJumps().front();
                f.Run<COpJumpSymbolDel>(pFinalJump);
            } },
        { "a barline's values reset by the delete hooks' step",
            [](F& f) { ResetBarlineUndoable(f.transaction, f.Manager(0).GetLastSystem()->GetEndBarline()); },
            [](F& f) {
                // The jump is moved and hidden before the file is saved. Resetting the barline
                // removes it, so undo has to bring back offset and visibility together with the
                // jump.
                CJumpChunk* pJump = f.Manager(0).GetLastSystem()->GetEndBarline()->GetJumps().front();
                pJump->SetXOffset(-200);
                pJump->SetHidden(true);
            } },
        { "a jump by its delete hook (moved and hidden first)",
            [](F& f) {
                CBarlineChunk* pFinal = f.Manager(0).GetLastSystem()->GetEndBarline();
                const DWORD id = pFinal->GetJumps().front()->GetObjectId();
                EXPECT_TRUE(pFinal->GetJumps().front()->Delete(&f.transaction));
                EXPECT_EQ(pFinal->FindJump(id), nullptr);
            },
            [](F& f) {
                CJumpChunk* pJump = f.Manager(0).GetLastSystem()->GetEndBarline()->GetJumps().front();
                pJump->SetPosition(0x08801100);
                pJump->SetXOffset(-150);
                pJump->SetHidden(true);
            } },
        { "a barline pasted onto another: kind, endings and jumps keeping their place",
            [](F& f) {
                // Goes from the final barline to the one after the second bar. The jump is copied
                // under a new id but keeps its position, offset and hidden state; endings and kind
                // are taken over as well.
                CBarlineChunk* pFinal = f.Manager(0).GetLastSystem()->GetEndBarline();
                CBarlineChunk* pTarget = f.Manager(0).GetSystem(1)->GetEndBarline();
                pFinal->PasteCopy(pTarget, &f.transaction);
                ASSERT_EQ(pTarget->GetJumps().size(), 1U);
                const CJumpChunk* pCopy = pTarget->GetJumps().front();
                EXPECT_NE(pCopy->GetObjectId(), pFinal->GetJumps().front()->GetObjectId());
                EXPECT_EQ(pCopy->GetPosition(), DWORD(0x08801100));
                EXPECT_EQ(pCopy->GetXOffset(), 70);
                EXPECT_TRUE(pCopy->IsHidden());
                EXPECT_EQ(pTarget->GetEndingNumbers(), DWORD(2));
                EXPECT_EQ(pTarget->GetKind(), CBarlineChunk::KIND_END_REPEAT);
            },
            [](F& f) {
                CBarlineChunk* pFinal = f.Manager(0).GetLastSystem()->GetEndBarline();
                CJumpChunk* pJump = pFinal->GetJumps().front();
                pJump->SetPosition(0x08801100);
                pJump->SetXOffset(70);
                pJump->SetHidden(true);
                pFinal->SetEndingNumbers(2);
                pFinal->SetEndingEnd(true);
            } },
        { "ending marks set through the barline turn its kind",
            [](F& f) {
                // The steps build on each other. The preparation makes the barline a double one;
                // giving it ending numbers turns it single, and marking the end of the ending
                // turns it into an end repeat.
                CBarlineChunk* pBarline = f.Manager(0).GetSystem(2)->GetEndBarline();
                CBarlineChunk::SetAltRepeatNumbers(pBarline, &f.transaction, 1);
                EXPECT_EQ(pBarline->GetKind(), CBarlineChunk::KIND_SINGLE);
                CBarlineChunk::SetAltRepeatEnd(pBarline, &f.transaction, true);
                EXPECT_EQ(pBarline->GetKind(), CBarlineChunk::KIND_END_REPEAT);
                CBarlineChunk::ChangeParam(pBarline, &f.transaction, CBarlineChunk::PARAM_REPEAT_COUNT, 4);
            },
            [](F& f) { f.Manager(0).GetSystem(2)->GetEndBarline()->SetKind(CBarlineChunk::KIND_DOUBLE); } },
        { "key and time signatures by their chunks' delete hooks",
            [](F& f) {
                // Held as CChunk pointers so that the general Delete is what gets called. The rows
                // above reach the same result through dedicated functions or operations.
                CChunk* pKey = f.Measure(0, 0, 0)->GetKeySignature();
                CChunk* pTime = f.Manager(0).GetSystem(4)->GetTimeSignature();
                EXPECT_TRUE(pKey->Delete(&f.transaction));
                EXPECT_TRUE(pTime->Delete(&f.transaction));
                EXPECT_EQ(f.Measure(0, 0, 5)->GetKeySignature(), nullptr);
            },
            [](F& f) { f.Measure(0, 0, 0)->GetKeySignature()->SetHidden(true); } },
        { "a clef pasted with an offset carrying it into the next measure (kind and tuning)",
            [](F& f) {
                CPasteAssociationsMap map;
                CClefChunk* pSource = f.Measure(0, 1, 5)->GetEndClef();
                EXPECT_TRUE(pSource->CopyTo(f.Measure(0, 1, 2), &f.transaction, map, nullptr, 20000));
                auto* pCopy = dynamic_cast<CClefChunk*>(map.FindPastedObject(pSource->GetObjectId()));
                ASSERT_NE(pCopy, nullptr);
                EXPECT_EQ(pCopy->GetMeasure(), f.Measure(0, 1, 3));
                // The source stands at 16384, and adding the offset 20000 gives 36384. That is
                // past the measure's length of 32768, so the copy lands in the next bar at 3616.
                EXPECT_EQ(pCopy->GetPosition(), 16384 + 20000 - 32768);
                EXPECT_EQ(pCopy->GetKind(), 4);
                EXPECT_EQ(pCopy->GetStringPitches(), std::vector<int>({ 43, 0, 50 }));
            },
            [](F& f) {
                CClefChunk* pSource = f.Measure(0, 1, 5)->GetEndClef();
                // Position 1 of the tuning is 0 on purpose: a copy must carry the gap along
                // unchanged, as the expected list 43, 0, 50 shows.
                pSource->SetKind(4);
                pSource->SetStringPitches({ 43, 0, 50 });
            } },
        { "key and time signatures pasted where none is written",
            [](F& f) {
                // The map links the id of each source to its pasted object. Both signatures go
                // through the same map, so each can be looked up by its original id afterwards.
                CPasteAssociationsMap map;
                const CKeySignatureChunk* pKey = f.Measure(0, 0, 0)->GetKeySignature();
                pKey->PasteCopy(f.Measure(0, 0, 4), &f.transaction, map);
                const CKeySignatureChunk* pPastedKey = f.Measure(0, 0, 4)->GetKeySignature();
                ASSERT_NE(pPastedKey, pKey);
                EXPECT_EQ(map.FindPastedObject(pKey->GetObjectId()), pPastedKey);
                EXPECT_EQ(pPastedKey->GetCount(), 2);
                EXPECT_EQ(pPastedKey->GetAccidentalKind(), CKeySignatureChunk::KIND_SHARPS);
                const CTimeSignatureChunk* pTime = f.Manager(0).GetSystem(4)->GetTimeSignature();
                pTime->PasteCopy(f.Manager(0).GetSystem(1), &f.transaction, map);
                const CTimeSignatureChunk* pPastedTime = f.Manager(0).GetSystem(1)->GetTimeSignature();
                ASSERT_NE(pPastedTime, pTime);
                EXPECT_EQ(map.FindPastedObject(pTime->GetObjectId()), pPastedTime);
                EXPECT_EQ(pPastedTime->GetNumerator(), 3);
                // Pasted at column 1, the signature counts up to column 3, where the next written
                // one at column 4 takes over. Column 0 lies before it and keeps its own.
                EXPECT_EQ(f.Manager(0).GetSystem(3)->GetTimeSignature(), pPastedTime);
                EXPECT_NE(f.Manager(0).GetSystem(0)->GetTimeSignature(), pPastedTime);
            } },
        { "key and time signatures hidden, each in its own group",
            [](F& f) {
                // Each call opens a group of its own while the group of Edit is already open. Edit
                // still demands one single step, so nested groups must end up in the outer one.
                CKeySignatureChunk::SetHiddenRecorded(
                    f.Measure(0, 0, 0)->GetKeySignature(), &f.transaction, true);
                CTimeSignatureChunk::SetHiddenRecorded(
                    f.Manager(0).GetSystem(4)->GetTimeSignature(), &f.transaction, true);
            } },
        { "a barline removed by merging its bar columns (jump, endings and repeat count reset)",
            [](F& f) {
                CSystemManager& m = f.Manager(0);
                // Summed before the merge, because column 3 takes in column 4 and has to end up as
                // wide as the two together.
                const int nWidth = m.GetSystem(3)->GetWidth() + m.GetSystem(4)->GetWidth();
                EXPECT_TRUE(m.GetSystem(3)->GetEndBarline()->RemoveByMerging(&f.transaction, 0));
                ASSERT_EQ(m.GetSystemCount(), 7);
                EXPECT_EQ(m.GetSystem(3)->GetWidth(), nWidth);
                // Neighbouring columns share one barline object: the end of one is the start of
                // the next. After the merge this must hold again at the new seam.
                EXPECT_EQ(m.GetSystem(3)->GetEndBarline(), m.GetSystem(4)->GetStartBarline());
            },
            [](F& f) {
                CBarlineChunk* pRepeat = f.Manager(0).GetSystem(3)->GetEndBarline();
                // The barline is removed by the edit, so it gets a jump and ending marks first.
                // Undo has to restore them along with the barline.
                pRepeat->AddJump(new CJumpChunk(f.transaction.NewObjectId(), 6));
                pRepeat->SetEndingNumbers(2);
                pRepeat->SetEndingEnd(true);
            } },
        { "COpDynamicsSymbolVolume and a custom text on a new dynamics marking",
            [](F& f) {
                // The 9 comes back from GetWidth at the end, which shows that neither the volume
                // nor the custom text changed it.
                CDynaSymbolChunk* pMark
                    = CDynaSymbolChunk::Insert(&f.transaction, f.Measure(0, 0, 2), 9, 5000);
                ASSERT_NE(pMark, nullptr);
                EXPECT_TRUE(pMark->ChangeVolume(&f.transaction, 101));
                EXPECT_TRUE(pMark->SetUncommonName(&f.transaction, "sempre ff"));
                EXPECT_EQ(pMark->GetWidth(), 9);
            } },
        { "a dynamics marking by its delete hook", deleteSymbol(CDynaSymbolChunk::TAG), withSymbols },
        { "an expression by its delete hook", deleteSymbol(CExpressionChunk::TAG), withSymbols },
        { "a tempo word by its delete hook", deleteSymbol(CTempoSymbolChunk::TAG), withSymbols },
        { "a metronome mark by its delete hook", deleteSymbol(CTempoMarkChunk::TAG), withSymbols },
        { "COpTempoMarkData and COpChangeTempo",
            [](F& f) {
                for (CMeasureChunk* pChunk : f.Measure(0, 0, 2)->GetChunks()) {
                    // Chunks that do not change the tempo fail the cast and are passed over, so
                    // the loop needs no list of tags.
                    if (auto* pTempo = dynamic_cast<ITempoChange*>(pChunk)) {
                        EXPECT_TRUE(pTempo->SetTempo(&f.transaction, 150));
                    }
                }
            },
            withSymbols },
        { "symbols pasted with an offset carrying them into the next measure",
            [](F& f) {
                // The last symbol but one shows the sum: 20300 plus 30000 is 50300, which is 17532
                // past the barline at 32768. All four therefore land in bar 7, although bar 6 was
                // named. From bar 8 there is no next bar, so nothing is pasted and the call
                // returns false.
                CPasteAssociationsMap map;
                for (CMeasureChunk* pChunk : f.Measure(0, 0, 2)->GetChunks()) {
                    EXPECT_TRUE(pChunk->CopyTo(f.Measure(0, 0, 5), &f.transaction, map, nullptr, 30000));
                    EXPECT_EQ(pChunk->CopyTo(f.Measure(0, 0, 7), &f.transaction, map, nullptr, 30000), false)
                        << "past the staff's end nothing is pasted";
                }
                ASSERT_EQ(f.Measure(0, 0, 6)->GetChunks().size(), 4U);
                for (CMeasureChunk* pCopy : f.Measure(0, 0, 6)->GetChunks()) {
                    EXPECT_EQ(pCopy->GetPitch(), 0x8801200);
                    // A metronome mark has no name of its own.
                    if (pCopy->GetTag() != CTempoMarkChunk::TAG) {
                        EXPECT_FALSE(pCopy->GetUncommonName().IsEmpty());
                    }
                }
            },
            withSymbols },
        { "COpTextChangeData and COpGuitarChordChunkChange on a new text, rehearsal mark and chord",
            [](F& f) {
                CMeasure* pMeasure = f.Measure(0, 0, 2);
                CTextChunk* pText
                    = CTextChunk::Insert(&f.transaction, pMeasure, 4000, f.transaction.NewObjectId());
                ASSERT_NE(pText, nullptr);
                EXPECT_TRUE(pText->ChangeData(&f.transaction, CTextData(U"rit.", 2)));
                CRehearsalChunk* pMark
                    = CRehearsalChunk::Insert(&f.transaction, pMeasure, 5000, f.transaction.NewObjectId());
                ASSERT_NE(pMark, nullptr);
                EXPECT_TRUE(pMark->ChangeData(&f.transaction, CTextData(U"D", 2)));
                // The data given just before names style 2, yet the mark still reports the
                // rehearsal style. The class fixes its style, whatever the text data says.
                EXPECT_EQ(pMark->GetStyleIndex(), CETextStyleMgr::STYLE_REHEARSAL);
                CGuitarChordChunk* pChord
                    = CGuitarChordChunk::Insert(&f.transaction, pMeasure, 6000, f.transaction.NewObjectId());
                ASSERT_NE(pChord, nullptr);
                // Starts from the empty chord and sets two fields, so the rest of the record holds
                // defined values when the file is written.
                TGuitarChordData chord = CGuitarChordChunk::EmptyChord();
                chord.root = 5;
                chord.bass = 1;
                EXPECT_TRUE(pChord->ChangeChord(&f.transaction, chord, 3));
            } },
        { "a text by its delete hook", deleteSymbol(CTextChunk::TAG), withTexts },
        { "a rehearsal mark by its delete hook", deleteSymbol(CRehearsalChunk::TAG), withTexts },
        { "a chord symbol by its delete hook", deleteSymbol(CGuitarChordChunk::TAG), withTexts },
        { "a text's style set, then dropped with the style",
            [](F& f) {
                auto* pText = dynamic_cast<CTextChunk*>(f.Measure(0, 0, 2)->GetFirstChunk(CTextChunk::TAG));
                ASSERT_NE(pText, nullptr);
                // The text starts with style 3. Setting that again is refused and records nothing.
                // ResetStyle acts only if the text uses the style named: 3 does not match once it
                // is 7, then 7 does and drops it to 0.
                EXPECT_FALSE(pText->SetStyle(&f.transaction, 3)) << "the style it has";
                EXPECT_TRUE(pText->SetStyle(&f.transaction, 7));
                EXPECT_FALSE(pText->ResetStyle(&f.transaction, 3));
                EXPECT_TRUE(pText->ResetStyle(&f.transaction, 7));
                EXPECT_EQ(pText->GetData().GetLineCount(), 2);
                EXPECT_EQ(pText->GetStyleIndex(), 0);
            },
            withTexts },
        { "texts of a deleted style back to style 0, then the selected texts to a style, in every part",
            [](F& f) {
                // The bar index is the part index plus one because the preparation puts the texts
                // in bar 2 of the piano and bar 3 of the voice part. Change both places together.
                const auto text = [&](int nPart) {
                    return dynamic_cast<CTextChunk*>(
                        f.Measure(nPart, 0, nPart + 1)->GetFirstChunk(CTextChunk::TAG));
                };
                ASSERT_NE(text(0), nullptr);
                ASSERT_NE(text(1), nullptr);
                f.Score().ChangeTexts(&f.transaction, 3);
                EXPECT_EQ(text(0)->GetStyleIndex(), 0);
                EXPECT_EQ(text(1)->GetStyleIndex(), 0);
                // Only the voice part's text is selected, so the second command shows that it
                // leaves unselected texts alone while it goes through all parts.
                text(1)->Select();
                f.Score().ChangeSelectedTexts(&f.transaction, 6);
                EXPECT_EQ(text(0)->GetStyleIndex(), 0) << "not selected";
                EXPECT_EQ(text(1)->GetStyleIndex(), 6);
                EXPECT_EQ(text(1)->GetData().GetLineCount(), 2);
            },
            [](F& f) {
                f.AddTextSymbols(f.Measure(0, 0, 1));
                f.AddTextSymbols(f.Measure(1, 0, 2));
            } },
        { "texts restyled through a style map, unmapped styles kept",
            [](F& f) {
                auto* pText = dynamic_cast<CTextChunk*>(f.Measure(0, 0, 2)->GetFirstChunk(CTextChunk::TAG));
                ASSERT_NE(pText, nullptr);
                ASSERT_EQ(pText->GetStyleIndex(), 3);
                // A map without the text's style 3 must leave it as it is. The second map contains
                // 3 and turns it into 7.
                f.Manager(0).RemapTextStyles(&f.transaction, { { 2, 9 } });
                EXPECT_EQ(pText->GetStyleIndex(), 3);
                f.Manager(0).RemapTextStyles(&f.transaction, { { 3, 7 } });
                EXPECT_EQ(pText->GetStyleIndex(), 7);
            },
            withTexts },
        { "the selected stems of both piano staves reversed, each staff reordering its voices",
            [](F& f) {
                CPart& part = *f.Score().GetPart(0);
                // Called first with nothing selected, which has to return false and record
                // nothing. The step Edit counts then comes from the second call.
                EXPECT_FALSE(part.ReverseSelectedStems(&f.transaction)) << "nothing selected";
                std::vector<CStemChunk*> stems;
                std::vector<bool> down;
                // Takes the first event of the fourth bar on each staff. The preparation puts two
                // there, so each staff also has a stem that is not selected.
                for (int nStaff : { 0, 1 }) {
                    auto* pEvent = dynamic_cast<CVerticalEventChunk*>(
                        f.Measure(0, nStaff, 3)->GetFirstChunk(CVerticalEventChunk::TAG));
                    ASSERT_NE(pEvent, nullptr);
                    auto* pStem = dynamic_cast<CStemChunk*>(pEvent->GetVoice(0));
                    ASSERT_NE(pStem, nullptr);
                    pStem->Select();
                    stems.push_back(pStem);
                    // The direction is remembered for each stem, as the two staves need not agree.
                    // Afterwards each stem must differ from its own earlier value.
                    down.push_back(pStem->IsStemDown());
                }
                EXPECT_TRUE(part.ReverseSelectedStems(&f.transaction));
                for (std::size_t i = 0; i < stems.size(); ++i) {
                    EXPECT_NE(stems[i]->IsStemDown(), down[i]);
                    EXPECT_FALSE(stems[i]->IsSelected());
                }
            },
            [](F& f) {
                for (int nStaff : { 0, 1 }) {
                    CMeasure* pMeasure = f.Measure(0, nStaff, 3);
                    f.AddStem(f.AddEvent(pMeasure, 4000), 4, 0, { 0x88002 });
                    f.AddStem(f.AddEvent(pMeasure, 8000), 4, 0, { 0x88003 });
                    // Run after the stems are in, before the edit asks for their direction.
                    pMeasure->ApplyContext();
                }
            } },
        { "texts and chords pasted with an offset carrying them into the next measure",
            [](F& f) {
                CPasteAssociationsMap map;
                TPasteOptions options;
                // Style 3 of the pasted text becomes 6 through the options. The rehearsal mark
                // keeps its tag in spite of being a kind of text.
                options.textStyleMap[3] = 6;
                for (CMeasureChunk* pChunk : f.Measure(0, 0, 2)->GetChunks()) {
                    EXPECT_TRUE(pChunk->CopyTo(f.Measure(0, 0, 5), &f.transaction, map, &options, 30000));
                    EXPECT_FALSE(pChunk->CopyTo(f.Measure(0, 0, 7), &f.transaction, map, &options, 30000))
                        << "past the staff's end nothing is pasted";
                }
                // The copies keep the order of their sources, since each is shifted by the same
                // amount: 20000, 21000 and 22000 become 17232, 18232 and 19232 in the next bar.
                // The checks below rely on text, mark, chord in this order.
                const std::vector<CMeasureChunk*> copies = f.Measure(0, 0, 6)->GetChunks();
                ASSERT_EQ(copies.size(), 3U);
                for (CMeasureChunk* pCopy : copies)
                    EXPECT_EQ(pCopy->GetPitch(), 0x8801300);
                auto* pText = dynamic_cast<CTextChunk*>(copies[0]);
                ASSERT_NE(pText, nullptr);
                EXPECT_EQ(pText->GetData().GetLine(1), U"\u00E0 2");
                EXPECT_EQ(pText->GetStyleIndex(), 6) << "the clipboard's style mapped";
                EXPECT_EQ(copies[1]->GetTag(), CRehearsalChunk::TAG) << "a rehearsal mark stays one";
                EXPECT_EQ(dynamic_cast<CTextChunk&>(*copies[1]).GetData().GetLine(0), U"C");
                auto* pChord = dynamic_cast<CGuitarChordChunk*>(copies[2]);
                ASSERT_NE(pChord, nullptr);
                EXPECT_EQ(pChord->GetDisplayMode(), 2);
                EXPECT_EQ(pChord->GetChord().root, 0x44);
                EXPECT_EQ(options.usedTextStyles, std::set<int>({ 5, 6 }));
            },
            withTexts },
        { "a clef's kind changed through the clef",
            [](F& f) {
                CClefChunk* pClef = f.Measure(0, 1, 5)->GetEndClef();
                ASSERT_NE(pClef, nullptr);
                CClefChunk::ChangeType(pClef, &f.transaction, 4);
                EXPECT_EQ(pClef->GetKind(), 4);
            } },
        { "COpMeasureChunkDel of a vertical event by its delete hook (voices, lyric, grace)",
            [](F& f) {
                // The event goes with its stem, notes, rest and lyric. The grace kind set in the
                // preparation is one more value that undo must restore.
                const DWORD id = f.pEvent->GetObjectId();
                EXPECT_TRUE(f.pEvent->Delete(&f.transaction));
                EXPECT_EQ(f.Measure(0, 1, 4)->FindChunk(id), nullptr);
            },
            [](F& f) { f.pEvent->SetGraceKind(1); } },
        { "COpStemDel (a stem by its delete hook, with a permanent voice and a half-beam switch)",
            [](F& f) { EXPECT_TRUE(f.pStem->Delete(&f.transaction)); },
            [](F& f) {
                // Adds the two values that the fixture's stem lacks, so the delete hook has every
                // kind of stem value to record.
                f.pStem->SetPermanentVoice(2);
                f.pStem->SetParam(CStemChunk::PARAM_HALF_BEAM, 1);
            } },
        { "COpClefDel of a clef change by its delete hook",
            [](F& f) {
                CMeasure* pMeasure = f.Measure(0, 1, 5);
                CClefChunk* pClef = pMeasure->GetEndClef();
                ASSERT_NE(pClef, nullptr);
                // A measure's end clef may have been written in an earlier bar. This makes sure
                // the clef belongs to bar 6, so deleting it is what changes bar 7 back to the bass
                // clef.
                ASSERT_EQ(pClef->GetMeasure(), pMeasure);
                EXPECT_TRUE(pClef->Delete(&f.transaction));
                EXPECT_EQ(f.Measure(0, 1, 6)->GetStartClef()->GetKind(), CClefChunk::KIND_BASS);
            },
            [](F& f) {
                CClefChunk* pClef = f.Measure(0, 1, 5)->GetEndClef();
                pClef->SetStringPitches({ 40, 45, 50 });
                pClef->SetHidden(true);
            } },
        { "COpStaffBracketing",
            [](F& f) { f.Run<COpStaffBracketing>(f.Manager(0).GetStaff(0), DWORD(0x77)); } },
        { "the piano's two staves grouped as a grand staff",
            [](F& f) {
                f.Manager(0).SetGrandStaffGrouping(&f.transaction);
                // Only the bits under the mask 0x770 are compared, the ones the preparation
                // cleared. Any other group flags of the staff are left out of the check.
                EXPECT_EQ(f.Manager(0).GetStaff(1)->GetGroupFlags() & 0x770, 0x500u);
            },
            [](F& f) {
                // Clearing the bits first means the grouping has something to set; otherwise the
                // edit might record no change.
                for (CStaff* pStaff : f.Manager(0).GetStaves())
                    pStaff->SetGroupFlags(pStaff->GetGroupFlags() & ~DWORD(0x770));
            } },
        { "COpStaffDrumSet",
            [](F& f) {
                CDrumSet drums;
                drums.SetDrumKey(3, CDrumSet::FIRST_POSITION + 4, 40);
                f.Run<COpStaffDrumSet>(f.Manager(1).GetStaff(0), drums);
            } },
        { "COpStaffNameAbbr",
            [](F& f) {
                CStaff* pStaff = f.Manager(0).GetStaff(1);
                f.Run<COpStaffNameAbbr>(pStaff, CString("Bass"), CString());
                // As every renaming does: the track name shows the new name.
                pStaff->SyncTrackName(&f.transaction);
            } },
        { "COpStaffTemplate", [](F& f) { f.Run<COpStaffTemplate>(f.Manager(1).GetStaff(0), 3); } },
        { "COpStaffVoiceInstr", [](F& f) { f.Run<COpStaffVoiceInstr>(f.Manager(0).GetStaff(0), 2, 40); } },
        { "COpPartIns",
            [](F& f) {
                // All ids are drawn before the operation is built and are stored in it. Redo can
                // therefore rebuild part, column, staff, measure and barlines under the same ids
                // and give the same file.
                TPartIds ids;
                ids.partId = f.transaction.NewObjectId();
                ids.systemId = f.transaction.NewObjectId();
                ids.staffId = f.transaction.NewObjectId();
                ids.measureId = f.transaction.NewObjectId();
                ids.startBarlineId = f.transaction.NewObjectId();
                ids.endBarlineId = f.transaction.NewObjectId();
                f.Run<COpPartIns>(&f.Score(), 1, ids);
                // The new part stands at index 1 and pushes the later parts back, so this index
                // now means the inserted one. Its track name is synced for the same reason as for
                // inserted staves.
                f.Score().GetPart(1)->GetSystemManager()->GetStaff(0)->SyncTrackName(&f.transaction);
            } },
        { "COpPartDel", [](F& f) { EXPECT_TRUE(DeletePartUndoable(f.transaction, f.Score().GetPart(2))); } },
        { "COpPartName", [](F& f) { f.Run<COpPartName>(f.Score().GetPart(0), CString("Klavier")); } },
        { "COpPartPageTemplates",
            [](F& f) {
                // Works on a copy and hands the whole list to the operation. Appending an empty
                // list as well covers the case that adds no pages.
                CPageTemplateList list = f.Score().GetPart(1)->GetPageTemplates();
                list.AppendPages(f.Score().GetPart(0)->GetPageTemplates());
                list.AppendPages(CPageTemplateList());
                f.Run<COpPartPageTemplates>(f.Score().GetPart(1), list);
            } },
        { "COpPartParam", [](F& f) { f.Run<COpPartParam>(f.Score().GetPart(0), 3, 1234); } },
        { "COpScoreDefaultTempo", [](F& f) { f.Run<COpScoreDefaultTempo>(&f.Score(), 4, 0, 132); } },
        { "COpScoreParam", [](F& f) { f.Run<COpScoreParam>(&f.Score(), 0, 0); } },
        { "COpScoreTextStylesChange",
            [](F& f) { f.Run<COpScoreTextStylesChange>(&f.Score(), CETextStyleMgr()); } },
        { "COpScoreVoicesChange",
            [](F& f) { f.Run<COpScoreVoicesChange>(&f.Score(), CInstrumentTemplates()); } },
        { "COpScoreDrumTrack", [](F& f) { f.Run<COpScoreDrumTrack>(&f.Score(), CDrumTrack(), nullptr); } },
        { "bar columns inserted by the system manager",
            [](F& f) {
                // Covers a place before the first column, one inside and an index far past the
                // end. The grid check after the edit must hold for all three together.
                f.Manager(2).InsertSystemUndoable(&f.transaction, 0, false);
                f.Manager(2).InsertSystemUndoable(&f.transaction, 2, true);
                f.Manager(2).InsertSystemUndoable(&f.transaction, 99, false);
            } },
        { "staves inserted by the system manager",
            [](F& f) {
                // The track names a load gives them, as the callers that insert staves sync them.
                for (CStaff* pStaff :
                    { f.Manager(2).InsertStaffUndoable(&f.transaction, CStaff::KIND_MAIN, 0),
                        f.Manager(2).InsertStaffUndoable(&f.transaction, CStaff::KIND_OSSIA_ABOVE, 2) })
                    pStaff->SyncTrackName(&f.transaction);
            } },
        { "value hooks of bar columns and parts",
            [](F& f) {
                f.Manager(0).GetSystem(3)->Resize(&f.transaction, 7777);
                // Four different setters act on one column, and the calls after them on parts 0
                // and 1. They share one group, so a single undo has to restore every value.
                f.Manager(0).GetSystem(3)->ChangeParam(&f.transaction, CSystem::PARAM_FULL_LENGTH, 0);
                f.Manager(0).GetSystem(3)->ChangeParam0(&f.transaction, -3);
                f.Manager(0).GetSystem(3)->ChangeParam4(&f.transaction, 4000);
                f.Score().GetPart(1)->ChangeName(&f.transaction, "Tenor");
                f.Score().GetPart(0)->SetFirstBarParam(&f.transaction, 99);
                f.Score().GetPart(1)->ChangeParam(&f.transaction, 1, 1);
            } },
        { "COpScoreTitleComposer",
            [](F& f) { f.Run<COpScoreTitleComposer>(&f.Score(), CString("Other"), CString("Someone")); } },
        { "COpStemIns (stem, into the first free slot)",
            [](F& f) { f.Run<COpStemIns>(f.pEvent, -1, CStemChunk::TAG, 6, f.transaction.NewObjectId()); } },
        { "COpStemIns (rest, by the rest's insertion)",
            [](F& f) { EXPECT_NE(CRestChunk::Insert(&f.transaction, f.pOtherEvent, 3, 5), nullptr); } },
        { "COpMeasureChunkIns (a vertical event with a rest and a chord)",
            [](F& f) {
                // Builds an event step by step through recorded insertions: the event, a rest, a
                // stem in slot 0, then a note on the stem. Undo has to take them away again and
                // redo has to find each newly made parent for the next step.
                CVerticalEventChunk* pNew
                    = CVerticalEventChunk::Insert(&f.transaction, f.Measure(0, 1, 4), 6000);
                ASSERT_NE(pNew, nullptr);
                EXPECT_NE(CRestChunk::Insert(&f.transaction, pNew, 1, 3), nullptr);
                const DWORD stemId = f.transaction.NewObjectId();
                f.Run<COpStemIns>(pNew, 0, CStemChunk::TAG, 4, stemId);
                auto* pNewStem = dynamic_cast<CStemChunk*>(pNew->FindChild(stemId));
                ASSERT_NE(pNewStem, nullptr);
                // The inserted stem has no note of its own yet. Adding one gives the new chord
                // something to be saved with.
                EXPECT_NE(CNoteChunk::Insert(&f.transaction, pNewStem, 0x88003), nullptr);
            } },
        { "COpStemDel (with the stem's recorded steps)", [](F& f) { f.DeleteStemRecorded(f.pStem); } },
        { "COpStemDel (a rest by its delete hook)",
            [](F& f) { EXPECT_TRUE(f.pRest->DeleteAt(&f.transaction, 0)); } },
        { "COpStemParamChg", [](F& f) { EXPECT_TRUE(f.pStem->ChangeDots(&f.transaction, 3, false)); } },
        { "COpStemHeight", [](F& f) { f.Run<COpStemHeight>(f.pStem, 2500); } },
        { "COpStemArticulationChg",
            [](F& f) {
                TArticulations articulations;
                articulations.Set(TArticulations::MORDENT, -1);
                f.Run<COpStemArticulationChg>(f.pStem, articulations);
            } },
        { "a stem's notes and a rest moved by their MoveBy",
            [](F& f) {
                const int nCode = f.pOtherStem->GetNotes()[0]->GetCode();
                const int nBase = f.pRest->GetBasePitch();
                // Both are called through the common base class, so the same MoveBy has to do the
                // right thing for either: the stem shifts its notes by 2, the rest its base pitch
                // by -3.
                CDurationChunk* pStem = f.pOtherStem;
                CDurationChunk* pRest = f.pRest;
                EXPECT_TRUE(pStem->MoveBy(&f.transaction, 2, 0));
                EXPECT_TRUE(pRest->MoveBy(&f.transaction, -3, 0));
                EXPECT_EQ(f.pOtherStem->GetNotes()[0]->GetCode(), nCode + 2);
                EXPECT_EQ(f.pRest->GetBasePitch(), nBase - 3);
            } },
        { "COpRestBasePitch", [](F& f) { EXPECT_TRUE(f.pRest->ChangeBasePitch(&f.transaction, 0x87FFE)); } },
        { "COpDurationChunkVoice (exchanging slots)",
            [](F& f) { f.Run<COpDurationChunkVoice>(f.pRest, 0); } },
        { "COpDurationChunkVoice (by the voice hook)", [](F& f) { f.pRest->SetVoice(&f.transaction, 3); } },
        { "COpDurationChunkPermanentVoice", [](F& f) { f.Run<COpDurationChunkPermanentVoice>(f.pStem, 3); } },
        { "COpDurationChunkChangeVe",
            [](F& f) { f.Run<COpDurationChunkChangeVe>(f.pRest, f.pOtherEvent, 2); } },
        { "COpNoteIns (by the note's insertion)",
            [](F& f) { EXPECT_NE(CNoteChunk::Insert(&f.transaction, f.pOtherStem, 0x88008), nullptr); } },
        { "COpNoteDel (by the note's delete hook)",
            [](F& f) { EXPECT_TRUE(f.pStem->GetNotes()[1]->Delete(&f.transaction)); } },
        { "COpNoteParam (each parameter)",
            [](F& f) {
                // Four setters change one note in a row within a group. The note starts with a
                // sharp, velocity 100 and head shape 2, so there are old values to come back.
                CNoteChunk* pNote = f.pStem->GetNotes()[1];
                EXPECT_TRUE(pNote->ChangeAccidental(&f.transaction, CNoteChunk::ACC_FLAT));
                EXPECT_TRUE(pNote->SetPitch(&f.transaction, 0x88003, false));
                EXPECT_TRUE(pNote->ChangeVelocity(&f.transaction, 60));
                EXPECT_TRUE(pNote->ChangeParam4(&f.transaction, 4));
            } },
        { "COpNoteHeadChgStem",
            [](F& f) { f.Run<COpNoteHeadChgStem>(f.pStem->GetNotes()[0], f.pOtherStem); } },
        { "COpVeGrace", [](F& f) { f.Run<COpVeGrace>(f.pOtherEvent, 2); } },
        { "COpVeLyric (replacing and growing the verses)",
            [](F& f) {
                // One lyric object is extended between the steps: it holds entry 0 for the first
                // and also entry 2 for the others. The event starts with an entry 0 only, so the
                // second step has to make room.
                CLyric lyric;
                lyric.Set(0, ' ', "lu");
                f.Run<COpVeLyric>(f.pEvent, 0, lyric);
                lyric.Set(2, '_', "li");
                f.Run<COpVeLyric>(f.pEvent, 2, lyric);
                f.Run<COpVeLyric>(f.pOtherEvent, 0, lyric);
            } },
        { "COpVeReorderVoices",
            [](F& f) {
                // The four entries stand for the four voice slots, and each number from 0 to 3
                // appears once.
                f.Run<COpVeReorderVoices>(f.pEvent, COpVeReorderVoices::TPermutation { 2, 0, 1, 3 });
            } },
        { "COpLongChunkCreate with its start and end",
            [](F& f) {
                // The spanner's data comes first, then its start and its end are attached to it in
                // two measures. The data is found through the staff by its id, because the ends
                // need it as their owner.
                CStaff* pStaff = f.Manager(0).GetStaff(0);
                const DWORD id = f.transaction.NewObjectId();
                f.Run<COpLongChunkCreate>(pStaff, kTestSpannerTag, id, 7);
                CLongChunkData* pData = pStaff->FindLongChunkData(id);
                ASSERT_NE(pData, nullptr);
                f.Run<COpLongChunkEndCreate>(
                    pData, f.Measure(0, 0, 1), kTestSpannerStartTag, f.transaction.NewObjectId(), 500);
                f.Run<COpLongChunkEndCreate>(
                    pData, f.Measure(0, 0, 2), kTestSpannerEndTag, f.transaction.NewObjectId(), 9000);
            } },
        { "COpLongChunkDel through the spanner's delete hook",
            [](F& f) { EXPECT_TRUE(f.pSpanner->Delete(&f.transaction, 0)); }, withSpanner },
        { "COpStaffDel of the piano's lower staff with a spanner binding its stem",
            [](F& f) { EXPECT_TRUE(DeleteStaffUndoable(f.transaction, f.Manager(0).GetStaff(1))); },
            withSpanner },
        { "COpSystemDel of the bar column holding a spanner's start and its bound stem",
            [](F& f) { EXPECT_TRUE(DeleteSystemUndoable(f.transaction, f.Manager(0).GetSystem(4), true)); },
            withSpanner },
        { "COpPartDel of the piano with a spanner",
            [](F& f) { EXPECT_TRUE(DeletePartUndoable(f.transaction, f.Score().GetPart(0))); }, withSpanner },
        { "COpLongChunkEndDel", [](F& f) { f.Run<COpLongChunkEndDel>(f.pSpanner->GetStartEnd()); },
            withSpanner },
        { "COpLongChunkEndCreate in a measure of another staff of the part",
            [](F& f) {
                // The old start is removed before a new one is created, so the spanner has one
                // start at a time. The new one lies on the upper staff although the spanner
                // belongs to the lower.
                f.Run<COpLongChunkEndDel>(f.pSpanner->GetStartEnd());
                f.Run<COpLongChunkEndCreate>(
                    f.pSpanner, f.Measure(0, 0, 3), kTestSpannerStartTag, f.transaction.NewObjectId(), 2500);
            },
            withSpanner },
        { "COpLongChunkAssociate (a note binds its stem)",
            [](F& f) { f.Run<COpLongChunkAssociate>(f.pSpanner, f.pOtherStem->GetNotes()[0]); },
            withSpanner },
        { "COpLongChunkDeassociate", [](F& f) { f.Run<COpLongChunkDeassociate>(f.pSpanner, f.pStem); },
            withSpanner },
        { "COpLongChunkChangeStaff",
            [](F& f) { f.Run<COpLongChunkChangeStaff>(f.pSpanner, f.Manager(0).GetStaff(0)); }, withSpanner },
        { "COpLongChunkBasePitchEx", [](F& f) { f.pSpanner->ChangeBasePitch(&f.transaction, 0x8800800); },
            withSpanner },
        { "COpLongChunkProperty", [](F& f) { f.pSpanner->ChangeProperty0(&f.transaction, 9); }, withSpanner },
        { "COpLongChunkUncommonName",
            [](F& f) { f.pSpanner->SetUncommonName(&f.transaction, CString("dolce")); }, withSpanner },
        { "COpLongChunkVoice", [](F& f) { f.pSpanner->ChangeVoice(&f.transaction, 3); }, withSpanner },
        { "COpHideLongChunk", [](F& f) { f.pSpanner->ChangeVisibility(&f.transaction, true); }, withSpanner },
        { "a spanner whose ends moved to another staff is re-created there",
            [](F& f) {
                // Both ends are moved to the upper staff while the data still belongs to the lower
                // one. Recreate then builds the spanner anew on the staff where its ends are.
                f.pSpanner->GetStartEnd()->ChangeMeasure(&f.transaction, f.Measure(0, 0, 4));
                f.pSpanner->GetEndEnd()->ChangeMeasure(&f.transaction, f.Measure(0, 0, 6));
                f.pSpanner->Recreate(&f.transaction);
                // The new object is taken from the upper staff, and f.pSpanner is not used again,
                // since the old spanner has left its staff. The base pitch shows that the values
                // were carried over.
                CLongChunkData* pNew = f.Manager(0).GetStaff(0)->GetSpanners().at(0);
                EXPECT_EQ(pNew->GetBasePitch(), 0x8800400);
                EXPECT_TRUE(f.Manager(0).GetStaff(1)->GetSpanners().empty());
            },
            withSpanner },
        { "COpStaffDel of a staff holding a spanner",
            [](F& f) {
                const DWORD id = f.pSpanner->GetObjectId();
                EXPECT_TRUE(DeleteStaffUndoable(f.transaction, f.Manager(2).GetStaff(1)));
                EXPECT_EQ(f.Score().GetPart(2)->FindLongChunkData(id), nullptr);
            },
            [](F& f) {
                // Uses the plain part, whose second staff holds no notes, so the spanner is the
                // main thing to be lost with the staff and restored with it.
                CStaff* pStaff = f.Manager(2).GetStaff(1);
                f.pSpanner = AddTestSpanner(
                    pStaff, f.transaction, pStaff->GetMeasure(0), 3000, pStaff->GetMeasure(2), 6000);
                ASSERT_NE(f.pSpanner, nullptr);
                f.pSpanner->m_nBasePitch = 44;
                // Hidden through the setter with no transaction, so the flag is part of the
                // starting state.
                f.pSpanner->ChangeVisibility(nullptr, true);
            } },
        { "DeleteMeasureUndoable of a measure holding a spanner's start",
            [](F& f) {
                // A measure crossed by the spanner holds only a segment: the spanner stays.
                EXPECT_TRUE(DeleteMeasureUndoable(f.transaction, f.Measure(2, 0, 1)));
                // The spanner runs from the first to the third bar. Deleting the crossed second
                // bar keeps it; deleting the first bar takes its start and with it the whole
                // spanner. One FillEmptySlots call then closes both gaps.
                EXPECT_EQ(f.Manager(2).GetStaff(0)->GetSpanners().size(), 1u);
                EXPECT_TRUE(DeleteMeasureUndoable(f.transaction, f.Measure(2, 0, 0)));
                FillEmptySlots(f.transaction, f.Score());
                EXPECT_TRUE(f.Manager(2).GetStaff(0)->GetSpanners().empty());
            },
            [](F& f) {
                CStaff* pStaff = f.Manager(2).GetStaff(0);
                // An ordinary chunk in the same measure checks that it is restored beside the
                // spanner's start.
                f.AddChunk(pStaff->GetMeasure(0), 2000);
                f.pSpanner = AddTestSpanner(
                    pStaff, f.transaction, pStaff->GetMeasure(0), 3000, pStaff->GetMeasure(2), 6000);
                ASSERT_NE(f.pSpanner, nullptr);
                f.pSpanner->m_nProperty0 = 12;
            } },
        { "an end dragged into the previous measure",
            [](F& f) {
                // Stands for a laid-out line that holds bars 4 to 7. The start lies in bar 5, so
                // the line has to begin one bar earlier for the drag to have somewhere to go.
                CZAVStaff line(f.Measure(0, 1, 3)->GetStaff(), nullptr, nullptr, nullptr);
                for (int b = 3; b < 7; ++b)
                    line.AddMeasure(f.Measure(0, 1, b));
                // A negative position means a place before the start's own measure, so the start
                // ends up in bar 4.
                f.pSpanner->GetStartEnd()->MoveToPosition(&line, -1000, &f.transaction);
                EXPECT_EQ(f.pSpanner->GetStart()->GetMeasure(), f.Measure(0, 1, 3));
            },
            withSpanner },
        { "CTabFretAssignment::Assign",
            [](F& f) {
                CTabFretAssignment().Assign(&f.transaction, f.pTabEvent, -1);
                // The notes are in the file the rows compare.
                const std::vector<BYTE> bytes = f.Save();
                const char tag[] = "tnot";
                // Looks for the four characters of the tag, without the closing zero, in the saved
                // bytes. If the notes were not saved, all the file comparisons of this row would
                // agree without proving anything.
                EXPECT_NE(std::search(bytes.begin(), bytes.end(), tag, tag + 4), bytes.end());
            },
            [](F& f) {
                f.AddTabChord({ 64, 55, 59 });
            } },
        { "tablature chord hooks: digits, re-pitching, a string drag, a voice change, insertion and delete",
            [](F& f) {
                // The steps follow one another on the same chord, so each begins with the state
                // the one before left behind. All are undone together.
                auto* pStem = dynamic_cast<CTabulatureStemChunk*>(f.pTabEvent->GetVoice(0));
                ASSERT_NE(pStem, nullptr);
                CTabulatureNoteChunk* pNote = pStem->GetNotes()[0];
                // Puts the note in the state of a fresh entry, so that the digit typed next is
                // taken as its first.
                pNote->SetEntryState(CTabulatureNoteChunk::ENTRY_START);
                EXPECT_TRUE(pNote->TypeFretDigit(&f.transaction, 9));
                EXPECT_TRUE(pNote->SetMidiPitchWithTies(64, &f.transaction));
                TDragInfo drag;
                drag.nKind = CTabulatureNoteChunk::HANDLE_STRING;
                // The vertical argument is a staff position times 256. Afterwards the string is 1,
                // the second from the bottom, as strings are counted from 0.
                pNote->OnDrag(drag, 0, 256 * 0x8002, &f.transaction);
                EXPECT_EQ(pNote->GetString(), 1);
                ASSERT_NE(pStem->InsertTabNote(&f.transaction, 4), nullptr);
                // Moving one note to voice 1 gives the event a second stem there. That stem is
                // then deleted whole, while the rest of the chord stays in voice 0.
                pStem->GetNotes()[1]->SetVoice(&f.transaction, 1);
                EXPECT_NE(f.pTabEvent->GetVoice(1), nullptr);
                EXPECT_TRUE(f.pTabEvent->GetVoice(1)->Delete(&f.transaction));
            },
            [](F& f) {
                f.AddTabChord({ 55, 59 });
            } },
        { "a chord split into two voices, then its ties inserted and deleted",
            [](F& f) {
                // The split needs an even number of notes. The fixture's chord has three, and the
                // preparation adds a fourth.
                ASSERT_EQ(f.pStem->CountNotes() % 2, 0);
                EXPECT_TRUE(f.pStem->SplitChordIntoVoices(&f.transaction));
                // The ties are inserted and deleted in the same group, so undo has to pass through
                // both states in the right order.
                f.pStem->InsertMultipleTie(&f.transaction, true);
                f.pStem->DeleteMultipleTie(&f.transaction);
            },
            [](F& f) {
                f.pStem->CreateNote(f.transaction.NewObjectId())->SetParam(CNoteChunk::PARAM_CODE, 0x88008);
            } },
        { "CTabFretAssignment::Assign deleting a note beyond the strings",
            [](F& f) { CTabFretAssignment().Assign(&f.transaction, f.pTabEvent, -1); },
            [](F& f) {
                // Seven pitches on a staff of six lines: there cannot be a string for each, so the
                // assignment has to delete a note, and undo must bring it back. Unlike the chord
                // of three above, this one covers the overflow.
                f.AddTabChord({ 57, 81, 52, 62, 67, 71, 76 });
            } },
        { "COpArpeggioIns, COpArpeggioChangePitches, COpArpeggioProperty and COpArpeggioConnect",
            [](F& f) {
                // The two chords stand one above the other at the same place on both staves, so
                // the arpeggios can be linked into a chain further down.
                CArpeggioChunk* pTop = CArpeggioChunk::Insert(&f.transaction, f.pUpper, 1);
                CArpeggioChunk* pBottom = CArpeggioChunk::Insert(&f.transaction, f.pEvent, 0);
                ASSERT_TRUE(pTop && pBottom);
                EXPECT_EQ(pBottom->GetTop(), CArpeggioChunk::TOP_ALL);
                // With the top open to all, both outer notes of the chord are covered: 0x8001 at
                // the bottom and 0x8006 at the top.
                EXPECT_TRUE(pBottom->Covers(0x8006) && pBottom->Covers(0x8001))
                    << "a new one covers the chord";
                // Narrows the range to 0x8002 down to 0x8001, which leaves the chord's top note
                // 0x8006 out.
                EXPECT_TRUE(pBottom->ChangePitches(&f.transaction, 0x8002, 0x8001));
                EXPECT_FALSE(pBottom->Covers(0x8006));
                EXPECT_TRUE(pTop->ChangePropertyValue(&f.transaction, 128));
                EXPECT_TRUE(pTop->ConnectRecorded(&f.transaction, pBottom));
                EXPECT_EQ(pBottom->GetAbove(), pTop);
                // The range itself has not changed since it was narrowed. Now that there is a
                // member above, the lower one no longer stops at its own top, so 0x8006 is covered
                // again.
                EXPECT_TRUE(pBottom->Covers(0x8006)) << "open towards the chain";
                // Changing the value on the lower member changes what the upper one reports: 128
                // set before gives way to 64. The value belongs to the chain.
                EXPECT_TRUE(pBottom->ChangePropertyValue(&f.transaction, 64));
                EXPECT_EQ(pTop->GetPropertyValue(), 64);
            },
            [](F& f) { f.AddArpeggioChords(); } },
        { "the tools' insertions through the transaction: texts, expression, rubato, arpeggio, tab note",
            [](F& f) {
                CMeasure* pMeasure = f.Measure(0, 0, 2);
                // Must be read directly before the first insertion: the check expects that
                // InsertText uses exactly the next id and draws no other.
                const DWORD before = f.transaction.GetObjectIdCounter();
                CTextChunk* pText = f.transaction.InsertText(pMeasure, 4000);
                ASSERT_NE(pText, nullptr);
                EXPECT_EQ(pText->GetObjectId(), before + 1) << "a new id";
                EXPECT_EQ(pText->GetTag(), CTextChunk::TAG);
                // The position 0x8000 is 32768, the full length of a measure, so this mark sits at
                // the very end of the bar and must keep that place.
                CRehearsalChunk* pMark = f.transaction.InsertRehearsalMark(pMeasure, 0x8000);
                ASSERT_NE(pMark, nullptr);
                EXPECT_EQ(pMark->GetPosition(), 0x8000);
                CExpressionChunk* pExpression = f.transaction.InsertExpression(pMeasure, 9000);
                ASSERT_NE(pExpression, nullptr);
                EXPECT_EQ(pMeasure->FindChunk(pExpression->GetObjectId()), pExpression);
                const DWORD rubatoId = f.transaction.NewObjectId();
                CTempoRubatoChunk* pRubato = f.transaction.InsertTempoRubato(pMeasure, 12000, rubatoId, 87.6);
                ASSERT_NE(pRubato, nullptr);
                EXPECT_EQ(pRubato->GetObjectId(), rubatoId);
                // The id and the value are given by the caller here: 87.6 is stored as the whole
                // number 88.
                EXPECT_EQ(pRubato->GetRubato(), 88) << "rounded to the nearest value";
                CArpeggioChunk* pArpeggio = f.transaction.InsertArpeggio(f.pUpper, 1);
                ASSERT_NE(pArpeggio, nullptr);
                EXPECT_EQ(pArpeggio->GetEvent(), f.pUpper);
                auto* pTabStem = dynamic_cast<CTabulatureStemChunk*>(f.pTabEvent->GetVoice(0));
                ASSERT_NE(pTabStem, nullptr);
                // The second line from the bottom is the second string.
                const int nSecondLine = pTabStem->GetMeasure()->GetBottomLineFine() / 256 + 2;
                CTabulatureNoteChunk* pTabNote = f.transaction.InsertTabNote(pTabStem, nSecondLine);
                ASSERT_NE(pTabNote, nullptr);
                EXPECT_EQ(pTabNote->GetString(), 1);
                EXPECT_EQ(f.transaction.InsertTabNote(pTabStem, nSecondLine + 1), nullptr)
                    << "between two lines";
                // A null stem is accepted and gives null; the transaction must not change anything
                // then.
                EXPECT_EQ(f.transaction.InsertTabNote(nullptr, nSecondLine), nullptr);
            },
            [](F& f) {
                f.AddArpeggioChords();
                f.AddTabChord({ 55 });
            } },
        { "the tools' spanners through the transaction: ossia, pedal line with a change, two-stem tremolo",
            [](F& f) {
                CMeasure* pMeasure = f.Measure(0, 1, 4);
                CStaff* pStaff = pMeasure->GetStaff();
                // Counted first, because the check at the end is about the difference. Ossia,
                // pedal line and tremolo add one spanner each; the pedal change is a step inside
                // the line and adds none.
                const std::size_t nSpanners = pStaff->GetSpanners().size();
                COssiaChunkData* pOssia = f.transaction.CreateOssia(pMeasure, 0, pMeasure, 0x8000);
                ASSERT_NE(pOssia, nullptr);
                EXPECT_EQ(pStaff->FindLongChunkData(pOssia->GetObjectId()), pOssia);
                CLongPedalChunkData* pLine = f.transaction.CreatePedalLine(
                    CLongPedalChunkData::STYLE_NOTCHED, pMeasure, 1000, f.Measure(0, 1, 5), 20000);
                ASSERT_NE(pLine, nullptr);
                CLongPedalStepChunk* pChange = f.transaction.InsertPedalChange(pMeasure, 16000, pLine);
                ASSERT_NE(pChange, nullptr);
                EXPECT_EQ(pChange->GetLine(), pLine);
                EXPECT_NE(f.transaction.CreateLongTremolo(f.pStem, f.pOtherStem), nullptr);
                EXPECT_EQ(pStaff->GetSpanners().size(), nSpanners + 3);
            } },
        { "an arpeggio chain by the delete hook of its lower member",
            [](F& f) {
                // The whole chain goes: the upper member is gone after the call, keep its id.
                const DWORD upperId = f.pUpperArpeggio->GetObjectId();
                EXPECT_TRUE(f.pLowerArpeggio->Delete(&f.transaction));
                EXPECT_EQ(f.pEvent->GetArpeggio(), nullptr);
                EXPECT_EQ(
                    f.Measure(0, 0, 4)->GetFirstChunk(CVerticalEventChunk::TAG)->FindChild(upperId), nullptr);
            },
            [](F& f) { f.AddArpeggioChain(); } },
        { "an arpeggio chain pasted onto two chords, the link following",
            [](F& f) {
                // The same map serves both pastes. When the lower member is copied, the map
                // already knows the new upper one, so the link between the copies can be made.
                // With two separate maps they would stay apart.
                CPasteAssociationsMap map;
                CArpeggioChunk* pTop = f.pUpperArpeggio->PasteCopy(f.pSeventhUpper, &f.transaction, map);
                CArpeggioChunk* pBottom = f.pLowerArpeggio->PasteCopy(f.pSeventhLower, &f.transaction, map);
                ASSERT_TRUE(pTop && pBottom);
                EXPECT_EQ(pTop->GetBelow(), pBottom);
                // Range and value are copied along: 0x8006 is the top that the original lower
                // member has, and 96 the value of its chain.
                EXPECT_EQ(pBottom->GetTop(), 0x8006);
                EXPECT_EQ(pBottom->GetPropertyValue(), 96);
                EXPECT_EQ(f.pUpperArpeggio->PasteCopy(f.pSeventhUpper, &f.transaction, map), nullptr)
                    << "a chord holds one arpeggio";
            },
            [](F& f) { f.AddArpeggioChain(); } },
        { "an arpeggio connected to another chain's member, undone to both old links",
            [](F& f) {
                // The new arpeggio takes the lower member away from its old partner, because a
                // member has one neighbour above. Undo has to remove the new link and also restore
                // the old one.
                CArpeggioChunk* pNew = CArpeggioChunk::Insert(&f.transaction, f.pLaterUpper, 0);
                ASSERT_NE(pNew, nullptr);
                EXPECT_TRUE(pNew->ConnectRecorded(&f.transaction, f.pLowerArpeggio));
                EXPECT_EQ(f.pUpperArpeggio->GetBelow(), nullptr);
            },
            [](F& f) { f.AddArpeggioChain(); } },
        { "COpBeamPitchEx, and a beam's ends recomputed and flipped",
            [](F& f) {
                auto* pBeam = f.pStem->GetBeamData();
                ASSERT_NE(pBeam, nullptr);
                pBeam->ChangeStartPitch(&f.transaction, 0x20801000);
                // The end was 0x08800F00 and the start is now 0x20801000. The end keeps its lower
                // half 0F00 and takes the upper half 2080 from the start.
                EXPECT_EQ(pBeam->GetEndPitch(), 0x20800F00) << "the end takes the start's staff";
                pBeam->RecalcEndPitches(&f.transaction);
                pBeam->Flip(&f.transaction);
            },
            [](F& f) { f.AddBeam(); } },
        { "a beam deleted by its anchor",
            [](F& f) { EXPECT_TRUE(f.pStem->GetBeamData()->GetFirstAnchor()->Delete(&f.transaction)); },
            [](F& f) { f.AddBeam(); } },
        { "a beam split after its first stem and merged back",
            [](F& f) {
                CBeamChunkData* pBeam = f.pStem->GetBeamData();
                // The beam has two stems, so the split leaves one in each. The second part is
                // found through the other stem, and merging brings the count back to two in the
                // original beam.
                pBeam->SplitAfter(&f.transaction, f.pStem);
                CBeamChunkData* pNew = f.pOtherStem->GetBeamData();
                ASSERT_TRUE(pNew && pNew != pBeam);
                pBeam->MergeFrom(&f.transaction, pNew);
                EXPECT_EQ(pBeam->GetStems().size(), 2u);
            },
            [](F& f) { f.AddBeam(); } },
        { "COpTupletSetData, COpTupletParam and a tuplet's creation and deletion",
            [](F& f) {
                // The bounds lie one unit outside the events at 3000 and 9000, so both are
                // included. The members are the stem, the rest in voice 1 and the second event's
                // stem, which makes three.
                CTupletChunkData* pTuplet = CTupletChunkData::Create(
                    &f.transaction, f.Measure(0, 1, 4), 2999, f.Measure(0, 1, 4), 9001);
                ASSERT_NE(pTuplet, nullptr);
                EXPECT_EQ(pTuplet->GetMembers().size(), 3u);
                pTuplet->ChangeData(&f.transaction, 5, 4, "5");
                pTuplet->AutoPlace(&f.transaction);
                // This one spans two bars that hold no chords. It is changed and then deleted
                // within the same group, so the file after the edit contains just the first
                // tuplet.
                CTupletChunkData* pOther = CTupletChunkData::Create(
                    &f.transaction, f.Measure(0, 1, 5), 0, f.Measure(0, 1, 6), 100);
                ASSERT_NE(pOther, nullptr);
                pOther->ChangeParam(&f.transaction, CTupletChunkData::PARAM_END_HEIGHT, 0x08800200);
                EXPECT_TRUE(pOther->Delete(&f.transaction, 0));
            } },
        { "a chord beamed to its next chord", [](F& f) { f.pStem->BeamToNext(&f.transaction); } },
        { "CMeasure::MergeMarkedVoices",
            [](F& f) {
                // With a stem selected in each of the two events, the later one moves into the
                // earlier event, and the emptied event goes: two events become one.
                f.pStem->Select();
                f.pOtherStem->Select();
                f.Measure(0, 1, 4)->MergeMarkedVoices(&f.transaction);
                EXPECT_EQ(f.pOtherStem->GetVerticalEvent(), f.pEvent);
                EXPECT_EQ(f.Measure(0, 1, 4)->CountVerticalEvents(), 1);
            } },
        { "CMeasure::SplitMarkedChords",
            [](F& f) {
                // Only the stem is selected, not the rest beside it, so the stem gets an event of
                // its own. The bar goes from two events to three.
                f.pStem->Select();
                f.Measure(0, 1, 4)->SplitMarkedChords(&f.transaction);
                EXPECT_NE(f.pStem->GetVerticalEvent(), f.pEvent);
                EXPECT_EQ(f.Measure(0, 1, 4)->CountVerticalEvents(), 3);
            } },
        { "CPart::MergeVoiceEvents spreading the voices of the one selected chord",
            [](F& f) {
                // A single selected chord makes this command pull its voices apart: stem and rest
                // end up in different events. The next row shows the same command with two events
                // selected, where it merges them.
                f.pStem->Select();
                f.Score().GetPart(0)->MergeVoiceEvents(&f.transaction);
                EXPECT_NE(f.pStem->GetVerticalEvent(), f.pRest->GetVerticalEvent());
                EXPECT_EQ(f.Measure(0, 1, 4)->CountVerticalEvents(), 3);
                EXPECT_FALSE(f.pStem->IsSelected());
            } },
        { "CPart::MergeVoiceEvents merging two selected events",
            [](F& f) {
                f.pStem->Select();
                f.pOtherStem->Select();
                f.Score().GetPart(0)->MergeVoiceEvents(&f.transaction);
                EXPECT_EQ(f.pOtherStem->GetVerticalEvent(), f.pEvent);
                EXPECT_EQ(f.Measure(0, 1, 4)->CountVerticalEvents(), 1);
                EXPECT_FALSE(f.pOtherStem->IsSelected());
            } },
        { "CPart::AlignVertically",
            [](F& f) {
                // The rest belongs to the first event and the other stem to the second. Aligning
                // brings the later one to the first, which is the event checked.
                f.pRest->Select();
                f.pOtherStem->Select();
                f.Score().GetPart(0)->AlignVertically(&f.transaction);
                EXPECT_EQ(f.pOtherStem->GetVerticalEvent(), f.pEvent);
            } },
        { "CScore::ResetVelocities over every part",
            [](F& f) {
                // The chord has a note with velocity 100, so there is something to reset. The
                // second call finds nothing and returns false, which also shows that it goes by
                // real differences.
                EXPECT_TRUE(f.Score().ResetVelocities(&f.transaction));
                EXPECT_EQ(f.pEvent->GetAverageVelocity(), 85);
                EXPECT_FALSE(f.Score().ResetVelocities(&f.transaction)) << "nothing left to reset";
            } },
        { "CScore::DeleteSelection over every part",
            [](F& f) {
                f.pOtherStem->Select();
                f.Score().DeleteSelection(&f.transaction);
                // The second event had just this one stem. With it gone the event goes too, so one
                // of the two remains.
                EXPECT_EQ(f.Measure(0, 1, 4)->CountVerticalEvents(), 1);
                EXPECT_FALSE(f.pStem->IsSelected());
            } },
        { "CPart::ApplyToSelectedStems adding a dot to each selected stem and rest",
            [](F& f) {
                f.pStem->Select();
                f.pRest->Select();
                const int nRestDots = f.pRest->GetDots();
                // Collects what the callback receives, to show that it reaches the selected stem
                // and the selected rest in this order and leaves out the unselected stem.
                std::vector<CDurationChunk*> reached;
                f.Score().GetPart(0)->ApplyToSelectedStems(
                    &f.transaction, [&](CDurationChunk& chunk, CEditTransaction* pTransaction) {
                        reached.push_back(&chunk);
                        // True makes the number relative: the stem has one dot and gets a second,
                        // and the rest gets one more than it had.
                        chunk.ChangeDots(pTransaction, 1, true);
                    });
                EXPECT_EQ(reached, (std::vector<CDurationChunk*> { f.pStem, f.pRest }));
                EXPECT_EQ(f.pStem->GetDots(), 2);
                EXPECT_EQ(f.pRest->GetDots(), nRestDots + 1);
                EXPECT_EQ(f.pOtherStem->GetDots(), 0);
                EXPECT_FALSE(f.pStem->IsSelected());
            } },
        { "CPart::ChangeSelectedNoteHeads joining an event's selected stems of one duration",
            [](F& f) {
                // The preparation adds these two stems to the event that already has a stem and a
                // rest. Voice 2 has the same duration code 5 as the first stem, voice 3 has 4.
                auto* pJoined = dynamic_cast<CStemChunk*>(f.pEvent->GetVoice(2));
                auto* pKept = dynamic_cast<CStemChunk*>(f.pEvent->GetVoice(3));
                ASSERT_NE(pJoined, nullptr);
                ASSERT_NE(pKept, nullptr);
                f.pStem->Select();
                pJoined->Select();
                pKept->Select();
                f.pOtherStem->Select(); // alone in its event
                EXPECT_TRUE(f.Score().GetPart(0)->ChangeSelectedNoteHeads(&f.transaction));
                std::vector<int> codes;
                for (const CNoteChunk* pNote : f.pStem->GetNotes())
                    codes.push_back(pNote->GetCode());
                // The first stem has 0x88001, 0x88002 and 0x88006, the joined one 0x88002 and
                // 0x88004. The pitch they share appears once, and the result is in ascending
                // order.
                EXPECT_EQ(codes, (std::vector<int> { 0x88001, 0x88002, 0x88004, 0x88006 }));
                // The first stem had one dot and the joined one two; the joined chord has two.
                // Dots do not keep stems apart here, only the duration code does.
                EXPECT_EQ(f.pStem->GetDots(), 2);
                EXPECT_EQ(f.pEvent->GetVoice(2), nullptr);
                EXPECT_EQ(f.pEvent->GetVoice(3), pKept) << "another duration stays";
                EXPECT_EQ(pKept->GetNotes().size(), 1u);
                EXPECT_EQ(f.pOtherStem->GetNotes().size(), 1u);
                EXPECT_FALSE(f.pStem->IsSelected());
            },
            [](F& f) {
                f.AddStem(f.pEvent, 5, 2, { 0x88002, 0x88004 })->SetParam(CDurationChunk::PARAM_DOTS, 2);
                f.AddStem(f.pEvent, 4, 3, { 0x88000 });
                f.pEvent->GetMeasure()->ApplyContext();
            } },
        { "CSystemManager::CopyInto of the piano behind the first bar of the plain part",
            [](F& f) {
                CSystemManager& target = f.Manager(2);
                f.Manager(0).CopyInto(&target, nullptr, &f.transaction, nullptr, 1);
                // The plain part has three columns and the piano eight, yet the result is nine:
                // the first column stays, and the copy takes the place of the two behind it
                // instead of pushing them back.
                EXPECT_EQ(target.GetSystemCount(), 1 + f.Manager(0).GetSystemCount());
                std::string reason;
                EXPECT_TRUE(ScoreGridsHold(f.Score(), &reason)) << reason;
            } },
        { "CScore::ScaleTextStyles over the styles, every bar column and the page templates",
            [](F& f) {
                // Measured in another part than the piano, to show that the scaling reaches every
                // part. At 150 percent the width grows by half, rounded down by the integer
                // division.
                const int nWidth = f.Manager(1).GetSystem(0)->GetWidth();
                f.Score().ScaleTextStyles(&f.transaction, 150);
                EXPECT_EQ(f.Manager(1).GetSystem(0)->GetWidth(), nWidth * 150 / 100);
            } },
        { "CPart::SwapSelectedVoiceLayers",
            [](F& f) {
                f.pStem->Select();
                f.pRest->Select();
                f.Score().GetPart(0)->SwapSelectedVoiceLayers(&f.transaction);
                // The 7 was the rest's layout order, so the stem has received it in the exchange.
                EXPECT_EQ(f.pStem->GetLayoutOrder(), 7);
                EXPECT_FALSE(f.pRest->IsSelected());
            } },
        { "CPart::DeleteSelection",
            [](F& f) {
                f.pOtherStem->Select();
                // Marks a chunk in the voice part as well. The command belongs to the piano alone,
                // so this chunk must survive and stay selected.
                f.pChunk->Select(); // in another part
                f.Score().GetPart(0)->DeleteSelection(&f.transaction);
                EXPECT_EQ(f.Measure(0, 1, 4)->CountVerticalEvents(), 1);
                EXPECT_TRUE(f.pChunk->IsSelected()) << "other parts keep theirs";
            } },
        { "CPart::ToggleSelectedStemParam5 and ChangeSelectedArticulation",
            [](F& f) {
                f.pStem->Select();
                CPart* pPart = f.Score().GetPart(0);
                // This command leaves the selection as it is, which the next one needs: without a
                // selected stem the toggle would find nothing to do.
                pPart->ChangeSelectedArticulation(&f.transaction, CStemChunk::ART_TENUTO, true);
                EXPECT_EQ(f.pStem->GetArticulations().bytes[TArticulations::TENUTO], -1);
                EXPECT_EQ(f.pOtherStem->GetArticulations().bytes[TArticulations::TENUTO], 0)
                    << "not selected";
                EXPECT_TRUE(f.pStem->IsSelected()) << "the articulation keeps the selection";
                // Read first, since the check is about the switch turning over and does not depend
                // on its starting value.
                const int nSwitch = f.pStem->GetParam(5);
                pPart->ToggleSelectedStemParam5(&f.transaction);
                EXPECT_EQ(f.pStem->GetParam(5), nSwitch ? 0 : 1);
                EXPECT_FALSE(f.pStem->IsSelected()) << "the toggle deselects";
            } },
        { "CPart::ShiftSelectedPitch and ClearSelectedArticulations",
            [](F& f) {
                f.pStem->Select();
                const int nCode = f.pStem->GetNotes()[0]->GetParam(CNoteChunk::PARAM_CODE);
                const int nOther = f.pOtherStem->GetNotes()[0]->GetParam(CNoteChunk::PARAM_CODE);
                CPart* pPart = f.Score().GetPart(0);
                pPart->ShiftSelectedPitch(&f.transaction, 2, 0);
                EXPECT_NE(f.pStem->GetNotes()[0]->GetParam(CNoteChunk::PARAM_CODE), nCode);
                EXPECT_EQ(f.pOtherStem->GetNotes()[0]->GetParam(CNoteChunk::PARAM_CODE), nOther);
                // Works on the same selection as the shift before it, so the shift must have left
                // the stem selected. The accent set by the fixture then goes.
                pPart->ClearSelectedArticulations(&f.transaction);
                EXPECT_EQ(f.pStem->GetArticulations().bytes[TArticulations::ACCENT], 0);
            } },
        { "CPart::ClearVoices clears the unused voices and keeps the used ones",
            [](F& f) {
                CSystemManager::VoiceUsage usage {};
                usage.fill(1);
                // The index is four voices per staff times the staff, plus the voice: 4 * 1 + 1 is
                // 5, voice 1 of the lower staff. A zero marks the voice as unused, and all others
                // stay at 1.
                usage[4 * 1 + 1] = 0; // the rest's voice on the lower staff
                f.Score().GetPart(0)->ClearVoices(&f.transaction, usage);
                EXPECT_EQ(f.pEvent->GetVoice(1), nullptr);
                EXPECT_EQ(f.pEvent->GetVoice(0), f.pStem);
            } },
        { "CPart::SetDistances and SetLineDistance",
            [](F& f) {
                CPart* pPart = f.Score().GetPart(1);
                pPart->SetDistances(&f.transaction, 914, 2743, 2600);
                pPart->SetLineDistance(&f.transaction, 170);
                // The distances are stored per bar column and per measure, so each column is
                // checked and not only the first.
                for (CSystem* pBar : pPart->GetSystemManager()->GetSystems()) {
                    EXPECT_EQ(pBar->GetParam(0), 914);
                    const CMeasure* pMeasure = pBar->GetMeasure(0);
                    EXPECT_EQ(pMeasure->GetParam(CMeasure::PARAM_SPACE_ABOVE), 2743);
                    EXPECT_EQ(pMeasure->GetParam(CMeasure::PARAM_SPACE_BELOW), 2600);
                    EXPECT_EQ(pMeasure->GetParam(CMeasure::PARAM_LINE_DISTANCE), 170);
                }
            } },
        // Each records a step of its own values: the table's step check shows it recorded.
        { "CSystemManager::ResendKeySignatures",
            [](F& f) {
                CKeySignatureChunk* pKey = f.Measure(0, 0, 0)->GetKeySignature();
                ASSERT_NE(pKey, nullptr);
                // The count must stay as it was, because sending a key again changes no value.
                // That a step was recorded all the same is checked by Edit.
                const int nBefore = pKey->GetCount();
                f.Manager(0).ResendKeySignatures(&f.transaction);
                EXPECT_EQ(pKey->GetCount(), nBefore);
            } },
        { "CSystemManager::ResendTimeSignatures",
            [](F& f) { f.Manager(0).ResendTimeSignatures(&f.transaction); } },
        { "CMeasure::ReanchorSpannerEnd moving a start to its chord",
            [](F& f) {
                f.Measure(0, 1, 4)->ReanchorSpannerEnd(&f.transaction, f.pSpanner->GetStartEnd(), nullptr);
                // The start stood at 1000, with the first chord at 3000. It moves to one unit
                // before the chord, so the spanner begins just ahead of it.
                EXPECT_EQ(f.pSpanner->GetStart()->GetPosition(), 2999);
            },
            withSpanner },
        { "CMeasure::ReanchorSpannerEnd deleting a spanner before the first chord",
            [](F& f) {
                CScoreObjectList removed;
                CMeasure* pMeasure = f.Measure(0, 1, 4);
                pMeasure->ReanchorSpannerEnd(&f.transaction, f.pSpanner->GetStartEnd(), &removed);
                // This spanner lies wholly between 100 and 200, before the first chord at 3000, so
                // there is no chord for it to start on. It is deleted, and the list reports three
                // objects for it.
                EXPECT_EQ(removed.size(), 3u);
                EXPECT_TRUE(f.Manager(0).GetStaff(1)->GetSpanners().empty());
            },
            [](F& f) {
                f.pSpanner = AddTestSpanner(f.Manager(0).GetStaff(1), f.transaction, f.Measure(0, 1, 4), 100,
                    f.Measure(0, 1, 4), 200);
                ASSERT_NE(f.pSpanner, nullptr);
            } },
    };
    // The steps below depend on each other. Saving comes after the preparation, so undo has to
    // return to the prepared state and not to the bare fixture.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CEditFixture f;
        if (c.prepare)
            c.prepare(f);
        const std::vector<BYTE> before = f.Save();
        // Stops the whole test when the edit does not give exactly one step, since the undo that
        // follows would then take back something else.
        ASSERT_TRUE(f.Edit(c.edit));
        std::string reason;
        EXPECT_TRUE(ScoreGridsHold(f.Score(), &reason)) << reason;
        const std::vector<BYTE> edited = f.Save();
        // Both files read back into the scores they were saved from.
        const bool bReadsBack = ReopenedScoreBytes(before) == before && ReopenedScoreBytes(edited) == edited;
        // Reopening and saving again must give the same bytes. This keeps the later comparisons
        // meaningful: a value that a load drops or changes would otherwise go unnoticed. The bytes
        // are compared as a whole, so a failure prints no dump.
        EXPECT_TRUE(bReadsBack) << "saved and read back";
        ASSERT_TRUE(f.stack.Undo());
        EXPECT_TRUE(f.Save() == before);
        EXPECT_TRUE(ScoreGridsHold(f.Score()));
        // Redo has to recreate objects that undo removed, under the same ids, or this file would
        // differ from the edited one.
        ASSERT_TRUE(f.stack.Redo());
        EXPECT_TRUE(f.Save() == edited);
        // A second undo follows the redo because the objects may be new ones by now. Operations
        // that held on to the old pointers would miss their targets here.
        ASSERT_TRUE(f.stack.Undo());
        EXPECT_TRUE(f.Save() == before);
    }
}

// Spanners of every kind the score's property rows change, two of each (the second of another
// kind or ratio where the row picks one), on the piano's upper staff and the voice part's staff.
struct CPropertySpanners
{
    // The bench owns the score, so the pointers in the lists below are good for as long as this
    // struct lives and the spanners stay in place.
    CSpannerBench bench;
    std::vector<CAccelerandoChunkData*> accelerandos;
    std::vector<CCrescendoChunkData*> crescendos;
    std::vector<CHairpinChunkData*> hairpins;
    std::vector<CSlurChunkData*> slurs;
    std::vector<CTrillChunkData*> trills;
    std::vector<CTupletChunkData*> tuplets;

    CPropertySpanners()
    {
        CEditContext& c = bench.context;
        CMeasure* pFrom = bench.Measure(0);
        CMeasure* pTo = bench.Measure(1);
        CMeasure* pOtherFrom = c.Manager(1).GetStaff(0)->GetMeasure(0);
        CMeasure* pOtherTo = c.Manager(1).GetStaff(0)->GetMeasure(1);
        // The three chords stand in the third bar at 1000, 2000 and 3000 and serve the tuplets.
        // The other spanners lie in the first two bars.
        bench.AddChord(2, 1000, 0, { 0x88001 });
        bench.AddChord(2, 2000, 0, { 0x88002 });
        bench.AddChord(2, 3000, 0, { 0x88003 });
        // Recorded as one step, so the stack is not empty when a row starts. The row test
        // therefore counts steps from there on.
        EXPECT_TRUE(bench.Edit([&] {
            CEditTransaction* t = &c.transaction;
            accelerandos = { CAccelerandoChunkData::Create(
                                 t, pFrom, 1000, pTo, 5000, CAccelerandoChunkData::KIND_ACCELERANDO),
                CAccelerandoChunkData::Create(
                    t, pOtherFrom, 1500, pOtherTo, 5500, CAccelerandoChunkData::KIND_RITENUTO) };
            crescendos = { CCrescendoChunkData::Create(t, pFrom, 1000, pTo, 5000, 1),
                CCrescendoChunkData::Create(t, pOtherFrom, 1500, pOtherTo, 5500, 2) };
            hairpins = { CHairpinChunkData::Create(t, pFrom, 1000, pTo, 5000, 1),
                CHairpinChunkData::Create(t, pOtherFrom, 1500, pOtherTo, 5500, 2) };
            slurs = { CSlurChunkData::Create(t, pFrom, 1000, pTo, 5000),
                CSlurChunkData::Create(t, pOtherFrom, 1000, pOtherTo, 5000) };
            trills = { CTrillChunkData::Create(t, pFrom, 1000, pTo, 5000),
                CTrillChunkData::Create(t, pOtherFrom, 1000, pOtherTo, 5000) };
            // The first range, 999 to 1999, takes in only the chord at 1000; the second, 2999 to
            // 3001, only the one at 3000. No chord is in both, so each tuplet can have its own
            // ratio.
            tuplets = { CTupletChunkData::Create(t, bench.Measure(2), 999, bench.Measure(2), 1999),
                CTupletChunkData::Create(t, bench.Measure(2), 2999, bench.Measure(2), 3001) };
            // The guard keeps a failed creation from ending the program here; Complete then
            // reports the null.
            if (tuplets[1])
                tuplets[1]->ChangeData(t, 5, 4, "5");
        }));
    }
    // Has to be true before a row runs, as the rows use the list entries without checking them. A
    // creation that failed shows up as a null entry.
    bool Complete() const
    {
        // True when the list does contain a null, in spite of its name, which is why the result
        // below is negated.
        const auto none
            = [](const auto& list) { return std::find(list.begin(), list.end(), nullptr) != list.end(); };
        return !(none(accelerandos) || none(crescendos) || none(hairpins) || none(slurs) || none(trills)
            || none(tuplets));
    }
};

// Each row calls one property setter of the score and checks that spanners of the chosen kind take
// the values while others keep theirs. The loop then sees to the step count, the name of the step,
// and undo and redo by comparing files.
TEST(EditUndoTest, ScorePropertyRowsChangeTheirKindInEveryPartInOneNamedStep)
{
    using S = CPropertySpanners;
    struct Case
    {
        const char* what;
        UINT nName; // 0: the step is the caller's
        std::function<void(S&, CScore&, CEditTransaction*)> edit;
    };
    const Case cases[] = {
        { "accelerandos of one kind", 44108,
            [](S& s, CScore& score, CEditTransaction* t) {
                // Index 0 is the accelerando and index 1 the ritenuto. The call names the latter,
                // so the first one's end value must not move.
                const int nOtherEnd = s.accelerandos[0]->GetEnd();
                score.SetAccelerandoProperties(t, 80, 140, CAccelerandoChunkData::KIND_RITENUTO);
                EXPECT_EQ(s.accelerandos[1]->GetBegin(), 80);
                EXPECT_EQ(s.accelerandos[1]->GetEnd(), 140);
                EXPECT_EQ(s.accelerandos[0]->GetEnd(), nOtherEnd) << "another kind";
            } },
        { "crescendos of one kind", 44104,
            [](S& s, CScore& score, CEditTransaction* t) {
                const int nOtherEnd = s.crescendos[1]->GetEndPermill();
                score.SetCrescendoProperties(t, 900, 1300, 1);
                EXPECT_EQ(s.crescendos[0]->GetBeginPermill(), 900);
                EXPECT_EQ(s.crescendos[0]->GetEndPermill(), 1300);
                EXPECT_EQ(s.crescendos[1]->GetEndPermill(), nOtherEnd);
            } },
        { "hairpins of one kind, in the other part", 44104,
            [](S& s, CScore& score, CEditTransaction* t) {
                // Kind 2 is the hairpin in the voice part. It shows that the setter goes through
                // all parts, and that the piano's hairpin of kind 1 is passed over.
                const int nOtherBegin = s.hairpins[0]->GetBeginPermill();
                score.SetHairpinProperties(t, 1100, 600, 2);
                EXPECT_EQ(s.hairpins[1]->GetBeginPermill(), 1100);
                EXPECT_EQ(s.hairpins[0]->GetBeginPermill(), nOtherBegin);
            } },
        { "every slur", 44105,
            [](S& s, CScore& score, CEditTransaction* t) {
                score.SetSlurProperties(t, 33, 0);
                for (CSlurChunkData* pSlur : s.slurs) {
                    EXPECT_EQ(pSlur->GetExtendDuration(), 33);
                    // The mark reads true although the second argument of the call was 0.
                    EXPECT_TRUE(pSlur->IsExtendMarked()) << "extension switched off";
                }
            } },
        { "every trill", 44107,
            [](S& s, CScore& score, CEditTransaction* t) {
                score.SetTrillProperties(t, 9);
                for (CTrillChunkData* pTrill : s.trills)
                    EXPECT_EQ(pTrill->GetValue(), 9);
            } },
        { "tuplets of one ratio", 0,
            [](S& s, CScore& score, CEditTransaction* t) {
                const CString strOther = s.tuplets[0]->GetText();
                // Only the tuplet changed to 5 against 4 in the constructor matches the ratio
                // given. It had the label 5 and now reads 5:4; the other one keeps its text.
                score.SetTupletData(t, 5, 4, "5:4");
                EXPECT_EQ(s.tuplets[1]->GetText(), CString("5:4"));
                EXPECT_EQ(s.tuplets[0]->GetText(), strOther) << "another ratio";
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        S s;
        ASSERT_TRUE(s.Complete());
        CEditContext& context = s.bench.context;
        const std::vector<BYTE> before = context.Save();
        // The constructor has already recorded a step, so the new one is found at index nSteps and
        // not at 0.
        const int nSteps = context.stack.GetCount();
        // A row with a name number opens and closes its own group, so it is called bare and the
        // name can be checked. A row with 0 records into the caller's group and has to be wrapped
        // in Edit.
        if (c.nName)
            c.edit(s, context.Score(), &context.transaction);
        else
            ASSERT_TRUE(s.bench.Edit([&] { c.edit(s, context.Score(), &context.transaction); }));
        ASSERT_EQ(context.stack.GetCount(), nSteps + 1);
        if (c.nName) {
            EXPECT_EQ(context.stack.GetGroup(nSteps)->GetNameId(), c.nName);
        }
        const std::vector<BYTE> edited = context.Save();
        // Rules out a setter that records a step without changing anything, for which the undo and
        // redo checks would pass as well.
        EXPECT_FALSE(edited == before);
        ASSERT_TRUE(context.stack.Undo());
        EXPECT_TRUE(context.Save() == before);
        ASSERT_TRUE(context.stack.Redo());
        EXPECT_TRUE(context.Save() == edited);
    }
    // Crescendos and hairpins answer to kinds 1 and 2 only: nothing is recorded.
    S s;
    CEditContext& context = s.bench.context;
    // The last two calls use kinds 0 and 3, one on each side of the valid pair. The number of
    // steps must stay as it is here.
    const int nSteps = context.stack.GetCount();
    context.Score().SetCrescendoProperties(&context.transaction, 900, 1200, 0);
    context.Score().SetHairpinProperties(&context.transaction, 900, 1200, 3);
    EXPECT_EQ(context.stack.GetCount(), nSteps);
}

// Highlights objects of different kinds in two parts, then clears them with one call. Highlighting
// is a matter of display and not of the document, so no undo step may appear.
TEST(EditUndoTest, ClearingHighlightsReachesEveryPartsSymbolsBarlinesAndSpanners)
{
    CEditFixture f;
    f.AddSpanner();
    CSystem* pThreeFour = f.Manager(0).GetSystem(4);
    ASSERT_NE(pThreeFour->GetTimeSignature(), nullptr);
    // The list takes one object from each place the clearing has to visit: plain chunks, vertical
    // events, a time signature, inner and outer barlines, and a spanner. The first start barline
    // is included as no column before it ends with it.
    const std::vector<CScoreObject*> lit = { f.pChunk, f.pEvent, pThreeFour->GetTimeSignature(),
        pThreeFour->GetEndBarline(), f.Manager(0).GetSystem(0)->GetStartBarline(),
        f.Manager(1).GetLastSystem()->GetEndBarline(), f.pSpanner };
    for (CScoreObject* pObject : lit)
        pObject->Highlight();
    f.Score().ClearHighlights();
    for (const CScoreObject* pObject : lit)
        EXPECT_FALSE(pObject->IsHighlighted()) << std::hex << pObject->GetTag();
    EXPECT_EQ(f.stack.GetCount(), 0);
}

// Runs the same steps once with history and once without, since the refusals and the choice of
// staves must not depend on recording.
TEST(EditUndoTest, AStaffGoesWithItsOssiaStavesButThePartKeepsOne)
{
    struct Case
    {
        const char* what;
        bool bRecording;
    };
    for (const Case c : { Case { "recorded", true }, Case { "direct", false } }) {
        SCOPED_TRACE(c.what);
        CEditFixture f;
        // Built without an undo stack, so its edits leave no step. It shares the document's id
        // counter, which keeps new ids distinct from those the fixture has given out.
        CEditTransaction direct(&f.document, &f.document.GetObjectIdCounter());
        CEditTransaction& transaction = c.bRecording ? f.transaction : direct;
        CSystemManager& voice = f.Manager(1);
        voice.InsertStaffUndoable(nullptr, CStaff::KIND_OSSIA_BELOW, 1);
        // The only main staff with its ossia staff: refused, nothing recorded.
        transaction.BeginGroup(1);
        // Deleting the main staff would take its ossia along and leave the part with no staff. The
        // call has to refuse before it changes anything, so that the staff count stays 2 and the
        // empty group leaves no step.
        EXPECT_FALSE(DeleteStaffUndoable(transaction, voice.GetStaff(0)));
        transaction.EndGroup();
        EXPECT_EQ(voice.GetStaffCount(), 2);
        EXPECT_EQ(f.stack.GetCount(), 0);
        // An ossia staff on its own goes alone.
        transaction.BeginGroup(1);
        EXPECT_TRUE(DeleteStaffUndoable(transaction, voice.GetStaff(1)));
        transaction.EndGroup();
        EXPECT_EQ(voice.GetStaffCount(), 1);
        // The piano's upper staff leaves the ossia staff above the lower one alone.
        CSystemManager& piano = f.Manager(0);
        // The order is now upper, ossia, lower. The ossia is of the kind that stands above its
        // main staff, so it belongs to the lower one. Deleting the upper staff must leave it, and
        // it moves up to index 0.
        piano.InsertStaffUndoable(nullptr, CStaff::KIND_OSSIA_ABOVE, 1);
        transaction.BeginGroup(1);
        EXPECT_TRUE(DeleteStaffUndoable(transaction, piano.GetStaff(0)));
        transaction.EndGroup();
        ASSERT_EQ(piano.GetStaffCount(), 2);
        EXPECT_EQ(piano.GetStaff(0)->GetKind(), int(CStaff::KIND_OSSIA_ABOVE));
        std::string reason;
        EXPECT_TRUE(piano.CheckGrid(&reason)) << reason;
    }
}

// Runs operations directly, without a transaction, to see their own answer. An operation that
// cannot do its work has to return false and leave the score byte for byte as it was.
TEST(EditUndoTest, SymbolInsertionsRefuseTakenPlacesAndDeletionsMissingTargets)
{
    CEditFixture f;
    CMeasure* pKeyMeasure = f.Measure(0, 0, 0);
    CClefChunk* pBass = f.Measure(0, 1, 0)->GetStartClef();
    CSystem* pThreeFour = f.Manager(0).GetSystem(4);
    CBarlineChunk* pFinal = f.Manager(0).GetLastSystem()->GetEndBarline();
    // Drawn before the file is saved, so the comparison afterwards is not affected by a changed id
    // counter.
    const DWORD freshId = f.transaction.NewObjectId();
    const std::vector<BYTE> before = f.Save();
    struct Case
    {
        const char* what;
        std::unique_ptr<COperation> pOperation;
    };
    Case cases[] = {
        { "a second key signature written at one measure",
            std::make_unique<COpKeySignatureIns>(pKeyMeasure, freshId) },
        { "a clef under an id the measure holds",
            std::make_unique<COpClefIns>(f.Measure(0, 1, 0), 100, pBass->GetObjectId()) },
        { "a jump under an id the barline holds",
            std::make_unique<COpJumpSymbolIns>(pFinal, pFinal->GetJumps().front()->GetObjectId(), 1) },
        { "a time signature insertion with id 0", std::make_unique<COpTimeSignatureIns>(pThreeFour, 0) },
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The result is false in each row for a different reason: the place is taken, the id is in
        // use in that measure or barline, or the id is 0.
        EXPECT_FALSE(c.pOperation->Do());
    }
    EXPECT_TRUE(f.Save() == before);
    // Deletions whose target went away behind their back fail and change nothing.
    auto pKeyDel = std::make_unique<COpKeySignatureDel>(pKeyMeasure->GetKeySignature());
    // The deletions are all built while their targets exist. Each is then run twice: the first run
    // succeeds, and the second finds nothing left to delete.
    auto pTimeDel = std::make_unique<COpTimeSignatureDel>(pThreeFour->GetTimeSignature());
    auto pJumpDel = std::make_unique<COpJumpSymbolDel>(pFinal->GetJumps().front());
    auto pClefDel = std::make_unique<COpClefDel>(pBass);
    ASSERT_TRUE(pKeyDel->Do());
    ASSERT_TRUE(pTimeDel->Do());
    ASSERT_TRUE(pJumpDel->Do());
    ASSERT_TRUE(pClefDel->Do());
    const std::vector<BYTE> deleted = f.Save();
    EXPECT_FALSE(pKeyDel->Do());
    EXPECT_FALSE(pTimeDel->Do());
    EXPECT_FALSE(pJumpDel->Do());
    EXPECT_FALSE(pClefDel->Do());
    // Compared with the file saved after the first round, so a second run that damaged something
    // else would show.
    EXPECT_TRUE(f.Save() == deleted);
    EXPECT_TRUE(ScoreGridsHold(f.Score()));
}

// Notes the id of the part and of one child of each kind, deletes the part and undoes that. Later
// steps in a history refer to objects by such ids, so getting back equal content under new ids
// would not be enough.
TEST(EditUndoTest, ADeletedPartComesBackWithTheIdsOfItsChildren)
{
    CEditFixture f;
    CPart* pPart = f.Score().GetPart(2);
    const DWORD partId = pPart->GetObjectId();
    CSystem* pFirst = pPart->GetSystemManager()->GetFirstSystem();
    const DWORD systemId = pFirst->GetObjectId();
    const DWORD staffId = pPart->GetSystemManager()->GetStaff(0)->GetObjectId();
    const DWORD measureId = pFirst->GetMeasure(0)->GetObjectId();
    const DWORD startId = pFirst->GetStartBarline()->GetObjectId();
    const DWORD endId = pFirst->GetEndBarline()->GetObjectId();
    ASSERT_TRUE(f.Edit([](CEditFixture& e) { DeletePartUndoable(e.transaction, e.Score().GetPart(2)); }));
    EXPECT_EQ(f.Score().GetPartCount(), 2);
    EXPECT_EQ(f.Score().FindPart(partId), nullptr);
    ASSERT_TRUE(f.stack.Undo());
    // Looked up by id, because pPart and pFirst must not be used once the part has been deleted.
    CPart* pBack = f.Score().FindPart(partId);
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetIndex(), 2);
    CSystem* pBackFirst = pBack->GetSystemManager()->GetFirstSystem();
    EXPECT_EQ(pBackFirst->GetObjectId(), systemId);
    EXPECT_EQ(pBack->GetSystemManager()->GetStaff(0)->GetObjectId(), staffId);
    EXPECT_EQ(pBackFirst->GetMeasure(0)->GetObjectId(), measureId);
    EXPECT_EQ(pBackFirst->GetStartBarline()->GetObjectId(), startId);
    EXPECT_EQ(pBackFirst->GetEndBarline()->GetObjectId(), endId);
    EXPECT_EQ(pBack->GetSystemManager()->GetSystemCount(), 3);
    EXPECT_EQ(pBack->GetSystemManager()->GetStaffCount(), 2);
}

// An inverse can outlive the part it refers to. Here the part goes after the inverse is made, and
// running the inverse must restore the drum settings and leave the part unset.
TEST(EditUndoTest, ADrumTrackUndoneAfterItsDrumPartWasDeletedKeepsTheSettingsWithoutPart)
{
    CEditFixture f;
    CDrumTrack rock;
    rock.Insert("Rock", 1);
    CPart* pDrums = f.Score().GetPart(2);
    f.Score().SetDrumAccompaniment(&rock, pDrums);
    ASSERT_EQ(f.Score().GetDrumPart(), pDrums);
    // A copy, since the score's own entries are replaced by the change that follows.
    const std::vector<CDrumData> applied = f.Score().GetDrumTrack().GetEntries();
    COpScoreDrumTrack change(&f.Score(), CDrumTrack(), nullptr);
    ASSERT_TRUE(change.Do());
    // Made while the drum part still exists, so it has that part on record. It is run by hand
    // below and does not go through the undo stack.
    std::unique_ptr<COperation> pInverse = change.CreateInverse();
    ASSERT_TRUE(f.Edit([&](CEditFixture& e) { DeletePartUndoable(e.transaction, pDrums); }));
    EXPECT_TRUE(pInverse->Do());
    const std::vector<CDrumData>& restored = f.Score().GetDrumTrack().GetEntries();
    ASSERT_EQ(restored.size(), applied.size());
    // The entries are compared by name, after the sizes have been found equal, so indexing both
    // lists together is allowed.
    for (std::size_t i = 0; i < restored.size(); ++i)
        EXPECT_EQ(restored[i].GetName(), applied[i].GetName());
    EXPECT_EQ(f.Score().GetDrumPart(), nullptr);
}

// A stored denominator of 0 is unusual but can be kept by the chunk. Undo has to put back exactly
// that number, with the numerator and the courtesy flag, and not a cleaned-up value.
TEST(EditUndoTest, AnUndoneTimeSignatureChangeKeepsAStoredDenominatorOfZero)
{
    CEditFixture f;
    CTimeSignatureChunk* pTime = f.Manager(0).GetSystem(0)->GetTimeSignature();
    ASSERT_NE(pTime, nullptr);
    // Written directly, so this odd state is the old value that the recorded change picks up.
    ASSERT_TRUE(pTime->SetDirect(4, 0, true));
    ASSERT_TRUE(f.Edit([&](CEditFixture& e) { e.Run<COpTimeSignatureChg>(pTime, 6, 8, false); }));
    EXPECT_EQ(pTime->GetDenominator(), 8);
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(pTime->GetNumerator(), 4);
    EXPECT_EQ(pTime->GetDenominator(), 0);
    EXPECT_TRUE(pTime->GetShowCourtesy());
}

// The first step makes a 3:2 tuplet labelled 3 and the second turns it into 5:4 labelled 5. One
// undo takes back the second step alone, and all three values have to return together.
TEST(EditUndoTest, AnUndoneTupletRatioChangeRestoresBothCountsAndTheLabel)
{
    CEditFixture f;
    CTupletChunkData* pTuplet = nullptr;
    ASSERT_TRUE(f.Edit([&](CEditFixture& e) {
        pTuplet
            = CTupletChunkData::Create(&e.transaction, e.Measure(0, 1, 4), 2999, e.Measure(0, 1, 4), 9001);
        ASSERT_NE(pTuplet, nullptr);
        pTuplet->ChangeData(&e.transaction, 3, 2, "3");
    }));
    ASSERT_TRUE(f.Edit([&](CEditFixture& e) { pTuplet->ChangeData(&e.transaction, 5, 4, "5"); }));
    EXPECT_EQ(pTuplet->GetActualCount(), 5);
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(pTuplet->GetActualCount(), 3);
    EXPECT_EQ(pTuplet->GetNormalCount(), 2);
    EXPECT_EQ(pTuplet->GetText(), CString("3"));
}

// Changes the four values of a metronome mark in one operation and expects all of them back, above
// all the display flag, which is easily forgotten beside the numbers.
TEST(EditUndoTest, AnUndoneTempoMarkChangeRestoresTheDisplayFlagWithTheNumbers)
{
    CEditFixture f;
    f.AddMeasureSymbols(f.Measure(0, 0, 2));
    CTempoMarkChunk* pMark = nullptr;
    // Takes the first metronome mark among the symbols; the others fail the cast and leave the
    // pointer null for the next round.
    for (CMeasureChunk* pChunk : f.Measure(0, 0, 2)->GetChunks())
        if (!pMark)
            pMark = dynamic_cast<CTempoMarkChunk*>(pChunk);
    ASSERT_NE(pMark, nullptr);
    const bool bShown = pMark->IsShown();
    const int nNoteValue = pMark->GetNoteValue();
    const int nDots = pMark->GetDots();
    const int nBpm = pMark->GetBpm();
    ASSERT_TRUE(f.Edit([&](CEditFixture& e) {
        // Every new value is derived from the old one so that it surely differs: the note value
        // becomes 8, or 2 if it was 8 already, and the flag is turned over.
        e.Run<COpTempoMarkData>(pMark, nNoteValue == 8 ? 2 : 8, nDots + 1, nBpm + 7, !bShown);
    }));
    EXPECT_EQ(pMark->IsShown(), !bShown);
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(pMark->IsShown(), bShown);
    EXPECT_EQ(pMark->GetNoteValue(), nNoteValue);
    EXPECT_EQ(pMark->GetDots(), nDots);
    EXPECT_EQ(pMark->GetBpm(), nBpm);
}

// The first column is the special case, because its start barline is not shared with a column
// before it. Either of its two barlines may go with it, and undo must put the right one back on
// the right side.
TEST(EditUndoTest, ADeletedFirstBarColumnBringsBackTheBarlineOfItsSide)
{
    struct Case
    {
        bool bStartSide;
    };
    for (const Case c : { Case { true }, Case { false } }) {
        SCOPED_TRACE(c.bStartSide ? "start side" : "end side");
        CEditFixture f;
        CSystemManager& manager = f.Manager(2);
        CSystem* pFirst = manager.GetFirstSystem();
        const DWORD systemId = pFirst->GetObjectId();
        const DWORD startId = pFirst->GetStartBarline()->GetObjectId();
        const DWORD endId = pFirst->GetEndBarline()->GetObjectId();
        // With the start side chosen, the first barline goes and the old end barline is left to
        // open the part. With the end side it is the other way round.
        const DWORD droppedId = c.bStartSide ? startId : endId;
        ASSERT_TRUE(
            f.Edit([&](CEditFixture& e) { DeleteSystemUndoable(e.transaction, pFirst, c.bStartSide); }));
        EXPECT_EQ(manager.FindBarline(droppedId), nullptr);
        EXPECT_EQ(manager.GetSystemCount(), 2);
        ASSERT_TRUE(f.stack.Undo());
        CSystem* pBack = manager.GetFirstSystem();
        EXPECT_EQ(pBack->GetObjectId(), systemId);
        EXPECT_EQ(pBack->GetStartBarline()->GetObjectId(), startId);
        EXPECT_EQ(pBack->GetEndBarline()->GetObjectId(), endId);
        // The second column must again begin with the barline that ends the first, as one shared
        // object. Two barlines with equal values would not do.
        EXPECT_EQ(manager.GetSystem(1)->GetStartBarline()->GetObjectId(), endId);
        std::string reason;
        EXPECT_TRUE(manager.CheckGrid(&reason)) << reason;
    }
}

// Inserts a column in front of the first one with and without recording. Both ways have to give
// the same arrangement of barlines and a measure for each staff.
TEST(EditUndoTest, ARecordedInsertionLaysOutBarlinesAsTheDirectOne)
{
    for (bool bRecording : { false, true }) {
        SCOPED_TRACE(bRecording ? "recorded" : "direct");
        CEditFixture f;
        CEditTransaction direct(&f.document, &f.document.GetObjectIdCounter());
        CEditTransaction& transaction = bRecording ? f.transaction : direct;
        CSystemManager& manager = f.Manager(2);
        CBarlineChunk* pFirst = manager.GetFirstSystem()->GetStartBarline();
        transaction.BeginGroup(1);
        CSystem* pNew = manager.InsertSystemUndoable(&transaction, 0, false);
        transaction.EndGroup();
        ASSERT_EQ(pNew, manager.GetFirstSystem());
        // The barline that used to open the part now ends the new column, so the new barline is
        // the one at its start.
        EXPECT_EQ(pNew->GetEndBarline(), pFirst);
        EXPECT_EQ(pNew->GetMeasureCount(), 2);
        EXPECT_NE(pNew->GetMeasure(1), nullptr);
        EXPECT_EQ(f.stack.GetCount(), bRecording ? 1 : 0);
    }
}

// Runs each edit twice on two equal scores, once as a recorded operation and once through its
// direct form, and compares the files. This ties the two together: a change to one of them has to
// be made in the other.
TEST(EditUndoTest, EachDirectFormLeavesTheScoreAsItsRecordedOperationDoes)
{
    using MakeOperation = std::function<std::unique_ptr<CAtomOperation>(CEditFixture&)>;
    using Direct = std::function<bool(CEditFixture&)>;
    const auto part = [](CEditFixture& f) { return f.pScore->GetPart(2); };
    const auto column = [](CEditFixture& f, int nIndex) { return f.Manager(2).GetSystem(nIndex); };
    // Fixed ids, so that the recorded and the direct insertion hand out the same ones. They are
    // far above those the fixture has drawn, which keeps them from clashing.
    const TPartIds partIds { 90010, 90011, 90012, 90013, 90014, 90015 };
    const struct
    {
        const char* name;
        MakeOperation makeOperation;
        Direct direct;
    } cases[] = {
        { "bar column parameter",
            [&](CEditFixture& f) { return std::make_unique<COpSystemFavSysParam>(column(f, 1), 1, 777); },
            [&](CEditFixture& f) { return column(f, 1)->SetParamDirect(1, 777); } },
        { "part parameter", [&](CEditFixture& f) { return std::make_unique<COpPartParam>(part(f), 2, 555); },
            [&](CEditFixture& f) { return part(f)->SetParamDirect(2, 555); } },
        { "bar column deletion",
            [&](CEditFixture& f) { return std::make_unique<COpSystemDel>(column(f, 1), true); },
            [&](CEditFixture& f) { return column(f, 1)->DeleteDirect(true); } },
        { "inner bar column insertion",
            [&](CEditFixture& f) { return std::make_unique<COpSystemIns>(part(f), 90001, 90002, 1, false); },
            [&](CEditFixture& f) { return part(f)->InsertSystemDirect(90001, 90002, 1, false); } },
        { "first bar column insertion",
            [&](CEditFixture& f) { return std::make_unique<COpSystemIns>(part(f), 90001, 90002, 0, false); },
            [&](CEditFixture& f) { return part(f)->InsertSystemDirect(90001, 90002, 0, false); } },
        { "staff template",
            [&](CEditFixture& f) { return std::make_unique<COpStaffTemplate>(f.Manager(2).GetStaff(1), 1); },
            [&](CEditFixture& f) { return f.Manager(2).GetStaff(1)->SetTemplateDirect(1); } },
        { "part insertion",
            [&](CEditFixture& f) { return std::make_unique<COpPartIns>(f.pScore.get(), 1, partIds); },
            [&](CEditFixture& f) {
                // Here 90012 comes before 90011, unlike in the list above. The order follows this
                // function's own parameters, and the file comparison fails if an id goes to the
                // wrong object.
                return f.pScore->InsertPartDirect(1, 90010, 90012, 90011, 90013, 90014, 90015);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two separate fixtures, each built the same way from the start, so any difference in the
        // files comes from the edit.
        CEditFixture recorded;
        recorded.transaction.BeginGroup(1);
        EXPECT_TRUE(recorded.transaction.Execute(c.makeOperation(recorded)));
        recorded.transaction.EndGroup();
        CEditFixture direct;
        EXPECT_TRUE(c.direct(direct));
        EXPECT_TRUE(recorded.Save() == direct.Save());
    }

    // Ids the score holds already are refused, changing nothing.
    CEditFixture f;
    const std::vector<BYTE> before = f.Save();
    // Tries the id of an existing column for a new one. The calls after it try a part id of 0 and
    // the id of an existing part. All are refused before anything is inserted.
    EXPECT_FALSE(part(f)->InsertSystemDirect(column(f, 0)->GetObjectId(), 0, 1, false));
    EXPECT_FALSE(f.pScore->InsertPartDirect(0, 0, 90012, 90011, 90013, 90014, 90015));
    EXPECT_FALSE(f.pScore->InsertPartDirect(0, part(f)->GetObjectId(), 90012, 90011, 90013, 90014, 90015));
    EXPECT_TRUE(f.Save() == before);
}

// The lookup is limited to the staff's own row: it finds its own measure, but not 0 and not the
// measure of the same bar on the staff above.
TEST(EditUndoTest, AStaffFindsOnlyItsOwnMeasuresById)
{
    CEditFixture f;
    CStaff* pStaff = f.Manager(2).GetStaff(1);
    CMeasure* pMeasure = pStaff->GetMeasure(1);
    EXPECT_EQ(pStaff->FindMeasure(pMeasure->GetObjectId()), pMeasure);
    EXPECT_EQ(pStaff->FindMeasure(0), nullptr);
    EXPECT_EQ(pStaff->FindMeasure(f.Manager(2).GetStaff(0)->GetMeasure(1)->GetObjectId()), nullptr);
}

// Dragging gives many small steps. Steps of one kind on one object merge when each starts where
// the last one ended, so the group keeps a single operation from the first old value to the last
// new one.
TEST(EditUndoTest, RunsOfMovesAndResizesMergeIntoOneOperation)
{
    CEditFixture f;
    CSystem* pSystem = f.Manager(1).GetSystem(3);
    pSystem->SetWidth(100);
    ASSERT_TRUE(f.Edit([&](CEditFixture& e) {
        // Goes 100 to 200 to 300 to 250, which becomes one move from 100 to 250. The widths 120,
        // 140 and 130 merge in the same way, so the group has two members.
        for (int nPosition : { 200, 300, 250 })
            e.pChunk->SetPosition(&e.transaction, nPosition);
        for (int nWidth : { 120, 140, 130 })
            e.Run<COpSystemResize>(pSystem, nWidth);
    }));
    const CMultiOperation& group = *f.stack.GetGroup(0);
    ASSERT_EQ(group.GetCount(), 2);
    const auto& move = dynamic_cast<const COpMeasureChunkMove&>(*group.GetMembers().front());
    EXPECT_EQ(move.GetOldPosition(), 100);
    EXPECT_EQ(move.GetNewPosition(), 250);
    EXPECT_EQ(pSystem->GetWidth(), 130);
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(f.pChunk->GetPosition(), 100);
    EXPECT_EQ(pSystem->GetWidth(), 100);

    // Moves that do not chain stay apart.
    ASSERT_TRUE(f.Edit([&](CEditFixture& e) {
        e.pChunk->SetPosition(&e.transaction, 400);
        // Moves the chunk without recording. The first step ended at 400 and the next one begins
        // at 500, so they do not chain. Merged, they would lose the place between them.
        e.pChunk->SetPositionDirect(500);
        e.pChunk->SetPosition(&e.transaction, 600);
    }));
    EXPECT_EQ(f.stack.GetGroup(0)->GetCount(), 2);
    // Still one step in all: the group undone above was dropped when this new edit was recorded.
    EXPECT_EQ(f.stack.GetCount(), 1);
}

// The pointer stays in use through edit, undo and redo, which shows that the chunk is moved
// between the measures and not deleted and made anew. Measure and position have to change together
// each way.
TEST(EditUndoTest, AChunkMovedToAnotherMeasureGoesBackAsTheSameObject)
{
    CEditFixture f;
    CMeasure* pSource = f.pChunk->GetMeasure();
    CMeasure* pDestination = f.Measure(1, 0, 6);
    ASSERT_TRUE(f.Edit([&](CEditFixture& e) { e.pChunk->MoveTo(&e.transaction, pDestination, 3000); }));
    EXPECT_EQ(f.pChunk->GetMeasure(), pDestination);
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(f.pChunk->GetMeasure(), pSource);
    EXPECT_EQ(f.pChunk->GetPosition(), 100);
    ASSERT_TRUE(f.stack.Redo());
    EXPECT_EQ(f.pChunk->GetMeasure(), pDestination);
    EXPECT_EQ(f.pChunk->GetPosition(), 3000);
}

// Undoing a deletion makes a new chunk by its tag. For a meta event this must restore the subtype
// too, while a clef cannot be made this way and its inverse has to fail without effect.
TEST(EditUndoTest, AnUndoneChunkDeletionRecreatesAMetaChunkButNoClef)
{
    CEditFixture f;
    CMeasure* pMeasure = f.Measure(1, 0, 6);
    const DWORD id = f.transaction.NewObjectId();
    CMetaEvChunk* pMeta
        = CMetaEvChunk::InsertText(nullptr, pMeasure, id, CMidiChunk::META_TRACK_NAME, 4000, "Oboe");
    ASSERT_NE(pMeta, nullptr);
    // Read back from the chunk and not taken from the call, so the check compares with what was
    // really stored.
    const int nPosition = pMeta->GetPosition();
    ASSERT_TRUE(f.Edit([&](CEditFixture& e) { e.Run<COpMeasureChunkDel>(pMeta); }));
    EXPECT_EQ(pMeasure->FindChunk(id), nullptr);
    ASSERT_TRUE(f.stack.Undo());
    // Found by id, as pMeta is not to be used after the deletion.
    const auto* pBack = dynamic_cast<const CMetaEvChunk*>(pMeasure->FindChunk(id));
    ASSERT_NE(pBack, nullptr);
    EXPECT_EQ(pBack->GetTag(), CMetaEvChunk::TAG);
    EXPECT_EQ(pBack->GetPosition(), nPosition);
    EXPECT_EQ(pBack->GetSubtype(), DWORD(CMidiChunk::META_TRACK_NAME));

    // A clef has no place in the insertion table: the inverse of its deletion makes nothing.
    CMeasureChunk* pClef = nullptr;
    for (CMeasureChunk* pCandidate : f.Measure(0, 0, 0)->GetChunks())
        if (!pClef && pCandidate->GetTag() == CClefChunk::TAG)
            pClef = pCandidate;
    ASSERT_NE(pClef, nullptr);
    const std::vector<BYTE> before = f.Save();
    // The deletion is built but not run, so the clef stays. Only its inverse runs, returns false
    // and leaves the file unchanged. Clefs have their own delete operation for this reason.
    COpMeasureChunkDel deletion(pClef);
    EXPECT_FALSE(deletion.CreateInverse()->Do());
    EXPECT_TRUE(f.Save() == before);
}

// A stem hangs below a vertical event and not directly in the measure. Operations on it must find
// their way through the event, when first run and again on undo and redo.
TEST(EditUndoTest, StemLevelOperationsFindTheirChunkInsideItsVerticalEvent)
{
    CEditFixture f;
    CMeasure* pMeasure = f.Measure(2, 0, 1);
    auto* pEvent = new CVerticalEventChunk(f.transaction.NewObjectId());
    pEvent->SetPositionDirect(4000);
    pMeasure->AddChunk(pEvent);
    auto* pStem = new CTestDuration(MakeZAVTag("stem"), f.transaction.NewObjectId(), 4);
    // Passes -1 as the voice, so no particular slot is asked for; the event is new and all its
    // slots are free.
    int nVoice = -1;
    ASSERT_TRUE(pEvent->AttachVoiceChunk(pStem, nVoice));
    ASSERT_TRUE(f.Edit([&](CEditFixture& e) {
        e.Run<COpHideDurationChunk>(pStem, true);
        EXPECT_TRUE(pStem->ChangeDots(&e.transaction, 2, false));
    }));
    EXPECT_TRUE(pStem->IsHidden());
    EXPECT_EQ(pStem->GetParam(CDurationChunk::PARAM_DOTS), 2);
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_FALSE(pStem->IsHidden());
    EXPECT_EQ(pStem->GetParam(CDurationChunk::PARAM_DOTS), 0);
    ASSERT_TRUE(f.stack.Redo());
    EXPECT_TRUE(pStem->IsHidden());
    EXPECT_EQ(pStem->GetParam(CDurationChunk::PARAM_DOTS), 2);
}

// Several bar columns share one signature object. The operation is given the signature but
// addresses it through the first column that uses it, which is also the one where it is written.
TEST(EditUndoTest, ATimeSignatureIsHiddenThroughTheFirstBarColumnUsingIt)
{
    CEditFixture f;
    CTimeSignatureChunk* pTime = f.Manager(0).GetLastSystem()->GetTimeSignature();
    ASSERT_NE(pTime, nullptr);
    ASSERT_GT(pTime->GetSystems().size(), 1U);
    CSystem* pFirst = pTime->GetSystems().front();
    // Makes sure the first user is another column than the one the signature was fetched from,
    // since otherwise the check of the path would prove little.
    ASSERT_NE(pFirst, f.Manager(0).GetLastSystem());
    ASSERT_TRUE(f.Edit([&](CEditFixture& e) {
        auto pHide = std::make_unique<COpHideTimeSignature>(pTime, true);
        EXPECT_EQ(pHide->GetPathId(CScoreAtomOperation::LEVEL_SYSTEM), pFirst->GetObjectId());
        EXPECT_TRUE(e.transaction.Execute(std::move(pHide)));
    }));
    EXPECT_TRUE(pTime->IsHidden());
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_FALSE(pTime->IsHidden());
    // Without a time signature there is no bar column to address, and nothing changes.
    EXPECT_FALSE(COpHideTimeSignature(static_cast<CTimeSignatureChunk*>(nullptr), true).Do());
}

// One group moves two chunks, and one of them then disappears without a record. Undo and redo
// still have to succeed and move the other one, skipping the member that finds no target.
TEST(EditUndoTest, UndoAndRedoApplyTheOtherMembersWhenOneFindsNoTarget)
{
    CEditFixture f;
    CPlainMeasureChunk* pOther = f.AddChunk(f.Measure(1, 0, 2), 1000);
    const DWORD otherId = pOther->GetObjectId();
    ASSERT_TRUE(f.Edit([&](CEditFixture& e) {
        e.pChunk->SetPosition(&e.transaction, 8000);
        pOther->SetPosition(&e.transaction, 9000);
    }));
    // The second target goes away behind the history's back.
    pOther->DeleteDirect();
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(f.pChunk->GetPosition(), 100);
    ASSERT_TRUE(f.stack.Redo());
    EXPECT_EQ(f.pChunk->GetPosition(), 8000);
    // Redo must not bring the missing chunk back either: a move changes an existing chunk and
    // creates none.
    EXPECT_EQ(f.Measure(1, 0, 2)->FindChunk(otherId), nullptr);
}

// One command does both jobs. If the selected stems have no beam, those short enough are beamed,
// each voice for itself; if they share one, the selected stems are taken out of it.
TEST(EditUndoTest, TogglingTheBeamOfSelectedStemsBeamsByVoiceAndTakesOneBeamApart)
{
    CEditFixture f;
    // In the piano's lower sixth bar: three eighths and a quarter in voice 0, an eighth in voice 1.
    CMeasure* pMeasure = f.Measure(0, 1, 5);
    std::vector<CStemChunk*> eighths;
    for (int nPosition : { 1000, 4000, 7000 })
        eighths.push_back(f.AddStem(f.AddEvent(pMeasure, nPosition), 5, 0, { 0x88002 }));
    CStemChunk* pQuarter = f.AddStem(f.AddEvent(pMeasure, 10000), 4, 0, { 0x88003 });
    CStemChunk* pOtherVoice = f.AddStem(f.AddEvent(pMeasure, 13000), 5, 1, { 0x87FFE });
    pMeasure->ApplyContext();
    CPart& part = *f.Score().GetPart(0);
    CStaff& staff = *f.Manager(0).GetStaff(1);
    const auto select = [&](const std::vector<CStemChunk*>& stems) {
        for (CStemChunk* pStem : stems)
            pStem->Select();
    };
    const std::vector<BYTE> before = f.Save();
    // Beams count among the staff's spanners, so this number shows whether one was added or
    // removed.
    const std::size_t nSpanners = staff.GetSpanners().size();

    // Selects all five stems. Only the three eighths of voice 0 come together under a beam, in the
    // order of their positions.
    select({ eighths[0], eighths[1], eighths[2], pQuarter, pOtherVoice });
    ASSERT_TRUE(f.Edit([&](CEditFixture& e) { part.ToggleBeamSelected(&e.transaction); }));
    CBeamChunkData* pBeam = eighths[0]->GetBeamData();
    ASSERT_NE(pBeam, nullptr);
    EXPECT_EQ(pBeam->GetStems(), std::vector<CDurationChunk*>(eighths.begin(), eighths.end()));
    EXPECT_EQ(pQuarter->GetBeamData(), nullptr) << "a quarter takes no beam";
    EXPECT_EQ(pOtherVoice->GetBeamData(), nullptr) << "alone in its voice";
    EXPECT_FALSE(eighths[0]->IsSelected());
    EXPECT_EQ(staff.GetSpanners().size(), nSpanners + 1);
    const std::vector<BYTE> beamed = f.Save();

    // Two of the three leave the beam; the one left alone leaves it too and the beam goes.
    select({ eighths[0], eighths[1] });
    ASSERT_TRUE(f.Edit([&](CEditFixture& e) { part.ToggleBeamSelected(&e.transaction); }));
    for (CStemChunk* pStem : eighths)
        EXPECT_EQ(pStem->GetBeamData(), nullptr);
    EXPECT_EQ(staff.GetSpanners().size(), nSpanners);

    // Undoes the two toggles one at a time, so the state between them, with the beam in place, is
    // compared as well.
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_TRUE(f.Save() == beamed);
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_TRUE(f.Save() == before);
    ASSERT_TRUE(f.stack.Redo());
    EXPECT_TRUE(f.Save() == beamed);
}

// Runs a pattern of three eighths over the score under different beam conditions. Each row lists
// where tuplets must appear, and all other eighths must have none.
TEST(EditUndoTest, TupletsFromARhythmPatternFollowTheBeamConditionAndSkipTuplets)
{
    // Voice 0 of the piano's lower sixth bar: eighths 0-2 one beam, 3-6 one beam, 7-9 unbeamed, then
    // a quarter; voice 1 three unbeamed eighths.
    struct Case
    {
        int nCondition;
        std::vector<int> firsts; // the first eighth of every tuplet made
    };
    // Condition 0 takes the run that fills a whole beam, 1 the one inside the longer beam of four,
    // 2 the unbeamed one. Condition 9 ignores the beams and takes threes from the start: 0, 3 and
    // 6, leaving eighth 9 over, with only a quarter behind it.
    const Case cases[] = { { 0, { 0 } }, { 1, { 3 } }, { 2, { 7 } }, { 9, { 0, 3, 6 } } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nCondition);
        CEditFixture f;
        CMeasure* pMeasure = f.Measure(0, 1, 5);
        CStaff* pStaff = f.Manager(0).GetStaff(1);
        std::vector<CStemChunk*> eighths;
        for (int i = 0; i < 10; ++i)
            eighths.push_back(f.AddStem(f.AddEvent(pMeasure, 1000 + 2000 * i), 5, 0, { 0x88002 }));
        f.AddStem(f.AddEvent(pMeasure, 21000), 4, 0, { 0x88002 });
        // These stand between the events of voice 0. The expected counts include no tuplet for
        // them in any row, not even for the unbeamed condition.
        for (int i = 0; i < 3; ++i)
            f.AddStem(f.AddEvent(pMeasure, 2000 + 2000 * i), 5, 1, { 0x87FFE });
        // Both ends are included, so the beams have three and four stems. The second is one longer
        // than the pattern, which separates conditions 0 and 1.
        for (const auto& [nFirst, nLast] : { std::pair { 0, 2 }, std::pair { 3, 6 } }) {
            CBeamChunkData* pBeam = CBeamChunkData::Create(nullptr, pStaff);
            ASSERT_NE(pBeam, nullptr);
            for (int i = nFirst; i <= nLast; ++i)
                pBeam->AddStem(eighths[std::size_t(i)]);
        }
        pMeasure->ApplyContext();
        const std::vector<BYTE> before = f.Save();
        // Starts at -1, a number the call cannot be expected to return, so an edit that did not
        // run would be noticed.
        int nMade = -1;
        ASSERT_TRUE(f.Edit([&](CEditFixture& e) {
            nMade = e.Score().ApplyTupletPattern(&e.transaction, "E0E0E0", c.nCondition, 3, 2, "3");
        }));
        EXPECT_EQ(nMade, int(c.firsts.size()));
        for (std::size_t i = 0; i < eighths.size(); ++i) {
            // Looks for the tuplet that should cover eighth i, from its first eighth up to two
            // further on. With 0, 3 and 6 as starts, i = 5 finds 3, and i = 9 finds none.
            const auto first = std::find_if(
                c.firsts.begin(), c.firsts.end(), [&](int n) { return int(i) >= n && int(i) < n + 3; });
            ASSERT_EQ(eighths[i]->GetTuplets().size(), first == c.firsts.end() ? 0u : 1u) << i;
            if (first != c.firsts.end()) {
                CTupletChunkData* pTuplet = eighths[i]->GetTuplets()[0];
                // All three members must point to the same tuplet object, not to one each.
                EXPECT_EQ(pTuplet, eighths[std::size_t(*first)]->GetTuplets()[0]) << i;
                EXPECT_EQ(pTuplet->GetActualCount(), 3);
                EXPECT_EQ(pTuplet->GetNormalCount(), 2);
                EXPECT_EQ(pTuplet->GetText(), CString("3"));
            }
        }
        // Runs holding a tuplet already get none.
        const int nSteps = f.stack.GetCount();
        // Called outside Edit on purpose: it finds nothing to do, returns 0 and must leave no
        // step, which Edit would report as a failure.
        EXPECT_EQ(f.Score().ApplyTupletPattern(&f.transaction, "E0E0E0", c.nCondition, 3, 2, "3"), 0);
        EXPECT_EQ(f.stack.GetCount(), nSteps);
        ASSERT_TRUE(f.stack.Undo());
        EXPECT_TRUE(f.Save() == before);
    }
}

// Collects cases where an operation or a delete function has nothing to work on. Each has to
// answer false and leave the score alone.
TEST(EditUndoTest, OperationsFailWithoutChangeWhenTheirTargetIsGone)
{
    CEditFixture f;
    CMeasure* pMeasure = f.Measure(2, 1, 2);
    const DWORD id = f.transaction.NewObjectId();
    // An insertion whose measure is deleted before it runs.
    auto pInsert = std::make_unique<COpMeasureChunkIns>(pMeasure, kEditingPlainTag, 10, id, 0);
    pInsert->ResetTarget();
    // A tag outside the insertion table makes nothing.
    auto pClef = std::make_unique<COpMeasureChunkIns>(pMeasure, CClefChunk::TAG, 10, id, 0);
    EXPECT_FALSE(pClef->Do());
    ASSERT_TRUE(f.Edit([&](CEditFixture& e) { DeleteMeasureUndoable(e.transaction, pMeasure); }));
    // The measure was deleted after this operation was built. The operation must notice that and
    // fail instead of writing through the measure's old address.
    EXPECT_FALSE(pInsert->Do());
    // A staff's last remaining staff and a part's last bar column are never deleted.
    CPart* pVoice = f.Score().GetPart(1);
    // The rule is checked twice, in the function and in the bare operation, so that neither path
    // can leave the voice part without a staff.
    EXPECT_FALSE(DeleteStaffUndoable(f.transaction, pVoice->GetSystemManager()->GetStaff(0)));
    auto pDelete = std::make_unique<COpStaffDel>(pVoice->GetSystemManager()->GetStaff(0));
    EXPECT_FALSE(pDelete->Do());
    EXPECT_EQ(pVoice->GetSystemManager()->GetStaffCount(), 1);
}

// Uses the plain context, as it needs only one measure and a clef of its own. The tuning lists two
// strings and the third is changed, so the list has to grow.
TEST(EditUndoTest, ATuningGrownByAStringChangeKeepsThatStringsDefaultPitchOnUndo)
{
    CEditContext context;
    CMeasure* pMeasure = context.Measure(0, 0, 2);
    auto* pClef = new CClefChunk(context.transaction.NewObjectId(), CClefChunk::KIND_TABLATURE);
    pMeasure->AddChunk(pClef);
    pClef->SetStringPitches({ 40, 45 });
    // A string beyond the list plays a default that depends on the measure's line count. The
    // assertion after this makes sure index 2 really falls back on it.
    const int nDefault = CClefChunk::DefaultStringPitch(pMeasure->GetLineCount(), 2);
    ASSERT_EQ(pClef->GetStringPitch(2), nDefault);

    context.transaction.BeginGroup(1);
    ASSERT_TRUE(context.transaction.Execute(std::make_unique<COpClefTabStringPitch>(pClef, 2, 47)));
    context.transaction.EndGroup();
    EXPECT_EQ(pClef->GetStringPitches(), (std::vector<int> { 40, 45, 47 }));
    ASSERT_TRUE(context.stack.Undo());
    // The undone list still has three entries. The third holds the default as a written number, so
    // the string sounds as it did before the list grew, though the file is not quite the same as
    // at the start.
    EXPECT_EQ(pClef->GetStringPitches(), (std::vector<int> { 40, 45, nDefault }))
        << "the grown list keeps its length and plays the string as before";
}

} // namespace
} // namespace qm::test
