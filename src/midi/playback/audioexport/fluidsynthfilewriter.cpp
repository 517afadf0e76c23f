#include "midi/playback/audioexport/fluidsynthfilewriter.h"

#include "framework/core/logging.h"
#include "framework/progress/progressinterface.h"
#include "midi/model/midi.h"
#include "midi/model/midifilewriter.h"
#include "midi/playback/soundfont/fluidsynthdevice.h"
#include "midi/playback/soundfont/fluidsynthsettingsmanager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <fluidsynth.h>

#include <chrono>

namespace qm {

namespace {

enum : int { kRenderProgressPollMs = 201 };

// The FluidSynth objects of one render, released in reverse order of their making.
struct TFluidSynthPlayerSet
{
    fluid_settings_t* pSettings = nullptr;
    fluid_synth_t* pSynth = nullptr;
    fluid_player_t* pPlayer = nullptr;
    fluid_audio_driver_t* pAudioDriver = nullptr;
    fluid_file_renderer_t* pRenderer = nullptr;

    void ReleaseRendering()
    {
        if (pAudioDriver)
            delete_fluid_audio_driver(pAudioDriver);
        if (pRenderer)
            delete_fluid_file_renderer(pRenderer);
        pAudioDriver = nullptr;
        pRenderer = nullptr;
    }
    ~TFluidSynthPlayerSet()
    {
        ReleaseRendering();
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

void CFluidSynthFileWriter::RemoveMidiFile()
{
    if (!m_strMidiPath.IsEmpty())
        QFile::remove(QString::fromUtf8(m_strMidiPath.GetString()));
    m_strMidiPath.Empty();
}

bool CFluidSynthFileWriter::BeginExport(IAudioExportDocument& document)
{
    RemoveMidiFile();
    CMidi* pMidi = document.GetExportMidi();
    if (!pMidi)
        return false;
    // The played performance in one track: the audio keeps the articulations whatever the MIDI
    // save settings say.
    const int nFormerFormat = pMidi->GetFileFormat();
    pMidi->SetFileFormat(0);
    CMidiFileWriter writer(*pMidi);
    const bool bAssembled = writer.Assemble(0);
    pMidi->SetFileFormat(nFormerFormat);
    if (!bAssembled)
        return false;

    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/midXXXXXX.mid"));
    file.setAutoRemove(false);
    if (!file.open())
        return false;
    const std::vector<BYTE>& bytes = writer.GetBytes();
    const qint64 nWritten = file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    const bool bFlushed = file.flush();
    file.close();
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
    fluid_settings_setnum(set.pSettings, "synth.sample-rate", kRenderSampleRate);
    fluid_settings_setint(set.pSettings, "synth.audio-channels", 1);
    fluid_settings_setstr(set.pSettings, "audio.file.format", "s16");
    fluid_settings_setstr(set.pSettings, "audio.file.endian", "little");
    fluid_settings_setstr(set.pSettings, "audio.driver", "file");
    fluid_settings_setstr(set.pSettings, "audio.file.name", m_strAudioPath.GetString());
    fluid_settings_setstr(set.pSettings, "audio.file.type", "raw");
    fluid_settings_setstr(set.pSettings, "player.timing-source", "sample");
    fluid_settings_setint(set.pSettings, "synth.lock-memory", 0);

    set.pSynth = new_fluid_synth(set.pSettings);
    set.pPlayer = set.pSynth ? new_fluid_player(set.pSynth) : nullptr;
    if (!set.pPlayer) {
        progress.Cancel();
        return;
    }
    CFluidSynthSoundfontsManager soundfonts(m_nListId);
    soundfonts.Load();
    const CString soundfont = ResolveSoundfontFile(
        soundfonts.GetCount() > 0 ? soundfonts.GetPath(0) : GetResourceFilePath("FluidR3_GM.sf2"));
    fluid_synth_sfload(set.pSynth, soundfont.GetString(), 1);
    fluid_player_add(set.pPlayer, m_strMidiPath.GetString());

    if (fluid_player_get_status(set.pPlayer) == FLUID_PLAYER_PLAYING) {
        progress.Cancel();
        return;
    }
    set.pRenderer = new_fluid_file_renderer(set.pSynth);
    if (!set.pRenderer || fluid_player_play(set.pPlayer) == FLUID_FAILED) {
        progress.Cancel();
        return;
    }

    using Clock = std::chrono::steady_clock;
    auto stamp = Clock::now();
    bool bStepsBegun = false;
    while (fluid_player_get_status(set.pPlayer) == FLUID_PLAYER_PLAYING) {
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
        if (fluid_file_renderer_process_block(set.pRenderer) != FLUID_OK)
            break;
    }
    fluid_player_stop(set.pPlayer);
    fluid_player_join(set.pPlayer);
    set.ReleaseRendering();
    if (bStepsBegun)
        progress.EndSteps();
}

} // namespace qm
