/*
 * Keeps the located symbols of one kind in a list of owned records and hands them to the page
 * score builder. Passes add and prune records while asking the overlap and meeting queries about
 * candidate rectangles. At the end TransferToScore sorts the list, moves the builder's cursor once
 * per staff and calls TransferItem for each record. Sorting goes through the virtual GetCount,
 * Compare and Swap, so a kind can replace the order without replacing the algorithm.
 */
#include "recognition/locate/locmgr.h"

#include "recognition/detect/locexc.h"
#include "recognition/detect/rectfunctions.h"
#include "recognition/locate/pagescorebuilder.h"

#include <QLoggingCategory>

#include <algorithm>

namespace qm {

namespace {
Q_LOGGING_CATEGORY(lcLocMgr, "qm.recognition.locate")
} // namespace

CLocMgr::CLocMgr(CLocPage* pPage, int nKind)
    : m_pPage(pPage)
    , m_nKind(nKind)
{
    // During construction this runs the base version even when a derived manager overrides
    // RemoveAll, because the derived part does not exist yet.
    RemoveAll();
}

CLocMgr::~CLocMgr() = default;

int CLocMgr::Compare(int i, int j) const
{
    const TLocMgrData& a = GetAt(i);
    const TLocMgrData& b = GetAt(j);
    if (a.nStaff < b.nStaff)
        return -1;
    if (a.nStaff == b.nStaff)
        return a.rect.left > b.rect.left ? -1 : 0;
    return a.rect.left != b.rect.left ? 1 : 0;
}

void CLocMgr::Swap(int i, int j)
{
    // Called only for their range check: a bad index throws here, before the unchecked subscripts
    // below.
    GetAt(i);
    GetAt(j);
    std::swap(m_items[std::size_t(i)], m_items[std::size_t(j)]);
}

void CLocMgr::TransferItem(int /*i*/, CPageScoreBuilder& /*builder*/, int /*nCursor*/) { }

void CLocMgr::RemoveAll()
{
    m_items.clear();
    m_items.shrink_to_fit();
}

void CLocMgr::Process()
{
    SortItems();
}

void CLocMgr::TransferToScore(CPageScoreBuilder& builder, int nCursor)
{
    // Brings the items of a staff together, which the comparison with the previous item below
    // relies on to move the cursor once per staff.
    SortItems();
    const int n = GetCount();
    bool placed = false;
    for (int i = 0; i < n; ++i) {
        const int key = GetAt(i).nStaff;
        if (i == 0 || key != GetAt(i - 1).nStaff)
            placed = builder.SetCursorToStaff(nCursor, key);
        if (!placed) {
            qCWarning(lcLocMgr, "located symbol of kind %d on staff %d has no staff in the score: skipped",
                m_nKind, key);
            continue;
        }
        TransferItem(i, builder, nCursor);
    }
}

void CLocMgr::AddRectsTo(std::vector<CRect>& mask) const
{
    for (const auto& pItem : m_items)
        mask.push_back(pItem->rect);
}

int CLocMgr::MaxOverlap(const TRectXYWH& rect) const
{
    int best = 0;
    // Of rectangles with area, only those that meet share any: the rest are passed over unmeasured
    // (the lists asked hold every rectangle a pass has tried).
    const bool solid = rect.width > 0 && rect.height > 0;
    for (const auto& pItem : m_items) {
        const CRect& r = pItem->rect;
        if (solid && r.right > r.left && r.bottom > r.top
            && (r.right <= rect.x || r.left >= rect.x + rect.width || r.bottom <= rect.y
                || r.top >= rect.y + rect.height))
            continue;
        best = std::max(best, RectOverlapArea(rect, CRectToXYWH(r)));
    }
    return best;
}

void CLocMgr::Add(int nStaff, const CRect& rect, int nValue)
{
    Append(std::make_unique<TLocMgrData>(nStaff, rect, nValue));
}

void CLocMgr::AddIfFree(int nStaff, const CRect& rect)
{
    const TRectXYWH box = CRectToXYWH(rect);
    // Widened to 64 bits, as are the products by 1000, so large boxes do not overflow. A 10 x 10
    // box sharing 70 pixels with one item gives 700 and is dropped; 69 gives 690 and is added. A
    // box without area skips the test and is added.
    const std::int64_t area = std::int64_t(box.width) * box.height;
    if (area != 0 && std::int64_t(MaxOverlap(box)) * 1000 / area >= 700)
        return;
    Add(nStaff, rect, 0);
}

int CLocMgr::FindTouchingIndex(CRect& rect) const
{
    const int i = FindMeeting(rect);
    if (i >= 0)
        rect = m_items[std::size_t(i)]->rect;
    return i;
}

void CLocMgr::ThrowBadNum(int i)
{
    throw CLocExc_BadNum(i);
}

void CLocMgr::RemoveAt(int i)
{
    if (i < 0 || i >= int(m_items.size()))
        throw CLocExc_BadNum(i);
    // Later items move down by one, so a loop that removes while walking forward must not advance
    // past index i.
    m_items.erase(m_items.begin() + i);
}

// Selection sort: at most one Swap per position, and items that compare equal may change their
// relative order.
void CLocMgr::SortItems()
{
    const int n = GetCount();
    for (int p = 0; p < n - 1; ++p) {
        int m = p;
        for (int q = p + 1; q < n; ++q) {
            if (Compare(q, m) < 0)
                m = q;
        }
        if (m != p)
            Swap(m, p);
    }
}

bool CLocMgr::IsCovered(const TRectXYWH& rect, int nPerMille) const
{
    // A rectangle without area counts as uncovered, which also keeps the division below from
    // dividing by zero.
    if (rect.width == 0 || rect.height == 0)
        return false;
    return (long long)MaxOverlap(rect) * 1000 / ((long long)rect.width * rect.height) >= nPerMille;
}

int CLocMgr::FindMeeting(const CRect& rect) const
{
    for (int i = 0; i < int(m_items.size()); ++i) {
        if (RectsMeet(rect, m_items[std::size_t(i)]->rect))
            return i;
    }
    return -1;
}

int CSymbol::Recognize(const CRect& /*rect*/, int /*nStave*/, void* /*pContext*/)
{
    return -1;
}

} // namespace qm
