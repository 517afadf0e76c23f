#include "recognition/locate/locmgrrest.h"

#include "recognition/analysis/stafftables.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/rectfunctions.h"
#include "recognition/locate/locpage.h"
#include "recognition/locate/pagescorebuilder.h"
#include "recognition/run/recogpage.h"

#include "score/symbols/restchunk.h"

#include <algorithm>
#include <memory>

namespace qm {

namespace {

bool RestCodeInGroup(int code, int a, int b, int c)
{
    return code == a || code == b || code == c;
}

} // namespace

void CLocMgrRest::AddRest(int nStaff, const CRect& rect, int nDurationCode, int nSymbolCode)
{
    const int s = GetPage()->GetOrCreateStave(nStaff)->Params().LineSpacing();
    const int h = (s + 1) / 2;
    const TRectXYWH box = CRectToXYWH(rect);
    for (int i = 0; i < GetCount(); ++i) {
        TLocRest& item = ItemAs<TLocRest>(i);
        // The staff key is not compared: the detectors may give the pieces of one rest between two
        // staves the keys of different staves.
        const TRectXYWH other = CRectToXYWH(item.rect);
        if ((nSymbolCode == 112 || nSymbolCode == 113) && (item.nValue == 2 || item.nValue == 3)
            && VerticalOverlap(box, other) > 0) {
            // A piece more than a line space away is not part of this rest.
            if (HorizontalGap(box, other) <= s) {
                if (other.width <= h)
                    item.rect.UnionRect(&item.rect, &rect);
                return;
            }
        }
        const bool sameGroup = (RestCodeInGroup(nSymbolCode, 197, 198, 114)
                                   && RestCodeInGroup(item.nSymbolCode, 197, 198, 114))
            || (RestCodeInGroup(nSymbolCode, 199, 200, 115)
                && RestCodeInGroup(item.nSymbolCode, 199, 200, 115));
        if (sameGroup && HorizontalOverlap(box, other) > 0 && VerticalGap(box, other) <= h) {
            item.rect.UnionRect(&item.rect, &rect);
            return;
        }
        if (nDurationCode == item.nValue && RectsMeet(rect, item.rect))
            return;
    }
    auto pItem = std::make_unique<TLocRest>();
    pItem->nStaff = nStaff;
    pItem->rect = rect;
    pItem->nValue = nDurationCode;
    pItem->nSymbolCode = nSymbolCode;
    Append(std::move(pItem));
}

bool CLocMgrRest::FermataCovers(CPoint p, CPoint q) const
{
    for (int i = 0; i < GetCount(); ++i) {
        CRect grown = GetRest(i).fermata;
        if (grown.IsRectEmpty())
            continue;
        grown.InflateRect(grown.Width() / 2, grown.Height() / 2);
        if (grown.PtInRect(p) && grown.PtInRect(q))
            return true;
    }
    return false;
}

int CLocMgrRest::CountDots(int i)
{
    const TLocRest& item = GetRest(i);
    CLocStave* pStave = GetPage()->GetOrCreateStave(item.nStaff);
    const int s = pStave->Params().LineSpacing();
    const CRect& r = item.rect;
    const CPoint span = pStave->GetStaffSpan((r.left + r.right) / 2);
    const int top = span.x;
    const int minSize = int(0.2 * s);
    const int maxSize = int(0.7 * s);
    // From the staff's top, but a rest's own dot stands beside its rows: the search from there
    // would meet first the dots of another voice's chord, a staccato or a slur's end above a rest
    // lower down.
    const int searchTop = std::max(top - int(0.3 * s), r.top - s);
    int dots = 0;
    try {
        int x0 = r.right + int(0.3 * s);
        int x1 = r.right + int(1.2 * s);
        while (dots < kMaxDots) {
            const TRectXYWH search { x0, searchTop, x1 - x0, r.bottom - searchTop };
            if (search.width <= 0 || search.height <= 0)
                break;
            const TRectXYWH dot = FindDot(search, *pStave);
            // A dot is round: a piece of a flag or a stem's corner cut off by the search is not.
            const bool bRound = 3 * dot.width <= 4 * dot.height && 3 * dot.height <= 4 * dot.width;
            if (dot.width < minSize || dot.height < minSize || dot.width > maxSize || dot.height > maxSize
                || !bRound || !IsDotAt(dot, *pStave))
                break;
            ++dots;
            x0 = dot.x + dot.width;
            x1 = x0 + int(1.2 * s);
        }
    } catch (const CLocExc&) {
    }
    if (dots == 0) {
        // The column search looks beside the rest's own rows: from the staff's top line it would
        // meet the dots of another voice's notes beside any rest lower down, and miss the dot of a
        // rest above or below the staff.
        TRectXYWH box { r.right, r.top, s * 3 / 2, r.Height() };
        GetPage()->ClipRect(box);
        const TRectXYWH column = FindDotColumn(box, *pStave);
        const int middle = column.y + column.height / 2;
        if (column.width != 0 && column.height != 0 && middle >= r.top && middle < r.bottom)
            dots = 1;
    }
    return dots;
}

void CLocMgrRest::TransferItem(int i, CPageScoreBuilder& builder, int nCursor)
{
    TLocRest& item = ItemAs<TLocRest>(i);
    CLocStave* pStave = GetPage()->GetOrCreateStave(item.nStaff);
    const CPoint span = pStave->GetStaffSpan((item.rect.left + item.rect.right) / 2);
    CRect fermata;
    const int found = FindFermatas(item.rect, span.x, span.y, *pStave, fermata);
    if (found == 4 || found == 8)
        item.fermata = fermata;
    const int dots = CountDots(i);
    CRestChunk* pRest = builder.AddRest(nCursor, item.rect.left, item.nValue, dots, item.rect);
    if (pRest && (found == 4 || found == 8))
        pRest->ChangeFermata(builder.GetEditTransaction(), found == 4 ? 255 : 1);
}

TRectXYWH CLocMgrRest::FindDot(const TRectXYWH& search, CLocStave& stave)
{
    CRecogPage* pOwner = GetPage()->GetOwner();
    if (!pOwner)
        return TRectXYWH { 0, 0, 0, 0 };
    return pOwner->FindDotInRect(search, nullptr, 0, stave.Params());
}

bool CLocMgrRest::IsDotAt(const TRectXYWH& dot, CLocStave& stave)
{
    CRecogPage* pOwner = GetPage()->GetOwner();
    return pOwner && pOwner->IsDotAt(dot, stave.Params().staffHeight);
}

TRectXYWH CLocMgrRest::FindDotColumn(const TRectXYWH& box, CLocStave& stave)
{
    CRecogPage* pOwner = GetPage()->GetOwner();
    if (!pOwner)
        return TRectXYWH { 0, 0, 0, 0 };
    return pOwner->FindDotColumn(box, stave.Params());
}

int CLocMgrRest::FindFermatas(const CRect& rect, int nTop, int nBottom, CLocStave& stave, CRect& fermata)
{
    CRecogPage* pOwner = GetPage()->GetOwner();
    TLocStaveParams& params = stave.Params();
    if (!pOwner || !params.traceBuffers)
        return 0;
    TShortRect box;
    box.Set(rect.left, rect.top, rect.right, rect.bottom);
    CRect above;
    CRect below;
    const int flags = pOwner->FindFermatas(box, params.LineSpacing(), rect.Width(), nTop, nBottom,
        params.traceBuffers, params.staffHeight, above, below);
    if (flags & 4) {
        fermata = above;
        return 4;
    }
    if (flags & 8) {
        fermata = below;
        return 8;
    }
    return 0;
}

} // namespace qm
