// Articulations and fermatas of a small score (one staff, division 120, tempo 120) render to exact
// played values; the written values stay as notated.
#include "midi/model/midichannelevents.h"
#include "midi/model/midifilewriter.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midinotegroup.h"
#include "midi/model/midistyle.h"
#include "midi/model/midisystem.h"
#include "midi/model/tests/scoremidifixture.h"

#include "score/model/tests/scorefixtures.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/arpeggiochunk.h"
#include "score/symbols/dynamicsspanners.h"
#include "score/symbols/slurchunk.h"
#include "testdata.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sstream>

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::CScoreMidiFixture;
using test::kScoreMidiC4;
using test::kScoreMidiE4;
using test::kScoreMidiG4;
using test::kScoreMidiQuarter;
using test::TPlayedNote;

// Fills in the lengths and the increase the tests reckon with (50, 30 and 15 percent), then
// applies the given values over them, so a pair naming one of these bytes wins. Values with the
// 0x80 bit, such as 0x80 | 50, turn negative in the int8_t but keep their bits; that bit switches
// the effect off.
TArticulations ArticulationsOf(std::initializer_list<std::pair<int, int>> values)
{
    TArticulations a;
    a.bytes[TArticulations::STACCATO_LENGTH] = 50;
    a.bytes[TArticulations::TENUTO_LENGTH] = 30;
    a.bytes[TArticulations::ACCENT_INCREASE] = 15;
    for (const auto& [nByte, nValue] : values)
        a.bytes[std::size_t(nByte)] = std::int8_t(nValue);
    return a;
}

// One row of a table-driven test: the marks to set, where the chord stands, and the notes it
// should play as key, tick, duration and velocity. Code 4 is a quarter and code 7 a 32nd; nWritten
// is the notated length in ticks at nDivision.
struct TArticulationCase
{
    const char* pszName;
    std::vector<std::pair<int, int>> bytes;
    int nBar; // the last bar (9) has no bar after it
    int nStart; // score units
    int nCode;
    std::vector<TPlayedNote> played;
    int nDivision = 120; // at 8 a 32nd lasts one tick
    int nWritten = 120;
};

// Sets each mark on a chord that is already bound, so the result comes from re-rendering after an
// edit and not from the first build. It checks the played values, then that the written ones did
// not move, then that removing the marks restores the plain notes.
TEST(MidiArticulationTest, AccentsStaccatoAndTenutoChangeThePlayedValues)
{
    using A = TArticulations;
    // From velocity 80, 15 percent more is 92 and 30 percent more is 104. From 120 ticks, the
    // staccato leaves 60 and the tenuto gives 156. Half of a single tick would truncate to 0, so
    // the last case expects a minimum length of 1.
    const TArticulationCase cases[] = {
        { "accent of 15 percent", { { A::ACCENT, 1 } }, 0, 0, 4, { { 60, 0, 120, 92 }, { 64, 0, 120, 92 } } },
        { "accent switched off", { { A::ACCENT, 1 }, { A::ACCENT_INCREASE, 0x80 | 15 } }, 0, 0, 4,
            { { 60, 0, 120, 80 }, { 64, 0, 120, 80 } } },
        { "sforzato adds 30 percent even when switched off",
            { { A::SFORZATO, 1 }, { A::ACCENT_INCREASE, 0x80 } }, 0, 0, 4,
            { { 60, 0, 120, 104 }, { 64, 0, 120, 104 } } },
        { "staccato of 50 percent", { { A::STACCATO, 1 } }, 0, 0, 4,
            { { 60, 0, 60, 80 }, { 64, 0, 60, 80 } } },
        { "staccato switched off", { { A::STACCATO, 1 }, { A::STACCATO_LENGTH, 0x80 | 50 } }, 0, 0, 4,
            { { 60, 0, 120, 80 }, { 64, 0, 120, 80 } } },
        { "tenuto of 30 percent", { { A::TENUTO, 1 } }, 0, 0, 4, { { 60, 0, 156, 80 }, { 64, 0, 156, 80 } } },
        { "tenuto at the end of the last bar keeps its length", { { A::TENUTO, 1 } }, 9,
            3 * kScoreMidiQuarter, 4, { { 60, 360, 120, 80 }, { 64, 360, 120, 80 } } },
        { "accent and staccato together", { { A::ACCENT, 1 }, { A::STACCATO, 1 } }, 0, 0, 4,
            { { 60, 0, 60, 92 }, { 64, 0, 60, 92 } } },
        { "staccato on a note of one tick", { { A::STACCATO, 1 } }, 0, 0, 7,
            { { 60, 0, 1, 80 }, { 64, 0, 1, 80 } }, 8, 1 },
    };
    for (const TArticulationCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CScoreMidiFixture fixture;
        CStemChunk* pStem
            = fixture.AddChord(fixture.Measure(c.nBar), c.nStart, c.nCode, { kScoreMidiC4, kScoreMidiE4 });
        // A fixed velocity makes the expected percentages independent of whatever a new head
        // starts with.
        for (CNoteChunk* pHead : pStem->GetNotes())
            pHead->SetVelocityDirect(80);
        fixture.Bind();
        fixture.midi.SetDivision(c.nDivision);
        TArticulations a = ArticulationsOf({});
        // The same conversion as in ArticulationsOf, repeated because the case keeps its pairs in
        // a vector, which cannot be passed as an initializer_list.
        for (const auto& [nByte, nValue] : c.bytes)
            a.bytes[std::size_t(nByte)] = std::int8_t(nValue);
        pStem->SetArticulations(a);
        fixture.midi.FlushRendering(true);
        EXPECT_EQ(CScoreMidiFixture::Played(fixture.Bar(c.nBar)), c.played);
        // GetDuration2 and GetWrittenVelocity give the notated values. If rendering changed these,
        // each further rendering would apply the mark on top of the last result.
        for (CNoteChunk* pHead : pStem->GetNotes()) {
            const CMidiNote* pNote = pHead->GetMidiNote();
            ASSERT_NE(pNote, nullptr);
            EXPECT_EQ(pNote->GetDuration2(), c.nWritten) << "the written length stays";
            EXPECT_EQ(pNote->GetWrittenVelocity(), 80);
        }
        // Taking the marks away plays the notes as written again.
        pStem->SetArticulations(ArticulationsOf({}));
        fixture.midi.FlushRendering(true);
        for (const TPlayedNote& note : CScoreMidiFixture::Played(fixture.Bar(c.nBar))) {
            EXPECT_EQ(note.nDuration, c.nWritten);
            EXPECT_EQ(note.nVelocity, 80);
        }
    }
}

// A score read from a file plays the marks its stems were saved with, and building its MIDI data
// again gives each mark one group, not one more per build.
TEST(MidiArticulationTest, MarksOfAScoreReadFromAFilePlayOncePerBuild)
{
    using A = TArticulations;
    // Each pair here switches on a mark and none sets a length, so the number of pairs is also the
    // number of articulation groups expected below.
    const TArticulationCase cases[] = {
        { "staccato", { { A::STACCATO, 1 } }, 0, 0, 4, { { 60, 0, 60, 80 } } },
        { "accent", { { A::ACCENT, 1 } }, 0, 0, 4, { { 60, 0, 120, 92 } } },
        { "tenuto and accent", { { A::TENUTO, 1 }, { A::ACCENT, 1 } }, 0, 0, 4, { { 60, 0, 156, 92 } } },
    };
    for (const TArticulationCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CScoreMidiFixture fixture;
        CStemChunk* pStem = fixture.AddChord(fixture.Measure(c.nBar), c.nStart, c.nCode, { kScoreMidiC4 });
        pStem->GetNotes()[0]->SetVelocityDirect(80);
        TArticulations marks = ArticulationsOf({});
        for (const auto& [nByte, nValue] : c.bytes)
            marks.bytes[std::size_t(nByte)] = std::int8_t(nValue);
        // The marks are set before saving and this fixture is never bound, so the loaded score
        // must get its groups from the stem data in the file.
        pStem->SetArticulations(marks);
        CStandaloneScoreDocument document;
        std::unique_ptr<CScore> pLoaded
            = test::LoadScoreBytes(test::SaveScoreBytes(*fixture.pScore), document);
        ASSERT_NE(pLoaded, nullptr);
        CMeasure* pMeasure = pLoaded->GetPart(0)->GetSystemManager()->GetMainStaff(0)->GetMeasure(c.nBar);
        CStemChunk* pLoadedStem = nullptr;
        // The bar holds a single chord, so the one vertical event found gives the stem to check.
        for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk))
                pLoadedStem = dynamic_cast<CStemChunk*>(pEvent->GetVoice(0));
        }
        ASSERT_NE(pLoadedStem, nullptr);
        CMidi midi;
        midi.AttachScore(pLoaded.get());
        // Pass 0 checks the data that attaching the score produced; pass 1 builds again over it.
        // Groups left over from the first build would show as a doubled count or as a mark applied
        // twice, such as an accent above 92.
        for (int nBuild = 0; nBuild < 2; ++nBuild) {
            if (nBuild > 0) {
                ASSERT_TRUE(BuildMidiFromScore(*pLoaded, midi));
            }
            midi.RenderAll();
            midi.FlushRendering(true);
            EXPECT_EQ(CScoreMidiFixture::Played(pMeasure->GetMidiMeasure()), c.played) << "build " << nBuild;
            EXPECT_EQ(pLoadedStem->GetArticulationGroups().size(), c.bytes.size()) << "build " << nBuild;
        }
        // Detaches the score while both it and the MIDI data still exist.
        midi.AttachScore(nullptr);
    }
}

// The quarter fills ticks 360 to 480 of bar 0, and 30 percent of 120 adds 36 ticks beyond the bar
// line. The note keeps its 120 ticks, and the 36 go to a tied note at the start of bar 1.
TEST(MidiArticulationTest, ATenutoPastTheBarLineTiesIntoTheNextBar)
{
    CScoreMidiFixture fixture;
    CStemChunk* pStem = fixture.AddChord(fixture.Measure(0), 3 * kScoreMidiQuarter, 4, { kScoreMidiC4 });
    fixture.Bind();
    pStem->SetArticulations(ArticulationsOf({ { TArticulations::TENUTO, 1 } }));
    fixture.midi.FlushRendering(true);
    CMidiNote* pNote = pStem->GetNotes()[0]->GetMidiNote();
    ASSERT_NE(pNote, nullptr);
    EXPECT_EQ(pNote->GetDuration(), 120);
    CMidiNote* pContinuation = pNote->GetTieNext();
    ASSERT_NE(pContinuation, nullptr);
    EXPECT_EQ(pContinuation->GetMeasure(), fixture.Bar(1));
    EXPECT_EQ(pContinuation->GetTime(), 0);
    EXPECT_EQ(pContinuation->GetDuration(), 36);
    // A generator marks the continuation as a product of rendering, unlike the note made from the
    // score's head.
    EXPECT_NE(pContinuation->GetGenerator(), nullptr);
    // Rendering again re-uses nothing stale: still one continuation.
    fixture.Bar(0)->Invalidate(false);
    // Bar 0 is rendered anew while bar 1 still holds the continuation made before; a second one
    // left beside it would raise the count to 2.
    fixture.midi.FlushRendering(true);
    EXPECT_EQ(CScoreMidiFixture::Played(fixture.Bar(1)).size(), 1u);
}

// The tempo events of the part's first track: (absolute tick, beats per minute).
std::vector<std::pair<long long, int>> TempoEvents(const CScoreMidiFixture& fixture)
{
    // Adds the start of the event's system to its time in the bar, so the ticks count from the
    // start of the score. The order is that of the bars and of the events in each, without
    // sorting; tests in which that order may vary sort the list themselves.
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

// The chord starts bar 1 at tick 480. A fermata length of 50 means half the tempo, 120 to 60,
// until the quarter ends at 600. The half note on the other staff ends at 720, so overlapping
// fermatas can be checked too.
TEST(MidiArticulationTest, AFermataSlowsTheTempoForItsNoteAndRestoresIt)
{
    CScoreMidiFixture fixture(2);
    CStemChunk* pStem = fixture.AddChord(fixture.Measure(1), 0, 4, { kScoreMidiC4 });
    CStemChunk* pOther = fixture.AddChord(fixture.Measure(1, 1), 0, 3, { kScoreMidiE4 });
    fixture.Bind();
    // The events present before the fermata are the baseline. The expected lists are this one plus
    // the fermata's events, which lie later in the score.
    const std::vector<std::pair<long long, int>> none = TempoEvents(fixture);
    pStem->SetParam(CDurationChunk::PARAM_FERMATA_LENGTH, 50);
    pStem->ChangeFermata(nullptr, 1);
    fixture.midi.FlushRendering(true);
    std::vector<std::pair<long long, int>> expected = none;
    expected.push_back({ 480, 60 });
    expected.push_back({ 600, 120 });
    EXPECT_EQ(TempoEvents(fixture), expected);
    EXPECT_EQ(pStem->GetNotes()[0]->GetMidiNote()->GetDuration(), 120) << "the note keeps its length";

    // A fermata at the same tick on the other staff shares the slowing event; the longer one
    // restores after it.
    pOther->SetParam(CDurationChunk::PARAM_FERMATA_LENGTH, 50);
    pOther->ChangeFermata(nullptr, 1);
    fixture.midi.FlushRendering(true);
    // Together the two give 60 at 480, 60 again at 600 and 120 at 720. Were the tempo restored to
    // 120 at 600, the half note on the other staff would lose the second half of its fermata.
    std::vector<std::pair<long long, int>> both = TempoEvents(fixture);
    EXPECT_EQ(std::count(both.begin(), both.end(), std::make_pair(480LL, 60)), 1) << "one slowing event";
    EXPECT_EQ(std::count(both.begin(), both.end(), std::make_pair(720LL, 120)), 1);
    EXPECT_EQ(std::count(both.begin(), both.end(), std::make_pair(600LL, 60)), 1)
        << "the short fermata ends inside the long one and restores its slow tempo";

    // Whichever of two fermatas at one tick renders last, their shared event holds the slower tempo.
    for (bool bOtherFirst : { false, true }) {
        SCOPED_TRACE(bOtherFirst);
        // Both fermatas are cleared and rendered away first, so each order starts without events
        // from the earlier checks.
        pStem->ChangeFermata(nullptr, 0);
        pOther->ChangeFermata(nullptr, 0);
        fixture.midi.FlushRendering(true);
        pStem->SetParam(CDurationChunk::PARAM_FERMATA_LENGTH, 50);
        // 80 percent gives 96 and 50 percent gives 60, so the shared event must show 60 in both
        // orders.
        pOther->SetParam(CDurationChunk::PARAM_FERMATA_LENGTH, 80);
        for (CStemChunk* p : bOtherFirst ? std::vector<CStemChunk*> { pOther, pStem }
                                         : std::vector<CStemChunk*> { pStem, pOther }) {
            p->ChangeFermata(nullptr, 1);
            // Rendering between the two changes lets the first fermata create its event before the
            // second one comes to share it.
            fixture.midi.FlushRendering(true);
        }
        // Renders once more the bar of the fermata that was added last, which must neither
        // duplicate the shared event nor replace its tempo.
        fixture.Bar(1, bOtherFirst ? 0 : 1)->Invalidate(true);
        fixture.midi.FlushRendering(true);
        both = TempoEvents(fixture);
        EXPECT_EQ(std::count(both.begin(), both.end(), std::make_pair(480LL, 60)), 1);
        // Counts the events at tick 480 whatever their tempo, so an extra one at 96 is caught as
        // well as a second 60.
        EXPECT_EQ(std::count_if(both.begin(), both.end(), [](const auto& t) { return t.first == 480; }), 1);
    }

    // Switching the flags off takes the events away at the next rendering.
    pStem->ChangeFermata(nullptr, 0);
    pOther->ChangeFermata(nullptr, 0);
    fixture.midi.FlushRendering(true);
    EXPECT_EQ(TempoEvents(fixture), none);
}

// Changes the length of a fermata that has already been rendered, in steps that build on each
// other: 25 gives 30 beats per minute, the 0x80 bit removes the events, and 75 then brings them
// back with 90.
TEST(MidiArticulationTest, ChangingAFermataLengthRetimesItsTempoAtOnce)
{
    CScoreMidiFixture fixture(2);
    CStemChunk* pStem = fixture.AddChord(fixture.Measure(1), 0, 4, { kScoreMidiC4 });
    fixture.Bind();
    const std::vector<std::pair<long long, int>> none = TempoEvents(fixture);
    pStem->SetParam(CDurationChunk::PARAM_FERMATA_LENGTH, 50);
    pStem->ChangeFermata(nullptr, 1);
    fixture.midi.FlushRendering(true);
    struct Case
    {
        int nLength;
        // The events expected beyond the baseline; an empty list means the fermata has no effect.
        std::vector<std::pair<long long, int>> added;
    };
    // No rendering is flushed between the change and the check: the change itself renders.
    for (const Case& c : { Case { 25, { { 480, 30 }, { 600, 120 } } }, Case { 50 | 0x80, {} },
             Case { 75, { { 480, 90 }, { 600, 120 } } } }) {
        SCOPED_TRACE(c.nLength);
        // The earlier SetParam was followed by a flush. This call is not, so it must bring the
        // tempo events up to date by itself.
        pStem->RecordParamChange(nullptr, CDurationChunk::PARAM_FERMATA_LENGTH, c.nLength);
        std::vector<std::pair<long long, int>> expected = none;
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        EXPECT_EQ(TempoEvents(fixture), expected);
    }
}

// The score has two bars and ends at tick 960. The note starts at 480 + 360 = 840; as a quarter it
// ends at 960, as a half at 1080. In both cases the tempo must come back at 960, since a restoring
// event at 1080 would need a third bar.
TEST(MidiArticulationTest, AFermataOnTheLastNoteRestoresTheTempoInTheLastBarWithoutAddingOne)
{
    // A quarter on the last beat ends with the music; a half note there runs past it (its voice
    // holds more than the meter).
    for (int nCode : { 4, 3 }) {
        SCOPED_TRACE(nCode);
        CScoreMidiFixture fixture(1, 2);
        CStemChunk* pStem
            = fixture.AddChord(fixture.Measure(1), 3 * kScoreMidiQuarter, nCode, { kScoreMidiC4 });
        fixture.Bind();
        const std::vector<std::pair<long long, int>> none = TempoEvents(fixture);
        pStem->SetParam(CDurationChunk::PARAM_FERMATA_LENGTH, 50);
        pStem->ChangeFermata(nullptr, 1);
        fixture.midi.FlushRendering(true);
        std::vector<std::pair<long long, int>> expected = none;
        expected.push_back({ 840, 60 });
        expected.push_back({ 960, 120 });
        EXPECT_EQ(TempoEvents(fixture), expected);
        EXPECT_EQ(fixture.midi.GetPart(0)->GetEndTime(), 960) << "no bar is added after the music";
        // A null third measure shows that no bar was created to hold the restoring event.
        EXPECT_EQ(fixture.Track()->GetMeasure(2), nullptr);
    }
}

// At tick 960 one fermata wants to restore 120 and the next wants 60. The slow tempo must win, and
// the return to 120 waits until the later quarter ends at 1080, whichever fermata was set first.
TEST(MidiArticulationTest, AFermataEndingWhereAnotherStartsSharesItsSlowEventInEitherOrder)
{
    // The last beat of bar 1 ends at tick 960, where the first beat of bar 2 starts.
    for (bool bLaterFirst : { false, true }) {
        SCOPED_TRACE(bLaterFirst);
        CScoreMidiFixture fixture;
        CStemChunk* pEarlier
            = fixture.AddChord(fixture.Measure(1), 3 * kScoreMidiQuarter, 4, { kScoreMidiC4 });
        CStemChunk* pLater = fixture.AddChord(fixture.Measure(2), 0, 4, { kScoreMidiE4 });
        fixture.Bind();
        const std::vector<std::pair<long long, int>> none = TempoEvents(fixture);
        for (CStemChunk* p : bLaterFirst ? std::vector<CStemChunk*> { pLater, pEarlier }
                                         : std::vector<CStemChunk*> { pEarlier, pLater }) {
            p->SetParam(CDurationChunk::PARAM_FERMATA_LENGTH, 50);
            p->ChangeFermata(nullptr, 1);
            fixture.midi.FlushRendering(true);
        }
        std::vector<std::pair<long long, int>> expected = none;
        expected.push_back({ 840, 60 });
        expected.push_back({ 960, 60 });
        expected.push_back({ 1080, 120 });
        std::vector<std::pair<long long, int>> tempos = TempoEvents(fixture);
        // The events are made in a different order in each pass, so both lists are sorted and just
        // their contents compared.
        std::sort(tempos.begin(), tempos.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(tempos, expected);

        // Without the later fermata the earlier one restores the tempo at its end.
        pLater->ChangeFermata(nullptr, 0);
        // Tick 960 now has no fermata starting on it, so the event there must change from 60 to
        // 120 and the one at 1080 must go.
        fixture.midi.FlushRendering(true);
        expected = none;
        expected.push_back({ 840, 60 });
        expected.push_back({ 960, 120 });
        tempos = TempoEvents(fixture);
        std::sort(tempos.begin(), tempos.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(tempos, expected);
    }
}

// Three quarters at 0, 120 and 240 under one slur. At 30 percent the first two last 156 ticks and
// the last keeps its 120. At 127 percent the first gets 120 + 152 = 272, while the second would
// end at 392 and is cut to 240, to end at 360 with the last note.
TEST(MidiArticulationTest, ASlurLengthensItsNotesUpToTheEndOfItsLastNote)
{
    struct TCase
    {
        const char* pszName;
        int nPercent;
        bool bOn;
        std::vector<TPlayedNote> played;
    };
    const TCase cases[] = {
        { "30 percent", 30, true, { { 60, 0, 156, 80 }, { 64, 120, 156, 80 }, { 67, 240, 120, 80 } } },
        { "switched off", 30, false, { { 60, 0, 120, 80 }, { 64, 120, 120, 80 }, { 67, 240, 120, 80 } } },
        { "more than the last note reaches", 127, true,
            { { 60, 0, 272, 80 }, { 64, 120, 240, 80 }, { 67, 240, 120, 80 } } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CScoreMidiFixture fixture;
        int nStart = 0;
        for (int nPosition : { kScoreMidiC4, kScoreMidiE4, kScoreMidiG4 }) {
            for (CNoteChunk* pHead :
                fixture.AddChord(fixture.Measure(0), nStart, 4, { nPosition })->GetNotes())
                pHead->SetVelocityDirect(80);
            nStart += kScoreMidiQuarter;
        }
        fixture.Bind();
        CSlurChunkData* pSlur = nullptr;
        {
            // The inner scope closes the edit group before the slur is used further.
            CEditGroup group(&fixture.recording, 1);
            pSlur = CSlurChunkData::Create(
                &fixture.recording, fixture.Measure(0), 0, fixture.Measure(0), 20000);
        }
        ASSERT_NE(pSlur, nullptr);
        pSlur->RebuildSegments();
        // The percentage and its switch are separate arguments, so the second case passes the same
        // 30 with the effect turned off.
        pSlur->SetExtendDuration(c.nPercent, c.bOn);
        fixture.midi.FlushRendering(true);
        EXPECT_EQ(CScoreMidiFixture::Played(fixture.Bar(0)), c.played);
        for (const TPlayedNote& note : CScoreMidiFixture::Played(fixture.Bar(0)))
            EXPECT_LE(note.nTick + note.nDuration, 360) << "never past the slur's last note";
    }
}

// Two opposite hairpins cover the same four notes, so the played slope tells which one holds. The
// test first records the slope of each, then changes the order in which they are attached to the
// bar.
TEST(MidiArticulationTest, OfTwoHairpinsOverTheSameNotesTheOneMadeLaterHoldsInAnyOrderOfAttaching)
{
    CScoreMidiFixture fixture(1, 2);
    for (int nBeat = 0; nBeat < 4; ++nBeat)
        fixture.AddChord(fixture.Measure(0), nBeat * kScoreMidiQuarter, 4, { kScoreMidiC4 });
    fixture.pScore->RecalcMeasureTimes();
    fixture.Bind();
    // Creates and renders a hairpin and returns null if creation fails. The check is left to the
    // callers because a fatal gtest assertion cannot stand in a function that returns a value.
    auto make = [&](int nKind) {
        CEditGroup group(&fixture.recording, 1);
        CHairpinChunkData* pHairpin = CHairpinChunkData::Create(&fixture.recording, fixture.Measure(0), 90,
            fixture.Measure(0), 3 * kScoreMidiQuarter / 16 + 110, nKind);
        if (pHairpin)
            pHairpin->RebuildSegments();
        fixture.midi.FlushRendering(true);
        return pHairpin;
    };
    auto velocities = [&] {
        std::vector<int> played;
        for (const TPlayedNote& note : CScoreMidiFixture::Played(fixture.Bar(0)))
            played.push_back(note.nVelocity);
        return played;
    };
    CHairpinChunkData* pEarlier = make(CDynamicCommonChunkData::KIND_CRESCENDO);
    ASSERT_NE(pEarlier, nullptr);
    // Kept to prove that the second hairpin changed the velocities; without a difference the last
    // comparison would show nothing.
    const std::vector<int> rising = velocities();
    ASSERT_NE(make(CDynamicCommonChunkData::KIND_DECRESCENDO), nullptr);
    const std::vector<int> falling = velocities();
    ASSERT_EQ(falling.size(), 4u);
    EXPECT_GT(falling.front(), falling.back());
    EXPECT_NE(falling, rising);
    // Deleted and restored, the earlier hairpin joins the bar after the later one.
    {
        CEditGroup group(&fixture.recording, 1);
        // The deletion is recorded in its own group, which closes with this scope, so that the
        // Undo below takes back just this step.
        ASSERT_TRUE(pEarlier->Delete(&fixture.recording, 0));
    }
    fixture.midi.FlushRendering(true);
    ASSERT_TRUE(fixture.stack.Undo());
    fixture.midi.FlushRendering(true);
    // If the hairpin attached last decided, the restored crescendo would now win and the
    // velocities would rise again.
    EXPECT_EQ(velocities(), falling);
}

// Drives a CMidiCrescendo directly, without a hairpin in the score. The ramp is linear in time:
// from 40 to 100 over ticks 0 to 360, the quarters get 40, 60, 80 and 100. Results above 127 are
// cut to 127, and equal ends leave the written 80 alone.
TEST(MidiArticulationTest, ACrescendoRampsTheVelocitiesFromItsFirstToItsLastNote)
{
    struct TCase
    {
        const char* pszName;
        std::vector<int> starts; // quarters
        int nBegin, nEnd;
        std::vector<int> velocities;
    };
    // With all notes at one tick the ramp has no length to divide by, so that case expects the
    // begin velocity for each note.
    const TCase cases[] = {
        { "four quarters", { 0, 1, 2, 3 }, 40, 100, { 40, 60, 80, 100 } },
        { "a diminuendo", { 0, 1, 2, 3 }, 100, 40, { 100, 80, 60, 40 } },
        { "beyond the MIDI range", { 0, 3 }, 100, 200, { 100, 127 } },
        { "equal velocities change nothing", { 0, 1 }, 90, 90, { 80, 80 } },
        { "notes all at one tick take the begin velocity", { 0, 0, 0 }, 40, 100, { 40, 40, 40 } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CScoreMidiFixture fixture;
        std::vector<CStemChunk*> stems;
        // Notes at one tick share an event, each in a voice of its own with a pitch of its own.
        const bool bOneTick = c.starts.front() == c.starts.back();
        // One pitch per voice, indexed by voice number, so a case at one tick can have at most
        // three notes.
        const int pitches[] = { kScoreMidiC4, kScoreMidiE4, kScoreMidiG4 };
        CVerticalEventChunk* pShared = bOneTick ? fixture.AddEvent(fixture.Measure(0), 100) : nullptr;
        for (int nQuarter : c.starts) {
            // Taken before the push, so it is the index the new stem is about to get.
            const int nVoice = int(stems.size());
            stems.push_back(bOneTick ? fixture.AddStem(pShared, nVoice, 4, { pitches[nVoice] })
                                     : fixture.AddChord(fixture.Measure(0), nQuarter * kScoreMidiQuarter, 4,
                                         { kScoreMidiC4 }));
            ASSERT_NE(stems.back(), nullptr);
            stems.back()->GetNotes()[0]->SetVelocityDirect(80);
        }
        fixture.Bind();
        // Declared inside the loop body after the fixture: it lives through both renderings below
        // and is destroyed before the notes it refers to.
        CMidiCrescendo crescendo;
        crescendo.SetVelocities(c.nBegin, c.nEnd);
        for (CStemChunk* pStem : stems)
            crescendo.AddNote(pStem->GetNotes()[0]->GetMidiNote());
        // Adding notes alone is not relied on for a new rendering; the bars are marked here so
        // that the flush applies the ramp.
        crescendo.InvalidateMeasures();
        fixture.midi.FlushRendering(true);
        std::vector<int> velocities;
        for (const TPlayedNote& note : CScoreMidiFixture::Played(fixture.Bar(0)))
            velocities.push_back(note.nVelocity);
        EXPECT_EQ(velocities, c.velocities);
        // The written velocities stay, so rendering again gives the same ramp.
        for (CStemChunk* pStem : stems)
            EXPECT_EQ(pStem->GetNotes()[0]->GetMidiNote()->GetWrittenVelocity(), 80);
        // A ramp computed from played velocities in place of the written 80 could drift on this
        // second pass.
        fixture.Bar(0)->Invalidate(false);
        fixture.midi.FlushRendering(true);
        std::vector<int> again;
        for (const TPlayedNote& note : CScoreMidiFixture::Played(fixture.Bar(0)))
            again.push_back(note.nVelocity);
        EXPECT_EQ(again, c.velocities);
    }
}

// The expected velocities are read from the hairpin itself, so the test holds for whatever
// defaults it was created with. The four notes are evenly spaced, so the second lies a third of
// the way along the ramp.
TEST(MidiArticulationTest, AHairpinPlaysTheBeginAndEndVelocitiesOfItsData)
{
    CScoreMidiFixture fixture;
    std::vector<CStemChunk*> stems;
    for (int nQuarter = 0; nQuarter < 4; ++nQuarter)
        stems.push_back(
            fixture.AddChord(fixture.Measure(0), nQuarter * kScoreMidiQuarter, 4, { kScoreMidiC4 }));
    fixture.Bind();
    CHairpinChunkData* pHairpin = nullptr;
    {
        CEditGroup group(&fixture.recording, 1);
        pHairpin = CHairpinChunkData::Create(&fixture.recording, fixture.Measure(0), 0, fixture.Measure(0),
            20000, CDynamicCommonChunkData::KIND_CRESCENDO);
    }
    ASSERT_NE(pHairpin, nullptr);
    pHairpin->RebuildSegments();
    fixture.midi.FlushRendering(true);
    const int nBegin = pHairpin->GetBeginVelocity();
    const int nEnd = pHairpin->GetEndVelocity();
    // A flat or falling pair would make the checks of a crescendo below meaningless.
    ASSERT_LT(nBegin, nEnd);
    const std::vector<TPlayedNote> played = CScoreMidiFixture::Played(fixture.Bar(0));
    ASSERT_EQ(played.size(), 4u);
    EXPECT_EQ(played.front().nVelocity, nBegin);
    EXPECT_EQ(played.back().nVelocity, nEnd);
    EXPECT_EQ(played[1].nVelocity, nBegin + (nEnd - nBegin) / 3);
}

// The hairpin spans bars 0 and 1, so an edit in one bar changes velocities in the other. An
// incremental rendering that refreshed just the edited bar would leave bar 1 on the old ramp.
TEST(MidiArticulationTest, AHairpinOverTwoBarsFollowsAChangeInEither)
{
    CScoreMidiFixture fixture;
    std::vector<CStemChunk*> stems;
    for (int nBar = 0; nBar < 2; ++nBar) {
        for (int nQuarter = 0; nQuarter < 4; ++nQuarter)
            stems.push_back(
                fixture.AddChord(fixture.Measure(nBar), nQuarter * kScoreMidiQuarter, 4, { kScoreMidiC4 }));
    }
    fixture.Bind();
    CHairpinChunkData* pHairpin = nullptr;
    {
        CEditGroup group(&fixture.recording, 1);
        pHairpin = CHairpinChunkData::Create(&fixture.recording, fixture.Measure(0), 0, fixture.Measure(1),
            20000, CDynamicCommonChunkData::KIND_CRESCENDO);
    }
    ASSERT_NE(pHairpin, nullptr);
    pHairpin->RebuildSegments();
    fixture.midi.FlushRendering(true);
    // The ramp's begin follows the first note's velocity: changing it in bar 0 re-ramps bar 1 too.
    stems.front()->GetNotes()[0]->SetPlayingVelocity(40);
    fixture.midi.FlushRendering(true);
    // Copied before RenderAll, which replaces the played values; the comparison then sets the
    // incremental result against the full one.
    const std::vector<TPlayedNote> afterEdit = CScoreMidiFixture::Played(fixture.Bar(1));
    fixture.midi.RenderAll();
    EXPECT_EQ(afterEdit, CScoreMidiFixture::Played(fixture.Bar(1))) << "as a full rendering has it";
    EXPECT_EQ(CScoreMidiFixture::Played(fixture.Bar(1)).back().nVelocity, pHairpin->GetEndVelocity());
}

// Later notes start later but still end together: starts of 0, 10 and 20 go with lengths of 120,
// 110 and 100, each ending at tick 120. Kind 0 runs from the lowest note up and kind 1 from the
// top down. The stagger needs different pitches that start at the same tick.
TEST(MidiArticulationTest, AnArpeggioStaggersTheStartsOfItsChord)
{
    struct TCase
    {
        const char* pszName;
        int nKind;
        bool bUnison; // a chord of one pitch twice
        std::vector<TPlayedNote> played;
        bool bRandomized = false; // the randomizer plays E4 4 ticks late, the others on time
    };
    // Spread 32/128 of 120 ticks = 30, over three pitches 10 each.
    const TCase cases[] = {
        { "upward", 0, false, { { 60, 0, 120, 80 }, { 64, 10, 110, 80 }, { 67, 20, 100, 80 } } },
        { "downward starts with the top note", 1, false,
            { { 67, 0, 120, 80 }, { 64, 10, 110, 80 }, { 60, 20, 100, 80 } } },
        { "a unison changes nothing", 0, true, { { 60, 0, 120, 80 }, { 60, 0, 120, 80 } } },
        { "notes starting at different ticks change nothing", 0, false,
            { { 60, 0, 120, 80 }, { 67, 0, 120, 80 }, { 64, 4, 120, 80 } }, true },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CScoreMidiFixture fixture;
        // The unison puts two heads of one pitch on the stem, which leaves no distance to stagger.
        CStemChunk* pStem = c.bUnison
            ? fixture.AddChord(fixture.Measure(0), 0, 4, { kScoreMidiC4, kScoreMidiC4 })
            : fixture.AddChord(fixture.Measure(0), 0, 4, { kScoreMidiC4, kScoreMidiE4, kScoreMidiG4 });
        for (CNoteChunk* pHead : pStem->GetNotes())
            pHead->SetVelocityDirect(80);
        fixture.Bind();
        CArpeggioChunk* pArpeggio
            = CArpeggioChunk::Insert(&fixture.direct, pStem->GetVerticalEvent(), c.nKind);
        ASSERT_NE(pArpeggio, nullptr);
        if (c.bRandomized) {
            auto* pRandom = new CMidiRandomStyle(5, 0, 1u);
            // Per note a time draw, then a velocity draw: 0, 0 for C4, +4 (0.99994 * 5) for E4.
            pRandom->SetGenerator([n = 0]() mutable {
                // Six draws serve three notes, and the modulo starts the cycle again, so each
                // further rendering of this bar gets the same values.
                const int values[] = { 16384, 16384, 32767, 16384, 16384, 16384 };
                return values[n++ % 6];
            });
            fixture.Track()->AddStyle(pRandom);
        }
        // Called after the style is in place, so the arpeggio is rendered from starts the
        // randomizer has already moved.
        pArpeggio->UpdateMidi();
        fixture.midi.FlushRendering(true);
        std::vector<TPlayedNote> played = CScoreMidiFixture::Played(fixture.Bar(0));
        EXPECT_EQ(played, c.played);
        for (CNoteChunk* pHead : pStem->GetNotes()) {
            // The delay belongs to the played values; the notated start and length must be
            // unaffected even in the cases where the notes are staggered.
            EXPECT_EQ(pHead->GetMidiNote()->GetTime2(), 0) << "the written start stays";
            EXPECT_EQ(pHead->GetMidiNote()->GetDuration2(), 120);
        }
    }
}

// Follows one controller event through its life: made by rendering, kept by a second rendering,
// replaced when the group moves to another chord, and removed when the group has no chord. The
// velocities 64 and 65 average 64.5, which is truncated to 64 before scaling; the unrounded
// average would give 8255 and not 8191.
TEST(MidiArticulationTest, VelocityAsModulationSendsTheChordsAverageVelocity)
{
    CScoreMidiFixture fixture;
    CStemChunk* pStem
        = fixture.AddChord(fixture.Measure(1), kScoreMidiQuarter, 4, { kScoreMidiC4, kScoreMidiE4 });
    pStem->GetNotes()[0]->SetVelocityDirect(64);
    pStem->GetNotes()[1]->SetVelocityDirect(65);
    CStemChunk* pOther = fixture.AddChord(fixture.Measure(2), 0, 4, { kScoreMidiG4 });
    fixture.Bind();
    // Counts the controller events in a bar, so that leftovers and duplicates both show.
    const auto controllers = [&](int nBar) {
        int n = 0;
        for (CMidiTrackEvent* pEvent : fixture.Bar(nBar)->GetEvents())
            n += dynamic_cast<CMidiControlEvent*>(pEvent) != nullptr;
        return n;
    };
    {
        // The scope ends the group's life before the last check, while the fixture and its bars
        // still exist.
        CMidiVelocityAsMod group;
        group.SetChunk(pStem);
        // The chunk's heads and its bar come with the chunk.
        EXPECT_EQ(group.GetNotes(),
            (std::vector<CMidiNote*> {
                pStem->GetNotes()[0]->GetMidiNote(), pStem->GetNotes()[1]->GetMidiNote() }));
        EXPECT_TRUE(std::find(group.GetMeasures().begin(), group.GetMeasures().end(), fixture.Bar(1))
            != group.GetMeasures().end());
        group.InvalidateMeasures();
        fixture.midi.FlushRendering(true);
        CMidiControlEvent* pController = group.GetController();
        ASSERT_NE(pController, nullptr);
        EXPECT_EQ(pController->GetController(), 1);
        EXPECT_EQ(pController->GetValue(), 8191) << "64 * 16383 / 128, truncated";
        EXPECT_EQ(pController->GetMeasure(), fixture.Bar(1));
        // The second quarter of the bar, where the chord stands.
        EXPECT_EQ(pController->GetTime(), 120);
        // Rendering again keeps the one event.
        fixture.Bar(1)->Invalidate(false);
        fixture.midi.FlushRendering(true);
        // Compares the pointer and not just the value, so an event deleted and made anew would
        // need to be noticed by code that holds on to it.
        EXPECT_EQ(group.GetController(), pController);
        // Another chunk: the old controller goes, the other bar is linked and gets its own.
        group.SetChunk(pOther);
        // Checked without a flush: changing the chunk must remove the old event at once.
        EXPECT_EQ(controllers(1), 0);
        EXPECT_EQ(group.GetNotes(), std::vector<CMidiNote*> { pOther->GetNotes()[0]->GetMidiNote() });
        EXPECT_TRUE(std::find(group.GetMeasures().begin(), group.GetMeasures().end(), fixture.Bar(1))
            == group.GetMeasures().end());
        group.InvalidateMeasures();
        fixture.midi.FlushRendering(true);
        EXPECT_EQ(controllers(2), 1);
        // A null chunk unlinks everything, leaving the group with neither notes nor bars.
        group.SetChunk(nullptr);
        EXPECT_TRUE(group.GetNotes().empty());
        EXPECT_TRUE(group.GetMeasures().empty());
    }
    for (CMidiTrackEvent* pEvent : fixture.Bar(1)->GetEvents())
        EXPECT_EQ(dynamic_cast<CMidiControlEvent*>(pEvent), nullptr) << "the controller goes with its group";
}

// The notes of a written file as python3-mido reads them: "start key end", merged over tracks.
std::vector<std::string> MidoNotes(const QString& path)
{
    // Runs a helper script in a separate process, so the written file is judged by a reader
    // independent of this code. The system interpreter is preferred, with whatever python3 the
    // path offers as the fallback.
    QProcess process;
    process.start(QFileInfo::exists("/usr/bin/python3") ? QString("/usr/bin/python3") : QString("python3"),
        { test::testDataPath("../midi/model/tests/data/midifixtures.py"), "dump", path, "--merged" });
    // A timeout of 60 seconds or a nonzero exit gives a list with the error text as its one entry;
    // the caller's comparison then fails and shows the reason.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return { "dump failed: " + process.readAllStandardError().toStdString() };
    std::vector<std::string> notes;
    for (const QString& line :
        QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        // Skips the first three characters of the line, then expects the start, the word "note",
        // the channel, key, velocity and end. Lines that do not fit this pattern are passed over,
        // and channel and velocity are read but left out of the result.
        std::istringstream fields(line.mid(3).toStdString());
        std::string word;
        long start = 0;
        long end = 0;
        int nChannel = 0;
        int nKey = 0;
        int nVelocity = 0;
        if (fields >> start >> word && word == "note" && fields >> nChannel >> nKey >> nVelocity >> end)
            notes.push_back(std::to_string(start) + " " + std::to_string(nKey) + " " + std::to_string(end));
    }
    return notes;
}

// Writes the same music twice. With argument 1 the two quarters appear as notated. With argument 0
// the staccato ends at 60 and the mordent becomes three notes: 15 ticks of key 64, 15 of key 65,
// then 64 again from 150 to 240.
TEST(MidiArticulationTest, AFileCarriesTheNotatedTimesInTimeBaseOneAndTheRenderedOnesInZero)
{
    CScoreMidiFixture fixture;
    CStemChunk* pStaccato = fixture.AddChord(fixture.Measure(0), 0, 4, { kScoreMidiC4 });
    CStemChunk* pMordent = fixture.AddChord(fixture.Measure(0), kScoreMidiQuarter, 4, { kScoreMidiE4 });
    fixture.Bind();
    pStaccato->SetArticulations(ArticulationsOf({ { TArticulations::STACCATO, 1 } }));
    pMordent->SetArticulations(ArticulationsOf({ { TArticulations::MORDENT, 1 } }));
    fixture.midi.FlushRendering(true);
    // The folder and both files are removed when this object goes out of scope, after the script
    // has read them.
    QTemporaryDir folder;
    const QString notated = folder.filePath("notated.mid");
    const QString rendered = folder.filePath("rendered.mid");
    CMidiFileWriter writer(fixture.midi);
    ASSERT_TRUE(writer.Write(1, CString(notated.toUtf8().constData()))) << writer.GetError().GetString();
    ASSERT_TRUE(writer.Write(0, CString(rendered.toUtf8().constData()))) << writer.GetError().GetString();
    EXPECT_EQ(MidoNotes(notated), std::vector<std::string>({ "0 60 120", "120 64 240" }));
    EXPECT_EQ(MidoNotes(rendered),
        std::vector<std::string>({ "0 60 60", "120 64 135", "135 65 150", "150 64 240" }));
}

// The played velocity is derived from the written one: 80 gives 92, and 100 gives 115. The edit
// must work from the written value, since adding the accent to a value that already contains it
// would count it twice.
TEST(MidiArticulationTest, AVelocityEditOfAnAccentedHeadPlaysWithItsAccentAtOnce)
{
    CScoreMidiFixture fixture;
    CStemChunk* pStem = fixture.AddChord(fixture.Measure(0), 0, 4, { kScoreMidiC4 });
    CNoteChunk* pHead = pStem->GetNotes()[0];
    pHead->SetVelocityDirect(80);
    fixture.Bind();
    pStem->SetArticulations(ArticulationsOf({ { TArticulations::ACCENT, 1 } }));
    fixture.midi.FlushRendering(true);
    ASSERT_EQ(pHead->GetMidiNote()->GetVelocity(), 92);
    // Nothing renders the part after the edit: the note must play its accent from the edit on.
    fixture.recording.BeginGroup(1);
    // Recorded in a group, so that the Undo below can take the edit back; the accented 92 must
    // then return without a flush as well.
    pHead->ChangeVelocity(&fixture.recording, 100);
    fixture.recording.EndGroup();
    EXPECT_EQ(pHead->GetMidiNote()->GetWrittenVelocity(), 100);
    EXPECT_EQ(pHead->GetMidiNote()->GetVelocity(), 115);
    ASSERT_TRUE(fixture.stack.Undo());
    EXPECT_EQ(pHead->GetMidiNote()->GetVelocity(), 92);
}

} // namespace
} // namespace qm
