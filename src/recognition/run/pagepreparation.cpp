#include "recognition/run/pagepreparation.h"

#include "imaging/imagelib.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace qm {

namespace {

struct TPixDeleter
{
    void operator()(Pix* p) const { pixDestroy(&p); }
};
using TPixPtr = std::unique_ptr<Pix, TPixDeleter>;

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
// Turns smaller than this leave the staff lines within a pixel across a page.
constexpr double kLevelDegrees = 0.05;
// The halves of a page that was turned, not bent, agree on its skew within this.
constexpr double kBentDegrees = 0.25;
constexpr int kThinLineRatio = 20;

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
    for (int y = 0; y < h; ++y) {
        const BYTE* row = ImgGetRow(pPage, y);
        for (int b = 0; b < fullBytes; ++b)
            set += BitCount(row[b]);
    }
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

// The pix without its ink components that fit in a size x size box.
TPixPtr WithoutSpecks(Pix* pInk, int nSize, int& nRemoved)
{
    TPixPtr kept(pixSelectBySize(pInk, nSize, nSize, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GT, nullptr));
    if (!kept)
        return nullptr;
    TPixPtr removed(pixSubtract(nullptr, pInk, kept.get()));
    l_int32 n = 0;
    if (removed)
        pixCountConnComp(removed.get(), 8, &n);
    nRemoved += n;
    return kept;
}

// The pix with its paper components that fit in a size x size box turned to ink.
TPixPtr WithoutHoles(Pix* pInk, int nSize, int& nFilled)
{
    TPixPtr paper(pixInvert(nullptr, pInk));
    if (!paper)
        return nullptr;
    ClearRowPadding(paper.get());
    TPixPtr openPaper(
        pixSelectBySize(paper.get(), nSize, nSize, 4, L_SELECT_IF_EITHER, L_SELECT_IF_GT, nullptr));
    if (!openPaper)
        return nullptr;
    TPixPtr holes(pixSubtract(nullptr, paper.get(), openPaper.get()));
    l_int32 n = 0;
    if (holes)
        pixCountConnComp(holes.get(), 4, &n);
    nFilled += n;
    TPixPtr filled(pixInvert(nullptr, openPaper.get()));
    if (filled)
        ClearRowPadding(filled.get());
    return filled;
}

// The pix enlarged by the factor, smoothly: grey, interpolated, thresholded at half.
TPixPtr Enlarged(Pix* pInk, double dFactor)
{
    TPixPtr grey(pixConvert1To8(nullptr, pInk, 255, 0));
    if (!grey)
        return nullptr;
    TPixPtr scaled(pixScaleGrayLI(grey.get(), float(dFactor), float(dFactor)));
    if (!scaled)
        return nullptr;
    return TPixPtr(pixThresholdToBinary(scaled.get(), 128));
}

} // namespace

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
    TPixPtr turned(
        pixRotate(ink.get(), float(dDegrees * M_PI / 180.0), L_ROTATE_SAMPLING, L_BRING_IN_WHITE, 0, 0));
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

    // 1. The scale, measured without the specks of a pixel or two so that the runs show the staff
    // and not the noise. Many such specks make the page a noisy one.
    int tinySpecks = 0;
    TPixPtr probe = WithoutSpecks(ink.get(), kTinySpeck, tinySpecks);
    if (!probe)
        return false;
    report.scale = MeasureStaffScale(probe.get());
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
        TPixPtr turned(pixRotate(clean.get(), float(-report.dSkewDegrees * M_PI / 180.0), L_ROTATE_SAMPLING,
            L_BRING_IN_WHITE, 0, 0));
        if (!turned)
            return false;
        clean = std::move(turned);
    } else {
        report.dSkewDegrees = 0;
    }

    // 4. The working resolution follows the staff space; a page whose staves are small is enlarged.
    report.nWorkingDpi = fileDpi;
    if (space > 0) {
        const int dpiOfSpace = int(std::lround(300.0 * space / kUsualSpaceAt300));
        report.nWorkingDpi = std::clamp(dpiOfSpace, kMinWorkingDpi, kMaxWorkingDpi);
        const double factor = std::min(2.0, kUsualSpaceAt300 / space);
        const double enlargedPixels
            = double(pixGetWidth(clean.get())) * pixGetHeight(clean.get()) * factor * factor;
        if (space < kSmallSpace && enlargedPixels <= kMaxEnlargedPixels) {
            report.dScale = factor;
            TPixPtr enlarged = Enlarged(clean.get(), report.dScale);
            if (!enlarged)
                return false;
            clean = std::move(enlarged);
            report.nWorkingDpi = std::clamp(
                int(std::lround(report.nWorkingDpi * report.dScale)), kMinWorkingDpi, kMaxWorkingDpi);
        }
    }

    // 5. Strokes thinned by the scan: staff lines thinner than a twentieth of the space. Engravers
    // draw them at a tenth or more.
    if (space > 0 && thickness * kThinLineRatio <= space) {
        const int brick = report.dScale > 1.5 ? 3 : 2;
        TPixPtr thicker(pixDilateBrick(nullptr, clean.get(), brick, brick));
        if (!thicker)
            return false;
        clean = std::move(thicker);
        report.bThickened = true;
    }

    report.bChanged = report.nSpecksRemoved > 0 || report.nHolesFilled > 0 || report.dSkewDegrees != 0
        || report.dScale != 1 || report.bThickened;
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
