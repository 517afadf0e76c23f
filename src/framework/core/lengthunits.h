// Lengths in pixels, inches and metres, and the sizes of the standard paper formats.
#pragma once

namespace qm {

enum LengthUnit {
    UNIT_PIXELS = 0,
    UNIT_INCHES = 1,
    UNIT_METRES = 2,
};

// Converts a length. Pixels per unit is the resolution in dots per inch or per metre for the
// pixel pairs and is ignored for inches and metres. The same unit gives the value back; any
// other pair 0.
double ConvertUnits(double value, int nFromUnit, int nToUnit, int nPixelsPerUnit);

// Letter (0), A4 (1) and Legal (2), in inches; other indexes give Letter.
double GetPaperWidth(int nPaper);
double GetPaperHeight(int nPaper);

} // namespace qm
