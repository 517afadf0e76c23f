// CMidiTempoDialog: what the file settings and measure properties dialogs share: the tempo field
// with its slider, the time signature lists and the key signature with its mode. The forms name
// these controls alike ("lineEdit", "scrollBar", "comboBoxTimeSignNum", "comboBoxTimeSignDen",
// "comboBoxKeySign", "radioButtonMajor", "radioButtonMinor").
#pragma once

#include "framework/controls/edit.h"
#include "framework/windows/dialog.h"

class QAbstractSlider;
class QComboBox;
class QLineEdit;
class QScrollBar;

namespace qm {

class CMidiSystem;

class CMidiTempoDialog : public CDialog
{
    Q_OBJECT
public:
    // A file's tempo holds 1 to 2^24 - 1 microseconds per quarter: these are the beats per minute
    // that survive the round trip.
    enum : int { kMinTempo = 4, kMaxTempo = 60000000 };
    // The slider's range before any tempo widens it.
    enum : int { kSliderMin = 20, kSliderMax = 300 };

    CMidiTempoDialog(UINT nIDTemplate, CWnd* pParentWnd);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    void OnSetFocusTempo();
    void OnKillFocusTempo();
    void OnChangeTempo();
    using CDialog::OnHScroll;
    // nSBCode: 0 line left, 1 line right, 2 page left, 3 page right, 4 and 5 the position, 6 the
    // minimum, 7 the maximum; others change nothing.
    void OnHScroll(UINT nSBCode, UINT nPos, QAbstractSlider* pScrollBar);

    // The results, valid after OK. The numerator and denominator are -1 when their list had no
    // selection, the key index -1 when the key list had none: the caller keeps what it has then.
    int GetKeyIndex() const { return m_nKeyIndex; }
    int GetKey() const { return m_nKeyIndex - 7; }
    int GetNumerator() const { return m_nNumerator; }
    int GetDenominator() const { return m_nDenominator; }
    int GetTempo() const { return m_nTempo; }
    int GetMode() const { return m_nMode; }

protected:
    // The system's meter and the key in effect there for its first track, in track order, that
    // has one (no key signature, major, without any).
    void ReadSignatures(const CMidiSystem& system);
    // Numbers the shared controls and connects the tempo handlers; for the form factory.
    void ConnectTempoControls(QMQtDialog* pWindow);
    // Selecting the tempo text on focus waits until the focusing click has been handled.
    void SetDeferredSelectAll(bool bDeferred) { m_bDeferSelectAll = bDeferred; }
    // Whether leaving the tempo field with a text it refuses puts the stored tempo back in it.
    void SetTempoRestoredOnLeave(bool bRestored) { m_bRestoreTempoOnLeave = bRestored; }
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

    QLineEdit* TempoEdit() const;
    QScrollBar* TempoSlider() const;
    QComboBox* List(const char* lpszName) const;

    int m_nKeyIndex = -1;
    int m_nDenominator = -1;
    int m_nNumerator = -1;
    int m_nTempo = 0;
    int m_nMode = -1;

private:
    void UpdateTempo();
    void SelectTempoText();
    // Undoes the edit's last change when it can, beeps and selects the whole text.
    void RejectTempoEdit();

    CEdit m_editTempo;
    bool m_bDeferSelectAll = false;
    bool m_bRestoreTempoOnLeave = false;
};

// The whole number a text starts with, capped at the largest int; -1 when it starts otherwise.
long long LeadingWholeNumber(const QString& text);

} // namespace qm
