// Timings of the image editor's interactive paths on an A4 page at 300 dpi (2480 x 3508, 1 bit)
// in the running application on the offscreen platform: a view update (the visible part rendered
// at the zoom) at 33, 100 and 400 %, with the bytes of the rendered bitmap and the process's peak
// memory as counters, and one brush stroke committed into the page.
#include "framework/io/macpreferences.h"
#include "framework/windows/windowfunctions.h"
#include "imageeditor/imagedoc.h"
#include "imageeditor/imageview.h"
#include "imaging/imagelib.h"
#include "imaging/tifffile.h"
#include "shell/quavermont4app.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <memory>

namespace {

using namespace qm;

constexpr const char* kStoreName = "QuavermontImageEditorBenchmarks";

struct EditorFixture
{
    int argc = 1;
    char name[16] = "quavermont";
    char* argv[2] = { name, nullptr };
    std::unique_ptr<qm::CQuavermont4App> app;
    QTemporaryDir dir;
    qm::CImageDoc* pDoc = nullptr;
    qm::CImageView* pView = nullptr;

    EditorFixture()
    {
        // A store whose values keep every start-up question and hint away.
        CMacPreferences store(QCoreApplication::organizationName().toUtf8().constData(), kStoreName);
        store.DeleteAllSettings();
        store.WriteProfileString("Language", "Language", "English");
        store.WriteProfileInt("Settings", "92", 3);
        store.WriteProfileInt("Settings", "43", 0);
        store.WriteProfileInt("Settings", "52", 0);
        store.WriteProfileInt("Settings", "20af", 0);
        app = std::make_unique<qm::CQuavermont4App>(argc, argv, kStoreName);

        app->InitApplication();
        app->InitInstance();
        qm::TImage* pPage = qm::ImgNewBlank(3508, 2480);
        for (int y = 200; y < 3300; y += 40) // staff-like lines
            qm::ImgFillRect(pPage, 150, y, 2180, 3, 1);
        const QString path = dir.filePath("a4.tif");
        qm::ImgSavePageArray(path.toUtf8().constData(), &pPage, 1, qm::kImageSaveG4);
        qm::ImgFree(pPage);
        pDoc = dynamic_cast<qm::CImageDoc*>(app->OpenDocumentFile(path.toUtf8().constData()));
        QApplication::processEvents();
        if (pDoc) {
            POSITION pos = pDoc->GetFirstViewPosition();
            pView = dynamic_cast<qm::CImageView*>(pDoc->GetNextView(pos));
        }
    }
    ~EditorFixture()
    {
        if (pDoc)
            pDoc->SetModifiedFlag(FALSE);
        app->CloseAllDocuments(FALSE);
        QApplication::processEvents();
        app->ExitInstance();
        QFile::remove(CMacPreferences(QCoreApplication::organizationName().toUtf8().constData(), kStoreName)
                          .GetStorePath());
    }
};

// Made on first use, ended before the application object goes.
std::unique_ptr<EditorFixture> g_pEditor;

EditorFixture& Editor()
{
    if (!g_pEditor)
        g_pEditor = std::make_unique<EditorFixture>();
    return *g_pEditor;
}

double PeakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

void BM_ViewUpdate(benchmark::State& state)
{
    EditorFixture& editor = Editor();
    if (!editor.pView) {
        state.SkipWithError("no image view");
        return;
    }
    const UINT nZoomId = UINT(state.range(0));
    editor.pView->OnZoom(nZoomId);
    // From the middle of the page, as a user reading it would be.
    const qm::CSize total = editor.pView->GetTotalSize();
    editor.pView->ScrollToDevicePosition(qm::CPoint(total.cx / 2, total.cy / 2));
    for (auto _ : state)
        editor.pDoc->UpdateAllViews(nullptr);
    const qm::CRect& rendered = editor.pView->GetRenderedRect();
    qm::CRect client;
    editor.pView->GetClientRect(&client);
    state.counters["zoom_percent"] = qm::CImageView::kZoomPercents[editor.pView->GetZoom()];
    state.counters["client_w"] = client.Width();
    state.counters["client_h"] = client.Height();
    // The pixel buffer and the pixmap made from it: 4 bytes a pixel each.
    state.counters["bitmap_MB"] = 8.0 * rendered.Width() * rendered.Height() / (1024.0 * 1024.0);
    state.counters["whole_page_MB"] = 8.0 * total.cx * total.cy / (1024.0 * 1024.0);
    state.counters["peak_RSS_MB"] = PeakMegabytes();
}
BENCHMARK(BM_ViewUpdate)->Arg(40277)->Arg(40279)->Arg(40281)->Unit(benchmark::kMillisecond);

void BM_BrushStroke(benchmark::State& state)
{
    EditorFixture& editor = Editor();
    if (!editor.pView) {
        state.SkipWithError("no image view");
        return;
    }
    editor.pView->OnZoom(40279);
    editor.pView->ScrollToDevicePosition(qm::CPoint(0, 0));
    editor.pDoc->SetTool(qm::kToolBrush);
    for (auto _ : state) {
        editor.pView->OnLButtonDown(qm::MK_LBUTTON, qm::CPoint(100, 100));
        for (int i = 1; i <= 30; ++i)
            editor.pView->OnMouseMove(qm::MK_LBUTTON, qm::CPoint(100 + 10 * i, 100 + 5 * i));
        editor.pView->OnLButtonUp(0, qm::CPoint(400, 250));
    }
    state.counters["peak_RSS_MB"] = PeakMegabytes();
}
BENCHMARK(BM_BrushStroke)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    QApplication::setOrganizationName("Tirvane");
    QApplication::setApplicationName("QuavermontBenchmarks");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    g_pEditor.reset();
    benchmark::Shutdown();
    return 0;
}
