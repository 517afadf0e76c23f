// The location set of a page: it collects every symbol located on a page. Embedded in the page
// context, it reaches the run-length image and, through two indirections, the page's current
// staff-parameter table. It owns the page's located staves (up to 64, made on first use and all
// destroyed when it is cleared for the next page). The managers, detectors and passes come with
// symbol location.
#pragma once

#include "recognition/locate/locmgrbarline.h"

#include <memory>

namespace qm {

class CLocStave;
class CLocStem;
class CPageScoreBuilder;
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
    int GetStaveCount() const;
    // Stave n (0 .. 63), made on first use: CLocExc_BadNumStave outside the range,
    // CLocExc_NoMemory when it cannot be made.
    CLocStave* GetOrCreateStave(int n);
    // Stave n or null when not made; CLocExc_BadNumStave outside 0 .. 63.
    CLocStave* GetStave(int n) const;
    // Stem k of stave n; both must exist (CLocExc_BadNumStave, CLocExc_BadNumStem otherwise).
    CLocStem* GetStaveStem(int n, int k) const;
    // The page score builder the located symbols are handed to; null when none.
    CPageScoreBuilder* GetScoreBuilder() const { return m_pBuilder; }
    void SetScoreBuilder(CPageScoreBuilder* pBuilder) { m_pBuilder = pBuilder; }
    // Forgets the located symbols of the page.
    void Clear();

    // The location managers.
    CLocMgrBarline m_mgrBarline;

private:
    CRleImage* m_pRle;
    TStaffParamTable* const* m_ppStaffParams;
    CRecogPage* m_pOwner;
    CPageScoreBuilder* m_pBuilder = nullptr;
    std::unique_ptr<CLocStave> m_apStaves[kMaxStaves];
};

} // namespace qm
