// MusicXML import of a 4-part, 80-measure score (tools/musicxmlbench), from the file through the
// finishing pass. Not a timed test: compare its time with other readers of the same file.
#include "editing/edittransaction.h"
#include "layout/zavpage.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "scorefile/musicxml/musicxmlimport.h"

#include <benchmark/benchmark.h>

#include <QDir>

#include <cstdlib>

namespace {

QString MusicXmlBenchmarkFile()
{
    const char* pszRoot = std::getenv("QM_TEST_DATA");
    return QDir(QString::fromUtf8(pszRoot ? pszRoot : "src/score"))
        .filePath("../scorefile/musicxml/tests/benchmarks/fourparts.musicxml");
}

void BM_MusicXmlImportFourParts(benchmark::State& state)
{
    const qm::CString path(MusicXmlBenchmarkFile());
    for (auto _ : state) {
        qm::CStandaloneScoreDocument document;
        qm::CScore score;
        score.SetOwner(&document);
        document.SetScore(&score);
        qm::CEditTransaction transaction(&document, &document.GetObjectIdCounter());
        qm::MusicXmlImportContext context(&score, &transaction);
        if (!qm::ImportMusicXml(context, path)) {
            state.SkipWithError("the benchmark file does not import");
            return;
        }
        benchmark::DoNotOptimize(score.GetPartCount());
        state.counters["pages"] = double(score.GetPart(0)->GetPages().size());
    }
}
BENCHMARK(BM_MusicXmlImportFourParts)->Unit(benchmark::kMillisecond);

} // namespace
