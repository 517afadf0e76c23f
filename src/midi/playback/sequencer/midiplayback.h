// CMidiPlayback: the single, process-wide playback controller. A hidden window that owns the
// playing state and the one active sequencer, starts and stops the driver clock on the sequencer's
// play buffer, receives the driver's notifications on the GUI thread and hands them to the
// sequencer, tells its listeners when playback starts and stops (always on a later turn of the
// event loop), and plays preview notes.
#pragma once

#include <functional>

#include "framework/windows/wnd.h"
#include "midi/playback/driver/timer16.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qm {

class CMidi;
class CMidiDeviceManager;
class CMidiDurationEndEvent;
class CMidiInstrument;
class CMidiNote;
class CMidiSequencer;
class CMidiTrackEvent;

class CMidiPlaybackListener
{
public:
    virtual ~CMidiPlaybackListener() = default;
    virtual void OnPlaybackStarted(bool bStarted) = 0;
    virtual void OnPlaybackStopped() = 0;
};

class CMidiPlayback : public CWnd
{
public:
    enum : UINT { kWindowId = 307, kPreviewTimer = 22 };

    // Sets the global pointer.
    CMidiPlayback();
    ~CMidiPlayback() override;

    // The controller, or null before CreateInstance.
    static CMidiPlayback* GetInstance();
    // Creates the controller when there is none and answers it.
    static CMidiPlayback* CreateInstance();
    static void DeleteInstance();

    // Starts the MIDI driver with the device manager and registers the playback services and the
    // note preview output; true when the driver started.
    bool InitDriver(void* pWindow);
    // Unregisters the services, deletes the device manager, closes the driver's ports and the
    // native sound devices (the application's exit).
    static void ShutdownDriver();
    // Routes the driver's window messages (1286-1289, 1291) to their handlers; false for others.
    bool HandleMessage(UINT nMessage, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    BOOL PreTranslateMessage(MSG* pMsg) override;

    bool IsPlaying() const { return m_bPlaying; }
    CMidiSequencer* GetSequencer() const { return m_pSequencer; }
    // Starts playing from the sequencer's position. When no enabled device can sound, or the
    // clock does not start, the user is told through the silent-playback notice.
    void Play();
    // What the user is told when Play cannot be heard: bStarted says whether the clock runs all
    // the same. None is set by default; the application sets its message.
    using SilentPlaybackNotice = std::function<void(bool bStarted)>;
    static void SetSilentPlaybackNotice(SilentPlaybackNotice notice);
    bool StartClock(int nStartTick);
    bool UpdateClock(int nPosition);
    void StopClock();
    void StopPlaying();
    void SetSequencer(CMidiSequencer* pSequencer);
    void GoTo(int nTick);
    // Moves the document's playback position to the start of the measure that many measures on
    // (negative: back) from the one playing, kept within the piece; false without a sequencer.
    static bool StepMeasures(CMidi& midi, int nMeasures);
    void SendMidiWord(DWORD dwWord);
    void SendEventMessages(const CMidiTrackEvent& event, int nStep, int nFirst, int nCount);
    bool StartEcho();
    bool StopEcho();
    void AddListener(CMidiPlaybackListener* pListener);
    void RemoveListener(CMidiPlaybackListener* pListener);
    CMidi* GetPlayingMidi() const;

    // The device manager: the process's one, else one made here.
    CMidiDeviceManager& GetDeviceManager();

    // Driver notifications.
    int OnPeriod(WPARAM wParam, LPARAM lParam);
    int OnTakenEvent(WPARAM wParam, LPARAM lParam);
    int OnBufferEmpty(WPARAM wParam, LPARAM lParam);
    int OnInputEvent(WPARAM wParam, LPARAM lParam);
    int OnMetaTime(WPARAM, LPARAM) { return 1; }
    int OnMetaValue(WPARAM, LPARAM) { return 1; }

    // Preview notes: duration in ticks of the playing document (120 per quarter at 120 beats per
    // minute without one); hold keeps the note until StopNotePreview.
    void PlayNotePreview(int nPitch, int nDuration, CMidiInstrument* pInstrument, bool bHold);
    void StopNotePreview();
    void StopNotePreviewOf(const CMidi& midi);
    bool IsPreviewSounding() const { return m_pPreviewNote != nullptr; }
    // The preview's length in milliseconds for a duration in ticks.
    int PreviewMilliseconds(int nDuration);

protected:
    void OnTimer(UINT_PTR nIDEvent) override;

private:
    struct TClockData
    {
        DWORD dwPortMask = 0;
        LONG lMsPerMeasure = 0;
        LONG lMsPerBeat = 0;
        HCIRCBUF16 hBuffer = 0;
    };
    // Enables the ports, sends the devices' volumes and gathers what the clock starts with.
    TClockData PrepareClock();
    void StartPreviewNote(CMidiNote* pNote, bool bHold);
    void EndPreviewNote();
    void ReleasePreviewInstrument();
    void PostListenerCall(bool bStarted, bool bStopped);
    // Deletes the sequencer unless a document still keeps it.
    static void ReleaseSequencer(CMidiSequencer* pSequencer);

    bool m_bPlaying = false;
    CMidiSequencer* m_pSequencer = nullptr;
    std::vector<CMidiPlaybackListener*> m_listeners;
    CMidiNote* m_pPreviewNote = nullptr;
    std::unique_ptr<CMidiNote> m_pSharedPreview;
    std::unique_ptr<CMidiDeviceManager> m_pOwnManager;
    // Posted calls hold this weakly: they do nothing once the controller is gone.
    std::shared_ptr<CMidiPlayback*> m_pSelf;
};

// Driver set-up with the window's widget, or with none.
bool InitMidiDriver(CWnd* pWindow);

} // namespace qm
