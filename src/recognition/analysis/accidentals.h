// Accidentals in front of the note heads of a stem: each head looks left of itself for a double
// sharp, a sharp or natural and a flat or double flat; heads whose accidentals claim the same ink
// are reconciled, and one head's result steers where its neighbours look, until nothing changes.
#pragma once

#include "framework/core/shortrect.h"

#include <cstdint>

namespace qm {

class CRecogPage;
class CRleImage;
struct TStaffLineSample;
struct TStaffTrace;

// Accidental codes.
enum : int {
    ACC_NONE = 0,
    ACC_NATURAL = 8,
    ACC_FLAT = 32,
    ACC_DOUBLE_FLAT = 48,
    ACC_SHARP = 128,
    ACC_DOUBLE_SHARP = 192,
};

// A found accidental: its box, code and score in thousandths (0: none).
struct TAccidentalCandidate
{
    TShortRect rect {};
    int code = 0;
    int score = 0;
};

// One head of the search.
struct TAccidentalHead
{
    bool dirty = true;
    int y = 0; // centre row
    int position = 0; // staff position in half spaces
    TAccidentalCandidate result;
};

// The search over the heads of one stem (at most kMaxHeads). How one head is measured is the
// subclass's; the reconciliation is shared.
class CAccidentalSearch
{
public:
    static constexpr int kMaxHeads = 16;

    virtual ~CAccidentalSearch() = default;
    // Codes hold the heads' staff positions on entry and the accidental codes (0 none) on return;
    // a head with an accidental gets the accidental's box as its rectangle. True when at least one
    // head got an accidental.
    bool Run(TShortRect* pHeads, int* pCodes, int nHeads);

protected:
    // Looks left of the head (its left edge ends the search) and answers the chosen accidental.
    virtual TAccidentalCandidate MeasureHead(const TAccidentalHead& head, const TShortRect& rect) = 0;
    // The largest column count of the box; decides between equal scores.
    virtual int BoxColumnMax(const TShortRect& box) = 0;
};

// Intersection area × 1000 / a's area; 0 when they do not meet (or a is empty).
int RectOverlapPermille(const TShortRect& a, const TShortRect& b);
// The bounding rectangle of both.
TShortRect UnionShortRect(const TShortRect& a, const TShortRect& b);
// Walking left from start: the first index whose value equals the level, otherwise the last index
// of the first stretch above level - tolerance; -1 when none.
int FindProfileLevel(const std::int16_t* pProfile, int nStart, int nLevel, int nTolerance);
// The double sharp's score from its points (0 below 18).
int DoubleSharpScore(int nPoints);
// A sharp below 150 counts as none; a natural wins only with the higher score.
int ChooseSharpOrNatural(int nSharp, int nNatural, int& nCode);

// A cautionary accidental's parenthesis just left of edge (exclusive), around row y, a closing or
// an opening one: within half a staff space, a thin upright stroke (at most half a space across in
// the band a third of a space either side of y) with background behind it, whose ink (staff lines
// left out) reaches 1.2 to 2.6 spaces tall, centred within 0.6 of a space of y. Its left column;
// -1 for none. With bPastHeadInk the half space counts from the end of a short stroke at edge (a
// slanted head's ink left of its box).
int ParenthesisLeftOf(
    const CRleImage& rle, int edge, int y, int space, bool bClosing, bool bPastHeadInk = false);

// The measurements left of one head; the work array holds 4 × (H + 16) counts.
int MeasureDoubleSharp(
    CRecogPage& page, const TShortRect& head, int y, int H, TShortRect& out, std::int16_t* pWork);
// bParenthesis: a sharp is also looked for with a closing parenthesis cut off its box (a lone head:
// in a chord the ink left over may be another head's accidental).
int FindSharpOrNatural(CRecogPage& page, const TShortRect& head, int y, int H, TShortRect& out,
    std::int16_t* pWork, const TStaffTrace& trace, int& nCode, const TStaffLineSample& first,
    bool bParenthesis = false);
int FindFlat(CRecogPage& page, const TShortRect& head, int y, int H, TShortRect& out, std::int16_t* pWork,
    const TStaffTrace& trace, const TStaffLineSample& first);

} // namespace qm
