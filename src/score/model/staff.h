// CStaff: one staff row of a part across the whole score ("staf"). This build holds what measures
// need: the row index, the staff kind, the measure slots in bar order (it refers to them; the bar
// columns own them) and the clef chain. Its record, spanners, names, instruments and drum set come
// with the part-structure work.
#pragma once

#include "score/model/scoreobject.h"

#include <vector>

namespace qm {

class CMeasure;

class CStaff : public CScoreObject
{
public:
    static const DWORD TAG;
    enum Kind { KIND_MAIN = 0, KIND_OSSIA_ABOVE = 1, KIND_OSSIA_BELOW = 2 };

    explicit CStaff(DWORD id);
    // The bar columns own the measures; the staff leaves them as they are.
    ~CStaff() override;

    int GetRowIndex() const { return m_nRowIndex; }
    void SetRowIndex(int nIndex) { m_nRowIndex = nIndex; }
    int GetKind() const { return m_nKind; }
    void SetKind(int nKind) { m_nKind = nKind; }

    int GetMeasureCount() const { return int(m_measures.size()); }
    // The measure of a bar column index, null outside the slots.
    CMeasure* GetMeasure(int nBar) const;
    // Stores the measure at a bar index (growing the slots) and makes this its staff.
    void SetMeasureSlot(int nBar, CMeasure* pMeasure);
    // Empties the slot that holds the measure.
    void ClearMeasureSlot(const CMeasure* pMeasure);
    int IndexOfMeasure(const CMeasure* pMeasure) const;
    // The measure after (before) the given one on this staff, null at the ends; a null measure gives
    // the first.
    CMeasure* GetNextMeasure(const CMeasure* pMeasure) const;
    CMeasure* GetPrevMeasure(const CMeasure* pMeasure) const;

    // While false the clef chain is not rebuilt (around batch changes of many measures).
    bool IsChainEnabled() const { return m_bChain; }
    void EnableChain(bool bEnable) { m_bChain = bEnable; }
    // Every measure derives its clefs in bar order from the previous one's end clef.
    void RelinkClefs();

private:
    bool m_bChain = true;
    int m_nRowIndex = 0;
    std::vector<CMeasure*> m_measures;
    int m_nKind = KIND_MAIN;
};

} // namespace qm
