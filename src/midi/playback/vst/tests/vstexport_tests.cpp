#include "midi/playback/audioexport/mp3export.h"
#include "midi/playback/vst/tests/vsttestsupport.h"
#include "midi/playback/vst/vstdevice.h"
#include "midi/playback/waveout/wavedevice.h"
#include "midi/playback/waveout/wavefilewriter.h"

#include "framework/progress/progressinterface.h"

#include <QFileInfo>
#include <QProcess>

#include <chrono>
#include <map>
#include <thread>

namespace qm {
namespace {

using test::EngineClock;
using test::VstTest;

// The piece: the messages sent before each block (by block number) and its length in blocks. The
// engine's clock is stepped one block at a time, so every message is stamped before its block's
// time and sounds from the block's last frame on.
const std::map<int, std::vector<DWORD>> kPieceEvents = {
    { 3, { 0x7F3C90 } },
    { 10, { 0x003C80 } }, // a rest of eight blocks follows
    { 18, { 0x404090 } },
    { 25, { 0x204390 } },
    { 30, { 0x004080, 0x004380 } },
};
const int kPieceBlocks = 34;
const int kBlockFrames = 882;

// The test instrument's signal for the piece, frame by frame.
std::vector<float> PieceSignal()
{
    std::vector<float> signal;
    double level = 0.0;
    std::map<int, double> sounding;
    for (int block = 0; block < kPieceBlocks; ++block) {
        signal.insert(signal.end(), kBlockFrames - 1, float(level));
        auto events = kPieceEvents.find(block);
        if (events != kPieceEvents.end()) {
            for (DWORD message : events->second) {
                const int note = int((message >> 8) & 0x7F);
                const int velocity = int((message >> 16) & 0x7F);
                level -= sounding[note];
                sounding[note] = (message & 0xF0) == 0x90 ? velocity / 127.0 : 0.0;
                level += sounding[note];
            }
        }
        signal.push_back(float(level < 1e-9 ? 0.0 : level));
    }
    return signal;
}

// Plays the piece through the device on a thread of its own, stepping the engine's clock.
class CPiecePlayer : public IAudioExportDocument, public IWaveRecordingSource
{
public:
    explicit CPiecePlayer(CVstDevice& device)
        : m_device(device)
    {
    }
    ~CPiecePlayer() override { StopMidi(); }
    CMidi* GetExportMidi() override { return nullptr; }
    void PlayMidi() override
    {
        StopMidi();
        m_bPlaying = true;
        m_thread = std::thread([this] { Play(); });
    }
    void StopMidi() override
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool IsPlaying() override { return m_bPlaying; }
    long long GetPlayPosition() override { return m_nBlock; }
    long long GetPlayEndTime() override { return kPieceBlocks; }
    bool IsComplete() const { return m_bComplete; }

private:
    void Play()
    {
        CPlayerEngine& engine = m_device.GetHost().GetEngine();
        const UINT nFirst = engine.GetRenderedBlocks();
        bool bComplete = true;
        for (int block = 0; block < kPieceBlocks && bComplete; ++block) {
            auto events = kPieceEvents.find(block);
            if (events != kPieceEvents.end()) {
                for (DWORD message : events->second)
                    m_device.SendMidiMessage(message);
            }
            // The first step passes the period by 1 ms; the carry keeps every later step at 20 ms.
            EngineClock() += block == 0 && nFirst == 0 ? 21 : 20;
            const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while (engine.GetRenderedBlocks() < nFirst + UINT(block) + 1
                && std::chrono::steady_clock::now() < guard)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            bComplete = engine.GetRenderedBlocks() == nFirst + UINT(block) + 1;
            m_nBlock = block + 1;
        }
        m_bComplete = bComplete;
        m_bPlaying = false;
    }

    CVstDevice& m_device;
    std::thread m_thread;
    std::atomic<bool> m_bPlaying { false };
    std::atomic<bool> m_bComplete { false };
    std::atomic<int> m_nBlock { 0 };
};

QString VstToolOutput(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << ": " << process.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Compares the WAV file's samples with the expected 16-bit signal (a raw file) with numpy: the
// largest difference of the signal, and whether the rest of the file is silent.
const char* const kCompareScript = R"(
import sys, wave, numpy
w = wave.open(sys.argv[1], 'rb')
assert (w.getframerate(), w.getsampwidth(), w.getnchannels()) == (44100, 2, 2)
data = numpy.frombuffer(w.readframes(w.getnframes()), dtype='<i2').reshape(-1, 2)
expected = numpy.fromfile(sys.argv[2], dtype='<i2')
n = len(expected)
diff = max(numpy.abs(data[:n, 0].astype(int) - expected).max(), numpy.abs(data[:n, 1].astype(int) - expected).max())
print(diff, int(numpy.all(data[n:] == 0)), len(data) - n)
)";

class VstExportTest : public VstTest
{
protected:
    void SetUp() override
    {
        VstTest::SetUp();
        UseSynth();
        SetNativeVstDeviceMaker(nullptr); // the program's own VST device
        void* pHandle = nullptr;
        ASSERT_EQ(NativeMidiOutOpen(&pHandle, kNativeVstDevice, 0, 0, 0), MMSYSERR_NOERROR);
        pDevice = static_cast<CVstDevice*>(pHandle);
        player = std::make_unique<CPiecePlayer>(*pDevice);
        pPreviousSource = SetWaveRecordingSource(player.get());
    }
    void TearDown() override
    {
        SetWaveRecordingSource(pPreviousSource);
        player.reset();
        CloseNativeSoundsDevices();
        SetNativeVstDeviceMaker(nullptr);
        VstTest::TearDown();
    }
    QString Q(const char* pszName) const { return QString::fromUtf8(PathIn(pszName).GetString()); }

    CVstDevice* pDevice = nullptr;
    std::unique_ptr<CPiecePlayer> player;
    IWaveRecordingSource* pPreviousSource = nullptr;
};

TEST_F(VstExportTest, RecordsThePieceAsWaveAndExportsItAsMp3)
{
    pDevice->BeginFileRecording(PathIn("piece.wav"));
    CAudioFileWriter* pWriter = pDevice->GetFileWriter();
    ASSERT_NE(pWriter, nullptr);
    CProgressInterface progress([&](CProgressInterface& task) {
        pWriter->Run(task);
        return !task.IsCancelled();
    });
    ASSERT_TRUE(pWriter->BeginExport(*player));
    ASSERT_TRUE(progress.Run());
    player->StopMidi();
    ASSERT_TRUE(player->IsComplete());
    pDevice->EndFileRecording();
    EXPECT_EQ(pDevice->GetFileWriter(), nullptr);

    // The expected samples: the signal from its first sound on, rests included.
    const std::vector<float> signal = PieceSignal();
    size_t nFirst = 0;
    while (nFirst < signal.size() && signal[nFirst] == 0.0f)
        ++nFirst;
    ASSERT_EQ(nFirst, size_t(3 * kBlockFrames + kBlockFrames - 1));
    QFile expected(Q("expected.raw"));
    ASSERT_TRUE(expected.open(QIODevice::WriteOnly));
    for (size_t i = nFirst; i < signal.size(); ++i) {
        const qint16 value = CVstOutWaveDevice::ToPcm16(signal[i]);
        expected.write(reinterpret_cast<const char*>(&value), 2);
    }
    expected.close();
    const qint64 nFrames = qint64(signal.size() - nFirst);

    EXPECT_EQ(VstToolOutput("soxi", { "-r", Q("piece.wav") }), "44100");
    EXPECT_EQ(VstToolOutput("soxi", { "-b", Q("piece.wav") }), "16");
    EXPECT_EQ(VstToolOutput("soxi", { "-c", Q("piece.wav") }), "2");
    EXPECT_EQ(VstToolOutput("soxi", { "-s", Q("piece.wav") }).toLongLong(), nFrames + 91728 / 4);
    EXPECT_EQ(QFileInfo(Q("piece.wav")).size(), 44 + nFrames * 4 + 91728);
    EXPECT_EQ(VstToolOutput("/usr/bin/python3", { "-c", kCompareScript, Q("piece.wav"), Q("expected.raw") }),
        QString("0 1 %1").arg(91728 / 4));

    // The MP3 export records the same piece through the device and encodes it.
    ASSERT_TRUE(ExportDocumentToMp3(*player, PathIn("piece.mp3")));
    player->StopMidi();
    VstToolOutput("lame", { "--quiet", "--decode", Q("piece.mp3"), Q("decoded.wav") });
    // Durations in seconds: without stored MP3 options the encoder may resample.
    const double fRate = VstToolOutput("soxi", { "-r", Q("decoded.wav") }).toDouble();
    ASSERT_GT(fRate, 0.0);
    const double fDecoded = VstToolOutput("soxi", { "-s", Q("decoded.wav") }).toDouble() / fRate;
    EXPECT_NEAR(fDecoded, double(nFrames + 91728 / 4) / 44100.0, 2 * 1152 / fRate) << fRate;
}

} // namespace
} // namespace qm
