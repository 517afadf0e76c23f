/*
 * Converts lengths by testing the unit pairs in turn, and reads paper sizes from a small table in
 * inches.
 */
#include "framework/core/lengthunits.h"

namespace qm {

namespace {

constexpr double kMetresPerInch = 0.0254;

struct TPaperSize
{
    double width;
    double height;
};

constexpr TPaperSize kPaperSizes[] = {
    { 8.5, 11.0 },
    { 8.284, 11.716 },
    { 8.5, 14.0 },
};

const TPaperSize& PaperSize(int nPaper)
{
    // The bound follows the table's length, so an added row needs no change here. With three rows,
    // -1 and 3 both give row 0.
    return nPaper >= 0 && nPaper < int(sizeof(kPaperSizes) / sizeof(kPaperSizes[0])) ? kPaperSizes[nPaper]
                                                                                     : kPaperSizes[0];
}

} // namespace

double ConvertUnits(double value, int nFromUnit, int nToUnit, int nPixelsPerUnit)
{
    if (nFromUnit == nToUnit)
        return value;
    // An unknown resolution (0) gives 0, not an infinite length.
    if (nFromUnit == UNIT_PIXELS && (nToUnit == UNIT_INCHES || nToUnit == UNIT_METRES))
        return nPixelsPerUnit != 0 ? value / nPixelsPerUnit : 0.0;
    // The result is not rounded: 2.55 inches at 100 dots per inch give about 255 pixels, 2.555
    // about 255.5.
    if (nToUnit == UNIT_PIXELS && (nFromUnit == UNIT_INCHES || nFromUnit == UNIT_METRES))
        return value * nPixelsPerUnit;
    if (nFromUnit == UNIT_INCHES && nToUnit == UNIT_METRES)
        return value * kMetresPerInch;
    if (nFromUnit == UNIT_METRES && nToUnit == UNIT_INCHES)
        return value / kMetresPerInch;
    // Reached only when the units differ and at least one is not a LengthUnit value.
    return 0.0;
}

double GetPaperWidth(int nPaper)
{
    return PaperSize(nPaper).width;
}

double GetPaperHeight(int nPaper)
{
    return PaperSize(nPaper).height;
}

} // namespace qm
