/*
 * Measures, draws and exports laid-out score pages. A scale guard first lays the score out at the
 * device's resolution; pages are then drawn one by one with their corner moved to the device
 * origin. The PDF export runs the whole chain: guard, writer, painter, a paper size per page, then
 * commit or discard of the file.
 */
#include "scoreview/scoreprint.h"

#include "framework/gdi/dc.h"
#include "framework/io/savefile.h"
#include "layout/scorepainter.h"
#include "scoreview/scorecontext.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>

namespace qm {

CScorePrintScale::CScorePrintScale(CScoreContext& context, int nDotsPerInch)
    : m_context(context)
    , m_fOldZoom(context.GetZoom())
{
    m_context.SetOffscreen(true);
    // Zoom is a percentage of one dot per page unit: 600 dots per inch give 600 * 100 / 9144,
    // about 6.56.
    m_context.SetZoom(double(nDotsPerInch) * 100.0 / kPrintPageUnitsPerInch);
    m_context.ForceSync();
}

CScorePrintScale::~CScorePrintScale()
{
    m_context.SetZoom(m_fOldZoom);
    m_context.SetOffscreen(false);
}

int GetScorePrintPageCount(CScoreContext& context)
{
    context.EnsureSynced();
    return int(context.GetPainter().GetPages().size());
}

CSize GetScorePrintPageSize(CScoreContext& context, int nPage)
{
    const auto& pages = context.GetPainter().GetPages();
    if (nPage < 0 || nPage >= int(pages.size()))
        return CSize(0, 0);
    const CPageLayout& page = pages[std::size_t(nPage)];
    return CSize(page.right - page.left, page.bottom - page.top);
}

void SetScorePrintPageLayout(CScoreContext& context, int nPage, QPagedPaintDevice& device)
{
    const CSize size = GetScorePrintPageSize(context, nPage);
    if (size.cx <= 0 || size.cy <= 0)
        return;
    // A page 77724 by 100584 units comes out as 8.5 by 11 inches.
    const QSizeF inches(double(size.cx) / kPrintPageUnitsPerInch, double(size.cy) / kPrintPageUnitsPerInch);
    // Width and height as they are: a landscape page is a wider page, not a turned portrait one.
    device.setPageLayout(QPageLayout(QPageSize(inches, QPageSize::Inch, QString(), QPageSize::ExactMatch),
        QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
}

void DrawScorePrintPage(CScoreContext& context, CDC* pDC, int nPage)
{
    if (!pDC || nPage < 0 || nPage >= GetScorePrintPageCount(context))
        return;
    const CRect page = context.GetPainter().GetPageRect(nPage);
    const CPoint oldOrigin = pDC->SetViewportOrg(-page.left, -page.top);
    context.DrawPages(pDC, page);
    pDC->SetViewportOrg(oldOrigin);
}

bool ExportScorePdf(CScoreContext& context, const CString& strPath, int nFrom, int nTo, int nDotsPerInch)
{
    const int nCount = GetScorePrintPageCount(context);
    if (nCount <= 0 || strPath.IsEmpty())
        return false;
    const int nFirst = std::clamp(nFrom > 0 ? nFrom : 1, 1, nCount);
    const int nLast = std::clamp(nTo > 0 ? nTo : nCount, 1, nCount);
    // Both ends are clamped, so the loop is sure to reach nLast: 5 to 2 prints 5, 4, 3, 2, and 9
    // in a three-page score becomes 3.
    const int nStep = nLast >= nFirst ? 1 : -1;

    QSaveFile file(strPath.ToQString());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    bool bDrawn = false;
    {
        CScorePrintScale scale(context, nDotsPerInch);
        QPdfWriter writer(&file);
        writer.setResolution(nDotsPerInch);
        writer.setCreator(QStringLiteral("Quavermont"));
        SetScorePrintPageLayout(context, nFirst - 1, writer);
        QPainter painter;
        if (painter.begin(&writer)) {
            for (int nPage = nFirst;; nPage += nStep) {
                if (nPage != nFirst) {
                    // The layout has to be set before newPage, because it applies to the page that
                    // is started next.
                    SetScorePrintPageLayout(context, nPage - 1, writer);
                    writer.newPage();
                }
                CLentPainterDC dc(&painter);
                dc.SetPrinting(1);
                DrawScorePrintPage(context, &dc, nPage - 1);
                if (nPage == nLast)
                    break;
            }
            bDrawn = painter.end();
        }
    }
    if (!bDrawn) {
        // After cancelWriting the commit throws the temporary file away, so an existing file at
        // the path stays as it was.
        file.cancelWriting();
        file.commit();
        return false;
    }
    return CommitSaveFile(file);
}

} // namespace qm
