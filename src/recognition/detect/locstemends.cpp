// The beams and stubs at the two ends of a stem: the beam record of each end, the beams stacked
// there, white gaps along the stem and the tracing of the end segments.
#include "recognition/detect/locstem.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/detect/beamtrace.h"
#include "recognition/detect/locexc.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/detect/stemendsearch.h"
#include "recognition/locate/locpage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qm {

namespace {

struct TBeamBandLimits
{
    int nThinnest = 0;
    int nThickest = 0;
    int nHeadWidth = 0;
};

int PageWidthOf(const TLocStaveParams& params)
{
    return params.pageSize ? int(params.pageSize->nWidth) : 0;
}

int PageHeightOf(const TLocStaveParams& params)
{
    return params.pageSize ? int(params.pageSize->nHeight) : 0;
}

// The tallest ink column through the middle row of the segment's band, over the columns from the
// third beside the stem (the first two may still hold a slanted stem's edge) to nReach out, on each
// side the segment leaves the stem: 0 on a side it does not leave. Runs longer than nStroke are
// vertical strokes (a neighbouring stem, an accidental) and left out. A beam's band there is as
// tall as the beam and a staff line it lies on; a head beside the stem is an oval taller than that.
void TallestColumnsBeside(const CRleImage& rle, const CRect& stem, const TLocBeamLine& segment, int nReach,
    int nStroke, int (&tallest)[2])
{
    tallest[0] = tallest[1] = 0;
    const int t = std::max(std::abs(segment.m_nThickness), 1);
    const int x0 = std::min(segment.m_start.x, segment.m_end.x);
    const int x1 = std::max(segment.m_start.x, segment.m_end.x);
    for (int side = 0; side < 2; ++side) {
        for (int d = 3; d <= nReach; ++d) {
            const int x = side == 0 ? stem.left - d : stem.right + d - 1;
            if (x < x0 || x > x1 || x < 0 || x >= rle.GetWidth())
                break;
            int y = segment.YAt(x) + t / 2;
            if (y < 0 || y >= rle.GetHeight())
                continue;
            int end = 0;
            if (rle.GetRunInColumn(x, y, end) == 0 && end - y <= nStroke)
                tallest[side] = std::max(tallest[side], end - y);
        }
    }
}

// The row where a beam leaves the stem below a tuplet bracket's hook that runs on from the
// stem's end: from the end inward, a thin line leaving the stem (the bracket), clear rows beside
// the stem (the hook alone), then ink at least a third of a space thick beside it (the beam).
// -1 when the stem's end is not so drawn.
int BeamRowBelowHook(const CRleImage& rle, const CRect& stem, int nEnd, int nReach, int nSpacing)
{
    const int inward = nEnd == 0 ? 1 : -1;
    const int endRow = nEnd == 0 ? stem.top : stem.bottom - 1;
    const int span = std::min(stem.Height() / 3, 2 * nSpacing);
    const auto besideStem = [&](int y) {
        return rle.HasInkInRow(y, stem.left - nReach, stem.left - 1)
            || rle.HasInkInRow(y, stem.right + 1, stem.right + nReach);
    };
    int i = 0;
    while (i < span && i <= 2 && !besideStem(endRow + i * inward))
        ++i;
    int lineRows = 0;
    while (i < span && besideStem(endRow + i * inward)) {
        ++lineRows;
        ++i;
    }
    if (lineRows == 0 || 4 * lineRows > nSpacing)
        return -1;
    int clearRows = 0;
    while (i < span && !besideStem(endRow + i * inward)) {
        ++clearRows;
        ++i;
    }
    if (clearRows < 2 || i >= span)
        return -1;
    const int beamRow = endRow + i * inward;
    int beamRows = 0;
    while (i < stem.Height() && besideStem(endRow + i * inward) && 3 * beamRows < nSpacing) {
        ++beamRows;
        ++i;
    }
    return 3 * beamRows >= nSpacing ? beamRow : -1;
}

// The bar finder bridges short white gaps along a stem, so a stem whose beam lies a gap away from
// another band (the next stave's beam, a bracket's line) is given on to that band's far edge, or on
// over several such bands. There the stem's own columns break off: from the end inward, pieces of
// ink no thicker than a beam, each followed by a break white across the stem, then the stem itself,
// whose beam leaves it at the break. The row where the stem's ink stops, or -1.
int RowBeforeEndBreak(const CRleImage& rle, const CRect& stem, int nEnd, const TBeamBandLimits& beam)
{
    const int inward = nEnd == 0 ? 1 : -1;
    const int endRow = nEnd == 0 ? stem.top : stem.bottom - 1;
    const int rows = stem.Height();
    const auto rowAt = [&](int i) { return endRow + i * inward; };
    const auto inkInStem = [&](int i) { return rle.HasInkInRow(rowAt(i), stem.left, stem.right); };
    constexpr int kMostPieces = 4;
    int i = 0;
    int piece = -1; // where the piece next to the stem's own ink starts, and its break
    int breakFirst = -1;
    int body = -1;
    int outerBreak[2] = { -1, -1 }; // the first break from the end: its first row and the one after
    int pieces = 0;
    for (; pieces <= kMostPieces && body < 0; ++pieces) {
        const int start = i;
        while (i < rows && i - start <= beam.nThickest && inkInStem(i))
            ++i;
        if (i - start > beam.nThickest) {
            body = start;
            break;
        }
        if (i == start || pieces == kMostPieces)
            return -1;
        const int first = i;
        while (i < rows && !inkInStem(i))
            ++i;
        if (i - first < 2 || i >= rows)
            return -1;
        piece = start;
        breakFirst = first;
        if (outerBreak[0] < 0) {
            outerBreak[0] = first;
            outerBreak[1] = i;
        }
    }
    if (body < 0 || piece < 0)
        return -1;
    const int half = beam.nHeadWidth / 2;
    // The piece is a beam (a dot, a digit or the strokes of a text there are left to their own
    // searches).
    const int pieceRow = rowAt((piece + breakFirst - 1) / 2);
    if (breakFirst - piece < beam.nThinnest)
        return -1;
    if (!rle.HasInkInRow(pieceRow, stem.left - half, stem.left - half + 1)
        && !rle.HasInkInRow(pieceRow, stem.right + half - 1, stem.right + half))
        return -1;
    // Whether a stem next to this one runs through the break from index nFirst to nEnd.
    const int reach = 3 * beam.nHeadWidth;
    const auto crossed = [&](int nFirst, int nEnd) {
        const int row = rowAt((nFirst + nEnd - 1) / 2);
        const int first = std::min(rowAt(nFirst), rowAt(nEnd - 1));
        const int last = std::max(rowAt(nFirst), rowAt(nEnd - 1));
        for (int x = std::max(0, stem.left - reach); x < std::min(rle.GetWidth(), stem.right + reach);) {
            int start = x;
            int end = 0;
            const int colour = rle.GetRunInRow(start, end, row);
            if (end <= x)
                break;
            if (colour == 0 && end - start <= stem.Width() + 2 && (end <= stem.left || start >= stem.right)) {
                int top = first;
                int bottom = 0;
                if (rle.GetRunInColumn((start + end) / 2, top, bottom) == 0 && top <= first && bottom > last)
                    return true;
            }
            x = end;
        }
        return false;
    };
    // A stem of a group beamed from both sides runs on through the gap between its beams: then the
    // band beyond belongs to this stem's group as well. Several bands beyond are another group's
    // stack, whose own stems run through its gaps; without them they are this stem's stack.
    if (crossed(breakFirst, body) || (pieces > 1 && !crossed(outerBreak[0], outerBreak[1])))
        return -1;
    // Another group's beam has that group's stems leaving it on the side away from this stem; a
    // stem's own outer beam, cut off from it where a thinned stem breaks between its beams, has
    // none: a narrow column of ink from the band's far edge out for more than a head's height.
    const auto stemLeavesBeyond = [&]() {
        const int outward = -inward;
        const int probe = endRow + outward * beam.nHeadWidth;
        if (probe < 0 || probe >= rle.GetHeight())
            return false;
        for (int x = std::max(0, stem.left - reach); x < std::min(rle.GetWidth(), stem.right + reach);) {
            int start = x;
            int end = 0;
            const int colour = rle.GetRunInRow(start, end, probe);
            if (end <= x)
                break;
            if (colour == 0 && end - start <= stem.Width() + 2) {
                int top = probe;
                int bottom = 0;
                if (rle.GetRunInColumn((start + end) / 2, top, bottom) == 0) {
                    const int nearEnd = outward < 0 ? bottom - 1 : top;
                    const int farEnd = outward < 0 ? top : bottom - 1;
                    if ((nearEnd - endRow) * outward <= beam.nThickest
                        && (farEnd - endRow) * outward >= 2 * beam.nHeadWidth)
                        return true;
                }
            }
            x = end;
        }
        return false;
    };
    if (!stemLeavesBeyond())
        return -1;
    // The beam leaves the stem at the break: a band of a beam's thickness half a head and a head
    // and more out on one side, where a head or a dot beside the stem has ended.
    const int beamRow = rowAt(body);
    const auto band = [&](int x) {
        int start = beamRow;
        int end = 0;
        return x >= 0 && x < rle.GetWidth() && rle.GetRunInColumn(x, start, end) == 0
            && end - start >= beam.nThinnest && end - start <= beam.nThickest;
    };
    const int past = beam.nHeadWidth + 2;
    if ((band(stem.left - half) && band(stem.left - past))
        || (band(stem.right + half - 1) && band(stem.right + past - 1)))
        return beamRow;
    return -1;
}

} // namespace

int CLocStem::AttachBeam(int y, int nLeftLimit, int nRightLimit, int t, double dSlope, int nEnd)
{
    TStemEndBeams& e = EndBeams(nEnd);
    if (e.nLeft != 0 || e.nRight != 0)
        return 0;
    int attach = nEnd == 0 ? y : y + t;
    const int edge = nEnd == 0 ? m_stem.top : m_stem.bottom;
    if (std::abs(attach - edge) <= (2 * t + 2) / 3)
        attach = (attach + edge) / 2;
    const int h = (3 * t + 1) / 2;
    const int left = nLeftLimit <= m_stem.left - h ? 1 : 0;
    const int right = nRightLimit >= m_stem.right + h ? 1 : 0;
    if (!left && !right)
        return 0;
    e.nAttachRow = attach;
    e.nThickness = nEnd == 0 ? t : -t;
    e.nInnerRowLeft = e.nInnerRowRight = attach + e.nThickness;
    e.dSlope = dSlope;
    e.nLeft = left;
    e.nRight = right;
    if (nEnd == 0) {
        m_stem.top = std::max(y, 0);
    } else {
        const int pageHeight = m_pPage ? m_pPage->GetPageHeight() : y + t;
        m_stem.bottom = std::min(y + t, pageHeight);
    }
    return 1;
}

void CLocStem::CountStackedBeams(int nEnd, const TLocStaveParams& params, int nGapMiddle)
{
    TStemEndBeams& e = EndBeams(nEnd);
    if ((e.nLeft == 0 && e.nRight == 0) || !m_pPage)
        return;
    const int w = std::min((params.staffHeight + 5) / 6, params.LineSpacing()) + 2;
    const int leftLimit = std::max(m_stem.left - w, 0);
    const int rightLimit = std::min(m_stem.right + w, PageWidthOf(params) - 1);
    const int x0 = (m_stem.left + m_stem.right) / 2;
    const int t = e.nThickness;
    int nearRow = e.nAttachRow;
    int farRow = e.nAttachRow - t;
    while (e.nLeft < 4 && e.nRight < 4) {
        int n = nearRow;
        int f = farRow;
        int end = 0;
        if (!FindBeamBand(n, f, end, x0, leftLimit, e.dSlope, params, *m_pPage)) {
            n = nearRow;
            f = farRow;
            if (!FindBeamBand(n, f, end, x0, rightLimit, e.dSlope, params, *m_pPage))
                break;
        }
        if (e.nLeft > 1) {
            const int pitch = (e.nInnerRowLeft - e.nLeft * t - e.nAttachRow) / (e.nLeft - 1);
            if (std::abs(e.nAttachRow - pitch - n) >= (3 * std::abs(t) + 2) / 4)
                break;
        }
        // The outer edge must move outward, or the walk would not end.
        if ((t > 0 && f >= e.nAttachRow) || (t < 0 && f <= e.nAttachRow))
            break;
        // The neighbouring stave's beam can lie as close as a gap inside the stack.
        const int centre = (n + f) / 2;
        if ((t > 0 && centre < nGapMiddle) || (t < 0 && centre > nGapMiddle))
            break;
        if (e.nLeft)
            ++e.nLeft;
        if (e.nRight)
            ++e.nRight;
        e.nAttachRow = f;
        nearRow = e.nAttachRow;
        farRow = e.nAttachRow - t;
    }
}

void CLocStem::ExtendBeamSide(int nEnd, const TLocStaveParams& params, int nGapMiddle)
{
    const TStemEndBeams& e = EndBeams(nEnd);
    const int most = std::max(e.nLeft, e.nRight);
    if (most == 0 || most > 3)
        return;
    CountStackedBeams(nEnd, params, nGapMiddle);
}

void CLocStem::RefineBeamCount(int nEnd, const TLocStaveParams& params)
{
    TStemEndBeams& e = EndBeams(nEnd);
    if ((e.nLeft == 0 && e.nRight == 0) || e.nLeft > 1 || e.nRight > 1 || !m_pPage || !m_pPage->GetRleImage())
        return;
    const CRleImage& rle = *m_pPage->GetRleImage();
    const int H = params.staffHeight;
    const int S = params.LineSpacing();
    const int half = (H + 4) / 8;
    const int cx = (m_stem.left + m_stem.right) / 2;
    const int inward = nEnd == 0 ? 1 : -1;
    const int endRow = nEnd == 0 ? m_stem.top : m_stem.bottom - 1;
    int noted = -1;
    for (int i = 0; i < half; ++i) {
        const int row = endRow + i * inward;
        int xs = cx;
        int xe = 0;
        if (rle.GetRunInRow(xs, xe, row) == 1 && xs <= m_stem.left && xe >= m_stem.right)
            noted = row;
    }
    if (noted >= 0)
        e.nAttachRow = noted;

    const int t = e.nThickness;
    const int at = std::abs(t);
    if (t == 0)
        return;
    int yA = e.nAttachRow + t;
    int yB = yA + t;
    const int w = std::min((H + 3) / 6, S) + 2;
    const int limits[2]
        = { std::max(m_stem.left - w, 0), std::min(m_stem.right + w, PageWidthOf(params) - 1) };
    const int edges[2] = { m_stem.left, m_stem.right };
    const int minRun = (3 * params.nSolidHeadWidth.nMean + 1) / 2;
    const auto clearOfOtherEnd
        = [&](int row) { return nEnd == 0 ? row < m_stem.bottom - S : row > m_stem.top + S; };
    bool active[2] = { e.nLeft > 0, e.nRight > 0 };
    int* counts[2] = { &e.nLeft, &e.nRight };
    int* inner[2] = { &e.nInnerRowLeft, &e.nInnerRowRight };
    while (clearOfOtherEnd(yB)) {
        for (int side = 0; side < 2; ++side) {
            if (!active[side])
                continue;
            int nearRow = yA;
            int farRow = yB;
            int endRow2 = 0;
            bool accepted = false;
            if (FindBeamBand(nearRow, farRow, endRow2, edges[side], limits[side], e.dSlope, params, *m_pPage)
                && clearOfOtherEnd(farRow)) {
                const int count = *counts[side];
                const int pitch
                    = count > 1 ? (*inner[side] - count * t - e.nAttachRow) / (count - 1) : (t + 1) / 2;
                const int predicted = *inner[side] + pitch;
                if (std::abs(predicted - nearRow) <= (3 * at + 3) / 5
                    && std::abs(t + predicted - endRow2) < (4 * at + 3) / 5) {
                    accepted = true;
                } else {
                    // Follow the band away from the stem.
                    const int dir = side == 0 ? -1 : 1;
                    const int width = rle.GetWidth();
                    int followed = 0;
                    for (int dx = 0;; dx += dir) {
                        const int x = edges[side] + dx;
                        if (x < 0 || x >= width)
                            break;
                        int y = (t + 1) / 2 + nearRow + int(dx * e.dSlope + 0.5);
                        int ye = 0;
                        if (rle.GetRunInColumn(x, y, ye) != 0 || ye - y < (3 * at + 2) / 4)
                            break;
                        ++followed;
                    }
                    accepted = followed >= minRun;
                }
            }
            if (accepted) {
                ++*counts[side];
                *inner[side] = farRow;
            } else {
                active[side] = false;
            }
        }
        if (!active[0] && !active[1])
            break;
        int next = active[0] && active[1] ? (*inner[0] + *inner[1]) / 2 : *inner[active[0] ? 0 : 1];
        next += t > 0 ? 2 : -2;
        // Every round moves inward, so the walk ends at the other end of the stem.
        if ((t > 0 && next <= yA) || (t < 0 && next >= yA))
            break;
        yA = next;
        yB = yA + t;
    }
}

int CLocStem::GetBeamSpan(int nEnd, int nSide, int& x, int& nTop, int& nBottom) const
{
    const TStemEndBeams& e = m_aEndBeams[nEnd ? 1 : 0];
    if ((nSide == 0 ? e.nLeft : e.nRight) == 0)
        return 0;
    x = nSide == 0 ? m_stem.left : m_stem.right;
    const int inner = nSide == 0 ? e.nInnerRowLeft : e.nInnerRowRight;
    nTop = std::min(e.nAttachRow, inner);
    nBottom = std::max(e.nAttachRow, inner);
    return 1;
}

int CLocStem::GetBeamBand(int nEnd, int nSide, int& x, int& nTop, int& nBottom, int k) const
{
    const TStemEndBeams& e = m_aEndBeams[nEnd ? 1 : 0];
    if ((nSide == 0 ? e.nLeft : e.nRight) <= k)
        return 0;
    x = nSide == 0 ? m_stem.left : m_stem.right;
    const int a = e.nAttachRow + k * e.nThickness;
    const int b = a + e.nThickness;
    nTop = std::min(a, b);
    nBottom = std::max(a, b);
    return 1;
}

TRectXYWH CLocStem::GetBeamCover(int nEnd, int nMode) const
{
    const TStemEndBeams& e = m_aEndBeams[nEnd ? 1 : 0];
    TRectXYWH none { 0, 0, 0, 0 };
    if (e.nLeft == 0 && e.nRight == 0)
        return none;
    int top = e.nAttachRow;
    int bottom = e.nAttachRow;
    const auto take = [&](int count, int inner) {
        if (count > 0) {
            top = std::min(top, inner);
            bottom = std::max(bottom, inner);
        }
    };
    if (nMode != 1)
        take(e.nLeft, e.nInnerRowLeft);
    if (nMode != 0)
        take(e.nRight, e.nInnerRowRight);
    top = std::max(top, int(m_stem.top));
    bottom = std::min(bottom, int(m_stem.bottom));
    if (bottom <= top)
        return none;
    return TRectXYWH { m_stem.left, top, m_stem.Width(), bottom - top };
}

void CLocStem::ClearBeamEnd(int nEnd)
{
    TStemEndBeams& e = EndBeams(nEnd);
    if (e.nLeft != 0 || e.nRight != 0)
        e.nLeft = e.nRight = 0;
}

TLocBeamLine& CLocStem::GetEndSegment(int nEnd)
{
    TLocBeamLine& segment = EndSegment(nEnd);
    if (!segment.m_nValid)
        throw CLocExc_NotRecognizedBeam();
    return segment;
}

int CLocStem::FindWhiteGap(
    bool bOnePass, int nFrom, int nTo, int nLeft, int nRight, int& nFirst, int& nLast) const
{
    if (std::abs(nFrom - nTo) <= 1)
        return 0;
    if (!m_pPage || !m_pPage->GetRleImage()) {
        nFirst = nLast = -1;
        return 0;
    }
    const CRleImage& rle = *m_pPage->GetRleImage();
    const int dir = nTo > nFrom ? 1 : -1;
    const int middle = (nLeft + nRight + 1) / 2;
    for (int pass = 0; pass < (bOnePass ? 1 : 2); ++pass) {
        int count = 0;
        bool closedSeen = false;
        for (int row = nFrom + dir; row != nTo; row += dir) {
            int xs = nLeft;
            int xe = 0;
            const bool white = rle.GetRunInRow(xs, xe, row) == 1;
            const bool open = pass == 0 ? white && xs <= nLeft && xe >= nRight
                                        : (white && xe > middle) || (!white && xe < middle);
            if (open) {
                ++count;
                continue;
            }
            if (closedSeen && count > 1) {
                nLast = row - dir;
                nFirst = nLast - (count - 1) * dir;
                return 1;
            }
            count = 0;
            closedSeen = true;
        }
    }
    nFirst = nLast = -1;
    return 0;
}

void CLocStem::FindEndSegments(TLocStaveParams& params, bool bRechoose)
{
    if (!m_pPage)
        return;
    const int a = params.nSolidHeadWidth.nMean;
    if (const CRleImage* pRle = m_pPage->GetRleImage()) {
        const TBeamBandLimits beam { MinBeamThickness(params), std::max(2, 2 * params.LineSpacing() / 3), a };
        if (const int row = RowBeforeEndBreak(*pRle, m_stem, 0, beam); row >= 0)
            m_stem.top = row;
        if (const int row = RowBeforeEndBreak(*pRle, m_stem, 1, beam); row >= 0)
            m_stem.bottom = row + 1;
    }
    const int m = 3 * m_stem.Height() / 4;
    const CRect box(std::max(m_stem.left - a, 0), std::max(int(m_stem.top), 0),
        std::min(m_stem.right + a, PageWidthOf(params)), std::min(int(m_stem.bottom), PageHeightOf(params)));
    // Stubs left and right of the stem from row y toward row y + reach (reach < 0: upward).
    const auto traceAt = [&](int nEnd, int y, int reach) {
        TLocBeamLine left(m_pPage);
        TLocBeamLine right(m_pPage);
        const bool l = left.TraceFromStem(m_stem.left - 1, y, box.left, y + reach, params) != 0;
        const bool r = right.TraceFromStem(m_stem.right, y, box.right, y + reach, params) != 0;
        TLocBeamLine& segment = EndSegment(nEnd);
        segment.m_pPage = m_pPage;
        return (l || r) && TLocBeamLine::JoinStubs(segment, left, right);
    };
    const int third = m_stem.Height() / 3;
    const auto hookedBeamRow = [&](int nEnd) {
        return m_pPage->GetRleImage()
            ? BeamRowBelowHook(*m_pPage->GetRleImage(), m_stem, nEnd, a / 2, params.LineSpacing())
            : -1;
    };
    bool found = false;
    int first = 0;
    int last = 0;
    if (traceAt(0, box.top, m)) {
        found = true;
    } else if (FindWhiteGap(true, m_stem.top, m_stem.bottom, m_stem.left, m_stem.right, first, last)
        && last - m_stem.top > 3 && last - m_stem.top < third && traceAt(0, last, m)) {
        m_stem.top = last;
        found = true;
    } else if (const int row = hookedBeamRow(0); row >= 0 && traceAt(0, row, m)) {
        m_stem.top = row;
        found = true;
    }
    if (traceAt(1, box.bottom - 1, -m)) {
        found = true;
    } else if (FindWhiteGap(true, m_stem.bottom, m_stem.top, m_stem.left, m_stem.right, first, last)
        && m_stem.bottom - last > 3 && m_stem.bottom - last < third && traceAt(1, last, -m)) {
        m_stem.bottom = last;
        found = true;
    } else if (const int row = hookedBeamRow(1); row >= 0 && traceAt(1, row, -m)) {
        m_stem.bottom = row + 1;
        found = true;
    }
    if (found)
        for (TLocBeamLine& segment : m_aEndSegments)
            if (segment.m_nValid)
                segment.Normalize();
    if (bRechoose) {
        TLocBeamLine candidates[2] = { TLocBeamLine(m_pPage), TLocBeamLine(m_pPage) };
        TLocStemEndSearch(*this, params, *m_pPage).FindSlantedStubs(candidates[0], candidates[1]);
        const bool neither = !m_aEndSegments[0].m_nValid && !m_aEndSegments[1].m_nValid;
        for (int e = 0; e < 2; ++e)
            if (neither || m_aEndSegments[e].m_nValid) {
                const TLocBeamLine chosen
                    = ChooseEndSegment(m_aEndSegments[e], candidates[e], e == 0, params);
                m_aEndSegments[e] = chosen;
            }
    }
    // A head beside the stem's end, merged with the staff line it sits on, is no beam stub.
    const int S = params.LineSpacing();
    for (TLocBeamLine& segment : m_aEndSegments) {
        if (!segment.m_nValid || !m_pPage->GetRleImage())
            continue;
        int tallest[2];
        TallestColumnsBeside(
            *m_pPage->GetRleImage(), m_stem, segment, params.nSolidHeadWidth.nMean / 2, 2 * S, tallest);
        if (10 * std::max(tallest[0], tallest[1]) >= 9 * S)
            segment.Clear();
    }
    // The stem ends at its beam: the bar finder may have bridged a white gap past the beam's outer
    // edge to a staff line, which is cut off at the gap's first row.
    for (int e = 0; e < 2; ++e) {
        const TLocBeamLine& segment = m_aEndSegments[e];
        if (!segment.m_nValid || !m_pPage->GetRleImage())
            continue;
        const CRleImage& rle = *m_pPage->GetRleImage();
        const int y = segment.YAt((m_stem.left + m_stem.right) / 2);
        const int middle = y + segment.m_nThickness / 2;
        const auto white = [&](int row) {
            int x = m_stem.left;
            int end = 0;
            return rle.GetRunInRow(x, end, row) == 1 && end >= m_stem.right;
        };
        if (e == 1) {
            for (int row = std::max(middle, int(m_stem.top)); row < m_stem.bottom; ++row)
                if (white(row)) {
                    m_stem.bottom = row;
                    break;
                }
        } else {
            for (int row = std::min(middle, m_stem.bottom - 1); row >= m_stem.top; --row)
                if (white(row)) {
                    m_stem.top = row + 1;
                    break;
                }
        }
    }
}

void CLocStem::RefitEndLineCount(const TLocStaveParams& params, int nEnd)
{
    TLocBeamLine& segment = EndSegment(nEnd);
    if (segment.m_nValid && segment.m_nLineCount > 1)
        segment.RefitLineCount(params);
}

} // namespace qm
