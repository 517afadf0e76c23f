/*
 * Decides which port and channel each instrument of a document plays on, and tracks the
 * instruments that are sounding. The device table and a port bit mask define the usable channels;
 * AssignInstruments counts them, picks a way of spreading for melodic and for drum instruments,
 * and writes only the positions into the instruments. Binding then fills the channel's slot, sends
 * the setup and records the instrument in m_active and m_bindings, which releasing and moving have
 * to keep in step. Changes to an active instrument go into its slot, then to every instrument
 * bound to that channel, then out as a hint. An index into the table serves as the port number, so
 * the table must stay in port order.
 */
#include "midi/playback/devices/mididevicemanager.h"

#include "midi/model/midi.h"
#include "midi/model/midiinstrument.h"
#include "midi/playback/driver/timer16.h"
#include "midi/playback/nativesounds/nativesoundsdevice.h"

#include "framework/core/globals.h"
#include "framework/windows/winapp.h"
#include "score/model/staff.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>

namespace qm {

namespace {

// The manager constructed last. It is not owned here.
CMidiDeviceManager* mididevicemanagerInstance = nullptr;

enum : DWORD { kRerouteCode = 156 };

// Hands back an own list of pointers, empty when the document has no instrument list, so callers
// can loop without a null check.
std::vector<CMidiInstrument*> DocumentInstruments(CMidi& midi)
{
    CMidiInstrumentList* pList = midi.GetInstrumentList();
    return pList ? pList->GetInstruments() : std::vector<CMidiInstrument*>();
}

// Instruments without events are left out of the channel counts and are not bound by
// ActivateInstruments. One with events may still have no notes, and such instruments can share a
// channel when channels are short.
bool HasEvents(const CMidiInstrument* p)
{
    return p->GetUseCount() > 0;
}

bool HasNotes(const CMidiInstrument* p)
{
    return p->GetNoteCount() > 0;
}

std::atomic<ChannelStateHintProc> mididevicemanagerHintProc { nullptr };

void ReportChannelState(const CMidiInstrument* pInstrument, EChannelStateHint hint)
{
    // Loaded once, so the test and the call use the same pointer even if the registration is
    // exchanged in between.
    if (ChannelStateHintProc proc = mididevicemanagerHintProc.load())
        proc(pInstrument->GetMidi(), int(hint));
}

// Counts keys in a sorted map that may hold duplicates by jumping past each run of equal keys: 1,
// 1, 2, 5, 5 gives 3.
template <class Map> std::size_t DistinctKeys(const Map& map)
{
    std::size_t count = 0;
    for (auto it = map.begin(); it != map.end(); it = map.upper_bound(it->first))
        ++count;
    return count;
}

} // namespace

ChannelStateHintProc SetChannelStateHintProc(ChannelStateHintProc pProc)
{
    return mididevicemanagerHintProc.exchange(pProc);
}

// CMidiDeviceInfo

CMidiDeviceInfo::CMidiDeviceInfo(int nDeviceId)
    : m_nDeviceId(nDeviceId)
    , m_drumMaps(1)
{
    // The mapper is not asked for its capabilities. It gets a fixed name, and its support bits
    // stay 0, so SupportsVolume is false for it.
    if (nDeviceId == -1) {
        std::strcpy(m_caps.szPname, "MIDI Mapper");
    } else if (MidiOutGetDevCapsA16(UINT(nDeviceId), &m_caps, sizeof m_caps) != MMSYSERR_NOERROR) {
        // A failed query leaves an empty name and no support bits. The record itself stays, which
        // keeps the ports after it at their right index.
        m_caps = MIDIOUTCAPSA {};
    }
    m_drumMaps[0].dwSupport = m_caps.dwSupport;
}

// The channel's slot names a drum map and the map's bit decides. The default mask 0x200 has only
// bit 9 set, so channel 9 is the drum channel. A map index beyond the table means not a drum
// channel.
bool CMidiDeviceInfo::IsDrumChannel(int nChannel) const
{
    if (nChannel < 0 || nChannel > 15)
        return false;
    const std::size_t map = m_channels[nChannel].wDrumMap;
    return map < m_drumMaps.size() && (m_drumMaps[map].wDrumChannels & (1u << nChannel)) != 0;
}

std::array<DWORD, 3> CMidiDeviceInfo::VolumeWords() const
{
    const DWORD port = DWORD(GetPort());
    // The velocity scale is the louder side as a percentage, rounded down: 0xFFFF gives 100, while
    // 32768 on the left and 16384 on the right give 50.
    return { MakePortCommand16(CMD16_VOLUME_LEFT, port, m_dwLeftVolume),
        MakePortCommand16(CMD16_VOLUME_RIGHT, port, m_dwRightVolume),
        MakePortCommand16(
            CMD16_VELOCITY_SCALE, port, std::max(m_dwLeftVolume, m_dwRightVolume) * 100 / 65535) };
}

void CMidiDeviceInfo::SendVolume() const
{
    for (DWORD dwWord : VolumeWords())
        MidiMessage16(dwWord, 0);
}

std::vector<CMidiDeviceInfo> EnumerateOutputDevices()
{
    std::vector<CMidiDeviceInfo> devices;
    // The mapper has to come first: device id -1 is port 0 at index 0, and driver device 0 is port
    // 1 at index 1.
    devices.emplace_back(-1);
    const UINT count = MidiOutGetNumDevs16();
    for (UINT id = 0; id < count; ++id)
        devices.emplace_back(int(id));
    return devices;
}

DWORD ReadSavedOutputDeviceMask(const std::vector<CMidiDeviceInfo>& devices)
{
    CWinApp* pApp = AfxGetApp();
    const CString saved = pApp ? pApp->GetProfileString("Midi Devs", "OutDevNames", "") : CString();
    std::vector<std::string> names;
    const std::string text = saved.ToStdString();
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        names.push_back(text.substr(start, end - start));
    // Accepts a last name without its line feed, so "A\nB" gives both A and B.
    if (start < text.size())
        names.push_back(text.substr(start));
    if (names.empty())
        names = GetDefaultOutputDeviceNames();
    // Each name enables the first device of that name: two ports named alike are told apart by
    // their order, and only the first was stored for the first.
    DWORD mask = 0;
    for (const std::string& name : names) {
        const auto it = std::find_if(devices.begin(), devices.end(),
            [&](const CMidiDeviceInfo& device) { return name == device.m_caps.szPname; });
        // The mask has 32 bits, so a port from 32 on cannot be selected, and shifting by its
        // number would be undefined.
        if (it != devices.end() && it->GetPort() < 32)
            mask |= it->GetPortMask();
    }
    // Nothing matched, so the last device is taken: with the mapper and three driver devices that
    // is port 3, mask 8. The result is 0 only for an empty table or a last port beyond the mask.
    if (mask == 0 && !devices.empty() && devices.back().GetPort() < 32)
        mask = devices.back().GetPortMask();
    return mask;
}

DWORD GetSavedPortMask()
{
    return ReadSavedOutputDeviceMask(EnumerateOutputDevices());
}

// CMidiDeviceManager

CMidiDeviceManager::CMidiDeviceManager()
    : CMidiDeviceManager(EnumerateOutputDevices(), 0)
{
    // The delegated constructor has filled the table and registered this manager with an empty
    // mask. The real mask has to be known before sound and echo are started with it.
    m_dwPortMask = GetSavedPortMask();
    if (m_dwPortMask == 0)
        m_dwPortMask = 1;
    EnableSound16(m_dwPortMask);
    StartEcho16(0, m_dwPortMask);
}

CMidiDeviceManager::CMidiDeviceManager(std::vector<CMidiDeviceInfo> devices, DWORD dwPortMask)
    : m_devices(std::move(devices))
    , m_dwPortMask(dwPortMask)
{
    mididevicemanagerInstance = this;
}

CMidiDeviceManager::~CMidiDeviceManager()
{
    m_devices.clear();
    // A manager constructed later may have taken over the registration, which then must stay.
    if (mididevicemanagerInstance == this)
        mididevicemanagerInstance = nullptr;
}

CMidiDeviceManager* CMidiDeviceManager::GetInstance()
{
    return mididevicemanagerInstance;
}

// Replaces the table and selection, with the echo stopped while the mask and the enabled ports
// change. A failed stop returns before the mask is touched; otherwise the result tells whether the
// echo started again.
bool CMidiDeviceManager::SetDevices(const std::vector<CMidiDeviceInfo>& devices, DWORD dwPortMask)
{
    m_devices = devices;
    if (!StopEcho16())
        return false;
    m_dwPortMask = dwPortMask;
    EnableSound16(dwPortMask);
    return StartEcho16(0, dwPortMask) != 0;
}

// The shared range check for slot access; callers have to handle null. The pointer leads into
// m_devices, so it must not be kept across SetDevices.
TMidiChannelSlot* CMidiDeviceManager::Slot(int nPort, int nChannel)
{
    if (nPort < 0 || std::size_t(nPort) >= m_devices.size() || nChannel < 0 || nChannel > 15)
        return nullptr;
    return &m_devices[std::size_t(nPort)].m_channels[nChannel];
}

const TMidiChannelSlot* CMidiDeviceManager::GetChannelSlot(int nPort, int nChannel) const
{
    return const_cast<CMidiDeviceManager*>(this)->Slot(nPort, nChannel);
}

// Tests only the mask, which may have bits for ports the table lacks. Loops that index m_devices
// therefore also stop at its size.
bool CMidiDeviceManager::IsPortEnabled(int nPort) const
{
    return nPort >= 0 && nPort < 32 && (m_dwPortMask & (DWORD(1) << nPort)) != 0;
}

// A port outside the table has no drum channels, so the answer is false there.
bool CMidiDeviceManager::IsDrumChannel(int nPort, int nChannel) const
{
    return nPort >= 0 && std::size_t(nPort) < m_devices.size()
        && m_devices[std::size_t(nPort)].IsDrumChannel(nChannel);
}

// Returns the lowest set bit without looking at the table: mask 1010 in binary gives port 1, and
// an empty mask gives -1.
int CMidiDeviceManager::GetFirstEnabledPort() const
{
    for (int port = 0; port < 32; ++port) {
        if (m_dwPortMask & (DWORD(1) << port))
            return port;
    }
    return -1;
}

bool CMidiDeviceManager::IsInstrumentActive(const CMidiInstrument* pInstrument) const
{
    return pInstrument && m_active.count(const_cast<CMidiInstrument*>(pInstrument)) != 0;
}

// Only notes the position in the instrument. Nothing is sent and no slot changes; that is left to
// BindInstrument.
void CMidiDeviceManager::Place(CMidiInstrument* pInstrument, const Key& key)
{
    pInstrument->SetPort(key.first);
    pInstrument->SetChannel(key.second);
}

// Gathers the channels held by fixed instruments of one kind, so that the spreading steps around
// them. It has to run before any free channel is looked for, because it also repairs positions
// that cannot be used.
void CMidiDeviceManager::CollectFixed(CMidi& midi, bool bDrum, Occupied& occupied)
{
    for (CMidiInstrument* p : DocumentInstruments(midi)) {
        if (!HasEvents(p) || !p->IsFixedChannel() || p->IsDrum() != bDrum)
            continue;
        // A fixed channel on a missing or disabled port moves to the first enabled port and keeps
        // its channel number.
        if (p->GetPort() < 0 || !IsPortEnabled(p->GetPort()))
            p->SetPort(GetFirstEnabledPort());
        if (p->GetChannel() > 15) {
            // Used when the port has no channel of the wanted kind. Otherwise the first one that
            // fits wins: with the default drum map, 9 for drums and 0 for melodic instruments.
            int channel = bDrum ? 9 : 0;
            for (int c = 0; c < 16; ++c) {
                if (IsDrumChannel(p->GetPort(), c) == bDrum) {
                    channel = c;
                    break;
                }
            }
            p->SetChannel(channel);
        }
        // A multimap, because several fixed instruments may sit on the same channel.
        occupied.emplace(Key(p->GetPort(), p->GetChannel()), p);
    }
}

// Moves the position on to the next enabled, unoccupied channel of the wanted kind, never
// returning the starting one. From port 0, channel 8, a melodic search with the default drum map
// skips 9 and, if 10 is occupied, stops at 11.
bool CMidiDeviceManager::NextFreeChannel(
    int& nPort, int& nChannel, bool bDrum, const Occupied& occupied) const
{
    int port = nPort, channel = nChannel + 1;
    // After channel 15 the search goes on at channel 0 of the next port.
    if (nChannel >= 15) {
        ++port;
        channel = 0;
    }
    for (; port < int(m_devices.size()); ++port, channel = 0) {
        if (!IsPortEnabled(port))
            continue;
        for (; channel < 16; ++channel) {
            if (IsDrumChannel(port, channel) == bDrum
                && occupied.find(Key(port, channel)) == occupied.end()) {
                nPort = port;
                nChannel = channel;
                return true;
            }
        }
    }
    // On failure the position becomes port 0, channel 0 instead of staying as it was, so callers
    // that ignore the result still hold a valid pair.
    nPort = nChannel = 0;
    return false;
}

// Finds the first free channel of a kind. NextFreeChannel starts behind its argument, so the first
// channel of the kind has to be tested here. The result 0, 0 can be a real find or mean that there
// is none; callers rely on their counts instead.
CMidiDeviceManager::Key CMidiDeviceManager::FirstChannelOfKind(bool bDrum, const Occupied& occupied) const
{
    for (int port = 0; port < int(m_devices.size()); ++port) {
        if (!IsPortEnabled(port))
            continue;
        for (int channel = 0; channel < 16; ++channel) {
            if (IsDrumChannel(port, channel) != bDrum)
                continue;
            if (occupied.find(Key(port, channel)) == occupied.end())
                return Key(port, channel);
            int p = port, c = channel;
            NextFreeChannel(p, c, bDrum, occupied);
            return Key(p, c);
        }
    }
    return Key(0, 0);
}

// Gives each instrument that is not fixed its own channel, in list order. AssignInstruments has
// checked the counts first, so the result is always true. With bNotesFirst, only instruments with
// notes get their own.
bool CMidiDeviceManager::EachOwnChannel(CMidi& midi, bool bDrum, bool bNotesFirst)
{
    Occupied occupied;
    CollectFixed(midi, bDrum, occupied);
    Key current = FirstChannelOfKind(bDrum, occupied);
    for (CMidiInstrument* p : DocumentInstruments(midi)) {
        if (!HasEvents(p) || p->IsDrum() != bDrum || p->IsFixedChannel() || (bNotesFirst && !HasNotes(p)))
            continue;
        Place(p, current);
        // Also runs after the last instrument, which leaves current on the spare channel used
        // below for the instruments without notes.
        NextFreeChannel(current.first, current.second, bDrum, occupied);
    }
    if (bNotesFirst) {
        // The instruments without notes share the channel after the last one given out.
        for (CMidiInstrument* p : DocumentInstruments(midi)) {
            if (HasEvents(p) && !HasNotes(p) && p->IsDrum() == bDrum && !p->IsFixedChannel())
                Place(p, current);
        }
    }
    return true;
}

// Used when there are too few melodic channels even for the instruments with notes. It tries
// several groupings, from fine to coarse, and gives every group one channel.
bool CMidiDeviceManager::SharedByProgram(CMidi& midi)
{
    Occupied occupied;
    CollectFixed(midi, false, occupied);
    int melodic = 0;
    for (int port = 0; port < int(m_devices.size()); ++port) {
        for (int channel = 0; channel < 16 && IsPortEnabled(port); ++channel)
            melodic += IsDrumChannel(port, channel) ? 0 : 1;
    }
    const int free = melodic - int(occupied.size());
    using Group = std::multimap<Key, CMidiInstrument*>;
    // The keys are staff and program (a), folded staff and program (b), staff alone (c), program
    // and transposition (d) and program alone (e).
    Group a, b, c, d, e;
    for (CMidiInstrument* p : DocumentInstruments(midi)) {
        if (p->IsDrum() || !HasNotes(p) || p->IsFixedChannel())
            continue;
        const CStaff* pStaff = p->GetStaff();
        const int program = p->GetProgram();
        // Without a staff, the negated program stands in, so such instruments are still told apart
        // by program.
        const int staff = pStaff && pStaff->GetIndex() >= 0 ? pStaff->GetIndex() : -program;
        a.emplace(Key(staff, program), p);
        c.emplace(Key(staff, 0), p);
        d.emplace(Key(program, p->GetTranspose()), p);
        e.emplace(Key(program, 0), p);
    }
    // The number of staff classes that fit beside the programs. With 12 free channels and 5
    // programs k is 2, so staves 0, 2 and 4 share a class and b has at most 10 keys for staves
    // numbered from 0. Both max calls guard against zero, in the division here and in the
    // remainder below.
    const int k = std::max(1, free / std::max(1, int(DistinctKeys(e))));
    for (const auto& entry : a)
        b.emplace(Key(entry.first.first % k, entry.first.second), entry.second);
    // The first grouping that fits is taken. If none does, a stays chosen and the loop below runs
    // out of channels.
    const Group* chosen = &a;
    for (const Group* group : { &a, &b, &c, &d, &e }) {
        if (int(DistinctKeys(*group)) <= free) {
            chosen = group;
            break;
        }
    }
    Key current = FirstChannelOfKind(false, occupied);
    bool bResult = true;
    for (auto it = chosen->begin(); it != chosen->end(); ++it) {
        Place(it->second, current);
        const auto next = std::next(it);
        // The multimap keeps equal keys together, so the channel changes only where the next key
        // differs. When no channel is left, the remaining instruments keep their old positions and
        // the result is false.
        if (next != chosen->end() && next->first != it->first
            && !NextFreeChannel(current.first, current.second, false, occupied)) {
            bResult = false;
            break;
        }
    }
    NextFreeChannel(current.first, current.second, false, occupied);
    // Instruments without notes were left out of the grouping. They all get one position, behind
    // the channels given to the groups.
    for (CMidiInstrument* p : DocumentInstruments(midi)) {
        if (!p->IsDrum() && HasEvents(p) && !HasNotes(p) && !p->IsFixedChannel())
            Place(p, current);
    }
    return bResult;
}

// The last resort for drums: all drum instruments that are not fixed share one channel. It returns
// false, leaving them where they are, when no enabled port has a drum channel.
bool CMidiDeviceManager::OneDrumChannel(CMidi& midi)
{
    Occupied occupied;
    CollectFixed(midi, true, occupied);
    Key channel;
    if (!occupied.empty()) {
        // The map is sorted, so the others join the fixed drum instrument with the lowest port and
        // channel.
        channel = occupied.begin()->first;
    } else {
        bool bFound = false;
        for (int port = 0; port < int(m_devices.size()) && !bFound; ++port) {
            for (int c = 0; c < 16 && IsPortEnabled(port) && !bFound; ++c) {
                if (IsDrumChannel(port, c)) {
                    channel = Key(port, c);
                    bFound = true;
                }
            }
        }
        if (!bFound)
            return false;
    }
    for (CMidiInstrument* p : DocumentInstruments(midi)) {
        if (p->IsDrum() && HasEvents(p) && !p->IsFixedChannel())
            Place(p, channel);
    }
    return true;
}

// Spreads melodic and drum instruments independently, choosing the least sharing that the channel
// counts allow. It changes only positions in the instruments and sends nothing.
bool CMidiDeviceManager::AssignInstruments(CMidi& midi)
{
    int drums = 0, melodic = 0;
    for (int port = 0; port < int(m_devices.size()); ++port) {
        for (int channel = 0; channel < 16 && IsPortEnabled(port); ++channel)
            (IsDrumChannel(port, channel) ? drums : melodic)++;
    }
    // Instruments with events are counted in um (melodic) and ud (drums), those that also have
    // notes in nm and nd.
    int um = 0, ud = 0, nm = 0, nd = 0;
    for (const CMidiInstrument* p : DocumentInstruments(midi)) {
        if (!HasEvents(p))
            continue;
        (p->IsDrum() ? ud : um)++;
        if (HasNotes(p))
            (p->IsDrum() ? nd : nm)++;
    }
    // One port with the default drum map has 15 melodic channels. With 18 instruments, 14 of them
    // with notes, 14 + 1 fits and the other four share the extra channel. With 16 that have notes,
    // SharedByProgram has to group them.
    bool bMelodic;
    if (um <= melodic)
        bMelodic = EachOwnChannel(midi, false, false);
    else if (nm + (um > nm ? 1 : 0) <= melodic)
        bMelodic = EachOwnChannel(midi, false, true);
    else
        bMelodic = SharedByProgram(midi);
    bool bDrums;
    if (ud <= drums)
        bDrums = EachOwnChannel(midi, true, false);
    else if (nd + (ud > nd ? 1 : 0) <= drums)
        bDrums = EachOwnChannel(midi, true, true);
    else
        bDrums = OneDrumChannel(midi);
    return bMelodic && bDrums;
}

// Puts an instrument on a channel and makes it active. The instrument must not be active yet,
// since its count would restart at 1 and a second binding would be added; both activating methods
// test this first. A null instrument only marks the channel as free.
bool CMidiDeviceManager::BindInstrument(int nPort, int nChannel, CMidiInstrument* pInstrument)
{
    TMidiChannelSlot* pSlot = Slot(nPort, nChannel);
    if (!pInstrument) {
        if (pSlot)
            pSlot->bProgram = 255;
        return true;
    }
    pInstrument->SetPort(nPort);
    pInstrument->SetChannel(nChannel);
    if (pSlot) {
        pSlot->bProgram = BYTE(pInstrument->GetCurrentProgram());
        pSlot->nTranspose = static_cast<signed char>(pInstrument->GetTranspose());
        pSlot->nVolume = pInstrument->GetVolume();
        pSlot->nPan = pInstrument->GetPan();
    }
    // Sent only after the instrument's position and the channel's slot have been filled.
    pInstrument->SendSetup();
    m_active[pInstrument] = 1;
    m_bindings.emplace(Key(nPort, nChannel & 15), pInstrument);
    return true;
}

// Activations are counted: a repeated one only raises the count and needs its own release. The
// first binds the instrument to its fixed channel, or else to the first free channel of its kind
// on an enabled port.
bool CMidiDeviceManager::ActivateInstrument(CMidiInstrument* pInstrument)
{
    if (!pInstrument)
        return false;
    const auto active = m_active.find(pInstrument);
    if (active != m_active.end()) {
        ++active->second;
        return true;
    }
    if (pInstrument->IsFixedChannel())
        return BindInstrument(pInstrument->GetPort(), pInstrument->GetChannel(), pInstrument);
    for (int port = 0; port < int(m_devices.size()); ++port) {
        if (!IsPortEnabled(port))
            continue;
        for (int channel = 0; channel < 16; ++channel) {
            if (m_devices[std::size_t(port)].m_channels[channel].bProgram == 255
                && IsDrumChannel(port, channel) == pInstrument->IsDrum())
                return BindInstrument(port, channel, pInstrument);
        }
    }
    // With no free channel left the instrument goes to port 0, channel 0, where it may share the
    // slot with others.
    return BindInstrument(0, 0, pInstrument);
}

// Brings the positions up to date first, then binds the instruments with events. Those already
// active are skipped without raising their count. The result speaks only for the assignment.
bool CMidiDeviceManager::ActivateInstruments(CMidi& midi)
{
    CMidiInstrumentList* pList = midi.GetInstrumentList();
    const bool bUpdated = !pList || pList->UpdateAssignment();
    for (CMidiInstrument* p : DocumentInstruments(midi)) {
        if (HasEvents(p) && !IsInstrumentActive(p))
            BindInstrument(p->GetPort(), p->GetChannel(), p);
    }
    return bUpdated;
}

// Undoes one activation; only the last one unbinds. Releasing an instrument that is not active
// does nothing.
void CMidiDeviceManager::ReleaseInstrument(CMidiInstrument* pInstrument)
{
    const auto active = m_active.find(pInstrument);
    if (active == m_active.end())
        return;
    if (--active->second > 0)
        return;
    m_active.erase(active);
    // The binding is looked up by the instrument's present position, which is why MoveInstrument
    // moves the binding along with it.
    const Key key(pInstrument->GetPort(), pInstrument->GetChannel());
    const auto range = m_bindings.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == pInstrument) {
            m_bindings.erase(it);
            break;
        }
    }
    // The channel is free again only when no other instrument is bound to it.
    if (m_bindings.count(key) == 0) {
        if (TMidiChannelSlot* pSlot = Slot(key.first, key.second))
            pSlot->bProgram = 255;
    }
}

void CMidiDeviceManager::ReleaseInstruments(CMidi& midi)
{
    for (CMidiInstrument* p : DocumentInstruments(midi))
        ReleaseInstrument(p);
}

void CMidiDeviceManager::SendDeviceVolumes() const
{
    for (const CMidiDeviceInfo& device : m_devices) {
        if (IsPortEnabled(device.GetPort()))
            device.SendVolume();
    }
}

bool CMidiDeviceManager::MoveInstrument(CMidiInstrument* pInstrument, int nPort, int nChannel)
{
    if (!pInstrument || nPort < 0 || std::size_t(nPort) >= m_devices.size() || nChannel < 0 || nChannel > 15)
        return false;
    // The target channel decides the kind: with the default drum map, moving to channel 9 turns
    // the instrument into a drum instrument.
    const bool bDrum = IsDrumChannel(nPort, nChannel);
    const bool bActive = IsInstrumentActive(pInstrument);
    if (bActive) {
        // Port and channel are packed into 11 bits: port 2, channel 3 gives 2 * 16 + 3 = 35.
        const DWORD oldCode = DWORD(pInstrument->GetPort() * 16 + pInstrument->GetChannel()) & 0x7FF;
        const DWORD newCode = DWORD(nPort * 16 + nChannel) & 0x7FF;
        if (oldCode != newCode)
            MidiMessage16(MakeKeyCommand16(kRerouteCode, oldCode, newCode), 0);
        // Has to come before the new position is set, while the instrument still carries the old
        // port and channel.
        pInstrument->AllNotesOff();
        const Key oldKey(pInstrument->GetPort(), pInstrument->GetChannel());
        const auto range = m_bindings.equal_range(oldKey);
        for (auto it = range.first; it != range.second; ++it) {
            if (it->second == pInstrument) {
                m_bindings.erase(it);
                break;
            }
        }
        // Only the binding moves. The activation count stays, so the releases still due remain
        // balanced.
        m_bindings.emplace(Key(nPort, nChannel), pInstrument);
    }
    pInstrument->SetDrum(bDrum);
    pInstrument->SetPort(nPort);
    pInstrument->SetChannel(nChannel);
    if (bActive)
        pInstrument->SendSetup();
    return true;
}

void CMidiDeviceManager::SetChannelProgram(int nProgram, CMidiInstrument* pInstrument)
{
    if (!pInstrument)
        return;
    if (IsInstrumentActive(pInstrument)) {
        if (TMidiChannelSlot* pSlot = Slot(pInstrument->GetPort(), pInstrument->GetChannel()))
            pSlot->bProgram = BYTE(nProgram);
        ReloadChannel(pInstrument->GetPort(), pInstrument->GetChannel());
    } else if (CMidi* pMidi = pInstrument->GetMidi()) {
        // An inactive instrument has no slot to update, but its program can change how instruments
        // are grouped, so the whole document is spread again.
        AssignInstruments(*pMidi);
    }
    ReportChannelState(pInstrument, kChannelProgramHint);
}

// The common path of the pan, transpose and volume setters, with pField choosing the slot's field.
// Unlike SetChannelProgram, it does nothing for an inactive instrument and reports no hint. The
// slot is written before the reload.
void CMidiDeviceManager::SetActiveSlot(
    CMidiInstrument* pInstrument, int TMidiChannelSlot::*pField, int nValue, EChannelStateHint hint)
{
    if (!IsInstrumentActive(pInstrument))
        return;
    if (TMidiChannelSlot* pSlot = Slot(pInstrument->GetPort(), pInstrument->GetChannel()))
        pSlot->*pField = nValue;
    ReloadChannel(pInstrument->GetPort(), pInstrument->GetChannel());
    ReportChannelState(pInstrument, hint);
}

void CMidiDeviceManager::SetChannelPan(int nPan, CMidiInstrument* pInstrument)
{
    SetActiveSlot(pInstrument, &TMidiChannelSlot::nPan, nPan, kChannelPanHint);
}

void CMidiDeviceManager::SetChannelTranspose(int nTranspose, CMidiInstrument* pInstrument)
{
    // Narrowed to a signed byte, as BindInstrument does, to keep the slot's range of -128 to 127.
    SetActiveSlot(pInstrument, &TMidiChannelSlot::nTranspose, static_cast<signed char>(nTranspose),
        kChannelTransposeHint);
}

void CMidiDeviceManager::SetChannelVolume(int nVolume, CMidiInstrument* pInstrument)
{
    SetActiveSlot(pInstrument, &TMidiChannelSlot::nVolume, nVolume, kChannelVolumeHint);
}

// Instruments sharing a channel share its slot, so each of them is reloaded. LoadChannelState must
// not change m_bindings while this loop walks it.
void CMidiDeviceManager::ReloadChannel(int nPort, int nChannel)
{
    const auto range = m_bindings.equal_range(Key(nPort, nChannel));
    for (auto it = range.first; it != range.second; ++it)
        it->second->LoadChannelState();
}

} // namespace qm
