/*
 * Edits the page bits in place and keeps the run-length image able to follow them. Prepare has to
 * succeed first: it binds the image, cuts the staff lines into pieces and indexes them by bands of
 * rows. The erasing calls all end in EraseRow, which spares the pieces unless lines are to be
 * erased too, while DrawStaffLines and RestoreRect write to the bits directly. None of these edits
 * touches the runs, so RebuildRuns must be called before m_pRle is read again.
 */
#include "recognition/detect/pageeraser.h"

#include "recognition/analysis/stafftables.h"

#include "imaging/imagelib.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qm {

namespace {

constexpr int kEraserBandShift = 4; // pieces are indexed by bands of 16 rows
constexpr std::size_t kKeptEncodings = 3;

int EraserBytesPerRow(int width)
{
    // Rows are padded to four bytes, as bitmaps require: 100 pixels need 13 bytes and take 16.
    return ((width + 31) >> 3) & ~3;
}

std::size_t EraserImageBytes(const BITMAPINFOHEADER& header)
{
    const std::size_t computed
        = std::size_t(EraserBytesPerRow(header.biWidth)) * std::size_t(std::abs(header.biHeight));
    // biSizeImage may be 0 in an uncompressed bitmap, so the computed size is the least that is
    // used.
    return header.biSizeImage ? std::max<std::size_t>(header.biSizeImage, computed) : computed;
}

BYTE* EraserBitsOf(BITMAPINFOHEADER* pBlock)
{
    // The bits follow the header and the two four-byte colours of a 1-bit bitmap.
    return reinterpret_cast<BYTE*>(pBlock) + pBlock->biSize + 8;
}

} // namespace

CPageEraser::CPageEraser(CRleImage* pRle)
    : m_pRle(pRle)
{
}

CPageEraser::~CPageEraser() = default;

void CPageEraser::Clear()
{
    m_pieces.clear();
    m_pieces.shrink_to_fit();
    m_bands.clear();
    m_kept.clear();
    m_bPrepared = false;
    // The page image belongs to the caller and may be gone once the eraser is cleared.
    m_pImage = nullptr;
    m_pBits = nullptr;
}

bool CPageEraser::Prepare(TImage* pImage, const TStaffParamTable& staves, int n)
{
    // Whatever was bound before is dropped even if the checks below then fail.
    Clear();
    if (!pImage || !pImage->pHeader || pImage->pHeader->biWidth <= 0 || pImage->pHeader->biHeight <= 0
        || n < 0 || n > 16)
        return false;
    const BITMAPINFOHEADER& header = *pImage->pHeader;
    std::vector<CRect> pieces;
    int nStep = 65535;
    try {
        // Two neighbouring samples are joined by 2^n pieces, which need one point more; n = 2
        // gives 5 points.
        const int nPoints = (1 << n) + 1;
        std::vector<int> xs(static_cast<std::size_t>(nPoints));
        std::vector<int> ys(static_cast<std::size_t>(nPoints));
        for (int i = 0; i < staves.StaffCount(); ++i) {
            const TStaffTrace& trace = staves.aStaff[i];
            const int nMargin = trace.nLineThickness / 10;
            const int nSamples = trace.SampleCount();
            for (int j = 0; j < 5; ++j) {
                for (int k = 0; k + 1 < nSamples; ++k) {
                    const TStaffLineSample& a = trace.aSample[k];
                    const TStaffLineSample& b = trace.aSample[k + 1];
                    if (j >= a.nLines || j >= b.nLines)
                        continue;
                    xs.front() = a.nX;
                    ys.front() = a.anY[j];
                    xs.back() = b.nX;
                    ys.back() = b.anY[j];
                    // Fills in midpoints from coarse to fine, each from two points already set:
                    // with n = 2, point 2 comes from 0 and 4, then 1 and 3 from their neighbours.
                    // The levels cannot be swapped.
                    for (int l = 1; l <= n; ++l) {
                        const int half = (nPoints - 1) >> l;
                        for (int p = half; p < nPoints - 1; p += 2 * half) {
                            xs[std::size_t(p)] = (xs[std::size_t(p - half)] + xs[std::size_t(p + half)]) >> 1;
                            ys[std::size_t(p)] = (ys[std::size_t(p - half)] + ys[std::size_t(p + half)]) >> 1;
                        }
                    }
                    for (int p = 0; p + 1 < nPoints; ++p) {
                        const int xa = xs[std::size_t(p)], xb = xs[std::size_t(p + 1)];
                        const int ya = ys[std::size_t(p)], yb = ys[std::size_t(p + 1)];
                        // Neighbouring pieces share a column bound, right being exclusive, while
                        // the rows include both ends. The margin covers the line's thickness: 35
                        // gives 3 rows above and below.
                        pieces.emplace_back(xa, std::min(ya, yb) - nMargin, xb, std::max(ya, yb) + nMargin);
                        nStep = std::min(nStep, xb - xa);
                    }
                }
            }
        }
        m_pieces = std::move(pieces);
        m_nWidth = header.biWidth;
        m_nHeight = header.biHeight;
        IndexPieces();
    } catch (const std::bad_alloc&) {
        // An index that was only partly built must not survive; the image has not been bound yet
        // at this point.
        Clear();
        return false;
    }
    if (nStep != 65535)
        nStep = std::max(nStep - 2, 1);
    m_nStep = nStep;
    m_bPrepared = true;
    m_bEraseLines = false;
    m_pImage = pImage;
    m_pBits = EraserBitsOf(pImage->pHeader);
    m_nBytesPerRow = EraserBytesPerRow(m_nWidth);
    m_build.SetSize(m_nWidth, m_nHeight);
    m_build.bZeroIsInk = 1;
    return true;
}

void CPageEraser::IndexPieces()
{
    m_bands.assign(std::size_t((m_nHeight >> kEraserBandShift) + 1), {});
    for (int i = 0; i < int(m_pieces.size()); ++i) {
        const CRect& r = m_pieces[std::size_t(i)];
        // The rows are clipped to the image before the shift, so no band index falls outside the
        // table. A piece that crosses a band border is listed in both: rows 30 to 33 go into bands
        // 1 and 2.
        const int first = std::max(r.top, 0) >> kEraserBandShift;
        const int last = std::min(r.bottom, m_nHeight - 1) >> kEraserBandShift;
        for (int b = first; b <= last; ++b)
            m_bands[std::size_t(b)].push_back(i);
    }
}

BITMAPINFOHEADER* CPageEraser::CopyImage() const
{
    if (!m_bPrepared || !m_pImage || !m_pImage->pHeader)
        return nullptr;
    const BITMAPINFOHEADER* pHeader = m_pImage->pHeader;
    // The header, colours and bits are copied as one run of memory, so the page's block must be
    // contiguous. A 100 by 50 page with a 40-byte header takes 40 + 8 + 800 bytes.
    const std::size_t nBytes = pHeader->biSize + 8 + EraserImageBytes(*pHeader);
    auto* pCopy = static_cast<BITMAPINFOHEADER*>(std::malloc(nBytes));
    if (pCopy)
        std::memcpy(pCopy, pHeader, nBytes);
    return pCopy;
}

BITMAPINFOHEADER* CPageEraser::SwapImage(BITMAPINFOHEADER* pBlock)
{
    if (!m_pImage || !pBlock)
        return nullptr;
    // The new block must have the size of the prepared page, since m_nWidth, m_nHeight and
    // m_nBytesPerRow are not read again. The old block is handed to the caller, and the runs still
    // describe the old bits until RebuildRuns.
    BITMAPINFOHEADER* pOld = m_pImage->pHeader;
    m_pImage->pHeader = pBlock;
    m_pImage->pBits = EraserBitsOf(pBlock);
    m_pImage->nStride = EraserBytesPerRow(pBlock->biWidth);
    // Rows are stored bottom-up, so the top row is the last one in memory.
    m_pImage->pTopRow = m_pImage->pBits + std::ptrdiff_t(pBlock->biHeight - 1) * m_pImage->nStride;
    m_pBits = m_pImage->pBits;
    return pOld;
}

void CPageEraser::SetBackground(int y, int x0, int x1)
{
    BYTE* pRow = RowBytes(m_pBits, y);
    for (int x = x0; x < x1;) {
        // Whole bytes are filled at once and the edges bit by bit: for columns 5 to 23, pixels 5,
        // 6 and 7 are set singly, then two bytes. Nothing is clipped here; EraseRow has done it.
        if ((x & 7) == 0 && x + 8 <= x1) {
            const int nBytes = (x1 - x) >> 3;
            std::memset(pRow + (x >> 3), 0xFF, std::size_t(nBytes));
            x += nBytes << 3;
        } else {
            pRow[x >> 3] = BYTE(pRow[x >> 3] | (0x80 >> (x & 7)));
            ++x;
        }
    }
}

void CPageEraser::EraseRect(const CRect& rect)
{
    if (rect.Width() <= 0 || rect.Height() <= 0)
        return;
    for (int y = rect.top; y < rect.bottom; ++y)
        EraseRow(y, rect.left, rect.right);
}

void CPageEraser::EraseRow(int y, int x0, int x1)
{
    if (!m_bPrepared || !m_pBits || y < 0 || y >= m_nHeight || x1 < 0 || x0 >= m_nWidth)
        return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, m_nWidth);
    const std::vector<int>* pBand = m_bEraseLines ? nullptr : &m_bands[std::size_t(y >> kEraserBandShift)];
    // A chunk is no wider than the narrowest piece, so no piece can lie strictly inside one and
    // trimming its two ends is enough. With step 10, columns 0 to 29 and a piece over 12 to 23,
    // the chunks erase 0 to 9, 10 to 11 and 24 to 29.
    for (int d = x0; d < x1; d += m_nStep) {
        int start = d;
        int end = std::min(x1, d + m_nStep);
        if (pBand) {
            for (int i : *pBand) {
                const CRect& piece = m_pieces[std::size_t(i)];
                if (y < piece.top || y > piece.bottom)
                    continue;
                // The start may jump past the end of the chunk; then nothing is left to erase.
                if (piece.left <= start && start < piece.right)
                    start = piece.right;
                else if (start < piece.left && piece.left < end && piece.right >= end)
                    end = piece.left;
            }
        }
        if (start < end)
            SetBackground(y, start, end);
    }
}

void CPageEraser::EraseBand(int x0, int top0, int bottom0, int x1, int top1, int bottom1)
{
    const int w = x1 - x0;
    const int yFirst = std::min(top0, top1);
    const int yEnd = std::max(bottom0, bottom1);
    const int bottomLow = std::min(bottom0, bottom1);
    for (int y = yFirst; y < yEnd; ++y) {
        int lo = x0;
        int hi = x1;
        // The products are formed in 64 bits so that tall, wide bands do not overflow.
        const long long s = static_cast<long long>(y - yFirst) * w;
        if (y < std::max(top0, top1)) {
            // Between the two upper corners only the side that starts higher has begun. With
            // columns 0 to 9, top0 = 0 and top1 = 5, row 2 reaches 20 / 5 = 4 and erases columns 0
            // to 3.
            if (top0 < top1)
                hi = std::min(hi, x0 + int(s / (top1 - top0)));
            else if (top1 < top0)
                lo = std::max(lo, x0 + w - int(s / (top0 - top1)));
        }
        // Below the shorter side the band narrows towards the longer one: with bottom0 = 20 and
        // bottom1 = 25, row 22 of the same band begins at column 4. A row inside both slopes keeps
        // the part common to both.
        if (y >= bottomLow && bottom0 != bottom1) {
            const long long product = static_cast<long long>(w) * (y - bottomLow);
            if (bottom0 < bottom1)
                lo = std::max(lo, x0 + int(product / (bottom1 - bottom0)));
            else
                hi = std::min(hi, x0 + w - int(product / (bottom0 - bottom1)));
        }
        if (lo < hi)
            EraseRow(y, lo, hi);
    }
}

void CPageEraser::DrawStaffLines()
{
    if (!m_bPrepared || !m_pBits)
        return;
    for (const CRect& piece : m_pieces) {
        const int left = std::max(piece.left, 0);
        const int right = std::min(piece.right, m_nWidth);
        if (left >= right)
            continue;
        // Ink is a clear bit: the first and last bytes keep their pixels outside the piece.
        const int first = left >> 3;
        const int last = (right - 1) >> 3;
        // Both masks select pixels that belong to the piece. For columns 10 to 13 they are 0x3F
        // and 0xFC within one byte, and together 0x3C, so just those four bits are cleared.
        const BYTE head = BYTE(0xFF >> (left & 7));
        const BYTE tail = BYTE(0xFF << (7 - ((right - 1) & 7)));
        for (int y = std::max(piece.top, 0); y <= piece.bottom && y < m_nHeight; ++y) {
            BYTE* pRow = RowBytes(m_pBits, y);
            if (first == last) {
                pRow[first] = BYTE(pRow[first] & ~(head & tail));
                continue;
            }
            pRow[first] = BYTE(pRow[first] & ~head);
            std::memset(pRow + first + 1, 0, std::size_t(last - first - 1));
            pRow[last] = BYTE(pRow[last] & ~tail);
        }
    }
}

void CPageEraser::RestoreRect(const CRect& rect, const BITMAPINFOHEADER* pSnapshot)
{
    if (!m_bPrepared || !m_pBits || !pSnapshot || pSnapshot->biWidth != m_nWidth
        || pSnapshot->biHeight != m_nHeight)
        return;
    const BYTE* pFrom = reinterpret_cast<const BYTE*>(pSnapshot) + pSnapshot->biSize + 8;
    const int left = std::max(rect.left, 0);
    const int right = std::min(rect.right, m_nWidth);
    if (left >= right)
        return;
    for (int y = std::max(rect.top, 0); y < rect.bottom && y < m_nHeight; ++y) {
        BYTE* pRow = RowBytes(m_pBits, y);
        // Equal width and height mean equal row lengths, so a row has the same offset in the
        // snapshot as in the page.
        const BYTE* pSource = pFrom + (pRow - m_pBits);
        for (int x = left; x < right;) {
            if ((x & 7) == 0 && x + 8 <= right) {
                const int nBytes = (right - x) >> 3;
                std::memcpy(pRow + (x >> 3), pSource + (x >> 3), std::size_t(nBytes));
                x += nBytes << 3;
            } else {
                const BYTE mask = BYTE(0x80 >> (x & 7));
                pRow[x >> 3] = BYTE((pRow[x >> 3] & ~mask) | (pSource[x >> 3] & mask));
                ++x;
            }
        }
    }
}

bool CPageEraser::RebuildRuns()
{
    if (!m_bPrepared || !m_pRle || !m_pBits)
        return false;
    // The bits themselves are compared, so whoever changed them, an encoding of other bits is
    // never given back.
    const std::size_t nBytes = m_build.nImageSize;
    for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
        if (it->bits.size() != nBytes || std::memcmp(it->bits.data(), m_pBits, nBytes) != 0)
            continue;
        // If the kept words do not fit into the run image, the page is encoded afresh.
        if (!RestoreEncoding(*it))
            break;
        // The encoding just used becomes the newest, so the one dropped next is the one unused for
        // longest.
        std::rotate(it, it + 1, m_kept.end());
        return true;
    }
    std::int64_t nRowWords = 0;
    std::int64_t nColumnWords = 0;
    if (!EncodePage(*m_pRle, m_build, m_pBits, &nRowWords, &nColumnWords))
        return false;
    try {
        KeepEncoding(nRowWords, nColumnWords);
    } catch (const std::bad_alloc&) {
        // The run image is already complete; losing the kept copies only costs time later, so the
        // call still succeeds.
        m_kept.clear();
    }
    return true;
}

void CPageEraser::KeepEncoding(std::int64_t nRowWords, std::int64_t nColumnWords)
{
    if (m_kept.size() < kKeptEncodings)
        m_kept.emplace_back();
    else
        std::rotate(m_kept.begin(), m_kept.begin() + 1, m_kept.end());
    TKeptEncoding& kept = m_kept.back();
    kept.bits.clear(); // a failed copy leaves no bits to match
    kept.rows.assign(m_pRle->m_pRows, m_pRle->m_pRows + nRowWords);
    kept.columns.assign(m_pRle->m_pColumns, m_pRle->m_pColumns + nColumnWords);
    kept.bits.assign(m_pBits, m_pBits + m_build.nImageSize);
}

bool CPageEraser::RestoreEncoding(const TKeptEncoding& kept)
{
    CRleImage& rle = *m_pRle;
    const std::size_t nRowBytes = kept.rows.size() * sizeof(std::int16_t);
    const std::size_t nColumnBytes = kept.columns.size() * sizeof(std::int16_t);
    // Both sizes are checked before anything is written, so a refusal leaves the run image as it
    // was.
    if (!rle.m_hRows || !rle.m_pRows || !rle.m_hColumns || !rle.m_pColumns
        || GlobalSize(rle.m_hRows) < nRowBytes || GlobalSize(rle.m_hColumns) < nColumnBytes)
        return false;
    std::memcpy(rle.m_pRows, kept.rows.data(), nRowBytes);
    std::memcpy(rle.m_pColumns, kept.columns.data(), nColumnBytes);
    // The index is rebuilt last, from the words just copied.
    rle.IndexRecords();
    return true;
}

} // namespace qm
