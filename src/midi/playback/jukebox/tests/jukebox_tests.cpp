// The jukebox over documents read from MIDI files, played through the stepped driver clock with
// the real event loop (the pause between pieces is a real timer).
#include "midi/model/midifilereader.h"
#include "midi/model/tests/midifixtures.h"
#include "midi/playback/jukebox/jukebox.h"
#include "midi/playback/jukebox/playabledocument.h"
#include "midi/playback/sequencer/tests/playbacktestsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

namespace qm {
namespace {

using test::DeliverNotifications;
using test::PlaybackFixture;

// A document without score or view: it reads a real MIDI file into a CMidi and plays that through
// the shared playback controller. OpenHidden must come before the play, stop and toggle calls,
// which use m_pMidi unchecked.
class CFakePlayableDocument : public IPlayableDocument
{
public:
    ~CFakePlayableDocument() override { m_pMidi.reset(); }
    bool OpenHidden(const CString& strPath) override
    {
        m_pMidi = std::make_unique<CMidi>();
        m_host.SetMidi(m_pMidi.get());
        m_pMidi->AttachDocument(&m_host);
        CMidiFileReader reader(strPath);
        // On failure the half-read CMidi stays until CloseDocument, which LoadNext calls before it
        // tries the next file.
        return reader.Read(*m_pMidi);
    }
    void PlayMidi() override { m_pMidi->StartPlayback(); }
    void StopMidi() override { m_pMidi->StopIfPlaying(); }
    // Pausing here is a plain stop, so the jukebox has to tell it from the end of a piece by its
    // own m_pauseState.
    void TogglePauseMidi() override
    {
        if (m_pMidi->IsPlaying())
            m_pMidi->StopIfPlaying();
        else
            m_pMidi->StartPlayback();
    }
    void CloseDocument() override { m_pMidi.reset(); }

private:
    // Declared before m_pMidi and therefore destroyed after it, since the CMidi was given this
    // host's address.
    test::CFakeMidiHost m_host;
    std::unique_ptr<CMidi> m_pMidi;
};

// Listens on both levels: codes keeps the jukebox's notifications in order of arrival, while
// starts and stops keep the controller's events in real milliseconds, so that the pause between
// pieces can be measured.
class CJukeboxRecorder : public CJukeboxListener, public CMidiPlaybackListener
{
public:
    void OnJukeboxChanged() override { codes.push_back(CJukeboxListener::kChanged); }
    void OnJukeboxLoading() override { codes.push_back(CJukeboxListener::kLoading); }
    void OnJukeboxLoaded() override { codes.push_back(CJukeboxListener::kLoaded); }
    void OnPlaybackStarted(bool) override { starts.push_back(clock.elapsed()); }
    void OnPlaybackStopped() override { stops.push_back(clock.elapsed()); }
    std::vector<UINT> codes;
    std::vector<qint64> starts, stops;
    QElapsedTimer clock;
};

class JukeboxTest : public PlaybackFixture
{
protected:
    void SetUp() override
    {
        PlaybackFixture::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        m_formerMaker = SetPlayableDocumentMaker([] { return std::make_unique<CFakePlayableDocument>(); });
        m_recorder.clock.start();
        // The recorder joins the controller directly, apart from the jukebox, so starts and stops
        // are logged whichever listeners the jukebox has.
        Playback().AddListener(&m_recorder);
    }
    void TearDown() override
    {
        Playback().RemoveListener(&m_recorder);
        // The jukebox goes while the playback fixture still stands, because its destructor leaves
        // the controller and closes its documents.
        CJukebox::DeleteJukebox();
        SetPlayableDocumentMaker(m_formerMaker);
        PlaybackFixture::TearDown();
    }
    // A file of one quarter note (half a second at the default tempo).
    CString WriteMidiFile(const char* pszName)
    {
        const test::TBytes bytes = test::Smf(
            0, 120, { test::Bytes({ 0x00, 0x90, 60, 100, 0x78, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00 }) });
        const QString path = m_dir.filePath(QString::fromLatin1(pszName));
        QFile file(path);
        // The QFile closes on leaving the function, so the data is written out before the jukebox
        // opens the path.
        file.open(QIODevice::WriteOnly);
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return CString(path.toUtf8().constData());
    }
    // Runs the event loop and the stepped clock until the jukebox has nothing to play.
    void RunUntilIdle(CJukebox& jukebox, int nMaxMs = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        // The body runs before the first check because the Start posted by AddListener has not run
        // yet, and the jukebox would look idle. The pause state is part of the condition since no
        // document is current between two files. The limit is in real time and ends a run that
        // hangs.
        do {
            Step(10);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        } while (timer.elapsed() < nMaxMs
            && (jukebox.HasCurrentDocument() || jukebox.GetPauseState() || Playback().IsPlaying()));
        DeliverNotifications();
    }
    static CString Titles(const CJukebox& jukebox)
    {
        return jukebox.GetPlayingTitle() + "|" + jukebox.GetNextTitle();
    }

    QTemporaryDir m_dir;
    PlayableDocumentMaker m_formerMaker;
    CJukeboxRecorder m_recorder;
};

TEST_F(JukeboxTest, OneFilePlaysAndEndsWithNoTitles)
{
    CJukebox& jukebox = *CJukebox::GetJukebox(true);
    jukebox.SetPause(0);
    jukebox.GetFileList().push_back(WriteMidiFile("one.mid"));
    jukebox.AddListener(&m_recorder);
    // Runs the posted Start; until then nothing is loaded.
    DeliverNotifications();
    EXPECT_TRUE(CJukebox::IsPlaying());
    EXPECT_STREQ(Titles(jukebox).GetString(), "one.mid|----");
    RunUntilIdle(jukebox);
    EXPECT_FALSE(CJukebox::IsPlaying());
    EXPECT_EQ(m_recorder.starts.size(), 1u);
    // The start raised m_nNext to 1 with nothing left to load, and PlayNext copied it to
    // m_nCurrent, which is past the end of a list of one.
    EXPECT_STREQ(Titles(jukebox).GetString(), "----|----");
    ASSERT_FALSE(m_recorder.codes.empty());
    EXPECT_EQ(m_recorder.codes.back(), UINT(CJukeboxListener::kChanged));
}

// LoadNext skips both paths and returns null, so Start itself ends the run and no playback event
// is involved.
TEST_F(JukeboxTest, FilesThatFailToOpenEndAtOnce)
{
    CJukebox& jukebox = *CJukebox::GetJukebox(true);
    jukebox.GetFileList()
        = { CString(m_dir.filePath("missing.mid").toUtf8().constData()), CString("nowhere") };
    jukebox.AddListener(&m_recorder);
    // The first delivery runs Start, the second the notifications that Start posted.
    DeliverNotifications();
    DeliverNotifications();
    EXPECT_FALSE(jukebox.HasCurrentDocument());
    EXPECT_FALSE(Playback().IsPlaying());
    EXPECT_EQ(m_recorder.codes,
        (std::vector<UINT> {
            CJukeboxListener::kLoading, CJukeboxListener::kLoaded, CJukeboxListener::kChanged }));
}

TEST_F(JukeboxTest, PausesBetweenPiecesAndSkipsAFileThatFails)
{
    // Each round uses a new jukebox, so indexes and pause state start afresh.
    for (int nPause : { 0, 2 }) {
        m_recorder.starts.clear();
        m_recorder.stops.clear();
        CJukebox& jukebox = *CJukebox::GetJukebox(true);
        jukebox.SetPause(nPause);
        jukebox.GetFileList() = { WriteMidiFile("a.mid"), CString("broken.mid"), WriteMidiFile("b.mid") };
        jukebox.AddListener(&m_recorder);
        RunUntilIdle(jukebox);
        // Three files but two starts: the one that cannot be opened is passed over during the
        // preload and adds no wait of its own.
        ASSERT_EQ(m_recorder.starts.size(), 2u) << nPause;
        ASSERT_GE(m_recorder.stops.size(), 1u);
        // From the end of the first piece to the start of the second.
        const qint64 wait = m_recorder.starts[1] - m_recorder.stops[0];
        // Qt's coarse timers may fire up to 5 % early; how late is a busy machine's to say.
        EXPECT_GE(wait, nPause * 1000 * 94 / 100) << nPause;
        // The Stop posted here finds the jukebox gone and does nothing; the deletion on the next
        // line does the closing.
        jukebox.RemoveListener(&m_recorder);
        CJukebox::DeleteJukebox();
    }
}

// Pause in the wait between files holds the next file; Resume starts it.
TEST_F(JukeboxTest, PauseInTheWaitBetweenFilesHoldsTheNextUntilResumed)
{
    CJukebox& jukebox = *CJukebox::GetJukebox(true);
    jukebox.SetPause(1);
    jukebox.GetFileList() = { WriteMidiFile("a.mid"), WriteMidiFile("b.mid") };
    jukebox.AddListener(&m_recorder);
    // Runs for a span of real time, since the wait is a real timer that stepping the driver clock
    // does not advance.
    const auto runEvents = [this](int nMs) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < nMs) {
            Step(10);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        DeliverNotifications();
    };
    QElapsedTimer timer;
    timer.start();
    // Ends inside the wait: the first stop has been logged and the jukebox has closed that
    // document. Both are checked because the recorder may hear of the stop before the jukebox
    // does.
    while (timer.elapsed() < 60000 && (m_recorder.stops.empty() || jukebox.HasCurrentDocument())) {
        Step(10);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    ASSERT_FALSE(jukebox.HasCurrentDocument()) << "the first piece never ended";
    ASSERT_EQ(m_recorder.starts.size(), 1u);

    EXPECT_TRUE(jukebox.PostTogglePause()) << "the wait is no pause: the button offers Resume";
    DeliverNotifications();
    // The wait is 1000 ms, so 1500 ms would have let the next file start if the toggle had not
    // killed the timer.
    runEvents(1500); // past the end of the wait
    EXPECT_EQ(m_recorder.starts.size(), 1u) << "held: the next file must not start";
    EXPECT_FALSE(jukebox.HasCurrentDocument());

    // m_pauseState is still true but m_bWaiting is now false, which counts as paused.
    EXPECT_FALSE(jukebox.PostTogglePause()) << "held: the button offers Pause again";
    DeliverNotifications(); // the toggle
    DeliverNotifications(); // the start it makes
    EXPECT_TRUE(jukebox.HasCurrentDocument());
    EXPECT_EQ(m_recorder.starts.size(), 2u) << "resumed: the next file starts";
    // b.mid is index 1 of a list of two, so index 2 has no title.
    EXPECT_STREQ(Titles(jukebox).GetString(), "b.mid|----");
    RunUntilIdle(jukebox);
    EXPECT_FALSE(CJukebox::IsPlaying());
}

// Covers a path with folders, one without a slash, one ending in a slash, and an index past the
// end, which gives an empty string here rather than the "----" of the listed titles.
TEST_F(JukeboxTest, FileTitles)
{
    CJukebox& jukebox = *CJukebox::GetJukebox(true);
    jukebox.GetFileList() = { CString("/music/a.mid"), CString("plain.zav"), CString("folder/") };
    const struct
    {
        std::size_t index;
        const char* title;
    } cases[] = { { 0, "a.mid" }, { 1, "plain.zav" }, { 2, "" }, { 3, "" } };
    for (const auto& c : cases)
        EXPECT_STREQ(jukebox.GetFileTitle(c.index).GetString(), c.title) << c.index;
}

} // namespace
} // namespace qm
