/*
 * Holds the bytes in a vector with one position that reads and writes share. Reads check the read
 * end before they touch the data, and the fixed-size integers are built on ReadBytes. Writes first
 * call EnsureRoom, which checks the limit and grows the data through Resize. m_nCapacity, not the
 * vector's own capacity, decides when Resize calls Reallocate.
 */
#include "midi/model/midifilebuffer.h"

#include "framework/io/savefile.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cstring>

namespace qm {

CMidiFileBuffer::CMidiFileBuffer(std::size_t nCount, const BYTE* pBytes)
    : m_bytes(pBytes, pBytes + nCount)
    , m_nCapacity(nCount)
{
}

// m_bytes is declared before m_nCapacity and so is initialised first; the size must come from
// m_bytes because the argument has been moved from.
CMidiFileBuffer::CMidiFileBuffer(std::vector<BYTE> bytes)
    : m_bytes(std::move(bytes))
    , m_nCapacity(m_bytes.size())
{
}

// The position restarts at 0, but the read end and the limit stay as they were set.
void CMidiFileBuffer::SetBytes(std::vector<BYTE> bytes)
{
    m_bytes = std::move(bytes);
    m_nCapacity = m_bytes.size();
    m_nPosition = 0;
}

// The error text is left alone; the caller chooses the words from GetLoadResult.
bool CMidiFileBuffer::LoadFromFile()
{
    m_eLoadResult = ReadWholeFile(m_strFileName, m_bytes, kMaxMidiFileBytes);
    m_nCapacity = m_bytes.size();
    m_nPosition = 0;
    return m_eLoadResult == EWholeFileRead::ok;
}

bool CMidiFileBuffer::SaveToFile()
{
    QSaveFile file(m_strFileName.ToQString());
    bool bSaved = file.open(QIODevice::WriteOnly);
    if (bSaved) {
        const auto nLength = qint64(m_bytes.size());
        bSaved = file.write(reinterpret_cast<const char*>(m_bytes.data()), nLength) == nLength;
        if (!bSaved)
            file.cancelWriting();
        // CommitSaveFile stands left of the && so that it runs after a failed write too, while the
        // failed write still makes the result false.
        bSaved = CommitSaveFile(file) && bSaved;
    }
    if (!bSaved)
        m_strError = CString(file.errorString());
    return bSaved;
}

void CMidiFileBuffer::SetError(UINT nStringId)
{
    m_strError.LoadString(nStringId);
}

void CMidiFileBuffer::Reallocate(std::size_t nCapacity)
{
    std::vector<BYTE> bytes;
    bytes.reserve(nCapacity);
    // A capacity below the current size cuts the data to its first nCapacity bytes.
    bytes.assign(m_bytes.begin(), m_bytes.begin() + std::min(nCapacity, m_bytes.size()));
    m_bytes.swap(bytes);
    m_nCapacity = nCapacity;
}

bool CMidiFileBuffer::Resize(long long nSize)
{
    if (nSize <= 0) {
        m_bytes = std::vector<BYTE>();
        m_nCapacity = m_nPosition = 0;
        return true;
    }
    const auto n = std::size_t(nSize);
    // With a capacity of 100, a size of 101 allocates 200, so writing byte by byte seldom copies
    // the data. A size of 49 reallocates to 49, while 50 keeps the 100.
    if (n > m_nCapacity)
        Reallocate(std::max(n, 2 * m_nCapacity));
    else if (n < m_nCapacity / 2)
        Reallocate(n);
    m_bytes.resize(n);
    m_nPosition = std::min(m_nPosition, n);
    return true;
}

bool CMidiFileBuffer::EnsureRoom(std::size_t n)
{
    // The position is tested first because the unsigned subtraction would otherwise wrap to a huge
    // number. Comparing n with the difference also avoids an overflowing sum.
    if (m_nPosition > m_nLimit || n > m_nLimit - m_nPosition)
        return false;
    if (m_bytes.size() < m_nPosition + n)
        return Resize((long long)(m_nPosition + n));
    return true;
}

bool CMidiFileBuffer::ReadByte(BYTE& value)
{
    if (m_nPosition >= ReadEnd())
        return false;
    value = m_bytes[m_nPosition++];
    return true;
}

bool CMidiFileBuffer::ReadBytes(std::size_t n, BYTE* pDestination)
{
    if (n > GetRemaining())
        return false;
    if (n > 0)
        std::memcpy(pDestination, m_bytes.data() + m_nPosition, n);
    m_nPosition += n;
    return true;
}

bool CMidiFileBuffer::ReadBytes(std::size_t n, std::vector<BYTE>& destination)
{
    if (n > GetRemaining())
        return false;
    destination.assign(m_bytes.begin() + long(m_nPosition), m_bytes.begin() + long(m_nPosition + n));
    m_nPosition += n;
    return true;
}

bool CMidiFileBuffer::ReadInt32BE(DWORD& value)
{
    BYTE bytes[4];
    if (!ReadBytes(4, bytes))
        return false;
    // The DWORD casts keep a leading byte of 0x80 or more from being shifted into the sign bit of
    // an int.
    value = DWORD(bytes[0]) << 24 | DWORD(bytes[1]) << 16 | DWORD(bytes[2]) << 8 | bytes[3];
    return true;
}

bool CMidiFileBuffer::ReadInt16BE(int& value)
{
    BYTE bytes[2];
    if (!ReadBytes(2, bytes))
        return false;
    value = bytes[0] << 8 | bytes[1];
    return true;
}

bool CMidiFileBuffer::ReadChunkHeader(DWORD expectedTag, DWORD& nLength)
{
    // With 8 bytes remaining neither 4-byte read below can fail, so a wrong tag is the only
    // failure left.
    if (GetRemaining() < 8)
        return false;
    const std::size_t nStart = m_nPosition;
    DWORD tag = 0;
    ReadInt32BE(tag);
    if (tag != expectedTag) {
        m_nPosition = nStart;
        return false;
    }
    return ReadInt32BE(nLength);
}

int CMidiFileBuffer::ReadInt32LE()
{
    BYTE bytes[4];
    if (!ReadBytes(4, bytes))
        return 0;
    return int(DWORD(bytes[3]) << 24 | DWORD(bytes[2]) << 16 | DWORD(bytes[1]) << 8 | bytes[0]);
}

CString CMidiFileBuffer::ReadString(long long n)
{
    if (n < 1 || std::size_t(n) > GetRemaining())
        return CString();
    CString text(reinterpret_cast<const char*>(m_bytes.data() + m_nPosition), int(n));
    m_nPosition += std::size_t(n);
    return text;
}

bool CMidiFileBuffer::ReadVarLen(DWORD& value)
{
    value = 0;
    for (int nByte = 0; nByte < 4; ++nByte) {
        BYTE b = 0;
        if (!ReadByte(b))
            return false;
        // Each byte adds seven low bits: 0x81 0x48 gives 1, then 1 * 128 + 72 = 200.
        value = (value << 7) | (b & 0x7F);
        if (!(b & 0x80))
            return true;
    }
    return false;
}

bool CMidiFileBuffer::Skip(std::size_t n)
{
    if (n > GetRemaining())
        return false;
    m_nPosition += n;
    return true;
}

bool CMidiFileBuffer::WriteByte(BYTE value)
{
    if (!EnsureRoom(1))
        return false;
    m_bytes[m_nPosition++] = value;
    return true;
}

bool CMidiFileBuffer::WriteBytes(const BYTE* pBytes, std::size_t n)
{
    if (!EnsureRoom(n))
        return false;
    if (n > 0)
        std::memcpy(m_bytes.data() + m_nPosition, pBytes, n);
    m_nPosition += n;
    return true;
}

bool CMidiFileBuffer::WriteString(const CString& text)
{
    return WriteBytes(reinterpret_cast<const BYTE*>(text.GetString()), std::size_t(text.GetLength()));
}

bool CMidiFileBuffer::WriteInt16BE(int value)
{
    // Only the low 16 bits are written; anything above them is dropped.
    const BYTE bytes[2] = { BYTE(value >> 8), BYTE(value) };
    return WriteBytes(bytes, 2);
}

bool CMidiFileBuffer::WriteInt32BE(DWORD value)
{
    return WriteInt16BE(int(value >> 16)) && WriteInt16BE(int(value & 0xFFFF));
}

bool CMidiFileBuffer::WriteVarLen(long long value)
{
    if (value < 0)
        return WriteByte(BYTE(value & 0x7F));
    // A non-negative 64-bit value has 63 bits, so nine groups are enough. The groups are collected
    // lowest first and written backwards: 200 gives 0x48 and 0x01, written as 0x81 0x48.
    BYTE groups[10];
    int nCount = 0;
    do {
        groups[nCount++] = BYTE(value & 0x7F);
        value >>= 7;
    } while (value > 0 && nCount < 10);
    for (int i = nCount - 1; i >= 0; --i) {
        if (!WriteByte(BYTE(groups[i] | (i > 0 ? 0x80 : 0))))
            return false;
    }
    return true;
}

} // namespace qm
