// Performance styles over a small score (one staff, division 120): swing plays beamed eighth pairs
// long-short, the randomizer moves notes and velocities within its ranges from its own generator.
#include "midi/model/midistyle.h"
#include "midi/model/tests/scoremidifixture.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/tupletchunkdata.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qm {
namespace {

using test::CScoreMidiFixture;
using test::kScoreMidiC4;
using test::kScoreMidiE4;
using test::kScoreMidiG4;
using test::kScoreMidiQuarter;
using test::TPlayedNote;

TEST(MidiPerformanceStyleTest, SwingPlaysABeamedEighthPairLongShort)
{
    enum TLayout {
        PAIR, // two notes at the start of bar 0
        TRIPLET, // three notes of a 3:2 tuplet at the start of bar 0
        ACROSS_BAR, // the last eighth of bar 0 and the first of bar 1
    };
    struct TCase
    {
        const char* pszName;
        TLayout layout;
        bool bBeamed;
        // The note value: 4 is a quarter, 5 an eighth, 6 a sixteenth.
        int nCode;
        bool bTied; // one pitch, the first note tied to the second
        // Bar 0, then bar 1: a note played past the bar line goes on in a tied note there.
        std::vector<TPlayedNote> played;
        // Counted from the start of the note's own bar, hence 0 for the pair across the bar line.
        int nSecondWrittenTick;
    };
    const int v = CNoteBaseChunk::DEFAULT_VELOCITY;
    // Swing splits the 120 ticks of a beamed eighth pair into 80 and 40; the unbeamed, sixteenth,
    // tied and triplet rows stay even. Across the bar line the first note still plays 80 ticks: 60
    // up to the line and 20 in bar 1, where the second follows at 20 for 40.
    const TCase cases[] = {
        { "beamed eighths", PAIR, true, 5, false, { { 60, 0, 80, v }, { 64, 80, 40, v } }, 60 },
        { "unbeamed eighths", PAIR, false, 5, false, { { 60, 0, 60, v }, { 64, 60, 60, v } }, 60 },
        { "beamed sixteenths", PAIR, true, 6, false, { { 60, 0, 30, v }, { 64, 30, 30, v } }, 30 },
        { "tied beamed eighths", PAIR, true, 5, true, { { 60, 0, 60, v }, { 60, 60, 60, v } }, 60 },
        { "beamed triplet eighths", TRIPLET, true, 5, false,
            { { 60, 0, 40, v }, { 64, 40, 40, v }, { 67, 80, 40, v } }, 40 },
        { "beamed eighths across the bar line", ACROSS_BAR, true, 5, false,
            { { 60, 420, 60, v }, { 60, 0, 20, v }, { 64, 20, 40, v } }, 0 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CScoreMidiFixture fixture;
        // Lengths here are in score units, with kScoreMidiQuarter to the quarter, while the
        // expected notes are in ticks of 120 to the quarter. The triplet is tested first because
        // its notes also have code 5 but last a third of a quarter.
        const int nLength = c.layout == TRIPLET ? kScoreMidiQuarter / 3
            : c.nCode == 5                      ? kScoreMidiQuarter / 2
                                                : kScoreMidiQuarter / 4;
        const bool bAcross = c.layout == ACROSS_BAR;
        if (bAcross) {
            // Rests up to the last eighth of bar 0.
            for (const auto& [nStart, nCode] :
                { std::pair(0, 3), { 2 * kScoreMidiQuarter, 4 }, { 3 * kScoreMidiQuarter, 5 } }) {
                // A half, a quarter and an eighth rest fill three and a half quarters, up to tick
                // 420. The division only yields rising positions for the events; their times are
                // set separately below.
                CVerticalEventChunk* pEvent = fixture.AddEvent(fixture.Measure(0), nStart / 16 + 100);
                ASSERT_NE(fixture.AddRest(pEvent, 0, nCode), nullptr);
                pEvent->SetStartTime(nStart);
            }
        }
        CStemChunk* pFirst = fixture.AddChord(
            fixture.Measure(0), bAcross ? 4 * kScoreMidiQuarter - nLength : 0, c.nCode, { kScoreMidiC4 });
        CStemChunk* pSecond = fixture.AddChord(fixture.Measure(bAcross ? 1 : 0), bAcross ? 0 : nLength,
            c.nCode, { c.bTied ? kScoreMidiC4 : kScoreMidiE4 });
        std::vector<CStemChunk*> stems = { pFirst, pSecond };
        if (c.layout == TRIPLET) {
            stems.push_back(fixture.AddChord(fixture.Measure(0), 2 * nLength, c.nCode, { kScoreMidiG4 }));
            CTupletChunkData* pTuplet = CTupletChunkData::Create(nullptr, fixture.Measure(0), 99,
                fixture.Measure(0), stems.back()->GetVerticalEvent()->GetPosition() + 1);
            ASSERT_NE(pTuplet, nullptr);
            // Makes sure the tuplet really took in the middle note; otherwise the row would test
            // plain eighths.
            ASSERT_EQ(pSecond->GetTuplets().size(), 1u);
        }
        // Ties and beams have to exist before Bind, since the MIDI notes are made from the
        // finished score.
        if (c.bTied)
            pFirst->GetNotes()[0]->InsertTieAuto(nullptr, pSecond->GetNotes()[0], false);
        if (c.bBeamed) {
            CBeamChunkData* pBeam = CBeamChunkData::Create(nullptr, fixture.Staff());
            ASSERT_NE(pBeam, nullptr);
            for (CStemChunk* pStem : stems)
                pBeam->AddStem(pStem);
        }
        fixture.Bind();
        // The style is added after the notes exist, and the flush then renders the bars so that
        // the played values can be read.
        fixture.Track()->AddStyle(new CStyleSwing());
        fixture.midi.FlushRendering(true);
        // Joins both bars in one list. Ticks start again at 0 in bar 1, so they need not rise
        // across the joint.
        auto played = [&fixture]() {
            std::vector<TPlayedNote> notes = CScoreMidiFixture::Played(fixture.Bar(0));
            for (const TPlayedNote& note : CScoreMidiFixture::Played(fixture.Bar(1)))
                notes.push_back(note);
            return notes;
        };
        EXPECT_EQ(played(), c.played);
        // Swing changes only what is played: GetTime2 still gives the written tick, while the
        // second note of a swung pair sounds later.
        const CMidiNote* pNote = pSecond->GetNotes()[0]->GetMidiNote();
        EXPECT_EQ(pNote->GetTime2(), c.nSecondWrittenTick) << "written times stay";
        // Either bar rendered again on its own plays the same.
        for (int nBar = 0; nBar < 2; ++nBar) {
            SCOPED_TRACE(nBar);
            // A bar rendered alone must not swing its notes a second time, and in the pair across
            // the line it depends on a partner in the other bar. Rendering bar 1 alone, for
            // example, has to keep the 20 ticks carried over from bar 0.
            fixture.Bar(nBar)->Invalidate(false);
            fixture.midi.FlushRendering(true);
            EXPECT_EQ(played(), c.played);
        }
    }
}

TEST(MidiPerformanceStyleTest, TheRandomizerStaysWithinItsRangesAndDrawsFromItsOwnGenerator)
{
    CScoreMidiFixture fixture;
    // Ten bars of four chords with two notes each give 80 notes to draw for.
    for (int nBar = 0; nBar < 10; ++nBar) {
        for (int nBeat = 0; nBeat < 4; ++nBeat)
            fixture.AddChord(
                fixture.Measure(nBar), nBeat * kScoreMidiQuarter, 4, { kScoreMidiC4, kScoreMidiE4 });
    }
    fixture.Bind();
    // The first value after seeding with 7 is noted, then the same seed is set again. If rendering
    // drew from rand, the next call would no longer return that value.
    std::srand(7);
    const int nShared = std::rand();
    std::srand(7);
    // The fixed seed makes every run draw the same numbers.
    auto* pRandom = new CMidiRandomStyle(5, 15, 12345u);
    fixture.Track()->AddStyle(pRandom);
    fixture.midi.FlushRendering(true);
    EXPECT_EQ(std::rand(), nShared) << "the C library's generator is left alone";
    int nMoved = 0;
    for (int nBar = 0; nBar < 10; ++nBar) {
        for (CMidiTrackEvent* pEvent : fixture.Bar(nBar)->GetEvents()) {
            auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
            if (!pNote)
                continue;
            EXPECT_LE(std::abs(pNote->GetTime() - pNote->GetTime2()), 5);
            // A velocity range of 15 allows a change of 19, which agrees with 15 percent of 127
            // (19.05) cut to a whole number.
            EXPECT_LE(std::abs(pNote->GetVelocity() - pNote->GetWrittenVelocity()), 19);
            EXPECT_EQ(pNote->GetTime2() % 120, 0) << "written times stay";
            nMoved += pNote->GetTime() != pNote->GetTime2();
        }
    }
    // Keeps the limits above from passing with a style that does nothing. Not every note moves:
    // the shift is the square of the draw times 5, truncated, so a draw between about -0.45 and
    // 0.45 gives 0.
    EXPECT_GT(nMoved, 20);

    // Drawing the lowest value every time moves every note 5 ticks earlier, but never before the
    // bar: the note on the downbeat plays 5 ticks late instead.
    pRandom->SetGenerator([]() { return 0; });
    // A rendered bar has to be invalidated before the new generator can show. Bar 1 has a bar in
    // front of it, so this also proves that the limit is the start of the note's own bar and not
    // that of the piece.
    fixture.Bar(1)->Invalidate(false);
    fixture.midi.FlushRendering(true);
    const int v = CNoteBaseChunk::DEFAULT_VELOCITY - 19;
    // The later beats move from 120, 240 and 360 to 115, 235 and 355. Lengths stay at 120, and the
    // velocity drops by the full 19.
    const std::vector<TPlayedNote> expected
        = { { 60, 5, 120, v }, { 64, 5, 120, v }, { 60, 115, 120, v }, { 64, 115, 120, v },
              { 60, 235, 120, v }, { 64, 235, 120, v }, { 60, 355, 120, v }, { 64, 355, 120, v } };
    EXPECT_EQ(CScoreMidiFixture::Played(fixture.Bar(1)), expected);

    // A note at tick 2 drawn 4 ticks earlier (u = -0.9, 0.81 * 5 truncated) plays at tick 2.
    CScoreMidiFixture early;
    // Two ticks converted to score units. The division rounds down, so one unit is added to keep
    // the way back to ticks from ending at tick 1.
    const int nTickTwo = 2 * kScoreMidiQuarter / 120 + 1;
    early.AddChord(early.Measure(0), nTickTwo, 4, { kScoreMidiC4 });
    early.Bind();
    auto* pEarly = new CMidiRandomStyle(5, 0, 1u);
    // The shift of 4 would put the note at 2 - 4 = -2, before the bar, and it is mirrored to 2,
    // just as -5 became 5 on the downbeat above. The velocity range of 0 leaves the velocity
    // alone.
    pEarly->SetGenerator([]() { return 1638; });
    early.Track()->AddStyle(pEarly);
    early.midi.FlushRendering(true);
    EXPECT_EQ(CScoreMidiFixture::Played(early.Bar(0)),
        std::vector<TPlayedNote>({ { 60, 2, 120, CNoteBaseChunk::DEFAULT_VELOCITY } }));
}

TEST(MidiPerformanceStyleTest, TheDocumentSwitchesAddOneInstanceOfEachStyleAndTakeItAway)
{
    CScoreMidiFixture fixture;
    CStemChunk* pFirst = fixture.AddChord(fixture.Measure(0), 0, 5, { kScoreMidiC4 });
    CStemChunk* pSecond = fixture.AddChord(fixture.Measure(0), kScoreMidiQuarter / 2, 5, { kScoreMidiE4 });
    CBeamChunkData* pBeam = CBeamChunkData::Create(nullptr, fixture.Staff());
    ASSERT_NE(pBeam, nullptr);
    pBeam->AddStem(pFirst);
    pBeam->AddStem(pSecond);
    fixture.Bind();
    // Counts in the track's list although the switches are set on the document, so it also shows
    // that a switch reaches the track.
    auto count = [&](int nKind) {
        const std::vector<CMidiStyle*>& styles = fixture.Track()->GetStyles().GetStyles();
        return std::count_if(
            styles.begin(), styles.end(), [nKind](const CMidiStyle* p) { return p->GetKind() == nKind; });
    };
    const int v = CNoteBaseChunk::DEFAULT_VELOCITY;
    fixture.midi.ApplyStyleSwitches(true, false, 5, 15);
    fixture.midi.ApplyStyleSwitches(true, false, 5, 15);
    EXPECT_EQ(count(CMidiNoteGroup::KIND_SWING), 1) << "applied twice, held once";
    // No flush is called in this test, so the played notes must be up to date after the switches
    // alone.
    EXPECT_EQ(CScoreMidiFixture::Played(fixture.Bar(0)),
        std::vector<TPlayedNote>({ { 60, 0, 80, v }, { 64, 80, 40, v } }));

    fixture.midi.ApplyStyleSwitches(true, true, 5, 15);
    ASSERT_EQ(count(CMidiNoteGroup::KIND_RANDOM), 1);
    auto* pRandom
        = dynamic_cast<CMidiRandomStyle*>(fixture.midi.GetStyles().FindStyle(CMidiNoteGroup::KIND_RANDOM));
    ASSERT_NE(pRandom, nullptr);
    // The pointer found above is used again after this call, so the ranges must be changed in
    // place; a new randomizer would leave it dangling.
    fixture.midi.ApplyStyleSwitches(true, true, 3, 9);
    EXPECT_EQ(pRandom->GetTimeRange(), 3) << "new ranges reach the same randomizer";
    EXPECT_EQ(pRandom->GetVelocityRange(), 9);

    // Switching off removes the styles and their effect: the pair plays 60 and 60 again, with the
    // velocities as written.
    fixture.midi.ApplyStyleSwitches(false, false, 3, 9);
    EXPECT_EQ(count(CMidiNoteGroup::KIND_SWING), 0);
    EXPECT_EQ(count(CMidiNoteGroup::KIND_RANDOM), 0);
    EXPECT_EQ(CScoreMidiFixture::Played(fixture.Bar(0)),
        std::vector<TPlayedNote>({ { 60, 0, 60, v }, { 64, 60, 60, v } }));
}

} // namespace
} // namespace qm
