// Timing of the note dialog's "apply to all staccatos" over a score of 50,000 stems (one staccato
// mark, every stem's amount changed as one undo step), of undoing and redoing that step, and the
// heap the undo stack holds for it.
#include "dialogs/symbolpropertyopeners.h"
#include "editing/edittransaction.h"
#include "editing/undostack.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/tests/scoretestdoubles.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <malloc.h>

#include <memory>

namespace {

constexpr int kStaves = 10;
constexpr int kBars = 500;
constexpr int kStemsPerBar = 10;

// Holds the large score together with its undo stack and transaction. The first stem is remembered
// because the dialog is opened on its note.
struct CStaccatoScore
{
    qm::CStandaloneScoreDocument document;
    std::unique_ptr<qm::CScore> pScore;
    qm::CUndoStack stack { &document };
    qm::CEditTransaction transaction { &document, &stack, &document.GetObjectIdCounter() };
    qm::CStemChunk* pFirst = nullptr;

    CStaccatoScore()
    {
        pScore = std::make_unique<qm::CScore>();
        pScore->SetOwner(&document);
        document.SetScore(pScore.get());
        qm::CPart* pPart = qm::test::AddFixturePart(*pScore, kStaves, kBars);
        qm::CSystemManager& manager = *pPart->GetSystemManager();
        for (int s = 0; s < kStaves; ++s) {
            for (int b = 0; b < kBars; ++b) {
                qm::CMeasure* pMeasure = manager.GetStaff(s)->GetMeasure(b);
                for (int n = 0; n < kStemsPerBar; ++n) {
                    auto* pEvent = new qm::CVerticalEventChunk(transaction.NewObjectId());
                    // Places the ten events of a bar at 0, 3000, 6000 and so on up to 27000.
                    pEvent->SetPositionDirect(n * 3000);
                    pMeasure->AddChunk(pEvent);
                    auto* pStem = new qm::CStemChunk(transaction.NewObjectId(), 6, 0);
                    pStem->SetVoiceDirect(0);
                    // The event is already in its measure when the stem is attached to it, and the
                    // note is created on the stem last.
                    pStem->AttachToVerticalEvent(pEvent);
                    pStem->CreateNote(transaction.NewObjectId())
                        ->SetParam(qm::CNoteChunk::PARAM_CODE, 0x88002);
                    if (!pFirst)
                        pFirst = pStem;
                }
            }
        }
        // The marks are read, changed and written back, so the first stem keeps its other
        // articulations. It is the only stem given a staccato here, while the dialog's change
        // reaches all of them.
        qm::TArticulations marks = pFirst->GetArticulations();
        marks.bytes[qm::TArticulations::STACCATO] = -1;
        pFirst->SetArticulations(marks);
    }
    ~CStaccatoScore()
    {
        // Recorded operations go first, while the score they belong to is still alive; then the
        // document drops its plain pointer before pScore frees the score.
        stack.DeleteOperationList();
        document.SetScore(nullptr);
    }

    // Opens the note dialog on the first stem's note and confirms it with a new staccato amount
    // for every stem.
    void ApplyToAllStaccatos(int nAmount)
    {
        // Must be queued before the dialog opens, because OpenNoteProperties does not return until
        // it is closed. The amount is entered and "apply to all" ticked before OK, which is what
        // carries both over to the stems.
        QTimer::singleShot(0, [nAmount] {
            QWidget* pModal = QApplication::activeModalWidget();
            if (!pModal)
                return;
            if (auto* pSpin = pModal->findChild<QSpinBox*>("amountSpinBox"))
                pSpin->setValue(nAmount);
            if (auto* pAll = pModal->findChild<QCheckBox*>("applyToAllCheckBox"))
                pAll->setChecked(true);
            pModal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        qm::OpenNoteProperties(pFirst->GetNotes().front(), pScore.get(), &transaction);
    }
};

CStaccatoScore& StaccatoScore()
{
    // Both benchmarks share one score, built on first use, so the 50,000 stems are created once.
    // Each benchmark therefore has to empty the undo stack before it ends.
    static CStaccatoScore score;
    return score;
}

void BM_StaccatoApplyToAll(benchmark::State& state)
{
    CStaccatoScore& score = StaccatoScore();
    int nAmount = 30;
    for (auto _ : state) {
        score.ApplyToAllStaccatos(nAmount);
        state.PauseTiming();
        // Undoing and emptying the stack is left out of the timing, and it gives every pass the
        // same starting score and an empty stack.
        score.stack.Undo();
        score.stack.DeleteOperationList();
        // The five passes ask for 30, 70, 30, 70 and 30, so consecutive passes never enter the
        // same amount.
        nAmount = nAmount == 30 ? 70 : 30;
        state.ResumeTiming();
    }
    // 10 staves of 500 bars with 10 stems each make 50,000.
    state.counters["stems"] = kStaves * kBars * kStemsPerBar;
}
BENCHMARK(BM_StaccatoApplyToAll)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StaccatoUndoRedo(benchmark::State& state)
{
    CStaccatoScore& score = StaccatoScore();
    // Bytes in use on the heap, read after the score has been built, so the difference below
    // leaves the score out and covers what the apply keeps allocated.
    const std::size_t nBefore = mallinfo2().uordblks;
    score.ApplyToAllStaccatos(45);
    state.counters["undo_stack_bytes"] = double(mallinfo2().uordblks) - double(nBefore);
    // Argument 0 times Undo and argument 1 times Redo. Both directions work on the one step
    // applied above.
    const bool bUndo = state.range(0) == 0;
    for (auto _ : state) {
        // Each pass undoes the step and redoes it, with only one half on the clock. It ends with
        // the change applied again, which is the state the next Undo needs.
        if (bUndo) {
            score.stack.Undo();
        } else {
            state.PauseTiming();
            score.stack.Undo();
            state.ResumeTiming();
        }
        if (bUndo) {
            state.PauseTiming();
            score.stack.Redo();
            state.ResumeTiming();
        } else {
            score.stack.Redo();
        }
    }
    // The stack belongs to the shared score, so the step is dropped here and does not remain for
    // the next run.
    score.stack.DeleteOperationList();
}
BENCHMARK(BM_StaccatoUndoRedo)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({ "redo" })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
