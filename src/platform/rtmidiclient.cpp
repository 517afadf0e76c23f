/*
 * Implements the MIDI clients on RtMidi's ALSA back end. A shared template owns the RtMidi object
 * and a mutex and carries the port calls; the output client adds sending, the input client the
 * receive function. The public client calls take the mutex first, and RtMidi work that can fail
 * then runs through a wrapper that turns a reported or thrown error into CMidiClientError. The two
 * port queries swallow that error and answer zero or an empty name, while the other wrapped calls
 * pass it on to the caller.
 */
#include "platform/rtmidiclient.h"

#include <rtmidi/RtMidi.h>

#include <mutex>
#include <type_traits>

namespace qm {

namespace {

// RtMidi reports its errors through this callback instead of printing and throwing them. They
// arrive on the thread of the failing call, so each thread keeps its own last error.
struct RtMidiClientLastError
{
    bool failed = false;
    std::string text;
};
thread_local RtMidiClientLastError rtmidiclientLastError;

void rtmidiclientOnError(RtMidiError::Type type, const std::string& errorText, void*)
{
    // Warnings leave the call a success. Opening a port while one is already open is such a case:
    // RtMidi only warns and keeps the connection, so OpenPort returns normally.
    if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING)
        return;
    rtmidiclientLastError.failed = true;
    rtmidiclientLastError.text = errorText;
}

// Runs an RtMidi call and turns the errors it reports or throws into CMidiClientError.
template <typename Call> auto rtmidiclientCall(Call&& call) -> decltype(call())
{
    // Cleared before each call, or a failure left from an earlier call on this thread would be
    // blamed on this one.
    rtmidiclientLastError = RtMidiClientLastError();
    try {
        if constexpr (std::is_void_v<decltype(call())>) {
            call();
            // The callback only records the error and RtMidi then returns normally, so the flag
            // has to be checked here. CMidiClientError is no RtMidiError, so the catch below does
            // not intercept it.
            if (rtmidiclientLastError.failed)
                throw CMidiClientError(rtmidiclientLastError.text);
        } else {
            // The result is held back until the flag is checked, because a call that reported an
            // error still returns some value.
            auto result = call();
            if (rtmidiclientLastError.failed)
                throw CMidiClientError(rtmidiclientLastError.text);
            return result;
        }
    } catch (const RtMidiError& error) {
        throw CMidiClientError(error.getMessage());
    }
}

// The calls both kinds share. The RtMidi object is null when the sequencer could not be opened:
// the client then has no ports and opens none.
template <typename Interface, typename Midi> class RtMidiClientImpl : public Interface
{
public:
    unsigned GetPortCount() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_midi)
            return 0;
        try {
            return rtmidiclientCall([this] { return m_midi->getPortCount(); });
        } catch (const CMidiClientError&) {
            return 0;
        }
    }

    std::string GetPortName(unsigned port) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_midi)
            return std::string();
        try {
            return rtmidiclientCall([this, port] { return m_midi->getPortName(port); });
        } catch (const CMidiClientError&) {
            return std::string();
        }
    }

    void OpenPort(unsigned port, const std::string& portName) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_midi)
            throw CMidiClientError("no MIDI sequencer");
        rtmidiclientCall([&] { m_midi->openPort(port, portName); });
    }

    void ClosePort() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_midi)
            rtmidiclientCall([this] { m_midi->closePort(); });
    }

    bool IsPortOpen() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_midi && m_midi->isPortOpen();
    }

protected:
    // Runs from the constructors of the derived classes. The error callback can only be installed
    // once the object exists, so a failure while creating it arrives as an RtMidiError exception
    // and is caught here directly. The client then stays usable with a null m_midi, which the
    // other methods test for.
    template <typename Create> void CreateMidi(Create&& create)
    {
        try {
            m_midi = create();
            m_midi->setErrorCallback(rtmidiclientOnError, nullptr);
        } catch (const RtMidiError&) {
            m_midi.reset();
        }
    }

    // Serialises the use of m_midi between threads; mutable so that the const IsPortOpen can lock
    // it. It is not recursive, so a method holding it must not call another locking method of the
    // same client.
    mutable std::mutex m_mutex;
    std::unique_ptr<Midi> m_midi;
};

class RtMidiOutputClient final : public RtMidiClientImpl<IMidiOutputClient, RtMidiOut>
{
public:
    explicit RtMidiOutputClient(const std::string& clientName)
    {
        CreateMidi([&] { return std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, clientName); });
    }

    void Send(const unsigned char* bytes, std::size_t count) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Asks the RtMidi object itself, since IsPortOpen would lock the mutex already held here.
        if (!m_midi || !m_midi->isPortOpen())
            throw CMidiClientError("no MIDI output port open");
        rtmidiclientCall([&] { m_midi->sendMessage(bytes, count); });
    }
};

class RtMidiInputClient final : public RtMidiClientImpl<IMidiInputClient, RtMidiIn>
{
public:
    RtMidiInputClient(const std::string& clientName, unsigned queueLimit)
    {
        CreateMidi([&] { return std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, clientName, queueLimit); });
        // Clock and active-sensing bytes are wanted (the driver follows an external clock);
        // system-exclusive data would be dropped anyway.
        if (m_midi)
            m_midi->ignoreTypes(true, false, false);
    }

    void SetInputFunction(MidiInputFunction function, void* userData) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_midi)
            throw CMidiClientError("no MIDI sequencer");
        // RtMidi merely warns when a function is already installed and keeps the old one, so
        // replacing it takes a CancelInputFunction first.
        rtmidiclientCall([&] { m_midi->setCallback(function, userData); });
    }

    void CancelInputFunction() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_midi)
            rtmidiclientCall([this] { m_midi->cancelCallback(); });
    }
};

class RtMidiClientFactory final : public IMidiClientFactory
{
public:
    std::unique_ptr<IMidiInputClient> CreateInputClient(
        const std::string& clientName, unsigned queueLimit) override
    {
        return std::make_unique<RtMidiInputClient>(clientName, queueLimit);
    }

    std::unique_ptr<IMidiOutputClient> CreateOutputClient(const std::string& clientName) override
    {
        return std::make_unique<RtMidiOutputClient>(clientName);
    }
};

} // namespace

IMidiClientFactory& GetRtMidiClientFactory()
{
    static RtMidiClientFactory factory;
    // Built on the first call, which the language makes thread-safe, and kept until the program
    // ends, so callers may hold the reference but do not own it.
    return factory;
}

} // namespace qm
