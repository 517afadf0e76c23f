/*
 * Fills and clears the fields of a note record and sizes the square around a head. An accidental
 * code of -1 means none, and clearing and copying both rely on it.
 */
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
    // The owner is set aside because the assignment overwrites every field.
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

void TLocNote::SetAccidental(int nCode, const TShortRect& rect, int nValue)
{
    nAccidental = nCode;
    accidental = CRect(rect.left, rect.top, rect.right, rect.bottom);
    nAccidentalDetail = nValue;
}

void TLocNote::ClearAccidental()
{
    accidental.SetRectEmpty();
    nAccidental = -1;
    nAccidentalDetail = 0;
}

void TLocNote::CopyAccidental(TLocNote& destination, const TLocNote& source)
{
    // A source without an accidental leaves the destination's own in place; the detail value is
    // not carried over.
    if (source.nAccidental == -1)
        return;
    destination.nAccidental = source.nAccidental;
    destination.accidental = source.accidental;
}

void TLocNote::SetDot(int nValue, const CRect& rect)
{
    nDots = nValue;
    dots = rect;
}

TRectXYWH SquareAroundRect(const TRectXYWH& rect, int a)
{
    // Integer halves: a = 5 gives half 7 and side 14. A rectangle at x 10, width 5, has centre 12,
    // so the square starts at 5.
    const int half = 3 * a / 2;
    return TRectXYWH { (2 * rect.x + rect.width - 1) / 2 - half, (2 * rect.y + rect.height - 1) / 2 - half,
        2 * half, 2 * half };
}

} // namespace qm
