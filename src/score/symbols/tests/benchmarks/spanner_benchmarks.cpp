// Spanner upkeep on one long staff: the curve recalculation an import makes for each slur (1,000
// and 2,000 slurs, which should take about twice as long), and on a staff holding 2,000 slurs,
// 2,000 ties and 1,000 hairpins one slur's curve recalculated and one note inserted with the
// staff's spanners brought up to date.
#include "editing/edittransaction.h"
#include "editing/undostack.h"
#include "score/model/part.h"
#include "score/model/staff.h"
#include "score/model/systemmanager.h"
#include "score/model/tests/scorefixtures.h"
#include "score/model/verticaleventchunk.h"
#include "score/symbols/dynamicsspanners.h"
#include "score/symbols/notechunk.h"
#include "score/symbols/slurchunk.h"
#include "score/symbols/stemchunk.h"
#include "score/symbols/tiechunk.h"

#include <benchmark/benchmark.h>

#include <QLoggingCategory>

#include <memory>
#include <vector>

namespace {

// Fixes both the bar count and the x spacing in the constructor, so a larger value also needs a
// smaller step there to keep the last chord inside its bar.
constexpr int kSpannerChordsPerBar = 4;

// One staff of chords, four to a bar, a slur from each chord to the next and, when asked, a tie
// between the two notes of each pair of chords and a hairpin over every other pair.
struct CSpannerBenchScore
{
    // Declared before the score and the transactions, which use it, so it is destroyed after them.
    qm::CStandaloneScoreDocument document;
    std::unique_ptr<qm::CScore> pScore;
    qm::CUndoStack stack { &document };
    // Has no undo stack, so building the staff leaves no history. It draws ids from the same
    // counter as the editing transaction, which keeps ids unique across both.
    qm::CEditTransaction importing { &document, nullptr, &document.GetObjectIdCounter() };
    qm::CEditTransaction editing { &document, &stack, &document.GetObjectIdCounter() };
    std::vector<qm::CStemChunk*> stems;
    std::vector<qm::CSlurChunkData*> slurs;

    CSpannerBenchScore(int nSlurs, bool bTiesAndHairpins)
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qm.*=false"));
        // Slur n joins chords n and n + 1, so one more chord than slurs is needed. For 1,000 slurs
        // this gives 252 bars and 1,008 chords; the two extra bars also cover the remainder the
        // integer division drops.
        const int nBars = nSlurs / kSpannerChordsPerBar + 2;
        pScore = qm::test::MakeLargeScore(document, 1, nBars);
        document.SetScore(pScore.get());
        qm::CStaff* pStaff = Staff();
        for (int b = 0; b < nBars; ++b) {
            for (int i = 0; i < kSpannerChordsPerBar; ++i) {
                auto* pEvent = new qm::CVerticalEventChunk(importing.NewObjectId());
                pEvent->SetPositionDirect(1000 + i * 7000);
                pStaff->GetMeasure(b)->AddChunk(pEvent);
                auto* pStem = new qm::CStemChunk(importing.NewObjectId(), 4, 0);
                pStem->SetVoiceDirect(0);
                pStem->AttachToVerticalEvent(pEvent);
                pStem->CreateNote(importing.NewObjectId())->SetParam(qm::CNoteChunk::PARAM_CODE, 0x88004);
                stems.push_back(pStem);
            }
        }
        importing.BeginGroup(0);
        for (int n = 0; n < nSlurs; ++n) {
            qm::CStemChunk* pFrom = stems[std::size_t(n)];
            qm::CStemChunk* pTo = stems[std::size_t(n + 1)];
            // The ends stand one unit outside the two chords, so both chords lie within the slur's
            // span.
            slurs.push_back(qm::CSlurChunkData::Create(&importing, pFrom->GetMeasure(),
                pFrom->GetPosition() - 1, pTo->GetMeasure(), pTo->GetPosition() + 1));
            if (!bTiesAndHairpins)
                continue;
            // The id is kept because the new tie is looked up by it on the staff before its two
            // notes are associated.
            const qm::DWORD id = importing.NewObjectId();
            qm::CreateLongChunkDataDirect(pStaff, qm::CTieChunkData::TAG, id, 0);
            if (auto* pTie = dynamic_cast<qm::CTieChunkData*>(pStaff->FindLongChunkData(id))) {
                pTie->AssociateDirect(pFrom->GetFirstNote());
                pTie->AssociateDirect(pTo->GetFirstNote());
            }
            // Even n only, so 2,000 slurs bring 1,000 hairpins; with the 2,000 ties that makes the
            // 5,000 spanners in the benchmark names.
            if (n % 2 == 0)
                qm::CHairpinChunkData::Create(&importing, pFrom->GetMeasure(), pFrom->GetPosition(),
                    pTo->GetMeasure(), pTo->GetPosition(), 1);
        }
        importing.EndGroup();
        // Run once after the whole group rather than after each spanner, so setup does not repeat
        // the staff-wide update.
        pStaff->UpdateLongChunks();
    }
    ~CSpannerBenchScore()
    {
        // The recorded operations go while the score is still set. The document must then let go
        // of the score, because the unique_ptr destroys it before the document itself.
        stack.DeleteOperationList();
        document.SetScore(nullptr);
    }
    qm::CStaff* Staff() { return pScore->GetPart(0)->GetSystemManager()->GetStaff(0); }
};

void BM_RecalcCurveOfEverySlurAsAnImportDoes(benchmark::State& state)
{
    CSpannerBenchScore bench(int(state.range(0)), false);
    for (auto _ : state) {
        bench.importing.BeginGroup(0);
        for (qm::CSlurChunkData* pSlur : bench.slurs)
            pSlur->RecalcCurve(&bench.importing, true);
        bench.importing.EndGroup();
    }
    // Reports slurs per second, so linear growth shows as about the same rate for 1,000 and 2,000.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RecalcCurveOfEverySlurAsAnImportDoes)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_RecalcOneSlurCurveAmong5000Spanners(benchmark::State& state)
{
    CSpannerBenchScore bench(2000, true);
    qm::CSlurChunkData* pSlur = bench.slurs[1000];
    bool bBelow = false;
    for (auto _ : state) {
        // This transaction has the undo stack, so the cost of an undoable group is part of the
        // measured time.
        bench.editing.BeginGroup(44105);
        pSlur->RecalcCurve(&bench.editing, bBelow);
        bench.editing.EndGroup();
        // Flipped so that successive passes ask for a different side.
        bBelow = !bBelow;
    }
}
BENCHMARK(BM_RecalcOneSlurCurveAmong5000Spanners)->Unit(benchmark::kMillisecond);

void BM_InsertOneNoteAmong5000Spanners(benchmark::State& state)
{
    CSpannerBenchScore bench(2000, true);
    // Chord 1,000 is the first of bar 250, near the middle of the 502 bars, with spanners on both
    // sides of it.
    qm::CStemChunk* pStem = bench.stems[1000];
    for (auto _ : state) {
        qm::CNoteChunk* pNote = pStem->CreateNote(bench.importing.NewObjectId());
        pNote->SetParam(qm::CNoteChunk::PARAM_CODE, 0x88006);
        bench.Staff()->UpdateLongChunks();
        // Taking the note off again is not timed. It has to happen on every pass, or the chord
        // would gain a note each time and later passes would measure a different score.
        state.PauseTiming();
        pStem->RemoveNote(pNote);
        delete pNote;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InsertOneNoteAmong5000Spanners)->Unit(benchmark::kMillisecond);

} // namespace
