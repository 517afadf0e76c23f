/*
 * Answers the Win32 multimedia MIDI calls through the clients held by one process-wide CMidiPorts.
 * CreateClients must have made the output or input client before a port of that kind can be
 * opened. Output handles are looked up in m_openOutputs under its mutex before use; an input
 * handle must equal the one input client's address. For input, midiInOpen stores the callback,
 * midiInStart stamps the time and installs MidiInputCallback, and that function packs each short
 * message for the stored callback. A CMidiClientError thrown by a client ends here as a result
 * code.
 */
#include "framework/winapi/midiports.h"

#include "framework/winapi/wintime.h"

#include <algorithm>
#include <cstring>

namespace qm {

namespace {

// Atomic because MidiInputCallback reads it on the client's input thread.
std::atomic<CMidiPorts*> midiportsInstance { nullptr };

const char* const midiportsPortName = "QMMIDIPort";

// The length of a text cut to at most maxBytes bytes without splitting a UTF-8 sequence.
std::size_t midiportsCutLength(const std::string& text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text.size();
    std::size_t length = maxBytes;
    // Looks at the first byte left out: while it is a continuation byte (10xxxxxx), the cut would
    // fall inside a character. With maxBytes 31 and a two-byte character at bytes 30 and 31,
    // text[31] continues it, so length drops to 30, where the lead byte ends the loop and the
    // character is left out whole.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return length;
}

} // namespace

// CMidiPorts

CMidiPorts::CMidiPorts()
{
    midiportsInstance.store(this);
}

CMidiPorts::~CMidiPorts()
{
    CMidiPorts* self = this;
    // Clears the pointer only if this object is still the registered one, so a CMidiPorts
    // constructed later stays in place. The exchange writes to its first argument on failure,
    // hence the local copy of this.
    midiportsInstance.compare_exchange_strong(self, nullptr);
    m_pInputClient.reset();
    {
        // Waits for a send in progress, which holds the same mutex, before its connection is
        // deleted.
        std::lock_guard<std::mutex> lock(m_outputsMutex);
        m_openOutputs.clear();
    }
    m_pOutputClient.reset();
}

CMidiPorts* CMidiPorts::Instance()
{
    return midiportsInstance.load();
}

BOOL CMidiPorts::CreateClients()
{
    IMidiClientFactory& factory = GetMidiClientFactory();
    // Each client has its own try block: a failure leaves that one null and the other is still
    // attempted. The result is TRUE either way, so the port calls test the pointers themselves.
    try {
        m_pInputClient = factory.CreateInputClient(std::string("QMMIDI") + "In", 100);
    } catch (const CMidiClientError&) {
        m_pInputClient.reset();
    }
    try {
        m_pOutputClient = factory.CreateOutputClient(std::string("QMMIDI") + "Out");
    } catch (const CMidiClientError&) {
        m_pOutputClient.reset();
    }
    return TRUE;
}

int MidiMessageLength(BYTE status)
{
    if (status < 0x80)
        return 0;
    // The bounds rise, so each test needs only an upper limit: 0x90 gives 3 here, 0xC5 gives 2 at
    // the next test and 0xE0 gives 3 at the last.
    if (status < 0xC0)
        return 3;
    if (status < 0xE0)
        return 2;
    if (status < 0xF0)
        return 3;
    switch (status) {
    case 0xF1:
    case 0xF3:
        return 2;
    case 0xF2:
        return 3;
    case 0xF0:
    case 0xF4:
    case 0xF5:
        return 0;
    default:
        return 1; // 0xF6 to 0xFF
    }
}

void MidiInputCallback(double, std::vector<unsigned char>* message, void* userData)
{
    CMidiPorts* ports = CMidiPorts::Instance();
    if (!ports || !message || message->empty())
        return;
    // Loaded once, so the null test and the call below use the same pointer even if midiInOpen
    // stores another in between.
    const MIDIINPROC callback = ports->m_pfnInputCallback.load();
    if (!callback)
        return;
    const int length = MidiMessageLength((*message)[0]);
    if (length < 1 || length > 3)
        return;
    DWORD packed = 0;
    // A message shorter than its status byte calls for is still passed on, its absent bytes left
    // 0. The bytes 0x90, 0x3C, 0x40 pack to 0x00403C90.
    const std::size_t count = std::min<std::size_t>(std::size_t(length), message->size());
    for (std::size_t i = 0; i < count; ++i)
        packed |= DWORD((*message)[i]) << (8 * i);
    // Unsigned subtraction stays right when the clock wraps: start 0xFFFFFFF0 and now 0x10 give
    // 0x20, or 32 ms.
    const DWORD elapsed = timeGetTime() - ports->m_dwInputStartTime.load();
    callback(static_cast<HMIDIIN>(userData), MIM_DATA, ports->m_dwInputInstance.load(), packed, elapsed);
}

// Output

UINT midiOutGetNumDevs()
{
    CMidiPorts* ports = CMidiPorts::Instance();
    if (!ports || !ports->m_pOutputClient)
        return 0;
    try {
        return ports->m_pOutputClient->GetPortCount();
    } catch (const CMidiClientError&) {
        return 0;
    }
}

MMRESULT midiOutGetDevCaps(UINT_PTR uDeviceID, MIDIOUTCAPSA* pmoc, UINT cbmoc)
{
    if (!pmoc || cbmoc > sizeof(MIDIOUTCAPSA))
        return MMSYSERR_INVALPARAM;
    // A size of 0 succeeds before the device or the port state is looked at.
    if (cbmoc == 0)
        return MMSYSERR_NOERROR;
    CMidiPorts* ports = CMidiPorts::Instance();
    if (!ports || !ports->m_pOutputClient)
        return MMSYSERR_ERROR;
    std::string name;
    try {
        IMidiOutputClient& client = *ports->m_pOutputClient;
        // A device the system does not have is a bad parameter, not a client error.
        if (uDeviceID >= client.GetPortCount())
            return MMSYSERR_INVALPARAM;
        name = client.GetPortName(unsigned(uDeviceID));
    } catch (const CMidiClientError&) {
        return MMSYSERR_ERROR;
    }
    MIDIOUTCAPSA caps {};
    // At most 31 of the 32 bytes are copied into the zeroed record, so the name stays
    // null-terminated.
    std::memcpy(caps.szPname, name.data(), midiportsCutLength(name, sizeof(caps.szPname) - 1));
    caps.wTechnology = MOD_MIDIPORT;
    std::memcpy(pmoc, &caps, cbmoc);
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutOpen(HMIDIOUT* phmo, UINT uDeviceID, DWORD_PTR, DWORD_PTR, DWORD fdwOpen)
{
    if (fdwOpen != 0 || !phmo)
        return MMSYSERR_INVALPARAM;
    CMidiPorts* ports = CMidiPorts::Instance();
    if (!ports)
        return MMSYSERR_ERROR;
    // Opening does not use the listing client, but without it no connection is attempted.
    if (!ports->m_pOutputClient)
        return MMSYSERR_NOMEM;
    std::unique_ptr<IMidiOutputClient> connection;
    try {
        connection = GetMidiClientFactory().CreateOutputClient(std::string("QMMIDI") + "Out");
        if (!connection)
            return MMSYSERR_NOMEM;
        connection->OpenPort(uDeviceID, midiportsPortName);
    } catch (const CMidiClientError&) {
        return MMSYSERR_ERROR;
    }
    // Taken only after the port is open, so sends on other connections do not wait for the
    // opening.
    std::lock_guard<std::mutex> lock(ports->m_outputsMutex);
    *phmo = connection.get();
    // Moving the unique_ptr passes on ownership without changing the object's address, so the
    // handle just written stays valid, also when the vector grows.
    ports->m_openOutputs.push_back(std::move(connection));
    return MMSYSERR_NOERROR;
}

namespace {

// The position of an open output connection, or end.
std::vector<std::unique_ptr<IMidiOutputClient>>::iterator MidiportsFindOutput(CMidiPorts& ports, HMIDI handle)
{
    // The caller must hold m_outputsMutex for as long as it uses the iterator, since an open or
    // close changes the vector.
    return std::find_if(ports.m_openOutputs.begin(), ports.m_openOutputs.end(),
        [handle](
            const std::unique_ptr<IMidiOutputClient>& connection) { return connection.get() == handle; });
}

} // namespace

MMRESULT midiOutShortMsg(HMIDIOUT hmo, DWORD dwMsg)
{
    CMidiPorts* ports = CMidiPorts::Instance();
    if (!ports || !hmo)
        return MMSYSERR_ERROR;
    std::lock_guard<std::mutex> lock(ports->m_outputsMutex);
    if (MidiportsFindOutput(*ports, hmo) == ports->m_openOutputs.end())
        return MMSYSERR_ERROR;
    // Unpacks lowest byte first: 0x00403C90 becomes 0x90, 0x3C, 0x40 and is sent whole, while
    // 0x000005C0 sends only 0xC0, 0x05.
    const unsigned char bytes[3] = { BYTE(dwMsg), BYTE(dwMsg >> 8), BYTE(dwMsg >> 16) };
    const int length = MidiMessageLength(bytes[0]);
    // Refuses system-exclusive and undefined status bytes, and data bytes too: each message must
    // carry its own status byte.
    if (length == 0)
        return MIDIERR_BADOPENMODE;
    try {
        hmo->Send(bytes, std::size_t(length));
    } catch (const CMidiClientError&) {
        return MMSYSERR_ERROR;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutGetVolume(HMIDIOUT, DWORD*)
{
    // The volume variable is left unwritten.
    return CMidiPorts::Instance() ? MMSYSERR_NOTSUPPORTED : MMSYSERR_ERROR;
}

MMRESULT midiOutSetVolume(HMIDIOUT, DWORD)
{
    return CMidiPorts::Instance() ? MMSYSERR_NOTSUPPORTED : MMSYSERR_ERROR;
}

MMRESULT midiPortClose(HMIDI hmidi)
{
    CMidiPorts* ports = CMidiPorts::Instance();
    if (!ports || !hmidi)
        return MMSYSERR_ERROR;
    {
        std::lock_guard<std::mutex> lock(ports->m_outputsMutex);
        const auto it = MidiportsFindOutput(*ports, hmidi);
        if (it != ports->m_openOutputs.end()) {
            // If closing fails, the connection stays in the list and its handle can be closed
            // again.
            try {
                (*it)->ClosePort();
            } catch (const CMidiClientError&) {
                return MMSYSERR_ERROR;
            }
            ports->m_openOutputs.erase(it);
            return MMSYSERR_NOERROR;
        }
    }
    // Not an output connection, so it must be the input client. Only its port is closed; the
    // object lives on and the next midiInOpen returns the same handle.
    if (hmidi != ports->m_pInputClient.get())
        return MMSYSERR_ERROR;
    try {
        if (hmidi->IsPortOpen())
            hmidi->ClosePort();
    } catch (const CMidiClientError&) {
        return MMSYSERR_ERROR;
    }
    return MMSYSERR_NOERROR;
}

// Input

UINT midiInGetNumDevs()
{
    return 0;
}

MMRESULT midiInOpen(HMIDIIN* phmi, UINT uDeviceID, MIDIINPROC dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen)
{
    if (!phmi || !dwCallback || fdwOpen != CALLBACK_FUNCTION)
        return MMSYSERR_INVALPARAM;
    CMidiPorts* ports = CMidiPorts::Instance();
    if (!ports || !ports->m_pInputClient)
        return MMSYSERR_ERROR;
    HMIDIIN handle = ports->m_pInputClient.get();
    try {
        handle->OpenPort(uDeviceID, midiportsPortName);
    } catch (const CMidiClientError&) {
        return MMSYSERR_ERROR;
    }
    *phmi = handle;
    // Stored before the callback, so that an input thread which sees the new callback also sees
    // its instance value.
    ports->m_dwInputInstance.store(dwInstance);
    ports->m_pfnInputCallback.store(dwCallback);
    // Runs on the caller's thread before midiInOpen returns, with the handle already written to
    // *phmi.
    dwCallback(handle, MIM_OPEN, dwInstance, 0, 0);
    return MMSYSERR_NOERROR;
}

namespace {

// Checks an input handle, then runs one call of its client, turning client errors into MMRESULTs.
template <class Call> MMRESULT MidiportsWithInputClient(HMIDIIN hmi, Call call)
{
    if (!hmi)
        return MMSYSERR_INVALPARAM;
    CMidiPorts* ports = CMidiPorts::Instance();
    if (!ports)
        return MMSYSERR_ERROR;
    if (hmi != ports->m_pInputClient.get())
        return MMSYSERR_INVALPARAM;
    try {
        call(*ports);
    } catch (const CMidiClientError&) {
        return MMSYSERR_ERROR;
    }
    return MMSYSERR_NOERROR;
}

} // namespace

MMRESULT midiInStart(HMIDIIN hmi)
{
    return MidiportsWithInputClient(hmi, [hmi](CMidiPorts& ports) {
        // Stamped before the function is installed, so the first message is already timed from
        // this start.
        ports.m_dwInputStartTime.store(timeGetTime());
        hmi->SetInputFunction(MidiInputCallback, hmi);
    });
}

MMRESULT midiInStop(HMIDIIN hmi)
{
    // The stored callback and instance stay, so midiInStart can resume without another midiInOpen.
    return MidiportsWithInputClient(hmi, [hmi](CMidiPorts&) { hmi->CancelInputFunction(); });
}

MMRESULT midiInReset(HMIDI)
{
    return CMidiPorts::Instance() ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

} // namespace qm
