// Pedals and MIDI-event chunks of a score, written as a Standard MIDI File and read back with
// python3-mido: the sustain pedal's controller values and the other events at the chunks' ticks.
#include "framework/io/zavformat.h"
#include "midi/model/midichannelevents.h"
#include "midi/model/midifilewriter.h"
#include "midi/model/tests/scoremidifixture.h"
#include "score/symbols/longpedalchunk.h"
#include "score/symbols/midieventchunks.h"
#include "score/symbols/pedalchunk.h"
#include "testdata.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace qm {
namespace {

TMidiChunkData ChunkFileData(
    const char (&tag)[5], int nTime, DWORD subtype, DWORD p1, DWORD p2, std::vector<BYTE> bytes = {})
{
    TMidiChunkData data;
    data.tag = MakeZAVTag(tag);
    data.time = DWORD(nTime);
    data.nVoice = 0;
    data.subtype = subtype;
    data.param1 = p1;
    data.param2 = p2;
    data.bytes = std::move(bytes);
    return data;
}

// The lines of the merged file as the fixture script prints them, without the "T0 " prefix.
std::vector<std::string> ReadWithMido(const QString& path)
{
    QProcess process;
    process.start(QFileInfo::exists("/usr/bin/python3") ? QString("/usr/bin/python3") : QString("python3"),
        { test::testDataPath("../midi/model/tests/data/midifixtures.py"), "dump", path, "--merged" });
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    std::vector<std::string> lines;
    for (const QString& line :
        QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        lines.push_back(line.mid(3).toStdString());
    return lines;
}

long long CountLines(const std::vector<std::string>& lines, const std::string& line)
{
    return std::count(lines.begin(), lines.end(), line);
}

TEST(MidiChunkFileTest, PedalsAndEventChunksReadBackWithMido)
{
    test::CScoreMidiFixture f;
    constexpr int kQuarter = test::kScoreMidiQuarter;
    // A press in the middle of bar 1 (tick 240), a release mark (type 0) at the start of bar 2.
    auto* pPress = new CPedalChunk(f.NewId(), 1);
    pPress->SetPositionDirect(16384);
    ASSERT_TRUE(pPress->Attach(f.Measure(0)));
    auto* pRelease = new CPedalChunk(f.NewId(), 0);
    pRelease->SetPositionDirect(0);
    ASSERT_TRUE(pRelease->Attach(f.Measure(1)));
    f.direct.BeginGroup(44132);
    // A pedal line from the start of bar 3 to the middle of bar 4 with a step at the start of bar 4.
    CLongPedalChunkData* pLine
        = CLongPedalChunkData::Create(&f.direct, 8, f.Measure(2), 0, f.Measure(3), 16384);
    ASSERT_NE(pLine, nullptr);
    ASSERT_NE(CLongPedalStepChunk::Insert(&f.direct, f.Measure(3), 0, pLine), nullptr);
    pLine->RebuildSegments();
    ASSERT_EQ(pLine->GetSteps().size(), 3u);
    const struct
    {
        int nBar;
        TMidiChunkData data;
    } chunks[] = {
        // Controllers 0-31 hold 14 bits: pan 64 with no fine part.
        { 5, ChunkFileData("ctrl", kQuarter, 0, 10, 64 * 128) },
        { 5, ChunkFileData("bend", 2 * kQuarter, 0, 0x1000, 0) },
        { 6, ChunkFileData("pchg", 0, 0, 40, 0) },
        { 6, ChunkFileData("meta", 3 * kQuarter, 1, 0, 0, { 'H', 'i' }) },
    };
    for (const auto& c : chunks)
        ASSERT_NE(CMidiChunk::Insert(&f.direct, f.Measure(c.nBar), f.NewId(), c.data), nullptr);
    f.direct.EndGroup();
    f.Bind();

    QTemporaryDir folder;
    const QString path = folder.filePath("pedals.mid");
    CMidiFileWriter writer(f.midi);
    ASSERT_TRUE(writer.Write(0, CString(path.toUtf8().constData()))) << writer.GetError().GetString();
    const std::vector<std::string> lines = ReadWithMido(path);

    // Press: a release then a press on each of the four voice slots; release: four releases.
    // The pedal line's first step presses, its middle step changes (release, release, press per
    // slot), its last step releases.
    const struct
    {
        const char* pszTick;
        int nReleases;
        int nPresses;
    } pedals[] = {
        { "00000240", 4, 4 },
        { "00000480", 4, 0 },
        { "00000960", 4, 4 },
        { "00001440", 8, 4 },
        { "00001680", 4, 0 },
    };
    long long nPedalLines = 0;
    for (const auto& p : pedals) {
        SCOPED_TRACE(p.pszTick);
        const std::string tick = p.pszTick;
        EXPECT_EQ(CountLines(lines, tick + " cc 0 64 0"), p.nReleases);
        EXPECT_EQ(CountLines(lines, tick + " cc 0 64 127"), p.nPresses);
        nPedalLines += p.nReleases + p.nPresses;
    }
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                  [](const std::string& line) { return line.find(" cc 0 64 ") != std::string::npos; }),
        nPedalLines)
        << "no sustain event elsewhere";
    // Bar 6 starts at tick 2400, bar 7 at 2880.
    EXPECT_EQ(CountLines(lines, "00002520 cc 0 10 64"), 1);
    EXPECT_EQ(CountLines(lines, "00002640 pb 0 4096"), 1);
    EXPECT_EQ(CountLines(lines, "00002880 pc 0 40"), 1);
    EXPECT_EQ(CountLines(lines, "00003240 meta 01 48 69"), 1);
}

// An event rendered from a chunk of voice slot 0-3 plays on that voice's instrument of the staff;
// the other slots, and meta and system events, keep theirs.
TEST(MidiChunkFileTest, ChunkEventsPlayOnTheirVoiceSlotsInstruments)
{
    test::CScoreMidiFixture f;
    CStaff* pStaff = f.Manager().GetStaff(0);
    CMidiInstrument* voices[CStaff::VOICE_COUNT] = {};
    for (int nVoice = 0; nVoice < CStaff::VOICE_COUNT; ++nVoice) {
        voices[nVoice] = f.midi.NewInstrument(10 + nVoice);
        pStaff->SetVoiceInstrument(voices[nVoice], nVoice);
    }
    const struct
    {
        TMidiChunkData data;
        int nVoice;
    } cases[] = {
        { ChunkFileData("ctrl", 0, 0, 7, 100 * 128), 2 },
        { ChunkFileData("chpr", 0, 0, 0, 50), 1 },
        { ChunkFileData("kepr", 0, 0, 60, 50), 3 },
        { ChunkFileData("bend", 0, 0, 0x1000, 0), 0 },
        { ChunkFileData("pchg", 0, 0, 40, 0), 2 },
        { ChunkFileData("bend", 0, 0, 0x1000, 0), -1 },
        { ChunkFileData("meta", 0, 1, 0, 0, { 'H', 'i' }), 1 },
    };
    std::vector<CMidiChunk*> chunks;
    f.direct.BeginGroup(44181);
    for (const auto& c : cases) {
        TMidiChunkData data = c.data;
        data.nVoice = c.nVoice;
        chunks.push_back(CMidiChunk::Insert(&f.direct, f.Measure(1), f.NewId(), data));
        ASSERT_NE(chunks.back(), nullptr);
    }
    auto* pPedal = new CPedalChunk(f.NewId(), 1);
    ASSERT_TRUE(pPedal->Attach(f.Measure(2)));
    f.direct.EndGroup();
    f.Bind();
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        SCOPED_TRACE(i);
        auto* pEvent = dynamic_cast<CMidiEvent*>(chunks[i]->GetMidiObject());
        auto* pMeta = dynamic_cast<CMidiTrackEvent*>(chunks[i]->GetMidiObject());
        ASSERT_TRUE(pEvent || pMeta);
        const bool bVoiced = cases[i].nVoice >= 0 && chunks[i]->GetTag() != CMetaEvChunk::TAG;
        EXPECT_EQ(pEvent ? pEvent->GetInstrument() : nullptr, bVoiced ? voices[cases[i].nVoice] : nullptr);
        if (bVoiced) {
            EXPECT_EQ(int(pEvent->GetStatus(0) & 15), 10 + cases[i].nVoice);
        }
    }
    // A pedal mark's events, one release and one press per voice slot.
    ASSERT_EQ(pPedal->GetControlEvents().size(), 8u);
    // The channel column of such an event shows that voice.
    for (std::size_t i = 0; i < pPedal->GetControlEvents().size(); ++i) {
        EXPECT_EQ(pPedal->GetControlEvents()[i]->GetInstrument(), voices[pPedal->GetEventVoice(int(i))]) << i;
        EXPECT_EQ(pPedal->GetControlEvents()[i]->GetChannel(), pPedal->GetEventVoice(int(i))) << i;
    }
}

TEST(MidiChunkFileTest, MovingARenderedEventMovesItsChunkIntoThatColumnsMeasure)
{
    test::CScoreMidiFixture f;
    f.direct.BeginGroup(44181);
    auto* pBend = CMidiChunk::Insert(&f.direct, f.Measure(1), f.NewId(), ChunkFileData("bend", 0, 0, 100, 0));
    f.direct.EndGroup();
    ASSERT_NE(pBend, nullptr);
    f.Bind();
    auto* pEvent = dynamic_cast<CMidiTrackEvent*>(pBend->GetMidiObject());
    ASSERT_NE(pEvent, nullptr);
    ASSERT_EQ(pEvent->GetAbsTime(), 480);
    f.recording.BeginGroup(44149);
    pEvent->ChangeTime(&f.recording, 3 * 480 + 60);
    f.recording.EndGroup();
    EXPECT_EQ(pBend->GetMeasure(), f.Measure(3));
    EXPECT_EQ(pBend->GetEventTime(), test::kScoreMidiQuarter / 2);
    ASSERT_TRUE(f.stack.Undo());
    EXPECT_EQ(pBend->GetMeasure(), f.Measure(1));
    EXPECT_EQ(pBend->GetEventTime(), 0);
}

TEST(MidiChunkFileTest, DeletingAnEventThatMirrorsAChunkDeletesTheChunkInOneUndoStep)
{
    // Deleting the event alone would leave the chunk to render it again, and undoing a recorded
    // deletion of the event would make a second one beside the chunk's.
    test::CScoreMidiFixture f;
    f.direct.BeginGroup(44181);
    auto* pBend = CMidiChunk::Insert(&f.direct, f.Measure(1), f.NewId(), ChunkFileData("bend", 0, 0, 100, 0));
    f.direct.EndGroup();
    ASSERT_NE(pBend, nullptr);
    f.Bind();
    // The chunk itself is gone after the deletion: its kind is looked up by tag.
    const DWORD tag = pBend->GetTag();
    const auto bends = [&] {
        int nChunks = 0;
        for (CMeasureChunk* p = f.Measure(1)->GetFirstChunk(tag); p; p = f.Measure(1)->GetNextChunk(p, tag))
            ++nChunks;
        int nEvents = 0;
        for (CMidiTrackEvent* pEvent : f.Bar(1)->GetEvents())
            nEvents += dynamic_cast<CMidiPitchBend*>(pEvent) ? 1 : 0;
        return std::make_pair(nChunks, nEvents);
    };
    auto* pEvent = dynamic_cast<CMidiTrackEvent*>(pBend->GetMidiObject());
    ASSERT_NE(pEvent, nullptr);
    ASSERT_EQ(bends(), std::make_pair(1, 1));
    const int nSteps = f.stack.GetUndoCount();
    EXPECT_TRUE(pEvent->Delete(&f.recording));
    f.midi.FlushRendering(true);
    EXPECT_EQ(f.stack.GetUndoCount(), nSteps + 1);
    EXPECT_EQ(f.Measure(1)->GetFirstChunk(tag), nullptr);
    EXPECT_EQ(bends().second, 0);
    ASSERT_TRUE(f.stack.Undo());
    f.midi.FlushRendering(true);
    EXPECT_EQ(bends(), std::make_pair(1, 1));
}

} // namespace
} // namespace qm
