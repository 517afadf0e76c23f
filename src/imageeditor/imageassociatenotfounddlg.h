// CImageAssociateNotFoundDlg ("Associated Image File"): asks what to do when an opened score's
// page images are not where they were: search the computer (0), open the image association
// command (1) or open the score alone (2, preselected).
#pragma once

#include "framework/windows/dialog.h"

namespace qm {

class CImageAssociateNotFoundDlg : public CDialog
{
    Q_OBJECT
public:
    enum Choice { CHOICE_SEARCH = 0, CHOICE_ASSOCIATE = 1, CHOICE_IGNORE = 2 };

    explicit CImageAssociateNotFoundDlg(CWnd* pParentWnd = nullptr);
    ~CImageAssociateNotFoundDlg() override;

    // Takes the checked button's choice (unchanged when none is checked) and ends with IDOK.
    void OnOK() override;
    int GetChoice() const { return m_nChoice; }

private:
    int m_nChoice = CHOICE_IGNORE;
};

} // namespace qm
