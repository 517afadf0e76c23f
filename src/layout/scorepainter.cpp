#include "layout/scorepainter.h"

namespace qm {

CZAVStaff* CScorePainter::SetStaff(CZAVStaff* pStaff)
{
    CZAVStaff* pPrevious = m_pStaff;
    m_pStaff = pStaff;
    return pPrevious;
}

} // namespace qm
