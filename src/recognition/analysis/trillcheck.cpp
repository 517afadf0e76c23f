#include "recognition/analysis/trillcheck.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/classify/prodigy.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/locate/components.h"
#include "recognition/locate/locpage.h"
#include "recognition/ocr/textocr.h"
#include "recognition/run/recogpage.h"

#include <algorithm>

namespace qm {
namespace {

bool IsEmpty(const TRectXYWH& r)
{
    return r.width <= 0 || r.height <= 0;
}

TRectXYWH Unite(const TRectXYWH& a, const TRectXYWH& b)
{
    const int l = std::min(a.x, b.x);
    const int t = std::min(a.y, b.y);
    const int r = std::max(a.x + a.width, b.x + b.width);
    const int bo = std::max(a.y + a.height, b.y + b.height);
    return TRectXYWH { l, t, r - l, bo - t };
}

// The component of the region's seed, or an empty rectangle.
TRectXYWH ComponentIn(const CRleImage& rle, const TRectXYWH& region, int nLimit)
{
    const CPoint seed = FindComponentSeed(rle, region);
    if (seed.x < 0)
        return TRectXYWH { 0, 0, 0, 0 };
    return ExtractComponent(rle, seed, nLimit);
}

} // namespace

CTrillCheck::CTrillCheck(CLocPage* pLocPage)
    : m_pLocPage(pLocPage)
{
}

void CTrillCheck::Check(prodigy::SymbolData& result, const TRectXYWH& candidate)
{
    result = prodigy::SymbolData {};
    CLocPage& page = *m_pLocPage;
    const CRleImage* pRle = page.GetRleImage();
    const int staves = page.GetStaveCount();
    // 1-2. In the page, clear of every staff band and not below the last staff.
    if (!pRle || staves < 1 || !page.IsRectInPage(candidate))
        return;
    const CRleImage& rle = *pRle;
    const int cx = (2 * candidate.x + candidate.width - 1) / 2;
    for (int i = 0; i < staves; ++i)
        if (page.GetStave(i)->IntersectsRect(candidate))
            return;
    if (candidate.y > page.GetStave(staves - 1)->GetOuterLineRows(cx).y)
        return;
    // 3. The first staff whose top line lies below the candidate, else the nearest.
    CLocStave* pStave = nullptr;
    for (int i = 0; i < staves && !pStave; ++i)
        if (page.GetStave(i)->GetOuterLineRows(cx).x > candidate.y)
            pStave = page.GetStave(i);
    if (!pStave)
        pStave = page.FindNearestStave(XYWHToCRect(candidate));
    if (!pStave || !pStave->Params().trace)
        return;
    const TLocStaveParams& params = pStave->Params();
    const int sp = params.trace->nSpacing;
    // 4. The body: the component of a seed in the candidate's left half.
    TRectXYWH B = ComponentIn(
        rle, TRectXYWH { candidate.x, candidate.y, candidate.width / 2, candidate.height }, (5 * sp + 1) / 2);
    if (IsEmpty(B) || B.height < sp)
        return;
    // 5. Its tail.
    const TRectXYWH tail = FindTail(B, params);
    if (!IsEmpty(tail))
        B = Unite(B, tail);
    // 6. A small cap to the right.
    {
        const int h = B.height;
        const TRectXYWH region { B.x + B.width, B.y + h / 4, h / 3, h / 3 };
        if (page.IsRectInPage(region)) {
            const TRectXYWH cap = ComponentIn(rle, region, h / 2);
            const int m = std::max(2, (h + 4) / 8);
            if (!IsEmpty(cap) && cap.width * cap.height >= m * m && cap.width * 1000 / cap.height <= 1500)
                B = Unite(B, cap);
        }
    }
    const int x = B.x;
    const int y = B.y;
    const int w = B.width;
    const int h = B.height;
    // 7. Size and proportions. Bodies too small to halve and quarter are no trill either.
    if (w < (3 * sp + 2) / 4 || 1000 * w / h < 800 || 1000 * w / h > 1500 || w < 2 || h < 4)
        return;
    std::int16_t* buffer = GetStaveTraceBuffer(params, 4);
    const auto ink = [&](int bx, int by, int bw, int bh) {
        const TRectXYWH box { bx, by, bw, bh };
        return bw > 0 && bh > 0 && page.IsRectInPage(box) ? rle.CrossProfile(box, buffer) : 0;
    };
    // 8. The left half is the heavier.
    if (ink(x, y, w / 2, h) < ink(x + w - w / 2, y, w / 2, h))
        return;
    // 9. The bottom band is not the heaviest.
    if (h > 2) {
        const int t = h / 3;
        const int bottom = ink(x, y + h - t, w, t);
        if (ink(x, y, w, t) < bottom && ink(x, y + (h - t) / 2, w, t) < bottom)
            return;
    }
    // 10. Neither the left nor the middle third lighter than the right third.
    if (w > 2) {
        const int t = w / 3;
        const int right = ink(x + w - t, y, t, h);
        if (ink(x, y, t, h) < right || ink(x + (w - t) / 2, y, t, h) < right)
            return;
    }
    // 11. Ink in the top-left quarter (the t's stem).
    if (ink(x, y, w / 2, h / 4) * 1000 / ((w / 2) * (h / 4)) < 100)
        return;
    // 12. Part of a recognised word with ink on both sides.
    CRecogPage* pOwner = page.GetOwner();
    if (pOwner && pOwner->m_pOcr) {
        const CRect body = XYWHToCRect(B);
        const long area = long(w) * h;
        for (const TOcrSymbol& word : pOwner->m_pOcr->GetWords()) {
            CRect common;
            if (!common.IntersectRect(&word.Rect, &body)
                || long(common.Width()) * common.Height() * 1000 <= 699 * area)
                continue;
            const int q = (3 * ink(x, y, w, h) + 2) / 4;
            if (ink(x - w, y, w, h) >= q && ink(x + w, y, w, h) >= q)
                return;
        }
    }
    // 13. The trill net on a square twice the body's size.
    const int s = 2 * std::max(w, h);
    const int qx = (2 * x - 1 + w) / 2;
    const int qy = (2 * y - 1 + h) / 2;
    TRectXYWH square { qx - s / 2, qy - s / 2, s, s };
    if (!page.IsRectInPage(square))
        square = TRectXYWH { 0, 0, 0, 0 };
    prodigy::Prodigy* pNets = page.GetNets();
    if (pNets)
        result = pNets->ClassifyTrill(prodigy::TRect { square.x, square.y, square.width, square.height });
    result.x = x;
    result.y = y;
    result.width = w;
    result.height = h;
}

TRectXYWH CTrillCheck::FindTail(const TRectXYWH& B, const TLocStaveParams& params) const
{
    const TRectXYWH none { 0, 0, 0, 0 };
    const CRleImage* pRle = m_pLocPage->GetRleImage();
    if (!pRle || !params.trace || B.height <= 0 || B.width * 1000 / B.height > 750)
        return none;
    const int sp = params.trace->nSpacing;
    const TRectXYWH region { B.x + B.width, B.y + B.height / 4, B.height / 3, B.height / 3 };
    if (!m_pLocPage->IsRectInPage(region))
        return none;
    const TRectXYWH C = ComponentIn(*pRle, region, B.height);
    const int g = (2 * B.x + B.width - 1) / 2;
    if (C.width != 0 && C.height != 0 && C.x >= g && C.x + C.width <= g + (5 * sp + 1) / 2 - B.width / 2
        && C.y >= B.y && C.y + C.height <= B.y + 6 * B.height / 5)
        return C;
    return none;
}

prodigy::SymbolData ScanForTrill(CLocPage& page, const TRectXYWH& box)
{
    prodigy::SymbolData result;
    if (!page.IsRectInPage(box))
        return result;
    CTrillCheck(&page).Check(result, box);
    return result;
}

} // namespace qm
