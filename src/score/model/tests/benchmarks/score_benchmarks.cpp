// Timings of the score-file paths a user waits for: saving and loading a score of 1,000 bars on
// four staves (a clef in every measure, and in every measure three eighths beamed as a triplet), and
// of 4,000 bars (about 11 MB), in memory and through a file, with the deletion of a loaded score and the
// layout after loading apart (all pages, and as an open does it, each page when shown), and the MIDI data
// built for it; the check of the file's limits every edit makes; inserting a note into a chord of a staff of
// 2,000 beams, with undo; breaking a part of four staves into 100 pages, alone and with the layout pass of
// its staves; ordering the voices of a 1,000-bar staff; unfolding the repeats of a 1,000-bar part; appending
// 100 bars to a 1,000-bar part; respacing every bar column of a 400-bar part of eight staves; undoing 30 edit
// groups of a 16-staff, 300-bar score as the undo history does, and the two breaks that follow, apart.
#include "editing/edittransaction.h"
#include "editing/noteoperations.h"
#include "editing/undostack.h"
#include "framework/core/rangeworkers.h"
#include "layout/layoutpools.h"
#include "layout/zavpage.h"
#include "midi/model/midi.h"
#include "score/model/formatlimits.h"
#include "score/model/playorder.h"
#include "score/model/staff.h"
#include "score/model/tests/measureeditfixtures.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/beamchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tempomarkchunk.h"
#include "score/symbols/tupletchunkdata.h"
#include "scorefile/autosaver.h"

#include <benchmark/benchmark.h>

#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdlib>
#include <map>
#include <memory>

namespace {

constexpr int kBenchmarkStaves = 4;
constexpr int kBenchmarkBars = 1000;

// Built once per size: making the score is not what is measured. 1,000 bars make a file of about
// 2.7 MB, 4,000 bars one of about 11 MB.
qm::CScore& BenchmarkScore(int nBars = kBenchmarkBars)
{
    static qm::CStandaloneScoreDocument document;
    static std::map<int, std::unique_ptr<qm::CScore>> scores;
    std::unique_ptr<qm::CScore>& pScore = scores[nBars];
    if (!pScore) {
        QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
        pScore = qm::test::MakeLargeScore(document, kBenchmarkStaves, nBars);
        qm::CSystemManager& manager = *pScore->GetPart(0)->GetSystemManager();
        for (int r = 0; r < manager.GetStaffCount(); ++r)
            qm::test::AddFixtureBeamGroups(*pScore, manager.GetStaff(r), 1, true);
    }
    return *pScore;
}

// One recorded note insertion into a beamed chord, the staff's spanners rebuilt as after every
// edit, then undone.
void BM_InsertNoteIntoBeamedStaff(benchmark::State& state)
{
    qm::CStandaloneScoreDocument document;
    auto pScore = qm::test::MakeLargeScore(document, 1, kBenchmarkBars);
    document.SetScore(pScore.get());
    qm::CUndoStack stack(&document);
    qm::CEditTransaction transaction(&document, &stack, &document.GetObjectIdCounter());
    qm::CStaff* pStaff = pScore->GetPart(0)->GetSystemManager()->GetStaff(0);
    qm::CStemChunk* pStem = qm::test::AddFixtureBeamGroups(*pScore, pStaff, 2, false);
    for (auto _ : state) {
        transaction.BeginGroup(44050);
        transaction.Execute(std::make_unique<qm::COpNoteIns>(pStem, transaction.NewObjectId()));
        pStaff->UpdateLongChunks();
        transaction.EndGroup();
        state.PauseTiming();
        stack.Undo();
        state.ResumeTiming();
    }
    state.counters["beams"] = double(pStaff->GetSpanners().size());
    document.SetScore(nullptr);
}
BENCHMARK(BM_InsertNoteIntoBeamedStaff)->Unit(benchmark::kMillisecond);

void BM_SaveScoreToMemory(benchmark::State& state)
{
    qm::CScore& score = BenchmarkScore(int(state.range(0)));
    std::int64_t nBytes = 0;
    for (auto _ : state) {
        qm::CZAVWriter writer;
        score.Save(writer);
        nBytes = writer.GetLength();
        benchmark::DoNotOptimize(writer.GetData());
    }
    state.SetBytesProcessed(state.iterations() * nBytes);
    state.counters["file_KB"] = double(nBytes) / 1024.0;
}
BENCHMARK(BM_SaveScoreToMemory)->Arg(kBenchmarkBars)->Arg(4000)->Unit(benchmark::kMillisecond);

// Building the benchmark's score: every bar of every staff takes a beam and a tuplet, each looked up
// by its new id among the staff's spanners. 1,000 and 4,000 bars: the time grows with the bars,
// not with their square.
void BM_BuildBeamedScore(benchmark::State& state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
    for (auto _ : state) {
        qm::CStandaloneScoreDocument document;
        std::unique_ptr<qm::CScore> pScore
            = qm::test::MakeLargeScore(document, kBenchmarkStaves, int(state.range(0)));
        qm::CSystemManager& manager = *pScore->GetPart(0)->GetSystemManager();
        for (int r = 0; r < manager.GetStaffCount(); ++r)
            qm::test::AddFixtureBeamGroups(*pScore, manager.GetStaff(r), 1, true);
        state.PauseTiming();
        pScore.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildBeamedScore)->Arg(kBenchmarkBars)->Arg(4000)->Unit(benchmark::kMillisecond);

// What every closing edit group asks of the score: whether its listing records still fit a score
// file. Against a whole save in the same run, it is what an edit pays for never building a score
// that cannot be saved.
void BM_FindFormatLimitPassed(benchmark::State& state)
{
    qm::CScore& score = BenchmarkScore(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::FindFormatLimitPassed(score));
}
BENCHMARK(BM_FindFormatLimitPassed)->Arg(kBenchmarkBars)->Arg(4000)->Unit(benchmark::kMicrosecond);

// A score saved as it was loaded: its objects' ids follow its records already.
void BM_SaveLoadedScoreToMemory(benchmark::State& state)
{
    const std::vector<qm::BYTE> bytes = qm::test::SaveScoreBytes(BenchmarkScore(int(state.range(0))));
    qm::CStandaloneScoreDocument document;
    std::unique_ptr<qm::CScore> pScore = qm::test::LoadScoreBytes(bytes, document);
    if (!pScore) {
        state.SkipWithError("the score did not load");
        return;
    }
    for (auto _ : state) {
        qm::CZAVWriter writer;
        pScore->Save(writer);
        benchmark::DoNotOptimize(writer.GetData());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes.size()));
}
BENCHMARK(BM_SaveLoadedScoreToMemory)->Arg(kBenchmarkBars)->Arg(4000)->Unit(benchmark::kMillisecond);

// The load without the layout that follows it in the program; BM_LayOutLoadedScore times that layout.
// As in the program, the spanners are left to that layout.
void BM_LoadScoreFromMemory(benchmark::State& state)
{
    const std::vector<qm::BYTE> bytes = qm::test::SaveScoreBytes(BenchmarkScore(int(state.range(0))));
    for (auto _ : state) {
        qm::CStaff::CSpannerLayoutDeferral spannerLayout;
        qm::CStandaloneScoreDocument document;
        std::unique_ptr<qm::CScore> pScore = qm::test::LoadScoreBytes(bytes, document);
        if (!pScore) {
            state.SkipWithError("the score did not load");
            break;
        }
        state.PauseTiming();
        pScore.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes.size()));
}
BENCHMARK(BM_LoadScoreFromMemory)->Arg(kBenchmarkBars)->Arg(4000)->Unit(benchmark::kMillisecond);

// Closing a loaded score: every object deleted, as when its document closes or another file
// replaces it.
void BM_DeleteLoadedScore(benchmark::State& state)
{
    const std::vector<qm::BYTE> bytes = qm::test::SaveScoreBytes(BenchmarkScore(int(state.range(0))));
    for (auto _ : state) {
        state.PauseTiming();
        qm::CStandaloneScoreDocument document;
        std::unique_ptr<qm::CScore> pScore = qm::test::LoadScoreBytes(bytes, document);
        if (!pScore) {
            state.SkipWithError("the score did not load");
            break;
        }
        state.ResumeTiming();
        pScore.reset();
    }
}
BENCHMARK(BM_DeleteLoadedScore)->Arg(kBenchmarkBars)->Arg(4000)->Unit(benchmark::kMillisecond);

// The layout that follows loading (every part broken into lines and pages twice), on a loaded score.
void BM_LayOutLoadedScore(benchmark::State& state)
{
    const std::vector<qm::BYTE> bytes = qm::test::SaveScoreBytes(BenchmarkScore(int(state.range(0))));
    qm::CStandaloneScoreDocument document;
    std::unique_ptr<qm::CScore> pScore = qm::test::LoadScoreBytes(bytes, document);
    if (!pScore) {
        state.SkipWithError("the score did not load");
        return;
    }
    for (auto _ : state)
        pScore->ReformatTwice();
    state.counters["pages"] = double(pScore->GetPart(0)->GetPages().size());
}
BENCHMARK(BM_LayOutLoadedScore)->Arg(kBenchmarkBars)->Arg(4000)->Unit(benchmark::kMillisecond);

// The same layout on a score whose file was read by as many threads as the second argument allows
// (0: as many as the program may run on). Against one thread, each in a process of its own (the
// heap a load finds depends on what ran before it), what the placement of the objects read and
// timed on other threads costs the layout.
void BM_LayOutScoreLoadedOnThreads(benchmark::State& state)
{
    const std::vector<qm::BYTE> bytes = qm::test::SaveScoreBytes(BenchmarkScore(int(state.range(0))));
    qm::CStandaloneScoreDocument document;
    qm::SetRangeWorkerLimit(int(state.range(1)));
    std::unique_ptr<qm::CScore> pScore = qm::test::LoadScoreBytes(bytes, document);
    qm::SetRangeWorkerLimit(0);
    if (!pScore) {
        state.SkipWithError("the score did not load");
        return;
    }
    for (auto _ : state)
        pScore->ReformatTwice();
}
BENCHMARK(BM_LayOutScoreLoadedOnThreads)->Args({ 4000, 1 })->Args({ 4000, 0 })->Unit(benchmark::kMillisecond);

// What opening a score waits for of that layout: both breakings, each page laid out only when it
// is first shown. Against BM_LayOutLoadedScore in the same run, it is what showing pages on demand
// saves an open.
void BM_LayOutAfterLoading(benchmark::State& state)
{
    const std::vector<qm::BYTE> bytes = qm::test::SaveScoreBytes(BenchmarkScore(int(state.range(0))));
    qm::CStandaloneScoreDocument document;
    std::unique_ptr<qm::CScore> pScore = qm::test::LoadScoreBytes(bytes, document);
    if (!pScore) {
        state.SkipWithError("the score did not load");
        return;
    }
    for (auto _ : state)
        pScore->LayOutAfterLoading();
    state.counters["pages"] = double(pScore->GetPart(0)->GetPages().size());
}
BENCHMARK(BM_LayOutAfterLoading)->Arg(kBenchmarkBars)->Arg(4000)->Unit(benchmark::kMillisecond);

// What opening a score does after the layout: its MIDI data built and rendered, on a loaded score
// (1,000 and 4,000 bars: the time grows with the bars, not with their square).
void BM_AttachMidiToLoadedScore(benchmark::State& state)
{
    const std::vector<qm::BYTE> bytes = qm::test::SaveScoreBytes(BenchmarkScore(int(state.range(0))));
    qm::CStandaloneScoreDocument document;
    std::unique_ptr<qm::CScore> pScore = qm::test::LoadScoreBytes(bytes, document);
    if (!pScore) {
        state.SkipWithError("the score did not load");
        return;
    }
    for (auto _ : state) {
        qm::CMidi midi;
        midi.AttachScore(pScore.get());
        midi.RenderAll();
        state.PauseTiming();
        midi.AttachScore(nullptr);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AttachMidiToLoadedScore)->Arg(kBenchmarkBars)->Arg(4000)->Unit(benchmark::kMillisecond);

// With QM_SCORE_BENCH_FOLDER set, the file is written there and kept (as large-<bars>.zav), so that
// tools/measure_open.sh can open the same score in the program.
void BM_SaveScoreToFile(benchmark::State& state)
{
    qm::CScore& score = BenchmarkScore(int(state.range(0)));
    QTemporaryDir dir;
    const char* pszKeep = std::getenv("QM_SCORE_BENCH_FOLDER");
    const QString folder = pszKeep ? QString::fromLocal8Bit(pszKeep) : dir.path();
    const QByteArray path = (folder + QStringLiteral("/large-%1.zav").arg(state.range(0))).toUtf8();
    const std::int64_t nBytes = std::int64_t(qm::test::SaveScoreBytes(score).size());
    for (auto _ : state) {
        if (!score.SaveToFile(path.constData())) {
            state.SkipWithError("the score was not saved");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * nBytes);
}
BENCHMARK(BM_SaveScoreToFile)->Arg(kBenchmarkBars)->Arg(4000)->Unit(benchmark::kMillisecond);

// An autosave of the large score: the whole copy written through the temporary file and renamed,
// as on the GUI thread after an edit.
void BM_AutosaveScore(benchmark::State& state)
{
    qm::CStandaloneScoreDocument document;
    document.SetScore(&BenchmarkScore());
    QTemporaryDir dir;
    qm::CAutoSaver::SetAutosaveFolder(qm::CString(dir.path() + QStringLiteral("/Autosave")));
    {
        qm::CAutoSaver saver(&document);
        for (auto _ : state) {
            if (!saver.Save()) {
                state.SkipWithError("the copy was not written");
                break;
            }
        }
    }
    qm::CAutoSaver::SetAutosaveFolder(qm::CString());
    document.SetScore(nullptr);
}
BENCHMARK(BM_AutosaveScore)->Unit(benchmark::kMillisecond);

// The file read and the score loaded, without the layout (as BM_LoadScoreFromMemory, and as there
// with the spanners left to the layout).
void BM_LoadScoreFromFile(benchmark::State& state)
{
    qm::CScore& score = BenchmarkScore(int(state.range(0)));
    QTemporaryDir dir;
    const QByteArray path = (dir.path() + "/large.zav").toUtf8();
    if (!score.SaveToFile(path.constData())) {
        state.SkipWithError("the score was not saved");
        return;
    }
    const std::int64_t nBytes = std::int64_t(qm::test::SaveScoreBytes(score).size());
    for (auto _ : state) {
        qm::CStaff::CSpannerLayoutDeferral spannerLayout;
        qm::CZAVReader reader(path.constData(), nullptr);
        qm::CStandaloneScoreDocument document;
        auto pLoaded = std::make_unique<qm::CScore>();
        pLoaded->SetOwner(&document);
        if (!reader.LoadFile() || reader.CheckHeader() != qm::ZAVHeaderCheck::Records
            || !pLoaded->ReadBody(reader)) {
            state.SkipWithError("the score did not load");
            break;
        }
        state.PauseTiming();
        pLoaded.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * nBytes);
}
BENCHMARK(BM_LoadScoreFromFile)->Arg(kBenchmarkBars)->Arg(4000)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// Four bars a line, three lines a Letter page: 1,200 bars make 100 pages.
qm::CPart& HundredPagePart()
{
    static qm::CStandaloneScoreDocument document;
    static std::unique_ptr<qm::CScore> pScore = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
        auto pLarge = qm::test::MakeLargeScore(document, kBenchmarkStaves, 1200);
        for (qm::CSystem* pBar : pLarge->GetPart(0)->GetSystemManager()->GetSystems())
            pBar->SetWidth((77724 - 2 * 4572) / 4);
        return pLarge;
    }();
    return *pScore->GetPart(0);
}

} // namespace

void BM_BreakPartIntoPages(benchmark::State& state)
{
    qm::CPart& part = HundredPagePart();
    for (auto _ : state)
        part.BreakIntoLines();
    state.counters["pages"] = double(part.GetPages().size());
}
BENCHMARK(BM_BreakPartIntoPages)->Unit(benchmark::kMillisecond);

// What an edit waits for: breaking the part again and the layout pass of every staff.
void BM_ReformatPart(benchmark::State& state)
{
    qm::CPart& part = HundredPagePart();
    for (auto _ : state)
        part.Reformat();
    state.counters["pages"] = double(part.GetPages().size());
    const qm::CDrawnObjectPool& pool = part.GetScore()->GetLayoutPools().drawnObjects;
    state.counters["records"] = double(pool.GetSize() - pool.GetFreeCount());
}
BENCHMARK(BM_ReformatPart)->Unit(benchmark::kMillisecond);

namespace {

// One staff of 1,000 bars, each with four events of four quarter-note voices put in slots that do
// not continue the voices before them.
void BM_ReorderVoicesFromTheFirstBar(benchmark::State& state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
    for (auto _ : state) {
        state.PauseTiming();
        auto pFixture = std::make_unique<qm::test::CMeasureEditFixture>(1, kBenchmarkBars);
        for (int b = 0; b < kBenchmarkBars; ++b) {
            for (int e = 0; e < 4; ++e) {
                qm::CVerticalEventChunk* pEvent = pFixture->AddEvent(pFixture->Measure(b), 1000 + e * 8192);
                for (int v = 0; v < 4; ++v)
                    pFixture->AddStem(pEvent, v, 4, { 0x88000 + ((v + e + b) % 4) * 3 });
            }
        }
        state.ResumeTiming();
        qm::CMeasure::ReorderVoices(pFixture->Measure(0), &pFixture->direct, false, false);
        state.PauseTiming();
        pFixture.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReorderVoicesFromTheFirstBar)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

namespace {

// 1,000 bars: a repeat of four bars every eight bars, first and second endings in every other one.
qm::CPart& RepeatedPart()
{
    static qm::CStandaloneScoreDocument document;
    static std::unique_ptr<qm::CScore> pScore = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
        auto pLarge = qm::test::MakeLargeScore(document, 1, kBenchmarkBars);
        qm::CSystemManager& manager = *pLarge->GetPart(0)->GetSystemManager();
        for (int b = 0; b + 5 < manager.GetSystemCount(); b += 8) {
            manager.GetSystem(b)->GetStartBarline()->SetKind(qm::CBarlineChunk::KIND_START_REPEAT);
            if (b % 16 == 0) {
                manager.GetSystem(b + 3)->GetStartBarline()->SetEndingNumbers(1);
                manager.GetSystem(b + 4)->GetStartBarline()->SetEndingNumbers(2);
                manager.GetSystem(b + 5)->GetStartBarline()->SetEndingEnd(true);
            }
            manager.GetSystem(b + 4)->GetStartBarline()->SetKind(qm::CBarlineChunk::KIND_END_REPEAT);
        }
        return pLarge;
    }();
    return *pScore->GetPart(0);
}

} // namespace

void BM_UnfoldRepeats(benchmark::State& state)
{
    qm::CPart& part = RepeatedPart();
    qm::CPlayOrder order;
    for (auto _ : state)
        part.UnfoldRepeats(order);
    state.counters["entries"] = double(order.GetCount());
}
BENCHMARK(BM_UnfoldRepeats)->Unit(benchmark::kMicrosecond);

// Appending re-breaks the part twice per bar: 100 bars on a part of 1,000.
void BM_AppendHundredBars(benchmark::State& state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
    for (auto _ : state) {
        state.PauseTiming();
        qm::CStandaloneScoreDocument document;
        auto pScore = qm::test::MakeLargeScore(document, kBenchmarkStaves, kBenchmarkBars);
        qm::CPart& part = *pScore->GetPart(0);
        part.BreakIntoLines();
        state.ResumeTiming();
        part.AppendBars(nullptr, 100, 1);
        state.PauseTiming();
        state.counters["pages"] = double(part.GetPages().size());
        pScore.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AppendHundredBars)->Unit(benchmark::kMillisecond)->Iterations(3);

// Eight staves of 400 bars, each measure with four quarter-note events crowded at its start.
void BM_RespaceAll(benchmark::State& state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
    constexpr int kStaves = 8;
    constexpr int kBars = 400;
    for (auto _ : state) {
        state.PauseTiming();
        auto pFixture = std::make_unique<qm::test::CMeasureEditFixture>(kStaves, kBars);
        for (int r = 0; r < kStaves; ++r) {
            for (int b = 0; b < kBars; ++b) {
                for (int e = 0; e < 4; ++e) {
                    qm::CVerticalEventChunk* pEvent
                        = pFixture->AddEvent(pFixture->Measure(b, r), 100 + e * 100);
                    pFixture->AddStem(pEvent, 0, 4, { 0x88000 + e });
                }
            }
        }
        state.ResumeTiming();
        pFixture->Manager().RespaceAll(&pFixture->direct);
        state.PauseTiming();
        pFixture.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RespaceAll)->Unit(benchmark::kMillisecond)->Iterations(3);

namespace {

// The undo history's case: a 16-staff, 300-bar score with a chord in every bar of every staff.
struct CHistoryBench
{
    qm::CStandaloneScoreDocument document;
    std::unique_ptr<qm::CScore> pScore;
    std::unique_ptr<qm::CUndoStack> pStack;
    std::unique_ptr<qm::CEditTransaction> pTransaction;
    std::vector<qm::CStemChunk*> chords;

    CHistoryBench()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
        pScore = qm::test::MakeLargeScore(document, 16, 300);
        document.SetScore(pScore.get());
        pStack = std::make_unique<qm::CUndoStack>(&document);
        pTransaction
            = std::make_unique<qm::CEditTransaction>(&document, pStack.get(), &document.GetObjectIdCounter());
        qm::CSystemManager& manager = *pScore->GetPart(0)->GetSystemManager();
        for (int r = 0; r < manager.GetStaffCount(); ++r) {
            qm::CStemChunk* pLast = qm::test::AddFixtureBeamGroups(*pScore, manager.GetStaff(r), 1, false);
            chords.push_back(pLast);
        }
        pScore->Reformat(nullptr);
    }
    ~CHistoryBench() { document.SetScore(nullptr); }
    // Thirty groups, each a note added to a chord and a tempo mark on another staff.
    void Edit()
    {
        qm::CSystemManager& manager = *pScore->GetPart(0)->GetSystemManager();
        for (int g = 0; g < 30; ++g) {
            pTransaction->BeginGroup(44050);
            pTransaction->Execute(
                std::make_unique<qm::COpNoteIns>(chords[std::size_t(g % 16)], pTransaction->NewObjectId()));
            qm::CTempoMarkChunk::Insert(pTransaction.get(),
                manager.GetStaff((g + 7) % 16)->GetMeasure(g * 10), 20000, pTransaction->NewObjectId());
            pTransaction->EndGroup();
        }
    }
};

CHistoryBench& HistoryBench()
{
    static CHistoryBench bench;
    return bench;
}

} // namespace

void BM_UndoThirtyGroups(benchmark::State& state)
{
    CHistoryBench& bench = HistoryBench();
    for (auto _ : state) {
        state.PauseTiming();
        bench.Edit();
        state.ResumeTiming();
        for (int g = 0; g < 30; ++g)
            bench.pStack->Undo();
    }
}
BENCHMARK(BM_UndoThirtyGroups)->Unit(benchmark::kMillisecond);

// After the undo the history re-times the measures and breaks the score twice.
void BM_BreakTwiceAfterUndo(benchmark::State& state)
{
    CHistoryBench& bench = HistoryBench();
    for (auto _ : state) {
        bench.pScore->RecalcMeasureTimes();
        bench.pScore->Reformat(nullptr);
        bench.pScore->Reformat(nullptr);
    }
    state.counters["pages"] = double(bench.pScore->GetPart(0)->GetPages().size());
}
BENCHMARK(BM_BreakTwiceAfterUndo)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
