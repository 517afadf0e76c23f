// A fake MIDI back end for tests: the system's ports as lists of names, every output connection
// with its own open port, and a record of what was sent to which port. Installed with
// SetMidiClientFactory; the MIDI ports then create their clients from it.
#pragma once

#include "platform/midiclient.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qm::test {

using MidiBytes = std::vector<unsigned char>;

// One message sent to an output port.
struct FakeMidiSent
{
    int port;
    MidiBytes bytes;
    bool operator==(const FakeMidiSent& other) const { return port == other.port && bytes == other.bytes; }
};

// The state shared by all clients of one factory. Tests set the port names and failure flags and
// read the records; the clients hold a reference to it, so it must outlive them.
struct FakeMidiSystem
{
    std::vector<std::string> outputPorts { "Synth A", "Synth B" };
    std::vector<std::string> inputPorts { "Keyboard" };
    std::vector<std::string> clientNames;
    unsigned inputQueueLimit = 0;
    int liveClients = 0;
    // Looked at on each call, so a test can switch a failure on while a client is already open.
    // The failing call throws before it changes anything.
    bool failOpen = false, failClose = false, failSend = false, failSetInput = false;
    // The ports the output connections hold open, one entry per connection, in opening order.
    std::vector<int> openOutputPorts;
    // -1 stands for no open input port, as port 0 is a valid one.
    int openInputPort = -1;
    std::string openedPortName;
    MidiInputFunction inputFunction = nullptr;
    void* inputUserData = nullptr;

    // A message arriving at the input port.
    void Receive(MidiBytes message)
    {
        // The function gets a pointer to the local copy of the message, valid only during the
        // call, and a time stamp of 0.0. Without a registered function the message is dropped.
        if (inputFunction)
            inputFunction(0.0, &message, inputUserData);
    }
    // What was sent (the sending thread may be a timer's).
    std::vector<FakeMidiSent> Sent() const
    {
        // Returns a copy, so the caller can go through it without the lock while another thread
        // keeps sending.
        std::lock_guard<std::mutex> lock(sentMutex);
        return sent;
    }
    // The bytes sent, whatever the port.
    std::vector<MidiBytes> SentBytes() const
    {
        std::vector<MidiBytes> bytes;
        // Sent() takes the lock and gives a snapshot. Locking here as well would deadlock, since
        // std::mutex is not recursive.
        for (const FakeMidiSent& s : Sent())
            bytes.push_back(s.bytes);
        return bytes;
    }
    void ClearSent()
    {
        std::lock_guard<std::mutex> lock(sentMutex);
        sent.clear();
    }
    void AddSent(int port, const unsigned char* bytes, std::size_t count)
    {
        std::lock_guard<std::mutex> lock(sentMutex);
        sent.push_back({ port, MidiBytes(bytes, bytes + count) });
    }

private:
    // Mutable so that the const readers can lock it. It guards the sent list alone, not the public
    // members above.
    mutable std::mutex sentMutex;
    std::vector<FakeMidiSent> sent;
};

// The port handling common to both directions. The derived classes record an opened or closed port
// in the shared system through Remember and Forget. The port names are kept by reference, so a
// test that changes the list also changes what existing clients report.
template <typename Interface> class FakeMidiClient : public Interface
{
public:
    FakeMidiClient(FakeMidiSystem& system, const std::vector<std::string>& ports)
        : m_system(system)
        , m_ports(ports)
    {
        ++m_system.liveClients;
    }
    // The derived client forgets its open port first.
    ~FakeMidiClient() override { --m_system.liveClients; }
    unsigned GetPortCount() override { return unsigned(m_ports.size()); }
    std::string GetPortName(unsigned port) override
    {
        return port < m_ports.size() ? m_ports[port] : std::string();
    }
    void OpenPort(unsigned port, const std::string& portName) override
    {
        if (m_system.failOpen || port >= m_ports.size())
            throw CMidiClientError("cannot open");
        // A second open keeps the first port: with port 0 open, OpenPort(1, "x") leaves m_openPort
        // at 0 and records nothing new except the name "x".
        if (m_openPort < 0) {
            m_openPort = int(port);
            Remember();
        }
        m_system.openedPortName = portName;
    }
    void ClosePort() override
    {
        if (m_system.failClose)
            throw CMidiClientError("cannot close");
        // Forget runs while m_openPort still holds the number, because the output client looks up
        // its entry by it.
        if (m_openPort >= 0)
            Forget();
        m_openPort = -1;
    }
    bool IsPortOpen() const override { return m_openPort >= 0; }

protected:
    virtual void Remember() = 0;
    virtual void Forget() = 0;

    FakeMidiSystem& m_system;
    const std::vector<std::string>& m_ports;
    int m_openPort = -1;
};

class FakeMidiOutputClient : public FakeMidiClient<IMidiOutputClient>
{
public:
    explicit FakeMidiOutputClient(FakeMidiSystem& system)
        : FakeMidiClient(system, system.outputPorts)
    {
    }
    ~FakeMidiOutputClient() override
    {
        // Done here and not in the base destructor, where the derived part is already gone and
        // Forget would be a pure virtual call. Unlike ClosePort, this ignores failClose, so
        // nothing is thrown from a destructor.
        if (m_openPort >= 0)
            Forget();
        m_openPort = -1;
    }
    void Send(const unsigned char* bytes, std::size_t count) override
    {
        if (m_system.failSend || !IsPortOpen())
            throw CMidiClientError("cannot send");
        m_system.AddSent(m_openPort, bytes, count);
    }

protected:
    void Remember() override { m_system.openOutputPorts.push_back(m_openPort); }
    void Forget() override
    {
        std::vector<int>& open = m_system.openOutputPorts;
        // Removes a single entry, since several connections may hold the same port: with 0, 1, 0
        // open, closing one on port 0 leaves 1, 0.
        const auto it = std::find(open.begin(), open.end(), m_openPort);
        if (it != open.end())
            open.erase(it);
    }
};

class FakeMidiInputClient : public FakeMidiClient<IMidiInputClient>
{
public:
    explicit FakeMidiInputClient(FakeMidiSystem& system)
        : FakeMidiClient(system, system.inputPorts)
    {
    }
    ~FakeMidiInputClient() override
    {
        if (m_openPort >= 0)
            Forget();
        m_openPort = -1;
    }
    void SetInputFunction(MidiInputFunction function, void* userData) override
    {
        if (m_system.failSetInput)
            throw CMidiClientError("refused");
        // The system has one slot for the input function, so the client that sets it last receives
        // the messages.
        m_system.inputFunction = function;
        m_system.inputUserData = userData;
    }
    void CancelInputFunction() override
    {
        m_system.inputFunction = nullptr;
        m_system.inputUserData = nullptr;
    }

protected:
    void Remember() override { m_system.openInputPort = m_openPort; }
    void Forget() override { m_system.openInputPort = -1; }
};

class FakeMidiClientFactory : public IMidiClientFactory
{
public:
    std::unique_ptr<IMidiInputClient> CreateInputClient(
        const std::string& clientName, unsigned queueLimit) override
    {
        system.clientNames.push_back(clientName);
        system.inputQueueLimit = queueLimit;
        // The client refers to the factory's own system, so it must be destroyed before the
        // factory.
        return std::make_unique<FakeMidiInputClient>(system);
    }
    std::unique_ptr<IMidiOutputClient> CreateOutputClient(const std::string& clientName) override
    {
        system.clientNames.push_back(clientName);
        return std::make_unique<FakeMidiOutputClient>(system);
    }
    FakeMidiSystem system;
};

// Installs a fake factory for its lifetime.
class ScopedFakeMidiFactory
{
public:
    ScopedFakeMidiFactory()
        : m_previous(SetMidiClientFactory(&m_factory))
    {
    }
    // The body runs before the members are destroyed, so the previous factory is installed again
    // while m_factory still exists.
    ~ScopedFakeMidiFactory() { SetMidiClientFactory(m_previous); }
    FakeMidiSystem& System() { return m_factory.system; }
    ScopedFakeMidiFactory(const ScopedFakeMidiFactory&) = delete;
    ScopedFakeMidiFactory& operator=(const ScopedFakeMidiFactory&) = delete;

private:
    FakeMidiClientFactory m_factory;
    IMidiClientFactory* m_previous;
};

} // namespace qm::test
