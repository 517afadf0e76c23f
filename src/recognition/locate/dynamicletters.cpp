#include "recognition/locate/dynamicletters.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/locate/locmgr.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace qm {

TInkMask CutInkMask(const CRleImage& image, const CRect& region)
{
    TInkMask mask;
    const int left = std::max(0, region.left);
    const int top = std::max(0, region.top);
    const int right = std::min(image.GetWidth(), region.right);
    const int bottom = std::min(image.GetHeight(), region.bottom);
    if (right <= left || bottom <= top)
        return mask;
    mask.left = left;
    mask.top = top;
    mask.width = right - left;
    mask.height = bottom - top;
    mask.ink.assign(std::size_t(mask.width) * mask.height, 0);
    for (int y = top; y < bottom; ++y) {
        int x = left;
        while (x < right) {
            int start = x;
            int end = x + 1;
            const bool ink = image.GetRunInRow(start, end, y) == 0;
            end = std::min(std::max(end, x + 1), right);
            if (ink)
                std::fill_n(mask.ink.begin() + std::ptrdiff_t(y - top) * mask.width + (x - left), end - x, 1);
            x = end;
        }
    }
    return mask;
}

namespace {

struct TBox
{
    int left = 0;
    int top = 0;
    int right = 0; // exclusive
    int bottom = 0; // exclusive
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    void Add(int x, int y)
    {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
    }
    void Add(const TBox& b)
    {
        left = std::min(left, b.left);
        top = std::min(top, b.top);
        right = std::max(right, b.right);
        bottom = std::max(bottom, b.bottom);
    }
};

// Labels the connected regions of one value of `cells` (8-connected for ink, 4-connected for
// white, so that a diagonal gap in a stroke does not open a bowl); labels start at 1, numbered in
// the order of each region's first cell row by row. Dynamics are cut and read letter by letter,
// so this runs thousands of times a page: the regions are joined run by run, not cell by cell.
// Each run joins the runs of the row above it touches under the earliest of them; a region's
// earliest run holds its first cell, so numbering the regions at their earliest runs, in scan
// order, numbers them as their first cells come.
int LabelRegions(const std::vector<std::uint8_t>& cells, int w, int h, std::uint8_t value, bool eight,
    std::vector<int>& labels, std::vector<TBox>& boxes, std::vector<int>& areas)
{
    labels.assign(cells.size(), 0);
    boxes.assign(1, TBox {});
    areas.assign(1, 0);
    struct TRun
    {
        int x0;
        int x1; // exclusive
        int y;
    };
    // The runs and their joins are the thread's, kept from call to call: the cuts of one word
    // into letters label thousands of small pieces.
    thread_local std::vector<TRun> runs;
    thread_local std::vector<int> rowStart;
    thread_local std::vector<int> parent;
    thread_local std::vector<int> labelOf;
    runs.clear();
    rowStart.assign(std::size_t(std::max(h, 0)) + 1, 0);
    const std::uint8_t* pCells = cells.data();
    for (int y = 0; y < h; ++y) {
        rowStart[std::size_t(y)] = int(runs.size());
        const std::uint8_t* pRow = pCells + std::size_t(y) * w;
        for (int x = 0; x < w;) {
            if (pRow[x] != value) {
                ++x;
                continue;
            }
            const int x0 = x;
            while (x < w && pRow[x] == value)
                ++x;
            runs.push_back(TRun { x0, x, y });
        }
    }
    rowStart[std::size_t(std::max(h, 0))] = int(runs.size());
    // Each run's parent is an earlier run of its region; a root is its region's earliest run.
    parent.resize(runs.size());
    for (std::size_t r = 0; r < runs.size(); ++r)
        parent[r] = int(r);
    const auto root = [](int r) {
        while (parent[std::size_t(r)] != r) {
            parent[std::size_t(r)] = parent[std::size_t(parent[std::size_t(r)])];
            r = parent[std::size_t(r)];
        }
        return r;
    };
    // Diagonal neighbours touch under 8-connection: a run reaches one column further each way.
    const int reach = eight ? 1 : 0;
    for (int y = 1; y < h; ++y) {
        int q = rowStart[std::size_t(y - 1)];
        const int qEnd = rowStart[std::size_t(y)];
        for (int r = rowStart[std::size_t(y)]; r < rowStart[std::size_t(y + 1)]; ++r) {
            const TRun& run = runs[std::size_t(r)];
            // Runs above ending before this run's reach cannot touch it or any later run.
            while (q < qEnd && runs[std::size_t(q)].x1 + reach <= run.x0)
                ++q;
            for (int k = q; k < qEnd && runs[std::size_t(k)].x0 < run.x1 + reach; ++k) {
                const int a = root(k);
                const int b = root(r);
                if (a < b)
                    parent[std::size_t(b)] = a;
                else if (b < a)
                    parent[std::size_t(a)] = b;
            }
        }
    }
    labelOf.assign(runs.size(), 0);
    int count = 0;
    int* pLabels = labels.data();
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const TRun& run = runs[r];
        const int first = root(int(r));
        if (first == int(r)) {
            ++count;
            labelOf[r] = count;
            boxes.push_back(TBox { run.x0, run.y, run.x1, run.y + 1 });
            areas.push_back(0);
        } else {
            labelOf[r] = labelOf[std::size_t(first)];
        }
        const int label = labelOf[r];
        TBox& box = boxes[std::size_t(label)];
        box.left = std::min(box.left, run.x0);
        box.right = std::max(box.right, run.x1);
        box.bottom = std::max(box.bottom, run.y + 1);
        areas[std::size_t(label)] += run.x1 - run.x0;
        std::fill(
            pLabels + std::size_t(run.y) * w + run.x0, pLabels + std::size_t(run.y) * w + run.x1, label);
    }
    return count;
}

// The mean x of the ink in rows [y0, y1), or -1 without ink.
double InkCentreX(const TInkMask& m, int y0, int y1)
{
    double sum = 0;
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(m.height, y1); ++y) {
        for (int x = 0; x < m.width; ++x) {
            if (m.At(x, y)) {
                sum += x;
                ++n;
            }
        }
    }
    return n ? sum / n : -1.0;
}

int RunsInRow(const TInkMask& m, int y)
{
    int runs = 0;
    for (int x = 0; x < m.width; ++x) {
        if (m.At(x, y) && !m.At(x - 1, y))
            ++runs;
    }
    return runs;
}

// The first and last column of the longest run of ink in row y ({-1, -2} without ink).
std::pair<int, int> LongestRunSpan(const TInkMask& m, int y)
{
    std::pair<int, int> span { -1, -2 };
    int run = 0;
    for (int x = 0; x < m.width; ++x) {
        run = m.At(x, y) ? run + 1 : 0;
        if (run > span.second - span.first + 1)
            span = { x - run + 1, x };
    }
    return span;
}

int LongestRun(const TInkMask& m, int y)
{
    const std::pair<int, int> span = LongestRunSpan(m, y);
    return span.second - span.first + 1;
}

int RunsInColumn(const TInkMask& m, int x)
{
    int runs = 0;
    for (int y = 0; y < m.height; ++y) {
        if (m.At(x, y) && !m.At(x, y - 1))
            ++runs;
    }
    return runs;
}

} // namespace

namespace {

// Whether the run at barRow reaches beyond the stem on both sides: the stem is the first row
// under the bar thin enough to be the stem alone.
bool CrossesStem(const TInkMask& m, int barRow, int thickness)
{
    const std::pair<int, int> bar = LongestRunSpan(m, barRow);
    for (int y = barRow + 1; y < m.height; ++y) {
        if (LongestRun(m, y) > 1.5 * thickness)
            continue;
        const std::pair<int, int> stem = LongestRunSpan(m, y);
        return stem.first >= 0 && bar.first < stem.first && bar.second > stem.second;
    }
    return false;
}

// s and z: about as wide as tall (at most `widest` times), crossed two or three times by their
// middle column.
bool IsSmallLetterShape(const TInkMask& m, double widest)
{
    return m.width <= widest * m.height && m.width >= 0.45 * m.height && RunsInColumn(m, m.width / 2) >= 2;
}

// The f's hook at the top right, its tail at the bottom left and its crossbar. The hook fills at
// most `hookFill` of the top quarter of the letter's box.
bool IsLetterF(const TInkMask& m, double hookFill)
{
    const int w = m.width;
    const int h = m.height;
    const double top = InkCentreX(m, 0, h / 4);
    const double bottom = InkCentreX(m, h - h / 4, h);
    if (top < 0 || bottom < 0 || top <= bottom + 0.1 * w)
        return false;
    // The hook at the top is a thin curve, not the filled head of a note on its stem.
    int hook = 0;
    for (int y = 0; y < h / 4; ++y)
        for (int x = 0; x < w; ++x)
            hook += m.At(x, y) ? 1 : 0;
    if (hook > hookFill * w * (h / 4))
        return false;
    // The crossbar: in the upper middle, a run much longer than the stem is thick.
    std::vector<int> stem;
    for (int y = int(0.6 * h); y < int(0.9 * h); ++y)
        stem.push_back(LongestRun(m, y));
    if (stem.empty())
        return false;
    std::nth_element(stem.begin(), stem.begin() + stem.size() / 2, stem.end());
    const int thickness = stem[stem.size() / 2];
    int bar = 0;
    int barRow = -1;
    for (int y = int(0.2 * h); y < int(0.6 * h); ++y) {
        const int run = LongestRun(m, y);
        if (run > bar) {
            bar = run;
            barRow = y;
        }
    }
    if (bar < 2.2 * thickness)
        return false;
    if (bar >= 0.45 * w)
        return true;
    // An italic f sweeps its hook and tail far out to either side, so that its crossbar is short
    // against its width; it still crosses the stem, standing out on both sides of it.
    return bar >= 0.35 * w && CrossesStem(m, barRow, thickness);
}

// The f's top is its hook, curling right of the stem: a quarter rest, whose zigzag starts at the
// top left and whose foot curls left as an f's does, reads as an f in every other trait.
bool HookAtTheRight(const TInkMask& m)
{
    return InkCentreX(m, 0, std::max(1, m.height / 12)) >= 0.45 * m.width;
}

} // namespace

namespace {

// The hook of an f fills less of the top of its box than a note's head on its stem does.
constexpr double kThinHook = 0.42;
// An f left over when a joined ff is cut apart keeps a piece of its neighbour's hook beside its
// own, and a bold font's hook is filled wider: a stem whose crossbar it shares with an f is no
// note's.
constexpr double kJoinedHook = 0.5;

char ClassifyLetter(const TInkMask& m, int sp, double hookFill)
{
    const int w = m.width;
    const int h = m.height;
    if (w < 2 || h < 2 || sp <= 0)
        return 0;
    // No letter is larger than a tall f or wider than an m.
    if (h > 4.5 * sp || w > 3.2 * sp)
        return 0;
    // Each letter's size, as tested below, before its bowls are found: the cuts of a word into
    // letters try thousands of pieces a page, most of them slivers no letter is.
    const bool pSized = h >= 0.7 * sp && h <= 3.5 * sp && w >= 0.4 * sp && w <= 2.6 * sp;
    const bool fSized = h >= 1.05 * w && h >= 1.2 * sp;
    const bool smallSized = h >= 0.35 * sp && h <= 2.2 * sp && w >= 0.3 * sp;
    if (!pSized && !fSized && !smallSized)
        return 0;

    // The bowls: white regions that do not reach the edge of the letter's box, a p's bowl at
    // least a fifth of a space square. A bold z whose diagonal meets the curl of its foot shuts
    // a smaller speck of white.
    std::vector<int> labels;
    std::vector<TBox> boxes;
    std::vector<int> areas;
    const int regions = LabelRegions(m.ink, w, h, 0, false, labels, boxes, areas);
    const int minHole = std::max(3, sp * sp / 25);
    int holes = 0;
    int hole = -1;
    for (int k = 1; k <= regions; ++k) {
        const TBox& b = boxes[std::size_t(k)];
        if (b.left == 0 || b.top == 0 || b.right == w || b.bottom == h || areas[std::size_t(k)] < minHole)
            continue;
        ++holes;
        if (hole < 0 || areas[std::size_t(k)] > areas[std::size_t(hole)])
            hole = k;
    }

    // p: the bowl at the top, the descender below it on the left.
    const auto readP = [&]() -> char {
        const TBox& b = boxes[std::size_t(hole)];
        const int holeHeight = b.Height();
        const int above = b.top;
        const int below = h - b.bottom;
        if (h < 0.7 * sp || h > 3.5 * sp || w < 0.4 * sp || w > 2.6 * sp)
            return 0;
        if (above > std::max(0.7 * sp, 1.0 * holeHeight) || below < std::max(0.5 * holeHeight, 0.25 * sp))
            return 0;
        const double tail = InkCentreX(m, b.bottom + below / 3, h);
        const double bowl = (b.left + b.right) / 2.0;
        if (tail < 0 || tail >= bowl)
            return 0;
        // The descender is a stem, not the curve under the eye of an e or an a.
        std::vector<int> extents;
        for (int y = b.bottom + below / 4; y < h - below / 4; ++y) {
            int first = -1;
            int last = -1;
            for (int x = 0; x < w; ++x) {
                if (m.At(x, y)) {
                    last = x;
                    if (first < 0)
                        first = x;
                }
            }
            extents.push_back(first < 0 ? 0 : last - first + 1);
        }
        if (extents.empty())
            return 0;
        std::nth_element(extents.begin(), extents.begin() + extents.size() / 2, extents.end());
        return extents[extents.size() / 2] <= 0.55 * w ? 'p' : 0;
    };
    // A bold s whose foot curls back onto its spine shuts a counter too small for any bowl,
    // under a twelfth of its box. Such a letter, taller than wide, is the s, and only that: thick
    // print shuts specks as small in heads and chords, which must not read as an m.
    if (holes == 1) {
        const char p = readP();
        if (p || 12 * areas[std::size_t(hole)] > w * h)
            return p;
        const bool sSized = h >= 0.35 * sp && h <= 2.2 * sp && w >= 0.3 * sp && w < h;
        return sSized && IsSmallLetterShape(m, 1.5) ? 'x' : 0;
    }
    if (holes > 1)
        return 0;

    // f: the one tall letter; a shape that is not one may still be a small s or z.
    if (h >= 1.05 * w && h >= 1.2 * sp && h <= 4.5 * sp && IsLetterF(m, hookFill) && HookAtTheRight(m))
        return 'f';
    if (h < 0.35 * sp || h > 2.2 * sp || w < 0.3 * sp || w > 3.2 * sp)
        return 0;
    // m: three legs across its lower half.
    if (w >= h) {
        int legs = 0;
        for (int y = h / 2; y < h - h / 6; ++y)
            legs = std::max(legs, RunsInRow(m, y));
        if (legs >= 3)
            return 'm';
    }
    if (IsSmallLetterShape(m, 1.5))
        return 'x';
    return 0;
}

} // namespace

char ClassifyDynamicLetter(const TInkMask& m, int sp)
{
    return ClassifyLetter(m, sp, kThinHook);
}

int DynamicKindOfLetters(const std::string& letters)
{
    static const std::array<std::pair<const char*, int>, 9> kWords { {
        { "p", LOCMGR_DYN_P },
        { "pp", LOCMGR_DYN_PP },
        { "mp", LOCMGR_DYN_MP },
        { "mf", LOCMGR_DYN_MF },
        { "f", LOCMGR_DYN_F },
        { "ff", LOCMGR_DYN_FF },
        { "fp", LOCMGR_DYN_FP },
        { "xf", LOCMGR_DYN_SF },
        { "xfx", LOCMGR_DYN_SFZ },
    } };
    for (const auto& word : kWords) {
        if (letters == word.first)
            return word.second;
    }
    return -1;
}

namespace {

// The largest 8-connected part of a mask, cropped to its box.
TInkMask LargestPart(const TInkMask& m)
{
    std::vector<int> labels;
    std::vector<TBox> boxes;
    std::vector<int> areas;
    const int count = LabelRegions(m.ink, m.width, m.height, 1, true, labels, boxes, areas);
    TInkMask part;
    if (count == 0)
        return part;
    const int best = int(std::max_element(areas.begin() + 1, areas.end()) - areas.begin());
    const TBox& b = boxes[std::size_t(best)];
    part.left = m.left + b.left;
    part.top = m.top + b.top;
    part.width = b.Width();
    part.height = b.Height();
    part.ink.assign(std::size_t(part.width) * part.height, 0);
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x)
            if (labels[std::size_t(y) * m.width + x] == best)
                part.ink[std::size_t(y - b.top) * part.width + (x - b.left)] = 1;
    return part;
}

// The columns [from, to) of a mask.
TInkMask Columns(const TInkMask& m, int from, int to)
{
    TInkMask part;
    part.left = m.left + from;
    part.top = m.top;
    part.width = to - from;
    part.height = m.height;
    part.ink.assign(std::size_t(part.width) * part.height, 0);
    for (int y = 0; y < m.height; ++y)
        for (int x = from; x < to; ++x)
            part.ink[std::size_t(y) * part.width + (x - from)] = m.ink[std::size_t(y) * m.width + x];
    return part;
}

// The mask without the ink of `part`, a piece cut from it.
TInkMask Without(const TInkMask& m, const TInkMask& part)
{
    TInkMask rest = m;
    const int dx = part.left - m.left;
    const int dy = part.top - m.top;
    for (int y = 0; y < part.height; ++y)
        for (int x = 0; x < part.width; ++x)
            if (part.At(x, y))
                rest.ink[std::size_t(y + dy) * m.width + (x + dx)] = 0;
    return rest;
}

// Letters that touch make one component: it is cut at its thinnest columns into two letters, or
// three when one of the two parts cuts again. Every reading the cuts give is kept: the thinnest cut
// that names letters may not be the one that names the word (an f and a z touching, cut at the
// f's crossbar, read as an s and an f).
std::vector<std::string> SplitLetters(const TInkMask& m, int sp, int depth)
{
    std::vector<std::string> readings;
    const int w = m.width;
    if (w < 0.8 * sp || w > 7 * sp || m.height > 4.5 * sp)
        return readings;
    std::vector<std::pair<int, int>> cuts;
    for (int x = std::max(2, int(0.2 * w)); x <= std::min(w - 2, int(0.8 * w)); ++x) {
        int ink = 0;
        for (int y = 0; y < m.height; ++y)
            ink += m.ink[std::size_t(y) * w + x];
        cuts.emplace_back(ink, x);
    }
    std::sort(cuts.begin(), cuts.end());
    // A part cut off is cut again only when it reads as no letter whole. The s and z stand between
    // the f's top and foot: a part as tall as the whole ink is a piece of an f, not one of them,
    // and so is a part that starts low in the ink, as the curl of an f's foot does.
    const auto readPart = [sp, depth, &m](const TInkMask& part) {
        std::vector<std::string> options;
        const char c = ClassifyDynamicLetter(part, sp);
        if (c && (c != 'x' || (part.height <= 0.8 * m.height && 10 * (part.top - m.top) <= 6 * m.height)))
            options.emplace_back(1, c);
        else if (!c && depth == 0)
            options = SplitLetters(part, sp, 1);
        return options;
    };
    std::vector<int> tried;
    for (const auto& cut : cuts) {
        const int x = cut.second;
        // A part cut off again is an f joined to its neighbour by the crossbar, whose thinnest
        // columns cross the f's hook and bar: more of them are tried before the gap between them.
        // The first cut tries past the thin columns over an m's arches to the join beside them.
        if (tried.size() >= (depth == 0 ? 10u : 12u))
            break;
        if (std::any_of(tried.begin(), tried.end(), [x](int t) { return std::abs(t - x) < 2; }))
            continue;
        tried.push_back(x);
        const TInkMask leftPart = LargestPart(Columns(m, 0, x));
        const std::vector<std::string> left = readPart(leftPart);
        if (left.empty())
            continue;
        std::vector<std::string> right = readPart(LargestPart(Columns(m, x, w)));
        // An f's foot or hook reaches under or over the letter beside it, past any column that
        // parts them: the letter right of the cut is then all of the ink the left letter leaves.
        if (right.empty()) {
            const TInkMask rest = LargestPart(Without(m, leftPart));
            const bool besideF = std::find(left.begin(), left.end(), "f") != left.end();
            if (ClassifyLetter(rest, sp, besideF ? kJoinedHook : kThinHook) == 'f')
                right.emplace_back(1, 'f');
        }
        for (const std::string& a : left)
            for (const std::string& b : right)
                if (a.size() + b.size() <= 3
                    && std::find(readings.begin(), readings.end(), a + b) == readings.end())
                    readings.push_back(a + b);
    }
    // Fewer letters first: a cut that names two letters is surer than one that names three.
    std::stable_sort(readings.begin(), readings.end(),
        [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
    return readings;
}

} // namespace

namespace {

struct TLabelledMask
{
    std::vector<int> labels;
    std::vector<TBox> boxes;
    std::vector<int> areas;
    int count = 0;
    int width = 0;
};

// A letter drawn with hairlines breaks where a scan or a resampling thins them: the z of a text
// font whose diagonal is a hairline falls apart into its top and foot bars. Two pieces less than
// a space tall, one over the other across the same columns and less than half a space apart, that
// together stand no larger than a small letter, are one letter.
void JoinBrokenSmallLetters(TLabelledMask& l, int sp)
{
    const auto small = [sp](const TBox& b) { return b.Height() < 0.75 * sp && b.Height() >= 0.3 * sp; };
    for (int a = 1; a <= l.count; ++a) {
        for (int b = 1; b <= l.count; ++b) {
            TBox& upper = l.boxes[std::size_t(a)];
            const TBox& lower = l.boxes[std::size_t(b)];
            if (a == b || l.areas[std::size_t(a)] == 0 || l.areas[std::size_t(b)] == 0 || !small(upper)
                || !small(lower))
                continue;
            const int gap = lower.top - upper.bottom;
            const int overlap = std::min(upper.right, lower.right) - std::max(upper.left, lower.left);
            TBox joined = upper;
            joined.Add(lower);
            if (gap < 0 || gap > 0.5 * sp || overlap < 0.6 * std::min(upper.Width(), lower.Width())
                || joined.Height() > 1.4 * sp || joined.Width() > 1.5 * sp)
                continue;
            // Piece `from` becomes part of the upper piece.
            const auto absorb = [&l, a](int from) {
                const TBox piece = l.boxes[std::size_t(from)];
                for (int y = piece.top; y < piece.bottom; ++y)
                    for (int x = piece.left; x < piece.right; ++x) {
                        int& label = l.labels[std::size_t(y) * l.width + x];
                        if (label == from)
                            label = a;
                    }
                l.areas[std::size_t(a)] += l.areas[std::size_t(from)];
                l.areas[std::size_t(from)] = 0;
                l.boxes[std::size_t(from)] = TBox {};
            };
            absorb(b);
            // The hairline's specks between the two bars belong to the letter too.
            for (int k = 1; k <= l.count; ++k) {
                const TBox& speck = l.boxes[std::size_t(k)];
                if (k != a && l.areas[std::size_t(k)] != 0 && speck.left >= joined.left
                    && speck.right <= joined.right && speck.top >= joined.top
                    && speck.bottom <= joined.bottom)
                    absorb(k);
            }
            l.boxes[std::size_t(a)] = joined;
        }
    }
}

// The ink of piece k alone, cut out to its box.
TInkMask PieceMask(const TLabelledMask& l, int k)
{
    const TBox& b = l.boxes[std::size_t(k)];
    TInkMask piece;
    piece.left = b.left;
    piece.top = b.top;
    piece.width = b.Width();
    piece.height = b.Height();
    piece.ink.assign(std::size_t(piece.width) * piece.height, 0);
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x)
            if (l.labels[std::size_t(y) * l.width + x] == k)
                piece.ink[std::size_t(y - b.top) * piece.width + (x - b.left)] = 1;
    return piece;
}

// Piece `from` becomes part of piece `into`.
void Absorb(TLabelledMask& l, int into, int from)
{
    const TBox piece = l.boxes[std::size_t(from)];
    for (int y = piece.top; y < piece.bottom; ++y)
        for (int x = piece.left; x < piece.right; ++x) {
            int& label = l.labels[std::size_t(y) * l.width + x];
            if (label == from)
                label = into;
        }
    l.areas[std::size_t(into)] += l.areas[std::size_t(from)];
    l.areas[std::size_t(from)] = 0;
    l.boxes[std::size_t(into)].Add(piece);
    l.boxes[std::size_t(from)] = TBox {};
}

// Thin print loses the hairline arches of a text font's m and leaves its three legs: three
// pieces a little over a space tall and narrow, standing on one line side by side with hardly a
// gap between them, none of them a letter alone, are an m.
void JoinLegsOfM(TLabelledMask& l, int sp)
{
    std::vector<int> legs;
    for (int k = 1; k <= l.count; ++k) {
        const TBox& b = l.boxes[std::size_t(k)];
        if (l.areas[std::size_t(k)] > 0 && b.Height() >= 0.7 * sp && b.Height() <= 1.8 * sp
            && b.Width() >= 0.15 * sp && b.Width() <= 0.8 * sp && b.Height() >= 1.4 * b.Width())
            legs.push_back(k);
    }
    if (legs.size() < 3)
        return;
    std::sort(legs.begin(), legs.end(),
        [&l](int a, int b) { return l.boxes[std::size_t(a)].left < l.boxes[std::size_t(b)].left; });
    // The leg right of `a` on its line, or 0.
    const auto nextLeg = [&](std::size_t i) -> std::size_t {
        const TBox& a = l.boxes[std::size_t(legs[i])];
        for (std::size_t j = i + 1; j < legs.size(); ++j) {
            const TBox& b = l.boxes[std::size_t(legs[j])];
            const int gap = b.left - a.right;
            if (gap > 0.3 * sp)
                break;
            if (gap >= -0.2 * sp && std::abs(b.top - a.top) <= 0.2 * sp
                && std::abs(b.bottom - a.bottom) <= 0.2 * sp)
                return j;
        }
        return 0;
    };
    for (std::size_t i = 0; i + 2 < legs.size(); ++i) {
        const std::size_t j = nextLeg(i);
        const std::size_t k = j ? nextLeg(j) : 0;
        if (!k)
            continue;
        TBox m = l.boxes[std::size_t(legs[i])];
        m.Add(l.boxes[std::size_t(legs[j])]);
        m.Add(l.boxes[std::size_t(legs[k])]);
        if (m.Width() < m.Height() || m.Width() > 2.6 * sp)
            continue;
        if (ClassifyDynamicLetter(PieceMask(l, legs[i]), sp)
            || ClassifyDynamicLetter(PieceMask(l, legs[j]), sp)
            || ClassifyDynamicLetter(PieceMask(l, legs[k]), sp))
            continue;
        Absorb(l, legs[i], legs[j]);
        Absorb(l, legs[i], legs[k]);
    }
}

TLabelledMask LabelInk(const TInkMask& mask, int sp)
{
    TLabelledMask l;
    l.width = mask.width;
    l.count = LabelRegions(mask.ink, mask.width, mask.height, 1, true, l.labels, l.boxes, l.areas);
    JoinBrokenSmallLetters(l, sp);
    JoinLegsOfM(l, sp);
    return l;
}

// Specks (dots, noise) belong to no letter.
bool LetterSized(const TBox& b, int sp)
{
    return b.Height() >= 0.3 * sp || b.Width() >= 0.3 * sp;
}

// Thin print breaks the hairlines of a text font's s and z into strokes and specks, none of them
// a letter. The pieces on one side of an f, between its top and foot at the small letters'
// height, that together are as large as a small letter are one: the s or z of sfz. Returns the
// pieces joined, each read as a small letter.
std::vector<int> JoinBrokenLettersBesideF(TLabelledMask& l, int sp)
{
    std::vector<int> joined;
    for (int f = 1; f <= l.count; ++f) {
        const TBox fBox = l.boxes[std::size_t(f)];
        const int h = fBox.Height();
        if (l.areas[std::size_t(f)] == 0 || h < 1.8 * sp || h > 3.4 * sp || fBox.Width() > h
            || ClassifyDynamicLetter(PieceMask(l, f), sp) != 'f')
            continue;
        const int middle = (fBox.left + fBox.right) / 2;
        for (const bool left : { true, false }) {
            const int from = left ? fBox.left - int(0.7 * h) : middle;
            const int to = left ? middle : fBox.right + int(0.7 * h);
            std::vector<int> pieces;
            TBox box { 1 << 30, 1 << 30, 0, 0 };
            bool letter = false;
            for (int k = 1; k <= l.count && !letter; ++k) {
                const TBox& b = l.boxes[std::size_t(k)];
                if (k == f || l.areas[std::size_t(k)] == 0 || b.left < from || b.right > to
                    || 10 * (b.top - fBox.top) < 2 * h || 100 * (b.bottom - fBox.top) > 92 * h)
                    continue;
                letter = LetterSized(b, sp) && ClassifyDynamicLetter(PieceMask(l, k), sp) != 0;
                pieces.push_back(k);
                box.Add(b);
            }
            if (letter || pieces.size() < 2 || 10 * box.Height() < 3 * h || 100 * box.Height() > 65 * h
                || 100 * box.Width() < 15 * h || 10 * box.Width() > 6 * h)
                continue;
            int ink = 0;
            for (int k : pieces)
                ink += l.areas[std::size_t(k)];
            if (100 * ink < 12 * box.Width() * box.Height())
                continue;
            for (std::size_t i = 1; i < pieces.size(); ++i)
                Absorb(l, pieces[0], pieces[i]);
            joined.push_back(pieces[0]);
        }
    }
    return joined;
}

// Reads the word the components make, left to right.
// The readings of each component, whole and cut apart, read once per component.
using TReadings = std::vector<std::vector<std::string>>;

const std::vector<std::string>& ReadingsOf(
    const TInkMask& mask, const TLabelledMask& l, int k, int sp, TReadings& cache, std::vector<bool>& known)
{
    if (known[std::size_t(k)])
        return cache[std::size_t(k)];
    known[std::size_t(k)] = true;
    const TBox& b = l.boxes[std::size_t(k)];
    TInkMask letter;
    letter.width = b.Width();
    letter.height = b.Height();
    letter.ink.assign(std::size_t(letter.width) * letter.height, 0);
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x)
            if (l.labels[std::size_t(y) * mask.width + x] == k)
                letter.ink[std::size_t(y - b.top) * letter.width + (x - b.left)] = 1;
    std::vector<std::string>& readings = cache[std::size_t(k)];
    const char c = ClassifyDynamicLetter(letter, sp);
    if (c)
        readings.emplace_back(1, c);
    // A z whose foot curls up stands on three legs like an m, but no wider than tall: beside an f
    // it is the z of sfz.
    if (c == 'm' && IsSmallLetterShape(letter, 1.2))
        readings.emplace_back(1, 'x');
    for (std::string& split : SplitLetters(letter, sp, 0))
        if (std::find(readings.begin(), readings.end(), split) == readings.end())
            readings.push_back(std::move(split));
    return readings;
}

TDynamicWord ReadComponents(const TInkMask& mask, const TLabelledMask& l, std::vector<int> group, int sp,
    TReadings& cache, std::vector<bool>& known)
{
    TDynamicWord word;
    TBox band { mask.width, mask.height, 0, 0 };
    for (int k : group)
        band.Add(l.boxes[std::size_t(k)]);
    std::sort(group.begin(), group.end(), [&](int a, int b) {
        return l.boxes[std::size_t(a)].left + l.boxes[std::size_t(a)].right
            < l.boxes[std::size_t(b)].left + l.boxes[std::size_t(b)].right;
    });
    // Each component reads as one letter, or as letters that touch when it is cut apart; the
    // first reading that makes a word wins, whole letters before cut ones.
    std::vector<std::vector<std::string>> options;
    for (int k : group) {
        const std::vector<std::string>& readings = ReadingsOf(mask, l, k, sp, cache, known);
        if (readings.empty()) {
            word.letters += '?';
            return word;
        }
        options.push_back(readings);
    }
    // sf gives way to any other word the readings make: an f read whole may hide the z that
    // touches it, and a piece cut from the m of mf may read as an s.
    std::vector<std::size_t> choice(options.size(), 0);
    std::string found;
    for (;;) {
        std::string letters;
        std::vector<int> smallTops;
        for (std::size_t i = 0; i < options.size(); ++i) {
            const std::string& reading = options[i][choice[i]];
            letters += reading;
            if (reading.find('f') == std::string::npos)
                smallTops.push_back(l.boxes[std::size_t(group[i])].top);
        }
        // The small letters of one word stand on one line.
        bool level = true;
        if (!smallTops.empty()) {
            const auto [lo, hi] = std::minmax_element(smallTops.begin(), smallTops.end());
            level = *hi - *lo <= 0.4 * sp;
        }
        if (level && DynamicKindOfLetters(letters) >= 0 && (found.empty() || found == "xf"))
            found = letters;
        if (!found.empty() && found != "xf")
            break;
        if (word.letters.empty())
            word.letters = letters;
        std::size_t i = 0;
        while (i < options.size() && ++choice[i] == options[i].size())
            choice[i++] = 0;
        if (i == options.size())
            break;
    }
    if (found.empty())
        return word;
    word.letters = found;
    word.nKind = DynamicKindOfLetters(word.letters);
    word.box
        = CRect(mask.left + band.left, mask.top + band.top, mask.left + band.right, mask.top + band.bottom);
    return word;
}

// An s and an f read as sf are checked against their size. An f stands well above and below the
// small letters, some two spaces tall, where the digits of a bar number stand side by side one
// space tall. An s and an f side by side are at most two and a half spaces wide: a pair wider than
// that is an sfz whose z is joined to the f. Returns false when the pair is no word.
bool CheckSforzando(TDynamicWord& word, int sp)
{
    if (word.box.Height() < 1.8 * sp)
        return false;
    if (word.box.Width() >= 2.7 * sp) {
        word.letters = "xfx";
        word.nKind = LOCMGR_DYN_SFZ;
    }
    return true;
}

// Whether the components `word` are part of a longer word of text, as the m and p of "sempre"
// and "tempo" or the P of "Presto" are: a letter-sized neighbour that touches the word or stands
// less than half a space beside it, on the small letters' line and as tall as they are, is one
// more letter of it. A note head or a bracket beside a marking stands off that line or is taller.
bool InsideTextWord(
    const TLabelledMask& l, const std::vector<int>& letters, const std::vector<int>& word, int sp)
{
    TBox box { l.width, 1 << 30, 0, 0 };
    // The small letters: the word's components whose top is lowest.
    int smallTop = 0;
    int smallHeight = 0;
    for (int k : word) {
        const TBox& b = l.boxes[std::size_t(k)];
        box.Add(b);
        if (b.top > smallTop) {
            smallTop = b.top;
            smallHeight = b.Height();
        } else if (b.top == smallTop) {
            smallHeight = std::min(smallHeight, b.Height());
        }
    }
    for (int k : letters) {
        if (std::find(word.begin(), word.end(), k) != word.end())
            continue;
        const TBox& b = l.boxes[std::size_t(k)];
        const int gap = std::max(b.left - box.right, box.left - b.right);
        if (gap > 0.45 * sp || gap < -0.2 * sp || b.bottom <= box.top || b.top >= box.bottom)
            continue;
        const bool onSmallLetters = std::abs(b.top - smallTop) <= 0.2 * sp
            && b.Height() <= smallHeight + 0.25 * sp && b.Height() >= 0.6 * smallHeight;
        // A capital stands on the line of the small letters after it, where a p's descender
        // reaches below them.
        const bool capital = word.size() == 1 && b.left >= box.right - 0.2 * sp
            && std::abs(b.bottom - box.bottom) <= 0.15 * sp && 10 * b.Height() >= 4 * box.Height()
            && 10 * b.Height() <= 8 * box.Height();
        if (onSmallLetters || capital)
            return true;
    }
    return false;
}

// Whether two dots flank the word's box at its middle height, one on either side, as they flank
// the slashed S of a segno; no letter of a marking has a dot beside it.
bool FlankedByDots(const TLabelledMask& l, const CRect& word, const TInkMask& mask, int sp)
{
    const int left = word.left - mask.left;
    const int right = word.right - mask.left;
    const int top = word.top - mask.top;
    const int bottom = word.bottom - mask.top;
    const int third = (right - left) / 3;
    bool onLeft = false;
    bool onRight = false;
    for (int k = 1; k <= l.count; ++k) {
        const TBox& b = l.boxes[std::size_t(k)];
        if (l.areas[std::size_t(k)] == 0 || b.Width() > 0.6 * sp || b.Height() > 0.6 * sp
            || b.Width() < 0.12 * sp || b.Height() < 0.12 * sp)
            continue;
        const int cx = (b.left + b.right) / 2;
        const int cy = (b.top + b.bottom) / 2;
        if (cy < top + (bottom - top) / 4 || cy > bottom - (bottom - top) / 4)
            continue;
        onLeft = onLeft || (cx >= left - sp / 2 && cx < left + third);
        onRight = onRight || (cx > right - third && cx <= right + sp / 2);
    }
    return onLeft && onRight;
}

// The mask without its vertical runs taller than any letter: a barline or a long stem that a
// letter touches would make one shape of them, larger than any word.
TInkMask WithoutTallRuns(const TInkMask& mask, int sp)
{
    TInkMask out = mask;
    const int tallest = int(3.4 * sp);
    for (int x = 0; x < mask.width; ++x) {
        for (int y = 0; y < mask.height;) {
            if (!mask.At(x, y)) {
                ++y;
                continue;
            }
            int end = y;
            while (end < mask.height && mask.At(x, end))
                ++end;
            if (end - y > tallest)
                for (int k = y; k < end; ++k)
                    out.ink[std::size_t(k) * mask.width + x] = 0;
            y = end;
        }
    }
    return out;
}

} // namespace

std::vector<TDynamicWord> ReadDynamicWords(const TInkMask& page, int sp)
{
    std::vector<TDynamicWord> words;
    if (page.width <= 0 || page.height <= 0 || sp <= 0)
        return words;
    const TInkMask mask = WithoutTallRuns(page, sp);
    TLabelledMask l = LabelInk(mask, sp);
    TReadings cache(std::size_t(l.count) + 1);
    std::vector<bool> known(std::size_t(l.count) + 1, false);
    const std::vector<int> joined = JoinBrokenLettersBesideF(l, sp);
    for (int k : joined) {
        cache[std::size_t(k)] = { "x" };
        known[std::size_t(k)] = true;
    }
    // Letters: neither specks nor ink cut by the window's edge, which is part of something larger.
    std::vector<int> letters;
    for (int k = 1; k <= l.count; ++k) {
        const TBox& b = l.boxes[std::size_t(k)];
        if (LetterSized(b, sp) && b.left > 0 && b.top > 0 && b.right < mask.width && b.bottom < mask.height)
            letters.push_back(k);
    }
    // Lines of letters close together; each line is read as words of up to three letters, the
    // longest word first, so that a note or a bracket beside a word does not hide it.
    const auto near = [&](int a, int b) {
        const TBox& p = l.boxes[std::size_t(a)];
        const TBox& q = l.boxes[std::size_t(b)];
        const int gap = std::max(p.left - q.right, q.left - p.right);
        const int overlap = std::min(p.bottom, q.bottom) - std::max(p.top, q.top);
        return gap <= 0.45 * sp && overlap >= 0.5 * std::min(p.Height(), q.Height());
    };
    std::vector<int> line(letters.size(), -1);
    for (std::size_t i = 0; i < letters.size(); ++i) {
        if (line[i] >= 0)
            continue;
        line[i] = int(i);
        for (std::vector<std::size_t> open { i }; !open.empty();) {
            const std::size_t a = open.back();
            open.pop_back();
            for (std::size_t b = 0; b < letters.size(); ++b) {
                if (line[b] < 0 && near(letters[a], letters[b])) {
                    line[b] = int(i);
                    open.push_back(b);
                }
            }
        }
    }
    for (std::size_t i = 0; i < letters.size(); ++i) {
        if (line[i] != int(i))
            continue;
        std::vector<int> members;
        for (std::size_t k = 0; k < letters.size(); ++k) {
            if (line[k] == int(i))
                members.push_back(letters[k]);
        }
        std::sort(members.begin(), members.end(), [&](int a, int b) {
            return l.boxes[std::size_t(a)].left + l.boxes[std::size_t(a)].right
                < l.boxes[std::size_t(b)].left + l.boxes[std::size_t(b)].right;
        });
        for (std::size_t start = 0; start < members.size();) {
            std::size_t taken = 1;
            for (std::size_t n = std::min<std::size_t>(3, members.size() - start); n > 0; --n) {
                TDynamicWord word = ReadComponents(mask, l,
                    std::vector<int>(
                        members.begin() + std::ptrdiff_t(start), members.begin() + std::ptrdiff_t(start + n)),
                    sp, cache, known);
                // A lone letter, or the s and f of sf, may as well be part of the other ink on
                // its line: they are words only when they stand alone.
                const bool alone = n == members.size();
                if (word.letters == "xf" && alone && !CheckSforzando(word, sp))
                    word.nKind = -1;
                // Pieces joined beside an f are the small letters of sfz only: the broken m of mf
                // joins as well.
                if (word.letters == "xf"
                    && std::any_of(members.begin() + std::ptrdiff_t(start),
                        members.begin() + std::ptrdiff_t(start + n), [&joined](int k) {
                            return std::find(joined.begin(), joined.end(), k) != joined.end();
                        }))
                    word.nKind = -1;
                if (word.nKind >= 0
                    && InsideTextWord(l, letters,
                        std::vector<int>(members.begin() + std::ptrdiff_t(start),
                            members.begin() + std::ptrdiff_t(start + n)),
                        sp))
                    word.nKind = -1;
                if (word.nKind >= 0 && FlankedByDots(l, word.box, mask, sp))
                    word.nKind = -1;
                // An f stands some two spaces tall or more in every font: digits side by side, as
                // of a bar number, that read as letters with an f are half that.
                if (word.nKind >= 0 && word.letters.find('f') != std::string::npos
                    && word.box.Height() < 1.8 * sp)
                    word.nKind = -1;
                // Every font's f stands under three spaces tall; a taller shape read as one, such
                // as a segno's slashed S, is none.
                if (word.nKind >= 0 && word.letters.find('f') != std::string::npos
                    && word.box.Height() > 3.4 * sp)
                    word.nKind = -1;
                if (word.nKind >= 0 && (alone || (word.letters.size() > 1 && word.letters != "xf"))) {
                    words.push_back(std::move(word));
                    taken = n;
                    break;
                }
            }
            start += taken;
        }
    }
    std::sort(words.begin(), words.end(),
        [](const TDynamicWord& a, const TDynamicWord& b) { return a.box.left < b.box.left; });
    return words;
}

char ClassifyLargestLetter(const TInkMask& mask, int sp)
{
    return ClassifyDynamicLetter(LargestPart(mask), sp);
}

bool StandsInTextWord(const TInkMask& mask, const CRect& box, int sp)
{
    if (mask.width <= 0 || mask.height <= 0 || sp <= 0)
        return false;
    const TLabelledMask l = LabelInk(mask, sp);
    std::vector<int> letters;
    std::vector<int> word;
    for (int k = 1; k <= l.count; ++k) {
        const TBox& b = l.boxes[std::size_t(k)];
        if (!LetterSized(b, sp))
            continue;
        letters.push_back(k);
        const int x = mask.left + (b.left + b.right) / 2;
        const int y = mask.top + (b.top + b.bottom) / 2;
        if (x >= box.left && x < box.right && y >= box.top && y < box.bottom)
            word.push_back(k);
    }
    return !word.empty() && InsideTextWord(l, letters, word, sp);
}

bool HoldsLineOfText(const TInkMask& mask, int sp)
{
    if (mask.width <= 0 || mask.height <= 0 || sp <= 0)
        return false;
    std::vector<int> labels;
    std::vector<TBox> boxes;
    std::vector<int> areas;
    const int count = LabelRegions(mask.ink, mask.width, mask.height, 1, true, labels, boxes, areas);
    // Letters and the syllables of letters that touch: neither the notes, stems and beams that
    // reach the mask's edge, nor specks. Across its middle a syllable is crossed by a stroke
    // at least every 0.6 spaces; the flat pieces of tuplet brackets, slurs, accents and ledger
    // lines, and note heads, are crossed by fewer.
    std::vector<TBox> letters;
    for (int k = 1; k <= count; ++k) {
        const TBox& b = boxes[std::size_t(k)];
        if (b.top == 0 || b.left == 0 || b.bottom == mask.height || b.right == mask.width
            || b.Height() < 0.5 * sp || b.Height() > 1.8 * sp || b.Width() > 4 * sp)
            continue;
        int strokes = 0;
        for (int y = b.top + 4 * b.Height() / 10; y <= b.top + 7 * b.Height() / 10; ++y) {
            int row = 0;
            for (int x = b.left; x < b.right; ++x)
                if (labels[std::size_t(y) * mask.width + x] == k
                    && (x == b.left || labels[std::size_t(y) * mask.width + x - 1] != k))
                    ++row;
            strokes = std::max(strokes, row);
        }
        if (10 * b.Width() <= 6 * sp * strokes)
            letters.push_back(b);
    }
    // A line of text stands on one baseline: its letters end within a quarter of a space of each
    // other, the tops of the short and tall ones within a space. Lyrics are syllables apart, where
    // a word of expression over a staff, as "sempre", is one word.
    std::sort(letters.begin(), letters.end(), [](const TBox& a, const TBox& b) { return a.left < b.left; });
    for (const TBox& a : letters) {
        int onLine = 0;
        int words = 0;
        int left = a.left;
        int right = -sp;
        for (const TBox& b : letters) {
            // A letter with a descender, off the baseline, still fills its place in a word.
            if (b.bottom <= a.top || b.top >= a.bottom)
                continue;
            if (b.left - right >= 0.6 * sp)
                ++words;
            right = std::max(right, b.right);
            if (std::abs(b.bottom - a.bottom) > 0.25 * sp || std::abs(b.top - a.top) > 0.9 * sp)
                continue;
            ++onLine;
            left = std::min(left, b.left);
        }
        if (onLine >= 4 && words >= 2 && right - left >= 5 * sp)
            return true;
    }
    return false;
}

bool EndsBelowTheTallLetters(const TInkMask& word)
{
    const int end = std::max(word.width / 5, 1);
    const int top = std::max(word.height / 8, 1);
    for (int y = 0; y < top; ++y)
        for (int x = 0; x < end; ++x)
            if (word.At(x, y) || word.At(word.width - 1 - x, y))
                return false;
    return word.width > 0 && word.height > 0;
}

TDynamicWord ReadDynamicWord(const TInkMask& mask, const CRect& seed, int sp)
{
    for (TDynamicWord& word : ReadDynamicWords(mask, sp)) {
        if (word.box.right > seed.left && word.box.left < seed.right && word.box.bottom > seed.top
            && word.box.top < seed.bottom)
            return word;
    }
    return {};
}

} // namespace qm
