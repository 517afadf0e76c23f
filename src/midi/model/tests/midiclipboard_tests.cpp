// The MIDI clipboard between documents: pasted music keeps its speed at another division, making
// room moves everything after the paste tick, splitting a note that sounds across it, rendered
// notes and time signatures stay behind, bars a score holds take no program changes, pasted events
// play on the destination's instruments, and a paste into a multi-bar rest writes into bars of
// their own.
#include "editing/edittransaction.h"
#include "editing/undostack.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midiclipboard.h"
#include "midi/model/midiinstrument.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midiscoretranscription.h"
#include "midi/model/midisystem.h"
#include "midi/model/tests/midifixture.h"
#include "midi/model/tests/scoremidifixture.h"
#include "score/model/measure.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/symbols/keysignaturechunk.h"
#include "score/symbols/midieventchunks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace qm {
namespace {

using test::TMidiBench;

// The notes of the bench's track as (absolute tick, tied duration, key), in order.
std::vector<std::tuple<int, long long, int>> ClipboardNotes(const TMidiBench& bench)
{
    // A note cut at a bar line is stored as tied pieces. Only the piece with no tie before it is
    // taken, and it carries the length of the whole tie, so expected values can be written as if
    // there were no bar lines.
    std::vector<std::tuple<int, long long, int>> notes;
    for (CMidiMeasure* pMeasure = bench.pTrack->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
        for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
            if (pNote && !pNote->GetTiePrevious())
                notes.emplace_back(pNote->GetAbsTime2(), pNote->GetTiedDuration(1), pNote->GetKey());
        }
    }
    // Notes at one tick compare by length, then key, so expected lists must follow that order
    // rather than the order of events in a measure.
    std::sort(notes.begin(), notes.end());
    return notes;
}

TEST(MidiClipboardTest, APasteIntoAnotherDivisionKeepsTheMusicsSpeed)
{
    // Times and lengths scale by the ratio of the divisions, while the paste tick is taken as it
    // stands. At 240 against the source's 120, the second note lies 120 * 2 = 240 ticks after the
    // first, at 480 + 240 = 720, and lasts 60 * 2 = 120.
    struct TCase
    {
        const char* pszName;
        int nDivision;
        std::vector<std::tuple<int, long long, int>> pasted;
    };
    const TCase cases[] = {
        { "same division", 120, { { 480, 120, 60 }, { 600, 60, 62 } } },
        { "double", 240, { { 480, 240, 60 }, { 720, 120, 62 } } },
        { "a third", 40, { { 480, 40, 60 }, { 520, 20, 62 } } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        TMidiBench source;
        // The first selected note starts at 240, not on a bar line. It still lands exactly on the
        // paste tick, so the content's time counts from its first event and not from the bar that
        // holds it.
        source.AddNote(240, 60, 120)->SetSaved(true);
        source.AddNote(360, 62, 60)->SetSaved(true);
        CMidiClipboard clipboard;
        ASSERT_TRUE(clipboard.CopyTrack(source.pTrack));

        TMidiBench destination;
        destination.midi->SetDivisionValue(c.nDivision);
        // The arguments after the part are the repetitions, the tick, the index of the receiving
        // track and the kind of paste. Index 1 is the bench's pTrack, the track that
        // ClipboardNotes reads.
        ASSERT_TRUE(clipboard.Paste(destination.pPart, 1, 480, 1, CMidiClipboard::kPasteAdd, false, false));
        EXPECT_EQ(ClipboardNotes(destination), c.pasted);
        // Two repetitions follow each other at the scaled length.
        TMidiBench twice;
        twice.midi->SetDivisionValue(c.nDivision);
        ASSERT_TRUE(clipboard.Paste(twice.pPart, 2, 0, 1, CMidiClipboard::kPasteAdd, false, false));
        const auto notes = ClipboardNotes(twice);
        ASSERT_EQ(notes.size(), 4u);
        // The third note opens the second repetition, so its tick equals the length of one. In the
        // same division that is 600 - 480 + 60 = 180, in the double one 720 - 480 + 120 = 360, and
        // at 40 it is 520 - 480 + 20 = 60.
        EXPECT_EQ(std::get<0>(notes[2]), std::get<0>(c.pasted[1]) - 480 + std::get<1>(c.pasted[1]));
    }
}

// The room made is as long as the content, here 120 ticks, and it opens at the paste tick. What
// starts at or after that tick shifts by 120, in the paste's own bar as well as two bars later.
TEST(MidiClipboardTest, MakingRoomMovesEveryLaterEventAndSplitsANoteAcrossTheTick)
{
    TMidiBench source;
    source.AddNote(0, 72, 120)->SetSaved(true);
    CMidiClipboard clipboard;
    ASSERT_TRUE(clipboard.CopyTrack(source.pTrack));

    TMidiBench bench(4);
    bench.AddNote(0, 60, 240); // sounds across the paste tick 120
    bench.AddNote(240, 62, 120); // in the first bar
    bench.AddNote(1200, 64, 120); // two bars on
    ASSERT_TRUE(clipboard.Paste(bench.pPart, 1, 120, 1, CMidiClipboard::kPasteMakeRoom, false, false));
    // Key 60 sounded from 0 to 240. Its first half keeps 0..120, and the rest moves from 120 to
    // 240 with 120 ticks left. The second half shows up in this list at all because it is a note
    // of its own: a tie continuation would have been skipped.
    const std::vector<std::tuple<int, long long, int>> expected
        = { { 0, 120, 60 }, { 120, 120, 72 }, { 240, 120, 60 }, { 360, 120, 62 }, { 1320, 120, 64 } };
    EXPECT_EQ(ClipboardNotes(bench), expected);
}

TEST(MidiClipboardTest, ReplacingClearsOnlyTheSpanAndKeepsWhatSoundsOutsideIt)
{
    TMidiBench source;
    source.AddNote(0, 72, 120)->SetSaved(true);
    CMidiClipboard clipboard;
    ASSERT_TRUE(clipboard.CopyTrack(source.pTrack));

    // The paste replaces the span 120..240.
    TMidiBench bench(4);
    bench.AddNote(0, 60, 360); // sounds across the whole span
    bench.AddNote(60, 61, 120); // ends inside it
    bench.AddNote(150, 63, 30); // lies inside it
    bench.AddNote(180, 62, 180); // starts inside it and sounds on past it
    bench.AddNote(480, 64, 120); // after it
    // The program change sits at 160, inside the span to be replaced, to show that clearing the
    // span takes notes but leaves instrument changes where they are.
    auto* pProgram = new CMidiProgramChange(bench.midi->NextObjectId(), 40);
    bench.pTrack->MoveEventTo(pProgram, 160, false);
    // The notes above were added under the bench's own transaction. Switching to a recording one
    // only now keeps the setup out of the undo step, so one Undo returns to the five original
    // notes and not to an empty track.
    CUndoStack stack(&bench.host);
    CEditTransaction recording(&bench.host, &stack, &bench.host.GetObjectIdCounter());
    bench.host.SetTransaction(&recording);
    recording.BeginGroup(1);
    ASSERT_TRUE(clipboard.Paste(bench.pPart, 1, 120, 1, CMidiClipboard::kPasteReplace, false, false));
    recording.EndGroup();
    // Key 60 ran from 0 to 360 and leaves a piece on each side of the span, 0..120 and 240..360.
    // Key 61 is cut from 120 to 60 ticks, key 62 loses its start and keeps 240..360, and key 63,
    // wholly inside, is gone.
    const std::vector<std::tuple<int, long long, int>> expected = { { 0, 120, 60 }, { 60, 60, 61 },
        { 120, 120, 72 }, { 240, 120, 60 }, { 240, 120, 62 }, { 480, 120, 64 } };
    EXPECT_EQ(ClipboardNotes(bench), expected);
    EXPECT_EQ(pProgram->GetAbsTime2(), 160) << "an instrument change in the span stays";

    ASSERT_TRUE(stack.Undo());
    const std::vector<std::tuple<int, long long, int>> original
        = { { 0, 360, 60 }, { 60, 120, 61 }, { 150, 30, 63 }, { 180, 180, 62 }, { 480, 120, 64 } };
    EXPECT_EQ(ClipboardNotes(bench), original);
    // The recording transaction is a local declared after the bench and is destroyed before it.
    // The host gets its own transaction back first, otherwise it would hold a pointer to a dead
    // object while the bench is torn down.
    bench.host.SetTransaction(&bench.transaction);
}

TEST(MidiClipboardTest, APasteExtendsThePartOnceForAllItsTracksAndUndoTakesTheBarsBack)
{
    TMidiBench source(2);
    source.AddNote(0, 72, 120)->SetSaved(true);
    CMidiClipboard clipboard;
    ASSERT_TRUE(clipboard.CopyTrack(source.pTrack));
    // Both kinds of paste need the same extra bar. Adding at 1920 ends at 1920 + 2 * 120 = 2160,
    // and making room pushes the end of the fourth bar from 1920 to 2160. Either end falls inside
    // a fifth bar, which closes at 2400.
    struct TCase
    {
        const char* pszName;
        int nKind;
        int nTick;
        bool bAllToTrack;
        long long end;
    };
    // Four bars of 480 ticks; two repetitions of the copied note's beat take one bar more.
    const TCase cases[] = {
        { "add past the end", CMidiClipboard::kPasteAdd, 1920, false, 2400 },
        { "make room, one track", CMidiClipboard::kPasteMakeRoom, 120, true, 2400 },
        { "make room, two tracks", CMidiClipboard::kPasteMakeRoom, 120, false, 2400 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        TMidiBench bench(4);
        // The added track needs a measure in each system of the part, so the loop below walks the
        // systems and appends one for each.
        auto* pSecond = new CMidiTrack(bench.midi->NextObjectId(), bench.pPart, false);
        bench.pPart->AppendTrack(pSecond);
        for (CMidiSystem* pSystem = bench.pPart->GetFirstSystem(); pSystem; pSystem = pSystem->GetNext())
            pSecond->AppendMeasure(new CMidiMeasure(bench.midi->NextObjectId()), pSystem);
        bench.AddNote(0, 60, 240);
        CUndoStack stack(&bench.host);
        CEditTransaction recording(&bench.host, &stack, &bench.host.GetObjectIdCounter());
        bench.host.SetTransaction(&recording);
        // The caller makes the paste one step.
        recording.BeginGroup(1);
        EXPECT_TRUE(clipboard.Paste(bench.pPart, 2, c.nTick, 0, c.nKind, c.bAllToTrack, false));
        recording.EndGroup();
        EXPECT_EQ(bench.pPart->GetEndTime(), c.end);
        EXPECT_TRUE(stack.Undo());
        // The added bar belongs to the same step as the pasted notes, so a single Undo brings the
        // end back from 2400 to 1920.
        EXPECT_EQ(bench.pPart->GetEndTime(), 1920);
        bench.host.SetTransaction(&bench.transaction);
    }
}

// A paste that would take the part past its bar limit changes nothing and says why; one that ends
// in the last bar the limit allows is made.
TEST(MidiClipboardTest, APastePastTheBarLimitIsRefusedBeforeAnythingChanges)
{
    TMidiBench source(2);
    source.AddNote(0, 72, 120)->SetSaved(true);
    CMidiClipboard clipboard;
    ASSERT_TRUE(clipboard.CopyTrack(source.pTrack));
    // This is the tick at which the last permitted bar starts. The copied note is 120 ticks long
    // and ends well inside that bar, so pasting here needs exactly kMaxBars bars.
    const int nLastBar = 480 * (CMidiPart::kMaxBars - 1); // bars of 480 ticks
    // The extreme values also test the arithmetic of the limit. 0x7fffffff repetitions of 120
    // ticks, or 120 ticks added to tick 0x7fffffff, do not fit in 32 bits. A wrapped end could
    // look small and pass the check.
    struct TCase
    {
        const char* pszName;
        int nKind;
        int nRepetitions;
        int nTick;
        bool bMade;
    };
    const TCase cases[] = {
        { "the most repetitions", CMidiClipboard::kPasteAdd, 0x7fffffff, 0, false },
        { "making room for them", CMidiClipboard::kPasteMakeRoom, 0x7fffffff, 0, false },
        { "replacing with them", CMidiClipboard::kPasteReplace, 0x7fffffff, 480, false },
        { "from a tick past the limit", CMidiClipboard::kPasteAdd, 1, nLastBar + 480, false },
        { "from the latest tick there is", CMidiClipboard::kPasteAdd, 1, 0x7fffffff, false },
        { "into the last bar allowed", CMidiClipboard::kPasteAdd, 1, nLastBar, true },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        TMidiBench bench(4);
        bench.AddNote(0, 60, 240);
        const auto before = ClipboardNotes(bench);
        EXPECT_EQ(clipboard.Paste(bench.pPart, c.nRepetitions, c.nTick, 0, c.nKind, true, false), c.bMade);
        // One clipboard serves all the cases, and the accepted paste comes after the refused ones.
        // The flag must therefore describe the latest paste and be cleared again by one that
        // succeeds.
        EXPECT_EQ(clipboard.WasTooLong(), !c.bMade);
        if (c.bMade) {
            EXPECT_EQ(bench.pPart->GetSystemCount(), CMidiPart::kMaxBars);
            continue;
        }
        // A refusal has to come before the part is extended or the existing note is split, so the
        // bar count, the end time and the notes are each compared with their state before the
        // call.
        EXPECT_EQ(bench.pPart->GetSystemCount(), 4);
        EXPECT_EQ(bench.pPart->GetEndTime(), 1920);
        EXPECT_EQ(ClipboardNotes(bench), before);
    }
}

TEST(MidiClipboardTest, TheContentMirrorsTheCopiedBarsAndPlaysOrnamentedNotesAsWritten)
{
    test::CScoreMidiFixture fixture(1, 4);
    CStemChunk* pStem = fixture.AddChord(fixture.Measure(1), 0, 4, { test::kScoreMidiC4 });
    TArticulations mordent;
    mordent.bytes[TArticulations::MORDENT] = 1;
    pStem->SetArticulations(mordent);
    fixture.Bind();
    // The notes that play the ornament exist only once rendering has run, so the flush must come
    // before the loop that looks for events with a generator.
    fixture.midi.FlushRendering(true);
    CMidiMeasure* pBar = fixture.Bar(1);
    std::vector<CMidiNote*> rendered;
    for (CMidiTrackEvent* pEvent : pBar->GetEvents()) {
        if (auto* pNote = dynamic_cast<CMidiNote*>(pEvent); pNote && pNote->GetGenerator())
            rendered.push_back(pNote);
    }
    ASSERT_FALSE(rendered.empty()) << "the mordent plays generated notes";
    CMidiClipboard clipboard;
    // Selecting just the rendered notes leaves the track's copy with no event it may take. It
    // reports failure and the clipboard counts as empty.
    for (CMidiNote* pNote : rendered)
        pNote->SetSaved(true);
    EXPECT_FALSE(clipboard.CopyTrack(fixture.Track())) << "rendered notes alone copy nothing";
    EXPECT_TRUE(clipboard.IsEmpty());

    for (CMidiTrackEvent* pEvent : pBar->GetEvents())
        pEvent->SetSaved(true);
    ASSERT_TRUE(clipboard.CopyTrack(fixture.Track()));
    const CMidi* pContent = clipboard.GetContent();
    ASSERT_NE(pContent, nullptr);
    // Only bar 1 of the four holds selected events, so the content has a single bar, and its
    // system 0 mirrors system 1 of the source.
    ASSERT_EQ(pContent->GetPart(0)->GetSystemCount(), 1);
    EXPECT_EQ(pContent->GetPart(0)->GetSystem(0)->GetTimeSignature(),
        fixture.midi.GetPart(0)->GetSystem(1)->GetTimeSignature());

    TMidiBench destination;
    ASSERT_TRUE(clipboard.Paste(destination.pPart, 1, 0, 1, CMidiClipboard::kPasteAdd, false, false));
    // The pasted note has the full 120 ticks of the written chord and is alone. Had the rendered
    // notes come along, there would be more entries here.
    EXPECT_EQ(ClipboardNotes(destination), (std::vector<std::tuple<int, long long, int>> { { 0, 120, 60 } }))
        << "the written note, not the ornament";
}

TEST(MidiClipboardTest, TimeSignaturesStayBehindAndScoreBarsTakeNoProgramChanges)
{
    TMidiBench source;
    CMidiTrack* pFirst = source.pPart->GetFirstTrack();
    source.pPart->GetSystem(0)->SetTimeSignature(3, 4, 24, 8);
    source.AddNote(0, 67, 120)->SetSaved(true);
    auto* pProgram = new CMidiProgramChange(source.midi->NextObjectId(), 40);
    source.pTrack->MoveEventTo(pProgram, 0, false);
    // The events of the part's first track are selected too, so nothing there is absent from the
    // copy merely for lack of selection. The missing meter after the paste is then the paste's
    // doing.
    for (CMidiMeasure* pMeasure = pFirst->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
        for (CMidiTrackEvent* pEvent : pMeasure->GetEvents())
            pEvent->SetSaved(true);
    }
    pProgram->SetSaved(true);
    CMidiClipboard clipboard;
    ASSERT_TRUE(clipboard.CopyPart(source.pPart));
    EXPECT_EQ(clipboard.GetContent()->GetPart(0)->GetSystem(0)->GetTimeSignature().nNumerator, 3)
        << "the content's bars mirror the copied ones";

    // Into a plain part: the program change comes along, the meter does not.
    TMidiBench plain;
    ASSERT_TRUE(clipboard.Paste(plain.pPart, 1, 480, 0, CMidiClipboard::kPasteAdd, false, false));
    // Tick 480 is the start of the destination's bar 1. That bar keeps its numerator of 4 although
    // the content's bar has 3, so pasting never changes the length of the bars it writes into
    // here.
    EXPECT_EQ(plain.pPart->GetSystem(1)->GetTimeSignature().nNumerator, 4);
    auto programsIn = [](const CMidiMeasure* pMeasure) {
        return std::count_if(pMeasure->GetEvents().begin(), pMeasure->GetEvents().end(),
            [](const CMidiTrackEvent* p) { return dynamic_cast<const CMidiProgramChange*>(p) != nullptr; });
    };
    EXPECT_EQ(programsIn(plain.Bar(1)), 1);

    // Into the bars of a score: no program change, and a bar that repeated the one before plays
    // what was pasted.
    test::CScoreMidiFixture fixture(1, 4);
    fixture.Bind();
    fixture.Measure(1)->SetRepeatLast(true);
    // The count is compared with the one taken before the paste, not with zero, because a bound
    // score bar may hold program changes of its own.
    const auto before = programsIn(fixture.Bar(1));
    ASSERT_TRUE(clipboard.Paste(fixture.midi.GetPart(0), 1, 480, 0, CMidiClipboard::kPasteAdd, false, false));
    EXPECT_EQ(programsIn(fixture.Bar(1)), before);
    // A bar marked as a repeat stands for the one before it, so the mark has to go for the pasted
    // note to be what the bar plays. One played note, not zero or several, confirms it.
    EXPECT_FALSE(fixture.Measure(1)->IsRepeatLast());
    EXPECT_EQ(fixture.Played(fixture.Bar(1)).size(), 1u);
}

TEST(MidiClipboardTest, ADeleteThatLeavesTheStaffTracksProgramChangeReportsNothingDeleted)
{
    test::CScoreMidiFixture fixture(1, 2);
    fixture.AddChord(fixture.Measure(0), 0, 4, { test::kScoreMidiC4 });
    fixture.Bind();
    fixture.midi.FlushRendering(true);
    CMidiTrack* pTrack = fixture.Track();
    // Searches the track anew on each call instead of keeping a pointer, since the deletions
    // between the calls could leave an old pointer dangling. Only a program change that follows
    // the instrument counts.
    const auto programOf = [&]() -> CMidiProgramChange* {
        for (CMidiTrackEvent* pEvent : pTrack->GetFirstMeasure()->GetEvents())
            if (auto* pProgram = dynamic_cast<CMidiProgramChange*>(pEvent);
                pProgram && pProgram->FollowsInstrument())
                return pProgram;
        return nullptr;
    };
    ASSERT_NE(programOf(), nullptr);
    CMidiClipboard clipboard;

    // Only the program change saved: nothing is deleted and no measure changes.
    programOf()->SetSaved(true);
    // The return value tells whether anything was really deleted, not whether something was
    // selected. The protected program change is skipped, so the result is false and the list of
    // touched measures stays empty, leaving a caller nothing to write back.
    EXPECT_FALSE(clipboard.DeleteTrack(pTrack));
    EXPECT_TRUE(clipboard.GetTouchedMeasures().empty());
    ASSERT_NE(programOf(), nullptr);

    // With the note: the note goes and its measure is the one changed.
    for (CMidiTrackEvent* pEvent : pTrack->GetFirstMeasure()->GetEvents())
        pEvent->SetSaved(true);
    // The same program change is selected again, now with the note. The deletion of the note alone
    // makes the result true and lists the first bar.
    EXPECT_TRUE(clipboard.DeleteTrack(pTrack));
    EXPECT_EQ(clipboard.GetTouchedMeasures(), std::vector<CMidiMeasure*> { fixture.Bar(0) });
    EXPECT_TRUE(fixture.Played(fixture.Bar(0)).empty());
}

TEST(MidiClipboardTest, MetaEventsPastedOverScoreBarsBecomeTheScoresOwn)
{
    TMidiBench source;
    auto* pMarker = new CMidiMetaText(source.midi->NextObjectId(), META_MARKER);
    pMarker->SetText("Coda");
    source.pTrack->MoveEventTo(pMarker, 0, false);
    auto* pKey = new CMidiMetaKeySignature(source.midi->NextObjectId());
    // In MIDI a negative key value counts flats, so -1 with a false minor flag is F major.
    pKey->SetValues(-1, false);
    source.pTrack->MoveEventTo(pKey, 0, false);
    source.AddNote(0, 65, 120);
    for (CMidiMeasure* pMeasure = source.pTrack->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext())
        for (CMidiTrackEvent* pEvent : pMeasure->GetEvents())
            pEvent->SetSaved(true);
    CMidiClipboard clipboard;
    ASSERT_TRUE(clipboard.CopyTrack(source.pTrack));

    // Over bars whose score has a key signature of its own, replacing what is there.
    test::CScoreMidiFixture fixture(1, 4);
    {
        // The score's own key of three accidentals is set in a group that closes with this scope.
        // It is thus a separate undo step, and the Undo at the end takes back the paste without
        // taking back this key.
        CEditGroup group(&fixture.recording, 1);
        fixture.Measure(1)->SetKey(&fixture.recording, 3, 128, false);
    }
    fixture.Bind();
    // The paste writes into the score as well as into the MIDI. Giving the document the recording
    // transaction lets the score's changes join the same undo step.
    fixture.document.SetEditTransaction(&fixture.recording);
    fixture.recording.BeginGroup(44181);
    // The result is kept and checked only after EndGroup. A failing ASSERT_TRUE leaves the
    // function at once, which would otherwise skip the end of the group.
    const bool bPasted
        = clipboard.Paste(fixture.midi.GetPart(0), 1, 480, 1, CMidiClipboard::kPasteReplace, false, false);
    fixture.recording.EndGroup();
    ASSERT_TRUE(bPasted);
    CMetaEvChunk* pChunk = nullptr;
    // The marker is looked for among the chunks of the score's measure rather than among the MIDI
    // events, which shows that it was turned into notation with its text.
    for (CMeasureChunk* pCandidate : fixture.Measure(1)->GetChunks())
        if (auto* pMeta = dynamic_cast<CMetaEvChunk*>(pCandidate);
            pMeta && pMeta->GetSubtype() == META_MARKER)
            pChunk = pMeta;
    ASSERT_NE(pChunk, nullptr) << "the marker is the score's";
    EXPECT_STREQ(pChunk->GetText().GetString(), "Coda");
    ASSERT_NE(fixture.Measure(1)->GetKeySignature(), nullptr);
    // The score stores size and direction apart: the pasted -1 arrives as a count of 1 plus an
    // accidental kind. It replaces the count of 3 set before the paste, which the Undo below
    // restores.
    EXPECT_EQ(fixture.Measure(1)->GetKeySignature()->GetCount(), 1);
    EXPECT_EQ(fixture.Measure(1)->GetKeySignature()->GetAccidentalKind(), 32);
    EXPECT_EQ(fixture.Played(fixture.Bar(1)).size(), 1u);
    ASSERT_TRUE(fixture.stack.Undo());
    EXPECT_EQ(fixture.Measure(1)->GetKeySignature()->GetCount(), 3);
    fixture.document.SetEditTransaction(nullptr);
}

TEST(MidiClipboardTest, TracksBeyondTheDestinationsLastArePastedOnlyIntoNewTracks)
{
    TMidiBench source;
    // The bench starts with two tracks, so this is the third, with index 2. The source then has
    // one track more than the destinations below.
    auto* pSecond = new CMidiTrack(source.midi->NextObjectId(), source.pPart, false);
    source.pPart->AppendTrack(pSecond);
    for (CMidiSystem* pSystem = source.pPart->GetFirstSystem(); pSystem; pSystem = pSystem->GetNext())
        pSecond->AppendMeasure(new CMidiMeasure(source.midi->NextObjectId()), pSystem);
    source.AddNote(0, 60, 120)->SetSaved(true);
    auto* pHigh = new CMidiNote(source.midi->NextObjectId(), 72, 100, 0, 120);
    pSecond->MoveEventTo(pHigh, 120, false);
    pHigh->SetSaved(true);
    CMidiClipboard clipboard;
    ASSERT_TRUE(clipboard.CopyPart(source.pPart));

    // The keys of the notes of each track of a part.
    const auto keysByTrack = [](const CMidiPart* pPart) {
        // There is one list for each track, also for tracks without notes, so the comparison
        // checks how many tracks exist as well as which track got which note.
        std::vector<std::vector<int>> keys(size_t(pPart->GetTrackCount()));
        for (int i = 0; i < pPart->GetTrackCount(); ++i) {
            for (CMidiMeasure* pMeasure = pPart->GetTrack(i)->GetFirstMeasure(); pMeasure;
                 pMeasure = pMeasure->GetNext()) {
                for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
                    if (auto* pNote = dynamic_cast<CMidiNote*>(pEvent))
                        keys[size_t(i)].push_back(pNote->GetKey());
                }
            }
        }
        return keys;
    };
    TMidiBench fitting;
    // Pasting from track 0 sends copied track 0 to 0 and 1 to 1. Copied track 2 would need index
    // 2, which a part of two tracks lacks. Its key 72 is dropped, and the paste still reports
    // success.
    ASSERT_TRUE(clipboard.Paste(fitting.pPart, 1, 0, 0, CMidiClipboard::kPasteAdd, false, false));
    EXPECT_EQ(keysByTrack(fitting.pPart), (std::vector<std::vector<int>> { {}, { 60 } }))
        << "the second copied track has no track to go to";
    // New tracks follow the last one, the copied tracks in order.
    TMidiBench growing;
    // The last argument asks for new tracks. The two existing ones stay empty and three are
    // appended, one for each copied track, the empty first one included. Keys 60 and 72 so end up
    // at indexes 3 and 4.
    ASSERT_TRUE(clipboard.Paste(growing.pPart, 1, 0, 0, CMidiClipboard::kPasteAdd, false, true));
    EXPECT_EQ(keysByTrack(growing.pPart), (std::vector<std::vector<int>> { {}, {}, {}, { 60 }, { 72 } }));
}

// The first note of the track that is not a tie continuation, null when none.
CMidiNote* ClipboardFirstNote(const CMidiTrack* pTrack)
{
    // Goes by measure and then by the order of events within it. The tests that use this have a
    // single note on the track, so which of several comes first does not matter.
    for (CMidiMeasure* pMeasure = pTrack->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
        for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            if (auto* pNote = dynamic_cast<CMidiNote*>(pEvent); pNote && !pNote->GetTiePrevious())
                return pNote;
        }
    }
    return nullptr;
}

TEST(MidiClipboardTest, TheContentKeepsCopiesOfTheInstrumentsItsEventsUse)
{
    TMidiBench source;
    CMidiInstrument* pViola = source.midi->NewInstrument(3);
    pViola->SetProgram(41);
    pViola->SetName("Viola");
    source.midi->NewInstrument(4); // used by nothing
    CMidiNote* pNote = source.AddNote(0, 60, 120);
    pNote->SetInstrument(pViola);
    pNote->SetSaved(true);
    CMidiClipboard clipboard;
    ASSERT_TRUE(clipboard.CopyTrack(source.pTrack));

    const CMidiInstrumentList* pCopies = clipboard.GetInstrumentList();
    ASSERT_NE(pCopies, nullptr);
    ASSERT_EQ(pCopies->GetCount(), 1) << "only the instrument in use";
    const CMidiInstrument* pCopy = pCopies->Get(0);
    EXPECT_NE(pCopy, pViola);
    // The map leads from the source's instrument to its copy in the content. The copy has the same
    // channel, program and name but is a different object.
    EXPECT_EQ(clipboard.GetInstrumentMap().at(pViola), pCopy);
    EXPECT_EQ(std::make_tuple(pCopy->GetChannel(), pCopy->GetProgram(), pCopy->GetName()),
        std::make_tuple(3, 41, CString("Viola")));
    const CMidiNote* pCopied = ClipboardFirstNote(clipboard.GetContent()->GetPart(0)->GetTrack(1));
    ASSERT_NE(pCopied, nullptr);
    EXPECT_EQ(pCopied->GetInstrument(), pCopy) << "the content refers to its own copies only";
    // The source may go; the content keeps playing its copies.
    pNote->Delete(nullptr);
    pViola->Delete(nullptr);
    EXPECT_EQ(pCopied->GetInstrument()->GetProgram(), 41);
}

TEST(MidiClipboardTest, PastedEventsPlayOnTheDestinationsInstrumentOfTheirChannelOrOneMadeLikeTheCopied)
{
    // The channel decides. If the destination has an instrument on the copied one's channel, the
    // events play on it, whatever its program. Otherwise one is made with the copied channel,
    // port, program, drum flag and name.
    struct TCase
    {
        const char* pszName;
        int nChannel; // of the copied instrument
        int nDestinationChannel; // of the destination's only instrument
        bool bNew; // a new instrument is made
    };
    const TCase cases[] = {
        { "one on the channel", 3, 3, false },
        { "none on the channel", 3, 0, true },
        { "a drum kit", 9, 0, true },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        TMidiBench source;
        CMidiInstrument* pCopied = source.midi->NewInstrument(c.nChannel);
        pCopied->SetProgram(41);
        pCopied->SetDrum(c.nChannel == 9);
        pCopied->SetName("Copied");
        CMidiNote* pNote = source.AddNote(0, 60, 120);
        pNote->SetInstrument(pCopied);
        pNote->SetSaved(true);
        // An instrument name event also refers to an instrument. It has to be led over to the
        // destination's instrument just like the note, otherwise the two would disagree about who
        // plays.
        auto* pName = new CMidiInstrumentNameText(source.midi->NextObjectId());
        pName->SetInstrument(pCopied);
        source.pTrack->MoveEventTo(pName, 0, false);
        pName->SetSaved(true);
        CMidiClipboard clipboard;
        ASSERT_TRUE(clipboard.CopyTrack(source.pTrack));

        TMidiBench destination;
        CMidiInstrumentList* pList = destination.midi->GetInstrumentList();
        // Made before the recording transaction is set, so it is not part of the undo step. After
        // Undo the list must be back to exactly this one instrument.
        CMidiInstrument* pExisting = destination.midi->NewInstrument(c.nDestinationChannel);
        CUndoStack stack(&destination.host);
        CEditTransaction recording(&destination.host, &stack, &destination.host.GetObjectIdCounter());
        destination.host.SetTransaction(&recording);
        recording.BeginGroup(1);
        ASSERT_TRUE(clipboard.Paste(destination.pPart, 1, 480, 1, CMidiClipboard::kPasteAdd, false, false));
        recording.EndGroup();

        CMidiNote* pPasted = ClipboardFirstNote(destination.pTrack);
        ASSERT_NE(pPasted, nullptr);
        CMidiInstrument* pPlaying = pPasted->GetInstrument();
        ASSERT_NE(pPlaying, nullptr);
        // Looking the instrument up by its id in the destination's list and comparing pointers
        // rules out a note that still points into the clipboard's copies or into the source.
        EXPECT_EQ(pList->FindById(pPlaying->GetObjectId()), pPlaying) << "an instrument of the destination";
        EXPECT_EQ(pList->GetCount(), c.bNew ? 2 : 1);
        if (c.bNew) {
            EXPECT_EQ(std::make_tuple(pPlaying->GetChannel(), pPlaying->GetPort(), pPlaying->GetProgram(),
                          pPlaying->IsDrum(), pPlaying->GetName()),
                std::make_tuple(c.nChannel, pCopied->GetPort(), 41, c.nChannel == 9, CString("Copied")));
        } else {
            EXPECT_EQ(pPlaying, pExisting);
        }
        const CMidiInstrumentNameText* pPastedName = nullptr;
        for (CMidiTrackEvent* pEvent : destination.Bar(1)->GetEvents()) {
            if (auto* p = dynamic_cast<const CMidiInstrumentNameText*>(pEvent))
                pPastedName = p;
        }
        ASSERT_NE(pPastedName, nullptr);
        EXPECT_EQ(pPastedName->GetInstrument(), pPlaying) << "the name names the instrument it plays on";

        // Copying anew drops the old content; what was pasted keeps its instruments.
        ASSERT_TRUE(clipboard.CopyTrack(source.pTrack));
        EXPECT_EQ(pPasted->GetInstrument(), pPlaying);
        ASSERT_TRUE(stack.Undo());
        EXPECT_EQ(ClipboardFirstNote(destination.pTrack), nullptr);
        EXPECT_EQ(pList->GetCount(), 1) << "undo takes a new instrument back";
        ASSERT_TRUE(stack.Redo());
        ASSERT_NE(ClipboardFirstNote(destination.pTrack), nullptr);
        // The note is looked up again after Redo instead of through pPasted. Its program is 41 if
        // the instrument was made for it, and 0 on the existing instrument, whose program was not
        // set here.
        EXPECT_EQ(ClipboardFirstNote(destination.pTrack)->GetInstrument()->GetProgram(), c.bNew ? 41 : 0);
        destination.host.SetTransaction(&destination.transaction);
    }
}

TEST(MidiClipboardTest, NotesPastedIntoAStaffPlayOnTheInstrumentTheStaffGivesTheirVoice)
{
    TMidiBench source;
    CMidiInstrument* pFlute = source.midi->NewInstrument(5);
    pFlute->SetProgram(73);
    CMidiNote* pNote = source.AddNote(0, 72, 120);
    pNote->SetInstrument(pFlute);
    pNote->SetSaved(true);
    CMidiClipboard clipboard;
    ASSERT_TRUE(clipboard.CopyTrack(source.pTrack));

    test::CScoreMidiFixture fixture(1, 4);
    fixture.Bind();
    ASSERT_TRUE(clipboard.Paste(fixture.midi.GetPart(0), 1, 480, 1, CMidiClipboard::kPasteAdd, false, false));
    CMidiNote* pPasted = ClipboardFirstNote(fixture.Track());
    ASSERT_NE(pPasted, nullptr);
    // In a score the staff decides by voice. The copied flute on channel 5 has no say, neither
    // through its channel nor through its program.
    EXPECT_EQ(pPasted->GetInstrument(), fixture.Staff()->GetMidiInstrument(0));
}

TEST(MidiClipboardTest, APasteIntoAMultiBarRestWritesIntoBarsOfTheirOwnAndTheOtherBarsKeepTheirRest)
{
    TMidiBench source;
    source.AddNote(0, 72, 120)->SetSaved(true);
    CMidiClipboard clipboard;
    ASSERT_TRUE(clipboard.CopyTrack(source.pTrack));

    // Bars: one, a rest of four, two more: seven bars of 480 ticks.
    test::CScoreMidiFixture f(1, 4);
    // The second of the four systems now stands for four bars, so indexes of systems and of bars
    // part ways: 1 + 4 + 1 + 1 = 7 bars, or 7 * 480 = 3360 ticks, in four systems.
    f.Manager().GetSystem(1)->SetMultiRest(nullptr, 4);
    f.Bind();
    f.midi.FlushRendering(true);
    CMidiPart* pPart = f.midi.GetPart(0);
    ASSERT_EQ(pPart->GetEndTime(), 3360);
    f.recording.BeginGroup(44152);
    // Tick 960 is the start of bar 2, the second of the four resting bars, so bars of the rest
    // remain on both sides of the paste.
    ASSERT_TRUE(clipboard.Paste(pPart, 1, 960, 1, CMidiClipboard::kPasteAdd, false, false));
    // Paste changes the MIDI and names the measures it touched; this call writes them back into
    // the score. Both run inside one group, so they form one undo step.
    RetranscribeMeasures(clipboard.GetTouchedMeasures(), &f.recording);
    f.recording.EndGroup();
    f.midi.FlushRendering(true);

    std::vector<int> rests;
    for (int i = 0; i < f.Manager().GetSystemCount(); ++i)
        rests.push_back(f.Manager().GetSystem(i)->GetMultiRestCount());
    // The rest of four breaks into bar 1, bar 2 with the note, and a rest of two for bars 3 and 4.
    // A plain bar counts as 0. The five zeros and the 2 still add up to seven bars in six systems.
    EXPECT_EQ(rests, (std::vector<int> { 0, 0, 0, 2, 0, 0 }));
    EXPECT_EQ(pPart->GetEndTime(), 3360) << "no bar lost or added";
    const auto played = test::CScoreMidiFixture::Played(f.Bar(2));
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(
        std::make_tuple(played[0].nKey, played[0].nTick, played[0].nDuration), std::make_tuple(72, 0, 120));
    EXPECT_FALSE(f.Measure(2)->IsEmpty()) << "the note is written into its bar of the score";
    EXPECT_TRUE(f.Measure(3)->IsEmpty());
}

// A second track of the bench's part with a bar in every system.
CMidiTrack* ClipboardAddTrack(TMidiBench& bench)
{
    // Appended last, the track gets index 2 on a bench that still has its two tracks. The measures
    // made below let GetMeasure find a bar of this track for any system.
    auto* pTrack = new CMidiTrack(bench.midi->NextObjectId(), bench.pPart, false);
    bench.pPart->AppendTrack(pTrack);
    for (CMidiSystem* pSystem = bench.pPart->GetFirstSystem(); pSystem; pSystem = pSystem->GetNext())
        pTrack->AppendMeasure(new CMidiMeasure(bench.midi->NextObjectId()), pSystem);
    return pTrack;
}

TEST(MidiClipboardTest, DeletingAPartsSelectionGivesTheChangedBarsBarByBarAndUndoRestoresThem)
{
    TMidiBench bench(4);
    CMidiTrack* pSecond = ClipboardAddTrack(bench);
    bench.AddNote(960, 60, 120)->SetSaved(true); // bar 2 of the first track deleted from
    auto* pLow = new CMidiNote(bench.midi->NextObjectId(), 48, 100, 0, 120);
    pSecond->MoveEventTo(pLow, 0, false); // bar 0 of the track after it
    pLow->SetSaved(true);
    CUndoStack stack(&bench.host);
    CEditTransaction recording(&bench.host, &stack, &bench.host.GetObjectIdCounter());
    bench.host.SetTransaction(&recording);
    CMidiClipboard clipboard;
    recording.BeginGroup(1);
    ASSERT_TRUE(clipboard.DeletePart(bench.pPart));
    recording.EndGroup();
    // The order goes by bar first and by track second. Bar 0 of the later track precedes bar 2 of
    // the earlier one, although a walk track by track would meet them the other way round.
    EXPECT_EQ(clipboard.GetTouchedMeasures(),
        (std::vector<CMidiMeasure*> { pSecond->GetMeasure(0), bench.Bar(2) }));
    EXPECT_TRUE(ClipboardNotes(bench).empty());

    ASSERT_TRUE(stack.Undo());
    EXPECT_EQ(ClipboardNotes(bench), (std::vector<std::tuple<int, long long, int>> { { 960, 120, 60 } }));
    EXPECT_FALSE(pSecond->GetMeasure(0)->GetEvents().empty());
    bench.host.SetTransaction(&bench.transaction);
}

// An adding paste changes the bars it writes into, and the caller writes back every bar its span
// covers on the receiving tracks, also one between two pasted notes.
TEST(MidiClipboardTest, AnAddingPasteReportsEveryBarItsSpanCoversOnTheReceivingTracks)
{
    TMidiBench source(4);
    source.AddNote(0, 72, 120)->SetSaved(true);
    source.AddNote(960, 74, 120)->SetSaved(true); // two bars later: the content spans 1080 ticks
    CMidiClipboard clipboard;
    ASSERT_TRUE(clipboard.CopyTrack(source.pTrack));
    // The span is 960 + 120 = 1080 ticks. From 240 it ends at 1320, inside bar 2. From 840 it ends
    // at 1920, the end of bar 3, and that end is exclusive: no fifth bar is reported.
    struct TCase
    {
        const char* pszName;
        int nTick;
        std::vector<int> bars;
    };
    const TCase cases[] = {
        { "from a bar line", 0, { 0, 1, 2 } },
        { "from inside a bar", 240, { 0, 1, 2 } },
        { "to the last bar's end", 840, { 1, 2, 3 } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        TMidiBench bench(4);
        CMidiTrack* pUntouched = ClipboardAddTrack(bench);
        // With everything sent to track 1, the added track receives nothing. Bars between the two
        // notes must be listed all the same, such as bar 1 when pasting at 0, where the notes lie
        // in bars 0 and 2.
        ASSERT_TRUE(clipboard.Paste(bench.pPart, 1, c.nTick, 1, CMidiClipboard::kPasteAdd, true, false));
        std::vector<CMidiMeasure*> expected;
        for (int nBar : c.bars)
            expected.push_back(bench.Bar(nBar));
        EXPECT_EQ(clipboard.GetTouchedMeasures(), expected);
        for (CMidiMeasure* pMeasure : clipboard.GetTouchedMeasures())
            EXPECT_NE(pMeasure->GetTrack(), pUntouched) << "a track that receives nothing";
    }
}

TEST(MidiClipboardTest, APartsCopyNeedsOnlyASelectedBarATracksCopyAnEvent)
{
    test::CScoreMidiFixture fixture(1, 4);
    CStemChunk* pStem = fixture.AddChord(fixture.Measure(1), 0, 4, { test::kScoreMidiC4 });
    TArticulations mordent;
    mordent.bytes[TArticulations::MORDENT] = 1;
    pStem->SetArticulations(mordent);
    fixture.Bind();
    fixture.midi.FlushRendering(true);
    // Only events with a generator are selected and the written note is left out. The two kinds of
    // copy then differ: a track's copy needs an event it can take, a part's copy just a bar with
    // something selected in it.
    for (CMidiTrackEvent* pEvent : fixture.Bar(1)->GetEvents()) {
        if (pEvent->GetGenerator())
            pEvent->SetSaved(true);
    }
    CMidiClipboard clipboard;
    EXPECT_FALSE(clipboard.CopyTrack(fixture.Track())) << "rendered notes alone copy no event";
    ASSERT_TRUE(clipboard.CopyPart(fixture.midi.GetPart(0))) << "but they select their bar";
    ASSERT_FALSE(clipboard.IsEmpty());
    const CMidiPart* pContent = clipboard.GetContent()->GetPart(0);
    ASSERT_EQ(pContent->GetSystemCount(), 1);
    for (int i = 0; i < pContent->GetTrackCount(); ++i) {
        for (const CMidiTrackEvent* pEvent : pContent->GetTrack(i)->GetMeasure(0)->GetEvents())
            EXPECT_EQ(dynamic_cast<const CMidiNote*>(pEvent), nullptr) << "an empty bar";
    }
    // The empty content pastes nothing and changes no note.
    TMidiBench destination;
    destination.AddNote(0, 60, 120);
    // Replacing is the strictest case, since it clears its span first. The copied bar holds no
    // note, and the destination's note at 0 survives, so an empty bar in the content does not
    // clear a bar's worth of music.
    EXPECT_TRUE(clipboard.Paste(destination.pPart, 1, 0, 1, CMidiClipboard::kPasteReplace, false, false));
    EXPECT_EQ(ClipboardNotes(destination), (std::vector<std::tuple<int, long long, int>> { { 0, 120, 60 } }));
}

TEST(MidiClipboardTest, TheContentsPartTracksAndBarsCarryTheIdsOfTheirSources)
{
    TMidiBench source(4);
    CMidiTrack* pSecond = ClipboardAddTrack(source);
    source.AddNote(480, 60, 120)->SetSaved(true);
    auto* pLater = new CMidiNote(source.midi->NextObjectId(), 72, 100, 0, 120);
    pSecond->MoveEventTo(pLater, 960, false);
    pLater->SetSaved(true);
    CMidiPart* pPart = source.pPart;

    CMidiClipboard clipboard;
    ASSERT_TRUE(clipboard.CopyPart(pPart));
    const CMidiPart* pContent = clipboard.GetContent()->GetPart(0);
    EXPECT_EQ(pContent->GetObjectId(), pPart->GetObjectId());
    ASSERT_EQ(pContent->GetTrackCount(), pPart->GetTrackCount());
    // The selected notes lie at 480 and 960 on different tracks. The content covers the bars from
    // the first selected one to the last, for each track of the part, which is why its bar n
    // answers to bar n + 1 of the source.
    ASSERT_EQ(pContent->GetSystemCount(), 2) << "bars 1 and 2";
    for (int nTrack = 0; nTrack < pPart->GetTrackCount(); ++nTrack) {
        SCOPED_TRACE(nTrack);
        EXPECT_EQ(pContent->GetTrack(nTrack)->GetObjectId(), pPart->GetTrack(nTrack)->GetObjectId());
        for (int nBar = 0; nBar < 2; ++nBar)
            EXPECT_EQ(pContent->GetTrack(nTrack)->GetMeasure(nBar)->GetObjectId(),
                pPart->GetTrack(nTrack)->GetMeasure(nBar + 1)->GetObjectId());
    }

    // A track's copy: the part's first track was not copied, so its bar has no source.
    ASSERT_TRUE(clipboard.CopyTrack(pSecond));
    // Fetched again because the second copy dropped the content that the old pointer belonged to.
    pContent = clipboard.GetContent()->GetPart(0);
    // A single copied track sits at index 1, behind a first track that only fills the place. The
    // note's bar 2 becomes the content's bar 0, and an id of 0 on the first track's bar marks it
    // as having no source.
    ASSERT_EQ(pContent->GetTrackCount(), 2);
    EXPECT_EQ(pContent->GetTrack(1)->GetObjectId(), pSecond->GetObjectId());
    EXPECT_EQ(pContent->GetTrack(1)->GetMeasure(0)->GetObjectId(), pSecond->GetMeasure(2)->GetObjectId());
    EXPECT_EQ(pContent->GetTrack(0)->GetMeasure(0)->GetObjectId(), 0);
}

} // namespace
} // namespace qm
