// Building the MIDI document of a score and keeping it in step: parts, systems, tracks and
// measures mirror the score's, note heads become notes with their played and written times,
// MIDI-event chunks become events.
#include "editing/noteoperations.h"
#include "editing/structureoperations.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midichunkevents.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midilyrictext.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midinotegroup.h"
#include "midi/model/midiparams.h"
#include "midi/model/midisysexevent.h"
#include "midi/model/midisystem.h"
#include "midi/model/tests/midifixture.h"
#include "midi/model/tests/scoremidifixture.h"
#include "score/model/instrumenttemplates.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/spannertestdoubles.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/arpeggiochunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/lyric.h"
#include "score/symbols/midieventchunks.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/pedalchunk.h"
#include "score/symbols/tabulaturestemchunk.h"
#include "score/symbols/tempomarkchunk.h"
#include "score/symbols/temposymbolchunk.h"
#include "score/symbols/timesignaturechunk.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qm {
namespace {

using test::CScoreMidiFixture;
using test::kScoreMidiC4;
using test::kScoreMidiE4;
using test::kScoreMidiG4;
using test::kScoreMidiQuarter;
using test::TPlayedNote;

// The first event of the class in the MIDI measure.
template <class T> T* FirstEventOf(const CMidiMeasure* pMeasure)
{
    // Events are tried in the order the measure lists them, and the cast also accepts classes
    // derived from T, so asking for a base class can return a more specific event. A measure
    // without a match gives null, which several tests use as proof that an event is gone.
    for (CMidiTrackEvent* pEvent : pMeasure->GetEvents())
        if (auto* pFound = dynamic_cast<T*>(pEvent))
            return pFound;
    return nullptr;
}

// Checks the shape a build gives. One part holds one track per main staff plus the first track,
// which belongs to no staff, so two main staves make 1 + 2 = 3 tracks. Every score bar column gets
// one MIDI system, and the links between score and MIDI objects are followed in both directions.
TEST(MidiScoreSyncTest, TheTreeMirrorsPartsBarColumnsMainStavesAndMeasures)
{
    CScoreMidiFixture fixture(2, 3);
    // The ossia goes in before the build, so the build itself has to pass over it. If it were
    // counted, there would be four tracks, and the staff numbers used further down would no longer
    // match the track numbers.
    fixture.Manager().InsertStaff(fixture.NewId(), CStaff::KIND_OSSIA_ABOVE, 0);
    fixture.Bind();
    ASSERT_EQ(fixture.midi.GetPartCount(), 1);
    CMidiPart* pPart = fixture.midi.GetPart(0);
    ASSERT_EQ(pPart->GetTrackCount(), 3) << "the first track and one per main staff; the ossia gets none";
    EXPECT_TRUE(pPart->GetTrack(0)->IsFirstTrack());
    ASSERT_EQ(pPart->GetSystemCount(), 3);
    for (int nBar = 0; nBar < 3; ++nBar) {
        CMidiSystem* pSystem = pPart->GetSystem(nBar);
        EXPECT_EQ(pSystem->GetScoreSystem(), fixture.Manager().GetSystem(nBar));
        EXPECT_EQ(pSystem->GetLength(), 480);
        // Four quarters at 120 ticks make a bar of 480, so the three systems start at 0, 480 and
        // 960.
        EXPECT_EQ(pSystem->GetStartTime(), 480 * nBar);
        for (int nStaff = 0; nStaff < 2; ++nStaff) {
            CMidiMeasure* pMeasure = fixture.Bar(nBar, nStaff);
            CMeasure* pScoreMeasure = fixture.Manager().GetMainStaff(nStaff)->GetMeasure(nBar);
            EXPECT_EQ(pMeasure->GetScoreMeasure(), pScoreMeasure);
            EXPECT_EQ(pMeasure->GetSystem(), pSystem);
            ASSERT_NE(pScoreMeasure, nullptr);
            // The back link matters as much as the forward one: other tests reach the MIDI bar
            // from the score measure with it, for example to invalidate the bar after an edit.
            EXPECT_EQ(pScoreMeasure->GetMidiMeasure(), pMeasure);
        }
    }
    EXPECT_EQ(fixture.Track(0)->GetStaff(), fixture.Manager().GetMainStaff(0));
    EXPECT_EQ(fixture.Manager().GetMainStaff(0)->GetMidiTrack(), fixture.Track(0));
}

// Swaps bar 0 of the upper staff with bar 2 of the lower one. The music travels with the measure
// objects, while the track name belongs to the staff and has to move to whichever measure is now
// the first. Positions, links and played notes are compared with what was recorded before the
// swap.
TEST(MidiScoreSyncTest, SwappedMeasuresPlayInTheTracksOfTheirNewStavesAndKeepTheTrackNames)
{
    CScoreMidiFixture fixture(2, 3);
    CStaff* pUpper = fixture.Staff(0);
    CStaff* pLower = fixture.Staff(1);
    fixture.AddChord(fixture.Measure(0, 0), 0, 4, { kScoreMidiC4, kScoreMidiE4 });
    fixture.AddChord(fixture.Measure(2, 1), 0, 5, { kScoreMidiG4 });
    fixture.Bind();
    // Writes the upper staff's name as a chunk into its first bar. Without this step the lookup
    // below would find no name chunk whose move could be followed.
    pUpper->SyncTrackName(nullptr);
    CMeasure* pX = fixture.Measure(0, 0);
    CMeasure* pY = fixture.Measure(2, 1);
    // The played notes are copied out before the swap. Reading them afterwards from the same bars
    // would only compare the new state with itself. The non-empty checks keep two silent bars from
    // passing as a successful exchange.
    const std::vector<TPlayedNote> playedX = CScoreMidiFixture::Played(fixture.Bar(0, 0));
    const std::vector<TPlayedNote> playedY = CScoreMidiFixture::Played(fixture.Bar(2, 1));
    ASSERT_FALSE(playedX.empty());
    ASSERT_FALSE(playedY.empty());
    const auto trackName = [](const CMeasure* pMeasure) {
        return pMeasure->GetFirstMidiChunk(CMetaEvChunk::TAG, int(CMidiChunk::META_TRACK_NAME));
    };
    CMeasureChunk* pUpperName = trackName(pX);
    ASSERT_NE(pUpperName, nullptr);

    ASSERT_TRUE(fixture.Manager().SwapMeasures(pUpper, 0, pLower, 2));
    EXPECT_EQ(fixture.Measure(0, 0), pY);
    EXPECT_EQ(fixture.Measure(2, 1), pX);
    // A measure is reachable by two paths, through its staff and through its system at the staff's
    // row. Both are checked, because a swap that updated just one of them would leave the grid
    // disagreeing with itself.
    EXPECT_EQ(fixture.Manager().GetSystem(0)->GetMeasure(pUpper->GetRowIndex()), pY);
    EXPECT_EQ(fixture.Manager().GetSystem(2)->GetMeasure(pLower->GetRowIndex()), pX);
    EXPECT_EQ(trackName(pY), pUpperName) << "the upper staff keeps its name in its first bar";
    EXPECT_EQ(trackName(pX), nullptr);

    // Each moved measure plays in the track and bar of its new place, and only there.
    for (int nStaff = 0; nStaff < 2; ++nStaff)
        EXPECT_EQ(fixture.Track(nStaff)->GetMeasureCount(), 3) << nStaff;
    EXPECT_EQ(pY->GetMidiMeasure(), fixture.Bar(0, 0));
    EXPECT_EQ(pX->GetMidiMeasure(), fixture.Bar(2, 1));
    EXPECT_EQ(CScoreMidiFixture::Played(fixture.Bar(0, 0)), playedY);
    EXPECT_EQ(CScoreMidiFixture::Played(fixture.Bar(2, 1)), playedX);
    // The other two corners of the exchange, the upper staff's bar 2 and the lower staff's bar 0,
    // never had notes. Finding them still empty shows that no moved measure also plays at a place
    // that took no part in the swap.
    EXPECT_TRUE(CScoreMidiFixture::Played(fixture.Bar(2, 0)).empty());
    EXPECT_TRUE(CScoreMidiFixture::Played(fixture.Bar(0, 1)).empty());

    // The staves have bars 0 to 2, so an index of 7 is refused with false.
    EXPECT_FALSE(fixture.Manager().SwapMeasures(pUpper, 7, pLower, 0)) << "no bar 7";
}

// Inserts a main staff while the MIDI data already exists and expects its track at once, with no
// second Bind. Undo has to take the track away together with the staff, and redo has to restore
// both with all links between measures.
TEST(MidiScoreSyncTest, AStaffInsertedIntoABoundPartPlaysAtOnceAndLeavesWithItsTrack)
{
    CScoreMidiFixture fixture(1, 3);
    fixture.Bind();
    CMidiPart* pPart = fixture.midi.GetPart(0);
    ASSERT_EQ(pPart->GetTrackCount(), 2);
    fixture.recording.BeginGroup(44112);
    CStaff* pStaff = fixture.Manager().InsertStaffUndoable(&fixture.recording, CStaff::KIND_MAIN, 1);
    fixture.recording.EndGroup();
    ASSERT_NE(pStaff, nullptr);
    // Staff and track are looked up again on every call, so the same checks serve after the
    // insertion and after the redo without relying on pointers from before the undo. An ASSERT
    // inside a lambda leaves only the lambda; the test itself goes on after it.
    const auto expectMirrored = [&] {
        ASSERT_EQ(pPart->GetTrackCount(), 3);
        CStaff* pNew = fixture.Manager().GetMainStaff(1);
        ASSERT_NE(pNew, nullptr);
        ASSERT_EQ(pNew->GetMidiTrack(), fixture.Track(1));
        ASSERT_EQ(fixture.Track(1)->GetMeasureCount(), 3);
        for (int nBar = 0; nBar < 3; ++nBar) {
            EXPECT_EQ(fixture.Bar(nBar, 1)->GetScoreMeasure(), pNew->GetMeasure(nBar));
            EXPECT_EQ(fixture.Bar(nBar, 1)->GetSystem(), pPart->GetSystem(nBar));
        }
    };
    expectMirrored();
    // The chord is written after the staff was inserted, into its second bar. It plays as key 60
    // at tick 0 for 120 ticks in track 1, which shows that the new track is live for edits and not
    // merely present.
    fixture.AddChord(pStaff->GetMeasure(1), 0, 4, { kScoreMidiC4 });
    const int v = CNoteBaseChunk::DEFAULT_VELOCITY;
    EXPECT_EQ(CScoreMidiFixture::Played(fixture.Bar(1, 1)), (std::vector<TPlayedNote> { { 60, 0, 120, v } }));

    ASSERT_TRUE(fixture.stack.Undo());
    EXPECT_EQ(fixture.Manager().GetStaffCount(), 1);
    EXPECT_EQ(pPart->GetTrackCount(), 2) << "no track plays a staff the score has lost";
    ASSERT_TRUE(fixture.stack.Redo());
    expectMirrored();
}

// Renames from the MIDI side and follows the name to the staff's long and short names and to the
// name event in the track. One undo must bring back both staff names, which is why the two old
// values are kept separately.
TEST(MidiScoreSyncTest, RenamingABoundTrackRenamesItsStaffUndoably)
{
    CScoreMidiFixture fixture(1, 2);
    fixture.Bind();
    CMidiTrack* pTrack = fixture.Track(0);
    CStaff* pStaff = pTrack->GetStaff();
    ASSERT_NE(pStaff, nullptr);
    const CString oldName = pStaff->GetOwnName();
    const CString oldShort = pStaff->GetOwnShortName();
    fixture.recording.BeginGroup(44133);
    pTrack->SetNameUndoable(&fixture.recording, "Viola");
    fixture.recording.EndGroup();
    EXPECT_STREQ(pTrack->GetName().GetString(), "Viola");
    EXPECT_STREQ(pStaff->GetOwnName().GetString(), "Viola");
    EXPECT_STREQ(pStaff->GetOwnShortName().GetString(), "Viola");
    // The track name the file writer writes is the staff's.
    for (CMidiTrackEvent* pEvent = pTrack->GetNextEvent(nullptr); pEvent;
         pEvent = pTrack->GetNextEvent(pEvent)) {
        if (auto* pName = dynamic_cast<CMidiTrackNameText*>(pEvent)) {
            EXPECT_STREQ(pName->GetText().GetString(), "Viola");
        }
    }
    ASSERT_TRUE(fixture.stack.Undo());
    EXPECT_EQ(pStaff->GetOwnName(), oldName);
    EXPECT_EQ(pStaff->GetOwnShortName(), oldShort);
    // After the undo nothing is set on the track itself; its name is read again and has to agree
    // with the staff's, so the two cannot drift apart.
    EXPECT_EQ(pTrack->GetName(), pStaff->GetName());
}

// The voice of every head of the event, by staff position, and the voices that hold a stem.
std::string VoicesOf(const CVerticalEventChunk* pEvent)
{
    // Produces text such as "v0: 4;v1: 0;", which reads: voice 0 holds a head four staff steps
    // above C4, that is G4, and voice 1 holds C4 itself. A whole event can then be compared with
    // one string, before and after an edit.
    std::string text;
    for (int v = 0; v < 4; ++v) {
        // A slot that is empty or holds something other than a stem is left out of the text. A
        // stem that loses its last head and is removed therefore makes its "v" entry disappear.
        const auto* pStem = dynamic_cast<const CStemChunk*>(pEvent->GetVoice(v));
        if (!pStem)
            continue;
        text += "v" + std::to_string(v) + ":";
        for (const CNoteChunk* pHead : pStem->GetNotes())
            text += " " + std::to_string(pHead->GetParam(CNoteChunk::PARAM_CODE) - kScoreMidiC4);
        text += ";";
    }
    return text;
}

// Applies a new value in the voice column of a MIDI note and expects the score head to change
// voice. Each case builds one event, edits one note, and checks the resulting stems, the number of
// undo steps, the untouched channels, and then undo and redo.
TEST(MidiScoreSyncTest, TheVoiceColumnOfAScoreNoteMovesItsHeadIntoThatVoiceUndoably)
{
    // Each case: the stems of one event (voice, heads), the head moved, the voice asked for, and
    // the event afterwards, once the measure has sorted its voices (upper voice first).
    const struct
    {
        const char* pszName;
        // One pair per stem: the voice slot, then the codes of its heads. Within a case each code
        // appears once, which lets the test find the moved head by its code alone.
        std::vector<std::pair<int, std::vector<int>>> stems;
        int nMovedCode;
        int nVoice;
        const char* pszAfter;
    } kCases[] = {
        // A head of a chord leaves its stem for a new stem in the voice's slot.
        { "HeadOfAChordGetsAStem", { { 0, { kScoreMidiC4, kScoreMidiG4 } } }, kScoreMidiC4, 1,
            "v0: 4;v1: 0;" },
        // A head joins the stem already in that voice; the stem it leaves empty goes.
        { "LoneHeadJoinsTheVoicesStem", { { 0, { kScoreMidiG4 } }, { 1, { kScoreMidiC4 } } }, kScoreMidiC4, 0,
            "v0: 0 4;" },
        // A head of a chord joins the other voice's stem; its own stem stays with the other head.
        { "HeadOfAChordJoinsTheVoicesStem",
            { { 0, { kScoreMidiG4 } }, { 1, { kScoreMidiC4, kScoreMidiE4 } } }, kScoreMidiE4, 0,
            "v0: 2 4;v1: 0;" },
        // A number past the four voices counts modulo 4: 5 is the second voice.
        { "VoiceFiveIsTheSecondVoice", { { 0, { kScoreMidiC4, kScoreMidiG4 } } }, kScoreMidiC4, 5,
            "v0: 4;v1: 0;" },
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pszName);
        CScoreMidiFixture fixture;
        CVerticalEventChunk* pEvent = fixture.AddEvent(fixture.Measure(0), 100);
        for (const auto& stem : c.stems) {
            // The stem is made without heads and the heads are added one by one with their exact
            // codes, so each case controls which voice holds which head before anything is bound.
            CStemChunk* pStem = fixture.AddStem(pEvent, stem.first, 4, {});
            for (int nCode : stem.second)
                pStem->CreateNote(fixture.NewId())->SetParam(CNoteChunk::PARAM_CODE, nCode);
        }
        // The start time is set after the heads exist and before Bind, so the build gives the
        // notes their times from a complete event.
        pEvent->SetStartTime(0);
        fixture.Bind();
        const std::string before = VoicesOf(pEvent);
        CMidiNote* pNote = nullptr;
        for (int v = 0; v < 4; ++v) {
            // Searches the stems of all four voices, because the head to move may sit in any of
            // them: in voice 0 for the chord cases and in voice 1 for the two cases that join an
            // existing stem.
            if (auto* pStem = dynamic_cast<CStemChunk*>(pEvent->GetVoice(v))) {
                for (CNoteChunk* pHead : pStem->GetNotes()) {
                    if (pHead->GetParam(CNoteChunk::PARAM_CODE) == c.nMovedCode)
                        pNote = pHead->GetMidiNote();
                }
            }
        }
        ASSERT_NE(pNote, nullptr);
        // CreateParam hands over a new object that the caller has to free, hence the unique_ptr.
        // Column 1 of a note that comes from a score head gives a channel parameter in voice mode,
        // so the number typed there is taken as a voice.
        std::unique_ptr<CMidiParam> pParam(pNote->CreateParam(1));
        auto* pVoice = dynamic_cast<CMidiChannelParam*>(pParam.get());
        ASSERT_NE(pVoice, nullptr);
        EXPECT_TRUE(pVoice->IsVoiceMode());
        pVoice->SetValue(c.nVoice);
        // The count is taken just before the edit so that exactly one new step can be demanded.
        // Moving a head may create one stem and remove another, and all of that has to come back
        // with a single undo.
        const int nSteps = fixture.stack.GetUndoCount();
        // Records the channel of every instrument in order. Comparing the whole list afterwards
        // catches a changed channel as well as an instrument that was added or dropped.
        std::vector<int> channels;
        for (const CMidiInstrument* pInstrument : fixture.midi.GetInstrumentList()->GetInstruments())
            channels.push_back(pInstrument->GetChannel());
        // No group is opened around the call, yet the step count below rises by one, so applying
        // the parameter has to close its own undo step.
        ASSERT_TRUE(pNote->ApplyParam(&fixture.recording, pVoice));
        EXPECT_EQ(VoicesOf(pEvent), c.pszAfter);
        EXPECT_EQ(fixture.stack.GetUndoCount(), nSteps + 1) << "one undo step";
        std::vector<int> channelsAfter;
        for (const CMidiInstrument* pInstrument : fixture.midi.GetInstrumentList()->GetInstruments())
            channelsAfter.push_back(pInstrument->GetChannel());
        // A channel change would give a channel without instrument one of its own.
        EXPECT_EQ(channelsAfter, channels) << "a voice, never a channel";
        ASSERT_TRUE(fixture.stack.Undo());
        EXPECT_EQ(VoicesOf(pEvent), before);
        // Redo is checked against the same expected text as the first edit. It has to rebuild a
        // stem that the undo removed, or remove again one that the undo restored.
        ASSERT_TRUE(fixture.stack.Redo());
        EXPECT_EQ(VoicesOf(pEvent), c.pszAfter);
    }
}

// Follows the name of one program number through two naming schemes. Program 40 is "Violin" while
// the instrument list has scheme 0, and "Echo Bell" once the bound score selects scheme 1; the
// number itself never changes.
TEST(MidiScoreSyncTest, ProgramNamesFollowTheScoresNamingScheme)
{
    CScoreMidiFixture fixture;
    CMidiInstrument* pInstrument = fixture.midi.NewInstrument(2);
    CMidiProgramChange program(fixture.midi.NextObjectId(), 40);
    program.SetInstrument(pInstrument);
    EXPECT_EQ(pInstrument->GetList()->GetNameScheme(), 0) << "no score";
    EXPECT_STREQ(program.GetInfoText().GetString(), "Violin");
    // The templates are edited in a local copy, so SetSchemes alone does not touch the score.
    // Setting the copy back before Bind is what makes the scheme available when the MIDI data is
    // tied to the score.
    CInstrumentTemplates templates = fixture.pScore->GetInstrumentTemplates();
    templates.SetSchemes(1, 8);
    fixture.pScore->SetInstrumentTemplates(templates);
    fixture.Bind();
    EXPECT_EQ(pInstrument->GetList()->GetNameScheme(), 1);
    EXPECT_STREQ(program.GetInfoText().GetString(), "Echo Bell");
    EXPECT_STREQ(program.FormatParam(5, 0).GetString(), "Echo Bell");
    // The program change is a local object and is destroyed before the fixture whose MIDI document
    // made the instrument. Detaching it first ends the tie between the two while both still exist.
    program.SetInstrument(nullptr);
}

// Tests the ways a bar's full-length switch can change: recorded, unrecorded, set directly, and
// overruled by the document property. After each one the flags of all MIDI bars are read, so a
// change that spilled over into a neighbouring bar would show too.
TEST(MidiScoreSyncTest, ABarsFullLengthSwitchAndPlayingAsWrittenReachTheMidiBars)
{
    CScoreMidiFixture fixture(1, 3);
    fixture.Bind();
    CMidiPart* pPart = fixture.midi.GetPart(0);
    // Returns one flag per bar in bar order. True means that the bar takes its length from the
    // meter, false that it lasts as long as its music.
    const auto fullLength = [&] {
        std::vector<bool> flags;
        for (int nBar = 0; nBar < pPart->GetSystemCount(); ++nBar)
            flags.push_back(pPart->GetSystem(nBar)->IsLengthFromSignature());
        return flags;
    };
    ASSERT_EQ(fullLength(), std::vector<bool>({ true, true, true }));

    // The bar's own switch, recorded: undo and redo reach the MIDI bar too.
    fixture.recording.BeginGroup(44164);
    // Setting the parameter to 0 turns the flag of bar 1 off and gives { true, false, true }.
    // There is no explicit push in the test at this point, so the parameter change has to reach
    // the MIDI bar by itself, and so do its undo and redo.
    fixture.Manager().GetSystem(1)->ChangeParam(&fixture.recording, CSystem::PARAM_FULL_LENGTH, 0);
    fixture.recording.EndGroup();
    EXPECT_EQ(fullLength(), std::vector<bool>({ true, false, true }));
    ASSERT_TRUE(fixture.stack.Undo());
    EXPECT_EQ(fullLength(), std::vector<bool>({ true, true, true }));
    ASSERT_TRUE(fixture.stack.Redo());
    EXPECT_EQ(fullLength(), std::vector<bool>({ true, false, true }));
    // Set without a record, as new-score building and recognition set it.
    CEditTransaction unrecorded(&fixture.document, fixture.pScore->GetIdCounter());
    // The transaction is built without an undo stack. Bar 2 follows all the same, which shows that
    // the MIDI update hangs on the change and not on its being recorded.
    fixture.Manager().GetSystem(2)->ChangeParam(&unrecorded, CSystem::PARAM_FULL_LENGTH, 0);
    EXPECT_EQ(fullLength(), std::vector<bool>({ true, false, false }));
    // Sets the value without any transaction. Bar 2 returns to its meter while bar 1 keeps the
    // switch it was given earlier.
    fixture.Manager().GetSystem(2)->SetParam(CSystem::PARAM_FULL_LENGTH, 1);
    EXPECT_EQ(fullLength(), std::vector<bool>({ true, false, true }));

    // Playing every bar as written is the document's: pushed to every bar, and back.
    fixture.document.SetPropertyInt(CSystem::PROP_PLAY_AS_WRITTEN, 1);
    fixture.pScore->PushFullLengthToMidi();
    // The property overrules the bars without overwriting them: all three flags turn false, and
    // after the property is cleared and pushed again bar 1 is still the one that was switched off,
    // giving { true, false, true }.
    EXPECT_EQ(fullLength(), std::vector<bool>({ false, false, false }));
    fixture.document.SetPropertyInt(CSystem::PROP_PLAY_AS_WRITTEN, 0);
    fixture.pScore->PushFullLengthToMidi();
    EXPECT_EQ(fullLength(), std::vector<bool>({ true, false, true }));
}

// A bar that plays its actual duration is as long as its music, a pickup of one quarter 120 ticks
// at division 120, and the bars after it start earlier; played at its meter it is 480 again.
TEST(MidiScoreSyncTest, ABarPlayedAsWrittenIsAsLongAsItsMusic)
{
    // The pickup is one quarter in bar 0 of three 4/4 bars. At first the bar still lasts 480
    // ticks, because its music does not count until the full-length switch is turned off.
    CScoreMidiFixture fixture(1, 3);
    fixture.AddChord(fixture.Measure(0, 0), 0, 4, { kScoreMidiC4 });
    fixture.Bind();
    CSystem* pColumn = fixture.Manager().GetSystem(0);
    // The content length comes from the times of the measures, so they are calculated before it is
    // read. The value of 43008 is what the tick lengths below are derived from.
    pColumn->RecalcMeasureTimes();
    ASSERT_EQ(pColumn->GetContentLength(), 43008u) << "one quarter in score units";
    const CMidiPart* pPart = fixture.midi.GetPart(0);
    EXPECT_EQ(pPart->GetSystem(0)->GetMeasureLength(), 480);

    pColumn->SetFullLength(false);
    // SetFullLength changes the score's column and the push carries the value over to the MIDI
    // system. After the push bar 0 lasts 120 ticks, bar 1 starts at 120, and the part ends at 120
    // + 2 * 480 = 1080.
    pColumn->PushFullLengthToMidi();
    ASSERT_FALSE(pPart->GetSystem(0)->IsLengthFromSignature());
    EXPECT_EQ(pPart->GetSystem(0)->GetMeasureLength(), 120);
    EXPECT_EQ(pPart->GetSystem(1)->GetStartTime(), 120);
    EXPECT_EQ(pPart->GetEndTime(), 120 + 2 * 480);
    // One quarter times 16383 ticks per quarter times 8 is past 32 bits.
    fixture.midi.SetDivisionValue(CMidi::kMaxDivision);
    // The product is 43008 * 16383 * 8 = 5,636,800,512, above the 4,294,967,295 that an unsigned
    // 32-bit number can hold. Arithmetic in 32 bits would wrap and give a wrong bar length,
    // whereas the right one is exactly one quarter, 16383 ticks.
    EXPECT_EQ(pPart->GetSystem(0)->GetMeasureLength(), CMidi::kMaxDivision);
    // Back to the default of 120 ticks per quarter, since the checks that follow are again written
    // in that unit.
    fixture.midi.SetDivisionValue(CMidi::kDefaultDivision);

    pColumn->SetFullLength(true);
    pColumn->PushFullLengthToMidi();
    EXPECT_EQ(pPart->GetSystem(0)->GetMeasureLength(), 480);
    EXPECT_EQ(pPart->GetSystem(1)->GetStartTime(), 480);
}

// Each bar's start is the sum of the lengths before it, also after a meter change in the middle
// and a multi-bar rest, and every track ends where the last bar ends; later changes of a bar's
// meter or count retime every bar after it.
TEST(MidiScoreSyncTest, BarStartsAndTrackEndsFollowMetersAndMultiBarRests)
{
    // Six bars and two staves: a meter change at bar 1 and a two-bar rest at bar 4 put different
    // lengths before later bars, and the second staff shows that each staff's track ends at the
    // same tick.
    CScoreMidiFixture fixture(2, 6);
    CSystem* pColumn = fixture.Manager().GetSystem(1);
    // Bar 1 may merely share the meter of an earlier bar. Changing a shared chunk would alter that
    // bar too, so a meter of its own is inserted unless the column already has one.
    CTimeSignatureChunk* pMeter = pColumn->HasOwnTimeSignature()
        ? pColumn->GetTimeSignature()
        : CTimeSignatureChunk::Insert(nullptr, pColumn, fixture.NewId());
    CTimeSignatureChunk::Change(pMeter, nullptr, 3, 4, true);
    fixture.Manager().GetSystem(4)->SetMultiRestCount(2);
    fixture.Bind();
    CMidiPart* pPart = fixture.midi.GetPart(0);
    ASSERT_EQ(pPart->GetSystemCount(), 6);
    // Lists the start of every system and, as one extra last value, the end of the last system.
    // Six bars therefore give seven numbers, and a wrong length of the final bar shows as well.
    const auto starts = [pPart] {
        std::vector<long long> values;
        for (int nBar = 0; nBar < pPart->GetSystemCount(); ++nBar)
            values.push_back(pPart->GetSystem(nBar)->GetStartTime());
        values.push_back(pPart->GetSystem(pPart->GetSystemCount() - 1)->GetEndTime());
        return values;
    };
    // Bar 0 is 4/4 with 480 ticks, and a 3/4 bar has 360. The starts run 480, 840, 1200, 1560; the
    // rest in bar 4 counts twice, 1560 + 2 * 360 = 2280, and the last bar ends at 2640.
    EXPECT_EQ(starts(), std::vector<long long>({ 0, 480, 840, 1200, 1560, 2280, 2640 }));
    // Counting starts at 1 because track 0 is the first track and plays no staff. The End of Track
    // of each staff track has to lie on the end of the last bar.
    for (int nTrack = 1; nTrack < pPart->GetTrackCount(); ++nTrack) {
        const CMidiMetaEvent* pEnd = pPart->GetTrack(nTrack)->GetEndOfTrack();
        ASSERT_NE(pEnd, nullptr) << "track " << nTrack;
        EXPECT_EQ(pEnd->GetAbsTime(), 2640) << "track " << nTrack;
    }

    // 2/4 from the second bar on: the bars after it without a meter of their own follow.
    pPart->GetSystem(1)->SetTimeSignature(2, 4, 120, 8);
    // From bar 1 on a bar now has 240 ticks: 480, 720, 960, 1200, then 1200 + 2 * 240 = 1680 after
    // the two-bar rest, and 1920 at the end.
    EXPECT_EQ(starts(), std::vector<long long>({ 0, 480, 720, 960, 1200, 1680, 1920 }));
    // The multi-bar rest shrinks to one bar: the last bar moves up.
    pPart->GetSystem(4)->SetBarCount(1);
    // Bar 4 drops from 480 to 240 ticks, so the last bar moves from 1680 to 1440 and the end from
    // 1920 to 1680. The starts before the rest keep their values.
    EXPECT_EQ(starts(), std::vector<long long>({ 0, 480, 720, 960, 1200, 1440, 1680 }));
    // An unchanged meter leaves every start as it was.
    pPart->GetSystem(2)->SetTimeSignature(2, 4, 120, 8);
    EXPECT_EQ(starts(), std::vector<long long>({ 0, 480, 720, 960, 1200, 1440, 1680 }));
}

// Every bar column without a meter but the given ones, which share one of n/d.
CTimeSignatureChunk* MeterOnlyOn(CScoreMidiFixture& fixture, int n, int d, std::initializer_list<int> columns)
{
    // All columns are cleared before the new meter is handed out. A column outside the list then
    // has no meter at all, whatever the fixture gave it, and tests can rely on a bar without one.
    CSystemManager& manager = fixture.Manager();
    for (CSystem* pColumn : manager.GetSystems())
        pColumn->SetTimeSignature(nullptr);
    // A single chunk is shared by every listed column, so the bars do not hold copies. A later
    // change or removal of that chunk concerns all of them, which the tests for adding and
    // removing columns build on.
    auto* pMeter = new CTimeSignatureChunk(fixture.NewId());
    pMeter->SetFraction(n, d);
    for (int nColumn : columns)
        manager.GetSystem(nColumn)->SetTimeSignature(pMeter);
    return pMeter;
}

// Bars without a meter of their own that take the one before them (after loading, recognition's
// clean-up or appended pages) play it as well when the MIDI data is already built: bar lengths,
// bar starts, meter events, cut notes and track ends as a fresh build gives them.
TEST(MidiScoreSyncTest, BarsJoiningTheMeterBeforeThemPlayIt)
{
    // Only bar 1 gets a meter, so at Bind the later bars have none and play 4/4. The propagation
    // is called afterwards, on purpose, so that it has to correct MIDI data that already exists.
    CScoreMidiFixture fixture(1, 6);
    CSystemManager& manager = fixture.Manager();
    CTimeSignatureChunk* pThreeFour = MeterOnlyOn(fixture, 3, 4, { 1 });
    // A whole note in bar 3 lasts 480 ticks and fits the 4/4 bar it is built into. Once the bar is
    // 3/4 the note has to shrink to 360, which makes it a probe for notes being timed again.
    fixture.AddChord(fixture.Measure(3), 0, 2, { kScoreMidiC4 });
    fixture.Bind();
    const CMidiPart* pPart = fixture.midi.GetPart(0);
    ASSERT_EQ(pPart->GetSystem(3)->GetNumerator(), 4) << "a bar without a meter plays 4/4";

    // Bars 2 to 5 take over the chunk of bar 1 itself, as the pointer comparison on the next line
    // shows. Bar 0 lies before that meter and stays 4/4.
    manager.PropagateTimeSignatures();
    ASSERT_EQ(manager.GetSystem(5)->GetTimeSignature(), pThreeFour);
    std::vector<long long> starts;
    for (int nBar = 0; nBar < pPart->GetSystemCount(); ++nBar) {
        const CMidiSystem* pSystem = pPart->GetSystem(nBar);
        starts.push_back(pSystem->GetStartTime());
        EXPECT_EQ(pSystem->GetNumerator(), nBar == 0 ? 4 : 3) << "bar " << nBar;
        EXPECT_EQ(pSystem->GetDenominator(), 4) << "bar " << nBar;
        // A bar that repeats the meter before it carries no meter event. With 4/4 in bar 0 and 3/4
        // from bar 1 on, just these two bars have one.
        EXPECT_EQ(pSystem->GetTimeSignatureEvent() != nullptr, nBar <= 1) << "bar " << nBar;
    }
    EXPECT_EQ(starts, std::vector<long long>({ 0, 480, 840, 1200, 1560, 1920 }));
    fixture.midi.FlushRendering(true);
    const int v = CNoteBaseChunk::DEFAULT_VELOCITY;
    EXPECT_EQ(CScoreMidiFixture::Played(fixture.Bar(3)), std::vector<TPlayedNote>({ { 60, 0, 360, v } }))
        << "the whole note is cut at the 3/4 bar end";
    const CMidiMetaEvent* pEnd = fixture.Track()->GetEndOfTrack();
    ASSERT_NE(pEnd, nullptr);
    // The last bar starts at 1920 and lasts 360 ticks, so the track ends at 2280. With the old 4/4
    // lengths it would have been 6 * 480 = 2880.
    EXPECT_EQ(pEnd->GetAbsTime(), 2280);
}

// Moves bar columns between two meters and checks three things after each step: the column's
// pointer, the column lists of both meters, and the numerator that the MIDI bar plays.
TEST(MidiScoreSyncTest, AColumnAddedToAMeterLeavesItsOldOneAndItsMidiBarTakesTheMeter)
{
    CScoreMidiFixture fixture(1, 4);
    CSystemManager& manager = fixture.Manager();
    CTimeSignatureChunk* pThreeFour = MeterOnlyOn(fixture, 3, 4, { 1, 2 });
    fixture.Bind();
    auto* pTwoFour = new CTimeSignatureChunk(fixture.NewId());
    pTwoFour->SetFraction(2, 4);
    // Column 2 starts in the 3/4 meter. Adding it to the 2/4 meter has to take it out of the old
    // list as well, or the column would be listed by two meters while pointing to only one of
    // them.
    pTwoFour->AddSystem(manager.GetSystem(2), true);
    EXPECT_EQ(manager.GetSystem(2)->GetTimeSignature(), pTwoFour);
    EXPECT_EQ(pTwoFour->GetSystems(), std::vector<CSystem*> { manager.GetSystem(2) });
    EXPECT_EQ(pThreeFour->GetSystems(), std::vector<CSystem*> { manager.GetSystem(1) });
    EXPECT_EQ(fixture.midi.GetPart(0)->GetSystem(2)->GetNumerator(), 2);
    // Added again, out of order: listed once, in bar order.
    pTwoFour->AddSystem(manager.GetSystem(3), false);
    // Column 0 comes last and is added twice, yet the list reads 0, 2, 3. A column appears once,
    // and its place follows the order of the bars and not the order of the calls.
    pTwoFour->AddSystem(manager.GetSystem(0), true);
    pTwoFour->AddSystem(manager.GetSystem(0), true);
    EXPECT_EQ(pTwoFour->GetSystems(),
        (std::vector<CSystem*> { manager.GetSystem(0), manager.GetSystem(2), manager.GetSystem(3) }));
    EXPECT_EQ(fixture.midi.GetPart(0)->GetSystem(0)->GetNumerator(), 2);
    EXPECT_EQ(fixture.midi.GetPart(0)->GetSystem(3)->GetNumerator(), 2);
    // A column taken out of its meter has none, and its MIDI bar plays a bar without one (4/4);
    // the meter stays while another column uses it.
    CTimeSignatureChunk::RemoveSystem(pTwoFour, manager.GetSystem(3), true);
    // The removal cuts both directions, the pointer in the column and the entry in the meter's
    // list, before the MIDI bar goes back to 4/4.
    EXPECT_EQ(manager.GetSystem(3)->GetTimeSignature(), nullptr);
    EXPECT_EQ(pTwoFour->GetSystems(), (std::vector<CSystem*> { manager.GetSystem(0), manager.GetSystem(2) }));
    EXPECT_EQ(fixture.midi.GetPart(0)->GetSystem(3)->GetNumerator(), 4);
    EXPECT_EQ(fixture.midi.GetPart(0)->GetSystem(3)->GetDenominator(), 4);
    EXPECT_EQ(fixture.midi.GetPart(0)->GetSystem(2)->GetNumerator(), 2);
}

// A meter that tells when it is destroyed, to see whether taking its last column deletes it.
class CWatchedTimeSignature : public CTimeSignatureChunk
{
public:
    // Keeps a reference to the caller's flag, so the flag must still exist when the meter is
    // destroyed, whoever destroys it.
    CWatchedTimeSignature(DWORD id, bool& bDeleted)
        : CTimeSignatureChunk(id)
        , m_bDeleted(bDeleted)
    {
    }
    ~CWatchedTimeSignature() override { m_bDeleted = true; }

private:
    bool& m_bDeleted;
};

// Runs the same removal twice, differing only in the last argument. Either way the column loses
// its meter and its MIDI bar plays 4/4 again; the argument decides whether the chunk, now without
// any column, is destroyed as well.
TEST(MidiScoreSyncTest, TakingAMetersLastColumnDeletesItOnlyWhenAsked)
{
    for (const bool bDeleteWhenUnused : { true, false }) {
        SCOPED_TRACE(bDeleteWhenUnused);
        CScoreMidiFixture fixture(1, 3);
        CSystemManager& manager = fixture.Manager();
        // Every column is cleared first so that the watched meter has exactly one user. Taking
        // that column away then really is the removal of the last one.
        for (CSystem* pColumn : manager.GetSystems())
            pColumn->SetTimeSignature(nullptr);
        bool bDeleted = false;
        auto* pMeter = new CWatchedTimeSignature(fixture.NewId(), bDeleted);
        pMeter->SetFraction(3, 4);
        manager.GetSystem(2)->SetTimeSignature(pMeter);
        fixture.Bind();
        ASSERT_EQ(fixture.midi.GetPart(0)->GetSystem(2)->GetNumerator(), 3);
        CTimeSignatureChunk::RemoveSystem(pMeter, manager.GetSystem(2), bDeleteWhenUnused);
        EXPECT_EQ(manager.GetSystem(2)->GetTimeSignature(), nullptr);
        EXPECT_EQ(fixture.midi.GetPart(0)->GetSystem(2)->GetNumerator(), 4);
        EXPECT_EQ(bDeleted, bDeleteWhenUnused);
        // When the removal did not delete the meter, no column refers to it any more and the test
        // has to free it. In the other case it is already gone and must not be touched, which is
        // why the list is read inside the branch.
        if (!bDeleted) {
            EXPECT_TRUE(pMeter->GetSystems().empty());
            delete pMeter;
        }
    }
}

// Covers the conversion of heads to notes inside a bar, across its end and beyond its end. Each
// played note is given as key, start tick, duration and velocity, with ticks counted from the
// start of the bar.
TEST(MidiScoreSyncTest, NoteHeadsPlayTheirTimesCutAtTheBarEnd)
{
    CScoreMidiFixture fixture;
    CMeasure* pMeasure = fixture.Measure(0);
    // The number after the start time is the note value: 2 is a whole note of 480 ticks, 3 a half
    // of 240, 4 a quarter of 120 and 5 an eighth of 60.
    fixture.AddChord(pMeasure, 0, 4, { kScoreMidiC4, kScoreMidiE4 });
    fixture.AddChord(pMeasure, kScoreMidiQuarter, 5, { kScoreMidiG4 });
    // A half note from beat 4 would end past the bar line.
    fixture.AddChord(pMeasure, 3 * kScoreMidiQuarter, 3, { kScoreMidiC4 });
    // An overfull bar: notes starting at or after its end play for no time at its end.
    fixture.AddChord(fixture.Measure(1), 0, 2, { kScoreMidiC4 });
    fixture.AddChord(fixture.Measure(1), 4 * kScoreMidiQuarter, 4, { kScoreMidiE4 });
    fixture.AddChord(fixture.Measure(1), 5 * kScoreMidiQuarter, 5, { kScoreMidiG4 });
    fixture.Bind();
    const int v = CNoteBaseChunk::DEFAULT_VELOCITY;
    // The half note starts at tick 360 and would run to 600. The bar ends at 480, so 120 ticks are
    // left of it.
    const std::vector<TPlayedNote> expected
        = { { 60, 0, 120, v }, { 64, 0, 120, v }, { 67, 120, 60, v }, { 60, 360, 120, v } };
    EXPECT_EQ(CScoreMidiFixture::Played(fixture.Bar(0)), expected);
    // The quarter sits exactly at 480 and the eighth would start at 600. Both are placed at 480
    // with a duration of 0, so neither reaches into the next bar.
    const std::vector<TPlayedNote> overfull = { { 60, 0, 480, v }, { 64, 480, 0, v }, { 67, 480, 0, v } };
    EXPECT_EQ(CScoreMidiFixture::Played(fixture.Bar(1)), overfull);
    fixture.midi.RenderAll();
    EXPECT_EQ(CScoreMidiFixture::Played(fixture.Bar(1)), overfull) << "rendering keeps them";
    for (CMidiTrackEvent* pEvent : fixture.Bar(0)->GetEvents()) {
        if (auto* pNote = dynamic_cast<CMidiNote*>(pEvent)) {
            // A note has two pairs of times: the plain ones are played, those ending in 2 are
            // written. They may differ when grace notes or an arpeggio move the played start, and
            // this bar has neither.
            EXPECT_EQ(pNote->GetTime2(), pNote->GetTime()) << "no grace notes: written equals played";
            EXPECT_EQ(pNote->GetDuration2(), pNote->GetDuration());
            EXPECT_NE(pNote->GetScoreObject(), nullptr);
        }
    }
}

// Separates the played time of a delayed note from its written time. The event starts an eighth
// late, and the same eighth is its grace shift, so subtracting the shift gives the written start
// back.
TEST(MidiScoreSyncTest, GraceNotesBeforeANoteDelayItsPlayedStartButNotItsWrittenQuarter)
{
    CScoreMidiFixture fixture;
    // The grace notes take an eighth from the quarter's start: the event starts after them.
    CStemChunk* pStem = fixture.AddChord(fixture.Measure(0), kScoreMidiQuarter / 2, 4, { kScoreMidiC4 });
    // The start is 60 ticks and the shift is also worth 60, so the written start is 60 - 60 = 0
    // and the written length 120. The played note begins at 60 and lasts 60, ending at the same
    // tick as the written one.
    pStem->GetVerticalEvent()->SetGraceShift(kScoreMidiQuarter / 2);
    fixture.Bind();
    const CMidiNote* pNote = pStem->GetNotes()[0]->GetMidiNote();
    ASSERT_NE(pNote, nullptr);
    EXPECT_EQ(pNote->GetTime(), 60) << "played after the grace share";
    EXPECT_EQ(pNote->GetTime2(), 0);
    EXPECT_EQ(pNote->GetDuration2(), 120) << "written as a whole quarter";
    EXPECT_EQ(pNote->GetTime() + pNote->GetDuration(), 120) << "ending where the quarter ends";
}

// A meter given as 3 over 0 has no usable denominator. The MIDI bar then takes 3 for both numbers,
// which keeps any length calculation from dividing by zero.
TEST(MidiScoreSyncTest, AMeterWithoutDenominatorCountsTheNumeratorAsTheDenominator)
{
    CScoreMidiFixture fixture;
    CSystem* pColumn = fixture.Manager().GetSystem(0);
    // Uses the column's own meter when there is one and inserts one otherwise, so that the odd
    // fraction is set on a chunk that starts at this bar.
    CTimeSignatureChunk* pMeter = pColumn->HasOwnTimeSignature()
        ? pColumn->GetTimeSignature()
        : CTimeSignatureChunk::Insert(nullptr, pColumn, fixture.NewId());
    CTimeSignatureChunk::Change(pMeter, nullptr, 3, 0, true);
    fixture.Bind();
    const CMidiSystem* pSystem = fixture.midi.GetPart(0)->GetSystem(0);
    EXPECT_EQ(pSystem->GetNumerator(), 3);
    EXPECT_EQ(pSystem->GetDenominator(), 3);
}

// A changed head does not need a new note: rendering its bar updates the note that already exists.
// The pointer taken before the edit stays valid and is read again afterwards.
TEST(MidiScoreSyncTest, AChangedHeadReachesItsNoteWhenTheMeasureRenders)
{
    CScoreMidiFixture fixture;
    CStemChunk* pStem = fixture.AddChord(fixture.Measure(1), 0, 4, { kScoreMidiC4 });
    fixture.Bind();
    CMidiNote* pNote = pStem->GetNotes()[0]->GetMidiNote();
    ASSERT_NE(pNote, nullptr);
    EXPECT_EQ(pNote->GetMeasure(), fixture.Bar(1));
    pStem->GetNotes()[0]->SetParam(CNoteChunk::PARAM_CODE, kScoreMidiG4);
    // Invalidate marks the bar and FlushRendering does the work. Without the first call there
    // would be nothing waiting in this bar, since the head was changed directly through SetParam.
    fixture.Bar(1)->Invalidate(false);
    fixture.Bar(1)->FlushRendering(true);
    EXPECT_EQ(pNote->GetKey(), 67);
    EXPECT_EQ(fixture.Bar(1)->GetEvents().size(), 2u) << "the note and its note-off, nothing new";
}

// A note head handed to the chunk synchronisation makes or updates its note like any other chunk.
TEST(MidiScoreSyncTest, ANoteHeadSyncedAsAChunkMakesOrUpdatesItsNote)
{
    // Two uses of one function: given the head's note it updates and returns that same note, given
    // null it makes a new one. The chunk is the second quarter of the bar, so its note lies at
    // tick 120.
    CScoreMidiFixture fixture;
    CStemChunk* pStem = fixture.AddChord(fixture.Measure(1), kScoreMidiQuarter, 4, { kScoreMidiC4 });
    fixture.Bind();
    CNoteChunk* pHead = pStem->GetNotes()[0];
    CMidiNote* pNote = pHead->GetMidiNote();
    ASSERT_NE(pNote, nullptr);
    pHead->SetParam(CNoteChunk::PARAM_CODE, kScoreMidiG4);
    EXPECT_EQ(SyncChunkToMidi(pHead, fixture.Bar(1), pNote), pNote);
    EXPECT_EQ(pNote->GetKey(), 67);

    // Removing the event also clears the head's link, and the assertion makes sure of it.
    // Otherwise the next call could find an old note through the head and would not have to make
    // one.
    fixture.Bar(1)->RemoveEvent(pNote, true);
    ASSERT_EQ(pHead->GetMidiNote(), nullptr);
    auto* pMade = dynamic_cast<CMidiNote*>(SyncChunkToMidi(pHead, fixture.Bar(1), nullptr));
    ASSERT_NE(pMade, nullptr);
    EXPECT_EQ(pHead->GetMidiNote(), pMade);
    EXPECT_EQ(CScoreMidiFixture::Played(fixture.Bar(1)),
        (std::vector<TPlayedNote> { { 67, 120, 120, CNoteBaseChunk::DEFAULT_VELOCITY } }));
}

// A pitch-bend chunk put into a bound measure gets its event during the insertion, before any
// rendering. Its time is in score units: two quarters become 2 * 120 = 240 ticks, for the written
// and the played time alike.
TEST(MidiScoreSyncTest, MidiEventChunksBecomeEventsAtTheirTicks)
{
    CScoreMidiFixture fixture;
    fixture.Bind();
    TMidiChunkData data;
    data.tag = CPitchBendChunk::TAG;
    data.time = DWORD(2 * kScoreMidiQuarter);
    data.param1 = 1000;
    CMidiChunk* pBend = CMidiChunk::Insert(nullptr, fixture.Measure(0), fixture.NewId(), data);
    ASSERT_NE(pBend, nullptr);
    auto* pEvent = dynamic_cast<CMidiPitchBend*>(pBend->GetMidiObject());
    ASSERT_NE(pEvent, nullptr);
    // The chunk's values reach the event when its measure renders.
    fixture.midi.FlushRendering(true);
    EXPECT_EQ(pEvent->GetMeasure(), fixture.Bar(0));
    EXPECT_EQ(pEvent->GetTime(), 240);
    EXPECT_EQ(pEvent->GetTime2(), 240);
    EXPECT_EQ(pEvent->GetBend(), 1000);
}

// Clears a measure that holds both notes and a separate MIDI event. The notes and the pitch bend
// have to leave the bar together, and one undo has to return them all.
TEST(MidiScoreSyncTest, AClearedMeasureTakesItsMidiEventsAlongAndUndoBringsThemBack)
{
    CScoreMidiFixture fixture;
    fixture.Bind();
    fixture.AddChord(fixture.Measure(1), 0, 4, { 0x88002, 0x88004 });
    TMidiChunkData data;
    data.tag = CPitchBendChunk::TAG;
    data.time = DWORD(kScoreMidiQuarter);
    data.param1 = 1000;
    ASSERT_NE(CMidiChunk::Insert(nullptr, fixture.Measure(1), fixture.NewId(), data), nullptr);
    // The chord was written after the build, so the bar is queued and rendered before its state is
    // recorded. The state to compare with is then a rendered one, like the state after the undo.
    fixture.Measure(1)->GetMidiMeasure()->Invalidate(false);
    fixture.midi.FlushRendering(true);
    const std::vector<TPlayedNote> played = CScoreMidiFixture::Played(fixture.Bar(1));
    ASSERT_EQ(played.size(), 2u);
    // The played notes alone would not reveal a lost pitch bend, so the number of all events in
    // the bar is remembered too.
    const std::size_t nEvents = fixture.Bar(1)->GetEvents().size();

    fixture.recording.BeginGroup(44000);
    fixture.Measure(1)->ClearContent(&fixture.recording, false);
    fixture.recording.EndGroup();
    fixture.midi.FlushRendering(true);
    EXPECT_TRUE(fixture.Measure(1)->GetChunks().empty());
    EXPECT_TRUE(fixture.Bar(1)->GetEvents().empty());

    ASSERT_TRUE(fixture.stack.Undo());
    fixture.midi.FlushRendering(true);
    EXPECT_EQ(CScoreMidiFixture::Played(fixture.Bar(1)), played);
    EXPECT_EQ(fixture.Bar(1)->GetEvents().size(), nEvents);
}

// Combines two things that rendering must decide: the lyric event follows the verse whenever the
// bar renders, while a program change that follows its instrument keeps the instrument's program
// even though its own chunk holds another number.
TEST(MidiScoreSyncTest, ARenderedMeasureTakesItsLyricsFromTheVersesAndLeavesAFollowingProgramToItsInstrument)
{
    CScoreMidiFixture fixture;
    CStemChunk* pStem = fixture.AddChord(fixture.Measure(1), kScoreMidiQuarter, 4, { kScoreMidiC4 });
    CVerticalEventChunk* pVertical = pStem->GetVerticalEvent();
    CLyric lyric;
    lyric.Set(0, ' ', CString("la"));
    pVertical->SetLyric(lyric, 0);
    TMidiChunkData data;
    data.tag = CProgramChangeChunk::TAG;
    data.param1 = 19;
    CMidiChunk* pProgramChunk = CMidiChunk::Insert(nullptr, fixture.Measure(1), fixture.NewId(), data);
    ASSERT_NE(pProgramChunk, nullptr);
    fixture.Bind();
    fixture.midi.FlushRendering(true);
    auto* pProgram = dynamic_cast<CMidiProgramChange*>(pProgramChunk->GetMidiObject());
    ASSERT_NE(pProgram, nullptr);
    CMidiInstrument* pInstrument = fixture.midi.NewInstrument(2);
    pProgram->SetInstrument(pInstrument);
    // From here on the event takes its number from the instrument. The instrument plays 40 and the
    // chunk says 19, so every render in the loop is an occasion on which 19 could wrongly win.
    pProgram->SetFollowsInstrument(true);
    pInstrument->SetProgram(40);

    // Verses written without a sync (as a file load does) reach the lyric event when the measure
    // renders: a new syllable, "_" sung as nothing, and an emptied verse taking the event away.
    struct TCase
    {
        const char* pszText;
        int nSeparator;
        const char* pszSung; // null: no lyric event
    };
    // Each entry gives text, separator and the sung result. A syllable ending a word gets a space,
    // "so" becoming "so ", while one continued by a hyphen stays "mi". The cases run in order on
    // one event, so each starts from what the last one left.
    const TCase cases[] = { { "mi", '-', "mi" }, { "_", ' ', "" }, { "", 0, nullptr }, { "so", ' ', "so " } };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszText);
        CLyric syllable;
        if (*c.pszText)
            syllable.Set(0, c.nSeparator, CString(c.pszText));
        pVertical->SetLyric(syllable, 0);
        // With the verse empty, rendering removes the event. The sync that follows finds neither
        // text nor event, and the loop goes on to the next case with a bar that has no lyric.
        if (!c.pszSung) {
            // Only an existing event learns of an emptied verse when its measure renders.
            fixture.Bar(1)->Invalidate(false);
            fixture.Bar(1)->FlushRendering(true);
            EXPECT_EQ(FirstEventOf<CMidiLyricText>(fixture.Bar(1)), nullptr);
            SyncFirstVerseToMidi(*pVertical);
            continue;
        }
        // Rendering updates a lyric event but does not create one. After the emptied verse there
        // is none, so the case "so" first has to make it through the sync; the earlier cases find
        // one and skip the call.
        if (!FirstEventOf<CMidiLyricText>(fixture.Bar(1)))
            SyncFirstVerseToMidi(*pVertical);
        fixture.Bar(1)->Invalidate(false);
        fixture.Bar(1)->FlushRendering(true);
        auto* pSung = FirstEventOf<CMidiLyricText>(fixture.Bar(1));
        ASSERT_NE(pSung, nullptr);
        EXPECT_STREQ(pSung->GetText().GetString(), c.pszSung);
        // The syllable sits on the same tick as the note it is sung to.
        EXPECT_EQ(pSung->GetTime(), pStem->GetNotes()[0]->GetMidiNote()->GetTime());
    }
    // Only the low seven bits are compared, the range of a MIDI program number.
    EXPECT_EQ(pInstrument->GetProgram() & 0x7F, 40) << "the chunk's program would have replaced it";
    EXPECT_EQ(pProgram->GetProgram(), 40);
    pProgram->SetInstrument(nullptr);
}

// A staff's measure emptied for its deletion keeps what the staff's own instrument and the track
// own: the program change that announces the instrument and the End of Track; everything else goes.
TEST(MidiScoreSyncTest, ClearingAStaffMeasureKeepsTheInstrumentsProgramAndTheEndOfTrack)
{
    // The last bar is used because the track's End of Track lies there. The four events placed
    // beside it differ in just the points that the clearing has to tell apart: following an
    // instrument or not, and kind of event or not.
    CScoreMidiFixture fixture(1, 3);
    fixture.Bind();
    CMidiTrack* pTrack = fixture.Track();
    CMidiMeasure* pLast = pTrack->GetLastMeasure();
    ASSERT_NE(pTrack->GetEndOfTrack(), nullptr);
    ASSERT_EQ(pTrack->GetEndOfTrack()->GetMeasure(), pLast);
    CMidiInstrument* pInstrument = fixture.midi.NewInstrument(2);
    auto* pAnnouncing = new CMidiProgramChange(fixture.midi.NextObjectId(), 19);
    auto* pPlain = new CMidiProgramChange(fixture.midi.NextObjectId(), 40);
    auto* pVolume = new CMidiControlEvent(fixture.midi.NextObjectId(), 7, 90);
    // Controller 47 shares its number with the End of Track meta type, not its kind.
    auto* pController47 = new CMidiControlEvent(fixture.midi.NextObjectId(), 47, 5);
    const long long nStart = pLast->GetSystem()->GetStartTime();
    // PlaceEvent takes a tick of the whole track, so the start of the last bar is added. All four
    // events land 10 ticks into that bar.
    for (CMidiTrackEvent* pEvent :
        std::initializer_list<CMidiTrackEvent*> { pAnnouncing, pPlain, pVolume, pController47 })
        pTrack->PlaceEvent(pEvent, nStart + 10);
    pAnnouncing->SetInstrument(pInstrument);
    pAnnouncing->SetFollowsInstrument(true);
    // Object ids are noted beforehand because the clearing takes events out of the bar. Looking
    // them up by id afterwards needs no access to an event that may be gone.
    const int nAnnouncing = pAnnouncing->GetObjectId();
    const int nPlain = pPlain->GetObjectId();
    const int nVolume = pVolume->GetObjectId();
    const int nController47 = pController47->GetObjectId();

    fixture.recording.BeginGroup(44112);
    pLast->ClearEvents(&fixture.recording);
    fixture.recording.EndGroup();
    // Of the two program changes only the one that has an instrument and follows it survives. The
    // plain one is cleared although it is of the same class.
    EXPECT_EQ(pLast->FindEvent(nAnnouncing), pAnnouncing);
    EXPECT_EQ(pLast->FindEvent(nPlain), nullptr);
    EXPECT_EQ(pLast->FindEvent(nVolume), nullptr);
    EXPECT_EQ(pLast->FindEvent(nController47), nullptr);
    ASSERT_NE(pTrack->GetEndOfTrack(), nullptr);
    EXPECT_EQ(pTrack->GetEndOfTrack()->GetMeasure(), pLast);
    pAnnouncing->SetInstrument(nullptr);
}

// Converts the same four quarters at two divisions. At 120 ticks per quarter the result is 480; at
// the largest division it is 4 * 16383 = 65532, reached through a product that needs 64 bits.
TEST(MidiScoreSyncTest, ScoreUnitsBecomeTicksWithoutOverflowAtTheLargestDivision)
{
    CScoreMidiFixture fixture;
    fixture.Bind();
    CMidiSystem* pSystem = fixture.midi.GetPart(0)->GetSystem(0);
    EXPECT_EQ(pSystem->ScoreToTicks(4 * kScoreMidiQuarter), 480);
    // A whole 4/4 bar times 16383 ticks per quarter times 8 is far past 32 bits.
    fixture.midi.SetDivisionValue(CMidi::kMaxDivision);
    // With 43008 units per quarter the product is 4 * 43008 * 16383 * 8 = 22,547,202,048, more
    // than five times what 32 bits hold, while the final result would fit easily. Only the
    // intermediate value needs the wider type.
    EXPECT_EQ(pSystem->ScoreToTicks(4 * kScoreMidiQuarter), 4LL * CMidi::kMaxDivision);
}

// Tests when one note can continue another: the end of the first and the start of the second must
// be the same moment, also when a bar line lies between them. A null note is never continued.
TEST(MidiScoreSyncTest, TieContinuationNeedsTheSecondToStartWhereTheFirstEnds)
{
    CScoreMidiFixture fixture;
    fixture.Bind();
    // Makes a note of key 60 at the given tick of the bar and hands it to that bar. All notes
    // share one key, so in the checks below only their times can make the difference.
    auto place = [&](int nBar, int nTick, int nDuration) {
        auto* pNote = new CMidiNote(fixture.midi.NextObjectId(), 60, 80, nTick, nDuration);
        fixture.Bar(nBar)->AddEvent(pNote);
        return pNote;
    };
    CMidiNote* pFirst = place(0, 240, 120);
    CMidiNote* pSame = place(0, 360, 120);
    CMidiNote* pNextBar = place(1, 0, 120);
    CMidiNote* pLate = place(1, 10, 120);
    // The first note ends at 240 + 120 = 360, where the second starts. The second ends at 480, the
    // bar line, which is the same moment as tick 0 of the next bar. Tick 10 of that bar is too
    // late.
    EXPECT_TRUE(IsTieContinuation(pFirst, pSame));
    EXPECT_FALSE(IsTieContinuation(pFirst, pNextBar));
    EXPECT_TRUE(IsTieContinuation(pSame, pNextBar)) << "ends on the bar line, next starts at tick 0";
    EXPECT_FALSE(IsTieContinuation(pSame, pLate));
    EXPECT_FALSE(IsTieContinuation(nullptr, pSame));
}

// Edits a tempo event that comes from a tempo mark in the score. Moving or changing the event has
// to act on the mark, because the mark is the source from which the event is made.
TEST(MidiScoreSyncTest, MovingOrRetuningATempoEventMovesOrRetunesItsMark)
{
    CScoreMidiFixture fixture;
    fixture.Bind();
    CTempoMarkChunk* pMark = CTempoMarkChunk::Insert(nullptr, fixture.Measure(0), 0, fixture.NewId());
    ASSERT_NE(pMark, nullptr);
    // The mark is added after the build, so its bar is synced by hand to give it an event before
    // the event is edited.
    SyncMeasureToMidi(*fixture.Measure(0), *fixture.Bar(0));
    auto* pTempo = dynamic_cast<CMidiTempo*>(pMark->GetMidiObject());
    ASSERT_NE(pTempo, nullptr);
    ASSERT_NE(pTempo->GetMeasure(), nullptr);
    // Bars are compared through their system and not as measures, so the check says in which bar
    // the tempo event lies without saying in which track.
    ASSERT_EQ(pTempo->GetMeasure()->GetSystem(), fixture.Bar(0)->GetSystem());

    // A quarter into the third bar: the mark goes into that bar, the event with it.
    const int nTick = int(fixture.Bar(2)->GetSystem()->GetStartTime()) + 120;
    fixture.recording.BeginGroup(44054);
    // The tick counts from the start of the piece: bar 2 starts at 960, so the target is 1080. The
    // mark has to end up in measure 2 at one quarter, both its measure and its time having
    // changed.
    pTempo->ChangeTime(&fixture.recording, nTick);
    fixture.recording.EndGroup();
    EXPECT_EQ(pMark->GetMeasure(), fixture.Measure(2));
    EXPECT_EQ(pMark->GetTime(), kScoreMidiQuarter);
    EXPECT_EQ(pTempo->GetMeasure()->GetSystem(), fixture.Bar(2)->GetSystem());
    EXPECT_EQ(pTempo->GetAbsTime(), nTick);
    ASSERT_TRUE(fixture.stack.Undo());
    EXPECT_EQ(pMark->GetMeasure(), fixture.Measure(0));
    EXPECT_EQ(pMark->GetPosition(), 0);

    // A new value is the mark's new tempo.
    fixture.recording.BeginGroup(44054);
    // The event does not store beats per minute, so 90 is converted to its own form first. The
    // mark stores the beats directly and has to come out at exactly 90.
    pTempo->ChangeTempo(&fixture.recording, CMidiTempo::ConvertTempo(90));
    fixture.recording.EndGroup();
    EXPECT_EQ(pMark->GetTempo(), 90);
    EXPECT_EQ(pTempo->GetBpm(), 90);
}

// The opposite direction: the score's tempo mark and tempo word are edited, and their events have
// to follow after rendering. Both edits share one group, so a single undo takes both back.
TEST(MidiScoreSyncTest, TempoEditsInTheScoreAndTheirUndoReachTheTempoEvents)
{
    CScoreMidiFixture fixture;
    fixture.Bind();
    CTempoMarkChunk* pMark = CTempoMarkChunk::Insert(nullptr, fixture.Measure(0), 0, fixture.NewId());
    CTempoSymbolChunk* pWord = CTempoSymbolChunk::Insert(nullptr, fixture.Measure(1), 5, 0, fixture.NewId());
    ASSERT_NE(pMark, nullptr);
    ASSERT_NE(pWord, nullptr);
    SyncMeasureToMidi(*fixture.Measure(0), *fixture.Bar(0));
    SyncMeasureToMidi(*fixture.Measure(1), *fixture.Bar(1));
    auto* pMarkTempo = dynamic_cast<CMidiTempo*>(pMark->GetMidiObject());
    auto* pWordTempo = dynamic_cast<CMidiTempo*>(pWord->GetMidiObject());
    ASSERT_NE(pMarkTempo, nullptr);
    ASSERT_NE(pWordTempo, nullptr);
    // The word's tempo is read and kept because the test does not set it; after the undo the event
    // must return to whatever it was.
    const int nWordBefore = pWordTempo->GetBpm();
    const auto flush = [&] {
        fixture.Bar(0)->FlushRendering(true);
        fixture.Bar(1)->FlushRendering(true);
    };

    fixture.recording.BeginGroup(44116);
    pMark->ChangeData(&fixture.recording, 3, 0, 40); // half notes at 40: 80 quarters
    pWord->ChangeTempo(&fixture.recording, 150);
    fixture.recording.EndGroup();
    flush();
    EXPECT_EQ(pMarkTempo->GetBpm(), 80);
    EXPECT_EQ(pWordTempo->GetBpm(), 150);

    ASSERT_TRUE(fixture.stack.Undo());
    flush();
    // A mark counts its own note value and the event counts quarters. Half notes at 40 gave 2 * 40
    // = 80, and the undo brings back the 120 that the mark was inserted with.
    EXPECT_EQ(pMarkTempo->GetBpm(), 120);
    EXPECT_EQ(pWordTempo->GetBpm(), nWordBefore);
}

// Builds a chord that has a syllable and an arpeggio before Bind, so both have to come out of the
// build itself. Each case differs in the separator, which decides how the syllable ends when sung.
TEST(MidiScoreSyncTest, LyricsAndArpeggiosOfVerticalEventsReachTheMidiData)
{
    struct TCase
    {
        const char* pszText;
        int nSeparator;
        const char* pszSung;
    };
    // Only a space as separator is sung as a trailing space, and "_" as text is sung as nothing
    // although its separator is a space. The extender after "do" adds no character.
    const TCase cases[]
        = { { "la", ' ', "la " }, { "mi", '-', "mi" }, { "_", ' ', "" }, { "do", '_', "do" } };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszText);
        CScoreMidiFixture fixture;
        CStemChunk* pStem = fixture.AddChord(
            fixture.Measure(1), test::kScoreMidiQuarter, 4, { kScoreMidiC4, test::kScoreMidiG4 });
        CLyric lyric;
        lyric.Set(0, c.nSeparator, CString(c.pszText));
        pStem->GetVerticalEvent()->SetLyric(lyric, 0);
        CArpeggioChunk* pArpeggio = nullptr;
        {
            // The group lives in a block of its own so that it is closed, and the insertion
            // finished, before Bind reads the score.
            CEditGroup group(&fixture.recording, 1);
            pArpeggio = CArpeggioChunk::Insert(&fixture.recording, pStem->GetVerticalEvent(), 0);
        }
        ASSERT_NE(pArpeggio, nullptr);
        fixture.Bind();
        fixture.midi.FlushRendering(true);
        std::vector<CMidiLyricText*> lyrics;
        for (CMidiTrackEvent* pEvent : fixture.Bar(1)->GetEvents()) {
            if (auto* pLyric = dynamic_cast<CMidiLyricText*>(pEvent))
                lyrics.push_back(pLyric);
        }
        ASSERT_EQ(lyrics.size(), 1u);
        EXPECT_STREQ(lyrics[0]->GetText().GetString(), c.pszSung);
        EXPECT_EQ(lyrics[0]->GetTime(), 120);
        EXPECT_EQ(lyrics[0]->GetTime2(), 120);
        EXPECT_EQ(pArpeggio->GetMidiArpeggio()->GetNotes().size(), 2u) << "the built notes join the arpeggio";
        const std::vector<test::TPlayedNote> played = CScoreMidiFixture::Played(fixture.Bar(1));
        ASSERT_EQ(played.size(), 2u);
        // The two heads are written at the same time, so different played ticks can only come from
        // the arpeggio. The lyric keeps tick 120 as written and is not rolled.
        EXPECT_LT(played[0].nTick, played[1].nTick) << "the chord is rolled";

        // An emptied syllable takes the lyric event away.
        pStem->GetVerticalEvent()->SetLyric(CLyric(), 0);
        // The sync is given the event that exists and an empty verse, and removes the event. The
        // pointer in the list is not used after this call; the loop below searches the bar afresh.
        SyncLyric(*pStem->GetVerticalEvent(), 0, *fixture.Bar(1), lyrics[0]);
        for (CMidiTrackEvent* pEvent : fixture.Bar(1)->GetEvents())
            EXPECT_EQ(dynamic_cast<CMidiLyricText*>(pEvent), nullptr);
    }
}

// Follows a tablature chord through building, adding a note, changing fret and velocity, undo and
// deletion. The key of a note is the open pitch of its string plus the fret.
TEST(MidiScoreSyncTest, TablatureChordsPlayTheirStringsAndFollowTheirEdits)
{
    CScoreMidiFixture fixture;
    CMeasure* pMeasure = fixture.Measure(1);
    // Six strings, open 52, 57, 62, 67, 71, 76 from the lowest.
    pMeasure->SetLineCount(6);
    CVerticalEventChunk* pEvent = fixture.AddEvent(pMeasure, 100);
    auto* pStem = new CTabulatureStemChunk(fixture.NewId(), 4, 0);
    // The stem is put together by hand: voice first, then the event it hangs on, then the event's
    // start time, and last its notes. Everything is in place before Bind.
    pStem->SetVoiceDirect(0);
    ASSERT_TRUE(pStem->AttachToVerticalEvent(pEvent));
    pEvent->SetStartTime(kScoreMidiQuarter);
    for (const auto& [nString, nFret] : { std::pair(0, 3), std::pair(2, 2) }) {
        CTabulatureNoteChunk* pNote = pStem->CreateNote(fixture.NewId());
        pNote->SetParam(CTabulatureNoteChunk::PARAM_STRING, nString);
        pNote->SetParam(CTabulatureNoteChunk::PARAM_FRET, nFret);
    }
    fixture.Bind();
    const int v = CNoteBaseChunk::DEFAULT_VELOCITY;
    // Renders the bar before reading it, so every comparison below sees the latest edit and needs
    // no call of its own.
    const auto played = [&] {
        fixture.Bar(1)->FlushRendering(true);
        return CScoreMidiFixture::Played(fixture.Bar(1));
    };
    // String 0 with fret 3 is 52 + 3 = 55, and string 2 with fret 2 is 62 + 2 = 64. Both start on
    // the second quarter, tick 120.
    EXPECT_EQ(played(), (std::vector<TPlayedNote> { { 55, 120, 120, v }, { 64, 120, 120, v } }));

    // A note added on the open top string sounds; a new fret re-keys it, a new velocity re-voices it.
    fixture.recording.BeginGroup(44050);
    CTabulatureNoteChunk* pAdded = pStem->InsertTabNote(&fixture.recording, 5);
    fixture.recording.EndGroup();
    ASSERT_NE(pAdded, nullptr);
    EXPECT_EQ(played(),
        (std::vector<TPlayedNote> { { 55, 120, 120, v }, { 64, 120, 120, v }, { 76, 120, 120, v } }));
    pAdded->SetParam(CTabulatureNoteChunk::PARAM_FRET, 1);
    pAdded->SetParam(CTabulatureNoteChunk::PARAM_VELOCITY, 100);
    // String 5 is open at 76, and fret 1 makes it 77. Its velocity of 100 applies to this note
    // alone; the other two keep the default.
    EXPECT_EQ(played(),
        (std::vector<TPlayedNote> { { 55, 120, 120, v }, { 64, 120, 120, v }, { 77, 120, 120, 100 } }));

    // Undoing the insertion and deleting a note silence them.
    ASSERT_TRUE(fixture.stack.Undo());
    // The fret and velocity were set without a record, so the only step to undo is the insertion.
    // It removes the note together with those values.
    EXPECT_EQ(played(), (std::vector<TPlayedNote> { { 55, 120, 120, v }, { 64, 120, 120, v } }));
    ASSERT_TRUE(pStem->GetNotes()[0]->Delete(nullptr));
    EXPECT_EQ(played(), (std::vector<TPlayedNote> { { 64, 120, 120, v } }));
}

// A staff turned into tablature loses its chords; its track is rendered again before the
// conversion returns, so no bar of it waits, stale, for some later edit to render the part.
TEST(MidiScoreSyncTest, AStaffTurnedIntoTablatureLeavesItsTrackRendered)
{
    // Both bars hold a note before the conversion, so each has something to lose. The assertion on
    // bar 1 makes sure that the silence found afterwards is a result of the conversion.
    CScoreMidiFixture fixture;
    fixture.AddChord(fixture.Measure(0), 0, 4, { kScoreMidiC4 });
    fixture.AddChord(fixture.Measure(1), kScoreMidiQuarter, 4, { kScoreMidiE4 });
    fixture.Bind();
    ASSERT_EQ(CScoreMidiFixture::Played(fixture.Bar(1)).size(), 1u);
    fixture.Manager().GetMainStaff(0)->ConvertToTablature(nullptr, 6, nullptr, false);
    for (int nBar = 0; nBar < 2; ++nBar) {
        SCOPED_TRACE(nBar);
        // Checked without any FlushRendering in between: a bar still queued at this point would
        // mean that the conversion had left the work to a later edit.
        EXPECT_FALSE(fixture.Bar(nBar)->IsQueued());
        EXPECT_TRUE(CScoreMidiFixture::Played(fixture.Bar(nBar)).empty());
    }
}

// Runs the edit as one undo step of the fixture's recording transaction.
template <class Edit> void AsOneStep(CScoreMidiFixture& fixture, Edit edit)
{
    // The edit has to use the fixture's recording transaction itself, or the group stays empty. If
    // an ASSERT fails inside the edit it leaves only the lambda, so the group is closed in any
    // case.
    fixture.recording.BeginGroup(44149);
    edit();
    fixture.recording.EndGroup();
}

// A tie makes several heads sound as one note, so a velocity set on either of them has to reach
// both. A third head of the same pitch right after them, without a tie, shows that pitch and
// nearness alone do not count.
TEST(MidiScoreSyncTest, AVelocityEditOfATiedScoreNoteChangesEveryHeadOfTheTieUndoably)
{
    CScoreMidiFixture fixture(1, 2);
    CNoteChunk* pFirst = fixture.AddChord(fixture.Measure(0), 0, 4, { kScoreMidiC4 })->GetNotes()[0];
    CNoteChunk* pSecond
        = fixture.AddChord(fixture.Measure(0), kScoreMidiQuarter, 4, { kScoreMidiC4 })->GetNotes()[0];
    CNoteChunk* pUntied
        = fixture.AddChord(fixture.Measure(0), 2 * kScoreMidiQuarter, 4, { kScoreMidiC4 })->GetNotes()[0];
    fixture.Bind();
    AsOneStep(fixture, [&] { ASSERT_NE(pFirst->InsertTieToNext(&fixture.recording, false), nullptr); });
    fixture.midi.FlushRendering(true);
    ASSERT_EQ(pFirst->GetTieEndNote(), pSecond);
    const int nBefore = pFirst->GetPlayingVelocity();
    // Either note of the chain may be the one edited.
    for (CNoteChunk* pEdited : { pFirst, pSecond }) {
        // The key is passed unchanged, so only the velocity differs. Each pass ends with an undo,
        // so that the second note is also edited from the original velocity and not from 50.
        CMidiNote* pNote = pEdited->GetMidiNote();
        ASSERT_NE(pNote, nullptr);
        AsOneStep(fixture, [&] { pNote->SetKeyVelocity(&fixture.recording, pNote->GetKey(), 50); });
        EXPECT_EQ(pFirst->GetPlayingVelocity(), 50);
        EXPECT_EQ(pSecond->GetPlayingVelocity(), 50);
        EXPECT_EQ(pUntied->GetPlayingVelocity(), nBefore) << "a note not tied keeps its velocity";
        ASSERT_TRUE(fixture.stack.Undo());
        EXPECT_EQ(pFirst->GetPlayingVelocity(), nBefore);
        EXPECT_EQ(pSecond->GetPlayingVelocity(), nBefore);
    }
}

// The link between two tied MIDI notes depends on their times. When the second note no longer
// starts where the first one ends the link has to be dropped on both sides, and it has to come
// back once the times fit again.
TEST(MidiScoreSyncTest, ATiedNoteMovedAwayFromItsTieLeavesItAndRejoinsItWhenMovedBack)
{
    CScoreMidiFixture fixture(1, 2);
    // Three E4 quarters fill the bar up to tick 360. The first tied note follows on the fourth
    // beat and ends at 480, on the bar line, where the second note starts.
    for (int nBeat = 0; nBeat < 3; ++nBeat)
        fixture.AddChord(fixture.Measure(0), nBeat * kScoreMidiQuarter, 4, { kScoreMidiE4 });
    CNoteChunk* pFirst
        = fixture.AddChord(fixture.Measure(0), 3 * kScoreMidiQuarter, 4, { kScoreMidiC4 })->GetNotes()[0];
    CStemChunk* pSecondStem = fixture.AddChord(fixture.Measure(1), 0, 4, { kScoreMidiC4 });
    CNoteChunk* pSecond = pSecondStem->GetNotes()[0];
    fixture.Bind();
    ASSERT_NE(pFirst->InsertTieToNext(nullptr, false), nullptr);
    fixture.midi.FlushRendering(true);
    CMidiNote* pFirstNote = pFirst->GetMidiNote();
    CMidiNote* pSecondNote = pSecond->GetMidiNote();
    ASSERT_EQ(pFirstNote->GetTieNext(), pSecondNote);
    // Only the second note's bar renders: the first note, a bar before, is not synced again.
    const struct
    {
        int nStart;
        bool bTied;
    } cases[] = { { kScoreMidiQuarter, false }, { 0, true } };
    // Moved to the second quarter, the second note starts at tick 120 of its bar and the tie is
    // broken. Moved back to 0 it touches the bar line again. The order matters: the second case
    // proves that a dropped link can be made anew.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nStart);
        pSecondStem->GetVerticalEvent()->SetStartTime(c.nStart);
        fixture.Bar(1)->Invalidate(false);
        fixture.Bar(1)->FlushRendering(true);
        EXPECT_EQ(pFirstNote->GetTieNext(), c.bTied ? pSecondNote : nullptr);
        EXPECT_EQ(pSecondNote->GetTiePrevious(), c.bTied ? pFirstNote : nullptr);
    }
}

// Links two notes whose times fit perfectly, once with different pitches and once with the same.
// With G4 the call has to leave both notes without a link; with C4 it sets the link in both
// directions.
TEST(MidiScoreSyncTest, ATieToANoteOfAnotherPitchLinksNoMidiNotes)
{
    for (const int nCode : { kScoreMidiG4, kScoreMidiC4 }) {
        SCOPED_TRACE(nCode);
        CScoreMidiFixture fixture(1, 2);
        for (int nBeat = 0; nBeat < 3; ++nBeat)
            fixture.AddChord(fixture.Measure(0), nBeat * kScoreMidiQuarter, 4, { kScoreMidiE4 });
        CNoteChunk* pFirst
            = fixture.AddChord(fixture.Measure(0), 3 * kScoreMidiQuarter, 4, { kScoreMidiC4 })->GetNotes()[0];
        CNoteChunk* pSecond = fixture.AddChord(fixture.Measure(1), 0, 4, { nCode })->GetNotes()[0];
        fixture.Bind();
        // The function is called directly with the two heads, without a tie in the score, so the
        // test covers its own check of the pitch and not the search for a tie.
        LinkTiedNotes(pFirst, pSecond);
        const bool bSamePitch = nCode == kScoreMidiC4;
        EXPECT_EQ(pFirst->GetMidiNote()->GetTieNext(), bSamePitch ? pSecond->GetMidiNote() : nullptr);
        EXPECT_EQ(pSecond->GetMidiNote()->GetTiePrevious(), bSamePitch ? pFirst->GetMidiNote() : nullptr);
    }
}

// A pedal mark owns a number of control events that depends on its type. Changing the type has to
// remove events that are no longer needed and add missing ones, with the mark's list and the bar
// always agreeing.
TEST(MidiScoreSyncTest, APedalMarkWithFewerValuesDeletesItsSurplusControlEvents)
{
    CScoreMidiFixture fixture(1, 3);
    auto* pPedal = new CPedalChunk(fixture.NewId(), CPedalChunk::TYPE_PRESS);
    ASSERT_TRUE(pPedal->Attach(fixture.Measure(1)));
    fixture.Bind();
    // Reads controller and value from the bar and not from the mark. An event that the mark had
    // dropped from its list but left in the bar would show up in the count.
    const auto controlEvents = [&] {
        std::vector<std::pair<int, int>> values;
        for (CMidiTrackEvent* pEvent : fixture.Bar(1)->GetEvents()) {
            if (auto* pControl = dynamic_cast<CMidiControlEvent*>(pEvent))
                values.emplace_back(pControl->GetController(), pControl->GetValue());
        }
        return values;
    };
    // A press: a release, then a press, in each of the four voice slots.
    ASSERT_EQ(pPedal->GetControlEvents().size(), 8u);
    EXPECT_EQ(controlEvents().size(), 8u);
    const struct
    {
        int nType;
        std::size_t nEvents;
    } cases[] = { { CPedalChunk::TYPE_RELEASE, 4 }, { CPedalChunk::TYPE_PRESS, 8 } };
    // The release comes first, so the bar goes from eight events to four and then back to eight.
    // One pass tests the removal of a surplus, the other the filling up.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nType);
        pPedal->SetType(c.nType);
        SyncChunkToMidi(pPedal, fixture.Bar(1), nullptr);
        ASSERT_EQ(pPedal->GetControlEvents().size(), c.nEvents);
        const std::vector<std::pair<int, int>> values = controlEvents();
        ASSERT_EQ(values.size(), c.nEvents) << "no surplus event is left in the bar";
        for (std::size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(values[i].first, TPedalEvents::SUSTAIN_CONTROLLER) << i;
            // The events are compared one by one with the value that the mark gives for the same
            // index. Events that were kept from the earlier type must therefore have taken new
            // values too.
            EXPECT_EQ(pPedal->GetControlEvents()[i]->GetValue(), pPedal->GetEventValue(int(i))) << i;
            EXPECT_EQ(pPedal->GetControlEvents()[i]->GetMeasure(), fixture.Bar(1)) << i;
        }
    }
}

TEST(MidiScoreSyncTest, OnlySoundingSpannersBringTheirGroupsUpToDate)
{
    // A stand-alone spanner that counts the calls of UpdateMidi and does nothing else, so the test
    // needs neither a score nor MIDI data to see whether an update was asked for.
    class CCountingSpanner : public test::CTestSpannerData
    {
    public:
        explicit CCountingSpanner(DWORD tag)
            : CTestSpannerData(tag, 1, 0)
        {
        }
        void UpdateMidi() override { ++nUpdates; }
        int nUpdates = 0;
    };
    // The expected number is 1 or 0 for each tag. A spanner that sounds has to be updated once and
    // not several times, while beams of notes and other plain notation must cause no call.
    const struct
    {
        DWORD tag;
        int nUpdates;
    } cases[] = { { MakeZAVTag("acc-"), 1 }, { MakeZAVTag("cre-"), 1 }, { MakeZAVTag("dyn-"), 1 },
        { MakeZAVTag("gli-"), 1 }, { MakeZAVTag("slu-"), 1 }, { MakeZAVTag("tri-"), 1 },
        { MakeZAVTag("bea-"), 0 }, { MakeZAVTag("tup-"), 0 }, { MakeZAVTag("tie-"), 0 },
        { MakeZAVTag("all8"), 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        CCountingSpanner spanner(c.tag);
        EnsureSpannerGroup(&spanner);
        EXPECT_EQ(spanner.nUpdates, c.nUpdates);
    }
    // Null is accepted: the call has to return without touching a spanner.
    EnsureSpannerGroup(nullptr);
}

// A built bar plays its key signature: minus the count for flats, the count for sharps, C for
// any other kind.
TEST(MidiScoreSyncTest, ABuiltBarPlaysItsKeySignature)
{
    struct TCase
    {
        int nCount;
        int nKind;
        int nMidiKey;
    };
    // The third case has a count of 2 but a kind that is neither flats nor sharps, and the count
    // is then ignored: the key is 0. The first two give -3 and 2.
    const TCase cases[] = { { 3, CKeySignatureChunk::KIND_FLATS, -3 },
        { 2, CKeySignatureChunk::KIND_SHARPS, 2 }, { 2, 0, 0 } };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.nKind);
        CScoreMidiFixture fixture(1, 4);
        {
            CEditGroup group(&fixture.recording, 1);
            // The key is set in bar 2 before the build and is therefore a change within the piece,
            // not the key it starts with.
            fixture.Measure(2)->SetKey(&fixture.recording, c.nCount, c.nKind, false);
        }
        fixture.Bind();
        const CMidiMetaKeySignature* pKey = fixture.Bar(2)->GetKeySignature(false);
        ASSERT_NE(pKey, nullptr);
        EXPECT_EQ(pKey->GetKey(), c.nMidiKey);
    }
}

// Edits key, meter and base tempo from the MIDI side. In each case the score has to change first
// and the MIDI value has to agree with it, and one undo has to restore the old state.
TEST(MidiScoreSyncTest, KeyTimeAndBaseTempoEditsOfMidiEventsChangeTheScoreAndUndo)
{
    CScoreMidiFixture fixture(1, 4);
    CMeasure* pMeasure = fixture.Measure(2);
    {
        CEditGroup group(&fixture.recording, 1);
        pMeasure->SetKey(&fixture.recording, 2, 128, false);
    }
    fixture.Bind();

    // Key: flats for a negative count, the score's key signature, the event from it.
    auto* pKey = fixture.Bar(2)->GetKeySignature(false);
    ASSERT_NE(pKey, nullptr);
    EXPECT_EQ(pKey->CreateParam(2), nullptr) << "the score places the key signature";
    // The MIDI value joins count and direction in one signed number. For -3 the score gets a count
    // of 3 with accidental kind 32, and the undo brings back count 2 with kind 128.
    AsOneStep(fixture, [&] { pKey->ChangeKeySignature(&fixture.recording, -3, false); });
    ASSERT_NE(pMeasure->GetKeySignature(), nullptr);
    EXPECT_EQ(pMeasure->GetKeySignature()->GetCount(), 3);
    EXPECT_EQ(pMeasure->GetKeySignature()->GetAccidentalKind(), 32);
    // The event is fetched again from the bar, because the edit may have replaced the one that
    // pKey points to.
    ASSERT_NE(fixture.Bar(2)->GetKeySignature(false), nullptr);
    EXPECT_EQ(fixture.Bar(2)->GetKeySignature(false)->GetKey(), -3);
    ASSERT_TRUE(fixture.stack.Undo());
    EXPECT_EQ(pMeasure->GetKeySignature()->GetCount(), 2);
    EXPECT_EQ(pMeasure->GetKeySignature()->GetAccidentalKind(), 128);

    // Time signature: the score bar's, with its measures timed again.
    auto* pMeter = dynamic_cast<CMidiTimeSignature*>(fixture.Bar(0)->GetSystem()->GetTimeSignatureEvent());
    ASSERT_NE(pMeter, nullptr);
    EXPECT_EQ(pMeter->CreateParam(2), nullptr);
    // Works on a copy of the meter and changes only the numerator, so all its other values are
    // handed back as they were.
    TTimeSignature threeFour = pMeter->GetMeter();
    threeFour.nNumerator = 3;
    AsOneStep(fixture, [&] { pMeter->ChangeMeter(&fixture.recording, threeFour); });
    CSystem* pBar = fixture.Measure(0)->GetSystem();
    ASSERT_NE(pBar->GetTimeSignature(), nullptr);
    EXPECT_EQ(pBar->GetTimeSignature()->GetNumerator(), 3);
    EXPECT_EQ(fixture.Bar(0)->GetSystem()->GetTimeSignature().nNumerator, 3);
    ASSERT_TRUE(fixture.stack.Undo());
    // After the undo the bar may have no meter of its own, which plays as 4/4, or one that says 4.
    // Both are correct, so a missing meter is read as 4.
    EXPECT_EQ(pBar->GetTimeSignature() ? pBar->GetTimeSignature()->GetNumerator() : 4, 4);
    // The MIDI view's tempo dialog changes the system itself: the score bar follows all the same.
    CMidiSystem* pThird = fixture.Bar(2)->GetSystem();
    // Bar 2 had no meter of its own before the change. The edit has to insert one there, since
    // altering the shared meter would also change the earlier bars, and the undo has to remove it
    // again.
    AsOneStep(fixture, [&] { pThird->ChangeNumeratorDenominator(&fixture.recording, 6, 8); });
    CSystem* pThirdBar = fixture.Measure(2)->GetSystem();
    ASSERT_TRUE(pThirdBar->HasOwnTimeSignature());
    EXPECT_EQ(pThirdBar->GetTimeSignature()->GetNumerator(), 6);
    EXPECT_EQ(pThirdBar->GetTimeSignature()->GetDenominator(), 8);
    EXPECT_EQ(pThird->GetTimeSignature().nNumerator, 6);
    EXPECT_EQ(pBar->GetTimeSignature() ? pBar->GetTimeSignature()->GetNumerator() : 4, 4)
        << "earlier bars keep theirs";
    ASSERT_TRUE(fixture.stack.Undo());
    EXPECT_FALSE(pThirdBar->HasOwnTimeSignature());
    EXPECT_EQ(pThird->GetTimeSignature().nNumerator, 4);

    // The document's base tempo is the score's default tempo, in its beat unit.
    auto* pTempo = dynamic_cast<CMidiTempo*>(fixture.midi.GetTempoEvent());
    ASSERT_NE(pTempo, nullptr);
    // The score counts its default tempo in half notes, 60 of them being 120 quarters a minute.
    // Setting the event to 90 quarters therefore has to give 45 half notes, with the note value
    // unchanged.
    fixture.pScore->SetDefaultTempo(3, 0, 60);
    AsOneStep(fixture, [&] { pTempo->ChangeTempo(&fixture.recording, CMidiTempo::ConvertTempo(90)); });
    EXPECT_EQ(fixture.pScore->GetDefaultTempo().nNoteValue, 3);
    EXPECT_EQ(fixture.pScore->GetDefaultTempo().nBpm, 45);
    EXPECT_EQ(pTempo->GetBpm(), 90);
    ASSERT_TRUE(fixture.stack.Undo());
    EXPECT_EQ(fixture.pScore->GetDefaultTempo().nBpm, 60);
}

// Edits the text of two events that show score text: the track name and a lyric. Both go to their
// owner, the staff or the verse, and the events follow from there.
TEST(MidiScoreSyncTest, TrackNameAndLyricEditsReachTheStaffAndTheVerseUndoably)
{
    CScoreMidiFixture fixture(1, 2);
    CStemChunk* pStem = fixture.AddChord(fixture.Measure(1), 0, 4, { kScoreMidiC4 });
    CLyric lyric;
    lyric.Set(0, ' ', "la");
    CVerticalEventChunk* pEvent = pStem->GetVerticalEvent();
    pEvent->SetLyric(lyric, 0);
    fixture.Bind();
    fixture.midi.FlushRendering(true);

    CMidiTrack* pTrack = fixture.Track(0);
    CStaff* pStaff = pTrack->GetStaff();
    auto* pName = FirstEventOf<CMidiTrackNameText>(fixture.Bar(0));
    ASSERT_NE(pName, nullptr);
    const CString oldName = pStaff->GetOwnName();
    AsOneStep(fixture, [&] { pName->ChangeText(&fixture.recording, "Oboe"); });
    EXPECT_STREQ(pStaff->GetOwnName().GetString(), "Oboe");
    EXPECT_STREQ(pStaff->GetOwnShortName().GetString(), "Oboe");
    EXPECT_STREQ(pTrack->GetName().GetString(), "Oboe");
    ASSERT_TRUE(fixture.stack.Undo());
    EXPECT_EQ(pStaff->GetOwnName(), oldName);

    // A lyric: verse 0 of its vertical event, the final character the separator.
    const struct
    {
        const char* pszTyped;
        const char* pszSyllable;
        int nSeparator;
    } cases[] = { { "lo-", "lo", '-' }, { "mi ", "mi", ' ' }, { "x", "x", '-' }, { "", "_", ' ' } };
    // The last character typed is split off when it is a separator. "x" has none and gets '-', the
    // separator of the syllable "la" notwithstanding. An empty text is not stored as an empty
    // verse but as "_", which keeps a lyric there that is sung as nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszTyped);
        // The event is looked up again for each case, because the undo and the rendering at the
        // end of the last one may have replaced it.
        auto* pLyric = FirstEventOf<CMidiLyricText>(fixture.Bar(1));
        ASSERT_NE(pLyric, nullptr);
        EXPECT_EQ(pLyric->CreateParam(2), nullptr) << "the lyric sits on its vertical event";
        AsOneStep(fixture, [&] { pLyric->ChangeText(&fixture.recording, c.pszTyped); });
        EXPECT_STREQ(pEvent->GetLyric(0).GetText().GetString(), c.pszSyllable);
        EXPECT_EQ(pEvent->GetLyric(0).GetSeparator(), c.nSeparator);
        ASSERT_TRUE(fixture.stack.Undo());
        EXPECT_STREQ(pEvent->GetLyric(0).GetText().GetString(), "la");
        // The undo restores the verse; the event takes the text over when the bar renders. Without
        // the flush the next case could start from an old text.
        fixture.midi.FlushRendering(true);
        ASSERT_NE(FirstEventOf<CMidiLyricText>(fixture.Bar(1)), nullptr);
        EXPECT_STREQ(FirstEventOf<CMidiLyricText>(fixture.Bar(1))->GetText().GetString(), "la ")
            << "the MIDI lyric follows the verse back";
    }

    // Deleting the lyric empties the verse; the note stays.
    auto* pLyric = FirstEventOf<CMidiLyricText>(fixture.Bar(1));
    ASSERT_NE(pLyric, nullptr);
    // Deleting has to close an undo step by itself, as no group is opened around it. Unlike typing
    // an empty text, it leaves the verse truly empty.
    pLyric->Delete(&fixture.recording);
    EXPECT_TRUE(pEvent->GetLyric(0).IsEmpty());
    EXPECT_EQ(FirstEventOf<CMidiLyricText>(fixture.Bar(1)), nullptr);
    EXPECT_EQ(CScoreMidiFixture::Played(fixture.Bar(1)).size(), 1u);
    ASSERT_TRUE(fixture.stack.Undo());
    EXPECT_STREQ(pEvent->GetLyric(0).GetText().GetString(), "la");
}

// Inserts a marker, a key signature and a tempo into bound MIDI bars. Each has to be made as a
// score object first, and the event that appears in the bar is the one made from it.
TEST(MidiScoreSyncTest, MetaEventsInsertedIntoABoundMeasureAreMadeInTheScore)
{
    CScoreMidiFixture fixture(1, 3);
    fixture.Bind();
    CMidiMeasure* pBar = fixture.Bar(1);

    // Any meta type: a score meta-event chunk with the event's bytes at the tick's score time.
    CMidiMetaText marker(0, META_MARKER);
    marker.SetText("Coda");
    CMidiTrackEvent* pMade = nullptr;
    // The marker on the stack is only a pattern: its text is copied, and the event that comes back
    // is a different object, tied to the new chunk. Tick 120 becomes one quarter in score units.
    AsOneStep(fixture, [&] { pMade = marker.InsertCopy(&fixture.recording, pBar, 120); });
    // Searches the measure on every call, because deleting and undoing can exchange the chunk. The
    // meta type is compared as well, so other meta events in the measure are not mistaken for the
    // marker.
    const auto markerChunk = [&]() -> CMetaEvChunk* {
        for (CMeasureChunk* pCandidate : fixture.Measure(1)->GetChunks())
            if (auto* pMeta = dynamic_cast<CMetaEvChunk*>(pCandidate);
                pMeta && pMeta->GetSubtype() == META_MARKER)
                return pMeta;
        return nullptr;
    };
    CMetaEvChunk* pChunk = markerChunk();
    ASSERT_NE(pChunk, nullptr);
    EXPECT_STREQ(pChunk->GetText().GetString(), "Coda");
    EXPECT_EQ(pChunk->GetEventTime(), kScoreMidiQuarter);
    ASSERT_NE(pMade, nullptr);
    EXPECT_EQ(pMade->GetScoreObject(), pChunk);
    EXPECT_EQ(pMade->GetTime(), 120);

    // Its edits go through the chunk, so the score keeps them.
    auto* pText = dynamic_cast<CMidiMetaText*>(pMade);
    ASSERT_NE(pText, nullptr);
    AsOneStep(fixture, [&] { pText->ChangeText(&fixture.recording, "Fine"); });
    EXPECT_STREQ(pChunk->GetText().GetString(), "Fine");
    ASSERT_TRUE(fixture.stack.Undo());
    EXPECT_STREQ(pChunk->GetText().GetString(), "Coda");
    // Deleting the event deletes the chunk, which the score would otherwise render again.
    pText->Delete(&fixture.recording);
    EXPECT_EQ(markerChunk(), nullptr);
    EXPECT_EQ(
        FirstEventOf<CMidiMetaText>(pBar) && FirstEventOf<CMidiMetaText>(pBar)->GetMetaType() == META_MARKER,
        false);
    ASSERT_TRUE(fixture.stack.Undo());
    ASSERT_NE(markerChunk(), nullptr);
    EXPECT_STREQ(markerChunk()->GetText().GetString(), "Coda");

    // A key signature is the score measure's, a tempo a tempo mark with its beats per minute.
    CMidiMetaKeySignature key(0);
    key.SetValues(-2, false);
    // The event's key is -2, so the score measure gets a count of 2 with accidental kind 32, the
    // same split into count and kind as when an existing key is edited.
    AsOneStep(fixture, [&] { key.InsertCopy(&fixture.recording, fixture.Bar(2), 0); });
    ASSERT_NE(fixture.Measure(2)->GetKeySignature(), nullptr);
    EXPECT_EQ(fixture.Measure(2)->GetKeySignature()->GetCount(), 2);
    EXPECT_EQ(fixture.Measure(2)->GetKeySignature()->GetAccidentalKind(), 32);
    CMidiTempo tempo(0, CMidiTempo::ConvertTempo(72));
    CMidiTrackEvent* pTempoMade = nullptr;
    AsOneStep(fixture, [&] { pTempoMade = tempo.InsertCopy(&fixture.recording, pBar, 0); });
    // The returned event may be null, in which case the score object is not asked for and the
    // assertion below reports the failure.
    auto* pMark = pTempoMade ? dynamic_cast<CTempoMarkChunk*>(pTempoMade->GetScoreObject()) : nullptr;
    ASSERT_NE(pMark, nullptr);
    EXPECT_EQ(pMark->GetTempo(), 72);
    EXPECT_TRUE(pMark->IsShown());

    // Undo takes the score's insertions back.
    ASSERT_TRUE(fixture.stack.Undo());
    // Three undos go back through the insertions in reverse order: the tempo, then the key
    // signature, then the marker. The edit and the deletion of the marker were already undone
    // above and leave no step in between.
    ASSERT_TRUE(fixture.stack.Undo());
    EXPECT_EQ(fixture.Measure(2)->IsFirstUserOfKeySignature(), false);
    ASSERT_TRUE(fixture.stack.Undo());
    EXPECT_EQ(markerChunk(), nullptr);
}

// Runs one sequence over two system messages of different kinds: insert, compare bytes, edit, undo
// the edit, undo the insertion. The kind has to survive all of it, since only the data is edited.
TEST(MidiScoreSyncTest, SystemMessagesInsertedIntoABoundMeasureAreMadeAndEditedInTheScore)
{
    CScoreMidiFixture fixture(1, 2);
    fixture.Bind();
    CMidiMeasure* pBar = fixture.Bar(1);
    // Finds the chunk by its kind, which serves as the subtype. Both messages use the same chunk
    // class, so the class alone would not tell them apart.
    const auto chunkOf = [&](DWORD kind) -> CSysExEvChunk* {
        for (CMeasureChunk* pCandidate : fixture.Measure(1)->GetChunks())
            if (auto* pChunk = dynamic_cast<CSysExEvChunk*>(pCandidate);
                pChunk && pChunk->GetSubtype() == kind)
                return pChunk;
        return nullptr;
    };
    CMidiSysExEvent sysex;
    sysex.SetData({ 0x7E, 0x7F, 0x09, 0x01, 0xF7 });
    CMidiSysCommon songPosition(0, 0xF2);
    songPosition.SetRawData({ 0x10, 0x00 });
    struct TCase
    {
        // Both sources are reached through the base class, so the virtual InsertCopy of each
        // decides what is made while the checks stay the same.
        CMidiSysExEvent* pSource;
        std::vector<BYTE> edited;
    };
    for (const TCase& c :
        { TCase { &sysex, { 0x43, 0x10, 0xF7 } }, TCase { &songPosition, { 0x20, 0x01 } } }) {
        const DWORD kind = c.pSource->GetKind();
        CMidiTrackEvent* pMade = nullptr;
        AsOneStep(fixture, [&] { pMade = c.pSource->InsertCopy(&fixture.recording, pBar, 120); });
        CSysExEvChunk* pChunk = chunkOf(kind);
        ASSERT_NE(pChunk, nullptr) << kind;
        EXPECT_EQ(pChunk->GetEventTime(), kScoreMidiQuarter) << kind;
        EXPECT_EQ(pChunk->GetEventData().bytes, c.pSource->GetData()) << kind;
        auto* pEvent = dynamic_cast<CMidiSysExEvent*>(pMade);
        ASSERT_NE(pEvent, nullptr) << kind;
        EXPECT_EQ(pEvent->GetScoreObject(), pChunk);
        EXPECT_EQ(pEvent->GetKind(), kind);
        EXPECT_EQ(pEvent->GetRawData(), c.pSource->GetRawData()) << kind;

        // The score keeps an edit, and its undo; the kind stays.
        AsOneStep(fixture, [&] { pEvent->ChangeData(&fixture.recording, c.edited); });
        // The event is fetched through the chunk after the edit, so the bytes compared are those
        // of the event that the score refers to now.
        auto* pNow = dynamic_cast<CMidiSysExEvent*>(chunkOf(kind)->GetMidiObject());
        ASSERT_NE(pNow, nullptr);
        EXPECT_EQ(pNow->GetRawData(), c.edited) << kind;
        EXPECT_EQ(pNow->GetKind(), kind);
        ASSERT_TRUE(fixture.stack.Undo());
        fixture.midi.FlushRendering(true);
        pNow = dynamic_cast<CMidiSysExEvent*>(chunkOf(kind)->GetMidiObject());
        ASSERT_NE(pNow, nullptr);
        EXPECT_EQ(pNow->GetRawData(), c.pSource->GetRawData()) << kind;
        // The second undo takes the insertion back, so the next message starts with a measure that
        // has no chunk of this kind.
        ASSERT_TRUE(fixture.stack.Undo());
        EXPECT_EQ(chunkOf(kind), nullptr) << kind;
    }
}

// Takes one event of each of five channel kinds through insertion, edit and undo. The table gives
// the source event, the tag of the chunk expected in the score, the value inserted and the value
// after the edit.
TEST(MidiScoreSyncTest, ChannelEventsInsertedIntoABoundMeasureAreMadeAndEditedInTheScore)
{
    CScoreMidiFixture fixture(1, 2);
    fixture.Bind();
    CMidiMeasure* pBar = fixture.Bar(1);
    CMidiChannelPressure pressure(0, 90);
    CMidiKeyPressure keyPressure(0, 64, 30);
    CMidiControlEvent expression(0, 11, 70);
    CMidiPitchBend bend(0, -2000);
    CMidiProgramChange program(0, 19);
    struct TCase
    {
        CMidiEvent* pSource;
        DWORD tag;
        int nFirstValue;
        int nEdited;
    };
    const TCase cases[] = { { &pressure, CChanPressureChunk::TAG, 90, 100 },
        { &keyPressure, CKeyPressureChunk::TAG, 30, 40 }, { &expression, CControlEvChunk::TAG, 70, 20 },
        { &bend, CPitchBendChunk::TAG, -2000, 4000 }, { &program, CProgramChangeChunk::TAG, 19, 41 } };
    // The tags in the table all differ, so the tag is enough to find the chunk, even though the
    // chunks of the earlier cases remain in the measure.
    const auto chunkOf = [&](DWORD tag) -> CMidiChunk* {
        for (CMeasureChunk* pCandidate : fixture.Measure(1)->GetChunks())
            if (auto* pChunk = dynamic_cast<CMidiChunk*>(pCandidate); pChunk && pChunk->GetTag() == tag)
                return pChunk;
        return nullptr;
    };
    // The program column shows the instrument's name.
    const auto firstValue = [](CMidiTrackEvent* pEvent) {
        // The text of column 5 is a name for a program change and cannot be turned into a number,
        // so the program is read directly. For the others atoi reads the column, negative values
        // such as -2000 included.
        if (auto* pProgram = dynamic_cast<CMidiProgramChange*>(pEvent))
            return pProgram->GetProgram();
        return std::atoi(pEvent->FormatParam(5, 0).GetString());
    };
    for (const TCase& c : cases) {
        const std::string name = c.pSource->FormatParam(0, 0).GetString();
        CMidiTrackEvent* pMade = nullptr;
        AsOneStep(fixture, [&] { pMade = c.pSource->InsertCopy(&fixture.recording, pBar, 240); });
        CMidiChunk* pChunk = chunkOf(c.tag);
        ASSERT_NE(pChunk, nullptr) << name;
        EXPECT_EQ(pChunk->GetEventTime(), 2 * kScoreMidiQuarter) << name;
        ASSERT_NE(pMade, nullptr) << name;
        EXPECT_EQ(pMade->GetScoreObject(), pChunk) << name;
        EXPECT_EQ(firstValue(pMade), c.nFirstValue) << name;
        // Column 5 of this event shows the pressure, 30, and says nothing about the key. The key
        // of 64 is a second value that the chunk has to carry, so it is checked separately.
        if (c.pSource == &keyPressure) {
            EXPECT_EQ(dynamic_cast<CMidiKeyPressure*>(pMade)->GetKey(), 64);
        }

        // An edit of the event is the chunk's: it stays when the measure renders again, and undoes.
        std::unique_ptr<CMidiParam> pParam(pMade->CreateParam(5));
        auto* pValue = dynamic_cast<CMidiNumericParam*>(pParam.get());
        ASSERT_NE(pValue, nullptr) << name;
        pValue->SetValue(c.nEdited);
        AsOneStep(fixture, [&] { EXPECT_TRUE(pMade->ApplyParam(&fixture.recording, pValue)) << name; });
        // Rendering is the real test of the edit: the bar is written again from its chunks, so a
        // value stored in the event alone would fall back to the old one.
        fixture.midi.FlushRendering(true);
        pMade = dynamic_cast<CMidiTrackEvent*>(chunkOf(c.tag)->GetMidiObject());
        ASSERT_NE(pMade, nullptr) << name;
        EXPECT_EQ(firstValue(pMade), c.nEdited) << name;
        ASSERT_TRUE(fixture.stack.Undo());
        fixture.midi.FlushRendering(true);
        pMade = dynamic_cast<CMidiTrackEvent*>(chunkOf(c.tag)->GetMidiObject());
        ASSERT_NE(pMade, nullptr) << name;
        EXPECT_EQ(firstValue(pMade), c.nFirstValue) << name;
    }
}

// Compares what an event answers for index -1 with its normal message. An event in a track finds
// an answer through the track at its own time; one that belongs to no track gives 0.
TEST(MidiScoreSyncTest, ANegativeMessageIndexAsksTheEventAtTheSameTimeInTheTrack)
{
    CScoreMidiFixture fixture(1, 2);
    fixture.Bind();
    auto* pTempo = dynamic_cast<CMidiTempo*>(fixture.midi.GetTempoEvent());
    ASSERT_NE(pTempo, nullptr);
    EXPECT_EQ(pTempo->GetMessage(-1), pTempo->GetMessage(1));
    auto* pMeter = dynamic_cast<CMidiTimeSignature*>(fixture.Bar(0)->GetSystem()->GetTimeSignatureEvent());
    ASSERT_NE(pMeter, nullptr);
    EXPECT_EQ(pMeter->GetMessage(-1), 0x93040200u);
    // Out of any track there is nothing to ask.
    const CMidiTempo loose(0, 400000);
    EXPECT_EQ(loose.GetMessage(-1), 0u);
    // The normal message needs no track: the tempo value, 400000, is simply joined with the
    // constant upper byte.
    EXPECT_EQ(loose.GetMessage(1), 0x89000000u | 400000u);
}
} // namespace
} // namespace qm

namespace qm {
namespace {

// Takes the middle one of three measures off the grid without a record. Its MIDI measure has to
// leave the track with it, so the count falls by one.
TEST(MidiScoreSyncTest, AMeasureTakenOffTheGridTakesItsMidiMeasureOffItsTrack)
{
    CScoreMidiFixture fixture(1, 3);
    fixture.Bind();
    fixture.AddChord(fixture.Measure(1), 0, 4, { kScoreMidiC4 });
    CMidiMeasure* pMirror = fixture.Bar(1);
    ASSERT_NE(pMirror, nullptr);
    ASSERT_EQ(CScoreMidiFixture::Played(pMirror).size(), 1u);
    const int nBefore = fixture.Track()->GetMeasureCount();
    ASSERT_EQ(fixture.Measure(1)->GetMidiMeasure(), pMirror);

    fixture.Measure(1)->DetachFromGrid(nullptr);
    EXPECT_EQ(fixture.Measure(1), nullptr);
    EXPECT_EQ(fixture.Track()->GetMeasureCount(), nBefore - 1);
    // Walks the remaining MIDI measures to make sure that each still has its score measure. The
    // right count alone would not show that the wrong one had been removed.
    for (int i = 0; i < fixture.Track()->GetMeasureCount(); ++i)
        EXPECT_NE(fixture.Track()->GetMeasure(i)->GetScoreMeasure(), nullptr) << i;
}

// Deletes a measure as a recorded step and undoes it. The bar has to return with its MIDI measure
// linked to the restored score measure, and its note has to play as before.
TEST(MidiScoreSyncTest, AnUndoneMeasureDeletionPlaysTheBarAgain)
{
    CScoreMidiFixture fixture(1, 3);
    fixture.Bind();
    fixture.AddChord(fixture.Measure(1), 0, 4, { kScoreMidiC4 });
    const int v = CNoteBaseChunk::DEFAULT_VELOCITY;
    const std::vector<TPlayedNote> played { { 60, 0, 120, v } };
    fixture.midi.FlushRendering(true);
    ASSERT_EQ(CScoreMidiFixture::Played(fixture.Bar(1)), played);

    fixture.recording.BeginGroup(44040);
    ASSERT_TRUE(DeleteMeasureUndoable(fixture.recording, fixture.Measure(1)));
    fixture.recording.EndGroup();
    EXPECT_EQ(fixture.Measure(1), nullptr);
    // Only this staff's MIDI measure goes; the two others stay in the track, so three become two.
    EXPECT_EQ(fixture.Track()->GetMeasureCount(), 2);

    ASSERT_TRUE(fixture.stack.Undo());
    // The restored bar is rendered before its notes are read, just as it was before the deletion,
    // so both readings are of a rendered bar.
    fixture.midi.FlushRendering(true);
    ASSERT_NE(fixture.Measure(1), nullptr);
    ASSERT_EQ(fixture.Track()->GetMeasureCount(), 3);
    EXPECT_EQ(fixture.Bar(1)->GetScoreMeasure(), fixture.Measure(1));
    EXPECT_EQ(CScoreMidiFixture::Played(fixture.Bar(1)), played);
}

// In native sounds an inserted note fixes the channel of the instrument that its track plays. That
// happens only if the channel was still free, and the undo must free only what this insertion had
// fixed.
TEST(MidiScoreSyncTest, ANoteInsertedInNativeSoundsFixesTheChannelOfItsTracksInstrumentUntilUndone)
{
    struct Case
    {
        const char* what;
        bool bNativeSounds;
        bool bInstrumentFree;
        bool bClaimed;
    };
    const Case cases[] = {
        { "native sounds, instrument free", true, true, true },
        { "native sounds, instrument fixed already", true, false, false },
        { "ordinary sounds", false, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The program's document: it owns the score, the MIDI data and the instrument list.
        test::CFakeMidiHost document;
        // The fixture is declared after the document and is therefore destroyed first. The
        // document, which the score refers to as its owner, is still there at that time.
        CScoreMidiFixture fixture(1, 2);
        document.SetMidi(&fixture.midi);
        document.SetScore(fixture.pScore.get());
        fixture.pScore->SetOwner(&document);
        CStemChunk* pStem = fixture.AddChord(fixture.Measure(0), 0, 4, { kScoreMidiC4 });
        fixture.Bind();
        fixture.midi.FlushRendering(true);
        fixture.midi.SetNativeSoundsMode(c.bNativeSounds);
        const CMidiNote* pPlayed = pStem->GetNotes().front()->GetMidiNote();
        ASSERT_NE(pPlayed, nullptr);
        CMidiInstrument* pInstrument = nullptr;
        // Picks the first instrument in the list that has events in the note's track. Setting the
        // flag on an instrument the track does not use would prepare the wrong one.
        for (CMidiInstrument* pEach : fixture.midi.GetInstrumentList()->GetInstruments()) {
            if (!pInstrument && pPlayed->GetTrack()->GetEventUseCount(pEach) > 0)
                pInstrument = pEach;
        }
        ASSERT_NE(pInstrument, nullptr);
        pInstrument->SetFixedChannel(!c.bInstrumentFree);

        CUndoStack stack(&document);
        // The transaction uses the new document and its own stack, but takes its ids from the
        // counter of the fixture's document, so new objects continue the numbering of those
        // already in the score.
        CEditTransaction transaction(&document, &stack, &fixture.document.GetObjectIdCounter());
        transaction.BeginGroup(1);
        ASSERT_NE(CNoteChunk::Insert(&transaction, pStem, kScoreMidiG4), nullptr);
        transaction.EndGroup();
        // The cast to a reference throws if the first member of the group is some other operation,
        // so the test cannot go on with a wrong type.
        const auto& insert = dynamic_cast<const COpNoteIns&>(*stack.GetGroup(0)->GetMembers().front());
        EXPECT_EQ(insert.GetRememberedInstrument() != 0, c.bClaimed);
        // Free and claimed gives fixed, fixed before stays fixed, and with ordinary sounds a free
        // channel stays free. The remembered instrument, on the other hand, is set in the first
        // case alone.
        EXPECT_EQ(pInstrument->IsFixedChannel(), c.bClaimed || !c.bInstrumentFree);

        ASSERT_TRUE(stack.Undo());
        EXPECT_EQ(pStem->CountNotes(), 1);
        // The instrument that was fixed beforehand stays fixed after the undo. The operation can
        // tell the two cases apart because it remembered an instrument only when it had fixed one.
        EXPECT_EQ(pInstrument->IsFixedChannel(), !c.bInstrumentFree)
            << "only what the insertion fixed is freed";
        // The recorded operations are dropped while the score they were made on still exists. The
        // document then forgets the score, which the fixture owns and will destroy first.
        stack.DeleteOperationList();
        document.SetScore(nullptr);
    }
}

} // namespace
} // namespace qm

namespace qm {
namespace {

// A note can belong to a measure of the lower staff and yet be read with the clef and accidentals
// of the staff above. A change of context there has to render the lower bar again, although
// nothing in that bar was edited.
TEST(MidiScoreSyncTest, ANoteWrittenOnTheStaffAboveIsRenderedAgainWhenThatStaffsContextChanges)
{
    CScoreMidiFixture fixture(2, 2);
    // F4 of the upper staff's treble clef, written from the lower staff.
    constexpr int kF4OnStaffAbove = CVeBaseChunk::STAFF_ABOVE | 0x8001;
    CStemChunk* pStem = fixture.AddChord(fixture.Measure(0, 1), 0, 4, { kF4OnStaffAbove });
    // The visitor makes the lower event known in the measure above. It is created before Bind, so
    // the upper measure already holds it when its context is applied.
    ASSERT_NE(pStem->GetVerticalEvent()->GetOrCreateVisitor(CVeBaseChunk::STAFF_ABOVE), nullptr);
    fixture.Bind();
    fixture.midi.FlushRendering(true);
    const int v = CNoteBaseChunk::DEFAULT_VELOCITY;
    ASSERT_EQ(CScoreMidiFixture::Played(fixture.Bar(0, 1)), (std::vector<TPlayedNote> { { 65, 0, 120, v } }));

    // The upper measure's accidentals decide the note's pitch: applying them queues the lower bar.
    const int nQueued = fixture.Bar(0, 1)->GetInvalidateCount();
    fixture.Measure(0, 0)->ApplyContext();
    EXPECT_GT(fixture.Bar(0, 1)->GetInvalidateCount(), nQueued);

    fixture.recording.BeginGroup(44040);
    fixture.Measure(0, 0)->SetKey(&fixture.recording, 1, CKeySignatureChunk::KIND_SHARPS, false);
    fixture.recording.EndGroup();
    fixture.midi.FlushRendering(true);
    // One sharp raises F, so the same head now sounds 66 and not 65. The head, its time and its
    // velocity are unchanged; only the key signature of the upper measure differs.
    EXPECT_EQ(CScoreMidiFixture::Played(fixture.Bar(0, 1)), (std::vector<TPlayedNote> { { 66, 0, 120, v } }));
}

// A measure's context pass queues its own MIDI measure; holding a visitor above it also queues the
// track's next measure, holding one from below its previous one.
TEST(MidiScoreSyncTest, AContextPassOverVisitorsQueuesTheNeighbouringMidiMeasure)
{
    // Quiets the program's logging categories for the test. The rules hold for the whole process,
    // which is why they are reset at the end.
    QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
    CScoreMidiFixture fixture(2, 8);
    fixture.Bind();
    // An event of the lower staff reaching up, one of the upper staff reaching down.
    CVerticalEventChunk* pLower = fixture.AddEvent(fixture.Measure(2, 1), 4000);
    // The lower staff's event in bar 2 becomes a visitor of the upper measure 2, and the upper
    // staff's event in bar 5 one of the lower measure 5. The bars lie far apart so that their
    // queued neighbours cannot overlap.
    ASSERT_NE(pLower->GetOrCreateVisitor(CVerticalEventChunk::STAFF_ABOVE), nullptr);
    CVerticalEventChunk* pUpper = fixture.AddEvent(fixture.Measure(5, 0), 4000);
    ASSERT_NE(pUpper->GetOrCreateVisitor(0x10000), nullptr);
    // Lists the numbers of the bars that wait for rendering in one staff, in ascending order, so
    // an unexpected extra bar shows as clearly as a missing one.
    const auto queued = [&](int nStaff) {
        std::vector<int> bars;
        for (int nBar = 0; nBar < 8; ++nBar) {
            if (fixture.Bar(nBar, nStaff)->IsQueued())
                bars.push_back(nBar);
        }
        return bars;
    };
    // The queues have to be empty before each pass. Bars left over from the setup would otherwise
    // be taken for bars that the pass had queued.
    fixture.Track(0)->FlushRendering(true);
    ASSERT_TRUE(queued(0).empty());
    ASSERT_TRUE(queued(1).empty());

    fixture.Measure(2, 0)->ApplyContext();
    // The upper measure 2 queues itself and the bar after it, while the lower measure 5 below
    // queues itself and the bar before it, giving 4 and 5.
    EXPECT_EQ(queued(0), (std::vector<int> { 2, 3 }));
    fixture.Track(0)->FlushRendering(true);
    fixture.Measure(5, 1)->ApplyContext();
    EXPECT_EQ(queued(1), (std::vector<int> { 4, 5 }));
    fixture.Track(1)->FlushRendering(true);
    // Without visitors only the measure itself.
    fixture.Measure(6, 1)->ApplyContext();
    EXPECT_EQ(queued(1), std::vector<int> { 6 });
    QLoggingCategory::setFilterRules(QString());
}

// Rebuilding a staff's spanners renders the measures its track has queued; deleting them re-breaks
// the part (the score's change counter moves on).
TEST(MidiScoreSyncTest, SpannerRebuildsRenderTheQueueAndSpannerDeletionReBreaksThePart)
{
    QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
    CScoreMidiFixture fixture(1, 4);
    fixture.Bind();
    CStaff& staff = *fixture.Staff();
    // The two calls are wrapped as std::function because lambdas have different types and could
    // not stand in one list otherwise. Each goes through the same steps: queue bar 2, rebuild,
    // find the bar no longer queued.
    for (const auto& rebuild : { std::function<void()>([&] { staff.UpdateLongChunks(); }),
             std::function<void()>([&] { staff.RebuildSpanners(&fixture.direct); }) }) {
        fixture.Bar(2)->Invalidate(false);
        ASSERT_TRUE(fixture.Bar(2)->IsQueued());
        rebuild();
        EXPECT_FALSE(fixture.Bar(2)->IsQueued());
    }
    // The counter is read directly before the deletion, after both rebuilds, so the difference
    // comes from DeleteSpanners alone. Only a change is demanded and no particular number of
    // steps.
    const DWORD nBefore = fixture.pScore->GetChangeCounter();
    staff.DeleteSpanners(&fixture.direct);
    EXPECT_NE(fixture.pScore->GetChangeCounter(), nBefore);
    QLoggingCategory::setFilterRules(QString());
}

} // namespace
} // namespace qm
