/*
 * Holds a page's barlines in two forms and writes both to the score. Single items are added one by
 * one, while raw vertical segments are gathered by Process into columns and kept only where they
 * bar every staff of a system. Process therefore has to run after the segments are in and the
 * page's score builder knows its systems, and before TransferToScore. The transfer inserts the
 * items first and the groups after them, and on the way records where a line's closing courtesy
 * signatures begin, which CourtesyStretchStart reports afterwards.
 */
#include "recognition/locate/locmgrbarline.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/rectfunctions.h"
#include "recognition/locate/locpage.h"
#include "recognition/locate/pagescorebuilder.h"
#include "recognition/locate/pagesystems.h"

#include "score/symbols/barlinechunk.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace qm {

namespace {

TRectXYWH BarUnion(const TRectXYWH& a, const TRectXYWH& b)
{
    // An empty first box gives way to the second, so its position does not stretch the union.
    if (a.width <= 0 || a.height <= 0)
        return b;
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width);
    const int bottom = std::max(a.y + a.height, b.y + b.height);
    return TRectXYWH { left, top, right - left, bottom - top };
}

} // namespace

void CLocMgrBarline::RemoveAll()
{
    CLocMgr::RemoveAll();
    m_segments.clear();
    m_groups.clear();
    m_courtesyStarts.clear();
}

// Tests columns only, with two pixels of slack on each side; height plays no part, so pieces of
// different systems standing at the same x share a group until CheckSystems divides them. A
// segment at x 100, 3 wide, joins a box starting at 104 (104 < 105) but not one starting at 105.
// The first match wins.
int CLocMgrBarline::FindGroup(const TRectXYWH& s) const
{
    for (std::size_t g = 0; g < m_groups.size(); ++g) {
        const TRectXYWH& box = m_groups[g].box;
        if (s.x - 2 < box.x + box.width && box.x < s.x + s.width + 2)
            return int(g);
    }
    return -1;
}

// Frees stave number n by moving the items on it and on later staves up by one: with n = 2, items
// on staves 1, 2 and 3 end up on 1, 3 and 4.
void CLocMgrBarline::ShiftStaves(int n)
{
    for (int i = 0; i < GetCount(); ++i) {
        TLocMgrData& item = GetAt(i);
        if (item.nStaff >= n)
            ++item.nStaff;
    }
}

void CLocMgrBarline::Process()
{
    // Groups are rebuilt from the segments, which stay untouched, so a second run does not double
    // them.
    m_groups.clear();
    std::vector<TRectXYWH> aside;
    int indices[CLocPage::kMaxStaves];
    for (const TRectXYWH& s : m_segments) {
        const int found = GetPage() ? GetPage()->FindStavesAtRect(s, indices) : 0;
        if (found == 0) {
            // A segment that meets no stave, such as a piece between two staves, cannot open a
            // group. It waits until the groups from staves exist, so that the order of the
            // segments does not decide whether it finds one.
            aside.push_back(s);
            continue;
        }
        const int g = FindGroup(s);
        if (g >= 0) {
            TBarGroup& group = m_groups[std::size_t(g)];
            // A full group drops further segments and its box does not grow for them, so the box
            // remains the union of the segments held.
            if (int(group.segments.size()) < TBarGroup::kMaxSegments) {
                group.segments.push_back(s);
                group.nFirstStaff = std::min(group.nFirstStaff, indices[0]);
                group.box = BarUnion(group.box, s);
            }
            continue;
        }
        TBarGroup group;
        group.segments.push_back(s);
        group.nFirstStaff = std::min(indices[0], 9999);
        group.box = s;
        m_groups.push_back(std::move(group));
    }
    // Pieces set aside only extend a column that already exists; they leave its first staff alone,
    // having no stave of their own.
    for (const TRectXYWH& s : aside) {
        const int g = FindGroup(s);
        if (g < 0)
            continue;
        TBarGroup& group = m_groups[std::size_t(g)];
        if (int(group.segments.size()) < TBarGroup::kMaxSegments) {
            group.segments.push_back(s);
            group.box = BarUnion(group.box, s);
        }
    }
    CheckSystems();
    // TransferGroups walks systems and groups together in a single forward pass and needs them
    // ascending. CheckSystems emits them column by column, each column running down the systems,
    // so they arrive interleaved.
    std::stable_sort(m_groups.begin(), m_groups.end(),
        [](const TBarGroup& a, const TBarGroup& b) { return a.nFirstStaff < b.nFirstStaff; });
}

// Returns the parts of lo .. hi, both ends included, that no segment covers. With lo 10 and hi 50,
// segments covering rows 10 to 24 and 30 to 50 leave the single span (25, 29). The segments are
// taken by value because they are sorted here.
std::vector<std::pair<int, int>> CLocMgrBarline::FindUncoveredSpans(
    int lo, int hi, std::vector<TRectXYWH> segments)
{
    std::vector<std::pair<int, int>> spans;
    if (segments.empty()) {
        spans.emplace_back(lo, hi);
        return spans;
    }
    std::sort(segments.begin(), segments.end(),
        [](const TRectXYWH& a, const TRectXYWH& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    // Runs of vertically overlapping segments, [start, end) each.
    std::vector<std::pair<int, int>> runs;
    for (const TRectXYWH& s : segments) {
        // A segment starting exactly where the run ends opens a new run, but the gap between the
        // two comes out with start > end and is not reported.
        if (!runs.empty() && s.y < runs.back().second)
            runs.back().second = std::max(runs.back().second, s.y + s.height);
        else
            runs.emplace_back(s.y, s.y + s.height);
    }
    const auto add = [&](int start, int end) {
        if (int(spans.size()) < kMaxSpans)
            spans.emplace_back(start, end);
    };
    // When the first run begins below hi, the whole range is the gap; the clamps in the later
    // steps then add nothing more.
    if (lo < runs.front().first)
        add(lo, std::min(hi, runs.front().first - 1));
    for (std::size_t k = 0; k + 1 < runs.size(); ++k) {
        const int start = std::max(runs[k].second, lo);
        const int end = std::min(runs[k + 1].first - 1, hi);
        if (start <= end)
            add(start, end);
    }
    if (hi >= runs.back().second)
        add(std::max(lo, runs.back().second), hi);
    return spans;
}

// Decides whether the column crosses the staff from top to bottom line: fully covered by segments,
// or with one short break that the image shows to be black. Expects a page, which CheckSystems has
// made sure of.
bool CLocMgrBarline::IsStaveBarred(const TBarGroup& group, int nStave) const
{
    const CLocStave* pStave = GetPage()->GetStave(nStave);
    if (!pStave || !pStave->Params().trace)
        return false;
    const int x = group.box.x + (group.box.width - 1) / 2;
    // The point carries two rows, not a position: x is the top line's y and y the bottom line's y
    // at this column.
    const CPoint lines = pStave->GetLineRangeAt(x);
    // A quarter of the line spacing, rounded, is cut from both ends, so a stroke ending slightly
    // short of an outer line still counts. A spacing of 18 gives 5.
    const int q = ((pStave->Params().trace->nSpacing & 0xFFFF) + 2) / 4;
    const int lo = lines.x + q;
    const int hi = lines.y - q;
    const std::vector<std::pair<int, int>> spans = FindUncoveredSpans(lo, hi, group.segments);
    if (spans.empty())
        return true;
    if (spans.size() != 1)
        return false;
    const int length = spans[0].second - spans[0].first;
    // The break must be shorter than the rest of the range. For rows 100 to 160, a break from 120
    // to 140 has length 20 against 40 and goes on to the ink test; one from 130 to 160 has 30
    // against 30 and fails.
    if (length >= (hi - lo) - length)
        return false;
    // A short break: a column near the centre black across it still bars the staff.
    const CRleImage* pRle = GetPage()->GetRleImage();
    if (!pRle)
        return false;
    const int rows = spans[0].second - spans[0].first + 1;
    for (int cx = x - 3; cx <= x + 3; ++cx) {
        if (cx < 0 || cx >= pRle->GetWidth())
            continue;
        const long long ink = pRle->ColumnBlackCount(TRectXYWH { cx, spans[0].first, 1, rows }, nullptr);
        // One column has to be more than 90 % black on its own; ink is not added up over the seven
        // columns. A break of 21 rows needs 19 black ones.
        if (ink * 1000 > 900LL * rows)
            return true;
    }
    return false;
}

// Replaces each column by one clean group per system it bars completely. A column running through
// three systems can yield three groups, and one that misses a single staff of a system yields none
// for it. Without a score builder the systems are unknown and all groups are dropped.
void CLocMgrBarline::CheckSystems()
{
    const CPageScoreBuilder* pBuilder = GetPage() ? GetPage()->GetScoreBuilder() : nullptr;
    std::vector<TBarGroup> kept;
    if (!pBuilder) {
        m_groups.clear();
        return;
    }
    int indices[CLocPage::kMaxStaves];
    for (const TBarGroup& group : m_groups) {
        const int found = GetPage()->FindStavesAtRect(group.box, indices);
        const int x = group.box.x + (group.box.width - 1) / 2;
        // Running number of the system's first staff; it has to advance for every system, barred
        // or not.
        int first = 0;
        for (int s = 0; s < pBuilder->GetSystemCount(); ++s) {
            const int count = pBuilder->GetSystemStaffCount(s);
            const int last = first + count - 1;
            bool all = count > 0;
            // The cheap test comes first: each staff of the system must be among those the
            // column's box meets before the coverage is measured.
            for (int h = first; h <= last && all; ++h)
                all = std::find(indices, indices + found, h) != indices + found;
            bool barred = all;
            for (int h = first; h <= last && barred; ++h)
                barred = IsStaveBarred(group, h);
            if (barred) {
                // Both staves exist here, since IsStaveBarred returned true for each staff of the
                // system. The new segment runs from the first staff's top line to the last staff's
                // bottom line, whatever the original pieces covered.
                const int y0 = GetPage()->GetStave(first)->GetLineRangeAt(x).x;
                const int y1 = GetPage()->GetStave(last)->GetLineRangeAt(x).y;
                TBarGroup made;
                made.segments.push_back(TRectXYWH { group.box.x, y0, group.box.width, y1 - y0 + 1 });
                made.nFirstStaff = std::min(first, 9999);
                made.box = made.segments.front();
                kept.push_back(std::move(made));
            }
            first += count;
        }
    }
    m_groups = std::move(kept);
}

// Each box removes at most one group, the first it overlaps. Leaving the loop after the erase is
// required, because the iterator is no longer valid.
void CLocMgrBarline::RemoveArpeggioGroups(const std::vector<CRect>& boxes)
{
    for (const CRect& box : boxes) {
        for (auto it = m_groups.begin(); it != m_groups.end(); ++it) {
            const TRectXYWH& g = it->box;
            const bool x = box.left < g.x + g.width && g.x <= box.right;
            const bool y = box.top < g.y + g.height && g.y <= box.bottom;
            if (x && y) {
                m_groups.erase(it);
                break;
            }
        }
    }
}

// Places the item after the last one that lies on an earlier staff or further left on the same
// staff, so a list built only this way runs left to right within a staff. The sort before the
// transfer turns that round to right to left.
void CLocMgrBarline::AddSorted(int nStaff, const CRect& rect, int nFlag, int nValue, int nCode)
{
    int at = 0;
    for (int i = 0; i < GetCount(); ++i) {
        const TLocMgrData& item = GetAt(i);
        if (item.nStaff < nStaff || (item.nStaff == nStaff && item.rect.left < rect.left))
            at = i + 1;
    }
    Insert(at, std::make_unique<TBarlineData>(nStaff, rect, nValue, std::uint8_t(nFlag ? 1 : 0), nCode));
}

void CLocMgrBarline::TransferItem(int i, CPageScoreBuilder& builder, int nCursor)
{
    const TBarlineData& item = GetBarline(i);
    // Flagged items stay out of the score, yet AddRectsTo still passes their rectangles to the
    // mask.
    if (item.nFlag)
        return;
    // The builder takes x from the line's left edge; the boxes stay on the page, where the
    // overlap tests and the mask want them.
    const TPageStaff* pStaff = builder.GetCursorStaff(nCursor);
    const int left = pStaff ? pStaff->nLeft : 0;
    const CLocStave* pStave = GetPage() ? GetPage()->GetStave(item.nStaff) : nullptr;
    // The staff height is the ordinary tolerance; -1 marks a missing stave and switches off both
    // line-end tests below.
    int tolerance = pStave ? pStave->Params().staffHeight : -1;
    // Only a closing form: lines that fade after a plain barline do not end the line there.
    const bool closing
        = item.nValue == CBarlineChunk::KIND_FINAL || item.nValue == CBarlineChunk::KIND_END_REPEAT;
    if (tolerance >= 0 && closing && StaffLinesStopAfter(item.nStaff, item.rect.right))
        tolerance = 0x7FFF;
    // The line's last barline, followed only by the next line's signatures, closes the line.
    bool rightmost = true;
    for (int k = 0; k < GetCount() && rightmost; ++k) {
        const TBarlineData& other = GetBarline(k);
        // Only unflagged barlines of the same staff compete, and the item passes against itself.
        // Two with the same left edge would both count as rightmost.
        rightmost = other.nFlag || other.nStaff != item.nStaff || other.rect.left <= item.rect.left;
    }
    // At least one, so the item's own staff is examined even when the builder reports no staves.
    // The staves of the system are counted on from the item's staff.
    const int systemStaves = std::max(builder.GetCursorStaffCount(nCursor), 1);
    if (tolerance >= 0 && rightmost && OnlyCourtesySignaturesFollow(item, systemStaves)) {
        tolerance = 0x7FFF;
        // The column ends for every staff of the system.
        for (int n = item.nStaff; n < item.nStaff + systemStaves; ++n)
            m_courtesyStarts.emplace_back(n, item.rect.right);
    }
    // A barline right after the header (a repeat opening there, its thick stroke and dots not
    // always read) is the line's start barline.
    const int x = FollowsHeaderOnly(item, systemStaves) ? 0 : item.rect.left - left;
    // The builder may return no barline, in which case there is nothing to give a kind to.
    if (CBarlineChunk* pBarline = builder.AddBarline(nCursor, x, tolerance))
        pBarline->SetKind(item.nValue);
}

// Tells whether nothing but clef, key and time signature stands between the line's start and this
// barline. An earlier barline, a missing opening clef, a gap of more than three spaces after the
// header, or a rest or stem to the left on any staff of the system rules it out.
bool CLocMgrBarline::FollowsHeaderOnly(const TBarlineData& item, int nSystemStaves) const
{
    CLocPage* pPage = GetPage();
    const CLocStave* pStave = pPage ? pPage->GetStave(item.nStaff) : nullptr;
    if (!pStave || !pStave->Params().trace)
        return false;
    for (int k = 0; k < GetCount(); ++k) {
        const TBarlineData& other = GetBarline(k);
        if (!other.nFlag && other.nStaff == item.nStaff && other.rect.left < item.rect.left)
            return false;
    }
    // The header: the staff's opening clef, then the key and time signatures after it.
    int headerEnd = -1;
    const CLocMgrClef& clefs = pPage->m_mgrClef;
    for (int k = 0; k < clefs.GetCount(); ++k) {
        const TLocMgrData& d = clefs.GetAt(k);
        if (d.nStaff == item.nStaff && !(d.nValue & CLocMgrClef::kChange) && d.rect.right <= item.rect.left)
            headerEnd = std::max(headerEnd, int(d.rect.right));
    }
    if (headerEnd < 0)
        return false;
    // Keys before time signatures, because each accepted signature moves the header's end and the
    // next must start at or after it, give or take a pixel. Swapping the two could let a time
    // signature shut out the key in front of it.
    for (const CLocMgr* pMgr :
        std::initializer_list<const CLocMgr*> { &pPage->m_mgrKeySign, &pPage->m_mgrTimeSign }) {
        for (int k = 0; k < pMgr->GetCount(); ++k) {
            const TLocMgrData& d = pMgr->GetAt(k);
            if (d.nStaff == item.nStaff && d.rect.left >= headerEnd - 1 && d.rect.right <= item.rect.left)
                headerEnd = std::max(headerEnd, int(d.rect.right));
        }
    }
    const int s = std::max(pStave->Params().LineSpacing(), 2);
    // With a spacing of 10 and a header ending at 200, a barline starting at 230 still follows it;
    // one at 231 does not.
    if (item.rect.left - headerEnd > 3 * s)
        return false;
    const int end = item.nStaff + std::max(nSystemStaves, 1);
    // A rest or a stem before the barline means a measure has already been played there, so the
    // barline ends that measure instead of opening the line.
    for (const CLocMgr* pMgr :
        std::initializer_list<const CLocMgr*> { &pPage->m_mgrRest, &pPage->m_mgrMultiRest }) {
        for (int k = 0; k < pMgr->GetCount(); ++k) {
            const TLocMgrData& d = pMgr->GetAt(k);
            if (d.nStaff >= item.nStaff && d.nStaff < end && d.rect.left < item.rect.left)
                return false;
        }
    }
    for (int n = item.nStaff; n < end; ++n) {
        CLocStave* pOther = pPage->GetStave(n);
        for (int k = 0; pOther && k < pOther->GetStemCount(); ++k) {
            if (pOther->GetStem(k).m_stem.left < item.rect.left)
                return false;
        }
    }
    return true;
}

// Any doubt, be it a missing trace, fewer than two lines at x or a strip running past the image,
// answers false, so a true result always rests on measured ink.
bool CLocMgrBarline::StaffLinesStopAfter(int nStaff, int x) const
{
    const CLocStave* pStave = GetPage() ? GetPage()->GetStave(nStaff) : nullptr;
    const CRleImage* pRle = GetPage() ? GetPage()->GetRleImage() : nullptr;
    if (!pStave || !pStave->Params().trace || !pRle)
        return false;
    const int s = std::max(pStave->Params().LineSpacing(), 2);
    const TStaffLineSample lines = pStave->LinesAt(x);
    if (lines.nLines < 2)
        return false;
    // A strip from half a space to two spaces right of x over the lines: staff lines there leave
    // a line's thickness in every column for each of them, nothing at all where they stop.
    const int left = x + s / 2;
    const int width = 3 * s / 2;
    if (left + width > pRle->GetWidth())
        return false;
    const int top = lines.GetLineY(0) - s / 2;
    const int bottom = lines.GetLineY(lines.nLines - 1) + s / 2;
    const long long ink = pRle->ColumnBlackCount(TRectXYWH { left, top, width, bottom - top + 1 }, nullptr);
    // A single line one pixel thick would leave one black pixel per column, hence at least the
    // width. Less than that means not even one line runs through; the remainder is tolerated as
    // specks.
    return ink < width;
}

// Decides whether the rest of the line after this barline holds only signatures announcing the
// next line. A time or key signature read close to the line's end is the direct evidence; if there
// is none, OnlyLineEndInkFollows looks at the image. In both cases a stem in the stretch means
// music and refuses it.
bool CLocMgrBarline::OnlyCourtesySignaturesFollow(const TBarlineData& item, int nSystemStaves) const
{
    if (!GetPage())
        return false;
    const int first = item.nStaff;
    const int end = first + std::max(nSystemStaves, 1);
    const CLocStave* pFirst = GetPage()->GetStave(first);
    if (!pFirst || !pFirst->Params().trace)
        return false;
    const int s = std::max(pFirst->Params().LineSpacing(), 2);
    const int lineEnd = pFirst->Params().trace->nLastX;
    // Signatures on any staff of the system count, as long as they start right of the barline.
    const auto follows = [&](const TLocMgrData& d) {
        return d.nStaff >= first && d.nStaff < end && d.rect.left > item.rect.right;
    };
    bool time = false;
    const CLocMgrTimeSign& times = GetPage()->m_mgrTimeSign;
    for (int k = 0; k < times.GetCount() && !time; ++k) {
        const TLocMgrData& d = times.GetAt(k);
        // The right edge must come within two spaces of the end of the first staff's lines, so a
        // time signature in the middle of the line does not qualify.
        time = follows(d) && d.rect.right > lineEnd - 2 * s;
    }
    // A key reaching the line's end, or standing before the time signature: seven accidentals
    // and the naturals cancelling the old key fit in twelve spaces.
    // The key follows the barline closely: a measure of a whole rest or note leaves a wide gap.
    bool key = false;
    bool keyAtEnd = false;
    int keyLeft = lineEnd;
    const CLocMgrKeySign& keys = GetPage()->m_mgrKeySign;
    for (int k = 0; k < keys.GetCount(); ++k) {
        const TLocMgrData& d = keys.GetAt(k);
        if (!follows(d))
            continue;
        key = true;
        keyAtEnd = keyAtEnd || d.rect.right > lineEnd - 2 * s;
        keyLeft = std::min(keyLeft, int(d.rect.left));
    }
    // A key the header search after the barline did not reach, or bare lines: the stretch may be
    // wide, and its only ink is at the line's end.
    const bool signatureRead = time || keyAtEnd;
    const bool unread = !signatureRead && OnlyLineEndInkFollows(item, nSystemStaves);
    if (!signatureRead && !unread)
        return false;
    // With a spacing of 10 and lines ending at 1000, a barline ending at 885 leaves 115, allowed
    // with a key (up to 120) but not with a time signature alone (up to 60). The key must then
    // start by 915. A stretch accepted from its ink is exempt, since it may be wide.
    if (!unread
        && (lineEnd - item.rect.right > (key ? 12 : 6) * s || (key && keyLeft - item.rect.right > 3 * s)))
        return false;
    for (int n = first; n < end; ++n) {
        CLocStave* pStave = GetPage()->GetStave(n);
        if (!pStave)
            continue;
        for (int k = 0; k < pStave->GetStemCount(); ++k) {
            const CRect& stem = pStave->GetStem(k).m_stem;
            // Overlap with the stretch is enough; stems wholly left of the barline's right edge or
            // starting at the line's end or beyond are ignored.
            if (stem.right > item.rect.right && stem.left < lineEnd)
                return false;
        }
    }
    return true;
}

// Reads the image where no signature was recognized: on each staff of the system the stretch must
// show bare lines, or one cluster of ink close to the line's end. One staff that fails, or cannot
// be measured, refuses the whole system.
bool CLocMgrBarline::OnlyLineEndInkFollows(const TBarlineData& item, int nSystemStaves) const
{
    const CRleImage* pRle = GetPage() ? GetPage()->GetRleImage() : nullptr;
    if (!pRle)
        return false;
    for (int n = item.nStaff; n < item.nStaff + std::max(nSystemStaves, 1); ++n) {
        const CLocStave* pStave = GetPage()->GetStave(n);
        if (!pStave || !pStave->Params().trace)
            return false;
        const int s = std::max(pStave->Params().LineSpacing(), 2);
        const int left = item.rect.right + s / 2;
        // A couple of columns short of the lines' traced end, where their ends may be ragged.
        const int right = std::min(int(pStave->Params().trace->nLastX), pRle->GetWidth() - 1) - 2;
        // Short stretches give too few bare columns to compare with. The test also guarantees that
        // the ink list below is not empty when its minimum is taken.
        if (right - left < 6 * s)
            return false;
        const TStaffLineSample lines = pStave->LinesAt((left + right) / 2);
        if (lines.nLines < 2)
            return false;
        const int top = lines.GetLineY(0);
        const int rows = lines.GetLineY(lines.nLines - 1) - top + 1;
        std::vector<long long> ink(std::size_t(right - left + 1));
        for (int x = left; x <= right; ++x)
            ink[std::size_t(x - left)] = pRle->ColumnBlackCount(TRectXYWH { x, top, 1, rows }, nullptr);
        // The lines leave about the same ink in every column, a glyph half a space more; where
        // they stop, the line ends there.
        const long long lines0 = *std::min_element(ink.begin(), ink.end());
        // The emptiest column must still hold a pixel for each line. Fewer means that the lines
        // break off somewhere inside the stretch.
        if (lines0 < lines.nLines)
            return false;
        int first = -1;
        int last = -1;
        for (int x = left; x <= right; ++x) {
            // Measuring against the emptiest column makes the limit follow the line thickness.
            // Five lines of 2 pixels give 10; with a spacing of 12, a column counts as glyph ink
            // from 17 pixels up.
            if (ink[std::size_t(x - left)] > lines0 + s / 2) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        // Bare lines, or up to seven accidentals ending where the lines do.
        if (first >= 0 && (right - last > 2 * s || right - first > 9 * s))
            return false;
    }
    return true;
}

// Meaningful only after the transfer, which fills the list; the value is the right edge of the
// closing barline. If a staff was recorded more than once, the first entry answers, and -1 means
// none.
int CLocMgrBarline::CourtesyStretchStart(int nStaff) const
{
    for (const auto& [staff, x] : m_courtesyStarts) {
        if (staff == nStaff)
            return x;
    }
    return -1;
}

void CLocMgrBarline::TransferToScore(CPageScoreBuilder& builder, int nCursor)
{
    // Staff ascending, within a staff right to left: a split leaves the columns to its left as
    // they were.
    CLocMgr::TransferToScore(builder, nCursor);
    TransferGroups(builder, nCursor);
}

// Inserts the system-wide barlines through the first staff of each system. Systems and groups
// advance together, so the groups must be in ascending order of first staff, as Process leaves
// them.
void CLocMgrBarline::TransferGroups(CPageScoreBuilder& builder, int nCursor)
{
    if (m_groups.empty())
        return;
    // The item transfer has left the cursor on a later staff, and this pass begins again at the
    // first system.
    builder.ResetCursor(nCursor);
    std::size_t next = 0;
    int first = 0;
    for (int s = 0; s < builder.GetSystemCount(); ++s) {
        const int count = builder.GetSystemStaffCount(s);
        // Passes over groups left behind by an earlier system whose staff could not be placed;
        // otherwise they would block all those after them.
        while (next < m_groups.size() && m_groups[next].nFirstStaff < first)
            ++next;
        if (count > 0 && builder.SetCursorToStaff(nCursor, first)) {
            const TPageStaff* pStaff = builder.GetCursorStaff(nCursor);
            const int left = pStaff ? pStaff->nLeft : 0;
            for (; next < m_groups.size() && m_groups[next].nFirstStaff == first; ++next) {
                const TBarGroup& g = m_groups[next];
                // Groups give the centre of their box where items give their left edge, both
                // measured from the staff's left. The tolerance is -1, the value items use when
                // their stave is unknown.
                if (CBarlineChunk* pBarline
                    = builder.AddBarline(nCursor, g.box.x + (g.box.width - 1) / 2 - left, -1))
                    pBarline->SetKind(g.nValue);
            }
        }
        first += count;
    }
}

// Measures each segment of a group and not the group's box, which may span gaps between the
// pieces. Raw segments that did not end up in a group do not count.
int CLocMgrBarline::MaxOverlap(const TRectXYWH& rect) const
{
    int most = CLocMgr::MaxOverlap(rect);
    for (const TBarGroup& group : m_groups)
        for (const TRectXYWH& s : group.segments)
            most = std::max(most, RectOverlapArea(rect, s));
    return most;
}

// Hides the items, flagged ones included, and then the groups' segments. Called after Process, it
// masks the full height from first to last staff for each barred system.
void CLocMgrBarline::AddRectsTo(std::vector<CRect>& mask) const
{
    CLocMgr::AddRectsTo(mask);
    for (const TBarGroup& group : m_groups)
        for (const TRectXYWH& s : group.segments)
            mask.push_back(XYWHToCRect(s));
}

} // namespace qm
