/*
 * Finds horizontal lines outside a staff in two separate ways. FindLinesOutsideStaff slides a
 * window along the place of the first such line, joins the solid strips into pieces, follows each
 * piece outward by its own spacing and finally clusters the pieces that share columns.
 * FindLedgerLines works on a single window instead: it reduces the row profile to strong peaks,
 * then walks up and down from the staff's outer lines, moving each predicted row onto a peak where
 * there is one. It overwrites the stave's work buffers 4 and 5.
 */
#include "recognition/detect/ledgerlines.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/detect/beamtrace.h"
#include "recognition/detect/locstave.h"
#include "recognition/detect/locstaveparams.h"
#include "recognition/locate/locpage.h"

#include <algorithm>
#include <cstdlib>

namespace qm {

namespace {

// A stretch of line under construction. nReference is the row of the line it was reached from, the
// staff's outer line or the previous piece, so nRow - nReference is its signed spacing, negative
// when going up.
struct TLinePiece
{
    TRectXYWH rect {};
    int nRow = 0;
    int nReference = 0;
};

bool LinePieceHasArea(const TRectXYWH& r)
{
    return r.width > 0 && r.height > 0;
}

// Edges are half open: rectangles that merely touch do not overlap.
bool LinePiecesOverlap(const TRectXYWH& a, const TRectXYWH& b)
{
    return a.y < b.y + b.height && b.y < a.y + a.height && a.x < b.x + b.width && b.x < a.x + a.width;
}

TRectXYWH LinePieceUnion(const TRectXYWH& a, const TRectXYWH& b)
{
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width);
    const int bottom = std::max(a.y + a.height, b.y + b.height);
    return { left, top, right - left, bottom - top };
}

// Merges a found rectangle into the current piece or starts a new one (the finished piece goes
// to the list).
void MergeLinePiece(
    TLinePiece& current, const TRectXYWH& found, int nRow, int nReference, std::vector<TLinePiece>& pieces)
{
    // Only the current piece is compared, so rectangles must arrive in column order. The halving
    // favours the latest ones: rows 40, 42 and 42 give 41, then 42, which lets the row follow a
    // sloping line. The caller has to store the last piece itself.
    if (LinePieceHasArea(current.rect) && LinePiecesOverlap(current.rect, found)) {
        current.rect = LinePieceUnion(current.rect, found);
        current.nRow = (current.nRow + nRow + 1) / 2;
        current.nReference = (current.nReference + nReference + 1) / 2;
        return;
    }
    if (LinePieceHasArea(current.rect))
        pieces.push_back(current);
    current.rect = found;
    current.nRow = nRow;
    current.nReference = nReference;
}

// The line rows of a neighbouring stave at column x: its top line (bTop) or bottom line; false
// when the page has no such stave.
bool NeighbourStaveRow(CLocPage& page, const TLocStaveParams& params, int nStep, int x, bool bTop, int& nRow)
{
    // A false result, also given for a neighbour without a trace, means that the caller applies no
    // limit on that side.
    const CLocStave* pStave = page.FindStaveByParams(&params);
    if (!pStave)
        return false;
    const int n = pStave->GetNumber() + nStep;
    if (n < 0 || n >= CLocPage::kMaxStaves)
        return false;
    const CLocStave* pNext = page.GetStave(n);
    if (!pNext || !pNext->Params().trace)
        return false;
    const TStaffLineSample lines = pNext->LinesAt(x);
    nRow = bTop ? lines.anY[0] : TStaffTrace::BottomLineY(lines);
    return true;
}

// Each piece, in list order, joins the first cluster holding an entry whose columns overlap its
// own, or starts a cluster; an entry is {x, row, width, 1}.
std::vector<TLedgerGroup> ClusterLinePieces(const std::vector<TLinePiece>& pieces)
{
    std::vector<TLedgerGroup> found;
    for (const TLinePiece& piece : pieces) {
        const TRectXYWH entry { piece.rect.x, piece.nRow, piece.rect.width, 1 };
        bool bPlaced = false;
        // Rows play no part here, and clusters are never joined: with entries over columns 0 to 10
        // and 20 to 30 in two clusters, one over 5 to 25 goes to the first and leaves the second
        // as it is.
        for (TLedgerGroup& cluster : found) {
            for (const TRectXYWH& other : cluster) {
                if (entry.x < other.x + other.width && other.x < entry.x + entry.width) {
                    cluster.push_back(entry);
                    bPlaced = true;
                    // Leaving at once is required, since push_back may have moved the entries this
                    // loop runs over.
                    break;
                }
            }
            if (bPlaced)
                break;
        }
        if (!bPlaced)
            found.push_back({ entry });
    }
    return found;
}

} // namespace

TRectXYWH ScanSolidRows(const CRleImage& rle, const TRectXYWH& box, int& nRow)
{
    TRectXYWH result {};
    nRow = 0;
    if (box.width <= 0 || box.height < 2)
        return result;
    // Each row's ink is counted once and serves the two strips that hold it.
    const bool inside = box.x >= 0 && box.y >= 0 && box.x + box.width <= rle.GetWidth()
        && box.y + box.height <= rle.GetHeight() && rle.m_pRows;
    std::vector<std::int16_t> profile;
    std::vector<long> rowInk;
    if (inside) {
        rowInk.resize(std::size_t(box.height));
        const std::int16_t* rec = rle.FindRowRecord(box.y, rle.m_pRows);
        for (int j = 0; j < box.height; ++j, rec += rec[RLE_REC_LENGTH])
            rowInk[std::size_t(j)] = CRleImage::CountInkInRange(box.x, box.x + box.width, rec);
    } else {
        profile.resize(std::size_t(std::max(box.width, 2) + 2));
    }
    long sum = 0;
    int nSolid = 0;
    for (int j = 0; j + 1 < box.height; ++j) {
        const TRectXYWH strip { box.x, box.y + j, box.width, 2 };
        const long t = inside ? rowInk[std::size_t(j)] + rowInk[std::size_t(j) + 1]
                              : long(rle.CrossProfile(strip, profile.data()));
        // The share must exceed 700 per mille after truncation: at a width of 30, 42 of the 60
        // pixels fail and 43 pass. Ink confined to one row of a strip reaches at most 500, so it
        // does not qualify.
        if (t * 1000 / (2L * box.width) <= 700)
            continue;
        // The union also takes in weaker rows lying between two solid strips.
        result = nSolid ? LinePieceUnion(result, strip) : strip;
        sum += strip.y;
        ++nSolid;
    }
    if (nSolid)
        nRow = int(sum / nSolid);
    return result;
}

void FindLinesOutsideStaff(CLocPage& page, int a, int b, bool bAbove, const TLocStaveParams& params,
    std::vector<TLedgerGroup>& clusters)
{
    const CRleImage* pRle = page.GetRleImage();
    if (!pRle || !params.trace)
        return;
    const int S = params.LineSpacing();
    if (S <= 0)
        return;
    // The window is one and a half spacings wide and reaches a quarter spacing either side of the
    // expected row: S = 20 gives e = 30 and f = 5, a window of 11 rows.
    const int e = (3 * S + 1) / 2;
    const int f = (S + 2) / 4;
    std::vector<TLinePiece> pieces;
    // 1. The first line beyond the staff.
    TLinePiece current;
    for (int x = a; x < b - e + 1; x += 2) {
        TStaffLineSample lines {};
        lines.nX = x;
        InterpolateStaffLines(lines, *params.trace);
        const int nReference = bAbove ? lines.anY[0] : TStaffTrace::BottomLineY(lines);
        // One spacing beyond the outer line, in half spaces: -2 above, and 10 below a five-line
        // staff, whose bottom line is 8.
        const int r = lines.GetPositionY(bAbove ? -2 : 2 * lines.nLines);
        TRectXYWH window { x, r - f, e, 2 * f + 1 };
        page.ClipRect(window);
        if (!LinePieceHasArea(window))
            continue;
        int nRow = 0;
        const TRectXYWH found = ScanSolidRows(*pRle, window, nRow);
        if (LinePieceHasArea(found))
            MergeLinePiece(current, found, nRow, nReference, pieces);
    }
    if (LinePieceHasArea(current.rect))
        pieces.push_back(current);
    // 2. Each piece followed outward at its own spacing, the new pieces followed in turn.
    const int nPageHeight = page.GetPageHeight();
    // The list grows while it is walked, so it is indexed, and the piece is copied because a
    // push_back may move the elements.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const TLinePiece piece = pieces[i];
        TLinePiece next;
        for (int x = piece.rect.x; x <= piece.rect.x + piece.rect.width - e; x += 2) {
            // The next row is extrapolated from the last step: a piece at row 80 reached from row
            // 100 is continued at row 60.
            const TRectXYWH window { x, 2 * piece.nRow - piece.nReference - f, e, 2 * f + 1 };
            if (!page.IsRectInPage(window))
                continue;
            int v = 0;
            const TRectXYWH found = ScanSolidRows(*pRle, window, v);
            // A row less than half a spacing away would be the piece's own line found again.
            if (!LinePieceHasArea(found) || std::abs(piece.nRow - v) < (S + 1) / 2 || v < 0
                || v >= nPageHeight)
                continue;
            int nLimit = 0;
            const int cx = found.x + found.width / 2;
            // Going down, the walk stops short of the next stave's top line; going up, short of
            // the previous stave's bottom line.
            if (v > piece.nRow) {
                if (NeighbourStaveRow(page, params, 1, cx, true, nLimit) && v >= nLimit)
                    continue;
            } else if (NeighbourStaveRow(page, params, -1, cx, false, nLimit) && v <= nLimit) {
                continue;
            }
            // The row of the followed piece becomes the reference, so each step measures its
            // spacing afresh.
            MergeLinePiece(next, found, v, piece.nRow, pieces);
        }
        if (LinePieceHasArea(next.rect))
            pieces.push_back(next);
    }
    // 3. Pieces overlapping horizontally form a cluster.
    const std::vector<TLedgerGroup> found = ClusterLinePieces(pieces);
    clusters.insert(clusters.end(), found.begin(), found.end());
}

void FindLedgerLineGroups(CLocPage& page, int x0, int x1, bool bAbove, const TLocStaveParams& params,
    std::vector<TLedgerGroup>& groups)
{
    FindLinesOutsideStaff(page, x0, x1, bAbove, params, groups);
}

namespace {

// Keeps only the local maxima of the profile; a plateau's value moves to its middle row.
void ReduceToPeaks(std::int16_t* v, int n)
{
    if (n <= 1)
        return;
    bool rise = v[1] >= v[0];
    v[0] = 0;
    int plateau = -1;
    for (int j = 1; j <= n - 2; ++j) {
        const std::int16_t value = v[j];
        if (value == v[j + 1]) {
            v[j] = 0;
            if (plateau < 0)
                plateau = j;
        } else if (value < v[j + 1]) {
            v[j] = 0;
            rise = true;
            plateau = -1;
        } else {
            if (rise) {
                if (plateau >= 0) {
                    v[j] = 0;
                    v[(j + 1 + plateau) / 2] = value;
                }
            } else {
                // A drop that follows another drop is a shoulder on a falling slope, not a peak.
                v[j] = 0;
            }
            rise = false;
            plateau = -1;
        }
    }
}

} // namespace

int FindLedgerLines(const CRect& W, const TStaffLineSample& sample, const TLocStaveParams& params,
    const CRleImage& rle, const CRect& exclude, int nCapacity, TLedgerLines& out)
{
    const int n = std::clamp(int(sample.nLines), 0, kMaxStaffLines);
    const int first = n > 0 ? sample.anY[0] : 0;
    const int last = n > 0 ? sample.anY[n - 1] : 0;
    // The mean line distance, rounded to the nearest row for five lines; a single line has no
    // distance, so the sample's nTag stands in.
    const int sp = n > 1 ? (last - first + 2) / (n - 1) : sample.nTag;
    // Starts inverted so that the first counted row sets both ends.
    out.extent = CRect(W.left, W.bottom, W.right, W.top);
    const int capacity = std::clamp(nCapacity, 0, TLedgerLines::kMaxRows);
    if (W.Width() < 4 || W.Height() < 4 || sp <= 0 || n <= 0) {
        out.nRows = 0;
        return 0;
    }
    out.nTopCode = -1;
    out.nRows = 0;

    // The profile reaches the staff whatever the window.
    CRect R = W;
    // With staff lines from 100 to 180 and sp = 20, a window over rows 220 to 260 is read from row
    // 185, so the walk down from the staff can settle on the lines in between.
    R.top = std::min(int(R.top), last + sp / 4);
    R.bottom = std::max(int(R.bottom), first - sp / 4);
    R.top = std::max(int(R.top), 0);
    R.bottom = std::min(int(R.bottom), rle.GetHeight());
    int bufferLength = 0;
    std::int16_t* profile = StaveWorkBuffer(params, 4, bufferLength);
    int denseLength = 0;
    std::int16_t* dense = StaveWorkBuffer(params, 5, denseLength);
    // The shorter buffer limits the rows read, and rBottom follows from N, so the later searches
    // stay within the profile.
    const int N = std::max(0, std::min({ int(R.bottom - R.top), bufferLength, denseLength }));
    std::fill(profile, profile + N, std::int16_t(0));
    if (N > 0) {
        TShortRect r {};
        r.Set(std::max(int(W.left), 0), R.top, std::min(int(W.right), rle.GetWidth()), R.top + N);
        int lo = 0;
        int hi = 0;
        int mean = 0;
        rle.RowProfile(r, lo, hi, mean, profile, rle.m_pRows);
    }
    const int width = W.Width();
    const int half = width / 2;
    // Each row more than half inked receives the height of its run of such rows. A run still open
    // at the last row gets 0, its height being unknown. This must precede ReduceToPeaks, which
    // clears most of the rows.
    for (int j = 0; j < N;) {
        if (profile[j] <= half) {
            dense[j++] = 0;
            continue;
        }
        int e = j;
        while (e < N && profile[e] > half)
            ++e;
        const int length = e < N ? e - j : 0;
        for (int k = j; k < e; ++k)
            dense[k] = std::int16_t(length);
        j = e;
    }
    ReduceToPeaks(profile, N);
    const int T = params.trace ? params.trace->nLineThickness : 0;
    for (int j = 0; j < N; ++j) {
        // Peaks need five sixths of the width, but those in runs much thinner than a staff line
        // get a sixth as allowance. With a width of 30 and T = 3, a peak in a run of two or more
        // rows needs 25 pixels, in a shorter run 20.
        const int bonus = dense[j] < (2 * T + 6) / 5 ? (width + 3) / 6 : 0;
        if (profile[j] > 0 && profile[j] + bonus < (5 * width + 3) / 6)
            profile[j] = 0;
    }

    const int rTop = R.top;
    const int rBottom = R.top + N;
    int counted = 0;
    const bool excluding = exclude.top <= exclude.bottom && !exclude.IsRectEmpty();
    // The strongest peak of rows lo .. hi, -1 when none.
    const auto strongest = [&](int lo, int hi) {
        int best = -1;
        int value = 0;
        for (int r = lo; r <= hi; ++r) {
            const int v = profile[r - rTop];
            if (v > value) {
                value = v;
                best = r;
            }
        }
        return best;
    };
    const auto count = [&](int row) {
        if (excluding && row >= exclude.top && row <= exclude.bottom)
            return;
        ++counted;
        out.extent.top = std::min(int(out.extent.top), row);
        if (out.extent.bottom < row)
            out.extent.bottom = row + 1;
    };
    // Moves the predicted row I onto the strongest peak of rows lo .. hi and counts it; false
    // when the search rows have closed.
    const auto settle = [&](int lo, int hi, int& I) {
        if (lo >= hi)
            return false;
        const int peak = strongest(lo, hi);
        // Without a peak the predicted row stands: it may be written but is not counted, and the
        // walk goes on past the gap.
        if (peak >= 0) {
            I = peak;
            count(I);
        }
        return true;
    };
    const auto write = [&](int index, int row, int code) {
        out.anRows[index] = row;
        out.nTopCode = std::max(out.nTopCode, code);
        return ++out.nRows >= capacity;
    };
    // The search spans about three quarters to four thirds of a spacing from the last line: sp =
    // 20 gives 14 to 27 rows.
    const int G = (3 * sp + 2) / 4 - 1;
    const int Hs = 4 * sp / 3 + 1;

    // Above the staff, written from the end of the array backward.
    bool full = capacity == 0;
    int c = first;
    // Codes fall by 2 per line going down: with five lines the first ledger line above is 138, the
    // staff lines are 136 to 128 and the first line below is 126.
    int code = n + 133;
    for (int I = c - sp; !full && I >= rTop; I = c - sp, code += 2) {
        if (I <= rBottom) {
            if (!settle(std::min(rBottom - 1, std::max(c - Hs, rTop)),
                    std::min(rBottom - 1, std::max(c - G, rTop)), I))
                break;
        }
        if (I >= c)
            break; // the walk must go up
        // The walk also passes lines between the staff and the window; settle has counted them
        // already, but only rows in the window are written.
        if (W.top <= I && I <= W.bottom)
            full = write(capacity - 1 - out.nRows, I, code);
        c = I;
    }
    // The upward walk filled the last slots with the topmost row first among them. With a capacity
    // of 8 and two rows, slots 6 and 7 move to 0 and 1, and later rows follow on.
    std::rotate(out.anRows, out.anRows + capacity - out.nRows, out.anRows + capacity);
    if (full)
        return counted;

    // The staff lines.
    const int lowest = std::min(int(W.bottom) - 1, last + 2);
    for (int k = 0; k < n; ++k) {
        const int previous = sample.anY[k > 0 ? k - 1 : 0];
        if (previous > lowest)
            break;
        const int row = sample.anY[k];
        // A full array returns here, before the walk below the staff, so lines down there are then
        // not counted.
        if (row >= W.top && write(out.nRows, row, n + 131 - 2 * k))
            return counted;
    }

    // Below the staff.
    c = last;
    code = 131 - n;
    for (int I = c + sp; I <= rBottom; I = c + sp, code -= 2) {
        if (I >= rTop) {
            if (!settle(std::min(rBottom - 1, c + G), std::min(rBottom - 1, c + Hs), I))
                break;
        }
        if (I <= c)
            break; // the walk must go down
        if (W.top <= I && I <= W.bottom && write(out.nRows, I, code))
            break;
        c = I;
    }
    return counted;
}

} // namespace qm
