#include "imageeditor/imageview.h"

#include "framework/gdi/dc.h"
#include "imageeditor/imagedoc.h"
#include "imaging/imagelib.h"
#include "shell/quavermont4app.h"

#include <QImage>
#include <QPainter>

#include <cstring>

namespace qm {

IMPLEMENT_DYNCREATE(CImageView, CScrollView)

namespace {

// A 1-bit page (set bits black) or an 8-bit grey page as a QImage; null for other kinds.
QImage ImageViewToQImage(const TImage* pPage)
{
    const int nWidth = ImgGetWidth(pPage);
    const int nHeight = ImgGetHeight(pPage);
    const int nBits = ImgGetBitCount(pPage);
    if (nWidth <= 0 || nHeight <= 0 || (nBits != 1 && nBits != 8))
        return QImage();
    QImage image(nWidth, nHeight, nBits == 1 ? QImage::Format_Mono : QImage::Format_Grayscale8);
    if (image.isNull())
        return QImage();
    if (nBits == 1)
        image.setColorTable({ qRgb(255, 255, 255), qRgb(0, 0, 0) });
    const int nBytes = std::min(image.bytesPerLine(), ImgGetStride(pPage));
    for (int y = 0; y < nHeight; ++y) {
        if (const BYTE* pRow = ImgGetRow(pPage, y))
            std::memcpy(image.scanLine(y), pRow, size_t(nBytes));
    }
    return image;
}

} // namespace

CImageDoc* CImageView::GetImageDocument() const
{
    return dynamic_cast<CImageDoc*>(GetDocument());
}

void CImageView::OnInitialUpdate()
{
    CScrollView::OnInitialUpdate();
    OnUpdate(nullptr, 0, nullptr);
}

void CImageView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    const CImageDoc* pDoc = GetImageDocument();
    const TImage* pPage = pDoc ? pDoc->GetCurPage() : nullptr;
    const CSize size = pPage ? CSize(ImgGetWidth(pPage), ImgGetHeight(pPage)) : CSize(1, 1);
    SetScrollSizes(MM_TEXT, size);
    CScrollView::OnUpdate(pSender, lHint, pHint);
}

void CImageView::OnDraw(CDC* pDC)
{
    const CImageDoc* pDoc = GetImageDocument();
    const TImage* pPage = pDoc ? pDoc->GetCurPage() : nullptr;
    QPainter* pPainter = pDC ? pDC->GetSafeHdc() : nullptr;
    if (!pPage || !pPainter)
        return;
    const QImage image = ImageViewToQImage(pPage);
    if (!image.isNull())
        pPainter->drawImage(QPoint(0, 0), image);
}

void CImageView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    CScrollView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    if (bActivate)
        if (CQuavermont4App* pApp = GetQuavermont4App())
            pApp->SwitchMainTab(kViewKindImage, false);
}

} // namespace qm
