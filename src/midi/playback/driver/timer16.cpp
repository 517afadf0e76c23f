/*
 * Turns 32-bit words into MIDI output and driver state changes. MidiMessage16 takes a word at
 * once: bit 31 sends it to the command switch, otherwise it goes to the slot its top byte names,
 * opening ports on demand. PlayBufferedWord16 takes buffered words and also applies transposition,
 * velocity scaling and filters. Both end in SendToSlot16, which picks the system port or the
 * custom device behind the slot's handle. The state is one TMidiDriver16 shared under
 * CMidiDriverLock; public entry points call one another while holding that lock, so it has to be
 * re-entrant.
 */
#include "midi/playback/driver/timer16.h"

#include "midi/playback/driver/driverstate16.h"
#include "midi/playback/driver/mididriversetup.h"

#include "framework/windows/taskevent.h"

#include <algorithm>
#include <new>

namespace qm {

namespace {

// The custom devices' procedures: registered at start-up, read by any thread.
struct TCustomProcs16
{
    std::atomic<CustomMidiOutGetNumDevsProc> numDevs { nullptr };
    std::atomic<CustomMidiOutGetDevCapsAProc> devCaps { nullptr };
    std::atomic<CustomMidiOutOpenProc> open { nullptr };
    std::atomic<CustomMidiOutCloseProc> close { nullptr };
    std::atomic<CustomMidiOutResetProc> reset { nullptr };
    std::atomic<CustomMidiOutShortMsgProc> shortMsg { nullptr };
    std::atomic<CustomMidiOutGetVolumeProc> getVolume { nullptr };
    std::atomic<CustomMidiOutSetVolumeProc> setVolume { nullptr };
};

// The function-local static is built on first use, so a registration that runs during static
// initialisation still finds it constructed.
TCustomProcs16& CustomProcs16()
{
    static TCustomProcs16 procs;
    return procs;
}

// Null means that nobody listens: queued notifications are then dropped when their task runs.
std::atomic<MidiDriverNotifyProc> timer16NotifyProc { nullptr };

// Covers note-off (0x80-0x8F) and note-on (0x90-0x9F), the two kinds that are transposed, scaled
// and tracked.
bool IsNoteMessage16(DWORD status)
{
    return status >= 0x80 && status <= 0x9F;
}

// Sets the device volume of an open slot from its left and right volumes; on failure the driver
// scales note velocities instead.
void ApplyPortVolume16(int nPort)
{
    TMidiDriver16& driver = MidiDriver16();
    TPortVolume16& volume = driver.volumes[nPort];
    HMIDIOUT16 handle = driver.outSlots[nPort];
    if (!handle)
        return;
    // Left goes in the low word and right in the high word: left 0x8000 and right 0xFFFF give
    // 0xFFFF8000. On success lScale becomes -2; as any negative value turns velocity scaling off,
    // the volume is not applied twice.
    if (MidiOutSetVolume16(handle, DWORD(volume.wLeft) + DWORD(volume.wRight) * 65536u) == MMSYSERR_NOERROR) {
        volume.lScale = -2;
        return;
    }
    // One percentage has to serve both sides, so the louder one decides. Volumes 32768 and 16384
    // give 32768 * 100 / 65535 = 50; full volume gives -1, which means no scaling.
    const DWORD loudest = std::max(volume.wLeft, volume.wRight);
    volume.lScale = loudest == 65535 ? -1 : LONG(loudest * 100 / 65535);
}

// Moves stored events from one port and channel to another. A key is port * 16 + channel: moving
// 0x063 to 0x074 turns the word 0x06403C93 (port 6, channel 3) into 0x07403C94 (port 7, channel
// 4), with note and velocity unchanged. Without a play buffer nothing happens.
void Reroute16(DWORD dwFromKey, DWORD dwToKey)
{
    TMidiDriver16& driver = MidiDriver16();
    TCircularBuffer16* buffer = CircularBuffer16(driver.hPlayBuffer);
    if (!buffer)
        return;
    const DWORD fromPort = (dwFromKey >> 4) & 0x7F, fromChannel = dwFromKey & 15;
    const DWORD toBits = (((dwToKey >> 4) & 0x7F) << 24) | (dwToKey & 15);
    // Only channel messages move: commands and system messages have no port and channel.
    auto reroute = [toBits](DWORD& word) {
        const DWORD status = word & 0xFF;
        if (!(word & 0x80000000) && status >= 0x80 && status < 0xF0)
            word = (word & ~0x7F00000Fu) | toBits;
    };
    ForEachStoredEvent16(*buffer, [&](TMidiEvent16& event) {
        const DWORD word = event.dwForward;
        // Only the forward word is matched against the source key; the backward word of a matching
        // event then moves with it, provided it is a channel message itself.
        if (!(word & 0x80000000) && ((word >> 24) & 0x7F) == fromPort && (word & 15) == fromChannel) {
            reroute(event.dwForward);
            reroute(event.dwBackward);
        }
    });
}

// Executes a command word. Its only caller, MidiMessage16, already holds the driver lock. The code
// is the whole top byte, bit 31 included, and each command reads the lower 24 bits in its own way,
// so the fields below overlap.
void RunDriverCommand16(DWORD dwWord, DWORD dwArgument)
{
    TMidiDriver16& driver = MidiDriver16();
    const DWORD code = dwWord >> 24;
    const DWORD port = (dwWord >> 16) & 0x7F;
    // Bits 16-22 are the port and bits 12-15 the channel, so low bits 0x063000 give key 0x063 = 6
    // * 16 + 3. The range check is left to each case because seven port bits reach beyond the
    // driver's ports.
    const DWORD key = (dwWord >> 12) & 0x7FF;
    const DWORD high = (dwWord >> 12) & 0xFFF;
    const DWORD low = dwWord & 0xFFF;
    const BYTE byteB = BYTE(dwWord >> 8);
    const DWORD wordW = (dwWord >> 8) & 0xFFFF;
    switch (code) {
    case CMD16_CHANNEL_FILTER:
        if (key < kDriverKeys16)
            driver.filter[key] = BYTE(dwWord);
        break;
    case CMD16_TRANSPOSE:
        // 0xFFF selects the global transposition. It has to be compared with the 12-bit field,
        // since the 11-bit key has lost bit 23.
        if (high == 0xFFF) {
            // Notes must end before the value changes: a note 60 started at transposition 0 would
            // otherwise get its note-off at 62 after a change to 2, and keep sounding.
            AllNotesOff16();
            driver.cGlobalTranspose = static_cast<signed char>(BYTE(dwWord));
        } else if (key < kDriverKeys16) {
            driver.transpose[key] = static_cast<signed char>(BYTE(dwWord));
        }
        break;
    case CMD16_VOLUME_LEFT:
    case CMD16_VOLUME_RIGHT:
        if (port < kDriverPorts16) {
            TPortVolume16& volume = driver.volumes[port];
            (code == CMD16_VOLUME_LEFT ? volume.wLeft : volume.wRight) = WORD(dwWord);
            // A negative scale marks the volume as not yet applied. If the slot is closed,
            // ApplyPortVolume16 returns at once and the -1 stays, which makes EnableSound16 apply
            // the volume when the port opens.
            volume.lScale = -1;
            ApplyPortVolume16(int(port));
        }
        break;
    case CMD16_VELOCITY_SCALE:
        // A percentage from 0 to 65535. Being non-negative, it also keeps EnableSound16 from
        // reading or setting the device volume of this port.
        if (port < kDriverPorts16)
            driver.volumes[port].lScale = LONG(dwWord & 0xFFFF);
        break;
    case CMD16_RESET:
        ResetMidiState16();
        break;
    case CMD16_TICKS_PER_SECOND:
        // The rate sits in bits 8-23 and the keep flag in the low byte: a value of 1000 << 8 sets
        // rate 1000 with the flag off.
        driver.wClockRate = WORD(wordW);
        driver.bKeepRate = BYTE(dwWord) != 0;
        break;
    case CMD16_TICKS_PER_WHOLE:
        driver.wTicksPerWhole = WORD(wordW);
        driver.bKeepRate = BYTE(dwWord) != 0;
        break;
    case CMD16_TEMPO:
        TempoChange16(dwWord, dwArgument, false);
        break;
    case CMD16_TEMPO_RATIO:
        TempoChange16(dwWord, dwArgument, true);
        break;
    case CMD16_METRONOME_PORT:
        // In this and the following click commands the sounding click is ended first, while the
        // driver still holds the settings it was started with; only then does the field change.
        EndClicks16(EClickEnd16::kBoth);
        driver.bMetronomePort = byteB;
        break;
    case CMD16_METRONOME_CHANNEL:
        EndClicks16(EClickEnd16::kBoth);
        driver.bClickChannel = byteB;
        RebuildClickWords16();
        break;
    case CMD16_ACCENT_VELOCITY:
        EndClicks16(EClickEnd16::kAccent);
        driver.bAccentVelocity = byteB;
        RebuildClickWords16();
        break;
    case CMD16_BEAT_VELOCITY:
        EndClicks16(EClickEnd16::kBeat);
        driver.bBeatVelocity = byteB;
        RebuildClickWords16();
        break;
    case CMD16_ACCENT_NOTE:
        EndClicks16(EClickEnd16::kAccent);
        driver.bAccentNote = byteB;
        RebuildClickWords16();
        break;
    case CMD16_BEAT_NOTE:
        EndClicks16(EClickEnd16::kBeat);
        driver.bBeatNote = byteB;
        RebuildClickWords16();
        break;
    case CMD16_COUNT_IN:
        driver.bCountIn = byteB;
        break;
    case CMD16_OPTION_MASK:
        driver.wOptionMask = WORD(wordW);
        break;
    case CMD16_OPTIONS:
        // Only bits chosen by the preceding mask command change. With options 0x0005, mask 0x0003
        // and word 0x0002 the result is 0x0002 | 0x0004 = 0x0006.
        driver.wOptions = WORD((wordW & driver.wOptionMask) | (driver.wOptions & ~driver.wOptionMask));
        // The mask serves one options command. Without a new mask the next one leaves the options
        // as they are.
        driver.wOptionMask = 0;
        RecomputeOptionFlags16();
        break;
    case CMD16_TIME_SIGNATURE:
        TimeSignatureChange16(dwWord, dwArgument);
        break;
    case CMD16_CLOCK_RESET:
        ClockReset16(dwWord & 0xFFFFFF);
        break;
    case CMD16_THRU:
        if (port < kDriverPorts16) {
            driver.bThruPort = BYTE(port);
            driver.bThruChannel = BYTE((dwWord >> 12) & 15);
        }
        break;
    case CMD16_CLEAR_FILTERS:
        driver.filter.fill(0);
        driver.bTempoLock = false;
        break;
    case CMD16_RESTART_SOUND:
        // Either order passes through both a close and an open, and leaves sound enabled or
        // disabled as it was before.
        if (driver.bSoundEnabled) {
            DisableSound16();
            EnableSound16(dwArgument);
        } else {
            EnableSound16(dwArgument);
            DisableSound16();
        }
        break;
    case CMD16_ENABLE_SOUND:
        EnableSound16(dwArgument);
        break;
    case CMD16_DISABLE_SOUND:
        DisableSound16();
        break;
    case CMD16_REROUTE:
        Reroute16(high, low);
        break;
    case CMD16_INJECT_INPUT:
        // Feeds the low three bytes through the input callback as if a device had sent them.
        // 0xFFFF stands in for the device handle, and the time is counted from dwOpenTime, not
        // taken as an absolute clock value.
        MidiInProc16(reinterpret_cast<HMIDIIN>(std::uintptr_t(0xFFFF)), MIM_DATA, 0, dwWord & 0xFFFFFF,
            CurrentClock16() - driver.dwOpenTime);
        break;
    default:
        break;
    }
}

} // namespace

// The reference itself is unguarded, so a caller has to hold CMidiDriverLock for as long as it
// uses it.
TMidiDriver16& MidiDriver16()
{
    static TMidiDriver16 driver;
    return driver;
}

void SetMidiDriverNotifyProc16(MidiDriverNotifyProc pProc)
{
    timer16NotifyProc.store(pProc);
}

void PostNotifications16(const std::vector<TMidiDriver16::TNotification16>& notifications)
{
    // Returning here spares the event queue an empty task.
    if (notifications.empty())
        return;
    // One task for the lot: a tick's notifications arrive together and in order.
    PostTask([notifications] {
        for (const TMidiDriver16::TNotification16& n : notifications) {
            // The procedure is loaded anew for each entry because the task runs later: one that
            // has been cleared in the meantime is not called.
            if (MidiDriverNotifyProc proc = timer16NotifyProc.load())
                proc(n.nMessage, n.wParam, n.lParam);
        }
    });
}

// Inside a tick the notification is only appended to tickNotifications, so the tick's lot can go
// out as one task; outside a tick it is posted by itself. It takes no lock, so the caller has to
// hold it.
void PostNotification16(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    TMidiDriver16& driver = MidiDriver16();
    if (driver.bInTick)
        driver.tickNotifications.push_back({ nMessage, wParam, lParam });
    else
        PostNotifications16({ { nMessage, wParam, lParam } });
}

// Custom procedures

void RegisterCustomMidiOutGetNumDevsProc16(CustomMidiOutGetNumDevsProc pProc)
{
    CustomProcs16().numDevs.store(pProc);
}
void RegisterCustomMidiOutGetDevCapsAProc16(CustomMidiOutGetDevCapsAProc pProc)
{
    CustomProcs16().devCaps.store(pProc);
}
void RegisterCustomMidiOutOpenProc16(CustomMidiOutOpenProc pProc)
{
    CustomProcs16().open.store(pProc);
}
void RegisterCustomMidiOutCloseProc16(CustomMidiOutCloseProc pProc)
{
    CustomProcs16().close.store(pProc);
}
void RegisterCustomMidiOutResetProc16(CustomMidiOutResetProc pProc)
{
    CustomProcs16().reset.store(pProc);
}
void RegisterCustomMidiOutShortMsgProc16(CustomMidiOutShortMsgProc pProc)
{
    CustomProcs16().shortMsg.store(pProc);
}
void RegisterCustomMidiOutGetVolumeProc16(CustomMidiOutGetVolumeProc pProc)
{
    CustomProcs16().getVolume.store(pProc);
}
void RegisterCustomMidiOutSetVolumeProc16(CustomMidiOutSetVolumeProc pProc)
{
    CustomProcs16().setVolume.store(pProc);
}

// Custom devices occupy the lowest device numbers, so this count is also the offset of the first
// system port. The callers below subtract it to get a system device number.
UINT CustomDeviceCount16()
{
    CustomMidiOutGetNumDevsProc proc = CustomProcs16().numDevs.load();
    return proc ? proc() : 0;
}

// Output handles

UINT MidiOutGetNumDevs16()
{
    return midiOutGetNumDevs() + CustomDeviceCount16();
}

MMRESULT MidiOutGetDevCapsA16(UINT_PTR uDeviceID, MIDIOUTCAPSA* pCaps, UINT cbCaps)
{
    const UINT custom = CustomDeviceCount16();
    if (uDeviceID < custom) {
        CustomMidiOutGetDevCapsAProc proc = CustomProcs16().devCaps.load();
        return proc ? proc(uDeviceID, pCaps, cbCaps) : MMSYSERR_BADDEVICEID;
    }
    // The number is at least custom here, so the unsigned subtraction cannot wrap.
    if (uDeviceID - custom < midiOutGetNumDevs())
        return midiOutGetDevCaps(uDeviceID - custom, pCaps, cbCaps);
    return MMSYSERR_BADDEVICEID;
}

// Creates a handle that the caller owns and gives back through MidiOutClose16. The output is
// nulled first and set only on success; EnableSound16 relies on this, since a slot counts as open
// when its pointer is not null.
MMRESULT MidiOutOpen16(
    HMIDIOUT16* phmo, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen)
{
    if (!phmo)
        return MMSYSERR_INVALPARAM;
    *phmo = nullptr;
    auto* handle = new (std::nothrow) TMidiOutHandle16();
    if (!handle)
        return MMSYSERR_NOMEM;
    const UINT custom = CustomDeviceCount16();
    MMRESULT result = MMSYSERR_NOERROR;
    // The null device. EnableSound16 passes n - 1, so slot 0 arrives here as 0xFFFFFFFF. It opens
    // successfully, but operations on its handle return MMSYSERR_INVALHANDLE. This test must
    // precede the others, which would take the number for a system port.
    if (uDeviceID == 0xFFFFFFFF) {
        handle->nKind = 0;
    } else if (uDeviceID < custom) {
        handle->nKind = 2;
        CustomMidiOutOpenProc proc = CustomProcs16().open.load();
        result = proc ? proc(&handle->pDevice, uDeviceID, dwCallback, dwInstance, fdwOpen)
                      : MMSYSERR_INVALHANDLE;
    } else {
        // With five custom devices, slot 6 asks for device 5 and gets system port 0. The callback
        // and instance are passed on to custom devices only.
        handle->nKind = 1;
        HMIDIOUT port = nullptr;
        result = midiOutOpen(&port, uDeviceID - custom, 0, 0, fdwOpen);
        handle->pDevice = port;
    }
    if (result != MMSYSERR_NOERROR) {
        delete handle;
        return result;
    }
    *phmo = handle;
    return MMSYSERR_NOERROR;
}

// The pointer is dangling after this call whatever the result, so the caller has to clear its
// copy. A null-device handle is freed too, although the result is MMSYSERR_INVALHANDLE.
MMRESULT MidiOutClose16(HMIDIOUT16 hmo)
{
    if (!hmo)
        return MMSYSERR_INVALHANDLE;
    // The handle is released in every case, so that no slot leaks it.
    MMRESULT result = MMSYSERR_INVALHANDLE;
    if (hmo->nKind == 1) {
        result = midiPortClose(static_cast<HMIDIOUT>(hmo->pDevice));
    } else if (hmo->nKind == 2) {
        if (CustomMidiOutCloseProc proc = CustomProcs16().close.load())
            result = proc(hmo->pDevice);
    }
    delete hmo;
    return result;
}

namespace {

// Runs a handle operation on a port of the port layer or on a custom device; 5 for no handle, a
// handle of kind 0 or an unregistered procedure.
template <class PortCall, class CustomProc, class CustomCall>
MMRESULT Timer16HandleCall(
    HMIDIOUT16 hmo, PortCall portCall, const std::atomic<CustomProc>& custom, CustomCall customCall)
{
    if (!hmo)
        return MMSYSERR_INVALHANDLE;
    if (hmo->nKind == 1)
        return portCall(static_cast<HMIDIOUT>(hmo->pDevice));
    if (hmo->nKind == 2) {
        // The pointer is loaded once and that copy is called, so a change of registration between
        // the test and the call cannot produce a null call.
        if (CustomProc proc = custom.load())
            return customCall(proc, hmo->pDevice);
    }
    return MMSYSERR_INVALHANDLE;
}

} // namespace

MMRESULT MidiOutReset16(HMIDIOUT16 hmo)
{
    return Timer16HandleCall(
        hmo, [](HMIDIOUT port) { return midiInReset(port); }, CustomProcs16().reset,
        [](CustomMidiOutResetProc proc, void* device) { return proc(device); });
}

MMRESULT MidiOutShortMsg16(HMIDIOUT16 hmo, DWORD dwMsg)
{
    return Timer16HandleCall(
        hmo, [dwMsg](HMIDIOUT port) { return midiOutShortMsg(port, dwMsg); }, CustomProcs16().shortMsg,
        [dwMsg](CustomMidiOutShortMsgProc proc, void* device) { return proc(device, dwMsg); });
}

MMRESULT MidiOutGetVolume16(HMIDIOUT16 hmo, DWORD* pdwVolume)
{
    return Timer16HandleCall(
        hmo, [pdwVolume](HMIDIOUT port) { return midiOutGetVolume(port, pdwVolume); },
        CustomProcs16().getVolume,
        [pdwVolume](CustomMidiOutGetVolumeProc proc, void* device) { return proc(device, pdwVolume); });
}

MMRESULT MidiOutSetVolume16(HMIDIOUT16 hmo, DWORD dwVolume)
{
    return Timer16HandleCall(
        hmo, [dwVolume](HMIDIOUT port) { return midiOutSetVolume(port, dwVolume); },
        CustomProcs16().setVolume,
        [dwVolume](CustomMidiOutSetVolumeProc proc, void* device) { return proc(device, dwVolume); });
}

// Slots and ports

bool SendToSlot16(int nSlot, DWORD dwWord, MMRESULT* pResult)
{
    // The return value says only whether the slot holds a handle. Whether the device took the
    // message is told by pResult, which stays untouched when there is no handle.
    if (nSlot < 0 || nSlot >= kDriverSlots16)
        return false;
    HMIDIOUT16 handle = MidiDriver16().outSlots[nSlot];
    if (!handle)
        return false;
    const MMRESULT result = MidiOutShortMsg16(handle, dwWord);
    if (pResult)
        *pResult = result;
    return true;
}

// Silences a slot channel by channel: pedal up, a note-off for each tracked note, then the two
// channel-wide controllers. The tracked numbers are those actually sent, after transposition, so
// they need no further change. On a closed slot nothing is sent, but the tracking is still
// cleared.
void PortNotesOff16(int nSlot)
{
    TMidiDriver16& driver = MidiDriver16();
    for (DWORD channel = 0; channel < 16; ++channel) {
        // Controller 64 with value 0 releases the sustain pedal, which could otherwise hold the
        // notes beyond their note-offs.
        SendToSlot16(nSlot, 0xB0 + channel + (64u << 8));
        // Tracking exists for the maskable ports only; a slot above them gets just the
        // controllers.
        if (nSlot < kDriverPorts16) {
            const int key = nSlot * 16 + int(channel);
            for (DWORD note = 0; note < 128; ++note) {
                // Two 64-bit words cover the 128 notes: note 70 is bit 6 of the second word.
                std::uint64_t& bits = driver.sounding[key][note / 64];
                const std::uint64_t bit = std::uint64_t(1) << (note % 64);
                if (bits & bit) {
                    SendToSlot16(nSlot, 0x80 + channel + (note << 8));
                    bits &= ~bit;
                }
            }
            driver.soundingCount[key] = 0;
        }
        // Controllers 120 (all sound off) and 123 (all notes off) also reach notes that were sent
        // without tracking, such as those from MidiMessage16.
        SendToSlot16(nSlot, 0xB0 + channel + (120u << 8));
        SendToSlot16(nSlot, 0xB0 + channel + (123u << 8));
    }
}

// The order matters: clicks and notes are ended and the saved volume is put back while the handle
// is still valid, and only then is it closed and the slot cleared. The slot number is not checked
// here, so callers have to pass a valid one.
void ClosePort16(int nSlot)
{
    TMidiDriver16& driver = MidiDriver16();
    if (nSlot == driver.bMetronomePort)
        EndClicks16(EClickEnd16::kBoth);
    PortNotesOff16(nSlot);
    HMIDIOUT16 handle = driver.outSlots[nSlot];
    if (!handle)
        return;
    // Zero means that no volume was saved, so the device is left as it is.
    if (nSlot < kDriverPorts16 && driver.volumes[nSlot].dwSaved != 0)
        MidiOutSetVolume16(handle, driver.volumes[nSlot].dwSaved);
    MidiOutReset16(handle);
    MidiOutClose16(handle);
    driver.outSlots[nSlot] = nullptr;
}

bool AnySoundingPort16(DWORD dwPortMask)
{
    CMidiDriverLock lock;
    const TMidiDriver16& driver = MidiDriver16();
    // The limit of 32 keeps the shift within the width of the mask. A slot holding the null device
    // does not count.
    for (int n = 0; n < kDriverPorts16 && n < 32; ++n) {
        if ((dwPortMask & (DWORD(1) << n)) && driver.outSlots[n] && driver.outSlots[n]->nKind != 0)
            return true;
    }
    return false;
}

void EnableSound16(DWORD dwPortMask)
{
    CMidiDriverLock lock;
    TMidiDriver16& driver = MidiDriver16();
    // Stored before any port is opened, so the bit of a port that fails to open stays set.
    // MidiMessage16 compares against this mask and therefore does not retry the failed port on
    // every message.
    driver.dwPortMask = dwPortMask;
    int nFirstOpened = -1;
    // Every slot is visited, so that a slot whose bit went away is closed even above the highest
    // bit still set.
    for (int n = 0; n < kDriverPorts16; ++n) {
        if (!(dwPortMask & (DWORD(1) << n))) {
            if (driver.outSlots[n])
                ClosePort16(n);
            continue;
        }
        // A port that is already open is kept, so calling again with a larger mask does not
        // interrupt it. A failed open leaves the slot null and the others go on.
        if (!driver.outSlots[n]
            && MidiOutOpen16(&driver.outSlots[n], UINT(n - 1), 0, 0, 0) != MMSYSERR_NOERROR)
            continue;
        if (nFirstOpened < 0)
            nFirstOpened = n;
        TPortVolume16& volume = driver.volumes[n];
        // Negative means that the device itself should carry the volume. Its present setting is
        // read before ours is applied, so that ClosePort16 can restore it.
        if (volume.lScale < 0) {
            DWORD dwDeviceVolume = 0;
            if (MidiOutGetVolume16(driver.outSlots[n], &dwDeviceVolume) == MMSYSERR_NOERROR)
                volume.dwSaved = dwDeviceVolume;
            ApplyPortVolume16(n);
        }
    }
    // The count is the highest set bit plus one, not the number of ports: mask 0xC0 gives 8.
    // AllNotesOff16 loops up to it and so passes over closed slots too.
    int nCount = 0;
    for (int n = 0; n < kDriverPorts16; ++n) {
        if (dwPortMask & (DWORD(1) << n))
            nCount = n + 1;
    }
    driver.nPortCount = nCount;
    // The metronome and thru ports must not point at a closed slot, so they fall back to the first
    // open one. A thru port of 255 means none and is kept.
    if (nFirstOpened >= 0) {
        if (driver.bMetronomePort >= kDriverPorts16 || !driver.outSlots[driver.bMetronomePort])
            driver.bMetronomePort = BYTE(nFirstOpened);
        if (driver.bThruPort != 255
            && (driver.bThruPort >= kDriverPorts16 || !driver.outSlots[driver.bThruPort]))
            driver.bThruPort = BYTE(nFirstOpened);
    }
    driver.bSoundEnabled = true;
    driver.bAccentSounding = driver.bBeatSounding = false;
    RebuildClickWords16();
}

void DisableSound16()
{
    CMidiDriverLock lock;
    TMidiDriver16& driver = MidiDriver16();
    if (driver.bSoundEnabled) {
        for (int n = 0; n < kDriverPorts16; ++n)
            ClosePort16(n);
    }
    driver.bSoundEnabled = false;
    // With an empty mask, the next channel message sent through MidiMessage16 opens only the ports
    // it asks for.
    driver.dwPortMask = 0;
}

void AllNotesOff16()
{
    CMidiDriverLock lock;
    TMidiDriver16& driver = MidiDriver16();
    if (!driver.bSoundEnabled)
        return;
    for (int n = 0; n < driver.nPortCount; ++n)
        PortNotesOff16(n);
}

void ResetMidiState16()
{
    CMidiDriverLock lock;
    TMidiDriver16& driver = MidiDriver16();
    AllNotesOff16();
    // Cleared here as well because AllNotesOff16 does nothing while sound is disabled and
    // otherwise stops at nPortCount.
    for (auto& bits : driver.sounding)
        bits = { 0, 0 };
    driver.soundingCount.fill(0);
    driver.filter.fill(0);
    driver.transpose.fill(0);
    driver.volumes.fill(TPortVolume16());
    driver.cGlobalTranspose = 0;
    driver.bTempoLock = false;
}

// Plays one word from the buffer; the caller has to hold the driver lock. With a key transposition
// of 2, a global one of -1 and a scale of 50, the word 0x06643C90 (note 60, velocity 100) goes out
// as 0x06323D90 (note 61, velocity 50). Unlike MidiMessage16 it opens no port: a word for a closed
// slot is not sent.
void PlayBufferedWord16(DWORD dwWord)
{
    TMidiDriver16& driver = MidiDriver16();
    const int port = int((dwWord >> 24) & 0x7F);
    if (port >= kDriverPorts16)
        return; // buffered words address ports 0-31 only
    const DWORD status = dwWord & 0xFF;
    const int key = port * 16 + int(status & 15);
    const BYTE f = driver.filter[key];
    if (IsNoteMessage16(status)) {
        // Note number 0 is a key like any other (files and drum maps use it): it is played and
        // counted, never dropped.
        int note = int((dwWord >> 8) & 0x7F);
        int velocity = int((dwWord >> 16) & 0x7F);
        note += driver.transpose[key] + driver.cGlobalTranspose;
        // A note transposed off the keyboard has no valid data byte: it is not played at all.
        if (note < 0 || note > 127)
            return;
        const LONG scale = driver.volumes[port].lScale;
        // The scale may exceed 100, so the result is capped to stay a valid data byte: velocity
        // 100 at 200 percent gives 127.
        if (scale >= 0)
            velocity = std::min(127, int(velocity * scale / 100));
        dwWord = (dwWord & 0xFF0000FF) | (DWORD(note) << 8) | (DWORD(velocity) << 16);
        std::uint64_t& bits = driver.sounding[key][note / 64];
        const std::uint64_t bit = std::uint64_t(1) << (note % 64);
        // Bit 0x10 tells note-on from note-off. The count changes only when the note's bit does,
        // so a repeated note-on or a stray note-off cannot make soundingCount differ from the
        // number of set bits.
        if (status & 0x10) {
            if (!(bits & bit)) {
                bits |= bit;
                ++driver.soundingCount[key];
            }
        } else if (bits & bit) {
            bits &= ~bit;
            --driver.soundingCount[key];
        }
    }
    const DWORD controller = (dwWord >> 8) & 0xFF;
    const bool bControl = (status & 0xF0) == 0xB0;
    // Filter bits of a key: 0x01 drops program changes, 0x02 channel volume (controller 7), 0x04
    // pan (controller 10) and 0x80 every message.
    if (((f & 0x01) && (status & 0xF0) == 0xC0) || ((f & 0x02) && bControl && controller == 7)
        || ((f & 0x04) && bControl && controller == 10) || (f & 0x80))
        return;
    MMRESULT result = 0;
    if (SendToSlot16(port, dwWord, &result))
        driver.dwLastResult = result;
}

// For a command dwArgument is the command's argument; for a MIDI message it is a mask of further
// ports to open. The result is the last one stored by any send, so it can stem from an earlier
// call when this one reached no open slot.
DWORD MidiMessage16(DWORD dwWord, DWORD dwArgument)
{
    CMidiDriverLock lock;
    TMidiDriver16& driver = MidiDriver16();
    if (dwWord & 0x80000000) {
        RunDriverCommand16(dwWord, dwArgument);
        return driver.dwLastResult;
    }
    const DWORD port = (dwWord >> 24) & 0x7F;
    DWORD wanted = dwArgument | driver.dwPortMask;
    if (port < kDriverPorts16)
        wanted |= DWORD(1) << port;
    // Ports are only ever added here. With mask 0x40 open, a message for port 7 asks for 0xC0;
    // once that mask is stored, later messages skip this step.
    if (!driver.bSoundEnabled || wanted != driver.dwPortMask)
        EnableSound16(wanted);
    const DWORD message = dwWord & 0xFFFFFF;
    MMRESULT result = 0;
    // The port number equal to kDriverPorts16 addresses the single slot after the maskable ports,
    // which EnableSound16 never opens. Higher numbers are a broadcast to the open maskable ports,
    // and the last result wins.
    if (port <= kDriverPorts16) {
        if (SendToSlot16(int(port), message, &result))
            driver.dwLastResult = result;
    } else {
        for (int n = 0; n < kDriverPorts16; ++n) {
            if (SendToSlot16(n, message, &result))
                driver.dwLastResult = result;
        }
    }
    return driver.dwLastResult;
}

int DllEntryPoint(DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR)
{
    CMidiDriverLock lock;
    // Ports have to be closed before the reset: ClosePort16 needs the saved device volumes, and
    // ResetMidiState16 wipes them.
    DisableSound16();
    ResetMidiState16();
    // Capped at kDriverInputs16, however many input devices the system reports.
    MidiDriver16().nInputDevices = int(std::min<UINT>(midiInGetNumDevs(), kDriverInputs16));
    return 1;
}

// Brings the driver to its closed, cleared state and then stores the window. It can be called
// again while ports are open, since DllEntryPoint closes them first.
int InitializeDll16(void* pWindow)
{
    CMidiDriverLock lock;
    DllEntryPoint(0, 0, 0, 0, 0, 0);
    MidiDriver16().pWindow = pWindow;
    return 1;
}

int BeforeFreeDll16()
{
    return 0;
}

void StartNote16(DWORD, DWORD, DWORD) { }

void StopNote16(DWORD, DWORD, DWORD) { }

} // namespace qm
