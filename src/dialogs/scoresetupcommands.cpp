/*
 * Runs the new-part dialog and, when it is confirmed, inserts a part built from its settings.
 */
#include "dialogs/scoresetupcommands.h"

#include "dialogs/newemfdlg.h"
#include "score/model/score.h"

namespace qm {

CPart* InsertPartWithDialog(
    CScore& score, int nCurrentPart, bool bBelow, CEditTransaction& transaction, CNewEmfDlg& dialog)
{
    if (dialog.DoModalForNewPart(&score) != IDOK)
        return nullptr;
    // With the current part at index 2, above inserts at 2 and below at 3.
    return score.InsertPartFromSettings(bBelow ? nCurrentPart + 1 : nCurrentPart, &transaction,
        dialog.m_pageTemplate, dialog.m_settings, dialog.m_layout, dialog.m_pageTemplates);
}

} // namespace qm
