// Timing of opening the automatic drum track dialog while the user's pattern folder holds 1,000
// patterns besides the built-in ones: listing and reading every header, filling the table, and
// showing the dialog (closed again as soon as it is up).
#include "dialogs/selectautodrumptrn.h"
#include "framework/io/paths.h"
#include "score/model/drumdata.h"
#include "score/model/scoredocument.h"
#include "score/model/tests/scorefixtures.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

namespace {

constexpr int kUserPatterns = 1000;

// Sets up the pattern folder for the lifetime of one benchmark run and removes the whole
// application data folder afterwards.
struct CUserPatternFolder
{
    QString folder;
    CUserPatternFolder()
    {
        // Test mode and the application name have to be set before the folder is asked for: they
        // steer the standard paths away from the user's own data, and the process id keeps
        // parallel runs apart.
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setApplicationName(
            QStringLiteral("QuavermontDrumBenchmark%1").arg(QCoreApplication::applicationPid()));
        folder = QString::fromUtf8(qm::CDrumData::GetDrumPatternFolder(1).GetString());
        QDir().mkpath(folder);
        QFile source(":/drum_patterns/Sweet 16 Cha-cha.qmd");
        source.open(QIODevice::ReadOnly);
        const QByteArray bytes = source.readAll();
        for (int i = 0; i < kUserPatterns; ++i) {
            // Numbers are padded to four digits, so i = 7 gives "User groove 0007.qmd". Every file
            // has the same content, and only the names differ.
            QFile file(folder + QStringLiteral("/User groove %1.qmd").arg(i, 4, 10, QLatin1Char('0')));
            if (file.open(QIODevice::WriteOnly))
                file.write(bytes);
        }
    }
    ~CUserPatternFolder() { QDir(QString::fromUtf8(qm::GetAppDataPath().GetString())).removeRecursively(); }
};

void BM_OpenDrumTrackDialogWithUserPatterns(benchmark::State& state)
{
    CUserPatternFolder patterns;
    qm::CStandaloneScoreDocument document;
    std::unique_ptr<qm::CScore> pScore = qm::test::MakeFixtureScore(document);
    document.SetScore(pScore.get());
    std::size_t nListed = 0;
    for (auto _ : state) {
        qm::CSelectAutoDrumPtrn dialog(pScore.get());
        // The zero timer is queued before DoModal blocks and fires inside the dialog's own event
        // loop, so Cancel is pressed as soon as that loop runs.
        QTimer::singleShot(0, [] {
            if (QWidget* pModal = QApplication::activeModalWidget())
                pModal->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
        });
        dialog.DoModal();
        // Reported as a counter, so a run in which the user patterns were not found can be told
        // from a fast one.
        nListed = dialog.GetPatternList().size();
    }
    state.counters["patterns"] = double(nListed);
    document.SetScore(nullptr);
}
BENCHMARK(BM_OpenDrumTrackDialogWithUserPatterns)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // The platform has to be chosen before QApplication is constructed, since it is read at that
    // point.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
