// Standard MIDI Files: the reader over hand-made byte fixtures and damaged files, the writer's file
// structure and its failures, and both directions against python3-mido and timidity.
#include "midi/model/midichannelevents.h"
#include "midi/model/midifilereader.h"
#include "midi/model/midifilewriter.h"
#include "midi/model/midimetaevents.h"
#include "midi/model/midisysexevent.h"
#include "midi/model/tests/midifixture.h"
#include "midi/model/tests/midifixtures.h"
#include "score/model/playorder.h"
#include "testdata.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <sys/stat.h>

namespace qm {

namespace test {

namespace {

// pszFormat must consume exactly one long long, since the tick is the sole argument passed to it.
// The callers use "%08lld", so a tick of up to eight digits has a fixed width and lines can later
// be ordered as plain text.
std::string FormatLine(const char* pszFormat, long long tick, const std::string& rest)
{
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, pszFormat, tick);
    return prefix + rest;
}

// Puts a space before each number, the first included, so the result can be appended straight to a
// word: "note" followed by the values 0, 60, 100 gives "note 0 60 100". An empty list gives an
// empty string.
std::string Join(std::initializer_list<long long> values)
{
    std::string text;
    for (long long v : values)
        text += " " + std::to_string(v);
    return text;
}

// Gives two upper-case digits per byte with a space in front, so 'x' becomes " 78". The buffer of
// four holds exactly the space, the two digits and the terminating zero.
std::string HexBytes(const std::vector<BYTE>& bytes)
{
    std::string text;
    for (BYTE b : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", b);
        text += hex;
    }
    return text;
}

} // namespace

// Turns a track into text lines that can be compared with literals in the tests or with the output
// of the Python script, so the format here and in that script must change together. An event
// becomes a zero-padded tick, a keyword and its values, for example "00000000 note 0 60 100
// 00000096 50": channel, key, velocity, end tick, release velocity.
std::vector<std::string> DumpTrack(const CMidiTrack& track)
{
    std::vector<std::string> lines;
    for (const CMidiMeasure* pMeasure = track.GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
        for (const CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            const long long tick = pEvent->GetAbsTime();
            const auto* pChannelEvent = dynamic_cast<const CMidiEvent*>(pEvent);
            // Events that belong to no channel get -1. The value stays unused for them, because
            // the sysex and meta lines below carry no channel.
            const long long channel = pChannelEvent ? pChannelEvent->GetChannel() : -1;
            std::string rest;
            if (const auto* pNote = dynamic_cast<const CMidiNote*>(pEvent)) {
                // A note crossing a bar line is stored as a chain of tied notes, one per measure.
                // The head of the chain is printed for the whole chain, so the later members are
                // skipped here; otherwise one sounding note would show up several times.
                if (pNote->GetTiePrevious())
                    continue;
                char end[16];
                // The line shows the end tick rather than the length: a note at 400 with a tied
                // duration of 200 prints 00000600.
                std::snprintf(end, sizeof end, " %08lld", tick + pNote->GetTiedDuration(0));
                // The release velocity is taken from the last note of the chain, as that is the
                // one where the key goes up.
                rest = " note" + Join({ channel, pNote->GetKey(), pNote->GetVelocity() }) + end
                    + Join({ pNote->GetLastTied()->GetReleaseVelocity() });
            } else if (const auto* pControl = dynamic_cast<const CMidiControlEvent*>(pEvent)) {
                // Messages are numbered from 1. A control event that also carries an LSB stands
                // for more than one MIDI message, so it yields a line per message and adds them
                // itself instead of going through the common push_back below.
                for (int n = 1; n <= pControl->GetMessageCount(); ++n) {
                    // The packed message holds the controller number in its second byte and the
                    // value in its third; the masks keep the seven data bits of each.
                    const DWORD message = pControl->GetMessage(n);
                    lines.push_back(FormatLine("%08lld", tick,
                        " cc" + Join({ channel, (message >> 8) & 0x7F, (message >> 16) & 0x7F })));
                }
                continue;
            } else if (const auto* pProgram = dynamic_cast<const CMidiProgramChange*>(pEvent)) {
                rest = " pc" + Join({ channel, pProgram->GetProgram() });
            } else if (const auto* pBend = dynamic_cast<const CMidiPitchBend*>(pEvent)) {
                rest = " pb" + Join({ channel, pBend->GetBend() });
            } else if (const auto* pKey = dynamic_cast<const CMidiKeyPressure*>(pEvent)) {
                rest = " kp" + Join({ channel, pKey->GetKey(), pKey->GetPressure() });
            } else if (const auto* pPressure = dynamic_cast<const CMidiChannelPressure*>(pEvent)) {
                rest = " cp" + Join({ channel, pPressure->GetPressure() });
            } else if (const auto* pSysEx = dynamic_cast<const CMidiSysExEvent*>(pEvent)) {
                std::vector<BYTE> data = pSysEx->GetData();
                // The closing F7 is cut off so that the text is the same whether or not the stored
                // data includes it. The work is done on a copy, so the event stays as it is.
                if (!data.empty() && data.back() == 0xF7)
                    data.pop_back();
                rest = " sysex" + HexBytes(data);
            } else if (const auto* pMeta = dynamic_cast<const CMidiMetaEvent*>(pEvent)) {
                // The End of Track is left out of the dump, so a track holding nothing else gives
                // an empty list.
                if (pMeta->GetMetaType() == META_END_OF_TRACK)
                    continue;
                char type[8];
                std::snprintf(type, sizeof type, " %02X", unsigned(pMeta->GetMetaType()));
                rest = std::string(" meta") + type + HexBytes(pMeta->GetData());
            } else {
                // Event classes without a text form are passed over silently, so a matching dump
                // says nothing about them.
                continue;
            }
            lines.push_back(FormatLine("%08lld", tick, rest));
        }
    }
    // Sorting removes the influence of the order in which events of one tick are stored, so two
    // dumps can be equal although such events are stored the other way round. Thanks to the zero
    // padding the text order is also the time order.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Joins the dumps of the tracks in document order, with "T0 ", "T1 " and so on in front. Lines are
// sorted within a track and not across tracks, so text comparing equal also means that the events
// sit in the same tracks.
std::vector<std::string> DumpDocument(const CMidi& midi)
{
    std::vector<std::string> lines;
    int nTrack = 0;
    for (const CMidiTrack* pTrack = midi.GetFirstTrack(); pTrack;
         pTrack = midi.GetNextTrack(pTrack), ++nTrack) {
        for (const std::string& line : DumpTrack(*pTrack))
            lines.push_back("T" + std::to_string(nTrack) + " " + line);
    }
    return lines;
}

} // namespace test

namespace {

using test::Bytes;
using test::DumpDocument;
using test::DumpTrack;
using test::Smf;
using test::TBytes;

// What a read left behind, copied out of the reader because the reader lives no longer than the
// constructor of TReadBench. An error text can stand next to bRead being true: a dropped track is
// reported that way.
struct TReadResult
{
    bool bRead = false;
    CString error;
    std::size_t nPosition = 0;
};

// A MIDI document read from bytes, on the fake host.
struct TReadBench
{
    // The host is attached before the read, so the document already has it while the reader fills
    // it. The reader gets an empty path, as the bytes come from memory. A failed read is not
    // reported here; the tests look at result.
    explicit TReadBench(const TBytes& bytes)
    {
        host.SetMidi(midi.get());
        midi->AttachDocument(&host);
        CMidiFileReader reader("");
        result.bRead = reader.ReadFromMemory(bytes, *midi);
        result.error = reader.GetError();
        result.nPosition = reader.GetErrorPosition();
    }
    // Destroys the document first, while the host it is attached to still exists.
    ~TReadBench() { midi.reset(); }

    // Tracks count from 0. An index past the last track gives an empty list, just as a track
    // without printable events does.
    std::vector<std::string> Lines(int nTrack = 0) const
    {
        int n = 0;
        for (const CMidiTrack* pTrack = midi->GetFirstTrack(); pTrack;
             pTrack = midi->GetNextTrack(pTrack), ++n) {
            if (n == nTrack)
                return DumpTrack(*pTrack);
        }
        return {};
    }

    // Declared before midi on purpose: members are destroyed in reverse order, so the host
    // outlives the document that refers to it.
    test::CFakeMidiHost host;
    std::unique_ptr<CMidi> midi = std::make_unique<CMidi>();
    TReadResult result;
};

// Builds track data from readable pieces; the parts are joined in the given order with nothing
// between them.
TBytes Concat(std::initializer_list<TBytes> parts)
{
    TBytes bytes;
    for (const TBytes& part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

// Wraps a MIDI file in a RIFF container of form RMID, with extraChunk, which must bring its own
// identifier and length, placed before the data chunk. The size field of the outer RIFF chunk
// stays 0, and the tests expect such a file to read all the same.
TBytes Riff(const TBytes& smf, const TBytes& extraChunk)
{
    TBytes bytes = Bytes({ 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'R', 'M', 'I', 'D' });
    bytes.insert(bytes.end(), extraChunk.begin(), extraChunk.end());
    // RIFF lengths are little-endian, unlike those inside the MIDI file. Just the two low bytes
    // are filled in, so the wrapped file must stay below 65,536 bytes; a length of 300 is written
    // as 0x2C, 0x01, 0, 0.
    const TBytes data
        = Bytes({ 'd', 'a', 't', 'a', int(smf.size() & 0xFF), int(smf.size() >> 8 & 0xFF), 0, 0 });
    return Concat({ bytes, data, smf });
}

// A complete End of Track event with its delta-time of 0 in front, ready to close the data of a
// track.
const TBytes kEnd = Bytes({ 0x00, 0xFF, 0x2F, 0x00 });

TEST(MidiFileReaderTest, EdgeCasesOfTheReader)
{
    // A note of 96 ticks on channel 0 in one track.
    const TBytes note = Smf(1, 96, { Concat({ Bytes({ 0x00, 0x90, 60, 100, 0x60, 0x80, 60, 50 }), kEnd }) });
    // The delta-time 0x60 before the note-off is 96 ticks, hence the end tick 96; the last number
    // is the release velocity 50.
    const std::vector<std::string> noteLines = { "00000000 note 0 60 100 00000096 50" };
    {
        TReadBench bench(Riff(note, Bytes({ 'L', 'I', 'S', 'T', 4, 0, 0, 0, 'a', 'b', 'c', 'd' })));
        EXPECT_TRUE(bench.result.bRead) << "RIFF with another sub-chunk before data";
        EXPECT_EQ(bench.Lines(), noteLines);
    }
    {
        TBytes wave = Riff(note, {});
        // Offset 8 is the first letter of the form type, behind "RIFF" and the four length bytes,
        // so the form becomes "WMID".
        wave[8] = 'W';
        TReadBench bench(wave);
        EXPECT_FALSE(bench.result.bRead) << "a RIFF form other than RMID";
        // A foreign RIFF form is refused without any text, unlike the damaged files tested further
        // down, so a caller cannot rely on the error text alone to detect a failed read.
        EXPECT_TRUE(bench.result.error.IsEmpty());
    }
    {
        // A header of length 10 has its 4 extra bytes skipped.
        TBytes longHeader = note;
        // Byte 7 is the low byte of the big-endian header length. The extra bytes go in at offset
        // 14, right behind the six standard header bytes, and the track chunk follows them.
        longHeader[7] = 10;
        longHeader.insert(longHeader.begin() + 14, { 1, 2, 3, 4 });
        TReadBench bench(longHeader);
        EXPECT_TRUE(bench.result.bRead);
        EXPECT_EQ(bench.Lines(), noteLines);
    }
    {
        TReadBench bench(Smf(1, 96, {}));
        EXPECT_TRUE(bench.result.bRead) << "no tracks: an empty document";
        EXPECT_EQ(bench.midi->GetPartCount(), 0);
    }
    {
        // Running status continues across a meta event; a note-on of velocity 0 ends the note with
        // release velocity 64.
        TReadBench bench(Smf(0, 96,
            { Concat({ Bytes({ 0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01, 0x01, 'x', 0x60, 60, 0 }), kEnd }) }));
        EXPECT_TRUE(bench.result.bRead);
        EXPECT_EQ(bench.Lines(),
            (std::vector<std::string> { "00000000 meta 01 78", "00000000 note 0 60 100 00000096 64" }));
        EXPECT_EQ(bench.midi->GetFileFormat(), 0);
    }
    {
        // Overlapping notes of one key and channel close last-in first-out, across tracks; an
        // unmatched note-off is dropped.
        TReadBench bench(Smf(1, 96,
            { Bytes({ 0x00, 0x91, 60, 100, 0x0A, 0x91, 60, 90, 0x30, 0xFF, 0x2F, 0x00 }),
                Concat({ Bytes({ 0x14, 0x81, 60, 30, 0x0A, 0x81, 60, 40, 0x00, 0x81, 61, 1 }), kEnd }) }));
        EXPECT_TRUE(bench.result.bRead);
        // The first track reaches its end at 10 + 48 = 58, so both notes are still open when the
        // second track releases them. The release at 20 with velocity 30 closes the note struck at
        // 10, and the one at 30 with velocity 40 closes the older note.
        EXPECT_EQ(bench.Lines(0),
            (std::vector<std::string> {
                "00000000 note 1 60 100 00000030 40", "00000010 note 1 60 90 00000020 30" }));
        EXPECT_TRUE(bench.Lines(1).empty());
    }
    {
        // Controller 7 and 39 at one tick become one 14-bit event; 39 at another tick stays apart.
        TReadBench bench(Smf(1, 96,
            { Concat({ Bytes({ 0x00, 0xB0, 7, 100, 0x00, 0xB0, 39, 21, 0x05, 0xB0, 39, 9 }), kEnd }) }));
        EXPECT_TRUE(bench.result.bRead);
        const CMidiTrack* pTrack = bench.midi->GetFirstTrack();
        const auto* pVolume
            = dynamic_cast<const CMidiControlEvent*>(pTrack->FindEventAt(0, MIDI_CONTROL_CHANGE, 7));
        ASSERT_NE(pVolume, nullptr);
        // The value of controller 7 fills the upper seven bits and that of controller 39 the lower
        // seven: 100 * 128 + 21 = 12821.
        EXPECT_EQ(pVolume->GetValue(), 100 << 7 | 21);
        EXPECT_NE(pTrack->FindEventAt(5, MIDI_CONTROL_CHANGE, 39), nullptr);
        // The merged LSB must not remain as an event of its own, or it would stand twice in the
        // document.
        EXPECT_EQ(pTrack->FindEventAt(0, MIDI_CONTROL_CHANGE, 39), nullptr);
    }
    {
        // A program change as a channel's first event: an instrument of program 0, and a second of
        // program 5 that the program change follows.
        TReadBench bench(Smf(
            1, 96, { Concat({ Bytes({ 0x00, 0xC2, 5, 0x00, 0x92, 64, 80, 0x10, 0x92, 64, 0 }), kEnd }) }));
        EXPECT_TRUE(bench.result.bRead);
        const auto* pProgram = dynamic_cast<const CMidiProgramChange*>(
            bench.midi->GetFirstTrack()->FindEventAt(0, MIDI_PROGRAM_CHANGE, 0));
        ASSERT_NE(pProgram, nullptr);
        // The program change takes its program from the instrument it is linked to, so both have
        // to agree on 5.
        EXPECT_TRUE(pProgram->FollowsInstrument());
        EXPECT_EQ(pProgram->GetInstrument()->GetProgram(), 5);
        EXPECT_EQ(bench.midi->GetInstrumentList()->GetCount(), 2);
    }
    {
        // A time signature 10 ticks before a bar line starts the next bar; one at half a bar stays.
        TReadBench bench(Smf(1, 120,
            { Concat({ Bytes({ 0x83, 0x56, 0xFF, 0x58, 0x04, 3, 2, 24, 8 }),
                Bytes({ 0x87, 0x0E, 0xFF, 0x58, 0x04, 5, 3, 24, 8 }),
                Bytes({ 0x00, 0xFF, 0x58, 0x04, 0, 2, 24, 8 }), kEnd }) }));
        EXPECT_TRUE(bench.result.bRead);
        CMidiPart* pPart = bench.midi->GetPart(0);
        // The first delta-time 83 56 is 3 * 128 + 86 = 470 ticks. A 4/4 bar at division 120 has
        // 480 ticks, so the event falls into bar 0, which nevertheless keeps 4/4 because the
        // change is moved to the bar line.
        EXPECT_EQ(pPart->GetSystem(0)->GetNumerator(), 4);
        EXPECT_EQ(pPart->GetSystem(1)->GetNumerator(), 3);
        // This time counts from the start of the bar: 0 shows that the event now sits on the bar
        // line at 480 and no longer 10 ticks before it.
        EXPECT_EQ(pPart->GetSystem(1)->GetTimeSignatureEvent()->GetTime(), 0);
        // 470 + 910 = 1380: exactly half of the bar of 360 ticks that starts at 1200.
        EXPECT_EQ(pPart->GetSystem(3)->GetStartTime(), 1200);
        // With 3/4 from tick 480 on, bars start at 480, 840 and 1200, so index 3 is the bar in
        // question. The change at half a bar applies to the bar it lies in.
        EXPECT_EQ(pPart->GetSystem(3)->GetNumerator(), 5);
        // The file stores the denominator as a power of two, so the byte 3 means 2^3 = 8.
        EXPECT_EQ(pPart->GetSystem(3)->GetDenominator(), 8)
            << "numerator 0 is dropped; the bar keeps its meter";
    }
    {
        // Format 2: one part per track; the part of the first track ends up last. Events after the
        // End of Track are not read, and pending notes end there.
        TReadBench bench(Smf(2, 96,
            { Concat({ Bytes({ 0x00, 0xFF, 0x03, 0x01, 'A', 0x00, 0x90, 50, 60, 0x30, 0xFF, 0x2F, 0x00, 0x00,
                  0x90, 51, 60 }) }),
                Concat({ Bytes({ 0x00, 0xFF, 0x03, 0x01, 'B' }), kEnd }),
                Concat({ Bytes({ 0x00, 0xFF, 0x03, 0x01, 'C' }), kEnd }) }));
        EXPECT_TRUE(bench.result.bRead);
        ASSERT_EQ(bench.midi->GetPartCount(), 3);
        EXPECT_EQ(bench.midi->GetPart(0)->GetFirstTrack()->GetName(), "B");
        EXPECT_EQ(bench.midi->GetPart(1)->GetFirstTrack()->GetName(), "C");
        EXPECT_EQ(bench.midi->GetPart(2)->GetFirstTrack()->GetName(), "A");
        // The note has no release of its own. It is closed at tick 48, where the End of Track
        // stands, and gets its strike velocity 60 as release velocity. Key 51 comes after that
        // event and must not appear.
        EXPECT_EQ(DumpTrack(*bench.midi->GetPart(2)->GetFirstTrack()),
            (std::vector<std::string> { "00000000 meta 03 41", "00000000 note 0 50 60 00000048 60" }));
    }
}

TEST(MidiFileReaderTest, TracksMergeAtOneTickInTurnAndAChannelPrefixNamesItsInstrument)
{
    // Track 1 strikes key 60 at 0 and at 10 and ends at 30; track 2 releases key 60 at 10. Whose
    // event at 10 comes first decides which note the release closes. (Lines show the end tick.)
    const TBytes strikes = Bytes({ 0x00, 0x90, 60, 100, 0x0A, 0x90, 60, 90, 0x14, 0xFF, 0x2F, 0x00 });
    {
        // Equal times: file order.
        TReadBench bench(Smf(1, 96, { strikes, Concat({ Bytes({ 0x0A, 0x80, 60, 40 }), kEnd }) }));
        ASSERT_TRUE(bench.result.bRead);
        // Both strikes are taken before the release, which closes the newest note: the one struck
        // at 10 ends at 10 with length 0. The note from tick 0 stays open until its track ends at
        // 30 and gets its own velocity 100 as release velocity.
        EXPECT_EQ(bench.Lines(0),
            (std::vector<std::string> {
                "00000000 note 0 60 100 00000030 100", "00000010 note 0 60 90 00000010 40" }));
    }
    {
        // Track 2's text at 5 brings it to 10: the track just read goes first.
        TReadBench bench(Smf(1, 96,
            { strikes, Concat({ Bytes({ 0x05, 0xFF, 0x01, 0x01, 'x', 0x05, 0x80, 60, 40 }), kEnd }) }));
        ASSERT_TRUE(bench.result.bRead);
        // Here the release is taken before the second strike, so the note from tick 0 is the one
        // open and ends at 10. The note struck at 10 then lasts to the end of its track at 30.
        EXPECT_EQ(bench.Lines(0),
            (std::vector<std::string> {
                "00000000 note 0 60 100 00000010 40", "00000010 note 0 60 90 00000030 90" }));
    }
    {
        // A channel prefix gives an instrument name the instrument of that channel.
        TReadBench bench(Smf(1, 96,
            { Concat({ Bytes({ 0x00, 0xFF, 0x20, 0x01, 0x03, 0x00, 0xFF, 0x04, 0x04, 'O', 'b', 'o', 'e' }),
                kEnd }) }));
        ASSERT_TRUE(bench.result.bRead);
        const auto* pName = dynamic_cast<const CMidiInstrumentNameText*>(
            bench.midi->GetFirstTrack()->FindEventAt(0, MIDI_META, META_INSTRUMENT_NAME));
        ASSERT_NE(pName, nullptr);
        ASSERT_NE(pName->GetInstrument(), nullptr);
        // An instrument name carries no channel in the file; the 3 comes from the prefix event
        // standing before it.
        EXPECT_EQ(pName->GetInstrument()->GetChannel(), 3);
        EXPECT_EQ(pName->GetInstrument()->GetName(), "Oboe");
    }
}

// Feeds the reader one kind of damage per case and checks the error text, the byte offset reported
// with it and that nothing of the file stays in the document.
TEST(MidiFileReaderTest, DamagedFilesGiveTheirErrorAndAnEmptyDocument)
{
    const CString missing = "MIDI File does not exist.";
    const CString notMidi = "This is not MIDI file";
    const CString trackHeader = "Wrong MIDI track header";
    const CString status = "Wrong MIDI status byte";
    const CString end = "Unexpected end of MIDI file";
    const CString division = CMidiFileReader::kUnsupportedDivisionText;
    const TBytes goodTrack = Concat({ Bytes({ 0x00, 0x90, 60, 100, 0x60, 0x80, 60, 50 }), kEnd });
    TBytes truncatedHeader = Smf(1, 96, {});
    // Twelve bytes keep the chunk header, the format and the track count but cut off the division.
    truncatedHeader.resize(12);
    TBytes missingTrack = Smf(1, 96, { goodTrack });
    // Byte 11 is the low byte of the track count, so two tracks are announced and one is there.
    // Its 12 data bytes end at 34, where the second chunk header is looked for.
    missingTrack[11] = 2;
    TBytes longTrack = Smf(1, 96, { goodTrack });
    // Byte 21 is the low byte of the track length, which now reaches one byte past the end of the
    // file. The error points to 22, where the data of the track starts.
    longTrack[21] += 1;
    TBytes otherChunk = Smf(1, 96, { goodTrack });
    // Offset 14 is the first letter of the track chunk's identifier.
    otherChunk[14] = 'X';
    // The text in what names the case in a failure message; nPosition is an offset into bytes,
    // counted from the start of the file and, for the RIFF case, from the start of the container.
    struct TCase
    {
        const char* what;
        TBytes bytes;
        CString error;
        std::size_t nPosition;
    };
    // To check a position: the file header takes 14 bytes and a track header 8, so track data
    // starts at 22 and the first status byte stands at 23. In the case of the five-byte quantity
    // the note-on takes offsets 22 to 25 and the quantity starts at 26; after its fourth byte,
    // with no end in sight, the reader stands at 30.
    const TCase cases[] = {
        { "empty", {}, missing, 0 },
        { "7 bytes", Bytes({ 'M', 'T', 'h', 'd', 0, 0, 0 }), missing, 0 },
        { "header length 5", Bytes({ 'M', 'T', 'h', 'd', 0, 0, 0, 5, 0, 1, 0, 0, 0 }), notMidi, 8 },
        { "truncated header", truncatedHeader, end, 12 },
        { "announced track missing", missingTrack, end, 34 },
        { "track length past the end", longTrack, end, 22 },
        { "not a track chunk", otherChunk, trackHeader, 14 },
        { "division 0", Smf(1, 0, { goodTrack }), division, 12 },
        { "SMPTE division", Smf(1, 0xE728, { goodTrack }), division, 12 },
        { "division above 16383", Smf(1, 16384, { goodTrack }), division, 12 },
        { "data byte before any status", Smf(1, 96, { Concat({ Bytes({ 0x00, 60, 100 }), kEnd }) }), status,
            23 },
        { "status 0xF4", Smf(1, 96, { Concat({ Bytes({ 0x00, 0xF4 }), kEnd }) }), status, 23 },
        { "channel message cut by the track end", Smf(1, 96, { Bytes({ 0x00, 0x90, 60 }) }), end, 25 },
        { "meta length past the end", Smf(1, 96, { Bytes({ 0x00, 0xFF, 0x01, 0x20, 'a' }) }), end, 26 },
        { "sysex length past the end", Smf(1, 96, { Bytes({ 0x00, 0xF0, 0x7F, 1 }) }), end, 25 },
        { "meta data too short for its class",
            Smf(1, 96, { Concat({ Bytes({ 0x00, 0xFF, 0x51, 0x02, 7, 0xA1 }), kEnd }) }), end, 26 },
        { "quantity of five bytes",
            Smf(1, 96,
                { Concat(
                    { Bytes({ 0x00, 0x90, 60, 100, 0x81, 0x80, 0x80, 0x80, 0x00, 0x80, 60, 0 }), kEnd }) }),
            end, 30 },
        { "quantity running past the track", Smf(1, 96, { Bytes({ 0x00, 0x90, 60, 100, 0x81 }) }), end, 27 },
        { "RIFF sub-chunk length past the end",
            Riff(Smf(1, 96, { goodTrack }), Bytes({ 'L', 'I', 'S', 'T', 0xFF, 0xFF, 0, 0 })), end, 20 },
    };
    for (const TCase& c : cases) {
        // A walk over the damaged data that never ends is stopped by the test's time-out.
        TReadBench bench(c.bytes);
        EXPECT_FALSE(bench.result.bRead) << c.what;
        EXPECT_EQ(bench.result.error, c.error) << c.what;
        EXPECT_EQ(bench.result.nPosition, c.nPosition) << c.what;
        // Some cases fail after valid events have been read, such as the note-on before the
        // five-byte quantity. What was built up to then must be gone as well, parts and
        // instruments alike.
        EXPECT_EQ(bench.midi->GetPartCount(), 0) << c.what;
        EXPECT_EQ(bench.midi->GetInstrumentList()->GetCount(), 0) << c.what;
    }
}

TEST(MidiFileReaderTest, ATrackRunningPastTwentyThousandBarsIsDropped)
{
    // A delta of 2^27 ticks at division 1: far more than 20,000 bars of 4 ticks. How long a read
    // takes (a walk per tick or per bar would take minutes) is measured by the MIDI benchmarks.
    TReadBench bench(Smf(1, 1,
        { Concat({ Bytes({ 0x00, 0x90, 60, 100, 0x01, 0x80, 60, 0 }), kEnd }),
            Concat({ Bytes({ 0x00, 0x91, 62, 100, 0xC0, 0x80, 0x80, 0x00, 0x81, 62, 0 }), kEnd }) }));
    // The delta-time C0 80 80 00 is 64 * 2^21 = 2^27 ticks. Dropping its track does not make the
    // read fail, so a true result comes together with an error text here.
    EXPECT_TRUE(bench.result.bRead) << "the other tracks still read";
    EXPECT_EQ(bench.result.error, "Event delta-time too big, track droped");
    EXPECT_EQ(bench.Lines(0), (std::vector<std::string> { "00000000 note 0 60 100 00000001 0" }));
    // The bars must not be created for the dropped track either: the limit holds for the part as a
    // whole.
    EXPECT_LE(bench.midi->GetPart(0)->GetSystemCount(), CMidiFileReader::kMaxBars);

    // A note over nearly all of those bars: 79,000 ticks, 19,750 tied notes.
    TReadBench longNote(
        Smf(1, 1, { Concat({ Bytes({ 0x00, 0x90, 60, 100, 0x84, 0xE9, 0x18, 0x80, 60, 0 }), kEnd }) }));
    // The delta-time 84 E9 18 is 4 * 16384 + 105 * 128 + 24 = 79,000 ticks, just under the limit
    // of 80,000. The note is stored as one tied piece per bar, and the dump has to join them into
    // a single line.
    EXPECT_TRUE(longNote.result.bRead);
    EXPECT_EQ(longNote.Lines(0), (std::vector<std::string> { "00000000 note 0 60 100 00079000 0" }));
}

// The track chunks of a written file: per chunk whether every event had its status byte, its count
// of End of Track events and whether one ended the chunk.
struct TChunkFacts
{
    // Starts as true and is cleared by the first event without a status byte, so it is also true
    // for a chunk without events; the count of End of Track events tells that case apart.
    bool bStatusEverywhere = true;
    int nEndOfTrack = 0;
    bool bEndsWithEndOfTrack = false;
};

// Walks the chunks of a written file on the level of bytes, using CMidiFileBuffer but not the
// reader under test, so that a mistake shared by reader and writer does not hide. Gives back one
// entry per track chunk found; the count and length stated in the header go to the two reference
// parameters for comparison.
std::vector<TChunkFacts> WalkChunks(const TBytes& file, int& nAnnouncedChunks, DWORD& nHeaderLength)
{
    CMidiFileBuffer buffer(file);
    buffer.ReadChunkHeader(0x4D546864, nHeaderLength);
    int nFormat = 0;
    int nDivision = 0;
    buffer.ReadInt16BE(nFormat);
    buffer.ReadInt16BE(nAnnouncedChunks);
    buffer.ReadInt16BE(nDivision);
    std::vector<TChunkFacts> chunks;
    DWORD nLength = 0;
    // Stops at the first place that does not yield a track chunk header, which for a well-formed
    // file is its end.
    while (buffer.ReadChunkHeader(0x4D54726B, nLength)) {
        TChunkFacts facts;
        const std::size_t nEnd = buffer.GetPosition() + nLength;
        // Limits reading to this chunk, so that a quantity or an event at its end cannot take
        // bytes from the next one.
        buffer.SetReadEnd(nEnd);
        DWORD delta = 0;
        while (buffer.GetPosition() < nEnd && buffer.ReadVarLen(delta)) {
            BYTE statusByte = 0;
            buffer.ReadByte(statusByte);
            // A byte below 0x80 here is a data byte, which means running status was used. Once
            // false, the flag stays false, whatever the walk makes of the bytes after it.
            facts.bStatusEverywhere = facts.bStatusEverywhere && (statusByte & 0x80);
            // Reset for each event, so the flag survives only if the End of Track was the last
            // one.
            facts.bEndsWithEndOfTrack = false;
            DWORD nSkip = 0;
            if (statusByte == 0xFF) {
                BYTE type = 0;
                buffer.ReadByte(type);
                buffer.ReadVarLen(nSkip);
                if (type == 0x2F) {
                    ++facts.nEndOfTrack;
                    facts.bEndsWithEndOfTrack = true;
                }
            } else if (statusByte == 0xF0 || statusByte == 0xF7) {
                buffer.ReadVarLen(nSkip);
            } else {
                // Program change (0xC0) and channel pressure (0xD0) have one data byte, the other
                // channel messages two. Meta and sysex events state their length in the file
                // instead.
                nSkip = (statusByte & 0xF0) == 0xC0 || (statusByte & 0xF0) == 0xD0 ? 1 : 2;
            }
            buffer.Skip(nSkip);
        }
        // The limit must be lifted before moving on, as the next chunk header lies beyond it.
        buffer.SetReadEnd(CMidiFileBuffer::npos);
        // Continues at the end the chunk header stated, not where the walk stopped, so the next
        // header is found even if the events did not fill the chunk exactly.
        buffer.SetPosition(nEnd);
        chunks.push_back(facts);
    }
    return chunks;
}

// Gives an empty array when the file cannot be opened, the same as for an empty file. Callers
// notice because the comparison or read that follows then fails.
TBytes ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    return TBytes(data.begin(), data.end());
}

// System messages without data bytes: a system-exclusive message of length 0 and a tune request
// in the escape form are read into their measure and written back byte for byte.
TEST(MidiFileWriterTest, SystemMessagesWithoutDataBytesComeBackAsTheyWere)
{
    const TBytes events = Bytes({ 0x00, 0xF0, 0x00, 0x10, 0xF7, 0x01, 0xF6 });
    TReadBench bench(Smf(1, 96, { Concat({ events, kEnd }) }));
    ASSERT_TRUE(bench.result.bRead) << bench.result.error.GetString();
    const CMidiSysExEvent* pExclusive = nullptr;
    const CMidiSysCommon* pTune = nullptr;
    for (const CMidiTrack* pTrack = bench.midi->GetFirstTrack(); pTrack;
         pTrack = bench.midi->GetNextTrack(pTrack)) {
        for (const CMidiMeasure* pMeasure = pTrack->GetFirstMeasure(); pMeasure;
             pMeasure = pMeasure->GetNext()) {
            for (const CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
                if (const auto* pCommon = dynamic_cast<const CMidiSysCommon*>(pEvent))
                    pTune = pCommon;
                else if (const auto* pSysEx = dynamic_cast<const CMidiSysExEvent*>(pEvent))
                    pExclusive = pSysEx;
            }
        }
    }
    // Both pointers are checked before use, because they stay null if the reader dropped the
    // message.
    ASSERT_NE(pExclusive, nullptr) << "the empty message stays in its measure";
    EXPECT_TRUE(pExclusive->GetRawData().empty());
    EXPECT_EQ(pExclusive->GetAbsTime(), 0);
    ASSERT_NE(pTune, nullptr);
    // The byte F6 is kept as the kind of the event, so no data bytes are left over. Its time is
    // the delta-time 0x10 = 16 after the message at tick 0.
    EXPECT_EQ(pTune->GetKind(), 0xF6u);
    EXPECT_TRUE(pTune->GetRawData().empty());
    EXPECT_EQ(pTune->GetAbsTime(), 16);

    QTemporaryDir folder;
    const QString path = folder.filePath("system.mid");
    bench.midi->SetFileFormat(1);
    CMidiFileWriter writer(*bench.midi);
    ASSERT_TRUE(writer.Write(0, CString(path)));
    const TBytes written = ReadFile(path);
    // The search covers the delta-times too, so it succeeds only if the two messages are written
    // next to each other, with 16 ticks between them and in the same form as read.
    EXPECT_NE(std::search(written.begin(), written.end(), events.begin(), events.end()), written.end())
        << "delta-times and bytes as read";
}

TEST(MidiFileWriterTest, FileStructureInBothFormats)
{
    QTemporaryDir folder;
    test::TMidiBench bench(3);
    // The instrument sits on channel 2, the number that the expected lines below show after "note"
    // and "cc".
    CMidiInstrument* pInstrument = bench.midi->NewInstrument(2);
    // Two notes on one channel at one tick, a note tied over a bar line, an End of Track of the
    // second track before the other track's last event, and a controller with an LSB.
    for (int nKey : { 60, 64 }) {
        auto* pNote = new CMidiNote(bench.midi->NextObjectId(), nKey, 90, 0, 0);
        bench.pTrack->MoveNoteTo(pNote, 0, 240);
        pNote->SetInstrument(pInstrument);
    }
    auto* pTied = new CMidiNote(bench.midi->NextObjectId(), 67, 90, 0, 0);
    // The note runs from 400 to 600 and the bar line is at 480, so it is split into two tied
    // notes.
    bench.pTrack->MoveNoteTo(pTied, 400, 200);
    pTied->SetInstrument(pInstrument);
    ASSERT_NE(pTied->GetTieNext(), nullptr) << "split at the bar line";
    auto* pBank = new CMidiControlEvent(bench.midi->NextObjectId(), 0, 1);
    bench.pTrack->MoveEventTo(pBank, 10, false);
    // The LSB belongs to controller 0 and is written as a message of its own on controller 0 + 32
    // = 32.
    pBank->SetLsb(5);
    pBank->SetInstrument(pInstrument);
    // In format 0 both tracks go into one chunk. If this End of Track at 700 were copied as it
    // stands, the chunk would hold an End of Track before the pitch bend at 1000.
    bench.pTrack->SetEndOfTrack(700);
    auto* pLate = new CMidiPitchBend(bench.midi->NextObjectId(), 100);
    bench.pPart->GetFirstTrack()->MoveEventTo(pLate, 1000, false);
    pLate->SetInstrument(pInstrument);

    for (int nFormat : { 0, 1 }) {
        bench.midi->SetFileFormat(nFormat);
        const QString path = folder.filePath(QString("structure%1.mid").arg(nFormat));
        CMidiFileWriter writer(*bench.midi);
        ASSERT_TRUE(writer.Write(0, CString(path))) << writer.GetError().GetString();
        const TBytes file = ReadFile(path);
        int nAnnounced = 0;
        DWORD nHeaderLength = 0;
        const std::vector<TChunkFacts> chunks = WalkChunks(file, nAnnounced, nHeaderLength);
        EXPECT_EQ(nHeaderLength, 6u);
        EXPECT_EQ(nAnnounced, int(chunks.size()));
        // Format 0 merges the two tracks into a single chunk; format 1 gives them one chunk each.
        EXPECT_EQ(int(chunks.size()), nFormat == 0 ? 1 : 2);
        for (const TChunkFacts& facts : chunks) {
            EXPECT_TRUE(facts.bStatusEverywhere) << "no running status, format " << nFormat;
            EXPECT_EQ(facts.nEndOfTrack, 1) << "format " << nFormat;
            EXPECT_TRUE(facts.bEndsWithEndOfTrack) << "format " << nFormat;
        }
        // Read back: the tied note is one note, the LSB message is there again.
        test::CFakeMidiHost host;
        // Declared after the host, so the document is destroyed before it.
        CMidi again;
        host.SetMidi(&again);
        again.AttachDocument(&host);
        CMidiFileReader reader { CString(path) };
        ASSERT_TRUE(reader.Read(again));
        const std::vector<std::string> lines = DumpDocument(again);
        // The notes and the controller are in the second track, which is T1 in format 1 but part
        // of the single track T0 in format 0.
        const std::string prefix = nFormat == 0 ? "T0 " : "T1 ";
        EXPECT_NE(
            std::find(lines.begin(), lines.end(), prefix + "00000400 note 2 67 90 00000600 90"), lines.end());
        EXPECT_NE(std::find(lines.begin(), lines.end(), prefix + "00000010 cc 2 32 5"), lines.end());
        // Three notes were entered, and the tied one has to count once: an untied piece at the bar
        // line would make it four.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                      [](const std::string& l) { return l.find(" note ") != std::string::npos; }),
            3);
    }
}

TEST(MidiFileWriterTest, AFailedWriteKeepsTheOldFileAndThePlayedOrder)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("old.mid");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("previous");
    }
    test::TMidiBench bench(2);
    // Two events whose written order differs from their played order.
    auto* pFirst = new CMidiNote(bench.midi->NextObjectId(), 60, 90, 0, 10);
    bench.pTrack->MoveNoteTo(pFirst, 0, 10);
    // By position the first note comes before the second, 0 against 20, while the second times 50
    // and 5 reverse them.
    pFirst->SetTime2(50);
    auto* pSecond = new CMidiNote(bench.midi->NextObjectId(), 62, 90, 0, 10);
    bench.pTrack->MoveNoteTo(pSecond, 20, 10);
    pSecond->SetTime2(5);
    // A copy of the event order, taken before writing, so that it does not follow when the writer
    // reorders the events of the bar.
    const std::vector<CMidiTrackEvent*> played = bench.Bar(0)->GetEvents();

    CMidiFileWriter writer(*bench.midi);
    // Small enough that writing these two notes must fail, which exercises the way out of a write
    // already set up.
    writer.SetLimit(40);
    EXPECT_FALSE(writer.Write(1, CString(path)));
    EXPECT_FALSE(writer.GetError().IsEmpty());
    // The old content has to survive unchanged, so a target may not be emptied or replaced before
    // the new file is complete.
    EXPECT_EQ(ReadFile(path), Bytes({ 'p', 'r', 'e', 'v', 'i', 'o', 'u', 's' }));
    EXPECT_EQ(bench.Bar(0)->GetEvents(), played) << "the played order comes back after a failed write";

    CMidiFileWriter intoFolder(*bench.midi);
    // A folder cannot be opened as a file, so this failure comes from saving and not from the size
    // limit.
    EXPECT_FALSE(intoFolder.Write(0, CString(folder.path())));
    EXPECT_FALSE(intoFolder.GetError().IsEmpty()) << "a file that cannot be saved says why";
}

TEST(MidiFileWriterTest, FormatTwoDocumentsKeepEveryTrack)
{
    TReadBench bench(Smf(2, 96,
        { Concat({ Bytes({ 0x00, 0x90, 50, 60, 0x30, 0x80, 50, 0 }), kEnd }),
            Concat({ Bytes({ 0x00, 0x91, 51, 60, 0x30, 0x81, 51, 0 }), kEnd }),
            Concat({ Bytes({ 0x00, 0xFF, 0x01, 0x01, 'z' }), kEnd }) }));
    ASSERT_TRUE(bench.result.bRead);
    CMidiFileWriter writer(*bench.midi);
    const std::vector<CMidiTrack*> tracks = writer.GetTracksToWrite();
    // Reading moves the first track of the file to the last part. Part 0 thus holds the note on
    // key 51, part 1 just the text and part 2 the note on key 50. Part 1 has no channel events and
    // is left out.
    ASSERT_EQ(tracks.size(), 2u) << "the first track, and the other part holding channel events";
    EXPECT_EQ(tracks[0], bench.midi->GetPart(0)->GetFirstTrack());
    EXPECT_EQ(tracks[1], bench.midi->GetPart(2)->GetFirstTrack());

    test::TMidiBench single(1);
    // Leaves the document with a single track, for which both formats must give one chunk.
    single.pPart->RemoveTrack(single.pTrack, true);
    for (int nFormat : { 0, 1 }) {
        QTemporaryDir folder;
        single.midi->SetFileFormat(nFormat);
        CMidiFileWriter one(*single.midi);
        ASSERT_TRUE(one.Write(0, CString(folder.filePath("one.mid"))));
        EXPECT_EQ(one.GetChunkCount(), 1);
    }
}

// Writes format 1 along a hand-made play order.
class CPlayOrderWriter : public CMidiFileWriter
{
public:
    // The columns are bar numbers in the order they are to be written; a number may occur more
    // than once, which is how a repeat is expressed.
    CPlayOrderWriter(CMidi& midi, std::vector<int> columns)
        : CMidiFileWriter(midi)
        , m_columns(std::move(columns))
    {
    }

protected:
    // Replaces the play order the writer would otherwise use; the part is ignored. The object is
    // newly allocated and no pointer to it is kept here, so the caller has to take charge of it.
    CPlayOrder* MakePlayOrder(const CMidiPart& /*part*/) const override
    {
        auto* pPlayOrder = new CPlayOrder;
        for (int nColumn : m_columns)
            pPlayOrder->Append({ nColumn, nullptr, 0 });
        return pPlayOrder;
    }

private:
    std::vector<int> m_columns;
};

TEST(MidiFileWriterTest, RepeatsAreWrittenOutAndNotesEndAtAJump)
{
    QTemporaryDir folder;
    test::TMidiBench bench(3);
    // With the second track gone, the written file has one track and Lines(0) shows everything.
    bench.pPart->RemoveTrack(bench.pTrack, true);
    CMidiTrack* pTrack = bench.pPart->GetFirstTrack();
    // A note tied from bar 0 into bar 1, and a note sounding from bar 1 into bar 2.
    auto* pTied = new CMidiNote(bench.midi->NextObjectId(), 60, 90, 0, 0);
    // Sounds from 240 to 720 and crosses the bar line at 480, inside the stretch 0, 1 that is
    // played twice without a jump between the two bars.
    pTrack->MoveNoteTo(pTied, 240, 480);
    auto* pLong = new CMidiNote(bench.midi->NextObjectId(), 64, 80, 0, 0);
    // Sounds from 840 to 1200 and crosses the bar line at 960, the place where the first pass
    // jumps back to bar 0.
    pTrack->MoveNoteTo(pLong, 840, 360);
    // Bars 0, 1, 0, 1, 2: the repeat is written out; at the jump back the note from bar 1 ends, and
    // the tie from bar 0 into bar 1 is one note in each pass.
    CPlayOrderWriter writer(*bench.midi, { 0, 1, 0, 1, 2 });
    const QString path = folder.filePath("repeat.mid");
    ASSERT_TRUE(writer.Write(0, CString(path)));
    TReadBench again(ReadFile(path));
    ASSERT_TRUE(again.result.bRead);
    // The five bars are written at 0, 480, 960, 1440 and 1920. In the first pass the note at 840
    // is cut at 960 by the jump. In the second pass it starts at 1440 + 360 = 1800 and may run on
    // into bar 2, up to 2160. The tied note comes out at 240 and again at 960 + 240 = 1200, both
    // times 480 ticks long.
    EXPECT_EQ(again.Lines(0),
        (std::vector<std::string> { "00000240 note 0 60 90 00000720 90", "00000840 note 0 64 80 00000960 80",
            "00001200 note 0 60 90 00001680 90", "00001800 note 0 64 80 00002160 80" }));
}

// --- Third-party checks -----------------------------------------------------------------------------

// The notes of a track as (key, start, length in ticks), tie chains joined.
std::vector<std::array<long long, 3>> NotesOf(const CMidiTrack& track)
{
    // The notes keep the order in which the measures store them; unlike DumpTrack nothing is
    // sorted, so the expected lists depend on that order.
    std::vector<std::array<long long, 3>> notes;
    for (const CMidiMeasure* pMeasure = track.GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
        for (const CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            const auto* pNote = dynamic_cast<const CMidiNote*>(pEvent);
            if (pNote && !pNote->GetTiePrevious())
                notes.push_back({ pNote->GetKey(), pNote->GetAbsTime(), pNote->GetTiedDuration(0) });
        }
    }
    return notes;
}

TEST(MidiFileThirdPartyTest, LilyPondFilesReadToTheNotesOfTheirSources)
{
    using TNotes = std::vector<std::array<long long, 3>>;
    {
        // melody.ly: c4 d e~ e | \tuplet 3/2 { f8 g a } b2.~ | b4 c2 r4, at 384 ticks a quarter.
        TReadBench bench(ReadFile(test::testDataPath("../midi/model/tests/data/lilypond/melody.mid")));
        ASSERT_TRUE(bench.result.bRead) << bench.result.error.GetString();
        ASSERT_EQ(bench.midi->GetDivision(), 384);
        const CMidiTrack* pMelody = bench.midi->GetNextTrack(bench.midi->GetFirstTrack());
        ASSERT_NE(pMelody, nullptr);
        // Worked from the source: the tied e lasts two quarters, 768 ticks. The triplet shares one
        // quarter, 384 / 3 = 128 per note. The b tied over the bar line lasts 3 + 1 quarters, 1536
        // ticks, from 1920 to 3456.
        EXPECT_EQ(NotesOf(*pMelody),
            (TNotes { { 72, 0, 384 }, { 74, 384, 384 }, { 76, 768, 768 }, { 77, 1536, 128 },
                { 79, 1664, 128 }, { 81, 1792, 128 }, { 83, 1920, 1536 }, { 84, 3456, 768 } }));
    }
    {
        // twostaves.ly: G major in 3/4 for two bars, then F major in 2/4.
        TReadBench bench(ReadFile(test::testDataPath("../midi/model/tests/data/lilypond/twostaves.mid")));
        ASSERT_TRUE(bench.result.bRead) << bench.result.error.GetString();
        const CMidiPart* pPart = bench.midi->GetPart(0);
        ASSERT_EQ(pPart->GetTrackCount(), 3);
        EXPECT_EQ(NotesOf(*pPart->GetTrack(1)),
            (TNotes { { 67, 0, 384 }, { 69, 384, 384 }, { 71, 768, 384 }, { 74, 1152, 1152 },
                { 65, 2304, 384 }, { 70, 2688, 384 }, { 69, 3072, 768 } }));
        EXPECT_EQ(NotesOf(*pPart->GetTrack(2)),
            (TNotes { { 43, 0, 1920 }, { 38, 1920, 384 }, { 41, 2304, 768 }, { 36, 3072, 384 },
                { 41, 3456, 384 } }));
        // Two 3/4 bars of 3 * 384 = 1152 ticks end at 2304, where meter and key change together.
        const CMidiSystem* pChange = pPart->FindSystemAt(2304, false);
        EXPECT_EQ(pChange->GetStartTime(), 2304);
        EXPECT_EQ(pChange->GetNumerator(), 2);
        // Keys count sharps as positive and flats as negative numbers: F major with one flat is
        // -1, G major with one sharp is 1.
        EXPECT_EQ(pChange->GetKeySignature(1)->GetKey(), -1);
        EXPECT_EQ(pPart->GetSystem(0)->GetKeySignature(2)->GetKey(), 1);
    }
}

QString FixtureScript()
{
    return test::testDataPath("../midi/model/tests/data/midifixtures.py");
}

QString Python()
{
    // Debian's interpreter, where python3-mido is installed.
    return QFileInfo::exists("/usr/bin/python3") ? QString("/usr/bin/python3") : QString("python3");
}

// Runs the fixture script with the given arguments and waits up to 60 seconds. The result is false
// if the script cannot be started, takes too long, crashes or ends with a code other than 0; in
// the first two cases pOutput is left untouched. Arguments go to the process as a list, so paths
// with spaces need no quoting.
bool RunScript(const QStringList& arguments, QString* pOutput = nullptr)
{
    QProcess process;
    process.start(Python(), QStringList { FixtureScript() } + arguments);
    if (!process.waitForFinished(60000))
        return false;
    // Error output is appended behind the standard output, so a failing test can show the script's
    // own message.
    if (pOutput)
        *pOutput = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    // The exit status is tested first, as the exit code means nothing after a crash.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Has the script list the events of a file in the text form of DumpDocument; bMerged asks for the
// tracks merged into one, as a format 0 file holds them. A failure gives a single line that no
// real dump contains.
std::vector<std::string> ScriptDump(const QString& path, bool bMerged)
{
    QString output;
    QStringList arguments { "dump", path };
    if (bMerged)
        arguments << "--merged";
    if (!RunScript(arguments, &output))
        return { "dump failed" };
    std::vector<std::string> lines;
    for (const QString& line : output.split('\n', Qt::SkipEmptyParts))
        lines.push_back(line.toStdString());
    return lines;
}

TEST(MidiFileThirdPartyTest, ReadingAndWritingAgreeWithMidoAndPlayInTimidity)
{
    QTemporaryDir folder;
    QString output;
    // The script creates the source files mido1.mid and mido0.mid in the folder; without them
    // nothing below can run, hence the fatal check.
    ASSERT_TRUE(RunScript({ "make", folder.path() }, &output))
        << "python3-mido is needed: " << output.toStdString();
    for (const char* pszName : { "mido1", "mido0" }) {
        const QString source = folder.filePath(QString(pszName) + ".mid");
        const bool bFormat0 = QString(pszName) == "mido0";
        const std::vector<std::string> expected = ScriptDump(source, false);
        // Also catches a failed dump, which is one line long, before it is used as the expected
        // value for everything that follows.
        ASSERT_GT(expected.size(), 20u);

        TReadBench bench(ReadFile(source));
        ASSERT_TRUE(bench.result.bRead) << pszName << ": " << bench.result.error.GetString();
        EXPECT_EQ(DumpDocument(*bench.midi), expected) << pszName << " read as mido reads it";

        // The same file in a RIFF container reads the same events.
        TReadBench wrapped(Riff(ReadFile(source), {}));
        ASSERT_TRUE(wrapped.result.bRead);
        EXPECT_EQ(DumpDocument(*wrapped.midi), expected) << pszName << " as RMID";

        for (int nFormat : { 0, 1 }) {
            // The same document is written in both formats one after the other, so the second pass
            // also checks that the first write left it unchanged.
            bench.midi->SetFileFormat(nFormat);
            const QString written = folder.filePath(QString("%1-as-%2.mid").arg(pszName).arg(nFormat));
            CMidiFileWriter writer(*bench.midi);
            ASSERT_TRUE(writer.Write(0, CString(written))) << writer.GetError().GetString();
            // One chunk per track in format 1; format 0 is every track merged.
            const bool bMerged = nFormat == 0 && !bFormat0;
            EXPECT_EQ(ScriptDump(written, false), bMerged ? ScriptDump(source, true) : expected)
                << pszName << " written as format " << nFormat;
            QString output;
            // The written file is also given to a player, which covers what a comparison of events
            // cannot: that another program accepts the file.
            EXPECT_TRUE(RunScript({ "render", written }, &output)) << output.toStdString();
        }
    }
}

} // namespace
} // namespace qm

namespace qm {
namespace {

TEST(MidiFileReaderTest, FilesTooLargeOrNotRegularAreNotReadAndSayWhy)
{
    QTemporaryDir dir;
    const QString huge = dir.filePath("huge.mid");
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("MThd");
        // One byte above the limit is the smallest size that must be refused. The file is extended
        // without writing data, which keeps the test quick.
        ASSERT_TRUE(file.resize(CMidiFileBuffer::kMaxMidiFileBytes + 1)); // sparse: no disk space taken
    }
    const QString pipe = dir.filePath("pipe.mid");
    // Opening a pipe for reading normally blocks until something opens it for writing, which
    // nobody does here. A reader that opened the path before checking its kind would hang instead
    // of failing.
    ASSERT_EQ(mkfifo(pipe.toUtf8().constData(), 0600), 0);
    const struct
    {
        QString path;
        EWholeFileRead result;
        QString error;
    } cases[] = {
        { huge, EWholeFileRead::tooLarge, "The MIDI file is larger than 64 MB and was not read." },
        { pipe, EWholeFileRead::notFile,
            pipe + " is not a regular file (it is a pipe, a device or a socket)." },
        { dir.path(), EWholeFileRead::notFile, dir.path() + " is a folder, not a file." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        CMidi midi;
        CMidiFileReader reader { CString(c.path) };
        EXPECT_FALSE(reader.Read(midi));
        // The load result lets a caller tell the reasons apart without comparing texts; the text
        // is checked separately because it is what a user gets to read.
        EXPECT_EQ(reader.GetLoadResult(), c.result);
        EXPECT_EQ(QString(reader.GetError().GetString()), c.error);
        // A length of 0 shows that no part of the refused file was taken into memory.
        EXPECT_EQ(reader.GetLength(), 0u);
    }
}

} // namespace
} // namespace qm
