// CZAVSystem: one laid-out line of a part (a system): the run of bar columns it shows with a bar
// slot each (the start and line-end areas of the bar), one laid-out staff per staff shown in it,
// a staff slot per main staff of the part (its vertical place, interpolated for hidden staves),
// the line parameters copied from its first bar, and its height. The geometry steps the part's
// line breaking calls live here.
#pragma once

#include "framework/core/rect.h"
#include "layout/recordpool.h"

#include <array>
#include <memory>
#include <vector>

namespace qm {

class CBarlineChunk;
class CEditTransaction;
class IPageDrawContext;
class CScorePainter;
class CStaff;
class CSystem;
class CZAVPage;
class CZAVStaff;
class CZAVStaffSlotPool;
struct TLayoutPools;

// The areas of one bar of a line, in page units from the bar's left edge.
struct CZAVBarSlot
{
    explicit CZAVBarSlot(CSystem* pBar)
        : pBar(pBar)
    {
    }
    CSystem* pBar;
    int nHalfGap = 0;
    int nClefEnd = 0;
    int nKeyEnd = 0;
    int nTimeEnd = 0;
    int nContentStart = 0;
    int nCourtesyTimeWidth = 0;
    int nCourtesyKeyEnd = 0;
    int nCourtesyWidth = 0;
    int nEndTotal = 0;
};

// The place of one staff of the part in a line (a record of the score's staff-slot pool).
class CZAVStaffSlot
{
public:
    // Allocation: staff, laid-out staff and line cleared.
    void Init(CZAVStaffSlotPool* pPool, int nIndex);
    void Release() { m_pPool = nullptr; }

    CStaff* m_pStaff = nullptr;
    CZAVStaff* m_pLaidOutStaff = nullptr;
    class CZAVSystem* m_pLine = nullptr;
    CZAVStaffSlotPool* m_pPool = nullptr;
    int m_nIndex = -1;
    // The staff's middle below the top line of the line's first laid-out staff.
    int m_nY = 0;
    // The marker triangle as last drawn (device units).
    CRect m_marker;
};

class CZAVStaffSlotPool : public CLayoutPool<CZAVStaffSlot, CZAVStaffSlotPool>
{
};

class CZAVSystem
{
public:
    explicit CZAVSystem(CZAVStaffSlotPool* pSlotPool);
    // Releases the staff slots, then destroys the staves.
    ~CZAVSystem();
    CZAVSystem(const CZAVSystem&) = delete;
    CZAVSystem& operator=(const CZAVSystem&) = delete;

    // --- Bars ----------------------------------------------------------------------------------
    // The first bar gives the line its parameters; every bar adds its natural width and its
    // visible measures to the shown staves.
    void AddBar(CSystem* pBar);
    int GetBarCount() const { return int(m_bars.size()); }
    CZAVBarSlot& GetBarSlot(int nIndex) { return m_bars[std::size_t(nIndex)]; }
    const std::vector<CZAVBarSlot>& GetBarSlots() const { return m_bars; }
    CSystem* GetFirstBar() const { return m_bars.front().pBar; }
    CSystem* GetLastBar() const { return m_bars.back().pBar; }
    // Null out of range.
    CSystem* GetBar(int nIndex) const;
    int GetNaturalWidth() const { return m_nNaturalWidth; }
    int GetBarAreaWidth() const { return m_nBarAreaWidth; }
    bool IsStaffShown(int nStaff) const;

    // --- Parameters ------------------------------------------------------------------------------
    int GetLeftIndent() const { return m_nLeftIndent; }
    int GetRightIndent() const { return m_nRightIndent; }
    // -100 before the first bar.
    int GetLabelOffset() const { return m_nLabelOffset; }
    int GetLineMargin() const { return m_nLineMargin; }
    int GetExtraSpaceAbove() const { return m_nExtraSpaceAbove; }

    // --- Staves --------------------------------------------------------------------------------
    int GetStaffCount() const { return int(m_staves.size()); }
    CZAVStaff* GetStaff(int nIndex) const;
    CZAVStaff* GetFirstStaff() const { return GetStaff(0); }
    CZAVStaff* GetLastStaff() const { return GetStaff(GetStaffCount() - 1); }
    int FindStaff(const CZAVStaff* pStaff) const;
    CZAVStaff* FindStaffOf(const CStaff* pStaff) const;
    bool ShowsStaff(const CStaff* pStaff) const { return FindStaffOf(pStaff) != nullptr; }
    CZAVStaff* GetFirstMainStaff() const { return GetMainStaff(0); }
    CZAVStaff* GetMainStaff(int n) const;
    int CountMainStaves() const;

    // --- Spacing edits (recorded when the transaction records) ----------------------------------
    // Measure parameters 0, 1 and 2 of the staff of laid-out staff nRow to the three values, those
    // whose bit (1, 2, 4) is in nFields: in every bar of the line, or with bToEnd from the line's
    // first bar to the end of the part.
    void ChangeStaffDistances(CEditTransaction* pTransaction, int nRow, const std::array<int, 3>& values,
        unsigned nFields, bool bToEnd);
    // Bar-column parameter 0 (system spacing) of every bar of the line, or to the end of the part.
    void ChangeSpacing(CEditTransaction* pTransaction, int nSpacing, bool bToEnd);
    // Bar-column parameter 4 (top offset) of the line's first bar only.
    void ChangeTopOffset(CEditTransaction* pTransaction, int nOffset);

    // --- Staff slots -----------------------------------------------------------------------------
    const std::vector<int>& GetStaffSlotIndexes() const { return m_staffSlots; }
    CZAVStaffSlot* FindStaffSlot(const CStaff* pStaff) const;
    CZAVStaffSlot* GetStaffSlot(int nIndex) const;
    // Gives the slots back to the pool (a second call finds none).
    void ReleaseStaffSlots();
    // One slot per main staff of the part: the shown ones at their middles, the hidden ones
    // interpolated between their shown neighbours.
    void BuildStaffSlots();

    // --- Page ----------------------------------------------------------------------------------
    CZAVPage* GetPage() const { return m_pPage; }
    void SetPage(CZAVPage* pPage) { m_pPage = pPage; }
    bool IsFirstOfPart() const;
    bool IsFirstOnPage() const;
    bool IsLastOnPage() const;

    // --- Geometry ------------------------------------------------------------------------------
    // Shares the width less the indents among the bars in proportion to their natural widths.
    void SetWidth(int nPrintableWidth);
    // Makes a laid-out staff for every shown staff (at least the first main staff) with the
    // measures of the line's bars; the measures of staves not shown leave the layout.
    void CreateStaves(TLayoutPools& pools);
    // Shrinks the outer spaces of the staves by the excess, unless they sum to less.
    void SqueezeStaves(int nExcess);
    // Extra space above, two line margins and every staff's spaces and height (cached).
    int GetHeight();
    void ComputeBarStarts();
    void ComputeLineEnd();
    void ComputeBarAreas();
    // A line that breaking has filled lays out its staves and bars: ComputeBarAreas.
    void Finish() { ComputeBarAreas(); }
    // The bar areas anew, then the layout pass and the anchors of every staff.
    void LayoutStaves(bool bKeepObjects);
    // The bar areas anew; every staff gives back its drawn objects, anchors and overlays.
    void Invalidate();
    // Vertical places from the top of the page.
    int GetTop() const;
    int GetContentTop() const { return GetTop() + m_nExtraSpaceAbove; }
    // The y of the staff's top line.
    int GetStaffTop(const CZAVStaff* pStaff) const;

    // --- Editing (zavlineediting.cpp) ----------------------------------------------------------
    // Each changes the score, never the layout: the line's bar columns and measures, recorded
    // when the transaction records; the part is broken into lines again afterwards. The line's
    // parameters are those of its first bar.
    // The indents first give every other bar of the line the layout of the bar after the line.
    void SetLeftIndent(CEditTransaction* pTransaction, int nValue);
    void SetRightIndent(CEditTransaction* pTransaction, int nValue);
    void SetLabelOffset(CEditTransaction* pTransaction, int nValue);
    // Every bar of the line, or with bToEnd every bar from the line's first to the part's end.
    void SetLineMargin(CEditTransaction* pTransaction, int nValue, bool bToEnd);
    void SetExtraSpaceAbove(CEditTransaction* pTransaction, int nValue);
    void SetExtraSpaceAboveAll(CEditTransaction* pTransaction, int nValue);
    // Every bar of the line but the first takes the source's measure spacing and parameters 0-4.
    void CopyLayoutToBars(CEditTransaction* pTransaction, CSystem* pSource);
    // CopyLayoutToBars from the bar after the line (the line's first bar when none follows).
    void RefreshInnerBars(CEditTransaction* pTransaction);
    // Natural widths scaled so that the next breaking makes the line wider by the amount.
    void Stretch(CEditTransaction* pTransaction, int nAmount);
    // Natural widths = laid-out widths.
    void FreezeWidths(CEditTransaction* pTransaction);
    // Splits the line's drawing at the barline (x from the line's bar area start): the bar after
    // it begins a line drawn at this line's height. Nothing without a bar on both sides.
    void SplitAtBarline(CEditTransaction* pTransaction, CBarlineChunk* pBarline, int x);
    // Staff kinds: 0 ordinary, 1 ossia above, 2 ossia below the shown staff; x (page units from
    // the staff's left edge) chooses between an existing ossia and a new one. An ordinary staff
    // hidden in this line next to the shown one is shown instead of inserting. The inserted or
    // shown staff; null when the laid-out staff is not in this line.
    CStaff* InsertStaff(CEditTransaction* pTransaction, CZAVStaff* pLaidOut, bool bBelow, int nKind, int x);
    // Space above, space below and line spacing of the staff at the position in the line, in the
    // line's bars or from its first bar to the part's end.
    void SetStaffMeasureParams(
        CEditTransaction* pTransaction, int nPosition, int nAbove, int nBelow, int nSpacing, bool bToEnd);
    // Empties and hides the staff (part staff index) with its ossia staves above and below.
    void ClearStaffGroup(CEditTransaction* pTransaction, int nStaff, bool bToEnd);
    void ShowStaff(CEditTransaction* pTransaction, int nStaff, bool bToEnd);
    // 100 staves by 4 voices: 1 where a laid-out staff holds the voice in this line.
    void GetVoiceTable(int (*pTable)[4]) const;
    // Removes every voice whose entry is 0 from the line's measures (to the part's end with bToEnd).
    void DeleteVoices(CEditTransaction* pTransaction, const int (*pTable)[4], bool bToEnd);
    // The next (previous) line, across pages, has as many bars; otherwise message 61471 and false.
    bool CanMergeWithNext() const;
    bool CanMergeWithPrev() const;
    // Bar by bar the other line's bar merges with this line's; false at the first failure.
    bool MergeWithNext(CEditTransaction* pTransaction);
    bool MergeWithPrev(CEditTransaction* pTransaction);
    // MergeWithPrev under the name the re-link dialog asks it by.
    bool MergeWithPrevious(CEditTransaction* pTransaction) { return MergeWithPrev(pTransaction); }
    // Every bar column of the line gives its k-th visible main-staff measure to main staff
    // table[k] (`CSystem::PermuteRows`); option 8 goes on through the rest of the part.
    void ApplyStaffMap(
        const std::vector<int>& table, int nCount, CEditTransaction* pTransaction, int nOption);
    // --- Showing and hiding staves and voices (zavsystemediting.cpp) ---------------------------
    // Each acts on the line's bars or, with bFollowing, on every bar from the line's first to the
    // end of the part; recorded when the transaction records. Staves are given by their index in
    // the part's full staff list (ossia staves counted).
    // Hides the staff's measures and those of the ossia staves directly above and below it.
    void HideStaff(CEditTransaction* pTransaction, int nStaffListIndex, bool bFollowing);
    // For every laid-out main staff with a row in the table (by its main staff index), the voices
    // whose entry is 0 lose their content.
    void HideVoices(
        CEditTransaction* pTransaction, const std::vector<std::array<int, 4>>& voiceShown, bool bFollowing);

    // --- Drawing (zavpagedrawing.cpp) -----------------------------------------------------------
    // Brackets, braces, staff labels, the staves with their objects, lyrics and overlays, the
    // line's barlines and, with a context, the current line's anchors and staff markers.
    void Draw(CScorePainter& painter, IPageDrawContext* pContext, const CRect* pClip);
    void DrawSelectionBars(CScorePainter& painter);
    void DrawSelectionFill(CScorePainter& painter);
    // --- Painter metrics and hit testing --------------------------------------------------------
    // Registers the staves in the painter's layout cache and builds the staff slots.
    void PrepareMetrics(CScorePainter& painter);
    // The squared distance of the nearest staff (the upper one on ties); the largest int, and
    // the output untouched, without staves. Positions hold a page x and a device y.
    int FindNearestStaff(const CPoint& position, CScorePainter& painter, CZAVStaff** ppStaff) const;
    // The first staff whose bounds hold x and whose five-line band holds y.
    bool FindStaffAt(const CPoint& position, CScorePainter& painter, CZAVStaff** ppStaff) const;
    // The first staff slot whose marker triangle (device units) holds the point.
    CZAVStaffSlot* FindStaffSlotAt(const CPoint& point) const;

private:
    // The bar columns from the line's first to the part's end, or the line's own.
    std::vector<CSystem*> BarsToEdit(bool bToEnd) const;
    CZAVSystem* NeighbourLine(bool bNext) const;
    bool CanMergeWith(bool bNext) const;
    bool MergeWith(CEditTransaction* pTransaction, bool bNext);

    std::vector<std::unique_ptr<CZAVStaff>> m_staves;
    std::vector<CZAVBarSlot> m_bars;
    CZAVPage* m_pPage = nullptr;
    CZAVStaffSlotPool* m_pSlotPool = nullptr;
    std::vector<int> m_staffSlots;
    unsigned m_nHeight = 0;
    int m_nNaturalWidth = 0;
    int m_nBarAreaWidth = 0;
    int m_nLeftIndent = 0;
    int m_nRightIndent = 0;
    int m_nLabelOffset = -100;
    int m_nLineMargin = 0;
    int m_nExtraSpaceAbove = 0;
    std::vector<bool> m_shownStaves;
};

} // namespace qm
