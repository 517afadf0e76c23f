// Timing of a one-note edit as the user waits for it on a long score: a note added to a chord as
// one undo step, the part broken into lines and pages again as the score view does after an edit
// (pages out of sight wait for their layout pass), the context brought in step and the visible
// page drawn onto a raster device. The part has four staves of chords over about 100 pages.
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
#include <vector>

namespace {

constexpr int kEditStaves = 4;
constexpr int kEditBars = 3300;
constexpr int kEditChordsPerBar = 4;
constexpr qm::UINT kEditStep = 44001;

void BM_OneNoteEditOnAHundredPages(benchmark::State& state)
{
    qm::LoadMusicFont();
    qm::CStandaloneScoreDocument document;
    qm::CScore score;
    score.SetOwner(&document);
    qm::CPart* pPart = qm::test::AddFixturePart(score, kEditStaves, kEditBars);
    for (qm::CSystem* pBar : pPart->GetSystemManager()->GetSystems())
        pBar->SetWidth(6000);
    std::vector<qm::CStemChunk*> stems;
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
    // Milliseconds spent in each stage, summed over the passes.
    double fEdit = 0;
    double fReformat = 0;
    double fSync = 0;
    double fDraw = 0;
    using Clock = std::chrono::steady_clock;
    const auto since = [](Clock::time_point start) {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        {
            qm::CEditGroup group(&transaction, kEditStep);
            qm::CNoteChunk::Insert(&transaction, stems[nNext], nCode);
        }
        fEdit += since(start);
        start = Clock::now();
        pPart->Reformat(true);
        fReformat += since(start);
        start = Clock::now();
        context.EnsureSynced();
        fSync += since(start);
        start = Clock::now();
        {
            auto* pPainter = new QPainter(&image);
            pPainter->translate(-visible.left, -visible.top);
            qm::CDC dc(nullptr, pPainter);
            context.DrawPages(&dc, visible);
        }
        fDraw += since(start);
        if (++nNext == stems.size()) {
            nNext = 0;
            nCode = nCode == 0x88007 ? 0x88004 : nCode + 1;
        }
    }
    const double fPasses = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["edit ms"] = fEdit / fPasses;
    state.counters["reformat ms"] = fReformat / fPasses;
    state.counters["sync ms"] = fSync / fPasses;
    state.counters["draw ms"] = fDraw / fPasses;
    state.counters["pages"] = double(pPart->GetPageCount());
    state.counters["undo steps"] = double(stack.GetUndoCount());
}
BENCHMARK(BM_OneNoteEditOnAHundredPages)->Unit(benchmark::kMillisecond);

} // namespace
