#include "editing/durationchunkoperations.h"

#include "score/symbols/durationchunk.h"

namespace qm {

bool COpStemParamChg::Do()
{
    if (!m_pChunk)
        return false;
    m_pChunk->SetParam(m_nIndex, m_nValue);
    return true;
}

} // namespace qm
