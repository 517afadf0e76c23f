// The rests of a page. Adding merges the pieces of one rest the detectors report separately;
// the transfer looks for augmentation dots and a fermata beside each rest before inserting it.
#pragma once

#include "recognition/locate/locmgr.h"

namespace qm {

class CLocStave;

struct TLocRest : TLocMgrData
{
    // nValue holds the duration code the builder takes (2 whole, 3 half, 4 on the shorter ones).
    int nSymbolCode = 0;
    CRect fermata; // empty until the transfer finds one
};

class CLocMgrRest : public CLocMgr
{
public:
    // Items here have a layout of their own: the plain record of CLocMgr::Add would be read past.
    void Add(int nStaff, const CRect& rect, int nValue) = delete;
    static constexpr int kMaxDots = 3;

    explicit CLocMgrRest(CLocPage* pPage)
        : CLocMgr(pPage, LOCMGR_REST)
    {
    }

    // Adds the rest, or merges it into a rest of the same stave it belongs to, or drops it as a
    // second report of one.
    void AddRest(int nStaff, const CRect& rect, int nDurationCode, int nSymbolCode);
    const TLocRest& GetRest(int i) const { return ItemAs<TLocRest>(i); }
    // Whether a fermata found beside a rest, grown by half its size each way, holds both points.
    bool FermataCovers(CPoint p, CPoint q) const;
    void TransferItem(int i, CPageScoreBuilder& builder, int nCursor) override;

    // The dots to the right of item i, at most three.
    int CountDots(int i);

protected:
    // The recognition run's tests; a test replaces them with scripted answers.
    // The first dot-sized blob in the box; an empty box when none.
    virtual TRectXYWH FindDot(const TRectXYWH& search, CLocStave& stave);
    virtual bool IsDotAt(const TRectXYWH& dot, CLocStave& stave);
    // A dot found column by column in the box; an empty box when none.
    virtual TRectXYWH FindDotColumn(const TRectXYWH& box, CLocStave& stave);
    // 4 a fermata above, 8 below (with its rectangle), anything else none.
    virtual int FindFermatas(const CRect& rect, int nTop, int nBottom, CLocStave& stave, CRect& fermata);
};

} // namespace qm
