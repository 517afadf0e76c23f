// CMidiPlayback: the process-wide playback object. Until the playback engine exists this holds its
// life cycle (the application creates it at start-up and deletes it at exit) and the MIDI driver's
// start and end, and answers no to every playback message, so the callers' paths already run
// through it.
#pragma once

#include "framework/core/wintypes.h"

namespace qm {

class CMidiPlayback
{
public:
    // The singleton, or null before CreateInstance.
    static CMidiPlayback* GetInstance();
    // Creates the singleton when there is none and answers it.
    static CMidiPlayback* CreateInstance();
    static void DeleteInstance();

    // Starts the MIDI driver, whose notifications come to HandleMessage; true when it started.
    bool InitDriver(void* pWindow);
    // Closes the driver's ports and the native sound devices (the application's exit).
    static void ShutdownDriver();
    // Handles one of the playback's own messages; false when it does not.
    bool HandleMessage(UINT nMessage, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    void StopPlaying() { }

private:
    CMidiPlayback() = default;
};

} // namespace qm
