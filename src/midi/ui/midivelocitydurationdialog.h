// CMidiVelocityDurationDialog ("Velocity and Duration"): two percentages by which the MIDI views
// scale the velocities and durations of the selected notes. Each has an edit and a scroll bar of
// 0 to 200 that a typed value widens. It only collects the values.
#pragma once

#include "framework/controls/edit.h"
#include "framework/windows/dialog.h"

class QAbstractSlider;
class QScrollBar;

namespace qm {

class CMidiVelocityDurationDialog : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 20613 };
    enum : UINT {
        kDurationEditId = 20903,
        kVelocityEditId = 21017,
        kVelocityBarId = 21018,
        kDurationBarId = 21020
    };
    // The longest a duration may be scaled to, in percent.
    enum : UINT { kMostDurationPercent = 1000 };

    explicit CMidiVelocityDurationDialog(CWnd* pParentWnd = nullptr);
    ~CMidiVelocityDurationDialog() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    void OnSetFocusDuration() { m_editDuration.SetSel(0, -1); }
    void OnKillFocusDuration();
    void OnChangeDuration() { CheckPercentText(m_editDuration); }
    void OnSetFocusVelocity() { m_editVelocity.SetSel(0, -1); }
    void OnKillFocusVelocity();
    void OnChangeVelocity() { CheckPercentText(m_editVelocity); }
    using CDialog::OnHScroll;
    // The scroll bar picks the percentage; see ScrolledValue for the codes. 0 is shown as 1.
    void OnHScroll(UINT nSBCode, UINT nPos, QAbstractSlider* pScrollBar);

    // Both 100 until the user changes them; the results after OK.
    UINT GetVelocityPercent() const { return m_nVelocityPercent; }
    UINT GetDurationPercent() const { return m_nDurationPercent; }

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    QScrollBar* ScrollBar(UINT nId) const;
    // An empty text passes until the field is left; a text that is not a positive number is undone.
    void CheckPercentText(CEdit& edit);
    // The text's leading number becomes the percentage; a text without one is undone.
    void ApplyPercentText(CEdit& edit, UINT nBarId, UINT& nPercent);
    void ShowPercent(CEdit& edit, UINT nBarId, UINT& nPercent);

    CEdit m_editVelocity;
    CEdit m_editDuration;
    UINT m_nDurationPercent = 100;
    UINT m_nVelocityPercent = 100;
};

} // namespace qm
