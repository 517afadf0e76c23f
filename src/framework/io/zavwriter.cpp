/*
 * Builds a whole ZAV stream in one growing block of memory, which SaveToFile then writes out in a
 * single step. An oversized count or stream sets an error mark that nothing here clears and that
 * makes SaveToFile refuse, so the separate writes return no status; running out of memory throws
 * instead. The lists of record ids and object-id places run beside the bytes, and RollBack cuts
 * all three back together.
 */
#include "framework/io/zavwriter.h"

#include "framework/io/savefile.h"
#include "framework/io/zavencoding.h"
#include "framework/io/zavformat.h"

#include <QSaveFile>
#include <QString>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace qm {

CZAVWriter::CZAVWriter(const CString& strFileName)
    : m_pBuffer(static_cast<BYTE*>(std::malloc(INITIAL_CAPACITY)))
    , m_nCapacity(m_pBuffer ? INITIAL_CAPACITY : 0)
    , m_strFileName(strFileName)
{
    // Reserve relies on a capacity above zero, since doubling 0 would never end.
    if (!m_pBuffer)
        throw std::bad_alloc();
}

CZAVWriter::~CZAVWriter()
{
    std::free(m_pBuffer);
}

// Doubles the buffer when n more bytes would reach its end, so it is never filled to its last byte.
void CZAVWriter::Reserve(int n)
{
    std::size_t nCapacity = m_nCapacity;
    // With capacity 1024 and length 1000, adding 24 bytes already grows the block to 2048.
    while (std::size_t(m_nLength) + std::size_t(n) >= nCapacity)
        nCapacity *= 2;
    if (nCapacity == m_nCapacity)
        return;
    // Kept in a separate pointer: when realloc fails, the old block is still valid and the
    // destructor frees it. On success the block may have moved, so earlier pointers into it are
    // void.
    auto* pGrown = static_cast<BYTE*>(std::realloc(m_pBuffer, nCapacity));
    if (!pGrown)
        throw std::bad_alloc();
    m_pBuffer = pGrown;
    m_nCapacity = nCapacity;
    AdviseHugePages();
}

void CZAVWriter::ReserveMore(std::size_t nBytes, std::size_t nRecords, std::size_t nObjectIds)
{
    // No stream holds more than INT_MAX / 2 bytes, nor more records or ids than a tenth of that.
    constexpr std::size_t kMaxItems = std::size_t(INT_MAX) / 20;
    // The figures are only hints: one that is too large is ignored without an error, and later
    // writes grow the block as needed.
    if (nBytes < std::size_t(INT_MAX) / 2)
        Reserve(int(nBytes));
    if (nRecords < kMaxItems)
        m_recordIds.reserve(m_recordIds.size() + nRecords);
    if (nObjectIds < kMaxItems)
        m_objectIdPlaces.reserve(m_objectIdPlaces.size() + nObjectIds);
}

// A stream of megabytes is written into fresh memory: in pages of 2 MB it takes some hundred
// times fewer page faults than in pages of 4 KB. Only whole huge pages inside the block are
// advised; a kernel without them ignores the advice.
void CZAVWriter::AdviseHugePages()
{
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    if (m_nCapacity < 2 * kHugePage)
        return;
    const std::uintptr_t nBlock = reinterpret_cast<std::uintptr_t>(m_pBuffer);
    // The start is rounded up and the end down to 2 MB. A block of 8 MB at 0x300000 is advised
    // from 0x400000 to 0xA00000, three huge pages.
    const std::uintptr_t nStart = (nBlock + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t nEnd = (nBlock + m_nCapacity) & ~(kHugePage - 1);
    if (nEnd > nStart)
        madvise(reinterpret_cast<void*>(nStart), nEnd - nStart, MADV_HUGEPAGE);
#endif
}

void CZAVWriter::RollBack(int nLength, std::size_t nRecords)
{
    // Values above the present ones are ignored, so this can only shorten the stream. The error
    // mark stays set.
    if (nLength >= 0 && nLength < m_nLength)
        m_nLength = nLength;
    if (nRecords < m_recordIds.size())
        m_recordIds.resize(nRecords);
    // Needs the length already cut. At a new length of 100 an id at 96 stays and one at 97 goes.
    // The loop stops at the first place that fits, so places must be in rising order.
    while (!m_objectIdPlaces.empty() && m_objectIdPlaces.back() + 4 > m_nLength)
        m_objectIdPlaces.pop_back();
    m_nRecordStart = -1;
}

void CZAVWriter::AppendBytes(const void* pBytes, int n)
{
    if (n <= 0)
        return;
    // The stream's length and positions are signed 32-bit values.
    if (std::int64_t(m_nLength) + n >= std::int64_t(INT_MAX) / 2) {
        // None of the bytes are stored, so what follows would be misplaced; the mark keeps such a
        // stream from being saved.
        m_bError = true;
        return;
    }
    // The source must not lie inside this buffer, because growing may free it before the copy.
    Reserve(n);
    std::memcpy(m_pBuffer + m_nLength, pBytes, std::size_t(n));
    m_nLength += n;
}

// A 16-bit count; a larger one cannot be stored and makes the stream unusable.
void CZAVWriter::AppendCount(std::size_t nCount)
{
    if (nCount > std::size_t(ZAV_MAX_COUNT)) {
        m_bError = true;
        // Capped rather than dropped, so the count still matches the items, which the callers cap
        // at the same limit.
        nCount = ZAV_MAX_COUNT;
    }
    Write(DWORD(nCount), 2);
}

void CZAVWriter::WriteSlowly(DWORD value, int n)
{
    if (n <= 0) {
        // A negative n takes bytes off the end: -2 at length 10 gives 8. Unlike RollBack it leaves
        // the id lists alone.
        m_nLength = m_nLength + n < 0 ? 0 : m_nLength + n;
        return;
    }
    if (n > 4) {
        m_bError = true;
        return;
    }
    BYTE bytes[4];
    StoreBigEndian(bytes, value, n);
    AppendBytes(bytes, n);
}

void CZAVWriter::WriteBlob(const void* pBytes, int n)
{
    if (n < 0)
        n = 0;
    const int nStored = n > ZAV_MAX_COUNT ? ZAV_MAX_COUNT : n;
    // Gets the uncapped n so that the excess is noticed: 70000 bytes store a count of 65535 and
    // that many bytes, and set the error mark.
    AppendCount(std::size_t(n));
    AppendBytes(pBytes, nStored);
}

void CZAVWriter::WriteEncodedBytes(const void* pBytes, int n, int nEncoding)
{
    if (n < 0)
        n = 0;
    const int nStored = n > ZAV_MAX_COUNT ? ZAV_MAX_COUNT : n;
    // Encoding byte, count, bytes: the order ReadStoredString expects from version 583 on. The
    // count is in bytes, not characters.
    Write(DWORD(nEncoding), 1);
    AppendCount(std::size_t(n));
    AppendBytes(pBytes, nStored);
}

void CZAVWriter::WriteCString(const CString& text, int nEncoding)
{
    if (nEncoding == ZAV_ENCODING_NATIVE) {
        WriteEncodedBytes(text.GetString(), text.GetLength(), ZAV_ENCODING_NATIVE);
        return;
    }
    // nEncoding says how the text is held, not how it is stored. A Latin-1 E9 goes out as C3 A9
    // with encoding byte 3.
    const CString utf8 = DecodeCStringToUtf8(text, nEncoding);
    WriteEncodedBytes(utf8.GetString(), utf8.GetLength(), ZAV_ENCODING_NATIVE);
}

void CZAVWriter::WriteString(const std::string& text, int nEncoding)
{
    const std::string utf8 = nEncoding == ZAV_ENCODING_NATIVE ? text : DecodeToUtf8(text, nEncoding);
    // Capping at INT_MAX keeps the size from turning negative, which would pass as an empty string
    // without an error.
    const int n = utf8.size() > std::size_t(INT_MAX) ? INT_MAX : int(utf8.size());
    WriteEncodedBytes(utf8.data(), n, ZAV_ENCODING_NATIVE);
}

std::size_t CZAVWriter::WriteIntVectorCount(std::size_t nCount)
{
    AppendCount(nCount);
    // The caller must write exactly this many values after the count.
    return nCount > std::size_t(ZAV_MAX_COUNT) ? std::size_t(ZAV_MAX_COUNT) : nCount;
}

void CZAVWriter::WriteIntVector(const DWORD* pValues, std::size_t nCount)
{
    const std::size_t nStored = WriteIntVectorCount(nCount);
    for (std::size_t i = 0; i < nStored; ++i)
        Write(pValues[i], 4);
}

void CZAVWriter::WriteObjectIdVector(const DWORD* pIds, std::size_t nCount)
{
    const std::size_t nStored = WriteIntVectorCount(nCount);
    for (std::size_t i = 0; i < nStored; ++i)
        WriteObjectId(pIds[i]);
}

void CZAVWriter::WriteFileHeader()
{
    // Must come before any record. A reader built over this writer starts at position 0 without
    // expecting a header, so leave this out for such a stream.
    Write(ZAV_FILE_TAG, 4);
    Write(ZAV_CURRENT_VERSION, 2);
}

bool CZAVWriter::SaveToFile()
{
    if (m_bError || m_strFileName.IsEmpty())
        return false;
    // QSaveFile writes to a temporary file, so an existing file keeps its contents until the
    // commit.
    QSaveFile file(m_strFileName.ToQString());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const qint64 nWritten = file.write(reinterpret_cast<const char*>(m_pBuffer), m_nLength);
    if (nWritten != m_nLength) {
        // After cancelWriting, commit discards the temporary file instead of replacing the old
        // one.
        file.cancelWriting();
        file.commit();
        return false;
    }
    return CommitSaveFile(file);
}

} // namespace qm
