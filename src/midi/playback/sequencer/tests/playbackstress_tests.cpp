// Playback with the real 10 ms timer and the real event loop: the timer thread and the GUI thread
// meet only in the driver (this runs under ThreadSanitizer), and notes deleted while they are
// queued are skipped (this runs under AddressSanitizer).
#include "playbacktestsupport.h"

#include <QElapsedTimer>

namespace qm {
namespace {

class MidiPlaybackStressTest : public test::PlaybackFixture
{
protected:
    bool ManualClock() const override { return false; }
};

TEST_F(MidiPlaybackStressTest, DenseTwoMinutePieceAtEightTimesSpeedWhileNotesAreDeleted)
{
    // 50 bars of sixteenths at 100 beats per minute: two minutes, 3200 notes.
    test::TMidiBench& bench = Bench(50);
    std::vector<CMidiNote*> notes;
    for (int n = 0; n < 50 * 16; ++n) {
        for (int voice = 0; voice < 4; ++voice)
            notes.push_back(Note(n * 30, 48 + (n * 5 + voice * 7) % 36, 30));
    }
    MidiMessage16(MakeKeyCommand16(CMD16_TEMPO_RATIO, 8, 1), MIDI16_NOW);
    bench.midi->StartPlayback();
    ASSERT_TRUE(Playback().IsPlaying());
    QElapsedTimer timer;
    timer.start();
    std::size_t nNext = 0;
    int nDeleted = 0;
    while (Playback().IsPlaying() && timer.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Every few turns a note a little ahead of the play position leaves the document.
        const int nPosition = bench.midi->FindSequencer()->GetPlayPosition();
        while (nNext < notes.size() && notes[nNext]->GetAbsTime() < nPosition + 60)
            ++nNext;
        if (nNext < notes.size() && timer.elapsed() / 20 > nDeleted) {
            notes[nNext]->Delete(nullptr);
            notes.erase(notes.begin() + std::ptrdiff_t(nNext));
            ++nDeleted;
        }
    }
    EXPECT_FALSE(Playback().IsPlaying()) << "ended by itself";
    EXPECT_GT(nDeleted, 10);
    const std::vector<std::string> sounded = SoundedNotes();
    EXPECT_GT(sounded.size(), notes.size()) << "most notes sounded";
    MidiMessage16(MakeKeyCommand16(CMD16_TEMPO_RATIO, 1, 1), MIDI16_NOW);
}

} // namespace
} // namespace qm
