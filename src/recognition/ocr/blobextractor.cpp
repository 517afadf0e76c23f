/*
 * Turns the ink of a text region into blobs and cuts them into text lines. Extract is the path
 * through it: a flood fill makes one blob per connected component, tiny boxes are dropped, the
 * bands filter the rest, parts of one character are joined, and TakeLine then removes one line at
 * a time from m_blobs until it finds none. The region image is used up on the way, because the
 * flood fill clears the ink it collects. Joining and band filtering both depend on the blobs being
 * ordered by their tops.
 */
#include "recognition/ocr/blobextractor.h"

#include "recognition/ocr/imageiterator.h"

#include "imaging/image.h"

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

// A new image of that size with every pixel set (background of a blob image).
std::shared_ptr<CImage> NewBlobImage(int width, int height)
{
    auto pImage = std::make_shared<CImage>(width, height);
    pImage->Fill(1);
    return pImage;
}

// P covers Q: Q lies within P's columns widened by 5 on the left and 4 on the right.
bool Covers(const CBlob& p, const CBlob& q)
{
    return q.x >= p.x - 5 && q.x + q.width - 1 <= p.x + p.width + 4;
}

// The sort is stable, so blobs with equal tops keep the raster order in which FindComponents found
// them.
void SortByTop(std::vector<CBlob>& blobs)
{
    std::stable_sort(blobs.begin(), blobs.end(), [](const CBlob& a, const CBlob& b) { return a.y < b.y; });
}

} // namespace

// ---- CBlob ----

void CBlob::SetImage(std::shared_ptr<CImage> pImage)
{
    image = std::move(pImage);
    width = image ? image->GetWidth() : 0;
    height = image ? image->GetHeight() : 0;
    // The old count belonged to the old picture. Merge and FindComponents know the new count and
    // therefore set inkCount after this call, not before.
    inkCount = -1;
}

// The flip is done on a cropped copy because the blob's image may be shared with other blobs. The
// blob must hold an image.
CImage CBlob::InkGlyph() const
{
    CImage copy = image->Crop(CRect());
    // Rows are packed eight pixels to a byte and whole bytes are flipped: a width of 10 takes 2
    // bytes, so the 6 spare bits turn over as well.
    const int bytes = (copy.GetWidth() + 7) / 8;
    for (int row = 0; row < copy.GetHeight(); ++row) {
        BYTE* pRow = copy.GetRow(row);
        for (int i = 0; i < bytes; ++i)
            pRow[i] = BYTE(~pRow[i]);
    }
    return copy;
}

void CBlob::Merge(const CBlob& other)
{
    // Merging a blob with itself would double its ink count.
    if (&other == this)
        return;
    const int ux = std::min(x, other.x);
    const int uy = std::min(y, other.y);
    // Right edges are one past the last column: x 10 width 5 with x 18 width 4 gives 22 - 10 = 12.
    const int uw = std::max(x + width, other.x + other.width) - ux;
    const int uh = std::max(y + height, other.y + other.height) - uy;
    std::shared_ptr<CImage> pUnion = NewBlobImage(uw, uh);
    // Only the ink (clear pixels) of each part is copied, so overlapping boxes keep both inks.
    for (const CBlob* pPart : { static_cast<const CBlob*>(this), &other }) {
        if (!pPart->image)
            continue;
        const int dx = pPart->x - ux;
        const int dy = pPart->y - uy;
        for (int j = 0; j < pPart->image->GetHeight(); ++j) {
            for (int i = 0; i < pPart->image->GetWidth(); ++i) {
                if (!pPart->image->GetPixel(i, j))
                    pUnion->SetPixel(dx + i, dy + j, 0);
            }
        }
    }
    // Summed before SetImage resets the count to -1. An unknown count adds 0.
    const int nInk = std::max(0, inkCount) + std::max(0, other.inkCount);
    // The box moves only now, since the copy loop above derives this blob's offset from its old x
    // and y.
    x = ux;
    y = uy;
    SetImage(std::move(pUnion));
    inkCount = nInk;
}

// ---- CBlobExtractor ----

CBlobExtractor::CBlobExtractor() = default;
CBlobExtractor::~CBlobExtractor() = default;

void CBlobExtractor::SetImage(std::unique_ptr<CImage> pImage)
{
    m_pImage = std::move(pImage);
}

// The mean height is taken after joining, so a dot already joined to its letter does not pull it
// down. The scan leaves the image without ink, so another run needs a new one from SetImage.
void CBlobExtractor::Extract()
{
    m_blobs.clear();
    if (m_pImage && !m_pImage->IsEmpty())
        m_blobs = FindComponents(*m_pImage);
    // Measures the box, not the ink: 2 by 4 (8) is dropped, 3 by 3 (9) stays.
    m_blobs.erase(
        std::remove_if(m_blobs.begin(), m_blobs.end(), [](const CBlob& b) { return b.width * b.height < 9; }),
        m_blobs.end());
    KeepInBands();
    MergeParts(true);
    long long totalHeight = 0;
    for (const CBlob& b : m_blobs)
        totalHeight += b.height;
    const int meanHeight = m_blobs.empty() ? 0 : int(totalHeight / (long long)(m_blobs.size()));
    std::vector<CBlob> line;
    // Each true answer has taken at least one blob out, so the loop ends. Blobs that are left when
    // the answer is false stay in m_blobs.
    while (TakeLine(meanHeight, line)) {
        m_lines.push_back(TBlobLine { std::move(line), this });
        line.clear();
    }
}

std::vector<CBlob> CBlobExtractor::FindComponents(CImage& image) const
{
    std::vector<CBlob> blobs;
    const int W = image.GetWidth();
    const int H = image.GetHeight();
    if (W <= 0 || H <= 0)
        return blobs;
    CBilevelImageIterator it(image);
    std::vector<POINT> pending;
    std::vector<POINT> pixels;
    for (int y = 0; y < H; ++y) {
        it.SetXY(0, y);
        for (int x = 0; x < W; ++x, it.NextX()) {
            if (it.GetGray() != 0)
                continue;
            // Flood the 8-connected component with an explicit stack, clearing each pixel as
            // it is taken.
            pixels.clear();
            pending.clear();
            pending.push_back(POINT { x, y });
            image.SetPixel(x, y, 0);
            int minX = x, maxX = x, minY = y, maxY = y;
            while (!pending.empty()) {
                const POINT p = pending.back();
                pending.pop_back();
                pixels.push_back(p);
                minX = std::min<int>(minX, p.x);
                maxX = std::max<int>(maxX, p.x);
                minY = std::min<int>(minY, p.y);
                maxY = std::max<int>(maxY, p.y);
                for (int ny = std::max(0, int(p.y) - 1); ny <= std::min(H - 1, int(p.y) + 1); ++ny) {
                    for (int nx = std::max(0, int(p.x) - 1); nx <= std::min(W - 1, int(p.x) + 1); ++nx) {
                        if (image.GetPixel(nx, ny)) {
                            // Cleared when pushed, not when popped, so a pixel with several ink
                            // neighbours enters the stack once and pixels.size() is the exact ink
                            // count.
                            image.SetPixel(nx, ny, 0);
                            pending.push_back(POINT { nx, ny });
                        }
                    }
                }
            }
            const int bw = maxX - minX + 1;
            const int bh = maxY - minY + 1;
            // An oversized component is dropped only after its flood, when its pixels are already
            // cleared and cannot start another blob.
            if (bw > kMaxBlobWidth || bh > kMaxBlobHeight)
                continue;
            CBlob blob;
            blob.x = minX;
            blob.y = minY;
            // The picture receives this component's pixels alone; ink of another component inside
            // the same box stays out.
            blob.SetImage(NewBlobImage(bw, bh));
            for (const POINT& p : pixels)
                blob.image->SetPixel(p.x - minX, p.y - minY, 0);
            blob.inkCount = int(pixels.size());
            blobs.push_back(std::move(blob));
        }
    }
    return blobs;
}

// Judges by shape and fill, and stores the answer in dotState, so later calls repeat the first
// verdict without looking at the pixels.
bool CBlobExtractor::IsDot(CBlob& blob) const
{
    if (blob.dotState != -1)
        return blob.dotState == 1;
    const auto answer = [&blob](bool bDot) {
        blob.dotState = bDot ? 1 : 0;
        return bDot;
    };
    if (blob.width <= 0 || blob.height <= 0 || !blob.image)
        return answer(false);
    const double r = double(blob.width) / double(blob.height);
    // Small boxes get a wider range because one pixel shifts their ratio a lot: 5 by 4 (1.25)
    // passes, while 15 by 12 (also 1.25) fails.
    const bool bLarge = std::max(blob.width, blob.height) > 9;
    if (bLarge ? (r < 0.8 || r > 1.2) : (r < 0.65 || r > 1.4))
        return answer(false);
    // A blob reaching either of the last two rows is no dot: with an image height of 100, those
    // are rows 98 and 99.
    if (m_pImage && blob.y + blob.height > m_pImage->GetHeight() - 2)
        return answer(false);
    // The margin keeps round corners out of the count. An 8 by 8 box is judged by its 4 by 4
    // middle, where 15 of the 16 pixels must be ink.
    const int m = (blob.width > 4 && blob.height > 4) ? 2 : (blob.width > 2 && blob.height > 2) ? 1 : 0;
    int count = 0;
    for (int j = m; j < blob.height - m; ++j) {
        for (int i = m; i < blob.width - m; ++i) {
            if (!blob.image->GetPixel(i, j))
                ++count;
        }
    }
    const double area = double(blob.height - 2 * m) * double(blob.width - 2 * m);
    return answer(area > 0 && count / area >= 0.9);
}

// Walks blobs and bands together in one pass, so the bands must be ordered from top to bottom.
void CBlobExtractor::KeepInBands()
{
    SortByTop(m_blobs);
    if (m_bands.empty())
        return;
    std::size_t band = 0;
    std::vector<CBlob> kept;
    kept.reserve(m_blobs.size());
    for (CBlob& blob : m_blobs) {
        if (m_bands[band].bottom < blob.y) {
            if (++band == m_bands.size())
                break;
        }
        const CRect& b = m_bands[band];
        // The band's bottom row is inclusive: in a band from 10 to 40, a blob at y 30 may be 11
        // high but not 12.
        if (blob.y >= b.top && blob.y + blob.height - 1 <= b.bottom)
            kept.push_back(std::move(blob));
    }
    m_blobs = std::move(kept);
}

// Works in two passes over pairs in which P starts no lower than Q. After a join the inner loop
// stops, because Q's slot now holds the next blob; a P thus absorbs at most one part.
void CBlobExtractor::MergeParts(bool bSort)
{
    std::vector<CBlob>& blobs = m_blobs;
    if (bSort)
        SortByTop(blobs);

    // gapBelow has to be ready for all blobs before any join, since the second pass asks it of Q
    // as well as of P.
    for (std::size_t p = 0; p < blobs.size(); ++p) {
        for (std::size_t q = p + 1; q < blobs.size(); ++q) {
            CBlob& P = blobs[p];
            CBlob& Q = blobs[q];
            const int g = Q.y - (P.y + P.height - 1);
            if (g <= 100 && Q.x <= P.x && P.x + P.width - 1 <= Q.x + Q.width + 4)
                P.gapBelow = std::min(P.gapBelow, g);
        }
    }

    for (std::size_t p = 0; p < blobs.size(); ++p) {
        for (std::size_t q = p + 1; q < blobs.size(); ++q) {
            CBlob& P = blobs[p];
            CBlob& Q = blobs[q];
            const auto absorb = [&]() {
                P.Merge(Q);
                blobs.erase(blobs.begin() + std::ptrdiff_t(q));
            };
            if (Q.y - P.y - P.height >= 100)
                continue;
            // Q starts beside a much taller P on its left. For P at x 10, width 15 and Q at x 28
            // the gap is 4. Q's own turn as P comes later and uses it.
            if (P.x < Q.x && Q.y < P.y + P.height - 1 && P.y < Q.y - Q.height)
                Q.gapLeft = std::min(Q.gapLeft, Q.x - (P.x + P.width) + 1);
            const int g = Q.y - (P.y + P.height - 1);
            // Some blob spanning P's columns lies nearer below P than Q does.
            if (g > P.gapBelow)
                continue;

            // Two dots side by side: umlaut dots over the letter below them.
            if (IsDot(P) && IsDot(Q)) {
                const int m = std::min(P.height, Q.height);
                const bool bOverlap = Q.x <= P.x + P.width - 1 && P.x <= Q.x + Q.width - 1;
                const int gap = Q.x >= P.x ? Q.x - (P.x + P.width - 1) : P.x - (Q.x + Q.width - 1);
                if (Q.y - P.y < 0.5 * m && !bOverlap && gap < 2 * m) {
                    absorb();
                    P.umlautMark = 0;
                    // The search starts at q because the erase moved the next blob there. The pair
                    // stays a blob of its own and the letter only gets the mark: dots at y 10,
                    // letter at y 19 give 9.
                    for (std::size_t s = q; s < blobs.size(); ++s) {
                        CBlob& S = blobs[s];
                        const int g2 = S.y - (P.y + P.height - 1);
                        if (g2 > 0 && S.x - 5 <= P.x && P.x + P.width - 1 <= S.x + S.width + 4
                            && g2 < S.height / 2 && g2 < P.gapLeft && g2 < 3 * P.height
                            && 2 * P.height < S.height) {
                            S.umlautMark = S.y - P.y;
                            break;
                        }
                    }
                    break;
                }
            }

            if (g >= 1) {
                // The gap must be small against both heights, and smaller than the distance to a
                // tall left neighbour. P of height 5 ending in row 14 and Q at y 18, height 20,
                // give g 4 and pass.
                if (Q.x <= P.x && P.x + P.width - 1 <= Q.x + Q.width + 4 && g < Q.height / 2 && g < P.gapLeft
                    && g < 3 * P.height && 2 * P.height < Q.height) {
                    // P is the dot above Q.
                    if (IsDot(P)) {
                        absorb();
                        break;
                    }
                    continue;
                }
                // The mirrored case also demands that Q is nearer to P than to a blob beneath Q.
                if (Covers(P, Q) && g < P.height / 2 && g < Q.gapBelow && g < 3 * Q.height
                    && 2 * Q.height < P.height) {
                    // Q is the dot below P.
                    if (IsDot(Q)) {
                        absorb();
                        break;
                    }
                    continue;
                }
            }
            if (g < 0 && P.x <= Q.x && Q.x + Q.width - 1 <= P.x + P.width - 1 && -g < P.height) {
                // Q starts inside P's box.
                if (IsDot(Q)) {
                    absorb();
                    break;
                }
                continue;
            }
            // Two dots one above the other, as in a colon. They get here because their columns
            // overlap, which rules out the side-by-side case.
            if (g > 0 && Covers(Q, P) && g < 2 * Q.height && IsDot(P) && IsDot(Q)) {
                absorb();
                break;
            }
        }
    }
}

// Estimates the line's height and base from the topmost blobs, then collects blobs from left to
// right while following the line's middle.
bool CBlobExtractor::TakeLine(int meanHeight, std::vector<CBlob>& line)
{
    line.clear();
    std::vector<CBlob>& blobs = m_blobs;
    if (blobs.empty())
        return false;
    int top = blobs.front().y;
    for (const CBlob& b : blobs)
        top = std::min(top, b.y);
    double sumTops = 0.0;
    double sumBottoms = 0.0;
    int n = 0;
    for (const CBlob& b : blobs) {
        if (n == 100)
            break;
        if (b.y < top + 8) {
            sumTops += b.y;
            sumBottoms += b.y + b.height - 1;
            ++n;
        }
    }
    // n is at least 1, since the topmost blob passes its own test.
    const double mT = sumTops / n;
    const double mB = sumBottoms / n;
    int lineH = int(mB - mT + 0.5);
    double base = mB;
    // Too few samples to trust alone, so the page mean is mixed in: a height of 24 and a mean of
    // 20 give 22, and with a mean top of 10 the base is 32.
    if (n < 8) {
        lineH = (meanHeight + lineH) / 2;
        base = lineH + mT;
    }
    const auto leftmost = [&blobs](auto accept) {
        std::ptrdiff_t best = -1;
        for (std::size_t i = 0; i < blobs.size(); ++i) {
            if (accept(blobs[i]) && (best < 0 || blobs[i].x < blobs[std::size_t(best)].x))
                best = std::ptrdiff_t(i);
        }
        return best;
    };
    const int baseLimit = int(base + 0.5);
    std::ptrdiff_t first = leftmost([baseLimit](const CBlob& b) { return b.y + b.height / 2 <= baseLimit; });
    if (first < 0)
        return false;
    int mid = int((mB + mT) / 2 + 0.5);
    int lastX = blobs[std::size_t(first)].x;
    line.push_back(std::move(blobs[std::size_t(first)]));
    blobs.erase(blobs.begin() + first);
    for (;;) {
        // Both mid and lastX are read afresh for each search, so the limit moves along with the
        // line.
        const std::ptrdiff_t next = leftmost(
            [&](const CBlob& b) { return (b.y + b.height / 2 - mid) < (3 * lineH) / 4 && b.x >= lastX; });
        if (next < 0)
            break;
        CBlob blob = std::move(blobs[std::size_t(next)]);
        blobs.erase(blobs.begin() + next);
        lastX = blob.x;
        // A quarter of the way to the new centre, which lets the middle follow a sloping line: mid
        // 20 and a centre of 24 give 21. Small marks, such as commas, do not steer it.
        if (blob.width > 5 || blob.height > lineH / 2)
            mid = (blob.height / 2 + 3 * mid + blob.y) / 4;
        line.push_back(std::move(blob));
    }
    return true;
}

} // namespace qm
