// Timing of one live change in the spacing dialog on a part of 16 staves and 300 bars: a staff
// distance of a line in the middle (the previous preview undone, the line changed, the part laid
// out again) and the same values copied to the end of the part.
#include "dialogs/zavspacingdlg.h"
#include "editing/edittransaction.h"
#include "editing/undostack.h"
#include "layout/zavpage.h"
#include "layout/zavsystem.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/tests/scoretestdoubles.h"
#include "scoreview/scorecontext.h"
#include "scoreview/tests/nullscorecontextview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace {

constexpr int kStaves = 16;
constexpr int kBars = 300;

// A complete spacing dialog on a laid-out score. The dialog is declared last and is therefore
// destroyed first, before the context, view, transaction and score it works with.
struct CSpacingBench
{
    qm::CStandaloneScoreDocument document;
    std::unique_ptr<qm::CScore> pScore;
    qm::CUndoStack stack { &document };
    qm::CEditTransaction transaction { &document, &stack, &document.GetObjectIdCounter() };
    qm::test::CNullScoreContextView view;
    std::unique_ptr<qm::CScoreContext> pContext;
    qm::CZAVSpacingDlg dialog;

    CSpacingBench()
    {
        pScore = qm::test::MakeLargeScore(document, kStaves, kBars);
        document.SetScore(pScore.get());
        // The score is laid out before its pages are counted below to find the middle one.
        pScore->Reformat(nullptr);
        pContext = std::make_unique<qm::CScoreContext>(pScore.get(), &transaction, &view);
        const auto& pages = pScore->GetPart(0)->GetPages();
        // Integer division picks the middle page: with 9 pages the index is 4, so about half the
        // part lies after the changed line.
        pContext->SetPageIndex(int(pages.size() / 2));
        pContext->SetLineIndex(0);
        pContext->ForceSync();
        // The dialog needs its score context before its window is created, and the cell editor can
        // be opened only once the window exists.
        dialog.SetScoreContext(pContext.get());
        dialog.CreateFromTemplate(qm::CZAVSpacingDlg::IDD);
        dialog.OpenCellEditor(0, 3);
    }
    // Looks the field up on each use and keeps no pointer, as the copy benchmark opens the cell
    // editor anew after every pass.
    QLineEdit* Edit() { return dialog.GetDialogWidget()->findChild<QLineEdit*>("lineEditTopDistance"); }
};

void BM_SpacingChangeOfAMiddleLine(benchmark::State& state)
{
    CSpacingBench bench;
    int n = 0;
    // The values run 10, 11, 12, 13, 14 and start over. Consecutive texts must differ, because
    // QLineEdit reports no change when it is given the text it already shows.
    for (auto _ : state)
        bench.Edit()->setText(QString::number(10 + (n++ % 5)));
    state.counters["pages"] = double(bench.pScore->GetPart(0)->GetPages().size());
}
BENCHMARK(BM_SpacingChangeOfAMiddleLine)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SpacingCopiedToTheEnd(benchmark::State& state)
{
    CSpacingBench bench;
    // The target of the copy is chosen once, before the loop, and applies to all passes.
    bench.dialog.GetDialogWidget()->findChild<QComboBox*>("comboBoxCopySettings")->setCurrentIndex(0);
    int n = 0;
    for (auto _ : state) {
        // Each pass times the live change together with the copying that follows, so a new value
        // is there to be copied.
        bench.Edit()->setText(QString::number(10 + (n++ % 5)));
        bench.dialog.GetDialogWidget()->findChild<QPushButton*>("btnCopySettings")->click();
        state.PauseTiming();
        // The next pass types into the editor again, so it is reopened here with the clock
        // stopped.
        bench.dialog.OpenCellEditor(0, 3);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SpacingCopiedToTheEnd)->Unit(benchmark::kMillisecond)->Iterations(5);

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
