// Writes the sample page images the program installs for its users (resources/samples): the pages
// of a score this program lays out itself, drawn at 300 dpi and stored as CCITT G4 TIFF files, one
// page a file (Sample1.tif, Sample2.tif, ...). The score is the MusicXML file tools/musicxmlbench
// writes.
//
// Usage: make_sample_pages <score.musicxml> <output folder> <page count>
//   cmake --build --preset release --target make_sample_pages
//   QT_QPA_PLATFORM=offscreen build/release/src/shell/make_sample_pages \
//       src/scorefile/musicxml/tests/benchmarks/fourparts.musicxml resources/samples 5
#include "framework/core/afxstr.h"
#include "framework/gdi/dc.h"
#include "imaging/imagelib.h"
#include "imaging/imageops.h"
#include "imaging/tifffile.h"
#include "resources/musicfont.h"
#include "score/model/score.h"
#include "score/model/scoredocument.h"
#include "scoreview/scorecontext.h"
#include "scoreview/scorecontextview.h"
#include "scoreview/scoreprint.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// One resolution serves the drawing scale, the pixel size of the image and the resolution stored
// in the TIFF. The three have to agree, or the file would state a paper size other than the one
// drawn.
constexpr int kDotsPerInch = 300;

// Draws nowhere of its own: the pages go into an image.
class CSampleContextView : public qm::IScoreContextView
{
public:
    qm::CDC* GetClippedDC() override { return nullptr; }
    void ReleaseClippedDC(qm::CDC*) override { }
    void InvalidateView() override { }
    void ScrollTo(const qm::CPoint&, int, bool) override { }
    void RefreshToolState(bool) override { }
    bool IsPrinting() const override { return true; }
    bool ShowsPageImages() const override { return false; }
};

bool WritePage(qm::CScoreContext& context, int nPage, const std::string& strPath)
{
    // The paper size comes in units of kPrintPageUnitsPerInch. A size of zero or less is refused
    // here, before it could make an empty image.
    const qm::CSize paper = qm::GetScorePrintPageSize(context, nPage);
    if (paper.cx <= 0 || paper.cy <= 0)
        return false;
    QImage page;
    {
        qm::CScorePrintScale scale(context, kDotsPerInch);
        // Multiplied in 64 bits before dividing, so the product cannot overflow an int and the
        // fraction is dropped only once: paper 8 * kPrintPageUnitsPerInch wide gives 2400 pixels.
        const int nWidth = int(qint64(paper.cx) * kDotsPerInch / qm::kPrintPageUnitsPerInch);
        const int nHeight = int(qint64(paper.cy) * kDotsPerInch / qm::kPrintPageUnitsPerInch);
        page = QImage(nWidth, nHeight, QImage::Format_Grayscale8);
        page.fill(Qt::white);
        // The painter, the DC that borrows it and the scale live only to the end of this block, so
        // painting has ended before the pixels are read below.
        QPainter painter(&page);
        qm::CLentPainterDC dc(&painter);
        dc.SetPrinting(1);
        qm::DrawScorePrintPage(context, &dc, nPage);
    }
    qm::TImage* pImage = qm::ImgNew();
    if (!pImage || qm::ImgCreate(pImage, page.height(), page.width(), qm::IMG_TYPE_GRAY) != qm::IMG_OK) {
        qm::ImgFree(pImage);
        return false;
    }
    // Copied row by row because QImage pads its rows to a multiple of four bytes: 2550 grey pixels
    // take 2552 bytes, and the padding must not reach the other image.
    for (int y = 0; y < page.height(); ++y) {
        const uchar* pRow = page.constScanLine(y);
        std::copy(pRow, pRow + page.width(), qm::ImgGetRow(pImage, y));
    }
    qm::ImgSetDpiX(pImage, kDotsPerInch);
    qm::ImgSetDpiY(pImage, kDotsPerInch);
    // G4 codes black and white only, so the grey page is made bilevel first. A failed conversion
    // skips the save, and the image is freed either way.
    const bool bWritten = qm::ImgToBilevel(pImage, 128) == qm::IMG_OK
        && qm::ImgSaveImage(strPath.c_str(), pImage, qm::IMG_KIND_TIFF_G4) == qm::IMG_OK;
    qm::ImgFree(pImage);
    return bWritten;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_sample_pages <score.musicxml> <output folder> <page count>\n");
        return 2;
    }
    QApplication app(argc, argv);
    if (!qm::LoadMusicFont()) {
        std::fprintf(stderr, "the music font could not be loaded\n");
        return 1;
    }
    // Declared before the score that names it as owner, so it is destroyed after the score.
    qm::CStandaloneScoreDocument document;
    qm::CScore score;
    score.SetOwner(&document);
    if (!score.ImportMusicXml(&document, qm::CString(argv[1]))) {
        std::fprintf(stderr, "%s could not be read: %s\n", argv[1], score.GetImportError().GetString());
        return 1;
    }
    score.Reformat(nullptr);
    CSampleContextView view;
    qm::CScoreContext context(&score, nullptr, &view);
    context.ForceSync();
    // Asking for more pages than the score has writes those it has: 5 of a 3-page score gives 3
    // files. A count that is not a number reads as 0, writes nothing and ends with status 1.
    const int nPages = std::min(std::atoi(argv[3]), qm::GetScorePrintPageCount(context));
    for (int nPage = 0; nPage < nPages; ++nPage) {
        const std::string path = std::string(argv[2]) + "/Sample" + std::to_string(nPage + 1) + ".tif";
        if (!WritePage(context, nPage, path)) {
            std::fprintf(stderr, "%s could not be written\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return nPages > 0 ? 0 : 1;
}
