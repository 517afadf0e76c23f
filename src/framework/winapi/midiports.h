// The Win32 multimedia MIDI calls answered by the MIDI clients, with Win32 result codes and input
// messages. One output client lists the system's ports; every opened output port gets a connection
// (an output client) of its own, whose address is its handle, so several ports sound at once and
// closing one leaves the others open. The one input client's address is the input handle.
#pragma once

#include "framework/winapi/mmresult.h"
#include "platform/midiclient.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace qm {

using HMIDIOUT = IMidiOutputClient*;
using HMIDIIN = IMidiInputClient*;
using HMIDI = IMidiClient*;

// An input callback: (handle, message, instance, parameter 1, parameter 2).
using MIDIINPROC
    = void (*)(HMIDIIN hMidiIn, UINT wMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1, DWORD_PTR dwParam2);

enum : UINT {
    MIM_OPEN = 961,
    MIM_DATA = 963,
};
enum : DWORD { CALLBACK_FUNCTION = 0x30000 };
enum : WORD { MOD_MIDIPORT = 1 };

// The output capabilities record: 44 bytes.
struct tagMIDIOUTCAPSA
{
    char szPname[32];
    WORD wTechnology;
    WORD wVoices;
    WORD wNotes;
    WORD wChannelMask;
    DWORD dwSupport;
};
using MIDIOUTCAPSA = tagMIDIOUTCAPSA;
static_assert(sizeof(MIDIOUTCAPSA) == 44, "the capabilities record is 44 bytes");

// The port state: created by the MIDI driver at its start, deleted at its end.
class CMidiPorts
{
public:
    // Becomes the process-wide port state.
    CMidiPorts();
    // Stops being the process-wide port state; deletes the input client, then the output client.
    ~CMidiPorts();
    // The process-wide port state, or null.
    static CMidiPorts* Instance();

    // Creates the input client "QMMIDIIn" (input queue of 100 messages) and the output client
    // "QMMIDIOut", each replacing an existing one. TRUE.
    BOOL CreateClients();

    CMidiPorts(const CMidiPorts&) = delete;
    CMidiPorts& operator=(const CMidiPorts&) = delete;

    // Lists the output ports; it sends nothing itself.
    std::unique_ptr<IMidiOutputClient> m_pOutputClient;
    // The open output connections. Guarded by m_outputsMutex, which a send holds too, so that no
    // connection is deleted while a timer thread sends through it.
    std::vector<std::unique_ptr<IMidiOutputClient>> m_openOutputs;
    std::mutex m_outputsMutex;
    std::unique_ptr<IMidiInputClient> m_pInputClient;
    // Read on the client's input thread.
    std::atomic<MIDIINPROC> m_pfnInputCallback { nullptr };
    std::atomic<DWORD_PTR> m_dwInputInstance { 0 };
    std::atomic<DWORD> m_dwInputStartTime { 0 }; // timeGetTime of the last midiInStart
    // Set by the play command around its start of playback.
    BYTE m_bPlayCommand = 0;
};

// Bytes of a short message by its status byte; 0 for system-exclusive and undefined status bytes
// and for data bytes.
int MidiMessageLength(BYTE status);

// The input function installed on the input client: hands every 1- to 3-byte message to the input
// callback as MIM_DATA with the bytes packed first byte lowest and the milliseconds since
// midiInStart. Other messages are dropped. The user data is the input client's handle.
void MidiInputCallback(double timeStamp, std::vector<unsigned char>* message, void* userData);

UINT midiOutGetNumDevs();
// Fills the first cbmoc bytes of the record: the port name (at most 31 bytes, not cut inside a
// UTF-8 character), technology MOD_MIDIPORT and 0 for the rest.
MMRESULT midiOutGetDevCaps(UINT_PTR uDeviceID, MIDIOUTCAPSA* pmoc, UINT cbmoc);
// Opens port uDeviceID through a new connection, whose address becomes the handle; the callback
// and instance are not used.
MMRESULT midiOutOpen(
    HMIDIOUT* phmo, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen);
// Sends the bytes of a short message, the status byte being the lowest.
MMRESULT midiOutShortMsg(HMIDIOUT hmo, DWORD dwMsg);
MMRESULT midiOutGetVolume(HMIDIOUT hmo, DWORD* pdwVolume);
MMRESULT midiOutSetVolume(HMIDIOUT hmo, DWORD dwVolume);
// Closes an output connection (and forgets its handle) or the input client's open port.
MMRESULT midiPortClose(HMIDI hmidi);

// MIDI input devices are not offered: always 0.
UINT midiInGetNumDevs();
// Opens port uDeviceID of the input client and calls the callback at once with MIM_OPEN.
// Only CALLBACK_FUNCTION with a callback is accepted.
MMRESULT midiInOpen(
    HMIDIIN* phmi, UINT uDeviceID, MIDIINPROC dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT midiInStart(HMIDIIN hmi);
MMRESULT midiInStop(HMIDIIN hmi);
// No effect; it also stands for the output reset, so it takes a handle of either kind.
MMRESULT midiInReset(HMIDI hmidi);

} // namespace qm
