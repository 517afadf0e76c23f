// Location managers: the symbols of one kind located on a page. Each item carries its stave,
// its rectangle (page pixels, right and bottom exclusive) and a value whose meaning the kind
// gives; kinds that need more data use larger records that begin with the same fields. Passes
// add, prune and cross-check the items; at the end of the page the manager sorts them into staff
// order and hands each one to the page score builder.
#pragma once

#include "recognition/detect/locbeam.h"

#include "framework/core/rect.h"
#include "framework/core/shortrect.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace qm {

class CLocPage;
class CPageScoreBuilder;
struct TStaffParamTable;

struct TLocMgrData
{
    TLocMgrData() = default;
    TLocMgrData(int staff, const CRect& r, int value)
        : nStaff(staff)
        , rect(r)
        , nValue(value)
    {
    }
    virtual ~TLocMgrData() = default;

    int nStaff = 0;
    CRect rect;
    int nValue = 0;
};

// The managers of a location set, as the builder is told when a manager hands over.
enum ELocMgrKind : int {
    LOCMGR_BARLINE,
    LOCMGR_KEYSIGN,
    LOCMGR_TIMESIGN,
    LOCMGR_CLEF,
    LOCMGR_BEAM,
    LOCMGR_STEMS,
    LOCMGR_REST,
    LOCMGR_STEM_BEAM_PART,
    LOCMGR_PEDAL_PED,
    LOCMGR_PEDAL_STAR,
    LOCMGR_DYN_PPPP,
    LOCMGR_DYN_PPP,
    LOCMGR_DYN_PP,
    LOCMGR_DYN_P,
    LOCMGR_DYN_MP,
    LOCMGR_DYN_FP,
    LOCMGR_DYN_MF,
    LOCMGR_DYN_F,
    LOCMGR_DYN_FF,
    LOCMGR_DYN_FFF,
    LOCMGR_DYN_FFFF,
    LOCMGR_DYN_SF,
    LOCMGR_DYN_SFZ,
    LOCMGR_ARC_DETECTOR,
    LOCMGR_JUMPS,
    LOCMGR_MULTIREST,
    LOCMGR_GRACE_NOTES,
    LOCMGR_MEASURE_REPEAT,
    LOCMGR_LONG_PEDAL,
    LOCMGR_OCTAVE_LINES,
    LOCMGR_TRILL,
    LOCMGR_FINGERING,
    LOCMGR_RUBBISH,
    LOCMGR_GUITAR,
    LOCMGR_GUITAR_CHORD,
    LOCMGR_TEXT,
    LOCMGR_OSSIA,
};

// Whether two rectangles meet, touching edges included.
inline bool RectsMeet(const CRect& a, const CRect& b)
{
    return a.bottom >= b.top && b.bottom >= a.top && b.right >= a.left && a.right >= b.left;
}

class CLocMgr
{
public:
    CLocMgr(CLocPage* pPage, int nKind);
    virtual ~CLocMgr();
    CLocMgr(const CLocMgr&) = delete;
    CLocMgr& operator=(const CLocMgr&) = delete;

    int GetKind() const { return m_nKind; }
    CLocPage* GetPage() const { return m_pPage; }

    // Staff order: ascending staves, right to left within a stave. Only a negative result counts.
    virtual int Compare(int i, int j) const;
    virtual void Swap(int i, int j);
    virtual int GetCount() const { return int(m_items.size()); }
    // The item slots held; 0 after RemoveAll.
    int GetCapacity() const { return int(m_items.capacity()); }
    // Inserts item i through the builder's cursor, already on the item's staff.
    virtual void TransferItem(int i, CPageScoreBuilder& builder, int nCursor);
    virtual void RemoveAll();
    // The kind's own pass over its items; by default sorting them.
    virtual void Process();
    // Sorts the items and inserts each one. An item whose staff the builder cannot place is
    // skipped rather than inserted on whatever staff the cursor held before.
    virtual void TransferToScore(CPageScoreBuilder& builder, int nCursor);
    // Appends the rectangles to be hidden from the page, in item order. The managers only name
    // rectangles: the page gathers those of every manager and draws the mask itself, so no
    // manager needs the bitmap.
    virtual void AddRectsTo(std::vector<CRect>& mask) const;
    // The largest overlap area of the rectangle with an item's rectangle; 0 without items.
    virtual int MaxOverlap(const TRectXYWH& rect) const;

    void Add(int nStaff, const CRect& rect, int nValue);
    // The item forms of the kinds: a one-byte code (jumps, measure repeats), the rectangle alone
    // (trills), and a copied list of x positions (long pedals, whose items have that layout).
    void AddWithCode(int nStaff, const CRect& rect, BYTE nCode) { Add(nStaff, rect, nCode); }
    void AddRectOnly(int nStaff, const CRect& rect) { Add(nStaff, rect, 0); }
    void AddWithList(int nStaff, const CRect& rect, const std::vector<int>& list);
    // Appends the item unless existing items already cover 70 % of its area.
    void AddIfFree(int nStaff, const CRect& rect);
    // The first item touching the rectangle (edges included) replaces it: its index, or -1.
    int FindTouchingIndex(CRect& rect) const;
    bool FindTouching(CRect& rect) const { return FindTouchingIndex(rect) >= 0; }
    // Item i: CLocExc_BadNum(i) outside 0 .. count - 1. In line: passes walk every item per
    // candidate.
    TLocMgrData& GetAt(int i)
    {
        if (i < 0 || i >= int(m_items.size()))
            ThrowBadNum(i);
        return *m_items[std::size_t(i)];
    }
    const TLocMgrData& GetAt(int i) const { return const_cast<CLocMgr*>(this)->GetAt(i); }
    void RemoveAt(int i);
    void SortItems();
    // Whether items cover the rectangle by at least the threshold (per mille of its area).
    bool IsCovered(const TRectXYWH& rect, int nPerMille) const;
    // The first item whose rectangle meets the rectangle; -1 when none.
    int FindMeeting(const CRect& rect) const;
    // Whether the manager holds an item meeting the rectangle.
    bool Matches(const CRect& rect) const { return FindMeeting(rect) >= 0; }

protected:
    // Appends a record of the kind's own layout.
    void Append(std::unique_ptr<TLocMgrData> pItem) { m_items.push_back(std::move(pItem)); }
    // Inserts a record before item i (at the end for the count).
    void Insert(int i, std::unique_ptr<TLocMgrData> pItem)
    {
        m_items.insert(m_items.begin() + std::clamp(i, 0, int(m_items.size())), std::move(pItem));
    }
    template <typename T> T& ItemAs(int i) { return static_cast<T&>(GetAt(i)); }
    template <typename T> const T& ItemAs(int i) const { return static_cast<const T&>(GetAt(i)); }

private:
    [[noreturn]] static void ThrowBadNum(int i);

    CLocPage* m_pPage;
    int m_nKind;
    std::vector<std::unique_ptr<TLocMgrData>> m_items;
};

// A manager that can also tell its symbol in a candidate rectangle.
class CSymbol : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;
    // The distance of the candidate from the symbol (smaller is nearer); -1 when it is not one.
    virtual int Recognize(const CRect& rect, int nStave, void* pContext);

    // Borrowed from the page and the locator: the staff table and a 16-bit work array with one
    // entry per page column.
    void SetStaffTable(const TStaffParamTable* pTable) { m_pStaffTable = pTable; }
    void SetProfileBuffer(std::int16_t* pProfile) { m_pProfile = pProfile; }
    int GetCommand() const { return m_nCommand; }
    int GetThreshold() const { return m_nThreshold; }
    const int* GetReference() const { return m_aReference; }

protected:
    const TStaffParamTable* m_pStaffTable = nullptr;
    int m_nCommand = 0;
    std::int16_t* m_pProfile = nullptr;
    int m_aReference[6] = {};
    int m_nThreshold = 20;
};

} // namespace qm
