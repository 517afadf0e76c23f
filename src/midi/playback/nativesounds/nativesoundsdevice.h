// The native sound devices: the program's software synthesisers (four SoundFont devices, indexes
// 0-3, and the VST instrument host, index 4), offered to the MIDI driver as its custom output
// devices through procedures shaped like the multimedia MIDI-output functions. The devices
// themselves are made by makers their own code registers; until one is registered, opening that
// device answers "no device" (68).
#pragma once

#include "framework/winapi/midiports.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qm {

class CAudioFileWriter;
class CString;
class CWnd;

class CNativeSoundsDevice
{
public:
    explicit CNativeSoundsDevice(int nIndex)
        : m_nIndex(nIndex)
    {
    }
    // Destroys the editor windows.
    virtual ~CNativeSoundsDevice();

    virtual bool Open() = 0;
    virtual bool Close() = 0;
    virtual bool Reset() = 0;
    // Whether a volume is known; the devices know none (0xFFFFFFFF).
    virtual bool GetVolume(DWORD& dwVolume);
    virtual bool SetVolume(DWORD dwVolume) = 0;
    // A note-on first sets the channel's expression (controller 11) to its velocity, then goes out
    // with a velocity up to 90 scaled by 70/90; a scaled velocity of 0 becomes 1, so the note stays a
    // note-on. Other messages go out unchanged.
    virtual bool ShortMessage(DWORD dwMessage);
    virtual void BeginFileRecording(const CString& strPath);
    virtual void EndFileRecording();
    virtual CAudioFileWriter* GetFileWriter();
    virtual bool SendMidiMessage(DWORD dwMessage) = 0;
    virtual CWnd* CreateEditorWindow(UINT nPlugin);

    int GetIndex() const { return m_nIndex; }

    bool ShowEditorWindow(UINT nPlugin);
    bool HideEditorWindow(UINT nPlugin);
    bool IsEditorWindowVisible(UINT nPlugin) const;
    void CloseEditorWindows();

    CNativeSoundsDevice(const CNativeSoundsDevice&) = delete;
    CNativeSoundsDevice& operator=(const CNativeSoundsDevice&) = delete;

private:
    int m_nIndex;
    std::map<UINT, CWnd*> m_editorWindows;
};

enum : int { kNativeDeviceCount = 5, kNativeVstDevice = 4 };

// Makes the device of an index: for the SoundFont devices with the property ids of its settings and
// of its SoundFont list.
using NativeSoundFontDeviceMaker
    = std::unique_ptr<CNativeSoundsDevice> (*)(int nIndex, UINT nSettingsId, UINT nListId);
using NativeVstDeviceMaker = std::unique_ptr<CNativeSoundsDevice> (*)(int nIndex);
// Replaces the program's own devices (CFluidSynthDevice, CVstDevice) by the maker's, as tests do;
// null goes back to the program's own. Returns the previous maker.
NativeSoundFontDeviceMaker SetNativeSoundFontDeviceMaker(NativeSoundFontDeviceMaker pMaker);
NativeVstDeviceMaker SetNativeVstDeviceMaker(NativeVstDeviceMaker pMaker);

// The table of open devices, one slot per index.
std::vector<std::unique_ptr<CNativeSoundsDevice>>& GetNativeSoundsDevices();
CNativeSoundsDevice* NativeDeviceAt(int nIndex);
// "FluidSynth Device", "FluidSynth Device 2" .. "4", "VST Device"; empty for other indexes.
const char* GetNativeDeviceLogName(int nIndex);
// Closes every open device in index order, then destroys them and empties the table.
void CloseNativeSoundsDevices();
// The capabilities names of devices 0 and 1, selected when the user saved no device selection.
std::vector<std::string> GetDefaultOutputDeviceNames();

// The driver's custom output procedures.
UINT NativeMidiOutGetNumDevs();
MMRESULT NativeMidiOutGetDevCaps(UINT_PTR uDeviceID, MIDIOUTCAPSA* pCaps, UINT cbCaps);
MMRESULT NativeMidiOutOpen(
    void** ppDevice, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT NativeMidiOutClose(void* pDevice);
MMRESULT NativeMidiOutReset(void* pDevice);
MMRESULT NativeMidiOutShortMsg(void* pDevice, DWORD dwMessage);
MMRESULT NativeMidiOutGetVolume(void* pDevice, DWORD* pdwVolume);
MMRESULT NativeMidiOutSetVolume(void* pDevice, DWORD dwVolume);

} // namespace qm
