// The file buffer's encodings and the bytes, messages and columns of the channel, meta and
// system-exclusive events.
#include "midi/model/midichannelevents.h"
#include "midi/model/midifilebuffer.h"
#include "midi/model/midilyrictext.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midiparams.h"
#include "midi/model/midisysexevent.h"
#include "midi/model/tests/midifixture.h"
#include "midi/model/tests/midifixtures.h"
#include "score/symbols/controlchange.h"

#include <gtest/gtest.h>

#include <memory>

namespace qm {
namespace {

using test::Bytes;
using test::TBytes;
using test::TMidiBench;
using test::WrittenBytes;

// Variable-length quantities hold seven bits a byte, highest group first, with the high bit set on
// all but the last byte. So 128 is 1 * 128 + 0 and becomes 81 00, and 0x2000 is 64 * 128 + 0 and
// becomes C0 00. Four bytes reach up to 0x0FFFFFFF; the next value takes a fifth.
TEST(MidiFileBufferTest, VariableLengthQuantitiesWriteAndReadBack)
{
    struct TCase
    {
        long long value;
        TBytes bytes;
    };
    const TCase cases[] = {
        { 0, Bytes({ 0x00 }) },
        { 127, Bytes({ 0x7F }) },
        { 128, Bytes({ 0x81, 0x00 }) },
        { 0x2000, Bytes({ 0xC0, 0x00 }) },
        { 0x1FFFFF, Bytes({ 0xFF, 0xFF, 0x7F }) },
        { 0x0FFFFFFF, Bytes({ 0xFF, 0xFF, 0xFF, 0x7F }) },
        { 0x10000000, Bytes({ 0x81, 0x80, 0x80, 0x80, 0x00 }) },
        { -1, Bytes({ 0x7F }) },
    };
    for (const TCase& c : cases) {
        CMidiFileBuffer buffer;
        ASSERT_TRUE(buffer.WriteVarLen(c.value));
        EXPECT_EQ(buffer.GetBytes(), c.bytes) << c.value;
        // These values are written but do not read back: ReadVarLen refuses a fifth byte, and -1
        // leaves the single byte 7F, which reads as 127.
        if (c.value < 0 || c.value > 0x0FFFFFFF)
            continue;
        CMidiFileBuffer reader(c.bytes);
        DWORD value = 0;
        EXPECT_TRUE(reader.ReadVarLen(value));
        EXPECT_EQ(value, DWORD(c.value));
        EXPECT_EQ(reader.GetPosition(), c.bytes.size());
    }
}

TEST(MidiFileBufferTest, ReadsStopAtTheReadEnd)
{
    // A fifth quantity byte, a quantity cut off by the end, and a read end inside the data.
    CMidiFileBuffer five(Bytes({ 0x81, 0x80, 0x80, 0x80, 0x00 }));
    DWORD value = 0;
    // The fourth byte still has its continuation bit set, so the quantity would run past the four
    // bytes the reader accepts.
    EXPECT_FALSE(five.ReadVarLen(value));
    CMidiFileBuffer cut(Bytes({ 0x81, 0x80 }));
    EXPECT_FALSE(cut.ReadVarLen(value));
    CMidiFileBuffer bounded(Bytes({ 1, 2, 3, 4 }));
    // The read end takes precedence over the real size: two of the four bytes stay out of reach.
    bounded.SetReadEnd(2);
    BYTE bytes[3];
    EXPECT_FALSE(bounded.ReadBytes(3, bytes));
    // A refused read consumes nothing, so the two bytes that are available can still be read
    // afterwards.
    EXPECT_EQ(bounded.GetPosition(), 0u);
    EXPECT_TRUE(bounded.ReadBytes(2, bytes));
    BYTE b = 0;
    EXPECT_FALSE(bounded.ReadByte(b));
    // These two return the value itself and report no failure: at the read end they give an empty
    // string and zero.
    EXPECT_EQ(bounded.ReadString(1), "");
    EXPECT_EQ(bounded.ReadInt32LE(), 0);
}

TEST(MidiFileBufferTest, ChunkHeadersResizeAndOverwriting)
{
    CMidiFileBuffer buffer(Bytes({ 'M', 'T', 'r', 'k', 0, 0, 0, 9 }));
    DWORD nLength = 0;
    // The expected id is the four letters as a big-endian number, 4D 54 68 64 for MThd. On a
    // mismatch the position stays at 0, so the caller can try another id on the same bytes, as the
    // next read does.
    EXPECT_FALSE(buffer.ReadChunkHeader(0x4D546864, nLength)) << "MThd expected";
    EXPECT_EQ(buffer.GetPosition(), 0u);
    EXPECT_TRUE(buffer.ReadChunkHeader(0x4D54726B, nLength));
    EXPECT_EQ(nLength, 9u);

    CMidiFileBuffer sized;
    sized.Resize(300);
    ASSERT_EQ(sized.GetCapacity(), 300u);
    // Shrinking keeps the memory at 180 of 300 bytes and gives it back at 100 of 300, so the
    // threshold lies somewhere between a third and 60 %.
    sized.Resize(180);
    EXPECT_EQ(sized.GetCapacity(), 300u) << "60 % of the capacity only changes the length";
    EXPECT_EQ(sized.GetLength(), 180u);
    sized.Resize(100);
    EXPECT_EQ(sized.GetCapacity(), 100u) << "a third reallocates exactly";
    // One byte beyond the capacity of 100 doubles it to 200, whereas the first resize, from an
    // empty buffer, took exactly the 300 asked for.
    sized.Resize(101);
    EXPECT_EQ(sized.GetCapacity(), 200u) << "growing doubles";

    CMidiFileBuffer written(Bytes({ 1, 2, 3, 4, 5, 6 }));
    // Writing starts inside the data: the four bytes replace 5 and 6 and then extend the length
    // from 6 to 8.
    written.SetPosition(4);
    const BYTE four[4] = { 9, 9, 9, 9 };
    ASSERT_TRUE(written.WriteBytes(four, 4));
    EXPECT_EQ(written.GetBytes(), Bytes({ 1, 2, 3, 4, 9, 9, 9, 9 }));
    ASSERT_TRUE(written.WriteInt32BE(0x01020304));
    ASSERT_TRUE(written.WriteInt16BE(0x0506));
    EXPECT_EQ(written.GetBytes().size(), 14u);
    // Big-endian, so the low byte of 0x0506 comes last: 8 bytes, plus 4, plus 2, puts it at index
    // 13.
    EXPECT_EQ(written.GetBytes()[13], 6);
    // The limit equals the present length and the position is at the end, so even one more byte
    // has to be refused.
    written.SetLimit(14);
    EXPECT_FALSE(written.WriteByte(0)) << "a buffer that cannot grow refuses";
}

TEST(MidiChannelEventTest, MessagesAndFileBytes)
{
    TMidiBench bench(2);
    CMidiInstrument* pInstrument = bench.midi->NewInstrument(3);
    // Channel 3 of the instrument, which goes into the low four bits of each status byte.
    const DWORD status = 0x03;
    // Puts the event on the track at tick 0 and then gives it the instrument whose channel the
    // expected bytes carry.
    auto placed = [&](CMidiEvent* pEvent) {
        bench.pTrack->MoveEventTo(pEvent, 0, false);
        pEvent->SetInstrument(pInstrument);
        return pEvent;
    };
    struct TCase
    {
        CMidiEvent* pEvent;
        DWORD message;
        TBytes bytes;
    };
    // A message packs the status into its lowest byte, then the first and second data bytes above
    // it: controller 64 with value 127 on channel 3 is 0x7F40B3. A bend is stored around zero and
    // sent with 8192 added, low seven bits first, so 0 gives 0 and 64, -8192 gives 0 and 0, and
    // 8191 gives 127 and 127.
    const TCase cases[] = {
        { placed(new CMidiPitchBend(bench.midi->NextObjectId(), 0)), 0x4000E0 | status,
            Bytes({ 0xE3, 0, 64 }) },
        { placed(new CMidiPitchBend(bench.midi->NextObjectId(), -8192)), 0xE0 | status,
            Bytes({ 0xE3, 0, 0 }) },
        { placed(new CMidiPitchBend(bench.midi->NextObjectId(), 8191)), 0x7F7FE0 | status,
            Bytes({ 0xE3, 127, 127 }) },
        { placed(new CMidiChannelPressure(bench.midi->NextObjectId(), 90)), 0x5AD0 | status,
            Bytes({ 0xD3, 90 }) },
        { placed(new CMidiKeyPressure(bench.midi->NextObjectId(), 61, 20)), 0x143DA0 | status,
            Bytes({ 0xA3, 61, 20 }) },
        { placed(new CMidiControlEvent(bench.midi->NextObjectId(), 64, 127)), 0x7F40B0 | status,
            Bytes({ 0xB3, 64, 127 }) },
        { placed(new CMidiProgramChange(bench.midi->NextObjectId(), 40)), 0x28C0 | status,
            Bytes({ 0xC3, 40 }) },
    };
    for (const TCase& c : cases) {
        // The mask keeps the status and the two data bytes; whatever the top byte holds is not
        // compared.
        EXPECT_EQ(c.pEvent->GetMessage(1) & 0xFFFFFF, c.message) << c.pEvent->FormatParam(0, 0).GetString();
        EXPECT_EQ(WrittenBytes(*c.pEvent), c.bytes) << c.pEvent->FormatParam(0, 0).GetString();
    }
}

TEST(MidiChannelEventTest, FourteenBitControllersKeepTheirLsb)
{
    TMidiBench bench(2);
    auto* pBank = new CMidiControlEvent(bench.midi->NextObjectId(), 0, 1);
    bench.pTrack->MoveEventTo(pBank, 0, false);
    // The constructor's 1 is the upper seven bits and this 5 the lower ones: 1 * 128 + 5 = 133.
    pBank->SetLsb(5);
    EXPECT_EQ(pBank->GetValue(), 133);
    // A controller with an LSB has one column more than the sustain further down, since MSB and
    // LSB are shown apart instead of as one value.
    EXPECT_EQ(pBank->GetParamCount(), 7);
    EXPECT_EQ(pBank->GetParamName(5), "MSB");
    EXPECT_EQ(pBank->GetParamName(6), "LSB");
    EXPECT_EQ(pBank->FormatParam(5, 0), "1");
    EXPECT_EQ(pBank->FormatParam(6, 0), "5");
    EXPECT_EQ(pBank->FormatParam(0, 0), "@ Bank");
    // The LSB travels as its own message right after the first, in files and to the player.
    ASSERT_EQ(pBank->GetMessageCount(), 2);
    EXPECT_EQ(pBank->GetMessage(2), 0x0520B0u);
    // In the file the LSB is a whole event of its own: delta time 0, the status again, controller
    // 32 (the bank's number 0 plus 32) and the value 5.
    EXPECT_EQ(WrittenBytes(*pBank), Bytes({ 0xB0, 0, 1, 0x00, 0xB0, 32, 5 }));
    // SetValue takes the full 14 bits, so the caller has to put the LSB back in: 2 * 128 + 5 =
    // 261.
    pBank->SetValue((2 << 7) | pBank->GetLsb());
    EXPECT_EQ(pBank->GetValue(), 261) << "a new MSB keeps the LSB";
    pBank->SetLsb(0);
    EXPECT_EQ(pBank->GetMessageCount(), 1) << "without LSB one message, as the file had it";

    CMidiControlEvent sustain(1, 64, 100);
    EXPECT_EQ(sustain.GetParamCount(), 6);
    EXPECT_EQ(sustain.GetParamName(5), "Value");
    // A default-constructed control event has controller 0, which is why its name is the bank's.
    CMidiControlEvent unset;
    EXPECT_EQ(CMidiControlEvent::GetControllerName(unset.GetController()), "@ Bank");
    EXPECT_EQ(CMidiControlEvent::GetControllerName(101), "@ Pegistered MSB");
}

namespace {

// A score chunk that renders nothing itself: only the event list and the links are exercised.
struct TListedControl : IControlChange
{
    int GetEventCount() const override { return 0; }
    int GetEventVoice(int) const override { return -1; }
    int GetController(int) const override { return 64; }
    int GetEventValue(int) const override { return 0; }
    void SetEventValue(CEditTransaction*, int, int) override { }
    int GetEventTime(int) const override { return 0; }
    void MoveToTime(CEditTransaction*, CMidiMeasure*, int) override { }
};

} // namespace

TEST(MidiChannelEventTest, ScoreControlLinksFollowTheEventAndTheChunk)
{
    TListedControl first;
    // The second chunk and the event live on the heap so that the test can destroy either one
    // while the other still refers to it.
    auto second = std::make_unique<TListedControl>();
    auto event = std::make_unique<CMidiControlEvent>(1, 64, 127);
    CMidiControlEvent other(2, 64, 0);
    first.AddControlEvent(&other);
    first.AddControlEvent(event.get());
    EXPECT_EQ(event->GetScoreControl(), &first);
    // AddControlEvent numbers by place in the list: other took 0, so this event gets 1.
    EXPECT_EQ(event->GetScoreControlIndex(), 1);

    // Linked to another chunk: the old one lets it go, the new one lists it under the index given.
    event->LinkScoreControl(second.get(), 5);
    EXPECT_EQ(first.GetControlEvents(), std::vector<CMidiControlEvent*> { &other });
    EXPECT_EQ(second->GetControlEvents(), std::vector<CMidiControlEvent*> { event.get() });
    // The index is the one passed in, not the place in the list, which would be 0.
    EXPECT_EQ(event->GetScoreControlIndex(), 5);
    event->LinkScoreControl(second.get(), 6);
    EXPECT_EQ(second->GetControlEvents().size(), 1u) << "the same chunk keeps one entry";

    // A destroyed event leaves its chunk's list; a destroyed chunk unlinks what it still lists.
    event.reset();
    EXPECT_TRUE(second->GetControlEvents().empty());
    // Adding an event that another chunk still lists moves it: the first chunk lets it go without
    // a separate call.
    second->AddControlEvent(&other);
    EXPECT_TRUE(first.GetControlEvents().empty());
    // The chunk's destructor has to clear the link, because other lives on and would otherwise
    // point to freed memory.
    second.reset();
    EXPECT_EQ(other.GetScoreControl(), nullptr);
    EXPECT_EQ(other.GetScoreControlIndex(), -1);
}

TEST(MidiChannelEventTest, InstrumentStateShapesTheWrittenBytes)
{
    TMidiBench bench(2);
    CMidiInstrument* pInstrument = bench.midi->NewInstrument(0);
    auto* pVolume = new CMidiControlEvent(bench.midi->NextObjectId(), 7, 100);
    bench.pTrack->MoveEventTo(pVolume, 0, false);
    pVolume->SetInstrument(pInstrument);
    EXPECT_EQ(WrittenBytes(*pVolume), Bytes({ 0xB0, 7, 100 }));
    // Muting shows in the bytes without any change to the event, so a writer depends on the
    // instrument's state at the time of writing.
    pInstrument->SetMute(true);
    EXPECT_EQ(WrittenBytes(*pVolume), Bytes({ 0xB0, 7, 0 })) << "a muted instrument's volume";

    auto* pKey = new CMidiKeyPressure(bench.midi->NextObjectId(), 126, 9);
    bench.pTrack->MoveEventTo(pKey, 0, false);
    pKey->SetInstrument(pInstrument);
    // 126 + 5 would be 131, beyond the seven bits of a data byte, so the written key stops at 127.
    pInstrument->SetTranspose(5);
    EXPECT_EQ(WrittenBytes(*pKey), Bytes({ 0xA0, 127, 9 }));

    pInstrument->SetProgram(40);
    auto* pProgram = new CMidiProgramChange(bench.midi->NextObjectId(), 3);
    bench.pTrack->MoveEventTo(pProgram, 0, false);
    pProgram->SetInstrument(pInstrument);
    // While it follows, the event writes the instrument's program 40 and not the 3 it was
    // constructed with.
    pProgram->SetFollowsInstrument(true);
    EXPECT_EQ(WrittenBytes(*pProgram), Bytes({ 0xC0, 40 }));
    pProgram->SetProgram(41);
    EXPECT_EQ(pInstrument->GetProgram(), 41) << "a following program change sets its instrument's";
    std::unique_ptr<CMidiTrackEvent> clone(pProgram->Clone());
    auto* pCloned = static_cast<CMidiProgramChange*>(clone.get());
    // The copy takes the program in force, 41, as its own and drops the tie, so editing the copy
    // does not reach the instrument.
    EXPECT_FALSE(pCloned->FollowsInstrument());
    EXPECT_EQ(pCloned->GetProgram(), 41);
    // The General MIDI name of program 41, counted from zero.
    EXPECT_EQ(pProgram->FormatParam(5, 0), "Viola");
}

TEST(MidiChannelEventTest, ReadingDataBytes)
{
    // The buffer holds the data bytes alone: the status byte has been consumed by the time
    // ReadFromFile is called.
    auto read = [](CMidiEvent& event, const TBytes& data) {
        CMidiFileBuffer buffer(data);
        return event.ReadFromFile(buffer);
    };
    CMidiPitchBend bend;
    // The low seven bits come first: 0 + 0x40 * 128 = 8192, and 8192 is the centre, so the bend is
    // 0.
    EXPECT_TRUE(read(bend, Bytes({ 0x00, 0x40 })));
    EXPECT_EQ(bend.GetBend(), 0);
    EXPECT_TRUE(read(bend, Bytes({ 0x7F, 0x7F })));
    EXPECT_EQ(bend.GetBend(), 8191);
    CMidiControlEvent control;
    EXPECT_TRUE(read(control, Bytes({ 7, 100 })));
    // Controller 7 is a 14-bit one, so the byte read becomes the upper half of the value: 100 *
    // 128 = 12800.
    EXPECT_EQ(control.GetValue(), 100 << 7);
    CMidiProgramChange program;
    EXPECT_FALSE(read(program, TBytes())) << "track data ending after the status byte";
    CMidiKeyPressure key;
    // Key pressure needs a key and a value, and here the data ends after the key.
    EXPECT_FALSE(read(key, Bytes({ 60 })));
}

TEST(MidiMetaEventTest, FileBytesOfEveryClass)
{
    TMidiBench bench(2);
    // The meter is written as numerator, power of two of the denominator, then the last two
    // arguments: 6/8 becomes 06 03, followed by 120 as 78 and 8 as 08.
    bench.pPart->GetSystem(0)->SetTimeSignature(6, 8, 120, 8);
    auto* pMeter = dynamic_cast<CMidiTimeSignature*>(bench.pPart->GetSystem(0)->GetTimeSignatureEvent());
    ASSERT_NE(pMeter, nullptr);
    CMidiTempo tempo(1, 500000);
    CMidiMetaNumber sequence(2, META_SEQUENCE_NUMBER);
    // 258 is 1 * 256 + 2, so the two bytes 01 02 show that the high byte is written first.
    sequence.SetValue(258);
    CMidiMetaData empty(3, 0x60);
    CMidiMetaKeySignature key(4);
    // Three flats are -3, stored as the two's complement byte FD; the second byte is 1 for minor.
    key.SetValues(-3, true);
    CMidiTrackNameText name(5);
    name.SetText("Flute");
    CMidiInstrument* pInstrument = bench.midi->NewInstrument(3);
    CMidiInstrumentNameText instrumentName(6);
    instrumentName.SetInstrument(pInstrument);
    // The instrument is linked before the text is set, and by the end of the test it is expected
    // to bear that text as its name.
    instrumentName.SetText("Oboe");
    CMidiMetaSMPTE smpte(7);
    smpte.SetField(0, 1);
    // Fields 0 and 4 are the first and last of five; the three between stay 0 and are still
    // written.
    smpte.SetField(4, 99);
    CMidiMetaEOT end(8);

    struct TCase
    {
        const CMidiTrackEvent* pEvent;
        TBytes bytes;
    };
    // An instrument name is preceded by a channel prefix event, FF 20 01 03, that tells which
    // channel it belongs to; the 00 after it is the delta time of the name event proper. A type
    // without data, like 0x60 here, still writes its length of 0.
    const TCase cases[] = {
        { &tempo, Bytes({ 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20 }) },
        { pMeter, Bytes({ 0xFF, 0x58, 0x04, 0x06, 0x03, 0x78, 0x08 }) },
        { &sequence, Bytes({ 0xFF, 0x00, 0x02, 0x01, 0x02 }) },
        { &empty, Bytes({ 0xFF, 0x60, 0x00 }) },
        { &key, Bytes({ 0xFF, 0x59, 0x02, 0xFD, 0x01 }) },
        { &name, Bytes({ 0xFF, 0x03, 0x05, 'F', 'l', 'u', 't', 'e' }) },
        { &instrumentName, Bytes({ 0xFF, 0x20, 0x01, 0x03, 0x00, 0xFF, 0x04, 0x04, 'O', 'b', 'o', 'e' }) },
        { &smpte, Bytes({ 0xFF, 0x54, 0x05, 1, 0, 0, 0, 99 }) },
        { &end, Bytes({ 0xFF, 0x2F, 0x00 }) },
    };
    for (const TCase& c : cases)
        EXPECT_EQ(WrittenBytes(*c.pEvent), c.bytes) << c.pEvent->FormatParam(0, 0).GetString();

    // 60000000 microseconds a minute divided by 500000 a quarter note gives 120.
    EXPECT_EQ(tempo.FormatParam(5, 0), "120");
    // The low three bytes are the microseconds, 500000 = 0x07A120, below a top byte of 0x89.
    EXPECT_EQ(tempo.GetMessage(1), 0x8907A120u);
    EXPECT_EQ(pMeter->GetMessage(1), 0x93060300u);
    EXPECT_EQ(pMeter->FormatParam(0, 0), "# Time Signature");
    // Rounds down to a whole power: 6 lies between 4 and 8, so the result is 2.
    EXPECT_EQ(CMidiTimeSignature::DenominatorPower(6), 2);
    EXPECT_EQ(key.FormatParam(5, 0), "3 b");
    EXPECT_EQ(key.FormatParam(6, 0), "Minor");
    EXPECT_EQ(pInstrument->GetName(), "Oboe") << "an instrument name names its instrument";
    EXPECT_EQ(CMidiMetaEvent::GetMetaTypeName(0x7F), "# Sequencer Specyfic");
    EXPECT_EQ(CMidiMetaEvent::GetMetaTypeName(0x33), "# Undefined");
}

TEST(MidiMetaEventTest, ReadingDataAndDataRoundTrips)
{
    CMidiMetaKeySignature key;
    key.SetData(Bytes({ 0xFD, 0x01 }));
    EXPECT_EQ(key.GetKey(), -3);
    EXPECT_TRUE(key.IsMinor());
    // 9 sharps are cut to the limit of 7, and a mode byte other than 0 or 1 still reads as minor.
    key.SetData(Bytes({ 9, 5 }));
    EXPECT_EQ(key.GetKey(), 7) << "clamped";
    EXPECT_TRUE(key.IsMinor());

    CMidiTempo tempo;
    EXPECT_EQ(tempo.GetData(), Bytes({ 0x07, 0xA1, 0x20 }));
    // A tempo needs three bytes; with two, SetData leaves the old value in place, while ReadData
    // below reports the failure.
    tempo.SetData(Bytes({ 0x01, 0x02 }));
    EXPECT_EQ(tempo.GetMicroseconds(), 500000) << "too short for a tempo";
    CMidiFileBuffer shortTempo(Bytes({ 1, 2 }));
    EXPECT_FALSE(tempo.ReadData(2, shortTempo));

    CMidiMetaNumber port(1, META_PORT);
    // A port number is a single byte, unlike the sequence number, which is written with two.
    port.SetData(Bytes({ 5 }));
    EXPECT_EQ(port.GetValue(), 5);
    CMidiMetaData data(1, 0x7F);
    data.SetData(Bytes({ 0x43, 0x7B }));
    EXPECT_EQ(data.FormatParam(5, 0), "43 7B ");
    std::unique_ptr<CMidiTrackEvent> clone(data.Clone());
    EXPECT_EQ(static_cast<CMidiMetaEvent*>(clone.get())->GetData(), Bytes({ 0x43, 0x7B }));
    EXPECT_EQ(clone->GetSubtype(), 0x7Fu);

    struct TLyric
    {
        const char* text;
        const char* syllable;
        bool bEndsWord;
    };
    // A trailing space ends the word and a trailing hyphen carries it on, and both are cut from
    // the syllable. Text with neither mark does not end the word, and an empty text shows as an
    // underscore.
    const TLyric lyrics[]
        = { { "la ", "la", true }, { "glo-", "glo", false }, { "x", "x", false }, { "", "_", false } };
    for (const TLyric& l : lyrics) {
        CMidiLyricText lyric;
        lyric.SetText(l.text);
        EXPECT_EQ(lyric.GetSyllable(), l.syllable) << l.text;
        EXPECT_EQ(lyric.EndsWord(), l.bEndsWord) << l.text;
    }
}

TEST(MidiMetaEventTest, TempoEditsRefuseTemposWithoutMicrosecondsAndMetersStayAtTheBarStart)
{
    // Zero and negative tempos give 0 microseconds instead of reaching the division.
    EXPECT_EQ(CMidiTempo::ConvertTempo(0), 0);
    EXPECT_EQ(CMidiTempo::ConvertTempo(-5), 0);
    EXPECT_EQ(CMidiTempo::ConvertTempo(120), 500000);
    CMidiTempo loose(1, 0);
    EXPECT_EQ(loose.GetBpm(), 0);

    TMidiBench bench(2);
    auto* pTempo = new CMidiTempo(bench.midi->NextObjectId(), 500000);
    bench.pTrack->PlaceEvent(pTempo, 480);
    // The rows run in turn on one tempo, so the 1000000 expected after 0 and after 70000000 is
    // what the first row left behind. 60000000 / 70000000 is 0 in whole microseconds, which is
    // refused like a tempo of 0. ApplyParam still returns true for a refused value, since the
    // column was its own.
    for (const auto& [nBpm, nMicroseconds] : std::vector<std::pair<int, int>> {
             { 60, 1000000 }, { 0, 1000000 }, { 70000000, 1000000 }, { 240, 250000 } }) {
        CMidiNumericParam bpm(pTempo, 5, nBpm);
        EXPECT_TRUE(pTempo->ApplyParam(&bench.transaction, &bpm)) << nBpm;
        EXPECT_EQ(pTempo->GetMicroseconds(), nMicroseconds) << nBpm;
    }
    CMidiNumericParam wrongColumn(pTempo, 6, 90);
    // False is the answer for a column the tempo does not handle, here 6 instead of 5.
    EXPECT_FALSE(pTempo->ApplyParam(&bench.transaction, &wrongColumn));

    // A time signature sits at its bar's start whatever time it is given.
    bench.pPart->GetSystem(1)->SetTimeSignature(3, 4, 120, 8);
    CMidiMetaEvent* pMeter = bench.pPart->GetSystem(1)->GetTimeSignatureEvent();
    ASSERT_NE(pMeter, nullptr);
    pMeter->SetTimes(100, 200);
    EXPECT_EQ(pMeter->GetTime(), 0);
    EXPECT_EQ(pMeter->GetTimeOf(1), 0);
}

TEST(MidiSysExEventTest, SystemExclusiveAndCommonBytes)
{
    CMidiSysExEvent sysex;
    CMidiFileBuffer buffer(Bytes({ 0x7E, 0x7F, 0x09, 0x01, 0xF7 }));
    // The closing F7 is part of the data: it counts in the length of 5 and shows in the hex text.
    ASSERT_TRUE(sysex.ReadData(5, buffer));
    EXPECT_EQ(WrittenBytes(sysex), Bytes({ 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7 }));
    EXPECT_EQ(sysex.FormatParam(0, 0), "System Exclusive");
    EXPECT_EQ(sysex.FormatParam(5, 0), "7E 7F 09 01 F7 ");
    EXPECT_EQ(sysex.GetMessageCount(), 0);

    // A common message goes into the file as an F7 packet: the length counts the kind byte, so a
    // tune request without data has length 1.
    CMidiSysCommon tune(1, 0xF6);
    EXPECT_EQ(WrittenBytes(tune), Bytes({ 0xF7, 0x01, 0xF6 }));
    CMidiSysCommon read;
    CMidiFileBuffer packet(Bytes({ 0xF1, 0x20 }));
    ASSERT_TRUE(read.ReadData(2, packet));
    // A first byte of F1 becomes the kind and leaves just 20 as raw data; when written, the kind
    // is put in front again.
    EXPECT_EQ(read.GetKind(), 0xF1u);
    EXPECT_EQ(read.FormatParam(0, 0), "Time Code");
    EXPECT_EQ(WrittenBytes(read), Bytes({ 0xF7, 0x02, 0xF1, 0x20 }));
    // GetData has to include the kind and SetData has to take it off again, or the byte would be
    // lost or doubled on the way round.
    read.SetData(read.GetData());
    EXPECT_EQ(read.GetRawData(), Bytes({ 0x20 })) << "SetData(GetData()) changes nothing";
    // F0 stays data here: ChangeData does not look for a kind in the first byte, as ReadData does.
    read.ChangeData(nullptr, Bytes({ 0xF0, 0x43, 0x10, 0xF7 }));
    EXPECT_EQ(read.GetKind(), 0xF1u) << "editing the data keeps the kind";

    CMidiSysCommon simple;
    // 42 is below F0 and so no kind: both bytes stay data, and no extra byte is written in front
    // of them.
    CMidiFileBuffer low(Bytes({ 0x42, 0x01 }));
    ASSERT_TRUE(simple.ReadData(2, low));
    EXPECT_EQ(simple.FormatParam(0, 0), "Simple");
    EXPECT_EQ(WrittenBytes(simple), Bytes({ 0xF7, 0x02, 0x42, 0x01 }));
    CMidiFileBuffer none;
    EXPECT_FALSE(sysex.ReadData(1, none));

    // A packet without bytes, and one of a single zero byte, write back as they were read.
    struct TPacket
    {
        std::vector<BYTE> data;
        std::vector<BYTE> written;
    };
    // The two packets differ in whether a zero byte is there at all, so a kind of 0 must not be
    // mistaken for an absent byte. Reading, copying and setting the data back each have to keep
    // that difference.
    for (const TPacket& p : { TPacket { {}, { 0xF7, 0x00 } }, TPacket { { 0x00 }, { 0xF7, 0x01, 0x00 } } }) {
        CMidiSysCommon packet;
        CMidiFileBuffer bytes(p.data);
        ASSERT_TRUE(packet.ReadData((long long)p.data.size(), bytes));
        EXPECT_EQ(WrittenBytes(packet), p.written) << p.data.size();
        std::unique_ptr<CMidiTrackEvent> pClone(packet.Clone());
        EXPECT_EQ(WrittenBytes(*pClone), p.written) << "a copy " << p.data.size();
        packet.SetData(packet.GetData());
        EXPECT_EQ(WrittenBytes(packet), p.written) << "SetData(GetData()) " << p.data.size();
    }
}

TEST(MidiSysExEventTest, KindNamesHexEditsAndRefusedLengths)
{
    const struct
    {
        DWORD kind;
        const char* pszName;
    } kNames[] = { { 0xF1, "Time Code" }, { 0xF2, "Song Position" }, { 0xF3, "Song Selection" },
        { 0xF4, "Simple" }, { 0xF5, "Simple" }, { 0xF6, "Tune Request" }, { 0xF7, "End of System Exclusive" },
        { 0xF8, "Real Time Clock" }, { 0xF9, "Simple" }, { 0xFA, "Real Time Start" },
        { 0xFB, "Real Time Continue" }, { 0xFC, "Real Time Stop" }, { 0xFD, "Simple" },
        { 0xFE, "Real Time Sensing" }, { 0xFF, "Real Time Reset" }, { 0x10, "Simple" } };
    for (const auto& c : kNames) {
        CMidiSysCommon event(1, c.kind);
        EXPECT_EQ(event.FormatParam(0, 0), c.pszName) << std::hex << c.kind;
    }

    CMidiSysExEvent sysex;
    CMidiFileBuffer buffer(Bytes({ 0x01, 0x02 }));
    // A negative length is refused even though the buffer has bytes to give.
    EXPECT_FALSE(sysex.ReadData(-1, buffer));
    EXPECT_EQ(sysex.GetParamName(5), "SysEx data");
    EXPECT_EQ(sysex.FormatParam(5, 0), "") << "no data, no text";

    // Edited as hex text: the bytes change as one step; other parameters are the base's.
    TMidiBench bench(1);
    auto* pPlaced = new CMidiSysExEvent(bench.midi->NextObjectId());
    bench.Bar(0)->AddEvent(pPlaced);
    std::unique_ptr<CMidiParam> pParam(pPlaced->CreateParam(5));
    auto* pHex = dynamic_cast<CMidiHexDataParam*>(pParam.get());
    ASSERT_NE(pHex, nullptr);
    // The parameter starts from the event's present data, which is still empty.
    EXPECT_TRUE(pHex->GetBytes().empty());
    // Parse fills the parameter alone; the event keeps its old bytes until ApplyParam hands them
    // over within the transaction.
    ASSERT_TRUE(pHex->Parse("F0 43 10 F7"));
    EXPECT_TRUE(pPlaced->ApplyParam(&bench.transaction, pHex));
    EXPECT_EQ(pPlaced->GetRawData(), Bytes({ 0xF0, 0x43, 0x10, 0xF7 }));
    EXPECT_EQ(pPlaced->FormatParam(5, 0), "F0 43 10 F7 ");
    // Column 4 is not the hex column, so the bytes it carries are refused and the earlier data
    // stays.
    CMidiHexDataParam wrongIndex(pPlaced, 4, { 0x01 });
    EXPECT_FALSE(pPlaced->ApplyParam(&bench.transaction, &wrongIndex));
    EXPECT_EQ(pPlaced->GetRawData(), Bytes({ 0xF0, 0x43, 0x10, 0xF7 }));
}

TEST(MidiEventsTest, SetValueStoresEachClassesFirstDataValue)
{
    // Two sharps in minor, so that a test can see whether a new key number disturbs the mode.
    const auto minorKey = [] {
        auto pKey = std::make_shared<CMidiMetaKeySignature>();
        pKey->SetValues(2, true);
        return pKey;
    };
    const struct
    {
        const char* pszName;
        std::shared_ptr<CMidiTrackEvent> pEvent;
        int nValue;
        // Casts down without a check, so the reader in a row has to match the class of the event
        // in that row.
        std::function<int(const CMidiTrackEvent&)> read;
        int nStored;
    } kCases[] = {
        { "tempo microseconds", std::make_shared<CMidiTempo>(), 400000,
            [](const CMidiTrackEvent& e) { return static_cast<const CMidiTempo&>(e).GetBpm(); }, 150 },
        { "key sharps clamped", minorKey(), -9,
            [](const CMidiTrackEvent& e) { return static_cast<const CMidiMetaKeySignature&>(e).GetKey(); },
            -7 },
        { "key keeps its mode", minorKey(), 3,
            [](const CMidiTrackEvent& e) {
                return int(static_cast<const CMidiMetaKeySignature&>(e).IsMinor());
            },
            1 },
        { "7-bit controller", std::make_shared<CMidiControlEvent>(-1, 64, 0), 200,
            [](const CMidiTrackEvent& e) { return static_cast<const CMidiControlEvent&>(e).GetValue(); },
            72 },
        { "sequence number", std::make_shared<CMidiMetaNumber>(-1, META_SEQUENCE_NUMBER), 513,
            [](const CMidiTrackEvent& e) { return static_cast<const CMidiMetaNumber&>(e).GetValue(); }, 513 },
    };
    // SetValue is called through the base class, and the reader checks what the class made of it:
    // 400000 microseconds read as 60000000 / 400000 = 150 bpm, -9 sharps stop at -7, and 200 in a
    // 7-bit controller keeps its low seven bits, 200 - 128 = 72.
    for (const auto& c : kCases) {
        c.pEvent->SetValue(c.nValue);
        EXPECT_EQ(c.read(*c.pEvent), c.nStored) << c.pszName;
    }
}

} // namespace
} // namespace qm
