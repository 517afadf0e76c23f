// The page score builder on a page of twelve staves (six systems of two) taking 400 notes
// through its makers, from the staff table to the finished page.
#include "recognition/analysis/stafftables.h"
#include "recognition/locate/pagescorebuilder.h"

#include "score/model/score.h"
#include "score/model/scoredocument.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qm;

// Two samples with equal rows make each staff level, and the flag on every even index joins it to
// the next one, giving the pairs 0-1, 2-3 up to 10-11.
TStaffParamTable TwelveStaves()
{
    TStaffParamTable table {};
    int y = 150;
    for (int t = 0; t < 12; ++t) {
        TStaffTrace& trace = table.aStaff[t];
        trace.nSpacing = 20;
        trace.nSamples = 2;
        trace.nLeftFlags = t % 2 == 0 ? STAFF_JOINED_NEXT : 0;
        for (int s = 0; s < 2; ++s) {
            trace.aSample[s].nX = s == 0 ? 100 : 2300;
            trace.aSample[s].nLines = 5;
            for (int l = 0; l < 5; ++l)
                trace.aSample[s].anY[l] = y + 20 * l;
        }
        // A staff is 80 pixels high, so a step of 160 leaves 80 clear inside a pair and 120 leaves
        // 40 between pairs: tops at 150, 310, 430, 590.
        y += t % 2 == 0 ? 160 : 120;
    }
    table.nStaves = 12;
    return table;
}

void BuildPageOf400Notes(benchmark::State& state)
{
    const TStaffParamTable table = TwelveStaves();
    CPageTemplate page;
    page.m_nWidth = 77724;
    page.m_nHeight = 100584;
    for (auto _ : state) {
        // Built anew in each pass so notes do not pile up; this setup and the teardown are timed
        // too.
        CStandaloneScoreDocument document;
        CScore score;
        score.SetOwner(&document);
        document.SetScore(&score);
        CPageScoreBuilder builder(&score);
        builder.NewPart();
        builder.BeginPage(nullptr, 1, page, 300);
        builder.BuildSystems(table);
        int notes = 0;
        for (int staff = 0; staff < 12; ++staff) {
            builder.SetCursorToStaff(0, staff);
            const int top = builder.GetCursorStaff(0)->nTop;
            // Twelve staves offer 12 x 34 = 408 places, so the cap leaves the last one 26. The
            // count rises even when no stem comes back.
            for (int k = 0; notes < 400 && k < 34; ++k, ++notes) {
                const int x = 200 + 60 * k;
                // Half a staff space per step, from the top line to the bottom one 80 pixels
                // lower, while the head's first argument falls from 136 to 128.
                const int y = top + 10 * (k % 9);
                if (CStemChunk* pStem = builder.AddStem(0, x - 9, 3, 0, true, nullptr)) {
                    builder.AddNoteHead(136 - k % 9, 0, 0, CRect(x - 8, y - 8, x + 8, y + 8));
                    builder.SetStemLength(0, pStem, true, CRect(x - 9, y - 70, x - 7, y));
                }
            }
        }
        builder.FinishPage();
        benchmark::DoNotOptimize(score.GetPartCount());
    }
    state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(BuildPageOf400Notes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
