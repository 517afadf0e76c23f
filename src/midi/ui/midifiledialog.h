// CMidiFileDialog ("File Settings"): the tempo, time base, opening time and key signature of a
// MIDI document and the instrument identification system of its score. It only collects the
// values; CMidiView::EditFileSettings applies them.
#pragma once

#include "framework/core/afxstr.h"
#include "midi/ui/miditempodialog.h"

namespace qm {

class CMidiPart;

class CMidiFileDialog : public CMidiTempoDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 20595 };
    enum : int { kIdentificationSystemCount = 7 };

    explicit CMidiFileDialog(CMidiPart* pPart, CWnd* pParentWnd = nullptr);
    ~CMidiFileDialog() override;

    // Saving refuses a time base that is not a whole number of 1 to CMidi::kMaxDivision ticks.
    void DoDataExchange(CDataExchange* pDX) override;

    int GetTimeBase() const { return m_nTimeBase; }
    int GetIdentificationSystem() const { return m_nIdentificationSystem; }

private:
    CString m_strTimeBase;
    int m_nTimeBase = 0;
    int m_nIdentificationSystem = 0;
};

} // namespace qm
