// Articulations and fermatas of a small score (one staff, division 120, tempo 120) render to exact
// played values; the written values stay as notated.
#include "midi/model/midimetaevents.h"
#include "midi/model/midisystem.h"
#include "midi/model/tests/scoremidifixture.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using test::CScoreMidiFixture;
using test::kScoreMidiC4;
using test::kScoreMidiE4;
using test::kScoreMidiQuarter;
using test::TPlayedNote;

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

struct TArticulationCase
{
    const char* pszName;
    std::vector<std::pair<int, int>> bytes;
    int nBar; // the last bar (9) has no bar after it
    int nStart; // score units
    int nCode;
    std::vector<TPlayedNote> played;
};

TEST(MidiArticulationTest, AccentsStaccatoAndTenutoChangeThePlayedValues)
{
    using A = TArticulations;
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
    };
    for (const TArticulationCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CScoreMidiFixture fixture;
        CStemChunk* pStem
            = fixture.AddChord(fixture.Measure(c.nBar), c.nStart, c.nCode, { kScoreMidiC4, kScoreMidiE4 });
        for (CNoteChunk* pHead : pStem->GetNotes())
            pHead->SetVelocityDirect(80);
        fixture.Bind();
        TArticulations a = ArticulationsOf({});
        for (const auto& [nByte, nValue] : c.bytes)
            a.bytes[std::size_t(nByte)] = std::int8_t(nValue);
        pStem->SetArticulations(a);
        fixture.midi.FlushRendering(true);
        EXPECT_EQ(CScoreMidiFixture::Played(fixture.Bar(c.nBar)), c.played);
        for (CNoteChunk* pHead : pStem->GetNotes()) {
            const CMidiNote* pNote = pHead->GetMidiNote();
            ASSERT_NE(pNote, nullptr);
            EXPECT_EQ(pNote->GetDuration2(), 120) << "the written length stays";
            EXPECT_EQ(pNote->GetWrittenVelocity(), 80);
        }
        // Taking the marks away plays the notes as written again.
        pStem->SetArticulations(ArticulationsOf({}));
        fixture.midi.FlushRendering(true);
        for (const TPlayedNote& note : CScoreMidiFixture::Played(fixture.Bar(c.nBar))) {
            EXPECT_EQ(note.nDuration, 120);
            EXPECT_EQ(note.nVelocity, 80);
        }
    }
}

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
    EXPECT_NE(pContinuation->GetGenerator(), nullptr);
    // Rendering again re-uses nothing stale: still one continuation.
    fixture.Bar(0)->Invalidate(false);
    fixture.midi.FlushRendering(true);
    EXPECT_EQ(CScoreMidiFixture::Played(fixture.Bar(1)).size(), 1u);
}

// The tempo events of the part's first track: (absolute tick, beats per minute).
std::vector<std::pair<long long, int>> TempoEvents(const CScoreMidiFixture& fixture)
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

TEST(MidiArticulationTest, AFermataSlowsTheTempoForItsNoteAndRestoresIt)
{
    CScoreMidiFixture fixture(2);
    CStemChunk* pStem = fixture.AddChord(fixture.Measure(1), 0, 4, { kScoreMidiC4 });
    CStemChunk* pOther = fixture.AddChord(fixture.Measure(1, 1), 0, 3, { kScoreMidiE4 });
    fixture.Bind();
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
    std::vector<std::pair<long long, int>> both = TempoEvents(fixture);
    EXPECT_EQ(std::count(both.begin(), both.end(), std::make_pair(480LL, 60)), 1) << "one slowing event";
    EXPECT_EQ(std::count(both.begin(), both.end(), std::make_pair(720LL, 120)), 1);
    EXPECT_EQ(std::count(both.begin(), both.end(), std::make_pair(600LL, 60)), 1)
        << "the short fermata ends inside the long one and restores its slow tempo";

    // Switching the flags off takes the events away at the next rendering.
    pStem->ChangeFermata(nullptr, 0);
    pOther->ChangeFermata(nullptr, 0);
    fixture.midi.FlushRendering(true);
    EXPECT_EQ(TempoEvents(fixture), none);
}

} // namespace
} // namespace qm
