/*
 * Encodes a bottom-up one-bit bitmap twice, by rows and by columns, into global memory blocks of
 * 16-bit words. A block opens with an index holding the offset of every sixteenth record; each
 * record is a header followed by the positions where ink starts and ends, closed at the line's
 * length. A reader jumps through the index and then steps by record lengths. EncodePage runs the
 * row pass, the column pass and then the indexing of the records, and the image owns both blocks
 * until FreeEncodings.
 */
#include "recognition/analysis/rleimage.h"

#include <algorithm>
#include <cstring>

namespace qm {

namespace {

// Headroom kept free before each row and each group of sixteen columns, and the growth steps.
constexpr std::int64_t kRleRowHeadroomWords = 40000;
constexpr std::size_t kRleRowGrowBytes = 640000;
constexpr std::int64_t kRleColumnHeadroomWords = 160000;
constexpr std::size_t kRleColumnGrowBytes = 2560000;

// Two words per entry, one entry per sixteen rows, with some to spare: 100 rows need 7 entries and
// get 16 words, which is 8 entries.
int RleIndexWordsForRows(int height)
{
    return 2 * (height / 16) + 4;
}
// Larger than for rows because the padding columns are encoded too. A width of 100 is padded to
// 128 pixels, which makes 8 groups; the 20 words hold 10 entries.
int RleIndexWordsForColumns(int width)
{
    return 2 * (width / 16) + 8;
}

// Offsets outgrow 16 bits, so each is split into two words, low half first: 70000 is stored as
// 4464 and 1.
void RleWriteIndex(std::int16_t* pData, int entry, std::int64_t offset)
{
    const std::uint32_t value = std::uint32_t(std::int32_t(offset));
    pData[2 * entry] = std::int16_t(std::uint16_t(value & 0xFFFF));
    pData[2 * entry + 1] = std::int16_t(std::uint16_t(value >> 16));
}

std::int64_t RleReadIndex(const std::int16_t* pData, int entry)
{
    // The cast through the unsigned type keeps a low half above 32767 from being sign-extended
    // into the high half.
    const std::uint32_t lo = std::uint16_t(pData[2 * entry]);
    const std::uint32_t hi = std::uint16_t(pData[2 * entry + 1]);
    return std::int32_t(lo | (hi << 16));
}

// Makes room for nNeedWords words from the block start: grows the block by the step (or more,
// when one step is not enough) with the growth zero-filled. False after the memory message.
bool RleEnsureRoom(HGLOBAL& hBlock, std::int16_t*& pData, std::size_t& nBlockBytes, std::int64_t nNeedWords,
    std::size_t nStepBytes, const TPageMessageFunc* pMessages)
{
    // The size the caller believes in never exceeds the block's real size.
    if (hBlock) {
        nBlockBytes = std::min<std::size_t>(nBlockBytes, GlobalSize(hBlock));
        pData = static_cast<std::int16_t*>(GlobalLock(hBlock));
    }
    if (hBlock && pData && std::int64_t(nBlockBytes / 2) >= nNeedWords)
        return true;
    std::size_t newBytes = nBlockBytes + nStepBytes;
    if (std::int64_t(newBytes / 2) < nNeedWords)
        newBytes = std::size_t(nNeedWords) * 2 + nStepBytes;
    // Reallocation may move the block, so pointers into it from before the call must be taken
    // again from pData.
    HGLOBAL hNew = hBlock ? GlobalReAlloc(hBlock, newBytes, GMEM_MOVEABLE | GMEM_ZEROINIT)
                          : GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, newBytes);
    void* pNew = hNew ? GlobalLock(hNew) : nullptr;
    if (!pNew) {
        // Only a fresh block is freed here; when GlobalReAlloc fails, the old block stays valid
        // and stays with the caller.
        if (hNew && !hBlock)
            GlobalFree(hNew);
        ShowPageMessage(pMessages, IDS_PA_NOT_ENOUGH_MEMORY_RLE, IDS_PA_ERROR, 16);
        return false;
    }
    hBlock = hNew;
    pData = static_cast<std::int16_t*>(pNew);
    nBlockBytes = newBytes;
    return true;
}

// The 32 pixels of a row from byte offset i, pixel x = i × 8 first (the most significant bit),
// with 1 meaning ink.
inline std::uint32_t RleInkWord(const BYTE* pRow, int i, std::uint32_t invert)
{
    const std::uint32_t w = (std::uint32_t(pRow[i]) << 24) | (std::uint32_t(pRow[i + 1]) << 16)
        | (std::uint32_t(pRow[i + 2]) << 8) | std::uint32_t(pRow[i + 3]);
    return w ^ invert;
}

// v must not be 0, for which __builtin_clz is undefined; both encoders test for that before they
// call.
inline int RleLeadingZeros(std::uint32_t v)
{
    return __builtin_clz(v);
}

} // namespace

void TBilevelBitmapInfo::SetSize(int width, int height)
{
    nWidth = std::uint16_t(width);
    nHeight = std::uint16_t(height);
    // Rows are padded to whole groups of four bytes: 100 pixels need 13 bytes and take 16.
    nBytesPerRow = std::uint16_t(((width + 31) >> 3) & 0xFFFC);
    nImageSize = std::uint32_t(nBytesPerRow) * nHeight;
}

bool TBilevelBitmapInfo::IsEncodable() const
{
    // The padded row length is tested rather than nWidth, because the row records run over the
    // padding bits as well. The size fields must agree with each other, since the encoders compute
    // their read positions from them.
    return nBytesPerRow == (((nWidth + 31) >> 3) & 0xFFFC)
        && nImageSize == std::uint32_t(nBytesPerRow) * nHeight && 8 * int(nBytesPerRow) <= kRleMaxLineLength
        && nHeight <= kRleMaxLineLength;
}

// Answers the words used, index included, or 0 on failure. Room for a worst-case record is secured
// before each row, so the inner loop writes without checks.
std::int64_t TBilevelBitmapInfo::EncodeRows(const BYTE* pBits, HGLOBAL& hBlock, std::int16_t*& pData,
    std::size_t& nBlockBytes, const TPageMessageFunc* pMessages) const
{
    // The page pass refuses a description no record can hold, with its own message, before it
    // encodes; this guard only keeps a direct caller from writing past a record, so it is silent.
    if (!IsEncodable() || (!pBits && nImageSize > 0))
        return 0;
    const int height = nHeight;
    const int bytesPerRow = nBytesPerRow;
    const int length = 8 * bytesPerRow;
    const std::uint32_t invert = bZeroIsInk ? 0xFFFFFFFFu : 0u;
    // The longest record: alternating pixels, plus the closing pair.
    const std::int64_t worstRecord = RLE_REC_HEADER + length + 2;
    const std::int64_t headroom = std::max(kRleRowHeadroomWords, worstRecord);

    std::int64_t used = RleIndexWordsForRows(height);
    if (!RleEnsureRoom(hBlock, pData, nBlockBytes, used, kRleRowGrowBytes, pMessages))
        return 0;
    // Index entries past the last line are never read; cleared, an encoding depends on the bits only.
    std::fill(pData, pData + used, std::int16_t(0));
    int prevLength = 0;
    for (int y = 0; y < height; ++y) {
        if (!RleEnsureRoom(hBlock, pData, nBlockBytes, used + headroom, kRleRowGrowBytes, pMessages))
            return 0;
        if (y % 16 == 0)
            RleWriteIndex(pData, y / 16, used);
        // Taken only after RleEnsureRoom, which may have moved the block.
        std::int16_t* rec = pData + used;
        // With the previous record's length a reader can also step backwards; the first record
        // holds 0.
        rec[RLE_REC_PREV_LENGTH] = std::int16_t(prevLength);
        for (int k = 2; k < RLE_REC_HEADER; ++k)
            rec[k] = 0;
        std::int16_t* out = rec + RLE_REC_HEADER;
        // The bitmap stores its bottom row first, so with 10 rows y = 0 reads stored row 9.
        const BYTE* pRow = pBits + std::size_t(height - 1 - y) * bytesPerRow;
        bool inInk = false;
        int runStart = 0;
        std::uint32_t ink = 0;
        for (int i = 0; i < bytesPerRow; i += 4) {
            const std::uint32_t w = RleInkWord(pRow, i, invert);
            const int base = i * 8;
            if (w == (inInk ? 0xFFFFFFFFu : 0u))
                continue; // no change inside these 32 pixels
            int bit = 0;
            while (bit < 32) {
                // Finds the next change of colour: inside ink the word is complemented, so that
                // the next white pixel becomes the leading one, and the shift drops the pixels
                // already passed. With w = 0x0F000000 at base 64, four leading zeros give a start
                // at 68; the complement shifted by 4 has four more, giving the end at 72.
                const std::uint32_t rest = (inInk ? ~w : w) << bit;
                if (rest == 0)
                    break;
                bit += RleLeadingZeros(rest);
                const int pos = base + bit;
                if (inInk) {
                    ink += std::uint32_t(pos - runStart);
                    inInk = false;
                } else {
                    runStart = pos;
                    inInk = true;
                }
                *out++ = std::int16_t(pos);
            }
        }
        // Ink that reaches the edge ends at the line's length; otherwise an empty pair closes the
        // record. The positions thus stay even in number: a white line of 32 pixels holds 32, 32
        // and a black one 0, 32.
        if (inInk) {
            ink += std::uint32_t(length - runStart);
            *out++ = std::int16_t(length);
        } else {
            *out++ = std::int16_t(length);
            *out++ = std::int16_t(length);
        }
        // The length counts the header too, so adding it to a record's start gives the next
        // record.
        const int recLength = int(out - rec);
        rec[RLE_REC_LENGTH] = std::int16_t(recLength);
        rec[RLE_REC_INK] = std::int16_t(std::uint16_t(ink & 0xFFFF));
        used += recLength;
        prevLength = recLength;
    }
    return used;
}

// Handles sixteen columns at once, two bytes per row. Their boundaries turn up interleaved and
// their lengths are known only at the bottom row, so each column is gathered in a work record and
// then copied to the block in column order.
std::int64_t TBilevelBitmapInfo::EncodeColumns(const BYTE* pBits, HGLOBAL& hBlock, std::int16_t*& pData,
    std::size_t& nBlockBytes, const TPageMessageFunc* pMessages) const
{
    // Silent for the same reason as in EncodeRows: the page pass has already said why.
    if (!IsEncodable() || (!pBits && nImageSize > 0))
        return 0;
    const int height = nHeight;
    const int bytesPerRow = nBytesPerRow;
    const std::uint16_t invert = bZeroIsInk ? 0xFFFF : 0;
    // One work record per column of a group, each long enough for the worst column (alternating
    // pixels): header, height + 1 boundaries and the closing pair.
    const int workWords = RLE_REC_HEADER + height + 4;
    const CGlobalBlock work(GMEM_MOVEABLE | GMEM_ZEROINIT, std::size_t(16) * workWords * 2);
    auto* pWork = work.Data<std::int16_t>();
    if (!pWork) {
        ShowPageMessage(pMessages, IDS_PA_NOT_ENOUGH_MEMORY_RLE, IDS_PA_ERROR, 16);
        return 0;
    }
    const std::int64_t headroom
        = std::max<std::int64_t>(kRleColumnHeadroomWords, std::int64_t(16) * workWords);

    std::int64_t used = RleIndexWordsForColumns(nWidth);
    int prevLength = 0;
    bool ok = RleEnsureRoom(hBlock, pData, nBlockBytes, used, kRleColumnGrowBytes, pMessages);
    if (ok)
        std::fill(pData, pData + used, std::int16_t(0));
    for (int g = 0; ok && 2 * g < bytesPerRow; ++g) {
        if (!RleEnsureRoom(hBlock, pData, nBlockBytes, used + headroom, kRleColumnGrowBytes, pMessages)) {
            ok = false;
            break;
        }
        RleWriteIndex(pData, g, used);
        std::int16_t* out[16];
        int runStart[16] = {};
        std::uint32_t ink[16] = {};
        for (int j = 0; j < 16; ++j)
            out[j] = pWork + std::size_t(j) * workWords + RLE_REC_HEADER;
        // Bit 15 - j of the state is column 16g + j; 1 is ink. Only the changes from one row to
        // the next are boundaries.
        std::uint32_t state = 0;
        for (int y = 0; y < height; ++y) {
            const BYTE* pByte = pBits + std::size_t(height - 1 - y) * bytesPerRow + 2 * g;
            const std::uint32_t word = std::uint16_t(((pByte[0] << 8) | pByte[1]) ^ invert);
            // The set bits are the columns that change colour at this row. With state 0x8000 and
            // word 0xC000 only bit 14 remains, so ink starts in the group's column 1 while column
            // 0 runs on.
            std::uint32_t changed = word ^ state;
            while (changed) {
                const int bit = 31 - RleLeadingZeros(changed);
                changed &= ~(1u << bit);
                const int j = 15 - bit;
                if (word & (1u << bit)) {
                    runStart[j] = y;
                } else {
                    // A boundary that ends ink adds the run's height, as its end row is exclusive:
                    // rows 3 to 6 end at y = 7 and count 4.
                    ink[j] += std::uint32_t(y - runStart[j]);
                }
                *out[j]++ = std::int16_t(y);
            }
            state = word;
        }
        for (int j = 0; j < 16; ++j) {
            std::int16_t* rec = pWork + std::size_t(j) * workWords;
            // Columns still in ink at the bottom are closed at the height; the others get the same
            // empty closing pair as in EncodeRows.
            if (state & (0x8000u >> j)) {
                ink[j] += std::uint32_t(height - runStart[j]);
                *out[j]++ = std::int16_t(height);
            } else {
                *out[j]++ = std::int16_t(height);
                *out[j]++ = std::int16_t(height);
            }
            const int recLength = int(out[j] - rec);
            rec[RLE_REC_LENGTH] = std::int16_t(recLength);
            rec[RLE_REC_PREV_LENGTH] = std::int16_t(prevLength);
            rec[RLE_REC_INK] = std::int16_t(std::uint16_t(ink[j] & 0xFFFF));
            for (int k = 3; k < RLE_REC_HEADER; ++k)
                rec[k] = 0;
            std::memcpy(pData + used, rec, std::size_t(recLength) * 2);
            used += recLength;
            prevLength = recLength;
        }
    }
    // On failure the block stays with the caller's handle, to be reused or freed there.
    return ok ? used : 0;
}

// The description and the units are kept as pointers and not freed here, so they must outlive the
// image.
CRleImage::CRleImage(const TBilevelBitmapInfo* pInfo, const std::int16_t* pUnit6, const std::int16_t* pUnit)
    : m_pInfo(pInfo)
    , m_pUnit6(pUnit6)
    , m_pUnit(pUnit)
{
}

CRleImage::~CRleImage()
{
    FreeEncodings();
}

void CRleImage::FreeEncodings()
{
    if (m_hRows) {
        GlobalUnlock(m_hRows);
        GlobalFree(m_hRows);
    }
    if (m_hColumns) {
        GlobalUnlock(m_hColumns);
        GlobalFree(m_hColumns);
    }
    // Cleared handles make a second call, such as the destructor's, do nothing.
    m_hRows = nullptr;
    m_pRows = nullptr;
    m_hColumns = nullptr;
    m_pColumns = nullptr;
    m_pIndexedRows = m_pIndexedColumns = nullptr;
    m_rowOffsets.clear();
    m_columnOffsets.clear();
}

namespace {

// One pass over the records replaces later walks by a direct lookup; each sixteenth record is
// taken from the index, the others by adding the length of the one before.
std::vector<std::int32_t> RecordOffsets(const std::int16_t* pEncoding, int nLines)
{
    std::vector<std::int32_t> offsets(std::size_t(std::max(nLines, 0)));
    const std::int16_t* rec = pEncoding;
    for (int i = 0; i < nLines; ++i) {
        rec = i % 16 == 0 ? pEncoding + RleReadIndex(pEncoding, i / 16) : rec + rec[RLE_REC_LENGTH];
        offsets[std::size_t(i)] = std::int32_t(rec - pEncoding);
    }
    return offsets;
}

} // namespace

// Runs after both encodings are finished, since the offsets describe the blocks as they are now;
// the block addresses are noted beside them.
void CRleImage::IndexRecords()
{
    m_pIndexedRows = m_pRows;
    m_rowOffsets = m_pRows ? RecordOffsets(m_pRows, GetHeight()) : std::vector<std::int32_t>();
    m_pIndexedColumns = m_pColumns;
    m_columnOffsets = m_pColumns ? RecordOffsets(m_pColumns, GetWidth()) : std::vector<std::int32_t>();
}

// Record 37 is reached from index entry 2, which is record 32, in five steps. The line number must
// lie within the encoded lines.
const std::int16_t* CRleImage::WalkToRecord(int i, const std::int16_t* pEncoding)
{
    const std::int16_t* rec = pEncoding + RleReadIndex(pEncoding, i / 16);
    for (int k = i % 16; k > 0; --k)
        rec += rec[RLE_REC_LENGTH];
    return rec;
}

int EncodePage(CRleImage& image, const TBilevelBitmapInfo& info, const BYTE* pBits, std::int64_t* pRowWords,
    std::int64_t* pColumnWords)
{
    // A first guess only: without a block, the first allocation is this size plus one growth step;
    // with one, RleEnsureRoom cuts the figure to the real size.
    std::size_t rowBytes = info.nImageSize / 2;
    std::size_t columnBytes = info.nImageSize / 2;
    const std::int64_t rowWords
        = info.EncodeRows(pBits, image.m_hRows, image.m_pRows, rowBytes, image.m_pMessages);
    if (!rowWords)
        return 0;
    const std::int64_t columnWords
        = info.EncodeColumns(pBits, image.m_hColumns, image.m_pColumns, columnBytes, image.m_pMessages);
    // The row block made above stays with the image and is released by FreeEncodings; the caller's
    // word counts are left untouched.
    if (!columnWords)
        return 0;
    image.IndexRecords();
    if (pRowWords)
        *pRowWords = rowWords;
    if (pColumnWords)
        *pColumnWords = columnWords;
    return 1;
}

} // namespace qm
