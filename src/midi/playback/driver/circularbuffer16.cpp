/*
 * Keeps MIDI events in a ring that can be played in both directions. PutEvent16 adds events at the
 * end that lies ahead in the current direction; a take moves the read position, and the events
 * passed stay on the other side, up to a limit, so that playback can turn round. dwStored equals
 * the sum of the two side counts, and the event at the read position belongs to neither. The
 * operations on a handle hold CMidiDriverLock and accept handle 0 as no buffer, while
 * CircularBuffer16, PeekEvent16 and PlaySideCount16 do not lock.
 */
#include "midi/playback/driver/driverstate16.h"
#include "midi/playback/driver/mididriversetup.h"

#include "framework/winapi/notimplemented.h"

#include <new>

namespace qm {

namespace {

DWORD CircBufNext(const TCircularBuffer16& buffer, DWORD i)
{
    return i + 1 == buffer.dwCapacity ? 0 : i + 1;
}

// The test for 0 comes first because the index is unsigned and would wrap far outside the storage.
DWORD CircBufPrev(const TCircularBuffer16& buffer, DWORD i)
{
    return i == 0 ? buffer.dwCapacity - 1 : i - 1;
}

// The slot the next take of the play side reads, or -1 when that side is empty.
LONG CircBufNextSlot(const TCircularBuffer16& buffer)
{
    if (buffer.lDirection > 0) {
        if (buffer.dwForwardCount == 0)
            return -1;
        // Before the first take there is no read position, so the search starts at the free slot
        // behind the oldest event. With capacity 64 the first event is in slot 0 and
        // dwBackwardWrite is 63, whose successor is 0.
        const DWORD from = buffer.lRead >= 0 ? DWORD(buffer.lRead) : buffer.dwBackwardWrite;
        return LONG(CircBufNext(buffer, from));
    }
    if (buffer.dwBackwardCount == 0)
        return -1;
    const DWORD from = buffer.lRead >= 0 ? DWORD(buffer.lRead) : buffer.dwForwardWrite;
    return LONG(CircBufPrev(buffer, from));
}

// Takes the play side's next event; null when none.
const TMidiEvent16* CircBufTake(TCircularBuffer16& buffer)
{
    const LONG slot = CircBufNextSlot(buffer);
    if (slot < 0)
        return nullptr;
    // Before the first take every waiting event counts on both sides. The event taken now stays at
    // the read position, which a take the other way steps back from: nothing is behind it yet, and
    // counting the shared events there would let the other direction read slots that hold none.
    const bool bFirstTake = buffer.lRead < 0;
    buffer.lRead = slot;
    if (bFirstTake) {
        // Example for forward play: three puts leave 3 events ahead, 1 behind (the first event,
        // counted twice) and 4 stored. This take drops the one behind and the one taken, which
        // leaves 2 ahead and 2 stored.
        DWORD& behind = buffer.lDirection > 0 ? buffer.dwBackwardCount : buffer.dwForwardCount;
        buffer.dwStored -= behind;
        behind = 0;
        DWORD& ahead = buffer.lDirection > 0 ? buffer.dwForwardCount : buffer.dwBackwardCount;
        --ahead;
        --buffer.dwStored;
        return &buffer.pStorage[slot];
    }
    if (buffer.lDirection > 0) {
        // The event left at the former read position now counts as behind, and the one just taken
        // no longer counts as ahead, so dwStored stays the same.
        ++buffer.dwBackwardCount;
        --buffer.dwForwardCount;
        // Forgets the oldest passed events by moving the free slot over them. With capacity 64 the
        // limit is 21, so the 23rd forward take, which makes 22 behind, releases slot 0.
        while (buffer.dwBackwardCount > buffer.dwKeepLimit) {
            buffer.dwBackwardWrite = CircBufNext(buffer, buffer.dwBackwardWrite);
            --buffer.dwStored;
            --buffer.dwBackwardCount;
        }
    } else {
        --buffer.dwBackwardCount;
        ++buffer.dwForwardCount;
        while (buffer.dwForwardCount > buffer.dwKeepLimit) {
            buffer.dwForwardWrite = CircBufPrev(buffer, buffer.dwForwardWrite);
            --buffer.dwStored;
            --buffer.dwForwardCount;
        }
    }
    return &buffer.pStorage[slot];
}

} // namespace

// A handle is the buffer's address as a number, so 0 becomes null and a handle must not be used
// after FreeCircularBuffer16.
TCircularBuffer16* CircularBuffer16(HCIRCBUF16 hBuffer)
{
    return reinterpret_cast<TCircularBuffer16*>(static_cast<std::uintptr_t>(hBuffer));
}

// Points into the ring without taking the event. The pointer is valid only until the slot is
// reused or the buffer is freed.
const TMidiEvent16* PeekEvent16(TCircularBuffer16& buffer)
{
    const LONG slot = CircBufNextSlot(buffer);
    return slot < 0 ? nullptr : &buffer.pStorage[slot];
}

DWORD PlaySideCount16(const TCircularBuffer16& buffer)
{
    return buffer.lDirection > 0 ? buffer.dwForwardCount : buffer.dwBackwardCount;
}

HCIRCBUF16 AllocCircularBuffer16(DWORD dwEvents)
{
    CMidiDriverLock lock;
    if (dwEvents == 0)
        return 0;
    auto* buffer = new (std::nothrow) TCircularBuffer16();
    if (!buffer)
        return 0;
    buffer->pStorage = new (std::nothrow) TMidiEvent16[dwEvents];
    if (!buffer->pStorage) {
        delete buffer;
        return 0;
    }
    // Page locking keeps the blocks in memory on the original platform; here memory is not paged
    // out under a real-time thread's feet in a way we could prevent.
    QM_NOT_IMPLEMENTED_WARN_TAGS("GlobalPageLock");
    QM_NOT_IMPLEMENTED_WARN_TAGS("GlobalPageLock");
    buffer->dwCapacity = dwEvents;
    // With capacity 64, PutEvent16 refuses events once 16 wait on a side, while 21 played ones are
    // kept. After a turn those 21 are the waiting events, so the buffer counts as full until fewer
    // than 16 remain.
    buffer->dwSideLimit = dwEvents / 4;
    buffer->dwKeepLimit = dwEvents / 3;
    return static_cast<HCIRCBUF16>(reinterpret_cast<std::uintptr_t>(buffer));
}

void FreeCircularBuffer16(HCIRCBUF16 hBuffer)
{
    CMidiDriverLock lock;
    TCircularBuffer16* buffer = CircularBuffer16(hBuffer);
    if (!buffer)
        return;
    TMidiDriver16& driver = MidiDriver16();
    // The driver must not keep a handle to freed memory, so its play and record handles are
    // cleared before the delete.
    if (driver.hPlayBuffer == hBuffer)
        driver.hPlayBuffer = 0;
    if (driver.hRecordBuffer == hBuffer)
        driver.hRecordBuffer = 0;
    QM_NOT_IMPLEMENTED_WARN();
    QM_NOT_IMPLEMENTED_WARN();
    delete[] buffer->pStorage;
    delete buffer;
}

// Empties the ring but keeps the storage, the direction and the pending flags. With both write
// slots equal again, the next put fills both sides.
void ClearCircularBuffer16(HCIRCBUF16 hBuffer)
{
    CMidiDriverLock lock;
    TCircularBuffer16* buffer = CircularBuffer16(hBuffer);
    if (!buffer)
        return;
    buffer->wFull = 0;
    buffer->dwStored = buffer->dwForwardCount = buffer->dwBackwardCount = 0;
    buffer->dwForwardWrite = buffer->dwBackwardWrite = 0;
    buffer->lRead = -1;
}

void PutEvent16(HCIRCBUF16 hBuffer, const TMidiEvent16* pEvent)
{
    CMidiDriverLock lock;
    TCircularBuffer16* buffer = CircularBuffer16(hBuffer);
    if (!buffer || !pEvent)
        return;
    // wFull describes the latest put only. A refused event is dropped without a return value, so
    // this flag is the sign of it.
    buffer->wFull = 0;
    if (buffer->dwStored >= buffer->dwCapacity) {
        buffer->wFull = 1;
        return;
    }
    // An empty buffer receives its first event on both sides, in the same slot.
    const bool bCoincide = buffer->dwForwardWrite == buffer->dwBackwardWrite;
    if (bCoincide || buffer->lDirection > 0) {
        if (buffer->dwForwardCount >= buffer->dwSideLimit) {
            buffer->wFull = 1;
            return;
        }
        buffer->pStorage[buffer->dwForwardWrite] = *pEvent;
        buffer->dwForwardWrite = CircBufNext(*buffer, buffer->dwForwardWrite);
        ++buffer->dwStored;
        ++buffer->dwForwardCount;
    }
    if (bCoincide || buffer->lDirection < 0) {
        if (buffer->dwBackwardCount >= buffer->dwSideLimit) {
            buffer->wFull = 1;
            return;
        }
        buffer->pStorage[buffer->dwBackwardWrite] = *pEvent;
        buffer->dwBackwardWrite = CircBufPrev(*buffer, buffer->dwBackwardWrite);
        ++buffer->dwStored;
        ++buffer->dwBackwardCount;
    }
}

// Removes the next event in the current direction and returns 1, or returns 0 when none waits. A
// null pEvent still consumes the event.
int GetEvent16(HCIRCBUF16 hBuffer, TMidiEvent16* pEvent)
{
    CMidiDriverLock lock;
    TCircularBuffer16* buffer = CircularBuffer16(hBuffer);
    if (!buffer)
        return 0;
    const TMidiEvent16* taken = CircBufTake(*buffer);
    if (!taken)
        return 0;
    if (pEvent)
        *pEvent = *taken;
    return 1;
}

// Gives the time of the next event in milliseconds without taking it. 0xFFFFFFFF, the largest
// DWORD, stands for no event.
DWORD GetNextTime16(HCIRCBUF16 hBuffer, TMidiEvent16* pEvent)
{
    CMidiDriverLock lock;
    TCircularBuffer16* buffer = CircularBuffer16(hBuffer);
    const TMidiEvent16* next = buffer ? PeekEvent16(*buffer) : nullptr;
    if (!next)
        return 0xFFFFFFFF;
    if (pEvent)
        *pEvent = *next;
    return DWORD(TicksToMs16(next->time));
}

TMidiEvent16* GetLastPutEvent16(HCIRCBUF16 hBuffer, TMidiEvent16* pEvent)
{
    CMidiDriverLock lock;
    TCircularBuffer16* buffer = CircularBuffer16(hBuffer);
    // An event that has already been taken is not reported, even if it was the last one put.
    if (!buffer || !pEvent || PlaySideCount16(*buffer) == 0)
        return nullptr;
    // The write slot is the next free one, so the newest event lies one step back from it: after
    // the first put dwForwardWrite is 1 and the event is in slot 0.
    const DWORD slot = buffer->lDirection > 0 ? CircBufPrev(*buffer, buffer->dwForwardWrite)
                                              : CircBufNext(*buffer, buffer->dwBackwardWrite);
    *pEvent = buffer->pStorage[slot];
    return pEvent;
}

LONG GetLastPutTime16(HCIRCBUF16 hBuffer)
{
    CMidiDriverLock lock;
    TCircularBuffer16* buffer = CircularBuffer16(hBuffer);
    TMidiEvent16 event;
    // Without a waiting event the result is the far end from which times run: 0 going forward, the
    // largest LONG going backward or without a buffer. GetLastPutEvent16 takes the driver lock
    // again, so the lock has to allow nesting.
    if (!buffer || !GetLastPutEvent16(hBuffer, &event))
        return buffer && buffer->lDirection > 0 ? 0 : 2147483647;
    return event.time;
}

int IsBufEmpty16(HCIRCBUF16 hBuffer)
{
    CMidiDriverLock lock;
    TCircularBuffer16* buffer = CircularBuffer16(hBuffer);
    return !buffer || PlaySideCount16(*buffer) == 0 ? 1 : 0;
}

int IsBufFull16(HCIRCBUF16 hBuffer)
{
    CMidiDriverLock lock;
    TCircularBuffer16* buffer = CircularBuffer16(hBuffer);
    // Uses the same limit as PutEvent16, so 1 means that a put in the current direction would be
    // refused.
    return buffer && PlaySideCount16(*buffer) >= buffer->dwSideLimit ? 1 : 0;
}

LONG CBufGetDir16(HCIRCBUF16 hBuffer)
{
    CMidiDriverLock lock;
    TCircularBuffer16* buffer = CircularBuffer16(hBuffer);
    return buffer ? buffer->lDirection : 0;
}

// Only stores the direction; unlike ChangeDir16 it leaves the read position alone.
void CBufSetDir16(HCIRCBUF16 hBuffer, LONG lDirection)
{
    CMidiDriverLock lock;
    if (TCircularBuffer16* buffer = CircularBuffer16(hBuffer))
        buffer->lDirection = lDirection;
}

void ChangeDir16(HCIRCBUF16 hBuffer)
{
    CMidiDriverLock lock;
    TCircularBuffer16* buffer = CircularBuffer16(hBuffer);
    if (!buffer)
        return;
    // One more take in the old direction makes the event just played the first one the other way:
    // from read slot 5 going forward this moves to 6, and the next backward take returns 5. If
    // nothing is waiting the position stays, and playback continues with slot 4.
    CircBufTake(*buffer);
    buffer->lDirection = -buffer->lDirection;
}

namespace {

// The member pointer is a template argument, so one body with its lock and null check serves every
// flag.
template <LONG TCircularBuffer16::*Field> LONG CircBufReadFlag(HCIRCBUF16 hBuffer)
{
    CMidiDriverLock lock;
    TCircularBuffer16* buffer = CircularBuffer16(hBuffer);
    return buffer ? buffer->*Field : 0;
}

template <LONG TCircularBuffer16::*Field> void CircBufWriteFlag(HCIRCBUF16 hBuffer, LONG lValue)
{
    CMidiDriverLock lock;
    if (TCircularBuffer16* buffer = CircularBuffer16(hBuffer))
        buffer->*Field = lValue;
}

} // namespace

LONG IsPending_WM_BUFFEREMPTY16(HCIRCBUF16 hBuffer)
{
    return CircBufReadFlag<&TCircularBuffer16::lBufferEmptyPending>(hBuffer);
}

LONG IsPending_WM_PERIOD16(HCIRCBUF16 hBuffer)
{
    return CircBufReadFlag<&TCircularBuffer16::lPeriodPending>(hBuffer);
}

LONG IsPending_WM_TAKENEVENT16(HCIRCBUF16 hBuffer)
{
    return CircBufReadFlag<&TCircularBuffer16::lTakenEventPending>(hBuffer);
}

LONG IsPending_WM_INPUTEVENT16(HCIRCBUF16 hBuffer)
{
    return CircBufReadFlag<&TCircularBuffer16::lInputEventPending>(hBuffer);
}

void SetPending_WM_BUFFEREMPTY16(HCIRCBUF16 hBuffer, LONG lValue)
{
    CircBufWriteFlag<&TCircularBuffer16::lBufferEmptyPending>(hBuffer, lValue);
}

void SetPending_WM_PERIOD16(HCIRCBUF16 hBuffer, LONG lValue)
{
    CircBufWriteFlag<&TCircularBuffer16::lPeriodPending>(hBuffer, lValue);
}

void SetPending_WM_INPUTEVENT16(HCIRCBUF16 hBuffer, LONG lValue)
{
    CircBufWriteFlag<&TCircularBuffer16::lInputEventPending>(hBuffer, lValue);
}

void SetPending_WM_TAKENEVENT16(HCIRCBUF16 hBuffer, LONG lUp)
{
    CMidiDriverLock lock;
    TCircularBuffer16* buffer = CircularBuffer16(hBuffer);
    if (!buffer)
        return;
    // Two thresholds keep the flag from flickering: it is set when the counter reaches 30 and
    // cleared when it falls to 20. At 25 it keeps whatever value it had.
    if (lUp) {
        if (++buffer->lTakenEventCounter >= 30)
            buffer->lTakenEventPending = 1;
    } else if (--buffer->lTakenEventCounter <= 20) {
        buffer->lTakenEventPending = 0;
    }
}

} // namespace qm
