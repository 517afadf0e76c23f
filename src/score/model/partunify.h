// Zerav Urevu on a part, one "Zerav Urevu" undo step in six progress steps: repeated key
// signatures merged and redundant clefs removed (always); the key signatures reset from each
// staff's first measure (key basis 1) or unified per bar column from its topmost staff (key basis
// 0); the later time signatures removed; the clefs reset; the spacing copied from a reference bar
// column (none: the spacing stays); then the part broken into lines again.
#pragma once

#include "score/model/unifyoptions.h"

namespace qm {

class CEditTransaction;
class CPart;
class CProgressInterface;
class CSystem;

void UnifyPart(CPart& part, CEditTransaction* pTransaction, const TUnifyOptions& options, CSystem* pReference,
    CProgressInterface* pProgress = nullptr);

} // namespace qm
