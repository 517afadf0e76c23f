// Ornaments and tempo ramps render to exact event lists in a small score (one staff, division 120,
// tempo 120), and the clean-up after rendering keeps one note per key and voice at a time and one
// group-made tempo per tick.
#include "midi/model/midimetaevents.h"
#include "midi/model/midinotegroup.h"
#include "midi/model/midisystem.h"
#include "midi/model/tests/scoremidifixture.h"
#include "score/symbols/glisschunk.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qm {
namespace {

using test::CScoreMidiFixture;
using test::kScoreMidiC4;
using test::kScoreMidiE4;
using test::kScoreMidiQuarter;
using test::TPlayedNote;

// The tempo events of the part's first track as (absolute tick, beats per minute).
std::vector<std::pair<long long, int>> FirstTrackTempos(const CScoreMidiFixture& fixture)
{
    // An event's time counts from its measure, so the start of the measure's system is added: a
    // tempo 48 ticks into the measure starting at 960 is listed at 1008. The list is not sorted,
    // so comparisons against it also check the order of the events in the track.
    std::vector<std::pair<long long, int>> tempos;
    for (CMidiMeasure* pMeasure = fixture.midi.GetPart(0)->GetFirstTrack()->GetFirstMeasure(); pMeasure;
         pMeasure = pMeasure->GetNext()) {
        for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            if (auto* pTempo = dynamic_cast<CMidiTempo*>(pEvent))
                tempos.emplace_back(
                    pMeasure->GetSystem()->GetStartTime() + pTempo->GetTime(), pTempo->GetBpm());
        }
    }
    return tempos;
}

// The first track holds the tempos it held before and, after them, the added ones.
void ExpectTemposAdded(const CScoreMidiFixture& fixture, std::vector<std::pair<long long, int>> before,
    const std::vector<std::pair<long long, int>>& added)
{
    // The parameter is a copy, so the caller's list stays unchanged. Appending is right only for
    // ramps whose events come later than the tempos already there; an added tempo earlier in the
    // track would fail the comparison.
    before.insert(before.end(), added.begin(), added.end());
    EXPECT_EQ(FirstTrackTempos(fixture), before);
}

TEST(MidiOrnamentTest, AnAccelerandoRampsTheTempoInTenStepsAndReturns)
{
    struct TCase
    {
        const char* pszName;
        long long start, end;
        int nFrom, nTo;
        std::vector<std::pair<long long, int>> added;
    };
    // Ten equal steps divide the span. The first nine move the tempo by ninths of the whole
    // change, the fraction dropped, and the tenth restores the old tempo. From 120 to 180 the
    // first step adds 60 / 9 = 6.67, cut to 6, giving 126 at tick 120. Falling to 60 it takes off
    // 6, giving 114 at 1008. Nine ticks cannot hold ten steps of a tick each, and equal tempos
    // leave nothing to ramp, so those rows add no events.
    const TCase cases[] = {
        { "100 to 150 percent over 1200 ticks", 0, 1200, 100, 150,
            { { 120, 126 }, { 240, 133 }, { 360, 140 }, { 480, 146 }, { 600, 153 }, { 720, 160 },
                { 840, 166 }, { 960, 173 }, { 1080, 180 }, { 1200, 120 } } },
        { "a ritardando from bar 2", 960, 1440, 100, 50,
            { { 1008, 114 }, { 1056, 107 }, { 1104, 100 }, { 1152, 94 }, { 1200, 87 }, { 1248, 80 },
                { 1296, 74 }, { 1344, 67 }, { 1392, 60 }, { 1440, 120 } } },
        { "a span under ten ticks", 0, 9, 100, 150, {} },
        { "equal tempos", 0, 1200, 80, 80, {} },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CScoreMidiFixture fixture;
        fixture.Bind();
        const std::vector<std::pair<long long, int>> before = FirstTrackTempos(fixture);
        CMidiAccelerando accelerando;
        // An earlier, longer ramp leaves its events; the new span must take them away.
        accelerando.SetSpan(fixture.midi.GetPart(0), 0, 1920, 100, 200);
        fixture.midi.FlushRendering(true);
        // Nine steps and the event that restores the tempo. They must be there first, or the rows
        // that add nothing would pass without anything having been removed.
        EXPECT_EQ(accelerando.GetAddedEvents().size(), 10u);
        accelerando.SetSpan(fixture.midi.GetPart(0), c.start, c.end, c.nFrom, c.nTo);
        fixture.midi.FlushRendering(true);
        ExpectTemposAdded(fixture, before, c.added);
    }
}

// The second ramp starts where the first one ends and restores its tempo: its base is that
// restored tempo, not the first ramp's fastest step before it.
TEST(MidiOrnamentTest, AnAccelerandoStartingWhereAnotherEndsRampsFromItsRestoredTempo)
{
    CScoreMidiFixture fixture;
    fixture.Bind();
    const std::vector<std::pair<long long, int>> before = FirstTrackTempos(fixture);
    CMidiAccelerando first, second;
    first.SetSpan(fixture.midi.GetPart(0), 0, 1200, 100, 150);
    fixture.midi.FlushRendering(true);
    // The first ramp is rendered by now, so its restoring tempo of 120 at tick 1200 is already in
    // the track. From that base the first new step is 126 at 1200 + 72 = 1272; from the 180 at
    // tick 1080 it would have been 190.
    second.SetSpan(fixture.midi.GetPart(0), 1200, 1920, 100, 150);
    fixture.midi.FlushRendering(true);
    ExpectTemposAdded(fixture, before,
        { { 120, 126 }, { 240, 133 }, { 360, 140 }, { 480, 146 }, { 600, 153 }, { 720, 160 }, { 840, 166 },
            { 960, 173 }, { 1080, 180 }, { 1200, 120 }, { 1272, 126 }, { 1344, 133 }, { 1416, 140 },
            { 1488, 146 }, { 1560, 153 }, { 1632, 160 }, { 1704, 166 }, { 1776, 173 }, { 1848, 180 },
            { 1920, 120 } });
}

// A tempo event of the ramp deleted from outside (an edit of the track) leaves the group's list;
// the group's own deletions, re-rendering and its end take the rest and nothing twice.
TEST(MidiOrnamentTest, AnAccelerandoTempoDeletedFromOutsideLeavesItsListAndTheRestGoWithIt)
{
    CScoreMidiFixture fixture;
    fixture.Bind();
    const std::vector<std::pair<long long, int>> before = FirstTrackTempos(fixture);
    {
        CMidiAccelerando accelerando;
        const CMidiEventAddingGroup& adding = accelerando;
        accelerando.SetSpan(fixture.midi.GetPart(0), 0, 1200, 100, 150);
        fixture.midi.FlushRendering(true);
        ASSERT_EQ(adding.GetAddedEvents().size(), 10u);
        // Once removed with true this event is deleted, so the count below compares the pointer's
        // value alone and must not read the event.
        CMidiTrackEvent* pThird = adding.GetAddedEvents()[2];
        pThird->GetMeasure()->RemoveEvent(pThird, true);
        EXPECT_EQ(adding.GetAddedEvents().size(), 9u);
        EXPECT_EQ(std::count(adding.GetAddedEvents().begin(), adding.GetAddedEvents().end(), pThird), 0);
        EXPECT_EQ(FirstTrackTempos(fixture).size(), before.size() + 9);
        // The next rendering places the missing step again.
        fixture.midi.GetPart(0)->GetFirstTrack()->GetFirstMeasure()->Invalidate(true);
        fixture.midi.FlushRendering(true);
        EXPECT_EQ(adding.GetAddedEvents().size(), 10u);
        EXPECT_EQ(FirstTrackTempos(fixture).size(), before.size() + 10);
    }
    // The end of the block destroyed the group, which took its ten events from the track, the
    // re-made one included.
    EXPECT_EQ(FirstTrackTempos(fixture), before);
}

// Value 8 splits the quarter of 120 ticks into eight pieces of 15, the main note first. The
// written note plays the first piece itself, so the group adds seven notes, not eight.
TEST(MidiOrnamentTest, ATrillAlternatesUpperAndMainNotesToTheEndOfTheNote)
{
    CScoreMidiFixture fixture;
    CStemChunk* pStem = fixture.AddChord(fixture.Measure(0), 0, 4, { kScoreMidiC4 });
    // Set to 80 because a head left alone plays at 85 in this fixture; the generated notes take
    // the velocity over from the written one.
    for (CNoteChunk* pHead : pStem->GetNotes())
        pHead->SetVelocityDirect(80);
    fixture.Bind();
    CMidiNote* pNote = pStem->GetNotes()[0]->GetMidiNote();
    ASSERT_NE(pNote, nullptr);
    CMidiTrill trill;
    trill.AddNote(pNote);
    trill.SetTrill(8, [](const CMidiNote& note) { return note.GetKey() + 2; });
    fixture.midi.FlushRendering(true);
    const std::vector<TPlayedNote> expected = { { 60, 0, 15, 80 }, { 62, 15, 15, 80 }, { 60, 30, 15, 80 },
        { 62, 45, 15, 80 }, { 60, 60, 15, 80 }, { 62, 75, 15, 80 }, { 60, 90, 15, 80 }, { 62, 105, 15, 80 } };
    EXPECT_EQ(CScoreMidiFixture::Played(fixture.Bar(0)), expected);
    EXPECT_EQ(pNote->GetDuration2(), 120) << "the written note stays a quarter";
    EXPECT_EQ(trill.GetAddedNotes().GetNotes().size(), 7u);

    // Rendering again re-uses the seven copies; a slower trill needs fewer and deletes the rest.
    fixture.Bar(0)->Invalidate(false);
    fixture.midi.FlushRendering(true);
    EXPECT_EQ(CScoreMidiFixture::Played(fixture.Bar(0)), expected);
    // Value 4 gives four pieces of 30 ticks. With no key function the upper note is still 62 here.
    // No Invalidate follows: changing the trill is enough to have it rendered.
    trill.SetTrill(4, nullptr);
    fixture.midi.FlushRendering(true);
    const std::vector<TPlayedNote> slower
        = { { 60, 0, 30, 80 }, { 60, 60, 30, 80 }, { 62, 30, 30, 80 }, { 62, 90, 30, 80 } };
    std::vector<TPlayedNote> played = CScoreMidiFixture::Played(fixture.Bar(0));
    // Sorted by key and then by tick to match the way the expected list is written, so this check
    // does not depend on the order Played returns.
    std::sort(played.begin(), played.end(), [](const TPlayedNote& a, const TPlayedNote& b) {
        return a.nKey != b.nKey ? a.nKey < b.nKey : a.nTick < b.nTick;
    });
    EXPECT_EQ(played, slower);
    EXPECT_EQ(trill.GetAddedNotes().GetNotes().size(), 3u);
}

// The number of pairs rounds up (value 3 on a quarter: 2 pairs); a note too short for one
// piece of at least a tick is left as it is.
TEST(MidiOrnamentTest, ATrillRoundsItsPairsUpAndLeavesAOneTickNoteAlone)
{
    // Value 3 would give one and a half pairs on 120 ticks; rounded up, two pairs make four pieces
    // of 30, the same as value 4.
    const struct
    {
        const char* what;
        int nSpeed;
        int nStart;
        std::vector<TPlayedNote> expected;
    } cases[] = {
        { "value 3 on a quarter", 3, 0,
            { { 60, 0, 30, 80 }, { 62, 30, 30, 80 }, { 60, 60, 30, 80 }, { 62, 90, 30, 80 } } },
        // The bar line cuts a quarter from the bar's last tick to one tick.
        { "one tick", 8, 4 * kScoreMidiQuarter - 1, { { 60, 479, 1, 80 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CScoreMidiFixture fixture;
        CStemChunk* pStem = fixture.AddChord(fixture.Measure(0), c.nStart, 4, { kScoreMidiC4 });
        pStem->GetNotes()[0]->SetVelocityDirect(80);
        fixture.Bind();
        CMidiNote* pNote = pStem->GetNotes()[0]->GetMidiNote();
        ASSERT_NE(pNote, nullptr);
        CMidiTrill trill;
        trill.AddNote(pNote);
        trill.SetTrill(c.nSpeed, [](const CMidiNote& note) { return note.GetKey() + 2; });
        fixture.midi.FlushRendering(true);
        EXPECT_EQ(CScoreMidiFixture::Played(fixture.Bar(0)), c.expected);
        // The written note is one of the pieces played in both rows, so one fewer is added; for
        // the one-tick note that is none.
        EXPECT_EQ(trill.GetAddedNotes().GetNotes().size(), c.expected.size() - 1);
    }
}

TEST(MidiOrnamentTest, AGeneratedNoteOverlappingAWrittenOneOfTheSameKeyGoes)
{
    // The group outlives the document, whose events tell it when they go.
    CMidiSlur maker;
    CScoreMidiFixture fixture;
    CStemChunk* pStem = fixture.AddChord(fixture.Measure(0), 0, 4, { kScoreMidiC4 });
    fixture.Bind();
    CMidiMeasure* pBar = fixture.Bar(0);
    CMidiNote* pWritten = pStem->GetNotes()[0]->GetMidiNote();
    auto* pGenerated = new CMidiNote(fixture.midi.NextObjectId(), 60, 80, 90, 20);
    // The slur does no other work here; naming it as generator is what marks the note as made by a
    // group and so as the one to give way.
    pGenerated->SetGenerator(&maker);
    // Overlaps are settled within one key and voice, so both must match the written note.
    pGenerated->SetStoredVoice(pWritten->GetVoice());
    pBar->AddEvent(pGenerated);
    pBar->RepairNoteOverlaps();
    EXPECT_EQ(CScoreMidiFixture::Played(pBar), std::vector<TPlayedNote>({ { 60, 0, 120, 85 } }));
}

// Two written quarters of one key (0-120, 120-240) and a third note of that key.
TEST(MidiOrnamentTest, OverlapsOfOneKeyMoveTheGeneratedNoteOrShortenTheOneBefore)
{
    CMidiSlur maker;
    // The rows in ticks: 60 to 160 moves to 120 to 160, where the second quarter already starts,
    // and disappears; 180 to 280 moves to 240 with 40 ticks left; 30 to 50 lies inside the first
    // quarter; a plain 60 to 90 cuts the first quarter to 60 and is itself kept whole.
    const struct
    {
        const char* pszWhat;
        int nTick, nDuration;
        bool bGenerated;
        std::vector<TPlayedNote> played;
    } kCases[] = {
        // Moved to the first quarter's end with what is left, then in the second quarter's way:
        // shortened to nothing, it goes.
        { "generated over both", 60, 100, true, { { 60, 0, 120, 85 }, { 60, 120, 120, 85 } } },
        // Past the second quarter it keeps the part after that quarter.
        { "generated past the end", 180, 100, true,
            { { 60, 0, 120, 85 }, { 60, 120, 120, 85 }, { 60, 240, 40, 80 } } },
        // A generated note inside the first quarter is deleted.
        { "generated inside", 30, 20, true, { { 60, 0, 120, 85 }, { 60, 120, 120, 85 } } },
        // A plain note cuts the written quarter before it short.
        { "plain", 60, 30, false, { { 60, 0, 60, 85 }, { 60, 60, 30, 80 }, { 60, 120, 120, 85 } } },
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pszWhat);
        CScoreMidiFixture fixture;
        fixture.AddChord(fixture.Measure(0), 0, 4, { kScoreMidiC4 });
        CStemChunk* pSecond = fixture.AddChord(fixture.Measure(0), kScoreMidiQuarter, 4, { kScoreMidiC4 });
        fixture.Bind();
        CMidiMeasure* pBar = fixture.Bar(0);
        auto* pThird = new CMidiNote(fixture.midi.NextObjectId(), 60, 80, c.nTick, c.nDuration);
        if (c.bGenerated)
            pThird->SetGenerator(&maker);
        pThird->SetStoredVoice(pSecond->GetNotes()[0]->GetMidiNote()->GetVoice());
        pBar->AddEvent(pThird);
        pBar->RepairNoteOverlaps();
        EXPECT_EQ(CScoreMidiFixture::Played(pBar), c.played);
    }
}

TEST(MidiOrnamentTest, OfSeveralGroupMadeTemposAtOneTickTheLastStays)
{
    CMidiSlur maker;
    CScoreMidiFixture fixture;
    fixture.Bind();
    // This measure holds no tempo of its own, so the lists checked below contain only what the
    // test puts in.
    CMidiMeasure* pBar = fixture.midi.GetPart(0)->GetFirstTrack()->GetMeasure(1);
    auto tempo = [&](int nBpm, bool bGenerated) {
        auto* pTempo = new CMidiTempo(fixture.midi.NextObjectId());
        pTempo->SetBpm(nBpm);
        pTempo->SetTimes(240, 240);
        if (bGenerated)
            pTempo->SetGenerator(&maker);
        pBar->AddEvent(pTempo);
        return pTempo;
    };
    auto bpms = [&]() {
        std::vector<int> values;
        for (CMidiTrackEvent* pEvent : pBar->GetEvents()) {
            if (auto* pTempo = dynamic_cast<CMidiTempo*>(pEvent))
                values.push_back(pTempo->GetBpm());
        }
        return values;
    };
    tempo(100, true);
    tempo(90, true);
    pBar->RemoveDuplicateTempos();
    EXPECT_EQ(bpms(), std::vector<int>({ 90 }));
    // Empties the bar, so that the 90 kept from the first half does not count in the second.
    pBar->DetachAll(true);
    tempo(100, true);
    tempo(90, false);
    // The written 90 comes last, yet the generated 100 stays as well: only tempos made by groups
    // are weighed against each other.
    pBar->RemoveDuplicateTempos();
    EXPECT_EQ(bpms(), std::vector<int>({ 100, 90 })) << "a written tempo never goes";
}

TEST(MidiOrnamentTest, StemOrnamentsCutTheLastNoteShortAndPlayTheirPattern)
{
    using A = TArticulations;
    struct TCase
    {
        const char* pszName;
        std::vector<std::pair<int, int>> bytes;
        int nCode; // 4 quarter, 5 eighth, ... 9 a 128th
        std::vector<TPlayedNote> played;
    };
    // On a quarter a mordent plays two notes of 15 ticks and holds the main note for the other 90;
    // a turn is five notes of 24. Two tremolo strokes give a hit every 30 ticks, each sounding for
    // 20. The sharp raises the turn's lower note from 59 to 60, so it repeats the main key but
    // stays a separate note. A 3-tick note cannot be cut into five pieces of a whole tick, so the
    // turn leaves it alone.
    const TCase cases[] = {
        { "mordent", { { A::MORDENT, 1 } }, 4,
            { { 60, 0, 15, 80 }, { 62, 15, 15, 80 }, { 60, 30, 90, 80 } } },
        { "mordent with a flat upper note", { { A::MORDENT, 1 }, { A::UPPER_ALTERATION, 32 } }, 4,
            { { 60, 0, 15, 80 }, { 61, 15, 15, 80 }, { 60, 30, 90, 80 } } },
        { "inverted mordent", { { A::INVERTED_MORDENT, 1 } }, 4,
            { { 60, 0, 15, 80 }, { 59, 15, 15, 80 }, { 60, 30, 90, 80 } } },
        { "turn", { { A::TURN, 1 } }, 4,
            { { 60, 0, 24, 80 }, { 59, 24, 24, 80 }, { 60, 48, 24, 80 }, { 62, 72, 24, 80 },
                { 60, 96, 24, 80 } } },
        { "turn with a sharp lower note", { { A::TURN, 1 }, { A::LOWER_ALTERATION, std::int8_t(128) } }, 4,
            { { 60, 0, 24, 80 }, { 60, 24, 24, 80 }, { 60, 48, 24, 80 }, { 62, 72, 24, 80 },
                { 60, 96, 24, 80 } } },
        { "tremolo of two strokes", { { A::TREMOLO, 2 } }, 4,
            { { 60, 0, 20, 80 }, { 60, 30, 20, 80 }, { 60, 60, 20, 80 }, { 60, 90, 20, 80 } } },
        { "tremolo of one stroke on an eighth adds nothing", { { A::TREMOLO, 1 } }, 5,
            { { 60, 0, 60, 80 } } },
        { "mordent on a 64th of 7 ticks plays it unchanged", { { A::MORDENT, 1 } }, 8, { { 60, 0, 7, 80 } } },
        { "turn on a 128th of 3 ticks plays it unchanged", { { A::TURN, 1 } }, 9, { { 60, 0, 3, 80 } } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CScoreMidiFixture fixture;
        CStemChunk* pStem = fixture.AddChord(fixture.Measure(0), 0, c.nCode, { kScoreMidiC4 });
        pStem->GetNotes()[0]->SetVelocityDirect(80);
        fixture.Bind();
        TArticulations a;
        // Each pair is an index into bytes and its value. The bytes are signed, so the 128 in the
        // table goes in as -128.
        for (const auto& [nByte, nValue] : c.bytes)
            a.bytes[std::size_t(nByte)] = std::int8_t(nValue);
        pStem->SetArticulations(a);
        fixture.midi.FlushRendering(true);
        EXPECT_EQ(CScoreMidiFixture::Played(fixture.Bar(0)), c.played);
        // Rendering again re-uses the generated notes; taking the mark away takes them away.
        fixture.Bar(0)->Invalidate(false);
        fixture.midi.FlushRendering(true);
        EXPECT_EQ(CScoreMidiFixture::Played(fixture.Bar(0)), c.played);
        // An empty set ends the ornament; neither this call nor the one that set the marks needs
        // an Invalidate before the flush.
        pStem->SetArticulations(TArticulations());
        fixture.midi.FlushRendering(true);
        // The written length halves with each code above 4, the fraction dropped: 120 for a
        // quarter, 60 for code 5, 120 >> 4 = 7 for code 8 and 3 for code 9.
        EXPECT_EQ(CScoreMidiFixture::Played(fixture.Bar(0)),
            std::vector<TPlayedNote>({ { 60, 0, 120 >> (c.nCode - 4), 80 } }));
    }
}

TEST(MidiOrnamentTest, ATwoNoteTremoloAlternatesWithTheSecondNoteLast)
{
    CScoreMidiFixture fixture;
    CStemChunk* pFirst = fixture.AddChord(fixture.Measure(0), 0, 3, { kScoreMidiC4 });
    CStemChunk* pSecond = fixture.AddChord(fixture.Measure(0), 2 * kScoreMidiQuarter, 3, { kScoreMidiE4 });
    for (CStemChunk* pStem : { pFirst, pSecond })
        pStem->GetNotes()[0]->SetVelocityDirect(80);
    fixture.Bind();
    CMidiNote* pSecondNote = pSecond->GetNotes()[0]->GetMidiNote();
    {
        CMidiAltTremolo tremolo;
        tremolo.SetStrokes(2);
        tremolo.AddNote(pFirst->GetNotes()[0]->GetMidiNote());
        tremolo.AddNote(pSecondNote);
        tremolo.InvalidateMeasures();
        fixture.midi.FlushRendering(true);
        std::vector<TPlayedNote> expected;
        // Two halves, 480 ticks in all, at one hit every 30 make sixteen. Even hits play the first
        // key, odd ones the second, so the last, k = 15 at tick 450, falls to the second note.
        for (int k = 0; k <= 15; ++k)
            expected.push_back({ k % 2 == 0 ? 60 : 64, 30 * k, 20, 80 });
        EXPECT_EQ(CScoreMidiFixture::Played(fixture.Bar(0)), expected);
        // GetTime is where the note sounds now; GetTime2 and GetDuration2 keep the written place,
        // to which it returns at 240 when the group ends.
        EXPECT_EQ(pSecondNote->GetTime(), 450) << "the second note itself plays last";
        EXPECT_EQ(pSecondNote->GetTime2(), 240);
        EXPECT_EQ(pSecondNote->GetDuration2(), 240);
        EXPECT_EQ(tremolo.GetAddedNotes().GetNotes().size(), 14u);
    }
    fixture.Bar(0)->Invalidate(false);
    fixture.midi.FlushRendering(true);
    EXPECT_EQ(CScoreMidiFixture::Played(fixture.Bar(0)),
        std::vector<TPlayedNote>({ { 60, 0, 240, 80 }, { 64, 240, 240, 80 } }))
        << "the group gone, both notes play as written";
}

TEST(MidiOrnamentTest, AGlissandoPlaysEverySemitoneBetweenItsNotes)
{
    struct TCase
    {
        const char* pszName;
        // A staff position, not a key: it counts scale steps, so 7 above C4 is the C an octave up,
        // twelve semitones.
        int nEndPosition;
        std::vector<TPlayedNote> played; // of the first quarter
    };
    // The first quarter is shared equally by the keys from the start note up to just below the end
    // note. An octave gives 60 to 71, twelve notes of 120 / 12 = 10 ticks; C4 to D4 gives two of
    // 60; equal notes leave the quarter whole.
    std::vector<TPlayedNote> octave = { { 60, 0, 10, 80 } };
    for (int k = 1; k <= 11; ++k)
        octave.push_back({ 60 + k, 10 * k, 10, 80 });
    const TCase cases[] = {
        { "C4 to C5", kScoreMidiC4 + 7, octave },
        { "C4 to D4", kScoreMidiC4 + 1, { { 60, 0, 60, 80 }, { 61, 60, 60, 80 } } },
        { "C4 to C4", kScoreMidiC4, { { 60, 0, 120, 80 } } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CScoreMidiFixture fixture;
        CStemChunk* pFirst = fixture.AddChord(fixture.Measure(0), 0, 4, { kScoreMidiC4 });
        CStemChunk* pSecond = fixture.AddChord(fixture.Measure(0), kScoreMidiQuarter, 4, { c.nEndPosition });
        for (CStemChunk* pStem : { pFirst, pSecond })
            pStem->GetNotes()[0]->SetVelocityDirect(80);
        fixture.Bind();
        CGlissChunkData* pGlissando = pFirst->GetNotes()[0]->InsertGlissando(nullptr);
        ASSERT_NE(pGlissando, nullptr);
        fixture.midi.FlushRendering(true);
        std::vector<TPlayedNote> played = CScoreMidiFixture::Played(fixture.Bar(0));
        ASSERT_FALSE(played.empty());
        // The end note sits last in the list. It is checked and taken off, so what remains is the
        // first quarter alone; the assertion above keeps back and pop_back from an empty list.
        EXPECT_EQ(played.back().nTick, 120) << "the end note stays";
        played.pop_back();
        EXPECT_EQ(played, c.played);
    }
}

} // namespace
} // namespace qm
