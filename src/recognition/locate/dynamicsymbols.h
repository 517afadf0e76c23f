// The dynamics markings of a page (pppp ... sfz): each manager recognises its own marking in a
// candidate box from the glyph's six shape features and a few letter-shape tests on the
// run-length page, holds the boxes it won, and hands them to the page score as dynamics.
#pragma once

#include "recognition/locate/locmgr.h"

namespace qm {

class CMarkRecognizer;
class CRleImage;

// The profile of a box in a symbol's work array, with its least, largest and rounded mean count.
struct TSymbolProfile
{
    int nMin = 0;
    int nMax = 0;
    int nMean = 0;
    int nCount = 0;
};

// The image access the dynamics and pedal recognisers share.
class CShapeSymbol : public CSymbol
{
public:
    using CSymbol::CSymbol;

protected:
    const CRleImage* Image() const;
    // The line spacing of staff n.
    int Spacing(int n) const;
    // The Euclidean distance of the recogniser's features from the reference.
    static double Distance(const CMarkRecognizer& marks, const int* pReference);
    // Per-column (per-row) ink counts of the box (right and bottom exclusive) into the work
    // array; a box outside the page gives all zero counts.
    TSymbolProfile ColumnProfile(const CRect& box) const;
    TSymbolProfile RowProfile(const CRect& box) const;
    // The run holding (x, y) along row y (column x): true for ink; [start, end).
    bool RowRun(int x, int y, int& start, int& end) const;
    bool ColumnRun(int x, int y, int& start, int& end) const;
};

class CDynamicSymbol : public CShapeSymbol
{
public:
    CDynamicSymbol(
        CLocPage* pPage, int nKind, int nCommand, std::initializer_list<int> reference, int nThreshold);

    // The kind of dynamics chunk a command stands for (5, "p", for any id not listed; sf and sfz
    // have kinds of their own).
    static int DynamicKindOf(int nCommand);
    void TransferItem(int i, CPageScoreBuilder& builder, int nCursor) override;

    // Letter tests on a box of a staff of line spacing sp.
    bool IsLetterP(const CRect& box, int sp) const;
    bool IsRightHalfP(const CRect& box, int sp) const;
    bool HasThreeLegs(const CRect& box, int sp) const;
    bool IsLetterF(const CRect& box, int sp) const;

protected:
    // The distance when the features lie within the threshold of the reference, else -1.
    int Within(const CMarkRecognizer& marks) const;
    // The least distance across the page from a mark to a note head of staff n.
    int HeadOffset(const CRect& rect, int n) const;
    // The least white between the mark and the ink above (below) it across its columns, at
    // most nLimit.
    int Clearance(const CRect& rect, bool bUp, int nLimit) const;
    // Whether the page writes its dynamics over their staves: some mark stands over the first
    // staff and none under the last.
    bool MarksStandOverTheirStaves() const;
    // Whether a line of text, as of lyrics, stands across the mark's columns between rows yFrom
    // and yTo, staff n giving the space.
    bool TextLineBetween(const CRect& rect, int n, int yFrom, int yTo) const;
    // Whether a mark between staff nUpper and the next staff, of another system, nAbove pixels
    // under the one and nBelow over the other, belongs to the upper one.
    bool BelongsToUpper(const CRect& rect, int nUpper, int nAbove, int nBelow) const;
};

// The markings the page never recognises: their managers hold nothing.
class CDynamicPPPP : public CDynamicSymbol
{
public:
    explicit CDynamicPPPP(CLocPage* pPage);
};
class CDynamicPPP : public CDynamicSymbol
{
public:
    explicit CDynamicPPP(CLocPage* pPage);
};
class CDynamicFFF : public CDynamicSymbol
{
public:
    explicit CDynamicFFF(CLocPage* pPage);
};
class CDynamicFFFF : public CDynamicSymbol
{
public:
    explicit CDynamicFFFF(CLocPage* pPage);
};

#define QM_DECLARE_DYNAMIC(Name)                                                                             \
    class Name : public CDynamicSymbol                                                                       \
    {                                                                                                        \
    public:                                                                                                  \
        explicit Name(CLocPage* pPage);                                                                      \
        int Recognize(const CRect& rect, int nStave, void* pContext) override;                               \
    }

QM_DECLARE_DYNAMIC(CDynamicPP);
QM_DECLARE_DYNAMIC(CDynamicP);
QM_DECLARE_DYNAMIC(CDynamicMP);
QM_DECLARE_DYNAMIC(CDynamicFP);
QM_DECLARE_DYNAMIC(CDynamicMF);
QM_DECLARE_DYNAMIC(CDynamicF);
QM_DECLARE_DYNAMIC(CDynamicFF);
QM_DECLARE_DYNAMIC(CDynamicSF);
QM_DECLARE_DYNAMIC(CDynamicSFZ);

#undef QM_DECLARE_DYNAMIC

} // namespace qm
