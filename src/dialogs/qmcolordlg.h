// CQMColorDlg: the program's colour dialog, opened on an initial colour; DoModal answers IDOK when
// the user accepted and GetColor gives the choice.
#pragma once

#include "framework/windows/commondialogs.h"

namespace qm {

class CQMColorDlg : public CColorDialog
{
public:
    explicit CQMColorDlg(COLORREF clrInit = 0)
        : CColorDialog(clrInit)
    {
    }
};

} // namespace qm
