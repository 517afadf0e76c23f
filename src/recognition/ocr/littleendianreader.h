// Reads the little-endian values of the text engine's data files from a byte array; once past its
// end every read answers 0 and Ok() turns false.
#pragma once

#include <QByteArray>
#include <QtEndian>

#include <cstdint>
#include <cstring>

namespace qm {

class CLittleEndianReader
{
public:
    explicit CLittleEndianReader(const QByteArray& bytes)
        : m_bytes(bytes)
    {
    }
    // An eight-byte magic: the given characters, then zeros.
    bool Magic(const char* psz)
    {
        const int n = 8;
        if (!Has(n) || std::memcmp(m_bytes.constData() + m_pos, psz, std::strlen(psz)) != 0)
            return m_bOk = false;
        m_pos += n;
        return true;
    }
    std::int32_t Int()
    {
        if (!Has(4))
            return 0;
        const std::int32_t v = qFromLittleEndian<qint32>(m_bytes.constData() + m_pos);
        m_pos += 4;
        return v;
    }
    float Float()
    {
        if (!Has(4))
            return 0.0f;
        const quint32 bits = qFromLittleEndian<quint32>(m_bytes.constData() + m_pos);
        m_pos += 4;
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    double Double()
    {
        if (!Has(8))
            return 0.0;
        const quint64 bits = qFromLittleEndian<quint64>(m_bytes.constData() + m_pos);
        m_pos += 8;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // The next n raw bytes, or null.
    const char* Bytes(int n)
    {
        if (!Has(n))
            return nullptr;
        const char* p = m_bytes.constData() + m_pos;
        m_pos += n;
        return p;
    }
    bool Has(long long n)
    {
        if (n < 0 || m_pos + n > m_bytes.size())
            m_bOk = false;
        return m_bOk;
    }
    bool Ok() const { return m_bOk; }
    bool AtEnd() const { return m_pos == m_bytes.size(); }

private:
    const QByteArray& m_bytes;
    long long m_pos = 0;
    bool m_bOk = true;
};

} // namespace qm
