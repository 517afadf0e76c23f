// Karaoke benchmarks: building the lines of 8 tracks of 3,000 lyric syllables each (750 bars of
// four syllables, every track singing at its own ticks), measured in a 40-pixel font, and aligning
// them for ball scrolling.
#include "framework/gdi/dc.h"
#include "framework/gdi/font.h"
#include "midi/model/midilyrictext.h"
#include "midi/model/miditrack.h"
#include "midi/model/tests/midifixture.h"
#include "midi/ui/midikaraokeview.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <memory>

namespace qm {
namespace {

struct KaraokeSong
{
    test::TMidiBench bench { 750 };

    KaraokeSong()
    {
        CMidiPart* pPart = bench.pPart;
        while (pPart->GetTrackCount() < 9)
            CMidiTrack::InsertUndoable(nullptr, pPart, pPart->GetTrackCount(), "Voice");
        static const char* const s_words[] = { "Hel-", "lo ", "wide ", "world " };
        for (int t = 1; t < 9; ++t) {
            for (int n = 0; n < 3000; ++n) {
                auto* pLyric = new CMidiLyricText(bench.midi->NextObjectId());
                pLyric->SetText(s_words[(n + t) % 4]);
                // 120 ticks a syllable, shifted per track so the lines must be aligned.
                pPart->GetTrack(t)->PlaceEvent(pLyric, n * 120LL + (t % 3) * 40);
            }
        }
    }
};

std::unique_ptr<KaraokeSong> g_pKaraokeSong;

void BM_KaraokeLines(benchmark::State& state)
{
    if (!g_pKaraokeSong)
        g_pKaraokeSong = std::make_unique<KaraokeSong>();
    QImage image(16, 16, QImage::Format_RGB32);
    QPainter painter(&image);
    CLentPainterDC dc(&painter);
    CFont font;
    font.CreateFont(40, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 4, 0, 0, 0, "Times New Roman");
    dc.SelectObject(&font);
    const bool bAlign = state.range(0) != 0;
    size_t nSyllables = 0;
    for (auto _ : state) {
        std::vector<TKaraokeLine> lines = BuildKaraokeLines(*g_pKaraokeSong->bench.midi, dc, true);
        if (bAlign)
            AlignKaraokeLines(lines);
        nSyllables = 0;
        for (const TKaraokeLine& line : lines)
            nSyllables += line.syllables.size();
        benchmark::DoNotOptimize(lines);
    }
    // 24,000 sung syllables and the conductor's 750 blank bars.
    state.counters["syllables"] = double(nSyllables);
}
// 0: lyric scrolling (build only); 1: ball scrolling (build and align).
BENCHMARK(BM_KaraokeLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qm
