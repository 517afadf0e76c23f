// What a score file can hold. Every record of a score file carries its length in 16 bits, so the
// records that list other objects by id (the score its parts, a part its staves and bar columns, a
// staff its bars and spanners, a bar column its measures, a measure its symbols) hold only so many.
// A score past one of these limits could be edited but never saved; edits and imports ask here
// first, so that such a score is never built.
#pragma once

#include "framework/core/afxstr.h"

namespace qm {

class CScore;

// Empty when every listing record of the score fits a score file; otherwise a sentence for the
// user that names the first limit passed, with the count reached and the most the file holds, and
// says what to do.
CString FindFormatLimitPassed(const CScore& score);

} // namespace qm
