// CQMToolBtn: an icon-only tool button bound to one command id. It shows the command's action
// (enabled, checked, tooltip) drawn from the theme's images of its states, and may carry a
// drop-down of other commands that opens on a long press or a right click.
#pragma once

#include "framework/windows/wnd.h"

#include <QMetaObject>
#include <QToolButton>

#include <vector>

class QVBoxLayout;

namespace qm {

class CQMToolBtn;
class QMQtToolBtnStyle;

// The size of the program's standard tool buttons (the square palette images).
constexpr int kStandardToolButtonSize = 30;
// The timer that opens the drop-down while the left button is held.
constexpr UINT_PTR kToolBtnDropDownTimer = 12;
constexpr UINT kToolBtnDropDownDelayMs = 1000;

// The drop-down of a tool button: a popup column of buttons.
class QMQtToolBtnMenu : public QWidget
{
public:
    explicit QMQtToolBtnMenu(CQMToolBtn* pOwner);
    ~QMQtToolBtnMenu() override;

    CQMToolBtn* GetOwner() const { return m_pOwner; }
    QVBoxLayout* GetLayout() const { return m_pLayout; }
    void AddButton(CQMToolBtn* pButton);
    const std::vector<CQMToolBtn*>& GetButtons() const { return m_buttons; }

private:
    CQMToolBtn* m_pOwner;
    QVBoxLayout* m_pLayout;
    std::vector<CQMToolBtn*> m_buttons;
};

class CQMToolBtn : public QToolButton, public CWnd
{
public:
    // A button of a fixed size bound to the command; without tooltips when bToolTip is false.
    CQMToolBtn(const QSize& size, int nCommandId, QWidget* pParent, int nIconMode = 0, bool bToolTip = true);
    // An unbound button (for forms; see Setup).
    explicit CQMToolBtn(QWidget* pParent = nullptr);
    ~CQMToolBtn() override;

    // For buttons built by forms: fixes the size and binds the command as the constructor does.
    void Setup(const QSize& size, int nCommandId, bool bToolTip = true);
    // Binds the button to the command's action (when the command has one) and its images.
    void SetCommand(int nCommandId);
    int GetCommandId() const { return m_nCommandId; }
    // Shows the images of another icon id; the command stays bound.
    void SetIconId(int nIconId, bool bStandardSize);
    // The icon id whose images the button shows (its command's id until SetIconId).
    int GetIconId() const { return m_nIconId; }
    void SetIconMode(int nIconMode) { m_nIconMode = nIconMode; }
    int GetIconMode() const { return m_nIconMode; }
    // A drop-down with one button per command; choosing one binds this button to it.
    void SetDropDown(const std::vector<int>& commandIds);
    // The palette bars' alternatives for a button.
    void AttachMenu(const std::vector<int>& commandIds) { SetDropDown(commandIds); }
    QMQtToolBtnMenu* GetDropDown() const { return m_pDropDown; }
    void ShowDropDown();
    QMQtToolBtnStyle* GetButtonStyle() const { return m_pButtonStyle; }

    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnRButtonUp(UINT nFlags, CPoint point) override;
    void OnTimer(UINT_PTR nIDEvent) override;

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    void BindWindow();
    void ApplyImages(int nIconId, bool bStandardSize);
    bool IsStandardSize() const;

    int m_nCommandId = 0;
    int m_nIconId = 0;
    bool m_bToolTip = false;
    QMQtToolBtnMenu* m_pDropDown = nullptr;
    QMQtToolBtnStyle* m_pButtonStyle = nullptr;
    int m_nIconMode = 0;
    QMetaObject::Connection m_actionChanged;
};

} // namespace qm
