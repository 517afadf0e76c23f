// Pedals and MIDI-event chunks of a score, written as a Standard MIDI File and read back with
// python3-mido: the sustain pedal's controller values and the other events at the chunks' ticks.
#include "framework/io/zavformat.h"
#include "midi/model/midifilewriter.h"
#include "midi/model/tests/scoremidifixture.h"
#include "score/model/scoreobjectregistry.h"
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
    // The real "meta" chunk in place of the editing tests' stand-in.
    CScoreObjectRegistry::CScopedOverride meta { CMetaEvChunk::TAG,
        [](const CScoreObjectCreateArgs& args) -> std::unique_ptr<CScoreObject> {
            return std::make_unique<CMetaEvChunk>(args.id, DWORD(args.nValue));
        },
        SCORE_ROLE_MEASURE_CHUNK | SCORE_ROLE_RECORD };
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

TEST(MidiChunkFileTest, AnEventThatMirrorsAChunkIsNotRecordedAsDeleted)
{
    // Undo could otherwise make the event again beside the one the chunk renders.
    test::CScoreMidiFixture f;
    f.direct.BeginGroup(44181);
    auto* pBend = CMidiChunk::Insert(&f.direct, f.Measure(1), f.NewId(), ChunkFileData("bend", 0, 0, 100, 0));
    f.direct.EndGroup();
    ASSERT_NE(pBend, nullptr);
    f.Bind();
    auto* pEvent = dynamic_cast<CMidiTrackEvent*>(pBend->GetMidiObject());
    ASSERT_NE(pEvent, nullptr);
    const int nSteps = f.stack.GetUndoCount();
    f.recording.BeginGroup(44182);
    pEvent->Delete(&f.recording);
    f.recording.EndGroup();
    EXPECT_EQ(f.stack.GetUndoCount(), nSteps);
    EXPECT_EQ(pBend->GetMidiObject(), nullptr);
}

} // namespace
} // namespace qm
