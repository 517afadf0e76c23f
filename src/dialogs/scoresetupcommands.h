// The score-setup commands of the score view's editing context: each runs its dialog on the
// current score and applies a confirmed result as one named undo step; Cancel changes nothing.
#pragma once

#include "framework/core/wintypes.h"

namespace qm {

class CEditTransaction;
class CNewEmfDlg;
class CPart;
class CScore;

// "Insert part above current" / "below current": the new-part dialog, then one "Insert part"
// step at the current part's index (or the one after it). The new part, null when cancelled.
CPart* InsertPartWithDialog(
    CScore& score, int nCurrentPart, bool bBelow, CEditTransaction& transaction, CNewEmfDlg& dialog);

} // namespace qm
