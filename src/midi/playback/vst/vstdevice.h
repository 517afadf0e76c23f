// CVstDevice: the native sound device "VST" (index 4). It plays the program's MIDI output through
// the VST instrument of the active plug-in list: its host loads the plug-in and the host's player
// engine renders the audio to the wave output, which an export can record into a WAV file.
#pragma once

#include "midi/playback/nativesounds/nativesoundsdevice.h"
#include "midi/playback/vst/vsthost.h"

namespace qm {

class CWaveFileWriter;

class CVstDevice : public CNativeSoundsDevice
{
public:
    explicit CVstDevice(int nIndex = kNativeVstDevice);
    ~CVstDevice() override;

    // Loads the host; when it loaded, starts the engine's timer.
    bool Open() override;
    // Closes the editor windows, stops the timer and unloads the host.
    bool Close() override;
    // Restarts the engine's timer.
    bool Reset() override;
    bool SetVolume(DWORD dwVolume) override;
    void BeginFileRecording(const CString& strPath) override;
    void EndFileRecording() override;
    CAudioFileWriter* GetFileWriter() override;
    // Queues the message for the next block; false when the queue is full.
    bool SendMidiMessage(DWORD dwMessage) override;
    // The plug-in's editor in a hidden tool window, or null (no plug-in, no editor, no rectangle).
    CWnd* CreateEditorWindow(UINT nPlugin) override;

    CVstHost& GetHost() { return m_host; }

private:
    CVstHost m_host;
};

} // namespace qm
