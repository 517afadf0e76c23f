/*
 * Tests the wave output layer against the driver that QM_WAVE_OUT selects: the plain waveOut
 * calls, then CVstOutWaveDevice on top of them, then recording through CWaveFileWriter.
 * WaveOutTest picks the driver and its pace. WaveFileWriterTest builds on it, with immediate
 * playback and a recording source that has already stopped. Pace, tap and source would outlive a
 * test, so TearDown resets them. The sizes follow from the CD format, where 20 ms is 882 frames or
 * 3528 bytes.
 */
#include "midi/playback/waveout/wavedevice.h"
#include "midi/playback/waveout/wavefilewriter.h"
#include "midi/playback/waveout/waveout.h"

#include "framework/progress/progressinterface.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace qm {
namespace {

// The derived fields have to agree: 2 channels x 16 bits / 8 gives the block alignment of 4, and
// 44100 x 4 gives 176400 bytes a second.
const WAVEFORMATEX kCdFormat { WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0 };

// What the wave driver reported, and on which thread.
struct TWaveMessages
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<UINT> messages;
    std::vector<WAVEHDR*> done;
    bool bOnCallerThread = false;
    // Taken when the object is built, so it has to be built on the thread that makes the waveOut
    // calls.
    std::thread::id caller = std::this_thread::get_id();

    // dwInstance carries the TWaveMessages handed to waveOutOpen, which therefore has to outlive
    // the open device. For WOM_DONE, dw1 is the header that came back.
    static void Callback(HWAVEOUT, UINT uMsg, DWORD_PTR dwInstance, DWORD_PTR dw1, DWORD_PTR)
    {
        auto* self = reinterpret_cast<TWaveMessages*>(dwInstance);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->messages.push_back(uMsg);
        if (uMsg == WOM_DONE)
            self->done.push_back(reinterpret_cast<WAVEHDR*>(dw1));
        // One message delivered on the caller's thread keeps this true, so a single check at the
        // end covers open, done and close alike.
        self->bOnCallerThread = self->bOnCallerThread || std::this_thread::get_id() == self->caller;
        self->changed.notify_all();
    }
    // nCount is the total since construction, not the number still to come: after three buffers,
    // waiting for three more means passing 6. Returns false when the minute runs out.
    bool WaitForDone(size_t nCount)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::minutes(1), [&] { return done.size() >= nCount; });
    }
};

// Waits until the device has played every queued buffer (a minute at most: a hang guard).
void WaitUntilPlayed(CVstOutWaveDevice& device)
{
    const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (device.QueuedCount() > 0 && std::chrono::steady_clock::now() < guard)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class WaveOutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("QM_WAVE_OUT", "null");
        SetNullWaveOutImmediate(false);
    }
    void TearDown() override
    {
        SetNullWaveOutImmediate(false);
        // A tap may hold references to locals of the test that has just ended, so it must not stay
        // installed for the next one.
        SetNullWaveOutTap({});
    }
};

// The failing opens break one rule each: no callback type in the flags, a null callback, device 3
// where there is only one, and 24-bit samples.
TEST_F(WaveOutTest, OpenChecksCallbackModeAndFormat)
{
    TWaveMessages sink;
    HWAVEOUT hwo = nullptr;
    const auto callback = reinterpret_cast<DWORD_PTR>(&TWaveMessages::Callback);
    const auto instance = reinterpret_cast<DWORD_PTR>(&sink);
    EXPECT_EQ(waveOutGetNumDevs(), 1u);
    EXPECT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &kCdFormat, callback, instance, 0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(
        waveOutOpen(&hwo, WAVE_MAPPER, &kCdFormat, 0, instance, CALLBACK_FUNCTION), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutOpen(&hwo, 3, &kCdFormat, callback, instance, CALLBACK_FUNCTION), MMSYSERR_BADDEVICEID);
    WAVEFORMATEX format = kCdFormat;
    format.wBitsPerSample = 24;
    EXPECT_EQ(waveOutOpen(&hwo, 0, &format, callback, instance, CALLBACK_FUNCTION), WAVERR_BADFORMAT);
    WAVEOUTCAPSA caps;
    EXPECT_EQ(waveOutGetDevCaps(0, &caps, sizeof(caps)), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.wChannels, 2);
    char text[256];
    EXPECT_EQ(waveOutGetErrorTextA(WAVERR_STILLPLAYING, text, sizeof(text)), MMSYSERR_NOERROR);
    EXPECT_STRNE(text, "");
}

TEST_F(WaveOutTest, BuffersPlayInOrderAndReturnOnTheDriversThread)
{
    TWaveMessages sink;
    HWAVEOUT hwo = nullptr;
    ASSERT_EQ(
        waveOutOpen(&hwo, WAVE_MAPPER, &kCdFormat, reinterpret_cast<DWORD_PTR>(&TWaveMessages::Callback),
            reinterpret_cast<DWORD_PTR>(&sink), CALLBACK_FUNCTION),
        MMSYSERR_NOERROR);
    std::vector<char> data(3 * 3528, 1);
    WAVEHDR headers[3] = {};
    for (int i = 0; i < 3; ++i) {
        headers[i].lpData = data.data() + i * 3528;
        headers[i].dwBufferLength = 3528;
        // An unprepared header has to be refused and not queued; the driver accepts it only after
        // the prepare call below.
        EXPECT_EQ(waveOutWrite(hwo, &headers[i], sizeof(WAVEHDR)), WAVERR_UNPREPARED);
        ASSERT_EQ(waveOutPrepareHeader(hwo, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(hwo, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    // 20 ms each at the real rate: the last is still queued.
    EXPECT_EQ(waveOutUnprepareHeader(hwo, &headers[2], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    ASSERT_TRUE(sink.WaitForDone(3));
    MMTIME time {};
    time.wType = TIME_SAMPLES;
    EXPECT_EQ(waveOutGetPosition(hwo, &time, sizeof(time)), MMSYSERR_NOERROR);
    // The position counts frames, not bytes: 3 x 3528 / 4 = 2646.
    EXPECT_EQ(time.u.sample, 3u * 882);
    EXPECT_EQ(waveOutUnprepareHeader(hwo, &headers[2], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(headers[2].dwFlags & (WHDR_DONE | WHDR_PREPARED), WHDR_DONE);

    // A reset gives back what is queued, done, without playing it.
    for (int i = 0; i < 3; ++i) {
        waveOutPrepareHeader(hwo, &headers[i], sizeof(WAVEHDR));
        waveOutWrite(hwo, &headers[i], sizeof(WAVEHDR));
    }
    EXPECT_EQ(waveOutReset(hwo), MMSYSERR_NOERROR);
    ASSERT_TRUE(sink.WaitForDone(6));
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    // Taken only after the close, since the callback needs the same mutex to record WOM_CLOSE.
    std::lock_guard<std::mutex> lock(sink.mutex);
    EXPECT_EQ(sink.messages.front(), WOM_OPEN);
    EXPECT_EQ(sink.messages.back(), WOM_CLOSE);
    EXPECT_EQ(std::vector<WAVEHDR*>(sink.done.begin(), sink.done.begin() + 3),
        (std::vector<WAVEHDR*> { &headers[0], &headers[1], &headers[2] }));
    EXPECT_FALSE(sink.bOnCallerThread);
}

// 0.5 scales to 16383.753, and taking off 0.5 before truncating leaves 16383; -0.5 goes to
// -16384.253 and gives -16384. The same offset brings 1 / 32767 down to 0. Inputs beyond the range
// end up where 1 and -1 do.
TEST(VstOutWaveDeviceTest, FloatSamplesBecome16BitPcm)
{
    const struct
    {
        float fSample;
        short nPcm;
    } cases[] = { { 1.0f, 32767 }, { -1.0f, -32768 }, { 2.0f, 32767 }, { -7.5f, -32768 }, { 0.0f, 0 },
        { 0.5f, 16383 }, { -0.5f, -16384 }, { 1.0f / 32767.0f, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ(CVstOutWaveDevice::ToPcm16(c.fSample), c.nPcm) << c.fSample;
}

// 900 frames need two buffers (882 + 18) and 8 x 882 frames need the other eight, so one further
// frame finds none free. The counts hold only while no buffer has come back, hence the real rate:
// the first one alone lasts 20 ms.
TEST_F(WaveOutTest, BlocksAreCutIntoBuffersAndDroppedWhenAllAreQueued)
{
    std::mutex tapMutex;
    std::vector<DWORD> played;
    // Notes the size of each buffer played. The vector and its mutex are declared before the
    // device so that they outlive it.
    SetNullWaveOutTap([&](const char*, DWORD dwBytes) {
        std::lock_guard<std::mutex> lock(tapMutex);
        played.push_back(dwBytes);
    });
    CVstOutWaveDevice device;
    ASSERT_TRUE(device.Open(kCdFormat, WAVE_MAPPER, nullptr, 0, CALLBACK_FUNCTION));
    EXPECT_EQ(device.GetBufferCount(), 10u);
    std::vector<float> left(8820, 0.25f), right(8820, -0.25f);
    ASSERT_TRUE(device.WriteBlock(left.data(), right.data(), 900));
    EXPECT_EQ(device.QueuedCount(), 2u);
    ASSERT_TRUE(device.WriteBlock(left.data(), right.data(), 8 * 882));
    EXPECT_EQ(device.QueuedCount(), 10u);
    EXPECT_FALSE(device.WriteBlock(left.data(), right.data(), 1));
    WaitUntilPlayed(device);
    EXPECT_EQ(device.QueuedCount(), 0u);
    EXPECT_TRUE(device.Close());
    std::lock_guard<std::mutex> lock(tapMutex);
    ASSERT_EQ(played.size(), 10u);
    EXPECT_EQ(played[0], 882u * 4);
    EXPECT_EQ(played[1], 18u * 4);
    EXPECT_EQ(played[2], 882u * 4);
}

// A recording source that has stopped playing at once.
class CStoppedSource : public IWaveRecordingSource
{
public:
    // With this false, Run asks for the end after its first pass, yet it still writes the chunks
    // already queued.
    bool IsPlaying() override { return false; }
    long long GetPlayPosition() override { return 0; }
    long long GetPlayEndTime() override { return 1; }
};

class WaveFileWriterTest : public WaveOutTest
{
protected:
    void SetUp() override
    {
        WaveOutTest::SetUp();
        // Has to follow the base SetUp, which turns immediate playback off.
        SetNullWaveOutImmediate(true);
        // The earlier source is kept for TearDown; otherwise the global pointer would go on
        // referring to a member of a destroyed fixture.
        pPrevious = SetWaveRecordingSource(&source);
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override
    {
        SetWaveRecordingSource(pPrevious);
        WaveOutTest::TearDown();
    }
    CString Path(const char* pszName) const
    {
        return CString((folder.path() + "/" + pszName).toUtf8().constData());
    }
    static bool RunWriter(CWaveFileWriter& writer)
    {
        CProgressInterface progress([&writer](CProgressInterface& task) {
            writer.Run(task);
            return !task.IsCancelled();
        });
        return progress.Run();
    }
    static QByteArray Read(const CString& path)
    {
        QFile file(QString::fromUtf8(path.GetString()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    CStoppedSource source;
    IWaveRecordingSource* pPrevious = nullptr;
    QTemporaryDir folder;
};

// 1000 bytes of sound and 91728 of trailing silence make a data size of 92728. The RIFF size adds
// the 36 header bytes between its own field and the data.
TEST_F(WaveFileWriterTest, HeaderDataAndTrailingSilence)
{
    CWaveFileWriter writer(Path("one.wav"));
    writer.PrepareBuffers(100, 3528);
    writer.SetFormat(2, 44100, 16);
    const std::vector<char> data(1000, 7);
    ASSERT_TRUE(writer.AppendData(data.data(), 1000));
    ASSERT_TRUE(RunWriter(writer));
    const QByteArray file = Read(Path("one.wav"));
    ASSERT_EQ(file.size(), 44 + 1000 + 91728);
    EXPECT_EQ(file.left(4), "RIFF");
    EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 4), 92728u + 36);
    EXPECT_EQ(file.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 16), 16u);
    EXPECT_EQ(qFromLittleEndian<quint16>(file.constData() + 20), 1u);
    EXPECT_EQ(qFromLittleEndian<quint16>(file.constData() + 22), 2u);
    EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 24), 44100u);
    EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 28), 176400u);
    EXPECT_EQ(qFromLittleEndian<quint16>(file.constData() + 32), 4u);
    EXPECT_EQ(qFromLittleEndian<quint16>(file.constData() + 34), 16u);
    EXPECT_EQ(file.mid(36, 4), "data");
    EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 40), 92728u);
    EXPECT_EQ(file.mid(44, 1000), QByteArray(1000, 7));
    EXPECT_EQ(file.mid(1044), QByteArray(91728, 0));
}

// With one buffer and no Run to drain it, the second chunk finds the pool empty. That marks the
// recording as dropped, so Run cancels and removes the file instead of keeping one with a gap.
TEST_F(WaveFileWriterTest, ADroppedChunkFailsTheRecording)
{
    CWaveFileWriter writer(Path("full.wav"));
    writer.PrepareBuffers(1, 3528);
    writer.SetFormat(2, 44100, 16);
    const std::vector<char> data(3528, 1);
    EXPECT_TRUE(writer.AppendData(data.data(), 3528));
    EXPECT_FALSE(writer.AppendData(data.data(), 3528));
    EXPECT_TRUE(writer.HasDropped());
    EXPECT_FALSE(RunWriter(writer));
    EXPECT_FALSE(QFile::exists(QString::fromUtf8(Path("full.wav").GetString())));
}

TEST_F(WaveFileWriterTest, OnlyTheSilenceBeforeTheFirstSoundIsLeftOut)
{
    CVstOutWaveDevice device;
    ASSERT_TRUE(device.Open(kCdFormat, WAVE_MAPPER, nullptr, 0, CALLBACK_FUNCTION));
    // The test may delete the writer only once it is detached again, because a device destroyed
    // with a writer attached deletes it.
    auto* pWriter = new CWaveFileWriter(Path("rest.wav"));
    ASSERT_TRUE(device.AttachWriter(pWriter));
    EXPECT_EQ(device.GetWriter(), pWriter);
    std::vector<float> silence(882, 0.0f), sound(882, 0.5f), late(882, 0.0f);
    std::fill(late.begin() + 100, late.end(), 1.0f);
    const auto write = [&](const std::vector<float>& block) {
        // Each block waits until the one before has played, so none is refused for want of a
        // buffer.
        WaitUntilPlayed(device);
        ASSERT_TRUE(device.WriteBlock(block.data(), block.data(), 882));
    };
    write(silence);
    write(late); // the sound starts at frame 100
    write(silence); // a rest
    write(sound);
    ASSERT_TRUE(RunWriter(*pWriter));
    ASSERT_TRUE(device.AttachWriter(nullptr));
    delete pWriter;
    const QByteArray file = Read(Path("rest.wav"));
    // The first block is left out, the second keeps 882 - 100 = 782 frames, and the last two stay
    // whole: 2546 frames, or 10184 bytes.
    const int nFrames = 782 + 882 + 882;
    ASSERT_EQ(file.size(), 44 + nFrames * 4 + 91728);
    const auto sample
        = [&](int nFrame) { return qFromLittleEndian<qint16>(file.constData() + 44 + 4 * nFrame); };
    EXPECT_EQ(sample(0), 32767);
    EXPECT_EQ(sample(781), 32767);
    EXPECT_EQ(sample(782), 0);
    EXPECT_EQ(sample(782 + 881), 0);
    EXPECT_EQ(sample(782 + 882), 16383);
    EXPECT_EQ(sample(nFrames - 1), 16383);
}

} // namespace
} // namespace qm
