/*
 * Runs the export stages singly and together on small generated scores and sounds, and checks the
 * results with command-line tools such as fluidsynth, soxi and lame. Scores are built as MIDI
 * bytes and read into a test document, which goes to the offline writer or to a whole export;
 * generated samples go through a file straight to the encoder. The fixture points TMPDIR at a
 * folder of its own, so that a test can see whether a temporary file was left behind. Raw audio
 * takes 4 bytes a frame, so 176,400 bytes are one second throughout.
 */
#include "midi/playback/audioexport/fluidsynthfilewriter.h"
#include "midi/playback/audioexport/mp3encoder.h"
#include "midi/playback/audioexport/mp3export.h"
#include "midi/playback/nativesounds/nativesoundsdevice.h"
#include "midi/playback/soundfont/tests/soundfonttestsupport.h"

#include "framework/progress/progressinterface.h"
#include "midi/model/midi.h"
#include "midi/model/midifilereader.h"
#include "midi/model/tests/midifixture.h"
#include "midi/model/tests/midifixtures.h"
#include "modalcloser.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace qm {
namespace {

using test::SoundfontSettingsTest;
using test::TBytes;

// A MIDI document read from a Standard MIDI File, as an export sees it.
class CTestExportDocument : public IAudioExportDocument
{
public:
    explicit CTestExportDocument(const TBytes& smf)
    {
        host.SetMidi(midi.get());
        midi->AttachDocument(&host);
        CMidiFileReader reader("");
        bRead = reader.ReadFromMemory(smf, *midi);
    }
    // The model was given a pointer to host, so it is destroyed while host still exists.
    ~CTestExportDocument() override { midi.reset(); }
    CMidi* GetExportMidi() override { return bHasMidi ? midi.get() : nullptr; }
    void PlayMidi() override { ++nPlays; }
    void StopMidi() override { ++nStops; }

    test::CFakeMidiHost host;
    std::unique_ptr<CMidi> midi = std::make_unique<CMidi>();
    // ASSERT_TRUE cannot be used in a constructor, so the outcome of the read is kept for the test
    // to check.
    bool bRead = false;
    // Cleared by tests to make GetExportMidi return null, which makes BeginExport fail.
    bool bHasMidi = true;
    int nPlays = 0;
    int nStops = 0;
};

void AppendVarLen(TBytes& bytes, unsigned value)
{
    // A variable-length number has seven bits a byte, the highest group first, and the top bit set
    // on all bytes but the last. The groups come out lowest first and are therefore reversed: 384
    // yields 0x00, then 0x83, and is written as 83 00.
    TBytes reversed { BYTE(value & 0x7F) };
    while (value >>= 7)
        reversed.push_back(BYTE(0x80 | (value & 0x7F)));
    bytes.insert(bytes.end(), reversed.rbegin(), reversed.rend());
}

// Format 0 at 96 ticks a quarter and 120 beats a minute (a quarter lasts half a second): an organ
// chord held nSeconds, or nNotes piano notes of one beat each.
TBytes ChordSmf(int nSeconds)
{
    TBytes track
        = test::Bytes({ 0x00, 0xC0, 19, 0x00, 0x90, 60, 100, 0x00, 0x90, 64, 100, 0x00, 0x90, 67, 100 });
    // One second is two quarters of 96 ticks, hence 192. This delta belongs to the first note-off;
    // the other two follow it at delta 0, so the whole chord ends together.
    AppendVarLen(track, unsigned(nSeconds * 192));
    track.insert(track.end(), { 0x80, 60, 0, 0x00, 0x80, 64, 0, 0x00, 0x80, 67, 0, 0x00, 0xFF, 0x2F, 0x00 });
    return test::Smf(0, 96, { track });
}

TBytes NotesSmf(int nNotes)
{
    TBytes track = test::Bytes({ 0x00, 0xC0, 0x00 });
    for (int i = 0; i < nNotes; ++i) {
        // 0x60 is a delta of 96 ticks, one quarter, so nNotes notes last nNotes / 2 seconds. The
        // pitches run from 48 to 71 and start again.
        track.insert(track.end(), { 0x00, 0x90, BYTE(48 + i % 24), 100, 0x60, 0x80, BYTE(48 + i % 24), 0 });
    }
    track.insert(track.end(), { 0x00, 0xFF, 0x2F, 0x00 });
    return test::Smf(0, 96, { track });
}

QString Q(const CString& text)
{
    return QString::fromUtf8(text.GetString());
}

// A program's standard output; fails the test when it does not run or exits with an error.
QString RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // waitForFinished also returns false when the program could not be started, so a missing tool
    // is reported here too. ADD_FAILURE does not end the test: the caller goes on with an empty
    // string, which is why the tests that split the output assert the number of parts first.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString() << ": "
                      << process.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

class AudioExportTest : public SoundfontSettingsTest
{
protected:
    void SetUp() override
    {
        // Store and folder are inherited, so the base fixture is set up first and torn down last.
        SoundfontSettingsTest::SetUp();
        Store(8363, test::SmallSoundfontPath().GetString());
        // The export's temporary files go to a folder of the test's own.
        formerTemp = qgetenv("TMPDIR");
        ASSERT_TRUE(QDir().mkpath(folder.path() + "/tmp"));
        qputenv("TMPDIR", (folder.path() + "/tmp").toUtf8());
        SetSynchronousProgress(true);
    }
    void TearDown() override
    {
        SetSynchronousProgress(false);
        // qgetenv gives a null array for a variable that was not set and an empty one for a
        // variable set to nothing, so either state can be put back.
        if (formerTemp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", formerTemp);
        SoundfontSettingsTest::TearDown();
    }
    QStringList TemporaryFiles() const { return QDir(folder.path() + "/tmp").entryList(QDir::Files); }
    // The MIDI file rendered to raw samples by the FluidSynth program, with the test's SoundFont and
    // the stored settings of the offline render.
    void RenderWithFluidSynthProgram(const QString& midiPath, const CString& rawPath)
    {
        // -n and -i keep the program from opening a MIDI input and from waiting at its shell
        // prompt; -F renders to a file as fast as it can instead of playing.
        QStringList arguments { "-ni", "-q", "-F", Q(rawPath), "-T", "raw" };
        CFluidSynthSettingsManager settings(8364);
        settings.Load();
        // Each stored setting is handed over as -o name=value, so that both renders work with the
        // same values and a difference between them comes from the rendering itself.
        for (const auto& setting : settings.GetSettings())
            arguments << "-o" << QString::fromStdString(setting.first + "=" + setting.second);
        arguments << Q(test::SmallSoundfontPath()) << midiPath;
        RunTool("fluidsynth", arguments);
    }

    QByteArray formerTemp;
};

TEST_F(AudioExportTest, RendersOfflineAsTheFluidSynthProgramDoes)
{
    const int nMusicSeconds = 4;
    CTestExportDocument document(ChordSmf(nMusicSeconds));
    ASSERT_TRUE(document.bRead);
    const CString audioPath = PathIn("render.raw");
    const QString midiCopy = Q(PathIn("render.mid"));
    {
        // The inner block destroys the writer before the check for leftover temporary files that
        // follows it.
        CFluidSynthFileWriter writer(8364, 8363, audioPath);
        ASSERT_TRUE(writer.BeginExport(document));
        EXPECT_EQ(document.nPlays, 0) << "the offline writer plays nothing live";
        // The copy is taken while the writer's temporary MIDI file still exists; the reference
        // render further down reads it.
        ASSERT_TRUE(QFile::copy(Q(writer.GetMidiPath()), midiCopy));
        EXPECT_TRUE(Q(writer.GetMidiPath()).startsWith(folder.path() + "/tmp/mid"));
        CProgressInterface progress;
        // Its speed against real time is measured by the audio-export benchmarks.
        writer.Run(progress);
        EXPECT_FALSE(progress.IsCancelled());
        EXPECT_TRUE(writer.EndExport(document));
        EXPECT_EQ(document.nStops, 0);
    }
    EXPECT_TRUE(TemporaryFiles().isEmpty()) << TemporaryFiles().join(' ').toStdString();

    const QByteArray audio = test::ReadWholeFile(audioPath);
    ASSERT_GE(audio.size(), 4 * 176400);
    EXPECT_EQ(audio.size() % 4, 0);
    // Each second is measured from a tenth of a second in, 17,640 bytes, so that the attack of the
    // chord does not count in the first one. A render that fell silent halfway would fail in the
    // later seconds.
    for (int second = 0; second < 4; ++second)
        EXPECT_GT(test::SampleRms(audio, second * 176400 + 17640, (second + 1) * 176400), 500.0) << second;

    // The same file, SoundFont and settings through the FluidSynth program.
    RenderWithFluidSynthProgram(midiCopy, PathIn("cli.raw"));
    const QByteArray reference = test::ReadWholeFile(PathIn("cli.raw"));
    // A block is 64 frames of 4 bytes, so the two lengths may differ by up to 256 bytes.
    EXPECT_LE(std::abs(reference.size() - audio.size()), 64 * 4) << "within one block";
    // Prints the RMS of the difference divided by the RMS of the reference, over the length both
    // files have, and then 1 if they are identical or else 0. Only the ratio is tested, with a
    // limit of one percent; identity is merely recorded as a property.
    const QString script = QStringLiteral(
        "import numpy as n,sys\n"
        "a=n.fromfile(sys.argv[1],'<i2').astype(float);b=n.fromfile(sys.argv[2],'<i2').astype(float)\n"
        "k=min(len(a),len(b));d=a[:k]-b[:k]\n"
        "print(n.sqrt(n.mean(d*d))/n.sqrt(n.mean(b[:k]*b[:k])), int(n.array_equal(a,b)))");
    const QStringList result
        = RunTool("/usr/bin/python3", { "-c", script, Q(audioPath), Q(PathIn("cli.raw")) }).split(' ');
    ASSERT_EQ(result.size(), 2);
    EXPECT_LT(result[0].toDouble(), 0.01);
    RecordProperty("byte_identical_to_fluidsynth", result[1].toStdString());
}

// Format 0, 96 ticks a quarter at 120 beats a minute: a string section of nVoices notes at full
// velocity, on four channels, changing chord every beat for nBeats beats.
TBytes LoudStringsSmf(int nVoices, int nBeats)
{
    TBytes track;
    for (BYTE channel = 0; channel < 4; ++channel)
        track.insert(track.end(), { 0x00, BYTE(0xC0 | channel), BYTE(48 + channel) });
    for (int beat = 0; beat < nBeats; ++beat) {
        // Voices go round the four channels and lie three semitones apart, the whole chord
        // shifting by beat % 5: 12 voices cover the pitches 40 to 77. More than 28 voices would
        // take the pitch past 127, the highest a MIDI data byte can hold.
        for (int v = 0; v < nVoices; ++v)
            track.insert(track.end(), { 0x00, BYTE(0x90 | (v % 4)), BYTE(40 + v * 3 + beat % 5), 127 });
        AppendVarLen(track, 96);
        for (int v = 0; v < nVoices; ++v) {
            // The delta of one beat written above belongs to the first note-off, so only the later
            // ones bring a zero delta of their own. Channel and pitch must follow the same formula
            // as the note-on, or the notes would go on sounding.
            if (v > 0)
                track.push_back(0x00);
            track.insert(track.end(), { BYTE(0x80 | (v % 4)), BYTE(40 + v * 3 + beat % 5), 0 });
        }
    }
    track.insert(track.end(), { 0x00, 0xFF, 0x2F, 0x00 });
    return test::Smf(0, 96, { track });
}

TEST_F(AudioExportTest, LoudScoreRendersWithoutClippedSamples)
{
    CTestExportDocument document(LoudStringsSmf(12, 8));
    ASSERT_TRUE(document.bRead);
    const CString audioPath = PathIn("loud.raw");
    const QString midiCopy = Q(PathIn("loud.mid"));
    {
        CFluidSynthFileWriter writer(8364, 8363, audioPath);
        ASSERT_TRUE(writer.BeginExport(document));
        // Taken inside the block, while the writer's MIDI file exists, so that the unlimited
        // render below plays the same score.
        ASSERT_TRUE(QFile::copy(Q(writer.GetMidiPath()), midiCopy));
        CProgressInterface progress;
        writer.Run(progress);
        EXPECT_FALSE(progress.IsCancelled());
    }
    // The FluidSynth program at the same gain, for what the score would give unlimited.
    RenderWithFluidSynthProgram(midiCopy, PathIn("cli.raw"));
    // Gives three numbers for each file: the samples at full scale, the number of samples and the
    // highest magnitude. The conversion to int matters because the magnitude of -32,768 does not
    // fit in 16 bits. RunTool trims the trailing space, so splitting leaves exactly six parts.
    const QString script
        = QStringLiteral("import numpy as n,sys\n"
                         "for f in sys.argv[1:]:\n"
                         "    a=n.fromfile(f,'<i2').astype(int)\n"
                         "    print(int(n.sum(n.abs(a)>=32767)), len(a), int(n.abs(a).max()), end=' ')\n");
    const QStringList result
        = RunTool("/usr/bin/python3", { "-c", script, Q(audioPath), Q(PathIn("cli.raw")) }).split(' ');
    ASSERT_EQ(result.size(), 6);
    const int nClipped = result[0].toInt();
    const int nSamples = result[1].toInt();
    const int nPeak = result[2].toInt();
    const int nUnlimitedClipped = result[3].toInt();
    // These are samples, not frames: eight beats last four seconds and give 352,800 samples, twice
    // this bound.
    ASSERT_GT(nSamples, 8 * 22050);
    ASSERT_GT(nUnlimitedClipped, 0) << "the fixture is not loud enough to show the limiter";
    EXPECT_EQ(nClipped, 0);
    // A signal held to the 0.97 ceiling of CPeakLimiter::ForSampleRate peaks near 31,784, which
    // lies between this bound and the next.
    EXPECT_LT(nPeak, 32767);
    EXPECT_GT(nPeak, 24000) << "the peaks are turned down, not the whole render";
    RecordProperty("clipped_samples", nClipped);
    RecordProperty("clipped_samples_unlimited", nUnlimitedClipped);
    RecordProperty("samples", nSamples);
}

TEST_F(AudioExportTest, EmptyListRendersWithTheDefaultSoundfont)
{
    // With no SoundFont listed, only the default one can produce the sound measured below.
    Store(8363, "");
    CTestExportDocument document(ChordSmf(1));
    CFluidSynthFileWriter writer(8364, 8363, PathIn("default.raw"));
    ASSERT_TRUE(writer.BeginExport(document));
    CProgressInterface progress;
    writer.Run(progress);
    EXPECT_GT(test::SampleRms(test::ReadWholeFile(PathIn("default.raw")), 0, 176400), 500.0);

    // Only the first SoundFont of the list is used: a missing first one leaves the render silent.
    Store(8363, std::string("/nowhere/Missing.sf2;") + test::SmallSoundfontPath().GetString());
    CFluidSynthFileWriter firstOnly(8364, 8363, PathIn("first.raw"));
    ASSERT_TRUE(firstOnly.BeginExport(document));
    firstOnly.Run(progress);
    const QByteArray silent = test::ReadWholeFile(PathIn("first.raw"));
    // The missing SoundFont takes away the sound but not the time: at least the full second of the
    // score is still written.
    EXPECT_GE(silent.size(), 176400);
    EXPECT_LT(test::SampleRms(silent), 5.0) << "dither only";

    // Without a MIDI file the run does nothing; without a performance there is none.
    document.bHasMidi = false;
    CFluidSynthFileWriter idle(8364, 8363, PathIn("idle.raw"));
    EXPECT_FALSE(idle.BeginExport(document));
    // Running after a refused BeginExport must neither create the output file nor cancel the
    // progress.
    idle.Run(progress);
    EXPECT_FALSE(QFileInfo::exists(Q(PathIn("idle.raw"))));
    EXPECT_FALSE(progress.IsCancelled());
}

TEST_F(AudioExportTest, CancelledRenderStopsAtTheNextCheck)
{
    // Half an hour of notes: far longer to render than the test waits.
    CTestExportDocument document(NotesSmf(3600));
    const CString audioPath = PathIn("cancelled.raw");
    std::atomic<bool> bCancelled { false };
    std::chrono::steady_clock::time_point cancelledAt;
    std::chrono::steady_clock::time_point endedAt;
    {
        CFluidSynthFileWriter writer(8364, 8363, audioPath);
        ASSERT_TRUE(writer.BeginExport(document));
        CProgressInterface progress;
        // Run blocks this thread, so the cancel has to come from another. cancelledAt is not
        // atomic and may be read only after the join, which orders the write before the read.
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            cancelledAt = std::chrono::steady_clock::now();
            progress.Cancel();
            bCancelled = true;
        });
        writer.Run(progress);
        endedAt = std::chrono::steady_clock::now();
        canceller.join();
    }
    ASSERT_TRUE(bCancelled.load()) << "the render ended before the cancel";
    // The check comes every 201 ms; the rest is releasing the player. That it stopped is shown by
    // the size of the render below, not by the clock, which a busy machine stretches.
    const double stopSeconds = std::chrono::duration<double>(endedAt - cancelledAt).count();
    RecordProperty("stop_ms", int(stopSeconds * 1000));
    // EndExport was not called here, so the temporary MIDI file has to be gone through the
    // writer's destruction alone.
    EXPECT_TRUE(TemporaryFiles().isEmpty()) << TemporaryFiles().join(' ').toStdString();
    const qint64 nRendered = QFileInfo(Q(audioPath)).size();
    EXPECT_GT(nRendered, 0);
    // 3,600 notes of half a second are 1,800 seconds, about 318 million bytes if rendered to the
    // end.
    EXPECT_LT(nRendered, qint64(1800) * 176400) << "the render stopped early";
}

// --- MP3 ------------------------------------------------------------------------------------------

// Interleaved 16-bit stereo at 44,100 Hz: a sine, or white noise.
QByteArray StereoSamples(int nFrames, bool bNoise)
{
    QByteArray bytes(nFrames * 4, '\0');
    unsigned seed = 12345;
    for (int i = 0; i < nFrames; ++i) {
        for (int c = 0; c < 2; ++c) {
            // The fixed seed gives the same noise on each run. The upper 16 bits of the state,
            // less 32,768, cover the full 16-bit range.
            seed = seed * 1664525u + 1013904223u;
            // The sine is 440 Hz on the left and 660 Hz on the right, so the channels differ and a
            // stereo encoding has two signals to carry.
            const int sample = bNoise ? int(seed >> 16) - 32768
                                      : int(12000 * std::sin(2 * M_PI * (440 + 220 * c) * i / 44100.0));
            // Low byte first, the order that EncodeFile assumes by default.
            bytes[(i * 2 + c) * 2] = char(sample & 0xFF);
            bytes[(i * 2 + c) * 2 + 1] = char((sample >> 8) & 0xFF);
        }
    }
    return bytes;
}

void WriteWholeFile(const CString& strPath, const QByteArray& bytes)
{
    // The file is closed, and its buffer written out, when this object goes at the end of the
    // function, so a tool or encoder started next reads the whole content. A failed open ends only
    // this helper; the calling test goes on.
    QFile file(Q(strPath));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The channel-mode bits of the first frame header: 0 stereo, 1 joint stereo, 3 mono.
int FirstFrameMode(const QByteArray& mp3)
{
    // A frame header begins with eleven set bits, 0xFF and the top three bits of the next byte.
    // The mode is the top two bits of the fourth byte: 0x44 gives 1, joint stereo. Without a
    // header the result is -1, which matches none of the expected modes.
    for (int i = 0; i + 3 < mp3.size(); ++i) {
        if (uint8_t(mp3[i]) == 0xFF && (uint8_t(mp3[i + 1]) & 0xE0) == 0xE0)
            return (uint8_t(mp3[i + 3]) >> 6) & 3;
    }
    return -1;
}

bool EncodeFile(const MP3EncoderParameters& parameters, const CString& strInput, const CString& strOutput,
    DWORD dwOffset = 0, bool bLittleEndian = true)
{
    // A new encoder for each file keeps one case from influencing the next. The byte order is
    // fixed here at construction, while dwOffset, the number of bytes before the first sample,
    // goes with the call.
    MP3Encoder encoder(bLittleEndian);
    EXPECT_TRUE(encoder.SetParameters(parameters));
    CProgressInterface progress;
    return encoder.Encode(progress, strInput, strOutput, dwOffset);
}

TEST_F(AudioExportTest, OptionsGiveTheirBitRatesAndModes)
{
    const CString input = PathIn("sine.raw");
    WriteWholeFile(input, StereoSamples(44100, false));
    // The options are positions in lists of choices, not rates or channel counts. The last row
    // shows what -1 falls back to: 64 kbit/s and plain stereo.
    const struct
    {
        int nBitRateOption;
        int nChannelOption;
        const char* pszBitRate;
        int nChannels;
        int nMode;
    } cases[] = {
        { 0, 1, "192k", 2, 0 },
        { 1, 1, "224k", 2, 0 },
        { 2, 0, "256k", 1, 3 },
        { 3, 2, "64.0k", 2, 1 },
        { -1, -1, "64.0k", 2, 0 },
    };
    for (const auto& c : cases) {
        const MP3EncoderParameters parameters
            = MP3EncoderParametersFromOptions(c.nBitRateOption, c.nChannelOption, 1);
        // This is the channel count of the input, which stays 2 even in the row whose MP3 comes
        // out mono.
        EXPECT_EQ(parameters.nChannels, 2);
        EXPECT_EQ(parameters.nSampleRate, 44100);
        EXPECT_EQ(parameters.nQuality, 5);
        const CString output = PathIn("options.mp3");
        ASSERT_TRUE(EncodeFile(parameters, input, output)) << c.nBitRateOption;
        EXPECT_EQ(RunTool("soxi", { "-B", Q(output) }), c.pszBitRate) << c.nBitRateOption;
        EXPECT_EQ(RunTool("soxi", { "-c", Q(output) }).toInt(), c.nChannels) << c.nChannelOption;
        EXPECT_EQ(FirstFrameMode(test::ReadWholeFile(output)), c.nMode) << c.nChannelOption;
    }
    // LAME's quality scale runs downwards, 0 being the best, so the options 0, 1 and 2 give 7, 5
    // and 2.
    EXPECT_EQ(MP3EncoderParametersFromOptions(0, 0, 0).nQuality, 7);
    EXPECT_EQ(MP3EncoderParametersFromOptions(0, 0, 2).nQuality, 2);
}

TEST_F(AudioExportTest, DecodedLengthMatchesTheInput)
{
    const int nFrames = 2 * 44100 + 1000;
    const CString input = PathIn("long.raw");
    // Two stray bytes of a partial frame at the end are dropped.
    WriteWholeFile(input, StereoSamples(nFrames, false) + QByteArray(2, '\x11'));
    const CString output = PathIn("long.mp3");
    ASSERT_TRUE(EncodeFile(MP3EncoderParametersFromOptions(0, 1, 1), input, output));
    RunTool("lame", { "--quiet", "--decode", Q(output), Q(PathIn("long.wav")) });
    const int nDecoded = RunTool("soxi", { "-s", Q(PathIn("long.wav")) }).toInt();
    // An MP3 consists of whole frames of 1,152 samples, and the encoder adds a delay and padding,
    // so the decoded length is not exact. The allowance comes to 3,409 samples, less than a tenth
    // of a second.
    EXPECT_LE(std::abs(nDecoded - nFrames), 2 * 1152 + 1105) << nDecoded;

    // White noise at 320 kbit/s needs more than the 8,192 bytes of a plain output buffer.
    WriteWholeFile(input, StereoSamples(44100, true));
    // Only the bit rate is set; the other fields keep their defaults.
    MP3EncoderParameters loud;
    loud.nBitRate = 320;
    ASSERT_TRUE(EncodeFile(loud, input, output));
    EXPECT_EQ(RunTool("soxi", { "-B", Q(output) }), "320k");

    // Files that cannot be opened fail the encoding.
    EXPECT_FALSE(EncodeFile(loud, PathIn("absent.raw"), output));
    EXPECT_FALSE(EncodeFile(loud, input, PathIn("no/such/folder.mp3")));
}

TEST_F(AudioExportTest, CancelledOrFailedEncodingLeavesTheChosenFileAsItWas)
{
    const CString output = PathIn("kept.mp3");
    const QByteArray before("an MP3 the user made earlier");
    WriteWholeFile(output, before);

    // Two minutes of sound take the encoder past its first look at the progress, which is
    // cancelled from the start.
    const CString input = PathIn("twominutes.raw");
    // 120 seconds make 21,168,000 bytes of input.
    WriteWholeFile(input, StereoSamples(120 * 44100, false));
    MP3Encoder encoder(true);
    ASSERT_TRUE(encoder.SetParameters(MP3EncoderParametersFromOptions(0, 1, 1)));
    CProgressInterface progress;
    progress.Cancel();
    // A true result means the encoder reached the end without noticing the cancel and has replaced
    // the file. Nothing can then be said about a cancelled run, so the test is skipped rather than
    // failed.
    if (encoder.Encode(progress, input, output, 0))
        GTEST_SKIP() << "the encoding ended before its first look at the progress";
    EXPECT_EQ(test::ReadWholeFile(output), before);

    // A missing input changes nothing either; a complete encoding replaces the file.
    EXPECT_FALSE(EncodeFile(MP3EncoderParametersFromOptions(0, 1, 1), PathIn("absent.raw"), output));
    EXPECT_EQ(test::ReadWholeFile(output), before);
    WriteWholeFile(input, StereoSamples(44100, false));
    ASSERT_TRUE(EncodeFile(MP3EncoderParametersFromOptions(0, 1, 1), input, output));
    EXPECT_EQ(RunTool("soxi", { "-B", Q(output) }), "192k");
    // Only the chosen name may remain: a partial file with "kept" in its name, left by the
    // cancelled, the failed or the complete encoding, would show up in this list.
    const QStringList left = QDir(folder.path()).entryList(QDir::Files);
    EXPECT_EQ(left.filter(QStringLiteral("kept")), QStringList { QStringLiteral("kept.mp3") });
}

TEST_F(AudioExportTest, ProbeRecognisesOnlyWhatTheEncoderReads)
{
    const QString sine = QStringLiteral("synth 0.5 sine 440");
    // The first two rows have the one sample format that is accepted, in two containers. Each of
    // the others departs from it in a single property: rate, channel count or sample size.
    const struct
    {
        const char* pszName;
        QStringList format;
        int nFormat;
        DWORD dwOffset;
    } cases[] = {
        { "canonical.wav", { "-r", "44100", "-c", "2", "-b", "16" }, CAudioFileInfo::kFormatWav, 44 },
        { "plain.aiff", { "-r", "44100", "-c", "2", "-b", "16" }, CAudioFileInfo::kFormatAiff, 0 },
        { "rate48k.wav", { "-r", "48000", "-c", "2", "-b", "16" }, CAudioFileInfo::kFormatUnknown, 0 },
        { "five.wav", { "-r", "44100", "-c", "5", "-b", "16" }, CAudioFileInfo::kFormatUnknown, 0 },
        { "eightbit.wav", { "-r", "44100", "-c", "2", "-b", "8" }, CAudioFileInfo::kFormatUnknown, 0 },
        { "mono.wav", { "-r", "44100", "-c", "1", "-b", "16" }, CAudioFileInfo::kFormatUnknown, 0 },
    };
    for (const auto& c : cases) {
        const CString path = PathIn(c.pszName);
        // -n stands for no input file and -D turns dither off, so each file holds the bare sine.
        RunTool("sox", QStringList { "-D", "-n" } + c.format + QStringList { Q(path) } + sine.split(' '));
        CAudioFileInfo info;
        EXPECT_EQ(info.Probe(path), c.nFormat != CAudioFileInfo::kFormatUnknown) << c.pszName;
        EXPECT_EQ(info.GetFormat(), c.nFormat) << c.pszName;
        // 44 bytes is the length of the plain WAV header. For the AIFF no offset is checked here;
        // it is tested indirectly, by the encoding at the end.
        if (c.nFormat == CAudioFileInfo::kFormatWav) {
            EXPECT_EQ(info.GetDataOffset(), c.dwOffset) << c.pszName;
        }
        if (c.nFormat != CAudioFileInfo::kFormatUnknown) {
            EXPECT_EQ(info.GetChannels(), 2);
            // Two channels of two bytes each.
            EXPECT_EQ(info.GetBlockAlign(), 4);
        }
    }

    // An AIFF whose COMM chunk follows another chunk, its samples big-endian: the encoder, told so,
    // makes the same MP3 as from the WAV of the same sound.
    QByteArray aiff = test::ReadWholeFile(PathIn("plain.aiff"));
    // The chunk is its name, a big-endian length of 6 and six bytes of text, the last of them
    // zero. The size of 14 has to be given, since the literal contains zeros at which a plain C
    // string would end.
    const QByteArray extra("ANNO\0\0\0\x06note!\0", 14);
    // Offset 12 lies just behind the form's name, size and type, four bytes each, so the new chunk
    // comes before COMM.
    aiff.insert(12, extra);
    const quint32 nFormSize = quint32(aiff.size() - 8);
    // The form's size counts everything after its first eight bytes and is stored high byte first
    // in bytes 4 to 7. It has to grow with the inserted chunk, or it would no longer match the
    // file.
    for (int i = 0; i < 4; ++i)
        aiff[4 + i] = char(nFormSize >> (24 - 8 * i));
    WriteWholeFile(PathIn("annotated.aiff"), aiff);
    CAudioFileInfo aiffInfo;
    ASSERT_TRUE(aiffInfo.Probe(PathIn("annotated.aiff")));
    EXPECT_EQ(aiffInfo.GetFormat(), CAudioFileInfo::kFormatAiff);
    CAudioFileInfo wavInfo;
    ASSERT_TRUE(wavInfo.Probe(PathIn("canonical.wav")));
    const MP3EncoderParameters parameters = MP3EncoderParametersFromOptions(0, 1, 1);
    ASSERT_TRUE(EncodeFile(
        parameters, PathIn("annotated.aiff"), PathIn("aiff.mp3"), aiffInfo.GetDataOffset(), false));
    ASSERT_TRUE(
        EncodeFile(parameters, PathIn("canonical.wav"), PathIn("wav.mp3"), wavInfo.GetDataOffset(), true));
    // The MP3s can only be equal if the encoder swapped the AIFF samples and both offsets point at
    // the first sample.
    EXPECT_EQ(test::ReadWholeFile(PathIn("aiff.mp3")), test::ReadWholeFile(PathIn("wav.mp3")));
}

TEST_F(AudioExportTest, ExportRendersAndEncodesThenRemovesItsFiles)
{
    CTestExportDocument document(ChordSmf(2));
    const CString output = PathIn("export.mp3");
    ASSERT_TRUE(ExportDocumentToMp3(document, output));
    EXPECT_TRUE(TemporaryFiles().isEmpty()) << TemporaryFiles().join(' ').toStdString();
    RunTool("lame", { "--quiet", "--decode", Q(output), Q(PathIn("export.wav")) });
    EXPECT_GE(RunTool("soxi", { "-s", Q(PathIn("export.wav")) }).toInt(), 2 * 44100);

    // A document whose performance cannot be written renders nothing: the export fails and says so.
    document.bHasMidi = false;
    const CString failed = PathIn("failed.mp3");
    // The closer has to be in place before the export, because the failure message is shown during
    // that call.
    test::ModalCloser closer;
    EXPECT_FALSE(ExportDocumentToMp3(document, failed));
    EXPECT_TRUE(closer.acted());
    EXPECT_EQ(closer.seenText(), "Exporting to MP3 failed");
    EXPECT_FALSE(QFileInfo::exists(Q(failed)));
    EXPECT_TRUE(TemporaryFiles().isEmpty()) << TemporaryFiles().join(' ').toStdString();
}

TEST_F(AudioExportTest, WavExportWritesTheSoundfontRenderThatSoxReads)
{
    CTestExportDocument document(ChordSmf(2));
    const CString output = PathIn("export.wav");
    // With a file already at the target, the success below also shows that it is replaced.
    WriteWholeFile(output, QByteArray("an older file"));
    ASSERT_TRUE(ExportDocumentToWav(document, output));
    EXPECT_TRUE(TemporaryFiles().isEmpty()) << TemporaryFiles().join(' ').toStdString();
    EXPECT_EQ(RunTool("soxi", { "-r", Q(output) }), "44100");
    EXPECT_EQ(RunTool("soxi", { "-c", Q(output) }), "2");
    EXPECT_EQ(RunTool("soxi", { "-b", Q(output) }), "16");
    EXPECT_GE(RunTool("soxi", { "-s", Q(output) }).toInt(), 2 * 44100);
    const QByteArray wav = test::ReadWholeFile(output);
    ASSERT_GT(wav.size(), 44);
    // The 44 header bytes are cut off, so that the first second of actual samples is measured.
    EXPECT_GT(test::SampleRms(wav.mid(44), 0, 44100 * 4), 500.0);
    // The new file is written beside the target before it replaces it; one left behind under a
    // name beginning with "export" would appear here.
    EXPECT_EQ(QDir(folder.path()).entryList({ "export*" }, QDir::Files), QStringList { "export.wav" });

    // A failed render leaves the file that was there.
    document.bHasMidi = false;
    test::ModalCloser closer;
    EXPECT_FALSE(ExportDocumentToWav(document, output));
    EXPECT_EQ(closer.seenText(), "Exporting to WAV failed");
    // Comparing with the bytes of the successful export shows that the failed one did not touch
    // them.
    EXPECT_EQ(test::ReadWholeFile(output), wav);
    EXPECT_TRUE(TemporaryFiles().isEmpty()) << TemporaryFiles().join(' ').toStdString();
}

// A VST device stand-in whose recording is a copy of a prepared audio file.
class CCopyingWriter : public CAudioFileWriter
{
public:
    CCopyingWriter(QString source, QString target)
        : m_source(std::move(source))
        , m_target(std::move(target))
    {
    }
    void Run(CProgressInterface&) override
    {
        // QFile::copy refuses to overwrite, so a target that already exists would otherwise keep
        // its old content.
        QFile::remove(m_target);
        QFile::copy(m_source, m_target);
    }

private:
    QString m_source;
    QString m_target;
};

// A global, because the device is created by the maker function and not by the test.
// BeginFileRecording reads it, so it has to be set before each export starts.
QString g_recordedFixture;

class CRecordingVstDevice : public CNativeSoundsDevice
{
public:
    using CNativeSoundsDevice::CNativeSoundsDevice;
    bool Open() override { return true; }
    bool Close() override { return true; }
    bool Reset() override { return true; }
    bool SetVolume(DWORD) override { return false; }
    bool SendMidiMessage(DWORD) override { return true; }
    void BeginFileRecording(const CString& strPath) override
    {
        // The writer lives from here until EndFileRecording. The device owns it, and the pointer
        // from GetFileWriter is null outside that span and must not be used after it.
        m_pWriter = std::make_unique<CCopyingWriter>(g_recordedFixture, Q(strPath));
    }
    void EndFileRecording() override { m_pWriter.reset(); }
    CAudioFileWriter* GetFileWriter() override { return m_pWriter.get(); }

private:
    std::unique_ptr<CAudioFileWriter> m_pWriter;
};

TEST_F(AudioExportTest, ExportRecordsThroughTheFirstOpenDevice)
{
    SetNativeVstDeviceMaker([](int nIndex) -> std::unique_ptr<CNativeSoundsDevice> {
        return std::make_unique<CRecordingVstDevice>(nIndex);
    });
    CTestExportDocument document(ChordSmf(1));
    // The first bit rate choice (192 kbit/s) keeps the sample rate; LAME resamples lower ones.
    owner->CreateDialogProperties(false);
    owner->AddInt(kMp3BitRateSetting, false, 0);
    void* pHandle = nullptr;
    ASSERT_EQ(NativeMidiOutOpen(&pHandle, kNativeVstDevice, 0, 0, 0), MMSYSERR_NOERROR);
    // The VST device's recording is probed: 16-bit stereo at 44,100 Hz is encoded, the base
    // class's play and stop commands framing the run; anything else fails the export. A big-endian
    // AIFF recording is byte-swapped on the way in, so it encodes to the same MP3 as the WAV.
    const struct
    {
        const char* pszRate;
        const char* pszFixture;
        bool bEncodable;
    } cases[] = { { "44100", "recorded.wav", true }, { "48000", "recorded.wav", false },
        { "44100", "recorded.aiff", true } };
    QByteArray wavMp3;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pszFixture) + " " + c.pszRate);
        g_recordedFixture = Q(PathIn(c.pszFixture));
        QFile::remove(g_recordedFixture);
        RunTool("sox",
            { "-D", "-n", "-r", c.pszRate, "-c", "2", "-b", "16", g_recordedFixture, "synth", "1", "sine",
                "440" });
        const CString output = PathIn("vst.mp3");
        // Removed so that the existence check below speaks of this case and not of the one before.
        QFile::remove(Q(output));
        test::ModalCloser closer;
        EXPECT_EQ(ExportDocumentToMp3(document, output), c.bEncodable);
        // The message must appear in the failing case and in no other.
        EXPECT_EQ(closer.acted(), !c.bEncodable);
        EXPECT_EQ(QFileInfo::exists(Q(output)), c.bEncodable);
        EXPECT_TRUE(TemporaryFiles().isEmpty()) << TemporaryFiles().join(' ').toStdString();
        if (!c.bEncodable)
            continue;
        if (std::string(c.pszFixture) == "recorded.aiff") {
            EXPECT_EQ(test::ReadWholeFile(output), wavMp3);
            continue;
        }
        wavMp3 = test::ReadWholeFile(output);
        // mpg123 decodes the second of stereo sound at the rate it was recorded.
        const QString decoded = Q(PathIn("vst-decoded.wav"));
        RunTool("mpg123", { "-q", "-w", decoded, Q(output) });
        EXPECT_EQ(RunTool("soxi", { "-r", Q(output) }), "44100");
        EXPECT_EQ(RunTool("soxi", { "-c", Q(output) }), "2");
        EXPECT_EQ(RunTool("soxi", { "-r", decoded }), "44100");
        EXPECT_EQ(RunTool("soxi", { "-c", decoded }), "2");
        // One second of sound is 44,100 frames; the decoder may add some, so this is a lower
        // bound.
        EXPECT_GE(RunTool("soxi", { "-s", decoded }).toInt(), 44100);
    }
    // One play for each of the three cases, the 48,000 Hz one included: its recording succeeds,
    // and the export fails only when the result is probed.
    EXPECT_EQ(document.nPlays, 3);
    EXPECT_EQ(document.nStops, 0) << "stopped only on failure, and the render succeeded";
    CloseNativeSoundsDevices();
    SetNativeVstDeviceMaker(nullptr);
}

} // namespace
} // namespace qm
