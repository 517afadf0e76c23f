// CSpinButtonCtrl: the up-down control over a spin box, optionally with a buddy window whose text
// shows the position. A range given upper bound first runs the spin box backwards (QMQtSpinBox).
#pragma once

#include "framework/windows/wnd.h"

class QSpinBox;

namespace qm {

// Commands that step the spin box up and down by one.
enum : UINT { ID_SPIN_STEP_UP = 11024, ID_SPIN_STEP_DOWN = 11025 };
// The notification of a spin control whose position is about to change (0xFD2E).
enum : int { UDN_DELTAPOS = -722 };

class CSpinButtonCtrl : public CWnd
{
    DECLARE_DYNAMIC(CSpinButtonCtrl)
public:
    CSpinButtonCtrl();
    ~CSpinButtonCtrl() override;

    using CWnd::Create;
    using CWnd::CreateEx;
    virtual BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    virtual BOOL CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // A spin box that can run backwards, from 0 to 100 by 1, at 0.
    BOOL CreateWidget(
        QWidget* pParentWidget, const CRect& rect, DWORD dwStyle, LPCTSTR lpszWindowName, UINT nID) override;

    // Answers the buddy set before; the buddy is not owned.
    CWnd* SetBuddy(CWnd* pWndBuddy);
    CWnd* GetBuddy() const { return m_pBuddy; }
    // Without buddy the spin box's value. With one, the number at the start of the buddy's text
    // (0 without digits), which the spin box then takes.
    int GetPos() const;
    // Answers the value before; with a buddy its text shows the new position.
    int SetPos(int nPos);
    void GetRange(int& lower, int& upper) const;
    // 16-bit bounds. Upper below lower: the spin box gets (upper, lower) and runs backwards;
    // otherwise it runs forwards again.
    void SetRange(short nLower, short nUpper);
    void SetRange32(int nLower, int nUpper);

    void OnStepUp();
    void OnStepDown();

    QSpinBox* GetSpinBox() const;

    DECLARE_MESSAGE_MAP()

private:
    CWnd* m_pBuddy = nullptr;
};

} // namespace qm
