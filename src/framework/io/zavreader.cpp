/*
 * Reads big-endian values from one block of bytes, either the reader's own buffer or memory
 * borrowed from a caller. Loading or viewing sets the block and rewinds; then the header fixes the
 * version that string reads depend on, and records follow as frame, body, skip to end. A read that
 * fails ends in SetCorrupt, which leaves nothing remaining, so later reads fail as well until
 * something moves the position back.
 */
#include "framework/io/zavreader.h"

#include "framework/io/zavencoding.h"
#include "framework/io/zavformat.h"
#include "framework/io/zavwriter.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <climits>
#include <cstring>

namespace qm {

// UnknownTag gives 0 just as Records does, so 0 means "no message", not "readable".
UINT GetZAVHeaderMessageId(ZAVHeaderCheck check)
{
    switch (check) {
    case ZAVHeaderCheck::TooNew:
        return ZAV_IDS_INCORRECT_VERSION;
    case ZAVHeaderCheck::Truncated:
        return ZAV_IDS_FILE_CORRUPTED;
    default:
        return 0;
    }
}

CZAVReader::CZAVReader(const CString& strFileName, CDocument* pDocument)
    : m_strFileName(strFileName)
    , m_pDocument(pDocument)
{
}

CZAVReader::CZAVReader(const CZAVWriter& writer, CDocument* pDocument)
    : m_pDocument(pDocument)
    , m_fileTag(ZAV_FILE_TAG)
    , m_nVersion(ZAV_CURRENT_VERSION)
{
    // Pointer and length are taken once. A write that grows the writer's buffer may move it and
    // leave this pointer dangling.
    ViewBytes(writer.GetData(), writer.GetLength());
}

CZAVReader::~CZAVReader() = default;

// Must run after every change to m_buffer, which may reallocate or shrink and leave m_pData and
// m_nSize stale.
void CZAVReader::UseBuffer()
{
    m_pData = m_buffer.data();
    m_nSize = int(m_buffer.size());
}

bool CZAVReader::LoadFile()
{
    // The view is emptied with the buffer, so a failed load can't expose the previous stream. Tag
    // and version keep their old values until ReadHeader runs.
    m_buffer.clear();
    UseBuffer();
    m_nPosition = 0;
    m_bCorrupt = false;
    const bool bResource = m_strFileName.Left(1) == ":";
    m_eLoadResult = ReadWholeFile(m_strFileName, m_buffer, kMaxZavFileBytes);
    UseBuffer();
    // A compiled-in file that is not there reads as an empty stream.
    return m_eLoadResult == EWholeFileRead::ok || (bResource && m_eLoadResult == EWholeFileRead::failed);
}

void CZAVReader::LoadFromBytes(const void* pData, int nSize)
{
    const BYTE* pBytes = static_cast<const BYTE*>(pData);
    if (!pBytes || nSize < 0)
        nSize = 0;
    // Null or a negative size has become 0 by now and gives an empty stream.
    m_buffer.assign(pBytes, pBytes + nSize);
    UseBuffer();
    m_nPosition = 0;
    m_bCorrupt = false;
}

void CZAVReader::ViewBytes(const void* pData, int nSize)
{
    m_pData = static_cast<const BYTE*>(pData);
    m_nSize = m_pData && nSize > 0 ? nSize : 0;
    m_nPosition = 0;
    m_bCorrupt = false;
}

bool CZAVReader::ReadHeader()
{
    DWORD tag = 0;
    WORD nVersion = 0;
    // Both parts must be there: a 5-byte stream yields its tag but no version, and both are then
    // reported as 0.
    const bool bOk = Read(tag, 4) && Read(nVersion, 2);
    m_fileTag = bOk ? tag : 0;
    m_nVersion = bOk ? nVersion : 0;
    return bOk;
}

ZAVHeaderCheck CZAVReader::CheckHeader()
{
    if (!ReadHeader())
        return ZAVHeaderCheck::Truncated;
    // The tag is tested before the version, so a foreign file whose next two bytes happen to
    // exceed 586 is UnknownTag, not TooNew.
    if (m_fileTag != ZAV_FILE_TAG && m_fileTag != ZAV_FILE_TAG_EMNF)
        return ZAVHeaderCheck::UnknownTag;
    if (m_nVersion > ZAV_CURRENT_VERSION)
        return ZAVHeaderCheck::TooNew;
    if (m_nVersion < ZAV_FIRST_RECORD_VERSION)
        return ZAVHeaderCheck::OldLayout;
    return ZAVHeaderCheck::Records;
}

void CZAVReader::SetCorrupt()
{
    m_bCorrupt = true;
    m_nPosition = GetSize();
}

bool CZAVReader::SetPosition(int nPosition)
{
    // Clamping does not mark the reader corrupt, unlike Skip; a caller that cares must test the
    // result.
    const int nClamped = std::clamp(nPosition, 0, GetSize());
    m_nPosition = nClamped;
    return nClamped == nPosition;
}

bool CZAVReader::RequireCount(std::int64_t nCount, int nMinItemSize)
{
    // Dividing what remains avoids overflow in count times size. With 10 bytes left and 4-byte
    // items, 10 / 4 = 2, so a count of 3 is refused.
    const std::int64_t nItemSize = nMinItemSize < 1 ? 1 : nMinItemSize;
    if (nCount < 0 || nCount > GetRemaining() / nItemSize) {
        SetCorrupt();
        return false;
    }
    return true;
}

bool CZAVReader::ReadBigEndian(int n, std::uint64_t* pValue)
{
    *pValue = 0;
    if (!CanRead(n)) {
        SetCorrupt();
        return false;
    }
    const BYTE* pBytes = m_pData + m_nPosition;
    std::uint64_t nValue = 0;
    switch (n) {
    case 1:
        nValue = pBytes[0];
        break;
    case 2:
        nValue = std::uint64_t(pBytes[0]) << 8 | pBytes[1];
        break;
    case 4:
        nValue = std::uint64_t(pBytes[0]) << 24 | std::uint64_t(pBytes[1]) << 16
            | std::uint64_t(pBytes[2]) << 8 | pBytes[3];
        break;
    // Other widths: for n = 3 the bytes 01 02 03 give 0x010203. Above 8 the earliest bytes are
    // shifted out and the last eight remain.
    default:
        for (int i = 0; i < n; ++i)
            nValue = (nValue << 8) | pBytes[i];
        break;
    }
    m_nPosition += n;
    *pValue = nValue;
    return true;
}

bool CZAVReader::ReadBool()
{
    return ReadU8() != 0;
}

bool CZAVReader::Skip(int n)
{
    // Summed in 64 bits so that a large n can't wrap round. Landing exactly on the end is allowed;
    // going before the start is corrupt.
    const std::int64_t nTarget = std::int64_t(m_nPosition) + n;
    if (nTarget < 0 || nTarget > GetSize()) {
        SetCorrupt();
        return false;
    }
    m_nPosition = int(nTarget);
    return true;
}

bool CZAVReader::CopyBytes(void* pDest, int nDestSize, int n)
{
    if (n <= 0)
        return true;
    // With a destination of 8 and n = 12, 8 bytes are copied and the position moves by 12. On
    // failure those 8 bytes are zeroed instead.
    const int nCopied = std::min(n, std::max(nDestSize, 0));
    if (!CanRead(n)) {
        if (pDest && nCopied > 0)
            std::memset(pDest, 0, std::size_t(nCopied));
        SetCorrupt();
        return false;
    }
    if (pDest && nCopied > 0)
        std::memcpy(pDest, m_pData + m_nPosition, std::size_t(nCopied));
    m_nPosition += n;
    return true;
}

bool CZAVReader::ReadRaw(void* pDest, int nDestSize, int n)
{
    // Handled here because CopyBytes ignores a negative n instead of stepping back.
    if (n <= 0)
        return Skip(n);
    return CopyBytes(pDest, nDestSize, n);
}

bool CZAVReader::ReadBlob(std::vector<BYTE>& bytes)
{
    bytes.clear();
    WORD nCount = 0;
    if (!Read(nCount, 2) || !RequireCount(nCount, 1))
        return false;
    const BYTE* pFirst = m_pData + m_nPosition;
    bytes.assign(pFirst, pFirst + nCount);
    m_nPosition += nCount;
    return true;
}

bool CZAVReader::ReadBlockToBuffer(void* pDest, int nDestSize, int* pnStored)
{
    if (pnStored)
        *pnStored = 0;
    WORD nCount = 0;
    if (!Read(nCount, 2) || !RequireCount(nCount, 1))
        return false;
    // This is the count in the stream and may exceed nDestSize, so it doesn't tell how many bytes
    // of the field were filled.
    if (pnStored)
        *pnStored = nCount;
    return CopyBytes(pDest, nDestSize, nCount);
}

bool CZAVReader::ReadStoredString(std::string* pBytes, int* pnEncoding)
{
    pBytes->clear();
    *pnEncoding = ZAV_ENCODING_LATIN1;
    // The version must be set first. The bytes 03 00 02 'h' 'i' are "hi" in encoding 3 at version
    // 586, but below 583 they would start with a count of 0x0300 = 768.
    if (m_nVersion >= ZAV_ENCODED_STRINGS_VERSION) {
        BYTE nEncoding = 0;
        if (!Read(nEncoding, 1))
            return false;
        *pnEncoding = nEncoding;
    }
    WORD nCount = 0;
    if (!Read(nCount, 2) || !RequireCount(nCount, 1))
        return false;
    const char* pFirst = reinterpret_cast<const char*>(m_pData + m_nPosition);
    // The text ends at the zero, yet the position passes the whole count: five bytes "ab", 0, "cd"
    // give "ab" and advance by 5.
    const char* pZero = nCount ? static_cast<const char*>(std::memchr(pFirst, 0, nCount)) : nullptr;
    pBytes->assign(pFirst, pZero ? std::size_t(pZero - pFirst) : std::size_t(nCount));
    m_nPosition += nCount;
    return true;
}

bool CZAVReader::ReadString(std::string& text, int nWantedEncoding)
{
    std::string bytes;
    int nEncoding = 0;
    if (!ReadStoredString(&bytes, &nEncoding)) {
        text.clear();
        return false;
    }
    // Equal encodings pass the bytes on unchecked. The result true means the stream could be read;
    // a conversion that yields an empty string still gives true.
    if (nEncoding == nWantedEncoding)
        text = std::move(bytes);
    else
        text = ConvertStringEncoding(bytes, nEncoding, nWantedEncoding);
    return true;
}

bool CZAVReader::ReadCString(CString& text, int nWantedEncoding)
{
    std::string bytes;
    // A failed read leaves bytes empty, so text is emptied too.
    const bool bOk = ReadString(bytes, nWantedEncoding);
    // A text equal to the one held already (a tuplet's default label) keeps its buffer.
    if (text.GetLength() != int(bytes.size())
        || bytes.compare(0, bytes.size(), text.GetString(), bytes.size()) != 0)
        text = CString(bytes.data(), int(bytes.size()));
    return bOk;
}

bool CZAVReader::ReadStringToBuffer(char* pBuffer, int nBufferSize, int nWantedEncoding)
{
    std::string text;
    const bool bOk = ReadString(text, nWantedEncoding);
    if (!pBuffer || nBufferSize <= 0)
        return bOk;
    std::size_t nLength = std::min(text.size(), std::size_t(nBufferSize - 1));
    // In the other encodings bytes from 0x80 to 0xBF are not continuation bytes, so stepping back
    // over them would cut too much.
    const bool bUtf8 = nWantedEncoding != ZAV_ENCODING_LATIN1 && nWantedEncoding != ZAV_ENCODING_JAPANESE;
    // Cut before a character whose continuation bytes would not fit.
    if (bUtf8 && nLength < text.size()) {
        // "aé" is 61 C3 A9. A field of 3 allows 2 bytes, but text[2] is A9, a continuation, so the
        // length drops to 1 and "a" is stored.
        while (nLength > 0 && (BYTE(text[nLength]) & 0xC0) == 0x80)
            --nLength;
    }
    std::memcpy(pBuffer, text.data(), nLength);
    std::memset(pBuffer + nLength, 0, std::size_t(nBufferSize) - nLength);
    return bOk;
}

bool CZAVReader::ReadIntVector(std::vector<DWORD>& values)
{
    values.clear();
    WORD nCount = 0;
    // Once this passes, every ReadU32 below has its four bytes.
    if (!Read(nCount, 2) || !RequireCount(nCount, 4))
        return false;
    values.resize(nCount);
    for (DWORD& value : values)
        value = ReadU32();
    return true;
}

bool CZAVReader::ReadRecordFrame(CZAVRecordFrame& frame)
{
    frame = CZAVRecordFrame();
    frame.nStart = m_nPosition;
    if (!Read(frame.tag, 4) || !Read(frame.length, 2) || !Read(frame.id, 4))
        return false;
    // The length counts from the tag: a record at 6 with length 10 ends at 16 with an empty body.
    // Without the lower bound, a length of 0 would send a record loop back to the same record for
    // ever.
    if (frame.length < ZAV_RECORD_FRAME_SIZE || frame.GetEnd() > GetSize()) {
        SetCorrupt();
        return false;
    }
    return true;
}

bool CZAVReader::SkipToRecordEnd(const CZAVRecordFrame& frame)
{
    // Tested first, because SetPosition could move a corrupt reader back from the end and let the
    // record loop go on.
    if (m_bCorrupt)
        return false;
    return SetPosition(frame.GetEnd());
}

} // namespace qm
