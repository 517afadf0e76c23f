// The key signatures of a page. They come from the tracing at the start of each stave and from a
// page-wide run of the accidental recognisers, whose duplicates are removed and whose groups are
// merged with what the tracing found. Two passes remove stems that are really accidentals and
// weak signatures that are really the accidentals of notes.
#pragma once

#include "recognition/locate/locmgr.h"

#include <vector>

namespace qm {

struct TLocKeySign;

struct TLocKeySignItem : TLocMgrData
{
    static constexpr int kMaxBoxes = 8;

    // Adds a box to the accidentals or to the naturals (the first eight of a group are kept).
    void AddBox(const CRect& box, bool bNatural);
    int BoxCount() const { return nCount + nNaturals; }
    // Whether the accidentals are sharps, as many as the naturals, each lying on a natural's box
    // over more than half the narrower width.
    bool AccidentalsAreTheNaturals() const;

    int nFlat = 0; // 1 flats, 0 sharps
    int nCount = 0;
    CRect aBoxes[kMaxBoxes];
    int nRecognised = 0; // 1 from the recognisers, 0 from the tracing
    CRect aNaturals[kMaxBoxes];
    int nNaturals = 0;
};

class CLocMgrKeySign : public CLocMgr
{
public:
    // Items here have a layout of their own: the plain record of CLocMgr::Add would be read past.
    void Add(int nStaff, const CRect& rect, int nValue) = delete;
    explicit CLocMgrKeySign(CLocPage* pPage)
        : CLocMgr(pPage, LOCMGR_KEYSIGN)
    {
    }

    const TLocKeySignItem& GetItem(int i) const { return ItemAs<TLocKeySignItem>(i); }
    // A signature the tracing found: the first eight boxes of the count are kept, and the box of
    // the naturals cancelling the key before it when there are any.
    void AddFromTracing(
        int nStaff, int nFlat, int nCount, const TShortRect* pBoxes, const CRect* pNaturals = nullptr);
    // The symbol pipeline's entry for a signature its key search found at a staff start.
    void AddSignature(int nStaff, int nFlat, int nCount, const TShortRect* pBoxes)
    {
        AddFromTracing(nStaff, nFlat, nCount, pBoxes);
    }
    // Runs the six recognisers over every stave, removes their duplicates and merges the rest.
    void Locate();
    // The recognisers' groups (sharps of the treble, flats of the treble, sharps of the bass, the
    // flats of every clef, sharps after any clef, naturals) once recognised.
    void MergeRecognised(std::vector<std::vector<TLocKeySign>>& groups);
    // Of two records of one stave overlapping by 15 % of the narrower width, the one with more
    // accidentals stays, on a tie the one further left.
    static void RemoveDuplicateRecords(std::vector<std::vector<TLocKeySign>>& groups);
    // A recognised group of sharps or flats: dropped, replacing the signatures it overlaps, or
    // added.
    void AddRecognised(int nStaff, int nFlat, int nCount, const TRectXYWH* pBoxes);
    // Naturals in front of a signature join it; false when they overlap one instead.
    bool AddNaturals(const TLocKeySign& record);
    void RemoveStemsOnAccidentals();
    void RemoveStemsNearSignatures();

    void TransferItem(int i, CPageScoreBuilder& builder, int nCursor) override;
    void AddRectsTo(std::vector<CRect>& mask) const override;
};

} // namespace qm
