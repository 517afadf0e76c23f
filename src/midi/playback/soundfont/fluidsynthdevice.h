// CFluidSynthDevice: the native sound devices "Soundfont A" to "Soundfont D", a FluidSynth
// synthesiser loaded with the device's SoundFonts and sounding through FluidSynth's audio driver.
// Its settings and SoundFont list come from the two string properties named at construction and
// are read again on every Open and Reset. Open starts the synthesiser and its audio driver, so a
// broken sound output fails there; the SoundFonts, the costly part, load with the first message,
// so that a program opening its devices at start-up pays for them only at the first playback.
#pragma once

#include "framework/core/wintypes.h"
#include "midi/playback/nativesounds/nativesoundsdevice.h"

#include <atomic>
#include <memory>
#include <mutex>

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_audio_driver_t fluid_audio_driver_t;
typedef struct _fluid_midi_event_t fluid_midi_event_t;

namespace qm {

class CFluidSynthFileWriter;
class CFluidSynthSettingsManager;

// Applies every stored pair FluidSynth defines, by the setting's type (number, integer, string);
// names FluidSynth does not define are skipped.
void ApplyFluidSynthSettings(fluid_settings_t* pSettings, const CFluidSynthSettingsManager& stored);

// Fills the event from a MIDI message of the given length (1 to 3 bytes); false when the message
// is not one FluidSynth can take as an event (system exclusive and common, undefined statuses,
// data bytes, a length that does not fit the status).
bool FluidMidiEventFromBytes(fluid_midi_event_t* pEvent, const BYTE* pBytes, int nLength);
// The same for a packed short message (status in bits 0-7, data in bits 8-15 and 16-23).
bool FluidMidiEventFromMessage(fluid_midi_event_t* pEvent, DWORD dwMessage);

class CFluidSynthDevice : public CNativeSoundsDevice
{
public:
    CFluidSynthDevice(int nIndex, DWORD nSettingsId, DWORD nListId);
    ~CFluidSynthDevice() override;

    bool Open() override;
    bool Close() override;
    bool Reset() override;
    bool SetVolume(DWORD dwVolume) override;
    bool ShortMessage(DWORD dwMessage) override;
    void BeginFileRecording(const CString& strPath) override;
    void EndFileRecording() override;
    CAudioFileWriter* GetFileWriter() override;
    // False without a synthesiser, for a message that is no event, or when the synthesiser
    // rejects it.
    bool SendMidiMessage(DWORD dwMessage) override;

    DWORD GetSettingsId() const { return m_nSettingsId; }
    DWORD GetListId() const { return m_nListId; }
    // The SoundFonts that loaded since the last Open, in list order; none before the first message.
    int GetLoadedSoundfontCount() const { return m_nLoadedSoundfonts; }
    bool AreSoundfontsLoaded() const { return m_bSoundfontsLoaded.load(std::memory_order_acquire); }

private:
    // Loads the list into the synthesiser of an open device, once per Open; false when not open.
    bool LoadSoundfontsOnce();

    DWORD m_nSettingsId;
    DWORD m_nListId;
    fluid_settings_t* m_pSettings = nullptr;
    fluid_synth_t* m_pSynth = nullptr;
    fluid_audio_driver_t* m_pAudioDriver = nullptr;
    std::unique_ptr<CFluidSynthFileWriter> m_pFileWriter;
    int m_nLoadedSoundfonts = 0;
    std::atomic<bool> m_bSoundfontsLoaded { false };
    std::mutex m_loadMutex;
};

} // namespace qm
