// The output device manager: every MIDI output device of the driver (a port: 0 the MIDI Mapper,
// p the driver's device p - 1), which of them the user enabled, and which port and channel every
// instrument plays on. It spreads a document's instruments over the enabled channels, binds
// instruments to channels while they sound and keeps each channel's program, volume, pan and
// transposition. GUI thread only.
#pragma once

#include "framework/winapi/midiports.h"

#include <array>
#include <map>
#include <utility>
#include <vector>

namespace qm {

class CMidi;
class CMidiInstrument;

// A drum map: the channels (bit n = channel n) that play drums, and two values only copied.
struct TMidiDrumMap
{
    WORD wDrumChannels = 0x200;
    DWORD dwSupport = 0;
    DWORD dwReserved = 7;
};

struct TMidiChannelSlot
{
    WORD wDrumMap = 0;
    BYTE bProgram = 255; // 255: no instrument bound
    int nVolume = 100;
    int nPan = 64;
    int nTranspose = 0; // semitones, -128..127
};

class CMidiDeviceInfo
{
public:
    explicit CMidiDeviceInfo(int nDeviceId = -1);

    int GetPort() const { return m_nDeviceId + 1; }
    DWORD GetPortMask() const { return DWORD(1) << GetPort(); }
    static DWORD PortMaskBit(int nDeviceId) { return DWORD(1) << (nDeviceId + 1); }
    bool IsEnabled(DWORD dwMask) const { return (dwMask & GetPortMask()) != 0; }
    bool IsDrumChannel(int nChannel) const;
    // Whether the device takes volume changes of its own (its capabilities' volume bit).
    bool SupportsVolume() const { return (m_caps.dwSupport & kCapsVolume) != 0; }
    // The left, right and velocity-scale messages of this port.
    std::array<DWORD, 3> VolumeWords() const;
    void SendVolume() const;

    static constexpr DWORD kCapsVolume = 0x0001;

    int m_nDeviceId;
    MIDIOUTCAPSA m_caps {};
    DWORD m_dwLeftVolume = 0xFFFF, m_dwRightVolume = 0xFFFF;
    std::vector<TMidiDrumMap> m_drumMaps;
    TMidiChannelSlot m_channels[16];
};

// The MIDI Mapper, then one record per driver output device.
std::vector<CMidiDeviceInfo> EnumerateOutputDevices();
// The saved device selection ("Midi Devs", "OutDevNames": names each ended by a line feed) as a
// port mask over the table: an empty value selects the default devices that exist; when no name
// matches, the last device.
DWORD ReadSavedOutputDeviceMask(const std::vector<CMidiDeviceInfo>& devices);
// The saved selection over a fresh enumeration of the output devices.
DWORD GetSavedPortMask();

// The MIDI console's hints of a changed channel state.
enum EChannelStateHint {
    kChannelVolumeHint = 15,
    kChannelPanHint = 16,
    kChannelTransposeHint = 17,
    kChannelProgramHint = 18
};
// Where the channel-state setters report what changed, so that an open console follows the state
// that playback set; nothing is reported without one. Returns the previous registration.
using ChannelStateHintProc = void (*)(CMidi* pMidi, int nHint);
ChannelStateHintProc SetChannelStateHintProc(ChannelStateHintProc pProc);

class CMidiDeviceManager
{
public:
    // Fills the table, enables the saved selection (the mapper when it is empty) and starts the echo.
    CMidiDeviceManager();
    // A manager over a given table and mask (no saved selection read).
    CMidiDeviceManager(std::vector<CMidiDeviceInfo> devices, DWORD dwPortMask);
    ~CMidiDeviceManager();
    // The process's manager, or null.
    static CMidiDeviceManager* GetInstance();

    bool SetDevices(const std::vector<CMidiDeviceInfo>& devices, DWORD dwPortMask);
    // True when every instrument that needs a channel got one.
    bool AssignInstruments(CMidi& midi);
    int GetFirstEnabledPort() const;
    bool IsInstrumentActive(const CMidiInstrument* pInstrument) const;
    bool BindInstrument(int nPort, int nChannel, CMidiInstrument* pInstrument);
    bool ActivateInstrument(CMidiInstrument* pInstrument);
    bool ActivateInstruments(CMidi& midi);
    void ReleaseInstrument(CMidiInstrument* pInstrument);
    void ReleaseInstruments(CMidi& midi);
    void SendDeviceVolumes() const;
    bool MoveInstrument(CMidiInstrument* pInstrument, int nPort, int nChannel);
    void SetChannelProgram(int nProgram, CMidiInstrument* pInstrument);
    void SetChannelPan(int nPan, CMidiInstrument* pInstrument);
    void SetChannelTranspose(int nTranspose, CMidiInstrument* pInstrument);
    void SetChannelVolume(int nVolume, CMidiInstrument* pInstrument);
    void ReloadChannel(int nPort, int nChannel);

    bool IsDrumChannel(int nPort, int nChannel) const;
    const TMidiChannelSlot* GetChannelSlot(int nPort, int nChannel) const;
    const std::vector<CMidiDeviceInfo>& GetDevices() const { return m_devices; }
    DWORD GetPortMask() const { return m_dwPortMask; }

    CMidiDeviceManager(const CMidiDeviceManager&) = delete;
    CMidiDeviceManager& operator=(const CMidiDeviceManager&) = delete;

private:
    using Key = std::pair<int, int>; // port, channel
    using Occupied = std::multimap<Key, CMidiInstrument*>;

    TMidiChannelSlot* Slot(int nPort, int nChannel);
    bool IsPortEnabled(int nPort) const;
    void CollectFixed(CMidi& midi, bool bDrum, Occupied& occupied);
    bool NextFreeChannel(int& nPort, int& nChannel, bool bDrum, const Occupied& occupied) const;
    Key FirstChannelOfKind(bool bDrum, const Occupied& occupied) const;
    bool EachOwnChannel(CMidi& midi, bool bDrum, bool bNotesFirst);
    bool SharedByProgram(CMidi& midi);
    bool OneDrumChannel(CMidi& midi);
    static void Place(CMidiInstrument* pInstrument, const Key& key);
    // Writes a value into an active instrument's channel slot and reloads that channel.
    void SetActiveSlot(
        CMidiInstrument* pInstrument, int TMidiChannelSlot::*pField, int nValue, EChannelStateHint hint);

    std::vector<CMidiDeviceInfo> m_devices;
    DWORD m_dwPortMask = 0;
    std::map<CMidiInstrument*, int> m_active;
    std::multimap<Key, CMidiInstrument*> m_bindings;
};

} // namespace qm
