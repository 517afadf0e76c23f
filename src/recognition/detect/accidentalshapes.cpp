#include "recognition/detect/accidentalshapes.h"

#include "recognition/detect/accidentaltests.h"

namespace qm {

// The box spans the accidental's columns over the staff; y is the row of the head's position and
// H the staff height. Sharps and naturals are scored over two fifths of the staff either side of
// the row: only that tall a box shows a natural's left stroke reaching higher and its right stroke
// lower, which tells it from a sharp, and only with u the box's half height do the natural's row
// rules (u -+ H/8 from the top) read the rows of its bars, an eighth of the staff off the row.

int MeasureSharp(CRecogPage& page, const TShortRect& box, int y, int H, std::int16_t* /*pWork*/)
{
    const int u = 2 * (H / 5);
    TShortRect scored;
    scored.Set(box.left, y - u, box.right, y + u);
    TShortRect record = box;
    return ScoreSharp(page, scored, record, y, box.Width() / 2, u, H);
}

int MeasureNatural(CRecogPage& page, const TShortRect& box, int y, int H, std::int16_t* /*pWork*/)
{
    const int u = 2 * (H / 5);
    TShortRect scored;
    scored.Set(box.left, y - u, box.right, y + u);
    TShortRect record = scored;
    return ScoreNatural(page, scored, record, y, box.Width() / 2, u, H);
}

int MeasureFlat(CRecogPage& page, const TShortRect& box, int y, int H, std::int16_t* /*pWork*/)
{
    TShortRect scored;
    scored.Set(box.left, y - H / 4, box.right, y + H / 4);
    TShortRect record = box;
    return ScoreFlat(page, scored, record, y, H);
}

} // namespace qm
