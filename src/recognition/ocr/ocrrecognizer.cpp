/*
 * Reads one blob of ink into character symbols. The classifier gets the whole glyph first; if it
 * declines, the same place may be read again in the region image, and a wide glyph is cut in two
 * with each half read the same way. Pieces gather in m_work in region coordinates, and
 * CommitPieces then moves them by the region's origin into the results, ordered by left edge.
 * SetRegion therefore has to come before the blobs of that region.
 */
#include "recognition/ocr/ocrrecognizer.h"

#include "imaging/image.h"

#include <algorithm>

namespace qm {

namespace {

// The image pixel at a rectangle-relative position; outside the rectangle counts as ink.
int OcrRecGlyphPixel(const CImage& image, const CRect& r, int x, int y, int col, int row)
{
    if (col < 0 || row < 0 || col >= r.Width() || row >= r.Height())
        return 1;
    return image.GetPixel(x + col, y + row);
}

bool OcrRecHasAny(const CString& text, const char* pszSet)
{
    return text.FindOneOf(pszSet) >= 0;
}

} // namespace

COcrRecognizer::COcrRecognizer(TOcrResults* pResults, const COcrModelData& data, const CGlyphNet& net)
    : m_classifier(data, net)
    , m_pResults(pResults ? pResults : &m_ownResults)
{
    // The extractor keeps working on this one picture; ReadGlyph attaches each new glyph to it.
    m_extractor.SetPicture(&m_picture);
}

// Only the pointer is kept, so the image must outlive the reads. A null image switches off the
// second reading in ReadGlyph.
void COcrRecognizer::SetRegion(const CImage* pImage, int x, int y)
{
    m_pRegion = pImage;
    m_originX = x;
    m_originY = y;
}

double COcrRecognizer::ReadBlob(const CImage& blob, const CRect& rect, TOcrSymbol& symbol, bool bAllowSplit)
{
    m_work.clear();
    // Zero means there is nothing to read: the results stay untouched and the caller gets -1.
    if (symbol.Umlaut == 0)
        return -1.0;
    int nPieces = 0;
    const double score = ReadGlyph(blob, rect, symbol, bAllowSplit, true, nPieces, 0, 0);
    symbol.Rect = rect;
    if (symbol.Umlaut > 0) {
        static const char kPlain[] = "aAuUoO";
        static const unsigned char kUmlaut[] = { 0x8A, 0x80, 0x9F, 0x86, 0x9A, 0x85 };
        if (!symbol.Recognized.IsEmpty()) {
            // A listed vowel is replaced by the code at the same index in the second table; other
            // readings stay as they are.
            for (int i = 0; i < 6; ++i) {
                if (symbol.Recognized[0] == kPlain[i]) {
                    symbol.Recognized = CString(char(kUmlaut[i]));
                    break;
                }
            }
        }
        // The marked letter goes in as one symbol over the whole rectangle, replacing any pieces
        // found.
        m_work.clear();
        m_work.push_back(symbol);
    }
    // A single piece is kept whatever its score, while two to six need an average of 0.5.
    // Otherwise the pieces are dropped and the blob goes in as one unread symbol.
    const bool bKeep = (nPieces <= 6 && score >= 0.5) || nPieces == 1;
    CommitPieces(bKeep, symbol);
    return score;
}

// The rectangle says where the glyph lies in the region, while x and y say where its top-left
// pixel lies in the image passed in. The result is 1.0 for an accepted character, 0.25 for a dot,
// bar or similar stroke and 0 for no reading; a split gives the weighted mean of its halves.
double COcrRecognizer::ReadGlyph(const CImage& image, const CRect& rect, TOcrSymbol& out, bool bAllowSplit,
    bool bCommit, int& nPieces, int x, int y)
{
    if (rect.Height() < 2 || rect.Width() > 350) {
        out.Recognized = "*";
        out.Alternative = "";
        return 0.0;
    }
    m_picture.Attach(&image, rect, x, y);
    // Cuts r down to the picture's rows, both ends included: with y = 0, top 3 and bottom 12, r
    // moves down 3 and becomes 10 high.
    const int nTrimmed = m_picture.GetTop() - y;
    CRect r = rect;
    r.top += nTrimmed;
    r.bottom = r.top + std::max(0, m_picture.GetBottom() - m_picture.GetTop() + 1);
    // The image position of r's top-left pixel.
    const int ix = x;
    const int iy = y + nTrimmed;

    if (r.Height() < 12) {
        if (r.Width() < 12 && ReadDot(image, r, ix, iy) == 1) {
            out.Recognized = ".";
            out.Alternative = "";
            ++nPieces;
            return 0.25;
        }
        const int w = r.Width();
        const int h = r.Height();
        // The size tests also keep the divisor below from being zero.
        if (w > 2 && h > 2 && double(w) / h >= 1.5) {
            int ink = 0;
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i)
                    ink += OcrRecGlyphPixel(image, r, ix, iy, i, j);
            if (double(ink) / ((h - 2) * (w - 2)) > 0.8) {
                TOcrSymbol bar;
                bar.Rect = r;
                bar.Recognized = "-";
                bar.Group = 1;
                m_work.push_back(bar);
                out.Recognized = "-";
                out.Alternative = "";
                ++nPieces;
                return 0.25;
            }
        }
        // Heights of 7 to 11 that are neither dot nor bar still go to the classifier.
        if (r.Height() < 7) {
            out.Recognized = "*";
            out.Alternative = "";
            return 0.0;
        }
    }

    // Must follow Attach, because the parts are computed from the attached picture.
    m_extractor.ComputeParts();
    const TOcrSymbol& result = m_classifier.ClassifyGlyph(m_extractor, r);
    // Copied field by field so that the caller's Umlaut and countBlack survive.
    out.Rect = result.Rect;
    out.Recognized = result.Recognized;
    out.Alternative = result.Alternative;
    out.Group = result.Group;
    out.iItalic = result.iItalic;

    if (out.Group >= 0) {
        ++nPieces;
        if (nPieces > 1)
            out.Group = 2;
        if (bCommit)
            m_work.push_back(out);
        // Strokes count little, so a cut into strokes alone is rejected: two equal halves read as
        // "-" and "a" average 0.625 and pass, two strokes give 0.25.
        return OcrRecHasAny(out.Recognized, ".-=_/") ? 0.25 : 1.0;
    }

    double m = 0.0;
    if (bCommit && nPieces == 0 && m_pRegion) {
        const int ink = InkCount(*m_pRegion, r, r.left, r.top);
        // Reads again only when the region has clearly more ink here than the blob: 100 pixels
        // against 94 qualifies, against 95 does not.
        if (0.95 * ink > out.countBlack) {
            const CString alternative = out.Alternative;
            // With splitting and committing off, this inner call cannot start another reading of
            // its own.
            m = ReadGlyph(*m_pRegion, r, out, false, false, nPieces, r.left, r.top);
            if (m > 0)
                out.Group = 3;
            else
                out.Alternative = alternative;
            out.countBlack = ink;
            // The inner call may have counted a piece; the glyph is counted once below.
            nPieces = 0;
        }
    }
    if (!bAllowSplit || out.Group >= 0) {
        ++nPieces;
        if (bCommit)
            m_work.push_back(out);
        return m;
    }
    if (double(r.Width()) / r.Height() >= 0.5 && r.Width() > 14) {
        // Both halves are read into the same symbol, so the whole glyph's alternative is saved and
        // put back.
        const CString remembered = nPieces == 0 ? out.Alternative : CString();
        const double score = SplitGlyph(r, image, out, nPieces, ix, iy);
        if (!remembered.IsEmpty())
            out.Alternative = remembered;
        return score;
    }
    // Too narrow to cut: it counts as a piece with score 0 and pulls the average down.
    ++nPieces;
    if (bCommit)
        m_work.push_back(out);
    return 0.0;
}

int COcrRecognizer::ReadDot(const CImage& image, const CRect& r, int x, int y)
{
    const int w = r.Width();
    const int h = r.Height();
    if (w <= 2 || h <= 2)
        return -1;
    // Only the inside is measured, so ragged edges do not matter: a 5 x 5 box needs 8 of its 9
    // inner pixels.
    int ink = 0;
    for (int j = 1; j <= h - 2; ++j)
        for (int i = 1; i <= w - 2; ++i)
            ink += image.GetPixel(x + i, y + j);
    if (double(ink) / ((w - 2) * (h - 2)) < 0.8)
        return -1;
    const double ratio = double(w) / h;
    if (ratio < 0.8 || ratio > 1.2)
        return -1;
    TOcrSymbol dot;
    dot.Rect = r;
    dot.Recognized = ".";
    dot.Alternative = ".";
    dot.Group = 1;
    m_work.push_back(dot);
    return 1;
}

double COcrRecognizer::SplitGlyph(
    const CRect& r, const CImage& image, TOcrSymbol& out, int& nPieces, int x, int y)
{
    int c = FindSplitColumn(image, r, x, y);
    // A cut at the very edge would leave a sliver. Both halves are always narrower than r, so the
    // recursion ends.
    if (c <= 2 || r.Width() - c <= 2)
        c = r.Width() / 2;
    CRect left = r;
    left.right = r.left + c;
    int pL = nPieces;
    const double sL = ReadGlyph(image, left, out, true, true, pL, x, y);
    CRect right = r;
    right.left = r.left + c;
    int pR = nPieces;
    const double sR = ReadGlyph(image, right, out, true, true, pR, x + c, y);
    nPieces = pL + pR;
    const long long aL = (long long)left.Width() * left.Height();
    const long long aR = (long long)right.Width() * right.Height();
    const long long divisor = pR * aR + pL * aL;
    if (divisor == 0)
        return 0.0;
    // Weighs each half by pieces times area: with one piece each, 300 pixels at 1.0 and 600 at
    // 0.25 give 450 / 900 = 0.5.
    return (sR * pR * aR + sL * pL * aL) / double(divisor);
}

int COcrRecognizer::FindSplitColumn(const CImage& image, const CRect& r, int x, int y)
{
    const int w = r.Width() - 1;
    const int h = r.Height() - 1;
    // The longer blank run from the top or the bottom; a deep notch marks where two characters
    // touch.
    const auto depth = [&](int col) {
        int top = 0;
        while (top < h && !OcrRecGlyphPixel(image, r, x, y, col, top))
            ++top;
        int bottom = 0;
        while (bottom < h && !OcrRecGlyphPixel(image, r, x, y, col, h - 1 - bottom))
            ++bottom;
        return std::max(top, bottom);
    };
    const int mid = w / 2;
    const int range = int(0.25 * w);
    int best = mid;
    int bestDepth = depth(mid);
    // Searches outwards from the middle, for w = 40 columns 11 to 29. Only a deeper notch wins, so
    // ties go to the column nearer the middle.
    for (int k = 0; k < range; ++k) {
        const int d1 = depth(mid + k);
        if (d1 > bestDepth) {
            best = mid + k;
            bestDepth = d1;
        }
        const int d2 = depth(mid - k);
        if (d2 > bestDepth) {
            best = mid - k;
            bestDepth = d2;
        }
    }
    return best;
}

int COcrRecognizer::InkCount(const CImage& image, const CRect& rect, int x, int y)
{
    int ink = 0;
    for (int j = 0; j < rect.Height(); ++j)
        for (int i = 0; i < rect.Width(); ++i)
            ink += image.GetPixel(x + i, y + j);
    return ink;
}

void COcrRecognizer::AddUnreadSymbol(const CRect& rect, TOcrSymbol& symbol)
{
    m_work.clear();
    symbol.Rect = rect;
    // Takes the origin off first, since CommitPieces adds it to every piece.
    symbol.Rect.OffsetRect(-m_originX, -m_originY);
    CommitPieces(false, symbol);
}

void COcrRecognizer::CommitPieces(bool bKeep, TOcrSymbol& symbol)
{
    if (!bKeep) {
        m_work.clear();
        symbol.Group = -1;
    }
    // Taken before the fallback is added, so a blob without pieces keeps its own reading at the
    // end.
    const std::size_t n = m_work.size();
    if (n == 0) {
        if (symbol.Recognized.IsEmpty())
            symbol.Recognized = "*";
        m_work.push_back(symbol);
    }
    std::vector<TOcrSymbol>& symbols = m_pResults->symbols;
    for (TOcrSymbol& piece : m_work) {
        piece.Rect.OffsetRect(m_originX, m_originY);
        // Inserting before the first symbol further right keeps the list sorted; equal left edges
        // stay in order of arrival.
        const auto pos = std::find_if(symbols.begin(), symbols.end(),
            [&piece](const TOcrSymbol& s) { return s.Rect.left > piece.Rect.left; });
        symbols.insert(pos, piece);
    }
    // Several pieces have no single reading, so the caller's symbol is marked unread while the
    // results hold the pieces.
    if (n > 1)
        symbol.Recognized = "*";
}

} // namespace qm
