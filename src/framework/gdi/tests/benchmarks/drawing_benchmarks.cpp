// Timings of the drawing paths every painted page goes through: 10,000 glyphs and 10,000 lines
// drawn through a device context onto a page-sized image, each beside the same drawing done with
// a bare QPainter.
#include "framework/gdi/colorref.h"
#include "framework/gdi/dc.h"
#include "framework/gdi/font.h"
#include "framework/gdi/pen.h"
#include "resources/musicfont.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <memory>

namespace {

constexpr int kPageWidth = 1240; // A4 at 150 dpi
constexpr int kPageHeight = 1754;
constexpr int kItems = 10000;
// 10,000 items at 100 to a row make a grid of 100 by 100.
constexpr int kColumns = 100;

QImage MakePage()
{
    QImage page(kPageWidth, kPageHeight, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);
    // 150 dpi is 150 / 0.0254 = 5905.5 dots per metre, rounded up.
    page.setDotsPerMeterX(5906);
    page.setDotsPerMeterY(5906);
    return page;
}

// The last column starts at 20 + 99 * 12 = 1208 and the last row, in GlyphY, at 30 + 99 * 17 =
// 1713, so the glyph positions stay within the 1240 by 1754 page.
int GlyphX(int i)
{
    return 20 + (i % kColumns) * 12;
}

int GlyphY(int i)
{
    return 30 + (i / kColumns) * 17;
}

void MakeFont(qm::CFont& font, bool bSymbol)
{
    font.CreateFont(-14, 0, 0, 0, qm::FW_NORMAL, 0, 0, 0, bSymbol ? qm::SYMBOL_CHARSET : qm::ANSI_CHARSET, 0,
        0, 0, 0, bSymbol ? "Tavenu12" : "Arial");
}

// The byte drawn for glyph i: letters for text, music glyph codes ("0" to "9", "=" to "B") for
// the symbol font.
char GlyphByte(int i, bool bSymbol)
{
    return bSymbol ? char('0' + i % 10) : char('A' + i % 26);
}

void BM_GlyphsThroughCDC(benchmark::State& state)
{
    const bool bSymbol = state.range(0) != 0;
    QImage page = MakePage();
    qm::CFont font;
    MakeFont(font, bSymbol);
    for (auto _ : state) {
        // The device context is built inside the timed loop, so its set-up and teardown count, as
        // the QPainter's do in the counterpart. The page is not cleared between passes.
        qm::CDC dc(nullptr, new QPainter(&page));
        dc.SelectObject(&font);
        // QPainter::drawText at a point places the baseline there, so this gives both versions the
        // same glyph position.
        dc.SetTextAlign(qm::TA_BASELINE);
        dc.SetTextColor(0);
        for (int i = 0; i < kItems; ++i) {
            const char glyph = GlyphByte(i, bSymbol);
            dc.TextOut(GlyphX(i), GlyphY(i), &glyph, 1);
        }
    }
    benchmark::DoNotOptimize(page.constBits());
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_GlyphsThroughQPainter(benchmark::State& state)
{
    const bool bSymbol = state.range(0) != 0;
    QImage page = MakePage();
    qm::CFont font;
    MakeFont(font, bSymbol);
    for (auto _ : state) {
        QPainter painter(&page);
        painter.setFont(qm::LogFontToQFont(font.GetLogFontRecord(), &page));
        painter.setPen(QPen(Qt::black, 0));
        for (int i = 0; i < kItems; ++i) {
            const char glyph = GlyphByte(i, bSymbol);
            // Decoding stays in the timed loop, one call per glyph.
            const QString text = font.DecodeText(&glyph, 1);
            painter.drawText(QPointF(GlyphX(i), GlyphY(i)), text);
        }
    }
    benchmark::DoNotOptimize(page.constBits());
    state.SetItemsProcessed(state.iterations() * kItems);
}

// The factor 37 shares no divisor with 1180, so the starts scatter over the width. The largest is
// 10 + 1179 = 1189, and the 40 pixels added for the end reach 1229, still on the page.
int LineX(int i)
{
    return 10 + (i * 37) % (kPageWidth - 60);
}

// At most 10 + 1693 = 1703; the steepest line goes 30 lower, to 1733 of 1754.
int LineY(int i)
{
    return 10 + (i * 53) % (kPageHeight - 60);
}

void BM_LinesThroughCDC(benchmark::State& state)
{
    QImage page = MakePage();
    qm::CPen pen(qm::PS_SOLID, 1, qm::RGB(0, 0, 0));
    for (auto _ : state) {
        qm::CDC dc(nullptr, new QPainter(&page));
        dc.SelectObject(&pen);
        for (int i = 0; i < kItems; ++i) {
            dc.MoveTo(LineX(i), LineY(i));
            dc.LineTo(LineX(i) + 40, LineY(i) + (i % 7) * 5);
        }
    }
    benchmark::DoNotOptimize(page.constBits());
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_LinesThroughQPainter(benchmark::State& state)
{
    QImage page = MakePage();
    for (auto _ : state) {
        QPainter painter(&page);
        painter.setPen(QPen(Qt::black, 1));
        for (int i = 0; i < kItems; ++i) {
            // The half puts the ends on pixel centres, so that the level lines (i % 7 == 0) fill
            // one pixel row instead of straddling two.
            painter.drawLine(QPointF(LineX(i) + 0.5, LineY(i) + 0.5),
                QPointF(LineX(i) + 40 + 0.5, LineY(i) + (i % 7) * 5 + 0.5));
        }
    }
    benchmark::DoNotOptimize(page.constBits());
    state.SetItemsProcessed(state.iterations() * kItems);
}

BENCHMARK(BM_GlyphsThroughCDC)->Arg(0)->Arg(1)->ArgName("symbol")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlyphsThroughQPainter)->Arg(0)->Arg(1)->ArgName("symbol")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesThroughCDC)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinesThroughQPainter)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Needs no display by default; a platform set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Qt's font database needs the application object, so this follows it.
    qm::LoadMusicFont();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
