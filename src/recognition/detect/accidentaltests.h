// Tests for one flat or sharp of a key signature at a staff position, and the points-based
// scores of the flat, sharp and natural shapes that the shape measurements in front of note heads
// use as well. A score is 0 (not this accidental) or a confidence in thousandths; a positive score
// writes the candidate box into the caller's record.
#pragma once

#include "framework/core/shortrect.h"

namespace qm {

class CRecogPage;

// The record of one accidental while it is searched: left = window left, top = kind (16 sharp,
// 1 flat), right = window right; once found, its box.
enum : int {
    KEYACC_FLAT = 1,
    KEYACC_SHARP = 16,
};

// The score of a points sum: 0 up to the kind's threshold (flat 18, sharp 33, natural 28), then
// the thousandths of the kind's range above it.
int AccidentalPointsScore(int nKind, int nPoints);
enum : int {
    KEYACC_NATURAL = 8,
};

// g is a staff position code (128 bottom line, 136 top line) on the page's current staff.
int TestFlatAt(CRecogPage& page, TShortRect& record, int g);
int TestSharpAt(CRecogPage& page, TShortRect& record, int g);

// box = (x0, c - D/4, x1, c + D/4); c the row of the position, D the staff height.
int ScoreFlat(CRecogPage& page, const TShortRect& box, TShortRect& record, int c, int D);
// box = (x0, e - u, x1, e + u); h the half width.
int ScoreSharp(CRecogPage& page, const TShortRect& box, TShortRect& record, int e, int h, int u, int D);
// The record box is read (its top and bottom thirds) and replaced by the box when positive.
int ScoreNatural(CRecogPage& page, const TShortRect& box, TShortRect& record, int a, int h, int u, int D);

} // namespace qm
