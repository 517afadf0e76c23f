// CZAVReader: holds a whole ZAV stream in memory (a file, a compiled-in resource, or the bytes of
// a CZAVWriter) and reads it front to back.
//
// Every read is checked against the bytes that remain. A read that would pass the end of the
// stream reads nothing, stores zero (or an empty result), moves the position to the end and marks
// the reader corrupt; the mark stays, so a record loop tests IsCorrupt() once per record and
// reports the damaged file. Counts from the stream are checked against what remains before
// anything is allocated for them.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/wintypes.h"
#include "framework/io/file.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace qm {

class CDocument;
class CDrumSet;
class CZAVWriter;

// What the file header says about how a stream is to be read.
enum class ZAVHeaderCheck {
    Records, // version 512 to 586: read record by record
    OldLayout, // below 512: the importer of the old layout reads it
    UnknownTag, // neither "ZAV " nor "EMNF": not a score file; fails without a message
    TooNew, // version 587 or later: "Incorrect file version"
    Truncated, // shorter than the header: "File corrupted"
};

// The string id an opener shows for a header check, 0 for none.
UINT GetZAVHeaderMessageId(ZAVHeaderCheck check);

// The frame of one record as read from the stream.
struct CZAVRecordFrame
{
    int nStart = 0; // position of the tag's first byte
    DWORD tag = 0;
    WORD length = 0; // of the whole record, frame included
    DWORD id = 0;

    int GetEnd() const { return nStart + int(length); }
};

class CZAVReader
{
public:
    // A reader for a file or a compiled-in resource (a name starting with ':'); nothing is loaded
    // and the version is 0 until LoadFile and ReadHeader run.
    CZAVReader(const CString& strFileName, CDocument* pDocument);
    // A reader over a writer's bytes where they are, with tag "ZAV " and the current version, to
    // read back what was just written (the stream has no file header). Nothing is copied: the
    // writer must outlive the reads and not be written to meanwhile.
    CZAVReader(const CZAVWriter& writer, CDocument* pDocument);
    CZAVReader(CZAVWriter&&, CDocument*) = delete;
    ~CZAVReader();
    CZAVReader(const CZAVReader&) = delete;
    CZAVReader& operator=(const CZAVReader&) = delete;

    // Reads the whole file into memory. A missing compiled-in resource gives an empty stream and
    // true; a disk file that cannot be opened or read gives false.
    bool LoadFile();
    // Why the last LoadFile failed (or ok).
    EWholeFileRead GetLoadResult() const { return m_eLoadResult; }
    // The largest score file read: positions are signed 32-bit values, and no score comes near it.
    static constexpr qint64 kMaxZavFileBytes = qint64(256) << 20;
    // Takes a copy of the bytes as the whole stream, position 0 (streams made in memory).
    void LoadFromBytes(const void* pData, int nSize);
    // Reads the bytes where they are, position 0: no copy, so they must outlive the reads (one
    // record's body inside the stream of a whole file).
    void ViewBytes(const void* pData, int nSize);

    // Reads the 4-byte file tag and the 2-byte version; false (tag and version 0) when the stream
    // is shorter than the header.
    bool ReadHeader();
    // ReadHeader, then what the header means for reading the rest.
    ZAVHeaderCheck CheckHeader();

    // Reads n bytes (most significant first) as an integer into value, keeping its bit pattern:
    // an n-byte variable receives exactly the stored bits (the caller widens with or without
    // sign), a wider one the zero-extended value, a narrower one the low bytes, a bool whether
    // the value is not zero. n of 0 or less moves the position by n and leaves value as it is.
    template <typename T> bool Read(T& value, int n)
    {
        static_assert(std::is_integral<T>::value || std::is_enum<T>::value, "integers only");
        if (n <= 0)
            return Skip(n);
        std::uint64_t nValue = 0;
        const bool bOk = ReadBigEndianInline(n, &nValue);
        if constexpr (std::is_same<T, bool>::value)
            value = nValue != 0;
        else if constexpr (std::is_enum<T>::value)
            value = static_cast<T>(static_cast<std::make_unsigned_t<std::underlying_type_t<T>>>(nValue));
        else
            value = static_cast<T>(static_cast<std::make_unsigned_t<T>>(nValue));
        return bOk;
    }
    // The next 1, 2 or 4 bytes as an unsigned value, 0 past the end.
    BYTE ReadU8()
    {
        std::uint64_t nValue = 0;
        ReadBigEndianInline(1, &nValue);
        return BYTE(nValue);
    }
    WORD ReadU16()
    {
        std::uint64_t nValue = 0;
        ReadBigEndianInline(2, &nValue);
        return WORD(nValue);
    }
    DWORD ReadU32()
    {
        std::uint64_t nValue = 0;
        ReadBigEndianInline(4, &nValue);
        return DWORD(nValue);
    }
    // A stored boolean byte: true when it is not zero.
    bool ReadBool();

    // n bytes as they are into a destination of nDestSize bytes; bytes beyond the destination are
    // skipped. n of 0 or less moves the position by n.
    bool ReadRaw(void* pDest, int nDestSize, int n);
    // n bytes as they are into a destination of nDestSize bytes; bytes beyond it are skipped.
    bool CopyBytes(void* pDest, int nDestSize, int n);
    // Moves the position by n (negative: backwards).
    bool Skip(int n);

    // A raw block (16-bit count, bytes) into a byte vector of the stored size.
    bool ReadBlob(std::vector<BYTE>& bytes);
    // A raw block copied over the start of a fixed field of nDestSize bytes: never more than the
    // field holds (the rest of the block is skipped), and the rest of the field is left as it is.
    // pnStored receives the stored count.
    bool ReadBlockToBuffer(void* pDest, int nDestSize, int* pnStored = nullptr);

    // A string: encoding byte (from version 583 on; earlier streams are ISO 8859-1), 16-bit count
    // and bytes, ending early at a zero byte; converted from the stored to the wanted encoding
    // when they differ.
    bool ReadCString(CString& text, int nWantedEncoding);
    bool ReadString(std::string& text, int nWantedEncoding);
    // The same string into a fixed field of nBufferSize bytes: always zero-terminated, cut to
    // nBufferSize - 1 bytes (between characters when the wanted encoding is UTF-8), the rest of
    // the field zero-filled.
    bool ReadStringToBuffer(char* pBuffer, int nBufferSize, int nWantedEncoding);

    // An integer vector (16-bit count, 32-bit values) into a vector of the stored size.
    bool ReadIntVector(std::vector<DWORD>& values);

    // Reads a record's tag, length and id. A length below the frame's 10 bytes, or one reaching
    // past the end of the stream, marks the reader corrupt and gives false.
    bool ReadRecordFrame(CZAVRecordFrame& frame);
    // Moves to the end of a record whatever its body reader consumed (never past the stream's
    // end); false when the reader is corrupt.
    bool SkipToRecordEnd(const CZAVRecordFrame& frame);

    // Whether nBytes more bytes can be read.
    bool CanRead(std::int64_t nBytes) const { return nBytes >= 0 && nBytes <= GetRemaining(); }
    // A count from the stream for items of at least nMinItemSize bytes each: true when the items
    // can still follow; otherwise marks the reader corrupt. Test before allocating for a count.
    bool RequireCount(std::int64_t nCount, int nMinItemSize);

    bool IsCorrupt() const { return m_bCorrupt; }
    void SetCorrupt();

    int GetSize() const { return m_nSize; }
    int GetPosition() const { return m_nPosition; }
    int GetRemaining() const { return GetSize() - m_nPosition; }
    // Sets the position, clamped to the stream; false when it had to be clamped.
    bool SetPosition(int nPosition);
    const BYTE* GetData() const { return m_pData; }

    const CString& GetFileName() const { return m_strFileName; }
    CDocument* GetDocument() const { return m_pDocument; }
    DWORD GetFileTag() const { return m_fileTag; }
    WORD GetVersion() const { return m_nVersion; }
    // For streams without a header: the string layout depends on the version.
    void SetVersion(WORD nVersion) { m_nVersion = nVersion; }

    // The score-wide drum set of files before version 576, which every staff copies. Null stands
    // for the default drum set; the score reader sets it when the score header carries one.
    CDrumSet* GetDrumSet() const { return m_pDrumSet.get(); }
    void SetDrumSet(std::shared_ptr<CDrumSet> pDrumSet) { m_pDrumSet = std::move(pDrumSet); }

private:
    bool ReadBigEndian(int n, std::uint64_t* pValue);
    // The reads of one, two and four bytes inside the stream, in line: loading reads millions.
    bool ReadBigEndianInline(int n, std::uint64_t* pValue)
    {
        if (n > GetRemaining() || (n != 1 && n != 2 && n != 4))
            return ReadBigEndian(n, pValue);
        const BYTE* pBytes = m_pData + m_nPosition;
        m_nPosition += n;
        if (n == 1)
            *pValue = pBytes[0];
        else if (n == 2)
            *pValue = std::uint64_t(pBytes[0]) << 8 | pBytes[1];
        else
            *pValue = std::uint64_t(pBytes[0]) << 24 | std::uint64_t(pBytes[1]) << 16
                | std::uint64_t(pBytes[2]) << 8 | pBytes[3];
        return true;
    }
    // The bytes of a stored string, up to its first zero byte, with its stored encoding.
    bool ReadStoredString(std::string* pBytes, int* pnEncoding);

    // The stream read from a file or copied; the bytes read are m_buffer's or a caller's.
    void UseBuffer();

    std::vector<BYTE> m_buffer;
    EWholeFileRead m_eLoadResult = EWholeFileRead::ok;
    const BYTE* m_pData = nullptr;
    int m_nSize = 0;
    CString m_strFileName;
    int m_nPosition = 0;
    CDocument* m_pDocument = nullptr;
    DWORD m_fileTag = 0;
    WORD m_nVersion = 0;
    std::shared_ptr<CDrumSet> m_pDrumSet;
    bool m_bCorrupt = false;
};

} // namespace qm
