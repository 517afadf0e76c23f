/*
 * Looks along one stem for note heads and records in the caller's list those that a classifier
 * confirms. Run first derives a typical head size and the rows worth searching, then feeds
 * candidate boxes from the staff positions and the ledger lines into TryCandidate, which filters,
 * measures and classifies each one. Boxes refused at the measuring step may be parked in
 * m_stacked, and the last pass asks them again once a neighbouring head is known. That pass must
 * therefore run after the other two, and it leaves m_stacked empty for the next Run.
 */
#include "recognition/analysis/stemheadsearch.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/classify/prodigy.h"
#include "recognition/detect/locnote.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/detect/locstem.h"
#include "recognition/locate/locpage.h"

#include <algorithm>

namespace qm {
namespace {

// The answer that both the line net and the space net must give for a head to be recorded.
constexpr int kStemNoteClass = 169;
// Largest overlap allowed with an existing note's head, in thousandths of the smaller of the two
// areas.
constexpr int kMaxOverlapPermille = 199;
// As staff positions, codes 127 to 137 run from p = 9 (136 - 127) up to p = -1 (136 - 137).
constexpr int kFirstCandidateCode = 127;
constexpr int kLastCandidateCode = 137;
// Counted in half spaces from the top line: the fifth line is p = 8, so 10 lies one whole space
// below it.
constexpr int kLowestPosition = 10;

// The bottom row is exclusive, and an empty rectangle holds no row, so a missing end zone excludes
// nothing in TryPosition.
bool ContainsRow(const TRectXYWH& r, int y)
{
    return r.width > 0 && r.height > 0 && y >= r.y && y < r.y + r.height;
}

TRectXYWH ExtendVertically(const TRectXYWH& r, int d)
{
    return TRectXYWH { r.x, r.y - d, r.width, r.height + 2 * d };
}

// Reorders the caller's vector. With an even count it takes the upper of the two middle values:
// 10, 12, 14, 20 gives 14.
int Median(std::vector<int>& v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

} // namespace

// Keeps references to stem and params and the raw candidate pointer, so all three must outlive the
// search. A null or reversed range counts as no candidates, and entries past the first 56 are
// ignored. Without a trace the spacing is 0.
CStemHeadSearch::CStemHeadSearch(
    CLocStem& stem, const THeadSlot* pFirst, const THeadSlot* pEnd, const TLocStaveParams& params)
    : m_stem(stem)
    , m_pPage(stem.m_pPage)
    , m_pFirst(pFirst)
    , m_nCandidates(pFirst && pEnd > pFirst ? std::min<int>(int(pEnd - pFirst), kMaxCandidates) : 0)
    , m_params(params)
    , m_nSpacing(params.trace ? params.trace->nSpacing & 0xFFFF : 0)
{
}

void CStemHeadSearch::Run(TFoundHeads& found)
{
    TStemExtents ext;
    MeasureExtents(ext);
    SearchStaffPositions(ext, found);
    SearchLedgerLines(ext, found);
    SearchStackedHeads(found);
}

void CStemHeadSearch::SearchStackedHeads(TFoundHeads& found)
{
    // Two heads count as stacked when their common width is at least half the narrower one:
    // columns 100-120 and 108-126 share 12, and 2 * 12 >= 18.
    const auto overlapsAcross = [](const CRect& a, const CRect& b) {
        return 2 * (std::min(a.right, b.right) - std::max(a.left, b.left)) >= std::min(a.Width(), b.Width());
    };
    // A head a third above or below, on the same side of the stem.
    const auto hasNeighbour = [&](const TStackedTry& t) {
        for (int k = 0; k < found.nCount; ++k)
            if (std::abs(found.aHeads[k].nCode - t.nPosition) == 2
                && overlapsAcross(found.aHeads[k].rect, t.head))
                return true;
        for (int k = 0; k < m_stem.GetNoteCount(); ++k)
            if (std::abs(m_stem.GetNote(k).nPosition - t.nPosition) == 2
                && overlapsAcross(m_stem.GetNote(k).head, t.head))
                return true;
        return false;
    };
    const auto hasHeadAt = [&](int code) {
        for (int k = 0; k < found.nCount; ++k)
            if (found.aHeads[k].nCode == code)
                return true;
        return false;
    };
    // Only a chord's own stem: long, as it reaches past a stack of heads, and thin. An accidental's
    // upright stroke and a whole note's outline take their neighbours' heads for a stack.
    const CRect& stem = m_stem.m_stem;
    // With a spacing of 20 the stem must be at least 80 high and at most 5 wide. The parked tries
    // are dropped on this path too, so that they cannot leak into a later Run.
    if (stem.Height() < 4 * m_nSpacing || 4 * stem.Width() > m_nSpacing) {
        m_stacked.clear();
        return;
    }
    // While this is set TryCandidate adds nothing to m_stacked. The reference t and the size of
    // asked rely on that, because a push could reallocate the vector during the loop.
    m_bStackedPass = true;
    std::vector<bool> asked(m_stacked.size(), false);
    // Each confirmed head may reveal the next one of the stack.
    for (bool more = true; more;) {
        more = false;
        for (std::size_t i = 0; i < m_stacked.size(); ++i) {
            const TStackedTry& t = m_stacked[i];
            // Both boxes of one side may be parked under the same position, so hasHeadAt stops the
            // second once the first is confirmed. A try without a neighbour is not marked as asked
            // and gets another chance in the next round.
            if (asked[i] || hasHeadAt(t.nPosition) || !hasNeighbour(t))
                continue;
            // Marked before the outcome is known: each try is measured again at most once, which
            // also guarantees that the outer loop ends.
            asked[i] = true;
            const int before = found.nCount;
            THeadSlot candidate;
            candidate.rect = t.rect;
            candidate.nSide = t.nSide;
            candidate.nPosition = t.nPosition;
            TLocNote work(m_pPage);
            TryCandidate(candidate, work, found);
            more = more || found.nCount > before;
        }
    }
    m_bStackedPass = false;
    m_stacked.clear();
}

void CStemHeadSearch::MeasureExtents(TStemExtents& ext) const
{
    if (m_nCandidates > 0) {
        std::vector<int> widths;
        std::vector<int> heights;
        for (int i = 0; i < m_nCandidates; ++i) {
            widths.push_back(m_pFirst[i].rect.Width());
            heights.push_back(m_pFirst[i].rect.Height());
        }
        // The median keeps a few badly sized candidates from distorting the box that TryPosition
        // places at every other position.
        ext.head = CSize(Median(widths), Median(heights));
    } else {
        // Without candidates a head is as wide as the staff's solid heads and a space high.
        ext.head = CSize(m_params.nSolidHeadWidth.nMean, m_nSpacing);
    }
    // Half a space, rounded up, so that a head centred just past the stem's end is still in the
    // span. Spacing 21 gives 11, and a stem on rows 100-179 gets a span of rows 89-190.
    const int d = (m_nSpacing + 1) / 2;
    for (int e = 0; e < 2; ++e) {
        // An empty zone has to stay empty: extending one of zero height would give it 2 * d rows
        // and block positions that should be tried.
        const TRectXYWH zone = m_stem.GetEndZone(e);
        ext.aEndZones[e]
            = zone.width > 0 && zone.height > 0 ? ExtendVertically(zone, d) : TRectXYWH { 0, 0, 0, 0 };
    }
    ext.span = ExtendVertically(CRectToXYWH(m_stem.m_stem), d);
}

// TryCandidate ignores the return value and reads the outcome from the note record, so an override
// has to fill in the record's head, flags and score.
int CStemHeadSearch::MeasureHead(TLocNote& note, int nSide, int nCode, const CRect& rect)
{
    return note.FindHeadBesideStem(nSide, nCode, rect, m_params);
}

void CStemHeadSearch::CollectLedgerGroups(int x0, int x1, bool bAbove, std::vector<TLedgerGroup>& groups)
{
    if (m_pPage)
        FindLedgerLineGroups(*m_pPage, x0, x1, bAbove, m_params, groups);
}

// The return value tells whether the measurement settled the box, not whether a head was added. It
// is false when the box is refused before the outline test, and true from there on, even if the
// net says no or the list is full. TryPosition uses it to decide whether a second box is worth
// trying.
bool CStemHeadSearch::TryCandidate(const THeadSlot& candidate, TLocNote& work, TFoundHeads& found)
{
    // 1-2. In the page, at a new position, and clear of the stem's notes.
    if (!m_pPage || !m_pPage->IsRectInPage(CRectToXYWH(candidate.rect))
        || m_stem.HasNoteAt(candidate.nPosition))
        return false;
    const long area = long(candidate.rect.Width()) * candidate.rect.Height();
    for (int k = 0; k < m_stem.GetNoteCount(); ++k) {
        const CRect& head = m_stem.GetNote(k).head;
        CRect both;
        if (!both.IntersectRect(&head, &candidate.rect))
            continue;
        const long smaller = std::min(area, long(head.Width()) * head.Height());
        // For two 20 x 16 heads, 3 shared rows give 60 * 1000 / 320 = 187 and pass, while 4 rows
        // give 250 and refuse the candidate.
        if (smaller > 0 && long(both.Width()) * both.Height() * 1000 / smaller > kMaxOverlapPermille)
            return false;
    }
    // 3. A head beside the stem, or at least a hollow head's first stage.
    work.Reset();
    // The side number is flipped for the measurement: side 0, the box left of the stem in
    // TryPosition, is passed as 1.
    MeasureHead(work, candidate.nSide == 0 ? 1 : 0, candidate.nPosition, candidate.rect);
    const CRect& head = work.head;
    // Centres are kept doubled so that comparing them loses no half pixel.
    const int stemCentre2 = m_stem.m_stem.left + m_stem.m_stem.right;
    const int headCentre2 = head.left + head.right;
    if (!work.nTaken && !work.nHollowFirstStage) {
        // The heads of a chord stacked in thirds touch each other across the line between them,
        // and the measurement, which wants the outline to end there, refuses them. Such a try waits
        // for a confirmed head a third away (SearchStackedHeads).
        if (!m_bStackedPass && HasHeadWidth(head) && HasFarSideInk(head, headCentre2 < stemCentre2)
            && m_stacked.size() < std::size_t(kMaxCandidates))
            m_stacked.push_back(TStackedTry { candidate.rect, candidate.nSide, candidate.nPosition, head });
        // In the stacked pass a refused measurement goes on to the ink test and the net instead of
        // ending here.
        if (!m_bStackedPass)
            return false;
    }
    // 4. The stem-note net for lines or spaces confirms it.
    // Only a hollow head's first stage: two ledger lines beside the stem pass it as the outline's
    // top and bottom, but leave the middle rows blank on the side away from the stem, where a
    // hollow head's outline is thickest.
    if (!work.nTaken && !HasFarSideInk(head, headCentre2 < stemCentre2))
        return true;
    // Takes a strip one space wide at the head's stem side. A head on columns 100-126 left of the
    // stem, with spacing 20, gives columns 106-126.
    const int x = headCentre2 < stemCentre2 ? head.left + head.Width() - m_nSpacing : head.left;
    const TRectXYWH square
        = SquareAroundRect(TRectXYWH { x, head.top, m_nSpacing, head.Height() }, m_nSpacing);
    prodigy::Prodigy* pNets = m_pPage->GetNets();
    if (pNets && m_pPage->IsRectInPage(square)) {
        const prodigy::TRect region { square.x, square.y, square.width, square.height };
        // 136 is even, so a code has the same parity as its staff position: even codes lie on
        // lines, odd ones in spaces.
        const int code = (candidate.nPosition & 1) == 0 ? pNets->ClassifyStemNoteOnLine(region).code
                                                        : pNets->ClassifyStemNoteInSpace(region).code;
        // Once 16 heads are stored, further confirmed ones are dropped without notice.
        if (code == kStemNoteClass && found.nCount < TFoundHeads::kMax) {
            TFoundHead& f = found.aHeads[found.nCount++];
            f.rect = head;
            // The side comes from where the head was measured, not from the candidate's side.
            f.nSide = headCentre2 / 2 >= m_stem.m_stem.left ? 1 : 0;
            f.nCode = candidate.nPosition;
            f.dScore = work.dScore;
        }
    }
    return true;
}

// Head widths of 24 filled and 28 hollow accept 18 to 35: 4 * 18 >= 3 * 24 and 4 * 35 <= 5 * 28.
// An empty height is refused.
bool CStemHeadSearch::HasHeadWidth(const CRect& head) const
{
    const int filled = m_params.nSolidHeadWidth.nMean;
    const int hollow = m_params.nHollowHeadWidth.nMean;
    const int w = head.Width();
    return head.Height() > 0 && 4 * w >= 3 * std::min(filled, hollow)
        && 4 * w <= 5 * std::max(filled, hollow);
}

bool CStemHeadSearch::HasFarSideInk(const CRect& head, bool bLeftOfStem) const
{
    const CRleImage* pRle = m_pPage ? m_pPage->GetRleImage() : nullptr;
    const int w = head.Width() / 3;
    // Without an image, or with a head too small to sample, the answer is true, so missing
    // evidence does not refuse a head.
    if (!pRle || w <= 0 || head.Height() < 3)
        return true;
    // Rows 100 to 115 (bottom 116) give middle row 107, so rows 106 to 108 are counted.
    const int middle = (head.top + head.bottom - 1) / 2;
    const int x = bLeftOfStem ? int(head.left) : int(head.right) - w;
    return pRle->ColumnBlackCount(TRectXYWH { x, middle - 1, w, 3 }, nullptr) > 0;
}

// Tries a head centred on row y on each side of the stem. Rows in an end zone or outside the
// extended stem are refused here, so callers need not clip their positions.
void CStemHeadSearch::TryPosition(int p, int y, const TStemExtents& ext, TFoundHeads& found)
{
    if (ContainsRow(ext.aEndZones[0], y) || ContainsRow(ext.aEndZones[1], y) || !ContainsRow(ext.span, y))
        return;
    const int w = ext.head.cx;
    const int h = ext.head.cy;
    const int top = y - h / 2;
    const CRect& stem = m_stem.m_stem;
    const CRect boxes[2]
        = { CRect(stem.left - w, top, stem.left, top + h), CRect(stem.right, top, stem.right + w, top + h) };
    // The second choice lies over the stem's own width instead of beside it, for a head whose ink
    // begins within the stem. It is used only when the first box was not settled.
    const CRect shifted[2]
        = { CRect(stem.right - w, top, stem.right, top + h), CRect(stem.left, top, stem.left + w, top + h) };
    for (int side = 0; side < 2; ++side) {
        THeadSlot candidate;
        candidate.rect = boxes[side];
        candidate.nSide = side;
        candidate.nPosition = kPositionCodeBase - p;
        TLocNote work(m_pPage);
        if (TryCandidate(candidate, work, found))
            continue;
        candidate.rect = shifted[side];
        TryCandidate(candidate, work, found);
    }
}

void CStemHeadSearch::SearchStaffPositions(const TStemExtents& ext, TFoundHeads& found)
{
    if (m_nCandidates == 0 || !m_params.trace)
        return;
    TStaffLineSample sample {};
    sample.nX = (m_stem.m_stem.left + m_stem.m_stem.right) / 2;
    InterpolateStaffLines(sample, *m_params.trace);
    if (sample.nLines != 5)
        return;
    int lo = kLowestPosition;
    int hi = -1;
    for (int i = 0; i < m_nCandidates; ++i) {
        const THeadSlot& c = m_pFirst[i];
        if (c.nPosition < kFirstCandidateCode || c.nPosition > kLastCandidateCode)
            continue;
        TLocNote work(m_pPage);
        TryCandidate(c, work, found);
        const int p = kPositionCodeBase - c.nPosition;
        // Candidates at p = 2 and p = 5 leave lo = 2 and hi = 6, so the loops below try the
        // positions before 2 and those from 6 on.
        lo = std::min(lo, p);
        hi = std::max(hi, p + 1);
    }
    const int from = std::max(-1, sample.GetNearestPosition(ext.span.y));
    const int last = sample.GetNearestPosition(ext.span.y + ext.span.height - 1);
    const int to = last <= kLowestPosition ? last + 1 : kLowestPosition;
    for (int p = from; p < lo; ++p)
        TryPosition(p, sample.GetPositionY(p), ext, found);
    for (int p = hi; p < to; ++p)
        TryPosition(p, sample.GetPositionY(p), ext, found);
}

// Needs no candidates, unlike the staff search, so the fallback head size from MeasureExtents
// matters here.
void CStemHeadSearch::SearchLedgerLines(const TStemExtents& ext, TFoundHeads& found)
{
    if (!m_pPage || !m_params.trace)
        return;
    // One and a half spaces, rounded: spacing 20 gives 30, a strip of 61 columns centred on the
    // stem. A strip that would leave the page ends the search.
    const int half = (3 * m_nSpacing + 1) / 2;
    const int cx = (m_stem.m_stem.left + m_stem.m_stem.right) / 2;
    if (cx - half < 0 || cx + half + 1 > m_pPage->GetPageWidth())
        return;
    TStaffLineSample sample {};
    sample.nX = cx;
    sample.nLines = 5;
    InterpolateStaffLines(sample, *m_params.trace);
    std::vector<TLedgerGroup> groups;
    // A side is searched only if the stem reaches the outer staff line there; a stem crossing the
    // whole staff gets both.
    if (m_stem.m_stem.top <= TStaffTrace::TopLineY(sample))
        CollectLedgerGroups(cx - half, cx + half + 1, true, groups);
    if (TStaffTrace::BottomLineY(sample) <= m_stem.m_stem.bottom)
        CollectLedgerGroups(cx - half, cx + half + 1, false, groups);
    for (const TLedgerGroup& group : groups)
        SearchLedgerGroup(group, sample, ext, found);
}

// Walks outward from the staff, trying each ledger line, the space after it and finally the space
// beyond the last. The lines must come ordered from the staff outward, since lines[0] is taken as
// the nearest.
void CStemHeadSearch::SearchLedgerGroup(
    const TLedgerGroup& lines, const TStaffLineSample& sample, const TStemExtents& ext, TFoundHeads& found)
{
    if (lines.empty())
        return;
    const int n = sample.nLines;
    const auto centre = [&](std::size_t k) { return (2 * lines[k].y + lines[k].height - 1) / 2; };
    // The direction in which positions count: 1 for a group below the staff, -1 for one above.
    const int d = centre(0) > TStaffTrace::TopLineY(sample) ? 1 : -1;
    int e = 0;
    int q = 0;
    if (d > 0) {
        // The gap from the outer staff line to the first ledger line, plus one so that e / 2
        // rounds up: a gap of 21 gives 11.
        e = centre(0) - sample.GetPositionY(2 * n - 2) + 1;
        q = 2 * n - 1;
    } else {
        e = sample.GetPositionY(0) + 1 - centre(0);
        q = -1;
    }
    // Below five lines q starts at 9, so the first ledger line is p = 10 and the space after it p
    // = 11. Above, q starts at -1 and the same steps give -2 and -3.
    for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
        TryPosition(q + d, centre(k), ext, found);
        q += 2 * d;
        TryPosition(q, centre(k) + (std::abs(centre(k + 1) - centre(k)) / 2) * d, ext, found);
    }
    const std::size_t last = lines.size() - 1;
    TryPosition(q + d, centre(last), ext, found);
    // No further line marks the far edge of this space, so its centre is placed by half the first
    // gap.
    TryPosition(q + 2 * d, centre(last) + (e / 2) * d, ext, found);
}

} // namespace qm
