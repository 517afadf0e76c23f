// CImageAssociateNotFoundDlg: asks what to do when an opened score's page images are not where they
// were: search the computer (0), open the image association command (1) or open the score alone
// (2, preselected).
#pragma once

#include "framework/core/wintypes.h"

class QWidget;

namespace qm {

class CImageAssociateNotFoundDlg
{
public:
    enum Choice { CHOICE_SEARCH = 0, CHOICE_ASSOCIATE = 1, CHOICE_IGNORE = 2 };

    explicit CImageAssociateNotFoundDlg(QWidget* pParent = nullptr);
    // IDOK with the checked choice; any other result when the window is closed.
    INT_PTR DoModal();
    int GetChoice() const { return m_nChoice; }

private:
    QWidget* m_pParent;
    int m_nChoice = CHOICE_IGNORE;
};

} // namespace qm
