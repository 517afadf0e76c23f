// The MIDI driver's start and its lock. The lock is one recursive, try-capable mutex made once by
// InitializeMidiDriver; before that locking does nothing and the try-lock fails (so no tick runs).
#pragma once

namespace qm {

// Creates the port layer state with its clients and the driver lock, registers the native sound
// devices as the driver's custom devices and brings the driver to its known state. Without a MIDI
// sequencer there are no ports, which is no failure. False (and no port layer state) on failure.
bool InitializeMidiDriver(void* pNotifyWidget);
// Deletes the port layer state made by InitializeMidiDriver (the lock stays).
void ShutdownMidiDriver();

// 1 locked, 0 when there is no lock yet.
int MidiDriverLock();
// 0 when there is no lock.
int MidiDriverUnlock();
// 1 locked, 0 busy or no lock.
int MidiDriverTryLock();

// Holds the driver lock for a scope.
class CMidiDriverLock
{
public:
    CMidiDriverLock() { m_bLocked = MidiDriverLock() != 0; }
    ~CMidiDriverLock()
    {
        if (m_bLocked)
            MidiDriverUnlock();
    }
    CMidiDriverLock(const CMidiDriverLock&) = delete;
    CMidiDriverLock& operator=(const CMidiDriverLock&) = delete;

private:
    bool m_bLocked;
};

} // namespace qm
