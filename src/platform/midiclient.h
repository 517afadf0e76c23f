// The MIDI back end behind the MIDI ports: one input and one output client, each with a list of
// the system's ports of its kind and at most one open port. The real back end is RtMidi over
// ALSA; tests put a fake factory in its place.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm {

// A failure of the MIDI back end.
class CMidiClientError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Receives every MIDI message of an input client, on the client's input thread; the time stamp is
// the back end's (seconds since the previous message).
using MidiInputFunction = void (*)(double timeStamp, std::vector<unsigned char>* message, void* userData);

class IMidiClient
{
public:
    virtual ~IMidiClient() = default;
    // 0 when the back end is unavailable (no sequencer device).
    virtual unsigned GetPortCount() = 0;
    // The empty text for a port out of range.
    virtual std::string GetPortName(unsigned port) = 0;
    // Connects to a port under the given name of our own side. An open port stays as it is.
    // Throws CMidiClientError.
    virtual void OpenPort(unsigned port, const std::string& portName) = 0;
    // Nothing happens when no port is open. Throws CMidiClientError.
    virtual void ClosePort() = 0;
    virtual bool IsPortOpen() const = 0;
};

class IMidiOutputClient : public IMidiClient
{
public:
    // Sends one message to the open port. Throws CMidiClientError, also when no port is open.
    virtual void Send(const unsigned char* bytes, std::size_t count) = 0;
};

class IMidiInputClient : public IMidiClient
{
public:
    // Installs the function that receives the messages. Throws CMidiClientError.
    virtual void SetInputFunction(MidiInputFunction function, void* userData) = 0;
    virtual void CancelInputFunction() = 0;
};

class IMidiClientFactory
{
public:
    virtual ~IMidiClientFactory() = default;
    // Never null: a client whose back end is unavailable answers no ports.
    virtual std::unique_ptr<IMidiInputClient> CreateInputClient(
        const std::string& clientName, unsigned queueLimit)
        = 0;
    virtual std::unique_ptr<IMidiOutputClient> CreateOutputClient(const std::string& clientName) = 0;
};

// The factory the MIDI ports create their clients with: the one set, else the RtMidi one.
IMidiClientFactory& GetMidiClientFactory();
// Replaces the factory (null restores the RtMidi one) and returns the one set before, or null.
// The caller keeps ownership.
IMidiClientFactory* SetMidiClientFactory(IMidiClientFactory* pFactory);

} // namespace qm
