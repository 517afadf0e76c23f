// A note head found on a stem: its rectangle, side, kind, staff position, accidental and dots.
#pragma once

#include "framework/core/rect.h"

namespace qm {

class CLocPage;

struct TLocNote
{
    explicit TLocNote(CLocPage* pPage = nullptr);
    TLocNote(CLocPage* pPage, const CRect& head, int nPosition, BYTE nAccidental, int nKind);

    // Everything to its empty value but the owner; no accidental (-1).
    void Reset();
    // Takes a head at the position; the check flags and the owner stay.
    void Set(int nPosition, const CRect& head);

    int nChecked = 0;
    int nTaken = 0;
    CRect head;
    int nLeftOfStem = 0;
    int nFilled = 0;
    double dScore = 0.0;
    int nPosition = 0; // staff position code
    CRect accidental;
    int nAccidental = -1; // -1: none
    int nAccidentalDetail = 0;
    int nDots = 0;
    CRect dots;
    int nKind = 0;
    BYTE anCheck[2] = { 0, 0 };
    CLocPage* pPage = nullptr;
};

} // namespace qm
