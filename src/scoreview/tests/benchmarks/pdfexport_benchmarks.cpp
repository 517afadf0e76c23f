// Timing of what a user waits for between opening a score file and holding its PDF: the ZAV file of
// the four-part, 80-bar score (tools/musicxmlbench, imported once and saved as ZAV before timing)
// is read, laid out and written as a PDF of every page. tools/pdfbench compares it with another
// engraver converting the same MusicXML file. Not a timed test.
#include "editing/edittransaction.h"
#include "editing/undostack.h"
#include "framework/io/zavreader.h"
#include "layout/zavpage.h"
#include "score/model/part.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "scorefile/musicxml/musicxmlimport.h"
#include "scoreview/scorecontext.h"
#include "scoreview/scoreprint.h"
#include "scoreview/tests/nullscorecontextview.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

QString PdfBenchMusicXml()
{
    const char* pszFile = std::getenv("QM_PDF_BENCH_MUSICXML");
    if (pszFile)
        return QString::fromUtf8(pszFile);
    const char* pszRoot = std::getenv("QM_TEST_DATA");
    return QDir(QString::fromUtf8(pszRoot ? pszRoot : "src/score"))
        .filePath("../scorefile/musicxml/tests/benchmarks/fourparts.musicxml");
}

// The MusicXML file imported once and saved as ZAV in the folder; empty on failure.
qm::CString PdfBenchZav(const QTemporaryDir& dir)
{
    qm::CStandaloneScoreDocument document;
    qm::CScore score;
    score.SetOwner(&document);
    document.SetScore(&score);
    qm::CEditTransaction transaction(&document, &document.GetObjectIdCounter());
    qm::MusicXmlImportContext context(&score, &transaction);
    if (!qm::ImportMusicXml(context, qm::CString(PdfBenchMusicXml())))
        return qm::CString();
    const qm::CString path(dir.filePath(QStringLiteral("bench.zav")));
    return score.SaveToFile(path) ? path : qm::CString();
}

void BM_ZavLoadLayoutAndPdf(benchmark::State& state)
{
    QTemporaryDir dir;
    const qm::CString zav = PdfBenchZav(dir);
    if (zav.IsEmpty()) {
        state.SkipWithError("the benchmark score does not import");
        return;
    }
    const qm::CString pdf(dir.filePath(QStringLiteral("bench.pdf")));
    for (auto _ : state) {
        qm::CStandaloneScoreDocument document;
        qm::CScore score;
        qm::CZAVReader reader(zav, nullptr);
        if (!reader.LoadFile() || !score.Load(&document, reader)) {
            state.SkipWithError("the ZAV file does not load");
            return;
        }
        document.SetScore(&score);
        score.LayOutAfterLoading();
        qm::CUndoStack stack(&document);
        qm::CEditTransaction transaction(&document, &stack, &document.GetObjectIdCounter());
        qm::test::CNullScoreContextView view;
        qm::CScoreContext context(&score, &transaction, &view);
        if (!qm::ExportScorePdf(context, pdf)) {
            state.SkipWithError("the PDF was not written");
            return;
        }
        state.counters["pages"] = double(qm::GetScorePrintPageCount(context));
        stack.DeleteOperationList();
        document.SetScore(nullptr);
    }
}
BENCHMARK(BM_ZavLoadLayoutAndPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
