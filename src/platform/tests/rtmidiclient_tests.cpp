/*
 * Exercises the RtMidi clients on whatever ALSA setup the machine has, directly through the
 * factory and through the midiOut and midiIn calls. The two tests take opposite branches on the
 * presence of the sequencer device, so one skips itself where the other runs. Each calls
 * CreateClients on a local CMidiPorts before making any midiOut or midiIn call.
 */
#include "platform/rtmidiclient.h"

#include "framework/winapi/midiports.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <chrono>
#include <thread>
#include <vector>

namespace qm {
namespace {

bool HasAlsaSequencer()
{
    return QFileInfo::exists("/dev/snd/seq");
}

// The open call's instance value carries the address of a vector, so that vector must outlive the
// open port. Only the message code is kept.
void RtMidiTestRecordInput(HMIDIIN, UINT wMsg, DWORD_PTR dwInstance, DWORD_PTR, DWORD_PTR)
{
    reinterpret_cast<std::vector<UINT>*>(dwInstance)->push_back(wMsg);
}

// The real back end is the default: without a sequencer device it has no ports, and opening fails
// with the error result instead of an exception.
TEST(RtMidiClientTest, WithoutASequencerThereAreNoPorts)
{
    if (HasAlsaSequencer())
        GTEST_SKIP() << "this machine has an ALSA sequencer";
    IMidiClientFactory& factory = GetRtMidiClientFactory();
    auto out = factory.CreateOutputClient("QMMIDIOut");
    auto in = factory.CreateInputClient("QMMIDIIn", 100);
    ASSERT_NE(out, nullptr);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(out->GetPortCount(), 0u);
    EXPECT_EQ(in->GetPortCount(), 0u);
    EXPECT_EQ(out->GetPortName(0), "");
    EXPECT_THROW(out->OpenPort(0, "QMMIDIPort"), CMidiClientError);
    EXPECT_THROW(in->OpenPort(0, "QMMIDIPort"), CMidiClientError);
    const unsigned char noteOn[] = { 0x90, 0x3C, 0x40 };
    // No port was opened, so even a well-formed three-byte note on has to throw.
    EXPECT_THROW(out->Send(noteOn, 3), CMidiClientError);
    EXPECT_FALSE(out->IsPortOpen());
    EXPECT_NO_THROW(out->ClosePort());

    // Ties the two halves together: the calls below reach the same back end only if the default
    // factory is this very object.
    ASSERT_EQ(&GetMidiClientFactory(), &factory);
    CMidiPorts ports;
    ASSERT_TRUE(ports.CreateClients());
    EXPECT_EQ(midiOutGetNumDevs(), 0u);
    HMIDIOUT outHandle = nullptr;
    EXPECT_EQ(midiOutOpen(&outHandle, 0, 0, 0, 0), MMSYSERR_ERROR);
    MIDIOUTCAPSA caps {};
    EXPECT_EQ(midiOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_INVALPARAM);
    HMIDIIN inHandle = nullptr;
    std::vector<UINT> messages;
    EXPECT_EQ(midiInOpen(&inHandle, 0, RtMidiTestRecordInput, reinterpret_cast<DWORD_PTR>(&messages),
                  CALLBACK_FUNCTION),
        MMSYSERR_ERROR);
    // A failed open must not deliver MIM_OPEN to the callback.
    EXPECT_TRUE(messages.empty());
}

// Runs only where the machine has an ALSA sequencer (the kernel's "Midi Through" port is enough).
TEST(RtMidiClientTest, WithASequencerPortsOpenAndTakeMessages)
{
    if (!HasAlsaSequencer())
        GTEST_SKIP() << "no ALSA sequencer (/dev/snd/seq)";
    CMidiPorts ports;
    ASSERT_TRUE(ports.CreateClients());
    const UINT count = midiOutGetNumDevs();
    for (UINT device = 0; device < count; ++device) {
        MIDIOUTCAPSA caps {};
        EXPECT_EQ(midiOutGetDevCaps(device, &caps, sizeof caps), MMSYSERR_NOERROR);
        EXPECT_NE(caps.szPname[0], '\0');
        EXPECT_EQ(caps.wTechnology, MOD_MIDIPORT);
    }
    if (count == 0)
        GTEST_SKIP() << "the sequencer has no output ports";
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midiOutOpen(&out, 0, 0, 0, 0), MMSYSERR_NOERROR);
    EXPECT_TRUE(out->IsPortOpen());
    // The status sits in the lowest byte: 0x80, then note 0x3C (60), then velocity 0.
    EXPECT_EQ(midiOutShortMsg(out, 0x00003C80), MMSYSERR_NOERROR); // note off
    // 0xF0 starts a system exclusive message, which has no fixed length and so does not fit a
    // short message.
    EXPECT_EQ(midiOutShortMsg(out, 0x000000F0), MIDIERR_BADOPENMODE);
    EXPECT_EQ(midiPortClose(out), MMSYSERR_NOERROR);
    // The handle is still dereferenced here, so closing the port must leave its object alive.
    EXPECT_FALSE(out->IsPortOpen());
    EXPECT_EQ(midiOutShortMsg(out, 0x00003C80), MMSYSERR_ERROR); // closed

    if (ports.m_pInputClient->GetPortCount() == 0)
        return;
    HMIDIIN in = nullptr;
    std::vector<UINT> messages;
    ASSERT_EQ(
        midiInOpen(&in, 0, RtMidiTestRecordInput, reinterpret_cast<DWORD_PTR>(&messages), CALLBACK_FUNCTION),
        MMSYSERR_NOERROR);
    // Compared before midiInStart, since input arriving afterwards could add further messages.
    EXPECT_EQ(messages, std::vector<UINT> { MIM_OPEN });
    EXPECT_EQ(midiInStart(in), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInStop(in), MMSYSERR_NOERROR);
    EXPECT_EQ(midiPortClose(in), MMSYSERR_NOERROR);
}

} // namespace
} // namespace qm
