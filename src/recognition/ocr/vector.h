// CVector: a counted array of doubles, the feature vector of a glyph.
#pragma once

#include "framework/core/object.h"

namespace qm {

class CVector : public CObject
{
    DECLARE_DYNAMIC(CVector)
public:
    CVector() = default;
    // count values, all 0.0.
    explicit CVector(int nCount);
    CVector(const CVector& other);
    CVector& operator=(const CVector& other);
    ~CVector() override;

    int GetCount() const { return m_nCount; }
    // No bounds checks: the index lies in [0, count).
    double Get(int nIndex) const { return m_pValues[nIndex]; }
    void Set(int nIndex, double value) { m_pValues[nIndex] = value; }
    double operator[](int nIndex) const { return m_pValues[nIndex]; }
    const double* GetData() const { return m_pValues; }

private:
    int m_nCount = 0;
    double* m_pValues = nullptr;
};

} // namespace qm
