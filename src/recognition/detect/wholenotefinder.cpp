/*
 * Finds hollow note heads and reports their box, position and stave. Run searches twice:
 * rectangles given to AddCandidate are merged, split by stave and tried at the staff positions,
 * then strips along ledger lines are tried further out. Both searches end in FindWholeNoteOnLine
 * or FindWholeNoteInSpace, which slide a window over ink counts in four bands, and Confirm asks
 * the page's classifier. Positions count half spacings down from the top line at 0, even on lines
 * and odd in spaces. The ledger search swaps the page image for a while and puts it back before
 * scanning for heads.
 */
#include "recognition/detect/wholenotefinder.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/classify/prodigy.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstem.h"
#include "recognition/detect/notetracer.h"
#include "recognition/detect/pageeraser.h"
#include "recognition/detect/stemlessnotes.h"
#include "recognition/locate/locpage.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

namespace {

constexpr int kWholeNoteCode = 97;

CRect WholeToCRect(const TRectXYWH& r)
{
    return CRect(r.x, r.y, r.x + r.width, r.y + r.height);
}

TRectXYWH WholeUnion(const TRectXYWH& a, const TRectXYWH& b)
{
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    return { left, top, std::max(a.x + a.width, b.x + b.width) - left,
        std::max(a.y + a.height, b.y + b.height) - top };
}

// Open intervals in both directions.
bool WholeOverlap(const TRectXYWH& a, const TRectXYWH& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

int WholeSpacing(const CLocStave& stave)
{
    return stave.Params().LineSpacing();
}

} // namespace

CWholeNoteFinder::CWholeNoteFinder(CLocPage* pPage)
    : m_pPage(pPage)
{
}

void CWholeNoteFinder::AddCandidate(const TRectXYWH& rect)
{
    TRectXYWH clipped = rect;
    m_pPage->ClipRect(clipped);
    m_candidates.push_back(clipped);
}

void CWholeNoteFinder::Run(std::vector<TWholeNote>& found)
{
    FindInStaves(found);
    FindOnLedgerLines(found);
}

void CWholeNoteFinder::FindInStaves(std::vector<TWholeNote>& found)
{
    std::vector<TRectXYWH> candidates;
    for (const TRectXYWH& c : m_candidates) {
        // The overlap is taken in thousandths of the candidate's area, so one of 600 pixels is
        // left out once a rest covers 240 of them. An empty candidate skips the division and is
        // kept.
        const long area = long(c.width) * c.height;
        if (area > 0 && long(m_pPage->m_mgrRest.MaxOverlap(c)) * 1000 / area >= 400)
            continue;
        candidates.push_back(c);
    }
    for (const TRectXYWH& piece : SplitByStave(MergeCandidates(candidates)))
        ClassifyCandidate(piece, found);
}

std::vector<TRectXYWH> CWholeNoteFinder::MergeCandidates(const std::vector<TRectXYWH>& candidates) const
{
    std::vector<TRectXYWH> groups;
    for (const TRectXYWH& c : candidates) {
        const CLocStave* pStave = m_pPage->GetNearestStave(WholeToCRect(c));
        if (!pStave)
            break;
        const int S = WholeSpacing(*pStave);
        // The candidate reaches out one spacing to either side, but not up or down. With a spacing
        // of 20, one at columns 100 to 130 reaches from 80 to 150 and so joins a group at 145 to
        // 170.
        const TRectXYWH widened { c.x - S, c.y, c.width + 2 * S, c.height };
        int first = -1;
        for (int g = 0; g < int(groups.size());) {
            if (!WholeOverlap(widened, groups[std::size_t(g)])
                || IsBarlineBetween(groups[std::size_t(g)], c)) {
                ++g;
                continue;
            }
            if (first < 0) {
                first = g;
                groups[std::size_t(g)] = WholeUnion(groups[std::size_t(g)], c);
                ++g;
            } else {
                // The candidate links a further group to the first one, so that group is folded in
                // and erased. The index stays, as the next group has moved into its place.
                groups[std::size_t(first)] = WholeUnion(groups[std::size_t(first)], groups[std::size_t(g)]);
                groups.erase(groups.begin() + g);
            }
        }
        if (first < 0)
            groups.push_back(c);
    }
    return groups;
}

bool CWholeNoteFinder::IsBarlineBetween(const TRectXYWH& group, const TRectXYWH& candidate) const
{
    // A bar divides when it lies within the columns of the common box and shares rows with it; one
    // that sticks out sideways does not.
    const TRectXYWH u = WholeUnion(group, candidate);
    const auto divides = [&u](const CRect& bar) {
        return bar.left >= u.x && bar.right <= u.x + u.width && bar.top < u.y + u.height && bar.bottom > u.y;
    };
    for (int i = 0; i < m_pPage->m_mgrBarline.GetCount(); ++i)
        if (divides(m_pPage->m_mgrBarline.GetAt(i).rect))
            return true;
    // The vertical pieces the stem search left as barline candidates divide as well.
    for (const TRectXYWH& segment : m_pPage->m_mgrBarline.GetSegments())
        if (divides(WholeToCRect(segment)))
            return true;
    return false;
}

std::vector<TRectXYWH> CWholeNoteFinder::SplitByStave(const std::vector<TRectXYWH>& groups) const
{
    std::vector<TRectXYWH> pieces;
    for (const TRectXYWH& g : groups) {
        const int first = g.y;
        const int last = g.y + g.height - 1;
        for (int n = 0; n < m_pPage->GetStaveCount(); ++n) {
            const CLocStave* pStave = m_pPage->GetStave(n);
            if (!pStave || !pStave->Params().trace)
                continue;
            const TStaffLineSample lines = pStave->LinesAt(g.x + g.width / 2);
            // The stave's reach runs from the first ledger line above, position -2, to the first
            // one below, position 10 on five lines. A group that crosses the reach of two staves
            // yields a piece for each, and one outside them yields none.
            const int top = lines.GetPositionY(-2);
            const int bottom = lines.GetPositionY(2 * lines.nLines);
            if (top >= last || first >= bottom)
                continue;
            const int y0 = std::max(first, top);
            const int y1 = std::min(last, bottom);
            pieces.push_back({ g.x, y0, g.width, y1 - y0 + 1 });
        }
    }
    return pieces;
}

void CWholeNoteFinder::ClassifyCandidate(const TRectXYWH& piece, std::vector<TWholeNote>& found) const
{
    TRectXYWH R = piece;
    const CLocStave* pStave = m_pPage->FindNearestStave(WholeToCRect(R));
    if (!pStave || !pStave->Params().trace)
        return;
    const int S = WholeSpacing(*pStave);
    if (R.width < (3 * S + 2) / 4)
        return;
    const int dx = (S + 2) / 4;
    const int dy = (S + 4) / 8;
    // The margins, 5 columns and 3 rows at a spacing of 20, let windows start slightly outside the
    // piece and bring in positions just past its rows.
    R = { R.x - dx, R.y - dy, R.width + 2 * dx, R.height + 2 * dy };
    m_pPage->ClipRect(R);
    if (R.width <= 0 || R.height <= 0)
        return;
    const TStaffLineSample lines = pStave->LinesAt(R.x + R.width / 2);
    // The positions run from the space above the top line to the space below the bottom one, -1 to
    // 9 on five lines. The ledger search takes over one step further out.
    for (int p = -1; p <= 2 * lines.nLines - 1; ++p) {
        const int y = lines.GetPositionY(p);
        if (y < R.y || y >= R.y + R.height)
            continue;
        const int top = lines.GetPositionY(p - 1);
        const int bottom = lines.GetPositionY(p + 1);
        const TRectXYWH box { R.x, top, R.width, bottom - top + 1 };
        if (!m_pPage->IsRectInPage(box))
            continue;
        if (p % 2 != 0)
            FindWholeNoteInSpace(box, *pStave, p, found);
        else
            FindWholeNoteOnLine(box, *pStave, p, found);
    }
}

void CWholeNoteFinder::Confirm(const TRectXYWH& window, const CLocStave& stave, int p, bool bOnLine,
    std::vector<TWholeNote>& found) const
{
    // The classifier sees a square three spacings wide around the window's centre, 60 by 60 at a
    // spacing of 20. Where the square would leave the page, the head is given up.
    const int a = 3 * WholeSpacing(stave) / 2;
    const int cx = (2 * window.x + window.width - 1) / 2;
    const int cy = (2 * window.y + window.height - 1) / 2;
    const TRectXYWH square { cx - a, cy - a, 2 * a, 2 * a };
    prodigy::Prodigy* pNets = m_pPage->GetNets();
    if (!pNets || !m_pPage->IsRectInPage(square))
        return;
    const prodigy::TRect r { square.x, square.y, square.width, square.height };
    const int code
        = bOnLine ? pNets->ClassifyWholeNoteOnLine(r).code : pNets->ClassifyWholeNoteInSpace(r).code;
    // Reported positions rise towards the top of the page: the top line is 136, the first ledger
    // line above it 138, and the bottom line of five 128.
    if (code == kWholeNoteCode && window.width != 0 && window.height != 0)
        found.push_back({ window, 136 - p, stave.GetNumber() });
}

bool CWholeNoteFinder::MeasureHeadColumns(
    TRectXYWH& X, int b, TQuarterBands& bands, std::vector<int>& prefix) const
{
    // A narrow box is widened about its middle: 20 columns become 30 by starting 5 further left. X
    // is the caller's own box, so the caller goes on with the widened one.
    if (X.width < b) {
        X.x -= (b - X.width) / 2;
        X.width = b;
    }
    if (!m_pPage->GetRleImage() || !m_pPage->IsRectInPage(X))
        return false;
    bands = MeasureBands(X);
    // prefix[c] holds the ink of the columns before c, so a window's total takes one subtraction.
    prefix.assign(std::size_t(X.width) + 1, 0);
    for (int c = 0; c < X.width; ++c)
        prefix[std::size_t(c) + 1] = prefix[std::size_t(c)] + bands.At(0, X.x + c) + bands.At(1, X.x + c)
            + bands.At(2, X.x + c) + bands.At(3, X.x + c);
    return true;
}

void CWholeNoteFinder::FindWholeNoteOnLine(
    TRectXYWH X, const CLocStave& stave, int p, std::vector<TWholeNote>& found) const
{
    // The window is one and a half spacings wide, rounded: 30 at a spacing of 20.
    const int b = (3 * WholeSpacing(stave) + 1) / 2;
    TQuarterBands bands;
    std::vector<int> prefix;
    if (!MeasureHeadColumns(X, b, bands, prefix))
        return;
    struct TWindow
    {
        int u;
        int count;
    };
    std::vector<TWindow> windows;
    for (int u = X.x; u <= X.x + X.width - b; ++u)
        windows.push_back({ u, prefix[std::size_t(u - X.x + b)] - prefix[std::size_t(u - X.x)] });
    std::stable_sort(
        windows.begin(), windows.end(), [](const TWindow& l, const TWindow& r) { return l.count > r.count; });
    if (X.height <= 3 || b <= 1)
        return;
    const int count = X.width - b + 1;
    const TStrips strips(b);
    std::vector<int> left;
    StripSums(bands, X.x, count, strips.left0, strips.left1, true, left);
    std::vector<int> retained;
    for (const TWindow& w : windows) {
        bool bNear = false;
        // With b = 30 a retained window at 100 blocks starts from 86 to 114. A window that fails
        // the hollow test is not retained and blocks nothing, so a neighbour with less ink still
        // gets its turn.
        for (int u : retained)
            bNear = bNear || std::abs(w.u - u) < b / 2;
        if (bNear)
            continue;
        const TRectXYWH window { w.u, X.y, b, X.height };
        // The left side fails most windows; the right one is summed only where it passes.
        const int l = left[std::size_t(w.u - X.x)];
        // Passing the left sum for both sides tests that side alone.
        if (!IsHollowOnLine(l, l, X.height)
            || !IsHollowOnLine(
                l, BandStripSum(bands, w.u + strips.right0, w.u + strips.right1, true), X.height))
            continue;
        retained.push_back(w.u);
        Confirm(window, stave, p, true, found);
    }
}

void CWholeNoteFinder::FindWholeNoteInSpace(
    TRectXYWH X, const CLocStave& stave, int p, std::vector<TWholeNote>& found) const
{
    const int b = (3 * WholeSpacing(stave) + 1) / 2;
    TQuarterBands bands;
    std::vector<int> prefix;
    if (!MeasureHeadColumns(X, b, bands, prefix))
        return;
    // The ink in the middle third, columns 10 to 20 for b = 30, settles ties in score. The width
    // of that third, E = 10, is also the distance within which two windows compete.
    const int m0 = (2 * b + 3) / 6;
    const int m1 = (4 * b + 3) / 6;
    const int E = m1 - m0;
    struct TKept
    {
        int u;
        int score;
        int middle;
    };
    std::vector<TKept> kept;
    if (X.height <= 3 || b <= 1)
        return;
    const int count = X.width - b + 1;
    const TStrips strips(b);
    std::vector<int> left;
    StripSums(bands, X.x, count, strips.left0, strips.left1, true, left);
    for (int u = X.x; u <= X.x + X.width - b; ++u) {
        int score = 0;
        // The left side fails most windows; the middle and right ones are summed only where it
        // passes.
        const int l = left[std::size_t(u - X.x)];
        if (l * 1000 / (2 * X.height) < 700)
            continue;
        const int hole = BandStripSum(bands, u + strips.middle0, u + strips.middle1, false);
        const int right = BandStripSum(bands, u + strips.right0, u + strips.right1, true);
        if (!IsHollowInSpace(l, hole, right, X.height, score))
            continue;
        const int middle = prefix[std::size_t(u - X.x + m1)] - prefix[std::size_t(u - X.x + m0)];
        bool bDrop = false;
        bool bNear = false;
        for (const TKept& k : kept) {
            if (std::abs(k.u - u) > E)
                continue;
            bNear = true;
            // The newcomer loses to a neighbour with a better score, or with an equal score and no
            // more ink in the middle. On a full tie the earlier window stays.
            if (score < k.score || (score == k.score && middle >= k.middle))
                bDrop = true;
        }
        if (bDrop)
            continue;
        if (bNear)
            kept.erase(std::remove_if(
                           kept.begin(), kept.end(), [&](const TKept& k) { return std::abs(k.u - u) <= E; }),
                kept.end());
        kept.push_back({ u, score, middle });
    }
    // Classifying waits until the scan is over, because a later window can still push out an
    // earlier one.
    for (const TKept& k : kept)
        Confirm({ k.u, X.y, b, X.height }, stave, p, false, found);
}

CWholeNoteFinder::TQuarterBands CWholeNoteFinder::MeasureBands(const TRectXYWH& box) const
{
    TQuarterBands bands;
    bands.x0 = box.x;
    const CRleImage* pRle = m_pPage->GetRleImage();
    const int h = box.height;
    // One column more than the box is counted, since strips are summed in pairs of columns and the
    // last pair reads the column after the strip.
    const int width = box.width + 1;
    for (int f = 0; f < 4; ++f)
        bands.counts[f].assign(std::size_t(std::max(width, 1)) + 1, 0);
    // Inside the page the four quarters are counted in one pass over each column.
    const int edges[5] = { box.y, box.y + h / 4, box.y + 2 * h / 4, box.y + 3 * h / 4, box.y + h };
    std::int16_t* const profiles[4]
        = { bands.counts[0].data(), bands.counts[1].data(), bands.counts[2].data(), bands.counts[3].data() };
    if (pRle && h > 0 && pRle->ColumnBandProfiles(box.x, width, edges, 4, profiles))
        return bands;
    // The fallback counts band by band and cuts at the same rows: a height of 21 gives 5, 5, 5 and
    // 6, with no row left out or counted twice.
    for (int f = 0; f < 4; ++f) {
        const int y0 = box.y + f * h / 4;
        const int y1 = box.y + (f + 1) * h / 4;
        if (pRle && y1 > y0 && width > 0)
            pRle->ColumnBlackCount({ box.x, y0, width, y1 - y0 }, bands.counts[f].data());
    }
    return bands;
}

int CWholeNoteFinder::BandStripSum(const TQuarterBands& bands, int x0, int x1, bool bLargest)
{
    if (x1 <= x0)
        return 0;
    // Each quarter contributes its own best pair of adjacent columns, so a curved side can count
    // as dark although its ink sits in other columns from one quarter to the next. With the
    // smallest pairs, the sum shows how empty the strip gets at its lightest places.
    int sum = 0;
    for (int f = 0; f < 4; ++f) {
        const std::vector<std::int16_t>& column = bands.counts[f];
        if (x0 >= bands.x0 && x1 - bands.x0 < int(column.size())) {
            // Every column pair inside the band: read it directly.
            const std::int16_t* q = column.data() + (x0 - bands.x0);
            const int n = x1 - x0;
            int best = q[0] + q[1];
            if (bLargest) {
                best = std::max(best, 0);
                for (int i = 1; i < n; ++i)
                    best = std::max(best, q[i] + q[i + 1]);
            } else {
                for (int i = 1; i < n; ++i)
                    best = std::min(best, q[i] + q[i + 1]);
            }
            sum += best;
            continue;
        }
        int best = bLargest ? 0 : 1 << 30;
        for (int c = x0; c < x1; ++c) {
            const int v = bands.At(f, c) + bands.At(f, c + 1);
            best = bLargest ? std::max(best, v) : std::min(best, v);
        }
        sum += best;
    }
    return sum;
}

bool CWholeNoteFinder::IsHollowHeadOnLine(const TRectXYWH& window) const
{
    if (window.height <= 3 || window.width <= 1 || !m_pPage->GetRleImage())
        return false;
    return IsHollowHeadOnLine(MeasureBands(window), window);
}

bool CWholeNoteFinder::IsHollowHeadOnLine(const TQuarterBands& bands, const TRectXYWH& window) const
{
    const int w = window.width;
    const int h = window.height;
    if (h <= 3 || w <= 1)
        return false;
    const int x = window.x;
    const TStrips strips(w);
    const int left = BandStripSum(bands, x + strips.left0, x + strips.left1, true);
    const int right = BandStripSum(bands, x + strips.right0, x + strips.right1, true);
    return IsHollowOnLine(left, right, h);
}

bool CWholeNoteFinder::IsHollowHeadInSpace(const TRectXYWH& window, int& nScore) const
{
    nScore = 0;
    if (window.height <= 3 || window.width <= 1 || !m_pPage->GetRleImage())
        return false;
    return IsHollowHeadInSpace(MeasureBands(window), window, nScore);
}

bool CWholeNoteFinder::IsHollowHeadInSpace(
    const TQuarterBands& bands, const TRectXYWH& window, int& nScore) const
{
    nScore = 0;
    const int w = window.width;
    const int h = window.height;
    if (h <= 3 || w <= 1)
        return false;
    const int x = window.x;
    const TStrips strips(w);
    const int left = BandStripSum(bands, x + strips.left0, x + strips.left1, true);
    if (left * 1000 / (2 * h) < 700)
        return false;
    const int middle = BandStripSum(bands, x + strips.middle0, x + strips.middle1, false);
    if (middle * 1000 / (2 * h) >= 500)
        return false;
    const int right = BandStripSum(bands, x + strips.right0, x + strips.right1, true);
    return IsHollowInSpace(left, middle, right, h, nScore);
}

// The sides take a third each and the middle takes the central half, rounded. For w = 30 the left
// strip is 0 to 10, the middle 8 to 23 and the right 20 to 30, so the middle overlaps both sides a
// little.
CWholeNoteFinder::TStrips::TStrips(int w)
    : left0(0)
    , left1((2 * w + 3) / 6)
    , middle0((w + 2) / 4)
    , middle1((3 * w + 2) / 4)
    , right0((4 * w + 3) / 6)
    , right1(w)
{
}

bool CWholeNoteFinder::IsHollowOnLine(int left, int right, int h)
{
    // Two fully black columns of height h sum to 2 * h, so the limit is 70 percent: at h = 20 a
    // side needs 28 of 40. A height of 0 would divide by zero; the callers turn back at heights up
    // to 3.
    return left * 1000 / (2 * h) >= 700 && right * 1000 / (2 * h) >= 700;
}

bool CWholeNoteFinder::IsHollowInSpace(int left, int middle, int right, int h, int& nScore)
{
    nScore = 0;
    // A head on a line is not tested in the middle, where the line itself runs through. In a space
    // the middle has to stay under half.
    if (left * 1000 / (2 * h) < 700 || middle * 1000 / (2 * h) >= 500 || right * 1000 / (2 * h) < 700)
        return false;
    if (left < middle || right < middle)
        return false;
    // The score is the mean of both sides: at h = 20, sums of 36 and 32 give 900 and 800, so 850.
    nScore = (left * 1000 / (2 * h) + right * 1000 / (2 * h)) / 2;
    return true;
}

void CWholeNoteFinder::StripSums(
    const TQuarterBands& bands, int x0, int count, int from, int to, bool bLargest, std::vector<int>& sums)
{
    sums.assign(std::size_t(std::max(count, 0)), 0);
    const int L = to - from;
    if (L <= 0 || count <= 0)
        return;
    const int first = x0 + from - bands.x0;
    if (first < 0 || first + count + L > int(bands.counts[0].size())) {
        for (int j = 0; j < count; ++j)
            sums[std::size_t(j)] = BandStripSum(bands, x0 + j + from, x0 + j + to, bLargest);
        return;
    }
    // Each band's largest or smallest over a sliding strip: a queue of the columns that may still
    // become the extreme, the extreme at its head.
    std::vector<int> queue(std::size_t(count + L));
    std::vector<int> pairs(std::size_t(count + L));
    for (int f = 0; f < 4; ++f) {
        // The two-column sums of the band from the first strip's column on.
        const std::int16_t* c = bands.counts[f].data() + first;
        int* v = pairs.data();
        for (int i = 0; i < count + L - 1; ++i)
            v[i] = c[i] + c[i + 1];
        int head = 0;
        int tail = 0;
        for (int i = 0; i < count + L - 1; ++i) {
            const int value = v[i];
            // Columns that the new value equals or beats cannot become the extreme any more, since
            // the new one stays in the strip longer. What remains runs from the current extreme at
            // the head to the newest column at the tail.
            while (tail > head
                && (bLargest ? v[queue[std::size_t(tail - 1)]] <= value
                             : v[queue[std::size_t(tail - 1)]] >= value))
                --tail;
            queue[std::size_t(tail++)] = i;
            // Strip j ends at pair i. With strips of 3 and pairs 4, 7, 5, 2, the first largest
            // value comes out at i = 2 as 7, and the next strip, 7, 5, 2, gives 7 again.
            const int j = i - L + 1;
            if (j < 0)
                continue;
            while (queue[std::size_t(head)] < j)
                ++head;
            const int extreme = v[queue[std::size_t(head)]];
            sums[std::size_t(j)] += bLargest ? std::max(extreme, 0) : extreme;
        }
    }
}

void CWholeNoteFinder::FindOnLedgerLines(std::vector<TWholeNote>& found)
{
    CPageEraser& eraser = m_pPage->GetEraser();
    const BITMAPINFOHEADER* pSnapshot = m_pPage->GetSnapshot();
    // 1. The stems and heads outside the staves put back on a copy of the page.
    BITMAPINFOHEADER* pKept = nullptr;
    if (eraser.IsPrepared() && pSnapshot) {
        BITMAPINFOHEADER* pCopy = eraser.CopyImage();
        if (pCopy) {
            // SwapImage hands back the page's own image, which is kept for the way out while the
            // copy is worked on. If there is no copy, pKept stays null and the lines are searched
            // on the image as it is.
            pKept = eraser.SwapImage(pCopy);
            for (int n = 0; n < m_pPage->GetStaveCount(); ++n) {
                CLocStave* pStave = m_pPage->GetStave(n);
                if (!pStave)
                    continue;
                for (int k = 0; k < pStave->GetStemCount(); ++k)
                    pStave->GetStem(k).CopyOutsideStaff(eraser, pSnapshot, pStave->Params());
            }
            // The run data has to match the image in place, so it is rebuilt once the stems are
            // back and again after the swap that ends the search.
            eraser.RebuildRuns();
        }
    }
    // 2. The ledger-line clusters above and below each stave.
    struct TStaveGroups
    {
        const CLocStave* pStave;
        std::vector<TLedgerGroup> groups;
    };
    std::vector<TStaveGroups> all;
    // If the search throws, the page must not be left holding the working copy, so that is swapped
    // out and freed before the exception goes on.
    try {
        for (int n = 0; n < m_pPage->GetStaveCount(); ++n) {
            const CLocStave* pStave = m_pPage->GetStave(n);
            if (!pStave || !pStave->Params().trace)
                continue;
            const TStaffTrace& trace = *pStave->Params().trace;
            all.push_back({ pStave, {} });
            const int x0 = trace.aSample[0].nX;
            const int x1 = trace.LastSample().nX;
            FindLinesOutsideStaff(*m_pPage, x0, x1, true, pStave->Params(), all.back().groups);
            FindLinesOutsideStaff(*m_pPage, x0, x1, false, pStave->Params(), all.back().groups);
        }
    } catch (...) {
        if (pKept) {
            std::free(eraser.SwapImage(pKept));
            eraser.RebuildRuns();
        }
        throw;
    }
    // 3.
    if (pKept) {
        // SwapImage returns the working copy here, and this method has to free it. It happens
        // before the groups are scanned, so step 4 runs with the page's own image in place.
        std::free(eraser.SwapImage(pKept));
        eraser.RebuildRuns();
    }
    // 4.
    for (const TStaveGroups& entry : all) {
        for (const TLedgerGroup& group : entry.groups)
            ScanLedgerGroup(group, *entry.pStave, found);
    }
}

std::vector<TRectXYWH> BuildLedgerSteps(const TLedgerGroup& group, const CLocStave& stave)
{
    // Lines and spaces alternate and end with the space beyond: ledger lines at rows 80 and 60
    // above a top line at 100 give 80, 70, 60 and 50. The group has to run outwards from the
    // staff, because the first entry is taken as the nearest and the last as the farthest.
    std::vector<TRectXYWH> steps;
    if (group.empty())
        return steps;
    const TRectXYWH& first = group.front();
    const TStaffLineSample lines = stave.LinesAt(first.x + first.width / 2);
    const bool bAbove = first.y < lines.anY[0];
    for (std::size_t i = 0; i < group.size(); ++i) {
        steps.push_back(group[i]);
        if (i + 1 < group.size())
            steps.push_back({ group[i].x, (group[i].y + group[i + 1].y) / 2, group[i].width, 1 });
    }
    // The space beyond the last line is as deep as half the first line's distance from the staff.
    const int nearest = bAbove ? lines.anY[0] : TStaffTrace::BottomLineY(lines);
    const int d = std::abs(first.y - nearest);
    const TRectXYWH& last = group.back();
    steps.push_back({ last.x, last.y + (bAbove ? -(d + 1) / 2 : (d + 1) / 2), last.width, 1 });
    return steps;
}

void CWholeNoteFinder::ScanLedgerGroup(
    const TLedgerGroup& group, const CLocStave& stave, std::vector<TWholeNote>& found) const
{
    if (group.empty())
        return;
    const TRectXYWH& first = group.front();
    const TStaffLineSample lines = stave.LinesAt(first.x + first.width / 2);
    const bool bAbove = first.y < lines.anY[0];
    // The first step is the ledger line nearest the staff, -2 above or 10 below five lines.
    // BuildLedgerSteps alternates lines and spaces, so moving one position per step keeps lines
    // even and spaces odd; changing its order would send steps to the wrong search.
    int p = bAbove ? -2 : 2 * lines.nLines;
    const int step = bAbove ? -1 : 1;
    for (const TRectXYWH& s : BuildLedgerSteps(group, stave)) {
        std::vector<TRectXYWH> work { s };
        CutAtHeads(work, stave, p, found);
        p += step;
    }
}

void CWholeNoteFinder::CutAtHeads(
    std::vector<TRectXYWH>& work, const CLocStave& stave, int p, std::vector<TWholeNote>& found) const
{
    const int S = WholeSpacing(stave);
    const int nMin = (3 * S + 2) / 4;
    CLocStave& mutableStave = const_cast<CLocStave&>(stave);
    // The list grows while it is walked, so it is read by index, and Q is a copy that survives a
    // reallocation.
    for (std::size_t i = 0; i < work.size(); ++i) {
        const TRectXYWH Q = work[i];
        bool bCut = false;
        for (int k = 0; k < stave.GetStemCount() && !bCut; ++k) {
            const CLocStem& stem = mutableStave.GetStem(k);
            for (int j = 0; j < stem.GetNoteCount() && !bCut; ++j) {
                const CRect& head = stem.GetNote(j).head;
                const TRectXYWH h { head.left, head.top, head.Width(), head.Height() };
                if (!WholeOverlap(Q, h))
                    continue;
                // Q itself is given up, and what is left beside the head is queued to be checked
                // against the other heads in turn. For Q at columns 100 to 200 and a head at 130
                // to 160 the pieces are 30 and 40 wide; at a spacing of 20 both pass the minimum
                // of 15.
                bCut = true;
                const TRectXYWH left { Q.x, Q.y, h.x - Q.x, Q.height };
                const TRectXYWH right { h.x + h.width, Q.y, Q.x + Q.width - (h.x + h.width), Q.height };
                if (left.width >= nMin)
                    work.push_back(left);
                if (right.width >= nMin)
                    work.push_back(right);
            }
        }
        if (!bCut)
            ClassifyLedgerStep(Q, stave, p, found);
    }
}

void CWholeNoteFinder::ClassifyLedgerStep(
    const TRectXYWH& Q, const CLocStave& stave, int p, std::vector<TWholeNote>& found) const
{
    const int S = WholeSpacing(stave);
    if (Q.width < (3 * S + 2) / 4)
        return;
    // Positions another search answers for are not looked at.
    if (136 - p >= m_nSkippedLow && 136 - p <= m_nSkippedHigh)
        return;
    const TStaffLineSample lines = stave.LinesAt(Q.x + Q.width / 2);
    const int g = lines.GetPositionY(2) - lines.GetPositionY(0) + 1;
    // The box is one spacing tall and centred on the step: with g = 21 a one-row step at 70 gives
    // rows 60 to 80.
    const TRectXYWH box { Q.x, (2 * Q.y + Q.height - 1) / 2 - g / 2, Q.width, g };
    if (!m_pPage->IsRectInPage(box))
        return;
    if (p % 2 != 0)
        FindWholeNoteInSpace(box, stave, p, found);
    else
        FindWholeNoteOnLine(box, stave, p, found);
}

void CWholeNoteFinder::FindBeyondTracer(std::vector<TWholeNote>& found)
{
    std::vector<TWholeNote> all;
    m_nSkippedLow = CNoteTracer::kLowestPosition;
    m_nSkippedHigh = CNoteTracer::kHighestPosition;
    FindOnLedgerLines(all);
    // From 1 to 0 the range is empty, so a later Run looks at the positions skipped here.
    m_nSkippedLow = 1;
    m_nSkippedHigh = 0;
    const CRleImage* pRle = m_pPage->GetRleImage();
    for (const TWholeNote& note : all) {
        const CLocStave* pStave = m_pPage->GetStave(note.nStave);
        if (pRle && pStave && !HasStemAtEdge(*pRle, note.rect, pStave->Params().LineSpacing()))
            found.push_back(note);
    }
}

bool HasStemAtEdge(const CRleImage& rle, const TRectXYWH& head, int nSpacing)
{
    const int middle = head.y + head.height / 2;
    // At a spacing of 20 the reach is 30 rows. A head at y = 100 with height 21 counts as stemmed
    // when the black run through its middle row ends beyond 151 or starts before 70.
    const int reach = 3 * nSpacing / 2;
    for (const int edge : { head.x, head.x + head.width - 1 }) {
        for (int x = std::max(edge - 2, 0); x <= edge + 2 && x < rle.GetWidth(); ++x) {
            int start = middle;
            int end = middle;
            if (rle.GetRunInColumn(x, start, end) == 0
                && (end > head.y + head.height + reach || start < head.y - reach))
                return true;
        }
    }
    return false;
}

void GroupWholeNoteChords(std::vector<TWholeNote>& notes, TLocStemlessNotes& collector)
{
    if (notes.empty())
        return;
    const int tol = notes.front().rect.width;
    CNoteTracer list(nullptr);
    while (!notes.empty()) {
        const TWholeNote f = notes.front();
        std::vector<std::size_t> members { 0 };
        for (std::size_t i = 1; i < notes.size(); ++i) {
            const TWholeNote& e = notes[i];
            // The distance is taken from the first note and not from the last one joined: with a
            // width of 30 and notes at 100, 120 and 135, the third stays out.
            if (std::abs(e.rect.x - f.rect.x) > tol || e.nStave != f.nStave)
                continue;
            bool bTaken = false;
            for (std::size_t m : members)
                bTaken = bTaken || notes[m].nPosition == e.nPosition;
            // A second note at a position already taken stays in the list and goes to a later
            // chord.
            if (!bTaken)
                members.push_back(i);
        }
        list.ClearCandidates();
        for (std::size_t m : members) {
            const TRectXYWH& r = notes[m].rect;
            list.AddCandidate(CRect(r.x, r.y, r.x + r.width, r.y + r.height), notes[m].nPosition);
        }
        collector.AddHeads(f.nStave, list);
        // Erasing from the back keeps the remaining indices valid. The front note is a member, so
        // each round shortens the list, and the caller's vector ends up empty.
        for (auto it = members.rbegin(); it != members.rend(); ++it)
            notes.erase(notes.begin() + std::ptrdiff_t(*it));
    }
}

} // namespace qm
