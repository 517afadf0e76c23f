// The MIDI driver: one process-wide state behind C-style operations ending in "16". Timed events
// wait in circular buffers; the clock's tick, on the multimedia timer's thread, sends the due ones
// to the output slots (MIDI ports through the port layer, or the registered custom devices) and
// posts its notifications to the GUI thread. Driver commands (bit 31 of a message word) change the
// tempo, filters, transposition, volume, metronome and routing. Every operation holds the driver
// lock (mididriversetup.h) for its whole body; the tick only tries it and skips a busy tick.
#pragma once

#include "framework/winapi/midiports.h"
#include "midi/driver/driverwords.h"

#include <cstdint>

namespace qm {

class CMultimediaTimer;

// A timed event: 32 bytes.
struct TMidiEvent16
{
    std::int32_t time = 0; // ticks
    DWORD dwForward = 0; // word played when the buffer plays forward
    DWORD dwBackward = 0; // word played when it plays backward
    DWORD dwReserved = 0;
    std::uint64_t qwForwardTag = 0; // reported with WM_TAKENEVENT16
    std::uint64_t qwBackwardTag = 0;
};
static_assert(sizeof(TMidiEvent16) == 32, "a timed event is 32 bytes");

// A circular event buffer; its address is the handle of the buffer operations. Events put in one
// direction wait on that side; taken events stay behind the read position (at most a third of the
// capacity) so that the other direction can play them again.
struct TCircularBuffer16
{
    WORD wFull = 0; // set when the last put found no room
    DWORD dwCapacity = 0;
    DWORD dwStored = 0;
    TMidiEvent16* pStorage = nullptr;
    DWORD dwForwardWrite = 0; // slot indexes
    DWORD dwBackwardWrite = 0;
    LONG lRead = -1; // slot of the last event taken; -1 until a take
    DWORD dwSideLimit = 0; // capacity / 4
    DWORD dwKeepLimit = 0; // capacity / 3
    DWORD dwBackwardCount = 0;
    DWORD dwForwardCount = 0;
    LONG lDirection = 1;
    LONG lBufferEmptyPending = 0, lPeriodPending = 0, lTakenEventPending = 0, lInputEventPending = 0;
    LONG lTakenEventCounter = 0;
};
using HCIRCBUF16 = std::uint64_t;

// Driver notifications, posted to the GUI thread: (message, wParam, lParam).
enum : UINT {
    WM_PERIOD16 = 1286, // 0, current tick
    WM_TAKENEVENT16 = 1287, // event tick, event tag
    WM_BUFFEREMPTY16 = 1288,
    WM_INPUTEVENT16 = 1289,
    WM_METATIME16 = 1290, // 0, tick of the change
    WM_METAVALUE16 = 1291, // 0x100 and microseconds per quarter, or 0x200 and the time-signature word
};
using MidiDriverNotifyProc = void (*)(UINT nMessage, WPARAM wParam, LPARAM lParam);
// The receiver of the notifications (the playback controller); null drops them.
void SetMidiDriverNotifyProc16(MidiDriverNotifyProc pProc);

// Option bits of the clock.
enum : WORD {
    OPT16_EXTERNAL_SYNC = 0x01,
    OPT16_ACCENT_CLICK = 0x02,
    OPT16_BEAT_CLICK = 0x04,
    OPT16_RECORD_THRU = 0x40,
};
enum : DWORD { MIDI16_CLOCK_MARKER = 0x80000000, MIDI16_NOW = 0xFFFFFFFF };
enum : DWORD_PTR { MIDI16_TIMER_POSITION = 0x7FFFFFFF };
enum : MMRESULT {
    MMSYSERR_BADDEVICEID = 2,
    MMSYSERR_INVALHANDLE = 5,
    MIDIERR_STILLPLAYING = 65,
    MIDIERR_NOTREADY = 67,
    MIDIERR_NODEVICE = 68,
};

// An output handle: kind 0 sends nothing (the MIDI Mapper), 1 a port of the port layer, 2 a custom
// device.
struct TMidiOutHandle16
{
    int nKind = 0;
    void* pDevice = nullptr;
};
using HMIDIOUT16 = TMidiOutHandle16*;

// The custom output devices' procedures (the native sound devices).
using CustomMidiOutGetNumDevsProc = UINT (*)();
using CustomMidiOutGetDevCapsAProc = MMRESULT (*)(UINT_PTR uDeviceID, MIDIOUTCAPSA* pCaps, UINT cbCaps);
using CustomMidiOutOpenProc = MMRESULT (*)(
    void** ppDevice, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen);
using CustomMidiOutCloseProc = MMRESULT (*)(void* pDevice);
using CustomMidiOutResetProc = MMRESULT (*)(void* pDevice);
using CustomMidiOutShortMsgProc = MMRESULT (*)(void* pDevice, DWORD dwMsg);
using CustomMidiOutGetVolumeProc = MMRESULT (*)(void* pDevice, DWORD* pdwVolume);
using CustomMidiOutSetVolumeProc = MMRESULT (*)(void* pDevice, DWORD dwVolume);
void RegisterCustomMidiOutGetNumDevsProc16(CustomMidiOutGetNumDevsProc pProc);
void RegisterCustomMidiOutGetDevCapsAProc16(CustomMidiOutGetDevCapsAProc pProc);
void RegisterCustomMidiOutOpenProc16(CustomMidiOutOpenProc pProc);
void RegisterCustomMidiOutCloseProc16(CustomMidiOutCloseProc pProc);
void RegisterCustomMidiOutResetProc16(CustomMidiOutResetProc pProc);
void RegisterCustomMidiOutShortMsgProc16(CustomMidiOutShortMsgProc pProc);
void RegisterCustomMidiOutGetVolumeProc16(CustomMidiOutGetVolumeProc pProc);
void RegisterCustomMidiOutSetVolumeProc16(CustomMidiOutSetVolumeProc pProc);

// Buffers.
HCIRCBUF16 AllocCircularBuffer16(DWORD dwEvents);
void FreeCircularBuffer16(HCIRCBUF16 hBuffer);
void ClearCircularBuffer16(HCIRCBUF16 hBuffer);
void PutEvent16(HCIRCBUF16 hBuffer, const TMidiEvent16* pEvent);
// 1 when an event of the play side was taken.
int GetEvent16(HCIRCBUF16 hBuffer, TMidiEvent16* pEvent);
// The next event's time in clock milliseconds, 0xFFFFFFFF when the play side is empty.
DWORD GetNextTime16(HCIRCBUF16 hBuffer, TMidiEvent16* pEvent);
TMidiEvent16* GetLastPutEvent16(HCIRCBUF16 hBuffer, TMidiEvent16* pEvent);
LONG GetLastPutTime16(HCIRCBUF16 hBuffer);
int IsBufEmpty16(HCIRCBUF16 hBuffer);
int IsBufFull16(HCIRCBUF16 hBuffer);
LONG CBufGetDir16(HCIRCBUF16 hBuffer);
void CBufSetDir16(HCIRCBUF16 hBuffer, LONG lDirection);
void ChangeDir16(HCIRCBUF16 hBuffer);
LONG IsPending_WM_BUFFEREMPTY16(HCIRCBUF16 hBuffer);
LONG IsPending_WM_PERIOD16(HCIRCBUF16 hBuffer);
LONG IsPending_WM_TAKENEVENT16(HCIRCBUF16 hBuffer);
LONG IsPending_WM_INPUTEVENT16(HCIRCBUF16 hBuffer);
void SetPending_WM_BUFFEREMPTY16(HCIRCBUF16 hBuffer, LONG lValue);
void SetPending_WM_PERIOD16(HCIRCBUF16 hBuffer, LONG lValue);
void SetPending_WM_INPUTEVENT16(HCIRCBUF16 hBuffer, LONG lValue);
// Up (non-zero) counts the taken events up, down counts them down.
void SetPending_WM_TAKENEVENT16(HCIRCBUF16 hBuffer, LONG lUp);

// Output handles (no lock).
UINT MidiOutGetNumDevs16();
MMRESULT MidiOutGetDevCapsA16(UINT_PTR uDeviceID, MIDIOUTCAPSA* pCaps, UINT cbCaps);
MMRESULT MidiOutOpen16(
    HMIDIOUT16* phmo, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT MidiOutClose16(HMIDIOUT16 hmo);
MMRESULT MidiOutReset16(HMIDIOUT16 hmo);
MMRESULT MidiOutShortMsg16(HMIDIOUT16 hmo, DWORD dwMsg);
MMRESULT MidiOutGetVolume16(HMIDIOUT16 hmo, DWORD* pdwVolume);
MMRESULT MidiOutSetVolume16(HMIDIOUT16 hmo, DWORD dwVolume);

// Ports, messages and reset.
void EnableSound16(DWORD dwPortMask);
// Whether a port of the mask is open on a device that sounds (the mapper's own slot plays nothing).
bool AnySoundingPort16(DWORD dwPortMask);
void DisableSound16();
void AllNotesOff16();
void ResetMidiState16();
// A short message sent at once (bit 31 clear), or a driver command; the last send's result.
DWORD MidiMessage16(DWORD dwWord, DWORD dwArgument);
int DllEntryPoint(DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR);
int InitializeDll16(void* pWindow);
int BeforeFreeDll16();
void StartNote16(DWORD, DWORD, DWORD);
void StopNote16(DWORD, DWORD, DWORD);

// Clock.
LONG TicksToMs16(LONG lTicks);
LONG MsToTicks16(LONG lMs);
DWORD CurrentClock16();
int StartTimer16(UINT nPeriod, LONG lMsPerMeasure, LONG lMsPerBeat, LONG lMsPerMidiClock, LONG lStartTick,
    void* pWindow, HCIRCBUF16 hPlayBuffer, WORD wOptions, DWORD dwPortMask);
int SetTimerData16(UINT nPeriod, LONG lMsPerMeasure, LONG lMsPerBeat, LONG lMsPerMidiClock, LONG lPosition,
    void* pWindow, HCIRCBUF16 hPlayBuffer, WORD wOptions, DWORD dwPortMask);
void StopTimer16();
void GoToTime16(LONG lTick, void* pWindow, HCIRCBUF16 hPlayBuffer, int nReset);
void MidiTimerProc16(CMultimediaTimer* pTimer, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2);

// Echo and recording.
int StartEcho16(DWORD dwInputMask, DWORD dwOutputMask);
int StopEcho16();
int StartRecord16(UINT nPeriod, void* pWindow, HCIRCBUF16 hPlayBuffer, HCIRCBUF16 hRecordBuffer,
    LONG lStartTick, LONG lEndTick, int nWait, DWORD dwInputMask);
void StopRecord16();
void MidiInProc16(HMIDIIN hMidiIn, UINT wMsg, DWORD_PTR dwInstance, DWORD_PTR dwData, DWORD_PTR dwTime);
void MidiEchoProc16(HMIDIIN hMidiIn, UINT wMsg, DWORD_PTR dwInstance, DWORD_PTR dwData, DWORD_PTR dwTime);

// The clock's source: null restores timeGetTime. With manual ticks StartTimer16 makes no timer
// thread and the clock advances only through TickMidiDriver16 (a controllable clock for tests).
using MidiDriverClockProc = DWORD (*)();
void SetMidiDriverClock16(MidiDriverClockProc pProc, bool bManualTicks);
// Runs one tick as the timer would.
void TickMidiDriver16();
// Whether the clock runs.
bool IsMidiClockRunning16();

} // namespace qm
