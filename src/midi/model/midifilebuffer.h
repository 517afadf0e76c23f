// CMidiFileBuffer: a whole MIDI file in memory with a read/write position, the file's name and an
// error text. The reader loads a file into it and parses it there, the writer assembles a file in
// it and saves it in one piece, and meta events turn themselves into bytes and back through a
// scratch buffer. It knows the primitive encodings of Standard MIDI Files: chunk headers,
// big-endian integers, little-endian 32-bit integers (RIFF), variable-length quantities and raw
// byte runs.
//
// Every read is bounded by the read end: the end of the data, or a nearer end the reader sets for
// the track chunk it parses, so damaged lengths can never carry a read past a track or the file.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/core/wintypes.h"
#include "framework/io/file.h"

#include <cstddef>
#include <vector>

namespace qm {

class CMidiFileBuffer
{
public:
    CMidiFileBuffer() = default;
    explicit CMidiFileBuffer(const CString& strFileName)
        : m_strFileName(strFileName)
    {
    }
    CMidiFileBuffer(std::size_t nCount, const BYTE* pBytes);
    explicit CMidiFileBuffer(std::vector<BYTE> bytes);
    virtual ~CMidiFileBuffer() = default;

    // Files. Loading reads the whole file and puts the position at the start. Saving writes a
    // temporary file beside the target and renames it over the target, so a failed save leaves
    // the old file as it was; the error text then says why.
    bool LoadFromFile();
    // Why the last LoadFromFile failed (or ok).
    EWholeFileRead GetLoadResult() const { return m_eLoadResult; }
    // The largest MIDI file read: far above any real song, far below what would strain memory.
    static constexpr long long kMaxMidiFileBytes = 64ll << 20;
    bool SaveToFile();
    const CString& GetFileName() const { return m_strFileName; }
    void SetFileName(const CString& strFileName) { m_strFileName = strFileName; }
    const CString& GetError() const { return m_strError; }
    // The string-table text of the id.
    void SetError(UINT nStringId);
    void SetErrorText(const CString& strText) { m_strError = strText; }
    void ClearError() { m_strError.Empty(); }

    // Size. Resize keeps the position's offset (pulled back to the new end when beyond it); a
    // size of 0 or less frees everything. The allocation doubles when it grows and shrinks to fit
    // when less than half of it is used.
    bool Resize(long long nSize);
    // Makes sure n bytes lie between the position and the length.
    bool EnsureRoom(std::size_t n);
    std::size_t GetLength() const { return m_bytes.size(); }
    std::size_t GetCapacity() const { return m_nCapacity; }

    // Reading; each moves the position past what it read and fails without moving when the read
    // end comes first.
    bool ReadByte(BYTE& value);
    bool ReadBytes(std::size_t n, BYTE* pDestination);
    bool ReadBytes(std::size_t n, std::vector<BYTE>& destination);
    // A big-endian 32-bit tag such as 'MThd', then the big-endian 32-bit length. On a wrong tag
    // the position stays where it was.
    bool ReadChunkHeader(DWORD expectedTag, DWORD& nLength);
    bool ReadInt16BE(int& value);
    bool ReadInt32BE(DWORD& value);
    // 0 without moving when fewer than 4 bytes remain.
    int ReadInt32LE();
    // An empty string without moving when n < 1 or fewer than n bytes remain.
    CString ReadString(long long n);
    // A variable-length quantity of at most four bytes (28 bits). Fails, leaving the position
    // after the bytes it read, when a fifth byte would be needed or the read end comes first.
    bool ReadVarLen(DWORD& value);
    // Moves the position n bytes on; false, without moving, past the read end.
    bool Skip(std::size_t n);

    // Writing, at the position: overwrites what is there and grows the data at its end. False
    // when the limit does not allow the bytes.
    bool WriteByte(BYTE value);
    bool WriteBytes(const BYTE* pBytes, std::size_t n);
    bool WriteString(const CString& text);
    bool WriteInt16BE(int value);
    bool WriteInt32BE(DWORD value);
    // Seven bits a byte, most significant group first, bit 7 set in all but the last; a negative
    // value is written as one byte of its low seven bits.
    bool WriteVarLen(long long value);

    std::size_t GetPosition() const { return m_nPosition; }
    void SetPosition(std::size_t nPosition) { m_nPosition = nPosition; }
    std::size_t GetRemaining() const { return m_nPosition < ReadEnd() ? ReadEnd() - m_nPosition : 0; }
    const std::vector<BYTE>& GetBytes() const { return m_bytes; }
    void SetBytes(std::vector<BYTE> bytes);
    // Reads stop at this offset (or the end of the data when it is nearer); npos lifts it.
    void SetReadEnd(std::size_t nEnd) { m_nReadEnd = nEnd; }
    std::size_t GetReadEnd() const { return ReadEnd(); }
    // Writing beyond this many bytes fails, as a buffer that cannot grow does.
    void SetLimit(std::size_t nLimit) { m_nLimit = nLimit; }

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
    std::size_t ReadEnd() const { return m_nReadEnd < m_bytes.size() ? m_nReadEnd : m_bytes.size(); }
    void Reallocate(std::size_t nCapacity);

    std::vector<BYTE> m_bytes;
    std::size_t m_nCapacity = 0;
    std::size_t m_nPosition = 0;
    std::size_t m_nReadEnd = npos;
    std::size_t m_nLimit = npos;
    CString m_strFileName;
    CString m_strError;
    EWholeFileRead m_eLoadResult = EWholeFileRead::ok;
};

} // namespace qm
