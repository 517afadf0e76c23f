// A CFile over bytes in memory, for archive tests and the archive fuzz target.
#pragma once

#include "framework/io/file.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qm::test {

// Contents and position are the whole state. Seek may put the position beyond the end: Read then
// returns 0 bytes and leaves the position alone, while Write first grows the vector to cover the
// gap. A file built from existing bytes also starts at position 0, so writing at once overwrites
// them. Close keeps the contents, so Bytes can still be looked at afterwards.
class MemoryFile : public CFile
{
public:
    MemoryFile() = default;
    explicit MemoryFile(std::vector<BYTE> bytes)
        : m_bytes(std::move(bytes))
    {
    }
    MemoryFile(const BYTE* pData, std::size_t nSize)
        : m_bytes(pData, pData + nSize)
    {
    }

    const std::vector<BYTE>& Bytes() const { return m_bytes; }

    ULONGLONG GetPosition() const override { return m_nPosition; }
    CString GetFilePath() const override { return "memory"; }
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override
    {
        const LONGLONG base = nFrom == begin ? 0
            : nFrom == end                   ? LONGLONG(m_bytes.size())
                                             : LONGLONG(m_nPosition);
        // A target before the start is clamped to 0 instead of failing: from position 3, an offset
        // of -5 ends at 0.
        m_nPosition = std::size_t(std::max<LONGLONG>(0, base + lOff));
        return m_nPosition;
    }
    ULONGLONG GetLength() const override { return m_bytes.size(); }
    UINT Read(void* lpBuf, UINT nCount) override
    {
        const std::size_t n
            = m_nPosition < m_bytes.size() ? std::min<std::size_t>(nCount, m_bytes.size() - m_nPosition) : 0;
        if (n > 0)
            std::memcpy(lpBuf, m_bytes.data() + m_nPosition, n);
        m_nPosition += n;
        return UINT(n);
    }
    void Write(const void* lpBuf, UINT nCount) override
    {
        const auto* bytes = static_cast<const BYTE*>(lpBuf);
        // With 2 bytes held and the position at 5, writing 3 bytes resizes to 8, and the skipped
        // bytes 2 to 4 are zero.
        if (m_bytes.size() < m_nPosition + nCount)
            m_bytes.resize(m_nPosition + nCount);
        std::copy(bytes, bytes + nCount, m_bytes.begin() + std::ptrdiff_t(m_nPosition));
        m_nPosition += nCount;
    }
    void Flush() override { }
    void Close() override { }
    void Abort() override { }

private:
    std::vector<BYTE> m_bytes;
    std::size_t m_nPosition = 0;
};

} // namespace qm::test
