#include "recognition/locate/locpage.h"

namespace qm {

CLocPage::CLocPage(CRleImage* pRle, TStaffParamTable* const* ppStaffParams, CRecogPage* pOwner)
    : m_pRle(pRle)
    , m_ppStaffParams(ppStaffParams)
    , m_pOwner(pOwner)
{
}

CLocPage::~CLocPage() = default;

void CLocPage::Clear()
{
    m_nStaves = 0;
    m_mgrBarline.RemoveAll();
}

} // namespace qm
