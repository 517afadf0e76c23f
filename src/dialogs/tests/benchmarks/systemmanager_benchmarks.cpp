// Timing of the System Manager's applies on a part of 16 staves and 500 bars: hiding one staff in
// the whole part ("Score \ Part", the part laid out again) and the same change on a copy of the
// part for a new document ("Apply to New"), with the heap each leaves in use.
#include "dialogs/systemmanager/systemmanageredits.h"
#include "editing/edittransaction.h"
#include "editing/undostack.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/tests/scoretestdoubles.h"
#include "scoreview/scorecontext.h"
#include "scoreview/tests/nullscorecontextview.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>

namespace {

constexpr int kSysMgrStaves = 16;
constexpr int kSysMgrBars = 500;

// Combines a laid-out large score with the edits object that the System Manager works on. The
// edits are loaded from the context, so the context has to exist and be in sync first.
struct CSysMgrBench
{
    qm::CStandaloneScoreDocument document;
    std::unique_ptr<qm::CScore> pScore;
    qm::CUndoStack stack { &document };
    qm::CEditTransaction transaction { &document, &stack, &document.GetObjectIdCounter() };
    qm::test::CNullScoreContextView view;
    std::unique_ptr<qm::CScoreContext> pContext;
    qm::CSystemManagerEdits edits;

    CSysMgrBench()
    {
        pScore = qm::test::MakeLargeScore(document, kSysMgrStaves, kSysMgrBars);
        document.SetScore(pScore.get());
        pScore->Reformat(nullptr);
        pContext = std::make_unique<qm::CScoreContext>(pScore.get(), &transaction, &view);
        pContext->ForceSync();
        // The scope is set before loading, so the rows are read for the whole part.
        edits.SetApplyTo(qm::CSystemManagerEdits::APPLY_PART);
        edits.Load(*pContext);
    }
    // Empties the undo stack while the score is alive, then detaches the score before its owner
    // pScore destroys it.
    ~CSysMgrBench()
    {
        stack.DeleteOperationList();
        document.SetScore(nullptr);
    }
    // Only marks the change in the edits: row 1, the second one counted from zero, is unticked and
    // visibility is flagged for applying. The score itself stays as it is until an apply call.
    void HideSecondStaff()
    {
        edits.CheckRow(1, false);
        edits.m_bApplyVisibility = true;
    }
};

void BM_SystemManagerHidesAStaffInThePart(benchmark::State& state)
{
    CSysMgrBench bench;
    // Taken after the score has been built, so the counter shows only what the applies add.
    const std::size_t nBefore = mallinfo2().uordblks;
    for (auto _ : state) {
        bench.HideSecondStaff();
        bench.edits.Apply(*bench.pContext);
        state.PauseTiming();
        // Restores the visible staff with the clock stopped. The context is synced and the edits
        // are loaded again, so the next pass starts from the same state and has a real change to
        // apply.
        bench.stack.Undo();
        bench.pContext->ForceSync();
        bench.edits.Load(*bench.pContext);
        state.ResumeTiming();
    }
    // The loop ends with the change undone, so it is applied once more, untimed, to have its
    // result and its undo step in memory when the heap is read.
    bench.HideSecondStaff();
    bench.edits.Apply(*bench.pContext);
    state.counters["heap_after_apply_bytes"] = double(mallinfo2().uordblks) - double(nBefore);
}
BENCHMARK(BM_SystemManagerHidesAStaffInThePart)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SystemManagerAppliesToANewDocument(benchmark::State& state)
{
    CSysMgrBench bench;
    bench.edits.SetApplyTo(qm::CSystemManagerEdits::APPLY_ALL);
    // Marked once for all passes: the edits are applied to copies, so the bench score does not
    // change and nothing has to be reloaded.
    bench.HideSecondStaff();
    const std::size_t nBefore = mallinfo2().uordblks;
    double fHeap = 0;
    for (auto _ : state) {
        qm::CStandaloneScoreDocument newDocument;
        auto pNew = std::make_unique<qm::CScore>();
        pNew->SetOwner(&newDocument);
        newDocument.SetScore(pNew.get());
        // The clone is made for the new score, which then takes it in. Copying the part is within
        // the measured time.
        pNew->AddPart(bench.pScore->GetPart(0)->Clone(pNew.get()));
        // This transaction is given an id counter but no undo stack, so the heap figure holds no
        // undo step for the new document.
        qm::CEditTransaction newTransaction(&newDocument, &newDocument.GetObjectIdCounter());
        bench.edits.ApplyToNewPart(&newTransaction, *pNew->GetPart(0));
        state.PauseTiming();
        // Read while the new score is still alive, so the figure covers the copied part together
        // with the change.
        fHeap = double(mallinfo2().uordblks) - double(nBefore);
        // The new score is destroyed before its document, which must not keep pointing to it.
        newDocument.SetScore(nullptr);
        state.ResumeTiming();
    }
    state.counters["heap_with_new_part_bytes"] = fHeap;
}
BENCHMARK(BM_SystemManagerAppliesToANewDocument)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
