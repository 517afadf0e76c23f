#include "recognition/detect/locnote.h"

namespace qm {

TLocNote::TLocNote(CLocPage* pOwner)
    : pPage(pOwner)
{
}

TLocNote::TLocNote(
    CLocPage* pOwner, const CRect& headRect, int nStaffPosition, BYTE nAccidentalCode, int nNoteKind)
    : head(headRect)
    , nPosition(nStaffPosition)
    , nAccidental(nAccidentalCode)
    , nKind(nNoteKind)
    , pPage(pOwner)
{
}

void TLocNote::Reset()
{
    CLocPage* pOwner = pPage;
    *this = TLocNote(pOwner);
}

void TLocNote::Set(int nStaffPosition, const CRect& headRect)
{
    nPosition = nStaffPosition;
    head = headRect;
    nTaken = 1;
    nChecked = 0;
    nLeftOfStem = 0;
    nFilled = 0;
    dScore = 0.0;
    nDots = 0;
    nKind = 0;
    accidental.SetRectEmpty();
    dots.SetRectEmpty();
    nAccidental = -1;
    nAccidentalDetail = 0;
}

} // namespace qm
