// An imported score saved as a Standard MIDI File, read back with python3-mido: every part on a
// channel of its own with its program, and MusicXML's default tempo of 120 quarters per minute.
#include "scorefile/musicxml/musicxmlimport.h"

#include "scorefile/musicxml/tests/importedscore.h"

#include "editing/edittransaction.h"
#include "midi/model/midifilewriter.h"
#include "midi/model/tests/midifixture.h"
#include "score/model/score.h"
#include "testdata.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <map>
#include <set>
#include <sstream>
#include <string>

namespace qm {
namespace {

// One line per message: "note CHANNEL", "program CHANNEL PROGRAM" or "tempo TICK MICROSECONDS", after
// "division TICKS-PER-QUARTER".
const char* const kDumpScript = R"(
import sys, mido
midi = mido.MidiFile(sys.argv[1])
print('division', midi.ticks_per_beat)
for track in midi.tracks:
    now = 0
    for m in track:
        now += m.time
        if m.type == 'note_on' and m.velocity > 0:
            print('note', m.channel)
        elif m.type == 'program_change':
            print('program', m.channel, m.program)
        elif m.type == 'set_tempo':
            print('tempo', now, m.tempo)
)";

std::string DumpWithMido(const QString& path)
{
    QProcess process;
    process.start(QFileInfo::exists("/usr/bin/python3") ? QString("/usr/bin/python3") : QString("python3"),
        { "-c", kDumpScript, path });
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput().toStdString();
}

TEST(MusicXmlMidiFile, EachPartPlaysOnItsOwnChannelWithItsProgramAtTheDefaultTempo)
{
    test::CImportedScore imported;
    test::CFakeMidiHost& host = imported.host;
    CScore& score = imported.score;
    const QDir folder(test::testDataPath("../scorefile/musicxml/tests/data"));
    ASSERT_TRUE(imported.Import(folder.filePath("four-parts.musicxml")));
    CMidi midi;
    host.SetMidi(&midi);
    midi.AttachScore(&score);
    QTemporaryDir work;
    const QString path = work.filePath("four-parts.mid");
    CMidiFileWriter writer(midi);
    ASSERT_TRUE(writer.Write(0, CString(path.toUtf8().constData()))) << writer.GetError().GetString();

    std::set<int> noteChannels;
    std::map<int, int> programs;
    std::map<long, int> temposAtTick;
    long nFirstTempo = 0;
    std::istringstream lines(DumpWithMido(path));
    std::string kind;
    while (lines >> kind) {
        if (kind == "division") {
            lines >> kind;
        } else if (kind == "note") {
            int nChannel = 0;
            lines >> nChannel;
            noteChannels.insert(nChannel);
        } else if (kind == "program") {
            int nChannel = 0;
            int nProgram = 0;
            lines >> nChannel >> nProgram;
            programs[nChannel] = nProgram;
        } else {
            long nTick = 0;
            long nMicroseconds = 0;
            lines >> nTick >> nMicroseconds;
            if (temposAtTick[nTick]++ == 0 && nTick == 0)
                nFirstTempo = nMicroseconds;
        }
    }
    midi.AttachScore(nullptr);
    host.SetMidi(nullptr);

    EXPECT_EQ(noteChannels, (std::set<int> { 0, 1, 2, 3 }));
    // "midi-program" counts from 1; a part without one plays the first program.
    EXPECT_EQ(programs, (std::map<int, int> { { 0, 40 }, { 1, 0 }, { 2, 42 }, { 3, 73 } }));
    EXPECT_EQ(nFirstTempo, 500000) << "120 quarters per minute";
    for (const auto& tempo : temposAtTick)
        EXPECT_EQ(tempo.second, 1) << "tempo changes at tick " << tempo.first;
}

// Tempo directions in several parts and two at one place (words and a metronome mark, each with
// its "sound tempo") give one tempo change per place: the one the file's sound asks for.
TEST(MusicXmlMidiFile, TempoMarksAtOnePlaceGiveOneTempo)
{
    test::CImportedScore imported;
    const QDir folder(test::testDataPath("../scorefile/musicxml/tests/data/midi"));
    ASSERT_TRUE(imported.Import(folder.filePath("tempo-marks.musicxml")));
    CMidi midi;
    imported.host.SetMidi(&midi);
    midi.AttachScore(&imported.score);
    QTemporaryDir work;
    const QString path = work.filePath("tempo-marks.mid");
    CMidiFileWriter writer(midi);
    const bool bWritten = writer.Write(0, CString(path.toUtf8().constData()));
    midi.AttachScore(nullptr);
    imported.host.SetMidi(nullptr);
    ASSERT_TRUE(bWritten) << writer.GetError().GetString();

    long nDivision = 0;
    std::multimap<long, long> tempos; // tick: quarters per minute
    std::istringstream lines(DumpWithMido(path));
    std::string kind;
    while (lines >> kind) {
        long nFirst = 0;
        long nSecond = 0;
        if (kind == "division") {
            lines >> nDivision;
        } else if (kind == "note") {
            lines >> nFirst;
        } else if (kind == "program") {
            lines >> nFirst >> nSecond;
        } else {
            lines >> nFirst >> nSecond;
            tempos.emplace(nFirst, (60000000 + nSecond / 2) / nSecond);
        }
    }
    ASSERT_GT(nDivision, 0);
    // As MuseScore 3 writes the same file: 96, then 60 from bar 2, then 100 (half = 50) from bar 3.
    EXPECT_EQ(
        tempos, (std::multimap<long, long> { { 0, 96 }, { 4 * nDivision, 60 }, { 8 * nDivision, 100 } }));
}

} // namespace
} // namespace qm
