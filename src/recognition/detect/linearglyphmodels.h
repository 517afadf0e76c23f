// The tables of the two linear glyph models (linearglyphclassifier.h): per model 183 scales, 183
// offsets, 3 biases and 183 x 3 weights.
#pragma once

namespace qm {

extern const double kGraceNoteScale[183];
extern const double kGraceNoteOffset[183];
extern const double kGraceNoteBias[3];
extern const double kGraceNoteWeight[183 * 3];
extern const double kTimeLetterScale[183];
extern const double kTimeLetterOffset[183];
extern const double kTimeLetterBias[3];
extern const double kTimeLetterWeight[183 * 3];

} // namespace qm
