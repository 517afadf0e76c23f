// The sustain-pedal marks of a page: the Ped. sign (pedal down) and the star (pedal up). Each
// manager recognises its mark in a candidate box as the dynamics do and hands its boxes to the
// page score as pedal chunks.
#pragma once

#include "recognition/locate/dynamicsymbols.h"

namespace qm {

class CPedalSymbol : public CShapeSymbol
{
public:
    CPedalSymbol(
        CLocPage* pPage, int nKind, int nCommand, std::initializer_list<int> reference, int nThreshold);

    void TransferItem(int i, CPageScoreBuilder& builder, int nCursor) override;

protected:
    int Within(const CMarkRecognizer& marks) const;
    // The y of the top line of staff n at column x; false without such a staff.
    bool TopLineY(int n, int x, int& y) const;
};

class CPedalPed : public CPedalSymbol
{
public:
    explicit CPedalPed(CLocPage* pPage);
    int Recognize(const CRect& rect, int nStave, void* pContext) override;
};

class CPedalStar : public CPedalSymbol
{
public:
    explicit CPedalStar(CLocPage* pPage);
    int Recognize(const CRect& rect, int nStave, void* pContext) override;
};

} // namespace qm
