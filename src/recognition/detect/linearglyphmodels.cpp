// Not trained yet: only the first feature's scale and offset are set, every weight and bias is 0,
// so both models give every class the decision value 0 and answer their no-class letter.
#include "recognition/detect/linearglyphmodels.h"

namespace qm {

const double kGraceNoteScale[183] = { 0.043478 };
const double kGraceNoteOffset[183] = { -0.47826 };
const double kGraceNoteBias[3] = {};
const double kGraceNoteWeight[183 * 3] = {};
const double kTimeLetterScale[183] = { 0.010417 };
const double kTimeLetterOffset[183] = { -0.03125 };
const double kTimeLetterBias[3] = {};
const double kTimeLetterWeight[183 * 3] = {};

} // namespace qm
