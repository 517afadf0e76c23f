/*
 * Starts and shuts down the MIDI driver and owns its lock and ports. InitializeMidiDriver makes
 * the lock once the port clients exist; until then MidiDriverLock and MidiDriverTryLock return 0.
 * A start and a shutdown both first quiet the driver through the clock's stop calls and only then
 * drop the ports. A failed start drops its ports again but keeps the lock.
 */
#include "midi/playback/driver/mididriversetup.h"

#include "midi/playback/driver/driverstate16.h"
#include "midi/playback/nativesounds/nativesoundsdevice.h"

#include "framework/core/syncobjects.h"

#include <memory>

namespace qm {

namespace {

// Made once and never replaced: the tick may be trying it at any time.
std::atomic<CCriticalSection*> mididriverLock { nullptr };

std::unique_ptr<CMidiPorts>& MidiDriverPorts()
{
    static std::unique_ptr<CMidiPorts> ports;
    return ports;
}

} // namespace

int MidiDriverLock()
{
    CCriticalSection* lock = mididriverLock.load();
    if (!lock)
        return 0;
    lock->Lock();
    return 1;
}

int MidiDriverUnlock()
{
    CCriticalSection* lock = mididriverLock.load();
    if (!lock)
        return 0;
    return lock->Unlock();
}

int MidiDriverTryLock()
{
    CCriticalSection* lock = mididriverLock.load();
    return lock && lock->TryLock() ? 1 : 0;
}

bool InitializeMidiDriver(void* pNotifyWidget)
{
    {
        // A second start first lets go of the ports of the first.
        CMidiDriverLock lock;
        // The order matters: StopRecord16 may reopen the echo, so StopEcho16 has to follow it.
        // While bRecording is still set, StopEcho16 would also clear only the masks and leave the
        // ports open.
        StopTimer16();
        StopRecord16();
        StopEcho16();
        DisableSound16();
    }
    std::unique_ptr<CMidiPorts>& ports = MidiDriverPorts();
    ports.reset();
    ports = std::make_unique<CMidiPorts>();
    if (!ports->CreateClients()) {
        ports.reset();
        return false;
    }
    if (!mididriverLock.load())
        mididriverLock.store(new CCriticalSection());
    RegisterCustomMidiOutGetNumDevsProc16(NativeMidiOutGetNumDevs);
    RegisterCustomMidiOutGetDevCapsAProc16(NativeMidiOutGetDevCaps);
    RegisterCustomMidiOutOpenProc16(NativeMidiOutOpen);
    RegisterCustomMidiOutCloseProc16(NativeMidiOutClose);
    RegisterCustomMidiOutResetProc16(NativeMidiOutReset);
    RegisterCustomMidiOutShortMsgProc16(NativeMidiOutShortMsg);
    RegisterCustomMidiOutGetVolumeProc16(NativeMidiOutGetVolume);
    RegisterCustomMidiOutSetVolumeProc16(NativeMidiOutSetVolume);
    if (InitializeDll16(pNotifyWidget) == 1)
        return true;
    ports.reset();
    return false;
}

void ShutdownMidiDriver()
{
    {
        CMidiDriverLock lock;
        StopTimer16();
        StopRecord16();
        StopEcho16();
        DisableSound16();
    }
    MidiDriverPorts().reset();
}

} // namespace qm
