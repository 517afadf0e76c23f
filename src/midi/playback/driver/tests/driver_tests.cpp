/*
 * Drives the whole MIDI driver by hand against fake ports, captured native devices and a stepped
 * clock. A test queues events in a circular buffer or passes words to MidiMessage16, advances the
 * clock, calls TickMidiDriver16 and compares the bytes that came out. The driver's state is
 * shared, so commands given early in a test stay in force for its later steps. Notifications are
 * posted, so DeliverNotifications has to run before they are counted. The last test does without
 * the fixture and plays a note through the system's own sequencer.
 */
#include "drivertestsupport.h"

#include <QFileInfo>

#include <algorithm>
#include <future>
#include <thread>

namespace qm {
namespace {

using test::CapturedNative;
using test::DriverFixture;
using test::FakeMidiSent;
using test::MidiBytes;
using test::NativeCapture;

// Adds filters over the fake system's record of sent messages and a short way to queue events.
// Fake ports are numbered from 0, while driver slots also count the mapper and the native devices,
// so kFirstPortSlot belongs to fake port 0 and kSecondPortSlot to fake port 1.
class MidiDriverTest : public DriverFixture
{
protected:
    std::vector<MidiBytes> SentTo(int nFakePort) const
    {
        std::vector<MidiBytes> bytes;
        for (const FakeMidiSent& s : const_cast<MidiDriverTest*>(this)->m_midi.System().Sent()) {
            if (s.port == nFakePort)
                bytes.push_back(s.bytes);
        }
        return bytes;
    }
    // The note-ons and note-offs sent to a fake port.
    std::vector<MidiBytes> NotesTo(int nFakePort) const
    {
        std::vector<MidiBytes> notes;
        for (const MidiBytes& b : SentTo(nFakePort)) {
            // The upper half of a status byte is 8 for note-off and 9 for note-on, the lower half
            // is the channel. The range therefore takes both kinds on all 16 channels and leaves
            // out controllers, program changes and system bytes.
            if (!b.empty() && b[0] >= 0x80 && b[0] <= 0x9F)
                notes.push_back(b);
        }
        return notes;
    }
    // dwForward is sent when the buffer plays forwards and dwBackward when it plays backwards,
    // which is why a note-on is often paired with its own note-off. The tag comes back as the
    // lParam of WM_TAKENEVENT16 when the event is taken.
    void PutWord(
        HCIRCBUF16 hBuffer, std::int32_t time, DWORD dwForward, DWORD dwBackward = 0, std::uint64_t tag = 0)
    {
        TMidiEvent16 event;
        event.time = time;
        event.dwForward = dwForward;
        event.dwBackward = dwBackward;
        event.qwForwardTag = tag;
        PutEvent16(hBuffer, &event);
    }
};

TEST_F(MidiDriverTest, SetUpOffersTheNativeDevicesBeforeThePorts)
{
    // Five native devices come first as 0 to 4, then the two fake ports as 5 and 6, so 7 is the
    // first invalid number.
    EXPECT_EQ(MidiOutGetNumDevs16(), 7u);
    MIDIOUTCAPSA caps {};
    ASSERT_EQ(MidiOutGetDevCapsA16(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "Soundfont A");
    ASSERT_EQ(MidiOutGetDevCapsA16(5, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "Synth A");
    EXPECT_EQ(MidiOutGetDevCapsA16(7, &caps, sizeof caps), MMSYSERR_BADDEVICEID);

    // Without a MIDI sequencer: no ports, and set-up still succeeds with the native devices.
    StopDriver();
    // The port lists are emptied while the driver is stopped, so that the next start finds none.
    m_midi.System().outputPorts.clear();
    m_midi.System().inputPorts.clear();
    StartDriver(true);
    EXPECT_EQ(MidiOutGetNumDevs16(), 5u);
    EXPECT_EQ(MidiDriverTryLock(), 1);
    EXPECT_EQ(MidiDriverTryLock(), 1); // recursive
    // Each successful try-lock needs its own unlock. With one missing, this thread would go on
    // holding the lock.
    MidiDriverUnlock();
    MidiDriverUnlock();
}

TEST_F(MidiDriverTest, MapperHandleSendsNothing)
{
    HMIDIOUT16 handle = nullptr;
    // Opening the mapper succeeds and gives a real handle of kind 0, but sending to it and closing
    // it both answer as for an invalid handle.
    ASSERT_EQ(MidiOutOpen16(&handle, 0xFFFFFFFF, 0, 0, 0), MMSYSERR_NOERROR);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->nKind, 0);
    EXPECT_EQ(MidiOutShortMsg16(handle, 0x403C90), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(MidiOutClose16(handle), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(MidiOutShortMsg16(nullptr, 0x403C90), MMSYSERR_INVALHANDLE);
    // The variable still holds the mapper handle here, so the null check below proves that a
    // failed open overwrites it.
    EXPECT_EQ(MidiOutOpen16(&handle, 9, 0, 0, 0), MMSYSERR_ERROR); // beyond the fake's ports
    EXPECT_EQ(handle, nullptr);
}

TEST_F(MidiDriverTest, ImmediateMessageEnablesItsPortFirst)
{
    // Port 3 is native device 2 (a SoundFont device).
    EXPECT_EQ(MidiMessage16(Word(3, 0x90, 60, 100), 0), MMSYSERR_NOERROR);
    // No port was enabled before, so the message itself has to add bit 3 to the mask before it can
    // be sent.
    EXPECT_EQ(MidiDriver16().dwPortMask, 1u << 3);
    EXPECT_TRUE(MidiDriver16().bSoundEnabled);
    // The device gets the message without its port number: 0x64 is velocity 100, 0x3C is key 60
    // and 0x90 is note-on for channel 0.
    EXPECT_EQ(NativeCapture::Get().Messages(), (std::vector<CapturedNative> { { 2, 0x643C90 } }));
    // Port 40 addresses all 32 outSlots: the open ones (the mapper of slot 0 only answers 5).
    MidiMessage16(Word(kFirstPortSlot, 0xC0, 5, 0), 1);
    // The program change was needed just to open the first fake port. It is cleared away so that
    // the broadcast alone is compared.
    m_midi.System().ClearSent();
    NativeCapture::Get().Clear();
    MidiMessage16(Word(40, 0xB0, 7, 90), 0);
    EXPECT_EQ(SentTo(0), std::vector<MidiBytes> { MidiBytes({ 0xB0, 7, 90 }) });
    // Controller 7 with value 90 packs to 0x5A07B0. The native device of slot 3 and the first fake
    // port both get it, because both were opened above.
    EXPECT_EQ(NativeCapture::Get().Messages(), (std::vector<CapturedNative> { { 2, 0x5A07B0 } }));
    // Immediate messages pass no transposition.
    MidiMessage16(MakeChannelCommand16(CMD16_TRANSPOSE, kFirstPortSlot, 0, 5), 0);
    m_midi.System().ClearSent();
    MidiMessage16(Word(kFirstPortSlot, 0x90, 60, 1), 0);
    EXPECT_EQ(SentTo(0), std::vector<MidiBytes> { MidiBytes({ 0x90, 60, 1 }) });
}

TEST_F(MidiDriverTest, BufferedNotesPassTheChannelTables)
{
    EnableSound16(1u << kFirstPortSlot);
    const int p = kFirstPortSlot;
    // The rows build on each other, as a command stays in force for the rows after it. Key 120 is
    // dropped because the transposition of 12 from the row before makes it 132. The global 0xFE is
    // a signed -2, so key 1 becomes -1 and is dropped, and key 60 on channel 3 goes out as 58 with
    // its velocity halved from 100 to 50. Moving a row changes what the others expect.
    const struct
    {
        const char* what;
        DWORD command; // 0: none
        DWORD word;
        MidiBytes sent; // empty: nothing sent
    } cases[] = {
        { "note 0 plays like any note", 0, Word(p, 0x90, 0, 64), { 0x90, 0, 64 } },
        { "note-off of note 0", 0, Word(p, 0x80, 0, 0), { 0x80, 0, 0 } },
        { "key transposition", MakeChannelCommand16(CMD16_TRANSPOSE, p, 1, 12), Word(p, 0x91, 60, 64),
            { 0x91, 72, 64 } },
        { "transposed beyond 127: dropped", 0, Word(p, 0x91, 120, 64), {} },
        { "global transposition down two", MakeKeyCommand16(CMD16_TRANSPOSE, 0xFFF, 0xFE),
            Word(p, 0x92, 60, 64), { 0x92, 58, 64 } },
        { "transposed below 0: dropped", 0, Word(p, 0x92, 1, 64), {} },
        { "velocity scale 50%", MakePortCommand16(CMD16_VELOCITY_SCALE, p, 50), Word(p, 0x93, 60, 100),
            { 0x93, 58, 50 } },
        { "program filter", MakeChannelCommand16(CMD16_CHANNEL_FILTER, p, 4, 1), Word(p, 0xC4, 3, 0), {} },
        { "volume passes a program filter", 0, Word(p, 0xB4, 7, 100), { 0xB4, 7, 100 } },
        { "volume filter", MakeChannelCommand16(CMD16_CHANNEL_FILTER, p, 4, 2), Word(p, 0xB4, 7, 100), {} },
        { "pan filter", MakeChannelCommand16(CMD16_CHANNEL_FILTER, p, 4, 4), Word(p, 0xB4, 10, 1), {} },
        { "muted drums", MakeChannelCommand16(CMD16_CHANNEL_FILTER, p, 9, 0x80), Word(p, 0x99, 36, 100), {} },
        { "a port without a slot", 0, Word(kSecondPortSlot, 0x90, 60, 64), {} },
    };
    for (const auto& c : cases) {
        if (c.command)
            MidiMessage16(c.command, 0);
        m_midi.System().ClearSent();
        PlayBufferedWord16(c.word);
        // An empty message in the table stands for no message at all, so it becomes an empty list
        // and not a list holding one empty message.
        const std::vector<MidiBytes> expected
            = c.sent.empty() ? std::vector<MidiBytes>() : std::vector<MidiBytes> { c.sent };
        EXPECT_EQ(SentTo(0), expected) << c.what;
    }
    // A note transposed off the keyboard is not marked sounding either.
    MidiMessage16(MakeChannelCommand16(CMD16_TRANSPOSE, p, 5, 12), 0);
    // 125 plus 12 for the channel minus 2 for the global transposition is 135, beyond the last key
    // 127.
    PlayBufferedWord16(Word(p, 0x95, 125, 64));
    // The muted drum note counts as sounding; the global transposition silenced the earlier ones.
    const TMidiDriver16& driver = MidiDriver16();
    // The counts are indexed by port times 16 plus channel. Channel 9 counts its note although the
    // mute kept it from the port, while the note of channel 5 was dropped before it could count.
    EXPECT_EQ(driver.soundingCount[p * 16 + 9], 1);
    EXPECT_EQ(driver.soundingCount[p * 16 + 3], 1);
    EXPECT_EQ(driver.soundingCount[p * 16 + 1], 0);
    EXPECT_EQ(driver.soundingCount[p * 16 + 5], 0);
    m_midi.System().ClearSent();
    AllNotesOff16();
    // The note-offs carry the keys that were really sent, not the ones queued, because the
    // receiver would otherwise keep the note sounding. Key 60 on channels 2 and 3 therefore ends
    // as 58.
    const std::vector<MidiBytes> notes = NotesTo(0);
    // The drum note went through the global transposition (36 - 2).
    EXPECT_EQ(notes, (std::vector<MidiBytes> { { 0x82, 58, 0 }, { 0x83, 58, 0 }, { 0x89, 34, 0 } }));
    // Having sent the note-offs, AllNotesOff16 also takes the count back to 0.
    EXPECT_EQ(driver.soundingCount[p * 16 + 9], 0);
}

TEST_F(MidiDriverTest, CommandsBeyondThePortsChangeNothing)
{
    // This has to be a copy. A reference would change together with the driver and the comparisons
    // below could not fail.
    const TMidiDriver16 before = MidiDriver16();
    // Port 32 is the first one out of range, as 31 is accepted at the end of the test. The others
    // lie further out, up to 127.
    const DWORD commands[] = {
        MakePortCommand16(CMD16_VOLUME_LEFT, 40, 100),
        MakePortCommand16(CMD16_VOLUME_RIGHT, 32, 100),
        MakePortCommand16(CMD16_VELOCITY_SCALE, 32, 50),
        MakeChannelCommand16(CMD16_THRU, 33, 4, 0),
        MakeChannelCommand16(CMD16_THRU, 127, 0, 0),
    };
    for (DWORD command : commands) {
        MidiMessage16(command, 0);
        const TMidiDriver16& driver = MidiDriver16();
        EXPECT_EQ(driver.bThruPort, before.bThruPort) << std::hex << command;
        EXPECT_EQ(driver.bThruChannel, before.bThruChannel) << std::hex << command;
        // Every port is compared and not just the addressed one, since a number that was wrapped
        // or cut would land in another port's entry.
        for (int port = 0; port < kDriverPorts16; ++port) {
            EXPECT_EQ(driver.volumes[port].wLeft, before.volumes[port].wLeft) << std::hex << command;
            EXPECT_EQ(driver.volumes[port].wRight, before.volumes[port].wRight) << std::hex << command;
            EXPECT_EQ(driver.volumes[port].lScale, before.volumes[port].lScale) << std::hex << command;
        }
    }
    // A port in range is taken.
    MidiMessage16(MakeChannelCommand16(CMD16_THRU, 31, 4, 0), 0);
    EXPECT_EQ(MidiDriver16().bThruPort, 31);
    EXPECT_EQ(MidiDriver16().bThruChannel, 4);
}

TEST_F(MidiDriverTest, TwoPortsSoundAndCloseApart)
{
    // The mask names the complete set of ports to keep open, so a port missing from the next call
    // is closed by it.
    EnableSound16((1u << kFirstPortSlot) | (1u << kSecondPortSlot));
    EXPECT_EQ(m_midi.System().openOutputPorts, (std::vector<int> { 0, 1 }));
    PlayBufferedWord16(Word(kFirstPortSlot, 0x90, 60, 64));
    PlayBufferedWord16(Word(kSecondPortSlot, 0x90, 62, 64));
    EXPECT_EQ(NotesTo(0), std::vector<MidiBytes> { MidiBytes({ 0x90, 60, 64 }) });
    EXPECT_EQ(NotesTo(1), std::vector<MidiBytes> { MidiBytes({ 0x90, 62, 64 }) });

    // Dropping the lower port silences and closes it alone.
    EnableSound16(1u << kSecondPortSlot);
    EXPECT_EQ(m_midi.System().openOutputPorts, std::vector<int> { 1 });
    // The note still sounding on the port gets its note-off as the last note message before the
    // port closes. Otherwise it would hang in the receiver.
    EXPECT_EQ(NotesTo(0).back(), MidiBytes({ 0x80, 60, 0 }));
    m_midi.System().ClearSent();
    PlayBufferedWord16(Word(kSecondPortSlot, 0x80, 62, 0));
    EXPECT_EQ(NotesTo(1), std::vector<MidiBytes> { MidiBytes({ 0x80, 62, 0 }) });
    // Dropping the higher one closes it too, though no higher bit is left.
    EnableSound16(1u << kFirstPortSlot);
    EXPECT_EQ(m_midi.System().openOutputPorts, std::vector<int> { 0 });
    DisableSound16();
    EXPECT_TRUE(m_midi.System().openOutputPorts.empty());
}

TEST_F(MidiDriverTest, ClockConversionsAndTempoChanges)
{
    // The number sits above the low eight bits of the value, hence the shift.
    MidiMessage16(MakeValueCommand16(CMD16_TICKS_PER_SECOND, 480u << 8), 0);
    EXPECT_EQ(TicksToMs16(480), 1000);
    // At 480 ticks a second, 1 ms is 0.48 ticks and becomes 0, while 2 ms is 0.96 and becomes 1:
    // the conversion rounds to the nearest tick.
    EXPECT_EQ(MsToTicks16(1), 0);
    EXPECT_EQ(MsToTicks16(2), 1);

    // 96 ticks per second and per whole note: one whole note a second.
    MidiMessage16(MakeValueCommand16(CMD16_TICKS_PER_SECOND, 96u << 8), 0);
    // 250000 us per quarter make 1000000 us per whole note. At 96 ticks per whole note the rate is
    // 96 ticks a second.
    MidiMessage16(MakeValueCommand16(CMD16_TEMPO, 250000), MIDI16_NOW);
    EXPECT_EQ(MidiDriver16().wClockRate, 96);
    // Releases the tempo lock that the immediate tempo above has set, so that the later check
    // shows that a multiplier does not set it.
    MidiMessage16(MakeValueCommand16(CMD16_CLEAR_FILTERS, 0), 0);
    // A value as small as 2 is taken as a multiplier and not as a tempo. dwTempo keeps its 1000000
    // us per whole note, and the doubled length halves the rate from 96 to 48.
    MidiMessage16(MakeValueCommand16(CMD16_TEMPO, 2), MIDI16_NOW);
    EXPECT_EQ(MidiDriver16().dwTempoMultiplier, 2u);
    EXPECT_EQ(MidiDriver16().dwTempo, 1000000u);
    EXPECT_EQ(MidiDriver16().wClockRate, 48);
    EXPECT_FALSE(MidiDriver16().bTempoLock);
    MidiMessage16(MakeValueCommand16(CMD16_TEMPO, 1), MIDI16_NOW);
    EXPECT_EQ(MidiDriver16().wClockRate, 96);

    // The ratio multiplies the rate by its first number and divides it by the second: 96 * 100 /
    // 50 = 192. Like the multiplier, it sets no tempo lock. The ratio 1 to 1 below takes it back
    // to 96.
    MidiMessage16(MakeKeyCommand16(CMD16_TEMPO_RATIO, 100, 50), MIDI16_NOW);
    EXPECT_EQ(MidiDriver16().wClockRate, 192);
    EXPECT_FALSE(MidiDriver16().bTempoLock);
    MidiMessage16(MakeKeyCommand16(CMD16_TEMPO_RATIO, 1, 1), MIDI16_NOW);

    // A user's tempo locks out the buffered tempo events until the filters are cleared.
    MidiMessage16(MakeValueCommand16(CMD16_TEMPO, 500000), MIDI16_NOW);
    EXPECT_TRUE(MidiDriver16().bTempoLock);
    EXPECT_EQ(MidiDriver16().wClockRate, 48);
    // Time 0 instead of MIDI16_NOW makes this count as a buffered tempo, so the lock turns it away
    // and the rate stays 48. After the filters are cleared the same message takes effect.
    MidiMessage16(MakeValueCommand16(CMD16_TEMPO, 250000), 0);
    EXPECT_EQ(MidiDriver16().wClockRate, 48);
    MidiMessage16(MakeValueCommand16(CMD16_CLEAR_FILTERS, 0), 0);
    MidiMessage16(MakeValueCommand16(CMD16_TEMPO, 250000), 0);
    EXPECT_EQ(MidiDriver16().wClockRate, 96);

    // A slow tempo with the largest ratio: the effective tempo needs more than 32 bits.
    MidiMessage16(MakeValueCommand16(CMD16_TICKS_PER_WHOLE, 65535u << 8), 0);
    MidiMessage16(MakeValueCommand16(CMD16_TEMPO, 0x100000), 0);
    MidiMessage16(MakeKeyCommand16(CMD16_TEMPO_RATIO, 1, 4095), MIDI16_NOW);
    // The tempo is 0x100000 * 4 = 4194304 us per whole note, and times 4095 that is 17175674880
    // us. 65535 ticks in that time are 3.8 a second, cut to 3.
    EXPECT_EQ(MidiDriver16().wClockRate, 3); // 15 with the product cut to 32 bits
    test::DeliverNotifications();
    // The tempo refused under the lock is not among them, and neither are the immediate ones.
    EXPECT_EQ(test::CountNotifications(WM_METAVALUE16), 2); // the two buffered tempos applied
}

TEST_F(MidiDriverTest, TimedEventsPlayInOrderWhenTheClockReachesThem)
{
    MillisecondTicks();
    // 2000 ticks per whole note at 500000 us per quarter, or 2 seconds per whole note, keep one
    // tick equal to one millisecond. The tempo change in the queue then doubles exactly that rate.
    MidiMessage16(MakeValueCommand16(CMD16_TICKS_PER_WHOLE, 2000u << 8), 0); // 500000 us per quarter
    const HCIRCBUF16 buffer = AllocCircularBuffer16(4096);
    // 200 notes 10 ticks apart to a custom device (native device 0 behind the eight registered
    // procedures); from tick 1000 twice as fast (250000 us per quarter).
    const int kNativeSlot = 1;
    for (int i = 0; i < 200; ++i) {
        // The tempo goes in ahead of note 100, which has the same time. Note 100 is still due at
        // 1000 ms, and the shorter spacing begins with note 101.
        if (i == 100)
            PutWord(buffer, 1000, MakeValueCommand16(CMD16_TEMPO, 250000));
        PutWord(buffer, 10 * i, Word(kNativeSlot, 0x90, DWORD(i % 128), 64),
            Word(kNativeSlot, 0x80, DWORD(i % 128), 0), std::uint64_t(1000 + i));
    }
    ASSERT_EQ(StartTimer16(10, 2000, 500, 0, 0, nullptr, buffer, 0, 1u << kNativeSlot), 1);
    // Past tick 1000 two ticks go by in each millisecond. Note 150 at tick 1500 is due at 1000 +
    // 500 / 2 = 1250 ms, and the last one at tick 1990 at 1495 ms, just inside the loop.
    auto dueMs = [](int i) { return i <= 100 ? 10 * i : 1000 + (10 * i - 1000) / 2; };
    std::size_t sent = 0;
    // Ticking each millisecond instead of each 10 ms period lets the test pin every note to its
    // exact millisecond.
    for (int ms = 0; ms <= 1500; ++ms) {
        TickMidiDriver16();
        const std::vector<CapturedNative> notes = NativeCapture::Get().Messages();
        // The capture keeps growing over the whole run, so sent carries on from the last tick and
        // each note is checked once, against the tick that sent it.
        for (; sent < notes.size(); ++sent) {
            ASSERT_EQ(notes[sent], (CapturedNative { 0, Word(kNativeSlot, 0x90, DWORD(sent % 128), 64) }))
                << "note " << sent;
            EXPECT_EQ(dueMs(int(sent)), ms) << "note " << sent;
        }
        test::SteppedClock().fetch_add(1);
    }
    EXPECT_EQ(sent, 200u);
    test::DeliverNotifications();
    // 200 notes and the tempo event: commands in the buffer are reported as taken too.
    EXPECT_EQ(test::CountNotifications(WM_TAKENEVENT16), 201);
    EXPECT_EQ(test::Notifications()[0].message, WM_TAKENEVENT16);
    // The tag of the first note, 1000 + 0.
    EXPECT_EQ(test::Notifications()[0].lParam, LPARAM(1000));
    EXPECT_EQ(test::CountNotifications(WM_PERIOD16), 1); // the receiver has not cleared the flag
    EXPECT_EQ(test::CountNotifications(WM_BUFFEREMPTY16), 1);
    EXPECT_EQ(test::CountNotifications(WM_METATIME16), 1);
    // Clearing the pending flag is the receiver's part. Until it is done, further ticks post no
    // new WM_PERIOD16, and afterwards the next tick posts the second one.
    SetPending_WM_PERIOD16(buffer, 0);
    Advance(5);
    TickMidiDriver16();
    test::DeliverNotifications();
    EXPECT_EQ(test::CountNotifications(WM_PERIOD16), 2);
    // The timer is stopped before its buffer is freed, because a tick takes events from that
    // buffer.
    StopTimer16();
    FreeCircularBuffer16(buffer);
}

TEST_F(MidiDriverTest, RefillIsAskedForBeforeTheBufferRunsDry)
{
    MillisecondTicks();
    const HCIRCBUF16 buffer = AllocCircularBuffer16(4096); // side limit 1024: low at 256
    for (int i = 0; i < 300; ++i)
        PutWord(buffer, i, Word(kFirstPortSlot, 0xF8, 0, 0));
    ASSERT_EQ(StartTimer16(10, 2000, 500, 0, 0, nullptr, buffer, 0, 1u << kFirstPortSlot), 1);
    // Events 0 to 40 are due, which takes 41 of the 300 and leaves 259, still above the low mark
    // of 256.
    Advance(40);
    TickMidiDriver16();
    test::DeliverNotifications();
    EXPECT_EQ(test::CountNotifications(WM_BUFFEREMPTY16), 0); // 259 left
    // Now 46 events are taken and 254 are left, so the refill is asked for while there is still
    // music to play.
    Advance(5);
    TickMidiDriver16();
    test::DeliverNotifications();
    EXPECT_EQ(test::CountNotifications(WM_BUFFEREMPTY16), 1);
    EXPECT_EQ(IsPending_WM_BUFFEREMPTY16(buffer), 1);
    StopTimer16();
    FreeCircularBuffer16(buffer);
}

TEST_F(MidiDriverTest, GoingToATimeSendsEverythingQueuedAndTurningReplaysBackwards)
{
    MillisecondTicks();
    const HCIRCBUF16 buffer = AllocCircularBuffer16(4096);
    for (int i = 0; i < 10; ++i)
        PutWord(buffer, 100 * i, Word(kFirstPortSlot, 0x90, DWORD(60 + i), 64),
            Word(kFirstPortSlot, 0x80, DWORD(60 + i), 0));
    EnableSound16(1u << kFirstPortSlot);
    // With 1 as the last argument the time is no limit: all ten events go out, up to the one at
    // 900, although the target is 0.
    GoToTime16(0, nullptr, buffer, 1);
    ASSERT_EQ(NotesTo(0).size(), 10u);
    EXPECT_EQ(IsBufEmpty16(buffer), 1);

    // Five more, played up to the third; turning takes the fourth and plays back from the third.
    for (int i = 10; i < 15; ++i)
        PutWord(buffer, 100 * i, Word(kFirstPortSlot, 0x90, DWORD(60 + i), 64),
            Word(kFirstPortSlot, 0x80, DWORD(60 + i), 0));
    // These three are taken straight from the buffer, so they reach no port, but they count as
    // played and lie behind the reader.
    TMidiEvent16 event;
    for (int i = 0; i < 3; ++i)
        GetEvent16(buffer, &event);
    ChangeDir16(buffer);
    m_midi.System().ClearSent();
    GoToTime16(0, nullptr, buffer, 1);
    const std::vector<MidiBytes> back = NotesTo(0);
    // Events 12 down to 0 make 13, and event 13 was used up by the turn. Their backward words go
    // out, so the keys 72 to 60 come as note-offs, latest first.
    ASSERT_EQ(back.size(), 13u);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(back[std::size_t(i)], MidiBytes({ 0x80, BYTE(72 - i), 0 })) << i;
    FreeCircularBuffer16(buffer);
}

// Going to a time sends what is queued but never a metronome click, even with the metronome on and
// a beat due; the next timer tick clicks it.
TEST_F(MidiDriverTest, GoingToATimePlaysNoClickWithTheMetronomeOn)
{
    MillisecondTicks();
    MidiMessage16(MakeValueCommand16(CMD16_COUNT_IN, 0u << 8), 0);
    const HCIRCBUF16 buffer = AllocCircularBuffer16(4096);
    // The 0xFE byte only gives the buffer a first event at time 0, to which the metronome grid is
    // set. It is no note, so NotesTo leaves it out.
    PutWord(buffer, 0, Word(kFirstPortSlot, 0xFE, 0, 0));
    PutWord(buffer, 2000, Word(kFirstPortSlot, 0x90, 64, 80), Word(kFirstPortSlot, 0x80, 64, 0));
    ASSERT_EQ(StartTimer16(10, 2000, 500, 0, 0, nullptr, buffer, OPT16_ACCENT_CLICK | OPT16_BEAT_CLICK,
                  1u << kFirstPortSlot),
        1);
    // One period has to pass first, as a click comes on the tick after its grid point and not on
    // the point itself.
    Advance(10);
    TickMidiDriver16();
    ASSERT_FALSE(NotesTo(0).empty()) << "the first accent";
    Advance(600); // the beat of 510 ms is due
    m_midi.System().ClearSent();
    // With 0 as the last argument the time is the limit, and an event exactly at 2000 is still
    // sent.
    GoToTime16(2000, nullptr, buffer, 0);
    EXPECT_EQ(NotesTo(0), (std::vector<MidiBytes> { { 0x90, 64, 80 } })) << "the note, and no click";
    m_midi.System().ClearSent();
    TickMidiDriver16();
    const std::vector<MidiBytes> clicks = NotesTo(0);
    // The click is searched for and not compared as a list, since other notes, such as the
    // note-off of the earlier accent, may go out on the same tick. Velocity 90 marks a beat and
    // 120 an accent.
    EXPECT_NE(std::find(clicks.begin(), clicks.end(), MidiBytes({ 0x99, 42, 90 })), clicks.end());
    StopTimer16();
    FreeCircularBuffer16(buffer);
}

TEST_F(MidiDriverTest, MetronomeClicksAccentsAndBeats)
{
    MillisecondTicks();
    MidiMessage16(MakeValueCommand16(CMD16_COUNT_IN, 0u << 8), 0);
    const HCIRCBUF16 buffer = AllocCircularBuffer16(4096);
    PutWord(buffer, 0, Word(kFirstPortSlot, 0xFE, 0, 0));
    ASSERT_EQ(StartTimer16(10, 2000, 500, 0, 0, nullptr, buffer, OPT16_ACCENT_CLICK | OPT16_BEAT_CLICK,
                  1u << kFirstPortSlot),
        1);
    std::vector<int> clickTimes;
    for (int ms = 0; ms < 4000; ms += 10) {
        // A tick counts as a click when the list of notes has grown. The note-off of the last
        // click goes out on the same tick as the new one, so it adds no time of its own.
        const std::size_t before = NotesTo(0).size();
        TickMidiDriver16();
        if (NotesTo(0).size() != before)
            clickTimes.push_back(ms);
        Advance(10);
    }
    const std::vector<MidiBytes> clicks = NotesTo(0);
    const MidiBytes accent { 0x99, 42, 120 }, beat { 0x99, 42, 90 }, off { 0x89, 42, 0 };
    // A measure of 2000 ms holds four beats of 500 ms, so every fourth click after the first is an
    // accent. Each click is ended by the next one, which leaves the last of the eight without a
    // note-off.
    const std::vector<MidiBytes> expected { accent, off, beat, off, beat, off, beat, off, accent, off, beat,
        off, beat, off, beat };
    EXPECT_EQ(clicks, expected);
    EXPECT_EQ(clickTimes, (std::vector<int> { 10, 510, 1010, 1510, 2010, 2510, 3010, 3510 }));
    StopTimer16();

    // With a count-in the first accent falls on the start tick, after the count-in.
    MidiMessage16(MakeValueCommand16(CMD16_COUNT_IN, 2u << 8), 0);
    m_midi.System().ClearSent();
    // The buffer is emptied first, so that the new placeholder at time 0 is again its first event.
    ClearCircularBuffer16(buffer);
    PutWord(buffer, 0, Word(kFirstPortSlot, 0xFE, 0, 0));
    ASSERT_EQ(StartTimer16(10, 2000, 500, 0, 4000, nullptr, buffer, OPT16_ACCENT_CLICK | OPT16_BEAT_CLICK,
                  1u << kFirstPortSlot),
        1);
    // Stays -1 when five seconds pass without a click, which then fails the comparison below.
    int firstClick = -1;
    for (int ms = 0; ms < 5000 && firstClick < 0; ms += 10) {
        TickMidiDriver16();
        if (!NotesTo(0).empty())
            firstClick = ms;
        Advance(10);
    }
    // The 4000 ms before the start tick are silent, and the accent comes on the following 10 ms
    // tick.
    EXPECT_EQ(firstClick, 4010);
    EXPECT_EQ(NotesTo(0).front(), accent);
    StopTimer16();
    FreeCircularBuffer16(buffer);
}

TEST_F(MidiDriverTest, RecordingStoresInjectedInputAtItsTime)
{
    MillisecondTicks();
    const HCIRCBUF16 record = AllocCircularBuffer16(4096);
    // The start tick -1 makes the stored times count from 0 at this call, and 1500 is where the
    // recording ends.
    ASSERT_EQ(StartRecord16(0, nullptr, 0, record, -1, 1500, 0, 0), 1);
    const DWORD inject = MakeValueCommand16(CMD16_INJECT_INPUT, 0);
    MidiMessage16(inject | 0x403C90, 0);
    Advance(500);
    MidiMessage16(inject | 0x003C80, 0);
    Advance(500);
    MidiMessage16(inject | 0x000AC1, 0);
    Advance(1000);
    // This comes at 2000 ms and is not stored. In its place the buffer ends with 0xFC, the MIDI
    // stop byte, at the end time of 1500.
    MidiMessage16(inject | 0x403E90, 0); // after the end
    StopRecord16();
    const struct
    {
        LONG ms;
        DWORD word;
    } expected[] = { { 0, 0x403C90 }, { 500, 0x003C80 }, { 1000, 0x000AC1 }, { 1500, 0xFC } };
    for (const auto& e : expected) {
        TMidiEvent16 event;
        ASSERT_EQ(GetEvent16(record, &event), 1);
        // The expected time goes through the driver's own conversion, so the check is made in
        // ticks, as the events are stored.
        EXPECT_EQ(event.time, MsToTicks16(e.ms));
        EXPECT_EQ(event.dwForward, e.word);
    }
    EXPECT_EQ(IsBufEmpty16(record), 1);
    test::DeliverNotifications();
    // Several events were stored but a single notification was posted, so a receiver has to read
    // until the buffer is empty.
    EXPECT_EQ(test::CountNotifications(WM_INPUTEVENT16), 1);
    FreeCircularBuffer16(record);
}

TEST_F(MidiDriverTest, RerouteMovesQueuedChannelMessages)
{
    const HCIRCBUF16 buffer = AllocCircularBuffer16(4096);
    PutWord(buffer, 0, Word(kFirstPortSlot, 0x92, 60, 64), Word(kFirstPortSlot, 0x82, 60, 0));
    PutWord(buffer, 1, Word(kFirstPortSlot, 0x93, 60, 64));
    PutWord(buffer, 2, MakeValueCommand16(CMD16_TEMPO, 500000));
    StartTimer16(10, 0, 0, 0, 0, nullptr, buffer, 0, 0); // makes it the play buffer
    // The timer is stopped again before any tick runs, so all three events are still waiting when
    // the reroute goes through the play buffer.
    StopTimer16();
    MidiMessage16(MakeKeyCommand16(CMD16_REROUTE, MakeChannelKey16(kFirstPortSlot, 2),
                      MakeChannelKey16(kSecondPortSlot, 5)),
        0);
    TMidiEvent16 event;
    ASSERT_EQ(GetEvent16(buffer, &event), 1);
    // Both words of the event move, the forward 0x92 to 0x95 and the backward 0x82 to 0x85. If the
    // backward word stayed, playing in reverse would end the note on the wrong port.
    EXPECT_EQ(event.dwForward, Word(kSecondPortSlot, 0x95, 60, 64));
    EXPECT_EQ(event.dwBackward, Word(kSecondPortSlot, 0x85, 60, 0));
    // Same port but channel 3, so it does not match the rerouted pair and stays.
    ASSERT_EQ(GetEvent16(buffer, &event), 1);
    EXPECT_EQ(event.dwForward, Word(kFirstPortSlot, 0x93, 60, 64));
    ASSERT_EQ(GetEvent16(buffer, &event), 1);
    // The tempo is a command and not a channel message, so the reroute leaves it alone.
    EXPECT_EQ(event.dwForward, MakeValueCommand16(CMD16_TEMPO, 500000));
    FreeCircularBuffer16(buffer);
}

TEST_F(MidiDriverTest, ExternalClockAdvancesOnlyByTimingClockWhileRunning)
{
    MillisecondTicks();
    const HCIRCBUF16 buffer = AllocCircularBuffer16(64);
    PutWord(buffer, 0, Word(kFirstPortSlot, 0x90, 60, 64));
    PutWord(buffer, 100, Word(kFirstPortSlot, 0x90, 62, 64));
    // The fourth argument is the 20 by which each timing clock advances the position when the sync
    // is external.
    ASSERT_EQ(
        StartTimer16(10, 2000, 500, 20, 0, nullptr, buffer, OPT16_EXTERNAL_SYNC, 1u << kFirstPortSlot), 1);
    const DWORD inject = MakeValueCommand16(CMD16_INJECT_INPUT, 0);
    const struct
    {
        DWORD message;
        DWORD clock; // after it
    } steps[] = {
        { 0xF8, 0 }, // before a start: ignored
        { 0xFA, 0 }, // start
        { 0xF8, 20 },
        { 0xF8, 40 },
        { 0xFC, 40 }, // stop
        { 0xF8, 40 },
        { 0xFB, 40 }, // continue
        { 0xF8, 60 },
    };
    // The table is one running sequence. A stop holds the clock at 40, and a continue goes on from
    // there to 60 instead of starting again at 0.
    for (const auto& step : steps) {
        MidiMessage16(inject | step.message, 0);
        EXPECT_EQ(CurrentClock16(), step.clock) << std::hex << step.message;
    }
    // A timing clock without a timer plays what is queued.
    EXPECT_EQ(NotesTo(0).size(), 2u);
    StopTimer16();
    FreeCircularBuffer16(buffer);
}

TEST_F(MidiDriverTest, EchoSendsInputToItsOutputsAlsoWhileRecording)
{
    // As the device manager does: the enabled ports echo.
    EnableSound16(1u << kFirstPortSlot);
    ASSERT_EQ(StartEcho16(0, 1u << kFirstPortSlot), 1);
    EXPECT_EQ(m_midi.System().openOutputPorts, std::vector<int> { 0 });
    const HCIRCBUF16 record = AllocCircularBuffer16(64);
    ASSERT_EQ(StartRecord16(0, nullptr, 0, record, -1, -1, 0, 0), 1);
    m_midi.System().ClearSent();
    MidiMessage16(MakeValueCommand16(CMD16_INJECT_INPUT, 0x403C90), 0);
    // The input goes out unchanged, on the channel it came in on.
    EXPECT_EQ(SentTo(0), std::vector<MidiBytes> { MidiBytes({ 0x90, 0x3C, 0x40 }) });
    StopRecord16();
    // Echo and recording both use the input, so ending the recording must leave the echo's output
    // mask as it was.
    EXPECT_EQ(MidiDriver16().dwEchoOutputMask, 1u << kFirstPortSlot);
    ASSERT_EQ(StopEcho16(), 1);
    EXPECT_EQ(MidiDriver16().dwEchoOutputMask, 0u);
    // Stopping the echo also closes the output port, even though EnableSound16 had opened it
    // before.
    EXPECT_TRUE(m_midi.System().openOutputPorts.empty());
    FreeCircularBuffer16(record);

    // A timer period below the timer's minimum becomes the minimum.
    ASSERT_EQ(StartTimer16(1, 0, 0, 0, 0, nullptr, 0, 0, 0), 1);
    EXPECT_EQ(MidiDriver16().nPeriod, 10u);
    StopTimer16();
    EXPECT_FALSE(IsMidiClockRunning16());
}

TEST_F(MidiDriverTest, TimeSignatureSetsTheMeasureAndRestartsTheMetronomeGrid)
{
    MillisecondTicks(); // 96 ticks per whole note
    // The numerator sits in the third byte and the denominator in the second as a power of two: 3
    // and 2 mean 3/4.
    const DWORD kThreeFour = MakeValueCommand16(CMD16_TIME_SIGNATURE, (3u << 16) | (2u << 8));
    // Fills in the timer data without starting a timer, so the position stays at 1000 while the
    // grid is checked.
    SetTimerData16(10, 0, 0, 0, 1000, nullptr, 0, 0, 0); // last position 1000 ms
    MidiMessage16(kThreeFour, 500);
    const TMidiDriver16& driver = MidiDriver16();
    // A quarter is 96 / 4 = 24 ticks and three of them make 72. As one tick is one millisecond,
    // the lengths in ms are the same numbers.
    EXPECT_EQ(driver.wTicksPerMeasure, 72);
    EXPECT_EQ(driver.lMsPerMeasure, 72);
    EXPECT_EQ(driver.lMsPerBeat, 24);
    EXPECT_EQ(driver.lNextBeat, 1000) << "no recent click: the next tick clicks a downbeat";
    EXPECT_EQ(driver.lNextMeasure, 1000);
    test::DeliverNotifications();
    ASSERT_EQ(test::Notifications().size(), 2u);
    EXPECT_EQ(test::Notifications()[0].message, WM_METATIME16);
    // The notification about time comes first and carries the time given with the message. The one
    // about the value follows with the numerator and denominator bytes as they were sent.
    EXPECT_EQ(test::Notifications()[0].lParam, LPARAM(500));
    EXPECT_EQ(test::Notifications()[1].message, WM_METAVALUE16);
    EXPECT_EQ(test::Notifications()[1].wParam, WPARAM(0x200));
    EXPECT_EQ(test::Notifications()[1].lParam, LPARAM(0x030200));

    // A click 3 ms ago: the grid starts one beat and one measure on.
    {
        // The field belongs to the state that the tick works on, so it is written under the driver
        // lock.
        CMidiDriverLock lock;
        MidiDriver16().lLastClick = 997;
    }
    MidiMessage16(MakeValueCommand16(CMD16_TIME_SIGNATURE, (2u << 16) | (2u << 8)), 600);
    EXPECT_EQ(driver.lMsPerMeasure, 48);
    // The signature is now 2/4. The next beat is 1000 + 24 and the next measure 1000 + 48, so no
    // second click follows right after the one at 997.
    EXPECT_EQ(driver.lNextBeat, 1024);
    EXPECT_EQ(driver.lNextMeasure, 1048);

    // Numerator 0, or no clock rate: the measure keeps its lengths.
    MidiMessage16(MakeValueCommand16(CMD16_TIME_SIGNATURE, 2u << 8), 700);
    EXPECT_EQ(driver.lMsPerMeasure, 48);
    EXPECT_EQ(driver.lMsPerBeat, 24);
    // Without a clock rate, ticks cannot be turned into milliseconds, so the 3/4 that follows
    // leaves 48 instead of setting 72.
    MidiMessage16(MakeValueCommand16(CMD16_TICKS_PER_SECOND, 0), 0);
    MidiMessage16(kThreeFour, 800);
    EXPECT_EQ(driver.lMsPerMeasure, 48);
}

TEST_F(MidiDriverTest, ClockResetJumpsThePositionToItsTick)
{
    MillisecondTicks();
    EnableSound16(1u << kFirstPortSlot);
    Advance(5000);
    m_midi.System().ClearSent();
    MidiMessage16(MakeValueCommand16(CMD16_CLOCK_RESET, 300), 0);
    // The position is the clock minus its origin. It has to be 300 now, whatever the 5000 ms
    // before have added to the clock.
    EXPECT_EQ(CurrentClock16() - MidiDriver16().dwOrigin, 300u);
    EXPECT_EQ(MidiDriver16().lLastPosition, 0);
    const std::vector<MidiBytes> sent = SentTo(0);
    // Controller 123 is the MIDI message for all notes off. It is searched for because the reset
    // may send other messages along with it.
    EXPECT_NE(std::find(sent.begin(), sent.end(), MidiBytes({ 0xB0, 123, 0 })), sent.end())
        << "all notes off";
}

// A clock marker in the play buffer sets the position back to its own time and plays on forwards.
TEST_F(MidiDriverTest, AClockMarkerSetsThePositionToItsTime)
{
    MillisecondTicks();
    const HCIRCBUF16 buffer = AllocCircularBuffer16(64);
    // The marker goes in before the note of the same time, so the position is already set back
    // when that note is looked at.
    PutWord(buffer, 100, MIDI16_CLOCK_MARKER, MIDI16_CLOCK_MARKER);
    PutWord(buffer, 100, Word(kFirstPortSlot, 0x90, 60, 64));
    PutWord(buffer, 130, Word(kFirstPortSlot, 0x90, 62, 64));
    ASSERT_EQ(StartTimer16(10, 2000, 500, 0, 0, nullptr, buffer, 0, 1u << kFirstPortSlot), 1);
    // The position starts at the first event, 100, and not at 0. Without the marker the note at
    // 130 would be due at 150 as well.
    Advance(50); // position 150: the marker takes it back to 100
    TickMidiDriver16();
    EXPECT_EQ(CurrentClock16() - MidiDriver16().dwOrigin, 100u);
    EXPECT_EQ(NotesTo(0), (std::vector<MidiBytes> { { 0x90, 60, 64 } })) << "the note at 130 is not due yet";
    // 100 plus 30 is exactly 130, and an event is due as soon as the position reaches its time.
    Advance(30);
    TickMidiDriver16();
    EXPECT_EQ(NotesTo(0).size(), 2u);
    // A start with period 0 only stops the running clock.
    EXPECT_EQ(StartTimer16(0, 2000, 500, 0, 0, nullptr, buffer, 0, 1u << kFirstPortSlot), 0);
    EXPECT_FALSE(IsMidiClockRunning16());
    FreeCircularBuffer16(buffer);
}

// Without a count-in the metronome grid of the start tick moves to the first queued event: whole
// measures and beats forwards or back, so that the next click falls after the event.
TEST_F(MidiDriverTest, WithoutACountInTheGridMovesToTheFirstEvent)
{
    MillisecondTicks();
    MidiMessage16(MakeValueCommand16(CMD16_COUNT_IN, 0u << 8), 0);
    // The grid is 2000 ms per measure and 500 ms per beat. Going forwards from 0, the beat at 2500
    // falls on the event and is passed over, which gives 3000. Going back from 4000, beats step
    // down to 1000, on the event itself, while the measure stops at 2000 because 0 would lie
    // before the event.
    const struct
    {
        LONG lStartTick;
        std::int32_t nFirstEvent;
        LONG lNextMeasure, lNextBeat;
    } kCases[] = {
        { 0, 2500, 4000, 3000 }, // forwards past the event
        { 4000, 1000, 2000, 1000 }, // back to the grid point after the event
        { 1000, 1000, 1000, 1000 }, // on the event: stays
    };
    const HCIRCBUF16 buffer = AllocCircularBuffer16(64);
    for (const auto& c : kCases) {
        ClearCircularBuffer16(buffer);
        PutWord(buffer, c.nFirstEvent, Word(kFirstPortSlot, 0xFE, 0, 0));
        ASSERT_EQ(StartTimer16(10, 2000, 500, 0, c.lStartTick, nullptr, buffer, OPT16_ACCENT_CLICK, 0), 1);
        EXPECT_EQ(MidiDriver16().lNextMeasure, c.lNextMeasure) << c.lStartTick << " " << c.nFirstEvent;
        EXPECT_EQ(MidiDriver16().lNextBeat, c.lNextBeat) << c.lStartTick << " " << c.nFirstEvent;
        StopTimer16();
    }
    FreeCircularBuffer16(buffer);
}

TEST_F(MidiDriverTest, ATickThatFindsTheLockBusyIsSkippedWhole)
{
    MillisecondTicks();
    const HCIRCBUF16 buffer = AllocCircularBuffer16(64);
    PutWord(buffer, 0, Word(kFirstPortSlot, 0x90, 60, 64));
    ASSERT_EQ(StartTimer16(10, 2000, 500, 0, 0, nullptr, buffer, 0, 1u << kFirstPortSlot), 1);
    std::promise<void> locked, release;
    // The lock must be held by another thread. It is recursive, so a try-lock from the test's own
    // thread would succeed and the tick would run.
    std::thread holder([&] {
        CMidiDriverLock lock;
        locked.set_value();
        release.get_future().wait();
    });
    // Waits until the other thread really owns the lock. Otherwise the tick could get it first and
    // send the note.
    locked.get_future().wait();
    TickMidiDriver16();
    EXPECT_TRUE(NotesTo(0).empty());
    release.set_value();
    // The lock is let go when the thread's function ends, so only after the join is it sure to be
    // free for the next tick.
    holder.join();
    TickMidiDriver16();
    EXPECT_EQ(NotesTo(0).size(), 1u) << "the next tick catches up";
    StopTimer16();
    FreeCircularBuffer16(buffer);
}

TEST_F(MidiDriverTest, RecordingFromAStartTickStoresTimesAfterItAndSendsThru)
{
    MillisecondTicks();
    // Sets the thru option and the open port without starting a timer. The recording below reads
    // its input from injected messages, so no tick is needed.
    SetTimerData16(10, 0, 0, 0, 0, nullptr, 0, OPT16_RECORD_THRU, 1u << kFirstPortSlot);
    MidiMessage16(MakeChannelCommand16(CMD16_THRU, kFirstPortSlot, 5, 0), 0);
    const HCIRCBUF16 record = AllocCircularBuffer16(64);
    // With a start tick of 2000, stored times are 2000 plus the time since this call: 2000 for the
    // first event and 3000 for the one a second later.
    ASSERT_EQ(StartRecord16(0, nullptr, 0, record, 2000, -1, 0, 0), 1);
    m_midi.System().ClearSent();
    const DWORD inject = MakeValueCommand16(CMD16_INJECT_INPUT, 0);
    MidiMessage16(inject | 0x403C90, 0);
    Advance(1000);
    MidiMessage16(inject | 0x003C80, 0);
    StopRecord16();
    TMidiEvent16 event;
    ASSERT_EQ(GetEvent16(record, &event), 1);
    EXPECT_EQ(event.time, MsToTicks16(2000));
    ASSERT_EQ(GetEvent16(record, &event), 1);
    EXPECT_EQ(event.time, MsToTicks16(3000));
    // The input came in on channel 0 and leaves on channel 5, as the thru command set it: 0x90
    // becomes 0x95 and 0x80 becomes 0x85.
    EXPECT_EQ(SentTo(0), (std::vector<MidiBytes> { { 0x95, 0x3C, 0x40 }, { 0x85, 0x3C, 0x00 } }))
        << "thru on the thru channel";
    FreeCircularBuffer16(record);
}

TEST_F(MidiDriverTest, EchoAndRecordingFailWhenTheirPortsDoNotOpen)
{
    const HCIRCBUF16 record = AllocCircularBuffer16(64);
    EXPECT_EQ(StartRecord16(0, nullptr, 0, record, -1, -1, 0, 1u << 1), 0) << "no such input";
    m_midi.System().failSetInput = true;
    // Input 0 exists, unlike input 1 above, so this failure comes from the fake refusing to set it
    // up.
    EXPECT_EQ(StartRecord16(0, nullptr, 0, record, -1, -1, 0, 1u << 0), 0);
    m_midi.System().failSetInput = false;
    m_midi.System().failOpen = true;
    EXPECT_EQ(StartEcho16(0, 1u << kSecondPortSlot), 0);
    // A failed start must leave no port in the echo mask, or input would be echoed to a port that
    // is not open.
    EXPECT_EQ(MidiDriver16().dwEchoOutputMask, 0u);
    m_midi.System().failOpen = false;
    // The same call succeeds once the port opens, so the failure before has left nothing behind
    // that blocks it.
    EXPECT_EQ(StartEcho16(0, 1u << kSecondPortSlot), 1);
    StopEcho16();
    FreeCircularBuffer16(record);
}

// The system's own sequencer, where there is one.
TEST(MidiDriverSequencerTest, NoteReachesASequencerPort)
{
    // The device file of the ALSA sequencer. Where it is absent, as on many build machines, the
    // test is skipped and does not fail.
    if (!QFileInfo::exists("/dev/snd/seq"))
        GTEST_SKIP() << "no ALSA sequencer";
    ASSERT_TRUE(InitializeMidiDriver(nullptr));
    const UINT ports = midiOutGetNumDevs();
    if (ports == 0) {
        // GTEST_SKIP returns from the test at once, so the driver has to be shut down before it.
        ShutdownMidiDriver();
        GTEST_SKIP() << "the sequencer has no output port";
    }
    // Slot 0 is the mapper and the native devices follow it, so the first sequencer port comes
    // right after them: with five native devices it is slot 6.
    const int slot = int(NativeMidiOutGetNumDevs()) + 1;
    EnableSound16(1u << slot);
    EXPECT_EQ(MidiMessage16((DWORD(slot) << 24) | 0x403C90, 0), MMSYSERR_NOERROR);
    // Ends the note before the driver shuts down, so that it does not go on sounding in whatever
    // synthesizer is connected to the port.
    MidiMessage16((DWORD(slot) << 24) | 0x003C80, 0);
    ShutdownMidiDriver();
}

} // namespace
} // namespace qm
