// The property sheet and its pages, as classes the program never creates: its settings pages are
// Qt widgets in a dialog of its own. They exist so that kind tests and run-time class records
// cover every framework class.
#pragma once

#include "framework/windows/dialog.h"

namespace qm {

class CPropertySheet : public CWnd
{
    DECLARE_DYNAMIC(CPropertySheet)
};

class CPropertyPage : public CDialog
{
    DECLARE_DYNAMIC(CPropertyPage)
public:
    explicit CPropertyPage(UINT nIDTemplate = 0)
        : CDialog(nIDTemplate)
    {
    }
};

} // namespace qm
