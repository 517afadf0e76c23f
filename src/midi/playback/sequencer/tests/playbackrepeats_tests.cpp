// Playing a part bound to a score: the play order unfolds its repeats.
#include "playbacktestsupport.h"

#include "score/model/tests/scorefixtures.h"
#include "score/symbols/barlinechunk.h"

namespace qm {
namespace {

using test::PlaybackFixture;

// A 4-bar score part in 4/4 with a repeat, bound to a MIDI document; the notes are placed on the
// MIDI side.
class MidiRepeatPlaybackTest : public PlaybackFixture
{
protected:
    // A start repeat before bar nFirst, an end repeat after bar nLast (zero-based).
    void Build(int nFirst, int nLast)
    {
        score.SetOwner(&host);
        host.SetScore(&score);
        host.SetMidi(midi.get());
        CPart* pPart = test::AddFixturePart(score, 1, 4);
        CSystemManager& manager = *pPart->GetSystemManager();
        for (auto [nBar, nKind] : { std::pair { nFirst, int(CBarlineChunk::KIND_START_REPEAT) },
                 std::pair { nLast + 1, int(CBarlineChunk::KIND_END_REPEAT) } }) {
            CBarlineChunk* pBarline = manager.GetSystem(nBar)->GetStartBarline();
            pBarline->SetKind(nKind);
            pBarline->SetRepeatCount(2);
        }
        midi->AttachDocument(&host);
        midi->AttachScore(&score);
        ASSERT_EQ(midi->GetPartCount(), 1);
        pTrack = midi->GetPart(0)->GetFirstTrack();
        pInstrument = midi->NewInstrument(0);
        pInstrument->SetPort(1);
    }
    void TearDown() override
    {
        midi.reset();
        host.SetScore(nullptr);
        PlaybackFixture::TearDown();
    }
    // A note longer than the rest of its bar becomes a tie chain across the bar lines.
    CMidiNote* Add(long long tick, int nKey, int nDuration)
    {
        auto* pNote = new CMidiNote(midi->NextObjectId(), nKey, 100, 0, 1);
        pTrack->MoveEventTo(pNote, tick, false);
        pNote->SetInstrument(pInstrument);
        pTrack->SetNoteDuration(pNote, nDuration);
        return pNote;
    }

    test::CFakeMidiHost host;
    CScore score;
    std::unique_ptr<CMidi> midi = std::make_unique<CMidi>();
    CMidiTrack* pTrack = nullptr;
    CMidiInstrument* pInstrument = nullptr;
};

TEST_F(MidiRepeatPlaybackTest, PlaysTheUnfoldedOrderAndEndsWhatSoundsAtTheJump)
{
    Build(0, 1); // plays 0 1 0 1 2 3
    Add(0, 60, 120);
    Add(480, 62, 120);
    // Sounds across the repeat sign: ended at the jump, then ended again where it really ends.
    Add(900, 64, 240);
    Add(1440, 67, 120);
    midi->StartPlayback();
    ASSERT_TRUE(Playback().IsPlaying());
    CMidiSequencer* pSequencer = midi->FindSequencer();
    bool bJumpedBack = false;
    int nLastPlay = -1;
    int nLastPart = -1;
    for (int t = 0; t < 60000 && Playback().IsPlaying(); t += 10) {
        Step(10);
        if (!Playback().IsPlaying())
            break;
        EXPECT_GE(pSequencer->GetPlayPosition(), nLastPlay) << "play time keeps growing";
        if (pSequencer->GetPartPosition() < nLastPart - 240)
            bJumpedBack = true;
        nLastPlay = pSequencer->GetPlayPosition();
        nLastPart = pSequencer->GetPartPosition();
    }
    EXPECT_TRUE(bJumpedBack) << "the part position jumps back to the repeat start";
    EXPECT_GT(nLastPlay, 1920) << "play time runs beyond the document's 4 bars";
    const std::vector<std::string> expected { "on 60", "off 60", "on 62", "off 62", "on 64", "off 64",
        "on 60", "off 60", "on 62", "off 62", "on 64", "off 64", "on 67", "off 67" };
    const std::vector<std::string> sounded = SoundedNotes();
    EXPECT_EQ(sounded, expected);
}

TEST_F(MidiRepeatPlaybackTest, ATiedNoteSoundsOnceAndIsStruckAgainAfterTheJump)
{
    Build(1, 2); // plays 0 1 2 1 2 3
    // Tied from bar 0 into bar 1: its continuation is not struck on the way, but after the jump back
    // to bar 1 it is.
    Add(240, 60, 480);
    Add(1440, 72, 120);
    midi->StartPlayback();
    PlayToTheEnd();
    EXPECT_EQ(SoundedNotes(),
        (std::vector<std::string> { "on 60", "off 60", "on 60", "off 60", "on 72", "off 72" }));
}

TEST_F(MidiRepeatPlaybackTest, SelectedBarsStartThePlayingAtTheFirstOfThem)
{
    Build(0, 1);
    CSystemManager& manager = *score.GetPart(0)->GetSystemManager();
    CMidiSequencer* pSequencer = midi->GetSequencer();
    ASSERT_NE(pSequencer, nullptr);
    const int nBar = midi->GetPart(0)->GetFirstSystem()->GetLength();
    manager.GetSystem(2)->GetMeasure(0)->SetWholeSelected();
    manager.GetSystem(3)->GetMeasure(0)->SetWholeSelected();
    pSequencer->Prepare();
    EXPECT_EQ(pSequencer->GetRangeStart(), 2 * nBar);
    EXPECT_EQ(pSequencer->GetPartPosition(), 2 * nBar);
    // Going before the selection goes to its start.
    pSequencer->GoToTime(0);
    EXPECT_EQ(pSequencer->GetPartPosition(), 2 * nBar);
    manager.GetSystem(2)->GetMeasure(0)->ClearWholeSelected();
    manager.GetSystem(3)->GetMeasure(0)->ClearWholeSelected();
    pSequencer->Prepare();
    EXPECT_EQ(pSequencer->GetRangeStart(), -1);
    EXPECT_EQ(pSequencer->GetPartPosition(), 0);
}

} // namespace
} // namespace qm
