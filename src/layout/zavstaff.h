// CZAVStaff: one staff of the part inside a laid-out line: that staff's measure in each bar of the
// line, its place on the line (left edge and width), its vertical metrics, and the drawn objects and
// drag handles the layout pass registered on it. It drives the drags that act on several chunks of
// the staff at once (a group of handles, the selected notes).
#pragma once

#include <vector>

namespace qm {

class CChunk;
class CDrawnObjectPool;
class CEditTransaction;
class CMeasure;
class CPlacementPool;
class CStaff;
struct TDragInfo;

class CZAVStaff
{
public:
    // A staff with no measures; the pools are the score's, shared by every laid-out staff.
    CZAVStaff(CStaff* pStaff, CDrawnObjectPool* pDrawnPool, CPlacementPool* pHandlePool);
    // Gives every drawn object and handle entry still registered on the staff back to its pool.
    ~CZAVStaff();
    CZAVStaff(const CZAVStaff&) = delete;
    CZAVStaff& operator=(const CZAVStaff&) = delete;

    CStaff* GetStaff() const { return m_pStaff; }
    CDrawnObjectPool* GetDrawnObjectPool() const { return m_pDrawnPool; }
    CPlacementPool* GetHandlePool() const { return m_pHandlePool; }

    // Measures, left to right. The first one sets the line spacing (at least 1) and the space above
    // and below; every measure taken gets that spacing as its line distance in force.
    void AddMeasure(CMeasure* pMeasure);
    const std::vector<CMeasure*>& GetMeasures() const { return m_measures; }
    int GetMeasureCount() const { return int(m_measures.size()); }
    // Null outside the range.
    CMeasure* GetMeasure(int nIndex) const;
    CMeasure* GetFirstMeasure() const { return m_measures.empty() ? nullptr : m_measures.front(); }
    CMeasure* GetLastMeasure() const { return m_measures.empty() ? nullptr : m_measures.back(); }
    // -1 when the measure is not on the staff.
    int IndexOfMeasure(const CMeasure* pMeasure) const;
    // x less the staff's left edge and the widths of the measures before the given one; false (and
    // the result untouched) when the measure is not on the staff.
    bool XInMeasure(const CMeasure* pMeasure, int x, int* pResult) const;

    int GetLeft() const { return m_nLeft; }
    int GetWidth() const { return m_nWidth; }
    void SetHorizontalBounds(int nLeft, int nWidth)
    {
        m_nLeft = nLeft;
        m_nWidth = nWidth;
    }

    int GetLineSpacing() const { return m_nLineSpacing; }
    int GetSpaceAbove() const { return m_nSpaceAbove; }
    int GetSpaceBelow() const { return m_nSpaceBelow; }
    // The distance of augmentation dots from their symbol: the line spacing unless set.
    int GetDotUnit() const { return m_nDotUnit > 0 ? m_nDotUnit : m_nLineSpacing; }
    void SetDotUnit(int nUnit) { m_nDotUnit = nUnit; }

    // The shown staff begins with a tablature clef.
    bool IsTablature() const;
    int GetTablatureValue() const { return m_nTablatureValue; }
    void SetTablatureValue(int nValue) { m_nTablatureValue = nValue; }

    // Drawn objects of the staff: the record learns its staff; an index outside the pool is ignored.
    void AddDrawnObject(int nIndex);
    const std::vector<int>& GetDrawnObjects() const { return m_drawnObjects; }
    // Pool index of the staff's drawn object whose chunk is the given one, -1 when none.
    int FindDrawnObjectIndex(const CChunk* pChunk) const;

    // Handle entries registered on the staff (their records name this staff).
    void AddHandleEntries(const std::vector<int>& indices);
    const std::vector<int>& GetHandleEntries() const { return m_handleEntries; }

    // Drags the handle entry to (x, y). When its chunk moves with the selection, every handle
    // entry of the staff with the same kind and category whose chunk also moves with the selection
    // is moved by the same displacement from its registered place; otherwise the entry's chunk
    // alone is dragged. The chunks get the drag with this staff as its laid-out staff.
    void DragHandle(int nEntry, const TDragInfo& drag, int x, int y, CEditTransaction* pTransaction);

    // Moves the selected notes of the staff's measures (every note of a selected stem, the
    // selected notes of the others) by the steps, and their staff reference one staff down for a
    // positive shift, up for a negative one.
    void MoveSelectedNotes(int nSteps, int nStaffShift, CEditTransaction* pTransaction);

private:
    CStaff* m_pStaff = nullptr;
    CDrawnObjectPool* m_pDrawnPool = nullptr;
    CPlacementPool* m_pHandlePool = nullptr;
    std::vector<CMeasure*> m_measures;
    std::vector<int> m_drawnObjects;
    std::vector<int> m_handleEntries;
    int m_nLeft = 0;
    int m_nWidth = 0;
    int m_nSpaceAbove = 0;
    int m_nSpaceBelow = 0;
    int m_nLineSpacing = 0;
    int m_nDotUnit = 0;
    int m_nTablatureValue = 0;
};

} // namespace qm
