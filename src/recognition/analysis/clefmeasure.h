// How likely a box on the current staff holds a bass, treble or C clef: shape features from the
// box's projections and single runs, scored with the clef tables. The box's top and bottom are the
// staff's top and bottom lines; each measurement rewrites the box to the clef it measured.
#pragma once

#include "framework/core/shortrect.h"

#include <cstdint>

namespace qm {

class CRecogPage;
class CRleImage;

// The work array must hold 18 × H + 2 × W counts (H, W the box's height and width).
inline int ClefWorkSize(const TShortRect& box)
{
    return 18 * (box.bottom - box.top + 2) + 2 * (box.right - box.left + 2) + 64;
}

// nMode: 1 at a staff start, 0 inside a staff.
double MeasureBassClef(CRecogPage& page, TShortRect& box, std::int16_t* pWork, int nMode);
double MeasureTrebleClef(CRecogPage& page, TShortRect& box, std::int16_t* pWork, int nMode);
double MeasureCClef(CRecogPage& page, TShortRect& box, std::int16_t* pWork);

// The staff-start decision from the three best scores: the clef code, or kClefAskPercussion when no
// score reaches its threshold and the percussion test decides.
constexpr int kClefAskPercussion = -1;
int ChooseStaffClef(double bass, double treble, double c, int nCCode);

// What a clef search inside a staff does with a new good box while it holds a pending one: take it
// as the pending box, flush the pending box first (the two share no column), or keep the pending
// box (they share columns and the new one scores lower; an equal score gives way to the later box).
enum class EPendingClef { take, flushAndTake, keep };
EPendingClef ChoosePendingClef(
    bool bPending, const TShortRect& pending, double pendingScore, const TShortRect& box, double score);

// The small 8 of a treble clef that sounds an octave lower: ink standing clear below the clef's tail,
// under the clef, one to two staff spaces tall and about a space wide (not the solid ball the tail
// curls into, broken off it), or joined to the tail and taking it more than two spaces under the
// bottom line. The clef box spans the clef's
// columns; nBottomLine is the row of the staff's bottom line and nSpace its line spacing.
bool HasOctaveMarkBelow(const CRleImage& rle, const TShortRect& clef, int nBottomLine, int nSpace);

// The frame every engraving gives a C clef, for boxes the C measurement left in doubt: ink about the
// staff's height (nStaffHeight, outer line to outer line), none from half a space to one and a half
// beyond it, and a column in its left third inked from end to end. Treble clefs reach far beyond the staff,
// bass clefs have no such bar, the percussion clef's bars span the middle spaces only.
bool HasCClefFrame(const CRleImage& rle, const TShortRect& clef, int nStaffHeight);

// The two dots of a bass clef, for boxes the bass measurement left in doubt (clefs drawn at cue
// size): a small blob standing free in each space beside the staff's second line from the top,
// one above the other, right of the body, and no column of the body inked over two and a half
// spaces. Heads with stems, flags and beams have that column; a repeat sign's dots flank the
// middle line and time signatures' digits are no small blobs. pLineRows: the rows of the five
// lines at the clef, top first; nUnit the lines' thickness; nRight the column the dots end before
// (a barline).
bool HasBassClefDots(
    const CRleImage& rle, const TShortRect& clef, const int* pLineRows, int nUnit, int nRight);

} // namespace qm
