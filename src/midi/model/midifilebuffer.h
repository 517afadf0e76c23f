// CMidiFileBuffer: the bytes of a Standard MIDI File being written or read, with a position. The
// events write their bytes into it and read their data bytes from it. A buffer may be given a
// limit: writing beyond it fails, as a buffer that cannot grow does.
#pragma once

#include "framework/core/wintypes.h"

#include <cstddef>
#include <vector>

namespace qm {

class CMidiFileBuffer
{
public:
    CMidiFileBuffer() = default;
    explicit CMidiFileBuffer(std::vector<BYTE> bytes)
        : m_bytes(std::move(bytes))
    {
    }

    // Makes room for n more bytes at the position; false when the limit does not allow it.
    bool EnsureRoom(std::size_t n);
    bool WriteByte(BYTE value);
    bool WriteBytes(const BYTE* pBytes, std::size_t n);
    // A variable-length quantity: seven bits a byte, the high bit set on all but the last.
    bool WriteVarLen(DWORD value);
    // The byte at the position, moving on; false at the end.
    bool ReadByte(BYTE& value);

    std::size_t GetPosition() const { return m_nPosition; }
    void SetPosition(std::size_t nPosition) { m_nPosition = nPosition; }
    const std::vector<BYTE>& GetBytes() const { return m_bytes; }
    void SetLimit(std::size_t nLimit) { m_nLimit = nLimit; }

private:
    std::vector<BYTE> m_bytes;
    std::size_t m_nPosition = 0;
    std::size_t m_nLimit = static_cast<std::size_t>(-1);
};

} // namespace qm
