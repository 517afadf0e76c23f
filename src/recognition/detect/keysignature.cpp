/*
 * Walks the staves of a page for key signatures and measures the ink they are judged by.
 * RecognizeInStave steps along one stave, calling FindNext and then Accept for each signature and
 * packing the results into the caller's block. Measurements go through CKeySignatureInk, which in
 * cached mode unpacks the strip around a stave into one bit per pixel on first use and falls back
 * to the run-length image for areas outside it. A strip is kept by stave number and not rebuilt,
 * so image and staff trace must be settled before the first measurement.
 */
#include "recognition/detect/keysignature.h"

#include "recognition/analysis/rleimage.h"
#include "recognition/analysis/stafftables.h"
#include "recognition/classify/prodigy.h"
#include "recognition/detect/locstave.h"
#include "recognition/locate/locpage.h"

#include <algorithm>
#include <cstring>

namespace qm {

// ---- TLocKeySign ----

void TLocKeySign::Init(int nStave, int nKind)
{
    stave = nStave;
    kind = nKind;
    for (TRectXYWH& box : boxes)
        box = TRectXYWH {};
    count = 0;
}

// The smallest box around the stored ones, empty when there are none. Boxes (10, 5, 4, 8) and (16,
// 2, 4, 8) give left 10, top 2, right 20 and bottom 13, so (10, 2, 10, 11).
TRectXYWH TLocKeySign::GetBounds() const
{
    TRectXYWH bounds {};
    for (int k = 0; k < count && k < kMaxBoxes; ++k) {
        const TRectXYWH& b = boxes[k];
        // Merging with the empty start value would pull the union to the page origin, so the first
        // box replaces it.
        if (IsEmptyBox(bounds)) {
            bounds = b;
            continue;
        }
        const int left = std::min(bounds.x, b.x);
        const int top = std::min(bounds.y, b.y);
        const int right = std::max(bounds.x + bounds.width, b.x + b.width);
        const int bottom = std::max(bounds.y + bounds.height, b.y + b.height);
        bounds = TRectXYWH { left, top, right - left, bottom - top };
    }
    return bounds;
}

// A box beyond kMaxBoxes is dropped without notice.
void TLocKeySign::Append(const TRectXYWH& box)
{
    if (count < kMaxBoxes)
        boxes[count++] = box;
}

// ---- Positions ----

void GetKeyPositions(int nKind, int nSignatureClef, int* pPositions)
{
    // Where engraved keys put their accidentals. The seventh bass flat (F) stands in the space below
    // the staff; soprano sharps stay inside the staff, C, D and E in its lower half.
    static const int kFlats[6][7] = {
        { 4, 1, 5, 2, 6, 3, 7 }, // treble
        { 6, 3, 7, 4, 8, 5, 9 }, // bass
        { 3, 0, 4, 1, 5, 2, 6 }, // tenor
        { 5, 2, 6, 3, 7, 4, 8 }, // alto
        { -1, -1, -1, -1, -1, -1, -1 }, // none
        { 2, 6, 3, 7, 4, 8, 5 }, // soprano
    };
    // As with the flats, positions run down in half spaces from 0 on the top line to 8 on the
    // bottom line: the soprano C sharp, second in its row, has 8. The empty treble and bass rows
    // keep the clef usable as the row index.
    static const int kSharps[6][7] = {
        {}, {}, { 6, 2, 5, 1, 4, 0, 3 }, // tenor
        { 1, 4, 0, 3, 6, 2, 5 }, // alto
        { -1, -1, -1, -1, -1, -1, -1 }, // none
        { 5, 8, 4, 7, 3, 6, 2 }, // soprano
    };
    // A clef outside the table, or a kind that is neither flats nor sharps, leaves pPositions as
    // it was; otherwise it needs room for seven ints.
    if (nSignatureClef < 0 || nSignatureClef > SIGCLEF_SOPRANO || !pPositions)
        return;
    if (nKind == KEYSIGN_FLATS) {
        std::memcpy(pPositions, kFlats[nSignatureClef], sizeof(kFlats[0]));
    } else if (nKind == KEYSIGN_SHARPS) {
        // These rows hold zeros, which would read as seven accidentals on the top line, so the
        // caller's array is left untouched.
        if (nSignatureClef == SIGCLEF_TREBLE || nSignatureClef == SIGCLEF_BASS)
            return;
        std::memcpy(pPositions, kSharps[nSignatureClef], sizeof(kSharps[0]));
    }
}

// ---- Band ink ----

namespace {

// Set bits of a word (the portable form: no processor instruction assumed).
inline int CountInkBits(std::uint64_t v)
{
    // Sums neighbouring bits into pairs, pairs into nibbles and nibbles into bytes; the
    // multiplication then gathers the eight byte sums in the top byte. For binary 1011 the pairs
    // hold 2 and 1, and the nibble 3.
    v = v - ((v >> 1) & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return int((v * 0x0101010101010101ull) >> 56);
}

} // namespace

// The strip of page around one stave, stored column by column, so that a tall narrow window costs
// a few masked words per column instead of a walk through the runs.
struct CKeySignatureInk::TBand
{
    int x0 = 0;
    int x1 = 0; // exclusive
    int y0 = 0;
    int y1 = 0; // exclusive
    int words = 0; // 64-bit words a column
    // Per column, one bit per row from y0: set for ink.
    std::vector<std::uint64_t> bits;
    // The stave's lines at each column.
    std::vector<TStaffLineSample> lines;

    // Must be true before Count or CountColumns is called, since neither checks its window against
    // the band.
    bool Holds(int left, int top, int right, int bottom) const
    {
        return left >= x0 && right <= x1 && top >= y0 && bottom <= y1;
    }
    // The words of a column's bits holding rows [top, bottom), and the masks of the first and last.
    struct TRowWords
    {
        int w0;
        int w1;
        std::uint64_t first;
        std::uint64_t last;
    };
    // Needs top < bottom. With y0 = 100, rows 110 to 170 become bits 10 to 70: words 0 and 1, the
    // first mask keeping bits 10 to 63 and the last the low 6, 60 rows in all. A bottom on a word
    // boundary needs the full mask, as the shift by 0 would leave none.
    TRowWords RowWords(int top, int bottom) const
    {
        const int r0 = top - y0;
        const int r1 = bottom - y0; // exclusive
        return { r0 >> 6, (r1 - 1) >> 6, ~std::uint64_t(0) << (r0 & 63),
            (r1 & 63) != 0 ? ~(~std::uint64_t(0) << (r1 & 63)) : ~std::uint64_t(0) };
    }
    int Count(int left, int top, int right, int bottom) const
    {
        const TRowWords m = RowWords(top, bottom);
        const std::size_t stride = std::size_t(words);
        const std::uint64_t* column = bits.data() + std::size_t(left - x0) * stride;
        int total = 0;
        // With both ends in one word the masks have to be combined; counting first and last
        // separately would take rows outside the window and count others twice.
        if (m.w0 == m.w1) {
            const std::uint64_t mask = m.first & m.last;
            for (int x = left; x < right; ++x, column += stride)
                total += CountInkBits(column[m.w0] & mask);
            return total;
        }
        for (int x = left; x < right; ++x, column += stride) {
            total += CountInkBits(column[m.w0] & m.first);
            for (int w = m.w0 + 1; w < m.w1; ++w)
                total += CountInkBits(column[w]);
            total += CountInkBits(column[m.w1] & m.last);
        }
        return total;
    }
    // Count of each of n columns from left, the row masks made once.
    void CountColumns(int left, int n, int top, int bottom, int* pCounts) const
    {
        const TRowWords m = RowWords(top, bottom);
        const std::size_t stride = std::size_t(words);
        const std::uint64_t* column = bits.data() + std::size_t(left - x0) * stride;
        if (m.w0 == m.w1) {
            const std::uint64_t mask = m.first & m.last;
            for (int k = 0; k < n; ++k, column += stride)
                pCounts[k] = CountInkBits(column[m.w0] & mask);
            return;
        }
        for (int k = 0; k < n; ++k, column += stride) {
            int total = CountInkBits(column[m.w0] & m.first) + CountInkBits(column[m.w1] & m.last);
            for (int w = m.w0 + 1; w < m.w1; ++w)
                total += CountInkBits(column[w]);
            pCounts[k] = total;
        }
    }
    // Sets rows from (inclusive) to (exclusive), split at word boundaries: bits 60 to 70 fill bits
    // 60 to 63 of one word, then 0 to 5 of the next.
    void SetRows(std::uint64_t* column, int from, int to) const
    {
        for (int r = from - y0; r < to - y0;) {
            const int bit = r & 63;
            const int n = std::min(64 - bit, to - y0 - r);
            // A shift by 64 is undefined, so a full word gets its mask directly.
            const std::uint64_t mask = n == 64 ? ~std::uint64_t(0) : ((std::uint64_t(1) << n) - 1) << bit;
            column[r >> 6] |= mask;
            r += n;
        }
    }
};

CKeySignatureInk::CKeySignatureInk(const CRleImage* pRle, bool bCached)
    : m_pRle(pRle)
    , m_bCached(bCached)
{
}

// Defined here, where TBand is complete, because releasing the bands needs the full type.
CKeySignatureInk::~CKeySignatureInk() = default;

// Builds the band on the first request and returns the stored one afterwards. Null means a stave
// number out of range or a stave without a trace; callers then measure without a band.
CKeySignatureInk::TBand* CKeySignatureInk::BandOf(const CLocStave& stave)
{
    const int n = stave.GetNumber();
    if (n < 0 || n >= CLocPage::kMaxStaves)
        return nullptr;
    if (m_bands.empty())
        m_bands.resize(CLocPage::kMaxStaves);
    if (m_bands[std::size_t(n)])
        return m_bands[std::size_t(n)].get();
    int first = 0;
    int last = 0;
    if (!KeySignatureRecognizer::TraceColumns(stave, first, last))
        return nullptr;
    auto band = std::make_unique<TBand>();
    // Every measurement of the family stays within seven positions above and eight below the
    // staff, and a stroke's width of its trace.
    const int width = m_pRle->GetWidth();
    const int height = m_pRle->GetHeight();
    band->x0 = std::clamp(first - 16, 0, width);
    band->x1 = std::clamp(last + 16, band->x0, width);
    int top = height;
    int bottom = 0;
    // Sampling both ends and the middle takes in a sloping staff. Where it bends further in
    // between, a window may fall outside the band, and Holds sends it to the image.
    for (int x : { first, (first + last) / 2, last }) {
        const TStaffLineSample lines = KeySignatureRecognizer::LinesAt(stave, x);
        top = std::min(top, lines.GetPositionY(-8));
        bottom = std::max(bottom, lines.GetPositionY(17) + 2);
    }
    band->y0 = std::clamp(top, 0, height);
    band->y1 = std::clamp(bottom, band->y0, height);
    // Rounded up, so 130 rows take 3 words. At least one word keeps the column address below valid
    // when the band has no rows.
    band->words = std::max(1, (band->y1 - band->y0 + 63) / 64);
    band->bits.assign(std::size_t(band->x1 - band->x0) * std::size_t(band->words), 0);
    for (int x = band->x0; x < band->x1; ++x) {
        std::uint64_t* column = &band->bits[std::size_t(x - band->x0) * std::size_t(band->words)];
        // The column's ink runs (start, end) from its record's header on.
        const std::int16_t* record = m_pRle->FindColumnRecord(x, m_pRle->m_pColumns);
        const int pairs = record ? (record[RLE_REC_LENGTH] - RLE_REC_HEADER) / 2 : 0;
        for (int k = 0; k < pairs; ++k) {
            // Clipping leaves end at or below start for a run wholly above the band: with y0 =
            // 100, a run from 80 to 90 becomes 100 to 90 and is skipped.
            const int start = std::max<int>(record[RLE_REC_HEADER + 2 * k], band->y0);
            const int end = std::min<int>(record[RLE_REC_HEADER + 2 * k + 1], band->y1);
            // Relies on the runs being ordered from top to bottom: once one starts below the band,
            // the rest do too.
            if (start >= band->y1)
                break;
            if (end > start)
                band->SetRows(column, start, end);
        }
        ++m_nColumnReads;
    }
    band->lines.resize(std::size_t(band->x1 - band->x0));
    for (int x = band->x0; x < band->x1; ++x)
        band->lines[std::size_t(x - band->x0)] = KeySignatureRecognizer::LinesAt(stave, x);
    m_bands[std::size_t(n)] = std::move(band);
    return m_bands[std::size_t(n)].get();
}

// Ink pixels in the window, right and bottom exclusive. A window that is empty or reaches over the
// page edge gives 0; it is not clipped.
int CKeySignatureInk::BlackCount(const CLocStave& stave, int left, int top, int right, int bottom)
{
    if (!m_pRle || left >= right || top >= bottom || left < 0 || top < 0 || right > m_pRle->GetWidth()
        || bottom > m_pRle->GetHeight())
        return 0;
    if (m_bCached) {
        // Successive queries mostly concern one stave, so its band, or the lack of one, is
        // remembered until another stave is asked for.
        if (m_nLastStave != stave.GetNumber()) {
            m_pLastBand = BandOf(stave);
            m_nLastStave = stave.GetNumber();
        }
        if (m_pLastBand && m_pLastBand->Holds(left, top, right, bottom))
            return m_pLastBand->Count(left, top, right, bottom);
    }
    ++m_nImageReads;
    return int(m_pRle->ColumnBlackCount(TRectXYWH { left, top, right - left, bottom - top }, nullptr));
}

// One ink count per column, pCounts[0] belonging to left. On false nothing has been written and
// the caller must count another way; that is the answer without caching and for a window not
// wholly inside the band.
bool CKeySignatureInk::ColumnCounts(
    const CLocStave& stave, int left, int count, int top, int bottom, int* pCounts)
{
    if (!m_bCached || !m_pRle || count < 1 || top >= bottom)
        return false;
    if (m_nLastStave != stave.GetNumber()) {
        m_pLastBand = BandOf(stave);
        m_nLastStave = stave.GetNumber();
    }
    const TBand* band = m_pLastBand;
    if (!band || !band->Holds(left, top, left + count, bottom))
        return false;
    band->CountColumns(left, count, top, bottom, pCounts);
    return true;
}

TStaffLineSample CKeySignatureInk::LinesAt(const CLocStave& stave, int x)
{
    if (m_bCached) {
        if (m_nLastStave != stave.GetNumber()) {
            m_pLastBand = BandOf(stave);
            m_nLastStave = stave.GetNumber();
        }
        if (m_pLastBand && x >= m_pLastBand->x0 && x < m_pLastBand->x1)
            return m_pLastBand->lines[std::size_t(x - m_pLastBand->x0)];
    }
    return KeySignatureRecognizer::LinesAt(stave, x);
}

// ---- The base recogniser ----

KeySignatureRecognizer::KeySignatureRecognizer(CLocPage* pPage, CKeySignatureInk* pInk)
    : m_pPage(pPage)
    , m_pInk(pInk)
{
    // A caller's ink object is shared and must outlive the recogniser. Without one, a private
    // uncached object reads the image directly; with no page its image is null and its counts are
    // 0.
    if (!m_pInk) {
        m_pOwnInk = std::make_unique<CKeySignatureInk>(pPage ? pPage->GetRleImage() : nullptr, false);
        m_pInk = m_pOwnInk.get();
    }
}

KeySignatureRecognizer::~KeySignatureRecognizer() = default;

// The index runs on from stave to stave, so results lie without gaps and the return value is their
// number. The block must hold kKeySignBlockSize entries.
int KeySignatureRecognizer::RecognizeAll(TLocKeySign* pBlock)
{
    int index = 0;
    if (!m_pPage || !pBlock)
        return 0;
    for (int i = 0; i < m_pPage->GetStaveCount(); ++i)
        index = RecognizeInStave(*m_pPage->GetOrCreateStave(i), pBlock, index);
    return index;
}

// Returns the next free index. The entry at that index may already carry a stave number from a
// failed search, so readers must stop before it.
int KeySignatureRecognizer::RecognizeInStave(CLocStave& stave, TLocKeySign* pBlock, int nIndex)
{
    int first = 0;
    int last = 0;
    if (nIndex >= kKeySignBlockSize || !TraceColumns(stave, first, last))
        return nIndex;
    TLocKeySign* r = &pBlock[nIndex];
    r->stave = stave.GetNumber();
    InitResult(*r);
    if (FindNext(stave, first + 10, *r) == -1)
        return nIndex;
    for (;;) {
        Accept(stave, *r);
        ++nIndex;
        // An entry that Accept leaves without boxes still counts, but offers no right edge to
        // search on from. Each round uses up one entry, so the block size bounds the loop.
        if (nIndex >= kKeySignBlockSize || r->count < 1)
            return nIndex;
        // The next search starts 4 columns after the last box: one at x 120 with width 10 gives
        // 134.
        const TRectXYWH b = r->boxes[std::min(r->count, int(TLocKeySign::kMaxBoxes)) - 1];
        TLocKeySign* next = &pBlock[nIndex];
        next->stave = stave.GetNumber();
        InitResult(*next);
        if (FindNext(stave, b.x + b.width + 4, *next) == -1)
            return nIndex;
        r = next;
    }
}

void KeySignatureRecognizer::InitResult(TLocKeySign&) { }

// -1 ends the walk along the stave; any other value makes the caller accept the result.
int KeySignatureRecognizer::FindNext(CLocStave&, int, TLocKeySign&)
{
    return -1;
}

void KeySignatureRecognizer::Accept(CLocStave&, TLocKeySign&) { }

int KeySignatureRecognizer::BlackCount(const CLocStave& stave, int left, int top, int right, int bottom)
{
    return m_pInk->BlackCount(stave, left, top, right, bottom);
}

// 0 stands for no nets, an empty box or no result alike.
int KeySignatureRecognizer::ClassifyBox(const TRectXYWH& box) const
{
    prodigy::Prodigy* pNets = m_pPage ? m_pPage->GetNets() : nullptr;
    if (!pNets || IsEmptyBox(box))
        return 0;
    const prodigy::SharedSymbolData result
        = pNets->ClassifyMusicalSymbol(prodigy::TRect { box.x, box.y, box.width, box.height });
    return result ? result->code : 0;
}

TStaffLineSample KeySignatureRecognizer::LinesAt(const CLocStave& stave, int x)
{
    return stave.LinesAt(x);
}

int KeySignatureRecognizer::LineSpacing(const CLocStave& stave)
{
    return stave.Params().LineSpacing();
}

// Gives the columns of the first and last trace samples. Without a trace it returns false and
// leaves both arguments unchanged.
bool KeySignatureRecognizer::TraceColumns(const CLocStave& stave, int& first, int& last)
{
    const TStaffTrace* trace = stave.Params().trace;
    if (!trace)
        return false;
    first = trace->aSample[0].nX;
    last = trace->LastSample().nX;
    return true;
}

} // namespace qm
