// Timing of two score-setup paths a user waits for: a new "Orchestra" score from the confirmed
// New dialog to its first page painted at 100 % (build from the staff template, layout, drawing),
// and Format Score's "measures per system" over a part of 1,000 bars as one undo step.
#include "dialogs/formatscoredlg.h"
#include "dialogs/newemfdlg.h"
#include "editing/edittransaction.h"
#include "editing/undostack.h"
#include "framework/gdi/dc.h"
#include "resources/musicfont.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/tests/scoretestdoubles.h"
#include "scoreview/scorecontext.h"
#include "scoreview/tests/nullscorecontextview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <memory>

namespace {

constexpr int kSetupPageWidth = 850;
constexpr int kSetupPageHeight = 1100;

void BM_NewOrchestraToFirstPaintedPage(benchmark::State& state)
{
    qm::LoadMusicFont();
    qm::CNewEmfDlg dialog;
    // A negative index means that the template is not there; the benchmark then reports an error
    // instead of timing nothing.
    const int nType = dialog.m_templates.FindByName("IDR_ST_SYSTEM_ORCHESTRA");
    if (nType < 0) {
        state.SkipWithError("no Orchestra template");
        return;
    }
    // The type is stored in the settings and also applied to the dialog, because NewFromTemplate
    // below takes its settings, layout and templates from the dialog's members.
    dialog.m_settings.scoreType = nType;
    dialog.ApplyScoreType(nType);
    QImage page(kSetupPageWidth, kSetupPageHeight, QImage::Format_ARGB32_Premultiplied);
    // Kept outside the loop because the score and context they are read from are gone at the end
    // of each pass.
    int nStaves = 0;
    int nPages = 0;
    for (auto _ : state) {
        // Each pass builds a new document and score, so construction is part of the measured time.
        // The document is declared first and thus outlives the score made for it.
        qm::CStandaloneScoreDocument document;
        auto pScore = std::make_unique<qm::CScore>();
        pScore->SetOwner(&document);
        if (!pScore->NewFromTemplate(&document, dialog.m_pageTemplate, dialog.m_settings, dialog.m_layout,
                dialog.m_pageTemplates, dialog.m_templates)) {
            state.SkipWithError("the Orchestra score was not built");
            return;
        }
        document.SetScore(pScore.get());
        qm::CUndoStack stack(&document);
        qm::CEditTransaction transaction(&document, &stack, nullptr);
        qm::test::CNullScoreContextView pane;
        qm::CScoreContext context(pScore.get(), &transaction, &pane);
        context.SetZoom(1.0);
        // The layout has to be brought up to date before the page is drawn and before the page
        // count is read.
        context.ForceSync();
        {
            // The scope ends the device context and then the painter, so painting on the image is
            // finished before the next pass opens a new painter on it.
            QPainter painter(&page);
            qm::CLentPainterDC dc(&painter);
            // All passes share one image, so the white fill wipes the previous page. The ink count
            // after the loop then reflects the last pass alone.
            dc.FillSolidRect(0, 0, kSetupPageWidth, kSetupPageHeight, 0xFFFFFF);
            context.DrawPages(&dc, qm::CRect(0, 0, kSetupPageWidth, kSetupPageHeight));
        }
        nStaves = pScore->GetPart(0)->GetSystemManager()->GetStaffCount();
        nPages = context.GetPageCount();
        // The document still points to the score, which is destroyed before it at the end of the
        // pass.
        document.SetScore(nullptr);
    }
    state.counters["staves"] = double(nStaves);
    state.counters["pages"] = double(nPages);
    // The share of the page that is not white (0 would mean nothing was drawn).
    int nInk = 0;
    // Runs after the timing loop. The page has 935,000 pixels, so 93,500 that are not white would
    // give an ink value of 0.1.
    for (int y = 0; y < kSetupPageHeight; ++y)
        for (int x = 0; x < kSetupPageWidth; ++x)
            nInk += page.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
    state.counters["ink"] = double(nInk) / double(kSetupPageWidth * kSetupPageHeight);
}
BENCHMARK(BM_NewOrchestraToFirstPaintedPage)->Unit(benchmark::kMillisecond);

void BM_MeasuresPerSystemOnAThousandBars(benchmark::State& state)
{
    constexpr int kBars = 1000;
    qm::CStandaloneScoreDocument document;
    qm::CScore score;
    score.SetOwner(&document);
    document.SetScore(&score);
    qm::CPart* pPart = qm::test::AddFixturePart(score, 2, kBars);
    score.Reformat(nullptr);
    qm::CUndoStack stack(&document);
    qm::CEditTransaction transaction(&document, &stack, &document.GetObjectIdCounter());
    int nPass = 0;
    // Passes are not undone: each starts from the line breaks the previous one left, and the
    // recorded steps stay on the stack until the loop is over.
    for (auto _ : state) {
        qm::CFormatScoreDlg format;
        format.m_bSetMeasures = 1;
        // 4 and 2 bars a line by turns, so every pass re-breaks the whole part.
        format.m_nMeasures = (nPass++ & 1) ? 2 : 4;
        qm::ApplyFormatScore(score, *pPart, format, 9144, transaction);
        // Breaking the part into lines again belongs to the measured time, along with applying the
        // format.
        pPart->BreakIntoLines();
    }
    state.counters["pages"] = double(pPart->GetPageCount());
    stack.DeleteOperationList();
    // The score is declared after the document and so is destroyed first, which is why the
    // document has to let go of it here.
    document.SetScore(nullptr);
}
BENCHMARK(BM_MeasuresPerSystemOnAThousandBars)->Unit(benchmark::kMillisecond);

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
