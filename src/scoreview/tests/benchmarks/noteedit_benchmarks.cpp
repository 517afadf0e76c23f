// Timings of a one-note edit as the user waits for it on a long score: a note added to a chord as
// one undo step, the part broken into lines and pages again as the score view does after an edit
// (pages out of sight wait for their layout pass), the context brought in step and the visible
// page drawn onto a raster device; in steady state, and as the first edit after the score is laid
// out and its first page shown. The part has four staves of chords over about 100 pages.
#include "editing/edittransaction.h"
#include "editing/undostack.h"
#include "framework/gdi/dc.h"
#include "layout/scorepainter.h"
#include "layout/zavpage.h"
#include "resources/musicfont.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/tests/scoretestdoubles.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"
#include "scoreview/scorecontext.h"

#include "../nullscorecontextview.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int kEditStaves = 4;
constexpr int kEditBars = 3300;
constexpr int kEditChordsPerBar = 4;
constexpr qm::UINT kEditStep = 44001;

// Four staves of chords over about 100 pages, laid out; the first staff's chords of its first 40
// bars are handed back.
qm::CPart* BuildHundredPages(qm::CScore& score, std::vector<qm::CStemChunk*>& stems)
{
    qm::CPart* pPart = qm::test::AddFixturePart(score, kEditStaves, kEditBars);
    for (qm::CSystem* pBar : pPart->GetSystemManager()->GetSystems())
        pBar->SetWidth(6000);
    for (int s = 0; s < kEditStaves; ++s)
        for (int b = 0; b < kEditBars; ++b) {
            qm::CMeasure* pMeasure = pPart->GetSystemManager()->GetStaff(s)->GetMeasure(b);
            for (int c = 0; c < kEditChordsPerBar; ++c) {
                auto* pEvent = new qm::CVerticalEventChunk(qm::test::FixtureNewId(score));
                pEvent->SetPositionDirect(1000 + c * 4000);
                pMeasure->AddChunk(pEvent);
                auto* pStem = new qm::CStemChunk(qm::test::FixtureNewId(score), 4, 0);
                pStem->SetVoiceDirect(0);
                pStem->AttachToVerticalEvent(pEvent);
                pStem->CreateNote(qm::test::FixtureNewId(score))
                    ->SetParam(qm::CNoteChunk::PARAM_CODE, 0x88002);
                if (s == 0 && b < 40)
                    stems.push_back(pStem);
            }
            pMeasure->ApplyContext();
        }
    score.Reformat(nullptr);
    return pPart;
}

// Draws the page area that is visible on the screen.
void DrawVisiblePage(qm::CScoreContext& context, QImage& image, const qm::CRect& visible)
{
    auto* pPainter = new QPainter(&image);
    pPainter->translate(-visible.left, -visible.top);
    qm::CDC dc(nullptr, pPainter);
    context.DrawPages(&dc, visible);
}

// Milliseconds spent in each stage of a one-note edit, summed over the passes.
struct TEditStageTimes
{
    double fEdit = 0;
    double fReformat = 0;
    double fSync = 0;
    double fDraw = 0;

    // One note inserted on the stem as one undo step, the part broken again, the view brought in
    // step and the visible page drawn, each stage timed.
    void Time(qm::CEditTransaction& transaction, qm::CStemChunk* pStem, int nCode, qm::CPart& part,
        qm::CScoreContext& context, QImage& image, const qm::CRect& visible)
    {
        using Clock = std::chrono::steady_clock;
        Clock::time_point start = Clock::now();
        const auto lap = [&start] {
            const Clock::time_point now = Clock::now();
            const double fMs = std::chrono::duration<double, std::milli>(now - start).count();
            start = now;
            return fMs;
        };
        {
            qm::CEditGroup group(&transaction, kEditStep);
            qm::CNoteChunk::Insert(&transaction, pStem, nCode);
        }
        fEdit += lap();
        part.Reformat(true);
        fReformat += lap();
        context.EnsureSynced();
        fSync += lap();
        DrawVisiblePage(context, image, visible);
        fDraw += lap();
    }

    void Report(benchmark::State& state) const
    {
        const double fPasses = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
        state.counters["edit ms"] = fEdit / fPasses;
        state.counters["reformat ms"] = fReformat / fPasses;
        state.counters["sync ms"] = fSync / fPasses;
        state.counters["draw ms"] = fDraw / fPasses;
    }
};

void BM_OneNoteEditOnAHundredPages(benchmark::State& state)
{
    qm::LoadMusicFont();
    qm::CStandaloneScoreDocument document;
    qm::CScore score;
    score.SetOwner(&document);
    std::vector<qm::CStemChunk*> stems;
    qm::CPart* pPart = BuildHundredPages(score, stems);
    qm::CUndoStack stack(&document);
    qm::CEditTransaction transaction(&document, &stack, nullptr);
    qm::test::CNullScoreContextView view;
    qm::CScoreContext context(&score, &transaction, &view);
    // A page about 1,100 pixels wide, as on the screen.
    context.SetZoom(5);
    context.ForceSync();
    const qm::CRect visible = context.GetPainter().GetPageFrameRect(0);
    QImage image(visible.Width(), visible.Height(), QImage::Format_RGB32);
    std::size_t nNext = 0;
    int nCode = 0x88004;
    TEditStageTimes times;
    for (auto _ : state) {
        times.Time(transaction, stems[nNext], nCode, *pPart, context, image, visible);
        if (++nNext == stems.size()) {
            nNext = 0;
            nCode = nCode == 0x88007 ? 0x88004 : nCode + 1;
        }
    }
    times.Report(state);
    state.counters["pages"] = double(pPart->GetPageCount());
    state.counters["undo steps"] = double(stack.GetUndoCount());
}
BENCHMARK(BM_OneNoteEditOnAHundredPages)->Unit(benchmark::kMillisecond);

// A score of about 100 pages just laid out, with its view's context in step, as after opening it.
struct CLaidOutScore
{
    qm::CStandaloneScoreDocument document;
    qm::CScore score;
    std::vector<qm::CStemChunk*> stems;
    qm::CPart* pPart = nullptr;
    qm::CUndoStack stack { &document };
    qm::CEditTransaction transaction { &document, &stack, nullptr };
    qm::test::CNullScoreContextView view;
    std::unique_ptr<qm::CScoreContext> pContext;

    CLaidOutScore()
    {
        score.SetOwner(&document);
        pPart = BuildHundredPages(score, stems);
        pContext = std::make_unique<qm::CScoreContext>(&score, &transaction, &view);
        pContext->SetZoom(5);
        pContext->ForceSync();
    }
};

// The first one-note edit on that score: the edit, the part broken again and the visible page
// brought in step and drawn. Building and laying out the score is not timed.
void BM_FirstNoteEditAfterLayout(benchmark::State& state)
{
    qm::LoadMusicFont();
    TEditStageTimes times;
    for (auto _ : state) {
        state.PauseTiming();
        auto pRun = std::make_unique<CLaidOutScore>();
        const qm::CRect visible = pRun->pContext->GetPainter().GetPageFrameRect(0);
        QImage image(visible.Width(), visible.Height(), QImage::Format_RGB32);
        // The page is on the screen before the user edits it.
        DrawVisiblePage(*pRun->pContext, image, visible);
        state.ResumeTiming();
        times.Time(pRun->transaction, pRun->stems[0], 0x88004, *pRun->pPart, *pRun->pContext, image, visible);
        state.PauseTiming();
        pRun.reset();
        state.ResumeTiming();
    }
    times.Report(state);
}
BENCHMARK(BM_FirstNoteEditAfterLayout)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
