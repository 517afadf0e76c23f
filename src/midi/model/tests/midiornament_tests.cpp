// Ornaments and tempo ramps render to exact event lists in a small score (one staff, division 120,
// tempo 120), and the clean-up after rendering keeps one note per key and voice at a time and one
// group-made tempo per tick.
#include "midi/model/midimetaevents.h"
#include "midi/model/midinotegroup.h"
#include "midi/model/midisystem.h"
#include "midi/model/tests/scoremidifixture.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::CScoreMidiFixture;
using test::kScoreMidiC4;
using test::TPlayedNote;

// The tempo events of the part's first track as (absolute tick, beats per minute).
std::vector<std::pair<long long, int>> FirstTrackTempos(const CScoreMidiFixture& fixture)
{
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

TEST(MidiOrnamentTest, AnAccelerandoRampsTheTempoInTenStepsAndReturns)
{
    struct TCase
    {
        const char* pszName;
        long long start, end;
        int nFrom, nTo;
        std::vector<std::pair<long long, int>> added;
    };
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
        EXPECT_EQ(accelerando.GetAddedEvents().size(), 10u);
        accelerando.SetSpan(fixture.midi.GetPart(0), c.start, c.end, c.nFrom, c.nTo);
        fixture.midi.FlushRendering(true);
        std::vector<std::pair<long long, int>> expected = before;
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        EXPECT_EQ(FirstTrackTempos(fixture), expected);
    }
}

TEST(MidiOrnamentTest, ATrillAlternatesUpperAndMainNotesToTheEndOfTheNote)
{
    CScoreMidiFixture fixture;
    CStemChunk* pStem = fixture.AddChord(fixture.Measure(0), 0, 4, { kScoreMidiC4 });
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
    trill.SetTrill(4, nullptr);
    fixture.midi.FlushRendering(true);
    const std::vector<TPlayedNote> slower
        = { { 60, 0, 30, 80 }, { 60, 60, 30, 80 }, { 62, 30, 30, 80 }, { 62, 90, 30, 80 } };
    std::vector<TPlayedNote> played = CScoreMidiFixture::Played(fixture.Bar(0));
    std::sort(played.begin(), played.end(), [](const TPlayedNote& a, const TPlayedNote& b) {
        return a.nKey != b.nKey ? a.nKey < b.nKey : a.nTick < b.nTick;
    });
    EXPECT_EQ(played, slower);
    EXPECT_EQ(trill.GetAddedNotes().GetNotes().size(), 3u);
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
    pGenerated->SetGenerator(&maker);
    pGenerated->SetStoredVoice(pWritten->GetVoice());
    pBar->AddEvent(pGenerated);
    pBar->RepairNoteOverlaps();
    EXPECT_EQ(CScoreMidiFixture::Played(pBar), std::vector<TPlayedNote>({ { 60, 0, 120, 85 } }));
}

TEST(MidiOrnamentTest, OfSeveralGroupMadeTemposAtOneTickTheLastStays)
{
    CMidiSlur maker;
    CScoreMidiFixture fixture;
    fixture.Bind();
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
    pBar->DetachAll(true);
    tempo(100, true);
    tempo(90, false);
    pBar->RemoveDuplicateTempos();
    EXPECT_EQ(bpms(), std::vector<int>({ 100, 90 })) << "a written tempo never goes";
}

} // namespace
} // namespace qm
