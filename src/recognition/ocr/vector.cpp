/*
 * Keeps a zero-filled heap block of doubles beside its count, null when the count is zero or less,
 * and copies it deeply.
 */
#include "recognition/ocr/vector.h"

#include <algorithm>

namespace qm {

IMPLEMENT_DYNAMIC(CVector, CObject)

CVector::CVector(int nCount)
    : m_nCount(std::max(0, nCount))
    , m_pValues(m_nCount > 0 ? new double[std::size_t(m_nCount)]() : nullptr)
{
}

// The header's member defaults have made the block null, so the assignment has nothing old to
// free.
CVector::CVector(const CVector& other)
    : CObject(other)
{
    *this = other;
}

CVector& CVector::operator=(const CVector& other)
{
    if (this == &other)
        return *this;
    // Allocating before the old block is freed leaves this vector unchanged if new throws.
    double* pValues = other.m_nCount > 0 ? new double[std::size_t(other.m_nCount)]() : nullptr;
    if (pValues && other.m_pValues)
        std::copy(other.m_pValues, other.m_pValues + other.m_nCount, pValues);
    delete[] m_pValues;
    m_pValues = pValues;
    m_nCount = other.m_nCount;
    return *this;
}

CVector::~CVector()
{
    delete[] m_pValues;
}

} // namespace qm
