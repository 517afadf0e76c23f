// Wave output in the shape of the multimedia waveOut functions, function callbacks only. A device
// plays the buffers written to it in order on a thread of its own, through ALSA's "default" PCM or,
// when ALSA cannot open it or QM_WAVE_OUT is "null", through a null sink that consumes each buffer
// in its playing time (or at once, for tests). Driver messages (open, done, close) are delivered on
// that thread, never inside the call that caused them. There is one device, id 0.
#pragma once

#include "framework/core/wintypes.h"
#include "framework/winapi/midiports.h"
#include "framework/winapi/mmresult.h"

#include <functional>

namespace qm {

struct WaveOutDevice;
using HWAVEOUT = WaveOutDevice*;

#pragma pack(push, 2)
struct WAVEFORMATEX
{
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18, "the wave format record has 18 bytes");

struct WAVEHDR
{
    char* lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    WAVEHDR* lpNext;
    DWORD_PTR reserved;
};
static_assert(sizeof(WAVEHDR) == 48, "a buffer header has 48 bytes");

struct WAVEOUTCAPSA
{
    WORD wMid;
    WORD wPid;
    DWORD vDriverVersion;
    char szPname[32];
    DWORD dwFormats;
    WORD wChannels;
    WORD wReserved1;
    DWORD dwSupport;
};
static_assert(sizeof(WAVEOUTCAPSA) == 52, "the capabilities record has 52 bytes");

struct MMTIME
{
    UINT wType;
    union {
        DWORD ms;
        DWORD sample;
        DWORD cb;
    } u;
    DWORD pad;
};
static_assert(sizeof(MMTIME) == 12, "the time record has 12 bytes");

enum : UINT {
    WOM_OPEN = 955,
    WOM_CLOSE = 956,
    WOM_DONE = 957,
    WAVE_MAPPER = 0xFFFFFFFF,
    WAVE_FORMAT_PCM = 1,
    CALLBACK_TYPEMASK = 0x70000,
    WHDR_DONE = 0x01,
    WHDR_PREPARED = 0x02,
    WHDR_INQUEUE = 0x10,
    TIME_MS = 0x01,
    TIME_SAMPLES = 0x02,
    TIME_BYTES = 0x04,
    WAVERR_BADFORMAT = 32,
    WAVERR_STILLPLAYING = 33,
    WAVERR_UNPREPARED = 34,
};

// (device, message, instance, parameter 1, parameter 2); WOM_DONE passes the buffer header.
using WAVEOUTPROC = void (*)(HWAVEOUT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);

UINT waveOutGetNumDevs();
MMRESULT waveOutGetDevCaps(UINT_PTR uDeviceID, WAVEOUTCAPSA* pCaps, UINT cbCaps);
// 8- or 16-bit PCM, 1 or 2 channels; only CALLBACK_FUNCTION with a callback is accepted.
MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pFormat, DWORD_PTR dwCallback,
    DWORD_PTR dwInstance, DWORD fdwOpen);
// Returns the queued buffers (marked done, with WOM_DONE), then closes; WOM_CLOSE is the last message.
MMRESULT waveOutClose(HWAVEOUT hwo);
// Stops playing and returns every queued buffer marked done.
MMRESULT waveOutReset(HWAVEOUT hwo);
MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pHeader, UINT cbHeader);
// WAVERR_STILLPLAYING while the buffer is queued.
MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pHeader, UINT cbHeader);
MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pHeader, UINT cbHeader);
// Bytes, samples or milliseconds played since the open (bytes for other kinds).
MMRESULT waveOutGetPosition(HWAVEOUT hwo, MMTIME* pTime, UINT cbTime);
MMRESULT waveOutGetID(HWAVEOUT hwo, UINT* puDeviceID);
MMRESULT waveOutGetErrorTextA(MMRESULT mmrError, char* pszText, UINT cchText);
// No driver messages are supported: MMSYSERR_NOTSUPPORTED.
MMRESULT waveOutMessage(HWAVEOUT hwo, UINT uMsg, DWORD_PTR dw1, DWORD_PTR dw2);

// For tests: the null sink consumes buffers at once instead of in their playing time, and hands
// every consumed buffer's bytes to the tap (called on the device's thread; empty to stop).
void SetNullWaveOutImmediate(bool bImmediate);
void SetNullWaveOutTap(std::function<void(const char*, DWORD)> tap);
// For tests of the callers' failure paths: while the null sink is in use, report no device at all or
// refuse every open with MMSYSERR_ERROR. ALSA output is never affected.
enum class NullWaveOutFault { kNone, kNoDevice, kOpenFails };
void SetNullWaveOutFault(NullWaveOutFault fault);

} // namespace qm
