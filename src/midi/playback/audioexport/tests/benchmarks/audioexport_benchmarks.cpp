// The MP3 export's two stages on a three-minute piece: the offline SoundFont render beside the
// FluidSynth program rendering the same MIDI file with the same SoundFont and settings, and LAME's
// encoding of the rendered audio (its real-time factor is 180 s over the time per iteration).

#include "framework/progress/progressinterface.h"
#include "midi/model/midi.h"
#include "midi/model/midifilereader.h"
#include "midi/model/tests/midifixture.h"
#include "midi/playback/audioexport/fluidsynthfilewriter.h"
#include "midi/playback/audioexport/mp3encoder.h"
#include "midi/playback/soundfont/fluidsynthsettingsmanager.h"
#include "settings/propertiesowner.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace qm {
namespace {

// Format 0, 96 ticks a quarter at 120 beats a minute: 360 beats of four-note chords on a piano,
// strings and a bass, three minutes.
std::vector<BYTE> ThreeMinutePiece()
{
    // The first three events set programs 0, 48 and 33 on channels 0 to 2, each with a delta time
    // of 0. There is no tempo event, so the standard's default of 120 beats a minute applies, and
    // 360 beats last 180 seconds.
    std::vector<BYTE> track = { 0x00, 0xC0, 0, 0x00, 0xC1, 48, 0x00, 0xC2, 33 };
    const int chords[4][4]
        = { { 60, 64, 67, 72 }, { 57, 60, 64, 69 }, { 53, 57, 60, 65 }, { 55, 59, 62, 67 } };
    for (int beat = 0; beat < 360; ++beat) {
        // The chord changes every four beats and the four rows repeat every 16: beat 5 gives 5 / 4
        // = 1, the second row.
        const int* chord = chords[(beat / 4) % 4];
        // The fourth note wraps round to channel 0 and sounds two octaves lower, so 72 becomes 48.
        // The note-off loop below has to use the same arithmetic, or notes would hang.
        for (int n = 0; n < 4; ++n)
            track.insert(track.end(), { 0x00, BYTE(0x90 | (n % 3)), BYTE(chord[n] - (n == 3 ? 24 : 0)), 90 });
        // This is the delta time of the first note-off: 0x60 = 96 ticks, one quarter after the
        // chord began.
        track.insert(track.end(), { 0x60 });
        for (int n = 0; n < 4; ++n) {
            track.insert(track.end(), { BYTE(0x80 | (n % 3)), BYTE(chord[n] - (n == 3 ? 24 : 0)), 0 });
            // No delta follows the last note-off, because the next beat's first note-on, or the
            // end-of-track event, brings its own.
            if (n < 3)
                track.push_back(0x00);
        }
    }
    track.insert(track.end(), { 0x00, 0xFF, 0x2F, 0x00 });
    std::vector<BYTE> smf = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k' };
    // The chunk length is big-endian and is known only once the track is complete. Here it is 9 +
    // 360 * 32 + 4 = 11533 bytes, stored as 00 00 2D 0D.
    const auto size = DWORD(track.size());
    smf.insert(smf.end(), { BYTE(size >> 24), BYTE(size >> 16), BYTE(size >> 8), BYTE(size) });
    smf.insert(smf.end(), track.begin(), track.end());
    return smf;
}

class CBenchDocument : public IAudioExportDocument
{
public:
    CBenchDocument()
    {
        // The host and the piece are introduced to each other before the reader fills the piece.
        host.SetMidi(midi.get());
        midi->AttachDocument(&host);
        CMidiFileReader reader("");
        reader.ReadFromMemory(ThreeMinutePiece(), *midi);
    }
    // Destroys the piece while the host still exists.
    ~CBenchDocument() override { midi.reset(); }
    CMidi* GetExportMidi() override { return midi.get(); }
    void PlayMidi() override { }
    void StopMidi() override { }

    test::CFakeMidiHost host;
    std::unique_ptr<CMidi> midi = std::make_unique<CMidi>();
};

struct TBenchSettings
{
    TBenchSettings()
    {
        owner.CreateHiddenProperties(false);
        RegisterFluidSynthProperties(owner);
        owner.SetHiddenString(8363, CString(GetSystemSoundfontFolder()) + "/TimGM6mb.sf2");
        // Registered last, when the properties and the SoundFont path are already in place. The
        // destructor takes the pointer back, so it never outlives the owner.
        SetSettingsApp(&owner);
    }
    ~TBenchSettings() { SetSettingsApp(nullptr); }
    CString Path(const char* pszName) const
    {
        return CString((folder.path() + "/" + pszName).toUtf8().constData());
    }

    IPropertiesOwner owner;
    QTemporaryDir folder;
};

void BM_OfflineRender3Minutes(benchmark::State& state)
{
    // Declared first and so destroyed last: the document and the writers are gone before the
    // settings are unregistered and the temporary folder is deleted.
    TBenchSettings settings;
    CBenchDocument document;
    for (auto _ : state) {
        // A new writer for each iteration, so the time covers the preparation in BeginExport as
        // well as the render itself.
        CFluidSynthFileWriter writer(8364, 8363, settings.Path("render.raw"));
        writer.BeginExport(document);
        CProgressInterface progress;
        writer.Run(progress);
    }
    // Read while the folder still exists. A file that was not written counts as 0 bytes, which
    // tells a failed render from a fast one.
    state.counters["audio_bytes"] = double(QFile(settings.folder.path() + "/render.raw").size());
}
BENCHMARK(BM_OfflineRender3Minutes)->Iterations(3)->Unit(benchmark::kMillisecond);

// The FluidSynth program on the MIDI file the writer made, with the stored settings.
void BM_FluidSynthProgramRender3Minutes(benchmark::State& state)
{
    TBenchSettings settings;
    CBenchDocument document;
    // Only BeginExport is called on this writer, to get the MIDI file. Its own output is never
    // rendered.
    CFluidSynthFileWriter writer(8364, 8363, settings.Path("unused.raw"));
    writer.BeginExport(document);
    QStringList arguments { "-ni", "-q", "-F", settings.folder.path() + "/cli.raw", "-T", "raw" };
    CFluidSynthSettingsManager stored(8364);
    stored.Load();
    // Each stored pair becomes one option, such as -o synth.gain=0.5, ahead of the two file names.
    for (const auto& setting : stored.GetSettings())
        arguments << "-o" << QString::fromStdString(setting.first + "=" + setting.second);
    arguments << QString::fromUtf8(GetSystemSoundfontFolder()) + "/TimGM6mb.sf2"
              << QString::fromUtf8(writer.GetMidiPath().GetString());
    for (auto _ : state) {
        QProcess process;
        process.start("fluidsynth", arguments);
        // The -1 removes QProcess's default limit of 30 seconds. The time includes starting the
        // program and loading the SoundFont.
        process.waitForFinished(-1);
    }
    state.counters["audio_bytes"] = double(QFile(settings.folder.path() + "/cli.raw").size());
}
BENCHMARK(BM_FluidSynthProgramRender3Minutes)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_Mp3Encode3Minutes(benchmark::State& state)
{
    TBenchSettings settings;
    CBenchDocument document;
    {
        // The render is preparation outside the timed loop, and the block ends the writer's life
        // before the encoder opens its file.
        CFluidSynthFileWriter writer(8364, 8363, settings.Path("render.raw"));
        writer.BeginExport(document);
        CProgressInterface progress;
        writer.Run(progress);
    }
    for (auto _ : state) {
        MP3Encoder encoder(true);
        encoder.SetParameters(MP3EncoderParametersFromOptions(0, 1, 1));
        CProgressInterface progress;
        encoder.Encode(progress, settings.Path("render.raw"), settings.Path("out.mp3"), 0);
    }
}
// A fixed count replaces the library's own search for a number of iterations that fills its
// minimum time.
BENCHMARK(BM_Mp3Encode3Minutes)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qm
