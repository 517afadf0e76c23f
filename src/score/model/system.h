// CSystem: one bar column of a part, the vertical slice that holds one measure for every staff row
// ("syst"). This build holds what measures and their timing need: the measure slots (which it
// owns), bar index, widths and the content area, the time signature in force, the full-length flag,
// the multi-measure-rest count and the content length. Its record, barlines, system manager and
// operations come with the part-structure work.
#pragma once

#include "score/model/scoreobject.h"

#include <vector>

namespace qm {

class CMeasure;
class CTimeSignatureChunk;

class CSystem : public CScoreObject
{
public:
    static const DWORD TAG;
    static constexpr int DEFAULT_WIDTH = 10668;

    CSystem(DWORD id, int nMeasureCount, int nBarIndex);
    // Deletes its measures and leaves its time signature's columns.
    ~CSystem() override;

    int GetBarIndex() const { return m_nBarIndex; }
    void SetBarIndex(int nIndex) { m_nBarIndex = nIndex; }

    int GetMeasureCount() const { return int(m_measures.size()); }
    // The measure of a staff row, null outside the slots.
    CMeasure* GetMeasure(int nRow) const;
    // Stores the measure at a row (growing the slots) and makes this its bar column.
    void SetMeasure(int nRow, CMeasure* pMeasure);
    // Returns the measure of a row and empties the slot.
    CMeasure* TakeMeasure(int nRow);
    CMeasure* FindMeasure(DWORD id) const;
    int IndexOfMeasure(const CMeasure* pMeasure) const;

    // Width in page units (at least 1); the current width is the width at the layout's zoom.
    int GetWidth() const { return m_nWidth; }
    void SetWidth(int nWidth);
    int GetCurrentWidth() const { return m_nCurrentWidth; }
    void ScaleWidth(double dZoom);
    // Set by the laid-out line: where the content starts in the bar and the room kept at its end.
    int GetLeadingSpace() const { return m_nLeadingSpace; }
    void SetLeadingSpace(int nSpace) { m_nLeadingSpace = nSpace; }
    int GetTrailingSpace() const { return m_nTrailingSpace; }
    void SetTrailingSpace(int nSpace) { m_nTrailingSpace = nSpace; }

    CTimeSignatureChunk* GetTimeSignature() const { return m_pTimeSignature; }
    // Leaves the old time signature's columns (deleting it when unused), joins the new one's, then
    // every measure checks its timing against it.
    void SetTimeSignature(CTimeSignatureChunk* pTimeSignature);
    // A time signature being destroyed.
    void ForgetTimeSignature(const CTimeSignatureChunk* pTimeSignature)
    {
        if (m_pTimeSignature == pTimeSignature)
            m_pTimeSignature = nullptr;
    }
    // The bar plays for the full length of its time signature.
    bool IsFullLength() const { return m_bFullLength; }
    void SetFullLength(bool bFullLength) { m_bFullLength = bFullLength; }
    int GetMultiRestCount() const { return m_nMultiRestCount; }
    void SetMultiRestCount(int nCount) { m_nMultiRestCount = nCount; }

    // The largest actual length among its measures.
    DWORD GetContentLength() const { return m_contentLength; }
    void UpdateContentLength();
    // Every measure recomputes its timing.
    void RecalcMeasureTimes();

private:
    int m_nMultiRestCount = 0;
    int m_nBarIndex;
    std::vector<CMeasure*> m_measures;
    int m_nWidth = DEFAULT_WIDTH;
    int m_nCurrentWidth = DEFAULT_WIDTH;
    int m_nLeadingSpace = 0;
    int m_nTrailingSpace = 0;
    bool m_bFullLength = true;
    DWORD m_contentLength = 0;
    CTimeSignatureChunk* m_pTimeSignature = nullptr;
};

} // namespace qm
