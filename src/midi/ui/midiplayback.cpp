/*
 * Keeps the one playback object and, separately from it, the MIDI output devices that live between
 * the driver's start and its end. Driver notifications are passed to the playback object through a
 * free function that looks it up each time and drops them when there is none. InitDriver makes the
 * device manager and publishes its services to the MIDI model; ShutdownDriver withdraws them
 * before it stops the driver.
 */
#include "midi/ui/midiplayback.h"

#include "midi/playback/devices/mididevicemanager.h"
#include "midi/playback/devices/mididevicemanagerservices.h"
#include "midi/playback/driver/mididriversetup.h"
#include "midi/playback/driver/timer16.h"
#include "midi/playback/nativesounds/nativesoundsdevice.h"

#include <memory>

namespace qm {

namespace {
std::unique_ptr<CMidiPlayback>& MidiPlaybackSingleton()
{
    static std::unique_ptr<CMidiPlayback> s_instance;
    return s_instance;
}
} // namespace

CMidiPlayback* CMidiPlayback::GetInstance()
{
    return MidiPlaybackSingleton().get();
}

CMidiPlayback* CMidiPlayback::CreateInstance()
{
    std::unique_ptr<CMidiPlayback>& instance = MidiPlaybackSingleton();
    if (!instance)
        instance.reset(new CMidiPlayback());
    return instance.get();
}

void CMidiPlayback::DeleteInstance()
{
    MidiPlaybackSingleton().reset();
}

namespace {

// The driver's notifications arrive on the GUI thread; they go to the playback object while it exists.
void MidiPlaybackDriverNotification(UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    if (CMidiPlayback* pPlayback = CMidiPlayback::GetInstance())
        pPlayback->HandleMessage(nMessage, wParam, lParam, nullptr);
}

// The output device manager and the MIDI document's services it answers, from the driver's start
// to its end.
struct TMidiPlaybackDevices
{
    std::unique_ptr<CMidiDeviceManager> pManager;
    // Built on a reference to the manager, so it is declared after it and destroyed before it.
    std::unique_ptr<CMidiDeviceManagerServices> pServices;
};

TMidiPlaybackDevices& MidiPlaybackDevices()
{
    static TMidiPlaybackDevices devices;
    return devices;
}

} // namespace

bool CMidiPlayback::InitDriver(void* pWindow)
{
    SetMidiDriverNotifyProc16(MidiPlaybackDriverNotification);
    if (!InitializeMidiDriver(pWindow))
        return false;
    TMidiPlaybackDevices& devices = MidiPlaybackDevices();
    // A repeated start keeps the manager and the services already published.
    if (!devices.pManager) {
        devices.pManager = std::make_unique<CMidiDeviceManager>();
        devices.pServices = std::make_unique<CMidiDeviceManagerServices>(*devices.pManager);
        SetMidiServices(devices.pServices.get());
    }
    return true;
}

void CMidiPlayback::ShutdownDriver()
{
    TMidiPlaybackDevices& devices = MidiPlaybackDevices();
    if (devices.pServices) {
        // The published services are withdrawn only if they are still these, and before they are
        // deleted, so the model is not left with a dangling pointer.
        if (GetMidiServices() == devices.pServices.get())
            SetMidiServices(nullptr);
        devices.pServices.reset();
        devices.pManager.reset();
    }
    SetMidiDriverNotifyProc16(nullptr);
    ShutdownMidiDriver();
    CloseNativeSoundsDevices();
}

bool CMidiPlayback::HandleMessage(UINT, WPARAM, LPARAM, LRESULT* pResult)
{
    // The result is set to 0 even though the message is reported as not handled.
    if (pResult)
        *pResult = 0;
    return false;
}

} // namespace qm
