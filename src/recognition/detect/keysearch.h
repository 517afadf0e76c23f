// The key signature after a clef: pattern walks of the sharps and flats of a key at the staff
// positions the clef gives them, and the naturals that cancel a key after a barline.
#pragma once

#include "framework/core/shortrect.h"

#include <vector>

namespace qm {

class CRecogPage;
struct TStaffTrace;

// The seven staff positions of the sharps (F C G D A E B) or flats (B E A D G C F) of a key
// after the clef, in the order of writing; null for a clef without a key pattern.
const int* KeyPattern(int nClef, bool bFlats);

// Walks the pattern from record 0 (window left, kind, window right): the number of accidentals
// found. Octave alternatives only where the pattern allows them.
int WalkKeyAccidentals(CRecogPage& page, TShortRect* pRecords, const int* pPattern, bool bAlternatives,
    const TStaffTrace& trace, bool bLimit);
int TestKeyAccidental(CRecogPage& page, int nKind, TShortRect& record, int g);
// The naturals after the box (in: the place after a barline; out: the naturals' box) cancelling
// accidentals of the key: the number cancelled, 0 for none. The strokes are candidate stroke
// boxes sorted by left edge.
int FindCancellingNaturals(CRecogPage& page, int nClef, int nKey, TShortRect& B, const TStaffTrace& trace,
    const std::vector<TShortRect>& strokes);
// Whether naturals after a barline cancel the old key (codes: count in the low byte, kind in the
// high byte; a new key of 0 is naturals alone): before a key of the other kind, or none, they
// cancel every accidental of the old key; before one of the same kind at most as many as it had.
bool NaturalsCancelKey(int nNewKey, int nNaturals, int nOldKey);

} // namespace qm
