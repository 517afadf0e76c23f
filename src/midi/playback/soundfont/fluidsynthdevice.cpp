/*
 * Plays packed MIDI messages on a FluidSynth synthesiser. Open builds the settings, the
 * synthesiser and the audio driver in that order, and Close frees them in reverse; Reset is
 * another Open. A message goes from ShortMessage to SendMidiMessage, which first makes sure the
 * SoundFonts are loaded, then turns the message into a FluidSynth event and hands it over. The two
 * event functions outside the class share one status table and one filling routine. File recording
 * is kept in a separate writer object, made from the same two property ids.
 */
#include "midi/playback/soundfont/fluidsynthdevice.h"

#include "framework/core/logging.h"
#include "midi/playback/audioexport/fluidsynthfilewriter.h"
#include "midi/playback/soundfont/fluidsynthsettingsmanager.h"

#include <QByteArray>

#include <fluidsynth.h>

#include <cstdlib>

namespace qm {

namespace {

// The length of the message a status byte begins; 0 for statuses that begin none.
int ExpectedMessageLength(BYTE status)
{
    if (status >= 0x80 && status <= 0xBF)
        return 3;
    if (status >= 0xE0 && status <= 0xEF)
        return 3;
    if (status >= 0xC0 && status <= 0xDF)
        return 2;
    if (status == 0xF2)
        return 3;
    if (status == 0xF1 || status == 0xF3)
        return 2;
    if (status >= 0xF6)
        return 1;
    // Left over are data bytes (below 0x80), the start of a system exclusive message (0xF0) and
    // the undefined 0xF4 and 0xF5.
    return 0;
}

// The type and channel are written before the status is judged, so the event's content counts only
// when the result is true.
bool FillFluidMidiEvent(fluid_midi_event_t* pEvent, BYTE status, BYTE data1, BYTE data2)
{
    fluid_midi_event_set_type(pEvent, status & 0xF0);
    fluid_midi_event_set_channel(pEvent, status & 0x0F);
    switch (status >> 4) {
    case 0x8:
    case 0x9:
        fluid_midi_event_set_key(pEvent, data1);
        fluid_midi_event_set_velocity(pEvent, data2);
        return true;
    case 0xA:
        fluid_midi_event_set_key(pEvent, data1);
        fluid_midi_event_set_value(pEvent, data2);
        return true;
    case 0xB:
        fluid_midi_event_set_control(pEvent, data1);
        fluid_midi_event_set_value(pEvent, data2);
        return true;
    case 0xC:
    case 0xD:
        fluid_midi_event_set_program(pEvent, data1);
        return true;
    case 0xE:
        // Pitch bend is a 14-bit number with the low seven bits first: data 0x00, 0x40 gives 0 +
        // 64 * 128 = 8192, the centre, and 0x7F, 0x7F gives 16383.
        fluid_midi_event_set_pitch(pEvent, data1 + data2 * 128);
        return true;
    case 0xF:
        // System common messages such as 0xF2 have a length in the table above but are refused
        // here.
        if (status <= 0xF7)
            return false;
        // For system real-time messages the low four bits are part of the type, not a channel, so
        // the whole status replaces the 0xF0 set at the top. The undefined 0xFD is then cleared to
        // type 0 and refused.
        fluid_midi_event_set_type(pEvent, status);
        if (status == 0xFD) {
            fluid_midi_event_set_type(pEvent, 0);
            return false;
        }
        return true;
    default:
        return false; // a data byte
    }
}

} // namespace

void ApplyFluidSynthSettings(fluid_settings_t* pSettings, const CFluidSynthSettingsManager& stored)
{
    for (const auto& setting : stored.GetSettings()) {
        const char* name = setting.first.c_str();
        const char* value = setting.second.c_str();
        switch (fluid_settings_get_type(pSettings, name)) {
        case FLUID_NUM_TYPE:
            // Stored numbers have a decimal point whatever the locale says.
            fluid_settings_setnum(pSettings, name, QByteArray(value).toDouble());
            break;
        case FLUID_INT_TYPE:
            // Parsing stops at the first character that is no digit: "3.7" gives 3, and text
            // without a leading number gives 0.
            fluid_settings_setint(pSettings, name, int(std::strtol(value, nullptr, 10)));
            break;
        case FLUID_STR_TYPE:
            fluid_settings_setstr(pSettings, name, value);
            break;
        default:
            break;
        }
    }
}

bool FluidMidiEventFromBytes(fluid_midi_event_t* pEvent, const BYTE* pBytes, int nLength)
{
    if (nLength < 1 || ExpectedMessageLength(pBytes[0]) != nLength)
        return false;
    return FillFluidMidiEvent(pEvent, pBytes[0], nLength > 1 ? pBytes[1] : 0, nLength > 2 ? pBytes[2] : 0);
}

bool FluidMidiEventFromMessage(fluid_midi_event_t* pEvent, DWORD dwMessage)
{
    const BYTE status = BYTE(dwMessage);
    if (ExpectedMessageLength(status) == 0)
        return false;
    // The lowest byte comes first: 0x00643C90 is status 0x90, key 0x3C (60) and velocity 0x64
    // (100). Two-byte messages ignore the third byte.
    return FillFluidMidiEvent(pEvent, status, BYTE(dwMessage >> 8), BYTE(dwMessage >> 16));
}

CFluidSynthDevice::CFluidSynthDevice(int nIndex, DWORD nSettingsId, DWORD nListId)
    : CNativeSoundsDevice(nIndex)
    , m_nSettingsId(nSettingsId)
    , m_nListId(nListId)
{
}

CFluidSynthDevice::~CFluidSynthDevice()
{
    // The writer goes before the synthesiser is closed. The Close called here is this class's own,
    // as virtual calls in a destructor do not reach derived classes.
    m_pFileWriter.reset();
    Close();
}

bool CFluidSynthDevice::Open()
{
    Close();
    m_pSettings = new_fluid_settings();
    CFluidSynthSettingsManager stored(m_nSettingsId);
    if (m_pSettings) {
        stored.Load();
        // The stored values must be in place before the synthesiser is created from these
        // settings; the audio driver reads its own choice from them too.
        ApplyFluidSynthSettings(m_pSettings, stored);
        m_pSynth = new_fluid_synth(m_pSettings);
    }
    if (m_pSynth) {
        m_pAudioDriver = new_fluid_audio_driver(m_pSettings, m_pSynth);
        // Without a stored choice, FluidSynth's default back end may have no device (a machine
        // without a sound card); the sound servers may still be reachable.
        if (!stored.Contains("audio.driver")) {
            for (const char* driver : { "pulseaudio", "alsa" }) {
                if (m_pAudioDriver)
                    break;
                fluid_settings_setstr(m_pSettings, "audio.driver", driver);
                m_pAudioDriver = new_fluid_audio_driver(m_pSettings, m_pSynth);
            }
        }
    }
    if (m_pSettings && m_pSynth && m_pAudioDriver)
        return true;
    Close();
    return false;
}

bool CFluidSynthDevice::LoadSoundfontsOnce()
{
    // The quick check without the lock pairs with the release store at the end: a thread that sees
    // true also sees the finished loading. The check is repeated under the lock, because another
    // thread may have loaded the list while this one waited.
    if (m_bSoundfontsLoaded.load(std::memory_order_acquire))
        return true;
    // The first messages may come from the playback thread and the user interface at once.
    const std::lock_guard<std::mutex> lock(m_loadMutex);
    if (m_bSoundfontsLoaded.load(std::memory_order_relaxed))
        return true;
    if (!m_pSynth)
        return false;
    CFluidSynthSoundfontsManager soundfonts(m_nListId);
    soundfonts.Load();
    for (int i = 0; i < soundfonts.GetCount(); ++i) {
        const CString path = ResolveSoundfontFile(soundfonts.GetPath(i));
        // A file that fails to load is left out of the count, but the list still counts as loaded,
        // so it is not tried again until the device is reopened.
        if (fluid_synth_sfload(m_pSynth, path.GetString(), 1) != FLUID_FAILED)
            ++m_nLoadedSoundfonts;
    }
    m_bSoundfontsLoaded.store(true, std::memory_order_release);
    return true;
}

bool CFluidSynthDevice::Close()
{
    // The driver draws its sound from the synthesiser, which in turn uses the settings, so they
    // are deleted in this order. Clearing the pointers lets Close run again, or after a
    // half-finished Open, without harm.
    if (m_pAudioDriver)
        delete_fluid_audio_driver(m_pAudioDriver);
    if (m_pSynth)
        delete_fluid_synth(m_pSynth);
    if (m_pSettings)
        delete_fluid_settings(m_pSettings);
    m_pAudioDriver = nullptr;
    m_pSynth = nullptr;
    m_pSettings = nullptr;
    m_nLoadedSoundfonts = 0;
    m_bSoundfontsLoaded.store(false, std::memory_order_release);
    return true;
}

bool CFluidSynthDevice::Reset()
{
    return Open();
}

bool CFluidSynthDevice::SetVolume(DWORD)
{
    return false;
}

bool CFluidSynthDevice::ShortMessage(DWORD dwMessage)
{
    return SendMidiMessage(dwMessage);
}

void CFluidSynthDevice::BeginFileRecording(const CString& strPath)
{
    // Destroys a previous writer before the new one is constructed; the assignment alone would
    // have both alive for a moment.
    m_pFileWriter.reset();
    m_pFileWriter = std::make_unique<CFluidSynthFileWriter>(m_nSettingsId, m_nListId, strPath);
}

void CFluidSynthDevice::EndFileRecording()
{
    m_pFileWriter.reset();
}

CAudioFileWriter* CFluidSynthDevice::GetFileWriter()
{
    return m_pFileWriter.get();
}

bool CFluidSynthDevice::SendMidiMessage(DWORD dwMessage)
{
    if (!LoadSoundfontsOnce())
        return false;
    fluid_midi_event_t* pEvent = new_fluid_midi_event();
    if (!pEvent)
        return false;
    // A message that makes no event (a system message packed as a short one) stays away from the
    // synthesiser: the event would reach it with the type and data it was made with, not the
    // message's.
    const bool bSent = FluidMidiEventFromMessage(pEvent, dwMessage)
        && fluid_synth_handle_midi_event(m_pSynth, pEvent) != FLUID_FAILED;
    delete_fluid_midi_event(pEvent);
    return bSent;
}

} // namespace qm
