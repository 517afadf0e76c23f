#include "midi/model/midifilebuffer.h"

namespace qm {

bool CMidiFileBuffer::EnsureRoom(std::size_t n)
{
    if (m_nPosition > m_nLimit || n > m_nLimit - m_nPosition)
        return false;
    if (m_bytes.size() < m_nPosition + n)
        m_bytes.resize(m_nPosition + n);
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
    for (std::size_t i = 0; i < n; ++i)
        m_bytes[m_nPosition++] = pBytes[i];
    return true;
}

bool CMidiFileBuffer::WriteVarLen(DWORD value)
{
    BYTE groups[5];
    int nCount = 0;
    do {
        groups[nCount++] = BYTE(value & 0x7F);
        value >>= 7;
    } while (value && nCount < 5);
    for (int i = nCount - 1; i >= 0; --i) {
        if (!WriteByte(BYTE(groups[i] | (i > 0 ? 0x80 : 0))))
            return false;
    }
    return true;
}

bool CMidiFileBuffer::ReadByte(BYTE& value)
{
    if (m_nPosition >= m_bytes.size())
        return false;
    value = m_bytes[m_nPosition++];
    return true;
}

} // namespace qm
