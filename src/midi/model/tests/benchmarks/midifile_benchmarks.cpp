// Timings of opening and saving MIDI files: a format-1 file of about 10 MB (16 tracks of notes,
// controllers and texts, some 300,000 events) and a file whose one bar holds 10,000 events. The
// peak resident memory of the process is reported with each.
#include "midi/model/midi.h"
#include "midi/model/midifilereader.h"
#include "midi/model/midifilewriter.h"

#include <benchmark/benchmark.h>

#include <QLoggingCategory>

#include <sys/resource.h>

#include <vector>

namespace {

using TMidiBytes = std::vector<qm::BYTE>;

// Appends the low nCount bytes of value with the most significant first, the byte order MIDI files
// use: 480 with a count of 2 gives 0x01 0xE0. Bits above those bytes are dropped, and nCount must
// not exceed 4, because shifting a 32-bit unsigned by 32 or more is undefined.
void AppendBigEndian(TMidiBytes& bytes, unsigned value, int nCount)
{
    for (int i = nCount - 1; i >= 0; --i)
        bytes.push_back(qm::BYTE(value >> (8 * i)));
}

// Wraps finished track bodies into a format-1 file. The chunk lengths are taken from the bodies,
// so a body must already hold its delta times and its own end-of-track event.
TMidiBytes MidiFileOf(const std::vector<TMidiBytes>& tracks, unsigned nDivision = 480)
{
    TMidiBytes bytes = { 'M', 'T', 'h', 'd' };
    AppendBigEndian(bytes, 6, 4);
    AppendBigEndian(bytes, 1, 2);
    AppendBigEndian(bytes, unsigned(tracks.size()), 2);
    AppendBigEndian(bytes, nDivision, 2);
    for (const TMidiBytes& body : tracks) {
        bytes.insert(bytes.end(), { 'M', 'T', 'r', 'k' });
        AppendBigEndian(bytes, unsigned(body.size()), 4);
        bytes.insert(bytes.end(), body.begin(), body.end());
    }
    return bytes;
}

// 16 tracks: per step a text of 130 bytes, a note-on, a controller and a note-off.
const TMidiBytes& LargeFile()
{
    // Built on the first call and kept, so the read and write benchmarks share one buffer and its
    // construction stays outside their timed loops.
    static const TMidiBytes file = [] {
        std::vector<TMidiBytes> tracks;
        for (int nTrack = 0; nTrack < 16; ++nTrack) {
            TMidiBytes body;
            for (int nStep = 0; nStep < 4700; ++nStep) {
                // The length 0x81 0x02 is 1 * 128 + 2 = 130 and must match the count of letters
                // inserted next, or the rest of the track is misread.
                body.insert(body.end(), { 0x00, 0xFF, 0x01, 0x81, 0x02 });
                body.insert(body.end(), 130, qm::BYTE('a' + nStep % 26));
                const auto key = qm::BYTE(36 + (nStep * 7 + nTrack) % 60);
                const auto channel = qm::BYTE(nTrack % 16);
                body.insert(body.end(), { 0x00, qm::BYTE(0x90 | channel), key, 90 });
                body.insert(body.end(), { 0x20, qm::BYTE(0xB0 | channel), 11, qm::BYTE(nStep % 128) });
                // The delta 0x81 0x40 is 128 + 64 = 192 ticks; with the controller's 32 a step
                // lasts 224. 4,700 steps make 1,052,800 ticks, about 548 bars of 4/4, well inside
                // the bar limit.
                body.insert(body.end(), { 0x81, 0x40, qm::BYTE(0x80 | channel), key, 64 });
            }
            body.insert(body.end(), { 0x00, 0xFF, 0x2F, 0x00 });
            tracks.push_back(body);
        }
        return MidiFileOf(tracks);
    }();
    return file;
}

// One bar of 4/4 at division 480 holding 10,000 events: 5,000 short notes.
const TMidiBytes& CrowdedBarFile()
{
    static const TMidiBytes file = [] {
        TMidiBytes body;
        for (int nNote = 0; nNote < 5000; ++nNote) {
            const auto key = qm::BYTE(nNote % 128);
            // All deltas are 0, so the 10,000 events pile up on tick 0 of the one bar.
            body.insert(body.end(), { 0x00, 0x90, key, 80 });
            body.insert(body.end(), { 0x00, 0x80, key, 64 });
        }
        body.insert(body.end(), { 0x00, 0xFF, 0x2F, 0x00 });
        return MidiFileOf({ body });
    }();
    return file;
}

// Division 1: a track whose second note starts 2^27 ticks late, far past the 20,000 bars a file
// may hold (the track is dropped), and a track of one note held over 79,000 ticks (19,750 bars).
const TMidiBytes& PastTheBarLimitFile()
{
    // The delta 0xC0 0x80 0x80 0x00 is 64 * 2^21 = 2^27, and 0x84 0xE9 0x18 is 4 * 16384 + 105 *
    // 128 + 24 = 79,000. At division 1 a 4/4 bar has 4 ticks, hence 19,750 bars.
    static const TMidiBytes file
        = MidiFileOf({ { 0x00, 0x90, 60, 100, 0x01, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00 },
                         { 0x00, 0x91, 62, 100, 0xC0, 0x80, 0x80, 0x00, 0x81, 62, 0, 0x00, 0xFF, 0x2F, 0x00 },
                         { 0x00, 0x92, 64, 100, 0x84, 0xE9, 0x18, 0x82, 64, 0, 0x00, 0xFF, 0x2F, 0x00 } },
            1);
    return file;
}

void ReportPeakMemory(benchmark::State& state)
{
    // Linux gives ru_maxrss in kilobytes. It is the peak of the whole process and does not fall
    // again, so a benchmark that runs after a larger one reports at least the larger one's figure.
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
}

// Times a full read into a new CMidi on each iteration, so building and destroying the model count
// as well. Logging of the qm categories is switched off first to keep message output out of the
// measurement.
void ReadMidi(benchmark::State& state, const TMidiBytes& file)
{
    QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
    for (auto _ : state) {
        qm::CMidi midi;
        qm::CMidiFileReader reader("");
        if (!reader.ReadFromMemory(file, midi))
            state.SkipWithError("the file does not read");
        benchmark::DoNotOptimize(midi.GetPartCount());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(file.size()));
    state.counters["file_MB"] = double(file.size()) / (1024.0 * 1024.0);
    ReportPeakMemory(state);
}

// Reads the file once before the loop, so just the writer's construction and Assemble are timed.
// The format is set on the model beforehand, which lets one input serve both formats.
void WriteMidi(benchmark::State& state, const TMidiBytes& file, int nFormat)
{
    QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
    qm::CMidi midi;
    qm::CMidiFileReader reader("");
    if (!reader.ReadFromMemory(file, midi)) {
        state.SkipWithError("the file does not read");
        return;
    }
    midi.SetFileFormat(nFormat);
    std::size_t nWritten = 0;
    for (auto _ : state) {
        qm::CMidiFileWriter writer(midi);
        if (!writer.Assemble(0))
            state.SkipWithError("the file does not write");
        nWritten = writer.GetLength();
    }
    state.counters["written_MB"] = double(nWritten) / (1024.0 * 1024.0);
    ReportPeakMemory(state);
}

void BM_ReadLargeMidiFile(benchmark::State& state)
{
    ReadMidi(state, LargeFile());
}
BENCHMARK(BM_ReadLargeMidiFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadTracksPastTheBarLimit(benchmark::State& state)
{
    ReadMidi(state, PastTheBarLimitFile());
}
BENCHMARK(BM_ReadTracksPastTheBarLimit)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WriteLargeMidiFileFormat1(benchmark::State& state)
{
    WriteMidi(state, LargeFile(), 1);
}
BENCHMARK(BM_WriteLargeMidiFileFormat1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WriteLargeMidiFileFormat0(benchmark::State& state)
{
    WriteMidi(state, LargeFile(), 0);
}
BENCHMARK(BM_WriteLargeMidiFileFormat0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadCrowdedBar(benchmark::State& state)
{
    ReadMidi(state, CrowdedBarFile());
}
BENCHMARK(BM_ReadCrowdedBar)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WriteCrowdedBar(benchmark::State& state)
{
    WriteMidi(state, CrowdedBarFile(), 1);
}
BENCHMARK(BM_WriteCrowdedBar)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// Defines main(), so a program that links this file must not define another.
BENCHMARK_MAIN();
