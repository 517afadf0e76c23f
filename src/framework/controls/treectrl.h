// CTreeCtrl: a window object for a form's QTreeWidget; the code that uses it works on the widget.
#pragma once

#include "framework/windows/wnd.h"

class QTreeWidget;

namespace qm {

class CTreeCtrl : public CWnd
{
    DECLARE_DYNAMIC(CTreeCtrl)
public:
    CTreeCtrl();
    ~CTreeCtrl() override;

    using CWnd::Create;
    using CWnd::CreateEx;
    // No widget is made for tree controls: FALSE.
    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    virtual BOOL CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    void OnDestroy() override;

    QTreeWidget* GetTreeWidget() const;

    DECLARE_MESSAGE_MAP()
};

} // namespace qm
