// CMidiPlayback: the process-wide playback object. Until the playback engine exists this holds only
// its life cycle (the application creates it at start-up and deletes it at exit) and answers no to
// every playback message, so the callers' paths already run through it.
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

    // Prepares the MIDI driver for a window; true when a driver answered.
    bool InitDriver(void* pWindow);
    // Handles one of the playback's own messages; false when it does not.
    bool HandleMessage(UINT nMessage, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    void StopPlaying() { }

private:
    CMidiPlayback() = default;
};

} // namespace qm
