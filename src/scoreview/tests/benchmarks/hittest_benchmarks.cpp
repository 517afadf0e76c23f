// Timing of hovering over a dense page: a part of eight staves whose first page holds about 2,000
// drawn objects (chords with two note heads); each pass moves the pointer from one chord to a chord
// on another staff, so the context finds the staff and the object, takes the highlight off the old
// chord and draws the new one highlighted onto a raster device; once by the hit test alone, once
// through the mouse-move handler.
#include "editing/edittransaction.h"
#include "editing/undostack.h"
#include "framework/gdi/dc.h"
#include "framework/windows/windowfunctions.h"
#include "layout/drawnobject.h"
#include "layout/palettemode.h"
#include "layout/scorepainter.h"
#include "layout/zavpage.h"
#include "layout/zavstaff.h"
#include "layout/zavsystem.h"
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
#include "scoreview/palettemanager.h"
#include "scoreview/scorecontext.h"
#include "scoreview/scorecontextview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <memory>

namespace {

constexpr int kStaves = 8;
constexpr int kBars = 40;
constexpr int kChordsPerBar = 10;

// Lends a context drawing onto a page-sized image.
class CRasterScoreView : public qm::IScoreContextView
{
public:
    CRasterScoreView()
        : m_image(1200, 1600, QImage::Format_RGB32)
        , m_painter(&m_image)
        , m_dc(&m_painter)
    {
    }
    qm::CDC* GetClippedDC() override { return &m_dc; }
    void ReleaseClippedDC(qm::CDC*) override { }
    void InvalidateView() override { }
    void ScrollTo(const qm::CPoint&, int, bool) override { }
    void RefreshToolState(bool) override { }
    bool IsPrinting() const override { return false; }
    bool ShowsPageImages() const override { return false; }

private:
    QImage m_image;
    QPainter m_painter;
    qm::CLentPainterDC m_dc;
};

void AddChords(qm::CScore& score, qm::CPart& part, int nBars)
{
    for (int s = 0; s < kStaves; ++s) {
        for (int b = 0; b < nBars; ++b) {
            qm::CMeasure* pMeasure = part.GetSystemManager()->GetStaff(s)->GetMeasure(b);
            for (int c = 0; c < kChordsPerBar; ++c) {
                auto* pEvent = new qm::CVerticalEventChunk(qm::test::FixtureNewId(score));
                pEvent->SetPositionDirect(1000 + c * 3000);
                pMeasure->AddChunk(pEvent);
                auto* pStem = new qm::CStemChunk(qm::test::FixtureNewId(score), 4, 0);
                pStem->SetVoiceDirect(0);
                pStem->AttachToVerticalEvent(pEvent);
                for (int nCode : { 0x88000 + c % 4, 0x88004 + c % 4 })
                    pStem->CreateNote(qm::test::FixtureNewId(score))
                        ->SetParam(qm::CNoteChunk::PARAM_CODE, nCode);
            }
            pMeasure->ApplyContext();
        }
    }
}

// A pointer over the middle of the staff's chord at the index.
qm::TScorePointer PointerOnChord(qm::CScoreContext& context, qm::CZAVStaff& staff, int nChord)
{
    int nSeen = 0;
    for (int nIndex : staff.GetDrawnObjects()) {
        const qm::CDrawnObject* pObject = staff.GetDrawnObjectPool()->Get(nIndex);
        if (!pObject || !dynamic_cast<qm::CVerticalEventChunk*>(pObject->GetChunk()) || nSeen++ < nChord)
            continue;
        qm::CScorePainter& painter = context.GetPainter();
        painter.SetStaff(&staff);
        const int nPosition = ((pObject->GetTop() + pObject->GetBottom()) / 2 / 256) & 0xFFFFF;
        return { qm::CPoint(0, painter.StaffPositionToY(nPosition)),
            qm::CPoint(staff.GetLeft() + (pObject->GetLeft() + pObject->GetRight()) / 2, 0) };
    }
    return {};
}

// One pass: the pointer arrives over the chord.
using HoverStep = void (*)(qm::CScoreContext& context, const qm::TScorePointer& pointer);

// nBars bars of chords on eight staves; with bBand the passes run inside a rubber band begun in
// Select mode on the first chord.
void RunHoverBenchmark(benchmark::State& state, HoverStep step, int nBars = kBars, bool bBand = false)
{
    qm::LoadMusicFont();
    const unsigned nSavedMode = qm::GetPaletteModeBits();
    // The paste mode: every chord takes the pointer.
    qm::SetPaletteModeBits(bBand ? qm::PALETTE_MODE_SELECT : qm::PALETTE_MODE_PASTE);
    qm::CPaletteManager::SetKeyStateFunction([](int) -> short { return 0; });
    qm::CStandaloneScoreDocument document;
    qm::CScore score;
    score.SetOwner(&document);
    qm::CPart* pPart = qm::test::AddFixturePart(score, kStaves, nBars);
    for (qm::CSystem* pBar : pPart->GetSystemManager()->GetSystems())
        pBar->SetWidth(10668);
    AddChords(score, *pPart, nBars);
    score.Reformat(nullptr);
    qm::CUndoStack stack(&document);
    qm::CEditTransaction transaction(&document, &stack, nullptr);
    CRasterScoreView view;
    {
        qm::CScoreContext context(&score, &transaction, &view);
        context.SetPageIndex(0);
        context.SetLineIndex(0);
        context.ForceSync();
        qm::CZAVPage* pPage = context.GetCurrentPage();
        int nObjects = 0;
        for (int l = 0; pPage && l < pPage->GetLineCount(); ++l) {
            const qm::CZAVSystem* pLine = pPage->GetLine(l);
            for (int s = 0; s < pLine->GetStaffCount(); ++s) {
                const qm::CZAVStaff* pStaff = pLine->GetStaff(s);
                nObjects += int(pStaff->GetDrawnObjects().size() + pStaff->GetWideObjects().size()
                    + pStaff->GetStaffObjects().size());
            }
        }
        qm::CZAVSystem* pLine = context.GetCurrentLine();
        const qm::TScorePointer pointers[] = { PointerOnChord(context, *pLine->GetStaff(1), 2),
            PointerOnChord(context, *pLine->GetStaff(5), 3) };
        int nHighlighted = 0;
        int nPass = 0;
        const qm::CDrawnObject* pLast = nullptr;
        if (bBand)
            context.OnLButtonDown(
                qm::CPoint(context.LogicalToView(pointers[0].logical).x, pointers[0].view.y), qm::MK_LBUTTON);
        for (auto _ : state) {
            step(context, pointers[nPass & 1]);
            const qm::CDrawnObject* pNow = context.GetHighlightedObject();
            nHighlighted += pNow && pNow != pLast ? 1 : 0;
            pLast = pNow;
            ++nPass;
        }
        if (bBand)
            context.OnLButtonUp(pointers[0].view);
        state.counters["objects"] = nObjects;
        state.counters["pages"] = pPart->GetPageCount();
        // 1 when every pass ends with another chord highlighted.
        state.counters["highlighted"] = double(nHighlighted) / double(std::max(nPass, 1));
    }
    qm::CPaletteManager::SetKeyStateFunction({});
    qm::SetPaletteModeBits(nSavedMode);
}

void BM_HitTestWithHighlight(benchmark::State& state)
{
    RunHoverBenchmark(state, [](qm::CScoreContext& context, const qm::TScorePointer& pointer) {
        context.HitTest(pointer, false, 0);
    });
}
BENCHMARK(BM_HitTestWithHighlight)->Unit(benchmark::kMicrosecond);

// The whole mouse move as the view forwards it: page switch, hit test, highlight, note cursor.
void BM_MouseMoveWithHighlight(benchmark::State& state)
{
    RunHoverBenchmark(state, [](qm::CScoreContext& context, const qm::TScorePointer& pointer) {
        context.OnMouseMove(qm::CPoint(context.LogicalToView(pointer.logical).x, pointer.view.y), 0);
    });
}
BENCHMARK(BM_MouseMoveWithHighlight)->Unit(benchmark::kMicrosecond);

// A rubber band moved over the chords of a part of about 20 pages: the objects under the band are
// collected from every page of the part and the changes drawn.
void BM_RubberBandMoveOverLongPart(benchmark::State& state)
{
    RunHoverBenchmark(
        state,
        [](qm::CScoreContext& context, const qm::TScorePointer& pointer) {
            context.OnMouseMove(
                qm::CPoint(context.LogicalToView(pointer.logical).x, pointer.view.y), qm::MK_LBUTTON);
        },
        kBars * 3, true);
}
BENCHMARK(BM_RubberBandMoveOverLongPart)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The PDF export makes widgets: under a QGuiApplication the run would abort there.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
