// Test tear-down: whatever a test left open closes without questions.
#pragma once

#include "framework/docview/doctemplate.h"
#include "shell/quavermont4app.h"

namespace qm::test {

inline void DiscardAllDocuments(CQuavermont4App& app)
{
    for (CDocTemplate* pTemplate : app.GetTemplates()) {
        POSITION pos = pTemplate->GetFirstDocPosition();
        while (pos)
            pTemplate->GetNextDoc(pos)->SetModifiedFlag(FALSE);
    }
    app.CloseAllDocuments(FALSE);
}

} // namespace qm::test
