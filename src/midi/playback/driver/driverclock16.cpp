// The MIDI driver's time side: the clock and its conversions, the tick, tempo and time-signature
// changes, the metronome, echo and recording.
#include "midi/playback/driver/driverstate16.h"
#include "midi/playback/driver/mididriversetup.h"

#include "framework/winapi/wintime.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

namespace {

// SetMidiDriverClock16 stores this and the flag below without taking the driver lock, so both are
// atomics. While the source is null, CurrentClock16 reads timeGetTime.
std::atomic<MidiDriverClockProc> driverclockSource { nullptr };
std::atomic<bool> driverclockManualTicks { false };
// A stand-in for the timer object when the ticks are manual: only its address is used.
CMultimediaTimer* const driverclockManualTimer = reinterpret_cast<CMultimediaTimer*>(std::uintptr_t(1));

LONG ClampToLong16(std::int64_t value)
{
    return LONG(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

// The subtraction is done in 32-bit unsigned arithmetic, so the position stays right when the
// clock wraps past zero. It comes out negative while the origin still lies ahead of the clock.
LONG Position16()
{
    return LONG(CurrentClock16() - MidiDriver16().dwOrigin);
}

// Pair A serves TicksToMs16 and pair B serves MsToTicks16. With all four at 0, tick 0 falls on
// millisecond 0 and the current clock rate applies from there.
void ResetConversionBases16()
{
    TMidiDriver16& driver = MidiDriver16();
    driver.lTickBaseA = driver.lMsBaseA = driver.lMsBaseB = driver.lTickBaseB = 0;
}

bool MetronomePortOpen16()
{
    TMidiDriver16& driver = MidiDriver16();
    return driver.bMetronomePort < kDriverPorts16 && driver.outSlots[driver.bMetronomePort];
}

void KillTimer16()
{
    TMidiDriver16& driver = MidiDriver16();
    if (driver.pTimer && driver.pTimer != driverclockManualTimer)
        timeKillEvent(driver.pTimer);
    driver.pTimer = nullptr;
    driver.bRunning = false;
}

// Moves a metronome time onto the grid of the period around f.
void MoveOntoGrid16(LONG& lNext, LONG lPeriod, LONG f)
{
    // A period of 0 would divide by zero below, so the time is left where it is.
    if (lPeriod <= 0)
        return;
    // With a period of 500 and f at 1200, a time of 0 becomes 0 + 500 * (2 + 1) = 1500, and a time
    // of 2000 becomes 2000 - 500 * 1 = 1500. A time equal to f stays.
    if (lNext < f)
        lNext += lPeriod * ((f - lNext) / lPeriod + 1);
    else if (f < lNext - lPeriod)
        lNext -= lPeriod * ((lNext - f) / lPeriod);
}

void Click16(bool bAccent, LONG lNow)
{
    TMidiDriver16& driver = MidiDriver16();
    // The old click is ended first, so that its note-off cannot cut short the new click, which may
    // use the same note and channel.
    EndClicks16(EClickEnd16::kBoth);
    if (bAccent) {
        SendToSlot16(driver.bMetronomePort, driver.dwAccentOn);
        driver.bAccentSounding = true;
    } else {
        SendToSlot16(driver.bMetronomePort, driver.dwBeatOn);
        driver.bBeatSounding = true;
    }
    driver.lLastClick = lNow;
}

// Multiplying both sides by the direction d turns the comparison round for backward play, and a d
// of 0 makes both sides equal, so nothing clicks without a moving buffer. Tick16 has already set
// lLastPosition to lNow, so the second test holds back a click within 4 ms of the last one; the
// due time is kept and tried again at the next tick.
void Metronome16(LONG d, LONG lNow)
{
    TMidiDriver16& driver = MidiDriver16();
    if (!(d * driver.lNextBeat < d * lNow) || std::abs(driver.lLastPosition - driver.lLastClick) <= 4)
        return;
    if (d * driver.lNextMeasure < d * lNow) {
        // The next beat is counted from the measure line, not from the previous beat, which drops
        // the rounding of lMsPerBeat once a measure. Three beats in 1000 ms are 333 ms each and
        // would otherwise fall 1 ms short every measure.
        driver.lNextBeat = driver.lNextMeasure + driver.lMsPerBeat;
        driver.lNextMeasure += driver.lMsPerMeasure;
        if (driver.bSoundEnabled && driver.bMetronomeOn && MetronomePortOpen16())
            Click16((driver.wOptions & OPT16_ACCENT_CLICK) != 0, lNow);
    } else {
        driver.lNextBeat += driver.lMsPerBeat;
        if (driver.bSoundEnabled && (driver.wOptions & OPT16_BEAT_CLICK) && MetronomePortOpen16())
            Click16(false, lNow);
    }
}

// The tick: sends what is due (everything queued when not called by the timer).
void Tick16(bool bFromTimer, DWORD_PTR dwUser)
{
    // The tick does not wait for the lock. A skipped tick loses nothing, because the next one
    // takes everything that has come due since. Before InitializeMidiDriver has made the lock this
    // fails too, and no tick runs.
    if (!MidiDriverTryLock())
        return;
    TMidiDriver16& driver = MidiDriver16();
    // The lock can be taken again by the thread that holds it, as the conversions below do, so it
    // is this flag that keeps a nested tick from draining the same buffer.
    if (driver.bInTick) {
        MidiDriverUnlock();
        return;
    }
    driver.bInTick = true;

    LONG lNow;
    if (dwUser == MIDI16_TIMER_POSITION) {
        lNow = Position16();
    } else {
        lNow = LONG(dwUser);
        // A given position moves the origin so that later ticks continue from it: at clock 10000,
        // position 1500 gives origin 8500.
        driver.dwOrigin = CurrentClock16() - DWORD(lNow);
    }
    const LONG lTick = MsToTicks16(lNow);
    TCircularBuffer16* buffer = CircularBuffer16(driver.hPlayBuffer);
    // lPeriodPending allows one unanswered WM_PERIOD16 at a time, so a slow receiver does not face
    // a growing queue of positions.
    if (buffer && !buffer->lPeriodPending
        && (std::abs(driver.lLastReportedTick - lTick) > 1 || std::abs(driver.lLastPosition - lNow) > 1)) {
        driver.lLastReportedTick = lTick;
        buffer->lPeriodPending = 1;
        PostNotification16(WM_PERIOD16, 0, LPARAM(lTick));
    }
    driver.lLastPosition = lNow;
    const LONG d = buffer ? buffer->lDirection : 0;

    if (driver.bRecording && driver.lRecordEndMs < lNow)
        MidiInProc16(nullptr, MIM_DATA, 0, 0xFC, DWORD_PTR(driver.lRecordEndMs + driver.lRecordOffset));

    if (bFromTimer)
        Metronome16(d, lNow);

    while (buffer && d != 0) {
        const TMidiEvent16* next = PeekEvent16(*buffer);
        if (!next)
            break;
        const LONG e = TicksToMs16(next->time);
        const DWORD word = d > 0 ? next->dwForward : next->dwBackward;
        // A marker is taken as soon as it is next, before the test for being due. Moving the
        // origin by lNow - e makes the present moment the marker's own time: with lNow 5000 and
        // the marker at 0, the origin grows by 5000 and the position is 0. e has to be worked out
        // before the bases are cleared.
        if (word == MIDI16_CLOCK_MARKER) {
            GetEvent16(driver.hPlayBuffer, nullptr);
            driver.dwOrigin += DWORD(lNow - e);
            driver.lLastPosition = 0;
            lNow = e;
            buffer->lDirection = 1;
            ResetConversionBases16();
            continue;
        }
        // For forward play this stops at the first event later than lNow, for backward play at the
        // first one earlier. A call that is not from the timer skips the test and empties the
        // buffer.
        if (bFromTimer && d * e > d * lNow)
            break;
        TMidiEvent16 event;
        GetEvent16(driver.hPlayBuffer, &event);
        SetPending_WM_TAKENEVENT16(driver.hPlayBuffer, 1);
        PostNotification16(
            WM_TAKENEVENT16, WPARAM(event.time), LPARAM(d > 0 ? event.qwForwardTag : event.qwBackwardTag));
        // Words with the top bit set are commands, not MIDI data. One that moves the origin, as
        // ClockReset16 does, makes lNow stale, so it is read again; otherwise the whole batch is
        // judged against the same moment.
        if (word & 0x80000000) {
            const DWORD dwOrigin = driver.dwOrigin;
            MidiMessage16(word, DWORD(event.time));
            if (driver.dwOrigin != dwOrigin) {
                lNow = Position16();
                driver.lLastPosition = lNow;
            }
        } else if (driver.bSoundEnabled) {
            PlayBufferedWord16(word);
        }
        // The play buffer may have been freed by a command (never by the ones it carries now),
        // or its direction changed by a clock marker: read both anew.
        buffer = CircularBuffer16(driver.hPlayBuffer);
        if (!buffer || buffer->lDirection != d)
            break;
    }
    // The receiver refills before the buffer runs dry: a quarter of the side limit left is low.
    if (buffer && buffer->lDirection != 0 && PlaySideCount16(*buffer) <= buffer->dwSideLimit / 4
        && !buffer->lBufferEmptyPending) {
        buffer->lBufferEmptyPending = 1;
        PostNotification16(WM_BUFFEREMPTY16, 0, 0);
    }

    driver.bInTick = false;
    // The list is swapped out while the lock is still held, so the next tick starts with an empty
    // one and the posting below works on a local copy.
    std::vector<TMidiDriver16::TNotification16> notifications;
    notifications.swap(driver.tickNotifications);
    MidiDriverUnlock();
    PostNotifications16(notifications);
}

// The caller holds the lock. wOptions must be stored before RecomputeOptionFlags16 runs, because
// bExternalSync decides which clock CurrentClock16 reads, and StartTimer16 reads it soon
// afterwards.
void StoreTimerData16(UINT nPeriod, LONG lMsPerMeasure, LONG lMsPerBeat, LONG lMsPerMidiClock,
    LONG lStartTick, void* pWindow, HCIRCBUF16 hPlayBuffer, WORD wOptions, DWORD dwPortMask)
{
    TMidiDriver16& driver = MidiDriver16();
    EnableSound16(dwPortMask);
    driver.pWindow = pWindow;
    driver.wOptions = wOptions;
    RecomputeOptionFlags16();
    driver.dwPortMask = dwPortMask;
    driver.lMsPerMidiClock = lMsPerMidiClock;
    driver.lStartTick = lStartTick;
    driver.hPlayBuffer = hPlayBuffer;
    driver.nPeriod = nPeriod;
    driver.lMsPerMeasure = lMsPerMeasure;
    driver.lMsPerBeat = lMsPerBeat;
    driver.bAccentSounding = driver.bBeatSounding = false;
    RebuildClickWords16();
}

// Opens the echo's inputs (not while recording) and outputs; false when an output fails.
bool OpenEcho16(DWORD dwInputMask, DWORD dwOutputMask)
{
    TMidiDriver16& driver = MidiDriver16();
    if (!driver.bRecording) {
        const UINT inputs = std::min<UINT>(midiInGetNumDevs(), kDriverInputs16);
        for (UINT i = 0; i < inputs; ++i) {
            // Echo masks give input i the bit i + 1, so input 0 is mask value 2, whereas the mask
            // of StartRecord16 gives it bit i. Inputs already open are left alone, and one that
            // fails to open stays null and is passed over.
            if ((dwInputMask & (DWORD(1) << (i + 1))) && !driver.inputs[i]) {
                if (midiInOpen(&driver.inputs[i], i, MidiEchoProc16, i, CALLBACK_FUNCTION)
                    == MMSYSERR_NOERROR)
                    midiInStart(driver.inputs[i]);
                else
                    driver.inputs[i] = nullptr;
            }
        }
    }
    // Slot n holds device n - 1, so the device count is itself the last slot: two system devices
    // and one custom device use slots 0 to 3. Slot 0 is device -1, the MIDI mapper. The mask has
    // 32 bits, hence the extra bound on n.
    const UINT last = std::min<UINT>(midiOutGetNumDevs() + CustomDeviceCount16(), kDriverSlots16 - 1);
    for (UINT n = 0; n <= last; ++n) {
        if (n < 32 && (dwOutputMask & (DWORD(1) << n)) && !driver.outSlots[n]) {
            if (MidiOutOpen16(&driver.outSlots[n], n - 1, 0, 0, 0) != MMSYSERR_NOERROR)
                return false;
        }
    }
    return true;
}

void CloseInputs16()
{
    TMidiDriver16& driver = MidiDriver16();
    // Each input is stopped and reset while its handle is still valid, then closed. The null marks
    // it as free for OpenEcho16.
    for (HMIDIIN& input : driver.inputs) {
        if (input) {
            midiInStop(input);
            midiInReset(input);
            midiPortClose(input);
            input = nullptr;
        }
    }
}

} // namespace

// The clock source takes effect at once, and dwOrigin is not adjusted, so changing it while the
// clock runs makes the position jump. The manual flag is read only by StartTimer16 and counts from
// the next start.
void SetMidiDriverClock16(MidiDriverClockProc pProc, bool bManualTicks)
{
    driverclockSource.store(pProc);
    driverclockManualTicks.store(bManualTicks);
}

void TickMidiDriver16()
{
    Tick16(true, MIDI16_TIMER_POSITION);
}

bool IsMidiClockRunning16()
{
    CMidiDriverLock lock;
    return MidiDriver16().bRunning;
}

// Under external sync time stands still between MIDI clocks: MidiInProc16 advances dwExternalClock
// by lMsPerMidiClock for each clock message while the sender runs.
DWORD CurrentClock16()
{
    TMidiDriver16& driver = MidiDriver16();
    if (driver.bExternalSync)
        return driver.dwExternalClock;
    MidiDriverClockProc source = driverclockSource.load();
    return source ? source() : timeGetTime();
}

// Counts from the tick and millisecond of the last tempo change. At 96 ticks per second with bases
// of 0, tick 48 is 48 * 1000 / 96 = 500 ms. With bases at tick 96 and 1000 ms and a rate of 192,
// tick 192 is 96 * 1000 / 192 + 1000 = 1500 ms.
LONG TicksToMs16(LONG lTicks)
{
    CMidiDriverLock lock;
    const TMidiDriver16& driver = MidiDriver16();
    if (driver.wClockRate == 0)
        return driver.lMsBaseA;
    return ClampToLong16(
        (std::int64_t(lTicks) - driver.lTickBaseA) * 1000 / driver.wClockRate + driver.lMsBaseA);
}

// The added 500 rounds to the nearest tick: at rate 96, 508 ms is (48768 + 500) / 1000 = 49, while
// 505 ms gives 48. The product is formed in 64 bits because it can exceed 32.
LONG MsToTicks16(LONG lMs)
{
    CMidiDriverLock lock;
    const TMidiDriver16& driver = MidiDriver16();
    return ClampToLong16(
        ((std::int64_t(lMs) - driver.lMsBaseB) * driver.wClockRate + 500) / 1000 + driver.lTickBaseB);
}

// Must be called after any change of the click channel, notes or velocities, since the metronome
// sends only these prepared words. The status is the low byte, then note, then velocity: channel
// 9, note 42 and velocity 120 give 0x782A99 for the accent on and 0x2A89 for its note-off.
void RebuildClickWords16()
{
    TMidiDriver16& driver = MidiDriver16();
    const DWORD channel = driver.bClickChannel & 15;
    driver.dwAccentOn = 0x90 + channel + (DWORD(driver.bAccentNote & 0x7F) << 8)
        + (DWORD(driver.bAccentVelocity & 0x7F) << 16);
    driver.dwBeatOn
        = 0x90 + channel + (DWORD(driver.bBeatNote & 0x7F) << 8) + (DWORD(driver.bBeatVelocity & 0x7F) << 16);
    driver.dwAccentOff = 0x80 + channel + (DWORD(driver.bAccentNote & 0x7F) << 8);
    driver.dwBeatOff = 0x80 + channel + (DWORD(driver.bBeatNote & 0x7F) << 8);
}

void EndClicks16(EClickEnd16 which)
{
    TMidiDriver16& driver = MidiDriver16();
    if (!MetronomePortOpen16())
        return;
    const bool bBeat = which != EClickEnd16::kAccent, bAccent = which != EClickEnd16::kBeat;
    // One note-off is enough even for kBoth, because Click16 ends the old click before it starts
    // another, so the two do not sound together.
    if (bBeat && driver.bBeatSounding)
        SendToSlot16(driver.bMetronomePort, driver.dwBeatOff);
    else if (bAccent && driver.bAccentSounding)
        SendToSlot16(driver.bMetronomePort, driver.dwAccentOff);
    if (bBeat)
        driver.bBeatSounding = false;
    if (bAccent)
        driver.bAccentSounding = false;
}

// These flags are copies of bits in wOptions and go stale unless this runs after each write to it.
void RecomputeOptionFlags16()
{
    TMidiDriver16& driver = MidiDriver16();
    driver.bExternalSync = (driver.wOptions & OPT16_EXTERNAL_SYNC) != 0;
    driver.bMetronomeOn = (driver.wOptions & (OPT16_ACCENT_CLICK | OPT16_BEAT_CLICK)) != 0;
    driver.bRecordThru = (driver.wOptions & OPT16_RECORD_THRU) != 0;
}

// Sets the tempo from a given tick on. The word yields a quarter-note length v in microseconds and
// perhaps a new multiplier or ratio; from these come the clock rate, the measure and beat lengths
// and the next click times. The conversion bases are then moved to that tick, so times before the
// change keep their place.
void TempoChange16(DWORD dwWord, DWORD dwArgument, bool bRatio)
{
    TMidiDriver16& driver = MidiDriver16();
    const LONG lOldMsPerMeasure = driver.lMsPerMeasure, lOldMsPerBeat = driver.lMsPerBeat;
    DWORD v;
    bool bPlain = false;
    if (!bRatio) {
        v = dwWord & 0xFFFFFF;
        // Values below 4 are no tempo but a multiplier on the length of a note, with 0 counting as
        // 1, and the stored tempo is kept. So 2 plays at half speed.
        bPlain = v >= 4;
        if (!bPlain) {
            driver.dwTempoMultiplier = v ? v : 1;
            v = driver.dwTempo / 4;
        }
    } else {
        // The high 12 bits divide and the low 12 multiply the note length: 0x064032 is 50 / 100,
        // which doubles the speed. A 0 in either counts as 1.
        const DWORD divisor = (dwWord >> 12) & 0xFFF, multiplier = dwWord & 0xFFF;
        driver.dwRatioDivisor = divisor ? divisor : 1;
        driver.dwRatioMultiplier = multiplier ? multiplier : 1;
        v = driver.dwTempo / 4;
    }
    // 64 bits: a ratio multiplier up to 4095 times a slow tempo overflows 32.
    const std::uint64_t scaled = std::uint64_t(driver.dwTempoMultiplier) * driver.dwRatioMultiplier;
    LONG lMs, lTick;
    // A clear top bit means the argument is the tick of a played tempo event, which is also
    // reported to the window. A set bit marks a direct setting. A plain tempo set directly turns
    // on bTempoLock, and from then on plain tempos from events are ignored, before any driver
    // field has been changed.
    if (!(dwArgument & 0x80000000)) {
        lTick = LONG(dwArgument);
        lMs = TicksToMs16(lTick);
        if (driver.bTempoLock && bPlain)
            return;
        PostNotification16(WM_METATIME16, 0, LPARAM(dwArgument));
        PostNotification16(WM_METAVALUE16, 0x100, LPARAM(std::uint64_t(v) * scaled / driver.dwRatioDivisor));
    } else {
        if (dwArgument == MIDI16_NOW) {
            lMs = driver.lLastPosition;
            lTick = MsToTicks16(lMs);
        } else {
            lTick = LONG(dwArgument & 0x7FFFFFFF);
            lMs = TicksToMs16(lTick);
        }
        if (bPlain)
            driver.bTempoLock = true;
    }
    // This needs the old rate and the old tick base, so it comes before wClockRate changes, and
    // lTickBaseA follows only at the end. The tick of the change thus has the same millisecond
    // under both tempos, and time does not jump.
    driver.lMsBaseA = TicksToMs16(lTick);
    driver.dwTempo = v * 4;
    const std::uint64_t e = std::uint64_t(driver.dwTempo) * scaled / driver.dwRatioDivisor;
    if (!driver.bKeepRate) {
        // Rate is ticks per whole note times 1000000 over microseconds per whole note: 1920 ticks
        // and v = 500000 give 1920000000 / 2000000 = 960 ticks per second. A ratio with a large
        // divisor can bring e down to 0, and then the old rate stays.
        if (v != 0 && e != 0)
            driver.wClockRate
                = WORD(std::min<std::uint64_t>(std::uint64_t(driver.wTicksPerWhole) * 1000000 / e, 65535));
    } else {
        // With bKeepRate the rate is fixed and the resolution gives way: 2000000 * 960 / 1000000 =
        // 1920 ticks per whole note.
        driver.wTicksPerWhole = WORD(std::min<std::uint64_t>(e * driver.wClockRate / 1000000, 65535));
    }
    if (driver.wDenominator != 0)
        driver.wTicksPerMeasure
            = WORD(DWORD(driver.wNumerator) * driver.wTicksPerWhole / driver.wDenominator);
    if (driver.wClockRate != 0)
        driver.lMsPerMeasure = LONG(std::int64_t(driver.wTicksPerMeasure) * 1000 / driver.wClockRate);
    if (driver.wNumerator != 0)
        driver.lMsPerBeat = driver.lMsPerMeasure / driver.wNumerator;
    // The time left until the next click is stretched in step with the measure. With lMs at 1000,
    // the next measure at 2000 and its length going from 2000 to 1000, it moves to 1000 * 1000 /
    // 2000 + 1000 = 1500. An old length of 0 gives no proportion, so the time is kept.
    if (lOldMsPerMeasure != 0)
        driver.lNextMeasure = ClampToLong16(
            (std::int64_t(driver.lNextMeasure) - lMs) * driver.lMsPerMeasure / lOldMsPerMeasure + lMs);
    if (lOldMsPerBeat != 0)
        driver.lNextBeat
            = ClampToLong16((std::int64_t(driver.lNextBeat) - lMs) * driver.lMsPerBeat / lOldMsPerBeat + lMs);
    driver.lTickBaseA = lTick;
    driver.lMsBaseB = driver.lMsBaseA;
    driver.lTickBaseB = lTick;
}

// The numerator is in bits 16 to 23 and the denominator's power of two in bits 8 to 12: 0x060300
// is 6/8. At 1920 ticks per whole note and 960 per second, that is 1440 ticks, 1500 ms a measure
// and 250 ms a beat.
void TimeSignatureChange16(DWORD dwWord, DWORD dwArgument)
{
    TMidiDriver16& driver = MidiDriver16();
    const WORD numerator = WORD((dwWord >> 16) & 0xFF);
    // Five bits give powers up to 31, but the denominator is 16 bits wide: 2 to the 16th or more
    // would store 0 and the division below would fail. The power is held to 15.
    const DWORD power = std::min<DWORD>((dwWord >> 8) & 0x1F, 15);
    driver.wNumerator = numerator;
    driver.wDenominator = WORD(1u << power);
    // A numerator or clock rate of 0 would divide by zero: the measure keeps its last lengths.
    if (numerator != 0 && driver.wClockRate != 0) {
        driver.wTicksPerMeasure = WORD(DWORD(driver.wTicksPerWhole) * numerator / driver.wDenominator);
        driver.lMsPerMeasure = LONG(std::int64_t(driver.wTicksPerMeasure) * 1000 / driver.wClockRate);
        driver.lMsPerBeat = driver.lMsPerMeasure / numerator;
    }
    const LONG since = driver.lLastPosition - driver.lLastClick;
    // A click less than 5 ms ago is taken as the first beat of the new measure, so the next one is
    // a full beat away. Otherwise both times are set to the present and the metronome starts the
    // measure on a following tick.
    if (since >= 0 && since < 5) {
        driver.lNextBeat = driver.lLastPosition + driver.lMsPerBeat;
        driver.lNextMeasure = driver.lLastPosition + driver.lMsPerMeasure;
    } else {
        driver.lNextBeat = driver.lNextMeasure = driver.lLastPosition;
    }
    PostNotification16(WM_METATIME16, 0, LPARAM(dwArgument));
    PostNotification16(WM_METAVALUE16, 0x200, LPARAM(dwWord & 0xFFFFFF));
}

// Makes the present moment the time of dwTick: at clock 10000, a tick lying at 1000 ms gives
// origin 9000. The conversion bases are kept, unlike at a clock marker in Tick16.
void ClockReset16(DWORD dwTick)
{
    TMidiDriver16& driver = MidiDriver16();
    driver.dwOrigin = CurrentClock16() - DWORD(TicksToMs16(LONG(dwTick)));
    driver.lLastPosition = 0;
    AllNotesOff16();
}

int StartTimer16(UINT nPeriod, LONG lMsPerMeasure, LONG lMsPerBeat, LONG lMsPerMidiClock, LONG lStartTick,
    void* pWindow, HCIRCBUF16 hPlayBuffer, WORD wOptions, DWORD dwPortMask)
{
    CMidiDriverLock lock;
    TMidiDriver16& driver = MidiDriver16();
    // The old timer goes before the period is looked at, so a call with period 0 stops the clock
    // and returns 0.
    KillTimer16();
    if (nPeriod == 0)
        return 0;
    TIMECAPS caps { 10, 0xFFFFFFFF };
    timeGetDevCaps(&caps, sizeof caps);
    nPeriod = std::clamp<UINT>(nPeriod, caps.wPeriodMin, caps.wPeriodMax);
    // The bases must be cleared before lStartTick is converted for the click times below.
    ResetConversionBases16();
    StoreTimerData16(nPeriod, lMsPerMeasure, lMsPerBeat, lMsPerMidiClock, lStartTick, pWindow, hPlayBuffer,
        wOptions, dwPortMask);
    if (TCircularBuffer16* buffer = CircularBuffer16(hPlayBuffer)) {
        // A buffer set to backward play is turned forward, but one with direction 0 stays still.
        // The pending marks are cleared because one left from an earlier run would hold back the
        // new run's notifications.
        if (buffer->lDirection != 0)
            buffer->lDirection = 1;
        buffer->lPeriodPending = 0;
        SetPending_WM_TAKENEVENT16(hPlayBuffer, 0);
    }
    driver.lNextMeasure = driver.lNextBeat = TicksToMs16(lStartTick);
    // The position starts at the first queued event's time (an empty buffer starts at 0).
    DWORD dwFirst = GetNextTime16(hPlayBuffer, nullptr);
    if (dwFirst == 0xFFFFFFFF)
        dwFirst = 0;
    driver.dwOrigin = CurrentClock16() - dwFirst;
    driver.lLastPosition = 0;
    // Without a count-in the clicks are moved to the grid around the first event. With one they
    // keep the time of lStartTick.
    if (driver.bCountIn == 0) {
        const LONG f = LONG(dwFirst);
        MoveOntoGrid16(driver.lNextMeasure, driver.lMsPerMeasure, f);
        MoveOntoGrid16(driver.lNextBeat, driver.lMsPerBeat, f);
    }
    // External sync needs no timer, as the MIDI clock messages in MidiInProc16 drive the ticks.
    if (!driver.bExternalSync) {
        if (driverclockManualTicks.load())
            driver.pTimer = driverclockManualTimer;
        else
            driver.pTimer = timeSetEvent(nPeriod, 0, MidiTimerProc16, MIDI16_TIMER_POSITION, TIME_PERIODIC);
    }
    driver.bRunning = driver.pTimer != nullptr || driver.bExternalSync;
    return driver.bRunning ? 1 : 0;
}

// Replaces the data without touching the timer, the origin or the conversion bases. A new nPeriod
// is only stored, and a running timer keeps its own.
int SetTimerData16(UINT nPeriod, LONG lMsPerMeasure, LONG lMsPerBeat, LONG lMsPerMidiClock, LONG lPosition,
    void* pWindow, HCIRCBUF16 hPlayBuffer, WORD wOptions, DWORD dwPortMask)
{
    CMidiDriverLock lock;
    StoreTimerData16(nPeriod, lMsPerMeasure, lMsPerBeat, lMsPerMidiClock, lPosition, pWindow, hPlayBuffer,
        wOptions, dwPortMask);
    MidiDriver16().lLastPosition = lPosition;
    return 1;
}

void StopTimer16()
{
    CMidiDriverLock lock;
    KillTimer16();
}

void GoToTime16(LONG lTick, void* pWindow, HCIRCBUF16 hPlayBuffer, int nReset)
{
    CMidiDriverLock lock;
    TMidiDriver16& driver = MidiDriver16();
    driver.pWindow = pWindow;
    driver.hPlayBuffer = hPlayBuffer;
    if (nReset) {
        driver.lLastPosition = 0;
        ResetConversionBases16();
    }
    // Not being a timer tick, this sends everything still queued, whatever its time. The lock is
    // already held by this thread, so the try inside succeeds. The DWORD cast keeps a negative
    // time to 32 bits, which Tick16 turns back into a LONG.
    Tick16(false, DWORD_PTR(DWORD(TicksToMs16(lTick))));
}

void MidiTimerProc16(CMultimediaTimer* pTimer, UINT, DWORD_PTR dwUser, DWORD_PTR, DWORD_PTR)
{
    Tick16(pTimer != nullptr, dwUser);
}

// Echo

int StartEcho16(DWORD dwInputMask, DWORD dwOutputMask)
{
    // Under the lock: the echo masks and slots are driver state
    // that the tick and the input thread read.
    CMidiDriverLock lock;
    TMidiDriver16& driver = MidiDriver16();
    if (!OpenEcho16(dwInputMask, dwOutputMask))
        return 0;
    // A nonzero dwEchoOutputMask is what marks the echo as on. The saved masks let StartRecord16
    // and StopRecord16 bring it back after the inputs have changed hands.
    driver.dwEchoOutputMask = driver.dwSavedEchoOutputMask = dwOutputMask;
    driver.dwSavedEchoInputMask = dwInputMask;
    return 1;
}

int StopEcho16()
{
    CMidiDriverLock lock;
    TMidiDriver16& driver = MidiDriver16();
    // While recording, the inputs belong to the recorder, so only the masks are cleared, which
    // also keeps StopRecord16 from reopening the echo. On the other path the saved masks are kept,
    // because StartRecord16 restores the echo from them.
    if (driver.bRecording) {
        driver.dwEchoOutputMask = driver.dwSavedEchoInputMask = driver.dwSavedEchoOutputMask = 0;
        return 1;
    }
    CloseInputs16();
    const UINT last = std::min<UINT>(midiOutGetNumDevs() + CustomDeviceCount16(), kDriverSlots16 - 1);
    for (UINT n = 0; n <= last; ++n) {
        if (driver.outSlots[n])
            ClosePort16(int(n));
    }
    driver.dwEchoOutputMask = 0;
    return 1;
}

void MidiEchoProc16(HMIDIIN, UINT, DWORD_PTR, DWORD_PTR dwData, DWORD_PTR)
{
    CMidiDriverLock lock;
    TMidiDriver16& driver = MidiDriver16();
    const UINT last = std::min<UINT>(midiOutGetNumDevs() + CustomDeviceCount16(), kDriverSlots16 - 1);
    for (UINT n = 0; n <= last && n < 32; ++n) {
        if (driver.dwEchoOutputMask & (DWORD(1) << n))
            SendToSlot16(int(n), DWORD(dwData));
    }
}

// Recording

int StartRecord16(UINT nPeriod, void* pWindow, HCIRCBUF16 hPlayBuffer, HCIRCBUF16 hRecordBuffer,
    LONG lStartTick, LONG lEndTick, int nWait, DWORD dwInputMask)
{
    CMidiDriverLock lock;
    TMidiDriver16& driver = MidiDriver16();
    StopRecord16();
    // The echo's inputs were opened with MidiEchoProc16 and have to be closed before they can be
    // opened with MidiInProc16, which passes data on to the echo itself. StopRecord16 has already
    // cleared bRecording, so StopEcho16 really closes them.
    if (driver.dwEchoOutputMask != 0) {
        StopEcho16();
        driver.dwEchoOutputMask = driver.dwSavedEchoOutputMask;
    } else {
        driver.dwSavedEchoInputMask = driver.dwSavedEchoOutputMask = 0;
    }
    const LONG lStartMs = lStartTick == -1 ? 0 : TicksToMs16(lStartTick);
    const LONG lEndMs = (lEndTick == -1 || lEndTick >= 2147483647) ? 2147483647 : TicksToMs16(lEndTick);
    driver.nPeriod = nPeriod;
    driver.bStartPending = nWait != 0;
    driver.dwInputMask = dwInputMask;
    driver.pWindow = pWindow;
    driver.hPlayBuffer = hPlayBuffer;
    driver.hRecordBuffer = hRecordBuffer;
    driver.lRecordStartMs = lStartMs;
    driver.lRecordEndMs = lEndMs;
    driver.lLastPosition = 0;
    ResetConversionBases16();
    if (CircularBuffer16(hRecordBuffer)) {
        SetPending_WM_PERIOD16(hRecordBuffer, 0);
        SetPending_WM_TAKENEVENT16(hRecordBuffer, 0);
    }
    // A start at 2000 ms stores -2000 in both fields. The offset is replaced once the first
    // message has started the recording.
    driver.dwOrigin = DWORD(-lStartMs);
    driver.dwOpenTime = 0;
    driver.lRecordOffset = LONG(driver.dwOrigin);
    // With no input there is no device to report MIM_OPEN, so the call is made here to set
    // dwOpenTime.
    if (dwInputMask == 0) {
        MidiInProc16(nullptr, MIM_OPEN, 0, 0, CurrentClock16());
        driver.bRecording = true;
    } else {
        bool bAny = false;
        for (int i = 0; i < driver.nInputDevices; ++i) {
            if (!(dwInputMask & (DWORD(1) << i)))
                continue;
            if (midiInOpen(&driver.inputs[i], UINT(i), MidiInProc16, DWORD_PTR(i), CALLBACK_FUNCTION)
                == MMSYSERR_NOERROR) {
                driver.bRecording = bAny = true;
                midiInStart(driver.inputs[i]);
            } else {
                driver.inputs[i] = nullptr;
            }
        }
        if (!bAny)
            return 0;
    }
    // Starting without waiting uses the same path as a first message: the null handle makes
    // MidiInProc16 start the clock and return before anything is recorded. The time is counted
    // from dwOpenTime, as a device would give it.
    if (nWait == 0 && !driver.bExternalSync) {
        driver.bStartPending = true;
        MidiInProc16(nullptr, MIM_DATA, 0, 0, CurrentClock16() - driver.dwOpenTime);
    }
    return 1;
}

void StopRecord16()
{
    CMidiDriverLock lock;
    TMidiDriver16& driver = MidiDriver16();
    if (driver.bRecording) {
        CloseInputs16();
        driver.bRecording = false;
        driver.bExternalRunning = false;
    }
    // The echo comes back only after the inputs are closed and bRecording is false, since
    // OpenEcho16 opens no inputs while recording and skips handles that are not null. The playback
    // timer is not stopped here.
    if (driver.dwEchoOutputMask != 0) {
        if (OpenEcho16(driver.dwSavedEchoInputMask, driver.dwSavedEchoOutputMask))
            driver.dwEchoOutputMask = driver.dwSavedEchoOutputMask;
    }
}

// Input callback, also called by the driver itself with a null handle. Data first goes to the
// echo, then system messages are sorted out, a pending start is carried out, and what remains is
// given a time relative to the recording, passed through and stored.
void MidiInProc16(HMIDIIN hMidiIn, UINT wMsg, DWORD_PTR dwInstance, DWORD_PTR dwData, DWORD_PTR dwTime)
{
    CMidiDriverLock lock;
    TMidiDriver16& driver = MidiDriver16();
    if (driver.dwEchoOutputMask != 0)
        MidiEchoProc16(hMidiIn, wMsg, dwInstance, dwData, dwTime);
    if (wMsg == MIM_OPEN) {
        driver.dwOpenTime = CurrentClock16();
        return;
    }
    if (wMsg != MIM_DATA)
        return;
    const DWORD data = DWORD(dwData);
    if ((data & 0xF0) == 0xF0) {
        const DWORD status = data & 0xFF;
        if (driver.bExternalSync) {
            if (status == 0xF8) {
                // The tick runs before the clock advances, so the first MIDI clock after a start
                // plays position 0.
                if (driver.bExternalRunning) {
                    Tick16(false, MIDI16_TIMER_POSITION);
                    driver.dwExternalClock += DWORD(driver.lMsPerMidiClock);
                }
                return;
            }
            // Start (0xFA) sets the time back to 0, while continue (0xFB) below goes on from the
            // count reached.
            if (status == 0xFA) {
                driver.bExternalRunning = true;
                driver.dwExternalClock = 0;
                driver.dwOpenTime = 0;
                return;
            }
            if (status == 0xFB) {
                driver.bExternalRunning = true;
                return;
            }
            if (status != 0xFC)
                return;
            driver.bExternalRunning = false;
        } else if (status != 0xFC) {
            return;
        }
    }
    if (driver.bStartPending) {
        EnableSound16(driver.dwPortMask);
        if (driver.nPeriod != 0)
            StartTimer16(driver.nPeriod, driver.lMsPerMeasure, driver.lMsPerBeat, driver.lMsPerMidiClock,
                driver.lStartTick, driver.pWindow, driver.hPlayBuffer, driver.wOptions, driver.dwPortMask);
        // This puts the first message exactly at the start position: with a device time of 5000
        // and a start at 2000 the offset is 3000, and t below becomes 5000 - 3000 = 2000.
        driver.lRecordOffset = driver.bExternalSync ? LONG(driver.dwExternalClock)
                                                    : LONG(DWORD(dwTime)) - driver.lRecordStartMs;
        driver.bStartPending = false;
    }
    // Device times count from the opening and the driver's clock does not, so dwOpenTime joins the
    // two. This has to follow StartTimer16, which sets an origin of its own.
    driver.dwOrigin = driver.dwOpenTime + DWORD(driver.lRecordOffset);
    if (!hMidiIn)
        return;
    // The input's index goes into the top byte, which a short message leaves free: 0x643C90 from
    // input 2 is stored as 0x02643C90.
    DWORD word = data + DWORD(dwInstance) * 0x1000000u;
    LONG t
        = (driver.bExternalSync ? LONG(driver.dwExternalClock) : LONG(DWORD(dwTime))) - driver.lRecordOffset;
    // Anything past the end is stored as a stop message at the end time itself, so no recorded
    // time exceeds lRecordEndMs.
    if (t > driver.lRecordEndMs) {
        word = 0xFC;
        t = driver.lRecordEndMs;
    }
    if (driver.bSoundEnabled && driver.bRecordThru) {
        DWORD thru = data;
        const DWORD status = data & 0xFF;
        // Only channel messages have a channel in the low four bits; in system messages those bits
        // are part of the status. With thru channel 5, 0x643C93 becomes 0x643C95.
        if (driver.bThruChannel != 255 && status >= 0x80 && status < 0xF0)
            thru = (thru & ~0x0Fu) | (driver.bThruChannel & 15);
        if (driver.bThruPort != 255) {
            SendToSlot16(driver.bThruPort, thru);
        } else {
            for (int n = 0; n < driver.nPortCount; ++n)
                SendToSlot16(n, thru);
        }
    }
    TMidiEvent16 event;
    event.time = MsToTicks16(t);
    event.dwForward = event.dwBackward = word;
    PutEvent16(driver.hRecordBuffer, &event);
    if (TCircularBuffer16* record = CircularBuffer16(driver.hRecordBuffer)) {
        // One WM_INPUTEVENT16 is outstanding at a time, however many events arrive meanwhile.
        if (!record->lInputEventPending) {
            record->lInputEventPending = 1;
            PostNotification16(WM_INPUTEVENT16, 0, 0);
        }
    }
}

} // namespace qm
