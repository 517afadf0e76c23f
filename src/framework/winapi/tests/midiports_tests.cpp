/*
 * Drives the midiOut, midiIn and midiPort calls against fake MIDI clients, so no device is needed.
 * The fixture installs a fake factory, lets CMidiPorts create its two clients from it, and then
 * compares what the calls return with what the fake system recorded: open ports, sent bytes and
 * the installed input function. Input runs the other way: the fake system receives bytes and the
 * callback adds them to the fixture's list. The calls find CMidiPorts through its process-wide
 * instance, so the fixture must set it up before a call and remove it afterwards. The last test
 * runs without it.
 */
#include "framework/winapi/midiports.h"
#include "framework/winapi/timefunctions.h"

#include "framework/winapi/wintime.h"

#include "fakemidiclient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qm {
namespace {

using Bytes = test::MidiBytes;
using test::FakeMidiClientFactory;
using test::FakeMidiInputClient;
using test::FakeMidiOutputClient;
using test::FakeMidiSystem;

// One call of the input callback; the instance value points to the list of calls.
struct MidiInCall
{
    HMIDIIN handle;
    UINT message;
    DWORD_PTR param1;
    DWORD_PTR param2;
};

// Matches the callback signature of midiInOpen. The list arrives as an integer in dwInstance, so
// it has to stay alive for as long as the port can call back.
void RecordMidiIn(HMIDIIN hMidiIn, UINT wMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1, DWORD_PTR dwParam2)
{
    reinterpret_cast<std::vector<MidiInCall>*>(dwInstance)->push_back({ hMidiIn, wMsg, dwParam1, dwParam2 });
}

class MidiPortsTest : public ::testing::Test
{
protected:
    // The factory must be in place before CreateClients, which takes its clients from it. If the
    // assertion fails, googletest skips the test body but still runs TearDown.
    void SetUp() override
    {
        m_previous = SetMidiClientFactory(&m_factory);
        m_ports = std::make_unique<CMidiPorts>();
        ASSERT_TRUE(m_ports->CreateClients());
    }
    void TearDown() override
    {
        // The ports go first: their clients report to m_factory's system, and m_calls, which the
        // input callback writes to, is declared after m_ports and would otherwise be destroyed
        // before it.
        m_ports.reset();
        SetMidiClientFactory(m_previous);
    }
    FakeMidiSystem& System() { return m_factory.system; }
    DWORD_PTR Instance() { return reinterpret_cast<DWORD_PTR>(&m_calls); }
    HMIDIOUT OpenOutput(UINT device = 0)
    {
        HMIDIOUT handle = nullptr;
        // A failed open is recorded but does not stop the test, so the caller can receive a null
        // handle.
        EXPECT_EQ(midiOutOpen(&handle, device, 0, 0, 0), MMSYSERR_NOERROR);
        return handle;
    }
    HMIDIIN OpenInput()
    {
        // A successful open already records one MIM_OPEN call, so tests that count later messages
        // clear m_calls first.
        HMIDIIN handle = nullptr;
        EXPECT_EQ(midiInOpen(&handle, 0, RecordMidiIn, Instance(), CALLBACK_FUNCTION), MMSYSERR_NOERROR);
        return handle;
    }

    // Holds the fake system that the clients work on, so it has to outlive m_ports.
    FakeMidiClientFactory m_factory;
    IMidiClientFactory* m_previous = nullptr;
    std::unique_ptr<CMidiPorts> m_ports;
    std::vector<MidiInCall> m_calls;
};

TEST(MidiMessageLengthTest, LengthFollowsTheStatusByte)
{
    // All 256 values are tried. Zero means that no short message starts with the byte: data bytes
    // below 0x80, 0xF0, 0xF4 and 0xF5. From 0xF6 upwards the status byte stands alone.
    for (int status = 0; status < 256; ++status) {
        int expected = 0;
        if (status >= 0x80 && status <= 0xBF)
            expected = 3;
        else if (status >= 0xC0 && status <= 0xDF)
            expected = 2;
        else if (status >= 0xE0 && status <= 0xEF)
            expected = 3;
        else if (status == 0xF1 || status == 0xF3)
            expected = 2;
        else if (status == 0xF2)
            expected = 3;
        else if (status >= 0xF6)
            expected = 1;
        EXPECT_EQ(MidiMessageLength(BYTE(status)), expected) << "status " << status;
    }
}

// Creating the ports registers them as the process-wide instance and destroying them clears it
// again. The count of live clients shows that neither a second CreateClients nor the destruction
// leaves a client behind.
TEST_F(MidiPortsTest, StateOwnsNamedClientsAndIsProcessWide)
{
    EXPECT_EQ(CMidiPorts::Instance(), m_ports.get());
    EXPECT_EQ(System().clientNames, (std::vector<std::string> { "QMMIDIIn", "QMMIDIOut" }));
    EXPECT_EQ(System().inputQueueLimit, 100u);
    EXPECT_EQ(System().liveClients, 2);
    m_ports->CreateClients(); // replaces both
    EXPECT_EQ(System().liveClients, 2);
    m_ports.reset();
    EXPECT_EQ(CMidiPorts::Instance(), nullptr);
    EXPECT_EQ(System().liveClients, 0);
}

TEST_F(MidiPortsTest, ShortMessagesSendTheBytesTheirStatusCallsFor)
{
    HMIDIOUT out = OpenOutput();
    ASSERT_NE(out, nullptr);
    const struct
    {
        // The status is the lowest byte and the data bytes follow upwards: 0x00403C90 is sent as
        // 90 3C 40. The status alone sets the length, so 0x000000C5 still sends its zero data
        // byte.
        DWORD message;
        MMRESULT result;
        Bytes bytes;
    } cases[] = {
        { 0x00403C90, MMSYSERR_NOERROR, { 0x90, 0x3C, 0x40 } }, // note on
        { 0x000000C5, MMSYSERR_NOERROR, { 0xC5, 0x00 } }, // program change
        { 0x00001AC5, MMSYSERR_NOERROR, { 0xC5, 0x1A } },
        { 0x7F7F7FD3, MMSYSERR_NOERROR, { 0xD3, 0x7F } }, // the high bytes beyond the length are not sent
        { 0x00407FE1, MMSYSERR_NOERROR, { 0xE1, 0x7F, 0x40 } },
        { 0x00000AF2, MMSYSERR_NOERROR, { 0xF2, 0x0A, 0x00 } },
        { 0x000005F3, MMSYSERR_NOERROR, { 0xF3, 0x05 } }, { 0x000000F8, MMSYSERR_NOERROR, { 0xF8 } },
        { 0xFFFFFFFF, MMSYSERR_NOERROR, { 0xFF } },
        { 0x000000F0, MIDIERR_BADOPENMODE, {} }, // system exclusive has no short form
        { 0x000000F5, MIDIERR_BADOPENMODE, {} }, { 0x0000407F, MIDIERR_BADOPENMODE, {} }, // no status byte
    };
    for (const auto& c : cases) {
        System().ClearSent();
        EXPECT_EQ(midiOutShortMsg(out, c.message), c.result) << std::hex << c.message;
        // No bytes in the table means that nothing at all may be sent, which differs from sending
        // one empty message.
        const std::vector<Bytes> expected
            = c.bytes.empty() ? std::vector<Bytes>() : std::vector<Bytes> { c.bytes };
        EXPECT_EQ(System().SentBytes(), expected) << std::hex << c.message;
    }
}

TEST_F(MidiPortsTest, ShortMessageFailures)
{
    EXPECT_EQ(midiOutShortMsg(m_ports->m_pOutputClient.get(), 0x403C90), MMSYSERR_ERROR); // lists only
    HMIDIOUT out = OpenOutput();
    EXPECT_EQ(midiOutShortMsg(nullptr, 0x403C90), MMSYSERR_ERROR);
    // A client of another system is a valid object but not a connection that CMidiPorts opened, so
    // it is refused and nothing reaches its system.
    FakeMidiSystem elsewhere;
    FakeMidiOutputClient foreign(elsewhere);
    EXPECT_EQ(midiOutShortMsg(&foreign, 0x403C90), MMSYSERR_ERROR);
    // From here the handle is good and the client itself fails; the failure must come back as a
    // result code.
    System().failSend = true;
    EXPECT_EQ(midiOutShortMsg(out, 0x403C90), MMSYSERR_ERROR);
    EXPECT_TRUE(System().Sent().empty());
    EXPECT_TRUE(elsewhere.Sent().empty());
}

TEST_F(MidiPortsTest, OutputOpenChecksItsArgumentsAndAnswersTheClient)
{
    // Stays null through all the refused opens below, which shows that a failure does not hand out
    // a handle.
    HMIDIOUT handle = nullptr;
    EXPECT_EQ(midiOutOpen(&handle, 0, 0, 0, CALLBACK_FUNCTION), MMSYSERR_INVALPARAM);
    EXPECT_EQ(midiOutOpen(nullptr, 0, 0, 0, 0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(midiOutOpen(&handle, 2, 0, 0, 0), MMSYSERR_ERROR); // no such port
    EXPECT_EQ(midiOutOpen(&handle, UINT(-1), 0, 0, 0), MMSYSERR_ERROR);
    System().failOpen = true;
    EXPECT_EQ(midiOutOpen(&handle, 0, 0, 0, 0), MMSYSERR_ERROR);
    EXPECT_EQ(handle, nullptr);
    System().failOpen = false;

    EXPECT_EQ(midiOutGetNumDevs(), 2u);
    EXPECT_EQ(midiOutOpen(&handle, 1, 0, 0, 0), MMSYSERR_NOERROR);
    EXPECT_NE(handle, nullptr);
    // Each output gets a connection of its own; the client held by CMidiPorts serves only to list
    // the ports.
    EXPECT_NE(handle, m_ports->m_pOutputClient.get());
    EXPECT_EQ(System().openOutputPorts, std::vector<int> { 1 });
    EXPECT_EQ(System().openedPortName, "QMMIDIPort");

    // Without the listing client an open reports lack of memory and the device count falls to
    // zero, although CMidiPorts still exists.
    m_ports->m_pOutputClient.reset();
    EXPECT_EQ(midiOutOpen(&handle, 0, 0, 0, 0), MMSYSERR_NOMEM);
    EXPECT_EQ(midiOutGetNumDevs(), 0u);
}

// One close call serves both directions, so it has to find out from the handle which kind of port
// it was given.
TEST_F(MidiPortsTest, PortCloseClosesEitherKindOfOpenPort)
{
    HMIDIOUT out = OpenOutput();
    HMIDIIN in = OpenInput();
    EXPECT_EQ(midiPortClose(out), MMSYSERR_NOERROR);
    EXPECT_TRUE(System().openOutputPorts.empty());
    EXPECT_EQ(midiPortClose(out), MMSYSERR_ERROR); // the handle is gone with its connection
    EXPECT_EQ(midiOutShortMsg(out, 0x403C90), MMSYSERR_ERROR);
    EXPECT_EQ(midiPortClose(in), MMSYSERR_NOERROR);
    EXPECT_EQ(System().openInputPort, -1);

    EXPECT_EQ(midiPortClose(nullptr), MMSYSERR_ERROR);
    FakeMidiSystem elsewhere;
    FakeMidiOutputClient foreign(elsewhere);
    EXPECT_EQ(midiPortClose(&foreign), MMSYSERR_ERROR);
    out = OpenOutput();
    // A close that fails must not forget the handle, or the port would stay open with nothing left
    // to reach it by.
    System().failClose = true;
    EXPECT_EQ(midiPortClose(out), MMSYSERR_ERROR);
    EXPECT_EQ(midiOutShortMsg(out, 0x403C90), MMSYSERR_NOERROR); // a failed close keeps the connection
}

TEST_F(MidiPortsTest, SeveralOutputPortsSoundAtOnceAndCloseApart)
{
    HMIDIOUT first = OpenOutput(0);
    HMIDIOUT second = OpenOutput(1);
    // Distinct handles are what lets a message be routed to one port, and one port be closed
    // without the other.
    ASSERT_NE(first, second);
    EXPECT_EQ(System().openOutputPorts, (std::vector<int> { 0, 1 }));
    EXPECT_EQ(midiOutShortMsg(first, 0x403C90), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutShortMsg(second, 0x403E90), MMSYSERR_NOERROR);
    EXPECT_EQ(midiPortClose(first), MMSYSERR_NOERROR);
    EXPECT_EQ(System().openOutputPorts, std::vector<int> { 1 });
    EXPECT_EQ(midiOutShortMsg(second, 0x004080), MMSYSERR_NOERROR);
    // The fake records the port with the bytes, so this checks both the routing and the order. The
    // last message, 0x004080, goes to port 1 as 80 40 00.
    EXPECT_EQ(System().Sent(),
        (std::vector<test::FakeMidiSent> {
            { 0, { 0x90, 0x3C, 0x40 } }, { 1, { 0x90, 0x3E, 0x40 } }, { 1, { 0x80, 0x40, 0x00 } } }));
    m_ports.reset(); // closes the remaining connection
    EXPECT_TRUE(System().openOutputPorts.empty());
    EXPECT_EQ(System().liveClients, 0);
}

TEST_F(MidiPortsTest, DeviceCapabilitiesCarryTheCutPortName)
{
    // The names are replaced after the clients were created, so the capabilities must be read at
    // the time of the call. The name field has 32 bytes with its terminator: 44 characters are cut
    // to 31, and the third name, 30 letters and a two-byte character, ends after the letters
    // because a cut at 31 would split that character.
    System().outputPorts = { std::string(40, 'x') + "tail", "Port", std::string(30, 'a') + "\xC3\xA9" };
    const struct
    {
        UINT device;
        const char* name;
    } cases[] = {
        { 0, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx" }, // 31 characters
        { 1, "Port" }, { 2, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa" }, // the two-byte character would not fit whole
    };
    for (const auto& c : cases) {
        MIDIOUTCAPSA caps;
        // The filling exposes fields the call leaves unset: each zero checked below must have been
        // written.
        std::memset(&caps, 0xAB, sizeof caps);
        ASSERT_EQ(midiOutGetDevCaps(c.device, &caps, sizeof caps), MMSYSERR_NOERROR);
        EXPECT_STREQ(caps.szPname, c.name);
        EXPECT_EQ(caps.szPname[31], '\0');
        EXPECT_EQ(caps.wTechnology, MOD_MIDIPORT);
        EXPECT_EQ(caps.wVoices, 0);
        EXPECT_EQ(caps.wNotes, 0);
        EXPECT_EQ(caps.wChannelMask, 0);
        EXPECT_EQ(caps.dwSupport, 0u);
    }
}

TEST_F(MidiPortsTest, DeviceCapabilitiesFillOnlyTheSizeAsked)
{
    System().outputPorts = { "Zero", "Port" };
    // Four spare bytes reveal a write past the structure and keep the refused size of 45 inside
    // the buffer.
    unsigned char buffer[sizeof(MIDIOUTCAPSA) + 4];
    auto* caps = reinterpret_cast<MIDIOUTCAPSA*>(buffer);
    const struct
    {
        UINT device;
        UINT size;
        MMRESULT result;
        // Number of leading bytes the call may change; zero for a refused call or a size of zero.
        std::size_t written;
    } cases[] = {
        { 1, 0, MMSYSERR_NOERROR, 0 }, { 1, 3, MMSYSERR_NOERROR, 3 }, { 1, 44, MMSYSERR_NOERROR, 44 },
        { 1, 45, MMSYSERR_INVALPARAM, 0 }, { 2, 44, MMSYSERR_INVALPARAM, 0 }, // no third port
    };
    for (const auto& c : cases) {
        std::memset(buffer, 0xAB, sizeof buffer);
        EXPECT_EQ(midiOutGetDevCaps(c.device, caps, c.size), c.result) << c.size;
        // Everything from the first byte not asked for must still hold the filling, up to the
        // spare bytes.
        for (std::size_t i = c.written; i < sizeof buffer; ++i) {
            ASSERT_EQ(buffer[i], 0xAB) << "byte " << i << " of size " << c.size;
        }
        // Three bytes are enough to hold Por, because szPname comes first in this structure.
        if (c.written >= 3) {
            EXPECT_EQ(std::string(caps->szPname, 3), "Por");
        }
    }
    EXPECT_EQ(midiOutGetDevCaps(0, nullptr, 44), MMSYSERR_INVALPARAM);
}

TEST_F(MidiPortsTest, InputOpenNeedsAFunctionCallbackAndAnnouncesItself)
{
    // The four opens that follow each break one condition: the callback flag, the function, the
    // handle pointer and the device number. None may call the callback or set the handle.
    HMIDIIN handle = nullptr;
    EXPECT_EQ(midiInOpen(&handle, 0, RecordMidiIn, Instance(), 0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(midiInOpen(&handle, 0, nullptr, Instance(), CALLBACK_FUNCTION), MMSYSERR_INVALPARAM);
    EXPECT_EQ(midiInOpen(nullptr, 0, RecordMidiIn, Instance(), CALLBACK_FUNCTION), MMSYSERR_INVALPARAM);
    EXPECT_EQ(midiInOpen(&handle, 1, RecordMidiIn, Instance(), CALLBACK_FUNCTION), MMSYSERR_ERROR);
    EXPECT_TRUE(m_calls.empty());
    EXPECT_EQ(handle, nullptr);

    EXPECT_EQ(midiInOpen(&handle, 0, RecordMidiIn, Instance(), CALLBACK_FUNCTION), MMSYSERR_NOERROR);
    // Unlike an output, an input gets no connection of its own: the handle is the one input client
    // that CMidiPorts holds.
    EXPECT_EQ(handle, m_ports->m_pInputClient.get());
    EXPECT_EQ(System().openInputPort, 0);
    EXPECT_EQ(System().openedPortName, "QMMIDIPort");
    // The callback has already run when midiInOpen returns, so the announcement can be checked
    // without waiting.
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_EQ(m_calls[0].handle, handle);
    EXPECT_EQ(m_calls[0].message, MIM_OPEN);
    EXPECT_EQ(m_calls[0].param1, 0u);
    EXPECT_EQ(m_calls[0].param2, 0u);
    EXPECT_EQ(System().inputFunction, nullptr); // nothing is delivered before midiInStart
    EXPECT_EQ(midiInGetNumDevs(), 0u); // input devices are not offered
}

TEST_F(MidiPortsTest, ReceivedShortMessagesArriveAsDataPackedLowByteFirst)
{
    HMIDIIN in = OpenInput();
    // Read before the start, so the time up to now is at least as long as the one the message
    // carries. This gives an upper bound that a slow machine cannot break.
    const DWORD beforeStart = timeGetTime();
    ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
    ASSERT_NE(System().inputFunction, nullptr);
    const struct
    {
        Bytes received;
        bool delivered;
        // The first received byte becomes the lowest: 90 3C 40 gives 0x90 + 0x3C00 + 0x400000 =
        // 0x00403C90. Missing bytes stay zero.
        DWORD packed;
    } cases[] = {
        { { 0x90, 0x3C, 0x40 }, true, 0x00403C90 },
        { { 0xC2, 0x05 }, true, 0x000005C2 },
        { { 0xFE }, true, 0x000000FE }, // active sensing
        { { 0xF8 }, true, 0x000000F8 }, // timing clock
        { { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 }, false, 0 }, // system exclusive
        { { 0x40 }, false, 0 }, // a stray data byte
        { {}, false, 0 },
    };
    for (const auto& c : cases) {
        // Also removes the MIM_OPEN call left by OpenInput before the first case.
        m_calls.clear();
        System().Receive(c.received);
        if (!c.delivered) {
            EXPECT_TRUE(m_calls.empty()) << "message of " << c.received.size() << " bytes";
            continue;
        }
        ASSERT_EQ(m_calls.size(), 1u);
        EXPECT_EQ(m_calls[0].handle, in);
        EXPECT_EQ(m_calls[0].message, MIM_DATA);
        EXPECT_EQ(m_calls[0].param1, c.packed);
        EXPECT_LE(m_calls[0].param2, timeGetTime() - beforeStart); // counted from the start
    }

    ASSERT_EQ(midiInStop(in), MMSYSERR_NOERROR);
    m_calls.clear();
    // The same note that was delivered above must now be dropped, since the input is stopped.
    System().Receive({ 0x90, 0x3C, 0x40 });
    EXPECT_TRUE(m_calls.empty());
}

TEST_F(MidiPortsTest, DataTimeCountsFromTheLastStart)
{
    // Each time is bounded by the same clock read around the start and the message: a busy
    // machine only lengthens these intervals.
    HMIDIIN in = OpenInput();
    const DWORD beforeFirstStart = timeGetTime();
    ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    m_calls.clear();
    System().Receive({ 0xFE });
    ASSERT_EQ(m_calls.size(), 1u);
    // One millisecond below the sleep, as slack for a clock that counts whole milliseconds.
    EXPECT_GE(m_calls[0].param2, 59u);
    EXPECT_LE(m_calls[0].param2, timeGetTime() - beforeFirstStart);

    ASSERT_EQ(midiInStop(in), MMSYSERR_NOERROR);
    // A time still counted from the first start would include the 60 ms sleep and so exceed the
    // short span measured from here.
    const DWORD beforeRestart = timeGetTime();
    ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
    m_calls.clear();
    System().Receive({ 0xFE });
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_LE(m_calls[0].param2, timeGetTime() - beforeRestart); // not from the first start
}

TEST_F(MidiPortsTest, InputStartAndStopRefuseBadHandles)
{
    HMIDIIN in = OpenInput();
    EXPECT_EQ(midiInStart(nullptr), MMSYSERR_INVALPARAM);
    EXPECT_EQ(midiInStop(nullptr), MMSYSERR_INVALPARAM);
    FakeMidiSystem elsewhere;
    FakeMidiInputClient foreign(elsewhere);
    // A client that CMidiPorts does not hold counts as a bad argument, like null, and must not
    // have an input function installed.
    EXPECT_EQ(midiInStart(&foreign), MMSYSERR_INVALPARAM);
    EXPECT_EQ(midiInStop(&foreign), MMSYSERR_INVALPARAM);
    EXPECT_EQ(elsewhere.inputFunction, nullptr);
    // Here the handle is right and the client refuses the input function, so the result is the
    // general error and not the one for a bad argument.
    System().failSetInput = true;
    EXPECT_EQ(midiInStart(in), MMSYSERR_ERROR);
    EXPECT_EQ(midiInReset(in), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInReset(m_ports->m_pOutputClient.get()), MMSYSERR_NOERROR); // also the output reset
}

TEST_F(MidiPortsTest, NoPortsMeansNoDevicesAndOpenErrors)
{
    // Emptied after the clients were created: counts and opens have to look at the ports at each
    // call and not at a list kept from the start.
    System().outputPorts.clear();
    System().inputPorts.clear();
    EXPECT_EQ(midiOutGetNumDevs(), 0u);
    HMIDIOUT out = nullptr;
    EXPECT_EQ(midiOutOpen(&out, 0, 0, 0, 0), MMSYSERR_ERROR);
    MIDIOUTCAPSA caps {};
    EXPECT_EQ(midiOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_INVALPARAM);
    HMIDIIN in = nullptr;
    EXPECT_EQ(midiInOpen(&in, 0, RecordMidiIn, Instance(), CALLBACK_FUNCTION), MMSYSERR_ERROR);
    EXPECT_TRUE(m_calls.empty());
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(in, nullptr);
}

// Refused as unsupported even for an open port; without a CMidiPorts the same calls answer
// MMSYSERR_ERROR, as the next test shows.
TEST_F(MidiPortsTest, VolumeIsNotSupported)
{
    HMIDIOUT out = OpenOutput();
    DWORD volume = 0;
    EXPECT_EQ(midiOutGetVolume(out, &volume), MMSYSERR_NOTSUPPORTED);
    EXPECT_EQ(midiOutSetVolume(out, 0xFFFFFFFF), MMSYSERR_NOTSUPPORTED);
}

TEST(MidiPortsWithoutStateTest, EveryCallAnswersTheNoStateResult)
{
    // A plain test without the fixture. An instance left over from an earlier test would make all
    // the results below meaningless, so the test stops here.
    ASSERT_EQ(CMidiPorts::Instance(), nullptr);
    FakeMidiSystem system;
    // Real client objects are passed as handles, so the errors come from the absent state and not
    // from a null handle.
    FakeMidiOutputClient out(system);
    FakeMidiInputClient in(system);
    HMIDIOUT outHandle = nullptr;
    HMIDIIN inHandle = nullptr;
    std::vector<MidiInCall> calls;
    MIDIOUTCAPSA caps {};
    DWORD volume = 0;
    // The calls run in order while this table is being filled; the loop afterwards only compares.
    // The two device counts answer 0, which is a count and not a success code.
    const struct
    {
        const char* call;
        MMRESULT result;
        MMRESULT expected;
    } cases[] = {
        { "midiOutGetNumDevs", midiOutGetNumDevs(), 0 },
        { "midiOutGetDevCaps", midiOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_ERROR },
        { "midiOutOpen", midiOutOpen(&outHandle, 0, 0, 0, 0), MMSYSERR_ERROR },
        { "midiOutShortMsg", midiOutShortMsg(&out, 0x403C90), MMSYSERR_ERROR },
        { "midiOutGetVolume", midiOutGetVolume(&out, &volume), MMSYSERR_ERROR },
        { "midiOutSetVolume", midiOutSetVolume(&out, 0), MMSYSERR_ERROR },
        { "midiPortClose", midiPortClose(&out), MMSYSERR_ERROR },
        { "midiInOpen",
            midiInOpen(&inHandle, 0, RecordMidiIn, reinterpret_cast<DWORD_PTR>(&calls), CALLBACK_FUNCTION),
            MMSYSERR_ERROR },
        { "midiInStart", midiInStart(&in), MMSYSERR_ERROR },
        { "midiInStop", midiInStop(&in), MMSYSERR_ERROR },
        { "midiInReset", midiInReset(&in), MMSYSERR_ERROR },
        { "midiInGetNumDevs", midiInGetNumDevs(), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.call;
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(system.Sent().empty());

    std::vector<unsigned char> message { 0x90, 0x3C, 0x40 };
    MidiInputCallback(0.0, &message, &in); // a late message after the state has gone: dropped
}

} // namespace
} // namespace qm
