#include "recognition/locate/locpage.h"

#include "recognition/detect/locexc.h"
#include "recognition/detect/locstave.h"

#include <new>

namespace qm {

CLocPage::CLocPage(CRleImage* pRle, TStaffParamTable* const* ppStaffParams, CRecogPage* pOwner)
    : m_pRle(pRle)
    , m_ppStaffParams(ppStaffParams)
    , m_pOwner(pOwner)
{
}

CLocPage::~CLocPage() = default;

int CLocPage::GetStaveCount() const
{
    int n = 0;
    while (n < kMaxStaves && m_apStaves[n])
        ++n;
    return n;
}

CLocStave* CLocPage::GetOrCreateStave(int n)
{
    if (n < 0 || n >= kMaxStaves)
        throw CLocExc_BadNumStave(n);
    if (!m_apStaves[n]) {
        try {
            m_apStaves[n] = std::make_unique<CLocStave>(this, n);
        } catch (const std::bad_alloc&) {
            throw CLocExc_NoMemory();
        }
    }
    return m_apStaves[n].get();
}

CLocStave* CLocPage::GetStave(int n) const
{
    if (n < 0 || n >= kMaxStaves)
        throw CLocExc_BadNumStave(n);
    return m_apStaves[n].get();
}

CLocStem* CLocPage::GetStaveStem(int n, int k) const
{
    CLocStave* pStave = GetStave(n);
    if (!pStave)
        throw CLocExc_BadNumStave(n);
    return &pStave->GetStem(k);
}

void CLocPage::Clear()
{
    for (std::unique_ptr<CLocStave>& pStave : m_apStaves)
        pStave.reset();
    m_mgrBarline.RemoveAll();
}

} // namespace qm
