// The vertical bar finder: short vertical black bars near one staff, found column by column in
// three regions around the staff. A page keeps two finders that differ only in the widest bar
// they accept: the narrow one's bars become the stave's stems, the wide one's its stem
// candidates.
#pragma once

#include "framework/core/rect.h"

#include <cstdint>
#include <vector>

namespace qm {

class CLocMgr;
class CLocPage;
class CRleImage;
struct TStaffTrace;

// A bar: columns x0 .. x1 - 1, rows y0 .. y1 - 1.
struct TVerticalBar
{
    std::int16_t x0 = 0;
    std::int16_t y0 = 0;
    std::int16_t x1 = 0;
    std::int16_t y1 = 0;

    int Height() const { return y1 - y0; }
    CRect ToRect() const { return CRect(x0, y0, x1, y1); }
    bool operator==(const TVerticalBar& other) const
    {
        return x0 == other.x0 && y0 == other.y0 && x1 == other.x1 && y1 == other.y1;
    }
};

class CVerticalBarFinder
{
public:
    static constexpr int kMaxBars = 1000;
    static constexpr int kRegions = 3;

    CVerticalBarFinder(const CRleImage* pImage, CLocPage* pPage);

    void Clear();
    // A new key empties the list and forgets the traces.
    void SetKey(int nKey);
    int GetKey() const { return m_nKey; }
    // Items a bar must not run into (either may be null).
    void SetManagers(const CLocMgr* pClefs, const CLocMgr* pGuitar);
    // Scans the three regions (right and bottom exclusive) around the current staff, with the
    // staves above and below (either may be null); nWidthLimit -1 takes the default limit.
    int Run(const TStaffTrace* pAbove, const TStaffTrace* pCurrent, const TStaffTrace* pBelow,
        const CRect (&regions)[kRegions], int nWidthLimit);
    // Drops bars that lie inside a list neighbour.
    int RemoveContained();
    // Adds in order (descending x0, then descending y0), merging with a bar it matches; 0 when the
    // list is full.
    int Add(const TVerticalBar& bar);

    const std::vector<TVerticalBar>& Bars() const { return m_bars; }
    int GetCount() const { return int(m_bars.size()); }
    // max(6, trunc((line thickness / 5 + 2) × 1.3)).
    static int DefaultWidthLimit(const TStaffTrace& trace);
    int GapLimit() const { return m_nGap; }
    int Threshold() const { return m_nThreshold; }
    int WidthLimit() const { return m_nWidthLimit; }

private:
    struct TRun
    {
        bool bInk = false;
        int start = 0;
        int end = 0; // exclusive
    };
    TRun RunAt(int x, int y) const;
    bool IsLongGap(const TRun& run) const { return !run.bInk && run.end - run.start > m_nGap; }
    // 1 with the gap when the row lies in a white gap longer than the limit, else 0 with the
    // segment through it (white gaps up to the limit bridged).
    int FindSegment(int x, int row, int& nStart, int& nEnd) const;
    void ScanRegion(int r);
    bool FitRows(TVerticalBar& bar) const;
    bool FitColumns(TVerticalBar& bar) const;
    bool NearOwnStaff(const TVerticalBar& bar) const;
    // The tablature and clef boxes trim a bar alike; a clef's box alone lets a stem cross it.
    bool ClipByGuitar(TVerticalBar& bar) const { return ClipByItems(bar, m_pGuitar); }
    bool ClipByClefs(TVerticalBar& bar) const { return ClipByItems(bar, m_pClefs); }
    bool ClipByItems(TVerticalBar& bar, const CLocMgr* pItems) const;
    bool FitAndClip(TVerticalBar& bar) const;
    bool Merge(int a, const TVerticalBar& bar);
    void InsertOrdered(const TVerticalBar& bar);

    const CRleImage* m_pImage;
    CLocPage* m_pPage;
    const CLocMgr* m_pClefs = nullptr;
    const CLocMgr* m_pGuitar = nullptr;
    int m_nKey = 0;
    int m_nSpan = 2;
    int m_nThreshold = 0;
    int m_nGap = 0;
    int m_nWidthLimit = 0;
    int m_nSpacing = 0;
    const TStaffTrace* m_apTraces[3] = {};
    CRect m_aRegions[kRegions];
    // The column profile of a region with one zeroed entry after it.
    std::vector<std::int16_t> m_profile;
    std::vector<TVerticalBar> m_bars;
};

} // namespace qm
