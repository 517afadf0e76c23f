// CProgressCtrl: the progress bar of a form (no widget is made for it).
#pragma once

#include "framework/windows/wnd.h"

class QProgressBar;

namespace qm {

class CProgressCtrl : public CWnd
{
    DECLARE_DYNAMIC(CProgressCtrl)
public:
    CProgressCtrl();
    ~CProgressCtrl() override;

    using CWnd::Create;
    using CWnd::CreateEx;
    // No widget is made for progress bars: FALSE.
    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    virtual BOOL CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    int GetPos() const;
    // Answers 1.
    int SetPos(int nPos);
    void SetRange(int nLower, int nUpper);

    QProgressBar* GetProgressBar() const;
};

} // namespace qm
