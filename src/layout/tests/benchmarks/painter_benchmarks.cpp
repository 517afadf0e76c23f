// Timing of painting a dense page: a Letter page of ten staves with about 2,000 drawn objects
// (chords with stems, flags, accidentals, dots and ledger lines, rests, marks, fret numbers with
// their halo and metronome marks, which use other font sizes than the staff) at 100 % (scale
// 1.05 on a 96-dpi screen) and 400 % (4.2). Besides the time per pass it counts the fonts the
// painter creates per pass: they must not grow with the number of symbols.
#include "framework/gdi/dc.h"
#include "layout/scorepainter.h"
#include "resources/musicfont.h"
#include "score/symbols/stemchunk.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <memory>

namespace {

constexpr int kStaves = 10;
constexpr int kChordsPerStaff = 40;
constexpr int kSpacing = 640;

qm::CZAVStaff* StaffKey(int n)
{
    static char keys[kStaves];
    return reinterpret_cast<qm::CZAVStaff*>(&keys[n]);
}

qm::CZAVPage* PageKey()
{
    static char key;
    return reinterpret_cast<qm::CZAVPage*>(&key);
}

// Draws the page once; returns the number of symbol operations.
int PaintDensePage(qm::CScorePainter& painter, qm::CDC& dc)
{
    int nObjects = 0;
    painter.BeginPaint(&dc, false, false);
    painter.BeginPage(PageKey(), false);
    qm::TArticulations marks;
    marks.Set(qm::TArticulations::STACCATO, 1);
    marks.Set(qm::TArticulations::ACCENT, -1);
    const int positions[] = { 0x88003, 0x88007 };
    for (int s = 0; s < kStaves; ++s) {
        painter.SetStaff(StaffKey(s));
        painter.SyncStaffOrigin();
        painter.PushObjectColor(8, -1, 0);
        for (int i = 0; i < kChordsPerStaff; ++i) {
            const int x = 1500 + i * 1600;
            const int nCode = 3 + i % 4;
            const int nLow = 0x87FFE + i % 5;
            painter.DrawLedgerLines(x, nLow & 0xFFFF, (nLow + 4) & 0xFFFF, 0x7FFFFFFF, 0, 0, 0x8000, 0x8008);
            painter.DrawNoteHeads(x, nCode, nLow, 1, 0);
            painter.DrawNoteHeads(x, nCode, nLow + 4, 1, 0);
            painter.DrawNoteAccidental(x - 400, nLow, i % 2 ? 0x20 : 0x80);
            painter.DrawStemAndFlags(x, nCode, nLow, nLow + 4, 7 * 256, 0, 0);
            painter.DrawAugmentationDots(x + 800, 1, 2, positions);
            painter.DrawArticulations(x, 0x8800C, 0x87FFA, &marks, 0);
            nObjects += 7;
            if (i % 8 == 7) {
                painter.DrawRestSign(x + 800, 4, 0x88004);
                painter.DrawTabFret(x, 0x88004, 12);
                // A metronome mark: the music font at three quarters of the staff size.
                const int S = painter.GetCurrentStaffLayout()->spacing;
                painter.BeginDraw(&dc, S * 3 / 4, painter.GetTypicalSpacing(), painter.GetScale());
                painter.DrawTempoMark(painter.DeviceX(x), painter.StaffPositionToY(0x8800E), 4, 1, 96);
                nObjects += 3;
            }
        }
        painter.PopColors(1);
    }
    painter.EndPaint();
    return nObjects;
}

void BM_PaintDensePage(benchmark::State& state)
{
    const double scale = double(state.range(0)) / 100.0;
    qm::LoadMusicFont();
    qm::CScorePainter painter;
    painter.SetScale(scale);
    painter.ResetLayout(4);
    painter.AddPageToLayoutCache(PageKey(), 77724, 100584, 4572, 4572, 4572, 4572, 0, 0, false);
    for (int s = 0; s < kStaves; ++s)
        painter.AddStaffToLayoutCache(s, StaffKey(s), 0, 3000, kSpacing, 2800, kStaves, false, false, s == 0,
            s + 1 == kStaves, false, {}, 0x8008, 0x8000);
    painter.ComputeTypicalSpacing();
    QImage image(int(77724 * scale / 100) + 1, int(100584 * scale / 100) + 1, QImage::Format_RGB32);
    QPainter qp(&image);
    auto pDC = std::make_unique<qm::CLentPainterDC>(&qp);
    int nObjects = 0;
    const long nFontsBefore = painter.GetFontCreationCount();
    for (auto _ : state)
        nObjects = PaintDensePage(painter, *pDC);
    state.counters["objects"] = nObjects;
    state.counters["fonts_per_pass"]
        = double(painter.GetFontCreationCount() - nFontsBefore) / double(state.iterations());
    pDC.reset();
    qp.end();
}
BENCHMARK(BM_PaintDensePage)->Arg(105)->Arg(420)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
