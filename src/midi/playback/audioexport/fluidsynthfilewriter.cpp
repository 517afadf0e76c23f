/*
 * Renders a document's performance to raw PCM in two stages that share the temporary MIDI path.
 * BeginExport assembles the performance and saves it under that path; Run needs this to have
 * succeeded, and otherwise returns without producing audio. Run then pulls small float blocks from
 * a private synthesiser, sends them through the peak limiter and appends the resulting 16-bit
 * samples to the audio file. Failures inside Run are reported by cancelling the progress. The MIDI
 * file lives until the next BeginExport or the writer's destruction.
 */
#include "midi/playback/audioexport/fluidsynthfilewriter.h"

#include "framework/core/logging.h"
#include "framework/progress/progressinterface.h"
#include "midi/model/midi.h"
#include "midi/model/midifilewriter.h"
#include "midi/playback/audioexport/peaklimiter.h"
#include "midi/playback/soundfont/fluidsynthdevice.h"
#include "midi/playback/soundfont/fluidsynthsettingsmanager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <fluidsynth.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace qm {

namespace {

// A block of 64 frames lasts about 1.5 ms at 44,100 Hz; the progress is polled by elapsed time
// instead, so that it does not slow each block.
enum : int { kRenderProgressPollMs = 201, kRenderBlockFrames = 64 };

// The FluidSynth objects of one render, released in reverse order of their making.
struct TFluidSynthPlayerSet
{
    fluid_settings_t* pSettings = nullptr;
    fluid_synth_t* pSynth = nullptr;
    fluid_player_t* pPlayer = nullptr;

    // The player works on the synthesiser and the synthesiser on the settings, so each goes before
    // what it depends on. The null checks serve the early returns of Run, where only some of them
    // exist.
    ~TFluidSynthPlayerSet()
    {
        if (pPlayer)
            delete_fluid_player(pPlayer);
        if (pSynth)
            delete_fluid_synth(pSynth);
        if (pSettings)
            delete_fluid_settings(pSettings);
    }
};

} // namespace

CFluidSynthFileWriter::CFluidSynthFileWriter(DWORD nSettingsId, DWORD nListId, const CString& strAudioPath)
    : m_nSettingsId(nSettingsId)
    , m_nListId(nListId)
    , m_strAudioPath(strAudioPath)
{
}

CFluidSynthFileWriter::~CFluidSynthFileWriter()
{
    RemoveMidiFile();
}

// Clearing the path makes a second call harmless and lets Run see that there is nothing to play.
void CFluidSynthFileWriter::RemoveMidiFile()
{
    if (!m_strMidiPath.IsEmpty())
        QFile::remove(QString::fromUtf8(m_strMidiPath.GetString()));
    m_strMidiPath.Empty();
}

bool CFluidSynthFileWriter::BeginExport(IAudioExportDocument& document)
{
    // A repeated start drops the file of the previous one, whose path would otherwise be
    // overwritten and the file left behind.
    RemoveMidiFile();
    CMidi* pMidi = document.GetExportMidi();
    if (!pMidi)
        return false;
    // The played performance in one track: the audio keeps the articulations whatever the MIDI
    // save settings say.
    const int nFormerFormat = pMidi->GetFileFormat();
    // The format belongs to the document's MIDI object, so it is changed just for the assembly and
    // put back before the result is tested; a failed assembly leaves it as it was too.
    pMidi->SetFileFormat(0);
    CMidiFileWriter writer(*pMidi);
    const bool bAssembled = writer.Assemble(0);
    pMidi->SetFileFormat(nFormerFormat);
    if (!bAssembled)
        return false;

    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/midXXXXXX.mid"));
    // The file has to outlive this local object until Run has played it. From here on a failure
    // must remove it explicitly, until m_strMidiPath takes over the responsibility.
    file.setAutoRemove(false);
    if (!file.open())
        return false;
    const std::vector<BYTE>& bytes = writer.GetBytes();
    const qint64 nWritten = file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    const bool bFlushed = file.flush();
    file.close();
    // A short write or a failed flush, as on a full disk, would leave a truncated MIDI file, so it
    // is deleted and the path stays empty.
    if (nWritten != qint64(bytes.size()) || !bFlushed) {
        file.remove();
        return false;
    }
    m_strMidiPath = CString(file.fileName().toUtf8().constData());
    return true;
}

bool CFluidSynthFileWriter::EndExport(IAudioExportDocument&)
{
    return true;
}

void CFluidSynthFileWriter::Run(CProgressInterface& progress)
{
    // This return does not cancel the progress, so a caller has to check the audio file itself to
    // notice that nothing was rendered.
    if (m_strMidiPath.IsEmpty() || m_strAudioPath.IsEmpty())
        return;

    TFluidSynthPlayerSet set;
    set.pSettings = new_fluid_settings();
    if (!set.pSettings) {
        progress.Cancel();
        return;
    }
    // Every setting goes in before the synthesiser is made, which reads most of them only then.
    // The render is fixed at what the MP3 encoder reads: 16-bit little-endian stereo at 44,100 Hz.
    CFluidSynthSettingsManager stored(m_nSettingsId);
    stored.Load();
    ApplyFluidSynthSettings(set.pSettings, stored);
    // These values follow the stored settings so that they win over them; the sample rate must
    // match the one the limiter and the encoder work with.
    fluid_settings_setnum(set.pSettings, "synth.sample-rate", kRenderSampleRate);
    fluid_settings_setint(set.pSettings, "synth.audio-channels", 1);
    // The player's clock then advances with the rendered samples instead of the system timer,
    // which lets the loop below run faster than real time without shifting notes.
    fluid_settings_setstr(set.pSettings, "player.timing-source", "sample");
    fluid_settings_setint(set.pSettings, "synth.lock-memory", 0);

    set.pSynth = new_fluid_synth(set.pSettings);
    // A failed synthesiser leaves the player null as well, so one check covers both.
    set.pPlayer = set.pSynth ? new_fluid_player(set.pSynth) : nullptr;
    if (!set.pPlayer) {
        progress.Cancel();
        return;
    }
    CFluidSynthSoundfontsManager soundfonts(m_nListId);
    soundfonts.Load();
    // Just the first soundfont of the list is loaded; an empty list falls back to the resource
    // file.
    const CString soundfont = ResolveSoundfontFile(
        soundfonts.GetCount() > 0 ? soundfonts.GetPath(0) : GetResourceFilePath("FluidR3_GM.sf2"));
    fluid_synth_sfload(set.pSynth, soundfont.GetString(), 1);
    fluid_player_add(set.pPlayer, m_strMidiPath.GetString());

    if (fluid_player_get_status(set.pPlayer) == FLUID_PLAYER_PLAYING) {
        progress.Cancel();
        return;
    }
    QFile audio(QString::fromUtf8(m_strAudioPath.GetString()));
    if (!audio.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || fluid_player_play(set.pPlayer) == FLUID_FAILED) {
        progress.Cancel();
        return;
    }

    // The synthesiser renders floats, which the limiter keeps below full scale before they become
    // 16-bit samples: a loud score is turned down at its peaks rather than clipped.
    std::vector<float> left(kRenderBlockFrames);
    std::vector<float> right(kRenderBlockFrames);
    QByteArray pcm;
    pcm.reserve(kRenderBlockFrames * kRenderFrameBytes * 2);
    const auto appendSample = [&pcm](float fSample) {
        // The unsigned type keeps the bit pattern for the shift: -2 becomes 0xFFFE and is stored
        // as FE FF, low byte first on any host.
        const auto nValue = std::uint16_t(FloatToPcm16(fSample));
        pcm.append(char(nValue & 0xFF));
        pcm.append(char(nValue >> 8));
    };
    // Left before right gives the interleaved order of the output file.
    const CPeakLimiter::FrameSink sink = [&](float fLeft, float fRight) {
        appendSample(fLeft);
        appendSample(fRight);
    };
    CPeakLimiter limiter = CPeakLimiter::ForSampleRate(kRenderSampleRate);
    bool bWritten = true;
    // Once a write has failed, bWritten stays false: later blocks are not written and cannot hide
    // the error.
    const auto writeOut = [&] {
        bWritten = bWritten && audio.write(pcm) == pcm.size();
        pcm.clear();
    };

    using Clock = std::chrono::steady_clock;
    auto stamp = Clock::now();
    bool bStepsBegun = false;
    // The player's status ends the loop at the end of the piece. A render shorter than one poll
    // interval never begins the progress steps, which is why EndSteps is conditional below.
    while (fluid_player_get_status(set.pPlayer) == FLUID_PLAYER_PLAYING && bWritten) {
        if (Clock::now() - stamp >= std::chrono::milliseconds(kRenderProgressPollMs)) {
            if (progress.IsCancelled())
                break;
            const int nTick = fluid_player_get_current_tick(set.pPlayer);
            if (!bStepsBegun) {
                progress.BeginSteps(fluid_player_get_total_ticks(set.pPlayer));
                bStepsBegun = true;
            }
            progress.SetStep(nTick);
            stamp = Clock::now();
        }
        if (fluid_synth_write_float(set.pSynth, kRenderBlockFrames, left.data(), 0, 1, right.data(), 0, 1)
            != FLUID_OK)
            break;
        limiter.Process(left.data(), right.data(), kRenderBlockFrames, sink);
        writeOut();
    }
    // Hands over the frames the limiter still holds, without which the end of the audio could be
    // missing. The sink only fills pcm, so a last write has to follow.
    limiter.Flush(sink);
    writeOut();
    // After a cancellation the player is still playing, and joining waits for it to finish, so the
    // stop has to come first.
    fluid_player_stop(set.pPlayer);
    fluid_player_join(set.pPlayer);
    if (!bWritten || !audio.flush()) {
        QM_LOG(WARNING) << "The audio render could not be written to " << m_strAudioPath.GetString();
        progress.Cancel();
    }
    audio.close();
    if (bStepsBegun)
        progress.EndSteps();
}

} // namespace qm
