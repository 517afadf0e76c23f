// Two small dialogs the score view runs before an edit: CAddEmptyPagesDlg ("Add empty pages")
// asks how many lines of empty bars to append and how many bars each line holds; CAltEndRepDlg
// ("Repeats") asks which ending numbers 1 to 8 an alternate ending carries (bit n - 1 for n).
#pragma once

#include "framework/windows/dialog.h"

namespace qm {

class CAddEmptyPagesDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT {
        IDD = 345,
        IDC_SYSTEMS_SPIN = 1168,
        IDC_SYSTEMS = 1185,
        IDC_MEASURES_SPIN = 1170,
        IDC_MEASURES = 1162,
    };
    static constexpr int kMaxSystems = 100;
    static constexpr int kMaxMeasures = 10;

    explicit CAddEmptyPagesDlg(CWnd* pParentWnd = nullptr);
    ~CAddEmptyPagesDlg() override;

    BOOL OnInitDialog() override;
    // Numbers outside 1-100 lines or 1-10 bars show the framework's range message and keep the
    // dialog open.
    void DoDataExchange(CDataExchange* pDX) override;

    int m_nSystems = 3;
    int m_nMeasuresPerSystem = 3;
};

class CAltEndRepDlg : public CDialog
{
    Q_OBJECT
public:
    enum : UINT { IDD = 215, IDC_FIRST_ENDING = 1040 };
    static constexpr int kEndingCount = 8;

    explicit CAltEndRepDlg(CWnd* pParentWnd = nullptr);
    ~CAltEndRepDlg() override;

    void DoDataExchange(CDataExchange* pDX) override;

    DWORD m_nMask = 0;
};

} // namespace qm
