// Eighth, 16th and 32nd rests: a slanted stem with one, two or three hooks on its upper left.
// Each test finds the stem and the hooks, gates their geometry and scores their features.
#include "recognition/detect/resttracer.h"

#include "recognition/analysis/rleimage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace qm {
namespace {

// Gives the next double below v. A window's lower bound built with it sits one step under the
// decimal written, so a value equal to that decimal lies inside the bound however the comparison
// is made.
double FlaggedBelow(double v)
{
    return std::nextafter(v, -std::numeric_limits<double>::infinity());
}
// The counterpart for upper bounds: the next double above v.
double FlaggedAbove(double v)
{
    return std::nextafter(v, std::numeric_limits<double>::infinity());
}

// Height ratio, width ratio, column fill, row fill, head height, width and fill, stem length and
// width.
const TRestFeature kEighthFeatures[] = {
    { 0.84, 1.31, 1.034, true },
    { 0.57, 1.01, 0.926, true },
    { FlaggedBelow(0.93), 1.01, 1.0, true },
    { 0.86, 1.01, 1.0, true },
    { 0.19, 1.83, 0.664, true },
    { 0.29, 0.93, 0.586, true },
    { 0.7, 1.01, 1.0, true },
    { 0.39, 1.51, 1.0, true },
    { -0.01, 0.456, 0.242, true },
};
// A score equal to this level passes, since the test refuses only what is below it.
constexpr double kEighthAccept = 0.87;

// Height ratio, width ratio, column fill, row fill, upper hook height, width and fill, lower hook
// height, width and fill, stem length and width.
const TRestFeature kSixteenthFeatures[] = {
    { 0.83, 1.245, 1.098, true },
    { 0.64, 1.01, 0.882, true },
    { 0.99, 1.01, 1.0, true },
    { 0.79, 1.01, 1.0, true },
    { FlaggedBelow(0.46), 0.851, 0.625, true },
    { 0.39, 0.81, 0.567, true },
    { 0.732, 1.01, 0.865, true },
    { 0.39, FlaggedAbove(0.82), 0.631, true },
    { 0.39, 0.973, 0.599, true },
    { 0.69, 1.01, 0.836, true },
    { 0.89, 1.91, 1.611, true },
    { 0.08, FlaggedAbove(0.41), 0.21, true },
};
constexpr double kSixteenthAccept = 0.85;
// The sixteenth test's score a box the quarter test took needs, with hooks of a hook's size (in
// staff spaces).
constexpr double kSixteenthSecondAccept = 0.7;
// Upper limit for the height of each hook in ReadsAsSixteenthRest; a hook exactly this tall still
// passes.
constexpr double kMostHookHeight = 1.2;

// Height ratio, width ratio, column fill, row fill, upper, middle and lowest hook height, width
// and fill, stem length and width.
const TRestFeature kThirtySecondFeatures[] = {
    { 0.99, 1.31, 1.15, true },
    { 0.49, 0.91, 0.882, true },
    { 0.99, 1.01, 1.0, true },
    { 0.99, 1.01, 1.0, true },
    { FlaggedBelow(0.34), 0.76, 0.625, true },
    { 0.434, 0.81, 0.567, true },
    { 0.732, 1.01, 0.865, true },
    { FlaggedBelow(0.34), 0.81, 0.625, true },
    { 0.434, 0.81, 0.567, true },
    { 0.732, 1.01, 0.865, true },
    { FlaggedBelow(0.34), 0.76, 0.625, true },
    { 0.434, 0.81, 0.567, true },
    { 0.732, 1.01, 0.865, true },
    { 0.79, 1.31, 0.9, true },
    { FlaggedAbove(0.09), FlaggedAbove(0.41), 0.21, true },
};
constexpr double kThirtySecondAccept = 0.88;

} // namespace

// Cuts rows off the bottom while one of the last three is inked over more than 85 % of the width,
// 18 columns or more of 20. Looking three rows up also removes lighter rows hanging under a line.
// It leaves m_nH at the trimmed height and m_nW at the box width, which the feature ratios use
// later.
void CRestTracer::TrimFlaggedBottom(CRect& r)
{
    const int w = r.right - r.left;
    auto wide = [&](int y) { return RowInk(y, r.left, r.right) > 0.85 * w; };
    while (r.bottom - r.top > 1 && (wide(r.bottom - 1) || wide(r.bottom - 2) || wide(r.bottom - 3)))
        --r.bottom;
    m_nH = r.bottom - r.top;
    m_nW = w;
}

// The finders call this before they search, so one that gives up early leaves an empty rectangle
// and not the hook of an earlier candidate.
void CRestTracer::ClearHook(THook& hook)
{
    hook = THook {};
    hook.rect.SetRectEmpty();
}

// The limit is truncated and must be undercut: 50 rows allow 4 empty ones, 20 rows allow 1 and
// fewer than 20 allow none. The first condition lets a box of under ten rows pass, where the limit
// is 0.
bool CRestTracer::FewFlaggedEmptyRows(int nEmpty, int nRows)
{
    return nEmpty == 0 || nEmpty < int(0.1 * nRows);
}

// Trims r, finds the head and then the stem, gates their geometry and scores nine features. r
// keeps its trimmed edges when the test fails, so a caller that wants the received box must hold a
// copy; nScore is written only on success.
bool CRestTracer::TestEighthRest(CRect& r, int& nScore)
{
    // Taken before the trim, so the share of rows examined at the top follows the received height.
    const int h0 = r.bottom - r.top;
    const int s = m_nS;
    TrimFlaggedBottom(r);
    // E1. An empty row near the bottom cuts what hangs below it.
    int inked = 0;
    // Ends after four inked rows in a row. An empty row becomes the new exclusive bottom and
    // restarts the count, so several detached pieces can go one after the other. The first row is
    // not examined, which keeps at least one row in the box.
    for (int y = r.bottom - 1; y > r.top && inked < 4; --y) {
        if (RowInk(y, r.left, r.right) == 0) {
            r.bottom = y;
            inked = 0;
        } else {
            ++inked;
        }
    }
    // E2. Thin rows at the top.
    {
        // With 41 received rows the first 8 are examined. The scan does not stop at a thick row,
        // so the lowest thin row among them becomes the top, and that thin row itself stays in the
        // box.
        const int rows = int(0.2 * (h0 - 1));
        int top = r.top;
        for (int i = 0; i < rows && r.top + i < r.bottom; ++i)
            if (RowInk(r.top + i, r.left, r.right) < 0.2 * s)
                top = r.top + i;
        r.top = top;
    }
    // E3. Empty rows, with a little room on the right.
    {
        const int w = r.right - r.left;
        // A row counts as empty only when the extra fifth of the width on the right is blank too,
        // so a stroke leaning just out of the box does not count against the candidate.
        const std::vector<int> profile = RowProfile(CRect(r.left, r.top, r.right + int(0.2 * w), r.bottom));
        const int empty = int(std::count(profile.begin(), profile.end(), 0));
        if (!FewFlaggedEmptyRows(empty, int(profile.size())))
            return false;
    }
    // E4.
    if (IsJagged(r))
        return false;
    // E5.
    m_nH = r.bottom - r.top;
    m_nW = r.right - r.left;
    m_stem.SetRectEmpty();
    ClearHook(m_lower);
    // The head must be found first: FindRestStem reads m_lower to decide whether a second pass is
    // worth making and how far up it may look.
    FindEighthHead(r);
    // Kept because the stem finder can write two values of its own into the same array.
    const int headProfile[2] = { m_anFinderProfile[0], m_anFinderProfile[1] };
    FindRestStem(r);
    // E6.
    const CRect& head = m_lower.rect;
    // With S = 10 the stem may start up to 5 rows below the head. The stem must also be narrower
    // and taller than the head. These comparisons refuse a missing part as well: an empty head has
    // width 0, which no stem undercuts, and an empty stem has height 0.
    if (m_stem.top - head.bottom > 0.5 * s || m_stem.Width() >= head.Width()
        || head.Height() >= m_stem.Height())
        return false;
    // E7. Below the staff a wide row at the top of the profile is a ledger line, not a hook.
    const TStaffLineSample lines = LinesAt((r.left + r.right) / 2);
    if (r.top >= lines.anY[4]) {
        // Uses the two rows the stem finder profiled if its second pass did so, otherwise the top
        // two rows of the head's band.
        const int* pProfile = m_bStemProfileTaken ? m_anFinderProfile : headProfile;
        if (pProfile[0] > 0.9 * m_nW || pProfile[1] > 0.9 * m_nW)
            return false;
    }
    // E8.
    if (head.right + 2 < m_stem.left)
        return false;
    // E9.
    const TShared shared = MeasureShared(r);
    // The height ratio is 1 at 1.7 S, so 34 rows at S = 20 give 1.0. The order of the values must
    // match the rows of kEighthFeatures.
    const double values[] = { m_nH / (2 * 0.85 * s), shared.width, shared.columnFill, shared.rowFill,
        m_lower.height, m_lower.width, m_lower.fill, m_stemLength, m_stemWidth };
    const double score = RestFeatureScore(kEighthFeatures, values, 9);
    if (score < kEighthAccept)
        return false;
    nScore = int(score * 100);
    return true;
}

// The common opening of the sixteenth and thirty-second tests: trims r, finds the stem and
// measures the shared features. While m_bKeepTwoHookStart is set the result is kept, and a later
// test on the same received box gets it back with r, the stem members and m_nH and m_nW set as if
// the work had been done again.
CRestTracer::TShared CRestTracer::StartTwoHookTest(CRect& r)
{
    TTwoHookStart& start = m_twoHookStart;
    // The key is the box before trimming, because that is what the next test passes in.
    if (m_bKeepTwoHookStart && start.valid && start.box == r) {
        r = start.trimmed;
        m_nH = r.bottom - r.top;
        m_nW = r.right - r.left;
        // The kept stem holds for any lower hook unless the search depended on the hook. If it
        // did, the hook must be the same, and two empty rectangles count as the same whatever
        // their coordinates.
        const bool bSameHook = !start.readHook
            || (start.hook.IsRectEmpty() ? m_lower.rect.IsRectEmpty() : start.hook == m_lower.rect);
        if (!bSameHook) {
            // The trim and the shared features do not depend on the hook; the stem may.
            FindRestStem(r);
            return start.shared;
        }
        // Puts back what FindRestStem would have left, including the two profile values if it had
        // taken them.
        m_stem = start.stem;
        m_stemLength = start.stemLength;
        m_stemWidth = start.stemWidth;
        m_bStemProfileTaken = start.profileTaken;
        m_bStemReadHook = start.readHook;
        if (start.profileTaken) {
            m_anFinderProfile[0] = start.profile[0];
            m_anFinderProfile[1] = start.profile[1];
        }
        return start.shared;
    }
    // Copied before TrimFlaggedBottom changes r, since the entry is looked up by the received box.
    const CRect box = r;
    const CRect hook = m_lower.rect;
    TrimFlaggedBottom(r);
    FindRestStem(r);
    const TShared shared = MeasureShared(r);
    if (m_bKeepTwoHookStart) {
        start.valid = true;
        start.box = box;
        start.trimmed = r;
        // Stored with the hook so that a later lookup can tell whether a different hook would make
        // the stem stale.
        start.readHook = m_bStemReadHook;
        start.hook = hook;
        start.stem = m_stem;
        start.stemLength = m_stemLength;
        start.stemWidth = m_stemWidth;
        start.profileTaken = m_bStemProfileTaken;
        start.profile[0] = m_anFinderProfile[0];
        start.profile[1] = m_anFinderProfile[1];
        start.shared = shared;
    }
    return shared;
}

// Reads the stem and both hooks from the members, so StartTwoHookTest, FindUpperHook and
// FindLowerHook must have run on this box. The height ratio is 1 at 2.55 S: 51 rows at S = 20.
double CRestTracer::SixteenthScore(const TShared& shared) const
{
    const double s = m_nS;
    const double values[] = { m_nH / (3 * 0.85 * s), shared.width, shared.columnFill, shared.rowFill,
        m_upper.height, m_upper.width, m_upper.fill, m_lower.height, m_lower.width, m_lower.fill,
        m_stemLength, m_stemWidth };
    return RestFeatureScore(kSixteenthFeatures, values, 12);
}

// Scores twelve features after gating the hooks against each other and against the stem. The upper
// hook has to be found before the lower one, whose search compares its band with m_upper.
bool CRestTracer::TestSixteenthRest(CRect& r, int& nScore)
{
    const int s = m_nS;
    const TShared shared = StartTwoHookTest(r);
    FindUpperHook(r, false);
    FindLowerHook(r, false);
    const int wu = m_upper.rect.Width();
    const int wl = m_lower.rect.Width();
    // The hook widths must differ by less than half the wider: 12 and 7 pass, 12 and 6 do not. A
    // missing hook fails here too, even when both are missing, as 0 >= 0 holds. The upper hook may
    // not start left of the lower one, which fits the slant.
    if (std::abs(wu - wl) >= std::max(wu, wl) / 2.0 || m_upper.rect.left < m_lower.rect.left
        || std::abs(m_stem.top - m_lower.rect.bottom) >= 0.5 * s || m_stem.Width() >= wl
        || m_stem.Height() < m_lower.rect.Height())
        return false;
    const double score = SixteenthScore(shared);
    if (score < kSixteenthAccept)
        return false;
    nScore = int(score * 100);
    return true;
}

// A more lenient score than TestSixteenthRest asks for, paid for with stricter hook geometry: both
// hooks present and of limited height, and the lower one really below the upper. Unlike that test
// it does not compare the stem's height with the lower hook's.
bool CRestTracer::ReadsAsSixteenthRest(CRect& r, int& nScore)
{
    const int s = m_nS;
    const TShared shared = StartTwoHookTest(r);
    FindUpperHook(r, false);
    FindLowerHook(r, false);
    const CRect& upper = m_upper.rect;
    const CRect& lower = m_lower.rect;
    const int wu = upper.Width();
    const int wl = lower.Width();
    // Each hook of a sixteenth rest is about a space tall (the lower one less where a staff line
    // cuts it); a quarter rest's zigzag read as hooks gives a longer upper stroke.
    const bool bHookSized = !upper.IsRectEmpty() && !lower.IsRectEmpty() && m_upper.height <= kMostHookHeight
        && m_lower.height <= kMostHookHeight;
    // The lower hook may start no higher than the middle of the upper one: for an upper hook on
    // rows 10 to 20 (end excluded) it must start at row 15 or below.
    if (!bHookSized || std::abs(wu - wl) >= std::max(wu, wl) / 2.0 || upper.left < lower.left
        || lower.top < upper.bottom - upper.Height() / 2 || m_stem.IsRectEmpty()
        || std::abs(m_stem.top - lower.bottom) >= 0.5 * s || m_stem.Width() >= wl)
        return false;
    const double score = SixteenthScore(shared);
    if (score < kSixteenthSecondAccept)
        return false;
    nScore = int(score * 100);
    return true;
}

// Finds three hooks from the top down, each search using the hook above it, then scores fifteen
// features. The only gate before the score is the distance between the stem's top and the lowest
// hook.
bool CRestTracer::TestThirtySecondRest(CRect& r, int& nScore)
{
    const int s = m_nS;
    const TShared shared = StartTwoHookTest(r);
    FindUpperHook(r, true);
    FindMiddleHook(r);
    FindLowerHook(r, true);
    // At S = 20 a distance of 6 rows passes and 7 does not.
    if (std::abs(m_stem.top - m_lower.rect.bottom) > 0.3 * s)
        return false;
    // The height ratio is 1 at 3.4 S, 68 rows at S = 20.
    const double values[] = { m_nH / (4 * 0.85 * s), shared.width, shared.columnFill, shared.rowFill,
        m_upper.height, m_upper.width, m_upper.fill, m_middle.height, m_middle.width, m_middle.fill,
        m_lower.height, m_lower.width, m_lower.fill, m_stemLength, m_stemWidth };
    const double score = RestFeatureScore(kThirtySecondFeatures, values, 15);
    if (score < kThirtySecondAccept)
        return false;
    nScore = int(score * 100);
    return true;
}

// Tries foot rows from the bottom up, follows the ink upward from each and keeps the first stem
// that is long and thin enough. The first pass takes stems only as followed; the second, made when
// m_lower holds a hook, may also estimate the top of a short one. On failure m_stem is empty and
// both measures are 0.
void CRestTracer::FindRestStem(const CRect& r)
{
    const int s = m_nS;
    // Serves three times: it limits the foot rows to e - 1, it is the growth in width that ends a
    // stem, and it is how far past the right edge a run must reach to count as a crossing line.
    // With m_nT5 = 5 it is 7, so six rows are tried.
    const int e = std::max(5, m_nT5 + 2);
    const int h = r.bottom - r.top;
    const int w = r.right - r.left;
    const int middle = (r.left + r.right) / 2;
    m_stem.SetRectEmpty();
    m_stemLength = 0.0;
    m_stemWidth = 0.0;
    m_bStemProfileTaken = false;
    m_bStemReadHook = false;
    // A stem followed for less than 0.8 S has its top re-estimated only when no foot gives a stem
    // as followed.
    // Without a lower hook the second pass would repeat the first one.
    const int passes = m_lower.rect.IsRectEmpty() ? 1 : 2;
    for (int pass = 0; pass < passes; ++pass) {
        for (int f = 1; f < e; ++f) {
            const int footRow = r.bottom - f;
            if (footRow <= r.top)
                break;
            // 1. The foot: the first black run from the left edge rightward.
            TRun foot = RowRun(r.left, footRow);
            bool found = false;
            for (int guard = 0; guard < 64 && foot.start < r.right; ++guard) {
                // A black run may begin a little outside the box: with S = 10 and the left edge at
                // 100, a start at 97 is taken and one at 96 is passed over.
                if (foot.black && !(foot.start < r.left - 0.3 * s)) {
                    found = true;
                    break;
                }
                if (foot.end >= m_pRle->GetWidth() || foot.end <= foot.start)
                    break;
                foot = RowRun(foot.end, footRow);
            }
            if (!found)
                continue;
            // 2. Up the stem.
            TRun current = foot;
            long long widthSum = foot.Width();
            int followed = 1;
            int topRow = footRow;
            for (int y = footRow - 1; y >= r.top; --y) {
                // Each row is probed at the centre of the last accepted run, so the walk follows
                // the slant.
                const int x = (current.start + current.end) / 2;
                TRun run = RowRun(x, y);
                if (!run.black) {
                    // A single white row is bridged if the row above it is black at the same
                    // column; two white rows end the stem.
                    const TRun above = RowRun(x, y - 1);
                    if (y - 1 < r.top || !above.black)
                        break;
                    continue;
                }
                const int cw = current.Width();
                const int nw = run.Width();
                const double mean = double(widthSum) / followed;
                // Limits on sudden growth, graded by the current width: from 3 columns a run of 6
                // widens, from 5 a run of 8. A stem one column wide is not held to the doubling
                // rule. After five rows the mean is used too, which catches growth spread over
                // several rows.
                const bool widens = nw > cw + e || (cw > 1 && nw >= 2 * cw) || (cw > 4 && nw >= 1.6 * cw)
                    || (followed > 5 && nw >= 2 * mean);
                if (widens) {
                    // A wide run ending near the box is a hook, so the stem stops below it. One
                    // reaching at least e columns past the right edge is a crossing line: it is
                    // skipped, and the width and centre from before it stay in use.
                    if (run.end < r.right + e)
                        break;
                    continue;
                }
                current = run;
                widthSum += nw;
                ++followed;
                topRow = y;
            }
            const double meanWidth = double(widthSum) / followed;
            // The top re-estimated when little of the stem could be followed: up the ink right of the
            // foot towards the centre of the head held, until more than 0.2 S thin rows.
            m_bStemReadHook = m_bStemReadHook || (pass == 1 && followed < 0.8 * s);
            if (pass == 1 && followed < 0.8 * s) {
                const int stopRow = std::max(int(r.top), int(m_lower.rect.CenterPoint().y));
                const CRect right(foot.start, stopRow, r.right, topRow);
                const std::vector<int> profile = RowProfile(right);
                if (profile.size() >= 2) {
                    // Read by TestEighthRest when it looks for a ledger line.
                    m_anFinderProfile[0] = profile[0];
                    m_anFinderProfile[1] = profile[1];
                    m_bStemProfileTaken = true;
                }
                int thin = 0;
                for (int i = int(profile.size()) - 1; i >= 0; --i) {
                    // Rows with less than half the stem's mean width are thin, and with the floor
                    // of 1 an empty row is thin for any stem. At S = 10 two thin rows in
                    // succession are bridged and the third ends the climb; an inked row resets the
                    // count and becomes the top.
                    if (profile[std::size_t(i)] < std::max(1.0, meanWidth / 2)) {
                        if (++thin > 0.2 * s)
                            break;
                    } else {
                        thin = 0;
                        topRow = stopRow + i;
                    }
                }
            }
            // 3. Length and width; a line crossing the stem's top is passed.
            int g = topRow - r.top;
            // Counts the rows below the top row: with h = 30, g = 10 and S = 10 the length is 1.9.
            double length = double(h - g - 1) / s;
            // Only a stem of at least 1.5 S is shortened this way. The top moves down while its
            // row or the next is crossed by a run leaving the box on both sides and over twice its
            // width.
            if (length >= 1.5) {
                auto crossing = [&](int y) {
                    const TRun run = RowRun(middle, y);
                    return run.black && run.start < r.left && run.end > r.right && run.Width() > 2 * w;
                };
                int y = topRow;
                while (y < r.bottom - 1 && (crossing(y) || crossing(y + 1)))
                    ++y;
                g = y - r.top;
                length = double(h - g - 1) / s;
            }
            const double width = meanWidth / s;
            // A foot that gives a short or thick stem is dropped and the next row up is tried.
            if (length > 0.4 && width < 0.5) {
                m_stemLength = length;
                m_stemWidth = width;
                // The rectangle stands upright on the foot's left edge with the mean width rounded
                // up, so 2.3 gives 3 columns. It reaches down to the box's bottom even when the
                // foot was found higher.
                m_stem = CRect(foot.start, r.top + g, foot.start + int(std::ceil(meanWidth)), r.bottom);
                return;
            }
        }
    }
    // No stem: without a lower hook the answer rests on its absence.
    m_bStemReadHook = m_bStemReadHook || passes == 1;
}

// Looks for the eighth rest's single hook in the upper left of the box and stores it in m_lower,
// sized in staff spaces. It fixes the rows first, then the left edge, then the right edge, each
// measured within the ones before. Any early return leaves m_lower cleared.
void CRestTracer::FindEighthHead(const CRect& r)
{
    ClearHook(m_lower);
    const int s = m_nS;
    const int w = r.right - r.left;
    // Leaves the right 45 % out, where the stem runs: a box 20 wide is searched in its first 11
    // columns.
    const int e = r.right - int(0.45 * w);
    if (e <= r.left)
        return;
    const int band = int(0.7 * s);
    // Start rows for the two searches, one going up and one going down. At S = 20 the band is 14
    // rows, a is 4 rows below the top and b is 10.
    const int a = r.top + int(0.35 * band);
    const int b = r.top + band - int(0.45 * (band - int(0.35 * band)));
    const int mid = (r.left + e) / 2;
    auto size = [&](const TRun& run) { return std::min(run.Width(), e - run.start); };
    // 1. Bottom: down from b until two rows both grow past the row above them.
    int bottom = r.bottom;
    for (int y = b; y + 1 < r.bottom; ++y) {
        const int above = size(RowRun(mid, y - 1));
        // Both rows must exceed the row above, so a bump of one row does not end the head: lengths
        // 8, 9, 9 cut at the first 9, while 8, 9, 7 go on. If no such place is found the head
        // reaches to the box's bottom.
        if (size(RowRun(mid, y)) > above && size(RowRun(mid, y + 1)) > above) {
            bottom = y;
            break;
        }
    }
    // Top: up from a while the ink narrows.
    int top = r.top;
    {
        auto length
            = [&](const TRun& run) { return std::min(run.end, e) - std::max(run.start, int(r.left)); };
        TRun previous = RowRun(mid, a);
        top = a;
        if (previous.black) {
            for (int y = a - 1; y >= r.top; --y) {
                const TRun run = RowRun(mid, y);
                // A run longer than the one below it belongs to something else, such as a line,
                // and stays outside. If row a is white at the probe column, the top stays at a.
                if (!run.black || length(run) > length(previous))
                    break;
                top = y;
                previous = run;
            }
        }
    }
    if (bottom <= top)
        return;
    // 2. An empty row cuts the head.
    {
        const std::vector<int> profile = RowProfile(CRect(r.left, top, e, bottom));
        if (profile.size() >= 2) {
            // TestEighthRest reads these as the top rows of the head's band, so they are taken
            // before an empty row moves the top.
            m_anFinderProfile[0] = profile[0];
            m_anFinderProfile[1] = profile[1];
        }
        for (std::size_t i = 0; i < profile.size(); ++i) {
            if (profile[i] != 0)
                continue;
            // Keeps the larger side of the first empty row: of 12 rows, an empty one at index 2
            // moves the top down by 3, one at index 8 becomes the bottom. Later empty rows are
            // left alone.
            if (int(i) < int(profile.size()) / 2)
                top = top + int(i) + 1;
            else
                bottom = top + int(i);
            break;
        }
    }
    if (bottom <= top)
        return;
    // 3. Left edge.
    const int middleRow = (top + bottom) / 2;
    auto columnLength = [&](int x) {
        const TRun run = ColumnRun(x, middleRow);
        return run.black ? std::min(run.end, bottom) - std::max(run.start, top) : 0;
    };
    const int e2 = e - int(0.2 * (e - r.left));
    // Starts a little inside the left edge and moves left while the column through the middle row
    // does not get longer. A white column has length 0, so the walk passes over it.
    int x = r.left + int(0.2 * (e2 - r.left));
    int previousLength = columnLength(x);
    while (x > r.left) {
        const int length = columnLength(x - 1);
        if (length > previousLength)
            break;
        previousLength = length;
        --x;
    }
    const int left = x;
    // 4. Right edge from the row runs at the left edge, from its first inked row.
    int right = left;
    int firstInked = top;
    // If the left column holds no ink the search reaches the bottom, the right edge stays equal to
    // the left one and no head is reported.
    while (firstInked < bottom && !RowRun(left, firstInked).black)
        ++firstInked;
    for (int y = firstInked; y < bottom; ++y) {
        const TRun run = RowRun(left, y);
        if (!run.black)
            break;
        right = run.end;
        const TRun next = RowRun(left, y + 1);
        // A next row more than 2 columns wider is where the head runs into other ink, so the right
        // edge is taken from the row before it.
        if (y + 1 < bottom && next.black && next.Width() > run.Width() + 2)
            break;
    }
    // A head a full space wide or more is measured again one column further in, or two if that
    // column has no ink, using the first inked row.
    if (right - left >= s) {
        for (int step = 1; step <= 2; ++step) {
            bool set = false;
            for (int y = top; y < bottom && !set; ++y) {
                const TRun run = RowRun(left + step, y);
                if (run.black) {
                    right = run.end;
                    set = true;
                }
            }
            if (set)
                break;
        }
    }
    // 5.
    if (bottom - top > m_nL / 2 || right - left > m_nL / 2 || right <= left)
        return;
    // The head cannot fill the whole box width. If it starts well below the box's top, the run
    // just above it limits the right edge; otherwise the head is cut at its thinnest column.
    if (right - left >= w) {
        if (top - r.top > 0.2 * s) {
            const TRun run = RowRun(left, top - 1);
            if (run.black)
                right = std::min(right, run.end);
        } else {
            const std::vector<int> columns = ColumnProfile(CRect(left, top, right, bottom));
            if (!columns.empty()) {
                const int least = *std::min_element(columns.begin(), columns.end());
                const int centre = (r.left + r.right) / 2 - left;
                int narrow = -1;
                // Among equally thin columns the nearest one at or left of the box's centre wins;
                // the right side is searched only when the left has none. Index 0 is not used, as
                // it would leave no width.
                for (int i = std::min(centre, int(columns.size()) - 1); i >= 0 && narrow < 0; --i)
                    if (columns[std::size_t(i)] == least)
                        narrow = i;
                for (int i = std::max(centre, 0); i < int(columns.size()) && narrow < 0; ++i)
                    if (columns[std::size_t(i)] == least)
                        narrow = i;
                if (narrow > 0)
                    right = left + narrow;
            }
        }
    }
    if (right <= left)
        return;
    // 6.
    m_lower.rect = CRect(left, top, right, bottom);
    const int rows = bottom - top;
    const int cols = right - left;
    m_lower.height = double(rows) / s;
    m_lower.width = double(cols) / s;
    m_lower.fill = double(BlackCount(m_lower.rect)) / (double(rows) * cols);
}

// Searches the first 0.7 S of rows. Only the sixteenth rest lets a low hook grow upward.
void CRestTracer::FindUpperHook(const CRect& r, bool b32)
{
    FindHook(r, m_upper, 0, int(0.7 * m_nS), nullptr, true, "", !b32, false);
}

// Starts one space down and needs m_upper from this same box, so that it does not take the upper
// hook again.
void CRestTracer::FindMiddleHook(const CRect& r)
{
    FindHook(r, m_middle, m_nS, int(0.6 * m_nS), &m_upper, true, "ad", false, false);
}

// The lowest hook lies one space below the last: two spaces down for three hooks, one for two. The
// hook above it, m_middle or m_upper, must already be found.
void CRestTracer::FindLowerHook(const CRect& r, bool b32)
{
    if (b32)
        FindHook(r, m_lower, 2 * m_nS, int(0.6 * m_nS), &m_middle, false, "ead", false, false);
    else
        FindHook(r, m_lower, m_nS, int(0.6 * m_nS), &m_upper, false, "abc", false, true);
}

// Places a band of rows at the given offset, fits it to the ink, finds its left and right edges,
// refines the bottom and stores the result in staff spaces. The letters in pRefinements choose the
// bottom refinements and run in the order given, except that 'e' acts earlier, before the columns
// are measured. If the size check fails the hook stays cleared.
void CRestTracer::FindHook(const CRect& r, THook& hook, int nBandOffset, int nBandRows, const THook* pAbove,
    bool bColumnStart, const char* pRefinements, bool bExtendUp, bool bExtendDown)
{
    const int s = m_nS;
    const int w = r.right - r.left;
    ClearHook(hook);
    const int c = (r.left + r.right) / 2;
    // 1-2.
    CRect band(r.left, r.top + nBandOffset, r.right, r.top + nBandOffset + nBandRows);
    FitRows(band, band.left, c);
    // A fitted band starting on the same row as the hook above has found that hook again, so the
    // search is repeated one space lower.
    if (pAbove && !pAbove->rect.IsRectEmpty() && band.top == pAbove->rect.top) {
        band = CRect(r.left, r.top + nBandOffset + s, r.right, r.top + nBandOffset + s + nBandRows);
        FitRows(band, band.left, c);
    }
    // 3.
    {
        const TRun run = RowRun(band.left, band.top);
        if (!run.black && run.end > c)
            ++band.top;
    }
    if (std::strchr(pRefinements, 'e')) {
        // Drops the last row while the row above it is white over at least the first 15 % of the
        // box width, so the next column measurement is not diluted by blank rows.
        while (band.bottom - 1 > band.top) {
            const TRun run = RowRun(band.left, band.bottom - 2);
            if (!(!run.black && run.end >= band.left + 0.15 * w))
                break;
            --band.bottom;
        }
    }
    // 4.
    if (bColumnStart && band.bottom > band.top) {
        const std::vector<int> columns = ColumnProfile(band);
        const int rows = band.bottom - band.top;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // The left edge moves to the first column at least half filled, 4 of 7 rows for
            // example. Without such a column it stays at the box's edge.
            if (2 * columns[i] >= rows) {
                band.left = band.left + int(i);
                break;
            }
        }
    }
    // 5.
    int right = band.left;
    for (int y = band.top + 1; y < band.bottom; ++y) {
        const TRun run = RowRun(band.left, y);
        if (!run.black)
            continue;
        const TRun next = RowRun(band.left, y + 1);
        // Stops where the ink ends or the next row is more than 2 columns wider; until then the
        // right edge follows the current row, so it can also move back left.
        if (!next.black || next.Width() > run.Width() + 2) {
            right = std::max(right, run.end);
            break;
        }
        right = run.end;
    }
    // 6.
    if (right - band.left >= s) {
        for (int y = band.top; y < band.bottom; ++y) {
            const TRun run = RowRun(band.left + 1, y);
            if (run.black) {
                right = run.end;
                break;
            }
        }
    }
    band.right = right;
    // Bottom refinements.
    for (const char* p = pRefinements; *p; ++p) {
        // Counted again for each letter, since the one before may have moved the bottom.
        const int rows = band.bottom - band.top;
        // A band this flat was probably cut short, so its bottom is set to the mean end of the
        // columns inked in its last row. Columns a space long or more are left out, as they belong
        // to the stem or other tall ink. Ends 9 and 11 rows below the top give a height of 10.
        if (*p == 'a' && rows < 0.3 * s) {
            long long sum = 0;
            int n = 0;
            for (int x = band.left; x < band.right; ++x) {
                const TRun run = ColumnRun(x, band.bottom - 1);
                if (run.black && run.Width() < s) {
                    sum += run.end - band.top;
                    ++n;
                }
            }
            if (n > 0)
                band.bottom = band.top + int(sum / n);
        } else if (*p == 'b' && rows >= 2) {
            const std::vector<int> profile = RowProfile(band);
            for (int i = rows / 2; i < rows; ++i) {
                // Only the lower half is examined. Ink growing by more than half from one row to
                // the next cuts the band: 4 to 7 does, 4 to 6 does not.
                if (i > 0 && profile[std::size_t(i)] > 1.5 * profile[std::size_t(i - 1)]) {
                    band.bottom = band.top + i;
                    break;
                }
            }
        } else if (*p == 'c') {
            const std::vector<int> profile = RowProfile(band);
            for (int i = 0; i < rows; ++i) {
                // An empty first row reduces the band to nothing, and the size check below then
                // refuses it.
                if (profile[std::size_t(i)] == 0) {
                    band.bottom = band.top + i;
                    break;
                }
            }
        } else if (*p == 'd' && rows > 10) {
            // Like 'c', but gaps in the first ten rows are tolerated.
            const std::vector<int> profile = RowProfile(band);
            for (int i = 10; i < rows; ++i) {
                if (profile[std::size_t(i)] == 0) {
                    band.bottom = band.top + i;
                    break;
                }
            }
        }
    }
    // 7.
    const int rows = band.bottom - band.top;
    if (m_nL < rows || m_nL < band.right - band.left || band.right <= band.left || rows <= 0)
        return;
    // 8.
    const int cx = (band.left + band.right) / 2;
    if (bExtendUp) {
        // A hook under 0.47 S tall takes in rows above it while the run at its centre is longer
        // than a space, as a staff line's is. At S = 20 it stops at 10 rows.
        while (band.bottom - band.top < 0.47 * s && band.top > 0) {
            const TRun run = RowRun(cx, band.top - 1);
            if (!(run.black && run.Width() > s))
                break;
            --band.top;
        }
    }
    if (bExtendDown) {
        // Downward in two stages: first through rows with long runs, then through the shorter ink
        // beneath them. The order matters, since the hook's own ink lies on the far side of the
        // line.
        while (band.bottom - band.top < 0.47 * s && band.bottom < m_pRle->GetHeight()) {
            const TRun run = RowRun(cx, band.bottom);
            if (!(run.black && run.Width() > s))
                break;
            ++band.bottom;
        }
        while (band.bottom - band.top < 0.47 * s && band.bottom < m_pRle->GetHeight()) {
            const TRun run = RowRun(cx, band.bottom);
            if (!(run.black && run.Width() <= s))
                break;
            ++band.bottom;
        }
    }
    // 9.
    hook.rect = band;
    const int h = band.bottom - band.top;
    const int cols = band.right - band.left;
    hook.fill = double(BlackCount(band)) / (double(h) * cols);
    hook.height = double(h) / s;
    hook.width = double(cols) / s;
}

} // namespace qm
