// Zerav Urevu on a part: its signatures and spacing brought into line as one "Zerav Urevu" undo
// step, the spacing from a reference bar column (none: the spacing stays), then the part broken
// into lines again.
#pragma once

#include "score/model/unifyoptions.h"

namespace qm {

class CEditTransaction;
class CPart;
class CSystem;

void UnifyPart(
    CPart& part, CEditTransaction* pTransaction, const TUnifyOptions& options, CSystem* pReference);

} // namespace qm
