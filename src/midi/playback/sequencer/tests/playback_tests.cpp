// The playback controller, sequencer and feeder end to end: a MIDI document played through the
// driver's stepped clock into a capturing native device.
#include "playbacktestsupport.h"

#include "midi/model/midichannelevents.h"

#include <QElapsedTimer>

#include <algorithm>

namespace qm {
namespace {

using test::PlaybackFixture;
using test::RecordedHighlight;

class MidiPlaybackTest : public PlaybackFixture
{
};

TEST_F(MidiPlaybackTest, PlaysADocumentToItsEndWithHighlightsHintsAndListenerCalls)
{
    test::CRecordingPlaybackListener listener;
    test::TMidiBench& bench = StartTwoNotes(listener);
    ASSERT_TRUE(Playback().IsPlaying());
    EXPECT_TRUE(bench.midi->IsPlaying());
    PlayToTheEnd();
    EXPECT_FALSE(Playback().IsPlaying());
    EXPECT_EQ(SoundedNotes(), (std::vector<std::string> { "on 60", "off 60", "on 64", "off 64" }));
    EXPECT_EQ(m_sink.highlights,
        (std::vector<RecordedHighlight> { { true, 60 }, { false, 60 }, { true, 64 }, { false, 64 } }));
    ASSERT_FALSE(m_sink.times.empty());
    EXPECT_TRUE(m_sink.times.front().running);
    EXPECT_FALSE(m_sink.times.back().running) << "the hint sent at the stop";
    for (std::size_t i = 0; i + 1 < m_sink.times.size(); ++i)
        EXPECT_TRUE(m_sink.times[i].running);
    EXPECT_EQ(listener.calls, (std::vector<std::string> { "started", "stopped" }));
    // Ended by itself: stopped and rewound.
    EXPECT_FALSE(bench.midi->IsPaused());
    EXPECT_EQ(bench.midi->FindSequencer()->GetPlayPosition(), 0);
    Playback().RemoveListener(&listener);
}

class MidiPlaybackWithoutPortsTest : public PlaybackFixture
{
protected:
    DWORD PortMask() const override { return 0; }
};

// With no output port enabled the clock still starts and runs the document to its end; the sound
// simply goes nowhere.
TEST_F(MidiPlaybackWithoutPortsTest, TheClockStillStartsAndPlaysToTheEnd)
{
    test::CRecordingPlaybackListener listener;
    StartTwoNotes(listener);
    ASSERT_TRUE(Playback().IsPlaying());
    PlayToTheEnd();
    EXPECT_FALSE(Playback().IsPlaying());
    EXPECT_TRUE(SoundedNotes().empty());
    EXPECT_EQ(m_sink.highlights,
        (std::vector<RecordedHighlight> { { true, 60 }, { false, 60 }, { true, 64 }, { false, 64 } }));
    EXPECT_EQ(listener.calls, (std::vector<std::string> { "started", "stopped" }));
    Playback().RemoveListener(&listener);
}

TEST_F(MidiPlaybackTest, ARefillRequestArrivingAfterAPauseKeepsThePause)
{
    test::TMidiBench& bench = Bench(2);
    Note(0, 60, 240);
    Note(720, 64, 120);
    bench.midi->StartPlayback();
    ASSERT_TRUE(Playback().IsPlaying());
    Step(1000);
    // The tick asks for a refill; the user pauses before the request is handled.
    Advance(10);
    TickMidiDriver16();
    bench.midi->StopIfPlaying();
    test::DeliverNotifications();
    CMidiSequencer* pSequencer = bench.midi->FindSequencer();
    EXPECT_TRUE(bench.midi->IsPaused());
    EXPECT_GT(pSequencer->GetPlayPosition(), 0);
    EXPECT_EQ(IsPending_WM_BUFFEREMPTY16(pSequencer->GetPlayBuffer()), 0);
}

TEST_F(MidiPlaybackTest, OverlappingNotesOfOneKeySendOnlyTheLaterNoteOff)
{
    test::TMidiBench& bench = Bench(2);
    Note(0, 60, 480);
    Note(240, 60, 480);
    bench.midi->StartPlayback();
    PlayToTheEnd();
    EXPECT_EQ(SoundedNotes(), (std::vector<std::string> { "on 60", "on 60", "off 60" }));
}

// A control change that sends three words: controllers 21, 22 and 23 with its value.
class CThreeWordControl : public CMidiControlEvent
{
public:
    CThreeWordControl(int nId, int nValue)
        : CMidiControlEvent(nId, 20, nValue)
    {
    }
    int GetMessageCount() const override { return 3; }
    DWORD GetMessage(int nIndex) const override
    {
        if (nIndex < 1)
            return 0;
        return (CMidiControlEvent::GetMessage(1) & 0xFF0000FF) | DWORD(20 + nIndex) << 8
            | DWORD(GetFirstValue()) << 16;
    }
};

TEST_F(MidiPlaybackTest, AnEventCutByAFullBufferGoesOnWithItsNextWordAtTheNextFeed)
{
    // More words than the play buffer holds; the single-word events in front move the point where
    // the buffer fills to after each of the three words in turn. Events on one tick, on adjacent
    // ticks and spread apart all arrive whole.
    constexpr int kEvents = 1500;
    static_assert(kEvents * 3 > int(CMidiFeeder::kBufferEvents));
    for (const auto& [nSpacing, nLeading] : std::vector<std::pair<int, int>> {
             { 4, 0 }, { 4, 1 }, { 4, 2 }, { 1, 0 }, { 1, 1 }, { 1, 2 }, { 0, 0 }, { 0, 2 } }) {
        SCOPED_TRACE(testing::Message() << "spacing " << nSpacing << ", leading " << nLeading);
        NativeCapture::Get().Clear();
        test::TMidiBench& bench = Bench(13);
        for (int i = 0; i < nLeading; ++i) {
            auto* pSingle = new CMidiControlEvent(bench.midi->NextObjectId(), 30, 1);
            bench.pTrack->MoveEventTo(pSingle, 0, false);
            pSingle->SetInstrument(m_pInstrument);
        }
        for (int i = 0; i < kEvents; ++i) {
            auto* pEvent = new CThreeWordControl(bench.midi->NextObjectId(), i % 128);
            bench.pTrack->MoveEventTo(pEvent, i * nSpacing, false);
            pEvent->SetInstrument(m_pInstrument);
        }
        bench.midi->StartPlayback();
        PlayToTheEnd();
        bench.midi->StopIfPlaying();

        std::vector<DWORD> words;
        for (const CapturedNative& m : NativeCapture::Get().Messages()) {
            const DWORD controller = (m.message >> 8) & 0x7F;
            if ((m.message & 0xF0) == 0xB0 && controller >= 21 && controller <= 23)
                words.push_back(m.message & 0xFFFF00);
        }
        ASSERT_EQ(words.size(), std::size_t(kEvents * 3)) << "no word lost or sent twice";
        for (int i = 0; i < kEvents * 3; ++i) {
            const DWORD expected = DWORD(21 + i % 3) << 8 | DWORD((i / 3) % 128) << 16;
            ASSERT_EQ(words[std::size_t(i)], expected) << "word " << i;
        }
    }
}

// The buffer fills in the middle of the piece; the event the feed stands on is then deleted. Every
// later event still plays: the feed goes on where the removed event leaves the walk.
TEST_F(MidiPlaybackTest, DeletingTheEventTheFeedStandsOnLosesNoLaterEvent)
{
    constexpr int kEvents = 1500;
    test::TMidiBench& bench = Bench(13);
    std::vector<CMidiTrackEvent*> events;
    for (int i = 0; i < kEvents; ++i) {
        auto* pEvent = new CThreeWordControl(bench.midi->NextObjectId(), i % 128);
        bench.pTrack->MoveEventTo(pEvent, i * 4, false);
        pEvent->SetInstrument(m_pInstrument);
        events.push_back(pEvent);
    }
    NativeCapture::Get().Clear();
    bench.midi->StartPlayback();
    const CMidiTrackEvent* pCut = bench.midi->FindSequencer()->GetFeeder()->GetFeedEvent();
    const auto found = std::find(events.begin(), events.end(), pCut);
    ASSERT_NE(found, events.end());
    const int nCut = int(found - events.begin());
    ASSERT_LT(nCut, kEvents - 1) << "the buffer holds less than the piece";
    (*found)->Delete(nullptr);
    PlayToTheEnd();
    bench.midi->StopIfPlaying();

    std::vector<DWORD> words;
    for (const CapturedNative& m : NativeCapture::Get().Messages()) {
        const DWORD controller = (m.message >> 8) & 0x7F;
        if ((m.message & 0xF0) == 0xB0 && controller >= 21 && controller <= 23)
            words.push_back(m.message & 0xFFFF00);
    }
    const auto word
        = [](int nEvent, int nWord) { return DWORD(21 + nWord) << 8 | DWORD(nEvent % 128) << 16; };
    // The removed event may have sent some of its words before it went.
    std::size_t nAt = 0;
    for (int i = 0; i < kEvents; ++i) {
        for (int w = 0; w < 3; ++w) {
            if (i == nCut && (nAt >= words.size() || words[nAt] != word(i, w)))
                break;
            ASSERT_LT(nAt, words.size()) << "event " << i << " of " << kEvents << ", cut at " << nCut;
            ASSERT_EQ(words[nAt], word(i, w)) << "event " << i << ", cut at " << nCut;
            ++nAt;
        }
    }
    EXPECT_EQ(nAt, words.size());
}

TEST_F(MidiPlaybackTest, RangeEndStopsAndRewindsAndLoopRestartsFromTheRangeStart)
{
    test::TMidiBench& bench = Bench(4);
    Note(0, 60, 120);
    Note(480, 62, 120);
    Note(960, 64, 120);
    Note(1440, 65, 120);
    bench.midi->SetWholePiece(false);
    bench.midi->SetPlayRange(1, 2); // the second and third bars
    const long long start = bench.midi->GetPlayStartTime();
    const long long end = bench.midi->GetPlayEndTime();
    ASSERT_EQ(start, 480);
    bench.midi->StartPlayback();
    PlayToTheEnd();
    EXPECT_EQ(SoundedNotes(), (std::vector<std::string> { "on 62", "off 62", "on 64", "off 64" })) << end;
    EXPECT_EQ(bench.midi->FindSequencer()->GetPlayPosition(), 480) << "rewound to the range start";

    // With the loop flag the range end queues a clock reset to the range start and goes on.
    NativeCapture::Get().Clear();
    bench.midi->SetLoop(true);
    bench.midi->StartPlayback();
    Step(int(bench.midi->TicksToMs(end - start)) + 3000);
    EXPECT_TRUE(Playback().IsPlaying());
    const std::vector<std::string> notes = SoundedNotes();
    ASSERT_GE(notes.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(notes.begin(), notes.begin() + 6),
        (std::vector<std::string> { "on 62", "off 62", "on 64", "off 64", "on 62", "off 62" }));
    bench.midi->StopIfPlaying();
    EXPECT_FALSE(Playback().IsPlaying());
    EXPECT_TRUE(bench.midi->IsPaused()) << "stopped by the user: paused";
}

TEST_F(MidiPlaybackTest, EventsRemovedWhilePlayingAreSkipped)
{
    test::TMidiBench& bench = Bench(4);
    std::vector<CMidiNote*> notes;
    for (int i = 0; i < 16; ++i)
        notes.push_back(Note(i * 120, 60 + i, 60));
    bench.midi->StartPlayback();
    Step(100);
    // Everything is queued by now; the later notes leave the document before they play.
    for (int i = 8; i < 16; ++i)
        notes[std::size_t(i)]->Delete(nullptr);
    PlayToTheEnd();
    const std::vector<std::string> sounded = SoundedNotes();
    EXPECT_EQ(
        std::count(m_sink.highlights.begin(), m_sink.highlights.end(), RecordedHighlight { true, 60 }), 1);
    for (const RecordedHighlight& h : m_sink.highlights)
        EXPECT_LT(h.key, 68) << "no highlight of a removed note";
    EXPECT_EQ(bench.midi->FindSequencer()->GetFeeder()->GetPendingTagCount(), 0u);
}

TEST_F(MidiPlaybackTest, PositionsSystemsAndAUserTempo)
{
    test::TMidiBench& bench = Bench(4);
    Note(0, 60, 120);
    Note(1440, 62, 120);
    bench.midi->SetWholePiece(false);
    bench.midi->SetPlayRange(1, 3);
    bench.midi->PrepareSequencer();
    CMidiSequencer* pSequencer = bench.midi->FindSequencer();
    ASSERT_NE(pSequencer, nullptr);
    const struct
    {
        const char* what;
        int goTo; // -1: none
        int systems;
        int position;
    } cases[] = {
        { "a tick before the range start goes to the range start", 100, 0, 480 },
        { "a tick inside the range", 1000, 0, 1000 },
        { "one system on: the next bar's start", -1, 1, 1440 },
        { "two systems back", -1, -2, 480 },
        { "not before the first system", -1, -5, 0 },
    };
    for (const auto& c : cases) {
        if (c.goTo >= 0)
            pSequencer->GoToTime(c.goTo);
        if (c.systems != 0)
            pSequencer->MoveBySystems(c.systems);
        EXPECT_EQ(pSequencer->GetPlayPosition(), c.position) << c.what;
    }

    // A user tempo survives moving the position while playing.
    bench.midi->StartPlayback();
    ASSERT_TRUE(Playback().IsPlaying());
    pSequencer->SetTempo(250000);
    pSequencer->SetPlayPosition(960);
    EXPECT_TRUE(Playback().IsPlaying());
    EXPECT_TRUE(pSequencer->HasUserTempo());
    EXPECT_EQ(pSequencer->GetTempo(), 250000);
    EXPECT_EQ(pSequencer->GetPlayPosition(), 960);
    bench.midi->StopIfPlaying();
    EXPECT_TRUE(bench.midi->IsPaused());
}

// A second part of one bar ends long before the first: once the play position is past its end the
// time hints show -2 for it, and before that its own position.
TEST_F(MidiPlaybackTest, APartThatHasEndedShowsMinusTwoInTheTimeHints)
{
    test::TMidiBench& bench = Bench(4);
    Note(0, 60, 120);
    Note(1440, 62, 120);
    CMidiPart* pShort = bench.midi->NewPart(1);
    ASSERT_NE(pShort, nullptr);
    pShort->AppendSystem(true);
    ASSERT_EQ(pShort->GetEndTime(), 480);
    bench.midi->StartPlayback();
    PlayToTheEnd();
    bool bSawRunning = false;
    bool bSawEnded = false;
    for (const test::RecordedTime& time : m_sink.times) {
        if (!time.running || time.partTimes.size() != 2u)
            continue;
        if (time.playTime > 481) {
            EXPECT_EQ(time.partTimes[1], -2) << time.playTime;
            bSawEnded = true;
        } else if (time.playTime < 480) {
            EXPECT_GE(time.partTimes[1], 0) << time.playTime;
            bSawRunning = true;
        }
        EXPECT_GE(time.partTimes[0], 0) << "the long part plays on at " << time.playTime;
    }
    EXPECT_TRUE(bSawRunning);
    EXPECT_TRUE(bSawEnded);
}

TEST_F(MidiPlaybackTest, SetupWordsKeepTheDivisionOutOfTheCommandByte)
{
    test::TMidiBench& bench = Bench(1);
    bench.midi->SetDivisionValue(0xE728); // an SMPTE-form value: would carry into command 0x8B
    const BYTE clickChannel = MidiDriver16().bClickChannel;
    bench.midi->PrepareSequencer();
    EXPECT_EQ(MidiDriver16().bClickChannel, clickChannel);
    EXPECT_EQ(MidiDriver16().wTicksPerWhole, WORD(4 * CMidi::kMaxDivision));
    bench.midi->SetDivisionValue(120);
    Playback().SetSequencer(nullptr);
    bench.midi->PrepareSequencer();
    EXPECT_EQ(MidiDriver16().wTicksPerWhole, WORD(480));
}

TEST_F(MidiPlaybackTest, NotePreviewLengthsAndEnds)
{
    struct
    {
        const char* what;
        int duration;
        bool hold;
        bool sounding;
        int ms;
    } cases[] = {
        { "240 ticks without a playing document", 240, false, true, 1000 },
        { "120 ticks", 120, false, true, 500 },
        { "held", 0, true, true, 0 },
        { "duration 0 without hold", 0, false, false, 0 },
    };
    for (const auto& c : cases) {
        Playback().PlayNotePreview(67, 1, nullptr, true);
        NativeCapture::Get().Clear();
        Playback().PlayNotePreview(60, c.duration, nullptr, c.hold);
        EXPECT_EQ(Playback().IsPreviewSounding(), c.sounding) << c.what;
        if (c.duration > 0) {
            EXPECT_EQ(Playback().PreviewMilliseconds(c.duration), c.ms) << c.what;
        }
    }
    Playback().StopNotePreview();
    EXPECT_FALSE(Playback().IsPreviewSounding());

    // The preview timer ends the note on the event loop, never before the note's length. A timer
    // that never fires leaves the test to the test runner's own time-out.
    Playback().PlayNotePreview(60, 24, nullptr, false);
    ASSERT_TRUE(Playback().IsPreviewSounding());
    QElapsedTimer timer;
    timer.start();
    while (Playback().IsPreviewSounding())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_GE(timer.elapsed(), 90);
}

TEST_F(MidiPlaybackTest, MessagesAndListeners)
{
    struct
    {
        UINT message;
        bool handled;
    } cases[] = { { 1286, true }, { 1287, true }, { 1288, true }, { 1289, true }, { 1290, false },
        { 1291, true }, { 1292, false } };
    for (const auto& c : cases) {
        MSG msg {};
        msg.message = c.message;
        EXPECT_EQ(Playback().PreTranslateMessage(&msg) != FALSE, c.handled) << c.message;
    }

    // A listener added twice is told twice; removing it removes both; a removed listener hears
    // nothing of what was posted before.
    test::CRecordingPlaybackListener twice, removed;
    Playback().AddListener(&twice);
    Playback().AddListener(&twice);
    Playback().AddListener(&removed);
    test::TMidiBench& bench = Bench(1);
    Note(0, 60, 60);
    bench.midi->StartPlayback();
    Playback().RemoveListener(&removed);
    PlayToTheEnd();
    EXPECT_EQ(twice.calls, (std::vector<std::string> { "started", "started", "stopped", "stopped" }));
    EXPECT_TRUE(removed.calls.empty());
    Playback().RemoveListener(&twice);
    bench.midi->StartPlayback();
    PlayToTheEnd();
    EXPECT_EQ(twice.calls.size(), 4u);
}

} // namespace
} // namespace qm

namespace qm {
namespace {

TEST_F(MidiPlaybackTest, ScrubbingSoundsWhatLiesBetweenPositionsInEitherDirection)
{
    test::TMidiBench& bench = Bench(2);
    Note(0, 60, 120);
    Note(240, 62, 120);
    Note(480, 64, 120);
    Note(720, 65, 120);
    bench.midi->StartScrubPlayback();
    ASSERT_TRUE(bench.midi->IsScrubPlaying());
    CMidiSequencer* pSequencer = bench.midi->FindSequencer();
    ASSERT_NE(pSequencer, nullptr);
    pSequencer->GoToTime(0);
    pSequencer->ScrubTo(500);
    Step(2000);
    const std::vector<std::string> forward = SoundedNotes();
    EXPECT_EQ(forward, (std::vector<std::string> { "on 60", "off 60", "on 62", "off 62", "on 64" }));
    pSequencer->ScrubTo(200);
    Step(2000);
    std::vector<std::string> all = SoundedNotes();
    const std::vector<std::string> backward(all.begin() + std::ptrdiff_t(forward.size()), all.end());
    // Backwards every event plays its reverse: a note's end starts it again and its start ends it.
    EXPECT_EQ(backward, (std::vector<std::string> { "off 64", "on 62", "off 62" }));
    bench.midi->StopIfPlaying();
    test::DeliverNotifications();
    EXPECT_FALSE(Playback().IsPlaying());
}

} // namespace
} // namespace qm
