#include "recognition/run/pagepreparation.h"

#include "imaging/imagelib.h"
#include "imaging/imageops.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

namespace qm {

namespace {

struct TPixDeleter
{
    void operator()(Pix* p) const { pixDestroy(&p); }
};
using TPixPtr = std::unique_ptr<Pix, TPixDeleter>;

// Inks a staff line drawn back: `thickness` rows centred on y, from x0 to x1, kept inside the page.
void DrawStaffLineRows(l_uint32* data, int wpl, int w, int h, double y, int thickness, int x0, int x1)
{
    const int y0 = int(std::lround(y - (thickness - 1) / 2.0));
    for (int t = 0; t < thickness; ++t) {
        const int row = y0 + t;
        if (row < 0 || row >= h)
            continue;
        for (int x = std::max(0, x0); x <= std::min(w - 1, x1); ++x)
            data[std::size_t(row) * wpl + (x >> 5)] |= l_uint32(1) << (31 - (x & 31));
    }
}

// Staff spaces from 5 pixels (a 75 dpi scan) to 80 (a 600 dpi scan of large print).
constexpr int kMaxRun = 96;
// Specks this small are noise at the resolutions recognition works at; a page with more of them
// than that is a noisy page.
constexpr int kTinySpeck = 2;
constexpr int kNoisySpecks = 300;
// The staff space, in pixels, of a page engraved at the usual staff size and scanned at 300 dpi:
// the working resolution is chosen so that the page's staff space comes near it.
constexpr double kUsualSpaceAt300 = 20.0;
constexpr int kMinWorkingDpi = 150;
constexpr int kMaxWorkingDpi = 600;
// Enlarge a page whose staff space is smaller than this, unless the enlarged page would pass the
// size of a large page at 600 dpi (its grey copy is made on the way).
constexpr int kSmallSpace = 15;
constexpr double kMaxEnlargedPixels = 80e6;
// A page whose ink runs, across and down, hold fewer single pixels than one in this many bled
// (ink that spread a pixel all round holds none): engravings scanned clean hold one in a
// thousand and more, blurred ones one in two thousand and more. Fewer runs than the least are
// too little ink to tell.
constexpr long kBledRunsPerSingle = 10000;
constexpr long kFewestRunsToTellBleed = 5000;
// A page whose ink a 2x2 closing grows by fewer than one pixel in this many lost a pixel off every
// stroke: engravings scanned clean grow by one in a thousand and more, blurred ones by one in six
// thousand and more; worn ones not at all. Less ink than the least is too little to tell.
constexpr long kInkPerWornNotch = 100000;
constexpr l_int32 kFewestInkToTellWear = 20000;
// Turns smaller than this leave the staff lines within a pixel across a page.
constexpr double kLevelDegrees = 0.05;
// The halves of a page that was turned, not bent, agree on its skew within this.
constexpr double kBentDegrees = 0.25;
constexpr int kThinLineRatio = 20;
// Faded lines are drawn back at this staff space and more: smaller spaces fit a noisy page's
// stray strokes, and a page that small is enlarged four times over.
constexpr double kMinFadedSpace = 12;
// A page that lost a staff's worth of lines to the scan lost as much of every other stroke.
constexpr int kThinnedPageLines = 5;
// The lines a system's first and last staves lost, at least, where an inner staff that lost all of
// its own is drawn back at its clef.
constexpr int kLostOuterLines = 2;
// The fewest lines a half of the measured space apart, two pairs, that tell the space was measured
// twice.
constexpr std::size_t kFewestHalfSpacePairs = 4;
// The most ink, as a share of the staff's width, a row holds where a thinned scan took its line.
constexpr double kFadedLineShare = 0.1;
// The fewest spaces from one staff's top line to the next one's in a system of two staves.
constexpr double kFewestSpacesBetweenStaves = 9;
// A page whose staff lines rise and fall by this much across it is straightened.
constexpr double kBentPixels = 2.5;
// A staff that lost every line takes the place where its clef shares this much of its ink with a
// placed staff's clef: clefs of one kind share two fifths of it and more, of two kinds a quarter
// at most.
constexpr double kClefAlikeShare = 0.35;
// Crossings a few pixels apart are as often beams, tuplet brackets and lyrics' strokes: staves
// drawn back from crossings are at least this many pixels a space.
constexpr double kMinCrossedSpace = 10;
// A staff drawn back from crossings kept this many of its lines at most: every other one.
constexpr int kMostLinesKept = 2;
// The stub a faded line leaves beside a barline reaches this many pixels at most, and a blur
// spreads it over this many rows at most.
constexpr int kStubReach = 4;
constexpr int kStubRows = 7;
// Upright strokes (stems, barlines) are at most this many pixels wide at the working scales;
// engravers draw them at an eighth of a staff space and more, and a scan that thinned them leaves
// them narrower than this share of the space.
constexpr int kMostStrokeWidth = 5;
constexpr double kFineStrokeRatio = 0.115;
// Upright strokes wider than this share of the space on an enlarged page were made bolder by the
// low resolution: engraved stems measure up to a fifth of a space, or a little more on small staves.
constexpr double kBoldStrokeRatio = 0.22;
// Rows of upright strokes a page needs to tell their width: a few dozen stems.
constexpr int kFewestStrokeRows = 1000;
// A pixel at this resolution and finer is narrower than any stroke an engraver draws: upright
// strokes a pixel wide there were thinned by the scan.
constexpr int kHairlineDpi = 300;
// A row along a staff's place holding this share of ink and more holds its line, broken or short;
// where a line faded, the notes, beams and slurs across its place leave a quarter at most.
constexpr double kLineThereShare = 0.4;
// Strokes crossing a row at a line's ink, at least, for the row to be a faded staff line.
constexpr int kMinCrossings = 4;
// Filled heads are found as the blobs an opening by this brick leaves, and tell the staff space
// where at least this many agree on their height.
constexpr int kHeadProbeBrick = 5;
constexpr int kFewestHeads = 12;
// Two staves' lines reaching across half the page at least show the page kept its staff lines.
constexpr std::size_t kFewestStaffLines = 10;
// Staves that lost every line and barline come back at their clefs on pages whose staves reach
// this many spaces across at least. The clefs' heights, in spaces: a bass clef's three and more (a
// thinned scan takes a little off), an alto clef's four, a treble clef's seven or eight with its
// octave figure; the treble clef's top stands this far over the top line.
constexpr int kLeastStaffSpaces = 20;
constexpr double kLeastClefSpaces = 2.6;
constexpr double kLeastTrebleClefSpaces = 5.5;
constexpr double kMostClefSpaces = 9;
constexpr double kTrebleClefOverTopLine = 1.4;
// The least of a staff's rows, in spaces, a clef that stands at the staff holds without a break.
constexpr double kLeastClefRunSpaces = 2.5;
// How far a staff placed by lines kept one in two may stand off the one its clef shows, in spaces.
constexpr int kSpacesOff[] = { -2, -1, 1, 2 };
// A C clef is four spaces tall, a bass clef some three and a third.
constexpr double kLeastCClefSpaces = 3.7;

int BitCount(std::uint32_t v)
{
    return __builtin_popcount(v);
}

// Clears the pixels past the width in each row's last word.
void ClearRowPadding(Pix* p)
{
    const int w = pixGetWidth(p);
    if (w % 32 == 0)
        return;
    const int wpl = pixGetWpl(p);
    const std::uint32_t keep = ~std::uint32_t(0) << (32 - w % 32);
    l_uint32* data = pixGetData(p);
    for (int y = 0; y < pixGetHeight(p); ++y)
        data[std::size_t(y) * wpl + (w - 1) / 32] &= keep;
}

// Whether the page's ink is its set bits: the paper is the majority of a page's pixels.
bool InkIsSetBit(const TImage* pPage)
{
    const int w = ImgGetWidth(pPage);
    const int h = ImgGetHeight(pPage);
    const int fullBytes = w / 8;
    std::int64_t set = 0;
    for (int y = 0; y < h; ++y)
        set += ImgCountSetBits(ImgGetRow(pPage, y), std::size_t(fullBytes));
    return 2 * set < std::int64_t(fullBytes) * 8 * h;
}

// A new 1-bit image of the pix's size with its ink written as the given bit value.
TImage* PageFromInkPix(Pix* pInk, bool bInkIsSet)
{
    const int w = pixGetWidth(pInk);
    const int h = pixGetHeight(pInk);
    TImage* pPage = ImgNew();
    if (!pPage)
        return nullptr;
    if (ImgCreate(pPage, h, w, IMG_TYPE_BILEVEL) != IMG_OK) {
        ImgFree(pPage);
        return nullptr;
    }
    const int wpl = pixGetWpl(pInk);
    const int bytes = std::min(ImgGetStride(pPage), wpl * 4);
    const l_uint32* data = pixGetData(pInk);
    for (int y = 0; y < h; ++y) {
        BYTE* row = ImgGetRow(pPage, y);
        const l_uint32* line = data + std::size_t(y) * wpl;
        for (int b = 0; b < bytes; ++b) {
            const BYTE v = BYTE(line[b >> 2] >> (24 - 8 * (b & 3)));
            row[b] = bInkIsSet ? v : BYTE(~v);
        }
    }
    return pPage;
}

// Moves the new image's block into the page's record, keeping the page's palette and
// resolutions.
void ReplacePage(TImage* pPage, TImage* pNew, int nDpi)
{
    RGBQUAD palette[2];
    std::memcpy(palette, ImgGetPalette(pPage), sizeof(palette));
    ImgFreeBlock(pPage);
    *pPage = *pNew;
    pNew->pHeader = nullptr;
    ImgFree(pNew);
    std::memcpy(ImgGetPalette(pPage), palette, sizeof(palette));
    ImgSetDpiX(pPage, nDpi);
    ImgSetDpiY(pPage, nDpi);
}

} // namespace

// Staff lines one pixel thick vanish when a scan thins or blurs the page; the barlines, thicker,
// survive and still span each system from its first staff's top line to its last staff's bottom
// line, and a few staff lines drawn two pixels thick survive as well. They fix the staff space
// and where the first and last staves of each system lie.
namespace {

struct TSpan
{
    int from = 0; // first pixel
    int to = 0; // last pixel
    int at = 0; // the row or column
};

struct TLongLine
{
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    double Centre() const { return (y0 + y1) / 2.0; }
};

struct TSystemSpan
{
    int top = 0, bottom = 0; // the barlines' ends
    int x0 = 0, x1 = 0;
    std::vector<double> lines; // centres of the surviving staff lines
    int anchored = 0; // those in the first or last staff, which the barlines' ends place
};

// Ink pixels of a 1-bit page inside a box.
int InkInBox(Pix* pInk, int x, int y, int w, int h)
{
    l_int32 filled = 0;
    Box* box = boxCreate(x, y, w, h);
    if (box)
        pixCountPixelsInRect(pInk, box, &filled, nullptr);
    boxDestroy(&box);
    return filled;
}

bool InkAt(const l_uint32* data, int wpl, int x, int y)
{
    return (data[std::size_t(y) * wpl + (x >> 5)] >> (31 - (x & 31))) & 1;
}

// The ink of the 32 columns from x on in row y, the first column in the top bit (as InkAt reads a
// word); columns and rows off the image hold none.
std::uint32_t InkBitsAt(const l_uint32* data, int wpl, int w, int h, int x, int y)
{
    if (y < 0 || y >= h || x >= w || x <= -32)
        return 0;
    const l_uint32* row = data + std::size_t(y) * wpl;
    const int word = x >= 0 ? x >> 5 : -1;
    const int shift = x - 32 * word;
    const std::uint32_t first = word >= 0 ? row[word] : 0;
    const std::uint32_t second = word + 1 < wpl ? row[word + 1] : 0;
    std::uint32_t bits = shift ? (first << shift) | (second >> (32 - shift)) : first;
    if (x < 0)
        bits &= 0xffffffffu >> -x;
    if (x + 32 > w)
        bits &= ~((std::uint32_t(1) << (x + 32 - w)) - 1);
    return bits;
}

// Reads a 1-bit page's pixels anywhere: outside the page is paper.
auto BoundedInk(Pix* pInk)
{
    const int w = pixGetWidth(pInk);
    const int h = pixGetHeight(pInk);
    const int wpl = pixGetWpl(pInk);
    const l_uint32* data = pixGetData(pInk);
    return [=](int x, int y) { return x >= 0 && x < w && y >= 0 && y < h && InkAt(data, wpl, x, y); };
}

// Where a staff drawn back from the ends of barlines lies as the ink its faded lines left shows:
// a blur shortens the barlines' ends by a pixel or two, and with them the space they measure,
// while the stubs beside the stems and barlines that crossed the lines, and the pieces of the
// lines that survived, still mark their rows. The top row and space of the five rows within
// kStaffFitReach pixels and a fraction of a pixel of the space given that cross the most ink
// between x0 and x1; those given where none cross more.
constexpr double kStaffFitReach = 3;
constexpr double kStaffFitSpace = 0.5;
std::pair<double, double> FitStaffRows(Pix* pInk, double top, double space, int x0, int x1)
{
    const int w = pixGetWidth(pInk);
    const int h = pixGetHeight(pInk);
    const int wpl = pixGetWpl(pInk);
    const l_uint32* data = pixGetData(pInk);
    x0 = std::max(0, x0);
    x1 = std::min(w - 1, x1);
    const int first = int(std::floor(top - kStaffFitReach)) - 1;
    const int last = int(std::ceil(top + 4 * (space + kStaffFitSpace) + kStaffFitReach)) + 1;
    if (x1 <= x0 || first < 0 || last >= h)
        return { top, space };
    std::vector<int> inkOfRow(std::size_t(last - first + 1), 0);
    for (int y = first; y <= last; ++y)
        for (int x = x0; x <= x1; ++x)
            inkOfRow[std::size_t(y - first)] += InkAt(data, wpl, x, y);
    const auto inkAtRow = [&](double y) {
        const int below = int(std::floor(y));
        const double part = y - below;
        return inkOfRow[std::size_t(below - first)] * (1 - part)
            + inkOfRow[std::size_t(below + 1 - first)] * part;
    };
    const auto score = [&](double t, double s) {
        double sum = 0;
        for (int k = 0; k < 5; ++k)
            sum += inkAtRow(t + k * s);
        return sum;
    };
    double bestTop = top, bestSpace = space, best = score(top, space);
    for (double dy = -kStaffFitReach; dy <= kStaffFitReach; dy += 0.5)
        for (double ds = -kStaffFitSpace; ds <= kStaffFitSpace; ds += 0.25) {
            const double sum = score(top + dy, space + ds);
            if (sum > best) {
                best = sum;
                bestTop = top + dy;
                bestSpace = space + ds;
            }
        }
    return { bestTop, bestSpace };
}

// Calls run(from, to) for every horizontal ink run of row y, to exclusive; each run's ends are
// found a word at a time, by the leading bits.
template <class TRun> void ForEachInkRun(const l_uint32* data, int wpl, int w, int y, TRun run)
{
    const l_uint32* row = data + std::size_t(y) * wpl;
    const int words = (w + 31) / 32;
    // The first column at or after x whose bit is set (or, with bInvert, clear); w when none is.
    const auto next = [&](int x, bool bInvert) {
        int word = x >> 5;
        if (word >= words)
            return w;
        l_uint32 bits = (bInvert ? ~row[word] : row[word]) & (~l_uint32(0) >> (x & 31));
        while (bits == 0) {
            if (++word >= words)
                return w;
            bits = bInvert ? ~row[word] : row[word];
        }
        return std::min(w, (word << 5) + __builtin_clz(bits));
    };
    for (int x = next(0, false); x < w;) {
        const int to = next(x, true);
        run(x, to);
        x = to < w ? next(to, false) : w;
    }
}

// The pix without its ink specks, components that fit in a size x size box.
TPixPtr WithoutSpecks(Pix* pInk, int nSize, int& nRemoved)
{
    return TPixPtr(WithoutSmallComponents(pInk, nSize, true, nRemoved));
}

// The pix with its paper components that fit in a size x size box turned to ink.
TPixPtr WithoutHoles(Pix* pInk, int nSize, int& nFilled)
{
    TPixPtr paper(pixInvert(nullptr, pInk));
    if (!paper)
        return nullptr;
    TPixPtr openPaper(WithoutSmallComponents(paper.get(), nSize, false, nFilled));
    if (!openPaper)
        return nullptr;
    TPixPtr filled(pixInvert(nullptr, openPaper.get()));
    if (filled)
        ClearRowPadding(filled.get());
    return filled;
}

// The width of the page's upright strokes (stems, barlines): the most frequent width of the
// horizontal ink runs up to nMost pixels that the rows above and below continue unchanged, and the
// mean of those widths in pMean. 0 when fewer than nFewest rows show such a stroke: the page has
// too few stems to tell.
int MeasureStrokeWidth(Pix* pInk, int nMost, int nFewest, double* pMean = nullptr)
{
    std::vector<long> counts(nMost + 1, 0);
    const int w = pixGetWidth(pInk);
    const int h = pixGetHeight(pInk);
    const int wpl = pixGetWpl(pInk);
    const l_uint32* data = pixGetData(pInk);
    // The same run, with paper either side, in row y.
    const auto sameRun = [&](int y, int x0, int x1) {
        if (x0 > 0 && InkAt(data, wpl, x0 - 1, y))
            return false;
        if (x1 + 1 < w && InkAt(data, wpl, x1 + 1, y))
            return false;
        for (int x = x0; x <= x1; ++x) {
            if (!InkAt(data, wpl, x, y))
                return false;
        }
        return true;
    };
    for (int y = 1; y + 1 < h; ++y) {
        ForEachInkRun(data, wpl, w, y, [&](int from, int to) {
            const int run = to - from;
            if (run <= nMost && sameRun(y - 1, from, to - 1) && sameRun(y + 1, from, to - 1))
                ++counts[run];
        });
    }
    int mode = 0;
    long n = 0;
    double sum = 0;
    for (int i = 1; i <= nMost; ++i) {
        if (counts[i] > counts[mode])
            mode = i;
        n += counts[i];
        sum += double(i) * counts[i];
    }
    if (pMean)
        *pMean = n > 0 ? sum / n : 0;
    return n >= nFewest ? mode : 0;
}

// The horizontal ink runs of at least nMin pixels, joined across touching rows into lines.
std::vector<TLongLine> LongHorizontalLines(Pix* pInk, int nMin)
{
    const int w = pixGetWidth(pInk);
    const int h = pixGetHeight(pInk);
    const int wpl = pixGetWpl(pInk);
    const l_uint32* data = pixGetData(pInk);
    std::vector<TLongLine> lines;
    std::vector<std::size_t> open; // lines that reached the previous row
    for (int y = 0; y < h; ++y) {
        std::vector<std::size_t> reached;
        ForEachInkRun(data, wpl, w, y, [&](int from, int x) {
            if (x - from < nMin)
                return;
            std::size_t joined = lines.size();
            for (std::size_t i : open) {
                if (lines[i].x0 < x && lines[i].x1 >= from) {
                    joined = i;
                    break;
                }
            }
            if (joined == lines.size()) {
                lines.push_back({ from, x - 1, y, y });
            } else {
                TLongLine& l = lines[joined];
                l.x0 = std::min(l.x0, from);
                l.x1 = std::max(l.x1, x - 1);
                l.y1 = y;
            }
            reached.push_back(joined);
        });
        open = std::move(reached);
    }
    return lines;
}

// The vertical ink runs of at least nMin pixels, in the order they end (by row, then column). Only
// the bits that differ from the row above start or end a run, so unchanged words cost one compare.
std::vector<TSpan> LongVerticalRuns(Pix* pInk, int nMin)
{
    const int w = pixGetWidth(pInk);
    const int h = pixGetHeight(pInk);
    const int wpl = pixGetWpl(pInk);
    const l_uint32* data = pixGetData(pInk);
    std::vector<TSpan> runs;
    std::vector<int> start(w, -1);
    for (int y = 0; y <= h; ++y) {
        for (int word = 0; word < wpl; ++word) {
            const l_uint32 v = y < h ? data[std::size_t(y) * wpl + word] : 0;
            const l_uint32 above = y > 0 ? data[std::size_t(y - 1) * wpl + word] : 0;
            for (l_uint32 changed = v ^ above; changed != 0;) {
                const int bit = __builtin_clz(changed);
                changed &= ~(l_uint32(0x80000000u) >> bit);
                const int x = word * 32 + bit;
                if (x >= w)
                    break;
                if ((v << bit) & 0x80000000u) {
                    start[x] = y;
                } else {
                    if (y - start[x] >= nMin)
                        runs.push_back({ start[x], y - 1, x });
                    start[x] = -1;
                }
            }
        }
    }
    return runs;
}

// The staff lines' thickness among long lines: beams and slurs among them are thicker. 1 for none.
int MedianThickness(const std::vector<TLongLine>& lines)
{
    std::vector<int> thicknesses;
    for (const TLongLine& line : lines)
        thicknesses.push_back(line.y1 - line.y0 + 1);
    if (thicknesses.empty())
        return 1;
    std::nth_element(thicknesses.begin(), thicknesses.begin() + thicknesses.size() / 2, thicknesses.end());
    return thicknesses[thicknesses.size() / 2];
}

// Whether the distance d lies within a staff's height of space s and within a pixel or so of a
// whole number of its spaces; that number goes to pSpaces.
bool OnWholeSpaces(double d, double s, int* pSpaces = nullptr)
{
    if (s <= 0 || d < -1.5 || d > 4 * s + 1.5)
        return false;
    const double k = std::round(d / s);
    if (pSpaces)
        *pSpaces = int(k);
    return std::fabs(d - k * s) <= 1.2;
}

// The staff space that puts the most of the distances given on whole numbers of spaces up to a
// staff's height, and the fewest off them, each off them counting nMissWeight; the larger of equal
// fits. 0 when none fits.
double FitStaffSpace(
    const std::vector<double>& distances, double dMinSpace, double dMaxSpace, int nMissWeight)
{
    double best = 0;
    int bestScore = 0;
    for (double s = std::max(1.0, dMinSpace); s <= dMaxSpace; s += 0.05) {
        int score = 0;
        for (double d : distances) {
            if (d > 4 * s + 1.5)
                continue;
            score += OnWholeSpaces(d, s) ? 1 : -nMissWeight;
        }
        if (score >= bestScore && score > 0) {
            bestScore = score;
            best = s;
        }
    }
    // The search steps and its tolerance leave the space a little long; the distances that fit
    // give it to a fraction of a pixel. Where only lines at a barline's end fit, no distance told
    // one space from another: the middle of the range stands.
    double sumKD = 0, sumKK = 0;
    for (double d : distances) {
        int k = 0;
        if (OnWholeSpaces(d, best, &k) && k >= 1) {
            sumKD += k * d;
            sumKK += k * k;
        }
    }
    if (best > 0 && sumKK == 0)
        return (std::max(1.0, dMinSpace) + dMaxSpace) / 2;
    return sumKK > 0 ? sumKD / sumKK : best;
}

// Where every line faded, the barlines of lone staves give the space exactly: runs of one length,
// four spaces of the range given, sharing their ends at three columns and more spread over a third
// of the page (stems of one length stand closer). 0 when none do.
double SpaceOfLoneStaffBarlines(
    const std::vector<TSpan>& runs, double dLeastSpace, double dMostSpace, int nWidth)
{
    const double lowest = 4 * dLeastSpace;
    const double highest = 4 * dMostSpace;
    std::map<std::pair<int, int>, std::vector<int>> columnsOfEnds;
    for (const TSpan& r : runs) {
        const int length = r.to - r.from;
        if (length >= lowest && length <= highest)
            columnsOfEnds[{ r.from, r.to }].push_back(r.at);
    }
    std::vector<int> lengthCounts(int(highest) + 2, 0);
    for (const auto& [ends, columns] : columnsOfEnds) {
        int bars = 1;
        for (std::size_t j = 1; j < columns.size(); ++j)
            bars += columns[j] - columns[j - 1] > 4;
        if (bars >= 3 && 3 * (columns.back() - columns.front()) >= nWidth)
            lengthCounts[ends.second - ends.first] += bars;
    }
    const auto most = std::max_element(lengthCounts.begin(), lengthCounts.end());
    return *most > 0 ? (most - lengthCounts.begin()) / 4.0 : 0.0;
}

// The ink across an upright run's end rows, a pixel in, to at most nMost pixels each side: a
// barline's ends where the staff lines faded show its own width, a stem's end its head's or its
// beam's, a barline's end at a surviving staff line the line's.
template <class TInk> std::pair<int, int> EndWidths(const TInk& ink, const TSpan& r, int nMost)
{
    const auto inkWidth = [&ink, nMost](int x, int y) {
        int left = x, right = x;
        while (ink(left - 1, y) && x - left < nMost)
            --left;
        while (ink(right + 1, y) && right - x < nMost)
            ++right;
        return right - left + 1;
    };
    return { inkWidth(r.at, r.from + 1), inkWidth(r.at, r.to - 1) };
}

// Whether both ends of an upright run are bare, as a barline's are where the staff lines faded.
template <class TInk> bool EndsBare(const TInk& ink, const TSpan& r)
{
    const auto [top, bottom] = EndWidths(ink, r, kMostStrokeWidth + 2);
    return top <= kMostStrokeWidth + 2 && bottom <= kMostStrokeWidth + 2;
}

// Whether an upright run ends in a notehead: ink at an end wider than a stroke, narrower than two
// spaces (a staff line or a beam group reaches further).
template <class TInk> bool EndsInHead(const TInk& ink, const TSpan& r, int nSpace)
{
    const auto [top, bottom] = EndWidths(ink, r, 2 * nSpace);
    const auto head = [nSpace](int width) { return width > kMostStrokeWidth + 2 && width < 2 * nSpace; };
    return head(top) || head(bottom);
}

std::vector<TSpan> BareEndedRuns(Pix* pInk, const std::vector<TSpan>& runs)
{
    const auto ink = BoundedInk(pInk);
    std::vector<TSpan> bare;
    std::copy_if(runs.begin(), runs.end(), std::back_inserter(bare),
        [&ink](const TSpan& r) { return EndsBare(ink, r); });
    return bare;
}

// Where each lone staff kept a line or two and the closing barline on the margin, those barlines
// give the space: the commonest length, within a pixel, among the strokes crossing a line's right
// end, where three lines and more agree; a barline reaches the outer edges of the outer lines. 0
// when fewer agree.
double SpaceOfClosingBarlines(const std::vector<TLongLine>& lines, const std::vector<TSpan>& runs)
{
    int rightMargin = 0;
    for (const TLongLine& line : lines)
        rightMargin = std::max(rightMargin, line.x1);
    std::vector<int> lengths; // one a line: the longest stroke crossing its end
    for (const TLongLine& line : lines) {
        if (line.x1 < rightMargin - 4)
            continue;
        int longest = 0;
        for (const TSpan& r : runs) {
            if (std::abs(r.at - line.x1) <= 4 && r.from <= line.y0 && r.to >= line.y1)
                longest = std::max(longest, r.to - r.from + 1);
        }
        if (longest > 0)
            lengths.push_back(longest);
    }
    int bestLength = 0, bestCount = 0;
    for (int length : lengths) {
        const auto agree = std::count_if(
            lengths.begin(), lengths.end(), [length](int other) { return std::abs(other - length) <= 1; });
        if (agree > bestCount) {
            bestCount = int(agree);
            bestLength = length;
        }
    }
    const int lineThickness = MedianThickness(lines);
    return bestCount >= 3 ? (bestLength - lineThickness) / 4.0 : 0.0;
}

// Where a system's staff lines begin, at or left of x0 where its lines or barlines were found to
// begin, between the rows top and bottom (its barlines' ends). Clef, key and time signature stand
// left of the first barline, on the lines' rows. A system of several staves begins at its start
// line, the first column its barlines' height of ink, left of which its brace or bracket stands;
// without one, at x0. A lone staff begins half a space before the leftmost ink on its rows that
// reaches x0 with no gap wider than a dozen spaces (stems and lines lost, heads stand far apart).
template <class TInk>
int SystemStart(const TInk& ink, int x0, int top, int bottom, bool bSeveralStaves, double space)
{
    const auto barlineHigh = [&](int x) {
        for (int y = top + 1; y < bottom; ++y)
            if (!ink(x, y))
                return false;
        return true;
    };
    // Ink a third of a space high at least: a clef's, an accidental's or a head's, not a speck's.
    const int leastRun = std::max(3, int(space / 3));
    const auto inkOnRows = [&](int x) {
        int run = 0;
        for (int y = top; y <= bottom; ++y) {
            run = ink(x, y) ? run + 1 : 0;
            if (run >= leastRun)
                return true;
        }
        return false;
    };
    const int widestGap = int(12 * space);
    int leftmost = x0;
    for (int x = x0; x >= 0 && leftmost - x <= widestGap; --x) {
        if (bSeveralStaves && barlineHigh(x))
            return x;
        if (x < x0 && inkOnRows(x))
            leftmost = x;
    }
    if (bSeveralStaves || leftmost == x0)
        return x0;
    return std::max(0, int(std::lround(leftmost - space / 2)));
}

// Whether most of the long lines have another a staff space above or below them, as the lines of
// staves that kept them do. Where most lines faded, the runs measure beams, brackets and the odd
// surviving pair, and the lines left stand whole spaces apart but seldom one.
// The lines with another dSpace away, with bOverlapping one that runs beside it over half the
// shorter's length (pieces of one bent line stand side by side, a few rows apart).
std::size_t LinesSpaceApart(const std::vector<TLongLine>& lines, double dSpace, bool bOverlapping = false)
{
    std::size_t paired = 0;
    for (const TLongLine& l : lines) {
        paired += std::any_of(lines.begin(), lines.end(), [&](const TLongLine& o) {
            const int overlap = std::min(o.x1, l.x1) - std::max(o.x0, l.x0);
            const int shorter = std::min(o.x1 - o.x0, l.x1 - l.x0);
            return &o != &l && std::fabs(std::fabs(o.Centre() - l.Centre()) - dSpace) <= 1.5
                && (!bOverlapping || 2 * overlap >= shorter);
        });
    }
    return paired;
}

// The ink of the rows' runs an eighth of the page wide and longer, joined across touching rows:
// the staff lines' ink that lies level.
long LongRowsInk(Pix* pInk)
{
    long ink = 0;
    for (const TLongLine& line : LongHorizontalLines(pInk, pixGetWidth(pInk) / 8))
        ink += line.x1 - line.x0;
    return ink;
}

bool LinesKeepSpace(const std::vector<TLongLine>& lines, int nSpace)
{
    return nSpace > 0 && 2 * LinesSpaceApart(lines, nSpace) >= lines.size();
}

// Where every other line of most staves faded, the distance runs measure most is two spaces; the
// pairs of lines that kept the one between, half that apart, tell so. Long lines are staff lines,
// so a few such pairs suffice; a page whose staves all kept their lines has none.
bool SpaceMeasuredTwice(const std::vector<TLongLine>& lines, int nSpace)
{
    if (nSpace < 2 * kMinFadedSpace)
        return false;
    const std::size_t paired = LinesSpaceApart(lines, nSpace / 2.0, true);
    return paired >= kFewestHalfSpacePairs && 4 * paired >= lines.size();
}

} // namespace

namespace {

// Where the lines that reach the right margin begin, most of them; -1 without such lines.
int CommonLineStart(const std::vector<TLongLine>& lines, int nRightMargin)
{
    std::vector<int> starts;
    for (const TLongLine& l : lines)
        if (l.x1 >= nRightMargin - 4)
            starts.push_back(l.x0);
    if (starts.empty())
        return -1;
    std::nth_element(starts.begin(), starts.begin() + starts.size() / 2, starts.end());
    return starts[starts.size() / 2];
}

// Whether an upright a staff high right of the staves' start is a C clef's bar: those stand within
// two spaces of the start, from a space over the staff when the clef is a tenor clef. A lone
// staff's barlines stand further right, a system's start line at the start itself.
bool IsClefBar(const TSpan& run, int nStavesStart, double space)
{
    return nStavesStart >= 0 && run.at > nStavesStart + 2 && run.at <= nStavesStart + 2 * space;
}

} // namespace

int RestoreFadedStaffLines(Pix* pInk, int nKnownSpace, bool bFitToFadedInk)
{
    if (!pInk || pixGetDepth(pInk) != 1)
        return 0;
    const int w = pixGetWidth(pInk);
    const int h = pixGetHeight(pInk);
    std::vector<TLongLine> lines = LongHorizontalLines(pInk, std::max(40, w / 5));
    if (lines.empty() && nKnownSpace <= 0)
        return 0;
    const std::vector<TSpan> runs = LongVerticalRuns(pInk, std::max(20, h / 150));

    // The barline ends the columns crossing each surviving line share, from at least two barlines
    // apart: the system's top and bottom, or a lone staff's, or a run of stems of one pitch.
    struct TCandidate
    {
        int top = 0, bottom = 0, bars = 0;
        bool closesLine = false; // the barline at the line's end on the margin, a staff high
        bool headed = false; // ending in a notehead, as a stem does
    };
    const auto ink = BoundedInk(pInk);
    std::vector<std::vector<TCandidate>> candidates(lines.size());
    // The staves' right ends line up on the page's margin; a line broken by a bend or specks ends
    // anywhere.
    int rightMargin = 0;
    for (const TLongLine& line : lines)
        rightMargin = std::max(rightMargin, line.x1);
    const int linesStart = CommonLineStart(lines, rightMargin);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TLongLine& line = lines[i];
        std::vector<const TSpan*> crossing;
        for (const TSpan& r : runs) {
            const bool clefBar = nKnownSpace > 0 && std::abs(r.to - r.from - 4 * nKnownSpace) <= 6
                && IsClefBar(r, linesStart, nKnownSpace);
            if (r.at >= line.x0 && r.at <= line.x1 && r.from <= line.y0 && r.to >= line.y1 && !clefBar)
                crossing.push_back(&r);
        }
        for (const TSpan* c : crossing) {
            const auto known
                = std::find_if(candidates[i].begin(), candidates[i].end(), [c](const TCandidate& k) {
                      return std::abs(k.top - c->from) <= 1 && std::abs(k.bottom - c->to) <= 1;
                  });
            if (known != candidates[i].end())
                continue;
            std::vector<int> columns;
            for (const TSpan* o : crossing) {
                if (std::abs(o->from - c->from) <= 1 && std::abs(o->to - c->to) <= 1)
                    columns.push_back(o->at);
            }
            std::sort(columns.begin(), columns.end());
            int bars = 1;
            for (std::size_t j = 1; j < columns.size(); ++j)
                bars += columns[j] - columns[j - 1] > 4;
            // The barline a staff's lines end at on the margin, a staff high at the known space,
            // closes a lone staff whose other barlines faded.
            const bool closesLine = line.x1 >= rightMargin - 4 && nKnownSpace > 0
                && std::abs(c->to - c->from - 4 * nKnownSpace) <= 6
                && std::any_of(
                    columns.begin(), columns.end(), [&line](int x) { return std::abs(x - line.x1) <= 4; });
            if (bars >= 2 || closesLine)
                candidates[i].push_back({ c->from, c->to, bars, closesLine,
                    nKnownSpace > 0 && EndsInHead(ink, *c, nKnownSpace) });
        }
        // A lone staff's closing barline counts as one barline more, and outranks stems of one
        // pitch ending in their heads, however many.
        const bool closed = std::any_of(
            candidates[i].begin(), candidates[i].end(), [](const TCandidate& c) { return c.closesLine; });
        const auto rank
            = [closed](const TCandidate& c) { return closed && c.headed ? 0 : c.bars + c.closesLine; };
        std::sort(
            candidates[i].begin(), candidates[i].end(), [&rank](const TCandidate& a, const TCandidate& b) {
                return rank(a) != rank(b) ? rank(a) > rank(b) : a.bottom - a.top > b.bottom - b.top;
            });
    }

    // Barlines reach the outer edges of the outer lines: half a line inside them lie the centres.
    int lineThickness = MedianThickness(lines);
    double half = (lineThickness - 1) / 2.0;

    // The staff space: surviving lines of one staff lie whole spaces apart, and the first and last
    // staves' lines whole spaces from the barlines' ends.
    std::vector<double> distances;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (candidates[i].empty())
            continue;
        const TCandidate& c = candidates[i].front();
        distances.push_back(lines[i].Centre() - (c.top + half));
        distances.push_back(c.bottom - half - lines[i].Centre());
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            if (!candidates[j].empty() && candidates[j].front().top == c.top)
                distances.push_back(std::fabs(lines[j].Centre() - lines[i].Centre()));
        }
    }
    // A space the page's complete staves measured leaves only its fraction to find. Its half and
    // its third are the rivals: where the staves lost every other line, the survivors measured
    // twice the space, and the second and fourth lines alone three times it, from one staff's
    // fourth line to the next one's second.
    double space = 0;
    struct TRival
    {
        double space = 0;
        int part = 2;
    };
    std::vector<TRival> rivals;
    if (nKnownSpace > 0) {
        space = FitStaffSpace(distances, nKnownSpace - 1, nKnownSpace + 1, 1);
        for (int part : { 2, 3 }) {
            const double rival
                = FitStaffSpace(distances, double(nKnownSpace) / part - 1, double(nKnownSpace) / part + 1, 1);
            if (rival >= kMinFadedSpace)
                rivals.push_back({ rival, part });
        }
    } else {
        // Over the whole range a larger space sees more of the distances, and with every other
        // line lost twice the space fits as many as the space itself: a distance off the whole
        // spaces weighs twice one on them.
        space = FitStaffSpace(distances, kMinFadedSpace, kMaxRun, 2);
    }
    // No long stroke fits the space the heads gave: they were beams, slurs and text, and every
    // staff line faded.
    if (space <= 0 && rivals.empty() && nKnownSpace > 0) {
        space = SpaceOfLoneStaffBarlines(BareEndedRuns(pInk, runs), nKnownSpace - 1.5, nKnownSpace + 1.5, w);
        lines.clear();
        candidates.clear();
        lineThickness = 1;
        half = 0;
    }
    if (space <= 0 && rivals.empty())
        return 0;
    const auto isStaffHigh
        = [&](int top, int bottom) { return std::fabs(bottom - top - 2 * half - 4 * space) <= 2.0; };

    // Each line's system: the best supported span that is a staff high or holds two staves and
    // more, with the line on a whole space from its end when the line is in its first or last staff.
    const auto onWholeSpace = [&space](double d) { return OnWholeSpaces(d, space); };
    // Within a space of a staff every surviving line is one of its five: a line between them, or a
    // space past the top or bottom one, shows the staff is not where it was taken to be (a clef,
    // stems that end on a staff's lines, or a beam taken for a line). A beam itself, its ink a
    // third of a space thick and more down most of its columns, lies anywhere over or under a
    // staff; a bent line, as high across, holds a line's thickness in each column.
    std::vector<int> inkDown; // the median ink down each line's columns
    for (const TLongLine& l : lines) {
        std::vector<int> columnInk;
        for (int x = l.x0; x <= l.x1 && l.y1 > l.y0; x += 4) {
            int inked = 0;
            for (int y = l.y0; y <= l.y1; ++y)
                inked += ink(x, y);
            columnInk.push_back(inked);
        }
        std::nth_element(columnInk.begin(), columnInk.begin() + columnInk.size() / 2, columnInk.end());
        inkDown.push_back(columnInk.empty() ? 1 : columnInk[columnInk.size() / 2]);
    }
    const auto linesFitStaff = [&](double top, int x0, int x1) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const TLongLine& l = lines[i];
            if (l.x0 > x1 || l.x1 < x0 || l.y1 < top - space - 1.5 || l.y0 > top + 5 * space + 1.5)
                continue;
            if (3 * inkDown[i] >= space)
                continue;
            bool onLine = false;
            for (int k = 0; k < 5; ++k) {
                const double at = top + k * space;
                onLine = onLine || (at >= l.y0 - 1.5 && at <= l.y1 + 1.5);
            }
            if (!onLine)
                return false;
        }
        return true;
    };
    const auto systemsOfLines = [&]() {
        std::vector<TSystemSpan> systems;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const TLongLine& line = lines[i];
            const double y = line.Centre();
            const auto fits = std::find_if(
                candidates[i].begin(), candidates[i].end(), [&](const TCandidate& c) {
                    const double fromTop = y - (c.top + half);
                    const double fromBottom = c.bottom - half - y;
                    const double firstTop = c.top + half;
                    const double lastTop = c.bottom - half - 4 * space;
                    if (isStaffHigh(c.top, c.bottom))
                        return onWholeSpace(fromTop) && linesFitStaff(firstTop, line.x0, line.x1);
                    if (c.bottom - c.top <= 8 * space)
                        return false;
                    const bool first = fromTop <= 4 * space + 1.5;
                    const bool last = fromBottom <= 4 * space + 1.5;
                    return (!first || (onWholeSpace(fromTop) && linesFitStaff(firstTop, line.x0, line.x1)))
                        && (!last || (onWholeSpace(fromBottom) && linesFitStaff(lastTop, line.x0, line.x1)));
                });
            if (fits == candidates[i].end())
                continue;
            auto same = std::find_if(systems.begin(), systems.end(), [&](const TSystemSpan& s) {
                return std::abs(s.top - fits->top) <= 2 && std::abs(s.bottom - fits->bottom) <= 2;
            });
            if (same == systems.end()) {
                systems.push_back({ fits->top, fits->bottom, line.x0, line.x1, {} });
                same = systems.end() - 1;
            }
            same->x0 = std::min(same->x0, line.x0);
            same->x1 = std::max(same->x1, line.x1);
            same->lines.push_back(y);
            const bool nearEnd
                = y - fits->top <= 4 * space + half + 1.5 || fits->bottom - y <= 4 * space + half + 1.5;
            same->anchored += nearEnd;
        }
        return systems;
    };
    // Lines between a system's first and last staff join it with nothing to check them against.
    const auto linesPlaced = [](const std::vector<TSystemSpan>& systems) {
        int n = 0;
        for (const TSystemSpan& s : systems)
            n += s.anchored;
        return n;
    };
    // Lines joined by barlines a staff high at a space.
    const auto staffHighSpans = [&](double at) {
        return std::count_if(candidates.begin(), candidates.end(), [&](const std::vector<TCandidate>& c) {
            return at > 0 && !c.empty()
                && std::fabs(c.front().bottom - c.front().top - 2 * half - 4 * at) <= 2.0;
        });
    };
    // A rival where it places clearly more of the surviving lines in their staves, a staff's worth
    // at least, and lone staves' barlines do not measure the whole space: a part fits the lines of
    // whole staves as well as the measured space, and then places a few stray lines more, and on a
    // noisy or crooked page a line or two where the measured space placed none.
    std::vector<TSystemSpan> systems;
    if (space > 0)
        systems = systemsOfLines();
    const double full = space;
    for (const TRival& rival : rivals) {
        const double taken = space;
        space = rival.space;
        std::vector<TSystemSpan> parted = systemsOfLines();
        // A third fits stray lines more easily still: lone staves' barlines must measure it, unless
        // the measured space placed no line at all (systems of several staves that kept only their
        // second and fifth lines) and the third places a staff's worth.
        const bool thirdAlone
            = rival.part == 3 && linesPlaced(systems) == 0 && linesPlaced(parted) >= kThinnedPageLines;
        const bool spansAgree = rival.part == 2
            ? staffHighSpans(rival.space) >= staffHighSpans(full)
            : staffHighSpans(rival.space) > staffHighSpans(full) || thirdAlone;
        if (spansAgree && 5 * linesPlaced(parted) >= 7 * linesPlaced(systems)
            && linesPlaced(parted) > linesPlaced(systems) && linesPlaced(parted) >= kThinnedPageLines)
            systems = std::move(parted);
        else
            space = taken;
    }
    if (space <= 0)
        return 0;
    // Systems whose every line faded show only their barlines: three or more sharing both ends.
    int longest = 0;
    for (const TLongLine& l : lines)
        longest = std::max(longest, l.x1 - l.x0 + 1);
    const int leftMargin = CommonLineStart(lines, rightMargin);
    std::vector<TSpan> sorted = runs;
    std::sort(sorted.begin(), sorted.end(), [](const TSpan& a, const TSpan& b) { return a.at < b.at; });
    const auto clefBar
        = [&](const TSpan& r) { return isStaffHigh(r.from, r.to) && IsClefBar(r, leftMargin, space); };
    for (const TSpan& r : sorted) {
        if ((!isStaffHigh(r.from, r.to) && r.to - r.from <= 8 * space) || clefBar(r))
            continue;
        const bool known = std::any_of(lines.begin(), lines.end(), [&](const TLongLine& l) {
            return l.y0 <= r.to + space && l.y1 >= r.from - space;
        }) || std::any_of(systems.begin(), systems.end(), [&](const TSystemSpan& s) {
            return s.top <= r.to + space && s.bottom >= r.from - space;
        });
        if (known)
            continue;
        int bars = 0, lastColumn = -10, x0 = r.at, x1 = r.at;
        for (const TSpan& o : sorted) {
            if (std::abs(o.from - r.from) > 1 || std::abs(o.to - r.to) > 1 || clefBar(o))
                continue;
            bars += o.at - lastColumn > 4;
            lastColumn = o.at;
            x0 = std::min(x0, o.at);
            x1 = std::max(x1, o.at);
        }
        // Barlines reach across the system as its lines do; stems of one length under a beam
        // stand close together. A system of one measure shows two: its start line and its closing
        // barline on the margin.
        const bool closedOnMargin = bars == 2 && std::abs(x1 - rightMargin) <= 4 && leftMargin >= 0
            && std::abs(x0 - leftMargin) <= 2 * space;
        if ((bars >= 3 || closedOnMargin) && 2 * (x1 - x0) >= longest)
            systems.push_back({ r.from, r.to, x0, x1, {} });
    }

    const int wpl = pixGetWpl(pInk);
    l_uint32* data = pixGetData(pInk);
    const int thickness = std::max(lineThickness, space >= 10 ? 2 : 1);
    const auto hasLineAt = [&](const TSystemSpan& s, double y) {
        return std::any_of(s.lines.begin(), s.lines.end(), [y](double l) { return std::fabs(l - y) <= 1.5; });
    };
    // The most ink a row near y holds between the system's ends, as a share of its width: a faded
    // line leaves next to none, a line that is there (a broken one, or one too short to be found)
    // much. With bLineOnly, only a line's ink counts, thin with paper above and below: the beams,
    // heads and stems across a faded line's row do not.
    const auto inkShare = [&](const TSystemSpan& s, double y, bool bLineOnly = false) {
        const int x0 = std::max(0, s.x0);
        const int x1 = std::min(w - 1, s.x1);
        const int reach = thickness + 1;
        int most = 0;
        for (int row = int(std::lround(y)) - 1; row <= int(std::lround(y)) + 1; ++row) {
            if (row < 0 || row >= h || (bLineOnly && (row - reach < 0 || row + reach >= h)))
                continue;
            int ink = 0;
            for (int x = x0; x <= x1; ++x)
                ink += InkAt(data, wpl, x, row)
                    && (!bLineOnly
                        || (!InkAt(data, wpl, x, row - reach) && !InkAt(data, wpl, x, row + reach)));
            most = std::max(most, ink);
        }
        return double(most) / std::max(1, x1 - x0 + 1);
    };
    // Where each system begins, read before any line is drawn across another's rows. Lines that
    // survived show where their staff begins.
    std::vector<int> starts;
    const std::vector<TLongLine> pieces = LongHorizontalLines(pInk, std::max(8, int(4 * space)));
    constexpr int kStaffLines[] = { 0, 1, 2, 3, 4 };
    for (const TSystemSpan& s : systems)
        starts.push_back(s.lines.empty()
                ? SystemStart(ink, s.x0, s.top, s.bottom, !isStaffHigh(s.top, s.bottom), space)
                : s.x0);
    // The staves the barlines' ends place, each system's first and last, with their ink as the
    // scan left it: a staff that lost every line is matched against their clefs.
    struct TPlacedStaff
    {
        double top = 0;
        int x0 = 0;
    };
    std::vector<TPlacedStaff> placedStaves;
    for (const TSystemSpan& s : systems) {
        if (isStaffHigh(s.top, s.bottom) || s.bottom - s.top > 8 * space)
            placedStaves.push_back({ s.top + half, s.x0 });
        if (!isStaffHigh(s.top, s.bottom) && s.bottom - s.top > 8 * space)
            placedStaves.push_back({ s.bottom - half - 4 * space, s.x0 });
    }
    TPixPtr scanned(placedStaves.empty() ? nullptr : pixCopy(nullptr, pInk));
    Pix* pScanned = scanned ? scanned.get() : pInk;
    const l_uint32* scannedData = pixGetData(pScanned);
    const int scannedWpl = pixGetWpl(pScanned);
    const int scannedWidth = pixGetWidth(pScanned);
    const int scannedHeight = pixGetHeight(pScanned);
    // How alike the clef of a staff at top is to a placed staff's: the share of their ink the two
    // hold in common, from two spaces and a half over the top line to as far under the bottom one,
    // and four spaces and a half on from the system's start line (the key signatures after them
    // stand a step apart from one clef to another, and would match a staff a step off).
    const auto clefAlike = [&](double top, int x0, const TPlacedStaff& placed) {
        const int rows = int(9 * space);
        const int columns = int(4.5 * space);
        const int skip = std::max(2, int(space / 2));
        const int y = int(std::lround(top - 2.5 * space));
        const int py = int(std::lround(placed.top - 2.5 * space));
        // Thirty-two columns at a time: each candidate top compares two windows of many thousand pixels.
        int both = 0, either = 0;
        for (int dy = 0; dy < rows; ++dy)
            for (int dx = skip; dx < columns; dx += 32) {
                const int n = std::min(32, columns - dx);
                const std::uint32_t used = n == 32 ? 0xffffffffu : ~(0xffffffffu >> n);
                const std::uint32_t a
                    = used & InkBitsAt(scannedData, scannedWpl, scannedWidth, scannedHeight, x0 + dx, y + dy);
                const std::uint32_t b = used
                    & InkBitsAt(
                        scannedData, scannedWpl, scannedWidth, scannedHeight, placed.x0 + dx, py + dy);
                both += BitCount(a & b);
                either += BitCount(a | b);
            }
        return either > 0 ? double(both) / either : 0.0;
    };
    // A C clef alone cannot tell an alto staff from a tenor one, whose top line lies a space lower
    // beside the same ink: the clef's ink fits the alto staff best. Such a staff is taken for a
    // tenor one where the alto placing would stand it closer to the staff above than any two
    // staves the page placed otherwise stand, and the tenor placing would not.
    struct TClefGuess
    {
        double top = 0;
        bool tenorFits = false; // a staff a space lower fits the clef and the lines kept
    };
    std::vector<std::vector<double>> systemTops(systems.size());
    std::vector<std::vector<TClefGuess>> clefGuesses(systems.size());
    for (std::size_t index = 0; index < systems.size(); ++index) {
        const TSystemSpan& s = systems[index];
        // A single staff is four spaces high; a system of several, more than eight. The centres of
        // their top lines:
        std::vector<double>& tops = systemTops[index];
        std::vector<TClefGuess>& guesses = clefGuesses[index];
        if (isStaffHigh(s.top, s.bottom))
            tops = { s.top + half };
        else if (s.bottom - s.top > 8 * space)
            tops = { s.top + half, s.bottom - half - 4 * space };
        else
            continue;
        // A staff shows its clef at the system's start: ink down three spaces of the staff's rows
        // without a break, right after the start line. Between the staves of a system only the
        // clefs' tails and text reach in, a space or two.
        std::vector<int> clefColumns;
        for (int x = s.x0; x <= s.x0 + int(5 * space); ++x) {
            // No clef is eight spaces tall: a longer run is the start line or the bracket.
            int longest = 0, run = 0;
            for (int y = s.top; y <= s.bottom; ++y) {
                run = ink(x, y) ? run + 1 : 0;
                longest = std::max(longest, run);
            }
            if (longest <= 8 * space)
                clefColumns.push_back(x);
        }
        // The longest run of rows of a staff at top the clef's ink holds, in spaces.
        const auto clefRunAt = [&](double top) {
            int longest = 0, rows = 0;
            for (int y = int(std::lround(top)); y <= int(std::lround(top + 4 * space)); ++y) {
                const bool inkInRow
                    = std::any_of(clefColumns.begin(), clefColumns.end(), [&](int x) { return ink(x, y); });
                rows = inkInRow ? rows + 1 : 0;
                longest = std::max(longest, rows);
            }
            return longest / space;
        };
        const auto clefStandsAt = [&](double top) { return clefRunAt(top) >= 3; };
        // A tenor clef's ink reaches from a space over the staff to its fourth line: three spaces of
        // the staff's rows, a pixel or two less as the rows round.
        const auto clefMayStandAt = [&](double top) { return clefRunAt(top) >= kLeastClefRunSpaces; };
        // Staves between the first and the last: equally spaced as most systems are, each holding
        // a surviving line, and every surviving line on one of the system's staff lines. Where the
        // scan took lines of the first and last staves too, an inner staff may have lost all of
        // its own: its clef then holds it. (Staves that kept their lines, on a noisy or bent page,
        // leave no inner staff to an ink at the start that only looks like a clef.)
        const auto onStaffLine = [&](double y, double top) {
            const double k = std::round((y - top) / space);
            return k >= 0 && k <= 4 && std::fabs(y - top - k * space) <= 1.5;
        };
        // Lines a bent page broke leave their thin ink along their rows; lines a thinned scan took
        // leave none, only the heads, beams and stems that crossed them.
        int outerFaded = 0;
        for (std::size_t t = 0; t < tops.size() && tops.size() == 2; ++t)
            for (int k = 0; k < 5; ++k) {
                const double y = tops[t] + k * space;
                outerFaded += !hasLineAt(s, y) && inkShare(s, y, true) < kFadedLineShare;
            }
        const bool outerThinned = outerFaded >= kLostOuterLines;
        // How well a staff at top fits the ink at the system's start: its rows hold most, and the
        // space outside them least.
        const auto inkRows = [&](double from, double to) {
            int rows = 0;
            for (int y = int(std::lround(from)); y <= int(std::lround(to)); ++y)
                rows += std::any_of(clefColumns.begin(), clefColumns.end(), [&](int x) { return ink(x, y); });
            return rows;
        };
        const auto clefScore = [&](double top) {
            return inkRows(top, top + 4 * space) - inkRows(top - 1.5 * space, top - 1)
                - inkRows(top + 4 * space + 1, top + 5.5 * space);
        };
        // Of the tops given, the one at which a staff's clef is most like a placed staff's, where
        // one is alike and every placed staff alike points to it; -1 where a staff's clef is like
        // two placed staves' at tops apart, or like none.
        const auto clefMatched = [&](const std::vector<double>& candidates) {
            std::vector<std::pair<double, double>> alike(placedStaves.size(), { -1.0, 0.0 });
            for (double top : candidates)
                for (std::size_t p = 0; p < placedStaves.size(); ++p) {
                    if (std::fabs(placedStaves[p].top - top) < 2 * space)
                        continue;
                    const double share = clefAlike(top, s.x0, placedStaves[p]);
                    if (share > alike[p].second)
                        alike[p] = { top, share };
                }
            const auto most = std::max_element(
                alike.begin(), alike.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
            if (most == alike.end() || most->second < kClefAlikeShare)
                return -1.0;
            const bool agree = std::all_of(alike.begin(), alike.end(), [&](const auto& a) {
                return a.second < kClefAlikeShare || std::fabs(a.first - most->first) <= 2;
            });
            return agree ? most->first : -1.0;
        };
        // The top of a staff that lost every line, from `from` to `to`, where a clef stands: the
        // one its clef matches at, else the one whose ink fits best, nearest `nearest` among equal
        // fits (when given); -1 where no clef stands. (A clef's ink alone does not place a staff: a
        // tenor clef stands a space higher than an alto clef: a top the clef's ink alone chose is
        // kept among the guesses.)
        const auto clefPlacedIn = [&](double from, double to, double nearest) {
            double best = -1;
            int bestScore = 0;
            std::vector<double> candidates;
            for (double top = from; top <= to; top += 1) {
                if (!clefStandsAt(top))
                    continue;
                candidates.push_back(top);
                const int score = clefScore(top);
                const bool closer = nearest >= 0 && std::fabs(top - nearest) < std::fabs(best - nearest);
                if (best < 0 || score > bestScore || (score == bestScore && closer)) {
                    best = top;
                    bestScore = score;
                }
            }
            const double matched = clefMatched(candidates);
            if (matched >= 0)
                return matched;
            if (best >= 0)
                guesses.push_back({ best, clefMayStandAt(best + space) });
            return best;
        };
        // Within half a space of where the staves about it put it.
        const auto clefPlacedStaff = [&](double expected) {
            return clefPlacedIn(expected - space / 2, expected + space / 2, expected);
        };
        const auto clefStandsOff = [&](double top) {
            return !clefMayStandAt(top)
                && std::any_of(std::begin(kSpacesOff), std::end(kSpacesOff),
                    [&](int k) { return clefStandsAt(top + k * space); });
        };
        if (tops.size() == 2) {
            const double first = tops[0];
            const double extent = tops[1] - tops[0];
            for (int n = 3; extent / (n - 1) >= 5 * space; ++n) {
                const double gap = extent / (n - 1);
                std::vector<bool> held(n, false);
                bool all = true;
                for (double y : s.lines) {
                    bool on = false;
                    for (int j = 0; j < n; ++j) {
                        if (onStaffLine(y, first + j * gap)) {
                            on = true;
                            held[j] = true;
                        }
                    }
                    all = all && on;
                }
                std::vector<double> at(n);
                for (int j = 0; j < n; ++j)
                    at[j] = first + j * gap;
                // Lines that survived one in two fit a staff a space or two off as well: where the
                // staff's clef stands there instead, the lines did not place it.
                for (int j = 1; j < n - 1 && outerThinned; ++j)
                    held[j] = held[j] && !clefStandsOff(at[j]);
                for (int j = 1; j < n - 1 && outerThinned; ++j)
                    if (!held[j]) {
                        at[j] = clefPlacedStaff(first + j * gap);
                        held[j] = at[j] >= 0;
                    }
                if (all && std::all_of(held.begin() + 1, held.end() - 1, [](bool b) { return b; })) {
                    tops.insert(tops.end(), at.begin() + 1, at.end() - 1);
                    break;
                }
            }
        }
        // Staves spaced unequally, as engravers space them around what they hold: each group of
        // surviving lines between the first and last staves is a staff, the one of its placings
        // whose clef matches a placed staff's, else whose rows hold most of the ink at the
        // system's start, and least a space outside them.
        if (tops.size() == 2) {
            const double least = tops[0] + 6 * space;
            const double most = tops[1] - 6 * space;
            std::vector<double> inner;
            std::copy_if(s.lines.begin(), s.lines.end(), std::back_inserter(inner),
                [&](double y) { return y >= least && y <= most + 4 * space; });
            std::sort(inner.begin(), inner.end());
            std::vector<double> placed;
            for (std::size_t g = 0; g < inner.size();) {
                std::size_t end = g;
                while (end < inner.size() && inner[end] - inner[g] <= 4 * space + 1.5)
                    ++end;
                double best = -1;
                int bestScore = 0;
                std::vector<double> candidates;
                const auto fits = [&](double top) {
                    return top >= least && top <= most
                        && std::all_of(inner.begin() + g, inner.begin() + end, [&](double y) {
                               const double j = std::round((y - top) / space);
                               return j >= 0 && j <= 4 && std::fabs(y - top - j * space) <= 1.5;
                           });
                };
                for (int k = 0; k < 5; ++k) {
                    const double top = inner[g] - k * space;
                    if (!fits(top) || !clefStandsAt(top))
                        continue;
                    candidates.push_back(top);
                    const int score = clefScore(top);
                    if (best < 0 || score > bestScore) {
                        best = top;
                        bestScore = score;
                    }
                }
                // Lines kept every other one fit placings a space apart: a clef like a placed
                // staff's tells which.
                const double matched = candidates.size() > 1 ? clefMatched(candidates) : -1;
                const bool tenorFits = best >= 0 && fits(best + space) && clefMayStandAt(best + space);
                if (matched >= 0)
                    best = matched;
                else if (candidates.size() > 1 || tenorFits)
                    guesses.push_back({ best, tenorFits });
                if (best >= 0 && std::none_of(placed.begin(), placed.end(), [&](double t) {
                        return std::fabs(t - best) < 6 * space;
                    }))
                    placed.push_back(best);
                g = end;
            }
            tops.insert(tops.end(), placed.begin(), placed.end());
        }
        // Where the scan took lines of the first and last staves, a gap between two staves kept or
        // placed that would hold another, with the room either side the system's closest staves
        // leave, holds one that lost every line, about its middle.
        // Staves spaced unequally stand off that middle by more than half a space: where no clef
        // stands there, the clef that fits best anywhere between the two, six spaces clear of both,
        // places the staff, and the gaps either side are searched again (a system whose inner
        // staves all lost their lines).
        for (bool placed = outerThinned; placed;) {
            placed = false;
            std::sort(tops.begin(), tops.end());
            double closest = kFewestSpacesBetweenStaves * space;
            for (std::size_t k = 1; k < tops.size(); ++k)
                closest = tops.size() > 2 ? std::min(closest, tops[k] - tops[k - 1]) : closest;
            std::vector<double> lost;
            for (std::size_t k = 1; k < tops.size(); ++k) {
                if (tops[k] - tops[k - 1] < 1.8 * closest)
                    continue;
                const double least = tops[k - 1] + 6 * space;
                const double most = tops[k] - 6 * space;
                double best = clefPlacedStaff((tops[k] + tops[k - 1]) / 2);
                if (best < least || best > most)
                    best = clefPlacedIn(least, most, -1);
                if (best >= least && best <= most)
                    lost.push_back(best);
            }
            tops.insert(tops.end(), lost.begin(), lost.end());
            placed = !lost.empty();
        }
        std::sort(tops.begin(), tops.end());
    }
    const auto guessed = [&](std::size_t index, double top) {
        return std::find_if(clefGuesses[index].begin(), clefGuesses[index].end(),
            [top](const TClefGuess& g) { return std::fabs(g.top - top) < 0.5; });
    };
    double closest = 0;
    for (std::size_t index = 0; index < systems.size(); ++index)
        for (std::size_t k = 1; k < systemTops[index].size(); ++k) {
            const double above = systemTops[index][k - 1], below = systemTops[index][k];
            if (guessed(index, above) == clefGuesses[index].end()
                && guessed(index, below) == clefGuesses[index].end())
                closest = closest > 0 ? std::min(closest, below - above) : below - above;
        }
    for (std::size_t index = 0; index < systems.size() && closest > 0; ++index) {
        std::vector<double>& tops = systemTops[index];
        for (std::size_t k = 1; k < tops.size(); ++k) {
            const auto guess = guessed(index, tops[k]);
            if (guess == clefGuesses[index].end() || !guess->tenorFits)
                continue;
            const double nearest = closest - space / 2;
            const bool belowRoom = k + 1 == tops.size() || tops[k + 1] - tops[k] - space >= nearest;
            if (tops[k] - tops[k - 1] < nearest && tops[k] + space - tops[k - 1] >= nearest && belowRoom)
                tops[k] += space;
        }
    }
    int restored = 0;
    for (std::size_t index = 0; index < systems.size(); ++index) {
        const TSystemSpan& s = systems[index];
        const std::vector<double>& tops = systemTops[index];
        if (tops.empty())
            continue;
        struct TStaffExtent
        {
            double top = 0;
            int from = 0, to = 0;
            bool lostMost = false;
        };
        std::vector<TStaffExtent> staves;
        for (double top : tops) {
            const bool offStaff = !linesFitStaff(top, s.x0, s.x1);
            // Staves do not touch another system's span unless one holds the other: a span of stems
            // ending on a staff's top line is no system.
            const double staffTop = top - half;
            const double staffBottom = top + 4 * space + half;
            const bool clashes = std::any_of(systems.begin(), systems.end(), [&](const TSystemSpan& o) {
                const bool meets = o.top < staffBottom + space / 2 && staffTop < o.bottom + space / 2;
                const bool holds = o.top <= staffTop + 2 && o.bottom >= staffBottom - 2;
                const bool inside = o.top >= staffTop - 2 && o.bottom <= staffBottom + 2;
                return meets && !holds && !inside;
            });
            // A system found by its barlines alone lost every line: ink along any of them means
            // the barlines were something else.
            bool lineThere = false;
            for (int k = 0; k < 5 && s.lines.empty(); ++k)
                lineThere = lineThere || inkShare(s, top + k * space) >= 0.5;
            if (offStaff || clashes || lineThere)
                continue;
            const auto lost = [&](int k) {
                const double y = top + k * space;
                return !hasLineAt(s, y) && inkShare(s, y) < kLineThereShare;
            };
            // The staff reaches as far as its own lines survived: a line kept across the staff in
            // pieces, where the barlines joined only a stretch of it to the others, shows its ends.
            // (Only a staff that lost all but a line: one or two lines lost to specks or a bend
            // lie along lines that are there.)
            const bool lostMost = std::count_if(std::begin(kStaffLines), std::end(kStaffLines), lost) >= 4;
            int from = starts[index], to = s.x1;
            for (bool grew = lostMost; grew;) {
                grew = false;
                for (const TLongLine& l : pieces) {
                    const bool onRow = std::any_of(std::begin(kStaffLines), std::end(kStaffLines),
                        [&](int k) { return std::fabs(l.Centre() - (top + k * space)) <= 1.5; });
                    const bool beside = l.x0 <= to + 2 * space && l.x1 >= from - 2 * space;
                    if (onRow && beside && l.y1 - l.y0 < std::max(2, lineThickness + 1)
                        && (l.x0 < from || l.x1 > to)) {
                        from = std::min(from, l.x0);
                        to = std::max(to, l.x1);
                        grew = true;
                    }
                }
            }
            staves.push_back({ top, from, to, lostMost });
        }
        // The staves of a system begin and end together: one that kept no piece of its lines
        // reaches as far as the others' do.
        int systemFrom = w, systemTo = 0;
        for (const TStaffExtent& staff : staves) {
            systemFrom = std::min(systemFrom, staff.from);
            systemTo = std::max(systemTo, staff.to);
        }
        for (const TStaffExtent& staff : staves) {
            const int from = staves.size() > 1 ? systemFrom : staff.from;
            const int to = staves.size() > 1 ? systemTo : staff.to;
            // A staff that kept two lines or more lies where they do.
            const auto [top, step] = staff.lostMost && bFitToFadedInk
                ? FitStaffRows(pInk, staff.top, space, from, to)
                : std::pair<double, double>(staff.top, space);
            for (int k = 0; k < 5; ++k) {
                const double y = top + k * step;
                if (hasLineAt(s, y) || inkShare(s, y) >= kLineThereShare)
                    continue;
                DrawStaffLineRows(data, wpl, w, h, y, thickness, from, to);
                ++restored;
            }
        }
    }
    return restored;
}

namespace {

// The height of a staff as the scan left it, from the barlines on the right margin that end at a
// kept staff's top and bottom lines; nExpected (the lines' thickness and four measured spaces)
// where fewer than two such barlines stand. A thinned scan shortens every barline by a pixel or
// two, and a space the heads told can be a pixel off, four times over.
int MarginBarlineHeight(
    const std::vector<TSpan>& runs, const std::vector<TLongLine>& lines, int nRightMargin, int nExpected)
{
    std::vector<int> heights;
    for (const TSpan& run : runs) {
        const int length = run.to - run.from + 1;
        if (std::abs(run.at - nRightMargin) > 4 || 5 * std::abs(length - nExpected) > nExpected)
            continue;
        const auto lineAt = [&](int y) {
            return std::any_of(lines.begin(), lines.end(), [&](const TLongLine& line) {
                return line.x1 >= nRightMargin - 4 && std::abs(line.Centre() - y) <= 2;
            });
        };
        if (lineAt(run.from) && lineAt(run.to))
            heights.push_back(length);
    }
    if (heights.size() < 2)
        return nExpected;
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    return heights[heights.size() / 2];
}

} // namespace

int RestoreStavesAtClosingBarlines(Pix* pInk, int nSpace)
{
    if (!pInk || pixGetDepth(pInk) != 1 || nSpace < kMinFadedSpace)
        return 0;
    const int w = pixGetWidth(pInk);
    // The staves that kept their lines give the margins and the lines' thickness.
    const std::vector<TLongLine> lines = LongHorizontalLines(pInk, w / 2);
    if (lines.size() < 5)
        return 0;
    int rightMargin = 0;
    for (const TLongLine& line : lines)
        rightMargin = std::max(rightMargin, line.x1);
    std::vector<int> starts;
    for (const TLongLine& line : lines)
        if (line.x1 >= rightMargin - 4)
            starts.push_back(line.x0);
    std::nth_element(starts.begin(), starts.begin() + starts.size() / 2, starts.end());
    const int leftMargin = starts[starts.size() / 2];
    const int thickness = MedianThickness(lines);
    const auto ink = BoundedInk(pInk);
    const std::vector<TSpan> runs = LongVerticalRuns(pInk, 3 * nSpace);
    const int staffHeight = MarginBarlineHeight(runs, lines, rightMargin, thickness + 4 * nSpace);
    std::vector<int> drawn; // the tops of the staves drawn
    int restored = 0;
    for (const TSpan& run : runs) {
        const int length = run.to - run.from + 1;
        // A barline on the right margin a staff high, its ends bare, with no line left of it.
        if (std::abs(run.at - rightMargin) > 4 || std::abs(length - staffHeight) > std::max(3, nSpace / 6)
            || !EndsBare(ink, run))
            continue;
        const auto crosses
            = [&](int y0, int y1) { return y1 >= run.from - nSpace / 2 && y0 <= run.to + nSpace / 2; };
        const double step = (length - thickness) / 4.0;
        // A staff that kept one of its lines, on one of the barline's five rows, lost the others.
        const auto lineRow = [&](const TLongLine& line) {
            for (int k = 0; k < 5; ++k)
                if (std::abs(line.Centre() - (run.from + k * step + (thickness - 1) / 2.0)) <= 2)
                    return k;
            return -1;
        };
        int kept = -1, crossing = 0;
        for (const TLongLine& line : lines)
            if (crosses(line.y0, line.y1)) {
                ++crossing;
                kept = lineRow(line);
            }
        if ((crossing > 0 && (crossing > 1 || kept < 0))
            || std::any_of(
                drawn.begin(), drawn.end(), [&](int top) { return crosses(top, top + 4 * nSpace); }))
            continue;
        // Where a line kept much of its ink (broken by specks or bent), it was not erased: its
        // rows hold thin strokes with paper above and below, where heads and beams are thick.
        const auto lineInk = [&](int y) {
            int most = 0;
            for (int row = y - 1; row <= y + thickness; ++row) {
                int count = 0;
                for (int x = leftMargin; x <= rightMargin; ++x)
                    count += ink(x, row) && !ink(x, row - thickness - 1) && !ink(x, row + thickness + 1);
                most = std::max(most, count);
            }
            return most;
        };
        // One line kept in pieces, too short to be found whole, is kept as well.
        int inked = 0;
        for (int k = 0; k < 5; ++k)
            if (k != kept
                && lineInk(run.from + int(std::lround(k * step)))
                    >= kFadedLineShare * (rightMargin - leftMargin)) {
                ++inked;
                if (kept < 0)
                    kept = k;
            }
        if (inked > 1 || (inked == 1 && crossing > 0))
            continue;
        for (int k = 0; k < 5; ++k) {
            if (k == kept)
                continue;
            const int y = run.from + int(std::lround(k * step));
            pixRasterop(pInk, leftMargin, y, rightMargin - leftMargin + 1, thickness, PIX_SET, nullptr, 0, 0);
            ++restored;
        }
        drawn.push_back(run.from);
    }
    return restored;
}

int RestoreStaffLinesFromCrossings(Pix* pInk)
{
    if (!pInk || pixGetDepth(pInk) != 1)
        return 0;
    const int w = pixGetWidth(pInk);
    const int h = pixGetHeight(pInk);
    const int wpl = pixGetWpl(pInk);
    l_uint32* data = pixGetData(pInk);
    const auto inkAt = BoundedInk(pInk);

    // Where a faded line crossed a stem or a barline, ink stays on both sides of the stroke for a
    // pixel or a few: each stroke's left edge, its width at its middle, and the rows where both
    // sides hold ink, briefly (a beam or a head holds them longer, or on one side only).
    std::vector<int> crossings(h, 0);
    std::vector<int> firstX(h, w), lastX(h, -1);
    const std::vector<TSpan> strokes = LongVerticalRuns(pInk, std::max(20, h / 150));
    for (const TSpan& r : strokes) {
        const int x = r.at;
        const int middle = (r.from + r.to) / 2;
        if (inkAt(x - 1, middle))
            continue;
        int width = 1;
        while (width <= 8 && inkAt(x + width, middle))
            ++width;
        if (width > 8)
            continue;
        int run = 0;
        for (int y = r.from + 1; y <= r.to; ++y) {
            const bool both = y < r.to && inkAt(x - 1, y) && inkAt(x + width, y);
            if (both) {
                ++run;
                continue;
            }
            if (run >= 1 && run <= 4) {
                const int at = y - 1 - run / 2;
                ++crossings[at];
                firstX[at] = std::min(firstX[at], x);
                lastX[at] = std::max(lastX[at], x + width);
            }
            run = 0;
        }
    }

    // Rows that many strokes cross at: the lines' centres.
    struct TRow
    {
        double y = 0;
        int x0 = 0, x1 = 0;
        int crossings = 0;
    };
    std::vector<TRow> rows;
    for (int y = 1; y + 1 < h; ++y) {
        if (crossings[y] < kMinCrossings)
            continue;
        // Keep the highest of neighbouring rows.
        if (crossings[y - 1] > crossings[y] || crossings[y + 1] >= crossings[y])
            continue;
        rows.push_back(
            { double(y), firstX[y], lastX[y], crossings[y - 1] + crossings[y] + crossings[y + 1] });
    }

    // Five rows a space apart make a staff; one of them may have drawn too few crossings, so the
    // second row found may lie two spaces down. Ledger lines cross stems as well, but fewer, and
    // no barline: of staves that overlap, the one crossed most is taken.
    struct TStaff
    {
        double lines[5] = {};
        int x0 = 0, x1 = 0;
        int crossings = 0;
        int linesThere = 0;
        int barlines = 0;
        int missing = -1; // the line no row was found at, when one was not
    };
    std::vector<TStaff> candidates;
    // Rows are in page order: the first within a pixel and a half of y, or none.
    const auto rowNear = [&](double want) {
        const auto from = std::lower_bound(
            rows.begin(), rows.end(), want - 1.5, [](const TRow& r, double y) { return r.y < y; });
        return from != rows.end() && from->y <= want + 1.5 ? from : rows.end();
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (std::size_t j = i + 1; j < rows.size() && rows[j].y - rows[i].y <= 2 * kMaxRun; ++j) {
            for (int apart : { 1, 2 }) {
                const double space = (rows[j].y - rows[i].y) / apart;
                if (space < kMinCrossedSpace || space > kMaxRun)
                    continue;
                // The top line may be the one missing.
                for (const double top : { rows[i].y, rows[i].y - space }) {
                    TStaff staff;
                    staff.x0 = w;
                    staff.x1 = -1;
                    int present = 0;
                    for (int k = 0; k < 5; ++k) {
                        const auto near = rowNear(top + k * space);
                        staff.lines[k] = top + k * space;
                        if (near == rows.end()) {
                            staff.missing = k;
                            // The barlines still cross a line that too few stems crossed.
                            const int at = int(std::lround(staff.lines[k]));
                            for (int y = std::max(0, at - 1); y <= std::min(h - 1, at + 1); ++y)
                                staff.crossings += crossings[y];
                            continue;
                        }
                        ++present;
                        staff.lines[k] = near->y;
                        staff.crossings += near->crossings;
                        staff.x0 = std::min(staff.x0, near->x0);
                        staff.x1 = std::max(staff.x1, near->x1);
                    }
                    if (present >= 4 && staff.lines[0] >= 0)
                        candidates.push_back(staff);
                }
            }
        }
    }
    // A row near y holds a line that is there between x0 and x1.
    const auto lineThere = [&](double y, int x0, int x1) {
        int most = 0;
        for (int row = int(std::lround(y)) - 1; row <= int(std::lround(y)) + 1; ++row) {
            int ink = 0;
            for (int x = std::max(0, x0); x <= std::min(w - 1, x1); ++x)
                ink += inkAt(x, row);
            most = std::max(most, ink);
        }
        return 2 * most >= x1 - x0 + 1;
    };
    // Barlines that end at a staff's outer lines, a column apart from each other: four rows that
    // lost their fifth fit a staff with its top or its bottom line missing alike, and the barlines
    // tell which.
    std::vector<TSpan> sortedStrokes = strokes;
    std::sort(sortedStrokes.begin(), sortedStrokes.end(),
        [](const TSpan& a, const TSpan& b) { return a.at < b.at; });
    const auto barlinesOf = [&](const TStaff& staff) {
        int bars = 0, lastColumn = -10;
        for (const TSpan& r : sortedStrokes)
            if (std::fabs(r.from - staff.lines[0]) <= 3 && std::fabs(r.to - staff.lines[4]) <= 3) {
                bars += r.at - lastColumn > 4;
                lastColumn = r.at;
            }
        return bars;
    };
    // The lines that survived place their staff before any crossings do.
    for (TStaff& c : candidates) {
        for (double y : c.lines)
            c.linesThere += lineThere(y, c.x0, c.x1);
        c.barlines = barlinesOf(c);
    }
    std::sort(candidates.begin(), candidates.end(), [](const TStaff& a, const TStaff& b) {
        return a.linesThere != b.linesThere ? a.linesThere > b.linesThere : a.crossings > b.crossings;
    });
    // A staff that lost an outer line's row, and the same four rows with the other outer line
    // missing: the one more barlines end at.
    const auto placedByBarlines = [&](const TStaff& c) -> const TStaff& {
        if (c.missing != 0 && c.missing != 4)
            return c;
        const double shift = c.missing == 0 ? c.lines[1] - c.lines[0] : c.lines[3] - c.lines[4];
        const TStaff* best = &c;
        for (const TStaff& o : candidates)
            if (o.missing == 4 - c.missing && o.linesThere == c.linesThere && o.barlines > best->barlines
                && std::fabs(o.lines[0] - c.lines[0] - shift) <= 1.5)
                best = &o;
        return *best;
    };
    std::vector<TStaff> staves;
    for (const TStaff& candidate : candidates) {
        const TStaff& c = placedByBarlines(candidate);
        const double margin = (c.lines[4] - c.lines[0]) / 8;
        const bool overlaps = std::any_of(staves.begin(), staves.end(), [&](const TStaff& s) {
            return c.lines[0] - margin <= s.lines[4] + margin && s.lines[0] - margin <= c.lines[4] + margin;
        });
        if (!overlaps)
            staves.push_back(c);
    }
    if (staves.empty())
        return 0;

    // The page's staves share their ends; strokes cross a staff only after its clef.
    int x0 = w, x1 = -1;
    for (const TStaff& s : staves) {
        x0 = std::min(x0, s.x0);
        x1 = std::max(x1, s.x1);
    }
    int restored = 0;
    for (const TStaff& s : staves) {
        // A staff that kept two lines or more is the other restoration's, or no faded staff: rows
        // near lines that are there gather crossings of their own.
        if (s.linesThere > kMostLinesKept)
            continue;
        const int thickness = s.lines[4] - s.lines[0] >= 40 ? 2 : 1;
        for (double y : s.lines) {
            if (lineThere(y, x0, x1))
                continue;
            DrawStaffLineRows(data, wpl, w, h, y, thickness, x0, x1);
            ++restored;
        }
    }
    return restored;
}

namespace {

// A staff as the barlines crossing it show it: its five rows, and the columns of its first and last
// barline.
struct TStubStaff
{
    double lines[5] = {};
    int x0 = 0, x1 = 0;
    int barlines = 1;
};

// The staves two barlines or more show by their ends and the stubs the faded lines left beside
// them, on either side (the closing barline has lines on its left only, the start line on its
// right), five rows a space apart for each staff they cross. With bFadedOnly, only staves that kept
// at most one line beside the barlines: lines that are there, straight or bent, are no faded
// staff's.
std::vector<TStubStaff> StavesAtBarlineStubs(Pix* pInk, bool bFadedOnly)
{
    const auto inkAt = BoundedInk(pInk);
    std::vector<TStubStaff> staves;
    for (const TSpan& r : LongVerticalRuns(pInk, int(4 * kMinCrossedSpace))) {
        const int x = r.at;
        if (bFadedOnly && !EndsBare(inkAt, r))
            continue;
        // The stroke's left edge and its width, where most of its rows show them (a stub may stand
        // at any one row), or where its middle does: restored staves are drawn only from strokes
        // clear of ink there, as barlines between the staves of a system are.
        int edgeRows = 0, width = kMostStrokeWidth + 1;
        for (int k = bFadedOnly ? 4 : 1; k < (bFadedOnly ? 5 : 8); ++k) {
            const int y = bFadedOnly ? (r.from + r.to) / 2 : r.from + (r.to - r.from) * k / 8;
            if (inkAt(x - 1, y))
                continue;
            ++edgeRows;
            int across = 1;
            while (across <= kMostStrokeWidth && inkAt(x + across, y))
                ++across;
            width = std::min(width, across);
        }
        if (edgeRows < (bFadedOnly ? 1 : 4) || width > kMostStrokeWidth)
            continue;
        // How far ink reaches from the barline along a row, either side: a stub's pixel or few, a
        // line that is there much further.
        const auto reach = [&](int y) {
            int most = 0;
            for (int side : { -1, 1 }) {
                int n = 0;
                for (int at = side < 0 ? x - 1 : x + width; n <= kStubReach && inkAt(at, y); at += side)
                    ++n;
                most = std::max(most, n);
            }
            return most;
        };
        std::vector<double> rows = { double(r.from) };
        std::vector<bool> kept = { reach(r.from) > kStubReach };
        for (int y = r.from + 2, run = 0, most = 0; y <= r.to - 1; ++y) {
            const int along = y < r.to - 1 ? reach(y) : 0;
            if (along > 0) {
                ++run;
                most = std::max(most, along);
                continue;
            }
            // A blurred end spreads a stub of its own line just inside it.
            const double centre = y - 1 - (run - 1) / 2.0;
            if (run >= 1 && run <= kStubRows && centre - r.from >= kStubReach
                && r.to - centre >= kStubReach) {
                rows.push_back(centre);
                kept.push_back(most > kStubReach);
            }
            // Ink beside the barline taller than a line is a head, a beam or a slur touching it.
            if (run > kStubRows) {
                rows.push_back(-kMaxRun);
                kept.push_back(false);
            }
            run = most = 0;
        }
        rows.push_back(r.to);
        kept.push_back(reach(r.to) > kStubReach);
        for (std::size_t i = 0; i + 4 < rows.size(); ++i) {
            const double space = (rows[i + 4] - rows[i]) / 4;
            if (rows[i] < 0 || space < kMinCrossedSpace || space > kMaxRun)
                continue;
            bool staff = true;
            for (int k = 1; k < 4 && staff; ++k)
                staff = std::fabs(rows[i + k] - rows[i] - k * space) <= 1.5;
            if (!staff
                || (bFadedOnly && std::count(kept.begin() + i, kept.begin() + i + 5, true) >= kMostLinesKept))
                continue;
            TStubStaff found;
            for (int k = 0; k < 5; ++k)
                found.lines[k] = rows[i + k];
            found.x0 = x;
            found.x1 = x + width - 1;
            // The same staff crossed by another barline joins it; a barline two pixels wide is one.
            const auto same = std::find_if(staves.begin(), staves.end(), [&](const TStubStaff& s) {
                return std::fabs(s.lines[0] - found.lines[0]) <= 1.5
                    && std::fabs(s.lines[4] - found.lines[4]) <= 1.5;
            });
            if (same == staves.end()) {
                staves.push_back(found);
            } else {
                same->barlines += x > same->x1 + 4 || x + width - 1 < same->x0 - 4;
                same->x0 = std::min(same->x0, found.x0);
                same->x1 = std::max(same->x1, found.x1);
            }
            i += 3;
        }
    }
    staves.erase(
        std::remove_if(staves.begin(), staves.end(), [](const TStubStaff& s) { return s.barlines < 2; }),
        staves.end());
    return staves;
}

// The staff space the barlines' stubs tell, where two staves at least agree on it within a pixel;
// 0 where they tell none.
int SpaceOfBarlineStubs(Pix* pInk)
{
    std::vector<double> spaces;
    for (const TStubStaff& s : StavesAtBarlineStubs(pInk, false))
        spaces.push_back((s.lines[4] - s.lines[0]) / 4);
    if (spaces.size() < 2)
        return 0;
    std::sort(spaces.begin(), spaces.end());
    const double median = spaces[spaces.size() / 2];
    const auto agree = std::count_if(
        spaces.begin(), spaces.end(), [median](double d) { return std::fabs(d - median) <= 1; });
    return 2 * agree > std::ptrdiff_t(spaces.size()) && agree >= 2 ? int(std::lround(median)) : 0;
}

} // namespace

int RestoreStavesAtBarlineStubs(Pix* pInk)
{
    if (!pInk || pixGetDepth(pInk) != 1)
        return 0;
    const int w = pixGetWidth(pInk);
    const int h = pixGetHeight(pInk);
    const auto inkAt = BoundedInk(pInk);
    const std::vector<TStubStaff> staves = StavesAtBarlineStubs(pInk, true);
    // The staves that kept their lines, or else the staves found here, give the page's left
    // margin, where the lines begin before the first barline.
    if (staves.empty())
        return 0;
    int leftMargin = w;
    const std::vector<TLongLine> longLines = LongHorizontalLines(pInk, w / 5);
    for (const TLongLine& l : longLines)
        if (l.x1 - l.x0 >= w / 2)
            leftMargin = std::min(leftMargin, l.x0);
    if (leftMargin == w)
        for (const TStubStaff& s : staves)
            leftMargin = std::min(leftMargin, s.x0);

    const int wpl = pixGetWpl(pInk);
    l_uint32* data = pixGetData(pInk);
    const auto lineThere = [&](double y, int x0, int x1) {
        int most = 0;
        for (int row = int(std::lround(y)) - 1; row <= int(std::lround(y)) + 1; ++row) {
            int ink = 0;
            for (int x = std::max(0, x0); x <= std::min(w - 1, x1); ++x)
                ink += inkAt(x, row);
            most = std::max(most, ink);
        }
        return most >= kLineThereShare * (x1 - x0 + 1);
    };
    int restored = 0;
    for (const TStubStaff& s : staves) {
        const int x0 = std::min(leftMargin, s.x0);
        const int x1 = s.x1;
        // A staff that kept two lines or more, straight or bent, is the other restorations', or
        // no faded staff.
        const double space = (s.lines[4] - s.lines[0]) / 4;
        const auto keptLines = std::count_if(longLines.begin(), longLines.end(), [&](const TLongLine& l) {
            return l.y1 - l.y0 < space / 4 && l.y0 >= s.lines[0] - space && l.y1 <= s.lines[4] + space
                && l.x0 <= x1 && l.x1 >= x0;
        });
        if (keptLines >= kMostLinesKept
            || std::count_if(
                   std::begin(s.lines), std::end(s.lines), [&](double y) { return lineThere(y, x0, x1); })
                >= kMostLinesKept)
            continue;
        const int thickness = s.lines[4] - s.lines[0] >= 40 ? 2 : 1;
        for (double y : s.lines) {
            if (lineThere(y, x0, x1))
                continue;
            DrawStaffLineRows(data, wpl, w, h, y, thickness, x0, x1);
            ++restored;
        }
    }
    return restored;
}

namespace {

struct TBox
{
    int x = 0, y = 0, w = 0, h = 0;
    int filled = 0; // the opened ink within the box
    bool stacked = false; // a chord's heads a third and less apart, merged into one column
    // A second's two heads side by side, its stem between them: 1 with the lower head on the left
    // (the stem up), -1 with the upper one there (the stem down), 0 for other heads.
    int second = 0;
    bool Paired() const { return stacked || second != 0; }
};

// The most spaces a column of stacked heads reaches: a chord of six heads a third apart.
constexpr int kMostStackedSpaces = 6;
// The most of its box, in percent, a filled head's blob fills, and on a blurred page.
constexpr int kHeadFill = 88;
constexpr int kHeadFillBlurred = 92;

// The boxes of the filled heads on a 1-bpp page whose ink is 1: the blobs an opening by a brick of
// some 0.4 of the space leaves (lines, slurs and stems go; heads and beams stay), about a space
// tall and oval; the columns of a chord's heads stacked a third apart, a head wide and several
// spaces tall, as wide down most of their rows; and a second's pair of heads, two heads wide, a
// step higher on one side. With bBlurred, a blur rounded the heads out, and the staff lines drawn
// back across its rows cross their top and bottom rows whole: they fill their boxes a little more.
std::vector<TBox> FilledHeadBoxes(Pix* pInk, int nSpace, bool bBlurred = false)
{
    std::vector<TBox> heads;
    const int brick = std::max(3, int(0.4 * nSpace));
    TPixPtr opened(pixOpenBrick(nullptr, pInk, brick, brick));
    if (!opened)
        return heads;
    Boxa* boxes = pixConnCompBB(opened.get(), 8);
    if (!boxes)
        return heads;
    for (int i = 0; i < boxaGetCount(boxes); ++i) {
        l_int32 bx = 0, by = 0, bw = 0, bh = 0;
        boxaGetBoxGeometry(boxes, i, &bx, &by, &bw, &bh);
        // Some engravers draw heads 1.3 spaces tall, and a blur adds a pixel or two to them.
        const bool head
            = 10 * bh >= 6 * nSpace && 10 * bh <= 15 * nSpace && 10 * bw >= 10 * bh && 10 * bw <= 17 * nSpace;
        const bool column = 10 * bh > 15 * nSpace && bh <= kMostStackedSpaces * nSpace && bw >= nSpace
            && 10 * bw <= 17 * nSpace;
        const bool pair = 10 * bh >= 12 * nSpace && 10 * bh <= 21 * nSpace && 10 * bw >= 18 * nSpace
            && 10 * bw <= 34 * nSpace;
        if (!head && !column && !pair)
            continue;
        // A head is an oval, filling its box as an ellipse does; a piece of a beam fills it whole.
        const l_int32 filled = InkInBox(opened.get(), bx, by, bw, bh);
        if (100 * filled > (bBlurred ? kHeadFillBlurred : kHeadFill) * bw * bh)
            continue;
        if (column) {
            // Stacked heads leave their width down the column but for the notches between them; a
            // rest's or a clef's strokes zigzag across it.
            int wide = 0;
            for (int y = by; y < by + bh; ++y)
                wide += 10 * InkInBox(opened.get(), bx, y, bw, 1) >= 6 * bw;
            if (10 * wide < 7 * bh)
                continue;
        }
        int second = 0;
        if (pair) {
            // The ink's mean row in the outer thirds: a second's heads lie a step apart.
            const auto meanRow = [&](int x0, int x1) {
                double rows = 0;
                int n = 0;
                for (int y = by; y < by + bh; ++y) {
                    const int inRow = InkInBox(opened.get(), x0, y, x1 - x0, 1);
                    rows += double(inRow) * y;
                    n += inRow;
                }
                return n > 0 ? rows / n : 0.0;
            };
            const double rise = meanRow(bx, bx + bw / 3) - meanRow(bx + bw - bw / 3, bx + bw);
            if (10 * std::fabs(rise) < 3 * nSpace)
                continue;
            second = rise > 0 ? 1 : -1;
        }
        heads.push_back({ bx, by, bw, bh, filled, column, second });
    }
    boxaDestroy(&boxes);
    return heads;
}

// The boxes of the hollow heads narrow enough to be half notes' on a 1-bpp page whose ink is 1:
// the paper a ring of ink closes, up to a space and a quarter wide and less tall (a line through the head's
// middle splits it in two, one over the other), inside a ring at most a space and a half wide
// across its rows. A whole note's head is wider; a flat's bowl, a sharp's or a natural's middle
// narrower. The box is counted as full as a filled head's.
std::vector<TBox> HalfNoteHeadBoxes(Pix* pInk, int nSpace)
{
    std::vector<TBox> heads;
    // A worn ring breaks where it was a pixel or two thin: grown by a pixel all round it closes
    // again, its paper a pixel smaller on each side.
    TPixPtr closed(pixDilateBrick(nullptr, pInk, 3, 3));
    if (!closed)
        return heads;
    TPixPtr holes(pixHolesByFilling(closed.get(), 4));
    if (!holes)
        return heads;
    Boxa* boxes = pixConnCompBB(holes.get(), 4);
    if (!boxes)
        return heads;
    struct THole
    {
        int x0, y0, x1, y1; // inclusive
    };
    std::vector<THole> found;
    for (int i = 0; i < boxaGetCount(boxes); ++i) {
        l_int32 bx = 0, by = 0, bw = 0, bh = 0;
        boxaGetBoxGeometry(boxes, i, &bx, &by, &bw, &bh);
        bx -= 1, by -= 1, bw += 2, bh += 2;
        if (10 * bw >= 3 * nSpace && 4 * bw <= 5 * nSpace && 10 * bh >= nSpace && 10 * bh <= 8 * nSpace)
            found.push_back({ bx, by, bx + bw - 1, by + bh - 1 });
    }
    boxaDestroy(&boxes);
    // The two halves a line split join again: side by side across the line's rows.
    std::sort(found.begin(), found.end(), [](const THole& a, const THole& b) { return a.y0 < b.y0; });
    std::vector<bool> joined(found.size(), false);
    const auto inkAt = BoundedInk(closed.get());
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (joined[i])
            continue;
        THole hole = found[i];
        for (std::size_t j = i + 1; j < found.size(); ++j) {
            const THole& below = found[j];
            if (!joined[j] && below.y0 > hole.y1 && below.y0 - hole.y1 <= 4 && below.x0 <= hole.x1
                && below.x1 >= hole.x0) {
                hole = { std::min(hole.x0, below.x0), hole.y0, std::max(hole.x1, below.x1), below.y1 };
                joined[j] = true;
                break;
            }
        }
        const int holeHeight = hole.y1 - hole.y0 + 1;
        if (10 * holeHeight < 2 * nSpace || 10 * holeHeight > 9 * nSpace)
            continue;
        // The ring's width across the paper's rows: the ink each side of it, the most over its rows
        // (a line through the head's middle runs on across it).
        int left = hole.x1, right = hole.x0;
        int rows = 0;
        for (int y = hole.y0; y <= hole.y1; ++y) {
            int a = hole.x0, b = hole.x1;
            while (a > hole.x0 - nSpace && inkAt(a - 1, y))
                --a;
            while (b < hole.x1 + nSpace && inkAt(b + 1, y))
                ++b;
            if (a <= hole.x0 - nSpace || b >= hole.x1 + nSpace)
                continue;
            left = std::min(left, a);
            right = std::max(right, b);
            ++rows;
        }
        ++left, --right;
        const int width = right - left + 1;
        if (2 * rows < holeHeight || 10 * width < 9 * nSpace || 2 * width > 3 * nSpace)
            continue;
        // A worn head's ring is thin on one side at least; a bold letter's bowl (a dynamic's p)
        // is not, on either.
        const int middle = (hole.x0 + hole.x1) / 2;
        int thinnestSide = nSpace;
        for (int y = hole.y0; y <= hole.y1; ++y) {
            if (inkAt(middle, y))
                continue;
            int a = middle, b = middle;
            while (a > hole.x0 && !inkAt(a - 1, y))
                --a;
            while (b < hole.x1 && !inkAt(b + 1, y))
                ++b;
            int sideA = 0, sideB = 0;
            while (sideA < nSpace && inkAt(a - 1 - sideA, y))
                ++sideA;
            while (sideB < nSpace && inkAt(b + 1 + sideB, y))
                ++sideB;
            thinnestSide = std::min(thinnestSide, std::min(sideA, sideB) - 2);
        }
        if (5 * thinnestSide > nSpace)
            continue;
        // The ring's top and bottom over the paper's middle column (a line it touches with them),
        // so that a letter's stem going on from it shows.
        int top = hole.y0, bottom = hole.y1;
        while (top > hole.y0 - nSpace / 2 && inkAt(middle, top - 1))
            --top;
        while (bottom < hole.y1 + nSpace / 2 && inkAt(middle, bottom + 1))
            ++bottom;
        ++top, --bottom;
        const int height = bottom - top + 1;
        if (10 * height < 7 * nSpace || 10 * height > 14 * nSpace)
            continue;
        heads.push_back({ left, top, width, height, 4 * width * height / 5, false, 0 });
    }
    return heads;
}

// Whether a column from x0 to x1 holds ink a space long from row y on, stepping by dy.
template <class TInk> bool StemKept(const TInk& inkAt, int x0, int x1, int y, int dy, int nSpace)
{
    for (int x = x0; x <= x1; ++x) {
        int run = 0;
        while (run < nSpace && inkAt(x, y + run * dy))
            ++run;
        if (run >= nSpace)
            return true;
    }
    return false;
}

// The lines a stem's way, columns x and x + 1 from row y0 up to y1, crosses (ink there that goes
// on in column xBeside), and of them those it left a stub on: ink in the way's columns taller,
// by more than a pixel, than the line's beside it, counted a few rows above and below.
struct TWayCrossings
{
    int lines = 0;
    int stubs = 0;
};
template <class TInk> TWayCrossings CrossingsOfWay(const TInk& inkAt, int x, int xBeside, int y0, int y1)
{
    TWayCrossings crossings;
    for (int y = y0; y < y1; ++y) {
        if (!inkAt(x, y) && !inkAt(x + 1, y))
            continue;
        int end = y;
        while (end + 1 < y1 && (inkAt(x, end + 1) || inkAt(x + 1, end + 1)))
            ++end;
        int beside = 0;
        for (int k = y - 3; k <= end + 3; ++k)
            beside += inkAt(xBeside, k);
        if (beside > 0) {
            ++crossings.lines;
            if (end - y + 1 > beside + 1)
                ++crossings.stubs;
        }
        y = end;
    }
    return crossings;
}

// The rows from y0 to y1 where the columns x - 1 to x + 2 of a stem's way hold ink that does not go
// on a few pixels to either side, as a line, a beam or a slur would.
template <class TInk> int TracesOfWay(const TInk& inkAt, int x, int y0, int y1)
{
    int rows = 0;
    for (int y = y0; y <= y1; ++y) {
        bool near = false;
        for (int k = x - 1; k <= x + 2 && !near; ++k)
            near = inkAt(k, y);
        rows += near && !inkAt(x - 4, y) && !inkAt(x + 5, y);
    }
    return rows;
}

} // namespace

// The stem searches over heads found once: the stems drawn for one leave the heads' blobs as they
// were for the other.
static int RestoreStemsUnderBeams(
    Pix* pInk, int nSpace, const std::vector<TBox>& heads, bool bBeamsBesideEdges);
static int RestoreLoneStems(Pix* pInk, int nSpace, const std::vector<TBox>& heads, bool bBlurred, Pix* pWorn);

int RestoreStemsUnderBeams(Pix* pInk, int nSpace, bool bBlurred)
{
    if (!pInk || pixGetDepth(pInk) != 1 || nSpace < kMinFadedSpace)
        return 0;
    return RestoreStemsUnderBeams(pInk, nSpace, FilledHeadBoxes(pInk, nSpace, bBlurred), true);
}

// The most pixels a thinning rounds off a beam's end, in from its stem's outer edge.
constexpr int kBeamEndInset = 3;

// Whether a stroke runs through the blob, off its edges, both above and below it: a sharp's
// upright through the bar an opening left, not a head, whose stem leaves it on one side.
template <class TInk> bool CrossedByUpright(const TInk& inkAt, const TBox& head, int nSpace)
{
    if (head.Paired())
        return false;
    const int reach = std::max(2, nSpace / 3);
    const auto inkRun = [&](int x, int y, int dy) {
        for (int k = 0; k < reach; ++k)
            if (!inkAt(x, y + k * dy))
                return false;
        return true;
    };
    for (int x = head.x + 3; x <= head.x + head.w - 4; ++x)
        if (inkRun(x, head.y - 2, -1) && inkRun(x, head.y + head.h + 1, 1))
            return true;
    return false;
}

static int RestoreStemsUnderBeams(
    Pix* pInk, int nSpace, const std::vector<TBox>& heads, bool bBeamsBesideEdges)
{
    if (!pInk || pixGetDepth(pInk) != 1 || nSpace < kMinFadedSpace)
        return 0;
    const int w = pixGetWidth(pInk);
    const auto inkAt = BoundedInk(pInk);
    // A beam is at least a third of a space thick and at most a space (two beams close together
    // read as one), and reaches two spaces along its row: a head is narrower, a slur thinner.
    const int thinnest = std::max(2, int(std::lround(nSpace / 3.0)));
    const int thickest = nSpace + 2;
    const int reach = 2 * nSpace;
    const auto rowRun = [&](int x, int y) {
        int left = x, right = x;
        while (left > 0 && inkAt(left - 1, y) && x - left < reach)
            --left;
        while (right + 1 < w && inkAt(right + 1, y) && right - x < reach)
            ++right;
        return right - left + 1;
    };
    // Whether row y of column x holds ink no thicker than a staff line; and whether the ink a
    // stem's column holds there goes on so a few pixels to both sides.
    const int besideStub = std::max(3, nSpace / 4);
    const auto thinBeside = [&](int x, int y) {
        if (!inkAt(x, y))
            return false;
        int rows = 1;
        for (int k = 1; rows < thinnest && inkAt(x, y - k); ++k)
            ++rows;
        for (int k = 1; rows < thinnest && inkAt(x, y + k); ++k)
            ++rows;
        return rows < thinnest;
    };
    const auto lineThroughStub
        = [&](int x, int y) { return thinBeside(x - besideStub, y) && thinBeside(x + besideStub, y); };
    // The columns a beam whose near edge (the head's side, stepping by dy into the beam) lies at
    // row y of column x runs on to either side, followed along its slant: in each column the near
    // edge lies at most a row off the last one's and the ink beyond it is a beam's thickness. A line
    // alone is thinner, a clef or a head thicker.
    const auto beamTraced = [&](int x, int y, int dy) {
        int columns = 1;
        for (const int dx : { -1, 1 }) {
            int edge = y;
            for (int k = 1; k < reach && columns < reach; ++k) {
                const int column = x + k * dx;
                int at = edge;
                if (inkAt(column, at)) {
                    if (inkAt(column, at - dy))
                        at -= dy;
                    if (inkAt(column, at - dy))
                        break;
                } else {
                    // A shorter beam of the stack nearest the head ends: the next one goes on.
                    int gap = 1;
                    while (gap <= thinnest && !inkAt(column, at + gap * dy))
                        ++gap;
                    if (gap > thinnest)
                        break;
                    at += gap * dy;
                }
                int thick = 0;
                while (thick <= thickest && inkAt(column, at + thick * dy))
                    ++thick;
                if (thick < thinnest || thick > thickest)
                    break;
                edge = at;
                ++columns;
            }
        }
        return columns;
    };
    // From row y, stepping by dy along column x: the row where a beam's near edge lies, or -1.
    // Beamed stems reach four spaces from their head, unless the beam slants far; a beam further
    // off is another staff's. A high head over its group's low beam reaches four and a half.
    const int usualReach = 4 * nSpace;
    const int longestReach = 19 * nSpace / 4;
    const auto beamFrom = [&](int x, int y, int dy, int longest) {
        int at = y;
        for (int steps = 0; steps < longest; ++steps, at += dy) {
            if (!inkAt(x, at))
                continue;
            int thick = 0;
            while (thick <= thickest && inkAt(x, at + thick * dy))
                ++thick;
            if (thick < thinnest) {
                at += (thick - 1) * dy;
                continue;
            }
            const int middle = at + thick / 2 * dy;
            // A blur that erased a stem keeps it where it crossed a staff line, a stub taller than
            // the line, which goes on beside it no thicker than a line: a beam is as thick there.
            if (thick <= thickest && lineThroughStub(x, middle)) {
                at += (thick - 1) * dy;
                continue;
            }
            // A stem stands a space at least above its head: a sixteenth's reaches its group's nearest
            // beam that soon.
            if (steps < nSpace || thick > thickest)
                return -1;
            // A slanted beam's rows leave it soon: it is followed along its slant instead.
            if (rowRun(x, middle) < reach && beamTraced(x, at, dy) < reach)
                return -1;
            return at;
        }
        return -1;
    };
    const auto stemAt = [&](int x0, int x1, int y, int dy) { return StemKept(inkAt, x0, x1, y, dy, nSpace); };
    int restored = 0;
    for (const TBox& head : heads) {
        const int bx = head.x, by = head.y, bw = head.w, bh = head.h;
        const int middle = by + bh / 2;
        // A second's stem stands between its heads, on the side its lower head's stem would.
        const int between = bx + bw / 2;
        const int upX = head.second != 0 ? between : bx + bw - 2;
        const int downX = head.second != 0 ? between - 1 : bx + 1;
        // A head that kept its stem on either side has the beam it needs; one beside it is another
        // voice's. (Two heads side by side with a stem anywhere along them are two notes.)
        const auto stemKeptWithin = [&](int spread) {
            return head.second != 0
                ? stemAt(bx, bx + bw - 1, by - 1, -1) || stemAt(bx, bx + bw - 1, by + bh, 1)
                : stemAt(upX - 2 - spread, upX + 3 + spread, by - 1, -1)
                    || stemAt(downX - 3 - spread, downX + 2 + spread, by + bh, 1);
        };
        if (stemKeptWithin(0))
            continue;
        int up = head.second < 0 ? -1 : beamFrom(upX, by - 1, -1, usualReach);
        int down = head.second > 0 ? -1 : beamFrom(downX, by + bh, 1, usualReach);
        int upAt = upX, downAt = downX;
        if (up >= 0 && down >= 0)
            continue;
        if (up < 0 && down < 0 && !bBeamsBesideEdges)
            continue;
        if (up < 0 && down < 0) {
            // A thinning rounds a beam's end off its stem's outer edge: the beam of a group's first
            // or last head may begin a few pixels beside the head's edge, on either side, and the
            // opened head a few pixels off its kept stem. A beam found so is trusted only over a blob
            // no stroke crosses (a sharp's bar, a pedal release's star).
            const auto beamNear = [&](int x, int y, int dy) {
                for (int k = 0; k <= 2 * kBeamEndInset; ++k) {
                    const int column = x + (k % 2 == 0 ? k / 2 : -(k + 1) / 2);
                    const int at = beamFrom(column, y, dy, longestReach);
                    if (at >= 0)
                        return std::make_pair(at, column);
                }
                return std::make_pair(-1, x);
            };
            if (stemKeptWithin(kBeamEndInset) || CrossedByUpright(inkAt, head, nSpace))
                continue;
            std::tie(up, upAt) = head.second < 0 ? std::make_pair(-1, upX) : beamNear(upX, by - 1, -1);
            std::tie(down, downAt)
                = head.second > 0 ? std::make_pair(-1, downX) : beamNear(downX, by + bh, 1);
            if ((up < 0) == (down < 0))
                continue;
        }
        // A chord's stem runs through its heads to the far one's middle.
        // The stem stands on the head's edge and reaches across to the column the beam showed in.
        const int edge = up >= 0 ? upX - 1 : downX;
        const int beamColumn = up >= 0 ? upAt : downAt;
        const int x0 = std::min(edge, beamColumn), x1 = std::max(edge + 1, beamColumn);
        const int from = up >= 0 ? up : (head.Paired() ? by + nSpace / 2 : middle);
        const int to = up >= 0 ? (head.Paired() ? by + bh - nSpace / 2 : middle) : down;
        pixRasterop(pInk, x0, from, x1 - x0 + 1, to - from + 1, PIX_SET, nullptr, 0, 0);
        ++restored;
    }
    return restored;
}

int RestoreLoneStems(Pix* pInk, int nSpace, bool bBlurred, Pix* pWorn)
{
    if (!pInk || pixGetDepth(pInk) != 1 || nSpace < kMinFadedSpace)
        return 0;
    return RestoreLoneStems(pInk, nSpace, FilledHeadBoxes(pInk, nSpace, bBlurred), bBlurred, pWorn);
}

namespace {

struct TStaffLines
{
    double top, middle, bottom;
    int x0, x1;
};

// The staves on a page: five lines a space apart, each reaching across a fifth of the page.
std::vector<TStaffLines> StavesOfLines(Pix* pInk, int nSpace)
{
    std::vector<TLongLine> pieces = LongHorizontalLines(pInk, std::max(40, pixGetWidth(pInk) / 5));
    std::sort(pieces.begin(), pieces.end(),
        [](const TLongLine& a, const TLongLine& b) { return a.Centre() < b.Centre(); });
    // A line a thinned scan broke, or drew back only in stretches, leaves pieces on one row: the
    // staff reaches across them all.
    std::vector<TLongLine> lines;
    for (const TLongLine& p : pieces) {
        if (!lines.empty() && std::fabs(p.Centre() - lines.back().Centre()) <= 1.5) {
            TLongLine& l = lines.back();
            l.x0 = std::min(l.x0, p.x0);
            l.x1 = std::max(l.x1, p.x1);
            l.y0 = std::min(l.y0, p.y0);
            l.y1 = std::max(l.y1, p.y1);
        } else {
            lines.push_back(p);
        }
    }
    std::vector<TStaffLines> staves;
    for (std::size_t i = 0; i + 4 < lines.size();) {
        bool staff = true;
        for (std::size_t k = i + 1; k <= i + 4 && staff; ++k) {
            const double gap = lines[k].Centre() - lines[k - 1].Centre();
            staff = 5 * gap >= 4 * nSpace && 5 * gap <= 6 * nSpace && lines[k].x0 < lines[i].x1
                && lines[k].x1 > lines[i].x0;
        }
        if (!staff) {
            ++i;
            continue;
        }
        staves.push_back({ lines[i].Centre(), lines[i + 2].Centre(), lines[i + 4].Centre(),
            std::max(lines[i].x0, lines[i + 4].x0), std::min(lines[i].x1, lines[i + 4].x1) });
        i += 5;
    }
    return staves;
}

// Whether a staff whose top line is at top stands closer to another of the staves, or less than
// half a space further, than the closest two of them stand. False with fewer than two staves.
bool StandsTooClose(const std::vector<TStaffLines>& staves, double top, double space)
{
    std::vector<double> tops;
    for (const TStaffLines& s : staves)
        tops.push_back(s.top);
    std::sort(tops.begin(), tops.end());
    double closest = 0;
    for (std::size_t i = 1; i < tops.size(); ++i)
        closest = closest > 0 ? std::min(closest, tops[i] - tops[i - 1]) : tops[i] - tops[i - 1];
    return closest > 0 && std::any_of(tops.begin(), tops.end(), [&](double t) {
        return std::fabs(t - top) < closest - space / 2;
    });
}

} // namespace

static int RestoreLoneStems(Pix* pInk, int nSpace, const std::vector<TBox>& heads, bool bBlurred, Pix* pWorn)
{
    if (!pInk || pixGetDepth(pInk) != 1 || nSpace < kMinFadedSpace)
        return 0;
    // A worn page that is not this one's size is some other page.
    if (pWorn
        && (pixGetDepth(pWorn) != 1 || pixGetWidth(pWorn) != pixGetWidth(pInk)
            || pixGetHeight(pWorn) != pixGetHeight(pInk)))
        pWorn = nullptr;
    const std::vector<TStaffLines> staves = StavesOfLines(pInk, nSpace);
    if (staves.empty())
        return 0;
    const auto inkAt = BoundedInk(pInk);
    const int length = 7 * nSpace / 2;
    int restored = 0;
    for (const TBox& head : heads) {
        // An ellipse fills some four fifths of its box, a second's two half of theirs; a digit's or
        // a letter's blob less.
        if (100 * head.filled < (head.second != 0 ? 40 : 60) * head.w * head.h)
            continue;
        const int cx = head.x + head.w / 2;
        const double cy = head.y + head.h / 2.0;
        // The centres of the top and bottom heads; a lone head's is both.
        const double cyTop = head.Paired() ? head.y + nSpace / 2.0 : cy;
        const double cyBottom = head.Paired() ? head.y + head.h - nSpace / 2.0 : cy;
        const auto staff = std::find_if(staves.begin(), staves.end(), [&](const TStaffLines& st) {
            return cx >= st.x0 && cx <= st.x1 && cy >= st.top - 2.5 * nSpace
                && cy <= st.bottom + 2.5 * nSpace;
        });
        // A bass clef's bulb at the staff's start is no head.
        if (staff == staves.end() || head.x < staff->x0 + 3 * nSpace)
            continue;
        // A head sits on a line or in a space.
        const auto offStep = [&](double y) {
            const double steps = (y - staff->top) * 2 / (staff->bottom - staff->top) * 4;
            return std::fabs(steps - std::lround(steps)) > 0.3;
        };
        if (offStep(cyTop) || offStep(cyBottom))
            continue;
        // A head stands free above and below, but for the lines across it: a clef's bulb or a
        // sharp's bars go on in strokes of their own.
        const int band = std::max(2, int(0.3 * nSpace));
        const int x0 = head.x + head.w / 4, x1 = head.x + 3 * head.w / 4;
        const auto bandFree = [&](int y0, int y1) {
            for (int y = y0; y <= y1; ++y) {
                int row = 0;
                for (int x = x0; x <= x1; ++x)
                    row += inkAt(x, y);
                if (row > 0 && row < x1 - x0 + 1)
                    return false;
            }
            return true;
        };
        // The opening rounded the head's own rim off by a pixel or two. (A second's heads each
        // cover half its width: a ledger line by one of them crosses only that half.)
        if (head.second == 0
            && (!bandFree(head.y - 2 - band, head.y - 3)
                || !bandFree(head.y + head.h + 2, head.y + head.h + band + 1))) {
            continue;
        }
        // A head that kept a stem on either side, up or down, keeps it; a second, between its heads.
        const int top = head.y - 1, bottom = head.y + head.h;
        const int between = head.x + head.w / 2;
        const int left = head.second != 0 ? between - 1 : head.x;
        const int right = head.second != 0 ? between : head.x + head.w - 1;
        if ((head.second != 0
                && (StemKept(inkAt, head.x, head.x + head.w - 1, top, -1, nSpace)
                    || StemKept(inkAt, head.x, head.x + head.w - 1, bottom, 1, nSpace)))
            || StemKept(inkAt, right - 3, right + 1, top, -1, nSpace)
            || StemKept(inkAt, left - 1, left + 3, bottom, 1, nSpace)
            || StemKept(inkAt, left - 1, left + 3, top, -1, nSpace)
            || StemKept(inkAt, right - 3, right + 1, bottom, 1, nSpace))
            continue;
        // A stem's way lies over paper, but for the lines and ledger lines it crosses: another
        // voice's head across it, however little of the way it fills, stands in it.
        const auto wayFree = [&](bool up) {
            const int x = up ? right - 1 : left;
            const int from = up ? int(cyTop) - length : head.y + head.h + 1;
            const int to = up ? head.y : int(cyBottom) + length;
            int inked = 0;
            for (int y = from; y < to; ++y)
                inked += inkAt(x, y) || inkAt(x + 1, y);
            const bool headInWay = std::any_of(heads.begin(), heads.end(), [&](const TBox& other) {
                return &other != &head && other.x <= x + 1 && other.x + other.w > x && other.y < to
                    && other.y + other.h > from;
            });
            return inked <= nSpace && !headInWay;
        };
        // Stems point away from the middle line, one on it down, unless another voice's notes or
        // marks stand in the way; a chord's, away from it for the head furthest from it.
        bool up = head.second != 0 ? head.second > 0
                                   : cyBottom - staff->middle > staff->middle - cyTop + nSpace / 2.0;
        // A blur keeps a stem's ink where it crossed a line, a stub a little taller than the line,
        // and erases it over open paper: a lone head whose usual way crosses lines without a stub
        // on any had its stem the other way.
        if (bBlurred && head.second == 0) {
            const TWayCrossings usual = up
                ? CrossingsOfWay(inkAt, right - 1, right + 4, int(cyTop) - length, head.y - 1)
                : CrossingsOfWay(inkAt, left, left - 4, head.y + head.h + 1, int(cyBottom) + length);
            if (usual.lines > 0 && usual.stubs == 0)
                up = !up;
        }
        // A stem a pixel wide that a thinning wore away left the pixels where it crossed a line, two
        // pixels wide there, and nothing over paper: a lone head whose usual way shows nothing of it
        // on the page as scanned and whose other way does had its stem the other way.
        if (pWorn && head.second == 0) {
            const auto wornAt = BoundedInk(pWorn);
            const auto traces = [&](bool bUp) {
                const int x = bUp ? right - 1 : left;
                return TracesOfWay(wornAt, x, bUp ? int(cyTop) - length : head.y + head.h + 2,
                    bUp ? head.y - 2 : int(cyBottom) + length);
            };
            if (traces(up) == 0 && traces(!up) > 0)
                up = !up;
        }
        if (head.second != 0 && !wayFree(up))
            continue;
        if (!wayFree(up)) {
            up = !up;
            if (!wayFree(up))
                continue;
        }
        // From the far end a stem's length past the outer head, through the heads to the near one.
        const int reach = int(cyBottom) - int(cyTop) + length;
        pixRasterop(pInk, up ? right - 1 : left, up ? int(cyTop) - length : int(cyTop), 2, reach, PIX_SET,
            nullptr, 0, 0);
        ++restored;
    }
    return restored;
}

int RestoreHalfNoteStems(Pix* pInk, int nSpace)
{
    if (!pInk || pixGetDepth(pInk) != 1 || nSpace < kMinFadedSpace)
        return 0;
    // Heads more than two spaces and a half off a staff get no stem: only the staves' bands, with
    // room for a head's ring, are searched.
    std::vector<TBox> heads;
    const int w = pixGetWidth(pInk), h = pixGetHeight(pInk);
    for (const TStaffLines& staff : StavesOfLines(pInk, nSpace)) {
        const int x0 = std::max(0, staff.x0 - nSpace), x1 = std::min(w - 1, staff.x1 + nSpace);
        const int y0 = std::max(0, int(staff.top - 3.5 * nSpace));
        const int y1 = std::min(h - 1, int(staff.bottom + 3.5 * nSpace));
        if (x1 <= x0 || y1 <= y0)
            continue;
        BOX* band = boxCreate(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
        TPixPtr clip(band ? pixClipRectangle(pInk, band, nullptr) : nullptr);
        boxDestroy(&band);
        if (!clip)
            continue;
        for (TBox head : HalfNoteHeadBoxes(clip.get(), nSpace)) {
            head.x += x0;
            head.y += y0;
            const double centre = head.y + head.h / 2.0;
            const bool known = std::any_of(heads.begin(), heads.end(),
                [&](const TBox& other) { return other.x == head.x && other.y == head.y; });
            if (!known && centre >= staff.top - 2.5 * nSpace && centre <= staff.bottom + 2.5 * nSpace)
                heads.push_back(head);
        }
    }
    return RestoreLoneStems(pInk, nSpace, heads, false, nullptr);
}

int RestoreLoneStavesAtClefs(Pix* pInk, int nSpace)
{
    if (!pInk || pixGetDepth(pInk) != 1 || nSpace < kMinFadedSpace)
        return 0;
    const int w = pixGetWidth(pInk);
    const int h = pixGetHeight(pInk);
    std::vector<TStaffLines> staves = StavesOfLines(pInk, nSpace);
    if (staves.size() < 2)
        return 0;
    // The staves' common start and end: most lone staves reach from margin to margin.
    std::vector<int> starts, ends;
    for (const TStaffLines& s : staves) {
        starts.push_back(s.x0);
        ends.push_back(s.x1);
    }
    std::nth_element(starts.begin(), starts.begin() + starts.size() / 2, starts.end());
    std::nth_element(ends.begin(), ends.begin() + ends.size() / 2, ends.end());
    const int left = starts[starts.size() / 2];
    const int right = ends[ends.size() / 2];
    // Staves found in pieces (on a turned, bent or noisy page) tell no margin.
    if (right - left < std::max(kLeastStaffSpaces * nSpace, w / 2))
        return 0;
    // The staves' distances, top line to top line: a staff lost before the first or after the
    // last stands no further off than the widest of them, and a half more.
    double widestGap = 0;
    for (std::size_t i = 1; i < staves.size(); ++i)
        widestGap = std::max(widestGap, staves[i].top - staves[i - 1].top);
    const double space = nSpace;
    // Lines about the place that are none of the staff's five belong to a staff that kept them,
    // and that the clef did not place.
    const std::vector<TLongLine> lines = LongHorizontalLines(pInk, std::max(40, w / 5));
    const auto clearOfStaves = [&](double top) {
        const bool apart = std::none_of(staves.begin(), staves.end(), [&](const TStaffLines& s) {
            return top < s.bottom + 2 * space && top + 4 * space > s.top - 2 * space;
        });
        const bool ownLines = std::all_of(lines.begin(), lines.end(), [&](const TLongLine& l) {
            const double k = std::round((l.Centre() - top) / space);
            return l.Centre() < top - 2 * space || l.Centre() > top + 6 * space
                || (k >= 0 && k <= 4 && std::fabs(l.Centre() - top - k * space) <= 1.5);
        });
        return apart && ownLines && top > staves.front().top - 1.5 * widestGap
            && top < staves.back().top + 1.5 * widestGap;
    };

    // The ink of a line along a row: thin, with paper a few rows above and below (not a beam's or
    // a head's).
    const auto inkAt = BoundedInk(pInk);
    const auto lineInk = [&](int row) {
        int inked = 0;
        for (int x = left; x <= right; ++x)
            inked += inkAt(x, row) && !inkAt(x, row - 3) && !inkAt(x, row + 3);
        return inked;
    };
    // Where pieces of the staff's lines survived, they place it more closely than its clef: the
    // five rows within half a space of the clef's place that hold most of a line's ink, where
    // they hold any worth the name.
    const auto placed = [&](double top) {
        double best = top;
        int bestInk = int(kFadedLineShare * (right - left));
        for (int shift = -nSpace / 2; shift <= nSpace / 2; ++shift) {
            int inked = 0;
            for (int k = 0; k < 5; ++k)
                inked += lineInk(int(std::lround(top + shift + k * space)));
            if (inked > bestInk) {
                best = top + shift;
                bestInk = inked;
            }
        }
        return best;
    };
    // The clefs' strip: a clef stands a half to near a whole space right of the staff's start and
    // is some three spaces wide; measure numbers and key signatures, beside it, are blobs apart.
    const int stripWidth = 3 * nSpace;
    BOX* pStrip = boxCreate(left, 0, stripWidth, h);
    TPixPtr strip(pStrip ? pixClipRectangle(pInk, pStrip, nullptr) : nullptr);
    boxDestroy(&pStrip);
    if (!strip)
        return 0;
    BOXA* pBlobs = pixConnCompBB(strip.get(), 8);
    if (!pBlobs)
        return 0;
    const l_int32 wpl = pixGetWpl(pInk);
    l_uint32* data = pixGetData(pInk);
    const int thickness = nSpace >= 10 ? 2 : 1;
    int restored = 0;
    for (int i = 0; i < boxaGetCount(pBlobs); ++i) {
        l_int32 bx = 0, by = 0, bw = 0, bh = 0;
        if (boxaGetBoxGeometry(pBlobs, i, &bx, &by, &bw, &bh) != 0)
            continue;
        // A treble clef reaches some seven spaces, from a space and a half over the top line; an
        // alto clef spans the staff and a bass clef three spaces and more from its top line.
        const double height = bh / space;
        // A blob from the staves' start on is lines', or a beam's, not a clef's.
        if (bx == 0 || bx > int(1.5 * space) || bw < int(1.5 * space) || height < kLeastClefSpaces
            || height > kMostClefSpaces)
            continue;
        double top = placed(height >= kLeastTrebleClefSpaces ? by + kTrebleClefOverTopLine * space : by);
        // A C clef's ink fits an alto staff and a tenor one a space lower alike: it is a tenor
        // staff where the alto one would stand closer to the staff above than any two staves
        // stand, and the tenor one would not.
        if (height >= kLeastCClefSpaces && height < kLeastTrebleClefSpaces
            && StandsTooClose(staves, by, space) && !StandsTooClose(staves, by + space, space)
            && clearOfStaves(placed(by + space)))
            top = placed(by + space);
        if (!clearOfStaves(top))
            continue;
        // A staff holds more than its clef: notes, rests or barlines on its rows further right.
        const int y0 = int(std::lround(top)), y1 = int(std::lround(top + 4 * space));
        int lastInk = -1;
        for (int x = std::min(w - 1, right + nSpace); x > left + 6 * nSpace && lastInk < 0; --x)
            for (int y = y0; y <= y1 && lastInk < 0; ++y)
                if (inkAt(x, y))
                    lastInk = x;
        if (lastInk < 0)
            continue;
        const int end = right - lastInk <= 2 * nSpace ? right : std::min(right, lastInk + nSpace / 2);
        for (int k = 0; k < 5; ++k)
            DrawStaffLineRows(data, wpl, w, h, top + k * space, thickness, left, end);
        restored += 5;
        staves.push_back({ top, top + 2 * space, top + 4 * space, left, end });
    }
    boxaDestroy(&pBlobs);
    return restored;
}

// How far a staff's header (clef and key signature) reaches from the staff's start, in spaces.
constexpr int kHeaderSpaces = 12;

int RestoreBrokenFlatStems(Pix* pInk, int nSpace)
{
    if (!pInk || pixGetDepth(pInk) != 1 || nSpace < kMinFadedSpace)
        return 0;
    const int w = pixGetWidth(pInk);
    const int h = pixGetHeight(pInk);
    const int wpl = pixGetWpl(pInk);
    l_uint32* data = pixGetData(pInk);
    // Each pixel by the row run it lies in: an upright's (a quarter of a space wide at most), a
    // line's (two spaces long and more: staff lines, beams) or any other ink's.
    enum : std::uint8_t { kPaper, kUpright, kLine, kOther };
    const int uprightWidth = std::max(2, nSpace / 4);
    const int lineLength = 2 * nSpace;
    std::vector<std::uint8_t> kind(std::size_t(w) * std::size_t(h), kPaper);
    for (int y = 0; y < h; ++y)
        ForEachInkRun(data, wpl, w, y, [&](int from, int to) {
            const std::uint8_t k
                = to - from <= uprightWidth ? kUpright : (to - from >= lineLength ? kLine : kOther);
            std::fill(kind.begin() + std::ptrdiff_t(std::size_t(y) * w + from),
                kind.begin() + std::ptrdiff_t(std::size_t(y) * w + to), k);
        });
    // In one column, the paper between the pieces of an upright that crosses a staff line and ends
    // on the left edge of a bowl (a flat's stem), where each gap is shorter than the stubs a blur
    // leaves either side of a line stand apart. A sharp's uprights end on bars that
    // reach past them on both sides, a note's stem on a head or a beam: they stay as they are.
    // Only in the staves' headers, where the key signatures stand.
    const int longestGap = std::max(2, (3 * nSpace) / 5);
    // The row's ink starts at most an upright's width left of x and reaches a third of a space
    // right of it, and a quarter of a space below it starts no further left: a bowl hangs on its
    // stem's edge, a sharp's slanted bar reaches further left as it falls.
    const auto isBowlEdge = [&](int x, int y) {
        const auto runAt = [&](int r, int& left, int& right) {
            const std::size_t row = std::size_t(r) * w;
            left = right = x;
            while (left > 0 && kind[row + left - 1] != kPaper)
                --left;
            while (right + 1 < w && kind[row + right + 1] != kPaper)
                ++right;
        };
        int edge = x, right = x;
        runAt(y, edge, right);
        if (x - edge > uprightWidth || 3 * (right - x) < nSpace)
            return false;
        for (int r = y + 1; r <= std::min(h - 1, y + nSpace / 4); ++r) {
            const std::uint8_t k = kind[std::size_t(r) * w + x];
            if (k == kPaper || k == kLine)
                continue;
            int left = x;
            runAt(r, left, right);
            if (left < edge - 1)
                return false;
        }
        return true;
    };
    int bridged = 0;
    std::vector<std::pair<int, int>> gaps; // the chain's gaps so far, rows [first, last)
    const auto bridgeIn = [&](int left, int top, int right, int bottom) {
        for (int x = std::max(0, left); x < std::min(w, right); ++x) {
            gaps.clear();
            bool chain = false; // an upright's piece was met, every gap since short enough
            bool crossed = false; // a piece of the chain touches a staff line, as a blurred stem's stubs do
            int gapStart = -1;
            for (int y = std::max(0, top); y < std::min(h, bottom); ++y) {
                const std::uint8_t k = kind[std::size_t(y) * w + x];
                const std::uint8_t above = y > 0 ? kind[std::size_t(y - 1) * w + x] : std::uint8_t(kPaper);
                if (k == kLine) {
                    crossed = crossed || (chain && above == kUpright);
                    continue;
                }
                if (k == kPaper) {
                    if (gapStart < 0)
                        gapStart = y;
                    if (chain && y - gapStart >= longestGap) {
                        chain = crossed = false;
                        gaps.clear();
                    }
                    continue;
                }
                if (chain && gapStart >= 0)
                    gaps.emplace_back(gapStart, y);
                gapStart = -1;
                if (k == kUpright) {
                    crossed = crossed || above == kLine;
                    chain = true;
                    continue;
                }
                if (chain && crossed && !gaps.empty() && isBowlEdge(x, y)) {
                    // The bowl's left edge down to its foot, where the blur took it along with
                    // every other column of the stem.
                    int foot = -1;
                    for (int r = y + 1; r <= std::min(h - 1, y + (5 * nSpace) / 4); ++r)
                        if (kind[std::size_t(r) * w + x] != kPaper && kind[std::size_t(r) * w + x] != kLine)
                            foot = r;
                    for (int r = y + 1; r < foot; ++r) {
                        bool bare = true;
                        for (int dx = 1; dx <= uprightWidth && bare; ++dx)
                            bare = x - dx < 0 || kind[std::size_t(r) * w + x - dx] == kPaper;
                        if (bare)
                            gaps.emplace_back(r, r + 1);
                    }
                    for (const auto& [from, to] : gaps)
                        for (int r = from; r < to; ++r)
                            if (kind[std::size_t(r) * w + x] == kPaper) {
                                data[std::size_t(r) * wpl + (x >> 5)] |= l_uint32(0x80000000u) >> (x & 31);
                                kind[std::size_t(r) * w + x] = kUpright; // the staff's other lines see it
                                ++bridged;
                            }
                }
                chain = crossed = false;
                gaps.clear();
            }
        }
    };
    for (const TLongLine& line : LongHorizontalLines(pInk, w / 5))
        bridgeIn(line.x0, line.y0 - 2 * nSpace, line.x0 + kHeaderSpaces * nSpace, line.y1 + 2 * nSpace + 1);
    return bridged;
}

int RestoreErasedFlatStems(Pix* pInk, int nSpace)
{
    if (!pInk || pixGetDepth(pInk) != 1 || nSpace < kMinFadedSpace)
        return 0;
    const int w = pixGetWidth(pInk);
    const int h = pixGetHeight(pInk);
    const int wpl = pixGetWpl(pInk);
    const l_uint32* data = pixGetData(pInk);
    // The marks without the staff lines: a pixel of a row run two spaces long and more stays only
    // where other ink stands within a few rows above and below it, inside a stroke that crosses
    // the line, so that a bowl across a line stays whole and one beside it stands alone.
    std::vector<std::uint8_t> onLine(std::size_t(w) * std::size_t(h), 0);
    struct TRowRun
    {
        int y, from, to; // to exclusive
    };
    std::vector<TRowRun> longRuns; // the page's pixels are many, those of its long runs few
    for (int y = 0; y < h; ++y)
        ForEachInkRun(data, wpl, w, y, [&](int from, int to) {
            if (to - from >= 2 * nSpace) {
                std::fill(onLine.begin() + std::ptrdiff_t(std::size_t(y) * w + from),
                    onLine.begin() + std::ptrdiff_t(std::size_t(y) * w + to), std::uint8_t(1));
                longRuns.push_back(TRowRun { y, from, to });
            }
        });
    TPixPtr marks(pixCopy(nullptr, pInk));
    if (!marks)
        return 0;
    const auto markAt = [&](int x, int y) {
        return y >= 0 && y < h && InkAt(data, wpl, x, y) && !onLine[std::size_t(y) * w + x];
    };
    l_uint32* markData = pixGetData(marks.get());
    for (const TRowRun& run : longRuns)
        for (int x = run.from, y = run.y; x < run.to; ++x) {
            bool above = false, below = false;
            for (int d = 1; d <= 3; ++d) {
                above = above || markAt(x, y - d);
                below = below || markAt(x, y + d);
            }
            if (!above || !below)
                markData[std::size_t(y) * wpl + (x >> 5)] &= ~(l_uint32(0x80000000u) >> (x & 31));
        }
    Boxa* boxa = pixConnCompBB(marks.get(), 8);
    if (!boxa)
        return 0;
    std::vector<TBox> boxes;
    for (int i = 0; i < boxaGetCount(boxa); ++i) {
        TBox b;
        boxaGetBoxGeometry(boxa, i, &b.x, &b.y, &b.w, &b.h);
        boxes.push_back(b);
    }
    boxaDestroy(&boxa);
    const auto markInk = BoundedInk(marks.get());
    const auto ink = BoundedInk(pInk);
    // The rows of a box's column that hold ink, as the first and last; false without any.
    const auto columnRows = [&](const TBox& b, int x, int& first, int& last) {
        first = -1;
        for (int y = b.y; y < b.y + b.h; ++y)
            if (markInk(x, y)) {
                first = first < 0 ? y : first;
                last = y;
            }
        return first >= 0;
    };
    // Each staff by its clef: a mark taller than two and a half spaces at the lines' start, within
    // a space and a half of each of them. The key signature stands right of it; without one,
    // nothing tells where it does.
    struct TStaffHeader
    {
        double top = 1e9, bottom = -1e9; // the rows of the lines that start at the clef
        int lineStart = std::numeric_limits<int>::max();
    };
    std::map<std::size_t, TStaffHeader> headers; // by the clef's box
    for (const TLongLine& line : LongHorizontalLines(pInk, w / 5)) {
        const double row = line.Centre();
        std::size_t clef = boxes.size();
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const TBox& b = boxes[i];
            if (b.x < line.x0 + 4 * nSpace && b.x + b.w > line.x0 && 2 * b.h >= 5 * nSpace
                && b.y < row + 1.5 * nSpace && b.y + b.h > row - 1.5 * nSpace
                && (clef == boxes.size() || b.x + b.w > boxes[clef].x + boxes[clef].w))
                clef = i;
        }
        if (clef == boxes.size())
            continue;
        TStaffHeader& header = headers[clef];
        header.top = std::min(header.top, row);
        header.bottom = std::max(header.bottom, row);
        header.lineStart = std::min(header.lineStart, line.x0);
    }
    int restored = 0;
    for (const auto& [clef, header] : headers) {
        const int clefRight = boxes[clef].x + boxes[clef].w;
        std::vector<std::size_t> bowls;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const TBox& b = boxes[i];
            // A flat's bowl, the stem gone: narrower than a space, about a space tall, hollow, on
            // the staff right of the clef, within the header.
            const double middle = b.y + b.h / 2.0;
            if (b.x < clefRight || b.x >= header.lineStart + kHeaderSpaces * nSpace
                || middle < header.top - 0.3 * nSpace || middle > header.bottom + 0.3 * nSpace
                || 20 * b.w < 11 * nSpace || 10 * b.w > 9 * nSpace || 10 * b.h < 7 * nSpace
                || 10 * b.h > 13 * nSpace)
                continue;
            if (100 * InkInBox(marks.get(), b.x, b.y, b.w, b.h) > 55 * b.w * b.h)
                continue;
            // The bowl meets its stem at its foot, on the left, and bulges out on the right in its
            // upper half.
            int leftFirst = 0, leftLast = 0, rightFirst = 0, rightLast = 0;
            if (!columnRows(b, b.x, leftFirst, leftLast)
                || !columnRows(b, b.x + b.w - 1, rightFirst, rightLast))
                continue;
            if (2 * (leftLast - b.y) < b.h || 2 * (rightFirst - b.y) > b.h)
                continue;
            bowls.push_back(i);
        }
        // Flats the blur left whole, stem and bowl, carry the chain on to the bowls after them.
        std::vector<std::size_t> chain = bowls;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const TBox& b = boxes[i];
            const double middle = b.y + b.h / 2.0;
            if (b.x >= clefRight && b.x < header.lineStart + kHeaderSpaces * nSpace
                && middle >= header.top - nSpace && middle <= header.bottom + nSpace
                && 20 * b.w >= 11 * nSpace && 20 * b.w <= 19 * nSpace && 10 * b.h >= 18 * nSpace
                && 10 * b.h <= 28 * nSpace)
                chain.push_back(i);
        }
        // A key signature's flats follow the clef (past a bass clef's dots) and each other a space
        // or so apart; a bowl further on is a rest's hook or a letter's.
        std::sort(chain.begin(), chain.end(),
            [&](std::size_t a, std::size_t b) { return boxes[a].x < boxes[b].x; });
        int reach = clefRight + 2 * nSpace;
        for (std::size_t i : chain) {
            const TBox& b = boxes[i];
            if (b.x > reach)
                break;
            reach = b.x + b.w + int(std::lround(1.2 * nSpace));
            if (std::find(bowls.begin(), bowls.end(), i) == bowls.end())
                continue;
            // A stem that survived stands above the bowl's left edge.
            const int stemTop = b.y - int(std::lround(1.45 * nSpace));
            int kept = 0;
            for (int y = stemTop; y < b.y; ++y)
                kept += ink(b.x, y) || ink(b.x - 1, y) || ink(b.x + 1, y);
            if (2 * kept > b.y - stemTop)
                continue;
            pixRasterop(
                pInk, b.x, std::max(0, stemTop), 1, b.y + b.h - std::max(0, stemTop), PIX_SET, nullptr, 0, 0);
            ++restored;
        }
    }
    return restored;
}

int RestoreSharpUprights(Pix* pInk, int nSpace, bool bBlurred)
{
    if (!pInk || pixGetDepth(pInk) != 1 || nSpace < kMinFadedSpace)
        return 0;
    // The staff lines and the uprights that survived, a few pixels thick at most on a thinned page,
    // go in one opening; the bars, thicker both ways, stand alone.
    const int brick = std::max(3, MedianThickness(LongHorizontalLines(pInk, pixGetWidth(pInk) / 5)) + 1);
    TPixPtr bars(pixOpenBrick(nullptr, pInk, brick, brick));
    if (!bars)
        return 0;
    Boxa* boxes = pixConnCompBB(bars.get(), 8);
    if (!boxes)
        return 0;
    const auto inkAt = BoundedInk(bars.get());
    // The mean row of a column range's ink within a box; -1 without ink.
    const auto meanRow = [&](int x0, int x1, int y0, int y1) {
        long sum = 0, count = 0;
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                if (inkAt(x, y)) {
                    sum += y;
                    ++count;
                }
        return count > 0 ? double(sum) / count : -1.0;
    };
    // The mean over a column range of each column's first (bTop) or last row of ink within a box.
    const auto edgeRow = [&](int x0, int x1, int y0, int y1, bool bTop) {
        long sum = 0, count = 0;
        for (int x = x0; x <= x1; ++x)
            for (int i = 0; i <= y1 - y0; ++i) {
                const int y = bTop ? y0 + i : y1 - i;
                if (inkAt(x, y)) {
                    sum += y;
                    ++count;
                    break;
                }
            }
        return count > 0 ? double(sum) / count : 0.0;
    };
    // Whether a staff line runs through a box: a row inked across it and on past both its sides.
    const auto original = BoundedInk(pInk);
    const auto lineThrough = [&](int x0, int y0, int w, int h) {
        for (int y = y0; y < y0 + h; ++y) {
            bool across = true;
            for (int x = x0 - 2; x < x0 + w + 2 && across; ++x)
                across = x >= x0 && x < x0 + w ? inkAt(x, y) : original(x, y);
            if (across)
                return true;
        }
        return false;
    };
    struct TBar
    {
        int x, y, w, h;
    };
    std::vector<TBar> slanted;
    for (int i = 0; i < boxaGetCount(boxes); ++i) {
        l_int32 bx = 0, by = 0, bw = 0, bh = 0;
        boxaGetBoxGeometry(boxes, i, &bx, &by, &bw, &bh);
        // A sharp's bar is most of a space wide and about half a space tall, slanted.
        if (10 * bw < 6 * nSpace || 20 * bw > 23 * nSpace || 20 * bh < 7 * nSpace || 10 * bh > 8 * nSpace)
            continue;
        const l_int32 filled = InkInBox(bars.get(), bx, by, bw, bh);
        if (100 * filled < 35 * bw * bh || 100 * filled > 80 * bw * bh)
            continue;
        const int quarter = std::max(1, bw / 4);
        const double left = meanRow(bx, bx + quarter - 1, by, by + bh - 1);
        const double right = meanRow(bx + bw - quarter, bx + bw - 1, by, by + bh - 1);
        if (left < 0 || right < 0)
            continue;
        // A staff line drawn back through a bar's lower end flattens its middle row; the bar's top
        // edge still rises (and a line along its top, the foot).
        if (left - right < 0.1 * nSpace
            && (!lineThrough(bx, by, bw, bh)
                || std::max(edgeRow(bx, bx + quarter - 1, by, by + bh - 1, true)
                           - edgeRow(bx + bw - quarter, bx + bw - 1, by, by + bh - 1, true),
                       edgeRow(bx, bx + quarter - 1, by, by + bh - 1, false)
                           - edgeRow(bx + bw - quarter, bx + bw - 1, by, by + bh - 1, false))
                    < 0.1 * nSpace))
            continue;
        slanted.push_back({ bx, by, bw, bh });
    }
    boxaDestroy(&boxes);
    std::sort(slanted.begin(), slanted.end(), [](const TBar& a, const TBar& b) { return a.y < b.y; });

    // Whether column x holds ink from row y0 to row y1 on the page as it came.
    const auto uprightKept = [&](int x0, int x1, int y0, int y1) {
        for (int x = x0; x <= x1; ++x) {
            int run = 0;
            for (int y = y0; y <= y1; ++y) {
                run = original(x, y) ? run + 1 : 0;
                if (run > (y1 - y0) / 2)
                    return true;
            }
        }
        return false;
    };
    std::vector<bool> used(slanted.size(), false);
    int restored = 0;
    for (std::size_t i = 0; i < slanted.size(); ++i) {
        if (used[i])
            continue;
        const TBar& a = slanted[i];
        for (std::size_t j = i + 1; j < slanted.size(); ++j) {
            const TBar& b = slanted[j];
            // The lower bar lies a space below the upper one, as wide and as tall; beams of a
            // flag's or a beam's stack lie closer.
            if (10 * (b.y - a.y) > 13 * nSpace)
                break;
            if (used[j] || 20 * (b.y - a.y) < 17 * nSpace || 6 * std::abs(b.x - a.x) > nSpace
                || 5 * std::abs(b.w - a.w) > nSpace || 5 * std::abs(b.h - a.h) > nSpace)
                continue;
            const int leftX = a.x + int(std::lround(0.27 * a.w));
            const int rightX = a.x + int(std::lround(0.7 * a.w));
            const int gapTop = a.y + a.h;
            const int gapBottom = b.y - 1;
            if (gapBottom <= gapTop)
                continue;
            used[i] = used[j] = true;
            // An upright that survived the scan stays as it is.
            const bool leftKept = !bBlurred && uprightKept(leftX - 2, leftX + 2, gapTop, gapBottom);
            const bool rightKept = !bBlurred && uprightKept(rightX - 2, rightX + 2, gapTop, gapBottom);
            if (leftKept && rightKept)
                break;
            const int bottom = std::max(a.y + a.h, b.y + b.h);
            // The right upright stands a little higher than the left one, as engraved.
            const int leftTop = a.y - nSpace / 2, leftBottom = bottom + nSpace / 2;
            const int rightTop = a.y - 3 * nSpace / 5, rightBottom = bottom + 3 * nSpace / 10;
            if (!leftKept)
                pixRasterop(pInk, leftX, leftTop, 1, leftBottom - leftTop + 1, PIX_SET, nullptr, 0, 0);
            if (!rightKept)
                pixRasterop(pInk, rightX, rightTop, 1, rightBottom - rightTop + 1, PIX_SET, nullptr, 0, 0);
            ++restored;
            break;
        }
    }
    return restored;
}

int StraightenBentPage(Pix* pInk)
{
    if (!pInk || pixGetDepth(pInk) != 1)
        return 0;
    const int w = pixGetWidth(pInk);
    const int h = pixGetHeight(pInk);
    const int wpl = pixGetWpl(pInk);
    const l_uint32* data = pixGetData(pInk);
    const int strips = w / 32;
    if (strips < 3 || h < 64)
        return 0;
    // Each 32-pixel strip's ink per row; the staff lines give it its peaks.
    std::vector<std::vector<int>> profiles(strips, std::vector<int>(h));
    std::vector<std::int64_t> inkOf(strips, 0);
    for (int y = 0; y < h; ++y)
        for (int s = 0; s < strips; ++s) {
            profiles[s][y] = BitCount(data[std::size_t(y) * wpl + s]);
            inkOf[s] += profiles[s][y];
        }
    // How far each strip's rows lie below its neighbour's: the best match of their profiles, to a
    // fraction of a pixel. A bend moves a strip a pixel or so from the next.
    constexpr int kMaxStep = 3;
    const auto match = [&](const std::vector<int>& a, const std::vector<int>& b, double& shift) {
        std::int64_t score[2 * kMaxStep + 1] = {};
        for (int d = -kMaxStep; d <= kMaxStep; ++d)
            for (int y = kMaxStep; y < h - kMaxStep; ++y)
                score[d + kMaxStep] += std::int64_t(a[y]) * b[y + d];
        int best = 0;
        for (int i = 1; i <= 2 * kMaxStep; ++i)
            if (score[i] > score[best])
                best = i;
        if (best == 0 || best == 2 * kMaxStep || score[best] <= 0)
            return false;
        const double l = double(score[best - 1]), c = double(score[best]), r = double(score[best + 1]);
        const double curve = l - 2 * c + r;
        shift = best - kMaxStep + (curve < 0 ? 0.5 * (l - r) / curve : 0.0);
        return true;
    };
    std::vector<double> offset(strips, 0);
    int previous = -1;
    int unmatched = 0;
    for (int s = 0; s < strips; ++s) {
        // Margins and gaps hold too little ink to tell.
        if (inkOf[s] < h / 8) {
            if (previous >= 0)
                offset[s] = offset[previous];
            continue;
        }
        if (previous >= 0) {
            // A strip of the braces and brackets before the staves, or of a clef, matches its
            // neighbour nowhere: the course goes on level through it.
            double shift = 0;
            if (!match(profiles[previous], profiles[s], shift)) {
                shift = 0;
                if (++unmatched > strips / 4)
                    return 0;
            }
            offset[s] = offset[previous] + shift;
        }
        previous = s;
    }
    // Strips before the first that held ink follow it.
    const auto first = std::find_if(inkOf.begin(), inkOf.end(), [h](std::int64_t v) { return v >= h / 8; });
    if (first == inkOf.end())
        return 0;
    for (int s = 0; s < int(first - inkOf.begin()); ++s)
        offset[s] = offset[first - inkOf.begin()];
    std::vector<double> sorted = offset;
    std::nth_element(sorted.begin(), sorted.begin() + strips / 2, sorted.end());
    const double middle = sorted[strips / 2];
    const auto [low, high] = std::minmax_element(offset.begin(), offset.end());
    // A level page measures a pixel of drift at most.
    if (*high - *low < kBentPixels)
        return 0;

    TPixPtr straight(pixCreate(w, h, 1));
    if (!straight)
        return 0;
    int most = 0;
    int x = 0;
    while (x < w) {
        // Between strip centres the offset is interpolated; columns of one shift move together.
        const auto shiftAt = [&](int col) {
            const double at = (col - 16) / 32.0;
            const int s0 = std::clamp(int(std::floor(at)), 0, strips - 1);
            const int s1 = std::min(strips - 1, s0 + 1);
            const double t = std::clamp(at - s0, 0.0, 1.0);
            return int(std::lround(offset[s0] * (1 - t) + offset[s1] * t - middle));
        };
        const int shift = shiftAt(x);
        int end = x + 1;
        while (end < w && shiftAt(end) == shift)
            ++end;
        pixRasterop(straight.get(), x, 0, end - x, h, PIX_SRC, pInk, x, shift);
        most = std::max(most, std::abs(shift));
        x = end;
    }
    pixCopy(pInk, straight.get());
    return most;
}

namespace {

// Twice the size, as the grey copy's doubling by interpolation thresholded at half gives it: each
// source pixel keeps its place at the even rows and columns; a pixel between two takes ink from
// either, one amid four from two of them; the last row and column are repeated.
Pix* DoubledInk(Pix* pInk)
{
    const int ws = pixGetWidth(pInk);
    const int hs = pixGetHeight(pInk);
    Pix* pOut = pixCreate(2 * ws, 2 * hs, 1);
    if (!pOut)
        return nullptr;
    pixCopyResolution(pOut, pInk);
    const int wpls = pixGetWpl(pInk);
    const int wpld = pixGetWpl(pOut);
    const l_uint32* src = pixGetData(pInk);
    l_uint32* dst = pixGetData(pOut);
    std::vector<l_uint32> either(wpls);
    const auto set = [](l_uint32* row, int x) { row[x >> 5] |= l_uint32(0x80000000u) >> (x & 31); };
    for (int y = 0; y < hs; ++y) {
        const l_uint32* above = src + std::size_t(y) * wpls;
        const bool last = y == hs - 1;
        const l_uint32* below = last ? above : above + wpls;
        for (int w = 0; w < wpls; ++w)
            either[w] = above[w] | below[w];
        l_uint32* even = dst + std::size_t(2 * y) * wpld;
        l_uint32* odd = even + wpld;
        ForEachInkRun(either.data(), wpls, ws, 0, [&](int from, int to) {
            for (int x = std::max(0, from - 1); x < to; ++x) {
                const int xq = x < ws - 1 ? x + 1 : x;
                const bool a = InkAt(above, 0, x, 0);
                const bool b = InkAt(above, 0, xq, 0);
                const bool c = InkAt(below, 0, x, 0);
                const bool d = InkAt(below, 0, xq, 0);
                if (a)
                    set(even, 2 * x);
                if (x < ws - 1 ? a || b : a)
                    set(even, 2 * x + 1);
                if (last) {
                    if (a)
                        set(odd, 2 * x);
                    if (x < ws - 1 ? a || b : a)
                        set(odd, 2 * x + 1);
                    continue;
                }
                if (a || c)
                    set(odd, 2 * x);
                if (x < ws - 1 ? a + b + c + d >= 2 : a || c)
                    set(odd, 2 * x + 1);
            }
        });
    }
    return pOut;
}

} // namespace

// Each output pixel takes its source place as a sixteenth of a pixel, in single precision and in
// the order of operations of Leptonica's area-mapped grey turn, so that the four source pixels and
// their weights are the grey turn's; the grey value 255 x the ink's weight, rounded, reaches half
// (128) exactly where the ink weighs 128 of the 256 sixteenths squared. No grey page is made:
// turning one cost more than the rest of a crooked page's preparation.
Pix* TurnInk(Pix* pInk, double dDegrees)
{
    if (!pInk || pixGetDepth(pInk) != 1)
        return nullptr;
    const float angle = float(dDegrees * M_PI / 180.0);
    // The grey turn hands back the page itself for a turn this small.
    constexpr float kLeastTurn = 0.001f;
    if (std::fabs(angle) < kLeastTurn) {
        Pix* pCopy = pixCopy(nullptr, pInk);
        if (pCopy)
            ClearRowPadding(pCopy);
        return pCopy;
    }
    const int w = pixGetWidth(pInk);
    const int h = pixGetHeight(pInk);
    Pix* pOut = pixCreate(w, h, 1);
    if (!pOut)
        return nullptr;
    pixCopyResolution(pOut, pInk);
    const float sina = float(16.0 * std::sin(double(angle)));
    const float cosa = float(16.0 * std::cos(double(angle)));
    const int xcen = w / 2;
    const int ycen = h / 2;
    // The products of a column's offset, rounded to single precision once for every row.
    std::vector<float> columnCos(std::size_t(std::max(w, 0)));
    std::vector<float> columnSin(std::size_t(std::max(w, 0)));
    for (int j = 0; j < w; ++j) {
        const int xdif = xcen - j;
        columnCos[std::size_t(j)] = float(-xdif) * cosa;
        columnSin[std::size_t(j)] = float(xdif) * sina;
    }
    const int wpls = pixGetWpl(pInk);
    const int wpld = pixGetWpl(pOut);
    const l_uint32* src = pixGetData(pInk);
    l_uint32* dst = pixGetData(pOut);
    // Whether row y holds ink in columns [x0, x1], both on the page.
    const auto inkInRow = [&](int y, int x0, int x1) {
        const l_uint32* row = src + std::size_t(y) * wpls;
        for (int word = x0 >> 5; word <= x1 >> 5; ++word) {
            l_uint32 bits = row[word];
            if (word == x0 >> 5)
                bits &= ~l_uint32(0) >> (x0 & 31);
            if (word == x1 >> 5)
                bits &= ~l_uint32(0) << (31 - (x1 & 31));
            if (bits)
                return true;
        }
        return false;
    };
    for (int i = 0; i < h; ++i) {
        const int ydif = ycen - i;
        const float rowSin = float(ydif) * sina;
        const float rowCos = float(-ydif) * cosa;
        l_uint32* out = dst + std::size_t(i) * wpld;
        const auto xpmAt = [&](int j) { return int(columnCos[std::size_t(j)] - rowSin); };
        const auto ypmAt = [&](int j) { return int(rowCos + columnSin[std::size_t(j)]); };
        for (int j0 = 0; j0 < w; j0 += 32) {
            const int j1 = std::min(j0 + 32, w) - 1;
            // Along an output row the source places move one way, so the ends of 32 output pixels
            // bound the source pixels they read: most such boxes are paper, and so is their output.
            const int xa = xcen + (xpmAt(j0) >> 4);
            const int xb = xcen + (xpmAt(j1) >> 4);
            const int ya = ycen + (ypmAt(j0) >> 4);
            const int yb = ycen + (ypmAt(j1) >> 4);
            const int xlo = std::min(xa, xb);
            const int xhi = std::max(xa, xb) + 1;
            const int ylo = std::min(ya, yb);
            const int yhi = std::max(ya, yb) + 1;
            if (xlo >= 0 && ylo >= 0 && xhi <= w - 1 && yhi <= h - 1) {
                bool bInk = false;
                for (int y = ylo; y <= yhi && !bInk; ++y)
                    bInk = inkInRow(y, xlo, xhi);
                if (!bInk)
                    continue;
            }
            for (int j = j0; j <= j1; ++j) {
                const int xpm = xpmAt(j);
                const int ypm = ypmAt(j);
                const int xp = xcen + (xpm >> 4);
                const int yp = ycen + (ypm >> 4);
                // Off the page, and on its last row and column, the grey turn writes paper.
                if (xp < 0 || yp < 0 || xp > w - 2 || yp > h - 2)
                    continue;
                const l_uint32* above = src + std::size_t(yp) * wpls;
                const l_uint32* below = above + wpls;
                const int i00 = InkAt(above, 0, xp, 0);
                const int i10 = InkAt(above, 0, xp + 1, 0);
                const int i01 = InkAt(below, 0, xp, 0);
                const int i11 = InkAt(below, 0, xp + 1, 0);
                if ((i00 | i10 | i01 | i11) == 0)
                    continue;
                const int xf = xpm & 15;
                const int yf = ypm & 15;
                const int ink = (16 - xf) * (16 - yf) * i00 + xf * (16 - yf) * i10 + (16 - xf) * yf * i01
                    + xf * yf * i11;
                if (ink >= 128)
                    out[j >> 5] |= l_uint32(0x80000000u) >> (j & 31);
            }
        }
    }
    return pOut;
}

Pix* EnlargeInk(Pix* pInk, double dFactor)
{
    if (!pInk || pixGetDepth(pInk) != 1 || dFactor < 1)
        return nullptr;
    const int ws = pixGetWidth(pInk);
    const int hs = pixGetHeight(pInk);
    if (dFactor == 2.0)
        return DoubledInk(pInk);
    const int wd = int(double(float(dFactor) * float(ws)) + 0.5);
    const int hd = int(double(float(dFactor) * float(hs)) + 0.5);
    if (ws < 2 || hs < 2 || wd < 1 || hd < 1)
        return nullptr;
    Pix* pOut = pixCreate(wd, hd, 1);
    if (!pOut)
        return nullptr;
    pixCopyResolution(pOut, pInk);
    // Each output pixel lies at a sixteenth of a source pixel: xp and yp whole, xf and yf the
    // sixteenths, computed in single precision from the same ratio the grey scaling takes.
    const float scaleX = float(16.0 * float(ws) / float(wd));
    const float scaleY = float(16.0 * float(hs) / float(hd));
    std::vector<int> sourceX(wd), fractionX(wd);
    for (int j = 0; j < wd; ++j) {
        const int at = int(scaleX * float(j));
        // Rounding never carries a column past the page's last.
        sourceX[j] = std::min(at >> 4, ws - 1);
        fractionX[j] = at & 15;
    }
    // The first output column reaching each source column (wd past the last).
    std::vector<int> firstColumn(ws + 2, wd);
    for (int j = wd - 1; j >= 0; --j)
        firstColumn[sourceX[j]] = j;
    for (int x = ws; x >= 0; --x)
        firstColumn[x] = std::min(firstColumn[x], firstColumn[x + 1]);
    const int wpls = pixGetWpl(pInk);
    const int wpld = pixGetWpl(pOut);
    const l_uint32* src = pixGetData(pInk);
    l_uint32* dst = pixGetData(pOut);
    std::vector<l_uint32> either(wpls);
    for (int i = 0; i < hd; ++i) {
        const int at = int(scaleY * float(i));
        const int yp = std::min(at >> 4, hs - 1);
        const int yf = at & 15;
        const l_uint32* above = src + std::size_t(yp) * wpls;
        // The last row and column stand in for their missing neighbours.
        const l_uint32* below = yp < hs - 1 ? above + wpls : above;
        for (int w = 0; w < wpls; ++w)
            either[w] = above[w] | below[w];
        l_uint32* out = dst + std::size_t(i) * wpld;
        // Only output pixels with ink among their four source pixels can turn out ink: those
        // whose left source column is in a run of ink columns or just before it.
        ForEachInkRun(either.data(), wpls, ws, 0, [&](int from, int to) {
            const int jEnd = firstColumn[to];
            for (int j = firstColumn[std::max(0, from - 1)]; j < jEnd; ++j) {
                const int xp = sourceX[j];
                const int xf = fractionX[j];
                const int xq = xp < ws - 1 ? xp + 1 : xp;
                const int ink = (16 - xf) * (16 - yf) * InkAt(above, 0, xp, 0)
                    + xf * (16 - yf) * InkAt(above, 0, xq, 0) + (16 - xf) * yf * InkAt(below, 0, xp, 0)
                    + xf * yf * InkAt(below, 0, xq, 0);
                // Grey 255 × paper weight, rounded, falls under half (128) where ink weighs more.
                if (ink > 128)
                    out[j >> 5] |= l_uint32(0x80000000u) >> (j & 31);
            }
        });
    }
    return pOut;
}

// The components are joined run by run, as the rows come: a noisy page holds a hundred thousand
// specks, and cutting each out as an image of its own costs more than the whole page's recognition.
Pix* WithoutSmallComponents(Pix* pInk, int nSize, bool bDiagonal, int& nRemoved)
{
    if (!pInk || pixGetDepth(pInk) != 1)
        return nullptr;
    TPixPtr kept(pixCopy(nullptr, pInk));
    if (!kept)
        return nullptr;
    const int w = pixGetWidth(pInk);
    const int h = pixGetHeight(pInk);
    const int wpl = pixGetWpl(pInk);
    const l_uint32* data = pixGetData(pInk);
    struct TRun
    {
        int y, from, to; // to exclusive
        int parent;
        int x0, x1, y0, y1; // the component's box, kept at its root
    };
    std::vector<TRun> runs;
    const auto root = [&runs](int i) {
        while (runs[std::size_t(i)].parent != i) {
            runs[std::size_t(i)].parent = runs[std::size_t(runs[std::size_t(i)].parent)].parent;
            i = runs[std::size_t(i)].parent;
        }
        return i;
    };
    const auto join = [&](int a, int b) {
        a = root(a);
        b = root(b);
        if (a == b)
            return;
        if (b < a)
            std::swap(a, b);
        TRun& ra = runs[std::size_t(a)];
        const TRun& rb = runs[std::size_t(b)];
        ra.x0 = std::min(ra.x0, rb.x0);
        ra.x1 = std::max(ra.x1, rb.x1);
        ra.y0 = std::min(ra.y0, rb.y0);
        ra.y1 = std::max(ra.y1, rb.y1);
        runs[std::size_t(b)].parent = a;
    };
    std::size_t previous = 0; // the first run of the row above
    for (int y = 0; y < h; ++y) {
        const std::size_t first = runs.size();
        std::size_t above = previous;
        ForEachInkRun(data, wpl, w, y, [&](int from, int to) {
            const int index = int(runs.size());
            runs.push_back({ y, from, to, index, from, to - 1, y, y });
            // Runs of the row above touching this one, diagonally too where components join so.
            const int reach = bDiagonal ? 1 : 0;
            while (above < first && runs[above].to + reach <= from)
                ++above;
            for (std::size_t k = above; k < first && runs[k].from < to + reach; ++k)
                join(int(k), index);
        });
        previous = first;
    }
    const auto fits = [nSize](const TRun& r) { return r.x1 - r.x0 + 1 <= nSize && r.y1 - r.y0 + 1 <= nSize; };
    l_uint32* out = pixGetData(kept.get());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const TRun& top = runs[std::size_t(root(int(i)))];
        if (!fits(top))
            continue;
        nRemoved += runs[i].parent == int(i);
        l_uint32* row = out + std::size_t(runs[i].y) * wpl;
        for (int x = runs[i].from; x < runs[i].to; ++x)
            row[x >> 5] &= ~(l_uint32(1) << (31 - (x & 31)));
    }
    return kept.release();
}

Pix* InkPixFromPage(const TImage* pPage)
{
    if (!pPage || !ImgGetHeader(pPage) || ImgGetBitCount(pPage) != 1)
        return nullptr;
    const int w = ImgGetWidth(pPage);
    const int h = ImgGetHeight(pPage);
    Pix* p = pixCreate(w, h, 1);
    if (!p)
        return nullptr;
    pixSetXRes(p, ImgGetDpiX(pPage));
    pixSetYRes(p, ImgGetDpiY(pPage));
    const bool bInkIsSet = InkIsSetBit(pPage);
    const int wpl = pixGetWpl(p);
    const int bytes = std::min(ImgGetStride(pPage), wpl * 4);
    l_uint32* data = pixGetData(p);
    for (int y = 0; y < h; ++y) {
        const BYTE* row = ImgGetRow(pPage, y);
        l_uint32* line = data + std::size_t(y) * wpl;
        for (int b = 0; b < bytes; ++b) {
            const BYTE v = bInkIsSet ? row[b] : BYTE(~row[b]);
            line[b >> 2] |= l_uint32(v) << (24 - 8 * (b & 3));
        }
    }
    ClearRowPadding(p);
    return p;
}

bool InkBledByAPixel(Pix* pInk)
{
    if (!pInk || pixGetDepth(pInk) != 1)
        return false;
    const int w = pixGetWidth(pInk);
    const int h = pixGetHeight(pInk);
    const int wpl = pixGetWpl(pInk);
    const int words = (w + 31) / 32;
    const l_uint32 lastWord = w % 32 == 0 ? ~l_uint32(0) : ~l_uint32(0) << (32 - w % 32);
    const l_uint32* data = pixGetData(pInk);
    long runs = 0;
    long singles = 0;
    for (int y = 0; y < h; ++y) {
        const l_uint32* row = data + std::size_t(y) * wpl;
        const l_uint32* above = y > 0 ? row - wpl : nullptr;
        const l_uint32* below = y < h - 1 ? row + wpl : nullptr;
        for (int i = 0; i < words; ++i) {
            const l_uint32 mask = i == words - 1 ? lastWord : ~l_uint32(0);
            const l_uint32 ink = row[i] & mask;
            if (ink == 0)
                continue;
            // The neighbours' bits moved onto each pixel's own place; past the page is paper.
            const l_uint32 left = (ink >> 1) | (i > 0 ? row[i - 1] << 31 : 0);
            const l_uint32 right = (ink << 1) | (i < words - 1 ? row[i + 1] >> 31 : 0);
            const l_uint32 up = above ? above[i] & mask : 0;
            const l_uint32 down = below ? below[i] & mask : 0;
            runs += BitCount(ink & ~left) + BitCount(ink & ~up);
            singles += BitCount(ink & ~left & ~right) + BitCount(ink & ~up & ~down);
        }
    }
    return runs >= kFewestRunsToTellBleed && singles * kBledRunsPerSingle < runs;
}

long PaperFilledByClosing(Pix* pInk)
{
    if (!pInk || pixGetDepth(pInk) != 1)
        return -1;
    // A pixel of paper stays paper where some 2x2 square holding it is all paper; past the page's
    // edges is paper, which a border of it around the page shows.
    TPixPtr bordered(pixAddBorder(pInk, 1, 0));
    if (!bordered)
        return -1;
    ClearRowPadding(bordered.get());
    const int w = pixGetWidth(bordered.get());
    const int h = pixGetHeight(bordered.get());
    const int wpl = pixGetWpl(bordered.get());
    const int words = (w + 31) / 32;
    const l_uint32* data = pixGetData(bordered.get());
    // The page's own columns, 1 to w - 2.
    const auto columns = [&](int i) {
        l_uint32 mask = ~l_uint32(0);
        if (i == 0)
            mask &= ~l_uint32(0) >> 1;
        const int last = w - 2; // the last of the page's columns
        if (i == last / 32)
            mask &= ~l_uint32(0) << (31 - last % 32);
        else if (i > last / 32)
            mask = 0;
        return mask;
    };
    long filled = 0;
    for (int y = 1; y < h - 1; ++y) {
        const l_uint32* up = data + std::size_t(y - 1) * wpl;
        const l_uint32* row = data + std::size_t(y) * wpl;
        const l_uint32* down = data + std::size_t(y + 1) * wpl;
        // Each bit at x: the pixel at x + 1.
        const auto next = [words](const l_uint32* r, int i) {
            return (r[i] << 1) | (i + 1 < words ? r[i + 1] >> 31 : 0);
        };
        l_uint32 freeBefore = 0; // the squares whose left column is the last word's last pixel
        for (int i = 0; i < words; ++i) {
            const l_uint32 pair = row[i] | next(row, i);
            // Squares with their top left corner at x, reaching a row up or down from y: all paper.
            const l_uint32 free = ~((up[i] | next(up, i) | pair) & (pair | down[i] | next(down, i)));
            const l_uint32 freeLeft = (free >> 1) | (freeBefore << 31);
            freeBefore = free & 1;
            filled += BitCount(~row[i] & ~free & ~freeLeft & columns(i));
        }
    }
    return filled;
}

bool InkWornByAPixel(Pix* pInk)
{
    if (!pInk || pixGetDepth(pInk) != 1)
        return false;
    l_int32 ink = 0;
    if (pixCountPixels(pInk, &ink, nullptr) != 0 || ink < kFewestInkToTellWear)
        return false;
    const long filled = PaperFilledByClosing(pInk);
    return filled >= 0 && filled * kInkPerWornNotch < long(ink);
}

int MeasureHeadHeight(Pix* pInk)
{
    if (!pInk || pixGetDepth(pInk) != 1)
        return 0;
    // Stems, lines, beams' thin ends and letters' strokes go; filled heads stay as blobs a little
    // wider than high.
    TPixPtr opened(pixOpenBrick(nullptr, pInk, kHeadProbeBrick, kHeadProbeBrick));
    if (!opened)
        return 0;
    Boxa* boxes = pixConnCompBB(opened.get(), 8);
    if (!boxes)
        return 0;
    std::vector<int> counts(kMaxRun + 2, 0);
    for (int i = 0; i < boxaGetCount(boxes); ++i) {
        l_int32 x = 0, y = 0, bw = 0, bh = 0;
        boxaGetBoxGeometry(boxes, i, &x, &y, &bw, &bh);
        if (bh < kHeadProbeBrick + 2 || bh > kMaxRun || 10 * bw < 11 * bh || 10 * bw > 18 * bh)
            continue;
        ++counts[bh];
    }
    boxaDestroy(&boxes);
    int best = 0, bestCount = 0;
    for (int i = 1; i <= kMaxRun; ++i) {
        const int around = counts[i - 1] + counts[i] + counts[i + 1];
        if (around > bestCount) {
            bestCount = around;
            best = i;
        }
    }
    return bestCount >= kFewestHeads ? best : 0;
}

TStaffScale MeasureStaffScale(Pix* pInk)
{
    TStaffScale scale;
    if (!pInk || pixGetDepth(pInk) != 1)
        return scale;
    const int w = pixGetWidth(pInk);
    const int h = pixGetHeight(pInk);
    const int wpl = pixGetWpl(pInk);
    const l_uint32* data = pixGetData(pInk);
    // Runs along every few columns; a staff line is an ink run followed, a space below, by the
    // next: the pair of an ink run and the paper run after it measures the line distance.
    std::vector<int> inkRuns(kMaxRun + 1), pairs(2 * kMaxRun + 1);
    const int step = std::max(1, w / 300);
    for (int x = step / 2; x < w; x += step) {
        const int word = x >> 5;
        const l_uint32 mask = l_uint32(1) << (31 - (x & 31));
        int run = 0;
        int lastInk = 0;
        bool ink = false;
        for (int y = 0; y <= h; ++y) {
            const bool here = y < h && (data[std::size_t(y) * wpl + word] & mask) != 0;
            if (y < h && here == ink) {
                ++run;
                continue;
            }
            if (ink) {
                if (run <= kMaxRun)
                    ++inkRuns[run];
                lastInk = run;
            } else if (lastInk > 0 && lastInk <= kMaxRun && run <= kMaxRun) {
                ++pairs[lastInk + run];
            }
            ink = here;
            run = 1;
        }
    }
    const auto mode = [](const std::vector<int>& counts) {
        int best = 0;
        for (int i = 1; i < int(counts.size()); ++i) {
            if (counts[i] > counts[best])
                best = i;
        }
        return best;
    };
    const int columns = (w - step / 2 + step - 1) / step;
    scale.nLineThickness = mode(inkRuns);
    // The line distance is at least twice a line's thickness; shorter pairs are text and heads.
    for (int i = 0; i <= 2 * kMaxRun && i < 2 * scale.nLineThickness + 2; ++i)
        pairs[i] = 0;
    const int space = scale.nLineThickness > 0 ? mode(pairs) : 0;
    // A staff crossed by half the columns gives two pairs for each: fewer are letters and
    // noteheads, not staff lines.
    if (space == 0 || pairs[space] < columns) {
        scale.nLineThickness = 0;
        return scale;
    }
    scale.nStaffSpace = space;
    return scale;
}

double MeasurePageSkew(Pix* pInk, double dMaxDegrees, bool bHalvesAgree)
{
    if (!pInk || pixGetDepth(pInk) != 1)
        return 0;
    // Leptonica's projection search: rows of ink sum highest when the long horizontal strokes,
    // the staff lines, lie along them. Its angle is counter-clockwise positive.
    const auto search = [dMaxDegrees](Pix* p, double& degrees) {
        l_float32 angle = 0;
        l_float32 confidence = 0;
        // The sweep reaches a degree past the range: a peak on its edge is no peak.
        if (pixFindSkewSweepAndSearch(p, &angle, &confidence, 4, 2, float(dMaxDegrees + 1), 0.5f, 0.01f) != 0
            || confidence < 3.0f || !std::isfinite(angle) || std::fabs(angle) > dMaxDegrees)
            return false;
        degrees = -double(angle);
        return true;
    };
    double whole = 0;
    if (!search(pInk, whole))
        return 0;
    if (!bHalvesAgree)
        return whole;
    // A turned page shows the same skew on both halves; a page that did not lie flat bends its
    // lines, and turning it by their mean would tilt one half as much as it levels the other.
    const int w = pixGetWidth(pInk);
    const int h = pixGetHeight(pInk);
    double halves[2] = { whole, whole };
    for (int i = 0; i < 2; ++i) {
        TPixPtr half(pixCreate(w / 2, h, 1));
        if (!half || pixRasterop(half.get(), 0, 0, w / 2, h, PIX_SRC, pInk, i * (w / 2), 0) != 0)
            return 0;
        if (!search(half.get(), halves[i]))
            return 0;
    }
    if (std::fabs(halves[0] - halves[1]) > kBentDegrees)
        return 0;
    return whole;
}

bool TurnPageImage(TImage* pPage, double dDegrees)
{
    if (!pPage || !ImgGetHeader(pPage) || ImgGetBitCount(pPage) != 1)
        return false;
    if (dDegrees == 0)
        return true;
    const bool bInkIsSet = InkIsSetBit(pPage);
    TPixPtr ink(InkPixFromPage(pPage));
    if (!ink)
        return false;
    TPixPtr turned(TurnInk(ink.get(), dDegrees));
    if (!turned)
        return false;
    TImage* pNew = PageFromInkPix(turned.get(), bInkIsSet);
    if (!pNew)
        return false;
    ReplacePage(pPage, pNew, ImgGetDpiX(pPage));
    return true;
}

bool PreparePageImage(TImage* pPage, TPagePreparation* pReport)
{
    TPagePreparation report;
    if (!pPage || !ImgGetHeader(pPage) || ImgGetBitCount(pPage) != 1)
        return false;
    const bool bInkIsSet = InkIsSetBit(pPage);
    TPixPtr ink(InkPixFromPage(pPage));
    if (!ink)
        return false;
    const int fileDpi = ImgGetDpiX(pPage) > 0 ? ImgGetDpiX(pPage) : 300;
    // 0. Ink that bled a pixel wider all round fills hollow heads and merges beams, dots and
    // lines: the pixel comes off every stroke before anything is measured.
    if (InkBledByAPixel(ink.get())) {
        TPixPtr thinner(pixErodeBrick(nullptr, ink.get(), 2, 2));
        if (!thinner)
            return false;
        ink = std::move(thinner);
        report.bBleedUndone = true;
    }
    // A page whose strokes lost a pixel all round lost the strokes a pixel wide but where they
    // crossed others: kept as scanned, the pieces tell which way a stem drawn back goes.
    TPixPtr worn;
    if (!report.bBleedUndone && InkWornByAPixel(ink.get())) {
        worn.reset(pixCopy(nullptr, ink.get()));
        if (!worn)
            return false;
        report.bWorn = true;
    }

    // 1. The scale, measured without the specks of a pixel or two so that the runs show the staff
    // and not the noise. Many such specks make the page a noisy one.
    int tinySpecks = 0;
    TPixPtr probe = WithoutSpecks(ink.get(), kTinySpeck, tinySpecks);
    if (!probe)
        return false;
    report.scale = MeasureStaffScale(probe.get());
    // Where only a few lines reaching across half the page survived the scan, or most of them have
    // no other a measured space away, and the heads disagree with the measured space, the runs
    // measured no staff; the heads give the space roughly. A scan that thinned the strokes to a
    // pixel took a pixel off the heads at most; one that blurred them, leaving stems two pixels
    // wide and more, spread the heads' ink by a pixel or two.
    int knownSpace = report.scale.nStaffSpace;
    bool spaceOfHeads = false;
    std::vector<TLongLine> longLines = LongHorizontalLines(probe.get(), pixGetWidth(probe.get()) / 2);
    // A page that did not lie flat bends its lines, breaking them into pieces that would pass for
    // faded ones: where straightening its columns joins the pieces into longer rows of ink by a
    // quarter, it is kept straightened before any line is drawn back. (A page that lost its lines
    // to the scan matches its strips on what is left; it is straightened, if at all, once its
    // lines are back.)
    bool bendLookedFor = false;
    if (knownSpace > 0) {
        TPixPtr straight(pixCopy(nullptr, ink.get()));
        if (!straight)
            return false;
        // A crooked page moves its columns too; it is turned level below instead.
        const int bend = StraightenBentPage(straight.get());
        if (bend > 0 && std::fabs(MeasurePageSkew(probe.get(), 5.0)) < kLevelDegrees) {
            int straightSpecks = 0;
            TPixPtr straightProbe = WithoutSpecks(straight.get(), kTinySpeck, straightSpecks);
            if (!straightProbe)
                return false;
            if (4 * LongRowsInk(straightProbe.get()) >= 5 * LongRowsInk(probe.get())) {
                bendLookedFor = true;
                report.nBendPixels = bend;
                report.scale = MeasureStaffScale(straightProbe.get());
                knownSpace = report.scale.nStaffSpace;
                tinySpecks = straightSpecks;
                ink = std::move(straight);
                probe = std::move(straightProbe);
                longLines = LongHorizontalLines(probe.get(), pixGetWidth(probe.get()) / 2);
            }
        }
    }
    const bool measuredTwice = SpaceMeasuredTwice(longLines, knownSpace);
    if (measuredTwice)
        knownSpace = int(std::lround(knownSpace / 2.0));
    else if (longLines.size() < kFewestStaffLines || !LinesKeepSpace(longLines, knownSpace)) {
        // The stubs faded lines left beside the barlines place the lines themselves: they tell
        // the space before the heads, whose height a blur or a thinning changed.
        const int stubSpace = SpaceOfBarlineStubs(probe.get());
        if (stubSpace >= kMinFadedSpace) {
            knownSpace = stubSpace;
        } else {
            const int heads = MeasureHeadHeight(probe.get());
            const bool thinStrokes
                = MeasureStrokeWidth(probe.get(), kMostStrokeWidth, kFewestStrokeRows) <= 1;
            const int headSpace = thinStrokes ? heads + 1 : heads - 1;
            if (headSpace >= kMinFadedSpace) {
                if (5 * knownSpace < 4 * headSpace || 4 * knownSpace > 5 * headSpace) {
                    knownSpace = headSpace;
                    spaceOfHeads = true;
                }
            } else {
                // Heads drawn smaller than a space, or worn down by the scan, tell nothing either: the
                // barlines of lone staves, four spaces long and lined up across the page, do.
                const std::vector<TSpan> runs
                    = BareEndedRuns(probe.get(), LongVerticalRuns(probe.get(), int(4 * kMinFadedSpace)));
                double barSpace
                    = SpaceOfLoneStaffBarlines(runs, kMinFadedSpace, kMaxRun / 2.0, pixGetWidth(probe.get()));
                if (barSpace <= 0)
                    barSpace = SpaceOfClosingBarlines(
                        LongHorizontalLines(probe.get(), pixGetWidth(probe.get()) / 5), runs);
                // Barlines through several staves measure several spaces: a measured space far off
                // is not the barlines' either.
                if (barSpace > 0
                    && (knownSpace <= 0 || (2 * barSpace >= knownSpace && 2 * barSpace <= 3 * knownSpace)))
                    knownSpace = int(std::lround(barSpace));
            }
        }
    }
    // A blur leaves the upright strokes as wide as engraved, and stubs of the lines it took beside
    // them; a thinning leaves the strokes a pixel wide, and nothing of the lines.
    const bool wideStrokes = MeasureStrokeWidth(probe.get(), kMostStrokeWidth, kFewestStrokeRows) > 1;
    // A turn breaks staff lines into steps that no row holds far, and they pass for faded ones.
    // Lines drawn back level across tilted staves leave the page as tilted as it was, and cross
    // the true lines once it is levelled: where they do, the page is kept as scanned.
    TPixPtr asScanned(pixCopy(nullptr, ink.get()));
    if (!asScanned)
        return false;
    const TStaffScale scaleAsScanned = report.scale;
    report.nStaffLinesRestored = RestoreFadedStaffLines(ink.get(), knownSpace, wideStrokes);
    // Some engravers draw their heads a quarter taller than the space.
    if (report.nStaffLinesRestored == 0 && spaceOfHeads)
        report.nStaffLinesRestored
            = RestoreFadedStaffLines(ink.get(), int(std::lround(knownSpace / 1.25)), wideStrokes);
    report.nStaffLinesRestored += RestoreStavesAtBarlineStubs(ink.get());
    report.nStaffLinesRestored += RestoreStaffLinesFromCrossings(ink.get());
    if (knownSpace > 0)
        report.nStaffLinesRestored += RestoreStavesAtClosingBarlines(ink.get(), knownSpace);
    if (report.nStaffLinesRestored > 0 && std::fabs(MeasurePageSkew(probe.get(), 5.0)) >= kLevelDegrees
        && std::fabs(MeasurePageSkew(ink.get(), 5.0)) >= kLevelDegrees) {
        ink = std::move(asScanned);
        report.scale = scaleAsScanned;
        report.nStaffLinesRestored = 0;
    }
    asScanned.reset();
    if (report.nStaffLinesRestored > 0) {
        tinySpecks = 0;
        probe = WithoutSpecks(ink.get(), kTinySpeck, tinySpecks);
        if (!probe)
            return false;
        report.scale = MeasureStaffScale(probe.get());
        // Last, at the space the lines drawn back measure, the lone staves that kept nothing to
        // draw their lines back from but their clefs.
        report.nStaffLinesRestored += RestoreLoneStavesAtClefs(ink.get(), report.scale.nStaffSpace);
    }
    const int space = report.scale.nStaffSpace;
    const int thickness = report.scale.nLineThickness;
    TPixPtr clean;
    if (space > 0 && tinySpecks > kNoisySpecks) {
        // 2. Specks up to a fifth of a staff space go (a staccato or a rhythm dot is twice that),
        // and so do the holes noise makes in ink.
        const int speck = std::max(kTinySpeck, std::min(space / 5, 2 * thickness));
        clean = WithoutSpecks(ink.get(), speck, report.nSpecksRemoved);
        if (clean)
            clean = WithoutHoles(clean.get(), kTinySpeck, report.nHolesFilled);
        if (!clean)
            return false;
    } else {
        clean = std::move(ink);
    }

    // 3. Level.
    report.dSkewDegrees = space > 0 ? MeasurePageSkew(clean.get(), 5.0) : 0.0;
    if (std::fabs(report.dSkewDegrees) >= kLevelDegrees) {
        TPixPtr turned(TurnInk(clean.get(), -report.dSkewDegrees));
        if (!turned)
            return false;
        clean = std::move(turned);
    } else {
        report.dSkewDegrees = 0;
    }

    // A page that did not lie flat bends its lines; each column is moved back.
    if (space > 0 && report.dSkewDegrees == 0 && !bendLookedFor) {
        report.nBendPixels = StraightenBentPage(clean.get());
    }

    // 4. The working resolution follows the staff space; a page whose staves are small is enlarged.
    report.nWorkingDpi = fileDpi;
    bool hairlinesEnlarged = false;
    if (space > 0) {
        const auto dpiOfSpace = [](double s) {
            return std::clamp(int(std::lround(300.0 * s / kUsualSpaceAt300)), kMinWorkingDpi, kMaxWorkingDpi);
        };
        report.nWorkingDpi = dpiOfSpace(space);
        // A page scanned below 300 dpi whose staves would be small at 300 dpi too is brought to the
        // usual space, as its clean scan would be; the others to twice their space at most.
        const bool smallAt300 = fileDpi < 300 && space * 300.0 / fileDpi < kSmallSpace;
        const double factor = std::min(smallAt300 ? 4.0 : 2.0, kUsualSpaceAt300 / space);
        const double enlargedPixels
            = double(pixGetWidth(clean.get())) * pixGetHeight(clean.get()) * factor * factor;
        if (space < kSmallSpace && enlargedPixels <= kMaxEnlargedPixels) {
            // Enlarged, a stroke's width is the threshold's; as scanned, it tells a thinning.
            hairlinesEnlarged = fileDpi >= kHairlineDpi
                && MeasureStrokeWidth(clean.get(), kMostStrokeWidth, kFewestStrokeRows) == 1;
            report.dScale = factor;
            TPixPtr enlarged(EnlargeInk(clean.get(), report.dScale));
            if (!enlarged)
                return false;
            clean = std::move(enlarged);
            // A scan at a low resolution turns every stroke that straddles two of its pixels into
            // two: enlarged, its strokes come out a pixel bolder than engraved, filling hollow
            // heads and merging flags. A pixel comes off each stroke where they show so.
            double enlargedStrokeMean = 0;
            if (MeasureStrokeWidth(clean.get(), kMostStrokeWidth, kFewestStrokeRows, &enlargedStrokeMean) > 0
                && enlargedStrokeMean > kBoldStrokeRatio * space * report.dScale) {
                TPixPtr thinner(pixErodeBrick(nullptr, clean.get(), 2, 2));
                if (!thinner)
                    return false;
                clean = std::move(thinner);
                report.bThinnedBack = true;
            }
            // The enlarged space tells the resolution: the page as scanned may lie below the least.
            report.nWorkingDpi = dpiOfSpace(space * report.dScale);
        }
    }

    // Stems and barlines a pixel wide, or narrower than an engraver draws them for the staff
    // space, were thinned by the scan even where the staff lines survived it. (A pixel wide on an
    // enlarged page says nothing: the enlargement's threshold decides it.)
    double strokeMean = 0;
    const int strokeMode
        = space > 0 ? MeasureStrokeWidth(clean.get(), kMostStrokeWidth, kFewestStrokeRows, &strokeMean) : 0;
    const bool fineStrokes = hairlinesEnlarged
        || (strokeMode > 0
            && ((strokeMode == 1 && report.dScale == 1)
                || strokeMean < kFineStrokeRatio * space * report.dScale));
    // A blur that erased staff lines erased the thin uprights between them too (a flat's stem),
    // leaving their stubs beside the lines; a thinning left strokes a pixel wide (as scanned, on
    // an enlarged page), whose pieces are not a blur's stubs.
    if (space > 0 && report.nStaffLinesRestored > 0 && strokeMode > 1 && !hairlinesEnlarged)
        report.nFlatStemPixelsBridged
            = RestoreBrokenFlatStems(clean.get(), int(std::lround(space * report.dScale)));
    // A page that lost many lines at a usual staff size, lying level, was thinned, and so was one
    // whose small staves' strokes the scan left a pixel wide; lines drawn back on a small or
    // crooked page are as often broken lines as faded ones.
    const bool thinned = (report.nStaffLinesRestored >= kThinnedPageLines || hairlinesEnlarged)
        && space >= kMinFadedSpace && report.dSkewDegrees == 0;
    // 5. Strokes thinned by the scan: staff lines thinner than a twentieth of the space. Engravers
    // draw them at a tenth or more.
    if (space > 0 && (thickness * kThinLineRatio <= space || thinned || fineStrokes)) {
        const int scaledSpace = int(std::lround(space * report.dScale));
        // A blur, not a thinning, a bend, a turn or a low resolution, took the staff lines of a page
        // whose strokes it left two pixels wide and more, as wide as engraved.
        const bool blurred
            = thinned && strokeMode > 1 && !fineStrokes && report.dScale == 1 && report.nBendPixels == 0;
        const std::vector<TBox> heads = scaledSpace >= kMinFadedSpace
            ? FilledHeadBoxes(clean.get(), scaledSpace, blurred)
            : std::vector<TBox>();
        // Beams beside a head's edge or far below it are looked for where the scan thinned or
        // erased strokes on a page that lay flat; a bent page's moved columns break beams alike.
        report.nStemsRestored = RestoreStemsUnderBeams(clean.get(), scaledSpace, heads,
            fineStrokes || (report.nStaffLinesRestored > 0 && report.nBendPixels == 0));
        report.nSharpsRestored = RestoreSharpUprights(clean.get(), scaledSpace, blurred);
        if (thinned)
            report.nFlatsRestored = RestoreErasedFlatStems(clean.get(), scaledSpace);
        // Stems without a beam are drawn back only where the scan took the staff lines: a page
        // that merely engraves fine strokes kept them.
        if (thinned) {
            // (Pixel for pixel only on a page that kept its size, lay level and flat.)
            report.nStemsRestored += RestoreLoneStems(clean.get(), scaledSpace, heads, blurred,
                report.dScale == 1 && report.dSkewDegrees == 0 && report.nBendPixels == 0 ? worn.get()
                                                                                          : nullptr);
            // A worn page lost the half notes' stems a pixel wide with the rest, and kept their rings.
            if (report.bWorn)
                report.nStemsRestored += RestoreHalfNoteStems(clean.get(), scaledSpace);
        }
        // Only thinned strokes, and those of columns a bent page moved apart, are thickened: a blur
        // that took the staff lines left the other strokes as wide as engraved or wider, and
        // thickened its beams would merge and its hollow heads fill.
        if (fineStrokes || thickness * kThinLineRatio <= space || report.nBendPixels > 0) {
            const int brick = report.dScale > 1.5 ? 3 : 2;
            TPixPtr thicker(pixDilateBrick(nullptr, clean.get(), brick, brick));
            if (!thicker)
                return false;
            clean = std::move(thicker);
            report.bThickened = true;
        }
    }

    report.bChanged = report.nStaffLinesRestored > 0 || report.nStemsRestored > 0
        || report.nFlatStemPixelsBridged > 0 || report.nSharpsRestored > 0 || report.nFlatsRestored > 0
        || report.nSpecksRemoved > 0 || report.nHolesFilled > 0 || report.dSkewDegrees != 0
        || report.nBendPixels > 0 || report.dScale != 1 || report.bThickened || report.bThinnedBack
        || report.bBleedUndone;
    if (report.bChanged || report.nWorkingDpi != fileDpi) {
        TImage* pNew = PageFromInkPix(clean.get(), bInkIsSet);
        if (!pNew)
            return false;
        ReplacePage(pPage, pNew, report.nWorkingDpi);
    }
    if (pReport)
        *pReport = report;
    return true;
}

} // namespace qm
