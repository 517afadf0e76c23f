// The MIDI driver's process-wide state, shared by its source files; guarded by the driver lock.
#pragma once

#include "midi/playback/driver/timer16.h"

#include <array>
#include <atomic>
#include <vector>

namespace qm {

struct TPortVolume16
{
    DWORD dwSaved = 0xFFFFFFFF; // device volume read when the port opened
    WORD wLeft = 0xFFFF;
    WORD wRight = 0xFFFF;
    LONG lScale = -1; // -1 no scaling, -2 the device applies the volume, else a velocity percentage
};

enum : int { kDriverSlots16 = 33, kDriverPorts16 = 32, kDriverKeys16 = 512, kDriverInputs16 = 32 };

struct TMidiDriver16
{
    // Output slots: slot n holds driver device n - 1. The handles are reached only under the lock.
    std::array<HMIDIOUT16, kDriverSlots16> outSlots {};
    DWORD dwPortMask = 0;
    int nPortCount = 0;
    bool bSoundEnabled = false;
    BYTE bMetronomePort = 255;
    BYTE bThruPort = 255; // 255: every port
    BYTE bThruChannel = 255; // 255: keep the channel
    DWORD dwLastResult = 0;
    int nInputDevices = 0;

    // Channel tables by key = port x 16 + channel.
    std::array<std::array<std::uint64_t, 2>, kDriverKeys16> sounding {};
    std::array<BYTE, kDriverKeys16> soundingCount {};
    std::array<BYTE, kDriverKeys16> filter {};
    std::array<signed char, kDriverKeys16> transpose {};
    signed char cGlobalTranspose = 0;
    std::array<TPortVolume16, kDriverPorts16> volumes {};

    // Clock and tempo.
    bool bRunning = false;
    CMultimediaTimer* pTimer = nullptr;
    UINT nPeriod = 0;
    LONG lMsPerMeasure = 0, lMsPerBeat = 0, lMsPerMidiClock = 0;
    LONG lStartTick = 0;
    void* pWindow = nullptr;
    HCIRCBUF16 hPlayBuffer = 0, hRecordBuffer = 0;
    WORD wOptions = 0, wOptionMask = 0;
    bool bExternalSync = false, bMetronomeOn = false, bRecordThru = false;
    WORD wClockRate = 96; // ticks per second
    WORD wTicksPerWhole = 96;
    DWORD dwTempo = 1000; // microseconds per whole note
    DWORD dwTempoMultiplier = 1, dwRatioMultiplier = 1, dwRatioDivisor = 1;
    bool bKeepRate = false;
    WORD wNumerator = 4, wDenominator = 4, wTicksPerMeasure = 96;
    LONG lTickBaseA = 0, lMsBaseA = 0, lMsBaseB = 0, lTickBaseB = 0;
    DWORD dwOrigin = 0;
    LONG lLastPosition = 0;
    LONG lLastReportedTick = 0;
    LONG lNextMeasure = 0, lNextBeat = 0, lLastClick = -1000;
    bool bTempoLock = false;
    bool bInTick = false;
    DWORD dwExternalClock = 0;
    bool bExternalRunning = false;

    // Metronome.
    BYTE bClickChannel = 9, bAccentVelocity = 120, bBeatVelocity = 90, bAccentNote = 42, bBeatNote = 42;
    BYTE bCountIn = 2;
    bool bAccentSounding = false, bBeatSounding = false;
    DWORD dwAccentOn = 0, dwBeatOn = 0, dwAccentOff = 0, dwBeatOff = 0;

    // Echo and recording.
    std::array<HMIDIIN, kDriverInputs16> inputs {};
    DWORD dwInputMask = 0;
    bool bRecording = false;
    LONG lRecordStartMs = 0, lRecordEndMs = 0;
    bool bStartPending = false;
    DWORD dwOpenTime = 0;
    LONG lRecordOffset = 0;
    DWORD dwEchoOutputMask = 0, dwSavedEchoInputMask = 0, dwSavedEchoOutputMask = 0;

    // Notifications of the running tick, posted once it has let go of the lock.
    struct TNotification16
    {
        UINT nMessage;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<TNotification16> tickNotifications;
};

// The state; its fields are touched only while the driver lock is held.
TMidiDriver16& MidiDriver16();

TCircularBuffer16* CircularBuffer16(HCIRCBUF16 hBuffer);
// The play side's next event without taking it; null when none.
const TMidiEvent16* PeekEvent16(TCircularBuffer16& buffer);
DWORD PlaySideCount16(const TCircularBuffer16& buffer);
// Applies fn to every stored event.
template <class F> void ForEachStoredEvent16(TCircularBuffer16& buffer, F fn)
{
    if (buffer.dwStored == 0)
        return;
    // The stored events lie after the backward write position up to the forward write position.
    DWORD i = (buffer.dwBackwardWrite + 1) % buffer.dwCapacity;
    for (DWORD n = 0; n < buffer.dwCapacity && i != buffer.dwForwardWrite; ++n) {
        fn(buffer.pStorage[i]);
        i = (i + 1) % buffer.dwCapacity;
    }
}

// Sends a word to a slot; false when the slot is empty.
bool SendToSlot16(int nSlot, DWORD dwWord, MMRESULT* pResult = nullptr);
void PlayBufferedWord16(DWORD dwWord);
void PortNotesOff16(int nSlot);
void ClosePort16(int nSlot);
void RebuildClickWords16();
// Ends the sounding clicks: both (beat first), or only the accent or only the beat click.
enum class EClickEnd16 { kBoth, kAccent, kBeat };
void EndClicks16(EClickEnd16 which);
// Tempo and time-signature commands of the clock.
void TempoChange16(DWORD dwWord, DWORD dwArgument, bool bRatio);
void TimeSignatureChange16(DWORD dwWord, DWORD dwArgument);
void ClockReset16(DWORD dwTick);
void RecomputeOptionFlags16();
// Posts a notification to the GUI thread; within the tick it waits for the tick's end, so the lock
// is not held while posting.
void PostNotification16(UINT nMessage, WPARAM wParam, LPARAM lParam);
// Posts notifications now.
void PostNotifications16(const std::vector<TMidiDriver16::TNotification16>& notifications);
// The custom devices' count (0 without a count procedure).
UINT CustomDeviceCount16();

} // namespace qm
