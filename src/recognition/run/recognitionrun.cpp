/*
 * Loads each page entry of a list in turn, converts its pixel size to inches and raises the list's
 * two maxima, which are not reset here and so keep any larger value already there. Groups, pages
 * that fail to load and pages outside the resolution limits leave them alone. Progress reporting
 * is optional; without it the pass cannot be cancelled.
 */
#include "recognition/run/recognitionrun.h"

#include "framework/progress/progressinterface.h"
#include "imaging/imagelib.h"
#include "recognition/run/recogitem.h"

#include <algorithm>

namespace qm {

namespace {

constexpr int kMinCountedDpi = 200;
constexpr int kMaxCountedDpi = 1200;

int RecognitionDpiOf(int nPelsPerMetre)
{
    // An inch is 0.0254 metres. Adding 0.5 rounds to nearest: 11811 per metre gives 299.9994,
    // which would otherwise truncate to 299 instead of 300.
    return int(nPelsPerMetre * 0.0254 + 0.5);
}

} // namespace

bool PrepareRecognitionList(CRecogList& list, CProgressInterface* pProgress)
{
    if (pProgress) {
        pProgress->SetText("Pre-processing image");
        pProgress->BeginSteps(2);
        pProgress->StepBy(1);
        // An empty list still asks for one step, never zero.
        pProgress->BeginSteps(std::max(list.GetCount(), 1));
    }
    bool bGoOn = true;
    for (int i = 0; i < list.GetCount() && bGoOn; ++i) {
        CRecogItem* pItem = list.GetAt(i);
        if (pItem && !pItem->IsGroup() && pItem->LoadImages(false)) {
            const BITMAPINFOHEADER* pHeader = pItem->m_gearFile.GetImageHeader();
            if (pHeader) {
                const int nDpiX = RecognitionDpiOf(pHeader->biXPelsPerMeter);
                const int nDpiY = RecognitionDpiOf(pHeader->biYPelsPerMeter);
                if (nDpiX >= kMinCountedDpi && nDpiX <= kMaxCountedDpi && nDpiY >= kMinCountedDpi
                    && nDpiY <= kMaxCountedDpi) {
                    list.m_dMaxWidth = std::max(list.m_dMaxWidth, double(pHeader->biWidth) / nDpiX);
                    // A top-down bitmap has a negative height, so its magnitude is used.
                    list.m_dMaxHeight
                        = std::max(list.m_dMaxHeight, double(std::abs(pHeader->biHeight)) / nDpiY);
                }
            }
            // Only the size was wanted: a run reads each page again when it takes it, so a page
            // kept here would hold memory for every page of the run until its turn.
            pItem->m_gearFile.FreeImages();
        }
        if (pProgress) {
            pProgress->StepBy(1);
            bGoOn = !pProgress->IsCancelled();
        }
    }
    if (pProgress) {
        pProgress->EndSteps();
        pProgress->EndSteps();
    }
    return bGoOn;
}

} // namespace qm
