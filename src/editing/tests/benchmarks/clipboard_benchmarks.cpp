// Timings of the clipboard on a large score: copying one note (and the same reading back the whole
// part), copying 100 bars of 30 staves out of
// a 30-staff, 500-bar score, and pasting those bars at a barline (undone between runs), with the
// number of operations the paste records.
#include "editing/edittransaction.h"
#include "editing/operation.h"
#include "editing/scoreclipboard.h"
#include "editing/undostack.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"

#include <benchmark/benchmark.h>

#include <QLoggingCategory>

#include <vector>

namespace {

// MarkBars finds a measure's chords with kClipboardStaves and kClipboardBars, so the score must
// really have these dimensions. The copied range, bars 100 to 199, has to stay inside the 500
// bars.
constexpr int kClipboardStaves = 30;
constexpr int kClipboardBars = 500;
constexpr int kCopiedFirstBar = 100;
constexpr int kCopiedBars = 100;

// Four quarter chords in every measure.
struct CClipboardBench
{
    // The stack and the transaction take the document's address and its id counter, so the
    // document is declared first and destroyed last.
    qm::CStandaloneScoreDocument document;
    std::unique_ptr<qm::CScore> pScore;
    qm::CUndoStack stack { &document };
    qm::CEditTransaction transaction { &document, &stack, &document.GetObjectIdCounter() };
    qm::CScoreClipboard clipboard;
    // The first note built: first chord of bar 0 on staff 0, outside the bars that MarkBars
    // selects.
    qm::CNoteChunk* pOneNote = nullptr;
    // The chords of each measure, staff by staff.
    std::vector<std::vector<qm::CStemChunk*>> chords;

    // Builds the chords straight into the measures, not through Execute, so the undo stack holds
    // nothing from the setup. The transaction only hands out object ids here.
    CClipboardBench()
    {
        // The filter holds for the whole process and keeps the qm.* log output out of the measured
        // times.
        QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
        pScore = qm::test::MakeLargeScore(document, kClipboardStaves, kClipboardBars);
        document.SetScore(pScore.get());
        qm::CSystemManager& manager = Manager();
        for (int nStaff = 0; nStaff < manager.GetStaffCount(); ++nStaff) {
            for (int nBar = 0; nBar < kClipboardBars; ++nBar) {
                qm::CMeasure* pMeasure = manager.GetStaff(nStaff)->GetMeasure(nBar);
                // One entry per measure, appended staff by staff and bar by bar. MarkBars computes
                // its index from this order.
                chords.emplace_back();
                for (int i = 0; i < 4; ++i) {
                    auto* pEvent = new qm::CVerticalEventChunk(transaction.NewObjectId());
                    // The four chords start at 0, 8192, 16384 and 24576.
                    pEvent->SetPositionDirect(i * 8192);
                    pMeasure->AddChunk(pEvent);
                    auto* pStem = new qm::CStemChunk(transaction.NewObjectId(), 4, 0);
                    pStem->AttachToVerticalEvent(pEvent);
                    qm::CNoteChunk* pNote = pStem->CreateNote(transaction.NewObjectId());
                    pNote->SetParam(qm::CNoteChunk::PARAM_CODE, 0x8004 + i);
                    chords.back().push_back(pStem);
                    if (!pOneNote)
                        pOneNote = pNote;
                }
            }
        }
    }
    // The document holds a plain pointer to the score, so it is cleared before pScore destroys the
    // score.
    ~CClipboardBench() { document.SetScore(nullptr); }
    qm::CPart* Part() { return pScore->GetPart(0); }
    qm::CSystemManager& Manager() { return *Part()->GetSystemManager(); }
    // Selects (or deselects) the chords of the copied bars of every staff.
    void MarkBars(bool bMarked)
    {
        // The index is staff * 500 + bar: bar 100 of staff 2 is entry 2 * 500 + 100 = 1100. In
        // total 30 * 100 * 4 = 12,000 chords are marked.
        for (int nStaff = 0; nStaff < kClipboardStaves; ++nStaff)
            for (int nBar = kCopiedFirstBar; nBar < kCopiedFirstBar + kCopiedBars; ++nBar)
                for (qm::CStemChunk* pStem : chords[std::size_t(nStaff * kClipboardBars + nBar)])
                    MarkChord(pStem, bMarked);
    }
    // Marks the event, the stem and its notes together, so that a chord is selected or deselected
    // as a whole.
    static void MarkChord(qm::CStemChunk* pStem, bool bMarked)
    {
        std::vector<qm::CScoreObject*> objects { pStem->GetVerticalEvent(), pStem };
        objects.insert(objects.end(), pStem->GetNotes().begin(), pStem->GetNotes().end());
        for (qm::CScoreObject* pObject : objects) {
            if (bMarked)
                pObject->Select();
            else
                pObject->Deselect();
        }
    }
};

// Builds the score on the first call and shares it between the benchmarks of this group. Each one
// must therefore leave the score and the clipboard's mode as it found them: selection removed,
// whole-part copy switched off, pastes undone.
CClipboardBench& ClipboardBench()
{
    static CClipboardBench bench;
    return bench;
}

// Arg 1: the copy reads back the whole part, as it did before it read only the selected columns
// (the reference in the same run).
void BM_CopyOneNote(benchmark::State& state)
{
    CClipboardBench& bench = ClipboardBench();
    CClipboardBench::MarkChord(bench.pOneNote->GetStem(), true);
    bench.clipboard.SetWholePartCopy(state.range(0) == 1);
    for (auto _ : state)
        bench.clipboard.CopySelection(bench.Part(), true, true);
    // The clipboard is shared, so the mode must not carry over into the benchmarks that follow.
    bench.clipboard.SetWholePartCopy(false);
    CClipboardBench::MarkChord(bench.pOneNote->GetStem(), false);
    if (bench.clipboard.IsEmpty())
        state.SkipWithError("nothing was copied");
}
BENCHMARK(BM_CopyOneNote)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Copy100BarsOf30Staves(benchmark::State& state)
{
    CClipboardBench& bench = ClipboardBench();
    bench.MarkBars(true);
    for (auto _ : state)
        bench.clipboard.CopySelection(bench.Part(), true, true);
    // A selection left behind would be copied along by the next CopySelection on the shared score.
    bench.MarkBars(false);
    if (bench.clipboard.IsEmpty())
        state.SkipWithError("nothing was copied");
    else
        state.counters["bars"] = bench.clipboard.GetCopiedPart()->GetSystemManager()->GetSystemCount();
}
BENCHMARK(BM_Copy100BarsOf30Staves)->Unit(benchmark::kMillisecond);

void BM_Paste100BarsOf30StavesAtABarline(benchmark::State& state)
{
    // The copy is preparation and stays outside the loop; the timings cover the paste alone.
    CClipboardBench& bench = ClipboardBench();
    bench.MarkBars(true);
    bench.clipboard.CopySelection(bench.Part(), true, true);
    bench.MarkBars(false);
    // Stays 0 if the first paste already fails.
    int nOperations = 0;
    for (auto _ : state) {
        // Column 400 lies behind the copied bars 100 to 199, and undoing each paste brings the
        // next one back to the same target.
        if (!bench.clipboard.PasteAtBarline(&bench.Manager(), 400, &bench.transaction, false)) {
            state.SkipWithError("the paste failed");
            break;
        }
        // Counting and undoing run with the clock stopped. Without the undo the score would grow
        // with each iteration and the runs would not be comparable.
        state.PauseTiming();
        // The group just pushed is the newest one that can be undone, at index GetUndoCount() - 1.
        // It has to be read before Undo lowers that count.
        nOperations = bench.stack.GetGroup(bench.stack.GetUndoCount() - 1)->GetCount();
        bench.stack.Undo();
        state.ResumeTiming();
    }
    state.counters["operations"] = nOperations;
}
BENCHMARK(BM_Paste100BarsOf30StavesAtABarline)->Unit(benchmark::kMillisecond);

} // namespace
