/*
 * Keeps a fixed table of five software MIDI output devices and answers driver calls on them in the
 * style of the multimedia MIDI-output functions. NativeMidiOutOpen makes a device, opens it and
 * only then stores it in the table, which owns it; the raw pointer it hands out is the handle the
 * other procedures take. Short messages run from NativeMidiOutShortMsg through ShortMessage to the
 * device's own SendMidiMessage. Makers held in two atomics decide which class is built. A handle
 * is good until its device is closed, its slot is opened again or CloseNativeSoundsDevices empties
 * the table.
 */
#include "midi/playback/nativesounds/nativesoundsdevice.h"

#include "framework/core/logging.h"
#include "framework/windows/wnd.h"
#include "midi/playback/soundfont/fluidsynthdevice.h"
#include "midi/playback/vst/vstdevice.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace qm {

namespace {

struct TNativeDeviceInfo
{
    // Must fit the szPname field of the capabilities record with its end mark;
    // NativeMidiOutGetDevCaps cuts off a longer name.
    const char* pszCapsName;
    const char* pszLogName;
    // Handed with nListId to the SoundFont device's constructor or maker. The VST entry has 0 in
    // both, as its maker takes the index alone.
    UINT nSettingsId;
    UINT nListId;
    DWORD dwSupport;
};

// The position in this table is the device id, so the VST entry must stay at index
// kNativeVstDevice (4).
const TNativeDeviceInfo nativeDevices[kNativeDeviceCount] = {
    { "Soundfont A", "FluidSynth Device", 8364, 8363, 5 },
    { "Soundfont B", "FluidSynth Device 2", 8380, 8379, 5 },
    { "Soundfont C", "FluidSynth Device 3", 8382, 8381, 5 },
    { "Soundfont D", "FluidSynth Device 4", 8384, 8383, 5 },
    { "VST", "VST Device", 0, 0, 0 },
};

enum : WORD { kSoftwareSynthesizer = 7 };

std::atomic<NativeSoundFontDeviceMaker> nativeSoundFontMaker { nullptr };
std::atomic<NativeVstDeviceMaker> nativeVstMaker { nullptr };

// The cast is right only for a pointer that was a CNativeSoundsDevice* when it became void*, which
// is what NativeMidiOutOpen stores. Apart from null nothing is checked here, so callers must pass
// a handle that is still open.
CNativeSoundsDevice* NativeDeviceOf(void* pDevice)
{
    return static_cast<CNativeSoundsDevice*>(pDevice);
}

} // namespace

// CNativeSoundsDevice

CNativeSoundsDevice::~CNativeSoundsDevice()
{
    for (auto& entry : m_editorWindows)
        delete entry.second;
}

bool CNativeSoundsDevice::GetVolume(DWORD& dwVolume)
{
    dwVolume = 0xFFFFFFFF;
    return false;
}

bool CNativeSoundsDevice::ShortMessage(DWORD dwMessage)
{
    if ((dwMessage & 0xF0) == 0x90) {
        // Example: 0x403C90 is key 60 at velocity 64 on channel 0. The expression message becomes
        // 0x400BB0, and the note goes out as 0x313C90, since 64 * 70 / 90 is 49 in whole numbers.
        const DWORD velocity = (dwMessage >> 16) & 0x7F;
        const DWORD expression
            = 0xB0 | (dwMessage & 0x0F) | (11u << 8) | (velocity << 16) | (dwMessage & 0xFF000000);
        // The expression has to arrive before the note it shapes; if it is refused, the note is
        // held back and the caller sees the failure.
        if (!SendMidiMessage(expression))
            return false;
        if (velocity <= 90) {
            // 1 at the least: velocity 0 would turn the note-on into a note-off.
            const DWORD scaled = std::max<DWORD>(velocity * 70 / 90, velocity == 0 ? 0 : 1);
            dwMessage = (dwMessage & 0xFF00FFFF) | (scaled << 16);
        }
    }
    return SendMidiMessage(dwMessage);
}

void CNativeSoundsDevice::BeginFileRecording(const CString&) { }

void CNativeSoundsDevice::EndFileRecording() { }

CAudioFileWriter* CNativeSoundsDevice::GetFileWriter()
{
    return nullptr;
}

// The base class has no editor, so ShowEditorWindow answers false unless a derived device
// overrides this.
CWnd* CNativeSoundsDevice::CreateEditorWindow(UINT)
{
    return nullptr;
}

bool CNativeSoundsDevice::ShowEditorWindow(UINT nPlugin)
{
    // The window is made at the first showing and kept in the map, so hiding and showing again
    // reuses the same one.
    auto it = m_editorWindows.find(nPlugin);
    if (it == m_editorWindows.end()) {
        CWnd* pWnd = CreateEditorWindow(nPlugin);
        if (!pWnd)
            return false;
        // An object without a window handle is dropped and not entered in the map, so the next
        // call tries to create it afresh.
        if (!pWnd->GetSafeHwnd()) {
            delete pWnd;
            return false;
        }
        it = m_editorWindows.emplace(nPlugin, pWnd).first;
    }
    it->second->ShowWindow(5);
    return true;
}

bool CNativeSoundsDevice::HideEditorWindow(UINT nPlugin)
{
    const auto it = m_editorWindows.find(nPlugin);
    if (it == m_editorWindows.end())
        return false;
    it->second->ShowWindow(0);
    return true;
}

bool CNativeSoundsDevice::IsEditorWindowVisible(UINT nPlugin) const
{
    const auto it = m_editorWindows.find(nPlugin);
    return it != m_editorWindows.end() && it->second->IsWindowVisible();
}

void CNativeSoundsDevice::CloseEditorWindows()
{
    // Every window gets its OnClose before the first one is destroyed; the map is emptied last so
    // that the destructor does not delete them again.
    for (auto& entry : m_editorWindows)
        entry.second->OnClose();
    for (auto& entry : m_editorWindows)
        delete entry.second;
    m_editorWindows.clear();
}

// The table and the makers

NativeSoundFontDeviceMaker SetNativeSoundFontDeviceMaker(NativeSoundFontDeviceMaker pMaker)
{
    return nativeSoundFontMaker.exchange(pMaker);
}

NativeVstDeviceMaker SetNativeVstDeviceMaker(NativeVstDeviceMaker pMaker)
{
    return nativeVstMaker.exchange(pMaker);
}

std::vector<std::unique_ptr<CNativeSoundsDevice>>& GetNativeSoundsDevices()
{
    // A function-local static: its creation is safe against a concurrent first use.
    static std::vector<std::unique_ptr<CNativeSoundsDevice>> devices(kNativeDeviceCount);
    return devices;
}

CNativeSoundsDevice* NativeDeviceAt(int nIndex)
{
    auto& devices = GetNativeSoundsDevices();
    // Tests the table's real size and not kNativeDeviceCount, because the table has no slots at
    // all after CloseNativeSoundsDevices.
    if (nIndex < 0 || std::size_t(nIndex) >= devices.size())
        return nullptr;
    return devices[std::size_t(nIndex)].get();
}

const char* GetNativeDeviceLogName(int nIndex)
{
    return nIndex >= 0 && nIndex < kNativeDeviceCount ? nativeDevices[nIndex].pszLogName : "";
}

void CloseNativeSoundsDevices()
{
    auto& devices = GetNativeSoundsDevices();
    for (auto& device : devices) {
        if (device)
            device->Close();
    }
    devices.clear();
}

std::vector<std::string> GetDefaultOutputDeviceNames()
{
    return { nativeDevices[0].pszCapsName, nativeDevices[1].pszCapsName };
}

// The driver's procedures

UINT NativeMidiOutGetNumDevs()
{
    return kNativeDeviceCount;
}

MMRESULT NativeMidiOutGetDevCaps(UINT_PTR uDeviceID, MIDIOUTCAPSA* pCaps, UINT cbCaps)
{
    if (!pCaps || cbCaps != sizeof(MIDIOUTCAPSA))
        return MMSYSERR_INVALPARAM;
    if (uDeviceID >= kNativeDeviceCount)
        return 2; // bad device id
    // The zeroed record and the copy of one byte less than the field keep the name terminated. The
    // caller's record is written only once everything is filled in.
    MIDIOUTCAPSA caps {};
    std::strncpy(caps.szPname, nativeDevices[uDeviceID].pszCapsName, sizeof(caps.szPname) - 1);
    caps.wTechnology = kSoftwareSynthesizer;
    caps.dwSupport = nativeDevices[uDeviceID].dwSupport;
    *pCaps = caps;
    return MMSYSERR_NOERROR;
}

MMRESULT NativeMidiOutOpen(void** ppDevice, UINT uDeviceID, DWORD_PTR, DWORD_PTR, DWORD)
{
    if (uDeviceID >= kNativeDeviceCount)
        return 2;
    if (!ppDevice)
        return MMSYSERR_INVALPARAM;
    const int index = int(uDeviceID);
    std::unique_ptr<CNativeSoundsDevice> device;
    if (index == kNativeVstDevice) {
        // Loaded once into a local, so the null test and the call see the same maker even if
        // another thread exchanges it in between.
        NativeVstDeviceMaker maker = nativeVstMaker.load();
        device = maker ? maker(index) : std::make_unique<CVstDevice>(index);
    } else {
        NativeSoundFontDeviceMaker maker = nativeSoundFontMaker.load();
        const DWORD nSettingsId = nativeDevices[index].nSettingsId;
        const DWORD nListId = nativeDevices[index].nListId;
        device = maker ? maker(index, nSettingsId, nListId)
                       : std::make_unique<CFluidSynthDevice>(index, nSettingsId, nListId);
    }
    if (!device)
        return MMSYSERR_NOMEM;
    const char* name = GetNativeDeviceLogName(index);
    // A device that fails to open is destroyed on return; neither the table nor *ppDevice has been
    // touched by then.
    if (!device->Open()) {
        QM_LOG(ERROR) << name << " initialization failed";
        return 68;
    }
    QM_LOG(INFO) << name << " was successfully initialized";
    *ppDevice = device.get();
    auto& devices = GetNativeSoundsDevices();
    // Gives the table its slots back when a device is opened after CloseNativeSoundsDevices.
    if (devices.size() < kNativeDeviceCount)
        devices.resize(kNativeDeviceCount);
    // The assignment destroys a device already held in this slot, which ends the life of its
    // handle.
    devices[std::size_t(index)] = std::move(device);
    return MMSYSERR_NOERROR;
}

MMRESULT NativeMidiOutClose(void* pDevice)
{
    // Only a device of the table is ours to close: after the shutdown emptied the table, a handle
    // still held elsewhere no longer names a live device.
    auto& devices = GetNativeSoundsDevices();
    const auto slot = std::find_if(
        devices.begin(), devices.end(), [pDevice](const std::unique_ptr<CNativeSoundsDevice>& device) {
            // The null test matters: an empty slot also holds null, so a null handle would match
            // it and the code below would use a device that is not there.
            return pDevice && device.get() == pDevice;
        });
    if (slot == devices.end()) {
        QM_LOG(ERROR) << "Closing attempt of invalid output device handle";
        return 5;
    }
    // The name is a literal of the static table, so it can still be logged after the device is
    // destroyed.
    const char* name = GetNativeDeviceLogName((*slot)->GetIndex());
    // A device that fails to close stays in its slot, and the caller can try again with the same
    // handle.
    if (!(*slot)->Close()) {
        QM_LOG(ERROR) << name << " cannot be finalized";
        return 65;
    }
    slot->reset();
    QM_LOG(INFO) << name << " was successfully closed";
    return MMSYSERR_NOERROR;
}

MMRESULT NativeMidiOutReset(void* pDevice)
{
    CNativeSoundsDevice* device = NativeDeviceOf(pDevice);
    if (!device) {
        QM_LOG(ERROR) << "Reset attempt of invalid output device handle";
        return 5;
    }
    // A failed reset shows only in the missing log line; the driver is answered with success
    // either way.
    if (device->Reset())
        QM_LOG(INFO) << GetNativeDeviceLogName(device->GetIndex()) << " was successfully reset";
    return MMSYSERR_NOERROR;
}

MMRESULT NativeMidiOutShortMsg(void* pDevice, DWORD dwMessage)
{
    CNativeSoundsDevice* device = NativeDeviceOf(pDevice);
    if (!device)
        return 5;
    return device->ShortMessage(dwMessage) ? MMRESULT(MMSYSERR_NOERROR) : MMRESULT(67);
}

MMRESULT NativeMidiOutGetVolume(void* pDevice, DWORD* pdwVolume)
{
    CNativeSoundsDevice* device = NativeDeviceOf(pDevice);
    if (!device)
        return 5;
    DWORD volume = 0;
    // When the device knows no volume, *pdwVolume is left as it was.
    if (!device->GetVolume(volume))
        return MMSYSERR_NOTSUPPORTED;
    if (pdwVolume)
        *pdwVolume = volume;
    return MMSYSERR_NOERROR;
}

MMRESULT NativeMidiOutSetVolume(void* pDevice, DWORD dwVolume)
{
    CNativeSoundsDevice* device = NativeDeviceOf(pDevice);
    if (!device)
        return 5;
    return device->SetVolume(dwVolume) ? MMSYSERR_NOERROR : MMSYSERR_NOTSUPPORTED;
}

} // namespace qm
