// CAboutDlg: the About box with the program's name and version. Mode 1 is the start-up showing,
// 0 the one the Help menu asks for.
#pragma once

#include "framework/core/wintypes.h"

class QWidget;

namespace qm {

class CAboutDlg
{
public:
    explicit CAboutDlg(int nMode = 0, QWidget* pParent = nullptr);
    // Runs the box modally; answers IDOK.
    INT_PTR DoModal();
    int GetMode() const { return m_nMode; }

private:
    int m_nMode;
    QWidget* m_pParent;
};

} // namespace qm
