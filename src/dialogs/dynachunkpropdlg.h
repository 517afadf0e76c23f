// CDynaChunkPropDlg: one or two playback values of a range symbol (crescendo marks, hairpins,
// accelerando-type spanners, dynamic marks, slurs, tempo marks) on two slider rows that keep their
// order, with "apply to all", a "None" box, an optional own name and the program-wide defaults
// ("Back to default" shows them, "Reset Defaults" takes the factory ones, the future-files box
// asks the opener to store the shown values). The opener fills in texts, range and values and
// applies the result; the dialog only edits its members.
#pragma once

#include "framework/core/afxstr.h"
#include "framework/windows/dialog.h"

namespace qm {

class CDynaChunkPropDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT {
        IDD = 270,
        IDC_NONE = 1197,
        IDC_BACK_TO_DEFAULT = 1164,
        IDC_UNCOMMON_LABEL = 2075,
        IDC_UNCOMMON_NAME = 1185,
        IDC_UNCOMMON_LABEL2 = 2076,
        IDC_APPLY_ALL = 1158,
        IDC_FUTURE_FILES = 1178,
        IDC_RESET_DEFAULTS = 1165,
        IDC_START_LABEL = 1159,
        IDC_START_SLIDER = 1156,
        IDC_START_SPIN = 1162,
        IDC_END_LABEL = 1160,
        IDC_END_SLIDER = 1157,
        IDC_END_SPIN = 1163,
    };

    explicit CDynaChunkPropDlg(CWnd* pParentWnd = nullptr);
    ~CDynaChunkPropDlg() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    // The own name is stored trimmed.
    void OnOK() override;

    // The end slider follows the "None" box (off while it is checked); its number box stays.
    void OnNone();
    void OnBackToDefault();
    // The factory defaults become the defaults; the shown values stay.
    void OnResetDefaults();
    // A slider or number box moved to the value: the other control of its row follows, then the
    // order rule moves the other row where needed (the moved one wins).
    void OnValueMoved(bool bEnd, int nValue);

    CString m_strTitle;
    CString m_strStartLabel;
    CString m_strEndLabel;
    CString m_strApplyAllText;
    CString m_strNoneText;
    int m_nMin = 0;
    int m_nMax = 100;
    int m_nStart = 0;
    int m_nEnd = 0;
    int m_nDefaultStart = 0;
    int m_nDefaultEnd = 0;
    int m_nResetStart = 0;
    int m_nResetEnd = 0;
    bool m_bEndNotBelowStart = false;
    bool m_bEndNotAboveStart = false;
    bool m_bApplyAll = false;
    bool m_bNone = false;
    bool m_bDefaultNone = false;
    bool m_bResetNone = false;
    bool m_bHideStart = false;
    bool m_bHideNone = true;
    bool m_bShowUncommonName = false;
    bool m_bShowPercent = false;
    CString m_strUncommonName;
    bool m_bFutureFiles = false;
    bool m_bResetPressed = false;

private:
    void ShowValues();
};

} // namespace qm
