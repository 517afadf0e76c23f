/*
 * Carries out the multimedia wave output calls over ALSA or over a timed null sink. waveOutOpen
 * makes a device with its own thread; waveOutWrite queues prepared headers under the device's
 * mutex, and the thread takes them in order, plays them, marks them done and reports them through
 * the callback. A reset moves the queue to a second list that the thread reports without playing,
 * and a close waits until the thread has handed back what is left. A buffer goes through prepare,
 * write, done and unprepare, in that order. The null sink's settings are global to the process.
 */
#include "midi/playback/waveout/waveout.h"

#include "midi/playback/driver/timer16.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace qm {

namespace {

std::atomic<bool> nullImmediate { false };
std::atomic<NullWaveOutFault> nullFault { NullWaveOutFault::kNone };
// Held while the tap runs, so replacing the tap waits for a call in progress and the old tap is
// not called afterwards. A tap must not replace itself, because this mutex is not recursive.
std::mutex tapMutex;
std::function<void(const char*, DWORD)> nullTap;

// The environment is read again on each call, so the choice of sink is made when a device is
// opened and stays with that device. Only the exact lower-case value counts.
bool NullSinkRequested()
{
    const char* value = std::getenv("QM_WAVE_OUT");
    return value && std::strcmp(value, "null") == 0;
}

// The ALSA "default" PCM in the format, or null when it cannot be opened or set up.
snd_pcm_t* OpenAlsa(const WAVEFORMATEX& format)
{
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0)
        return nullptr;
    // waveOutOpen has let through 8 and 16 bits only, so whatever is not 8 is 16. In PCM wave data
    // 8-bit samples are unsigned and 16-bit ones signed.
    const snd_pcm_format_t sampleFormat
        = format.wBitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
    // Half a second of latency leaves room for the ten 20 ms buffers the engine keeps queued.
    if (snd_pcm_set_params(pcm, sampleFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format.nChannels,
            format.nSamplesPerSec, 1, 500000)
        < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return pcm;
}

} // namespace

// One open device, shared by its thread and the callers. The mutex guards both lists, the closing
// flag and the flags of the headers; the format, callback, instance and PCM are set before the
// thread starts and are then read without it.
struct WaveOutDevice
{
    WAVEFORMATEX format {};
    WAVEOUTPROC callback = nullptr;
    DWORD_PTR instance = 0;
    snd_pcm_t* pcm = nullptr;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<WAVEHDR*> queue; // written, not yet played
    std::deque<WAVEHDR*> returned; // given back by a reset, not yet reported
    bool closing = false;
    std::atomic<DWORD> bytesPlayed { 0 };
    std::thread thread;

    void Notify(UINT message, DWORD_PTR param) { callback(this, message, instance, param, 0); }
    // Clears the queued flag before the callback runs, so the callback can already unprepare or
    // rewrite the buffer. The lock is released first because those calls take the same mutex. The
    // header is not touched after the notice, since its owner may free it there.
    void Finish(WAVEHDR* header)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            header->dwFlags = (header->dwFlags & ~DWORD(WHDR_INQUEUE)) | WHDR_DONE;
        }
        Notify(WOM_DONE, DWORD_PTR(header));
    }
    void Play(WAVEHDR* header, std::chrono::steady_clock::time_point& deadline);
    void Run();
};

// Blocks for about as long as the sink needs to accept the buffer. The deadline carries over from
// buffer to buffer, so small delays on the null sink do not add up.
void WaveOutDevice::Play(WAVEHDR* header, std::chrono::steady_clock::time_point& deadline)
{
    const DWORD bytes = header->dwBufferLength;
    if (pcm) {
        // waveOutWrite has cut the length to whole frames, so the division leaves no remainder.
        const snd_pcm_uframes_t frames = bytes / format.nBlockAlign;
        snd_pcm_uframes_t done = 0;
        while (done < frames) {
            snd_pcm_sframes_t written
                = snd_pcm_writei(pcm, header->lpData + done * format.nBlockAlign, frames - done);
            // An underrun or a suspended stream can be recovered: the count becomes 0 and the loop
            // writes the same frames again. Only a failed recovery leaves -1 and ends the loop.
            if (written < 0)
                written = snd_pcm_recover(pcm, int(written), 1) < 0 ? -1 : 0;
            if (written < 0)
                break; // the device is gone: the buffer counts as played
            done += snd_pcm_uframes_t(written);
        }
    } else {
        {
            std::lock_guard<std::mutex> lock(tapMutex);
            if (nullTap)
                nullTap(header->lpData, bytes);
        }
        // A rate of zero would divide by zero below, so such a format is consumed without waiting.
        if (!nullImmediate.load() && format.nAvgBytesPerSec > 0) {
            // After an idle spell the deadline lies far in the past; it is pulled up to at most
            // 100 ms behind now, so the sink catches up on a short delay but does not rush through
            // a long one.
            deadline = std::max(deadline, std::chrono::steady_clock::now() - std::chrono::milliseconds(100));
            // For 3528 bytes at 176400 bytes per second this adds 20000 microseconds, that is 20
            // ms. The product is taken in 64 bits because it passes 32 bits from 4295 bytes on.
            deadline += std::chrono::microseconds(std::uint64_t(bytes) * 1000000 / format.nAvgBytesPerSec);
            std::unique_lock<std::mutex> lock(mutex);
            // A reset or a close cuts the wait short, so the buffer being played is handed back
            // without waiting out its time.
            wake.wait_until(lock, deadline, [this] { return closing || !returned.empty(); });
        }
    }
    // Counted before the done message, so a position read in the callback includes this buffer. A
    // buffer whose wait was cut short counts in full.
    bytesPlayed += bytes;
}

// The thread's loop. One header is taken per round under the lock and then played and reported
// without it, so callers can go on writing meanwhile.
void WaveOutDevice::Run()
{
    Notify(WOM_OPEN, 0);
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now();
    for (;;) {
        WAVEHDR* header = nullptr;
        bool play = false;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return closing || !queue.empty() || !returned.empty(); });
            // Buffers given back by a reset go first, so they are reported before anything written
            // after the reset is played.
            if (!returned.empty()) {
                header = returned.front();
                returned.pop_front();
            } else if (!queue.empty()) {
                header = queue.front();
                queue.pop_front();
                // While closing, queued buffers are still reported as done but no longer played.
                play = !closing;
            } else {
                break; // closing with nothing left
            }
        }
        if (play)
            Play(header, deadline);
        Finish(header);
    }
    Notify(WOM_CLOSE, 0);
}

UINT waveOutGetNumDevs()
{
    return nullFault.load() == NullWaveOutFault::kNoDevice && NullSinkRequested() ? 0 : 1;
}

MMRESULT waveOutGetDevCaps(UINT_PTR uDeviceID, WAVEOUTCAPSA* pCaps, UINT cbCaps)
{
    if (!pCaps || cbCaps < sizeof(WAVEOUTCAPSA))
        return MMSYSERR_INVALPARAM;
    // The parameter is pointer-sized: on 64-bit platforms -1 widened to it differs from the 32-bit
    // WAVE_MAPPER, so both forms are accepted.
    if (uDeviceID != 0 && uDeviceID != WAVE_MAPPER && uDeviceID != UINT_PTR(-1))
        return MMSYSERR_BADDEVICEID;
    std::memset(pCaps, 0, sizeof(WAVEOUTCAPSA));
    // Copies at most 31 characters; the record was zeroed above, so the name stays terminated.
    std::strncpy(pCaps->szPname, NullSinkRequested() ? "Null Wave Output" : "ALSA default",
        sizeof(pCaps->szPname) - 1);
    pCaps->vDriverVersion = 0x0100;
    pCaps->dwFormats = 0x0FFF; // 8- and 16-bit, mono and stereo, 11 to 44 kHz
    pCaps->wChannels = 2;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pFormat, DWORD_PTR dwCallback,
    DWORD_PTR dwInstance, DWORD fdwOpen)
{
    if (!phwo || !pFormat || (fdwOpen & CALLBACK_TYPEMASK) != CALLBACK_FUNCTION || !dwCallback)
        return MMSYSERR_INVALPARAM;
    if (uDeviceID != 0 && uDeviceID != WAVE_MAPPER)
        return MMSYSERR_BADDEVICEID;
    // The block size must agree with the other fields, for example 2 channels of 16 bits give 4
    // bytes, because the frame arithmetic of this device divides by it.
    if (pFormat->wFormatTag != WAVE_FORMAT_PCM
        || (pFormat->wBitsPerSample != 8 && pFormat->wBitsPerSample != 16) || pFormat->nChannels < 1
        || pFormat->nChannels > 2 || pFormat->nSamplesPerSec == 0
        || pFormat->nBlockAlign != pFormat->nChannels * pFormat->wBitsPerSample / 8)
        return WAVERR_BADFORMAT;
    if (nullFault.load() != NullWaveOutFault::kNone && NullSinkRequested())
        return nullFault.load() == NullWaveOutFault::kNoDevice ? MMRESULT(MMSYSERR_BADDEVICEID)
                                                               : MMRESULT(MMSYSERR_ERROR);
    auto* device = new WaveOutDevice;
    device->format = *pFormat;
    device->callback = reinterpret_cast<WAVEOUTPROC>(dwCallback);
    device->instance = dwInstance;
    // When ALSA cannot be opened the PCM stays null and the device runs as a null sink, so the
    // open still succeeds.
    if (!NullSinkRequested())
        device->pcm = OpenAlsa(*pFormat);
    try {
        // Started last, when the fields it reads are filled in. The open message may reach the
        // callback before the caller's handle variable is set, so the callback should use the
        // handle it is passed.
        device->thread = std::thread([device] { device->Run(); });
    } catch (...) {
        if (device->pcm)
            snd_pcm_close(device->pcm);
        delete device;
        return MMSYSERR_NOMEM;
    }
    *phwo = device;
    return MMSYSERR_NOERROR;
}

// Must not be called from the callback: it joins the thread the callback runs on. The handle is
// invalid afterwards.
MMRESULT waveOutClose(HWAVEOUT hwo)
{
    if (!hwo)
        return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard<std::mutex> lock(hwo->mutex);
        hwo->closing = true;
    }
    hwo->wake.notify_all();
    if (hwo->thread.joinable())
        hwo->thread.join();
    if (hwo->pcm) {
        // Only after the join is the thread finished with the PCM. Draining lets the sound ALSA
        // still holds play out before the close.
        snd_pcm_drain(hwo->pcm);
        snd_pcm_close(hwo->pcm);
    }
    delete hwo;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT hwo)
{
    if (!hwo)
        return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard<std::mutex> lock(hwo->mutex);
        // Appended rather than assigned, so buffers of an earlier reset that are not yet reported
        // are kept. The call returns at once and the done messages follow on the device's thread.
        hwo->returned.insert(hwo->returned.end(), hwo->queue.begin(), hwo->queue.end());
        hwo->queue.clear();
    }
    hwo->wake.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pHeader, UINT cbHeader)
{
    if (!hwo)
        return MMSYSERR_INVALHANDLE;
    if (!pHeader || cbHeader < sizeof(WAVEHDR) || !pHeader->lpData)
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> lock(hwo->mutex);
    pHeader->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pHeader, UINT cbHeader)
{
    if (!hwo)
        return MMSYSERR_INVALHANDLE;
    if (!pHeader || cbHeader < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    std::lock_guard<std::mutex> lock(hwo->mutex);
    // The flag stays set until Finish clears it, so a buffer returned by a reset also counts as
    // playing until it is reported.
    if (pHeader->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    pHeader->dwFlags &= ~DWORD(WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pHeader, UINT cbHeader)
{
    if (!hwo)
        return MMSYSERR_INVALHANDLE;
    if (!pHeader || cbHeader < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    {
        std::lock_guard<std::mutex> lock(hwo->mutex);
        if (!(pHeader->dwFlags & WHDR_PREPARED))
            return WAVERR_UNPREPARED;
        if (pHeader->dwFlags & WHDR_INQUEUE)
            return WAVERR_STILLPLAYING;
        if (hwo->closing)
            return MMSYSERR_ERROR;
        // From here until its done message the header and its bytes belong to the device, so the
        // caller must leave them unchanged and allocated.
        pHeader->dwFlags = (pHeader->dwFlags & ~DWORD(WHDR_DONE)) | WHDR_INQUEUE;
        // Only whole frames are played.
        pHeader->dwBufferLength -= pHeader->dwBufferLength % hwo->format.nBlockAlign;
        hwo->queue.push_back(pHeader);
    }
    hwo->wake.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetPosition(HWAVEOUT hwo, MMTIME* pTime, UINT cbTime)
{
    if (!hwo)
        return MMSYSERR_INVALHANDLE;
    if (!pTime || cbTime < sizeof(MMTIME))
        return MMSYSERR_INVALPARAM;
    const DWORD bytes = hwo->bytesPlayed.load();
    switch (pTime->wType) {
    case TIME_SAMPLES:
        pTime->u.sample = bytes / hwo->format.nBlockAlign;
        break;
    case TIME_MS:
        pTime->u.ms = DWORD(std::uint64_t(bytes) * 1000 / hwo->format.nAvgBytesPerSec);
        break;
    default:
        // The kind is rewritten so that the caller can tell which unit the answer is in.
        pTime->wType = TIME_BYTES;
        pTime->u.cb = bytes;
        break;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetID(HWAVEOUT hwo, UINT* puDeviceID)
{
    if (!hwo)
        return MMSYSERR_INVALHANDLE;
    if (!puDeviceID)
        return MMSYSERR_INVALPARAM;
    *puDeviceID = 0;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetErrorTextA(MMRESULT mmrError, char* pszText, UINT cchText)
{
    if (!pszText || cchText == 0)
        return MMSYSERR_INVALPARAM;
    const char* text = nullptr;
    switch (mmrError) {
    case MMSYSERR_NOERROR:
        text = "The command was carried out.";
        break;
    case MMSYSERR_ERROR:
        text = "Undefined external error.";
        break;
    case MMSYSERR_BADDEVICEID:
        text = "A device ID has been used that is out of range for your system.";
        break;
    case MMSYSERR_INVALHANDLE:
        text = "An invalid handle was passed to a system function.";
        break;
    case MMSYSERR_NOMEM:
        text = "The system could not allocate or lock memory.";
        break;
    case MMSYSERR_NOTSUPPORTED:
        text = "The function is not supported.";
        break;
    case MMSYSERR_INVALPARAM:
        text = "An invalid parameter was passed to a system function.";
        break;
    case WAVERR_BADFORMAT:
        text = "The specified format is not supported.";
        break;
    case WAVERR_STILLPLAYING:
        text = "Cannot perform this operation while media data is still playing.";
        break;
    case WAVERR_UNPREPARED:
        text = "The wave header was not prepared.";
        break;
    default:
        return 9; // no such error code
    }
    std::strncpy(pszText, text, cchText - 1);
    // strncpy leaves a text that fills the buffer without a terminator; with a size of 1 the
    // result is an empty string.
    pszText[cchText - 1] = '\0';
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutMessage(HWAVEOUT hwo, UINT, DWORD_PTR, DWORD_PTR)
{
    return hwo ? MMRESULT(MMSYSERR_NOTSUPPORTED) : MMRESULT(MMSYSERR_INVALHANDLE);
}

void SetNullWaveOutImmediate(bool bImmediate)
{
    nullImmediate = bImmediate;
}

void SetNullWaveOutFault(NullWaveOutFault fault)
{
    nullFault = fault;
}

void SetNullWaveOutTap(std::function<void(const char*, DWORD)> tap)
{
    std::lock_guard<std::mutex> lock(tapMutex);
    nullTap = std::move(tap);
}

} // namespace qm
