// The location set of a page: it collects every symbol located on a page. Embedded in the page
// context, it reaches the run-length image and, through two indirections, the page's current
// staff-parameter table. Only what the page context needs today is declared; the managers,
// detectors and passes come with symbol location.
#pragma once

#include "recognition/locate/locmgrbarline.h"

namespace qm {

class CRecogPage;
class CRleImage;
struct TStaffParamTable;

class CLocPage
{
public:
    static constexpr int kMaxStaves = 64;

    CLocPage(CRleImage* pRle, TStaffParamTable* const* ppStaffParams, CRecogPage* pOwner);
    ~CLocPage();
    CLocPage(const CLocPage&) = delete;
    CLocPage& operator=(const CLocPage&) = delete;

    CRecogPage* GetOwner() const { return m_pOwner; }
    CRleImage* GetRleImage() const { return m_pRle; }
    // The page's current staff-parameter table, whichever block holds it; null when none.
    TStaffParamTable* GetStaffParams() const { return m_ppStaffParams ? *m_ppStaffParams : nullptr; }
    // The index of the first empty stave slot (0 to 64).
    int GetStaveCount() const { return m_nStaves; }
    // Forgets the located symbols of the page.
    void Clear();

    // The location managers.
    CLocMgrBarline m_mgrBarline;

private:
    CRleImage* m_pRle;
    TStaffParamTable* const* m_ppStaffParams;
    CRecogPage* m_pOwner;
    int m_nStaves = 0;
};

} // namespace qm
