// Timing of scrolling the score pane by one screen over a dense page at 100 %: the back buffer of a
// 1200 x 900 viewport is drawn anew at the new scroll position (grey background, the laid-out pages
// through the score context, both rulers) and copied to the widget's surface. Arguments: the bars of
// the part, and whether the pass ends as the view's paint does, refreshing the selection (every chord
// selected).
#include "editing/edittransaction.h"
#include "editing/undostack.h"
#include "framework/controls/viewruler.h"
#include "framework/gdi/dc.h"
#include "layout/zavpage.h"
#include "resources/musicfont.h"
#include "score/model/measure.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/staff.h"
#include "score/model/system.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/tests/scoretestdoubles.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/stemchunk.h"
#include "scoreview/scorecontext.h"
#include "scoreview/scorecontextview.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

namespace {

// Builds a part of chords on eight staves, lays it out once before the timed loop, and then
// repaints a back buffer at two scroll positions in turn. CScrollPane serves as the score view and
// as the ruler view, so the scroll value the loop writes is what the rulers read when they draw,
// while the context gets the same offset through the drawn rectangle and the viewport origin. The
// rulers and the context keep working with the pane, so it is declared before them and outlives
// them.
constexpr int kScrollStaves = 8;
constexpr int kScrollChords = 10;
constexpr int kViewportWidth = 1200;
constexpr int kViewportHeight = 900;
constexpr int kRulerMargin = 20;

class CScrollPane : public qm::IScoreContextView, public qm::IRulerView
{
public:
    // No drawing surface is lent here; the pages reach the back buffer through DrawPages, which is
    // handed the loop's own drawing context.
    qm::CDC* GetClippedDC() override { return nullptr; }
    void ReleaseClippedDC(qm::CDC*) override { }
    void InvalidateView() override { }
    void ScrollTo(const qm::CPoint&, int, bool) override { }
    void RefreshToolState(bool) override { }
    bool IsPrinting() const override { return false; }
    bool ShowsPageImages() const override { return false; }
    qm::CRect GetRulerClientRect() const override { return qm::CRect(0, 0, kViewportWidth, kViewportHeight); }
    qm::CPoint GetRulerScrollPosition() const override { return scroll; }
    qm::CPoint GetRulerPageOrigin() const override { return qm::CPoint(0, 0); }
    qm::CSize GetRulerPageSize() const override { return qm::CSize(850, 1100); }
    double GetRulerZoomPercent() const override { return 100.0; }
    double GetRulerUnit() const override { return 36.0; }
    void OnRulerMarkerDropped(int, int) override { }

    // Has to be set before the rulers draw, since they fetch it through GetRulerScrollPosition and
    // not from the rectangle given to DrawPages.
    qm::CPoint scroll;
};

void AddScrollChords(qm::CScore& score, qm::CPart& part, int nBars)
{
    for (int s = 0; s < kScrollStaves; ++s) {
        for (int b = 0; b < nBars; ++b) {
            qm::CMeasure* pMeasure = part.GetSystemManager()->GetStaff(s)->GetMeasure(b);
            for (int c = 0; c < kScrollChords; ++c) {
                auto* pEvent = new qm::CVerticalEventChunk(qm::test::FixtureNewId(score));
                pEvent->SetPositionDirect(1000 + c * 3000);
                pMeasure->AddChunk(pEvent);
                auto* pStem = new qm::CStemChunk(qm::test::FixtureNewId(score), 4, 0);
                pStem->SetVoiceDirect(0);
                pStem->AttachToVerticalEvent(pEvent);
                // Two heads four codes apart, cycling through four heights: chord 5 has 5 % 4 = 1
                // and gets 0x88001 and 0x88005.
                for (int nCode : { 0x88000 + c % 4, 0x88004 + c % 4 })
                    pStem->CreateNote(qm::test::FixtureNewId(score))
                        ->SetParam(qm::CNoteChunk::PARAM_CODE, nCode);
            }
            pMeasure->ApplyContext();
        }
    }
}

void BM_ScrollOneScreen(benchmark::State& state)
{
    qm::LoadMusicFont();
    qm::CStandaloneScoreDocument document;
    qm::CScore score;
    score.SetOwner(&document);
    const int nBars = int(state.range(0));
    const bool bRebuildSelection = state.range(1) != 0;
    qm::CPart* pPart = qm::test::AddFixturePart(score, kScrollStaves, nBars);
    for (qm::CSystem* pBar : pPart->GetSystemManager()->GetSystems())
        pBar->SetWidth(10668);
    AddScrollChords(score, *pPart, nBars);
    score.Reformat(nullptr);
    qm::CUndoStack stack(&document);
    qm::CEditTransaction transaction(&document, &stack, nullptr);
    CScrollPane pane;
    qm::CViewRuler horizontal(false);
    qm::CViewRuler vertical(true);
    horizontal.SetView(&pane);
    vertical.SetView(&pane);
    QImage backBuffer(kViewportWidth, kViewportHeight, QImage::Format_ARGB32_Premultiplied);
    QImage surface(kViewportWidth, kViewportHeight, QImage::Format_ARGB32_Premultiplied);
    qm::CScoreContext context(&score, &transaction, &pane);
    context.SetZoom(1.0);
    context.ForceSync();
    if (bRebuildSelection)
        context.SelectAll(-1, -1, -1);
    int nPass = 0;
    for (auto _ : state) {
        // Down one screen and back, alternately.
        pane.scroll = qm::CPoint(0, (nPass++ & 1) ? kViewportHeight : 0);
        // Pass 0 shows y from 0 to 900 and pass 1 shows 900 to 1800, so every pass has to draw a
        // screen other than the one before it.
        const qm::CRect r(
            pane.scroll.x, pane.scroll.y, pane.scroll.x + kViewportWidth, pane.scroll.y + kViewportHeight);
        {
            QPainter painter(&backBuffer);
            qm::CLentPainterDC dc(&painter);
            // Filled before the origin moves, so that the grey covers the viewport in its own
            // coordinates.
            dc.FillSolidRect(0, 0, kViewportWidth, kViewportHeight, 0xCCCCCC);
            // At scroll 900 the vertical origin is 20 - 900 = -880, which puts page height 900 at
            // pixel 20, just past the ruler margin. The origin goes back to zero below because the
            // rulers stay at the viewport's edge and work out the scrolling themselves.
            dc.SetViewportOrg(kRulerMargin - r.left, kRulerMargin - r.top);
            context.DrawPages(&dc, r);
            dc.SetViewportOrg(0, 0);
            horizontal.Draw(&dc);
            vertical.Draw(&dc);
        }
        // The view's paint ends so; a scroll changes no layout, so only the first pass rebuilds.
        if (bRebuildSelection)
            context.RefreshSelectionAfterDrawing();
        // The block above has ended the painter on the back buffer by now, so the image is read
        // only after its drawing is finished.
        QPainter copy(&surface);
        copy.drawImage(0, 0, backBuffer);
    }
    state.counters["pages"] = double(context.GetPageCount());
    // How much of the last screen is ink rather than background (0 would mean nothing was drawn).
    int nInk = 0;
    // Leaves out the 20-pixel ruler strips, so 1180 x 880 pixels count. They show the last pass:
    // the top screen after an odd number of passes, the second one after an even number.
    for (int y = kRulerMargin; y < kViewportHeight; ++y)
        for (int x = kRulerMargin; x < kViewportWidth; ++x)
            nInk += backBuffer.pixel(x, y) != qRgb(0xCC, 0xCC, 0xCC) ? 1 : 0;
    state.counters["ink"]
        = double(nInk) / double((kViewportWidth - kRulerMargin) * (kViewportHeight - kRulerMargin));
}
BENCHMARK(BM_ScrollOneScreen)
    ->Args({ 40, 0 })
    ->Args({ 40, 1 })
    ->Args({ 1000, 0 })
    ->Args({ 1000, 1 })
    ->Unit(benchmark::kMillisecond);

} // namespace
