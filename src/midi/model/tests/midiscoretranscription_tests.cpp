// Edited MIDI measures of a staff-linked track written back into the score: moved, lengthened and
// bar-crossing notes give the matching notation, the MIDI measures play what the new notation
// says, and one undo brings back score and MIDI together.
#include "midi/model/midiclipboard.h"
#include "midi/model/midifilereader.h"
#include "midi/model/midinotescaling.h"
#include "midi/model/midiscoretranscription.h"
#include "midi/model/tests/midifixture.h"
#include "midi/model/tests/scoremidifixture.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/slurchunk.h"
#include "score/symbols/tabulaturestemchunk.h"
#include "score/symbols/timesignaturechunk.h"
#include "score/symbols/tupletchunkdata.h"
#include "testdata.h"

#include <QFile>

#include <gtest/gtest.h>

#include <array>
#include <set>

#include <string>

namespace qm {
namespace {

using test::CScoreMidiFixture;
using test::kScoreMidiC4;
using test::kScoreMidiE4;
using test::kScoreMidiG4;
using test::kScoreMidiQuarter;
using test::TPlayedNote;
using Played = std::vector<TPlayedNote>;

// A voice of a measure as text: "n4" a quarter note, "r3" a half rest, "." per dot, "~" a tie to
// the next head.
std::string VoiceText(const CMeasure* pMeasure, int nVoice = 0)
{
    // A measure holds other chunk kinds too, such as tuplet starts, so the cast keeps just the
    // vertical events that can carry voices.
    std::vector<CVerticalEventChunk*> events;
    for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
        if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk))
            events.push_back(pEvent);
    }
    // Chunks are put in time order here, so the text does not depend on where a rewrite places its
    // new events in the chunk list.
    std::stable_sort(
        events.begin(), events.end(), [](const CVerticalEventChunk* a, const CVerticalEventChunk* b) {
            return a->GetStartTime() < b->GetStartTime();
        });
    std::string text;
    for (const CVerticalEventChunk* pEvent : events) {
        // An event can exist for the sake of another voice. Skipping it keeps the text to the
        // rests and notes that the asked voice really holds, so a gap without a rest shows up as a
        // missing entry, not as an "r".
        const CDurationChunk* pVoice = pEvent->GetVoice(nVoice);
        if (!pVoice)
            continue;
        // Whatever is not a CStemChunk reads as "r". A tablature stem is no CStemChunk either, so
        // this text cannot tell tablature notes from rests.
        const auto* pStem = dynamic_cast<const CStemChunk*>(pVoice);
        text += (text.empty() ? "" : " ") + std::string(pStem ? "n" : "r")
            + std::to_string(pVoice->GetDurationCode()) + std::string(size_t(pVoice->GetDots()), '.');
        // The front head speaks for the whole chord: a tie that starts on another head alone
        // leaves no "~".
        if (pStem && !pStem->GetNotes().empty() && pStem->GetNotes().front()->GetTieEndNote())
            text += "~";
    }
    return text;
}

// The heads of a measure's first voice by time: MIDI pitch, then the diatonic step from C4 its
// staff position spells.
std::vector<std::array<int, 2>> SpelledHeads(const CMeasure* pMeasure)
{
    // Each entry pairs the start time, used for sorting, with the pitch and step that are
    // returned.
    std::vector<std::pair<int, std::array<int, 2>>> heads;
    for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
        auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk);
        auto* pStem = pEvent ? dynamic_cast<CStemChunk*>(pEvent->GetVoice(0)) : nullptr;
        // Rests and events without voice 0 give an empty list and so add nothing. Pitch 61 shows
        // why both numbers are kept: written as D flat it yields {61, 1}, written as C sharp {61,
        // 0}.
        for (const CNoteChunk* pHead : pStem ? pStem->GetNotes() : std::vector<CNoteChunk*>())
            heads.push_back(
                { pEvent->GetStartTime(), { pHead->GetMidiPitch(), pHead->GetCode() - kScoreMidiC4 } });
    }
    // Sorting compares times alone and is stable, so the heads of one chord stay in the order the
    // stem lists them.
    std::stable_sort(
        heads.begin(), heads.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::array<int, 2>> spelled;
    for (const auto& head : heads)
        spelled.push_back(head.second);
    return spelled;
}

// The score most tests start from, on one staff with four bars: seven quarter notes in the first
// two, nothing in the last two. A bar is 480 MIDI ticks and a quarter 120, while score positions
// count in kScoreMidiQuarter. Tests edit the MIDI notes found with NoteAt, pass the bars through
// EditAndRetranscribe, and compare the notation and the played notes.
struct CTranscriptionFixture : CScoreMidiFixture
{
    CTranscriptionFixture()
        : CScoreMidiFixture(1, 4)
    {
        // Bar 1: C E G on the first three beats; bar 2: C E G C.
        const int heads[] = { kScoreMidiC4, kScoreMidiE4, kScoreMidiG4, kScoreMidiC4 };
        // Beat four of bar 1 stays empty without a rest, so the untouched bar reads "n4 n4 n4". A
        // rewritten bar is filled up with rests, which makes the two easy to tell apart.
        for (int nBeat = 0; nBeat < 3; ++nBeat)
            AddChord(Measure(0), nBeat * kScoreMidiQuarter, 4, { heads[nBeat] });
        for (int nBeat = 0; nBeat < 4; ++nBeat)
            AddChord(Measure(1), nBeat * kScoreMidiQuarter, 4, { heads[nBeat] });
        // The chords and their times must stand before the MIDI side is bound and rendered from
        // them. After the flush the bars hold their notes, which NoteAt and Played look up at
        // once.
        pScore->RecalcMeasureTimes();
        Bind();
        midi.FlushRendering(true);
    }
    // Ticks count from the start of the bar, so NoteAt(1, 360) is the fourth beat of bar 2. The
    // first note found at that tick is returned whatever its voice, and null if there is none. Ask
    // again after a rewrite instead of relying on an earlier pointer.
    CMidiNote* NoteAt(int nBar, int nTick)
    {
        for (CMidiTrackEvent* pEvent : Bar(nBar)->GetEvents()) {
            auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
            if (pNote && pNote->GetTime() == nTick)
                return pNote;
        }
        return nullptr;
    }
    // The edit made directly on the MIDI side, then the measures written back in one undo step.
    template <class TEdit> void EditAndRetranscribe(std::vector<CMidiMeasure*> measures, TEdit edit)
    {
        // Edit and rewrite share one group, which is why a single Undo takes back both. The edits
        // in these tests are made without a recorder, so bringing the old MIDI notes back depends
        // on what RetranscribeMeasures records.
        recording.BeginGroup(44152);
        edit();
        RetranscribeMeasures(measures, &recording);
        recording.EndGroup();
    }
};

// The G moves from beat three to the free beat four, so beat three must be filled with a quarter
// rest while C and E keep their places.
TEST(MidiScoreTranscriptionTest, MovedNoteLeavesARestAndUndoBringsBackScoreAndMidi)
{
    CTranscriptionFixture f;
    const Played before0 = CScoreMidiFixture::Played(f.Bar(0));
    ASSERT_EQ(before0.size(), 3u);
    const std::string scoreBefore = VoiceText(f.Measure(0));
    CMidiNote* pG = f.NoteAt(0, 240);
    ASSERT_NE(pG, nullptr);
    // The velocity is read from the rendered note, so the expectations below hold whatever default
    // the fixture's chords are given.
    const int nVelocity = pG->GetVelocity();
    f.EditAndRetranscribe({ f.Bar(0) }, [&] { pG->SetTimeAndTiedDuration(nullptr, 360, 120); });

    EXPECT_EQ(VoiceText(f.Measure(0)), "n4 n4 r4 n4");
    // Read without a flush: the rewrite itself has to leave the MIDI bar in step with its new
    // notation. Each entry is key, tick in the bar, duration and velocity.
    EXPECT_EQ(CScoreMidiFixture::Played(f.Bar(0)),
        (Played { { 60, 0, 120, nVelocity }, { 64, 120, 120, nVelocity }, { 67, 360, 120, nVelocity } }));
    EXPECT_EQ(f.stack.GetUndoCount(), 1);

    ASSERT_TRUE(f.stack.Undo());
    // After an undo or redo the MIDI side is rendered again before its notes are compared; the
    // notation could be read straight away.
    f.midi.FlushRendering(true);
    EXPECT_EQ(VoiceText(f.Measure(0)), scoreBefore);
    EXPECT_EQ(CScoreMidiFixture::Played(f.Bar(0)), before0);

    ASSERT_TRUE(f.stack.Redo());
    f.midi.FlushRendering(true);
    EXPECT_EQ(VoiceText(f.Measure(0)), "n4 n4 r4 n4");
    EXPECT_EQ(CScoreMidiFixture::Played(f.Bar(0)).back(), (TPlayedNote { 67, 360, 120, nVelocity }));
}

// Deleting every note must not leave the bar without events. It gets a whole rest, code 2, and the
// measure is hidden, while its neighbour stays visible.
TEST(MidiScoreTranscriptionTest, ABarLeftWithoutNotesHoldsAHiddenWholeBarRestAndUndoShowsItsNotesAgain)
{
    CTranscriptionFixture f;
    const std::string scoreBefore = VoiceText(f.Measure(0));
    f.EditAndRetranscribe({ f.Bar(0) }, [&] {
        for (int nTick : { 0, 120, 240 })
            f.NoteAt(0, nTick)->Delete(nullptr);
    });
    EXPECT_EQ(VoiceText(f.Measure(0)), "r2") << "one whole-bar rest in voice 0";
    EXPECT_FALSE(f.Measure(0)->IsVisible());
    EXPECT_TRUE(f.Measure(1)->IsVisible());
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(VoiceText(f.Measure(0)), scoreBefore);
    EXPECT_TRUE(f.Measure(0)->IsVisible());
}

TEST(MidiScoreTranscriptionTest, LengthsThatAreNoNoteValueBecomeTiedValuesAtBeats)
{
    CTranscriptionFixture f;
    // Five eighths from the bar start: a half tied to an eighth; the E and G after it go.
    f.EditAndRetranscribe({ f.Bar(0) }, [&] {
        // The E at 120 and the G at 240 would lie inside the new span of the C, 0 to 300, and a
        // note that overlaps another of its voice is moved to a further voice.
        f.NoteAt(0, 240)->Delete(nullptr);
        f.NoteAt(0, 120)->Delete(nullptr);
        f.NoteAt(0, 0)->SetTiedDuration(nullptr, 300);
    });
    // 300 ticks split into a half of 240 and an eighth of 60. The remaining 180 of the 480 become
    // one dotted quarter rest.
    EXPECT_EQ(VoiceText(f.Measure(0)), "n3~ n5 r4.");
    CMidiNote* pC = f.NoteAt(0, 0);
    ASSERT_NE(pC, nullptr);
    // The length is summed over the tie chain, 240 + 60, so the two written values still count as
    // one note of 300.
    EXPECT_EQ(pC->GetTiedDuration(0), 300);
    ASSERT_TRUE(f.stack.Undo());
    f.midi.FlushRendering(true);
    EXPECT_EQ(CScoreMidiFixture::Played(f.Bar(0)).size(), 3u);
}

TEST(MidiScoreTranscriptionTest, ANoteLengthenedOverTheBarLineStaysTiedAcrossIt)
{
    CTranscriptionFixture f;
    CMidiNote* pLast = f.NoteAt(1, 360);
    ASSERT_NE(pLast, nullptr);
    // Bar 2 alone is handed in although the note now ends in bar 3; the rewrite has to reach the
    // following bar through the tie.
    std::vector<CMidiMeasure*> measures { f.Bar(1) };
    // The note starts at 360 in a bar of 480, so 120 of its 240 ticks fit before the bar line and
    // 120 fall into bar 3.
    f.EditAndRetranscribe(measures, [&] { pLast->SetTiedDuration(nullptr, 240); });
    EXPECT_EQ(VoiceText(f.Measure(1)), "n4 n4 n4 n4~");
    // Bar 3 was empty before. The tied quarter takes its first beat and a dotted half rest the
    // other three.
    EXPECT_EQ(VoiceText(f.Measure(2)), "n4 r3.");
    CMidiNote* pFirst = f.NoteAt(1, 360);
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(pFirst->GetTiedDuration(0), 240);

    // Widening to the chain: a second rewrite of bar 2 alone keeps the tie from bar 2 into bar 3.
    f.EditAndRetranscribe({ f.Bar(1) }, [] {});
    EXPECT_EQ(VoiceText(f.Measure(1)), "n4 n4 n4 n4~");
    EXPECT_EQ(VoiceText(f.Measure(2)), "n4 r3.");
    ASSERT_NE(f.NoteAt(1, 360), nullptr);
    EXPECT_EQ(f.NoteAt(1, 360)->GetTiedDuration(0), 240);

    // Two undos, one for the lengthening and one for the rewrite without an edit.
    ASSERT_TRUE(f.stack.Undo());
    ASSERT_TRUE(f.stack.Undo());
    f.midi.FlushRendering(true);
    // Empty text means bar 3 has no notes and no rests again, as the fixture left it, and not a
    // bar filled with rests.
    EXPECT_EQ(VoiceText(f.Measure(2)), "");
    ASSERT_NE(f.NoteAt(1, 360), nullptr);
    EXPECT_EQ(f.NoteAt(1, 360)->GetTiedDuration(0), 120);
}

TEST(MidiScoreTranscriptionTest, CollectTieMeasuresListsEveryMeasureOfTheChainOnce)
{
    CTranscriptionFixture f;
    CMidiNote* pLast = f.NoteAt(1, 360);
    ASSERT_NE(pLast, nullptr);
    // From 360 in bar 2, 600 ticks take the last 120 of that bar and all 480 of bar 3. The chain
    // ends exactly on the bar line, so bar 4 must not be listed.
    pLast->SetTiedDuration(nullptr, 600);
    // The list starts out of order and already holds bar 3, so the result shows both that the
    // measures are sorted and that none is entered twice.
    std::vector<CMidiMeasure*> measures { f.Bar(2), f.Bar(0) };
    // The walk starts at the second link, in bar 3. Bar 2 can get into the list just by following
    // the chain backwards as well.
    CollectTieMeasures(pLast->GetTieNext(), measures);
    EXPECT_EQ(measures, (std::vector<CMidiMeasure*> { f.Bar(0), f.Bar(1), f.Bar(2) }));
}

// Here no test code calls RetranscribeMeasures: scaling with a recorder has to rewrite the
// notation of the linked track by itself, within the group that is already open.
TEST(MidiScoreTranscriptionTest, ScalingSelectedNotesOfALinkedTrackRewritesTheirMeasuresInOneStep)
{
    CTranscriptionFixture f;
    CMidiNote* pC = f.NoteAt(0, 0);
    ASSERT_NE(pC, nullptr);
    // Selecting the C alone limits the scaling to it; E and G must keep their quarter length.
    pC->SetRangeSelected();
    f.recording.BeginGroup(44200);
    // The factor 0.5 halves the length, 120 to 60, and the start at 0 stays.
    ScaleNotesInTrack(&f.recording, f.Track(), 1.0, 0.5);
    f.recording.EndGroup();
    // The shortened C leaves an eighth rest behind it, and the rewrite also fills the empty fourth
    // beat with a quarter rest.
    EXPECT_EQ(VoiceText(f.Measure(0)), "n5 r5 n4 n4 r4");
    ASSERT_NE(f.NoteAt(0, 0), nullptr);
    EXPECT_EQ(f.NoteAt(0, 0)->GetTiedDuration(0), 60);
    EXPECT_EQ(f.stack.GetUndoCount(), 1);
    ASSERT_TRUE(f.stack.Undo());
    f.midi.FlushRendering(true);
    EXPECT_EQ(VoiceText(f.Measure(0)), "n4 n4 n4");
    ASSERT_NE(f.NoteAt(0, 0), nullptr);
    EXPECT_EQ(f.NoteAt(0, 0)->GetTiedDuration(0), 120);
}

// A key or velocity change alters no rhythm, so it is made on the existing head instead of
// replacing the bar's notation. That is why both the MIDI note and the head can be held by pointer
// through the change and its undo.
TEST(MidiScoreTranscriptionTest, ARecordedKeyOrVelocityChangeOfALinkedNoteIsMadeOnItsNoteHead)
{
    CTranscriptionFixture f;
    CMidiNote* pE = f.NoteAt(0, 120);
    ASSERT_NE(pE, nullptr);
    const int nVelocity = pE->GetVelocity();
    f.recording.BeginGroup(44149);
    // The recorder is passed here, unlike in the edits before a rewrite: the change is written to
    // the linked head as an undoable step, and the flush then brings it to the MIDI note.
    pE->SetKeyVelocity(&f.recording, 65, nVelocity + 10);
    f.recording.EndGroup();
    f.midi.FlushRendering(true);
    // The note keeps its identity and plays what its head now says.
    EXPECT_EQ(f.NoteAt(0, 120), pE);
    EXPECT_EQ(pE->GetKey(), 65);
    EXPECT_EQ(pE->GetVelocity(), nVelocity + 10);
    auto* pHead = dynamic_cast<CNoteChunk*>(pE->GetScoreObject());
    ASSERT_NE(pHead, nullptr);
    EXPECT_EQ(pHead->GetMidiPitch(), 65);
    EXPECT_EQ(f.stack.GetUndoCount(), 1);
    ASSERT_TRUE(f.stack.Undo());
    f.midi.FlushRendering(true);
    // The same head object is asked again, so undo has to restore its values in place.
    EXPECT_EQ(pHead->GetMidiPitch(), 64);
    EXPECT_EQ(pE->GetKey(), 64);
    EXPECT_EQ(pE->GetVelocity(), nVelocity);
}

TEST(MidiScoreTranscriptionTest, ANoteOverlappingAnotherOfItsVoiceMovesToAFreeVoiceInsteadOfGoingLost)
{
    CTranscriptionFixture f;
    auto* pNew = new CMidiNote(int(f.midi.NextObjectId()), 72, 90, 0, 120);
    // MoveNoteTo takes a time on the track. From 60 to 180 the new note overlaps both the C, 0 to
    // 120, and the E, 120 to 240, so voice 0 has no room for it.
    f.EditAndRetranscribe({ f.Bar(0) }, [&] { f.Track()->MoveNoteTo(pNew, 60, 120); });
    EXPECT_EQ(VoiceText(f.Measure(0)), "n4 n4 n4 r4");
    // Voice 1 is complete in itself: an eighth rest up to 60, the quarter up to 180, an eighth
    // rest up to beat three and a half rest to the end, 60 + 120 + 60 + 240 = 480.
    EXPECT_EQ(VoiceText(f.Measure(0), 1), "r5 n4 r5 r3");
    const Played played = CScoreMidiFixture::Played(f.Bar(0));
    ASSERT_EQ(played.size(), 4u);
    EXPECT_EQ(played[1].nKey, 72);
    EXPECT_EQ(played[1].nTick, 60);
    EXPECT_EQ(played[1].nDuration, 120);
}

TEST(MidiScoreTranscriptionTest, TripletNotesBecomeATupletAndDottedNotesStayPlain)
{
    CTranscriptionFixture f;
    // Fills a bar with notes of rising key from 60, all stored for voice 0. Ticks are given within
    // the bar and turned into track time, for example bar index 2 and tick 40 into 1000.
    const auto place = [&](int nBar, std::initializer_list<int> ticks, int nDuration) {
        int nKey = 60;
        for (int nTick : ticks) {
            auto* pNote = new CMidiNote(f.midi.NextObjectId(), nKey++, 90, 0, nDuration);
            pNote->SetStoredVoice(0);
            f.Track()->MoveNoteTo(pNote, nBar * 480 + nTick, nDuration);
        }
    };
    // VoiceText shows a triplet eighth as a plain "n5", so the tuplets have to be counted
    // separately. Counting the start chunks gives one for each tuplet.
    const auto tuplets = [](const CMeasure* pMeasure) {
        int nCount = 0;
        for (CMeasureChunk* pChunk : pMeasure->GetChunks())
            nCount += pChunk->GetTag() == CTupletChunkData::START_TAG ? 1 : 0;
        return nCount;
    };
    // Three eighth-note triplets on the first beat of bar 3.
    f.EditAndRetranscribe({ f.Bar(2) }, [&] { place(2, { 0, 40, 80 }, 40); });
    // Three notes of 40 ticks fill one beat of 120, each two thirds of a plain eighth of 60. Three
    // beats remain for the dotted half rest.
    EXPECT_EQ(VoiceText(f.Measure(2)), "n5 n5 n5 r3.");
    EXPECT_EQ(tuplets(f.Measure(2)), 1);
    EXPECT_EQ(CScoreMidiFixture::Played(f.Bar(2)),
        (Played { { 60, 0, 40, 90 }, { 61, 40, 40, 90 }, { 62, 80, 40, 90 } }));
    // Three dotted eighths in bar 4 are no triplet.
    f.EditAndRetranscribe({ f.Bar(3) }, [&] { place(3, { 0, 90, 180 }, 90); });
    // 90 ticks are an eighth and a half, 60 + 30. Three of them reach 270, and the 210 left over
    // are a double-dotted quarter rest, 120 + 60 + 30.
    EXPECT_EQ(VoiceText(f.Measure(3)), "n5. n5. n5. r4..");
    EXPECT_EQ(tuplets(f.Measure(3)), 0);

    ASSERT_TRUE(f.stack.Undo());
    ASSERT_TRUE(f.stack.Undo());
    f.midi.FlushRendering(true);
    EXPECT_EQ(VoiceText(f.Measure(2)), "");
    EXPECT_EQ(tuplets(f.Measure(2)), 0);
    // One redo brings back the first of the two steps, so the triplet of bar 3 returns and bar 4
    // is left undone.
    ASSERT_TRUE(f.stack.Redo());
    f.midi.FlushRendering(true);
    EXPECT_EQ(tuplets(f.Measure(2)), 1);
    EXPECT_EQ(CScoreMidiFixture::Played(f.Bar(2)),
        (Played { { 60, 0, 40, 90 }, { 61, 40, 40, 90 }, { 62, 80, 40, 90 } }));
}

TEST(MidiScoreTranscriptionTest, RewrittenNotesKeepTheMarksFermataStemHeightLayoutAndHeadShape)
{
    CTranscriptionFixture f;
    // Goes from a MIDI note over its linked head to the stem, and gives null when the note is
    // missing or has no head, so the results can be asserted directly.
    const auto stemOf = [](CMidiNote* pNote) {
        auto* pHead = pNote ? dynamic_cast<CNoteChunk*>(pNote->GetScoreObject()) : nullptr;
        return pHead ? pHead->GetStem() : nullptr;
    };
    CStemChunk* pStem = stemOf(f.NoteAt(0, 120));
    ASSERT_NE(pStem, nullptr);
    TArticulations staccato;
    staccato.bytes[std::size_t(TArticulations::STACCATO)] = 1;
    // These values are set on the notation without a recorder, before the group opens, so the undo
    // at the end leads back to a stem that already has them.
    pStem->SetArticulations(staccato);
    pStem->SetParam(CDurationChunk::PARAM_FERMATA_LENGTH, 40);
    pStem->ChangeFermata(nullptr, 1);
    pStem->SetStemHeight(2100);
    pStem->SetParam(CDurationChunk::PARAM_LAYOUT_ORDER, 3);
    pStem->GetNotes().front()->SetParam(CNoteChunk::PARAM_HEAD_SHAPE, 2);
    f.midi.FlushRendering(true);
    CMidiNote* pG = f.NoteAt(0, 240);
    ASSERT_NE(pG, nullptr);
    // The G is edited, but the whole bar is rewritten, so the E beside it gets a new stem that
    // must take over everything set on the old one.
    f.EditAndRetranscribe({ f.Bar(0) }, [&] { pG->SetTimeAndTiedDuration(nullptr, 360, 120); });
    CStemChunk* pNewStem = stemOf(f.NoteAt(0, 120));
    ASSERT_NE(pNewStem, nullptr);
    EXPECT_EQ(pNewStem->GetArticulations(), staccato);
    EXPECT_EQ(pNewStem->GetFermata(), 1);
    EXPECT_EQ(pNewStem->GetParam(CDurationChunk::PARAM_FERMATA_LENGTH), 40);
    EXPECT_EQ(pNewStem->GetStemHeight(), 2100);
    EXPECT_EQ(pNewStem->GetParam(CDurationChunk::PARAM_LAYOUT_ORDER), 3);
    EXPECT_EQ(pNewStem->GetNotes().front()->GetHeadShape(), 2);
    ASSERT_NE(stemOf(f.NoteAt(0, 360)), nullptr);
    // The marks belong to the E alone. The moved G must come out with no articulations and no
    // fermata.
    EXPECT_EQ(stemOf(f.NoteAt(0, 360))->GetArticulations(), TArticulations());
    EXPECT_EQ(stemOf(f.NoteAt(0, 360))->GetFermata(), 0);
    ASSERT_TRUE(f.stack.Undo());
    f.midi.FlushRendering(true);
    ASSERT_NE(stemOf(f.NoteAt(0, 120)), nullptr);
    EXPECT_EQ(stemOf(f.NoteAt(0, 120))->GetArticulations(), staccato);
}

// An accent louder in playing leaves its head's velocity as written: rewritten, the head is no
// louder and the note plays as before.
TEST(MidiScoreTranscriptionTest, AnAccentedNoteKeepsItsWrittenVelocityWhenRewritten)
{
    CTranscriptionFixture f;
    auto* pHead = dynamic_cast<CNoteChunk*>(f.NoteAt(0, 120)->GetScoreObject());
    ASSERT_NE(pHead, nullptr);
    TArticulations accent;
    accent.bytes[std::size_t(TArticulations::ACCENT)] = 1;
    accent.bytes[std::size_t(TArticulations::ACCENT_INCREASE)] = 15;
    pHead->GetStem()->SetArticulations(accent);
    f.midi.FlushRendering(true);
    // This is the velocity of the head without the accent. The MIDI note carries the accented one,
    // and the two must not be mixed up when the head is written anew.
    const int nWritten = pHead->GetPlayingVelocity();
    const Played before = CScoreMidiFixture::Played(f.Bar(0));
    // Without an audible accent the checks below would pass for a rewrite that simply copies the
    // played velocity to the head.
    ASSERT_GT(before[1].nVelocity, nWritten) << "the accent plays louder";

    // If the played velocity became the head's, the accent would be added to it a second time at
    // the next rendering, and both comparisons below would fail.
    f.EditAndRetranscribe({ f.Bar(0) }, [] {});
    auto* pNewHead = dynamic_cast<CNoteChunk*>(f.NoteAt(0, 120)->GetScoreObject());
    ASSERT_NE(pNewHead, nullptr);
    EXPECT_EQ(pNewHead->GetPlayingVelocity(), nWritten);
    EXPECT_EQ(CScoreMidiFixture::Played(f.Bar(0)), before);
}

TEST(MidiScoreTranscriptionTest, RewrittenEventsTakeTheOldHorizontalPositionsAtTheirTimes)
{
    CTranscriptionFixture f;
    // The start time and horizontal position of every vertical event in bar 2, sorted by time so
    // that chunk order does not matter.
    const auto positions = [&] {
        std::vector<std::pair<int, int>> at;
        for (CMeasureChunk* pChunk : f.Measure(1)->GetChunks()) {
            if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk))
                at.emplace_back(pEvent->GetStartTime(), pEvent->GetPosition());
        }
        std::sort(at.begin(), at.end());
        return at;
    };
    // Unevenly spaced: C at 200, E at 1000, G at 3000, C at 3400.
    const int spaced[] = { 200, 1000, 3000, 3400 };
    std::vector<CVerticalEventChunk*> events;
    for (CMeasureChunk* pChunk : f.Measure(1)->GetChunks()) {
        if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk))
            events.push_back(pEvent);
    }
    // One event per quarter is needed, since the loop below pairs each event with the spacing at
    // the same index.
    ASSERT_EQ(events.size(), 4u);
    for (size_t i = 0; i < events.size(); ++i)
        ASSERT_TRUE(events[i]->SetPosition(nullptr, spaced[i]));
    // E moves half a beat on and becomes an eighth: an eighth rest on the beat, E between beats.
    CMidiNote* pE = f.NoteAt(1, 120);
    ASSERT_NE(pE, nullptr);
    // The time counts from the start of the track: bar 2 begins at 480, and 180 is beat two plus
    // an eighth. In the tests on bar 1 the two ways of counting agree.
    f.EditAndRetranscribe({ f.Bar(1) }, [&] { pE->SetTimeAndTiedDuration(nullptr, 480 + 180, 60); });
    const int q = kScoreMidiQuarter;
    EXPECT_EQ(VoiceText(f.Measure(1)), "n4 r5 n5 n4 n4");
    // The rest at q takes over position 1000 from the old E. The new time is halfway between q and
    // 2q, so its position is halfway between 1000 and 3000, which is 2000.
    EXPECT_EQ(positions(),
        (std::vector<std::pair<int, int>> {
            { 0, 200 }, { q, 1000 }, { q + q / 2, 2000 }, { 2 * q, 3000 }, { 3 * q, 3400 } }))
        << "the times of the old events keep their places, the new time lies between them";
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(positions(),
        (std::vector<std::pair<int, int>> { { 0, 200 }, { q, 1000 }, { 2 * q, 3000 }, { 3 * q, 3400 } }));
}

TEST(MidiScoreTranscriptionTest, TheMeasureTakesTheKeyOfTheMidiKeyEventAndSpellsInIt)
{
    // One MIDI key and the notation expected from it. Negative keys count flats and positive ones
    // sharps; for key 0 no signature is expected, so its kind is not compared.
    struct TCase
    {
        int nKey;
        int nCount;
        int nKind;
        int nStep; // of the key-61 head from C4: D flat or C sharp
    };
    // Key 61 is written as D flat in the key with three flats and also without a signature, but as
    // C sharp in the key with one sharp.
    const TCase cases[] = {
        { -3, 3, CKeySignatureChunk::KIND_FLATS, 1 },
        { 1, 1, CKeySignatureChunk::KIND_SHARPS, 0 },
        { 0, 0, 0, 1 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.nKey);
        CTranscriptionFixture f;
        // Set outside the undo group, so the undo below is about the key signature that the
        // rewrite adds to the measure.
        f.Bar(1)->SetKey(c.nKey);
        CMidiNote* pE = f.NoteAt(1, 120);
        ASSERT_NE(pE, nullptr);
        f.EditAndRetranscribe({ f.Bar(1) }, [&] { pE->SetKey(61); });
        const CKeySignatureChunk* pKey = f.Measure(1)->GetKeySignature();
        // A measure without a signature counts as zero accidentals, which covers the last case
        // without reading through a null pointer.
        EXPECT_EQ(pKey ? pKey->GetCount() : 0, c.nCount);
        if (c.nCount > 0) {
            ASSERT_NE(pKey, nullptr);
            EXPECT_EQ(pKey->GetAccidentalKind(), c.nKind);
        }
        EXPECT_EQ(f.Measure(0)->GetKeySignature(), nullptr) << "the bar before keeps its key";
        // Index 1 is the head on beat two, the former E. Its pitch is 61 in every case and just
        // the step tells the spellings apart.
        EXPECT_EQ(SpelledHeads(f.Measure(1))[1], (std::array<int, 2> { 61, c.nStep }));
        ASSERT_TRUE(f.stack.Undo());
        EXPECT_EQ(f.Measure(1)->GetKeySignature(), nullptr);
    }
}

TEST(MidiScoreTranscriptionTest, RewrittenStemsTakeTheBeamsOfTheOldNotation)
{
    // The plain base fixture is used because bar 2 needs its own notes here; the group around the
    // rewrite is therefore opened by hand below.
    CScoreMidiFixture f(1, 4);
    // Four eighths under one beam, then an unbeamed half note.
    const int nEighth = kScoreMidiQuarter / 2;
    CBeamChunkData* pBeam = CBeamChunkData::Create(nullptr, f.Staff());
    ASSERT_NE(pBeam, nullptr);
    for (int i = 0; i < 4; ++i)
        pBeam->AddStem(f.AddChord(f.Measure(1), i * nEighth, 5, { kScoreMidiE4 }));
    f.AddChord(f.Measure(1), 2 * kScoreMidiQuarter, 3, { kScoreMidiG4 });
    f.pScore->RecalcMeasureTimes();
    f.Bind();
    f.midi.FlushRendering(true);

    // Describes the beaming by start times, a flag for each stem and the number of different
    // beams. Comparing this instead of pointers allows the rewrite to use new stem and beam
    // objects.
    const auto beams = [&] {
        std::vector<std::pair<int, bool>> stems;
        std::set<const CBeamChunkData*> distinct;
        for (CMeasureChunk* pChunk : f.Measure(1)->GetChunks()) {
            auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk);
            auto* pStem = pEvent ? dynamic_cast<CStemChunk*>(pEvent->GetVoice(0)) : nullptr;
            if (!pStem)
                continue;
            stems.emplace_back(pEvent->GetStartTime(), pStem->GetBeamData() != nullptr);
            if (pStem->GetBeamData())
                distinct.insert(pStem->GetBeamData());
        }
        std::sort(stems.begin(), stems.end());
        return std::make_pair(stems, distinct.size());
    };
    const auto before = beams();
    ASSERT_EQ(before.second, 1u);
    f.recording.BeginGroup(44152);
    RetranscribeMeasures({ f.Bar(1) }, &f.recording);
    f.recording.EndGroup();
    EXPECT_EQ(beams(), before) << "one beam over the four eighths again, the half note left out";
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(beams(), before);
}

TEST(MidiScoreTranscriptionTest, AFileTrackPastedIntoAScoreIsWrittenAsItsNotationAndPlaysAsPasted)
{
    // melody.ly: c4 d e~ e | \tuplet 3/2 { f8 g a } b2.~ | b4 c2 r4, at 384 ticks a quarter.
    QFile file(test::testDataPath("../midi/model/tests/data/lilypond/melody.mid"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    // The host is declared before the source MIDI attached to it, so it outlives it also when an
    // assertion ends the test early.
    test::CFakeMidiHost host;
    auto pSource = std::make_unique<CMidi>();
    host.SetMidi(pSource.get());
    pSource->AttachDocument(&host);
    CMidiFileReader reader("");
    ASSERT_TRUE(reader.ReadFromMemory(std::vector<BYTE>(data.begin(), data.end()), *pSource));
    CMidiTrack* pMelody = pSource->GetPart(0)->GetTrack(1);
    ASSERT_NE(pMelody, nullptr);
    for (CMidiMeasure* pMeasure = pMelody->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
        for (CMidiTrackEvent* pEvent : pMeasure->GetEvents())
            pEvent->SetSaved(true);
    }
    CMidiClipboard clipboard;
    ASSERT_TRUE(clipboard.CopyTrack(pMelody));

    // An empty score of three bars, matching the three bars of the melody, so all notation found
    // afterwards comes from the paste.
    CScoreMidiFixture f(1, 3);
    f.Bind();
    f.midi.FlushRendering(true);
    f.recording.BeginGroup(44152);
    ASSERT_TRUE(clipboard.Paste(f.midi.GetPart(0), 1, 0, 1, CMidiClipboard::kPasteAdd, false, false));
    // The clipboard reports which bars the paste changed. Rewriting them before the group closes
    // keeps paste and notation in one undo step.
    RetranscribeMeasures(clipboard.GetTouchedMeasures(), &f.recording);
    f.recording.EndGroup();
    f.midi.FlushRendering(true);

    EXPECT_EQ(VoiceText(f.Measure(0)), "n4 n4 n3");
    EXPECT_EQ(VoiceText(f.Measure(1)), "n5 n5 n5 n3.~") << "the triplet, and the dotted half tied on";
    EXPECT_EQ(VoiceText(f.Measure(2)), "n4 n3 r4");
    const auto tuplets = [](const CMeasure* pMeasure) {
        return std::count_if(pMeasure->GetChunks().begin(), pMeasure->GetChunks().end(),
            [](const CMeasureChunk* p) { return p->GetTag() == CTupletChunk::TAG; });
    };
    EXPECT_EQ(tuplets(f.Measure(1)), 1);
    std::vector<std::array<long long, 3>> notes;
    for (int nBar = 0; nBar < 3; ++nBar) {
        for (CMidiTrackEvent* pEvent : f.Bar(nBar)->GetEvents()) {
            auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
            // Continuations of a tie are left out and the first note carries the whole length: the
            // B from 600 lasts 360 + 120 = 480 over the bar line and is listed once.
            if (pNote && !pNote->GetTiePrevious())
                notes.push_back({ pNote->GetKey(), pNote->GetAbsTime(), pNote->GetTiedDuration(1) });
        }
    }
    std::sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) { return a[1] < b[1]; });
    // Times are converted from 384 to 120 ticks a quarter, so a triplet eighth of 128 becomes 40.
    EXPECT_EQ(notes,
        (std::vector<std::array<long long, 3>> { { 72, 0, 120 }, { 74, 120, 120 }, { 76, 240, 240 },
            { 77, 480, 40 }, { 79, 520, 40 }, { 81, 560, 40 }, { 83, 600, 480 }, { 84, 1080, 240 } }))
        << "the pasted notes' pitches, starts and lengths at the score's division";
    // The source is released while the host it is attached to still exists.
    pSource.reset();
}

TEST(MidiScoreTranscriptionTest, BothStavesOfAFileWithKeyAndMeterChangesAreWrittenInTheScoresKeysAndBars)
{
    // twostaves.ly: G major in 3/4 for two bars, then F major in 2/4, at 384 ticks a quarter.
    QFile file(test::testDataPath("../midi/model/tests/data/lilypond/twostaves.mid"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    // One staff of the file: its track, the text of voice 0 and the spelled heads for each bar,
    // and the notes as key, start and whole tied length.
    struct TCase
    {
        int nTrack;
        std::vector<std::string> voices;
        std::vector<std::vector<std::array<int, 2>>> heads;
        std::vector<std::array<long long, 3>> notes;
    };
    // Bars start at 0, 360, 720 and 960. In the second case the G of 600 ticks fills bar 1 and 240
    // ticks of bar 2, so its head is listed in both bars but its note once. Key 70 with step 6 is
    // a B flat; an A sharp would have step 5.
    const TCase cases[] = {
        { 1, { "n4 n4 n4", "n3.", "n4 n4", "n3" },
            { { { 67, 4 }, { 69, 5 }, { 71, 6 } }, { { 74, 8 } }, { { 65, 3 }, { 70, 6 } }, { { 69, 5 } } },
            { { 67, 0, 120 }, { 69, 120, 120 }, { 71, 240, 120 }, { 74, 360, 360 }, { 65, 720, 120 },
                { 70, 840, 120 }, { 69, 960, 240 } } },
        { 2, { "n3.~", "n3 n4", "n3", "n4 n4" },
            { { { 43, -10 } }, { { 43, -10 }, { 38, -13 } }, { { 41, -11 } }, { { 36, -14 }, { 41, -11 } } },
            { { 43, 0, 600 }, { 38, 600, 120 }, { 41, 720, 240 }, { 36, 960, 120 }, { 41, 1080, 120 } } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.nTrack);
        test::CFakeMidiHost host;
        auto pSource = std::make_unique<CMidi>();
        host.SetMidi(pSource.get());
        pSource->AttachDocument(&host);
        CMidiFileReader reader("");
        ASSERT_TRUE(reader.ReadFromMemory(std::vector<BYTE>(data.begin(), data.end()), *pSource));
        CMidiTrack* pTrack = pSource->GetPart(0)->GetTrack(c.nTrack);
        ASSERT_NE(pTrack, nullptr);
        for (CMidiMeasure* pMeasure = pTrack->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
            for (CMidiTrackEvent* pEvent : pMeasure->GetEvents())
                pEvent->SetSaved(true);
        }
        CMidiClipboard clipboard;
        ASSERT_TRUE(clipboard.CopyTrack(pTrack));

        // The same bars: 3/4 in G major, from the third bar 2/4 in F major.
        CScoreMidiFixture f(1, 4);
        // Each entry is bar, beats and key, where -1 stands for one sharp and 1 for one flat. Both
        // settings hold from their bar onwards, so two entries cover the four bars.
        for (const auto& [nBar, nBeats, nFlats] : { std::array<int, 3> { 0, 3, -1 }, { 2, 2, 1 } }) {
            CSystem* pColumn = f.Manager().GetSystem(nBar);
            // A column that already has its own time signature is changed in place; a new one is
            // inserted just where there is none.
            CTimeSignatureChunk* pMeter = pColumn->HasOwnTimeSignature()
                ? pColumn->GetTimeSignature()
                : CTimeSignatureChunk::Insert(nullptr, pColumn, f.NewId());
            CTimeSignatureChunk::Change(pMeter, nullptr, nBeats, 4, true);
            CKeySignatureChunk* pKey = CKeySignatureChunk::Insert(nullptr, f.NewId(), f.Measure(nBar));
            CKeySignatureChunk::Change(pKey, nullptr, 1,
                nFlats > 0 ? CKeySignatureChunk::KIND_FLATS : CKeySignatureChunk::KIND_SHARPS, true);
        }
        // The bar lengths depend on the meters set above, so the times are worked out again before
        // the MIDI side is bound to the score.
        f.pScore->RecalcMeasureTimes();
        f.Bind();
        f.midi.FlushRendering(true);
        f.recording.BeginGroup(44152);
        ASSERT_TRUE(clipboard.Paste(f.midi.GetPart(0), 1, 0, 1, CMidiClipboard::kPasteAdd, false, false));
        RetranscribeMeasures(clipboard.GetTouchedMeasures(), &f.recording);
        f.recording.EndGroup();

        for (int nBar = 0; nBar < 4; ++nBar) {
            EXPECT_EQ(VoiceText(f.Measure(nBar)), c.voices[size_t(nBar)]) << nBar;
            EXPECT_EQ(SpelledHeads(f.Measure(nBar)), c.heads[size_t(nBar)])
                << nBar << ": B flat, not A sharp";
        }
        // The MIDI data built afresh from the new notation plays the pasted notes.
        ASSERT_TRUE(BuildMidiFromScore(*f.pScore, f.midi));
        f.midi.FlushRendering(true);
        std::vector<std::array<long long, 3>> notes;
        for (int nBar = 0; nBar < 4; ++nBar) {
            for (CMidiTrackEvent* pEvent : f.Bar(nBar)->GetEvents()) {
                auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
                if (pNote && !pNote->GetTiePrevious())
                    notes.push_back({ pNote->GetKey(), pNote->GetAbsTime(), pNote->GetTiedDuration(1) });
            }
        }
        // Starts are distinct within each staff, so sorting by time alone gives a fixed order.
        std::sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) { return a[1] < b[1]; });
        EXPECT_EQ(notes, c.notes);
        pSource.reset();
    }
}

// On a tablature staff the rewritten notes are tablature notes: a string and fret for each pitch,
// never note heads on a staff that has no lines for them.
TEST(MidiScoreTranscriptionTest, ATablatureStaffIsRewrittenWithTablatureNotes)
{
    CScoreMidiFixture f(1, 2);
    // The staff is converted while still empty, then given a tablature stem built by hand.
    f.Manager().GetMainStaff(0)->ConvertToTablature(nullptr, 6, nullptr, false);
    CVerticalEventChunk* pEvent = f.AddEvent(f.Measure(0), 100);
    auto* pStem = new CTabulatureStemChunk(f.NewId(), 4, 0);
    pStem->SetVoiceDirect(0);
    ASSERT_TRUE(pStem->AttachToVerticalEvent(pEvent));
    pEvent->SetStartTime(0);
    // Open strings 52, 57, 62, 67, 71, 76 from the lowest: 55 and 64.
    for (const auto& [nString, nFret] : { std::pair(0, 3), std::pair(2, 2) }) {
        // String 0 at fret 3 sounds 52 + 3 = 55, and string 2 at fret 2 sounds 62 + 2 = 64.
        CTabulatureNoteChunk* pNote = pStem->CreateNote(f.NewId());
        pNote->SetParam(CTabulatureNoteChunk::PARAM_STRING, nString);
        pNote->SetParam(CTabulatureNoteChunk::PARAM_FRET, nFret);
    }
    f.pScore->RecalcMeasureTimes();
    f.Bind();
    f.midi.FlushRendering(true);
    const int v = CNoteBaseChunk::DEFAULT_VELOCITY;
    ASSERT_EQ(CScoreMidiFixture::Played(f.Bar(0)), (Played { { 55, 0, 120, v }, { 64, 0, 120, v } }));

    // Both notes move to the second beat and last a half note.
    f.recording.BeginGroup(44152);
    // The loop runs over a copy of the event list, because moving a note can change the bar's own
    // list during the iteration.
    for (CMidiTrackEvent* pMidiEvent : std::vector<CMidiTrackEvent*>(f.Bar(0)->GetEvents())) {
        if (auto* pNote = dynamic_cast<CMidiNote*>(pMidiEvent))
            pNote->SetTimeAndTiedDuration(nullptr, 120, 240);
    }
    RetranscribeMeasures({ f.Bar(0) }, &f.recording);
    f.recording.EndGroup();

    std::vector<int> pitches;
    int nStems = 0;
    for (CMeasureChunk* pChunk : f.Measure(0)->GetChunks()) {
        auto* pVertical = dynamic_cast<CVerticalEventChunk*>(pChunk);
        CDurationChunk* pVoice = pVertical ? pVertical->GetVoice(0) : nullptr;
        // Rests and events without voice 0 pass this check too; it fails just for a stem with
        // ordinary note heads.
        EXPECT_EQ(dynamic_cast<CStemChunk*>(pVoice), nullptr) << "no note-head stem on tablature";
        if (auto* pTab = dynamic_cast<CTabulatureStemChunk*>(pVoice)) {
            ++nStems;
            EXPECT_EQ(pVertical->GetStartTime(), kScoreMidiQuarter);
            EXPECT_EQ(pTab->GetDurationCode(), 3);
            for (const CTabulatureNoteChunk* pNote : pTab->GetNotes())
                pitches.push_back(pNote->GetMidiPitch());
        }
    }
    // Both notes start together with the same length, so they must share one stem instead of being
    // written as two.
    EXPECT_EQ(nStems, 1);
    // The pitches are compared in sorted order, which leaves open the order in which the stem
    // holds its strings.
    std::sort(pitches.begin(), pitches.end());
    EXPECT_EQ(pitches, (std::vector<int> { 55, 64 }));
    f.midi.FlushRendering(true);
    EXPECT_EQ(CScoreMidiFixture::Played(f.Bar(0)), (Played { { 55, 120, 240, v }, { 64, 120, 240, v } }));

    ASSERT_TRUE(f.stack.Undo());
    f.midi.FlushRendering(true);
    EXPECT_EQ(CScoreMidiFixture::Played(f.Bar(0)), (Played { { 55, 0, 120, v }, { 64, 0, 120, v } }));
}

// A slur over rewritten notes keeps playing them legato; its ends stay where they were.
TEST(MidiScoreTranscriptionTest, ASlurOverRewrittenNotesStillBindsThem)
{
    CScoreMidiFixture f(1, 2);
    int nStart = 0;
    for (int nPosition : { kScoreMidiC4, kScoreMidiE4, kScoreMidiG4 }) {
        // A fixed velocity on each head makes the played notes below comparable as whole entries.
        for (CNoteChunk* pHead : f.AddChord(f.Measure(0), nStart, 4, { nPosition })->GetNotes())
            pHead->SetVelocityDirect(80);
        nStart += kScoreMidiQuarter;
    }
    f.pScore->RecalcMeasureTimes();
    f.Bind();
    CSlurChunkData* pSlur = nullptr;
    {
        // The slur gets an undo step of its own, closed at the end of this block before any
        // rewrite starts. The two undos further down therefore take back the rewrites and leave
        // the slur standing.
        CEditGroup group(&f.recording, 1);
        pSlur = CSlurChunkData::Create(&f.recording, f.Measure(0), 0, f.Measure(0), 20000);
    }
    ASSERT_NE(pSlur, nullptr);
    pSlur->RebuildSegments();
    pSlur->SetExtendDuration(127, true);
    f.midi.FlushRendering(true);
    const Played before = CScoreMidiFixture::Played(f.Bar(0));
    // The slur stretches the first two notes beyond the start of the next: C sounds until 272 and
    // E until 360. G is the last one under it and keeps its written 120.
    ASSERT_EQ(before, (Played { { 60, 0, 272, 80 }, { 64, 120, 240, 80 }, { 67, 240, 120, 80 } }));
    const int nEnd = pSlur->GetEnd()->GetPosition();
    // One rewrite as one undo step, followed by a flush so that the lengthening by the slur is
    // already in the played notes.
    const auto rewrite = [&](auto edit) {
        f.recording.BeginGroup(44152);
        edit();
        RetranscribeMeasures({ f.Bar(0) }, &f.recording);
        f.recording.EndGroup();
        f.midi.FlushRendering(true);
    };

    rewrite([] {});
    EXPECT_EQ(CScoreMidiFixture::Played(f.Bar(0)), before);
    // The old stems were replaced, so the slur must have found the three new ones; otherwise the
    // notes would play at their written lengths.
    EXPECT_EQ(pSlur->GetStems().size(), 3u);

    // The G shortened to an eighth: the E still holds on to it.
    rewrite([&] {
        for (CMidiTrackEvent* pEvent : f.Bar(0)->GetEvents()) {
            auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
            if (pNote && pNote->GetKey() == 67) {
                pNote->SetTimeAndTiedDuration(nullptr, 240, 60);
                // The loop must stop after the edit, since it walks the bar's own list and the
                // edit may have changed it.
                break;
            }
        }
    });
    EXPECT_EQ(pSlur->GetStems().size(), 3u);
    const Played shortened = CScoreMidiFixture::Played(f.Bar(0));
    ASSERT_EQ(shortened.size(), 3u);
    EXPECT_EQ(shortened[2], (TPlayedNote { 67, 240, 60, 80 }));
    // The exact overlap is left open. Ending after 240, where the G starts, is enough to show that
    // the E is longer than written.
    EXPECT_GT(shortened[1].nTick + shortened[1].nDuration, 240) << "the E is slurred into the G";

    // Undone, the slur spans its old chords again once its staff's spanners recompute.
    ASSERT_TRUE(f.stack.Undo());
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(pSlur->GetEnd()->GetPosition(), nEnd);
    f.Manager().GetMainStaff(0)->UpdateLongChunks();
    f.midi.FlushRendering(true);
    EXPECT_EQ(CScoreMidiFixture::Played(f.Bar(0)), before);

    // Redo needs the same recomputing of the staff's long chunks before the flush as undo does,
    // and must then play exactly what the second rewrite gave.
    ASSERT_TRUE(f.stack.Redo());
    ASSERT_TRUE(f.stack.Redo());
    EXPECT_EQ(pSlur->GetEnd()->GetPosition(), nEnd);
    f.Manager().GetMainStaff(0)->UpdateLongChunks();
    f.midi.FlushRendering(true);
    EXPECT_EQ(CScoreMidiFixture::Played(f.Bar(0)), shortened);
}

} // namespace
} // namespace qm
