// CScorePainter: draws laid-out score symbols. This build holds what the chunk base classes call:
// the laid-out staff that drawing refers to; the page layout adds the drawing primitives.
#pragma once

namespace qm {

class CZAVStaff;

class CScorePainter
{
public:
    CScorePainter() = default;
    virtual ~CScorePainter() = default;
    CScorePainter(const CScorePainter&) = delete;
    CScorePainter& operator=(const CScorePainter&) = delete;

    // Makes a laid-out staff current for drawing; returns the previous one.
    virtual CZAVStaff* SetStaff(CZAVStaff* pStaff);
    CZAVStaff* GetStaff() const { return m_pStaff; }

private:
    CZAVStaff* m_pStaff = nullptr;
};

} // namespace qm
