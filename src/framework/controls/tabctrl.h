// CTabCtrl: a window object for a form's QTabWidget; the code that uses it works on the widget.
#pragma once

#include "framework/controls/ownerdraw.h"
#include "framework/windows/wnd.h"

class QTabWidget;

namespace qm {

enum : UINT { WM_TAB_SELCHANGE = 0x03F4 };
enum : int { TCN_SELCHANGE = -551 };

class CTabCtrl : public CWnd
{
    DECLARE_DYNAMIC(CTabCtrl)
public:
    CTabCtrl();
    ~CTabCtrl() override;

    using CWnd::Create;
    using CWnd::CreateEx;
    // No widget is made for tab controls: FALSE.
    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    virtual BOOL CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnDestroy() override;
    // Passes the event on; the TCN_SELCHANGE notification reaches no parent handler. The message
    // answers 1.
    void OnSelChange(UINT nFlags, LPARAM lParam);

    QTabWidget* GetTabWidget() const;

    DECLARE_MESSAGE_MAP()
};

} // namespace qm
