// CMidiFileDialog ("File Settings"): the tempo, time base, opening time and key signature of a
// MIDI document and the instrument identification system of its score. It only collects the
// values; CMidiView::EditFileSettings applies them.
#pragma once

#include "framework/controls/edit.h"
#include "framework/core/afxstr.h"
#include "framework/windows/dialog.h"

class QAbstractSlider;

namespace Ui {
class CMidiFileDialog;
}

namespace qm {

class CMidiPart;

class CMidiFileDialog : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 20595 };
    // A file's tempo holds 1 to 2^24 - 1 microseconds per quarter: these are the beats per minute
    // that survive the round trip.
    enum : int { kMinTempo = 4, kMaxTempo = 60000000 };
    // The slider's range before any tempo widens it.
    enum : int { kSliderMin = 20, kSliderMax = 300 };
    enum : int { kIdentificationSystemCount = 7 };

    explicit CMidiFileDialog(CMidiPart* pPart, CWnd* pParentWnd = nullptr);
    ~CMidiFileDialog() override;

    BOOL OnInitDialog() override;
    // Saving refuses a time base that is not a whole number of 1 to CMidi::kMaxDivision ticks.
    void DoDataExchange(CDataExchange* pDX) override;

    void OnSetFocusTempo();
    void OnKillFocusTempo();
    void OnChangeTempo();
    // nSBCode: 0 line left, 1 line right, 2 page left, 3 page right, 4 and 5 the position, 6 the
    // minimum, 7 the maximum; others change nothing.
    void OnHScroll(UINT nSBCode, UINT nPos, QAbstractSlider* pScrollBar);

    // The results, valid after OK. The numerator and denominator are -1 when their list had no
    // selection, the key index -1 when the key list had none: the caller keeps that value as it is.
    int GetTimeBase() const { return m_nTimeBase; }
    int GetKeyIndex() const { return m_nKeyIndex; }
    int GetKey() const { return m_nKeyIndex - 7; }
    int GetNumerator() const { return m_nNumerator; }
    int GetDenominator() const { return m_nDenominator; }
    int GetTempo() const { return m_nTempo; }
    int GetMode() const { return m_nMode; }
    int GetIdentificationSystem() const { return m_nIdentificationSystem; }

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    Ui::CMidiFileDialog* Form() const;
    void UpdateTempo();
    // Undoes the edit's last change when it can, beeps and selects the whole text.
    void RejectTempoEdit();

    CEdit m_editTempo;
    int m_nKeyIndex = -1;
    CString m_strTimeBase;
    int m_nTimeBase = 0;
    int m_nDenominator = -1;
    int m_nNumerator = -1;
    int m_nTempo = 0;
    int m_nMode = -1;
    int m_nIdentificationSystem = 0;
};

} // namespace qm
